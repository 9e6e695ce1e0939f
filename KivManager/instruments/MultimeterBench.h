#pragma once

// A simulated bench seen through the multimeter: a SCPI peer that answers
// what the multimeter window sends, reading the controller simulator's
// output (on or off, form, volts, frequency and transformer ratio of
// program 0) and the load fixture's relays (the DC offset and isolation
// relays and the phase routed to the meter). Tests put it behind a scripted
// transport or a loopback socket; the demo host serves it on a socket.
//
// The numbers of the bench, fixed here:
// - DC volts: dcOffsetVolts while the output is on and the DC offset relay
//   is closed, else 0;
// - AC volts: the routed phase's programmed volts (times the transformer
//   ratio on XFMR coupling; form 2 gives phase A the line-to-line volts,
//   form 1 has phase A only); with the isolation relay closed
//   isolationVoltsPerVolt of them (the drop across the isolation resistor);
// - frequency: the programmed frequency, period its inverse (0 with the
//   output off);
// - every other function reads 0;
// - each reading sets the overload bits (setOverload) in the questionable
//   event register; "STAT:QUES:EVEN?" answers it and clears it, as "*CLS"
//   does.
// Every answer is one message; several queries in one message are answered
// in one reply, separated by ";". A message it does not know gets no reply.

#include <QString>
#include <functional>
#include <mutex>
#include <optional>

class SimController;
class SimulatedLoadFixture;

class MultimeterBench {
public:
    struct Settings {
        double dcOffsetVolts = 0.0123;
        double isolationVoltsPerVolt = 0.0004;
    };

    // Either may be missing (nothing on that side of the bench).
    explicit MultimeterBench(SimController* controller = nullptr, const SimulatedLoadFixture* load = nullptr);

    Settings settings;
    // Where the controller simulator is found at each use (a session's
    // simulator goes with its link); unset: the one given above.
    std::function<SimController*()> controllerOf;
    QString idn = QStringLiteral("KivBench,DMM-1,MM-000001,1.0");
    // The questionable event bits every reading sets from now on (an input
    // beyond the range); 0: none.
    void setOverload(int bits);

    // The reply to one message (without its terminator); nothing when the
    // meter gives none. Safe to call from the thread that serves a socket
    // while the simulator is left alone.
    std::optional<QString> answer(const QString& message);
    // The function key the meter is configured for ("VOLT:DC" at first).
    QString function() const;

    // A number as the meter writes it: "+6.00000000E+01".
    static QString meterNumber(double value);

private:
    double reading() const;
    std::optional<QString> answerOne(const QString& command);

    SimController* mController;
    const SimulatedLoadFixture* mLoad;
    mutable std::mutex mMutex;
    QString mFunction = QStringLiteral("VOLT:DC");
    int mQuestionable = 0;
    int mOverload = 0;
};
