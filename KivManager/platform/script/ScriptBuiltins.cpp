#include "ScriptEngine.h"
#include "ScriptInterp.h"
#include "ScriptLexer.h"

#include "Cp1252.h"
#include "DialogService.h"
#include "NumberText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cstring>
#include <cmath>
#include <unordered_map>

namespace KivScript {

namespace {

using Fn = Value (*)(Interp&, Args&);

// Many functions test this first and answer Null for a Null input, before a conversion gets to see
// the value.
bool isNull(const Value& v) { return v.type == VType::Null; }

// An optional argument: absent, or left out (f(1, , 3)).
bool has(const Args& a, std::size_t i) { return a.size() > i && !a.missing[i]; }

// Short name for the conversion to text that the string functions apply to their arguments, so
// that a number can be passed where text is expected.
QString str(const Value& v) { return toString(v); }

// ---- arrays and types ---------------------------------------------------------

Value fArray(Interp&, Args& a)
{
    // make takes the upper bound of each dimension, counted from 0, so three arguments give 2 and
    // no arguments give -1, an array without elements.
    auto arr = ScriptArray::make({std::int32_t(a.size()) - 1});
    for (std::size_t i = 0; i < a.size(); ++i)
        arr->items[i] = a[i];
    return Value::array(std::move(arr));
}

// Shared by UBound and LBound. The dimension counts from 1 and defaults to the first; the lower
// bound is 0 for every dimension, yet the checks still run, so LBound fails on the same arrays as
// UBound.
Value bound(Args& a, bool upper)
{
    if (a[0].type != VType::Array)
        raise(Err::TypeMismatch);
    const ScriptArray& arr = *a[0].arr;
    const std::int32_t dim = has(a, 1) ? toLong(a[1]) : 1;
    // An array with no dimensions has no bounds to report, so it fails here like a dimension that
    // is out of range. The test must come before upper is indexed.
    if (arr.upper.empty() || dim < 1 || dim > std::int32_t(arr.upper.size()))
        raise(Err::SubscriptOutOfRange);
    return Value::lng(upper ? arr.upper[size_t(dim - 1)] : 0);
}

Value fUBound(Interp&, Args& a) { return bound(a, true); }
Value fLBound(Interp&, Args& a) { return bound(a, false); }
Value fIsEmpty(Interp&, Args& a) { return Value::boolean(a[0].type == VType::Empty); }
Value fIsNull(Interp&, Args& a) { return Value::boolean(a[0].type == VType::Null); }
Value fIsArray(Interp&, Args& a) { return Value::boolean(a[0].type == VType::Array); }
Value fIsObject(Interp&, Args& a) { return Value::boolean(a[0].type == VType::Object); }
Value fTypeName(Interp&, Args& a) { return Value::string(typeName(a[0])); }
Value fVarType(Interp&, Args& a) { return Value::integer(std::int16_t(varType(a[0]))); }

// ---- conversions ----------------------------------------------------------------

Value fCStr(Interp&, Args& a) { return Value::string(str(a[0])); }
Value fCInt(Interp&, Args& a) { return Value::integer(toInteger(a[0])); }
Value fCLng(Interp&, Args& a) { return Value::lng(toLong(a[0])); }
Value fCDbl(Interp&, Args& a) { return Value::dbl(toDouble(a[0])); }
Value fCBool(Interp&, Args& a) { return Value::boolean(toBool(a[0])); }

// Narrows to single precision. A double such as 1E+39 is finite but turns into infinity as a
// float, which is why the check looks at f and not at d.
Value fCSng(Interp&, Args& a)
{
    const double d = toDouble(a[0]);
    const float f = float(d);
    if (!std::isfinite(f))
        raise(Err::Overflow);
    return Value::single(f);
}

Value fCByte(Interp&, Args& a)
{
    // Rounding comes before the range check, with halves going to the even neighbour: 254.5 gives
    // 254, while 255.5 becomes 256 and overflows.
    const double r = KivText::roundHalfEven(toDouble(a[0]));
    // The condition is negated as a whole so that a NaN, which fails both comparisons, is refused
    // too instead of reaching the cast.
    if (!(r >= 0 && r <= 255))
        raise(Err::Overflow);
    return Value::byte(std::uint8_t(r));
}

// Turns a value into a date number. Text is tried as a date first and as a plain number second, so
// a string that could be read both ways counts as a date.
double dateOf(const Value& v)
{
    if (v.type == VType::String) {
        double d = 0;
        if (textToDate(v.s, d))
            return d;
        if (textToNumber(v.s, d))
            return d;
        raise(Err::TypeMismatch);
    }
    // The parts are thrown away here; dateParts is called only to learn whether the number lies in
    // the range that can be split into a date.
    const double d = toDouble(v);
    int y, mo, dd, h, mi, s;
    if (!dateParts(d, y, mo, dd, h, mi, s))
        raise(Err::Overflow);
    return d;
}

Value fCDate(Interp&, Args& a) { return Value::date(dateOf(a[0])); }

// ---- maths ----------------------------------------------------------------------

Value sameType(const Value& like, double x)
{
    // Gives the result x the type of the argument it came from, widening when it no longer fits.
    // The Abs of the Integer -32768 is 32768, which misses the Integer range, falls through and
    // comes back as a Long; beyond the Long range it becomes a Double. Boolean and Empty count as
    // Integer, and types not listed, text among them, give a Double.
    switch (like.type) {
    case VType::Integer: case VType::Boolean: case VType::Empty:
        if (x >= -32768 && x <= 32767)
            return Value::integer(std::int16_t(x));
        [[fallthrough]];
    case VType::Long:
        // Also reached by the fall-through from the Integer case, so the limits are tested again
        // for the wider type. The casts need these tests, since converting a double that is out of
        // range to an integer type is undefined in C++.
        if (x >= -2147483648.0 && x <= 2147483647.0)
            return Value::lng(std::int32_t(x));
        return Value::dbl(x);
    case VType::Byte:
        if (x >= 0 && x <= 255)
            return Value::byte(std::uint8_t(x));
        return Value::integer(std::int16_t(x));
    case VType::Single: return Value::single(float(x));
    case VType::Date: return Value::date(x);
    default: return Value::dbl(x);
    }
}

Value fInt(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : sameType(a[0], std::floor(toDouble(a[0]))); }
Value fFix(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : sameType(a[0], std::trunc(toDouble(a[0]))); }
Value fAbs(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : sameType(a[0], std::fabs(toDouble(a[0]))); }

Value fSgn(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    const double d = toDouble(a[0]);
    // A plain Integer whatever the type of the argument, unlike Abs, Int and Fix, which keep the
    // type through sameType.
    return Value::integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}

// Rounds halves to the even neighbour, so Round(2.5) is 2 and Round(3.5) is 4. The number of
// places must be 0 to 15, and the result keeps the numeric type of the argument.
Value fRound(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    const std::int32_t places = has(a, 1) ? toLong(a[1]) : 0;
    if (places < 0 || places > 15)
        raise(Err::InvalidCall);
    const double r = KivText::roundHalfEvenTo(toDouble(a[0]), places);
    if (a[0].type == VType::String)
        return Value::dbl(r);
    return sameType(a[0], r);
}

// Last step of the floating-point functions: it turns the special results of the C library into
// script errors, so that no NaN or infinity gets into a script variable. Exp(1000), for one, is
// infinite and raises Overflow.
Value real(double x)
{
    if (std::isnan(x))
        raise(Err::InvalidCall);
    if (!std::isfinite(x))
        raise(Err::Overflow);
    return Value::dbl(x);
}

Value fSqr(Interp&, Args& a)
{
    const double d = toDouble(a[0]);
    if (d < 0)
        raise(Err::InvalidCall);
    return real(std::sqrt(d));
}

Value fExp(Interp&, Args& a) { return real(std::exp(toDouble(a[0]))); }

Value fLog(Interp&, Args& a)
{
    const double d = toDouble(a[0]);
    // Checked before the call because the logarithm of 0 is minus infinity, which real would
    // report as Overflow instead of an invalid call.
    if (d <= 0)
        raise(Err::InvalidCall);
    return real(std::log(d));
}

Value fSin(Interp&, Args& a) { return real(std::sin(toDouble(a[0]))); }
Value fCos(Interp&, Args& a) { return real(std::cos(toDouble(a[0]))); }
Value fTan(Interp&, Args& a) { return real(std::tan(toDouble(a[0]))); }
Value fAtn(Interp&, Args& a) { return real(std::atan(toDouble(a[0]))); }

// The classic generator: a 24-bit linear congruence.
double nextRnd(Interp& in)
{
    // The product wraps at 32 bits, which does no harm: only the low 24 bits are kept, and those
    // are the same with or without the wrap.
    in.rndSeed = (in.rndSeed * 1140671485u + 12820163u) & 0xFFFFFFu;
    // The seed is below 2^24, so the result is at least 0 and below 1. A 24-bit number over 2^24
    // also fits a float exactly, so the later conversion to Single cannot round it up to 1.
    return double(in.rndSeed) / 16777216.0;
}

Value fRnd(Interp& in, Args& a)
{
    // The sign of the argument picks the mode: 0 repeats the last number without moving the
    // generator, a negative number sets the seed first, and a positive or absent one just takes
    // the next number.
    if (has(a, 0)) {
        const double n = toDouble(a[0]);
        if (n == 0)
            return Value::single(float(in.lastRnd));
        if (n < 0) {
            const float f = float(n);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f, sizeof bits);
            // The seed depends only on the argument, so the same negative number gives the same
            // result and the same sequence after it. Adding the top byte folds the sign and part
            // of the exponent into the 24 bits that are kept.
            in.rndSeed = (bits + (bits >> 24)) & 0xFFFFFFu;
        }
    }
    in.lastRnd = nextRnd(in);
    return Value::single(float(in.lastRnd));
}

Value fRandomize(Interp& in, Args& a)
{
    // Without an argument the seed is the time of day in seconds, with milliseconds as the
    // fraction.
    const double seed = has(a, 0) ? toDouble(a[0]) : double(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seed, sizeof bits);
    const std::uint32_t mix = std::uint32_t(bits >> 32) ^ std::uint32_t(bits);
    // Only the upper 16 of the 24 seed bits are replaced; the low 8 stay from the current state.
    // Randomize with a fixed number therefore repeats a sequence only if the generator stood at
    // the same low bits before, which a call of Rnd with a fixed negative number can ensure.
    in.rndSeed = (in.rndSeed & 0xFF) | (((mix >> 16) ^ mix) & 0xFFFF) << 8;
    return Value();
}

Value fHex(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    const std::int32_t x = toLong(a[0]);
    // A negative Integer or Boolean is shown in 16 bits and a Long in 32: -1 as an Integer gives
    // FFFF, as a Long FFFFFFFF. The argument's type has to be asked, because x itself has already
    // been widened.
    if (x < 0 && x >= -32768 && (a[0].type == VType::Integer || a[0].type == VType::Boolean))
        return Value::string(QString::number(std::uint16_t(x), 16).toUpper());
    return Value::string(QString::number(std::uint32_t(x), 16).toUpper());
}

// ---- strings --------------------------------------------------------------------

Value fLen(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::lng(std::int32_t(str(a[0]).size())); }

// A length or count that must not be negative. Without this check Left and Right would go wrong
// quietly, since QString::left and right return the whole string for a negative count.
std::int32_t countArg(const Value& v)
{
    const std::int32_t n = toLong(v);
    if (n < 0)
        raise(Err::InvalidCall);
    return n;
}

Value fLeft(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    return Value::string(str(a[0]).left(countArg(a[1])));
}

Value fRight(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    return Value::string(str(a[0]).right(countArg(a[1])));
}

Value fMid(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    // Positions in scripts count from 1 and those in QString from 0, hence the start - 1 below. A
    // start beyond the end is no error and gives empty text; a count that runs past the end is cut
    // off by mid.
    const std::int32_t start = toLong(a[1]);
    if (start < 1)
        raise(Err::InvalidCall);
    const QString s = str(a[0]);
    if (start > s.size())
        return Value::string(QString());
    if (has(a, 2))
        return Value::string(s.mid(start - 1, countArg(a[2])));
    return Value::string(s.mid(start - 1));
}

// Reads an optional compare argument: 0 or absent means case matters, 1 means it does not, and
// other numbers are refused.
Qt::CaseSensitivity compareMode(const Args& a, std::size_t i)
{
    if (!has(a, i))
        return Qt::CaseSensitive;
    const std::int32_t m = toLong(a.values[i]);
    if (m < 0 || m > 1)
        raise(Err::InvalidCall);
    return m == 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

Value fInStr(Interp&, Args& a)
{
    // InStr([start, ]text, find[, compare])
    std::size_t i = 0;
    std::int32_t start = 1;
    // The optional start comes first, so the number of arguments decides what they mean: with
    // three or more, the first is the start and the rest move up by one. A compare mode can thus
    // be given only together with a start.
    if (a.size() >= 3) {
        if (isNull(a[0]))
            raise(Err::InvalidNull);
        start = toLong(a[0]);
        if (start < 1)
            raise(Err::InvalidCall);
        i = 1;
    }
    if (isNull(a[i]) || isNull(a[i + 1]))
        return Value::null();
    const QString s = str(a[i]);
    const QString f = str(a[i + 1]);
    const Qt::CaseSensitivity cs = compareMode(a, i + 2);
    if (start > s.size())
        return Value::lng(f.isEmpty() && start == s.size() + 1 ? 0 : 0);
    // Empty text is found right where the search begins.
    if (f.isEmpty())
        return Value::lng(start);
    // indexOf returns -1 when nothing is found, so adding 1 gives both the position from 1 and the
    // 0 for not found. InStr(3, "abcabc", "bc") searches from index 2, finds index 4 and returns
    // 5.
    return Value::lng(std::int32_t(s.indexOf(f, start - 1, cs) + 1));
}

Value fInStrRev(Interp&, Args& a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return Value::null();
    const QString s = str(a[0]);
    const QString f = str(a[1]);
    // Here the start follows the two texts, unlike in InStr. -1 or no argument means the end of
    // the text; 0 and lower negative numbers are errors.
    std::int32_t start = has(a, 2) ? toLong(a[2]) : -1;
    if (start == 0 || start < -1)
        raise(Err::InvalidCall);
    if (start == -1)
        start = std::int32_t(s.size());
    const Qt::CaseSensitivity cs = compareMode(a, 3);
    if (f.isEmpty())
        return Value::lng(start);
    if (start > s.size())
        return Value::lng(0);
    // The match has to end at or before start, so the last index it may begin at is start less its
    // length. InStrRev("abcabc", "bc", 5) gives 3 here, which rules out the match at index 4 and
    // finds the one at index 1, so the result is 2.
    const qsizetype from = start - f.size();
    // A negative index would make lastIndexOf count from the end of the text, so the case where
    // the search text cannot fit before start is answered here.
    if (from < 0)
        return Value::lng(0);
    return Value::lng(std::int32_t(s.lastIndexOf(f, from, cs) + 1));
}

Value fReplace(Interp&, Args& a)
{
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2]))
        return Value::null();
    const QString s = str(a[0]);
    const QString find = str(a[1]);
    const QString with = str(a[2]);
    // The start also cuts the result: Replace("abcabc", "b", "x", 3) works on "cabc" and returns
    // "caxc", without the first two characters.
    const std::int32_t start = has(a, 3) ? toLong(a[3]) : 1;
    const std::int32_t count = has(a, 4) ? toLong(a[4]) : -1;
    if (start < 1 || count < -1)
        raise(Err::InvalidCall);
    const Qt::CaseSensitivity cs = compareMode(a, 5);
    // The result begins at start.
    QString rest = start - 1 < s.size() ? s.mid(start - 1) : QString();
    // Empty search text would match at each position without moving on, so it must be dealt with
    // before the loop.
    if (find.isEmpty() || count == 0)
        return Value::string(rest);
    QString out;
    qsizetype pos = 0;
    std::int32_t done = 0;
    while (count < 0 || done < count) {
        const qsizetype at = rest.indexOf(find, pos, cs);
        if (at < 0)
            break;
        out += QStringView(rest).mid(pos, at - pos);
        out += with;
        // Tested inside the loop, so that a long replacement for a frequent match stops soon after
        // the limit and not after the whole text has been built.
        if (out.size() > kMaxStringChars)
            raise(Err::OutOfMemory);
        // The search goes on behind the match in the source text, so inserted text is not searched
        // again: replacing "a" by "aa" in "aa" gives "aaaa" and ends.
        pos = at + find.size();
        ++done;
    }
    out += QStringView(rest).mid(pos);
    return Value::string(out);
}

