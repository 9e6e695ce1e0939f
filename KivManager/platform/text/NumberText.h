#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// Numbers as text. Text for the controller, for files and for databases
// always uses "." as decimal sign ("invariant"); text on screen follows the
// locale. Nothing here depends on the C library's locale.
//
// Format patterns follow the classic Basic rules:
//   "0"  a digit that is always written,
//   "#"  a digit written only when it is not a leading or trailing zero,
//   "."  the decimal sign (one only),
//   ","  between integer placeholders: group the thousands.
// The value is rounded to the last digit place of the pattern (halves away
// from zero, on the value's 15-digit decimal form, so 1.005 with "0.00" gives
// "1.01"). A pattern whose decimal places are all "#" keeps its decimal sign
// when no decimal digit is written: "0.##" of 100 gives "100.". An empty
// pattern gives the general form with 15 significant digits. Text before the
// first and after the last placeholder is copied as it is.
namespace KivText {

// ---- formatting ---------------------------------------------------------

// value formatted with pattern, decimal sign "." and group sign ",".
QString formatInvariant(double value, QStringView pattern);
// The same with the locale's decimal and group signs (for the screen).
QString formatLocale(double value, QStringView pattern, const QLocale& locale = QLocale());
// The same with explicit signs.
QString formatPattern(double value, QStringView pattern, QChar decimalSign, QChar groupSign);

// A locale's decimal and group signs as formatLocale uses them, for a loop
// that formats many numbers for the screen and need not ask the locale for
// each ("." and "," where the locale has none).
struct NumberSigns {
    QChar decimal = u'.';
    QChar group = u',';
};
NumberSigns localeSigns(const QLocale& locale = QLocale());
inline QString formatPattern(double value, QStringView pattern, NumberSigns signs)
{
    return formatPattern(value, pattern, signs.decimal, signs.group);
}

// The general number form: at most `significantDigits` significant digits,
// no trailing zeros, no trailing decimal sign, "0" before a leading decimal
// sign, and an exponent ("1E+20", "1.5E-07") when the decimal exponent is
// below -4 or reaches significantDigits. Not-a-number gives "NaN", infinities
// "Infinity" / "-Infinity".
QString generalText(double value, int significantDigits = 15, QChar decimalSign = u'.');
// A double as machine text: 15 significant digits.
inline QString doubleText(double value) { return generalText(value, 15); }
// A single-precision value as machine text: the shortest digits that read
// back as the same Single (0.1f gives "0.1", 4.38f gives "4.38"), in the
// general form with an exponent from 1E+09 on.
QString singleText(float value);

// ---- controller text ----------------------------------------------------

// Whether text can go to a controller as it stands: printable ASCII only
// (blank to "~"). A character outside it would be changed on the way (a
// Latin-1 encoder makes "?" of U+2003, turning a setting into a query).
bool isWireText(QStringView text);

// ---- parsing ------------------------------------------------------------

// A whole text as a number with "." as decimal sign: optional blanks around,
// optional sign, digits with an optional decimal part, optional exponent.
// Anything else (group signs, letters, "NaN", an empty text) gives no value.
std::optional<double> parseInvariant(QStringView text);
// A whole text as a number in the locale's reading: its decimal sign, and
// its group sign between digits of the integer part (unless allowGroups is
// false).
std::optional<double> parseLocale(QStringView text, const QLocale& locale = QLocale(), bool allowGroups = true);
// Single-precision readings of the same.
std::optional<float> parseInvariantSingle(QStringView text);

// The leading number of a text, as the classic Val reads it: blanks, tabs and
// line feeds anywhere are skipped; then an optional sign, digits, one ".",
// digits, and an optional exponent ("E" or "D"); "&H"/"&O" start hexadecimal
// and octal whole numbers. Reading stops at the first other character; no
// digits give 0. Always "." as decimal sign.
double leadingNumber(QStringView text);

// ---- rounding and precision ---------------------------------------------

// Rounds to the nearest whole number, halves to the even neighbour
// (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -2.5 -> -2).
double roundHalfEven(double value);
// Rounds to `places` decimal places, halves to even, on the value's 15-digit
// decimal form (2.675 -> 2.68 at 2 places, 0.125 -> 0.12).
double roundHalfEvenTo(double value, int places);
// Whole-number conversions with halves to even; no value when the result
// lies outside the type's range or the value is not a number.
std::optional<std::int16_t> toInt16(double value);
std::optional<std::int32_t> toInt32(double value);
// The value rounded to single precision (what storing it as Single keeps).
inline float toSingle(double value) { return static_cast<float>(value); }

// ---- decimal sign -------------------------------------------------------

// The locale's decimal sign as text ("." or "," in practice).
QString localeDecimalSign(const QLocale& locale = QLocale());

// The text without its leading and trailing blanks (only blanks: tabs and
// other white space stay).
QStringView trimBlanks(QStringView text);

} // namespace KivText
