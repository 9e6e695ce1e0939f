// A whole ZAD run: Start on all sixteen rows on the controller simulator with
// every instrument of the test bench and the run's fake clock (waits cost
// no time), against the same exchanges with the controller replayed alone
// into a fresh simulator of the same controller. Goal: within 1.5x.
//
// The run's side is the engine's own work around its exchanges: the steps,
// the controller engine's read-backs into its settings file, the result
// documents and their saves. Connecting the controller is outside both
// sides.
//
// Beside it: step 15 on a controller that falls silent once it is reset,
// with Cancel pressed all through, against one bare time-out of the same
// link. The run's fake clock makes the step's fixed waits free, so the step
// costs one time-out and its own work: about 1x, never a chain of them.

#include "PairedRatio.h"
#include "ScriptedDialogService.h"
#include "ZadResetStepBench.h"

#include "../KivManager/session/engine/tests/EngineOnLink.h"

#include "AppSettings.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// The model record's fields of all sixteen steps, forms 1 to 3 at 120 V.
QMap<QString, QString> runFields()
{
    QMap<QString, QString> f{
        {"Cal Frequency", "60"},           {"Nominal Current", "5"},          {"Nominal Current Tol", "0.5"},
        {"Phase Waveform Number", "1"},    {"Program Current Limit", "10"},   {"Program Current Limit Tol", "0.5"},
        {"Shutdown Time", "0.5"},          {"Output Isolation", "0.0001"},    {"Xfmr Test Sense", "0"},
        {"ProgZo Max Delta Volts Pct", "5"}, {"ProgZo Direct Tol", "5"},     {"ProgZo Xfmr Tol", "10"},
        {"PF 1 Current", "10"},            {"PF 7 Current", "10"},            {"PF 0 Current", "10"},
        {"PF 1 Percent Low", "0"},         {"PF 1 Percent High", "100"},      {"PF 7 Percent Low", "0"},
        {"PF 7 Percent High", "100"},      {"PF 0 Percent Low", "12"},        {"PF 0 Percent High", "100"},
        {"PF 7 THD Multiplier", "2"},      {"PF 0 THD Multiplier", "3"},      {"Current Orientation Tol", "5"},
        {"Phase Separation Tol", "2"},     {"50Hz Freq Tol", "0.5"},          {"60Hz Freq Tol", "0.5"},
        {"400Hz Freq Tol", "0.5"},         {"1000Hz Freq Tol", "1"},          {"4000Hz Freq Tol", "5"},
        {"AUX Volts", "120"},              {"AUX Volts Tol", "2"},            {"AUX Load Volts", "100"},
        {"AUX Load Volts Tol", "2"},       {"AM Volts", "50"},                {"AM Volts Tol", "2"},
        {"AM Modulation Volts", "5"},
    };
    for (int form = 1; form <= 3; ++form) {
        const QString n = QStringLiteral("Form %1 ").arg(form);
        const QString volts = form == 2 ? QStringLiteral("240") : QStringLiteral("120");
        for (const char* base : {"Volt Set", "Cal Volt Set Internal", "Cal Volt Set External"})
            f[n + base] = volts;
        for (const char* base : {"Cal Volt Set Internal Tol", "Cal Volt Set External Tol", "Volt Actual Tol"})
            f[n + base] = "2";
        f[n + "Volt DC Offset"] = "0.05";
        f[n + "Ext Sense Reg"] = "1";
        for (const char* hz : {"50", "400", "1000", "4000"})
            for (const char* kind : {"Direct ", "Xfmr "}) {
                f[n + kind + hz + "Hz Thd"] = "5";
                f[n + kind + hz + "Hz Reg"] = "1";
            }
    }
    return f;
}

