// The settings dump of a session window on its Dump page: the whole
// settings file as text, Save As Text and printing.
#include "DumpPageView.h"

#include "ControllerEngine.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "DumpWriter.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "PrintDialog.h"
#include "PrintHelpers.h"
#include "PrinterPage.h"
#include "ProgramRecords.h"
#include "ProgramView.h"
#include "ProgramsPage.h"
#include "ProgramValues.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "SettingsPrint.h"
#include "WaveformsPage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
// The wait pointer for a block.
struct WaitCursor {
    // Override pointers stack, and each object takes back just its own. A save that calls
    // DumpSettings therefore keeps the wait pointer until the outer object goes, also when an
    // exception ends the block.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The Info page's text with every paragraph moved right by the indent.
QTextDocumentFragment indentedInfo(const QTextDocument& info, int indentTwips)
{
    // The work is done on a clone, so the Info page on screen keeps its margins.
    std::unique_ptr<QTextDocument> copy(info.clone());
    const double shift = Rtf::twipsToPixels(indentTwips);
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next()) {
        QTextCursor c(b);
        QTextBlockFormat f = b.blockFormat();
        f.setLeftMargin(f.leftMargin() + shift);
        QList<QTextOption::Tab> tabs = f.tabPositions();
        // Tab stops move by the same distance as the margin, so the columns keep their place
        // relative to the text.
        for (QTextOption::Tab& t : tabs)
            t.position += shift;
        f.setTabPositions(tabs);
        // This replaces the whole block format; f began as a copy of it, so alignment, spacing and
        // the like survive.
        c.setBlockFormat(f);
    }
    QTextCursor all(copy.get());
    all.select(QTextCursor::Document);
    // The fragment holds its own copy of the content and stays valid after the clone is deleted on
    // return.
    return all.selection();
}

} // namespace

// The view only borrows the engine, the widgets and the texts behind the pointers; they must
// outlive it. The texts are read at each dump, not here.
DumpPageView::DumpPageView(ControllerEngine* engine, Pages pages) : mEngine(engine), mPages(std::move(pages)) {}

void DumpPageView::ClearDump()
{
    DumpWriter(*mPages.dump->document()).clear();
}

// Rebuilds the dump from nothing, section by section: headings at indent 0, their contents at 400.
// The read functions refresh the page texts on the way, so the pages behind them change too. A
// KivError from a read or a write is left to the caller, with the dump filled as far as it got.
void DumpPageView::DumpSettings(bool withWaveforms)
{
    WaitCursor wait;
    DumpWriter w(*mPages.dump->document());
    const QString crlf = QStringLiteral("\r\n");
    w.clear();
    w.setIndent(0);
    w.append(QStringLiteral("Info") + crlf, true);
    w.setIndent(400);
    // The fragment brings its own paragraph margins, so its indent is worked into them beforehand,
    // with the same 400 as the writer's.
    w.appendFragment(indentedInfo(*mPages.info->document(), 400));
    w.append(crlf);
    w.setTabStops(400);
    // Each read function has to run before its text is fetched through the pointer; otherwise the
    // dump would show what the page held before.
    mPages.readKFactors();
    w.setIndent(0);
    w.append(crlf + QStringLiteral("kFactors") + crlf, true);
    w.setIndent(400);
    w.append(*mPages.kFactorsText + crlf);
    mPages.readSetup();
    w.setIndent(0);
    w.append(QStringLiteral("Setup") + crlf, true);
    w.setIndent(400);
    w.append(*mPages.setupText + crlf);
    // A controller without ProgZo gets neither the two headings nor the reads for them.
    if (mEngine->identity().mHasProgZo) {
        mPages.readProgZoCal();
        w.setIndent(0);
        w.append(QStringLiteral("ProgZo Cal Direct") + crlf, true);
        w.setIndent(400);
        w.append(*mPages.progZoDirectText + crlf);
        w.setIndent(0);
        w.append(QStringLiteral("ProgZo Cal Xfmr") + crlf, true);
        w.setIndent(400);
        w.append(*mPages.progZoXfmrText + crlf);
    }
    // The function gets only the program number and not the writer w, so the order of these calls
    // sets the order of the programs in the dump.
    for (int program = 0; program <= 99; ++program)
        mPages.dumpProgram(program);
    w.append(crlf);
    // Printing stops here, because PrintSettings draws the waveforms as plots instead of listing
    // their samples.
    if (!withWaveforms)
        return;
    const int count = mEngine->capabilities().waveformsPerBank;
    for (int bank = 1; bank <= mEngine->identity().mMaxBanks; ++bank)
        for (int n = 1; n <= count; ++n) {
            // A waveform with no stored samples is left out together with its heading, so the
            // numbers in the dump can have gaps.
            const std::optional<QList<float>> samples = ReadWaveformSamples(mEngine->database(), n, bank);
            if (!samples)
                continue;
            w.setIndent(0);
            // The bank is named only where there is more than one to tell apart.
            w.append((mEngine->identity().mMaxBanks <= 1 ? QStringLiteral("Waveform %1").arg(n)
                                     : QStringLiteral("Waveform %1 Bank %2").arg(n).arg(bank)) +
                         crlf,
                     true);
            w.setIndent(400);
            w.append(DumpWaveformLine(*samples) + crlf);
        }
}

