// Expansion of a program into rows and steps, the simulation state carried
// through them, the waveform cache and its notices, and the step rows'
// texts.
#include "TransientFixture.h"
#include "TransientPlot.h"

#include "DemoControllers.h"
#include "SimClock.h"
#include "SimController.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Changes the process-wide default locale for one scope. The destructor goes back to the C locale,
// not to whatever was set before, so guards must not be nested.
struct LocaleGuard {
    explicit LocaleGuard(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleGuard() { QLocale::setDefault(QLocale::c()); }
};

// The time-based fixture: 50 Hz 100 V, one 2 s ramp to 99 Hz 149 V, 3 events.
void rampProgram(ProgramFile& f)
{
    // The numbers give round steps: 2 s splits into 50 steps of 0.04 s, and both the 49 Hz and the
    // 49 V rise divide by the 49 intervals between them to 1 per step.
    f.program(1, {{"FREQ", "50"}, {"VOLT1", "100"}, {"EVENTS", "3"}});
    f.segment(1, 1, "2", "99", "149");
}

} // namespace

TEST(TransientExpansion, TimeBasedRampExpandsIntoSteps)
{
    ProgramFile f;
    rampProgram(f);
    TransientModel m;
    WaveShelf shelf; // waveform 1 is missing: a sine stands in without a word
    shelf.attach(m);
    ASSERT_TRUE(m.update(f.db, 1));

    EXPECT_EQ(m.mTransientType, Transient::Time);
    QStringList expected{"Steady State", "Transient Event", "Segment 1"};
    for (int k = 1; k <= 50; ++k)
        expected << QString("Step %1").arg(k);
    expected << "Cycle Reset" << "Steady State";
    EXPECT_EQ(rowNames(m), expected);
    EXPECT_EQ(m.columnCount(), 5);

    // mRows has no heading entry, so index 2 (after Steady State and Transient Event) is table row
    // 3. Steps have no entries of their own there; the model derives them from the segment's
    // StepCount and increments.
    const TransientRow& seg = m.mRows[2];
    EXPECT_EQ(seg.StepCount, 50);
    EXPECT_DOUBLE_EQ(seg.StepTime, 0.04);
    EXPECT_FLOAT_EQ(seg.FrequencyStep, 1.0f);
    EXPECT_FLOAT_EQ(seg.VoltsStep[0], 1.0f);

    EXPECT_EQ(rowLine(m, 1), "Steady State,,,50.0,100.0");
    EXPECT_EQ(rowLine(m, 2), "Transient Event,0.0,2.0,,");
    EXPECT_EQ(rowLine(m, 3), "Segment 1,0.0,2.0,99.0,149.0");
    // Step k has had k - 1 increments: step 4 starts at 3 x 0.04 = 0.12 s with 50 + 3 = 53 Hz and
    // 100 + 3 = 103 V.
    EXPECT_EQ(rowLine(m, rowNamed(m, "Step 4")), "Step 4,0.12,0.04,53.0,103.0");
    // The ramp ends on a whole cycle (2 x (50 + 49 / 2) = 149): no reset time.
    EXPECT_EQ(m.cellText(rowNamed(m, "Cycle Reset"), 2), "0.0");
    EXPECT_EQ(rowLine(m, m.rowCount() - 1), "Steady State,2.0,,50.0,100.0");
    EXPECT_TRUE(m.tag().endsWith("Transient Type, Events, Event Time, Segments, Total Steps\r\nTime,3,2.0,1,50"))
        << m.tag().toStdString();
    EXPECT_TRUE(m.tag().startsWith("Transient Data\r\n\r\n"));
    EXPECT_EQ(m.mTotalSteps, 50);

    // Peak: the ramp's 149 V on a sine of RMS 70.71 -> 210.7 V, axis +-500 V.
    EXPECT_NEAR(m.mPeakVolts[0], 210.7, 0.1);
    EXPECT_EQ(Transient::voltsAxisLimit(m.mPeakVolts[0]), 500);
    EXPECT_TRUE(m.takeMissingNotice().isEmpty());
}

