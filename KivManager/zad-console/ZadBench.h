#pragma once

// The simulated test bench of the ZAD console, for a station without the
// instruments: the load fixture's relays, the digitizer and the multimeter
// that read the controller under test (and the oscillator) from their
// simulators, and the oscillator as a simulator behind its GPIB address.
// The controller's simulator is asked for at each use: it belongs to the
// controller's link, which a reconnect replaces. The console wires it to the
// fixture at each connect, and the load board and the digitizer again each
// time they find it: its own metering sees the load the fixture connects,
// and the output has the station's own impedance.

#include "DigitalIoBoard.h"
#include "DigitizerBench.h"
#include "MultimeterBench.h"

#include <QString>
#include <functional>
#include <memory>

class SimController;
class SimulatorTransport;
class VisaTransport;

class ZadBench {
public:
    explicit ZadBench(std::function<SimController*()> controller);
    ~ZadBench();

    // The impedance of the controller's output on the station, in ohms.
    static constexpr double kOwnOhms = 0.05;

    SimulatedLoadFixture& load() { return *mLoad; }
    // The load fixture as the load panel drives it: its short relays are
    // wired to the controller's output, whose simulator then sees the short.
    DigitalIoBoard& loadBoard() { return *mLoadBoard; }
    DigitizerBench& digitizer() { return mDigitizer; }
    MultimeterBench& meter() { return mMeter; }
    // The multimeter as a transport: every message is answered by the bench.
    std::shared_ptr<VisaTransport> meterTransport() const { return mMeterTransport; }
    // The oscillator's simulator over a simulation file (the same one while
    // the file stays the same); nullptr for a file that cannot be opened.
    std::shared_ptr<SimulatorTransport> oscillator(const QString& simulationFile);
    SimController* oscillatorSimulator() const;
    // Wires the controller's simulator, when the controller is one, to the
    // fixture now (a connect gives the link a new simulator).
    void wireController() const { controller(); }

private:
    // The controller's simulator, wired to the fixture.
    SimController* controller() const;

    std::function<SimController*()> mController;
    std::shared_ptr<SimulatedLoadFixture> mLoad;
    std::unique_ptr<DigitalIoBoard> mLoadBoard;
    DigitizerBench mDigitizer;
    MultimeterBench mMeter;
    std::shared_ptr<VisaTransport> mMeterTransport;
    QString mOscFile;
    std::shared_ptr<SimulatorTransport> mOsc;
};

// A board that hands every call to the board a function names at that
// moment (the bench's, or the absent board).
class SwitchedIoBoard : public DigitalIoBoard {
public:
    explicit SwitchedIoBoard(std::function<DigitalIoBoard*()> board) : mBoard(std::move(board)) {}
    void setDirection(int port, int code) override { mBoard()->setDirection(port, code); }
    void writePort(int port, int value) override { mBoard()->writePort(port, value); }
    int readPort(int port) override { return mBoard()->readPort(port); }

private:
    std::function<DigitalIoBoard*()> mBoard;
};

// The same for a digitizer.
class SwitchedDigitizer : public Digitizer {
public:
    explicit SwitchedDigitizer(std::function<Digitizer*()> board) : mBoard(std::move(board)) {}
    DigitizerIdentity connect() override { return mBoard()->connect(); }
    void disconnect() override { mBoard()->disconnect(); }
    DigitizerCapture capture(const DigitizerSetup& setup) override { return mBoard()->capture(setup); }

private:
    std::function<Digitizer*()> mBoard;
};
