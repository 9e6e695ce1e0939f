/*
 * Shows one power meter as a volts/amps grid, harmonic tables or bars, or waveforms, and lets the
 * user log, import, export and print what it shows. The readings and the measuring belong to
 * mEngine; its signals call showGrid, showHarmonics, showWave and showLogFrame, which copy its
 * state into the widgets. View changes pass through SelectMeterView, which refuses them while a
 * data log runs, and then set mHarmonicShown and mWaveShown; with both false the volts/amps grid
 * is in view. mUpdating is raised while code fills controls, so that their handlers do not send
 * the values back. Init ties the window to a session, and unload must come before the last close,
 * since closeEvent otherwise only hides the window.
 */
#include "frmKivMeter.h"
#include "WindowMnemonics.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ColumnFill.h"
#include "DialogService.h"
#include "ExchangeWait.h"
#include "HarmonicBarGraph.h"
#include "WaveGraphView.h"
#include "KivError.h"
#include "KivSessionLink.h"
#include "MeterDataFile.h"
#include "MeterPrint.h"
#include "PhaseHelpers.h"
#include "VisaErrors.h"
#include "ProgramValues.h"
#include "SetupValues.h"
#include "Twips.h"
#include "WaitCursor.h"
#include "ChildWindowParts.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "clsKiv.h"
#include "frmDataLog.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The constructor and the VI menu read the template under the same key, so both load the same one;
// with nothing saved they fall back to "Default".
const QString kTemplateKey = QStringLiteral("Meter Template File");
// The views of the meter.
const char* const kViewKeys[] = {"VI", "WAVE", "VHARM", "AHARM"};

// The limits list: the folder is read again each time the list opens.
class LimitsCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // May be left empty: showPopup tests it before the call.
    std::function<void()> aboutToOpen;
    // QComboBox calls this for the mouse and the keyboard alike, so a single override covers both
    // ways of opening. The hook runs before the base class lays out the popup; run after it, the
    // popup would open on the old items.
    void showPopup() override
    {
        if (aboutToOpen)
            aboutToOpen();
        QComboBox::showPopup();
    }
};
} // namespace

// The order matters. buildControls comes before buildMenus, which looks up the tool bar's keys and
// hangs a menu on one of them. The signals are connected before the first LoadVITemplates and
// ShowVIGrid, so that those calls already reach the widgets.
frmKivMeter::frmKivMeter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmKivMeter"));
    buildControls();
    buildMenus();
    mWait = new ExchangeWait(this);

    // The engine has no windows of its own: what it needs from the session or from the user it
    // asks for through these functions.
    mEngine.setupInfo = [this] { return readSetup(); };
    mEngine.askDataLog = [this] { return askDataLog(); };
    mEngine.beginExchange = [this]() -> std::shared_ptr<void> {
        if (!mKiv || !mKiv->visa)
            return nullptr;
        mWait->setStandIn(mOwner);
        return std::make_shared<ExchangeWait::Lease>(mKiv->visa, mWait);
    };
    connect(&mEngine, &MeterEngine::gridChanged, this, &frmKivMeter::showGrid);
    connect(&mEngine, &MeterEngine::logFrameChanged, this, &frmKivMeter::showLogFrame);
    // Three signals carry captions, one for each kind of view, and each handler drops its caption
    // unless its own view is shown. Otherwise a volts/amps caption could replace the title over a
    // waveform. Nothing is lost by this: switching to a view fetches its caption from the engine.
    connect(&mEngine, &MeterEngine::captionChanged, this, [this](const QString& caption) {
        if (mHarmonicShown || mWaveShown)
            return;
        setWindowTitle(caption);
        refreshWindowList();
    });
    connect(&mEngine, &MeterEngine::harmonicsChanged, this, &frmKivMeter::showHarmonics);
    connect(&mEngine, &MeterEngine::waveChanged, this, &frmKivMeter::showWave);
    connect(&mEngine, &MeterEngine::wavePlotsChanged, this, [this] { mGraphWave->update(); });
    connect(&mEngine, &MeterEngine::waveCaptionChanged, this, [this](const QString& caption) {
        if (!mWaveShown)
            return;
        setWindowTitle(caption);
        refreshWindowList();
    });
    connect(&mEngine, &MeterEngine::harmonicCaptionChanged, this, [this](const QString& caption) {
        if (!mHarmonicShown)
            return;
        setWindowTitle(caption);
        refreshWindowList();
    });
    // A harmonic view shown for the first time is measured, unless another
    // window drives the meter.
    mEngine.mayMeasureOnShow = [this] { return isVisible() && mSlaveMode != 3; };
    // One menu item both starts and stops the log, so its text has to follow the state. The whole
    // File menu is shut during a log, which keeps its import, export and print items out of reach
    // until the log ends.
    connect(&mEngine, &MeterEngine::loggingChanged, this, [this](bool running) {
        mMnuVIDataLog->setText(running ? QStringLiteral("Stop &Data Log") : QStringLiteral("Start &Data Log..."));
        mMnuFile->setEnabled(!running);
        if (!running)
            refreshWindowList();
    });
    connect(&mEngine, &MeterEngine::templatesChanged, this, &frmKivMeter::fillTemplateMenu);
    // The Meter menu's check is taken as the truth: if it says volts/amps while the VI key is up,
    // the key is pressed again. setChecked does not emit triggered, so no view change runs from
    // here.
    connect(&mEngine, &MeterEngine::idleTick, this, [this] {
        if (mMnuMeterVoltsAmps->isChecked() && !toolButton(QStringLiteral("VI"))->isChecked())
            toolButton(QStringLiteral("VI"))->setChecked(true);
    });

    // Load: the template in use, the grid laid out for three phases, the
    // window sized to the toolbar and the grid.
    showLogFrame();
    mEngine.LoadVITemplates(GetSetting(SettingsSection(), kTemplateKey, QStringLiteral("Default")));
    mEngine.ShowVIGrid(3);
    // The presentation and the mode of the harmonic views as last chosen.
    if (GetSetting(SettingsSection(), QStringLiteral("Harmonic View"), QStringLiteral("1")) == QLatin1String("1"))
        mEngine.mnuMeterHarmBars_Click();
    else
        mEngine.mnuMeterHarmGrid_Click();
    if (GetSetting(SettingsSection(), QStringLiteral("Harmonic Mode"), QStringLiteral("1")) == QLatin1String("1"))
        mEngine.mnuMeterHarmFund_Click();
    else
        mEngine.mnuMeterHarmAbs_Click();
    // Whatever presentation was restored above, the window opens on volts/amps. With the flag down
    // showHarmonics hides the harmonic widgets, yet still brings their menu checks, range fields
    // and limits list into line with the engine.
    mHarmonicShown = false;
    showHarmonics();
    setWindowTitle(mEngine.viCaption());
    // Comes after ShowVIGrid, because idealSize counts the columns and visible rows of the filled
    // grid.
    resize(idealSize());
    WindowRegistry::add(this);
}

frmKivMeter::~frmKivMeter()
{
    // The engine lets go of the link while both still exist; the members are destroyed only after
    // this body has run.
    mEngine.setLink(nullptr);
    WindowRegistry::remove(this);
}

