// Names, errors, value conversions, statements and file locks of the
// database layer.

#include "DbInternal.h"
#include "NumberText.h"
#include "KivError.h"

#include <QFile>
#include <QMutex>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------- names

namespace DbName {

// Supplies what the rest of the database layer builds on: name rules, error numbers, value
// conversion, prepared statements, file locks and a memory of files the program built. A value
// from a caller passes through toFieldValue, which checks it against the field's type, then
// bindValue and Stmt::step; readColumn turns the stored result back. SQLite failures go through
// rethrowCode, which picks the DbErr number of the KivError. The only changing state shared
// between callers is the table of built files, guarded by a mutex.
bool isValid(const QString& name)
{
    // The length counts UTF-16 units, so 64 pass and 65 do not. A leading space is refused, a
    // trailing one is not.
    if (name.isEmpty() || name.size() > 64 || name.front() == QLatin1Char(' '))
        return false;
    for (QChar c : name) {
        // Format characters such as a zero-width space are invisible and would let two different
        // names look alike. The surrogate test shuts out everything beyond U+FFFF, emoji for
        // instance, because the loop sees such a character as two halves.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format || c.isSurrogate())
            return false;
        switch (c.unicode()) {
        case '"': case '\'': case '[': case ']': case '`': case '!': case '.': case ';': case '\\':
            return false;
        default:
            break;
        }
    }
    return true;
}

void require(const QString& name, const char* what)
{
    if (!isValid(name)) {
        // The refused name may be very long or hold control characters, so it is cut and made
        // printable first: a line break between a and b is shown as "a?b".
        QString shown = name.left(80);
        for (QChar& c : shown)
            if (c.unicode() < 0x20)
                c = QLatin1Char('?');
        throw KivError(DbErr::InvalidName, QStringLiteral("Database"),
                       QStringLiteral("\"%1\" is not a valid %2 name.").arg(shown, QLatin1String(what)));
    }
}

QString quoted(const QString& name)
{
    // A name that passes holds no double quote, so the doubling in quotedAny only matters for
    // names read from a file.
    require(name);
    return DbInternal::quotedAny(name);
}

} // namespace DbName

namespace DbInternal {

// Makes no check of its own. The name a"b comes out as "a""b".
QString quotedAny(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

void fail(long number, const QString& source, const QString& text)
{
    throw KivError(number, source, text);
}

void rethrowCode(int code, const QString& message, const QString& source)
{
    long number = DbErr::EngineError;
    // Extended codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and 266 &
    // 0xFF is 10, SQLITE_IOERR. Codes not listed, such as a constraint or syntax error, stay
    // EngineError.
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        number = DbErr::FileInUse;
        break;
    case SQLITE_READONLY:
        number = DbErr::NotUpdatable;
        break;
    case SQLITE_NOTADB:
        number = DbErr::NotADatabase;
        break;
    case SQLITE_CORRUPT:
        number = DbErr::DamagedFile;
        break;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_PERM:
        number = DbErr::FileError;
        break;
    case SQLITE_TOOBIG:
        number = DbErr::Overflow;
        break;
    default:
        break;
    }
    throw KivError(number, source, message);
}

void rethrow(const SQLite::Exception& e, const QString& source)
{
    rethrowCode(e.getErrorCode(), QString::fromUtf8(e.what()), source);
}

// ---------------------------------------------------------------- types

const char* declaredType(FieldType type)
{
    // typeFromDeclared finds a type again by these exact texts, so they must stay distinct, and
    // changing one would make fields declared with the old text read as another type.
    switch (type) {
    case FieldType::Text: return "TEXT";
    case FieldType::Memo: return "LONGTEXT";
    // The INT in this name gives the column integer affinity in SQLite.
    case FieldType::Boolean: return "BOOLINT";
    case FieldType::Byte: return "TINYINT";
    case FieldType::Integer16: return "SMALLINT";
    case FieldType::Long: return "INTEGER";
    case FieldType::Single: return "FLOAT";
    case FieldType::Double: return "DOUBLE";
    case FieldType::Date: return "DATETIME";
    case FieldType::LongBinary: return "BLOB";
    }
    return "TEXT";
}

// The layer's own names are compared whole before any part of a name is looked for. Otherwise
// BOOLINT, TINYINT and SMALLINT would all match INT and come back as Long.
FieldType typeFromDeclared(const QString& declared)
{
    const QString t = declared.trimmed().toUpper();
    static const FieldType all[] = {FieldType::Text, FieldType::Memo, FieldType::Boolean, FieldType::Byte,
                                    FieldType::Integer16, FieldType::Long, FieldType::Single,
                                    FieldType::Double, FieldType::Date, FieldType::LongBinary};
    for (FieldType f : all)
        if (t == QLatin1String(declaredType(f)))
            return f;
    // A file made elsewhere: go by SQLite's affinity rules.
    if (t.contains(QLatin1String("INT")))
        return FieldType::Long;
    // The order of these tests decides names that fit several: "FLOATING POINT" has already become
    // Long through the INT in POINT, as in SQLite. VARCHAR(20) ends here as Text.
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB")) || t.contains(QLatin1String("TEXT")))
        return FieldType::Text;
    if (t.isEmpty() || t.contains(QLatin1String("BLOB")))
        return FieldType::LongBinary;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return FieldType::Double;
    // SQLite has no affinity for dates; this test is an addition, so that TIMESTAMP becomes Date.
    // What is left, such as DECIMAL(10,2), becomes Double.
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return FieldType::Date;
    return FieldType::Double;
}

namespace {

[[noreturn]] void mismatch(const QString& field, const QVariant& v, const QString& source)
{
    QString shown = v.toString().left(40);
    fail(DbErr::TypeMismatch, source,
         QStringLiteral("Type mismatch: \"%1\" does not fit field \"%2\".").arg(shown, field));
}

[[noreturn]] void overflow(const QString& field, const QString& source)
{
    fail(DbErr::Overflow, source, QStringLiteral("Overflow: the value does not fit field \"%1\".").arg(field));
}

// Bool is left out on purpose: toFieldValue writes it as "True" or "False" in text fields, and
// numberOf handles it by itself.
bool isNumberType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

QString numberText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Float:
        return KivText::singleText(v.toFloat());
    case QMetaType::Double:
        return KivText::doubleText(v.toDouble());
    // Unsigned types go apart because a value above 9223372036854775807 does not fit the signed
    // conversion of the default case.
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
        return QString::number(v.toULongLong());
    default:
        return QString::number(v.toLongLong());
    }
}

