/*
 * Converts between script values and Qt values, and reads, writes and calls the members of host
 * objects through their meta-objects. hostGet() and hostSet() look a name up with findMember(),
 * which draws on a per-thread table built once for each class; invoke() then converts the
 * arguments, makes the call and copies reference parameters back to the script's variables. A
 * KivError thrown by the host leaves as a script error, so that the script's own error handling
 * sees it.
 */
#include "ScriptHostValue.h"
#include "ScriptInterp.h"

#include "KivError.h"

#include <QDateTime>
#include <QHash>
#include <unordered_map>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QStringList>
#include <cmath>

namespace KivScript {

namespace {

const QDateTime kBase(QDate(1899, 12, 30), QTime(0, 0));

// Builds a two-dimensional array when every item is a list of one common, non-zero length, and
// otherwise a one-dimensional one, whose items may be arrays themselves. An empty list gives the
// upper bound -1.
Value arrayFromList(const QVariantList& list)
{
    bool rows = !list.isEmpty();
    qsizetype cols = -1;
    for (const QVariant& item : list) {
        if (item.typeId() != QMetaType::QVariantList) {
            rows = false;
            break;
        }
        const qsizetype n = item.toList().size();
        if (cols >= 0 && n != cols) {
            rows = false;
            break;
        }
        cols = n;
    }
    if (rows && cols > 0) {
        auto a = ScriptArray::make({std::int32_t(list.size() - 1), std::int32_t(cols - 1)});
        for (qsizetype r = 0; r < list.size(); ++r) {
            const QVariantList row = list[r].toList();
            // Stored row by row: with two rows of three, the last item goes to 1 * 3 + 2 = 5.
            for (qsizetype c = 0; c < cols; ++c)
                a->items[size_t(r * cols + c)] = fromVariant(row[c]);
        }
        return Value::array(std::move(a));
    }
    auto a = ScriptArray::make({std::int32_t(list.size() - 1)});
    for (qsizetype i = 0; i < list.size(); ++i)
        a->items[size_t(i)] = fromVariant(list[i]);
    return Value::array(std::move(a));
}

} // namespace

Value fromVariant(const QVariant& v)
{
    if (!v.isValid())
        return Value();
    switch (v.typeId()) {
    case QMetaType::Bool: return Value::boolean(v.toBool());
    case QMetaType::Short: return Value::integer(std::int16_t(v.toInt()));
    case QMetaType::UChar: return Value::byte(std::uint8_t(v.toUInt()));
    case QMetaType::Int: return Value::lng(v.toInt());
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UShort: return Value::lng(v.toInt());
    // The script's whole numbers have 32 bits, so 3000000000 becomes a Double instead of being cut
    // off.
    case QMetaType::UInt: case QMetaType::Long: case QMetaType::LongLong: case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const double d = v.toDouble();
        if (d >= -2147483648.0 && d <= 2147483647.0)
            return Value::lng(std::int32_t(v.toLongLong()));
        return Value::dbl(d);
    }
    case QMetaType::Float: return Value::single(v.toFloat());
    case QMetaType::Double: return Value::dbl(v.toDouble());
    case QMetaType::QString: return Value::string(v.toString());
    case QMetaType::QByteArray: return Value::string(QString::fromUtf8(v.toByteArray()));
    case QMetaType::QChar: return Value::string(QString(v.toChar()));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return Value();
        const double days = double(kBase.date().daysTo(dt.date()));
        const double secs = dt.time().msecsSinceStartOfDay() / 1000.0;
        // Before day 0 the time is taken away instead of added: 06:00 on 31 December 1899 is 1.25,
        // but 06:00 on the 29th is -1.25.
        return Value::date(days + (days < 0 ? -secs : secs) / 86400.0);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? Value::date(double(kBase.date().daysTo(d))) : Value();
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? Value::date(t.msecsSinceStartOfDay() / 86400000.0) : Value();
    }
    case QMetaType::QVariantList: return arrayFromList(v.toList());
    case QMetaType::QStringList: {
        QVariantList l;
        for (const QString& s : v.toStringList())
            l.append(s);
        return arrayFromList(l);
    }
    case QMetaType::Nullptr: return Value::nothing();
    default:
        break;
    }
    if (v.metaType().flags() & QMetaType::PointerToQObject)
        return Value::object(v.value<QObject*>());
    if (v.canConvert<QString>())
        return Value::string(v.toString());
    raise(Err::TypeMismatch);
}

