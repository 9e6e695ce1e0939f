/*
 * Derives a waveform's DC offset and RMS factor from its samples, then the highest RMS voltage
 * from that factor and the output situation. The factor is the link between the two steps, and a
 * factor of 0 means no voltage can be given.
 */
#include "WaveNumbers.h"

#include "NumberText.h"
#include "Timing.h"

#include <algorithm>
#include <cmath>
#include <vector>

void CalcWaveRmsFactor(std::span<const float> samples, float& dcOffset, float& rmsFactor)
{
    // Set first, so an empty waveform leaves both results at 0.
    dcOffset = 0;
    rmsFactor = 0;
    if (samples.empty())
        return;
    const qint64 n = qint64(samples.size());
    float sum = 0;
    qint64 codeSum = 0;
    // A waveform's 1024 codes stay on the stack; a longer list takes the heap.
    constexpr size_t kOnStack = 1024;
    // Codes are kept because the squares need the mean, known only after the first pass.
    int onStack[kOnStack];
    std::vector<int> onHeap;
    int* codes = onStack;
    if (samples.size() > kOnStack) {
        onHeap.resize(samples.size());
        codes = onHeap.data();
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const float s = samples[i];
        sum += s;
        const int c = SampleCode(s);
        codes[i] = c;
        codeSum += c;
    }
    dcOffset = sum / float(n);
    // Integer division drops the fraction of the mean.
    const qint64 mean = codeSum / n;
    double squares = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        squares += double(codes[i] - mean) * double(codes[i] - mean);
    // The factor is scaled for 1024 samples; another count is taken as its
    // mean square all the same.
    rmsFactor = WaveformRmsFactor(squares * 1024.0 / double(n));
}

float MaxVrmsValue(float rmsFactor, const WaveformSituation& s)
{
    if (!(rmsFactor > 0.0f))
        return 0.0f;
    // The limit of 150 comes before the ratio and the doubling: factor 1 gives 204.74, held to
    // 150, ratio 2 makes 300, form 2 makes 600, and a range top of 270 cuts that to 270.
    float v = std::min(204.75f / rmsFactor - 0.01f, 150.0f);
    if (s.coupling == 1)
        v *= s.xfmrRatio;
    if (s.form == 2)
        v += v;
    if (s.voltRangeHigh > 0 && v > s.voltRangeHigh)
        v = s.voltRangeHigh;
    // Cut, not rounded, to two decimals.
    return float(std::trunc(double(v) * 100.0) / 100.0);
}

QString CalcMaxVrms(float rmsFactor, const WaveformSituation& s)
{
    // Tested here as well, since formatting would show "0.00".
    if (!(rmsFactor > 0.0f))
        return QStringLiteral("0");
    return KivText::formatLocale(double(MaxVrmsValue(rmsFactor, s)), u"0.00");
}

std::optional<float> MaxVrmsOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The locale's reading wins where a text is valid in both forms.
    if (const auto v = KivText::parseLocale(t, QLocale(), false))
        return float(*v);
    if (const auto v = KivText::parseInvariant(t))
        return float(*v);
    return std::nullopt;
}

bool DcOffsetWarning(float dcOffset)
{
    // Exactly 1 % either way gives no warning.
    return std::fabs(dcOffset) > 1.0f;
}
