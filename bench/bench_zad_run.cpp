// A whole ZAD run: Start on all sixteen rows on the controller simulator with
// every instrument of the test bench and the run's fake clock (waits cost
// no time), against the same exchanges with the controller replayed alone
// into a fresh simulator of the same controller. Goal: within 1.5x.
//
// The run's side is the engine's own work around its exchanges: the steps,
// the controller engine's read-backs into its settings file, the result
// documents and their saves. Connecting the controller before Start is
// outside both sides; where the run connects again (step 15) and lets go
// of the controller (step 16), its link opens and closes a simulator on the
// demo file, and so does the replay at the same places.
//
// Beside it: step 15 on a controller that falls silent once it is reset,
// with Cancel pressed all through, against one bare time-out of the same
// link. The run's fake clock makes the step's fixed waits free, so the step
// costs one time-out and its own work: about 1x, never a chain of them.
//
// With KIV_ZAD_RUN_KEEP set to a folder, the first run (before the figures)
// leaves there its two result files, "sent.txt", every command it sent,
// one a line, and "settings.txt", what the controller engine's settings file
// held all through the run: at each pump where it held something else than
// at the last one, how many commands had been sent and a hash of its
// schema and of every row of every table (with its rowid and the kinds of
// its values). Two builds' runs can be compared byte for byte.

#include "PairedRatio.h"
#include "ScriptedDialogService.h"
#include "ZadWholeRunBench.h"

#include "../KivManager/session/engine/tests/EngineOnLink.h"

#include "AppSettings.h"
#include "Database.h"
#include "DbRevision.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <sqlite3.h>

namespace {

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

// A hash of everything `db` holds: its schema, and every row of every table
// in rowid order with its rowid, each value with its kind (the times in the
// layer's table descriptions and the time the controller's description was
// read aside).
QByteArray contentHash(sqlite3* db)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The columns left out: the time the controller's description was read.
    bool skipDate = false;
    auto addRows = [&](const QByteArray& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            hash.addData(QByteArrayView("<unread>"));
            return;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (skipDate && qstrcmp(sqlite3_column_name(st, c), "Date") == 0)
                    continue;
                const int type = sqlite3_column_type(st, c);
                hash.addData(QByteArray::number(type) + ':');
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, c));
                hash.addData(QByteArrayView(bytes, sqlite3_column_bytes(st, c)));
                hash.addData(QByteArrayView("\x1f"));
            }
            hash.addData(QByteArrayView("\n"));
        }
        sqlite3_finalize(st);
    };
    addRows("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
    QList<QByteArray> tables;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            tables << QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    for (const QByteArray& t : tables) {
        QByteArray quoted = t;
        quoted.replace('"', "\"\"");
        hash.addData(t + '\n');
        skipDate = t == "Info";
        // The layer's table descriptions hold the times of their changes,
        // which differ from run to run: only their names count.
        addRows("SELECT rowid, " + QByteArray(t == "MSysTableDefs" ? "Name" : "*") + " FROM \"" + quoted
                + "\" ORDER BY rowid");
    }
    return hash.result().toHex();
}

// A bench connected to the KIV-74 demo controller, ready for Start.
std::unique_ptr<ZadSimBench> bench(int n)
{
    const QString folder = QDir(dir().path()).filePath(QStringLiteral("run%1").arg(n));
    QDir().mkpath(folder);
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), folder);
    auto b = std::make_unique<ZadSimBench>(DemoControllers::file(QStringLiteral("KIV-74")), ZadBenchInstruments::AllWithImpedance);
    readyForWholeRun(*b);
    return b;
}

// What one run sent to the controller, in order, and where in it the run
// let go of its link and opened a new one (step 15's reconnect, step 16's
// disconnect): recorded once.
struct Recording {
    QStringList sent;
    QList<qsizetype> closedAt, openedAt; // places in `sent`
};

const Recording& recorded()
{
    static const Recording recording = [] {
        Recording r;
        auto b = bench(0);
        ZadSimBench* at = b.get();
        b->station.kivButton = [at, &r, button = b->station.kivButton](bool on) {
            (on ? r.openedAt : r.closedAt) << at->sent.size();
            button(on);
        };
        b->engine.cmdStart_Click();
        r.sent = b->sent;
        return r;
    }();
    return recording;
}

