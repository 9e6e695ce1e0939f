#pragma once

// The multimeter on the simulated bench for the multimeter tests: the demo
// KIV-7 with its output on, a load fixture, the bench responder behind a
// scripted transport, replies that a test puts in the bench's place, and
// the controller's events and the transport's writes in one record.

#include "DemoControllers.h"
#include "DigitalIoBoard.h"
#include "MultimeterBench.h"
#include "MultimeterController.h"
#include "ScriptedTransport.h"
#include "SimController.h"

#include <QMap>
#include <QStringList>
#include <deque>
#include <memory>

// A GPIB instrument whose device clear empties its output, as a real one's does.
class ClearedScriptedTransport : public ScriptedTransport {
public:
    bool deviceClear(const Deadline&) override
    {
        discardInput();
        return true;
    }
};

struct MeterBench {
    SimController controller;
    SimulatedLoadFixture load{[] { return 0.0; }};
    MultimeterBench bench{&controller, &load};
    std::shared_ptr<ScriptedTransport> t = std::make_shared<ClearedScriptedTransport>();
    // Replies to a message in the bench's place, one per message, in order.
    QMap<QString, std::deque<QString>> instead;

    MeterBench()
    {
        controller.open(DemoControllers::store(QStringLiteral("KIV-7")));
        controller.send(QStringLiteral(":OUTP 1"));
        for (int port = 0; port < 6; ++port)
            load.setDirection(port, DigitalIoBoard::kOutput);
        t->onMessage = [this](const QString& m) {
            auto it = instead.find(m);
            if (it != instead.end() && !it->empty()) {
                t->queueReply(it->front());
                it->pop_front();
                return;
            }
            if (const std::optional<QString> reply = bench.answer(m))
                t->queueReply(*reply);
        };
    }
    // The messages received since the last call.
    QStringList take()
    {
        const QStringList out = t->writes;
        t->writes.clear();
        return out;
    }
};

// "state 4", "error <text>" and "status <text>" lines, in order.
template <class Source>
void RecordMeterEvents(Source* source, QStringList& into)
{
    QObject::connect(source, &Source::ConnectState, source,
                     [&into](int s) { into.append(QStringLiteral("state %1").arg(s)); });
    QObject::connect(source, &Source::Error, source, [&into](const QString& m) { into.append(QStringLiteral("error ") + m); });
    QObject::connect(source, &Source::StatusMessage, source,
                     [&into](const QString& m) { into.append(QStringLiteral("status ") + m); });
}
