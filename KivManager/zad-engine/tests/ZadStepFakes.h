#pragma once

// The bench's instruments for the steps: the load panel (its relays, its
// meter routing), the multimeter (its reading caption comes from a function
// of the routed phase and the function chosen; it can report an error as
// the window does), the digitizer and its meter with their captions and
// captures, the controller meter's angles, the oscillator's program table
// and the console's graph. Routing, set-ups and commands go into one log,
// in order; the load's relays into a log of their own.

#include "ZadFakes.h"

#include "KivError.h"
#include "NumberText.h"

#include <QImage>
#include <QMap>
#include <QStringList>
#include <array>
#include <functional>

struct ZadStepLog {
    QStringList lines;
    void add(const QString& line) { lines << line; }
    QStringList take()
    {
        const QStringList out = lines;
        lines.clear();
        return out;
    }
};

// A load panel that keeps its controls' values and records, in order,
// every relay the steps switch ("R7+", "R7-", "C0+", "N-", ...) in `log`,
// and its meter routing and switches in the step log when it has one. A
// relay listed in failOn fails as the panel's port would.
class FakeLoadPanel : public ZadLoad {
public:
    explicit FakeLoadPanel(ZadStepLog* steps = nullptr) : mSteps(steps) {}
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
    // Runs after every relay switched (the bench's short on the source).
    std::function<void()> onRelay;

    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Fake load"); }

    int contactor() const override { return contactorOption; }
    void setContactor(int option) override { optContactor_Click(option); }
    void optContactor_Click(int option) override
    {
        contactorOption = option;
        resistors.fill(false);
        capacitors.fill(false);
        neutralOn = true;
        log << QStringLiteral("K%1").arg(option);
        if (onRelay)
            onRelay();
    }
    bool loadOnOff() const override { return power; }
    void setLoadOnOff(bool on) override { power = on; }
    int range(int c) const override { return ranges.at(size_t(c)); }
    void setRange(int c, int index) override { ranges.at(size_t(c)) = index; }
    double volts(int c) const override { return voltsOf.at(size_t(c)); }
    void setVolts(int c, double v) override { voltsOf.at(size_t(c)) = v; }
    QString ampsText(int c) const override { return amps.at(size_t(c)); }
    void setAmpsText(int c, const QString& t) override { amps.at(size_t(c)) = t; }
    void txtAmps_LostFocus(int c) override
    {
        const double a = KivText::parseInvariant(amps.at(size_t(c))).value_or(0);
        ohms.at(size_t(c)) = a != 0 ? KivText::formatInvariant(voltsOf.at(size_t(c)) / a, u"0.000")
                                    : QStringLiteral("8000");
    }
    QString ohmsText(int c) const override { return ohms.at(size_t(c)); }
    bool resistor(int k) const override { return resistors.at(size_t(k)); }
    void setResistor(int k, bool on) override { switchRelay(QStringLiteral("R%1").arg(k), resistors.at(size_t(k)), on); }
    bool capacitor(int i) const override { return capacitors.at(size_t(i)); }
    void setCapacitor(int i, bool on) override { switchRelay(QStringLiteral("C%1").arg(i), capacitors.at(size_t(i)), on); }
    bool isolation() const override { return isolationOn; }
    void setIsolation(bool on) override { route("isolation", isolationOn, on); }
    bool chassis() const override { return chassisOn; }
    void setChassis(bool on) override { route("chassis", chassisOn, on); }
    bool neutral() const override { return neutralOn; }
    void setNeutral(bool on) override
    {
        bool routed = neutralOn;
        route("neutral", routed, on);
        switchRelay(QStringLiteral("N"), neutralOn, on);
    }
    bool dcOffset() const override { return dcOffsetOn; }
    void setDcOffset(bool on) override { route("dc offset", dcOffsetOn, on); }
    void setSense(int index) override { sense = index; }
    void setHpPhase(int index) override
    {
        hpPhase = index;
        if (mSteps)
            mSteps->add(QStringLiteral("load hp phase %1").arg(index));
    }
    QString GetConfiguration() const override { return QStringLiteral("Contactor: %1").arg(contactorOption); }
    // A short relay (7, 15, 23) is closed.
    bool shorted() const { return resistors[7] || resistors[15] || resistors[23]; }

private:
    void switchRelay(const QString& name, bool& relay, bool on)
    {
        const QString entry = name + (on ? u'+' : u'-');
        if (failOn.contains(entry))
            throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("Port write failed: ") + entry);
        relay = on;
        log << entry;
        if (onRelay)
            onRelay();
    }
    void route(const char* what, bool& flag, bool on)
    {
        flag = on;
        if (mSteps)
            mSteps->add(QStringLiteral("load %1 %2").arg(QLatin1String(what)).arg(on ? 1 : 0));
    }
    ZadStepLog* mSteps;
};

