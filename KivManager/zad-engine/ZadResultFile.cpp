#include "ZadResultFile.h"

#include "DialogService.h"
#include "RichText.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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
        QTextDocument loaded;
        QString error;
        if (!LoadRtfFile(&loaded, path, &error)) {
            DetachFile();
            MsgBox(QStringLiteral("The ZAD ") + mode() + QStringLiteral(" file \"") + path
                       + QStringLiteral("\" could not be read; it is not shown and stays as it was.\r\n") + error,
                   vbExclamation, QStringLiteral("ZAD ") + mode() + QStringLiteral(" File Error"));
            return;
        }
        mContent.showLoaded(loaded);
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

bool ZadResultFile::SaveFile(QString* error)
{
    if (mName.isEmpty())
        return true;
    // The new file replaces the old one only once it is wholly written.
    QSaveFile file(mName);
    QString why;
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray rtf = mContent.toRtf();
        if (file.write(rtf) != rtf.size() || !file.commit())
            why = file.errorString();
    } else {
        why = file.errorString();
    }
    if (!why.isEmpty()) {
        mCaption = QStringLiteral("Error Saving \"") + mTitle + u'"';
        if (error)
            *error = why;
        return false;
    }
    mCaption = mTitle + QStringLiteral(" - ") + mode();
    return true;
}
