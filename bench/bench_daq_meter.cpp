// The digitizer meter's volts and amps measurement against the transforms
// it rests on, in interleaved pairs:
//   A  DaqMeter::RefreshVoltsAmps on a board that hands out one prepared
//      capture of 20000 samples on each of the six channels (three phases
//      of 60 Hz over 4 cycles, 5 % third harmonic, resistive currents): the
//      autorange capture and the measured one, crossings, whole-cycle
//      windows, sums, angles, the resampling, six transforms, distortion
//      and the grid's texts;
//   B  the six real transforms alone (KissFFT, the same length, plans made
//      beforehand), on the same channels.
// Goal: the measurement costs at most twice the transforms.

#include "OffscreenBenchMain.h"
#include "PairedRatio.h"

#include "AppSettings.h"
#include "DaqAnalysis.h"
#include "DaqMeter.h"
#include "DaqSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <kiss_fftr.h>

#include <cmath>
#include <numbers>

namespace {

constexpr int kSamples = 20000;

DigitizerCapture prepared()
{
    DigitizerCapture c;
    c.sampleRate = kSamples / (4.0 / 60.0);
    for (auto& ch : c.channels)
        ch.resize(kSamples);
    c.sync.resize(kSamples);
    for (int k = 0; k < kSamples; ++k) {
        const double t = k / c.sampleRate;
        for (int p = 0; p < 3; ++p) {
            const double x = 2 * std::numbers::pi * 60 * t - 0.03 - 2 * std::numbers::pi * p / 3;
            const double v = 169.7 * (std::sin(x) + 0.05 * std::sin(3 * x));
            c.channels[size_t(2 * p)][k] = float(v);
            c.channels[size_t(2 * p + 1)][k] = float(v / 12.0);
        }
        c.sync[k] = std::fmod(t * 60, 1.0) < 0.5 ? 5.0f : 0.0f;
    }
    return c;
}

class Replay : public Digitizer {
public:
    DigitizerCapture data;
    DigitizerIdentity connect() override { return {}; }
    void disconnect() override {}
    DigitizerCapture capture(const DigitizerSetup&) override { return data; }
};

PairedRatio::Side meterSide()
{
    auto board = std::make_shared<Replay>();
    board->data = prepared();
    auto setup = std::make_shared<DaqSetup>(*board);
    auto meter = std::make_shared<DaqMeter>(*setup);
    setup->Connect();
    return [board, setup, meter] {
        const PairedRatio::Times t = PairedRatio::timed([&] { meter->RefreshVoltsAmps(); });
        if (meter->gridVI(11, 3).isEmpty() || !setup->mErrorStr.isEmpty())
            qFatal("the measurement failed");
        return t;
    };
}

PairedRatio::Side transformSide()
{
    struct State {
        DigitizerCapture capture = prepared();
        int n = 0;
        kiss_fftr_cfg cfg = nullptr;
        QVector<kiss_fft_cpx> out;
        ~State() { kiss_fftr_free(cfg); }
    };
    auto s = std::make_shared<State>();
    // The length the meter takes for 4 whole cycles of this capture.
    const QVector<float>& va = s->capture.channels[0];
    const DaqAnalysis::Window w =
        DaqAnalysis::wholeCycles(DaqAnalysis::risingCrossings(va, DaqAnalysis::hysteresisOf(va)), kSamples);
    s->n = DaqAnalysis::Spectrum::transformLength(w.length());
    s->cfg = kiss_fftr_alloc(s->n, 0, nullptr, nullptr);
    s->out.resize(s->n / 2 + 1);
    return [s] {
        return PairedRatio::timed([&] {
            for (const QVector<float>& ch : s->capture.channels) {
                kiss_fftr(s->cfg, ch.constData(), s->out.data());
                benchmark::DoNotOptimize(s->out.data());
            }
        });
    };
}

const bool registered = [] {
    PairedRatio::add("digitizer volts and amps over 20000 samples x 6 channels", "RefreshVoltsAmps",
                     "the six transforms", 40, meterSide, transformSide,
                     "the measurement costs at most twice the transforms");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    return RunOffscreenBenchmarks<QGuiApplication>(argc, argv);
}
