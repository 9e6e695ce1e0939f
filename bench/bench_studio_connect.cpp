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
// without, connect by connect, each part timed where it happens:
//
//   wire: the time the connect spends on the link: its opening (on the
//     simulator, the simulated controller loading its file) and every write
//     and read, the simulator's answering included (it is the controller's
//     time: a controller takes its own time to answer). Wall and thread CPU,
//     call by call.
//   database: the time spent inside SQLite's own calls outside the wire, on
//     every database file the connect uses (the session's cache, the
//     waveform reference, the settings written): opening and closing a file
//     (its integrity check included), preparing, stepping, resetting and
//     finalizing statements, whole scripts. The linker routes the program's
//     calls of these functions through the timers below. Wall time call by
//     call; thread CPU call by call too, but for the steps that fetch a
//     further row (see InDatabase).
//
// Goal: the connect at most 1.5 x (wire + database), in wall time and in
// thread CPU (the connect's against the wire's plus the database's). Under
// load the wall figure carries the waits for a CPU; the CPU figure does not.
// The making and painting of windows are reported as parts of
// the connect (not of its floor).
//
// The Studio is connected as in the program: the program's main window is
// made once, as the program's start makes it (its window factories with the
// session's meter window, the Studio's sequence browser, test sequence and
// test plan windows), outside the figure. Each connect is a new Studio's,
// opened from the main window's File menu as a child of it, shown as its
// setup window with its turn of the event loop, and timed from the press of
// Connect: the connect makes the Studio's windows, shows the meter and takes
// its first readings, and ends with the browser reading the controller's
// programs into its grid. The Studio, its browser and the meter are children
// of the main window and paint into its window; the connect activates them
// and the main window's menu bar takes the Studio's menus. The paints during
// the connect are in the figure (their count a connect is reported by
// window); the Studio's close comes after it.
//
// For instruction counts, KIV_BENCH_PROFILE=known (or read) runs only that
// side's connect, warmed up once and then five times through
// profiledConnect(), the function to collect under callgrind:
//
//   KIV_BENCH_PROFILE=known valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect='(anonymous namespace)::profiledConnect(frmKivStudio*)' bench_studio_connect
// (one command line)
// Under callgrind a connect takes tens of times longer, so the window pumps
// (at most one each 50 ms of the clock) run more often than in a plain run:
// about 28 paints of the main window a connect against 7. Its counts weigh
// the painting more than the times do.
#include "AppInfo.h"
#include "AppSettings.h"
#include "AppWindows.h"
#include "Database.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "SimDbBackend.h"
#include "SimLink.h"
#include "SimDemoSource.h"
#include "WaveformRefFile.h"
#include "frmConnectSettings.h"
#include "frmKivStudio.h"
#include "FocusMarker.h"
#include "frmViewEdit.h"
#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "PairedRatio.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <sqlite3.h>
#include <x86intrin.h>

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
    double wire = 0;    // seconds in the simulator link's opening, writes and reads
    double wireCpu = 0; // thread CPU seconds in them
    double opening = 0; // of which its opening (wall)
    int exchanges = 0;  // writes and reads on it
    unsigned long long databaseTicks = 0; // time stamp counter ticks inside SQLite's calls outside the wire
    double database = 0;  // the same in seconds (set at the connect's end)
    double databaseCpu = 0; // thread CPU seconds inside them (row steps: their wall time, set at the end)
    unsigned long long rowStepTicks = 0; // ticks of the steps that fetched a further row
    long cpuTimedCalls = 0;
    long databaseCalls = 0;
    long openings = 0;    // database files opened outside the wire
    bool inWire = false;
    int databaseDepth = 0;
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
            double cpu = PairedRatio::threadCpu();
            double start = PairedRatio::now();
            Inside(Work& w, bool exchange) : w(w), exchange(exchange) { w.inWire = true; }
            ~Inside()
            {
                w.inWire = false;
                w.wire += PairedRatio::now() - start;
                w.wireCpu += PairedRatio::threadCpu() - cpu;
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

// Time inside one of SQLite's calls, unless it is made inside an exchange
// (the simulator's own file work is the wire's) or inside another such call.
// Its thread CPU is read by the thread's clock, but for a step that fetches
// a further row of a statement (a thread-clock read costs ~1.6 us of CPU
// here, more than such a step; a connect makes ~16,000 of them): those count
// their wall time as CPU too, being short, without disk waits, and seldom
// preempted.
struct InDatabase {
    Work& w = work();
    bool entered = !w.inWire;
    bool counts = entered && w.databaseDepth++ == 0;
    bool cpuTimed;
    double cpu;
    unsigned long long start;
    explicit InDatabase(bool rowStep = false)
        : cpuTimed(counts && !rowStep), cpu(cpuTimed ? PairedRatio::threadCpu() : 0), start(counts ? __rdtsc() : 0)
    {
    }
    ~InDatabase()
    {
        if (!entered)
            return;
        if (counts) {
            const unsigned long long ticks = __rdtsc() - start;
            w.databaseTicks += ticks;
            if (cpuTimed) {
                w.databaseCpu += PairedRatio::threadCpu() - cpu;
                ++w.cpuTimedCalls;
            } else {
                w.rowStepTicks += ticks;
            }
            ++w.databaseCalls;
        }
        --w.databaseDepth;
    }
};

// The statements outside the wire that have returned a row and not yet
// ended: their next step fetches a further row.
std::unordered_set<sqlite3_stmt*>& stepping()
{
    static std::unordered_set<sqlite3_stmt*> s;
    return s;
}

} // namespace

