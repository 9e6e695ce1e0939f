// The simulator's command rate through a controller session on a
// simulation file on disk, against raw SQLite updates of the same field.
//
//   SimSetAndQuery: 10,000 pairs ":VOLT1 <v>" (with the session's status
//   check) and ":VOLT1?" through clsKiv; the file is written back at the end.
//   RawSqliteUpdates: 10,000 "UPDATE Program SET VOLT1 = ?" in one
//   transaction on the same kind of file.
//
// Figures: commands per second (items_per_second, one pair = 2 commands);
// every ratio is the median of interleaved pairs with its spread, printed
// at the end (PairedRatio.h).
//
//   CrcQueries: 1,000 ":PROG:CRC?" on a file with 99 programs of 100
//   segments (the reply cached after the first); ReadAllProgramRows: reading
//   every Program and Segment row of that file once through SQLite. Goal: one
//   query costs no more than the read, cached and cold (a simulator freshly
//   opened on the file's tables, nothing computed yet).
//   CrcQueriesAfterChange: one query after each change of P0 (computed anew).
//   SpectrumQueries: 1,000 ":MEAS:SPECT:VOLT1?"; RawFft: 1,000 real
//   1024-point KissFFT transforms. Goal: within 10 times.

#include "Database.h"
#include "PairedRatio.h"
#include "SimController.h"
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
#include <kiss_fftr.h>
#include <sqlite3.h>

#include <cmath>

namespace {

// (a few hundred in the short mode that only checks the benchmark works)
const int kPairs = PairedRatio::shortMode() ? 200 : 10000;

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

// Opens a session on the file, sends kPairs ":VOLT1" set/query pairs and
// closes it (the file is written).
void setAndQuery(const QString& path)
{
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(path);
    kiv.OpenRsrc();
    for (int i = 0; i < kPairs; ++i) {
        kiv.Wr(QStringLiteral(":VOLT1 %1").arg(100 + i % 50));
        kiv.Wr(QStringLiteral(":VOLT1?"));
        benchmark::DoNotOptimize(kiv.Rd());
    }
    kiv.rsrcName(QStringLiteral("GPIB0::1"));
}

// kPairs raw updates of the same field in one transaction.
void rawUpdates(sqlite3* h)
{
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

void SimSetAndQuery(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("Sim.mdb"));
    for (auto _ : state)
        setAndQuery(path);
    state.SetItemsProcessed(state.iterations() * kPairs * 2);
    state.counters["pairs"] = kPairs;
}

void RawSqliteUpdates(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("Raw.mdb"));
    Database db = Database::open(path, Database::Exclusive);
    for (auto _ : state)
        rawUpdates(db.handle());
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.counters["updates"] = kPairs;
}

// The demo KIV-7 with 99 programs of 100 segments each.
QString makeProgramsFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Programs.mdb"));
    if (QFile::exists(path))
        return path;
    Database::create(path).close();
    SimStore store(std::make_unique<SimDbBackend>(path));
    SimDemoSource::build(demoText(), store);
    SimTable* prog = store.table(u"Program");
    SimTable* seg = store.table(u"Segment");
    while (prog->rowCount() > 1)
        prog->removeRow(1);
    while (seg->rowCount() > 0)
        seg->removeRow(0);
    for (int p = 1; p <= 99; ++p) {
        const int r = prog->addRow();
        for (int f = 0; f < prog->fieldCount(); ++f)
            prog->setValue(r, f, f == 0 ? QVariant(p) : prog->value(0, f));
        prog->setText(r, u"FREQ", QStringLiteral("%1.000000").arg(40 + p));
        for (int s = 1; s <= 100; ++s) {
            const int q = seg->addRow();
            seg->setValue(q, 0, p);
            seg->setValue(q, 1, s);
            const QString v = QStringLiteral("%1.000000").arg(s);
            for (const char* f : {"VSEG1", "VSEG2", "VSEG3"})
                seg->setText(q, QString::fromLatin1(f), v);
            for (const char* f : {"WFSEG1", "WFSEG2", "WFSEG3"})
                seg->setText(q, QString::fromLatin1(f), QStringLiteral("1"));
            seg->setText(q, u"FSEG", QStringLiteral("60.000000"));
            seg->setText(q, u"TSEG", QStringLiteral("0.0100"));
        }
    }
    store.close();
    return path;
}

