#pragma once

#include <QString>

// The close rules of a session window, without the window.
//
// A close request finds the window in one of these states; what it does
// depends on who asks (`unloadMode` 0: the window's own close box; 1 and
// above: the program) and on the window's kind (`slaveMode` 0: a window of
// its own; else the engine of a Studio or a ZAD window). A request that
// cannot be met now is parked on the Execute key as "UNLOAD" and taken up
// by the refresh timer once nothing runs any more; a disconnect asked for
// during a running exchange is parked the same way as "DISCONNECT".
namespace SessionClose {

struct State {
    bool flashRunning = false;      // a firmware update holds the session
    bool guest = false;             // the window shows a session another window holds
    int operations = 0;             // the window's running operations (a connect, a key's exchange)
    int slaveMode = 0;
    bool transientRunning = false;  // the TRANS key is down
};

enum class Answer {
    Close,                  // the window closes
    Refuse,                 // it stays, nothing parked (a firmware update is never cut off)
    Park,                   // it stays; the close is parked until the running operation ends
    StopTransientThenPark,  // the TRANS key goes up, and the close is parked behind it
    Hide,                   // an engine's window is only hidden
};
Answer onRequest(const State& state, int unloadMode);

enum class Parked { None, Unload, Disconnect };
// What the refresh timer takes up: the request parked on the Execute key
// (`tag`), once no operation runs, no exchange waits and the key is up.
Parked takeUp(const QString& tag, bool running, bool executeDown);
// The refresh timer's tick: takes up the parked request as `takeUp` says
// and clears the tag of one taken up (it is taken up once).
Parked takeUpParked(QString& tag, bool running, bool executeDown);

// What a window's unload does with the session, by what the window holds.
struct Holding {
    bool guest = false;          // the window shows a session another window holds
    bool sessionGoesOn = false;  // another ordinary window over the engine stays open
    bool linked = false;         // connected, with a link to the controller
    bool placed = false;         // a live window that loaded (its placement counts)
};
struct UnloadSteps {
    bool goToLocal = false;      // the controller back to local ("*GTL")
    bool closeDatabase = false;  // the settings file closes
    bool savePlacement = false;  // the window's and the meter's placement are stored
    bool unbind = false;         // the engine's requests go back to the controls bound before
    bool handOver = false;       // the staying window takes the connection
    bool dropLink = false;       // the engine lets go of its link, reader and writer
};
// A guest keeps nothing of the session: the window that holds it keeps the
// link, the settings file and the front panel, and so does another window
// over the engine that stays open; the last window gives them up.
UnloadSteps onUnload(const Holding& h);

} // namespace SessionClose
