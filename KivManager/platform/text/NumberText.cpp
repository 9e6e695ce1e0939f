/*
 * Turns numbers into text and text into numbers, and rounds or narrows doubles. Formatting and
 * rounding to places work on a Decimal: std::to_chars supplies the digits, and rounding then works
 * on those digits, not on the binary value. Parsing tries a quick route for short plain numbers
 * and falls back on a grammar check and std::from_chars; text in a locale's style is first
 * rewritten into the invariant form and then takes the same path. Parsers report failure with an
 * empty optional, except leadingNumber, which gives a number for any text.
 */
#include "NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace KivText {

namespace {

// A finite value as decimal digits: value = sign 0.d1d2d3... x 10^point.
// `digits` holds no leading zero unless the value is zero ("" then).
struct Decimal {
    bool negative = false;
    std::string digits;
    // Digits "125" mean 1.25 with point 1, 125 with point 3 and 0.0125 with point -1.
    int point = 0;
};

// Reads std::to_chars' scientific text ("d.ddde+XX") into `d`: its digits
// without the decimal sign and trailing zeros, and where the point goes.
void readScientific(const char* p, const char* end, Decimal& d)
{
    // Room for 18 digits. generalText limits its requests to 17, and the test on n drops whatever
    // would go beyond the array.
    char digits[std::numeric_limits<double>::max_digits10 + 1];
    int n = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.' && n < int(sizeof digits))
            digits[n++] = *p;
    bool negativeExp = false;
    if (p < end)
        ++p; // the 'e'
    if (p < end && (*p == '+' || *p == '-'))
        negativeExp = *p++ == '-';
    int exp10 = 0;
    for (; p < end; ++p)
        exp10 = exp10 * 10 + (*p - '0');
    while (n > 0 && digits[n - 1] == '0')
        --n;
    d.digits.assign(digits, size_t(n));
    // The scientific text has one digit before its decimal sign and a Decimal has none, hence the
    // 1. "1.25e+02" gives digits "125" and point 3.
    d.point = (negativeExp ? -exp10 : exp10) + 1;
}

// The value's decimal form with `significant` digits (correctly rounded).
Decimal toDecimal(double value, int significant)
{
    Decimal d;
    // signbit also sees the sign of -0.0, which a comparison with zero would miss.
    d.negative = std::signbit(value);
    const double a = std::fabs(value);
    if (a == 0.0)
        return d;
    char buf[64];
    // The precision counts the digits after the decimal sign, so it is one less than the
    // significant digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific,
                                   significant - 1);
    readScientific(buf, res.ptr, d);
    return d;
}

// Adds one unit at the last kept digit of `digits` (keep digits long).
void incrementDigits(Decimal& d)
{
    // Carries from the right: "199" becomes "200". When every digit was 9, "999" turns into "000"
    // and gets a 1 in front, and the point moves up so that the value is right. The zeros left
    // behind are trimmed by roundDecimal.
    int i = int(d.digits.size()) - 1;
    while (i >= 0) {
        if (d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        } else {
            ++d.digits[size_t(i)];
            break;
        }
    }
    if (i < 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
    }
}

