// The run control without windows: the range each run key chooses, the
// checks that refuse a run (and leave everything as it was), the program
// numbers chosen for the steps' programs, the step results with their
// report blocks, the run state shown, STOP and the entries of other windows.
#include "RunHostFake.h"

#include "KivError.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"

#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <stdexcept>

using TestSteps::plainStep;

namespace {

// Steps given the same crc count as the same program when numbers are chosen, whatever their type.
// The tests use equal values for steps that can share a number and different values for steps that
// compete for one.
TestStepRecord steady(qint16 crc)
{
    TestStepRecord s = TestSteps::steadyState(0, 0);
    s.ModCrc = crc;
    return s;
}

// Differs from steady() in its type alone, so a transient and a steady step with one crc can share
// a program number.
TestStepRecord transient(qint16 crc)
{
    TestStepRecord s = steady(crc);
    s.Type = qint16(TestStepType::Transient);
    return s;
}

// A step that needs no program and does not use the power source: it gets program number 0, and
// invalid limits do not hold it back.
TestStepRecord timer(const QString& desc = QStringLiteral("Timer"))
{
    return plainStep(TestStepType::Timer, desc, QStringLiteral("00:00:01"));
}

// The run control is built on first use by run(), so a test can arrange doc and host beforehand. A
// test that replaces host also resets mRun, so that the next run() is built on the new host and
// carries nothing over from the case before.
class RunControlTest : public ::testing::Test {
public:
    // The title comes back in the report's lines as "[Seq]".
    void SetUp() override { doc.mFileTitle = QStringLiteral("Seq"); }
    RunControl& run()
    {
        if (!mRun)
            mRun = std::make_unique<RunControl>(doc, *host, clock);
        return *mRun;
    }
    QString reportText() const { return host->reportDoc.toPlainText(); }
    // Every step shows a result from an earlier run.
    void markResults()
    {
        // Done (4) differs from the cleared code 0, so the tests can tell a row that was cleared
        // from one that was left alone.
        for (TestStepRecord& s : doc.mSteps)
            s.Result.Code = ResultCode::Done;
    }

