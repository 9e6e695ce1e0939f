#pragma once

#include "ZadInterfaces.h"

#include <QElapsedTimer>

// The run's clock in the program: monotonic (no wrap, no jump at midnight
// or when the system time is set). A pause sleeps briefly, so that a wait
// does not keep a processor busy; the wait's caller processes the window's
// messages between pauses.
class ZadMonotonicClock : public ZadClock {
public:
    ZadMonotonicClock() { mTimer.start(); }
    double seconds() const override { return double(mTimer.nsecsElapsed()) * 1e-9 + mPassedOver; }
    void pause(int milliseconds) override;
    // Moves the clock on without waiting (a test passes over a fixed wait).
    void passOver(double seconds)
    {
        if (seconds > 0)
            mPassedOver += seconds;
    }

private:
    QElapsedTimer mTimer;
    double mPassedOver = 0;
};
