/*
 * Draws the volts and amps traces against phase and turns pointer and key input into axis changes
 * or cursor requests. The view edits the axes of the graph it is given directly, while a cursor
 * move goes out as a signal and leaves the graph's cursor alone. Painting and hit testing share
 * the plot area, which is worked out afresh from font and widget size. During a drag the base
 * class first has the axes kept, then asks for a pan from those copies or one zoom at the release,
 * and repaints itself.
 */
#include "WaveGraphView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The place of a value on its axis as a fraction: on -200 to 200, the value 100 gives 300 / 400 =
// 0.75. Nothing is clamped, so values off the axis give less than 0 or more than 1. An axis
// without span gives 0 instead of a division by zero.
double along(const TraceAxis& a, double v)
{
    const double span = a.max - a.min;
    return span != 0 ? (v - a.min) / span : 0;
}

} // namespace

WaveGraphView::WaveGraphView(QWidget* parent)
    : ZoomPanGraph(QStringLiteral("graph"), QStringLiteral("Waveform graph"), parent)
{
}

void WaveGraphView::setGraph(TraceGraph* graph)
{
    // The pointer is read again at each paint and input event, so the graph must stay alive until
    // another one or null is set. With null only the ground is painted.
    mGraph = graph;
    update();
}

QSize WaveGraphView::minimumSizeHint() const
{
    return QSize(260, 160);
}

QRectF WaveGraphView::plotArea() const
{
    const QFontMetrics fm(font());
    // Room for a rotated caption and a wide tick text, taken on both sides alike so that the amps
    // axis fits as well.
    const double side = fm.height() * 1.5 + fm.horizontalAdvance(QStringLiteral("-0000.0")) + 6;
    const double top = fm.height() * 1.6 + 6;
    const double bottom = fm.height() * 2.6 + 6;
    // The floor of 10 pixels keeps later divisions by width and height away from zero in a tiny
    // widget.
    return QRectF(side, top, std::max(10.0, width() - 2 * side), std::max(10.0, height() - top - bottom));
}

QPointF WaveGraphView::pointOf(double x, double volts) const
{
    const QRectF a = plotArea();
    if (!mGraph)
        return a.center();
    // Widget y grows downward, so volts are measured up from the bottom edge.
    return QPointF(a.left() + along(mGraph->phase, x) * a.width(), a.bottom() - along(mGraph->volts, volts) * a.height());
}

double WaveGraphView::degreesAt(double px) const
{
    const QRectF a = plotArea();
    if (!mGraph)
        return 0;
    // The inverse of the phase mapping: on 0 to 360, a pixel a quarter of the way across gives 90.
    // Pixels outside the area run past the axis ends.
    return mGraph->phase.min + (px - a.left()) / a.width() * (mGraph->phase.max - mGraph->phase.min);
}

void WaveGraphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF a = plotArea();
    const QFontMetrics fm(font());
    paintGround(p, a);
    if (!mGraph)
        return;
    const TraceGraph& g = *mGraph;

    // The phase axis below, with a grid.
    const QPen grid(QColor(220, 220, 220), 1, Qt::DotLine);
    const double xs = g.phase.max - g.phase.min;
    // As many ticks as five-digit texts fit side by side, but at least one.
    const double xStep = tickStep(xs, std::max(1, int(a.width() / fm.horizontalAdvance(QStringLiteral("00000")))));
    // Starts at the first multiple of the step inside the axis: from 13 with step 50 that is 50.
    // The small slack keeps the last tick when the repeated additions round slightly above the
    // maximum.
    for (double x = std::ceil(g.phase.min / xStep) * xStep; x <= g.phase.max + xStep * 1e-6; x += xStep) {
        const double px = a.left() + along(g.phase, x) * a.width();
        p.setPen(grid);
        p.drawLine(QPointF(px, a.top()), QPointF(px, a.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(px, a.bottom()), QPointF(px, a.bottom() + 4));
        const QString t = tickText(x);
        p.drawText(QPointF(px - fm.horizontalAdvance(t) / 2.0, a.bottom() + 4 + fm.ascent()), t);
    }
    p.drawText(QPointF(a.center().x() - fm.horizontalAdvance(g.phase.caption) / 2.0, height() - fm.descent() - 4),
               g.phase.caption);

    // Volts on the left, amps on the right.
    for (const TraceAxis* axis : {&g.volts, &g.amps}) {
        const bool left = axis == &g.volts;
        const double ys = axis->max - axis->min;
        const double yStep = tickStep(ys, std::max(1, int(a.height() / (fm.height() * 2))));
        for (double y = std::ceil(axis->min / yStep) * yStep; y <= axis->max + yStep * 1e-6; y += yStep) {
            const double py = a.bottom() - along(*axis, y) * a.height();
            if (left) {
                // Only volts draw horizontal grid lines, as amps ticks may fall at other heights.
                p.setPen(grid);
                p.drawLine(QPointF(a.left(), py), QPointF(a.right(), py));
            }
            p.setPen(Qt::black);
            const QString t = tickText(y);
            if (left) {
                p.drawLine(QPointF(a.left() - 4, py), QPointF(a.left(), py));
                p.drawText(QPointF(a.left() - 6 - fm.horizontalAdvance(t), py + fm.ascent() / 2.0 - 1), t);
            } else {
                p.drawLine(QPointF(a.right(), py), QPointF(a.right() + 4, py));
                p.drawText(QPointF(a.right() + 6, py + fm.ascent() / 2.0 - 1), t);
            }
        }
        p.save();
        const double w = fm.horizontalAdvance(axis->caption);
        if (left) {
            // Turned by -90 degrees the text runs upward, so it starts half its width below the
            // centre; the amps caption mirrors this.
            p.translate(fm.ascent() + 2, a.center().y() + w / 2.0);
            p.rotate(-90);
        } else {
            p.translate(width() - fm.ascent() - 2, a.center().y() - w / 2.0);
            p.rotate(90);
        }
        p.drawText(QPointF(0, 0), axis->caption);
        p.restore();
    }

    // The traces, clipped to the plot area.
    p.save();
    // A zoomed or panned trace can run far outside the plot. The restore after the loop lifts the
    // clip again, which the readout above the plot needs.
    p.setClipRect(a);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const TracePlot& plot : g.plots) {
        if (!plot.visible || plot.y.isEmpty())
            continue;
        // A plot whose axis name is not that of amps is drawn on volts.
        const TraceAxis& axis = plot.axis == g.amps.name ? g.amps : g.volts;
        QPainterPath path;
        for (int i = 0; i < plot.y.size(); ++i) {
            const QPointF pt(a.left() + along(g.phase, i * plot.dx) * a.width(),
                             a.bottom() - along(axis, plot.y[i]) * a.height());
            if (i == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        p.setPen(QPen(plot.color, 1.5));
        p.drawPath(path);
    }
    p.restore();

    // The cursor and its readout.
    if (g.cursorShown) {
        const double px = a.left() + along(g.phase, g.cursorX) * a.width();
        // The line is left out when the cursor lies off the zoomed axis, with half a pixel allowed
        // at the edges; the readout is shown either way.
        if (px >= a.left() - 0.5 && px <= a.right() + 0.5) {
            p.setPen(QPen(Qt::black, 1, Qt::DashLine));
            p.drawLine(QPointF(px, a.top()), QPointF(px, a.bottom()));
        }
        p.setPen(Qt::black);
        const QString text = fm.elidedText(g.readout, Qt::ElideRight, int(width() - 8));
        p.drawText(QPointF(4, 4 + fm.ascent()), text);
    }
    paintZoomRect(p);
}

void WaveGraphView::keepAxes()
{
    // Copies, so that each pan step starts from the axes at the press and rounding does not add
    // up.
    mPressVolts = mGraph->volts;
    mPressAmps = mGraph->amps;
    mPressPhase = mGraph->phase;
}

void WaveGraphView::panKeptAxes(double fx, double fy)
{
    // The axis moves against the pointer so that the traces follow it: 0 to 360 dragged right by a
    // quarter becomes -90 to 270. For y the sign is plus, since a downward drag has a positive
    // fraction.
    const double dx = fx * (mPressPhase.max - mPressPhase.min);
    mGraph->phase.min = mPressPhase.min - dx;
    mGraph->phase.max = mPressPhase.max - dx;
    for (auto [axis, press] : {std::pair{&mGraph->volts, &mPressVolts}, std::pair{&mGraph->amps, &mPressAmps}}) {
        const double dy = fy * (press->max - press->min);
        axis->min = press->min + dy;
        axis->max = press->max + dy;
    }
}

void WaveGraphView::zoomInto(const QRectF& r)
{
    const QRectF a = plotArea();
    // Both ends are read before the phase axis is written, because the conversion uses that axis.
    const double x0 = degreesAt(r.left()), x1 = degreesAt(r.right());
    // Fractions rather than values, so one rectangle narrows volts and amps alike: 0.5 to 0.75
    // turns -200 to 200 into 0 to 100.
    const double f0 = (a.bottom() - r.bottom()) / a.height(), f1 = (a.bottom() - r.top()) / a.height();
    for (TraceAxis* axis : {&mGraph->volts, &mGraph->amps}) {
        const double span = axis->max - axis->min;
        const double lo = axis->min + f0 * span, hi = axis->min + f1 * span;
        axis->min = lo;
        axis->max = hi;
    }
    mGraph->phase.min = x0;
    mGraph->phase.max = x1;
}

void WaveGraphView::hoverMove(QMouseEvent* e)
{
    // Between drags the cursor follows the pointer over the plot area.
    if (mGraph && plotArea().contains(e->position()))
        emit cursorMoved(degreesAt(e->position().x()));
}

void WaveGraphView::keyPressEvent(QKeyEvent* e)
{
    // The keypad flag is ignored because some platforms set it on the arrow keys. With Ctrl or Alt
    // held the key goes to the base class.
    if (mGraph && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) &&
        (e->modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier) == 0) {
        // A step of about one sample, ten with Shift.
        const double step = (e->modifiers() & Qt::ShiftModifier) ? 10 * mGraph->defaultDx : mGraph->defaultDx;
        emit cursorMoved(mGraph->cursorX + (e->key() == Qt::Key_Left ? -step : step));
        return;
    }
    ZoomPanGraph::keyPressEvent(e);
}
