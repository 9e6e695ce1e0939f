// A Ctrl+A walk of the program tree in a live session window on a simulated
// controller of 99 programs of 100 segments, against the settings reader
// reading the same programs, in interleaved pairs:
//
//   A: a session window just connected (its cache holds no program) walks
//      P0..P99 as Ctrl+A does: each program is shown, read from the
//      controller because the cache lacks it, and shown again, with the
//      events handled between programs.
//   B: the settings reader on its own session to the same file reads
//      programs 0..99 into a new settings file (a draft that takes the
//      target's place at the end, as the read window saves a file).
//
// Figure: the median of the paired ratios A / B (goal: 1.5 or less). The
// connect and the reader's identity read stay outside the times.

#include "AppSettings.h"
#include "Database.h"
#include "GrownSimFile.h"
#include "MeterViews.h"
#include "PairedRatio.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "SettingsDatabase.h"
#include "SettingsReader.h"
#include "VisaSession.h"
#include "clsKiv.h"
#include "frmConnectSettings.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kPrograms = 99;
constexpr int kSegments = 100;

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

const QString& simFile()
{
    static const QString path =
        BenchFiles::makeGrownSimFile(dir().filePath(QStringLiteral("KIV-74 walk.mdb")), kPrograms, kSegments);
    return path;
}

int programRows(Database& db)
{
    return db.tableExists(QStringLiteral("Program")) ? db.countRows(Query(QStringLiteral("Program"))) : 0;
}

// The window's walk: connect (outside the time), Ctrl+A, disconnect.
PairedRatio::Times windowWalk()
{
    SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
    SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), simFile());
    auto* w = new frmViewEdit;
    w->InitTable(QStringLiteral("KIV Cache.mdb"), dir().filePath(QStringLiteral("KIV Cache.mdb")), 2);
    if (!w->Load())
        qFatal("the session window did not load");
    w->show();
    w->Connect();
    if (!w->sessionConnected())
        qFatal("the session window did not connect");
    if (programRows(w->mdb()) > 1)
        qFatal("the cache already holds programs");
    QCoreApplication::processEvents();
    const PairedRatio::Times t = PairedRatio::timed([&] { w->SelectAllPrograms(false); });
    if (programRows(w->mdb()) != kPrograms + 1)
        qFatal("the walk read %d programs", programRows(w->mdb()));
    w->Disconnect();
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return t;
}

// The reader alone: identity (outside the time), then programs 0..99.
PairedRatio::Times readerRead()
{
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(simFile());
    kiv.OpenRsrc();
    SettingsReader reader;
    reader.mKiv = &kiv;
    reader.mSlaveMode = true;
    reader.mFormProbeWait = 0;
    const QString out = dir().filePath(QStringLiteral("Read.mdb"));
    PairedRatio::Times t;
    {
        StagedSettingsFile file;
        file.create(QFileInfo(out).fileName(), out);
        reader.mdb = file.db();
        reader.SaveInfo();
        // Both sides end with the programs on disk: the reader's file is a
        // draft until it takes the target's place (one sync and a rename).
        t = PairedRatio::timed([&] {
            for (int n = 0; n <= kPrograms; ++n)
                reader.SaveProgram(n, true);
            reader.mdb = Database();
            file.commit();
        });
    }
    {
        Database saved = Database::open(out, Database::ReadOnly);
        if (programRows(saved) != kPrograms + 1)
            qFatal("the reader read %d programs", programRows(saved));
    }
    kiv.rsrcName(QStringLiteral("GPIB0::1")); // lets go of the simulation file
    return t;
}

const bool registered = [] {
    PairedRatio::add("Ctrl+A walk of 99 x 100", "session window's program tree", "settings reader", 9,
                     [] { return PairedRatio::Side(windowWalk); }, [] { return PairedRatio::Side(readerRead); },
                     "at most 1.5");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppSettings::setStoreFile(dir().filePath(QStringLiteral("settings.ini")));
    ScriptedDialogService dialogs; // any prompt answers itself
    // The session's meter window, installed as the program's start installs it.
    MeterViews::install();
    frmConnectSettings::forceGpibAvailable(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    return 0;
}
