#pragma once

// Number and text rules of the simulated controller: numbers in commands and
// in the simulation file use "." as decimal sign whatever the locale.
//
// A conversion that fails throws SimFailure: inside the simulator that ends
// the command being executed (see SimController).

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <stdexcept>

// A run-time failure inside a simulated command (missing table, field or
// row, a value that is not a number, ...).
// `number` follows the database layer's error numbers where one fits.
class SimFailure : public std::runtime_error {
public:
    explicit SimFailure(const QString& what, long number = 13)
        : std::runtime_error(what.toStdString()), mNumber(number) {}
    long number() const { return mNumber; }
    QString text() const { return QString::fromStdString(what()); }

    // Numbers used by the simulator.
    static constexpr long TypeMismatch = 13;
    static constexpr long Overflow = 6;
    static constexpr long InvalidUseOfNull = 94;
    static constexpr long NoCurrentRecord = 3021;
    static constexpr long TableNotFound = 3078;
    static constexpr long MissingField = 3265;

private:
    long mNumber;
};

namespace SimNum {

// A whole text as a number with "." as decimal sign (blanks around allowed).
std::optional<double> parse(QStringView text);
// The same, throwing SimFailure when the text is no number.
double toDouble(QStringView text);
float toSingle(QStringView text);
// A 16-bit integer: the number rounded half to even; throws when the text is
// no number or the value lies outside -32768..32767.
std::int16_t toInt16(QStringView text);
// A 16-bit integer from a double (half to even, range checked).
std::int16_t toInt16(double value);
// Rounds to the nearest whole number, halves to the even neighbour.
double roundHalfEven(double value);
// The leading number of a text ("." as decimal sign; no digits give 0).
double leadingNumber(QStringView text);

// value with a fixed number of decimals and "." ("0.000" = 3 decimals). The
// value goes through single precision first, as the controller keeps it.
QString fixed(double value, int decimals);
// A single-precision value as plain text: up to 7 significant digits, no
// trailing zeros ("600", "0.5").
QString singleText(float value);
// The 12-bit code the controller keeps for a sample in percent of full
// scale (-100 -> 0, 0 -> 2048, 100 -> 4095), and the sample value that code
// stands for, rounded to 0.01 (0 comes back as 0.02). Values far outside
// the range overflow (SimFailure).
int sampleCode(double percent);
float quantizeSample(double percent);
// The RMS factor of a waveform from the sum of its squared code deviations:
// 1447.8012 / sqrt(sum / 1024), or 0 for a sum of 0.
float waveformRmsFactor(double sumOfSquares);
// A 16-bit integer in decimal.
inline QString intText(int value) { return QString::number(value); }

// The field of `text` from the 1-based position `pos` up to the next
// `delimiter`, control characters made blanks and trimmed; `pos` moves past
// the delimiter. Past the end an empty field comes back and `pos` stays.
QString nextField(const QString& text, int& pos, QChar delimiter);
inline QString nextCommaField(const QString& text, int& pos) { return nextField(text, pos, u','); }
// Control characters other than TAB become blanks; then blanks are trimmed.
QString scrubControlChars(const QString& text);

} // namespace SimNum

// The model and firmware tests the simulator needs.
namespace SimModelInfo {
QString normalizeModelName(const QString& model);
bool isFamilySmall(const QString& model);
bool isFamilyLarge(const QString& model);
// The feature threshold 4.38 (small family) / 2.63 (large family); any other
// model has it.
bool firmwareFeature438(float firmware, const QString& model);
} // namespace SimModelInfo
