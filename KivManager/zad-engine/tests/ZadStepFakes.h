#pragma once

// A small bench for the multimeter, phase and capture steps: the load
// panel's meter routing, the multimeter (its reading caption comes from a
// function of the routed phase and the function chosen; it can report an
// error as the window does), the digitizer and its meter with their
// captions, the controller meter's angles, the oscillator's program table,
// the console's graph and the model record. Every action goes into one log,
// in order.

#include "ZadFakes.h"

#include "KivError.h"

#include <QImage>
#include <QMap>
#include <QStringList>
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

class FakeStepLoad : public ZadLoad {
public:
    explicit FakeStepLoad(ZadStepLog& log) : mLog(log) {}
    int hpPhase = 0;
    bool iso = false, chas = false, neut = true, dc = false;

    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Load"); }
    int contactor() const override { return 0; }
    void setContactor(int) override {}
    void optContactor_Click(int) override {}
    bool loadOnOff() const override { return false; }
    void setLoadOnOff(bool) override {}
    int range(int) const override { return 0; }
    void setRange(int, int) override {}
    double volts(int) const override { return 0; }
    void setVolts(int, double) override {}
    QString ampsText(int) const override { return {}; }
    void setAmpsText(int, const QString&) override {}
    void txtAmps_LostFocus(int) override {}
    QString ohmsText(int) const override { return {}; }
    bool resistor(int) const override { return false; }
    void setResistor(int, bool) override {}
    bool capacitor(int) const override { return false; }
    void setCapacitor(int, bool) override {}
    bool isolation() const override { return iso; }
    void setIsolation(bool on) override { set("isolation", iso, on); }
    bool chassis() const override { return chas; }
    void setChassis(bool on) override { set("chassis", chas, on); }
    bool neutral() const override { return neut; }
    void setNeutral(bool on) override { set("neutral", neut, on); }
    bool dcOffset() const override { return dc; }
    void setDcOffset(bool on) override { set("dc offset", dc, on); }
    void setSense(int) override {}
    void setHpPhase(int index) override
    {
        hpPhase = index;
        mLog.add(QStringLiteral("load hp phase %1").arg(index));
    }
    QString GetConfiguration() const override { return {}; }

private:
    void set(const char* what, bool& flag, bool on)
    {
        flag = on;
        mLog.add(QStringLiteral("load %1 %2").arg(QLatin1String(what)).arg(on ? 1 : 0));
    }
    ZadStepLog& mLog;
};

// The multimeter: each measurement shows reading(function, routed phase)
// as its caption; `fail` makes a measurement report that text as the
// window's error instead (the console keeps it for the run).
class FakeStepMeter : public ZadMultimeter {
public:
    FakeStepMeter(ZadStepLog& log, const FakeStepLoad& load, ZadFakeConsole& console)
        : mLog(log), mLoad(load), mConsole(console)
    {
    }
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
        mConsole.pumpEvents();
        if (!fail.isEmpty()) {
            mConsole.errors[ZadInstrumentKind::Hp] = fail;
            return;
        }
        caption = reading(function, mLoad.hpPhase + 1);
    }
    QString lblResult() const override { return caption; }

private:
    ZadStepLog& mLog;
    const FakeStepLoad& mLoad;
    ZadFakeConsole& mConsole;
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

class FakeStepDaq : public ZadDigitizer {
public:
    explicit FakeStepDaq(ZadStepLog& log) : mLog(log) {}
    std::array<QString, 8> entries;
    void Connect() override {}
    void Disconnect() override {}
    void ClearError() override {}
    QString mIdn() const override { return QStringLiteral("Daq"); }
    void SetStandardSettings() override {}
    QString txt(int i) const override { return entries.at(size_t(i)); }
    void setTxt(int i, const QString& t) override
    {
        entries.at(size_t(i)) = t;
        mLog.add(QStringLiteral("daq txt %1 %2").arg(i).arg(t));
    }
    void setCboForm(int i) override { mLog.add(QStringLiteral("daq form %1").arg(i)); }
    void setNumMaxHarm(int v) override { mLog.add(QStringLiteral("daq max harmonic %1").arg(v)); }
    QString lbl(int i) const override { return i == 19 ? QStringLiteral("Samples in Graph: 20000") : QString(); }
    QString GetConfigShort() const override { return {}; }
    QString GetConfigDetail() const override { return {}; }
    void chooseCaptureItem(CaptureList list, int index) override
    {
        mLog.add(QStringLiteral("daq list %1 %2").arg(int(list)).arg(index));
    }

private:
    ZadStepLog& mLog;
};

class FakeStepDaqMeter : public ZadDigitizerMeter {
public:
    explicit FakeStepDaqMeter(ZadStepLog& log) : mLog(log) {}
    QMap<QPair<int, int>, QString> grid;
    std::array<QString, 3> voltAngles{QStringLiteral("0.0"), QStringLiteral("120.0"), QStringLiteral("240.0")};
    QString sync = QStringLiteral("-1.5");
    // The peaks GetMinMax finds per channel.
    std::array<std::pair<float, float>, 4> peaks{};
    std::array<bool, 3> volts{}, amps{};
    void mnuMeterVoltsAmps_Click() override { mLog.add(QStringLiteral("daq meter VI")); }
    void mnuMeterWave_Click() override { mLog.add(QStringLiteral("daq meter WAVE")); }
    void RefreshVoltsAmps() override { mLog.add(QStringLiteral("daq meter refresh")); }
    int gridRows() const override { return 17; }
    // A cell's text; `cell` (when set) stands for the whole grid.
    std::function<QString(int row, int column)> cell;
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
    void RefreshWaveforms() override { mLog.add(QStringLiteral("daq meter waveforms")); }
    void GetMinMax(int channel, float& minPeak, float& maxPeak) override
    {
        minPeak = peaks.at(size_t(channel)).first;
        maxPeak = peaks.at(size_t(channel)).second;
    }
    void showPeakCursors(float, float, QRgb) override {}

private:
    ZadStepLog& mLog;
};

