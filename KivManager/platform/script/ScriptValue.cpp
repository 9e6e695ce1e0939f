#include "ScriptValue.h"
#include "ScriptLexer.h"

#include "NumberText.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>
#include <limits>

namespace KivScript {

// Throws in every case, and the conversions below depend on that: several switch cases call it
// with no break or return after it. A detail is added in quotes, as in : 'name', after the
// standard text for the number.
void raise(long number, const QString& detail)
{
    RuntimeError e;
    e.number = number;
    e.description = errorText(number);
    if (!detail.isEmpty())
        e.description += QStringLiteral(": '") + detail + u'\'';
    throw e;
}

// Takes the source and description as given and does not look up the standard text for the number,
// for errors that carry their own wording.
void raiseWith(long number, const QString& source, const QString& description)
{
    RuntimeError e;
    e.number = number;
    e.source = source;
    e.description = description;
    throw e;
}

// The length is checked before the text is moved in, so a string value made here never exceeds
// kMaxStringChars.
Value Value::string(QString x)
{
    if (x.size() > kMaxStringChars)
        raise(Err::OutOfMemory);
    Value v;
    v.type = VType::String;
    v.s = std::move(x);
    return v;
}

// Picks the narrowest type that holds x: 100 becomes an Integer, 40000 a Long and 3000000000 a
// Double. x must have no fraction, because the casts would cut it off: 2.5 would become 2.
Value Value::whole(double x)
{
    if (x >= -32768 && x <= 32767)
        return integer(std::int16_t(x));
    if (x >= -2147483648.0 && x <= 2147483647.0)
        return lng(std::int32_t(x));
    return dbl(x);
}

// Judges by type and not by content: a String holding "12" is not numeric here, while Empty and
// Date are.
bool Value::isNumeric() const
{
    switch (type) {
    case VType::Empty: case VType::Boolean: case VType::Integer: case VType::Long: case VType::Byte:
    case VType::Single: case VType::Double: case VType::Date:
        return true;
    default:
        return false;
    }
}

// upper holds the last valid index of each dimension, counted from 0, so {2, 3} makes 3 * 4 = 12
// elements in one flat vector.
std::shared_ptr<ScriptArray> ScriptArray::make(const std::vector<std::int32_t>& upper)
{
    if (upper.empty() || upper.size() > size_t(kMaxArrayDims))
        raise(Err::SubscriptOutOfRange);
    std::size_t total = 1;
    for (std::int32_t u : upper) {
        // An upper bound of -1 is allowed and means a dimension with no elements, which makes the
        // whole array empty.
        if (u < -1)
            raise(Err::SubscriptOutOfRange);
        total *= std::size_t(u + 1);
        // Tested after each factor, so a product that is too large is refused before the next
        // dimension multiplies it and before the elements are allocated.
        if (total > kMaxArrayElements)
            raise(Err::OutOfMemory);
    }
    auto a = std::make_shared<ScriptArray>();
    a->upper = upper;
    a->items.resize(total);
    return a;
}

// Flattens the indexes with the last one varying fastest. For upper {2, 3} and index {1, 2} the
// steps are 0 * 3 + 1 = 1 and then 1 * 4 + 2 = 6. The number of indexes must equal the number of
// dimensions.
std::size_t ScriptArray::offset(const std::vector<std::int32_t>& idx) const
{
    if (idx.size() != upper.size())
        raise(Err::SubscriptOutOfRange);
    std::size_t off = 0;
    for (std::size_t k = 0; k < idx.size(); ++k) {
        if (idx[k] < 0 || idx[k] > upper[k])
            raise(Err::SubscriptOutOfRange);
        off = off * std::size_t(upper[k] + 1) + std::size_t(idx[k]);
    }
    return off;
}

// Gives v its own array when others share it, to be called before elements are changed so that the
// other holders keep theirs. A sole owner keeps its array and pays for no copy.
void makeUnique(Value& v)
{
    if (v.type == VType::Array && v.arr && v.arr.use_count() > 1) {
        auto copy = std::make_shared<ScriptArray>(*v.arr);
        // Locks belong to users of the old array, so the fresh copy must start without any.
        copy->locks = 0;
        v.arr = std::move(copy);
    }
}

// ---- conversions ------------------------------------------------------------

namespace {

// Uses only the first character of the locale's decimal point, and falls back to a dot if the
// locale gives none.
QChar decimalSign()
{
    const QString d = QLocale().decimalPoint();
    return d.isEmpty() ? QChar(u'.') : d.at(0);
}

// Day 0 of the date numbers: 1 is 1899-12-31 and 2 is 1900-01-01.
const QDate kBaseDate(1899, 12, 30);

} // namespace

// Leaves out untouched when it returns false, so callers must look at the result before using it.
bool textToNumber(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // The length test asks for at least one character after the two-character prefix, so a bare &H
    // is not taken for a number here.
    if (t.size() > 2 && t[0] == u'&' && (t[1] == u'H' || t[1] == u'h' || t[1] == u'O' || t[1] == u'o')) {
        bool ok = false;
        const bool hex = t[1] == u'H' || t[1] == u'h';
        const qulonglong v = t.mid(2).toULongLong(&ok, hex ? 16 : 8);
        // Refuses digits that are invalid for the base and values that need more than 32 bits.
        if (!ok || v > 0xFFFFFFFFull)
            return false;
        // Chooses between a signed 16-bit and a signed 32-bit reading. Hex goes by the digits
        // written, so &HFFFF is -1 but &H0FFFF is 65535; octal goes by the value, so &O177777 is
        // -1.
        out = (hex ? t.size() - 2 <= 4 : v <= 0xFFFF) ? double(std::int16_t(std::uint16_t(v))) : double(std::int32_t(std::uint32_t(v)));
        return true;
    }
    if (auto v = KivText::parseLocale(t, QLocale(), true)) {
        if (!std::isfinite(*v))
            return false;
        out = *v;
        return true;
    }
    return false;
}

// True counts as -1 and Empty as 0. Null has its own error, while objects, arrays and text that is
// not a number all end at the type mismatch below the switch.
double toDouble(const Value& v)
{
    switch (v.type) {
    case VType::Empty: return 0;
    case VType::Null: raise(Err::InvalidNull);
    case VType::Boolean: return v.b ? -1 : 0;
    case VType::Integer: case VType::Long: case VType::Byte: return v.i;
    case VType::Single: return v.f;
    case VType::Double: case VType::Date: return v.d;
    case VType::String: {
        double d = 0;
        if (textToNumber(v.s, d))
            return d;
        break;
    }
    default:
        break;
    }
    raise(Err::TypeMismatch);
}

std::int32_t toLong(const Value& v)
{
    // These three types already fit in 32 bits, so they skip the way through double.
    if (v.type == VType::Long || v.type == VType::Integer || v.type == VType::Byte)
        return v.i;
    const double r = KivText::roundHalfEven(toDouble(v));
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. The rounded value is what gets tested.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        raise(Err::Overflow);
    return std::int32_t(r);
}

// Has no shortcut for whole types, because a Long such as 40000 must still fail the 16-bit range
// test.
std::int16_t toInteger(const Value& v)
{
    const double r = KivText::roundHalfEven(toDouble(v));
    if (!(r >= -32768.0 && r <= 32767.0))
        raise(Err::Overflow);
    return std::int16_t(r);
}

bool toBool(const Value& v)
{
    switch (v.type) {
    case VType::Boolean: return v.b;
    case VType::String:
        if (v.s.compare(u"True", Qt::CaseInsensitive) == 0)
            return true;
        if (v.s.compare(u"False", Qt::CaseInsensitive) == 0)
            return false;
        return toDouble(v) != 0;
    default:
        return toDouble(v) != 0;
    }
}

QString numberText(double value)
{
    // Infinity and NaN have no script spelling, so they raise an error and never reach the text.
    if (!std::isfinite(value))
        raise(Err::Overflow);
    return KivText::generalText(value, 15, decimalSign());
}

QString toString(const Value& v)
{
    switch (v.type) {
    case VType::Empty: return QString();
    case VType::Null: raise(Err::InvalidNull);
    case VType::Boolean: return v.b ? QStringLiteral("True") : QStringLiteral("False");
    case VType::Integer: case VType::Long: case VType::Byte: return QString::number(v.i);
    case VType::Single: {
        QString t = KivText::singleText(v.f);
        const QChar sign = decimalSign();
        // Replaces the dot with the locale's decimal sign, so a Single reads like a Double from
        // numberText.
        if (sign != u'.')
            t.replace(u'.', sign);
        return t;
    }
    case VType::Double: return numberText(v.d);
    case VType::Date: return dateText(v.d);
    case VType::String: return v.s;
    default:
        raise(Err::TypeMismatch);
    }
}

// Separates two faults: a value that is no object at all, and an object value that refers to
// nothing. The pointer handed back is never null.
QObject* toObject(const Value& v)
{
    if (v.type != VType::Object)
        raise(Err::ObjectRequired);
    if (!v.obj)
        raise(Err::ObjectNotSet);
    return v.obj.data();
}

double dateSerial(int year, int month, int day)
{
    // Years 0 to 29 mean 2000 to 2029 and years 30 to 99 mean 1930 to 1999, so the years 0 to 99
    // themselves cannot be expressed.
    if (year >= 0 && year < 30)
        year += 2000;
    else if (year >= 30 && year < 100)
        year += 1900;
    if (year < 100 || year > 9999 || std::abs(month) > 120000 || std::abs(day) > 3660000)
        raise(Err::InvalidCall);
    const QDate first(year, 1, 1);
    // Months and days outside their usual range roll over. For year 2024, month 14, day 0, adding
    // 13 months gives 2025-02-01, and adding -1 day gives 2025-01-31. Starting from January 1
    // keeps addMonths from shortening the day in a short month.
    const QDate d = first.addMonths(month - 1).addDays(day - 1);
    // The rollover can leave the permitted years even if the given year was within them, so the
    // result is tested again.
    if (!d.isValid() || d.year() < 100 || d.year() > 9999)
        raise(Err::InvalidCall);
    return double(kBaseDate.daysTo(d));
}

// Returns a fraction of a day, so 6:00:00 is 0.25. Parts are not limited: 25 hours give a little
// more than 1, which carries into the date.
double timeSerial(int hour, int minute, int second)
{
    return (double(hour) * 3600 + double(minute) * 60 + double(second)) / 86400.0;
}

// Splits a date number into its parts, rounding the time to whole seconds. Returns false for a
// number out of range or not finite and then leaves the parts unset.
bool dateParts(double date, int& year, int& month, int& day, int& hour, int& minute, int& second)
{
    if (!std::isfinite(date) || date < -657434 || date > 2958465.99999)
        return false;
    double whole = std::trunc(date);
    // The time is the size of the fraction whatever the sign of the date, so -1.25 is 1899-12-29
    // at 6:00 and not an earlier hour of the day before.
    double frac = std::fabs(date - whole);
    long long secs = std::llround(frac * 86400.0);
    // Rounding can reach a full day: for 1.999999 the fraction gives 86400 seconds, so the result
    // moves to day 2 at 0:00 and the hour never becomes 24.
    if (secs >= 86400) {
        secs -= 86400;
        whole += date < 0 ? -1 : 1;
    }
    const QDate d = kBaseDate.addDays(qint64(whole));
    year = d.year();
    month = d.month();
    day = d.day();
    hour = int(secs / 3600);
    minute = int(secs / 60 % 60);
    second = int(secs % 60);
    return true;
}

QString dateText(double date)
{
    int y, mo, d, h, mi, s;
    if (!dateParts(date, y, mo, d, h, mi, s))
        raise(Err::Overflow);
    const QLocale loc;
    const bool cLocale = loc.language() == QLocale::C;
    const QDate qd(y, mo, d);
    const QTime qt(h, mi, s);
    const QString dateFmt = cLocale ? QStringLiteral("M/d/yyyy") : loc.dateFormat(QLocale::ShortFormat);
    QString timeFmt = cLocale ? QStringLiteral("h:mm:ss AP") : loc.timeFormat(QLocale::LongFormat);
    // In a Qt time format t stands for the time zone, which a date value does not have; the trim
    // then removes the blank left beside it.
    timeFmt.remove(u't');
    timeFmt = timeFmt.trimmed();
    const bool hasDate = std::trunc(date) != 0;
    const bool hasTime = h || mi || s;
    QString out;
    // The date is left out only when the number has no whole days but does have a time: 0.5 shows
    // just noon, 3 just a date, and 0 the base date, so the text is never empty.
    if (hasDate || !hasTime)
        out = loc.toString(qd, dateFmt);
    if (hasTime) {
        if (!out.isEmpty())
            out += u' ';
        out += loc.toString(qt, timeFmt);
    }
    return out;
}

bool textToDate(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QLocale loc;
    // The first format that fits wins, so the order settles ambiguous text: 3/4/2024 is read as
    // March 4 by M/d/yyyy before the locale's own formats are tried.
    QStringList dateFmts = {QStringLiteral("yyyy-MM-dd"), QStringLiteral("M/d/yyyy"), loc.dateFormat(QLocale::ShortFormat),
                            loc.dateFormat(QLocale::LongFormat)};
    QStringList timeFmts = {QStringLiteral("h:mm:ss AP"), QStringLiteral("h:mm AP"), QStringLiteral("H:mm:ss"),
                            QStringLiteral("H:mm")};
    // A time alone is tried first and gives just the fraction, so 6:00 AM becomes 0.25. For each
    // date format the date alone comes next, then the date followed by each time format.
    for (const QString& tf : timeFmts) {
        const QTime tm = loc.toTime(t, tf);
        if (tm.isValid()) {
            out = timeSerial(tm.hour(), tm.minute(), tm.second());
            return true;
        }
    }
    for (const QString& df : dateFmts) {
        QDate d = loc.toDate(t, df);
        if (d.isValid()) {
            out = double(kBaseDate.daysTo(d));
            return true;
        }
        for (const QString& tf : timeFmts) {
            const QDateTime dt = loc.toDateTime(t, df + u' ' + tf);
            if (dt.isValid()) {
                out = double(kBaseDate.daysTo(dt.date())) + timeSerial(dt.time().hour(), dt.time().minute(), dt.time().second());
                return true;
            }
        }
    }
    return false;
}

// ---- operators --------------------------------------------------------------

namespace {

// Ranks of the number types in arithmetic.
enum Rank { RByte, RInteger, RLong, RSingle, RDouble };

// The order of Rank matters, since arith takes the larger rank of the two operands. Text ranks as
// Double, so "2" * 3 is calculated in floating point. Objects and arrays have no rank and raise an
// error.
Rank rankOf(const Value& v)
{
    switch (v.type) {
    case VType::Byte: return RByte;
    case VType::Empty: case VType::Boolean: case VType::Integer: return RInteger;
    case VType::Long: return RLong;
    case VType::Single: return RSingle;
    case VType::Double: case VType::Date: case VType::String: return RDouble;
    default:
        raise(Err::TypeMismatch);
    }
}

// Names the types whose values fit in 16 bits; when both operands are such, the operators start
// from Integer or Byte and not from Long.
bool smallWhole(const Value& v)
{
    return v.type == VType::Integer || v.type == VType::Byte || v.type == VType::Boolean || v.type == VType::Empty;
}

// Starts at the given rank and falls through to the next wider type until x fits: under RByte 300
// becomes an Integer, under RInteger 40000 becomes a Long, and anything beyond 32 bits a Double.
// It never goes below the given rank, so a Long 5 stays Long.
Value fromWide(Rank r, long long x)
{
    switch (r) {
    case RByte:
        if (x >= 0 && x <= 255)
            return Value::byte(std::uint8_t(x));
        [[fallthrough]];
    case RInteger:
        if (x >= -32768 && x <= 32767)
            return Value::integer(std::int16_t(x));
        [[fallthrough]];
    default:
        if (x >= std::numeric_limits<std::int32_t>::min() && x <= std::numeric_limits<std::int32_t>::max())
            return Value::lng(std::int32_t(x));
        return Value::dbl(double(x));
    }
}

Value fromReal(Rank r, double x)
{
    if (!std::isfinite(x))
        raise(Err::Overflow);
    // A Single result too large for a float is kept as a Double; only a result too large for a
    // double is an overflow.
    if (r == RSingle) {
        const float f = float(x);
        if (std::isfinite(f))
            return Value::single(f);
    }
    return Value::dbl(x);
}

enum class Arith { Add, Sub, Mul };

Value arith(Arith op, const Value& a, const Value& b)
{
    if (a.type == VType::Null || b.type == VType::Null)
        return Value::null();
    const Rank r = std::max(rankOf(a), rankOf(b));
    if (r <= RLong) {
        // Boolean and Empty do not keep their number in i, so they are translated here to -1 or 0.
        // The operands have at most 32 bits, so even their product fits in long long, and 300 *
        // 300 from two Integers can widen to the Long 90000.
        const long long x = a.type == VType::Boolean ? (a.b ? -1 : 0) : (a.type == VType::Empty ? 0 : a.i);
        const long long y = b.type == VType::Boolean ? (b.b ? -1 : 0) : (b.type == VType::Empty ? 0 : b.i);
        const long long z = op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y;
        return fromWide(r, z);
    }
    const double x = toDouble(a);
    const double y = toDouble(b);
    const double z = op == Arith::Add ? x + y : op == Arith::Sub ? x - y : x * y;
    // A date plus or minus a number stays a date. The difference of two dates passes on to
    // fromReal and becomes a plain Double, so day 10 minus day 7 is 3. Products are never dates.
    if (op != Arith::Mul && (a.type == VType::Date) != (b.type == VType::Date)) {
        if (!std::isfinite(z))
            raise(Err::Overflow);
        return Value::date(z);
    }
    if (op == Arith::Add && a.type == VType::Date && b.type == VType::Date)
        return Value::date(z);
    return fromReal(r, z);
}

} // namespace

// Joins only when both sides are text, or one is text and the other Empty: "1" + "2" is "12". With
// a number on one side the text is converted, so "1" + 2 is 3.
Value add(const Value& a, const Value& b)
{
    if (a.type == VType::String && (b.type == VType::String || b.type == VType::Empty))
        return Value::string(a.s + b.s);
    if (b.type == VType::String && a.type == VType::Empty)
        return Value::string(b.s);
    return arith(Arith::Add, a, b);
}

Value subtract(const Value& a, const Value& b) { return arith(Arith::Sub, a, b); }
Value multiply(const Value& a, const Value& b) { return arith(Arith::Mul, a, b); }

Value divide(const Value& a, const Value& b)
{
    if (a.type == VType::Null || b.type == VType::Null)
        return Value::null();
    const double y = toDouble(b);
    const double x = toDouble(a);
    // Both operands are converted before this test, so a type mismatch is reported ahead of a zero
    // divisor. 0 / 0 is an overflow and 5 / 0 a division by zero. The result is a Double even for
    // 6 / 3.
    if (y == 0)
        raise(x == 0 ? Err::Overflow : Err::DivisionByZero);
    const double z = x / y;
    if (!std::isfinite(z))
        raise(Err::Overflow);
    return Value::dbl(z);
}

Value intDivide(const Value& a, const Value& b)
{
    if (a.type == VType::Null || b.type == VType::Null)
        return Value::null();
    const long long x = toLong(a);
    const long long y = toLong(b);
    if (y == 0)
        raise(Err::DivisionByZero);
    const long long z = x / y;
    if (smallWhole(a) && smallWhole(b))
        return fromWide(a.type == VType::Byte && b.type == VType::Byte ? RByte : RInteger, z);
    if (z > std::numeric_limits<std::int32_t>::max())
        raise(Err::Overflow);
    return Value::lng(std::int32_t(z));
}

Value modulo(const Value& a, const Value& b)
{
    if (a.type == VType::Null || b.type == VType::Null)
        return Value::null();
    const long long x = toLong(a);
    const long long y = toLong(b);
    if (y == 0)
        raise(Err::DivisionByZero);
    // The remainder takes the sign of the dividend, so -7 Mod 3 is -1. Its size stays below that
    // of the divisor, so no range test is needed.
    const long long z = x % y;
    if (smallWhole(a) && smallWhole(b))
        return fromWide(a.type == VType::Byte && b.type == VType::Byte ? RByte : RInteger, z);
    return Value::lng(std::int32_t(z));
}

Value power(const Value& a, const Value& b)
{
    if (a.type == VType::Null || b.type == VType::Null)
        return Value::null();
    const double x = toDouble(a);
    const double y = toDouble(b);
    const double z = std::pow(x, y);
    // NaN means there is no real result, as for -8 ^ 0.5. An infinite result from base 0, such as
    // 0 ^ -1, counts as a division by zero, and any other, such as 10 ^ 400, as an overflow.
    if (std::isnan(z))
        raise(Err::InvalidCall);
    if (!std::isfinite(z))
        raise(x == 0 ? Err::DivisionByZero : Err::Overflow);
    return Value::dbl(z);
}

Value negate(const Value& a)
{
    switch (a.type) {
    case VType::Null: return Value::null();
    case VType::Empty: return Value::integer(0);
    case VType::Boolean: return Value::integer(a.b ? 1 : 0);
    // A Byte can become negative, so the result starts at Integer. Negating the Integer -32768
    // gives the Long 32768, and the lowest Long becomes a Double in the same way.
    case VType::Byte: case VType::Integer: return fromWide(RInteger, -static_cast<long long>(a.i));
    case VType::Long: return fromWide(RLong, -static_cast<long long>(a.i));
    case VType::Single: return Value::single(-a.f);
    case VType::Double: return Value::dbl(-a.d);
    case VType::Date: return Value::date(-a.d);
    case VType::String: return Value::dbl(-toDouble(a));
    default: raise(Err::TypeMismatch);
    }
}

// A single Null acts as empty text, and only two of them give Null. Other operands are turned into
// text first, so 1 & 2 is "12".
Value concat(const Value& a, const Value& b)
{
    if (a.type == VType::Null && b.type == VType::Null)
        return Value::null();
    const QString x = a.type == VType::Null ? QString() : toString(a);
    const QString y = b.type == VType::Null ? QString() : toString(b);
    // Checked before the joined string is built, so an oversized result costs no allocation.
    if (x.size() + y.size() > kMaxStringChars)
        raise(Err::OutOfMemory);
    return Value::string(x + y);
}

namespace {

enum class Logic { And, Or, Xor, Eqv, Imp };

// With True as -1 and False as 0 these bit operations match the truth tables: True Imp False is
// ~(-1) | 0 = 0, which is False.
long long logicBits(Logic op, long long x, long long y)
{
    switch (op) {
    case Logic::And: return x & y;
    case Logic::Or: return x | y;
    case Logic::Xor: return x ^ y;
    case Logic::Eqv: return ~(x ^ y);
    case Logic::Imp: return (~x) | y;
    }
    return 0;
}

Value logic(Logic op, const Value& a, const Value& b)
{
    const bool an = a.type == VType::Null;
    const bool bn = b.type == VType::Null;
    // One Null leaves the result open unless the other operand decides it alone: 0 settles And, -1
    // settles Or. Those two results keep the family of the known operand, so False And Null is
    // False, while the Integer 0 gives an Integer 0.
    if (an || bn) {
        if (an && bn)
            return Value::null();
        const Value& other = an ? b : a;
        const long long o = toLong(other);
        switch (op) {
        case Logic::And:
            if (o == 0)
                return other.type == VType::Boolean ? Value::boolean(false) : fromWide(smallWhole(other) ? RInteger : RLong, 0);
            return Value::null();
        case Logic::Or:
            if (o == -1)
                return other.type == VType::Boolean ? Value::boolean(true) : fromWide(smallWhole(other) ? RInteger : RLong, -1);
            return Value::null();
        case Logic::Imp:
            // A true right side or a false left side makes Imp true whatever the Null stands for.
            if ((an && o == -1) || (bn && o == 0))
                return Value::boolean(true);
            return Value::null();
        default:
            return Value::null();
        }
    }
    // Only two Booleans give a Boolean. A mix works on the bits and returns a number, so True And
    // 6 is 6.
    if (a.type == VType::Boolean && b.type == VType::Boolean)
        return Value::boolean(logicBits(op, a.b ? -1 : 0, b.b ? -1 : 0) != 0);
    const long long x = toLong(a);
    const long long y = toLong(b);
    const long long z = std::int32_t(logicBits(op, x, y));
    return fromWide(smallWhole(a) && smallWhole(b) ? RInteger : RLong, z);
}

} // namespace

Value logicNot(const Value& a)
{
    switch (a.type) {
    case VType::Null: return Value::null();
    case VType::Boolean: return Value::boolean(!a.b);
    default: {
        // Flips all bits, so Not 5 is -6. For a number this is a different thing from testing it
        // for zero.
        const long long x = toLong(a);
        return fromWide(smallWhole(a) ? RInteger : RLong, ~x);
    }
    }
}

Value logicAnd(const Value& a, const Value& b) { return logic(Logic::And, a, b); }
Value logicOr(const Value& a, const Value& b) { return logic(Logic::Or, a, b); }
Value logicXor(const Value& a, const Value& b) { return logic(Logic::Xor, a, b); }
Value logicEqv(const Value& a, const Value& b) { return logic(Logic::Eqv, a, b); }
Value logicImp(const Value& a, const Value& b) { return logic(Logic::Imp, a, b); }

namespace {

int sign(double x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }

int compareNumbers(const Value& a, const Value& b)
{
    // Whole operands are compared directly; the other types go through double, which holds every
    // 32-bit whole number exactly.
    if ((a.type == VType::Integer || a.type == VType::Long) && (b.type == VType::Integer || b.type == VType::Long))
        return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    const double x = toDouble(a);
    const double y = toDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1. This also
// keeps it from colliding with the 2 that compare returns for Null. Upper and lower case differ.
int compareTexts(const QString& a, const QString& b) { return sign(double(QString::compare(a, b, Qt::CaseSensitive))); }

} // namespace

// Returns -1, 0 or 1 for the order and 2 when either side is Null, so callers must test for 2
// before treating the result as an order. la and lb change the outcome only when text meets a
// number.
int compare(const Value& a, const Value& b, Literal la, Literal lb)
{
    if (a.type == VType::Null || b.type == VType::Null)
        return 2;
    if (a.type == VType::Object || b.type == VType::Object || a.type == VType::Array || b.type == VType::Array)
        raise(Err::TypeMismatch);
    const bool as = a.type == VType::String;
    const bool bs = b.type == VType::String;
    if (as && bs)
        return compareTexts(a.s, b.s);
    if (!as && !bs)
        return compareNumbers(a, b);
    // one text, one number (or Empty)
    if (a.type == VType::Empty)
        return compareTexts(QString(), b.s);
    // Against text, Empty counts as an empty string, so it equals ""; against a number it counts
    // as 0 through compareNumbers.
    if (b.type == VType::Empty)
        return compareTexts(a.s, QString());
    double n = 0;
    // A numeric text literal is compared as a number; otherwise a number literal is compared as
    // text, so a variable holding "9" sorts above the literal 10. If neither applies, text ranks
    // above any number, so variables holding "10" and 10 are unequal. The lines after this block
    // mirror it for text on the right.
    if (as) {
        if (la == Literal::Text && textToNumber(a.s, n))
            return compareNumbers(Value::dbl(n), b);
        if (lb == Literal::Number)
            return compareTexts(a.s, toString(b));
        return 1;
    }
    if (lb == Literal::Text && textToNumber(b.s, n))
        return compareNumbers(a, Value::dbl(n));
    if (la == Literal::Number)
        return compareTexts(toString(a), b.s);
    return -1;
}

bool sameObject(const Value& a, const Value& b)
{
    if (a.type != VType::Object || b.type != VType::Object)
        raise(Err::ObjectRequired);
    // Compares identity, not content, and two references to nothing count as the same object.
    return a.obj.data() == b.obj.data();
}

// For everything but arrays the enum value itself is returned, so renumbering VType would change
// the results.
int varType(const Value& v)
{
    if (v.type == VType::Array)
        return 8204;
    return int(v.type);
}

QString typeName(const Value& v)
{
    switch (v.type) {
    case VType::Empty: return QStringLiteral("Empty");
    case VType::Null: return QStringLiteral("Null");
    case VType::Integer: return QStringLiteral("Integer");
    case VType::Long: return QStringLiteral("Long");
    case VType::Single: return QStringLiteral("Single");
    case VType::Double: return QStringLiteral("Double");
    case VType::Date: return QStringLiteral("Date");
    case VType::String: return QStringLiteral("String");
    case VType::Boolean: return QStringLiteral("Boolean");
    case VType::Byte: return QStringLiteral("Byte");
    case VType::Array: return QStringLiteral("Variant()");
    case VType::Object:
        // An object value without an object has no class to ask, so this test must come before the
        // metaObject call, which names the actual Qt class.
        if (!v.obj)
            return QStringLiteral("Nothing");
        return QString::fromLatin1(v.obj->metaObject()->className());
    }
    return QString();
}

} // namespace KivScript
