/*
 * Follows a sequence from its segment table to the preview curves. A helper fills a bare model,
 * whose cell texts and cycle reset row are derived from the stored values; the preview then works
 * out event times and captions and samples the ramps into one plot per quantity. These steps build
 * on each other, so a changed duration needs a cell refresh before the next build. The last tests
 * use a whole editor to check what a redraw does in its different open modes.
 */
#include "OutputSeqEditor.h"
#include "SeqFixture.h"
#include "SeqNumbers.h"
#include "SeqPreview.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A time-based or single-cycle sequence in a bare model: nominal 60 Hz,
// 100/200/300 V, and segments given as (frequency, seconds).
void setSegments(OutputSeqModel& m, const std::vector<std::pair<QString, QString>>& segs, bool timeBased,
                 const QString& nominal = "60.000000")
{
    // Form 3 gives three phases. Each program row gets its letter and a hundred volts per phase
    // number, so a curve taken from the wrong phase shows up by its level.
    m.mKivForm = 3;
    m.num[0].text = nominal;
    for (int p = 1; p <= 3; ++p) {
        m.tblProgram.setText(p, 0, QString("ABC").mid(p - 1, 1));
        m.tblProgram.setText(p, 1, QString::number(p * 100) + ".000000");
    }
    m.mTimeBased = timeBased;
    const int n = int(segs.size());
    // Only a time-based sequence with segments has the extra cycle reset row. Two such segments
    // need three rows below the headings, a cycle-based pair needs two.
    const int rows = n + (timeBased && n > 0 ? 1 : 0);
    m.tblSegments.setRows(OutputSeqModel::FirstSegmentRow + rows);
    for (int s = 0; s < n; ++s) {
        const int r = OutputSeqModel::FirstSegmentRow + s;
        m.tblSegments.setValue(r, 0, 0);
        m.tblSegments.setText(r, 0, QString::number(s + 1));
        m.tblSegments.setText(r, 1, segs[s].first);
        // Segment volts are 50, 100 and 150, half of each phase's nominal value, so all three
        // phases ramp.
        for (int k = 0; k < 3; ++k)
            m.tblSegments.setValue(r, 2 + k, QString::number((k + 1) * 50) + ".000000");
        m.tblSegments.setValue(r, 8, segs[s].second);
    }
    m.mSegmentRows = rows;
    // The reset row is computed from the frequencies and durations above it, so these must be
    // written first.
    if (timeBased && n > 0)
        m.UpdateCycleResetRow();
    // Volts and durations were stored as values only; this call fills in the texts that are shown
    // for them.
    m.RefreshSegmentCells();
}

// The preview works on the model and graph beside it, so both are declared ahead of it and exist
// when it is constructed.
struct Preview {
    OutputSeqModel m;
    SeqGraphModel g;
    SeqPreview p{m, g};
    // The time axis is set from the model's total time as it stands on entry, so segments and
    // event mode must be in place before the call. Event times are worked out before the curves
    // are drawn.
    void build()
    {
        g.axis("Time").minimum = 0;
        g.axis("Time").maximum = m.mTotalTime;
        p.UpdateEventTime();
        p.BuildGraphPlots(true, false);
    }
};

} // namespace

TEST(SeqPreview, RoundUpAxisLimit)
{
    // Limits go up in steps of 1, 2, 5 and their tens. A value already on a step stays (2 gives
    // 2), the next one above moves on (5.01 gives 10), and nothing goes below 1, not even 0.
    const std::pair<float, float> cases[] = {{0.0f, 1}, {0.5f, 1}, {1.5f, 2}, {2, 2}, {4.9f, 5},
                                             {5.01f, 10}, {60, 100}, {120, 200}, {230, 500}};
    for (const auto& [x, limit] : cases)
        EXPECT_EQ(SeqPreview::RoundUpAxisLimit(x), limit) << x;
}

