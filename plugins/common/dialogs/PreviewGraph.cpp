/*
 * Draws one channel's samples with two cursors and a read-out, and turns mouse and keyboard input
 * into signals. The full samples stay in mSamples; redraw() picks the points for the range the
 * sample axis shows, so a change of samples or range has to run it again. placeCursors() must
 * follow a change of the amplitude axis or of the size, since the cursor lines take their ends
 * from that axis and the read-out its place from the plot area. The cursors exist from the
 * constructor on, the plot only between setPlot() and removePlots().
 */
#include "PreviewGraph.h"

#include <QFocusEvent>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxDrawn = 4000;

int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// Held buttons add up: left and right together give 3.
int buttonsCode(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

} // namespace

PreviewGraph::PreviewGraph(QWidget* parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("graph"));
    setFocusPolicy(Qt::StrongFocus);
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    mX = new QValueAxis(chart);
    mX->setObjectName(QStringLiteral("Sample"));
    mX->setTitleText(QStringLiteral("Sample"));
    mX->setLabelFormat(QStringLiteral("%.0f"));
    mY = new QValueAxis(chart);
    mY->setObjectName(QStringLiteral("Amplitude"));
    mY->setTitleText(QStringLiteral("Amplitude"));
    chart->addAxis(mX, Qt::AlignBottom);
    chart->addAxis(mY, Qt::AlignLeft);
    const QColor colours[2] = {QColor(0, 192, 0), QColor(255, 0, 0)};
    for (int c = 0; c < 2; ++c) {
        mCursor[c] = new QLineSeries(chart);
        mCursor[c]->setName(c ? QStringLiteral("X1") : QStringLiteral("X0"));
        mCursor[c]->setPen(QPen(colours[c], 1.5));
        chart->addSeries(mCursor[c]);
        mCursor[c]->attachAxis(mX);
        mCursor[c]->attachAxis(mY);
    }
    mX->setRange(0, 1);
    mY->setRange(-1, 1);
    // The view's first chart is released, not deleted, by setChart.
    QChart* first = this->chart();
    setChart(chart);
    delete first;
    mReadout = new QGraphicsSimpleTextItem(chart);
    mReadout->setData(0, QStringLiteral("Cursors"));
    mReadout->hide();
    setRenderHint(QPainter::Antialiasing, false);
    // The transparent frame is as wide as the focus frame, so the graph does not shift when the
    // focus comes or goes.
    setStyleSheet(QStringLiteral("PreviewGraph { border: 2px solid transparent; }"));
}

void PreviewGraph::setPlot(const std::vector<float>& samples)
{
    mSamples = samples;
    if (!mPlot) {
        mPlot = new QLineSeries(chart());
        mPlot->setName(QStringLiteral("Amplitude"));
        mPlot->setPen(QPen(QColor(0, 0, 160), 1));
        chart()->addSeries(mPlot);
        mPlot->attachAxis(mX);
        mPlot->attachAxis(mY);
    }
    float lo = 0, hi = 0;
    if (!samples.empty()) {
        const auto [a, b] = std::minmax_element(samples.begin(), samples.end());
        lo = *a;
        hi = *b;
    }
    // Leaves 5 % of the span free above and below: -1..1 gives -1.1..1.1. A flat channel has no
    // span, so a tenth of its level is used, but at least 1: all samples at 50 give 45..55, and no
    // samples give -1..1.
    const double pad = hi > lo ? (double(hi) - double(lo)) * 0.05 : std::max(1.0, std::fabs(double(hi)) * 0.1);
    mY->setRange(double(lo) - pad, double(hi) + pad);
    redraw();
    placeCursors();
}

void PreviewGraph::removePlots()
{
    if (mPlot) {
        // removeSeries() hands the series back to the caller, who has to delete it; the null
        // pointer makes the next setPlot() create a new one.
        chart()->removeSeries(mPlot);
        delete mPlot;
        mPlot = nullptr;
    }
    mSamples.clear();
}

void PreviewGraph::setSampleRange(double min, double max)
{
    // An empty or reversed range is widened to one sample: 5..5 becomes 5..6.
    mX->setRange(min, max > min ? max : min + 1);
    redraw();
    placeCursors();
}

