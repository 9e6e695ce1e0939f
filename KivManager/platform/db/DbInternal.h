#pragma once

// Internals shared by the database layer's source files.

#include "Database.h"
#include "DbRevision.h"

#include <QHash>
#include <atomic>
#include <SQLiteCpp/SQLiteCpp.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct RecordsetImpl;

namespace DbInternal {

[[noreturn]] void fail(long number, const QString& source, const QString& text);
// Turns an SQLite failure into a KivError with a fitting number.
[[noreturn]] void rethrow(const SQLite::Exception& e, const QString& source);
[[noreturn]] void rethrowCode(int sqliteCode, const QString& message, const QString& source);
// Any name in SQL quotes, an embedded quote doubled (for names read from a
// file's own schema).
QString quotedAny(const QString& name);

const char* declaredType(FieldType type);
FieldType typeFromDeclared(const QString& declared);

// Converts a value given by a caller into the form a field of this type holds
// (QString, int, bool, float, double, QDateTime, QByteArray; invalid = NULL).
QVariant toFieldValue(FieldType type, const QVariant& value, const QString& field, const QString& source);
// Reads column `index` of the current result row as a field of this type.
QVariant readColumn(sqlite3_stmt* stmt, int index, FieldType type);
// Binds a field value (as toFieldValue() gives it) to parameter `index` (1-based).
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value);
// The same, for text and bytes without a copy: `keep` holds the bytes and must
// live until the statement is reset.
void bindValueKept(sqlite3_stmt* stmt, int index, const QVariant& value, QByteArray& keep);
// Binds a value of a WHERE condition: numbers as numbers, text as text.
void bindCondition(sqlite3_stmt* stmt, int index, const QVariant& value);

// Database files the program built whole and put in place itself
// (ReplacingFile::createDatabase, then commit()). Opening one that nobody
// changed since needs no page-by-page check for damage: any write, by this
// program or another, gives it another identity (size, times, inode).
void rememberBuiltFile(const QString& path);
bool isBuiltFileUnchanged(const QString& path);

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

// What the layer knows about one table: its fields and the SQL texts that
// record sets use on it. Built once per table and schema state.
struct TableInfo {
    QString name;
    std::string writesKey;          // the name as the connection counts its row writes (lower case)
    FieldList fields;
    QStringList names;              // field names, in order
    std::vector<std::string> fieldKeys; // the same as the connection counts writes of them (lower case)
    QString quotedName;
    QString columnsSql;             // every field, quoted, in order ("a", "b")
    QString selectRowSql;           // all fields of one row by rowid
    QString deleteRowSql;
    mutable QHash<QByteArray, QString> insertSql; // per set of given fields
    mutable QHash<QByteArray, QString> updateSql; // per set of changed fields
    // Prepared statements of this table, owned by the connection's statement
    // cache (so they end when it closes): one row by rowid, the last insert.
    mutable std::weak_ptr<Stmt> selectRowStmt;
    mutable QByteArray lastInsertMask;
    mutable std::weak_ptr<Stmt> lastInsertStmt;
    // Writes by key: one UPDATE per field, the INSERT of a whole row, the
    // DELETE of one row.
    mutable QList<std::weak_ptr<Stmt>> updateFieldStmts;
    mutable std::weak_ptr<Stmt> insertRowStmt;
    mutable std::weak_ptr<Stmt> deleteRowStmt;
    // The SELECTs of selections on this table, by what they read and select
    // (see keptSelection in Recordset.cpp): made and their names checked on
    // first use, so a selection asked for again neither builds nor checks
    // its text. They go with the description, when the table changes.
    struct Selection {
        QString sql;
        QList<int> columns; // the fields read, by index, where some are chosen
        mutable std::weak_ptr<Stmt> stmt;
        // What it read last for a few sets of condition values (each row's
        // key where it reads them, the rows), newest first, and the table's
        // mark taken before the first of them: asked for again with the
        // same values while the mark stays, it is answered from these
        // without reading the file.
        struct Read {
            QVariantList values;
            QList<qint64> keys;
            QList<QVariantList> rows;
        };
        mutable std::optional<DbRevision> readMark;
        mutable QList<Read> reads;
    };
    mutable QHash<QString, Selection> selections;

