#pragma once

#include "ZadInterfaces.h"

#include <functional>

// The wait for the source's shutdown after a short: one status poll after
// another until the shutdown is seen, until the limit (read on every pass)
// plus 5 s have passed, or until Cancel. Between polls it pauses 1 ms at
// most, so that the time it returns stays true to two decimals.
struct ZadShutdownWait {
    ZadClock& clock;
    std::function<double()> limit;             // "Shutdown Time", seconds
    std::function<void(double elapsed)> status; // shows the time so far
    std::function<void()> pump;                // the window's messages
    std::function<void()> poll;                // one status exchange
    std::function<bool()> shutdown;            // the shutdown was seen
    std::function<bool()> cancelled;

    // Seconds from the start of the wait to its end.
    double run();
};
