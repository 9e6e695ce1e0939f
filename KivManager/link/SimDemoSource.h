#pragma once

// Simulation files from a readable text source. The demo controllers the
// program ships are kept as such texts in the repository and turned into
// settings databases when the program is built.
//
// The text, line by line ("#" starts a comment line):
//
//   [Info]                              a table of one row: "field = value"
//   Model = KIV-7
//   Query Flags {Integer16} = 0         a field type in braces (default Text)
//
//   [Program]                           a table of rows: a header line, then
//   | Program {Integer16} | FORM | ...   one line per row, cells between "|"
//   | 0                   | 3    | ...
//
//   [Waveforms]                         the waveform tables Waveform1..N
//   count = 22                          (1024 samples each)
//   1 = sine
//   2 = harmonics 1:100, 3:20, 5:10:180 (harmonic:amplitude[:phase degrees])
//   default = sine                      for every number not listed
//
// Values are trimmed; a value in double quotes is taken as written (" " is a
// single blank). Waveform shapes: sine, square, triangle, sawtooth,
// "clipped <percent>", "harmonics <list>". Samples are in percent of full
// scale and stored as the controller keeps them (12-bit codes).

#include "SimStore.h"

#include <QString>
#include <QVector>

namespace SimDemoSource {

// Parses the text into tables of `store` (created new). Throws KivError
// (-123) naming the line for text it cannot read.
void build(const QString& text, SimStore& store);

// The 1024 samples of a waveform shape (percent of full scale), or throws.
QVector<float> waveform(const QString& shape);

// A sample value as the controller stores it: through its 12-bit code,
// rounded to 0.01 (-100 and 100 stay, 0 becomes 0.02).
float quantizeSample(double percent);

} // namespace SimDemoSource
