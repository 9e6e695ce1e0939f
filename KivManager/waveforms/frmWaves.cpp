/*
 * Keeps a library of waveforms in a table and edits the chosen one as a list of samples, a curve,
 * a set of harmonics or through the ring dialog. Taking a row copies its samples into mSamples,
 * the edit buffer; a finished stroke, an undo, a synthesis and a ring result change that buffer
 * and then go through CommitWaveChange, which updates the row, the undo copies and the unsaved
 * mark. saveCurrent and revertCurrent end an edit, and leaving a changed row asks for one of them
 * first. Waveforms count from 1 and table rows from 0, so waveform 0 means none, and waveform 1 is
 * kept from being edited. The lower panes exist only after buildEditor, so methods that may run
 * earlier call it or test for its parts.
 */
#include "frmWaves.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ColumnFill.h"
#include "DialogService.h"
#include "Durations.h"
#include "KeyedStatusBar.h"
#include "KivError.h"
#include "NumberText.h"
#include "PluginHost.h"
#include "ProgramCrc.h"
#include "ProgramValues.h"
#include "Twips.h"
#include "UiHelpers.h"
#include "WaitCursor.h"
#include "ReplyParsing.h"
#include "WaveCommands.h"
#include "WaveformGraph.h"
#include "WaveformPreview.h"
#include "ChildWindowParts.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "ZoomPointer.h"
#include "frmMDI.h"
#include "frmRing.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

namespace {

// The table's columns in display order; ColCount sizes the table and must stay last. ColPicture
// stays hidden, since a row's thumbnail is the icon of its ColWave cell.
enum Column { ColWave = 0, ColTitle, ColCrc, ColMaxVrms, ColDc, ColComments, ColPicture, ColCount };

// Built-in file type codes of the file dialogs.
constexpr int kDataFile = -1;
// Both codes are negative so that chooseFile can tell a built-in type from a plug-in's: an index
// below zero is passed on as the code, and any other index gives code 0.
constexpr int kLibraryFile = -2;

// Makes a cell that can be selected but not typed into, because the editable flag is left out. The
// table that takes the item with setItem owns it from then on.
QTableWidgetItem* textItem(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(align);
    return item;
}

// The window works on std::vector and the file records on QList, so samples are copied at this
// border in both directions.
QList<float> toList(const std::vector<float>& v) { return QList<float>(v.begin(), v.end()); }
std::vector<float> toVector(const QList<float>& v) { return std::vector<float>(v.begin(), v.end()); }

// The CRC over all samples of the vector; importFile compares it, as text, with the CRC the table
// shows for waveform 1.
qint16 crcOf(const std::vector<float>& s) { return CalcWaveformCRC(std::span<const float>(s.data(), s.size())); }

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    // The error carries the system's own reason, which ImportWaveform and LoadHarmonics put under
    // their message.
    if (!f.open(QIODevice::ReadOnly))
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Import"), f.errorString());
    return f.readAll();
}

void writeWhole(const QString& path, const QByteArray& text)
{
    // QSaveFile writes beside the target and replaces it only in commit, so a full disk or a short
    // write leaves the earlier file as it was. The conditions run in order and the first to fail
    // throws.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"), f.errorString());
}

// A waveform file the user chose: its path, its code (a built-in type's,
// 0 for a plug-in's), the type's index and its plug-in.
struct ChosenFile {
    QString path;
    int code = 0;
    // For a built-in type this is the same negative number as code; for a plug-in it is the index
    // that is handed back to the plug-in with the path.
    int fileIndex = 0;
    WaveformPlugin* plugin = nullptr;
};

// Asks with the open (or save) dialog for a file of one of types and
// remembers its folder for the next time; none when the user cancels or
// the chosen type is not in the list.
std::optional<ChosenFile> chooseFile(const PluginHost::FileTypes& types, FileDialogRequest req, bool save)
{
    QStringList filter;
    for (const PluginHost::Filter& f : types.filters())
        filter << f.filterText;
    // The dialog takes its types as one string with bars between them. The number it returns for
    // the chosen type is resolved against the same types object below, so the order of the filters
    // must not change in between.
    req.filter = filter.join(QLatin1Char('|'));
    const std::optional<FileDialogResult> chosen =
        save ? DialogService::instance().saveFile(req) : DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return std::nullopt;
    // The folder is stored before the type is looked up, so it is remembered even when the type
    // turns out to be unknown and nothing is returned.
    SaveSetting(SettingsSection(), QStringLiteral("Waveform Path"),
                QDir::toNativeSeparators(QFileInfo(chosen->fileName).absolutePath()));
    const PluginHost::Filter* type = types.byNumber(chosen->filterIndex);
    if (!type)
        return std::nullopt;
    // Examples: a library file has index -2 and gives code -2; a plug-in's type with index 3 gives
    // code 0, index 3 and the plug-in to call.
    return ChosenFile{chosen->fileName, type->fileIndex < 0 ? type->fileIndex : 0, type->fileIndex,
                      types.pluginOf(chosen->filterIndex)};
}

// A sample as the grid shows it: its shortest digits, the locale's decimal sign.
QString sampleText(float v)
{
    // The locale's sign matters beyond looks: LoadHarmonics writes cells with this text, and
    // SynthesizeWaveform reads them back with the locale's parser.
    return KivText::singleText(v).replace(QLatin1Char('.'), KivText::localeDecimalSign());
}

} // namespace

// Without an owner's rows the window makes its own, empty set.
frmWaves::frmWaves(QWidget* parent) : frmWaves(nullptr, parent) {}

