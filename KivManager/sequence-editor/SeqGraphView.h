#pragma once

// Draws a SeqGraphModel with Qt Charts: the time axis, the "Freq" axis at
// the left and the "Volts" axis at the right, one line per plot (long plots
// reduced to the pixel columns they cover) and the summary line.

#include "SeqGraphModel.h"

#include <QtCharts/QChartView>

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeSummary();

    SeqGraphModel& mModel;
    QValueAxis* mTime = nullptr;
    QValueAxis* mFreq = nullptr;
    QValueAxis* mVolts = nullptr;
    QList<QLineSeries*> mSeries;
    QGraphicsSimpleTextItem* mSummary = nullptr;
};
