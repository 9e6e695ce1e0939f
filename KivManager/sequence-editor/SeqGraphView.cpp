/*
 * Mirrors a SeqGraphModel in a Qt chart and turns mouse events into signals that carry times. Each
 * graphChanged and each resize runs refresh(), which sets the axis ranges, refills the line series
 * and then places the summary, cursor lines, band and texts by pixel position. That order matters,
 * because the marks are placed through the time axis's new range. The view does not write to the
 * model; its mouse signals leave any reaction to the receiver.
 */
#include "SeqGraphView.h"

#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

SeqGraphView::SeqGraphView(SeqGraphModel& model, QWidget* parent) : QChartView(parent), mModel(model)
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    mTime = new QValueAxis(chart);
    mTime->setTitleText(QStringLiteral("Time"));
    mTime->setLabelFormat(QStringLiteral("%.4g"));
    mFreq = new QValueAxis(chart);
    mFreq->setTitleText(QStringLiteral("Frequency"));
    mFreq->setLabelFormat(QStringLiteral("%.4g"));
    mVolts = new QValueAxis(chart);
    mVolts->setTitleText(QStringLiteral("Vrms"));
    mVolts->setLabelFormat(QStringLiteral("%.4g"));
    chart->addAxis(mTime, Qt::AlignBottom);
    chart->addAxis(mFreq, Qt::AlignLeft);
    chart->addAxis(mVolts, Qt::AlignRight);
    // The view's own first chart is let go by setChart, not deleted.
    QChart* first = this->chart();
    setChart(chart);
    delete first;
    setRenderHint(QPainter::Antialiasing);
    mSummary = new QGraphicsSimpleTextItem(chart);
    mSummary->setZValue(10);
    // The lines start hidden, and placeMarks() shows those whose cursor is visible and in range.
    auto line = [chart](const QColor& colour, Qt::PenStyle style) {
        auto* l = new QGraphicsLineItem(chart);
        QPen pen(colour);
        pen.setStyle(style);
        l->setPen(pen);
        l->setZValue(8);
        l->hide();
        return l;
    };
    mCursorT = line(QColor(200, 0, 0), Qt::SolidLine);
    mCursorT1 = line(QColor(0, 90, 200), Qt::DashLine);
    mCursorT2 = line(QColor(0, 90, 200), Qt::DashLine);
    mBand = new QGraphicsRectItem(chart);
    mBand->setPen(Qt::NoPen);
    // The band lies below the cursor lines (z 8) and the texts (z 10), so it does not cover them.
    mBand->setZValue(-1);
    mBand->hide();
    mReadout = new QGraphicsSimpleTextItem(chart);
    mReadout->setZValue(10);
    mSegmentText = new QGraphicsSimpleTextItem(chart);
    mSegmentText->setZValue(10);
    // Without tracking, Qt reports moves only while a button is held, and plotMoved would miss a
    // bare pointer.
    setMouseTracking(true);
    connect(&mModel, &SeqGraphModel::graphChanged, this, &SeqGraphView::refresh);
    // The model may already hold plots, and no signal will come for those.
    refresh();
}

QLineSeries* SeqGraphView::series(int plot) const
{
    return plot >= 1 && plot <= mSeries.size() ? mSeries[plot - 1] : nullptr;
}

QValueAxis* SeqGraphView::axis(const QString& name) const
{
    if (name == QLatin1String("Time"))
        return mTime;
    if (name == QLatin1String("Freq"))
        return mFreq;
    if (name == QLatin1String("Volts"))
        return mVolts;
    return nullptr;
}

QString SeqGraphView::summaryText() const
{
    return mSummary->isVisible() ? mSummary->text() : QString();
}

