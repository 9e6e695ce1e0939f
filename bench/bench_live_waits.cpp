// How long the event loop goes without running while a controller exchange
// waits, and how long a wait goes on after Cancel, on responders that stay
// silent, trickle a reply one byte every 10 ms without end, or answer late;
// each paired against a 10 ms timer's own jitter in an idle event loop of
// the same length.
//
//   Wait side (A): a VisaSession on TCPIP::127.0.0.1::<port>::SOCKET whose
//     wait hook works the event loop (as the windows' wait bar does) while
//     a 10 ms QTimer notes the longest gap between its firings.
//       Gap/<responder>:    a read with a 1 s timeout (late: answered at
//                           600 ms); figure: the longest timer gap.
//       Cancel/<responder>: the same read cancelled from a timer at 300 ms;
//                           figure: from the cancel to the end of the read.
//   Timer side (B): the same 10 ms timer in an idle event loop for 1 s;
//     figure: its longest gap (its own jitter).
//
//   Record/<size>: VXI-11 record reassembly, a record of 256-byte fragments
//     fed in 256-byte pieces: the joiner that takes each fragment as it
//     arrives (A) against rescanning the buffer from its start at every
//     piece (B). A's time grows with the bytes, B's with their square.
//
// Figures: medians of the paired ratios with their spread (PairedRatio.h).

#include "LoopbackScpiServer.h"
#include "OncRpc.h"
#include "PairedRatio.h"
#include "VisaErrors.h"
#include "VisaSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

using PairedRatio::Times;

enum class Responder { Silent, Trickle, Late };

const char* nameOf(Responder r)
{
    switch (r) {
    case Responder::Silent: return "silent";
    case Responder::Trickle: return "trickle";
    case Responder::Late: return "late";
    }
    return "";
}

std::unique_ptr<LoopbackScpiServer> serve(Responder kind)
{
    return std::make_unique<LoopbackScpiServer>(
        [kind](const QByteArray& line) -> LoopbackScpiServer::Action {
            if (line == "*OPC?")
                return {"1\n"};
            switch (kind) {
            case Responder::Silent: return {};
            case Responder::Trickle: return {QByteArray(150, 't'), false, 0, 10};
            case Responder::Late: return {"late\n", false, 600};
            }
            return {};
        },
        false);
}

// The longest gap between the firings of a 10 ms timer while work runs.
struct GapWatch {
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    GapWatch()
    {
        tick.setInterval(10);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        tick.start();
    }
    double stop()
    {
        tick.stop();
        longest = std::max(longest, clock.nsecsElapsed() - last);
        return double(longest) * 1e-9;
    }
};

// One side: a session on its own responder; each call is one read.
PairedRatio::Side waitSide(Responder kind, bool cancel)
{
    struct State {
        std::unique_ptr<LoopbackScpiServer> server;
        VisaSession session;
        bool cancelRequested = false;
    };
    auto st = std::make_shared<State>();
    st->server = serve(kind);
    st->session.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(st->server->port()));
    st->session.setWaitHook([raw = st.get()](const VisaWaitInfo& info) {
        if (info.finished)
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (raw->cancelRequested) {
            raw->cancelRequested = false;
            throw KivError(VisaErr::Cancelled, VisaErr::source(), VisaErr::cancelledText());
        }
    });
    return [st, cancel]() -> Times {
        GapWatch watch;
        QElapsedTimer clock;
        qint64 cancelledAt = -1;
        QTimer cancelTimer;
        cancelTimer.setSingleShot(true);
        QObject::connect(&cancelTimer, &QTimer::timeout, [&] {
            cancelledAt = clock.nsecsElapsed();
            st->cancelRequested = true;
        });
        VisaSession& s = st->session;
        s.setTimeout(1000);
        try {
            if (!s.IsOpen())
                s.Open();
            clock.start();
            watch.start();
            if (cancel)
                cancelTimer.start(300);
            s.Write(QStringLiteral("Q?"));
            s.Read();
        } catch (const KivError&) {
        }
        const qint64 end = clock.nsecsElapsed();
        const double gap = watch.stop();
        st->cancelRequested = false;
        if (cancel)
            return {cancelledAt < 0 ? 0.0 : double(end - cancelledAt) * 1e-9, 0};
        return {gap, 0};
    };
}

// The other side: the 10 ms timer alone in an idle event loop for 1 s.
PairedRatio::Side timerSide()
{
    return []() -> Times {
        GapWatch watch;
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        watch.start();
        loop.exec();
        return {watch.stop(), 0};
    };
}

// ---- record reassembly --------------------------------------------------------

QByteArray fragmentedRecord(qsizetype size)
{
    QByteArray wire;
    const qsizetype piece = 256;
    for (qsizetype at = 0; at < size; at += piece) {
        const qsizetype n = qMin(piece, size - at);
        QByteArray mark(4, '\0');
        qToBigEndian<quint32>(quint32(n) | (at + n >= size ? 0x80000000u : 0u), mark.data());
        wire += mark + QByteArray(n, 'r');
    }
    return wire;
}

PairedRatio::Side recordSide(qsizetype size, bool joiner)
{
    const QByteArray wire = fragmentedRecord(size);
    return [wire, size, joiner]() -> Times {
        qsizetype got = 0;
        const Times t = PairedRatio::timed([&] {
            OncRpc::RecordReader reader(size + 1024);
            QByteArray buffer;
            for (qsizetype at = 0; at < wire.size(); at += 260) {
                const QByteArray piece = wire.mid(at, 260);
                bool tooLong = false;
                if (joiner) {
                    reader.append(piece);
                    if (auto r = reader.take(tooLong))
                        got = r->size();
                } else {
                    buffer += piece;
                    if (auto r = OncRpc::takeRecord(buffer, size + 1024, tooLong))
                        got = r->size();
                }
            }
        });
        benchmark::DoNotOptimize(got);
        return t;
    };
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    for (Responder r : {Responder::Silent, Responder::Trickle, Responder::Late}) {
        const std::string name = nameOf(r);
        PairedRatio::add("Gap/" + name, "longest event-loop gap during the read", "10 ms timer's longest gap idle",
                         5, [r] { return waitSide(r, false); }, [] { return timerSide(); },
                         "the loop turns at least every 50 ms", false);
        PairedRatio::add("Cancel/" + name, "cancel to end of wait", "10 ms timer's longest gap idle", 5,
                         [r] { return waitSide(r, true); }, [] { return timerSide(); },
                         "the wait ends within 100 ms of Cancel", false);
    }
    for (qsizetype size : {qsizetype(64) << 10, qsizetype(256) << 10})
        PairedRatio::add("Record/" + std::to_string(size >> 10) + "KiB", "fragment joiner", "rescan from the start", 5,
                         [size] { return recordSide(size, true); }, [size] { return recordSide(size, false); },
                         "linear in the bytes received");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
