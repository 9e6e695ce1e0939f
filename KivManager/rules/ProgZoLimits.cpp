/*
 * Turns Setup texts and calibration fields into the lowest and highest impedance.
 * SetProgZoCalibration fills the calibration lists, ProgZoCalibrationOhms reduces them to one
 * impedance z, and CalcProgZoLimits adds z to, and subtracts it from, a term t built from the two
 * ratios. The last two functions each replace the transformer ratio by 1 for direct coupling or a
 * ratio of 0, and must keep doing so alike for z to fit t.
 */
#include "ProgZoLimits.h"
#include "ProgZoCalibration.h"

#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"

#include <cmath>

int ProgZoXfmrRows(int fieldCount)
{
    return int(KivText::roundHalfEven((fieldCount - 3) / 2.0 + 1));
}

void SetProgZoCalibration(ProgZoInputs& in, const QStringList& values)
{
    in.direct.clear();
    in.ratios.clear();
    for (int n = 0; n < 3; ++n)
        in.direct << values.value(n);
    const int rows = ProgZoXfmrRows(int(values.size()));
    // Row 0 is the heading, so row 1 takes fields 3 and 4, row 2 fields 5 and 6, and row 3 fields
    // 7 and 8.
    for (int r = 1; r < rows && r <= 3; ++r)
        in.ratios.append({values.value(2 * r + 1), values.value(2 * r + 2)});
}

namespace {
float single(const QString& text, const char* what)
{
    const auto v = KivText::parseInvariant(text);
    if (!v)
        throw KivError(13, QStringLiteral("CalcProgZoLimits"),
                       QStringLiteral("Type mismatch: %1 \"%2\"").arg(QLatin1String(what), text));
    const float f = float(*v);
    if (!std::isfinite(f))
        throw KivError(6, QStringLiteral("CalcProgZoLimits"), QStringLiteral("Overflow"));
    return f;
}
} // namespace

float ProgZoCalibrationOhms(const ProgZoInputs& in, int form, const QString& coupling)
{
    float r = single(in.xfmrRatio, "Xfmr Ratio");
    const int n = int(KivText::roundHalfEven(single(in.amplifiers, "Amplifiers")));
    if (!(r != 0 && coupling != QLatin1String("DIRECT")))
        r = 1;
    if (form < 1 || form > 3)
        throw KivError(9, QStringLiteral("CalcProgZoLimits"), QStringLiteral("Subscript out of range"));
    float z = single(in.direct.value(form - 1), "Direct impedance");
    if (form == 2)
        z = z / 2.0f;
    if (coupling == QLatin1String("XFMR")) {
        // Where no row has this ratio, x stays 0 and the transformer adds nothing.
        float x = 0;
        for (int i = 0; i < 3 && i < in.ratios.size(); ++i)
            if (single(in.ratios[i].first, "Xfmr Ratio") == r) {
                x = single(in.ratios[i].second, "Xfmr impedance");
                break;
            }
        // Form 1 with 6 amplifiers, for example, adds a third of a row's 0.9 ohms, 0.3; a
        // combination not named here adds the full value.
        if (form == 1 && n == 2)
            x = x / 2.0f;
        else if (form == 1 && (n == 3 || n == 6))
            x = x / 3.0f;
        else if (form == 2 && n == 6)
            x = x * 0.6667f;
        z = z + x;
    }
    return z;
}

void CalcProgZoLimits(const ProgZoInputs& in, int form, const QString& coupling, float& min, float& max)
{
    float r = single(in.xfmrRatio, "Xfmr Ratio");
    float a = single(in.ampsVoltsRatio, "Amps Volts Ratio");
    if (!(r != 0 && coupling != QLatin1String("DIRECT")))
        r = 1;
    const float z = ProgZoCalibrationOhms(in, form, coupling);
    if (form > 1 && !in.includesM5151)
        a = a / 3.0f;
    if (IsFamilyLarge(in.model) && in.ctLocation == 1)
        a = a / r;
    if (a == 0 || !std::isfinite(a))
        throw KivError(11, QStringLiteral("CalcProgZoLimits"), QStringLiteral("Division by zero: Amps Volts Ratio"));
    // For form 1, direct, with an Amps Volts Ratio of 2 and z 0.25, t is 0.25 * 25 = 6.25 and k is
    // 0.4, so max is 6.5 - 0.001 = 6.499 and min is -(0.4 * 6) = -2.4.
    const float half = 0.5f / a;
    const float scaled = r * 25.0f;
    const float t = half * scaled;
    const float k = r <= 1.0f ? 0.4f : r <= 1.5f ? 0.6f : r <= 2.0f ? 0.8f : 1.0f;
    const float sum = t + z;
    const float diff = t - z;
    const float kd = k * diff;
    const float hi = float(std::floor(double(sum) * 1000.0) / 1000.0 - 0.001);
    const float lo = float(-(std::floor(double(kd) * 1000.0) / 1000.0));
    if (!std::isfinite(hi) || !std::isfinite(lo))
        throw KivError(6, QStringLiteral("CalcProgZoLimits"), QStringLiteral("Overflow"));
    min = lo;
    max = hi;
}

