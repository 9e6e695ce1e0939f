#pragma once

// A result document window of the ZAD console: the data document or the
// report document in its rich-text box rtfResults. The console creates both
// when it loads and keeps them until it unloads; the user's close box only
// hides them. A run writes into the document through ZadDocument; the
// window keeps its caption in step with the file.

#include "ShellInterfaces.h"
#include "ZadResultFile.h"

#include <QWidget>

class QTextEdit;

class frmZADResults : public QWidget, public DocumentWindow, public ZadResultsWindow, public ZadDocument {
    Q_OBJECT
public:
    explicit frmZADResults(ZadResultFile::Kind kind, QWidget* parent = nullptr);
    ~frmZADResults() override;

    ZadResultFile& document() { return mDocument; }
    const ZadResultFile& document() const { return mDocument; }
    QString mode() const { return mDocument.mode(); }

    // ZadResultsWindow and ZadDocument
    void SetFile(const QString& folder, const QString& baseName) override;
    bool PROTECT() const override { return mDocument.PROTECT(); }

    // ZadResultsWindow
    void SaveFile() override;
    void setPROTECT(bool protect) override { mDocument.setProtect(protect); }
    QString resultsFileTitle() const override { return mDocument.mFileTitle(); }
    void SaveAs() override;
    void PrintReport() override;
    QString resultsTag() const override { return mDocument.mode(); }

    // ZadDocument
    ResultDocument& content() override { return mDocument.content(); }
    QString mFileTitle() const override { return mDocument.mFileTitle(); }
    QString mFileName() const override { return mDocument.mFileName(); }
    void DetachFile() override;
    void ClearResults() override;
    bool SaveFile(QString* error, bool durable) override;

    // DocumentWindow
    void Form_Activate() override;
    void Form_Deactivate() override;

    // The owner unloads the window: a close from now on goes through.
    void setUnloading() { mUnloading = true; }

    QTextEdit* rtfResults = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showCaption();
    ZadResultFile mDocument;
    bool mUnloading = false;
};
