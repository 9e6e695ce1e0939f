#pragma once

// The Meter step panel of the test sequence window: the type, the outside
// action (or, for the waveform, the reference), the form, the samples and
// the interval, and the item table gridMeter in its two layouts. The panel
// shows a Meter text (FillMeterPanel) and hands every committed change back
// as a new text through `applied`; the window stores it in the step and
// fills the panel again from the step.
//
// gridMeter, limits layout: row 0 the item names (one merged cell per
// item), column 0 the phases (one merged cell per phase), then per item a
// check column (merged per phase) and a limit column with the two limits of
// each phase. Waveform layout: one row per phase, one check cell per signal.

#include "MeterParameter.h"

#include <QTableWidget>
#include <QWidget>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;

// The item table. Its size hint is its content, so the window's layout
// gives it the room of its columns, capped at the room there is.
class MeterGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Fixes the height to the shown rows (and the scroll bar when needed).
    void fitHeight();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int contentWidth() const;
    int contentHeight(bool withScrollBar) const;
};

class MeterPanel : public QWidget {
    Q_OBJECT
public:
    explicit MeterPanel(QWidget* parent = nullptr);

    // Shows a Meter text. Changes nothing anywhere else.
    void FillMeterPanel(const QString& text);
    // The table as shown, and the text it gives.
    const MeterParameter::MeterTable& table() const { return mTable; }
    // Whether the user may change the panel (Allow Edit, no run).
    void setEditable(bool editable);
    // Commits an edit in progress (the limit editor, samples, interval).
    void endEdit();

    // Adds an item after the one that holds the current cell (as the first
    // when the current cell is in the phase column), on every phase.
    void AddMeterItem(const QString& name);
    // Deletes the item whose header cell is current; anything else does
    // nothing.
    void DeleteMeterItem();
    // Moves the item whose column is current one place left (-1) or right.
    void moveCurrentItem(int step);

    // The grid's current cell.
    int currentRow() const;
    int currentColumn() const;

    QLabel* lblType = nullptr;     // "Type:"
    QComboBox* cboType = nullptr;  // the meter type
    QLabel* lblAction = nullptr;   // "If Outside Limits:" / "Reference:"
    QComboBox* cboAction = nullptr;
    QLabel* lblForm = nullptr;     // "Form:"
    QComboBox* cboForm = nullptr;
    QLabel* lblSamples = nullptr;  // "Samples:"
    QLineEdit* txtSamples = nullptr;
    QLabel* lblInterval = nullptr; // "Interval:"
    QLineEdit* txtInterval = nullptr;
    QLabel* lblSeconds = nullptr;  // "Sec (approx)"
    MeterGrid* gridMeter = nullptr;
    QLineEdit* txtLimit = nullptr; // the floating limit editor

signals:
    // A committed change: the step's new text, and its duration for the
    // limits layout (NaN for the waveform, whose duration the list sets).
    void applied(const QString& parameter, double seconds);
    // A mouse button was released over the grid (limits layout only), at a
    // global position; the window brings its item menus up to date and, for
    // the right button, shows one.
    void gridReleased(Qt::MouseButton button, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void apply(const MeterParameter::MeterTable& t);
    void buildGrid();
    bool gridPress(QMouseEvent* m);
    void gridMove(QMouseEvent* m);
    bool gridRelease(QMouseEvent* m);
    bool gridKey(QKeyEvent* k);
    void gridClicked();
    void openLimitEditor(int row, int col, const QString& initial);
    void commitLimit();
    void cancelLimit();
    void commitSamples();
    void commitInterval();
    void typeChosen(int index);
    void togglePhase(int row, int col);
    void setCurrent(int row, int col);

    MeterParameter::MeterTable mTable;
    bool mFilling = false;
    bool mCommitting = false;
    bool mLimitOpen = false; // the limit editor holds an edit
    int mEditRow = -1;
    int mEditCol = -1;
    int mDragCol = -1;      // the column whose header was pressed
    QPoint mDragFrom;
    bool mDragging = false;
    Qt::MouseButton mPressButton = Qt::NoButton;
};