// The controller meter: the angles of its last capture, by kind and phase.
class FakeStepKivMeter : public ZadKivMeter {
public:
    explicit FakeStepKivMeter(ZadStepLog& log) : mLog(log) {}
    std::array<std::array<float, 3>, 2> angles{{{0, 120, 240}, {0, 120, 240}}};
    void mnuMeterVoltsAmps_Click() override {}
    void mnuMeterWave_Click() override { mLog.add(QStringLiteral("kiv meter WAVE")); }
    void RefreshVoltsAmps(bool) override {}
    QString gridVI(int, int) const override { return {}; }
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

// The model record: fields as the test gives them; a missing one is the
// database's item-not-found error.
class FakeStepModel : public ZadModelRecord {
public:
    QMap<QString, QString> fields;
    QString text(const QString& f) const override
    {
        if (!fields.contains(f))
            throw KivError(3265, f, QStringLiteral("Item not found in this collection."));
        return fields.value(f);
    }
    float number(const QString& f) const override { return ZadEngine::FieldNumber(text(f), f); }
};

class ZadStepConsole : public ZadFakeConsole {
public:
    using ZadFakeConsole::ZadFakeConsole;
    FakeStepGraph graph;
    ZadPhaseGraph* phaseGraph() override { return &graph; }
};

// The controller's values the measurement reports read (the output
// frequency of 60 Hz for the sync delay).
class FakeStepSession : public ZadSessionView {
public:
    QMap<int, QString> nums{{0, QStringLiteral("60")}};
    QString mIdn() const override { return QStringLiteral("KIV,KIV-74,1234,2.70"); }
    QString mModel() const override { return QStringLiteral("KIV-74"); }
    QString mSerialNum() const override { return QStringLiteral("SN1234"); }
    QString mSupportedForms() const override { return QStringLiteral("123"); }
    float mFirmwareRev() const override { return 2.70f; }
    bool mHasProgZo() const override { return true; }
    bool mHasPHAS1() const override { return true; }
    bool mHasCurrProt() const override { return false; }
    QString numText(int i) const override { return nums.value(i); }
    QString cboText(int) const override { return QString(); }
    QRgb lblColor(int) const override { return qRgb(0, 0, 0); }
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
struct ZadStepFixture {
    ZadFakeClock clock;
    ZadStepConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ZadStepLog log;
    FakeStepLoad load{log};
    FakeStepMeter meter{log, load, console};
    FakeStepDaq daq{log};
    FakeStepDaqMeter daqMeter{log};
    FakeStepKivMeter kivMeter{log};
    FakeStepOsc osc{log};
    FakeStepModel model;
    FakeStepSession session;
    ZadEngine engine{wiring()};

    ZadStepFixture() { console.engine = &engine; }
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

// The steps on the controller's simulator (a real controller engine, as
// the ZAD window connects it) with the small bench for the instruments.
#include "ZadKivBench.h"

class ZadStepKivConsole : public ZadKivConsole {
public:
    using ZadKivConsole::ZadKivConsole;
    FakeStepGraph graph;
    ZadPhaseGraph* phaseGraph() override { return &graph; }
};

struct ZadStepRunBench {
    ZadFakeClock clock;
    ZadStepKivConsole console{clock};
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    ControllerEngine kiv;
    EngineConnect connect{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    LinkControls controls{kiv, [this](const QString& text, long) { console.reportKiv(text); }};
    ZadStepLog log;
    FakeStepLoad load{log};
    FakeStepMeter meter{log, load, console};
    FakeStepDaq daq{log};
    FakeStepDaqMeter daqMeter{log};
    FakeStepKivMeter kivMeter{log};
    FakeStepOsc osc{log};
    ZadFakeModel model;
    FakeStepSession session;
    ZadEngine engine{wiring()};

    explicit ZadStepRunBench(const QString& resource)
    {
        console.engine = &engine;
        console.kiv = &kiv;
        kiv.session().mode = 2;
        kiv.session().editable = true;
        kiv.setReader(std::make_unique<LinkReader>());
        kiv.setControls(&controls);
        const QString folder = TestEnv::freshFolder(QStringLiteral("kiv steps"));
        connect.Connect({QStringLiteral("cache.mdb"), QDir(folder).filePath(QStringLiteral("cache.mdb")), resource, 0});
        kiv.RefreshSetup();
    }
    ~ZadStepRunBench() { connect.Disconnect(); }
    ZadWiring wiring() { return stepWiring(*this); }
    QString reportText() { return report.content().textDocument().toPlainText(); }
    QString dataText() { return data.content().textDocument().toPlainText(); }
};
