#pragma once

// Program, segment and waveform records of a settings database.
//
// Tables:
//   "Program"  one row per stored program: "Program" (16-bit integer, 0 = the
//              manual-mode program P0, 1..99 stored programs), then one text
//              column per key of the first program definition stored, in its
//              order ("FORM", "FREQ", "COUPL", "CURR:LIM", "VOLT1", ...).
//   "Segment"  one row per transient segment: "Program", "SEG" (16-bit
//              integers), "FSEG", "VSEG1".."VSEG3", "WFSEG1".."WFSEG3",
//              "TSEG" (text).
//   "Waveform<n>" or "Waveform<n>Bank<b>" (bank above 1): 1024 rows of the
//              single-precision column "Value", sample 0 first, percent of
//              full scale.
// Numbers in text columns are stored with "." as decimal sign, as the lists
// carry them.
//
// A program definition list (ProgramDefinitionList) is "name,value,..." text:
// "Program,<n>" first, then the program's pairs in the controller's order; a
// pair "NSEGS" may appear; transient data starts at the item "FSEG". A
// segment list is "Program,<n>,SEG,<s>,FSEG,..,TSEG,<t>" and may end in the
// item "LAST". Values are looked up by whole names at name positions (any
// letter case), so a list in another key order stores the right values.
// Key names come from outside (controller replies, files): a key that is not
// made of letters, digits, ":", "_", "-" and blanks is refused (error -123).

#include "Database.h"
#include "DbBulk.h"

#include <QString>
#include <QStringList>
#include <span>

namespace ProgramTables {
inline const QString Program = QStringLiteral("Program");
inline const QString Segment = QStringLiteral("Segment");
// The columns of a settings database's "Segment" table, in order.
FieldList segmentFields();
// "Waveform3", "Waveform3Bank2" (the bank part only for banks above 1).
QString waveformTableName(int wfNum, int bank);
} // namespace ProgramTables

// Stores one program definition as a new "Program" row. Creates the table
// from this list's keys when the database has none. With a negative prog only
// the table is made. Columns the list lacks take defaults: "PHAS1" "0",
// "CURR:PROT:LEV" the list's "CURR:LIM", "CURR:PROT:TOUT" "1", "AUTORMS" "1";
// any other missing column raises -123 (source "Import Program", text
// Field "X" missing from program file.) and stores nothing.
// Returns true when the list reached "FSEG" and prog is above 0 (segments follow).
bool StoreProgramRecord(Database& db, qint16 prog, const QString& list);
// Deletes the rows of one program from tables Segment and Program, where
// the database has them.
void DeleteProgramRows(Database& db, int program);

// Stores one segment definition as a new "Segment" row (creating the table
// when missing). Returns true when the list holds the item "LAST" (any case).
bool StoreSegmentRecords(Database& db, qint16 prog, const QString& list);

// Stores the segment definitions of one program in one transaction, in
// order, as StoreSegmentRecords does one by one (for whole programs: it
// does not reopen the table for every row). Returns true when the last list
// holds the item "LAST".
bool StoreSegmentRecordList(Database& db, qint16 prog, const QStringList& lists);

// Deletes the program row programRow stands on and the program's segments,
// in one transaction; never fails. Both record sets end cleared. Nothing
// happens when programRow is not set.
void DeleteProgramSegments(Database& db, Recordset& programRow, Recordset& segmentRows);

// Replaces the waveform table of wfNum/bank with the 1024 samples (at least
// 1024 values; the first 1024 are stored). All in one transaction: on any
// failure the old table stays as it was and the error reaches the caller.
void StoreWaveformTable(Database& db, int wfNum, int bank, std::span<const float> samples);

// The same for samples that another database file holds (an attached file,
// table `fromTable`, field "Value", 1024 rows in insertion order): the
// table of wfNum/bank is replaced by a copy made inside the database, each
// sample stored exactly as StoreWaveformTable stores it. A table that does
// not hold exactly 1024 numbers within a single's range, or any other
// failure, throws KivError and leaves the old table as it was. Returns the
// samples copied.
std::vector<float> CopyWaveformTable(Database& db, int wfNum, int bank, const AttachedFile& from,
                                     const QString& fromTable);