// The views are stacked in one vertical layout, each with stretch 1. A hidden widget takes no room
// in a layout, so the view that showHarmonics or showWave leaves visible gets the height between
// the tool bar and the bottom rows. The order of the addWidget calls is the order on screen.
void frmKivMeter::buildControls()
{
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    mToolBar = new QToolBar(QStringLiteral("Meter"), this);
    mToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    struct Key {
        const char* key;
        const char* text;
        const char* tip;
    } keys[] = {{"REFRESH", "Refresh", "Refresh Display"},
                {"VI", "VI", "Volts, Amps, Power"},
                {"WAVE", "Wave", "Waveforms"},
                {"VHARM", "V Harm", "Voltage Harmonics"},
                {"AHARM", "A Harm", "Current Harmonics"}};
    for (const Key& k : keys) {
        QAction* a = mToolBar->addAction(QString::fromLatin1(k.text));
        // The object name is the key's identity: toolButton finds the action by it, and
        // tlbMeter_ButtonClick receives it. It must stay equal to the strings those two compare
        // with.
        a->setObjectName(QString::fromLatin1(k.key));
        a->setToolTip(QString::fromLatin1(k.tip));
        // REFRESH is a command and not a view, so it has no pressed state to keep.
        a->setCheckable(QLatin1String(k.key) != QLatin1String("REFRESH"));
        const QString key = a->objectName();
        connect(a, &QAction::triggered, this, [this, key] { tlbMeter_ButtonClick(key); });
        // The harmonic keys show when the controller analyses harmonics.
        if (QLatin1String(k.key) == QLatin1String("VHARM") || QLatin1String(k.key) == QLatin1String("AHARM"))
            a->setVisible(false);
    }
    // REFRESH and VI take Tab too, so that the keyboard goes round the
    // window: Space presses them.
    for (const char* key : {"REFRESH", "VI"})
        mToolBar->widgetForAction(toolButton(QString::fromLatin1(key)))->setFocusPolicy(Qt::TabFocus);
    // F5 refreshes from anywhere in the window (the toolbar's keys take no
    // focus).
    QAction* refresh = toolButton(QStringLiteral("REFRESH"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    refresh->setToolTip(QStringLiteral("Refresh Display (F5)"));
    // A shortcut with this context works within the widgets its action was added to. The tool bar
    // alone would be too narrow, so the action is added to the window itself as well.
    addAction(refresh);
    top->addWidget(mToolBar);

    mGrid = new QTableWidget(this);
    mGrid->setObjectName(QStringLiteral("gridVI"));
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid for the next control instead of moving from cell to cell, which keeps
    // the round of the window by keyboard open.
    mGrid->setTabKeyNavigation(false);
    mGrid->verticalHeader()->hide();
    // The rows share the grid's height: no empty band below them.
    mGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Sizes are given in twips, 1440 to the inch: at 96 dots per inch 240 twips are 16 pixels and
    // 1500 are 100. The minimum stops the stretched rows from being squeezed below it in a low
    // window.
    mGrid->verticalHeader()->setMinimumSectionSize(Twips::toPixels(240));
    mGrid->horizontalHeader()->setDefaultSectionSize(Twips::toPixels(1500));
    mGrid->horizontalHeader()->setStretchLastSection(false);
    // Wider than its columns (maximised), the grid widens them: no empty
    // band at the right.
    ColumnFill::install(mGrid);
    QPalette pal = mGrid->palette();
    pal.setColor(QPalette::Base, QColor(214, 255, 82));
    mGrid->setPalette(pal);
    mGrid->setMinimumSize(Twips::toPixels(3000), Twips::toPixels(1500));
    top->addWidget(mGrid, 1);
    buildHarmonicControls(top);

    mFraDataLog = new QFrame(this);
    mFraDataLog->setFrameShape(QFrame::StyledPanel);
    auto* log = new QHBoxLayout(mFraDataLog);
    mLblDataLog = new QLabel(mFraDataLog);
    mPrgStatus = new QProgressBar(mFraDataLog);
    mPrgStatus->setTextVisible(false);
    mLblLogMax = new QLabel(mFraDataLog);
    log->addWidget(mLblDataLog);
    log->addWidget(mPrgStatus, 1);
    log->addWidget(mLblLogMax);
    top->addWidget(mFraDataLog);
}

// Called from the middle of buildControls so that the harmonic widgets land below the volts/amps
// grid and above the log frame. It also opens the bottom row and passes it to buildWaveControls,
// which puts the waveform frame there ahead of the harmonic frames.
void frmKivMeter::buildHarmonicControls(QVBoxLayout* top)
{
    mGridHarm = new QTableWidget(this);
    mGridHarm->setObjectName(QStringLiteral("gridHarm"));
    mGridHarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGridHarm->setSelectionMode(QAbstractItemView::SingleSelection);
    mGridHarm->setTabKeyNavigation(false);
    mGridHarm->verticalHeader()->hide();
    mGridHarm->horizontalHeader()->setDefaultSectionSize(Twips::toPixels(1500));
    mGridHarm->setMinimumSize(Twips::toPixels(3000), Twips::toPixels(1500));
    mGridHarm->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as a table the position arrives in viewport coordinates. Mapping it
    // from the table itself would put the menu too high by the height of the header.
    connect(mGridHarm, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupHarm(mGridHarm->viewport()->mapToGlobal(pos), false); });
    top->addWidget(mGridHarm, 1);

    mGraphHarm = new HarmonicBarGraph(this);
    // The view index is looked up at each call and not captured, so the text follows a change
    // between volts and amps or between percent and absolute.
    mGraphHarm->tooltipAt = [this](double x) {
        const int index = mEngine.HarmonicViewIndex();
        return Harm::tooltip(mEngine.harmonicView(index).grid, index, x, mEngine.harmFund);
    };
    connect(mGraphHarm, &HarmonicBarGraph::menuRequested, this, [this](const QPoint& pos) { popupHarm(pos, true); });
    top->addWidget(mGraphHarm, 1);

    auto* options = new QHBoxLayout;
    options->setContentsMargins(4, 2, 4, 2);
    buildWaveControls(top, options);
    mFraBarOptions = new QFrame(this);
    mFraBarOptions->setObjectName(QStringLiteral("fraBarOptions"));
    auto* bar = new QHBoxLayout(mFraBarOptions);
    bar->setContentsMargins(0, 0, 0, 0);
    const char* labels[] = {"&Show", "&Thru"};
    for (int i = 0; i < 2; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]), mFraBarOptions);
        mNumHarm[i] = new QSpinBox(mFraBarOptions);
        mNumHarm[i]->setObjectName(QStringLiteral("numHarm%1").arg(i));
        // The range is only a start: showHarmonics sets the maximum from the engine's limit each
        // time it runs.
        mNumHarm[i]->setRange(1, 51);
        // With tracking off, valueChanged waits until the entry is finished. Typing 25 would
        // otherwise first send 2 to the engine as a range of its own.
        mNumHarm[i]->setKeyboardTracking(false);
        label->setBuddy(mNumHarm[i]);
        bar->addWidget(label);
        bar->addWidget(mNumHarm[i]);
        // The engine takes both ends at once, so the end that did not change is read back from it.
        // With a range of 1 to 25, setting the first box to 5 sends 5 and 25.
        connect(mNumHarm[i], &QSpinBox::valueChanged, this, [this, i](int value) {
            if (mUpdating)
                return;
            const HarmonicRange& r = mEngine.harmonicRange();
            mEngine.setHarmonicRange(i == 0 ? value : r.first, i == 1 ? value : r.last);
        });
    }
    mLblMaxHarm = new QLabel(mFraBarOptions);
    bar->addWidget(mLblMaxHarm);
    options->addWidget(mFraBarOptions);
    options->addSpacing(12);
    options->addStretch(1);

    mFraLimits = new QFrame(this);
    mFraLimits->setObjectName(QStringLiteral("fraLimits"));
    auto* limits = new QHBoxLayout(mFraLimits);
    limits->setContentsMargins(0, 0, 0, 0);
    auto* limitsLabel = new QLabel(QStringLiteral("&Limits"), mFraLimits);
    auto* combo = new LimitsCombo(mFraLimits);
    mCboLimits = combo;
    mCboLimits->setObjectName(QStringLiteral("cboLimits"));
    mCboLimits->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    limitsLabel->setBuddy(mCboLimits);
    // The text now in the box goes along with the request to fill the list. mUpdating is up
    // meanwhile, so changes made to the controls during the filling are not taken for choices by
    // the user.
    combo->aboutToOpen = [this] {
        mUpdating = true;
        mEngine.FillLimitsList(mCboLimits->currentText());
        mUpdating = false;
    };
    // activated comes from a choice by the user and not from setCurrentIndex, and it comes too
    // when the item already current is picked again.
    connect(mCboLimits, &QComboBox::activated, this, [this](int item) {
        if (!mUpdating)
            mEngine.chooseLimits(item);
    });
    // The button is also the verdict: showHarmonics sets its text and colour and hides it when the
    // engine has no verdict to show. The text given here only lasts until then.
    mCmdPass = new QPushButton(QStringLiteral("Pass"), mFraLimits);
    mCmdPass->setObjectName(QStringLiteral("cmdPass"));
    mCmdPass->setToolTip(QStringLiteral("Show every harmonic"));
    connect(mCmdPass, &QPushButton::clicked, this, [this] { mEngine.showWholeSpectrum(); });
    limits->addWidget(limitsLabel);
    limits->addWidget(mCboLimits);
    limits->addWidget(mCmdPass);
    options->addWidget(mFraLimits);
    top->addLayout(options);
}

