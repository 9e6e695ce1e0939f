#pragma once

#include <QtGlobal>

class Database;

// A mark of what an open database holds. Two marks of the same database are
// equal only while nothing was written to it in between: no row, table or
// field changed through its connection, no commit of another connection of
// the program to its file, no rollback. Reading leaves the mark as it was;
// closing the database makes every earlier mark stale.
struct DbRevision {
    quint64 connection = 0;
    quint64 fileWrites = 0;
    qint64 changes = 0;
    quint64 rollbacks = 0;
    bool operator==(const DbRevision&) const = default;
};

// The mark of what `db` holds now; DbErr::ObjectClosed when it is not open.
DbRevision revisionOf(const Database& db);
