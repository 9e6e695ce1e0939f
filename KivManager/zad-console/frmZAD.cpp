/*
 * Builds the ZAD console and joins its parts: the controller engine, four instrument windows, two
 * result documents, the models file and the run engine that drives them. A connect button leads
 * through connectToggled to the instrument, whose state comes back through ShowConnectState;
 * mBypassEvent keeps that answer from being taken for a new press. Start hands control to mRun,
 * which may process window events while it works, so this window can be asked to close, or be
 * gone, before the call returns. Instrument errors are kept in mState for the run. Unload takes
 * everything down once, on close or in the destructor.
 */
#include "frmZAD.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ComboLists.h"
#include "ControllerEngine.h"
#include "DaqGraph.h"
#include "DialogService.h"
#include "EngineConnect.h"
#include "ExchangeWait.h"
#include "GridKeys.h"
#include "KivError.h"
#include "LinkControls.h"
#include "LinkReader.h"
#include "NumberText.h"
#include "SimLink.h"
#include "Twips.h"
#include "VisaSessionFactory.h"
#include "WindowRegistry.h"
#include "WrappingLabel.h"
#include "ZadBench.h"
#include "ZadCalibrationWiring.h"
#include "ZadConsoleRun.h"
#include "ZadEngine.h"
#include "ZadMonotonicClock.h"
#include "ZadLoadAdapter.h"
#include "ZadModelAdapter.h"
#include "ZadOscillatorAdapter.h"
#include "ZadStepAdapters.h"
#include "ZadDialogs.h"
#include "ZadGuestInputHold.h"
#include "clsKiv.h"
#include "frmDaq6133.h"
#include "frmHp34401.h"
#include "frmKivOsc.h"
#include "frmLoad.h"
#include "frmMDI.h"
#include "frmViewEdit.h"
#include "frmZADResults.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

// The resource macro cannot be used inside a namespace, so this helper stands before the unnamed
// one. Calling it again is harmless, which lets the static picture functions work before a console
// exists.
static void initZadResources()
{
    Q_INIT_RESOURCE(zad_console);
}

namespace {

const QColor kYellow(255, 255, 0);
const QColor kGreen(0, 255, 0);

// The name of the interface in use, as the session window shows it.
QString interfaceDescription(const QString& resource)
{
    // A simulation file is shown by its name without folder and last extension: a file unit5 in
    // some folder reads SIM::unit5. Other resources are shown as they are.
    if (ZadInterface::isSimulationFile(resource))
        return QStringLiteral("SIM::") + QFileInfo(resource).completeBaseName();
    return resource;
}

// An instrument's identity: a long one goes on over more lines (the row
// grows), never wider than the column, so the whole of it is readable.
QLabel* identityLabel(const QString& name)
{
    auto* l = new WrappingLabel(QStringLiteral("Disconnected"));
    l->setObjectName(name);
    l->setMinimumWidth(Twips::toPixels(2400));
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

} // namespace

// ---------------------------------------------------------------- LitToggle

LitToggle::LitToggle(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCheckable(true);
    setAutoFillBackground(true);
    connect(this, &QPushButton::toggled, this, [this] { restyle(); });
    // The toggled signal has not fired yet, so the unlit colours are set once by hand.
    restyle();
}

void LitToggle::setLitColor(const QColor& color)
{
    mLit = color;
    restyle();
}

void LitToggle::restyle()
{
    // The unlit colours come from the application's palette, because the button's own palette may
    // still hold the lit ones from the last call. Lit text is black so that it can be read on the
    // yellow and green used here.
    QPalette p = palette();
    const QPalette base = QApplication::palette(this);
    p.setColor(QPalette::Button, isChecked() ? mLit : base.color(QPalette::Button));
    p.setColor(QPalette::ButtonText, isChecked() ? QColor(Qt::black) : base.color(QPalette::ButtonText));
    setPalette(p);
    update();
}

// ---------------------------------------------------------------- graph

ZadGraphView::ZadGraphView(QWidget* parent) : QWidget(parent), mGraph(std::make_unique<DaqGraph>())
{
    setObjectName(QStringLiteral("graph"));
    mGraph->plots.clear();
    const QColor colours[3] = {QColor(200, 0, 0), QColor(0, 140, 0), QColor(0, 0, 200)};
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    // The order matters: the phase graph adapter addresses these plots as 1 to 3, so "Phase A" is
    // plot 1. "Volts" names the axis they are drawn against.
    for (int p = 0; p < 3; ++p)
        mGraph->plots.append(DaqPlot{QLatin1String(names[p]), QStringLiteral("Volts"), colours[p], {}, true});
    mGraph->cursors.clear();
    // The cursors are named "1" to "3" because they are looked up by their number written as text.
    for (int c = 1; c <= 3; ++c)
        mGraph->cursors.append(DaqCursor{QString::number(c)});
    setMinimumSize(Twips::toPixels(2400), Twips::toPixels(1200));
}

ZadGraphView::~ZadGraphView() = default;

void ZadGraphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    mGraph->paint(p, rect());
}

// ---------------------------------------------------------------- pictures

QStringList frmZAD::imgStatusKeys()
{
    // Each base name gives two keys, such as PASS and PASS_ICON, so the list has twelve.
    QStringList keys;
    for (const char* k : {"PASS", "FAIL", "WARN", "CANCEL", "TOL", "INFO"})
        keys << QLatin1String(k) << QLatin1String(k) + QStringLiteral("_ICON");
    return keys;
}

QPixmap frmZAD::imgStatus(const QString& key)
{
    initZadResources();
    // An unknown key gives a null pixmap without a try at loading, so a cell asked to show it
    // simply has no picture.
    if (!imgStatusKeys().contains(key))
        return {};
    return QPixmap(QStringLiteral(":/zad/images/") + key + QStringLiteral(".png"));
}

QPixmap frmZAD::checkPicture(int state)
{
    initZadResources();
    // States outside 1 to 4 give a null pixmap, which leaves the step's cell without a check
    // picture.
    if (state < 1 || state > 4)
        return {};
    return QPixmap(QStringLiteral(":/zad/images/check%1.png").arg(state));
}

// ---------------------------------------------------------------- building

