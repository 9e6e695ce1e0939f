// Opening a test plan of 200 steps, each a plain test sequence file of its
// own.
//   Paired figure: the document's open (OpenTestPlan: the plan file, its
//   Info and Step tables, each step's path moved with the plan and the
//   summary of each sequence read from its file) against opening the 200
//   sequence files through platform/db alone and reading their Info rows.
//   Goal: the open costs at most 1.5 times the plain reads.
//   Protected sequences: the same plan whose sequences carry a part number,
//   so that each summary derives its file's key from the password; on its
//   own, at the program's password cost (fewer steps in the short mode).

#include "AppInfo.h"
#include "Database.h"
#include "PairedRatio.h"
#include "PlanBenchFiles.h"
#include "TestPlanDocument.h"
#include "TestSequenceDocument.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

using PlanBenchFiles::writeSequences;

// A plan of these steps saved at `path`.
void writePlan(const QString& path, const QStringList& steps)
{
    PlanBenchFiles::writePlan(path, steps, int(steps.size()));
}

struct PlainPlan {
    QString plan = dir().filePath("plain/Line.tpl");
    QStringList steps = writeSequences(dir().filePath("plain"), 200, false);
    PlainPlan() { writePlan(plan, steps); }
};

PlainPlan& plainPlan()
{
    static PlainPlan p;
    return p;
}

void registerFigures()
{
    PairedRatio::add(
        "OpenTestPlan vs platform/db Info reads (200 plain sequences)", "open", "Info reads", 15,
        [] {
            return PairedRatio::Side([] {
                TestPlanDocument doc;
                auto t = PairedRatio::timed([&] {
                    if (doc.OpenTestPlan(plainPlan().plan) != 0 || doc.mSteps.size() != 200
                        || doc.mSteps.back().Missing)
                        std::abort();
                });
                return t;
            });
        },
        [] {
            return PairedRatio::Side([] {
                return PairedRatio::timed([] {
                    for (const QString& p : plainPlan().steps) {
                        Database db = Database::open(p, Database::ReadOnly | Database::Exclusive);
                        Recordset rs = db.openTable("Info");
                        benchmark::DoNotOptimize(rs.text("Desc"));
                        benchmark::DoNotOptimize(rs.toDouble("Time"));
                        benchmark::DoNotOptimize(rs.toInteger16("Steps"));
                        benchmark::DoNotOptimize(db.tableLastUpdated("Info"));
                        db.close();
                    }
                });
            });
        },
        "open / Info reads <= 1.5");
}

void BM_OpenPlanOfProtectedSequences(benchmark::State& state)
{
    const int count = PairedRatio::shortMode() ? 5 : 200;
    const QString folder = dir().filePath("protected");
    const QStringList steps = writeSequences(folder, count, true);
    const QString plan = QDir(folder).filePath("Line.tpl");
    writePlan(plan, steps);
    for (auto _ : state) {
        TestPlanDocument doc;
        if (doc.OpenTestPlan(plan) != 0 || doc.mSteps.size() != count || doc.mSteps.back().Missing)
            state.SkipWithError("the plan did not open whole");
    }
    state.counters["steps"] = count;
}
BENCHMARK(BM_OpenPlanOfProtectedSequences)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppInfo::setProgramFolder(dir().path());
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    return 0;
}