// Builds the window's menus and the popups of the graphs. It must run after buildControls, since
// it looks up the tool bar's actions and the button made for VI.
void frmKivMeter::buildMenus()
{
    mMnuFile = new QMenu(QStringLiteral("&File"), this);
    mMnuFileImport = mMnuFile->addAction(QStringLiteral("&Import..."));
    mMnuFileImport->setObjectName(QStringLiteral("mnuFileImport"));
    connect(mMnuFileImport, &QAction::triggered, this, [this] { mnuFileImport_Click(); });
    mMnuFileExport = mMnuFile->addAction(QStringLiteral("&Export..."));
    mMnuFileExport->setObjectName(QStringLiteral("mnuFileExport"));
    connect(mMnuFileExport, &QAction::triggered, this, [this] { mnuFileExport_Click(); });
    mMnuFilePrint = mMnuFile->addAction(QStringLiteral("&Print..."));
    mMnuFilePrint->setObjectName(QStringLiteral("mnuFilePrint"));
    connect(mMnuFilePrint, &QAction::triggered, this, [this] { mnuFilePrint_Click(); });
    mMnuFile->addSeparator();
    QAction* exitItem = mMnuFile->addAction(QStringLiteral("E&xit"));
    // The command goes to the main window; without one it does nothing, and the meter itself is
    // not closed from here.
    connect(exitItem, &QAction::triggered, this, [] {
        if (frmMDI* main = frmMDI::instance())
            main->mnuFileExit_Click();
    });

    mMnuWindow = new QMenu(QStringLiteral("&Window"), this);
    mnuWindowView = new WindowListMenu(mMnuWindow);
    connect(mMnuWindow, &QMenu::aboutToShow, this, [this] { RefreshWindowList(*mnuWindowView, this); });

    mMnuMeter = new QMenu(QStringLiteral("&Meter"), this);
    mMnuMeterVoltsAmps = mMnuMeter->addAction(QStringLiteral("&Volts/Amps"));
    mMnuMeterVoltsAmps->setCheckable(true);
    connect(mMnuMeterVoltsAmps, &QAction::triggered, this, [this] { mnuMeterVoltsAmps_Click(); });
    mMnuMeterWave = mMnuMeter->addAction(QStringLiteral("&Waveforms"));
    mMnuMeterWave->setObjectName(QStringLiteral("mnuMeterWave"));
    mMnuMeterWave->setCheckable(true);
    connect(mMnuMeterWave, &QAction::triggered, this, [this] { mnuMeterWave_Click(); });
    mMnuMeterVoltHarm = mMnuMeter->addAction(QStringLiteral("Volt &Harmonics"));
    mMnuMeterVoltHarm->setObjectName(QStringLiteral("mnuMeterVoltHarm"));
    mMnuMeterVoltHarm->setCheckable(true);
    connect(mMnuMeterVoltHarm, &QAction::triggered, this, [this] { mnuMeterVoltHarm_Click(); });
    mMnuMeterAmpHarm = mMnuMeter->addAction(QStringLiteral("&Amp Harmonics"));
    mMnuMeterAmpHarm->setObjectName(QStringLiteral("mnuMeterAmpHarm"));
    mMnuMeterAmpHarm->setCheckable(true);
    connect(mMnuMeterAmpHarm, &QAction::triggered, this, [this] { mnuMeterAmpHarm_Click(); });
    // The tool bar's view keys and the items that carry the same views.
    for (const auto& [key, item] : {std::pair{"VI", mMnuMeterVoltsAmps}, std::pair{"WAVE", mMnuMeterWave},
                                    std::pair{"VHARM", mMnuMeterVoltHarm}, std::pair{"AHARM", mMnuMeterAmpHarm}})
        if (QAction* button = toolButton(QString::fromLatin1(key)))
            button->setProperty("menuItem", QVariant::fromValue<QObject*>(item));
    // The trace items: shown in the waveform view only.
    mMnuMeterSep1 = mMnuMeter->addSeparator();
    // The index is the trace number shared by these items, the graph's popup and the check boxes:
    // even numbers are volts and odd ones amps, phase by phase. So 0 is volts A, 1 amps A and 3
    // amps B.
    for (int i = 0; i < 6; ++i) {
        mMnuMeterPhase[i] = mMnuMeter->addAction(Wave::designCaption(i));
        mMnuMeterPhase[i]->setObjectName(QStringLiteral("mnuMeterPhase%1").arg(i));
        mMnuMeterPhase[i]->setCheckable(true);
        mMnuMeterPhase[i]->setChecked(true);
        connect(mMnuMeterPhase[i], &QAction::triggered, this, [this, i] { mnuMeterPhase_Click(i); });
    }
    // The harmonic items: shown in the harmonic views only.
    mHarmonicItems << mMnuMeter->addSeparator();
    mMnuMeterHarmGrid = mMnuMeter->addAction(QStringLiteral("&Grid"));
    mMnuMeterHarmBars = mMnuMeter->addAction(QStringLiteral("&Bars"));
    mHarmonicItems << mMnuMeterHarmGrid << mMnuMeterHarmBars << mMnuMeter->addSeparator();
    mMnuMeterHarmFund = mMnuMeter->addAction(QStringLiteral("% &Fundamental"));
    mMnuMeterHarmAbs = mMnuMeter->addAction(QStringLiteral("Ab&solute"));
    mHarmonicItems << mMnuMeterHarmFund << mMnuMeterHarmAbs;

    mMnuHarm = new QMenu(QStringLiteral("Harmonics Graph"), this);
    mMnuHarmGrid = mMnuHarm->addAction(QStringLiteral("&Grid"));
    mMnuHarmBars = mMnuHarm->addAction(QStringLiteral("&Bars"));
    mMnuHarm->addSeparator();
    mMnuHarmFund = mMnuHarm->addAction(QStringLiteral("% &Fundamental"));
    mMnuHarmAbs = mMnuHarm->addAction(QStringLiteral("Ab&solute"));
    mMnuHarmSep6 = mMnuHarm->addSeparator();
    mMnuHarmDefault = mMnuHarm->addAction(QStringLiteral("&Default"));
    mMnuHarmZoom = mMnuHarm->addAction(QStringLiteral("&Zoom Rect"));
    mMnuHarmPan = mMnuHarm->addAction(QStringLiteral("&Pan"));
    // Each harmonic command stands in the Meter menu and in the popup. The table pairs the two
    // items with one engine method, so both run the same code, and showHarmonics later sets both
    // checks from the engine.
    const struct {
        QAction* meter;
        QAction* popup;
        const char* name;
        void (MeterEngine::*command)();
    } pairs[] = {{mMnuMeterHarmGrid, mMnuHarmGrid, "Grid", &MeterEngine::mnuMeterHarmGrid_Click},
                 {mMnuMeterHarmBars, mMnuHarmBars, "Bars", &MeterEngine::mnuMeterHarmBars_Click},
                 {mMnuMeterHarmFund, mMnuHarmFund, "Fund", &MeterEngine::mnuMeterHarmFund_Click},
                 {mMnuMeterHarmAbs, mMnuHarmAbs, "Abs", &MeterEngine::mnuMeterHarmAbs_Click}};
    for (const auto& p : pairs) {
        p.meter->setObjectName(QStringLiteral("mnuMeterHarm") + QLatin1String(p.name));
        p.popup->setObjectName(QStringLiteral("mnuHarm") + QLatin1String(p.name));
        for (QAction* a : {p.meter, p.popup}) {
            a->setCheckable(true);
            // Copied out of the table for the lambda to keep: the table is a local and is gone by
            // the time an item is clicked.
            auto command = p.command;
            // The check is the engine's: it decides and the menus follow.
            connect(a, &QAction::triggered, this, [this, command] { (mEngine.*command)(); });
        }
    }
    for (QAction* a : {mMnuHarmZoom, mMnuHarmPan})
        a->setCheckable(true);
    mMnuHarmDefault->setObjectName(QStringLiteral("mnuHarmDefault"));
    mMnuHarmZoom->setObjectName(QStringLiteral("mnuHarmZoom"));
    mMnuHarmPan->setObjectName(QStringLiteral("mnuHarmPan"));
    connect(mMnuHarmDefault, &QAction::triggered, this, [this] { mEngine.harmonicDefaultScale(); });
    connect(mMnuHarmZoom, &QAction::triggered, this, [this] {
        // Zoom and Pan are two separate checkable items, and a click on the one already checked
        // would clear it and leave neither chosen. Each handler therefore sets its own check again
        // and clears the other.
        mMnuHarmZoom->setChecked(true);
        mMnuHarmPan->setChecked(false);
        mGraphHarm->setPanMode(false);
    });
    connect(mMnuHarmPan, &QAction::triggered, this, [this] {
        mMnuHarmPan->setChecked(true);
        mMnuHarmZoom->setChecked(false);
        mGraphHarm->setPanMode(true);
    });
    showHarmonicMenus(false);
    buildWaveMenus();
    showPhaseMenus(false);

    mMnuHelp = new QMenu(QStringLiteral("&Help"), this);
    AddMainHelpItems(mMnuHelp);

    // The VI key's menu: also in the menu bar, so that the keyboard reaches it.
    mMnuVI = new QMenu(QStringLiteral("V&I"), this);
    mMnuVIDataLog = mMnuVI->addAction(QStringLiteral("Start &Data Log..."));
    connect(mMnuVIDataLog, &QAction::triggered, this, [this] { mEngine.toggleDataLog(); });
    mMnuVI->addSeparator();
    mMnuVIMeasure = mMnuVI->addMenu(QStringLiteral("&Measure"));
    mTemplateGroup = new QActionGroup(this);
    // The list follows the template folder each time the menu opens; the
    // timer rests meanwhile.
    connect(mMnuVI, &QMenu::aboutToShow, this, [this] {
        mEngine.timer()->stop();
        if (!mEngine.DataLogging())
            mEngine.LoadVITemplates(GetSetting(SettingsSection(), kTemplateKey, QStringLiteral("Default")));
    });
    connect(mMnuVI, &QMenu::aboutToHide, this, [this] { mEngine.restartTimer(); });

    QToolButton* vi = viButton();
    vi->setMenu(mMnuVI);
    // Splits the VI key in two: the key itself selects the view, and the arrow beside it opens the
    // menu.
    vi->setPopupMode(QToolButton::MenuButtonPopup);
}

