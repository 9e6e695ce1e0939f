/*
 * Draws a slider on an inner Track widget that reads its owner's fields directly and hands mouse
 * and key input back to it. pointFor turns a value into a track pixel for painting, and valueAt
 * turns a mouse position back into a value; they must stay inverses, with the same margin at the
 * ends. A drag goes through userMove, which notifies the move alone and leaves the commit to the
 * button's release. Step buttons and arrow keys go through userStep to setValue, which notifies
 * move and commit together.
 */
#include "MarkerSlider.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace {
// At either end of the scale the thumb reaches 4 pixels past its point and the marker 5, so this
// margin keeps both inside the widget.
constexpr int kMargin = 10;    // pixels between the track's ends and the widget's edges
}

class MarkerSlider::Track : public QWidget {
public:
    explicit Track(MarkerSlider* owner) : QWidget(owner), mOwner(owner)
    {
        // Focus comes by click as well as by Tab, so the arrow keys work right after the track is
        // clicked.
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(false);
        if (owner->mOrientation == Qt::Vertical)
            setMinimumSize(46, 80);
        else
            setMinimumSize(80, 34);
    }
    QSize sizeHint() const override
    {
        return mOwner->mOrientation == Qt::Vertical ? QSize(50, 140) : QSize(160, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool vertical = mOwner->mOrientation == Qt::Vertical;
        const QPoint a = mOwner->pointFor(mOwner->mMin);
        const QPoint b = mOwner->pointFor(mOwner->mMax);
        p.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Mid), 4));
        p.drawLine(a, b);
        // End labels.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        QFont f = font();
        // A font sized in pixels reports -1 points, so the floor also keeps the size valid: 10
        // points give 8, 7 points give 6 rather than 5.6.
        f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
        p.setFont(f);
        const QString lo = mOwner->mMinLabel.isEmpty() ? QString::number(mOwner->mMin, 'g', 6) : mOwner->mMinLabel;
        const QString hi = mOwner->mMaxLabel.isEmpty() ? QString::number(mOwner->mMax, 'g', 6) : mOwner->mMaxLabel;
        if (vertical) {
            p.drawText(QRect(a.x() + 8, a.y() - 8, width() - a.x() - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, lo);
            p.drawText(QRect(b.x() + 8, b.y() - 8, width() - b.x() - 8, 16), Qt::AlignLeft | Qt::AlignVCenter, hi);
        } else {
            // The label boxes end at the widget's edges: at width 160 the track runs from 10 to
            // 150, and the boxes cover 0 to 60 and 100 to 160.
            p.drawText(QRect(a.x() - kMargin, a.y() + 6, 60, 14), Qt::AlignLeft | Qt::AlignTop, lo);
            p.drawText(QRect(b.x() - 60 + kMargin, b.y() + 6, 60, 14), Qt::AlignRight | Qt::AlignTop, hi);
        }
        // Marker: a red notch on the side away from the labels.
        if (mOwner->mMarkerVisible && mOwner->mMarker >= mOwner->mMin && mOwner->mMarker <= mOwner->mMax) {
            // A marker off the scale is skipped above, because pointFor would clamp it and draw it
            // at an end, where it is not.
            const QPoint m = mOwner->pointFor(mOwner->mMarker);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(200, 0, 0));
            QPolygon tri;
            if (vertical)
                tri << QPoint(m.x() - 6, m.y()) << QPoint(m.x() - 14, m.y() - 5) << QPoint(m.x() - 14, m.y() + 5);
            else
                tri << QPoint(m.x(), m.y() - 6) << QPoint(m.x() - 5, m.y() - 14) << QPoint(m.x() + 5, m.y() - 14);
            p.drawPolygon(tri);
        }
        // Value pointer.
        const QPoint v = mOwner->pointFor(mOwner->mValue);
        const QRect thumb = vertical ? QRect(v.x() - 9, v.y() - 4, 18, 8) : QRect(v.x() - 4, v.y() - 9, 8, 18);
        p.setPen(palette().color(QPalette::Dark));
        p.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Button));
        p.drawRect(thumb);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // An outline is drawn one pixel beyond the rectangle's width and height; without the
            // -1 its right and bottom sides would be cut off.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Sent for every button, and before the value changes, so a directly connected receiver
        // still reads the old value.
        emit mOwner->mousePressed(e->button(), e->modifiers(), e->position().toPoint());
        if (e->button() == Qt::LeftButton) {
            mOwner->mDragging = true;
            // Taken before the first move, so a plain click that shifts the pointer is also
            // committed on release.
            mOwner->mDragStart = mOwner->mValue;
            mOwner->userMove(mOwner->valueAt(e->position().toPoint()));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (mOwner->mDragging)
            mOwner->userMove(mOwner->valueAt(e->position().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && mOwner->mDragging) {
            mOwner->mDragging = false;
            // A drag from 20 to 35 and back to 20 notifies its moves but commits nothing.
            if (mOwner->mValue != mOwner->mDragStart)
                emit mOwner->valueCommitted(mOwner->mValue);
        }
        emit mOwner->mouseReleased(e->button(), e->modifiers(), e->position().toPoint());
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right: mOwner->userStep(1); break;
        case Qt::Key_Down:
        case Qt::Key_Left: mOwner->userStep(-1); break;
        // The base class ignores keys it does not use, which lets them travel on to the parent
        // widget.
        default: QWidget::keyPressEvent(e); break;
        }
    }

