/*
 * Runs the VBScript of a Script step and turns values into text by format pattern. RunScriptStep
 * hands the named objects, the time-out from TimeoutMs and the step's plain text to the engine,
 * runs ScriptMain, then resets the engine and reports a failure in the words of FailureText.
 * FormatValue stands apart from that path: it sorts a value by its type into formatDate or
 * formatNumber, and dateParts cuts a date pattern into the parts formatDate writes. The functions
 * keep no changing state of their own; what outlasts a call is in the engine and the run passed
 * in.
 */
#include "ScriptSteps.h"

#include "KivError.h"
#include "NumberText.h"
#include "RunControl.h"
#include "ScriptEngine.h"
#include "StepRows.h"

#include <QHash>
#include <QLocale>
#include <cmath>
#include <utility>
#include <limits>
#include <vector>

namespace {

// A number as a number pattern writes it on screen; a "%" in the pattern
// shows the value in percent.
QString formatNumber(double value, const QString& pattern)
{
    const QLocale locale;
    // Keys are lower case because the lookup uses the lowered pattern; a pattern not listed here
    // goes on unchanged.
    static const QHash<QString, QString> named = {
        {QStringLiteral("fixed"), QStringLiteral("0.00")},
        {QStringLiteral("standard"), QStringLiteral("#,##0.00")},
        {QStringLiteral("percent"), QStringLiteral("0.00%")},
    };
    const QString lower = pattern.toLower();
    if (pattern.isEmpty() || lower == QLatin1String("general number"))
        return KivText::generalText(value, 15, locale.decimalPoint().at(0));
    if (lower == QLatin1String("scientific")) {
        // QString::number writes a point in every locale, so the locale's sign is put in
        // afterwards: 12345 gives 1.23E+04, or 1,23E+04 with a decimal comma.
        QString text = QString::number(value, 'E', 2);
        return text.replace(u'.', locale.decimalPoint().at(0));
    }
    const QString p = named.value(lower, pattern);
    // Tested on the resolved pattern, so "Percent" scales too: 0.256 is passed on as 25.6 with
    // "0.00%".
    if (p.contains(u'%'))
        value *= 100;
    return KivText::formatLocale(value, p, locale);
}

// The parts of a date pattern: a letter run ("yyyy", "AM/PM") or a literal.
struct DatePart {
    QString token; // lower case; empty for a literal
    // Also filled for an AM/PM mark, whose original spelling decides between capitals and small
    // letters.
    QString literal;
};

// Cuts the pattern from left to right, each branch moving i past what it took. For example, hh:nn
// "h" becomes the token hh, the literal ":", the token nn, a literal space and the literal h.
std::vector<DatePart> dateParts(const QString& pattern)
{
    std::vector<DatePart> parts;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'"') {
            const qsizetype end = pattern.indexOf(u'"', i + 1);
            // A quote that is never closed takes the rest of the pattern as its literal.
            const qsizetype stop = end < 0 ? pattern.size() : end;
            parts.push_back({QString(), pattern.mid(i + 1, stop - i - 1)});
            i = stop + 1;
            continue;
        }
        // The character after a backslash is taken as it stands, even a pattern letter; a
        // backslash at the very end falls through and is written itself.
        if (c == u'\\' && i + 1 < pattern.size()) {
            parts.push_back({QString(), QString(pattern[i + 1])});
            i += 2;
            continue;
        }
        // Must come before the letter runs, which would otherwise read each M of the mark as a
        // month.
        if (pattern.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            parts.push_back({QStringLiteral("am/pm"), pattern.mid(i, 5)});
            i += 5;
            continue;
        }
        const QChar l = c.toLower();
        if (QStringLiteral("ymdhnswq").contains(l)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern[j].toLower() == l)
                ++j;
            parts.push_back({pattern.mid(i, j - i).toLower(), QString()});
            i = j;
            continue;
        }
        parts.push_back({QString(), QString(c)});
        ++i;
    }
    return parts;
}

