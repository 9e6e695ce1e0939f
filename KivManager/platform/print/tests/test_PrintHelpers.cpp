/*
 * Prints to PDF files in temporary directories and checks fonts, titles, paragraphs and the print
 * dialog. Layout is read from drawn(), in twips, while the finished file is read with pdftotext,
 * so endDoc() has to come before text() or pages(). Several tests depend on the fonts installed on
 * the machine. The font list override holds for the whole process, so the test that sets it also
 * clears it.
 */
#include "ScriptedPrintDialog.h"
#include "PrintHelpers.h"
#include "PrinterPage.h"

#include "KivError.h"

#include <QFontDatabase>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Each test declares this before its PrinterPage, so the page is destroyed first; it keeps a
// reference to the printer held here.
struct PdfPrinter {
    QTemporaryDir dir;
    // Initialised from dir, which therefore has to stay declared above it.
    QString path = dir.filePath(QStringLiteral("out.pdf"));
    QPrinter printer{QPrinter::HighResolution};
    PdfPrinter()
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
    }
    QString text() const
    {
        QProcess p;
        // The final dash sends the text to standard output. If the program cannot be started the
        // result is empty, and the checks for expected words fail.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // pdftotext closes each page with a form feed, so counting them counts the pages.
    int pages() const { return text().count(QLatin1Char('\f')); }
};

// A paragraph with an indent and tab stops, in twips.
void addParagraph(QTextCursor& c, const QString& text, bool bold, int indentTwips = 0,
                  const QList<int>& stopsTwips = {})
{
    QTextBlockFormat bf;
    // At 15 twips to the pixel, an indent of 400 is stored as about 26.67 pixels and is expected
    // back as 400 on the page.
    bf.setLeftMargin(indentTwips / 15.0);
    QList<QTextOption::Tab> tabs;
    for (int t : stopsTwips)
        tabs << QTextOption::Tab(t / 15.0, QTextOption::LeftTab);
    bf.setTabPositions(tabs);
    QTextCharFormat cf;
    cf.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    // A new document already holds one empty paragraph. The first call formats that one; inserting
    // a block there would leave a blank line above the text.
    if (!c.atStart())
        c.insertBlock(bf, cf);
    else {
        c.setBlockFormat(bf);
        c.setBlockCharFormat(cf);
    }
    c.insertText(text, cf);
}

} // namespace

TEST(PrinterFonts, SelectPrinterFontComparesWholeNamesWithTheirCase)
{
    PdfPrinter out;
    PrinterPage page(out.printer);
    ASSERT_GT(page.fontCount(), 0);
    EXPECT_EQ(SelectPrinterFont(page, page.fonts()[0]), 0);
    ASSERT_TRUE(page.fonts().contains(QStringLiteral("DejaVu Sans")));
    EXPECT_GE(SelectPrinterFont(page, QStringLiteral("DejaVu Sans")), 0);
    EXPECT_EQ(SelectPrinterFont(page, QStringLiteral("dejavu sans")), -1);
    EXPECT_EQ(SelectPrinterFont(page, QStringLiteral("DejaVu")), -1);
    EXPECT_EQ(SelectPrinterFont(page, QString()), -1);
    // SelectPrinterFont() returns -1 for a name it cannot find, and the page must refuse that
    // value rather than keep its old font.
    EXPECT_THROW(page.setFontIndex(-1), KivError);
}

TEST(PrinterFonts, NamesResolveOnlyToFontsMadeForThem)
{
    // The set-up installs metric-compatible fonts for Arial and Courier;
    // nothing is made for "MS Sans Serif", which only finds the general
    // fallback.
    EXPECT_TRUE(FontNameResolves(QStringLiteral("Arial")));
    EXPECT_TRUE(FontNameResolves(QStringLiteral("Helvetica")));
    EXPECT_TRUE(FontNameResolves(QStringLiteral("Courier")));
    EXPECT_FALSE(FontNameResolves(QStringLiteral("MS Sans Serif")));
    EXPECT_FALSE(FontNameResolves(QStringLiteral("No Such Font Anywhere")));
    EXPECT_TRUE(FontNameResolves(QStringLiteral("DejaVu Sans")));

    PdfPrinter out;
    PrinterPage page(out.printer);
    // MS Sans Serif heads the list of names but is not offered here, so the search has to move on
    // to the second name, Arial.
    EXPECT_EQ(SelectPrinterFont(page, QStringLiteral("MS Sans Serif")), -1);
    SelectListedPrinterFont(page);
    EXPECT_EQ(page.fontName(), QStringLiteral("Arial"));
}

