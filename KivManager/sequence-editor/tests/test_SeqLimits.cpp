/*
 * Drives the sequence editor with values at and just past their limits and reads back two results:
 * the colour of the edited cell or box, and the model's mLimitError flag. Values go into the
 * program grid, the segment grid or a number box, then either UpdateGraph judges the whole
 * sequence or a single check is called directly. The later tests cover the panel's own limit
 * texts: how they compare with the setup or a test step, how setup changes reach them, and how
 * phase locks show in the grids.
 */
#include "SeqEditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Limits of a test step. They differ from the setup's (47 against 45 Hz for the minimum), so a
// panel text can match only one of the two sources and a comparison shows which one was used.
class StepLimits : public SeqTestSequence {
public:
    QString VoltLimMin() const override { return "10"; }
    QString VoltLimMax() const override { return "250"; }
    QString FreqLimMin() const override { return "47"; }
    QString FreqLimMax() const override { return "63"; }
};

} // namespace

TEST(SeqLimits, NominalValuesAtALimitPassAndJustBeyondTurnRed)
{
    // Both ends of a range are inclusive: 300 passes and 300.01 turns red, 20 passes and 19.99
    // turns red. The volt limits are set in the loop, while 45 and 65 Hz come with the loaded
    // editor.
    const struct {
        const char* what;
        const char* text;
        bool red;
    } cases[] = {
        {"volts", "300", false}, {"volts", "300.01", true}, {"volts", "20", false}, {"volts", "19.99", true},
        {"freq", "65", false},   {"freq", "65.01", true},   {"freq", "45", false},  {"freq", "44.99", true},
    };
    // With a decimal comma in force, "300.01" must still be read with its point; the cases just
    // beyond a limit depend on those decimals.
    ScopedLocale de("de_DE");
    for (const auto& c : cases) {
        LoadedEditor l;
        l.adjust().VoltLimMin = "20";
        l.adjust().VoltLimMax = "300";
        l.e.UpdateGraph();
        // The loaded sequence has to be within its limits first, otherwise a red result could not
        // be put down to the one value changed below.
        ASSERT_FALSE(l.e.model.mLimitError) << c.what << " " << c.text;
        int color = 0;
        if (QString(c.what) == "volts") {
            l.prog().setText(2, 1, c.text);
            l.e.UpdateGraph();
            color = l.prog().foreColor(2, 1);
        } else {
            l.e.model.num[0].text = c.text;
            l.e.UpdateGraph();
            color = l.e.model.num[0].color;
        }
        EXPECT_EQ(l.e.model.mLimitError, c.red) << c.what << " " << c.text;
        EXPECT_EQ(color, c.red ? SeqGrid::Red : SeqGrid::Black) << c.what << " " << c.text;
    }
}

TEST(SeqLimits, WithoutAnAdjustPanelOnlyTheWaveformsMaxVrmsBoundsVolts)
{
    SeqFixture f;
    f.fill(2, false);
    // DIRECT; waveform 2 is a sine of 50 %, which allows 102.36 V.
    f.model.cbo[1].listIndex = 0;
    std::vector<float>& half = f.waves.row(2).samples;
    // One sine period spans 1024 samples, so index 256 gives the peak of 50.00. Each sample is
    // rounded to two decimals.
    for (size_t i = 0; i < half.size(); ++i)
        half[i] = std::round(50.0f * std::sin(float(i) * float(2 * M_PI) / 1024.0f) * 100.0f) / 100.0f;
    const QString path = TestEnv::freshFolder("limits-worker") + "/W.fm3";
    f.store.CreateSequenceFile(path, true, false);
    OutputSeqEditor e;
    // Passing false leaves the editor without an adjust panel, which the assertion below confirms.
    // No panel limits exist then, so even 10000 Hz stays black.
    e.InitSequence(&f.studio, false);
    e.InitWaveCombo();
    e.OpenSequenceFile(path, 3, 1);
    ASSERT_EQ(e.mFrmAdjust(), nullptr);
    e.model.num[0].text = "10000";
    e.UpdateGraph();
    EXPECT_EQ(e.mFrmWaves()->waveRow(2).maxVrms, "102.36");
    EXPECT_EQ(e.mFrmWaves()->waveRow(1).maxVrms, "150.00");
    EXPECT_EQ(e.model.num[0].color, SeqGrid::Black);
    // Phase B's nominal waveform is 2: its 120 V are above 102.36.
    EXPECT_EQ(e.model.tblProgram.foreColor(2, 1), SeqGrid::Red);
    EXPECT_EQ(e.model.tblProgram.foreColor(1, 1), SeqGrid::Black);
    EXPECT_TRUE(e.model.mLimitError);
}