// Finds a key by its object name and returns null for a name the tool bar does not have. Most
// callers here use the result unchecked, so the strings must match the table in buildControls.
QAction* frmKivMeter::toolButton(const QString& key) const
{
    for (QAction* a : mToolBar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

// Searches the window's children at every depth by object name, so it reaches the items inside the
// menus; null when no action has that name.
QAction* frmKivMeter::meterItem(const QString& name) const
{
    return findChild<QAction*>(name);
}

QToolButton* frmKivMeter::viButton() const
{
    return qobject_cast<QToolButton*>(mToolBar->widgetForAction(toolButton(QStringLiteral("VI"))));
}

QList<QMenu*> frmKivMeter::childMenus() const
{
    return {mMnuFile, mMnuWindow, mMnuMeter, mMnuVI, mMnuHelp};
}

// Runs on templatesChanged and builds the list anew, so the number each item captures is an index
// into the listing it was made from.
void frmKivMeter::fillTemplateMenu()
{
    const VITemplates::Listing& t = mEngine.templates();
    for (QAction* a : mMnuVIMeasure->actions()) {
        mTemplateGroup->removeAction(a);
        mMnuVIMeasure->removeAction(a);
        // removeAction only takes the item out of the menu, so without a delete the old ones would
        // pile up. deleteLater waits for the event loop, which keeps an item alive if the refill
        // was set off from its own triggered signal.
        a->deleteLater();
    }
    for (int k = 0; k < t.names.size(); ++k) {
        QAction* a = mMnuVIMeasure->addAction(t.names[k]);
        a->setCheckable(true);
        // When no name is the checked one, no item is ticked.
        a->setChecked(k == t.checked);
        mTemplateGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, k] {
            mEngine.chooseTemplate(k);
            refreshWindowList();
        });
    }
    // Templates can be chosen only in the volts/amps view, which is what the data log item's
    // enabled state stands for, and not while a log runs.
    mMnuVIMeasure->setEnabled(mMnuVIDataLog->isEnabled() && !mEngine.DataLogging());
}

// ---------------------------------------------------------------- binding

void frmKivMeter::Init(clsKiv* kiv, const QString& model, bool hasAnalysis, const QString& rsrcName, QWidget* owner,
                       int slaveMode)
{
    // Ties the meter to a session, or to none when kiv is null: the engine then has no link and
    // beginExchange grants no lease. owner is the window that readSetup asks for the setup. With
    // slaveMode 3 the views do not start a measurement of their own when shown.
    mKiv = kiv;
    mLink = kiv ? std::make_unique<KivSessionLink>(*kiv) : nullptr;
    mEngine.setLink(mLink.get());
    mModel = model;
    mOwner = owner;
    mSlaveMode = slaveMode;
    mEngine.setResourceName(rsrcName);
    mEngine.setModel(model);
    // Without harmonic analysis the harmonic views are not offered (other
    // windows may still select them).
    for (const char* key : {"VHARM", "AHARM"})
        toolButton(QString::fromLatin1(key))->setVisible(hasAnalysis);
    mMnuMeterVoltHarm->setVisible(hasAnalysis);
    mMnuMeterAmpHarm->setVisible(hasAnalysis);
    mnuMeterVoltsAmps_Click();
    // trigger runs the same handler as a click, so the checks and the graph's pan mode start out
    // in agreement.
    mMnuHarmZoom->trigger();
    mMnuWaveformZoom->trigger();
    // The waveform graph: its design ranges are the default scales, the
    // point step that of 512 samples, no plots yet.
    WaveCapture& wave = mEngine.wave();
    wave.graph.readout.clear();
    wave.SetDefaultScale(float(wave.graph.volts.max), float(wave.graph.amps.max));
    // 512 samples have 511 steps between them, so a step is 360 / 511, about 0.7045 degrees, and
    // the last sample falls on 360. Dividing by 512 would end the trace one step short.
    wave.mDegreesPerSample = 360.0 / 511;
    wave.graph.defaultDx = wave.mDegreesPerSample;
    // An empty plot list is also the sign mnuMeterWave_Click looks for: it measures when the view
    // is opened and nothing has been captured yet.
    wave.graph.plots.clear();
    // Only the exact text "True" shows the cursor. AnnotateWave also saves the state, so a missing
    // setting is stored as "False" here.
    AnnotateWave(GetSetting(SettingsSection(), QStringLiteral("Meter Cursor"), QStringLiteral("False")) ==
                 QLatin1String("True"));
    // Passed as a function and not as a pointer, so the engine gets mKiv as it is at the time it
    // asks.
    mEngine.readRepliesFrom([this] { return mKiv; }, QStringLiteral("Meter"));
    mUpdating = true;
    mEngine.FillLimitsList(GetSetting(SettingsSection(), QStringLiteral("Limits File"), QString()));
    mUpdating = false;
}

// Puts the key down without changing the view: setChecked does not emit triggered, which is the
// signal the view commands hang on.
void frmKivMeter::pressVI()
{
    toolButton(QStringLiteral("VI"))->setChecked(true);
}

void frmKivMeter::setToolbarEnabled(bool enabled)
{
    mToolBar->setEnabled(enabled);
}

// ---------------------------------------------------------------- views

bool frmKivMeter::SelectMeterView(QString& key)
{
    // Returns true when the change is refused, and then the caller must stop. key is also an
    // output: if WAVE is clicked during a log, the message appears, key becomes VI, and the keys
    // and menu checks below go back to VI. The caller returns before it touches the flags or the
    // title.
    bool refused = false;
    if (mEngine.DataLogging()) {
        DialogService::instance().msgBox(
            QStringLiteral("Data logging in progress. Choose \"Stop Data Log\" from the pull down menu next to the VI "
                           "Meter button."),
            vbInformation, QStringLiteral("Data Log"));
        refused = true;
        key = QStringLiteral("VI");
    }
    // REFRESH measures the view already shown, so the checks stay as they are.
    if (key != QLatin1String("REFRESH")) {
        // All four keys are set from the wanted one, because a click has already toggled its own
        // action. Clicking the key that is down would otherwise leave no key pressed.
        for (const char* k : kViewKeys)
            toolButton(QString::fromLatin1(k))->setChecked(key == QLatin1String(k));
        mMnuMeterVoltsAmps->setChecked(toolButton(QStringLiteral("VI"))->isChecked());
        mMnuMeterWave->setChecked(toolButton(QStringLiteral("WAVE"))->isChecked());
        mMnuMeterVoltHarm->setChecked(toolButton(QStringLiteral("VHARM"))->isChecked());
        mMnuMeterAmpHarm->setChecked(toolButton(QStringLiteral("AHARM"))->isChecked());
        // The data log and the templates belong to the volts/amps view, so their items follow the
        // VI key.
        mMnuVIDataLog->setEnabled(toolButton(QStringLiteral("VI"))->isChecked());
        mMnuVIMeasure->setEnabled(mMnuVIDataLog->isEnabled());
    }
    return refused;
}

void frmKivMeter::mnuMeterVoltsAmps_Click()
{
    QString key = QStringLiteral("VI");
    if (SelectMeterView(key))
        return;
    showHarmonicMenus(false);
    showPhaseMenus(false);
    // Both flags go down before showHarmonics and showWave run, because those two decide from the
    // flags which widgets to show or hide.
    mHarmonicShown = false;
    mWaveShown = false;
    setWindowTitle(mEngine.viCaption());
    showHarmonics();
    showWave();
    mEngine.ShowVIGrid(0);
    // Comes last because showHarmonics hides the log frame in the other views and does not bring
    // it back: only showLogFrame shows it again.
    showLogFrame();
}

void frmKivMeter::mnuMeterVoltHarm_Click()
{
    selectHarmonicView(QStringLiteral("VHARM"), 0);
}

void frmKivMeter::mnuMeterAmpHarm_Click()
{
    selectHarmonicView(QStringLiteral("AHARM"), 1);
}

// quantity is 0 for volts and 1 for amps. It must be set before HarmonicViewIndex is asked, since
// the caption, the grid and the plots are all taken from the view with that index.
void frmKivMeter::selectHarmonicView(const QString& key, int quantity)
{
    // A copy, because SelectMeterView can overwrite the key it is given.
    QString k = key;
    if (SelectMeterView(k))
        return;
    showHarmonicMenus(true);
    showPhaseMenus(false);
    mEngine.harmonicQuantity = quantity;
    mHarmonicShown = true;
    mWaveShown = false;
    showWave();
    const int index = mEngine.HarmonicViewIndex();
    setWindowTitle(mEngine.harmonicView(index).caption);
    refreshWindowList();
    showLogFrame();
    showHarmonics();
    // Measures only when this view has no plots yet, the window is visible and no other window
    // drives the meter. A later visit shows the last reading until a refresh.
    if (isVisible() && mSlaveMode != 3 && !mEngine.harmonicView(index).graph.hasPlots())
        mEngine.RefreshHarmonics(index);
}

