#pragma once

#include <QString>

class ControllerEngine;
class SessionLink;
struct ControllerCapabilities;

// The front-panel keys' exchanges of an engine: each goes to the controller
// through the session's link and shows what the controller then reports in
// the engine's front-panel state. Failures are thrown as KivError (also
// when no link is open).
class FrontPanelExchanges {
public:
    // Over the engine's own link, or over the given one (a window's reader,
    // which may be closed: null).
    explicit FrontPanelExchanges(ControllerEngine& engine);
    FrontPanelExchanges(ControllerEngine& engine, SessionLink* link);

    // OUTPUT: ":OUTP 1" or ":OUTP 0", then the state read back and
    // returned. After a failure the key shows OutputAfterFailure before the
    // error goes on.
    bool WriteOutput(bool on);
    // The output state after a failed exchange that may have switched it:
    // ":OUTP?" read back, or on when the controller cannot tell (silent,
    // timed out, cancelled or gone): never off while the output may be on.
    bool OutputAfterFailure(long failure);
    // LOCK: the key on gives the keys back to the front panel ("*GTL"),
    // off locks them out ("*LLO").
    void WriteLockKey(bool on);
    // BEEP.
    void Beep();
    // TRANS off: the transient reset this controller knows (the transient
    // reset command, or "*RST" on large-family firmware older than 2.37,
    // which knows none).
    void ResetTransient();
    static QString TransientResetCommand(const ControllerCapabilities& caps);
    // TRANS on: "*OPC;*TRG", with the status byte read where the link
    // answers a trigger with one.
    static void TriggerTransient(SessionLink& link);
    // The status exchange, and the fast one (the status byte's events only).
    void UpdateStatus();
    void FastStatus();
    // True when the controller restarted (its power-on event is not enabled).
    bool PowerOnEvent();
    // Executes a program, with the output switched on in the same message
    // when outputOn; returns the definition of program 0 read after it.
    QString ExecuteProgram(int program, bool outputOn);

private:
    SessionLink& link() const;
    ControllerEngine& mEngine;
    SessionLink* mLink;
};
