/*
 * Opens selections of a table as record sets, reads rows and single fields straight into lists,
 * and writes rows one by one or in a batch. A selection's SELECT, prepared statement and recently
 * read rows are kept in the table's description, so record sets and the list readers share them. A
 * record set walks its own list of row keys; reads go through load() and current(), while writes
 * gather in per-field buffers between addNew() or edit() and update(). Moving or cancelling drops
 * them. Copies of a Recordset share one state, so closing one closes the others too.
 */
#include "Database.h"
#include "DbRowKeys.h"
#include "DbInternal.h"
#include "NumberText.h"
#include "KivError.h"

#include <QHash>
#include <functional>
#include <cmath>
#include <limits>
#include <sqlite3.h>

using namespace DbInternal;

namespace DbInternal {
QString selectionSql(DatabaseImpl& db, const Query& q, const QString& src, std::shared_ptr<const TableInfo>* infoOut);
QString orderSql(const Query& q);
} // namespace DbInternal

// A record set reads its keys and rows in one statement when it opens and
// keeps the rows while nothing has written to the file since (any connection
// of this program, see DatabaseImpl::dataVersion); after a write, a row is
// read from the file when the set moves onto it, so changes made through
// another record set are seen.
struct RecordsetImpl {
    std::shared_ptr<DatabaseImpl> db;
    // The description this set was opened with. load() and update() take their SQL from it, so it
    // must list the same fields, in the same order, as `fields`.
    std::shared_ptr<const TableInfo> info;
    QString table;
    FieldList fields;
    // One rowid per row, in the selection's order. Until the set is closed, only its own adds and
    // deletes change the list: a row added through another set does not appear here, and a row
    // deleted elsewhere keeps its place until load() finds it gone.
    QList<qint64> keys;
    // Runs from -1 (before the first row) to keys.size() (after the last one).
    int pos = 0;
    // True from deleteRow() until the next move or deleteAll(). The deleted key has already left
    // `keys`, so pos then names its successor.
    bool onDeleted = false;
    bool rowLoaded = false;
    QList<QVariant> row;
    enum Mode { None, Adding, Editing } mode = None;
    QList<QVariant> buffer;
    // The fields update() will write. The other entries of `buffer` are there for reading only:
    // NULL after addNew(), the row's stored values after edit().
    QList<bool> dirty;
    // Values given through the typed setters, per field: what `pending`
    // holds for it (Variant: the value is in `buffer`; Text: its UTF-8
    // bytes are in `kept`).
    enum class Pending : quint8 { Variant, Integer, Real, Text };
    struct Typed {
        Pending kind = Pending::Variant;
        qint64 integer = 0;
        double real = 0;
    };
    QList<Typed> pending;
    bool bufferFromAdd = false; // the buffer holds only the fields given since addNew
    // Rowid of the row update() stored last, -1 until then. It outlives moves and deletes, so
    // moveToLastModified() has to look it up in `keys` afresh.
    qint64 lastModified = -1;
    QByteArray mask; // the fields given since addNew or edit (reused buffer)
    QList<QByteArray> kept; // text bound to a write statement until it is reset (per field)
    // The rows as the open read them, by position, while the file is
    // unchanged since (then a row is read anew when the set moves onto it).
    QList<QVariantList> snapshot;
    DatabaseImpl::DataVersion snapshotVersion;

    // db->recordsets holds raw pointers, so a set must leave it before its memory goes. After
    // detach() `db` is empty and there is nothing left to erase.
    ~RecordsetImpl()
    {
        if (db)
            db->recordsets.erase(this);
    }

    // Does not take the set out of db->recordsets. close() does that first, because the list
    // cannot be reached from here once `db` is reset.
    void detach()
    {
        db.reset();
        keys.clear();
        row.clear();
        snapshot.clear();
        buffer.clear();
        mode = None;
    }

    DatabaseImpl& conn(const QString& src)
    {
        // Two tests, because this set may have been detached, or the DatabaseImpl may still exist
        // with no connection in it.
        if (!db || !db->db)
            fail(DbErr::ObjectClosed, src, QStringLiteral("The record set is closed."));
        return *db;
    }

    int indexOf(const QString& name) const { return info ? info->indexOf(name) : -1; }

    int require(const QString& name, const QString& src) const
    {
        int i = indexOf(name);
        if (i < 0)
            fail(DbErr::MissingField, src,
                 QStringLiteral("Field \"%1\" not found in table \"%2\".").arg(name.left(80), table));
        return i;
    }

    // With no rows, pos is 0 and both ends are reached. On a deleted row neither is, so a loop
    // that runs until eof() still has to call moveNext() after deleting the last row.
    bool atEof() const { return !onDeleted && pos >= keys.size(); }
    bool atBof() const { return !onDeleted && (keys.isEmpty() || pos < 0); }

    void requireCurrent(const QString& src) const
    {
        if (onDeleted)
            fail(DbErr::RecordDeleted, src, QStringLiteral("Record is deleted."));
        if (pos < 0 || pos >= keys.size())
            fail(DbErr::NoCurrentRecord, src, QStringLiteral("No current record."));
    }

