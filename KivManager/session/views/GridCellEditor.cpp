#include "GridCellEditor.h"

#include "GridKeys.h"
#include "PhaseCellEdit.h"
#include "PhaseGrid.h"
#include "SettingsLoad.h"
#include "Twips.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

namespace {
// Passes the editor's key and focus events to the editor's handlers.
class CellEditEvents : public QObject {
public:
    CellEditEvents(QObject* parent, std::function<bool(QEvent*)> f) : QObject(parent), handle(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override { return handle(e); }
    std::function<bool(QEvent*)> handle;
};
} // namespace

GridCellEditor::GridCellEditor(QWidget* window, const std::array<QTableView*, 5>& grids, Hooks hooks)
    : QObject(window), mWindow(window), mGrids(grids), mHooks(std::move(hooks))
{
    mTxtCellEdit = new QLineEdit(window);
    mTxtCellEdit->setObjectName(QStringLiteral("txtCellEdit"));
    mTxtCellEdit->hide();
    mTxtCellEdit->installEventFilter(new CellEditEvents(mTxtCellEdit, [this](QEvent* e) {
        switch (e->type()) {
        case QEvent::KeyPress:
            return txtCellEdit_KeyPress(static_cast<QKeyEvent*>(e)->key());
        case QEvent::KeyRelease:
            txtCellEdit_KeyUp();
            return false;
        case QEvent::FocusOut:
            txtCellEdit_LostFocus();
            return false;
        default:
            return false;
        }
    }));
    for (int g = 0; g < 5; ++g) {
        mGrids[size_t(g)]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(mGrids[size_t(g)], &QAbstractItemView::clicked, this, [this, g] { table_Click(g); });
        // F2 opens the editor over the current cell, as a click on it does.
        mGrids[size_t(g)]->installEventFilter(new CellEditEvents(mGrids[size_t(g)], [this, g](QEvent* e) {
            if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F2)
                return false;
            table_Click(g);
            return true;
        }));
        // The shared grid keys count the editor laid over this grid as part
        // of it: leaving the grid or turning the window's page commits it as
        // its loss of focus does (an unchanged text writes nothing).
        GridKeys::Editor keys;
        keys.open = [this, g]() -> QWidget* {
            return mEditTable == g && mTxtCellEdit->isVisible() ? mTxtCellEdit : nullptr;
        };
        keys.commit = [this](bool enter) {
            if (enter)
                txtCellEdit_KeyPress(Qt::Key_Return);
            else
                txtCellEdit_LostFocus();
            return !mTxtCellEdit->isVisible();
        };
        keys.cancel = [this] { txtCellEdit_KeyPress(Qt::Key_Escape); };
        GridKeys::install(mGrids[size_t(g)], std::move(keys));
    }
}

void GridCellEditor::hide()
{
    mTxtCellEdit->hide();
}

QString GridCellEditor::gridCellText(int index, int row, int col) const
{
    if (const PhaseGrid* g = mHooks.phaseGrid(index))
        return g->text(row, col);
    // The calibration grids number their rows as the phase grids do: row 0
    // is the heading.
    const auto* t = qobject_cast<QTableWidget*>(mGrids[size_t(index)]);
    if (t && row == 0) {
        const QTableWidgetItem* h = t->horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* i = t ? t->item(row - 1, col) : nullptr;
    return i ? i->text() : QString();
}

void GridCellEditor::setGridCellText(int index, int row, int col, const QString& text)
{
    if (PhaseGrid* g = mHooks.phaseGrid(index)) {
        g->setText(row, col, text);
        mHooks.phaseCellsChanged();
        return;
    }
    auto* t = qobject_cast<QTableWidget*>(mGrids[size_t(index)]);
    if (t && row >= 1 && row <= t->rowCount() && col >= 0 && col < t->columnCount()) {
        if (!t->item(row - 1, col))
            t->setItem(row - 1, col, new QTableWidgetItem);
        t->item(row - 1, col)->setText(text);
    }
}

void GridCellEditor::table_Click(int index)
{
    if (!mHooks.editable() || index < 0 || index > 4)
        return;
    QTableView* view = mGrids[size_t(index)];
    const QModelIndex at = view->currentIndex();
    if (!at.isValid())
        return;
    const int row = at.row(), col = at.column();
    bool gray = false;
    if (const PhaseGrid* g = mHooks.phaseGrid(index)) {
        // Row 0 holds the headings (a link toggle makes it current) and
        // column 0 the phase names.
        if (row == 0 || col == 0)
            return;
        gray = g->gray(row, col);
    } else {
        const auto* t = qobject_cast<QTableWidget*>(view);
        const QTableWidgetItem* i = t ? t->item(row, col) : nullptr;
        gray = !i || !(i->flags() & Qt::ItemIsEditable) || i->foreground().color() == kGrayText;
    }
    // Over the cell, leaving its first 300 twips for the link picture.
    const QRect cell = view->visualRect(at);
    const QPoint topLeft = view->viewport()->mapTo(mWindow, cell.topLeft());
    mTxtCellEdit->setGeometry(topLeft.x() + Twips::toPixels(300), topLeft.y() + Twips::toPixels(45),
                             std::max(1, cell.width() - Twips::toPixels(300)),
                             std::max(1, cell.height() - Twips::toPixels(45)));
    mEditTable = index;
    // Rows as UpdateTableField counts them: the calibration grids show
    // their heading row as the header, so their first row is row 1.
    mEditRow = mHooks.phaseGrid(index) ? row : row + 1;
    mEditCol = col;
    if (gray)
        return;
    mTxtCellEdit->setText(gridCellText(index, mEditRow, col));
    mTxtCellEdit->show();
    mTxtCellEdit->raise();
    mTxtCellEdit->selectAll();
    mTxtCellEdit->setFocus(Qt::OtherFocusReason);
}

void GridCellEditor::txtCellEdit_KeyUp()
{
    if (!mTxtCellEdit->isVisible() || (mEditTable != 3 && mEditTable != 4))
        return;
    if (PhaseCellEdit::mirror(*mHooks.phaseGrid(mEditTable), mEditRow, mEditCol, mTxtCellEdit->text()))
        mHooks.phaseCellsChanged();
}

bool GridCellEditor::txtCellEdit_KeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With the cell emptied first, Enter commits even an unchanged text.
        setGridCellText(mEditTable, mEditRow, mEditCol, QString());
        mGrids[size_t(mEditTable)]->setFocus(Qt::OtherFocusReason);
        // A window that is not active gets no focus change: commit here.
        txtCellEdit_LostFocus();
        return true;
    }
    if (key == Qt::Key_Escape) {
        mTxtCellEdit->hide();
        mGrids[size_t(mEditTable)]->setFocus(Qt::OtherFocusReason);
        if (PhaseGrid* g = mHooks.phaseGrid(mEditTable)) {
            PhaseCellEdit::undoMirror(*g, mEditRow, mEditCol);
            mHooks.phaseCellsChanged();
        }
        return true;
    }
    return false;
}

void GridCellEditor::txtCellEdit_LostFocus()
{
    if (!mTxtCellEdit->isVisible() || mEditTable < 0)
        return;
    const QString text = mTxtCellEdit->text();
    // An emptied cell is no value: it is refused like any other text that
    // is no number, and the cell shows its value again.
    if (text != gridCellText(mEditTable, mEditRow, mEditCol) || text.trimmed().isEmpty())
        mHooks.commit(mEditTable, mEditRow, mEditCol, text);
    else
        mTxtCellEdit->hide();
}
