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
//   capacitor bank draws C dv/dt on its phase; in forms 1 and 2 the three
//   banks load the one line side by side (the panel spreads its resistors
//   over them);
// - a closed short relay draws shortPeakAmps (peak, in phase with the
//   volts) until shutdownSeconds after the capture's start, when the
//   controller shuts down: volts and amps decay with shutdownDecaySeconds;
// - the oscillator on AUX (DIRECT coupling) reaches the AUX input through
//   the fixture's auxDivider; the input's gain is auxGain, so each phase
//   puts out its oscillator phase's volts times auxGain / auxDivider (form
//   2 twice that line to line); on AM (XFMR coupling) the oscillator moves
//   the peaks up and down by half of amSwingPerVolt times its volts, a
//   square at its frequency;
// - the output has an impedance: outputOhms, the unit's own, with ProgZo
//   off; with ProgZo on, the programmed ohms plus outputOhms less the
//   simulator's calibration of the form (or of the transformer ratio); a
//   resistive load R keeps R / (R + Z) of the volts;
// - the isolation relay leaves the volts channels isolationFactor of the
//   output; the DC offset relay adds dcOffsetVolts to them.
// Failures can be injected for connect and for captures.

#include "Digitizer.h"

#include <functional>

class SimController;
class SimulatedLoadFixture;

class DigitizerBench : public Digitizer {
public:
    struct Settings {
        double thdPercent = 0;
        double syncDelayDegrees = 1.8;
        double shortPeakAmps = 150;
        double shutdownSeconds = 0.05;
        double shutdownDecaySeconds = 0.002;
        double amSwingPerVolt = 2.4;
        double auxGain = 25;
        double auxDivider = 25;
        double isolationFactor = 1e-3;
        double dcOffsetVolts = 0.5;
        double outputOhms = 0.05;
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
