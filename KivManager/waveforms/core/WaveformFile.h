#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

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

// ---- whole files with their texts ----

// One waveform with the texts that go with it in a file.
struct Record {
    QList<float> samples;   // 1024 samples, percent of full scale
    QString title;
    QString comments;
    QString source;
    QDateTime date;
};

// The most waveforms a library file is read for.
constexpr int kLibraryColumns = 22;

// A date as the files hold it: the system's short date (four-digit year)
// and the time with seconds; and back (no value for a text that is none).
QString dateText(const QDateTime& date);
std::optional<QDateTime> parseDate(const QString& text);

// The ".wfd" text: the samples' line, an empty line, then the title,
// comments, source and date, one a line. A TAB, CR or LF in a text is
// written as a blank, so that each text stays one field of one line.
QByteArray dataFileText(const Record& record);
// Reads a ".wfd" text: the samples as parse() reads them; the texts of
// lines 3 to 6 over the defaults taken from the file (title: its name
// without extension, source: its name, date: its modification time; line 2
// is skipped, a line 6 that is no date keeps the default).
Record readDataFile(const QByteArray& text, const QString& fileName, const QDateTime& modified);

// The ".wfl" text: line i + 1 holds sample i of every waveform joined by
// TAB, then an empty line and the titles, comments, sources and dates,
// each joined by TAB. Throws KivError (-123) when a waveform has fewer than
// 1024 samples.
QByteArray libraryFileText(const QList<Record>& records);
// Reads a ".wfl" text: data lines up to the first empty one, at most 22
// values a line (those after the 22nd are ignored, a short line leaves its
// columns 0); exactly 1024 data lines, else -123 "Wrong number of fields
// (n)". The file holds as many waveforms as its last data line has values.
// Texts after the empty line: titles and comments (empty by default),
// sources (an empty field keeps the file's name) and dates (a field that
// is no date keeps the modification time).
QList<Record> readLibraryFile(const QByteArray& text, const QString& fileName, const QDateTime& modified);

} // namespace WaveformFile