TEST(PrintPageTitle, CentresTheTitleInBoldAndRestoresTheFont)
{
    PdfPrinter out;
    PrinterPage page(out.printer);
    page.setFontName(QStringLiteral("DejaVu Sans"));
    page.setFontSize(10.4);
    // A position well down the page shows that the title goes to the top wherever printing had got
    // to.
    page.currentY = 5000;
    PrintPageTitle(page, QStringLiteral("Settings"));
    EXPECT_DOUBLE_EQ(page.fontSize(), 10.0);
    EXPECT_FALSE(page.fontBold());
    ASSERT_FALSE(page.drawn().empty());
    const PrinterPage::Drawn& t = page.drawn().front();
    EXPECT_EQ(t.text, QStringLiteral("Settings"));
    EXPECT_TRUE(t.bold);
    EXPECT_DOUBLE_EQ(t.size, 12.0);
    EXPECT_DOUBLE_EQ(t.y, 0.0);
    // PrintPageTitle has put the size back to 10, so 12 is set again to measure the title. Bold is
    // off here, as it was when the title was measured for centring.
    page.setFontSize(12);
    const double w = page.textWidth(QStringLiteral("Settings"));
    EXPECT_NEAR(t.x, page.width() / 2 - w / 2, 1.0);
    // Two 12-point lines below the top, at the left edge.
    EXPECT_NEAR(page.currentY, 2 * page.textHeight(QStringLiteral("Test")), 1.0);
    EXPECT_DOUBLE_EQ(page.currentX, 0.0);
}

TEST(PrintTextPage, TabsGoToTheParagraphStopsAndBoldFollowsTheParagraph)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    addParagraph(c, QStringLiteral("Heading"), true);
    addParagraph(c, QStringLiteral("one\ttwo\tthree"), false, 400, {2500, 4600});
    addParagraph(c, QStringLiteral("a\tb\tc"), false, 0, {2100});
    PdfPrinter out;
    PrinterPage page(out.printer);
    page.setFontName(QStringLiteral("DejaVu Sans"));
    page.setFontSize(10);
    PrintTextPage(page, QStringLiteral("Title"), doc);
    page.endDoc();

    const auto& d = page.drawn();
    // One piece for the heading and three for each of the two tabbed paragraphs: 1 + 3 + 3.
    ASSERT_EQ(d.size(), 7u);
    EXPECT_EQ(d[0].text, QStringLiteral("Heading"));
    EXPECT_TRUE(d[0].bold);
    EXPECT_EQ(d[1].text, QStringLiteral("one"));
    EXPECT_FALSE(d[1].bold);
    EXPECT_DOUBLE_EQ(d[1].x, 400);
    EXPECT_DOUBLE_EQ(d[2].x, 2500);
    EXPECT_DOUBLE_EQ(d[3].x, 4600);
    EXPECT_DOUBLE_EQ(d[1].y, d[2].y);
    EXPECT_DOUBLE_EQ(d[2].y, d[3].y);
    EXPECT_GT(d[1].y, d[0].y);
    // More tabs than stops: the piece goes on after the text before it.
    EXPECT_DOUBLE_EQ(d[5].x, 2100);
    EXPECT_GT(d[6].x, d[5].x);
    EXPECT_GT(d[4].y, d[3].y);
    const QString text = out.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Heading")));
    EXPECT_TRUE(text.contains(QStringLiteral("three")));
}

