#include "frmOutputSeqBrowser.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "DialogService.h"
#include "GridKeys.h"
#include "Identity.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "SeqHelperWindows.h"
#include "SequenceBrowserStandIn.h"
#include "SessionLink.h"
#include "StudioStandIns.h"
#include "StudioStatus.h"
#include "StudioToolbarPictures.h"
#include "Twips.h"
#include "WaveformPlacement.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

int tw(int twips)
{
    return Twips::toPixels(twips);
}

// A small picture for the grid's coupling and segment columns.
QPixmap gridPicture(const QString& key)
{
    if (key == QLatin1String("XFMR"))
        return KeyedStatusBar::indicatorImage(QColor(230, 200, 120), QStringLiteral("X"));
    if (key == QLatin1String("TIME"))
        return KeyedStatusBar::indicatorImage(QColor(170, 210, 240), QStringLiteral("T"));
    if (key == QLatin1String("CYCLE"))
        return KeyedStatusBar::indicatorImage(QColor(190, 230, 170), QStringLiteral("C"));
    return {};
}

// The busy pointer for the length of a scope.
struct BusyPointer {
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

const int kPathRole = Qt::UserRole;

} // namespace

// ---- the grid's table model ---------------------------------------------------------------

ProgramsGridModel::ProgramsGridModel(const ProgramsGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), mGrid(grid)
{
}

int ProgramsGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(mGrid.order().size());
}

int ProgramsGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Columns;
}

int ProgramsGridModel::programAt(int row) const
{
    return row >= 0 && row < int(mGrid.order().size()) ? mGrid.order()[size_t(row)] : 0;
}

QVariant ProgramsGridModel::data(const QModelIndex& index, int role) const
{
    const int prog = programAt(index.row());
    if (!index.isValid() || prog <= 0)
        return {};
    const ProgramRow& r = mGrid.row(prog);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case colNumber: return QString::number(prog);
        case colVolts: return r.volts;
        case colFreq: return r.freq;
        case colSegs: return r.segs;
        case colFileName: return r.fileName;
        case colCrc: return r.crc;
        case colComments: return r.comments;
        case colSortIndex: return r.sortIndex;
        default: return {};
        }
    case Qt::UserRole:
        if (index.column() == colNumber)
            return r.fileExists;
        if (index.column() == colFileName)
            return r.path;
        return {};
    case Qt::DecorationRole:
        if (index.column() == colVolts && !r.voltsPicture.isEmpty())
            return gridPicture(r.voltsPicture);
        if (index.column() == colSegs && !r.segsPicture.isEmpty())
            return gridPicture(r.segsPicture);
        return {};
    case Qt::ForegroundRole:
        return r.gray ? QColor(128, 128, 128) : QColor(Qt::black);
    case Qt::FontRole: {
        QFont f;
        f.setItalic(r.italic);
        return f;
    }
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case colVolts:
        case colFreq: return int(Qt::AlignRight | Qt::AlignVCenter);
        case colSegs:
        case colCrc: return int(Qt::AlignCenter);
        case colFileName:
        case colComments: return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
        }
    default:
        return {};
    }
}

QVariant ProgramsGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    static const char* const names[Columns] = {"#", "Volts", "Freq", "Segs", "File Name", "CRC", "Comments", "Sort Index"};
    if (role == Qt::DisplayRole && section >= 0 && section < Columns)
        return QString::fromLatin1(names[section]);
    if (role == Qt::TextAlignmentRole)
        return section <= colSegs || section == colCrc ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ProgramsGridModel::changed()
{
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
}

// ---- the window ---------------------------------------------------------------------------

