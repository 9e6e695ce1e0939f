#pragma once

#include "VisaErrors.h"

#include <QString>

// The controller session (the reader's mKiv): every controller exchange of
// the window goes through it. Failures are thrown as KivError.
class SessionLink {
public:
    virtual ~SessionLink() = default;
    // Writes a command; a command without "?" is followed by the status check.
    virtual void Wr(const QString& command) = 0;
    // Reads the reply to the last query.
    virtual QString Rd() = 0;
    // Writes a command as it is, without a status check and without reading.
    virtual void WrRaw(const QString& command) = 0;
    // Turns a status byte into events and, for a set error bit, an error.
    virtual void InterpretSTB(int stb, long errNumber, const QString& source) = 0;
    // Polls the status byte (serial poll, or "*STB?" on serial and simulator).
    virtual void RemoteStatus(bool fast, bool raiseErrors) = 0;
    // A serial line or the simulator: a trigger is answered with a status byte.
    virtual bool answersTrigger() const = 0;
    // True when the last read heard nothing at all before its timeout.
    virtual bool silent() const { return false; }
};

// True when a failed exchange leaves nothing to ask the controller within the
// same user action: it did not answer in time, the connection is gone, the
// user cancelled, or the link heard nothing at all.
inline bool ControllerGone(long failure, const SessionLink* link)
{
    return VisaErr::leftUnanswered(failure) || (link && link->silent());
}
