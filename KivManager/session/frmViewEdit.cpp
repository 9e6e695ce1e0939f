#include "frmViewEdit.h"

#include "CommandConsole.h"
#include "ControlPageView.h"
#include "EngineBinding.h"
#include "EngineConnect.h"
#include "ExchangeWait.h"
#include "InfoPage.h"
#include "InfoPageView.h"
#include "KFactorsPage.h"
#include "KivError.h"
#include "PageKeys.h"
#include "PageShowing.h"
#include "PageTabsView.h"
#include "PathHelpers.h"
#include "ProbePageView.h"
#include "ProgZoCalPage.h"
#include "ProgramsPage.h"
#include "SessionClose.h"
#include "SessionEnabling.h"
#include "SessionKind.h"
#include "SessionMenusView.h"
#include "SessionViews.h"
#include "SetupPage.h"
#include "SettingsFileLoad.h"
#include "SetupPageView.h"
#include "ShowThrottle.h"
#include "StatusBarView.h"
#include "TextDumpPage.h"
#include "ToggleButton.h"
#include "VisaSession.h"
#include "WaveformsPage.h"
#include "WaveformsPageView.h"
#include "WindowRegistry.h"
#include "clsKiv.h"
#include "CalibrationPageView.h"
#include "DialogService.h"
#include "ProgramsPageView.h"
#include "DumpPageView.h"
#include "InterfacePageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

frmViewEdit::frmViewEdit(QWidget* parent) : frmViewEdit(std::make_shared<ControllerEngine>(), parent) {}

frmViewEdit::frmViewEdit(std::shared_ptr<ControllerEngine> engine, QWidget* parent)
    : frmViewEdit(std::move(engine), false, parent) {}
frmViewEdit::frmViewEdit(std::shared_ptr<ControllerEngine> engine, Guest, QWidget* parent)
    : frmViewEdit(std::move(engine), true, parent) {}