// rows may be null, in which case a new set is made. mTable is the table inside mRows, so mRows
// has to be initialised before it, and a change made through mRows is seen through mTable at once.
frmWaves::frmWaves(std::shared_ptr<WaveLibraryRows> rows, QWidget* parent)
    : QWidget(parent), mRows(rows ? std::move(rows) : std::make_shared<WaveLibraryRows>()), mTable(mRows->table())
{
    setObjectName(QStringLiteral("frmWaves"));
    setWindowTitle(QStringLiteral("Waveforms"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The table above the horizontal splitter; under it the toolbar, and the
    // tab strip with its grids left of the vertical splitter, the graph right.
    buildTable();
    lblSplitterH = new QSplitter(Qt::Vertical, this);
    lblSplitterH->setObjectName(QStringLiteral("lblSplitterH"));
    lblSplitterH->setChildrenCollapsible(false);
    lblSplitterH->setHandleWidth(std::max(Twips::toPixels(120), 6));
    lblSplitterH->addWidget(tblWave);
    auto* lower = new QWidget(lblSplitterH);
    mLowerLayout = new QVBoxLayout(lower);
    mLowerLayout->setContentsMargins(0, 0, 0, 0);
    mLowerLayout->setSpacing(0);
    buildToolBar();
    mLowerLayout->addWidget(toolBar);
    // The tab strip and the graph under the toolbar come with the editor,
    // when the window first shows or is first needed.
    // The splitter holds the table between a tenth and nine tenths of the
    // height: neither pane asks for more than its heading with one whole row
    // (a waveform's picture is never cut) or its toolbar.
    tblWave->setMinimumHeight(tblWave->horizontalHeader()->sizeHint().height()
                              + tblWave->verticalHeader()->defaultSectionSize() + 2 * tblWave->frameWidth());
    lower->setMinimumHeight(toolBar->sizeHint().height());
    lblSplitterH->addWidget(lower);
    lblSplitterH->setStretchFactor(0, 0);
    lblSplitterH->setStretchFactor(1, 1);
    lblSplitterH->installEventFilter(this);
    // Keeps the place of the handle as a share, so that a later resize can restore the proportion.
    // With a height of 606 and a handle of 6 there are 600 pixels to share; a handle dragged to 30
    // gives 0.05, which applyTableShare brings back to 0.1, or 60 pixels. That call blocks the
    // splitter's signals, so this handler is not entered again.
    connect(lblSplitterH, &QSplitter::splitterMoved, this, [this](int pos, int) {
        const int available = lblSplitterH->height() - lblSplitterH->handleWidth();
        if (available <= 0)
            return;
        const double share = double(pos) / double(available);
        mTableShare = share;
        if (share < 0.1 || share > 0.9)
            applyTableShare();
    });
    layout->addWidget(lblSplitterH, 1);

    // The session's status panels; the busy layout shows PROGRESS and
    // STATUS in their place.
    staStatus = new KeyedStatusBar(this);
    staStatus->setObjectName(QStringLiteral("staStatus"));
    // Widths are in twips and converted when the panel is added; 0 is passed on as 0. The panels
    // appear in the order of this table, and the rest of the code finds them by key.
    const struct {
        const char* key;
        const char* tip;
        const char* text;
        int width;
    } panels[] = {
        {"CAPTURE", "Query/Command Capture", "", 0},
        {"ERR", "Error", "", 0},
        {"PON", "Power On Event", "", 0},
        {"SHUTDOWN", "Power Source Shutdown", "", 0},
        {"URQ", "User Request (\"Local\" key pressed)", "", 0},
        {"PROT", "Current/Voltage Protect", "", 0},
        {"REM", "Remote Interface Status", "", 0},
        {"PROG", "Program Executing", "MANUAL MODE", 2400},
        {"PROGRESS", "Progress", "", 2400},
        {"STATUS", "", "Program 99, Segment 100...", 0},
    };
    for (const auto& p : panels)
        staStatus->addPanel(QString::fromLatin1(p.key), QString::fromLatin1(p.tip), QString::fromLatin1(p.text),
                            p.width ? Twips::toPixels(p.width) : 0);
    staStatus->panel(QStringLiteral("PROGRESS"))->setPanelVisible(false);
    staStatus->panel(QStringLiteral("STATUS"))->setPanelVisible(false);
    prgStatus = new QProgressBar(staStatus);
    prgStatus->setObjectName(QStringLiteral("prgStatus"));
    prgStatus->setTextVisible(false);
    prgStatus->hide();
    // Lets eventFilter see the bar change its size or layout, after which the progress bar has to
    // be placed again.
    staStatus->installEventFilter(this);
    connect(staStatus, &KeyedStatusBar::panelClicked, this, [this](StatusPanel* p) { staStatus_PanelClick(p); });
    layout->addWidget(staStatus);

    buildMenus();
    // SELECT is the tool a new window starts with.
    actSelect->setChecked(true);
    // setChecked does not emit triggered, so the click is reported by hand. The editor is not
    // built yet, and toolClicked therefore only releases the other tools.
    toolClicked(actSelect);
    // There is no WaveCommands object yet; the state is kept in mUndoState and passed on by
    // buildEditor.
    SetUndoState(0);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    // Ten ticks a second are enough for the zoom pointer to follow the Shift key, which can change
    // while the mouse stands still. Until the graph exists each tick returns at once.
    tmrRefresh->setInterval(100);
    connect(tmrRefresh, &QTimer::timeout, this, [this] { tmrRefresh_Timer(); });
    tmrRefresh->start();

    // The rows its owner filled before the window was made.
    if (mTable.rowCount() > 0) {
        // Filling must not look like the user taking a row: a currentCellChanged signal from here
        // would build the editor and load a waveform.
        const QSignalBlocker block(tblWave);
        tblWave->setRowCount(mTable.rowCount());
        for (int n = 1; n <= mTable.rowCount(); ++n)
            showRow(n);
    }

    resize(Twips::toPixels(8520), Twips::toPixels(7095));
    // One of the program's open windows (the Window lists name it while it shows).
    WindowRegistry::add(this);
}

// Builds the tabs, grids, graph and menus once, on first need, and then brings them in line with
// what the toolbar and the owner set before. Calling it again costs nothing, so methods that touch
// a grid or the graph can start with it.
void frmWaves::buildEditor()
{
    if (mEditorBuilt)
        return;
    // Set before the work and not after it: SetHarmonicPreset, called below, starts with
    // buildEditor itself and would otherwise build everything a second time.
    mEditorBuilt = true;
    buildLowerPanes();
    // The commands object comes after the panes and before the graph's menu, because
    // buildGraphPopup asks it to add the sample items.
    mCommands = new WaveCommands(this);
    mLowerLayout->addWidget(lblSplitterV, 1);
    buildGraphPopup();
    buildHarmonicPopups();
    mAnalyzer = std::make_unique<WaveHarmonics::Analyzer>();
    SetHarmonicPreset(WaveHarmonics::Sine);
    // What the window took while it had no editor: the pressed tool, the
    // undo state and the owner's enabling.
    QAction* const buttons[4] = {actDraw, actPan, actZoom, actSelect};
    // Only the menu's check marks are set here. setChecked sends no triggered signal, so the items
    // do not press their buttons in return.
    for (int k = 0; k < 4; ++k)
        mnuGraphTool[k]->setChecked(buttons[k]->isChecked());
    mnuGraphMirror->setChecked(actMirror->isChecked());
    SetUndoState(mUndoState);
    if (!mControlsEnabled)
        EnableControls(false);
    UpdateGraphTitle();
    // Sets the pointer and the tab captions now instead of leaving them wrong until the next tick.
    tmrRefresh_Timer();
    // Small enough for any screen, large enough for the whole toolbar, the
    // tab strip and a few samples.
    setMinimumSize(std::max(toolBar->sizeHint().width(), 320),
                   std::max(Twips::toPixels(4500), 2 * toolBar->sizeHint().height() + 8 * grid[0]->rowHeight(0)));
}

// Creates the buttons and connects them. The import, export, revert and save buttons act directly,
// while the tools and Mirror only change their checked state and leave the rest to toolClicked.
void frmWaves::buildToolBar()
{
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    actImport = toolBar->addAction(QStringLiteral("Import"), this, [this] { ImportWaveform(); });
    actImport->setObjectName(QStringLiteral("IMPORT"));
    actExport = toolBar->addAction(QStringLiteral("Export"), this, [this] { ExportWaveform(); });
    actExport->setObjectName(QStringLiteral("EXPORT"));
    actRevert = toolBar->addAction(QStringLiteral("Revert"), this, [this] { revertCurrent(); });
    actRevert->setObjectName(QStringLiteral("REVERT"));
    actSave = toolBar->addAction(QStringLiteral("Save"), this, [this] { saveCurrent(); });
    actSave->setObjectName(QStringLiteral("SAVE"));
    // A new window has no change to revert or save; setWaveDirty enables both buttons with the
    // first change.
    actRevert->setEnabled(false);
    actSave->setEnabled(false);
    toolBar->addSeparator();
    // Each entry holds the address of a member pointer, so the loop can create the button and
    // store it in its member in one pass.
    const struct {
        QAction** action;
        const char* key;
        const char* caption;
        const char* tip;
    } tools[] = {
        {&actDraw, "DRAW", "Draw", "Draw the waveform with the mouse"},
        {&actPan, "PAN", "Pan", "Move the graph with the mouse"},
        {&actZoom, "ZOOM", "Zoom", "Click to zoom in by two, Shift and click to zoom out"},
        {&actSelect, "SELECT", "Select", "Select samples with the mouse"},
    };
    for (const auto& t : tools) {
        QAction* a = toolBar->addAction(QString::fromLatin1(t.caption));
        a->setObjectName(QString::fromLatin1(t.key));
        a->setToolTip(QString::fromLatin1(t.tip));
        a->setCheckable(true);
        // triggered comes from the user's click and not from setChecked, and the button already
        // has its new state when it arrives. Code that presses a button itself must call
        // toolClicked afterwards.
        connect(a, &QAction::triggered, this, [this, a] { toolClicked(a); });
        *t.action = a;
    }
    toolBar->addSeparator();
    // Mirror stands apart from the four tools: it can be on together with any of them, and
    // toolClicked does not release a tool for it.
    actMirror = toolBar->addAction(QStringLiteral("Mirror"));
    actMirror->setObjectName(QStringLiteral("MIRROR"));
    actMirror->setToolTip(QStringLiteral("Keep the second half period the negative of the first"));
    actMirror->setCheckable(true);
    connect(actMirror, &QAction::triggered, this, [this] { toolClicked(actMirror); });
    // The keyboard reaches every button: a library shown on its own has no
    // menu bar, and no menu carries the graph's tools.
    for (QAction* a : toolBar->actions())
        if (QWidget* button = toolBar->widgetForAction(a); button && !a->isSeparator())
            button->setFocusPolicy(Qt::TabFocus);
}

// Creates the three grids, the tab strip and the graph. Every cell gets its item here, so later
// code can set the text of grid[g]->item(r, c) without testing for null.
void frmWaves::buildLowerPanes()
{
    lblSplitterV = new QSplitter(Qt::Horizontal, this);
    lblSplitterV->setObjectName(QStringLiteral("lblSplitterV"));
    lblSplitterV->setHandleWidth(std::max(Twips::toPixels(120), 6));
    tabMode = new QTabWidget(lblSplitterV);
    tabMode->setObjectName(QStringLiteral("tabMode"));
    const QStringList heads[3] = {
        {QStringLiteral("Index"), QStringLiteral("Degrees"), QStringLiteral("Percent")},
        {QStringLiteral("Harm #"), QStringLiteral("Mag %"), QStringLiteral("Phase")},
        {QStringLiteral("Harm #"), QStringLiteral("Mag %"), QStringLiteral("Phase")},
    };
    const char* names[3] = {"AMPL", "SYNTH", "ANALY"};
    const char* captions[3] = {"Amplitude", "Synthesis", "Analysis"};
    const int widths[3] = {700, 900, 800};
    for (int g = 0; g < 3; ++g) {
        auto* t = new QTableWidget(0, 3, tabMode);
        t->setObjectName(QStringLiteral("grid%1").arg(g));
        t->setHorizontalHeaderLabels(heads[g]);
        QFont bold = t->horizontalHeader()->font();
        bold.setBold(true);
        t->horizontalHeader()->setFont(bold);
        t->verticalHeader()->hide();
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
        // A column is as wide as its width in twips or its bold heading with 16 pixels of margin,
        // whichever is larger, so large fonts do not cut the headings.
        for (int c = 0; c < 3; ++c)
            t->setColumnWidth(c, std::max(Twips::toPixels(widths[c]),
                                          QFontMetrics(bold).horizontalAdvance(heads[g][c]) + 16));
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::ContiguousSelection);
        t->setTabKeyNavigation(false);
        // The columns share out the room the pane has beyond them.
        ColumnFill::install(t);
        grid[g] = t;
        tabMode->addTab(t, QString::fromLatin1(captions[g]));
        tabMode->widget(g)->setProperty("key", QString::fromLatin1(names[g]));
    }
    grid[0]->setRowCount(WaveEdit::kSamples);
    grid[1]->setRowCount(WaveHarmonics::kHarmonics);
    grid[2]->setRowCount(WaveHarmonics::kHarmonics + 3);
    // The grids' thousands of cells are filled before anything listens to
    // their models but the views, which have their rows and have shown
    // nothing yet: a change signal per cell would cost more than the cell.
    std::optional<QSignalBlocker> quiet[3];
    for (int g = 0; g < 3; ++g)
        quiet[g].emplace(grid[g]->model());
    // The samples: index and phase once; the percent follows the waveform.
    QTableWidget* samples = grid[0];
    for (int r = 0; r < WaveEdit::kSamples; ++r) {
        samples->setItem(r, 0, textItem(QString::number(r + 1), Qt::AlignRight | Qt::AlignVCenter));
        // One period is spread evenly over the samples: row 0 shows 0.000, the row at a quarter of
        // kSamples 90.000, and the last row stays one step below 360. CursorSampleIndex is the way
        // back.
        samples->setItem(r, 1, textItem(KivText::formatLocale(double(r) * 360.0 / WaveEdit::kSamples, u"0.000"),
                                        Qt::AlignRight | Qt::AlignVCenter));
        samples->setItem(r, 2, textItem(QString(), Qt::AlignRight | Qt::AlignVCenter));
    }
    connect(samples, &QTableWidget::itemSelectionChanged, this, [this] { graphSelectionChanged(); });
    // The harmonics to synthesize (their rows show once a synthesis is
    // made) and the analysed ones after THD, OHD and EHD.
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < WaveHarmonics::kHarmonics; ++r) {
        grid[1]->setItem(r, 0, textItem(QString::number(r + 1), right));
        for (int c = 1; c <= 2; ++c)
            grid[1]->setItem(r, c, textItem(QString(), right));
        // A hidden first row also serves as the sign that no synthesis has been made yet;
        // tmrRefresh_Timer reads it before it marks the Synthesis tab.
        grid[1]->setRowHidden(r, true);
    }
    for (int r = 0; r < WaveHarmonics::kHarmonics + 3; ++r) {
        const char* figures[3] = {"THD", "OHD", "EHD"};
        // Three figures come first, so harmonic n stands in row n + 2: row 3 is labelled 1.
        // AnalyzeWaveform fills the rows by the same offset.
        grid[2]->setItem(r, 0, textItem(r < 3 ? QString::fromLatin1(figures[r]) : QString::number(r - 2), right));
        for (int c = 1; c <= 2; ++c)
            grid[2]->setItem(r, c, textItem(QString(), right));
    }
    // From here on the models must report changes again, or the views would not repaint when a
    // cell's text is set later.
    for (auto& q : quiet)
        q.reset();
    for (int k = 1; k <= 2; ++k) {
        QTableWidget* hg = grid[k];
        hg->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(hg, &QWidget::customContextMenuRequested, this,
                [this, hg, k](const QPoint& pos) { mCommands->DoWaveCommand(harmonicPopup(k), hg->viewport()->mapToGlobal(pos)); });
    }
    // Connected after the tabs are added: the first added tab becomes current and sends this
    // signal, and tabMode_Click uses mCommands, which buildEditor makes only after this method
    // returns.
    connect(tabMode, &QTabWidget::currentChanged, this, [this] { tabMode_Click(); });
    tabMode->tabBar()->installEventFilter(this);

    // The graph reports the mouse in axis units, x in degrees and y in the amplitude axis's units,
    // so the handlers need no conversion from pixels.
    graph = new WaveformGraph(lblSplitterV);
    connect(graph, &WaveformGraph::plotAreaMouseDown, this,
            [this](int b, Qt::KeyboardModifiers m, double x, double y) { PlotAreaMouseDown(b, m, x, y); });
    connect(graph, &WaveformGraph::plotAreaMouseMove, this,
            [this](int b, Qt::KeyboardModifiers m, double x, double y) { PlotAreaMouseMove(b, m, x, y); });
    connect(graph, &WaveformGraph::plotAreaMouseUp, this, [this] { PlotAreaMouseUp(); });
    connect(graph, &WaveformGraph::menuRequested, this, [this](const QPoint& at) { showGraphPopup(at); });
    connect(graph, &WaveformGraph::activeChanged, this, [this](bool active) { mGraphActive = active; });
    connect(graph, &WaveformGraph::ctrlKey, this, [this](int key) { mCommands->ctrlKey(key); });
    lblSplitterV->addWidget(tabMode);
    lblSplitterV->addWidget(graph);
    lblSplitterV->setStretchFactor(0, 0);
    lblSplitterV->setStretchFactor(1, 1);
    // The tab strip starts 2865 twips wide, or as wide as its tabs and the
    // sample grid's columns need with the program's fonts.
    QTableWidget* g = grid[0];
    const int columns = g->columnWidth(0) + g->columnWidth(1) + g->columnWidth(2);
    // The room for the sample grid counts its three columns, the vertical scroll bar and the
    // frame; without the scroll bar's width the Percent column would be partly covered.
    const int needed = std::max(columns + g->verticalScrollBar()->sizeHint().width() + 2 * g->frameWidth() + 8,
                                tabMode->tabBar()->sizeHint().width() + 8);
    lblSplitterV->setSizes({std::max(Twips::toPixels(2865), needed), Twips::toPixels(8520)});
}

