/*
 * Builds and runs the Studio window, which shows either a connection view or a live view under one
 * frame. Form_Load prepares the window and then creates a hidden session window over the shared
 * engine, whose signals update the panels here. Interface choices are stored as soon as they
 * change and passed to that session window; flags suppress this while the code itself fills the
 * controls. Closing first asks the owned windows, then offers to switch the output off, and only
 * then lets the session window go.
 */
#include "frmKivStudio.h"

#include "ProgressValue.h"
#include "WindowPump.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DefaultButton.h"
#include "DialogService.h"
#include "ExchangeWait.h"
#include "WaitCursor.h"
#include "KeyedStatusBar.h"
#include "PathHelpers.h"
#include "ProgramValues.h"
#include "StudioStatus.h"
#include "StudioToolbarPictures.h"
#include "ToggleButton.h"
#include "Twips.h"
#include "ColumnFill.h"
#include "WaveformRefFile.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmConnectSettings.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QAction>
#include <optional>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include "MarkerSlider.h"
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {
int tw(double twips) { return Twips::toPixels(twips); }

// Dynamic property that holds the folder a file list shows. The settings dialog's list carries it
// too, and UpdateInterface reads it from there.
const char* const kPathProperty = "Path";

// Returns the widget it was given, so a control can be created, named and placed in one
// expression.
template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The picture beside the interface frames: a computer cabled to the power
// source's controller.
QPixmap cablingPicture(int w, int h)
{
    // Every position below is a fraction of the given size, so the picture keeps its arrangement
    // at any size of the label.
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF computer(w * 0.08, h * 0.12, w * 0.38, h * 0.30);
    const QRectF source(w * 0.50, h * 0.58, w * 0.44, h * 0.28);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(205, 215, 235));
    p.drawRoundedRect(computer, 3, 3);
    p.setBrush(QColor(235, 225, 190));
    p.drawRoundedRect(source, 3, 3);
    p.drawText(computer, Qt::AlignCenter, QStringLiteral("PC"));
    p.drawText(source, Qt::AlignCenter, QStringLiteral("KIV"));
    p.setPen(QPen(QColor(30, 30, 30), 3));
    p.setBrush(Qt::NoBrush);
    QPainterPath cable(QPointF(computer.center().x(), computer.bottom()));
    // The second control point has the same height as the end point, so the cable enters the
    // source's left side level.
    cable.cubicTo(QPointF(computer.center().x(), h * 0.95), QPointF(source.left() - w * 0.15, source.center().y()),
                  QPointF(source.left(), source.center().y()));
    p.drawPath(cable);
    return pm;
}

// The Studio's toolbar commands, in order.
const char* const kToolbarKeys[] = {"CONTROL", "METER", "WAVE_EDIT", "OUTPUT_SEQ", "TEST_MANAGER",
                                    "CSC",     "LOCK",  "EXECUTE",   "OUTPUT"};

// Lays out again, the innermost first, every shown part of the window whose
// contents changed since it was last laid out. A text or list set on a
// shown control only asks its frame for a later pass, so until then the
// window's least size is still the one of the old contents.
void settleLayouts(QWidget* window)
{
    // The search lists a parent before its children; walking it backwards therefore settles the
    // inner layouts before the outer ones that depend on their sizes.
    const QList<QWidget*> inside = window->findChildren<QWidget*>();
    for (auto w = inside.crbegin(); w != inside.crend(); ++w)
        if ((*w)->layout() && (*w)->isVisible())
            (*w)->layout()->activate();
    if (window->layout())
        window->layout()->activate();
}
} // namespace

