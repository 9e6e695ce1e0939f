#pragma once

#include "Database.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The waveform rows of a database (the Studio's reference database, a
// sequence file): one record per waveform content in table "WaveformInfo"
// (Number, Title, Source, Date, Comments, CRC, Preview), found by the CRC-16
// of its samples, and the samples of record n in table "Waveform<n>" (one
// Single "Value" per sample, 1024 rows).
//
// Writers keep one record per CRC, give a new record the smallest free
// Number from 1 up, and write a new record and its samples table in one
// transaction, so a record never exists without its samples.
namespace WaveformDb {

constexpr int kSamples = 1024;

struct Description {
    QString title;
    QString source;
    QDateTime date;
    QString comments;
};

// A waveform as its record holds it.
struct Record {
    Description d;
    qint16 crc = 0;
    QByteArray preview;
    int number = 0;
    std::vector<float> samples;   // always 1024
};

// Makes table "WaveformInfo" when the database has none.
void ensureInfoTable(Database& db);

// The name of the samples table of record `number` ("Waveform<number>").
QString samplesTable(int number);

// The record of a CRC, positioned on it; nullopt when no record has it.
std::optional<Recordset> findByCrc(Database& db, qint16 crc);

// The samples of record `number`: exactly 1024 values, or nullopt when its
// table is missing, holds another number of rows, or a value that is no
// finite single.
std::optional<std::vector<float>> samples(Database& db, int number);

// The record rs stands on, as the library reads it: an error in its fields
// reaches the caller; its samples table is read leniently (a missing or
// unreadable table gives zeros, values past the 1024th are dropped, a short
// table is padded with zeros). Comments lose their outer blanks; the preview
// is at most 65535 bytes; a record without a date gives none. Without
// withSamples the samples table is not read (samples stay empty).
Record readRecord(Database& db, Recordset& rs, bool withSamples = true);

// The smallest Number of 1 or more that no record uses.
int nextFreeNumber(Database& db);

// Records a waveform the engine read or sent: when no record has its CRC, a
// new one (Title "Untitled" when empty, Comments " " when empty, the preview)
// with its samples table; when one exists and the title is not empty, its
// Title, Source, Date and Comments. Returns the record's Number.
int recordWaveform(Database& db, const std::vector<float>& samples, const Description& d, const QByteArray& preview);

// Stores a waveform the user saved in the library: the record of `crc`, or a
// new one with its samples table, gets every description field and the
// preview. Returns the record's Number.
int saveWaveform(Database& db, qint16 crc, const std::vector<float>& samples, const Description& d,
                 const QByteArray& preview);

// A changed title or comment: Title, Source, Date and Comments of the record
// of `crc`; nothing when no record has that CRC (false).
bool editDescription(Database& db, qint16 crc, const Description& d);

} // namespace WaveformDb
