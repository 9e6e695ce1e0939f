#pragma once

#include "VisaErrors.h"

#include <QString>

// The controller calls the settings pages make, through the session of the
// session's reader. Failures are thrown as KivError.
class PageLink {
public:
    virtual ~PageLink() = default;
    // Writes a command; a command without "?" is followed by the status
    // check, which raises the controller's error.
    virtual void Wr(const QString& command) = 0;
    // Reads one reply (control characters blanked, trimmed).
    virtual QString Rd() = 0;
    // Writes a command as it is: no status check, nothing read.
    virtual void WrRaw(const QString& command) = 0;
    // True when the last read heard nothing at all before its timeout.
    virtual bool silent() const { return false; }
};

// True when a failed exchange leaves nothing to ask the controller within the
// same user action: it did not answer in time, the connection is gone, the
// user cancelled, or the link heard nothing at all.
inline bool ControllerGone(long failure, const PageLink& link)
{
    return VisaErr::leftUnanswered(failure) || link.silent();
}