frmZAD::frmZAD(QWidget* parent) : QWidget(parent)
{
    initZadResources();
    setObjectName(QStringLiteral("frmZAD"));
    // The main window's Window list finds the console among the open windows.
    WindowRegistry::add(this);
    setWindowTitle(QStringLiteral("ZAD"));
    // An accepted close deletes the window, so both closeEvent and the destructor reach Unload;
    // its own flag makes the second call do nothing.
    setAttribute(Qt::WA_DeleteOnClose);
    mInterface = ZadInterface::stored();

    // The engine is shared because a session window opened over it may live longer than the
    // console.
    mEngine = std::make_shared<ControllerEngine>();
    // The run's session is live: what the run sets goes to the controller.
    mEngine->session().mode = 2;
    mEngine->session().editable = true;
    mEngine->setReader(std::make_unique<LinkReader>());
    // A status poll that fails during a run is not the step's error: the
    // step's own exchanges say whether the controller answers, and a
    // shutdown the poll hears reaches the run as such (ShutDown below).
    mConnect = std::make_unique<EngineConnect>(*mEngine, [this](const QString& text, long) {
        if (!running())
            mFrmKiv_Error(text, QDateTime::currentDateTime());
    });
    // The run operates the controller's settings and keys over its link, as
    // the session window's controls would; a failure is the controller's
    // error.
    mKivControls = std::make_unique<LinkControls>(*mEngine, [this](const QString& text, long) {
        mFrmKiv_Error(text, QDateTime::currentDateTime());
    });
    mEngine->bindControls(mKivControls.get());
    // A failure the session window over the controller reports (its keys,
    // its cells) is the controller's error; a run reports its own.
    connect(mEngine.get(), &ControllerEngine::Error, this, [this](const QString& text, const QDateTime& when) {
        if (!running())
            mFrmKiv_Error(text, when);
    });
    // While the controller is awaited the window repaints, its timers run
    // and Escape (or the bar's Cancel) ends the wait.
    mKivWait = new ExchangeWait(this);
    if (clsKiv* kiv = mEngine->reader()->mKiv(); kiv && kiv->visa)
        kiv->visa->setWaitHook(mKivWait->hook());
    // A shutdown the controller reports (to the status poll, too) lights
    // the controller's lamp as its session window does, so a session
    // window over it shows the lamp lit until the shutdown is cleared.
    connect(mEngine->reader(), &SessionReader::ShutDown, this, [this](int status) {
        if (!status)
            return;
        mEngine->lamps().LightShutdown();
        mFrmKiv_Shutdown();
    });
    // The bench gets a way to ask for the simulated controller instead of a pointer, since a
    // reconnect may change which one it is.
    mBench = std::make_unique<ZadBench>([this] { return controllerSimulator(); });

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(buildEntries());
    left->addWidget(buildConnections());
    left->addStretch(1);
    top->addLayout(left, 0);
    top->addWidget(buildSteps(), 1);

    tmrElapsed = new QTimer(this);
    tmrElapsed->setObjectName(QStringLiteral("tmrElapsed"));
    tmrElapsed->setInterval(1000);

    // This has to come before the wiring: the adapters and the wiring take the load, oscillator
    // and result windows as they are at that moment, and would get null otherwise.
    buildInstruments();
    mClock = std::make_unique<ZadMonotonicClock>();
    mRunConsole = std::make_unique<ZadConsoleRun>(*this);
    // The wiring carries plain pointers. What they point to belongs to this window's members,
    // which have to stay alive as long as the run engine uses them.
    ZadWiring wiring;
    wiring.console = mRunConsole.get();
    wiring.data = mData.data();
    wiring.report = mReport.data();
    wiring.clock = mClock.get();
    mLoadAdapter = std::make_unique<ZadLoadAdapter>(mLoad.data());
    wiring.load = mLoadAdapter.get();
    mOscAdapter = std::make_unique<ZadAuxAmOscillator>(mOsc.data()); // with the AUX and AM signal
    wiring.oscillator = mOscAdapter.get();
    mModelAdapter = std::make_unique<ZadModelAdapter>(mModels);
    wiring.model = mModelAdapter.get();
    ZadCalibrationWiring::wire(*this, wiring); // digitizer, session values, kFactors, station
    // multimeter, phase and capture steps
    mRunMeter = std::make_unique<ZadMultimeterWindow>([this] { return mFrmHp34401(); });
    wiring.multimeter = mRunMeter.get();
    mRun = std::make_unique<ZadEngine>(wiring);
    // The timer is made above but its handler goes to mRun, so it is connected after mRun exists.
    connect(tmrElapsed, &QTimer::timeout, this, [this] { mRun->tmrElapsed_Timer(); });
    // The documents show the window's own status pictures.
    for (frmZADResults* r : {mData.data(), mReport.data()})
        r->content().setIconSource([](const QString& key) { return imgStatus(key).toImage(); });

    // The grid takes its step names from mRun, so it is filled after the run engine is made.
    fillGrid();
    ShowAdjustPanel(false);
    resize(Twips::toPixels(12600), Twips::toPixels(7800));
    // A models file that cannot be opened does not stop the console: the reason appears in the
    // status line and the model list stays empty.
    LoadModels();
    // The keyboard starts in the first entry when the window first shows.
    cbo[0]->setFocus();
}

frmZAD::~frmZAD()
{
    // Covers a console that is deleted without being closed first; after a close this does
    // nothing.
    Unload();
    WindowRegistry::remove(this);
}

