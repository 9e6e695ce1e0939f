/*
 * Drives the editor's controls the way a user does: a test puts text or a list index into the
 * model and calls the handler for leaving or clicking that control. LoadedEditor supplies an
 * editor with a sequence file already open, together with its fixture. The checks then follow the
 * entry from the control into the tables, the graph and the change flags. Limits come from the
 * adjust panel or from the engine's ranges.
 */
#include "SeqEditorFixture.h"

#include "DialogService.h"

#include <gtest/gtest.h>

using Loaded = LoadedEditor;

TEST(SeqControls, NumberBoxCommit)
{
    // Entries out of range are clamped, not refused: box 4 runs from 0.1 to 6553.5 and box 2 from
    // 1 to 65535, whole numbers only, so 12.4 becomes 12. A frequency of 0 takes the panel's lower
    // limit, 45.
    const struct {
        int box;
        const char* typed;
        const char* shown;
    } cases[] = {
        {0, "60,5", "60.500000"},   {0, "60.5", "60.500000"}, {0, "0", "45.000000"},
        {1, "12.25", "12.250000"},  {4, "0.05", "0.1"},       {4, "10000", "6553.5"},
        {2, "0", "1"},              {2, "70000", "65535"},    {2, "12.4", "12"},
    };
    // German writes a decimal comma. Both "60,5" and "60.5" must be read as 60.5, and the box
    // shows a point whatever the locale.
    ScopedLocale de("de_DE");
    for (const auto& c : cases) {
        Loaded l;
        l.e.mFrmAdjust()->setFreqLimMin("45");
        l.commit(c.box, c.typed);
        EXPECT_EQ(l.e.model.num[c.box].text, c.shown) << c.box << " " << c.typed;
        // The tag keeps the last committed text, which a refused entry goes back to; it must move
        // along with the text.
        EXPECT_EQ(l.e.model.num[c.box].tag, c.shown) << c.box << " " << c.typed;
    }
}

TEST(SeqControls, LettersGoBackToTheCommittedTextWithoutARedraw)
{
    Loaded l;
    const QString before = l.e.model.num[1].tag;
    int redraws = 0;
    QObject::connect(&l.e, &OutputSeqEditor::graphUpdated, [&] { ++redraws; });
    l.commit(1, "abc");
    EXPECT_EQ(l.e.model.num[1].text, before);
    EXPECT_EQ(redraws, 0);
    EXPECT_FALSE(l.e.model.fileDirty());

    // Without a sequence nothing is committed.
    l.e.ClearAll();
    // With no sequence the typed text stays as it is and the tag does not follow.
    const QString tag = l.e.model.num[1].tag;
    l.commit(1, "7");
    EXPECT_EQ(l.e.model.num[1].text, "7");
    EXPECT_EQ(l.e.model.num[1].tag, tag);
}

TEST(SeqControls, FrequencyZeroWithoutAnAdjustPanelTakesTheControllersLowest)
{
    Loaded worker;
    worker.e.HideSeq();   // lets the file go
    OutputSeqEditor hidden;
    hidden.InitSequence(&worker.f.studio, false);
    hidden.InitWaveCombo();
    hidden.OpenSequenceFile(worker.path, 0, 0);
    hidden.model.num[0].text = "0";
    hidden.num_LostFocus(0);
    EXPECT_EQ(hidden.model.num[0].text, "60.000000") << "no panel and no known range: the entry is refused";
    // The range is set after the file was opened and still applies, so it is read when the box is
    // left.
    worker.f.engine.mFreqRangeLow = 40;
    hidden.model.num[0].text = "0";
    hidden.num_LostFocus(0);
    EXPECT_EQ(hidden.model.num[0].text, "40.000000");
}

TEST(SeqControls, EventCountMarksTheSequenceChangedOnlyWhereTheCrcCannot)
{
    Loaded l;
    l.e.model.setEventMode(0);
    l.e.optEvent_Click(0);
    // Clears the mark the mode change may have left, so that the next check sees the count alone.
    l.e.model.setFileDirty(false);
    l.commit(2, "9");
    EXPECT_TRUE(l.e.model.fileDirty()) << "Once: the count is not the program's";
    EXPECT_EQ(l.e.preview.eventsCaption, "1 Event");
}

TEST(SeqControls, FormChangeLaysTheTablesOutAgain)
{
    Loaded l;
    OutputSeqModel& m = l.e.model;
    // List index 0 is one phase and index 2 is three; the handler turns the index into mKivForm.
    m.cbo[0].listIndex = 0;   // "1"
    l.e.cbo_Click(0);
    EXPECT_EQ(m.mKivForm, 1);
    EXPECT_TRUE(m.tblProgram.rowHidden(2));
    EXPECT_TRUE(m.tblProgram.rowHidden(3));
    EXPECT_EQ(m.tblProgram.text(1, 0), "1");
    EXPECT_EQ(m.tblSegments.colWidth(2), 3150);
    EXPECT_EQ(m.tblSegments.colWidth(5), 3150);
    EXPECT_TRUE(m.tblSegments.colHidden(3));
    // Waveform numbers count from 1 and list entries from 0, hence the - 1.
    EXPECT_EQ(m.tblSegments.text(2, 5), m.cboWF.items[m.tblSegments.value(2, 5).toInt() - 1]);
    EXPECT_TRUE(m.tblSegments.text(2, 5).contains(" - "));
    EXPECT_EQ(l.e.graph.plotCount(), 3);
    EXPECT_TRUE(m.fileDirty()) << "another form is another program";

    m.cbo[0].listIndex = 2;
    l.e.cbo_Click(0);
    EXPECT_FALSE(m.tblProgram.rowHidden(3));
    EXPECT_EQ(m.tblSegments.colWidth(2), 1500);
    EXPECT_EQ(m.tblSegments.text(2, 5), QString::number(m.tblSegments.value(2, 5).toInt()));
    EXPECT_EQ(l.e.graph.plotCount(), 5);
}

