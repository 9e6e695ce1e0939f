#include "AtomicFile.h"

#include "Database.h"
#include "KivError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

void syncPath(const QString& path, bool directory)
{
    int fd = ::open(QFile::encodeName(path).constData(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ReplacingFile::ReplacingFile(const QString& target)
{
    QFileInfo fi(target);
    mTarget = fi.absoluteFilePath();
    QFileInfo dir(fi.absolutePath());
    if (!dir.exists() || !dir.isDir())
        fileError(target, QStringLiteral("the folder does not exist."));
    if (!dir.isWritable())
        fileError(target, QStringLiteral("the folder is read-only."));
    if (fi.exists() && (!fi.isFile() || !fi.isWritable()))
        fileError(target, QStringLiteral("the file is read-only."));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = QStringLiteral("%1/.%2.~%3").arg(fi.absolutePath(), fi.fileName())
                           .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name)) {
            mTemp = name;
            return;
        }
    }
    fileError(target, QStringLiteral("no temporary name is free."));
}

ReplacingFile::~ReplacingFile()
{
    if (!mDone && !mTemp.isEmpty()) {
        QFile::remove(mTemp);
        QFile::remove(mTemp + QStringLiteral("-journal"));
    }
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
    syncPath(mTemp, false);
    if (::rename(QFile::encodeName(mTemp).constData(), QFile::encodeName(mTarget).constData()) != 0)
        fileError(mTarget, lastError());
    mDone = true;
    syncPath(QFileInfo(mTarget).absolutePath(), true);
}

void AtomicFile::write(const QString& target, const QByteArray& data)
{
    ReplacingFile out(target);
    int fd = ::open(QFile::encodeName(out.tempPath()).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        fileError(target, lastError());
    qsizetype done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            QString why = lastError();
            ::close(fd);
            fileError(target, why);
        }
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    const QString syncError = synced ? QString() : lastError();
    if (::close(fd) != 0 && synced)
        fileError(target, lastError());
    if (!synced)
        fileError(target, syncError);
    out.commit(false);
}
