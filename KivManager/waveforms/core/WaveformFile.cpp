/*
 * Turns waveform samples and their texts into file text and back, in two layouts: a single
 * comma-separated line of samples, or a TAB-separated table with one column for each waveform.
 * Both readers split the text with textLines, blank out control characters with cleanField and
 * check each number in sampleValue, while both writers use one number format and pass titles,
 * comments and sources through oneField. The single-waveform pair builds on exportText and parse
 * and adds the text lines around them. No state is kept between calls, and content that cannot be
 * accepted ends in a thrown KivError rather than a partial result.
 */
#include "WaveformFile.h"

#include "AtomicFile.h"
#include "KivError.h"
#include "NumberText.h"

#include <QLocale>
#include <QStringList>

namespace {
const QString kSource = QStringLiteral("Waveform Import");

KivError bad(const QString& text)
{
    return KivError(KivErr::BadData, kSource, text);
}

// A field as the file's reader sees it: control characters become blanks,
// blanks around it go.
QString cleanField(QStringView field)
{
    // Trimming comes after the replacement, so a field of nothing but control characters ends up
    // empty, which the readers take as the end of the data.
    QString out = field.toString();
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    return out.trimmed();
}
// A value of a file: a plain number ("." as decimal sign) between -100 and
// 100, rounded to two decimals as the file's pattern keeps them.
float sampleValue(const QString& value, int number)
{
    const std::optional<double> v = KivText::parseInvariant(value);
    if (!v)
        throw bad(QStringLiteral("Type mismatch: value %1 (\"%2\") is not a number.").arg(number).arg(value.left(20)));
    // Rounds by writing the number and reading it back, so the value kept is exactly what an
    // export would write: 12.344 becomes "12.34" and then 12.34.
    const double rounded = *KivText::parseInvariant(KivText::formatInvariant(*v, u"0.##"));
    // The range is tested after rounding, so 100.004 passes as 100 while 100.006 is refused as
    // 100.01. Written as a negated "inside" test, it would also refuse a NaN.
    if (!(rounded >= -100.0 && rounded <= 100.0))
        throw bad(QStringLiteral("Value %1 (%2) lies outside -100 to 100.").arg(number).arg(value.left(20)));
    return float(rounded);
}

// The lines of a file's text (CR LF or LF), in the single-byte code page.
QStringList textLines(const QByteArray& text)
{
    QStringList lines = QString::fromLatin1(text).split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // A closing line end leaves one empty string behind the last line. Only that one goes, so
    // empty lines before it still count and the line positions hold.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// A text written as one field of one line: TAB, CR and LF become blanks.
QString oneField(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return out;
}

QString dateFormat()
{
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Widens "dd.MM.yy" to "dd.MM.yyyy". The test comes first because replacing "yy" in a format
    // that already has four would double it to eight.
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f + QStringLiteral(" HH:mm:ss");
}
} // namespace

namespace WaveformFile {

QString dateText(const QDateTime& date)
{
    return QLocale::system().toString(date, dateFormat());
}

std::optional<QDateTime> parseDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDateTime d = QLocale::system().toDateTime(t, dateFormat());
    // A date without a time counts as midnight. Here the system's format is used unwidened, so a
    // two-digit year is matched if that is the short form. A failed date gives an invalid
    // QDateTime and falls through to the ISO attempt.
    if (!d.isValid())
        d = QDateTime(QLocale::system().toDate(t, QLocale::system().dateFormat(QLocale::ShortFormat)), QTime(0, 0));
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QByteArray dataFileText(const Record& r)
{
    QByteArray out = exportText(r.samples);
    out += "\r\n";
    // The order is fixed by readDataFile, which finds these four by position at indexes 2 to 5.
    for (const QString& t : {r.title, r.comments, r.source, dateText(r.date)})
        out += oneField(t).toLatin1() + "\r\n";
    return out;
}

Record readDataFile(const QByteArray& text, const QString& fileName, const QDateTime& modified)
{
    Record r;
    r.samples = parse(text);
    // Cuts at the last dot only: "wave.v2.wfd" gives "wave.v2", and a name without a dot is taken
    // whole.
    r.title = fileName.left(fileName.lastIndexOf(u'.') < 0 ? fileName.size() : fileName.lastIndexOf(u'.'));
    r.source = fileName;
    r.date = modified;
    const QStringList lines = textLines(text);
    if (lines.size() > 2)
        r.title = lines[2];
    if (lines.size() > 3)
        r.comments = lines[3];
    if (lines.size() > 4)
        r.source = lines[4];
    if (lines.size() > 5)
        if (const auto d = parseDate(lines[5]))
            r.date = *d;
    return r;
}

QByteArray libraryFileText(const QList<Record>& records)
{
    // Checks every record before any output, because the loop below indexes samples up to kSamples
    // - 1 without looking at the size.
    for (const Record& r : records)
        if (r.samples.size() < kSamples)
            throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"),
                           QStringLiteral("A waveform holds %1 of its %2 samples.").arg(r.samples.size()).arg(kSamples));
    QByteArray out;
    // The table is turned on its side: one line for each sample position, one field for each
    // waveform. First samples of 0.5 and 100 give the line "0.5", TAB, "100.".
    for (int i = 0; i < kSamples; ++i) {
        QStringList values;
        for (const Record& r : records)
            values << KivText::formatInvariant(r.samples[i], u"0.##");
        out += values.join(u'\t').toLatin1() + "\r\n";
    }
    out += "\r\n";
    QStringList titles, comments, sources, dates;
    for (const Record& r : records) {
        titles << oneField(r.title);
        comments << oneField(r.comments);
        sources << oneField(r.source);
        dates << dateText(r.date);
    }
    for (const QStringList* l : {&titles, &comments, &sources, &dates})
        out += l->join(u'\t').toLatin1() + "\r\n";
    return out;
}

QList<Record> readLibraryFile(const QByteArray& text, const QString& fileName, const QDateTime& modified)
{
    const QStringList lines = textLines(text);
    // All columns start at full length and zero, so values can be stored by index and a line that
    // stops early leaves 0 in the rest.
    QList<QList<float>> columns(kLibraryColumns, QList<float>(kSamples, 0.0f));
    int dataLines = 0;
    int lastCount = 0;
    qsizetype at = 0;
    for (; at < lines.size(); ++at) {
        const QStringList fields = lines[at].split(u'\t');
        // Only the first field decides: a line starting with a TAB ends the data even if values
        // follow. The index then stays on this line, and the texts are counted from it.
        if (cleanField(fields.value(0)).isEmpty())
            break;
        // Must come before the values are stored, since dataLines is the index into each column.
        if (dataLines == kSamples)
            throw bad(QStringLiteral("Subscript out of range: the file holds more than %1 data lines.").arg(kSamples));
        int count = 0;
        for (const QString& f : fields) {
            if (count == kLibraryColumns)
                break;
            const QString value = cleanField(f);
            if (value.isEmpty())
                break;
            // The number in an error message is the column, counted from 1, not the line.
            columns[count][dataLines] = sampleValue(value, count + 1);
            ++count;
        }
        // Overwritten by each line, so the last one decides: five values on earlier lines and
        // three on the last give three waveforms, and columns four and five are dropped.
        lastCount = count;
        ++dataLines;
    }
    if (dataLines != kSamples)
        throw bad(QStringLiteral("Wrong number of fields (%1)").arg(dataLines));
    QList<Record> out;
    for (int k = 0; k < lastCount; ++k) {
        Record r;
        r.samples = columns[k];
        r.source = fileName;
        r.date = modified;
        out << r;
    }
    // The text lines after the empty one.
    QList<QStringList> texts;
    // Skips the empty line itself. When the data ran to the end of the file there is nothing to
    // read and the defaults stand.
    for (qsizetype i = at + 1; i < lines.size() && texts.size() < 4; ++i)
        texts << lines[i].split(u'\t');
    // value(k) yields an empty string past the end of a list, so a text line with fewer fields
    // than waveforms is allowed.
    for (int k = 0; k < int(out.size()); ++k) {
        if (texts.size() > 0)
            out[k].title = texts[0].value(k);
        if (texts.size() > 1)
            out[k].comments = texts[1].value(k);
        if (texts.size() > 2 && !texts[2].value(k).isEmpty())
            out[k].source = texts[2].value(k);
        if (texts.size() > 3)
            if (const auto d = parseDate(texts[3].value(k)))
                out[k].date = *d;
    }
    return out;
}

QByteArray exportText(const QList<float>& samples)
{
    if (samples.size() < kSamples)
        throw KivError(KivErr::BadData, QStringLiteral("Waveform Export"),
                       QStringLiteral("The waveform holds %1 of its %2 samples.").arg(samples.size()).arg(kSamples));
    QStringList values;
    values.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i)
        values << KivText::formatInvariant(samples[i], u"0.##");
    return values.join(u',').toLatin1() + "\r\n";
}

void exportFile(const QList<float>& samples, const QString& path)
{
    // The text is built before the write begins, so a waveform that is too short throws without
    // the file at path being touched.
    AtomicFile::write(path, exportText(samples));
}

QList<float> parse(const QByteArray& text)
{
    const QStringList lines = textLines(text);
    // An empty file gives an empty line here, and so ends below as "Wrong number of fields (0)".
    const QString line = lines.value(0);

    QList<float> samples;
    samples.reserve(kSamples);
    for (QStringView field : QStringView(line).split(u',')) {
        const QString value = cleanField(field);
        if (value.isEmpty())
            break;
        const int number = int(samples.size()) + 1;
        // Placed after the test for an empty field, so a comma behind the 1024th value is accepted
        // while a 1025th value is refused.
        if (samples.size() == kSamples)
            throw bad(QStringLiteral("Subscript out of range: the file holds more than %1 values.").arg(kSamples));
        samples << sampleValue(value, number);
    }
    if (samples.size() < kSamples)
        throw bad(QStringLiteral("Wrong number of fields (%1)").arg(samples.size()));
    return samples;
}

} // namespace WaveformFile
