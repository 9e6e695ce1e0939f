// Status exchange, relayed controller events, the remote-status poll and
// the front-panel buttons of the session window.
#include "frmViewEdit.h"

#include "EngineConnect.h"

#include "ShowThrottle.h"

#include "CommandConsole.h"
#include "ExchangeWait.h"
#include "FrontPanelExchanges.h"
#include "ControlSet.h"
#include "Database.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramEditing.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"
#include "SetupExchanges.h"
#include "Timing.h"
#include "ToggleButton.h"
#include "VisaErrors.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
QString failureText(const QString& title, const QString& cause)
{
    return FailureText(title, cause);
}

// Shows the output key pending for the length of an exchange that may
// switch the output (nothing for nullptr).
struct PendingOutput {
    explicit PendingOutput(ToggleButton* b) : button(b)
    {
        if (button)
            button->setPending(true);
    }
    ~PendingOutput()
    {
        if (button)
            button->setPending(false);
    }
    QPointer<ToggleButton> button;
};

// The front-panel exchanges over the window's reader (none while it has
// no session).
FrontPanelExchanges keysOver(ControllerEngine& engine, SessionReader* reader)
{
    return FrontPanelExchanges(engine, reader ? reader->kiv() : nullptr);
}

} // namespace

void frmViewEdit::bindReader()
{
    if (!mGuest)
        mEngine->setLink(mRead ? mRead->kiv() : nullptr);
    SessionReader* r = mRead.get();
    if (!r || mBoundReader == r)
        return;
    mBoundReader = r;
    connect(r, &SessionReader::Progress, this, [this](int percent) {
        mStatusShow->value(percent);
        emit Progress(percent);
    });
    connect(r, &SessionReader::StatusMessage, this, &frmViewEdit::frmRead_StatusMessage);
    if (mGuest)
        return;
    bindReaderCalibration(r);
    connect(r, &SessionReader::OutputEnabled, this, [this](int status) {
        BusyGuard g(mBusy);
        mCmdOutput->setValue(status == 1);
    });
    connect(r, &SessionReader::CurrentProtect, this, [this](int) { protectEvent(true); });
    connect(r, &SessionReader::VoltageProtect, this, [this](int) { protectEvent(false); });
    connect(r, &SessionReader::PowerOn, this, [this](int) {
        mEngine->lamps().Light(QStringLiteral("PON"), QStringLiteral("POWER"), QStringLiteral("PON"));
        {
            BusyGuard g(mBusy);
            mCmdLock->setValue(true);
        }
        UpdateStatus();
    });
    connect(r, &SessionReader::OperationComplete, this, [this](int) {
        BusyGuard g(mBusy);
        mCmdTrans->setValue(false);
    });
    connect(r, &SessionReader::ShutDown, this, &frmViewEdit::frmRead_ShutDown);
    connect(r, &SessionReader::ProgramUpdated, this, &frmViewEdit::frmRead_ProgramUpdated);
    connect(r, &SessionReader::WaveformUpdated, this, &frmViewEdit::frmRead_WaveformUpdated);
    connect(r, &SessionReader::UserRequest, this, [this](int) {
        mEngine->lamps().Light(QStringLiteral("URQ"), QStringLiteral("USER"), QStringLiteral("URQ"));
    });
    connect(r, &SessionReader::RemoteStaus, this, &frmViewEdit::frmRead_RemoteStaus);
    connect(r, &SessionReader::VisaActive, this, &frmViewEdit::frmRead_VisaActive);
    connect(r, &SessionReader::SentString, mProbe, &CommandConsole::SentString);
    connect(r, &SessionReader::ReceivedString, mProbe, &CommandConsole::ReceivedString);
    connect(r, &SessionReader::InfoUpdated, this, [this] {
        ReadInfo();
        LoadDatabase(false);
    });
    connect(r, &SessionReader::SetupUpdated, this, [this] { ReadSetup(selectedTabKey() == QLatin1String("Setup")); });
    connect(r, &SessionReader::KFactorsUpdated, this,
            [this] { ReadKFactors(selectedTabKey() == QLatin1String("kFactors")); });
    connect(r, &SessionReader::ProgZoCalUpdated, this,
            [this] { ReadProgZoCal(selectedTabKey() == QLatin1String("ProgZo Cal")); });
}

