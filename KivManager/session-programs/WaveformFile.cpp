/*
 * Converts 1024 samples to and from one comma-separated line of text. exportFile builds the whole
 * text before it calls the writer, so a waveform that is too short throws before the file is
 * touched. parse takes the first line field by field and rounds with the same pattern as the
 * export; it returns either exactly 1024 samples or throws.
 */
#include "WaveformFile.h"

#include "AtomicFile.h"
#include "KivError.h"
#include "NumberText.h"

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
    // Only the ends are trimmed: a tab inside a field becomes a blank and stays there for the
    // number reader to judge.
    QString out = field.toString();
    for (QChar& c : out)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u' ';
    return out.trimmed();
}
} // namespace

namespace WaveformFile {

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
    AtomicFile::write(path, exportText(samples));
}

QList<float> parse(const QByteArray& text)
{
    qsizetype end = text.indexOf('\n');
    if (end < 0)
        end = text.size();
    // A CR before the LF ends the line too, so LF, CR LF and lone CR endings all work: in
    // "1,2\r\n" the LF is at 4, the CR at 3, and end becomes 3.
    const qsizetype cr = text.left(end).indexOf('\r');
    if (cr >= 0)
        end = cr;
    const QString line = QString::fromLatin1(text.left(end));

    QList<float> samples;
    samples.reserve(kSamples);
    for (QStringView field : QStringView(line).split(u',')) {
        const QString value = cleanField(field);
        // "1,2,,4" stops with two samples and fails the count below, while a comma after the
        // 1024th value does no harm.
        if (value.isEmpty())
            break;
        const int number = int(samples.size()) + 1;
        if (samples.size() == kSamples)
            throw bad(QStringLiteral("Subscript out of range: the file holds more than %1 values.").arg(kSamples));
        const std::optional<double> v = KivText::parseInvariant(value);
        if (!v)
            throw bad(QStringLiteral("Type mismatch: value %1 (\"%2\") is not a number.").arg(number).arg(value.left(20)));
        // Two decimals, as the file's pattern keeps them.
        const double rounded = *KivText::parseInvariant(KivText::formatInvariant(*v, u"0.##"));
        // The rounded value is tested, so 100.004 passes as 100 and 100.006 fails as 100.01. The
        // negated form also rejects NaN, for which both comparisons are false.
        if (!(rounded >= -100.0 && rounded <= 100.0))
            throw bad(QStringLiteral("Value %1 (%2) lies outside -100 to 100.").arg(number).arg(value.left(20)));
        samples << float(rounded);
    }
    if (samples.size() < kSamples)
        throw bad(QStringLiteral("Wrong number of fields (%1)").arg(samples.size()));
    return samples;
}

} // namespace WaveformFile
