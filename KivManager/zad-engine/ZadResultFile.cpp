#include "ZadResultFile.h"

#include "DialogService.h"
#include "AtomicFile.h"
#include "KivError.h"
#include "RichText.h"

#include "TemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a save replaces is let go of on a worker thread: freeing a big
// file's blocks is work for the disk (a discard on some) that the run need
// not wait for. Until the new file has taken the name, the old one gets a
// second name, one of the program's temporary names; the worker removes
// it, and the main window's close waits for that. A target that is not a
// plain file (a link to a file elsewhere) gets no second name: the save
// replaces the link, not what it points to, so nothing is freed.
class ReplacedFile {
public:
    explicit ReplacedFile(const QString& target)
    {
        const QByteArray name = QFile::encodeName(target);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return;
        const QString spare = TemporaryFiles::temporaryFor(target);
        if (!spare.isEmpty() && ::link(name.constData(), QFile::encodeName(spare).constData()) == 0)
            mSpare = spare;
    }
    ~ReplacedFile()
    {
        if (!mSpare.isEmpty())
            TemporaryFiles::removeInBackground(mSpare);
    }
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

private:
    QString mSpare;
};

} // namespace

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
    if (mName.isEmpty())
        return true;
    // Replaced as a whole; a save that need not be durable (a checkpoint
    // that a later save supersedes) does not wait for the disk.
    QString why;
    try {
        const ReplacedFile old(mName);
        AtomicFile::write(mName, mContent.rtfPieces(), durable);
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

void ZadResultFile::waitForReplacedFiles()
{
    TemporaryFiles::waitForRemovals();
}

bool ZadResultFile::SaveAs(const QString& path, QString* error)
{
    try {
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
