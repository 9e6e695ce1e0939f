/*
 * Synthesizes digitizer captures from a simulated controller, a second one used as oscillator, and
 * the relays of the load fixture. connect has to succeed before capture, which reads the bench
 * once into a Scene, searches for the trigger and then computes each sample as a function of time.
 * BenchLoad turns the relay codes into ohms, farads and shorts and arranges them for the output
 * form; readScene uses that to reduce the peaks under load, and capture to get the currents.
 */
#include "DigitizerBench.h"

#include "DigitalIoBoard.h"
#include "KivError.h"
#include "NumberText.h"
#include "SimController.h"
#include "SimProgramZero.h"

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
    // amSwing is in volts from the low level to the high one, amFreq in hertz; either at 0 leaves
    // the amplitude steady.
    double amSwing = 0, amFreq = 0;
    BenchLoad load;
    BenchLoad::Phases phases; // what each phase drives at the form
    double shutdownDelay = -1; // the controller's; negative: never

    // The open-circuit formula of phase p at time t, on a peak that readScene has already reduced
    // for the load. It holds for negative t too, which the trigger search and the current's slope
    // need.
    double output(int p, double t) const
    {
        if (!on || peak[size_t(p)] == 0)
            return 0;
        double a = peak[size_t(p)];
        // The modulation is a square: a swing of 10 on a peak of 170 gives 175 in the first half
        // of its cycle and 165 in the second.
        if (amSwing != 0 && amFreq > 0)
            a += frac(t * amFreq) < 0.5 ? amSwing / 2 : -amSwing / 2;
        const double x = kTwoPi * f * t - angle[size_t(p)];
        double v = std::sin(x);
        if (wave[size_t(p)] == 3)
            v = v >= 0 ? 1.0 : -1.0;
        // The distortion is a third harmonic only, sized as a percentage of the peak.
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
    // Cleared first, so that a failed reconnect leaves the board disconnected.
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
    // The rms volts each phase drives its load with (form 2: the line's).
    std::array<double, 3> driven{};
    // The callback, where one is set, takes precedence over the pointer given to the constructor,
    // and is asked again for each scene.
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
        // A running oscillator acts in one of two ways by its own coupling: with XFMR it modulates
        // the controller's amplitude, otherwise its voltages replace the programmed ones
        // altogether.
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
        // The rms volts across each load, needed for the current limit below. Form 2 has the full
        // line voltage for both driven phases, although each one's peak is built from half of it.
        for (int p = 0; p < 3; ++p)
            driven[size_t(p)] = s.form == 2 ? (p < 2 ? rms[0] : 0.0) : rms[size_t(p)];
        const double delay = settings.syncDelayDegrees * std::numbers::pi / 180.0;
        if (s.form == 2) {
            // A 240 V line becomes two sides of 120 V rms, about 169.7 V peak each; half a turn
            // apart, their difference peaks at about 339.4 V.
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
    if (mLoad)
        s.load = BenchLoad::of(*mLoad);
    // Taken after the controller block because the arrangement depends on the form read there;
    // without a valid program the default form 3 applies.
    s.phases = s.load.atForm(s.form);
    // The load's current through the output's impedance and up to its
    // current limit, as the controller's own metering has it.
    if (s.controller) {
        s.shutdownDelay = controller->shutdownDelay();
        const SimController::Admittances y = s.load.admittances(s.form, s.f);
        const double z = controller->outputOhms();
        const double limit = controller->currentLimit();
        for (int p = 0; p < 3; ++p)
            if (y[size_t(p)] != 0.0 && !s.load.shorted[size_t(p)])
                s.peak[size_t(p)] *=
                    std::abs(SimController::limitedShare(z, y[size_t(p)], driven[size_t(p)], limit));
    }
    return s;
}

DigitizerCapture DigitizerBench::capture(const DigitizerSetup& setup)
{
    // Counted and recorded before the checks, so refused captures show up as well.
    ++mCaptures;
    mLastSetup = setup;
    if (!mConnected)
        fail(QStringLiteral("The digitizer is not connected."));
    if (!mCaptureFailure.isEmpty())
        fail(mCaptureFailure);
    // Written as a negation so that a rate that is not a number is refused too.
    if (!(setup.sampleRate > 0) || setup.samples < 2)
        fail(QStringLiteral("The capture needs a sample rate above 0 and at least 2 samples."));
    const Scene s = readScene();

    // The factor on volts and amperes at `tau` seconds after the trigger. It stays 1 until the
    // shutdown delay has passed, then falls exponentially from 1 without a step; with no short or
    // a negative delay it never falls.
    const auto decay = [&](double tau) {
        if (!s.load.anyShort() || s.shutdownDelay < 0 || tau < s.shutdownDelay)
            return 1.0;
        return std::exp(-(tau - s.shutdownDelay) / std::max(settings.shutdownDecaySeconds, 1e-9));
    };
    // The volts across what phase p drives: at form 2 the line, phase B's
    // side in opposition.
    const auto across = [&](int p, double t) {
        if (s.form != 2)
            return s.output(p, t);
        return p < 2 ? (s.output(0, t) - s.output(1, t)) * (p == 0 ? 1 : -1) : 0.0;
    };
    const auto amps = [&](int p, double t, double d) {
        if (!s.on)
            return 0.0;
        const size_t k = size_t(p);
        double i = s.phases.siemens[k] * across(p, t);
        if (s.phases.farads[k] > 0) {
            const double h = 1e-6;
            // The capacitor current, farads times the slope of the voltage, with the slope taken
            // across 1 microsecond on either side of t.
            i += s.phases.farads[k] * (across(p, t + h) - across(p, t - h)) / (2 * h);
        }
        if (s.load.shorted[k] && s.f > 0)
            i += settings.shortPeakAmps * std::sin(kTwoPi * s.f * t - s.angle[k]);
        return i * d;
    };
    // High for the first half of each output cycle, so its rising edge marks t = 0 and every whole
    // cycle after it.
    const auto reference = [&](double t) {
        return s.controller && s.f > 0 && frac(t * s.f) < 0.5 ? kReferenceVolts : 0.0;
    };
    const auto volts = [&](int p, double t, double d) {
        double v = s.output(p, t) * d;
        if (s.load.isolation)
            v *= settings.isolationFactor;
        // Added after the decay and the isolation factor, so neither scales the offset.
        if (s.load.dcOffset)
            v += settings.dcOffsetVolts;
        return v;
    };
    const auto channel = [&](int c, double t, double d) {
        if (c == 6)
            return reference(t);
        // Even channels are volts and odd ones amperes: 3 gives the amperes of phase 1, which is
        // B.
        return c % 2 == 0 ? volts(c / 2, t, d) : amps(c / 2, t, d);
    };

    // The trigger: the sync source rising through the threshold, within two
    // cycles of the output (a tenth of a second without one).
    const int src = std::clamp(setup.syncSource, 0, 6);
    const double span = s.f > 0 ? 2.0 / s.f : 0.1;
    // At least 4000 steps cover the span however slow the sample rate: at 60 Hz the span is 33.3
    // ms and the step at most 8.33 microseconds.
    const double step = std::min(1.0 / setup.sampleRate, span / 4000.0);
    double t0 = -1;
    // Starting one step before zero lets an edge at t = 0 count: the reference is 0 V there and 5
    // V at 0, so a threshold of 2 gives t0 = 0.
    double before = channel(src, -step, 1.0);
    for (double t = 0; t <= span; t += step) {
        const double now = channel(src, t, 1.0);
        // Both sides of the crossing are needed, so a signal already above the threshold has to
        // fall below it first. The values are not yet limited to the channel ranges.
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
        // Computed from k each time, so rounding does not build up over a long capture.
        const double tau = k / setup.sampleRate;
        const double t = t0 + tau;
        const double d = decay(tau);
        for (int c = 0; c < DaqChannel::Count; ++c) {
            const double range = c % 2 == 0 ? setup.voltsRange : setup.ampsRange;
            out.channels[size_t(c)][k] = float(std::clamp(channel(c, t, d), -range, range));
        }
        out.sync[k] = float(reference(t));
    }
    // The mean is that of the limited samples, and the sync input keeps its level. n is at least 2
    // here, so the division holds.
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

// Decodes ports 0 to 2 as the resistor codes of the three banks, port 3 as common switches, and
// port 4 as capacitors (bits 0 to 2), shorts (bits 3 to 5) and the meter relays.
BenchLoad BenchLoad::of(const SimulatedLoadFixture& fixture)
{
    BenchLoad l;
    const int port3 = fixture.output(3);
    const int port4 = fixture.output(4);
    const bool powered = port3 & 32;
    l.isolation = port3 & 128;
    l.dcOffset = port3 & 64;
    // Neither multimeter relay: phase A; bit 7: phase B; bit 6: phase C.
    l.meterPhase = (port4 & 128) ? 2 : (port4 & 64) ? 3 : 1;
    for (size_t b = 0; b < 3; ++b) {
        const int bits = fixture.output(int(b));
        double fullScale = (bits & 128) ? 500.0 : 2000.0;
        double conductance = 0;
        // Bit 0 switches in the full-scale resistance and each higher bit half the one before. The
        // resistors are in parallel, so conductances add: code 3 without bit 7 is 1/2000 + 1/1000,
        // or about 667 ohms.
        for (int k = 0; k < 7; ++k, fullScale /= 2)
            if (bits & (1 << k))
                conductance += 1.0 / fullScale;
        // 0 ohms stands for an open bank, not a short, and has to be tested before dividing;
        // shorts are kept in `shorted`.
        l.ohms[b] = powered && conductance > 0 ? 1.0 / conductance : 0;
        l.farads[b] = (port4 & (1 << b)) ? kCapacitorFarads : 0;
        l.shorted[b] = port4 & (1 << (b + 3));
    }
    return l;
}

BenchLoad::Phases BenchLoad::atForm(int form) const
{
    Phases p;
    if (form == 3) {
        for (size_t b = 0; b < 3; ++b) {
            p.siemens[b] = ohms[b] > 0 ? 1.0 / ohms[b] : 0.0;
            p.farads[b] = farads[b];
        }
        return p;
    }
    double siemens = 0, line = 0;
    for (size_t b = 0; b < 3; ++b) {
        siemens += ohms[b] > 0 ? 1.0 / ohms[b] : 0.0;
        line += farads[b];
    }
    if (form == 2) {
        // Each driven phase loads its bank (A, and B with the code the panel
        // copies from A) against the neutral at half the line's volts, and
        // the capacitors switched in as well: what the line sees of each is
        // half its admittance.
        for (size_t k = 0; k < 2; ++k) {
            // The factor belongs with the full line voltage: 100 ohms gives 0.005 siemens, and 240
            // V across it 1.2 A, the same as 120 V across 100 ohms.
            p.siemens[k] = ohms[k] > 0 ? 0.5 / ohms[k] : 0.0;
            p.farads[k] = line / 2;
        }
        return p;
    }
    // Any other form drives all three banks in parallel from phase A; B and C stay at zero.
    p.siemens[0] = siemens;
    p.farads[0] = line;
    return p;
}

SimController::Admittances BenchLoad::admittances(int form, double hertz) const
{
    const Phases p = atForm(form);
    SimController::Admittances y;
    // Conductance first, then the capacitor's susceptance: 40 microfarads at 60 Hz is about 0.0151
    // siemens. A negative frequency counts as 0.
    for (size_t k = 0; k < 3; ++k)
        y[k] = {p.siemens[k], kTwoPi * std::max(hertz, 0.0) * p.farads[k]};
    return y;
}