    // Fills `row` for the current position, at most once per position unless rowLoaded is cleared.
    // The snapshot answers while the data version is the one it was read at. Once the version
    // differs the snapshot is dropped for good, and each row is then fetched by its key. A key
    // whose row has been deleted elsewhere fails with RecordDeleted, and pos stays where it is.
    void load(const QString& src)
    {
        if (rowLoaded)
            return;
        requireCurrent(src);
        DatabaseImpl& d = conn(src);
        if (!snapshot.isEmpty()) {
            if (d.dataVersion() == snapshotVersion) {
                if (pos < snapshot.size()) {
                    row = snapshot.at(pos);
                    rowLoaded = true;
                    return;
                }
            } else {
                snapshot.clear(); // written since: each row from the file
            }
        }
        // The description holds the statement only weakly: when its owner has let it go, lock()
        // gives null and the statement is fetched again. The local pointer keeps it alive to the
        // end of this read.
        std::shared_ptr<Stmt> sp = info->selectRowStmt.lock();
        if (!sp) {
            sp = d.sharedStatement(info->selectRowSql, src);
            info->selectRowStmt = sp;
        }
        Stmt& st = *sp;
        StatementUse use(st);
        sqlite3_bind_int64(st.get(), 1, keys[pos]);
        if (!st.step(src))
            fail(DbErr::RecordDeleted, src, QStringLiteral("Record is deleted."));
        row.resize(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            row[i] = readColumn(st.get(), i, fields[i].type);
        rowLoaded = true;
    }

    // While a row is being written the buffer answers instead of the file, so a field reads back
    // as just set, and one not given since addNew() reads as NULL. A typed value is turned into a
    // QVariant on its first read and moves to the buffer; its dirty flag stays, and update() then
    // binds it from there. The index must have been checked by the caller.
    const QVariant& current(int index, const QString& src)
    {
        if (mode != None) {
            if (pending[index].kind != Pending::Variant) {
                buffer[index] = pendingValue(index);
                pending[index].kind = Pending::Variant;
            }
            return buffer[index];
        }
        load(src);
        return row[index];
    }

    // A typed value as a record set reads it.
    QVariant pendingValue(int index) const
    {
        const Typed& t = pending[index];
        switch (t.kind) {
        case Pending::Integer:
            // setInteger() takes this path only for values within the range of a Byte, Integer16
            // or Long field, so the step down from 64 bits loses nothing.
            return int(t.integer);
        case Pending::Real:
            return float(t.real);
        case Pending::Text:
            return QString::fromUtf8(kept[index]);
        case Pending::Variant:
            break;
        }
        return buffer[index];
    }

    // After an edit is stored: when every field it wrote is a text field
    // given text, the row now holds exactly that text (a text field stores
    // text as given) and the other fields as this set read them, so the row
    // is kept as it stands instead of being read again. Any other value is
    // read back from the file, converted as the file holds it.
    bool keepWrittenRow()
    {
        // Without a loaded row the values of the fields not written are unknown, so there is
        // nothing to carry over.
        if (!rowLoaded || row.size() != fields.size())
            return false;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (!dirty[i])
                continue;
            const FieldType type = fields[i].type;
            if (type != FieldType::Text && type != FieldType::Memo)
                return false;
            const QVariant v = pendingValue(int(i));
            if (v.typeId() != QMetaType::QString)
                return false;
            const QString text = v.toString();
            // Text with a lone surrogate would not come back from UTF-8 as it went in, so it has
            // to be read from the file. Empty text is read back as well.
            if (text.isEmpty() || !text.isValidUtf16())
                return false;
        }
        // A second loop, so that `row` changes only after every written field has passed the
        // tests; when the answer is false, `row` has not been touched.
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (dirty[i])
                row[i] = pendingValue(int(i));
        return true;
    }

