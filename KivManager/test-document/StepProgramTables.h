#pragma once

// The tables of step programs, shared by the test sequence file, the
// exported step output sequence (".fm1" .. ".fm3") and the scratch database:
//   "Program"        27 columns, one row per program (key in "Program")
//   "Segment"        11 columns, the transient segments of the programs
//   "WaveformInfo<suffix>"  8 columns, one row per user waveform (Number k + 1)
// and the samples: in a test sequence file "Waveform<s>" with the columns
// Value1..ValueK and 1024 rows; in an output sequence file one table
// "Waveform<n>" per waveform with the single column "Value".

#include "Database.h"
#include "TestDocument.h"

namespace StepProgramTables {
FieldList programFields();
FieldList segmentFields();
FieldList waveformInfoFields();
} // namespace StepProgramTables

// Creates the empty "Program" and "Segment" tables (they must not exist).
void CreateProgramTables(Database& db);
// Appends the program row of `step` under `programKey`, and its segment
// rows (NumberOfSegments of them, all keyed programKey).
void WriteProgramRecords(const TestStepRecord& step, int programKey, Database& db);
// Creates "WaveformInfo<suffix>" and appends one row per waveform of `step`.
void WriteWaveformTables(Database& db, const TestStepRecord& step, const QString& suffix);
// The sample table of a test sequence file: "Waveform<suffix>", columns
// Value1..ValueK, 1024 rows.
void WriteSampleTable(Database& db, const TestStepRecord& step, const QString& suffix);
// The sample tables of an output sequence file: "Waveform<k + 1>" with one
// column "Value" and 1024 rows for each waveform.
void WriteSequenceFileSamples(Database& db, const TestStepRecord& step);