// Builds the graph's context menu. Its tool items and its Mirror item are second handles on the
// toolbar's buttons: a click sets the button's state and calls toolClicked, which in turn sets the
// check marks.
void frmWaves::buildGraphPopup()
{
    GraphPopup = new QMenu(this);
    GraphPopup->setObjectName(QStringLiteral("GraphPopup"));
    mnuGraphDefault = GraphPopup->addAction(QStringLiteral("Default"), this, [this] {
        graph->defaultAxes();
        RefreshCursorReadout();
    });
    mnuGraphDefault->setData(24592);
    mnuGraphCursor = GraphPopup->addAction(QStringLiteral("Show Cursor"));
    mnuGraphCursor->setData(24593);
    mnuGraphCursor->setCheckable(true);
    connect(mnuGraphCursor, &QAction::triggered, this, [this](bool on) {
        graph->setCursorVisible(on);
        RefreshCursorReadout();
    });
    GraphPopup->addSeparator();
    mCommands->addSampleItems(GraphPopup);
    GraphPopup->addSeparator();
    QAction* const buttons[4] = {actDraw, actPan, actZoom, actSelect};
    // These follow the order of buttons above and are not ascending: Pan has 24598 and Zoom 24597.
    // Sorting one list without the other would give two items each other's number.
    const int ids[4] = {24596, 24598, 24597, 24599};
    for (int k = 0; k < 4; ++k) {
        QAction* button = buttons[k];
        QAction* item = GraphPopup->addAction(button->text());
        item->setData(ids[k]);
        item->setCheckable(true);
        // The item presses or releases its toolbar button.
        connect(item, &QAction::triggered, this, [this, button](bool on) {
            button->setChecked(on);
            toolClicked(button);
        });
        mnuGraphTool[k] = item;
    }
    GraphPopup->addSeparator();
    mnuGraphMirror = GraphPopup->addAction(QStringLiteral("Mirror"));
    mnuGraphMirror->setData(24601);
    mnuGraphMirror->setCheckable(true);
    connect(mnuGraphMirror, &QAction::triggered, this, [this](bool on) {
        actMirror->setChecked(on);
        toolClicked(actMirror);
    });
}

frmWaves::~frmWaves()
{
    // Nothing of the window hears its parts while they go.
    WindowRegistry::remove(this);
    // Deleted and set to null while the widgets still live; code that tests mCommands, such as
    // SetUndoState, then leaves it alone.
    delete mCommands;
    mCommands = nullptr;
    // The child widgets are destroyed by the base class after this class's members are gone. A
    // signal from the graph at that time would run handlers on members that no longer exist. The
    // graph is null if the editor was never built.
    if (graph)
        graph->disconnect(this);
    lblSplitterH->removeEventFilter(this);
    tblWave->viewport()->removeEventFilter(this);
    tmrRefresh->stop();
}

// Builds the menus of the Synthesis and Analysis tabs. The presets and counts lead straight to
// SynthesizeWaveform, so choosing one changes the waveform and not just the grid.
void frmWaves::buildHarmonicPopups()
{
    SynthesisPopup = new QMenu(this);
    SynthesisPopup->setObjectName(QStringLiteral("SynthesisPopup"));
    SynthesisPopup->addAction(QStringLiteral("Load Harmonics..."), this, [this] { LoadHarmonics(); })->setData(24624);
    SynthesisPopup->addAction(QStringLiteral("Save Harmonics..."), this, [this] { SaveHarmonics(); })->setData(24625);
    SynthesisPopup->addSeparator();
    const char* shapes[3] = {"Sine", "Triangle", "Square"};
    // shape runs from 0 to 2 in the order that SetHarmonicPreset takes, and the item's number is
    // 24627 plus the shape.
    for (int shape = 0; shape < 3; ++shape)
        SynthesisPopup->addAction(QString::fromLatin1(shapes[shape]), this, [this, shape] {
            SetHarmonicPreset(shape);
            SynthesizeWaveform();
        })->setData(24627 + shape);
    SynthesisPopup->addSeparator();
    for (int k = 0; k < 5; ++k) {
        QAction* a = SynthesisPopup->addAction(QStringLiteral("%1 Harmonics").arg(WaveHarmonics::kCounts[k]));
        a->setData(24631 + k);
        a->setCheckable(true);
        // The first count is the one in force until the user picks another; harmonicCount falls
        // back on the same entry.
        a->setChecked(k == 0);
        // A click on the item already checked would uncheck it. The loop in the handler sets it
        // again, so exactly one count stays checked.
        connect(a, &QAction::triggered, this, [this, a] {
            // The chosen count alone is checked.
            for (QAction* other : mnuHarmCount)
                other->setChecked(other == a);
            SynthesizeWaveform();
        });
        mnuHarmCount[k] = a;
    }
    SynthesisPopup->addSeparator();
    // The text after the tab is only shown in the menu's shortcut column; the key itself is
    // handled in eventFilter while the tab strip has the focus.
    SynthesisPopup->addAction(QStringLiteral("Refresh\tF5"), this, [this] { SynthesizeWaveform(); })->setData(24637);

    AnalysisPopup = new QMenu(this);
    AnalysisPopup->setObjectName(QStringLiteral("AnalysisPopup"));
    AnalysisPopup->addAction(QStringLiteral("Save Harmonics..."), this, [this] { SaveHarmonics(); })->setData(24625);
    AnalysisPopup->addSeparator();
    AnalysisPopup->addAction(QStringLiteral("Refresh\tF5"), this, [this] { AnalyzeWaveform(true); })->setData(24638);
}

// Builds the table of waveforms and the handler that moves the editor from row to row. Cells
// cannot be typed into, and the row height and icon size are fixed so that a thumbnail fits whole.
void frmWaves::buildTable()
{
    tblWave = new QTableWidget(0, ColCount, this);
    tblWave->setObjectName(QStringLiteral("tblWave"));
    tblWave->setHorizontalHeaderLabels({QStringLiteral("Waveform"), QStringLiteral("Title"), QStringLiteral("CRC"),
                                        QStringLiteral("Max Vrms"), QStringLiteral("DC Offset %"),
                                        QStringLiteral("Comments"), QString()});
    QFont bold = tblWave->horizontalHeader()->font();
    bold.setBold(true);
    tblWave->horizontalHeader()->setFont(bold);
    // The columns' widths, at least as wide as their bold headings; the
    // first holds the number and the thumbnail side by side.
    const int widths[] = {1100, 1400, 800, 975, 1145, 1400};
    const QFontMetrics heading(bold);
    for (int c = 0; c < ColPicture; ++c) {
        const QString text = tblWave->horizontalHeaderItem(c)->text();
        tblWave->setColumnWidth(c, std::max(Twips::toPixels(widths[c]), heading.horizontalAdvance(text) + 16));
    }
    // Room for the 48 pixel thumbnail, a three-digit number with its two leading blanks, and 24
    // pixels of margin.
    tblWave->setColumnWidth(ColWave, std::max(tblWave->columnWidth(ColWave),
                                              48 + tblWave->fontMetrics().horizontalAdvance(QStringLiteral("  999")) + 24));
    tblWave->setColumnHidden(ColPicture, true);
    tblWave->horizontalHeader()->setStretchLastSection(true);
    tblWave->verticalHeader()->hide();
    tblWave->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // At least 34 pixels, so that the 32 pixel high icon is not cut.
    tblWave->verticalHeader()->setDefaultSectionSize(std::max(Twips::toPixels(575), 34));
    tblWave->setIconSize(QSize(48, 32));
    tblWave->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblWave->setSelectionMode(QAbstractItemView::SingleSelection);
    tblWave->setSelectionBehavior(QAbstractItemView::SelectItems);
    tblWave->setTabKeyNavigation(false);
    tblWave->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tool tip events go to the viewport and not to the table itself; eventFilter answers them
    // with the row's own tip.
    tblWave->viewport()->installEventFilter(this);

    // Runs on each change of the current cell and does its work in a fixed order: end the cell
    // edit, settle unsaved changes, redraw the old row's picture, then load the new row.
    connect(tblWave, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
        // Moves within a row change nothing, and mRowGuard marks the jump back that this handler
        // makes itself, which would otherwise ask the question a second time.
        if (mRowGuard || row == oldRow)
            return;
        // A row taken (by the user or the owner) goes into the editor.
        buildEditor();
        // Must come before the test of mWaveDirty, because ending a cell edit can be what changes
        // the waveform.
        mCommands->commitCellEdit();
        // Rows become waveform numbers: a move from row 1 to row 4 gives leaving 2 and newRow 5.
        // With no former row, oldRow is -1 and leaving is 0, so no question is asked.
        const int newRow = row + 1, leaving = oldRow + 1;
        if (leaving >= 1 && mWaveDirty && !askToLeaveRow(leaving, QStringLiteral("Save Changes"))) {
            // Cancel: stay on the changed row.
            mRowGuard = true;
            tblWave->setCurrentCell(oldRow, tblWave->currentColumn());
            mRowGuard = false;
            return;
        }
        mPrevRow = leaving;
        if (mPrevRow > 0)
            ShowRowPicture(mPrevRow, false);
        if (newRow >= 1) {
            ShowRowPicture(newRow, true);
            // A row already in the editor is not loaded again. With a change still unsaved nothing
            // is loaded either, because loading would overwrite mSamples.
            if (newRow != mLoadedRow && !mWaveDirty)
                LoadWaveformIntoEditor(newRow);
        }
        UpdateEditAvailability();
    });
    connect(tblWave, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        FilePopup->exec(tblWave->viewport()->mapToGlobal(pos));
    });
    // The keyboard opens the same menu at the current cell.
    auto* menuKey = new QAction(tblWave);
    menuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    // The keys work only while the table itself has the focus, so the same keys on the tab strip
    // can open that strip's own menu.
    menuKey->setShortcutContext(Qt::WidgetShortcut);
    tblWave->addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QRect cell = tblWave->visualRect(tblWave->currentIndex());
        FilePopup->exec(tblWave->viewport()->mapToGlobal(cell.isValid() ? cell.center() : QPoint(0, 0)));
    });
}