    // Binds the pending value of field `index` to parameter `param`.
    void bindPending(sqlite3_stmt* st, int param, int index)
    {
        const Typed& t = pending[index];
        int rc = SQLITE_OK;
        switch (t.kind) {
        case Pending::Variant:
            bindValueKept(st, param, buffer[index], kept[index]);
            return;
        case Pending::Integer:
            rc = sqlite3_bind_int64(st, param, t.integer);
            break;
        case Pending::Real:
            rc = sqlite3_bind_double(st, param, t.real);
            break;
        case Pending::Text:
            // With SQLITE_STATIC, SQLite reads the bytes where they lie, so kept[index] must not
            // change until the statement is reset or the parameter is bound anew. constData() is
            // not null even for an empty array, so empty text is bound as empty text and not as
            // NULL.
            rc = sqlite3_bind_text64(st, param, kept[index].constData(), sqlite3_uint64(kept[index].size()),
                                     SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
        if (rc != SQLITE_OK)
            rethrowCode(rc, QString::fromUtf8(sqlite3_errstr(rc)), QStringLiteral("Update"));
    }

    // The writing state: an open, writable set in addNew or edit.
    // Checked for every value a row is given: kept inline.
    Q_ALWAYS_INLINE void requireWriting(int index, const QString& src)
    {
        // The index is tested before the mode, so a wrong index reports MissingField even when
        // neither addNew() nor edit() is in progress. The setters rely on this test before they
        // index the per-field lists.
        if (index < 0 || index >= fields.size())
            fail(DbErr::MissingField, src, QStringLiteral("Item not found in this collection."));
        if (mode == None)
            fail(DbErr::UpdateWithoutEdit, src, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    }

    // The move methods call this after their own checks and before they set pos, so a move that
    // fails leaves the pending values and the loaded row alone. The emptied buffer also makes the
    // next addNew() build its per-field lists anew.
    void moved()
    {
        rowLoaded = false;
        onDeleted = false;
        if (mode != None) {
            mode = None; // moving drops pending changes, as the classic engines did
            buffer.clear();
        }
    }
};

void detachRecordset(RecordsetImpl* rs)
{
    rs->detach();
}

// ---------------------------------------------------------------- opening

Recordset Database::openTable(const QString& table)
{
    return openRecordset(Query(table));
}

// Takes only the table's description and reads no row, so the set starts without keys, and
// recordCount() counts just the rows added through it.
Recordset Database::openAppendOnly(const QString& table)
{
    DatabaseImpl& i = impl();
    DbName::require(table, "table");
    auto rs = std::make_shared<RecordsetImpl>();
    rs->info = i.tableInfo(table, QStringLiteral("OpenRecordset"));
    rs->db = d;
    rs->table = rs->info->name;
    rs->fields = rs->info->fields;
    i.recordsets.insert(rs.get());
    return Recordset(rs);
}

Recordset Database::openRecordset(const Query& query)
{
    return openRecordset(query, false);
}

namespace {

// What a kept selection reads: every field with each row's key, every
// field, or the fields it names.
enum class Reading : char { KeysAndRows = 'k', Rows = 'r', Fields = 'f' };

// The SELECT of a selection, kept in its table's description by what it
// reads and the names of its condition and order fields as given: the
// first use checks the names (failing as a selection always has) and makes
// the text; a later one with the same names finds it. `fields` is read
// only for Reading::Fields (not empty).
const TableInfo::Selection& keptSelection(DatabaseImpl& i, const Query& query, Reading reading,
                                          const QStringList& fields, const QString& src,
                                          std::shared_ptr<const TableInfo>& info)
{
    DbName::require(query.table(), "table");
    // The result lies inside `info`. The caller must hold `info` for as long as it uses the
    // result, and be done with it before asking for another selection of the same table, since
    // that call may clear the list.
    info = i.tableInfo(query.table(), src);
    // No name holds a control character: these separate them.
    QString key{QChar(char16_t(reading))};
    // Reading fields A and B with a condition on C and no order gives "f", A, 1F, B, 1F, 1E, C,
    // 1F, 1E. The 1E marks keep the three groups apart, so a name used as a condition cannot be
    // mistaken for one used as an order. Condition values are not part of the key; they are bound
    // later.
    for (const QString& f : fields)
        key += f + QChar(0x1f);
    key += QChar(0x1e);
    for (const auto& c : query.conditions())
        key += c.first + QChar(0x1f);
    key += QChar(0x1e);
    for (const QString& o : query.order())
        key += o + QChar(0x1f);
    if (const auto it = info->selections.constFind(key); it != info->selections.constEnd())
        return *it;

    const QString from = selectionSql(i, query, src, nullptr);
    TableInfo::Selection made;
    QString columns;
    if (reading == Reading::Fields) {
        for (const QString& field : fields) {
            const int k = info->indexOf(field);
            if (k < 0)
                fail(DbErr::MissingField, QStringLiteral("Fields"),
                     QStringLiteral("Item not found in this collection."));
            // The SELECT list and made.columns grow together, so column n of the result is field
            // made.columns[n] of the table, whatever order the caller named the fields in.
            columns += (made.columns.isEmpty() ? QString() : QStringLiteral(", ")) + DbName::quoted(info->fields[k].name);
            made.columns.append(k);
        }
    } else {
        columns = (reading == Reading::KeysAndRows ? QStringLiteral("rowid, ") : QString()) + info->columnsSql;
    }
    made.sql = QStringLiteral("SELECT ") + columns + from + orderSql(query);
    // A program asks for a handful of selections per table; one that makes
    // them up as it goes starts the table's list again now and then.
    if (info->selections.size() >= 256)
        info->selections.clear();
    return *info->selections.insert(key, std::move(made));
}

// The kept selection's prepared statement, with the query's conditions bound.
Stmt& selectionStatement(DatabaseImpl& i, const TableInfo::Selection& selection, const Query& query,
                         const QString& src)
{
    // The reference outlives `sp`, so it holds good only while the statement has another owner.
    // Conditions are bound as parameters 1, 2 and so on in the query's order; the selection's key
    // holds their names in that same order, so each value meets its own field.
    std::shared_ptr<Stmt> sp = selection.stmt.lock();
    if (!sp) {
        sp = i.sharedStatement(selection.sql, src);
        selection.stmt = sp;
    }
    for (int k = 0; k < query.conditions().size(); ++k)
        bindCondition(sp->get(), k + 1, query.conditions()[k].second);
    return *sp;
}

bool sameValues(const QList<QPair<QString, QVariant>>& conditions, const QVariantList& values)
{
    if (conditions.size() != values.size())
        return false;
    for (qsizetype k = 0; k < values.size(); ++k) {
        const QVariant& a = conditions[k].second;
        const QVariant& b = values[k];
        // QVariant finds the int 1 and the double 1.0 equal, yet they are different values to
        // bind. The type test keeps the rows read for one from being handed out for the other.
        if (a.typeId() != b.typeId() || !(a == b))
            return false;
    }
    return true;
}

constexpr qsizetype kKeptRowsAtMost = 200;

// The rows of a kept selection for the query's values: what it read for
// the same values when its table is as it was then, else read from the file
// (and kept with it when they are at most kKeptRowsAtMost). Each row holds
// the values of the fields the selection reads, in its order; `keys` holds
// each row's key where it reads them.

TableInfo::Selection::Read selectionRows(DatabaseImpl& i, const TableInfo& info, const TableInfo::Selection& selection,
                                         const Query& query, Reading reading, const QString& src)
{
    // One mark covers all kept reads of the selection: when it differs they are stale and go
    // together. The read made below is kept under the mark taken here, before that read began.
    const DbRevision mark = i.tableMark(info);
    if (selection.readMark != mark) {
        selection.reads.clear();
        selection.readMark = mark;
    }
    for (qsizetype k = 0; k < selection.reads.size(); ++k)
        if (sameValues(query.conditions(), selection.reads[k].values)) {
            // Moving a hit to the front keeps the list in order of last use, so removeLast()
            // further down drops the values that have gone unused the longest.
            if (k > 0)
                selection.reads.move(k, 0);
            return selection.reads.first();
        }
    TableInfo::Selection::Read read;
    QList<FieldType> types;
    if (reading == Reading::Fields) {
        for (int c : selection.columns)
            types.append(info.fields[c].type);
    } else {
        for (const FieldDef& f : info.fields)
            types.append(f.type);
    }
    // With keys, the rowid is column 0 and the fields start at column 1; without them the fields
    // start at column 0.
    const int first = reading == Reading::KeysAndRows ? 1 : 0;
    const qsizetype n = types.size();
    {
        Stmt& st = selectionStatement(i, selection, query, src);
        StatementUse use(st);
        while (st.step(src)) {
            if (first)
                read.keys.append(sqlite3_column_int64(st.get(), 0));
            QVariantList row(n);
            for (qsizetype c = 0; c < n; ++c)
                row[c] = readColumn(st.get(), first + int(c), types[c]);
            read.rows.append(std::move(row));
        }
    }
    for (const auto& c : query.conditions())
        read.values.append(c.second);
    // Whole tables read once (a simulation file's, at its open) are not
    // kept: they would stay in memory beside the caller's copy.
    if (read.rows.size() > kKeptRowsAtMost)
        return read;
    // A few sets of values per selection (the rows of a handful of
    // programs, of kFactors names) are asked for in turn.
    if (selection.reads.size() >= 8)
        selection.reads.removeLast();
    // The list holds eight reads at most. A result of 201 rows or more has already returned above,
    // before the trimming, so it does not push out a kept one; one of exactly 200 rows is still
    // kept.
    selection.reads.prepend(read);
    return read;
}

} // namespace

Recordset Database::openRecordset(const Query& query, bool appendOnly)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("OpenRecordset");
    std::shared_ptr<const TableInfo> info;
    const TableInfo::Selection& selection = keptSelection(i, query, Reading::KeysAndRows, {}, src, info);
    auto rs = std::make_shared<RecordsetImpl>();
    rs->db = d;
    rs->info = info;
    rs->table = info->name;
    rs->fields = info->fields;
    if (!appendOnly) {
        // The keys and the rows in one statement (one read of the file).
        const TableInfo::Selection::Read read = selectionRows(i, *info, selection, query, Reading::KeysAndRows, src);
        // Keys and rows come from the same read, so keys[k] and snapshot[k] belong to the same
        // row. update(), deleteRow() and deleteAll() change that pairing or the data and therefore
        // clear the snapshot; writes made elsewhere are noticed through the version stored below.
        rs->keys = read.keys;
        rs->snapshot = read.rows;
        rs->snapshotVersion = i.dataVersion();
    }
    // Registered by raw pointer, which close() or the destructor of RecordsetImpl takes out again.
    i.recordsets.insert(rs.get());
    return Recordset(rs);
}

namespace {

// Every row of a selection, optionally with each row's key.
QList<QVariantList> selectRows(DatabaseImpl& i, const Query& query, QList<qint64>* keys)
{
    const QString src = QStringLiteral("OpenRecordset");
    // What is read is part of the selection's key, so a table read both with and without row keys
    // has two kept selections, each with its own statement and rows.
    std::shared_ptr<const TableInfo> info;
    const TableInfo::Selection& selection =
        keptSelection(i, query, keys ? Reading::KeysAndRows : Reading::Rows, {}, src, info);
    const TableInfo::Selection::Read read =
        selectionRows(i, *info, selection, query, keys ? Reading::KeysAndRows : Reading::Rows, src);
    if (keys)
        *keys = read.keys;
    return read.rows;
}

} // namespace

QList<QVariantList> Database::readRows(const Query& query) const
{
    return selectRows(impl(), query, nullptr);
}

QList<QVariantList> DbRowKeys::readRows(const Database& db, const Query& query, QList<qint64>& keys)
{
    return selectRows(DatabaseImpl::of(db), query, &keys);
}

namespace {

// A statement kept in a table's description, prepared on first use.
Stmt& keptStatement(DatabaseImpl& db, std::weak_ptr<Stmt>& slot, const std::function<QString()>& sql,
                    const QString& src)
{
    // sql() is called only when the slot is empty or its statement is gone, so the usual call
    // builds no text. As in selectionStatement(), the returned reference needs another owner to
    // keep the statement alive.
    std::shared_ptr<Stmt> sp = slot.lock();
    if (!sp) {
        sp = db.sharedStatement(sql(), src);
        slot = sp;
    }
    return *sp;
}

} // namespace

// Writes one field of the row with this rowid, without a record set. `field` counts in the table's
// own field order, and each field has its own statement slot.
void DbRowKeys::updateField(Database& db, const QString& table, qint64 key, int field, const QVariant& value)
{
    DatabaseImpl& i = DatabaseImpl::of(db);
    const QString src = QStringLiteral("Update");
    i.ensureWritable(src);
    const std::shared_ptr<const TableInfo> info = i.tableInfo(table, src);
    if (field < 0 || field >= info->fields.size())
        fail(DbErr::MissingField, QStringLiteral("Fields"), QStringLiteral("Item not found in this collection."));
    const FieldDef& f = info->fields[field];
    // The slots are made on first use. The list must have one slot per field before it is indexed
    // below.
    if (info->updateFieldStmts.size() != info->fields.size())
        info->updateFieldStmts.resize(info->fields.size());
    Stmt& st = keptStatement(i, info->updateFieldStmts[field], [&] {
        return QStringLiteral("UPDATE ") + info->quotedName + QStringLiteral(" SET ") + quotedAny(f.name)
             + QStringLiteral(" = ?1 WHERE rowid = ?2");
    }, src);
    StatementUse use(st);
    // The value is converted before the statement runs, so one that does not convert throws while
    // the row is still unchanged.
    bindValue(st.get(), 1, toFieldValue(f.type, value, f.name, src));
    sqlite3_bind_int64(st.get(), 2, key);
    i.updateRow(*info, key, [field](int k) { return k == field; }, [&] { st.step(src); });
}

// Expects one value per field in the table's order and returns the new row's rowid. For three
// fields the statement ends in VALUES (?1, ?2, ?3), and values[k] is bound to parameter k + 1.
qint64 DbRowKeys::insertRow(Database& db, const QString& table, const QVariantList& values)
{
    DatabaseImpl& i = DatabaseImpl::of(db);
    const QString src = QStringLiteral("AddNew");
    i.ensureWritable(src);
    const std::shared_ptr<const TableInfo> info = i.tableInfo(table, src);
    const int n = int(info->fields.size());
    if (values.size() != n)
        fail(DbErr::TypeMismatch, src, QStringLiteral("A row of %1 values for %2 fields.").arg(values.size()).arg(n));
    Stmt& st = keptStatement(i, info->insertRowStmt, [&] {
        QString params;
        for (int k = 0; k < n; ++k)
            params += (k ? QStringLiteral(", ?") : QStringLiteral("?")) + QString::number(k + 1);
        return QStringLiteral("INSERT INTO ") + info->quotedName + QStringLiteral(" (") + info->columnsSql
             + QStringLiteral(") VALUES (") + params + QLatin1Char(')');
    }, src);
    StatementUse use(st);
    for (int k = 0; k < n; ++k)
        bindValue(st.get(), k + 1, toFieldValue(info->fields[k].type, values[k], info->fields[k].name, src));
    st.step(src);
    // SQLite keeps the last inserted rowid per connection, so it has to be read before anything
    // else inserts through this one.
    return sqlite3_last_insert_rowid(i.conn(src).getHandle());
}

// A key whose row is already gone is no error, because a DELETE that matches no row still
// completes. A record set that holds the key finds out when it next reads that row from the file.
void DbRowKeys::deleteRow(Database& db, const QString& table, qint64 key)
{
    DatabaseImpl& i = DatabaseImpl::of(db);
    const QString src = QStringLiteral("Delete");
    i.ensureWritable(src);
    const std::shared_ptr<const TableInfo> info = i.tableInfo(table, src);
    Stmt& st = keptStatement(i, info->deleteRowStmt, [&] { return info->deleteRowSql; }, src);
    StatementUse use(st);
    sqlite3_bind_int64(st.get(), 1, key);
    st.step(src);
}

void Database::appendRows(const QString& table, const QStringList& fields, const QList<QVariantList>& rows)
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("AddNew");
    i.ensureWritable(src);
    DbName::require(table, "table");
    const std::shared_ptr<const TableInfo> info = i.tableInfo(table, src);
    QList<int> index;
    QString cols, params;
    // `index` maps each given column to its place in the table, so fields may be named in an order
    // other than the table's, and some may be left out; those get the column's default. For a
    // table (A, B, C) and the fields B, A it becomes {1, 0}.
    for (const QString& f : fields) {
        const int k = info->indexOf(f);
        if (k < 0)
            fail(DbErr::MissingField, src,
                 QStringLiteral("Field \"%1\" not found in table \"%2\".").arg(f.left(80), info->name));
        cols += (index.isEmpty() ? QString() : QStringLiteral(", ")) + DbName::quoted(info->fields[k].name);
        params += (index.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?")) + QString::number(index.size() + 1);
        index.append(k);
    }
    // With no field named, each row must be an empty list to pass the size test below, and stores
    // a row made of defaults.
    const QString sql = index.isEmpty()
                            ? QStringLiteral("INSERT INTO ") + info->quotedName + QStringLiteral(" DEFAULT VALUES")
                            : QStringLiteral("INSERT INTO ") + info->quotedName + QStringLiteral(" (") + cols
                                  + QStringLiteral(") VALUES (") + params + QLatin1Char(')');
    Database self(d);
    // One transaction spans the batch. commit() is reached only after the last row, so a row of
    // the wrong length or a value that does not convert throws before the batch is committed.
    Transaction t(self);
    Stmt& st = i.statement(sql, src);
    for (const QVariantList& row : rows) {
        if (row.size() != index.size())
            fail(DbErr::TypeMismatch, src,
                 QStringLiteral("A row of %1 values for %2 fields.").arg(row.size()).arg(index.size()));
        StatementUse use(st);
        for (int k = 0; k < index.size(); ++k) {
            const FieldDef& f = info->fields[index[k]];
            bindValue(st.get(), k + 1, toFieldValue(f.type, row[k], f.name, src));
        }
        st.step(src);
    }
    t.commit();
}

// ---------------------------------------------------------------- handle

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(const Recordset&) = default;
Recordset& Recordset::operator=(const Recordset&) = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::Recordset(std::shared_ptr<RecordsetImpl> impl) : d(std::move(impl)) {}

// Also fails when the database was closed while this handle was still held, so code that has
// passed this point may use d->db without testing it.
RecordsetImpl& Recordset::impl() const
{
    if (!d || !d->db || !d->db->db)
        fail(DbErr::ObjectClosed, QStringLiteral("Recordset"), QStringLiteral("The record set is not open."));
    return *d;
}

bool Recordset::isOpen() const
{
    return d && d->db && d->db->db;
}

// The order matters: detach() drops `db`, so the set must leave db->recordsets before it.
// Detaching the shared state, and not just letting go of it, is what makes copies of this handle
// read as closed. A second call does nothing.
void Recordset::close()
{
    if (d) {
        if (d->db)
            d->db->recordsets.erase(d.get());
        d->detach();
    }
    d.reset();
}

QString Recordset::tableName() const
{
    return impl().table;
}

// ---------------------------------------------------------------- position

bool Recordset::eof() const
{
    return impl().atEof();
}

bool Recordset::bof() const
{
    return impl().atBof();
}

int Recordset::recordCount() const
{
    // Counts the keys held, so rows that were deleted elsewhere since the open are still included.
    return int(impl().keys.size());
}

int Recordset::absolutePosition() const
{
    RecordsetImpl& r = impl();
    // After deleteRow() this is the position of the successor, or -1 when the deleted row was the
    // last one.
    return (r.pos >= 0 && r.pos < r.keys.size()) ? r.pos : -1;
}

void Recordset::moveFirst()
{
    RecordsetImpl& r = impl();
    if (r.keys.isEmpty())
        fail(DbErr::NoCurrentRecord, QStringLiteral("MoveFirst"), QStringLiteral("No current record."));
    r.moved();
    r.pos = 0;
}

void Recordset::moveLast()
{
    RecordsetImpl& r = impl();
    if (r.keys.isEmpty())
        fail(DbErr::NoCurrentRecord, QStringLiteral("MoveLast"), QStringLiteral("No current record."));
    r.moved();
    r.pos = int(r.keys.size()) - 1;
}

void Recordset::moveNext()
{
    RecordsetImpl& r = impl();
    if (r.onDeleted) { // the deleted row's successor already stands at pos
        r.moved();
        return;
    }
    if (r.atEof())
        fail(DbErr::NoCurrentRecord, QStringLiteral("MoveNext"), QStringLiteral("No current record."));
    // From before the first row (-1) this leads to row 0, and from the last row to keys.size(),
    // where the next call fails.
    r.moved();
    ++r.pos;
}

void Recordset::movePrevious()
{
    RecordsetImpl& r = impl();
    if (r.atBof())
        fail(DbErr::NoCurrentRecord, QStringLiteral("MovePrevious"), QStringLiteral("No current record."));
    r.moved();
    // After deleteRow() this lands on the row before the deleted one. With keys {10, 20, 30} and
    // pos 2, deleting 30 leaves two keys and pos 2; min(2, 2) - 1 is 1, the row with key 20.
    r.pos = std::min(r.pos, int(r.keys.size())) - 1;
}

void Recordset::move(int absolutePosition)
{
    RecordsetImpl& r = impl();
    if (absolutePosition < 0 || absolutePosition >= r.keys.size())
        fail(DbErr::NoCurrentRecord, QStringLiteral("Move"), QStringLiteral("No current record."));
    r.moved();
    r.pos = absolutePosition;
}

void Recordset::moveToLastModified()
{
    RecordsetImpl& r = impl();
    // The search runs from the end, where a row just added stands. It finds nothing when the row
    // has been deleted through this set, or when it was stored before anything this set holds.
    int at = r.keys.lastIndexOf(r.lastModified);
    if (r.lastModified < 0 || at < 0)
        fail(DbErr::NoCurrentRecord, QStringLiteral("LastModified"), QStringLiteral("No current record."));
    r.moved();
    r.pos = at;
}

// ---------------------------------------------------------------- fields

int Recordset::fieldCount() const
{
    return int(impl().fields.size());
}

QString Recordset::fieldName(int index) const
{
    RecordsetImpl& r = impl();
    if (index < 0 || index >= r.fields.size())
        fail(DbErr::MissingField, QStringLiteral("Fields"), QStringLiteral("Item not found in this collection."));
    return r.fields[index].name;
}

FieldType Recordset::fieldType(int index) const
{
    RecordsetImpl& r = impl();
    if (index < 0 || index >= r.fields.size())
        fail(DbErr::MissingField, QStringLiteral("Fields"), QStringLiteral("Item not found in this collection."));
    return r.fields[index].type;
}

FieldList Recordset::fields() const
{
    return impl().fields;
}

bool Recordset::hasField(const QString& field) const
{
    return impl().indexOf(field) >= 0;
}

int Recordset::fieldIndex(const QString& field) const
{
    return impl().indexOf(field);
}

// ---------------------------------------------------------------- reading

QVariant Recordset::value(const QString& field) const
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("Fields");
    return r.current(r.require(field, src), src);
}

QVariant Recordset::value(int index) const
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("Fields");
    if (index < 0 || index >= r.fields.size())
        fail(DbErr::MissingField, src, QStringLiteral("Item not found in this collection."));
    return r.current(index, src);
}

