#pragma once

// Bulk writes of plain numbers, for tables of many rows of one value each
// (a waveform's 1024 samples), and copies of such tables from one database
// file into another without the values leaving SQLite.

#include "Database.h"

#include <span>
#include <vector>

class QString;

// Adds one row per value to a table, the value in `field` and every other
// field NULL: prepared statements of many rows each, each value bound as a
// number, in one transaction (all rows or none). Each value is stored as
// Recordset::setSingle stores it; a value a field cannot hold (infinite,
// NaN) fails with setSingle's error and adds nothing.
void AppendSingles(Database& db, const QString& table, const QString& field, std::span<const float> values);

// Another database file opened inside a connection, so that the
// connection's statements read its tables (CopySingles). The file is opened
// for reading only and must exist. It takes no advisory lock (see
// Database::open): it is for a file the program itself holds open on
// another connection. While it is open the connection does not wait for
// SQLite's locks held by others, so a file that another connection is
// writing fails at once instead of after the usual wait. Open it outside a
// transaction; it is closed when this ends, which must come after the
// transaction that read it has ended (declare it before the transaction).
// A failure throws KivError (FileInUse while a transaction is open, the
// engine's error when the file cannot be opened).
class AttachedFile {
public:
    AttachedFile(Database& db, const QString& path);
    ~AttachedFile();
    AttachedFile(const AttachedFile&) = delete;
    AttachedFile& operator=(const AttachedFile&) = delete;

    // The connection it is open in.
    const Database& database() const { return mDb; }

private:
    Database mDb;
    int mBusyTimeout = 0; // the connection's own, given back at the end
};

// Copies field `fromField` of every row of table `fromTable` of an attached
// file, in insertion order, into field `field` of new rows of `table` of
// the connection's own database (every other field NULL), each value
// stored as AppendSingles stores that value taken as a single. Every value
// must be a number within a single's range and the table must hold exactly
// `rows` rows: otherwise (and on any other failure) nothing is added and
// KivError is thrown. Returns the values as singles, in row order.
std::vector<float> CopySingles(Database& db, const QString& table, const QString& field, const AttachedFile& from,
                               const QString& fromTable, const QString& fromField, qsizetype rows);
