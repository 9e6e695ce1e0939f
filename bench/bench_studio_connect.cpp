// The waveform step of a Studio connect to the KIV-74 demo controller (16
// user waveforms) on the simulator, in the same run:
//
//   WaveformStep/Known: every waveform's CRC is in the reference database (a
//   new Studio after the first has closed): the samples are copied from it.
//   WaveformStep/Read: the reference database is empty: every waveform is
//   read from the simulator and recorded.
//
// The time reported is that of the waveform step alone (manual time); the
// counter "connect_ms" is the whole connect's time beside it.
// Figure: Known time / Read time (goal: 0.1 or less).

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

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

// One connect of a new Studio; returns the whole connect's time in ms.
double connectOnce(double& waveformStepSeconds)
{
    auto* s = new frmKivStudio;
    if (!s->Form_Load())
        qFatal("the Studio did not open");
    QElapsedTimer t;
    t.start();
    s->cmdConnect_Click();
    const double ms = t.nsecsElapsed() / 1e6;
    if (!s->mFrmKiv || !s->mFrmKiv->mConnected)
        qFatal("the Studio did not connect");
    waveformStepSeconds = s->mWaveformStepSeconds;
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return ms;
}

void WaveformStep(benchmark::State& state)
{
    const bool known = state.range(0) == 1;
    QTemporaryDir dir;
    AppSettings::setStoreFile(dir.filePath(QStringLiteral("settings.ini")));
    const QString sim = demoFile(dir);
    SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
    SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), sim);
    const QString folder = AppInfo::programFolder();
    QFile::remove(WaveformRefFile::databasePath(folder));
    double step = 0;
    if (known)
        connectOnce(step);  // the first connect records every waveform
    double connectMs = 0;
    int n = 0;
    for (auto _ : state) {
        if (!known)
            QFile::remove(WaveformRefFile::databasePath(folder));
        connectMs += connectOnce(step);
        ++n;
        state.SetIterationTime(step);
    }
    state.counters["connect_ms"] = n ? connectMs / n : 0;
    QFile::remove(WaveformRefFile::databasePath(folder));
}

BENCHMARK(WaveformStep)->Arg(1)->Arg(0)->ArgNames({"known"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
    return 0;
}
