#include "Startup.h"

#include "AppSettings.h"
#include "ProgramValues.h"
#include "TemporaryFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

int RemoveStaleTemporaries(const QString& folder)
{
    return TemporaryFiles::removeStale(folder);
}

void PrepareProgramFolder(const QString& programFolder)
{
    for (const QString& f : DataFolders())
        EnsureFolder(programFolder + u'/' + f);
    // Temporaries of files the program replaces, left by a write that was cut
    // short: in every folder a save has written to (exports to other folders,
    // sub-folders of the data folders), beside the program, in its data
    // folders and in the folder the settings files were last written to.
    TemporaryFiles::removeStaleEverywhere();
    RemoveStaleTemporaries(programFolder);
    for (const QString& f : DataFolders())
        RemoveStaleTemporaries(programFolder + u'/' + f);
    const QString settingsFolder = GetSetting(SettingsSection(), QStringLiteral("Settings File Path"));
    if (!settingsFolder.isEmpty())
        RemoveStaleTemporaries(settingsFolder);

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

SingleInstanceLock::~SingleInstanceLock()
{
    // Closing the file drops the lock. The file stays: removing it could let
    // a starting process lock a file that is no longer the folder's.
    if (mFd >= 0)
        ::close(mFd);
}

int SingleInstanceLock::lockAt(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // a read-only lock file still locks
    if (fd < 0)
        return 2;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? 1 : 2;
    }
    // For a person looking at the folder: which process holds it.
    if (::ftruncate(fd, 0) == 0) {
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        [[maybe_unused]] const auto n = ::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
    }
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
    mPath = path;
    return 0;
}

bool SingleInstanceLock::acquire()
{
    if (mFd >= 0)
        return true;
    const int here = lockAt(QDir(mFolder).filePath(lockFileName()));
    if (here != 2)
        return here == 0;
    // The program folder cannot hold the lock file (read-only): lock in the
    // user's runtime folder under a name made from the folder's path.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    QString folder = QFileInfo(mFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QFileInfo(mFolder).absoluteFilePath();
    const QString name = QStringLiteral("KivManager-")
                         + QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
                         + QStringLiteral(".lock");
    // Only a lock held by another running copy refuses the start; a lock
    // that cannot be made at all does not keep the program from running.
    return lockAt(QDir(runtime).filePath(name)) != 1;
}