// The order matters: the toolbar exists before its menu twins, both views before their controls
// are bound, and the status bars before they join the layout. No engine window exists yet;
// Form_Load makes it.
frmKivStudio::frmKivStudio(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmKivStudio"));
    setAttribute(Qt::WA_DeleteOnClose);
    tmrProgress = new QTimer(this);
    tmrProgress->setSingleShot(true);
    tmrProgress->setInterval(WindowPump::kIntervalMs);
    // Never sooner: the bar moves at most once every 50 ms.
    tmrProgress->setTimerType(Qt::PreciseTimer);
    // Shows the newest value left by showProgressLater, then lets the owned windows' bars catch up
    // in the same step.
    connect(tmrProgress, &QTimer::timeout, this, [this] {
        ShowProgressValue(prgStatus, mProgressWaiting);
        mOwned.flushProgress();
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // It opens in the connection view: a connect's wait bar goes below its
    // Connect button, not on it.
    setProperty(ExchangeWait::kMakesRoomForBar, true);
    buildToolbar();
    buildBarMenus();
    outer->addWidget(tlbMain);
    mConnectionView = new QWidget(this);
    outer->addWidget(mConnectionView, 1);
    mLiveView = new QWidget(this);
    outer->addWidget(mLiveView, 1);
    buildConnectionView();
    buildLiveView();
    bindAdjustOpeners();
    bindLiveControls();
    buildStatusBars();
    outer->addWidget(staStatus1);
    outer->addWidget(staStatus);

    // Only created here. Form_Load starts it once the session window has loaded, and
    // Form_QueryUnload stops it.
    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(500);
    connect(tmrRefresh, &QTimer::timeout, this, &frmKivStudio::tmrRefresh_Timer);
}

frmKivStudio::~frmKivStudio()
{
    WindowRegistry::remove(this);
    // A Studio destroyed without closing (the program ends) still lets its
    // engine and owned windows go.
    mOwned.unloadAll();
    // Null after a normal close, because Form_QueryUnload has already given the window up.
    // Otherwise the frame is deleted, and the session window inside goes with it.
    if (mFrmKiv)
        delete WindowRegistry::frameOf(mFrmKiv);
    // May be the second run, after closeEvent. That does no harm, since the menu pointers were
    // cleared the first time.
    Form_Unload();
}

// ---------------------------------------------------------------- building

void frmKivStudio::buildConnectionView()
{
    QWidget* v = mConnectionView;
    auto* grid = new QGridLayout(v);
    // Kept because the progress bar leaves this grid for the status bar during live work and later
    // returns to its place in row 3.
    mConnectionGrid = grid;
    grid->setContentsMargins(tw(210), tw(60), tw(210), tw(210));
    grid->setVerticalSpacing(tw(120));

    // The interface tabs over a frame that holds the chosen interface's
    // settings beside the cabling picture.
    auto* tabs = new QWidget(v);
    auto* tabsLay = new QVBoxLayout(tabs);
    tabsLay->setContentsMargins(0, 0, 0, 0);
    tabsLay->setSpacing(0);
    tabInterface = named(new QTabBar(tabs), "tabInterface");
    // The order fixes the interface numbers: from 0 in the tab bar and the stored setting, from 1
    // in tabInterface_Click and showInterfaceFrame. Simulate is thus 2 in one count and 3 in the
    // other.
    for (const char* t : {"GPIB", "Serial", "Simulate"})
        tabInterface->addTab(QString::fromLatin1(t));
    tabInterface->setExpanding(false);
    tabsLay->addWidget(tabInterface);
    auto* page = new QFrame(tabs);
    page->setFrameShape(QFrame::StyledPanel);
    tabsLay->addWidget(page, 1);
    auto* pageLay = new QGridLayout(page);
    pageLay->setContentsMargins(tw(210), tw(150), tw(210), tw(150));
    pageLay->setHorizontalSpacing(tw(300));

    fraGPIB = named(new QGroupBox(QStringLiteral("GPIB"), page), "fraGPIB");
    {
        auto* l = new QGridLayout(fraGPIB);
        numBoard = named(new QSpinBox(fraGPIB), "numBoard");
        numBoard->setRange(0, 100);
        numAddress = named(new QSpinBox(fraGPIB), "numAddress");
        numAddress->setRange(0, 100);
        l->addWidget(named(new QLabel(QStringLiteral("Board Number:"), fraGPIB), "lblBoardNum"), 0, 0);
        l->addWidget(numBoard, 0, 1);
        l->addWidget(named(new QLabel(QStringLiteral("Device Primary Address:"), fraGPIB), "lblAddress"), 1, 0);
        l->addWidget(numAddress, 1, 1);
        l->setRowStretch(2, 1);
    }
    frmConnectSettings::buildSerialGroup(page, fraSerial, numPort, cboBaud, cboParity, cboFlow, cboEOS);
    fraSimulate = named(new QGroupBox(page), "fraSimulate");
    {
        auto* l = new QGridLayout(fraSimulate);
        fileList = named(new QListWidget(fraSimulate), "fileList");
        fileList->setMinimumHeight(tw(1700) - tw(400));
        cmdBrowse = named(new QPushButton(QStringLiteral("Browse..."), fraSimulate), "cmdBrowse");
        lblDir = named(new QLabel(fraSimulate), "lblDir");
        lblDir->setMinimumWidth(tw(1000));
        // A long path must not widen the window, so the label's own width wish is ignored and the
        // text is shortened to fit.
        lblDir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->addWidget(cmdBrowse, 0, 0);
        l->addWidget(lblDir, 0, 1);
        l->addWidget(fileList, 1, 0, 1, 2);
        frmConnectSettings::addNoSimulationFileLabel(l, 2, 2);
        l->setColumnStretch(1, 1);
        setTabOrder(cmdBrowse, fileList);
    }
    fraConnectImage = named(new QLabel(page), "fraConnectImage");
    fraConnectImage->setMinimumSize(tw(1400), tw(1300));
    fraConnectImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    fraConnectImage->setAlignment(Qt::AlignCenter);
    // The filter paints the cabling picture anew for each size the label gets.
    fraConnectImage->installEventFilter(this);
    // The three frames share one place; the tab shows one of them.
    pageLay->addWidget(fraGPIB, 0, 0, Qt::AlignTop);
    pageLay->addWidget(fraSerial, 0, 0, Qt::AlignTop);
    // This frame also covers the picture's column, which is why showInterfaceFrame hides the
    // picture for Simulate.
    pageLay->addWidget(fraSimulate, 0, 0, 1, 2);
    pageLay->addWidget(fraConnectImage, 0, 1);
    pageLay->setColumnStretch(1, 1);
    // The design height, or more when the frames need it.
    page->setMinimumHeight(std::max(tw(2600) - tabInterface->sizeHint().height(), pageLay->minimumSize().height()));
    grid->addWidget(tabs, 0, 0, 1, 2);

    fraFile = named(new QGroupBox(QStringLiteral("Cache Settings To File"), v), "fraFile");
    {
        auto* l = new QHBoxLayout(fraFile);
        lblFilePath = named(new QLabel(fraFile), "lblFilePath");
        lblFilePath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cmdChange = named(new QPushButton(QStringLiteral("Change..."), fraFile), "cmdChange");
        l->addWidget(lblFilePath, 1);
        l->addWidget(cmdChange);
    }
    grid->addWidget(fraFile, 1, 0, 1, 2);
    lblStatus = named(new QLabel(v), "lblStatus");
    grid->addWidget(lblStatus, 2, 0, 1, 2);
    prgStatus = named(new QProgressBar(v), "prgStatus");
    prgStatus->setTextVisible(false);
    grid->addWidget(prgStatus, 3, 0, 1, 2);
    // Room to spare (a maximised window) goes to the interface page: the
    // file list and the cabling picture grow, not an empty band above
    // Connect.
    grid->setRowStretch(0, 1);
    ckbAutoConnect = named(new QCheckBox(QStringLiteral("Automatically Connect at Startup"), v), "ckbAutoConnect");
    ckbAutoConnect->hide();
    grid->addWidget(ckbAutoConnect, 5, 0, Qt::AlignLeft | Qt::AlignBottom);
    cmdConnect = named(new QPushButton(QStringLiteral("Connect"), v), "cmdConnect");
    cmdConnect->setDefault(true);
    grid->addWidget(cmdConnect, 5, 1, Qt::AlignRight | Qt::AlignBottom);
    DefaultButton::install(v, cmdConnect);

    // Both path labels are watched so that their text is fitted again when their width changes.
    lblDir->installEventFilter(this);
    lblFilePath->installEventFilter(this);
    // The signal counts tabs from 0, the handler from 1.
    connect(tabInterface, &QTabBar::currentChanged, this, [this](int i) { tabInterface_Click(i + 1); });
    // Any change of a setting is stored at once, without an Apply step. SaveInterfaceSettings
    // itself ignores changes made while the panel is being filled.
    for (QSpinBox* s : {numBoard, numAddress, numPort})
        connect(s, &QSpinBox::valueChanged, this, &frmKivStudio::SaveInterfaceSettings);
    for (QComboBox* c : {cboBaud, cboParity, cboFlow, cboEOS})
        connect(c, &QComboBox::currentIndexChanged, this, &frmKivStudio::SaveInterfaceSettings);
    connect(ckbAutoConnect, &QCheckBox::toggled, this, &frmKivStudio::SaveInterfaceSettings);
    connect(fileList, &QListWidget::itemSelectionChanged, this, &frmKivStudio::fileList_Click);
    connect(fileList, &QListWidget::itemDoubleClicked, this, &frmKivStudio::fileList_DblClick);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmKivStudio::cmdBrowse_Click);
    connect(cmdChange, &QPushButton::clicked, this, &frmKivStudio::cmdChange_Click);
    connect(cmdConnect, &QPushButton::clicked, this, &frmKivStudio::cmdConnect_Click);
}

void frmKivStudio::buildLiveView()
{
    QWidget* v = mLiveView;
    auto* grid = new QGridLayout(v);
    grid->setContentsMargins(tw(120), tw(120), tw(120), tw(60));
    const char* captions[6] = {"Frequency", "Form", "Coupling", "Output Impedance", "Current Limit",
                               "Current Protect"};
    // Index numbers differ between these arrays. The impedance, for instance, is frame 3, field 4,
    // slider 2 and check box 1, while the current limit is frame 4, field 1 and slider 1.
    for (int i = 0; i < 6; ++i)
        fra[i] = new QGroupBox(QString::fromLatin1(captions[i]), v);
    for (int i = 0; i < 5; ++i)
        num[i] = new QLineEdit(v);
    for (int i = 0; i < 3; ++i)
    {
        slider[i] = new MarkerSlider(Qt::Horizontal, v);
        slider[i]->setMarkerVisible(false);
    }
    {
        auto* l = new QGridLayout(fra[0]);
        // The fourth button has no caption because the entry field stands right beside it.
        const char* freqs[4] = {"50", "60", "400", ""};
        for (int i = 0; i < 4; ++i) {
            optFreq[i] = new QRadioButton(QString::fromLatin1(freqs[i]), fra[0]);
            l->addWidget(optFreq[i], 0, i);
        }
        l->addWidget(num[0], 0, 4);
        l->addWidget(slider[0], 1, 0, 1, 5);
        lbl[0] = new QLabel(QStringLiteral("Span:"), fra[0]);
        cbo[0] = new QComboBox(fra[0]);
        ckbAutoSpan = new QCheckBox(QStringLiteral("Auto Span"), fra[0]);
        ckbAutoSpan->hide();
        l->addWidget(lbl[0], 2, 0);
        l->addWidget(cbo[0], 2, 1, 1, 2);
        l->addWidget(ckbAutoSpan, 2, 3, 1, 2);
    }
    {
        auto* l = new QHBoxLayout(fra[1]);
        const char* forms[3] = {"One", "Two", "Three"};
        for (int i = 0; i < 3; ++i)
            l->addWidget(optForm[i] = new QRadioButton(QString::fromLatin1(forms[i]), fra[1]));
    }
    {
        auto* l = new QHBoxLayout(fra[2]);
        l->addWidget(optCoupling[0] = new QRadioButton(QStringLiteral("Direct"), fra[2]));
        l->addWidget(optCoupling[1] = new QRadioButton(QStringLiteral("XFMR"), fra[2]));
        l->addWidget(lbl[1] = new QLabel(QStringLiteral("Ratio"), fra[2]));
    }
    {
        auto* l = new QGridLayout(fra[3]);
        ckb[1] = new QCheckBox(QStringLiteral("On/Off"), fra[3]);
        l->addWidget(num[4], 0, 0);
        l->addWidget(ckb[1], 0, 1);
        l->addWidget(slider[2], 1, 0, 1, 2);
    }
    {
        auto* l = new QVBoxLayout(fra[4]);
        l->addWidget(num[1]);
        l->addWidget(slider[1]);
    }
    {
        auto* l = new QGridLayout(fra[5]);
        ckb[0] = new QCheckBox(QStringLiteral("On/Off"), fra[5]);
        l->addWidget(ckb[0], 0, 0, 1, 2);
        l->addWidget(num[2], 1, 0);
        l->addWidget(lbl[2] = new QLabel(QStringLiteral("Amps"), fra[5]), 1, 1);
        l->addWidget(num[3], 2, 0);
        l->addWidget(lbl[3] = new QLabel(QStringLiteral("Sec"), fra[5]), 2, 1);
    }
    // The frequency frame spans two columns and the protection frame two rows, so the six frames
    // fill a block four columns wide and two rows high.
    grid->addWidget(fra[0], 0, 0, 1, 2);
    grid->addWidget(fra[1], 1, 0);
    grid->addWidget(fra[2], 1, 1);
    grid->addWidget(fra[3], 0, 2);
    grid->addWidget(fra[4], 1, 2);
    grid->addWidget(fra[5], 0, 3, 2, 1);
    // The grid must exist before the next line can place it.
    buildProgramGrid();
    grid->addWidget(tblProgram, 2, 0, 1, 4, Qt::AlignTop);
    // Room to spare (a maximised window) widens and heightens the frames
    // with their fields and sliders rather than leaving an empty band
    // beside and below them; the program grid spans the frames' width, its
    // columns sharing the room, and keeps its rows' height.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);
}

// Builds a table whose row 0 carries the headings, since the real headers are hidden. Rows 1 to 3
// are the phases, the same numbers that the voltage check puts into its corrections.
void frmKivStudio::buildProgramGrid()
{
    tblProgram = named(new QTableWidget(4, 4, mLiveView), "tblProgram");
    tblProgram->horizontalHeader()->hide();
    tblProgram->verticalHeader()->hide();
    tblProgram->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tblProgram->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const char* headings[4] = {"Phase", "Volts", "Waveform", "Degree"};
    // Widths in twips, turned into pixels where they are used.
    const int widths[4] = {640, 1270, 2800, 1020};
    // The widest text a column shows besides its heading.
    const char* widest[4] = {"AB", "000.000000", "", "359"};
    tblProgram->setIconSize(QSize(12, 12));
    tblProgram->setSelectionMode(QAbstractItemView::NoSelection);
    for (int c = 0; c < 4; ++c) {
        auto* head = new QTableWidgetItem(QString::fromLatin1(headings[c]));
        QFont f = head->font();
        f.setBold(true);
        head->setFont(f);
        head->setFlags(Qt::ItemIsEnabled);
        head->setTextAlignment((c == 1 || c == 2 ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignBottom);
        tblProgram->setItem(0, c, head);
        // At least the design width; wider where the font needs it, beside
        // the link mark of the value columns.
        const int text = std::max(QFontMetrics(f).horizontalAdvance(head->text()),
                                  tblProgram->fontMetrics().horizontalAdvance(QString::fromLatin1(widest[c])));
        // The Phase column has no link mark, so no room is reserved for one.
        const int mark = c == 0 ? 0 : tw(300);
        // At 96 dpi the Volts column is near 85 pixels wide by design. Mark and margin take about
        // 32 of them, so a text wider than some 53 pixels makes the column grow.
        tblProgram->setColumnWidth(c, std::max(tw(widths[c]), text + mark + tw(180)));
        for (int r = 1; r < 4; ++r) {
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment((c == 2 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignBottom);
            tblProgram->setItem(r, c, cell);
        }
    }
    for (int r = 1; r < 4; ++r)
        tblProgram->setRowHeight(r, tw(575));
    // The waveform lists lie over the grid's Waveform cells.
    for (int i = 0; i < 3; ++i)
        cboWave[i] = new QComboBox(tblProgram->viewport());
    buildWaveformColumn();
    // Runs before the columns start to share spare room, because the grid's least width is to be
    // taken from their own widths.
    SizeGridToContents(tblProgram);
    ColumnFill::install(tblProgram);
    // The lists are not cell widgets, so the table does not move them; they have to be placed
    // again whenever a column changes its width.
    connect(tblProgram->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { placeWaveformLists(); });
    buildCellEditor();
}

void frmKivStudio::buildToolbar()
{
    tlbMain = named(new QToolBar(this), "tlbMain");
    tlbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tlbMain->setIconSize(QSize(24, 24));
    // Captions, tips and kToolbarKeys are parallel lists of nine entries; a button added or moved
    // in one must be added or moved in all three.
    static const char* const captions[] = {"Control", "Meter", "Waveforms", "Sequences", "Duva Reridav",
                                           "CSC",     "Lock",  "Execute",   "Output"};
    static const char* const tips[] = {"Kiv Control", "Kiv Meter", "Waveform Editor", "Output Sequence Browser",
                                       "Duva Reridav", "Continuous Self Calibration (CSC) Enable",
                                       "Local Keyboard Lockout", "Execute Settings", "Power Source Output Enable"};
    for (int i = 0; i < 9; ++i) {
        QAction* a = tlbMain->addAction(QString::fromLatin1(captions[i]));
        a->setToolTip(QString::fromLatin1(tips[i]));
        // The object name is the button's key, which tlbButton searches for.
        a->setObjectName(QString::fromLatin1(kToolbarKeys[i]));
        const QString key = a->objectName();
        a->setCheckable(key == QLatin1String("CSC") || key == QLatin1String("LOCK") ||
                        key == QLatin1String("OUTPUT"));
        // No picture exists under the plain key OUTPUT, so that button starts with the one for
        // output off.
        setButtonPicture(a, key == QLatin1String("OUTPUT") ? QStringLiteral("OUTPUT_OFF") : key);
        // The keyboard reaches every button: only some have a menu twin.
        if (QWidget* b = tlbMain->widgetForAction(a))
            b->setFocusPolicy(Qt::TabFocus);
    }
    // Only a click on a button itself; its menu's items are handled by the menu.
    connect(tlbMain, &QToolBar::actionTriggered, this, [this](QAction* a) {
        // An action made by the toolbar's addAction has the toolbar as its parent, which menu
        // items do not.
        if (a->parent() == tlbMain)
            tlbMain_ButtonClick(a);
    });
}

void frmKivStudio::attachDropDown(const QString& key, QMenu* menu)
{
    // An unknown key or a missing menu leaves the toolbar as it is.
    QAction* button = tlbButton(key);
    if (!button || !menu)
        return;
    button->setMenu(menu);
    // In this mode the button's face keeps its own click and only the arrow beside it opens the
    // menu.
    if (auto* tool = qobject_cast<QToolButton*>(tlbMain->widgetForAction(button)))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    // An edit still open in the grid is committed before the menu appears, so a command chosen
    // there does not run ahead of it.
    connect(menu, &QMenu::aboutToShow, this, &frmKivStudio::commitCellEdit);
    bindMenuIds(menu);
}

void frmKivStudio::bindMenuIds(QMenu* menu)
{
    // The main window's menu bar shows the same items: each item, not each
    // menu, carries out the choice, so it runs once.
    for (QAction* a : menu->actions()) {
        // Items without a number have no command to run. The property marks those already
        // connected, so calling this again for the same menu does not make a choice run twice.
        if (a->isSeparator() || a->data().toInt() == 0 || a->property("bound").toBool())
            continue;
        a->setProperty("bound", true);
        // The number is read when the item is chosen, not when it is connected.
        connect(a, &QAction::triggered, this, [this, a] { RunMenuCommand(a->data().toInt()); });
    }
}

QAction* frmKivStudio::tlbButton(const QString& key) const
{
    for (QAction* a : tlbMain->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void frmKivStudio::setButtonPicture(QAction* button, const QString& key)
{
    // Records which picture the button shows, since the icon itself cannot tell.
    button->setProperty("picture", key);
    button->setIcon(StudioToolbarPicture(key));
}

QList<QMenu*> frmKivStudio::barMenus() const
{
    // The toolbar is hidden in the connection view, and then the menu bar gets none of these
    // menus. The test is relative to this window, so it also holds while the window itself is not
    // on screen.
    if (!tlbMain->isVisibleTo(this))
        return {};
    // The Control menu may not exist, and its twin would then open empty.
    if (!ControlMenu)
        return {mBarTestManager, mBarExecute};
    return {mBarControl, mBarTestManager, mBarExecute};
}

void frmKivStudio::buildBarMenus()
{
    // A toolbar button's menu stands for the button itself, so the bar gets
    // menus of its own over the same items.
    auto twin = [this](const char* title, const std::function<QMenu*()>& source, bool byId) {
        auto* m = new QMenu(QString::fromLatin1(title), this);
        // The twin is filled afresh each time it opens, so it follows menus that are created or
        // rebuilt later. It shares the actions with the source menu, and clearing removes them
        // from the twin without deleting them.
        connect(m, &QMenu::aboutToShow, this, [this, m, source] {
            commitCellEdit();
            m->clear();
            if (QMenu* from = source())
                m->addActions(from->actions());
        });
        (void)byId;  // the items carry out their choices themselves (bindMenuIds)
        return m;
    };
    // The source is a function rather than a pointer, because ControlMenu is looked up only when
    // the menu opens.
    mBarControl = twin("&Control", [this] { return ControlMenu; }, true);
    mBarTestManager = twin("&Duva Reridav", [this] { return BuildTestManagerMenu(); }, false);
    mBarExecute = twin("&Execute", [this] { return ExecuteMenu; }, true);
}

void frmKivStudio::buildStatusBars()
{
    staStatus = named(new KeyedStatusBar(this), "staStatus");
    staStatus1 = named(new KeyedStatusBar(this), "staStatus1");
    // Neutral lamps until the engine's panels are copied in.
    const char* const initial[] = {"OFF", "ERROR_GRAY", "POWER_GRAY", "SHUTDOWN_GRAY",
                                   "USER_GRAY", "PROTECT_GRAY", "OFF", "OFF"};
    staStatus->setImage(QStringLiteral("OFF"), KeyedStatusBar::indicatorImage(QColor(160, 160, 160), QString()));
    int i = 0;
    for (const StudioStatus::PanelDef& d : StudioStatus::statusPanels()) {
        StatusPanel* p = staStatus->addPanel(QString::fromLatin1(d.key), QString::fromLatin1(d.toolTip),
                                             QString::fromLatin1(d.text), d.widthTwips ? tw(d.widthTwips) : 0);
        // The list of first pictures covers the first eight panels in the order of statusPanels();
        // a change of that order has to be repeated there.
        if (i < 8)
            p->setPicture(QString::fromLatin1(initial[i]));
        // A panel without a design width still gets a least width, so that it cannot shrink to
        // nothing.
        if (d.widthTwips == 0)
            p->setMinimumWidth(tw(1200));
        ++i;
    }
    for (const StudioStatus::PanelDef& d : StudioStatus::summaryPanels()) {
        StatusPanel* p = staStatus1->addPanel(QString::fromLatin1(d.key), QString::fromLatin1(d.toolTip),
                                              QString::fromLatin1(d.text), d.widthTwips ? tw(d.widthTwips) : 0);
        p->setPanelEnabled(true);
        // The controller's identity shows whole where the window has room.
        if (p->key() == QLatin1String("IDN"))
            p->fitToText(tw(d.widthTwips));
    }
    staStatus->setMinimumHeight(tw(330));
    staStatus1->setMinimumHeight(tw(330));
    connect(staStatus, &KeyedStatusBar::panelClicked, this, &frmKivStudio::staStatus_PanelClick);
}

void frmKivStudio::buildExecuteMenu()
{
    ExecuteMenu = new QMenu(this);
    const std::pair<int, const char*> items[] = {{24608, "Safe"}, {24609, "Immediate"}, {24610, nullptr},
                                                 {24611, "Cancel"}};
    for (const auto& [id, text] : items) {
        // An entry without text becomes a separator, but it carries its number like the others.
        QAction* a = text ? ExecuteMenu->addAction(QString::fromLatin1(text)) : ExecuteMenu->addSeparator();
        a->setData(id);
        // The start choice matches the Safe state that Form_Load gives to the staging. No action
        // group ties the two items, so checking one does not by itself uncheck the other.
        if (id == 24608 || id == 24609)
            a->setCheckable(true);
        if (id == 24608)
            a->setChecked(true);
    }
}

// ---------------------------------------------------------------- creation

bool frmKivStudio::Form_Load()
{
    // Each early return below takes the window out of the registry again, so a Studio that failed
    // to load is not listed.
    WindowRegistry::add(this);
    // 1.
    setWindowTitle(QStringLiteral("Kiv Studio Setup"));
    HelpContextID = 1101;
    // 2.
    buildExecuteMenu();
    attachDropDown(QStringLiteral("EXECUTE"), ExecuteMenu);
    attachTestManagerMenu();
    mStaging.setExecutionState(StudioStaging::Safe);
    // 4. The connection view first.
    for (QWidget* w : fra)
        w->hide();
    // Hidden before the size is computed, so that only the connection view's needs count for the
    // first size.
    for (QWidget* w : std::initializer_list<QWidget*>{tblProgram, staStatus, staStatus1, tlbMain, mLiveView})
        w->hide();
    // The default size, which is also the least the window shrinks to.
    const QSize least(std::max(tw(6215), mConnectionView->minimumSizeHint().width()),
                      std::max(tw(5875), minimumSizeHint().height()));
    resize(least);
    // 3. The position of the last Studio (each key defaults to the present value).
    const QString sec = SettingsSection();
    // A missing or unreadable coordinate is told from a stored 0 by these flags, and the window
    // then keeps its present position on that axis.
    bool okTop = false, okLeft = false;
    const double top = GetSetting(sec, QStringLiteral("Kiv Studio Top")).trimmed().toDouble(&okTop);
    const double left = GetSetting(sec, QStringLiteral("Kiv Studio Left")).trimmed().toDouble(&okLeft);
    move(okLeft ? tw(left) : x(), okTop ? tw(top) : y());

    // 8. The engine's cache file: the first cache name no session window
    // holds, hidden engines included.
    const QString folder = GetSetting(sec, QStringLiteral("Cache File Path"), AppInfo::programFolder());
    QStringList held;
    // Collects the names in use so that two engines do not write to the same cache file.
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>())
        held << w->sessionFileTitle();
    const QString title = NextCacheFileName(held);
    // No name left means that the Studio cannot have an engine, so loading stops before one is
    // created.
    if (title.isEmpty()) {
        MsgBox(QStringLiteral("Every session cache file in \"") + QDir::toNativeSeparators(folder) +
                   QStringLiteral("\" is in use. Close a KIV Control window first."),
               vbInformation, QStringLiteral("Unable to open Kiv Studio"));
        WindowRegistry::remove(this);
        return false;
    }
    const QString file = QDir(folder).filePath(title);
    showPath(lblFilePath, file);

    // 9. The session window over the Studio's engine. It stays hidden
    // until a page of it is asked for: its waits for the controller, with
    // their Cancel key, show on this window.
    mFrmKiv = new frmViewEdit(mEngine);
    mFrmKiv->exchangeWait()->setStandIn(this);
    // Signals are connected before the session window loads, so a path or interface change
    // reported during loading already reaches this window.
    bindEngine();
    mFrmKiv->InitTable(title, file, 6);
    if (!mFrmKiv->Load()) {
        // The pointer is cleared at once, so neither the destructor nor a slot that tests it
        // reaches a window that failed to load.
        mFrmKiv = nullptr;
        WindowRegistry::remove(this);
        return false;
    }
    frmViewEdit::addStatusImages(staStatus);
    // 10.
    UpdateInterface();
    mLoaded = true;
    // Started last, once everything that the refresh may touch is in place.
    tmrRefresh->start();
    return true;
}

void frmKivStudio::bindEngine()
{
    frmViewEdit* e = mFrmKiv;
    connect(e, &frmViewEdit::FilePath, this,
            [this](const QString& name, const QString&) { showPath(lblFilePath, name); });
    connect(e, &frmViewEdit::Interface, this, [this](const QString&) { UpdateInterface(); });
    bindRelays();
}

bool frmKivStudio::engineConnected() const
{
    return engine().connected();
}

void frmKivStudio::unloadStudio()
{
    WindowRegistry::frameOf(this)->close();
}

void frmKivStudio::showPath(QLabel* label, const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    // The label may show a shortened text, so the whole path is kept beside it; the event filter
    // fits it anew from there when the label is resized.
    label->setProperty("fullPath", shown);
    FitPathToLabel(shown, QFontMetrics(label->font()), label);
}

// Handles the cell editor first, then a press in the grid, then the openers of adjustments.
// Returning true swallows the event, while the resize cases also let it go on to the base class.
bool frmKivStudio::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtCellEdit && txtCellEdit && cellEditorEvent(e))
        return true;
    if (tblProgram && watched == tblProgram->viewport() && e->type() == QEvent::MouseButtonPress &&
        tblProgram_MouseDown(static_cast<QMouseEvent*>(e)))
        return true;
    if (adjustMouseDown(watched, e))
        return true;
    if (e->type() == QEvent::Resize && watched == fraConnectImage) {
        // The picture grows with the label only up to 2400 by 1800 twips; beyond that it stays
        // centred.
        const QSize size = fraConnectImage->size();
        fraConnectImage->setPixmap(cablingPicture(std::min(size.width(), tw(2400)), std::min(size.height(), tw(1800))));
    }
    if (e->type() == QEvent::Resize && (watched == lblDir || watched == lblFilePath)) {
        auto* label = static_cast<QLabel*>(watched);
        const QString path = label->property("fullPath").toString();
        // Nothing is fitted before showPath has stored a path.
        if (!path.isEmpty())
            FitPathToLabel(path, QFontMetrics(label->font()), label);
    }
    return QWidget::eventFilter(watched, e);
}

void frmKivStudio::mousePressEvent(QMouseEvent* e)
{
    // A click on an empty part of the window takes the focus away from an entry field, which ends
    // the entry there. In the connection view the grid is hidden and the focus stays where it was.
    if (tblProgram->isVisible())
        tblProgram->setFocus();
    QWidget::mousePressEvent(e);
}

void frmKivStudio::SizeGridToContents(QTableWidget* grid)
{
    const int frame = grid->frameWidth();
    int h = 0, w = 0;
    // Hidden phase rows do not count, so the grid's height follows the number of rows shown.
    for (int r = 0; r < grid->rowCount(); ++r)
        if (!grid->isRowHidden(r))
            h += grid->rowHeight(r);
    for (int c = 0; c < grid->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            w += grid->columnWidth(c);
    // The shown rows exactly; at least the columns' own widths, as they are
    // before they share out a wider window's room.
    grid->setFixedHeight(2 * frame + h + tw(60));
    // Set only once. Later calls see columns already stretched to a wider window, and taking their
    // sum would keep the window from shrinking again.
    if (grid->minimumWidth() == 0)
        grid->setMinimumWidth(2 * frame + w + tw(75));
    if (grid == tblProgram)
        placeWaveformLists();
}

// ---------------------------------------------------------------- closing

void frmKivStudio::closeEvent(QCloseEvent* e)
{
    // Turns the cancel flag of Form_QueryUnload into the answer that acceptClose asks for.
    const auto cancelled = [this] {
        bool cancel = false;
        Form_QueryUnload(&cancel, 0);
        return cancel;
    };
    if (!WindowRegistry::acceptClose(this, e, mUnloading, cancelled, [this] { Form_Unload(); }))
        return;
    QWidget* frame = WindowRegistry::frameOf(this);
    // Inside the main window the form sits in a frame of its own, which would stay behind empty.
    // It is hidden now and deleted later, because this code still runs inside it.
    if (frame != this) {
        frame->hide();
        frame->deleteLater();
    }
}

void frmKivStudio::closeReferenceDatabase()
{
    if (!mWaveDB.isOpen())
        return;
    // Compacting opens the file exclusively, so this connection has to be closed first.
    mWaveDB.close();
    mWaveDB = Database();
    // From here on a failing step is passed over.
    try {
        // A failure here must not keep the Studio from closing; compact leaves the data in one of
        // its two files.
        WaveformRefFile::compact(AppInfo::programFolder());
    } catch (...) {
    }
}

void frmKivStudio::Form_QueryUnload(bool* cancel, int /*unloadMode*/)
{
    // 1.
    QWidget* frame = WindowRegistry::frameOf(this);
    // The position stored next should be that of the normal window, not of a minimised or
    // maximised one.
    if (frame->isMinimized() || frame->isMaximized())
        frame->showNormal();
    const QString sec = SettingsSection();
    SaveSetting(sec, QStringLiteral("Kiv Studio Top"), QString::number(Twips::fromPixels(frame->y())));
    SaveSetting(sec, QStringLiteral("Kiv Studio Left"), QString::number(Twips::fromPixels(frame->x())));
    // 2. to 6.
    if (!mOwned.queryClose([this] { closeReferenceDatabase(); })) {
        *cancel = true;
        // An owned window refused, so nothing of the engine has been touched: the output question
        // was not asked and the session window stays. The position has already been stored.
        return;
    }
    // Without a library the reference database is still let go (not compacted).
    if (mWaveDB.isOpen()) {
        mWaveDB.close();
        mWaveDB = Database();
    }
    // 7.
    // Asked from the engine's state: a live session whose output is on.
    if (engine().connected() && engine().frontPanel().output()) {
        // Asked while the session is still connected, since switching the output off needs it.
        // Answering No leaves the output on and closes all the same.
        if (MsgBox(QStringLiteral("Disable power source output before closing?"), vbYesNo | vbQuestion,
                   QStringLiteral("Output Enabled")) == vbYes)
            engine().SetOutput(false);
    }
    // 8.
    if (mFrmKiv) {
        // The member is cleared before the window unloads, so any slot that runs meanwhile finds
        // no session window and does nothing with it.
        frmViewEdit* window = mFrmKiv;
        mFrmKiv = nullptr;
        window->Unload();
    }
    // 9.
    tmrRefresh->stop();
    // 10.
    mOwned.adjust.reset();
    *cancel = false;
}

void frmKivStudio::Form_Unload()
{
    // Each pointer is cleared after its menu is deleted, which lets the destructor call this
    // again.
    delete ExecuteMenu;
    ExecuteMenu = nullptr;
    delete ControlMenu;
    ControlMenu = nullptr;
    while (!TestManagerMenus.empty()) {
        delete TestManagerMenus.back();
        TestManagerMenus.pop_back();
    }
    delete NewMenu;
    NewMenu = nullptr;
}

// ---------------------------------------------------------------- connection panel

void frmKivStudio::showInterfaceFrame(int tabIndex)
{
    // Takes the tab number counted from 1. The picture is shown beside GPIB and Serial only, and
    // only while the connection view is in use, which the Connect button's own hidden flag tells.
    if (frmConnectSettings::showInterfaceGroup(tabIndex, fraGPIB, fraSerial, fraSimulate))
        fraConnectImage->setVisible(tabIndex != 3 && !cmdConnect->isHidden());
    showConnectAllowed();
}

void frmKivStudio::showConnectAllowed()
{
    // Passes on whether Simulate is the chosen tab (index 2, counted from 0) and whether the panel
    // is enabled at all, as both bear on the Connect button.
    frmConnectSettings::showSimulationFileState(fileList, cmdConnect, tabInterface->currentIndex() == 2,
                                                tabInterface->isEnabled());
}

void frmKivStudio::tabInterface_Click(int tabIndex)
{
    // The frame follows every tab change, also one made by UpdateInterface; only the user's own
    // change is stored.
    showInterfaceFrame(tabIndex);
    if (!mBypassControls)
        SaveInterfaceSettings();
}

void frmKivStudio::fillFileList(const QString& folder, const QString& selectName)
{
    // The former value is restored at the end rather than false, so a caller that has already set
    // the flag keeps its protection.
    const bool was = mFileListFilling;
    mFileListFilling = true;
    fileList->clear();
    fileList->setProperty(kPathProperty, folder);
    fileList->addItems(QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name | QDir::IgnoreCase));
    // Restored before a file is selected, because that selection is meant to run fileList_Click
    // and be stored.
    mFileListFilling = was;
    showConnectAllowed();
    if (selectName.isEmpty())
        return;
    // The name must match exactly, including case. If no file matches, none is selected and
    // nothing is stored.
    for (int i = 0; i < fileList->count(); ++i)
        if (fileList->item(i)->text() == selectName) {
            fileList->setCurrentRow(i);  // handled like the user's own choice
            break;
        }
}

void frmKivStudio::fileList_Click()
{
    if (mFileListFilling)
        return;
    SaveInterfaceSettings();
}

void frmKivStudio::UpdateInterface()
{
    frmConnectSettings* dlg = frmConnectSettings::instance();
    // The dialog reads the stored keys first; the controls here are then filled from it, so both
    // show the same settings.
    dlg->LoadSettings();
    {
        // 1. to 5.
        const bool was = mBypassControls;
        mBypassControls = true;
        dlg->showChoiceIn(numBoard, numAddress, numPort, cboBaud, cboParity, cboFlow, cboEOS, ckbAutoConnect);
        // A stored interface outside the tabs shows the default one.
        const int iface = frmConnectSettings::storedInterface();
        // The tab bar signals only a real change. If the stored tab is already current, its frame
        // has to be shown directly.
        if (tabInterface->currentIndex() == iface)
            showInterfaceFrame(iface + 1);
        else
            tabInterface->setCurrentIndex(iface);
        // Lifted before the file list is filled, so the file selected below is stored again
        // through SaveInterfaceSettings.
        mBypassControls = was;
    }
    // 6. The engine's reader takes the line settings and time-outs from the
    // same stored keys when it opens the connection.
    // 7. A selected file is taken like the user's own choice, so the stored
    // keys equal what the panel shows.
    const QString folder = dlg->fileList->property(kPathProperty).toString();
    const QListWidgetItem* sel = dlg->fileList->currentItem();
    // A current item can be one that is not selected, and such an item does not count as the
    // user's file.
    fillFileList(folder, sel && sel->isSelected() ? sel->text() : QString());
    // 8.
    showPath(lblDir, folder);
}

void frmKivStudio::SaveInterfaceSettings()
{
    // Filling the controls fires the same signals as the user does. Without this test, half-filled
    // settings would overwrite the stored ones.
    if (mBypassControls || mFileListFilling)
        return;
    frmConnectSettings::SaveSettings(this);
    // No session window exists before loading or after closing has begun; the settings are then
    // stored only.
    if (mFrmKiv)
        mFrmKiv->UpdateInterface();
}

void frmKivStudio::fileList_DblClick()
{
    cmdConnect_Click();
}

void frmKivStudio::cmdBrowse_Click()
{
    if (!mFrmKiv)
        return;
    {
        const bool was = mFileListFilling;
        // Filling the list may change its selection several times; the flag holds those back and a
        // single save follows at the end.
        mFileListFilling = true;
        mFrmKiv->UpdateBrowse(fileList, lblDir);
        mFileListFilling = was;
    }
    showConnectAllowed();
    SaveInterfaceSettings();
}

void frmKivStudio::cmdChange_Click()
{
    if (mFrmKiv)
        mFrmKiv->cmdChange_Click();
}

// Sets the height for a view and may shrink the window, whereas growToLeastSize only enlarges it.
// The width stays unless the contents need more.
void frmKivStudio::setClientHeightTwips(int twips)
{
    // Brings the least size up to date first; otherwise the hint could still describe the view
    // shown before.
    if (layout())
        layout()->activate();
    resizeClient(std::max(width(), minimumSizeHint().width()), std::max(tw(twips), minimumSizeHint().height()));
}

void frmKivStudio::growToLeastSize()
{
    // Changed texts and lists must be laid out before the hint is read, or the window would be
    // judged by its old contents.
    settleLayouts(this);
    const QSize least = minimumSizeHint();
    if (least.width() > width() || least.height() > height())
        resizeClient(std::max(width(), least.width()), std::max(height(), least.height()));
}

void frmKivStudio::resizeClient(int w, int h)
{
    // The view just shown may need more room than the one before: the window
    // takes at least its new least size, and the main window makes room.
    QWidget* frame = WindowRegistry::frameOf(this);
    if (frame == this) {
        resize(w, h);
        return;
    }
    // A maximised frame keeps its size; the layouts share out the room instead.
    if (frame->isMaximized())
        return;
    // The difference between frame and form is the border and title. With a frame 820 wide around
    // a form of 800, a wanted 900 makes the frame 920.
    frame->resize(w + (frame->width() - width()), h + (frame->height() - height()));
    WindowRegistry::keepInside(this);
}

void frmKivStudio::ShowConnectionView(bool show)
{
    // 1.
    for (QWidget* w : std::initializer_list<QWidget*>{tabInterface, fraSerial, fraGPIB, fraFile, fraSimulate,
                                                       cmdConnect, lblStatus, prgStatus, fraConnectImage, lblDir,
                                                       lblFilePath})
        w->setVisible(show);
    mConnectionView->setVisible(show);
    // A wait while connecting shows its bar below the Connect button, not on it.
    setProperty(ExchangeWait::kMakesRoomForBar, show);
    // 2.
    ckbAutoConnect->hide();
    // 3.
    if (show) {
        // The bar may still sit in the status bar, which is hidden now, so it is fetched back
        // before its value is reset.
        putProgressInConnectionView();
        // The loop above has shown all three interface frames at once in the same place. This call
        // leaves only the frame of the stored interface visible.
        UpdateInterface();
        lblStatus->clear();
        showProgressNow(0);
        setClientHeightTwips(5875);
    }
}

void frmKivStudio::ShowLiveView(bool show)
{
    // 1.
    for (int i : {0, 1, 2, 4})
        fra[i]->setVisible(show);
    // 2.
    if (!show) {
        // Hiding the view hides these two as well, but showing it does not bring them back here,
        // unlike the four frames above.
        fra[3]->hide();
        fra[5]->hide();
    }
    // 3.
    for (QWidget* w : std::initializer_list<QWidget*>{tblProgram, staStatus, staStatus1, tlbMain, cboWave[0]})
        w->setVisible(show);
    mLiveView->setVisible(show);
    // barMenus depends on whether the toolbar is shown, so the main window rebuilds its menus
    // after that has changed.
    if (frmMDI* main = frmMDI::instance())
        main->refreshMenus(this);
    // 4.
    if (optForm[2]->isChecked()) {
        // The second and third waveform lists belong to phases that exist only with form three.
        cboWave[1]->setVisible(show);
        cboWave[2]->setVisible(show);
    }
    // 5. The refresh asked for while the view was hidden fills it now that
    // it shows, and the window then takes its size from what it shows.
    if (show) {
        // Reads and clears the request in one step, so the waiting refresh is carried out once.
        if (std::exchange(mRefreshWaiting, false)) {
            // The flag is set only for the refresh below and falls back at the end of this block,
            // also if an exception is thrown. The size is set once, after it.
            QScopedValueRollback<bool> sizedHere(mSizedByLiveView, true);
            RefreshControls(0);
        }
        settleLayouts(this);
        setClientHeightTwips(7600);
    }
}

void frmKivStudio::EnableConnectionControls(bool enable)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cmdConnect, ckbAutoConnect, cmdChange, tabInterface, cboBaud,
                                                       numPort, cboEOS, cboFlow, cboParity, numBoard, numAddress})
        w->setEnabled(enable);
    // Has to follow the loop, because it reads whether the tabs are enabled and has the last word
    // on the Connect button.
    showConnectAllowed();
    lblStatus->clear();
    showProgressNow(prgStatus->minimum());
}

