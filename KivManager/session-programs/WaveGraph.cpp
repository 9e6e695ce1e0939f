/*
 * Shows a waveform curve with a movable cursor line and a read-out. The setters store their value
 * first and touch the chart only once it is built; build() then replays the stored points, cursor
 * and read-out. Points that arrive while the graph is hidden wait for showEvent. Mouse moves over
 * the plot place the cursor and emit cursorMoved, while setCursorX called from code emits nothing.
 */
#include "WaveGraph.h"

#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QShowEvent>
#include <QValueAxis>
#include <algorithm>

WaveGraph::WaveGraph(QWidget* parent) : QChartView(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and the cursor would not
    // follow a free mouse.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(240, 180);
}

void WaveGraph::build()
{
    if (built())
        return;
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    mSeries = new QLineSeries(chart);
    mSeries->setName(QStringLiteral("Plot-1"));
    mSeries->setPen(QPen(QColor(0, 0, 160), 1.5));
    mCursor = new QLineSeries(chart);
    mCursor->setName(QStringLiteral("X"));
    mCursor->setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
    chart->addSeries(mSeries);
    chart->addSeries(mCursor);
    mX = new QValueAxis(chart);
    mX->setObjectName(QStringLiteral("Phase"));
    mX->setTitleText(QStringLiteral("Degrees"));
    mX->setLabelFormat(QStringLiteral("%.0f"));
    mX->setTickCount(5);
    mY = new QValueAxis(chart);
    mY->setObjectName(QStringLiteral("Amplitude"));
    mY->setTitleText(QStringLiteral("Percent"));
    mY->setLabelFormat(QStringLiteral("%.0f"));
    mY->setTickCount(9);
    chart->addAxis(mX, Qt::AlignBottom);
    chart->addAxis(mY, Qt::AlignLeft);
    // A series can be attached only to an axis already in the same chart, so this comes after
    // addSeries and addAxis.
    for (QLineSeries* s : {mSeries, mCursor}) {
        s->attachAxis(mX);
        s->attachAxis(mY);
    }
    // The view's first chart is released, not deleted, by setChart.
    QChart* first = this->chart();
    setChart(chart);
    delete first;
    mText = new QGraphicsSimpleTextItem(chart);
    mText->setBrush(QColor(200, 0, 0));
    mText->setText(mReadout);
    mPlotPending = false;
    mSeries->replace(mPoints);
    // showCursor needs mText, and defaultAxes needs the axes and mText because it also places the
    // cursor; built() has been true since mSeries was set and would not guard them, so both calls
    // stay last.
    showCursor(mCursorShown);
    defaultAxes();
}

void WaveGraph::plot(const WaveformView::Samples& data)
{
    mPoints.clear();
    mPoints.reserve(WaveformView::kSamples);
    // Sample 512 lies at 512 * 360 / 1024 = 180 degrees and the last, 1023, at about 359.65, so no
    // point falls on 360.
    for (int i = 0; i < WaveformView::kSamples; ++i)
        mPoints.append(QPointF(i * 360.0 / WaveformView::kSamples, data[size_t(i)]));
    // A hidden graph (the page not shown, or its window) draws the curve
    // when it shows: laying out the line of 1024 points is most of a plot.
    mPlotPending = !isVisible() || !built();
    if (!mPlotPending)
        mSeries->replace(mPoints);
}

void WaveGraph::showEvent(QShowEvent* e)
{
    // The first build loads the points and clears the pending flag itself; the branch below serves
    // a graph that was built earlier and got new points while hidden.
    build();
    if (mPlotPending) {
        mPlotPending = false;
        mSeries->replace(mPoints);
    }
    QChartView::showEvent(e);
}

void WaveGraph::setCursorX(double x)
{
    mCursorX = std::clamp(x, 0.0, 360.0);
    placeCursor();
}

void WaveGraph::showCursor(bool show)
{
    mCursorShown = show;
    if (!built())
        return;
    mCursor->setVisible(show);
    mText->setVisible(show);
}

void WaveGraph::setReadout(const QString& text)
{
    mReadout = text;
    if (!built())
        return;
    mText->setText(text);
    placeCursor();
}

void WaveGraph::defaultAxes()
{
    if (!built())
        return; // built with the default axes
    mX->setRange(0, 360);
    mY->setRange(-100, 100);
    placeCursor();
}

void WaveGraph::placeCursor()
{
    if (!built())
        return;
    // The line spans the amplitude range of this moment, so it has to be placed again whenever
    // that range changes.
    mCursor->replace({QPointF(mCursorX, mY->min()), QPointF(mCursorX, mY->max())});
    const QRectF area = chart()->plotArea();
    mText->setPos(area.left() + 6, area.top() + 4);
}

void WaveGraph::resizeEvent(QResizeEvent* e)
{
    QChartView::resizeEvent(e);
    placeCursor();
}

void WaveGraph::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        if (mDrag == Drag::Pan) {
            mPanning = true;
            mPanFrom = e->position().toPoint();
            // Otherwise a pan drag would also draw a rectangle and zoom to it on release.
            setRubberBand(QChartView::NoRubberBand);
        } else {
            setRubberBand(QChartView::RectangleRubberBand);
        }
    }
    QChartView::mousePressEvent(e);
}

void WaveGraph::mouseMoveEvent(QMouseEvent* e)
{
    if (mPanning) {
        const QPoint d = e->position().toPoint() - mPanFrom;
        // The visible area moves against the drag, so the curve follows the mouse: 10 pixels to
        // the right scrolls by -10. The y sign differs because screen y grows downwards.
        chart()->scroll(-d.x(), d.y());
        // Each move starts from the last position, so only the new distance is scrolled.
        mPanFrom = e->position().toPoint();
    }
    const QRectF area = chart()->plotArea();
    if (built() && area.contains(e->position())) {
        setCursorX(chart()->mapToValue(e->position(), mSeries).x());
        emit cursorMoved(mCursorX);
    }
    QChartView::mouseMoveEvent(e);
}

void WaveGraph::mouseReleaseEvent(QMouseEvent* e)
{
    mPanning = false;
    if (e->button() == Qt::RightButton) {
        // Returning before the base class keeps the right button for the menu; the chart view
        // would zoom out on it while a rubber band is set.
        emit menuRequested(e->globalPosition().toPoint());
        e->accept();
        setRubberBand(QChartView::NoRubberBand);
        return;
    }
    // The base class applies the rectangle zoom here, so the rubber band is cleared only
    // afterwards and the cursor line is then fitted to the new range.
    QChartView::mouseReleaseEvent(e);
    setRubberBand(QChartView::NoRubberBand);
    placeCursor();
}