OutputSeqBrowserView::OutputSeqBrowserView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOutputSeqBrowser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);

    // Title, then Execute, Trigger and OUTPUT at the top right.
    auto* top = new QHBoxLayout;
    lblTitle = new QLabel(QStringLiteral("Stored KIV Programs:"), this);
    top->addWidget(lblTitle, 1);
    cmdExecute = new QPushButton(QStringLiteral("Execute"), this);
    cmdExecute->setObjectName(QStringLiteral("cmdExecute"));
    cmdExecute->setCheckable(true);
    cmdExecute->setMinimumSize(tw(840), tw(420));
    cmdTrigger = new QPushButton(QStringLiteral("Transient"), this);
    cmdTrigger->setObjectName(QStringLiteral("cmdTrigger"));
    cmdTrigger->setCheckable(true);
    cmdTrigger->setMinimumSize(tw(825), tw(420));
    tlbMain = new QToolBar(this);
    tlbMain->setObjectName(QStringLiteral("tlbMain"));
    actOutput = tlbMain->addAction(StudioToolbarPicture(QStringLiteral("OUTPUT_OFF")), QStringLiteral("Output"));
    actOutput->setObjectName(QStringLiteral("OUTPUT"));
    actOutput->setCheckable(true);
    actOutput->setToolTip(QStringLiteral("Output On/Off"));
    top->addWidget(cmdExecute);
    top->addWidget(cmdTrigger);
    top->addWidget(tlbMain);
    layout->addLayout(top);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splitGrid"));
    split->setChildrenCollapsible(false);
    gridPrograms = new QTableView(split);
    gridPrograms->setObjectName(QStringLiteral("gridPrograms"));
    gridPrograms->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridPrograms->setSelectionMode(QAbstractItemView::SingleSelection);
    gridPrograms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridPrograms->verticalHeader()->hide();
    gridPrograms->verticalHeader()->setDefaultSectionSize(gridPrograms->fontMetrics().height() + 6);
    gridPrograms->horizontalHeader()->setStretchLastSection(true);
    gridPrograms->setContextMenuPolicy(Qt::DefaultContextMenu);
    gridPrograms->installEventFilter(this);
    gridPrograms->setMinimumHeight(tw(1400));
    GridKeys::install(gridPrograms);   // arrows move, Tab leaves the grid
    split->addWidget(gridPrograms);

    auto* files = new QSplitter(Qt::Horizontal, split);
    files->setObjectName(QStringLiteral("splitFiles"));
    files->setChildrenCollapsible(false);
    fldrView = new QTreeWidget(files);
    fldrView->setObjectName(QStringLiteral("fldrView"));
    fldrView->setHeaderLabel(QStringLiteral("Folders"));
    fldrView->setMinimumWidth(tw(1500));
    auto* listBox = new QWidget(files);
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listHeader = new QLabel(QStringLiteral("Local Output Sequence Files:"), listBox);
    listHeader->setObjectName(QStringLiteral("listHeader"));
    listLayout->addWidget(listHeader);
    FileView = new QTreeWidget(listBox);
    FileView->setObjectName(QStringLiteral("FileView"));
    FileView->setRootIsDecorated(false);
    FileView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("CRC"), QStringLiteral("Comments")});
    FileView->setColumnWidth(0, tw(2625));
    FileView->setColumnWidth(1, tw(705));
    FileView->setMinimumWidth(tw(3000));
    listLayout->addWidget(FileView, 1);
    files->addWidget(fldrView);
    files->addWidget(listBox);
    files->setStretchFactor(0, 285);
    files->setStretchFactor(1, 715);
    split->addWidget(files);
    split->setStretchFactor(0, 434);
    split->setStretchFactor(1, 566);
    layout->addWidget(split, 1);
    lblTitle->setBuddy(gridPrograms);

    // The open and save panel.
    auto* panel = new QHBoxLayout;
    fraFileName = new QWidget(this);
    fraFileName->setObjectName(QStringLiteral("fraFileName"));
    auto* names = new QGridLayout(fraFileName);
    names->setContentsMargins(0, 0, 0, 0);
    auto* lblFileName = new QLabel(QStringLiteral("File &Name:"), fraFileName);
    txtFileName = new QLineEdit(fraFileName);
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    lblFileName->setBuddy(txtFileName);
    auto* lblFileType = new QLabel(QStringLiteral("File &Type:"), fraFileName);
    cboFileType = new QComboBox(fraFileName);
    cboFileType->setObjectName(QStringLiteral("cboFileType"));
    lblFileType->setBuddy(cboFileType);
    auto* lblProgram = new QLabel(QStringLiteral("KIV &Program:"), fraFileName);
    spnProgram = new QSpinBox(fraFileName);
    spnProgram->setObjectName(QStringLiteral("spnProgram"));
    spnProgram->setRange(0, 99);
    spnProgram->setSpecialValueText(QStringLiteral("None"));
    lblProgram->setBuddy(spnProgram);
    names->addWidget(lblFileName, 0, 0);
    names->addWidget(txtFileName, 0, 1);
    names->addWidget(lblProgram, 0, 2);
    names->addWidget(spnProgram, 0, 3);
    names->addWidget(lblFileType, 1, 0);
    names->addWidget(cboFileType, 1, 1);
    names->setColumnStretch(1, 1);
    fraFileName->hide();
    panel->addWidget(fraFileName, 1);
    panel->addStretch(0);
    cmdOpenSave = new QPushButton(QStringLiteral("Open"), this);
    cmdOpenSave->setObjectName(QStringLiteral("cmdOpenSave"));
    cmdOpenSave->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    panel->addWidget(cmdOpenSave, 0, Qt::AlignBottom);
    panel->addWidget(cmdCancel, 0, Qt::AlignBottom);
    layout->addLayout(panel);
    buildStatusBar();
    layout->addWidget(staStatus);

    // The programs menu: in the main window's bar and as the grid's popup.
    mnuPrograms = new QMenu(QStringLiteral("&Programs"), this);
    mnuPrograms->setObjectName(QStringLiteral("mnuPrograms"));
    const struct {
        int id;
        const char* text;
        QKeySequence key;
    } items[] = {
        {24576, "&New", QKeySequence(Qt::CTRL | Qt::Key_N)},   {24577, nullptr, {}},
        {24578, "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X)},   {24579, "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {24580, "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V)}, {24581, "&Delete", QKeySequence(Qt::Key_Delete)},
        {24582, nullptr, {}},                                   {24586, "&Refresh", QKeySequence(Qt::Key_F5)},
    };
    for (const auto& it : items) {
        if (!it.text) {
            mnuPrograms->addSeparator();
            continue;
        }
        QAction* a = mnuPrograms->addAction(QString::fromLatin1(it.text));
        a->setData(it.id);
        a->setShortcut(it.key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The commands other than Refresh come with the grid's commands.
        a->setEnabled(it.id == 24586);
        addAction(a);
        if (it.id == 24586)
            mnuRefresh = a;
    }

    resize(tw(9840), tw(7710));
    setMinimumSize(tw(7200), tw(5200));
}

void OutputSeqBrowserView::buildStatusBar()
{
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    for (const StudioStatus::PanelDef& d : StudioStatus::statusPanels()) {
        StatusPanel* p = staStatus->addPanel(QString::fromLatin1(d.key), QString::fromLatin1(d.toolTip),
                                             QString::fromLatin1(d.text), d.widthTwips ? tw(d.widthTwips) : 0);
        if (d.widthTwips == 0)
            p->setMinimumWidth(tw(1200));
    }
    staStatus->setImage(QStringLiteral("SS"), KeyedStatusBar::indicatorImage(QColor(120, 200, 120), QStringLiteral("S")));
    staStatus->setImage(QStringLiteral("NO_EXEC"), KeyedStatusBar::indicatorImage(QColor(160, 160, 160), QString()));
    staStatus->setImage(QStringLiteral("TRANS"), KeyedStatusBar::indicatorImage(QColor(240, 230, 90), QStringLiteral("T")));
    staStatus->setImage(QStringLiteral("SOFT_START"),
                        KeyedStatusBar::indicatorImage(QColor(240, 180, 90), QStringLiteral("R")));
    if (StatusPanel* p = staStatus->panel(QStringLiteral("PROG")))
        p->setPanelText(QStringLiteral("Manual Mode"));
    for (const char* key : {"PROGRESS", "STATUS"})
        if (StatusPanel* p = staStatus->panel(QString::fromLatin1(key)))
            p->setPanelVisible(false);
    staStatus->setMinimumHeight(tw(330));
}

QList<QMenu*> OutputSeqBrowserView::barMenus() const
{
    return {mnuPrograms};
}

void OutputSeqBrowserView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit shown();
}

bool OutputSeqBrowserView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == gridPrograms && event->type() == QEvent::ContextMenu) {
        auto* e = static_cast<QContextMenuEvent*>(event);
        mnuPrograms->popup(e->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the browser ---------------------------------------------------------------------------

QString frmOutputSeqBrowser::sequenceRoot()
{
    return AppInfo::programPath(QStringLiteral("Output Sequences"));
}

QString frmOutputSeqBrowser::testStepsFolder()
{
    return AppInfo::programPath(QStringLiteral("Output Sequences"), QStringLiteral("Test Steps"));
}

frmOutputSeqBrowser::frmOutputSeqBrowser(frmKivStudio* studio) : mStudio(studio), mOwner(studio)
{
    mView = new OutputSeqBrowserView;
    mView->gridModel = new ProgramsGridModel(mGrid, mView);
    mView->gridPrograms->setModel(mView->gridModel);
    const int widths[] = {600, 1800, 700, 715, 1600, 700};
    for (int c = 0; c < 6; ++c)
        mView->gridPrograms->setColumnWidth(c, tw(widths[c]));
    mView->gridPrograms->setColumnHidden(ProgramsGridModel::colSortIndex, true);
    mGrid.setTempFolder(AppInfo::programPath(QStringLiteral("Temp")));
    mFileList.setTestStepsFolder(testStepsFolder());
    mFileList.setModCrc([this](qint16 crc, const Recordset& row) {
        if (!mEditor)
            return crc;
        OutputSeqStore::Crc c = crc;
        return qint16(mEditor->editor().store().CalcModCRC(c, row));
    });

    // InitBrowser.
    const QString resource = studio && studio->mFrmKiv ? studio->mFrmKiv->sessionRsrcName() : QString();
    mView->setWindowTitle(QStringLiteral("Output Sequence Browser - ") + ResourceDisplayName(resource));
    OutputSeqBrowserView* v = mView;
    QObject::connect(v->mnuRefresh, &QAction::triggered, v, [this] { RefreshPrograms(); });
    QObject::connect(v->actOutput, &QAction::triggered, v, [this](bool on) {
        if (mStudio)
            mStudio->mErrSource.clear();
        if (mStudio && mStudio->mFrmKiv)
            mStudio->mFrmKiv->engine().SetOutput(on);
    });
    QObject::connect(v, &OutputSeqBrowserView::shown, v, [this] {
        if (!IsSaveMode())
            RefreshFiles();
    });
    QObject::connect(v->fldrView, &QTreeWidget::currentItemChanged, v, [this](QTreeWidgetItem* item) {
        if (item)
            showFolder(item->data(0, kPathRole).toString());
    });
    QObject::connect(v->cmdOpenSave, &QPushButton::clicked, v, [this] { cmdOpenSave_Click(); });
    QObject::connect(v->cmdCancel, &QPushButton::clicked, v, [this] { cmdCancel_Click(); });
    QObject::connect(v->FileView, &QTreeWidget::itemActivated, v, [this](QTreeWidgetItem* item) {
        if (!IsSaveMode() && item)
            OpenFile(item->data(0, kPathRole).toString());
    });
    // In save mode a chosen file gives its name; an empty name cannot be saved.
    QObject::connect(v->FileView, &QTreeWidget::currentItemChanged, v, [this](QTreeWidgetItem* item) {
        if (IsSaveMode() && item)
            mView->txtFileName->setText(QFileInfo(item->data(0, kPathRole).toString()).fileName());
    });
    QObject::connect(v->txtFileName, &QLineEdit::textChanged, v, [this](const QString& text) {
        if (IsSaveMode())
            mView->cmdOpenSave->setEnabled(!text.trimmed().isEmpty());
    });
    QObject::connect(v->staStatus, &KeyedStatusBar::panelClicked, v, [this](StatusPanel* p) {
        // "PROG" shows the executing program's row.
        if (p && p->key() == QLatin1String("PROG") && mExecutingProgram > 0 && mView) {
            const int row = mGrid.positionOf(mExecutingProgram);
            mView->gridPrograms->selectRow(row);
            mView->gridPrograms->scrollTo(mView->gridModel->index(row, 0));
        }
    });

    // The editor the user sees, with its helper windows, bound to the Studio.
    mEditor = new frmOutputSeq;
    mEditor->InitSequence(&mOwner, true);
    restoreWaveformPlacement();
    mEvents = std::make_unique<MinimalSequenceBrowser>(mEditor->editor());
    mEditor->editor().GetProgNameCRC = [this](int program) {
        QString name;
        return GetProgNameCRC(program, name);
    };
    // A saved sequence was stored into its program: the list changed.
    QObject::connect(&mEditor->editor(), &OutputSeqEditor::Saved, v, [this] { RefreshPrograms(); });
    // Saving under a name goes through the save panel.
    QObject::connect(&mEditor->editor(), &OutputSeqEditor::SaveAs, v, [this](int* code) {
        SaveAsRequested(code ? *code : 0);
    });
    refreshFolders();
    // An MDI child, shown from the connect on (the Studio's window keeps
    // the focus).
    WindowRegistry::showBeside(mView);
}

frmOutputSeqBrowser::~frmOutputSeqBrowser()
{
    mEvents.reset();
    storeWaveformPlacement();
    if (mEditor) {
        int cancel = 0;
        mEditor->Form_QueryUnload(cancel, 1);
        delete mEditor.data();
    }
    delete mView.data();
}

QWidget* frmOutputSeqBrowser::window()
{
    return mView;
}

void frmOutputSeqBrowser::restoreWaveformPlacement()
{
    const WaveformPlacement p = WaveformPlacement::read(SettingsSection());
    mSplitterTag = ToLocaleDecimal(QString::number(p.splitter, 'g', 15));
    auto* waves = mEditor ? dynamic_cast<SeqWavesWindow*>(mEditor->editor().mFrmWaves()) : nullptr;
    if (!waves || !waves->window())
        return;
    QWidget* frame = WindowRegistry::frameOf(waves->window());
    const int top = p.top ? tw(int(*p.top)) : frame->y();
    const int left = p.left ? tw(int(*p.left)) : frame->x();
    frame->setGeometry(left, top, tw(int(p.width)), tw(int(p.height)));
}

void frmOutputSeqBrowser::storeWaveformPlacement()
{
    WaveformPlacement p;
    p.splitter = WaveformPlacement::splitterOf(ToInvariantDecimal(mSplitterTag));
    auto* waves = mEditor ? dynamic_cast<SeqWavesWindow*>(mEditor->editor().mFrmWaves()) : nullptr;
    if (waves && waves->window()) {
        QWidget* frame = WindowRegistry::frameOf(waves->window());
        if (frame->isMinimized() || frame->isMaximized())
            frame->showNormal();
        const QRect g = frame->geometry();
        p.top = Twips::fromPixels(g.y());
        p.left = Twips::fromPixels(g.x());
        p.width = Twips::fromPixels(g.width());
        p.height = Twips::fromPixels(g.height());
    }
    p.store(SettingsSection());
}

void frmOutputSeqBrowser::InitWaveCombos()
{
    // The controller's waveform slots are known once the engine has
    // connected: the editor's waveform lists are built for exactly those.
    mOwner.sync();
    if (mWaveCombos || !mEditor || mOwner.session().mMaxWaveforms <= 0)
        return;
    mEditor->editor().InitWaveCombo();
    mWaveCombos = true;
}

void frmOutputSeqBrowser::Form_QueryUnload(bool* cancel, int unloadMode)
{
    if (unloadMode < 0) {
        // The owner closes: the editor is asked (a changed sequence is offered).
        int c = 0;
        if (mEditor)
            mEditor->Form_QueryUnload(c, -1);
        *cancel = c != 0;
        return;
    }
    cmdCancel_Click();
    *cancel = true;
}

// ---- the file list and the programs grid ---------------------------------------------------

void frmOutputSeqBrowser::RefreshPrograms()
{
    if (!mView || mRefreshing)
        return;
    const QScopedValueRollback<bool> refreshing(mRefreshing, true);
    BusyPointer busy;
    mOwner.sync();
    mFileList.RebuildFileList(sequenceRoot());
    frmViewEdit* engine = mStudio ? mStudio->mFrmKiv.data() : nullptr;
    QPointer<frmViewEdit> guard(engine);
    try {
        ControllerEngine* ce = engine ? &engine->engine() : nullptr;
        SessionLink* link = ce && engine->sessionConnected() ? ce->link() : nullptr;
        if (link && ce->capabilities().feature438) {
            link->Wr(QStringLiteral(":PROG:EXEC?;:PROG:CRC?"));
            ProgramListReply reply(link->Rd());
            const int executing = reply.executingProgram();
            if (!guard || !mView)
                return;
            ce->status().executingProgram = executing;
            engine->UpdateExecutingProgram();
            if (mEditor && mEditor->editor().model.ActiveProgram() > 0) {
                const OutputSeqModel& m = mEditor->editor().model;
                LinkFileToProgram(m.mFileName, m.ActiveProgram(), qint16(m.ProgCRC().toInt()));
            }
            for (int p = 1; p <= ProgramsGrid::Programs; ++p) {
                const auto [form, crc] = reply.next();
                UpdateProgramRow(p, form, crc);
            }
            if (mStudio)
                mStudio->mFrmKiv_ExecutingProgram(mExecutingProgram);
        }
    } catch (const KivError& err) {
        if (guard)
            guard->LogError(err.description());
    }
    if (mView)
        mView->gridModel->changed();
    RefreshFiles();
}

void frmOutputSeqBrowser::UpdateProgramRow(int prog, int form, qint16 crc)
{
    const bool changed = mGrid.UpdateProgramRow(prog, form, crc, mFileList);
    if (mView)
        mView->gridModel->changed();
    // A program whose CRC changed is shown again in the session's views.
    if (changed && mStudio) {
        mStudio->SelectProgram(QStringLiteral("P%1").arg(prog));
        if (mStudio && mStudio->mFrmKiv)
            mStudio->mFrmKiv->RefreshSelectedNode();
    }
}

void frmOutputSeqBrowser::RefreshProgramRows()
{
    mGrid.RefreshProgramRows(mFileList);
    if (mView)
        mView->gridModel->changed();
}

void frmOutputSeqBrowser::ProgramChanged(int prog)
{
    // The editor's own program changed on the controller: its row and
    // its run state follow.
    if (prog > 0 && mEditor && prog == mEditor->editor().model.ActiveProgram())
        RefreshPrograms();
}

int frmOutputSeqBrowser::FileListAddItem(const QString& path)
{
    return mFileList.FileListAddItem(path);
}

int frmOutputSeqBrowser::FileListDeleteItem(const QString& path)
{
    return mFileList.FileListDeleteItem(path);
}

void frmOutputSeqBrowser::LinkFileToProgram(const QString& path, int prog, qint16 crc)
{
    const int form = mFileList.LinkFileToProgram(path, prog, crc);
    UpdateProgramRow(prog, form, crc);
    if (mStudio)
        mStudio->mFrmKiv_ExecutingProgram(mExecutingProgram);
}

QString frmOutputSeqBrowser::GetProgNameCRC(int prog, QString& name) const
{
    return mGrid.GetProgNameCRC(prog, name);
}

void frmOutputSeqBrowser::GetCrcList(std::vector<QString>& list) const
{
    mGrid.GetCrcList(list, mExecutingProgram);
}

int frmOutputSeqBrowser::ProgramOfCrc(qint16 crc, const QString& path) const
{
    const QString text = QString::number(crc);
    // The selected row first, then a row showing this file, then the first.
    if (mView) {
        const int cur = mView->gridModel->programAt(mView->gridPrograms->currentIndex().row());
        if (cur > 0 && mGrid.row(cur).crc == text)
            return cur;
    }
    int first = -1;
    for (int p : mGrid.order()) {
        if (mGrid.row(p).crc != text)
            continue;
        if (mGrid.row(p).path == path)
            return p;
        if (first < 0)
            first = p;
    }
    return first;
}

// ---- the folder tree and the file list -----------------------------------------------------

void frmOutputSeqBrowser::refreshFolders()
{
    if (!mView)
        return;
    QTreeWidget* tree = mView->fldrView;
    const QString keep = currentFolder();
    const QSignalBlocker block(tree);
    tree->clear();
    const QString root = sequenceRoot();
    QDir().mkpath(root);
    auto* top = new QTreeWidgetItem(tree, {QStringLiteral("Output Sequences")});
    top->setData(0, kPathRole, root);
    QTreeWidgetItem* select = top;
    std::function<void(QTreeWidgetItem*, const QString&)> fill = [&](QTreeWidgetItem* parent, const QString& folder) {
        const QStringList subs = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QString& s : subs) {
            const QString path = QDir(folder).filePath(s);
            auto* item = new QTreeWidgetItem(parent, {s});
            item->setData(0, kPathRole, path);
            if (path == keep)
                select = item;
            fill(item, path);
        }
    };
    fill(top, root);
    top->setExpanded(true);
    tree->setCurrentItem(select);
}

QString frmOutputSeqBrowser::currentFolder() const
{
    if (!mView || !mView->fldrView->currentItem())
        return sequenceRoot();
    return mView->fldrView->currentItem()->data(0, kPathRole).toString();
}

QString frmOutputSeqBrowser::selectedFile() const
{
    QTreeWidgetItem* item = mView ? mView->FileView->currentItem() : nullptr;
    return item ? item->data(0, kPathRole).toString() : QString();
}

void frmOutputSeqBrowser::showFolder(const QString& folder)
{
    if (!mView)
        return;
    QTreeWidget* list = mView->FileView;
    const QString keep = selectedFile();
    list->clear();
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QTreeWidgetItem* select = nullptr;
    for (const QString& f : files) {
        if (!f.right(4).contains(QLatin1String(".fm")))
            continue;
        const QString path = QDir(folder).filePath(f);
        QString crc, comments;
        if (const int i = mFileList.indexOf(path); i >= 0) {
            crc = QString::number(mFileList.at(i).ModCRC);
            comments = mFileList.at(i).Comments;
        }
        auto* item = new QTreeWidgetItem(list, {f, crc, comments});
        item->setData(0, kPathRole, path);
        item->setTextAlignment(1, Qt::AlignCenter);
        if (path == keep || !select)
            select = item;
    }
    if (select)
        list->setCurrentItem(select);
}

void frmOutputSeqBrowser::RefreshFiles()
{
    refreshFolders();
    showFolder(currentFolder());
}

bool frmOutputSeqBrowser::OpenFile(const QString& path)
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
    // Waveforms the controller lacks and segments beyond its limit were
    // replaced or left out: the user is told and the sequence is changed.
    e.store().CheckWaveSubstitute();
    // The file belongs to the program that holds the same sequence.
    const int program = crc ? ProgramOfCrc(qint16(*crc), path) : -1;
    if (program > 0) {
        if (mFileList.indexOf(path) < 0)
            mFileList.FileListAddItem(path);
        LinkFileToProgram(path, program, qint16(*crc));
        if (mView)
            mView->gridPrograms->selectRow(mGrid.positionOf(program));
        e.model.setActiveProgram(program);
        e.setExecutingProgramReport(e.model.ExecutingProgram());
    }
    WindowRegistry::showAsChild(mEditor);
    return true;
}