Value fSplit(Interp&, Args& a)
{
    if (isNull(a[0]))
        raise(Err::InvalidNull);
    const QString s = str(a[0]);
    const QString delim = has(a, 1) ? str(a[1]) : QStringLiteral(" ");
    const std::int32_t count = has(a, 2) ? toLong(a[2]) : -1;
    if (count < -1)
        raise(Err::InvalidCall);
    const Qt::CaseSensitivity cs = compareMode(a, 3);
    QStringList parts;
    // Empty text or a count of 0 leaves parts empty, and the array made below then has the upper
    // bound -1. Empty text does not give one empty element.
    if (s.isEmpty() || count == 0) {
        // an empty array
    } else if (delim.isEmpty()) {
        parts.append(s);
    } else {
        qsizetype pos = 0;
        for (;;) {
            // With a positive count the last allowed part takes the rest, delimiters included:
            // Split("a,b,c", ",", 2) gives "a" and "b,c". A count of -1 sets no limit.
            if (count > 0 && parts.size() == count - 1) {
                parts.append(s.mid(pos));
                break;
            }
            // The delimiter is not empty in this branch, so pos moves forward with each match and
            // the loop ends. Two delimiters in a row give an empty part between them.
            const qsizetype at = s.indexOf(delim, pos, cs);
            if (at < 0) {
                parts.append(s.mid(pos));
                break;
            }
            parts.append(s.mid(pos, at - pos));
            pos = at + delim.size();
            if (std::size_t(parts.size()) > kMaxArrayElements)
                raise(Err::OutOfMemory);
        }
    }
    auto arr = ScriptArray::make({std::int32_t(parts.size()) - 1});
    for (qsizetype i = 0; i < parts.size(); ++i)
        arr->items[size_t(i)] = Value::string(parts[i]);
    return Value::array(std::move(arr));
}