QWidget* frmZAD::buildEntries()
{
    auto* box = new QGroupBox(QStringLiteral("Unit"));
    box->setObjectName(QStringLiteral("fraUnit"));
    auto* g = new QGridLayout(box);
    // Alt+F, Alt+W, Alt+R and Alt+H open the main window's menus: the
    // console's own keys use other letters.
    const char* captions[4] = {"&Technician:", "&Serial Number:", "Work Or&der:", "&Model:"};
    const char* keys[3] = {"Technician", "Serial Number", "Work Order"};
    for (int i = 0; i < 4; ++i) {
        auto* c = new QComboBox;
        c->setObjectName(QStringLiteral("cbo%1").arg(i));
        // Technician, serial number and work order can be typed; the model can only be picked from
        // the list, since it must exist in the models file.
        c->setEditable(i < 3);
        // A long item never widens the window.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(16);
        c->setInsertPolicy(QComboBox::NoInsert);
        cbo[i] = c;
        auto* l = new QLabel(QLatin1String(captions[i]));
        l->setBuddy(c);
        g->addWidget(l, i, 0);
        g->addWidget(c, i, 1);
        // These three keep a stored list of earlier entries. The fourth is filled by LoadModels
        // and has neither a stored list nor the Import and Export menu.
        if (i < 3) {
            SetComboListAddress(c, QStringLiteral("ZAD"), QLatin1String(keys[i]));
            LoadComboListSetting(c, QString());
            // The list's own menu (Import, Export) in place of the text
            // field's, by mouse or by the menu key.
            for (QWidget* w : std::initializer_list<QWidget*>{c, c->lineEdit()}) {
                w->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(w, &QWidget::customContextMenuRequested, this,
                        [this, i, w](const QPoint& at) { showComboListMenu(i, w->mapToGlobal(at)); });
            }
        }
    }
    // The activated signal comes from the operator's choice alone, so filling or clearing the list
    // in code does not select a model.
    connect(cbo[3], &QComboBox::activated, this, &frmZAD::modelChosen);
    cmdEditModel = new QPushButton(QStringLiteral("&Edit Model..."));
    cmdEditModel->setObjectName(QStringLiteral("cmdEditModel"));
    connect(cmdEditModel, &QPushButton::clicked, this, &frmZAD::cmdEditModel_Click);
    g->addWidget(cmdEditModel, 4, 1, Qt::AlignRight);

    ckbOscPots = new QCheckBox(QStringLiteral("Osc &Gain Pot"));
    ckbOscPots->setObjectName(QStringLiteral("ckbOscPots"));
    ckbCurrLimitPot = new QCheckBox(QStringLiteral("C&urrent Limit Pot"));
    ckbCurrLimitPot->setObjectName(QStringLiteral("ckbCurrLimitPot"));
    ckbTolError = new QCheckBox(QStringLiteral("Stop o&n Tol Error"));
    ckbTolError->setObjectName(QStringLiteral("ckbTolError"));
    g->addWidget(ckbOscPots, 5, 0, 1, 2);
    g->addWidget(ckbCurrLimitPot, 6, 0, 1, 2);
    g->addWidget(ckbTolError, 7, 0, 1, 2);
    return box;
}

QWidget* frmZAD::buildConnections()
{
    auto* box = new QGroupBox(QStringLiteral("Instruments"));
    box->setObjectName(QStringLiteral("fraInstruments"));
    auto* g = new QGridLayout(box);
    // The rows hold the addresses of the member pointers, so one loop can create the five buttons
    // and labels and store them in the members.
    struct Row {
        LitToggle** button;
        QLabel** label;
        const char* caption;
        const char* name;
        const char* labelName;
    };
    const Row rows[5] = {{&cmdKivConnect, &lblKivIdn, "&KIV", "cmdKivConnect", "lblKivIdn"},
                         {&cmdDaqConnect, &lblDaqIdn, "DAQ &6133", "cmdDaqConnect", "lblDaqIdn"},
                         {&cmdHpConnect, &lblHpIdn, "HP &34401", "cmdHpConnect", "lblHpIdn"},
                         {&cmdKivOscConnect, &lblKivOscIdn, "KIV &Osc", "cmdKivOscConnect", "lblKivOscIdn"},
                         {&cmdLoadConnect, &lblLoadIdn, "&Load", "cmdLoadConnect", "lblLoadIdn"}};
    int r = 0;
    for (const Row& row : rows) {
        auto* b = new LitToggle(QLatin1String(row.caption));
        b->setObjectName(QLatin1String(row.name));
        b->setMinimumWidth(Twips::toPixels(1300));
        *row.button = b;
        *row.label = identityLabel(QLatin1String(row.labelName));
        g->addWidget(b, r, 0);
        g->addWidget(*row.label, r, 1);
        // This signal also fires when code checks the button. connectToggled tells the two apart
        // by mBypassEvent.
        connect(b, &QPushButton::toggled, this, [this, b](bool on) { connectToggled(b, on); });
        ++r;
    }
    lblInterface = new QLabel;
    lblInterface->setObjectName(QStringLiteral("lblInterface"));
    // With the width ignored, a long resource name is cut off instead of widening the window.
    lblInterface->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    g->addWidget(lblInterface, r++, 0, 1, 2);
    cmdInterface = new QPushButton(QStringLiteral("&Interface..."));
    cmdInterface->setObjectName(QStringLiteral("cmdInterface"));
    cmdPath = new QPushButton(QStringLiteral("&Path..."));
    cmdPath->setObjectName(QStringLiteral("cmdPath"));
    cmdKivSettings = new QPushButton(QStringLiteral("KI&V Settings..."));
    cmdKivSettings->setObjectName(QStringLiteral("cmdKivSettings"));
    connect(cmdInterface, &QPushButton::clicked, this, &frmZAD::cmdInterface_Click);
    connect(cmdPath, &QPushButton::clicked, this, &frmZAD::cmdPath_Click);
    connect(cmdKivSettings, &QPushButton::clicked, this, &frmZAD::cmdKivSettings_Click);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdInterface);
    buttons->addWidget(cmdPath);
    buttons->addWidget(cmdKivSettings);
    buttons->addStretch(1);
    g->addLayout(buttons, r, 0, 1, 2);
    g->setColumnStretch(1, 1);
    return box;
}