// Durations given in cycles and the cycle reset row.
TEST(SeqPreview, CycleConversion)
{
    // A ramp runs at the mean of its two frequencies: 11 cycles from 60 to 50 Hz take 11 / 55 =
    // 0.2 s. At a steady 50 Hz, 0.03 s is 1.5 cycles, so the reset row adds half a cycle, 0.01 s.
    // Two plus three whole cycles leave it at zero.
    const struct {
        const char* name;
        QString nominal;
        std::vector<std::pair<QString, QString>> segs;   // frequency, seconds
        int cyclesRow;          // a row whose duration is entered in cycles (0: none)
        float cycles;
        QString value, text;    // Duration of the checked row (cyclesRow, else the CR row)
    } cases[] = {
        {"11 cycles from 60 to 50 Hz", "60.000000", {{"50.000000", "0.100000"}}, 2, 11, "0.200000", "11.000000"},
        {"half a cycle left", "50.000000", {{"50.000000", "0.030000"}}, 0, 0, "0.010000", "0.010000"},
        {"whole cycles", "50.000000", {{"50.000000", "0.040000"}, {"50.000000", "0.060000"}}, 0, 0,
         "0.000000", "0.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputSeqModel m;
        setSegments(m, c.segs, true, c.nominal);
        int row = m.tblSegments.rows() - 1;
        if (c.cyclesRow) {
            row = c.cyclesRow;
            // Flag 8 marks the duration as entered in cycles. The stored value is still in
            // seconds, and only the text shows the cycles.
            m.tblSegments.setValue(row, 0, 8);
            m.UpdateCycleDuration(60.0f, row, c.cycles);
        }
        EXPECT_EQ(m.tblSegments.value(row, 8).toString(), c.value);
        EXPECT_EQ(m.tblSegments.text(row, 8), c.text);
    }

    // A single-cycle 60 Hz segment made time-based: one quantised period.
    OutputSeqEditor e;
    setSegments(e.model, {{"60.000000", "0"}}, false);
    e.model.mFileName = "/x/a.fm3";
    e.ckbCycleBased_Click(false);
    EXPECT_TRUE(e.model.mTimeBased);
    EXPECT_EQ(e.model.mSegmentRows, 2);
    // One period of 60 Hz is 0.016667 s and is cut to 0.0166 s. Shown in cycles that is 0.0166 x
    // 60 = 0.996, not quite one.
    EXPECT_EQ(e.model.tblSegments.value(2, 8).toString(), "0.016600");
    EXPECT_EQ(e.model.tblSegments.text(2, 8), "0.996000");
    EXPECT_EQ(e.model.tblSegments.text(3, 0), "CR");
    // Going back to cycle-based drops the reset row: one segment row remains below the two heading
    // rows.
    e.ckbCycleBased_Click(true);
    EXPECT_EQ(e.model.mSegmentRows, 1);
    EXPECT_EQ(e.model.tblSegments.rows(), 3);
}

TEST(SeqPreview, SummaryAndCaptions)
{
    // Event mode 0 runs once, 1 runs forever and 2 takes its count from the third number box. Four
    // segments of 0.1 s make 0.4 s. A cycle-based segment lasts one period instead, so 4 x 0.025 s
    // x 10 events gives 1.0 s.
    const struct {
        const char* name;
        bool timeBased;
        int segs;
        int mode;
        const char* count;
        const char* summary;
        const char* events;
    } cases[] = {
        {"once", true, 4, 0, "", "(4 Segs + CR) x 1 Event = 0.4 Sec", "1 Event"},
        {"forever", true, 4, 1, "", "4 Segs + CR", "Infinite Events"},
        {"one segment forever", true, 1, 1, "", "1 Seg + CR", "Infinite Events"},
        {"count of 1", true, 4, 2, "1", "(4 Segs + CR) x 1 Event = 0.4 Sec", "1 Events"},
        {"single cycle x 10", false, 4, 2, "10", "4 Segs x 10 Events = 1.0 Sec", "10 Events"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Preview v;
        // At 40 Hz, 0.1 s is exactly four cycles, so the reset row adds no time to the totals.
        std::vector<std::pair<QString, QString>> segs(c.segs, {"40.000000", "0.100000"});
        setSegments(v.m, segs, c.timeBased, "40.000000");
        v.m.setEventMode(c.mode);
        v.m.num[2].text = c.count;
        v.build();
        EXPECT_EQ(v.g.annotation("TotalTime").text, c.summary);
        EXPECT_TRUE(v.g.annotation("TotalTime").visible);
        EXPECT_EQ(v.p.eventsCaption, c.events);
    }
    // The event time caption keeps the point, the summary follows the locale.
    ScopedLocale de("de_DE");
    Preview v;
    setSegments(v.m, {{"40.000000", "0.125000"}}, true, "40.000000");
    v.m.setEventMode(0);
    v.build();
    EXPECT_EQ(v.p.eventTimeCaption, "0.125 Sec/Event");
    EXPECT_EQ(v.g.annotation("TotalTime").text, "(1 Seg + CR) x 1 Event = 0,125 Sec");
}

TEST(SeqPreview, TransientWarning)
{
    // The warning needs an affected model with firmware below 5.2, at least half of the segments
    // short, and a run that is endless or longer than 5 s. Two segments of 0.005 s with two of
    // 2.495 s make exactly 5.0 and pass; with 2.5 s they make 5.01 and warn.
    const struct {
        const char* name;
        const char* model;
        float firmware;
        int mode;               // 0 once, 1 forever
        int shortSegs;          // of 4, each 0.005 s; the others long
        float longSeconds;
        bool warn;
    } cases[] = {
        {"old firmware, forever, 2 of 4 short", "KIV-54", 5.1f, 1, 2, 1.0f, true},
        {"firmware 5.2", "KIV-54", 5.2f, 1, 2, 1.0f, false},
        {"1 of 4 short", "KIV-54", 5.1f, 1, 1, 1.0f, false},
        {"once, 5.0 s in all", "KIV-74", 5.1f, 0, 2, 2.495f, false},
        {"once, 5.01 s in all", "KIV-74", 5.1f, 0, 2, 2.5f, true},
        {"small family", "KIV-5", 4.0f, 1, 4, 1.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Preview v;
        std::vector<std::pair<QString, QString>> segs;
        for (int s = 0; s < 4; ++s)
            segs.emplace_back("60.000000", s < c.shortSegs ? QString("0.005000") : SeqNum::fmt6(c.longSeconds));
        setSegments(v.m, segs, true);
        // The cycle reset row is no segment: no time of its own here.
        v.m.tblSegments.setValue(v.m.tblSegments.rows() - 1, 8, "0.000000");
        // The reset row was changed after the helper had refreshed the cells, so they are
        // refreshed again before the build.
        v.m.RefreshSegmentCells();
        v.m.setEventMode(c.mode);
        v.p.controllerModel = c.model;
        v.p.firmwareRev = c.firmware;
        v.build();
        EXPECT_EQ(v.m.mWarnTransient, c.warn) << v.p.mEventsTime;
    }
}

TEST(SeqPreview, SamplesRampFromTheRowAboveAndReturnToTheNominal)
{
    Preview v;
    // 0.9 s from 60 to 50 Hz: 49.5 cycles, so a cycle reset row of 0.01 s.
    setSegments(v.m, {{"50.000000", "0.900000"}}, true);
    v.m.setEventMode(0);
    v.build();
    const auto& f = v.p.mPlot[0];
    // Time covered by one sample; dividing a time by it gives the index into the plot.
    const double dt = v.g.defaultXIncrement;
    ASSERT_EQ(f.size(), 1000u);
    EXPECT_FLOAT_EQ(f[0], 60.0f);
    const int atHalf = int(0.45 / dt);
    EXPECT_NEAR(f[atHalf], 55.0, 0.05);
    EXPECT_NEAR(f[int(0.899 / dt)], 50.0, 0.05);
    // The cycle reset row holds 50 Hz.
    EXPECT_FLOAT_EQ(f[999], 50.0f);
    // Halfway through the ramp phase B is midway between 200 and 100 V.
    EXPECT_NEAR(v.p.mPlot[2][atHalf], 150.0, 0.2) << "phase B from 200 V to 100 V";
    // The highest values, 60 Hz and 300 V, are rounded up to the next axis steps, 100 and 500.
    EXPECT_EQ(v.g.axis("Freq").maximum, 100);
    EXPECT_EQ(v.g.axis("Volts").maximum, 500);

    // Panned past the end: the nominal values again.
    v.g.axis("Time").minimum = 2;
    v.g.axis("Time").maximum = 3;
    // Called directly because build() would set the time axis back to the start of the sequence.
    v.p.BuildGraphPlots(false, false);
    EXPECT_FLOAT_EQ(v.p.mPlot[0][0], 60.0f);
    EXPECT_FLOAT_EQ(v.p.mPlot[3][500], 300.0f);

    // A segment of no duration draws nothing and counts as short.
    Preview z;
    // The middle segment takes no time but still sets where the next ramp starts. At 0.75 s the
    // last one is halfway from 40 to 30 Hz, giving 35; starting from the first segment's 50 Hz it
    // would give 40.
    setSegments(z.m, {{"50.000000", "0.500000"}, {"40.000000", "0.000000"}, {"30.000000", "0.500000"}}, true);
    z.build();
    const auto& zf = z.p.mPlot[0];
    const double zdt = z.g.defaultXIncrement;
    EXPECT_NEAR(zf[int(0.25 / zdt)], 55.0, 0.1);
    EXPECT_NEAR(zf[int(0.75 / zdt)], 35.0, 0.1) << "ramps from 40 Hz, the row above";
}

TEST(SeqPreview, FormOneKeepsOnlyMarkerFrequencyAndPhaseA)
{
    Preview v;
    setSegments(v.m, {{"50.000000", "0.100000"}}, true);
    v.build();
    ASSERT_EQ(v.g.plotCount(), 5);
    EXPECT_EQ(v.g.plot(1).name, "Marker");
    EXPECT_EQ(v.g.plot(2).name, "Frequency");
    EXPECT_EQ(v.g.plot(3).name, "Volt A");
    v.m.mKivForm = 1;
    // The plot name is taken from the phase cell, so "1" turns "Volt A" into "Volt 1".
    v.m.tblProgram.setText(1, 0, "1");
    // Builds again on the same graph, so the two plots no longer needed must be removed, not just
    // left undrawn.
    v.build();
    EXPECT_EQ(v.g.plotCount(), 3);
    EXPECT_EQ(v.g.plot(3).name, "Volt 1");
    EXPECT_FALSE(v.p.ckbWave[2].visible);
    EXPECT_FALSE(v.p.ckbWave[3].visible);
}

TEST(SeqPreview, UnusableTimesDrawNothingAndNeverDivideByZero)
{
    // A single-cycle segment of 0 Hz and a time axis of no width.
    Preview v;
    // The period of 0 Hz would be 1 / 0, and an infinite duration would spread into the samples as
    // infinities or NaN.
    setSegments(v.m, {{"0.000000", "0"}, {"60.000000", "0"}}, false);
    v.build();
    for (const auto& plot : v.p.mPlot)
        for (float s : plot)
            ASSERT_TRUE(std::isfinite(s));
    Preview z;
    setSegments(z.m, {{"50.000000", "0.000000"}}, true);
    // Clears the reset row too, so the whole sequence lasts 0 s and the time axis has no width.
    // The increment is then 0 and the samples stay at 0.
    z.m.tblSegments.setValue(3, 8, "0.000000");
    z.m.RefreshSegmentCells();
    z.p.controllerModel = "KIV-54";
    z.build();
    EXPECT_EQ(z.g.defaultXIncrement, 0);
    for (float s : z.p.mPlot[0])
        ASSERT_EQ(s, 0.0f);
}

TEST(SeqPreview, DecimationKeepsEveryColumnsExtremes)
{
    SeqGraphModel::Plot plot;
    plot.xIncrement = 1;
    // The background runs through 0 to 6, so the peak at 437 and the dip at 611 stand alone;
    // dropping either sample would lose it from the picture.
    for (int i = 0; i < 1000; ++i)
        plot.data.push_back(i == 437 ? 99.0f : (i == 611 ? -5.0f : float(i % 7)));
    const auto points = DecimatePlot(plot, 100);
    // At most four points per column: 1000 samples over 100 columns come down to 400 or fewer. The
    // first and last samples are kept as well, the last being 999 % 7 = 5.
    EXPECT_LE(points.size(), 400u);
    auto has = [&](double x, double y) {
        return std::any_of(points.begin(), points.end(), [&](auto p) { return p.first == x && p.second == y; });
    };
    EXPECT_TRUE(has(437, 99));
    EXPECT_TRUE(has(611, -5));
    EXPECT_TRUE(has(0, 0));
    EXPECT_TRUE(has(999, 999 % 7));
    EXPECT_EQ(DecimatePlot(plot, 600).size(), 1000u) << "few samples for the columns: point by point";
}

TEST(SeqPreview, EditorRedrawTracksTheCrcAndWritesTheScratchCopyOnlyOutsideFastModes)
{
    SeqFixture f;
    f.fill(2, false);
    const QString path = TestEnv::freshFolder("preview-crc") + "/Ramp.fm3";
    f.store.CreateSequenceFile(path, false, false);

    OutputSeqEditor e;
    e.InitSequence(&f.studio, true);
    e.model.InitWaveCombos(4);
    e.ClearAll();
    // Removes a scratch copy left by an earlier run, which would make the existence checks below
    // meaningless.
    QFile::remove(OutputSeqStore::scratchPath());
    e.OpenSequenceFile(path, 3, 0);
    e.UpdateGraph();
    EXPECT_FALSE(QFileInfo::exists(OutputSeqStore::scratchPath())) << "mode 0 is a fast mode";

    e.model.mMode = 1;
    e.UpdateGraph();
    EXPECT_TRUE(QFileInfo::exists(OutputSeqStore::scratchPath()));
    EXPECT_FALSE(e.model.fileDirty());
    EXPECT_EQ(e.model.staStatus["CRC"].text, e.model.ProgCRC());

    e.model.num[1].text = "11.000000";
    e.UpdateGraph();
    EXPECT_TRUE(e.model.CrcDirty());
    EXPECT_TRUE(e.model.fileDirty());
    EXPECT_TRUE(e.caption().endsWith("*"));
    // The dirty state follows from comparing checksums, not from noting an edit, so typing the
    // saved value back clears it.
    e.model.num[1].text = "10.000000";
    e.UpdateGraph();
    EXPECT_FALSE(e.model.fileDirty()) << "back to the saved values";

    // The ratio label: shown for transformer coupling, red at 0.
    f.engine.num[11] = "0";
    e.model.cbo[1].listIndex = 1;
    e.recompute();
    EXPECT_TRUE(e.ratioVisible());
    EXPECT_TRUE(e.ratioRed());
    f.engine.num[11] = "2.5";
    // The ratio is read from the engine again on each recompute, so the label changes without the
    // sequence being touched.
    e.recompute();
    EXPECT_FALSE(e.ratioRed());
    EXPECT_EQ(e.model.lbl[2].caption, "2.5");
}

// The fast open modes (0, the hidden editor that stores and runs a file, and
// 3, a test step's check) work out the limit flags but draw no graph; modes 1
// and 2 draw it.
TEST(SeqPreview, TheFastOpenModesFlagLimitsButDrawNoGraph)
{
    // Modes 2 and 3 take their limits from the test plan.
    struct Plan : SeqTestSequence {
        QString VoltLimMin() const override { return "0"; }
        QString VoltLimMax() const override { return "300"; }
        QString FreqLimMin() const override { return "45"; }
        QString FreqLimMax() const override { return "65"; }
    } plan;
    SeqFixture f;
    f.studio.mFrmTestSequence = &plan;
    f.fill(2, false);
    // Far above the plan's 300 V, so the limit flag must be set in every mode.
    f.model.tblSegments.setValue(OutputSeqModel::FirstSegmentRow, OutputSeqModel::colVoltsA, "9000.000000");
    const QString path = TestEnv::freshFolder("preview-fast") + "/Fast.fm3";
    f.store.CreateSequenceFile(path, false, false);
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        const bool fast = mode == 0 || mode == 3;
        // A new editor for each mode, so that an empty graph cannot be confused with one drawn in
        // the mode before.
        OutputSeqEditor e;
        e.InitSequence(&f.studio, true);
        e.model.InitWaveCombos(4);
        e.ClearAll();
        e.OpenSequenceFile(path, 3, mode);
        e.UpdateGraph();
        EXPECT_TRUE(e.model.mLimitError);
        EXPECT_EQ(e.model.tblSegments.foreColor(OutputSeqModel::FirstSegmentRow, OutputSeqModel::colVoltsA),
                  SeqGrid::Red);
        EXPECT_EQ(e.graph.plotCount(), fast ? 0 : 5);
        EXPECT_EQ(e.graph.axis("Volts").visible, !fast);
    }
}
