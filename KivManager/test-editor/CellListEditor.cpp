/*
 * Keeps one combo box that is moved into a table's viewport and laid over the cell being edited.
 * open() cancels an earlier edit and stores the commit callback; chosen() hands the picked text to
 * it, while cancel() drops it. Both clear mOpen before hiding, so a cancel() caused by the focus
 * change returns at once. setErase() must follow open(), which clears the erase action.
 */
#include "CellListEditor.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

CellListEditor::CellListEditor(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("cboCell"));
    hide();
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { chosen(i); });
    view()->installEventFilter(this);
}

void CellListEditor::open(QTableWidget* grid, int row, int column, const QStringList& choices, Commit commit)
{
    cancel();
    if (!grid || row < 0 || column < 0 || row >= grid->rowCount() || column >= grid->columnCount())
        return;
    mGrid = grid;
    mCommit = std::move(commit);
    mErase = nullptr;
    setParent(grid->viewport());
    const QSignalBlocker block(this);
    clear();
    addItems(choices);
    const QTableWidgetItem* item = grid->item(row, column);
    // No exact, case-sensitive match gives -1, so the list opens with nothing chosen.
    setCurrentIndex(findText(item ? item->text() : QString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    QRect cell = grid->visualRect(grid->model()->index(row, column));
    cell.setHeight(std::max(cell.height(), sizeHint().height()));
    setGeometry(cell);
    mOpen = true;
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    showPopup();
}

void CellListEditor::chosen(int index)
{
    if (!mOpen || index < 0)
        return;
    mOpen = false;
    const QString text = itemText(index);
    // Moved out first, so a callback that opens the editor again does not lose its new commit.
    Commit commit = std::move(mCommit);
    mCommit = nullptr;
    hide();
    if (mGrid)
        mGrid->setFocus(Qt::OtherFocusReason);
    if (commit)
        commit(text);
}

void CellListEditor::cancel()
{
    if (!mOpen)
        return;
    mOpen = false;
    mCommit = nullptr;
    mErase = nullptr;
    // Read before hiding, because a hidden widget has no focus left to hand back.
    const bool hadFocus = hasFocus();
    hidePopup();
    hide();
    if (hadFocus && mGrid)
        mGrid->setFocus(Qt::OtherFocusReason);
}

void CellListEditor::focusOutEvent(QFocusEvent* e)
{
    QComboBox::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason && !view()->isVisible())
        cancel();
}

bool CellListEditor::eventFilter(QObject* watched, QEvent* e)
{
    // Delete in the dropped list acts as in the closed one.
    if (watched == view() && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete
        && mErase) {
        keyPressEvent(static_cast<QKeyEvent*>(e));
        return true;
    }
    return QComboBox::eventFilter(watched, e);
}

void CellListEditor::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Delete && mOpen && mErase) {
        // Taken before cancel(), which clears mErase; the action then runs with the list closed.
        const std::function<void()> erase = std::move(mErase);
        cancel();
        erase();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        chosen(currentIndex());
        return;
    }
    QComboBox::keyPressEvent(e);
}
