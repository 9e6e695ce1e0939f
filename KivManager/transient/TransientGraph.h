#pragma once

// The simulation graph of the transient view: one trace per simulated phase
// on a "Time" and a "Volts" axis, and the two selection cursors "Left" and
// "Right". Mouse presses and moves over the plot area are reported in axis
// units; the right button and the menu key ask for the view's menu.

#include "TransientPlot.h"

#include <QtCharts/QChartView>
#include <array>

class QLineSeries;
class QValueAxis;

class TransientGraph : public QChartView {
    Q_OBJECT
public:
    explicit TransientGraph(QWidget* parent = nullptr);

    // Shows a simulated plot from `start` over `width` seconds.
    void setTimeAxis(double start, double width);
    void showPlot(const Transient::Plot& plot, const std::array<bool, 3>& visible,
                  const std::array<QColor, 3>& colours, const std::array<QString, 3>& names);
    // Hides every trace and both cursors (no program).
    void clearPlot();
    void setTraceVisible(int phase, bool visible);
    void setCursors(double left, double right);

    // What the graph shows, for the view and for tests.
    double timeMin() const;
    double timeMax() const;
    double voltsMax() const;
    double cursorLeft() const { return mLeft; }
    double cursorRight() const { return mRight; }
    bool cursorsVisible() const;
    bool traceVisible(int phase) const;
    int traceCount() const { return mTraceCount; }
    // Screen point of a time (at the middle height of the plot area).
    QPoint pointAt(double time) const;
    double timeAt(const QPoint& viewportPos) const;
    QLineSeries* trace(int phase) const { return mTraces[size_t(phase)]; }

    // The mouse pointer shown over the plot area.
    void setModeCursor(const QCursor& cursor);

signals:
    void plotAreaMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x);
    void plotAreaMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, double x);
    void menuRequested(const QPoint& globalPos);
    void arrowKey(int key);
    void shiftChanged(bool down);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void placeCursors();
    void fillTraces();

    QValueAxis* mTime = nullptr;
    QValueAxis* mVolts = nullptr;
    std::array<QLineSeries*, 3> mTraces{};
    QLineSeries* mLeftLine = nullptr;
    QLineSeries* mRightLine = nullptr;
    double mLeft = 0;
    double mRight = 0;
    int mTraceCount = 0;
    Transient::Plot mPlot;      // what the traces show
    bool mHavePlot = false;
    int mColumns = -1;          // pixel columns the traces were drawn for
};
