#include "SeqNumbers.h"

#include "NumberText.h"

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
    return KivText::formatInvariant(double(float(value)), u"0.000000");
}

QString singleText(float value)
{
    return KivText::singleText(value);
}

std::optional<double> parse(const QString& text)
{
    if (auto v = KivText::parseInvariant(text))
        return v;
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
    if (time > 300)
        time = 300;
    if (time < 0)
        time = 0;
    long count = 0;
    long step = 0;
    if (time >= 5) {
        long s = long(std::floor(double(time) * 200 + 0.001));
        if (s % 2)
            ++s;
        step = s / 2;
        count = 100;
    } else if (time >= 1) {
        long s = long(std::floor(double(time) * 400 + 0.001));
        if (s % 2)
            ++s;
        step = s / 2;
        count = 50;
    } else {
        const double scale = time < 0.1f ? 100000.0 : 10000.0;
        const long k = long(std::floor(double(time) * scale + 0.001));
        int tier = 1;
        if (k > 9000) tier = 10;
        else if (k > 8000) tier = 9;
        else if (k > 7000) tier = 8;
        else if (k > 6000) tier = 7;
        else if (k > 5009) tier = 6;
        else if (k > 4000) tier = 5;
        else if (k > 3000) tier = 4;
        else if (k > 2000) tier = 3;
        else if (k > 1000) tier = 2;
        count = long(std::floor(double(k) / (5.0 * tier)));
        if (count % 2)
            ++count;
        count /= 2;
        if (count <= 0)
            return 0;
        long st = long(std::nearbyint(double(k) * 20000.0 / (double(count) * 100000.0)));
        if (st % 2)
            ++st;
        st /= 2;
        step = long(st * (100000.0 / scale));
    }
    return float(double(count) * double(step) * 0.0001);
}

} // namespace SeqNum
