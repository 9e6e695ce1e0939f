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
//
// Second figure, per side: the whole connect against the work it cannot do
// without, connect by connect: its exchanges' wire time (the link's opening,
// which on the simulator is the simulated controller loading its file, and
// every write and read on it, the simulator's own answering and file
// commits included) plus its database work (the time SQLite ran the
// statements of every other database file: the session's cache, the
// waveform reference, the settings written; by our own clock, from each
// statement's first step to its end, overlapping statements once; the
// preparing of statements is not database work). Goal: at most 1.5.
//
// Third figure, per side: the same with the connect's window work taken
// out: the making of the windows it opens (through the Studio's window
// factories) and their painting and first exposes (update requests, paint
// and expose events outside the exchanges), both reported.
//
// The Studio has its sequence browser, as in the program: the connect ends
// with the browser reading the controller's programs into its grid.
//
// For instruction counts, KIV_BENCH_PROFILE=known (or read) runs only that
// side's connect, warmed up once and then five times through
// profiledConnect(), the function to collect under callgrind:
//
//   KIV_BENCH_PROFILE=known valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect='(anonymous namespace)::profiledConnect(frmKivStudio*)' bench_studio_connect
// (one command line)
#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "SimDbBackend.h"
#include "SimLink.h"
#include "SimDemoSource.h"
#include "WaveformRefFile.h"
#include "frmConnectSettings.h"
#include "frmKivStudio.h"
#include "frmOutputSeqBrowser.h"
#include "frmViewEdit.h"
#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "PairedRatio.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <string>
#include <sqlite3.h>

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

// What the exchanges and the database work of a connect took.
struct Work {
    double wire = 0; // seconds in the simulator link's opening, writes and reads
    double opening = 0; // of which its opening
    int exchanges = 0; // writes and reads on it
    double database = 0; // seconds SQLite ran statements outside them
    bool inWire = false;
    double made = 0;    // seconds making the windows the Studio opens
    double painted = 0; // seconds painting and exposing windows
    int windowDepth = 0;
};
Work& work()
{
    static Work w;
    return w;
}

// The built-in simulator, each write and read timed.
class TimedSimLink : public SimLink {
public:
    using SimLink::SimLink;
    void open(const QString& databasePath) override
    {
        const double start = PairedRatio::now();
        timed([&] { SimLink::open(databasePath); }, false);
        work().opening += PairedRatio::now() - start;
    }
    void write(const QString& text, bool sendEnd) override
    {
        timed([&] { SimLink::write(text, sendEnd); });
    }
    QString readReply() override
    {
        QString r;
        timed([&] { r = SimLink::readReply(); });
        return r;
    }
    QString readChunk(int count) override
    {
        QString r;
        timed([&] { r = SimLink::readChunk(count); });
        return r;
    }

private:
    template <typename F>
    void timed(F&& f, bool exchange = true)
    {
        Work& w = work();
        struct Inside {
            Work& w;
            bool exchange;
            double start = PairedRatio::now();
            Inside(Work& w, bool exchange) : w(w), exchange(exchange) { w.inWire = true; }
            ~Inside()
            {
                w.inWire = false;
                w.wire += PairedRatio::now() - start;
                if (exchange)
                    ++w.exchanges;
            }
        } inside(w, exchange);
        f();
    }
};

// Times `f` as window work (made or painted), unless it runs inside an
// exchange or inside other window work.
template <typename F>
auto windowWork(double Work::*part, F&& f)
{
    Work& w = work();
    if (w.inWire || w.windowDepth > 0)
        return f();
    ++w.windowDepth;
    const double start = PairedRatio::now();
    struct Done {
        Work& w;
        double Work::*part;
        double start;
        ~Done()
        {
            --w.windowDepth;
            w.*part += PairedRatio::now() - start;
        }
    } done{w, part, start};
    return f();
}

// The application, each paint, update request and expose timed.
class PaintTimingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
        case QEvent::Expose:
            return windowWork(&Work::painted, [&] { return QApplication::notify(receiver, e); });
        default:
            return QApplication::notify(receiver, e);
        }
    }
};

// The Studio's window factories, each window's making timed.
void timeWindowMaking()
{
    StudioWindowFactories f = StudioWindows();
    auto wrap = [](auto& factory) {
        if (!factory)
            return;
        factory = [made = factory](frmKivStudio* studio) {
            return windowWork(&Work::made, [&] { return made(studio); });
        };
    };
    wrap(f.browser);
    wrap(f.testPlan);
    wrap(f.testSequence);
    wrap(f.library);
    wrap(f.adjust);
    SetStudioWindowFactories(std::move(f));
}

