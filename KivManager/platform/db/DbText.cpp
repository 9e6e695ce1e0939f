/*
 * Turns trimmed text into finite doubles and numbers back into text, independent of the locale.
 */
#include "DbText.h"

#include <charconv>
#include <cmath>

namespace DbText {

std::optional<double> parseNumber(const QString& text)
{
    QByteArray s = text.trimmed().toLatin1();
    const char* b = s.constData();
    const char* e = b + s.size();
    if (b != e && *b == '+')
        ++b;
    if (b == e || *b == '+' || *b == '-' && (e - b == 1))
        return std::nullopt;
    double v = 0;
    auto r = std::from_chars(b, e, v, std::chars_format::general);
    // The whole text must be used up, so "12abc" fails at r.ptr; from_chars also reads "inf" and
    // "nan", which the isfinite test turns away.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double roundHalfEven(double value)
{
    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    return std::nearbyint(value);
}

QString formatDouble(double value)
{
    return QString::number(value, 'g', 15);
}

QString formatSingle(float value)
{
    return QString::number(double(value), 'g', 7);
}

} // namespace DbText
