/*
 * Loads and saves the waveform window's placement as settings texts, converting between numbers
 * and the locale's decimal sign. read puts defaults in place of unusable values, except that top
 * and left stay unset, and store writes back under the same keys.
 */
#include "WaveformPlacement.h"

#include "ReplyParsing.h"
#include "AppSettings.h"


namespace {

const QString kTop = QStringLiteral("Output Sequence Waveform Top");
// The two spaces before Left are part of the stored key.
const QString kLeft = QStringLiteral("Output Sequence Waveform  Left");
const QString kWidth = QStringLiteral("Output Sequence Waveform Width");
const QString kHeight = QStringLiteral("Output Sequence Waveform Height");
const QString kSplitter = QStringLiteral("Output Sequence Waveform Splitter");

std::optional<double> localeNumber(const QString& text)
{
    bool ok = false;
    const double v = ToInvariantDecimal(text.trimmed()).toDouble(&ok);
    if (ok)
        return v;
    return std::nullopt;
}

} // namespace

double WaveformPlacement::splitterOf(const QString& stored)
{
    // Text that is no number counts as 0 and so falls below 0.1: "abc" and "0.95" both give 0.41,
    // while "0.9" is kept.
    const double v = localeNumber(ToLocaleDecimal(stored)).value_or(0);
    return v < 0.1 || v > 0.9 ? 0.41 : v;
}

WaveformPlacement WaveformPlacement::read(const QString& section)
{
    WaveformPlacement p;
    p.top = localeNumber(GetSetting(section, kTop));
    p.left = localeNumber(GetSetting(section, kLeft));
    p.width = localeNumber(GetSetting(section, kWidth)).value_or(8520);
    p.height = localeNumber(GetSetting(section, kHeight)).value_or(7095);
    p.splitter = splitterOf(GetSetting(section, kSplitter, QStringLiteral("0.41")));
    return p;
}

void WaveformPlacement::store(const QString& section) const
{
    // The locale's decimal sign for the sizes, "." for the fraction.
    auto text = [](double v) { return ToLocaleDecimal(QString::number(v, 'g', 15)); };
    // An unset top or left is not written, so this call leaves its setting untouched.
    if (top)
        SaveSetting(section, kTop, text(*top));
    if (left)
        SaveSetting(section, kLeft, text(*left));
    SaveSetting(section, kWidth, text(width));
    SaveSetting(section, kHeight, text(height));
    SaveSetting(section, kSplitter, QString::number(splitter, 'g', 15));
}