Value fJoin(Interp&, Args& a)
{
    // Only arrays of one dimension can be joined. An array without any dimension has an empty
    // upper list and is refused by the same test.
    if (a[0].type != VType::Array || a[0].arr->upper.size() != 1)
        raise(Err::TypeMismatch);
    const QString delim = has(a, 1) ? str(a[1]) : QStringLiteral(" ");
    QString out;
    bool first = true;
    for (const Value& v : a[0].arr->items) {
        if (!first)
            out += delim;
        first = false;
        // A Null element adds nothing, but its delimiters stay, so the number of fields in the
        // text still matches the array.
        out += isNull(v) ? QString() : str(v);
        if (out.size() > kMaxStringChars)
            raise(Err::OutOfMemory);
    }
    return Value::string(out);
}

// Removes the space character only; tabs and line breaks stay, which is why QString::trimmed is
// not used. The b < e and e > b tests stop both loops on text made of spaces alone, which gives an
// empty result.
QString trimmed(const QString& s, bool left, bool right)
{
    qsizetype b = 0, e = s.size();
    if (left)
        while (b < e && s[b] == u' ')
            ++b;
    if (right)
        while (e > b && s[e - 1] == u' ')
            --e;
    return s.mid(b, e - b);
}

Value fTrim(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::string(trimmed(str(a[0]), true, true)); }
Value fLTrim(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::string(trimmed(str(a[0]), true, false)); }
Value fRTrim(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::string(trimmed(str(a[0]), false, true)); }
Value fUCase(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::string(str(a[0]).toUpper()); }
Value fLCase(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::string(str(a[0]).toLower()); }

