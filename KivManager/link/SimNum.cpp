#include "SimNum.h"

#include "Identity.h"
#include "NumberText.h"
#include "ReplyParsing.h"
#include "Timing.h"

#include <charconv>
#include <cmath>

namespace SimNum {

std::optional<double> parse(QStringView text)
{
    return KivText::parseInvariant(text);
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
    // The range is checked before the cast, because casting a double outside float's range is
    // undefined.
    if (std::fabs(d) > 3.402823466e38)
        throw SimFailure(QStringLiteral("Overflow"), SimFailure::Overflow);
    return static_cast<float>(d);
}

double roundHalfEven(double value)
{
    return KivText::roundHalfEven(value);
}

std::int16_t toInt16(double value)
{
    auto v = KivText::toInt16(value);
    if (!v)
        throw SimFailure(QStringLiteral("Overflow"), SimFailure::Overflow);
    return *v;
}

std::int16_t toInt16(QStringView text)
{
    return toInt16(toDouble(text));
}

double leadingNumber(QStringView text)
{
    return KivText::leadingNumber(text);
}

QString fixed(double value, int decimals)
{
    const double v = double(static_cast<float>(value));
    // Fast path: away from a rounding tie, the exact value and its 15-digit
    // decimal form round alike, so the shortest exact conversion gives the
    // same text as the pattern formatter.
    static const double pow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (decimals >= 0 && decimals <= 8 && std::isfinite(v) && std::fabs(v) < 1e9) {
        const double scaled = std::fabs(v) * pow10[decimals];
        const double frac = scaled - std::floor(scaled);
        if (std::fabs(frac - 0.5) > scaled * 1e-14 + 1e-9) {
            char buf[48];
            const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
            if (r.ec == std::errc()) {
                const char* begin = buf;
                // A negative value that rounds to zero loses its sign: -0.0001 with 3 decimals
                // gives "-0.000", returned as "0.000".
                if (*begin == '-') {
                    bool zero = true;
                    for (const char* p = begin + 1; p < r.ptr; ++p)
                        if (*p != '0' && *p != '.')
                            zero = false;
                    if (zero)
                        ++begin;
                }
                return QString::fromLatin1(begin, r.ptr - begin);
            }
        }
    }
    QString pattern = QStringLiteral("0");
    if (decimals > 0)
        pattern += u'.' + QString(decimals, u'0');
    return KivText::formatInvariant(v, pattern);
}

int sampleCode(double percent)
{
    // For 50 percent this is 5000 * 20475 + 204800000 = 307175000, and the division below
    // truncates to code 3071.
    const double scaled = double(float(percent * 100.0)) * 20475.0 + 204800000.0;
    const double rounded = KivText::roundHalfEven(scaled);
    // The negated test also catches NaN, which fails both comparisons.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw SimFailure(QStringLiteral("Overflow"), SimFailure::Overflow);
    return int(static_cast<long long>(rounded) / 100000);
}

float quantizeSample(double percent)
{
    const long long code = sampleCode(percent);
    // Code 2048 gives 100000 here, then m = 4, then (4 + 1) / 2 = 2, so 0.02 comes back.
    const long long product = code * 200000 - 409500000;
    if (product < -2147483648LL || product > 2147483647LL)
        throw SimFailure(QStringLiteral("Overflow"), SimFailure::Overflow);
    long long m = product / 20475;
    // Halves move away from zero on both sides: 5 gives 3 and -5 gives -3.
    m = m >= 0 ? (m + 1) / 2 : static_cast<long long>(std::floor(double(m) / 2.0));
    return float(double(m) / 100.0);
}

float waveformRmsFactor(double sumOfSquares)
{
    return WaveformRmsFactor(sumOfSquares);
}

QString singleText(float value)
{
    return KivText::singleText(value);
}

QString scrubControlChars(const QString& text)
{
    return ScrubControlChars(text);
}

QString nextField(const QString& text, int& pos, QChar delimiter)
{
    // A delimiter other than comma or semicolon is read as TAB.
    if (delimiter == u',')
        return NextCommaField(text, pos);
    if (delimiter == u';')
        return NextSemicolonField(text, pos);
    return NextTabField(text, pos);
}

} // namespace SimNum

namespace SimModelInfo {

QString normalizeModelName(const QString& model)
{
    return NormalizeModelName(model);
}

bool isFamilySmall(const QString& model)
{
    return IsFamilySmall(model);
}

bool isFamilyLarge(const QString& model)
{
    return IsFamilyLarge(model);
}

bool firmwareFeature438(float firmware, const QString& model)
{
    return FirmwareFeature438(firmware, model);
}

} // namespace SimModelInfo
