/*
 * Lists sequence files on disk, loads a chosen one into an owned editor window, and links that
 * editor to the controller's stored programs by comparing CRCs. The window has two modes, open and
 * save, told apart by the text of its action button. An editor's save-as request switches to save
 * mode, the button writes the file and stores it into a program, and finishSave returns to open
 * mode and resumes a pending execute. The CRC list is shared by opening, saving and the editor's
 * own lookups, so it is read again before each match and after each store. Reports from the Studio
 * are forwarded to the editor while it exists.
 */
#include "SeqBrowser.h"

#include "AppInfo.h"
#include "Database.h"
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
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the widgets without any behaviour; SeqBrowser connects the signals. The name and program
// rows start hidden because the window begins in open mode.
SeqBrowserView::SeqBrowserView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOutputSeqBrowser"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Local Output Sequence Files:"), this);
    layout->addWidget(header);
    FileView = new QListWidget(this);
    FileView->setObjectName(QStringLiteral("FileView"));
    layout->addWidget(FileView, 1);
    fraFileName = new QWidget(this);
    fraFileName->setObjectName(QStringLiteral("fraFileName"));
    auto* names = new QGridLayout(fraFileName);
    names->setContentsMargins(0, 0, 0, 0);
    auto* lblFileName = new QLabel(QStringLiteral("File Name:"), fraFileName);
    txtFileName = new QLineEdit(fraFileName);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    lblFileName->setBuddy(txtFileName);
    auto* lblProgram = new QLabel(QStringLiteral("KIV Program:"), fraFileName);
    spnProgram = new QSpinBox(fraFileName);
    spnProgram->setObjectName(QStringLiteral("spnProgram"));
    // The special text replaces the lowest value, so 0 reads "None" and 1 to 99 are real program
    // numbers. Program 0 therefore can't be chosen as a save target.
    spnProgram->setRange(0, 99);
    spnProgram->setSpecialValueText(QStringLiteral("None"));
    lblProgram->setBuddy(spnProgram);
    names->addWidget(lblFileName, 0, 0);
    names->addWidget(txtFileName, 0, 1);
    names->addWidget(lblProgram, 1, 0);
    names->addWidget(spnProgram, 1, 1, Qt::AlignLeft);
    names->setColumnStretch(1, 1);
    fraFileName->hide();
    layout->addWidget(fraFileName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    cmdOpenSave = new QPushButton(QStringLiteral("Open"), this);
    cmdOpenSave->setObjectName(QStringLiteral("cmdOpenSave"));
    cmdOpenSave->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdOpenSave);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    resize(Twips::toPixels(6000), Twips::toPixels(5000));
}

// The base class handles the event before the signal goes out, so a listener that refills the list
// works on a view that has finished its own show handling.
void SeqBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shown();
}

QString SeqBrowser::sequenceRoot()
{
    return AppInfo::programPath(QStringLiteral("Output Sequences"));
}

