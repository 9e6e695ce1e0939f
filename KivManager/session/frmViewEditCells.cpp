// The in-cell editor of the five grids, bound to the window, and the end
// of a phase cell write of the program grid (3) or the segment grid (4):
// the view's texts follow the cells the engine shows again.
#include "frmViewEdit.h"

#include "GridCellEditor.h"
#include "PhaseGrid.h"
#include "ProgramsPageView.h"

#include <QLineEdit>

void frmViewEdit::bindCellEditor()
{
    GridCellEditor::Hooks hooks;
    hooks.editable = [this] { return isVisible() && !mGridLocked && mEditable; };
    hooks.phaseGrid = [this](int index) { return mEngine->cells().grid(index); };
    hooks.phaseCellsChanged = [this] { mEngine->cells().Refresh(); };
    hooks.commit = [this](int index, int row, int col, const QString& text) { UpdateTableField(index, row, col, text); };
    mCellEditor = new GridCellEditor(this, mTable, std::move(hooks));
}

QLineEdit* frmViewEdit::txtCellEdit() const { return mCellEditor->txtCellEdit(); }
void frmViewEdit::txtCellEdit_LostFocus() { mCellEditor->txtCellEdit_LostFocus(); }
void frmViewEdit::phaseCellWritten(int program, bool changed) { mProgramsView->phaseCellWritten(program, changed); }
