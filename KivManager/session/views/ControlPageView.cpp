// The front-panel keys of the session window: each key follows the
// engine's front-panel state and runs its exchange when clicked; the status
// exchange and the control sets go through the engine.
#include "ControlPageView.h"

#include "ControllerEngine.h"
#include "ExchangeWait.h"
#include "FieldEditing.h"
#include "FrontPanelExchanges.h"
#include "FrontPanelState.h"
#include "KivError.h"
#include "ProgramEditing.h"
#include "QueryReply.h"
#include "SessionReads.h"
#include "SetupExchanges.h"
#include "StatusExchange.h"
#include "Timing.h"
#include "ToggleButton.h"
#include "WaitCursor.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

namespace {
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

// Counts an operation that pumps window messages for its length.
struct OperationScope {
    explicit OperationScope(int& n) : count(n) { ++count; }
    ~OperationScope() { --count; }
    int& count;
};

// The engine's reader's link (none while it has no session).
SessionLink* readerLink(ControllerEngine& engine)
{
    return engine.reader() ? engine.reader()->kiv() : nullptr;
}

// The front-panel exchanges over the engine's reader.
FrontPanelExchanges keysOver(ControllerEngine& engine)
{
    return FrontPanelExchanges(engine, readerLink(engine));
}

} // namespace

ControlPageView::ControlPageView(ControllerEngine& engine, const Keys& keys, bool& busy, bool& bypass,
                                 int& operations, Hooks hooks)
    : mEngine(engine), mKeys(keys), mBusy(busy), mBypassEvent(bypass), mOperations(operations),
      mHooks(std::move(hooks))
{
    mOutputQueue = new QTimer(this);
    mOutputQueue->setInterval(20);
    connect(mOutputQueue, &QTimer::timeout, this, &ControlPageView::runQueuedOutput);
}

ControlPageView::~ControlPageView() = default;

void ControlPageView::bindEngine(bool joins, bool guest)
{
    StatusExchange& status = mEngine.status();
    if (!guest) {
        // The keys show what the status exchanges read. A guest's keys
        // follow the engine's state instead (below): a status exchange of
        // the window that holds the session never works a guest's key.
        status.showOutput = [this](bool on) { mKeys.output->setValue(on); };
        status.showTransient = [this](bool running, bool softStart) { showTransient(running, softStart); };
        status.showOutputPending = [this](bool pending) { mKeys.output->setPending(pending); };
    }
    FrontPanelState* keys = &mEngine.frontPanel();
    const std::pair<ToggleButton*, FrontPanelState::Key> shown[] = {
        {mKeys.output, FrontPanelState::Output}, {mKeys.execute, FrontPanelState::Execute},
        {mKeys.trans, FrontPanelState::Transient}, {mKeys.lock, FrontPanelState::Lock}, {mKeys.beep, FrontPanelState::Beep}};
    // A new window's keys say what the engine takes them for. The keys of
    // a window that joins a session show what the engine knows instead:
    // the session is under way and its output may be on.
    for (const auto& entry : shown) {
        const FrontPanelState::Key key = entry.second;
        if (!joins)
            keys->setValue(key, entry.first->Value());
        else if (key == FrontPanelState::Transient)
            showTransient(keys->value(key), keys->softStart());
        else
            entry.first->setValue(keys->value(key));
        connect(entry.first, &ToggleButton::ValueChanged, &mEngine, [keys, key](bool on) { keys->setValue(key, on); });
    }
    if (joins)
        mKeys.output->setPending(keys->outputPending());
    connect(mKeys.output, &ToggleButton::PendingChanged, &mEngine, [keys](bool p) { keys->setOutputPending(p); });
    // And the keys show what the engine's own exchanges report (a control
    // set or a program change another window asked the engine for): shown,
    // never sent again.
    connect(keys, &FrontPanelState::changed, this, [this, shown](FrontPanelState::Key key, bool on) {
        for (const auto& entry : shown) {
            if (entry.second != key || entry.first->Value() == on)
                continue;
            if (key == FrontPanelState::Transient) {
                showTransient(on, mEngine.frontPanel().softStart());
            } else {
                const QScopedValueRollback<bool> g(mBusy, true);
                entry.first->setValue(on);
            }
        }
    });
    connect(keys, &FrontPanelState::outputPendingChanged, mKeys.output, &ToggleButton::setPending);
}

