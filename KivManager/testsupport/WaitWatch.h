#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <functional>

// Runs a user's action that waits for a controller while a timer looks on,
// and tells what happened in an order a loaded machine cannot upset:
//  - whether the event loop ran while the window showed its wait (a wait
//    that blocks the thread never lets the timer in);
//  - whether the user's stop (the Cancel key, Escape) came while the wait
//    was shown, and how long the action went on after it.
// Tests assert those states, and bound times in seconds only; the figures
// in milliseconds are measured in the benchmarks.
// A wait that took `ms` milliseconds (-1: it never began) ended within
// `seconds`: a bound of seconds on a wait ending, for a loaded machine;
// never a figure to hold.
inline bool endedWithinSeconds(qint64 ms, double seconds)
{
    return ms >= 0 && ms <= qint64(seconds * 1000);
}

struct WaitWatch {
    // True while the window shows that it waits for the controller.
    std::function<bool()> waiting;
    // Ends the wait as the user would; never called when empty.
    std::function<void()> stop;
    // Further condition for the stop (the wait the test means is on).
    std::function<bool()> stopWhen;
    // The stop comes once the action has run this long, and the wait shows.
    qint64 stopAfterMs = 300;

    // The action ended within `seconds` of its start; the user's stop came
    // and the action ended within `seconds` of it.
    bool endedWithin(double seconds) const { return endedWithinSeconds(total, seconds); }
    bool endedAfterStopWithin(double seconds) const { return stopped && endedWithinSeconds(afterStop, seconds); }

    bool turnedWhileWaiting = false;
    bool stopped = false;
    qint64 total = -1;      // ms the action took
    qint64 afterStop = -1;  // ms the action went on after the stop

    void run(const std::function<void()>& action)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 stoppedAt = -1;
        turnedWhileWaiting = stopped = false;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!waiting || !waiting())
                return;
            turnedWhileWaiting = true;
            if (stop && !stopped && clock.elapsed() >= stopAfterMs && (!stopWhen || stopWhen())) {
                stopped = true;
                stoppedAt = clock.elapsed();
                stop();
            }
        });
        tick.start();
        action();
        tick.stop();
        total = clock.elapsed();
        afterStop = stoppedAt < 0 ? -1 : total - stoppedAt;
    }
};
