/*
 * Cuts delimited lines into cleaned fields and converts harmonics to and from their text file.
 * Reading splits the text into lines and walks each one with a position that NextField moves on; a
 * field gets the locale's decimal sign before it is parsed as a number. Writing turns any comma in
 * a formatted number into a dot, so the numbers cannot clash with a comma separator.
 */
#include "PluginText.h"

#include "NumberText.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace PluginText {

QString CleanField(const QString& text)
{
    QString t = text;
    for (QChar& c : t)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    int from = 0, to = int(t.size());
    while (from < to && t[from] == QLatin1Char(' '))
        ++from;
    while (to > from && t[to - 1] == QLatin1Char(' '))
        --to;
    return t.mid(from, to - from);
}

// In "1,0.5,90" position 1 gives "1" and moves to 3, which gives "0.5" and moves to 7; the last
// field "90" leaves 9, the length plus 1.
QString NextField(const QString& line, int& position)
{
    if (position < 1)
        return QString();
    const int start = position - 1;
    if (start > line.size())
        return QString();
    int p = int(line.indexOf(QLatin1Char(','), start));
    if (p < 0)
        p = int(line.indexOf(QLatin1Char('\t'), start));
    if (p < 0) {
        position = int(line.size()) + 1;
        return CleanField(line.mid(start));
    }
    position = p + 2;
    return CleanField(line.mid(start, p - start));
}

QString CommaToDot(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1Char(','), QLatin1Char('.'));
}

QString DotToLocale(const QString& text)
{
    QString t = text;
    return t.replace(QLatin1Char('.'), KivText::localeDecimalSign());
}

QString HarmonicFileText(const Harmonics& h, bool tab)
{
    const QChar sep = tab ? QLatin1Char('\t') : QLatin1Char(',');
    QString text;
    // Writes 50 lines whatever the vectors hold; an index past the end of one is written as zero.
    // A magnitude of 12.5 percent becomes 0.125.
    for (int n = 0; n < 50; ++n) {
        const float m = n == 0 || n >= int(h.magnitude.size()) ? 0.0f : h.magnitude[size_t(n)];
        const float p = n == 0 || n >= int(h.phase.size()) ? 0.0f : h.phase[size_t(n)];
        text += QString::number(n) + sep + CommaToDot(KivText::formatInvariant(double(m) / 100.0, u"0.0###")) + sep +
                CommaToDot(KivText::singleText(p)) + QStringLiteral("\r\n");
    }
    return text;
}

int ReadHarmonicFile(const QString& text, Harmonics& h)
{
    h = Harmonics();
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line end leaves no line after it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        int pos = 1;
        const QString first = NextField(line, pos);
        if (first.isEmpty())
            return -100;
        const std::optional<double> number = KivText::parseLocale(DotToLocale(first), QLocale(), false);
        if (!number)
            continue;
        // Halves go to the even number, so 2.5 means harmonic 2; a repeated harmonic overwrites
        // the earlier values.
        const double n = KivText::roundHalfEven(*number);
        if (n < 0 || n > 49)
            continue;
        const std::optional<double> m = KivText::parseLocale(DotToLocale(NextField(line, pos)), QLocale(), false);
        if (!m)
            continue;
        // Stored before the phase is parsed, so a line with an unreadable phase still gives its
        // magnitude.
        h.magnitude[size_t(n)] = float(*m * 100.0);
        const std::optional<double> p = KivText::parseLocale(DotToLocale(NextField(line, pos)), QLocale(), false);
        if (p)
            h.phase[size_t(n)] = float(*p);
    }
    return 0;
}

} // namespace PluginText
