/*
 * Drives the sequence editor's row commands (copy, cut, paste, add, delete), its graph modes, its
 * pointer and its segment markers, and checks the grid, clipboard and graph state they leave. A
 * test builds a Rows editor, selects grid rows, runs a command and reads cells or whole columns
 * back. Two heading rows come first, so segment n sits in grid row n + 1, and a time-based
 * sequence with segments ends in one more row, "CR". Tests that expect a message box construct a
 * ScriptedDialogService before the command and read its recorded prompts afterwards.
 */
#include "SeqEditorFixture.h"

#include "DialogService.h"
#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace {

// A loaded, visible editor for a chosen controller model. The base class is constructed before the
// model name is set, so the name governs what the test does next; "Other", with its limit of 0,
// can thus start with two segments.
struct Rows : LoadedEditor {
    explicit Rows(int segments = 5, bool cycleBased = true, const QString& controller = "KIV-54")
        : LoadedEditor(segments, cycleBased, "rows")
    {
        f.engine.mModel = controller;
        e.setWindowVisible(true);
    }
    // Takes grid rows, not segment numbers: segments 2 and 3 are select(3, 4). The selection
    // starts at column 1.
    void select(int top, int bottom) { e.setSegmentCursor(top, 1, bottom); }
    // Every row's text of one column, from the first data row on.
    QStringList column(int col) const
    {
        QStringList out;
        const SeqGrid& g = e.model.tblSegments;
        // Starts below the two heading rows. For a time-based sequence the list is one longer than
        // the segment count, because the cycle reset row is included.
        for (int r = 2; r < g.rows(); ++r)
            out << g.text(r, col);
        return out;
    }
};

} // namespace

TEST(SeqRows, PasteWithinTheControllersSegmentLimit)
{
    // The limit is inclusive: 47 + 3 = 50 fits a KIV-5, while 48 + 3 = 51 does not. The time-based
    // cases show that the cycle reset row does not count: 98 + 2 = 100 is still accepted.
    const struct {
        const char* model;
        int segments;
        bool cycleBased;
        int records;
        int maximum;   // -1: accepted
    } cases[] = {
        {"KIV-5", 47, true, 3, -1},   {"KIV-5", 48, true, 3, 50},    {"KIV-7", 47, false, 3, -1},
        {"KIV-74", 99, false, 2, 100}, {"KIV-54", 98, false, 2, -1}, {"Other", 2, true, 1, 0},
        {"Other", 0, false, 1, 0},
    };
    for (const auto& c : cases) {
        Rows s(c.segments, c.cycleBased, c.model);
        // The clipboard is filled directly with default records, since these cases turn on how
        // many records there are and not on what they hold.
        s.e.model.mSegmentClipboard.assign(size_t(c.records), SegmentClipRecord{});
        // Row counts and frequencies are noted before the paste, so that a refusal can be compared
        // with the untouched state.
        const int rows = s.segs().rows();
        const int segRows = s.e.model.mSegmentRows;
        const QStringList before = s.column(1);
        s.select(2, 2);
        ScriptedDialogService dialogs;
        s.e.PasteSegments();
        if (c.maximum < 0) {
            EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << c.model << c.segments;
            EXPECT_EQ(s.e.model.NumSegs(), c.segments + c.records) << c.model;
            continue;
        }
        // An assertion, not an expectation, because the lines below dereference the last recorded
        // prompt.
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << c.model << c.segments;
        EXPECT_EQ(dialogs.last()->title, "Too Many Segments");
        EXPECT_EQ(dialogs.last()->text, QString("Paste operation canceled because you are attempting to add more "
                                                "segments than are supported by your KIV.\r\n(Max = %1)")
                                            .arg(c.maximum));
        // Nothing changed, not even a row for the cycle reset.
        EXPECT_EQ(s.segs().rows(), rows) << c.model << c.segments;
        EXPECT_EQ(s.e.model.mSegmentRows, segRows) << c.model << c.segments;
        EXPECT_EQ(s.column(1), before);
        // A refused paste keeps its records, so they can still be pasted after room has been made.
        EXPECT_EQ(s.e.model.mSegmentClipboard.size(), size_t(c.records));
    }
}

