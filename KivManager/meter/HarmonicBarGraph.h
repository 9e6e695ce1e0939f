#pragma once

// The bar graph of a harmonic view: one bar series per phase at its
// harmonic's position, the red bars of magnitudes above their limits, the
// limits as a black line, the distortion captions of the phases, and the two
// axes. A drag zooms into a rectangle or pans, as the window chooses; the
// right button (or the menu key) asks for the graph's menu; the pointer's
// place on the harmonic axis gives the tooltip.

#include "Harmonics.h"
#include "ZoomPanGraph.h"

#include <functional>

class HarmonicBarGraph : public ZoomPanGraph {
    Q_OBJECT
public:
    explicit HarmonicBarGraph(QWidget* parent = nullptr);

    // What it draws (not owned; the axes change when the user zooms or pans).
    void setGraph(HarmonicGraph* graph);
    HarmonicGraph* graph() const { return mGraph; }
    // The tooltip at a place x on the harmonic axis.
    std::function<QString(double x)> tooltipAt;

    // The plot area in widget pixels.
    QRectF plotArea() const override;
    // The widget point of (harmonic axis x, amplitude y), and back.
    QPointF pointOf(double x, double y) const;
    QPointF valueAt(const QPointF& pos) const;

protected:
    bool hasAxes() const override { return mGraph != nullptr; }
    void keepAxes() override;
    void panKeptAxes(double fx, double fy) override;
    void zoomInto(const QRectF& r) override;
    void hoverMove(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    QSize minimumSizeHint() const override;

private:
    HarmonicGraph* mGraph = nullptr;
    double mPressHarmMin = 0, mPressHarmMax = 0, mPressAmplMin = 0, mPressAmplMax = 0;
};
