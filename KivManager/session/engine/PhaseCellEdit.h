#pragma once

#include <QList>
#include <QString>

class PhaseGrid;

// What an edit of a phase cell of the program grid (3) or the segment grid
// (4) touches: the field key of its column, the linked rows that take the
// same value, the key argument it goes out with, and the text mirrored into
// the linked cells while the user types.
namespace PhaseCellEdit {

// "VOLT", "WAVEFORM", "PHAS" for columns 1-3 of grid 3, "VSEG", "WFSEG" for
// columns 1-2 of grid 4; empty for any other cell.
QString columnKey(int grid, int col);

// Rows 1 to the last whose cell in col is linked (state 2), hidden rows
// included, in ascending order.
QList<int> linkedRows(const PhaseGrid& g, int col);

// The key argument of the program field send for an edit of (row, col) to
// value: the column key alone when the column is linked as one value (the
// Degrees column never), key and phase for a cell that is not linked,
// otherwise every other linked phase with the value and the edited phase
// last. A segment grid edit is prefixed with "SEG,<segment>,".
QString sendKey(const PhaseGrid& g, int row, int col, const QString& value, int segment);

// The rows an edit of (row, col) writes: every linked row of the column
// when the cell is linked, else the cell's row alone.
QList<int> writtenRows(const PhaseGrid& g, int row, int col);

// Typing into a linked cell: the text shows in every other linked,
// visible cell of the column (the first hidden row ends the walk).
// Returns true when it mirrored anything.
bool mirror(PhaseGrid& g, int row, int col, const QString& text);
// Escape: the edited cell's own text, which mirroring left alone, goes
// back into every linked cell of the column.
void undoMirror(PhaseGrid& g, int row, int col);

} // namespace PhaseCellEdit
