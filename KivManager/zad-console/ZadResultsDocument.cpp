/*
 * Ties a text document to a result file: binding works out the path and loads what is already
 * there, saving writes the text back as RTF, and detaching leaves an empty document with no file.
 * The file title, the path, the caption and the last error are shared state, so a change of
 * binding also rebuilds the caption. An empty mFileName means that no file is bound, and SaveFile
 * then writes nothing.
 */
#include "ZadResultsDocument.h"

#include "DbTypes.h"
#include "RichText.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

ZadResultsDocument::ZadResultsDocument(Kind kind, QTextDocument& document) : mKind(kind), mDoc(document)
{
    mCaption = kindCaption();
}

QString ZadResultsDocument::mode() const
{
    return mKind == Kind::Data ? QStringLiteral("Data") : QStringLiteral("Report");
}

QString ZadResultsDocument::extension() const
{
    return mKind == Kind::Data ? QStringLiteral(".dat") : QStringLiteral(".rpt");
}

QString ZadResultsDocument::kindCaption() const
{
    return QStringLiteral("ZAD ") + mode();
}

// For a Data document, folder "C:/R" and name "A12" give the title "A12.dat", the path
// "C:/R/A12.dat" and the caption "A12.dat - Data".
void ZadResultsDocument::SetFile(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return;
    mFileTitle = name + extension();
    mFileName = QDir(folder).filePath(mFileTitle);
    mCaption = mFileTitle + QStringLiteral(" - ") + mode();
    if (QFileInfo(mFileName).isFile()) {
        // A file that does not read as a document is still one that held
        // results: it stays protected, so nothing overwrites it unasked.
        QString error;
        if (!LoadRtfFile(&mDoc, mFileName, &error))
            mSaveError = {DbErr::FileError, error};
        PROTECT = true;
    } else {
        PROTECT = false;
    }
}

void ZadResultsDocument::DetachFile()
{
    mFileTitle.clear();
    mFileName.clear();
    PROTECT = false;
    ClearResults();
    mCaption = kindCaption();
}

void ZadResultsDocument::ClearResults()
{
    mDoc.clear();
    QTextCursor c(&mDoc);
    QTextCharFormat f;
    f.setForeground(Qt::black);
    f.setFontWeight(QFont::Normal);
    c.setCharFormat(f);
    // An emptied document still has one blank paragraph, and text typed into it takes that
    // paragraph's own character format, so the format is set on the block as well as on the
    // cursor.
    c.setBlockCharFormat(f);
}

void ZadResultsDocument::SaveFile()
{
    mSaveError = {};
    if (mFileName.isEmpty())
        return;
    QString error;
    if (SaveRtfFile(mDoc, mFileName, &error)) {
        mCaption = mFileTitle + QStringLiteral(" - ") + mode();
    } else {
        // The number alone makes the error count as set; the fallback text gives the reader
        // something to see when the writer returned no reason.
        mSaveError = {DbErr::FileError, error.isEmpty() ? QStringLiteral("The file could not be written.") : error};
        mCaption = QStringLiteral("Error Saving \"") + mFileTitle + QStringLiteral("\"");
    }
}

bool ZadResultsDocument::SaveAs(const QString& path)
{
    QString error;
    mSaveError = {};
    if (!SaveRtfFile(mDoc, path, &error)) {
        mSaveError = {DbErr::FileError, error};
        return false;
    }
    // The binding moves to the new path after the write has worked. A failed write has returned by
    // now with the old title, path and caption untouched.
    const QFileInfo fi(path);
    mFileTitle = fi.fileName();
    mFileName = fi.absoluteFilePath();
    PROTECT = true;
    mCaption = mFileTitle + QStringLiteral(" - ") + mode();
    return true;
}