Value fSpace(Interp&, Args& a)
{
    const std::int32_t n = countArg(a[0]);
    // Checked before the string is built, so that a huge count raises a script error instead of
    // trying to allocate the memory.
    if (n > kMaxStringChars)
        raise(Err::OutOfMemory);
    return Value::string(QString(n, u' '));
}

// Character codes are bytes of the Windows-1252 code page, not Unicode numbers: 128 is the euro
// sign. Chr passes its argument unchanged and so fails outside 0 to 255, while String masks its
// code first.
QChar chrOf(std::int32_t code)
{
    if (code < 0 || code > 255)
        raise(Err::InvalidCall);
    return QChar(Cp1252::toUnicode(static_cast<unsigned char>(code)));
}

Value fString(Interp&, Args& a)
{
    const std::int32_t n = countArg(a[0]);
    if (isNull(a[1]))
        return Value::null();
    if (n > kMaxStringChars)
        raise(Err::OutOfMemory);
    QChar c;
    // Text supplies its first character and ignores the rest; any other type is taken as a
    // character code.
    if (a[1].type == VType::String) {
        if (a[1].s.isEmpty())
            raise(Err::InvalidCall);
        c = a[1].s[0];
    } else {
        // Only the low byte of the code counts, so 321 is 65, the letter A, and chrOf cannot fail
        // here.
        c = chrOf(toLong(a[1]) & 0xFF);
    }
    return Value::string(QString(n, c));
}

Value fStrComp(Interp&, Args& a)
{
    if (isNull(a[0]) || isNull(a[1]))
        return Value::null();
    // The sign is all that counts in the result of QString::compare, so it is reduced to exactly
    // -1, 0 or 1 for the script.
    const int r = QString::compare(str(a[0]), str(a[1]), compareMode(a, 2));
    return Value::integer(r < 0 ? -1 : r > 0 ? 1 : 0);
}

Value fChr(Interp&, Args& a) { return Value::string(QString(chrOf(toLong(a[0])))); }

