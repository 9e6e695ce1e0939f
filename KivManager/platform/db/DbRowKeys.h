#pragma once

// Rows by key, for a writer that holds a table in memory and commits each
// change as it comes (the simulator's file): readRows gives every row of a
// selection in one pass with each row's key; the writes then reach single
// rows by those keys: one field of one row, a new row with a value for every
// field in field order (its key is returned), one row deleted. Values are
// converted as Recordset::setValue converts them. The statements are
// prepared once per table (and field) and kept while the table's
// definition stands. A key that names no row changes nothing.

#include "Database.h"

namespace DbRowKeys {

QList<QVariantList> readRows(const Database& db, const Query& query, QList<qint64>& keys);
void updateField(Database& db, const QString& table, qint64 key, int field, const QVariant& value);
qint64 insertRow(Database& db, const QString& table, const QVariantList& values);
void deleteRow(Database& db, const QString& table, qint64 key);

} // namespace DbRowKeys
