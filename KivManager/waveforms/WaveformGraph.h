#pragma once

// The library's graph of the waveform being edited: its 1024 samples
// ("Amplitude") against phase ("Phase", 0 to 360 degrees; amplitude -100 to
// 100 %), the selected samples ("Mask"), a vertical cursor "X" with its
// read-out ("Cursor") and the caption that waveform #1 cannot be edited
// ("NoEdit"). It reports presses, moves and releases in the plot area in
// data coordinates, the right mouse button and the menu keys anywhere on
// it, and the edit keys; what they do is the window's.

#include <QChartView>
#include <vector>

class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

class WaveformGraph : public QChartView {
    Q_OBJECT
public:
    explicit WaveformGraph(QWidget* parent = nullptr);

    // Plot "Amplitude".
    void plotSamples(const std::vector<float>& samples);
    // Plot "Mask": samples first..last (indices) drawn over the curve; none
    // when first > last.
    void plotMask(const std::vector<float>& samples, int first, int last);
    const QList<QPointF>& amplitudePoints() const { return mPoints; }
    int maskCount() const;

    QValueAxis* phaseAxis() const { return mX; }
    QValueAxis* amplitudeAxis() const { return mY; }
    // The full view: 0..360 degrees, -100..100 %.
    void defaultAxes();

    double cursorX() const { return mCursorX; }
    void setCursorX(double x);
    bool cursorVisible() const { return mCursorVisible; }
    void setCursorVisible(bool visible);
    // Annotation "Cursor".
    void setReadout(const QString& text);
    QString readout() const;
    bool readoutVisible() const;
    // Annotation "NoEdit".
    void setNoEditVisible(bool visible);
    bool noEditVisible() const;

    // The widget point of a data point (phase, amplitude), and back.
    QPoint pointOf(double phase, double amplitude) const;
    QPointF valueAt(const QPointF& widgetPos) const;

signals:
    // Buttons as the classic codes: 1 left, 2 right, 4 middle (for a move:
    // the held buttons together).
    void plotAreaMouseDown(int button, Qt::KeyboardModifiers modifiers, double x, double y);
    void plotAreaMouseMove(int buttons, Qt::KeyboardModifiers modifiers, double x, double y);
    void plotAreaMouseUp(int button, Qt::KeyboardModifiers modifiers, double x, double y);
    // The right mouse button released, or the menu key: the popup at the point (global).
    void menuRequested(const QPoint& globalPos);
    // Ctrl with a letter key.
    void ctrlKey(int key);
    void activeChanged(bool active);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void fitPhaseTicks();

private:
    bool inPlotArea(const QPointF& pos) const;
    void placeAnnotations();

    QLineSeries* mAmplitude = nullptr;
    QLineSeries* mMask = nullptr;
    QLineSeries* mCursor = nullptr;
    QValueAxis* mX = nullptr;
    QValueAxis* mY = nullptr;
    QGraphicsSimpleTextItem* mReadout = nullptr;
    QGraphicsSimpleTextItem* mNoEdit = nullptr;
    QList<QPointF> mPoints;
    double mCursorX = 0;
    bool mCursorVisible = false;
};