TEST(SeqLimits, SegmentVoltsAgainstMaxVrms)
{
    // Phase A, first segment 100 V; phase A's nominal waveform is 1, the
    // segment's own waveform 2 (fill gives 1 + (1 + 0) % 3).
    const struct {
        bool cycleBased;
        bool autoRms;
        const char* nominal;
        const char* max1;
        const char* max2;
        bool red;
    } cases[] = {
        // Time-based: the segment starts from the nominal 200 V.
        {false, false, "200", "150", "150", true},
        {true, false, "200", "150", "150", false},
        {false, false, "120", "150", "150", false},
        {false, false, "150", "150", "150", false},   // starts at the maximum itself
        // Auto RMS on: the segment's own waveform's maximum.
        {true, true, "120", "90", "500", false},
        {true, true, "120", "500", "90", true},
        {true, true, "120", "500", "100", false},     // at the maximum itself
    };
    ScopedLocale de("de_DE");
    for (const auto& c : cases) {
        LoadedEditor l(2, c.cycleBased, "limits-seg");
        // The panel limit and waveform 3 are set far above the 100 V tested, so only the maxima of
        // waveforms 1 and 2 can turn the cell red.
        l.adjust().VoltLimMax = "1000";
        l.e.model.ckbAutoRms = c.autoRms ? 1 : 0;
        l.prog().setText(1, 1, c.nominal);
        l.waves().row(1).maxVrms = c.max1;
        l.waves().row(2).maxVrms = c.max2;
        l.waves().row(3).maxVrms = "1000";
        l.segs().setValue(2, 2, "100.000000");
        l.segs().setValue(3, 2, "100.000000");
        const bool flag = l.e.CheckVoltLimits(&l.segs(), 2, 2, false);
        EXPECT_EQ(flag, c.red) << c.cycleBased << c.autoRms << c.nominal << c.max1 << c.max2;
        EXPECT_EQ(l.segs().foreColor(2, 2), c.red ? SeqGrid::Red : SeqGrid::Black);
        // The flag given comes back or'ed.
        EXPECT_TRUE(l.e.CheckVoltLimits(&l.segs(), 2, 2, true));
    }
}

TEST(SeqLimits, PhaseAngles)
{
    // The valid range is 0 up to but not including 360: 359 passes, while 360 is refused and not
    // wrapped to 0.
    const struct {
        const char* text;
        bool bad;
    } cases[] = {{"0", false}, {"359", false}, {"360", true}, {"-1", true}, {"400", true}, {"99999", true}};
    for (bool phas1 : {true, false})
        for (const auto& c : cases) {
            LoadedEditor l;
            l.f.engine.mHasPHAS1 = phas1;
            for (int r = 1; r <= 2; ++r) {
                // Starting from grey shows whether the check painted the cell at all, since a
                // valid angle would otherwise be black before and after.
                l.prog().setForeColor(r, 3, SeqGrid::Grey);
                l.prog().setText(r, 3, c.text);
                // The result is the same for both rows and both controller kinds. A bad angle is
                // reported even where phase A's cell keeps its grey.
                EXPECT_EQ(l.e.CheckPhaseAngle(&l.prog(), r, 3, false), c.bad) << c.text << " row " << r;
            }
            // Phase A's cell stays grey on a controller that cannot set its angle.
            EXPECT_EQ(l.prog().foreColor(1, 3), !phas1 ? SeqGrid::Grey : c.bad ? SeqGrid::Red : SeqGrid::Black)
                << c.text << " " << phas1;
            EXPECT_EQ(l.prog().foreColor(2, 3), c.bad ? SeqGrid::Red : SeqGrid::Black) << c.text;
            // The segment table has no angles: nothing checked, nothing painted.
            l.segs().setForeColor(2, 3, SeqGrid::Grey);
            // The last argument is true and the result is still false, so for this table nothing
            // is or'ed through as CheckVoltLimits does.
            EXPECT_FALSE(l.e.CheckPhaseAngle(&l.segs(), 2, 3, true));
            EXPECT_EQ(l.segs().foreColor(2, 3), SeqGrid::Grey);
        }
}