bool Recordset::isNull(const QString& field) const
{
    // Goes through value(), so an unknown field or a deleted row throws instead of passing for
    // NULL.
    return !value(field).isValid();
}

namespace {

[[noreturn]] void nullError(const QString& field)
{
    fail(DbErr::InvalidUseOfNull, QStringLiteral("Fields"),
         QStringLiteral("Invalid use of Null (field \"%1\").").arg(field));
}

[[noreturn]] void badValue(const QString& field, const QVariant& v)
{
    fail(DbErr::TypeMismatch, QStringLiteral("Fields"),
         QStringLiteral("Type mismatch: field \"%1\" holds \"%2\".").arg(field, v.toString().left(40)));
}

[[noreturn]] void outOfRange(const QString& field)
{
    fail(DbErr::Overflow, QStringLiteral("Fields"), QStringLiteral("Overflow (field \"%1\").").arg(field));
}

double numeric(const QString& field, const QVariant& v)
{
    if (!v.isValid())
        nullError(field);
    // Text counts as a number when parseInvariant() accepts it; dates and bytes are a type
    // mismatch. badValue() does not return, so the text case cannot run on into the default.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString:
        if (auto d = KivText::parseInvariant(v.toString()))
            return *d;
        badValue(field, v);
    default:
        badValue(field, v);
    }
}

} // namespace

