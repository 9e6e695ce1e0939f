/*
 * Drives the sequence editor's two tables through the handlers that a click, typing, leaving the
 * focus, Escape and the arrow keys would call, then checks what the grid cells hold. A cell has a
 * shown text, a stored value and a unit picture, and much of the checking is about how these three
 * stay in step or deliberately differ. An edit runs as click, change, then lost focus, which
 * commits, or Escape, which discards. A right press opens the adjust panel or the popup menu
 * instead, and a left press on a picture switches the unit.
 */
#include "SeqEditorFixture.h"

#include "DialogService.h"

#include <gtest/gtest.h>

namespace {

// A loaded editor shown to the user, so clicks open the cell editor.
struct Shown : LoadedEditor {
    // The window has to be visible before the first click: in a hidden window a cell click leaves
    // the cell editor closed.
    explicit Shown(int segments = 3, bool cycleBased = false) : LoadedEditor(segments, cycleBased, "editing")
    {
        e.setWindowVisible(true);
    }
    // A left click on a segment cell, the text typed, and the focus left.
    void typeSegment(int row, int col, const QString& text)
    {
        // Row 2 is the first segment, so segment n sits in row n + 1. A failed ASSERT leaves only
        // this helper; the calling test goes on with its own checks.
        e.tblSegments_Click(row, col);
        ASSERT_TRUE(e.txtCellEdit.visible) << row << "," << col;
        e.txtCellEdit_Change(text);
        e.txtCellEdit_LostFocus();
    }
    void typeNominal(int row, int col, const QString& text)
    {
        e.tblProgram_Click(row, col);
        ASSERT_TRUE(e.txtCellEdit.visible) << row << "," << col;
        e.txtCellEdit_Change(text);
        e.txtCellEdit_LostFocus();
    }
    // SetPhaseLock takes 2 for on and 1 for off. Number 6 links the segment volts of the three
    // phases; the waveform picker test uses 7 for their waveforms.
    void segmentLock(bool on) { e.SetPhaseLock(6, on ? 2 : 1); }
};

} // namespace

TEST(SeqEditing, AnEntryThatIsNoNumberIsRefusedAndTheCellRestored)
{
    for (const char* typed : {"abc", "", "  "}) {
        Shown s;
        s.segs().setText(2, 1, "50");   // shown with fewer decimals before
        ScriptedDialogService dialogs;
        int redraws = 0;
        // Connected after the setup, so only the refused entry could raise the count.
        QObject::connect(&s.e, &OutputSeqEditor::graphUpdated, [&] { ++redraws; });
        s.typeSegment(2, 1, typed);
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << typed;
        EXPECT_EQ(dialogs.last()->title, "Data Entry Error");
        EXPECT_EQ(dialogs.last()->text, QString("\"%1\" is not a numeric value.").arg(QString(typed).trimmed()));
        // The restored text has six decimals: the cell is formatted anew rather than given back
        // its earlier "50".
        EXPECT_EQ(s.segs().text(2, 1), "50.000000");
        EXPECT_FALSE(s.e.txtCellEdit.visible);
        EXPECT_EQ(redraws, 0);
    }
}

TEST(SeqEditing, DurationsAnglesAndFrequencies)
{
    // Durations are held between 0.0002 and 300 s, and their resolution gets coarser as they grow:
    // 2.3456 keeps a third decimal as 2.345, while 7.777 becomes 7.780. Frequencies stop at 45
    // from below. Nominal angles go to whole degrees with halves to the even number, so 45.5 gives
    // 46 but 44.5 gives 44, and 400 is not wrapped to 40.
    const struct {
        bool nominal;
        int col;
        const char* typed;
        const char* text;
    } cases[] = {
        {false, 8, "0", "0.000200"},      {false, 8, "1000", "300.000000"}, {false, 8, "2.3456", "2.345000"},
        {false, 8, "7.777", "7.780000"},  {false, 8, "-3", "0.000200"},     {false, 1, "0", "45.000000"},
        {false, 1, "-5", "45.000000"},    {false, 1, "55,25", "55.250000"}, {true, 3, "45.5", "46"},
        {true, 3, "44.5", "44"},          {true, 3, "400", "400"},          {true, 1, "1.5", "1.500000"},
    };
    // Under a German locale both "55,25" and "2.3456" must be read as decimals, while the cell
    // text keeps its point.
    ScopedLocale de("de_DE");
    for (const auto& c : cases) {
        Shown s;
        if (c.nominal)
            s.typeNominal(2, c.col, c.typed);
        else
            s.typeSegment(3, c.col, c.typed);
        const SeqGrid& g = c.nominal ? s.prog() : s.segs();
        const int row = c.nominal ? 2 : 3;
        EXPECT_EQ(g.text(row, c.col), c.text) << c.typed;
        // For durations and angles the stored value must match the text too, which shows that
        // limits and rounding reach the data and not just the display.
        if (c.col == 8 || c.col == 3) {
            EXPECT_EQ(g.value(row, c.col).toString(), c.text) << c.typed;
        }
    }
}

