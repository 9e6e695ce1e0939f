#include "HarmonicBarGraph.h"

#include "NumberText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// A tick step of 1, 2 or 5 times a power of ten, about `count` ticks over
// the span.
double tickStep(double span, int count)
{
    if (!(span > 0) || count < 1)
        return 1;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

// The ".###" text of an amplitude.
QString amplitudeText(double v)
{
    QString t = KivText::formatInvariant(v, u"0.###");
    if (t.endsWith(u'.'))
        t.chop(1);
    return t;
}

} // namespace

HarmonicBarGraph::HarmonicBarGraph(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("graphHarm"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAccessibleName(QStringLiteral("Harmonic bar graph"));
}

void HarmonicBarGraph::setGraph(HarmonicGraph* graph)
{
    mGraph = graph;
    update();
}

QSize HarmonicBarGraph::sizeHint() const
{
    return QSize(600, 320);
}

QSize HarmonicBarGraph::minimumSizeHint() const
{
    return QSize(240, 160);
}

QRectF HarmonicBarGraph::plotArea() const
{
    const QFontMetrics fm(font());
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
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(a);
    if (hasFocus()) {
        QPen focus(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        p.setPen(focus);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -2, -2));
    }
    if (!mGraph)
        return;
    const HarmonicGraph& g = *mGraph;

    // Axes: harmonic numbers below, amplitudes left.
    p.setPen(Qt::black);
    const double xs = g.harmMax - g.harmMin;
    const double xStep = std::max(1.0, tickStep(xs, std::max(1, int(a.width() / (fm.horizontalAdvance(QStringLiteral("0000")))))));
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
        const QString t = amplitudeText(y);
        p.drawText(QPointF(a.left() - 6 - fm.horizontalAdvance(t), pt.y() + fm.ascent() / 2.0 - 1), t);
    }
    const QString harmCaption = QStringLiteral("Harmonic Number");
    p.drawText(QPointF(a.center().x() - fm.horizontalAdvance(harmCaption) / 2.0, height() - fm.descent() - 4),
               harmCaption);
    p.save();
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
                const QPointF base = pointOf(x, std::max(g.amplMin, 0.0));
                QRectF bar(top.x() - w / 2, std::min(top.y(), base.y()), w, std::abs(base.y() - top.y()));
                p.fillRect(bar, plot.fill.isValid() ? plot.fill : plot.line);
                p.setPen(QPen(plot.line, 1));
                p.drawRect(bar);
            }
        } else {
            // A limit stands over the bars of its harmonic.
            p.setPen(QPen(plot.line, 2));
            const bool threePhase = !g.plots.isEmpty() && g.plots.first().dx < 1;
            for (int i = 1; i < plot.y.size(); ++i) {
                const float v = plot.y[i];
                if (!(v < Harm::NoLimit))
                    continue;
                const double x = plot.x0 + i * plot.dx;
                const double from = threePhase ? x - 0.85 : x - 0.4;
                const double to = threePhase ? x + 0.15 : x + 0.4;
                p.drawLine(pointOf(from, v), pointOf(to, v));
            }
        }
    }
    if (mDragging && !mPan) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(QRectF(mPressPos, mDragPos).normalized());
    }
}

void HarmonicBarGraph::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && mGraph && plotArea().contains(e->position())) {
        mDragging = true;
        mPressPos = mDragPos = e->position();
        mPressHarmMin = mGraph->harmMin;
        mPressHarmMax = mGraph->harmMax;
        mPressAmplMin = mGraph->amplMin;
        mPressAmplMax = mGraph->amplMax;
    }
    QWidget::mousePressEvent(e);
}

void HarmonicBarGraph::mouseMoveEvent(QMouseEvent* e)
{
    if (mDragging && mGraph) {
        mDragPos = e->position();
        if (mPan) {
            const QRectF a = plotArea();
            const double dx = (mDragPos.x() - mPressPos.x()) / a.width() * (mPressHarmMax - mPressHarmMin);
            const double dy = (mDragPos.y() - mPressPos.y()) / a.height() * (mPressAmplMax - mPressAmplMin);
            mGraph->harmMin = mPressHarmMin - dx;
            mGraph->harmMax = mPressHarmMax - dx;
            mGraph->amplMin = mPressAmplMin + dy;
            mGraph->amplMax = mPressAmplMax + dy;
            emit axesChanged();
        }
        update();
        return;
    }
    if (mGraph && tooltipAt && plotArea().contains(e->position())) {
        const QString tip = tooltipAt(valueAt(e->position()).x());
        setToolTip(tip);
        if (!tip.isEmpty())
            QToolTip::showText(e->globalPosition().toPoint(), tip, this);
    }
}

void HarmonicBarGraph::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        emit menuRequested(e->globalPosition().toPoint());
    } else if (mDragging && mGraph && !mPan) {
        const QRectF r = QRectF(mPressPos, e->position()).normalized();
        if (r.width() > 4 && r.height() > 4) {
            const QPointF lo = valueAt(r.bottomLeft());
            const QPointF hi = valueAt(r.topRight());
            mGraph->harmMin = lo.x();
            mGraph->harmMax = hi.x();
            mGraph->amplMin = lo.y();
            mGraph->amplMax = hi.y();
            emit axesChanged();
        }
    }
    // Back to the plain mode: the next move shows tooltips again.
    mDragging = false;
    update();
}

void HarmonicBarGraph::contextMenuEvent(QContextMenuEvent* e)
{
    // The mouse's menu comes with the right button's release; the keyboard's
    // here.
    if (e->reason() != QContextMenuEvent::Mouse)
        emit menuRequested(mapToGlobal(plotArea().center().toPoint()));
}

void HarmonicBarGraph::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        e->accept();
        emit menuRequested(mapToGlobal(plotArea().center().toPoint()));
        return;
    }
    if (e->key() == Qt::Key_Escape && mDragging) {
        mDragging = false;
        update();
        return;
    }
    QWidget::keyPressEvent(e);
}
