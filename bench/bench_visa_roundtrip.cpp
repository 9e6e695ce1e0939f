// "*IDN?" round trips over loopback TCP, through a controller session and
// through a minimal blocking POSIX client, against the same responder in the
// same run.
//
//   ClsKivIdn: clsKiv.Wr("*IDN?") and clsKiv.Rd() on
//              TCPIP::127.0.0.1::<port>::SOCKET (the program's path).
//   PosixIdn:  send("*IDN?\n") and recv() until "\n" on a blocking socket.
//
//   Interleaved: both clients in turn, 500 round trips each per block, so
//              that a machine whose load changes treats them alike; its
//              counters are the figures to quote.
//
// Figures: round trips per second (items_per_second), the client thread's
// CPU seconds per 1000 queries (waiting must cost nothing), and the ratio
// of the two rates.

#include "LoopbackScpiServer.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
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

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double wallSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

void Interleaved(benchmark::State& state)
{
    constexpr int kBlock = 500;
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(responder().port()));
    visa.setTimeout(2000);
    kiv.OpenRsrc();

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

    double kivWall = 0, kivCpu = 0, posixWall = 0, posixCpu = 0;
    long long blocks = 0;
    char buf[256];
    for (auto _ : state) {
        double w = wallSeconds(), c = threadCpuSeconds();
        for (int i = 0; i < kBlock; ++i) {
            kiv.Wr(QStringLiteral("*IDN?"));
            benchmark::DoNotOptimize(kiv.Rd());
        }
        kivWall += wallSeconds() - w;
        kivCpu += threadCpuSeconds() - c;

        w = wallSeconds();
        c = threadCpuSeconds();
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
        posixWall += wallSeconds() - w;
        posixCpu += threadCpuSeconds() - c;
        ++blocks;
    }
    ::close(fd);
    const double n = double(blocks) * kBlock;
    state.counters["kiv_per_s"] = n / kivWall;
    state.counters["posix_per_s"] = n / posixWall;
    state.counters["ratio"] = (n / kivWall) / (n / posixWall);
    state.counters["kiv_cpu_s_per_1000"] = kivCpu / n * 1000.0;
    state.counters["posix_cpu_s_per_1000"] = posixCpu / n * 1000.0;
}

BENCHMARK(Interleaved)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClsKivIdn)->MinTime(2.0)->UseRealTime();
BENCHMARK(PosixIdn)->MinTime(2.0)->UseRealTime();

// Prints the runs and, at the end, the ratio and the CPU cost per 1000 queries.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            if (r.counters.count("ratio")) {
                for (const auto& [k, c] : r.counters)
                    mInterleaved[r.benchmark_name()][k] = c.value;
                continue;
            }
            const double perSecond = r.iterations / r.real_accumulated_time;
            const double cpuPer1000 = r.cpu_accumulated_time / r.iterations * 1000.0;
            mRates[r.benchmark_name()] = {perSecond, cpuPer1000};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, v] : mRates)
            std::printf("%-22s %10.0f round trips/s  %.4f CPU s per 1000 queries\n", name.c_str(), v.first, v.second);
        for (const auto& [name, v] : mInterleaved)
            std::printf("interleaved: clsKiv %.0f/s (%.4f CPU s per 1000), POSIX %.0f/s (%.4f CPU s per 1000), "
                        "ratio %.3f\n",
                        v.at("kiv_per_s"), v.at("kiv_cpu_s_per_1000"), v.at("posix_per_s"),
                        v.at("posix_cpu_s_per_1000"), v.at("ratio"));
        const auto a = mRates.find("ClsKivIdn/min_time:2.000/real_time");
        const auto b = mRates.find("PosixIdn/min_time:2.000/real_time");
        if (a != mRates.end() && b != mRates.end())
            std::printf("ratio clsKiv / POSIX: %.3f (goal at least 0.8)\n", a->second.first / b->second.first);
    }

private:
    std::map<std::string, std::pair<double, double>> mRates;
    std::map<std::string, std::map<std::string, double>> mInterleaved;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