void frmKivMeter::showHarmonicMenus(bool show)
{
    for (QAction* a : mHarmonicItems)
        a->setVisible(show);
}

void frmKivMeter::setMode(int mode)
{
    // Mode 0 is volts/amps, 1 and 2 are volt and amp harmonics in percent, 3 and 4 the same as
    // absolute values, and 5 the waveforms. For example, 4 selects the amps and then absolute.
    // mSlaveMode is held at 3 meanwhile, so that no step starts a measurement, and is then put
    // back.
    const int saved = mSlaveMode;
    mSlaveMode = 3;
    switch (mode) {
    case 0: mnuMeterVoltsAmps_Click(); break;
    case 1:
    case 3: mnuMeterVoltHarm_Click(); break;
    case 2:
    case 4: mnuMeterAmpHarm_Click(); break;
    case 5: mnuMeterWave_Click(); break;
    default: break;
    }
    if (mode == 1 || mode == 2)
        mEngine.mnuMeterHarmFund_Click();
    else if (mode == 3 || mode == 4)
        mEngine.mnuMeterHarmAbs_Click();
    mSlaveMode = saved;
}

void frmKivMeter::popupHarm(const QPoint& globalPos, bool overGraph)
{
    // Over the grid the graph's own items stay out.
    for (QAction* a : {mMnuHarmSep6, mMnuHarmDefault, mMnuHarmZoom, mMnuHarmPan})
        a->setVisible(overGraph);
    mMnuHarm->popup(globalPos);
}

// Brings everything about the harmonic views into line with the engine. The other views call it
// too, because it also decides whether the volts/amps grid is visible. It can run while no
// harmonic view is shown; the widgets are then filled but stay hidden.
void frmKivMeter::showHarmonics()
{
    const int index = mEngine.HarmonicViewIndex();
    MeterEngine::HarmonicView& view = mEngine.harmonicView(index);
    const bool grid = mEngine.harmGrid;
    mGrid->setVisible(!mHarmonicShown && !mWaveShown);
    mGridHarm->setVisible(mHarmonicShown && grid);
    mGraphHarm->setVisible(mHarmonicShown && !grid);
    mFraBarOptions->setVisible(mHarmonicShown && !grid);
    mFraLimits->setVisible(mHarmonicShown);
    if (mHarmonicShown || mWaveShown)
        mFraDataLog->setVisible(false);

    // The checks of the menus follow the engine's.
    mMnuMeterHarmGrid->setChecked(mEngine.harmGrid);
    mMnuHarmGrid->setChecked(mEngine.harmGrid);
    mMnuMeterHarmBars->setChecked(mEngine.harmBars);
    mMnuHarmBars->setChecked(mEngine.harmBars);
    mMnuMeterHarmFund->setChecked(mEngine.harmFund);
    mMnuHarmFund->setChecked(mEngine.harmFund);
    mMnuMeterHarmAbs->setChecked(mEngine.harmAbs);
    mMnuHarmAbs->setChecked(mEngine.harmAbs);

    // The grid of the view.
    const HarmonicGrid& g = view.grid;
    // Painting is held until the cells are all set, so the table is drawn once and not cell by
    // cell.
    mGridHarm->setUpdatesEnabled(false);
    mGridHarm->setColumnCount(g.columns());
    // Row 0 of the engine's grid holds the headings, so grid row r goes to table row r - 1: a grid
    // of 26 rows fills 25.
    mGridHarm->setRowCount(g.rows() - 1);
    QStringList headers;
    for (int c = 0; c < g.columns(); ++c)
        headers << g.cell(0, c);
    mGridHarm->setHorizontalHeaderLabels(headers);
    for (int r = 1; r < g.rows(); ++r) {
        for (int c = 0; c < g.columns(); ++c) {
            QTableWidgetItem* item = mGridHarm->item(r - 1, c);
            // Items are made once and used again on later calls; only their text and colour
            // change.
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                mGridHarm->setItem(r - 1, c, item);
            }
            item->setText(g.cell(r, c));
            // The default case matters as much as the colours: items are reused, and a cell that
            // was red for the last reading would stay red without it.
            switch (g.mark(r, c)) {
            case HarmonicGrid::Within: item->setBackground(QColor(0, 255, 0)); break;
            case HarmonicGrid::Above: item->setBackground(QColor(255, 0, 0)); break;
            default: item->setBackground(QBrush()); break;
            }
        }
    }
    mGridHarm->setUpdatesEnabled(true);

    // The graph, its range and the limits.
    mGraphHarm->setGraph(&view.graph);
    mUpdating = true;
    const HarmonicRange& range = mEngine.harmonicRange();
    for (int i = 0; i < 2; ++i) {
        // The maximum goes in before the value, because a spin box cuts a value down to its
        // current maximum: with 25 still set, a last harmonic of 40 would become 25. The limit is
        // held at 1 or more, since a lower maximum would drag the box's minimum of 1 down with it.
        mNumHarm[i]->setMaximum(std::max(1, range.limit));
        mNumHarm[i]->setValue(i == 0 ? range.first : range.last);
    }
    mLblMaxHarm->setText(QStringLiteral("Max Harmonic = ") + QString::number(range.maxHarmonic));
    const QStringList items = mEngine.limitsItems();
    // The list is rebuilt only when its texts differ from the engine's, so that an unchanged one
    // is not torn down at every redraw.
    bool same = mCboLimits->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = mCboLimits->itemText(i) == items[i];
    if (!same) {
        mCboLimits->clear();
        mCboLimits->addItems(items);
    }
    mCboLimits->setCurrentIndex(mEngine.limitsSelected());
    mUpdating = false;
    mCmdPass->setVisible(mEngine.passShown());
    // Any state other than 1 reads as Fail, in red. When there is no verdict the button has just
    // been hidden, so that text is not seen.
    const bool pass = mEngine.passState() == 1;
    mCmdPass->setText(pass ? QStringLiteral("Pass") : QStringLiteral("Fail"));
    QPalette pal = mCmdPass->palette();
    pal.setColor(QPalette::Button, pass ? QColor(0, 255, 0) : QColor(255, 0, 0));
    pal.setColor(QPalette::ButtonText, Qt::black);
    mCmdPass->setPalette(pal);
    mCmdPass->setAutoFillBackground(true);
    mGraphHarm->update();

    // The window grows to show every control of the view, within the area.
    if (mHarmonicShown && isVisible())
        fitFrame();

    // While the meter is the active window the keyboard stays in it: on
    // the shown view when what it was on went out of sight (another view,
    // grid and bars swapped) or went elsewhere during a measurement.
    if (mHarmonicShown && mActive) {
        QWidget* f = QApplication::focusWidget();
        if (!f || !isAncestorOf(f) || !f->isVisible())
            (grid ? static_cast<QWidget*>(mGridHarm) : mGraphHarm)->setFocus(Qt::OtherFocusReason);
    }
}

bool frmKivMeter::event(QEvent* e)
{
    // The Alt keys of the range fields and the limits list (and of the
    // line choice) belong to the meter while it has the keyboard, whatever
    // other windows use them for and whatever field has the keyboard (the
    // list would take the letter for a search).
    if (WindowMnemonics::take(this, e))
        return true;
    return QWidget::event(e);
}

// A view key takes the same path as its menu item. Only REFRESH goes on to the code below, and any
// other key is ignored.
void frmKivMeter::tlbMeter_ButtonClick(const QString& key)
{
    if (key == QLatin1String("VI")) {
        mnuMeterVoltsAmps_Click();
        return;
    }
    if (key == QLatin1String("WAVE")) {
        mnuMeterWave_Click();
        return;
    }
    if (key == QLatin1String("VHARM")) {
        mnuMeterVoltHarm_Click();
        return;
    }
    if (key == QLatin1String("AHARM")) {
        mnuMeterAmpHarm_Click();
        return;
    }
    if (key != QLatin1String("REFRESH"))
        return;
    // With REFRESH the call leaves the view alone and serves only to refuse the command while a
    // log runs.
    QString k = key;
    if (SelectMeterView(k))
        return;
    // The window may be gone by the time a reading returns, so the members are touched afterwards
    // only if it still exists.
    QPointer<frmKivMeter> self(this);
    if (mMnuMeterVoltsAmps->isChecked())
        mEngine.RefreshVoltsAmps(true);
    else if (mMnuMeterVoltHarm->isChecked() || mMnuMeterAmpHarm->isChecked())
        mEngine.RefreshHarmonics(mEngine.HarmonicViewIndex());
    else if (mMnuMeterWave->isChecked())
        mEngine.RefreshWaveforms();
    if (self)
        refreshWindowList();
}