TEST(SeqEditing, ACommaEntryIsStoredWithAPoint)
{
    ScopedLocale de("de_DE");
    Shown s;
    s.typeSegment(2, 2, "2,5");
    EXPECT_EQ(s.segs().value(2, 2).toString(), "2.500000");
    // Writing the sequence out and reading the record back shows that the point also reaches the
    // file while the German locale is active.
    const QString path = TestEnv::freshFolder("editing-comma") + "/C.fm3";
    s.e.store().CreateSequenceFile(path, true, false);
    Database db = Database::open(path, Database::ReadOnly);
    Recordset seg = db.openTable("Segment");
    EXPECT_EQ(seg.text("VSEG1"), "2.500000");
}

// The value behind a frequency cell (column 1) is the segment's start time, not the frequency its
// text shows. With the first segment set to 1 s, the second starts at 1.0, and its own 0.5 s puts
// the third at 1.5.
TEST(SeqEditing, ATimeCommitMovesTheStartTimesAndTheTotal)
{
    Shown s;
    s.typeSegment(2, 8, "1");
    EXPECT_FLOAT_EQ(s.segs().value(3, 1).toFloat(), 1.0f);
    EXPECT_FLOAT_EQ(s.segs().value(4, 1).toFloat(), 1.5f);
    EXPECT_TRUE(s.e.model.fileDirty());
}

TEST(SeqEditing, LockedPhasesFollowTheTypingAndEscapeRestoresThem)
{
    Shown s;
    s.segmentLock(true);
    // The value in column 0 is a bit mask of the phases shown in percent: 1 for A, 2 for B, 4 for
    // C. Here only B is set.
    s.segs().setValue(3, 0, 2);   // phase B in percent
    s.segs().setPicture(3, 3, "PCT");
    const QStringList texts{s.segs().text(3, 2), s.segs().text(3, 3), s.segs().text(3, 4)};
    const QStringList values{s.segs().value(3, 2).toString(), s.segs().value(3, 3).toString(),
                             s.segs().value(3, 4).toString()};
    s.e.tblSegments_Click(3, 3);
    ASSERT_TRUE(s.e.txtCellEdit.visible);
    s.e.txtCellEdit_Change("77");
    // While the user types, the linked cells take over both the text and the percent unit. The
    // edited cell keeps its old text, since the typing is still in the edit box.
    for (int c = 2; c <= 4; ++c) {
        EXPECT_EQ(s.segs().text(3, c), c == 3 ? texts[1] : "77");
        EXPECT_EQ(s.segs().picture(3, c), "PCT");
    }
    s.e.txtCellEdit_Escape();
    EXPECT_FALSE(s.e.txtCellEdit.visible);
    // Escape has to undo three things in the linked cells: text, value and picture. A and C return
    // to volts, B stays in percent.
    for (int c = 2; c <= 4; ++c) {
        EXPECT_EQ(s.segs().text(3, c), texts[c - 2]);
        EXPECT_EQ(s.segs().value(3, c).toString(), values[c - 2]);
        EXPECT_EQ(s.segs().picture(3, c), c == 3 ? "PCT" : "VOLT");
    }
    EXPECT_EQ(s.segs().value(3, 0).toInt(), 2);
    // Nothing is committed after Escape.
    s.e.txtCellEdit_LostFocus();
    EXPECT_EQ(s.segs().text(3, 2), texts[0]);
}

