#include "DaqAnalysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace DaqAnalysis {

QVector<double> risingCrossings(const QVector<float>& x, double hysteresis)
{
    QVector<double> out;
    bool armed = false;
    for (qsizetype k = 0; k < x.size(); ++k) {
        const float v = x[k];
        if (v < -hysteresis) {
            armed = true;
        } else if (armed && v >= 0 && k > 0 && x[k - 1] < 0) {
            const double a = x[k - 1], b = v;
            out.append(double(k - 1) + (-a) / (b - a));
            armed = false;
        }
    }
    return out;
}

double hysteresisOf(const QVector<float>& x)
{
    float peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return 0.05 * peak;
}

Window wholeCycles(const QVector<double>& crossings, int samples)
{
    Window w;
    if (crossings.size() < 2) {
        w.end = samples;
        return w;
    }
    w.start = crossings.first();
    w.end = crossings.last();
    w.cycles = int(crossings.size() - 1);
    return w;
}

double crossingAngle(double at, double period)
{
    if (!(period > 0))
        return 0;
    double a = std::fmod(at / period * 360.0, 360.0);
    if (a > 330.0)
        a -= 360.0;
    return a;
}

struct Spectrum::Plan {
    kiss_fftr_cfg cfg = nullptr;
    QVector<kiss_fft_cpx> out;
    explicit Plan(int n) : cfg(kiss_fftr_alloc(n, 0, nullptr, nullptr)), out(n / 2 + 1) {}
    ~Plan() { kiss_fftr_free(cfg); }
};

Spectrum::Spectrum() = default;
Spectrum::~Spectrum() = default;

int Spectrum::transformLength(double samples)
{
    const int need = std::max(2, int(std::ceil(samples - 1e-9)));
    for (int n = need + (need & 1);; n += 2) {
        int m = n;
        for (int p : {2, 3, 5})
            while (m % p == 0)
                m /= p;
        if (m == 1)
            return n;
    }
}

Spectrum::Plan& Spectrum::plan(int length)
{
    auto& p = mPlans[length];
    if (!p)
        p = std::make_unique<Plan>(length);
    return *p;
}

Distortion Spectrum::analyze(const QVector<float>& x, const Window& w, int maxHarmonic)
{
    Distortion d;
    if (w.cycles < 1 || x.isEmpty() || !(w.length() > 1))
        return d;
    const int n = transformLength(w.length());
    // The window resampled to n points: point j lies at start + j length / n.
    // Every point lies before the last crossing, so point and successor are
    // samples of the trace. The sum of squares gives the total power.
    mIn.resize(n);
    const double step = w.length() / n;
    const qsizetype last = x.size() - 1;
    if (w.start < 0 || w.end > double(last))
        return d;
    const float* src = x.constData();
    float* dst = mIn.data();
    // The place moves by step (at most one sample) from point to point: the
    // sample index and the fraction are carried along; four sums of squares
    // keep the additions independent of each other.
    qsizetype i = qsizetype(w.start);
    double f = w.start - double(i);
    std::array<double, 4> sq{};
    for (int j = 0; j < n; ++j) {
        const float a = src[i];
        const float v = a + (src[i + 1] - a) * float(f);
        dst[j] = v;
        sq[size_t(j & 3)] += double(v) * v;
        f += step;
        if (f >= 1.0) {
            f -= 1.0;
            if (i + 1 < last)
                ++i;
        }
    }
    const double squares = (sq[0] + sq[1]) + (sq[2] + sq[3]);
    Plan& p = plan(n);
    kiss_fftr(p.cfg, mIn.constData(), p.out.data());
    const auto power = [&](int bin) {
        const kiss_fft_cpx c = p.out[bin];
        return double(c.r) * c.r + double(c.i) * c.i;
    };
    const int k = w.cycles;
    const int half = n / 2;
    if (k >= half)
        return d;
    const double fund = power(k);
    double harmonics = 0;
    for (int h = 2; h <= maxHarmonic && h * k < half; ++h)
        harmonics += power(h * k);
    // Parseval: n times the sum of squares is bin 0 and bin n/2 once and
    // every other bin twice.
    const double rest = std::max(0.0, (n * squares - power(0) - power(half)) / 2.0 - fund);
    d.valid = true;
    // A bin's magnitude is n/2 times the peak of its sine.
    d.fundamental = std::sqrt(fund) * 2.0 / n / std::sqrt(2.0);
    d.thd = fund > 0 ? std::sqrt(harmonics / fund) * 100.0 : 0.0;
    d.thdN = fund > 0 ? std::sqrt(rest / fund) * 100.0 : 0.0;
    return d;
}

} // namespace DaqAnalysis
