#include "SeqNumbers.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace SeqNum {

QString fmt(double value, const QString& pattern)
{
    const int dot = pattern.indexOf('.');
    const int places = dot < 0 ? 0 : int(pattern.size()) - dot - 1;
    QString s = QString::number(value, 'f', places);
    if (s.startsWith('-')) {
        bool allZero = true;
        for (QChar c : s.mid(1))
            if (c != '0' && c != '.')
                allZero = false;
        if (allZero)
            s.remove(0, 1);
    }
    return s;
}

QString fmt6(double value)
{
    return fmt(double(float(value)), "0.000000");
}

QString singleText(float value)
{
    return QString::number(double(value), 'g', 7);
}

std::optional<double> parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (ok && t.indexOf(',') < 0)
        return v;
    QString l = t;
    l.replace(QLocale().decimalPoint(), ".");
    v = QLocale::c().toDouble(l, &ok);
    if (ok && l.indexOf(',') < 0)
        return v;
    return std::nullopt;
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
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    int start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < n && text[i].isDigit())
        ++i;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && text[i].isDigit())
            ++i;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    return ok ? v : 0.0;
}

double roundEven(double value)
{
    return std::nearbyint(value);
}

std::optional<int> toInt16(const QString& text)
{
    const auto v = parse(text);
    if (!v)
        return std::nullopt;
    const double r = roundEven(*v);
    if (r < -32768 || r > 32767)
        return std::nullopt;
    return int(r);
}

std::optional<long> toInt32(const QString& text)
{
    const auto v = parse(text);
    if (!v)
        return std::nullopt;
    const double r = roundEven(*v);
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return long(r);
}

QString localeText(double value)
{
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(value, 'g', 15);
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