TEST(SeqControls, CommentMarkFollowsTheSavedText)
{
    Loaded l;
    OutputSeqModel& m = l.e.model;
    const QString saved = m.ProgComments();
    m.txtComment = "  new text ";
    l.e.txtComment_LostFocus();
    EXPECT_EQ(m.txtComment, "new text");
    EXPECT_TRUE(m.CommentDirty());
    EXPECT_TRUE(l.e.caption().endsWith("*"));
    // Going back to the saved text removes the mark: the flag comes from comparing texts, not from
    // having edited.
    m.txtComment = saved;
    l.e.txtComment_LostFocus();
    EXPECT_FALSE(m.CommentDirty());
}

TEST(SeqControls, WaveformNumbersStayWithinTheControllersSlots)
{
    Loaded l;   // 4 slots
    OutputSeqModel& m = l.e.model;
    EXPECT_EQ(m.cboWF.count(), 4);
    EXPECT_EQ(m.cboWave[0].count(), 4);
    m.setFileDirty(false);
    l.e.mFrmWaves_WaveformUpdated(40, "Far");
    EXPECT_EQ(m.cboWF.count(), 4) << "a slot the controller lacks is refused";
    EXPECT_FALSE(m.fileDirty());
    l.e.mFrmWaves_WaveformUpdated(3, "Square");
    EXPECT_EQ(m.cboWave[1].titles[2], "Square");
    EXPECT_TRUE(m.fileDirty());
    EXPECT_TRUE(l.e.mFrmTrans_GetWaveform(2, 40).empty());
    EXPECT_EQ(l.e.mFrmTrans_GetWaveform(2, 3).size(), 1024u);

    // A controller with fewer slots: the lists shrink, and a file naming a
    // waveform above them loads with waveform 1 in its place.
    l.f.engine.mMaxWaveforms = 2;
    // The lists do not follow mMaxWaveforms by themselves; they are rebuilt here, before the file
    // is opened against them.
    l.e.InitWaveCombo();
    EXPECT_EQ(m.cboWF.count(), 2);
    ScopedLocale c("C");
    l.e.OpenSequenceFile(l.path, 3, 1);
    EXPECT_TRUE(m.mWaveSubstitute);
    for (int r = OutputSeqModel::FirstSegmentRow; r < m.tblSegments.rows(); ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(m.tblSegments.value(r, 5 + k).toInt(), 2);
}

TEST(SeqControls, FrequenciesOutsideTheControllersRangeAreClampedOnLoadAndReported)
{
    SeqFixture f;
    f.fill(2, false);
    f.model.num[0].text = "0.000000";
    // Row 3 is the second segment. With a range of 45 to 65, its 500 becomes 65 and the nominal 0
    // becomes 45, while the first segment's 50 stays.
    f.model.tblSegments.setText(3, 1, "500.000000");
    const QString path = TestEnv::freshFolder("clamp") + "/Odd.fm3";
    f.store.CreateSequenceFile(path, false, false);

    f.engine.mFreqRangeLow = 45;
    f.engine.mFreqRangeHigh = 65;
    OutputSeqEditor e;
    e.InitSequence(&f.studio, true);
    e.InitWaveCombo();
    ScriptedDialogService dialogs;
    e.OpenSequenceFile(path, 3, 1);
    EXPECT_EQ(e.model.num[0].text, "45.000000");
    EXPECT_EQ(e.model.tblSegments.text(3, 1), "65.000000");
    EXPECT_EQ(e.model.tblSegments.text(2, 1), "50.000000");
    // Two frequencies were changed but one message covers both.
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.last()->title, "Frequency Changed");
    EXPECT_TRUE(e.model.fileDirty());
    // A frequency of 0 has no finite period, so one that slipped through could spoil the plotted
    // points.
    for (float v : e.preview.mPlot[0])
        ASSERT_TRUE(std::isfinite(v));
}

TEST(SeqControls, NominalHeaderTogglesThePhaseLockOfThreePhasesOnly)
{
    Loaded l;
    OutputSeqModel& m = l.e.model;
    l.e.tblProgram_HeaderPress(1);
    EXPECT_EQ(m.tblProgram.value(0, 1).toInt(), 1);
    EXPECT_EQ(m.tblProgram.picture(0, 1), "LINK2");
    l.e.tblProgram_HeaderPress(1);
    EXPECT_EQ(m.tblProgram.value(0, 1).toInt(), 0);
    EXPECT_EQ(m.tblProgram.picture(0, 1), "LINK1");
    // Only the nominal column carries the lock; a press on another heading sets no picture.
    l.e.tblProgram_HeaderPress(3);
    EXPECT_EQ(m.tblProgram.picture(0, 3), "");
    m.cbo[0].listIndex = 0;
    l.e.cbo_Click(0);
    l.e.tblProgram_HeaderPress(2);
    EXPECT_EQ(m.tblProgram.value(0, 2).toInt(), 0) << "one phase: no lock to toggle";
}
