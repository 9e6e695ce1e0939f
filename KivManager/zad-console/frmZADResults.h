#pragma once

// A result document window of the ZAD console: the data document or the
// report document in its rich-text box rtfResults. The console creates both
// when it loads and keeps them until it unloads; the user's close box only
// hides them.

#include "ShellInterfaces.h"
#include "ZadResultsDocument.h"

#include <QWidget>

class QTextEdit;

class frmZADResults : public QWidget, public DocumentWindow, public ZadResultsWindow {
    Q_OBJECT
public:
    explicit frmZADResults(ZadResultsDocument::Kind kind, QWidget* parent = nullptr);
    ~frmZADResults() override;

    ZadResultsDocument& document() { return mDocument; }
    const ZadResultsDocument& document() const { return mDocument; }
    QString mode() const { return mDocument.mode(); }
    QString& mFileTitle = mDocument.mFileTitle;
    QString& mFileName = mDocument.mFileName;

    // ZadResultsWindow
    void SetFile(const QString& folder, const QString& baseName) override;
    void SaveFile() override;
    bool PROTECT() const override { return mDocument.PROTECT; }
    void setPROTECT(bool protect) override { mDocument.PROTECT = protect; }
    QString resultsFileTitle() const override { return mDocument.mFileTitle; }
    void SaveAs() override;
    void PrintReport() override;
    QString resultsTag() const override { return mDocument.mode(); }

    void DetachFile();
    void ClearResults();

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
    ZadResultsDocument mDocument;
    bool mUnloading = false;
};