// Creates the view first, since it is the context object of the connections below: they end when
// the view is destroyed, which matters because the lambdas hold a plain pointer to this browser.
SeqBrowser::SeqBrowser(frmKivStudio* studio) : mStudio(studio), mOwner(studio)
{
    mView = new SeqBrowserView;
    // Without a Studio or its engine window the resource name is empty, and the title is built
    // from that.
    const QString resource = studio && studio->mFrmKiv ? studio->mFrmKiv->sessionRsrcName() : QString();
    mView->setWindowTitle(QStringLiteral("Output Sequence Browser - ") + ResourceDisplayName(resource));
    QObject::connect(mView->cmdRefresh, &QPushButton::clicked, mView, [this] { RefreshFiles(); });
    // Files made or removed while the browser was away show when it comes back.
    QObject::connect(mView, &SeqBrowserView::shown, mView, [this] {
        // A refill selects a row, and in save mode a newly current row overwrites the file name
        // box. Skipping it keeps what the user has typed.
        if (!IsSaveMode())
            RefreshFiles();
    });
    auto openCurrent = [this] {
        // The list shows a relative path with native separators; the full path used for opening is
        // kept in the item's user data.
        if (QListWidgetItem* item = mView->FileView->currentItem())
            OpenFile(item->data(Qt::UserRole).toString());
    };
    QObject::connect(mView->cmdOpenSave, &QPushButton::clicked, mView, [this] { cmdOpenSave_Click(); });
    QObject::connect(mView->cmdCancel, &QPushButton::clicked, mView, [this] { cmdCancel_Click(); });
    QObject::connect(mView->FileView, &QListWidget::itemActivated, mView, [this, openCurrent] {
        // In save mode activating a row must not load a file over the sequence that is being
        // saved; the row just supplies its name.
        if (!IsSaveMode())
            openCurrent();
    });
    // In save mode a chosen file gives its name; an empty name cannot be saved.
    QObject::connect(mView->FileView, &QListWidget::currentItemChanged, mView, [this](QListWidgetItem* item) {
        // The item is null when the list loses its current row, for example while it is cleared.
        if (IsSaveMode() && item)
            mView->txtFileName->setText(QFileInfo(item->data(Qt::UserRole).toString()).fileName());
    });
    QObject::connect(mView->txtFileName, &QLineEdit::textChanged, mView, [this](const QString& text) {
        if (IsSaveMode())
            mView->cmdOpenSave->setEnabled(!text.trimmed().isEmpty());
    });

    // The editor the user sees, with its helper windows, bound to the Studio.
    mEditor = new frmOutputSeq;
    mEditor->InitSequence(&mOwner, true);
    mEvents = std::make_unique<MinimalSequenceBrowser>(mEditor->editor());
    // The editor calls back into this object for program CRCs, so it must not outlive the browser;
    // the destructor deletes it.
    mEditor->editor().GetProgNameCRC = [this](int program) { return GetProgNameCRC(program); };
    // A saved sequence was stored into its program: the list changed.
    QObject::connect(&mEditor->editor(), &OutputSeqEditor::Saved, mView, [this] { ReadProgramCrcs(); });
    // Saving under a name goes through the save panel.
    QObject::connect(&mEditor->editor(), &OutputSeqEditor::SaveAs, mView, [this](int* code) {
        // A null code counts as request 0, a save with no execution afterwards.
        SaveAsRequested(code ? *code : 0);
    });
    RefreshFiles();
    // An MDI child, shown from the connect on (the Studio's window keeps
    // the focus).
    WindowRegistry::showBeside(mView);
}

// Called from each place where the engine may have become ready, and does its work once. The flag
// is set after the lists are built, so calls made before the waveform count is known leave the
// work for a later call.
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

// The event helper was built on the editor and goes first. The editor then gets its unload call
// and is deleted whatever it puts in cancel. Both windows are guarded pointers, so one that is
// already gone is not deleted twice.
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

// A negative mode is a question for the editor, and its answer is passed back; without an editor
// nothing is cancelled. In other modes the window is hidden and the close refused, so the browser
// keeps its state. The cancel pointer must not be null.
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

// Rebuilds the list from disk and selects the same file again, found by its full path because row
// numbers shift when files come or go.
void SeqBrowser::RefreshFiles()
{
    if (!mView)
        return;
    const QListWidgetItem* current = mView->FileView->currentItem();
    // The path is copied out now because clearing the list deletes the item.
    const QString keep = current ? current->data(Qt::UserRole).toString() : QString();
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
    // Row 0 is the fallback when nothing was selected or the file no longer exists. An empty list
    // gets no current row.
    int row = 0;
    for (int i = 0; i < mView->FileView->count(); ++i)
        if (mView->FileView->item(i)->data(Qt::UserRole).toString() == keep)
            row = i;
    if (mView->FileView->count() > 0)
        mView->FileView->setCurrentRow(row);
}

bool SeqBrowser::OpenFile(const QString& path)
{
    if (!mEditor)
        return false;
    OutputSeqEditor& e = mEditor->editor();
    // An answer of No goes on to the new file; any other answer ends the call before the file is
    // opened.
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
    // Waveforms the controller lacks and segments beyond its limit were
    // replaced or left out: the user is told and the sequence is changed.
    e.store().CheckWaveSubstitute();
    // The file belongs to the first program that holds the same sequence.
    ReadProgramCrcs();
    // The cast gives the signed 16-bit form used in the controller's list: a CRC of 40000 becomes
    // -25536. No CRC, or no program with it, gives -1, and the active program is then left as
    // opening the file set it.
    const int program = crc ? ProgramOfCrc(qint16(*crc)) : -1;
    if (program > 0) {
        e.model.setActiveProgram(program);
        // The executing program is reported again because the editor's active program has just
        // changed and its run state depends on both.
        e.setExecutingProgramReport(e.model.ExecutingProgram());
    }
    WindowRegistry::showAsChild(mEditor);
    return true;
}

