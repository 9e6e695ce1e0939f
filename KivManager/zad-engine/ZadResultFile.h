#pragma once

#include "AtomicFile.h"
#include "ResultDocument.h"
#include "ZadInterfaces.h"

#include <QString>

// A result document bound to its file: the data document (".dat") or the
// report document (".rpt"). The result window shows content().textDocument()
// and its caption(). Files are RTF, replaced only when the whole new file
// is written.
class ZadResultFile : public ZadDocument {
public:
    enum class Kind { Data, Report };
    explicit ZadResultFile(Kind kind);

    Kind kind() const { return mKind; }
    QString mode() const;      // "Data" or "Report"
    QString extension() const; // ".dat" or ".rpt"
    QString caption() const { return mCaption; }
    // "ZAD Data" or "ZAD Report": the caption of an unbound document.
    QString kindCaption() const;
    // Why the last save failed; empty after a save that worked. It stays
    // set after SaveFile returns, so a run can see the document was not
    // written.
    QString saveError() const { return mSaveError; }

    ResultDocument& content() override { return mContent; }
    bool PROTECT() const override { return mProtect; }
    QString mFileTitle() const override { return mTitle; }
    QString mFileName() const override { return mName; }
    // An existing file that cannot be read is not bound (so it is never
    // overwritten), and the user is told.
    void SetFile(const QString& folder, const QString& name) override;
    void DetachFile() override;
    void ClearResults() override;
    bool SaveFile(QString* error, bool durable) override;
    // Writes the document to another file, which it is then bound to (as a
    // file that holds results: protected).
    bool SaveAs(const QString& path, QString* error);
    // The main window's Save marks the saved results as kept.
    void setProtect(bool protect) { mProtect = protect; }

private:

    Kind mKind;
    ResultDocument mContent;
    bool mProtect = false;
    QString mTitle;
    QString mName;
    QString mCaption;
    QString mSaveError;
    // The saves during a run write into the file's spare and trade places.
    RewrittenFile mFile;
};