// Copies the engine's volts/amps grid into the table, with grid row 0 as the headings and row r in
// table row r - 1. Hidden rows stay in the table, which keeps that shift true, and the hidden
// state is set for every row, so one hidden earlier comes back when the engine shows it again.
void frmKivMeter::showGrid()
{
    const VIGrid& g = mEngine.grid();
    mGrid->setUpdatesEnabled(false);
    mGrid->setColumnCount(g.columns());
    mGrid->setRowCount(g.rows() - 1);
    QStringList headers;
    for (int c = 0; c < g.columns(); ++c)
        headers << g.cell(0, c);
    mGrid->setHorizontalHeaderLabels(headers);
    for (int r = 1; r < g.rows(); ++r) {
        for (int c = 0; c < g.columns(); ++c) {
            QTableWidgetItem* item = mGrid->item(r - 1, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                if (c > 0)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                mGrid->setItem(r - 1, c, item);
            }
            item->setText(g.cell(r, c));
        }
        mGrid->setRowHidden(r - 1, g.rowHidden(r));
    }
    mGrid->setUpdatesEnabled(true);
}

// The width is the sum of default column widths plus the frame, unless the tool bar needs more:
// five columns of 100 pixels with a frame of 1 give 502. The height adds the tool bar, the
// headings and one default row for each row not hidden.
QSize frmKivMeter::idealSize() const
{
    // The toolbar above the grid with every cell in view.
    // Each column at its own width, not as wide as a larger grid made it.
    int w = 2 * mGrid->frameWidth();
    for (int c = 0; c < mGrid->columnCount(); ++c)
        w += mGrid->horizontalHeader()->defaultSectionSize();
    int h = 2 * mGrid->frameWidth() + mGrid->horizontalHeader()->sizeHint().height();
    // The rows share the height, so their own heights say nothing before
    // the first layout: each takes the header's default.
    for (int r = 0; r < mGrid->rowCount(); ++r)
        if (!mGrid->isRowHidden(r))
            h += mGrid->verticalHeader()->defaultSectionSize();
    return QSize(std::max(w, mToolBar->sizeHint().width()), mToolBar->sizeHint().height() + h);
}

void frmKivMeter::showLogFrame()
{
    const MeterEngine::LogFrame& f = mEngine.logFrame();
    mFraDataLog->setVisible(f.shown && !mWaveShown);
    // The counts are 64-bit and the bar takes int, so both are clamped: 3,000,000,000 samples give
    // a maximum of 2,147,483,647. The maximum is set first because the progress is then cut to it;
    // QProgressBar ignores a value outside its range.
    mPrgStatus->setMaximum(int(std::min<qint64>(f.maximum, std::numeric_limits<int>::max())));
    mPrgStatus->setValue(int(std::min<qint64>(f.progress, mPrgStatus->maximum())));
    mLblDataLog->setText(f.elapsedText);
    mLblLogMax->setText(f.samplesText);
}

void frmKivMeter::refreshWindowList()
{
    RefreshWindowList(*mnuWindowView, this);
}

// ---------------------------------------------------------------- data log

MeterSetupInfo frmKivMeter::readSetup()
{
    // Gives back empty information when the owner is not a session window or no longer exists.
    MeterSetupInfo info;
    auto* session = qobject_cast<frmViewEdit*>(mOwner.data());
    if (!session)
        return info;
    // Reading the setup works on another window, which may be closed before the call returns; the
    // guard is tested before the session is used again.
    QPointer<frmViewEdit> guard(session);
    if (session->engine().setup().current(2) < 0) {
        // The session never showed its setup: read it now.
        if (session->frmRead())
            session->frmRead()->SaveSetup();
        if (!guard)
            return info;
        session->ReadSetup(false);
    }
    const SetupValues& setup = session->engine().setup();
    info.idn = session->mIdn;
    info.serialNumber = session->mSerialNum;
    info.frequencySpan = setup.currentText(2);
    info.csc = setup.checked(0) ? 1 : 0;
    info.impedanceState = setup.checked(1) ? 1 : 0;
    info.impedanceOhms = setup.text(5);
    return info;
}

// The dialog's result code is not looked at: an empty path in the answer is what tells the engine
// that no log is wanted.
DataLogChoice frmKivMeter::askDataLog()
{
    frmDataLog dialog(this);
    DialogService::instance().runModal(dialog);
    return DataLogChoice{dialog.mFilePath, dialog.mSamples, dialog.mInterval};
}

// ---------------------------------------------------------------- main window

void frmKivMeter::Form_Activate()
{
    frmMDI* main = frmMDI::instance();
    if (main) {
        // Save and Open export and import the view, Print prints it.
        ToolbarSet set = ImportExportToolbar(true);
        set.printState = 0;
        main->FormActivate(true, 10, set);
    }
    refreshWindowList();
    // Lets showHarmonics and showWave move the keyboard focus into the meter. They may do so only
    // while it is the active window, or a redraw in the background would take the keyboard from
    // another one.
    mActive = true;
}

// Reports to the main window with the same 10 as Form_Activate and a default tool bar set. mActive
// goes down even when there is no main window.
void frmKivMeter::Form_Deactivate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet idle;
        main->FormActivate(false, 10, idle);
    }
    mActive = false;
}

// To be called before the meter is really closed: it ends a running log, stops the timer, and lets
// closeEvent accept the close instead of turning it into a hide.
void frmKivMeter::unload()
{
    mEngine.endLogNow();
    mEngine.timer()->stop();
    mUnloading = true;
}

void frmKivMeter::setVisible(bool visible)
{
    // Wherever it is shown from (its session, the Studio, the Window list),
    // the meter is a child of the main window.
    if (visible && !mPlacing && !qobject_cast<QMdiSubWindow*>(parentWidget()) && frmMDI::instance()) {
        // showAsChild ends up showing this window, which comes back into this method. The flag
        // sends that inner call straight to QWidget::setVisible; without it the two would call
        // each other without end.
        mPlacing = true;
        WindowRegistry::showAsChild(this);
        mPlacing = false;
        return;
    }
    QWidget::setVisible(visible);
}

void frmKivMeter::closeEvent(QCloseEvent* e)
{
    // A running log ends even when the window is only going to be hidden.
    mEngine.endLogNow();
    if (mUnloading) {
        e->accept();
        return;
    }
    // The close box only hides the meter: its session shows it again.
    e->ignore();
    // The frame around the meter is hidden too, or an empty child window would stay behind. The
    // test leaves out a meter that has no frame of its own.
    if (QWidget* frame = WindowRegistry::frameOf(this); frame && frame != this)
        frame->hide();
    hide();
}

// ---------------------------------------------------------------- waveforms

void frmKivMeter::buildWaveControls(QVBoxLayout* top, QHBoxLayout* options)
{
    mGraphWave = new WaveGraphView(this);
    // Set once: the graph lives in the engine's capture, so later captures and changes of scale
    // show after a plain update.
    mGraphWave->setGraph(&mEngine.wave().graph);
    connect(mGraphWave, &WaveGraphView::cursorMoved, this, [this](double x) {
        mEngine.wave().moveCursor(x);
        mGraphWave->update();
    });
    connect(mGraphWave, &WaveGraphView::menuRequested, this, [this](const QPoint& pos) { mMnuWaveform->popup(pos); });
    top->addWidget(mGraphWave, 1);

    // The line choice and the six trace boxes share the bottom row with the
    // harmonic views' frames.
    mFraWavePhase = new QFrame(this);
    mFraWavePhase->setObjectName(QStringLiteral("fraWavePhase"));
    auto* row = new QHBoxLayout(mFraWavePhase);
    row->setContentsMargins(0, 0, 0, 0);
    const char* lines[] = {"L-&N", "L-&L"};
    for (int i = 0; i < 2; ++i) {
        mOptLine[i] = new QRadioButton(QString::fromLatin1(lines[i]), mFraWavePhase);
        mOptLine[i]->setObjectName(QStringLiteral("optLine%1").arg(i));
        row->addWidget(mOptLine[i]);
        connect(mOptLine[i], &QRadioButton::clicked, this, [this, i] {
            if (mEngine.wave().line() == i)
                return;
            // setLine can throw, and the message then goes out through the engine's Error signal.
            // showWave runs either way and sets the two buttons from the line really in use, so a
            // failed change does not leave the wrong one marked.
            try {
                mEngine.wave().setLine(i);
            } catch (const KivError& e) {
                emit mEngine.Error(e.description());
            }
            showWave();
        });
    }
    mOptLine[0]->setChecked(true);
    row->addSpacing(8);
    // Volts A, B, C, then amps A, B, C.
    for (int i : {0, 2, 4, 1, 3, 5}) {
        mCkbPhase[i] = new QCheckBox(Wave::designCaption(i), mFraWavePhase);
        // Half the index is the phase number: 4 becomes ckbVoltPhase2 and 3 becomes ckbAmpPhase1.
        mCkbPhase[i]->setObjectName(i % 2 == 0 ? QStringLiteral("ckbVoltPhase%1").arg(i / 2)
                                               : QStringLiteral("ckbAmpPhase%1").arg(i / 2));
        mCkbPhase[i]->setChecked(true);
        row->addWidget(mCkbPhase[i]);
        connect(mCkbPhase[i], &QCheckBox::clicked, this, [this, i] {
            if (!mUpdating)
                mnuMeterPhase_Click(i);
        });
    }
    options->addWidget(mFraWavePhase);
}

