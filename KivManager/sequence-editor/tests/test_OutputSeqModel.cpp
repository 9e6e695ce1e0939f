/*
 * Checks the sequence model alone, without a window or a session. The tests fill grid rows through
 * putSegment, run one recalculation such as UpdateCycleResetRow or RefreshSegmentCells, and read
 * the cells back. A cell has a value and a text that are set separately, so each check names the
 * one it means. The last test covers the number helpers for six-decimal text and time steps.
 */
#include "OutputSeqModel.h"
#include "SeqNumbers.h"

#include <gtest/gtest.h>

namespace {

// Puts one segment into row r: frequency text, duration value, flags.
void putSegment(OutputSeqModel& m, int r, const QString& freq, const QString& seconds, int flags = 0)
{
    // Grows the grid and never shrinks it, so rows can be put in any order.
    if (m.tblSegments.rows() <= r)
        m.tblSegments.setRows(r + 1);
    // Column 0 has two uses: its value holds the segment's flags, its text the segment number. Row
    // 2 is segment 1, hence r - 1.
    m.tblSegments.setValue(r, 0, flags);
    m.tblSegments.setText(r, 0, QString::number(r - 1));
    m.tblSegments.setText(r, 1, freq);
    // Only the value is set; the displayed duration is left for the model to write.
    m.tblSegments.setValue(r, 8, seconds);
    // One pass for each phase; columns 5 to 7 take the waveform number, counted from 1.
    for (int k = 0; k < 3; ++k) {
        m.tblSegments.setValue(r, 2 + k, "120.000000");
        m.tblSegments.setText(r, 2 + k, "120.000000");
        m.tblSegments.setValue(r, 5 + k, 1);
        m.tblSegments.setText(r, 5 + k, "1");
    }
}

} // namespace

TEST(OutputSeqModel, NumSegsNeverCountsTheCycleResetRow)
{
    OutputSeqModel m;
    m.mTimeBased = true;
    m.mSegmentRows = 0;
    EXPECT_EQ(m.NumSegs(), 0);
    // A time-based table ends in the cycle reset row, so 4 rows are 3 segments. The lone reset row
    // gives 0, and an empty table gives 0 too, not -1.
    m.mSegmentRows = 1;
    EXPECT_EQ(m.NumSegs(), 0);
    m.mSegmentRows = 4;
    EXPECT_EQ(m.NumSegs(), 3);
    m.mTimeBased = false;
    EXPECT_EQ(m.NumSegs(), 4);
}

TEST(OutputSeqModel, PropertiesAndFlags)
{
    OutputSeqModel m;
    m.ClearAll();
    EXPECT_EQ(m.ProgCRC(), "0");
    EXPECT_EQ(m.staStatus["CRC"].text, "");
    EXPECT_EQ(m.ActiveProgram(), -1);
    EXPECT_FALSE(m.fileDirty());

    m.setProgCRC("-32768");
    EXPECT_EQ(m.ProgCRC(), "-32768");

    m.setProgComments("  hello  ");
    EXPECT_EQ(m.ProgComments(), "hello");
    // Setting the comment does not mark it changed; the caller does that, so a loaded comment
    // starts unmarked.
    EXPECT_FALSE(m.CommentDirty());
    m.setCommentDirty(true);
    EXPECT_TRUE(m.fileDirty());
    EXPECT_EQ(m.staStatus["COMMENT"].text, "Comments*");
    m.setFileDirty(true);
    m.setFileDirty(false);
    EXPECT_FALSE(m.CommentDirty());
    EXPECT_FALSE(m.fileDirty());

    m.mMode = 1;
    m.setFileExists(true);
    EXPECT_EQ(m.mIcon, "FILE");
    EXPECT_EQ(m.saveAsCaption, "Save As..");
    m.mMode = 2;
    m.setFileExists(true);
    EXPECT_EQ(m.mIcon, "TEST_STEP");
    EXPECT_EQ(m.saveAsCaption, "Save       ");
    EXPECT_EQ(m.saveAsToolTip, "Save");
    m.setFileExists(false);
    EXPECT_EQ(m.mIcon, "FILE_TEMP");
}

