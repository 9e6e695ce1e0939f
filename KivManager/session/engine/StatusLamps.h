#pragma once

#include "KivError.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class ControllerEngine;

// The event lamps of a session (ERR, PON, SHUTDOWN, URQ, PROT, REM) as the
// engine knows them, and what a click on a lit lamp does. Every window that
// shows the lamps asks the engine here, so a click in the Studio or in the
// session window runs the same exchange and every window's lamp goes out.
class StatusLamps : public QObject {
    Q_OBJECT
public:
    explicit StatusLamps(ControllerEngine& engine);

    // How a lamp shows: lit with a picture and a tag (what it stands for:
    // "IPROT", "NR", ...), or out (no picture; the tag stays). A tool tip
    // that is not empty replaces the lamp's own.
    struct Lamp {
        bool lit = false;
        QString picture, tag, toolTip;
    };
    // A lamp never lit reads as out.
    Lamp lamp(const QString& key) const { return mLamps.value(key); }
    // Lights a lamp; LampChanged follows.
    void Light(const QString& key, const QString& picture, const QString& tag, const QString& toolTip = QString());
    // Lights SHUTDOWN with its picture: the controller shut its output down.
    void LightShutdown();
    // Puts a lamp out (PROT and REM get their own tool tips back);
    // LampChanged follows.
    void PutOut(const QString& key);
    // Every lamp out with nothing said (a new window over the engine).
    void Reset() { mLamps.clear(); }

    // A failed exchange of a click, with the message the user gets ("Clear
    // event failed", the last command and the cause); without a hook the
    // engine logs it.
    std::function<void(const QString& text, long number)> report;
    // Shows the pending error of an ERR click to the user (nothing without).
    std::function<void(const QString& text)> showError;

    // A protection tripped: current (clicked away with ":SOUR:IPROT:CLE")
    // or voltage (":SOUR:VPROT:CLE").
    void ProtectTripped(bool current);
    bool currentProtect() const { return mCurrentProtect; }
    // The remote interface's status as last reported; false when it is the
    // one already shown.
    bool RemoteStatus(int status);
    // The reader's report of a tripped protection (current or voltage): PROT
    // lights with its picture and tool tip, and a click clears that one.
    void ShowProtectTrip(bool current);
    // The reader's report of the remote interface's status: REM lights for
    // a status not shown yet (2 not responding, 3 busy outside V/I mode,
    // any other unknown); the one already shown changes nothing.
    void ShowRemoteStatus(int status);
    int remoteStatus() const { return mRemoteStatus; }

    // The message of a click whose job failed: "Clear event failed", the
    // last command and the cause.
    static QString ClearFailedText(const QString& description);
    // Whether a click on this lamp talks to the controller.
    static bool Exchanges(const QString& key);
    // A click on a lit lamp: ERR shows the pending error and clears it;
    // SHUTDOWN switches the output off (":OUTP 0"); PROT clears the tripped
    // protection; REM forgets the remote status; PON and URQ just go out.
    // A lamp that goes out is put out and announced with Cleared (after the
    // error state and the output key show what the click did). A failed
    // exchange is reported and the lamp stays lit; a failed ":OUTP 0" shows
    // the output the controller reports, and on when it cannot tell. Other
    // keys do nothing. True when the lamp went out.
    // With `failure`, the click's first failure (the message as reported)
    // is handed back there and reported to nobody: a caller that makes it
    // its own error leaves the hooks of the windows as they are.
    bool Click(const QString& key, std::optional<KivError>* failure = nullptr);

signals:
    void Cleared(const QString& key);
    // The error state was cleared by a click (SHUTDOWN, PROT): the ERR lamp
    // goes out as well.
    void ErrorCleared();
    // A lamp was lit or put out.
    void LampChanged(const QString& key);

private:
    void fail(const QString& description, long number, std::optional<KivError>* failure) const;
    // Writes one command on the engine's link (a failure when none is open).
    void send(const QString& command) const;
    ControllerEngine& mEngine;
    bool mCurrentProtect = false;
    int mRemoteStatus = 0;
    QMap<QString, Lamp> mLamps;
};