TEST(SeqLimits, TheRedrawFlagsTheSequenceAndClearsAgain)
{
    LoadedEditor l;
    l.prog().setText(3, 3, "360");
    l.e.UpdateGraph();
    EXPECT_TRUE(l.e.model.mLimitError);
    // The angle is put right in the same step that breaks the frequency, so the flag seen next can
    // come only from the segment table.
    l.prog().setText(3, 3, "240");
    l.segs().setText(3, 1, "70.000000");   // above the 65 Hz limit
    l.e.UpdateGraph();
    EXPECT_TRUE(l.e.model.mLimitError);
    EXPECT_EQ(l.segs().foreColor(3, 1), SeqGrid::Red);
    l.segs().setText(3, 1, "50.000000");
    // The flag is worked out afresh by each redraw and does not latch: once the last bad value is
    // gone, both it and the red cell clear.
    l.e.UpdateGraph();
    EXPECT_FALSE(l.e.model.mLimitError);
    EXPECT_EQ(l.segs().foreColor(3, 1), SeqGrid::Black);
}

TEST(SeqLimits, PanelLimitsAgainstTheirSource)
{
    // Declared before the editor, so it outlives the studio that is given a pointer to it.
    StepLimits step;
    LoadedEditor l;
    MinimalAdjustPanel& a = l.adjust();
    // Loaded from the setup boxes: nothing differs.
    for (int mode : {1, 3, 4, 5, 6})
        EXPECT_FALSE(l.e.LimitsChanged(mode)) << mode;
    a.FreqLimMin = "45.0";   // "45" in the setup: a text compare
    EXPECT_TRUE(l.e.LimitsChanged(4));
    EXPECT_FALSE(l.e.LimitsChanged(1));
    EXPECT_FALSE(l.e.LimitsChanged(5));
    // LimitsChanged takes a panel mode and covers that mode's limits, LimitChanged takes the index
    // of one limit. Here 7 answers for the frequency minimum and 6 for the ramp.
    EXPECT_TRUE(l.e.LimitChanged(7));
    EXPECT_TRUE(l.e.LimitChanged(7, true));
    EXPECT_FALSE(l.e.LimitChanged(8));
    EXPECT_FALSE(l.e.LimitChanged(11));
    a.Ramp = "1";
    EXPECT_TRUE(l.e.LimitsChanged(3));
    EXPECT_TRUE(l.e.LimitChanged(6));

    // A test step compares with the step's limits, the ramp stays the setup's.
    l.f.studio.mFrmTestSequence = &step;
    l.e.model.mMode = 2;
    a.FreqLimMin = "47";
    a.FreqLimMax = "63";
    a.VoltLimMin = "10";
    a.VoltLimMax = "250";
    EXPECT_FALSE(l.e.LimitsChanged(4));
    EXPECT_FALSE(l.e.LimitsChanged(1));
    EXPECT_FALSE(l.e.LimitsChanged(3));   // open mode 2: never
    EXPECT_FALSE(l.e.LimitChanged(7));
    // With true as second argument the comparison goes to the setup even in mode 2: "47" equals
    // the step's minimum but not the setup's "45".
    EXPECT_TRUE(l.e.LimitChanged(7, true));   // against the setup's "45"
    EXPECT_TRUE(l.e.LimitChanged(6));
    // The ramp has differed since it was set to "1". Open mode 2 hid that from LimitsChanged, and
    // mode 3 shows it again.
    l.e.model.mMode = 3;
    EXPECT_TRUE(l.e.LimitsChanged(3));
    l.e.model.mMode = 1;
}