Value fAsc(Interp&, Args& a)
{
    const QString s = str(a[0]);
    if (s.isEmpty())
        raise(Err::InvalidCall);
    // The reverse of Chr, for the first character only. One that has no place in the code page
    // gives the code of a question mark.
    const int b = Cp1252::fromUnicode(s[0].unicode());
    return Value::integer(std::int16_t(b < 0 ? '?' : b));
}

// ---- tests ------------------------------------------------------------------------

Value fIsNumeric(Interp&, Args& a)
{
    // Text counts as numeric if textToNumber can read it. Dates, Null, arrays and objects are not
    // numeric.
    const Value& v = a[0];
    switch (v.type) {
    case VType::Empty: case VType::Boolean: case VType::Integer: case VType::Long: case VType::Byte:
    case VType::Single: case VType::Double:
        return Value::boolean(true);
    case VType::String: {
        double d = 0;
        return Value::boolean(textToNumber(v.s, d));
    }
    default:
        return Value::boolean(false);
    }
}

Value fIsDate(Interp&, Args& a)
{
    if (a[0].type == VType::Date)
        return Value::boolean(true);
    // Numbers are not dates here, although CDate converts them; only a date value or text that
    // reads as a date passes.
    if (a[0].type != VType::String)
        return Value::boolean(false);
    double d = 0;
    return Value::boolean(textToDate(a[0].s, d));
}

// ---- date and time ----------------------------------------------------------------

double nowValue()
{
    // The clock is read once for both halves, so the date and the time cannot come from either
    // side of midnight. Milliseconds are dropped.
    const QDateTime now = QDateTime::currentDateTime();
    return dateSerial(now.date().year(), now.date().month(), now.date().day())
        + timeSerial(now.time().hour(), now.time().minute(), now.time().second());
}

Value fNow(Interp&, Args&) { return Value::date(nowValue()); }
Value fDate(Interp&, Args&) { return Value::date(std::floor(nowValue())); }
// Reads the clock once and keeps the fraction, the time of day. Calling nowValue twice could
// straddle midnight and give a wrong fraction.
Value fTime(Interp&, Args&) { const double n = nowValue(); return Value::date(n - std::floor(n)); }
Value fTimer(Interp&, Args&) { return Value::single(float(QTime::currentTime().msecsSinceStartOfDay() / 1000.0)); }

// A date number split into calendar and clock fields, as the date functions below need it.
struct Parts {
    int y, mo, d, h, mi, s;
};

// The way from any script value to its fields: dateOf reads the value and dateParts splits it.
// Callers test for Null beforehand, because they answer it with Null.
Parts partsOf(const Value& v)
{
    Parts p {};
    if (!dateParts(dateOf(v), p.y, p.mo, p.d, p.h, p.mi, p.s))
        raise(Err::Overflow);
    return p;
}

Value fYear(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::integer(std::int16_t(partsOf(a[0]).y)); }
Value fMonth(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::integer(std::int16_t(partsOf(a[0]).mo)); }
Value fDay(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::integer(std::int16_t(partsOf(a[0]).d)); }
Value fHour(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::integer(std::int16_t(partsOf(a[0]).h)); }
Value fMinute(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::integer(std::int16_t(partsOf(a[0]).mi)); }
Value fSecond(Interp&, Args& a) { return isNull(a[0]) ? Value::null() : Value::integer(std::int16_t(partsOf(a[0]).s)); }

// Reads the optional first day of the week, 1 for Sunday to 7 for Saturday. Both 0 and a missing
// argument give Sunday; the regional settings are not asked.
int firstDay(const Args& a, std::size_t i)
{
    if (!has(a, i))
        return 1;
    const std::int32_t f = toLong(a.values[i]);
    if (f < 0 || f > 7)
        raise(Err::InvalidCall);
    return f == 0 ? 1 : f;
}

// 1 = Sunday ... 7 = Saturday.
int dayOfWeek(const Parts& p) { return QDate(p.y, p.mo, p.d).dayOfWeek() % 7 + 1; }

Value fWeekday(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    const int first = firstDay(a, 1);
    // Counts from the chosen first day; the 7 keeps the remainder from going negative. With Monday
    // (2) as first day, a Monday gives 1 and a Sunday (1 - 2 + 7 = 6) gives 7.
    return Value::integer(std::int16_t((dayOfWeek(partsOf(a[0])) - first + 7) % 7 + 1));
}

Value fDateSerial(Interp&, Args& a)
{
    return Value::date(dateSerial(toInteger(a[0]), toInteger(a[1]), toInteger(a[2])));
}

Value fTimeSerial(Interp&, Args& a)
{
    return Value::date(timeSerial(toInteger(a[0]), toInteger(a[1]), toInteger(a[2])));
}

// Checks the interval name regardless of case and returns it in lower case. DateAdd and DateDiff
// rely on this: their last else branch takes whatever is left to be seconds. A new name must be
// handled in both.
QString intervalOf(const Value& v)
{
    const QString i = str(v).toLower();
    static const QStringList known = {QStringLiteral("yyyy"), QStringLiteral("q"), QStringLiteral("m"),
                                      QStringLiteral("y"), QStringLiteral("d"), QStringLiteral("w"),
                                      QStringLiteral("ww"), QStringLiteral("h"), QStringLiteral("n"),
                                      QStringLiteral("s")};
    if (!known.contains(i))
        raise(Err::InvalidCall);
    return i;
}