// Text counts as a number only when parseInvariant accepts it. Dates and other types end in a
// mismatch.
double numberOf(const QVariant& v, const QString& field, const QString& source)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (isNumberType(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        if (auto d = KivText::parseInvariant(v.toString()))
            return *d;
    }
    mismatch(field, v, source);
}

// Used for writing dates; Qt::ISODateWithMs reads it back, milliseconds included. It carries no
// time zone, so a stored date is read as local time.
const char* isoFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

} // namespace

QVariant toFieldValue(FieldType type, const QVariant& value, const QString& field, const QString& source)
{
    // An invalid QVariant stands for NULL. A null string or byte array is let through as a value,
    // so that empty text in a text field is not stored as NULL.
    if (!value.isValid()
        || (value.isNull() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray))
        return QVariant();
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        if (value.typeId() == QMetaType::QString)
            return value;
        if (isNumberType(value))
            return numberText(value);
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QLatin1String(isoFormat));
        if (value.canConvert<QString>())
            return value.toString();
        mismatch(field, value, source);
    case FieldType::Boolean: {
        // The words are tried first, in any case and with spaces around them. Other text has to be
        // a number: "2" gives true, "0" gives false, "maybe" a mismatch.
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return true;
            if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return false;
        }
        return numberOf(value, field, source) != 0;
    }
    case FieldType::Byte:
    case FieldType::Integer16:
    case FieldType::Long: {
        // Rounding comes before the range test, so 255.4 still fits a Byte as 255, while 255.6
        // becomes 256 and overflows.
        double d = KivText::roundHalfEven(numberOf(value, field, source));
        double lo = type == FieldType::Byte ? 0 : type == FieldType::Integer16 ? -32768.0 : -2147483648.0;
        double hi = type == FieldType::Byte ? 255 : type == FieldType::Integer16 ? 32767.0 : 2147483647.0;
        // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
        // refused too. Converting it to int would be undefined.
        if (!(d >= lo && d <= hi))
            overflow(field, source);
        return int(d);
    }
    case FieldType::Single: {
        double d = numberOf(value, field, source);
        // SQLite keeps no NaN (it would store NULL): refuse it like any value
        // the field cannot hold.
        if (std::isnan(d))
            mismatch(field, value, source);
        // Compared as double, before narrowing: 1e39 is above the float maximum of about 3.4e38
        // and overflows, and so does infinity.
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            overflow(field, source);
        return float(d);
    }
    case FieldType::Double: {
        const double d = numberOf(value, field, source);
        if (std::isnan(d))
            mismatch(field, value, source);
        return d;
    }
    case FieldType::Date: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime)
            dt = value.toDateTime();
        else if (value.typeId() == QMetaType::QDate)
            dt = value.toDate().startOfDay();
        else if (value.typeId() == QMetaType::QString)
            dt = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
        // Also reached with dt never set, for a number for instance, and for text that is not in
        // ISO form.
        if (!dt.isValid())
            mismatch(field, value, source);
        return dt;
    }
    case FieldType::LongBinary:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        if (value.typeId() == QMetaType::QString)
            return value.toString().toUtf8();
        mismatch(field, value, source);
    }
    return QVariant();
}