// Copies two of five segments and pastes them in the middle, then follows the numbering, the
// order, the start times and the selection.
TEST(SeqRows, CopyAndPasteBelowTheSelection)
{
    Rows s(5, true);
    for (int r = 2; r <= 6; ++r)
        s.segs().setText(r, 1, QString("%1.000000").arg(40 + 10 * (r - 1)));   // 50, 60, ... 90 Hz
    // The frequencies were written straight into the grid, so the model refreshes its cells before
    // rows are copied from it.
    s.e.model.RefreshSegmentCells();
    s.select(3, 4);   // segments 2 and 3
    s.e.CopySegments();
    ASSERT_EQ(s.e.model.mSegmentClipboard.size(), 2u);
    // The paste goes in below the selected row 4: the copies of 60 and 70 Hz land in rows 5 and 6
    // and push 80 and 90 Hz down to rows 7 and 8.
    s.select(4, 4);   // segment 3
    s.e.PasteSegments();
    EXPECT_EQ(s.column(0), QStringList({"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(s.column(1), QStringList({"50.000000", "60.000000", "70.000000", "60.000000", "70.000000",
                                        "80.000000", "90.000000"}));
    for (int r = 5; r <= 6; ++r) {
        EXPECT_EQ(s.segs().text(r, 8), "1");
        EXPECT_EQ(s.segs().picture(r, 8), "CYC_GRAY");
    }
    // Start times run on as sums of one period of each row's frequency.
    double t = 0;
    // A cell in column 1 carries two things: its text is the frequency, its value the start time.
    // With 50 Hz first, row 3 starts at 0.02 s, and with 60 Hz there, row 4 starts at 0.02 +
    // 0.016667 = 0.036667 s.
    for (int r = 2; r < s.segs().rows(); ++r) {
        EXPECT_NEAR(s.segs().value(r, 1).toDouble(), t, 1e-5) << r;
        t += 1.0 / s.segs().text(r, 1).toDouble();
    }
    EXPECT_NEAR(s.e.model.mTotalTime, t, 1e-5);
    // The pasted rows are selected; the clipboard stays for another paste.
    EXPECT_EQ(s.e.segRow, 5);
    EXPECT_EQ(s.e.segRowSel, 6);
    EXPECT_EQ(s.e.model.mSegmentClipboard.size(), 2u);
    // The same two records go in once more: 7 + 2 = 9 segments.
    s.e.PasteSegments();
    EXPECT_EQ(s.e.model.NumSegs(), 9);
}

TEST(SeqRows, PercentPhasesKeepTheirCopiedTextAndVolts)
{
    Rows s(2, false);
    // The value of column 0 holds the row's flags. The 2 goes with the percent picture in column
    // 3, while column 2 stays in volts.
    s.segs().setValue(2, 0, 2);
    s.segs().setText(2, 3, "40.000000");
    s.segs().setPicture(2, 3, "PCT");
    s.select(2, 2);
    s.e.CopySegments();
    // A heading row selected: the records become the first segments.
    s.select(0, 0);
    s.e.PasteSegments();
    EXPECT_EQ(s.column(0), QStringList({"1", "2", "3", "CR"}));
    EXPECT_EQ(s.segs().text(2, 3), "40.000000");
    // The cell shows 40 percent as text but holds volts as its value. Both must travel through the
    // clipboard; a paste that carried just the text would lose the 101 volts.
    EXPECT_EQ(s.segs().value(2, 3).toString(), "101.000000");
    EXPECT_EQ(s.segs().picture(2, 3), "PCT");
    EXPECT_EQ(s.segs().picture(2, 2), "VOLT");

    // The cycle reset row selected: in directly above it.
    s.select(5, 5);
    // Three segments fill rows 2 to 4 and the reset row is row 5. The new segment takes row 5 and
    // the reset row moves to row 6.
    s.e.PasteSegments();
    EXPECT_EQ(s.column(0), QStringList({"1", "2", "3", "4", "CR"}));
    EXPECT_EQ(s.segs().text(5, 3), "40.000000");
    // Copying the cycle reset row alone copies nothing; Cut of it removes nothing.
    s.select(6, 6);
    s.e.CutSegments();
    // The one record is still that of the earlier copy; a cut with nothing to take does not empty
    // the clipboard.
    EXPECT_EQ(s.e.model.mSegmentClipboard.size(), 1u);
    EXPECT_EQ(s.e.model.NumSegs(), 4);
}

