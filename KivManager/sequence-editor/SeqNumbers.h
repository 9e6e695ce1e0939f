#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Number texts of the sequence editor: every number in its boxes and table
// cells, and in the files it writes, is text with "." as decimal sign.
namespace SeqNum {

// value (taken as single precision) with six decimals: "60.000000".
QString fmt6(double value);
// value formatted with a pattern ("0", "0.0", "0.000000"), "." decimals.
QString fmt(double value, const QString& pattern);
// A whole number as text.
inline QString intText(long long v) { return QString::number(v); }
// The shortest text of a single-precision value (up to 7 significant digits).
QString singleText(float value);
// A number text of the editor: "." decimals; a text in the locale's form is
// accepted too (what the user typed). No value for anything else.
std::optional<double> parse(const QString& text);
// A cell value (text or number) as a number.
std::optional<double> parse(const QVariant& value);
// The leading number of a text ("." decimals), 0 when there is none.
double leading(const QString& text);
// Rounds halves to the even neighbour.
double roundEven(double value);
// Text to a 16-bit integer (rounded halves to even); no value when it is no
// number or out of range.
std::optional<int> toInt16(const QString& text);
std::optional<long> toInt32(const QString& text);
// The number in the locale's form, shortest text up to 15 digits (screen).
QString localeText(double value);

} // namespace SeqNum

namespace SeqNum {
// A segment time made a whole number of equal steps, as the controller
// realises it (the time base rule of the shared timing helpers).
float quantizeTime(float seconds);
} // namespace SeqNum