// The multimeter: each measurement shows reading(function, routed phase)
// as its caption; `fail` makes a measurement report that text as the
// window's error instead (the console keeps it for the run).
class FakeStepMeter : public ZadMultimeter {
public:
    FakeStepMeter(ZadStepLog& log, const FakeLoadPanel& load) : mLog(log), mLoad(load) {}
    // The console whose messages a measurement lets through and which
    // keeps the window's error (set before the first measurement).
    ZadFakeConsole* console = nullptr;
    std::function<QString(int function, int phase)> reading = [](int, int) { return QStringLiteral("0.0"); };
    QString fail;
    QString caption = QStringLiteral("0.0");
    int function = 0;

    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Meter"); }
    void setFunction(int index) override
    {
        if (index != function)
            mLog.add(QStringLiteral("hp function %1").arg(index));
        function = index;
    }
    void cmdMeasure_Click() override
    {
        mLog.add(QStringLiteral("hp measure"));
        console->pumpEvents();
        if (!fail.isEmpty()) {
            console->errors[ZadInstrumentKind::Hp] = fail;
            return;
        }
        caption = reading(function, mLoad.hpPhase + 1);
    }
    QString lblResult() const override { return caption; }

private:
    ZadStepLog& mLog;
    const FakeLoadPanel& mLoad;
};

class FakeStepGraph : public ZadPhaseGraph {
public:
    std::array<std::vector<float>, 4> plots;
    std::array<bool, 4> plotShown{true, true, true, true};
    std::array<double, 4> cursors{};
    std::array<bool, 4> cursorShown{};
    void setSampleAxisMaximum(double) override {}
    void setPlot(int p, const std::vector<float>& y) override { plots.at(size_t(p)) = y; }
    void setPlotVisible(int p, bool v) override { plotShown.at(size_t(p)) = v; }
    QRgb plotColour(int p) const override { return qRgb(50 * p, 0, 0); }
    void setCursor(int c, double y) override { cursors.at(size_t(c)) = y; }
    void setCursorVisible(int c, bool v) override { cursorShown.at(size_t(c)) = v; }
    QImage picture() const override
    {
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::white);
        return img;
    }
};

// The digitizer's set-up as the steps leave it; its entries, lists and
// form also go into the step log.
class FakeDigitizer : public ZadDigitizer {
public:
    explicit FakeDigitizer(ZadStepLog& log) : mLog(log) {}
    std::array<QString, 8> entries;
    int form = -1, capture = 0;
    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Fake digitizer"); }
    void SetStandardSettings() override {}
    QString txt(int i) const override { return entries.at(size_t(i)); }
    void setTxt(int i, const QString& t) override
    {
        entries.at(size_t(i)) = t;
        mLog.add(QStringLiteral("daq txt %1 %2").arg(i).arg(t));
    }
    void setCboForm(int i) override
    {
        form = i;
        mLog.add(QStringLiteral("daq form %1").arg(i));
    }
    void setNumMaxHarm(int v) override { mLog.add(QStringLiteral("daq max harmonic %1").arg(v)); }
    QString lbl(int i) const override { return i == 19 ? QStringLiteral("Samples in Graph: 20000") : QString(); }
    QString GetConfigShort() const override { return {}; }
    QString GetConfigDetail() const override { return {}; }
    void chooseCaptureItem(CaptureList list, int index) override
    {
        mLog.add(QStringLiteral("daq list %1 %2").arg(int(list)).arg(index));
    }
    void setCboCapture(int index) override { capture = index; }
    QStringList cboApkItems() const override
    {
        return {QStringLiteral("200"), QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("25")};
    }

private:
    ZadStepLog& mLog;
};

