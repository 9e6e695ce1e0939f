#pragma once

#include "ProgDef.h"
#include "QueryReply.h"

#include <QString>
#include <functional>

class ControllerEngine;
class SessionLink;

// The program exchanges of an engine: one field of a program changed on the
// controller. Failures of the link are thrown as KivError (also when no
// link is open).
class ProgramExchanges {
public:
    // Over the engine's own link, or over the given one (a window's reader,
    // which may be closed: null).
    explicit ProgramExchanges(ControllerEngine& engine);
    ProgramExchanges(ControllerEngine& engine, SessionLink* link);

    // What a window over the engine adds to a field change.
    struct Hooks {
        // The read-back of a manual-mode change, once the engine shows it
        // (also when a value in it fits no control: then before the error
        // is thrown).
        std::function<void(const AppliedReply&)> shown;
        // The status and ramp check of the reply's tail ("*STB;COND;OPC");
        // without one the engine's status exchange checks it.
        std::function<void(const QString&)> rampCheck;
    };

    // Changes one field of program prog (a key, or "SEG,n,key"; several
    // keys with their values between them take the last value), the form
    // chosen by the engine's identity and program selection. A change of
    // the manual-mode program P0 first writes the extra control set
    // ("header,value;...") in the same message, reads it back with the
    // status and shows the read-back in the engine's setup values (kept in
    // its settings file as SetupExchanges::StoreReply keeps it). The
    // executing program reads 0 afterwards when the change stopped it (a
    // stored program redefined while it ran, or a P0 change where the
    // controller reports the executing program). Returns true when the
    // executing program changed that way. A value that is no number (or
    // DIRECT/XFMR) is refused before anything is written.
    bool ProgDefField(int prog, const QString& field, const QString& value, const QString& extra,
                      const Hooks& hooks = {});

private:
    SessionLink& link() const;
    ControllerEngine& mEngine;
    SessionLink* mLink;
};
