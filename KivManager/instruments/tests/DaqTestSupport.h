#pragma once

// The digitizer on a simulated bench for the digitizer tests: the demo
// KIV-7 as the controller, a load fixture, a second simulator as the
// oscillator, the bench board, the set-up and the meter; the Error and
// ConnectState events are recorded in order.

#include "DaqMeter.h"
#include "DaqSetup.h"
#include "DemoControllers.h"
#include "DigitalIoBoard.h"
#include "DigitizerBench.h"
#include "NumberText.h"
#include "SimController.h"

#include <cmath>

#include <QStringList>

struct DaqBench {
    SimController controller;
    SimController oscillator;
    SimulatedLoadFixture load{[] { return 0.0; }};
    DigitizerBench board{&controller, &load, &oscillator};
    DaqSetup setup{board};
    DaqMeter meter{setup};
    QStringList events;

    DaqBench()
    {
        controller.open(DemoControllers::store(QStringLiteral("KIV-7")));
        oscillator.open(DemoControllers::store(QStringLiteral("KIV-7")));
        for (int port = 0; port < 6; ++port)
            load.setDirection(port, DigitalIoBoard::kOutput);
        QObject::connect(&setup, &DaqSetup::Error, &setup,
                         [this](const QString& m) { events.append(QStringLiteral("error ") + m); });
        QObject::connect(&setup, &DaqSetup::ConnectState, &setup,
                         [this](int s) { events.append(QStringLiteral("state %1").arg(s)); });
    }
    // A command to the controller (or the oscillator).
    void kiv(const QString& command) { controller.send(command); }
    void osc(const QString& command) { oscillator.send(command); }
    // Bank b's resistors (bits 0..6, on the Low range) with the bank power on.
    void resistors(int bank, int bits)
    {
        load.writePort(bank, 128 | bits);
        load.writePort(3, load.output(3) | 32);
    }
    // A grid cell as a number (NaN when it holds none).
    double number(int row, int column) const
    {
        return KivText::parseLocale(meter.gridVI(row, column)).value_or(std::nan(""));
    }
};

// A board that hands out the capture it was given.
class ScriptedDigitizer : public Digitizer {
public:
    DigitizerCapture next;
    int captures = 0;
    DigitizerIdentity connect() override
    {
        DigitizerIdentity id;
        id.idn = QStringLiteral("scripted");
        return id;
    }
    void disconnect() override {}
    DigitizerCapture capture(const DigitizerSetup&) override
    {
        ++captures;
        return next;
    }
};
