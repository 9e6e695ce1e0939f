#include "DbBulk.h"

#include "DbInternal.h"

#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

void AppendSingles(Database& db, const QString& table, const QString& field, std::span<const float> values)
{
    const QString src = QStringLiteral("AddNew");
    DbName::require(table, "table");
    const FieldList fields = db.fields(table);
    const FieldDef* def = nullptr;
    for (const FieldDef& f : fields)
        if (!def && f.name.compare(field, Qt::CaseInsensitive) == 0)
            def = &f;
    if (!def)
        DbInternal::fail(DbErr::MissingField, src,
                         QStringLiteral("Field \"%1\" not found in table \"%2\".").arg(field.left(80), table));
    // Rows go in groups of kGroup per statement: SQLite's work per
    // statement run (its start, end and reset) is then shared by the group,
    // and a group's statement is still quick to prepare.
    constexpr qsizetype kGroup = 32;
    const auto insertSql = [&](qsizetype rows) {
        QString sql = QStringLiteral("INSERT INTO ") + DbName::quoted(table) + QStringLiteral(" (") +
                      DbName::quoted(def->name) + QStringLiteral(") VALUES ");
        sql.reserve(sql.size() + rows * 4);
        for (qsizetype i = 0; i < rows; ++i)
            sql += i == 0 ? QStringLiteral("(?)") : QStringLiteral(",(?)");
        return sql;
    };
    Transaction t(db);
    const auto insert = [&](Stmt& st, std::span<const float> group) {
        int index = 0;
        for (const float v : group) {
            ++index;
            if (def->type == FieldType::Single && std::isfinite(v))
                sqlite3_bind_double(st.get(), index, double(v));
            else
                DbInternal::bindValue(st.get(), index, DbInternal::toFieldValue(def->type, QVariant(v), def->name, src));
        }
        st.step(src);
        st.reset();
    };
    const qsizetype whole = values.size() / kGroup * kGroup;
    if (whole > 0) {
        Stmt st(db.handle(), insertSql(kGroup), src);
        for (qsizetype at = 0; at < whole; at += kGroup)
            insert(st, values.subspan(at, kGroup));
    }
    if (whole < qsizetype(values.size())) {
        Stmt st(db.handle(), insertSql(qsizetype(values.size()) - whole), src);
        insert(st, values.subspan(whole));
    }
    t.commit();
}

// ---------------------------------------------------------------- copies between files

namespace {

// The schema name an attached file has in SQL: the layer's own constant.
const QString kAttached = QStringLiteral("\"kiv_attached\"");

int pragmaValue(sqlite3* h, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    int value = 0;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        value = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return value;
}

} // namespace

AttachedFile::AttachedFile(Database& db, const QString& path) : mDb(db)
{
    const QString src = QStringLiteral("OpenDatabase");
    DatabaseImpl& i = DatabaseImpl::of(db);
    sqlite3* h = i.conn(src).getHandle();
    if (i.transDepth > 0 || !sqlite3_get_autocommit(h))
        DbInternal::fail(DbErr::FileInUse, src, QStringLiteral("A file cannot be opened inside a transaction."));
    // Read only, and never created: the name goes as a URI, bound, not as
    // SQL text.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?mode=ro";
    mBusyTimeout = pragmaValue(h, "PRAGMA busy_timeout");
    sqlite3_busy_timeout(h, 0);
    try {
        Stmt st(h, QStringLiteral("ATTACH DATABASE ?1 AS ") + kAttached, src);
        sqlite3_bind_text(st.get(), 1, uri.constData(), int(uri.size()), SQLITE_STATIC);
        st.step(src);
    } catch (...) {
        sqlite3_busy_timeout(h, mBusyTimeout);
        throw;
    }
    // Its schema is read now: a file of another kind, or one that another
    // connection is writing, fails here.
    char* error = nullptr;
    const int rc = sqlite3_exec(h, "SELECT count(*) FROM \"kiv_attached\".sqlite_master", nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        sqlite3_exec(h, "DETACH DATABASE \"kiv_attached\"", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(h, mBusyTimeout);
        DbInternal::rethrowCode(rc, msg, src);
    }
}

AttachedFile::~AttachedFile()
{
    if (!mDb.isOpen())
        return;
    // Fails only while a transaction that read the file is still open; the
    // file then stays open until the connection closes.
    sqlite3* h = mDb.handle();
    sqlite3_exec(h, "DETACH DATABASE \"kiv_attached\"", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(h, mBusyTimeout);
}

std::vector<float> CopySingles(Database& db, const QString& table, const QString& field, const AttachedFile& from,
                               const QString& fromTable, const QString& fromField, qsizetype rows)
{
    const QString src = QStringLiteral("AddNew");
    DbName::require(fromTable, "table");
    DbName::require(fromField, "field");
    if (from.database().handle() != db.handle())
        DbInternal::fail(DbErr::EngineError, src, QStringLiteral("The file is open in another database."));
    DatabaseImpl& i = DatabaseImpl::of(db);
    const std::shared_ptr<const TableInfo> info = i.tableInfo(table, src);
    const int k = info->indexOf(field);
    if (k < 0)
        DbInternal::fail(DbErr::MissingField, src,
                         QStringLiteral("Field \"%1\" not found in table \"%2\".").arg(field.left(80), table.left(80)));
    // Other kinds of field would store the values otherwise than AppendSingles.
    if (info->fields[k].type != FieldType::Single)
        DbInternal::fail(DbErr::TypeMismatch, src,
                         QStringLiteral("Field \"%1\" of table \"%2\" holds no singles.").arg(field.left(80), table.left(80)));
    const QString from_ = kAttached + QLatin1Char('.') + DbName::quoted(fromTable);
    const auto refuse = [&](const QString& why) {
        DbInternal::fail(DbErr::TypeMismatch, src, QStringLiteral("Table \"%1\": %2").arg(fromTable.left(80), why));
    };
    std::vector<float> values;
    values.reserve(std::size_t(std::max<qsizetype>(rows, 0)));
    Transaction t(db);
    // The values are read and checked first: each must be a single, stored
    // as the double it widens to (as AppendSingles stores it), so that the
    // rows can be copied as they are.
    {
        Stmt st(db.handle(), QStringLiteral("SELECT ") + DbName::quoted(fromField) + QStringLiteral(" FROM ") + from_ +
                                 QStringLiteral(" ORDER BY rowid"),
                src);
        while (st.step(src)) {
            if (qsizetype(values.size()) >= rows)
                refuse(QStringLiteral("more than %1 rows.").arg(rows));
            const int kind = sqlite3_column_type(st.get(), 0);
            const double d = sqlite3_column_double(st.get(), 0);
            if ((kind != SQLITE_FLOAT && kind != SQLITE_INTEGER) ||
                !(std::fabs(d) <= double(std::numeric_limits<float>::max())) || double(float(d)) != d)
                refuse(QStringLiteral("row %1 holds no single.").arg(values.size() + 1));
            values.push_back(float(d));
        }
    }
    if (qsizetype(values.size()) != rows)
        refuse(QStringLiteral("%1 rows, not %2.").arg(values.size()).arg(rows));
    // Whole rows, as SQLite copies them between tables of one shape; the
    // new rows take the next row numbers in the source's order.
    {
        Stmt st(db.handle(), QStringLiteral("INSERT INTO main.") + info->quotedName + QStringLiteral(" SELECT * FROM ") + from_,
                src);
        st.step(src);
    }
    if (sqlite3_changes64(db.handle()) != rows)
        refuse(QStringLiteral("the rows could not be copied."));
    t.commit();
    return values;
}
