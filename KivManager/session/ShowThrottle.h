#pragma once

// Status text and progress that change faster than anyone can read them:
// while throttling, a change reaches the screen at once when the last one
// shown is at least `interval` old, and otherwise waits until that interval
// is over (a timer: it shows while an exchange waits, too), the next change
// that is due, or flush(). Only the latest text and the latest value wait;
// what shows last is always the latest.
//
// A range walk over the program tree reads a hundred programs, and each read
// reports a dozen steps; shown one by one, the status bar would be laid out
// and painted over a thousand times for text that stands a millisecond.

#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class ShowThrottle {
public:
    using ShowText = std::function<void(const QString&)>;
    using ShowValue = std::function<void(int)>;
    using Clock = std::function<qint64()>; // milliseconds, never decreasing

    ShowThrottle(ShowText showText, ShowValue showValue, qint64 intervalMs = 100, Clock clock = {});

    void text(const QString& text);
    void value(int value);

    // Throttling from now on; the first change shows at once.
    void begin();
    // Shows what waits and lets every later change through at once.
    void end();
    bool active() const { return mActive; }
    // Shows what waits.
    void flush();

private:
    void changed();

    ShowText mShowText;
    ShowValue mShowValue;
    qint64 mInterval;
    Clock mClock;
    bool mActive = false;
    std::optional<qint64> mShownAt;
    std::optional<QString> mText;
    std::optional<int> mValue;
    QTimer mLater;
};
