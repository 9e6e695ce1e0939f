#pragma once

// The waveform graph of the meter: the traces on the axes "Volts" (left),
// "Amps" (right) and "Phase" (below), the cursor with its readout, a drag
// that zooms into a rectangle or pans, as the window chooses. Between drags
// the cursor follows the pointer; Left and Right (with Shift in bigger
// steps) move it from the keyboard. The right button's release, the menu key
// and Shift+F10 ask for the graph's menu.

#include "TraceGraph.h"
#include "ZoomPanGraph.h"

class WaveGraphView : public ZoomPanGraph {
    Q_OBJECT
public:
    explicit WaveGraphView(QWidget* parent = nullptr);

    // What it draws (not owned; zooming and panning change its axes).
    void setGraph(TraceGraph* graph);
    TraceGraph* graph() const { return mGraph; }

    // The plot area in widget pixels; the point of (degrees, volts) and
    // back.
    QRectF plotArea() const override;
    QPointF pointOf(double x, double volts) const;
    double degreesAt(double px) const;

signals:
    // The pointer (or a key) asks for the cursor at that place in degrees.
    void cursorMoved(double x);

protected:
    bool hasAxes() const override { return mGraph != nullptr; }
    void keepAxes() override;
    void panKeptAxes(double fx, double fy) override;
    void zoomInto(const QRectF& r) override;
    void hoverMove(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    QSize minimumSizeHint() const override;

private:
    TraceGraph* mGraph = nullptr;
    TraceAxis mPressVolts, mPressAmps, mPressPhase;
};
