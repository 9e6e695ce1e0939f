#include "TemporaryFiles.h"

#include "AppSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("Temporary Folders");
constexpr int kMaxFolders = 64;

QMutex& registryLock()
{
    static QMutex m;
    return m;
}

QString clean(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QStringList readRegistry()
{
    QStringList folders;
    for (int i = 1; i <= kMaxFolders; ++i) {
        const QString f = AppSettings::get(kSection, QStringLiteral("Folder%1").arg(i));
        if (f.isEmpty())
            break;
        folders << f;
    }
    return folders;
}

void writeRegistry(const QStringList& folders)
{
    AppSettings::remove(kSection);
    for (int i = 0; i < folders.size() && i < kMaxFolders; ++i)
        AppSettings::save(kSection, QStringLiteral("Folder%1").arg(i + 1), folders[i]);
    // On disk before the first temporary exists: a kill right after must
    // still find the folder at the next start.
    AppSettings::sync();
}

} // namespace

namespace TemporaryFiles {

bool isTemporaryName(const QString& fileName)
{
    static const QRegularExpression temporary(QStringLiteral("^\\..+\\.~[0-9a-f]{8}(-journal)?$"));
    return temporary.match(fileName).hasMatch();
}

QString temporaryFor(const QString& target)
{
    const QFileInfo fi(target);
    const QString folder = fi.absolutePath();
    registerFolder(folder);
    const QString stem = folder + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".~");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = stem + QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
        // Neither a file nor a link (even a dangling one) of that name.
        struct stat st {};
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0)
            return name;
    }
    return {};
}

void registerFolder(const QString& folder)
{
    QMutexLocker lock(&registryLock());
    // The folder saved into last, as it was given: most saves go to the
    // folder of the save before.
    static QString last;
    if (folder == last && !last.isEmpty())
        return;
    const QString f = clean(folder);
    static QStringList known;   // what this process has registered already
    if (!known.contains(f)) {
        AppSettings::sync();
        QStringList folders = readRegistry();
        if (!folders.contains(f)) {
            folders.prepend(f);
            while (folders.size() > kMaxFolders)
                folders.removeLast();
            writeRegistry(folders);
        }
        known << f;
    }
    last = folder;
}

QStringList registeredFolders()
{
    QMutexLocker lock(&registryLock());
    // Another copy of the program (or one that was killed) may have added
    // folders since this one read the store.
    AppSettings::sync();
    return readRegistry();
}

int removeStale(const QString& folder)
{
    const QFileInfo dirInfo(folder);
    if (!dirInfo.isDir())
        return 0;
    const QDir dir(folder);
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-60);
    int removed = 0;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isTemporaryName(fi.fileName()) || fi.isSymLink() || fi.lastModified().toUTC() > old)
            continue;
        // A save at work holds its file: that one stays.
        const int fd = ::open(QFile::encodeName(fi.filePath()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free && QFile::remove(fi.filePath()))
            ++removed;
    }
    return removed;
}

int removeStaleEverywhere()
{
    int removed = 0;
    QStringList kept;
    const QStringList folders = registeredFolders();
    for (const QString& f : folders) {
        if (!QFileInfo(f).isDir())
            continue;
        kept << f;
        removed += removeStale(f);
    }
    if (kept.size() != folders.size()) {
        QMutexLocker lock(&registryLock());
        writeRegistry(kept);
    }
    return removed;
}

} // namespace TemporaryFiles