// The digitizer's meter: its grid (`grid`, or `cell` for the whole grid),
// angles and sync caption, the peaks GetMinMax finds; captures counted
// (onCapture runs in each, a failing capture throws from it), the short's
// RMS current and peak cursors as the test sets them.
class FakeDigitizerMeter : public ZadDigitizerMeter {
public:
    explicit FakeDigitizerMeter(ZadStepLog& log) : mLog(log) {}
    QMap<QPair<int, int>, QString> grid;
    std::function<QString(int row, int column)> cell;
    std::array<QString, 3> voltAngles{QStringLiteral("0.0"), QStringLiteral("120.0"), QStringLiteral("240.0")};
    QString sync = QStringLiteral("-1.5");
    std::array<std::pair<float, float>, 4> peaks{};
    std::array<bool, 3> volts{}, amps{};
    int captures = 0;
    std::function<void()> onCapture;
    float rms = 100, peak1 = 150, peak2 = -150;
    double axisMin = 0, axisMax = 0;

    void mnuMeterVoltsAmps_Click() override { mLog.add(QStringLiteral("daq meter VI")); }
    void mnuMeterWave_Click() override { mLog.add(QStringLiteral("daq meter WAVE")); }
    void RefreshVoltsAmps() override { mLog.add(QStringLiteral("daq meter refresh")); }
    int gridRows() const override { return 17; }
    QString gridVI(int r, int c) const override { return cell ? cell(r, c) : grid.value({r, c}); }
    QString lblVoltPhase(int p) const override { return voltAngles.at(size_t(p)); }
    QString lblAmpPhase(int) const override { return {}; }
    QString lblSync() const override { return sync; }
    void setCkbVolts(int p, bool on) override { volts.at(size_t(p)) = on; }
    void setCkbAmps(int p, bool on) override { amps.at(size_t(p)) = on; }
    QString ckbVoltsCaption(int p) const override { return QStringLiteral("Phase ") + QChar(u'A' + p); }
    QRgb ckbVoltsColor(int p) const override { return qRgb(0, 0, 10 * p); }
    QRgb ckbAmpsColor(int) const override { return 0; }
    void setWindowSize(int, int) override {}
    QImage graphImage() const override
    {
        QImage img(8, 6, QImage::Format_RGB32);
        img.fill(Qt::black);
        return img;
    }
    void RefreshWaveforms() override
    {
        mLog.add(QStringLiteral("daq meter waveforms"));
        ++captures;
        if (onCapture)
            onCapture();
    }
    void GetMinMax(int channel, float& minPeak, float& maxPeak) override
    {
        minPeak = peaks.at(size_t(channel)).first;
        maxPeak = peaks.at(size_t(channel)).second;
    }
    void showPeakCursors(float, float, QRgb) override {}
    void CalcRmsAmps(int, float, float& r) override { r = rms; }
    float cursorY(const QString& cursor) const override { return cursor == QLatin1String("Peak1") ? peak1 : peak2; }
    void setAmpsAxis(double minimum, double maximum) override
    {
        axisMin = minimum;
        axisMax = maximum;
    }

private:
    ZadStepLog& mLog;
};

// The controller meter: the angles of its last capture, by kind and phase;
// its volts and amps table (`cell`, four rows and columns as shown).
class FakeStepKivMeter : public ZadKivMeter {
public:
    explicit FakeStepKivMeter(ZadStepLog& log) : mLog(log) {}
    std::array<std::array<float, 3>, 2> angles{{{0, 120, 240}, {0, 120, 240}}};
    std::function<QString(int row, int column)> cell;
    void mnuMeterVoltsAmps_Click() override {}
    void mnuMeterWave_Click() override { mLog.add(QStringLiteral("kiv meter WAVE")); }
    void RefreshVoltsAmps(bool) override { mLog.add(QStringLiteral("kiv meter refresh")); }
    QString gridVI(int r, int c) const override { return cell ? cell(r, c) : QString(); }
    int rowCount() const override { return 4; }
    int columnCount() const override { return 4; }
    bool rowHidden(int) const override { return false; }
    QString cellText(int r, int c) const override { return gridVI(r, c); }
    QString mVIData() const override { return {}; }
    void RefreshWaveforms() override { mLog.add(QStringLiteral("kiv meter waveforms")); }
    void setCkbVoltPhase(int, bool) override {}
    void setCkbAmpPhase(int, bool) override {}
    float GetPhaseAngle(int kind, int phase, QRgb& colour) const override
    {
        colour = 0;
        return angles.at(size_t(kind)).at(size_t(phase));
    }
    void setWindowSize(int, int) override {}
    QImage graphImage() const override { return {}; }

private:
    ZadStepLog& mLog;
};