// ---------------------------------------------------------------- status bars

void frmKivStudio::showProgressLater(int percent)
{
    // A new value replaces the waiting one. If 10, 20 and 30 arrive within one interval, only 30
    // is drawn.
    mProgressWaiting = percent;
    // A running timer is not started again; otherwise a steady stream of values would put off the
    // display for good.
    if (!tmrProgress->isActive())
        tmrProgress->start();
}

void frmKivStudio::showProgressNow(int percent)
{
    // Stops a value still waiting from being drawn later over this newer one.
    tmrProgress->stop();
    ShowProgressValue(prgStatus, percent);
    mOwned.flushProgress(); // the owned windows' bars keep the engine's last value
}

void frmKivStudio::putProgressInConnectionView()
{
    if (prgStatus->parentWidget() == mConnectionView)
        return;
    prgStatus->setParent(mConnectionView);
    mConnectionGrid->addWidget(prgStatus, 3, 0, 1, 2);
    // Changing a widget's parent hides it, so it must be shown again.
    prgStatus->show();
}

// Moves the single progress bar into the status bar's panel. It stays hidden after the move until
// ArrangeStatusPanels shows it.
void frmKivStudio::putProgressOverPanel()
{
    StatusPanel* progress = staStatus->panel(QStringLiteral("PROGRESS"));
    if (prgStatus->parentWidget() == progress)
        return;
    mConnectionGrid->removeWidget(prgStatus);
    prgStatus->setParent(progress);
    auto* lay = qobject_cast<QHBoxLayout*>(progress->layout());
    // The panel gets its layout on the first move and keeps it for later ones.
    if (!lay) {
        lay = new QHBoxLayout(progress);
        lay->setContentsMargins(tw(30), tw(65), tw(30), tw(35));
    }
    lay->addWidget(prgStatus);
}