// ---- open and save panel ----------------------------------------------------------------

QString SeqBrowser::SavePath(const QString& folder, const QString& typedName, int form)
{
    return QDir(folder).filePath(StripExtension(typedName.trimmed()) + QStringLiteral(".fm") + QString::number(form));
}

// The button's text is the mode itself, with no separate flag. Changing or translating that text
// in one place alone would break the mode checks in the handlers.
bool SeqBrowser::IsSaveMode() const
{
    return mView && mView->cmdOpenSave->text() == QLatin1String("Save");
}

// The request is kept until the user saves or cancels, when it decides what finishSave runs.
void SeqBrowser::SaveAsRequested(int request)
{
    mSaveRequest = request;
    SetOpenSaveMode(true);
}

// Switches the panel between its modes. Leaving save mode restores the widgets only; finishSave
// enables the editor and puts the window state back.
void SeqBrowser::SetOpenSaveMode(bool save)
{
    if (!mView || !mEditor)
        return;
    OutputSeqEditor& e = mEditor->editor();
    SeqBrowserView& v = *mView;
    if (!save) {
        v.fraFileName->hide();
        v.cmdRefresh->show();
        v.cmdOpenSave->setText(QStringLiteral("Open"));
        v.cmdOpenSave->setEnabled(true);
        return;
    }
    // The editor is locked while a name is chosen, so the sequence can't change between the
    // request and the write. finishSave unlocks it.
    mEditor->setEnabled(false);
    QWidget* frame = WindowRegistry::frameOf(mView);
    // Taken before the window is brought up below, otherwise a hidden browser would be remembered
    // as visible.
    mSavedWindowState = frame->isVisible() ? int(frame->windowState()) : -1;
    // The file's own folder when it has one, never the test steps' folder.
    QString folder, name;
    SplitPath(e.model.mFileName, folder, name);
    const QString root = sequenceRoot();
    mSaveFolder = e.model.FileExists() && !folder.isEmpty() ? folder : root;
    if (QDir(mSaveFolder).dirName() == QLatin1String("Test Steps"))
        mSaveFolder = root;
    // The text changes before the name box is filled, so the handlers already see save mode.
    v.cmdOpenSave->setText(QStringLiteral("Save"));
    v.cmdRefresh->hide();
    v.fraFileName->show();
    // This drops the highlight but not the current row, so the name box isn't overwritten by a
    // list event.
    v.FileView->clearSelection();
    v.txtFileName->setText(name);
    // Set directly because the box sends no change signal when it already holds the same name.
    v.cmdOpenSave->setEnabled(!name.trimmed().isEmpty());
    // The program: the one that holds this sequence as it was last loaded
    // or saved (an edit since does not unlink it), else the editor's own
    // program when its file is new.
    ReadProgramCrcs();
    int program = ProgramOfCrc(qint16(e.model.ProgCRC().toInt()));
    if (program <= 0 && !e.model.FileExists() && e.model.ActiveProgram() > 0)
        program = e.model.ActiveProgram();
    // No match is -1, which becomes 0 and shows as "None".
    v.spnProgram->setValue(std::max(0, program));
    WindowRegistry::showAsChild(mView);
    v.txtFileName->setFocus();
}

// Undoes the showing done for save mode: a browser that was hidden is hidden again, otherwise its
// earlier window state returns.
void SeqBrowser::RestoreWindowState()
{
    QWidget* frame = mView ? WindowRegistry::frameOf(mView) : nullptr;
    if (!frame)
        return;
    if (mSavedWindowState < 0) {
        frame->hide();
        return;
    }
    frame->setWindowState(Qt::WindowStates(mSavedWindowState));
    frame->show();
}

