// The plan's run on its own, with a window and a test sequence window that
// record what they are asked and answer as a test tells them: which steps a
// run command runs, the order of opening and starting, the figures of the
// running step, a sequence window that never reports the end of its run,
// and the plan held still while a run is requested.

#include "TestPlanRun.h"

#include "RichText.h"
#include "StepReportLines.h"
#include "TestPlanDocument.h"

#include <QStringList>
#include <QTextDocument>
#include <algorithm>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

struct FakeHost : PlanRunHost {
    std::pair<int, int> selection{-1, -1};
    int currentRow = 0;
    int state = 0;
    TestPlanDocument* doc = nullptr;
    bool templateOk = true;
    QStringList calls;
    QList<PlanRunFigures> figures;
    bool armed = false;
    double clock = 1000;
    double stepTime = 60;

    std::pair<int, int> selectedRows() const override { return selection; }
    void setCurrentRow(int row) override
    {
        currentRow = row;
        calls << QStringLiteral("row %1").arg(row);
    }
    double showSelectionTimes(int, int) override { return stepTime; }
    void clearStepResults(int first, int last) override
    {
        calls << QStringLiteral("clear %1-%2").arg(first).arg(last);
        for (int r = first; r <= last; ++r)
            doc->mSteps[r - 1].Result = StepResult();
    }
    void showStepResult(int) override {}
    bool loadReportTemplate(bool newReport) override
    {
        calls << (newReport ? QStringLiteral("template new") : QStringLiteral("template"));
        return templateOk;
    }
    void writePlanHeader() override { calls << QStringLiteral("header"); }
    void writeStepBlock(int step, const QString& text) override
    {
        calls << QStringLiteral("block %1 %2").arg(step + 1).arg(plainText(text));
    }
    static QString plainText(const QString& rtf)
    {
        QTextDocument d;
        SetDocumentRtf(&d, rtf);
        return d.toPlainText().trimmed();
    }
    void showReport() override {}
    void showRunState(int s) override
    {
        state = s;
        doc->mRunState = s;
        calls << QStringLiteral("state %1").arg(s);
    }
    void bringToFront() override {}
    void setWaitCursor() override {}
    void setDefaultCursor() override {}
    void armRunTick() override { armed = true; }
    void showFigures(const PlanRunFigures& f) override { figures << f; }
    double seconds() const override { return clock; }
};

// A test sequence window whose runs end as the test says.
struct FakeSequence : PlanSequence {
    FakeHost* host = nullptr;
    QStringList calls;
    int openResult = 0;
    // The code each START ends with at once; none: the run goes on.
    std::optional<int> endsWith = ResultCode::Done;
    // The START is turned down (no run begins).
    bool refuses = false;
    bool runs = false;
    TestPlanRun* run = nullptr;
    std::function<void()> duringOpen;

    int open(const QString& path, const QString& planName, int planStep, const QString& tpl) override
    {
        calls << QStringLiteral("open %1 %2 %3 %4").arg(path, planName).arg(planStep).arg(tpl);
        if (duringOpen)
            duringOpen();
        return openResult;
    }
    void press(const QString& key) override
    {
        calls << key;
        if (key == QLatin1String("START") && !refuses) {
            runs = true;
            if (endsWith) {
                runs = false;
                run->sequenceDone(*endsWith, QString(), QDateTime());
            }
        } else if (key == QLatin1String("STOP") && runs) {
            runs = false;
            run->sequenceDone(ResultCode::Stop, QString(), QDateTime());
        }
    }
    bool running() const override { return runs; }
    void setSessionId(qint64 id) override { calls << QStringLiteral("session %1").arg(id); }
};

class TestPlanRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.mFileTitle = QStringLiteral("Line");
        doc.mInfo.ReportTemplate = QStringLiteral("Form");
        host.doc = &doc;
        sequence.host = &host;
        sequence.run = &run;
        run.setSequence(&sequence);
    }
    void plan(int steps, const QList<bool>& enabled = {}, const QList<double>& times = {})
    {
        doc.mSteps.clear();
        for (int i = 0; i < steps; ++i) {
            TestPlanStepRecord s;
            s.Enable = enabled.value(i, true);
            s.FilePath = QStringLiteral("/p/S%1.tsq").arg(i + 1);
            s.Time = times.value(i, 60);
            s.Result.Code = 9; // a result left from before
            doc.mSteps << s;
        }
        doc.mTotalTime = doc.SumStepTimes(0, steps - 1);
    }
    // Ticks (and run ticks when armed) until the run left its running
    // states, at most `ticks` times.
    void runOut(int ticks = 100)
    {
        for (int i = 0; i < ticks && (TestPlanState::running(doc.mRunState) || host.armed); ++i) {
            if (host.armed) {
                host.armed = false;
                run.runTick();
            }
            host.clock += 1;
            run.tick();
        }
    }
    QList<int> codes() const
    {
        QList<int> out;
        for (const TestPlanStepRecord& s : doc.mSteps)
            out << s.Result.Code;
        return out;
    }
    QStringList opened() const { return sequence.calls.filter(QStringLiteral("open ")); }

    TestPlanDocument doc;
    FakeHost host;
    FakeSequence sequence;
    TestPlanRun run{doc, host};
};

// Each run command runs its own steps, in order: START all of them after
// the plan's header, RESUME from the selection to the end, STEP the
// selection, NEXT the first selected step and then the row after it is
// current. Only the rows that run lose their old results.
TEST_F(TestPlanRunTest, EachCommandRunsItsSteps)
{
    const struct {
        const char* key;
        std::pair<int, int> selection;
        QList<int> ran;        // rows opened, in order
        QList<int> codes;      // results afterwards
        bool header;
        int currentRow;        // afterwards
    } cases[] = {
        {"START", {3, 3}, {1, 2, 3, 4}, {4, 4, 4, 4}, true, 4},
        {"RESUME", {3, 3}, {3, 4}, {9, 9, 4, 4}, false, 4},
        {"STEP", {2, 3}, {2, 3}, {9, 4, 4, 9}, false, 3},
        {"NEXT", {2, 3}, {2}, {9, 4, 9, 9}, false, 3},
        {"NEXT", {4, 4}, {4}, {9, 9, 9, 4}, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from row " + std::to_string(c.selection.first));
        plan(4);
        sequence.calls.clear();
        host.calls.clear();
        host.selection = c.selection;
        run.command(QString::fromLatin1(c.key));
        EXPECT_EQ(doc.mRunState, TestPlanState::Requested);
        runOut();
        QStringList expected;
        for (int row : c.ran)
            expected << QStringLiteral("open /p/S%1.tsq Line %1 Form").arg(row);
        EXPECT_EQ(opened(), expected);
        EXPECT_EQ(codes(), c.codes);
        EXPECT_EQ(host.calls.contains(QStringLiteral("header")), c.header);
        EXPECT_EQ(host.state, TestPlanState::Done);
        EXPECT_EQ(host.currentRow, c.currentRow);
        // One session number for the whole run, set before the first start.
        EXPECT_EQ(sequence.calls.filter(QStringLiteral("session ")).size(), 1);
        EXPECT_TRUE(sequence.calls.first().startsWith(QStringLiteral("session ")));
    }
}

// A switched-off step is not opened for running: it is skipped with its
// block and the run goes on. A step whose sequence holds invalid values
// fails the run with its block; the steps after it keep their cleared
// results. A step that cannot be opened stops the run at Idle and gets no
// result. Every result counts its seconds from the start of the run.
TEST_F(TestPlanRunTest, StepsThatDoNotRun)
{
    plan(3, {true, false, true});
    run.command(QStringLiteral("START"));
    runOut();
    EXPECT_EQ(codes(), (QList<int>{4, 6, 4}));
    EXPECT_EQ(opened()[1], QStringLiteral("open  Line 2 Form"));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("block 2 Step checkbox is off."))) << host.calls.join(u'|').toStdString();
    EXPECT_EQ(sequence.calls.filter(QStringLiteral("START")).size(), 2);
    EXPECT_EQ(doc.mSteps[1].Result.Title, QStringLiteral("Skipped"));
    EXPECT_EQ(doc.mSteps[1].Result.IconKey, QStringLiteral("WARN"));
    // Each result holds the run's seconds on the fixture's clock, which
    // the ticks move on by one: the steps' ends in their order.
    EXPECT_EQ((QList<double>{doc.mSteps[0].Result.Elapsed, doc.mSteps[1].Result.Elapsed, doc.mSteps[2].Result.Elapsed}),
              (QList<double>{2, 3, 4}));

    plan(3);
    doc.mSteps[1].Invalid = true;
    host.calls.clear();
    run.command(QStringLiteral("START"));
    runOut();
    EXPECT_EQ(codes(), (QList<int>{4, 5, 0}));
    EXPECT_EQ(host.state, TestPlanState::Failed);
    EXPECT_TRUE(host.calls.contains(QStringLiteral("block 2 Test Sequence contains invalid values.")));

    plan(3);
    sequence.calls.clear();
    sequence.duringOpen = [&] { sequence.openResult = sequence.calls.size() > 2 ? -12 : 0; };
    run.command(QStringLiteral("START"));
    runOut();
    EXPECT_EQ(codes(), (QList<int>{4, 0, 0}));
    EXPECT_EQ(host.state, TestPlanState::Idle);
    EXPECT_EQ(sequence.calls.filter(QStringLiteral("START")).size(), 1);
}

