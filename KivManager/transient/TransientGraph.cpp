/*
 * Draws simulated voltage traces and two cursors on a Qt chart, and turns mouse and key input into
 * signals. Series and axes are made once in the constructor and are later refilled, shown or
 * hidden. A plot goes in through setTimeAxis() and then showPlot(), in that order, because
 * fillTraces() works over the time range in force when it runs. A change in the plot area's width
 * runs fillTraces() again from the kept plot. setCursors(), setTimeAxis() and showPlot() end in
 * placeCursors(), which depends on both axis ranges.
 */
#include "TransientGraph.h"

#include "TraceLine.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

// The view owns the chart it is made with (a chart set later would leave the
// view's own default chart behind).
TransientGraph::TransientGraph(QWidget* parent) : QChartView(new QChart, parent)
{
    setObjectName(QStringLiteral("graph"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held; plotAreaMouseMove is also
    // meant for plain hovering.
    setMouseTracking(true);
    setRubberBand(QChartView::NoRubberBand);
    setAccessibleName(QStringLiteral("Simulated output voltage"));
    QChart* c = chart();
    c->legend()->hide();
    c->setMargins(QMargins(4, 4, 4, 4));
    mTime = new QValueAxis;
    mTime->setObjectName(QStringLiteral("Time"));
    mTime->setTitleText(QStringLiteral("Time (s)"));
    mTime->setLabelFormat(QStringLiteral("%.6g"));
    mVolts = new QValueAxis;
    mVolts->setObjectName(QStringLiteral("Volts"));
    mVolts->setTitleText(QStringLiteral("Volts"));
    mVolts->setLabelFormat(QStringLiteral("%g"));
    c->addAxis(mTime, Qt::AlignBottom);
    c->addAxis(mVolts, Qt::AlignLeft);
    // The three series exist from the start and stay hidden until showPlot() has data for them.
    for (size_t p = 0; p < mTraces.size(); ++p) {
        auto* s = new QLineSeries;
        s->setObjectName(QStringLiteral("Plot%1").arg(p + 1));
        c->addSeries(s);
        // A series can be attached to an axis only once both belong to the chart, so this follows
        // addAxis() and addSeries().
        s->attachAxis(mTime);
        s->attachAxis(mVolts);
        s->hide();
        mTraces[p] = s;
    }
    // Looping over the addresses of the two members lets one body build both lines and store each
    // in its own pointer.
    for (QLineSeries** line : {&mLeftLine, &mRightLine}) {
        auto* s = new QLineSeries;
        s->setObjectName(line == &mLeftLine ? QStringLiteral("Left") : QStringLiteral("Right"));
        QPen pen(QColor(90, 90, 90));
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(1.2);
        s->setPen(pen);
        c->addSeries(s);
        s->attachAxis(mTime);
        s->attachAxis(mVolts);
        s->hide();
        *line = s;
    }
    // Placeholder ranges for the empty graph; setTimeAxis() and showPlot() replace them.
    mTime->setRange(0, 0.02);
    mVolts->setRange(-1, 1);
    setRenderHint(QPainter::Antialiasing, false);
    // A new width of the plot area draws the traces again for its columns.
    connect(c, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        // Whole pixels are compared: going from 640.2 to 640.9 keeps 640 columns and draws nothing
        // again. A change in height alone needs no new points either.
        if (int(area.width()) != mColumns)
            fillTraces();
    });
}

void TransientGraph::setTimeAxis(double start, double width)
{
    // This moves the axis and the cursors but leaves the trace points as they are; the showPlot()
    // that follows fills them for the new range.
    mTime->setRange(start, start + width);
    placeCursors();
}

void TransientGraph::showPlot(const Transient::Plot& plot, const std::array<bool, 3>& visible,
                              const std::array<QColor, 3>& colours, const std::array<QString, 3>& names)
{
    // The range is symmetric, so 0 V lies at the middle height; pointAt() relies on that.
    mVolts->setRange(-plot.voltsLimit, plot.voltsLimit);
    // The count only grows: after a three-phase plot it stays 3 even when a one-phase plot
    // follows.
    mTraceCount = std::max(mTraceCount, plot.phases);
    // The plot is kept because a later resize has to rebuild the traces without the caller.
    mPlot = plot;
    mHavePlot = true;
    for (int p = 0; p < 3; ++p) {
        QLineSeries* s = mTraces[size_t(p)];
        if (p >= plot.phases) {
            s->hide();
            continue;
        }
        QPen pen(colours[size_t(p)]);
        // A band of maxima and minima is drawn thinner (a dotted pen would
        // leave holes in the strokes of its columns).
        pen.setWidthF(plot.envelope ? 1.0 : 1.5);
        s->setPen(pen);
        s->setName(names[size_t(p)]);
        s->setVisible(visible[size_t(p)]);
    }
    fillTraces();
    // The cursor lines are placed after the volts range is set, since they run from its lower to
    // its upper end.
    mLeftLine->show();
    mRightLine->show();
    placeCursors();
}

void TransientGraph::fillTraces()
{
    if (!mHavePlot)
        return;
    // Dense traces draw a stroke per pixel column, never every point.
    const int columns = int(chart()->plotArea().width());
    // Remembered so that the plotAreaChanged handler can tell whether the width has really
    // changed.
    mColumns = columns;
    for (int p = 0; p < mPlot.phases && p < 3; ++p)
        mTraces[size_t(p)]->replace(Transient::traceLine(mPlot, p, mTime->min(), mTime->max(), columns));
}

void TransientGraph::clearPlot()
{
    // With the flag off, fillTraces() returns at once, so a resize does not rebuild traces of a
    // plot that is no longer shown.
    mHavePlot = false;
    for (QLineSeries* s : mTraces)
        s->hide();
    mLeftLine->hide();
    mRightLine->hide();
}

void TransientGraph::setTraceVisible(int phase, bool visible)
{
    if (phase >= 0 && phase < mTraceCount)
        mTraces[size_t(phase)]->setVisible(visible);
}

void TransientGraph::setCursors(double left, double right)
{
    mLeft = left;
    mRight = right;
    placeCursors();
}

// Gives each cursor two points, spanning the full volts range at its time. It has to run again
// whenever a cursor or either axis range changes.
void TransientGraph::placeCursors()
{
    // Drawn within the time axis: a cursor far outside is not on screen.
    const double lo = mVolts->min();
    const double hi = mVolts->max();
    for (auto [line, x] : {std::pair{mLeftLine, mLeft}, std::pair{mRightLine, mRight}}) {
        // The points are removed but the series is not hidden, so cursorsVisible() stays true for
        // a cursor outside the range. Both ends of the range count as inside.
        if (x < mTime->min() || x > mTime->max())
            line->clear();
        else
            line->replace(QList<QPointF>{QPointF(x, lo), QPointF(x, hi)});
    }
}

double TransientGraph::timeMin() const { return mTime->min(); }
double TransientGraph::timeMax() const { return mTime->max(); }
double TransientGraph::voltsMax() const { return mVolts->max(); }
bool TransientGraph::cursorsVisible() const { return mLeftLine->isVisible() && mRightLine->isVisible(); }
bool TransientGraph::traceVisible(int phase) const
{
    return phase >= 0 && phase < 3 && mTraces[size_t(phase)]->isVisible();
}

// The result is in viewport coordinates. The first trace merely names the pair of axes to map
// with; the other series share them.
QPoint TransientGraph::pointAt(double time) const
{
    const QPointF scene = chart()->mapToPosition(QPointF(time, 0), mTraces[0]);
    return mapFromScene(scene);
}

// The inverse of pointAt(). The time is not clamped, so a point beside the plot area can give a
// value outside the axis range; the mouse handlers test the area first.
double TransientGraph::timeAt(const QPoint& viewportPos) const
{
    return chart()->mapToValue(mapToScene(viewportPos), mTraces[0]).x();
}

void TransientGraph::setModeCursor(const QCursor& cursor)
{
    // The viewport is the widget under the mouse in a graphics view, so the pointer shape has to
    // be set there.
    viewport()->setCursor(cursor);
}

void TransientGraph::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    // The menu is asked for anywhere in the view, even outside the plot area, and a right press is
    // never reported as plotAreaMouseDown.
    if (e->button() == Qt::RightButton) {
        emit menuRequested(e->globalPosition().toPoint());
        e->accept();
        return;
    }
    // The plot area is tested in scene coordinates while the event comes in viewport coordinates,
    // hence mapToScene().
    if (chart()->plotArea().contains(mapToScene(e->position().toPoint())))
        emit plotAreaMouseDown(e->button(), e->modifiers(), timeAt(e->position().toPoint()));
    e->accept();
}

