// A Meter step's volts-and-amps log in line mode: 10,000 readings of six
// values each, judged against two limits and written into the run's result
// buffer, which the step panel's result view shows, as the meter hands them
// over.
// The figure: the time of the last 1,000 readings against the first 1,000
// of the same log (writing must not slow down as the log grows; goal:
// within 1.5x), and the time of the whole log. KIV_NO_VIEW=1 leaves the
// result view out, to tell its share from the log's.

#include "../KivManager/test-run/tests/MeterStepText.h"
#include "../KivManager/test-run/tests/RunHostFake.h"
#include "MeterSteps.h"
#include "PairedRatio.h"

#include <QApplication>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// KIV_METER_LOG_SAMPLES sets another length (for profiles of short and
// long logs).
int samples()
{
    if (const int n = qEnvironmentVariableIntValue("KIV_METER_LOG_SAMPLES"); n >= 10)
        return n;
    return PairedRatio::shortMode() ? 2000 : 10000;
}

// A meter that hands over one reading at each turn of the run's wait.
struct LoggingMeter : MeterDevice {
    Receiver receiver;
    qint64 sent = -1;
    int form() const override { return 3; }
    void setMode(int) override {}
    void setReceiver(Receiver r) override { receiver = std::move(r); }
    void startDataLog(qint64, float, const QStringList&) override { sent = 0; }
    void refresh() override {}
    int harmonicRows(int) const override { return 0; }
    int harmonicColumns(int) const override { return 0; }
    QString harmonicCell(int, int, int) const override { return QString(); }
    Trace trace(int, int) const override { return Trace(); }
    void setTrace(int, int, bool) override {}
    void setLine(int) override {}
    void setGraphSize(QSize) override {}
    void annotateWave(bool) override {}
    QImage graphPicture() override { return QImage(); }
};

struct LogRun {
    double first = 0, last = 0, all = 0;
    // The same as CPU time of the thread (steadier on a busy machine).
    double firstCpu = 0, lastCpu = 0;
};

LogRun runLog()
{
    TestSequenceDocument doc;
    RunHostFake host;
    FakeClock clock;
    RunControl run(doc, host, clock);
    MeterSteps steps(run);
    // The step panel's result view, as it shows the running step: the
    // run's result buffer itself.
    QTextEdit view;
    if (!qEnvironmentVariableIsSet("KIV_NO_VIEW"))
        view.setDocument(&run.RtfProgress);
    LoggingMeter meter;
    const qint64 n = samples();
    const qint64 window = n / 10;
    LogRun r;
    clock.onPump = [&] {
        if (meter.sent < 0 || !meter.receiver)
            return;
        const qint64 k = meter.sent;
        const bool end = k > n;
        QString line;
        if (k == 0)
            line = QStringLiteral("Date/Time,Elapsed,Vrms A,Vrms B,Vrms C,Irms A,Irms B,Irms C");
        else if (!end)
            line = QStringLiteral("12/15/2026 10:00:00,%1.000,120.%2,119.9,120.1,1.5,1.6,%3").arg(k).arg(k % 10).arg(k % 7 == 0 ? 9 : 1);
        const PairedRatio::Times t = PairedRatio::timed([&] { meter.receiver(end ? 6 : k == 0 ? 3 : 4, line, false); });
        if (k >= 1 && k <= window) {
            r.first += t.wall;
            r.firstCpu += t.cpu;
        }
        if (k > n - window && !end) {
            r.last += t.wall;
            r.lastCpu += t.cpu;
        }
        r.all += t.wall;
        meter.sent = end ? -1 : k + 1;
    };
    run.mErrCode = ResultCode::Run;
    MeterSteps::Session session;
    steps.Run(0, meterText(0, QStringLiteral("Vrms,Irms"), QStringLiteral("> 100,< 5"), QStringLiteral("%1,1,1,3").arg(n)),
              meter, session);
    benchmark::DoNotOptimize(view.document()->blockCount());
    return r;
}

void measure()
{
    benchmark::RegisterBenchmark("MeterLog/last readings against the first of one log", [](benchmark::State& state) {
        std::vector<double> growth, cpuGrowth, firsts, lasts, totals;
        for (auto _ : state) {
            const LogRun r = runLog();
            if (r.first > 0)
                growth.push_back(r.last / r.first);
            if (r.firstCpu > 0)
                cpuGrowth.push_back(r.lastCpu / r.firstCpu);
            firsts.push_back(r.first);
            lasts.push_back(r.last);
            totals.push_back(r.all);
        }
        std::sort(growth.begin(), growth.end());
        std::sort(cpuGrowth.begin(), cpuGrowth.end());
        std::sort(firsts.begin(), firsts.end());
        std::sort(lasts.begin(), lasts.end());
        std::sort(totals.begin(), totals.end());
        using PairedRatio::quantile;
        char buf[600];
        std::snprintf(buf, sizeof buf,
                      "last %d readings %.1f ms / first %d readings %.1f ms (medians); last / first of one log: "
                      "median %.3f (range %.3f..%.3f, goal within 1.5), by thread CPU median %.3f; all %d readings: "
                      "median %.0f ms, %d logs",
                      samples() / 10, quantile(lasts, 0.5) * 1e3, samples() / 10, quantile(firsts, 0.5) * 1e3,
                      quantile(growth, 0.5), growth.empty() ? 0 : growth.front(), growth.empty() ? 0 : growth.back(),
                      quantile(cpuGrowth, 0.5), samples(), quantile(totals, 0.5) * 1e3, int(totals.size()));
        PairedRatio::note(buf);
        state.counters["growth_median"] = quantile(growth, 0.5);
        state.counters["cpu_growth_median"] = quantile(cpuGrowth, 0.5);
    })->Iterations(PairedRatio::shortMode() ? 1 : qEnvironmentVariableIntValue("KIV_METER_LOGS") > 0 ? qEnvironmentVariableIntValue("KIV_METER_LOGS") : 5);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    measure();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
