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

// Appends a non-negative whole number with at least `minDigits` digits
// (leading zeros).
void appendDigits(QString& out, long long value, int minDigits)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < int(sizeof digits));
    while (n < minDigits && n < int(sizeof digits))
        digits[n++] = '0';
    while (n > 0)
        out += QLatin1Char(digits[--n]);
}

} // namespace

QString FormatTimeStamp(const QDateTime& value)
{
    // The separators of the locale in use, looked up again only when it
    // changes (a run writes a stamp for every step).
    struct Separators {
        QString locale;
        QChar date, time;
    };
    thread_local Separators seps;
    const QLocale loc;
    const QString name = loc.bcp47Name();
    if (seps.date.isNull() || seps.locale != name) {
        seps.locale = name;
        seps.date = separatorOf(loc.dateFormat(QLocale::ShortFormat), u'/');
        seps.time = separatorOf(loc.timeFormat(QLocale::ShortFormat), u':');
    }
    // A time never set is the zero date (30 December 1899, midnight).
    const QDateTime at = value.isValid() ? value : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const QDate d = at.date();
    const QTime t = at.time();
    QString out;
    out.reserve(19);
    appendDigits(out, d.month(), 2);
    out += seps.date;
    appendDigits(out, d.day(), 2);
    out += seps.date;
    appendDigits(out, d.year(), 4);
    out += u' ';
    appendDigits(out, t.hour(), 2);
    out += seps.time;
    appendDigits(out, t.minute(), 2);
    out += seps.time;
    appendDigits(out, t.second(), 2);
    return out;
}

QString FormatDuration(double seconds, bool compact)
{
    if (!(seconds >= 0.0) || std::isinf(seconds))
        return QStringLiteral("Infinite");
    // Whole tenths of a millisecond, so that 59.99996 s becomes 1 minute
    // rather than ":60". The seconds are written from these whole units:
    // their four decimals are exact.
    constexpr double kMaxUnits = 9.0e18;
    const double unitsD = std::min(std::round(seconds * 10000.0), kMaxUnits);
    const long long units = (long long)unitsD;
    const long long h = units / 36000000LL;
    const long long m = (units % 36000000LL) / 600000LL;
    const long long secondUnits = units % 600000LL;
    const QChar dec = decimalSign();

    QString out;
    out.reserve(24);
    // The seconds with `minDigits` whole digits and four decimals, or in
    // the compact form with at least one decimal and no trailing zeros.
    auto secondsPart = [&](int minDigits) {
        appendDigits(out, secondUnits / 10000, minDigits);
        out += dec;
        long long fraction = secondUnits % 10000;
        int digits = 4;
        if (compact) {
            while (digits > 1 && fraction % 10 == 0) {
                fraction /= 10;
                --digits;
            }
        }
        appendDigits(out, fraction, digits);
    };
    if (!compact) {
        appendDigits(out, h, 2);
        out += u':';
        appendDigits(out, m, 2);
        out += u':';
        secondsPart(2);
        return out;
    }
    if (h > 0) {
        appendDigits(out, h, 1);
        out += u':';
        appendDigits(out, m, 2);
        out += u':';
    } else if (m >= 1) {
        appendDigits(out, m, 1);
        out += u':';
    }
    secondsPart(out.isEmpty() ? 1 : 2);
    return out;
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