TEST(OutputSeqModel, CycleResetRowCompletesTheCycle)
{
    OutputSeqModel m;
    m.num[0].text = "50.000000";
    m.mTimeBased = true;
    putSegment(m, 2, "50.000000", "0.030000");
    putSegment(m, 3, "", "");
    m.mSegmentRows = 2;
    // 0.03 s at 50 Hz is 1.5 cycles. The missing half cycle takes 0.5 / 50 = 0.01 s, which becomes
    // the row's duration. With 0.04 s there are 2 whole cycles and nothing is missing.
    m.UpdateCycleResetRow();
    EXPECT_EQ(m.tblSegments.text(3, 0), "CR");
    EXPECT_EQ(m.tblSegments.value(3, 8).toString(), "0.010000");
    EXPECT_EQ(m.tblSegments.text(3, 1), "50.000000");
    EXPECT_EQ(m.tblSegments.foreColor(3, 4), SeqGrid::Grey);

    // Whole cycles: nothing left to complete.
    m.tblSegments.setValue(2, 8, "0.040000");
    m.UpdateCycleResetRow();
    EXPECT_EQ(m.tblSegments.value(3, 8).toString(), "0.000000");
}

TEST(OutputSeqModel, CycleCountUsesTheMeanFrequency)
{
    OutputSeqModel m;
    m.num[0].text = "60.000000";
    m.mTimeBased = true;
    putSegment(m, 2, "50.000000", "0", 8);
    // The frequency moves from 60 to 50 Hz, a mean of 55, so 11 cycles last 11 / 55 = 0.2 s. The
    // value keeps the seconds and the text the cycles.
    m.UpdateCycleDuration(60.0f, 2, 11.0f);
    EXPECT_EQ(m.tblSegments.value(2, 8).toString(), "0.200000");
    EXPECT_EQ(m.tblSegments.text(2, 8), "11.000000");
}

TEST(OutputSeqModel, RefreshShowsSingleCycleDurationsGrey)
{
    OutputSeqModel m;
    m.num[0].text = "60.000000";
    m.mTimeBased = false;
    putSegment(m, 2, "50.000000", "0");
    putSegment(m, 3, "25.000000", "0.5");
    m.mSegmentRows = 2;
    // The table is not time based, so the 0.5 s given to row 3 is overruled: each segment lasts
    // one cycle, 1/50 + 1/25 = 0.06 s in all, and the second starts at 0.02 s. Flag 8, which marks
    // a duration in cycles, is set by the refresh itself.
    m.RefreshSegmentCells();
    for (int r : {2, 3}) {
        EXPECT_EQ(m.tblSegments.text(r, 8), "1");
        EXPECT_EQ(m.tblSegments.picture(r, 8), "CYC_GRAY");
        EXPECT_EQ(m.tblSegments.foreColor(r, 8), SeqGrid::Grey);
        EXPECT_TRUE(m.tblSegments.value(r, 0).toInt() & 8);
    }
    EXPECT_NEAR(m.mTotalTime, 0.02 + 0.04, 1e-6);
    EXPECT_NEAR(m.tblSegments.value(3, 1).toFloat(), 0.02, 1e-6);   // start time
}

TEST(OutputSeqModel, LayoutFollowsTheForm)
{
    OutputSeqModel m;
    m.InitWaveCombos(3, {"Sine", "Square", "Tri"});
    m.mKivForm = 1;
    m.LayoutTablesForForm();
    EXPECT_EQ(m.tblProgram.text(1, 0), "1");
    EXPECT_TRUE(m.tblProgram.rowHidden(2));
    EXPECT_TRUE(m.tblSegments.colHidden(3));
    EXPECT_EQ(m.tblSegments.colWidth(2), 3150);
    // One phase has wide columns with room for the waveform's name; three phases show only the
    // number.
    EXPECT_EQ(m.cboWF.items[1], "2 - Square");
    m.mKivForm = 3;
    m.LayoutTablesForForm();
    EXPECT_EQ(m.tblProgram.text(3, 0), "C");
    EXPECT_FALSE(m.tblProgram.rowHidden(2));
    EXPECT_EQ(m.tblSegments.colWidth(5), 600);
    EXPECT_EQ(m.cboWF.items[1], "2");
    EXPECT_EQ(m.cboWave[0].indexOfKey("WF3"), 2);
    EXPECT_EQ(m.cboWave[0].indexOfKey("WF4"), -1);
}

TEST(SeqNum, SixDecimalsAndTimeBase)
{
    EXPECT_EQ(SeqNum::fmt6(60), "60.000000");
    // Plain rounding would print "-0.000000", so the sign of a value that rounds to zero has to be
    // dropped.
    EXPECT_EQ(SeqNum::fmt6(-0.0000001), "0.000000");
    EXPECT_FLOAT_EQ(SeqNum::quantizeTime(0.0501f), 0.0504f);
    EXPECT_FLOAT_EQ(SeqNum::quantizeTime(1.0025f), 1.005f);
    EXPECT_FLOAT_EQ(SeqNum::quantizeTime(0.15f), 0.15f);
}
