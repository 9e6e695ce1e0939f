#include "WaveGraphView.h"

#include "NumberText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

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

QString tickText(double v)
{
    QString t = KivText::formatInvariant(std::abs(v) < 1e-9 ? 0.0 : v, u"0.###");
    if (t.endsWith(u'.'))
        t.chop(1);
    return t;
}

double along(const TraceAxis& a, double v)
{
    const double span = a.max - a.min;
    return span != 0 ? (v - a.min) / span : 0;
}

} // namespace

WaveGraphView::WaveGraphView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("graph"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAccessibleName(QStringLiteral("Waveform graph"));
}

void WaveGraphView::setGraph(TraceGraph* graph)
{
    mGraph = graph;
    update();
}

QSize WaveGraphView::sizeHint() const
{
    return QSize(600, 320);
}

QSize WaveGraphView::minimumSizeHint() const
{
    return QSize(260, 160);
}

QRectF WaveGraphView::plotArea() const
{
    const QFontMetrics fm(font());
    const double side = fm.height() * 1.5 + fm.horizontalAdvance(QStringLiteral("-0000.0")) + 6;
    const double top = fm.height() * 1.6 + 6;
    const double bottom = fm.height() * 2.6 + 6;
    return QRectF(side, top, std::max(10.0, width() - 2 * side), std::max(10.0, height() - top - bottom));
}

QPointF WaveGraphView::pointOf(double x, double volts) const
{
    const QRectF a = plotArea();
    if (!mGraph)
        return a.center();
    return QPointF(a.left() + along(mGraph->phase, x) * a.width(), a.bottom() - along(mGraph->volts, volts) * a.height());
}

double WaveGraphView::degreesAt(double px) const
{
    const QRectF a = plotArea();
    if (!mGraph)
        return 0;
    return mGraph->phase.min + (px - a.left()) / a.width() * (mGraph->phase.max - mGraph->phase.min);
}

void WaveGraphView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF a = plotArea();
    const QFontMetrics fm(font());
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawRect(a);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -2, -2));
    }
    if (!mGraph)
        return;
    const TraceGraph& g = *mGraph;

    // The phase axis below, with a grid.
    const QPen grid(QColor(220, 220, 220), 1, Qt::DotLine);
    const double xs = g.phase.max - g.phase.min;
    const double xStep = tickStep(xs, std::max(1, int(a.width() / fm.horizontalAdvance(QStringLiteral("00000")))));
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
    p.setClipRect(a);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const TracePlot& plot : g.plots) {
        if (!plot.visible || plot.y.isEmpty())
            continue;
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
        if (px >= a.left() - 0.5 && px <= a.right() + 0.5) {
            p.setPen(QPen(Qt::black, 1, Qt::DashLine));
            p.drawLine(QPointF(px, a.top()), QPointF(px, a.bottom()));
        }
        p.setPen(Qt::black);
        const QString text = fm.elidedText(g.readout, Qt::ElideRight, int(width() - 8));
        p.drawText(QPointF(4, 4 + fm.ascent()), text);
    }
    if (mDragging && !mPan) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.drawRect(QRectF(mPressPos, mDragPos).normalized());
    }
}

void WaveGraphView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && mGraph && plotArea().contains(e->position())) {
        mDragging = true;
        mPressPos = mDragPos = e->position();
        mPressVolts = mGraph->volts;
        mPressAmps = mGraph->amps;
        mPressPhase = mGraph->phase;
    }
    QWidget::mousePressEvent(e);
}

void WaveGraphView::mouseMoveEvent(QMouseEvent* e)
{
    if (mDragging && mGraph) {
        mDragPos = e->position();
        if (mPan) {
            const QRectF a = plotArea();
            const double fx = (mDragPos.x() - mPressPos.x()) / a.width();
            const double fy = (mDragPos.y() - mPressPos.y()) / a.height();
            const double dx = fx * (mPressPhase.max - mPressPhase.min);
            mGraph->phase.min = mPressPhase.min - dx;
            mGraph->phase.max = mPressPhase.max - dx;
            for (auto [axis, press] : {std::pair{&mGraph->volts, &mPressVolts}, std::pair{&mGraph->amps, &mPressAmps}}) {
                const double dy = fy * (press->max - press->min);
                axis->min = press->min + dy;
                axis->max = press->max + dy;
            }
            emit axesChanged();
        }
        update();
        return;
    }
    // Between drags the cursor follows the pointer over the plot area.
    if (mGraph && plotArea().contains(e->position()))
        emit cursorMoved(degreesAt(e->position().x()));
}

void WaveGraphView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        emit menuRequested(e->globalPosition().toPoint());
    } else if (mDragging && mGraph && !mPan) {
        const QRectF r = QRectF(mPressPos, e->position()).normalized();
        if (r.width() > 4 && r.height() > 4) {
            const QRectF a = plotArea();
            const double x0 = degreesAt(r.left()), x1 = degreesAt(r.right());
            const double f0 = (a.bottom() - r.bottom()) / a.height(), f1 = (a.bottom() - r.top()) / a.height();
            for (TraceAxis* axis : {&mGraph->volts, &mGraph->amps}) {
                const double span = axis->max - axis->min;
                const double lo = axis->min + f0 * span, hi = axis->min + f1 * span;
                axis->min = lo;
                axis->max = hi;
            }
            mGraph->phase.min = x0;
            mGraph->phase.max = x1;
            emit axesChanged();
        }
    }
    mDragging = false;
    update();
}

void WaveGraphView::contextMenuEvent(QContextMenuEvent* e)
{
    if (e->reason() != QContextMenuEvent::Mouse)
        emit menuRequested(mapToGlobal(plotArea().center().toPoint()));
}

void WaveGraphView::keyPressEvent(QKeyEvent* e)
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
    if (mGraph && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) &&
        (e->modifiers() & ~Qt::ShiftModifier & ~Qt::KeypadModifier) == 0) {
        // A step of about one sample, ten with Shift.
        const double step = (e->modifiers() & Qt::ShiftModifier) ? 10 * mGraph->defaultDx : mGraph->defaultDx;
        emit cursorMoved(mGraph->cursorX + (e->key() == Qt::Key_Left ? -step : step));
        return;
    }
    QWidget::keyPressEvent(e);
}
