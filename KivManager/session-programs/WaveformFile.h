#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The waveform data file (".wfd") as the session window writes and reads
// it: line 1 holds the 1024 samples, each with at most two decimals ("0.##",
// "." as decimal sign, a whole number keeps its point: "100."), joined by
// ",", ending with CR LF. Lines after the first (a title, comments and so
// on) are not written here and are ignored when read.
namespace WaveformFile {

constexpr int kSamples = 1024;

// The file's text for a waveform's samples; throws KivError (-123) when
// fewer than 1024 samples are given. Samples after the 1024th are left out.
QByteArray exportText(const QList<float>& samples);
// Writes the file, replacing an existing one only when the whole file was
// written.
void exportFile(const QList<float>& samples, const QString& path);

// Reads the samples of a file's first line. Every value must be a plain
// number ("." as decimal sign; no "NaN", "Inf", hexadecimal or group signs)
// between -100 and 100; it is rounded to two decimals. Reading stops at the
// first empty field. Throws KivError (-123, "Waveform Import"): "Wrong
// number of fields (n)" when fewer than 1024 values come before it, and a
// message naming the value at fault for a value that is not a number, lies
// out of range, or comes after the 1024th.
QList<float> parse(const QByteArray& text);

} // namespace WaveformFile
