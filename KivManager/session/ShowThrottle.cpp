/*
 * Holds back the latest text and value, and hands them to the two callbacks at a limited rate.
 * Both setters go through changed(), which either calls flush() at once or leaves the work to the
 * single-shot timer.
 */
#include "ShowThrottle.h"

#include <QElapsedTimer>

namespace {
qint64 monotonicMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
} // namespace

ShowThrottle::ShowThrottle(ShowText showText, ShowValue showValue, qint64 intervalMs, Clock clock)
    : mShowText(std::move(showText)), mShowValue(std::move(showValue)), mInterval(intervalMs),
      mClock(clock ? std::move(clock) : Clock(monotonicMs))
{
    mLater.setSingleShot(true);
    QObject::connect(&mLater, &QTimer::timeout, [this] {
        // The time is noted before showing, so a change reported from within a callback is already
        // throttled.
        mShownAt = mClock();
        flush();
    });
}

void ShowThrottle::text(const QString& text)
{
    mText = text;
    changed();
}

void ShowThrottle::value(int value)
{
    mValue = value;
    changed();
}

void ShowThrottle::begin()
{
    mActive = true;
    mShownAt.reset();
}

void ShowThrottle::end()
{
    mActive = false;
    flush();
}

void ShowThrottle::flush()
{
    mLater.stop();
    // Taken out first: showing may report again.
    const std::optional<QString> text = std::exchange(mText, std::nullopt);
    const std::optional<int> value = std::exchange(mValue, std::nullopt);
    if (text && mShowText)
        mShowText(*text);
    if (value && mShowValue)
        mShowValue(*value);
}

void ShowThrottle::changed()
{
    if (mActive) {
        const qint64 now = mClock();
        if (mShownAt && now - *mShownAt < mInterval) {
            // A running timer isn't restarted, or steady changes would postpone it forever. With
            // an interval of 100, a change 30 ms after the last showing starts it with 70, and one
            // at 60 ms only replaces the waiting value.
            if (!mLater.isActive())
                mLater.start(int(mInterval - (now - *mShownAt)));
            return;
        }
        mShownAt = now;
    }
    flush();
}