private:
    MarkerSlider* mOwner;
};

// The orientation must be set before the Track is made, since Track's constructor reads it. The
// child widgets belong to this widget and go with it.
MarkerSlider::MarkerSlider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), mOrientation(orientation)
{
    mCaption = new QLabel(this);
    mCaption->setAlignment(Qt::AlignCenter);
    mTrack = new Track(this);
    mInc = new QToolButton(this);
    mDec = new QToolButton(this);
    // Clicking a step button leaves the keyboard where it was; only Tab brings it here.
    mInc->setFocusPolicy(Qt::TabFocus);
    mDec->setFocusPolicy(Qt::TabFocus);
    // A button held down repeats clicked, and each repeat is a full step with its own commit.
    mInc->setAutoRepeat(true);
    mDec->setAutoRepeat(true);
    mInc->setToolTip(tr("Increment"));
    mDec->setToolTip(tr("Decrement"));
    QBoxLayout* box;
    if (orientation == Qt::Vertical) {
        mInc->setArrowType(Qt::UpArrow);
        mDec->setArrowType(Qt::DownArrow);
        box = new QVBoxLayout(this);
        box->addWidget(mCaption);
        box->addWidget(mInc, 0, Qt::AlignHCenter);
        box->addWidget(mTrack, 1);
        box->addWidget(mDec, 0, Qt::AlignHCenter);
    } else {
        mInc->setArrowType(Qt::RightArrow);
        mDec->setArrowType(Qt::LeftArrow);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(mCaption);
        // Made without a parent, this layout gets its owner from addLayout; the vertical one is
        // the widget's own layout.
        box = new QHBoxLayout;
        outer->addLayout(box);
        box->addWidget(mDec);
        box->addWidget(mTrack, 1);
        box->addWidget(mInc);
    }
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(1);
    mCaption->hide();
    connect(mInc, &QToolButton::clicked, this, [this] { userStep(1); });
    connect(mDec, &QToolButton::clicked, this, [this] { userStep(-1); });
    mInc->installEventFilter(this);
    mDec->installEventFilter(this);
}

bool MarkerSlider::eventFilter(QObject* watched, QEvent* e)
{
    // A mouse release over a step button counts as one over the slider.
    if ((watched == mInc || watched == mDec) && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // The left button is left out here: its click already arrives as a step.
        if (me->button() != Qt::LeftButton)
            emit mouseReleased(me->button(), me->modifiers(),
                               mTrack->mapFrom(static_cast<QWidget*>(watched), me->position().toPoint()));
    }
    return QWidget::eventFilter(watched, e);
}

