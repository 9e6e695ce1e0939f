#pragma once

// Helpers for tests that act while a run goes on: an action done from
// within the event loop the moment a condition holds, as a user's click
// comes during a run, and a count of the paints a widget gets.

#include <QEvent>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>

// Does `action` as soon as `ready` holds. It acts from within the event
// loop, as a user's click comes: a running step keeps the loop turning in
// its own wait, and the test's own waits resume only when it ends. It
// watches from the moment it is made, so make it before the press that
// starts the run: on a busy machine the first step may begin, and even
// end, within that press.
class ActWhen {
public:
    ActWhen(std::function<bool()> ready, std::function<void()> action)
        : mReady(std::move(ready)), mAction(std::move(action))
    {
        mPoll.setInterval(10);
        QObject::connect(&mPoll, &QTimer::timeout, [this] {
            if (mActed || !mReady())
                return;
            mActed = true;
            mPoll.stop();
            mAction();
        });
        mPoll.start();
    }
    // Waits until it has acted (at most `ms`); whether it has.
    bool acted(int ms = 60000)
    {
        (void)QTest::qWaitFor([this] { return mActed; }, ms);
        mPoll.stop();
        return mActed;
    }

private:
    std::function<bool()> mReady;
    std::function<void()> mAction;
    QTimer mPoll;
    bool mActed = false;
};

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    std::atomic<int> paints{0};
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
