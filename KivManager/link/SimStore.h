#pragma once

// The simulated controller's view of its simulation file: the tables it
// reads and writes, held in memory. Tables are loaded from the file when
// first used; changes are kept in memory and written back in one transaction
// by flush(), which the simulator calls at the end of every message: one
// commit per message, not one per changed field.

#include "SimNum.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

enum class SimFieldType { Text, Boolean, Integer16, Long, Single, Double, Date, Other };

struct SimField {
    QString name;
    SimFieldType type = SimFieldType::Text;
};

class SimTable {
public:
    SimTable(QString name, QVector<SimField> fields);

    const QString& name() const { return mName; }
    const QVector<SimField>& fields() const { return mFields; }
    int fieldCount() const { return int(mFields.size()); }
    // Field names ignore letter case. fieldIndex gives -1 when missing,
    // requireField throws SimFailure.
    int fieldIndex(QStringView name) const;
    int requireField(QStringView name) const;
    // Appends a field; every row gets Null in it. An existing field of that
    // name is an error (SimFailure).
    void addField(const SimField& field);

    int rowCount() const { return int(mRows.size()); }
    // The raw value (an invalid QVariant for Null).
    const QVariant& value(int row, int field) const;
    // The value as text, numbers with "."; Null throws SimFailure.
    QString text(int row, int field) const;
    QString text(int row, QStringView field) const { return text(row, requireField(field)); }
    // Sets a value, converted to the field's type (a text that does not
    // convert throws SimFailure).
    void setValue(int row, int field, const QVariant& value);
    void setText(int row, QStringView field, const QString& value) { setValue(row, requireField(field), value); }
    // Appends a row of Nulls; returns its index.
    int addRow();
    void removeRow(int row);
    // The first row (in table order) whose field holds the number `number`,
    // or -1.
    int findRow(int field, double number) const;
    // The value of a row as a number (a text read with "."), or no value.
    std::optional<double> number(int row, int field) const;

    // A number that changes with every change of the row (never the same
    // for two rows).
    quint64 rowVersion(int row) const { return mRows[row].version; }

    // Change tracking for the store's writer.
    bool isDirty() const { return mDirty; }
    // A number that changes with every change of the table's fields or rows
    // and is never the same for two tables (caches compare it).
    quint64 version() const { return mVersion; }

private:
    friend class SimStore;
    struct Row {
        QVector<QVariant> values;
        qint64 key = -1;            // the row's key in the file's table; -1 not yet written
        bool changed = false;
        QVector<int> changedFields; // set since the last write, each once
        quint64 version = 0;
    };
    QString mName;
    QVector<SimField> mFields;
    QVector<Row> mRows;
    // What the file holds: fields written, rows deleted, table created.
    int mStoredFields = 0;
    QVector<qint64> mDeletedStored; // keys
    bool mStoredTable = false;
    bool mDirty = false;
    quint64 mVersion = 0;
    void touch();

public:
    // For the writer: what changed since the last write.
    bool storedTable() const { return mStoredTable; }
    int storedFieldCount() const { return mStoredFields; }
    // The keys of the written rows deleted since.
    const QVector<qint64>& deletedStoredRows() const { return mDeletedStored; }
    // A row's key in the file's table (the writer's own numbers), -1 for a
    // row not yet written.
    qint64 storedKey(int row) const { return mRows[row].key; }
    void setStoredKey(int row, qint64 key) { mRows[row].key = key; }
    bool rowChanged(int row) const { return mRows[row].changed; }
    // The fields of a row set since the last write.
    const QVector<int>& changedFields(int row) const { return mRows[row].changedFields; }
    // Marks the table as matching the file (after a write, or after loading;
    // the writer has given each row its key).
    void markStored();
};

// Loads tables from, and writes changes to, the simulation file.
class SimStore;
class SimStoreBackend {
public:
    virtual ~SimStoreBackend() = default;
    virtual QStringList tableNames() = 0;
    // The table with its fields and rows in table order; the store marks it
    // stored.
    virtual std::unique_ptr<SimTable> loadTable(const QString& name) = 0;
    // Writes every change of the store in one transaction. Throws on
    // failure, leaving the file as it was.
    virtual void save(SimStore& store) = 0;
    virtual void close() = 0;
};

class SimStore {
public:
    // A store in memory only (tests; nothing is written anywhere).
    SimStore();
    explicit SimStore(std::unique_ptr<SimStoreBackend> backend);
    ~SimStore();
    SimStore(const SimStore&) = delete;
    SimStore& operator=(const SimStore&) = delete;

    QStringList tableNames() const { return mNames; }
    bool hasTable(QStringView name) const;
    // The table, loaded on first use; nullptr when there is none.
    SimTable* table(QStringView name);
    // The same, throwing SimFailure when there is none.
    SimTable& requireTable(QStringView name);
    // A new empty table (an existing one of that name is an error).
    SimTable& createTable(const QString& name, const QVector<SimField>& fields);
    // Drops a table; a missing table is no error.
    void dropTable(QStringView name);

    // One field of the first row of a table, as text (Null, a missing table,
    // field or row throw SimFailure).
    QString readFirst(QStringView table, QStringView field);
    // Sets one field of the first row.
    void writeFirst(QStringView table, QStringView field, const QString& value);

    // Unwritten changes.
    bool isDirty() const;
    // Writes the changes to the file (nothing for a store in memory).
    void flush();
    // Flushes and lets go of the file.
    void close();

    // For the writer.
    const QStringList& droppedTables() const { return mDropped; }
    QVector<SimTable*> loadedTables();
    void markStored();

private:
    SimTable* findTable(QStringView name);

    std::unique_ptr<SimStoreBackend> mBackend;
    QStringList mNames;                                 // tables in file order
    QHash<QString, std::shared_ptr<SimTable>> mLoaded;  // by lower-case name
    QStringList mDropped;                               // dropped since the last write
    // Tables already looked up, by the exact name used (no case folding).
    mutable QVector<std::pair<QString, SimTable*>> mExact;
};