// Checks how a segment's time becomes a step count and a step time, and how the frequency and
// voltage increments follow from the count. The owner's model and firmware must be set before
// update, because they decide whether the shortest segment ramps or jumps.
TEST(TransientExpansion, SegmentTimesAreSplitIntoWholeSteps)
{
    struct Case {
        const char* tseg;
        QString model;
        float firmware;
        int steps;
        double stepTime;
        bool jump;
    };
    // For 0.05005 s, 100 steps of 0.0005 s cover only 0.05 s: the step time is not 0.0005005,
    // while the Duration cell still shows the full 0.05005. The two KIV-54 cases sit on either
    // side of the firmware limit, 2.5 jumping and 2.4 still ramping.
    const Case cases[] = {
        {"10", "KIV-74", 2.0f, 100, 0.1, false},
        {"2", "KIV-74", 2.0f, 50, 0.04, false},
        {"0.05005", "KIV-74", 2.0f, 100, 0.0005, false},
        // The shortest first segment jumps where the controller supports it.
        {"0.0002", "KIV-54", 2.5f, 2, 0.0001, true},
        {"0.0002", "KIV-54", 2.4f, 2, 0.0001, false},
        {"0.0002", "KIV-7", 4.2f, 2, 0.0001, true},
    };
    for (const Case& c : cases) {
        ProgramFile f;
        f.program(1, {{"FREQ", "50"}, {"VOLT1", "100"}});
        f.segment(1, 1, c.tseg, "60", "120");
        TransientModel m;
        m.owner.model = c.model;
        m.owner.firmware = c.firmware;
        ASSERT_TRUE(m.update(f.db, 1));
        const TransientRow& seg = m.mRows[2];
        SCOPED_TRACE(c.tseg);
        EXPECT_EQ(seg.StepCount, c.steps);
        EXPECT_NEAR(seg.StepTime, c.stepTime, 1e-12);
        // A jump holds the target values from its first step, so its increments are zero.
        if (c.jump) {
            EXPECT_FLOAT_EQ(seg.Frequency, 60.0f);
            EXPECT_FLOAT_EQ(seg.Volts[0], 120.0f);
            EXPECT_FLOAT_EQ(seg.FrequencyStep, 0.0f);
            EXPECT_FLOAT_EQ(seg.VoltsStep[0], 0.0f);
        } else {
            EXPECT_FLOAT_EQ(seg.Frequency, 50.0f);
            // The first step runs at the starting value and the last one reaches the target, hence
            // one interval fewer than steps. With 2 steps the increment is the whole 10 Hz (50,
            // then 60); with 100 steps it is 10 / 99.
            EXPECT_FLOAT_EQ(seg.FrequencyStep, 10.0f / float(c.steps - 1));
            EXPECT_FLOAT_EQ(seg.VoltsStep[0], 20.0f / float(c.steps - 1));
        }
        // The cell shows the time as entered, and whole seconds gain a decimal: 10 becomes 10.0.
        EXPECT_EQ(m.cellText(3, 2), QString(c.tseg).contains('.') ? QString(c.tseg) : QString(c.tseg) + ".0");
    }
}