QWidget* frmZAD::buildSteps()
{
    auto* area = new QWidget;
    auto* v = new QVBoxLayout(area);
    v->setContentsMargins(0, 0, 0, 0);

    // The grid, the status line and the run buttons share this one widget, so that ShowAdjustPanel
    // can exchange the whole of it for the adjustment frame.
    mStepsArea = new QWidget;
    auto* sv = new QVBoxLayout(mStepsArea);
    sv->setContentsMargins(0, 0, 0, 0);
    gridActions = new QTableWidget(ZadConsoleState::kLastStep, 3);
    gridActions->setObjectName(QStringLiteral("gridActions"));
    gridActions->setHorizontalHeaderLabels({QStringLiteral("Step"), QStringLiteral("Test Description"),
                                            QStringLiteral("Status/Result")});
    gridActions->verticalHeader()->hide();
    gridActions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridActions->setSelectionMode(QAbstractItemView::SingleSelection);
    gridActions->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridActions->horizontalHeader()->setStretchLastSection(true);
    gridActions->setColumnWidth(0, Twips::toPixels(1000));
    gridActions->setColumnWidth(1, Twips::toPixels(3000));
    gridActions->setMinimumHeight(Twips::toPixels(1600));
    // In an item view the mouse events arrive at the viewport, not at the table itself, so the
    // filter is installed there.
    gridActions->viewport()->installEventFilter(this);
    GridKeys* keys = GridKeys::install(gridActions);
    keys->setToggleCell([this](const QModelIndex& cell) {
        // The grid counts rows from 0 and the console's steps from 1. The state is compared before
        // and after, so a row whose state did not change is not redrawn.
        const int row = cell.row() + 1;
        const int before = mState.CheckBoxState(row);
        const int after = mState.toggle(row);
        if (after != before)
            CellCheckbox(after, row);
        return true;
    });
    sv->addWidget(gridActions, 1);
    // A long message (a missing file's path) goes on over more lines.
    lblStatus = new WrappingLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sv->addWidget(lblStatus);
    prgStatus = new QProgressBar;
    prgStatus->setObjectName(QStringLiteral("prgStatus"));
    prgStatus->setRange(0, 100);
    prgStatus->setValue(0);
    sv->addWidget(prgStatus);
    auto* run = new QHBoxLayout;
    cmdStart = new QPushButton(QStringLiteral("St&art"));
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Cancel is pressed while a run holds the window's work.
    cmdCancel->setProperty("takesClicksWhileWaiting", true);
    connect(cmdStart, &QPushButton::clicked, this, &frmZAD::cmdStart_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmZAD::cmdCancel_Click);
    run->addStretch(1);
    run->addWidget(cmdStart);
    run->addWidget(cmdCancel);
    sv->addLayout(run);
    v->addWidget(mStepsArea, 1);

    fraAdjust = new QGroupBox(QStringLiteral("Pot Adjustment"));
    fraAdjust->setObjectName(QStringLiteral("fraAdjust"));
    auto* av = new QVBoxLayout(fraAdjust);
    lblAdjust = new QLabel;
    lblAdjust->setObjectName(QStringLiteral("lblAdjust"));
    lblAdjust->setWordWrap(true);
    lblResults = new QLabel;
    lblResults->setObjectName(QStringLiteral("lblResults"));
    lblResults->setWordWrap(true);
    QFont big = lblResults->font();
    // The readings are shown half as large again as the normal text: 9 points become 13.5.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    lblResults->setFont(big);
    cmdOK = new QPushButton(QStringLiteral("OK"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    connect(cmdOK, &QPushButton::clicked, this, &frmZAD::cmdOK_Click);
    av->addWidget(lblAdjust);
    av->addWidget(lblResults, 1);
    av->addWidget(cmdOK, 0, Qt::AlignRight);
    v->addWidget(fraAdjust, 1);

    auto* pictures = new QHBoxLayout;
    pictGraph = new QLabel;
    pictGraph->setObjectName(QStringLiteral("pictGraph"));
    pictGraph->hide();
    graph = new ZadGraphView;
    pictures->addWidget(graph, 1);
    pictures->addWidget(pictGraph);
    v->addLayout(pictures);
    return area;
}

void frmZAD::fillGrid()
{
    // Step 1 goes into grid row 0. The items are made once here, and later changes of text or
    // picture go into these same items.
    for (int row = 1; row <= ZadConsoleState::kLastStep; ++row) {
        auto* step = new QTableWidgetItem(mState.stepCellText(row));
        step->setIcon(checkPicture(mState.CheckBoxState(row)));
        gridActions->setItem(row - 1, 0, step);
        gridActions->setItem(row - 1, 1, new QTableWidgetItem(mRun->mStepNames.value(row)));
        gridActions->setItem(row - 1, 2, new QTableWidgetItem);
    }
    // The step column shows its indent, number and picture whole.
    // (measured on the widest number: a view measures only the rows it shows)
    const QFontMetrics fm(gridActions->font());
    const int picture = std::max(gridActions->iconSize().width(), checkPicture(1).width());
    // The width is that of the last step's text plus the picture and four average characters as
    // margin. The heading sets the lower limit below.
    const int width = fm.horizontalAdvance(mState.stepCellText(ZadConsoleState::kLastStep)) + picture +
                      4 * fm.averageCharWidth();
    gridActions->setColumnWidth(0, std::max(width, gridActions->horizontalHeader()->sectionSizeHint(0)));
    gridActions->setCurrentCell(0, 0);
}

void frmZAD::buildInstruments()
{
    // The board is chosen inside the lambda, from mInterface as it is at the time of the call, so
    // a changed interface takes effect without a new load window. Without the bench the absent
    // board stands in, so the pointer handed back is not null.
    mLoad = new frmLoad(std::make_unique<SwitchedIoBoard>([this]() -> DigitalIoBoard* {
        static AbsentDigitalIoBoard absent;
        if (mInterface.load == ZadInterface::bench())
            return &mBench->loadBoard();
        return &absent;
    }));
    mDaq = new frmDaq6133(std::make_unique<SwitchedDigitizer>([this]() -> Digitizer* {
        static AbsentDigitizer absent;
        if (mInterface.daq == ZadInterface::bench())
            return &mBench->digitizer();
        return &absent;
    }));
    mHp = new frmHp34401;
    mOsc = new frmKivOsc;
    // The second argument says whether the lookup is for the oscillator; false here means the
    // multimeter.
    mHp->controller().setTransportLookup(lookupFor(QString(), false));
    mOsc->controller().setTransportLookup(lookupFor(QString(), true));

    // Errors and states of the instrument windows come back as signals, so a connect started by a
    // button and one started from the instrument's own window update the console in the same way.
    connect(mLoad, &InstrumentWindow::Error, this, &frmZAD::mFrmLoad_Error);
    connect(mDaq, &InstrumentWindow::Error, this, &frmZAD::mFrmDaq6133_Error);
    connect(mHp, &InstrumentWindow::Error, this, &frmZAD::mFrmHp34401_Error);
    connect(mOsc, &InstrumentWindow::Error, this, &frmZAD::mFrmKivOsc_Error);
    connect(mLoad, &InstrumentWindow::ConnectState, this,
            [this](int s) { ShowConnectState(cmdLoadConnect, lblLoadIdn, s); });
    connect(mDaq, &InstrumentWindow::ConnectState, this,
            [this](int s) { ShowConnectState(cmdDaqConnect, lblDaqIdn, s); });
    connect(mHp, &InstrumentWindow::ConnectState, this,
            [this](int s) { ShowConnectState(cmdHpConnect, lblHpIdn, s); });
    connect(mOsc, &InstrumentWindow::ConnectState, this,
            [this](int s) { ShowConnectState(cmdKivOscConnect, lblKivOscIdn, s); });
    connect(mHp, &frmHp34401::StatusMessage, this, &frmZAD::mFrmHp34401_StatusMessage);

    mData = new frmZADResults(ZadResultFile::Kind::Data);
    mReport = new frmZADResults(ZadResultFile::Kind::Report);
}

std::function<std::shared_ptr<VisaTransport>(const QString&)> frmZAD::lookupFor(const QString&, bool oscillator)
{
    // The choice is read at each open: the interface may change between.
    return [this, oscillator](const QString& name) -> std::shared_ptr<VisaTransport> {
        // A simulation file chosen for the oscillator, or the bench chosen for the meter, decides
        // before the name is looked at. In the remaining cases the name is resolved through the
        // shared VISA factory.
        if (oscillator && ZadInterface::isSimulationFile(mInterface.osc))
            return mBench->oscillator(mInterface.osc);
        if (!oscillator && mInterface.hp == ZadInterface::bench())
            return mBench->meterTransport();
        return VisaSessionFactory::global().transportFor(name);
    };
}

SimController* frmZAD::controllerSimulator() const
{
    // Asked of the engine each time: a reconnect gives it a new link.
    if (SessionReader* r = mEngine->reader())
        if (clsKiv* kiv = r->mKiv())
            return SimLink::of(*kiv);
    // Without a reader or a link there is no simulated controller, and the caller has to expect
    // null.
    return nullptr;
}

// ---------------------------------------------------------------- held windows

ControllerEngine& frmZAD::mFrmKiv() const
{
    return *mEngine;
}

namespace {
template <class W>
W* held(const QPointer<W>& w, const char* name)
{
    // A window that is gone becomes a KivError naming it, so the accessors below return a usable
    // pointer or do not return at all.
    if (!w)
        throw KivError(KivErr::BadData, QStringLiteral("ZAD"),
                       QStringLiteral("The window \"%1\" does not exist.").arg(QLatin1String(name)));
    return w.data();
}
} // namespace

frmLoad* frmZAD::mFrmLoad() const { return held(mLoad, "frmLoad"); }
frmDaq6133* frmZAD::mFrmDaq6133() const { return held(mDaq, "frmDaq6133"); }
frmHp34401* frmZAD::mFrmHp34401() const { return held(mHp, "frmHp34401"); }
frmKivOsc* frmZAD::mFrmKivOsc() const { return held(mOsc, "frmKivOsc"); }
frmZADResults* frmZAD::mFrmData() const { return held(mData, "frmZADResults"); }
frmZADResults* frmZAD::mFrmReport() const { return held(mReport, "frmZADResults"); }

// Unlike mFrmData() and mFrmReport(), these two give null once the window is gone, so the caller
// has to test the result.
ZadResultsWindow* frmZAD::dataDocument() const { return mData.data(); }
ZadResultsWindow* frmZAD::reportDocument() const { return mReport.data(); }

QComboBox* frmZAD::comboBox(int index) const
{
    return index >= 0 && index < 4 ? cbo[index] : nullptr;
}

QWidget* frmZAD::OpenSessionWindow()
{
    // A guest of the console's session: the run keeps working the
    // controller with the console's own controls and hears its errors, and
    // closing the window leaves the controller connected.
    auto* w = new frmViewEdit(mEngine, frmViewEdit::Guest{});
    // Its keys wait while the shared link owes the run a reply.
    new ZadGuestInputHold(w, [engine = std::weak_ptr<ControllerEngine>(mEngine)] {
        // The engine is held weakly so that this check does not keep it alive by itself. Without
        // an engine, reader or link no reply can be owed, and the answer is false.
        const auto e = engine.lock();
        SessionReader* reader = e ? e->reader() : nullptr;
        const clsKiv* kiv = reader ? reader->mKiv() : nullptr;
        return kiv && kiv->ReplyOwed();
    });
    // The list holds guarded pointers: a session window that is deleted turns null here and does
    // not have to report its end.
    mSessionWindows.append(w);
    w->ShowGuestSession();
    return w;
}

void frmZAD::cmdKivSettings_Click()
{
    if (!mEngine->connected()) {
        MsgBox(QStringLiteral("Connect the KIV first."), vbInformation, QStringLiteral("KIV Settings"));
        return;
    }
    // One window: a second press brings it forward.
    for (const QPointer<QWidget>& w : mSessionWindows)
        if (w && w->isVisible()) {
            WindowRegistry::activate(w);
            return;
        }
    WindowRegistry::activate(OpenSessionWindow());
}

void frmZAD::closeSessionWindows()
{
    // close() may leave the deletion to a later turn of the event loop. Such a window stays in the
    // list for now, turns null by itself and is dropped by a later call.
    for (const QPointer<QWidget>& w : std::as_const(mSessionWindows))
        if (w)
            w->close();
    mSessionWindows.removeAll(QPointer<QWidget>());
}

void frmZAD::Cleanup()
{
    // Instrument windows are hidden through their frames; one without a frame of its own is left
    // as it is.
    for (QWidget* w : std::initializer_list<QWidget*>{mLoad, mDaq, mHp, mOsc})
        if (w)
            if (QWidget* frame = WindowRegistry::frameOf(w); frame && frame != w)
                frame->hide();
    for (frmZADResults* r : {mData.data(), mReport.data()}) {
        if (!r)
            continue;
        QWidget* frame = WindowRegistry::frameOf(r);
        // A result window without a frame has not been placed yet, so it is shown beside the
        // others; one that has a frame just needs the frame shown.
        if (!frame || frame == r)
            WindowRegistry::showBeside(r);
        else
            frame->show();
    }
    // The console is activated last, because showing the result windows could otherwise leave one
    // of them in front.
    WindowRegistry::activate(this);
}

// ---------------------------------------------------------------- grid

int frmZAD::currentStepRow() const
{
    // The grid reports -1 when it has no current row, so 0 here means that no step is current.
    return gridActions->currentRow() + 1;
}

void frmZAD::setCurrentStepRow(int row)
{
    // The current column is kept. It is -1 when no cell is current, and column 0 is then used,
    // since a negative column would clear the current cell.
    if (row >= 1 && row <= ZadConsoleState::kLastStep)
        gridActions->setCurrentCell(row - 1, std::max(0, gridActions->currentColumn()));
}

void frmZAD::CellCheckbox(int state, int row)
{
    // The state decides first: if it refuses the change, the picture stays as it is, and grid and
    // state keep agreeing.
    if (!mState.setCheckState(row, state))
        return;
    if (row < 1 || row > ZadConsoleState::kLastStep)
        return;
    // The current cell and selection stay where they are.
    if (QTableWidgetItem* item = gridActions->item(row - 1, 0))
        item->setIcon(checkPicture(state));
    gridActions->viewport()->update();
}

QString frmZAD::stepText(int row, int column) const
{
    // A row or column outside the grid has no item and reads as an empty text.
    const QTableWidgetItem* item = gridActions->item(row - 1, column);
    return item ? item->text() : QString();
}

void frmZAD::setStepText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = gridActions->item(row - 1, column))
        item->setText(text);
}

