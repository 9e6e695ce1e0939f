/*
 * Edits one table cell in a line edit that floats over it in the viewport. open() loads the box,
 * and an edit ends through commitPending() or cancel(), which clear mOpen before hiding, so the
 * focus loss that hiding causes cannot end it twice. The box does not write the cell itself; the
 * text goes to the commit callback. installKeys() connects the same steps to a grid's keyboard
 * handling.
 */
#include "CellTextEditor.h"

#include "GridKeys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTableWidget>

CellTextEditor::CellTextEditor(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("txtCell"));
    hide();
}

void CellTextEditor::open(QTableWidget* grid, int row, int column, Qt::Alignment alignment, const QString& first,
                          Commit commit)
{
    // An earlier edit is committed even when the new cell turns out invalid; its callback runs
    // before this cell's text is read.
    commitPending();
    if (!grid || row < 0 || column < 0 || row >= grid->rowCount() || column >= grid->columnCount())
        return;
    mGrid = grid;
    mRow = row;
    mColumn = column;
    mCommit = std::move(commit);
    const QTableWidgetItem* item = grid->item(row, column);
    mSaved = item ? item->text() : QString();
    setParent(grid->viewport());
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    setGeometry(cell);
    setAlignment(alignment | Qt::AlignVCenter);
    // With "12" in the cell, typing 5 starts the box at "5"; an empty first keeps "12" and selects
    // it, so typing replaces it.
    setText(first.isEmpty() ? mSaved : first);
    if (first.isEmpty())
        selectAll();
    mOpen = true;
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void CellTextEditor::commitPending()
{
    if (!mOpen)
        return;
    mOpen = false;
    const QString text = this->text();
    Commit commit = std::move(mCommit);
    mCommit = nullptr;
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus && mGrid)
        mGrid->setFocus(Qt::OtherFocusReason);
    if (commit)
        commit(text);
}

void CellTextEditor::cancel()
{
    if (!mOpen)
        return;
    mOpen = false;
    mCommit = nullptr;
    setText(mSaved);
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus && mGrid)
        mGrid->setFocus(Qt::OtherFocusReason);
}

void CellTextEditor::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // A popup (the box's own menu) takes the focus only for a moment.
    if (e->reason() != Qt::PopupFocusReason)
        commitPending();
}

void CellTextEditor::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commitPending();
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void CellTextEditor::installKeys(QTableWidget* grid, CellTextEditor* editor,
                                 std::function<bool(int row, int column, const QString& first)> opens)
{
    GridKeys::Editor keys;
    QPointer<QTableWidget> g(grid);
    // Weak pointers, since the grid's key handlers may outlive the editor.
    QPointer<CellTextEditor> ed(editor);
    keys.begin = [opens](const QModelIndex& cell, const QString& first) {
        return cell.isValid() && opens(cell.row(), cell.column(), first);
    };
    keys.commit = [ed](bool) {
        if (ed)
            ed->commitPending();
        return true;
    };
    keys.cancel = [ed] {
        if (ed)
            ed->cancel();
    };
    // One editor can serve several grids, so it counts as open only for the grid it lies on.
    keys.open = [ed, g]() -> QWidget* { return ed && g && ed->isOpen() && ed->grid() == g ? ed.data() : nullptr; };
    GridKeys::install(grid, keys);
}