// Empty and Null both become an invalid QVariant, so the difference is lost on the way out and
// back. An array that has not exactly two dimensions becomes one flat list of its items.
QVariant toVariant(const Value& v)
{
    switch (v.type) {
    case VType::Empty: case VType::Null: return QVariant();
    case VType::Boolean: return QVariant(v.b);
    case VType::Integer: case VType::Long: case VType::Byte: return QVariant(int(v.i));
    case VType::Single: return QVariant(v.f);
    case VType::Double: return QVariant(v.d);
    case VType::Date: {
        int y, mo, d, h, mi, s;
        if (!dateParts(v.d, y, mo, d, h, mi, s))
            raise(Err::Overflow);
        return QVariant(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    }
    case VType::String: return QVariant(v.s);
    case VType::Object: return QVariant::fromValue(v.obj.data());
    case VType::Array: {
        QVariantList out;
        const ScriptArray& a = *v.arr;
        if (a.upper.size() == 2) {
            const std::size_t cols = std::size_t(a.upper[1] + 1);
            for (std::int32_t r = 0; r <= a.upper[0]; ++r) {
                QVariantList row;
                for (std::size_t c = 0; c < cols; ++c)
                    row.append(toVariant(a.items[std::size_t(r) * cols + c]));
                out.append(QVariant(row));
            }
            return out;
        }
        for (const Value& item : a.items)
            out.append(toVariant(item));
        return out;
    }
    }
    return QVariant();
}

// Unlike in toVariant(), the wanted type decides here and not the type of the value. Types without
// a case go through toVariant() and Qt's own conversion, and end in a type mismatch if that fails.
QVariant toVariantOf(const Value& v, QMetaType type)
{
    switch (type.id()) {
    case QMetaType::QVariant: return toVariant(v);
    case QMetaType::Bool: return QVariant(toBool(v));
    case QMetaType::Int: return QVariant(int(toLong(v)));
    case QMetaType::Short: return QVariant::fromValue(short(toInteger(v)));
    case QMetaType::UChar: {
        const std::int32_t x = toLong(v);
        if (x < 0 || x > 255)
            raise(Err::Overflow);
        return QVariant::fromValue(uchar(x));
    }
    case QMetaType::UInt: case QMetaType::Long: case QMetaType::LongLong: {
        const double d = std::nearbyint(toDouble(v));
        // Written so that a NaN fails it too. The limits lie just inside the 64-bit range of about
        // 9.22e18, outside which the cast below would be undefined.
        if (!(d >= -9.2e18 && d <= 9.2e18))
            raise(Err::Overflow);
        QVariant q = QVariant::fromValue(static_cast<qlonglong>(d));
        q.convert(type);
        return q;
    }
    case QMetaType::Float: return QVariant(float(toDouble(v)));
    case QMetaType::Double: return QVariant(toDouble(v));
    case QMetaType::QString: return QVariant(v.type == VType::Null ? QString() : toString(v));
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: {
        double d = 0;
        // A text is read as a date; anything else counts as a day number, so 1.5 means noon on 31
        // December 1899.
        if (v.type == VType::String) {
            if (!textToDate(v.s, d))
                raise(Err::TypeMismatch);
        } else {
            d = toDouble(v);
        }
        QVariant q = toVariant(Value::date(d));
        q.convert(type);
        return q;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        if (v.type != VType::Array)
            raise(Err::TypeMismatch);
        QVariant q = toVariant(v);
        if (type.id() == QMetaType::QStringList) {
            QStringList l;
            for (const Value& item : v.arr->items)
                l.append(toString(item));
            return l;
        }
        return q;
    }
    default:
        break;
    }
    if (type.flags() & QMetaType::PointerToQObject) {
        if (v.type != VType::Object)
            raise(Err::ObjectRequired);
        QObject* o = v.obj.data();
        QVariant q = QVariant::fromValue(o);
        // convert() checks the object's class. A null object skips it and goes out as a null
        // pointer of the wanted type, so Nothing is accepted for an object parameter.
        if (o && !q.convert(type))
            raise(Err::TypeMismatch);
        if (!o)
            return QVariant(type, nullptr);
        return q;
    }
    QVariant q = toVariant(v);
    if (!q.convert(type))
        raise(Err::TypeMismatch);
    return q;
}

// ---- members ----------------------------------------------------------------

namespace {

// One callable overload with all that invoke() needs, so that no type name is looked up at call
// time. types and out run parallel, one entry per parameter.
struct MethodInfo {
    int index = -1;
    QMetaType ret;
    std::vector<QMetaType> types;
    std::vector<bool> out;  // a non-const reference: written back to the argument's variable
};

struct Member {
    int property = -1;
    std::vector<MethodInfo> methods;  // Q_INVOKABLE methods of that name, one per argument count
};

using MemberTable = std::unordered_map<QString, Member>;

// Builds the table of a class at its first use on this thread. Names are lower-cased because
// scripts ignore case, and the loops start behind QObject's own members, so objectName and the
// like stay hidden. A table is not changed or dropped while the thread lives, which findMember()
// relies on when it keeps pointers into it.
const MemberTable& membersOf(const QMetaObject* mo)
{
    thread_local std::unordered_map<const QMetaObject*, std::unique_ptr<MemberTable>> cache;
    auto it = cache.find(mo);
    if (it != cache.end())
        return *it->second;
    auto t = std::make_unique<MemberTable>();
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (p.isReadable())
            (*t)[QString::fromLatin1(p.name()).toLower()].property = i;
    }
    // Only Q_INVOKABLE methods: not signals, and not slots (deleteLater
    // must stay out of a script's reach).
    for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Method || m.access() != QMetaMethod::Public)
            continue;
        MethodInfo info;
        info.index = i;
        info.ret = m.returnMetaType();
        const QList<QByteArray> names = m.parameterTypes();
        for (int j = 0; j < m.parameterCount(); ++j) {
            QMetaType pt = m.parameterMetaType(j);
            QByteArray base = names[j];
            const bool ref = base.endsWith('&');
            const bool isConst = base.startsWith("const ");
            // No type is known under the full name, as with a non-const reference, so it is looked
            // up by the bare name: int& gives int, and out is set for it.
            if (!pt.isValid()) {
                if (ref)
                    base.chop(1);
                if (isConst)
                    base = base.mid(6);
                pt = QMetaType::fromName(base.trimmed());
            }
            info.types.push_back(pt);
            info.out.push_back(ref && !isConst);
        }
        (*t)[QString::fromLatin1(m.name()).toLower()].methods.push_back(std::move(info));
    }
    return *cache.emplace(mo, std::move(t)).first->second;
}

