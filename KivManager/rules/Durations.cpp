#include "Durations.h"

#include "NumberText.h"
#include "ProgramValues.h"
#include "ReplyParsing.h"

#include <QLocale>
#include <cmath>

namespace {

// The first separator character of a locale's short date or time format.
QChar separatorOf(const QString& format, QChar fallback)
{
    for (QChar c : format) {
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    }
    return fallback;
}

QChar decimalSign()
{
    const QString d = DecimalSeparator();
    return d.isEmpty() ? QChar(u'.') : d.at(0);
}

} // namespace

QString FormatTimeStamp(const QDateTime& value)
{
    const QLocale loc;
    const QChar ds = separatorOf(loc.dateFormat(QLocale::ShortFormat), u'/');
    const QChar ts = separatorOf(loc.timeFormat(QLocale::ShortFormat), u':');
    const QDate d = value.date();
    const QTime t = value.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    return two(d.month()) + ds + two(d.day()) + ds + QStringLiteral("%1").arg(d.year(), 4, 10, QChar(u'0')) + u' '
           + two(t.hour()) + ts + two(t.minute()) + ts + two(t.second());
}

QString FormatDuration(double seconds, bool compact)
{
    if (!(seconds >= 0.0) || std::isinf(seconds))
        return QStringLiteral("Infinite");
    // Whole tenths of a millisecond, so that 59.99996 s becomes 1 minute
    // rather than ":60".
    constexpr double kMaxUnits = 9.0e18;
    const double unitsD = std::min(std::round(seconds * 10000.0), kMaxUnits);
    const long long units = (long long)unitsD;
    const long long h = units / 36000000LL;
    const long long m = (units % 36000000LL) / 600000LL;
    const double s = double(units % 600000LL) / 10000.0;
    const QChar dec = decimalSign();

    if (!compact) {
        return QStringLiteral("%1").arg(h, 2, 10, QChar(u'0')) + u':' + QStringLiteral("%1").arg(m, 2, 10, QChar(u'0'))
               + u':' + KivText::formatPattern(s, u"00.0000", dec, u',');
    }
    QString prefix;
    if (h > 0)
        prefix = QString::number(h) + u':';
    if (!prefix.isEmpty() || m >= 1) {
        prefix += (h > 0 ? QStringLiteral("%1").arg(m, 2, 10, QChar(u'0')) : QString::number(m)) + u':';
    }
    return prefix + KivText::formatPattern(s, prefix.isEmpty() ? u"0.0###" : u"00.0###", dec, u',');
}

double ParseDuration(const QString& text)
{
    QString t = text;
    t.remove(u' ');
    if (t.isEmpty())
        return -1;
    const QLocale loc;
    // A plain number of seconds, read in the locale, is its value, a
    // negative one too ("-1" gives -1 like an empty text; callers check).
    if (const auto v = KivText::parseLocale(t, loc, false))
        return *v;
    const QChar dec = decimalSign();
    for (QChar c : t) {
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u':' && c != dec)
            return -2;
    }
    const QStringList fields = t.split(u':');
    static const double kFactors[] = {1, 60, 3600, 86400};
    double total = 0;
    for (int i = 0; i < 4 && i < fields.size(); ++i) {
        const QString& f = fields[fields.size() - 1 - i];
        const auto v = KivText::parseLocale(ToLocaleDecimal(f), loc, false);
        if (f.isEmpty() || !v)
            return -2;
        total += *v * kFactors[i];
    }
    return total;
}
