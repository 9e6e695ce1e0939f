/*
 * Reads waveform text files in three layouts, cuts a chosen span down to 1024 scaled samples, and
 * builds the text of new files in the same layouts. Text goes through splitLines, then readLayout
 * finds the channels and point count, and readChannel takes one channel's samples using those same
 * lines and that Layout. The span between two cursor positions goes through takeWaveform, whose
 * result suits the three text writers. Input that does not fit a layout comes back as an empty
 * optional. Writers and readers rely on the same line positions and key words, so a change to one
 * side must be matched on the other.
 */
#include "PluginFormats.h"

#include "NumberText.h"
#include "PluginText.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

using PluginText::NextField;

namespace PluginFormats {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The field at the 1-based index of a line, from a starting position.
QString fieldAt(const QString& line, int index, int start = 1)
{
    // NextField moves pos on as it reads, so reaching a field means walking over those before it.
    // An index below 1 gives an empty string.
    int pos = start;
    QString field;
    for (int i = 0; i < index; ++i)
        field = NextField(line, pos);
    return field;
}

// Each quote becomes a blank instead of being removed, so the character positions in the line stay
// valid. A comma between quotes still separates fields afterwards, which is why the Ambrel comment
// is read another way.
QString unquoted(QString line)
{
    return line.replace(QLatin1Char('"'), QLatin1Char(' '));
}

// A sample as the file gives it: a number within the single range.
std::optional<float> sampleOf(const QString& field)
{
    const std::optional<double> v = fieldNumber(field);
    if (!v)
        return std::nullopt;
    // A value such as 1e39 is a fine double but turns infinite as a float, and is refused here.
    const float f = float(*v);
    if (!std::isfinite(f))
        return std::nullopt;
    return f;
}

// Samples i / 5000 in the written files' first column.
QString timeText(int i)
{
    // The comma separates fields in these files, so a decimal comma would split one number in two.
    // Sample 5000 stands at time 1.
    return PluginText::CommaToDot(KivText::doubleText(double(i) / 5000.0));
}

QString sampleText(float v)
{
    return PluginText::CommaToDot(KivText::generalText(double(v), 7));
}

std::optional<Layout> genericLayout(const QStringList& lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    Layout l;
    // Channels: the fields of line 1 up to the first empty one.
    int m = 0;
    {
        int pos = 1;
        while (!NextField(lines[0], pos).isEmpty())
            ++m;
    }
    // With no channels (m = 0) this accepts every line, so the layout then has no header lines and
    // an empty channel list.
    const auto numbers = [m](const QString& line) {
        int pos = 1;
        for (int i = 0; i < m; ++i)
            if (!fieldNumber(NextField(line, pos)))
                return false;
        return true;
    };
    // Header lines: those before the first line whose first m fields are numbers.
    int h = 0;
    qsizetype current = 0;
    while (current + 1 < lines.size()) {
        if (h > 0)
            ++current;
        if (numbers(lines[current]))
            break;
        ++h;
    }
    // Counts from the first data line to the end of the file: three lines with current at 1 give 1
    // + (3 - 1 - 1) = 2 points.
    const qsizetype n = 1 + (lines.size() - 1 - current);
    if (n > INT32_MAX)
        return std::nullopt;
    l.pointCount = int(n);
    l.headerLines = h;
    for (int c = 0; c < m; ++c)
        l.channels << QString::number(c);
    // With two or more columns the second is preselected, since the first holds the time in files
    // written by genericText.
    l.firstChannel = m >= 2 ? 1 : 0;
    return l;
}

std::optional<Layout> ambrelLayout(const QStringList& lines)
{
    // The lines are read by position up to the sixth, so a shorter list must be turned away before
    // the indexing below.
    if (lines.size() < 6 || fieldAt(unquoted(lines[0]), 1) != QLatin1String("Header Size"))
        return std::nullopt;
    Layout l;
    // The second line's value stands in as the comment and is replaced below only when the comment
    // line has one.
    l.comments = fieldAt(unquoted(lines[1]), 2);
    // The comment line keeps what stands between its quotes as it is (a
    // comma or a doubled quote in it included); an unquoted value is a field.
    const QString comment = [&] {
        const QString& line = lines[2];
        // The search starts after the first comma so that the quotes around the key are passed
        // over. The last quote on the line closes the value, and only blanks may stand outside the
        // pair; otherwise the plain field is used. A value written as "a, ""b""" comes back as a,
        // "b", which undoes ambrelComment.
        const qsizetype open = line.indexOf(QLatin1Char('"'), line.indexOf(QLatin1Char(',')) + 1);
        const qsizetype close = line.lastIndexOf(QLatin1Char('"'));
        if (line.indexOf(QLatin1Char(',')) >= 0 && open >= 0 && close > open &&
            line.mid(line.indexOf(QLatin1Char(',')) + 1, open - line.indexOf(QLatin1Char(',')) - 1).trimmed().isEmpty() &&
            line.mid(close + 1).trimmed().isEmpty())
            return line.mid(open + 1, close - open - 1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return fieldAt(unquoted(line), 2);
    }();
    if (!comment.isEmpty())
        l.comments = comment;
    {
        const QString line = unquoted(lines[4]);
        // The first field is the key, so it is read and dropped; the names after it run up to the
        // first empty field.
        int pos = 1;
        NextField(line, pos);
        for (QString name = NextField(line, pos); !name.isEmpty(); name = NextField(line, pos))
            l.channels << name;
    }
    const QString line6 = unquoted(lines[5]);
    if (fieldAt(line6, 1) != QLatin1String("BlockSize"))
        return std::nullopt;
    const std::optional<double> n = fieldNumber(fieldAt(line6, 2));
    const std::optional<std::int32_t> count = n ? KivText::toInt32(*n) : std::nullopt;
    // A block of no samples is no waveform.
    if (!count || *count < 1)
        return std::nullopt;
    l.pointCount = *count;
    return l;
}

std::optional<Layout> tessorLayout(const QStringList& lines)
{
    if (lines.size() < 2)
        return std::nullopt;
    Layout l;
    l.comments = lines[0];
    // The four fields are key, number, key, number. These reads share pos and must stay in this
    // order.
    int pos = 1;
    const QString segments = NextField(lines[1], pos);
    const std::optional<double> n = fieldNumber(NextField(lines[1], pos));
    const QString size = NextField(lines[1], pos);
    const std::optional<double> bigN = fieldNumber(NextField(lines[1], pos));
    if (segments != QLatin1String("Segments") || size != QLatin1String("SegmentSize"))
        return std::nullopt;
    // The 16-bit limit on the segment count also bounds the channel list built below. A count of
    // zero or less gives no channels.
    const std::optional<std::int16_t> count = n ? KivText::toInt16(*n) : std::nullopt;
    const std::optional<std::int32_t> points = bigN ? KivText::toInt32(*bigN) : std::nullopt;
    if (!count || !points || *points < 1)
        return std::nullopt;
    l.pointCount = *points;
    for (int s = 1; s <= *count; ++s)
        l.channels << QString::number(s);
    return l;
}

// The index of the first line from `from` whose first field is "Time".
qsizetype timeLine(const QStringList& lines, bool quotes)
{
    // The quoted search is for Ambrel files, whose keys stand in quotes. A result of -1 makes
    // readChannel give up.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (fieldAt(quotes ? unquoted(lines[i]) : lines[i], 1) == QLatin1String("Time"))
            return i;
    return -1;
}

} // namespace

const Info& info(Format f)
{
    // These live until the program ends, so callers may keep the returned reference. The fourth
    // value of each entry matches the number of indexes for which fileFilter gives a filter.
    static const Info generic{QStringLiteral("Generic"), 1, 2, 1, false,
                              QStringLiteral("Generic Waveform Import - "), QStringLiteral("Generic File Import Error"),
                              QStringLiteral("Channel:"), QStringLiteral("Generic Preferences")};
    static const Info ambrel{QStringLiteral("Ambrel"), 1, 2, 1, true,
                             QStringLiteral("Ambrel Waveform Import - "), QStringLiteral("Ambrel File Import Error"),
                             QString(), QStringLiteral("Tessor Preferences")};
    static const Info tessor{QStringLiteral("Tessor"), 1, 1, 2, false,
                             QStringLiteral("Tessor Waveform Import - "), QStringLiteral("Tessor File Import Error"),
                             QStringLiteral("Segment:"), QStringLiteral("Tessor Preferences")};
    switch (f) {
    case Format::Ambrel: return ambrel;
    case Format::Tessor: return tessor;
    case Format::Generic: break;
    }
    return generic;
}

QString version(Format f)
{
    return QStringLiteral("%1.%2").arg(info(f).versionMajor).arg(info(f).versionMinor);
}

QString sourceText(Format f)
{
    return info(f).name + QStringLiteral(" v") + version(f) + QStringLiteral(" Plugin");
}

// The index counts from 1, and one outside the format's range gives an empty string. Description
// and pattern are joined by a bar.
QString fileFilter(Format f, int index)
{
    const QString v = version(f);
    switch (f) {
    case Format::Generic:
        return index == 1 ? QStringLiteral("Generic Waveform v") + v + QStringLiteral(" (*.csv)|*.csv") : QString();
    case Format::Ambrel:
        return index >= 1 && index <= 1 ? QStringLiteral("Ambrel v") + v + QStringLiteral(" (*.csv)|*.csv")
                                        : QString();
    case Format::Tessor:
        if (index == 1)
            return QStringLiteral("Tessor v") + v + QStringLiteral(" (*.txt)|*.txt");
        if (index == 2)
            return QStringLiteral("Tessor v") + v + QStringLiteral(" (*.csv)|*.csv");
        return QString();
    }
    return QString();
}

// Accepts CR, LF and CR LF as line ends, mixed or not. Empty lines between others are kept,
// because the readers count lines by position, but a line end at the very end adds no extra line:
// "a\r\n\r\nb\r\n" gives "a", "" and "b".
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        // Without this step the LF of a pair would count as a second line end and add an empty
        // line.
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

std::optional<Layout> readLayout(Format f, const QStringList& lines)
{
    switch (f) {
    case Format::Generic: return genericLayout(lines);
    case Format::Ambrel: return ambrelLayout(lines);
    case Format::Tessor: return tessorLayout(lines);
    }
    return std::nullopt;
}

// The channel counts from 0 in layout.channels. The layout must come from readLayout with the same
// format and lines, since its line counts are used as they are. The result holds exactly
// pointCount samples or nothing at all.
std::optional<std::vector<float>> readChannel(Format f, const QStringList& lines, const Layout& layout, int channel)
{
    if (channel < 0 || channel >= layout.channels.size() || layout.pointCount < 1)
        return std::nullopt;
    // The first data line; the samples are sized only once the file is
    // known to hold all of them.
    qint64 first = 0;
    // These defaults serve Tessor, where each row is a time followed by one value.
    int field = 2;
    int start = 1;
    switch (f) {
    case Format::Generic:
        first = layout.headerLines;
        field = channel + 1;
        break;
    case Format::Ambrel: {
        const qsizetype t = timeLine(lines, true);
        if (t < 0)
            return std::nullopt;
        // One blank line stands between the "Time" line and the samples. Rows begin with a comma,
        // so reading starts at position 2: in ",0.5," the first field from there is 0.5.
        first = t + 2;
        field = channel + 1;
        start = 2;
        break;
    }
    case Format::Tessor: {
        const qsizetype t = timeLine(lines, false);
        const std::optional<double> s = fieldNumber(layout.channels[channel]);
        if (t < 0 || !s)
            return std::nullopt;
        first = qint64(t) + 1 + (qint64(*s) - 1) * qint64(layout.pointCount);
        break;
    }
    }
    // The point count may come from the file's own text, so it is checked against the real number
    // of lines before memory is reserved or a line is indexed.
    if (first < 0 || first + qint64(layout.pointCount) > qint64(lines.size()))
        return std::nullopt;
    std::vector<float> samples;
    samples.reserve(size_t(layout.pointCount));
    for (qint64 j = 0; j < layout.pointCount; ++j) {
        const QString text = fieldAt(lines[qsizetype(first + j)], field, start);
        std::optional<float> v = sampleOf(text);
        if (!v) {
            // A Generic field that is no number counts as 0; one beyond
            // the single range cannot be read.
            if (f != Format::Generic || fieldNumber(text))
                return std::nullopt;
            v = 0.0f;
        }
        samples.push_back(*v);
    }
    return samples;
}

// Ambrel channels carry names of their own, so the list text stands there without a word before
// it.
QString channelError(Format f, const QString& listText)
{
    switch (f) {
    case Format::Generic:
        return QStringLiteral("The waveform data in Channel ") + listText + QStringLiteral(" cannot be read.");
    case Format::Ambrel:
        return QStringLiteral("The waveform data in ") + listText + QStringLiteral(" cannot be read.");
    case Format::Tessor:
        return QStringLiteral("The waveform data in Segment ") + listText + QStringLiteral(" cannot be read.");
    }
    return QString();
}

QString genericText(const std::vector<float>& samples)
{
    QString text;
    for (size_t i = 0; i < samples.size(); ++i)
        text += timeText(int(i)) + QLatin1Char(',') + sampleText(samples[i]) + kCrLf;
    return text;
}

QString ambrelComment(const QString& comments)
{
    QString c = comments;
    // The pair must go first, or it would leave two blanks instead of one. The comment has to stay
    // on one line because ambrelLayout finds the later entries by line number.
    c.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    c.replace(QLatin1Char('\r'), QLatin1Char(' '));
    c.replace(QLatin1Char('\n'), QLatin1Char(' '));
    c.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return c;
}

// Pass exactly 1024 samples, the size takeWaveform returns: the block size is fixed text here, and
// with fewer rows readChannel would refuse the file.
QString ambrelText(const std::vector<float>& samples, const QString& comments, const QDateTime& when)
{
    const auto line = [](const QString& key, const QString& value, bool quoted) {
        QString k = QLatin1Char('"') + key + QLatin1Char('"');
        // The width of 24 includes the quotes, so "Comment" with its 9 characters gets 15 blanks
        // before the comma.
        k = k.leftJustified(24, QLatin1Char(' '));
        return k + QLatin1Char(',') + (quoted ? QLatin1Char('"') + value + QLatin1Char('"') : value) + kCrLf;
    };
    QString text;
    text += line(QStringLiteral("Header Size"), QStringLiteral("16"), false);
    text += line(QStringLiteral("Model Name"), QStringLiteral("RQ5200"), true);
    text += line(QStringLiteral("Comment"), ambrelComment(comments), true);
    text += line(QStringLiteral("BlockNumber"), QStringLiteral("1"), false);
    text += line(QStringLiteral("TraceName"), QStringLiteral("CH1"), true);
    text += line(QStringLiteral("BlockSize"), QStringLiteral("1024"), false);
    text += line(QStringLiteral("VUnit"), QStringLiteral("V"), true);
    text += line(QStringLiteral("SampleRate"), QStringLiteral("500000.000000"), false);
    text += line(QStringLiteral("HResolution"), QStringLiteral("0.000002"), false);
    text += line(QStringLiteral("HOffset"), QStringLiteral("-0.010000"), false);
    text += line(QStringLiteral("HUnit"), QStringLiteral("s"), true);
    text += line(QStringLiteral("DisplayBlockSize"), QStringLiteral("1024"), false);
    text += line(QStringLiteral("DisplayPointNo."), QStringLiteral("1"), false);
    text += line(QStringLiteral("PhaseShift"), QStringLiteral("0.000000"), false);
    text += line(QStringLiteral("Date"), when.date().toString(QStringLiteral("yyyy/MM/dd")), true);
    text += line(QStringLiteral("Time"), when.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(".24"), true);
    // This blank line is the one readChannel skips after "Time".
    text += kCrLf;
    for (float s : samples)
        text += QLatin1Char(',') + sampleText(s) + QLatin1Char(',') + kCrLf;
    return text;
}

QString tessorText(const std::vector<float>& samples, const QDateTime& when)
{
    // Writes a single segment. Its size follows the samples given, so the length is not tied to
    // 1024.
    QString text = QStringLiteral("TESSORQX508,13288,Waveform\r\nSegments,1,SegmentSize,%1\r\n"
                                  "Segment,TrigTime,TimeSinceSegment1\r\n")
                       .arg(samples.size());
    text += QStringLiteral("#1,") + QLocale().toString(when.date(), QStringLiteral("d-MMM-yyyy")) +
            QLatin1Char(' ') + when.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(",0") + kCrLf;
    text += QStringLiteral("Time,Ampl") + kCrLf;
    for (size_t i = 0; i < samples.size(); ++i)
        text += timeText(int(i)) + QLatin1Char(',') + sampleText(samples[i]) + kCrLf;
    return text;
}

// Text that is no number keeps the last position. Others are rounded and held within 0 to
// pointCount - 1, or at 0 when there are no points.
int cursorValue(const QString& text, int last, int pointCount)
{
    const std::optional<double> v = fieldNumber(text.trimmed());
    if (!v)
        return last;
    const double top = std::max(0, pointCount - 1);
    // Clamping before rounding keeps huge input within reach of an int, and the extra 1 at each
    // end leaves rounding inside the range untouched. For 1000 points, 1e12 becomes 1000 and then
    // 999, while 2.5 rounds to the even 2.
    double r = KivText::roundHalfEven(std::clamp(*v, -1.0, top + 1.0));
    r = std::min(r, top);
    return int(std::max(r, 0.0));
}

// The cursors may come in either order and both end samples belong to the span. The result has
// 1024 values whatever the input, all zero when there are no samples.
std::vector<float> takeWaveform(const std::vector<float>& samples, int first, int second)
{
    std::vector<float> out(1024, 0.0f);
    if (samples.empty())
        return out;
    const int top = int(samples.size()) - 1;
    const int lo = std::clamp(std::min(first, second), 0, top);
    const int hi = std::clamp(std::max(first, second), 0, top);
    // A span of 2048 samples gives a step of 2, so every second one is picked with no averaging; a
    // span of 512 gives 0.5, so each is used twice.
    const float step = float(double(hi - lo + 1) / 1024.0);
    std::vector<float> picked(1024);
    float mn = 1000000.0f, mx = -1000000.0f;
    for (int i = 0; i < 1024; ++i) {
        // The limit at hi keeps the index inside the span even if the float product rounds up.
        const int j = std::min(hi, lo + int(std::floor(float(i) * step)));
        picked[size_t(i)] = samples[size_t(j)];
        mn = std::min(mn, picked[size_t(i)]);
        mx = std::max(mx, picked[size_t(i)]);
    }
    // Scales the largest magnitude to 100 and keeps zero in place: samples from -2 to 1 give a
    // scale of 0.02 and become -100 to 50.
    float scale = std::max(std::fabs(mn), mx) / 100.0f;
    // A span of zeros would otherwise divide zero by zero.
    if (scale == 0.0f)
        scale = 1.0f;
    for (int i = 0; i < 1024; ++i) {
        const double v = double(picked[size_t(i)] / scale);
        // Going through text leaves two decimals, so 33.3333 becomes 33.33. Both directions use
        // the invariant form, so the user's decimal sign plays no part.
        out[size_t(i)] = float(KivText::parseInvariant(KivText::formatInvariant(v, u"0.00")).value_or(0.0));
    }
    return out;
}

std::optional<double> fieldNumber(const QString& field)
{
    // The dot is turned into the locale's decimal sign first, so files with dots can be read where
    // the comma is the decimal sign. The layouts, the samples and cursorValue all read numbers
    // through here.
    return KivText::parseLocale(PluginText::DotToLocale(field), QLocale(), false);
}

} // namespace PluginFormats