// The program's calls of SQLite's working functions (the linker's --wrap:
// see bench/CMakeLists.txt), each timed. Column reads and parameter binds
// are not: they read and write memory a step has prepared.
extern "C" {
int __real_sqlite3_open_v2(const char*, sqlite3**, int, const char*);
int __real_sqlite3_open(const char*, sqlite3**);
int __real_sqlite3_close(sqlite3*);
int __real_sqlite3_close_v2(sqlite3*);
int __real_sqlite3_prepare_v2(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
int __real_sqlite3_prepare_v3(sqlite3*, const char*, int, unsigned int, sqlite3_stmt**, const char**);
int __real_sqlite3_step(sqlite3_stmt*);
int __real_sqlite3_reset(sqlite3_stmt*);
int __real_sqlite3_finalize(sqlite3_stmt*);
int __real_sqlite3_exec(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**);
int __real_sqlite3_deserialize(sqlite3*, const char*, unsigned char*, sqlite3_int64, sqlite3_int64, unsigned);
unsigned char* __real_sqlite3_serialize(sqlite3*, const char*, sqlite3_int64*, unsigned int);

int __wrap_sqlite3_open_v2(const char* file, sqlite3** db, int flags, const char* vfs)
{
    InDatabase in;
    if (in.counts)
        ++in.w.openings;
    return __real_sqlite3_open_v2(file, db, flags, vfs);
}
int __wrap_sqlite3_open(const char* file, sqlite3** db)
{
    InDatabase in;
    if (in.counts)
        ++in.w.openings;
    return __real_sqlite3_open(file, db);
}
int __wrap_sqlite3_close(sqlite3* db)
{
    InDatabase in;
    return __real_sqlite3_close(db);
}
int __wrap_sqlite3_close_v2(sqlite3* db)
{
    InDatabase in;
    return __real_sqlite3_close_v2(db);
}
int __wrap_sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** st, const char** tail)
{
    InDatabase in;
    return __real_sqlite3_prepare_v2(db, sql, n, st, tail);
}
int __wrap_sqlite3_prepare_v3(sqlite3* db, const char* sql, int n, unsigned int flags, sqlite3_stmt** st,
                              const char** tail)
{
    InDatabase in;
    return __real_sqlite3_prepare_v3(db, sql, n, flags, st, tail);
}
int __wrap_sqlite3_step(sqlite3_stmt* st)
{
    if (work().inWire)
        return __real_sqlite3_step(st);
    int rc;
    {
        InDatabase in(stepping().count(st) > 0);
        rc = __real_sqlite3_step(st);
    }
    if (rc == SQLITE_ROW)
        stepping().insert(st);
    else
        stepping().erase(st);
    return rc;
}
int __wrap_sqlite3_reset(sqlite3_stmt* st)
{
    stepping().erase(st);
    InDatabase in;
    return __real_sqlite3_reset(st);
}
int __wrap_sqlite3_finalize(sqlite3_stmt* st)
{
    stepping().erase(st);
    InDatabase in;
    return __real_sqlite3_finalize(st);
}
int __wrap_sqlite3_exec(sqlite3* db, const char* sql, int (*cb)(void*, int, char**, char**), void* arg, char** err)
{
    InDatabase in;
    return __real_sqlite3_exec(db, sql, cb, arg, err);
}
int __wrap_sqlite3_deserialize(sqlite3* db, const char* schema, unsigned char* data, sqlite3_int64 size,
                               sqlite3_int64 bufferSize, unsigned flags)
{
    InDatabase in;
    return __real_sqlite3_deserialize(db, schema, data, size, bufferSize, flags);
}
unsigned char* __wrap_sqlite3_serialize(sqlite3* db, const char* schema, sqlite3_int64* size, unsigned int flags)
{
    InDatabase in;
    return __real_sqlite3_serialize(db, schema, size, flags);
}
} // extern "C"