// A date as a date pattern writes it. Weeks start on Sunday, and the week
// of 1 January is the first of its year.
QString formatDate(const QDateTime& at, const QString& pattern)
{
    const QLocale locale;
    const QDate d = at.date();
    const QTime t = at.time();
    const QString lower = pattern.toLower();
    if (lower == QLatin1String("short date"))
        return locale.toString(d, QLocale::ShortFormat);
    if (lower == QLatin1String("long date"))
        return locale.toString(d, QLocale::LongFormat);
    // The named times are written by Qt's own patterns, where mm is always minutes; the
    // month-or-minute choice below does not apply to them.
    if (lower == QLatin1String("short time"))
        return t.toString(QStringLiteral("hh:mm"));
    if (lower == QLatin1String("long time"))
        return t.toString(QStringLiteral("hh:mm:ss"));
    if (pattern.isEmpty() || lower == QLatin1String("general date")) {
        const QString date = locale.toString(d, QLocale::ShortFormat);
        // Midnight counts as "no time given", so only the date is written.
        return t == QTime(0, 0) ? date : date + u' ' + t.toString(QStringLiteral("hh:mm:ss"));
    }
    const std::vector<DatePart> parts = dateParts(pattern);
    // Looked up ahead of the writing because the mark usually follows the hour it changes, as in
    // "h:nn AM/PM".
    bool twelve = false;
    for (const DatePart& part : parts)
        twelve = twelve || part.token == QLatin1String("am/pm");
    QString out;
    bool afterHour = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const QString& tok = parts[k].token;
        if (tok.isEmpty()) {
            out += parts[k].literal;
            continue;
        }
        const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        bool minuteHere = false;
        // One or two m are ambiguous: in "yyyy-mm-dd hh:mm" the first mm is the month and the
        // second the minutes. Three or more are always the month's name.
        if (tok[0] == u'm' && tok.size() <= 2) {
            // Minutes right after an hour or right before seconds.
            bool beforeSeconds = false;
            // Literals are skipped, and only the next token decides: "mm:ss" gives minutes,
            // "mm/dd" the month.
            for (std::size_t j = k + 1; j < parts.size(); ++j)
                if (!parts[j].token.isEmpty()) {
                    beforeSeconds = parts[j].token[0] == u's';
                    break;
                }
            minuteHere = afterHour || beforeSeconds;
        }
        if (tok == QLatin1String("am/pm")) {
            const bool upper = parts[k].literal[0].isUpper();
            const QString mark = t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            out += upper ? mark.toUpper() : mark;
        } else if (tok[0] == u'y') {
            // A single y is the day of the year, so 1 February gives 32.
            if (tok.size() >= 3)
                out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            else if (tok.size() == 2)
                out += two(d.year() % 100);
            else
                out += QString::number(d.dayOfYear());
        } else if (tok[0] == u'm' && minuteHere) {
            out += tok.size() == 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (tok[0] == u'm') {
            if (tok.size() >= 4)
                out += locale.monthName(d.month(), QLocale::LongFormat);
            else if (tok.size() == 3)
                out += locale.monthName(d.month(), QLocale::ShortFormat);
            else
                out += tok.size() == 2 ? two(d.month()) : QString::number(d.month());
        } else if (tok[0] == u'd') {
            if (tok.size() >= 4)
                out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
            else if (tok.size() == 3)
                out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += tok.size() == 2 ? two(d.day()) : QString::number(d.day());
        } else if (tok[0] == u'h') {
            int h = t.hour();
            // Hours 0 and 12 both become 12, and 13 becomes 1.
            if (twelve)
                h = h % 12 == 0 ? 12 : h % 12;
            out += tok.size() >= 2 ? two(h) : QString::number(h);
        } else if (tok[0] == u'n') {
            out += tok.size() >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (tok[0] == u's') {
            out += tok.size() >= 2 ? two(t.second()) : QString::number(t.second());
        } else if (tok[0] == u'w') {
            // Sunday is day 1 of the week.
            const int weekday = d.dayOfWeek() % 7 + 1;
            if (tok.size() == 1) {
                out += QString::number(weekday);
            } else {
                // Days are counted from the Sunday on or before 1 January. In 2024 that day is a
                // Monday (weekday 2), so 6 January gives (5 + 1) / 7 + 1 = 1 and 7 January gives
                // (6 + 1) / 7 + 1 = 2.
                const QDate first(d.year(), 1, 1);
                const int firstWeekday = first.dayOfWeek() % 7 + 1;
                out += QString::number((d.dayOfYear() - 1 + firstWeekday - 1) / 7 + 1);
            }
        } else if (tok[0] == u'q') {
            out += QString::number((d.month() - 1) / 3 + 1);
        }
        // Literals never get here, so the flag survives the ":" in "h:m"; any other token clears
        // it.
        afterHour = tok[0] == u'h';
    }
    return out;
}

} // namespace

