#pragma once

// The bar graph of a harmonic view: one bar series per phase at its
// harmonic's position, the red bars of magnitudes above their limits, the
// limits as a black line, the distortion captions of the phases, and the two
// axes. A drag zooms into a rectangle or pans, as the window chooses; the
// right button (or the menu key) asks for the graph's menu; the pointer's
// place on the harmonic axis gives the tooltip.

#include "Harmonics.h"

#include <QPoint>
#include <QRectF>
#include <QWidget>
#include <functional>

class HarmonicBarGraph : public QWidget {
    Q_OBJECT
public:
    explicit HarmonicBarGraph(QWidget* parent = nullptr);

    // What it draws (not owned; the axes change when the user zooms or pans).
    void setGraph(HarmonicGraph* graph);
    HarmonicGraph* graph() const { return mGraph; }
    // Drags pan instead of zooming.
    void setPanMode(bool pan) { mPan = pan; }
    bool panMode() const { return mPan; }
    // The tooltip at a place x on the harmonic axis.
    std::function<QString(double x)> tooltipAt;

    // The plot area in widget pixels.
    QRectF plotArea() const;
    // The widget point of (harmonic axis x, amplitude y), and back.
    QPointF pointOf(double x, double y) const;
    QPointF valueAt(const QPointF& pos) const;

signals:
    void menuRequested(const QPoint& globalPos);
    // The axes changed by a zoom or a pan.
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
    HarmonicGraph* mGraph = nullptr;
    bool mPan = false;
    bool mDragging = false;
    QPointF mPressPos;
    QPointF mDragPos;
    double mPressHarmMin = 0, mPressHarmMax = 0, mPressAmplMin = 0, mPressAmplMax = 0;
};
