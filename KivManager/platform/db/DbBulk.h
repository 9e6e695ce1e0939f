#pragma once

// Bulk writes of plain numbers, for tables of many rows of one value each
// (a waveform's 1024 samples).

#include <span>

class Database;
class QString;

// Adds one row per value to a table, the value in `field` and every other
// field NULL: prepared statements of many rows each, each value bound as a
// number, in one transaction (all rows or none). Each value is stored as
// Recordset::setSingle stores it; a value a field cannot hold (infinite,
// NaN) fails with setSingle's error and adds nothing.
void AppendSingles(Database& db, const QString& table, const QString& field, std::span<const float> values);
