/*
 * Checks how a phase grid keeps its links and how program and segment records become grid cells,
 * text and menu states. A grid holds a state for each column heading and for the cells below it; a
 * click or linkColumn on one side updates the other, and cells without a box stay out of it.
 * ShowSegmentTable takes open recordsets, fills both grids and returns the matching texts, and
 * ProgramDb supplies those records from memory. Each test builds its own grids and database, but
 * the default locale set in one of them applies to the whole process.
 */
#include "PhaseGrid.h"
#include "ProgramView.h"

#include "Database.h"
#include "KivError.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
// The links an editable window sets when it loads.
void loadLinks(PhaseGrid& g3)
{
    // The same links the session window's Load sets for grid 3: volts and waveform linked, degrees
    // not. The tests so start with linked and unlinked columns side by side.
    g3.linkColumn(1, true);
    g3.linkColumn(2, true);
    g3.linkColumn(3, false);
}
} // namespace

TEST(PhaseGrid, LoadedLinksAndStateQueries)
{
    PhaseGrid g3(3, 4);
    loadLinks(g3);
    // Row 0 is the heading and answers for the whole column; rows 1 to 3 answer for their own
    // cell.
    EXPECT_EQ(g3.checkBoxState(0, 1), PhaseGrid::ColumnLinked);
    EXPECT_EQ(g3.checkBoxState(1, 3), PhaseGrid::BoxOff);
    EXPECT_EQ(g3.checkBoxState(2, 1), PhaseGrid::BoxOn);
    EXPECT_EQ(g3.checkBoxState(0, 3), PhaseGrid::ColumnUnlinked);
    EXPECT_EQ(g3.columnMark(1), 1);
    EXPECT_EQ(g3.columnMark(3), 0);
    // Column 0 holds the phase labels and has no link, so its state is 0. Rows and columns run
    // from 0 to 3 here; an index of 4 throws instead of returning 0, which would look like a cell
    // without a box.
    EXPECT_EQ(g3.checkBoxState(1, 0), 0);
    EXPECT_THROW(g3.checkBoxState(4, 0), KivError);
    EXPECT_THROW(g3.checkBoxState(0, 4), KivError);
}

TEST(PhaseGrid, HeadingClicksLinkAndUnlinkTheWholeColumn)
{
    PhaseGrid g3(3, 4);
    loadLinks(g3);
    // A heading click inverts the column and writes the result into its rows: column 3 starts
    // unlinked, so the first click turns rows 1 to 3 on and the second turns them off.
    ASSERT_TRUE(g3.tableLinkClick(0, 3));
    EXPECT_EQ(g3.checkBoxState(0, 3), PhaseGrid::ColumnLinked);
    EXPECT_EQ(g3.columnMark(3), 1);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(g3.checkBoxState(r, 3), PhaseGrid::BoxOn);
    ASSERT_TRUE(g3.tableLinkClick(0, 3));
    EXPECT_EQ(g3.checkBoxState(0, 3), PhaseGrid::ColumnUnlinked);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(g3.checkBoxState(r, 3), PhaseGrid::BoxOff);
}

TEST(PhaseGrid, CellClicksDecideTheColumnAndGrayCellsNeitherBlockNorCount)
{
    PhaseGrid g3(3, 4);
    loadLinks(g3);
    // Unchecking any cell unlinks the column.
    g3.tableLinkClick(2, 1);
    EXPECT_EQ(g3.checkBoxState(2, 1), PhaseGrid::BoxOff);
    EXPECT_EQ(g3.checkBoxState(0, 1), PhaseGrid::ColumnUnlinked);
    EXPECT_EQ(g3.columnMark(1), 0);
    // Checking the last unchecked cell links it again.
    g3.tableLinkClick(2, 1);
    EXPECT_EQ(g3.checkBoxState(0, 1), PhaseGrid::ColumnLinked);
    EXPECT_EQ(g3.columnMark(1), 1);

    // A gray Degrees cell keeps state 0 and does not stop linking.
    g3.setGray(3, 3, true);
    // The gray flag and the missing box are set by separate calls. A Degrees cell has both when
    // the program has no phase angles.
    g3.setLinkPicture(PhaseGrid::NoBox, 3, 3);
    g3.tableLinkClick(3, 3);
    EXPECT_EQ(g3.checkBoxState(3, 3), PhaseGrid::NoBox);
    // Column 3 began with its boxes off. After this click row 2 is still off, so the heading stays
    // unlinked; the click on row 2 then links it, because row 3 has no box to wait for.
    g3.tableLinkClick(1, 3);
    EXPECT_EQ(g3.checkBoxState(0, 3), PhaseGrid::ColumnUnlinked);
    g3.tableLinkClick(2, 3);
    EXPECT_EQ(g3.checkBoxState(0, 3), PhaseGrid::ColumnLinked);
    // Linking the whole column must also pass over the gray cell, or a box would appear where a
    // click has no effect.
    g3.linkColumn(3, true);
    EXPECT_EQ(g3.checkBoxState(3, 3), PhaseGrid::NoBox);
}

