#pragma once

// One result document of the ZAD console, without its window: its kind
// (data ".dat" or report ".rpt"), the file it is bound to, whether that
// file held results before it was bound (PROTECT), its caption, and the
// error of its last save, which stays set after the save returns so that a
// run can see that the document could not be written.

#include <QString>

class QTextDocument;

class ZadResultsDocument {
public:
    enum class Kind { Data, Report };
    struct Error {
        long number = 0;
        QString description;
        explicit operator bool() const { return number != 0; }
    };

    ZadResultsDocument(Kind kind, QTextDocument& document);

    Kind kind() const { return mKind; }
    // "Data" or "Report".
    QString mode() const;
    // ".dat" or ".rpt".
    QString extension() const;
    // "ZAD Data" or "ZAD Report": the caption of an unbound document.
    QString kindCaption() const;

    QString mFileTitle;
    QString mFileName;
    bool PROTECT = false;
    QString caption() const { return mCaption; }
    // The error of the last SaveFile (none after a save that worked, or one
    // with nothing to save).
    const Error& saveError() const { return mSaveError; }

    // Binds the document to folder/name + extension: an existing file is
    // loaded and protected; otherwise the next save creates it. Either part
    // empty changes nothing.
    void SetFile(const QString& folder, const QString& name);
    // Unbinds the document and empties it.
    void DetachFile();
    // Empties the text; the next text starts black and not bold.
    void ClearResults();
    // Writes the document to its file as a whole (the old file stays as it
    // was when the write fails); the caption says whether it worked.
    void SaveFile();
    // Writes the document to another file, which it is then bound to.
    bool SaveAs(const QString& path);

private:
    Kind mKind;
    QTextDocument& mDoc;
    QString mCaption;
    Error mSaveError;
};