// The refused template and the report the user keeps: nothing of the run
// begins and no result is cleared.
TEST_F(TestPlanRunTest, ARunTheReportRefusesChangesNothing)
{
    for (const char* key : {"START", "RESUME", "STEP", "NEXT"}) {
        SCOPED_TRACE(key);
        plan(3);
        host.selection = {2, 2};
        host.templateOk = false;
        host.calls.clear();
        run.command(QString::fromLatin1(key));
        EXPECT_EQ(doc.mRunState, TestPlanState::Idle);
        runOut();
        EXPECT_EQ(codes(), (QList<int>{9, 9, 9}));
        EXPECT_TRUE(opened().isEmpty());
        EXPECT_FALSE(host.calls.contains(QStringLiteral("header")));
    }
}

// The progress table of the running step: a step estimate of 0 moves
// nothing, one beyond its estimate stays full with its estimate as elapsed
// time, an endless one moves its slide back and forth between 0 and 100.
TEST_F(TestPlanRunTest, FiguresOfTheRunningStep)
{
    plan(2, {}, {30, 60});
    sequence.endsWith.reset();
    host.stepTime = 60;
    host.selection = {2, 2};
    run.command(QStringLiteral("NEXT"));
    run.tick();
    run.runTick();
    ASSERT_TRUE(run.stepRunning());
    run.sequenceElapsed(15);
    ASSERT_EQ(host.figures.size(), 1);
    EXPECT_EQ(host.figures[0].stepSlide, 25);
    EXPECT_EQ(host.figures[0].stepElapsed, QStringLiteral("00:00:15.0000"));
    EXPECT_EQ(host.figures[0].stepRemaining, QStringLiteral("00:00:45.0000"));
    EXPECT_EQ(host.figures[0].totalElapsed, QStringLiteral("00:00:45.0000")); // 30 before it
    EXPECT_EQ(host.figures[0].totalRemaining, QStringLiteral("00:00:45.0000"));
    EXPECT_EQ(host.figures[0].totalSlide, 50);
    run.sequenceElapsed(75);
    EXPECT_EQ(host.figures[1].stepSlide, 100);
    EXPECT_EQ(host.figures[1].stepElapsed, QStringLiteral("00:01:00.0000"));
    EXPECT_EQ(host.figures[1].stepRemaining, QStringLiteral("00:00:00.0000"));
    EXPECT_EQ(host.figures[1].totalSlide, 100);
    sequence.press(QStringLiteral("STOP"));
    runOut();

    // An endless step: the slide goes up to 100, back to 0, and up again.
    plan(1, {}, {-1});
    host.stepTime = -1;
    host.figures.clear();
    run.command(QStringLiteral("START"));
    run.tick();
    run.runTick();
    for (int i = 0; i < 230; ++i)
        run.sequenceElapsed(i);
    QList<int> slides;
    for (const PlanRunFigures& f : host.figures)
        slides << f.stepSlide;
    EXPECT_EQ(slides.mid(0, 3), (QList<int>{1, 2, 3}));
    EXPECT_EQ(slides[99], 100);
    EXPECT_EQ(slides[100], 99);
    EXPECT_EQ(slides[199], 0);
    EXPECT_EQ(slides[200], 1);
    EXPECT_EQ(*std::max_element(slides.begin(), slides.end()), 100);
    EXPECT_EQ(*std::min_element(slides.begin(), slides.end()), 0);
    EXPECT_EQ(host.figures.last().stepRemaining, QStringLiteral("Infinite"));
    EXPECT_FALSE(host.figures.last().totalRemaining.has_value()); // no end to the plan either

    // A step estimated at 0 moves nothing.
    host.stepTime = 0;
    run.mStepTime = 0;
    run.sequenceElapsed(5);
    EXPECT_EQ(host.figures.last().stepSlide, 0);
    EXPECT_EQ(host.figures.last().stepElapsed, QStringLiteral("00:00:00.0000"));
    EXPECT_FALSE(host.figures.last().stepRemaining.has_value());
    sequence.press(QStringLiteral("STOP"));
    runOut();
    // Outside a step's run the events change nothing.
    const qsizetype shown = host.figures.size();
    run.sequenceElapsed(3);
    EXPECT_EQ(host.figures.size(), shown);
}

