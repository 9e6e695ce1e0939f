#pragma once

class QTableView;

// A grid whose columns share out the room its view has beyond them, so a
// grid made larger (a maximised window) shows no empty band right of its
// last column. Each column keeps the width it has when this is installed
// (a column added later, the header's default width) as its least width:
// in a smaller view the columns keep those widths and the grid scrolls.
namespace ColumnFill {

void install(QTableView* view);
// The columns' widths were set anew (a grid laid out again from its own
// widths): they become the least widths, and the room is shared out again.
// Installs the sharing where it was not yet.
void restart(QTableView* view);

} // namespace ColumnFill
