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

void frmViewEdit::updatePhaseField(int index, int row, int col, const QString& value)
{
    PhaseGrid* g = phaseGrid(index);
    const QString key = PhaseCellEdit::columnKey(index, col);
    if (!g || key.isEmpty() || row < 1 || row > g->lastRow())
        return;
    auto report = [this](const KivError& e) {
        LogError(FailureText(QStringLiteral("Command Failed."), e.description()), e.number());
    };
    // The rows the edit writes, known before the cell changes.
    const QList<int> rows = PhaseCellEdit::writtenRows(*g, row, col);
    g->setText(row, col, value);
    mEngine->cells().Refresh();
    PageWaitCursor wait;
    QCoreApplication::processEvents();

    Recordset* rec = recordOf(index == 3 ? QStringLiteral("Program") : QStringLiteral("Segment"));
    const std::optional<QString> number = CellNumberText(value);
    std::map<int, QString> confirmed;
    int prog = 0;
    std::optional<QString> problem;
    if (number && rec && mEditable)
        problem = valueCheck().problem(key + QString::number(row), key + QString::number(row), *number);
    if (!rec || !mEditable) {
        // Nothing shown to write to, or a window that changes nothing.
    } else if (!number) {
        report(KivError(KivErr::BadData, QStringLiteral("UpdateTableField"),
                        QStringLiteral("\"%1\" is not a number.").arg(value)));
    } else if (problem) {
        // Outside the controller's range: nothing is sent or stored.
        report(KivError(KivErr::BadData, QStringLiteral("UpdateTableField"), *problem));
    } else if (mMode != 2) {
        for (int r : rows)
            confirmed[r] = *number;
    } else {
        BusyGuard bypass(mBypassEvent);
        const int seg = index == 4 ? rec->toInteger16(QStringLiteral("SEG")) : 0;
        Recordset* program = recordOf(QStringLiteral("Program"));
        prog = program ? program->toInteger16(QStringLiteral("Program")) : mProgSel;
        try {
            ProgDefField(prog, PhaseCellEdit::sendKey(*g, row, col, *number, seg), *number, QString());
        } catch (const KivError& e) {
            report(e);
        }
        // The read-back runs after a refused write too: the grid and the
        // cache then show what the controller holds.
        try {
            link().Wr(index == 3 ? QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(prog)
                                 : QStringLiteral(":PROG:NAME %1;:PROG:DEF SEG,%2;:PROG:DEF?").arg(prog).arg(seg));
            const QString reply = link().Rd();
            for (int r : rows) {
                const QString v = PageListValue(reply, key + QString::number(r));
                if (!v.isEmpty())
                    confirmed[r] = v;
            }
            if (confirmed.empty())
                throw KivError(KivErr::BadData, QStringLiteral("UpdateTableField"),
                               QStringLiteral("The program's definition holds no %1%2.").arg(key).arg(row));
        } catch (const KivError& e) {
            report(e);
        }
    }
    // Only a value the controller confirmed (or, in a file, the typed one)
    // is stored and announced; every other cell shows its stored value again.
    if (!confirmed.empty()) {
        try {
            rec->edit();
            for (const auto& [r, v] : confirmed)
                rec->setValue(key + QString::number(r), v);
            rec->update();
        } catch (const KivError& e) {
            if (rec->isEditing())
                rec->cancelUpdate();
            confirmed.clear();
            report(e);
        }
    }
    try {
        ShowSegmentTable();
    } catch (const KivError& e) {
        report(e);
    }
    if (confirmed.empty())
        return;
    refreshTransient();
    emit ProgramChanged(prog);
}
