/*
 * Draws harmonics as bars with limit lines above them, and changes the axes by zooming and
 * panning. Painting and pointer handling share one plot rectangle, with pointOf turning axis
 * values into pixels and valueAt turning pixels back. The axis limits live in the graph handed to
 * setGraph, so a zoom or pan changes that object. Without a graph only the ground is painted;
 * keepAxes, panKeptAxes and zoomInto need one, and keepAxes must run before panKeptAxes.
 */
#include "HarmonicBarGraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

HarmonicBarGraph::HarmonicBarGraph(QWidget* parent)
    : ZoomPanGraph(QStringLiteral("graphHarm"), QStringLiteral("Harmonic bar graph"), parent)
{
}

void HarmonicBarGraph::setGraph(HarmonicGraph* graph)
{
    mGraph = graph;
    update();
}

QSize HarmonicBarGraph::minimumSizeHint() const
{
    return QSize(240, 160);
}

QRectF HarmonicBarGraph::plotArea() const
{
    const QFontMetrics fm(font());
    // Room for the rotated caption, the widest expected tick number and a gap. The minimum of 10
    // pixels below keeps valueAt from dividing by zero in a tiny widget.
    const double left = fm.height() * 1.5 + fm.horizontalAdvance(QStringLiteral("00000.0")) + 6;
    const double top = fm.height() * 3.6 + 6;
    const double bottom = fm.height() * 2.6 + 6;
    const double right = 14;
    return QRectF(left, top, std::max(10.0, width() - left - right), std::max(10.0, height() - top - bottom));
}

QPointF HarmonicBarGraph::pointOf(double x, double y) const
{
    const QRectF a = plotArea();
    if (!mGraph)
        return a.center();
    // An axis without span maps every value to the left or bottom edge instead of dividing by
    // zero. With harmonics 0 to 50 over 500 pixels, harmonic 10 lies 100 pixels from the left.
    const double xs = mGraph->harmMax - mGraph->harmMin;
    const double ys = mGraph->amplMax - mGraph->amplMin;
    return QPointF(a.left() + (xs != 0 ? (x - mGraph->harmMin) / xs : 0) * a.width(),
                   a.bottom() - (ys != 0 ? (y - mGraph->amplMin) / ys : 0) * a.height());
}

QPointF HarmonicBarGraph::valueAt(const QPointF& pos) const
{
    const QRectF a = plotArea();
    if (!mGraph)
        return QPointF();
    return QPointF(mGraph->harmMin + (pos.x() - a.left()) / a.width() * (mGraph->harmMax - mGraph->harmMin),
                   mGraph->amplMin + (a.bottom() - pos.y()) / a.height() * (mGraph->amplMax - mGraph->amplMin));
}

void HarmonicBarGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF a = plotArea();
    const QFontMetrics fm(font());
    paintGround(p, a);
    if (!mGraph)
        return;
    const HarmonicGraph& g = *mGraph;

    // Axes: harmonic numbers below, amplitudes left.
    p.setPen(Qt::black);
    const double xs = g.harmMax - g.harmMin;
    // Steps stay at one or more, so the rounded labels don't repeat a harmonic; the tick count
    // allows four digits' width each.
    const double xStep = std::max(1.0, tickStep(xs, std::max(1, int(a.width() / (fm.horizontalAdvance(QStringLiteral("0000")))))));
    // Starts at the first multiple of the step inside the axis: from 1 with step 5, at 5. The
    // small tolerance keeps the last tick despite rounding in the sum.
    for (double x = std::ceil(g.harmMin / xStep) * xStep; x <= g.harmMax + 1e-9; x += xStep) {
        const QPointF pt = pointOf(x, g.amplMin);
        p.drawLine(QPointF(pt.x(), a.bottom()), QPointF(pt.x(), a.bottom() + 4));
        const QString t = QString::number(int(std::lround(x)));
        p.drawText(QPointF(pt.x() - fm.horizontalAdvance(t) / 2.0, a.bottom() + 4 + fm.ascent()), t);
    }
    const double ys = g.amplMax - g.amplMin;
    const double yStep = tickStep(ys, std::max(1, int(a.height() / (fm.height() * 2))));
    QPen grid(QColor(220, 220, 220), 1, Qt::DotLine);
    for (double y = std::ceil(g.amplMin / yStep) * yStep; y <= g.amplMax + yStep * 1e-6; y += yStep) {
        const QPointF pt = pointOf(g.harmMin, y);
        p.setPen(grid);
        p.drawLine(QPointF(a.left(), pt.y()), QPointF(a.right(), pt.y()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(a.left() - 4, pt.y()), QPointF(a.left(), pt.y()));
        const QString t = tickText(y);
        p.drawText(QPointF(a.left() - 6 - fm.horizontalAdvance(t), pt.y() + fm.ascent() / 2.0 - 1), t);
    }
    const QString harmCaption = QStringLiteral("Harmonic Number");
    p.drawText(QPointF(a.center().x() - fm.horizontalAdvance(harmCaption) / 2.0, height() - fm.descent() - 4),
               harmCaption);
    p.save();
    // Text turned by -90 degrees runs upwards from its origin, so starting half its width below
    // the middle centres it.
    p.translate(fm.ascent() + 2, a.center().y() + fm.horizontalAdvance(g.amplCaption) / 2.0);
    p.rotate(-90);
    p.drawText(QPointF(0, 0), g.amplCaption);
    p.restore();

    // Distortion captions above the plot area, a line each.
    for (const HarmonicAnnotation& n : g.annotations) {
        p.setPen(n.color);
        p.drawText(QPointF(a.left() + 4, 4 + fm.ascent() + n.line * fm.height()), n.caption);
    }

    // Bars and lines, clipped to the plot area.
    p.setClipRect(a);
    for (const HarmonicPlot& plot : g.plots) {
        if (plot.bars) {
            // Widths are differences of two mapped points, which cancels the axis origin. At 40
            // pixels a harmonic, a dx of 0.25 gives bars 8 pixels wide, while a dx of 1 gives 24.
            const double width = std::max(1.0, std::abs(pointOf(plot.dx * 0.8, 0).x() - pointOf(0, 0).x()));
            const double w = plot.dx < 1 ? width : std::abs(pointOf(0.6, 0).x() - pointOf(0, 0).x());
            for (int i = 0; i < plot.y.size(); ++i) {
                const double v = plot.y[i];
                if (v == 0)
                    continue;
                const double x = plot.x0 + i * plot.dx;
                // Only the harmonics inside the axis: the fundamental of
                // phase C stands on the axis's start when the range
                // begins at the second harmonic.
                if (x <= g.harmMin + 1e-9 || x > g.harmMax + 1e-9)
                    continue;
                const QPointF top = pointOf(x, v);
                // Bars stand on zero, or on the axis's lower end when that lies above zero. The
                // minimum and absolute value below keep the rectangle's height positive for
                // negative values too.
                const QPointF base = pointOf(x, std::max(g.amplMin, 0.0));
                QRectF bar(top.x() - w / 2, std::min(top.y(), base.y()), w, std::abs(base.y() - top.y()));
                p.fillRect(bar, plot.fill.isValid() ? plot.fill : plot.line);
                p.setPen(QPen(plot.line, 1));
                p.drawRect(bar);
            }
        } else {
            // A limit stands over the bars of its harmonic.
            p.setPen(QPen(plot.line, 2));
            // A first plot spaced closer than one harmonic is taken as several bars sharing each
            // harmonic, which shifts the limit lines.
            const bool threePhase = !g.plots.isEmpty() && g.plots.first().dx < 1;
            for (int i = 1; i < plot.y.size(); ++i) {
                const float v = plot.y[i];
                // Written as a negation so that NaN is skipped along with NoLimit.
                if (!(v < Harm::NoLimit))
                    continue;
                const double x = plot.x0 + i * plot.dx;
                // For a limit at 5 the line runs from 4.15 to 5.15 with three phases, otherwise
                // from 4.6 to 5.4.
                const double from = threePhase ? x - 0.85 : x - 0.4;
                const double to = threePhase ? x + 0.15 : x + 0.4;
                p.drawLine(pointOf(from, v), pointOf(to, v));
            }
        }
    }
    paintZoomRect(p);
}

void HarmonicBarGraph::keepAxes()
{
    mPressHarmMin = mGraph->harmMin;
    mPressHarmMax = mGraph->harmMax;
    mPressAmplMin = mGraph->amplMin;
    mPressAmplMax = mGraph->amplMax;
}

void HarmonicBarGraph::panKeptAxes(double fx, double fy)
{
    // Shifts are fractions of the kept span, applied to the kept limits, so repeated calls in one
    // drag don't add up. With 0 to 50 kept, an fx of 0.1 gives -5 to 45; a positive fy raises the
    // amplitude limits instead.
    const double dx = fx * (mPressHarmMax - mPressHarmMin);
    const double dy = fy * (mPressAmplMax - mPressAmplMin);
    mGraph->harmMin = mPressHarmMin - dx;
    mGraph->harmMax = mPressHarmMax - dx;
    mGraph->amplMin = mPressAmplMin + dy;
    mGraph->amplMax = mPressAmplMax + dy;
}

void HarmonicBarGraph::zoomInto(const QRectF& r)
{
    // Pixel y grows downwards, so the bottom left corner holds both minima. Both corners are
    // converted before any limit is written, because valueAt reads those limits.
    const QPointF lo = valueAt(r.bottomLeft());
    const QPointF hi = valueAt(r.topRight());
    mGraph->harmMin = lo.x();
    mGraph->harmMax = hi.x();
    mGraph->amplMin = lo.y();
    mGraph->amplMax = hi.y();
}

void HarmonicBarGraph::hoverMove(QMouseEvent* e)
{
    if (mGraph && tooltipAt && plotArea().contains(e->position())) {
        // Only the harmonic coordinate picks the text, so the pointer's height doesn't matter; an
        // empty text clears the widget's tooltip.
        const QString tip = tooltipAt(valueAt(e->position()).x());
        setToolTip(tip);
        if (!tip.isEmpty())
            QToolTip::showText(e->globalPosition().toPoint(), tip, this);
    }
}