// A segment time of 0 makes the transient cycle based: each segment lasts 1 / frequency, here 1/50
// = 0.02, 1/40 = 0.025 and 1/25 = 0.04 s, and starts where the one before it ends. Such segments
// have no step rows, and as they end on whole cycles no Cycle Reset row follows.
TEST(TransientExpansion, CycleBasedSegmentsLastOnePeriodEach)
{
    ProgramFile f;
    f.program(1, {{"FREQ", "60"}, {"EVENTS", "0"}});
    f.segment(1, 1, "0", "50", "100");
    f.segment(1, 2, "0", "40", "100");
    f.segment(1, 3, "0", "25", "100");
    TransientModel m;
    ASSERT_TRUE(m.update(f.db, 1));
    EXPECT_EQ(m.mTransientType, Transient::Cycle);
    EXPECT_EQ(rowNames(m),
              QStringList({"Steady State", "Transient Event", "Segment 1", "Segment 2", "Segment 3", "Steady State"}));
    const QStringList starts{"0.0", "0.02", "0.045"};
    const QStringList durations{"0.02", "0.025", "0.04"};
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(m.cellText(3 + s, 1), starts[s]);
        EXPECT_EQ(m.cellText(3 + s, 2), durations[s]);
        // SEG marks a segment without step rows; one that has them gives SEG_STEPS.
        EXPECT_EQ(m.pictureKey(3 + s), "SEG");
    }
    // EVENTS 0 means the transient repeats without end, shown as Infinite. The event time is the
    // sum 0.02 + 0.025 + 0.04 = 0.085 s, which is also where the closing steady state starts.
    EXPECT_TRUE(m.tag().endsWith("\r\nCycle,Infinite,0.085,3,0")) << m.tag().toStdString();
    EXPECT_EQ(m.cellText(6, 1), "0.085");
}

TEST(TransientExpansion, CycleResetFinishesTheCycleInProgress)
{
    struct Case {
        const char* tseg;
        const char* reset;
    };
    // 60 Hz throughout: 0.0041667 s leaves a quarter cycle, 1 s none.
    for (Case c : {Case{"0.004166667", "0.0125"}, Case{"1", "0.0"}}) {
        ProgramFile f;
        f.program(1, {{"FREQ", "60"}});
        f.segment(1, 1, c.tseg, "60", "120");
        TransientModel m;
        ASSERT_TRUE(m.update(f.db, 1));
        const int reset = rowNamed(m, "Cycle Reset");
        ASSERT_GT(reset, 0);
        EXPECT_EQ(m.cellText(reset, 2), c.reset) << c.tseg;
        if (QString(c.reset) == "0.0") {
            // With a reset of zero length, the closing steady state starts at the same time as the
            // reset row before it.
            EXPECT_EQ(m.mRows.back().StartTime, m.mRows[m.mRows.size() - 2].StartTime);
        }
    }
}

// A program without a usable transient still expands, into an opening and a closing steady state,
// and update returns true. That holds for no segments, for segments that do not start at number 1
// and for a database without the Segment table. Only a program number that does not exist makes
// update return false.
TEST(TransientExpansion, ProgramsWithoutTransient)
{
    ProgramFile f;
    f.program(1, {});
    f.program(2, {});
    f.segment(2, 2, "1", "50", "100"); // numbered from 2: not a transient
    ProgramFile bare(false);           // a file without a Segment table
    bare.program(1, {});
    for (auto [db, program] : {std::pair{&f.db, 1}, std::pair{&f.db, 2}, std::pair{&bare.db, 1}}) {
        TransientModel m;
        ASSERT_TRUE(m.update(*db, program));
        EXPECT_EQ(rowNames(m), QStringList({"Steady State", "Steady State"}));
        EXPECT_EQ(rowLine(m, 2), "Steady State,0.0,0.0,60.0,120.0");
        EXPECT_TRUE(m.tag().endsWith("\r\nNone,0,0,0,0"));
    }
    // No such program: only the heading row, nothing to say.
    TransientModel none;
    WaveShelf shelf;
    shelf.attach(none);
    // A failed update must leave an empty model behind and must not ask the owner for waveforms,
    // since there is no program to name in a notice.
    EXPECT_FALSE(none.update(f.db, 7));
    EXPECT_EQ(none.rowCount(), 1);
    EXPECT_EQ(none.mForm, 0);
    EXPECT_TRUE(shelf.asked.isEmpty());
    EXPECT_TRUE(none.takeMissingNotice().isEmpty());
}

