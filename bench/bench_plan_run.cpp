// A test plan of 200 steps run in the plan window, against a test sequence
// window that ends each run the moment it is started; the ticks are driven
// directly, one after another.
//   Paired figure, per step: the plan's own work (the ticks that record a
//   step's result, bring its row, panel and time table up, open the next
//   step and start it) against appending that step's report block alone
//   (the block of a step that does not run). Goal: the plan's own work
//   under 5 ms a step, so that the 100 ms tick sets the pace of a run.

#include "AppInfo.h"
#include "Database.h"
#include "PairedRatio.h"
#include "PlanBenchFiles.h"
#include "PlanReport.h"
#include "RichAppender.h"
#include "StepReportLines.h"
#include "TestPlanRun.h"
#include "frmTestPlan.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSteps = 200;

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// A test sequence window whose every run ends at once, passed.
struct InstantSequence : PlanSequence {
    TestPlanRun* run = nullptr;
    int open(const QString&, const QString&, int, const QString&) override { return 0; }
    void press(const QString& key) override
    {
        if (key == QLatin1String("START"))
            run->sequenceDone(ResultCode::Done, QString(), QDateTime::currentDateTime());
    }
    bool running() const override { return false; }
    void setSessionId(qint64) override {}
};

struct Plan {
    std::unique_ptr<frmTestPlan> window;
    InstantSequence sequence;
    Plan()
    {
        const QStringList files = BenchFiles::writeSequences(dir().filePath("seq"), 20, false);
        QStringList steps;
        for (int i = 0; i < kSteps; ++i)
            steps << files[i % files.size()];
        const QString plan = dir().filePath("Line.tpl");
        BenchFiles::writePlan(plan, steps);
        window = std::make_unique<frmTestPlan>();
        window->resize(900, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || window->document().OpenTestPlan(plan) != 0)
            std::abort();
        // The benchmark drives the ticks itself.
        window->tmrRefresh->stop();
        sequence.run = &window->planRun();
        window->setRunSequence(&sequence);
        QCoreApplication::processEvents();
    }
};

Plan& plan()
{
    static Plan p;
    return p;
}

// One whole run from START to its end; the steps that passed.
int runPlan()
{
    frmTestPlan& w = *plan().window;
    w.tlbRun_ButtonClick(QStringLiteral("START"));
    for (int i = 0; i < 4 * kSteps + 10 && (TestPlanState::running(w.document().mRunState) || w.tmrRun->isActive());
         ++i) {
        if (w.tmrRun->isActive()) {
            w.tmrRun->stop();
            w.tmrRun_Timer();
        }
        w.tmrRefresh_Timer();
    }
    int passed = 0;
    for (const TestPlanStepRecord& s : w.document().mSteps)
        passed += s.Result.Code == ResultCode::Done;
    return passed;
}

// The report blocks of every step, appended to a fresh report.
void appendBlocks()
{
    QTextDocument report;
    RichAppender appender(&report);
    const QString text = TestPlanRun::resultRtf(QStringLiteral("Step checkbox is off."));
    StepResult result;
    result.Code = ResultCode::Skipped;
    result.Title = ResultCode::title(result.Code);
    result.IconKey = ResultCode::iconKey(result.Code);
    result.Date = QDateTime::currentDateTime();
    result.Elapsed = 12.5;
    const QList<TestPlanStepRecord>& steps = plan().window->document().mSteps;
    for (int i = 0; i < kSteps; ++i)
        PlanReport::appendStepBlock(appender, i, true, QStringLiteral("Line"), QStringLiteral("seq000.tsq"),
                                    steps[i].FilePath, result, text);
    benchmark::DoNotOptimize(report.blockCount());
}

void registerFigures()
{
    PairedRatio::add(
        "Plan run per step vs appending its report block (200 steps)", "plan step", "block", 9,
        [] {
            return PairedRatio::Side([] {
                int passed = 0;
                const PairedRatio::Times t = PairedRatio::timed([&] { passed = runPlan(); });
                if (passed != kSteps)
                    std::abort();
                return t / kSteps;
            });
        },
        [] { return PairedRatio::Side([] { return PairedRatio::timed([] { appendBlocks(); }) / kSteps; }); },
        "plan step under 5 ms");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppInfo::setProgramFolder(dir().path());
    Database::setPasswordHashCost(1, 8192);
    plan();
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    plan().window.reset();
    return 0;
}
