#include "SeqBrowser.h"

#include "AppInfo.h"
#include "DialogService.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "SequenceBrowserStandIn.h"
#include "StudioStandIns.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmOutputSeq.h"
#include "frmViewEdit.h"
#include "Identity.h"
#include "SessionParts.h"

#include <QDir>
#include <QDirIterator>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SeqBrowserView::SeqBrowserView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOutputSeqBrowser"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Local Output Sequence Files:"), this);
    layout->addWidget(header);
    FileView = new QListWidget(this);
    FileView->setObjectName(QStringLiteral("FileView"));
    layout->addWidget(FileView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    cmdOpen = new QPushButton(QStringLiteral("Open"), this);
    cmdOpen->setDefault(true);
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdOpen);
    layout->addLayout(buttons);
    resize(Twips::toPixels(6000), Twips::toPixels(5000));
}

QString SeqBrowser::sequenceRoot()
{
    return AppInfo::programPath(QStringLiteral("Output Sequences"));
}

SeqBrowser::SeqBrowser(frmKivStudio* studio) : mStudio(studio), mOwner(studio)
{
    mView = new SeqBrowserView;
    const QString resource = studio && studio->mFrmKiv ? studio->mFrmKiv->sessionRsrcName() : QString();
    mView->setWindowTitle(QStringLiteral("Output Sequence Browser - ") + ResourceDisplayName(resource));
    QObject::connect(mView->cmdRefresh, &QPushButton::clicked, mView, [this] { RefreshFiles(); });
    auto openCurrent = [this] {
        if (QListWidgetItem* item = mView->FileView->currentItem())
            OpenFile(item->data(Qt::UserRole).toString());
    };
    QObject::connect(mView->cmdOpen, &QPushButton::clicked, mView, openCurrent);
    QObject::connect(mView->FileView, &QListWidget::itemActivated, mView, openCurrent);

    // The editor the user sees, with its helper windows, bound to the Studio.
    mEditor = new frmOutputSeq;
    mEditor->InitSequence(&mOwner, true);
    mEvents = std::make_unique<MinimalSequenceBrowser>(mEditor->editor());
    mEditor->editor().GetProgNameCRC = [this](int program) { return GetProgNameCRC(program); };
    // A saved sequence was stored into its program: the list changed.
    QObject::connect(&mEditor->editor(), &OutputSeqEditor::Saved, mView, [this] { ReadProgramCrcs(); });
    RefreshFiles();
    // An MDI child, shown from the connect on (the Studio's window keeps
    // the focus).
    WindowRegistry::showBeside(mView);
}

void SeqBrowser::InitWaveCombos()
{
    // The controller's waveform slots are known once the engine has
    // connected: the editor's waveform lists are built for exactly those.
    mOwner.sync();
    if (mWaveCombos || !mEditor || mOwner.session().mMaxWaveforms <= 0)
        return;
    mEditor->editor().InitWaveCombo();
    mWaveCombos = true;
}

SeqBrowser::~SeqBrowser()
{
    mEvents.reset();
    if (mEditor) {
        int cancel = 0;
        mEditor->Form_QueryUnload(cancel, 1);
        delete mEditor.data();
    }
    delete mView.data();
}

QWidget* SeqBrowser::window()
{
    return mView;
}

void SeqBrowser::Form_QueryUnload(bool* cancel, int unloadMode)
{
    if (unloadMode < 0) {
        // The owner closes: the editor is asked (a changed sequence is offered).
        int c = 0;
        if (mEditor)
            mEditor->Form_QueryUnload(c, -1);
        *cancel = c != 0;
        return;
    }
    if (mView)
        WindowRegistry::frameOf(mView)->hide();
    *cancel = true;
}