Value fDateAdd(Interp&, Args& a)
{
    const QString iv = intervalOf(a[0]);
    const double n = std::trunc(toDouble(a[1]));
    if (isNull(a[2]))
        return Value::null();
    const double d = dateOf(a[2]);
    // The limit keeps the month arithmetic within an int: 4 million years times 12 is 48 million.
    if (std::fabs(n) > 4e6)
        raise(Err::InvalidCall);
    const Parts p = partsOf(Value::date(d));
    const double time = d - std::trunc(d);
    double out = 0;
    if (iv == u"yyyy" || iv == u"q" || iv == u"m") {
        const int months = int(n) * (iv == u"yyyy" ? 12 : iv == u"q" ? 3 : 1);
        // addMonths keeps the day where it can and otherwise takes the last day of the month: 31
        // January plus one month is 28 or 29 February.
        const QDate q = QDate(p.y, p.mo, p.d).addMonths(months);
        if (!q.isValid() || q.year() < 100 || q.year() > 9999)
            raise(Err::InvalidCall);
        out = dateSerial(q.year(), q.month(), q.day()) + (d < 0 ? -std::fabs(time) : std::fabs(time));
        if (out < 0 && time != 0)
            out = std::trunc(out) - std::fabs(time);
    } else {
        // These intervals have a fixed length and become days or fractions of a day. For adding,
        // "d", "y" and "w" all mean single days.
        double days = 0;
        if (iv == u"d" || iv == u"y" || iv == u"w")
            days = n;
        else if (iv == u"ww")
            days = n * 7;
        else if (iv == u"h")
            days = n / 24;
        else if (iv == u"n")
            days = n / 1440;
        else
            days = n / 86400;
        out = d + days;
    }
    int y, mo, dd, h, mi, s;
    // Checks the result of both branches, since adding days or hours can also lead out of the
    // years 100 to 9999.
    if (!dateParts(out, y, mo, dd, h, mi, s) || y < 100 || y > 9999)
        raise(Err::InvalidCall);
    return Value::date(out);
}

// The Julian day number runs on without gaps across months and years, so subtracting two of them
// gives calendar days, whatever the time of day.
long long wholeDay(const Parts& p) { return QDate(p.y, p.mo, p.d).toJulianDay(); }
long long secondsOf(const Parts& p) { return wholeDay(p) * 86400 + p.h * 3600 + p.mi * 60 + p.s; }

// Division that rounds down where C++ rounds towards zero: -61 by 60 gives -2, not -1. The second
// term subtracts 1 when there is a remainder and the signs differ.
long long floorDiv(long long x, long long y) { return x / y - ((x % y != 0) && ((x < 0) != (y < 0))); }

Value fDateDiff(Interp&, Args& a)
{
    const QString iv = intervalOf(a[0]);
    if (isNull(a[1]) || isNull(a[2]))
        return Value::null();
    const Parts p1 = partsOf(Value::date(dateOf(a[1])));
    const Parts p2 = partsOf(Value::date(dateOf(a[2])));
    long long r = 0;
    // Most intervals count the boundaries crossed and not the time passed: from 31 December to 1
    // January is already one year, one quarter and one month. The result is negative if the second
    // date is earlier.
    if (iv == u"yyyy") {
        r = p2.y - p1.y;
    } else if (iv == u"q") {
        // Numbers the quarters continuously. March and April of one year have (3 - 1) / 3 = 0 and
        // (4 - 1) / 3 = 1, so they are one quarter apart.
        r = (p2.y * 4 + (p2.mo - 1) / 3) - (p1.y * 4 + (p1.mo - 1) / 3);
    } else if (iv == u"m") {
        r = (p2.y * 12 + p2.mo) - (p1.y * 12 + p1.mo);
    } else if (iv == u"d" || iv == u"y") {
        r = wholeDay(p2) - wholeDay(p1);
    } else if (iv == u"w") {
        // Full periods of seven days between the dates, with the rest dropped; "ww" below counts
        // calendar weeks instead.
        r = (wholeDay(p2) - wholeDay(p1)) / 7;
    } else if (iv == u"ww") {
        // Calendar weeks: how many first days of the week lie between.
        const int first = firstDay(a, 3);
        // Moves a date back to the first day of its week, so the difference of two results is a
        // multiple of 7. From a Saturday to the next day, with Sunday first, "ww" gives 1 where
        // "w" gives 0.
        auto weekStart = [&](const Parts& p) {
            const long long jd = wholeDay(p);
            const int dow = dayOfWeek(p);
            return jd - ((dow - first + 7) % 7);
        };
        r = (weekStart(p2) - weekStart(p1)) / 7;
    } else if (iv == u"h") {
        // Both times are cut to full hours before subtracting, so 10:59:59 to 11:00:00 counts as
        // one hour. Minutes below work the same way.
        r = floorDiv(secondsOf(p2), 3600) - floorDiv(secondsOf(p1), 3600);
    } else if (iv == u"n") {
        r = floorDiv(secondsOf(p2), 60) - floorDiv(secondsOf(p1), 60);
    } else {
        r = secondsOf(p2) - secondsOf(p1);
    }
    // The result is a Long, which holds about 68 years in seconds; a wider span in "s" raises
    // Overflow instead of wrapping.
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        raise(Err::Overflow);
    return Value::lng(std::int32_t(r));
}

