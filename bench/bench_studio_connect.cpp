// The waveform step of a Studio connect to the KIV-74 demo controller (16
// user waveforms) on the simulator, in interleaved pairs:
//
//   A: every waveform's CRC is in the reference database (a new Studio after
//      the first has closed): the samples are copied from it.
//   B: the reference database is empty: every waveform is read from the
//      simulator and recorded.
//
// Figure: the median of the paired ratios A / B of the waveform step's time
// (goal: 0.1 or less), with the whole connect's time of each side beside it.
#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "WaveformRefFile.h"
#include "frmConnectSettings.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"
#include "ScriptedDialogService.h"
#include "PairedRatio.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

QString demoFile(const QTemporaryDir& dir)
{
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/KivManager/app/demo/KIV-74.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo source");
    const QString path = dir.filePath(QStringLiteral("KIV-74.mdb"));
    Database::create(path).close();
    SimStore store(std::make_unique<SimDbBackend>(path));
    SimDemoSource::build(QString::fromUtf8(f.readAll()), store);
    store.close();
    return path;
}

// One connect of a new Studio: the waveform step's time and the whole
// connect's (wall and thread CPU).
struct Connect {
    PairedRatio::Times step, whole;
};

Connect connectOnce()
{
    auto* s = new frmKivStudio;
    if (!s->Form_Load())
        qFatal("the Studio did not open");
    Connect c;
    c.whole = PairedRatio::timed([&] { s->cmdConnect_Click(); });
    if (!s->mFrmKiv || !s->mFrmKiv->sessionConnected())
        qFatal("the Studio did not connect");
    c.step = {s->mWaveformStepSeconds, s->mWaveformStepCpuSeconds};
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return c;
}

// The whole connects of one side, for the summary beside the step figure.
struct Wholes {
    std::vector<double> wall;
    double median() const
    {
        std::vector<double> v = wall;
        std::sort(v.begin(), v.end());
        return PairedRatio::quantile(v, 0.5);
    }
};

const bool registered = [] {
    using namespace PairedRatio;
    static QTemporaryDir dir;
    static auto known = std::make_shared<Wholes>();
    static auto read = std::make_shared<Wholes>();
    auto setUp = [] {
        AppSettings::setStoreFile(dir.filePath(QStringLiteral("settings.ini")));
        static const QString sim = demoFile(dir);
        SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
        SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), sim);
    };
    const auto refPath = [] { return WaveformRefFile::databasePath(AppInfo::programFolder()); };
    benchmark::RegisterBenchmark("Paired/waveform step of a connect to the KIV-74 demo", [=](benchmark::State& state) {
        setUp();
        QFile::remove(refPath());
        connectOnce(); // the first connect records every waveform
        const Side a = [=] {
            const Connect c = connectOnce();
            known->wall.push_back(c.whole.wall);
            return c.step;
        };
        const Side b = [=] {
            QFile::remove(refPath()); // nothing known: every waveform is read
            const Connect c = connectOnce();
            read->wall.push_back(c.whole.wall);
            return c.step;
        };
        Results r;
        for (auto _ : state)
            r = run(15, a, b);
        report(state, "waveform step", "every waveform known by CRC", "every waveform read from the simulator", r,
               "at most 0.1");
        char line[256];
        std::snprintf(line, sizeof line, "whole connect (wall, medians): known %.1f ms, read %.1f ms",
                      known->median() * 1e3, read->median() * 1e3);
        note(line);
        QFile::remove(refPath());
    })->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedDialogService dialogs;  // the backup reminder and errors answer themselves
    frmConnectSettings::forceGpibAvailable(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    return 0;
}