void frmViewEdit::bindWriter()
{
    SessionWriter* w = mWrite.get();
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

void frmViewEdit::protectEvent(bool current)
{
    mEngine->lamps().ProtectTripped(current);
    mEngine->lamps().Light(QStringLiteral("PROT"), QStringLiteral("PROTECT"),
                           current ? QStringLiteral("IPROT") : QStringLiteral("VPROT"),
                           current ? QStringLiteral("Current Protect") : QStringLiteral("Voltage Protect"));
    BusyGuard g(mBusy);
    mCmdOutput->setValue(false);
    mCmdTrans->setValue(false);
}

void frmViewEdit::frmRead_ShutDown(int)
{
    emit Shutdown();
    mEngine->lamps().LightShutdown();
}

void frmViewEdit::frmRead_RemoteStaus(int status)
{
    if (!mEngine->lamps().RemoteStatus(status))
        return;
    const QString key = QStringLiteral("REM");
    if (status == 2)
        mEngine->lamps().Light(key, QStringLiteral("REM_ERR"), QStringLiteral("NR"),
                               QStringLiteral("Remote Interface Not Responding"));
    else if (status == 3)
        mEngine->lamps().Light(key, QStringLiteral("KIV"), QStringLiteral("BSY"),
                               QStringLiteral("Remote Interface Unavilable - KIV not in V/I mode"));
    else
        mEngine->lamps().Light(key, QStringLiteral("ERR"), QStringLiteral("REM"),
                               QStringLiteral("Remote Interface Unknown - %1").arg(status));
}

void frmViewEdit::frmRead_VisaActive(int state) { mConnect->VisaActive(state); }

bool frmViewEdit::pollArmed() const { return mConnect->pollArmed(); }

QTimer* frmViewEdit::tmrRemoteStatus() const { return &mConnect->pollTimer(); }

void frmViewEdit::frmRead_StatusMessage(const QString& text)
{
    emit StatusMessage(text);
    mStatusShow->text(text);
}

void frmViewEdit::showStatusText(const QString& text)
{
    mLblStatus->setText(text);
    QString shown = text;
    if (text.size() > 30) {
        const int at = text.indexOf(QLatin1String("ing "), 0, Qt::CaseInsensitive);
        if (at >= 0)
            shown = text.mid(at + 4);
    }
    panel(QStringLiteral("STATUS"))->setPanelText(shown);
}

void frmViewEdit::UpdateStatus()
{
    if (mFlashRunning)
        return;  // the flash loader knows no status exchange
    const bool saved = mBusy;
    mBusy = true;
    try {
        keysOver(*mEngine, mRead.get()).UpdateStatus();
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Status Update Failed."), e.description()), e.number());
    }
    mBusy = saved;
    UpdateExecutingProgram();
}

void frmViewEdit::StatusAndRampCheck(const QString& reply)
{
    // Busy while it works (a TRANS key it switches sends nothing), and as
    // before afterwards, also when the check fails: a front panel left busy
    // would ignore every later key.
    BusyGuard g(mBusy);
    mStatusExchange.rampCheck(link(), reply);
}

void frmViewEdit::showTransient(bool running, bool softStart)
{
    // Shown, not sent: the key's handler finds the session busy.
    BusyGuard g(mBusy);
    mEngine->frontPanel().setSoftStart(running && softStart);
    if (running)
        mCmdTrans->setOnColor(softStart ? QColor(140, 170, 230) : QColor(255, 255, 0));
    mCmdTrans->setValue(running);
}

void frmViewEdit::UpdateExecutingProgram() { mEngine->ShowExecutingProgram(); }

void frmViewEdit::showExecutingProgram(int prog)
{
    StatusPanel* p = panel(QStringLiteral("PROG"));
    const bool active = mStatusExchange.programPanelActive(mExtendedQuery);
    p->setPanelText(mStatusExchange.programPanelText(mExtendedQuery));
    p->setPanelEnabled(active);
    p->setBevel(active ? StatusPanel::Bevel::Raised : StatusPanel::Bevel::Inset);
    emit ExecutingProgram(prog);
}

void frmViewEdit::FastStatus()
{
    if (mFlashRunning)
        return;
    try {
        keysOver(*mEngine, mRead.get()).FastStatus();
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Fast Status Check Failed."), e.description()), e.number());
    }
}

bool frmViewEdit::PowerOnEvent()
{
    try {
        return keysOver(*mEngine, mRead.get()).PowerOnEvent();
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Check Power On Event Failed"), e.description()), e.number());
        return false;
    }
}

void frmViewEdit::cmdStatus_Click()
{
    if (mBusy)
        return;
    BusyGuard g(mBusy);
    WaitCursor h;
    QCoreApplication::processEvents();
    UpdateStatus();
}

void frmViewEdit::pumpWhileBusy()
{
    // Input that queued up meanwhile runs now, and finds the session busy.
    BusyGuard g(mBusy);
    QCoreApplication::processEvents();
}

bool frmViewEdit::readBackOutput(long failure)
{
    return keysOver(*mEngine, mRead.get()).OutputAfterFailure(failure);
}

void frmViewEdit::showOutput(bool on)
{
    BusyGuard g(mBusy);
    mCmdOutput->setValue(on);
}

// ---------------------------------------------------------------- buttons

bool frmViewEdit::refuseBusyClick(QPushButton* key)
{
    QApplication::beep();
    const QString name = key ? key->text().remove(QLatin1Char('&')).remove(QStringLiteral(" ?")).trimmed()
                             : QString();
    showStatusText(QStringLiteral("Busy: the click on %1 was not taken.").arg(name));
    return false;
}

bool frmViewEdit::queueOutputClick()
{
    const OutputClickQueue::Click click = mOutputClicks.click(mCmdOutput->Value());
    if (click == OutputClickQueue::Click::Refused)
        return refuseBusyClick(mCmdOutput);
    showStatusText(mOutputClicks.statusText());
    if (click == OutputClickQueue::Click::Queued) {
        mCmdOutput->setPending(true);
        mOutputQueue->start();
    }
    return false;
}

void frmViewEdit::runQueuedOutput()
{
    if (mBusy || exchangeWait()->waiting())
        return;
    mOutputQueue->stop();
    const std::optional<bool> wanted = mOutputClicks.take();
    if (mUnloading || !wanted)
        return;
    mCmdOutput->setPending(false);
    if (!mRead || !mRead->kiv())
        return;
    if (mCmdOutput->Value() != *wanted) {
        OperationScope op(mOperations);
        mCmdOutput->setValue(*wanted);   // runs the exchange as a click would
    } else if (!*wanted) {
        // The key already shows off, but the off was asked for while the
        // controller's state was in doubt: it is sent all the same.
        OperationScope op(mOperations);
        cmdOutput_Change(false);
    }
}

void frmViewEdit::cmdOutput_Change(bool v)
{
    emit ButtonStatus(1, v);
    if (mBusy)
        return;
    QString failure;
    long failureNumber = 0;
    {
        BusyGuard g(mBusy);
        const OutputClickQueue::Sending requested(mOutputClicks, v);
        PendingOutput pending(mCmdOutput);
        WaitCursor h;
        QCoreApplication::processEvents();
        try {
            mCmdOutput->setValue(keysOver(*mEngine, mRead.get()).WriteOutput(v));
        } catch (const KivError& e) {
            failure = failureText(QStringLiteral("Output On/Off Failed."), e.description());
            failureNumber = e.number();
            // The output may be in either state now: the button shows what
            // the engine made of it (on when the controller cannot say).
            mCmdOutput->setValue(mEngine->frontPanel().output());
        }
    }
    if (mOutputClicks.queued())
        mCmdOutput->setPending(true);   // a click queued behind this one
    if (!failure.isEmpty())
        LogError(failure, failureNumber);
    // A click queued while this exchange ran goes next.
    if (mOutputClicks.queued())
        runQueuedOutput();
}

void frmViewEdit::SetOutputButton(bool on)
{
    // A transfer over this window's connection switches the output as the
    // button would, but always (the button may show a stale state) and with
    // a failure reported to the transfer, which then stops.
    BusyGuard g(mBusy);
    programEditing().SwitchOutput(on);
}

void frmViewEdit::cmdLock_Change(bool v)
{
    emit ButtonStatus(2, v);
    if (mBusy)
        return;
    WaitCursor h;
    pumpWhileBusy();
    try {
        if (v)
            mCmdTrans->setValue(false);
        BusyGuard g(mBusy);
        keysOver(*mEngine, mRead.get()).WriteLockKey(v);
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Local Lockout Failed."), e.description()), e.number());
    }
}

void frmViewEdit::cmdBeep_Change(bool)
{
    if (mBusy)
        return;
    BusyGuard g(mBusy);
    WaitCursor h;
    QCoreApplication::processEvents();
    try {
        keysOver(*mEngine, mRead.get()).Beep();
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Beep Failed."), e.description()), e.number());
    }
    mCmdBeep->setValue(false);
}

void frmViewEdit::cmdExecute_Change(bool v)
{
    emit ButtonStatus(4, v);
    if (mBusy)
        return;
    WaitCursor h;
    pumpWhileBusy();
    mCmdTrans->setValue(false);
    if (v) {
        mBusy = true;
        try {
            Recordset& prog = mProgRS();
            if (prog.isOpen() && !prog.eof()) {
                const int p = int(prog.toDouble(QStringLiteral("Program")));
                const bool switchesOutput = mCmdOutput->Tag == QLatin1String("ON") && !mCmdOutput->Value();
                mCmdOutput->Tag.clear();
                const bool kept = programEditing().Execute(p, switchesOutput);
                UpdateExecutingProgram();
                mBusy = true;
                if (kept)
                    emit ProgramChanged(0);
            }
        } catch (const KivError& e) {
            LogError(failureText(QStringLiteral("Execute Program failed."), e.description()), e.number());
            UpdateExecutingProgram();
        }
    }
    mBusy = true;
    mCmdExecute->setValue(false);
    mBusy = false;
}

TransientKey frmViewEdit::transientKey()
{
    QPointer<frmViewEdit> self(this);
    TransientKey key;
    key.link = [this] { return mRead ? mRead->kiv() : nullptr; };
    key.keyOn = [this] { return mCmdTrans->Value(); };
    key.alive = [self] { return bool(self); };
    key.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); };
    key.fastPoll = mEngine->capabilities().feature438;
    return key;
}

