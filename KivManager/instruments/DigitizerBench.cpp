#include "DigitizerBench.h"

#include "DigitalIoBoard.h"
#include "KivError.h"
#include "NumberText.h"
#include "SimController.h"
#include "SimProgramZero.h"
#include "SimStore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kCapacitorFarads = 40e-6;
constexpr double kReferenceVolts = 5.0;

QString source() { return QStringLiteral("Daq6133"); }

[[noreturn]] void fail(const QString& text)
{
    throw KivError(KivErr::BadData, source(), text);
}

// The fractional part, always from 0 up to 1.
double frac(double x) { return x - std::floor(x); }

// A number of the simulator's store: the first row's field (0 when the
// table, the field or a number is missing).
double stored(SimStore& store, QStringView table, QStringView field)
{
    try {
        return KivText::parseInvariant(store.readFirst(table, field)).value_or(0.0);
    } catch (const std::exception&) {
        return 0;
    }
}

// The impedance the output shows its load, in ohms: the unit's own with
// ProgZo off; with it on, the programmed ohms plus what the calibration of
// the form (direct) or of the transformer ratio leaves of the unit's own.
double outputOhms(SimController& controller, const SimProgramZero& program, double ownOhms)
{
    SimStore& store = *controller.store();
    if (stored(store, u"Setup", u"ProgZo State") != 1)
        return ownOhms;
    const double programmed = stored(store, u"Setup", u"ProgZo Value");
    double calibration = 0;
    if (SimTable* t = store.table(u"ProgZo"); t && t->rowCount() > 0) {
        const auto field = [&](int f) {
            return f < t->fieldCount() && t->value(0, f).isValid() && !t->value(0, f).isNull()
                       ? KivText::parseInvariant(t->text(0, f)).value_or(0.0)
                       : 0.0;
        };
        const int form = std::clamp(int(program.number("FORM")), 1, 3);
        if (program.text("COUPL").trimmed().toUpper() == QLatin1String("XFMR")) {
            // The transformer rows (ratio, impedance) after the three forms:
            // the last whose ratio the unit's ratio reaches, else the first.
            const double ratio = program.number("XFMRRATIO");
            calibration = field(4);
            for (int f = 3; f + 1 < t->fieldCount() && f < 9; f += 2)
                if (field(f) > 0 && ratio >= field(f))
                    calibration = field(f + 1);
        } else {
            calibration = field(form - 1);
        }
    }
    return programmed + ownOhms - calibration;
}

} // namespace

// What the bench puts out while one capture runs.
struct DigitizerBench::Scene {
    bool controller = false;
    bool on = false;
    double f = 0;
    std::array<double, 3> peak{};   // volts
    std::array<double, 3> angle{};  // radians behind the reference
    std::array<int, 3> wave{1, 1, 1};
    int form = 3;
    double thd = 0;
    double amSwing = 0, amFreq = 0;
    std::array<double, 3> ohms{};  // 0: open
    double lineOhms = 0;           // the three banks side by side (forms 1 and 2)

    // The load of phase p: its own bank in form 3, the one line otherwise.
    double loadOhms(int p) const { return form == 3 ? ohms[size_t(p)] : lineOhms; }
    std::array<double, 3> farads{};
    std::array<bool, 3> shorted{};
    bool anyShort = false;
    bool isolation = false;
    bool dcOffset = false;

    double output(int p, double t) const
    {
        if (!on || peak[size_t(p)] == 0)
            return 0;
        double a = peak[size_t(p)];
        if (amSwing != 0 && amFreq > 0)
            a += frac(t * amFreq) < 0.5 ? amSwing / 2 : -amSwing / 2;
        const double x = kTwoPi * f * t - angle[size_t(p)];
        double v = std::sin(x);
        if (wave[size_t(p)] == 3)
            v = v >= 0 ? 1.0 : -1.0;
        v += thd / 100.0 * std::sin(3.0 * x);
        return a * v;
    }
};

DigitizerBench::DigitizerBench(SimController* controller, const SimulatedLoadFixture* load, SimController* oscillator)
    : mController(controller), mLoad(load), mOscillator(oscillator)
{
}

DigitizerBench::~DigitizerBench() = default;