void ControlPageView::bindKeys()
{
    // A user's click on a front-panel key while the session is busy changes
    // nothing: no command, and the key keeps showing the state it had.
    for (ToggleButton* b : {mKeys.execute, mKeys.trans, mKeys.lock, mKeys.beep})
        b->acceptClick = [this, b] { return !mBusy || refuseBusyClick(b); };
    // OUTPUT clicked while busy: an off is never dropped (it waits for the
    // running exchange and is sent then); an on is refused as above.
    mKeys.output->acceptClick = [this] { return (!mBusy && !mHooks.waiting()) || queueOutputClick(); };
    mKeys.output->setProperty(ExchangeWait::kTakesClicksWhileWaiting, true);
    // The front-panel handlers pump window messages: each runs as an
    // operation, so that a close arriving meanwhile waits for its end.
    auto operation = [this](void (ControlPageView::*handler)(bool)) {
        return [this, handler](bool v) {
            OperationScope op(mOperations);
            (this->*handler)(v);
        };
    };
    connect(mKeys.output, &ToggleButton::ValueChanged, this, operation(&ControlPageView::cmdOutput_Change));
    connect(mKeys.lock, &ToggleButton::ValueChanged, this, operation(&ControlPageView::cmdLock_Change));
    connect(mKeys.beep, &ToggleButton::ValueChanged, this, operation(&ControlPageView::cmdBeep_Change));
    connect(mKeys.execute, &ToggleButton::ValueChanged, this, operation(&ControlPageView::cmdExecute_Change));
    connect(mKeys.trans, &ToggleButton::ValueChanged, this, operation(&ControlPageView::cmdTrans_Change));
    connect(mKeys.status, &QPushButton::clicked, this, [this] {
        OperationScope op(mOperations);
        cmdStatus_Click();
    });
    // The refresh key stays down while it refreshes; the refresh lets it
    // up again.
    mKeys.refresh->setCheckable(true);
    connect(mKeys.refresh, &QPushButton::toggled, this, [this] {
        if (mBypassEvent)
            return;
        if (mBusy) {
            const QScopedValueRollback<bool> bypass(mBypassEvent, true);
            mKeys.refresh->setChecked(false);
            return;
        }
        OperationScope op(mOperations);
        pumpWhileBusy();
        mHooks.refresh();
    });
}

void ControlPageView::protectTripped()
{
    const QScopedValueRollback<bool> g(mBusy, true);
    mKeys.output->setValue(false);
    mKeys.trans->setValue(false);
}

void ControlPageView::UpdateStatus()
{
    if (mHooks.flashRunning())
        return;  // the flash loader knows no status exchange
    const bool saved = mBusy;
    mBusy = true;
    try {
        keysOver(mEngine).UpdateStatus();
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Status Update Failed."), e.description()), e.number());
    }
    mBusy = saved;
    mEngine.ShowExecutingProgram();
}

void ControlPageView::StatusAndRampCheck(const QString& reply)
{
    // Busy while it works (a TRANS key it switches sends nothing), and as
    // before afterwards, also when the check fails: a front panel left busy
    // would ignore every later key.
    const QScopedValueRollback<bool> g(mBusy, true);
    mEngine.status().rampCheck(mHooks.link(), reply);
}

void ControlPageView::showTransient(bool running, bool softStart)
{
    // Shown, not sent: the key's handler finds the session busy.
    const QScopedValueRollback<bool> g(mBusy, true);
    mEngine.frontPanel().setSoftStart(running && softStart);
    if (running)
        mKeys.trans->setOnColor(softStart ? QColor(140, 170, 230) : QColor(255, 255, 0));
    mKeys.trans->setValue(running);
}

void ControlPageView::FastStatus()
{
    if (mHooks.flashRunning())
        return;
    try {
        keysOver(mEngine).FastStatus();
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Fast Status Check Failed."), e.description()), e.number());
    }
}

bool ControlPageView::PowerOnEvent()
{
    try {
        return keysOver(mEngine).PowerOnEvent();
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Check Power On Event Failed"), e.description()), e.number());
        return false;
    }
}

void ControlPageView::cmdStatus_Click()
{
    if (mBusy)
        return;
    const QScopedValueRollback<bool> g(mBusy, true);
    WaitCursor h;
    QCoreApplication::processEvents();
    UpdateStatus();
}

void ControlPageView::pumpWhileBusy()
{
    // Input that queued up meanwhile runs now, and finds the session busy.
    const QScopedValueRollback<bool> g(mBusy, true);
    QCoreApplication::processEvents();
}

