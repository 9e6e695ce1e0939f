// Writing a phase cell of the program grid (3) or the segment grid (4):
// the value goes into the cell and every linked cell of its column, out to
// the controller in a live window, and into the shown program's or
// segment's row once the controller's read-back confirms it.
#include "frmViewEdit.h"

#include "CalTables.h"
#include "FieldEditing.h"
#include "KivError.h"
#include "PhaseCellEdit.h"
#include "PhaseGrid.h"
#include "ProgramsPage.h"
#include "SetupMap.h"
#include "WindowPageLink.h"

#include <QCoreApplication>
#include <map>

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
    pagePrograms->refreshGrids();
    PageWaitCursor wait;
    QCoreApplication::processEvents();

    Recordset* rec = recordOf(index == 3 ? QStringLiteral("Program") : QStringLiteral("Segment"));
    const std::optional<QString> number = CellNumberText(value);
    std::map<int, QString> confirmed;
    int prog = 0;
    if (!rec || !mEditable) {
        // Nothing shown to write to, or a window that changes nothing.
    } else if (!number) {
        report(KivError(KivErr::BadData, QStringLiteral("UpdateTableField"),
                        QStringLiteral("\"%1\" is not a number.").arg(value)));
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
    if (SessionTransient* t = frmTrans())
        t->UpdateGrid(mDb, mProgSel, mSegRSet.isOpen() ? &mSegRSet : nullptr, false);
    emit ProgramChanged(prog);
}
