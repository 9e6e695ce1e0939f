// How long a VISA step waits for an instrument that never answers, and how
// soon STOP ends that wait. The step runs as a test run runs it: on its own
// session, whose wait hook works the event loop and ends the wait once the
// run has been stopped.
//
//   Timeout: a step with "Timeout (msec)" 2000 that writes "*IDN?" and
//     reads, on a responder that stays silent (A), against an idle event
//     loop of the same 2000 ms (B). Goal: the step fails within 2.5 s, a
//     ratio of at most 1.25.
//   Stop: the same step with a 60 s timeout, stopped from a timer 300 ms
//     into its read; from the stop to the end of the step (A), against an
//     idle event loop of 100 ms (B). Goal: STOP ends it within 100 ms, a
//     ratio of at most 1.
//
// Figures: medians of the paired ratios with their spread (PairedRatio.h).

#include "KivError.h"
#include "LoopbackScpiServer.h"
#include "PairedRatio.h"
#include "VisaErrors.h"
#include "VisaSession.h"
#include "VisaSteps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using PairedRatio::Times;

struct Instrument {
    LoopbackScpiServer server{[](const QByteArray&) { return LoopbackScpiServer::Action{}; }, false};
    VisaSession session;
    bool stopped = false;
    Instrument()
    {
        session.setWaitHook([this](const VisaWaitInfo& info) {
            if (info.finished)
                return;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (stopped)
                throw KivError(VisaErr::Cancelled, VisaErr::source(), VisaErr::cancelledText());
        });
    }
    QString step(int timeoutMs) const
    {
        return QStringLiteral("Interface,TCPIP,Host Address,127.0.0.1,LAN Device Name,%1::SOCKET,Timeout (msec),%2,"
                              "Command,*IDN?,Response,Read")
            .arg(server.port())
            .arg(timeoutMs);
    }
};

// A: the step on a silent instrument, from its start (stopAfterMs < 0) or
// from the stop to its end.
PairedRatio::Side stepSide(int timeoutMs, int stopAfterMs)
{
    auto in = std::make_shared<Instrument>();
    return [in, timeoutMs, stopAfterMs]() -> Times {
        in->stopped = false;
        QElapsedTimer clock;
        qint64 stoppedAt = 0;
        QTimer stop;
        stop.setSingleShot(true);
        QObject::connect(&stop, &QTimer::timeout, [&] {
            stoppedAt = clock.nsecsElapsed();
            in->stopped = true;
        });
        clock.start();
        if (stopAfterMs >= 0)
            stop.start(stopAfterMs);
        try {
            VisaSteps::RunVisaStep(in->session, in->step(timeoutMs));
        } catch (const KivError&) {
        }
        const qint64 end = clock.nsecsElapsed();
        return {double(end - stoppedAt) * 1e-9, 0};
    };
}

// B: an idle event loop of `ms`.
PairedRatio::Side idleSide(int ms)
{
    return [ms]() -> Times {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        return PairedRatio::timed([&] { loop.exec(); });
    };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PairedRatio::add("Timeout", "VISA step on a silent instrument, 2000 ms timeout", "idle event loop of 2000 ms", 3,
                     [] { return stepSide(2000, -1); }, [] { return idleSide(2000); },
                     "the step fails within 2.5 s (ratio <= 1.25)", false);
    PairedRatio::add("Stop", "STOP to the end of the VISA step", "idle event loop of 100 ms", 5,
                     [] { return stepSide(60000, 300); }, [] { return idleSide(100); },
                     "STOP ends the wait within 100 ms (ratio <= 1)", false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