TEST(PrintTextPage, ALongTextGoesOnOnPagesHeadedByTheTitle)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    // At 10 points a line takes roughly 230 twips, so 150 of them need about 35000, far more than
    // the height of an A4 page.
    for (int i = 1; i <= 150; ++i)
        addParagraph(c, QStringLiteral("Line %1").arg(i), false);
    PdfPrinter out;
    PrinterPage page(out.printer);
    page.setFontName(QStringLiteral("DejaVu Sans"));
    page.setFontSize(10);
    // PrintTextPage heads only the pages it starts itself, so the title of the first page is
    // printed here.
    PrintPageTitle(page, QStringLiteral("Long Text"));
    PrintTextPage(page, QStringLiteral("Long Text"), doc);
    page.endDoc();

    int titles = 0;
    double lowest = 0;
    // The font and size are those of the paragraphs, so y plus this height is the lower edge of a
    // printed line.
    const double lh = page.textHeight(QStringLiteral("Test"));
    for (size_t i = 0; i < page.drawn().size(); ++i) {
        const auto& d = page.drawn()[i];
        lowest = std::max(lowest, d.y + lh);
        if (d.text == QStringLiteral("Long Text")) {
            ++titles;
            EXPECT_TRUE(d.bold);
            EXPECT_DOUBLE_EQ(d.y, 0.0);
            // The first line of the page follows the title's empty line.
            ASSERT_LT(i + 2, page.drawn().size());
            EXPECT_TRUE(page.drawn()[i + 2].text.startsWith(QStringLiteral("Line")));
            EXPECT_GT(page.drawn()[i + 2].y, lh);
        }
    }
    EXPECT_GE(titles, 2);
    // No line may reach below the printable area, which tests the room PrintTextPage keeps at the
    // foot of a page.
    EXPECT_LE(lowest, page.height());
    EXPECT_EQ(page.drawn().back().text, QStringLiteral("Line 150"));
    // Each page carries one title, so the titles counted in drawn() must equal the pages found in
    // the file.
    EXPECT_EQ(out.pages(), titles);
    EXPECT_TRUE(out.text().contains(QStringLiteral("Line 150")));
}

TEST(PrintDialog, AScriptedDialogPrintsToItsFileOrCancels)
{
    QTemporaryDir dir;
    ScriptedPrintDialog dialogs;
    dialogs.answer(dir.filePath(QStringLiteral("a.pdf")));
    dialogs.answer(std::nullopt);
    QPrinter printer(QPrinter::HighResolution);
    ASSERT_TRUE(ShowPrintDialog(printer, QStringLiteral("Print")));
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), dir.filePath(QStringLiteral("a.pdf")));
    EXPECT_FALSE(ShowPrintDialog(printer, QStringLiteral("Again")));
    // Only two answers were given, so this third request finds none left and counts as cancelled.
    // It is still recorded, which makes three.
    EXPECT_FALSE(ShowPrintDialog(printer));
    EXPECT_EQ(dialogs.shown().size(), 3u);
}

TEST(PrinterFonts, TheFirstListedNameThePrinterOffersIsTakenAndNoneIsAnError)
{
    // The order of PrintFontNames() decides, not the order offered: Helvetica wins although
    // Courier stands before it. Names in lower case match nothing, so that list ends in the error,
    // as the empty one does.
    struct Case {
        QStringList offered;
        QString chosen;  // empty: error 5
    } cases[] = {
        {{"DejaVu Sans", "Courier", "Helvetica"}, "Helvetica"},
        {{"DejaVu Sans", "Courier"}, "Courier"},
        {{"DejaVu Sans", "arial", "palatino"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // Has to come before the page is made, because PrinterPage takes its font list in its
        // constructor.
        PrinterPage::setFontListOverride(c.offered);
        PdfPrinter out;
        PrinterPage page(out.printer);
        if (c.chosen.isEmpty()) {
            try {
                SelectListedPrinterFont(page);
                // Reached only when nothing was thrown; the message names the list that was
                // offered.
                ADD_FAILURE() << c.offered.join(',').toStdString();
            } catch (const KivError& e) {
                EXPECT_EQ(e.number(), 5);
            }
        } else {
            SelectListedPrinterFont(page);
            EXPECT_EQ(page.fontName(), c.chosen);
        }
    }
    // Pages made by later tests in the same process get the system's font list again.
    PrinterPage::setFontListOverride(std::nullopt);
}