    // Field lookup: the exact spelling first, then ignoring case. A plain scan
    // beats hashing for the few dozen fields a table has.
    int indexOf(const QString& field) const
    {
        const qsizetype n = names.size();
        for (qsizetype i = 0; i < n; ++i)
            if (names[i].size() == field.size() && names[i] == field)
                return int(i);
        for (qsizetype i = 0; i < n; ++i)
            if (names[i].compare(field, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
};

struct ProtectedKey; // key material of a password-protected file (DbProtected.cpp)

struct DatabaseImpl {
    std::unique_ptr<SQLite::Database> db;
    QString path;
    bool readOnly = false;
    bool exclusive = false;
    bool memory = false;
    bool writeAheadLog = false; // folded back into the file at close
    std::shared_ptr<ProtectedKey> key; // set for a password-protected database
    DbInternal::FileLock lock;
    int transDepth = 0;
    std::set<RecordsetImpl*> recordsets;
    QHash<QString, std::shared_ptr<Stmt>> statements;
    QHash<QString, std::shared_ptr<const TableInfo>> tables; // lower-case table name -> description

    // What record sets compare to know that the rows they read are still
    // what the file holds: the commits and rollbacks on the file by any
    // connection of this program, this connection's changed rows, and its
    // rollbacks to save points.
    struct DataVersion {
        quint64 fileWrites = 0;
        qint64 changes = 0;
        quint64 rollbacks = 0;
        bool operator==(const DataVersion&) const = default;
    };
    std::shared_ptr<std::atomic<quint64>> fileWrites;
    quint64 rollbacks = 0;
    // A number no other connection of the program had (a new one when this
    // one closes): what a revision mark is known by.
    quint64 serial = nextSerial();
    static quint64 nextSerial();
    // This connection's own commits and rollbacks, and per table (lower
    // case) the rows it wrote and the times the layer created, changed or
    // dropped it: what a table's revision mark is made of.
    quint64 ownCommits = 0;
    quint64 ownRollbacks = 0;
    std::unordered_map<std::string, quint64> tableWrites;
    std::string lastWrittenTable;        // as SQLite named it
    quint64* lastTableWrites = nullptr;  // its counter
    const std::string* lastTableKey = nullptr; // and its name as counted
    void tableWritten(const char* table);
    void tableWritten(const QString& table) { tableWritten(table.toUtf8().constData()); }
    // Of those rows, per table, the ones a one-row UPDATE of some fields
    // wrote and nothing else with it (no trigger, no cascade), and per
    // field (lower case) how often such a write set it: a mark of some
    // fields of a table stays while only other fields are written so.
    // Counted only for the tables such a mark was taken of (from the first
    // one on; before it, every write counts for the whole table).
    struct FieldWrites {
        quint64 rows = 0;
        std::unordered_map<std::string, quint64> fields;
    };
    std::unordered_map<std::string, FieldWrites> fieldWrites;
    // The one-row UPDATE of some fields running now: the row hook notes
    // what it sees while it runs.
    struct RowUpdate {
        const std::string* table = nullptr; // lower case
        qint64 rowid = 0;
        int rowWrites = 0;   // every row written while it ran, of any table
        bool thisRow = false; // its own row was among them
    };
    RowUpdate* rowUpdate = nullptr;
    void rowWritten(int op, const char* table, qint64 rowid);
    // Runs `step`, the one-row UPDATE of row `rowid` of `info` that sets
    // the fields whose `set` entry is true (all of `info`'s fields' size);
    // when it wrote that row and nothing else, the write is counted by
    // those fields.
    template <class Step, class Set>
    void updateRow(const TableInfo& info, qint64 rowid, Set set, Step step);
    // Counts the connection's commits and rollbacks with the file's; run
    // once the connection is made.
    void watchWrites();
    DataVersion dataVersion() const;
    // SQLite's data version of the file as this connection sees it.
    qint64 outsideCommits();
    // The mark of one table now (as revisionOf gives it for that table).
    DbRevision tableMark(const TableInfo& info);
    // The open connection behind a handle (for the layer's free functions).
    static DatabaseImpl& of(const Database& db);

    ~DatabaseImpl();
    void close();
    SQLite::Database& conn(const QString& source);
    // A prepared statement for this SQL text, kept for reuse until close();
    // use it through a StatementUse so it is reset afterwards.
    Stmt& statement(const QString& sql, const QString& source);
    std::shared_ptr<Stmt> sharedStatement(const QString& sql, const QString& source);
    // Every table's description may have changed (a rollback), or one's.
    void schemaChanged() { tables.clear(); }
    void tableChanged(const QString& table) { tables.remove(table.toLower()); }
    // A table this connection has just created with these fields.
    void tableCreated(const QString& table, const FieldList& fields);
    // The description of a table; DbErr::TableNotFound when it is missing.
    std::shared_ptr<const TableInfo> tableInfo(const QString& table, const QString& source);
    void ensureWritable(const QString& source) const;
    // Refuses a file whose tables or fields have names the layer cannot use,
    // naming the first one; run when a file is opened.
    void requireUsableNames(const QString& fileTitle, const QString& source);
    void ensureMetaTable();
    void touchTable(const QString& table, bool created);
};

template <class Step, class Set>
void DatabaseImpl::updateRow(const TableInfo& info, qint64 rowid, Set set, Step step)
{
    const auto watched = fieldWrites.empty() ? fieldWrites.end() : fieldWrites.find(info.writesKey);
    if (watched == fieldWrites.end()) {
        step();
        return;
    }
    RowUpdate update;
    update.table = &info.writesKey;
    update.rowid = rowid;
    rowUpdate = &update;
    struct Done {
        DatabaseImpl& db;
        ~Done() { db.rowUpdate = nullptr; }
    } done{*this};
    step();
    rowUpdate = nullptr;
    if (update.rowWrites != 1 || !update.thisRow)
        return; // counted as a write of the whole table
    FieldWrites& w = watched->second;
    ++w.rows;
    for (size_t k = 0; k < info.fieldKeys.size(); ++k)
        if (set(int(k)))
            ++w.fields[info.fieldKeys[k]];
}

// Resets a statement (and its bindings) when a scope ends.
struct StatementUse {
    Stmt& s;
    explicit StatementUse(Stmt& st) : s(st) {}
    ~StatementUse() { s.reset(); }
    sqlite3_stmt* operator->() const { return s.get(); }
    sqlite3_stmt* get() const { return s.get(); }
};
