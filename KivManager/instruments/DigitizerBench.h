#pragma once

// A simulated test bench seen through the digitizer: it reads what the
// controller simulator puts out (output on or off, form, volts, frequency,
// waveform, coupling and transformer ratio of program 0), what the load
// fixture's relays hold (resistors with their range, the 40 uF capacitor
// banks, the short relays, the isolation and DC offset relays) and what
// the oscillator simulator does (AUX or AM coupling, volts, frequency), and
// synthesises the samples a board would take.
//
// The numbers of the bench, fixed here:
// - phase p lags phase A by 120 (p - 1) degrees in form 3; form 2 drives
//   A and B in opposition with half the line-to-line volts each, form 1
//   only A; the output lags the controller's reference (the sync input, a
//   0/5 V square at the output frequency) by syncDelayDegrees;
// - waveform 3 is a square, every other a sine; thdPercent adds a third
//   harmonic of that size to every volts trace;
// - a bank's resistors (weight 2^k, 500 ohms full scale on the Low range,
//   2000 on High) conduct while the bank power relay is closed; each closed
//   capacitor bank draws C dv/dt on its phase; in form 1 the three banks
//   load the one line side by side (the panel spreads its resistors over
//   them); in form 2 banks A and B each load their phase against the
//   neutral at half the line's volts (the panel shows them in series as one
//   line-to-line bank) and so does the capacitor load switched in;
// - no phase drives more current than the controller's programmed limit:
//   its volts fall instead;
// - a closed short relay draws shortPeakAmps (peak, in phase with the
//   volts) until the controller simulator's shutdown delay after the
//   capture's start, when the controller shuts down: volts and amps decay
//   with shutdownDecaySeconds;
// - the oscillator on AUX (DIRECT coupling) reaches the AUX input through
//   the fixture's auxDivider; the input's gain is auxGain, so each phase
//   puts out its oscillator phase's volts times auxGain / auxDivider (form
//   2 twice that line to line); on AM (XFMR coupling) the oscillator moves
//   the peaks up and down by half of amSwingPerVolt times its volts, a
//   square at its frequency;
// - the output's impedance is the controller simulator's: a load keeps the
//   share of the volts the simulator's own metering gives it;
// - the isolation relay leaves the volts channels isolationFactor of the
//   output; the DC offset relay adds dcOffsetVolts to them.
// Failures can be injected for connect and for captures.

#include "Digitizer.h"
#include "SimController.h"

#include <array>
#include <functional>

class SimulatedLoadFixture;

// What the load fixture's relays connect, read from the output ports it
// holds: each bank's resistors (weight 2^k, 500 ohms full scale on the Low
// range, 2000 on High) while the bank power relay is closed, its capacitor
// bank, its short relay; the isolation and DC offset relays.
struct BenchLoad {
    std::array<double, 3> ohms{};  // 0: open
    std::array<double, 3> farads{};
    std::array<bool, 3> shorted{};
    bool isolation = false;
    bool dcOffset = false;
    // The phase (1 A, 2 B, 3 C) the multimeter phase relays route to the
    // multimeter.
    int meterPhase = 1;

    static BenchLoad of(const SimulatedLoadFixture& fixture);
    bool anyShort() const { return shorted[0] || shorted[1] || shorted[2]; }
    // The conductance (siemens) and capacitance each phase's output drives
    // at a form: its own bank at form 3; at form 1 the three banks side by
    // side across the one line (phase A); at form 2, as seen from the line,
    // half of bank A's (phase A) and of bank B's (phase B) and half the
    // capacitors switched in, each phase's load working at half the line's
    // volts.
    struct Phases {
        std::array<double, 3> siemens{};
        std::array<double, 3> farads{};
    };
    Phases atForm(int form) const;
    // The same as admittances at a frequency, as the controller simulator
    // takes its load.
    SimController::Admittances admittances(int form, double hertz) const;
};

class DigitizerBench : public Digitizer {
public:
    struct Settings {
        double thdPercent = 0;
        double syncDelayDegrees = 1.8;
        double shortPeakAmps = 150;
        double shutdownDecaySeconds = 0.002;
        double amSwingPerVolt = 2.4;
        double auxGain = 25;
        double auxDivider = 25;
        double isolationFactor = 1e-3;
        double dcOffsetVolts = 0.5;
    };

    // Any of the three may be missing (nothing on that side of the bench).
    DigitizerBench(SimController* controller = nullptr, const SimulatedLoadFixture* load = nullptr,
                   SimController* oscillator = nullptr);
    ~DigitizerBench() override;

    Settings settings;
    // Where the controller simulator is found at each use (a session's
    // simulator goes with its link); unset: the one given above.
    std::function<SimController*()> controllerOf;
    // The same for the oscillator simulator.
    std::function<SimController*()> oscillatorOf;

    // Connects fail with `reason` from now on; empty: they work again.
    void failConnect(const QString& reason) { mConnectFailure = reason; }
    // Captures fail with `reason` from now on; empty: they work again.
    void failCaptures(const QString& reason) { mCaptureFailure = reason; }
    // Captures taken (failed ones included) and the last set-up asked for.
    int captures() const { return mCaptures; }
    const DigitizerSetup& lastSetup() const { return mLastSetup; }
    bool connected() const { return mConnected; }

    DigitizerIdentity connect() override;
    void disconnect() override { mConnected = false; }
    DigitizerCapture capture(const DigitizerSetup& setup) override;

private:
    struct Scene;
    Scene readScene() const;

    SimController* mController;
    const SimulatedLoadFixture* mLoad;
    SimController* mOscillator;
    QString mConnectFailure;
    QString mCaptureFailure;
    DigitizerSetup mLastSetup;
    int mCaptures = 0;
    bool mConnected = false;
};