QString Recordset::text(const QString& field) const
{
    QVariant v = value(field);
    if (!v.isValid())
        nullError(field);
    // NULL has been refused by now, where textOr() would give its substitute. Other types become
    // text by the same conversion that setValue() uses for a text field.
    return toFieldValue(FieldType::Text, v, field, QStringLiteral("Fields")).toString();
}

QString Recordset::textOr(const QString& field, const QString& ifNull) const
{
    QVariant v = value(field);
    if (!v.isValid())
        return ifNull;
    return toFieldValue(FieldType::Text, v, field, QStringLiteral("Fields")).toString();
}

double Recordset::toDouble(const QString& field) const
{
    return numeric(field, value(field));
}

namespace {

// Runs the selection of query for one field and hands each row's statement,
// standing on it, with the field's definition to row.
template <typename Row>
void forEachValue(DatabaseImpl& i, const Query& query, const QString& field, Row&& row)
{
    // Steps the shared statement itself and does not look at the rows kept by selectionRows(). The
    // callback must therefore not run the same selection again, which would bind and step the
    // statement it is standing on. One field is asked for, so `columns` has a single entry and the
    // value is column 0.
    const QString src = QStringLiteral("OpenRecordset");
    std::shared_ptr<const TableInfo> info;
    const TableInfo::Selection& selection = keptSelection(i, query, Reading::Fields, {field}, src, info);
    const FieldDef& f = info->fields[selection.columns.front()];
    Stmt& st = selectionStatement(i, selection, query, src);
    StatementUse use(st);
    while (st.step(src))
        row(st.get(), f);
}

} // namespace