// The checks come before anything is written, and each refusal returns with the panel still in
// save mode. File and program are separate steps: a failed write ends the save, while a failed
// store keeps the file and drops the execution.
void SeqBrowser::cmdOpenSave_Click()
{
    if (!mView || !mEditor)
        return;
    if (!IsSaveMode()) {
        if (QListWidgetItem* item = mView->FileView->currentItem())
            OpenFile(item->data(Qt::UserRole).toString());
        return;
    }
    OutputSeqEditor& e = mEditor->editor();
    const int program = mView->spnProgram->value();
    // A plain save may go without a program, but an execute request needs one, since the
    // controller runs stored programs.
    if (program <= 0 && mSaveRequest != 0) {
        MsgBox(QStringLiteral("You must check a KIV program to save the output sequence."), vbExclamation,
               QStringLiteral("KIV Program not selected"));
        return;
    }
    QString name = StripExtension(mView->txtFileName->text().trimmed());
    if (name.isEmpty())
        return;
    if (SanitizeFileName(name)) {
        MsgBox(QStringLiteral("A file cannot contain any of the following characters:\r\n\r\n\\/:*?\"<>|"),
               vbExclamation, QStringLiteral("Invalid File Name"));
        return;
    }
    // The path takes the extension of the sequence's form, so the check for an existing file below
    // looks at the name that will really be written.
    const QString path = SavePath(mSaveFolder, name, e.model.mKivForm);
    // Another sequence's file is not replaced without asking.
    if (QFileInfo::exists(path) && QFileInfo(path).absoluteFilePath() != QFileInfo(e.model.mFileName).absoluteFilePath()
        && MsgBox(QStringLiteral("\"%1\" already exists.\r\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                  vbYesNo | vbQuestion, QStringLiteral("Save Output Sequence")) != vbYes)
        return;
    // A local copy, because a failed store resets it to 0 while the file save still completes.
    int request = mSaveRequest;
    EnableControls(false);
    {
        // The destructor enables the controls again on every way out of this block, including the
        // early return after a failed write.
        struct Enable {
            SeqBrowser* b;
            ~Enable() { b->EnableControls(true); }
        } enable{this};
        try {
            // The model ignores events while the file is written, and the previous setting returns
            // even when an exception leaves the block.
            const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
            e.store().CreateSequenceFile(path, true, false);
            e.model.setFileExists(true);
        } catch (const KivError& err) {
            // Nothing written: the panel stays for another name.
            MsgBox(err.description(), vbExclamation, QStringLiteral("Save Output Sequence"));
            return;
        }
        // Stays -1 when "None" is chosen, so the sequence then belongs to no program.
        int target = -1;
        if (program > 0) {
            target = program;
            try {
                const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
                // The writer may hold the new file; it is let go for the store.
                e.store().CloseSequenceDatabase();
                // The program is stored from the file just written, opened read-only, so
                // controller and file get the same content.
                Database db = Database::open(path, Database::ReadOnly);
                e.store().StoreProgram(db, program, 1);
                if (e.model.mMode == 1)
                    e.store().HoldSequenceDatabase(db);
            } catch (const KivError& err) {
                // The file is written; the program is not, so nothing runs.
                // The session reports what went wrong with the controller;
                // a refused program is told here.
                request = 0;
                SeqSession* s = e.mFrmKiv();
                if (s && err.number() != KivErr::BadData)
                    s->LogError(err.description());
                else
                    MsgBox(err.description(), vbExclamation, QStringLiteral("Save Output Sequence"));
            }
        }
        e.model.setActiveProgram(target);
    }
    // Still in save mode, so selecting a row may change the name box; the path has already been
    // used by now.
    RefreshFiles();
    // Must come before finishSave: an execute started there looks up the program's CRC, and with
    // the old list the sequence could seem not to be stored and ask for a save again.
    ReadProgramCrcs();
    finishSave(request);
}

void SeqBrowser::cmdCancel_Click()
{
    if (!mView)
        return;
    if (!IsSaveMode()) {
        WindowRegistry::frameOf(mView)->hide();
        return;
    }
    // -1 matches neither execute request, so the editor just gets its run state reported again.
    finishSave(-1);
}

// Ends save mode for both a save and a cancel. Request 1 repeats the execute and 2 the trigger;
// other values run nothing.
void SeqBrowser::finishSave(int request)
{
    SetOpenSaveMode(false);
    RestoreWindowState();
    // Cleared before the execution below, because that may ask for another save, whose request
    // would be lost if the reset came later.
    mSaveRequest = 0;
    if (!mEditor)
        return;
    OutputSeqEditor& e = mEditor->editor();
    mEditor->setEnabled(true);
    // With the editor hidden there is nothing to return to: its contents are cleared and no
    // execution follows.
    if (!mEditor->isVisible()) {
        e.ClearAll();
        return;
    }
    WindowRegistry::showAsChild(mEditor);
    e.cmdExecute.tag.clear();
    if (request == 1)
        e.cmdExecute_ValueChanged(true);
    else if (request == 2)
        e.cmdTrigger_ValueChanged(true);
    else
        e.setExecutingProgramReport(e.model.ExecutingProgram());
    e.UpdateFormTitle();
}

// Program 1 is at index 0. A number past the end, or an unknown list, gives an empty text instead
// of an error.
QString SeqBrowser::GetProgNameCRC(int program) const
{
    if (program <= 0)
        return QStringLiteral("0");
    return mProgramCrcs.value(program - 1);
}

// Compares decimal texts, which works because both sides are written from signed 16-bit values.
// With duplicates the lowest program number wins: a first match at index 4 gives program 5.
int SeqBrowser::ProgramOfCrc(qint16 crc) const
{
    const QString text = QString::number(crc);
    const qsizetype i = mProgramCrcs.indexOf(text);
    return i < 0 ? -1 : int(i) + 1;
}

// Clears the list first and fills it only after the whole reply has been checked, so the others
// see either a complete list or an empty one, never half of one. Without a connected session or
// the needed capability it stays empty and nothing is logged.
void SeqBrowser::ReadProgramCrcs()
{
    mProgramCrcs.clear();
    frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr;
    SessionLink* kiv = engine && engine->sessionConnected() && engine->frmRead() ? engine->frmRead()->kiv() : nullptr;
    if (!kiv || !engine->engine().capabilities().feature438)
        return;
    // The engine window may go away during the exchange with the controller, so it is checked
    // again before an error is logged to it.
    QPointer<frmViewEdit> guard(engine);
    QStringList crcs;
    try {
        kiv->Wr(QStringLiteral(":PROG:EXEC?;:PROG:CRC?"));
        const QString reply = kiv->Rd().trimmed();
        // The executing program, ";", then form and CRC of programs 0 to 99.
        const qsizetype semi = reply.indexOf(QLatin1Char(';'));
        const QStringList fields = reply.mid(semi + 1).split(QLatin1Char(','));
        // 100 programs with two fields each make 200. A missing semicolon is refused too, as the
        // fields could not then be told from the executing program.
        if (semi < 0 || fields.size() < 200)
            throw KivError(KivErr::BadData, QStringLiteral("Refresh Programs"),
                           QStringLiteral("The controller's program list is incomplete (\"%1\").").arg(reply.left(80)));
        // Program p has its form at 2p and its CRC at 2p + 1, so program 5 uses fields 10 and 11.
        // Fields 0 and 1 belong to program 0 and are passed over.
        for (int p = 1; p <= 99; ++p) {
            bool okForm = false, okCrc = false;
            const int form = fields[2 * p].trimmed().toInt(&okForm);
            const int crc = fields[2 * p + 1].trimmed().toInt(&okCrc);
            if (!okForm || !okCrc || crc < -32768 || crc > 32767)
                throw KivError(KivErr::BadData, QStringLiteral("Refresh Programs"),
                               QStringLiteral("The controller's program list holds no number for program %1.").arg(p));
            // Form 0 marks an empty slot. It is stored as an empty text so that its CRC field
            // can't match a sequence, while the slot still keeps its index.
            crcs << (form == 0 ? QString() : QString::number(crc));
        }
    } catch (const KivError& err) {
        if (guard)
            guard->LogError(err.description());
        return;
    }
    mProgramCrcs = crcs;
}

// The CRCs are read first because the editor may ask for them while it handles the report.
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

// The panel text and picture are updated even without an editor, since the Studio reads them from
// here. The waveform lists are tried before the editor is told.
void SeqBrowser::setExecutingProgram(int prog)
{
    ExecutingProgramPanel(prog, mProgText, mProgPicture);
    InitWaveCombos();
    if (mEditor)
        mEditor->editor().setExecutingProgramReport(prog);
}

// The owner is synchronised before the editor hears of the change, so the editor doesn't work with
// the earlier session values.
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

// Locks or unlocks browser and editor together; the save uses it so that neither can be operated
// during the write and store.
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

// Copies the panel's values into a plain structure, so the editor needs no access to the Studio's
// status bar objects. The bevel is passed as a number.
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

// Takes the current set of factories and replaces just the browser entry, so factories registered
// for other windows are kept. It has to run before the Studio creates its browser.
void RegisterSequenceBrowser()
{
    StudioWindowFactories f = StudioWindows();
    f.browser = [](frmKivStudio* studio) { return std::make_unique<SeqBrowser>(studio); };
    SetStudioWindowFactories(std::move(f));
}
