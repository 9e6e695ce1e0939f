/*
 * Draws the samples of one waveform on a Qt chart and turns mouse and keyboard input over it into
 * signals. Three line series share one pair of axes, while two text items lie on the chart itself
 * and are positioned by hand. Resetting the axes, moving the cursor, setting the read-out and
 * resizing all end in placeAnnotations, which reads the current axis range and plot area. The
 * input handlers convert widget points to data values through valueAt and only emit; they change
 * no samples.
 */
#include "WaveformGraph.h"

#include <QFocusEvent>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <algorithm>

namespace {

constexpr int kSamples = 1024;

// Other buttons, such as the side buttons, come out as 0, and a press of one in the plot area is
// still reported.
int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// The codes are separate bits, so held buttons combine: left with middle gives 1 | 4 = 5, and 0
// means that none of the three is held.
int buttonsCode(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

} // namespace

WaveformGraph::WaveformGraph(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("graph"));
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    mAmplitude = new QLineSeries(chart);
    mAmplitude->setName(QStringLiteral("Amplitude"));
    mAmplitude->setPen(QPen(QColor(0, 0, 160), 1.5));
    mMask = new QLineSeries(chart);
    mMask->setName(QStringLiteral("Mask"));
    mMask->setPen(QPen(QColor(0, 160, 255, 160), 5));
    mCursor = new QLineSeries(chart);
    mCursor->setName(QStringLiteral("X"));
    mCursor->setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
    chart->addSeries(mMask);
    chart->addSeries(mAmplitude);
    chart->addSeries(mCursor);
    mX = new QValueAxis(chart);
    mX->setObjectName(QStringLiteral("Phase"));
    mX->setTitleText(QStringLiteral("Degrees"));
    mX->setLabelFormat(QStringLiteral("%.0f"));
    mX->setTickCount(9);
    // The default ranges are set before the axes join the chart: a range
    // changed afterwards lays the axis out again, labels measured and all.
    mX->setRange(0, 360);
    mY = new QValueAxis(chart);
    mY->setObjectName(QStringLiteral("Amplitude"));
    mY->setTitleText(QStringLiteral("Amplitude %"));
    mY->setLabelFormat(QStringLiteral("%.0f"));
    mY->setTickCount(9);
    mY->setRange(-100, 100);
    chart->addAxis(mX, Qt::AlignBottom);
    chart->addAxis(mY, Qt::AlignLeft);
    // An axis can be attached only to a series when both are already in the same chart, so this
    // has to follow addSeries and addAxis.
    for (QLineSeries* s : {mMask, mAmplitude, mCursor}) {
        s->attachAxis(mX);
        s->attachAxis(mY);
    }
    // The view's first chart is released, not deleted, by setChart.
    QChart* first = this->chart();
    setChart(chart);
    delete first;
    mReadout = new QGraphicsSimpleTextItem(chart);
    mReadout->setBrush(QColor(200, 0, 0));
    mNoEdit = new QGraphicsSimpleTextItem(QStringLiteral("Waveform #1 Not Editable"), chart);
    mNoEdit->setBrush(QColor(160, 0, 0));
    QFont big = mNoEdit->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    mNoEdit->setFont(big);
    mNoEdit->setVisible(false);
    // Over the grid lines and the curve, legible at any zoom.
    mNoEdit->setZValue(100);
    // Without tracking, Qt delivers moves only while a button is held, and plotAreaMouseMove would
    // not be sent for a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(160, 120);
    // Both calls reach placeAnnotations, which uses the two text items and the plot area, so they
    // must come after the items are made.
    defaultAxes();
    setCursorVisible(false);
}

// The curve gets 1024 points whatever the input length: missing samples are drawn as 0 and surplus
// ones ignored. Sample 256 lies at 256 * 360 / 1024 = 90 degrees, and the last one just short of
// 360.
void WaveformGraph::plotSamples(const std::vector<float>& samples)
{
    mPoints.clear();
    mPoints.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i)
        mPoints.append(QPointF(i * 360.0 / kSamples, i < int(samples.size()) ? samples[size_t(i)] : 0.0));
    mAmplitude->replace(mPoints);
}

// The range is cut to the samples present, so a range outside them, or an empty vector, leaves no
// points and clears the old mask.
void WaveformGraph::plotMask(const std::vector<float>& samples, int first, int last)
{
    QList<QPointF> points;
    first = std::max(first, 0);
    last = std::min(last, int(samples.size()) - 1);
    for (int i = first; i <= last; ++i)
        points.append(QPointF(i * 360.0 / kSamples, samples[size_t(i)]));
    mMask->replace(points);
}

int WaveformGraph::maskCount() const
{
    return int(mMask->count());
}

void WaveformGraph::defaultAxes()
{
    mX->setRange(0, 360);
    mY->setRange(-100, 100);
    placeAnnotations();
}

void WaveformGraph::setCursorX(double x)
{
    mCursorX = x;
    placeAnnotations();
}

// Only the cursor line is shown or hidden here; the read-out text keeps its own state.
void WaveformGraph::setCursorVisible(bool visible)
{
    mCursorVisible = visible;
    mCursor->setVisible(visible);
    placeAnnotations();
}

void WaveformGraph::setReadout(const QString& text)
{
    mReadout->setText(text);
    placeAnnotations();
}

