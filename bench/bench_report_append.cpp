// Writing a run's results into the report window: 500 step blocks (a step
// line with its status picture and a summary of tabbed lines appended at
// indent 300) with the editor's refresh off, against reading the finished
// report's RTF once into a fresh document.
//
// Besides the paired ratio it reports, per run of the 500 appends, the time
// of the last 50 blocks against the first 50 (appending must not slow down
// as the report grows; goal: within 1.5x) and the time of all 500 (goal:
// under one second).

#include "PairedRatio.h"
#include "ReportDocument.h"
#include "RichText.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QApplication>
#include <QImage>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kBlocks = 500;

int blockCount()
{
    return PairedRatio::shortMode() ? 60 : kBlocks;
}

// A step summary as the sequence window writes it: tab stops at 2100 and
// 4200 twips, a bold heading, coloured values.
QString summary(int n)
{
    return QStringLiteral(
               "{\\rtf1\\ansi{\\fonttbl{\\f0 MS Sans Serif;}}{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}"
               "\\pard\\tx2100\\tx4200\\f0\\fs16\\b Steady State\\b0\\tab Form 3\\tab 60.00 Hz\\par"
               "\\pard\\tx2100\\tx4200 Volts A:\\tab 120.0\\tab\\cf2 %1\\cf1\\par"
               "\\pard\\tx2100\\tx4200 Volts B:\\tab 120.0\\tab 0.0\\par"
               "\\pard\\tx2100\\tx4200 Current Limit:\\tab 10.0 A\\tab Step %2\\par}")
        .arg(n % 7 == 0 ? QStringLiteral("Out of range") : QStringLiteral("OK"))
        .arg(n);
}

QImage statusPicture(int n)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(n % 5 == 0 ? Qt::red : Qt::green);
    return img;
}

struct AppendRun {
    PairedRatio::Times all, first50, last50;
    QString rtf;
};

// The report window's way: a report shown in an editor, written block by
// block with refresh off.
AppendRun appendBlocks(bool keepRtf)
{
    AppendRun run;
    QTextEdit view;
    ReportDocument report;
    report.Init();
    view.setDocument(report.document());
    RichAppender& a = report.appender();
    a.setView(&view);
    const int blocks = blockCount();
    std::vector<QString> texts;
    for (int i = 0; i < blocks; ++i)
        texts.push_back(summary(i + 1));
    const QImage pass = statusPicture(1), fail = statusPicture(5);
    const double start = PairedRatio::now();
    const double cpu = PairedRatio::threadCpu();
    a.setEnableRefresh(false);
    for (int i = 0; i < blocks; ++i) {
        const PairedRatio::Times one = PairedRatio::timed([&] {
            a.AppendIcon((i + 1) % 5 == 0 ? fail : pass);
            a.AppendText(QStringLiteral(" Step %1 - Passed").arg(i + 1), 10, true);
            a.AppendText(QStringLiteral("\r\n"), 8, false);
            a.AppendRTF(texts[size_t(i)], 300);
        });
        if (i < 50)
            run.first50 = run.first50 + one;
        if (i >= blocks - 50)
            run.last50 = run.last50 + one;
    }
    a.setEnableRefresh(true);
    run.all = {PairedRatio::now() - start, PairedRatio::threadCpu() - cpu};
    if (keepRtf)
        run.rtf = DocumentRtf(*report.document());
    a.setView(nullptr);
    return run;
}

const bool registered = [] {
    using namespace PairedRatio;
    auto growth = std::make_shared<std::vector<double>>();
    auto totals = std::make_shared<std::vector<double>>();
    auto firsts = std::make_shared<std::vector<double>>(), lasts = std::make_shared<std::vector<double>>();
    add("500 step blocks appended against reading the finished report", "append 500 blocks",
        "RtfReader::read of the result", 9,
        [growth, totals, firsts, lasts] {
            return Side([growth, totals, firsts, lasts] {
                const AppendRun r = appendBlocks(false);
                if (r.first50.wall > 0)
                    growth->push_back(r.last50.wall / r.first50.wall);
                firsts->push_back(r.first50.wall);
                lasts->push_back(r.last50.wall);
                totals->push_back(r.all.wall);
                return r.all;
            });
        },
        [] {
            auto rtf = std::make_shared<QByteArray>(RtfTextToBytes(appendBlocks(true).rtf));
            return Side([rtf] {
                QTextDocument doc;
                const Times t = timed([&] { RtfReader::read(*rtf, &doc); });
                benchmark::DoNotOptimize(doc.blockCount());
                return t;
            });
        },
        "");
    benchmark::RegisterBenchmark("Report/growth and total of 500 appends", [growth, totals, firsts, lasts](benchmark::State& state) {
        for (auto _ : state) {
        }
        std::vector<double> g = *growth, t = *totals, f = *firsts, l = *lasts;
        std::sort(g.begin(), g.end());
        std::sort(t.begin(), t.end());
        std::sort(f.begin(), f.end());
        std::sort(l.begin(), l.end());
        char buf[500];
        std::snprintf(buf, sizeof buf,
                      "last 50 blocks %.2f ms / first 50 blocks %.2f ms (medians); "
                      "last 50 / first 50 blocks of one run: median %.3f (range %.3f..%.3f, goal within 1.5); "
                      "all %d blocks: median %.1f ms (range %.1f..%.1f ms, goal under 1000 ms), %d runs",
                      quantile(l, 0.5) * 1e3, quantile(f, 0.5) * 1e3, quantile(g, 0.5), g.empty() ? 0 : g.front(), g.empty() ? 0 : g.back(), blockCount(),
                      quantile(t, 0.5) * 1e3, t.empty() ? 0 : t.front() * 1e3, t.empty() ? 0 : t.back() * 1e3,
                      int(t.size()));
        note(buf);
        state.counters["growth_median"] = quantile(g, 0.5);
        state.counters["all_ms"] = quantile(t, 0.5) * 1e3;
    })->Iterations(1);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
