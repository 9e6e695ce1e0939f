#pragma once

#include "ControlSet.h"
#include "OutputClickQueue.h"
#include "TransientKey.h"

#include <QObject>
#include <QString>
#include <functional>

struct AppliedReply;
class ControllerEngine;
class QPushButton;
class QTimer;
class SessionLink;
class SessionReader;
class ToggleButton;

// The front-panel keys of a session window (EXECUTE, OUTPUT, TRANS, LOCK,
// BEEP, Status and Refresh) over the engine's front-panel state and its
// status and control-set exchanges. Each key shows what the engine holds
// (also what another window over the engine or the engine's own exchanges
// changed) and, clicked, runs its exchange; a click that finds the session
// busy changes nothing, but an OUTPUT off waits for the running exchange
// and is sent then.
class ControlPageView : public QObject {
    Q_OBJECT
public:
    struct Keys {
        ToggleButton* execute = nullptr;
        ToggleButton* output = nullptr;
        ToggleButton* trans = nullptr;
        ToggleButton* lock = nullptr;
        ToggleButton* beep = nullptr;
        QPushButton* refresh = nullptr;
        QPushButton* status = nullptr;
    };
    // What the window adds.
    struct Hooks {
        std::function<bool()> waiting;               // an exchange wait runs
        std::function<bool()> unloading;             // the window is closing
        std::function<bool()> flashRunning;          // the flash loader holds the link
        std::function<SessionLink&()> link;          // the open link (throws without one)
        std::function<void(const QString&)> status;  // the status text
        std::function<void(int)> visaActive;         // the status poll pauses (1) or runs again (0)
        std::function<void()> refresh;               // the shown page read afresh from the controller
    };
    // `busy` and `bypass` are the window's flags (an exchange runs; the
    // controls change from code), `operations` its count of running
    // operations, which a close waits for.
    ControlPageView(ControllerEngine& engine, const Keys& keys, bool& busy, bool& bypass, int& operations,
                    Hooks hooks);
    ~ControlPageView() override;

    // The keys follow the engine's front-panel state: a new window's keys
    // tell the engine their state; a window that joins a session under way
    // (a guest, or any window over a connected engine) shows the engine's.
    // A guest's keys follow the engine only; the status exchanges work the
    // keys of the window that holds the session.
    void bindEngine(bool joins, bool guest);
    // The keys' clicks run their exchanges (after bindEngine, so that the
    // engine learns a key's state before its handler runs).
    void bindKeys();

    void UpdateStatus();
    void FastStatus();
    bool PowerOnEvent();
    void cmdStatus_Click();
    void StatusAndRampCheck(const QString& reply);
    // Shows the TRANS key running (in its soft-start look) or idle, and an
    // output state, without writing them.
    void showTransient(bool running, bool softStart);
    void showOutput(bool on);
    // A setup reply the engine shows: the OUTPUT key takes the reply's
    // output state (its handler sends nothing).
    void showAppliedReply(const AppliedReply& reply);
    // A protection trip: OUTPUT and TRANS show off.
    void protectTripped();
    void SetOutputButton(bool on);
    QString UpdateControl(const QString& controlSet);
    ControlSettings controlSettings() const;
    // The reader's reports of the controller's events light the engine's
    // lamps and set the keys (output, protection trips, power on, the end
    // of a transient, a user request, the remote status).
    void bindReader(SessionReader* reader);

signals:
    void ButtonStatus(int item, bool value);
    void ProgramChanged(int prog);
    void TransientDone();

private:
    void pumpWhileBusy();
    bool refuseBusyClick(QPushButton* key);
    bool queueOutputClick();
    void runQueuedOutput();
    void cmdOutput_Change(bool v);
    void cmdLock_Change(bool v);
    void cmdBeep_Change(bool v);
    void cmdExecute_Change(bool v);
    void cmdTrans_Change(bool v);
    TransientKey transientKey();

    ControllerEngine& mEngine;
    const Keys mKeys;
    bool& mBusy;
    bool& mBypassEvent;
    int& mOperations;
    Hooks mHooks;
    // Clicks on OUTPUT while the session is busy.
    OutputClickQueue mOutputClicks;
    QTimer* mOutputQueue = nullptr;
};
