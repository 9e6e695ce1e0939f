#pragma once

// Draws a SeqGraphModel with Qt Charts: the time axis, the "Freq" axis at
// the left and the "Volts" axis at the right, one line per plot (long plots
// reduced to the pixel columns they cover) and the summary line.

#include "SeqGraphModel.h"

#include <QtCharts/QChartView>

class QGraphicsLineItem;
class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

class SeqGraphView : public QChartView {
    Q_OBJECT
public:
    explicit SeqGraphView(SeqGraphModel& model, QWidget* parent = nullptr);

    // Renews the chart from the model.
    void refresh();
    // The line series of plot n (1-based), or nullptr.
    QLineSeries* series(int plot) const;
    QValueAxis* axis(const QString& name) const;
    QString summaryText() const;
    // The time under a point of the view (x in view pixels).
    double timeAt(double x) const;
    // Whether a point of the view lies inside the plot area.
    bool inPlotArea(const QPoint& pos) const;

signals:
    // A press in the plot area, a move over it, a right click anywhere on
    // the graph, and the pointer leaving the graph.
    void plotPressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double time);
    void plotMoved(Qt::MouseButtons buttons, double time);
    void rightClicked(const QPoint& globalPos);
    void pointerLeft();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeSummary();
    void placeMarks();
    double xOf(double time) const;

    SeqGraphModel& mModel;
    QValueAxis* mTime = nullptr;
    QValueAxis* mFreq = nullptr;
    QValueAxis* mVolts = nullptr;
    QList<QLineSeries*> mSeries;
    QGraphicsSimpleTextItem* mSummary = nullptr;
    // Cursors T, T1, T2, the band over the selected segments and the
    // readout and segment texts.
    QGraphicsLineItem* mCursorT = nullptr;
    QGraphicsLineItem* mCursorT1 = nullptr;
    QGraphicsLineItem* mCursorT2 = nullptr;
    QGraphicsRectItem* mBand = nullptr;
    QGraphicsSimpleTextItem* mReadout = nullptr;
    QGraphicsSimpleTextItem* mSegmentText = nullptr;
};