// ---- open and save panel ------------------------------------------------------------------

QString frmOutputSeqBrowser::SavePath(const QString& folder, const QString& typedName, int form)
{
    return QDir(folder).filePath(StripExtension(typedName.trimmed()) + QStringLiteral(".fm") + QString::number(form));
}

bool frmOutputSeqBrowser::IsSaveMode() const
{
    return mView && mView->cmdOpenSave->text() == QLatin1String("Save");
}

void frmOutputSeqBrowser::SaveAsRequested(int request)
{
    mSaveRequest = request;
    SetOpenSaveMode(true);
}

void frmOutputSeqBrowser::SetOpenSaveMode(bool save)
{
    if (!mView || !mEditor)
        return;
    OutputSeqEditor& e = mEditor->editor();
    OutputSeqBrowserView& v = *mView;
    if (!save) {
        v.fraFileName->hide();
        v.cmdOpenSave->setText(QStringLiteral("Open"));
        v.cmdOpenSave->setEnabled(true);
        return;
    }
    mEditor->setEnabled(false);
    QWidget* frame = WindowRegistry::frameOf(mView);
    mSavedWindowState = frame->isVisible() ? int(frame->windowState()) : -1;
    // The file's own folder when it has one, never the test steps' folder.
    QString folder, name;
    SplitPath(e.model.mFileName, folder, name);
    const QString root = sequenceRoot();
    mSaveFolder = e.model.FileExists() && !folder.isEmpty() ? folder : root;
    if (QDir(mSaveFolder).dirName() == QLatin1String("Test Steps"))
        mSaveFolder = root;
    v.cmdOpenSave->setText(QStringLiteral("Save"));
    v.fraFileName->show();
    v.FileView->clearSelection();
    v.txtFileName->setText(name);
    v.cmdOpenSave->setEnabled(!name.trimmed().isEmpty());
    // The program: the one that holds this sequence as it was last loaded
    // or saved (an edit since does not unlink it), else the editor's own
    // program when its file is new.
    int program = ProgramOfCrc(qint16(e.model.ProgCRC().toInt()), e.model.mFileName);
    if (program <= 0 && !e.model.FileExists() && e.model.ActiveProgram() > 0)
        program = e.model.ActiveProgram();
    v.spnProgram->setValue(std::max(0, program));
    WindowRegistry::showAsChild(mView);
    v.txtFileName->setFocus();
}

