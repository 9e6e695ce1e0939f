/*
 * Works out which cells an edit of a phase cell reaches, taking a check box state of BoxOn as the
 * mark of a linked cell. sendKey and writtenRows both draw on linkedRows, so what is sent and what
 * is stored rest on the same links; mirror and undoMirror change only cell texts.
 */
#include "PhaseCellEdit.h"

#include "CalTables.h"
#include "PhaseGrid.h"

namespace PhaseCellEdit {

QString columnKey(int grid, int col)
{
    if (grid == 3 && col >= 1 && col <= 3)
        return QStringList{QStringLiteral("VOLT"), QStringLiteral("WAVEFORM"), QStringLiteral("PHAS")}[col - 1];
    if (grid == 4 && col >= 1 && col <= 2)
        return col == 1 ? QStringLiteral("VSEG") : QStringLiteral("WFSEG");
    return {};
}

QList<int> linkedRows(const PhaseGrid& g, int col)
{
    QList<int> rows;
    for (int r = 1; r <= g.lastRow(); ++r)
        if (g.checkBoxState(r, col) == PhaseGrid::BoxOn)
            rows << r;
    return rows;
}

QString sendKey(const PhaseGrid& g, int row, int col, const QString& value, int segment)
{
    // Indexed by row number, so slot 0 stays unused and phases 1 to 3 have their own.
    bool linked[4] = {false, false, false, false};
    for (int r : linkedRows(g, col))
        linked[r] = true;
    const QString key = columnKey(g.index(), col);
    const QString arg = PhaseCellKey(key, row, value, g.columnMark(col) == 1, linked, g.lastRow());
    return g.index() == 4 ? QStringLiteral("SEG,%1,").arg(segment) + arg : arg;
}

QList<int> writtenRows(const PhaseGrid& g, int row, int col)
{
    if (g.checkBoxState(row, col) == PhaseGrid::BoxOn)
        return linkedRows(g, col);
    return {row};
}

bool mirror(PhaseGrid& g, int row, int col, const QString& text)
{
    if ((g.index() != 3 && g.index() != 4) || g.checkBoxState(row, col) != PhaseGrid::BoxOn)
        return false;
    bool any = false;
    for (int r = 1; r <= g.lastRow(); ++r) {
        if (g.rowHidden(r))
            break;
        if (r != row && g.checkBoxState(r, col) == PhaseGrid::BoxOn) {
            g.setText(r, col, text);
            any = true;
        }
    }
    return any;
}

// Relies on mirror skipping the edited row, whose text is still the old one. Hidden linked rows
// are written too, as linkedRows does not stop at them.
void undoMirror(PhaseGrid& g, int row, int col)
{
    if (g.checkBoxState(row, col) != PhaseGrid::BoxOn)
        return;
    const QString old = g.text(row, col);
    for (int r : linkedRows(g, col))
        g.setText(r, col, old);
}

} // namespace PhaseCellEdit