QVariantList Database::readField(const Query& query, const QString& field) const
{
    QVariantList out;
    forEachValue(impl(), query, field,
                 [&out](sqlite3_stmt* st, const FieldDef& f) { out.append(readColumn(st, 0, f.type)); });
    return out;
}

QList<QVariantList> Database::readFields(const Query& query, const QStringList& fields) const
{
    DatabaseImpl& i = impl();
    const QString src = QStringLiteral("OpenRecordset");
    if (fields.isEmpty()) {
        selectionSql(i, query, src, nullptr); // the selection's names are still checked
        return {};
    }
    std::shared_ptr<const TableInfo> info;
    const TableInfo::Selection& selection = keptSelection(i, query, Reading::Fields, fields, src, info);
    // Unlike readField(), this goes through the kept rows, so a repeated call with the same
    // condition values on an unchanged table can be answered without running the statement.
    return selectionRows(i, *info, selection, query, Reading::Fields, src).rows;
}

QList<float> Database::readSingles(const Query& query, const QString& field) const
{
    QList<float> out;
    forEachValue(impl(), query, field, [&](sqlite3_stmt* st, const FieldDef& f) {
        // A number in a Single field is the float it was written from; the
        // rest converts as a field's value does.
        const int kind = sqlite3_column_type(st, 0);
        if (f.type == FieldType::Single && (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER)) {
            // A float widened to double narrows back to the same float: 0.1f is held as about
            // 0.10000000149 and comes back as 0.1f.
            out.append(float(sqlite3_column_double(st, 0)));
            return;
        }
        const QVariant v = readColumn(st, 0, f.type);
        if (v.typeId() == QMetaType::Float) {
            out.append(v.toFloat());
            return;
        }
        // A NULL throws here and the whole read fails, so entry k of a returned list belongs to
        // row k of the selection.
        const double d = numeric(field, v);
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            outOfRange(field);
        out.append(float(d));
    });
    return out;
}

float Recordset::toSingle(const QString& field) const
{
    QVariant v = value(field);
    if (v.typeId() == QMetaType::Float)
        return v.toFloat();
    // Other types pass through double and are tested before they are narrowed: 1e39 from a Double
    // field lies above the largest float, about 3.4e38, and raises Overflow instead of becoming
    // infinity.
    double d = numeric(field, v);
    if (std::fabs(d) > double(std::numeric_limits<float>::max()))
        outOfRange(field);
    return float(d);
}

qint32 Recordset::toLong(const QString& field) const
{
    // The range is tested after rounding, so 2147483647.4 becomes 2147483647 and passes, while
    // 2147483647.6 becomes 2147483648 and overflows. The test is written as a negation so that
    // NaN, which fails both comparisons, is refused before the cast.
    double d = KivText::roundHalfEven(toDouble(field));
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        outOfRange(field);
    return qint32(d);
}

qint16 Recordset::toInteger16(const QString& field) const
{
    // Same order as in toLong(): round, test, then cast. 32767.4 gives 32767, and 40000 raises
    // Overflow instead of wrapping to a negative number.
    double d = KivText::roundHalfEven(toDouble(field));
    if (!(d >= -32768.0 && d <= 32767.0))
        outOfRange(field);
    return qint16(d);
}

bool Recordset::toBool(const QString& field) const
{
    QVariant v = value(field);
    if (!v.isValid())
        nullError(field);
    return toFieldValue(FieldType::Boolean, v, field, QStringLiteral("Fields")).toBool();
}

QDateTime Recordset::toDate(const QString& field) const
{
    QVariant v = value(field);
    if (!v.isValid())
        nullError(field);
    // No other type is converted to a date here: text or a number in the field is a type mismatch.
    if (v.typeId() != QMetaType::QDateTime)
        badValue(field, v);
    return v.toDateTime();
}

