#pragma once

// The bench every end-to-end test of the steps runs on: the run's engine
// over a real controller engine, connected as the ZAD window connects it
// (the simulator on a demo controller's file, or a loopback controller),
// its setup read, its settings and keys worked over its own link; every
// instrument of the station as a fake (ZadStepFakes.h), the program's
// kFactors page over the controller engine, a station whose KIV
// connect button disconnects and connects the controller again, the
// test's clock, both result documents in memory, a model record held in a
// map. The console records what the controller reports; every command
// written to the controller is kept, as written (raw ones too), once.
//
// The load's short relays short the simulated source's output: with the
// output on, the simulator shuts down `shutdownAfter` seconds of the run's
// clock after the short (never when negative) and reports it in its status
// byte, as the controller does.

#include "CalTables.h"
#include "CalibrationExchanges.h"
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
#include "ZadInstrumentFakes.h"
#include "ZadKFactorGrid.h"
#include "ZadProgZoCal.h"
#include "ZadStepFakes.h"
#include "clsKiv.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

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

// The digitizer's meter on the bench: every phase at the volts the load
// panel was set for, less the load's current times the output impedance
// the simulated controller has (`SimController::outputOhms`: its own
// ohms, or with ProgZo on the programmed ohms plus what its calibration
// leaves uncorrected).
class ImpedanceMeter : public FakeDigitizerMeter {
public:
    ImpedanceMeter(ZadStepLog& log, ControllerEngine& kiv, FakeLoadPanel& load, std::function<SimController*()> sim)
        : FakeDigitizerMeter(log), mKiv(kiv), mLoad(load), mSim(std::move(sim))
    {
    }
    int refreshes = 0;
    std::function<void()> onRefresh;
    void RefreshVoltsAmps() override
    {
        FakeDigitizerMeter::RefreshVoltsAmps();
        ++refreshes;
        if (onRefresh)
            onRefresh();
        SimController* sim = mSim ? mSim() : nullptr;
        const float ohms = sim ? float(sim->outputOhms()) : 0.0f;
        const int form = int(KivText::leadingNumber(mKiv.setup().currentText(0))) == 3 ? 3 : 1;
        for (int p = 1; p <= 3; ++p) {
            const int channel = form == 3 ? p - 1 : 0;
            const float volts = float(mLoad.volts(channel));
            const float amps = float(KivText::parseInvariant(mLoad.ampsText(channel)).value_or(0));
            mVolts[size_t(p)] = volts - amps * ohms;
            mAmps[size_t(p)] = amps;
        }
    }
    // Rows 1 (Vrms) and 2 (Arms) of the phases; the other rows as the base
    // fake's cells give them.
    QString gridVI(int row, int column) const override
    {
        if ((row == 1 || row == 2) && column >= 1 && column <= 3)
            return QLocale().toString(double(row == 1 ? mVolts[size_t(column)] : mAmps[size_t(column)]), 'f', 4);
        return FakeDigitizerMeter::gridVI(row, column);
    }

private:
    ControllerEngine& mKiv;
    FakeLoadPanel& mLoad;
    std::function<SimController*()> mSim;
    std::array<float, 4> mVolts{}, mAmps{};
};

// The station: the KIV connect button connects and disconnects the session.
class ReconnectingStation : public ZadFakeStation {
public:
    std::function<void(bool)> kivButton;
    void setConnectButton(ZadInstrumentKind kind, bool on) override
    {
        ZadFakeStation::setConnectButton(kind, on);
        if (kind == ZadInstrumentKind::Kiv && kivButton)
            kivButton(on);
    }
};