// A bench connected to the KIV-74 demo controller, ready for Start.
std::unique_ptr<ResetStepBench> bench(int n)
{
    const QString folder = QDir(dir().path()).filePath(QStringLiteral("run%1").arg(n));
    QDir().mkpath(folder);
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), folder);
    auto b = std::make_unique<ResetStepBench>(DemoControllers::file(QStringLiteral("KIV-74")));
    b->model.fields = runFields();
    b->session.model = b->kiv.identity().mModel;
    b->session.forms = b->kiv.identity().mSupportedForms;
    b->session.idn = b->kiv.identity().mIdn;
    b->zoMeter.cell = [](int row, int) { return row == 11 ? QStringLiteral("4.0") : QStringLiteral("0.0"); };
    ResetStepBench* raw = b.get();
    b->kivMeter.cell = [raw](int row, int) { return row == 1 ? raw->ask(QStringLiteral(":VOLT1?")) : QStringLiteral("0.0"); };
    for (int r = 1; r <= 16; ++r)
        b->console.states[size_t(r)] = r == 1 ? StepRowState::AlwaysRun : StepRowState::Checked;
    return b;
}

// What one run sent to the controller, in order (recorded once).
const QStringList& recorded()
{
    static const QStringList sent = [] {
        auto b = bench(0);
        b->engine.cmdStart_Click();
        return b->sent;
    }();
    return sent;
}

const bool registered = [] {
    using namespace PairedRatio;
    add(
        "whole run / its exchanges", "16 steps on the simulator and bench", "the run's exchanges replayed", 9,
        [] {
            return Side([] {
                static int n = 0;
                auto b = bench(++n);
                const Times t = timed([&] { b->engine.cmdStart_Click(); });
                benchmark::DoNotOptimize(b->sent.size());
                return t;
            });
        },
        [] {
            return Side([] {
                SimController sim;
                sim.beep = [] {};
                sim.open(DemoControllers::store(QStringLiteral("KIV-74")));
                const QStringList& sent = recorded();
                qsizetype replies = 0;
                const Times t = timed([&] {
                    for (const QString& command : sent) {
                        try {
                            sim.send(command);
                        } catch (const KivError&) {
                        }
                        if (sim.replyPending()) {
                            sim.readReply();
                            ++replies;
                        }
                    }
                });
                benchmark::DoNotOptimize(replies);
                return t;
            });
        },
        "within 1.5x");
    add(
        "silent after the reset / one time-out", "step 15, controller silent after PROG:DEL:ALL",
        "one query to the silent controller", 3,
        [] {
            return Side([] {
                LoopbackController ctl;
                ResetStepBench b(ctl.resource());
                // Fresh result files, as a Start makes them.
                static int n = 0;
                const QString folder = QDir(dir().path()).filePath(QStringLiteral("silent%1").arg(++n));
                QDir().mkpath(folder);
                b.data.SetFile(folder, QStringLiteral("silent"));
                b.report.SetFile(folder, QStringLiteral("silent"));
                QObject::connect(b.kiv.reader()->mKiv(), &clsKiv::SentString, &b.kiv, [&](const QString& t) {
                    if (t == QLatin1String("PROG:DEL:ALL"))
                        ctl.silent = true;
                });
                b.console.onPump = [&] {
                    if (ctl.silent)
                        b.engine.cmdCancel_Click();
                };
                const Times t = timed([&] { b.runStep(15, [](ZadEngine& e) { e.StepFactoryReset(); }); });
                return t;
            });
        },
        [] {
            return Side([] {
                LoopbackController ctl;
                ResetStepBench b(ctl.resource());
                ctl.silent = true;
                return timed([&] {
                    try {
                        b.ask(QStringLiteral("*STB?"));
                    } catch (const KivError&) {
                    }
                });
            });
        },
        "about 1x", false);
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
        auto b = bench(-1);
        b->engine.cmdStart_Click();
        int results = 0;
        for (int r = 1; r <= 16; ++r)
            results += b->engine.mStepResults[size_t(r)] == ZadStepResult::Passed ||
                       b->engine.mStepResults[size_t(r)] == ZadStepResult::OutOfTol;
        fprintf(stderr, "run: %d of 16 rows Passed or Out Of Tol, %lld commands sent; prompts: %zu\n", results,
                qint64(b->sent.size()), dialogs.prompts().size());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