void frmOutputSeqBrowser::RestoreWindowState()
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

void frmOutputSeqBrowser::cmdOpenSave_Click()
{
    if (!mView || !mEditor)
        return;
    if (!IsSaveMode()) {
        const QString file = selectedFile();
        if (!file.isEmpty())
            OpenFile(file);
        return;
    }
    OutputSeqEditor& e = mEditor->editor();
    const int program = mView->spnProgram->value();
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
    const QString path = SavePath(mSaveFolder, name, e.model.mKivForm);
    // Another sequence's file is not replaced without asking.
    if (QFileInfo::exists(path) && QFileInfo(path).absoluteFilePath() != QFileInfo(e.model.mFileName).absoluteFilePath()
        && MsgBox(QStringLiteral("\"%1\" already exists.\r\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
                  vbYesNo | vbQuestion, QStringLiteral("Save Output Sequence")) != vbYes)
        return;
    int request = mSaveRequest;
    EnableControls(false);
    {
        struct Enable {
            frmOutputSeqBrowser* b;
            ~Enable() { b->EnableControls(true); }
        } enable{this};
        try {
            const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
            e.store().CreateSequenceFile(path, true, false);
            e.model.setFileExists(true);
        } catch (const KivError& err) {
            // Nothing written: the panel stays for another name.
            MsgBox(err.description(), vbExclamation, QStringLiteral("Save Output Sequence"));
            return;
        }
        int target = -1;
        if (program > 0) {
            target = program;
            try {
                const QScopedValueRollback<bool> ignore(e.model.mIgnoreEvents, true);
                // The writer may hold the new file; it is let go for the store.
                e.store().CloseSequenceDatabase();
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
    RefreshPrograms();
    finishSave(request);
}

void frmOutputSeqBrowser::cmdCancel_Click()
{
    if (!mView)
        return;
    if (!IsSaveMode()) {
        WindowRegistry::frameOf(mView)->hide();
        return;
    }
    finishSave(-1);
}

void frmOutputSeqBrowser::finishSave(int request)
{
    SetOpenSaveMode(false);
    RestoreWindowState();
    mSaveRequest = 0;
    if (!mEditor)
        return;
    OutputSeqEditor& e = mEditor->editor();
    mEditor->setEnabled(true);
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

// ---- status relays ------------------------------------------------------------------------

void frmOutputSeqBrowser::setExecutingProgram(int prog)
{
    // The file types the controller takes, listed once it is connected.
    if (mView && mView->cboFileType->count() == 0) {
        mOwner.sync();
        const QString forms = mOwner.session().mSupportedForms;
        QStringList patterns;
        QStringList items{QString()};
        for (int f = 1; f <= 3; ++f)
            if (forms.contains(QChar(u'0' + f))) {
                patterns << QStringLiteral("*.fm%1").arg(f);
                items << QStringLiteral("Form %1 (*.fm%1)").arg(f);
            }
        items[0] = QStringLiteral("All Supported Forms (") + patterns.join(QStringLiteral("; ")) + QLatin1Char(')');
        mView->cboFileType->addItems(items);
        mView->cboFileType->setCurrentIndex(0);
        InitWaveCombos();
    }
    mExecutingProgram = prog;
    mProgText = mGrid.ProgPanelText(prog);
    mProgPicture = prog < 0 ? QStringLiteral("NO_EXEC") : QStringLiteral("SS");
    if (mView) {
        if (StatusPanel* p = mView->staStatus->panel(QStringLiteral("PROG"))) {
            p->setPanelText(mProgText);
            p->setPicture(mProgPicture);
        }
    }
    InitWaveCombos();
    if (mEditor)
        mEditor->editor().setExecutingProgramReport(prog);
}

void frmOutputSeqBrowser::SetupChanged(const QString& field, const QString& data)
{
    mOwner.sync();
    if (mEditor)
        mEditor->editor().SetupChanged(field, data, false);
}

void frmOutputSeqBrowser::TransientDone()
{
    mOwner.sync();
    if (mEditor)
        mEditor->editor().UpdateTimers(true);
}

void frmOutputSeqBrowser::progress(int percent)
{
    if (mEditor)
        mEditor->editor().progress(percent);
}

void frmOutputSeqBrowser::StatusMessage(const QString& status)
{
    if (mEditor)
        mEditor->editor().StatusMessage(status);
}

void frmOutputSeqBrowser::EnableControls(bool enable)
{
    if (mView)
        mView->setEnabled(enable);
    if (mEditor)
        mEditor->editor().EnableControls(enable);
}

void frmOutputSeqBrowser::ButtonStatus(int item, bool value)
{
    mOwner.sync();
    if (mEditor)
        mEditor->editor().ButtonStatus(item, value);
    if (item == 1 && mView) {
        const QSignalBlocker block(mView->actOutput);
        mView->actOutput->setChecked(value);
        mView->actOutput->setIcon(StudioToolbarPicture(value ? QStringLiteral("OUTPUT_ON") : QStringLiteral("OUTPUT_OFF")));
    }
}

void frmOutputSeqBrowser::StatusEvent(StatusPanel* panel)
{
    if (!panel)
        return;
    if (mView)
        mView->staStatus->mirror(*panel);
    if (!mEditor)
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
    f.browser = [](frmKivStudio* studio) { return std::make_unique<frmOutputSeqBrowser>(studio); };
    SetStudioWindowFactories(std::move(f));
}
