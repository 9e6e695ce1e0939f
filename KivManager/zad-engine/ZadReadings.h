#pragma once

// Readings as the instrument windows show them, turned into numbers and
// document text.

#include <QString>

namespace ZadReadings {

// The plain text of a Single: up to seven significant digits, the locale's
// decimal sign.
QString singleText(float value);
// A caption or cell shown on screen as a Single (the locale's reading,
// "." accepted too). An empty text or one that is no finite Single raises
// KivError -123 with source and "<what> shows no value." / "... is not a
// number.": nothing is computed from it. Without groups the locale's group
// sign is no part of a number (a kFactor "1.028571" under a "," locale).
float screenSingle(const QString& text, const QString& source, const QString& what, bool groups = true);
// "Sync Degrees: s<TAB>Amplifier Delay: d usec" and CR LF, the delay in
// microseconds = sync / (f * 360) * 1e6 formatted "0.00". A sync or
// frequency text that is no number, or a frequency of 0 or less, raises
// KivError -123: never an infinite delay.
QString syncDelayLine(const QString& syncCaption, const QString& frequencyText);

} // namespace ZadReadings