void DumpPageView::mnuFileSave_Click()
{
    if (!mEngine->database().isOpen())
        return;
    FileDialogRequest req;
    req.title = QStringLiteral("Save KIV Settings As Text:");
    req.initialDir = GetSetting(SettingsSection(), QStringLiteral("Settings File Path"),
                                AppInfo::programPath(QStringLiteral("Settings")));
    req.fileName = StripExtension(mEngine->session().fileTitle);
    req.filter = QStringLiteral("Rich Text (*.rtf)|*.rtf");
    req.overwritePrompt = false;
    const auto chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    QString error;
    bool saved = false;
    {
        // The inner block ends the wait pointer before the message box below can open. An
        // exception leaves saved false, so a failed dump and a failed write end in the same
        // message.
        WaitCursor wait;
        try {
            // The Dump page itself is refilled, so after a save it shows the full dump with the
            // waveform samples.
            DumpSettings(true);
            saved = SaveRtfFile(*mPages.dump->document(), chosen->fileName, &error);
        } catch (const KivError& e) {
            error = e.description();
        }
    }
    // The file is replaced only when the whole dump was written.
    if (!saved)
        MsgBox(QStringLiteral("Saving \"") + QDir::toNativeSeparators(chosen->fileName) +
                   QStringLiteral("\" failed.\r\n") + error,
               vbCritical, QStringLiteral("Save As Text"));
}

void DumpPageView::mnuFilePrint_Click()
{
    if (!mEngine->database().isOpen())
        return;
    PrintSettings(1);
}

// Prints the title, then the text for modes 1 and 2, then the plots for modes 1 and 3. Only mode 1
// rebuilds the dump; mode 2 prints what the Dump page holds at that moment. The database is not
// checked here, that is left to the caller. A cancelled dialog ends it before anything is read or
// printed.
void DumpPageView::PrintSettings(int mode)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(mEngine->session().fileTitle);
    if (!ShowPrintDialog(printer, QStringLiteral("Print")))
        return;
    // The wait pointer is held through a pointer so that the handler below can end it before its
    // message box opens.
    std::unique_ptr<WaitCursor> wait = std::make_unique<WaitCursor>();
    try {
        PrinterPage page(printer);
        page.print(QStringLiteral(" "));
        SelectListedPrinterFont(page);
        page.setFontSize(10);
        page.setFontBold(false);
        PlotState plot;
        // The line height is measured after the font is chosen, because the gap between plot rows
        // is derived from it.
        plot.lineHeight = std::round(page.textHeight(QStringLiteral("Test")));
        if (mode == 1)
            DumpSettings(false);
        PrintPageTitle(page, mEngine->session().fileTitle);
        if (mode == 1 || mode == 2)
            PrintTextPage(page, mEngine->session().fileTitle, *mPages.dump->document());
        // The plots start where the title or the text ended on the page.
        plot.rowTop = KivText::roundHalfEven(page.currentY);
        if (mode == 3) {
            plot.columns = 1;
            // List position and waveform index count from 0, banks and waveforms from 1, hence the
            // added 1 here and below.
            const int bank = mPages.waveforms->cboViewBank->currentIndex() + 1;
            PrintWaveformPlot(page, plot, 0, WaveformTitle(*mPages.waveIndex + 1, bank, mEngine->identity().mMaxBanks), mEngine->session().fileTitle,
                              ReadWaveformSamples(mEngine->database(), *mPages.waveIndex + 1, bank));
        } else if (mode == 1) {
            plot.columns = 3;
            const int count = mEngine->capabilities().waveformsPerBank;
            QElapsedTimer pumped;
            bool first = true;
            for (int bank = 1; bank <= mEngine->identity().mMaxBanks; ++bank) {
                int waveform = 1;
                // Waveforms fill rows of three, and each bank begins a new row. With 10 waveforms
                // the rows hold 3, 3, 3 and 1; the break leaves the other columns of the last row
                // empty.
                while (waveform <= count) {
                    for (int column = 0; column <= 2; ++column) {
                        PrintWaveformPlot(page, plot, column, WaveformTitle(waveform, bank, mEngine->identity().mMaxBanks), mEngine->session().fileTitle,
                                          ReadWaveformSamples(mEngine->database(), waveform, bank));
                        // Events are handled after the first plot and then at most every 500 ms,
                        // so the windows keep repainting during a long print. The flag is needed
                        // because the timer has not been started before the first pass.
                        if (first || pumped.elapsed() >= 500) {
                            first = false;
                            QCoreApplication::processEvents();
                            pumped.restart();
                        }
                        if (++waveform > count)
                            break;
                    }
                    // The next row begins two text lines below the bottom of this one.
                    plot.rowTop = plot.top + plot.height + 2 * plot.lineHeight;
                }
            }
        }
        // The job is ended inside the try block, so an error raised while finishing it is reported
        // like the others.
        page.endDoc();
    } catch (const KivError& e) {
        wait.reset();
        MsgBox(e.description(), vbCritical, QStringLiteral("Printing Error"));
    }
}
