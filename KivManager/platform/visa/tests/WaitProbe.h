#pragma once

#include "VisaErrors.h"
#include "VisaSession.h"

#include <QElapsedTimer>
#include <algorithm>

// A wait hook for tests: it counts its calls while a wait lasts and
// cancels the wait once cancelAfterMs have passed since start(). The tests
// assert order and states (the error that ended a wait, that the hook ran,
// what the instrument received); how long the gaps between calls and a
// cancel take is measured in bench/bench_live_waits.cpp.

struct WaitProbe {
    QElapsedTimer clock;
    int calls = 0;
    qint64 cancelAfterMs = -1;
    qint64 cancelledAt = -1;
    bool sawConnecting = false;

    void start()
    {
        clock.start();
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