namespace {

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

// The program's main window, made once as the program's start makes it
// (with the program's windows registered as it registers them), in the
// benchmark's own program folder (with its settings file in it), before any
// Studio.
std::unique_ptr<frmMDI> gMain;
frmMDI& mainWindow()
{
    static QTemporaryDir folder;
    if (!gMain) {
        AppInfo::setProgramFolder(folder.path());
        AppSettings::setStoreFile(folder.filePath(QStringLiteral("settings.ini")));
        FocusMarker::install();
        AppWindows::registerAll();
        timeWindowMaking();
        gMain = std::make_unique<frmMDI>();
        // Ctrl held: the Studio does not open by itself; each connect opens
        // its own from the File menu.
        gMain->MDIForm_Load(StartupKeys{false, true});
        gMain->show();
        QCoreApplication::processEvents();
    }
    return *gMain;
}

Connect connectOnce(bool profiled = false)
{
    frmMDI& main = mainWindow();
    main.mnuFileStudio->trigger();
    auto* s = qobject_cast<frmKivStudio*>(main.activeChild());
    if (!s)
        qFatal("the Studio did not open");
    // The open Studio has its turn of the event loop before a user can press
    // Connect: what its opening left to the loop (its first paint, the
    // settings it wrote are saved to disk, its layout) is the opening's work,
    // done once per Studio and not at each connect.
    QCoreApplication::processEvents();
    Connect c;
    work() = Work();
    const double queued = queuedSeconds();
    const unsigned long long ticks = __rdtsc();
    c.whole = PairedRatio::timed([&] {
        if (profiled)
            profiledConnect(s);
        else
            s->cmdConnect_Click();
    });
    const unsigned long long connectTicks = __rdtsc() - ticks;
    c.queued = queuedSeconds() - queued;
    c.parts = work();
    // The counter's ticks in seconds, by the connect's own length.
    const double perTick = connectTicks ? c.whole.wall / double(connectTicks) : 0;
    c.parts.database = perTick * double(c.parts.databaseTicks);
    c.parts.databaseCpu += perTick * double(c.parts.rowStepTicks);
    if (!s->mFrmKiv || !s->mFrmKiv->sessionConnected())
        qFatal("the Studio did not connect");
    c.step = {s->mWaveformStepSeconds, s->mWaveformStepCpuSeconds};
    // The Studio and every window its connect showed are the main window's.
    int shown = 0;
    for (QWidget* w : WindowRegistry::windows()) {
        if (!w->isVisible())
            continue;
        ++shown;
        if (w->window() != &main)
            qFatal("%s is not in the main window", w->metaObject()->className());
    }
    if (shown < 3)
        qFatal("the connect showed %d windows, not the Studio, its browser and the meter", shown);
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    for (QMdiSubWindow* frame : main.mdiArea()->subWindowList())
        if (qobject_cast<frmKivStudio*>(frame->widget()))
            qFatal("the Studio did not close");
    return c;
}

// The paint events of the connects, by the class of the window painted: a
// child of the main window (its frame's paints counted as its own), or a
// window of its own.
struct PaintCount : QObject {
    bool counting = false;
    std::map<std::string, int> byWindow;
    PaintCount() { qApp->installEventFilter(this); }
    static const QWidget* windowOf(const QWidget* w)
    {
        for (; w; w = w->parentWidget()) {
            if (auto* frame = qobject_cast<const QMdiSubWindow*>(w))
                return frame->widget() ? frame->widget() : frame;
            if (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
                return w;
        }
        return nullptr;
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (counting && e->type() == QEvent::Paint)
            if (const QWidget* w = windowOf(qobject_cast<QWidget*>(o)))
                ++byWindow[w->metaObject()->className()];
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
    std::vector<double> wall, cpu, queued, wire, wireCpu, opening, database, floor, cpuFloor, made, painted;
    std::vector<double> exchanges, databaseCalls, openings, databaseCpu, cpuTimedCalls;
    double median() const { return ::median(wall); }
    void add(const Connect& c)
    {
        wall.push_back(c.whole.wall);
        cpu.push_back(c.whole.cpu);
        queued.push_back(c.queued);
        wire.push_back(c.parts.wire);
        wireCpu.push_back(c.parts.wireCpu);
        opening.push_back(c.parts.opening);
        database.push_back(c.parts.database);
        floor.push_back(c.parts.wire + c.parts.database);
        cpuFloor.push_back(c.parts.wireCpu + c.parts.databaseCpu);
        databaseCpu.push_back(c.parts.databaseCpu);
        cpuTimedCalls.push_back(double(c.parts.cpuTimedCalls));
        made.push_back(c.parts.made);
        painted.push_back(c.parts.painted);
        exchanges.push_back(c.parts.exchanges);
        databaseCalls.push_back(double(c.parts.databaseCalls));
        openings.push_back(double(c.parts.openings));
    }
    // The first connect of each side warms up (none in the short mode).
    void dropWarmUp()
    {
        if (wall.size() < 2)
            return;
        for (auto* v : {&wall, &cpu, &queued, &wire, &wireCpu, &opening, &database, &floor, &cpuFloor, &made, &painted,
                        &exchanges, &databaseCalls, &openings, &databaseCpu, &cpuTimedCalls})
            v->erase(v->begin());
    }
    // The connect against its wire time plus its database work, connect by
    // connect.
    void report(const std::string& side) const
    {
        using namespace PairedRatio;
        note(format("Studio connect, " + side, "the connect (wall)", "its wire time + its database work (wall)",
                    summarize(wall, floor), "at most 1.5"));
        note(format("Studio connect, thread CPU, " + side, "the connect (thread CPU)",
                    "the wire's thread CPU + its database work's", summarize(cpu, cpuFloor), "at most 1.5"));
        char line[1024];
        std::snprintf(line, sizeof line,
                      "Studio connect, %s, parts (medians): the connect %.2f ms wall, %.2f ms thread CPU (waiting "
                      "for a CPU %.2f ms); wire %.2f ms wall, %.2f ms thread CPU (opening the link %.2f ms, %.0f "
                      "writes and reads); database %.2f ms wall, %.2f ms thread CPU (%.0f calls into SQLite, %.0f of them "
                      "on the thread's clock, %.0f files opened); window "
                      "work inside the connect: making windows %.2f ms, painting and exposing them %.2f ms",
                      side.c_str(), ::median(wall) * 1e3, ::median(cpu) * 1e3, ::median(queued) * 1e3,
                      ::median(wire) * 1e3, ::median(wireCpu) * 1e3, ::median(opening) * 1e3, ::median(exchanges),
                      ::median(database) * 1e3, ::median(databaseCpu) * 1e3, ::median(databaseCalls),
                      ::median(cpuTimedCalls), ::median(openings), ::median(made) * 1e3,
                      ::median(painted) * 1e3);
        note(line);
    }
};

const bool registered = [] {
    using namespace PairedRatio;
    static QTemporaryDir dir;
    static auto known = std::make_shared<Wholes>();
    static auto read = std::make_shared<Wholes>();
    auto setUp = [] {
        mainWindow();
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
    SimLink::setMaker([](clsKiv& owner) { return std::make_unique<TimedSimLink>(owner); });
    ScriptedDialogService dialogs;  // the backup reminder and errors answer themselves
    frmConnectSettings::forceGpibAvailable(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    gMain.reset();
    return 0;
}
