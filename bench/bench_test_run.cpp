// The run loop of a test sequence.
//   Paired figure 1: a run of 1,000 Timer steps of 0 s with the ticks
//   driven as fast as the run allows, each step's result stored, its grid
//   row shown and its report block appended, against appending the same
//   1,000 blocks (pictures and texts) to a QTextDocument directly. The
//   floor to hold: the run costs at most 3 x the direct appends.
//   Paired figure 2: within such a run, the last 100 steps against the
//   first 100 (the report has grown by 900 blocks). The figure to hold: at
//   most 1.5 x.

#include "PairedRatio.h"
#include "RichAppender.h"
#include "RunControl.h"
#include "StepGridModel.h"
#include "TestSteps.h"

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kSteps = 1000;

// The run's time without waiting: a step's 1 ms sleeps pass at once.
struct BenchClock : RunClock {
    double t = 0;
    QDateTime at = QDateTime(QDate(2024, 3, 14), QTime(10, 15, 2));
    double seconds() const override { return t; }
    QDateTime now() const override { return at; }
    void pump() override {}
    void sleepMs(int ms) override { t += ms / 1000.0; }
};

// The window as far as a run of Timer steps uses it: the step list's model
// and the report.
struct BenchHost : RunHost {
    explicit BenchHost(TestSequenceDocument& d) : doc(d)
    {
        QList<StepRow> rows;
        for (int i = 0; i < d.mSteps.size(); ++i) {
            StepRow row;
            row.number = QString::number(i + 1);
            row.enable = true;
            row.typeKey = row.iconKey = QStringLiteral("TIMER");
            row.desc = QStringLiteral("Wait");
            row.value = QStringLiteral("0000:00:00");
            rows.append(row);
        }
        grid.setRows(rows);
    }
    TestSequenceDocument& doc;
    StepGridModel grid;
    QTextDocument reportDoc;
    RichAppender appender{&reportDoc};
    int current = 0;
    bool armed = false;
    bool ended = false;

    std::pair<int, int> selectedRows() const override { return {1, 1}; }
    int currentRow() const override { return current; }
    void setCurrentRow(int row) override { current = row; }
    void setListRedraw(bool) override {}
    void showStepResult(int step) override
    {
        const StepResult& r = doc.mSteps[step].Result;
        grid.setResult(step, r.IconKey, r.Title);
    }
    QString stepPictureKey(int) const override { return QStringLiteral("TIMER"); }
    QString descriptionCell(int) const override { return QStringLiteral("Wait"); }
    QString valueCell(int) const override { return QStringLiteral("0000:00:00"); }
    QImage picture(const QString& key) const override { return StepGridModel::picture(key).toImage(); }
    bool limitsMarked() const override { return false; }
    bool checkProgramList(QStringList&) override { return true; }
    void selectPreferencesTab() override {}
    bool updateTemplate(const QString&) override { return false; }
    void getCrcList(QStringList&) override {}
    void transientOff() override {}
    void outputOff() override {}
    void stopDataLog(int) override {}
    void closePrompt() override {}
    RichAppender* report() override { return &appender; }
    QString reportTemplate() const override { return QString(); }
    bool setReportTemplate(const QString&) override { return true; }
    bool reportDirty() const override { return false; }
    bool reportPromptSave() override { return true; }
    void reportInit() override { reportDoc.clear(); }
    void showReport() override {}
    QString summarizePreferences() const override { return QString(); }
    QString summarizeSourceInfo() const override { return QString(); }
    QString summarizeComment(int) const override { return QString(); }
    void bringToFront() override {}
    void setRefreshEnabled(bool) override {}
    void showRunState(const QString&, const RunButtons&, bool, bool) override {}
    void done(int, const QString&, const QDateTime&) override { ended = true; }
    void armStepShot() override { armed = true; }
    void setWaitCursor() override {}
    void updateStepStatus(int) override {}
    void showRunFigures(const RunFigures&) override {}
    void elapsed(double) override {}
    void clearControllerError() override {}
    double transientElapsed() const override { return 0; }
    void promptProgress(double) override {}
};

// One run of kSteps Timer steps from its start; the times of the whole
// loop, of its first 100 steps and of its last 100.
struct RunTimes {
    PairedRatio::Times all, first, last;
};