frmViewEdit::frmViewEdit(std::shared_ptr<ControllerEngine> engine, bool guest, QWidget* parent)
    : QWidget(parent), mEngineHeld(std::move(engine)), mEngine(mEngineHeld.get()), mGuest(guest)
{
    setObjectName(QStringLiteral("frmViewEdit"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    bindEnabling();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildMenus();
    mClient = new QWidget(this);
    outer->addWidget(mClient, 1);
    buildPanes();
    bindInterfacePage();
    buildStatusBar();
    outer->addWidget(mStatusBar->row());
    // Ctrl+PageDown and Ctrl+PageUp turn the pages also from the front-panel
    // keys and the status bar below them.
    PageKeys::setWindowStrip(this, tabGroup());
    // A page that needs more room than the window has (a segment's grid
    // sized to its contents) makes the window grow.
    WindowRegistry::growWithContents(this);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(500);
    connect(tmrRefresh, &QTimer::timeout, this, &frmViewEdit::tmrRefresh_Timer);
    // The status poll: never inside another exchange, and a close that
    // arrives during its wait waits for its end.
    mConnect = std::make_unique<EngineConnect>(
        *mEngine, [this](const QString& text, long number) { LogError(text, number); });
    mConnect->mayPoll = [this] { return mConnected && !mBusy && mRead && mRead->kiv(); };
    mConnect->around = [this](const std::function<void()>& poll) {
        OperationScope op(mOperations);
        poll();
    };
    // The front-panel keys: their view shows the engine's front-panel
    // state and runs their exchanges.
    createControlPage();
    mProbeView->setKeys({cmdExecute(), cmdTrans(), mInterface->cmdConnect});
    // The engine learns each key's state before the key's handler runs.
    bindEngine();
    mControl->bindKeys();
    connect(mInterface->cmdConnect, &QPushButton::clicked, this, &frmViewEdit::cmdConnect_Click);

    mWait = new ExchangeWait(this);
}

void frmViewEdit::bindEngine()
{
    EngineBinding::Hooks h;
    h.showSetup = [this] { SelectTab(QStringLiteral("Setup")); };
    h.editingHooks = [this] { return editingHooks(); };
    h.takeLampReports = [this] { takeLampReports(); };
    h.bindLamps = [this] { bindLamps(); };
    h.other = [this](bool closingToo) {
        frmViewEdit* w = heir(closingToo);
        return w ? w->mBinding.get() : nullptr;
    };
    h.hasMeter = [this] { return mMeter != nullptr; };
    h.stopDataLog = [this] { mMeter->StopDataLog(7); };
    h.showErrorBox = [this](const QString& text) { showErrorBox(text); };
    h.programDeleted = [this](bool refresh) { mProgramsView->programDeleted(refresh); };
    h.phaseCellWritten = [this](int program, bool changed) { phaseCellWritten(program, changed); };
    h.executingProgram = [this](int prog) { showExecutingProgram(prog); };
    mBinding = std::make_unique<EngineBinding>(*mEngine, mGuest, *mStatusBar, *mSetupView, *mControl, mLampsReported,
                                               mConnecting, mConnectErrorLogged, std::move(h));
    connect(mBinding.get(), &EngineBinding::SetupChanged, this, &frmViewEdit::SetupChanged);
    connect(mBinding.get(), &EngineBinding::UpdateWaveform, this,
            qOverload<int, const QString&, const QString&, const QDateTime&, const QString&>(&frmViewEdit::UpdateWaveform));
    connect(mBinding.get(), &EngineBinding::Error, this, &frmViewEdit::Error);
    mBinding->bindEngine();
    mBinding->bindErrors();
}

frmViewEdit* frmViewEdit::heir(bool closingToo) const
{
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>())
        if (w != this && w->mEngine == mEngine && !w->mGuest && (closingToo || !w->mUnloading))
            return w;
    return nullptr;
}

frmViewEdit::~frmViewEdit()
{
    if (!mUnloading)
        Form_Unload();
    WindowRegistry::remove(this);
    // An engine that lives on shows nothing through this window any more.
    for (QObject* part : {static_cast<QObject*>(frmRead()), static_cast<QObject*>(frmWrite())})
        if (part)
            part->disconnect(this);
    mBinding->unbindEngine();
    // Another open window over the engine shows its errors from now on.
    mBinding->releaseErrors();
}

// ---------------------------------------------------------------- building

void frmViewEdit::buildMenus()
{
    mMenus = new SessionMenusView(this);
    const SessionMenusView& m = *mMenus;
    connect(m.fileSave, &QAction::triggered, this, [this] { mnuFileSave_Click(); });
    connect(m.filePrint, &QAction::triggered, this, [this] { mnuFilePrint_Click(); });
    // Connecting opens the cache and disconnecting closes it: the toolbar's
    // Save and Print follow while this window is the active one.
    connect(this, &frmViewEdit::ConnectState, this, &frmViewEdit::activateWhenActive);
}

QList<QMenu*> frmViewEdit::childMenus() const { return {mMenus->file, mMenus->edit, mMenus->window, mMenus->help}; }
QMenu* frmViewEdit::mnuTrans() const { return mMenus->trans; }
QAction* frmViewEdit::mnuFileOpenView() const { return mMenus->fileOpenView; }
QAction* frmViewEdit::mnuFileSave() const { return mMenus->fileSave; }
QAction* frmViewEdit::mnuWaveformDefault() const { return mMenus->waveformDefault; }
QAction* frmViewEdit::mnuWaveformZoom() const { return mMenus->waveformZoom; }
QAction* frmViewEdit::mnuWaveformPan() const { return mMenus->waveformPan; }
QAction* frmViewEdit::mnuTransExport() const { return mMenus->transExport; }
QAction* frmViewEdit::mnuTransPrint() const { return mMenus->transPrint; }

void frmViewEdit::buildPanes()
{
    mTabs = new PageTabsView(mClient);
    connect(mTabs, &PageTabsView::TabSelected, this, &frmViewEdit::TabSelected);
    connect(mTabs, &PageTabsView::Shown, this, &frmViewEdit::showTab);
    mPageArea = mTabs->area();
    mInfo = std::make_unique<InfoPageView>(*mEngine, mPageArea);
    createSetupPage();
    bindCalibrationPages();
    mPagePrograms = new ProgramsPage(mEngine->cells().program(), mEngine->cells().segment(), mPageArea);
    mPagePrograms->setNodes(&mEngine->programNodes());
    createWaveformsPage();
    pageDump = new TextDumpPage(mPageArea);
    buildProbePage();

    mRtfInfo = mInfo->page()->rtfInfo;
    mRtfDump = pageDump->rtfDump;
    mFra[0] = mPageSetup;
    mFra[1] = mPagePrograms;
    for (int i = 0; i < 3; ++i)
        mFra[size_t(2 + i)] = mPagePrograms->frames[size_t(i)];
    mFra[5] = mCalibration->progZoPage();
    mFra[6] = mPageSetup->fraHardware;
    for (int g = 0; g < 3; ++g)
        mTable[size_t(g)] = mCalibration->grid(g);
    mTable[3] = mPagePrograms->programGrid;
    mTable[4] = mPagePrograms->segmentGrid;
    // The settings controls: one set over the Setup and the Programs page.
    mSetupView->bindControls(mPagePrograms);
    mNum = mSetupView->num();
    mCkb = mSetupView->ckb();
    mCbo = mSetupView->cbo();
    bindCellEditor();
    mOptTransBased = mPagePrograms->optTransBased;
    mTrvProgSeg = mPagePrograms->trvProgSeg;
    mFraWaveButtons = mPageWaveforms->fraWaveButtons;
    mGraph = mPageWaveforms->graph;
    mOptWave = mPageWaveforms->optWave;
    bindProgramsPage();
    mWaveforms->bind();
    mMenus->bindWaveforms(mWaveforms);
    mPageShowing = SessionViews::pageShowing(
        {*mEngine, *mTabs, *mMenus, *mCalibration, *mProgramsView, *mWaveforms, mInfo->page(), mPagePrograms,
         mPageWaveforms, pageDump, mProbe, [this] { ReadSetup(true); }, [this] { DumpSettings(true); },
         [this](bool quiet) {
             const QScopedValueRollback keep(mRefreshHidden, quiet);
             RefreshFromController();
         }});

    mTabs->setPages({mInfo->page(), mPageSetup, mCalibration->kFactorsPage(), mPagePrograms, mPageWaveforms,
                     mCalibration->progZoPage(), pageDump, mProbe});
    connect(ckbCapture(), &QCheckBox::clicked, this, [this] { ckbCapture_Click(); });

    hideAllPanes();

    // A press on a page's frame or on one of its labels gives the keyboard
    // focus to the tab strip.
    mTabs->focusTabsOnPress(std::vector<QWidget*>(mFra.begin(), mFra.end()));
}

void frmViewEdit::showPage(SessionPage* page)
{
    mTabs->showPage(page);
}

void frmViewEdit::bindInterfacePage()
{
    mInterface = new InterfacePageView(mClient, [this] { return mConnected; });
    mTabs->clientLayout()->addWidget(mInterface->page(), 1);
    mStatusShow = std::make_unique<ShowThrottle>([this](const QString& text) { showStatusText(text); },
                                                 [this](int percent) { mInterface->showProgress(percent); });
    // Every change on the page is stored at once.
    connect(mInterface, &InterfacePageView::Changed, this, &frmViewEdit::SaveInterface);
    connect(mInterface->cmdChange, &QPushButton::clicked, this, &frmViewEdit::cmdChange_Click);
}

void frmViewEdit::addStatusImages(KeyedStatusBar* bar)
{
    StatusBarView::addStatusImages(bar);
}

void frmViewEdit::buildStatusBar()
{
    mStatusBar = new StatusBarView(this);
    const StatusBarView& b = *mStatusBar;
    connect(b.staStatus, &KeyedStatusBar::panelClicked, this, &frmViewEdit::staStatus_PanelClick);
    connect(b.cmdProgView, &QPushButton::clicked, this, [this] { mProgramsView->cmdProgView_Click(); });
    connect(mStatusBar, &StatusBarView::LampShown, this, &frmViewEdit::StatusEvent);
}

// ---------------------------------------------------------------- creation

void frmViewEdit::InitTable(const QString& name, const QString& file, int mode)
{
    // A window opened over a connected session shows that session: its
    // settings file and kind stay as they are.
    if (mConnected)
        return;
    mFileTitle = name;
    mFileName = file;
    const SessionKind kind = SessionKind::of(mode);
    mMode = kind.mode;
    mSlaveMode = kind.slaveMode;
    mEditable = kind.editable;
}

bool frmViewEdit::Load()
{
    // 1. and 2.
    prepareShow();
    mErrorVerbose = true;
    // 3.
    if (mMode == 2) {
        resize(width(), height() + staStatus()->sizeHint().height());
        placeWindow();
    }
    mTrans = SessionParts::makeTransient(this);
    if (mTrans) {
        mTrans->Init(this, 2);
        connect(mTrans.get(), &SessionTransient::Selected, this, &frmViewEdit::frmTrans_Selected);
        connect(mTrans.get(), &SessionTransient::GetWaveform, this, &frmViewEdit::frmTrans_GetWaveform);
        mMenus->bindTransient(mTrans.get());
    }

    if (mMode != 2) {
        // 6. A settings file.
        cmdExecute()->hide();
        mInterface->hideForSettingsFile();
        tabGroup()->show();
        try {
            LoadDatabase(true);
        } catch (const KivError& e) {
            reportLoadFailure(e.number(), e.description());
            return false;
        }
    } else {
        // 7. A live window.
        mEditable = true;
        setWindowTitle(mSlaveMode != 0 ? QStringLiteral("KIV Test Setup") : QStringLiteral("KIV Control Setup"));
        HelpContextID = 1301;
        mInterface->showForSession(mFileName);
        emit FilePath(mFileName, mFileTitle);
        // A window opened over a session another window holds takes its
        // reader and writer: a new one would cut the other window off.
        if (!mEngine->reader())
            mEngine->setReader(SessionParts::makeReader(this));
        bindReader();
        if (!mEngine->writer())
            mEngine->setWriter(SessionParts::makeWriter(this));
        bindWriter();
        UpdateInterface();
        ArrangeTabs();
        if (mConnected) {
            // Over a session already connected: its pages and keys, as the
            // settings file holds them (nothing is asked of the controller).
            BusyGuard joining(mJoining);
            LoadDatabase(false);
            ShowConnectedLayout(true);
            setWindowTitle(connectedCaption());
            HelpContextID = 1302;
        }
        mMenus->enableFileOutput(mConnected);
    }
    // The default size grows to what the shown page needs.
    resize(size().expandedTo(sizeHint()));
    // 8.
    if (!mEditable) {
        mSetupView->lockControls(mTable);
    } else {
        LinkColumn(3, 1, true);
        LinkColumn(3, 2, true);
        LinkColumn(3, 3, false);
        LinkColumn(4, 1, true);
        LinkColumn(4, 2, true);
    }
    mLoaded = true;
    tmrRefresh->start();
    return true;
}

void frmViewEdit::reportLoadFailure(long number, const QString& description)
{
    QApplication::restoreOverrideCursor();
    MsgBox(SettingsFileLoad::failureText(mFileTitle, number, description), vbCritical, QStringLiteral("Error"));
    mUnloading = true;
    Form_Unload();
    WindowRegistry::remove(this);
    WindowRegistry::frameOf(this)->deleteLater();
}

QString frmViewEdit::connectedCaption() const
{
    return QStringLiteral("KIV Control - ") + ResourceDisplayName(mRsrcName) + QStringLiteral(" - ") + mFileTitle;
}

void frmViewEdit::ShowGuestSession()
{
    prepareShow();
    HelpContextID = 1302;
    setWindowTitle(mConnected ? connectedCaption() : QStringLiteral("KIV Control Setup"));
    // Shown first: the front-panel keys show with the shown status bar.
    WindowRegistry::showAsChild(this);
    // The status line says what the session's reads and writes do.
    bindReader();
    bindWriter();
    if (mConnected) {
        {
            BusyGuard joining(mJoining);
            LoadDatabase(false);
        }
        ShowConnectedLayout(true);
        mMenus->enableFileOutput(true);
    }
    WindowRegistry::keepInside(this);
    // A close parked behind a running operation is taken up by the timer.
    tmrRefresh->start();
}

void frmViewEdit::ShowWindow()
{
    WindowRegistry::showAsChild(this);
    // A window loaded over a connected session: its front-panel keys show
    // with the status bar, now shown.
    if (mConnected)
        placeFrontPanelButtons();
    mPlacement.moveFrame();
}

void frmViewEdit::setMeter(std::unique_ptr<SessionMeter> meter)
{
    mMeter = std::move(meter);
}

void frmViewEdit::setReader(std::unique_ptr<SessionReader> reader)
{
    mEngine->setReader(std::move(reader));
    bindReader();
}

void frmViewEdit::armExchangeWait()
{
    clsKiv* kiv = mRead ? mRead->mKiv() : nullptr;
    if (kiv && kiv->visa)
        kiv->visa->setWaitHook(mWait->hook());
}

// ---------------------------------------------------------------- placement

int frmViewEdit::frameTopTwips() const { return mPlacement.frameTopTwips(); }
int frmViewEdit::frameLeftTwips() const { return mPlacement.frameLeftTwips(); }

void frmViewEdit::placeWindow()
{
    std::vector<std::pair<int, int>> others;
    for (frmViewEdit* w : WindowRegistry::windowsOf<frmViewEdit>())
        if (w != this && w->mLoaded)
            others.emplace_back(w->frameTopTwips(), w->frameLeftTwips());
    mPlacement.restore(others);
}

// ---------------------------------------------------------------- layout

void frmViewEdit::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The graph of a Waveforms page selected while the window was hidden.
    mPageShowing->windowShown(selectedTabKey());
}