// The controller's simulator on a settings file, as a connect opens it.
std::unique_ptr<SimController> simulator(const QString& file)
{
    auto sim = std::make_unique<SimController>();
    sim->beep = [] {};
    sim->open(file);
    return sim;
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
                // On a settings file, as the run's simulator is; where the
                // run's link let go of its simulator and opened a new one on
                // the file, so does the replay.
                const Recording& r = recorded();
                // A fresh copy of the demo file, as each run has its own.
                const QString file = DemoControllers::file(QStringLiteral("KIV-74"));
                std::unique_ptr<SimController> sim = simulator(file);
                qsizetype replies = 0;
                const Times t = timed([&] {
                    for (qsizetype i = 0; i < r.sent.size(); ++i) {
                        for (qsizetype k = r.closedAt.count(i); k > 0; --k)
                            sim.reset();
                        for (qsizetype k = r.openedAt.count(i); k > 0; --k) {
                            // A connect lets go of the link it had first.
                            sim.reset();
                            sim = simulator(file);
                        }
                        if (!sim)
                            continue;
                        try {
                            sim->send(r.sent[i]);
                        } catch (const KivError&) {
                        }
                        if (sim->replyPending()) {
                            sim->readReply();
                            ++replies;
                        }
                    }
                    if (r.closedAt.contains(r.sent.size()))
                        sim.reset();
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
                ZadSimBench b(ctl.resource());
                // Fresh result files, as a Start makes them.
                static int n = 0;
                const QString folder = QDir(dir().path()).filePath(QStringLiteral("silent%1").arg(++n));
                QDir().mkpath(folder);
                b.data.SetFile(folder, QStringLiteral("silent"));
                b.report.SetFile(folder, QStringLiteral("silent"));
                silentAfterTheReset(b, ctl);
                const Times t = timed([&] { b.runStep(15, [](ZadEngine& e) { e.StepFactoryReset(); }); });
                return t;
            });
        },
        [] {
            return Side([] {
                LoopbackController ctl;
                ZadSimBench b(ctl.resource());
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
        const QString keep = qEnvironmentVariable("KIV_ZAD_RUN_KEEP");
        QStringList states;
        if (!keep.isEmpty()) {
            b->onPump = [&b, &states, last = std::optional<DbRevision>(), lastHash = QByteArray()]() mutable {
                Database& db = b->kiv.database();
                if (!db.isOpen())
                    return;
                const DbRevision now = revisionOf(db);
                if (last && *last == now)
                    return;
                last = now;
                const QByteArray hash = contentHash(db.handle());
                if (hash != lastHash)
                    states << QStringLiteral("%1 %2").arg(b->sent.size()).arg(QString::fromLatin1(hash));
                lastHash = hash;
            };
        }
        b->engine.cmdStart_Click();
        b->onPump = nullptr;
        int results = 0;
        for (int r = 1; r <= 16; ++r)
            results += b->engine.mStepResults[size_t(r)] == ZadStepResult::Passed ||
                       b->engine.mStepResults[size_t(r)] == ZadStepResult::OutOfTol;
        fprintf(stderr, "run: %d of 16 rows Passed or Out Of Tol, %lld commands sent; prompts: %zu\n", results,
                qint64(b->sent.size()), dialogs.prompts().size());
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            for (const QString& file : {b->data.mFileName(), b->report.mFileName()}) {
                const QString to = QDir(keep).filePath(QFileInfo(file).fileName());
                QFile::remove(to);
                QFile::copy(file, to);
            }
            QFile sent(QDir(keep).filePath(QStringLiteral("sent.txt")));
            if (sent.open(QIODevice::WriteOnly | QIODevice::Truncate))
                sent.write((b->sent.join(u'\n') + u'\n').toUtf8());
            QFile held(QDir(keep).filePath(QStringLiteral("settings.txt")));
            if (held.open(QIODevice::WriteOnly | QIODevice::Truncate))
                held.write((states.join(u'\n') + u'\n').toUtf8());
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
