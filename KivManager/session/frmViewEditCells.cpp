// The in-cell editor of the five grids, and writing a phase cell of the
// program grid (3) or the segment grid (4): the value goes into the cell
// and every linked cell of its column, out to the controller in a live
// window, and into the shown program's or segment's row once the
// controller's read-back confirms it.
#include "frmViewEdit.h"

#include "CalTables.h"
#include "FieldEditing.h"
#include "KivError.h"
#include "PhaseCellEdit.h"
#include "PhaseGrid.h"
#include "PhaseGridView.h"
#include "ProgramsPage.h"
#include "SettingsLoad.h"
#include "SetupMap.h"
#include "Twips.h"
#include "WindowPageLink.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <map>

namespace {
// Passes the editor's key and focus events to the window's handlers.
class CellEditEvents : public QObject {
public:
    CellEditEvents(QObject* parent, std::function<bool(QEvent*)> f) : QObject(parent), handle(std::move(f)) {}
    bool eventFilter(QObject*, QEvent* e) override { return handle(e); }
    std::function<bool(QEvent*)> handle;
};
} // namespace

void frmViewEdit::bindCellEditor()
{
    mTxtCellEdit = new QLineEdit(this);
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
        mTable[size_t(g)]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(mTable[size_t(g)], &QAbstractItemView::clicked, this, [this, g] { table_Click(g); });
    }
}

QString frmViewEdit::gridCellText(int index, int row, int col) const
{
    if (const PhaseGrid* g = phaseGrid(index))
        return g->text(row, col);
    // The calibration grids number their rows as the phase grids do: row 0
    // is the heading.
    const auto* t = qobject_cast<QTableWidget*>(mTable[size_t(index)]);
    if (t && row == 0) {
        const QTableWidgetItem* h = t->horizontalHeaderItem(col);
        return h ? h->text() : QString();
    }
    const QTableWidgetItem* i = t ? t->item(row - 1, col) : nullptr;
    return i ? i->text() : QString();
}

void frmViewEdit::setGridCellText(int index, int row, int col, const QString& text)
{
    if (PhaseGrid* g = phaseGrid(index)) {
        g->setText(row, col, text);
        mEngine->cells().Refresh();
        return;
    }
    auto* t = qobject_cast<QTableWidget*>(mTable[size_t(index)]);
    if (t && row >= 1 && row <= t->rowCount() && col >= 0 && col < t->columnCount()) {
        if (!t->item(row - 1, col))
            t->setItem(row - 1, col, new QTableWidgetItem);
        t->item(row - 1, col)->setText(text);
    }
}

void frmViewEdit::table_Click(int index)
{
    if (!isVisible() || mGridLocked || !mEditable || index < 0 || index > 4)
        return;
    QTableView* view = mTable[size_t(index)];
    const QModelIndex at = view->currentIndex();
    if (!at.isValid())
        return;
    const int row = at.row(), col = at.column();
    bool gray = false;
    if (const PhaseGrid* g = phaseGrid(index)) {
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
    const QPoint topLeft = view->viewport()->mapTo(this, cell.topLeft());
    mTxtCellEdit->setGeometry(topLeft.x() + Twips::toPixels(300), topLeft.y() + Twips::toPixels(45),
                             std::max(1, cell.width() - Twips::toPixels(300)),
                             std::max(1, cell.height() - Twips::toPixels(45)));
    mEditTable = index;
    // Rows as UpdateTableField counts them: the calibration grids show
    // their heading row as the header, so their first row is row 1.
    mEditRow = phaseGrid(index) ? row : row + 1;
    mEditCol = col;
    if (gray)
        return;
    mTxtCellEdit->setText(gridCellText(index, mEditRow, col));
    mTxtCellEdit->show();
    mTxtCellEdit->raise();
    mTxtCellEdit->selectAll();
    mTxtCellEdit->setFocus(Qt::OtherFocusReason);
}

void frmViewEdit::txtCellEdit_KeyUp()
{
    if (!mTxtCellEdit->isVisible() || (mEditTable != 3 && mEditTable != 4))
        return;
    if (PhaseCellEdit::mirror(*phaseGrid(mEditTable), mEditRow, mEditCol, mTxtCellEdit->text()))
        mEngine->cells().Refresh();
}

bool frmViewEdit::txtCellEdit_KeyPress(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With the cell emptied first, Enter commits even an unchanged text.
        setGridCellText(mEditTable, mEditRow, mEditCol, QString());
        mTable[size_t(mEditTable)]->setFocus(Qt::OtherFocusReason);
        // A window that is not active gets no focus change: commit here.
        txtCellEdit_LostFocus();
        return true;
    }
    if (key == Qt::Key_Escape) {
        mTxtCellEdit->hide();
        mTable[size_t(mEditTable)]->setFocus(Qt::OtherFocusReason);
        if (PhaseGrid* g = phaseGrid(mEditTable)) {
            PhaseCellEdit::undoMirror(*g, mEditRow, mEditCol);
            mEngine->cells().Refresh();
        }
        return true;
    }
    return false;
}

void frmViewEdit::txtCellEdit_LostFocus()
{
    if (!mTxtCellEdit->isVisible() || mEditTable < 0)
        return;
    const QString text = mTxtCellEdit->text();
    // An emptied cell is no value: it is refused like any other text that
    // is no number, and the cell shows its value again.
    if (text != gridCellText(mEditTable, mEditRow, mEditCol) || text.trimmed().isEmpty())
        UpdateTableField(mEditTable, mEditRow, mEditCol, text);
    else
        mTxtCellEdit->hide();
}

void frmViewEdit::phaseCellWritten(int program, bool changed)
{
    // The view's texts follow the cells the engine shows again.
    if (mProgRSet.isOpen()) {
        const ProgramView::PhaseTexts& t = mEngine->cells().texts();
        mProgramStr = t.program;
        mSegmentStr = t.segment;
        appendViewTextTails();
    }
    if (!changed)
        return;
    refreshTransient();
    emit ProgramChanged(program);
}