TEST(SeqRows, Add)
{
    // An empty time-based sequence: one 0.1 s segment of the nominal values and the cycle reset row.
    Rows empty(0, false);
    // With no segment to copy, the new row is made from nominal values.
    empty.e.AddSegments();
    EXPECT_EQ(empty.column(0), QStringList({"1", "CR"}));
    EXPECT_EQ(empty.segs().text(2, 1), "60.000000");
    EXPECT_EQ(empty.segs().value(2, 2).toString(), "120.000000");
    EXPECT_EQ(empty.segs().value(2, 8).toString(), "0.100000");
    EXPECT_EQ(empty.segs().value(2, 0).toInt(), 0);
    // mSegmentRows counts the cycle reset row as well, so one segment gives 2 here, unlike
    // NumSegs.
    EXPECT_EQ(empty.e.model.mSegmentRows, 2);
    EXPECT_TRUE(empty.e.model.mSegmentClipboard.empty());

    // An empty single-cycle one: one cycle, flags 8.
    Rows cyc(0, true);
    // The click puts the editor in single-cycle mode before the add, so the new row lasts one
    // cycle and not 0.1 s.
    cyc.e.ckbCycleBased_Click(true);
    cyc.e.AddSegments();
    EXPECT_EQ(cyc.column(0), QStringList({"1"}));
    EXPECT_EQ(cyc.segs().text(2, 8), "1");
    EXPECT_EQ(cyc.segs().value(2, 0).toInt(), 8);

    // Segments 3 to 5 selected: a copy of segment 5 below it; the clipboard is empty after.
    Rows s(6, true);
    s.segs().setText(6, 1, "55.000000");
    // Three records are put in beforehand, so that the empty clipboard at the end is the work of
    // the add.
    s.e.model.mSegmentClipboard.resize(3);
    s.select(4, 6);
    s.e.AddSegments();
    EXPECT_EQ(s.e.model.NumSegs(), 7);
    EXPECT_EQ(s.segs().text(7, 1), "55.000000");
    // The copy in row 7 is numbered 6, and the former segment 6 moves down one row.
    EXPECT_EQ(s.segs().text(7, 0), "6");
    EXPECT_TRUE(s.e.model.mSegmentClipboard.empty());
}

TEST(SeqRows, ARefusedAddLeavesNoRowBehind)
{
    // Both timing kinds are tried because a time-based add to an empty sequence also brings a
    // cycle reset row, which must not stay behind either. Two rows at the end means the headings
    // alone.
    for (bool cycleBased : {false, true}) {
        Rows s(0, cycleBased, "Other");
        ScriptedDialogService dialogs;
        s.e.AddSegments();
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
        EXPECT_TRUE(dialogs.last()->text.endsWith("(Max = 0)"));
        EXPECT_EQ(s.segs().rows(), 2);
        EXPECT_EQ(s.e.model.mSegmentRows, 0);
        EXPECT_TRUE(s.e.model.mSegmentClipboard.empty());
    }
    Rows full(50, true, "KIV-5");
    // A full sequence with a valid selection: 50 + 1 = 51 goes over the limit of 50, so the count
    // stays.
    full.select(3, 3);
    ScriptedDialogService dialogs;
    full.e.AddSegments();
    EXPECT_EQ(full.e.model.NumSegs(), 50);
    EXPECT_TRUE(dialogs.last()->text.endsWith("(Max = 50)"));
}

