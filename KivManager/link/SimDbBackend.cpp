#include "SimDbBackend.h"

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

void writeRow(Recordset& rs, const SimTable& t, int row)
{
    for (int f = 0; f < t.fieldCount(); ++f)
        rs.setValue(f, t.value(row, f));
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
    Recordset rs = mDb.openTable(name);
    for (; !rs.eof(); rs.moveNext()) {
        const int r = t->addRow();
        for (int f = 0; f < fields.size(); ++f) {
            const QVariant v = rs.value(f);
            try {
                t->setValue(r, f, v);
            } catch (const SimFailure&) {
                // A value the field's type cannot hold stays unset (Null).
            }
        }
    }
    return t;
}

void SimDbBackend::save(SimStore& store)
{
    Transaction tr(mDb);
    for (const QString& name : store.droppedTables())
        mDb.dropTableIfExists(name);
    for (SimTable* t : store.loadedTables()) {
        if (!t->isDirty())
            continue;
        if (!t->storedTable()) {
            FieldList fl;
            for (const SimField& f : t->fields())
                fl.append(FieldDef(f.name, toDb(f.type)));
            mDb.createTable(t->name(), fl);
            Recordset rs = mDb.openTable(t->name());
            for (int r = 0; r < t->rowCount(); ++r) {
                rs.addNew();
                writeRow(rs, *t, r);
                rs.update();
            }
            continue;
        }
        for (int f = t->storedFieldCount(); f < t->fieldCount(); ++f)
            mDb.addField(t->name(), FieldDef(t->fields()[f].name, toDb(t->fields()[f].type)));
        Recordset rs = mDb.openTable(t->name());
        // Changed rows first, by their position in the file; then the deleted
        // ones from the last position back (a delete shifts the positions
        // after it); then the new rows at the end.
        for (int r = 0; r < t->rowCount(); ++r) {
            const int pos = t->storedPosition(r);
            if (pos < 0 || !t->rowChanged(r))
                continue;
            rs.move(pos);
            rs.edit();
            writeRow(rs, *t, r);
            rs.update();
        }
        QVector<int> deleted = t->deletedStoredRows();
        std::sort(deleted.begin(), deleted.end(), std::greater<int>());
        for (int pos : deleted) {
            rs.move(pos);
            rs.deleteRow();
        }
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->storedPosition(r) >= 0)
                continue;
            rs.addNew();
            writeRow(rs, *t, r);
            rs.update();
        }
    }
    tr.commit();
}

void SimDbBackend::close()
{
    // Back to a single file: the log is folded in, so the file can be copied
    // and opened anywhere once the simulator lets go of it.
    if (mDb.isOpen())
        sqlite3_exec(mDb.handle(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    mDb.close();
}
