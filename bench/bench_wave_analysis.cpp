// The library's harmonic analysis against bare transforms of the same data.
//
//   Analysis: 1,000 waveforms analysed (transform, harmonics 1..511 in
//   percent of the fundamental with their phases, THD, OHD and EHD).
//   RawFft: 1,000 real 1024-point KissFFT transforms of the same 1,000
//   waveforms.
//
// Figure: the median of interleaved paired ratios Analysis / RawFft with its
// spread, wall clock and thread CPU time (PairedRatio.h).

#include "PairedRatio.h"
#include "WaveHarmonics.h"

#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const int kWaves = PairedRatio::shortMode() ? 20 : 1000;

// kWaves different waveforms: a fundamental with a few harmonics whose
// sizes change from waveform to waveform, at two decimals as stored.
const std::vector<std::vector<float>>& waves()
{
    static const std::vector<std::vector<float>> w = [] {
        std::vector<std::vector<float>> all(size_t(kWaves), std::vector<float>(1024));
        for (int k = 0; k < kWaves; ++k)
            for (int i = 0; i < 1024; ++i) {
                const double x = 2 * M_PI * i / 1024.0;
                const double v = 80 * std::sin(x) + (k % 17) * std::sin(3 * x + 0.1 * k) + (k % 5) * std::sin(5 * x);
                all[size_t(k)][size_t(i)] = float(std::round(v * 100) / 100);
            }
        return all;
    }();
    return w;
}

void Analysis(benchmark::State& state)
{
    WaveHarmonics::Analyzer analyzer;
    for (auto _ : state)
        for (const std::vector<float>& w : waves())
            benchmark::DoNotOptimize(analyzer.analyze(w));
    state.SetItemsProcessed(state.iterations() * kWaves);
}

struct Fft {
    kiss_fftr_cfg cfg = kiss_fftr_alloc(1024, 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> out = std::vector<kiss_fft_cpx>(513);
    ~Fft() { kiss_fftr_free(cfg); }
};

void RawFft(benchmark::State& state)
{
    Fft f;
    for (auto _ : state)
        for (const std::vector<float>& w : waves()) {
            kiss_fftr(f.cfg, w.data(), f.out.data());
            benchmark::DoNotOptimize(f.out.data());
        }
    state.SetItemsProcessed(state.iterations() * kWaves);
}

const bool registered = [] {
    PairedRatio::add(
        "analysis", "1,000 analyses", "1,000 raw 1024-point FFTs", 15,
        [] {
            auto analyzer = std::make_shared<WaveHarmonics::Analyzer>();
            return PairedRatio::Side([analyzer] {
                return PairedRatio::timed([&] {
                    for (const std::vector<float>& w : waves())
                        benchmark::DoNotOptimize(analyzer->analyze(w));
                });
            });
        },
        [] {
            auto f = std::make_shared<Fft>();
            return PairedRatio::Side([f] {
                return PairedRatio::timed([&] {
                    for (const std::vector<float>& w : waves()) {
                        kiss_fftr(f->cfg, w.data(), f->out.data());
                        benchmark::DoNotOptimize(f->out.data());
                    }
                });
            });
        },
        "");
    return true;
}();

} // namespace

BENCHMARK(Analysis)->Unit(benchmark::kMillisecond);
BENCHMARK(RawFft)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