TEST(PhaseGrid, HitTestOfTheLinkStripAndItsColumns)
{
    // The strip runs from 0 to 300 with half a unit of tolerance. 300.5 still hits, so rounding
    // halves away from zero, which gives 301, would fail here.
    struct Case {
        double dx;
        bool hit;
    } cases[] = {{0, true}, {150, true}, {300, true}, {300.4, true}, {300.5, true}, {300.6, false},
                 {301, false}, {-0.4, true}, {-0.6, false}, {-1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PhaseGrid::inLinkStrip(c.dx), c.hit) << c.dx;
    PhaseGrid g3(3, 4), g4(4, 3);
    // The label column has no link strip. The last valid column is 3 in the first grid and 2 in
    // the second, which has no Degrees column.
    EXPECT_FALSE(g3.linkColumnAt(0));
    EXPECT_TRUE(g3.linkColumnAt(3));
    EXPECT_TRUE(g4.linkColumnAt(2));
    EXPECT_FALSE(g4.linkColumnAt(3));
}

TEST(ProgramView, NodeKeys)
{
    EXPECT_EQ(ProgramView::programOfKey("P12"), 12);
    EXPECT_EQ(ProgramView::programOfKey("P12S3"), 12);
    EXPECT_EQ(ProgramView::segmentOfKey("P12S3"), 3);
    // 0 stands for a program node without a segment. A key that names no program gives -1 instead,
    // since 0 is a program number of its own, Manual Mode.
    EXPECT_EQ(ProgramView::segmentOfKey("P12"), 0);
    EXPECT_EQ(ProgramView::programOfKey("X1"), -1);
    EXPECT_EQ(ProgramView::programOfKey("P"), -1);
    EXPECT_EQ(ProgramView::segmentKey(12, 3), "P12S3");
    EXPECT_EQ(ProgramView::programNodeText(0), "Manual Mode");
}

namespace {
// One program, number 5, with one segment, number 1. Without withPhas the PHAS fields do not exist
// at all, which is different from fields left empty.
struct ProgramDb {
    Database db = Database::createInMemory();
    explicit ProgramDb(bool withPhas)
    {
        FieldList f = {{"Program", FieldType::Integer16}, {"FORM"}, {"VOLT1"}, {"VOLT2"}, {"VOLT3"},
                       {"WAVEFORM1"}, {"WAVEFORM2"}, {"WAVEFORM3"}};
        if (withPhas)
            f += FieldList{{"PHAS1"}, {"PHAS2"}, {"PHAS3"}};
        db.createTable("Program", f);
        Recordset p = db.openTable("Program");
        p.addNew();
        p.setValue("Program", 5);
        p.setValue("FORM", "3");
        for (int n = 1; n <= 3; ++n) {
            // Gives 121.5, 122.5 and 123.5 volts; the segment gets 101 to 103 and waveforms 4 to
            // 6. No value occurs twice among these, so a swapped phase or a mix-up of program and
            // segment shows in the texts.
            p.setValue(QStringLiteral("VOLT%1").arg(n), QStringLiteral("12%1.5").arg(n));
            p.setValue(QStringLiteral("WAVEFORM%1").arg(n), QString::number(n));
        }
        if (withPhas) {
            // Two halves on purpose: the Degrees cells show whole numbers, and 120.5 becomes 120
            // while 121.5 becomes 122, so halves go to the even neighbor.
            p.setValue("PHAS1", "120.5");
            p.setValue("PHAS2", "121.5");
            p.setValue("PHAS3", "240");
        }
        p.update();
        db.createTable("Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}, {"VSEG1"},
                                   {"VSEG2"}, {"VSEG3"}, {"WFSEG1"}, {"WFSEG2"}, {"WFSEG3"}});
        Recordset s = db.openTable("Segment");
        s.addNew();
        s.setValue("Program", 5);
        s.setValue("SEG", 1);
        for (int n = 1; n <= 3; ++n) {
            s.setValue(QStringLiteral("VSEG%1").arg(n), QStringLiteral("10%1").arg(n));
            s.setValue(QStringLiteral("WFSEG%1").arg(n), QString::number(n + 3));
        }
        s.update();
    }
};
} // namespace