QVariant readColumn(sqlite3_stmt* stmt, int index, FieldType type)
{
    // SQLite lets a column hold values of another kind than declared, so the stored kind decides
    // along with the field type. A value that does not fit is returned in its own form, not
    // refused: text in a Long field comes back as a string. The kind must be read before asText,
    // because a conversion makes it undefined.
    const int kind = sqlite3_column_type(stmt, index);
    if (kind == SQLITE_NULL)
        return QVariant();
    auto asText = [&] {
        // The text is fetched before its length, since the fetch may convert the value and
        // sqlite3_column_bytes then counts the converted bytes.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        return QString::fromUtf8(p, sqlite3_column_bytes(stmt, index));
    };
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        // Formatted the way numberText does it, so a number reads the same here as one converted
        // on writing.
        if (kind == SQLITE_FLOAT)
            return KivText::doubleText(sqlite3_column_double(stmt, index));
        return asText();
    case FieldType::Boolean:
        if (kind == SQLITE_INTEGER)
            return sqlite3_column_int64(stmt, index) != 0;
        return asText();
    case FieldType::Byte:
    case FieldType::Integer16:
    case FieldType::Long:
        if (kind == SQLITE_INTEGER) {
            qint64 v = sqlite3_column_int64(stmt, index);
            // Another program may have stored a wider number: 3000000000 does not fit int and is
            // returned as qint64.
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return int(v);
            return v;
        }
        if (kind == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, index);
        return asText();
    case FieldType::Single:
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return float(sqlite3_column_double(stmt, index));
        return asText();
    case FieldType::Double:
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_column_double(stmt, index);
        return asText();
    case FieldType::Date: {
        QString t = asText();
        QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        // Text that is no ISO date is handed on unchanged, so callers must expect a string from a
        // Date field.
        if (dt.isValid())
            return dt;
        return t;
    }
    case FieldType::LongBinary: {
        const void* p = sqlite3_column_blob(stmt, index);
        // Copies the bytes, because SQLite's pointer ends with the next step or reset.
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(stmt, index));
    }
    }
    return QVariant();
}

