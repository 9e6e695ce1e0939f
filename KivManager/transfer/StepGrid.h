#pragma once

#include <functional>

class QTableWidget;

// The step grid of the read and write windows from the keyboard: it takes
// the focus with Tab, the arrow keys move its current cell, and Space acts
// on the current row as a click on its first cell would (ticking or
// unticking an optional step).
namespace StepGrid {
void letKeyboardTick(QTableWidget* grid, std::function<void(int row, int column)> click);
}
