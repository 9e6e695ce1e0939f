#pragma once

// The import preview's graph: one plot "Amplitude" of a channel's samples
// against axis "Sample", two vertical cursors "X0" (green) and "X1" (red)
// and the read-out "Cursors". It reports presses and moves in the plot
// area in data units, and asks for its menu on the right button, the menu
// key or Shift+F10. Long channels are drawn from a min/max envelope of the
// part in view.

#include <QChartView>
#include <vector>

class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

class PreviewGraph : public QChartView {
    Q_OBJECT
public:
    explicit PreviewGraph(QWidget* parent = nullptr);

    bool hasPlot() const { return mPlot != nullptr; }
    void setPlot(const std::vector<float>& samples);
    void removePlots();
    const std::vector<float>& samples() const { return mSamples; }

    QValueAxis* sampleAxis() const { return mX; }
    QValueAxis* amplitudeAxis() const { return mY; }
    void setSampleRange(double min, double max);

    // Cursor 0 is "X0", 1 is "X1".
    void setCursorAt(int cursor, double x);
    double cursorAt(int cursor) const { return mCursorX[cursor ? 1 : 0]; }

    void setReadout(const QString& text, bool visible);
    QString readout() const;
    bool readoutVisible() const;

    // The widget point of a data point, and back.
    QPoint pointOf(double sample, double amplitude) const;
    QPointF valueAt(const QPointF& widgetPos) const;

signals:
    // Buttons: 1 left, 2 right, 4 middle (a move: the held buttons together).
    void plotAreaMouseDown(int button, Qt::KeyboardModifiers modifiers, double x, double y);
    void plotAreaMouseMove(int buttons, Qt::KeyboardModifiers modifiers, double x, double y);
    void menuRequested(const QPoint& globalPos);
    // Keys that move the view: -1/+1 pan left/right, 2 zoom in, -2 zoom out.
    void viewKey(int step);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // A frame shows that the graph has the keyboard.
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool inPlotArea(const QPointF& pos) const;
    void redraw();
    void placeCursors();

    QLineSeries* mPlot = nullptr;
    QLineSeries* mCursor[2] = {nullptr, nullptr};
    QValueAxis* mX = nullptr;
    QValueAxis* mY = nullptr;
    QGraphicsSimpleTextItem* mReadout = nullptr;
    std::vector<float> mSamples;
    double mCursorX[2] = {0, 0};
};
