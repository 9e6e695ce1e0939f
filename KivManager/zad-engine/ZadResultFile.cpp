/*
 * Binds an RTF result document to a path, loads what that path already holds and saves the content
 * back. SetFile gives the document its name, SaveFile rewrites that file through the one writer
 * kept in mFile, and SaveAs writes to another path and moves the binding there. The caption
 * follows the binding and the outcome of SaveFile, and an empty name means there is no file to
 * save to.
 */
#include "ZadResultFile.h"

#include "DialogService.h"
#include "AtomicFile.h"
#include "KivError.h"
#include "RichText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// kindCaption reads mKind, which is set first because the class declares it before mCaption. Keep
// that order.
ZadResultFile::ZadResultFile(Kind kind)
    : mKind(kind)
    , mCaption(kindCaption())
{
}

QString ZadResultFile::mode() const
{
    return mKind == Kind::Data ? QStringLiteral("Data") : QStringLiteral("Report");
}

QString ZadResultFile::extension() const
{
    return mKind == Kind::Data ? QStringLiteral(".dat") : QStringLiteral(".rpt");
}

QString ZadResultFile::kindCaption() const
{
    return QStringLiteral("ZAD ") + mode();
}

void ZadResultFile::SetFile(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return;
    const QString title = name + extension();
    const QString path = QDir(folder).filePath(title);
    if (QFileInfo::exists(path)) {
        // Read before the new name is taken: on failure DetachFile drops the old binding too, so a
        // later SaveFile finds no name and leaves the unreadable file alone.
        QString error;
        if (!mContent.showFile(path, &error)) {
            DetachFile();
            MsgBox(QStringLiteral("The ZAD ") + mode() + QStringLiteral(" file \"") + path
                       + QStringLiteral("\" could not be read; it is not shown and stays as it was.\r\n") + error,
                   vbExclamation, QStringLiteral("ZAD ") + mode() + QStringLiteral(" File Error"));
            return;
        }
        mProtect = true;
    } else {
        mProtect = false;
    }
    mTitle = title;
    mName = path;
    mCaption = mTitle + QStringLiteral(" - ") + mode();
}

void ZadResultFile::DetachFile()
{
    mFile.release();
    mTitle.clear();
    mName.clear();
    mProtect = false;
    ClearResults();
    mCaption = kindCaption();
}

void ZadResultFile::ClearResults()
{
    mContent.clear();
}

bool ZadResultFile::SaveFile(QString* error, bool durable)
{
    mSaveError.clear();
    // An unbound document counts as saved, so EndStep does not fail on it.
    if (mName.isEmpty())
        return true;
    // Replaced as a whole; a save that need not be durable (a checkpoint
    // that a later save supersedes) does not wait for the disk.
    QString why;
    try {
        mFile.write(mName, mContent.rtfPieces(), durable);
    } catch (const KivError& e) {
        why = e.description();
    }
    if (!why.isEmpty()) {
        mSaveError = why;
        mCaption = QStringLiteral("Error Saving \"") + mTitle + u'"';
        if (error)
            *error = why;
        return false;
    }
    mCaption = mTitle + QStringLiteral(" - ") + mode();
    return true;
}

bool ZadResultFile::SaveAs(const QString& path, QString* error)
{
    try {
        // The binding changes only after this write has worked; a failure leaves name, title and
        // caption as they were.
        AtomicFile::write(path, mContent.toRtf());
    } catch (const KivError& e) {
        mSaveError = e.description();
        if (error)
            *error = mSaveError;
        return false;
    }
    mSaveError.clear();
    const QFileInfo fi(path);
    mTitle = fi.fileName();
    mName = fi.absoluteFilePath();
    mProtect = true;
    mCaption = mTitle + QStringLiteral(" - ") + mode();
    return true;
}
