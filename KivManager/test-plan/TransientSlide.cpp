/*
 * Paints a transient step's time scale from a stored copy of its clock. display() replaces the
 * copy and asks for a repaint; paintEvent() works out positions from the copy, scaleEnd() and the
 * widget's width. A later change to the clock therefore shows only after another display().
 */
#include "TransientSlide.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

TransientSlide::TransientSlide(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("prg"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor TransientSlide::fromBgr(int bgr)
{
    // Red sits in the lowest byte: 65535 has its two low bytes full, so red and green are 255 and
    // the result is yellow.
    return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

void TransientSlide::display(const TransientClock& clock)
{
    mShown = clock;
    setAccessibleDescription(clock.caption());
    update();
}

double TransientSlide::scaleEnd() const
{
    // Without an end the scale reaches past the pointer and the minimum.
    if (mShown.hasEnd())
        return mShown.axisMaximum();
    // With value 40 and minimum 60 the scale ends at 75. The 1.0 keeps the end above 0 at the
    // start, and a missing minimum, given as -1, never wins.
    return std::max({1.0, mShown.value() * 1.25, mShown.minimum() * 1.25});
}

QSize TransientSlide::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("Transient Time (HH:MM:SS) = 00:00:00.0000")) * 3 / 2,
            fm.height() * 4 + 28};
}

QSize TransientSlide::minimumSizeHint() const
{
    // The caption whole; labels that would meet go on a second line.
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("Transient Time (HH:MM:SS) = 00:00:00.0000")) + 8,
            fm.height() * 4 + 28};
}

void TransientSlide::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    // Half a full time label on both sides leaves room for a label centred on either end of the
    // scale.
    const int margin = fm.horizontalAdvance(QStringLiteral("00:00:00.0000")) / 2 + 4;
    const int left = margin;
    const int right = std::max(left + 1, width() - margin);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter, caption());

    const int trackTop = fm.height() + 8;
    const int trackHeight = 8;
    const double end = scaleEnd();
    const auto xOf = [&](double v) {
        if (end <= 0)
            return left;
        // With an end of 60 and a track 200 pixels wide, 15 lands 50 pixels from the left; values
        // beyond the scale stop at its ends.
        return left + int(std::lround(std::clamp(v / end, 0.0, 1.0) * (right - left)));
    };
    const QRect track(left, trackTop, right - left, trackHeight);
    p.fillRect(track, palette().color(QPalette::Base));
    const int px = xOf(mShown.value());
    // An invalid colour means no second colour, and the track keeps its base background.
    if (const QColor fill = fillColor(); fill.isValid())
        p.fillRect(QRect(left, trackTop, px - left, trackHeight), fill);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(track);

    // The value pairs: a tick and its label under the scale; a label that
    // would meet one already drawn goes a line lower.
    const int tickTop = trackTop + trackHeight + 2;
    QList<QRect> drawn;
    for (const TransientClock::ValuePair& v : mShown.valuePairs()) {
        const int x = xOf(v.position);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawLine(x, tickTop, x, tickTop + 4);
        if (v.label.isEmpty())
            continue;
        const int w = fm.horizontalAdvance(v.label) + 6;
        // The inner max keeps the clamp's upper bound from going below 0 when the label is wider
        // than the widget.
        QRect r(std::clamp(x - w / 2, 0, std::max(0, width() - w)), tickTop + 6, w, fm.height());
        // Three moves at most, so the loop ends even if the label still meets another.
        for (int tries = 0; tries < 3 && std::any_of(drawn.begin(), drawn.end(), [&](const QRect& d) {
                                return d.intersects(r);
                            }); ++tries)
            r.translate(0, fm.height());
        p.drawText(r, Qt::AlignCenter, v.label);
        drawn.append(r);
    }

    // The pointer: a triangle over the scale, in the state's colour.
    QPainterPath tri;
    tri.moveTo(px - 6, trackTop - 7);
    tri.lineTo(px + 6, trackTop - 7);
    tri.lineTo(px, trackTop + trackHeight);
    tri.closeSubpath();
    p.setPen(QColor(60, 60, 60));
    p.setBrush(pointerColor());
    p.drawPath(tri);
}
