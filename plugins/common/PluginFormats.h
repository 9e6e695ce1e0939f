#pragma once

// The three outside waveform formats the plug-ins read and write, without
// any window: each library's names and texts, the readers the import
// preview runs (the file's layout first, then one channel at a time), the
// writers, and the arithmetic of the preview (cursor boxes and the
// 1024-sample waveform taken between the cursors).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace PluginFormats {

enum class Format { Generic, Ambrel, Tessor };

// What differs between the libraries.
struct Info {
    QString name;              // "Generic"
    int versionMajor = 1;
    int versionMinor = 2;
    int waveTypes = 1;         // waveform file types
    bool exportWave2 = false;  // writes the waveform's texts too
    QString previewCaption;    // "Generic Waveform Import - "
    QString errorTitle;        // "Generic File Import Error"
    QString listLabel;         // "Channel:", "Segment:", or "" (no label)
    QString settingsSection;   // the delimiter setting's section
};
const Info& info(Format f);
// "1.2".
QString version(Format f);
// "Generic v1.2 Plugin".
QString sourceText(Format f);
// The file dialog entry of type index (from 1); "" for an index the
// library does not have.
QString fileFilter(Format f, int index);

// A file as lines: CR LF, LF or CR end a line; a final line end leaves no
// empty line after it.
QStringList splitLines(const QString& text);

// What the reader found in a file.
struct Layout {
    int pointCount = 0;      // N, samples per channel (as the file says)
    QStringList channels;    // the list's items
    QString comments;
    int headerLines = 0;     // lines before the data (Generic)
    int firstChannel = 0;    // the list index chosen on first showing
};
// The file's layout; no value when it is not of the format.
std::optional<Layout> readLayout(Format f, const QStringList& lines);
// The samples of list index `channel` (exactly N of them); no value when
// they cannot be read (the file ends early, a sample is no number).
std::optional<std::vector<float>> readChannel(Format f, const QStringList& lines, const Layout& layout, int channel);
// "The waveform data in Channel 1 cannot be read." with the list's text.
QString channelError(Format f, const QString& listText);
inline QString formatError() { return QStringLiteral("This file is not the correct format."); }

// The file each writer makes (CR LF lines), as text.
QString genericText(const std::vector<float>& samples);
QString ambrelText(const std::vector<float>& samples, const QString& comments, const QDateTime& when);
QString tessorText(const std::vector<float>& samples, const QDateTime& when);
// A comment as the Ambrel header carries it: one line, quotes doubled.
QString ambrelComment(const QString& comments);

// The preview's cursor box: the typed text as a sample index within
// 0..N - 1 (rounded), or `last` when the text is no number.
int cursorValue(const QString& text, int last, int pointCount);
// The waveform taken from samples lo..hi (either order): 1024 picks spread
// over the span, scaled so the largest magnitude is 100, two decimals.
std::vector<float> takeWaveform(const std::vector<float>& samples, int first, int second);

// A field of a file read as a number with the program's number rules
// ("." as the decimal sign).
std::optional<double> fieldNumber(const QString& field);

} // namespace PluginFormats