void PreviewGraph::redraw()
{
    if (!mPlot)
        return;
    const qint64 n = qint64(mSamples.size());
    // The view may reach past the data, so both ends are clamped to valid indices. The inner max
    // keeps the upper bound at 0 when there are no samples, as std::clamp needs its bounds in
    // order.
    const qint64 from = std::clamp<qint64>(qint64(std::floor(mX->min())), 0, std::max<qint64>(n - 1, 0));
    const qint64 to = std::clamp<qint64>(qint64(std::ceil(mX->max())), 0, std::max<qint64>(n - 1, 0));
    QList<QPointF> points;
    if (n > 0 && to - from + 1 <= kMaxDrawn) {
        for (qint64 i = from; i <= to; ++i)
            points << QPointF(double(i), double(mSamples[size_t(i)]));
    } else if (n > 0) {
        // Each bucket of samples as its smallest and largest value.
        const qint64 buckets = kMaxDrawn / 2;
        // With 10000 samples in view each of the 2000 buckets is 5 wide: the first covers 0..4,
        // the second 5..9. Two points a bucket keep the total within kMaxDrawn, and short peaks
        // stay visible, which drawing every fifth sample could lose.
        const double width = double(to - from + 1) / double(buckets);
        for (qint64 b = 0; b < buckets; ++b) {
            const qint64 a = from + qint64(double(b) * width);
            const qint64 e = std::min(to, from + qint64(double(b + 1) * width) - 1);
            if (e < a)
                continue;
            const auto [lo, hi] = std::minmax_element(mSamples.begin() + a, mSamples.begin() + e + 1);
            const qint64 ilo = lo - mSamples.begin(), ihi = hi - mSamples.begin();
            // The earlier of the two samples goes first, so the line runs from left to right.
            points << QPointF(double(std::min(ilo, ihi)), double(mSamples[size_t(std::min(ilo, ihi))]));
            points << QPointF(double(std::max(ilo, ihi)), double(mSamples[size_t(std::max(ilo, ihi))]));
        }
    }
    mPlot->replace(points);
}

void PreviewGraph::setCursorAt(int cursor, double x)
{
    mCursorX[cursor ? 1 : 0] = x;
    placeCursors();
}

void PreviewGraph::placeCursors()
{
    for (int c = 0; c < 2; ++c)
        mCursor[c]->replace({QPointF(mCursorX[c], mY->min()), QPointF(mCursorX[c], mY->max())});
    const QRectF area = chart()->plotArea();
    mReadout->setPos(area.left() + 6, area.top() + 4);
}

void PreviewGraph::setReadout(const QString& text, bool visible)
{
    mReadout->setText(text);
    mReadout->setVisible(visible);
    placeCursors();
}

QString PreviewGraph::readout() const
{
    return mReadout->text();
}

bool PreviewGraph::readoutVisible() const
{
    return mReadout->isVisible();
}

// Maps through cursor X0, which shares the plot's axes and is there even without a plot.
QPoint PreviewGraph::pointOf(double sample, double amplitude) const
{
    return mapFromScene(chart()->mapToPosition(QPointF(sample, amplitude), mCursor[0]));
}

QPointF PreviewGraph::valueAt(const QPointF& widgetPos) const
{
    return chart()->mapToValue(mapToScene(widgetPos.toPoint()), mCursor[0]);
}

bool PreviewGraph::inPlotArea(const QPointF& pos) const
{
    return chart()->plotArea().contains(mapToScene(pos.toPoint()));
}

void PreviewGraph::mousePressEvent(QMouseEvent* e)
{
    // Taken even for a press outside the plot area, so that the view keys work afterwards.
    setFocus(Qt::MouseFocusReason);
    if (inPlotArea(e->position())) {
        const QPointF v = valueAt(e->position());
        emit plotAreaMouseDown(buttonCode(e->button()), e->modifiers(), v.x(), v.y());
    }
    e->accept();
}

void PreviewGraph::mouseMoveEvent(QMouseEvent* e)
{
    if (inPlotArea(e->position())) {
        const QPointF v = valueAt(e->position());
        emit plotAreaMouseMove(buttonsCode(e->buttons()), e->modifiers(), v.x(), v.y());
    }
    e->accept();
}

void PreviewGraph::mouseReleaseEvent(QMouseEvent* e)
{
    // Asked for on release and anywhere in the widget, not just in the plot area.
    if (e->button() == Qt::RightButton)
        emit menuRequested(e->globalPosition().toPoint());
    e->accept();
}

void PreviewGraph::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        // A key press has no pointer position, so the menu is asked for at the centre of the
        // widget.
        emit menuRequested(mapToGlobal(rect().center()));
        return;
    }
    // These keys return before the base class sees them, so the view does not scroll by itself.
    switch (e->key()) {
    case Qt::Key_Left: emit viewKey(-1); return;
    case Qt::Key_Right: emit viewKey(1); return;
    case Qt::Key_Plus: emit viewKey(2); return;
    case Qt::Key_Minus: emit viewKey(-2); return;
    default: break;
    }
    QChartView::keyPressEvent(e);
}

void PreviewGraph::focusInEvent(QFocusEvent* e)
{
    QChartView::focusInEvent(e);
    setStyleSheet(QStringLiteral("PreviewGraph { border: 2px solid palette(highlight); }"));
}

void PreviewGraph::focusOutEvent(QFocusEvent* e)
{
    QChartView::focusOutEvent(e);
    setStyleSheet(QStringLiteral("PreviewGraph { border: 2px solid transparent; }"));
}

void PreviewGraph::resizeEvent(QResizeEvent* e)
{
    QChartView::resizeEvent(e);
    placeCursors();
}
