// A whole ZAD run's documents: 16 steps, each a heading, a results header
// and 50 limit checks (one in seven out of limits), with both result
// documents saved after every step and once more after the summary, as a
// run saves them; against one RTF write of the same finished documents
// through the rich-text layer. Goal: within 2x.
//
// The run's side is the press of Start on an engine made beforehand: the
// writing itself (the model, the shown documents and their pictures), the
// saves, the step results and the summary.

#include "PairedRatio.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "ZadFakes.h"

#include "AppSettings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kSteps = 16;
constexpr int kRows = 50;

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// A result file whose saves are timed: the run's side reports their share.
class TimedResultFile : public ZadResultFile {
public:
    using ZadResultFile::ZadResultFile;
    PairedRatio::Times saved;
    bool SaveFile(QString* error, bool durable) override
    {
        bool ok = false;
        saved = saved + PairedRatio::timed([&] { ok = ZadResultFile::SaveFile(error, durable); });
        return ok;
    }
};

// The engine, its console and documents whose saves are timed.
using Run = ZadRunFixtureOf<TimedResultFile>;

// The saves of each timed run, both documents together.
std::vector<PairedRatio::Times>& saves()
{
    static std::vector<PairedRatio::Times> s;
    return s;
}

// A run's engine and documents with its steps, its results going to
// `name` (emptied of the last run's files: a run into a folder that holds
// documents of the same unit numbers new files, and the first save into a
// folder registers it for the program's temporaries, once per process).
std::unique_ptr<Run> prepare(const QString& name)
{
    const QString folder = QDir(dir().path()).filePath(name);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), folder);
    auto b = std::make_unique<Run>();
    for (int s = 1; s <= kSteps; ++s)
        b->engine.setStep(s, [s](ZadEngine& e) {
            e.WriteSubTestHeading(QStringLiteral("Readings\r\n"), 3);
            e.WriteResultsHeader();
            for (int r = 0; r < kRows; ++r) {
                const float measured = r % 7 == 3 ? 131.5f : 119.0f + float(r % 5) * 0.25f;
                e.CheckLimit(QStringLiteral("Phase %1 Volts %2").arg(QChar(u'A' + r % 3)).arg(s), 114.0f,
                             measured, 126.0f);
            }
        });
    return b;
}

std::unique_ptr<Run> run(const QString& name)
{
    auto b = prepare(name);
    b->engine.cmdStart_Click();
    return b;
}

const bool registered = [] {
    using namespace PairedRatio;
    add(
        "run with saves / one write", "16 steps x 50 rows written and saved", "one RTF write of both", 15,
        [] {
            return Side([] {
                std::unique_ptr<Run> b = prepare(QStringLiteral("run"));
                const Times t = timed([&] { b->engine.cmdStart_Click(); });
                saves().push_back(b->data.saved + b->report.saved);
                benchmark::DoNotOptimize(b->report.content().paragraphs().size());
                return t;
            });
        },
        [] {
            auto finished = std::shared_ptr<Run>(run(QStringLiteral("finished")));
            return Side([finished] {
                const QString folder = QDir(dir().path()).filePath(QStringLiteral("once"));
                QDir().mkpath(folder);
                return timed([&] {
                    SaveRtfFile(finished->data.content().textDocument(), QDir(folder).filePath("M.dat"));
                    SaveRtfFile(finished->report.content().textDocument(), QDir(folder).filePath("M.rpt"));
                });
            });
        },
        "within 2x");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppSettings::setStoreFile(QDir(dir().path()).filePath(QStringLiteral("settings.ini")));
    ScriptedDialogService dialogs;
    {
        auto b = run(QStringLiteral("first"));
        fprintf(stderr, "report: %zu paragraphs, %lld bytes of RTF; data: %zu paragraphs; prompts: %zu\n",
                b->report.content().paragraphs().size(), qint64(QFile(b->report.mFileName()).size()),
                b->data.content().paragraphs().size(), dialogs.prompts().size());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (!saves().empty()) {
        std::vector<double> wall, cpu;
        for (const PairedRatio::Times& t : saves()) {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
        }
        std::sort(wall.begin(), wall.end());
        std::sort(cpu.begin(), cpu.end());
        char line[300];
        std::snprintf(line, sizeof line,
                      "of the run: its saves of both documents (before the first step, after each step, at the end) "
                      "%.3f ms wall, %.3f ms thread CPU (medians)",
                      PairedRatio::quantile(wall, 0.5) * 1e3, PairedRatio::quantile(cpu, 0.5) * 1e3);
        PairedRatio::note(line);
    }
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
