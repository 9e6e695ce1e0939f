#pragma once

// The transient time display: a horizontal scale from 0 to the total time
// with its labelled value pairs, a pointer at the elapsed time in the
// pointer colour, the part of the scale before the pointer in the second
// colour, and the caption above.

#include "TransientClock.h"

#include <QWidget>

class TransientSlide : public QWidget {
    Q_OBJECT
public:
    explicit TransientSlide(QWidget* parent = nullptr);

    // Shows the clock's present state.
    void display(const TransientClock& clock);

    const QString& caption() const { return mCaption; }
    QColor pointerColor() const { return mPointer; }
    QColor fillColor() const { return mFill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // 0xBBGGRR as a colour.
    static QColor fromBgr(int bgr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:

    QString mCaption;
    QColor mPointer;
    QColor mFill;
    double mValue = 0;
    double mMaximum = 0;
    QList<TransientClock::ValuePair> mPairs;
};