void frmViewEdit::placeFrontPanelButtons()
{
    mStatusBar->placeKeys();
}

void frmViewEdit::prepareShow()
{
    WindowRegistry::add(this);
    mBusy = false;
    resize(WindowPlacement::defaultSize({mTabs->fullWidth(), mStatusBar->panelsWidth(), mStatusBar->keysWidth(),
                                         mPageSetup->sizeHint(), tabGroup()->sizeHint().height(),
                                         mPageWaveforms->designedHeight()}));
    mProbe->mnuTextFlash->setVisible(false);
}

void frmViewEdit::hideAllPanes()
{
    showPage(nullptr);
}

// ---------------------------------------------------------------- tabs

QString frmViewEdit::selectedTabKey() const { return mTabs->selectedKey(); }
QStringList frmViewEdit::tabCaptions() const { return mTabs->captions(); }
QStringList frmViewEdit::tabKeys() const { return mTabs->keys(); }
bool frmViewEdit::SelectTab(const QString& key) { return mTabs->select(key); }
void frmViewEdit::AddTab(const QString& key, const QString& caption) { mTabs->addTab(key, caption); }
void frmViewEdit::tabGroupChanged(int qtIndex) { mTabs->activate(qtIndex); }

void frmViewEdit::showTab(const QString& key)
{
    hideAllPanes();
    if (const int help = PageTabsView::helpContextOf(key))
        HelpContextID = help + (mMode == 2 ? 100 : 0);
    // A hidden window (the engine of a Studio or a browser) reads what the
    // engine needs and draws its pages when it shows.
    mPageShowing->shown(key, mMode == 2, !isVisible());
    mMenus->showEditFor(key);
}

