/*
 * Stands in for the station's load, digitizer and meter so that load steps can run against a
 * simulated controller without hardware. A step drives the engine, which switches relays on the
 * fake panel and reads back values the test planted in the meter. The bench ties them together: at
 * each pump of the console it looks at the panel's short relays, times them on the run's clock,
 * and raises the controller's shutdown signal, which sets the engine's shutdown flag. Tests then
 * judge a step by the relay log, the stored settings and the capture count.
 */
#pragma once

#include "KivError.h"
#include "NumberText.h"
#include "ZadInterfaces.h"
#include "ZadKivBench.h"

#include <QImage>

#include <QMap>
#include <QStringList>
#include <array>
#include <functional>

// A load panel that keeps its controls' values and records, in order,
// every relay the steps switch ("R7+", "R7-", "C0+", "N-", ...). A relay
// listed in failOn fails as the panel's port would.
class FakeLoadPanel : public ZadLoad {
public:
    QStringList log;
    QStringList failOn;
    std::array<bool, 24> resistors{};
    std::array<bool, 3> capacitors{};
    std::array<int, 3> ranges{};
    std::array<double, 3> voltsOf{};
    std::array<QString, 3> amps, ohms;
    int contactorOption = 0;
    bool power = false, isolationOn = false, chassisOn = false, neutralOn = true, dcOffsetOn = false;
    int sense = 1, hpPhase = 0;

    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Fake load"); }

    int contactor() const override { return contactorOption; }
    void setContactor(int option) override { optContactor_Click(option); }
    void optContactor_Click(int option) override
    {
        // Choosing a contactor opens every resistor and capacitor and puts the neutral back on
        // without going through switchRelay. With R7 closed, option 1 therefore logs only "K1", no
        // "R7-", and failOn cannot make it fail.
        contactorOption = option;
        resistors.fill(false);
        capacitors.fill(false);
        neutralOn = true;
        log << QStringLiteral("K%1").arg(option);
    }
    bool loadOnOff() const override { return power; }
    void setLoadOnOff(bool on) override { power = on; }
    // Channels run from 0 to 2. The checked at() throws on any other index, a negative one
    // included, since the cast turns it into a huge number.
    int range(int c) const override { return ranges.at(size_t(c)); }
    void setRange(int c, int index) override { ranges.at(size_t(c)) = index; }
    double volts(int c) const override { return voltsOf.at(size_t(c)); }
    void setVolts(int c, double v) override { voltsOf.at(size_t(c)) = v; }
    QString ampsText(int c) const override { return amps.at(size_t(c)); }
    void setAmpsText(int c, const QString& t) override { amps.at(size_t(c)) = t; }
    void txtAmps_LostFocus(int c) override
    {
        // The ohms are worked out only here, so new volts or amps leave the old ohms standing
        // until this runs. 120 volts and "10" amps give "12.000"; zero, empty or unreadable amps
        // take the "8000" branch, which avoids a division by zero.
        const double a = KivText::parseInvariant(amps.at(size_t(c))).value_or(0);
        ohms.at(size_t(c)) = a != 0 ? KivText::formatInvariant(voltsOf.at(size_t(c)) / a, u"0.000")
                                    : QStringLiteral("8000");
    }
    QString ohmsText(int c) const override { return ohms.at(size_t(c)); }
    bool resistor(int k) const override { return resistors.at(size_t(k)); }
    void setResistor(int k, bool on) override { switchRelay(QStringLiteral("R%1").arg(k), resistors.at(size_t(k)), on); }
    bool capacitor(int i) const override { return capacitors.at(size_t(i)); }
    void setCapacitor(int i, bool on) override { switchRelay(QStringLiteral("C%1").arg(i), capacitors.at(size_t(i)), on); }
    // Isolation, chassis and DC offset, like the power switch, are plain state: they leave no log
    // entry and failOn does not reach them.
    bool isolation() const override { return isolationOn; }
    void setIsolation(bool on) override { isolationOn = on; }
    bool chassis() const override { return chassisOn; }
    void setChassis(bool on) override { chassisOn = on; }
    bool neutral() const override { return neutralOn; }
    void setNeutral(bool on) override { switchRelay(QStringLiteral("N"), neutralOn, on); }
    bool dcOffset() const override { return dcOffsetOn; }
    void setDcOffset(bool on) override { dcOffsetOn = on; }
    void setSense(int index) override { sense = index; }
    void setHpPhase(int index) override { hpPhase = index; }
    QString GetConfiguration() const override { return QStringLiteral("Contactor: %1").arg(contactorOption); }

private:
    void switchRelay(const QString& name, bool& relay, bool on)
    {
        // The sign is part of the name matched in failOn, so listing "R7+" fails the closing of R7
        // while "R7-" still works.
        const QString entry = name + (on ? u'+' : u'-');
        // Thrown before the relay and the log change: a failed switch keeps the old state and
        // leaves no entry. A switch to the state the relay already has is still logged.
        if (failOn.contains(entry))
            throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("Port write failed: ") + entry);
        relay = on;
        log << entry;
    }
};

