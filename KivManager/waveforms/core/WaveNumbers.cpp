#include "WaveNumbers.h"

#include "NumberText.h"
#include "Timing.h"

#include <algorithm>
#include <cmath>
#include <vector>

void CalcWaveRmsFactor(std::span<const float> samples, float& dcOffset, float& rmsFactor)
{
    dcOffset = 0;
    rmsFactor = 0;
    if (samples.empty())
        return;
    const qint64 n = qint64(samples.size());
    float sum = 0;
    qint64 codeSum = 0;
    std::vector<int> codes;
    codes.reserve(samples.size());
    for (float s : samples) {
        sum += s;
        codes.push_back(SampleCode(s));
        codeSum += codes.back();
    }
    dcOffset = sum / float(n);
    const qint64 mean = codeSum / n;
    double squares = 0;
    for (int c : codes)
        squares += double(c - mean) * double(c - mean);
    // The factor is scaled for 1024 samples; another count is taken as its
    // mean square all the same.
    rmsFactor = WaveformRmsFactor(squares * 1024.0 / double(n));
}

float MaxVrmsValue(float rmsFactor, const WaveformSituation& s)
{
    if (!(rmsFactor > 0.0f))
        return 0.0f;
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
    if (!(rmsFactor > 0.0f))
        return QStringLiteral("0");
    return KivText::formatLocale(double(MaxVrmsValue(rmsFactor, s)), u"0.00");
}

std::optional<float> MaxVrmsOf(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (const auto v = KivText::parseLocale(t, QLocale(), false))
        return float(*v);
    if (const auto v = KivText::parseInvariant(t))
        return float(*v);
    return std::nullopt;
}

bool DcOffsetWarning(float dcOffset)
{
    return std::fabs(dcOffset) > 1.0f;
}
