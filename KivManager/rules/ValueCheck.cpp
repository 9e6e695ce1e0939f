/*
 * Decides whether a number may go out under a given key, and words the refusal when it may not.
 * ValueLimitsFrom turns settings texts into optional bounds; range() picks the bounds for a key
 * from those, or fixed ones where none are known. problem() parses the text and tests it against
 * that range, require() turns its answer into an exception, and clamp() uses the same range for a
 * value that is already a number. Since they share range(), a new key needs its rule in that one
 * place. Nothing here changes the limits after construction.
 */
#include "ValueCheck.h"

#include "KivError.h"
#include "NumberText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

// No setting of a controller is larger than this; a number beyond it is a
// typing slip or a crafted file, never a value to send.
constexpr double kLargest = 1e6;

// Infinity and NaN count as no number, so the comparisons made by the callers work on finite
// values.
std::optional<double> number(const QString& text)
{
    const auto v = KivText::parseInvariant(text.trimmed());
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return v;
}

// A pair "low,high" with low not above high.
void readPair(const QString& text, std::optional<double>& low, std::optional<double>& high)
{
    // Both bounds are set together or left as they were: "45,500" sets 45 and 500, while "500,45",
    // "45" and "45,500,1" change nothing.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return;
    const auto l = number(parts[0]);
    const auto h = number(parts[1]);
    if (l && h && *l <= *h && std::fabs(*l) <= kLargest && std::fabs(*h) <= kLargest) {
        low = l;
        high = h;
    }
}

