#pragma once

// Figures from interleaved pairs. Each pair runs side A and side B once, in
// turn (the order alternates from pair to pair), so a machine whose load
// changes while the benchmark runs treats both sides alike. The figure is
// the median of the per-pair ratios A / B, with its spread (quartiles and
// extremes), and the median time of each side.
//
// Each side returns the times it measured itself, so setup that belongs
// to neither side stays out of the figure (see timed()): wall-clock seconds
// and the CPU seconds of the calling thread. The figure is given for both:
// on a machine that other work keeps busy, the CPU time of work that runs
// on the calling thread alone is the steadier of the two (it leaves out the
// time the thread waited for a processor); wall time is what a user waits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <time.h>
#include <vector>

namespace PairedRatio {

struct Times {
    double wall = 0; // seconds
    double cpu = 0;  // CPU seconds of the calling thread
    Times& operator/=(double n)
    {
        wall /= n;
        cpu /= n;
        return *this;
    }
    Times operator+(const Times& o) const { return {wall + o.wall, cpu + o.cpu}; }
    Times operator-(const Times& o) const { return {wall - o.wall, cpu - o.cpu}; }
    Times operator*(double n) const { return {wall * n, cpu * n}; }
    Times operator/(double n) const { return {wall / n, cpu / n}; }
};

using Side = std::function<Times()>;

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double threadCpu()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The time `work` takes.
template <typename F>
Times timed(F&& work)
{
    const double start = now();
    const double cpu = threadCpu();
    work();
    return {now() - start, threadCpu() - cpu};
}

// The value at fraction q (0..1) of sorted values, interpolated.
inline double quantile(const std::vector<double>& sorted, double q)
{
    if (sorted.empty())
        return 0;
    const double pos = q * double(sorted.size() - 1);
    const std::size_t i = std::size_t(pos);
    const double frac = pos - double(i);
    return i + 1 < sorted.size() ? sorted[i] * (1 - frac) + sorted[i + 1] * frac : sorted[i];
}

struct Result {
    int pairs = 0;
    double median = 0, q1 = 0, q3 = 0, low = 0, high = 0; // of the ratios A / B
    double medianA = 0, medianB = 0;                       // seconds per side
};

inline Result summarize(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    std::sort(ratios.begin(), ratios.end());
    std::vector<double> sa = a, sb = b;
    std::sort(sa.begin(), sa.end());
    std::sort(sb.begin(), sb.end());
    Result r;
    r.pairs = int(ratios.size());
    r.median = quantile(ratios, 0.5);
    r.q1 = quantile(ratios, 0.25);
    r.q3 = quantile(ratios, 0.75);
    r.low = ratios.empty() ? 0 : ratios.front();
    r.high = ratios.empty() ? 0 : ratios.back();
    r.medianA = quantile(sa, 0.5);
    r.medianB = quantile(sb, 0.5);
    return r;
}

struct Results {
    Result wall, cpu;
};

inline Results summarize(const std::vector<Times>& a, const std::vector<Times>& b)
{
    std::vector<double> aw, ac, bw, bc;
    for (const Times& t : a) {
        aw.push_back(t.wall);
        ac.push_back(t.cpu);
    }
    for (const Times& t : b) {
        bw.push_back(t.wall);
        bc.push_back(t.cpu);
    }
    return {summarize(aw, bw), summarize(ac, bc)};
}

// True when the benchmark runs only to check that it still works (CI sets
// KIV_BENCH_SHORT): each figure then takes one pair, and no warm-up.
inline bool shortMode()
{
    static const bool on = std::getenv("KIV_BENCH_SHORT") != nullptr;
    return on;
}

// Runs `pairs` interleaved pairs (after one warm-up pair that is not kept).
inline Results run(int pairs, const Side& a, const Side& b)
{
    if (shortMode()) {
        pairs = std::min(pairs, 1);
    } else {
        a();
        b();
    }
    std::vector<Times> ta, tb;
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            ta.push_back(a());
            tb.push_back(b());
        } else {
            tb.push_back(b());
            ta.push_back(a());
        }
    }
    return summarize(ta, tb);
}

inline std::vector<std::string>& lines()
{
    static std::vector<std::string> l;
    return l;
}

inline std::string format(const std::string& figure, const std::string& nameA, const std::string& nameB,
                          const Result& r, const std::string& goal)
{
    char buf[768];
    std::snprintf(buf, sizeof buf,
                  "%s: %s %.3f ms / %s %.3f ms (medians); median of %d paired ratios %.3f "
                  "(quartiles %.3f..%.3f, range %.3f..%.3f)%s%s",
                  figure.c_str(), nameA.c_str(), r.medianA * 1e3, nameB.c_str(), r.medianB * 1e3, r.pairs, r.median,
                  r.q1, r.q3, r.low, r.high, goal.empty() ? "" : "; goal: ", goal.c_str());
    return buf;
}

// Keeps a line for the summary that printSummary() prints at the end.
inline void note(const std::string& line)
{
    lines().push_back(line);
}

// Sets the result's counters on a benchmark run and keeps its summary
// lines (wall clock, and CPU time of the calling thread when `cpu` holds
// pairs).
inline void report(benchmark::State& state, const std::string& figure, const std::string& nameA,
                   const std::string& nameB, const Results& r, const std::string& goal, bool withCpu = true)
{
    state.counters["ratio_median"] = r.wall.median;
    state.counters["ratio_q1"] = r.wall.q1;
    state.counters["ratio_q3"] = r.wall.q3;
    state.counters["a_ms"] = r.wall.medianA * 1e3;
    state.counters["b_ms"] = r.wall.medianB * 1e3;
    note(format(figure + " [wall]", nameA, nameB, r.wall, goal));
    if (withCpu && r.cpu.pairs > 0) {
        state.counters["cpu_ratio_median"] = r.cpu.median;
        note(format(figure + " [thread CPU]", nameA, nameB, r.cpu, goal));
    }
}

// A benchmark that runs `pairs` interleaved pairs of A and B once and
// reports their paired ratio. `withCpu` false for sides whose work runs
// partly on other threads or waits for the disk.
inline void add(const std::string& figure, const std::string& nameA, const std::string& nameB, int pairs,
                std::function<Side()> makeA, std::function<Side()> makeB, const std::string& goal,
                bool withCpu = true)
{
    benchmark::RegisterBenchmark(("Paired/" + figure).c_str(),
                                 [=](benchmark::State& state) {
                                     const Side a = makeA();
                                     const Side b = makeB();
                                     Results r;
                                     for (auto _ : state)
                                         r = run(pairs, a, b);
                                     report(state, figure, nameA, nameB, r, goal, withCpu);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

inline void printSummary()
{
    if (lines().empty())
        return;
    std::printf("\nPaired figures (A / B per interleaved pair):\n");
    for (const std::string& l : lines())
        std::printf("  %s\n", l.c_str());
    std::fflush(stdout);
}

} // namespace PairedRatio