// The time SQLite runs statements, on every connection the process opens
// from now on, by our own steady clock: from a statement's first step to its
// end (done, reset or finalized), as SQLite's own profile time counts it
// (whose clock ticks in whole milliseconds). Statements running at the same
// time (a record set's query open while rows are written) count once: the
// database part is the time at least one statement runs. A statement that
// starts inside an exchange is the simulator's file work: it belongs to the
// wire.
struct DatabaseClock {
    std::unordered_map<void*, bool> running; // statement -> counted
    int counted = 0;     // counted statements running
    double since = 0;    // when the first of them started
    int leftOpen = 0;    // statements still running at a connect's end
    void started(void* st, const char* sql)
    {
        // A trigger's program reports itself inside its statement.
        if ((sql && sql[0] == '-' && sql[1] == '-') || running.count(st))
            return;
        const bool counts = !work().inWire;
        running.emplace(st, counts);
        if (counts && counted++ == 0)
            since = PairedRatio::now();
    }
    void ended(void* st)
    {
        const auto it = running.find(st);
        if (it == running.end())
            return;
        const bool counts = it->second;
        running.erase(it);
        if (counts && --counted == 0)
            work().database += PairedRatio::now() - since;
    }
    // At a connect's start: nothing of before counts.
    void reset()
    {
        running.clear();
        counted = 0;
    }
    // At a connect's end: whatever still runs is counted up to here.
    void close()
    {
        leftOpen += int(running.size());
        if (counted > 0)
            work().database += PairedRatio::now() - since;
        running.clear();
        counted = 0;
    }
};
DatabaseClock& databaseClock()
{
    static DatabaseClock c;
    return c;
}
int traced(unsigned type, void*, void* statement, void* x)
{
    if (type == SQLITE_TRACE_STMT)
        databaseClock().started(statement, static_cast<const char*>(x));
    else if (type == SQLITE_TRACE_PROFILE)
        databaseClock().ended(statement);
    return 0;
}
int traceConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, traced, nullptr);
    return SQLITE_OK;
}

// Seconds the calling thread has waited for a CPU while ready to run (the
// kernel's scheduler statistics; 0 where it keeps none).
double queuedSeconds()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> v = f.readAll().split(' ');
    return v.size() >= 2 ? v[1].trimmed().toDouble() * 1e-9 : 0;
}

// One connect of a new Studio: the waveform step's time and the whole
// connect's (wall and thread CPU), its wire and database parts, and how
// long it waited for a CPU.
struct Connect {
    PairedRatio::Times step, whole;
    Work parts;
    double queued = 0;
};

// The connect itself, alone in a function of its own for a profiler to
// collect.
[[gnu::noinline]] void profiledConnect(frmKivStudio* s)
{
    s->cmdConnect_Click();
}

Connect connectOnce(bool profiled = false)
{
    auto* s = new frmKivStudio;
    if (!s->Form_Load())
        qFatal("the Studio did not open");
    Connect c;
    databaseClock().reset();
    work() = Work();
    const double queued = queuedSeconds();
    c.whole = PairedRatio::timed([&] {
        if (profiled)
            profiledConnect(s);
        else
            s->cmdConnect_Click();
    });
    databaseClock().close();
    c.queued = queuedSeconds() - queued;
    c.parts = work();
    if (!s->mFrmKiv || !s->mFrmKiv->sessionConnected())
        qFatal("the Studio did not connect");
    c.step = {s->mWaveformStepSeconds, s->mWaveformStepCpuSeconds};
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return c;
}

// The paint events of the connects, by the class of the window painted.
struct PaintCount : QObject {
    bool counting = false;
    std::map<std::string, int> byWindow;
    PaintCount() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (counting && e->type() == QEvent::Paint)
            if (auto* w = qobject_cast<QWidget*>(o))
                ++byWindow[w->window()->metaObject()->className()];
        return false;
    }
    void report(int connects) const
    {
        for (const auto& [window, n] : byWindow) {
            char line[256];
            std::snprintf(line, sizeof line, "paint events a connect in %s: %.1f", window.c_str(),
                          double(n) / connects);
            PairedRatio::note(line);
        }
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return PairedRatio::quantile(v, 0.5);
}