TEST(TransientExpansion, CellsUsePointsWhileTheSummaryEventTimeFollowsTheLocale)
{
    // The guard has to be in place before update, which formats the summary text.
    LocaleGuard german(QLocale(QLocale::German, QLocale::Germany));
    ProgramFile f;
    rampProgram(f);
    TransientModel m;
    ASSERT_TRUE(m.update(f.db, 1));
    EXPECT_EQ(rowLine(m, rowNamed(m, "Step 4")), "Step 4,0.12,0.04,53.0,103.0");
    EXPECT_EQ(rowLine(m, 3), "Segment 1,0.0,2.0,99.0,149.0");
    // The 2,0 here is a single value, the event time of 2.0 s with a German decimal comma, not two
    // columns.
    EXPECT_TRUE(m.tag().endsWith("\r\nTime,3,2,0,1,50")) << m.tag().toStdString();
}

// FORM sets the phase columns: 3 gives three, so 4 + 3 = 7 columns, and 2 gives one column headed
// Vab. The optional third argument of update selects that segment's row; without it the opening
// steady state is current.
TEST(TransientExpansion, ThreePhaseColumnsAndSegmentSelection)
{
    ProgramFile f;
    f.program(1, {{"FORM", "3"}, {"VOLT2", "110"}, {"VOLT3", "100"}});
    f.segment(1, 1, "0.1", "60", "0");
    f.segment(1, 2, "0.1", "60", "120");
    TransientModel m;
    ASSERT_TRUE(m.update(f.db, 1, 2));
    EXPECT_EQ(m.columnCount(), 7);
    EXPECT_EQ(m.headerText(4), "Va");
    EXPECT_EQ(m.headerText(6), "Vc");
    EXPECT_EQ(rowLine(m, 1), "Steady State,,,60.0,120.0,110.0,100.0");
    EXPECT_EQ(m.currentRow(), rowNamed(m, "Segment 2"));
    TransientModel first;
    ASSERT_TRUE(first.update(f.db, 1));
    EXPECT_EQ(first.currentRow(), 1);

    ProgramFile two;
    two.program(1, {{"FORM", "2"}});
    TransientModel m2;
    ASSERT_TRUE(m2.update(two.db, 1));
    EXPECT_EQ(m2.headerText(4), "Vab");
    EXPECT_EQ(m2.mPhaseCount, 1);
}

TEST(TransientStepRows, TextsPicturesAndHeading)
{
    // Segment 1 takes 0.1 s; segment 2 starts there with 99 steps of 0.01 s.
    ProgramFile f;
    // Segment 1 keeps the frequency and volts of the steady state, so segment 2 begins from
    // exactly 50 Hz and 100 V.
    f.program(1, {{"FREQ", "50"}, {"VOLT1", "100"}});
    f.segment(1, 1, "0.1", "50", "100");
    f.segment(1, 2, "0.99", "60", "100");
    TransientModel m;
    ASSERT_TRUE(m.update(f.db, 1));
    const int seg2 = rowNamed(m, "Segment 2");
    // Index 3 is segment 2 even though its table row comes after all the step rows of segment 1,
    // which shows why seg2 and this index must not be mixed.
    const TransientRow& r = m.mRows[3];
    ASSERT_EQ(r.SegmentNo, 2);
    ASSERT_EQ(r.StepCount, 99);
    EXPECT_DOUBLE_EQ(r.StartTime, 0.1);
    const int step4 = seg2 + 4;
    EXPECT_EQ(m.cellText(step4, 0), "Step 4");
    EXPECT_EQ(m.cellText(step4, 1), "0.13");
    EXPECT_EQ(m.cellText(step4, 2), "0.01");
    EXPECT_EQ(m.pictureKey(step4), "BOTH");
    // Steps 1 to 98 have a next step and step 99 is the last, which changes the picture from BOTH
    // to RIGHT.
    EXPECT_EQ(m.pictureKey(seg2 + 98), "BOTH");
    EXPECT_EQ(m.pictureKey(seg2 + 99), "RIGHT");
    EXPECT_EQ(m.pictureKey(seg2), "SEG_STEPS");
    EXPECT_EQ(m.rowNumber(seg2), 2);
    // headerSegment names the owning segment for step rows only; the segment's own row and the
    // steady state give 0.
    EXPECT_EQ(m.headerSegment(step4), 2);
    EXPECT_EQ(m.headerSegment(seg2), 0);
    EXPECT_EQ(m.headerSegment(1), 0);
    // Every step row is written by the export, in order.
    const QStringList lines = m.gridLines();
    EXPECT_EQ(lines.size(), m.rowCount());
    EXPECT_EQ(lines[0], ",Elapsed,Duration,Freq,V1");
    // The frequency at step 4 is 50 + 3 x 10 / 98 = 50.306 Hz, since 99 steps have 98 intervals.
    EXPECT_EQ(lines[step4], "Step 4,0.13,0.01,50.306,100.0");
}