QByteArray Recordset::toBytes(const QString& field) const
{
    QVariant v = value(field);
    if (!v.isValid())
        nullError(field);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    badValue(field, v);
}

// ---------------------------------------------------------------- writing

void Recordset::addNew()
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("AddNew");
    r.conn(src).ensureWritable(src);
    r.mode = RecordsetImpl::Adding;
    // The buffers are reused from row to row: after an addNew only the
    // fields given since hold a value.
    const qsizetype n = r.fields.size();
    // bufferFromAdd decides whether the quick reset will do. After edit() the buffer holds a whole
    // stored row, and clearing only the dirty fields would let its other values read as values of
    // the new row. After a move or a cancel the buffer is empty, its size no longer fits, and the
    // lists are built anew as well.
    if (r.buffer.size() == n && r.dirty.size() == n && r.bufferFromAdd) {
        bool* dirty = r.dirty.data();
        RecordsetImpl::Typed* pending = r.pending.data();
        QVariant* buffer = r.buffer.data();
        for (qsizetype i = 0; i < n; ++i)
            if (dirty[i]) {
                if (buffer[i].isValid())
                    buffer[i] = QVariant();
                // The kind has to go back to Variant, or current() would return the previous row's
                // number or text for a field not given yet. The old bytes may stay in `kept`,
                // because pendingValue() reads them only for the Text kind.
                pending[i].kind = RecordsetImpl::Pending::Variant;
                dirty[i] = false;
            }
    } else {
        r.buffer = QList<QVariant>(n);
        r.dirty.fill(false, n);
        r.pending.fill({}, n);
        r.kept.resize(n);
    }
    r.bufferFromAdd = true;
}

void Recordset::edit()
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("Edit");
    r.conn(src).ensureWritable(src);
    // The mode goes to None first and to Editing last. load() throws when there is no current row
    // or it was deleted, and the set must then not count as being edited. Values still pending
    // from an earlier addNew() or edit() are given up.
    r.mode = RecordsetImpl::None;
    r.load(src);
    r.buffer = r.row;
    r.bufferFromAdd = false;
    r.dirty.fill(false, r.fields.size());
    r.pending.fill({}, r.fields.size());
    r.kept.resize(r.fields.size());
    r.mode = RecordsetImpl::Editing;
}

bool Recordset::isEditing() const
{
    return isOpen() && d->mode != RecordsetImpl::None;
}

void Recordset::setValue(const QString& field, const QVariant& value)
{
    RecordsetImpl& r = impl();
    setValue(r.require(field, QStringLiteral("Fields")), value);
}

void Recordset::setValue(int index, const QVariant& value)
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("Fields");
    r.requireWriting(index, src);
    // A value set earlier through setText(), setInteger() or setSingle() must give way here, or
    // update() would bind it instead of the one in the buffer.
    r.pending[index].kind = RecordsetImpl::Pending::Variant;
    const FieldType type = r.fields[index].type;
    // The usual cases keep the value as given: text for a text field, a
    // finite single for a Single field.
    if (((type == FieldType::Text || type == FieldType::Memo) && value.typeId() == QMetaType::QString)
        || (type == FieldType::Single && value.typeId() == QMetaType::Float && std::isfinite(value.toFloat())))
        r.buffer[index] = value;
    else
        r.buffer[index] = toFieldValue(type, value, r.fields[index].name, src);
    r.dirty[index] = true;
}

namespace {

// Text as UTF-8 into a kept buffer, reusing its memory (ASCII, the usual
// case, byte by byte).
void utf8Into(QStringView text, QByteArray& out)
{
    // Assumes one byte per character until a character of 0x80 or above turns up, then converts
    // the whole text again. "Cafe" fills its 4 bytes in the loop; "Café" stops at index 3 and
    // becomes 5 bytes through toUtf8().
    const qsizetype n = text.size();
    const char16_t* u = text.utf16();
    out.resize(n);
    char* p = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i] >= 0x80) {
            out = text.toUtf8();
            return;
        }
        p[i] = char(u[i]);
    }
}

} // namespace

void Recordset::setText(int index, QStringView text)
{
    RecordsetImpl& r = impl();
    r.requireWriting(index, QStringLiteral("Fields"));
    const FieldType type = r.fields[index].type;
    // Only text fields take the bytes as they are. For another type the text has to be converted
    // first, which setValue() does.
    if (type != FieldType::Text && type != FieldType::Memo) {
        setValue(index, text.toString());
        return;
    }
    utf8Into(text, r.kept[index]);
    r.pending[index].kind = RecordsetImpl::Pending::Text;
    r.dirty[index] = true;
}

void Recordset::setInteger(int index, qint64 value)
{
    RecordsetImpl& r = impl();
    r.requireWriting(index, QStringLiteral("Fields"));
    const FieldType type = r.fields[index].type;
    // Only a value that needs no conversion takes the quick path. 300 for a Byte field, or a
    // number for a Double or Text field, goes to setValue() and is left to toFieldValue().
    const bool fits = (type == FieldType::Byte && value >= 0 && value <= 255)
                      || (type == FieldType::Integer16 && value >= -32768 && value <= 32767)
                      || (type == FieldType::Long && value >= -2147483648LL && value <= 2147483647LL);
    if (!fits) {
        setValue(index, value);
        return;
    }
    r.pending[index] = {RecordsetImpl::Pending::Integer, value, 0};
    r.dirty[index] = true;
}

void Recordset::setSingle(int index, float value)
{
    RecordsetImpl& r = impl();
    r.requireWriting(index, QStringLiteral("Fields"));
    // Pending::Real thus holds only finite values that began as floats, and the cast back in
    // pendingValue() returns exactly the value that was set.
    if (r.fields[index].type != FieldType::Single || !std::isfinite(value)) {
        setValue(index, value);
        return;
    }
    r.pending[index] = {RecordsetImpl::Pending::Real, 0, double(value)};
    r.dirty[index] = true;
}

void Recordset::cancelUpdate()
{
    RecordsetImpl& r = impl();
    r.mode = RecordsetImpl::None;
    // The position and the loaded row stay, so reads show the stored values again. The empty
    // buffer makes the next addNew() start from fresh lists.
    r.buffer.clear();
}

