#pragma once

// What the test sequence window stores when an entry box is committed: the
// rules of every text box and floating cell editor, as plain functions. A
// refused entry gives no value; the window then shows the entry's message
// and keeps the old value.

#include <QString>
#include <array>
#include <optional>

namespace StepEntry {

// ---- messages ----------------------------------------------------------------

inline const QString kEntryErrorTitle = QStringLiteral("Entry Error");
inline const QString kLimitEntryErrorTitle = QStringLiteral("Limit Entry Error");
QString limitEntryMessage();
QString numericMessage();
QString samplesMessage();
QString timeLimitMessage();

// ---- numbers -----------------------------------------------------------------

// A number typed in the user's locale, "." counting as its decimal sign too.
std::optional<double> typedNumber(const QString& e);

// ---- meter limits --------------------------------------------------------------

struct LimitOperator {
    const char* accepted;
    const char* stored;
};
extern const std::array<LimitOperator, 10> LimitOperators;

// A meter limit cell: "" clears it; else an operator of LimitOperators and
// a number, stored as "<op> 0.000" with "." ("<= 125.200").
std::optional<QString> meterLimit(const QString& e);

// ---- cell editors of the other grids ------------------------------------------------

// The value of a Control item (item: the name in its row): "Beep" a whole
// number 1..100, "Transition Time" a realisable time "0.0000", "ProgZo Ohms"
// "0.000", any other item the entry itself; a value that is no number is
// refused.
std::optional<QString> controlValue(const QString& item, const QString& e);
// The value of a VISA attribute of kind 1 (a whole number, written
// rounded), kind 2 (a number or nothing, written as typed) or any other
// kind (written as typed).
std::optional<QString> visaValue(int kind, const QString& e);
// A sequence limit: a number, written as typed.
std::optional<QString> sequenceLimit(const QString& e);
// A User Input cell: every "," becomes a blank, then trimmed.
QString userInputCell(const QString& e);

// ---- fixed boxes ------------------------------------------------------------------------

// Meter samples: a number whose whole part is 1..65535.
std::optional<int> samples(const QString& e);
// Meter interval: "0.0#" with "."; an entry that is no number counts as 0.
QString interval(const QString& e);
// A time limit: accepted when empty, or when its minimum can be read and its
// maximum is 0 or more; an accepted limit whose maximum is 0 is emptied.
std::optional<QString> timeLimit(const QString& e);

// The duration of a Timer step from its three boxes: "0001:02:03.5"
// (hours four digits, minutes two, seconds two with up to four decimals).
QString timerText(double hours, double minutes, double seconds);

} // namespace StepEntry
