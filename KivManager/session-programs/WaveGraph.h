#pragma once

#include "WaveformView.h"

#include <QChartView>

class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

// The waveform graph of the Waveforms page: one plot of 1024 samples over
// 0 to 360 degrees ("Phase", captioned "Degrees") against -100 to 100
// percent ("Amplitude", captioned "Percent"), a cursor "X" that follows the
// mouse with its read-out, zoom by rectangle or pan by dragging, and the
// default axes back on request.
//
// The chart, its plot, axes and cursor are built when the graph first shows
// (or an axis is asked for): a window that is opened on another page never
// builds them. Until then the graph keeps what it is told (the points, the
// cursor, the read-out) and shows it once built.
class WaveGraph : public QChartView {
    Q_OBJECT
public:
    explicit WaveGraph(QWidget* parent = nullptr);

    void plot(const WaveformView::Samples& data);
    const QList<QPointF>& points() const { return mPoints; }

    double cursorX() const { return mCursorX; }
    // Moves the cursor (clamped to 0..360).
    void setCursorX(double x);
    bool cursorShown() const { return mCursorShown; }
    void showCursor(bool show);
    void setReadout(const QString& text);
    QString readout() const { return mReadout; }

    enum class Drag { Zoom, Pan };
    void setDrag(Drag d) { mDrag = d; }
    Drag drag() const { return mDrag; }
    // Axes back to 0..360 and -100..100.
    void defaultAxes();
    QValueAxis* phaseAxis()
    {
        build();
        return mX;
    }
    QValueAxis* amplitudeAxis()
    {
        build();
        return mY;
    }
    // True once the chart is built.
    bool built() const { return mSeries != nullptr; }

signals:
    void cursorMoved(double x);
    void menuRequested(const QPoint& globalPos);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void build();
    void placeCursor();

    QLineSeries* mSeries = nullptr;
    QLineSeries* mCursor = nullptr;
    QValueAxis* mX = nullptr;
    QValueAxis* mY = nullptr;
    QGraphicsSimpleTextItem* mText = nullptr;
    QList<QPointF> mPoints;
    QString mReadout;
    bool mPlotPending = false;   // the points wait for the graph to show
    double mCursorX = 0;
    bool mCursorShown = false;
    Drag mDrag = Drag::Zoom;
    QPoint mPanFrom;
    bool mPanning = false;
};