namespace ScriptSteps {

QString FormatValue(const QVariant& value, const QString& format)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return formatDate(value.toDateTime(), format);
    case QMetaType::QDate:
        return formatDate(QDateTime(value.toDate(), QTime(0, 0)), format);
    case QMetaType::QTime:
        // A bare time needs some date to go with it; this is day zero of Automation dates, and a
        // pattern with date parts will show it.
        return formatDate(QDateTime(QDate(1899, 12, 30), value.toTime()), format);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UChar: case QMetaType::Long:
    case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::Float: case QMetaType::Double:
        return formatNumber(value.toDouble(), format);
    default:
        break;
    }
    const QString text = value.toString();
    const QString plain = text.trimmed();
    // The invariant reading goes first, so a text that both readings accept means the same number
    // in every locale.
    if (auto n = KivText::parseInvariant(plain))
        return formatNumber(*n, format);
    if (auto n = KivText::parseLocale(plain, QLocale(), false))
        return formatNumber(*n, format);
    // Given back untrimmed and with the pattern ignored; a date held as text is not recognised as
    // a date.
    return text;
}

int TimeoutMs(const QString& code)
{
    const std::optional<double> seconds = KivText::parseInvariant(StepRows::GetAssignedValue(code, QStringLiteral("kTimeOut")));
    if (!seconds || !std::isfinite(*seconds))
        return 10000;
    // Halves go to the even neighbour (the default rounding mode).
    const double ms = std::nearbyint(*seconds * 1000);
    // Clamped before the cast, since converting a double outside the range of int is undefined:
    // 3000000 seconds would be 3000000000 ms and becomes 2147483647.
    if (ms > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (ms < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(ms);
}

QString FailureText(const ScriptError& engine, const ScriptError& host)
{
    const QString crlf = QStringLiteral("\r\n");
    // The description alone decides which error is told; an engine error number without a
    // description gives way to the host's error.
    if (engine.description.isEmpty()) {
        QString m = host.source.isEmpty() ? QString() : host.source + crlf;
        return m + host.description + QStringLiteral(" (") + QString::number(host.number) + u')';
    }
    QString m = engine.source.isEmpty() ? QString() : engine.source + crlf;
    m += engine.description + QStringLiteral(" (") + QString::number(engine.number) + u')' + crlf;
    if (!engine.lineText.isEmpty())
        m += QStringLiteral("Text = \"") + engine.lineText + u'"' + crlf;
    m += QStringLiteral("Line = ") + QString::number(engine.line) + crlf;
    m += QStringLiteral("Column = ") + QString::number(engine.column) + crlf;
    return m;
}

void RunScriptStep(RunControl& run, ScriptEngine& engine, const Objects& objects, const QString& parameter)
{
    // An error left from earlier would otherwise be told in place of a host error, as FailureText
    // prefers the engine's.
    engine.clearError();
    ScriptError host;
    bool failed = false;
    try {
        if (objects.tm)
            engine.addObject(QStringLiteral("TM"), objects.tm);
        if (objects.ui)
            engine.addObject(QStringLiteral("UI"), objects.ui);
        if (objects.fd)
            engine.addObject(QStringLiteral("FD"), objects.fd);
        const QString code = StepRows::plainText(parameter);
        engine.setTimeoutMs(TimeoutMs(code));
        // ScriptMain is not run when the code could not be added.
        failed = !engine.addCode(code) || !engine.run(QStringLiteral("ScriptMain"));
    } catch (const KivError& e) {
        host.number = e.number();
        host.source = e.source();
        host.description = e.description();
        failed = true;
    }
    // The next Script step starts from nothing.
    const ScriptError error = engine.error();
    // The error is copied before this reset, because the failure text below still needs it.
    engine.reset();
    // Comes before the failure report: when the wait was ended from outside, that exception goes
    // on to the caller and the step is not marked failed with a script error.
    if (objects.tm)
        if (const std::exception_ptr ending = objects.tm->takeEnding())
            std::rethrow_exception(ending);
    if (failed)
        run.postFailed(FailureText(error, host));
    // Without a duration there is no elapsed share to show, so the step counts as complete once
    // its script is over.
    if (run.mStepDuration == 0)
        run.mStepPercent = 100;
}

} // namespace ScriptSteps
