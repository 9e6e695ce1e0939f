/*
 * Filters the events of a step grid, its viewport and its header, and decides which ones the grid
 * itself still gets. A press on the viewport either switches an enable box or is sent on so that
 * the grid moves its selection, after which the window is told of the cell. The window's hold
 * flags are true while the selection moves and have their old values back before the window is
 * told. All hooks but key are called without a test, so a window must set them.
 */
#include "StepGridMouse.h"

#include "Twips.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTableView>

namespace {

// Sets flags for a scope and gives each its old value back at its end.
class Held {
public:
    explicit Held(const QList<bool*>& flags)
    {
        for (bool* f : flags) {
            mOld.append({f, *f});
            *f = true;
        }
    }
    ~Held()
    {
        // Backwards, so that a flag listed twice ends with its first value: false then true were
        // noted, and true then false are put back.
        for (auto it = mOld.crbegin(); it != mOld.crend(); ++it)
            *it->first = it->second;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    QList<std::pair<bool*, bool>> mOld;
};

} // namespace

StepGridMouse::StepGridMouse(QTableView* grid, QList<bool*> selectionHold, QList<bool*> pressHold, Window window)
    : QObject(grid), mGrid(grid), mSelectionHold(std::move(selectionHold)), mPressHold(std::move(pressHold)),
      mWindow(std::move(window))
{
    mViewport = grid->viewport();
    mHeaderViewport = grid->horizontalHeader()->viewport();
    grid->installEventFilter(this);
    mViewport->installEventFilter(this);
    mHeaderViewport->installEventFilter(this);
}

bool StepGridMouse::toggle(int row, bool wholeSelection)
{
    if (row < 0 || row >= mWindow.stepCount())
        return false;
    // The selection counts from 1 and row from 0, hence the shifts by one; with nothing selected
    // (0, 0) no row matches. With steps 2 to 4 selected and step 3 on, toggle(2, true) switches
    // all three off, whatever each was before.
    const auto [r1, r2] = mWindow.selectedRows();
    const bool enable = !mWindow.enabled(row);
    mWindow.setEnabled(row, enable);
    const bool whole = wholeSelection && row + 1 >= r1 && row + 1 <= r2;
    if (whole) {
        for (int r = r1; r <= r2; ++r)
            mWindow.setEnabled(r - 1, enable);
    }
    mWindow.toggled(whole);
    return whole;
}

void StepGridMouse::clearSelection()
{
    const Held held(mSelectionHold);
    mGrid->selectionModel()->clear();
    mGrid->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    mGrid->setFocus(Qt::MouseFocusReason);
}

bool StepGridMouse::press(QMouseEvent* m)
{
    mWindow.pressStarted();
    const QPoint at = m->position().toPoint();
    const int row = mGrid->rowAt(at.y());
    const int col = mGrid->columnAt(at.x());
    if (row < 0) {
        // The empty area below the last step.
        mWindow.noStep();
        return true;
    }
    // Measured from the column's left edge, so the box is still found when the grid is scrolled
    // sideways.
    const int x = at.x() - mGrid->columnViewportPosition(0);
    if (m->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton && col == 0
        && x < Twips::toPixels(250) && mWindow.editable()) {
        // Only a switch of the whole selection ends here, which keeps that selection; after a
        // single switch the press goes on to the grid like any other.
        if (toggle(row, m->modifiers() == Qt::ShiftModifier)) {
            mGrid->setFocus(Qt::MouseFocusReason);
            return true;
        }
    }
    // The grid moves its selection with the panel held back; then the
    // window hears of the pressed cell.
    {
        const Held selecting(mSelectionHold);
        const Held pressing(mPressHold);
        // sendEvent brings the press through eventFilter again; this flag lets it pass to the grid
        // there instead of calling press without end.
        const QScopedValueRollback forwarding(mForwarding, true);
        QCoreApplication::sendEvent(mGrid->viewport(), m);
    }
    if (m->type() == QEvent::MouseButtonDblClick && m->button() == Qt::LeftButton)
        mWindow.doubleClicked();
    else
        mWindow.pressed(row, col);
    return true;
}

bool StepGridMouse::eventFilter(QObject* watched, QEvent* e)
{
    // Only the mouse and the keys matter; what else comes (the grid and its
    // parts being taken down among it) is left alone.
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease
        && type != QEvent::KeyPress)
        return false;
    if (watched == mHeaderViewport) {
        if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            mWindow.pressStarted();
            mWindow.noStep();
            return true;
        }
        return false;
    }
    if (watched == mGrid)
        return type == QEvent::KeyPress && mWindow.key && mWindow.key(static_cast<QKeyEvent*>(e));
    if (watched != mViewport || mForwarding || type == QEvent::KeyPress)
        return false;
    auto* m = static_cast<QMouseEvent*>(e);
    if (type != QEvent::MouseButtonRelease)
        return press(m);
    if (m->button() != Qt::RightButton)
        return false;
    mWindow.menuAt(m->position().toPoint());
    return true;
}
