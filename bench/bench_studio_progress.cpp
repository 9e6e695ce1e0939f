// How far apart the Studio's progress bar steps during a connect to a slow
// controller, paired against its pacing timer on its own.
//
//   A: a new Studio connects to the KIV-7 demo's simulation served on a
//      loopback socket that answers every line 15 ms late (as a slow
//      controller does); the bar's steps above its minimum are timed as
//      they happen. Figure: the shortest gap between two steps of one
//      connect.
//   B: a single-shot precise timer of the window pump's interval (50 ms,
//      the least time between two progress steps a user should see),
//      started afresh at each firing, in an idle event loop as long as the
//      connect; figure: its shortest gap.
//
// Goal: A / B at least 0.99: the bar moves at most once per 50 ms, however
// the exchanges fall and whatever interval the Studio's timer is given.
// The median gaps and the Studio timer's interval are printed beside.
// The tests check where the steps come from (only the timer, one step per
// timeout); this program measures how far apart they are.

#include "AppInfo.h"
#include "AppSettings.h"
#include "DemoControllers.h"
#include "LoopbackScpiServer.h"
#include "MeterViews.h"
#include "PairedRatio.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "WindowPump.h"
#include "frmConnectSettings.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

struct Gaps {
    std::vector<double> all; // seconds
    double shortest() const { return all.empty() ? 0 : *std::min_element(all.begin(), all.end()); }
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return PairedRatio::quantile(v, 0.5);
}

std::vector<double>& barGaps()
{
    static std::vector<double> g;
    return g;
}

std::vector<double>& timerGaps()
{
    static std::vector<double> g;
    return g;
}

int& pacing()
{
    static int ms = 0;
    return ms;
}

double& lastConnectSeconds()
{
    static double s = 0.5;
    return s;
}

// One connect over the slow link: the gaps between the bar's steps.
Gaps connectOnce(const LoopbackScpiServer& server)
{
    auto* s = new frmKivStudio;
    if (!s->Form_Load())
        qFatal("the Studio did not open");
    frmViewEditState::of(*s->mFrmKiv).mRsrcName =
        QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port());
    pacing() = s->tmrProgress->interval();
    Gaps gaps;
    QElapsedTimer clock;
    std::optional<qint64> last; // ns; a reset to the minimum starts the next run of steps
    QObject::connect(s->prgStatus, &QProgressBar::valueChanged, s, [&](int v) {
        if (v == s->prgStatus->minimum()) {
            last.reset();
            return;
        }
        const qint64 now = clock.nsecsElapsed();
        if (last)
            gaps.all.push_back(double(now - *last) * 1e-9);
        last = now;
    });
    s->show();
    clock.start();
    s->cmdConnect_Click();
    lastConnectSeconds() = double(clock.nsecsElapsed()) * 1e-9;
    if (!s->mFrmKiv || !s->mFrmKiv->sessionConnected())
        qFatal("the Studio did not connect");
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return gaps;
}

// The pacing timer alone: single shot, precise, started again at each
// firing, for as long as the last connect took.
Gaps timerAlone()
{
    Gaps gaps;
    QTimer t;
    t.setSingleShot(true);
    t.setTimerType(Qt::PreciseTimer);
    t.setInterval(WindowPump::kIntervalMs);
    QElapsedTimer clock;
    qint64 last = 0;
    QEventLoop loop;
    QObject::connect(&t, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.all.push_back(double(now - last) * 1e-9);
        last = now;
        if (double(now) * 1e-9 < std::max(lastConnectSeconds(), 3.0 * WindowPump::kIntervalMs * 1e-3))
            t.start();
        else
            loop.quit();
    });
    clock.start();
    t.start();
    loop.exec();
    return gaps;
}

const bool registered = [] {
    using namespace PairedRatio;
    benchmark::RegisterBenchmark("Paired/progress steps of a connect to a slow controller", [](benchmark::State& state) {
        // A program folder of its own: its cache and reference files are
        // not another program's (the benchmarks may run side by side).
        static QTemporaryDir dir;
        AppInfo::setProgramFolder(dir.path());
        AppSettings::setStoreFile(dir.filePath(QStringLiteral("settings.ini")));
        SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
        SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));
        SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), 
                    DemoControllers::fileFromText(DemoControllers::source(QStringLiteral("KIV-7")),
                                                  dir.filePath(QStringLiteral("KIV-7.mdb"))));
        SimController sim;
        std::mutex simMutex;
        sim.beep = [] {};
        sim.open(DemoControllers::store(QStringLiteral("KIV-7")));
        frmConnectSettings::forceTimeout(5000);
        LoopbackScpiServer server([&](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending()) {
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
                a.delayMs = 15;
            }
            return a;
        });
        const Side bar = [&] {
            const Gaps g = connectOnce(server);
            barGaps().insert(barGaps().end(), g.all.begin(), g.all.end());
            return Times{g.shortest(), g.shortest()};
        };
        const Side timer = [] {
            const Gaps g = timerAlone();
            timerGaps().insert(timerGaps().end(), g.all.begin(), g.all.end());
            return Times{g.shortest(), g.shortest()};
        };
        Results r;
        for (auto _ : state)
            r = run(5, bar, timer);
        report(state, "shortest gap between progress steps", "the Studio's bar in a connect (15 ms late replies)",
               "a 50 ms precise timer alone", r, "at least 0.99", false);
        char line[512];
        std::snprintf(line, sizeof line,
                      "progress steps: the bar %zu gaps, median %.1f ms; the timer alone %zu gaps, median %.1f ms; "
                      "the timer's interval %d ms",
                      barGaps().size(), median(barGaps()) * 1e3, timerGaps().size(), median(timerGaps()) * 1e3,
                      pacing());
        note(line);
        frmConnectSettings::forceTimeout(std::nullopt);
    })->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedDialogService dialogs; // the backup reminder and errors answer themselves
    // The session's meter window, installed as the program's start installs it.
    MeterViews::install();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    return 0;
}
