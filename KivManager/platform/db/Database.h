#pragma once

// The database layer: SQLite files through SQLiteCpp, offering what the
// program's settings files, sequence files, test files and reference
// databases need.
//
//   Database db = Database::create(path);                 // new empty file
//   db.createTable("Segment", {{"Program", FieldType::Integer16},
//                              {"SEG", FieldType::Integer16}, {"FSEG"}});
//   {
//       Transaction t(db);                                 // one commit for many rows
//       Recordset rs = db.openTable("Segment");
//       rs.addNew();
//       rs.setValue("Program", 5);
//       rs.setValue("FSEG", "60");
//       rs.update();
//       t.commit();                                        // else rolled back
//   }
//   Recordset seg = db.openRecordset(Query("Segment").where("Program", 5).orderBy("SEG"));
//   for (; !seg.eof(); seg.moveNext())
//       QString f = seg.text("FSEG");
//
// Rules the layer keeps:
// - Rows come back in insertion order (rowid) unless the query names an order
//   (then that order, ties in insertion order). Fields keep their creation order.
// - Identifiers are always quoted and checked (DbName); values are always bound.
// - Reading a field: a missing field (DbErr::MissingField), a NULL where a value
//   is needed (DbErr::InvalidUseOfNull) and a value that does not convert
//   (DbErr::TypeMismatch / DbErr::Overflow) are distinct KivErrors.
// - Numbers stored in text fields use "." as decimal sign; numbers put into
//   text fields by setValue() are written that way.
// - Opens take an advisory lock on the file: shared for normal opens, sole for
//   exclusive ones, so an exclusive open fails while anyone else holds the file
//   and vice versa (DbErr::FileInUse), within this process and across processes.
//
// Database and Recordset are handles: copies refer to the same open
// connection or record set (like object references). close() closes it for
// every copy; a record set of a closed database is closed too.

#include "DbTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>

class Recordset;
struct DatabaseImpl;
struct RecordsetImpl;

// A record set selection: a table, optional conditions "field = value" joined
// with AND, optional order fields (ascending).
class Query {
public:
    explicit Query(QString table) : mTable(std::move(table)) {}
    Query& where(const QString& field, const QVariant& value)
    {
        mWhere.append({field, value});
        return *this;
    }
    Query& andWhere(const QString& field, const QVariant& value) { return where(field, value); }
    Query& orderBy(const QString& field)
    {
        mOrder.append(field);
        return *this;
    }

    const QString& table() const { return mTable; }
    const QList<QPair<QString, QVariant>>& conditions() const { return mWhere; }
    const QStringList& order() const { return mOrder; }

private:
    QString mTable;
    QList<QPair<QString, QVariant>> mWhere;
    QStringList mOrder;
};

class Database {
public:
    enum OpenFlag {
        ReadWrite = 0,
        ReadOnly = 1,   // no writes through this connection
        Exclusive = 2,  // nobody else may open the file while this one is open
    };
    Q_DECLARE_FLAGS(OpenFlags, OpenFlag)

    Database(); // not open
    ~Database();
    Database(const Database&);
    Database& operator=(const Database&);
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;

    // Creates a new empty database file. Fails with DbErr::AlreadyExists when a
    // file is there (delete it first, see removeFile()), DbErr::FileError when
    // the folder is missing or not writable.
    static Database create(const QString& path);
    // Opens an existing file. A missing file or one that is not a database
    // fails (DbErr::FileError, DbErr::NotADatabase); a file held exclusively
    // by someone else, or any holder when opening exclusively, DbErr::FileInUse.
    static Database open(const QString& path, OpenFlags flags = ReadWrite);
    // A database in memory only (scratch tables); nothing is written to disk.
    static Database createInMemory();

    // Deletes a database file. Fails with DbErr::FileInUse while any
    // connection (of this process or another) has it open, and with
    // DbErr::FileError when it cannot be deleted. A missing file is no error.
    static void removeFile(const QString& path);
    // True while some connection holds the file open.
    static bool isInUse(const QString& path);

    // Rebuilds the file without free pages (compaction). The file must not be
    // open; the old file stays as it was when compaction fails.
    static void compact(const QString& path);

    // Writes a copy of this (open) database to `target` atomically: a
    // temporary file in the target's folder, then a rename over the target. A
    // failure leaves the old target as it was and throws DbErr::FileError.
    void saveCopyAs(const QString& target) const;