// The digitizer's set-up as the steps leave it.
class FakeDigitizer : public ZadDigitizer {
public:
    std::array<QString, 8> entries;
    // A form of -1 shows that no step has chosen one; capture starts at 0, so choosing 0 cannot be
    // told from choosing nothing.
    int form = -1, capture = 0;
    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Fake digitizer"); }
    void setCboForm(int index) override { form = index; }
    void setTxt(int index, const QString& text) override { entries.at(size_t(index)) = text; }
    void setCboCapture(int index) override { capture = index; }
    QStringList cboApkItems() const override
    {
        return {QStringLiteral("200"), QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("25")};
    }
};

// The digitizer's meter: readings set by the test, captures counted, the
// short's RMS current and peaks as the test sets them. onCapture runs in
// every RefreshWaveforms (a failing capture throws from it).
class FakeDigitizerMeter : public ZadDigitizerMeter {
public:
    // Keyed by row and column and read live by gridVI; a cell the test did not fill reads as an
    // empty string.
    QMap<QPair<int, int>, QString> cells;
    int captures = 0;
    std::function<void()> onCapture;
    float rms = 100, peak1 = 150, peak2 = -150;
    double axisMin = 0, axisMax = 0;
    QStringList views;
    void mnuMeterVoltsAmps_Click() override { views << QStringLiteral("VI"); }
    void mnuMeterWave_Click() override { views << QStringLiteral("WAVE"); }
    void RefreshVoltsAmps() override {}
    void RefreshWaveforms() override
    {
        // Counted before the callback, so a capture that throws is counted too, and a callback can
        // fail just the second one by testing for captures == 2.
        ++captures;
        if (onCapture)
            onCapture();
    }
    QString gridVI(int row, int column) const override { return cells.value({row, column}); }
    // The channel is ignored: every one reports the same RMS current.
    void CalcRmsAmps(int, float, float& r) override { r = rms; }
    float cursorY(const QString& cursor) const override
    {
        // Any cursor name but "Peak1" yields the second peak.
        return cursor == QLatin1String("Peak1") ? peak1 : peak2;
    }
    void setAmpsAxis(double minimum, double maximum) override
    {
        axisMin = minimum;
        axisMax = maximum;
    }
    void setWindowSize(int, int) override {}
    QImage graphImage() const override
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }
};

// Run > Step on one row of the console: that row's step alone.
inline void runStepAlone(ZadEngine& engine, ZadFakeConsole& console, int row, ZadEngine::StepProc proc)
{
    // Row 1 is set after the fill, which would otherwise clear it. The row under test stays
    // unchecked unless it is row 1; it is picked through console.current.
    console.states.fill(StepRowState::Unchecked);
    console.states[1] = StepRowState::AlwaysRun;
    engine.setStep(row, std::move(proc));
    console.current = row;
    engine.StepCurrentRow();
}

