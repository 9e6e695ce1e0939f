/*
 * Turns a list of step records into an unprotected sequence file with the same Info and Step
 * columns as the program's own writer. The write function fills the tables in order, while the
 * Options callbacks let a test change the Info row, renumber the steps or alter the finished
 * database before it is closed. The field lists are a second copy of those in TsqWriter.cpp, so a
 * change of the format has to be made in both. For damage that the Database class does not offer,
 * exec runs plain SQL on the open handle.
 */
#pragma once

// Builds ".tsq" files table by table for the reader's tests, so that a test
// can leave out, add or spoil any part of a file.

#include "Database.h"
#include "StepProgramTables.h"
#include "TestDocument.h"

#include <QMap>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <functional>

namespace TsqCraft {

inline FieldList infoFields()
{
    return {{"Allow Edit", FieldType::Integer16}, {"Allow Edit Password", FieldType::Text},
            {"Desc", FieldType::Memo},            {"Program List", FieldType::Text},
            {"Part Number", FieldType::Text},     {"Version", FieldType::Text},
            {"Report Template", FieldType::Text}, {"Report Flags", FieldType::Text},
            {"Graph Width", FieldType::Long},     {"Graph Height", FieldType::Long},
            {"Freq Lim Min", FieldType::Text},    {"Freq Lim Max", FieldType::Text},
            {"Volt Lim Min", FieldType::Text},    {"Volt Lim Max", FieldType::Text},
            {"Steps", FieldType::Integer16},      {"Disabled Steps", FieldType::Integer16},
            {"Time", FieldType::Double}};
}

inline FieldList stepFields()
{
    return {{"Step", FieldType::Integer16}, {"Enable", FieldType::Boolean}, {"Type", FieldType::Integer16},
            {"Desc", FieldType::Text},      {"Parameter", FieldType::Memo}, {"Comments", FieldType::Memo}};
}

// A complete, ordinary row. Only Steps depends on the argument; Disabled Steps stays 0 even when
// some of the steps are off, unless the test edits it.
inline QMap<QString, QVariant> infoRow(int steps)
{
    return {{"Allow Edit", 1},          {"Allow Edit Password", " "}, {"Desc", "{\\rtf1 Objective}"},
            {"Program List", "90-99"},  {"Part Number", " "},         {"Version", "1.3"},
            {"Report Template", " "},   {"Report Flags", "1"},        {"Graph Width", 500},
            {"Graph Height", 360},      {"Freq Lim Min", "45"},       {"Freq Lim Max", "65"},
            {"Volt Lim Min", "0"},      {"Volt Lim Max", "300"},      {"Steps", steps},
            {"Disabled Steps", 0},      {"Time", 0.0}};
}

// QMap returns keys and values in the same sorted order, so they pair up whatever the order of the
// table's columns. A key taken out of the map is left out of the insert.
inline void add(Database& db, const QString& table, const QMap<QString, QVariant>& row)
{
    db.appendRows(table, row.keys(), {row.values()});
}

struct Options {
    // Called before the row is inserted, so it may change values or remove keys.
    std::function<void(QMap<QString, QVariant>&)> info;              // edit the Info row
    // Affects the Step column alone. Program records and waveform tables still use the index, so
    // returning i + 1 gives a first step numbered 1 whose data is stored under 0.
    std::function<int(int index)> stepValue = [](int i) { return i; }; // the Step column
    // Called last, with all tables filled and the database still open.
    std::function<void(Database&)> after;                              // spoil the file
};

// Writes steps as a plain (unprotected) ".tsq" at path.
inline void write(const QString& path, const QList<TestStepRecord>& steps, const Options& o = {})
{
    // An earlier file at this path goes first, so that no old tables are left when the new ones
    // are created.
    Database::removeFile(path);
    Database db = Database::create(path);
    db.createTable("Info", infoFields());
    auto info = infoRow(int(steps.size()));
    if (o.info)
        o.info(info);
    add(db, "Info", info);
    CreateProgramTables(db);
    db.createTable("Step", stepFields());
    for (int i = 0; i < steps.size(); ++i) {
        const TestStepRecord& s = steps[i];
        add(db, "Step", {{"Step", o.stepValue(i)}, {"Enable", s.Enable}, {"Type", s.Type}, {"Desc", s.Desc},
                         {"Parameter", s.Parameter.isEmpty() ? " " : s.Parameter},
                         {"Comments", s.Comment.isEmpty() ? " " : s.Comment}});
        if (s.isType(TestStepType::SteadyState)) {
            WriteProgramRecords(s, i, db);
            WriteWaveformTables(db, s, QString::number(i));
            WriteSampleTable(db, s, QString::number(i));
        }
    }
    if (o.after)
        o.after(db);
    db.close();
}

// Raw SQL, for spoiling a file in ways the program itself never writes.
inline void exec(Database& db, const char* sql)
{
    // SQLite allocates this message and the caller must free it. The text is copied into a
    // std::string first, because the exception needs it after sqlite3_free.
    char* err = nullptr;
    if (sqlite3_exec(db.handle(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

} // namespace TsqCraft
