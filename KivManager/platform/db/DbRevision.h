#pragma once

#include <QStringList>
#include <QtGlobal>

#include <string>
#include <vector>

class Database;

// A mark of what an open database holds. Two marks of the same database are
// equal only while nothing was written to it in between: no row, table or
// field changed through its connection, no commit of another connection to
// its file (of this program or of another process), no rollback. Reading
// leaves the mark as it was; closing the database makes every earlier mark
// stale.
struct DbRevision {
    quint64 connection = 0;
    quint64 fileWrites = 0;
    qint64 changes = 0;
    quint64 rollbacks = 0;
    // SQLite's own count of what other connections committed to the file,
    // whoever made them (the program's commit hooks see only its own).
    qint64 outsideCommits = 0;
    bool operator==(const DbRevision&) const = default;
};

// The mark of what `db` holds now; DbErr::ObjectClosed when it is not open.
DbRevision revisionOf(const Database& db);

// The same for some tables of `db` only: it stays while this connection
// writes other tables. It moves with every row, creation, change or drop of
// one of them through the connection, with any commit of another connection
// or process to the file, and with any rollback.
DbRevision revisionOf(const Database& db, const QStringList& tables);

// Some fields of a table, or the whole table when none are named: made once
// and kept, it holds them as the connection counts their writes.
class DbFields {
public:
    explicit DbFields(const QString& table, const QStringList& fields = {});
    const std::string& table() const { return mTable; }
    const std::vector<std::string>& fields() const { return mFields; }

private:
    std::string mTable;
    std::vector<std::string> mFields;
};

// The same for some fields of some tables: besides what moves the mark of
// their tables, a write of one row that a record set's Update (or a write
// of one field by key) makes stays out of it when it sets none of the
// fields asked for and writes no other row with it. Rows added or deleted,
// SQL run on the table and a change of the table itself always count.
DbRevision revisionOf(const Database& db, const std::vector<DbFields>& parts);