PairedRatio::Times stamp()
{
    return {PairedRatio::now(), PairedRatio::threadCpu()};
}

// Drives the run until its current step is `step` (never, for -1) or the
// run ends. Each stretch of a run has its own copy, kept apart from the
// others, so that an instruction profile (callgrind) of the benchmark tells
// the first 100 steps from the last 100.
template <int Stretch>
[[gnu::noipa]] void driveUntil(RunControl& run, BenchHost& host, BenchClock& clock, int step)
{
    while (!host.ended && run.mCurrentStep != step) {
        clock.t += 0.1;
        run.tick();
        if (host.armed) {
            host.armed = false;
            run.stepShot();
        }
    }
}

RunTimes runOnce()
{
    TestSequenceDocument doc;
    doc.mFileTitle = QStringLiteral("Seq");
    for (int i = 0; i < kSteps; ++i) {
        TestStepRecord s = TestSteps::plainStep(TestStepType::Timer, QStringLiteral("Wait"), QStringLiteral("0000:00:00"));
        s.Summary.clear();
        doc.mSteps.append(s);
    }
    BenchHost host(doc);
    BenchClock clock;
    RunControl run(doc, host, clock);
    run.ToolbarRun(QStringLiteral("START"));
    RunTimes out;
    const PairedRatio::Times begin = stamp();
    driveUntil<1>(run, host, clock, 100);
    const PairedRatio::Times at100 = stamp();
    driveUntil<2>(run, host, clock, kSteps - 100);
    const PairedRatio::Times at900 = stamp();
    driveUntil<3>(run, host, clock, -1);
    const PairedRatio::Times end = stamp();
    out.all = end - begin;
    out.first = at100 - begin;
    out.last = end - at900;
    benchmark::DoNotOptimize(host.reportDoc.characterCount());
    return out;
}

// The same blocks, appended with a cursor: the step's check picture, its
// title, its type picture and name, then the result's picture, title and
// elapsed time.
PairedRatio::Times appendDirectly()
{
    QTextDocument doc;
    const QImage checked = StepGridModel::picture(QStringLiteral("CHECKED")).toImage();
    const QImage timer = StepGridModel::picture(QStringLiteral("TIMER")).toImage();
    const QImage pass = StepGridModel::picture(QStringLiteral("PASS")).toImage();
    return PairedRatio::timed([&] {
        QTextCursor c(&doc);
        for (int i = 0; i < kSteps; ++i) {
            c.movePosition(QTextCursor::End);
            c.insertImage(checked);
            c.insertText(QStringLiteral(" Step %1 - ").arg(i + 1));
            c.insertImage(timer);
            c.insertText(QStringLiteral("Wait [Seq]"));
            c.insertBlock();
            c.insertImage(pass);
            c.insertText(QStringLiteral("Passed - 03/14/2024 10:15:02 [Elapsed Time HH:MM:SS = 00:00:00.0000]"));
            c.insertBlock();
        }
        benchmark::DoNotOptimize(doc.characterCount());
    });
}

void registerFigures()
{
    PairedRatio::add(
        "Run of 1,000 Timer steps of 0 s vs appending their blocks to a QTextDocument", "run", "direct appends", 5,
        [] { return PairedRatio::Side([] { return runOnce().all; }); },
        [] { return PairedRatio::Side([] { return appendDirectly(); }); }, "the run at most 3 x the appends");
    // Both figures of each pair come from one run.
    benchmark::RegisterBenchmark("Paired/Last 100 vs first 100 steps of a 1,000-step run",
                                 [](benchmark::State& state) {
                                     std::vector<PairedRatio::Times> last, first;
                                     for (auto _ : state) {
                                         const int runs = PairedRatio::shortMode() ? 1 : 5;
                                         for (int i = 0; i < runs; ++i) {
                                             const RunTimes t = runOnce();
                                             last.push_back(t.last);
                                             first.push_back(t.first);
                                         }
                                     }
                                     PairedRatio::report(state, "Last 100 vs first 100 steps of a 1,000-step run",
                                                         "last 100", "first 100", PairedRatio::summarize(last, first),
                                                         "the last 100 within 1.5 x");
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    return 0;
}