DigitizerIdentity DigitizerBench::connect()
{
    mConnected = false;
    if (!mConnectFailure.isEmpty())
        fail(mConnectFailure);
    mConnected = true;
    DigitizerIdentity id;
    id.idn = QStringLiteral("Simulated bench digitizer, 6 channels and sync");
    id.interfaceName = QStringLiteral("Simulated bench");
    id.serial = QStringLiteral("BENCH-0001");
    id.calibrationDue = QDate(2027, 6, 30);
    id.memory = QStringLiteral("16 MS per channel");
    id.temperature = QStringLiteral("31.0 C");
    return id;
}

DigitizerBench::Scene DigitizerBench::readScene() const
{
    Scene s;
    SimController* controller = controllerOf ? controllerOf() : mController;
    const SimProgramZero program(controller);
    if (program.valid()) {
        s.controller = true;
        s.on = controller->outputState() == 1;
        s.f = program.number("FREQ");
        s.form = int(program.number("FORM"));
        double gain = 1;
        if (program.text("COUPL").trimmed().toUpper() == QLatin1String("XFMR")) {
            const double ratio = program.number("XFMRRATIO");
            gain = ratio > 0 ? ratio : 1;
        }
        std::array<double, 3> rms{};
        for (int p = 0; p < 3; ++p) {
            rms[size_t(p)] = gain * program.number(QStringLiteral("VOLT%1").arg(p + 1).toLatin1().constData());
            s.wave[size_t(p)] = int(program.number(QStringLiteral("WAVEFORM%1").arg(p + 1).toLatin1().constData()));
        }
        SimController* oscillator = oscillatorOf ? oscillatorOf() : mOscillator;
        const SimProgramZero osc(oscillator);
        if (osc.valid() && oscillator->outputState() == 1) {
            if (osc.text("COUPL").trimmed().toUpper() == QLatin1String("XFMR")) {
                s.amSwing = settings.amSwingPerVolt * osc.number("VOLT1");
                s.amFreq = osc.number("FREQ");
            } else {
                // Each amplifier follows its phase of the AUX signal; in
                // form 2 the two in opposition make twice that line to line.
                for (int p = 0; p < 3; ++p)
                    rms[size_t(p)] = settings.auxGain / settings.auxDivider *
                                     osc.number(QStringLiteral("VOLT%1").arg(p + 1).toLatin1().constData());
                if (s.form == 2)
                    rms[0] *= 2;
            }
        }
        const double delay = settings.syncDelayDegrees * std::numbers::pi / 180.0;
        if (s.form == 2) {
            s.peak = {rms[0] / 2 * std::numbers::sqrt2, rms[0] / 2 * std::numbers::sqrt2, 0};
            s.angle = {delay, delay + std::numbers::pi, delay};
            s.wave.fill(s.wave[0]);
        } else {
            for (int p = 0; p < 3; ++p) {
                s.peak[size_t(p)] = (s.form == 1 && p > 0) ? 0 : rms[size_t(p)] * std::numbers::sqrt2;
                s.angle[size_t(p)] = delay + kTwoPi * p / 3.0;
            }
        }
        s.thd = settings.thdPercent;
    }
    if (mLoad) {
        const int port3 = mLoad->output(3);
        const int port4 = mLoad->output(4);
        const bool powered = port3 & 32;
        s.isolation = port3 & 128;
        s.dcOffset = port3 & 64;
        for (int b = 0; b < 3; ++b) {
            const int bits = mLoad->output(b);
            double fullScale = (bits & 128) ? 500.0 : 2000.0;
            double conductance = 0;
            for (int k = 0; k < 7; ++k, fullScale /= 2)
                if (bits & (1 << k))
                    conductance += 1.0 / fullScale;
            s.ohms[size_t(b)] = powered && conductance > 0 ? 1.0 / conductance : 0;
            s.farads[size_t(b)] = (port4 & (1 << b)) ? kCapacitorFarads : 0;
            s.shorted[size_t(b)] = port4 & (1 << (b + 3));
            s.anyShort = s.anyShort || s.shorted[size_t(b)];
        }
        // One line (forms 1 and 2): the panel spreads its resistors over
        // the three banks.
        double conductance = 0;
        for (double r : s.ohms)
            conductance += r > 0 ? 1.0 / r : 0.0;
        s.lineOhms = conductance > 0 ? 1.0 / conductance : 0;
    }
    // The load's current through the output's impedance: a phase loaded by
    // R keeps R / (R + Z) of its volts (forms 1 and 2: the line).
    if (s.controller) {
        const double z = outputOhms(*controller, program, settings.outputOhms);
        for (int p = 0; p < 3; ++p) {
            const double r = s.loadOhms(p);
            if (r > 0 && r + z > 0 && !s.shorted[size_t(p)])
                s.peak[size_t(p)] *= r / (r + z);
        }
    }
    return s;
}

