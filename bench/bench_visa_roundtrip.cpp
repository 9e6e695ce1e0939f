// "*IDN?" round trips over loopback TCP, through a controller session and
// through a minimal blocking POSIX client, against the same responder in the
// same run.
//
//   ClsKivIdn: clsKiv.Wr("*IDN?") and clsKiv.Rd() on
//              TCPIP::127.0.0.1::<port>::SOCKET (the program's path).
//   PosixIdn:  send("*IDN?\n") and recv() until "\n" on a blocking socket.
//
//   Paired: both clients in turn, 500 round trips each per pair; the figure
//           is the median of the paired time ratios with its spread, in
//           wall and client-thread CPU time (PairedRatio.h).
//
// Figures: round trips per second (items_per_second) and the paired ratio.

#include "LoopbackScpiServer.h"
#include "PairedRatio.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

LoopbackScpiServer& responder()
{
    static LoopbackScpiServer server([](const QByteArray& line) -> LoopbackScpiServer::Action {
        if (line == "*IDN?")
            return {"HLXC KIV-7 v4.40 141 M7160,KIV-7,12345,4.40\n"};
        return {"0\n"};
    }, false);
    return server;
}

void report(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations());
}

void ClsKivIdn(benchmark::State& state)
{
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(responder().port()));
    visa.setTimeout(2000);
    kiv.OpenRsrc();
    for (auto _ : state) {
        kiv.Wr(QStringLiteral("*IDN?"));
        benchmark::DoNotOptimize(kiv.Rd());
    }
    report(state);
}

void PosixIdn(benchmark::State& state)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(responder().port()));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        state.SkipWithError("connect failed");
        return;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[256];
    for (auto _ : state) {
        if (::send(fd, "*IDN?\n", 6, 0) != 6) {
            state.SkipWithError("send failed");
            break;
        }
        std::string reply;
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                state.SkipWithError("recv failed");
                break;
            }
            reply.append(buf, static_cast<size_t>(n));
            if (reply.back() == '\n')
                break;
        }
        benchmark::DoNotOptimize(reply);
    }
    ::close(fd);
    report(state);
}

// 500 "*IDN?" round trips through clsKiv against 500 through a plain
// blocking client, in interleaved pairs. Thread CPU time shows what waiting
// costs the client (it must cost nothing).
constexpr int kBlock = 500;

const bool registered = [] {
    using namespace PairedRatio;
    add("*IDN? round trips over loopback", "500 through clsKiv", "500 through a plain POSIX client", 21,
        [] {
            struct Session {
                VisaSession visa;
                clsKiv kiv;
            };
            auto s = std::make_shared<Session>();
            s->kiv.Init(&s->visa);
            s->kiv.rsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(responder().port()));
            s->visa.setTimeout(2000);
            s->kiv.OpenRsrc();
            return Side([s] {
                return timed([&] {
                    for (int i = 0; i < kBlock; ++i) {
                        s->kiv.Wr(QStringLiteral("*IDN?"));
                        benchmark::DoNotOptimize(s->kiv.Rd());
                    }
                });
            });
        },
        [] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr {};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(responder().port()));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0)
                std::abort();
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return Side([fd] {
                char buf[256];
                return timed([&] {
                    for (int i = 0; i < kBlock; ++i) {
                        [[maybe_unused]] auto sent = ::send(fd, "*IDN?\n", 6, 0);
                        std::string reply;
                        for (;;) {
                            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                            if (n <= 0)
                                break;
                            reply.append(buf, static_cast<size_t>(n));
                            if (reply.back() == '\n')
                                break;
                        }
                        benchmark::DoNotOptimize(reply);
                    }
                });
            });
        },
        "within 1.25 (clsKiv at least 0.8 of the plain client's rate)");
    return true;
}();

BENCHMARK(ClsKivIdn)->MinTime(2.0)->UseRealTime();
BENCHMARK(PosixIdn)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
