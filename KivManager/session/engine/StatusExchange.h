#pragma once

#include <QString>
#include <functional>

class SessionLink;

// The status exchange of a session and the state it leaves: one message
// asks for the output state, the executing program (where the controller
// answers extended queries), the status byte, the operation condition and
// whether every operation is complete. A running operation is a transient
// (the TRANS key on), shown as a soft start while the condition's bit 1024
// is set. Every field of the reply is read strictly: a garbled or stale
// reply is an error, never "output off".
class StatusExchange {
public:
    // What the keys show; each is called as the reply is read.
    std::function<void(bool on)> showOutput;
    std::function<void(bool running, bool softStart)> showTransient;
    // The output key's pending look, on for the length of an exchange that
    // may switch the output.
    std::function<void(bool pending)> showOutputPending;

    // The state the exchanges leave.
    int executingProgram = 0;
    bool softStart = false;
    double executeStartTime = 0;
    double triggerStartTime = 0;

    // Enables the status reports and asks for the status.
    void update(SessionLink& link, bool extended);
    // Selects and executes a program, with the output switched on first when
    // outputOn, and reads the status the same way; the executing program is
    // the controller's answer, or program where it gives none. Returns the
    // program's definition (":PROG:DEF?" of program 0, its working copy).
    QString execute(SessionLink& link, int program, bool outputOn, bool extended);
    // True when the power-on event is not enabled (the controller restarted).
    static bool powerOnEvent(SessionLink& link);
    // Reads the output state back (":OUTP?").
    static bool readOutput(SessionLink& link);

    // Reads the status byte (through link.InterpretSTB), the operation
    // condition and the operations-complete flag of a status reply's tail
    // ("stb;cond;opc") and shows the transient.
    void rampCheck(SessionLink& link, const QString& tail);

    // The message of update and the tail that execute shares with it.
    static QString updateMessage(bool extended);
    static QString statusTail(bool extended);

    // The executing program panel: "MANUAL MODE", "PROGRAM n", "NULL" or
    // nothing; active while the controller names a program or manual mode.
    QString programPanelText(bool extended) const;
    bool programPanelActive(bool extended) const { return extended && executingProgram >= 0; }

private:
    void readReply(SessionLink& link, const QString& reply, bool extended, int executed);
};
