#include "CellListEditor.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>

CellListEditor::CellListEditor(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("cboCell"));
    hide();
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) { chosen(i); });
}

void CellListEditor::open(QTableWidget* grid, int row, int column, const QStringList& choices, Commit commit)
{
    cancel();
    if (!grid || row < 0 || column < 0 || row >= grid->rowCount() || column >= grid->columnCount())
        return;
    mGrid = grid;
    mCommit = std::move(commit);
    setParent(grid->viewport());
    const QSignalBlocker block(this);
    clear();
    addItems(choices);
    const QTableWidgetItem* item = grid->item(row, column);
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

void CellListEditor::keyPressEvent(QKeyEvent* e)
{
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