void ControlPageView::showOutput(bool on)
{
    const QScopedValueRollback<bool> g(mBusy, true);
    mKeys.output->setValue(on);
}

void ControlPageView::showAppliedReply(const AppliedReply& reply)
{
    const QScopedValueRollback<bool> bypass(mBypassEvent, true);
    if (reply.output)
        showOutput(*reply.output);
}

bool ControlPageView::refuseBusyClick(QPushButton* key)
{
    QApplication::beep();
    const QString name = key ? key->text().remove(QLatin1Char('&')).remove(QStringLiteral(" ?")).trimmed()
                             : QString();
    mHooks.status(QStringLiteral("Busy: the click on %1 was not taken.").arg(name));
    return false;
}

bool ControlPageView::queueOutputClick()
{
    const OutputClickQueue::Click click = mOutputClicks.click(mKeys.output->Value());
    if (click == OutputClickQueue::Click::Refused)
        return refuseBusyClick(mKeys.output);
    mHooks.status(mOutputClicks.statusText());
    if (click == OutputClickQueue::Click::Queued) {
        mKeys.output->setPending(true);
        mOutputQueue->start();
    }
    return false;
}

void ControlPageView::runQueuedOutput()
{
    if (mBusy || mHooks.waiting())
        return;
    mOutputQueue->stop();
    const std::optional<bool> wanted = mOutputClicks.take();
    if (mHooks.unloading() || !wanted)
        return;
    mKeys.output->setPending(false);
    if (!readerLink(mEngine))
        return;
    if (mKeys.output->Value() != *wanted) {
        OperationScope op(mOperations);
        mKeys.output->setValue(*wanted);   // runs the exchange as a click would
    } else if (!*wanted) {
        // The key already shows off, but the off was asked for while the
        // controller's state was in doubt: it is sent all the same.
        OperationScope op(mOperations);
        cmdOutput_Change(false);
    }
}

void ControlPageView::cmdOutput_Change(bool v)
{
    emit ButtonStatus(1, v);
    if (mBusy)
        return;
    QString failure;
    long failureNumber = 0;
    {
        const QScopedValueRollback<bool> g(mBusy, true);
        const OutputClickQueue::Sending requested(mOutputClicks, v);
        PendingOutput pending(mKeys.output);
        WaitCursor h;
        QCoreApplication::processEvents();
        try {
            mKeys.output->setValue(keysOver(mEngine).WriteOutput(v));
        } catch (const KivError& e) {
            failure = FailureText(QStringLiteral("Output On/Off Failed."), e.description());
            failureNumber = e.number();
            // The output may be in either state now: the button shows what
            // the engine made of it (on when the controller cannot say).
            mKeys.output->setValue(mEngine.frontPanel().output());
        }
    }
    if (mOutputClicks.queued())
        mKeys.output->setPending(true);   // a click queued behind this one
    if (!failure.isEmpty())
        mEngine.LogError(failure, failureNumber);
    // A click queued while this exchange ran goes next.
    if (mOutputClicks.queued())
        runQueuedOutput();
}

void ControlPageView::SetOutputButton(bool on)
{
    // A transfer over this window's connection switches the output as the
    // button would, but always (the button may show a stale state) and with
    // a failure reported to the transfer, which then stops.
    const QScopedValueRollback<bool> g(mBusy, true);
    ProgramEditing(mEngine, readerLink(mEngine)).SwitchOutput(on);
}

void ControlPageView::cmdLock_Change(bool v)
{
    emit ButtonStatus(2, v);
    if (mBusy)
        return;
    WaitCursor h;
    pumpWhileBusy();
    try {
        if (v)
            mKeys.trans->setValue(false);
        const QScopedValueRollback<bool> g(mBusy, true);
        keysOver(mEngine).WriteLockKey(v);
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Local Lockout Failed."), e.description()), e.number());
    }
}

void ControlPageView::cmdBeep_Change(bool)
{
    if (mBusy)
        return;
    const QScopedValueRollback<bool> g(mBusy, true);
    WaitCursor h;
    QCoreApplication::processEvents();
    try {
        keysOver(mEngine).Beep();
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Beep Failed."), e.description()), e.number());
    }
    mKeys.beep->setValue(false);
}

