#pragma once

// The time display of a transient step: a scale from 0 to the step's total
// time with a moving pointer at the elapsed time, and, when the step has
// one, the minimum time before which the operator may not pass it. Red
// before the minimum (Pass disabled), yellow after; when the total time is
// over the prompt closes itself: as Stop when there is a minimum, else as
// Pass. A total of 0 or less means the step has no end: the pointer keeps
// moving, Pass follows the minimum and nothing closes the prompt by itself.
//
// The owner advances it with the seconds elapsed since the step started;
// the model keeps no clock of its own.

#include <QList>
#include <QString>

class TransientClock {
public:
    // The colours as the display shows them (0xBBGGRR).
    static constexpr int kYellow = 65535;
    static constexpr int kRed = 255;

    struct ValuePair {
        double position = 0;
        QString label;
    };

    // What closing the prompt by itself presses, if anything.
    enum class Press { None, Pass, Stop };

    // Set-up for a new transient prompt; a negative minimum means none.
    // The display then shows elapsed time 0.
    void setUp(double minimum, double total);

    // Moves the pointer; answers the button the display presses.
    Press update(double elapsed);

    // The verdict when the prompt closes at the present value: an elapsed
    // time below the minimum turns any result into Failed (5) with a
    // message; otherwise the result stays and the message is empty.
    int verdict(int result, QString* message) const;

    bool hasMinimum() const { return mPairs.size() == 3; }
    bool hasEnd() const { return mTotal > 0; }
    double minimum() const { return hasMinimum() ? mPairs[2].position : -1; }
    double axisMaximum() const { return mTotal; }
    double value() const { return mValue; }
    const QString& caption() const { return mCaption; }
    int pointerColor() const { return mPointerColor; }
    // The slide's second colour: red before the minimum, else 0 (black).
    int fillColor() const { return mFillColor; }
    bool passEnabled() const { return mPointerColor == kYellow; }
    // Pair 1 at 0, pair 2 at the total, pair 3 at the minimum.
    const QList<ValuePair>& valuePairs() const { return mPairs; }

private:
    double mTotal = 0;
    double mValue = 0;
    QString mCaption;
    int mPointerColor = kYellow;
    int mFillColor = 0;
    QList<ValuePair> mPairs{ValuePair{}, ValuePair{}};
};
