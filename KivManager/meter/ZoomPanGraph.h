#pragma once

// What the meter's hand-drawn graphs share: a white graph whose keyboard
// focus shows as a dotted frame, a left-button drag inside the plot area
// that zooms into the rectangle drawn or pans the axes (as the window
// chooses; Escape drops it), the graph's menu on the right button's
// release, the menu key or Shift+F10, and the tick steps of the axes. A
// graph tells where its plot area is and how its axes zoom and pan.

#include <QPointF>
#include <QRectF>
#include <QWidget>

class QPainter;

class ZoomPanGraph : public QWidget {
    Q_OBJECT
public:
    ZoomPanGraph(const QString& name, const QString& accessibleName, QWidget* parent = nullptr);

    // Drags pan instead of zooming.
    void setPanMode(bool pan) { mPan = pan; }
    bool panMode() const { return mPan; }
    // The plot area in widget pixels.
    virtual QRectF plotArea() const = 0;

    // A tick step of 1, 2 or 5 times a power of ten, about `count` ticks over
    // the span.
    static double tickStep(double span, int count);
    // The text of a tick: at most three decimals, no "-0".
    static QString tickText(double v);

signals:
    void menuRequested(const QPoint& globalPos);
    // The axes changed by a zoom or a pan.
    void axesChanged();

protected:
    // Whether there are axes to zoom (the graph has its model).
    virtual bool hasAxes() const = 0;
    // A drag starts: the axes as they are are kept.
    virtual void keepAxes() = 0;
    // The kept axes moved by the fractions of the plot area the pointer went
    // (right and down).
    virtual void panKeptAxes(double fx, double fy) = 0;
    // The axes narrowed to the rectangle (widget pixels) of a zoom.
    virtual void zoomInto(const QRectF& r) = 0;
    // The pointer moves over the graph while no drag is under way.
    virtual void hoverMove(QMouseEvent* e) { Q_UNUSED(e); }

    // The white ground, the frame of the plot area and the focus frame.
    void paintGround(QPainter& p, const QRectF& area);
    // The dashed rectangle of a zoom under way.
    void paintZoomRect(QPainter& p);

    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    QSize sizeHint() const override;

private:
    bool mPan = false;
    bool mDragging = false;
    QPointF mPressPos;
    QPointF mDragPos;
};