// Switches the lower status bar between its idle panels and the pair PROGRESS and STATUS, which
// take their place while the engine is busy. Both directions may be repeated without harm, since
// each sets every panel outright.
void frmKivStudio::ArrangeStatusPanels(bool busy)
{
    if (busy) {
        // 1.
        setCursor(Qt::WaitCursor);
        // 2.
        for (const QString& k : StudioStatus::idlePanelKeys())
            staStatus->panel(k)->setPanelVisible(false);
        // 3.
        staStatus->panel(QStringLiteral("PROGRESS"))->setPanelVisible(true);
        // 4.
        StatusPanel* status = staStatus->panel(QStringLiteral("STATUS"));
        status->setPanelText(QString());
        status->setToolTip(QString());
        status->setPanelVisible(true);
        // 5.
        showProgressNow(prgStatus->minimum());
        // The bar has just been set to its minimum, so it does not appear here with the value of
        // an earlier task.
        putProgressOverPanel();
        prgStatus->setProperty("flat", true);
        prgStatus->show();
        return;
    }
    // 1.
    for (const QString& k : StudioStatus::idlePanelKeys())
        staStatus->panel(k)->setPanelVisible(true);
    // 2.
    staStatus->panel(QStringLiteral("PROGRESS"))->setPanelVisible(false);
    staStatus->panel(QStringLiteral("STATUS"))->setPanelVisible(false);
    // In the connection view the bar is part of the page and stays visible; only a bar that sits
    // in the status bar is hidden.
    if (prgStatus->parentWidget() != mConnectionView)
        prgStatus->hide();
    // 3.
    unsetCursor();
}

void frmKivStudio::staStatus_PanelClick(StatusPanel* panel)
{
    // A click on a disabled panel does nothing.
    if (!panel || !panel->panelEnabled())
        return;
    sessionPanelClick(panel->key());
}

void frmKivStudio::sessionPanelClick(const QString& key)
{
    // The panel's key decides where the click goes: to the engine, to the session window's Probe
    // page, or nowhere.
    switch (StudioStatus::panelAction(key)) {
    case StudioStatus::PanelAction::Engine:
        StudioStatus::ClickLitLamp(engine(), key);
        break;
    case StudioStatus::PanelAction::Capture:
        if (!mFrmKiv)
            break;
        mFrmKiv->SelectTab(QStringLiteral("Probe"));
        // A session window that is not yet in a frame of the main window has to be shown first;
        // one that already has a frame is only activated.
        if (!qobject_cast<QMdiSubWindow*>(mFrmKiv->parentWidget()))
            mFrmKiv->ShowWindow();
        ActivateForm(mFrmKiv);
        break;
    case StudioStatus::PanelAction::Nothing:
        break;
    }
}
