/*
 * Turns numbers into text and back for the editor, leaving the digit work to KivText. Both integer
 * conversions run through parse, so they accept the same texts, and a failed step there comes back
 * as no value instead of an error. Cell values that already hold a number can skip the text route.
 */
#include "SeqNumbers.h"

#include "NumberText.h"
#include "Timing.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace SeqNum {

QString fmt(double value, const QString& pattern)
{
    return KivText::formatInvariant(value, pattern);
}

QString fmt6(double value)
{
    // The detour through float drops digits a single can't hold: 16777217 gives "16777216.000000".
    return KivText::formatInvariant(double(float(value)), u"0.000000");
}

QString singleText(float value)
{
    return KivText::singleText(value);
}

std::optional<double> parse(const QString& text)
{
    // The "." form is tried first, so "1.5" stays one and a half even where the locale groups
    // digits with a point.
    if (auto v = KivText::parseInvariant(text))
        return v;
    // An empty cell or box is no number in any locale.
    if (QStringView(text).trimmed().isEmpty())
        return std::nullopt;
    return KivText::parseLocale(text);
}

std::optional<double> parse(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
        return value.toDouble();
    // A bool lands here as "true" or "false" and gives no value.
    default:
        return parse(value.toString());
    }
}

double leading(const QString& text)
{
    return KivText::leadingNumber(text);
}

double roundEven(double value)
{
    return KivText::roundHalfEven(value);
}

std::optional<int> toInt16(const QString& text)
{
    const auto v = parse(text);
    if (!v)
        return std::nullopt;
    const auto i = KivText::toInt16(*v);
    if (!i)
        return std::nullopt;
    return int(*i);
}

std::optional<long> toInt32(const QString& text)
{
    const auto v = parse(text);
    if (!v)
        return std::nullopt;
    const auto i = KivText::toInt32(*v);
    if (!i)
        return std::nullopt;
    return long(*i);
}

QString localeText(double value)
{
    return KivText::generalText(value, 15, QLocale().decimalPoint().at(0));
}

} // namespace SeqNum

namespace SeqNum {

float quantizeTime(float time)
{
    std::int16_t count = 0;
    std::int32_t step = 0;
    QuantizeTimeBase(time, count, step);
    return time;
}

} // namespace SeqNum
