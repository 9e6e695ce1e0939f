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
    QString readout() const;

    enum class Drag { Zoom, Pan };
    void setDrag(Drag d) { mDrag = d; }
    Drag drag() const { return mDrag; }
    // Axes back to 0..360 and -100..100.
    void defaultAxes();
    QValueAxis* phaseAxis() const { return mX; }
    QValueAxis* amplitudeAxis() const { return mY; }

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
    void placeCursor();

    QLineSeries* mSeries = nullptr;
    QLineSeries* mCursor = nullptr;
    QValueAxis* mX = nullptr;
    QValueAxis* mY = nullptr;
    QGraphicsSimpleTextItem* mText = nullptr;
    QList<QPointF> mPoints;
    bool mPlotPending = false;   // the points wait for the graph to show
    double mCursorX = 0;
    bool mCursorShown = false;
    Drag mDrag = Drag::Zoom;
    QPoint mPanFrom;
    bool mPanning = false;
};