TEST(ProgramView, PhaseGridsAndTextsFollowTheForm)
{
    ProgramDb d(true);
    Recordset p = d.db.openTable("Program");
    Recordset s = d.db.openTable("Segment");
    struct Case {
        int form;
        QString firstLabel;
        int shownRows;
    } cases[] = {{1, "1", 1}, {2, "AB", 1}, {3, "A", 3}};
    for (const Case& c : cases) {
        PhaseGrid g3(3, 4), g4(4, 3);
        // The form passed in decides the layout, not the record's FORM, which stays "3" in all
        // three cases. Forms 1 and 2 show a single row, and form 3 shows phases A to C.
        const auto t = ProgramView::ShowSegmentTable(g3, g4, c.form, p, &s);
        EXPECT_EQ(g3.text(1, 0), c.firstLabel) << c.form;
        EXPECT_EQ(g3.text(0, 3), "Degrees");
        EXPECT_EQ(g4.text(0, 2), "Waveform");
        EXPECT_EQ(g3.rowHidden(2), c.shownRows < 2) << c.form;
        EXPECT_EQ(g4.rowHidden(3), c.shownRows < 3) << c.form;
        // One line break for the heading and one for each shown row: 2 for forms 1 and 2, 4 for
        // form 3. The closing Form line ends in a tab and adds none.
        EXPECT_EQ(t.program.count("\r\n"), 1 + c.shownRows) << c.form;
        EXPECT_EQ(t.segment.count("\r\n"), 1 + c.shownRows) << c.form;
        EXPECT_TRUE(t.program.endsWith(QStringLiteral("Form: %1\t").arg(c.form))) << c.form;
    }
    PhaseGrid g3(3, 4), g4(4, 3);
    const auto t = ProgramView::ShowSegmentTable(g3, g4, 3, p, &s);
    EXPECT_EQ(t.program, "Phase\tVolts\tWaveform\tDegrees\r\n"
                         "A\t121.5\t1\t120\r\n"
                         "B\t122.5\t2\t122\r\n"
                         "C\t123.5\t3\t240\r\n"
                         "Form: 3\t");
    EXPECT_EQ(t.segment, "Phase\tVolts\tWaveform\r\nA\t101\t4\r\nB\t102\t5\r\nC\t103\t6\r\n");
    EXPECT_FALSE(g3.gray(1, 3));
}

TEST(ProgramView, WithoutPhaseAnglesTheDegreesCellsAreGrayZerosWithoutBoxes)
{
    ProgramDb d(false);
    Recordset p = d.db.openTable("Program");
    PhaseGrid g3(3, 4), g4(4, 3);
    // Gives the Degrees cells a box first, so that NoBox below proves ShowSegmentTable took it
    // away.
    g3.linkColumn(3, false);
    g4.setText(1, 1, "kept");
    const auto t = ProgramView::ShowSegmentTable(g3, g4, 3, p, nullptr);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(g3.text(r, 3), "0");
        EXPECT_TRUE(g3.gray(r, 3));
        EXPECT_EQ(g3.checkBoxState(r, 3), PhaseGrid::NoBox);
    }
    // No segment: the segment grid keeps its rows and its text only the heading.
    EXPECT_EQ(g4.text(1, 1), "kept");
    EXPECT_EQ(t.segment, "Phase\tVolts\tWaveform\r\n");
}

