#pragma once

#include "ValueCheck.h"

#include <QtGlobal>

class Database;

// The controller's ranges held by settings databases, for the value check
// that runs before every setting is sent. Working the ranges out reads four
// tables and the controller options file; a run asks for them hundreds of
// times while the few inputs they come from take a handful of values. So
// they are read in full once for each distinct set of inputs and answered
// from memory after that:
//  - while nothing they are made of was written (program 0's form and
//    coupling, the Setup fields they use, Info, ProgZo, the options file),
//    as last given, without reading the file: writes of other fields of
//    program 0 or Setup, as a run makes them all the time, leave them be;
//  - while the rest of them is as it was, by program 0's form and coupling
//    alone (read from the file);
//  - else by what they are made of: program 0's form and coupling, the
//    Setup fields they use, the state of Info and ProgZo and the options
//    file. A setting that changes another Setup field (the output state,
//    the sense path) finds the same ranges without reading them again.
// Anything written to those tables (rows, fields, the tables themselves,
// through this connection or by another connection or program, a rollback)
// and another or reopened database are never answered from what was kept
// before. The cache belongs to the calling thread.
namespace ValueLimitsCache {

// What SettingsDb::ReadValueLimits gives for what `db` holds now.
ValueLimits lookup(Database& db);

// How often the calling thread has read the ranges in full (for tests).
quint64 fullReads();

} // namespace ValueLimitsCache