void frmWaves::buildMenus()
{
    // This menu opens on the table by right click or key; mnuFile below offers the same three
    // actions for the menu bar and adds Exit.
    FilePopup = new QMenu(this);
    FilePopup->setObjectName(QStringLiteral("FilePopup"));
    QAction* a = FilePopup->addAction(QStringLiteral("Import..."), this, [this] { ImportWaveform(); });
    a->setData(24608);
    a = FilePopup->addAction(QStringLiteral("Export..."), this, [this] { ExportWaveform(); });
    a->setData(24609);
    a = FilePopup->addAction(QStringLiteral("Print..."), this, [this] { PrintWaveform(); });
    a->setData(24610);

    mnuFile = new QMenu(QStringLiteral("&File"), this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->addAction(QStringLiteral("&Import..."), this, [this] { ImportWaveform(); })
        ->setObjectName(QStringLiteral("mnuFileImport"));
    mnuFile->addAction(QStringLiteral("&Export..."), this, [this] { ExportWaveform(); })
        ->setObjectName(QStringLiteral("mnuFileExport"));
    mnuFile->addAction(QStringLiteral("&Print..."), this, [this] { PrintWaveform(); })
        ->setObjectName(QStringLiteral("mnuFilePrint"));
    mnuFile->addSeparator();
    // A library shown without the main window has nothing to exit from here, and the item then
    // does nothing.
    mnuFile->addAction(QStringLiteral("E&xit"), this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileExit_Click();
    });

    // The open windows, and the main window's help.
    mnuWindow = new QMenu(QStringLiteral("&Window"), this);
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    mnuWindowView = new WindowListMenu(mnuWindow);
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] { RefreshWindowList(*mnuWindowView, this); });
    mnuHelp = new QMenu(QStringLiteral("&Help"), this);
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    AddMainHelpItems(mnuHelp);
}

QList<QMenu*> frmWaves::childMenus() const
{
    return {mnuFile, mnuWindow, mnuHelp};
}

// ---- binding and rows ------------------------------------------------------

void frmWaves::InitWaves(WaveformOwner* owner, int maxWaveforms, int mode)
{
    // Clears the mark without asking: the rows are about to be replaced, so an owner that wants
    // unsaved changes kept must settle them before calling InitWaves.
    setWaveDirty(false);
    const int before = mTable.rowCount();
    // The window title decides whether the rows belong to a sequence, regardless of case, so the
    // title has to be set before InitWaves is called.
    mRows->setSequenceOwner(windowTitle().contains(QStringLiteral("Sequence"), Qt::CaseInsensitive));
    mRows->InitWaves(owner, maxWaveforms, mode);
    {
        // Changing the row count can move the current cell; with the signals blocked that does not
        // run the row handler against half-filled rows.
        const QSignalBlocker block(tblWave);
        tblWave->setRowCount(mTable.rowCount());
        for (int n = 1; n <= mTable.rowCount(); ++n)
            showRow(n);
    }
    if (before == 0 && mTable.rowCount() > 0 && tblWave->currentRow() < 0)
        mPrevRow = 0;
}

void frmWaves::ReadWaveInfoDB(Database& db, Recordset& rs, int n)
{
    fillFromRecord(n, mTable.valuesOfRecord(db, rs, n));
}

// The same as the overload above, except that the caller supplies the samples, which are handed on
// to valuesOfRecord.
void frmWaves::ReadWaveInfoDB(Database& db, Recordset& rs, int n, const std::vector<float>& samples)
{
    fillFromRecord(n, mTable.valuesOfRecord(db, rs, n, &samples));
}

void frmWaves::fillFromRecord(int n, const WaveformValues& v)
{
    try {
        ReadWaveInfo(n, v);
    } catch (const KivError&) {
        // The row fill stops at its failing step; the owner hears of the row all the same.
    }
    emit WaveformUpdated(n, v.title, v.source, v.date, v.comments, v.crc, v.preview, v.samples);
}

void frmWaves::ReadWaveInfo(int n, const WaveformValues& values)
{
    // The table repaints once, also when the row is refused.
    tblWave->setUpdatesEnabled(false);
    // A guard and not a plain call at the end, because mRows->ReadWaveInfo can throw; the table
    // would otherwise stay frozen.
    const auto repaint = qScopeGuard([this] { tblWave->setUpdatesEnabled(true); });
    // The fill of one row returns the numbers of all rows to redraw, which need not be row n
    // alone.
    for (int m : mRows->ReadWaveInfo(n, values))
        showRow(m);
    // If the filled row is the current one, the editor takes the new samples too. This replaces
    // the edit buffer and clears the unsaved mark, so changes still in the buffer are gone.
    if (mTable.fullFill() && tblWave->currentRow() + 1 == n)
        LoadWaveformIntoEditor(n);
}

void frmWaves::UpdateWaveformDB(Database& db, int n, const WaveformDb::Description& d,
                                const std::vector<float>& samples)
{
    setWaveDirty(false);
    // The row is filled from the record that comes back and not from the arguments, so the table
    // shows what the database holds. Without a record the method throws and leaves the row
    // unfilled.
    std::optional<Recordset> rs = UpdateWaveformRecord(db, d, samples);
    if (!rs)
        throw KivError(KivErr::BadData, QStringLiteral("Waveforms"),
                       QStringLiteral("Waveform #%1 could not be stored.").arg(n));
    ReadWaveInfoDB(db, *rs, n);
}

QByteArray frmWaves::CreatePreview(const std::vector<float>& samples)
{
    // The leading :: picks the free function; without it the name would find this method first.
    return ::CreatePreview(std::span<const float>(samples.data(), samples.size()));
}

// Writes row n anew from the table's data. setItem deletes the old cells and their icons with
// them, which is why the picture is set again at the end.
void frmWaves::showRow(int n)
{
    const WaveformRow& r = mTable.row(n);
    const int i = n - 1;
    auto* wave = textItem(r.numberText(n));
    tblWave->setItem(i, ColWave, wave);
    tblWave->setItem(i, ColTitle, textItem(r.title));
    tblWave->setItem(i, ColCrc, textItem(r.crcText, Qt::AlignCenter));
    tblWave->setItem(i, ColMaxVrms, textItem(r.maxVrms, Qt::AlignRight | Qt::AlignVCenter));
    // A row without samples shows no DC offset instead of a zero, and gets no warning icon either.
    auto* dc = textItem(r.samples.empty() ? QString() : r.dcOffsetText(), Qt::AlignRight | Qt::AlignVCenter);
    if (!r.samples.empty() && r.dcWarning()) {
        dc->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        dc->setToolTip(QStringLiteral("The DC offset is larger than 1 %."));
    }
    tblWave->setItem(i, ColDc, dc);
    tblWave->setItem(i, ColComments, textItem(r.comments));
    // The picture is drawn for the current row on the selection colour and for other rows on
    // white; showRow has to tell which one this is.
    if (mTable.fullFill())
        ShowRowPicture(n, tblWave->currentRow() == i);
}

// Renews only the stored picture from the row's preview. The table shows it after the next showRow
// or ShowRowPicture, so call this one first.
void frmWaves::SetRowPreview(int n)
{
    mRows->decodePreview(n);
}

void frmWaves::ShowRowPicture(int n, bool isCurrent)
{
    QTableWidgetItem* item = tblWave->item(n - 1, ColWave);
    if (!item)
        return;
    const QImage& plain = mRows->plainPicture(n);
    // No picture clears the icon, so a row that lost its waveform does not keep the old thumbnail.
    if (plain.isNull()) {
        item->setIcon(QIcon());
        return;
    }
    if (!isCurrent) {
        item->setIcon(QIcon(QPixmap::fromImage(plain)));
        return;
    }
    // The current row's curve on the selection colour.
    QImage target(plain.size(), QImage::Format_RGB32);
    target.fill(tblWave->palette().color(QPalette::Highlight));
    QPainter p(&target);
    // White counts as transparent, so only the curve is copied and the highlight colour shows
    // around it.
    DrawTransparentBitmap(p, plain, 0, 0, plain.width(), plain.height(), Qt::white);
    // The painter has to finish before the image it paints on is converted to a pixmap.
    p.end();
    item->setIcon(QIcon(QPixmap::fromImage(target)));
}

// Sets or clears the unsaved mark together with what hangs on it: the undo state, the Revert and
// Save buttons and the star in the title.
void frmWaves::setWaveDirty(bool dirty)
{
    // A second change in a row returns here and does not touch the undo state. Clearing is not cut
    // short: it sets the undo state to 0 even when nothing was dirty, which UndoWaveEdit has to
    // allow for.
    if (dirty && mWaveDirty)
        return;
    // A cleared mark leaves nothing to undo; a new one something.
    SetUndoState(dirty ? 1 : 0);
    actRevert->setEnabled(dirty);
    actSave->setEnabled(dirty);
    mWaveDirty = dirty;
    UpdateGraphTitle();
}

// Example: an unsaved waveform 3 titled Ramp gives "Waveform #3 - Ramp*". With no current row the
// former title stays.
void frmWaves::UpdateGraphTitle()
{
    const int r = currentWaveform();
    if (r < 1)
        return;
    QString title = QStringLiteral("Waveform #%1 - %2").arg(r).arg(mTable.row(r).title);
    if (mWaveDirty)
        title += QLatin1Char('*');
    // Gives screen readers the same title, and does so even before the graph exists.
    tblWave->setAccessibleDescription(title);
    if (graph)
        graph->chart()->setTitle(title);
}

// Makes row n the one being edited: copies its texts and samples, resets the undo copies and
// redraws the graph and the sample grid. Whatever was in the edit buffer is overwritten, so the
// caller must have settled unsaved changes.
void frmWaves::LoadWaveformIntoEditor(int n)
{
    buildEditor();
    const WaveformRow& r = mTable.row(n);
    // Edits, saving and reverting go by this number and not by the table's current row, which can
    // already be another one while a row is being left.
    mLoadedRow = n;
    // An empty CRC text turns into 0 here.
    mCrc = qint16(r.crcText.toInt());
    mTitle = r.title;
    mComments = r.comments;
    mSource = r.source;
    mDateTime = r.date;
    mPreview = r.preview;
    mSamples = r.samples;
    // The grid, the graph and the drawing code index the buffer up to kSamples, so a short or
    // empty row is filled up with zeros.
    mSamples.resize(WaveEdit::kSamples, 0.0f);
    // Both copies start equal to the buffer. The first CommitWaveChange then finds in
    // mAppliedSamples the state to which an undo must return.
    mAppliedSamples = mSamples;
    mUndoSamples = mSamples;
    // A whole copy of the row, because committed edits change the table's row; revertCurrent
    // restores the row from this copy.
    mLoaded = r;
    mStroke.reset();
    setWaveDirty(false);
    PlotWaveform();
    RefreshSampleGrid();
    UpdateEditAvailability();
    UpdateGraphTitle();
}

// Only the text of the cells is changed, which is less work than showRow and leaves the rest of
// the row alone.
void frmWaves::CalcMaxVrmsAll()
{
    mRows->CalcMaxVrmsAll();
    for (int n = 1; n <= mTable.rowCount(); ++n)
        if (QTableWidgetItem* item = tblWave->item(n - 1, ColMaxVrms))
            item->setText(mTable.row(n).maxVrms);
}

// Blanks the CRC in the table's data as well as in the cell, so that a later showRow does not
// bring the old one back.
void frmWaves::clearRowCrc(int n)
{
    mTable.clearCrcText(n);
    if (QTableWidgetItem* item = tblWave->item(n - 1, ColCrc))
        item->setText(QString());
}

// Without a current cell the table reports row -1, which gives 0 here; callers test for values
// below 1.
int frmWaves::currentWaveform() const
{
    return tblWave->currentRow() + 1;
}

