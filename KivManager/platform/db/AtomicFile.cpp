#include "AtomicFile.h"

#include "Database.h"
#include "DbInternal.h"
#include "KivError.h"
#include "TemporaryFiles.h"

#include <QDir>
#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kSource = QStringLiteral("Save");

[[noreturn]] void fileError(const QString& target, const QString& why)
{
    throw KivError(DbErr::FileError, kSource,
                   QStringLiteral("Cannot write \"%1\": %2").arg(QFileInfo(target).fileName(), why));
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

AtomicFile::SyncFunction gSync = ::fsync;

// Puts the new content on disk before it takes the target's place: a content
// that may not have reached the disk fails the save.
void syncFile(const QString& path, const QString& target)
{
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fileError(target, lastError());
    const bool synced = gSync(fd) == 0;
    const QString why = synced ? QString() : lastError();
    ::close(fd);
    if (!synced)
        fileError(target, QStringLiteral("the new content could not be put on disk (%1).").arg(why));
}

// The folder's entry for the renamed file. The file itself is in its place
// already, so a folder that cannot be synced (some file systems refuse) is
// no failure of the save.
void syncFolder(const QString& path)
{
    int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        gSync(fd);
        ::close(fd);
    }
}

// The target's absolute path, once its folder and the target itself are
// known to take a new content. A save of a growing document checks these
// each time: one call each, not Qt's file information.
QString checkedTarget(const QString& target)
{
    const QFileInfo fi(target);
    QString path = fi.absoluteFilePath();
    const QString folder = fi.absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(folderName.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        fileError(target, QStringLiteral("the folder does not exist."));
    if (::access(folderName.constData(), W_OK) != 0)
        fileError(target, QStringLiteral("the folder is read-only."));
    const QByteArray targetName = QFile::encodeName(path);
    if (::stat(targetName.constData(), &st) == 0
        && (!S_ISREG(st.st_mode) || ::access(targetName.constData(), W_OK) != 0))
        fileError(target, QStringLiteral("the file is read-only."));
    return path;
}

// Writes `pieces` one after the other from the file's position; returns the
// bytes written.
qint64 writePieces(int fd, std::span<const QByteArrayView> pieces, const QString& target)
{
    std::vector<iovec> left;
    qint64 total = 0;
    for (QByteArrayView piece : pieces)
        if (!piece.isEmpty()) {
            left.push_back(iovec{const_cast<char*>(piece.data()), size_t(piece.size())});
            total += piece.size();
        }
    size_t first = 0;
    while (first < left.size()) {
        const int count = int(std::min<size_t>(left.size() - first, IOV_MAX));
        ssize_t n = ::writev(fd, left.data() + first, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fileError(target, lastError());
        // Past the pieces written whole, into the one written in part.
        for (; first < left.size() && size_t(n) >= left[first].iov_len; ++first)
            n -= ssize_t(left[first].iov_len);
        if (n > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + n;
            left[first].iov_len -= size_t(n);
        }
    }
    return total;
}

} // namespace

ReplacingFile::ReplacingFile(const QString& target)
{
    mTarget = checkedTarget(target);
    // The folder is registered before the temporary exists, so that a save
    // cut short leaves nothing that the next start does not clean.
    mTemp = TemporaryFiles::temporaryFor(mTarget);
    if (mTemp.isEmpty())
        fileError(target, QStringLiteral("no temporary name is free."));
}

ReplacingFile::~ReplacingFile()
{
    if (!mDone && !mTemp.isEmpty()) {
        QFile::remove(mTemp);
        QFile::remove(mTemp + QStringLiteral("-journal"));
    }
}

Database ReplacingFile::createDatabase()
{
    Database db = Database::create(mTemp);
    mBuiltDatabase = true;
    if (sqlite3_exec(db.handle(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF", nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        db.close();
        fileError(mTarget, why);
    }
    return db;
}

void ReplacingFile::commit(bool checkInUse)
{
    if (mDone)
        return;
    if (!QFileInfo::exists(mTemp))
        fileError(mTarget, QStringLiteral("the new content was not written."));
    if (checkInUse && Database::isInUse(mTarget))
        throw KivError(DbErr::FileInUse, kSource,
                       QStringLiteral("The file \"%1\" is in use.").arg(QFileInfo(mTarget).fileName()));
    syncFile(mTemp, mTarget);
    commitWritten(true);
    if (mBuiltDatabase)
        DbInternal::rememberBuiltFile(mTarget);
}

void ReplacingFile::commitWritten(bool durable)
{
    if (mDone)
        return;
    if (!QFileInfo::exists(mTemp))
        fileError(mTarget, QStringLiteral("the new content was not written."));
    if (::rename(QFile::encodeName(mTemp).constData(), QFile::encodeName(mTarget).constData()) != 0)
        fileError(mTarget, lastError());
    mDone = true;
    if (durable)
        syncFolder(QFileInfo(mTarget).absolutePath());
}

AtomicFile::SyncFunction AtomicFile::setSyncFunction(SyncFunction sync)
{
    const SyncFunction old = gSync;
    gSync = sync ? sync : ::fsync;
    return old;
}

void AtomicFile::write(const QString& target, const QByteArray& data)
{
    const QByteArrayView whole(data);
    write(target, std::span(&whole, 1), true);
}

void AtomicFile::write(const QString& target, std::span<const QByteArrayView> pieces, bool durable)
{
    ReplacingFile out(target);
    int fd = ::open(QFile::encodeName(out.tempPath()).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        fileError(target, lastError());
    try {
        writePieces(fd, pieces, target);
    } catch (...) {
        ::close(fd);
        throw;
    }
    const bool synced = !durable || gSync(fd) == 0;
    const QString syncError = synced ? QString() : lastError();
    if (::close(fd) != 0 && synced)
        fileError(target, lastError());
    if (!synced)
        fileError(target, syncError);
    out.commitWritten(durable);
}

void RewrittenFile::write(const QString& target, std::span<const QByteArrayView> pieces, bool durable)
{
    const QString path = checkedTarget(target);
    if (path != mTarget) {
        release();
        mTarget = path;
    }
    if (mSpare.isEmpty()) {
        mSpare = TemporaryFiles::temporaryFor(mTarget);
        if (mSpare.isEmpty())
            fileError(target, QStringLiteral("no temporary name is free."));
    }
    const QByteArray spare = QFile::encodeName(mSpare);
    int fd = ::open(spare.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        // What the target was before: another name of a file, or a link
        // (refused by O_NOFOLLOW above). Its content is not ours to write.
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ::unlink(spare.constData());
        fd = ::open(spare.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            const QString why = lastError();
            mSpare.clear();
            fileError(target, why);
        }
    }
    // Any failure from here leaves the target as it was and takes the spare away.
    const auto fail = [&](const QString& why) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(spare.constData());
        mSpare.clear();
        fileError(target, why);
    };
    qint64 size = 0;
    try {
        size = writePieces(fd, pieces, target);
    } catch (...) {
        ::close(fd);
        ::unlink(spare.constData());
        mSpare.clear();
        throw;
    }
    if (::ftruncate(fd, off_t(size)) != 0)
        fail(lastError());
    if (durable && gSync(fd) != 0)
        fail(lastError());
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        fail(lastError());
    const QByteArray targetName = QFile::encodeName(mTarget);
    if (::renameat2(AT_FDCWD, spare.constData(), AT_FDCWD, targetName.constData(), RENAME_EXCHANGE) != 0) {
        // No target yet, or a file system that cannot trade two names: the
        // spare takes the target's name and the next save makes a new one.
        if (::rename(spare.constData(), targetName.constData()) != 0)
            fail(lastError());
    }
    if (durable) {
        syncFolder(QFileInfo(mTarget).absolutePath());
        release();
    }
}

void RewrittenFile::release()
{
    if (!mSpare.isEmpty())
        ::unlink(QFile::encodeName(mSpare).constData());
    mSpare.clear();
    mTarget.clear();
}
