#include "frmKivMeter.h"

#include "AppSettings.h"
#include "DialogService.h"
#include "ExchangeWait.h"
#include "KivSessionLink.h"
#include "ProgramValues.h"
#include "SetupValues.h"
#include "Twips.h"
#include "ChildWindowParts.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "clsKiv.h"
#include "frmDataLog.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kTemplateKey = QStringLiteral("Meter Template File");
// The views of the meter. Only the volts-and-amps view is built so far: the
// keys of the others stay out of sight until their views exist.
const char* const kViewKeys[] = {"VI", "WAVE", "VHARM", "AHARM"};
} // namespace

frmKivMeter::frmKivMeter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmKivMeter"));
    buildControls();
    buildMenus();
    mWait = new ExchangeWait(this);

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
    connect(&mEngine, &MeterEngine::captionChanged, this, [this](const QString& caption) {
        setWindowTitle(caption);
        refreshWindowList();
    });
    connect(&mEngine, &MeterEngine::loggingChanged, this, [this](bool running) {
        mMnuVIDataLog->setText(running ? QStringLiteral("Stop &Data Log") : QStringLiteral("Start &Data Log..."));
        mMnuFile->setEnabled(!running);
        if (!running)
            refreshWindowList();
    });
    connect(&mEngine, &MeterEngine::templatesChanged, this, &frmKivMeter::fillTemplateMenu);
    connect(&mEngine, &MeterEngine::idleTick, this, [this] {
        if (mMnuMeterVoltsAmps->isChecked() && !toolButton(QStringLiteral("VI"))->isChecked())
            toolButton(QStringLiteral("VI"))->setChecked(true);
    });

    // Load: the template in use, the grid laid out for three phases, the
    // window sized to the toolbar and the grid.
    showLogFrame();
    mEngine.LoadVITemplates(GetSetting(SettingsSection(), kTemplateKey, QStringLiteral("Default")));
    mEngine.ShowVIGrid(3);
    setWindowTitle(mEngine.viCaption());
    resize(idealSize());
    WindowRegistry::add(this);
}

frmKivMeter::~frmKivMeter()
{
    mEngine.setLink(nullptr);
    WindowRegistry::remove(this);
}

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
        a->setObjectName(QString::fromLatin1(k.key));
        a->setToolTip(QString::fromLatin1(k.tip));
        a->setCheckable(QLatin1String(k.key) != QLatin1String("REFRESH"));
        const QString key = a->objectName();
        connect(a, &QAction::triggered, this, [this, key] { tlbMeter_ButtonClick(key); });
        if (QLatin1String(k.key) != QLatin1String("REFRESH") && QLatin1String(k.key) != QLatin1String("VI"))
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
    addAction(refresh);
    top->addWidget(mToolBar);

    mGrid = new QTableWidget(this);
    mGrid->setObjectName(QStringLiteral("gridVI"));
    mGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    mGrid->setTabKeyNavigation(false);
    mGrid->verticalHeader()->hide();
    // The rows share the grid's height: no empty band below them.
    mGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    mGrid->verticalHeader()->setMinimumSectionSize(Twips::toPixels(240));
    mGrid->horizontalHeader()->setDefaultSectionSize(Twips::toPixels(1500));
    mGrid->horizontalHeader()->setStretchLastSection(false);
    QPalette pal = mGrid->palette();
    pal.setColor(QPalette::Base, QColor(214, 255, 82));
    mGrid->setPalette(pal);
    mGrid->setMinimumSize(Twips::toPixels(3000), Twips::toPixels(1500));
    top->addWidget(mGrid, 1);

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

void frmKivMeter::buildMenus()
{
    mMnuFile = new QMenu(QStringLiteral("&File"), this);
    // Import, export and printing of meter data come with the meter's data
    // files; until then the File menu offers Exit alone.
    QAction* exitItem = mMnuFile->addAction(QStringLiteral("E&xit"));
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
    vi->setPopupMode(QToolButton::MenuButtonPopup);
}