// A sequence window that never reports the end of its run: STOP ends the
// wait as stopped when that window has no run; one that turned the START
// down ends the step at once; STOP on a run that is only requested keeps it
// from beginning.
TEST_F(TestPlanRunTest, AWaitWithoutDoneEndsAtStop)
{
    plan(2);
    sequence.endsWith.reset();
    run.command(QStringLiteral("START"));
    run.tick();
    run.runTick();
    ASSERT_TRUE(run.stepRunning());
    // The sequence window's run died: it runs nothing, and never says so.
    sequence.runs = false;
    for (int i = 0; i < 5; ++i)
        run.tick();
    EXPECT_EQ(doc.mRunState, TestPlanState::Running);
    run.command(QStringLiteral("STOP"));
    run.tick();
    EXPECT_FALSE(run.stepRunning());
    EXPECT_EQ(doc.mRunState, TestPlanState::Stopped);
    EXPECT_EQ(codes(), (QList<int>{3, 0}));

    plan(2);
    sequence.refuses = true;
    run.command(QStringLiteral("START"));
    runOut();
    EXPECT_EQ(doc.mRunState, TestPlanState::Stopped);
    EXPECT_EQ(codes(), (QList<int>{3, 0}));
    sequence.refuses = false;

    plan(2);
    sequence.calls.clear();
    run.command(QStringLiteral("START"));
    run.command(QStringLiteral("STOP"));
    runOut();
    EXPECT_EQ(doc.mRunState, TestPlanState::Stopped);
    EXPECT_TRUE(opened().isEmpty());

    // STOP between a step's open and its start: the step never starts.
    plan(2);
    sequence.calls.clear();
    run.command(QStringLiteral("START"));
    run.tick();
    ASSERT_TRUE(host.armed);
    run.command(QStringLiteral("STOP"));
    runOut();
    EXPECT_EQ(doc.mRunState, TestPlanState::Stopped);
    EXPECT_EQ(sequence.calls.filter(QStringLiteral("START")).size(), 0);
    EXPECT_EQ(codes(), (QList<int>{3, 0}));
}

// While a run is requested (before its first tick) or under way, the plan
// is not replaced: New, Open and Revert leave it, the file commands are
// off, a second START does nothing, and the close is refused.
TEST_F(TestPlanRunTest, APlanRequestedOrRunningStaysAsItIs)
{
    plan(2);
    run.command(QStringLiteral("START"));
    ASSERT_EQ(doc.mRunState, TestPlanState::Requested);
    for (int state : {TestPlanState::Requested, TestPlanState::Running}) {
        SCOPED_TRACE(state);
        doc.mRunState = state;
        EXPECT_FALSE(doc.fileMenuState().idle);
        doc.mnuFileNew_Click();
        doc.FileOpen(QStringLiteral("/nowhere/other.tpl"));
        doc.OpenFile(QStringLiteral("/nowhere/other.tpl"));
        EXPECT_EQ(doc.mSteps.size(), 2);
        EXPECT_EQ(doc.mFileTitle, QStringLiteral("Line"));
        int cancel = 0;
        doc.Form_QueryUnload(cancel, -1);
        EXPECT_EQ(cancel, 1);
    }
    doc.mRunState = TestPlanState::Requested;
    sequence.calls.clear();
    run.command(QStringLiteral("START"));
    EXPECT_TRUE(sequence.calls.isEmpty());
}

// The tick is not entered again while a step is being opened (the sequence
// window's questions let the window system run): each step opens once.
TEST_F(TestPlanRunTest, TicksDoNotNest)
{
    plan(2);
    sequence.duringOpen = [&] {
        run.tick();
        run.tick();
    };
    run.command(QStringLiteral("START"));
    runOut();
    EXPECT_EQ(opened().size(), 2);
    EXPECT_EQ(codes(), (QList<int>{4, 4}));
}

} // namespace
