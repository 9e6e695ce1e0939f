#pragma once

#include <QString>

// The files of the waveform reference database in the program folder:
// "WaveformRef.mdb" and "WaveformRef.cpt", the copy that compaction writes
// before it takes the place of the database.
namespace WaveformRefFile {

QString databasePath(const QString& folder);
QString compactPath(const QString& folder);

// A close that compacted the database but could not put the copy in its
// place leaves the reference data only in the copy: with the database
// missing and the copy present, the copy becomes the database again.
// True when it did.
bool recover(const QString& folder);

// Compacts the database (which must not be open) through the copy: a copy
// left from an earlier close goes first (never while it is the only one),
// the database is compacted into the copy, and the copy replaces the
// database in one rename. A failure throws KivError and leaves the database
// as it was; a missing database is not compacted.
void compact(const QString& folder);

} // namespace WaveformRefFile
