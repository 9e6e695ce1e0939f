// The phase cells of the shown program held by the engine: filled from the
// settings file of a live session on the simulator, their links switched
// by clicks and whole columns, and every view told.
#include "ProgramCells.h"
#include "Database.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "ProgramEditing.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {
// The live demo KIV-7 with its program 0 shown for a three-phase form.
struct ShownProgram {
    EngineOnLink e{DemoControllers::file("KIV-7")};
    ProgramCells& cells = e.engine.cells();
    ShownProgram()
    {
        e.engine.database() = Database::open(DemoControllers::file("KIV-7"));
        Recordset p0 = ProgramEditing(e.engine, &e.link).ProgramRow(0);
        cells.Show(3, p0, nullptr);
        // The links a session starts with: volts and waveform as one value.
        cells.LinkColumn(3, 1, true);
        cells.LinkColumn(3, 2, true);
        cells.LinkColumn(3, 3, false);
    }
    int state(int row, int col) const { return cells.CheckBoxState(3, row, col); }
};
} // namespace

TEST(EngineProgramCells, TheShownProgramFillsTheCellsAndClicksSwitchItsLinks)
{
    ShownProgram s;
    EXPECT_EQ(s.cells.program().text(0, 1), QStringLiteral("Volts"));
    EXPECT_FALSE(s.cells.program().text(1, 1).isEmpty());
    EXPECT_FALSE(s.cells.program().rowHidden(3));
    QSignalSpy changed(&s.cells, &ProgramCells::Changed);
    QSignalSpy links(&s.cells, &ProgramCells::LinksChanged);

    // A phase's mark unlinks that phase alone; its heading then shows the
    // column as no longer linked as one.
    s.cells.TableLinkClick(3, 2, 1);
    EXPECT_EQ(s.state(2, 1), PhaseGrid::BoxOff);
    EXPECT_EQ(s.state(1, 1), PhaseGrid::BoxOn);
    EXPECT_EQ(s.state(3, 1), PhaseGrid::BoxOn);
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // The heading links the whole column again.
    s.cells.TableLinkClick(3, 0, 1);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(s.state(r, 1), PhaseGrid::BoxOn) << r;
    EXPECT_TRUE(s.cells.linkState(3, 1));
    EXPECT_FALSE(s.cells.linkState(3, 3));
    EXPECT_EQ(links.count(), 2);
    // A whole column unlinked: the views redraw, no link click is announced.
    s.cells.LinkColumn(3, 2, false);
    EXPECT_EQ(s.state(0, 2), PhaseGrid::ColumnUnlinked);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(links.count(), 2);
    // Nothing of this goes to the controller.
    EXPECT_TRUE(s.e.sent.isEmpty());
}

TEST(EngineProgramCells, CellsWithoutLinksAndCellsOutsideTheGridsChangeNothing)
{
    ShownProgram s;
    QSignalSpy links(&s.cells, &ProgramCells::LinksChanged);
    QSignalSpy changed(&s.cells, &ProgramCells::Changed);
    // The phase labels and the calibration grids have no links.
    s.cells.TableLinkClick(3, 1, 0);
    s.cells.TableLinkClick(1, 1, 1);
    s.cells.LinkColumn(2, 1, true);
    EXPECT_EQ(s.cells.CheckBoxState(0, 1, 1), 0);
    EXPECT_EQ(links.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    struct Cell {
        int index, row, col;
    };
    for (const Cell c : {Cell{5, 1, 1}, Cell{-1, 1, 1}, Cell{3, 4, 1}, Cell{3, -1, 1}, Cell{3, 1, 4}, Cell{4, 1, -1}})
        EXPECT_THROW((void)s.cells.CheckBoxState(c.index, c.row, c.col), KivError)
            << c.index << "," << c.row << "," << c.col;
    EXPECT_EQ(s.state(2, 1), PhaseGrid::BoxOn);
}