// The model remembers what it has already asked for, so a second update with the same missing
// numbers stays quiet. ClearWaves drops that memory, and a waveform that is still missing is then
// reported again. takeMissingNotice hands out the pending text and empties it.
TEST(TransientWaveforms, MissingWaveformsAreReportedOnceUntilCleared)
{
    ProgramFile f;
    f.program(4, {{"FORM", "3"}, {"WAVEFORM1", "3"}, {"WAVEFORM2", "7"}, {"WAVEFORM3", "1"}});
    f.program(5, {{"WAVEFORM1", "3"}});
    f.program(6, {{"WAVEFORM1", "1"}});
    TransientModel m;
    WaveShelf shelf;
    shelf.attach(m);
    // The bank is passed on with each waveform request, so it must be set before update. Bank 2 is
    // named in the notice; with bank 1 below, the text leaves the bank out.
    m.owner.bank = 2;
    ASSERT_TRUE(m.update(f.db, 4));
    EXPECT_EQ(m.takeMissingNotice(),
              "Waveforms 3,7 in Bank 2 used by Program 4 are not loaded. A sine wave will be substituted.\r\n"
              "You can click on the \"Waveforms\" tab to view and load waveforms.");
    EXPECT_TRUE(shelf.asked.contains(qMakePair(2, 3)));
    ASSERT_TRUE(m.update(f.db, 4));
    EXPECT_TRUE(m.takeMissingNotice().isEmpty());
    m.ClearWaves();
    m.owner.bank = 1;
    ASSERT_TRUE(m.update(f.db, 5));
    EXPECT_EQ(m.takeMissingNotice(),
              "Waveform 3 used by Program 5 is not loaded. A sine wave will be substituted.\r\n"
              "You can click on the \"Waveforms\" tab to view and load waveforms.");
    // Waveform 1 is never reported.
    ASSERT_TRUE(m.update(f.db, 6));
    EXPECT_TRUE(m.takeMissingNotice().isEmpty());
}

// Three ways to end up without usable samples: a number above the cache's range, a negative one,
// and an answer with only 100 samples. Each must be reported and replaced by the sine, and the
// simulation must still produce finite values.
TEST(TransientWaveforms, NumbersOutsideTheCacheAndShortAnswersStandInAsSines)
{
    ProgramFile f;
    f.program(1, {{"WAVEFORM1", "30"}});
    f.program(2, {{"WAVEFORM1", "-2"}});
    f.program(3, {{"WAVEFORM1", "5"}});
    TransientModel m;
    WaveShelf shelf;
    shelf.waves[5] = WaveShelf::square().mid(0, 100); // too short to use
    shelf.attach(m);
    for (int p : {1, 2, 3}) {
        ASSERT_TRUE(m.update(f.db, p));
        EXPECT_TRUE(m.takeMissingNotice().contains(QString("used by Program %1 is not loaded").arg(p))) << p;
        // The sine's RMS scales the peak: 120 V RMS -> 169.7 V.
        EXPECT_NEAR(m.mPeakVolts[0], 169.7, 0.1) << p;
        const Transient::Plot plot = Transient::simulate(m, 0, 0.1, false);
        ASSERT_EQ(plot.points[0].size(), 1000u);
        // The bound is the sine's peak, 120 x sqrt(2) = 169.7 V, rounded up.
        for (float v : plot.points[0])
            ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 170.0f);
    }
    // A number outside the cache is not even requested from the owner.
    EXPECT_FALSE(shelf.asked.contains(qMakePair(1, 30)));
}