double MarkerSlider::clamp(double v) const
{
    // With a maximum below the minimum this order still gives a defined result, the minimum, where
    // std::clamp would be undefined.
    return std::max(mMin, std::min(v, mMax));
}

void MarkerSlider::setRange(double minimum, double maximum)
{
    mMin = minimum;
    mMax = maximum;
    // A value of 80 becomes 50 when the maximum drops to 50. The marker keeps its value and is not
    // drawn while it lies outside.
    mValue = clamp(mValue);
    mTrack->update();
}

void MarkerSlider::setValue(double value)
{
    const double v = clamp(value);
    // Compared after clamping: asking for 150 on a 0 to 100 scale already at 100 notifies nothing.
    if (v == mValue)
        return;
    mValue = v;
    mTrack->update();
    emit pointerValueChanged(1, v);
    emit valueCommitted(v);
}

void MarkerSlider::showValue(double value)
{
    mValue = clamp(value);
    mTrack->update();
}

void MarkerSlider::setMarker(double marker)
{
    mMarker = marker;
    mTrack->update();
}

void MarkerSlider::setMarkerVisible(bool visible)
{
    mMarkerVisible = visible;
    mTrack->update();
}

QString MarkerSlider::caption() const
{
    return mCaption->text();
}

void MarkerSlider::setCaption(const QString& caption)
{
    mCaption->setText(caption);
    mCaption->setVisible(!caption.isEmpty());
}

void MarkerSlider::setEndLabels(const QString& minimumLabel, const QString& maximumLabel)
{
    mMinLabel = minimumLabel;
    mMaxLabel = maximumLabel;
    mTrack->update();
}

void MarkerSlider::setStepButtonsVisible(bool visible)
{
    mInc->setVisible(visible);
    mDec->setVisible(visible);
}

double MarkerSlider::valueAt(const QPoint& pos) const
{
    const bool vertical = mOrientation == Qt::Vertical;
    const int length = (vertical ? mTrack->height() : mTrack->width()) - 2 * kMargin;
    // A track no longer than its margins, or an empty scale, would divide by zero or have no
    // values to choose from.
    if (length <= 0 || mMax <= mMin)
        return mMin;
    // Pixels grow downwards but the vertical scale grows upwards: at height 140, y = 70 gives (140
    // - 10 - 70) / 120 = 0.5, the middle.
    double frac = vertical ? double(mTrack->height() - kMargin - pos.y()) / length : double(pos.x() - kMargin) / length;
    // Presses in the margins and drags beyond the widget count as the nearest end.
    frac = std::clamp(frac, 0.0, 1.0);
    return mMin + frac * (mMax - mMin);
}

QPoint MarkerSlider::pointFor(double value) const
{
    const bool vertical = mOrientation == Qt::Vertical;
    const int length = (vertical ? mTrack->height() : mTrack->width()) - 2 * kMargin;
    const double frac = mMax > mMin ? std::clamp((value - mMin) / (mMax - mMin), 0.0, 1.0) : 0.0;
    // The line sits 6 pixels left of centre to leave room for the labels. The fraction of a pixel
    // is dropped, so valueAt of this point can be slightly below the value.
    if (vertical)
        return QPoint(mTrack->width() / 2 - 6, mTrack->height() - kMargin - int(frac * length));
    return QPoint(kMargin + int(frac * length), mTrack->height() / 2);
}

void MarkerSlider::userMove(double value)
{
    const double v = clamp(value);
    if (v == mValue)
        return;
    mValue = v;
    mTrack->update();
    emit pointerValueChanged(1, v);
}

void MarkerSlider::userStep(int direction)
{
    // The last step may be shorter: from 99.5 with step 1 and maximum 100 it stops at 100, and
    // further steps notify nothing.
    setValue(mValue + direction * mStep);
}
