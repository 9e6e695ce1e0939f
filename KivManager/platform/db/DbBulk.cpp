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
    Transaction t(db);
    Stmt st(db.handle(),
            QStringLiteral("INSERT INTO ") + DbName::quoted(table) + QStringLiteral(" (") + DbName::quoted(def->name) +
                QStringLiteral(") VALUES (?1)"),
            src);
    for (const float v : values) {
        if (def->type == FieldType::Single && std::isfinite(v))
            sqlite3_bind_double(st.get(), 1, double(v));
        else
            DbInternal::bindValue(st.get(), 1, DbInternal::toFieldValue(def->type, QVariant(v), def->name, src));
        st.step(src);
        st.reset();
    }
    t.commit();
}
