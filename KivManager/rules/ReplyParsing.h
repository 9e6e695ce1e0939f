#pragma once

#include <QString>
#include <optional>

// Decimal conversion and the splitting of controller replies and list texts.
// Numbers travel as text with "." as decimal sign; the screen shows the
// locale's sign (DecimalSeparator()).
//
// Positions are 1-based indexes of the next character to read. Texts are
// walked only up to position 32767: a field or line that would move the
// position beyond that fails like any other failure (empty result, position
// unchanged).

// Every "." becomes DecimalSeparator().
QString ToLocaleDecimal(const QString& text);
// Every DecimalSeparator() becomes ".".
QString ToInvariantDecimal(const QString& text);

// The value as a Single (about seven significant digits), widened again and
// formatted with a pattern ("0.000", "0.0##", "0.##", "" for the general
// form with 15 significant digits...), always with "." as decimal sign. A
// negative value gets a leading "-", also where it rounds to zero ("-0.00").
// A numeric text is read with "." (or, failing that, with the locale's
// decimal sign; group signs are not accepted). A text that is no number, or
// a value beyond the Single range, raises KivError -123 with source
// "FormatInvariant".
QString FormatInvariant(double value, const QString& pattern);
QString FormatInvariant(const QString& value, const QString& pattern);

// CR and TAB become blanks, LF is removed: CR LF gives one blank.
QString FlattenWhitespace(const QString& text);
// Control characters (codes below 32 other than TAB) become blanks; then
// leading and trailing blanks are removed (only blanks).
QString ScrubControlChars(const QString& text);

// The field from `position` up to the next delimiter, cleaned with
// ScrubControlChars; the position moves past the delimiter (or to one past
// the end). On failure (position below 1, more than one past the end, or
// beyond 32767) the result is empty and the position stays.
QString NextCommaField(const QString& text, int& position);
QString NextSemicolonField(const QString& text, int& position);
QString NextTabField(const QString& text, int& position);

// The raw text from `position` up to the next CR; a LF right after that CR
// is skipped too. A lone LF stays inside the line. Failures as above.
QString NextLine(const QString& text, int& position);

// In a "name,value,name,value" list: value is the field after the comma field
// that holds the first occurrence of `name` (any letter case, anywhere, also
// inside a longer key: "SEG" finds "TSEG"). Empty when the name is missing or
// the field after it is empty.
void GetListValue(const QString& list, const QString& name, QString& value);

// The same lookup, matching only whole names at name positions (items 1, 3,
// 5, ...; any letter case): "SEG" on "TSEG,5,SEG,3" gives "3". For lists
// whose key order is not fixed (files, other firmware).
QString GetListValueExact(const QString& list, const QString& name);
// The same, telling a key that is there with an empty value from a missing
// one (nullopt). `name` is compared as given, with no cleaning.
std::optional<QString> FindListValueExact(const QString& list, const QString& name);