// The whole connects of one side, for the summary beside the step figure,
// with their wire and database parts.
struct Wholes {
    std::vector<double> wall, cpu, queued, wire, opening, database, floor, made, painted, withoutWindows;
    std::vector<int> exchanges;
    double median() const { return ::median(wall); }
    void add(const Connect& c)
    {
        wall.push_back(c.whole.wall);
        cpu.push_back(c.whole.cpu);
        queued.push_back(c.queued);
        wire.push_back(c.parts.wire);
        opening.push_back(c.parts.opening);
        database.push_back(c.parts.database);
        floor.push_back(c.parts.wire + c.parts.database);
        made.push_back(c.parts.made);
        painted.push_back(c.parts.painted);
        withoutWindows.push_back(c.whole.wall - c.parts.made - c.parts.painted);
        exchanges.push_back(c.parts.exchanges);
    }
    // The connect against its wire time plus its database work, connect by
    // connect.
    // The first connect of each side warms up (none in the short mode).
    void dropWarmUp()
    {
        if (wall.size() < 2)
            return;
        for (auto* v : {&wall, &cpu, &queued, &wire, &opening, &database, &floor, &made, &painted, &withoutWindows})
            v->erase(v->begin());
        exchanges.erase(exchanges.begin());
    }
    void report(const std::string& side) const
    {
        using namespace PairedRatio;
        const Result r = summarize(wall, floor);
        note(format("Studio connect, " + side, "the connect", "its wire time + its database work", r,
                    "at most 1.5"));
        note(format("Studio connect without its window work, " + side,
                    "the connect less the making and painting of windows", "its wire time + its database work",
                    summarize(withoutWindows, floor), "at most 1.5"));
        std::vector<double> n(exchanges.begin(), exchanges.end());
        char line[768];
        std::snprintf(line, sizeof line,
                      "Studio connect, %s, parts (medians): wire %.2f ms (opening the link %.2f ms, %.0f writes and "
                      "reads), database %.2f ms; window work: making windows %.2f ms, painting and exposing them "
                      "%.2f ms; the connect's thread CPU %.2f ms, waiting for a CPU %.2f ms",
                      side.c_str(), ::median(wire) * 1e3, ::median(opening) * 1e3, ::median(n),
                      ::median(database) * 1e3, ::median(made) * 1e3, ::median(painted) * 1e3, ::median(cpu) * 1e3,
                      ::median(queued) * 1e3);
        note(line);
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
    if (const QByteArray side = qgetenv("KIV_BENCH_PROFILE"); !side.isEmpty()) {
        benchmark::RegisterBenchmark("Profile/one side's connects", [=](benchmark::State& state) {
            setUp();
            QFile::remove(refPath());
            connectOnce(); // records every waveform
            const bool known = side == "known";
            PaintCount paints;
            for (auto _ : state) {
                for (int i = 0; i < 6; ++i) {
                    if (!known)
                        QFile::remove(refPath());
                    paints.counting = i > 0;
                    connectOnce(i > 0);
                }
            }
            paints.report(5);
            QFile::remove(refPath());
        })->Iterations(1)->Unit(benchmark::kMillisecond);
        return true;
    }
    benchmark::RegisterBenchmark("Paired/waveform step of a connect to the KIV-74 demo", [=](benchmark::State& state) {
        setUp();
        QFile::remove(refPath());
        connectOnce(); // the first connect records every waveform
        const Side a = [=] {
            const Connect c = connectOnce();
            known->add(c);
            return c.step;
        };
        const Side b = [=] {
            QFile::remove(refPath()); // nothing known: every waveform is read
            const Connect c = connectOnce();
            read->add(c);
            return c.step;
        };
        Results r;
        for (auto _ : state)
            r = run(15, a, b);
        report(state, "waveform step", "every waveform known by CRC", "every waveform read from the simulator", r,
               "at most 0.1");
        known->dropWarmUp();
        read->dropWarmUp();
        char line[512];
        std::snprintf(line, sizeof line, "whole connect (wall, medians): known %.1f ms, read %.1f ms",
                      known->median() * 1e3, read->median() * 1e3);
        note(line);
        known->report("every waveform known by CRC");
        read->report("every waveform read from the simulator");
        QFile::remove(refPath());
    })->Iterations(1)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PaintTimingApplication app(argc, argv);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceConnection));
    SimLink::setMaker([](clsKiv& owner) { return std::make_unique<TimedSimLink>(owner); });
    ScriptedDialogService dialogs;  // the backup reminder and errors answer themselves
    RegisterSequenceBrowser();
    timeWindowMaking();
    frmConnectSettings::forceGpibAvailable(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (databaseClock().leftOpen > 0) {
        char line[160];
        std::snprintf(line, sizeof line, "statements still running at a connect's end (counted up to it): %d",
                      databaseClock().leftOpen);
        PairedRatio::note(line);
    }
    PairedRatio::printSummary();
    return 0;
}