TEST(SeqEditing, ALockedPercentCommitTakesEachPhasesOwnNominal)
{
    Shown s;
    // Different nominals (100, 200 and 300 V) make it visible whose nominal a percentage was taken
    // of.
    for (int p = 1; p <= 3; ++p)
        s.prog().setText(p, 1, QString("%1.000000").arg(100 * p));
    s.segmentLock(true);
    s.segs().setValue(2, 0, 2);
    s.typeSegment(2, 3, "50");
    // The text holds the percentage and the value holds volts: 50 % of 100, 200 and 300 V gives
    // 50, 100 and 150.
    const char* values[] = {"50.000000", "100.000000", "150.000000"};
    for (int c = 2; c <= 4; ++c) {
        EXPECT_EQ(s.segs().text(2, c), "50.000000");
        EXPECT_EQ(s.segs().value(2, c).toString(), values[c - 2]);
        EXPECT_EQ(s.segs().picture(2, c), "PCT");
    }
    // The lock spreads the unit as well as the number: the mask started with B alone (2) and now
    // has all three phase bits (7).
    EXPECT_EQ(s.segs().value(2, 0).toInt() & 7, 7);

    // A new nominal re-derives the percent volts; phase A at 0 V gives 0.
    s.typeNominal(1, 1, "0");
    EXPECT_EQ(s.segs().value(2, 2).toString(), "0.000000");
    EXPECT_EQ(s.segs().value(2, 3).toString(), "100.000000");

    // One phase alone while the lock is off, and in a one-phase sequence.
    Shown one;
    // The lock is switched on here, so it is the one-phase form that keeps phase B at its 101 V.
    one.e.model.mKivForm = 1;
    one.segmentLock(true);
    one.typeSegment(2, 2, "33");
    EXPECT_EQ(one.segs().text(2, 2), "33.000000");
    EXPECT_EQ(one.segs().value(2, 3).toString(), "101.000000");
}

TEST(SeqEditing, ArrowKeysMoveTheEditorWithinTheTable)
{
    Shown s(2, false);   // rows 2, 3 and the cycle reset row 4
    s.e.tblSegments_Click(2, 1);
    // The result tells whether the key was acted on. It is false at the top edge, but true further
    // down even where the move ends with the editor closed.
    EXPECT_FALSE(s.e.txtCellEdit_Arrow(-1));   // first segment row
    EXPECT_TRUE(s.e.txtCellEdit_Arrow(+1));
    EXPECT_EQ(s.e.mEditRow, 3);
    EXPECT_TRUE(s.e.txtCellEdit.visible);
    // Onto the grey cycle reset row: committed, and closed.
    EXPECT_TRUE(s.e.txtCellEdit_Arrow(+1));
    EXPECT_FALSE(s.e.txtCellEdit.visible);
    s.e.tblSegments_Click(4, 2);
    EXPECT_FALSE(s.e.txtCellEdit.visible);

    // A one-phase nominal table hides rows 2 and 3.
    Shown one;
    one.e.model.mKivForm = 1;
    // The layout must be redone after the form changes, because that is what hides the rows the
    // arrow key may not enter.
    one.e.model.LayoutTablesForForm();
    one.e.tblProgram_Click(1, 1);
    ASSERT_TRUE(one.e.txtCellEdit.visible);
    EXPECT_TRUE(one.e.txtCellEdit_Arrow(+1));
    EXPECT_FALSE(one.e.txtCellEdit.visible);
}

TEST(SeqEditing, ClicksThatOpenNoEditor)
{
    Shown s;
    for (int col : {0}) {
        s.e.tblSegments_Click(2, col);
        EXPECT_FALSE(s.e.txtCellEdit.visible);
    }
    Shown cyc(3, true);
    cyc.e.tblSegments_Click(2, 8);   // duration of a single-cycle sequence
    EXPECT_FALSE(cyc.e.txtCellEdit.visible);
    // A hidden window or a locked editor opens nothing.
    s.e.setWindowVisible(false);
    s.e.tblSegments_Click(2, 1);
    EXPECT_FALSE(s.e.txtCellEdit.visible);
    // Shown again before the controls are disabled, so that the disabled state alone keeps the
    // next click from opening the editor.
    s.e.setWindowVisible(true);
    s.e.EnableControls(false);
    s.e.tblSegments_Click(2, 1);
    EXPECT_FALSE(s.e.txtCellEdit.visible);
}