TEST(SeqRows, DeleteRenumbersAndRederivesTiming)
{
    Rows s(5, true);
    for (int r = 2; r <= 6; ++r) {
        s.segs().setText(r, 1, QString("%1.000000").arg(40 + 10 * (r - 1)));
        // Red in the cells makes a rewritten row recognisable, because rewriting turns it black.
        for (int c = 0; c < 9; ++c)
            s.segs().setForeColor(r, c, SeqGrid::Red);
    }
    // Grey marks the duration cell of segment 1, which lies above the deletion and must keep its
    // colour.
    s.segs().setForeColor(2, 8, SeqGrid::Grey);
    s.select(3, 3);
    s.e.DeleteSegments();
    EXPECT_EQ(s.column(0), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(s.column(1), QStringList({"50.000000", "70.000000", "80.000000", "90.000000"}));
    // The moved rows are black, their "1" duration cells too; segment 1 was not rewritten.
    for (int r = 3; r <= 5; ++r) {
        EXPECT_EQ(s.segs().foreColor(r, 8), SeqGrid::Black) << r;
        EXPECT_EQ(s.segs().text(r, 8), "1");
    }
    EXPECT_EQ(s.segs().foreColor(2, 8), SeqGrid::Grey);
    // The rows below the deleted one must close the gap: the 70 Hz segment now starts at 0.02 s
    // instead of 0.036667 s.
    double t = 0;
    for (int r = 2; r <= 5; ++r) {
        EXPECT_NEAR(s.segs().value(r, 1).toDouble(), t, 1e-5) << r;
        t += 1.0 / s.segs().text(r, 1).toDouble();
    }
    // After a delete no data row is current; -1 stands for that.
    EXPECT_EQ(s.e.segRow, -1);

    // Time-based: a selection down to the cycle reset row keeps that row;
    // deleting every segment takes it too.
    Rows tb(4, false);
    // Four segments fill rows 2 to 5 and the reset row is row 6. Rows 3 to 5 go, and the reset row
    // stays because segment 1 still needs it.
    tb.select(3, 6);
    tb.e.DeleteSegments();
    EXPECT_EQ(tb.column(0), QStringList({"1", "CR"}));
    tb.select(2, 3);
    tb.e.DeleteSegments();
    EXPECT_EQ(tb.segs().rows(), 2);
    EXPECT_EQ(tb.e.model.mSegmentRows, 0);
}

TEST(SeqRows, KeysRunTheCommandsTheMenuOffers)
{
    Rows s(3, true);
    s.select(3, 3);
    s.e.tblSegments_KeyDown(Qt::Key_C, true);   // Ctrl+Shift+C comes here as Ctrl+C
    EXPECT_EQ(s.e.model.mSegmentClipboard.size(), 1u);
    s.e.tblSegments_KeyDown(Qt::Key_V, true);
    EXPECT_EQ(s.e.model.NumSegs(), 4);
    // The paste left its new row selected, so Delete takes that row out again and leaves no
    // current row for the Ctrl+X below.
    s.e.tblSegments_KeyDown(Qt::Key_Delete, false);
    EXPECT_EQ(s.e.model.NumSegs(), 3);
    // With no data row current Delete and Cut are not offered.
    s.e.tblSegments_KeyDown(Qt::Key_X, true);
    EXPECT_EQ(s.e.model.NumSegs(), 3);
    // Without a file name the delete is not offered, even though a data row is selected again.
    s.e.model.mFileName.clear();
    s.select(3, 3);
    s.e.tblSegments_KeyDown(Qt::Key_Delete, false);
    EXPECT_EQ(s.e.model.NumSegs(), 3);
}

TEST(SeqRows, ZoomPanSelectAndDefault)
{
    Rows s(4, false);   // four 0.5 s segments
    s.e.runMenuCommand(OutputSeqEditor::idZoom);
    EXPECT_EQ(s.e.graphMode(), int(OutputSeqEditor::idZoom));
    // A reference into the graph, so the checks below see the range that each command leaves.
    SeqGraphModel::Axis& time = s.e.graph.axis("Time");
    time.minimum = 0;
    time.maximum = 8;
    // A zoom click halves the range around the clicked time: 8 s becomes 4 s centred on 2, which
    // is 0 to 4.
    s.e.graphPlotPress(OutputSeqEditor::Left, false, 2);
    EXPECT_DOUBLE_EQ(time.minimum, 0);
    EXPECT_DOUBLE_EQ(time.maximum, 4);
    // With Shift the range doubles around the clicked time: 4 s becomes 8 s, from -2 to 6. The
    // range may run below zero.
    s.e.graphPlotPress(OutputSeqEditor::Left, true, 2);
    EXPECT_DOUBLE_EQ(time.minimum, -2);
    EXPECT_DOUBLE_EQ(time.maximum, 6);

    s.e.runMenuCommand(OutputSeqEditor::idPan);
    s.e.graphPlotPress(OutputSeqEditor::Left, false, 3);
    // Dragging from 3 to 4 moves the range the other way by the same 1 s, so the picture follows
    // the pointer.
    s.e.graphPlotMove(OutputSeqEditor::Left, 4);
    EXPECT_DOUBLE_EQ(time.minimum, -3);
    EXPECT_DOUBLE_EQ(time.maximum, 5);

    // Select: a click inside segment 2 selects its row; past the end the cycle reset row.
    s.e.runMenuCommand(OutputSeqEditor::idSelect);
    // Segment 2 runs from 0.5 to 1.0 s, so 0.7 falls in it and row 3 becomes current.
    s.e.graphPlotPress(OutputSeqEditor::Left, false, 0.7);
    EXPECT_EQ(s.e.segRow, 3);
    EXPECT_TRUE(s.e.graph.cursor("T1").visible);
    s.e.graphPlotPress(OutputSeqEditor::Left, false, 100);
    EXPECT_EQ(s.e.segRow, 6);

    s.e.runMenuCommand(OutputSeqEditor::idDefault);
    EXPECT_DOUBLE_EQ(time.minimum, 0);
    EXPECT_NEAR(time.maximum, s.e.model.mTotalTime, 1e-6);
    EXPECT_FALSE(s.e.graph.cursor("T1").visible);
    EXPECT_FALSE(s.e.graph.annotation("Segment").visible);
}

// The pointer over the graph: each mode's picture inside it, the zoom
// glass turning to "ZOOM_DN" while Shift is held, the default outside it
// and while the window is busy.
TEST(SeqRows, ThePointerFollowsTheGraphModeShiftAndPlace)
{
    // One combination of mode and pointer place with the result it must give. The picture is
    // checked for the default pointer too; there it is the mode's unshifted one, even with Shift
    // held.
    struct Case {
        int mode;
        bool inside, shift, busy;
        bool custom;
        const char* picture;
    };
    const Case cases[] = {
        {OutputSeqEditor::idZoom, true, false, false, true, "ZOOM_UP"},
        {OutputSeqEditor::idZoom, true, true, false, true, "ZOOM_DN"},
        {OutputSeqEditor::idZoom, false, true, false, false, "ZOOM_UP"},
        {OutputSeqEditor::idZoom, true, true, true, false, "ZOOM_UP"},
        {OutputSeqEditor::idPan, true, true, false, true, "HAND"},
        {OutputSeqEditor::idSelect, true, false, false, true, "SELECT"},
        {OutputSeqEditor::idSelect, false, false, false, false, "SELECT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " inside " << c.inside << " shift " << c.shift
                                        << " busy " << c.busy);
        Rows s(2, false);
        s.e.runMenuCommand(c.mode);
        int changes = 0;
        // Connected after the mode command, so that changes made by the command itself are not
        // counted.
        QObject::connect(&s.e, &OutputSeqEditor::pointerChanged, [&] { ++changes; });
        // The probe captures this by reference, so a later change to it is what the next timer
        // tick sees.
        OutputSeqEditor::PointerState state{c.inside, c.shift, c.busy};
        s.e.pointerProbe = [&] { return state; };
        s.e.UpdateTimers(false);
        EXPECT_EQ(s.e.mPointerCustom, c.custom);
        EXPECT_EQ(s.e.mPointerPicture, c.picture);
        EXPECT_EQ(changes, c.custom ? 1 : 0);
        // The next tick in the same place changes nothing; leaving the graph
        // gives the default pointer back.
        s.e.UpdateTimers(false);
        EXPECT_EQ(changes, c.custom ? 1 : 0);
        state.insideGraph = false;
        s.e.UpdateTimers(false);
        EXPECT_FALSE(s.e.mPointerCustom);
    }
}

TEST(SeqRows, SegmentMarkersAndCursorReadout)
{
    // German decimals are needed to tell the two texts apart: the segment marker follows the
    // locale and the cursor readout does not.
    ScopedLocale de("de_DE");
    Rows s(4, false);
    // Rows 2 to 4 are segments 1 to 3 of 0.5 s each, so the marked span is 0 to 1.5 s.
    s.select(2, 4);
    s.e.ShowSegmentMarkers();
    EXPECT_EQ(s.e.graph.annotation("Segment").text, "Seg 1 to 3: 0,0 - 1,5 Sec (1,5 Sec)");
    EXPECT_DOUBLE_EQ(s.e.graph.cursor("T1").x, 0);
    EXPECT_NEAR(s.e.graph.cursor("T2").x, 1.5, 1e-6);
    const auto& band = s.e.graph.plot(1).data;
    ASSERT_EQ(band.size(), 1000u);
    EXPECT_EQ(band.front(), 1e6f);
    EXPECT_EQ(band.back(), -1e6f);
    s.select(4, 4);
    s.e.ShowSegmentMarkers();
    EXPECT_EQ(s.e.graph.annotation("Segment").text, "Seg 3: 1,0 - 1,5 Sec (0,5 Sec)");
    // A heading row is no segment, so the markers must go instead of staying at their last place.
    s.select(0, 0);
    s.e.ShowSegmentMarkers();
    EXPECT_FALSE(s.e.graph.annotation("Segment").visible);
    EXPECT_FALSE(s.e.graph.cursor("T2").visible);

    // The readout: "." decimals in every locale.
    if (!s.e.cursorOn())
        s.e.runMenuCommand(OutputSeqEditor::idCursor);
    // No button is held; a plain move is enough to update the readout.
    s.e.graphPlotMove(0, 0.25);
    const QString text = s.e.graph.annotation("Cursor").text;
    EXPECT_TRUE(text.startsWith("Time=0.2500Sec, ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Hz, Volt A=")) << text.toStdString();
    // The command toggles. Once the cursor is off, a further move must not bring it back.
    s.e.runMenuCommand(OutputSeqEditor::idCursor);
    EXPECT_FALSE(s.e.graph.annotation("Cursor").visible);
    EXPECT_FALSE(s.e.graph.cursor("T").visible);
    s.e.graphPlotMove(0, 0.5);
    EXPECT_FALSE(s.e.graph.cursor("T").visible);
    s.e.runMenuCommand(OutputSeqEditor::idCursor);
}
