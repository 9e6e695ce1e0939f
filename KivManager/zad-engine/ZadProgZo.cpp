/*
 * Works out the numbers of the output impedance test as plain functions that keep no state between
 * calls. A sub-test's voltage and current come first, then the narrowed impedance range, and after
 * the measurement the impedance and its error. Divisions go through one helper that raises an
 * error in place of an infinite or undefined result, so callers need no checks of their own on a
 * quotient.
 */
#include "ZadProgZo.h"

#include "KivError.h"

#include <cmath>

namespace ZadProgZo {

namespace {

const QString kSource = QStringLiteral("ProgZo");

float checked(float value, const QString& what)
{
    if (!std::isfinite(value))
        throw KivError(KivErr::BadData, kSource, QStringLiteral("%1 is no number.").arg(what));
    return value;
}

float quotient(float numerator, float denominator, const QString& what)
{
    // The operands are tested before dividing and the result after it, because two finite numbers
    // can still overflow a float, as 1e30 / 1e-30 does.
    if (denominator == 0 || !std::isfinite(denominator) || !std::isfinite(numerator))
        throw KivError(KivErr::BadData, kSource, QStringLiteral("%1: division by zero.").arg(what));
    return checked(numerator / denominator, what);
}

} // namespace

Drive transformerDrive(int form, float voltSet, float amps, float ratio, float voltRangeHigh)
{
    float volts = voltSet * ratio;
    // Form 2 has twice the ceiling of the other forms. Form 1 at 120 V with ratio 3 would give 360
    // V and is held at 312.5 V; 5 A then becomes 5 x 120 / 312.5 = 1.92 A.
    const float cap = form == 2 ? 625.0f : 312.5f;
    if (volts > cap)
        volts = cap;
    if (volts > voltRangeHigh)
        volts = voltRangeHigh;
    Drive d;
    d.volts = volts;
    d.amps = quotient(amps * voltSet, volts, QStringLiteral("The transformer voltage"));
    return d;
}

float deltaVolts(float volts, float maxDeltaPercent) { return checked(volts * maxDeltaPercent / 100.0f, QStringLiteral("dv")); }

Narrowed narrow(int subTest, float min, float max, float volts, float amps, float dv)
{
    // The test below is written as !(dv < volts) so that a NaN on either side is refused too,
    // which dv >= volts would let through.
    Narrowed n{min, max, volts};
    // A change of dv or more would take the output to 0 V or below (k = 2)
    // or turn the greatest impedance negative (k = 3).
    if ((subTest == 2 || subTest == 3) && !(dv < volts))
        throw KivError(KivErr::BadData, kSource,
                       QStringLiteral("The largest voltage change (dv = %1 V, from \"ProgZo Max Delta Volts Pct\") is not "
                                      "below the output voltage (%2 V).")
                           .arg(double(dv))
                           .arg(double(volts)));
    if (subTest == 2) {
        // The minimum is a negative impedance, which raises the output under load. With dv = 5 V
        // and 5 A the limit is -1 ohm, so a minimum of -2 becomes -1 and 120 V becomes 115 V
        // without load.
        const float limit = quotient(-dv, amps, QStringLiteral("The minimum impedance (-dv / load current)"));
        if (limit > n.min)
            n.min = limit;
        n.volts = volts + amps * n.min;
    } else if (subTest == 3) {
        // The formula treats the load as a fixed resistance. At 120 V and 5 A it is 24 ohms; dv =
        // 20 V gives 20 x 120 / (100 x 5) = 4.8 ohms, and 120 x 24 / 28.8 is 100 V, exactly dv
        // lower.
        const float limit = quotient(dv * volts, (volts - dv) * amps,
                                     QStringLiteral("The maximum impedance (dv x volts / ((volts - dv) x load current))"));
        if (n.max > limit)
            n.max = limit;
    }
    return n;
}

float cutVolts(float volts)
{
    // In single precision, as the step multiplies: 0.29 x 100 is 29, not
    // 28.999...
    const float hundredths = volts * 100.0f;
    return std::floor(hundredths) / 100.0f;
}

float band(float range, float tolPercent) { return range * tolPercent / 100.0f; }

float impedance(float noLoadVolts, float loadVolts, float loadAmps, const QString& phase)
{
    return quotient(noLoadVolts - loadVolts, loadAmps, phase + QStringLiteral(" Impedance (the loaded current is 0)"));
}

float percentError(float z, float programmed, float tolPercent, float bandOhms)
{
    // Scaled so that an error as large as the band equals the tolerance: with 1 % and a band of
    // 0.02 ohms, a deviation of 0.01 ohms is 0.5 %.
    return quotient((z - programmed) * tolPercent, bandOhms, QStringLiteral("% Error (the tolerance band is 0)"));
}

int transformerRow(const std::array<float, 3>& rowRatios, float unitRatio)
{
    for (int r = 0; r < 3; ++r)
        if (rowRatios[size_t(r)] == unitRatio)
            return r + 1;
    // Reached only without an exact match. For rows 1, 2 and 4 a unit ratio of 0.5 goes to row 1,
    // 5 to row 3 and 3 to row 2, whose old ratio does not matter.
    if (rowRatios[0] > unitRatio)
        return 1;
    if (rowRatios[2] < unitRatio)
        return 3;
    return 2;
}

} // namespace ZadProgZo