void ControlPageView::cmdExecute_Change(bool v)
{
    emit ButtonStatus(4, v);
    if (mBusy)
        return;
    WaitCursor h;
    pumpWhileBusy();
    mKeys.trans->setValue(false);
    if (v) {
        mBusy = true;
        try {
            Recordset& prog = mEngine.shown().program;
            if (prog.isOpen() && !prog.eof()) {
                const int p = int(prog.toDouble(QStringLiteral("Program")));
                const bool switchesOutput = mKeys.output->Tag == QLatin1String("ON") && !mKeys.output->Value();
                mKeys.output->Tag.clear();
                const bool kept = ProgramEditing(mEngine, readerLink(mEngine)).Execute(p, switchesOutput);
                mEngine.ShowExecutingProgram();
                mBusy = true;
                if (kept)
                    emit ProgramChanged(0);
            }
        } catch (const KivError& e) {
            mEngine.LogError(FailureText(QStringLiteral("Execute Program failed."), e.description()), e.number());
            mEngine.ShowExecutingProgram();
        }
    }
    mBusy = true;
    mKeys.execute->setValue(false);
    mBusy = false;
}

TransientKey ControlPageView::transientKey()
{
    QPointer<ControlPageView> self(this);
    TransientKey key;
    key.link = [this] { return readerLink(mEngine); };
    key.keyOn = [this] { return mKeys.trans->Value(); };
    key.alive = [self] { return bool(self); };
    key.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); };
    key.fastPoll = mEngine.capabilities().feature438;
    return key;
}

void ControlPageView::cmdTrans_Change(bool v)
{
    if (v)
        mEngine.status().triggerStartTime = TimerSeconds();
    emit ButtonStatus(3, v);
    const TransientKey::Action action = TransientKey::onChange(v, mBusy);
    if (action == TransientKey::Action::ShowIdle) {
        mKeys.trans->setOnColor(QColor(255, 255, 0));
        mEngine.status().softStart = false;
        return;
    }
    // The end of a run: the key off and the poll running again.
    auto finish = [this](bool done) {
        if (done)
            emit TransientDone();
        mBusy = true;
        mKeys.trans->setValue(false);
        mHooks.visaActive(0);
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
                keysOver(mEngine).ResetTransient();
                mKeys.trans->setOnColor(QColor(255, 255, 0));
                mEngine.status().softStart = false;
                mHooks.visaActive(0);
                mBusy = false;
                return;
            }
            if (mKeys.trans->Value()) {
                mHooks.visaActive(1);
                key.trigger(mHooks.link());
                mBusy = false;
                if (!key.waitForEnd())
                    return;
            }
            break;
        }
        case TransientKey::Action::ShowIdle: break;
        }
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Transient Trigger Failed."), e.description()), e.number());
        finish(false);
        return;
    }
    finish(true);
}

ControlSettings ControlPageView::controlSettings() const
{
    return SetupExchanges(mEngine).controlSettings();
}

QString ControlPageView::UpdateControl(const QString& controlSet)
{
    // The engine writes the set and shows its read-back; the keys and the
    // setup controls follow it.
    try {
        const QScopedValueRollback<bool> busy(mBusy, true);
        return SetupExchanges(mEngine, readerLink(mEngine)).UpdateControl(controlSet);
    } catch (const KivError& e) {
        mEngine.LogError(FailureText(QStringLiteral("Update control failed."), e.description()), e.number());
    }
    return QString();
}

void ControlPageView::bindReader(SessionReader* r)
{
    StatusLamps& lamps = mEngine.lamps();
    connect(r, &SessionReader::OutputEnabled, this, [this](int status) { showOutput(status == 1); });
    connect(r, &SessionReader::CurrentProtect, this, [this, &lamps](int) {
        lamps.ShowProtectTrip(true);
        protectTripped();
    });
    connect(r, &SessionReader::VoltageProtect, this, [this, &lamps](int) {
        lamps.ShowProtectTrip(false);
        protectTripped();
    });
    connect(r, &SessionReader::PowerOn, this, [this, &lamps](int) {
        lamps.Light(QStringLiteral("PON"), QStringLiteral("POWER"), QStringLiteral("PON"));
        {
            const QScopedValueRollback<bool> g(mBusy, true);
            mKeys.lock->setValue(true);
        }
        UpdateStatus();
    });
    connect(r, &SessionReader::OperationComplete, this, [this](int) {
        const QScopedValueRollback<bool> g(mBusy, true);
        mKeys.trans->setValue(false);
    });
    connect(r, &SessionReader::UserRequest, this,
            [&lamps](int) { lamps.Light(QStringLiteral("URQ"), QStringLiteral("USER"), QStringLiteral("URQ")); });
    connect(r, &SessionReader::RemoteStaus, this, [&lamps](int status) { lamps.ShowRemoteStatus(status); });
}