// The owner's RMS mode decides whether a segment is scaled by its own waveform's RMS or by that of
// the program's waveform. In mode 3 the owner's check box decides; in mode 1 it is ignored.
TEST(TransientWaveforms, PeakUsesTheProgramsWaveformUnlessAutoRms)
{
    ProgramFile f;
    f.program(1, {{"FREQ", "60"}, {"VOLT1", "100"}, {"AUTORMS", "0"}});
    f.segment(1, 1, "0", "60", "100", {{"WFSEG1", "2"}});
    WaveShelf shelf;
    shelf.waves[1] = WaveShelf::sine();
    shelf.waves[2] = WaveShelf::square();
    struct Case {
        int mode;
        bool checked;
        double peak;
    };
    // With automatic RMS the square's own RMS (100) gives 100 V peak; without,
    // the sine's (70.71) gives 141.4 V for the square segment.
    for (Case c : {Case{1, true, 141.4}, Case{3, true, 141.4}, Case{3, false, 141.4}}) {
        TransientModel m;
        shelf.attach(m);
        m.owner.transRmsMode = c.mode;
        m.owner.autoRmsChecked = c.checked;
        ASSERT_TRUE(m.update(f.db, 1));
        EXPECT_EQ(m.mAutoRms, c.mode == 3 && c.checked);
        EXPECT_NEAR(m.mPeakVolts[0], c.peak, 0.1);
        // The segment's simulated level: 100 V square with automatic RMS,
        // 141.4 V without.
        const TransientRow& seg = m.mRows[2];
        const Transient::Plot plot = Transient::simulate(m, seg.StartTime, seg.StepTime, false);
        // The window is one period in 1000 points. The first 900 include part of the square's
        // upper half whatever its phase, and stay clear of the end, where the closing sine begins.
        const float top = *std::max_element(plot.points[0].begin(), plot.points[0].begin() + 900);
        EXPECT_NEAR(top, m.mAutoRms ? 100.0 : 141.4, 0.2) << c.mode << c.checked;
    }
}

// At 0 Hz a period of 1 / frequency has no finite value, so the model must catch it before it
// reaches a duration or a plotted point. The three programs put the zero in a cycle-based segment,
// in a steady state with a timed segment, and in a steady state alone.
TEST(TransientWaveforms, ZeroFrequencyIsRefusedWithANotice)
{
    ProgramFile f;
    f.program(1, {{"FREQ", "60"}});
    f.segment(1, 1, "0", "0", "100");
    f.segment(1, 2, "0", "50", "100");
    f.program(2, {{"FREQ", "0"}});
    f.segment(2, 1, "0.01", "0", "100");
    f.program(3, {{"FREQ", "0"}});
    struct Case {
        int program;
        const char* rows;
    };
    for (Case c : {Case{1, "Segment 1"}, Case{2, "Steady State, Segment 1"}, Case{3, "Steady State"}}) {
        TransientModel m;
        ASSERT_TRUE(m.update(f.db, c.program));
        const QString notice = m.takeZeroFrequencyNotice();
        EXPECT_TRUE(notice.startsWith(QString("Program %1 runs at 0 Hz in %2.").arg(c.program).arg(c.rows)))
            << notice.toStdString();
        // Taking the notice clears it, so the user sees it once per update.
        EXPECT_TRUE(m.takeZeroFrequencyNotice().isEmpty());
        EXPECT_TRUE(std::isfinite(m.mEventTime));
        // The windows start before time 0, exactly on it, inside the 0.01 s segment of program 2
        // and well after it, so each kind of row is simulated.
        for (double start : {-0.01, 0.0, 0.005, 0.05}) {
            const Transient::Plot plot = Transient::simulate(m, start, 0.05, false);
            ASSERT_EQ(plot.points[0].size(), 1000u);
            for (float v : plot.points[0])
                ASSERT_TRUE(std::isfinite(v));
        }
    }
    TransientModel m;
    ASSERT_TRUE(m.update(f.db, 1));
    // The 0 Hz segment gets no length, so segment 2 in table row 4 also starts at 0.0.
    EXPECT_EQ(m.cellText(3, 2), "0.0");
    EXPECT_EQ(m.cellText(4, 1), "0.0");
}

