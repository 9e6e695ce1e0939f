#pragma once

// The waveform graph of the meter: the traces on the axes "Volts" (left),
// "Amps" (right) and "Phase" (below), the cursor with its readout, a drag
// that zooms into a rectangle or pans, as the window chooses. Between drags
// the cursor follows the pointer; Left and Right (with Shift in bigger
// steps) move it from the keyboard. The right button's release, the menu key
// and Shift+F10 ask for the graph's menu.

#include "TraceGraph.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>

class WaveGraphView : public QWidget {
    Q_OBJECT
public:
    explicit WaveGraphView(QWidget* parent = nullptr);

    // What it draws (not owned; zooming and panning change its axes).
    void setGraph(TraceGraph* graph);
    TraceGraph* graph() const { return mGraph; }
    void setPanMode(bool pan) { mPan = pan; }
    bool panMode() const { return mPan; }

    // The plot area in widget pixels; the point of (degrees, volts) and
    // back.
    QRectF plotArea() const;
    QPointF pointOf(double x, double volts) const;
    double degreesAt(double px) const;

signals:
    void menuRequested(const QPoint& globalPos);
    // The pointer (or a key) asks for the cursor at that place in degrees.
    void cursorMoved(double x);
    void axesChanged();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    TraceGraph* mGraph = nullptr;
    bool mPan = false;
    bool mDragging = false;
    QPointF mPressPos;
    QPointF mDragPos;
    TraceAxis mPressVolts, mPressAmps, mPressPhase;
};
