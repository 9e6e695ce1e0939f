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
#include <vector>

// Does `action` as soon as `ready` holds. It acts from within the event
// loop, as a user's click comes: a running step keeps the loop turning in
// its own wait, and the test's own waits resume only when it ends. It
// watches from the moment it is made, so make it before the press that
// starts the run: on a busy machine the first step may begin, and even
// end, within that press.
class ActWhen {
public:
    ActWhen(std::function<bool()> ready, std::function<void()> action)
        : ActWhen(std::move(ready), std::vector<std::function<void()>>{std::move(action)})
    {
    }
    // A user's actions one after the other, each from a turn of the event
    // loop of its own, `gapMs` apart: what one left queued is done before
    // the next, as between two clicks. An action must not pump events
    // itself: a step that begins in that pump keeps the loop in its own
    // wait until it ends, and the actions after it would wait with it.
    ActWhen(std::function<bool()> ready, std::vector<std::function<void()>> actions, int gapMs = 20)
        : mReady(std::move(ready)), mActions(std::move(actions))
    {
        mPoll.setInterval(10);
        QObject::connect(&mPoll, &QTimer::timeout, [this] {
            if (mStarted || !mReady())
                return;
            mStarted = true;
            mPoll.stop();
            actNext();
        });
        mNext.setSingleShot(true);
        mNext.setInterval(gapMs);
        QObject::connect(&mNext, &QTimer::timeout, [this] { actNext(); });
        mPoll.start();
    }
    // Waits until every action is done (at most `ms`); whether they are.
    bool acted(int ms = 60000)
    {
        (void)QTest::qWaitFor([this] { return mDone == mActions.size(); }, ms);
        mPoll.stop();
        mNext.stop();
        return mDone == mActions.size();
    }

private:
    void actNext()
    {
        if (mDone == mActions.size())
            return;
        mActions[mDone++]();
        if (mDone < mActions.size())
            mNext.start();
    }

    std::function<bool()> mReady;
    std::vector<std::function<void()>> mActions;
    QTimer mPoll;
    QTimer mNext;
    bool mStarted = false;
    size_t mDone = 0;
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
