#pragma once

// Basic types of the database layer: field types, field definitions, the
// error numbers the layer raises, and the rules for table and field names.

#include <QList>
#include <QString>
#include <QVariant>

// The field types a table can have. Each maps to one declared SQLite type so
// that a table's fields read back with the type they were created with.
enum class FieldType {
    Text,       // short text                       ("TEXT")
    Memo,       // long text (rich text and the like) ("LONGTEXT")
    Boolean,    // yes/no, stored 0/1               ("BOOLINT")
    Byte,       // 0..255                           ("TINYINT")
    Integer16,  // -32768..32767                    ("SMALLINT")
    Long,       // 32-bit integer                   ("INTEGER")
    Single,     // IEEE single precision            ("FLOAT")
    Double,     // IEEE double precision            ("DOUBLE")
    Date,       // date and time, local, no zone    ("DATETIME"; ISO text)
    LongBinary, // bytes (pictures)                 ("BLOB")
};

// One field of a table: its name and type.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;

    FieldDef() = default;
    FieldDef(QString n, FieldType t = FieldType::Text) : name(std::move(n)), type(t) {}
    bool operator==(const FieldDef&) const = default;
};
using FieldList = QList<FieldDef>;

// Error numbers of the database layer (KivError::number()). They follow the
// numbers the classic desktop database engines used, so a message box shows a
// familiar number; the source names the failing operation.
namespace DbErr {
constexpr long TypeMismatch = 13;       // a value that does not convert ("Type mismatch")
constexpr long Overflow = 6;            // a number outside the field's range
constexpr long InvalidUseOfNull = 94;   // a NULL read where a value is needed
constexpr long NoCurrentRecord = 3021;  // the record set stands on no row (BOF/EOF)
constexpr long RecordDeleted = 3167;    // the current row was deleted
constexpr long AlreadyExists = 3010;    // table or database already exists
constexpr long FileInUse = 3045;        // file held by another (exclusive) open
constexpr long InvalidName = 3125;      // a table or field name that is not allowed
constexpr long TableNotFound = 3078;    // no such table
constexpr long NotUpdatable = 3027;     // read-only database or record set
constexpr long UpdateWithoutEdit = 3020;// Update without AddNew or Edit
constexpr long MissingField = 3265;     // no field of that name ("Item not found in this collection.")
constexpr long WrongPassword = 3031;    // "Not a valid password."
constexpr long NotADatabase = 3343;     // a file of another kind ("Unrecognized database format")
constexpr long DamagedFile = 3049;      // a truncated or damaged file
constexpr long FileError = 3051;        // the file could not be opened, written or replaced
constexpr long ObjectClosed = 3420;     // the database or record set has been closed
constexpr long EngineError = 3146;      // any other failure reported by SQLite
} // namespace DbErr

// Names of tables and fields.
//
// Every identifier the layer puts into SQL is quoted, and every value is a
// bound parameter. On top of that every name is checked against the naming
// rule below before it reaches SQL, so a name that comes from outside (a
// controller reply, a file, a console line) cannot carry SQL with it.
//
// A name is 1 to 64 characters long, does not begin with a blank, and holds
// no control character and none of  " ' [ ] ` ! . ; \  . Letters, digits,
// blanks and other punctuation (":", "-", "_", "/", "#", "%", "(", ")", ...)
// are fine, so "CURR:LIM" and "Freq Lim Min" are valid names.
namespace DbName {
bool isValid(const QString& name);
// Throws KivError(DbErr::InvalidName) naming `what` ("table", "field") when
// the name breaks the rule.
void require(const QString& name, const char* what = "name");
// The name in SQL quotes ("name"); the name must be valid.
QString quoted(const QString& name);
} // namespace DbName
