#pragma once

// The bench every end-to-end test of the steps runs on: the run's engine
// over a real controller engine, connected as the ZAD window connects it
// (the simulator on a demo controller's file, or a loopback controller),
// its setup read, its settings and keys worked over its own link; every
// instrument of the station as a fake (ZadStepFakes.h), the test's clock,
// both result documents in memory, a model record held in a map. The
// console records what the controller reports; every command written to
// the controller is kept, as written.
//
// The load's short relays short the simulated source's output: with the
// output on, the simulator shuts down `shutdownAfter` seconds of the run's
// clock after the short (never when negative) and reports it in its status
// byte, as the controller does.

#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "EngineConnect.h"
#include "LinkControls.h"
#include "LinkReader.h"
#include "SessionReads.h"
#include "SimController.h"
#include "SimLink.h"
#include "TestEnv.h"
#include "ZadFakes.h"
#include "ZadStepFakes.h"
#include "clsKiv.h"

#include <QDir>

// The console of a run whose controller engine is a real one.
class ZadKivConsole : public ZadFakeConsole {
public:
    using ZadFakeConsole::ZadFakeConsole;
    ControllerEngine* kiv = nullptr;
    ControllerEngine* mFrmKiv() override { return kiv; }
    // What the controller reported, one line each (the window's error
    // handler keeps the last one).
    QStringList kivReports;
    void reportKiv(const QString& text)
    {
        kivReports << text;
        errors[ZadInstrumentKind::Kiv] = text;
    }
    FakeStepGraph graph;
    ZadPhaseGraph* phaseGraph() override { return &graph; }
};

// The run's clock as the simulator's clock.
class ZadRunSimClock : public SimClock {
public:
    explicit ZadRunSimClock(const ZadFakeClock& clock) : mClock(clock) {}
    double timerSeconds() const override { return mClock.now; }

private:
    const ZadFakeClock& mClock;
};

// Which instruments the run's engine is given: the controller and the
// model record only, or every instrument of the bench.
enum class ZadBenchInstruments { None, All };

struct ZadSimBench : ZadStepInstruments {
    ZadFakeClock clock;
    ZadRunSimClock simClock{clock};
    ZadKivConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ControllerEngine kiv;
    EngineConnect connect{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    LinkControls controls{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    ZadFakeModel model;
    ZadEngine engine;
    // Every command written to the controller, as written.
    QStringList sent;
    double shutdownAfter = 0.12;
    // The run's time at which a short relay closed (-1: none closed).
    double closedAt = -1;
    // Runs at each pump after the bench's own work (the user's clicks).
    std::function<void()> onPump;

    explicit ZadSimBench(const QString& resource, ZadBenchInstruments instruments = ZadBenchInstruments::All)
        : engine(instruments == ZadBenchInstruments::All ? stepWiring(*this)
                                                         : ZadWiring{&console, &data, &report, &clock, nullptr,
                                                                     nullptr, nullptr, nullptr, nullptr, &model})
    {
        console.engine = &engine;
        console.kiv = &kiv;
        meter.console = &console;
        kiv.session().mode = 2;
        kiv.session().editable = true;
        kiv.setReader(std::make_unique<LinkReader>());
        kiv.setControls(&controls);
        QObject::connect(kiv.reader(), &SessionReader::ShutDown, &kiv, [this](int status) {
            if (status)
                engine.mKivShutdown = true;
        });
        model.fields = {{QStringLiteral("Form 1 Volt Set"), QStringLiteral("115")}};
        const QString folder = TestEnv::freshFolder(QStringLiteral("kiv"));
        connect.Connect({QStringLiteral("cache.mdb"), QDir(folder).filePath(QStringLiteral("cache.mdb")), resource, 0});
        if (clsKiv* k = kiv.reader()->mKiv()) {
            QObject::connect(k, &clsKiv::SentString, &kiv, [this](const QString& t) { sent << t; });
        }
        kiv.RefreshSetup();
        sent.clear();
        if (SimController* s = sim())
            s->setClock(&simClock);
        load.onRelay = [this] {
            closedAt = !load.shorted() ? -1 : closedAt < 0 ? clock.now : closedAt;
            if (SimController* s = sim()) {
                s->setShutdownDelay(shutdownAfter);
                s->setOutputShorted(load.shorted());
            }
        };
        console.onPump = [this] {
            if (onPump)
                onPump();
        };
    }
    ~ZadSimBench() { connect.Disconnect(); }
    ZadSimBench(const ZadSimBench&) = delete;
    ZadSimBench& operator=(const ZadSimBench&) = delete;

    SimController* sim()
    {
        const clsKiv* k = kiv.reader() ? kiv.reader()->mKiv() : nullptr;
        return k ? SimLink::of(*k) : nullptr;
    }
    // A query answered by the controller, past the engine.
    QString ask(const QString& query)
    {
        kiv.link()->Wr(query);
        return kiv.link()->Rd().trimmed();
    }
    // The first command sent that starts with head, and its place.
    qsizetype sentAt(const QString& head) const
    {
        for (qsizetype i = 0; i < sent.size(); ++i)
            if (sent[i].startsWith(head))
                return i;
        return -1;
    }
    std::string sentText() const { return sent.join(QStringLiteral(" | ")).toStdString(); }

    // Run > Step on one row of the console: that row's step alone.
    void runStep(int row, ZadEngine::StepProc proc) { runStepAlone(engine, console, row, std::move(proc)); }
    // Start on the rows first to last (the others unchecked).
    void runRows(int first, int last)
    {
        for (int r = 1; r <= 16; ++r)
            console.states[size_t(r)] = r >= first && r <= last ? StepRowState::Checked : StepRowState::Unchecked;
        engine.RunTests(short(first), short(last));
    }
    QString reportText() { return report.content().textDocument().toPlainText(); }
    QString dataText() { return data.content().textDocument().toPlainText(); }
};

// A demo controller with the given number of amplifiers (1: form 1 only;
// 3: forms 1, 2 and 3).
inline QString controllerWithAmplifiers(int amplifiers)
{
    QString text = DemoControllers::source(QStringLiteral("KIV-7"));
    text.replace(QStringLiteral("Amplifiers = 3"), QStringLiteral("Amplifiers = %1").arg(amplifiers));
    return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("forms")) + QStringLiteral("/KIV-7.mdb"));
}