Value fFormatNumber(Interp&, Args& a)
{
    if (isNull(a[0]))
        return Value::null();
    const double v = toDouble(a[0]);
    // Both -1 and a missing argument mean two decimal places.
    std::int32_t digits = has(a, 1) ? toLong(a[1]) : -1;
    if (digits == -1)
        digits = 2;
    if (digits < 0 || digits > 15)
        raise(Err::InvalidCall);
    // -2 stands for an option left at its default, the value scripts know as vbUseDefault. Only 0
    // changes the leading zero and the grouping, and only -1 turns the parentheses on.
    const std::int32_t leading = has(a, 2) ? toLong(a[2]) : -2;
    const std::int32_t parens = has(a, 3) ? toLong(a[3]) : -2;
    const std::int32_t groups = has(a, 4) ? toLong(a[4]) : -2;
    const QLocale loc;
    QString pattern = groups == 0 ? QStringLiteral("0") : QStringLiteral("#,##0");
    if (digits > 0)
        pattern += u'.' + QString(digits, u'0');
    const QString dec = loc.decimalPoint();
    QString grp = loc.groupSeparator();
    // The C locale and locales without a group separator fall back to a comma, so grp[0] below has
    // a character to read.
    if (grp.isEmpty() || loc.language() == QLocale::C)
        grp = QStringLiteral(",");
    // Only the magnitude is formatted; the sign is added afterwards, as a minus or as parentheses.
    QString text = KivText::formatPattern(std::fabs(v), pattern, dec.isEmpty() ? QChar(u'.') : dec[0], grp[0]);
    // Drops the zero in front of the decimal sign, so 0.50 becomes .50. A lone 0 stays, because
    // nothing would be left of it.
    if (leading == 0 && text.startsWith(u'0') && text.size() > 1 && !text[1].isDigit())
        text.remove(0, 1);
    // The sign depends on the rounded text: -0.001 with two places reads 0.00, has no digit from 1
    // to 9 and gets no minus.
    const bool negative = v < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    if (negative)
        text = parens == -1 ? u'(' + text + u')' : u'-' + text;
    return Value::string(text);
}

// ---- the operator -----------------------------------------------------------------

QString defaultTitle()
{
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("KivManager") : app;
}

Value fMsgBox(Interp&, Args& a)
{
    const QString prompt = isNull(a[0]) ? QString() : str(a[0]);
    const std::int32_t style = has(a, 1) ? toLong(a[1]) : 0;
    const QString title = has(a, 2) ? str(a[2]) : defaultTitle();
    // Created after the arguments are converted, so a conversion error is raised before the wait
    // begins. It lasts until the function returns and so covers the time the dialog is open.
    ScriptWaitScope wait;
    return Value::integer(std::int16_t(DialogService::instance().msgBox(prompt, style, title)));
}

Value fInputBox(Interp&, Args& a)
{
    const QString prompt = isNull(a[0]) ? QString() : str(a[0]);
    const QString title = has(a, 1) ? str(a[1]) : defaultTitle();
    const QString def = has(a, 2) ? str(a[2]) : QString();
    ScriptWaitScope wait;
    const auto answer = DialogService::instance().inputBox(prompt, title, def);
    // If the dialog returns no answer, the script gets empty text and cannot tell this from an
    // empty entry.
    return Value::string(answer.value_or(QString()));
}

// Each row holds the name, the fewest and the most arguments, and the function. The functions read
// their required arguments by index without checking the count, so the minimum must cover each one
// read without has. The spelling of the name is free, as findBuiltin compares in lower case.
const Builtin kBuiltins[] = {
    {"Array", 0, 1 << 20, fArray}, {"UBound", 1, 2, fUBound}, {"LBound", 1, 2, fLBound},
    {"IsEmpty", 1, 1, fIsEmpty}, {"IsNull", 1, 1, fIsNull}, {"IsArray", 1, 1, fIsArray},
    {"IsObject", 1, 1, fIsObject}, {"TypeName", 1, 1, fTypeName}, {"VarType", 1, 1, fVarType},
    {"CStr", 1, 1, fCStr}, {"CInt", 1, 1, fCInt}, {"CLng", 1, 1, fCLng}, {"CSng", 1, 1, fCSng},
    {"CDbl", 1, 1, fCDbl}, {"CBool", 1, 1, fCBool}, {"CDate", 1, 1, fCDate}, {"CByte", 1, 1, fCByte},
    {"Int", 1, 1, fInt}, {"Fix", 1, 1, fFix}, {"Abs", 1, 1, fAbs}, {"Sgn", 1, 1, fSgn},
    {"Round", 1, 2, fRound}, {"Sqr", 1, 1, fSqr}, {"Exp", 1, 1, fExp}, {"Log", 1, 1, fLog},
    {"Sin", 1, 1, fSin}, {"Cos", 1, 1, fCos}, {"Tan", 1, 1, fTan}, {"Atn", 1, 1, fAtn},
    {"Rnd", 0, 1, fRnd}, {"Randomize", 0, 1, fRandomize}, {"Hex", 1, 1, fHex},
    {"Len", 1, 1, fLen}, {"Left", 2, 2, fLeft}, {"Right", 2, 2, fRight}, {"Mid", 2, 3, fMid},
    {"InStr", 2, 4, fInStr}, {"InStrRev", 2, 4, fInStrRev}, {"Replace", 3, 6, fReplace},
    {"Split", 1, 4, fSplit}, {"Join", 1, 2, fJoin}, {"Trim", 1, 1, fTrim}, {"LTrim", 1, 1, fLTrim},
    {"RTrim", 1, 1, fRTrim}, {"UCase", 1, 1, fUCase}, {"LCase", 1, 1, fLCase}, {"Space", 1, 1, fSpace},
    {"String", 2, 2, fString}, {"StrComp", 2, 3, fStrComp}, {"Chr", 1, 1, fChr}, {"Asc", 1, 1, fAsc},
    {"IsNumeric", 1, 1, fIsNumeric}, {"IsDate", 1, 1, fIsDate},
    {"Now", 0, 0, fNow}, {"Date", 0, 0, fDate}, {"Time", 0, 0, fTime}, {"Timer", 0, 0, fTimer},
    {"Year", 1, 1, fYear}, {"Month", 1, 1, fMonth}, {"Day", 1, 1, fDay}, {"Hour", 1, 1, fHour},
    {"Minute", 1, 1, fMinute}, {"Second", 1, 1, fSecond}, {"Weekday", 1, 2, fWeekday},
    {"DateAdd", 3, 3, fDateAdd}, {"DateDiff", 3, 5, fDateDiff}, {"DateSerial", 3, 3, fDateSerial},
    {"TimeSerial", 3, 3, fTimeSerial}, {"FormatNumber", 1, 5, fFormatNumber},
    {"MsgBox", 1, 5, fMsgBox}, {"InputBox", 1, 7, fInputBox},
};