// A run's engine over the controller simulator with the fake load panel
// and digitizer; the controller reports its shutdown `shutdownAfter`
// seconds of the run's clock after a short relay closed (never when
// negative), as its status event does.
struct LoadStepBench {
    ZadFakeClock clock;
    ZadKivConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ControllerEngine kiv;
    EngineConnect connect{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    LinkControls controls{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    ZadFakeModel model;
    FakeLoadPanel load;
    FakeDigitizer daq;
    FakeDigitizerMeter meter;
    // Built after the members whose addresses wiring() takes; keep it below them.
    ZadEngine engine{wiring()};
    double shutdownAfter = 0.12;
    // Negative means no short is closed, which relies on the run's clock never being negative.
    double closedAt = -1;
    std::function<void()> onPump;

    explicit LoadStepBench(const QString& resource)
    {
        console.engine = &engine;
        console.kiv = &kiv;
        kiv.session().mode = 2;
        kiv.session().editable = true;
        // The reader must be in place before the shutdown signal is connected to it below.
        kiv.setReader(std::make_unique<LinkReader>());
        kiv.setControls(&controls);
        QObject::connect(kiv.reader(), &SessionReader::ShutDown, &kiv, [this](int status) {
            if (status)
                engine.mKivShutdown = true;
        });
        const QString folder = TestEnv::freshFolder(QStringLiteral("loadsteps"));
        connect.Connect({QStringLiteral("cache.mdb"), QDir(folder).filePath(QStringLiteral("cache.mdb")), resource, 0});
        kiv.RefreshSetup();
        console.onPump = [this] {
            const bool shorted = load.resistor(7) || load.resistor(15) || load.resistor(23);
            // Opening the shorts restarts the timing. A short first seen at 10.0 with a delay of
            // 0.12 does nothing at 10.1 and raises the shutdown at 10.2. The engine's flag keeps
            // later pumps from raising it again while it stays set.
            if (!shorted)
                closedAt = -1;
            else if (closedAt < 0)
                closedAt = clock.now;
            else if (shutdownAfter >= 0 && clock.now - closedAt >= shutdownAfter && !engine.mKivShutdown)
                emit kiv.reader()->ShutDown(1);
            // The test's hook runs last, so it already sees a shutdown raised in this same pump.
            if (onPump)
                onPump();
        };
    }
    // Disconnects while the console and the other members that the report callbacks use still
    // exist.
    ~LoadStepBench() { connect.Disconnect(); }

    ZadWiring wiring()
    {
        ZadWiring w{&console, &data, &report, &clock};
        w.load = &load;
        w.digitizer = &daq;
        w.digitizerMeter = &meter;
        w.model = &model;
        return w;
    }

    void runStep(int row, ZadEngine::StepProc proc) { runStepAlone(engine, console, row, std::move(proc)); }
    // Dereferences the session's controller, so it needs one to be present.
    SimController* sim() { return SimLink::of(*kiv.reader()->mKiv()); }
    // A query answered by the controller, past the engine.
    QString ask(const QString& query)
    {
        kiv.link()->Wr(query);
        return kiv.link()->Rd().trimmed();
    }
};

// A demo controller with the given number of amplifiers (1: form 1 only;
// 3: forms 1, 2 and 3).
inline QString controllerWithAmplifiers(int amplifiers)
{
    QString text = DemoControllers::source(QStringLiteral("KIV-7"));
    // Matches the exact text; if the source words it otherwise, nothing is replaced and the
    // amplifier count stays as it was.
    text.replace(QStringLiteral("Amplifiers = 3"), QStringLiteral("Amplifiers = %1").arg(amplifiers));
    return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("forms")) + QStringLiteral("/KIV-7.mdb"));
}
