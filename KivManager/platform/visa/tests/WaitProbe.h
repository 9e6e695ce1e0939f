#pragma once

#include "VisaErrors.h"
#include "VisaSession.h"

#include <QElapsedTimer>
#include <algorithm>

// A wait hook for tests: it times the gaps between its calls (how long the
// program would go without working its event loop) and cancels the wait
// once cancelAfterMs have passed since start().
// A bound of seconds for "the wait ended": far beyond what a busy machine
// adds, so the tests assert order and states, never a figure. How long the
// gaps and a cancel take is measured in bench/bench_live_waits.cpp.
constexpr qint64 kEndsWithinMs = 20000;

struct WaitProbe {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int calls = 0;
    qint64 cancelAfterMs = -1;
    qint64 cancelledAt = -1;
    bool sawConnecting = false;

    void start()
    {
        clock.start();
        last = 0;
        longestGap = 0;
        calls = 0;
        cancelledAt = -1;
    }
    VisaWaitHook hook()
    {
        return [this](const VisaWaitInfo& info) {
            if (info.finished || !clock.isValid())
                return;
            const qint64 now = clock.elapsed();
            ++calls;
            longestGap = std::max(longestGap, now - last);
            last = now;
            sawConnecting = sawConnecting || info.connecting;
            if (cancelAfterMs >= 0 && now >= cancelAfterMs && cancelledAt < 0) {
                cancelledAt = now;
                throw KivError(VisaErr::Cancelled, VisaErr::source(), VisaErr::cancelledText());
            }
        };
    }
    // Milliseconds from the Cancel to now.
    qint64 sinceCancel() const { return cancelledAt < 0 ? -1 : clock.elapsed() - cancelledAt; }
};

inline long errorOf(const std::function<void()>& f, QString* text = nullptr)
{
    try {
        f();
    } catch (const KivError& e) {
        if (text)
            *text = e.description();
        return e.number();
    }
    return 0;
}
