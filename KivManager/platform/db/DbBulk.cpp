#include "DbBulk.h"

#include "DbInternal.h"

#include <cmath>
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