void frmKivMeter::buildWaveMenus()
{
    mMnuWaveform = new QMenu(QStringLiteral("Waveform"), this);
    mMnuWaveformDefault = mMnuWaveform->addAction(QStringLiteral("&Default"));
    mMnuWaveformZoom = mMnuWaveform->addAction(QStringLiteral("&Zoom Rect"));
    mMnuWaveformPan = mMnuWaveform->addAction(QStringLiteral("&Pan"));
    mMnuWaveformCursor = mMnuWaveform->addAction(QStringLiteral("&Cursor"));
    mMnuWaveformDefault->setObjectName(QStringLiteral("mnuWaveformDefault"));
    mMnuWaveformZoom->setObjectName(QStringLiteral("mnuWaveformZoom"));
    mMnuWaveformPan->setObjectName(QStringLiteral("mnuWaveformPan"));
    mMnuWaveformCursor->setObjectName(QStringLiteral("mnuWaveformCursor"));
    for (QAction* a : {mMnuWaveformZoom, mMnuWaveformPan, mMnuWaveformCursor})
        a->setCheckable(true);
    connect(mMnuWaveformDefault, &QAction::triggered, this, [this] {
        mEngine.wave().defaultAxes();
        mGraphWave->update();
    });
    connect(mMnuWaveformZoom, &QAction::triggered, this, [this] {
        mMnuWaveformZoom->setChecked(true);
        mMnuWaveformPan->setChecked(false);
        mGraphWave->setPanMode(false);
    });
    connect(mMnuWaveformPan, &QAction::triggered, this, [this] {
        mMnuWaveformPan->setChecked(true);
        mMnuWaveformZoom->setChecked(false);
        mGraphWave->setPanMode(true);
    });
    // The click has toggled the check already: the command reads the
    // state before it.
    connect(mMnuWaveformCursor, &QAction::triggered, this, [this](bool checked) { AnnotateWave(checked); });
    mMnuWaveform->addSeparator();
    for (int i = 0; i < 6; ++i) {
        // A second set of trace items, for the graph's popup. They run the same command as the
        // Meter menu's, and showWave keeps both sets and the check boxes in step.
        mMnuWave[i] = mMnuWaveform->addAction(Wave::designCaption(i));
        mMnuWave[i]->setObjectName(QStringLiteral("mnuWave%1").arg(i));
        mMnuWave[i]->setCheckable(true);
        mMnuWave[i]->setChecked(true);
        connect(mMnuWave[i], &QAction::triggered, this, [this, i] { mnuMeterPhase_Click(i); });
    }
}

// The separator follows the view alone; a trace's item also needs the capture to offer that trace.
void frmKivMeter::showPhaseMenus(bool show)
{
    mMnuMeterSep1->setVisible(show);
    const WaveCapture& wave = mEngine.wave();
    for (int i = 0; i < 6; ++i)
        mMnuMeterPhase[i]->setVisible(show && wave.selector(i).shown);
}

void frmKivMeter::mnuMeterWave_Click()
{
    QString key = QStringLiteral("WAVE");
    if (SelectMeterView(key))
        return;
    showHarmonicMenus(false);
    mHarmonicShown = false;
    // Must be set before showHarmonics, which hides the volts/amps grid when either flag is up.
    mWaveShown = true;
    showPhaseMenus(true);
    setWindowTitle(mEngine.waveCaption());
    refreshWindowList();
    showHarmonics();
    showWave();
    if (isVisible() && mSlaveMode != 3 && mEngine.wave().graph.plots.isEmpty())
        mEngine.RefreshWaveforms();
}

// Menu items and check boxes all end here. The tick the click made is not used: selectTrace
// changes the capture, and showWave then sets every tick from it. An index outside 0 to 5 is
// ignored.
void frmKivMeter::mnuMeterPhase_Click(int index)
{
    if (index < 0 || index > 5)
        return;
    mEngine.wave().selectTrace(index);
    showWave();
}

// The menu check, the graph and the saved setting change together here, so the cursor comes back
// in the same state the next time.
void frmKivMeter::AnnotateWave(bool show)
{
    mMnuWaveformCursor->setChecked(show);
    mEngine.wave().graph.cursorShown = show;
    mGraphWave->update();
    SaveSetting(SettingsSection(), QStringLiteral("Meter Cursor"), show ? QStringLiteral("True") : QStringLiteral("False"));
}

void frmKivMeter::setWavePhaseEnabled(bool enabled)
{
    mFraWavePhase->setEnabled(enabled);
}

// Sets the waveform widgets from the engine's capture. It also runs when another view is chosen,
// and then hides the graph and its frame.
void frmKivMeter::showWave()
{
    const WaveCapture& wave = mEngine.wave();
    mGraphWave->setVisible(mWaveShown);
    mFraWavePhase->setVisible(mWaveShown);
    // The selectors follow the capture: captions, shown states, ticks.
    mUpdating = true;
    for (int i = 0; i < 6; ++i) {
        const WaveCapture::Selector& sel = wave.selector(i);
        for (QAction* a : {mMnuMeterPhase[i], mMnuWave[i]}) {
            a->setText(sel.caption);
            a->setChecked(sel.ticked);
        }
        // The Meter menu is there in each view, so its trace items need the waveform view as well.
        // The popup opens only over the waveform graph, so its items depend on the trace alone.
        mMnuMeterPhase[i]->setVisible(mWaveShown && sel.shown);
        mMnuWave[i]->setVisible(sel.shown);
        mCkbPhase[i]->setText(sel.caption);
        mCkbPhase[i]->setChecked(sel.ticked);
        mCkbPhase[i]->setVisible(sel.shown);
        QPalette pal = mCkbPhase[i]->palette();
        pal.setColor(QPalette::WindowText, TraceColor(i));
        pal.setColor(QPalette::ButtonText, TraceColor(i));
        mCkbPhase[i]->setPalette(pal);
    }
    for (int i = 0; i < 2; ++i) {
        mOptLine[i]->setVisible(wave.lineShown());
        mOptLine[i]->setChecked(wave.line() == i);
    }
    mUpdating = false;
    mGraphWave->update();

    // The window grows to show every control of the view, once the layout
    // has taken the new captions in.
    if (mWaveShown && isVisible() && !mFitPending) {
        // However many times showWave runs before the event loop is reached, one fit is queued.
        // The timer checks the view again because the user may have left it by then, and naming
        // this as its context drops the call if the window is destroyed.
        mFitPending = true;
        QTimer::singleShot(0, this, [this] {
            mFitPending = false;
            if (mWaveShown && isVisible())
                fitFrame();
        });
    }

    if (mWaveShown && mActive) {
        QWidget* f = QApplication::focusWidget();
        if (!f || !isAncestorOf(f) || !f->isVisible())
            mGraphWave->setFocus(Qt::OtherFocusReason);
    }
}

// Only ever enlarges the frame, and leaves a maximised or minimised one alone. A frame of 400 by
// 300 that needs 500 by 250 becomes 500 by 300.
void frmKivMeter::fitFrame()
{
    QWidget* frame = WindowRegistry::frameOf(this);
    if (!frame || frame == this || frame->isMaximized() || frame->isMinimized())
        return;
    const QSize need = frame->minimumSizeHint();
    if (frame->width() < need.width() || frame->height() < need.height())
        frame->resize(frame->size().expandedTo(need));
    // A frame that grew past the right or bottom edge of the area moves back
    // into it, as far as it fits.
    if (QWidget* area = frame->parentWidget()) {
        // In an area 800 wide a frame of 500 at x = 400 moves to 300. A frame of 900 would give
        // -100, which the outer max turns into 0, so the left edge stays in view when the frame
        // does not fit.
        const int x = std::max(0, std::min(frame->x(), area->width() - frame->width()));
        const int y = std::max(0, std::min(frame->y(), area->height() - frame->height()));
        if (x != frame->x() || y != frame->y())
            frame->move(x, y);
    }
}

// ---------------------------------------------------------------- data files