void SeqGraphView::refresh()
{
    QChart* c = chart();
    for (const char* name : {"Time", "Freq", "Volts"}) {
        const SeqGraphModel::Axis* a = mModel.findAxis(QString::fromLatin1(name));
        QValueAxis* ax = axis(QString::fromLatin1(name));
        if (!a || !ax)
            continue;
        ax->setVisible(a->visible);
        // An empty or reversed range would leave nothing to scale by, so it becomes one unit wide:
        // 5 to 5 is shown as 5 to 6.
        ax->setRange(a->minimum, a->maximum > a->minimum ? a->maximum : a->minimum + 1);
    }
    // Plots beyond the model's go; the others are reused.
    while (mSeries.size() > mModel.plotCount()) {
        // removeSeries hands ownership back to the caller, so the series has to be deleted here.
        QLineSeries* s = mSeries.takeLast();
        c->removeSeries(s);
        delete s;
    }
    // The plot area can have no width before the first layout. DecimatePlot takes 0 columns as a
    // request for all samples, hence the minimum of 1.
    const int columns = std::max(1, int(c->plotArea().width()));
    for (int i = 1; i <= mModel.plotCount(); ++i) {
        const SeqGraphModel::Plot& p = mModel.plot(i);
        if (i > mSeries.size()) {
            auto* s = new QLineSeries;
            // A series must belong to the chart before an axis can be attached to it.
            c->addSeries(s);
            s->attachAxis(mTime);
            mSeries.append(s);
        }
        QLineSeries* s = mSeries[i - 1];
        // Any name other than "Volts", the empty one included, is drawn against the frequency
        // axis.
        QValueAxis* y = p.yAxis == QLatin1String("Volts") ? mVolts : mFreq;
        // A reused series may have served a plot on the other vertical axis. That axis is detached
        // first, while the time axis stays, so the line is scaled by one vertical axis.
        if (!s->attachedAxes().contains(y)) {
            for (QAbstractAxis* a : s->attachedAxes())
                if (a != mTime)
                    s->detachAxis(a);
            s->attachAxis(y);
        }
        s->setName(p.name);
        QPen pen(p.color);
        pen.setWidthF(1.5);
        s->setPen(pen);
        const auto points = DecimatePlot(p, columns);
        QList<QPointF> pts;
        pts.reserve(qsizetype(points.size()));
        for (const auto& [x, yv] : points)
            pts.append(QPointF(x, yv));
        // Replacing the list in one call spares an update of the chart for each point.
        s->replace(pts);
        // The band over the selected segments is drawn as an area of its own.
        s->setVisible(p.visible && !p.data.empty() && p.name != QLatin1String("Marker"));
    }
    const SeqGraphModel::Annotation* total = mModel.findAnnotation(QStringLiteral("TotalTime"));
    mSummary->setVisible(total && total->visible);
    mSummary->setText(total ? total->text : QString());
    placeSummary();
    placeMarks();
}

// Maps a time linearly to chart pixels. With the plot area starting at 50 and 400 wide, and an
// axis from 0 to 2, time 0.5 lands at 50 + 0.25 * 400 = 150.
double SeqGraphView::xOf(double time) const
{
    const QRectF area = chart()->plotArea();
    const double span = mTime->max() - mTime->min();
    return span > 0 ? area.left() + (time - mTime->min()) / span * area.width() : area.left();
}

// The inverse of xOf(), from view pixels. It does not clamp: an x outside the plot area gives a
// time outside the axis range, which is why the mouse handlers ask inPlotArea() first.
double SeqGraphView::timeAt(double x) const
{
    const QPointF scene = mapToScene(QPoint(int(x), 0));
    const QRectF area = chart()->plotArea();
    const double span = mTime->max() - mTime->min();
    return area.width() > 0 ? mTime->min() + (scene.x() - area.left()) / area.width() * span : mTime->min();
}

bool SeqGraphView::inPlotArea(const QPoint& pos) const
{
    return chart()->plotArea().contains(mapToScene(pos));
}