TEST(SeqEditing, RightPressOnAValueOpensTheAdjustPanelAndNoEditor)
{
    Shown s;
    // The panel counts segments from 1, so row 3 is segment 2. Mode 6 stands for segment volts,
    // and the panel appears at the x position of the press.
    s.e.tblSegments_MouseDown(OutputSeqEditor::Right, 3, 3, false, 400, 200);
    EXPECT_FALSE(s.adjust().hidden);
    EXPECT_EQ(s.adjust().mode(), 6);
    EXPECT_EQ(s.adjust().seg(), 2);
    EXPECT_EQ(s.adjust().shownX, 400);
    EXPECT_FALSE(s.e.tblSegments_MouseUp(OutputSeqEditor::Right));   // no popup menu
    // The click that belongs to the right press is swallowed once; the next one on the same cell
    // opens the editor as usual.
    s.e.tblSegments_Click(3, 3);
    EXPECT_FALSE(s.e.txtCellEdit.visible);
    s.e.tblSegments_Click(3, 3);
    EXPECT_TRUE(s.e.txtCellEdit.visible);
    s.e.txtCellEdit_Escape();

    // Frequency: mode 5. The cycle reset row and other columns: the popup menu.
    s.e.tblSegments_MouseDown(OutputSeqEditor::Right, 2, 1, false);
    EXPECT_EQ(s.adjust().mode(), 5);
    EXPECT_EQ(s.adjust().seg(), 1);
    s.e.tblSegments_Click(2, 1);
    // With three segments in rows 2 to 4, row 5 is the cycle reset row.
    for (auto [row, col] : {std::pair{5, 2}, std::pair{2, 8}, std::pair{2, 6}}) {
        s.e.tblSegments_MouseDown(OutputSeqEditor::Right, row, col, true);
        EXPECT_TRUE(s.e.tblSegments_MouseUp(OutputSeqEditor::Right)) << row << "," << col;
        s.e.tblSegments_Click(row, col);   // the click that follows opens nothing
        EXPECT_FALSE(s.e.txtCellEdit.visible);
        EXPECT_FALSE(s.e.cboWFVisible);
    }
    // Still the mode of the earlier frequency press: none of the three popup presses went to the
    // panel.
    EXPECT_EQ(s.adjust().mode(), 5);

    // The nominal table: a right press on a volts cell opens mode 1; on a grey angle nothing.
    s.e.tblProgram_MouseDown(OutputSeqEditor::Right, 2, 1);
    EXPECT_EQ(s.adjust().mode(), 1);
    s.e.tblProgram_Click(2, 1);
    EXPECT_FALSE(s.e.txtCellEdit.visible);
    s.prog().setForeColor(1, 3, SeqGrid::Grey);
    s.e.tblProgram_MouseDown(OutputSeqEditor::Right, 1, 3);
    // Mode 1 is left over from the volts cell; the press on the grey angle did not switch the
    // panel to another mode.
    EXPECT_EQ(s.adjust().mode(), 1);
    s.e.tblProgram_Click(1, 3);
    EXPECT_FALSE(s.e.txtCellEdit.visible);
}

TEST(SeqEditing, PanelValuesCommitLikeTyping)
{
    Shown s;
    for (int p = 1; p <= 3; ++p)
        s.prog().setText(p, 1, "200.000000");
    s.segs().setValue(3, 0, 2);   // phase B of segment 2 in percent
    // The right press fixes the segment that the panel's later values go to: the calls below name
    // a phase and a mode, but no row.
    s.e.tblSegments_MouseDown(OutputSeqEditor::Right, 3, 3, false);
    s.e.mFrmAdjust_PhaseChanged(2, 6, "150");
    // The panel delivers volts even for a cell shown in percent: 150 V of the nominal 200 V is
    // shown as 75 while the value stays 150.
    EXPECT_EQ(s.segs().text(3, 3), "75.000000");
    EXPECT_EQ(s.segs().value(3, 3).toString(), "150.000000");
    s.e.mFrmAdjust_PhaseChanged(1, 5, "55");
    EXPECT_EQ(s.segs().text(3, 1), "55.000000");
    s.e.mFrmAdjust_PhaseChanged(3, 3, "90.5");
    // The same rounding as for a typed angle: 90.5 goes to the even 90.
    EXPECT_EQ(s.prog().text(3, 3), "90");
    s.e.mFrmAdjust_PhaseChanged(1, 4, "61");
    EXPECT_EQ(s.e.model.num[0].text, "61.000000");
}