// Which instruments the run's engine is given: the controller and the
// model record only, every instrument of the bench, or every instrument
// with the impedance meter as the digitizer's meter.
enum class ZadBenchInstruments { None, All, AllWithImpedance };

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
    ImpedanceMeter zoMeter{log, kiv, load, [this] { return sim(); }};
    ZadKFactorGrid kFactors{[this] { return &kiv; }};
    ReconnectingStation station;
    ZadEngine engine;
    EngineConnect::Target target;
    // Every command written to the controller, as written.
    QStringList sent;
    double shutdownAfter = 0.12;
    // The simulated unit's own output impedance in ohms, at every connect
    // (the bench with the impedance meter: 0.05; else an ideal source).
    double ownOhms = 0;
    // The run's time at which a short relay closed (-1: none closed).
    double closedAt = -1;
    // Runs at each pump after the bench's own work (the user's clicks).
    std::function<void()> onPump;

    explicit ZadSimBench(const QString& resource, ZadBenchInstruments instruments = ZadBenchInstruments::All)
        : engine(wiring(instruments)),
          ownOhms(instruments == ZadBenchInstruments::AllWithImpedance ? 0.05 : 0.0)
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
        target = {QStringLiteral("cache.mdb"), QDir(folder).filePath(QStringLiteral("cache.mdb")), resource, 0};
        station.kivButton = [this](bool on) {
            if (on)
                connectKiv();
            else
                connect.Disconnect();
        };
        connectKiv();
        sent.clear();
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

    // Connects the controller (again), as the window's KIV button does:
    // its commands recorded, the simulator on the run's clock, its setup
    // read.
    void connectKiv()
    {
        connect.Connect(target);
        QObject::disconnect(mSentRecord);
        if (clsKiv* k = kiv.reader()->mKiv())
            mSentRecord = QObject::connect(k, &clsKiv::SentString, &kiv, [this](const QString& t) { sent << t; });
        if (SimController* s = sim()) {
            s->setClock(&simClock);
            s->setOwnOhms(ownOhms);
        }
        if (kiv.connected())
            kiv.RefreshSetup();
    }

    ZadWiring wiring(ZadBenchInstruments instruments)
    {
        if (instruments == ZadBenchInstruments::None)
            return ZadWiring{&console, &data, &report, &clock, nullptr, nullptr, nullptr, nullptr, nullptr, &model};
        ZadWiring w = stepWiring(*this);
        w.kFactors = &kFactors;
        w.station = &station;
        if (instruments == ZadBenchInstruments::AllWithImpedance)
            w.digitizerMeter = &zoMeter;
        return w;
    }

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
    // The first command sent from place `from` on that starts with head,
    // and its place (-1: none).
    qsizetype sentAt(const QString& head, qsizetype from = 0) const
    {
        for (qsizetype i = from; i < sent.size(); ++i)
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

private:
    QMetaObject::Connection mSentRecord;
};

// The controller (a loopback one) falls silent once it is reset
// ("PROG:DEL:ALL" sent) and never answers again; from then on every pump
// of the run presses Cancel.
template <class Controller> void silentAfterTheReset(ZadSimBench& b, Controller& controller)
{
    QObject::connect(b.kiv.reader()->mKiv(), &clsKiv::SentString, &b.kiv, [&controller](const QString& t) {
        if (t == QLatin1String("PROG:DEL:ALL"))
            controller.silent = true;
    });
    b.onPump = [&b, &controller] {
        if (controller.silent)
            b.engine.cmdCancel_Click();
    };
}

// Every form's fields of the load steps (8 to 12), forms 1 to 3: the
// volts set (`volts` of the form), the regulation with external sense, and
// at each test frequency the THD and regulation limits, direct and through
// the transformer.
inline void addFormLoadFields(QMap<QString, QString>& f, const std::function<QString(int)>& volts, const QString& thd,
                              const QString& regulation)
{
    for (int form = 1; form <= 3; ++form) {
        const QString n = QStringLiteral("Form %1 ").arg(form);
        f[n + "Volt Set"] = volts(form);
        f[n + "Ext Sense Reg"] = regulation;
        for (const char* hz : {"50", "400", "1000", "4000"}) {
            f[n + "Direct " + hz + "Hz Thd"] = thd;
            f[n + "Direct " + hz + "Hz Reg"] = regulation;
            f[n + "Xfmr " + hz + "Hz Thd"] = thd;
            f[n + "Xfmr " + hz + "Hz Reg"] = regulation;
        }
    }
}

// A demo controller with the given number of amplifiers (1: form 1 only;
// 3: forms 1, 2 and 3).
inline QString controllerWithAmplifiers(int amplifiers)
{
    QString text = DemoControllers::source(QStringLiteral("KIV-7"));
    text.replace(QStringLiteral("Amplifiers = 3"), QStringLiteral("Amplifiers = %1").arg(amplifiers));
    return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("forms")) + QStringLiteral("/KIV-7.mdb"));
}