QString frmZAD::stepPicture(int row, int column) const
{
    // Column 0 shows the check picture, which belongs to the check state and is set by
    // CellCheckbox, so it has no status key to report.
    const QTableWidgetItem* item = column != 0 ? gridActions->item(row - 1, column) : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void frmZAD::setStepPicture(int row, int column, const QString& key)
{
    QTableWidgetItem* item = column != 0 ? gridActions->item(row - 1, column) : nullptr;
    if (!item)
        return;
    // The key is stored beside the icon because a name cannot be read back from an icon;
    // stepPicture returns this value. An empty key removes the picture.
    item->setData(Qt::UserRole, key);
    item->setIcon(key.isEmpty() ? QIcon() : QIcon(imgStatus(key)));
}

bool frmZAD::eventFilter(QObject* watched, QEvent* e)
{
    // A click on a row's check picture toggles the step (1 and 2 only).
    if (watched == gridActions->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        const QModelIndex cell = gridActions->indexAt(m->position().toPoint());
        if (cell.isValid() && cell.column() == 0) {
            const QRect r = gridActions->visualRect(cell);
            // The clickable part is the icon's width plus 8 pixels. With a cell starting at 0 and
            // an icon 16 wide, a press at x = 24 toggles the step and one at 25 just selects the
            // row.
            const int iconRight = r.left() + gridActions->iconSize().width() + 8;
            if (m->position().toPoint().x() <= iconRight) {
                const int row = cell.row() + 1;
                const int before = mState.CheckBoxState(row);
                const int after = mState.toggle(row);
                if (after != before)
                    CellCheckbox(after, row);
            }
        }
    }
    // The event is passed on even after a toggle, so the click still makes its row the current
    // one.
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------- status

void frmZAD::ShowAdjustPanel(bool show)
{
    // The panel and the step controls take turns in the same place; exactly one of the two is
    // visible after this call.
    fraAdjust->setVisible(show);
    cmdOK->setVisible(show);
    for (QWidget* w : std::initializer_list<QWidget*>{lblStatus, prgStatus, cmdCancel, cmdStart, gridActions})
        w->setVisible(!show);
    // The panel takes the room of the step controls, not half of it.
    mStepsArea->setVisible(!show);
    // Cleared in both directions, so that an OK given for one adjustment cannot answer the next
    // one.
    mState.mOperatorOK = false;
    if (show)
        cmdOK->setFocus();
}

void frmZAD::showAdjustment(const QString& instruction, const QString& readings)
{
    lblAdjust->setText(instruction);
    lblResults->setText(readings);
}

void frmZAD::cmdOK_Click()
{
    // This just leaves a mark. A step learns of it by asking operatorOK(), so the step has to let
    // window events run while it waits.
    mState.mOperatorOK = true;
}

// ---------------------------------------------------------------- run

void frmZAD::cmdCancel_Click()
{
    // A run that waits for an instrument's reply stops waiting now, not at
    // the instrument's time-out.
    bool endedAWait = false;
    // The meter and oscillator windows may be gone already, and their entry is then null and
    // skipped. More than one wait can be open, so the loop does not stop at the first.
    for (ExchangeWait* wait : {mKivWait, mHp ? mHp->exchangeWait() : nullptr, mOsc ? mOsc->exchangeWait() : nullptr})
        if (wait && wait->waiting()) {
            wait->cancel();
            endedAWait = true;
        }
    // The run is told about the cancel even when nothing was waiting, and learns from the flag
    // whether a wait was cut short.
    mRun->cmdCancel_Click(endedAWait);
}

bool frmZAD::running() const
{
    // The constructor sets up error handlers before mRun exists, so a missing run has to count as
    // not running.
    return mRun && mRun->running();
}

void frmZAD::cmdStart_Click()
{
    // The entries go into file names and documents: refuse what cannot.
    // (An empty entry is the run's own check.)
    const char* names[3] = {"technician", "serial number", "work order"};
    // The entries are checked in order and the first problem ends the start, with the keyboard
    // moved to the entry concerned so that it can be corrected at once.
    for (int i = 0; i < 3; ++i) {
        const QString text = cbo[i]->currentText();
        const QString problem = text.isEmpty() ? QString() : ZadConsoleState::entryProblem(QLatin1String(names[i]), text);
        if (!problem.isEmpty()) {
            MsgBox(problem, vbExclamation, QStringLiteral("ZAD"));
            cbo[i]->setFocus();
            return;
        }
    }
    // Window events are handled during the run and may delete this window. The guarded pointer
    // shows that, and no member may be touched afterwards without it.
    QPointer<frmZAD> self(this);
    mRun->cmdStart_Click();
    if (self)
        afterRun();
}

void frmZAD::Resume()
{
    QPointer<frmZAD> self(this);
    mRun->Resume();
    if (self)
        afterRun();
}

void frmZAD::StepCurrentRow()
{
    QPointer<frmZAD> self(this);
    mRun->StepCurrentRow();
    if (self)
        afterRun();
}

void frmZAD::ShowLastError()
{
    mRun->ShowLastError();
}

void frmZAD::afterRun()
{
    // Does something just when a close was asked for during a run that has now ended. A run that
    // still counts as running leaves the request for the next call.
    if (!mClosePending || running())
        return;
    mClosePending = false;
    // The close is posted so that it happens after the present call has returned; closing here
    // would delete the window under its own methods. With the frame as context, the timer is
    // dropped if the frame goes first.
    if (QWidget* frame = WindowRegistry::frameOf(this))
        QTimer::singleShot(0, frame, [frame] { frame->close(); });
}

// ---------------------------------------------------------------- connect toggles

void frmZAD::connectToggled(LitToggle* button, bool on)
{
    // ShowConnectState checks and unchecks the button to display a state. Without this test,
    // showing "Disconnected" would start another disconnect.
    if (mState.mBypassEvent)
        return;
    // The button is disabled while its instrument connects; the keyboard
    // comes back to it afterwards.
    const bool hadFocus = button->hasFocus();
    // The guard runs on the normal way out and after an error alike. It leaves the focus alone
    // while the window is being taken down.
    const auto refocus = qScopeGuard([this, button, hadFocus] {
        if (hadFocus && !mUnloading && button->isEnabled() && button->isVisible())
            button->setFocus();
    });
    ClearInstrumentErrors();
    // The stored choice is read again at each press, so the connection uses what was last saved.
    mInterface = ZadInterface::stored();
    try {
        if (button == cmdKivConnect) {
            connectKiv(on);
        } else if (button == cmdLoadConnect) {
            on ? mFrmLoad()->Connect() : mFrmLoad()->Disconnect();
        } else if (button == cmdDaqConnect) {
            on ? mFrmDaq6133()->Connect() : mFrmDaq6133()->Disconnect();
        } else if (button == cmdHpConnect) {
            // A real meter needs its address in the window before it connects. For the bench the
            // lookup ignores the name, so the text there is left alone.
            if (on && mInterface.hp != ZadInterface::bench())
                mFrmHp34401()->txtResource->setText(mInterface.hp);
            on ? mFrmHp34401()->Connect() : mFrmHp34401()->Disconnect();
        } else if (button == cmdKivOscConnect) {
            on ? mFrmKivOsc()->Connect() : mFrmKivOsc()->Disconnect();
        }
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("ZAD"));
    }
}

// Switching on goes from state 4 to 3, or back to 1 when connecting fails; switching off goes from
// 2 to 1. The middle states disable the button, so a second press cannot come in between.
void frmZAD::connectKiv(bool on)
{
    if (!on) {
        // A session window shows nothing of a controller that is gone.
        closeSessionWindows();
        ShowConnectState(cmdKivConnect, lblKivIdn, 2);
        mConnect->Disconnect();
        ShowConnectState(cmdKivConnect, lblKivIdn, 1);
        return;
    }
    ShowConnectState(cmdKivConnect, lblKivIdn, 4);
    const QString cache = QDir(AppInfo::programFolder()).filePath(QStringLiteral("ZAD Kiv Cache.mdb"));
    try {
        mConnect->Connect({QFileInfo(cache).fileName(), cache, mInterface.kiv, 0});
    } catch (const KivError& e) {
        // The error is recorded and reported before the button returns to disconnected. Returning
        // here also keeps the bench wiring and the setup read away from a controller that did not
        // answer.
        mFrmKiv_Error(e.description(), QDateTime::currentDateTime());
        ShowConnectState(cmdKivConnect, lblKivIdn, 1);
        return;
    }
    // A simulated controller sees the bench's load from its connect on, not
    // only from the bench's next relay write or capture.
    if (mInterface.load == ZadInterface::bench() || mInterface.daq == ZadInterface::bench())
        mBench->wireController();
    // The controller's settings, as connecting reads them into the session.
    mEngine->RefreshSetup();
    lblInterface->setText(interfaceDescription(mInterface.kiv));
    ShowConnectState(cmdKivConnect, lblKivIdn, 3);
}

// State 1 is disconnected, 2 disconnecting, 3 connected and 4 connecting. The bypass flag is set
// for the whole call and put back on each way out, so checking the button here does not reach
// connectToggled as a press.
void frmZAD::ShowConnectState(LitToggle* button, QLabel* label, int state)
{
    const QScopedValueRollback bypass(mState.mBypassEvent, true);
    // Both stay false in the states between, so Cancel is disabled while an instrument connects or
    // disconnects.
    bool consoleEnable = false;
    bool cancelEnable = false;
    switch (state) {
    case 1:
        consoleEnable = cancelEnable = true;
        button->setChecked(false);
        button->setEnabled(true);
        label->setText(QStringLiteral("Disconnected"));
        label->setToolTip(QString());
        if (button == cmdKivConnect) {
            mRun->ShowConnectState(ZadInstrumentKind::Kiv, 1);
            lblInterface->clear();
        }
        unsetCursor();
        break;
    case 2:
    case 4:
        // The colour is set before the button is checked, so it lights up yellow and not in the
        // colour of the state before.
        button->setLitColor(kYellow);
        button->setChecked(true);
        button->setEnabled(false);
        label->setText(state == 2 ? QStringLiteral("Disconnecting...") : QStringLiteral("Connecting..."));
        label->setToolTip(QString());
        setCursor(Qt::WaitCursor);
        break;
    case 3:
        if (button == cmdKivConnect) {
            label->setText(mEngine->identity().mIdn);
            label->setToolTip(label->text());
            if (!mState.mKivError.isEmpty())
                return;
            mRun->ShowConnectState(ZadInstrumentKind::Kiv, 3);
        } else if (button == cmdLoadConnect) {
            label->setText(mLoad ? mLoad->mIdn() : QString());
        } else if (button == cmdDaqConnect) {
            label->setText(mDaq ? mDaq->mIdn() : QString());
        } else if (button == cmdHpConnect) {
            label->setText(mHp ? mHp->mIdn() : QString());
        } else if (button == cmdKivOscConnect) {
            label->setText(mOsc ? mOsc->mIdn() : QString());
        }
        label->setToolTip(label->text());
        cancelEnable = true;
        button->setLitColor(kGreen);
        button->setChecked(true);
        button->setEnabled(true);
        unsetCursor();
        break;
    default:
        break;
    }
    label->setToolTip(label->text());
    // The interface, path, model and serial number can be changed while the KIV is disconnected
    // and are locked from the start of connecting until it is disconnected again. The other
    // instruments do not affect them.
    if (button == cmdKivConnect)
        for (QWidget* w : std::initializer_list<QWidget*>{cmdInterface, cmdPath, cbo[3], cmdEditModel, cbo[1]})
            w->setEnabled(consoleEnable);
    cmdCancel->setEnabled(cancelEnable);
}

// ---------------------------------------------------------------- instrument events

void frmZAD::mFrmKiv_Error(const QString& message, const QDateTime& dateTime)
{
    // The message is stored in any case, so a run can find it. The box appears just while Start is
    // enabled; with Start disabled, nothing waits for the operator to answer.
    mState.mKivError = message;
    if (cmdStart->isEnabled())
        MsgBox(message, vbCritical, ZadConsoleState::kivErrorTitle(dateTime));
}

void frmZAD::mFrmDaq6133_Error(const QString& message)
{
    mState.mDaqError = message;
    if (cmdStart->isEnabled())
        MsgBox(message, vbCritical, QStringLiteral("Daq6133 Error"));
}

void frmZAD::mFrmHp34401_Error(const QString& message)
{
    mState.mHpError = message;
    if (cmdStart->isEnabled())
        MsgBox(message, vbCritical, QStringLiteral("HP34401 Error"));
}

void frmZAD::mFrmKivOsc_Error(const QString& message)
{
    mState.mKivOscError = message;
    if (cmdStart->isEnabled())
        MsgBox(message, vbCritical, QStringLiteral("KIV Oscillator Error"));
}

void frmZAD::mFrmLoad_Error(const QString& message)
{
    // Load errors are added through the state's own method, where the other instruments' errors
    // replace the one before.
    mState.addLoadError(message);
    if (cmdStart->isEnabled())
        MsgBox(message, vbCritical, QStringLiteral("Load Error"));
}

void frmZAD::mFrmKiv_Shutdown()
{
    // Just raises a flag: this is called from inside a controller exchange, and the run acts on it
    // when it next looks.
    mRun->mKivShutdown = true;
}

void frmZAD::mFrmHp34401_StatusMessage(const QString& text)
{
    // The meter reports its status outside the steps too; without this test such a text would
    // overwrite the status line.
    if (!mRun->mShowHpStatus)
        return;
    lblStatus->setText(text);
    prgStatus->setValue(prgStatus->value());
    // Lets the new text be painted while a step still holds the event loop. Other pending events
    // run here as well, a press on Cancel among them.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- entries and models

bool frmZAD::LoadModels()
{
    const QString path = ZadModels::defaultPath();
    cbo[3]->clear();
    try {
        mModels.open(path);
        cbo[3]->addItems(mModels.modelNames());
        // Filling an empty list selects its first item, so the selection is taken back and the
        // operator has to choose a model.
        cbo[3]->setCurrentIndex(-1);
        return true;
    } catch (const KivError& e) {
        // The models are closed after a failure, so that Edit Model finds nothing open. The reason
        // stays in the status line, where cmdPath_Click reads it for its message.
        mModels.close();
        lblStatus->setText(e.description());
        return false;
    }
}

void frmZAD::modelChosen(int index)
{
    if (index < 0)
        return;
    try {
        mModels.select(cbo[3]->itemText(index));
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("Models"));
        // The list goes back to no selection, so that it does not show a model that could not be
        // selected. Signals are blocked so that the reset is not taken for a choice.
        const QSignalBlocker block(cbo[3]);
        cbo[3]->setCurrentIndex(-1);
    }
}

void frmZAD::showComboListMenu(int index, const QPoint& globalPos)
{
    // The menu belongs to the main window and serves several lists, so the tag tells it which one
    // was meant: "1" is the serial number. Without a main window no menu appears.
    frmMDI* main = frmMDI::instance();
    if (!main || !main->mnuComboList)
        return;
    main->mnuComboListTag = QString::number(index);
    main->mnuComboList->popup(globalPos);
}

void frmZAD::cmdInterface_Click()
{
    frmZADInterface dialog(ZadInterface::stored(), this);
    if (ShowModal(dialog) != QDialog::Accepted)
        return;
    dialog.choices().store();
    // Read back from the store, so that the console works with the same values that the next
    // connect will read.
    mInterface = ZadInterface::stored();
}

void frmZAD::cmdPath_Click()
{
    frmZADPath dialog(this);
    if (ShowModal(dialog) != QDialog::Accepted)
        return;
    dialog.store();
    // The new path takes effect at once. The message box is shown in addition to the status line
    // because the operator has just asked for this change.
    if (!LoadModels())
        MsgBox(lblStatus->text(), vbCritical, QStringLiteral("Models"));
}

void frmZAD::cmdEditModel_Click()
{
    if (!mModels.isOpen() || mModels.selected().isEmpty()) {
        MsgBox(QStringLiteral("Select a model to edit first."), vbExclamation, QStringLiteral("Edit Model"));
        return;
    }
    frmZADModel dialog(mModels, this);
    ShowModal(dialog);
}

// ---------------------------------------------------------------- life

void frmZAD::Form_Activate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        main->FormActivate(true, 2, set);
    }
}