// Keeps its finding in the expression node, so a member used in a loop is not looked up again
// while the class stays the same. The node holds one class at a time: when the next object is of
// another class, the table is asked again and the node overwritten. A failed lookup leaves it as
// it was. obj must not be null.
const Member& findMember(QObject* obj, const QString& name, const Expr* site)
{
    const QMetaObject* mo = obj->metaObject();
    if (site && site->owner == mo)
        return *static_cast<const Member*>(site->cache);
    const MemberTable& t = membersOf(mo);
    auto it = t.find(name.toLower());
    if (it == t.end())
        raise(Err::NoSuchMember, name);
    if (site) {
        site->owner = mo;
        site->cache = &it->second;
    }
    return it->second;
}

[[noreturn]] void rethrowHost(const KivError& e)
{
    // Number 0 means "no error" to a script that tests Err.Number: a host
    // failure without a number arrives as an internal error.
    raiseWith(e.number() == 0 ? Err::Internal : e.number(), e.source(), e.description());
}

// Uses the layout that metacall expects: argv[0] is the place for the result, null for a void
// method, and argv[j + 1] points to argument j. The converted arguments must stay in h until after
// the call, since argv only points at them. args must have as many entries as the method has
// parameters.
Value invoke(QObject* obj, const MethodInfo& m, Args& args)
{
    const std::size_t n = m.types.size();
    QVariant holders[11];
    void* small[11] = {};
    std::vector<QVariant> bigHolders;
    std::vector<void*> bigArgv;
    QVariant* h = holders;
    void** argv = small;
    if (n > 10) {
        bigHolders.resize(n + 1);
        bigArgv.resize(n + 1);
        h = bigHolders.data();
        argv = bigArgv.data();
    }
    if (m.ret.isValid() && m.ret.id() != QMetaType::Void) {
        h[0] = QVariant(m.ret, nullptr);
        argv[0] = h[0].data();
    }
    for (std::size_t j = 0; j < n; ++j) {
        QVariant& v = h[j + 1];
        if (m.types[j].id() == QMetaType::QVariant) {
            v = args.missing[j] ? QVariant() : toVariant(args[j]);
            argv[j + 1] = &v;  // the QVariant itself: a QVariant& parameter writes into it
        } else {
            v = toVariantOf(args[j], m.types[j]);
            argv[j + 1] = v.data();
        }
    }
    try {
        QMetaObject::metacall(obj, QMetaObject::InvokeMetaMethod, m.index, argv);
    } catch (const KivError& e) {
        rethrowHost(e);
    }
    // Done only after the call has succeeded: a host error leaves the script's variables as they
    // were. An argument that is not a plain variable has no ref, and what the method wrote for it
    // is dropped.
    for (std::size_t j = 0; j < n; ++j)
        if (m.out[j] && args.refs[j])
            *args.refs[j] = fromVariant(h[j + 1]);
    if (!argv[0])
        return Value();
    return fromVariant(h[0]);
}

} // namespace