struct Constant {
    const char* name;
    Value value;
};

// Builds the constants under lower-case names. emplace keeps the first entry, so a name listed
// twice would silently keep its first value.
std::unordered_map<QString, Value> makeConstants()
{
    std::unordered_map<QString, Value> t;
    auto num = [&](const char* n, int v) { t.emplace(QString::fromLatin1(n).toLower(), Value::whole(v)); };
    auto text = [&](const char* n, const QString& v) { t.emplace(QString::fromLatin1(n).toLower(), Value::string(v)); };
    text("vbCrLf", QStringLiteral("\r\n"));
    text("vbNewLine", QStringLiteral("\r\n"));
    text("vbCr", QStringLiteral("\r"));
    text("vbLf", QStringLiteral("\n"));
    text("vbTab", QStringLiteral("\t"));
    text("vbNullString", QString());
    text("vbNullChar", QString(QChar(0)));
    text("vbFormFeed", QStringLiteral("\f"));
    text("vbVerticalTab", QStringLiteral("\v"));
    // The message box values are made to be added: vbYesNo + vbQuestion is 4 + 32 = 36, which
    // MsgBox passes on as its style. The colours hold red in the lowest byte and blue in the
    // highest of three.
    const std::pair<const char*, int> nums[] = {
        {"vbOKOnly", 0}, {"vbOKCancel", 1}, {"vbAbortRetryIgnore", 2}, {"vbYesNoCancel", 3}, {"vbYesNo", 4},
        {"vbRetryCancel", 5}, {"vbCritical", 16}, {"vbQuestion", 32}, {"vbExclamation", 48},
        {"vbInformation", 64}, {"vbDefaultButton1", 0}, {"vbDefaultButton2", 256}, {"vbDefaultButton3", 512},
        {"vbDefaultButton4", 768}, {"vbApplicationModal", 0}, {"vbSystemModal", 4096},
        {"vbOK", 1}, {"vbCancel", 2}, {"vbAbort", 3}, {"vbRetry", 4}, {"vbIgnore", 5}, {"vbYes", 6}, {"vbNo", 7},
        {"vbTrue", -1}, {"vbFalse", 0}, {"vbUseDefault", -2}, {"vbBinaryCompare", 0}, {"vbTextCompare", 1},
        {"vbUseSystemDayOfWeek", 0}, {"vbSunday", 1}, {"vbMonday", 2}, {"vbTuesday", 3}, {"vbWednesday", 4},
        {"vbThursday", 5}, {"vbFriday", 6}, {"vbSaturday", 7}, {"vbUseSystem", 0}, {"vbFirstJan1", 1},
        {"vbFirstFourDays", 2}, {"vbFirstFullWeek", 3}, {"vbGeneralDate", 0}, {"vbLongDate", 1},
        {"vbShortDate", 2}, {"vbLongTime", 3}, {"vbShortTime", 4},
        {"vbEmpty", 0}, {"vbNull", 1}, {"vbInteger", 2}, {"vbLong", 3}, {"vbSingle", 4}, {"vbDouble", 5},
        {"vbCurrency", 6}, {"vbDate", 7}, {"vbString", 8}, {"vbObject", 9}, {"vbError", 10}, {"vbBoolean", 11},
        {"vbVariant", 12}, {"vbDataObject", 13}, {"vbByte", 17}, {"vbArray", 8192},
        {"vbBlack", 0}, {"vbRed", 0xFF}, {"vbGreen", 0xFF00}, {"vbYellow", 0xFFFF}, {"vbBlue", 0xFF0000},
        {"vbMagenta", 0xFF00FF}, {"vbCyan", 0xFFFF00}, {"vbWhite", 0xFFFFFF},
        {"vbObjectError", -2147221504},
    };
    for (const auto& [n, v] : nums)
        num(n, v);
    return t;
}

} // namespace

// The name must already be in lower case, or it is not found; nullptr means there is no such
// function. The map is built on the first call and points into kBuiltins, so a returned pointer
// stays valid while the program runs.
const Builtin* findBuiltin(const QString& lowerName)
{
    static const std::unordered_map<QString, const Builtin*> table = [] {
        std::unordered_map<QString, const Builtin*> t;
        for (const auto& b : kBuiltins)
            t.emplace(QString::fromLatin1(b.name).toLower(), &b);
        return t;
    }();
    auto it = table.find(lowerName);
    return it == table.end() ? nullptr : it->second;
}

// Works like findBuiltin, with the same demand for a lower-case name. The pointer leads into the
// table itself, which is const and never changes after the first call, so callers may keep it.
const Value* findConstant(const QString& lowerName)
{
    static const std::unordered_map<QString, Value> table = makeConstants();
    auto it = table.find(lowerName);
    return it == table.end() ? nullptr : &it->second;
}

} // namespace KivScript
