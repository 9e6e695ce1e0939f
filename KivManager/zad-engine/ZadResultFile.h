#pragma once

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

private:
    QString kindCaption() const;

    Kind mKind;
    ResultDocument mContent;
    bool mProtect = false;
    QString mTitle;
    QString mName;
    QString mCaption;
};