    // Password-protected files (test sequence and test plan files). The file is
    // the database image encrypted with a key derived from the password; it is
    // held in memory while open and written back by save().
    //   createProtected: a new empty protected database, saved to `path` at
    //                    once (fails with DbErr::AlreadyExists when a file is there
    //                    unless `replace` is true).
    //   openProtected:   a wrong password gives DbErr::WrongPassword; a damaged
    //                    or truncated file DbErr::DamagedFile; a file of another
    //                    kind DbErr::NotADatabase.
    static Database createProtected(const QString& path, const QString& password, bool replace = false);
    static Database openProtected(const QString& path, const QString& password,
                                  OpenFlags flags = ReadWrite);
    bool isProtected() const;
    // The cost of deriving a key from a password (Argon2id operations and
    // memory in bytes) for files protected from now on; files keep the cost
    // they were written with. Tests lower it to run quickly.
    static void setPasswordHashCost(quint64 opsLimit, quint64 memLimitBytes);
    // Encrypts the current content and replaces the file atomically (for a
    // protected database; an ordinary database writes through and needs no
    // save, for it this does nothing). A failed save leaves the file as it was.
    void save();
    // Saves under another path (a protected database then belongs to it).
    void saveAs(const QString& path);

    // Closes the connection and every record set on it; closing a closed
    // database does nothing. A protected database is not saved by close().
    void close();
    bool isOpen() const;
    QString path() const;
    bool isReadOnly() const;

    // Tables, in creation order (the layer's own bookkeeping tables are hidden).
    QStringList tableNames() const;
    bool tableExists(const QString& table) const;
    // The fields of a table, in creation order; DbErr::TableNotFound when missing.
    FieldList fields(const QString& table) const;
    bool hasField(const QString& table, const QString& field) const;
    // When the table's definition was created or last changed (createTable,
    // addField); DbErr::TableNotFound when missing.
    QDateTime tableLastUpdated(const QString& table) const;

    // Creates a table with the fields in this order; DbErr::AlreadyExists when
    // it is there.
    void createTable(const QString& table, const FieldList& fields);
    // Drops a table; DbErr::TableNotFound when it is missing.
    void dropTable(const QString& table);
    // Drops a table when it exists; true when it did.
    bool dropTableIfExists(const QString& table);
    // True when `table` is there exactly as createTable(table, fields) makes
    // it: the same fields in the same order, of the same types, and nothing
    // else on it (no constraint, index or trigger). Its rows can then be
    // replaced without making the table anew.
    bool isTableMadeAs(const QString& table, const FieldList& fields) const;
    // Adds a field at the end of a table's fields.
    void addField(const QString& table, const FieldDef& field);
    // An index on one field of a table, so that selecting or deleting the
    // rows of one value of it reads only those rows; nothing when the index
    // is there. It goes with its table; tableNames never lists it.
    void ensureIndex(const QString& table, const QString& field);

    // A record set over a whole table, in insertion order, on its first row.
    Recordset openTable(const QString& table);
    // A record set over a selection, on its first row.
    Recordset openRecordset(const Query& query);
    // A record set for adding rows only: it reads no rows when it opens (so it
    // opens at once on a big table) and starts at its end; rows added through
    // it become its rows.
    Recordset openAppendOnly(const QString& table);
    // Every row of a selection in one pass, in the order a record set over it
    // has: the values of all the table's fields, in field order, each as a
    // record set reads it (invalid for a NULL). For whole tables read at
    // once (waveform samples, a simulation file's tables).
    QList<QVariantList> readRows(const Query& query) const;
    // One field of every row of a selection as single-precision values, in
    // one pass, each converted as Recordset::toSingle converts it (with the
    // same errors: a missing field, a NULL, a value that is no number).
    QList<float> readSingles(const Query& query, const QString& field) const;
    // One field of every row of a selection, in one pass, each value as a
    // record set reads it (invalid for a NULL). A missing field fails with
    // DbErr::MissingField.
    QVariantList readField(const Query& query, const QString& field) const;
    // Some fields of every row of a selection, in one pass: each row holds
    // the values of `fields` in that order, each as a record set reads it.
    // A missing field fails with DbErr::MissingField.
    QList<QVariantList> readFields(const Query& query, const QStringList& fields) const;
    // Adds rows to a table through one statement, in one transaction (all of
    // them or none): each row holds the values of `fields` in that order,
    // converted as Recordset::setValue converts them; fields left out are
    // NULL. A row of another length fails with DbErr::TypeMismatch.
    void appendRows(const QString& table, const QStringList& fields, const QList<QVariantList>& rows);
    // Deletes the rows of a selection in one statement; returns how many.
    int deleteRows(const Query& query);
    // Number of rows of a selection.
    int countRows(const Query& query) const;

    // Commits from now on go to a write-ahead log beside the file, which
    // reaches the disk at checkpoints (every thousand pages or so, and at
    // close) instead of at every commit. Each commit stays atomic, and a
    // program that ends mid-write loses nothing: the next open folds the log
    // in. A failure of the machine itself may lose the commits since the
    // last checkpoint, never more, and never leaves a damaged file. For a
    // file the program can rebuild (a session's cache of the controller's
    // settings). Closing folds the log back into one file. Returns false
    // when the file cannot use a log (it then commits as before).
    bool useWriteAheadLog();

