/*
 * Makes a log file on disk and appends encoded lines to it. A log starts in create, which claims
 * the name through a temporary file and a rename, then reopens it by path for writing; writeLine
 * needs that open file, and the destructor closes it.
 */
#include "DataLogFile.h"

#include "Cp1252.h"
#include "KivError.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace {
KivError createError(const QString& path, const QString& why)
{
    return KivError(KivErr::BadData, QStringLiteral("DataLog"),
                    QStringLiteral("Unable to create \"") + path + QStringLiteral("\". ") + why);
}
} // namespace

std::unique_ptr<DataLogFile> DataLogFile::create(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || info.isDir())
        throw createError(path, QStringLiteral("It is no file name."));
    // The new file is made under a name of its own in the same folder and
    // takes the log's name only once it exists.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // The file has to outlive this object under its new name, so a failed rename removes it
    // explicitly.
    temp.setAutoRemove(false);
    if (!temp.open())
        throw createError(path, temp.errorString());
    const QString tempName = temp.fileName();
    temp.close();
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(info.absoluteFilePath()).constData())
        != 0) {
        QFile::remove(tempName);
        throw createError(path, QStringLiteral("The file may be in use."));
    }
    std::unique_ptr<DataLogFile> f(new DataLogFile);
    f->mPath = info.absoluteFilePath();
    f->mFile.setFileName(f->mPath);
    if (!f->mFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw createError(path, f->mFile.errorString());
    // QTemporaryFile creates its file for the owner alone and the rename keeps that mode, so group
    // and others get read access here.
    f->mFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
    return f;
}

DataLogFile::~DataLogFile()
{
    close();
}

void DataLogFile::writeLine(const QString& line)
{
    const QByteArray bytes = KivText::toCp1252(line) + "\r\n";
    // A closed file, a short write and a failed flush all throw; the flush empties Qt's buffer
    // after each line.
    if (!mFile.isOpen() || mFile.write(bytes) != bytes.size() || !mFile.flush())
        throw KivError(KivErr::BadData, QStringLiteral("DataLog"),
                       QStringLiteral("Unable to write to \"") + mPath + QStringLiteral("\". ") + mFile.errorString());
}

void DataLogFile::close()
{
    if (mFile.isOpen())
        mFile.close();
}
