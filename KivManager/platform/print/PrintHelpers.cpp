/*
 * Lays out titles and rich text on a PrinterPage, whose font and text position are the state these
 * steps share and change. PrintTextPage walks the paragraphs and has PrintPageTitle head each page
 * that it starts itself; a title on the page it begins on is up to its caller.
 */
#include "PrintHelpers.h"

#include "PrinterPage.h"
#include "KivError.h"
#include "RtfFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

int SelectPrinterFont(const PrinterPage& printer, const QString& name)
{
    const QStringList& fonts = printer.fonts();
    for (int i = 0; i < fonts.size(); ++i)
        if (fonts[i] == name)
            return i;
    return -1;
}

const QStringList& PrintFontNames()
{
    static const QStringList names = {QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                                      QStringLiteral("Helvetica"), QStringLiteral("Palatino"),
                                      QStringLiteral("Courier")};
    return names;
}

void SelectListedPrinterFont(PrinterPage& printer)
{
    int index = -1;
    for (const QString& name : PrintFontNames()) {
        index = SelectPrinterFont(printer, name);
        if (index >= 0)
            break;
    }
    // When no name matched, -1 goes through on purpose: setFontIndex() throws error 5 for it.
    printer.setFontIndex(index);
}

void PrintPageTitle(PrinterPage& printer, const QString& title)
{
    const double size = std::round(printer.fontSize());
    printer.setFontSize(12);
    printer.currentX = printer.width() / 2 - printer.textWidth(title) / 2;
    printer.currentY = 0;
    printer.setFontBold(true);
    printer.print(title);
    // An empty text still moves the position down by one line, of 12 points because the size is
    // put back only afterwards.
    printer.print(QString());
    printer.setFontBold(false);
    printer.setFontSize(size);
}

namespace {
// A paragraph prints bold when all of its text is bold.
bool blockBold(const QTextBlock& block)
{
    // One piece of text lighter than bold settles the answer. A paragraph without text has nothing
    // to go by, so its own character format decides.
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid() || f.text().isEmpty())
            continue;
        if (f.charFormat().fontWeight() < QFont::Bold)
            return false;
        any = true;
    }
    return any || block.charFormat().fontWeight() >= QFont::Bold;
}
} // namespace

void PrintTextPage(PrinterPage& printer, const QString& title, const QTextDocument& doc)
{
    const double lh = std::round(printer.textHeight(QStringLiteral("Test")));
    QElapsedTimer stamp;
    stamp.start();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // With lh 233 and a page height of 15000, a paragraph at 14534 still prints here (14534 +
        // 466 = 15000), while one at 14535 starts a new page.
        if (printer.currentY + 2 * lh > printer.height()) {
            printer.newPage();
            PrintPageTitle(printer, title);
        }
        const QTextBlockFormat fmt = block.blockFormat();
        // Comes after the title, which leaves bold off, and before the pieces are measured, since
        // bold changes their widths.
        printer.setFontBold(blockBold(block));
        printer.currentX = Rtf::pixelsToTwips(fmt.leftMargin());
        const QList<QTextOption::Tab> stops = fmt.tabPositions();
        const QStringList pieces = block.text().split(QLatin1Char('\t'));
        // print() goes to the next line, so y is put back after each piece but the last. Stops
        // count from the left edge of the printable area, not from the indent.
        for (int j = 0; j + 1 < pieces.size(); ++j) {
            const double end = printer.currentX + printer.textWidth(pieces[j]);
            const double y = printer.currentY;
            printer.print(pieces[j]);
            printer.currentY = y;
            // A tab beyond the paragraph's last stop goes on after its text.
            printer.currentX = j < stops.size() ? Rtf::pixelsToTwips(stops[j].position)
                                                : end + printer.textWidth(QStringLiteral(" "));
        }
        printer.print(pieces.back());
        if (stamp.elapsed() > 500) {
            QCoreApplication::processEvents();
            stamp.restart();
        }
    }
    printer.setFontBold(false);
}