// Expects a value as toFieldValue gives it. Types without a case of their own, such as UInt or
// Short, are bound as text, which is why conditions go through bindCondition.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    int rc = SQLITE_OK;
    if (!value.isValid()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
            rc = sqlite3_bind_int(stmt, index, value.toInt());
            break;
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
            break;
        case QMetaType::Float:
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, index, value.toDouble());
            break;
        case QMetaType::QDateTime: {
            const QByteArray u = value.toDateTime().toString(QLatin1String(isoFormat)).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes; u is gone before the statement runs.
            rc = sqlite3_bind_text64(stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = value.toString().toUtf8();
            rc = sqlite3_bind_text64(stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        rethrowCode(rc, QString::fromUtf8(sqlite3_errstr(rc)), QStringLiteral("Database"));
}

// SQLite keeps only a pointer into `keep`, so each parameter needs its own and it must not be
// changed while the statement runs. Values other than text and bytes go to bindValue and leave it
// untouched.
void bindValueKept(sqlite3_stmt* stmt, int index, const QVariant& value, QByteArray& keep)
{
    int rc;
    if (value.typeId() == QMetaType::QString) {
        keep = value.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt, index, keep.constData(), sqlite3_uint64(keep.size()), SQLITE_STATIC, SQLITE_UTF8);
    } else if (value.typeId() == QMetaType::QByteArray) {
        keep = value.toByteArray();
        rc = sqlite3_bind_blob64(stmt, index, keep.constData(), sqlite3_uint64(keep.size()), SQLITE_STATIC);
    } else {
        bindValue(stmt, index, value);
        return;
    }
    if (rc != SQLITE_OK)
        rethrowCode(rc, QString::fromUtf8(sqlite3_errstr(rc)), QStringLiteral("Database"));
}

// Turns the integer types that bindValue would send as text into numbers first, because SQLite
// does not treat the number 5 and the text '5' as equal unless a column's affinity converts one.
// ULongLong goes as a double, since its upper half exceeds SQLite's signed 64-bit integers.
void bindCondition(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (value.typeId() == QMetaType::Short || value.typeId() == QMetaType::UShort
        || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::Long
        || value.typeId() == QMetaType::ULong || value.typeId() == QMetaType::SChar
        || value.typeId() == QMetaType::UChar || value.typeId() == QMetaType::Char)
        bindValue(stmt, index, QVariant(value.toLongLong()));
    else if (value.typeId() == QMetaType::ULongLong)
        bindValue(stmt, index, QVariant(double(value.toULongLong())));
    else
        bindValue(stmt, index, value);
}

// ---------------------------------------------------------------- built files

namespace {

// ctime moves with every change to the file and cannot be set back by ordinary calls, so a rewrite
// that keeps the size and restores mtime is still noticed. Device and inode reveal another file
// under the same name.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileIdentity& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

QMutex gBuiltMutex;
// Keyed by the path text as given, so both functions below must get the same spelling of a path.
QHash<QString, FileIdentity> gBuilt;

} // namespace

// Records the file as it is at this moment, so the call belongs after the last write to it. If the
// file cannot be examined, an older entry is dropped.
void rememberBuiltFile(const QString& path)
{
    const auto id = identityOf(path);
    QMutexLocker hold(&gBuiltMutex);
    if (id)
        gBuilt.insert(path, *id);
    else
        gBuilt.remove(path);
}

bool isBuiltFileUnchanged(const QString& path)
{
    const auto id = identityOf(path);
    QMutexLocker hold(&gBuiltMutex);
    const auto it = gBuilt.constFind(path);
    if (it == gBuilt.constEnd())
        return false;
    if (id && *id == *it)
        return true;
    // A missing or changed file is forgotten for good; only rememberBuiltFile can bring it back.
    // The iterator is still valid because the mutex has been held since the lookup.
    gBuilt.erase(it);
    return false;
}

// ---------------------------------------------------------------- locks

bool FileLock::acquire(const QString& path, bool sole)
{
    // Gives up its own lock first, since flock would count the new descriptor as a rival of the
    // old one. After a refusal nothing is held.
    release();
    // Reading rights are enough for flock, even for a sole lock. O_CLOEXEC keeps started programs
    // from inheriting the descriptor and with it the lock.
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // nothing to lock (a new file is locked once it exists)
    if (::flock(fd, (sole ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    mSole = sole;
    return true;
}

// Works on the descriptor already open, so flock converts the lock and does not compete with it.
// With nothing held it reports success and changes nothing; held() tells the two apart.
bool FileLock::change(bool sole)
{
    if (mFd < 0)
        return true;
    if (::flock(mFd, (sole ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return false;
    mSole = sole;
    return true;
}

void FileLock::release()
{
    if (mFd >= 0) {
        ::flock(mFd, LOCK_UN);
        ::close(mFd);
        // Makes a second release, such as the destructor's, do nothing. mSole keeps its last value
        // and only means something while held() is true.
        mFd = -1;
    }
}

} // namespace DbInternal

// ---------------------------------------------------------------- statements

Stmt::Stmt(sqlite3* db, const QString& sql, const QString& source) : mDb(db)
{
    const QByteArray u = sql.toUtf8();
    // Only the first statement in the text is compiled; the null last argument drops whatever
    // follows it.
    int rc = sqlite3_prepare_v2(db, u.constData(), int(u.size()), &mStmt, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        // The destructor does not run when a constructor throws, so the cleanup is done here,
        // after the message has been copied out of the connection.
        sqlite3_finalize(mStmt);
        mStmt = nullptr;
        DbInternal::rethrowCode(rc, msg, source);
    }
}

Stmt::~Stmt()
{
    sqlite3_finalize(mStmt);
}

bool Stmt::step(const QString& source)
{
    int rc = sqlite3_step(mStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message belongs to the connection and may be replaced by its next call, so it is copied
    // before the reset. The reset leaves a kept statement ready for another use after the
    // exception.
    QString msg = QString::fromUtf8(sqlite3_errmsg(mDb));
    sqlite3_reset(mStmt);
    DbInternal::rethrowCode(rc, msg, source);
}

// The parameters keep their last values, so a caller that left one out would run the statement
// with the value of an earlier use.
void Stmt::reset()
{
    // Every use binds all parameters, so the bindings need no clearing.
    sqlite3_reset(mStmt);
}
