/*
 * Puts a window around one result document: edits, saves and file changes go to mDocument, while
 * the text box shows that document's content. The methods that can change the file name or its
 * state refresh the window title afterwards, so the title follows the document. Activation tells
 * the main window which tools to offer, and closing only hides the window until setUnloading() has
 * been called.
 */
#include "frmZADResults.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "PrintDialog.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "ZadResultsBox.h"
#include "frmMDI.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QPrinter>
#include <QTextEdit>
#include <QVBoxLayout>

// The box is built on the content held by mDocument, so both refer to one document from here on.
// ClearResults() is virtual, but during construction it resolves to this class's own version.
frmZADResults::frmZADResults(ZadResultFile::Kind kind, QWidget* parent)
    : QWidget(parent), mDocument(kind)
{
    rtfResults = new ZadResultsBox(mDocument.content(), this);
    setObjectName(QStringLiteral("frmZADResults") + mDocument.mode());
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(rtfResults);
    resize(Twips::toPixels(9600), Twips::toPixels(6000));
    setMinimumSize(Twips::toPixels(2400), Twips::toPixels(1500));
    ClearResults();
    showCaption();
    // The Window list brings the document forward by its Tag.
    WindowRegistry::add(this);
}

frmZADResults::~frmZADResults()
{
    WindowRegistry::remove(this);
    // The box lets go of the document while both are there.
    delete rtfResults;
    rtfResults = nullptr;
}

void frmZADResults::showCaption()
{
    setWindowTitle(mDocument.caption());
}

void frmZADResults::SetFile(const QString& folder, const QString& baseName)
{
    mDocument.SetFile(folder, baseName);
    showCaption();
}

void frmZADResults::SaveFile()
{
    mDocument.SaveFile(nullptr, true);
    showCaption();
}

bool frmZADResults::SaveFile(QString* error, bool durable)
{
    // The result is kept so that the title can be refreshed after a failed save as well as a
    // successful one.
    const bool saved = mDocument.SaveFile(error, durable);
    showCaption();
    return saved;
}

void frmZADResults::DetachFile()
{
    mDocument.DetachFile();
    showCaption();
}

void frmZADResults::ClearResults()
{
    mDocument.ClearResults();
}

void frmZADResults::SaveAs()
{
    FileDialogRequest req;
    req.title = QStringLiteral("Save ") + mDocument.kindCaption() + QStringLiteral(" As");
    req.initialDir = GetSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"),
                                AppInfo::programPath(QStringLiteral("ZAD Results")));
    req.fileName = mDocument.mFileTitle();
    req.filter = mDocument.kindCaption() + QStringLiteral(" (*") + mDocument.extension() + QStringLiteral(")|*") +
                 mDocument.extension();
    // A cancelled dialog or an empty name ends here, leaving the document and title as they were.
    const std::optional<FileDialogResult> chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    if (!mDocument.SaveAs(chosen->fileName, nullptr))
        MsgBox(mDocument.saveError(), vbCritical, QStringLiteral("Error Saving \"") +
                                                                   QFileInfo(chosen->fileName).fileName() +
                                                                   QStringLiteral("\""));
    showCaption();
}

void frmZADResults::PrintReport()
{
    QPrinter printer;
    if (!ShowPrintDialog(printer, QStringLiteral("Print ") + mDocument.kindCaption()))
        return;
    // Runs only once the print dialog is accepted, and before printing, because the pages are
    // taken from the box's own text document.
    mDocument.content().showAll();
    rtfResults->document()->print(&printer);
}

void frmZADResults::Form_Activate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        set.openTip = QStringLiteral("Open ZAD Results...");
        set.saveState = 0;
        set.saveTip = QStringLiteral("Save ") + mDocument.kindCaption();
        set.printState = 0;
        set.printTip = QStringLiteral("Print ") + mDocument.kindCaption();
        // The data document reports as 3 and the report document as 4; Form_Deactivate() must pass
        // the same number for the same kind.
        main->FormActivate(true, mDocument.kind() == ZadResultFile::Kind::Data ? 3 : 4, set);
    }
}

void frmZADResults::Form_Deactivate()
{
    if (frmMDI* main = frmMDI::instance()) {
        ToolbarSet set;
        main->FormActivate(false, mDocument.kind() == ZadResultFile::Kind::Data ? 3 : 4, set);
    }
}

void frmZADResults::closeEvent(QCloseEvent* e)
{
    // The console keeps its documents: the close box hides the window.
    if (mUnloading) {
        e->accept();
        return;
    }
    // Refusing the event keeps the window and its contents alive. When it sits inside a parent,
    // the parent is hidden, since hiding only this widget would leave an empty frame on screen.
    e->ignore();
    if (QWidget* frame = parentWidget())
        frame->hide();
    else
        hide();
}
