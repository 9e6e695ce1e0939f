// The library window's print page: the current waveform's title, its curve
// on a labelled grid (-100 % to 100 % over 0 to 360 degrees) and its row's
// CRC, DC offset, RMS factor, source, change time and comments.

#include "frmWaves.h"

#include "DialogService.h"
#include "Durations.h"
#include "KivError.h"
#include "NumberText.h"
#include "PrintDialog.h"
#include "PrintHelpers.h"
#include "PrinterPage.h"
#include "WaitCursor.h"
#include "WaveCommands.h"
#include "WaveformGraph.h"

#include <QLineSeries>
#include <QPrinter>

#include <cmath>

namespace {

// A whole number as the printing steps take it: halves to the even one.
double whole(double v)
{
    return KivText::roundHalfEven(v);
}

} // namespace

// Builds the editor first, because the page takes its title and curve colour from the graph, which
// a window not yet shown may lack. A cell still being edited is committed next, so that the curve
// drawn from mSamples includes it. Without a current row nothing is printed and no dialog opens.
void frmWaves::PrintWaveform()
{
    buildEditor();
    mCommands->commitCellEdit();
    const int r = currentWaveform();
    if (r < 1 || r > mTable.rowCount())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // A cancelled dialog prints nothing and says nothing.
    if (!ShowPrintDialog(printer, QStringLiteral("Print")))
        return;
    WaitCursor wait;
    try {
        const WaveformRow& row = mTable.row(r);
        // A row without a valid date stops here, before the PrinterPage is made, and the handler
        // below shows the error.
        if (!row.date.isValid())
            throw KivError(13, QStringLiteral("PrintWaveform"), QStringLiteral("Type mismatch"));
        PrinterPage page(printer);
        SelectListedPrinterFont(page);
        const QString title = graph->chart()->title();
        const double W = page.width(), H = page.height();

        page.setFontSize(12);
        page.currentX = W / 2 - page.textWidth(title) / 2;
        page.currentY = 0;
        page.setFontBold(true);
        page.print(title);
        page.setFontBold(false);
        page.setFontSize(10);
        page.print(QStringLiteral(" "));

        const double top = whole(page.currentY);
        const double lh = whole(page.textHeight(QStringLiteral("Test")));
        // The left margin holds the widest label and one line height, half of it as the gap to the
        // grid. Taking one and a half margins off the width leaves half a margin on the right: W =
        // 4800 and left = 400 give gw = 4200 with 200 to spare. The seven line heights kept free
        // below the grid are for the degree labels and the text.
        const double left = whole(page.textWidth(QStringLiteral("-100%")) + lh);
        const double gw = whole(W - left * 1.5);
        const double gh = whole(H - top - 7 * lh);

        page.setDrawWidth(1);
        const double hstep = whole(gh / 8);
        for (int i = 0; i <= 8; ++i) {
            const double y = top + i * hstep;
            page.line(left, y, left + gw, y);
            // Nine lines run from 100 down to -100 in steps of 25, so i = 3 is labelled 25.
            QString label = QString::number(100 - 25 * i);
            if (i == 0 || i == 8)
                label += QLatin1Char('%');
            page.currentY = y - lh / 2;
            page.currentX = left - page.textWidth(label) - lh / 2;
            page.print(label);
        }
        const double vstep = whole(gw / 4);
        for (int i = 0; i <= 4; ++i) {
            const double x = left + i * vstep;
            page.line(x, top, x, top + gh);
            const QString label = QString::number(90 * i);
            page.currentY = top + gh + lh / 2;
            page.currentX = x - page.textWidth(label) / 2;
            page.print(label);
        }
        page.print(QString());
        // Both text columns start at this height; the second returns to it after the first has
        // moved down the page.
        const double y0 = page.currentY;

        const QString leftColumn[3] = {
            QStringLiteral("CRC: ") + row.crcText,
            QStringLiteral("DC Offset %: ") + row.dcOffsetText(),
            QStringLiteral("RMS Factor: ") + KivText::formatLocale(double(row.rmsFactor), u"0.000000"),
        };
        for (const QString& line : leftColumn) {
            page.currentX = 0;
            page.print(line);
        }
        page.currentY = y0;
        const QString rightColumn[3] = {
            QStringLiteral("Source: ") + row.source,
            QStringLiteral("Modified: ") + FormatTimeStamp(row.date),
            QStringLiteral("Comments: ") + row.comments,
        };
        for (const QString& line : rightColumn) {
            page.currentX = W / 2;
            page.print(line);
        }

        // The curve in the colour of the screen's plot.
        QColor colour = Qt::black;
        // The series is found by its name; black stays if no line series is called that.
        for (QAbstractSeries* s : graph->chart()->series())
            if (s->name() == QStringLiteral("Amplitude"))
                if (auto* line = qobject_cast<QLineSeries*>(s))
                    colour = line->pen().color();
        page.setDrawWidth(3);
        page.setForeColor(colour);
        std::vector<QPointF> points;
        points.reserve(mSamples.size());
        for (int s = 0; s < int(mSamples.size()); ++s) {
            // The grid's width stands for 1024 samples, so sample 512 lands half way across, at
            // 180 degrees. In height, +100 gives gh and so the top edge, 0 the middle and -100 the
            // bottom edge.
            const double x = whole(s * gw / 1024 + left);
            const double y = top + gh - whole((double(mSamples[size_t(s)]) + 100) * gh / 200);
            points.emplace_back(x, y);
        }
        page.polyline(points);
        page.endDoc();
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical, QStringLiteral("Printing Error"));
    }
}
