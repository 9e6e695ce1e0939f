#pragma once

#include <QString>
#include <memory>

class clsKiv;

// The built-in simulator as a controller session sees it. A session whose
// resource name is a file path (it holds "/" or "\") talks to a simulator
// on that settings database instead of opening a VISA session: clsKiv hands
// every written text to write() and takes replies from readReply() and
// readChunk().
//
// Errors are KivErrors. An empty output queue fails like a VISA timeout:
// number 30521, source "VISA Simulator", text "Timeout expired before
// operation completed.", so callers treat both alike.
class SimulatorLink {
public:
    virtual ~SimulatorLink() = default;

    // Opens the simulation file (a settings database) and reads the model
    // from it. Errors of the database reach the caller.
    virtual void open(const QString& databasePath) = 0;
    // Releases the file. Never fails; closing a closed simulator does nothing.
    virtual void close() = 0;
    // Back to the state of a new session: empty output queue, no error
    // queued, status byte 0, operation complete.
    virtual void reset() = 0;

    // Hands written text to the simulator. With sendEnd false the text is
    // held back as the leading part of a longer message; the write with
    // sendEnd true runs it all.
    virtual void write(const QString& text, bool sendEnd) = 0;
    // The whole output queue as one reply; the queue becomes empty.
    virtual QString readReply() = 0;
    // At most count characters from the head of the output queue.
    virtual QString readChunk(int count) = 0;
    // True while replies wait to be read.
    virtual bool replyPending() const = 0;
};

// Creates the simulator of one session. The simulator may raise the
// session's events (CalcProgZoLimits) through owner. Returns nullptr when
// this build has no simulator.
std::unique_ptr<SimulatorLink> CreateSimulatorLink(clsKiv& owner);