void TransientGraph::mouseMoveEvent(QMouseEvent* e)
{
    if (chart()->plotArea().contains(mapToScene(e->position().toPoint())))
        emit plotAreaMouseMove(e->buttons(), e->modifiers(), timeAt(e->position().toPoint()));
    e->accept();
}

void TransientGraph::mouseReleaseEvent(QMouseEvent* e)
{
    // The release is taken without a signal; listeners can see from the buttons of the next move
    // that none is held.
    e->accept();
}

void TransientGraph::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // The arrows return here, before the base class, which as a scroll area would use them for
        // scrolling.
        emit arrowKey(e->key());
        e->accept();
        return;
    case Qt::Key_Shift:
        // Shift is reported and still passed on to the base class, as it is on release.
        emit shiftChanged(true);
        break;
    case Qt::Key_F10:
        // Shift+F10, the desktop's menu key on keyboards without one.
        if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
            emit menuRequested(mapToGlobal(QPoint(width() / 2, height() / 2)));
            e->accept();
            return;
        }
        break;
    default:
        break;
    }
    QChartView::keyPressEvent(e);
}

void TransientGraph::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Shift)
        emit shiftChanged(false);
    QChartView::keyReleaseEvent(e);
}

void TransientGraph::contextMenuEvent(QContextMenuEvent* e)
{
    // The right button already asked on its press; the menu key asks here.
    if (e->reason() != QContextMenuEvent::Mouse)
        emit menuRequested(mapToGlobal(QPoint(width() / 2, height() / 2)));
    e->accept();
}

void TransientGraph::wheelEvent(QWheelEvent* e)
{
    // Ignoring the event lets it travel on to the parent widget instead of scrolling the chart
    // inside its view.
    e->ignore();
}

void TransientGraph::focusInEvent(QFocusEvent* e)
{
    QChartView::focusInEvent(e);
    // The focus frame is drawn in paintEvent(), so gaining or losing the focus needs a repaint.
    viewport()->update();
}

void TransientGraph::focusOutEvent(QFocusEvent* e)
{
    QChartView::focusOutEvent(e);
    viewport()->update();
}

void TransientGraph::paintEvent(QPaintEvent* e)
{
    // The chart is painted first; the frame would otherwise be covered by it.
    QChartView::paintEvent(e);
    if (hasFocus()) {
        // The keyboard is on the graph: a thin frame says so.
        QPainter p(viewport());
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidth(2);
        p.setPen(pen);
        // The inset keeps the two-pixel pen inside the widget: in a viewport 100 pixels wide the
        // outline runs from x = 1 to x = 98.
        p.drawRect(viewport()->rect().adjusted(1, 1, -2, -2));
    }
}