    // Transactions (nest through save points). Prefer the Transaction guard.
    void beginTrans();
    void commitTrans();
    void rollback();
    bool inTransaction() const;

    // For the layer's own helpers and benchmarks: the underlying connection.
    struct sqlite3* handle() const;

private:
    explicit Database(std::shared_ptr<DatabaseImpl> impl);
    DatabaseImpl& impl() const;
    Recordset openRecordset(const Query& query, bool appendOnly);
    std::shared_ptr<DatabaseImpl> d;
    friend class Recordset;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(Database::OpenFlags)

// Runs a block of writes in one transaction: committed by commit(), rolled
// back when the guard goes out of scope without it (an exception, an early
// return).
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database mDb;
    bool mDone = false;
};

// Runs a block of reads against one state of the file: SQLite's file locks
// are taken once for the block instead of once per statement, and no commit
// of another connection falls between two of its reads. Inside a
// transaction it adds nothing. For reads only, and never held across
// anything that can wait (a controller exchange): other connections read
// and write the file meanwhile, but do not see this one's writes until it
// ends.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database mDb;
    bool mOpen = false;
};

// A record set: the rows of a table or selection, positioned on one row.
//
// The set of rows is fixed when it is opened (rows added through it are
// appended at its end); field values are read from the file when the record
// set moves, so changes made through another record set are seen.
class Recordset {
public:
    Recordset(); // not set
    ~Recordset();
    Recordset(const Recordset&);
    Recordset& operator=(const Recordset&);
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;

    bool isOpen() const;
    void close(); // also "clearing the variable": the handle becomes not set
    QString tableName() const;

    // Position.
    bool eof() const;
    bool bof() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recordCount() const;
    int absolutePosition() const; // 0-based, -1 off the rows
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void move(int absolutePosition);
    // Moves to the row last added or changed through this record set.
    void moveToLastModified();

    // Fields, in creation order.
    int fieldCount() const;
    QString fieldName(int index) const;
    FieldType fieldType(int index) const;
    FieldList fields() const;
    bool hasField(const QString& field) const;
    int fieldIndex(const QString& field) const; // -1 when missing; names ignore case

    // Reading the current row (while editing: the edited values).
    // value(): the raw value, a null QVariant for NULL; throws MissingField,
    // NoCurrentRecord.
    QVariant value(const QString& field) const;
    QVariant value(int index) const;
    bool isNull(const QString& field) const;
    // text(): numbers as text with "."; NULL -> InvalidUseOfNull.
    QString text(const QString& field) const;
    // textOr(): NULL gives `ifNull` (a missing field still throws).
    QString textOr(const QString& field, const QString& ifNull = QString()) const;
    // Numbers: text fields are read with "." as decimal sign; NULL ->
    // InvalidUseOfNull, not a number -> TypeMismatch, out of range -> Overflow.
    // Whole numbers are rounded half to even.
    double toDouble(const QString& field) const;
    float toSingle(const QString& field) const;
    qint32 toLong(const QString& field) const;
    qint16 toInteger16(const QString& field) const;
    bool toBool(const QString& field) const;
    QDateTime toDate(const QString& field) const;
    QByteArray toBytes(const QString& field) const;

    // Writing. addNew() or edit(), then setValue() per field, then update();
    // cancelUpdate() drops the pending changes. A value is converted to the
    // field's type (text "5" into an integer field, a number into a text
    // field as text with "."); a value that does not convert throws at once.
    void addNew();
    void edit();
    void setValue(const QString& field, const QVariant& value);
    void setValue(int index, const QVariant& value);
    void setNull(const QString& field) { setValue(field, QVariant()); }
    // Typed writes, for storing many rows: the value is kept as given, with
    // no QVariant made for it, when the field holds that kind (text in a
    // Text or Memo field, a whole number in a Byte, Integer16 or Long field
    // within its range, a finite single in a Single field). Any other
    // pairing converts as setValue() does, with the same errors.
    void setText(int index, QStringView text);
    void setInteger(int index, qint64 value);
    void setSingle(int index, float value);
    void update();
    void cancelUpdate();
    bool isEditing() const;
    // Deletes the current row; the position stays on it until the next move.
    void deleteRow();
    // Deletes every row of the set in one transaction.
    void deleteAll();

private:
    friend class Database;
    explicit Recordset(std::shared_ptr<RecordsetImpl> impl);
    RecordsetImpl& impl() const;
    std::shared_ptr<RecordsetImpl> d;
};
