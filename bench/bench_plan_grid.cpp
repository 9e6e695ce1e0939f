// The test plan window with a plan of 200 steps.
//   Selection change: a click on a row of the step grid, which brings the
//   selected step's panel and the time table up to date. Goal: within one
//   60 Hz frame (16.7 ms).
//   Paired figure: the plan written as rich text (composed and saved)
//   against reading the written file back once.

#include "AppInfo.h"
#include "Database.h"
#include "PairedRatio.h"
#include "PlanBenchFiles.h"
#include "RichText.h"
#include "TestPlanDocument.h"
#include "frmTestPlan.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// A plan of 200 steps over 20 sequence files, open in a shown window.
struct Plan {
    std::unique_ptr<frmTestPlan> window;
    QString rtf = dir().filePath("Line.rtf");
    Plan()
    {
        const QStringList files = PlanBenchFiles::writeSequences(dir().path(), 20);
        const QString plan = dir().filePath("Line.tpl");
        PlanBenchFiles::writePlan(plan, files, 200, [](int i) { return i % 7 != 0; });
        window = std::make_unique<frmTestPlan>();
        window->resize(900, 700);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || window->document().OpenTestPlan(plan) != 0)
            std::abort();
        QCoreApplication::processEvents();
    }
};

Plan& plan()
{
    static Plan p;
    return p;
}

// A click on row `row`, column 4 (the time) of the step grid.
void clickRow(int row)
{
    QTableView* g = plan().window->gridSteps;
    g->scrollTo(g->model()->index(row, 4));
    const QPoint at = g->visualRect(g->model()->index(row, 4)).center();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
}

void BM_SelectionChange(benchmark::State& state)
{
    int row = 0;
    for (auto _ : state) {
        row = (row + 37) % 200;
        clickRow(row);
    }
    if (plan().window->lbl[12]->text() != QString("%1 of 200:").arg(row + 1))
        state.SkipWithError("the time table does not show the clicked row");
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMillisecond);

void registerFigures()
{
    PairedRatio::add(
        "SaveTestPlanRTF vs reading the written file (200 steps)", "export", "read", 9,
        [] {
            return PairedRatio::Side([] {
                return PairedRatio::timed([] {
                    if (!plan().window->document().SaveTestPlanRTF(plan().rtf))
                        std::abort();
                });
            });
        },
        [] {
            return PairedRatio::Side([] {
                return PairedRatio::timed([] {
                    QTextDocument doc;
                    if (!LoadRtfFile(&doc, plan().rtf))
                        std::abort();
                    benchmark::DoNotOptimize(doc.blockCount());
                });
            });
        },
        "reported");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppInfo::setProgramFolder(dir().path());
    Database::setPasswordHashCost(1, 8192);
    plan();
    if (!plan().window->document().SaveTestPlanRTF(plan().rtf))
        return 1;
    registerFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    plan().window.reset();
    return 0;
}
