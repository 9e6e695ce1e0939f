/*
 * Turns harmonic magnitudes and phases into a waveform, and a waveform back into harmonics.
 * Presets and parsed files yield texts while Synthesize takes numbers, so a caller converts in
 * between. Harmonic k sits at index k - 1 in the texts and the synthesis input, but at index k in
 * an Analysis. Synthesis scales to its own peak, so a round trip keeps the ratios between
 * harmonics, not their absolute level. The transform and its output buffer are the only state kept
 * between calls.
 */
#include "WaveHarmonics.h"

#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

#include <kiss_fftr.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace WaveHarmonics {

namespace {

// The run-time error number of an arithmetic overflow.
constexpr long kOverflow = 6;

// Harmonics past the end of a span count as 0, so either span may be shorter than the count asked
// for.
float magnitudeAt(std::span<const float> v, int k) { return k < int(v.size()) ? v[size_t(k)] : 0.0f; }

} // namespace

std::vector<HarmonicText> Preset(Shape shape, int n)
{
    std::vector<HarmonicText> rows(size_t(std::max(n, 0)));
    for (int i = 1; i <= n; ++i)
        rows[size_t(i - 1)] = {i == 1 ? QStringLiteral("100") : QStringLiteral("0"), QStringLiteral("0")};
    if (shape == Sine)
        return rows;
    for (int k = 3; k <= n; k += 2) {
        HarmonicText& h = rows[size_t(k - 1)];
        if (shape == Square) {
            h.magnitude = KivText::formatLocale(100.0 / k, u"0.0000");
        } else {
            // k = 3 gives 11.1111 at phase 180, k = 5 gives 4.0000 at phase 0: the phase carries
            // the alternating sign of a triangle's odd terms.
            h.magnitude = KivText::formatLocale(100.0 / (double(k) * k), u"0.0000");
            if (k % 4 == 3)
                h.phase = QStringLiteral("180");
        }
    }
    return rows;
}

std::vector<float> Synthesize(std::span<const float> magnitude, std::span<const float> phase, int count)
{
    const float d = 3.1415926f / 180.0f;
    const float w = 6.283185307f / 1024.0f;
    const float a = 360.0f / 1024.0f;
    const float m1 = magnitudeAt(magnitude, 0);
    const float p1 = magnitudeAt(phase, 0);
    std::vector<float> x(kSamples);
    float peak = 0;
    for (int s = 0; s < kSamples; ++s) {
        // The fundamental as the controller's 12-bit code gives it back,
        // in the 32-bit arithmetic of that conversion.
        const float arg = p1 * d + float(s) * w;
        const double v = std::sin(double(arg));
        const double scaled = std::floor(double(m1 / 100.0f) * 2047.25 * v);
        const double wide = (scaled + 2048.0) * 200000.0 - 409500000.0;
        // Tested in double before the cast and the 32-bit product below, which could otherwise
        // overflow. Written as negated comparisons so that NaN throws too.
        if (!(std::fabs(scaled + 2048.0) * 200000.0 <= double(std::numeric_limits<std::int32_t>::max())) ||
            !(std::fabs(wide) <= double(std::numeric_limits<std::int32_t>::max())))
            throw KivError(kOverflow, QStringLiteral("SynthesizeWaveform"), QStringLiteral("Overflow"));
        // At the top of a 100 % sine, scaled is 2047, code 4095, q 20000, t 10000 and xs 1.0. At
        // its zero, code 2048 gives q 4, t 2 and xs 0.0002.
        const std::int32_t code = std::int32_t(scaled) + 2048;
        const std::int32_t q = (code * 200000 - 409500000) / 20475;
        // q / 2 with a half away from zero.
        const std::int32_t t = q >= 0 ? (q + 1) / 2 : -((-q + 1) / 2);
        float xs = float(double(t) / 10000.0);
        for (int k = 2; k <= count; ++k) {
            const float mk = magnitudeAt(magnitude, k - 1);
            if (mk > 0) {
                // a is degrees per sample, so harmonic k turns k times in 1024 samples; d then
                // converts to radians.
                const float angle = (float(s) * a * float(k) + magnitudeAt(phase, k - 1)) * d;
                xs = float(double(xs) + double(mk / 100.0f) * std::sin(double(angle)));
            }
        }
        x[size_t(s)] = xs;
        peak = std::max(peak, std::fabs(xs));
    }
    std::vector<float> samples(kSamples);
    for (int s = 0; s < kSamples; ++s) {
        // Needs the peak of the whole waveform, hence a second pass. Formatting and parsing back
        // does the rounding to two decimals.
        const double scaled = double(x[size_t(s)]) / double(peak) * 100.0;
        samples[size_t(s)] = float(*KivText::parseInvariant(KivText::formatInvariant(scaled, u"0.00")));
    }
    return samples;
}

