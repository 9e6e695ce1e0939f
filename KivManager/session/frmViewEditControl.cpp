// The session window's relays of its reader's and writer's events, its
// status texts, and its front-panel keys: the keys' view (ControlPageView)
// runs their exchanges over the engine; the window forwards the operations
// callers name on it.
#include "frmViewEdit.h"

#include "CalibrationPageView.h"
#include "CommandConsole.h"
#include "ControlPageView.h"
#include "EngineConnect.h"
#include "ExchangeWait.h"
#include "ProgramsPageView.h"
#include "ShowThrottle.h"
#include "ToggleButton.h"

#include <QLabel>
#include <QTimer>

// Creates the view that runs the front-panel keys and relays its signals as the window's own.
// Reader and writer events take a second path: bindReader() and bindWriter() connect them to the
// window, the calibration, programs and probe views, and the status displays. The control,
// calibration and probe views must therefore exist before bindReader() runs for a window that is
// not a guest.
void frmViewEdit::createControlPage()
{
    const StatusBarView& b = *mStatusBar;
    // The keys are matched by position, so this order must follow the members of
    // ControlPageView::Keys.
    const ControlPageView::Keys keys{b.cmdExecute, b.cmdOutput, b.cmdTrans, b.cmdLock, b.cmdBeep, b.cmdRefresh, b.cmdStatus};
    ControlPageView::Hooks hooks;
    hooks.waiting = [this] { return exchangeWait()->waiting(); };
    hooks.unloading = [this] { return mUnloading; };
    hooks.flashRunning = [this] { return mFlashRunning; };
    hooks.link = [this]() -> SessionLink& { return link(); };
    hooks.status = [this](const QString& text) { showStatusText(text); };
    hooks.visaActive = [this](int state) { frmRead_VisaActive(state); };
    hooks.refresh = [this] { RefreshFromController(); };
    mControl = std::make_unique<ControlPageView>(*mEngine, keys, mBusy, mBypassEvent, mOperations, std::move(hooks));
    connect(mControl.get(), &ControlPageView::ButtonStatus, this, &frmViewEdit::ButtonStatus);
    connect(mControl.get(), &ControlPageView::ProgramChanged, this, &frmViewEdit::ProgramChanged);
    connect(mControl.get(), &ControlPageView::TransientDone, this, &frmViewEdit::TransientDone);
}

// ---- the keys' operations, as callers name them on the window ----

void frmViewEdit::UpdateStatus() { mControl->UpdateStatus(); }
void frmViewEdit::UpdateExecutingProgram() { mEngine->ShowExecutingProgram(); }
void frmViewEdit::SetOutputButton(bool on) { mControl->SetOutputButton(on); }
QString frmViewEdit::UpdateControl(const QString& controlSet) { return mControl->UpdateControl(controlSet); }

void frmViewEdit::bindReader()
{
    // This comes before the early return below, so each call renews the engine's link even for a
    // reader already bound, and a missing reader clears it. A guest window leaves the engine's
    // link alone.
    if (!mGuest)
        mEngine->setLink(mRead ? mRead->kiv() : nullptr);
    SessionReader* r = mRead.get();
    // Binding the same reader twice would connect every signal again, and each event would then be
    // handled twice.
    if (!r || mBoundReader == r)
        return;
    mBoundReader = r;
    connect(r, &SessionReader::Progress, this, [this](int percent) {
        mStatusShow->value(percent);
        emit Progress(percent);
    });
    connect(r, &SessionReader::StatusMessage, this, &frmViewEdit::frmRead_StatusMessage);
    // A guest shows progress and status texts only; page updates, shutdown and the probe's traffic
    // are connected for the owning window alone.
    if (mGuest)
        return;
    mCalibration->bindReader(r);
    mControl->bindReader(r);
    connect(r, &SessionReader::ShutDown, this, &frmViewEdit::frmRead_ShutDown);
    connect(r, &SessionReader::ProgramUpdated, this, [this](int prog) { mProgramsView->frmRead_ProgramUpdated(prog); });
    connect(r, &SessionReader::WaveformUpdated, this, &frmViewEdit::frmRead_WaveformUpdated);
    connect(r, &SessionReader::VisaActive, this, &frmViewEdit::frmRead_VisaActive);
    connect(r, &SessionReader::SentString, mProbe, &CommandConsole::SentString);
    connect(r, &SessionReader::ReceivedString, mProbe, &CommandConsole::ReceivedString);
    // The info text is read again before the database is loaded.
    connect(r, &SessionReader::InfoUpdated, this, [this] {
        ReadInfo();
        LoadDatabase(false);
    });
    // The selected tab is looked up when the signal arrives, so the setup is read each time but
    // asked to show itself only while its tab is in front. The two connections below work the same
    // way.
    connect(r, &SessionReader::SetupUpdated, this, [this] { ReadSetup(selectedTabKey() == QLatin1String("Setup")); });
    connect(r, &SessionReader::KFactorsUpdated, this,
            [this] { ReadKFactors(selectedTabKey() == QLatin1String("kFactors")); });
    connect(r, &SessionReader::ProgZoCalUpdated, this,
            [this] { ReadProgZoCal(selectedTabKey() == QLatin1String("ProgZo Cal")); });
}

void frmViewEdit::bindWriter()
{
    SessionWriter* w = mWrite.get();
    // As with the reader, a repeat call for the same writer must not double its connections.
    if (!w || mBoundWriter == w)
        return;
    mBoundWriter = w;
    connect(w, &SessionWriter::Progress, this, [this](int percent) {
        mStatusShow->value(percent);
        emit Progress(percent);
    });
    connect(w, &SessionWriter::StatusMessage, this, &frmViewEdit::frmRead_StatusMessage);
    if (!mGuest)
        connect(w, &SessionWriter::ShutDown, this, &frmViewEdit::frmRead_ShutDown);
}

void frmViewEdit::frmRead_ShutDown(int)
{
    // Slots connected directly to Shutdown run before the lamps are changed.
    emit Shutdown();
    mEngine->lamps().LightShutdown();
}

void frmViewEdit::frmRead_VisaActive(int state) { mConnect->VisaActive(state); }

bool frmViewEdit::pollArmed() const { return mConnect->pollArmed(); }

QTimer* frmViewEdit::tmrRemoteStatus() const { return &mConnect->pollTimer(); }

// Shared by the reader, the writer and the Probe page: listeners get the text first, then the
// window's own display.
void frmViewEdit::frmRead_StatusMessage(const QString& text)
{
    emit StatusMessage(text);
    mStatusShow->text(text);
}

void frmViewEdit::showStatusText(const QString& text)
{
    lblStatus()->setText(text);
    mStatusBar->showStatusText(text);
}

void frmViewEdit::showExecutingProgram(int prog)
{
    // The panel's state and text come from the status exchange, not from prog, which is only
    // passed on in the signal.
    const bool active = mStatusExchange.programPanelActive(mExtendedQuery);
    mStatusBar->showProgramPanel(active, mStatusExchange.programPanelText(mExtendedQuery));
    emit ExecutingProgram(prog);
}