void SeqGraphView::placeMarks()
{
    const QRectF area = chart()->plotArea();
    auto place = [&](QGraphicsLineItem* item, const QString& name) {
        const SeqGraphModel::Cursor* c = nullptr;
        for (const auto& k : mModel.cursors())
            if (k.name == name)
                c = &k;
        // A cursor outside the shown time range is hidden, not held at the edge.
        const bool show = c && c->visible && c->x >= mTime->min() && c->x <= mTime->max();
        item->setVisible(show);
        if (show) {
            const double x = xOf(c->x);
            item->setLine(x, area.top(), x, area.bottom());
        }
        return show ? c->x : 0.0;
    };
    place(mCursorT, QStringLiteral("T"));
    // The band depends on the first plot being named "Marker". The count is tested first because
    // plot(1) throws when there are no plots.
    const bool bandOn = mModel.plotCount() > 0 && mModel.plot(1).name == QLatin1String("Marker")
                        && mModel.plot(1).visible && !mModel.plot(1).data.empty();
    // The band's ends are read from the model itself, so it can be drawn even where the T1 and T2
    // lines are hidden or out of range.
    double t1 = 0, t2 = 0;
    for (const auto& k : mModel.cursors()) {
        if (k.name == QLatin1String("T1"))
            t1 = k.x;
        if (k.name == QLatin1String("T2"))
            t2 = k.x;
    }
    place(mCursorT1, QStringLiteral("T1"));
    place(mCursorT2, QStringLiteral("T2"));
    if (bandOn) {
        // Clamping cuts the band at the plot's edges. With an area from 50 to 450 and ends at 20
        // and 150, it runs from 50 and is 100 wide; if both ends lie past the same edge its width
        // is 0.
        const double left = std::clamp(xOf(t1), area.left(), area.right());
        const double right = std::clamp(xOf(t2), area.left(), area.right());
        QColor fill = mModel.plot(1).color;
        fill.setAlpha(60);
        mBand->setBrush(fill);
        mBand->setRect(QRectF(left, area.top(), std::max(0.0, right - left), area.height()));
    }
    mBand->setVisible(bandOn);
    const SeqGraphModel::Annotation* readout = mModel.findAnnotation(QStringLiteral("Cursor"));
    mReadout->setVisible(readout && readout->visible);
    mReadout->setText(readout ? readout->text : QString());
    mReadout->setPos(area.left() + 6, area.top() + 4);
    const SeqGraphModel::Annotation* seg = mModel.findAnnotation(QStringLiteral("Segment"));
    mSegmentText->setVisible(seg && seg->visible);
    mSegmentText->setText(seg ? seg->text : QString());
    // The text is set before this, since its bounding box decides where the right-aligned caption
    // starts.
    mSegmentText->setPos(area.right() - mSegmentText->boundingRect().width() - 6,
                         area.bottom() - mSegmentText->boundingRect().height() - 4);
}

void SeqGraphView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A right click is reported even outside the plot area, with its global position and no time.
    // No press is passed to QChartView, so the chart's own press handling does not run.
    if (event->button() == Qt::RightButton) {
        emit rightClicked(event->globalPosition().toPoint());
        return;
    }
    if (inPlotArea(pos))
        emit plotPressed(event->button(), event->modifiers(), timeAt(pos.x()));
}

void SeqGraphView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Every move outside the plot area emits pointerLeft again, so a receiver must cope with
    // repeats.
    if (inPlotArea(pos))
        emit plotMoved(event->buttons(), timeAt(pos.x()));
    else
        emit pointerLeft();
}

void SeqGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    // The matching press was kept from the base class, so the release is kept from it as well.
    event->accept();
}

void SeqGraphView::leaveEvent(QEvent* event)
{
    QChartView::leaveEvent(event);
    emit pointerLeft();
}

void SeqGraphView::placeSummary()
{
    const QRectF area = chart()->plotArea();
    const QRectF r = mSummary->boundingRect();
    mSummary->setPos(area.right() - r.width() - 6, area.top() + 4);
}

// The base class first resizes the chart. After that the lines need thinning for the new pixel
// width and the marks need new positions.
void SeqGraphView::resizeEvent(QResizeEvent* event)
{
    QChartView::resizeEvent(event);
    refresh();
}