void frmViewEdit::cmdTrans_Change(bool v)
{
    if (v)
        mTriggerStartTime = TimerSeconds();
    emit ButtonStatus(3, v);
    const TransientKey::Action action = TransientKey::onChange(v, mBusy);
    if (action == TransientKey::Action::ShowIdle) {
        mCmdTrans->setOnColor(QColor(255, 255, 0));
        mSoftStart = false;
        return;
    }
    // The end of a run: the key off and the poll running again.
    auto finish = [this](bool done) {
        if (done)
            emit TransientDone();
        mBusy = true;
        mCmdTrans->setValue(false);
        frmRead_VisaActive(0);
        mBusy = false;
    };
    TransientKey key = transientKey();
    try {
        switch (action) {
        case TransientKey::Action::WaitForEnd:
            // The wait: the status events of the polls switch TRANS off.
            mBusy = false;
            if (!key.waitForEnd())
                return;
            break;
        case TransientKey::Action::Reset:
        case TransientKey::Action::Trigger: {
            mBusy = true;
            QCoreApplication::processEvents();
            WaitCursor h;
            if (action == TransientKey::Action::Reset) {
                keysOver(*mEngine, mRead.get()).ResetTransient();
                mCmdTrans->setOnColor(QColor(255, 255, 0));
                mSoftStart = false;
                frmRead_VisaActive(0);
                mBusy = false;
                return;
            }
            if (mCmdTrans->Value()) {
                frmRead_VisaActive(1);
                key.trigger(link());
                mBusy = false;
                if (!key.waitForEnd())
                    return;
            }
            break;
        }
        case TransientKey::Action::ShowIdle: break;
        }
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Transient Trigger Failed."), e.description()), e.number());
        finish(false);
        return;
    }
    finish(true);
}

// ---------------------------------------------------------------- control sets

ControlSettings frmViewEdit::controlSettings() const
{
    return SetupExchanges(*mEngine).controlSettings();
}

QString frmViewEdit::UpdateControl(const QString& controlSet)
{
    // The engine writes the set and shows its read-back; the keys and the
    // setup controls follow it.
    try {
        BusyGuard busy(mBusy);
        return SetupExchanges(*mEngine, mRead ? mRead->kiv() : nullptr).UpdateControl(controlSet);
    } catch (const KivError& e) {
        LogError(failureText(QStringLiteral("Update control failed."), e.description()), e.number());
    }
    return QString();
}
