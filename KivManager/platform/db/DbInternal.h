#pragma once

// Internals shared by the database layer's source files.

#include "Database.h"

#include <QHash>
#include <SQLiteCpp/SQLiteCpp.h>
#include <memory>
#include <set>

struct RecordsetImpl;

namespace DbInternal {

[[noreturn]] void fail(long number, const QString& source, const QString& text);
// Turns an SQLite failure into a KivError with a fitting number.
[[noreturn]] void rethrow(const SQLite::Exception& e, const QString& source);
[[noreturn]] void rethrowCode(int sqliteCode, const QString& message, const QString& source);

const char* declaredType(FieldType type);
FieldType typeFromDeclared(const QString& declared);

// Converts a value given by a caller into the form a field of this type holds
// (QString, int, bool, float, double, QDateTime, QByteArray; invalid = NULL).
QVariant toFieldValue(FieldType type, const QVariant& value, const QString& field, const QString& source);
// Reads column `index` of the current result row as a field of this type.
QVariant readColumn(sqlite3_stmt* stmt, int index, FieldType type);
// Binds a field value (as toFieldValue() gives it) to parameter `index` (1-based).
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);
// Binds a value of a WHERE condition: numbers as numbers, text as text.
void bindCondition(sqlite3_stmt* stmt, int index, const QVariant& value);

// Advisory lock on a file (flock): shared or sole, never waiting.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // False when another holder prevents it.
    bool acquire(const QString& path, bool sole);
    // Changes a held lock (false when another holder prevents it).
    bool change(bool sole);
    void release();
    bool held() const { return mFd >= 0; }
    bool sole() const { return mSole; }

private:
    int mFd = -1;
    bool mSole = false;
};

} // namespace DbInternal

// A prepared statement on the raw connection (the connection itself is an
// SQLite::Database). Finalized before the connection closes.
class Stmt {
public:
    Stmt(sqlite3* db, const QString& sql, const QString& source);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return mStmt; }
    // Steps once: true for a row, false when done; throws on failure.
    bool step(const QString& source);
    void reset();

private:
    sqlite3* mDb = nullptr;
    sqlite3_stmt* mStmt = nullptr;
};

struct ProtectedKey; // key material of a password-protected file (DbProtected.cpp)

struct DatabaseImpl {
    std::unique_ptr<SQLite::Database> db;
    QString path;
    bool readOnly = false;
    bool exclusive = false;
    bool memory = false;
    std::shared_ptr<ProtectedKey> key; // set for a password-protected database
    DbInternal::FileLock lock;
    int transDepth = 0;
    std::set<RecordsetImpl*> recordsets;
    QHash<QString, std::shared_ptr<Stmt>> statements;
    QHash<QString, FieldList> fieldCache; // lower-case table name -> fields

    ~DatabaseImpl();
    void close();
    SQLite::Database& conn(const QString& source);
    // A prepared statement for this SQL text, kept for reuse until close();
    // use it through a StatementUse so it is reset afterwards.
    Stmt& statement(const QString& sql, const QString& source);
    void schemaChanged() { fieldCache.clear(); }
    void ensureWritable(const QString& source) const;
    void ensureMetaTable();
    void touchTable(const QString& table, bool created);
};

// Resets a statement (and its bindings) when a scope ends.
struct StatementUse {
    Stmt& s;
    explicit StatementUse(Stmt& st) : s(st) {}
    ~StatementUse() { s.reset(); }
    sqlite3_stmt* operator->() const { return s.get(); }
    sqlite3_stmt* get() const { return s.get(); }
};
