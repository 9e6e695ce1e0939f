/*
 * Adds a second waveform, read at its own speed, to a window of a base waveform. Compute turns the
 * phase window into sample indices, then walks it once, advancing the envelope and the ring
 * position together while tracking the extremes. Those extremes decide at the end whether the
 * whole result is scaled down.
 */
#include "RingWave.h"

#include "NumberText.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace RingWave {

namespace {

constexpr int kSamples = 1024;

// Tested before narrowing, because converting a double beyond float's range is undefined.
bool fitsSingle(double v)
{
    return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
}

float sampleOf(const std::vector<float>& v, std::int64_t i)
{
    return i >= 0 && i < std::int64_t(v.size()) ? v[size_t(i)] : 0.0f;
}

} // namespace

// The default 150 degrees gives 426.67, so 427.
int WindowStart(const Settings& s)
{
    return int(KivText::roundHalfEven(s.startPhase * kSamples / 360.0));
}

int WindowEnd(const Settings& s)
{
    return int(KivText::roundHalfEven(s.endPhase * kSamples / 360.0));
}

std::optional<std::vector<float>> Compute(const std::vector<float>& base, const std::vector<float>& ring,
                                          const Settings& s)
{
    std::vector<float> result = base;
    result.resize(kSamples, 0.0f);
    float amp = float(s.amplitude / 100.0);
    // Ring degrees per base sample: 360 * 2400 / (60 * 1024) = 14.0625 with the defaults.
    const float step = float(360.0 * s.ringFreq / (s.baseFreq * kSamples));
    const int start = WindowStart(s), end = WindowEnd(s);
    float slope = 0;
    if (s.envelope == LinearRise) {
        if (end != start)
            slope = float(double(amp) / double(end - start));
        amp = 0;
    } else if (s.envelope == LinearFall) {
        if (end != start)
            slope = float(-double(amp) / double(end - start));
    }
    float hi = -1000000.0f, lo = 1000000.0f;
    // Counts samples handled, not the distance from start, so a window beginning below 0 starts
    // its ring at sample 0.
    std::int64_t k = 0;
    bool handled = false;
    for (int i = start; i <= end && i < kSamples; ++i) {
        if (i < 0)
            continue;
        if (s.envelope == ExponentialFall || s.envelope == ExponentialRise) {
            double e = 1;
            // A decay of 0 would divide by zero; the amplitude stays constant instead.
            if (s.decay != 0) {
                const double t = double(k) / (s.baseFreq * kSamples);
                const double fall = std::exp(-t / s.decay);
                e = s.envelope == ExponentialFall ? fall : 1 - fall;
            }
            const double a = s.amplitude * e / 100.0;
            if (!fitsSingle(a))
                return std::nullopt;
            amp = float(a);
        }
        const double at = KivText::roundHalfEven((double(k) * double(step) + s.ringPhase) * kSamples / 360.0);
        // The mask wraps the index into the ring's cycle, negative ones too: 1040 becomes 16, -1
        // becomes 1023.
        const std::int64_t j = std::int64_t(at) & (kSamples - 1);
        const double v = double(amp) * double(sampleOf(ring, j)) + double(result[size_t(i)]);
        if (!fitsSingle(v))
            return std::nullopt;
        result[size_t(i)] = float(v);
        hi = std::max(hi, result[size_t(i)]);
        lo = std::min(lo, result[size_t(i)]);
        amp = float(double(amp) + double(slope));
        ++k;
        handled = true;
    }
    // With no sample handled, hi and lo still hold their start values and would shrink the
    // untouched base.
    if (handled) {
        const float peak = std::max(hi, std::fabs(lo));
        if (peak > 100.0f) {
            const float factor = float(100.0 / double(peak));
            for (float& x : result)
                x *= factor;
        }
    }
    return result;
}

} // namespace RingWave