namespace {

const QString kDataPathKey = QStringLiteral("Meter Data Path");

// Asks for a meter data file; empty when the user cancelled. The folder of
// the file chosen is kept for the next time.
QString chooseDataFile(bool save, const QString& title)
{
    FileDialogRequest req;
    req.title = title;
    req.filter = QStringLiteral("Comma Delimited (*.csv)|*.csv");
    req.initialDir = GetSetting(SettingsSection(), kDataPathKey, AppInfo::programPath(QStringLiteral("Meter Data")));
    req.overwritePrompt = false;
    const std::optional<FileDialogResult> chosen =
        save ? DialogService::instance().saveFile(req) : DialogService::instance().openFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return QString();
    // A name typed without its ending gets the ".csv" the file type shows, so
    // that the import lists the file.
    QString path = chosen->fileName;
    // Only a name without any ending gets one: "reading" becomes "reading.csv", while "run.1"
    // counts as having the ending "1" and stays as typed.
    if (save && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    // Saved as soon as a file is chosen, so the folder is kept even if reading or writing the file
    // then fails.
    SaveSetting(SettingsSection(), kDataPathKey, MeterData::folderOf(path));
    return path;
}

// grid only changes the wording for a file that could not be opened; when saving it has no effect.
// The description goes on a line of its own below the advice.
void reportDataFileError(bool save, const QString& path, const QString& description, bool grid = false)
{
    const QString closing = !save && grid
                                ? QStringLiteral(". Make sure this file is not currently in use or is the right format.")
                                : QStringLiteral(". Make sure this file is not currently in use.");
    DialogService::instance().msgBox((save ? QStringLiteral("Unable to save \"") : QStringLiteral("Unable to open \"")) +
                                         QFileInfo(path).fileName() + u'"' + closing + QStringLiteral("\r\n") +
                                         description,
                                     vbCritical, QStringLiteral("Error"));
}

// Writes the file whole, or leaves what was there.
bool writeDataFile(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    // The steps run left to right and stop at the first failure, so commit is reached only after
    // every byte was written. Until then the data sits in a temporary file, which QSaveFile
    // discards if it was not committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        reportDataFileError(true, path, file.errorString());
        return false;
    }
    return true;
}

// The two overloads let tableOf take either kind of grid; a harmonic grid has no hidden rows.
bool rowHidden(const VIGrid& g, int row) { return g.rowHidden(row); }
bool rowHidden(const HarmonicGrid&, int) { return false; }

// The cells of a grid, row by row, with the rows it hides.
template <class Grid>
MeterPrint::Table tableOf(const Grid& g)
{
    // rows and hidden grow together, one entry each per grid row, and shownRows relies on their
    // indexes matching. Row 0, the headings, is included, so files and pages get it too.
    MeterPrint::Table t;
    t.columns = g.columns();
    for (int r = 0; r < g.rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columns; ++c)
            cells << g.cell(r, c);
        t.rows << cells;
        t.hidden << rowHidden(g, r);
    }
    return t;
}

// The rows a data file takes: those shown.
QVector<QStringList> shownRows(const MeterPrint::Table& t)
{
    QVector<QStringList> rows;
    for (int r = 0; r < t.rows.size(); ++r)
        if (!t.hidden[r])
            rows << t.rows[r];
    return rows;
}

QByteArray readDataFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened is thrown as the same KivError type the callers catch around
    // the parsing, so one handler reports both failures.
    if (!file.open(QIODevice::ReadOnly))
        throw KivError(53, QStringLiteral("ImportGrid"), file.errorString());
    return file.readAll();
}

} // namespace

void frmKivMeter::mnuFileExport_Click()
{
    if (mWaveShown) {
        exportWaveforms();
        return;
    }
    QString title;
    QString tag;
    QVector<QStringList> rows;
    if (mHarmonicShown) {
        // The order must match the engine's view index: even entries are volts and odd ones amps,
        // percent first and then absolute.
        static const char* const titles[4] = {"Export Metered Volt % Harmonics Data To:",
                                              "Export Metered Amp % Harmonics Data To:",
                                              "Export Metered Volt Abs Harmonics Data To:",
                                              "Export Metered Amp Abs Harmonics Data To:"};
        const int index = mEngine.HarmonicViewIndex();
        const HarmonicGrid& g = mEngine.harmonicView(index).grid;
        title = QString::fromLatin1(titles[index]);
        tag = g.tag;
        rows = shownRows(tableOf(g));
    } else {
        const VIGrid& g = mEngine.grid();
        title = QStringLiteral("Export Metered VI Data To:");
        tag = g.tag;
        rows = shownRows(tableOf(g));
    }
    // The tag and the rows were copied before the dialog opens, so a reading that arrives while
    // the user picks a name does not change what is written.
    const QString path = chooseDataFile(true, title);
    if (!path.isEmpty())
        writeDataFile(path, MeterData::gridText(tag, rows));
}

void frmKivMeter::exportWaveforms()
{
    // The phase traces are the ones written: the line choice goes back to
    // them first.
    if (mEngine.wave().line() != 0) {
        // click goes through the button's own handler, so the capture changes its line just as it
        // does for the user.
        mOptLine[0]->click();
        showWave();
    }
    const WaveCapture& wave = mEngine.wave();
    QStringList names;
    // Stops at the first trace that is not shown, so the names are those of the leading traces.
    // With no trace shown there is nothing to export, and no dialog opens.
    for (int i = 0; i < 6 && wave.selector(i).shown; ++i)
        names << wave.selector(i).caption;
    if (names.isEmpty())
        return;
    // Copied before the dialog opens, so the samples stay those of this moment. QVector shares its
    // data until one side changes, which makes the copies cheap.
    std::array<QVector<float>, 6> traces;
    for (int i = 0; i < 6; ++i)
        traces[size_t(i)] = wave.mTraceData[size_t(i)];
    const QString path = chooseDataFile(true, QStringLiteral("Export Graph To:"));
    if (path.isEmpty())
        return;
    writeDataFile(path, MeterData::graphText(wave.tag, wave.mVoltScale, wave.mAmpScale, wave.graph.phase.caption,
                                             wave.graph.phase.max, wave.mDegreesPerSample, names, traces));
}

void frmKivMeter::mnuFileImport_Click()
{
    if (mWaveShown) {
        importWaveforms();
        return;
    }
    const QString path = chooseDataFile(false, QStringLiteral("Import Metered Data From:"));
    if (path.isEmpty())
        return;
    MeterData::Table t;
    // Reading and parsing finish before the engine is touched, so a file that fails here leaves
    // the view as it was.
    try {
        t = MeterData::readGrid(readDataFile(path));
    } catch (const KivError& e) {
        reportDataFileError(false, path, e.description(), true);
        return;
    }
    const QString caption = QFileInfo(path).fileName() + QStringLiteral(" - ") + t.when;
    // Rows may differ in length and the widest one counts: rows of 3, 5 and 4 cells give 5
    // columns.
    int columns = 0;
    for (const QStringList& r : t.rows)
        columns = std::max(columns, int(r.size()));
    if (mHarmonicShown) {
        const int index = mEngine.HarmonicViewIndex();
        mEngine.importHarmonicGrid(index, t.tag, t.rows, columns, caption);
    } else {
        mEngine.importVIGrid(t.tag, t.rows, caption);
    }
    setWindowTitle(caption);
    refreshWindowList();
}

void frmKivMeter::importWaveforms()
{
    const QString path = chooseDataFile(false, QStringLiteral("Import Graph From:"));
    if (path.isEmpty())
        return;
    MeterData::Graph g;
    try {
        // The cursor object lives only inside the try block. An exception destroys it before the
        // handler runs, so the message box appears with the normal cursor.
        const WaitCursor wait;
        g = MeterData::readGraph(readDataFile(path));
    } catch (const KivError& e) {
        reportDataFileError(false, path, e.description());
        return;
    }
    const QString caption = QFileInfo(path).fileName() + QStringLiteral(" - ") + g.when;
    // A failure here comes after the engine has begun to take the data in, so the method does not
    // return: the title and the graph below are set from whatever the capture now holds.
    try {
        mEngine.importWaveforms(g, caption);
    } catch (const KivError& e) {
        reportDataFileError(false, path, e.description());
    }
    setWindowTitle(mEngine.waveCaption());
    refreshWindowList();
    showWave();
}

// ---------------------------------------------------------------- printing

void frmKivMeter::mnuFilePrint_Click()
{
    // One print at a time: a page lets window messages run while it draws.
    if (mPrinting)
        return;
    // Since events run during printing, the window may be destroyed before the print returns; the
    // pointer tells whether the members may still be touched.
    const QPointer<frmKivMeter> self(this);
    mPrinting = true;
    mMnuFilePrint->setEnabled(false);
    // The page prints a copy of what is on screen, so that a reading that
    // ends meanwhile does not change it half-way.
    const QString caption = windowTitle();
    if (mWaveShown) {
        const WaveCapture& wave = mEngine.wave();
        // Phase traces are stored from index 0 and line-to-line traces from 6. With L-L chosen,
        // traces 6 to 11 are printed and the call gets 7 as the first trace, counted from 1.
        const int first = wave.line() == 0 ? 0 : 6;
        std::array<QVector<float>, 6> data;
        for (int i = 0; i < 6; ++i)
            data[size_t(i)] = wave.mTraceData[size_t(first + i)];
        MeterPrint::PrintMeterGraph(wave.graph, first + 1, caption, wave.mVoltScale, wave.mAmpScale, data);
    } else if (mHarmonicShown) {
        // Taken by value: the grid and the graph printed are this copy and not the engine's live
        // view.
        const MeterEngine::HarmonicView view = mEngine.harmonicView(mEngine.HarmonicViewIndex());
        if (mEngine.harmGrid) {
            MeterPrint::PrintMeterData(tableOf(view.grid), caption);
        } else {
            MeterPrint::PrintHarmonics(view.grid, caption, mNumHarm[0]->value(), mNumHarm[1]->value(), view.graph);
        }
    } else {
        MeterPrint::PrintMeterData(tableOf(mEngine.grid()), caption);
    }
    if (!self)
        return;
    mMnuFilePrint->setEnabled(true);
    mPrinting = false;
}