TEST(SeqEditing, UnitTogglesChangeTheDisplayNeverAValue)
{
    Shown s;
    for (int p = 1; p <= 3; ++p)
        s.prog().setText(p, 1, QString("%1.000000").arg(p == 3 ? 0 : 200 * p));
    s.segmentLock(true);
    // Taken before the first toggle, to prove that a change of unit leaves the stored volts as
    // they were.
    const QStringList values{s.segs().value(2, 2).toString(), s.segs().value(2, 3).toString(),
                             s.segs().value(2, 4).toString()};
    s.e.tblSegments_MouseDown(OutputSeqEditor::Left, 2, 3, true);
    // Each phase against its own nominal; phase C's nominal of 0 keeps it in volts.
    EXPECT_EQ(s.segs().text(2, 2), "50.500000");   // 101 of 200
    EXPECT_EQ(s.segs().text(2, 3), "25.250000");   // 101 of 400
    EXPECT_EQ(s.segs().text(2, 4), "101.000000");
    // Bits for A and B only (1 + 2). Phase C has no nominal to be a percentage of, so its bit
    // stays clear.
    EXPECT_EQ(s.segs().value(2, 0).toInt() & 7, 3);
    EXPECT_EQ(s.segs().picture(2, 4), "VOLT");
    for (int c = 2; c <= 4; ++c)
        EXPECT_EQ(s.segs().value(2, c).toString(), values[c - 2]);
    // A change of unit counts as a change of the sequence, although no value moved.
    EXPECT_TRUE(s.e.model.fileDirty());
    // The click that follows opens nothing; back to volts.
    s.e.tblSegments_Click(2, 3);
    EXPECT_FALSE(s.e.txtCellEdit.visible);
    s.e.tblSegments_MouseDown(OutputSeqEditor::Left, 2, 3, true);
    EXPECT_EQ(s.segs().text(2, 3), "101.000000");
    EXPECT_EQ(s.segs().value(2, 0).toInt() & 7, 0);

    // Duration: seconds to cycles at the mean frequency (60 to 50 Hz: 55).
    s.e.tblSegments_MouseDown(OutputSeqEditor::Left, 2, 8, true);
    // 0.5 s at 55 Hz is 27.5 cycles. Only the text is converted; the value remains in seconds.
    EXPECT_EQ(s.segs().text(2, 8), "27.500000");
    EXPECT_EQ(s.segs().picture(2, 8), "CYC");
    EXPECT_EQ(s.segs().value(2, 8).toString(), "0.500000");
    s.e.tblSegments_MouseDown(OutputSeqEditor::Left, 2, 8, true);
    EXPECT_EQ(s.segs().text(2, 8), "0.500000");
    EXPECT_EQ(s.segs().picture(2, 8), "SEC");
    // A press away from the picture does nothing; in a single-cycle sequence
    // the duration never toggles.
    s.e.tblSegments_MouseDown(OutputSeqEditor::Left, 2, 8, false);
    EXPECT_EQ(s.segs().picture(2, 8), "SEC");
    Shown cyc(3, true);
    cyc.e.tblSegments_MouseDown(OutputSeqEditor::Left, 2, 8, true);
    EXPECT_EQ(cyc.segs().text(2, 8), "1");
}