// Numbers outside the table are ignored. The change of cell runs the same handler as a click, so
// it can ask about unsaved changes, and the user can refuse to leave the row.
void frmWaves::selectWaveform(int n)
{
    if (n >= 1 && n <= mTable.rowCount())
        tblWave->setCurrentCell(n - 1, ColWave);
}

// ---- saving, reverting, leaving a row -----------------------------------

bool frmWaves::askToLeaveRow(int row, const QString& title)
{
    // row only names the waveform in the question; saving and reverting both act on mLoadedRow.
    // The result is true only when no change is left unsaved.
    const int answer = MsgBox(QStringLiteral("Save changes to Waveform #%1?").arg(row), vbYesNoCancel | vbQuestion, title);
    if (answer == vbCancel)
        return false;
    if (answer == vbYes)
        saveCurrent();
    else
        revertCurrent();
    // A save the owner refused stored nothing: the change stays, and so
    // does the window on it.
    return !mWaveDirty;
}

void frmWaves::saveCurrent()
{
    // A value still being typed belongs to the waveform, so it has to reach mSamples before the
    // samples are checked and stored.
    if (mCommands)
        mCommands->commitCellEdit();
    const int r = mLoadedRow;
    if (r < 1)
        return;
    // A result of true means the owner refuses the waveform. Returning here leaves the unsaved
    // mark set, by which askToLeaveRow sees that nothing was stored.
    if (owner() && owner()->CheckWaveRms(r, mSamples, QStringLiteral("save")))
        return;
    mTable.setWaveform(r, mSamples, CreatePreview(mSamples));
    // The row already holds the new samples and preview when this goes out, so a receiver can read
    // them from the table. A receiver may also load another row, which is why mLoadedRow is
    // compared again below.
    emit WaveformSaved(r);
    setWaveDirty(false);
    // What REVERT goes back to from now on.
    if (r == mLoadedRow)
        mLoaded = mTable.row(r);
}

void frmWaves::revertCurrent()
{
    if (mCommands)
        mCommands->commitCellEdit();
    const int r = mLoadedRow;
    if (r < 1)
        return;
    // The row as it was loaded: texts, CRC, preview, RMS factor, Max Vrms
    // and the DC offset the next Zero DC Offset takes.
    if (!mLoaded.crcText.isEmpty() || !mLoaded.samples.empty())
        mTable.restoreRow(r, mLoaded);
    // The restored row has its old preview again, and the picture made from the edited samples
    // must be replaced before showRow draws it.
    SetRowPreview(r);
    mSamples = mTable.row(r).samples;
    mSamples.resize(WaveEdit::kSamples, 0.0f);
    // The next change takes its undo state from here; without this line an undo would bring back
    // the edit that was just reverted.
    mAppliedSamples = mSamples;
    mStroke.reset();
    showRow(r);
    PlotWaveform();
    RefreshSampleGrid();
    setWaveDirty(false);
}

void frmWaves::Form_QueryUnload(bool* cancel, int unloadMode)
{
    if (mCommands)
        mCommands->commitCellEdit();
    // Only modes below 1 ask; with other modes the window goes without a question. cancel may be
    // null and is only ever set to true, so the caller has to start it at false.
    if (unloadMode < 1 && mWaveDirty && mLoadedRow >= 1) {
        // The question comes with the window it is about in front.
        if (isVisible())
            Activate();
        if (!askToLeaveRow(mLoadedRow, QStringLiteral("Save Waveform")) && cancel)
            *cancel = true;
    }
}

void frmWaves::setVisible(bool visible)
{
    // The editor is there before the window takes its size and shows.
    if (visible)
        buildEditor();
    // Inside the main program a first show has to put the window into a frame. showAsChild may
    // show this widget in turn and so enter this method again; mAdopting lets that inner call
    // through to QWidget::setVisible instead of starting over.
    if (visible && !mAdopting && frmMDI::instance() && !qobject_cast<QMdiSubWindow*>(parentWidget())) {
        mAdopting = true;
        WindowRegistry::showAsChild(this);
        mAdopting = false;
        return;
    }
    QWidget::setVisible(visible);
}

void frmWaves::closeEvent(QCloseEvent* event)
{
    // The close box hides the window; its owner ends it.
    event->ignore();
    // The frame is hidden as well, or an empty frame would stay on the main window's surface.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->hide();
    hide();
}

void frmWaves::Activate()
{
    WindowRegistry::showAsChild(this);
}

void frmWaves::HideWaves()
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->hide();
    hide();
    // The rows are emptied but their number is kept. With mLoadedRow at 0, saving, reverting and
    // committing return at once until a row is loaded again.
    mTable.InitWaves(mTable.rowCount(), 0);
    mLoadedRow = 0;
}

void frmWaves::Form_Activate()
{
    // showRowTip reads this flag: inside the main window, tips appear only while this window is
    // the active one.
    mActive = true;
    RefreshWindowList(*mnuWindowView, this);
    frmMDI* main = frmMDI::instance();
    if (!main)
        return;
    ToolbarSet set = ImportExportToolbar(true);
    main->FormActivate(true, 10, set);
}

void frmWaves::Form_Deactivate()
{
    mActive = false;
    if (frmMDI* main = frmMDI::instance()) {
        // An empty set, where Form_Activate passes one made by ImportExportToolbar.
        ToolbarSet set;
        main->FormActivate(false, 10, set);
    }
}

// ---- files -----------------------------------------------------------------

QString frmWaves::waveformFolder() const
{
    // The folder chooseFile stored last, shared by waveform and harmonic files; before the first
    // choice it is the program's Waveforms folder.
    return GetSetting(SettingsSection(), QStringLiteral("Waveform Path"), AppInfo::programPath(QStringLiteral("Waveforms")));
}

void frmWaves::ImportWaveform()
{
    // With no current row the import acts as if waveform 1 were chosen, which leaves only the
    // library type to choose.
    const int r = std::max(1, currentWaveform());
    PluginHost::FileTypes types(this);
    FileDialogRequest req;
    // A single waveform cannot be read into waveform 1, so only whole libraries are offered there;
    // importFile has its own rule for their first column.
    if (r == 1) {
        req.title = QStringLiteral("Import Waveform Library from:");
        types.addBuiltIn(QStringLiteral("Waveform Library (*.wfl)|*.wfl"), kLibraryFile);
    } else {
        req.title = QStringLiteral("Import Waveform #%1 or Waveform Library from:").arg(r);
        types.addBuiltIn(QStringLiteral("Waveform Data (*.wfd)|*.wfd"), kDataFile);
        types.addBuiltIn(QStringLiteral("Waveform Library (*.wfl)|*.wfl"), kLibraryFile);
        types.addPluginFolder(PluginHost::pluginFolder(), 1);
    }
    req.initialDir = waveformFolder();
    const std::optional<ChosenFile> chosen = chooseFile(types, req, false);
    if (!chosen)
        return;
    try {
        importFile(chosen->path, chosen->code, chosen->fileIndex, chosen->plugin);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to Import \"%1\". Make sure this file is not currently in use or is the right "
                              "format.\n%2")
                   .arg(QFileInfo(chosen->path).fileName(), e.description()),
               vbCritical, QStringLiteral("Error"));
    }
}

// Reads the file by its code and sends each waveform out as WaveformImported. The target row is
// not written here: that is left to the receiver, except for the texts of waveform 1. Read errors
// leave as KivError.
void frmWaves::importFile(const QString& path, int code, int fileIndex, WaveformPlugin* plugin)
{
    const int r = std::max(1, currentWaveform());
    const QFileInfo info(path);
    if (code == kDataFile) {
        const WaveformFile::Record w = WaveformFile::readDataFile(readWhole(path), info.fileName(), info.lastModified());
        emit WaveformImported(r, w.title, w.source, w.date, w.comments, toVector(w.samples));
        return;
    }
    if (code == kLibraryFile) {
        const QList<WaveformFile::Record> columns =
            WaveformFile::readLibraryFile(readWhole(path), info.fileName(), info.lastModified());
        // Columns beyond the table's last row are left out: with 50 rows, a file of 60 waveforms
        // gives its first 50.
        for (int k = 0; k < columns.size() && k + 1 <= mTable.rowCount(); ++k) {
            const WaveformFile::Record& w = columns[k];
            const std::vector<float> samples = toVector(w.samples);
            if (k == 0) {
                // Waveform 1 cannot change; only its texts follow when the file holds the same waveform.
                const qint16 crc = crcOf(samples);
                if (mTable.row(1).crcText != QString::number(crc))
                    continue;
                // The CRC matched, so the samples are the same and the present preview can be
                // kept.
                const QByteArray preview = mTable.row(1).preview;
                ReadWaveInfo(1, {w.title, w.source, w.date, w.comments, crc, preview, samples});
                emit WaveformUpdated(1, w.title, w.source, w.date, w.comments, crc, preview, samples);
                continue;
            }
            // Column k belongs to waveform k + 1. The row is selected first, which also settles an
            // unsaved change on the row being left before the next waveform arrives.
            selectWaveform(k + 1);
            emit WaveformImported(k + 1, w.title, w.source, w.date, w.comments, samples);
        }
        return;
    }
    if (!plugin)
        return;
    // A plug-in that returns no waveform ends the import without a message or a change.
    const std::optional<WaveformFile::Record> w = PluginHost::importWave(*plugin, path, fileIndex);
    if (!w)
        return;
    emit WaveformImported(r, w->title, w->source, w->date, w->comments, toVector(w->samples));
}

void frmWaves::ExportWaveform()
{
    const int r = std::max(1, currentWaveform());
    PluginHost::FileTypes types(this);
    types.addBuiltIn(QStringLiteral("Waveform Data (*.wfd)|*.wfd"), kDataFile);
    types.addBuiltIn(QStringLiteral("Waveform Library (*.wfl)|*.wfl"), kLibraryFile);
    types.addPluginFolder(PluginHost::pluginFolder(), 1);
    FileDialogRequest req;
    req.title = QStringLiteral("Export Waveform #%1 or Waveform Library to:").arg(r);
    req.initialDir = waveformFolder();
    const std::optional<ChosenFile> chosen = chooseFile(types, req, true);
    if (!chosen)
        return;
    try {
        exportFile(chosen->path, chosen->code, chosen->fileIndex, chosen->plugin);
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to Export \"%1\". Make sure this file is not currently in use.\n%2")
                   .arg(QFileInfo(chosen->path).fileName(), e.description()),
               vbCritical, QStringLiteral("Error"));
    }
}

void frmWaves::exportFile(const QString& path, int code, int fileIndex, WaveformPlugin* plugin)
{
    const int r = std::max(1, currentWaveform());
    // With an empty table r is still 1, so this also catches a library without rows before row(r)
    // is read.
    if (r > mTable.rowCount())
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"), QStringLiteral("There is no waveform to export."));
    const WaveformRow& row = mTable.row(r);
    // The samples being edited, unsaved changes included.
    std::vector<float> current = (mLoadedRow == r && !mSamples.empty()) ? mSamples : row.samples;
    // Files hold a full period, so a row with too few samples is filled up with zeros.
    current.resize(WaveformDb::kSamples, 0.0f);
    // The record takes the comments before the source, while the values for ReadWaveInfo take
    // source, date, comments. Mixing up the two orders would swap texts in the file.
    const WaveformFile::Record record{toList(current), row.title, row.comments, row.source, row.date};
    if (code == kDataFile) {
        writeWhole(path, WaveformFile::dataFileText(record));
        return;
    }
    if (code == kLibraryFile) {
        QList<WaveformFile::Record> all;
        // The whole library comes from the table's rows; mSamples is used only for the export of a
        // single waveform or through a plug-in.
        for (int n = 1; n <= mTable.rowCount(); ++n) {
            const WaveformRow& w = mTable.row(n);
            std::vector<float> s = w.samples;
            s.resize(WaveformDb::kSamples, 0.0f);
            all.append({toList(s), w.title, w.comments, w.source, w.date});
        }
        writeWhole(path, WaveformFile::libraryFileText(all));
        return;
    }
    if (plugin)
        PluginHost::exportWave(*plugin, path, fileIndex, record);
}

