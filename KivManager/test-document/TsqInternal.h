#pragma once

// Helpers shared by the readers and writers of test sequence files.

#include "Database.h"
#include "ProgramCrc.h"
#include "TestDocument.h"

#include <QString>

namespace TsqInternal {

// Leading and trailing blanks removed (blanks only, as stored texts are trimmed).
QString trimBlanks(const QString& text);
// "Number of Segments" as a count: a whole number from 0 to 32767 ("2.5",
// "1E9", "" and the like fail with a KivError naming `source`).
int segmentCount(const QString& text, const QString& source);
// The next field of a comma-separated text from pos (moved past it): up to
// the next "," or the end, control characters other than TAB as blanks, trimmed.
QString nextCommaField(const QString& text, qsizetype& pos);
// Throws KivError(DbErr::TypeMismatch, source, description).
[[noreturn]] void fail(const QString& source, const QString& description);

// Reads the columns of a program row into the step program of `step`, from
// FORM to Cycle Reset Time ("Program" and "Comments" are not read), with
// the modified CRC continued over what the bound controller supports.
void readProgramColumns(const Recordset& row, TestStepRecord& step, const CrcSessionFlags& flags);
// One segment row; `program` becomes the record's Program text.
StepSegmentRecord readSegment(const Recordset& row, const QString& program);
// The descriptive columns of a WaveformInfo row (Title .. Preview).
void readWaveformInfo(const Recordset& row, StepWaveformRecord& w);

} // namespace TsqInternal
