// The simulator's command rate through a controller session on a
// simulation file on disk, against raw SQLite updates of the same field.
//
//   SimSetAndQuery: 10,000 pairs ":VOLT1 <v>" (with the session's status
//   check) and ":VOLT1?" through clsKiv; the file is written back at the end.
//   RawSqliteUpdates: 10,000 "UPDATE Program SET VOLT1 = ?" in one
//   transaction on the same kind of file.
//
// Figures: commands per second (items_per_second, one pair = 2 commands) and
// the ratio of the two times per pair.

#include "Database.h"
#include "SimDbBackend.h"
#include "SimDemoSource.h"
#include "SimLink.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kPairs = 10000;

QString demoText()
{
    QFile f(QStringLiteral(KIV_SOURCE_DIR "/KivManager/app/demo/KIV-7.txt"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read the demo source");
    return QString::fromUtf8(f.readAll());
}

QString makeFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile::remove(path);
    Database::create(path).close();
    SimStore store(std::make_unique<SimDbBackend>(path));
    SimDemoSource::build(demoText(), store);
    store.close();
    return path;
}

void SimSetAndQuery(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("Sim.mdb"));
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    for (auto _ : state) {
        kiv.rsrcName(path);
        kiv.OpenRsrc();
        for (int i = 0; i < kPairs; ++i) {
            kiv.Wr(QStringLiteral(":VOLT1 %1").arg(100 + i % 50));
            kiv.Wr(QStringLiteral(":VOLT1?"));
            benchmark::DoNotOptimize(kiv.Rd());
        }
        kiv.rsrcName(QStringLiteral("GPIB0::1")); // closes: the file is written
    }
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
    state.counters["pairs"] = kPairs;
}

void RawSqliteUpdates(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("Raw.mdb"));
    Database db = Database::open(path, Database::Exclusive);
    sqlite3* h = db.handle();
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(h, "UPDATE \"Program\" SET \"VOLT1\" = ?1 WHERE \"Program\" = 0", -1, &st, nullptr);
        for (int i = 0; i < kPairs; ++i) {
            const QByteArray v = QByteArray::number(100 + i % 50) + ".000000";
            sqlite3_bind_text(st, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["updates"] = kPairs;
}

} // namespace

BENCHMARK(SimSetAndQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RawSqliteUpdates)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