QString WaveformGraph::readout() const
{
    return mReadout->text();
}

bool WaveformGraph::readoutVisible() const
{
    return mReadout->isVisible();
}

void WaveformGraph::setNoEditVisible(bool visible)
{
    mNoEdit->setVisible(visible);
}

bool WaveformGraph::noEditVisible() const
{
    return mNoEdit->isVisible();
}

// The chart's position is taken as a scene position, which holds while the chart sits at the
// scene's origin. The series argument tells the chart which axes to measure against.
QPoint WaveformGraph::pointOf(double phase, double amplitude) const
{
    return mapFromScene(chart()->mapToPosition(QPointF(phase, amplitude), mAmplitude));
}

// The point is rounded to a whole pixel first, so the result is no finer than one pixel. Nothing
// is clamped: the handlers test inPlotArea before they use it.
QPointF WaveformGraph::valueAt(const QPointF& widgetPos) const
{
    return chart()->mapToValue(mapToScene(widgetPos.toPoint()), mAmplitude);
}

bool WaveformGraph::inPlotArea(const QPointF& pos) const
{
    return chart()->plotArea().contains(mapToScene(pos.toPoint()));
}

// The cursor line is a two-point series spanning the amplitude range as it is now. Whoever changes
// that range through amplitudeAxis() must cause another placement, for instance with setCursorX,
// or the line keeps its old length. The caption is centred even while hidden, so it is in place
// when shown.
void WaveformGraph::placeAnnotations()
{
    mCursor->replace({QPointF(mCursorX, mY->min()), QPointF(mCursorX, mY->max())});
    const QRectF area = chart()->plotArea();
    mReadout->setPos(area.left() + 6, area.top() + 4);
    const QRectF box = mNoEdit->boundingRect();
    mNoEdit->setPos(area.center().x() - box.width() / 2, area.center().y() - box.height() / 2);
}

// The base class resizes the chart first; the annotations come last because they are placed by the
// plot area.
void WaveformGraph::resizeEvent(QResizeEvent* e)
{
    QChartView::resizeEvent(e);
    fitPhaseTicks();
    placeAnnotations();
}

void WaveformGraph::fitPhaseTicks()
{
    // As many phase labels as fit side by side without being cut short:
    // every 45 degrees of the full view, else every 90, else every 180.
    const QFontMetrics fm(mX->labelsFont());
    // Widest label expected plus a gap. If that makes 40 pixels, a plot of 320 or more gets 9
    // ticks, one of 160 to 319 gets 5, and a narrower one 3.
    const int label = fm.horizontalAdvance(QStringLiteral("-0000")) + fm.averageCharWidth();
    // The plot takes the view less the amplitude axis's labels and title.
    const int plot = width() - QFontMetrics(mY->labelsFont()).horizontalAdvance(QStringLiteral("-100")) -
                     2 * QFontMetrics(mY->titleFont()).height() - 24;
    int ticks = 3;
    if (plot >= 8 * label)
        ticks = 9;
    else if (plot >= 4 * label)
        ticks = 5;
    // Setting the count lays the axis out again, so it is left alone when nothing changes.
    if (mX->tickCount() != ticks)
        mX->setTickCount(ticks);
}

// A right press only takes the focus; its menu follows on release. The base class is not called,
// so the view's own mouse handling, such as rubber-band zoom, stays out of play.
void WaveformGraph::mousePressEvent(QMouseEvent* e)
{
    setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::RightButton && inPlotArea(e->position())) {
        const QPointF v = valueAt(e->position());
        emit plotAreaMouseDown(buttonCode(e->button()), e->modifiers(), v.x(), v.y());
    }
    e->accept();
}

void WaveformGraph::mouseMoveEvent(QMouseEvent* e)
{
    if (inPlotArea(e->position())) {
        const QPointF v = valueAt(e->position());
        emit plotAreaMouseMove(buttonsCode(e->buttons()), e->modifiers(), v.x(), v.y());
    }
    e->accept();
}

// A left or middle release outside the plot area is not reported, so a receiver cannot count on
// one plotAreaMouseUp for each plotAreaMouseDown.
void WaveformGraph::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        emit menuRequested(e->globalPosition().toPoint());
    } else if (inPlotArea(e->position())) {
        const QPointF v = valueAt(e->position());
        emit plotAreaMouseUp(buttonCode(e->button()), e->modifiers(), v.x(), v.y());
    }
    e->accept();
}

void WaveformGraph::keyPressEvent(QKeyEvent* e)
{
    // Tested before Ctrl, so the Menu key opens the popup with any modifier, while F10 needs Shift
    // alone. A key has no pointer position, hence the centre of the widget.
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        emit menuRequested(mapToGlobal(rect().center()));
        return;
    }
    // Any key pressed with Ctrl is passed on and goes no further, so the receiver has to ignore
    // the ones it has no use for.
    if (e->modifiers() & Qt::ControlModifier) {
        emit ctrlKey(e->key());
        return;
    }
    QChartView::keyPressEvent(e);
}

void WaveformGraph::focusInEvent(QFocusEvent* e)
{
    QChartView::focusInEvent(e);
    emit activeChanged(true);
}

void WaveformGraph::focusOutEvent(QFocusEvent* e)
{
    QChartView::focusOutEvent(e);
    emit activeChanged(false);
}