void Recordset::update()
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("Update");
    DatabaseImpl& db = r.conn(src);
    if (r.mode == RecordsetImpl::None)
        fail(DbErr::UpdateWithoutEdit, src, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    db.ensureWritable(src);
    // The snapshot pairs rows with positions as they were at the open and is out of date once this
    // write lands. From here on load() fetches rows by key.
    r.snapshot.clear();
    const int n = int(r.fields.size());
    if (r.mode == RecordsetImpl::Adding) {
        QByteArray& mask = r.mask;
        // One character per field, '1' where a value was given. With A and C given out of A, B and
        // C the mask is "101" and the statement lists A and C with the parameters ?1 and ?2. B is
        // left out, so it takes its column default.
        mask.resize(n);
        for (int i = 0; i < n; ++i)
            mask[i] = r.dirty[i] ? '1' : '0';
        std::shared_ptr<Stmt> sp;
        // When the same fields are given as for the last insert, the statement is found without
        // looking up the text by its mask.
        if (mask == r.info->lastInsertMask)
            sp = r.info->lastInsertStmt.lock();
        if (!sp) {
            QString& sql = r.info->insertSql[mask];
            if (sql.isEmpty()) {
                QString cols, params;
                int p = 0;
                for (int i = 0; i < n; ++i) {
                    if (!r.dirty[i])
                        continue;
                    cols += (p ? QStringLiteral(", ") : QString()) + DbName::quoted(r.fields[i].name);
                    params += (p ? QStringLiteral(", ?") : QStringLiteral("?")) + QString::number(p + 1);
                    ++p;
                }
                sql = p ? QStringLiteral("INSERT INTO ") + r.info->quotedName + QStringLiteral(" (") + cols
                              + QStringLiteral(") VALUES (") + params + QLatin1Char(')')
                        : QStringLiteral("INSERT INTO ") + r.info->quotedName + QStringLiteral(" DEFAULT VALUES");
            }
            sp = db.sharedStatement(sql, src);
            r.info->lastInsertMask = mask;
            r.info->lastInsertStmt = sp;
        }
        Stmt* st = sp.get();
        StatementUse use(*st);
        int p = 0;
        // Parameters are numbered over the dirty fields in field order, just as the text was
        // built, so both loops have to skip the same fields.
        for (int i = 0; i < n; ++i)
            if (r.dirty[i])
                r.bindPending(st->get(), ++p, i);
        st->step(src);
        // The new key goes to the end of `keys`, whatever the selection's order and conditions
        // say, and pos does not move; moveToLastModified() leads to the new row.
        r.lastModified = sqlite3_last_insert_rowid(db.conn(src).getHandle());
        r.keys.append(r.lastModified);
    } else {
        r.requireCurrent(src);
        QByteArray& mask = r.mask;
        mask.resize(n);
        int p = 0;
        for (int i = 0; i < n; ++i) {
            mask[i] = r.dirty[i] ? '1' : '0';
            p += r.dirty[i] ? 1 : 0;
        }
        // An edit that set no field runs no statement, but it still ends normally and its row
        // counts as the last modified one.
        if (p) {
            // The UPDATE for this set of fields is made once per table
            // description (which goes when the table changes).
            QString& sql = r.info->updateSql[mask];
            if (sql.isEmpty()) {
                QString sets;
                p = 0;
                for (int i = 0; i < n; ++i) {
                    if (!r.dirty[i])
                        continue;
                    sets += (p ? QStringLiteral(", ") : QString()) + DbName::quoted(r.fields[i].name)
                            + QStringLiteral(" = ?") + QString::number(p + 1);
                    ++p;
                }
                sql = QStringLiteral("UPDATE ") + r.info->quotedName + QStringLiteral(" SET ") + sets
                      + QStringLiteral(" WHERE rowid = ?") + QString::number(p + 1);
            }
            Stmt& st = db.statement(sql, src);
            StatementUse use(st);
            p = 0;
            for (int i = 0; i < n; ++i)
                if (r.dirty[i])
                    r.bindPending(st.get(), ++p, i);
            // The key takes the parameter after the last field. For the mask "101" the text reads
            // SET A = ?1, C = ?2 WHERE rowid = ?3, and p is 2 at this point.
            sqlite3_bind_int64(st.get(), p + 1, r.keys[r.pos]);
            if (r.fields.size() == qsizetype(r.info->fieldKeys.size()))
                db.updateRow(*r.info, r.keys[r.pos], [&](int k) { return r.dirty[k]; }, [&] { st.step(src); });
            else
                st.step(src);
        }
        r.lastModified = r.keys[r.pos];
        // When this succeeds rowLoaded stays true, so the next read of the row needs no query.
        // Otherwise the flag is cleared below and the row is read back.
        if (r.keepWrittenRow()) {
            r.mode = RecordsetImpl::None;
            return;
        }
    }
    // Reached only after the write went through. If binding or the step throws, the mode and the
    // buffers are still in place, so the caller can set another value and call update() again, or
    // cancel.
    r.mode = RecordsetImpl::None;
    r.rowLoaded = false;
}

void Recordset::deleteRow()
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("Delete");
    DatabaseImpl& db = r.conn(src);
    db.ensureWritable(src);
    r.mode = RecordsetImpl::None;
    // Also stops a second delete without a move in between: it fails with RecordDeleted instead of
    // removing the successor, which pos already names.
    r.requireCurrent(src);
    r.snapshot.clear();
    Stmt& st = db.statement(r.info->deleteRowSql, src);
    {
        StatementUse use(st);
        sqlite3_bind_int64(st.get(), 1, r.keys[r.pos]);
        st.step(src);
    }
    // With keys {10, 20, 30} and pos 1, removing 20 leaves {10, 30} and pos on 30. onDeleted hides
    // that row until moveNext() clears the flag and leaves pos at 1, so a loop that deletes and
    // moves on skips nothing.
    r.keys.removeAt(r.pos);
    r.rowLoaded = false;
    r.onDeleted = true;
}

void Recordset::deleteAll()
{
    RecordsetImpl& r = impl();
    const QString src = QStringLiteral("Delete");
    DatabaseImpl& db = r.conn(src);
    db.ensureWritable(src);
    r.mode = RecordsetImpl::None;
    r.snapshot.clear();
    Database handle(r.db);
    Transaction t(handle);
    Stmt& st = db.statement(r.info->deleteRowSql, src);
    // Deletes the rows this set holds and not the whole table: rows outside the selection, or
    // added elsewhere since the open, stay. A key whose row is already gone matches nothing and is
    // passed over.
    for (qint64 k : r.keys) {
        StatementUse use(st);
        sqlite3_bind_int64(st.get(), 1, k);
        st.step(src);
    }
    t.commit();
    // The keys go only after the commit, so an exception in the loop leaves the list and the
    // position as they were. Afterwards the set is empty, and both bof() and eof() are true.
    r.keys.clear();
    r.pos = 0;
    r.rowLoaded = false;
    r.onDeleted = false;
}
