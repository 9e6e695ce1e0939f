#pragma once

// Number <-> text conversions of the database layer (machine text: "." as
// decimal sign, never the locale). Kept in one place so the layer follows
// the program's shared number rules.

#include <QString>
#include <optional>

namespace DbText {

// The whole text (blanks around it allowed) as a number with "." as decimal
// sign, or nothing when it is not a number.
std::optional<double> parseNumber(const QString& text);
// Rounds to the nearest integer, halves to the even neighbour.
double roundHalfEven(double value);
// A double as text: up to 15 significant digits, "." as decimal sign.
QString formatDouble(double value);
// A single as text: up to 7 significant digits, "." as decimal sign.
QString formatSingle(float value);

} // namespace DbText