// A method whose parameter count fits comes first, then a property. With arguments, the property
// must hold an array, and they are its indices: obj.List(2) reads List and returns the element
// with index 2. Methods are told apart by count only, and the first that fits is called.
Value hostGet(Interp& in, QObject* obj, const QString& name, Args& args, const Expr* site)
{
    (void)in;
    const Member& mem = findMember(obj, name, site);
    if (!mem.methods.empty()) {
        for (const MethodInfo& m : mem.methods)
            if (m.types.size() == args.size())
                return invoke(obj, m, args);
        if (mem.property < 0)
            raise(Err::WrongArgCount, name);
    }
    QVariant v;
    try {
        // property is 0 or more here: an entry without methods was made for a property, and a name
        // with methods alone has been refused above.
        v = obj->metaObject()->property(mem.property).read(obj);
    } catch (const KivError& e) {
        rethrowHost(e);
    }
    Value value = fromVariant(v);
    if (args.size() == 0)
        return value;
    if (value.type != VType::Array)
        raise(Err::WrongArgCount, name);
    std::vector<std::int32_t> idx;
    for (const Value& a : args.values)
        idx.push_back(toLong(a));
    return value.arr->items[value.arr->offset(idx)];
}

void hostSet(Interp& in, QObject* obj, const QString& name, Args& args, const Value& value, const Expr* site)
{
    (void)in;
    const Member& mem = findMember(obj, name, site);
    if (args.size() != 0) {
        // A property with arguments (obj.Flags(3) = 31) is written through
        // the method of its name that takes one argument more: the value.
        for (const MethodInfo& m : mem.methods)
            if (m.types.size() == args.size() + 1) {
                // The three lists run parallel and must grow together. The null ref keeps invoke()
                // from writing anything back for the value.
                args.values.push_back(value);
                args.refs.push_back(nullptr);
                args.missing.push_back(false);
                invoke(obj, m, args);
                return;
            }
        raise(Err::NoSuchMember, name);
    }
    if (mem.property < 0)
        raise(Err::NoSuchMember, name);
    const QMetaProperty p = obj->metaObject()->property(mem.property);
    if (!p.isWritable())
        raise(Err::NoSuchMember, name);
    const QVariant v = toVariantOf(value, p.metaType());
    bool ok = false;
    try {
        ok = p.write(obj, v);
    } catch (const KivError& e) {
        rethrowHost(e);
    }
    if (!ok)
        raise(Err::TypeMismatch, name);
}

} // namespace KivScript