// ---- layout -------------------------------------------------------------

void frmWaves::setTableShare(double share)
{
    // Any value may be passed in; applyTableShare brings it into range.
    mTableShare = share;
    applyTableShare();
}

// Turns the stored share into pixel heights. The lower bound is written as a negated comparison so
// that a value that is not a number also becomes 0.1.
void frmWaves::applyTableShare()
{
    // The share stays within a tenth and nine tenths of the height.
    if (!(mTableShare >= 0.1))
        mTableShare = 0.1;
    if (mTableShare > 0.9)
        mTableShare = 0.9;
    // Example: a height of 606 less a handle of 6 leaves 600, and a share of 0.3 gives the table
    // 180 and the lower pane 420. Before the first layout the height can be smaller than the
    // handle, hence the floor at 0.
    const int available = std::max(0, lblSplitterH->height() - lblSplitterH->handleWidth());
    const int table = int(std::lround(mTableShare * available));
    // Restoring the proportion must not come back as a move of the handle.
    const QSignalBlocker block(lblSplitterH);
    lblSplitterH->setSizes({table, available - table});
}

// Handles events of the tab strip, the horizontal splitter, the status bar and the table's
// viewport. Returning true ends an event here; the resize cases fall through, so those widgets
// still do their own layout.
bool frmWaves::eventFilter(QObject* watched, QEvent* event)
{
    // tabMode is null until the editor is built, while the splitter and the table send events from
    // the start.
    if (tabMode && watched == tabMode->tabBar()) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_F5 && k->modifiers() == Qt::NoModifier) {
                // Amplitude has nothing to refresh.
                if (tabMode->currentIndex() != 0)
                    refreshKey();
                return true;
            }
            if (k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier)) {
                const QRect tab = tabMode->tabBar()->tabRect(tabMode->currentIndex());
                showTabPopup(tabMode->tabBar()->mapToGlobal(tab.center()));
                return true;
            }
        }
        // A right release opens the menu of the selected tab, whichever tab
        // is under the mouse.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::RightButton) {
                showTabPopup(m->globalPosition().toPoint());
                return true;
            }
        }
        // The right release and the keys above have already opened the menu; letting this event
        // through could open one again.
        if (event->type() == QEvent::ContextMenu)
            return true;
    }
    // The splitter would divide a new height by its stretch factors; applying the share again
    // keeps the proportion the user chose.
    if (watched == lblSplitterH && event->type() == QEvent::Resize)
        applyTableShare();
    // Put off until the event loop runs again, because the panels reach their new places only
    // after the bar has handled this event itself.
    if (watched == staStatus && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QTimer::singleShot(0, this, [this] { placeProgressBar(); });
    if (tblWave && watched == tblWave->viewport() && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        showRowTip(help->pos(), help->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- tools -----------------------------------------------------------------

frmWaves::Tool frmWaves::tool() const
{
    // toolClicked keeps at most one tool pressed, so the order of the tests decides nothing in
    // normal use. All four can be released, and the result is then None.
    if (actSelect->isChecked())
        return Tool::Select;
    if (actDraw->isChecked())
        return Tool::Draw;
    if (actPan->isChecked())
        return Tool::Pan;
    if (actZoom->isChecked())
        return Tool::Zoom;
    return Tool::None;
}

bool frmWaves::mirrorMode() const
{
    return actMirror->isChecked();
}

// Brings the other tools and the graph's menu in line with a button whose state has just changed.
// It reads the button's new state, so it has to be called after the change and not before.
void frmWaves::toolClicked(QAction* button)
{
    // Without its editor the window keeps the toolbar's state alone; the
    // graph's menu takes it when the editor is built.
    if (!mEditorBuilt) {
        if (button != actMirror && button->isChecked())
            for (QAction* other : {actDraw, actPan, actZoom, actSelect})
                if (other != button)
                    other->setChecked(false);
        return;
    }
    mCommands->commitCellEdit();
    if (button == actMirror) {
        mnuGraphMirror->setChecked(actMirror->isChecked());
        return;
    }
    QAction* const buttons[4] = {actDraw, actPan, actZoom, actSelect};
    // A pressed tool releases the other three and moves the menu's check mark to itself. A
    // released tool only clears its own mark, which leaves no tool pressed.
    for (int k = 0; k < 4; ++k) {
        if (button->isChecked()) {
            // At most one tool is pressed.
            if (buttons[k] != button)
                buttons[k]->setChecked(false);
            mnuGraphTool[k]->setChecked(buttons[k] == button);
        } else if (buttons[k] == button) {
            mnuGraphTool[k]->setChecked(false);
        }
    }
    tmrRefresh_Timer();
}

// Enables or disables what may change the waveform, by the current row. It has to run after each
// change of row, because buttons and menu items keep the state of the row before.
void frmWaves::UpdateEditAvailability()
{
    buildEditor();
    // Waveform #1 cannot be edited.
    const bool editable = currentWaveform() >= 2;
    // Draw must be released and not just disabled: a disabled button can stay checked, and tool()
    // would go on reporting Draw.
    if (!editable && actDraw->isChecked()) {
        actDraw->setChecked(false);
        toolClicked(actDraw);
    }
    actDraw->setEnabled(editable);
    mnuGraphTool[0]->setEnabled(editable);
    // Nothing of the synthesis menu may change waveform #1 (its Refresh,
    // presets, counts, loading and saving alike).
    for (QAction* a : SynthesisPopup->actions())
        if (!a->isSeparator())
            a->setEnabled(editable);
    // The Synthesis tab is of no use for a waveform that cannot change, so the view goes back to
    // the samples.
    if (!editable && tabMode->currentIndex() == 1)
        tabMode->setCurrentIndex(0);
    mCommands->UpdateEditAvailability(editable);
    // Shown for waveform 1 alone; with no current row editing is off as well, but the note stays
    // hidden.
    graph->setNoEditVisible(currentWaveform() == 1);
}

// ---- graph -------------------------------------------------------------------

void frmWaves::PlotWaveform()
{
    // The marked stretch is drawn from the samples too, so it has to follow every new curve.
    graph->plotSamples(mSamples);
    graphSelectionChanged();
}

// Marks on the graph the samples selected in the grid. The grid allows one connected stretch only,
// so the first range is the whole selection.
void frmWaves::graphSelectionChanged()
{
    const QList<QTableWidgetSelectionRange> ranges = grid[0]->selectedRanges();
    if (ranges.isEmpty()) {
        // A first index above the last one stands for an empty stretch and takes the old marking
        // away.
        graph->plotMask(mSamples, 1, 0);
        return;
    }
    graph->plotMask(mSamples, ranges.first().topRow(), ranges.first().bottomRow());
}

// Example: at 90 degrees the index is a quarter of kSamples. At 360 it is kSamples, one past the
// last sample, and left of zero it is negative; clamp brings both to the nearest sample, and
// without it the caller must test the range.
int frmWaves::CursorSampleIndex(bool clamp) const
{
    const int i = int(std::floor(graph->cursorX() / 360.0 * WaveEdit::kSamples));
    return clamp ? std::clamp(i, 0, WaveEdit::kSamples - 1) : i;
}

void frmWaves::RefreshCursorReadout()
{
    graph->setCursorVisible(mnuGraphCursor->isChecked());
    if (!graph->cursorVisible()) {
        graph->setReadout(QString());
        return;
    }
    const double x = graph->cursorX();
    const int i = CursorSampleIndex(false);
    // Outside the period, or without a sample there, only the degrees are shown. The index is
    // shown from 1, as in the grid's first column.
    if (i >= 0 && i < WaveEdit::kSamples && i < int(mSamples.size()))
        graph->setReadout(QStringLiteral("Index=%1, Deg=%2, Amp=%3%")
                              .arg(i + 1)
                              .arg(KivText::formatLocale(x, u"0.000"),
                                   KivText::formatLocale(double(mSamples[size_t(i)]), u"0.00")));
    else
        graph->setReadout(QStringLiteral("Deg=") + KivText::formatLocale(x, u"0.000"));
}

void frmWaves::PlotAreaMouseMove(int buttons, Qt::KeyboardModifiers modifiers, double x, double y)
{
    // Set before the drag is passed on, because the Select tool finds its sample from the graph's
    // cursor and not from x.
    graph->setCursorX(x);
    RefreshCursorReadout();
    const Tool t = tool();
    // Only the left button alone counts as a drag. It goes to PlotAreaMouseDown as button 3, which
    // stands there for a press that goes on.
    if (buttons == 1 && (t == Tool::Draw || t == Tool::Pan || t == Tool::Select))
        PlotAreaMouseDown(3, modifiers, x, y);
}

// Handles both the first press and, as button 3, each further move of a drag, by the tool that is
// pressed.
void frmWaves::PlotAreaMouseDown(int button, Qt::KeyboardModifiers modifiers, double x, double y)
{
    mGraphActive = true;
    // Only a real press sets the anchor; a drag keeps the one from its start, on which Pan and the
    // stroke depend.
    if (button < 3) {
        mAnchorX = x;
        mAnchorY = y;
        mStroke.anchor(y);
    }
    if (button == 2)
        return;
    switch (tool()) {
    case Tool::Select: {
        const int row = CursorSampleIndex(true);
        QTableWidget* g = grid[0];
        // A drag selects from the grid's current row, where the press was, to the sample under the
        // mouse, in either direction: pressed at row 100 and moved to 40 gives rows 40 to 100. The
        // current row stays at 100, so moving back shrinks the selection again.
        if (button >= 3 && g->currentRow() >= 0) {
            const int from = g->currentRow();
            // Clearing and selecting would each redraw the marking; with the signals blocked it is
            // done once by hand.
            const QSignalBlocker block(g);
            g->clearSelection();
            g->setRangeSelected(QTableWidgetSelectionRange(std::min(from, row), 0, std::max(from, row), 2), true);
            graphSelectionChanged();
        } else {
            g->setCurrentCell(row, 2);
        }
        g->scrollToItem(g->item(row, 0));
        break;
    }
    case Tool::Draw: {
        // Waveform 1 is not drawn on, and neither is a buffer that belongs to another row than the
        // current one.
        if (currentWaveform() < 2 || mLoadedRow != currentWaveform())
            return;
        const bool modifier = modifiers.testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        QTableWidget* g = grid[0];
        // drawTo changes mSamples directly and calls back with the index of a sample whose cell
        // must follow. The row, the undo copies and the unsaved mark wait for PlotAreaMouseUp.
        if (mStroke.drawTo(mSamples, x, y, modifier, mirrorMode(), [g, this](int i) {
                g->item(i, 2)->setText(sampleText(mSamples[size_t(i)]));
            }))
            PlotWaveform();
        break;
    }
    case Tool::Pan: {
        // Moves both axes so that the point first pressed stays under the mouse. Example: phase 0
        // to 360, pressed at 100 and dragged to 120, becomes -20 to 340; the mouse is then at 100
        // again, which is why the anchor need not change during the drag.
        QValueAxis* ax[2] = {graph->amplitudeAxis(), graph->phaseAxis()};
        const double by[2] = {y - mAnchorY, x - mAnchorX};
        for (int k = 0; k < 2; ++k) {
            const double span = ax[k]->max() - ax[k]->min();
            const double min = ax[k]->min() - by[k];
            ax[k]->setRange(min, min + span);
        }
        break;
    }
    case Tool::Zoom: {
        if (button != 1)
            return;
        // The factor is applied on both sides of the click. With a span of 360 and a click at 180,
        // 0.25 gives 90 to 270, half the span, and 1.0 gives -180 to 540, twice the span.
        const double sY = std::fabs(graph->amplitudeAxis()->max() - graph->amplitudeAxis()->min());
        const double sX = std::fabs(graph->phaseAxis()->max() - graph->phaseAxis()->min());
        // Shift zooms out by two around the click, a plain press in.
        const double f = modifiers.testFlag(Qt::ShiftModifier) ? 1.0 : 0.25;
        graph->amplitudeAxis()->setRange(y - sY * f, y + sY * f);
        graph->phaseAxis()->setRange(x - sX * f, x + sX * f);
        RefreshCursorReadout();
        break;
    }
    case Tool::None:
        break;
    }
}

void frmWaves::PlotAreaMouseUp()
{
    // One commit for the whole stroke makes it a single step for undo. finish also tells whether
    // there is a stroke to commit, so a release with another tool changes nothing.
    if (mStroke.finish())
        CommitWaveChange();
}

void frmWaves::showGraphPopup(const QPoint& globalPos)
{
    mCommands->DoWaveCommand(GraphPopup, globalPos);
}

// ---- changes -----------------------------------------------------------------

void frmWaves::CommitWaveChange()
{
    // Every finished change of mSamples ends here. Without a loaded row there is nothing to commit
    // to.
    const int r = mLoadedRow;
    if (r < 1)
        return;
    mTable.showEdited(r, mSamples, CreatePreview(mSamples));
    // The row has a new preview, so its picture must be decoded before showRow at the end draws
    // it.
    SetRowPreview(r);
    // The two copies move up by one: with A applied and B in the buffer, the undo copy becomes A
    // and the applied one B. In the other order both would hold B and nothing could be undone.
    mUndoSamples = mAppliedSamples;
    mAppliedSamples = mSamples;
    // Has to be read before MarkWaveformEdited sets the mark; UndoWaveEdit puts this value back.
    mDirtyBeforeChange = mWaveDirty;
    // Needed here because setWaveDirty returns early when the waveform is already dirty, and a
    // change after an undo would keep state 2.
    SetUndoState(1);
    RefreshSampleGrid();
    MarkWaveformEdited();
    showRow(r);
}

void frmWaves::MarkWaveformEdited()
{
    // The title's star and the buttons are set first; the row then gets the editor's name and the
    // present time.
    setWaveDirty(true);
    if (mLoadedRow >= 1)
        mTable.markEdited(mLoadedRow, QStringLiteral("Waveform Editor"), QDateTime::currentDateTime());
}

void frmWaves::UndoWaveEdit()
{
    // Both values are saved because CommitWaveChange overwrites them. The undo runs as a change of
    // its own: with B applied and A in the undo copy, the buffer becomes A and the commit leaves B
    // to go back to, so the next call brings B again.
    const int u = mUndoState;
    const bool f = mDirtyBeforeChange;
    mSamples = mUndoSamples;
    PlotWaveform();
    CommitWaveChange();
    // Undoing the first change of a clean row makes it clean again; doing it over makes it dirty
    // again, since the commit above noted the mark as it was. The undo state must follow this
    // line, because clearing the mark sets that state to 0.
    setWaveDirty(f);
    SetUndoState(u == 1 ? 2 : 1);
}

// 0 means there is nothing to undo, 1 that a change can be undone, 2 that an undo can be taken
// back. The value is kept here as well, since it can be set before mCommands exists.
void frmWaves::SetUndoState(int state)
{
    mUndoState = state;
    if (mCommands)
        mCommands->SetUndoState(state);
}

void frmWaves::RefreshSampleGrid()
{
    QTableWidget* g = grid[0];
    // The many cells are written with painting off and shown in one go.
    g->setUpdatesEnabled(false);
    for (int i = 0; i < WaveEdit::kSamples; ++i)
        g->item(i, 2)->setText(i < int(mSamples.size()) ? sampleText(mSamples[size_t(i)]) : QString());
    g->setUpdatesEnabled(true);
}

// ---- the refresh timer and the table's tip -----------------------------------

void frmWaves::tmrRefresh_Timer()
{
    // The timer starts in the constructor, but the graph comes only with the editor.
    if (!graph)
        return;
    // The pointer over the graph shows the tool.
    const Tool t = tool();
    QCursor wanted(Qt::ArrowCursor);
    switch (t) {
    case Tool::Draw: wanted = QCursor(Qt::CrossCursor); break;
    case Tool::Pan: wanted = QCursor(Qt::OpenHandCursor); break;
    case Tool::Select: wanted = QCursor(Qt::IBeamCursor); break;
    // Both zoom pointers are bitmaps and have the same shape value, so the shape cannot tell them
    // apart. The graph's zoomOut property records which one is set, and the pointer is made anew
    // only when that changes.
    case Tool::Zoom: {
        // Asks for the keys as they are now and not as they were at the last event, so pressing
        // Shift turns the pointer without a mouse move.
        const bool out = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        if (graph->property("zoomOut").toBool() != out || graph->viewport()->cursor().shape() != Qt::BitmapCursor) {
            graph->setProperty("zoomOut", out);
            graph->viewport()->setCursor(zoomPointer(out));
        }
        break;
    }
    case Tool::None: break;
    }
    if (t != Tool::Zoom && graph->viewport()->cursor().shape() != wanted.shape())
        graph->viewport()->setCursor(wanted);

    // The harmonic tabs say when they were made for another waveform.
    const int r = currentWaveform();
    const QString crc = r >= 1 ? mTable.row(r).crcText : QString();
    // No star while the harmonics belong to the row's present CRC, for waveform 1 or no waveform,
    // and before the first synthesis, when the grid's rows are still hidden.
    const bool synthCurrent = mSynthesisCrc == crc || r < 2 || grid[1]->isRowHidden(0);
    const bool analyCurrent = mAnalysisCrc == crc || r < 2;
    const QString synth = synthCurrent ? QStringLiteral("Synthesis") : QStringLiteral("Synthesis*");
    const QString analy = analyCurrent ? QStringLiteral("Analysis") : QStringLiteral("Analysis*");
    // Written only on a difference, since a new caption makes the tab strip lay itself out again
    // and this runs ten times a second.
    if (tabMode->tabText(1) != synth)
        tabMode->setTabText(1, synth);
    if (tabMode->tabText(2) != analy)
        tabMode->setTabText(2, analy);
}

QString frmWaves::rowTipTitle(int m) const
{
    return QStringLiteral("Waveform #%1").arg(m);
}

QString frmWaves::rowTipText(int m) const
{
    const WaveformRow& r = mTable.row(m);
    return QStringLiteral("Source: ") + r.source + QStringLiteral("\r\nModified: ") + FormatTimeStamp(r.date)
           + QStringLiteral("\r\nRMS Factor: ") + KivText::formatLocale(double(r.rmsFactor), u"0.000000");
}

void frmWaves::showRowTip(const QPoint& viewportPos, const QPoint& globalPos)
{
    // Below the last row rowAt gives -1, which becomes 0 and hides the tip.
    const int m = tblWave->rowAt(viewportPos.y()) + 1;
    // A library shown without the main window does not depend on mActive; there the window
    // system's own state decides.
    const bool active = mActive || (!frmMDI::instance() && isActiveWindow());
    if (m < 1 || m > mTable.rowCount() || !active) {
        QToolTip::hideText();
        return;
    }
    // The text is escaped before the line breaks are put in; the other way round the breaks would
    // be escaped too, and a source text with a < could be taken for markup.
    const QString lines = rowTipText(m).toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    QToolTip::showText(globalPos, QStringLiteral("<b>") + rowTipTitle(m) + QStringLiteral("</b><br>") + lines,
                       tblWave->viewport(), tblWave->visualRect(tblWave->model()->index(m - 1, 0)));
}

// ---- synthesis and analysis ---------------------------------------------------

void frmWaves::tabMode_Click()
{
    // A value still being typed is committed first, so the analysis below sees it.
    mCommands->commitCellEdit();
    if (tabMode->currentIndex() == 2)
        AnalyzeWaveform(false);
}

void frmWaves::showTabPopup(const QPoint& globalPos)
{
    // In the order of the tabs: samples, synthesis, analysis. The clamp turns an index of -1, for
    // no tab, into the first menu.
    QMenu* menus[3] = {mCommands->samplePopup(), SynthesisPopup, AnalysisPopup};
    mCommands->DoWaveCommand(menus[std::clamp(tabMode->currentIndex(), 0, 2)], globalPos);
}

void frmWaves::refreshKey()
{
    buildEditor();
    if (tabMode->currentIndex() == 1) {
        // F5 must not get round the rule for waveform 1, although the menu's item is disabled
        // there.
        if (currentWaveform() >= 2)
            SynthesizeWaveform();
        return;
    }
    AnalyzeWaveform(true);
}

int frmWaves::HarmonicCountOfMenuItem(int command)
{
    // Example: 24633 gives the third entry of kCounts. Numbers outside the five items give 0.
    return command >= 24631 && command <= 24635 ? WaveHarmonics::kCounts[command - 24631] : 0;
}

int frmWaves::harmonicCount() const
{
    for (QAction* a : mnuHarmCount)
        if (a && a->isChecked())
            return HarmonicCountOfMenuItem(a->data().toInt());
    return WaveHarmonics::kCounts[0];
}

// Shows the first count rows and hides the rest. Hidden rows keep their values, so a larger count
// brings them back unchanged.
void frmWaves::ShowHarmonicRows(int gridIndex, int count)
{
    buildEditor();
    QTableWidget* g = grid[gridIndex];
    g->setUpdatesEnabled(false);
    for (int r = 0; r < g->rowCount(); ++r)
        g->setRowHidden(r, r >= count);
    g->setUpdatesEnabled(true);
}

// Writes the preset's harmonics into the synthesis grid only; the waveform changes when
// SynthesizeWaveform is called next. A shape outside 0 to 2 is taken as the nearest one.
void frmWaves::SetHarmonicPreset(int shape)
{
    buildEditor();
    const std::vector<WaveHarmonics::HarmonicText> rows =
        WaveHarmonics::Preset(WaveHarmonics::Shape(std::clamp(shape, 0, 2)), grid[1]->rowCount());
    QTableWidget* g = grid[1];
    g->setUpdatesEnabled(false);
    {
        // Two thousand cells change at once: one repaint afterwards, not a
        // change signal per cell (nothing but the view listens).
        const QSignalBlocker quiet(g->model());
        for (int r = 0; r < int(rows.size()); ++r) {
            g->item(r, 1)->setText(rows[size_t(r)].magnitude);
            // The number is kept beside the text, so a cell holds its value as well as its
            // display; a text that cannot be read counts as 0.
            g->item(r, 1)->setData(Qt::UserRole, KivText::parseLocale(rows[size_t(r)].magnitude).value_or(0.0));
            g->item(r, 2)->setText(rows[size_t(r)].phase);
            g->item(r, 2)->setData(Qt::UserRole, 0.0);
        }
    }
    g->setUpdatesEnabled(true);
    // With the model's signals blocked the view has not heard of the new texts, so it is told to
    // repaint.
    g->viewport()->update();
    // The grid no longer matches the last synthesis, and a remembered CRC would make the tab claim
    // that it does.
    mSynthesisCrc.clear();
    g->setCurrentIndex(QModelIndex());
}

// Turns the grid's harmonics into a new waveform: reads all cells, computes, and replaces mSamples
// only when everything succeeded. It needs the loaded row to be the current one, or the result
// would land on a row the user does not see.
void frmWaves::SynthesizeWaveform()
{
    buildEditor();
    // Waveform #1 never changes.
    const int r = mLoadedRow;
    if (r < 2 || r != currentWaveform())
        return;
    WaitCursor wait;
    const int count = harmonicCount();
    ShowHarmonicRows(1, count);
    QTableWidget* g = grid[1];
    std::vector<float> magnitude(size_t(g->rowCount())), phase(size_t(g->rowCount()));
    std::vector<float> samples;
    try {
        // All rows are read, hidden ones included, so an unreadable text beyond the chosen count
        // stops the synthesis as well. The message names the harmonic, counted from 1.
        for (int i = 0; i < g->rowCount(); ++i) {
            float* values[2] = {&magnitude[size_t(i)], &phase[size_t(i)]};
            for (int c = 1; c <= 2; ++c) {
                const QString text = g->item(i, c)->text();
                const std::optional<double> v = KivText::parseLocale(text.trimmed(), QLocale(), false);
                if (!v)
                    throw KivError(KivErr::BadData, QStringLiteral("SynthesizeWaveform"),
                                   QStringLiteral("\"%1\" is not a numeric value (harmonic %2).").arg(text).arg(i + 1));
                *values[c - 1] = float(*v);
            }
        }
        // Both lists cover the whole grid; count limits how many harmonics go into the result.
        samples = WaveHarmonics::Synthesize(magnitude, phase, count);
    } catch (const KivError& e) {
        // The waveform stays as it was.
        MsgBox(QStringLiteral("The waveform cannot be synthesized from these harmonics.\n") + e.description(),
               vbCritical, QStringLiteral("Synthesis Error"));
        return;
    }
    // The values used are the ones the cells hold from now on.
    for (int i = 0; i < g->rowCount(); ++i) {
        g->item(i, 1)->setData(Qt::UserRole, magnitude[size_t(i)]);
        g->item(i, 2)->setData(Qt::UserRole, phase[size_t(i)]);
    }
    mSamples = samples;
    PlotWaveform();
    CommitWaveChange();
    AnalyzeWaveform(false);
    // Read after the commit, when the row has the CRC that goes with its new samples;
    // tmrRefresh_Timer compares the two and shows no star.
    mSynthesisCrc = mTable.row(r).crcText;
}

// Fills the Analysis tab from the edit buffer. Without force it does nothing while the row's CRC
// is the one analysed last; even with force it does nothing unless the Analysis tab is the one
// showing.
void frmWaves::AnalyzeWaveform(bool force)
{
    buildEditor();
    const int r = currentWaveform();
    if (r < 1 || r > mTable.rowCount())
        return;
    const QString crc = mTable.row(r).crcText;
    if (!force && mAnalysisCrc == crc)
        return;
    // Made when its tab shows.
    if (tabMode->currentIndex() != 2)
        return;
    WaitCursor wait;
    const WaveHarmonics::Analysis a = mAnalyzer->analyze(mSamples);
    QTableWidget* g = grid[2];
    g->setUpdatesEnabled(false);
    const float figures[3] = {a.thd, a.ohd, a.ehd};
    // The three figures take rows 0 to 2; their phase cells stay empty.
    for (int k = 0; k < 3; ++k)
        g->item(k, 1)->setText(KivText::formatInvariant(double(figures[k]), u"0.000"));
    // The results are indexed by harmonic number from 1: harmonic 1 goes to row 3, below the three
    // figures, and entry 0 is not shown.
    for (int k = 1; k <= WaveHarmonics::kHarmonics; ++k) {
        g->item(k + 2, 1)->setText(KivText::formatLocale(double(a.magnitude[size_t(k)]), u"0.000"));
        g->item(k + 2, 2)->setText(KivText::formatLocale(double(a.phase[size_t(k)]), u"0.000"));
    }
    g->setUpdatesEnabled(true);
    // Noted only after the grid is filled, so the calls that returned early above leave the tab
    // marked as out of date.
    mAnalysisCrc = crc;
}

void frmWaves::LoadHarmonics()
{
    buildEditor();
    PluginHost::FileTypes types(this);
    types.addBuiltIn(QStringLiteral("Harmonic Data (*.csv)|*.csv"), kDataFile);
    types.addPluginFolder(PluginHost::pluginFolder(), WaveformPlugin::Harmonics);
    FileDialogRequest req;
    req.title = QStringLiteral("Load Harmonics from:");
    req.initialDir = waveformFolder();
    const std::optional<ChosenFile> chosen = chooseFile(types, req, false);
    if (!chosen)
        return;
    QTableWidget* g = grid[1];
    try {
        if (chosen->code == kDataFile) {
            const std::vector<WaveHarmonics::HarmonicText> rows =
                WaveHarmonics::ReadHarmonicFile(readWhole(chosen->path), g->rowCount());
            // The file's texts go into the cells as they are; whether they are numbers is checked
            // by SynthesizeWaveform. Rows beyond those the file gives keep their values.
            for (int r = 0; r < int(rows.size()); ++r) {
                g->item(r, 1)->setText(rows[size_t(r)].magnitude);
                g->item(r, 2)->setText(rows[size_t(r)].phase);
            }
        } else if (chosen->plugin) {
            QList<float> mag, phase;
            if (chosen->plugin->ImportHarm(chosen->path, chosen->fileIndex, mag, phase) == 0) {
                // A plug-in's lists count harmonics from 1 and entry 0 is skipped: entry 1 goes to
                // row 0. The shorter list and the number of rows both limit the loop.
                for (int k = 1; k < mag.size() && k < phase.size() && k <= g->rowCount(); ++k) {
                    g->item(k - 1, 1)->setText(sampleText(mag[k]));
                    g->item(k - 1, 2)->setText(sampleText(phase[k]));
                }
            }
        }
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to open \"%1\". Make sure this file is not currently in use or is the right "
                              "format.\n%2")
                   .arg(QFileInfo(chosen->path).fileName(), e.description()),
               vbCritical, QStringLiteral("Error"));
        return;
    }
    SynthesizeWaveform();
}

void frmWaves::SaveHarmonics()
{
    buildEditor();
    // Analysis saves its own grid; from either other tab the synthesis grid is saved.
    const int gi = tabMode->currentIndex() == 2 ? 2 : 1;
    QTableWidget* g = grid[gi];
    PluginHost::FileTypes types(this);
    types.addBuiltIn(QStringLiteral("Harmonic Data (*.csv)|*.csv"), kDataFile);
    types.addPluginFolder(PluginHost::pluginFolder(), WaveformPlugin::Harmonics);
    FileDialogRequest req;
    req.title = QStringLiteral("Save Harmonics to:");
    req.initialDir = waveformFolder();
    const std::optional<ChosenFile> chosen = chooseFile(types, req, true);
    if (!chosen)
        return;
    try {
        if (chosen->code == kDataFile) {
            std::vector<WaveHarmonics::HarmonicRow> rows;
            // All rows are written, including those hidden because they lie beyond the chosen
            // count.
            for (int r = 0; r < g->rowCount(); ++r)
                rows.push_back({g->item(r, 0)->text(), g->item(r, 1)->text(), g->item(r, 2)->text()});
            writeWhole(chosen->path, WaveHarmonics::HarmonicFileText(rows));
        } else if (chosen->plugin) {
            QList<float> mag(g->rowCount() + 1, 0.0f), phase(g->rowCount() + 1, 0.0f);
            for (int r = 0; r < g->rowCount(); ++r) {
                float* values[2] = {&mag[r + 1], &phase[r + 1]};
                for (int c = 1; c <= 2; ++c) {
                    const QString text = g->item(r, c)->text();
                    const std::optional<double> v = KivText::parseLocale(text.trimmed(), QLocale(), false);
                    if (!v)
                        throw KivError(KivErr::BadData, QStringLiteral("SaveHarmonics"),
                                       QStringLiteral("\"%1\" is not a numeric value.").arg(text));
                    *values[c - 1] = float(*v);
                }
            }
            chosen->plugin->ExportHarm(chosen->path, chosen->fileIndex, mag, phase);
        }
    } catch (const KivError& e) {
        MsgBox(QStringLiteral("Unable to save \"%1\". Make sure this file is not currently in use.\n%2")
                   .arg(QFileInfo(chosen->path).fileName(), e.description()),
               vbCritical, QStringLiteral("Error"));
    }
}

// ---- the ring dialog -----------------------------------------------------------

void frmWaves::openRing()
{
    buildEditor();
    const int r = mLoadedRow;
    // As with synthesis, waveform 1 is left out and the buffer must belong to the row the user
    // sees.
    if (r < 2 || r != currentWaveform())
        return;
    // The ring writes whole samples: mirror mode ends first.
    if (actMirror->isChecked()) {
        actMirror->setChecked(false);
        toolClicked(actMirror);
    }
    frmRing ring(this);
    const QString caption = windowTitle();
    // Keeps the part of the caption from the first dash on: "Waveforms - Output" gives "Ring Edit
    // - Output". Without a dash only the fixed words remain.
    const int dash = caption.indexOf(QLatin1Char('-'));
    ring.setWindowTitle(QStringLiteral("Ring Edit ") + (dash >= 0 ? caption.mid(dash) : QString()));
    // The library's waveforms, as the owner's waveform lists show them.
    QList<frmRing::Choice> waves;
    for (int n = 1; n <= mTable.rowCount(); ++n) {
        const QImage picture = mRows->labelledPicture(n);
        std::vector<float> samples = mTable.row(n).samples;
        // Each choice gets a full period of samples, as the base has, with zeros where the row has
        // fewer or none.
        samples.resize(WaveEdit::kSamples, 0.0f);
        waves.append({mTable.row(n).title, QIcon(QPixmap::fromImage(picture)), samples});
    }
    connect(&ring, &frmRing::WaveformUpdated, this,
            [this](const std::vector<float>& samples) { mFrmRing_WaveformUpdated(samples); });
    // Called after the signal is connected, because this already computes a first result, which
    // the editor is to show as well.
    ring.InitRing(mSamples, waves);
    ShowModal(ring);
}

// Takes each result of the ring dialog into the edit buffer while the dialog is still open.
void frmWaves::mFrmRing_WaveformUpdated(const std::vector<float>& samples)
{
    buildEditor();
    QTableWidget* g = grid[0];
    g->setUpdatesEnabled(false);
    // The smaller of the two lengths limits the loop, so a short result leaves the remaining
    // samples as they were.
    for (int i = 0; i < WaveEdit::kSamples && i < int(samples.size()); ++i)
        WaveEdit::SetSample(mSamples, i, samples[size_t(i)], false);
    g->setUpdatesEnabled(true);
    PlotWaveform();
    // Each result is a change of its own, so an undo after the dialog goes back to the result
    // before the last one and not to the waveform from before the dialog.
    CommitWaveChange();
    AnalyzeWaveform(false);
}