TEST(SeqLimits, SetupChanges)
{
    StepLimits step;
    // In mode 2 the limits belong to the test step, so a setup limit is ignored unless forced. The
    // ramp and the transformer ratio are not step limits and get through in modes 2 and 3.
    const struct {
        int mode;
        const char* name;
        bool force;
        bool reaches;
    } cases[] = {
        {1, "Volt Lim Min", false, true}, {2, "Volt Lim Min", false, false}, {2, "Volt Lim Min", true, true},
        {2, "Volt Ramp", false, true},    {3, "Xfmr Ratio", false, true},
    };
    for (const auto& c : cases) {
        LoadedEditor l;
        l.f.studio.mFrmTestSequence = &step;
        l.e.setWindowVisible(true);
        l.e.model.mMode = c.mode;
        int redraws = 0;
        QObject::connect(&l.e, &OutputSeqEditor::graphUpdated, [&] { ++redraws; });
        l.e.SetupChanged(c.name, "7", c.force);
        EXPECT_EQ(redraws, c.reaches ? 1 : 0) << c.mode << c.name << c.force;
        if (QString(c.name) == "Volt Lim Min") {
            // Compared in both directions: a change that must not reach the panel has to leave its
            // old text standing, not merely skip the redraw.
            EXPECT_EQ(l.adjust().VoltLimMin == "7", c.reaches) << c.mode << c.force;
        }
        if (QString(c.name) == "Volt Ramp") {
            EXPECT_EQ(l.adjust().Ramp, "7");
        }
    }
    // While an execute writes limits the panel takes them without a redraw;
    // a hidden window never redraws.
    LoadedEditor l;
    int redraws = 0;
    QObject::connect(&l.e, &OutputSeqEditor::graphUpdated, [&] { ++redraws; });
    l.e.SetupChanged("Freq Lim Max", "70", false);
    EXPECT_EQ(redraws, 0);
    l.e.setWindowVisible(true);
    // A graphTag of "0" holds the redraw back although the window is now visible; the panel still
    // takes the 80.
    l.e.graphTag = "0";
    l.e.SetupChanged("Freq Lim Max", "80", false);
    EXPECT_EQ(l.adjust().FreqLimMax, "80");
    EXPECT_EQ(redraws, 0);
    l.e.graphTag = "1";
    l.e.mFrmAdjust_AdjustChanged("x", "y");
    EXPECT_EQ(redraws, 1);
}

TEST(SeqLimits, PhaseLocks)
{
    LoadedEditor l;
    MinimalAdjustPanel& a = l.adjust();
    a.mMode = 6;
    // Lock state 2 is stored in the heading row as 1 with picture LINK2, and state 1 as 0 with
    // LINK1. Mode 6 addresses segment column 2, mode 7 column 5, and mode 1 column 1 of the
    // program grid.
    l.e.SetPhaseLock(6, 2);
    EXPECT_EQ(l.segs().value(0, 2).toInt(), 1);
    EXPECT_EQ(l.segs().picture(0, 2), "LINK2");
    EXPECT_EQ(a.checkBox, (std::array<int, 3>{1, 1, 1}));
    // With the panel on another quantity its boxes stay.
    a.mMode = 1;
    l.e.mFrmAdjust_CheckBoxChanged(2, 7, 2);
    EXPECT_EQ(l.segs().value(0, 5).toInt(), 1);
    // The lock is released in the grid while the panel shows mode 1, so the panel's boxes must
    // keep their ones.
    l.e.SetPhaseLock(6, 1);
    EXPECT_EQ(l.segs().value(0, 2).toInt(), 0);
    EXPECT_EQ(l.segs().picture(0, 2), "LINK1");
    EXPECT_EQ(a.checkBox, (std::array<int, 3>{1, 1, 1}));
    l.e.SetPhaseLock(1, 2);
    EXPECT_EQ(l.prog().value(0, 1).toInt(), 1);
    EXPECT_EQ(a.checkBox, (std::array<int, 3>{1, 1, 1}));
}
