#include "SimDbBackend.h"

#include "DbRowKeys.h"

#include <sqlite3.h>

namespace {

SimFieldType toSim(FieldType t)
{
    switch (t) {
    case FieldType::Text:
    case FieldType::Memo: return SimFieldType::Text;
    case FieldType::Boolean: return SimFieldType::Boolean;
    case FieldType::Byte:
    case FieldType::Integer16: return SimFieldType::Integer16;
    case FieldType::Long: return SimFieldType::Long;
    case FieldType::Single: return SimFieldType::Single;
    case FieldType::Double: return SimFieldType::Double;
    case FieldType::Date: return SimFieldType::Date;
    case FieldType::LongBinary: return SimFieldType::Other;
    }
    return SimFieldType::Other;
}

FieldType toDb(SimFieldType t)
{
    switch (t) {
    case SimFieldType::Text: return FieldType::Text;
    case SimFieldType::Boolean: return FieldType::Boolean;
    case SimFieldType::Integer16: return FieldType::Integer16;
    case SimFieldType::Long: return FieldType::Long;
    case SimFieldType::Single: return FieldType::Single;
    case SimFieldType::Double: return FieldType::Double;
    case SimFieldType::Date: return FieldType::Date;
    case SimFieldType::Other: return FieldType::LongBinary;
    }
    return FieldType::Text;
}

QVariantList rowValues(const SimTable& t, int row)
{
    QVariantList values;
    values.reserve(t.fieldCount());
    for (int f = 0; f < t.fieldCount(); ++f)
        values.append(t.value(row, f));
    return values;
}

} // namespace

SimDbBackend::SimDbBackend(const QString& path) : mDb(Database::open(path, Database::Exclusive))
{
    // The simulator commits every exchange. In WAL mode a commit appends to
    // the log, which survives a crash of the program without waiting for the
    // disk; where WAL is not granted, the rollback journal with full syncs
    // keeps the same promise, only slower.
    sqlite3* h = mDb.handle();
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(h, "PRAGMA journal_mode = WAL", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        wal = qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal") == 0;
    sqlite3_finalize(st);
    sqlite3_exec(h, wal ? "PRAGMA synchronous = NORMAL" : "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
}

SimDbBackend::~SimDbBackend() = default;

QStringList SimDbBackend::tableNames()
{
    return mDb.tableNames();
}

std::unique_ptr<SimTable> SimDbBackend::loadTable(const QString& name)
{
    QVector<SimField> fields;
    for (const FieldDef& f : mDb.fields(name))
        fields.append({f.name, toSim(f.type)});
    auto t = std::make_unique<SimTable>(name, fields);
    // One pass over the table, with each row's key for the writes.
    QList<qint64> keys;
    const QList<QVariantList> rows = DbRowKeys::readRows(mDb, Query(name), keys);
    for (int i = 0; i < rows.size(); ++i) {
        const int r = t->addRow();
        t->setStoredKey(r, keys[i]);
        const QVariantList& row = rows[i];
        for (int f = 0; f < fields.size() && f < row.size(); ++f) {
            if (!row[f].isValid())
                continue;
            try {
                t->setValue(r, f, row[f]);
            } catch (const SimFailure&) {
                // A value the field's type cannot hold stays unset (Null).
            }
        }
    }
    return t;
}

// Each message's changes in one transaction: a changed row is written field
// by field, by its key, through statements prepared once; nothing is read.
void SimDbBackend::save(SimStore& store)
{
    struct Added {
        SimTable* table;
        int row;
        qint64 key;
    };
    QVector<Added> added;
    Transaction tr(mDb);
    for (const QString& name : store.droppedTables())
        mDb.dropTableIfExists(name);
    for (SimTable* t : store.loadedTables()) {
        if (!t->isDirty())
            continue;
        const QString& name = t->name();
        if (!t->storedTable()) {
            FieldList fl;
            for (const SimField& f : t->fields())
                fl.append(FieldDef(f.name, toDb(f.type)));
            mDb.createTable(name, fl);
            for (int r = 0; r < t->rowCount(); ++r)
                added.append({t, r, DbRowKeys::insertRow(mDb, name, rowValues(*t, r))});
            continue;
        }
        for (int f = t->storedFieldCount(); f < t->fieldCount(); ++f)
            mDb.addField(name, FieldDef(t->fields()[f].name, toDb(t->fields()[f].type)));
        for (qint64 key : t->deletedStoredRows())
            DbRowKeys::deleteRow(mDb, name, key);
        for (int r = 0; r < t->rowCount(); ++r) {
            const qint64 key = t->storedKey(r);
            if (key < 0) {
                added.append({t, r, DbRowKeys::insertRow(mDb, name, rowValues(*t, r))});
            } else if (t->rowChanged(r)) {
                for (int f : t->changedFields(r))
                    DbRowKeys::updateField(mDb, name, key, f, t->value(r, f));
            }
        }
    }
    tr.commit();
    // The keys of new rows count once they are in the file.
    for (const Added& a : added)
        a.table->setStoredKey(a.row, a.key);
}

void SimDbBackend::close()
{
    // Back to a single file: the log is folded in, so the file can be copied
    // and opened anywhere once the simulator lets go of it.
    if (mDb.isOpen())
        sqlite3_exec(mDb.handle(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    mDb.close();
}
