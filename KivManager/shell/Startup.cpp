#include "Startup.h"

#include "AppSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

const QStringList& DataFolders()
{
    static const QStringList folders = {
        QStringLiteral("Settings"),
        QStringLiteral("Simulate"),
        QStringLiteral("Meter Data"),
        QStringLiteral("Data Log"),
        QStringLiteral("Temp"),
        QStringLiteral("Meter Data/Templates"),
        QStringLiteral("Harmonics Limits"),
        QStringLiteral("Waveforms"),
        QStringLiteral("Waveforms/Plugins"),
        QStringLiteral("Output Sequences"),
        QStringLiteral("Output Sequences/Test Steps"),
        QStringLiteral("Duva Reridav"),
        QStringLiteral("Duva Reridav/Plugins"),
        QStringLiteral("Test Reports"),
        QStringLiteral("Test Reports/Templates"),
    };
    return folders;
}

void EnsureFolder(const QString& path)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    QDir().mkdir(path);
}

void RestoreFromBackup(const QString& path)
{
    const QString backup = path + QStringLiteral(".bak");
    if (!QFileInfo(backup).isFile() || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    const QString temp = path + QStringLiteral(".restore-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (!QFile::copy(backup, temp)) {
        QFile::remove(temp);
        return;
    }
    if (!QFile::rename(temp, path))
        QFile::remove(temp);
}

QStringList BackupRestoreList(const QString& programFolder)
{
    QStringList list{programFolder + QStringLiteral("/WaveformRef.mdb")};
    for (const QString& sub : {QStringLiteral("Simulate"), QStringLiteral("Output Sequences")}) {
        const QDir dir(programFolder + u'/' + sub);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& name : names) {
            if (name.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive) && name.size() > 4)
                list << dir.filePath(name.left(name.size() - 4));
        }
    }
    return list;
}

void PrepareProgramFolder(const QString& programFolder)
{
    for (const QString& f : DataFolders())
        EnsureFolder(programFolder + u'/' + f);

    const QDir temp(programFolder + QStringLiteral("/Temp"));
    if (QFileInfo(temp.path()).isDir() && !QFileInfo(temp.path()).isSymLink()) {
        for (const QString& name : temp.entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(temp.filePath(name));
    }

    for (const QString& path : BackupRestoreList(programFolder))
        RestoreFromBackup(path);
}

void ClearSettingsSection(const QString& section)
{
    AppSettings::remove(section);
    qsizetype cut = section.lastIndexOf(u'\\');
    while (cut > 0) {
        const QString parent = section.left(cut);
        if (AppSettings::keys(parent).isEmpty() && AppSettings::childSections(parent).isEmpty())
            AppSettings::remove(parent);
        cut = section.lastIndexOf(u'\\', cut - 1);
    }
    AppSettings::sync();
}

QString AlreadyRunningMessage(const QString& exeFileName, const QString& programFolder)
{
    return u'"' + exeFileName + QStringLiteral("\" is already running. To control multiple power sources, copy the contents of \"")
           + QDir::toNativeSeparators(programFolder) + QStringLiteral("\" to a new folder and run it from there.");
}

SingleInstanceLock::SingleInstanceLock(const QString& programFolder) : mFolder(programFolder)
{
    mPath = QDir(programFolder).filePath(lockFileName());
}

SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::acquire()
{
    auto attempt = [this](const QString& path) -> QLockFile::LockError {
        mLock = std::make_unique<QLockFile>(path);
        // Never stale by age: only a lock whose process is gone is recovered.
        mLock->setStaleLockTime(0);
        if (mLock->tryLock(0)) {
            mPath = path;
            return QLockFile::NoError;
        }
        return mLock->error();
    };
    const QLockFile::LockError err = attempt(QDir(mFolder).filePath(lockFileName()));
    if (err == QLockFile::NoError)
        return true;
    if (err == QLockFile::LockFailedError) {
        mLock.reset();
        return false;
    }
    // The program folder cannot hold the lock (read-only): lock in the
    // user's runtime folder under a name made from the folder's path.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QByteArray key = QFileInfo(mFolder).canonicalFilePath().toUtf8();
    const QString name = QStringLiteral("KivManager-")
                         + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16))
                         + QStringLiteral(".lock");
    const QLockFile::LockError err2 = attempt(QDir(runtime).filePath(name));
    if (err2 == QLockFile::NoError)
        return true;
    mLock.reset();
    // Only a lock held by another running copy refuses the start; a lock
    // that cannot be made at all does not keep the program from running.
    return err2 != QLockFile::LockFailedError;
}
