#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>

class PhaseGrid;
class QLineEdit;
class QTableView;
class QWidget;

// The in-cell editor of the session window's five grids: the calibration
// grids 0 to 2 (table widgets, their heading row the header) and the phase
// grids 3 and 4 (views over the shown program's and segment's cells). A
// click, or F2, opens it over the current cell (not on headings, names or gray
// cells, nor while the window edits nothing); typing into a linked phase
// cell shows the text in the other linked cells; Enter or a focus loss
// commits it, Escape drops it and the mirrored texts.
class GridCellEditor : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Whether a click may open the editor now.
        std::function<bool()> editable;
        // The phase grid of grid 3 or 4 (nullptr for the others).
        std::function<PhaseGrid*(int index)> phaseGrid;
        // The phase cells changed: their views show them afresh.
        std::function<void()> phaseCellsChanged;
        // A changed text is written (UpdateTableField).
        std::function<void(int index, int row, int col, const QString& text)> commit;
    };
    // The editor is a child of `window`, over the grids.
    GridCellEditor(QWidget* window, const std::array<QTableView*, 5>& grids, Hooks hooks);

    QLineEdit* txtCellEdit() const { return mTxtCellEdit; }
    // Hides the editor (a write is under way).
    void hide();

    void table_Click(int index);
    bool txtCellEdit_KeyPress(int key);
    void txtCellEdit_KeyUp();
    void txtCellEdit_LostFocus();

private:
    QString gridCellText(int index, int row, int col) const;
    void setGridCellText(int index, int row, int col, const QString& text);
    QWidget* mWindow;
    std::array<QTableView*, 5> mGrids;
    Hooks mHooks;
    QLineEdit* mTxtCellEdit = nullptr;
    int mEditTable = -1, mEditRow = 0, mEditCol = 0;  // the cell under edit
};
