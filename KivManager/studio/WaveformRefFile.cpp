/*
 * Names the reference database and its compacted copy, and moves the copy into place. Both recover
 * and compact finish with the same rename, so the data always sits in at least one of the two
 * files.
 */
#include "WaveformRefFile.h"

#include "Database.h"
#include "DbTypes.h"
#include "KivError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace WaveformRefFile {

QString databasePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("WaveformRef.mdb"));
}

QString compactPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("WaveformRef.cpt"));
}

namespace {
// Replaces `to` by `from` in one step (the old `to`, if any, goes with it).
void renameOver(const QString& from, const QString& to)
{
    // Relies on the platform's rename replacing an existing target.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw KivError(DbErr::FileError, QStringLiteral("CompactDatabase"),
                       QStringLiteral("Unable to rename \"%1\" to \"%2\".")
                           .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)));
}
} // namespace

bool recover(const QString& folder)
{
    const QString m = databasePath(folder);
    const QString c = compactPath(folder);
    if (QFileInfo::exists(m) || !QFileInfo::exists(c))
        return false;
    renameOver(c, m);
    return true;
}

void compact(const QString& folder)
{
    // Must come before the copy is deleted below, since the copy may hold the only data.
    recover(folder);
    const QString m = databasePath(folder);
    const QString c = compactPath(folder);
    if (!QFileInfo::exists(m))
        return;
    Database::removeFile(c);
    {
        // The inner block ends the database's use before the file is replaced.
        Database db = Database::open(m, Database::Exclusive);
        db.saveCopyAs(c);
        db.close();
    }
    renameOver(c, m);
}

} // namespace WaveformRefFile
