#pragma once

#include "ScriptError.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace KivScript {

// The sub-types a script value can have, numbered as VarType reports them.
enum class VType : std::uint8_t {
    Empty = 0,
    Null = 1,
    Integer = 2,  // 16-bit
    Long = 3,     // 32-bit
    Single = 4,
    Double = 5,
    Date = 7,     // days since 30 December 1899, time as the fraction
    String = 8,
    Object = 9,   // a host object or Nothing
    Boolean = 11,
    Byte = 17,
    Array = 204,  // VarType reports 8204 (array of variants)
};

constexpr qsizetype kMaxStringChars = 16 * 1024 * 1024;
constexpr std::size_t kMaxArrayElements = 1024 * 1024;
constexpr int kMaxArrayDims = 8;

struct ScriptArray;

// A run-time error on its way to the statement that reports it.
struct RuntimeError {
    long number = 0;
    QString source;        // empty: "Script runtime error"
    QString description;
    bool placed = false;   // line and column filled by the innermost statement
    int line = 0;
    int column = 0;
    int code = -1;         // which piece of added code the place is in
};

[[noreturn]] void raise(long number, const QString& detail = QString());
[[noreturn]] void raiseWith(long number, const QString& source, const QString& description);

// One value: small numbers in place, text, arrays and objects by handle.
// Arrays are values too: a copy shares the elements until one side writes.
class Value {
public:
    VType type = VType::Empty;
    union {
        bool b;
        std::int32_t i;  // Integer, Long, Byte
        float f;
        double d;        // Double, Date
    };
    QString s;
    std::shared_ptr<ScriptArray> arr;
    QPointer<QObject> obj;

    Value() : d(0) {}
    static Value empty() { return Value(); }
    static Value null() { Value v; v.type = VType::Null; return v; }
    static Value boolean(bool x) { Value v; v.type = VType::Boolean; v.b = x; return v; }
    static Value integer(std::int16_t x) { Value v; v.type = VType::Integer; v.i = x; return v; }
    static Value byte(std::uint8_t x) { Value v; v.type = VType::Byte; v.i = x; return v; }
    static Value lng(std::int32_t x) { Value v; v.type = VType::Long; v.i = x; return v; }
    static Value single(float x) { Value v; v.type = VType::Single; v.f = x; return v; }
    static Value dbl(double x) { Value v; v.type = VType::Double; v.d = x; return v; }
    static Value date(double x) { Value v; v.type = VType::Date; v.d = x; return v; }
    static Value string(QString x);
    static Value object(QObject* o) { Value v; v.type = VType::Object; v.obj = o; return v; }
    static Value nothing() { Value v; v.type = VType::Object; return v; }
    static Value array(std::shared_ptr<ScriptArray> a) { Value v; v.type = VType::Array; v.arr = std::move(a); return v; }
    // The smallest whole-number type that holds x: Integer, Long or Double.
    static Value whole(double x);

    bool isNumeric() const;  // a number, Boolean, Date or Empty
    bool isEmpty() const { return type == VType::Empty; }
    bool isNull() const { return type == VType::Null; }
    bool isObject() const { return type == VType::Object; }
    bool isArray() const { return type == VType::Array; }
};

struct ScriptArray {
    std::vector<Value> items;
    std::vector<std::int32_t> upper;  // upper bound of each dimension; lower bounds are 0
    bool fixed = false;               // declared with its size: ReDim refuses it
    int locks = 0;                    // For Each over it: Erase and ReDim refuse it

    // A fresh array of Empty values; error 7 when it would be too big, 9
    // for a negative bound below -1.
    static std::shared_ptr<ScriptArray> make(const std::vector<std::int32_t>& upper);
    // The element at the indices; error 9 outside the bounds.
    std::size_t offset(const std::vector<std::int32_t>& idx) const;
};

// ---- conversions (errors: 13 type mismatch, 94 Null, 6 overflow) ----------

double toDouble(const Value& v);
std::int32_t toLong(const Value& v);     // halves to the even neighbour
std::int16_t toInteger(const Value& v);
bool toBool(const Value& v);
QString toString(const Value& v);        // in the user's locale
// A text as a number in the user's locale (or "&H..."); no value if it is none.
bool textToNumber(const QString& text, double& out);
QString numberText(double value);         // Double as CStr writes it
QString dateText(double date);
QObject* toObject(const Value& v);        // error 424 when not an object, 91 for Nothing
// Date values from and to a date and time.
double dateSerial(int year, int month, int day);
double timeSerial(int hour, int minute, int second);
bool dateParts(double date, int& year, int& month, int& day, int& hour, int& minute, int& second);
bool textToDate(const QString& text, double& out);

// The value with its array elements copied, so that writes do not reach
// other holders.
void makeUnique(Value& v);

// ---- operators ------------------------------------------------------------

Value add(const Value& a, const Value& b);
Value subtract(const Value& a, const Value& b);
Value multiply(const Value& a, const Value& b);
Value divide(const Value& a, const Value& b);
Value intDivide(const Value& a, const Value& b);
Value modulo(const Value& a, const Value& b);
Value power(const Value& a, const Value& b);
Value negate(const Value& a);
Value concat(const Value& a, const Value& b);
Value logicNot(const Value& a);
Value logicAnd(const Value& a, const Value& b);
Value logicOr(const Value& a, const Value& b);
Value logicXor(const Value& a, const Value& b);
Value logicEqv(const Value& a, const Value& b);
Value logicImp(const Value& a, const Value& b);
// How a literal written in the code takes part in a comparison: a number
// compared with a text literal reads the text as a number; a text compared
// with a number literal compares texts; two variables of number and text
// order the number first.
enum class Literal : std::uint8_t { None, Number, Text };
// -1, 0, 1; or 2 when either side is Null.
int compare(const Value& a, const Value& b, Literal la = Literal::None, Literal lb = Literal::None);
bool sameObject(const Value& a, const Value& b);

// The VarType number and the TypeName text.
int varType(const Value& v);
QString typeName(const Value& v);

} // namespace KivScript