// ---------------------------------------------------------------- closing

void frmViewEdit::Form_QueryUnload(bool* cancel, int unloadMode)
{
    using SessionClose::Answer;
    const Answer answer =
        SessionClose::onRequest({mFlashRunning, mGuest, mOperations, mSlaveMode, cmdTrans()->Value()}, unloadMode);
    if (answer == Answer::Close)
        return;
    *cancel = true;
    if (answer == Answer::StopTransientThenPark)
        cmdTrans()->setValue(false);
    if (answer == Answer::Park || answer == Answer::StopTransientThenPark)
        cmdExecute()->Tag = QStringLiteral("UNLOAD");
    if (answer != Answer::Hide)
        return;
    WindowRegistry::frameOf(this)->hide();
    hide();
    if (mMeter && mSlaveMode != 6 && mMeter->window())
        mMeter->window()->hide();
    if (mTrans && mTrans->window())
        mTrans->window()->hide();
}

void frmViewEdit::closeEvent(QCloseEvent* e)
{
    const auto cancelled = [this] {
        bool cancel = false;
        Form_QueryUnload(&cancel, 0);
        return cancel;
    };
    if (WindowRegistry::acceptClose(this, e, mUnloading, cancelled, [this] { Form_Unload(); }))
        WindowRegistry::frameOf(this)->deleteLater();
}

