/*
 * Edits the values in column 1 of a grid through one text box and one drop-down list that are laid
 * over the cell being edited. Clicks and the callbacks given to GridKeys both reach open(), which
 * picks the editor by the row's type; check boxes are toggled in the model without an editor.
 * Storing hangs on the focus: the event filter sees an editor's FocusOut and calls endText() or
 * endList(), so ending an edit from the keyboard is a matter of moving the focus. mRow holds the
 * row being edited and is -1 between edits.
 */
#include "InputGridEditors.h"

#include "GridKeys.h"
#include "PromptInput.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>

InputGridEditors::InputGridEditors(QTableView* grid, InputGridModel* model, std::function<void()> defaultFocus)
    : QObject(grid), mGrid(grid), mModel(model), mDefaultFocus(std::move(defaultFocus))
{
    // The editors are children of the viewport, so a cell's visualRect() serves as their geometry
    // without conversion.
    txtEdit = new QLineEdit(grid->viewport());
    txtEdit->setObjectName(QStringLiteral("txtEdit"));
    txtEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    txtEdit->hide();
    txtEdit->installEventFilter(this);
    cboEdit = new QComboBox(grid->viewport());
    cboEdit->setObjectName(QStringLiteral("cboEdit"));
    cboEdit->hide();
    cboEdit->installEventFilter(this);
    mViewport = grid->viewport();
    mViewport->installEventFilter(this);

    // A click on a value opens its editor.
    connect(grid, &QTableView::clicked, this, [this](const QModelIndex& cell) {
        if (cell.isValid() && cell.column() == 1)
            open(cell.row(), QString());
    });

    GridKeys::Editor keys;
    keys.begin = [this](const QModelIndex& cell, const QString& first) {
        if (!cell.isValid())
            return false;
        if (mModel->row(cell.row()).type == int(InputItemType::Checkbox)) {
            // Space (or F2) on a check box's row is its click.
            if (first.isEmpty() || first == QStringLiteral(" "))
                return mModel->toggleCheck(cell.row());
            // Other typed text neither toggles a check box nor opens an editor on its row.
            return false;
        }
        return open(cell.row(), first);
    };
    // Nothing is stored here: giving the grid the focus takes it from the editor, and that
    // FocusOut stores the value.
    keys.commit = [this](bool) {
        if (mGrid)
            mGrid->setFocus(Qt::OtherFocusReason);
        return true;
    };
    // The old text must be back before the focus moves, because losing the focus stores whatever
    // the box then holds.
    keys.cancel = [this] {
        if (txtEdit->isVisible())
            txtEdit->setText(mBefore);
        if (mDefaultFocus)
            mDefaultFocus();
    };
    keys.open = [this]() -> QWidget* {
        if (txtEdit->isVisible())
            return txtEdit;
        if (cboEdit->isVisible())
            return cboEdit;
        return nullptr;
    };
    GridKeys::install(grid, keys);
}

bool InputGridEditors::open(int row, const QString& first)
{
    if (!mGrid || row < 0 || row >= mModel->rowCount())
        return false;
    switch (InputItemType(mModel->row(row).type)) {
    case InputItemType::Textbox:
        openText(row, first);
        return true;
    case InputItemType::Listbox:
        openList(row);
        return true;
    default:
        return false;
    }
}

void InputGridEditors::openText(int row, const QString& first)
{
    mRow = row;
    mColumn = 1;
    const QModelIndex cell = mModel->index(row, 1);
    // Making the cell current can scroll the grid, so the cell's rectangle is read only after
    // this.
    mGrid->setCurrentIndex(cell);
    txtEdit->setGeometry(mGrid->visualRect(cell));
    mBefore = mModel->row(row).shown;
    // A typed first character replaces the old value, as "7" over "12" starts with "7"; without
    // one the old value is shown and selected whole, so that typing still replaces it.
    txtEdit->setText(first.isEmpty() ? mBefore : first);
    txtEdit->show();
    txtEdit->raise();
    if (first.isEmpty())
        txtEdit->selectAll();
    txtEdit->setFocus(Qt::OtherFocusReason);
}

void InputGridEditors::openList(int row)
{
    mRow = row;
    mColumn = 1;
    const QModelIndex cell = mModel->index(row, 1);
    mGrid->setCurrentIndex(cell);
    const QRect r = mGrid->visualRect(cell);
    // A row lower than the list's natural height would cut it off: a 20 pixel row with a hint of
    // 24 gives 24.
    cboEdit->setGeometry(r.x(), r.y(), r.width(), std::max(r.height(), cboEdit->sizeHint().height()));
    int selected = -1;
    const QStringList choices = mModel->choices(row, &selected);
    cboEdit->clear();
    cboEdit->addItems(choices);
    cboEdit->setCurrentIndex(selected);
    cboEdit->setProperty("Tag", QString::number(selected));
    cboEdit->show();
    cboEdit->raise();
    cboEdit->setFocus(Qt::OtherFocusReason);
}

void InputGridEditors::endText()
{
    if (!txtEdit->isVisible() || mRow < 0)
        return;
    const int row = mRow;
    // Cleared before the model is called and the box hidden, so that a further FocusOut on the way
    // stops at the check above and the text is stored once.
    mRow = mColumn = -1;
    // The model hands back a text of its own for the entered one; lastText() reports that, not the
    // raw entry.
    mLastText = mModel->setEditedText(row, txtEdit->text());
    txtEdit->hide();
}

void InputGridEditors::endList()
{
    if (!cboEdit->isVisible() || mRow < 0)
        return;
    const int row = mRow;
    mRow = mColumn = -1;
    // Without a chosen entry the cell keeps its value.
    if (cboEdit->currentIndex() >= 0)
        mModel->setShownText(row, cboEdit->currentText());
    cboEdit->hide();
}

bool InputGridEditors::eventFilter(QObject* watched, QEvent* e)
{
    const auto passing = [this](const QFocusEvent* f) {
        // The list's own drop-down, a menu or another application takes the
        // focus only for a while: the edit goes on.
        return f->reason() == Qt::PopupFocusReason || f->reason() == Qt::ActiveWindowFocusReason
               || cboEdit->view()->isVisible();
    };
    if (e->type() == QEvent::FocusOut && !passing(static_cast<QFocusEvent*>(e))) {
        if (watched == txtEdit)
            endText();
        else if (watched == cboEdit)
            endList();
    } else if (watched == txtEdit && e->type() == QEvent::KeyPress) {
        // Enter ends the edit; Escape first puts the text back (also when
        // the grid's keys did not see the key).
        auto* k = static_cast<QKeyEvent*>(e);
        // The key is consumed here; the move of the focus that follows ends the edit through the
        // FocusOut branch with the old text.
        if (k->key() == Qt::Key_Escape) {
            txtEdit->setText(mBefore);
            if (mDefaultFocus)
                mDefaultFocus();
            return true;
        }
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (mDefaultFocus)
                mDefaultFocus();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonPress && watched == mViewport && mGrid) {
        // Any button on a check box's value toggles it before the grid acts.
        const QModelIndex cell = mGrid->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
        if (cell.isValid() && cell.column() == 1)
            mModel->toggleCheck(cell.row());
    }
    return QObject::eventFilter(watched, e);
}