QByteArray HarmonicFileText(const std::vector<HarmonicRow>& rows)
{
    QString text = QStringLiteral("[Harm#, Magnitude, Phase]\r\n");
    // A decimal comma left in a number would split it into two fields on reading.
    for (const HarmonicRow& r : rows)
        text += r.label + QLatin1Char(',') + ToInvariantDecimal(r.magnitude) + QLatin1Char(',') +
                ToInvariantDecimal(r.phase) + QStringLiteral("\r\n");
    return text.toLatin1();
}

std::vector<HarmonicText> ReadHarmonicFile(const QByteArray& bytes, int rows)
{
    std::vector<HarmonicText> h(size_t(std::max(rows, 0)), HarmonicText{QStringLiteral("0"), QStringLiteral("0")});
    const QString text = QString::fromLatin1(bytes);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        int pos = 1;
        const QString first = NextCommaField(line, pos);
        const std::optional<double> n = KivText::parseInvariant(first);
        if (!n)
            continue;
        // 2.5 becomes harmonic 2 and 0.4 becomes 0, which is skipped. The range is tested on the
        // double, before it serves as an index.
        const double k = KivText::roundHalfEven(*n);
        if (k < 1 || k > rows)
            continue;
        HarmonicText& row = h[size_t(k) - 1];
        // pos carries on from the previous field, so magnitude must be fetched before phase.
        const QString magnitude = ToLocaleDecimal(NextCommaField(line, pos));
        const QString phase = ToLocaleDecimal(NextCommaField(line, pos));
        // Each field is judged alone: a bad one keeps what the row held, and a later line for the
        // same harmonic overrides an earlier one.
        if (KivText::parseLocale(magnitude, QLocale(), false))
            row.magnitude = magnitude;
        if (KivText::parseLocale(phase, QLocale(), false))
            row.phase = phase;
    }
    return h;
}

// Owns the configuration that kiss_fftr_alloc takes from the heap when given no buffer. A real
// transform of 1024 samples yields 513 bins.
struct Analyzer::Fft {
    kiss_fftr_cfg cfg = kiss_fftr_alloc(kSamples, 0, nullptr, nullptr);
    std::vector<kiss_fft_cpx> out = std::vector<kiss_fft_cpx>(kSamples / 2 + 1);
    ~Fft() { kiss_fftr_free(cfg); }
};

Analyzer::Analyzer() : mFft(std::make_unique<Fft>()) {}
// Defined here because unique_ptr needs the complete Fft to delete it.
Analyzer::~Analyzer() = default;

Analysis Analyzer::analyze(std::span<const float> samples)
{
    // A shorter waveform is padded with zeros, a longer one cut at 1024 samples.
    float in[kSamples] = {};
    for (int n = 0; n < kSamples && n < int(samples.size()); ++n)
        in[n] = samples[size_t(n)];
    // Overwrites the shared output buffer, so one Analyzer must not run on two threads at once.
    kiss_fftr(mFft->cfg, in, mFft->out.data());
    Analysis r;
    r.magnitude.assign(kHarmonics + 1, 0.0f);
    r.phase.assign(kHarmonics + 1, 0.0f);
    // The fundamental is the reference.
    const kiss_fft_cpx& f = mFft->out[1];
    const double a0 = std::hypot(double(f.r), double(f.i));
    float t = 0, o = 0, e = 0;
    for (int k = 1; k <= kHarmonics; ++k) {
        const kiss_fft_cpx& c = mFft->out[size_t(k)];
        const double ak = std::hypot(double(c.r), double(c.i));
        // A ratio to bin 1, so the transform's own scaling cancels out; without a fundamental,
        // magnitudes and distortions are all 0.
        const float m = a0 != 0 ? float(100.0 * ak / a0) : 0.0f;
        // A pure sine has a bin angle of -90 degrees, so adding 90 gives phase 0. Results below 0
        // wrap upwards, and -0.05 becomes 359.95 and then 0, which keeps rounding noise around
        // zero from showing as nearly 360.
        float p = float(std::atan2(double(c.i), double(c.r)) * 180.0 / 3.1415926 + 90.0);
        if (p < 0)
            p += 360.0f;
        if (p > 359.9f)
            p = 0;
        r.magnitude[size_t(k)] = m;
        r.phase[size_t(k)] = p;
        if (k >= 2) {
            // With 3 % in harmonic 2 and 4 % in harmonic 3, EHD is 3, OHD 4 and THD 5.
            t += m * m;
            (k % 2 ? o : e) += m * m;
        }
    }
    r.thd = std::sqrt(t);
    r.ohd = std::sqrt(o);
    r.ehd = std::sqrt(e);
    return r;
}

} // namespace WaveHarmonics