QAction* frmKivMeter::toolButton(const QString& key) const
{
    for (QAction* a : mToolBar->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

QToolButton* frmKivMeter::viButton() const
{
    return qobject_cast<QToolButton*>(mToolBar->widgetForAction(toolButton(QStringLiteral("VI"))));
}

QList<QMenu*> frmKivMeter::childMenus() const
{
    return {mMnuFile, mMnuWindow, mMnuMeter, mMnuVI, mMnuHelp};
}

void frmKivMeter::fillTemplateMenu()
{
    const VITemplates::Listing& t = mEngine.templates();
    for (QAction* a : mMnuVIMeasure->actions()) {
        mTemplateGroup->removeAction(a);
        mMnuVIMeasure->removeAction(a);
        a->deleteLater();
    }
    for (int k = 0; k < t.names.size(); ++k) {
        QAction* a = mMnuVIMeasure->addAction(t.names[k]);
        a->setCheckable(true);
        a->setChecked(k == t.checked);
        mTemplateGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, k] {
            mEngine.chooseTemplate(k);
            refreshWindowList();
        });
    }
    mMnuVIMeasure->setEnabled(mMnuVIDataLog->isEnabled() && !mEngine.DataLogging());
}

// ---------------------------------------------------------------- binding

void frmKivMeter::Init(clsKiv* kiv, const QString& model, bool hasAnalysis, const QString& rsrcName, QWidget* owner,
                       int slaveMode)
{
    mKiv = kiv;
    mLink = kiv ? std::make_unique<KivSessionLink>(*kiv) : nullptr;
    mEngine.setLink(mLink.get());
    mModel = model;
    mOwner = owner;
    mSlaveMode = slaveMode;
    mEngine.setResourceName(rsrcName);
    (void)hasAnalysis;  // the harmonic views are not offered yet
    mnuMeterVoltsAmps_Click();
}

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
    bool refused = false;
    if (mEngine.DataLogging()) {
        DialogService::instance().msgBox(
            QStringLiteral("Data logging in progress. Choose \"Stop Data Log\" from the pull down menu next to the VI "
                           "Meter button."),
            vbInformation, QStringLiteral("Data Log"));
        refused = true;
        key = QStringLiteral("VI");
    }
    if (key != QLatin1String("REFRESH")) {
        for (const char* k : kViewKeys)
            toolButton(QString::fromLatin1(k))->setChecked(key == QLatin1String(k));
        mMnuMeterVoltsAmps->setChecked(toolButton(QStringLiteral("VI"))->isChecked());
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
    setWindowTitle(mEngine.viCaption());
    mEngine.ShowVIGrid(0);
    showLogFrame();
}

void frmKivMeter::tlbMeter_ButtonClick(const QString& key)
{
    if (key == QLatin1String("VI")) {
        mnuMeterVoltsAmps_Click();
        return;
    }
    if (key != QLatin1String("REFRESH"))
        return;
    QString k = key;
    if (SelectMeterView(k))
        return;
    QPointer<frmKivMeter> self(this);
    if (mMnuMeterVoltsAmps->isChecked())
        mEngine.RefreshVoltsAmps(true);
    if (self)
        refreshWindowList();
}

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

QSize frmKivMeter::idealSize() const
{
    // The toolbar above the grid with every cell in view.
    int w = 2 * mGrid->frameWidth();
    for (int c = 0; c < mGrid->columnCount(); ++c)
        w += mGrid->columnWidth(c);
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
    mFraDataLog->setVisible(f.shown);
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
    MeterSetupInfo info;
    auto* session = qobject_cast<frmViewEdit*>(mOwner.data());
    if (!session)
        return info;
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
        // Import, export and printing come with the meter's data files.
        ToolbarSet set = ImportExportToolbar(false);
        main->FormActivate(true, 10, set);
    }
    refreshWindowList();
    mActive = true;
}

void frmKivMeter::Form_Deactivate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet idle;
        main->FormActivate(false, 10, idle);
    }
    mActive = false;
}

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
        mPlacing = true;
        WindowRegistry::showAsChild(this);
        mPlacing = false;
        return;
    }
    QWidget::setVisible(visible);
}

void frmKivMeter::closeEvent(QCloseEvent* e)
{
    mEngine.endLogNow();
    if (mUnloading) {
        e->accept();
        return;
    }
    // The close box only hides the meter: its session shows it again.
    e->ignore();
    if (QWidget* frame = WindowRegistry::frameOf(this); frame && frame != this)
        frame->hide();
    hide();
}