// The demo controller's programs, expanded from its settings file, against
// the simulator running the same transients: the simulator's transient ends
// exactly when the view's events end, and every segment's simulated voltage
// has the segment's RMS.
TEST(TransientDemo, SegmentsAgreeWithTheSimulatorsTransient)
{
    const QString viewFile = DemoControllers::file("KIV-74");
    const QString simFile = DemoControllers::file("KIV-74");
    Database db = Database::open(viewFile, Database::ReadOnly);
    ScopedSimClock clock(1000.0);
    SimController sim;
    sim.open(simFile);

    for (int program : {1, 2, 5}) {
        SCOPED_TRACE(program);
        TransientModel m;
        m.owner.model = "KIV-74";
        m.owner.firmware = 2.0f;
        m.owner.autoRmsChecked = true;
        // Reads the samples from the demo file itself. The callback holds db by reference, so db
        // must outlive the model; it is declared outside the loop.
        m.getWaveform = [&db](int, int n) {
            return db.readSingles(Query(QString("Waveform%1").arg(n)), "Value");
        };
        ASSERT_TRUE(m.update(db, program));
        ASSERT_NE(m.mTransientType, Transient::None);
        EXPECT_TRUE(m.takeMissingNotice().isEmpty());

        // Every segment's voltage over its own span.
        for (const TransientRow& r : m.mRows) {
            // A segment without length has no window to simulate and would leave nothing to
            // average.
            if (r.Kind != Transient::Segment || r.endTime() - r.StartTime <= 0)
                continue;
            const double span = r.endTime() - r.StartTime;
            const Transient::Plot plot = Transient::simulate(m, r.StartTime, span, false);
            // Over the phases together: three phases 120 degrees apart
            // carry a constant power, so a ramp over a few cycles has the
            // RMS of its steps whatever the phase.
            double sum = 0, target = 0;
            std::size_t n = 0;
            for (int p = 0; p < m.mPhaseCount; ++p) {
                for (float v : plot.points[size_t(p)])
                    sum += double(v) * v;
                n += plot.points[size_t(p)].size();
                // The segment's own RMS: its steps' volts, each for one step.
                for (int k = 0; k < r.StepCount; ++k) {
                    const double v = double(r.Volts[size_t(p)]) + k * double(r.VoltsStep[size_t(p)]);
                    // The mean of the squares over steps and phases. On one phase, two steps of
                    // 100 and 110 V give (10000 + 12100) / 2 = 11050, whose root is 105.1 V;
                    // averaging the volts themselves would give 105.
                    target += v * v / r.StepCount / m.mPhaseCount;
                }
            }
            const double rms = std::sqrt(sum / double(n));
            target = std::sqrt(target);
            // The tolerance is 2 % of the target but never under 1 V, so the floor applies below
            // 50 V.
            EXPECT_NEAR(rms, target, std::max(1.0, 0.02 * target)) << "segment " << r.SegmentNo;
        }

        // The simulator's transient of the same program.
        sim.send(QString(":PROG:NAME %1").arg(program));
        sim.send(":PROG:EXEC");
        sim.send(":PROG:EXEC:TRANS");
        // An event count of 0 is counted as one event, so the expected time never drops to zero.
        const double total = double(m.mEventTime) * std::max(1, m.mEventCount);
        // The check brackets the end within 1 ms on each side: still running at total - 0.001 s,
        // finished at total + 0.001 s. Each query's reply is read before the next command, and the
        // transient has to be over before the next program starts on the same simulator.
        clock->advance(total - 0.001);
        sim.send("*OPC?");
        EXPECT_EQ(sim.readReply().trimmed(), "0");
        clock->advance(0.002);
        sim.send("*OPC?");
        EXPECT_EQ(sim.readReply().trimmed(), "1");
        EXPECT_FALSE(sim.errorQueue().contains("Can't")) << sim.errorQueue().toStdString();
    }
    sim.close();
}