// Rounds to `places` digits after the decimal sign. Halves go away from zero,
// or to the even neighbour when halfEven is set.
void roundDecimal(Decimal& d, int places, bool halfEven)
{
    if (d.digits.empty())
        return;
    // The index of the first digit to drop, in long long because the sum of two ints could
    // overflow. For 12.345 and two places it is 2 + 2 = 4, so "1234" stays and the "5" decides.
    const long long keepL = (long long)d.point + places;
    if (keepL >= (long long)d.digits.size())
        return;
    // The value is below a tenth of the last place, so it becomes zero: 0.004 with one place has
    // point -2 and gives -1 here.
    if (keepL < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    const size_t keep = size_t(keepL);
    const char first = d.digits[keep];
    bool up = first >= '5';
    if (halfEven && first == '5') {
        // Only an exact half goes to the even neighbour. 2.5 does, while 2.51 has a further digit
        // and goes up.
        bool rest = false;
        for (size_t i = keep + 1; i < d.digits.size(); ++i)
            if (d.digits[i] != '0')
                rest = true;
        if (!rest) {
            // With no digit kept, the one before the half is 0 and therefore even: 0.5 goes to 0,
            // 1.5 and 2.5 both go to 2.
            const char prev = keep > 0 ? d.digits[keep - 1] : '0';
            up = ((prev - '0') % 2) == 1;
        }
    }
    d.digits.resize(keep);
    if (up) {
        // No digit is left to raise, so the unit itself becomes the number: 0.07 with one place
        // has digits "7" and point -1, and turns into "1" with point 0, which is 0.1.
        if (keep == 0) {
            d.digits = "1";
            d.point += 1;
        } else {
            incrementDigits(d);
        }
    }
    // The callers derive widths from the number of digits, so zeros at the end must go: 1.999 with
    // two places is "200" at this point and ends as "2" with point 1.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

double decimalToDouble(const Decimal& d)
{
    // Zero has no digits to write, but its sign is kept.
    if (d.digits.empty())
        return d.negative ? -0.0 : 0.0;
    std::string s = d.negative ? "-0." : "0.";
    s += d.digits;
    s += 'e';
    s += std::to_string(d.point);
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool isPlaceholder(QChar c)
{
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

QString nonFinite(double value)
{
    // Must come first, because every comparison with NaN is false and the line below would call it
    // "Infinity".
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
}

// Checks the invariant number grammar; on success fills `ascii` with the text
// std::from_chars reads (no leading "+").
bool scanNumber(QStringView t, std::string& ascii)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    ascii.clear();
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            ascii += '-';
        // A leading "+" is skipped, since std::from_chars does not take one. After the exponent
        // letter it does, so there the sign is copied.
        ++i;
    }
    // Counts digits on both sides of the point together, so "5." and ".5" pass and a lone "." does
    // not.
    int mantDigits = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') {
        ascii += char(t[i].unicode());
        ++i;
        ++mantDigits;
    }
    if (i < n && t[i] == u'.') {
        ascii += '.';
        ++i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            ascii += char(t[i].unicode());
            ++i;
            ++mantDigits;
        }
    }
    if (mantDigits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            ascii += char(t[i].unicode());
            ++i;
        }
        int expDigits = 0;
        while (i < n && t[i] >= u'0' && t[i] <= u'9') {
            ascii += char(t[i].unicode());
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over, such as the "x" in "12x", makes the text no number.
    return i == n;
}

// The common plain decimal ("60.000000", "-1", "+.5"): an optional sign,
// digits with at most one ".", at most 15 digits in all and no exponent.
// Such a value is an integer below 2^53 divided by a power of ten below
// 10^16, both exact doubles, so one division gives the correctly rounded
// value, the same as the full conversion. Anything else gives nothing (the
// caller takes the full route).
std::optional<double> plainDecimal(QStringView t)
{
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char16_t* p = t.utf16();
    const char16_t* const end = p + t.size();
    bool negative = false;
    if (p < end && (*p == u'+' || *p == u'-')) {
        negative = *p == u'-';
        ++p;
    }
    quint64 m = 0;
    int digits = 0;
    int fraction = -1; // digits after the ".", -1 before it
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c >= u'0' && c <= u'9') {
            // Leading zeros count as well, so a text of sixteen digits takes the full route even
            // when its value is small.
            if (++digits > 15)
                return std::nullopt;
            m = m * 10 + quint64(c - u'0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == u'.' && fraction < 0) {
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    double v = double(m);
    if (fraction > 0)
        v /= kPow10[fraction];
    return negative ? -v : v;
}

std::optional<double> fromAscii(const std::string& s)
{
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used and the result finite. "1e999" gives nothing here instead of
    // infinity.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

// ---- formatting ---------------------------------------------------------

QString formatPattern(double value, QStringView pattern, QChar decimalSign, QChar groupSign)
{
    if (pattern.isEmpty())
        return generalText(value, 15, decimalSign);
    if (!std::isfinite(value))
        return nonFinite(value);

    // Split the pattern: literal prefix, placeholders, literal suffix.
    qsizetype first = -1, last = -1;
    // Everything from the first placeholder to the last is the number's body, and only the text
    // outside it is literal. "x 0.0 y" has the prefix "x " and the suffix " y".
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (isPlaceholder(pattern[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // With no place for a number, the pattern itself is the result and the value is not shown.
    if (first < 0)
        return pattern.toString();
    const QStringView prefix = pattern.left(first);
    const QStringView suffix = pattern.mid(last + 1);
    const QStringView body = pattern.mid(first, last - first + 1);

    const qsizetype dot = body.indexOf(u'.');
    const QStringView intPart = dot < 0 ? body : body.left(dot);
    const QStringView fracPart = dot < 0 ? QStringView() : body.mid(dot + 1);

    int minInt = 0;
    bool grouping = false;
    for (qsizetype i = 0; i < intPart.size(); ++i) {
        // A comma asks for grouping only when it has something on both sides within the integer
        // part: "#,##0" groups, ",0" does not.
        if (intPart[i] == u'0')
            ++minInt;
        else if (intPart[i] == u',' && i > 0 && i + 1 < intPart.size())
            grouping = true;
    }
    int places = 0, minFrac = 0;
    for (QChar c : fracPart) {
        if (c == u'0' || c == u'#') {
            ++places;
            // The last "0" sets the minimum, since every place up to it has to be shown. "0.0##"
            // has three places at most and one at least.
            if (c == u'0')
                minFrac = places;
        }
    }

    // Fifteen digits come first, then the pattern's places. The double nearest to 1.005 lies
    // slightly below it, but at fifteen digits it reads 1.005 and so gives "1.01" with "0.00".
    Decimal d = toDecimal(value, 15);
    roundDecimal(d, places, false);

    // After rounding, the digits hold no trailing zero and no more decimal
    // places than the pattern has: the integer digits are the digits before
    // the point (zeros past the last one), the decimal digits the zeros
    // before the first digit and the digits after the point.
    const int count = int(d.digits.size());
    const int intDigits = count == 0 ? 0 : std::max(d.point, 0);
    // With the point at or before the first digit, the zeros in between count too: 0.05 has digits
    // "5" and point -1, which makes 1 + 1 = 2 decimal digits.
    const int fracDigits = count == 0 ? 0 : (d.point > 0 ? std::max(count - d.point, 0) : count - d.point);
    const int leadZeros = std::max(minInt - intDigits, 0);
    const int intWidth = intDigits + leadZeros;
    const int fracWidth = std::max(fracDigits, minFrac);
    // One sign for each full group of three that has a digit before it: width 3 needs none, width
    // 4 one, width 7 two.
    const int groupSigns = grouping && intWidth > 0 ? (intWidth - 1) / 3 : 0;
    // A value that rounds to zero loses its minus: -0.001 with "0.00" gives "0.00".
    const bool negative = d.negative && count > 0;

    // The string starts uninitialised and is filled through a raw pointer, so this sum must equal
    // the number of characters written below. A change to one needs the same change to the other.
    QString out(qsizetype(negative) + prefix.size() + intWidth + groupSigns + (dot >= 0 ? 1 + fracWidth : 0)
                    + suffix.size(),
                Qt::Uninitialized);
    QChar* o = out.data();
    // The minus goes before the literal prefix, not directly before the digits.
    if (negative)
        *o++ = u'-';
    o = std::copy(prefix.begin(), prefix.end(), o);
    // Trailing zeros are not stored, so positions past the end read as "0": 1200 is held as "12"
    // with point 4.
    const auto digitAt = [&](int i) { return QChar(char16_t(i < count ? d.digits[size_t(i)] : '0')); };
    for (int i = 0; i < intWidth; ++i) {
        // A sign is due where the digits still to come make full groups. For 1234567 that is
        // before i = 1 and i = 4, giving 1,234,567.
        if (groupSigns > 0 && i > 0 && (intWidth - i) % 3 == 0)
            *o++ = groupSign;
        *o++ = i < leadZeros ? QChar(u'0') : digitAt(i - leadZeros);
    }
    // The decimal sign follows the pattern and not the value: 2 with "0.#" gives "2.".
    if (dot >= 0) {
        *o++ = decimalSign;
        // Three sources in turn: padding after the last digit, digits after the point, or zeros
        // before the first digit. 0.05 with "0.000" writes "0" for i = 0, "5" for i = 1 and a
        // padding "0" for i = 2.
        for (int i = 0; i < fracWidth; ++i) {
            if (i >= fracDigits)
                *o++ = u'0';
            else if (d.point > 0)
                *o++ = digitAt(d.point + i);
            else
                *o++ = i < -d.point ? QChar(u'0') : digitAt(i + d.point);
        }
    }
    std::copy(suffix.begin(), suffix.end(), o);
    return out;
}

QString formatInvariant(double value, QStringView pattern)
{
    return formatPattern(value, pattern, u'.', u',');
}

NumberSigns localeSigns(const QLocale& locale)
{
    const QString dec = locale.decimalPoint();
    const QString grp = locale.groupSeparator();
    // Takes the first character of each sign, with "." and "," where the locale has none.
    return {dec.isEmpty() ? QChar(u'.') : dec.at(0), grp.isEmpty() ? QChar(u',') : grp.at(0)};
}

QString formatLocale(double value, QStringView pattern, const QLocale& locale)
{
    return formatPattern(value, pattern, localeSigns(locale));
}

namespace {

// The general form of a decimal: plain digits, or an exponent when the
// decimal exponent is below -4 or reaches `expLimit`.
QString decimalGeneral(const Decimal& d, int significantDigits, QChar decimalSign)
{
    // Negative zero comes out as plain "0".
    if (d.digits.empty())
        return QStringLiteral("0");
    QString out;
    if (d.negative)
        out += u'-';
    const int exp10 = d.point - 1;
    // With fifteen digits, 1e14 is written out and 1e15 becomes "1E+15"; 0.0001 stays plain and
    // 0.00001 becomes "1E-05".
    if (exp10 < -4 || exp10 >= significantDigits) {
        out += QChar(d.digits[0]);
        if (d.digits.size() > 1) {
            out += decimalSign;
            out += QString::fromLatin1(d.digits.data() + 1, qsizetype(d.digits.size() - 1));
        }
        out += u'E';
        out += exp10 < 0 ? u'-' : u'+';
        // At least two exponent digits, padded with a zero; larger exponents keep all of theirs,
        // as in "1E+100".
        out += QStringLiteral("%1").arg(std::abs(exp10), 2, 10, QChar(u'0'));
        return out;
    }
    // 0.0012 has digits "12" and point -2: "0", the sign, two zeros, then "12".
    if (d.point <= 0) {
        out += u'0';
        out += decimalSign;
        out += QString(-d.point, u'0');
        out += QString::fromLatin1(d.digits.data(), qsizetype(d.digits.size()));
        return out;
    }
    for (int i = 0; i < d.point; ++i)
        out += QChar(i < int(d.digits.size()) ? d.digits[size_t(i)] : '0');
    if (int(d.digits.size()) > d.point) {
        out += decimalSign;
        out += QString::fromLatin1(d.digits.data() + d.point, qsizetype(d.digits.size()) - d.point);
    }
    return out;
}

} // namespace

QString generalText(double value, int significantDigits, QChar decimalSign)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (significantDigits < 1)
        significantDigits = 1;
    // More than 17 digits could fill the array in readScientific, which would then drop digits.
    if (significantDigits > 17)
        significantDigits = 17;
    return decimalGeneral(toDecimal(value, significantDigits), significantDigits, decimalSign);
}

QString singleText(float value)
{
    if (!std::isfinite(value))
        return nonFinite(double(value));
    Decimal d;
    d.negative = std::signbit(value);
    // For zero the digits stay empty, which decimalGeneral writes as "0".
    if (value != 0.0f) {
        // The shortest digits that read back as the same Single.
        char buf[64];
        const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
        readScientific(buf, res.ptr, d);
    }
    // The 9 is only the limit for the exponent form here, because the digits are already chosen:
    // 16777216 is written out, 1e9 gives "1E+09".
    return decimalGeneral(d, 9, u'.');
}

// ---- parsing ------------------------------------------------------------

bool isWireText(QStringView text)
{
    // Accepts printable ASCII only. Tabs and line ends fail, and an empty text passes.
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

std::optional<double> parseInvariant(QStringView text)
{
    // The text is tried as it stands, so the common case needs no trimming. An empty result here
    // does not mean a bad number: "1e3" is refused by plainDecimal and read by the full route
    // below.
    if (auto v = plainDecimal(text))
        return v;
    if (auto v = plainDecimal(text.trimmed()))
        return v;
    std::string ascii;
    if (!scanNumber(text.trimmed(), ascii))
        return std::nullopt;
    return fromAscii(ascii);
}

std::optional<double> parseLocale(QStringView text, const QLocale& locale, bool allowGroups)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const QString dec = locale.decimalPoint();
    const QString grp = locale.groupSeparator();
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    // Rewrite into the invariant grammar: the locale's signs, group signs
    // only between integer digits.
    QString inv;
    inv.reserve(t.size());
    bool seenDecimal = false, seenExp = false, seenGroup = false;
    int runDigits = 0;  // digits since the start of the number or the last group sign
    // A group sign stands only where it groups thousands: 1 to 3 digits
    // before the first one, exactly 3 between and after them ("1.000,5" in
    // German reads 1000.5, while "1.5" is no number rather than 15).
    auto digitsFrom = [&](qsizetype j) {
        int n = 0;
        while (j < t.size() && t[j].isDigit()) {
            ++n;
            ++j;
        }
        return n;
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        const QStringView rest = t.mid(i);
        if (c.isDigit()) {
            const int dv = c.digitValue();
            if (dv < 0)
                return std::nullopt;
            // isDigit also accepts the digits of other scripts, so the value is written back as an
            // ASCII digit, the only kind the invariant grammar knows.
            inv += QChar(u'0' + dv);
            ++runDigits;
        } else if (!seenDecimal && !seenExp && !dec.isEmpty() && rest.startsWith(dec)) {
            inv += u'.';
            seenDecimal = true;
            // The loop adds one itself, so only the rest of a longer sign is skipped here.
            i += dec.size() - 1;
        } else if (allowGroups && !seenDecimal && !seenExp && !grp.isEmpty() && rest.startsWith(grp)
                   && i > 0 && t[i - 1].isDigit()) {
            // a group sign after digits of the integer part
            if (runDigits < 1 || runDigits > 3 || (seenGroup && runDigits != 3)
                || digitsFrom(i + grp.size()) != 3)
                return std::nullopt;
            seenGroup = true;
            // Starts the count for the next group. "1.000.000" in German arrives at its second
            // sign with exactly 3 and passes, while "1.0000" already fails at the first sign
            // because four digits follow.
            runDigits = 0;
            i += grp.size() - 1;
        } else if (!minus.isEmpty() && rest.startsWith(minus)) {
            inv += u'-';
            i += minus.size() - 1;
        } else if (!plus.isEmpty() && rest.startsWith(plus)) {
            inv += u'+';
            i += plus.size() - 1;
        } else if (c == u'-' || c == u'+') {
            inv += c;
        } else if (!seenExp && (c == u'e' || c == u'E')) {
            inv += u'e';
            seenExp = true;
        } else {
            return std::nullopt;
        }
    }
    // The loop lets signs through at any position. The grammar check in parseInvariant is what
    // turns down a text such as "1-2".
    return parseInvariant(inv);
}

std::optional<float> parseInvariantSingle(QStringView text)
{
    const auto v = parseInvariant(text);
    if (!v)
        return std::nullopt;
    // Has to come before the cast, because converting a double beyond the range of float is
    // undefined in C++.
    if (std::fabs(*v) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(*v);
}

double leadingNumber(QStringView text)
{
    // A text that is one plain number and nothing else reads as that number.
    if (auto v = plainDecimal(text))
        return *v;
    std::string s;
    s.reserve(size_t(text.size()));
    for (QChar c : text) {
        // Blanks, tabs and line feeds are dropped wherever they stand, so "1 234" reads as 1234.
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        if (c.unicode() > 127) {
            s += '\x01';  // ends the number wherever it stands
            continue;
        }
        s += char(c.unicode());
    }
    size_t i = 0;
    const size_t n = s.size();
    // A prefix gives the base: "&HFF" is 255 and "&O17" is 15. After any other letter the "&" is
    // no digit and the result is 0.
    if (i + 1 < n && s[i] == '&') {
        const char kind = char(std::toupper((unsigned char)s[i + 1]));
        int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        if (base) {
            i += 2;
            double v = 0;
            for (; i < n; ++i) {
                const char c = char(std::toupper((unsigned char)s[i]));
                int dv;
                if (c >= '0' && c <= '9')
                    dv = c - '0';
                else if (base == 16 && c >= 'A' && c <= 'F')
                    dv = c - 'A' + 10;
                else
                    break;
                // Stops an octal number at 8 or 9: "&O18" reads as 1.
                if (dv >= base)
                    break;
                v = v * base + dv;
            }
            return v;
        }
    }
    std::string num;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-')
            num += '-';
        ++i;
    }
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        num += s[i++];
        ++digits;
    }
    if (i < n && s[i] == '.') {
        num += s[i++];
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            num += s[i++];
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    // "d" marks an exponent too and is written as "e", the letter std::from_chars knows.
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string ex = "e";
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ex += s[j++];
        int ed = 0;
        while (j < n && s[j] >= '0' && s[j] <= '9') {
            ex += s[j++];
            ++ed;
        }
        // The exponent is held apart until a digit has been seen, so "5e" and "5e+" read as 5.
        if (ed > 0)
            num += ex;
    }
    double v = 0;
    const auto res = std::from_chars(num.data(), num.data() + num.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: keep the direction.
        const bool neg = !num.empty() && num[0] == '-';
        const auto e = num.find('e');
        const bool tiny = e != std::string::npos && num[e + 1] == '-';
        if (tiny)
            return 0.0;
        // "1e999" gives the largest double and "-1e999" its negative, so the result stays finite.
        return neg ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    }
    return v;
}

// ---- rounding -----------------------------------------------------------

double roundHalfEven(double value)
{
    // Infinity minus infinity is NaN, so such values must not reach the subtraction below.
    if (!std::isfinite(value))
        return value;
    const double fl = std::floor(value);
    const double diff = value - fl;
    if (diff < 0.5)
        return fl;
    if (diff > 0.5)
        return fl + 1.0;
    // An exact half goes to the even neighbour, below zero as well: for -2.5 the floor is -3,
    // which is odd, so the result is -2.
    return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}

double roundHalfEvenTo(double value, int places)
{
    if (!std::isfinite(value))
        return value;
    // Works on fifteen decimal digits so that a half is seen as a half: 2.675 with two places
    // keeps "267", the 7 is odd, and the result is 2.68. Negative places round before the point,
    // so 1250 with -2 gives 1200.
    Decimal d = toDecimal(value, 15);
    roundDecimal(d, places, true);
    return decimalToDouble(d);
}

std::optional<std::int16_t> toInt16(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = roundHalfEven(value);
    // The range is checked after rounding: 32767.4 still fits, 32767.5 rounds to 32768 and gives
    // nothing, and -32768.5 rounds to -32768 and fits.
    if (r < -32768.0 || r > 32767.0)
        return std::nullopt;
    return std::int16_t(r);
}

std::optional<std::int32_t> toInt32(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double r = roundHalfEven(value);
    // Both bounds are exact as doubles, and the test must come before the cast, which is undefined
    // for values out of range.
    if (r < -2147483648.0 || r > 2147483647.0)
        return std::nullopt;
    return std::int32_t(r);
}

QString localeDecimalSign(const QLocale& locale)
{
    const QString d = locale.decimalPoint();
    // Returns the whole sign, whereas localeSigns takes only its first character.
    return d.isEmpty() ? QStringLiteral(".") : d;
}

QStringView trimBlanks(QStringView text)
{
    // Removes blanks only; tabs and other white space stay, unlike with trimmed(). The result
    // points into the caller's text, which must outlive it, and a text of nothing but blanks gives
    // an empty view.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == u' ')
        ++b;
    while (e > b && text[e - 1] == u' ')
        --e;
    return text.mid(b, e - b);
}

} // namespace KivText