void frmZAD::Form_Deactivate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        main->FormActivate(false, 2, set);
    }
}

void frmZAD::closeEvent(QCloseEvent* e)
{
    if (running()) {
        // The run ends first: it is cancelled, and the close follows it.
        cmdCancel_Click();
        // The close is remembered and refused for now. afterRun finds the flag once the run has
        // returned and closes the frame then.
        mClosePending = true;
        e->ignore();
        return;
    }
    e->accept();
    // The cleanup is done here, while the window is still whole, and not left to the deletion that
    // follows the close.
    Unload();
}

void frmZAD::Unload()
{
    // The flag is set before anything else is taken down, so a call that comes back in through a
    // closing window ends here.
    if (mUnloading)
        return;
    mUnloading = true;
    // The timer goes first, since its handler would call into the run in the middle of the
    // cleanup.
    tmrElapsed->stop();
    for (int i = 0; i < 3; ++i)
        SaveComboListSetting(cbo[i]);
    // The session windows close before the link does, so that none of them is left showing a
    // controller that is already disconnected.
    closeSessionWindows();
    if (mConnect && mEngine->connected())
        mConnect->Disconnect();
    // A session window may keep the engine: it must not keep these controls.
    mEngine->unbindControls(mKivControls.get());
    for (InstrumentWindow* w : std::initializer_list<InstrumentWindow*>{mLoad, mDaq, mHp, mOsc}) {
        if (!w)
            continue;
        // The window is told before it is deleted. Deleting the frame takes the window inside with
        // it, so exactly one of the two is deleted; a window without a frame is deleted directly.
        w->setUnloading();
        QWidget* frame = WindowRegistry::frameOf(w);
        if (frame && frame != w)
            delete frame;
        else
            delete w;
    }
    for (frmZADResults* r : {mData.data(), mReport.data()}) {
        if (!r)
            continue;
        // The result windows follow the same rule as the instruments: announce it first, then
        // delete the frame, or the window itself if it has none.
        r->setUnloading();
        QWidget* frame = WindowRegistry::frameOf(r);
        if (frame && frame != r)
            delete frame;
        else
            delete r;
    }
}
