/*
 * Computes load test values from its arguments alone and keeps no state between calls. For a
 * reactive pass, the impedance from reactiveLoad goes into wantedReactance, whose result
 * capacitorsFor turns into switched banks and an output frequency. The impedance, regulation and
 * reading functions throw KivError on unusable input, while the capacitor path answers it with all
 * banks off.
 */
#include "ZadLoadBanks.h"

#include "KivError.h"
#include "NumberText.h"
#include "ZadReadings.h"

#include <QLocale>
#include <cmath>

namespace ZadLoadBanks {

namespace {
constexpr double kOmega50 = 314.15926;        // 2 pi x 50
constexpr double kOmega50Bank = 12566.3704;   // 2 pi x 50 x 40
constexpr double kTwoPi = 6.2831852;
constexpr double kMicro = 1E+6;
} // namespace

// Bank 0 is always on for a usable xc, and whole banks follow while the wanted capacitance covers
// them. For xc = 20 ohms, 159.15 microfarads are wanted, all three banks give 120, and the
// frequency rises to 66.31 Hz so that 120 microfarads still have 20 ohms.
Capacitors capacitorsFor(float xc)
{
    Capacitors c;
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(xc > 0) || !std::isfinite(xc))
        return c;
    c.reactance = xc;
    float wanted = KivText::toSingle(kMicro / (double(xc) * kOmega50));
    c.wanted = wanted;
    c.on[0] = true;
    // Less than one bank cannot be switched, so the target becomes one bank's own reactance. For
    // xc = 100 ohms, 31.83 microfarads are wanted, 40 are switched, and the frequency comes out at
    // 50.00 Hz.
    if (wanted < kBankMicrofarads) {
        c.reactance = KivText::toSingle(kMicro / kOmega50Bank);
        wanted = kBankMicrofarads;
    }
    float total = kBankMicrofarads;
    // What is left in wanted still includes the bank already counted in total, so another bank
    // needs at least two banks' worth.
    for (int k = 1; k < kBanks && wanted >= 2 * kBankMicrofarads; ++k) {
        c.on[size_t(k)] = true;
        wanted -= kBankMicrofarads;
        total += kBankMicrofarads;
    }
    c.total = total;
    c.banks = int(total / kBankMicrofarads);
    const double f = kMicro / (double(total) * kTwoPi * double(c.reactance));
    c.frequency = KivText::parseInvariantSingle(KivText::formatInvariant(f, u"#.00")).value_or(0.0f);
    return c;
}

ReactiveLoad reactiveLoad(float powerFactor, float volts, float amps, int form)
{
    if (!(volts > 0) || !std::isfinite(volts) || !std::isfinite(amps) || amps == 0)
        throw KivError(KivErr::BadData, QStringLiteral("Form %1 Volt Set").arg(form),
                       QStringLiteral("The reactive load of form %1 cannot be worked out from %2 V and %3 A.")
                           .arg(form)
                           .arg(KivText::singleText(volts), KivText::singleText(amps)));
    ReactiveLoad load;
    load.impedance = volts / amps;
    if (powerFactor > 0) {
        const float r = std::sqrt(2.0f) * load.impedance;
        // This equals amps / sqrt(2): 120 V and 10 A give Z = 12 ohms, r = 16.97 ohms and 7.07 A.
        load.resistiveAmps = volts / r;
    }
    return load;
}

float wantedReactance(float powerFactor, float impedance, const QString& loadOhmsText, int form)
{
    float xc = impedance;
    if (powerFactor > 0) {
        const QString text = loadOhmsText.trimmed();
        auto value = KivText::parseLocale(text, QLocale(), false);
        if (!value)
            value = KivText::parseInvariant(text);
        // Zero makes capacitorsFor leave all banks off.
        xc = value && std::isfinite(*value) ? KivText::toSingle(*value) : 0.0f;
    }
    if (form == 2)
        xc /= 2;
    return xc;
}

float regulationPercent(float noLoad, float loaded, const QString& description)
{
    if (noLoad == 0 || !std::isfinite(noLoad) || !std::isfinite(loaded))
        throw KivError(KivErr::BadData, description,
                       QStringLiteral("The regulation cannot be worked out from a no-load voltage of %1 V and a "
                                      "loaded voltage of %2 V.")
                           .arg(KivText::singleText(noLoad), KivText::singleText(loaded)));
    const float difference = noLoad - loaded;
    const float scaled = difference * 100.0f;
    return scaled / noLoad;
}

float peakMagnitude(float positivePeak, float negativePeak)
{
    return positivePeak > std::fabs(negativePeak) ? positivePeak : std::fabs(negativePeak);
}

// The items must run from the largest range down. With 100, 50, 20 and a peak of 30, the item 20
// is the first one too small, so index 1 is returned. An item equal to the peak still counts as
// large enough, and an empty list gives -1.
int ampsRangeIndex(const QStringList& rangeItems, float peak)
{
    for (int i = 1; i < rangeItems.size(); ++i)
        if (float(KivText::leadingNumber(rangeItems.at(i))) < peak)
            return i - 1;
    return int(rangeItems.size()) - 1;
}

QString shutdownTimeText(float seconds, float limit, const QString& limitText)
{
    if (seconds < limit)
        return KivText::formatLocale(seconds, u"0.00");
    return QStringLiteral("> ") + limitText;
}

int judgedPhases(int form)
{
    return form == 3 ? 3 : 1;
}

QString judgedPhaseName(int form, int phase)
{
    if (form == 1)
        return QStringLiteral("Phase 1");
    if (form == 2)
        return QStringLiteral("Phase AB");
    // phase counts from 1, so phase 2 gives "Phase B".
    return QStringLiteral("Phase ") + QChar(u'A' + (phase - 1));
}

float readingValue(const QString& text, const QString& description)
{
    return ZadReadings::screenSingle(text, description, QStringLiteral("The reading"));
}

float controllerValue(const QString& text, const QString& description)
{
    const std::optional<float> value = KivText::parseInvariantSingle(text.trimmed());
    if (!value || !std::isfinite(*value))
        throw KivError(KivErr::BadData, description,
                       QStringLiteral("The controller's \"%1\" reads \"%2\", which is not a number.")
                           .arg(description, text.left(64)));
    return *value;
}

} // namespace ZadLoadBanks