// The key without the phase number of the per-phase keys ("VOLT2" is
// "VOLT"); setup fields and kinds pass unchanged.
QString baseKey(const QString& key)
{
    // The pattern is anchored and takes one digit from 1 to 3, so "VOLT4" and "FSEG1" keep their
    // full text and are looked up as they stand.
    static const QRegularExpression phase(QStringLiteral("^(VOLT|WAVEFORM|PHAS|VSEG|WFSEG)[1-3]$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = phase.match(key.trimmed());
    return m.hasMatch() ? m.captured(1).toUpper() : key.trimmed();
}

bool isCouplingKey(const QString& key)
{
    return key.compare(QLatin1String("COUPL"), Qt::CaseInsensitive) == 0;
}

bool inForms(const QString& forms, int form)
{
    // An empty list means the forms are not known, and then it rules out no form. The digit is
    // searched as a character, which works for forms of one digit.
    return forms.trimmed().isEmpty() || forms.contains(QChar(u'0' + form));
}

} // namespace

ValueLimits ValueLimitsFrom(const QMap<QString, QString>& info, const QMap<QString, QString>& setup)
{
    // The impedance bounds are not read here; they stay unset unless the caller fills them in.
    ValueLimits l;
    readPair(info.value(QStringLiteral("Freq Lim Range")), l.freqRangeLow, l.freqRangeHigh);
    readPair(info.value(QStringLiteral("Volt Lim Range")), l.voltRangeLow, l.voltRangeHigh);
    const auto fMin = number(setup.value(QStringLiteral("Freq Lim Min")));
    const auto fMax = number(setup.value(QStringLiteral("Freq Lim Max")));
    // Setup's minimum and maximum are accepted as a pair. If one is missing or they are reversed,
    // both come from the Info range, so a bound from one source is never mixed with a bound from
    // the other.
    if (fMin && fMax && *fMin <= *fMax && *fMin >= 0 && *fMax <= kLargest) {
        l.freqMin = fMin;
        l.freqMax = fMax;
    } else if (l.freqRangeLow) {
        l.freqMin = l.freqRangeLow;
        l.freqMax = l.freqRangeHigh;
    }
    const auto vMax = number(setup.value(QStringLiteral("Volt Lim Max")));
    // A maximum of 0 is a valid limit here and leaves 0 as the one voltage allowed.
    if (vMax && *vMax >= 0 && *vMax <= kLargest)
        l.voltMax = vMax;
    else if (l.voltRangeHigh)
        l.voltMax = l.voltRangeHigh;
    const auto waves = number(info.value(QStringLiteral("Max Waveforms")));
    // A count such as "12.5" or "100" is ignored and leaves 0, which range() treats as unknown.
    if (waves && *waves >= 1 && *waves <= 99 && *waves == std::floor(*waves))
        l.maxWaveforms = int(*waves);
    const QString forms = info.value(QStringLiteral("Supported Forms"));
    // Commas and blanks between the digits are optional, so "1,2,3", "1 2" and "123" all match.
    // "1,4" does not, and then the forms stay unknown rather than partly known.
    static const QRegularExpression formList(QStringLiteral("^[1-3](\\s*,?\\s*[1-3])*$"));
    if (formList.match(forms.trimmed()).hasMatch())
        l.supportedForms = forms.trimmed();
    return l;
}

ValueRange ValueCheck::range(const QString& key) const
{
    const QString k = baseKey(key);
    auto is = [&](const char* name) { return k.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // Both ends must be known; with one missing, the fixed pair is used for both.
    auto known = [](const std::optional<double>& low, const std::optional<double>& high, double l, double h) {
        return low && high ? ValueRange{*low, *high} : ValueRange{l, h};
    };
    const ValueLimits& m = mLimits;
    // Names are compared whole and in any letter case, and the first match returns. The order
    // therefore matters only if a name is listed twice.
    if (is("FREQ") || is("FSEG"))
        return known(m.freqMin, m.freqMax, 0, kLargest);
    if (is("Freq Lim Min") || is("Freq Lim Max") || is("Freq Span"))
        return known(m.freqRangeLow, m.freqRangeHigh, 0, kLargest);
    // Volt Lim Min plays no part here: program voltages may go down to 0 whatever the stored
    // minimum is.
    if (is("VOLT") || is("VSEG"))
        return {0, m.voltMax ? *m.voltMax : kLargest};
    if (is("Volt Lim Min") || is("Volt Lim Max"))
        return known(m.voltRangeLow, m.voltRangeHigh, 0, kLargest);
    if (is("PHAS"))
        return {-360, 360};
    if (is("WAVEFORM") || is("WFSEG"))
        return {1, double(m.maxWaveforms > 0 ? m.maxWaveforms : 99), true};
    if (is("FORM"))
        return {1, 3, true};
    if (is("COUPL") || is("AUTORMS"))
        return {0, 1, true};
    if (is("EVENTS") || is("SEG"))
        return {0, kLargest, true};
    // The one named rule besides PHAS whose fixed bounds let negative values through.
    if (is("ProgZo Value") || is("IMPED"))
        return known(m.impedMin, m.impedMax, -kLargest, kLargest);
    if (is("kFactor"))
        return {0.8, 1.2};
    if (is("Max Waveforms") || is("Executing Program"))
        return {is("Max Waveforms") ? 1.0 : 0.0, 99, true};
    if (is("Max Banks") || is("Waveform Bank"))
        return {1, 8, true};
    if (is("Query Flags"))
        return {0, 255, true};
    if (is("Firmware Rev"))
        return {0, 100};
    if (is("Output Range"))
        return {0, 4, true};
    if (is("Amplifiers"))
        return {1, 99, true};
    for (const char* flag : {"CSC", "ProgZo State", "Key Lock State", "Current Protect State", "Voltage Protect State",
                             "Transient RMS State", "System State", "Initial Voltage", "Sense Path", "CT Location",
                             "Output State"})
        if (is(flag))
            return {0, 1, true};
    // Magnitudes: current limits and protection, durations, ratios and the
    // calibration impedances are never negative.
    for (const char* magnitude : {"CURR:LIM", "CURR:PROT:LEV", "CURR:PROT:TOUT", "TSEG", "XFMRRATIO", "Xfmr Ratio",
                                  "Amps Volts Ratio", "Volt Ramp", "ProgZo Impedance", "ProgZo Ratio"})
        if (is(magnitude))
            return {0, kLargest};
    // An unknown key is still bounded, so a new key that must not be negative or must be whole
    // needs its own rule above.
    return {-kLargest, kLargest};
}

QString ValueCheck::rangeText(const ValueRange& r)
{
    auto text = [](double v) {
        // Whole bounds are shown without decimals; the size test keeps the conversion to a 64-bit
        // integer within its range. 0.8 takes the other path and stays "0.8".
        if (v == std::floor(v) && std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', 7);
    };
    return QStringLiteral("from %1 to %2").arg(text(r.low), text(r.high));
}

std::optional<QString> ValueCheck::problem(const QString& field, const QString& key, const QString& text) const
{
    const QString t = text.trimmed();
    // The words must be let through before the number test, which would refuse them. The numbers 0
    // and 1 also pass for this key, by way of its range.
    if (isCouplingKey(key) && (t.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0
                               || t.compare(QLatin1String("XFMR"), Qt::CaseInsensitive) == 0))
        return std::nullopt;
    // Keeps a message readable when a long text was pasted or imported; the check itself uses the
    // whole text.
    const QString shown = t.left(40);
    const auto v = number(t);
    const ValueRange r = range(key);
    if (!v) {
        if (isCouplingKey(key))
            return QStringLiteral("%1: \"%2\" is no coupling (DIRECT or XFMR).").arg(field, shown);
        return QStringLiteral("%1: \"%2\" is not a number.").arg(field, shown);
    }
    // For example "2.5" under FORM lies between 1 and 3 but is not whole, and is refused with
    // "whole numbers from 1 to 3".
    if (*v < r.low || *v > r.high || (r.whole && *v != std::floor(*v)))
        return QStringLiteral("%1: \"%2\" is outside its range, %3%4.")
            .arg(field, shown, r.whole ? QStringLiteral("whole numbers ") : QString(), rangeText(r));
    // Comes after the range test, which has already made the value 1, 2 or 3, so the conversion to
    // int loses nothing. With the forms "1,3", a 2 passes the range and is refused here.
    if (baseKey(key).compare(QLatin1String("FORM"), Qt::CaseInsensitive) == 0
        && !inForms(mLimits.supportedForms, int(*v)))
        return QStringLiteral("%1: form %2 is not one of the controller's forms (%3).")
            .arg(field, shown, mLimits.supportedForms);
    return std::nullopt;
}

void ValueCheck::require(const QString& source, const QString& field, const QString& key, const QString& text) const
{
    if (const auto p = problem(field, key, text))
        throw KivError(KivErr::BadData, source, *p);
}

std::optional<double> ValueCheck::clamp(const QString& key, double value) const
{
    // NaN would pass through std::clamp unchanged, because its comparisons with both bounds are
    // false.
    if (!std::isfinite(value))
        return std::nullopt;
    const ValueRange r = range(key);
    // Applies the bounds but does not round: under FORM, 7 becomes 3 while 2.4 stays 2.4.
    return std::clamp(value, r.low, r.high);
}
