#include "frmOutputSeq.h"

#include "AppInfo.h"
#include "DialogService.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "PrintDialog.h"
#include "PrintHelpers.h"
#include "PrinterPage.h"
#include "RichText.h"
#include "SeqGraphView.h"

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

namespace {

// The hourglass for the length of a block.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

SeqReportInput frmOutputSeq::reportInput() const
{
    const OutputSeqModel& m = mEditor->model;
    SeqReportInput in = SeqReportInput::fromModel(m);
    if (SeqSession* session = mEditor->mFrmKiv())
        in.hasCurrProt = session->mHasCurrProt;
    // Events: once, forever (0 = infinite) or the count in the events box.
    switch (m.eventMode()) {
    case 0: in.eventCount = 1; break;
    case 1: in.eventCount = 0; break;
    default: in.eventCount = m.num[2].text.trimmed().toInt(); break;
    }
    in.eventsTime = in.eventCount > 0 ? double(in.eventCount) * in.totalTime : 0;
    if (!in.segments.empty() && graph)
        in.graph = graph->grab().toImage();
    if (SeqWaves* waves = mEditor->mFrmWaves()) {
        for (int n = 1; n <= waves->waveCount(); ++n) {
            const SeqWaveRow row = waves->waveRow(n);
            SeqReportWaveform w;
            w.title = row.title;
            w.crcText = row.crcText;
            w.source = row.source;
            w.rmsFactor = row.rmsFactor;
            w.modified = row.date;
            w.comments = row.comment;
            w.samples = row.samples;
            in.waveforms.push_back(std::move(w));
        }
    }
    return in;
}

void frmOutputSeq::BuildSequenceReport()
{
    if (!rtfDump) {
        rtfDump = new QTextEdit(this);
        rtfDump->setObjectName(QStringLiteral("rtfDump"));
        rtfDump->hide();
    }
    // The pictures go into the document itself; the clipboard is left alone.
    SeqReport::build(*rtfDump->document(), reportInput());
}

void frmOutputSeq::SaveRTF()
{
    FileDialogRequest req;
    req.title = QStringLiteral("Save Output Sequence As Text:");
    req.initialDir = QDir(AppInfo::programFolder()).filePath(QStringLiteral("Output Sequences"));
    QString folder, name;
    SplitPath(mEditor->model.mFileName, folder, name);
    req.fileName = StripExtension(name);
    req.filter = QStringLiteral("Rich Text (*.rtf)|*.rtf");
    req.overwritePrompt = true;
    const auto chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    QString error;
    bool saved = false;
    {
        WaitCursor wait;
        BuildSequenceReport();
        // Written to a temporary file and renamed, so a failed write leaves
        // an existing file as it was.
        saved = SaveRtfFile(*rtfDump->document(), chosen->fileName, &error);
        rtfDump->clear();
    }
    if (!saved)
        MsgBox(error, vbCritical, QStringLiteral("Save Error"));
}

void frmOutputSeq::PrintSequence()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!ShowPrintDialog(printer))
        return;
    const QString title = mEditor->caption();
    try {
        WaitCursor wait;
        PrinterPage page(printer);
        try {
            page.print(QStringLiteral(" "));
            SelectListedPrinterFont(page);
            page.setFontSize(8);
            page.setFontBold(false);
            PrintPageTitle(page, title);
            BuildSequenceReport();
            // Printing lets window messages run, and the window may close
            // meanwhile: the page prints a copy of the report.
            const std::unique_ptr<QTextDocument> report(rtfDump->document()->clone());
            PrintTextPage(page, title, *report);
            page.endDoc();
        } catch (...) {
            // A job that failed half way is thrown away, not printed.
            printer.abort();
            throw;
        }
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("Printing Error"));
    }
}