    TestSequenceDocument doc;
    std::unique_ptr<RunHostFake> host = std::make_unique<RunHostFake>();
    FakeClock clock;
    ScriptedDialogService dialogs;
    // Declared last and therefore destroyed first, while the document, host and clock it was built
    // on still exist.
    std::unique_ptr<RunControl> mRun;
};

// ---------------------------------------------------------------- ranges

TEST_F(RunControlTest, EachKeyRunsItsRangeAndClearsItsRows)
{
    struct Case {
        const char* key;
        int first, last;
        QList<int> cleared; // steps whose results are cleared
    };
    // The selection {2, 3} counts rows from 1, the expected steps count from 0. START ignores the
    // selection and takes steps 0 to 4. RESUME goes from the first selected row to the end, 1 to
    // 4. STEP takes the selected rows, 1 to 2, and NEXT the first of them alone, 1 to 1.
    const Case cases[] = {
        {"START", 0, 4, {0, 1, 2, 3, 4}},
        {"RESUME", 1, 4, {1, 2, 3, 4}},
        {"STEP", 1, 2, {1, 2}},
        {"NEXT", 1, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        doc.mSteps = {timer(), timer(), timer(), timer(), timer()};
        doc.mRunState = 0;
        markResults();
        host->selection = {2, 3};
        mRun.reset();
        run().ToolbarRun(QString::fromLatin1(c.key));
        // The key only requests the run (state 1). The steps are started later by tick().
        EXPECT_EQ(doc.mRunState, 1);
        EXPECT_EQ(run().mFirstStep, c.first);
        EXPECT_EQ(run().mLastStep, c.last);
        EXPECT_EQ(run().mNextStep, c.first);
        // The current step stands one before the first, because no step has started yet: -1 for
        // START, 0 for the other three keys.
        EXPECT_EQ(run().mCurrentStep, c.first - 1);
        EXPECT_EQ(run().runKey(), QString::fromLatin1(c.key));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(doc.mSteps[i].Result.Code, c.cleared.contains(i) ? 0 : int(ResultCode::Done)) << "step " << i;
        // The report flags are checked on every step, also on those outside the key's range, whose
        // results stay.
        for (const TestStepRecord& s : doc.mSteps)
            EXPECT_EQ(s.ReportFlags, ReportStep::All);
    }
}

TEST_F(RunControlTest, RunKeysDoNothingWhileARunIsRequestedOrUnderWay)
{
    doc.mSteps = {timer(), timer()};
    host->selection = {1, 1};
    // State 1 is a run that was requested and 2 one that is under way. In both a key must leave
    // the state, the results and the report alone.
    for (int state : {1, 2}) {
        for (const char* key : {"START", "RESUME", "STEP", "NEXT"}) {
            // Set anew for each key, so that a key which wrongly changed something cannot
            // influence the check of the next one.
            doc.mRunState = state;
            markResults();
            host->reportDoc.setPlainText(QStringLiteral("Running report"));
            run().ToolbarRun(QString::fromLatin1(key));
            EXPECT_EQ(doc.mRunState, state) << key;
            EXPECT_EQ(doc.mSteps[0].Result.Code, int(ResultCode::Done)) << key;
            EXPECT_EQ(reportText(), QStringLiteral("Running report")) << key;
        }
    }
    // The keys are ignored silently, without a message box.
    EXPECT_TRUE(dialogs.prompts().empty());
}

// An empty sequence started (as a test plan does) runs nothing and ends at
// once with no error, as an empty range does.
TEST_F(RunControlTest, StartOnAnEmptySequenceEndsDoneAtOnce)
{
    run().ToolbarRun(QStringLiteral("START"));
    // The press is accepted even with no steps. It is the first tick that finds nothing to run and
    // ends the run.
    EXPECT_EQ(doc.mRunState, 1);
    run().tick();
    EXPECT_EQ(doc.mRunState, 4);
    EXPECT_EQ(host->stateText, QStringLiteral("Done"));
    ASSERT_EQ(host->dones.size(), 1);
    EXPECT_EQ(std::get<0>(host->dones[0]), int(ResultCode::Done));
    EXPECT_EQ(std::get<1>(host->dones[0]), QString());
    EXPECT_TRUE(dialogs.prompts().empty());
    run().tick();
    EXPECT_EQ(host->dones.size(), 1); // once per run
}

// ---------------------------------------------------------------- checks

TEST_F(RunControlTest, RefusedRunsLeaveReportStepsAndStateAsTheyWere)
{
    const QString invalidSteps =
        QStringLiteral("One or more test steps contain invalid or unsupported values for your power source. The "
                       "\"Value\" column in the table for these steps is highlighted in red.");
    const QString invalidLimits = QStringLiteral(
        "The limits table contains invalid values for your power source. These values are highlighted in red.");
    const QString missingTemplate =
        QStringLiteral("The report template specified in the Preferences panel is missing or invalid.");
    // The two flags default to a refused run that leaves the Preferences tab alone, so the short
    // cases need to give only a name, a change and a message.
    struct Case {
        const char* name;
        std::function<void(RunControlTest&)> arrange;
        QString message; // "" : refused without a message of the run's own
        bool refused = true;
        bool prefsTab = false;
    };
    // The first five cases refuse the run and the last three let it start. An invalid step blocks
    // it when it is enabled and is not a User Input step. Invalid limits block it only when some
    // step uses the power source, which in the usual list is the steady state step in the middle.
    const Case cases[] = {
        {"invalid step", [](RunControlTest& t) { t.doc.mSteps[1].Invalid = true; }, invalidSteps},
        {"invalid limits", [](RunControlTest& t) { t.host->limitsInvalid = true; }, invalidLimits, true, true},
        {"invalid Program List", [](RunControlTest& t) { t.host->programListValid = false; }, QString()},
        {"missing template", [](RunControlTest& t) { t.host->templateMissing = true; }, missingTemplate, true, true},
        {"report save cancelled", [](RunControlTest& t) { t.host->cancelSave = true; }, QString()},
        {"invalid User Input step",
         [](RunControlTest& t) {
             t.doc.mSteps[2] = plainStep(TestStepType::UserInput, "Input");
             t.doc.mSteps[2].Invalid = true;
         },
         QString(), false},
        {"invalid disabled step",
         [](RunControlTest& t) {
             t.doc.mSteps[1].Invalid = true;
             t.doc.mSteps[1].Enable = false;
         },
         QString(), false},
        {"invalid limits, no step uses the source",
         [](RunControlTest& t) {
             t.doc.mSteps = {timer(), timer(), timer()};
             t.host->limitsInvalid = true;
         },
         QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The middle step is the one that needs the power source. Without it, the invalid limits
        // would not refuse the run.
        doc.mSteps = {timer(), steady(222), timer()};
        doc.mRunState = 0;
        host = std::make_unique<RunHostFake>();
        dialogs.clear();
        mRun.reset();
        // Comes after the new host and the new steps, since the change is made on them and would
        // be lost if they were replaced afterwards.
        c.arrange(*this);
        // Comes after the change, because some cases replace steps, and the new ones need an
        // earlier result too.
        markResults();
        for (TestStepRecord& s : doc.mSteps)
            s.ReportFlags = 3;
        // A run that starts sets up the report afresh, so this text survives only if the run was
        // refused before that point.
        host->reportDoc.setPlainText(QStringLiteral("Report of an earlier run"));
        run().ToolbarRun(QStringLiteral("START"));
        const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
        if (!c.refused) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(doc.mRunState, 1);
            // For an accepted run it is enough that it was requested without a message. The checks
            // below are for refused runs.
            continue;
        }
        EXPECT_EQ(doc.mRunState, 0);
        EXPECT_EQ(reportText(), QStringLiteral("Report of an earlier run"));
        EXPECT_FALSE(host->calls.contains(QStringLiteral("report init")));
        for (const TestStepRecord& s : doc.mSteps) {
            EXPECT_EQ(s.Result.Code, int(ResultCode::Done));
            EXPECT_EQ(s.ReportFlags, 3);
        }
        // The tab is brought up for the limits and for the template, and for no other refusal.
        EXPECT_EQ(host->calls.contains(QStringLiteral("prefs tab")), c.prefsTab);
        // An invalid Program List and a cancelled save refuse the run without a message box from
        // the run control.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].title, QStringLiteral("Unable to Run Test Step(s)"));
            // Only the critical icon's bits are compared, so other bits in the style do not
            // matter.
            EXPECT_EQ(boxes[0].style & vbCritical, int(vbCritical));
        }
    }
}

// ---------------------------------------------------------------- program numbers

TEST_F(RunControlTest, ProgramNumbersAreReusedFreeUnneededOrTheLowest)
{
    // The held map gives the crc, as text, of the program the controller has under each number,
    // and "?" marks a number that can be taken freely.
    struct Case {
        const char* name;
        QString list;
        QMap<int, QString> held;
        QList<TestStepRecord> steps;
        QList<int> numbers;
    };
    // First case: 222 is already in 92, so both its steps reuse it. 444 takes the free 91. For 555
    // nothing is free, and 90 is the lowest number whose program (111) is not needed later. 666
    // passes over 90, because the last step needs 555 again, and replaces 444 in 91. The last step
    // then finds 555 in 90. Second case: the only number holds 555, which is still needed, but 666
    // must go somewhere and takes 90, and 555 is put back there afterwards.
    const Case cases[] = {
        {"reuse, free, not needed later",
         QStringLiteral("90-93"),
         {{90, "111"}, {91, "?"}, {92, "222"}, {93, "333"}},
         {steady(222), transient(222), steady(444), steady(555), steady(666), steady(555)},
         {92, 92, 91, 90, 91, 90}},
        {"all needed: the lowest", QStringLiteral("90"), {{90, "555"}}, {steady(666), steady(555)}, {90, 90}},
        {"a timer in between keeps no number",
         QStringLiteral("90-91"),
         {{90, "?"}, {91, "?"}},
         {steady(7), timer(), steady(-8)},
         {90, 0, 91}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.mSteps = c.steps;
        doc.mRunState = 0;
        host->programList = c.list;
        host->controllerCrcs = c.held;
        mRun.reset();
        run().ToolbarRun(QStringLiteral("START"));
        // The numbers are chosen during the key press, before the first tick. If the run had been
        // refused they would mean nothing, so the test ends here.
        ASSERT_EQ(doc.mRunState, 1);
        for (int i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(doc.mSteps[i].ProgramSlot, c.numbers[i]) << "step " << i;
    }
}

// Steps that follow each other with the same crc are one use. Steps 0 and 1 (5, 5) make one, step
// 3 (6) makes one and step 4 (5) makes another, which gives 5 twice and 6 once, listed in the
// order of first use.
TEST_F(RunControlTest, ProgramUsesCountRunsOfConsecutiveSteps)
{
    TestStepRecord off = steady(5);
    off.Enable = false;
    doc.mSteps = {steady(5), transient(5), timer(), steady(6), steady(5), off};
    // Both bounds count from 0 and are included.
    run().CollectProgramUses(0, 5);
    EXPECT_EQ(run().mProgramUses, (QList<ProgramUse>{{5, 2}, {6, 1}}));
    // The first step counts even when it is disabled.
    doc.mSteps[0].Enable = false;
    // The list is built anew by each call. If it were added to, 5 would stand at 3 here and 6
    // would still be listed.
    run().CollectProgramUses(0, 0);
    EXPECT_EQ(run().mProgramUses, (QList<ProgramUse>{{5, 1}}));
}

// ---------------------------------------------------------------- results

TEST_F(RunControlTest, AFailureWritesTheRedErrorBlock)
{
    doc.mSteps = {timer()};
    doc.mSteps[0].ReportFlags = 0;
    // Each line of a text with CR LF breaks becomes a tabbed line of its own under the "Error:"
    // heading.
    run().WriteStepResult(0, ResultCode::Failed, QStringLiteral("A\r\nB"), clock.at);
    EXPECT_EQ(run().RtfProgress.toPlainText(), QStringLiteral("Error:\n\tA\n\tB\n"));
    const QTextBlock first = run().RtfProgress.begin();
    // The format is read from the first piece of text in the first block, which is the heading
    // itself.
    const QTextCharFormat f = first.begin().fragment().charFormat();
    EXPECT_EQ(first.begin().fragment().text(), QStringLiteral("Error:"));
    EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    const StepResult& r = doc.mSteps[0].Result;
    EXPECT_EQ(r.Code, 5);
    EXPECT_EQ(r.Title, QStringLiteral("Failed"));
    EXPECT_EQ(r.IconKey, QStringLiteral("ERROR"));
    EXPECT_TRUE(r.Rtf.contains(QStringLiteral("Error:")));
    // Flags 0: the grid shows it; the report gets nothing.
    EXPECT_EQ(reportText(), QString());
    // The window is told to show the row again even though the report gets nothing.
    EXPECT_TRUE(host->calls.contains(QStringLiteral("result 0")));
}

TEST_F(RunControlTest, FinishedStepsAddTheirReportBlockByFlags)
{
    struct Case {
        const char* name;
        int flags;
        QString plan;
        int code;
        QString text;
        QString report;
    };
    const QString stamp = QStringLiteral("03/14/2024 10:15:02");
    // Each flag adds its own part of the block. The step at index 1 is numbered 2, and within a
    // plan the plan's step comes first: plan step 3 gives "3.2". A Done step reads "Passed" in the
    // report. A step that is still running adds nothing, even with all flags set.
    const Case cases[] = {
        {"title in a plan", ReportStep::Title, QStringLiteral("Plan"), ResultCode::Done, QString(),
         QStringLiteral(" Step 3.2 - Wait [Plan] [Seq]\n")},
        {"title alone", ReportStep::Title, QString(), ResultCode::Done, QString(),
         QStringLiteral(" Step 2 - Wait [Seq]\n")},
        {"result title", ReportStep::ResultTitle, QString(), ResultCode::Done, QString(),
         QStringLiteral("Passed - ") + stamp + QStringLiteral(" [Elapsed Time HH:MM:SS = 00:01:05.2500]\n")},
        {"result data", ReportStep::ResultData, QString(), ResultCode::Stop, QStringLiteral("Stopped here"),
         QStringLiteral("Stopped here")},
        {"no flags", 0, QString(), ResultCode::Done, QString(), QString()},
        {"running: nothing yet", ReportStep::All, QString(), ResultCode::Run, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.mSteps = {timer(), timer(QStringLiteral("Wait"))};
        doc.mSteps[1].ReportFlags = qint16(c.flags);
        doc.mPlanName = c.plan;
        doc.mPlanStep = c.plan.isEmpty() ? -1 : 3;
        host = std::make_unique<RunHostFake>();
        host->descriptions = {QStringLiteral("Timer"), QStringLiteral("Wait")};
        mRun.reset();
        // The run is made to have started 65.25 seconds ago, which the report writes as
        // 00:01:05.2500.
        run().mRunStartTime = clock.t - 65.25;
        run().WriteStepResult(1, c.code, c.text, clock.at);
        // Both sides are trimmed, so blank lines and spaces around the block do not count.
        EXPECT_EQ(reportText().trimmed(), c.report.trimmed());
        EXPECT_FLOAT_EQ(float(doc.mSteps[1].Result.Elapsed), 65.25f);
    }
}

TEST_F(RunControlTest, ClearingResultsEmptiesTheBufferAndTheRows)
{
    doc.mSteps = {timer(), timer(), timer()};
    markResults();
    run().WriteStepResult(0, ResultCode::Done, QStringLiteral("data"), clock.at);
    // Drops the calls made by writing the result, so that the list checked below holds only those
    // of the clearing.
    host->calls.clear();
    // The rows count from 1 here, so 2 to 3 clears the steps at index 1 and 2 and leaves step 0
    // with its result.
    run().ClearStepResults(2, 3);
    EXPECT_EQ(run().RtfProgress.toPlainText(), QString());
    EXPECT_EQ(doc.mSteps[0].Result.Code, int(ResultCode::Done));
    for (int i : {1, 2}) {
        EXPECT_EQ(doc.mSteps[i].Result.Code, 0);
        EXPECT_EQ(doc.mSteps[i].Result.Title, QString());
    }
    // Redrawing is off while the rows are emptied and is switched on again after the last one. The
    // order of the calls is part of what is checked.
    EXPECT_EQ(host->calls, (QStringList{"redraw 0", "result 1", "result 2", "redraw 1"}));
}

// ---------------------------------------------------------------- state

TEST_F(RunControlTest, TheStateShowsItsTextAndTheButtonsItAllows)
{
    struct Case {
        int state, steps, current;
        QString text;
        RunButtons buttons;
    };
    // The first four buttons start a run and the fifth stops it. With no current row (0) only the
    // first is allowed, and with no steps none is. State 1 still shows the starting buttons as
    // allowed, although the keys then do nothing. Only state 2 swaps them for the stop button.
    const Case cases[] = {
        {0, 3, 0, QStringLiteral("Idle"), {true, false, false, false, false}},
        {0, 3, 2, QStringLiteral("Idle"), {true, true, true, true, false}},
        {0, 0, 0, QStringLiteral("Idle"), {false, false, false, false, false}},
        {1, 3, 2, QString(), {true, true, true, true, false}},
        {2, 3, 2, QStringLiteral("Running Step 2..."), {false, false, false, false, true}},
        {3, 3, 1, QStringLiteral("Stopped"), {true, true, true, true, false}},
        {4, 3, 1, QStringLiteral("Done"), {true, true, true, true, false}},
        {5, 3, 1, QStringLiteral("Failed"), {true, true, true, true, false}},
        {6, 3, 1, QStringLiteral("Skipped"), {true, true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        doc.mSteps = QList<TestStepRecord>(c.steps, timer());
        host->current = c.current;
        // The step's index counts from 0, so 1 is shown as "Running Step 2...".
        run().mCurrentStep = 1;
        run().ShowRunState(c.state);
        EXPECT_EQ(doc.mRunState, c.state);
        EXPECT_EQ(host->stateText, c.text);
        EXPECT_EQ(host->buttons, c.buttons);
    }
}

TEST_F(RunControlTest, StopSwitchesEverythingOffAlsoWithNoRun)
{
    run().ToolbarRun(QStringLiteral("STOP"));
    // The whole list is compared, so the order counts as well: the refresh is held while the
    // transient, the output and the data log are stopped and the prompt is closed, and then
    // resumes.
    EXPECT_EQ(host->calls, (QStringList{"refresh 0", "transient off", "output off", "stop data log 5", "close prompt",
                                       "refresh 1"}));
    EXPECT_EQ(run().mErrCode, int(ResultCode::Stop));
    EXPECT_EQ(run().mErrDesc, QString());
    EXPECT_EQ(run().mErrDate, clock.at);
    // Without a run the state stays idle. The stop is recorded in the error fields alone.
    EXPECT_EQ(doc.mRunState, 0);
}

TEST_F(RunControlTest, TheTransientResultCountsOnlyForARunningStartedTransient)
{
    struct Case {
        int code;
        bool started;
        bool taken;
    };
    // Only a step that is running (2) with its transient started accepts the result. The other
    // three cases lack one of the two conditions, and there the code stays as it was and the
    // transient is not switched off.
    for (const Case& c : {Case{2, true, true}, Case{2, false, false}, Case{0, true, false}, Case{4, true, false}}) {
        SCOPED_TRACE(c.code);
        host->calls.clear();
        run().mErrCode = c.code;
        run().mTransientStarted = c.started;
        run().TransientResult(ResultCode::Failed, QStringLiteral("Elapsed time (1) is less than minimum time (2)."));
        EXPECT_EQ(run().mErrCode, c.taken ? int(ResultCode::Failed) : c.code);
        EXPECT_EQ(host->calls.contains(QStringLiteral("transient off")), c.taken);
    }
    // RunError has no such condition: the last case left the code at 4, and it is replaced by
    // Failed all the same.
    run().RunError(ResultCode::Failed, QStringLiteral("KIV Reports: -113"), clock.at);
    EXPECT_EQ(run().mErrCode, int(ResultCode::Failed));
    EXPECT_EQ(run().mErrDesc, QStringLiteral("KIV Reports: -113"));
}

// ---------------------------------------------------------------- the run loop

TestStepRecord timerOf(double seconds, bool enabled = true)
{
    TestStepRecord s = timer();
    // The wait in the run loop follows these seconds and not the "00:00:01" that timer() puts in
    // the value, so 0 makes a step that ends without waiting.
    s.Seconds = seconds;
    s.Enable = enabled;
    return s;
}

// The run loop on the test's clock: the window's 100 ms tick, the step shot
// the tick arms, and a step's waits, which let the ticks run every 100 ms
// of the clock (and `during` act at the clock's seconds since the start).
class RunLoopTest : public RunControlTest {
public:
    void SetUp() override
    {
        RunControlTest::SetUp();
        clock.onPump = [this] {
            // Acts before the tick, so that a STOP or an error given at some second is already
            // there for the tick of the same moment.
            if (during)
                during(clock.t - start);
            if (clock.t >= nextTick)
                tick();
        };
    }
    void tick()
    {
        // Moved on before the tick runs. A step started below waits by pumping the clock, which
        // calls tick() again from inside, and the nested call must not come before another 100 ms
        // have passed.
        nextTick = clock.t + 0.1;
        run().tick();
        if (host->shotArmed) {
            // Cleared before the shot is fired, because the step may wait inside stepShot() and a
            // nested tick would otherwise fire the same shot a second time.
            host->shotArmed = false;
            run().stepShot();
        }
    }
    // Ticks until the run has ended (at most `ticks` ticks).
    void runToEnd(int ticks = 1000)
    {
        start = clock.t;
        // The limit makes a run that does not end fail on the missing entry in dones rather than
        // hang. A test that runs more than once has to clear dones first, or this loop ends before
        // its first tick.
        for (int i = 0; i < ticks && host->dones.isEmpty(); ++i) {
            // Jumps to the next tick but not backwards: a step's wait may already have taken the
            // clock past it.
            clock.t = std::max(clock.t, nextTick);
            tick();
        }
    }
    QList<int> codes() const
    {
        QList<int> c;
        for (const TestStepRecord& s : doc.mSteps)
            c << s.Result.Code;
        return c;
    }
    std::function<void(double)> during;
    double start = 0;
    double nextTick = 0;
};

TEST_F(RunLoopTest, TimerStepsRunOneAfterTheOtherToDone)
{
    doc.mSteps = {timerOf(0.2), timerOf(0.2), timerOf(0.2)};
    run().ToolbarRun(QStringLiteral("START"));
    runToEnd();
    EXPECT_EQ(codes(), (QList<int>{4, 4, 4}));
    ASSERT_EQ(host->dones.size(), 1);
    // The entry holds the result code, the error text and the time. A run that passed has an empty
    // text.
    EXPECT_EQ(host->dones[0], std::make_tuple(int(ResultCode::Done), QString(), clock.at));
    EXPECT_EQ(host->stateText, QStringLiteral("Done"));
    EXPECT_EQ(doc.mRunState, 4);
    // One report block per step, in order, each passed.
    const QString text = reportText();
    const qsizetype first = text.indexOf(QStringLiteral(" Step 1 - ")), second = text.indexOf(QStringLiteral(" Step 2 - ")),
                    third = text.indexOf(QStringLiteral(" Step 3 - "));
    EXPECT_TRUE(first >= 0 && first < second && second < third) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("Passed - ")), 3);
    // The run's seconds rise through the steps' planned time.
    ASSERT_FALSE(host->elapsedTimes.isEmpty());
    EXPECT_TRUE(std::is_sorted(host->elapsedTimes.begin(), host->elapsedTimes.end()));
    // Three steps of 0.2 seconds make 0.6, which is also where the total slider reaches 100.
    EXPECT_DOUBLE_EQ(host->elapsedTimes.last(), 0.6);
    EXPECT_EQ(host->figures.last().totalSlide, std::optional<int>(100));
    // Every step's block starts where the sequence's title does, however
    // many indented blocks came before it.
    const auto marginOf = [this](const QString& line) {
        // Gives the margin of the first block that contains the text, or -1 if there is none, so a
        // missing title does not pass as a match for the steps' lines.
        for (QTextBlock b = host->reportDoc.begin(); b.isValid(); b = b.next())
            if (b.text().contains(line))
                return b.blockFormat().leftMargin();
        return -1.0;
    };
    const double titleMargin = marginOf(QStringLiteral(" Test Sequence [Seq]"));
    for (const char* line : {" Step 1 - ", " Step 2 - ", " Step 3 - "})
        EXPECT_EQ(marginOf(QString::fromLatin1(line)), titleMargin) << line;
    // More ticks change nothing: Done came once.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(host->dones.size(), 1);
}

TEST_F(RunLoopTest, WhatAStepWritesIntoTheResultBufferIsItsResultAndReportsOnce)
{
    // The first step writes its measurement into the buffer; the two after
    // it write nothing and must not show it again.
    TestStepRecord measuring = timerOf(0);
    measuring.Type = qint16(TestStepType::Meter);
    doc.mSteps = {measuring, timerOf(0), timerOf(0)};
    // The executor belongs to this run control, so it is set before the run and would be lost with
    // a reset of mRun.
    run().setStepExecutor(measuring.Type, [](RunControl& r, int) {
        QTextCursor c(&r.RtfProgress);
        // Writes at the end of the buffer, after whatever already stands there.
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral("Measured 5.0 V"));
        // Tells the run that the step has finished, which then ends it as Done with what the
        // buffer holds.
        r.postDone();
    });
    run().ToolbarRun(QStringLiteral("START"));
    runToEnd();
    EXPECT_EQ(codes(), (QList<int>{4, 4, 4}));
    EXPECT_TRUE(doc.mSteps[0].Result.Rtf.contains(QStringLiteral("Measured 5.0 V")));
    for (int i : {1, 2})
        EXPECT_FALSE(doc.mSteps[i].Result.Rtf.contains(QStringLiteral("Measured"))) << i;
    EXPECT_EQ(reportText().count(QStringLiteral("Measured 5.0 V")), 1) << qPrintable(reportText());
}

TEST_F(RunLoopTest, DisabledStepsAreSkippedWithinOneTickAndAnEmptyRangeEndsAtOnce)
{
    struct Case {
        QList<TestStepRecord> steps;
        QList<int> codes;
    };
    const Case cases[] = {
        {{timerOf(1, false), timerOf(1, false)}, {6, 6}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps.size());
        doc.mSteps = c.steps;
        // The same run control serves both cases. The state goes back to idle, since a key is
        // ignored in states 1 and 2.
        doc.mRunState = 0;
        host->dones.clear();
        run().ToolbarRun(QStringLiteral("START"));
        // A single tick has to skip every step and end the run. A skipped step shows 6, yet the
        // run itself counts as Done, and no shot is left armed.
        run().tick();
        EXPECT_EQ(codes(), c.codes);
        ASSERT_EQ(host->dones.size(), 1);
        EXPECT_EQ(std::get<0>(host->dones[0]), int(ResultCode::Done));
        EXPECT_FALSE(run().stepArmed());
        for (const TestStepRecord& s : doc.mSteps)
            EXPECT_TRUE(s.Result.Rtf.contains(QStringLiteral("Step checkbox is off."))) << qPrintable(s.Result.Rtf);
    }
}

TEST_F(RunLoopTest, StopDuringATimerStepEndsTheRunStoppedWithTheOutputOff)
{
    doc.mSteps = {timerOf(5), timerOf(5)};
    run().ToolbarRun(QStringLiteral("START"));
    bool pressed = false;
    during = [&](double t) {
        // This is called at every pump of the clock, so the flag makes sure that STOP is pressed
        // once.
        if (t >= 2 && !pressed) {
            pressed = true;
            // Cleared just before the press, so that the first six calls recorded are those of
            // STOP and the rest belong to the run's end.
            host->calls.clear();
            run().ToolbarRun(QStringLiteral("STOP"));
        }
    };
    runToEnd();
    EXPECT_EQ(codes(), (QList<int>{3, 0}));
    ASSERT_EQ(host->dones.size(), 1);
    EXPECT_EQ(std::get<0>(host->dones[0]), int(ResultCode::Stop));
    // The text passed on with the end of the run is the stopped step's result, as RTF.
    EXPECT_EQ(std::get<1>(host->dones[0]), doc.mSteps[0].Result.Rtf);
    EXPECT_EQ(host->stateText, QStringLiteral("Stopped"));
    // STOP switches everything off once; the run's end does not repeat it.
    EXPECT_EQ(host->calls.mid(0, 6), (QStringList{"refresh 0", "transient off", "output off", "stop data log 5",
                                                   "close prompt", "refresh 1"}));
    EXPECT_FALSE(host->calls.mid(6).contains(QStringLiteral("output off")));
    // The wait ended at the stop, not at the step's planned end (seconds of
    // the test's clock).
    EXPECT_FALSE(clock.t - start >= 5.0) << clock.t - start;
}

TEST_F(RunLoopTest, AStopFromThePromptEndsTheRunWithTheOutputSwitchedOff)
{
    doc.mSteps = {timerOf(5)};
    run().ToolbarRun(QStringLiteral("START"));
    during = [&](double t) {
        // Only while the step runs. The result taken below changes the code from Run to Stop, so
        // this happens once.
        if (t >= 1 && run().mErrCode == ResultCode::Run) {
            // The step is a timer, but TransientResult() ignores a result unless a transient was
            // started.
            run().mTransientStarted = true;
            run().TransientResult(ResultCode::Stop, QString());
        }
    };
    runToEnd();
    EXPECT_EQ(codes(), (QList<int>{3}));
    // No STOP key was pressed here, so the output must be switched off on this path too, and
    // exactly once.
    EXPECT_EQ(host->calls.count(QStringLiteral("output off")), 1);
}

TEST_F(RunLoopTest, AControllerErrorFailsTheStepWithItsTextAndEndsTheRun)
{
    doc.mSteps = {timerOf(5), timerOf(5)};
    run().ToolbarRun(QStringLiteral("START"));
    during = [&](double t) {
        // As soon as the error is recorded the code is no longer Run, so it is reported a single
        // time.
        if (t >= 1 && run().mErrCode == ResultCode::Run)
            run().RunError(ResultCode::Failed, QStringLiteral("Output On/Off Failed."), clock.at);
    };
    runToEnd();
    EXPECT_EQ(codes(), (QList<int>{5, 0}));
    ASSERT_EQ(host->dones.size(), 1);
    EXPECT_EQ(std::get<0>(host->dones[0]), int(ResultCode::Failed));
    QTextDocument result;
    // The result is stored as RTF, so it is read into a document to compare the plain text with
    // its line breaks and tabs.
    SetDocumentRtf(&result, doc.mSteps[0].Result.Rtf);
    EXPECT_TRUE(result.toPlainText().contains(QStringLiteral("Error:\n\tOutput On/Off Failed.")))
        << qPrintable(result.toPlainText());
    // Stopping the data log belongs to the STOP key. A run that ends on an error does not ask for
    // it.
    EXPECT_FALSE(host->calls.contains(QStringLiteral("stop data log 5")));
}

TEST_F(RunLoopTest, NextRunsOneStepAndSelectsTheFollowingRowStepRunsTheSelection)
{
    struct Case {
        const char* key;
        QList<int> codes;
        int rowAfter;
    };
    // Rows count from 1. NEXT runs row 2 and moves on to row 3, ready for the next press. STEP
    // runs rows 2 and 3 and ends on row 3, the last one of the selection.
    for (const Case& c : {Case{"NEXT", {0, 4, 0, 0}, 3}, Case{"STEP", {0, 4, 4, 0}, 3}}) {
        SCOPED_TRACE(c.key);
        doc.mSteps = {timerOf(0), timerOf(0), timerOf(0), timerOf(0)};
        doc.mRunState = 0;
        host->dones.clear();
        host->selection = {2, 3};
        host->current = 2;
        run().ToolbarRun(QString::fromLatin1(c.key));
        runToEnd();
        EXPECT_EQ(codes(), c.codes);
        EXPECT_EQ(host->current, c.rowAfter);
        ASSERT_EQ(host->dones.size(), 1);
        EXPECT_EQ(std::get<0>(host->dones[0]), int(ResultCode::Done));
    }
}

// Every step the run cannot take ends as Failed with a text that says why,
// never waiting and never passing.
TEST_F(RunLoopTest, AStepThatCannotRunFailsWithItsReason)
{
    struct Case {
        qint16 type;
        std::function<void(RunControl&, int)> executor;
        QString text;
    };
    // The cases without an executor rely on what the run does by itself with such a type. The
    // other two throw, one the program's own error and one a standard exception, and in both the
    // exception's text becomes the reason.
    const Case cases[] = {
        {qint16(TestStepType::Control), {}, "Control steps cannot run in this version of the program yet."},
        {qint16(TestStepType::Script), {}, "Script steps cannot run in this version of the program yet."},
        {12, {}, "Step 1 has an unknown step type (12) and cannot run."},
        {qint16(TestStepType::Transient),
         [](RunControl&, int) {
             throw KivError(KivErr::BadData, QStringLiteral("RunOutputSequence"),
                            QStringLiteral("The Transient step has no Steady State step above it."));
         },
         "The Transient step has no Steady State step above it."},
        {qint16(TestStepType::Visa), [](RunControl&, int) { throw std::out_of_range("step index out of range"); },
         "step index out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TestStepRecord s = timerOf(1);
        s.Type = c.type;
        doc.mSteps = {s, timerOf(1)};
        doc.mRunState = 0;
        host->dones.clear();
        // Drops the executors set by an earlier case, so this one sees only its own.
        mRun.reset();
        if (c.executor)
            run().setStepExecutor(c.type, c.executor);
        run().ToolbarRun(QStringLiteral("START"));
        runToEnd();
        EXPECT_EQ(codes(), (QList<int>{5, 0}));
        ASSERT_EQ(host->dones.size(), 1);
        EXPECT_EQ(std::get<0>(host->dones[0]), int(ResultCode::Failed));
        // The text arrives inside the step's RTF, so it is searched for rather than compared as a
        // whole.
        EXPECT_TRUE(std::get<1>(host->dones[0]).contains(c.text)) << qPrintable(std::get<1>(host->dones[0]));
    }
}

TEST_F(RunLoopTest, ACloseRequestHoldsTheStepBackUntilTheNoticeWasShown)
{
    doc.mSteps = {timerOf(0)};
    run().ToolbarRun(QStringLiteral("START"));
    // Calls the run control directly and not the fixture's tick(), which would fire the armed shot
    // at once and leave nothing to hold back.
    run().tick(); // the step starts and is armed
    ASSERT_TRUE(run().stepArmed());
    run().CloseRequested();
    run().stepShot();
    EXPECT_TRUE(run().stepArmed()); // held back
    // None and not Run shows that the step has not begun.
    EXPECT_EQ(run().mErrCode, int(ResultCode::None));
    // Forgets the first shot, so that the step can run in the next tick only if that tick arms a
    // new one.
    host->shotArmed = false;
    tick(); // the notice, then the held step runs
    const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Test in Progress"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Press the Stop icon in the Run toolbar to stop the test."));
    // The request is used up by the notice, so it does not hold back later steps or show the box
    // again.
    EXPECT_TRUE(run().closeRequest().isEmpty());
    runToEnd();
    EXPECT_EQ(codes(), (QList<int>{4}));
}

TEST_F(RunLoopTest, TheRunCaptionNamesTheStepThePlanAndTheSequence)
{
    struct Case {
        int step, mode;
        QString plan;
        int planStep;
        QString name, caption;
    };
    // The step counts from 0 and is shown from 1, so 4 becomes "Step 5", or "Step 2.5" as part of
    // plan step 2. Without a plan name the plan's step is left out. A mode without a name, such as
    // 7, leaves its place empty, hence the two spaces before the bracket.
    const Case cases[] = {
        {4, 1, "Burn-in", 2, "Line check", "Step 2.5 - User Input [Burn-in] [Line check]"},
        {4, 1, "", 0, "Line check", "Step 5 - User Input [Line check]"},
        {0, 7, "", 0, "Untitled", "Step 1 -  [Untitled]"},
        {0, 0, "", 0, "Seq", "Step 1 - User Prompt [Seq]"},
        {2, 2, "", 0, "Seq", "Step 3 - Transient [Seq]"},
    };
    for (const Case& c : cases) {
        doc.mFileTitle = c.name;
        doc.mPlanName = c.plan;
        doc.mPlanStep = c.planStep;
        run().mCurrentStep = c.step;
        EXPECT_EQ(run().RunCaption(c.mode), c.caption);
    }
}

} // namespace
