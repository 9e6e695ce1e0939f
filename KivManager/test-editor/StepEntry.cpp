/*
 * Turns what was typed into an entry box into the value to store, or into an empty optional when
 * the entry is refused. Numbers are read by typedNumber in the user's locale; reformatted results
 * are written with invariant patterns, while others keep the trimmed text as typed. The functions
 * hold no state and show nothing themselves, and the message texts are fetched separately by the
 * caller.
 */
#include "StepEntry.h"

#include "NumberText.h"
#include "StepRows.h"
#include "Timing.h"

#include <QLocale>
#include <cmath>

namespace StepEntry {

QString limitEntryMessage()
{
    return QStringLiteral("Use standard comparision operators (=, <, >, <=, >=, <>) followed by a number.\r\n"
                          "Example: \"<= 125.2\"");
}

QString numericMessage()
{
    return QStringLiteral("Value must be numeric.");
}

QString samplesMessage()
{
    return QStringLiteral("\"Samples\" must be from 1 to 65535.");
}

QString timeLimitMessage()
{
    return QStringLiteral("\"Time Limit\" must be numeric or HH:MM:SS format, number or range (min-max). Examples:\r\n"
                          "\"20.5\" (20.5 seconds)\r\n"
                          "\"1:23:45\" (1 hour, 23 minutes, 45 seconds)\r\n"
                          "\"56-5:30\" (min = 56 seconds, max = 5 minutes 30 seconds)");
}

// With a comma locale "1.5" becomes "1,5" before parsing, so a dot is not read as a group
// separator.
std::optional<double> typedNumber(const QString& e)
{
    const QLocale locale;
    QString text = e.trimmed();
    text.replace(u'.', locale.decimalPoint());
    if (const auto v = KivText::parseLocale(text, locale))
        return v;
    return std::nullopt;
}

const std::array<LimitOperator, 10> LimitOperators = {{
    {"=", "="},
    {"<", "<"},
    {">", ">"},
    {"=<", "<="},
    {"<=", "<="},
    {"=>", ">="},
    {">=", ">="},
    {"<>", "<>"},
    {"><", "<>"},
    {"!=", "!="},
}};

// "=< 125.2" splits before the 1 into "=<" and 125.2 and is stored as "<= 125.200". A number
// without an operator matches no row of the table and is refused.
std::optional<QString> meterLimit(const QString& e)
{
    const QString entry = e.trimmed();
    if (entry.isEmpty())
        return QString();
    qsizetype split = 0;
    while (split < entry.size()) {
        const QChar c = entry[split];
        if (c.isDigit() || c == u'.' || c == u'+' || c == u'-')
            break;
        ++split;
    }
    QString op = entry.left(split);
    op.remove(u' ');
    const std::optional<double> number = typedNumber(entry.mid(split).trimmed());
    for (auto it = LimitOperators.rbegin(); it != LimitOperators.rend(); ++it) {
        if (op != QLatin1String(it->accepted))
            continue;
        if (!number)
            return std::nullopt;
        return QLatin1String(it->stored) + u' ' + KivText::formatInvariant(*number, u"0.000");
    }
    return std::nullopt;
}

std::optional<QString> controlValue(const QString& item, const QString& e)
{
    const QString entry = e.trimmed();
    const std::optional<double> v = typedNumber(entry);
    if (!v)
        return std::nullopt;
    // Out-of-range numbers are moved to the nearest end rather than refused: 0.4 is stored as 1
    // and 250 as 100.
    if (item == QLatin1String("Beep"))
        return QString::number(int(std::clamp(KivText::roundHalfEven(*v), 1.0, 100.0)));
    if (item == QLatin1String("Transition Time")) {
        float t = KivText::toSingle(*v);
        // Shorter times, negative ones included, are stored as 0.0000. Only t is used after the
        // call; count and step are needed just to make it.
        if (t >= 0.0002f) {
            std::int16_t count = 0;
            std::int32_t step = 0;
            QuantizeTimeBase(t, count, step);
        } else {
            t = 0;
        }
        return KivText::formatInvariant(t, u"0.0000");
    }
    if (item == QLatin1String("ProgZo Ohms"))
        return KivText::formatInvariant(*v, u"0.000");
    return entry;
}

std::optional<QString> visaValue(int kind, const QString& e)
{
    const QString entry = e.trimmed();
    if (kind == 1) {
        const std::optional<double> v = typedNumber(entry);
        if (!v)
            return std::nullopt;
        return KivText::formatInvariant(KivText::roundHalfEven(*v), u"0");
    }
    // This kind tests for an empty entry before parsing, so clearing the box is accepted.
    if (kind == 2 && !entry.isEmpty() && !typedNumber(entry))
        return std::nullopt;
    return entry;
}

std::optional<QString> sequenceLimit(const QString& e)
{
    const QString entry = e.trimmed();
    if (!typedNumber(entry))
        return std::nullopt;
    return entry;
}

QString userInputCell(const QString& e)
{
    // Commas separate the fields of a User Input line, so one inside a cell would split it. The
    // second trim removes blanks left by commas at the ends.
    return QString(e.trimmed()).replace(u',', u' ').trimmed();
}

std::optional<int> samples(const QString& e)
{
    const std::optional<double> v = typedNumber(e);
    if (!v)
        return std::nullopt;
    // 65535.9 gives 65535, while 0.9 gives 0 and is refused.
    const double n = std::floor(*v);
    if (n < 1 || n > 65535)
        return std::nullopt;
    return int(n);
}

QString interval(const QString& e)
{
    return KivText::formatInvariant(typedNumber(e).value_or(0), u"0.0#");
}

std::optional<QString> timeLimit(const QString& e)
{
    const QString entry = e.trimmed();
    if (entry.isEmpty())
        return QString();
    const auto [lower, upper] = StepRows::ParseTimeLimit(entry);
    // A lower value of -2 marks a minimum that could not be read; other negative minimums are not
    // refused here.
    if (lower == -2 || upper < 0)
        return std::nullopt;
    return upper == 0 ? QString() : entry;
}

QString timerText(double hours, double minutes, double seconds)
{
    // Whole seconds may leave a bare point, which is cut off. Nothing is carried over: 75 seconds
    // stays 75 and adds no minute.
    QString s = KivText::formatInvariant(seconds, u"00.####");
    if (s.endsWith(u'.'))
        s.chop(1);
    return KivText::formatInvariant(hours, u"0000") + u':' + KivText::formatInvariant(minutes, u"00") + u':' + s;
}

} // namespace StepEntry