TEST(SeqEditing, HeaderPressesToggleTheSegmentLocksOfThreePhases)
{
    Shown s;
    bool cancel = false;
    // A lock belongs to a group of three header columns and its state is kept in the first of
    // them: column 3 acts on the volts lock in column 2, and column 6 on the waveform lock in
    // column 5.
    s.e.tblSegments_BeforeMouseDown(0, 3, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(s.segs().value(0, 2).toInt(), 1);
    EXPECT_EQ(s.segs().picture(0, 2), "LINK2");
    s.e.tblSegments_BeforeMouseDown(0, 6, cancel);
    EXPECT_EQ(s.segs().value(0, 5).toInt(), 1);
    s.e.tblSegments_BeforeMouseDown(1, 3, cancel);   // "B" only ends the edit
    EXPECT_EQ(s.segs().value(0, 2).toInt(), 1);
    s.e.tblSegments_BeforeMouseDown(0, 2, cancel);
    EXPECT_EQ(s.segs().value(0, 2).toInt(), 0);
    // With a form of 2 the same press leaves the lock off.
    s.e.model.mKivForm = 2;
    s.e.tblSegments_BeforeMouseDown(0, 2, cancel);
    EXPECT_EQ(s.segs().value(0, 2).toInt(), 0);
}

TEST(SeqEditing, WaveformPicker)
{
    for (bool locked : {true, false}) {
        Shown s;
        s.e.SetPhaseLock(7, locked ? 2 : 1);
        s.e.tblSegments_Click(3, 6);
        ASSERT_TRUE(s.e.cboWFVisible);
        // The list counts from 0 and waveforms from 1, so list index 3 chosen below is stored as
        // waveform 4.
        EXPECT_EQ(s.e.model.cboWF.listIndex, s.segs().value(3, 6).toInt() - 1);
        s.e.model.cboWF.listIndex = 3;
        s.e.EndCellEdit();
        EXPECT_FALSE(s.e.cboWFVisible);
        for (int k = 0; k < 3; ++k) {
            // The click was on phase B (k = 1), which changes in either case; A and C follow only
            // under the waveform lock.
            const bool changed = locked || k == 1;
            if (changed) {
                EXPECT_EQ(s.segs().value(3, 5 + k).toInt(), 4) << locked << k;
                EXPECT_EQ(s.segs().text(3, 5 + k), "4") << locked << k;
            } else {
                EXPECT_NE(s.segs().value(3, 5 + k).toInt(), 4) << locked << k;
            }
        }
    }
    // The cycle reset row repeats the last segment's waveforms.
    Shown s(2, false);
    s.e.tblSegments_Click(3, 5);
    s.e.model.cboWF.listIndex = 2;
    s.e.cboWF_LostFocus();
    EXPECT_EQ(s.segs().value(4, 5).toInt(), 3);
}

TEST(SeqEditing, SegmentMenuStates)
{
    Shown s;
    auto enabled = [&](int id) { return s.e.menuItem(id)->enabled; };
    // With the cursor on the header row there is no segment to cut, copy or delete, but one can
    // still be added.
    s.e.setSegmentCursor(0, 1, 0);
    s.e.UpdateSegmentMenu();
    EXPECT_TRUE(enabled(OutputSeqEditor::idAdd));
    EXPECT_FALSE(enabled(OutputSeqEditor::idCut));
    EXPECT_FALSE(enabled(OutputSeqEditor::idCopy));
    EXPECT_FALSE(enabled(OutputSeqEditor::idDelete));
    EXPECT_FALSE(enabled(OutputSeqEditor::idPaste));
    s.e.setSegmentCursor(3, 1, 3);
    // One entry in the clipboard is enough to enable Paste, given a cursor on a segment.
    s.e.model.mSegmentClipboard.resize(1);
    s.e.UpdateSegmentMenu();
    for (int id : {OutputSeqEditor::idAdd, OutputSeqEditor::idCut, OutputSeqEditor::idCopy,
                   OutputSeqEditor::idPaste, OutputSeqEditor::idDelete})
        EXPECT_TRUE(enabled(id)) << id;
    // Without a file name every item goes off, although the cursor and the clipboard are still
    // those that enabled them.
    s.e.model.mFileName.clear();
    s.e.UpdateSegmentMenu();
    for (int id : {OutputSeqEditor::idAdd, OutputSeqEditor::idCut, OutputSeqEditor::idCopy,
                   OutputSeqEditor::idPaste, OutputSeqEditor::idDelete})
        EXPECT_FALSE(enabled(id)) << id;
}