void frmViewEdit::Unload()
{
    if (mUnloading)
        return;
    bool cancel = false;
    Form_QueryUnload(&cancel, 1);
    if (cancel)
        return;
    mUnloading = true;
    Form_Unload();
    WindowRegistry::remove(this);
    QWidget* frame = WindowRegistry::frameOf(this);
    frame->hide();
    frame->deleteLater();
}

void frmViewEdit::Form_Unload()
{
    // Every step ignores its own failure.
    tmrRefresh->stop();
    mConnect->pollTimer().stop();
    // The window that holds a guest's session, or another window over the
    // engine that stays open, keeps the session: its link, its settings file
    // and the controller's front panel.
    frmViewEdit* const next = mGuest ? nullptr : heir();
    const SessionClose::UnloadSteps steps = SessionClose::onUnload(
        {mGuest, next != nullptr, mConnected && mRead && mRead->kiv(), mMode == 2 && mLoaded});
    if (steps.goToLocal) {
        try {
            // Raw: a controller that does not answer does not hold the close.
            mRead->kiv()->WrRaw(QStringLiteral("*GTL"));
        } catch (...) {
        }
    }
    if (steps.closeDatabase) {
        try {
            closeDatabase();
        } catch (...) {
        }
    }
    if (steps.savePlacement)
        mPlacement.save(mMeter ? mMeter->window() : nullptr);
    mTrans.reset();
    mMeter.reset();
    // A guest's: the engine's requests go back to the controls bound
    // before this window.
    if (steps.unbind)
        mBinding->unbindEngine();
    if (steps.handOver) {
        // The controller's waits pump that window's events from now on, it
        // hears the reader and writer this window may have brought, and it
        // keeps the connection: the status poll, and what a disconnect gives
        // back.
        next->mConnect->TakeOver(*mConnect);
        next->armExchangeWait();
        next->bindReader();
        next->bindWriter();
    }
    if (steps.dropLink) {
        mEngine->setLink(nullptr);
        mEngine->setWriter(nullptr);
        mEngine->setReader(nullptr);
        mConnected = false;
    }
}

void frmViewEdit::tmrRefresh_Timer()
{
    // Parked requests wait for the running operation.
    const SessionClose::Parked parked =
        SessionClose::takeUpParked(cmdExecute()->Tag, mOperations > 0 || mWait->waiting(), cmdExecute()->Value());
    if (parked == SessionClose::Parked::Unload)
        Unload();
    else if (parked == SessionClose::Parked::Disconnect)
        Disconnect();
}
