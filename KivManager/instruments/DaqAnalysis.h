#pragma once

// The arithmetic of the digitizer's meter on sampled traces: rising zero
// crossings, the window of whole cycles between the first and the last of
// them, and the fundamental and distortion of a trace over such a window
// (over KissFFT: the window is resampled to a length the transform takes
// fast, so that harmonic h of K cycles falls on bin h K exactly).

#include <QVector>
#include <array>
#include <map>
#include <memory>

namespace DaqAnalysis {

// The places (fractional sample indexes) where the trace rises through 0:
// a sample at or above 0 after one below it, counted only after the trace
// has been below -hysteresis since the last counted place.
QVector<double> risingCrossings(const QVector<float>& x, double hysteresis);

// The largest magnitude of a trace (0 for none).
float peakOf(const QVector<float>& x);
// hysteresis for a trace: 5 % of its largest magnitude.
double hysteresisOf(const QVector<float>& x);

// Sums over samples from..to-1 of two traces of one length: v v, i i and v i.
struct Products {
    double vv = 0, ii = 0, vi = 0;
};
Products productsOf(const float* v, const float* i, int from, int to);

// Whole cycles between the first and the last crossing; cycles 0 (and the
// whole trace) when there are fewer than two.
struct Window {
    double start = 0;
    double end = 0;
    int cycles = 0;
    double length() const { return end - start; }
};
Window wholeCycles(const QVector<double>& crossings, int samples);

// The angle in degrees of a first crossing at sample `at`, for a cycle of
// `period` samples, taken into (-30, 330].
double crossingAngle(double at, double period);

struct Distortion {
    bool valid = false;        // the window holds whole cycles
    double fundamental = 0;    // rms
    double thd = 0;            // percent of the fundamental, harmonics 2 to maxHarmonic
    double thdN = 0;           // percent: everything but DC and the fundamental
};

class Spectrum {
public:
    Spectrum();
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    Distortion analyze(const QVector<float>& x, const Window& w, int maxHarmonic);
    // Two traces over one window (the volts and amps of a phase), resampled
    // in one pass.
    std::array<Distortion, 2> analyze(const QVector<float>& v, const QVector<float>& i, const Window& w,
                                      int maxHarmonic);

    // The transform length used for a window of `samples` samples: the
    // smallest even product of 2, 3 and 5 at least that long.
    static int transformLength(double samples);

private:
    struct Plan;
    Plan& plan(int length);
    template <size_t N>
    std::array<Distortion, N> analyzeAll(const std::array<const QVector<float>*, N>& x, const Window& w,
                                         int maxHarmonic);
    std::map<int, std::unique_ptr<Plan>> mPlans;
    std::array<QVector<float>, 2> mIn;
};

} // namespace DaqAnalysis