QTemporaryDir& sharedDir()
{
    static QTemporaryDir dir;
    return dir;
}

const int kQueries = PairedRatio::shortMode() ? 20 : 1000;

void CrcQueries(benchmark::State& state)
{
    const QString path = makeProgramsFile(sharedDir());
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(path);
    kiv.OpenRsrc();
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            kiv.Wr(QStringLiteral(":PROG:CRC?"));
            benchmark::DoNotOptimize(kiv.Rd());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// The same query after a change of P0: the list is computed anew.
void CrcQueriesAfterChange(benchmark::State& state)
{
    const QString path = makeProgramsFile(sharedDir());
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(path);
    kiv.OpenRsrc();
    int i = 0;
    for (auto _ : state) {
        kiv.Wr(QStringLiteral(":VOLT1 %1").arg(100 + (++i % 50)));
        kiv.Wr(QStringLiteral(":PROG:CRC?"));
        benchmark::DoNotOptimize(kiv.Rd());
    }
    state.SetItemsProcessed(state.iterations());
}

long long readRows(sqlite3* h)
{
    long long bytes = 0;
    for (const char* sql : {"SELECT * FROM \"Program\" ORDER BY rowid", "SELECT * FROM \"Segment\" ORDER BY rowid"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql, -1, &st, nullptr);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < n; ++c) {
                const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                       sqlite3_column_bytes(st, c));
                bytes += text.size();
            }
        sqlite3_finalize(st);
    }
    return bytes;
}

void ReadAllProgramRows(benchmark::State& state)
{
    const QString path = makeProgramsFile(sharedDir());
    Database db = Database::open(path, Database::ReadOnly);
    long long bytes = 0;
    for (auto _ : state)
        bytes += readRows(db.handle());
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations());
}

void SpectrumQueries(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, QStringLiteral("Meter.mdb"));
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(path);
    kiv.OpenRsrc();
    kiv.Wr(QStringLiteral(":FORM 3;:VOLT1 120;:OUTP 1"));
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            kiv.Wr(QStringLiteral(":MEAS:SPECT:VOLT1?"));
            benchmark::DoNotOptimize(kiv.Rd());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