DigitizerCapture DigitizerBench::capture(const DigitizerSetup& setup)
{
    ++mCaptures;
    mLastSetup = setup;
    if (!mConnected)
        fail(QStringLiteral("The digitizer is not connected."));
    if (!mCaptureFailure.isEmpty())
        fail(mCaptureFailure);
    if (!(setup.sampleRate > 0) || setup.samples < 2)
        fail(QStringLiteral("The capture needs a sample rate above 0 and at least 2 samples."));
    const Scene s = readScene();

    const auto decay = [&](double tau) {
        if (!s.anyShort || tau < settings.shutdownSeconds)
            return 1.0;
        return std::exp(-(tau - settings.shutdownSeconds) / std::max(settings.shutdownDecaySeconds, 1e-9));
    };
    const auto amps = [&](int p, double t, double d) {
        if (!s.on)
            return 0.0;
        double i = 0;
        const double r = s.loadOhms(p);
        if (s.form == 2) {
            if (p < 2 && r > 0)
                i = (s.output(0, t) - s.output(1, t)) / r * (p == 0 ? 1 : -1);
        } else if (r > 0) {
            i = s.output(p, t) / r;
        }
        if (s.farads[size_t(p)] > 0) {
            const double h = 1e-6;
            i += s.farads[size_t(p)] * (s.output(p, t + h) - s.output(p, t - h)) / (2 * h);
        }
        if (s.shorted[size_t(p)] && s.f > 0)
            i += settings.shortPeakAmps * std::sin(kTwoPi * s.f * t - s.angle[size_t(p)]);
        return i * d;
    };
    const auto reference = [&](double t) {
        return s.controller && s.f > 0 && frac(t * s.f) < 0.5 ? kReferenceVolts : 0.0;
    };
    const auto volts = [&](int p, double t, double d) {
        double v = s.output(p, t) * d;
        if (s.isolation)
            v *= settings.isolationFactor;
        if (s.dcOffset)
            v += settings.dcOffsetVolts;
        return v;
    };
    const auto channel = [&](int c, double t, double d) {
        if (c == 6)
            return reference(t);
        return c % 2 == 0 ? volts(c / 2, t, d) : amps(c / 2, t, d);
    };

    // The trigger: the sync source rising through the threshold, within two
    // cycles of the output (a tenth of a second without one).
    const int src = std::clamp(setup.syncSource, 0, 6);
    const double span = s.f > 0 ? 2.0 / s.f : 0.1;
    const double step = std::min(1.0 / setup.sampleRate, span / 4000.0);
    double t0 = -1;
    double before = channel(src, -step, 1.0);
    for (double t = 0; t <= span; t += step) {
        const double now = channel(src, t, 1.0);
        if (before < setup.threshold && now >= setup.threshold) {
            t0 = t;
            break;
        }
        before = now;
    }
    static const char* const kSources[] = {"Va", "Ia", "Vb", "Ib", "Vc", "Ic", "CR"};
    if (t0 < 0)
        fail(QStringLiteral("No trigger: %1 did not rise through the threshold %2.")
                 .arg(QString::fromLatin1(kSources[src]), KivText::generalText(setup.threshold)));

    DigitizerCapture out;
    out.sampleRate = setup.sampleRate;
    const int n = setup.samples;
    for (auto& c : out.channels)
        c.resize(n);
    out.sync.resize(n);
    for (int k = 0; k < n; ++k) {
        const double tau = k / setup.sampleRate;
        const double t = t0 + tau;
        const double d = decay(tau);
        for (int c = 0; c < DaqChannel::Count; ++c) {
            const double range = c % 2 == 0 ? setup.voltsRange : setup.ampsRange;
            out.channels[size_t(c)][k] = float(std::clamp(channel(c, t, d), -range, range));
        }
        out.sync[k] = float(reference(t));
    }
    if (setup.acCoupled) {
        for (auto& c : out.channels) {
            double sum = 0;
            for (float x : c)
                sum += x;
            const float mean = float(sum / n);
            for (float& x : c)
                x -= mean;
        }
    }
    return out;
}
