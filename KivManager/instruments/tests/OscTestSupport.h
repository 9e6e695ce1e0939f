#pragma once

// A scripted oscillator controller for the oscillator tests: it answers
// the identity, the program definition, the output query and the status
// byte of every command, and records every message it gets.

#include "OscController.h"
#include "ScriptedTransport.h"

#include <QStringList>
#include <deque>
#include <memory>

struct ScriptedOsc {
    std::shared_ptr<ScriptedTransport> t = std::make_shared<ScriptedTransport>();
    QString idn = QStringLiteral("HLXC,KIV-7,12345,4.10");
    QString definition = QStringLiteral(
        "FREQ,60.00,FORM,3,COUPL,DIRECT,VOLT1,120.0,VOLT2,121.0,VOLT3,122.0,WAVEFORM1,1,WAVEFORM2,1,"
        "WAVEFORM3,1,PHAS1,0,PHAS2,240,PHAS3,120");
    QString output = QStringLiteral("0");
    // Status bytes for the next commands, in order; 0 once they are used up.
    std::deque<int> stb;
    QString errorQueue = QStringLiteral("-222,\"Data out of range\"");
    QString eventReply = QStringLiteral("0;0");       // "*ESR?;:OUTP?"
    QString operationReply = QStringLiteral("0;0");   // ":STAT:OPER:EVEN?;:OUTP?"
    // Answers nothing at all from now on.
    bool silent = false;

    ScriptedOsc()
    {
        t->onMessage = [this](const QString& m) {
            if (silent)
                return;
            if (m == QLatin1String("*CLS;*IDN?"))
                t->queueReply(idn);
            else if (m == QLatin1String(":PROG:NAME 0;:PROG:DEF?"))
                t->queueReply(definition);
            else if (m == QLatin1String(":OUTP?"))
                t->queueReply(output);
            else if (m == QLatin1String("*OPC?"))
                t->queueReply(QStringLiteral("1"));
            else if (m == QLatin1String("*ESR?;:OUTP?"))
                t->queueReply(eventReply);
            else if (m == QLatin1String(":STAT:OPER:EVEN?;:OUTP?"))
                t->queueReply(operationReply);
            else if (m == QLatin1String(":SYST:ERR?"))
                t->queueReply(errorQueue);
            else if (m.endsWith(QLatin1String("*STB?"))) {
                int v = 0;
                if (!stb.empty()) {
                    v = stb.front();
                    stb.pop_front();
                }
                t->queueReply(QString::number(v));
            }
        };
    }
    // Binds the controller's GPIB names to this instrument.
    void serve(OscController& osc)
    {
        auto transport = t;
        osc.setTransportLookup([transport](const QString&) { return transport; });
    }
    // The messages received since the last call.
    QStringList take()
    {
        const QStringList out = t->writes;
        t->writes.clear();
        return out;
    }
};

// "state 4" and "error <text>" lines, in order.
inline void RecordOscEvents(OscController& osc, QStringList& into)
{
    QObject::connect(&osc, &OscController::ConnectState, &osc,
                     [&into](int s) { into.append(QStringLiteral("state %1").arg(s)); });
    QObject::connect(&osc, &OscController::Error, &osc,
                     [&into](const QString& m) { into.append(QStringLiteral("error ") + m); });
}