// The oscillator: what it was sent, in order.
class FakeStepOsc : public ZadOscillator {
public:
    explicit FakeStepOsc(ZadStepLog& log) : mLog(log) {}
    std::array<bool, 2> relays{};
    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Osc"); }
    bool relay(int i) const override { return relays.at(size_t(i)); }
    void setRelay(int i, bool on) override
    {
        relays.at(size_t(i)) = on;
        mLog.add(QStringLiteral("osc relay %1 %2").arg(i).arg(on ? 1 : 0));
    }
    QString GetConfigDetail() const override { return {}; }
    // The volts each phase is programmed to.
    std::array<float, 4> volts{};
    bool voltsLinked = true;
    void LinkColumn(int t, int c, bool l) override
    {
        if (c == 1)
            voltsLinked = l;
        mLog.add(QStringLiteral("osc link %1 %2 %3").arg(t).arg(c).arg(l));
    }
    void UpdateTableField(int t, int r, int c, const QString& v) override
    {
        mLog.add(QStringLiteral("osc cell %1 %2 %3 %4").arg(t).arg(r).arg(c).arg(v));
        if (c == 1)
            for (int p = 1; p <= 3; ++p)
                if (p == r || voltsLinked)
                    volts.at(size_t(p)) = v.toFloat();
    }
    void setFrequencyText(const QString& t) override { mLog.add(QStringLiteral("osc freq ") + t); }

private:
    ZadStepLog& mLog;
};

class ZadStepConsole : public ZadFakeConsole {
public:
    using ZadFakeConsole::ZadFakeConsole;
    FakeStepGraph graph;
    ZadPhaseGraph* phaseGraph() override { return &graph; }
};

// Every instrument of the bench, reporting into one log.
struct ZadStepInstruments {
    ZadStepLog log;
    FakeLoadPanel load{&log};
    FakeStepMeter meter{log, load};
    FakeDigitizer daq{log};
    FakeDigitizerMeter daqMeter{log};
    FakeStepKivMeter kivMeter{log};
    FakeStepOsc osc{log};
    ZadFakeSessionView session;
};

// A run wired to a fixture's console, documents, clock, instruments and
// model record (members of these names).
template <class Fixture> ZadWiring stepWiring(Fixture& f)
{
    ZadWiring w{&f.console, &f.data, &f.report, &f.clock};
    w.load = &f.load;
    w.digitizer = &f.daq;
    w.digitizerMeter = &f.daqMeter;
    w.multimeter = &f.meter;
    w.kivMeter = &f.kivMeter;
    w.oscillator = &f.osc;
    w.model = &f.model;
    w.session = &f.session;
    return w;
}

// The engine wired to the step bench, with both documents in memory.
struct ZadStepFixture : ZadStepInstruments {
    ZadFakeClock clock;
    ZadStepConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ZadFakeModel model;
    ZadEngine engine{wiring()};

    ZadStepFixture()
    {
        console.engine = &engine;
        meter.console = &console;
    }
    ZadWiring wiring() { return stepWiring(*this); }
    // Runs `body` as step `step` of a run of that row alone.
    void runStep(int step, std::function<void(ZadEngine&)> body)
    {
        for (int r = 1; r <= 16; ++r)
            console.states[size_t(r)] = r == step ? StepRowState::Checked : StepRowState::Unchecked;
        engine.setStep(step, std::move(body));
        engine.RunTests(short(step), short(step));
    }
    QString reportText() { return report.content().textDocument().toPlainText(); }
    QString dataText() { return data.content().textDocument().toPlainText(); }
};