void SeqBrowser::RefreshFiles()
{
    if (!mView)
        return;
    mView->FileView->clear();
    const QDir root(sequenceRoot());
    QStringList files;
    QDirIterator it(root.absolutePath(), {QStringLiteral("*.fm1"), QStringLiteral("*.fm2"), QStringLiteral("*.fm3")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort(Qt::CaseInsensitive);
    for (const QString& f : files) {
        auto* item = new QListWidgetItem(QDir::toNativeSeparators(root.relativeFilePath(f)), mView->FileView);
        item->setData(Qt::UserRole, f);
    }
    if (mView->FileView->count() > 0)
        mView->FileView->setCurrentRow(0);
}

bool SeqBrowser::OpenFile(const QString& path)
{
    if (!mEditor)
        return false;
    OutputSeqEditor& e = mEditor->editor();
    if (e.model.fileDirty() && !e.model.mFileName.isEmpty() && mEvents->PromptSave() != vbNo)
        return false;
    InitWaveCombos();
    std::optional<OutputSeqStore::Crc> crc;
    try {
        crc = e.OpenSequenceFile(path, -1, 1);
    } catch (const KivError& err) {
        MsgBox(err.description(), vbExclamation, QStringLiteral("Open Output Sequence"));
        return false;
    }
    // The file belongs to the first program that holds the same sequence.
    ReadProgramCrcs();
    const int program = crc ? ProgramOfCrc(qint16(*crc)) : -1;
    if (program > 0) {
        e.model.setActiveProgram(program);
        e.setExecutingProgramReport(e.model.ExecutingProgram());
    }
    WindowRegistry::showAsChild(mEditor);
    return true;
}

QString SeqBrowser::GetProgNameCRC(int program) const
{
    if (program <= 0)
        return QStringLiteral("0");
    return mProgramCrcs.value(program - 1);
}

int SeqBrowser::ProgramOfCrc(qint16 crc) const
{
    const QString text = QString::number(crc);
    const qsizetype i = mProgramCrcs.indexOf(text);
    return i < 0 ? -1 : int(i) + 1;
}

void SeqBrowser::ReadProgramCrcs()
{
    mProgramCrcs.clear();
    frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr;
    SessionLink* kiv = engine && engine->sessionConnected() && engine->frmRead() ? engine->frmRead()->kiv() : nullptr;
    if (!kiv || !FirmwareFeature438(engine->mFirmwareRev, engine->mModel))
        return;
    QPointer<frmViewEdit> guard(engine);
    QStringList crcs;
    try {
        kiv->Wr(QStringLiteral(":PROG:EXEC?;:PROG:CRC?"));
        const QString reply = kiv->Rd().trimmed();
        // The executing program, ";", then form and CRC of programs 0 to 99.
        const qsizetype semi = reply.indexOf(QLatin1Char(';'));
        const QStringList fields = reply.mid(semi + 1).split(QLatin1Char(','));
        if (semi < 0 || fields.size() < 200)
            throw KivError(KivErr::BadData, QStringLiteral("Refresh Programs"),
                           QStringLiteral("The controller's program list is incomplete (\"%1\").").arg(reply.left(80)));
        for (int p = 1; p <= 99; ++p) {
            bool okForm = false, okCrc = false;
            const int form = fields[2 * p].trimmed().toInt(&okForm);
            const int crc = fields[2 * p + 1].trimmed().toInt(&okCrc);
            if (!okForm || !okCrc || crc < -32768 || crc > 32767)
                throw KivError(KivErr::BadData, QStringLiteral("Refresh Programs"),
                               QStringLiteral("The controller's program list holds no number for program %1.").arg(p));
            crcs << (form == 0 ? QString() : QString::number(crc));
        }
    } catch (const KivError& err) {
        if (guard)
            guard->LogError(err.description());
        return;
    }
    mProgramCrcs = crcs;
}

void SeqBrowser::RefreshPrograms()
{
    ReadProgramCrcs();
    if (mEditor)
        mEditor->editor().setExecutingProgramReport(mEditor->editor().model.ExecutingProgram());
}

void SeqBrowser::ProgramChanged(int prog)
{
    // Only the editor's own program decides what it shows; a file is
    // matched to the programs again when it is opened.
    if (prog > 0 && mEditor && prog == mEditor->editor().model.ActiveProgram())
        RefreshPrograms();
}

void SeqBrowser::setExecutingProgram(int prog)
{
    ExecutingProgramPanel(prog, mProgText, mProgPicture);
    InitWaveCombos();
    if (mEditor)
        mEditor->editor().setExecutingProgramReport(prog);
}

void SeqBrowser::SetupChanged(const QString& field, const QString& data)
{
    mOwner.sync();
    if (mEditor)
        mEditor->editor().SetupChanged(field, data, false);
}

void SeqBrowser::TransientDone()
{
    mOwner.sync();
    if (mEditor)
        mEditor->editor().UpdateTimers(true);
}

void SeqBrowser::progress(int percent)
{
    if (mEditor)
        mEditor->editor().progress(percent);
}

void SeqBrowser::StatusMessage(const QString& status)
{
    if (mEditor)
        mEditor->editor().StatusMessage(status);
}

void SeqBrowser::EnableControls(bool enable)
{
    if (mView)
        mView->setEnabled(enable);
    if (mEditor)
        mEditor->editor().EnableControls(enable);
}

void SeqBrowser::ButtonStatus(int item, bool value)
{
    mOwner.sync();
    if (mEditor)
        mEditor->editor().ButtonStatus(item, value);
}

void SeqBrowser::StatusEvent(StatusPanel* panel)
{
    if (!panel || !mEditor)
        return;
    SeqPanelState s;
    s.key = panel->key();
    s.picture = panel->picture();
    s.bevel = int(panel->bevel());
    s.enabled = panel->panelEnabled();
    s.toolTip = panel->toolTip();
    s.tag = panel->tag();
    mEditor->editor().StatusEvent(s);
}

void RegisterSequenceBrowser()
{
    StudioWindowFactories f = StudioWindows();
    f.browser = [](frmKivStudio* studio) { return std::make_unique<SeqBrowser>(studio); };
    SetStudioWindowFactories(std::move(f));
}
