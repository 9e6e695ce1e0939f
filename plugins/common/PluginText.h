#pragma once

// The text routines the waveform plug-ins share: fields of delimited lines,
// decimal signs of numbers written to and read from files, and the
// harmonic text file (50 lines of harmonic number, magnitude and phase).

#include <QString>
#include <vector>

namespace PluginText {

// Every character below code 32 becomes a blank; then leading and trailing
// blanks go.
QString CleanField(const QString& text);
// The next field of a delimited line from the 1-based position, cleaned:
// up to the next "," at or after it, or, only when the rest holds no comma,
// the next tab; the position moves past the separator, or to the line's
// length + 1 when there is none (each further call gives ""). A position
// below 1 gives "" and leaves it.
QString NextField(const QString& line, int& position);
// Every "," becomes "." (numbers written to files).
QString CommaToDot(const QString& text);
// Every "." becomes the locale's decimal sign (fields read from files).
QString DotToLocale(const QString& text);

// Harmonics 0..49: magnitudes in percent, phases in degrees.
struct Harmonics {
    std::vector<float> magnitude = std::vector<float>(50, 0.0f);
    std::vector<float> phase = std::vector<float>(50, 0.0f);
};
// The file's lines: n, the magnitude / 100 as "0.0###", the phase's
// shortest single text, "." as decimal sign, separated by a tab or ",";
// harmonic 0 is written as zeros. CR LF line ends.
QString HarmonicFileText(const Harmonics& h, bool tab);
// Reads such a file: lines whose first field is no number are skipped,
// harmonic numbers are rounded and kept within 0..49, a magnitude that is
// no number skips the rest of its line, a phase that is no number leaves
// the phase. 0 when read to the end, -100 when a line with an empty first
// field (a blank line) ended it; what was read until then stays in `h`.
int ReadHarmonicFile(const QString& text, Harmonics& h);

} // namespace PluginText
