/*
 * Builds small settings tables in an in-memory database for the tests. A test takes a ready row
 * such as kiv7Info or setupRow, adapts it with setField or dropField, and passes it to addTable,
 * which creates the table from the row's names and then stores the values. Each call returns a
 * fresh row, so changes in one test do not reach another.
 */
#pragma once

#include "Database.h"
#include "DbTypes.h"

#include <QDateTime>
#include <QVariant>
#include <utility>
#include <vector>

// Tables of a settings database in memory, one call per table.
using Row = std::vector<std::pair<QString, QVariant>>;

inline void addTable(Database& db, const QString& table, const std::vector<Row>& rows, const FieldList& typed = {})
{
    FieldList fields;
    // The first row alone decides the columns, so there must be at least one row, and it must name
    // every field that later rows use.
    for (const auto& [name, v] : rows.front()) {
        FieldDef f(name);
        // A definition in typed replaces the default one of the same name; names in typed that the
        // row lacks add no column.
        for (const FieldDef& t : typed)
            if (t.name == name)
                f = t;
        fields << f;
    }
    db.createTable(table, fields);
    Recordset rs = db.openTable(table);
    for (const Row& row : rows) {
        rs.addNew();
        for (const auto& [name, v] : row)
            rs.setValue(name, v);
        rs.update();
    }
}

// The Info row of a KIV-7 at firmware 4.50; a test changes what it needs.
inline Row kiv7Info()
{
    // Most values are texts, even numbers and flags. The date and the query flags are the
    // exceptions and match the types in kInfoTypes.
    return {{"Date", QDateTime(QDate(2024, 1, 15), QTime(9, 30, 5))},
            {"IDN", "HLXC KIV-7 v4.50 5141-6"},
            {"Editor Rev", "1.2.3"},
            {"Model", "KIV-7"},
            {"Assembly", "5141-6"},
            {"Firmware Rev", "4.5"},
            {"MOD", " "},
            {"Serial Number", "S-7001"},
            {"SCPI Version", "1999.0"},
            {"Supported Forms", "1,2,3"},
            {"Supports ProgZo", "True"},
            {"Supports Extended Query", "True"},
            {"Query Flags", 0},
            {"Supports Catalog", "True"},
            {"Supports Exec Phase", "False"},
            {"Supports Current Protect", "1"},
            {"Max Banks", "1"},
            {"Max Waveforms", "22"},
            {"Freq Lim Range", "15,1200"},
            {"Volt Lim Range", "0,600"}};
}

inline void setField(Row& row, const QString& name, const QVariant& v)
{
    // An existing field keeps its place, and with it its column position; a new one goes to the
    // end. Call this before addTable, as the row is only copied into the database there.
    for (auto& [n, value] : row)
        if (n == name) {
            value = v;
            return;
        }
    row.emplace_back(name, v);
}

inline void dropField(Row& row, const QString& name)
{
    // Makes a table without this column, for tests of missing fields. A name the row does not have
    // changes nothing.
    std::erase_if(row, [&](const auto& p) { return p.first == name; });
}

inline const FieldList kInfoTypes = {{"Date", FieldType::Date}, {"Query Flags", FieldType::Integer16}};

// The Setup row of a small-family controller.
inline Row setupRow()
{
    // All values are texts here, so addTable needs no typed list for this row.
    return {{"CSC", "1"},
            {"ProgZo State", "0"},
            {"ProgZo Value", "0.5"},
            {"Volt Ramp", "0"},
            {"Freq Span", "300"},
            {"Freq Lim Min", "45"},
            {"Freq Lim Max", "500"},
            {"Volt Lim Min", "0"},
            {"Volt Lim Max", "300"},
            {"Key Lock State", "1"},
            {"Current Protect State", "0"},
            {"Voltage Protect State", "1"},
            {"Transient RMS State", "1"},
            {"System State", "1"},
            {"Initial Voltage", "0"},
            {"Sense Path", "1"},
            {"Output Range", "2"},
            {"Waveform Bank", "1"},
            {"Xfmr Ratio", "1.5"},
            {"Amps Volts Ratio", "25"},
            {"CT Location", "0"},
            {"Amplifiers", "2"},
            {"Output State", "0"},
            {"Executing Program", "0"}};
}
