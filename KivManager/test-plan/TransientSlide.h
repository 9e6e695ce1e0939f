#pragma once

// The transient time display: a horizontal scale from 0 to the total time
// with its labelled value pairs, a pointer at the elapsed time in the
// pointer colour, the part of the scale before the pointer in the second
// colour, and the caption above. It draws a copy of the clock it was last
// given.

#include "TransientClock.h"

#include <QWidget>

class TransientSlide : public QWidget {
    Q_OBJECT
public:
    explicit TransientSlide(QWidget* parent = nullptr);

    // 0xBBGGRR as a colour.
    static QColor fromBgr(int bgr);

    // Takes the clock's present state and draws it.
    void display(const TransientClock& clock);
    const QString& caption() const { return mShown.caption(); }
    QColor pointerColor() const { return fromBgr(mShown.pointerColor()); }
    // No colour before the minimum has passed.
    QColor fillColor() const { return mShown.fillColor() ? fromBgr(mShown.fillColor()) : QColor(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // The end of the scale.
    double scaleEnd() const;

    TransientClock mShown;
};
