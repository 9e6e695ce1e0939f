/*
 * Makes a step grid usable from the keyboard by watching its key presses with an event filter. A
 * plain Space on a current row is passed to the same callback that serves a mouse click; other
 * events go on to the grid untouched.
 */
#include "StepGrid.h"

#include <QKeyEvent>
#include <QTableWidget>

namespace {
class SpaceTicks : public QObject {
public:
    SpaceTicks(QTableWidget* grid, std::function<void(int, int)> click)
        : QObject(grid), mGrid(grid), mClick(std::move(click))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == mGrid && e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Space && k->modifiers() == Qt::NoModifier && mGrid->currentRow() >= 0) {
                // The click moves the current cell away; the keyboard user
                // stays on the step.
                const int row = mGrid->currentRow();
                mClick(row, 0);
                mGrid->setCurrentCell(row, 0);
                // True ends the event here, so the grid does not handle the Space as well.
                return true;
            }
        }
        return false;
    }

private:
    QTableWidget* mGrid;
    std::function<void(int, int)> mClick;
};
} // namespace

namespace StepGrid {
void letKeyboardTick(QTableWidget* grid, std::function<void(int, int)> click)
{
    grid->setFocusPolicy(Qt::StrongFocus);
    grid->setTabKeyNavigation(false);  // Tab leaves the grid for the buttons
    // Row 0 holds the headings and -1 means no current cell, so both start at the first step.
    if (grid->currentRow() < 1)
        grid->setCurrentCell(1, 0);
    // The grid is the filter's parent and deletes it, so the callback must stay valid as long as
    // the grid lives.
    grid->installEventFilter(new SpaceTicks(grid, std::move(click)));
}
} // namespace StepGrid
