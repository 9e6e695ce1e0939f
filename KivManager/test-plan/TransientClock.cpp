/*
 * Holds the state of a transient step's time display. setUp() fixes the scale and ends with
 * update(0); update() moves the value and picks colours and press, and verdict() judges the value
 * last set. A third entry in mPairs is what marks a minimum as present.
 */
#include "TransientClock.h"

#include "Durations.h"

void TransientClock::setUp(double minimum, double total)
{
    mTotal = total;
    if (minimum < 0) {
        while (mPairs.size() > 2)
            mPairs.removeLast();
        mPairs[0].label = QStringLiteral("0");
    } else {
        while (mPairs.size() < 3)
            mPairs.append(ValuePair{});
        mPairs[2] = ValuePair{minimum, FormatDuration(minimum, false)};
        mPairs[0].label.clear();
    }
    mPairs[0].position = 0;
    mPairs[1] = ValuePair{total, FormatDuration(total, false)};
    mCaption.clear();
    update(0);
}

TransientClock::Press TransientClock::update(double elapsed)
{
    // Without an end the pointer follows the elapsed time.
    mValue = hasEnd() && !(elapsed < mTotal) ? mTotal : elapsed;
    const QString caption = QStringLiteral("Transient Time (HH:MM:SS) = ") + FormatDuration(mValue, false);
    if (caption != mCaption)
        mCaption = caption;
    const int colour = hasMinimum() && mValue < minimum() ? kRed : kYellow;
    mFillColor = colour == kRed ? kRed : 0;
    mPointerColor = colour;
    // With minimum 10 and total 60, update(75) holds the value at 60 and answers Stop, while
    // update(30) answers None.
    if (!hasEnd() || mValue < mTotal)
        return Press::None;
    return hasMinimum() ? Press::Stop : Press::Pass;
}

int TransientClock::verdict(int result, QString* message) const
{
    if (hasMinimum() && mValue < minimum()) {
        if (message)
            *message = QStringLiteral("Elapsed time (") + FormatDuration(mValue, false)
                       + QStringLiteral(") is less than minimum time (") + mPairs[2].label + QStringLiteral(").");
        return 5;
    }
    if (message)
        message->clear();
    return result;
}
