#include "SimNum.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace SimNum {

std::optional<double> parse(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    std::string s;
    s.reserve(size_t(t.size()));
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E';
        if (!allowed)
            return std::nullopt;
        s.push_back(char(u));
    }
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+')
        ++b;
    if (b == e || *b == '+')
        return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(b, e, v, std::chars_format::general);
    if (ec != std::errc() || p != e || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double toDouble(QStringView text)
{
    auto v = parse(text);
    if (!v)
        throw SimFailure(QStringLiteral("Type mismatch: \"%1\"").arg(text.toString()));
    return *v;
}

float toSingle(QStringView text)
{
    const double d = toDouble(text);
    if (std::fabs(d) > 3.402823466e38)
        throw SimFailure(QStringLiteral("Overflow"), SimFailure::Overflow);
    return static_cast<float>(d);
}

double roundHalfEven(double value)
{
    return std::nearbyint(value); // default rounding mode: to nearest, ties to even
}

std::int16_t toInt16(double value)
{
    const double r = roundHalfEven(value);
    if (!(r >= -32768.0 && r <= 32767.0))
        throw SimFailure(QStringLiteral("Overflow"), SimFailure::Overflow);
    return static_cast<std::int16_t>(r);
}

std::int16_t toInt16(QStringView text)
{
    return toInt16(toDouble(text));
}

double leadingNumber(QStringView text)
{
    std::string s;
    int i = 0;
    const int n = int(text.size());
    auto skipBlanks = [&] {
        while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n'))
            ++i;
    };
    skipBlanks();
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            s.push_back('-');
        ++i;
    }
    bool digits = false, point = false;
    for (; i < n; ++i) {
        skipBlanks();
        if (i >= n)
            break;
        const char16_t u = text[i].unicode();
        if (u >= '0' && u <= '9') {
            s.push_back(char(u));
            digits = true;
        } else if (u == '.' && !point) {
            s.push_back('.');
            point = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    if (i < n && (text[i] == u'E' || text[i] == u'e' || text[i] == u'D' || text[i] == u'd')) {
        std::string ex = "e";
        int j = i + 1;
        if (j < n && (text[j] == u'-' || text[j] == u'+'))
            ex.push_back(char(text[j++].unicode()));
        bool expDigits = false;
        while (j < n && text[j] >= u'0' && text[j] <= u'9') {
            ex.push_back(char(text[j++].unicode()));
            expDigits = true;
        }
        if (expDigits)
            s += ex;
    }
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    return v;
}

QString fixed(double value, int decimals)
{
    const double v = double(static_cast<float>(value));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // snprintf follows the C locale's decimal sign; the program never changes
    // LC_NUMERIC away from "C", but be safe.
    QString out = QString::fromLatin1(buf);
    out.replace(u',', u'.');
    if (out.startsWith(u'-')) {
        bool allZero = true;
        for (QChar c : QStringView(out).mid(1))
            if (c != u'0' && c != u'.')
                allZero = false;
        if (allZero)
            out.remove(0, 1);
    }
    return out;
}

QString singleText(float value)
{
    QString s = QString::number(double(value), 'g', 7);
    if (s.contains(u'e')) {
        // Classic general form: "1E+20"
        s.replace(u'e', u'E');
    }
    return s;
}

QString scrubControlChars(const QString& text)
{
    QString s = text;
    for (QChar& c : s)
        if (c.unicode() < 32 && c.unicode() != 9)
            c = u' ';
    int b = 0, e = int(s.size());
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

QString nextField(const QString& text, int& pos, QChar delimiter)
{
    const int len = int(text.size());
    if (pos < 1 || pos > len + 1 || pos > 32767)
        return QString();
    const int d = int(text.indexOf(delimiter, pos - 1)); // 0-based
    if (d >= 0) {
        if (d + 1 > 32767)
            return QString();
        QString field = text.mid(pos - 1, d - (pos - 1));
        pos = d + 2;
        return scrubControlChars(field);
    }
    if (len + 1 > 32767)
        return QString();
    QString field = text.mid(pos - 1);
    pos = len + 1;
    return scrubControlChars(field);
}

} // namespace SimNum

namespace SimModelInfo {

QString normalizeModelName(const QString& model)
{
    if (model.isEmpty() || model.back().isDigit())
        return model;
    QString m = model.left(model.size() - 1);
    if (m.size() < 4 || m[3] != u'-')
        m.insert(3, u'-');
    return m;
}

bool isFamilySmall(const QString& model)
{
    const QString m = normalizeModelName(model);
    return m == u"KIV-7" || m == u"KIV-5";
}

bool isFamilyLarge(const QString& model)
{
    const QString m = normalizeModelName(model);
    return m == u"KIV-74" || m == u"KIV-54";
}

bool firmwareFeature438(float firmware, const QString& model)
{
    if (isFamilySmall(model))
        return firmware >= 4.38f;
    if (isFamilyLarge(model))
        return firmware >= 2.63f;
    return true;
}

} // namespace SimModelInfo
