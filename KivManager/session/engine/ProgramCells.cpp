/*
 * Routes cell reads and changes to the grid with the given number and tells the views by signal.
 * Changes made here write the grid first and emit Changed afterwards, so a view that redraws reads
 * the new state. LinksChanged is added only for a click, not for LinkColumn or SetLinkPicture. The
 * changing methods ignore a number other than 3 or 4.
 */
#include "ProgramCells.h"

#include "KivError.h"

ProgramCells::ProgramCells(QObject* parent) : QObject(parent) {}

PhaseGrid* ProgramCells::grid(int index)
{
    return index == 3 ? &mProgram : index == 4 ? &mSegment : nullptr;
}

const PhaseGrid* ProgramCells::grid(int index) const
{
    return index == 3 ? &mProgram : index == 4 ? &mSegment : nullptr;
}

int ProgramCells::CheckBoxState(int index, int row, int col) const
{
    // Checked here because grids 0 to 2 have no PhaseGrid that could do it.
    if (index < 0 || index > 4 || row < 0 || row > 3 || col < 0 || col > 3)
        throw KivError(9, QStringLiteral("CheckBoxState"), QStringLiteral("Subscript out of range"));
    const PhaseGrid* g = grid(index);
    return g ? g->checkBoxState(row, col) : 0;
}

void ProgramCells::TableLinkClick(int index, int row, int col)
{
    PhaseGrid* g = grid(index);
    if (!g)
        return;
    // A cell outside the grid throws; a column without link pictures (the
    // phase labels) takes no click.
    (void)g->checkBoxState(row, col);
    if (!g->linkColumnAt(col) || !g->tableLinkClick(row, col))
        return;
    emit Changed();
    emit LinksChanged();
}

void ProgramCells::LinkColumn(int index, int col, bool link)
{
    if (PhaseGrid* g = grid(index)) {
        g->linkColumn(col, link);
        emit Changed();
    }
}

void ProgramCells::SetLinkPicture(int index, int state, int row, int col)
{
    if (PhaseGrid* g = grid(index)) {
        g->setLinkPicture(state, row, col);
        emit Changed();
    }
}

bool ProgramCells::linkState(int index, int col) const
{
    const PhaseGrid* g = grid(index);
    // Unlike CheckBoxState, this answers false for a bad grid or column instead of throwing; the
    // column test keeps columnMark from raising the error.
    return g && col >= 0 && col <= 3 && g->columnMark(col) == 1;
}

ProgramView::PhaseTexts ProgramCells::Show(int form, const Recordset& program, const Recordset* segment)
{
    // Kept as a member so that texts() can hand out the heads until the next Show.
    mTexts = ProgramView::ShowSegmentTable(mProgram, mSegment, form, program, segment);
    emit Changed();
    return mTexts;
}
