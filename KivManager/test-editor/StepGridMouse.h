#pragma once

// The mouse on a grid of test steps, as the test sequence window and the
// test plan window both work it:
// - a left press on the header row, or a press below the last step, leaves
//   no step selected;
// - a left press on a step's enable box (the first 250 twips of the first
//   column), while the steps may be edited, switches that step; with Shift
//   and the step inside the selection, the whole selection takes its new
//   state;
// - any other press moves the grid's selection with the window's panel
//   held back, then tells the window the cell (a double click opens the
//   step instead);
// - the right button's release asks for the step menu there;
// - keys pressed in the grid go to the window first.
// The window keeps the steps; this class only asks and tells it.

#include <QList>
#include <QObject>
#include <QPoint>
#include <functional>
#include <utility>

class QKeyEvent;
class QMouseEvent;
class QTableView;

class StepGridMouse : public QObject {
public:
    struct Window {
        // Whether the enable boxes may be switched (the Allow Edit box).
        std::function<bool()> editable;
        std::function<int()> stepCount;
        std::function<bool(int row)> enabled;
        std::function<void(int row, bool enable)> setEnabled;
        // The selected rows, from 1 (0, 0 for none).
        std::function<std::pair<int, int>()> selectedRows;
        // After a switch of the enable boxes; `whole` when the selection was set.
        std::function<void(bool whole)> toggled;
        // Every press first: the window notes whether a run is on.
        std::function<void()> pressStarted;
        // A press that leaves no step selected.
        std::function<void()> noStep;
        std::function<void(int row, int col)> pressed;
        std::function<void()> doubleClicked;
        std::function<void(const QPoint& viewportPos)> menuAt;
        // True when the window took the key.
        std::function<bool(QKeyEvent*)> key;
    };

    // The hooks that read a window's list of steps (each with its `Enable`)
    // and its Allow Edit box.
    template <class Steps, class Box, class Rows>
    static void readSteps(Window& window, const Steps* steps, const Box* allowEdit, Rows selectedRows)
    {
        window.editable = [allowEdit] { return allowEdit->isChecked(); };
        window.stepCount = [steps] { return int(steps->size()); };
        window.enabled = [steps](int row) { return bool((*steps)[row].Enable); };
        window.selectedRows = std::move(selectedRows);
    }

    // `selectionHold`: the window's flags that hold its panel back while
    // the selection moves; `pressHold`: further flags held while a press
    // goes on to the grid.
    StepGridMouse(QTableView* grid, QList<bool*> selectionHold, QList<bool*> pressHold, Window window);

    // Switches the enable box of step `row` (from 0); with `wholeSelection`
    // and the row inside the selection, every selected step takes its new
    // state. True when the whole selection was set.
    bool toggle(int row, bool wholeSelection);
    // Clears the selection and the current step with the panel held back,
    // and gives the grid the keyboard.
    void clearSelection();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool press(QMouseEvent* m);

    QTableView* mGrid;
    QObject* mViewport;
    QObject* mHeaderViewport;
    QList<bool*> mSelectionHold;
    QList<bool*> mPressHold;
    Window mWindow;
    bool mForwarding = false;
};
