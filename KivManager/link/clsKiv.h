#pragma once

#include "SimulatorLink.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class VisaSession;

// One session with one controller. Every window that talks to a controller
// does so through a clsKiv: it writes commands with Wr (which appends the
// status query ";*STB?" to every command that is not a query and checks
// the status byte), reads replies with Rd, and receives the controller's
// status as signals.
//
// The session works on a VISA session (visa) that its owner keeps. A
// resource name that is a file path selects the built-in simulator on that
// settings database instead (SimMode).
//
// Single-threaded: signals are emitted synchronously in the middle of an
// exchange; callers keep status exchanges from nesting.
class clsKiv : public QObject {
    Q_OBJECT
public:
    explicit clsKiv(QObject* parent = nullptr);
    ~clsKiv() override;

    // The VISA session this object works on (owned by the caller).
    VisaSession* visa = nullptr;
    // True when the resource is a simulation file; only rsrcName sets it.
    bool SimMode = false;

    // Binds the session to a VISA session and resets the simulator state.
    void Init(VisaSession* control);
    // Closes the VISA session, then takes the resource name. A file path
    // (it holds "/" or "\" and is no VISA resource name) selects simulation.
    void rsrcName(const QString& name);
    const QString& ResourceName() const { return mResourceName; }
    // Opens the VISA session, or the simulation file.
    void OpenRsrc();
    // Serial resources: raises the receive buffer to RdWrt.DefaultBufferSize.
    void SetInBufferSize();
    // VisaStatusCode::MoreData (&H3FFF0006) while a read stopped at its count.
    long VisaStatus();
    // Status poll: the status byte by serial poll (serial lines and
    // simulation: "*STB?"), then RemoteStaus(3) when the controller is busy,
    // else the status interpretation with -126. A poll that cannot read the
    // status byte raises RemoteStaus(2), and its error only when
    // raiseOnFailure is true. -126 always reaches the caller.
    void RemoteStatus(bool fastPoll, bool raiseOnFailure);
    // At most count characters of the pending reply.
    QString ReadChunk(int count);
    // Writes the command as it is: no status query, no VisaActive.
    void WrRaw(const QString& command);
    // Turns a status byte into follow-up queries, signals and at most one
    // error (errNumber, source, "KIV Reports: " + the error queue's reply).
    void InterpretSTB(int stb, long errNumber, const QString& source);
    // Writes a command with the status-byte check.
    void Wr(const QString& command);
    // The next reply, cleaned of control characters. A failed read asks the
    // controller's status byte, except when the session is gone, the user
    // cancelled or a message is held back without END.
    QString Rd();
    // True when the last read of a device timed out without one byte: the
    // controller is silent, and a follow-up query only waits briefly.
    // Also true while the link could not be brought back in step after a
    // failure: asking more of the controller now would only wait again.
    bool Silent() const;
    // True while written pieces wait for the END of their message.
    bool MessageHeldBack() const;
    // A reply made no sense (garbled, or the answer to another query): the
    // next exchange first brings the link back in step, so that a reply
    // still on its way is never taken for a later one. A reply owed is
    // given up.
    void MarkOutOfStep();
    // True while the controller owes a reply that someone waits for: a
    // query went out and its reply has not been read (whole, or to the
    // last piece of a reply read in pieces), or a write, a read or a status
    // poll is under way (events may run while the link waits). Whatever
    // else asks the controller now would take that reply for its own. The
    // next command written, a failed read, or a link marked out of step
    // ends it.
    bool ReplyOwed() const;

    // True when a resource name selects the simulator.
    static bool IsSimulationResource(const QString& name);
    // The simulator of a simulation session (nullptr otherwise, or before
    // the first simulation resource).
    SimulatorLink* simulator() const { return mSim.get(); }

signals:
    void ShutDown(int status);
    void UserRequest(int status);
    void PowerOn(int status);
    void OperationComplete(int status);
    void CurrentProtect(int status);
    void VoltageProtect(int status);
    void OutputEnabled(int status);
    void ProgramRunning(int status);
    void SentString(const QString& str);
    void ReceivedString(const QString& str);
    // Communication activity: 2 at the start of every Wr and Rd; callers
    // emit 1 before and 0 after a long transfer (emitting the signal is the
    // VisaActive operation).
    void VisaActive(int state);
    // Result of a status poll: 3 busy, 2 the poll failed.
    void RemoteStaus(int status);
    // Raised by the simulator; the handler fills in min and max.
    void CalcProgZoLimits(int* kivForm, QString* coupling, float* min, float* max);

private:
    void SendString(const QString& text);
    QString ReadReply();
    VisaSession& control() const;
    SimulatorLink& sim();
    void interpret(int stb, int actOn, long errNumber, const QString& source);
    // The status byte in a reply: a whole number 0 to 255 and nothing else.
    static std::optional<int> statusByte(const QString& cleanedReply);
    // Asks the status byte after a failed exchange, within one short budget.
    std::optional<int> followUpStatus();

    QString mResourceName;
    // What the link owes: nothing, the reply to a query written, or the
    // rest of a reply read in pieces (asked of the link itself, so a rest
    // read elsewhere ends it too).
    enum class Owed { Nothing, Reply, Rest };
    Owed mOwed = Owed::Nothing;
    // Writes and reads under way (nested ones included).
    int mTransfers = 0;
    bool mPolling = false;
    bool mSilent = false;
    std::unique_ptr<SimulatorLink> mSim;
};
