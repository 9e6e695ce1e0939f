#include "DaqAnalysis.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <bit>
#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <cmath>

namespace DaqAnalysis {

namespace {

// The first sample from k on that is below `limit` (at or above it with
// `atOrAbove`), or n: four samples a comparison where the processor can.
qsizetype firstWhere(const float* p, qsizetype k, qsizetype n, float limit, bool atOrAbove)
{
#if defined(__SSE2__)
    const __m128 l = _mm_set1_ps(limit);
    for (; k + 4 <= n; k += 4) {
        const __m128 v = _mm_loadu_ps(p + k);
        const int hits = _mm_movemask_ps(atOrAbove ? _mm_cmpge_ps(v, l) : _mm_cmplt_ps(v, l));
        if (hits)
            return k + std::countr_zero(unsigned(hits));
    }
#endif
    for (; k < n; ++k)
        if (atOrAbove ? p[k] >= limit : p[k] < limit)
            return k;
    return n;
}

} // namespace

QVector<double> risingCrossings(const QVector<float>& x, double hysteresis)
{
    QVector<double> out;
    const float* p = x.constData();
    const qsizetype n = x.size();
    const float below = float(-hysteresis);
    // Armed by a sample below -hysteresis; the next sample at or above 0
    // after one below 0 is the crossing, which disarms.
    qsizetype k = firstWhere(p, 0, n, below, false);
    while (k < n) {
        k = firstWhere(p, k + 1, n, 0.0f, true);
        if (k >= n)
            break;
        const double a = p[k - 1], b = p[k];
        if (!(a < 0))
            continue;
        out.append(double(k - 1) + (-a) / (b - a));
        k = firstWhere(p, k + 1, n, below, false);
    }
    return out;
}

// Eight samples a step where the processor has the vector maximum: the
// scan runs at the speed the samples come from memory.
float peakOf(const QVector<float>& x)
{
    const float* p = x.constData();
    const qsizetype n = x.size();
    qsizetype k = 0;
    float peak = 0;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (; k + 8 <= n; k += 8) {
        a = _mm_max_ps(a, _mm_and_ps(_mm_loadu_ps(p + k), magnitude));
        b = _mm_max_ps(b, _mm_and_ps(_mm_loadu_ps(p + k + 4), magnitude));
    }
    alignas(16) std::array<float, 4> lanes{};
    _mm_store_ps(lanes.data(), _mm_max_ps(a, b));
    peak = *std::max_element(lanes.begin(), lanes.end());
#endif
    for (; k < n; ++k)
        peak = std::max(peak, std::fabs(p[k]));
    return peak;
}

double hysteresisOf(const QVector<float>& x)
{
    return 0.05 * peakOf(x);
}

// Four running sums side by side: each step waits for its own lane's last
// result only, not for the step before it.
Products productsOf(const float* v, const float* i, int from, int to)
{
    std::array<double, 4> vv{}, ii{}, vi{};
    int k = from;
    for (; k + 4 <= to; k += 4)
        for (size_t j = 0; j < 4; ++j) {
            const double a = v[k + int(j)], b = i[k + int(j)];
            vv[j] += a * a;
            ii[j] += b * b;
            vi[j] += a * b;
        }
    Products s;
    for (; k < to; ++k) {
        const double a = v[k], b = i[k];
        s.vv += a * a;
        s.ii += b * b;
        s.vi += a * b;
    }
    s.vv += (vv[0] + vv[1]) + (vv[2] + vv[3]);
    s.ii += (ii[0] + ii[1]) + (ii[2] + ii[3]);
    s.vi += (vi[0] + vi[1]) + (vi[2] + vi[3]);
    return s;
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
    return analyzeAll<1>({&x}, w, maxHarmonic)[0];
}

std::array<Distortion, 2> Spectrum::analyze(const QVector<float>& v, const QVector<float>& i, const Window& w,
                                            int maxHarmonic)
{
    return analyzeAll<2>({&v, &i}, w, maxHarmonic);
}

template <size_t N>
std::array<Distortion, N> Spectrum::analyzeAll(const std::array<const QVector<float>*, N>& x, const Window& w,
                                               int maxHarmonic)
{
    std::array<Distortion, N> d{};
    if (w.cycles < 1 || !(w.length() > 1))
        return d;
    const qsizetype last = x[0]->size() - 1;
    for (const QVector<float>* t : x)
        if (t->isEmpty() || t->size() != x[0]->size())
            return d;
    if (w.start < 0 || w.end > double(last))
        return d;
    const int n = transformLength(w.length());
    // The window resampled to n points: point j lies at start + j length / n.
    // Every point lies before the last crossing, so point and successor are
    // samples of the trace. The sum of squares gives the total power.
    const double step = w.length() / n;
    std::array<const float*, N> src{};
    std::array<float*, N> dst{};
    for (size_t t = 0; t < N; ++t) {
        mIn[t].resize(n);
        src[t] = x[t]->constData();
        dst[t] = mIn[t].data();
    }
    // The place moves by step (at most one sample) from point to point: the
    // sample index and the fraction are carried along, once for all traces;
    // four sums of squares per trace keep the additions independent.
    qsizetype i = qsizetype(w.start);
    double f = w.start - double(i);
    std::array<std::array<double, 4>, N> sq{};
    for (int j = 0; j < n; ++j) {
        const float frac = float(f);
        for (size_t t = 0; t < N; ++t) {
            const float a = src[t][i];
            const float v = a + (src[t][i + 1] - a) * frac;
            dst[t][j] = v;
            sq[t][size_t(j & 3)] += double(v) * v;
        }
        f += step;
        if (f >= 1.0) {
            f -= 1.0;
            if (i + 1 < last)
                ++i;
        }
    }
    Plan& p = plan(n);
    const int k = w.cycles;
    const int half = n / 2;
    if (k >= half)
        return d;
    const auto power = [&](int bin) {
        const kiss_fft_cpx c = p.out[bin];
        return double(c.r) * c.r + double(c.i) * c.i;
    };
    for (size_t t = 0; t < N; ++t) {
        const double squares = (sq[t][0] + sq[t][1]) + (sq[t][2] + sq[t][3]);
        kiss_fftr(p.cfg, mIn[t].constData(), p.out.data());
        const double fund = power(k);
        double harmonics = 0;
        for (int h = 2; h <= maxHarmonic && h * k < half; ++h)
            harmonics += power(h * k);
        // Parseval: n times the sum of squares is bin 0 and bin n/2 once and
        // every other bin twice.
        const double rest = std::max(0.0, (n * squares - power(0) - power(half)) / 2.0 - fund);
        Distortion& r = d[t];
        r.valid = true;
        // A bin's magnitude is n/2 times the peak of its sine.
        r.fundamental = std::sqrt(fund) * 2.0 / n / std::sqrt(2.0);
        r.thd = fund > 0 ? std::sqrt(harmonics / fund) * 100.0 : 0.0;
        r.thdN = fund > 0 ? std::sqrt(rest / fund) * 100.0 : 0.0;
    }
    return d;
}

} // namespace DaqAnalysis
