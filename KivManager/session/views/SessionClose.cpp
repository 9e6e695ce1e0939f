#include "SessionClose.h"

namespace SessionClose {

Answer onRequest(const State& s, int unloadMode)
{
    if (s.flashRunning)
        return Answer::Refuse;
    if (s.guest) {
        // A guest closes (the session is not its to stop): only an
        // operation of its own that is running parks the close.
        return s.operations > 0 ? Answer::Park : Answer::Close;
    }
    if (unloadMode != 0 || s.slaveMode == 0) {
        if (s.transientRunning)
            return Answer::StopTransientThenPark;
        // A connect or a front-panel command is running and will come back
        // here: the window unloads once it has ended.
        return s.operations > 0 ? Answer::Park : Answer::Close;
    }
    // The user closed an engine window: it is only hidden.
    return Answer::Hide;
}

Parked takeUp(const QString& tag, bool running, bool executeDown)
{
    if (running || executeDown)
        return Parked::None;
    if (tag == QLatin1String("UNLOAD"))
        return Parked::Unload;
    if (tag == QLatin1String("DISCONNECT"))
        return Parked::Disconnect;
    return Parked::None;
}

Parked takeUpParked(QString& tag, bool running, bool executeDown)
{
    const Parked parked = takeUp(tag, running, executeDown);
    if (parked != Parked::None)
        tag.clear();
    return parked;
}

UnloadSteps onUnload(const Holding& h)
{
    UnloadSteps s;
    if (h.guest) {
        s.unbind = true;
        return s;
    }
    s.goToLocal = h.linked && !h.sessionGoesOn;
    s.closeDatabase = !h.sessionGoesOn;
    s.savePlacement = h.placed;
    s.handOver = h.sessionGoesOn;
    s.dropLink = !h.sessionGoesOn;
    return s;
}

} // namespace SessionClose
