#pragma once

#include "PhaseGrid.h"
#include "ProgramView.h"

#include <QObject>

class Recordset;

// The phase cells of the shown program (grid 3) and segment (grid 4): their
// texts and their links, which every window over the session shows and
// changes through here. Views redraw on Changed; a link the user switched
// raises LinksChanged, on which windows repaint their link marks.
class ProgramCells : public QObject {
    Q_OBJECT
public:
    explicit ProgramCells(QObject* parent = nullptr);

    PhaseGrid& program() { return mProgram; }
    PhaseGrid& segment() { return mSegment; }
    const PhaseGrid& program() const { return mProgram; }
    const PhaseGrid& segment() const { return mSegment; }
    // Grid 3 or 4; nullptr for any other number.
    PhaseGrid* grid(int index);
    const PhaseGrid* grid(int index) const;

    // The link state of a cell (see PhaseGrid); 0 for the grids 0 to 2,
    // which have no links. An index, row or column outside the grids
    // throws KivError.
    int CheckBoxState(int index, int row, int col) const;
    // A click on the link picture of a cell or a heading; LinksChanged
    // follows when it switched a link. A column without link pictures
    // takes no click; a cell outside the grid throws KivError.
    void TableLinkClick(int index, int row, int col);
    // Links or unlinks a whole column.
    void LinkColumn(int index, int col, bool link);
    void SetLinkPicture(int index, int state, int row, int col);
    // Whether the column is linked as a whole.
    bool linkState(int index, int col) const;

    // Shows the program row and, when given, the segment row of the
    // settings file for an output form of 1 to 3 phases.
    ProgramView::PhaseTexts Show(int form, const Recordset& program, const Recordset* segment);
    // The heads of the program and segment texts of the last Show.
    const ProgramView::PhaseTexts& texts() const { return mTexts; }
    // The views show the cells afresh.
    void Refresh() { emit Changed(); }

signals:
    void Changed();
    void LinksChanged();

private:
    PhaseGrid mProgram{3, 4};
    PhaseGrid mSegment{4, 3};
    ProgramView::PhaseTexts mTexts;
};
