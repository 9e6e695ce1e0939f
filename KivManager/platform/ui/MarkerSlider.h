#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// A slider over a scale of real numbers with a value pointer, a second
// pointer used as a marker (drawn as a red notch beside the track, never
// moved by the user), a caption, and increment and decrement buttons that
// move the value by a settable step.
//
// Notifications: pointerValueChanged while the value pointer moves (by the
// user or by code; pointer 1 is the value pointer), valueCommitted after
// each change the user finished (a released drag, a step button, an arrow
// key) and after each change made by code with setValue, and the mouse
// press and release over the track. Setting the value it already has
// notifies nothing.
class MarkerSlider : public QWidget {
    Q_OBJECT
public:
    explicit MarkerSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    double minimum() const { return mMin; }
    double maximum() const { return mMax; }
    // The scale; the value is brought inside it without notification.
    void setRange(double minimum, double maximum);
    double value() const { return mValue; }
    // Sets the value (brought inside the scale) and notifies the change and
    // its commit when it differs.
    void setValue(double value);
    // Sets the value without any notification (a view showing its model).
    void showValue(double value);
    double marker() const { return mMarker; }
    void setMarker(double marker);
    bool markerVisible() const { return mMarkerVisible; }
    void setMarkerVisible(bool visible);
    double step() const { return mStep; }
    void setStep(double step) { mStep = step; }
    QString caption() const;
    void setCaption(const QString& caption);
    // Labels at both ends of the scale ("-5", "+5"); empty shows the numbers.
    void setEndLabels(const QString& minimumLabel, const QString& maximumLabel);
    // Whether the increment and decrement buttons are shown.
    void setStepButtonsVisible(bool visible);

    QToolButton* incrementButton() const { return mInc; }
    QToolButton* decrementButton() const { return mDec; }
    QWidget* track() const { return mTrack; }

    // The value at a point of the track (widget coordinates of the track).
    double valueAt(const QPoint& trackPos) const;
    // The point of the track's centre line for a value.
    QPoint pointFor(double value) const;

signals:
    void pointerValueChanged(int pointer, double value);
    void valueCommitted(double value);
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& trackPos);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& trackPos);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class Track;
    friend class Track;
    void userMove(double value);
    void userStep(int direction);
    double clamp(double v) const;

    Qt::Orientation mOrientation;
    double mMin = 0, mMax = 100, mValue = 0, mMarker = 100, mStep = 1;
    bool mMarkerVisible = true;
    bool mDragging = false;
    double mDragStart = 0;
    QString mMinLabel, mMaxLabel;
    QLabel* mCaption = nullptr;
    QToolButton* mInc = nullptr;
    QToolButton* mDec = nullptr;
    QWidget* mTrack = nullptr;
};
