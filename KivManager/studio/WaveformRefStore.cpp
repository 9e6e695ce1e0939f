/*
 * Brings back an interrupted copy, creates the database if none exists, and opens it exclusively
 * with its info table in place.
 */
#include "WaveformRefStore.h"

#include "WaveformRefFile.h"

#include <QFileInfo>

namespace WaveformRefStore {

Database openOrCreate(const QString& folder)
{
    WaveformRefFile::recover(folder);
    const QString path = WaveformRefFile::databasePath(folder);
    if (!QFileInfo::exists(path))
        Database::create(path).close();
    Database db = Database::open(path, Database::Exclusive);
    ensureInfoTable(db);
    return db;
}

} // namespace WaveformRefStore
