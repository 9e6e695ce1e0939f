#pragma once

#include <QString>
#include <functional>

class SessionLink;

// The TRANS key of a session: a transient is triggered with the key, runs
// until the controller reports its operations complete (a status event then
// switches the key off), and is reset by switching the key off.
class TransientKey {
public:
    // What a change of the key's state does.
    enum class Action {
        ShowIdle,    // switched off by the session itself: only the look changes
        Reset,       // switched off by the user: the transient is reset
        Trigger,     // switched on by the user: the transient is triggered
        WaitForEnd,  // switched on by a status exchange: a transient runs
    };
    static Action onChange(bool on, bool sessionBusy);

    // What the key works with.
    std::function<SessionLink*()> link;  // nullptr: no session any more
    std::function<bool()> keyOn;         // the key still on: the transient runs
    std::function<bool()> alive;         // the owner still there
    std::function<void()> pump;          // lets status events run meanwhile
    // The poll of the controller's status while a transient runs (its
    // events switch the key off).
    bool fastPoll = false;

    // Triggers the transient: "*OPC;*TRG", with the status byte read where
    // the link answers a trigger with one.
    static void trigger(SessionLink& link);
    // Polls the status until the key goes off; false when the owner or the
    // session went away meanwhile.
    bool waitForEnd();
};