void RawFft(benchmark::State& state)
{
    kiss_fftr_cfg cfg = kiss_fftr_alloc(1024, 0, nullptr, nullptr);
    std::vector<float> in(1024);
    std::vector<kiss_fft_cpx> out(513);
    for (int i = 0; i < 1024; ++i)
        in[i] = float(169.7 * std::sin(2 * 3.14159265358979 * i / 1024.0));
    for (auto _ : state) {
        for (int i = 0; i < kQueries; ++i) {
            kiss_fftr(cfg, in.data(), out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    kiss_fftr_free(cfg);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// The rows of the programs file, read through SQLite from a copy (the
// simulator holds its file exclusively).
const QString& rawProgramsCopy()
{
    static const QString copy = [] {
        const QString path = sharedDir().filePath(QStringLiteral("ProgramsRaw.mdb"));
        QFile::remove(path);
        QFile::copy(makeProgramsFile(sharedDir()), path);
        return path;
    }();
    return copy;
}

PairedRatio::Side readRowsSide()
{
    auto db = std::make_shared<Database>(Database::open(rawProgramsCopy(), Database::ReadOnly));
    return [db] {
        long long bytes = 0;
        const PairedRatio::Times t = PairedRatio::timed([&] { bytes = readRows(db->handle()); });
        benchmark::DoNotOptimize(bytes);
        return t;
    };
}

// A session on the programs file, kept open across the pairs.
struct OpenSession {
    VisaSession visa;
    clsKiv kiv;
    OpenSession(const QString& path)
    {
        kiv.Init(&visa);
        kiv.rsrcName(path);
        kiv.OpenRsrc();
    }
    ~OpenSession() { kiv.rsrcName(QStringLiteral("GPIB0::1")); }
};

// :PROG:CRC? with nothing cached: each time a simulator freshly opened on
// the file's tables (loaded before the clock starts) answers its first query.
PairedRatio::Side coldCrcSide()
{
    const QString path = makeProgramsFile(sharedDir());
    return [path] {
        auto store = std::make_unique<SimStore>(std::make_unique<SimDbBackend>(path));
        for (const QString& name : store->tableNames())
            store->table(name);
        SimController sim;
        sim.open(std::move(store));
        QString reply;
        const PairedRatio::Times t = PairedRatio::timed([&] {
            sim.send(QStringLiteral(":PROG:CRC?"));
            reply = sim.readReply();
        });
        if (reply.count(u',') != 199)
            qFatal("unexpected :PROG:CRC? reply");
        sim.close();
        return t;
    };
}

// The floor of a durable setting: a raw SQLite UPDATE of one field and its
// COMMIT, one transaction per setting, on a file with the simulator's
// durability settings (write-ahead log, synchronous NORMAL), through a
// statement prepared once.
struct RawCommits {
    QTemporaryDir dir;
    sqlite3* h = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    RawCommits()
    {
        const QString path = makeFile(dir, QStringLiteral("RawCommit.mdb"));
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_exec(h, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(h, "UPDATE \"Program\" SET \"VOLT1\" = ?1 WHERE rowid = ?2", -1, &update, nullptr);
        sqlite3_prepare_v2(h, "BEGIN IMMEDIATE", -1, &begin, nullptr);
        sqlite3_prepare_v2(h, "COMMIT", -1, &commit, nullptr);
    }
    ~RawCommits()
    {
        sqlite3_finalize(update);
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
        sqlite3_close(h);
    }
    void one(int i)
    {
        sqlite3_step(begin);
        sqlite3_reset(begin);
        const QByteArray v = QByteArray::number(100 + i % 50) + ".000000";
        sqlite3_bind_text(update, 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, 1);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_step(commit);
        sqlite3_reset(commit);
    }
};

constexpr int kCommits = 200;

PairedRatio::Side rawCommitsSide()
{
    auto raw = std::make_shared<RawCommits>();
    return [raw] {
        return PairedRatio::timed([&] {
                   for (int i = 0; i < kCommits; ++i)
                       raw->one(i);
               })
             / kCommits;
    };
}

// A simulator on a file of its own, its tables loaded, kept open across the
// pairs.
struct OpenSimulator {
    QTemporaryDir dir;
    SimController sim;
    OpenSimulator()
    {
        sim.open(makeFile(dir, QStringLiteral("SimCommit.mdb")));
        sim.send(QStringLiteral(":VOLT1 100"));
    }
};

const bool registered = [] {
    using namespace PairedRatio;
    add("simulator commit of one setting", "the simulator file's commit of one changed field (mean of 200)",
        "raw UPDATE + COMMIT, same durability (mean of 200)", 41,
        [] {
            auto s = std::make_shared<OpenSimulator>();
            return Side([s] {
                // The store's write of what one ":VOLT1" message changed.
                SimStore& store = *s->sim.store();
                SimTable& program = store.requireTable(u"Program");
                const int volt1 = program.requireField(u"VOLT1");
                Times total;
                for (int i = 0; i < kCommits; ++i) {
                    program.setValue(0, volt1, QString::number(100 + i % 50) + QStringLiteral(".000000"));
                    total = total + timed([&] { store.flush(); });
                }
                return total / kCommits;
            });
        },
        rawCommitsSide, "at most 1.5");
    add("simulator set message", "one \":VOLT1 <v>\" message, parsed, executed and committed (mean of 200)",
        "raw UPDATE + COMMIT, same durability (mean of 200)", 41,
        [] {
            auto s = std::make_shared<OpenSimulator>();
            return Side([s] {
                return timed([&] {
                           for (int i = 0; i < kCommits; ++i)
                               s->sim.send(QStringLiteral(":VOLT1 %1").arg(100 + i % 50));
                       })
                     / kCommits;
            });
        },
        rawCommitsSide, "");
    add("simulator set and query", "10,000 :VOLT1 set/query pairs through clsKiv", "10,000 raw SQLite updates", 9,
        [] {
            auto dir = std::make_shared<QTemporaryDir>();
            const QString path = makeFile(*dir, QStringLiteral("Sim.mdb"));
            return Side([dir, path] { return timed([&] { setAndQuery(path); }); });
        },
        [] {
            auto dir = std::make_shared<QTemporaryDir>();
            const QString path = makeFile(*dir, QStringLiteral("Raw.mdb"));
            auto db = std::make_shared<Database>(Database::open(path, Database::Exclusive));
            return Side([dir, db] { return timed([&] { rawUpdates(db->handle()); }); });
        },
        "");
    add("cold :PROG:CRC? on 99 x 100", "one query, nothing cached", "reading every Program and Segment row", 31,
        coldCrcSide, readRowsSide, "at most 1");
    add("cached :PROG:CRC? on 99 x 100", "one query (mean of 1,000)", "reading every Program and Segment row", 15,
        [] {
            auto s = std::make_shared<OpenSession>(makeProgramsFile(sharedDir()));
            return Side([s] {
                return timed([&] {
                           for (int i = 0; i < kQueries; ++i) {
                               s->kiv.Wr(QStringLiteral(":PROG:CRC?"));
                               benchmark::DoNotOptimize(s->kiv.Rd());
                           }
                       })
                     / kQueries;
            });
        },
        readRowsSide, "at most 1");
    add("spectrum", "1,000 :MEAS:SPECT:VOLT1?", "1,000 raw 1024-point FFTs", 15,
        [] {
            auto dir = std::make_shared<QTemporaryDir>();
            auto s = std::make_shared<OpenSession>(makeFile(*dir, QStringLiteral("Meter.mdb")));
            s->kiv.Wr(QStringLiteral(":FORM 3;:VOLT1 120;:OUTP 1"));
            return Side([dir, s] {
                return timed([&] {
                    for (int i = 0; i < kQueries; ++i) {
                        s->kiv.Wr(QStringLiteral(":MEAS:SPECT:VOLT1?"));
                        benchmark::DoNotOptimize(s->kiv.Rd());
                    }
                });
            });
        },
        [] {
            struct Fft {
                kiss_fftr_cfg cfg = kiss_fftr_alloc(1024, 0, nullptr, nullptr);
                std::vector<float> in = std::vector<float>(1024);
                std::vector<kiss_fft_cpx> out = std::vector<kiss_fft_cpx>(513);
                ~Fft() { kiss_fftr_free(cfg); }
            };
            auto f = std::make_shared<Fft>();
            for (int i = 0; i < 1024; ++i)
                f->in[i] = float(169.7 * std::sin(2 * 3.14159265358979 * i / 1024.0));
            return Side([f] {
                return timed([&] {
                    for (int i = 0; i < kQueries; ++i) {
                        kiss_fftr(f->cfg, f->in.data(), f->out.data());
                        benchmark::DoNotOptimize(f->out.data());
                    }
                });
            });
        },
        "within 10");
    return true;
}();

} // namespace

BENCHMARK(CrcQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(CrcQueriesAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAllProgramRows)->Unit(benchmark::kMillisecond);
BENCHMARK(SpectrumQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFft)->Unit(benchmark::kMillisecond);
BENCHMARK(SimSetAndQuery)->Unit(benchmark::kMillisecond)->MinTime(PairedRatio::shortMode() ? 0.001 : 2.0);
BENCHMARK(RawSqliteUpdates)->Unit(benchmark::kMillisecond)->MinTime(PairedRatio::shortMode() ? 0.001 : 2.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