TEST(ProgramView, ProgramAndSegmentTextTails)
{
    ProgramView::ProgramFields f;
    f.coupling = "XFMR";
    f.xfmrRatio = "2.5";
    f.freq = "60.00";
    f.currentLimit = "5.0";
    f.hasCurrProt = true;
    f.protectLevel = "3.0";
    // The time is held in tenths of a second: "5" is shown as 0.5 Seconds.
    f.protectTime = "5";
    f.hasSegments = true;
    f.events = "0";
    f.showAutoRms = true;
    f.autoRms = true;
    // The expected texts need a decimal point, which another system locale could turn into a
    // comma. The setting outlives this test.
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ProgramView::ProgramTextTail(f), "Coupling: XFMR\tXfmr Ratio: 2.5\r\n"
                                               "Frequency: 60.00\tCurrent Limit: 5.0 Amps\r\n"
                                               "Current Protect: 3.0 Amps\r\n"
                                               "Current Protect Time: 0.5 Seconds\r\n"
                                               "Transient Events: 0 (Infinite)\tAuto RMS: On\r\n");
    // The ratio belongs to XFMR coupling only. It drops out although xfmrRatio is still 2.5, but
    // the tab after the coupling stays; without Auto RMS its tab goes too.
    f.coupling = "DIRECT";
    f.hasCurrProt = false;
    f.events = "3";
    f.showAutoRms = false;
    EXPECT_EQ(ProgramView::ProgramTextTail(f), "Coupling: DIRECT\t\r\n"
                                               "Frequency: 60.00\tCurrent Limit: 5.0 Amps\r\n"
                                               "Transient Events: 3\r\n");
    // The events count is still "3"; hasSegments alone removes the line.
    f.hasSegments = false;
    EXPECT_FALSE(ProgramView::ProgramTextTail(f).contains("Transient"));
    // The flag chooses the unit of the time: cycles when true, seconds when false.
    EXPECT_EQ(ProgramView::SegmentTextTail("50", true, "1"), "Frequency: 50\r\nTime: 1 Cycle\r\n");
    EXPECT_EQ(ProgramView::SegmentTextTail("50", false, "0.5"), "Frequency: 50\r\nTime: 0.5 Seconds\r\n");
}

TEST(ProgramView, EditMenuForEachShownNode)
{
    using ProgramView::EditMenuFor;
    using ProgramView::ShownNode;
    // An empty optional, written {}, means the menu rule leaves that property undecided, which is
    // not the same as false. Program 0 can be neither inserted nor deleted, and a cached live
    // program that already has a transient cannot get another.
    struct Case {
        const char* name;
        ShownNode n;
        const char* insert;
        std::optional<bool> visible, insertEnabled;
        bool deleteEnabled, execute;
    } cases[] = {
        {"segment", {true, true, 3, false, true, true}, "Insert Segment", true, true, true, true},
        {"segment read-only", {true, true, 3, false, false, true}, "Insert Segment", true, false, false, true},
        {"missing P0", {false, false, 0, true, true, false}, "Insert Program", {}, false, false, false},
        {"missing file", {false, false, 4, false, true, false}, "Insert Program", false, {}, false, false},
        {"missing live", {false, false, 4, true, true, false}, "Insert Program", {}, true, false, false},
        {"cached P0", {false, true, 0, true, true, false}, "Create Transient", {}, false, false, true},
        {"cached file", {false, true, 4, false, true, false}, "Create Transient", false, {}, true, true},
        {"cached live", {false, true, 4, true, true, false}, "Create Transient", {}, true, true, true},
        {"cached live transient", {false, true, 4, true, true, true}, "Create Transient", {}, false, true, true},
    };
    for (const Case& c : cases) {
        const auto m = EditMenuFor(true, c.n);
        EXPECT_TRUE(m.change) << c.name;
        EXPECT_EQ(m.insertCaption, c.insert) << c.name;
        EXPECT_EQ(m.insertVisible, c.visible) << c.name;
        EXPECT_EQ(m.insertEnabled, c.insertEnabled) << c.name;
        EXPECT_EQ(m.deleteCaption, c.n.segmentShown ? "Delete Segment" : "Delete Program") << c.name;
        EXPECT_EQ(m.deleteEnabled, c.deleteEnabled) << c.name;
        EXPECT_EQ(m.executeEnabled, c.execute) << c.name;
    }
    // Uses the segment node, for which Execute is expected on above, so it is the first argument
    // alone that turns it off.
    const auto off = EditMenuFor(false, cases[0].n);
    EXPECT_FALSE(off.change);
    EXPECT_FALSE(off.executeEnabled);
}
