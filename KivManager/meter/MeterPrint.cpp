/*
 * Draws meter results onto printer pages by turning grid cells and samples into page coordinates
 * that grow to the right and downwards. The three page functions each hand a drawing lambda to one
 * shared routine, which asks for the printer, sets the font, runs the lambda and ends the
 * document. Inside a lambda the page's current position is shared state: printing a text moves it
 * down, and later steps read it back to place the next block, so the order of the prints matters.
 * Bad indexes, zero divisors and cells that are not numbers are thrown as KivError and end in one
 * message box. The caller's grid, graph and samples are read by reference while window events run,
 * so they must stay alive and unchanged until the call returns.
 */
#include "MeterPrint.h"

#include "DialogService.h"
#include "KivError.h"
#include "NumberText.h"
#include "PrintDialog.h"
#include "PrintHelpers.h"
#include "PrinterPage.h"
#include "ProgramValues.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <cmath>
#include <vector>

namespace MeterPrint {

namespace {

using KivText::roundHalfEven;

// Lets window messages run while a page is drawn, at most every half second.
class Pump {
public:
    Pump() { mStamp.start(); }
    void check()
    {
        if (mStamp.elapsed() > 500) {
            QCoreApplication::processEvents();
            // Restarting after the events have run keeps their own duration out of the next half
            // second.
            mStamp.restart();
        }
    }

private:
    QElapsedTimer mStamp;
};

// A floating-point division by zero would give infinity and carry on, so callers test the divisor
// first and end the page here instead.
[[noreturn]] void divisionByZero()
{
    throw KivError(11, QStringLiteral("Printer"), QStringLiteral("Division by zero"));
}

[[noreturn]] void outOfRange()
{
    throw KivError(9, QStringLiteral("Printer"), QStringLiteral("Subscript out of range"));
}

// One document: the printer dialog, the document opened with a blank, the
// first of the usual fonts at 10 points; then the page's own drawing and the
// end of the document. A failure is shown once and ends the page.
template <class Draw>
void printDocument(const QString& title, Draw draw)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!ShowPrintDialog(printer, title))
        return;
    // Unwinding destroys the page before the message box opens, and a KivError from the drawing
    // skips endDoc. Other exception types pass through to the caller.
    try {
        PrinterPage page(printer);
        page.print(QStringLiteral(" "));
        SelectListedPrinterFont(page);
        page.setFontBold(false);
        page.setFontSize(10);
        // A plain return inside the drawing leaves only the lambda, so a page that stops early
        // still reaches endDoc and is printed as far as it got.
        draw(page);
        page.endDoc();
    } catch (const KivError& e) {
        DialogService::instance().msgBox(e.description(), vbCritical, QStringLiteral("Printing Error"));
    }
}

// Prints at a place; the position moves to the next line.
void printAt(PrinterPage& page, double x, double y, const QString& text)
{
    page.currentX = x;
    page.currentY = y;
    page.print(text);
}

// A grid cell as a number: "." is its decimal sign.
float cellValue(const HarmonicGrid& grid, int row, int column)
{
    if (row >= grid.rows() || column >= grid.columns())
        outOfRange();
    float v = 0;
    if (!Harm::cellNumber(grid.cell(row, column), v))
        throw KivError(13, QStringLiteral("Printer"), QStringLiteral("Type mismatch"));
    return v;
}

} // namespace

void PrintMeterData(const Table& grid, const QString& title)
{
    printDocument(title, [&](PrinterPage& page) {
        const double lh = roundHalfEven(page.textHeight(QStringLiteral("Test")));
        PrintPageTitle(page, title);
        Pump pump;
        for (int r = 0; r < grid.rows.size(); ++r) {
            // The list of hidden flags may be shorter than the rows; a row without a flag is
            // printed.
            if (r < grid.hidden.size() && grid.hidden[r])
                continue;
            // Two line heights must remain. With a height of 15000 and a line of 200, a row
            // starting at 14600 stays and one at 14601 moves to the new page.
            if (page.currentY + 2 * lh > page.height())
                page.newPage();
            // The row's height is taken once, because each printed cell moves the position down
            // and the cells would otherwise descend like stairs.
            const double y = roundHalfEven(page.currentY);
            const QStringList& cells = grid.rows[r];
            for (int c = 0; c < grid.columns; ++c) {
                // Columns start at 300, 1750, 3200 and so on. A row with fewer texts than columns
                // is filled up with empty ones.
                printAt(page, 300 + 1450.0 * c, y, c < cells.size() ? cells[c] : QString());
                pump.check();
            }
        }
    });
}

void PrintHarmonics(const HarmonicGrid& grid, const QString& title, int firstHarmonic, int lastHarmonic,
                    const HarmonicGraph& graph)
{
    printDocument(title, [&](PrinterPage& page) {
        const double lh = roundHalfEven(page.textHeight(QStringLiteral("TEST")));
        // The margin holds an amplitude label plus one line height; it serves the left and right
        // sides and part of the space below the frame.
        const double m = roundHalfEven(page.textWidth(QStringLiteral("125.000")) + lh);
        PrintPageTitle(page, title);

        // The frame and the amplitude scale.
        const double w = roundHalfEven(page.width() - 2 * m);
        const double y0 = roundHalfEven(page.currentY + lh);
        const double h = roundHalfEven(page.height() - m - y0 - 2 * lh);
        page.setDrawWidth(1);
        const double dy = roundHalfEven(h / 5);
        const double ymax = graph.amplMax;
        if (ymax == 0)
            divisionByZero();
        for (int i = 0; i <= 5; ++i) {
            page.line(m, y0 + i * dy, m + w, y0 + i * dy);
            // The labels run from the top down: a maximum of 10 gives the values 10, 8, 6, 4, 2
            // and 0.
            const QString label = KivText::formatLocale(ymax / 5 * (5 - i), u"#.###");
            printAt(page, m - page.textWidth(label) - lh / 2, y0 + i * dy - lh / 2, label);
        }
        page.line(m, y0, m, y0 + h);
        page.line(m + w, y0, m + w, y0 + h);

        // The harmonic numbers under their slots.
        const int slotCount = lastHarmonic - firstHarmonic + 1;
        if (slotCount == 0)
            divisionByZero();
        const double dx = roundHalfEven(w / slotCount);
        // The last amplitude label has left the position just below the frame. It is kept so that
        // all harmonic numbers share one line.
        const double yb = roundHalfEven(page.currentY);
        for (int n = firstHarmonic, k = 0; n <= lastHarmonic; ++n, ++k) {
            const QString number = QStringLiteral(" ") + QString::number(n);
            printAt(page, m + dx / 2 + k * dx - page.textWidth(number) / 2, yb + lh / 2, number);
        }
        // Kept for the heading, which is printed only after the legend has moved the position back
        // up into the frame.
        const double yh = page.currentY;
        // Without plots the page keeps its frame, scale and harmonic numbers and ends there.
        if (!graph.hasPlots())
            return;

        // The legend: the distortion captions in their colours.
        const int traces = grid.phases();
        QStringList names;
        page.currentY = y0 + lh;
        for (int j = 1; j <= traces; ++j) {
            if (j > graph.plots.size() || j > graph.annotations.size())
                outOfRange();
            names << graph.plots[j - 1].name;
            // Only the horizontal place is set again; each print has already moved down to the
            // next legend line.
            page.currentX = w / 2;
            page.setForeColor(graph.annotations[j - 1].color);
            page.print(graph.annotations[j - 1].caption);
        }
        page.setForeColor(Qt::black);
        page.currentX = w / 2;
        page.print(QStringLiteral("Limits: ") + grid.cell(0, grid.limitColumn()));

        // Bold is set before the heading is measured, so that its centring uses the width it is
        // printed with.
        page.setFontBold(true);
        const QString heading =
            names.join(QStringLiteral(", ")) + QStringLiteral(" Harmonic ") + graph.amplCaption;
        printAt(page, page.width() / 2 - page.textWidth(heading) / 2, yh, heading);

        // The bars of each phase, then the limit line.
        page.setDrawWidth(3);
        const int limitColumn = grid.limitColumn();
        // Maps the maximum to the top of the frame and zero to its bottom. With a maximum of 10
        // and a height of 5000, 7.5 lies 1250 below the top.
        const auto levelOf = [&](double v) { return y0 + (ymax - v) / ymax * h; };
        QPointF pen(page.currentX, page.currentY);
        // The pass after the last phase draws the limits, so their line lies over the bars.
        for (int t = 1; t <= traces + 1; ++t) {
            Pump pump;
            // Phases 1, 2 and 3 read columns 1, 3 and 5; with three phases the limit pass reads
            // column 7.
            const int col = 2 * t - 1;
            for (int n = firstHarmonic, k = 0; n <= lastHarmonic; ++n, ++k) {
                // Harmonic 1 stands in row 4 of the grid.
                const int row = n + 3;
                if (row >= grid.rows())
                    outOfRange();
                const QString limitText = grid.cell(row, limitColumn);
                if (t == traces + 1) {
                    // A harmonic without a limit puts the line at the top of the frame, and a
                    // limit above the scale is held there too.
                    const double v = limitText.isEmpty() ? ymax : std::min(double(cellValue(grid, row, col)), ymax);
                    const double y = levelOf(v);
                    // The riser joins the previous step to this one. After the bars the pen waits
                    // at the bottom left corner, so the first riser climbs from the base line.
                    page.line(pen.x(), pen.y(), m + k * dx, y);
                    page.line(m + k * dx, y, m + k * dx + dx, y);
                    pen = QPointF(m + k * dx + dx, y);
                } else {
                    const float v = cellValue(grid, row, col);
                    QColor fill = graph.plots[t - 1].fill;
                    // A value equal to its limit keeps the plot's colour. The limit cell is read
                    // as a number only when it holds text.
                    if (!limitText.isEmpty() && v > cellValue(grid, row, limitColumn))
                        fill = QColor(255, 0, 0);
                    const double top = levelOf(v);
                    if (traces == 1) {
                        page.box(QRectF(QPointF(m + k * dx, top), QPointF(m + k * dx + dx, y0 + h)), fill);
                        pen = QPointF(m + k * dx + dx, y0 + h);
                    } else if (t <= 3) {
                        // With a slot 300 wide the phases start at 0, 100 and 200 within it; two
                        // phases leave the last third empty.
                        const double x = m + (k + (t - 1) / 3.0) * dx;
                        page.box(QRectF(QPointF(x, top), QPointF(x + dx / 3, y0 + h)), fill);
                        pen = QPointF(x + dx / 3, y0 + h);
                    }
                }
                pump.check();
            }
            // Each phase starts at the frame's left edge.
            pen.setX(m);
        }
    });
}

void PrintMeterGraph(const TraceGraph& graph, int firstPlot, const QString& title, float voltsScale,
                     float currentScale, const std::array<QVector<float>, 6>& data)
{
    printDocument(title, [&](PrinterPage& page) {
        const double lh = roundHalfEven(page.textHeight(QStringLiteral("TEST")));
        const double mL = roundHalfEven(page.textWidth(KivText::formatLocale(voltsScale, u"0.000")) + lh);
        const double mR = roundHalfEven(page.textWidth(KivText::formatLocale(currentScale, u"0.000")) + lh);
        PrintPageTitle(page, title);

        // The frame with the volts scale on the left, the amps scale on the
        // right.
        const double w = roundHalfEven(page.width() - (mL + mR));
        const double y0 = roundHalfEven(page.currentY + lh);
        const double h = roundHalfEven(page.height() - mR - y0 - 2 * lh);
        page.setDrawWidth(1);
        const double dy = roundHalfEven(h / 8);
        for (int i = 0; i <= 8; ++i) {
            const double y = y0 + i * dy;
            page.line(mL, y, mL + w, y);
            // Each of the eight divisions is a quarter of the scale: 200 volts gives 200 at the
            // top, 0 at the fifth line and -200 at the bottom.
            const QString volts = KivText::formatLocale(voltsScale - voltsScale / 4 * float(i), u"#0.0##");
            printAt(page, mL - page.textWidth(volts) - lh / 2, y - lh / 2, volts);
            if (currentScale > 0)
                printAt(page, mL + w + lh / 2, y - lh / 2,
                        KivText::formatLocale(currentScale - currentScale / 4 * float(i), u"#0.0##"));
        }

        // The degrees, or the times of the "Time" axis.
        const TraceAxis* time = nullptr;
        // A null axis pointer selects degrees further down. The axis is looked up only without a
        // current scale, and then it must exist.
        if (currentScale <= 0) {
            time = graph.axis(QStringLiteral("Time"));
            if (!time)
                outOfRange();
        }
        const double dx = roundHalfEven(w / 4);
        for (int i = 0; i <= 4; ++i) {
            page.line(mL + i * dx, y0, mL + i * dx, y0 + h);
            // Times are rounded to six decimals before they become text; an axis from 0 to 0.02 is
            // labelled in steps of 0.005. Degrees run 0, 90, 180, 270, 360.
            const QString label =
                time ? KivText::generalText(KivText::roundHalfEvenTo(time->min + i * (time->max - time->min) / 4, 6),
                                            15, KivText::localeDecimalSign().at(0))
                     : QString::number(i * 90);
            printAt(page, mL + i * dx - page.textWidth(label) / 2, y0 + h + lh / 2, label);
        }

        // The axis captions.
        const double yc = roundHalfEven(page.currentY);
        page.setFontBold(true);
        printAt(page, 0, yc, QStringLiteral("Volts"));
        if (currentScale > 0) {
            printAt(page, page.width() / 2 - page.textWidth(QStringLiteral("Degrees")) / 2, yc,
                    QStringLiteral("Degrees"));
            printAt(page, page.width() - page.textWidth(QStringLiteral("Amps")), yc, QStringLiteral("Amps"));
            page.setFontBold(false);
        } else {
            printAt(page, page.width() / 2 - page.textWidth(QStringLiteral("Seconds")) / 2, yc,
                    QStringLiteral("Seconds"));
        }
        page.print(QString());
        const double yL = roundHalfEven(page.currentY);

        // The legend: the names of the visible plots in their colours. A
        // graph of fewer plots ends the legend at its last one.
        const int plots = int(graph.plots.size());
        for (int j = 0; j <= 6 && firstPlot + j <= plots; ++j) {
            const TracePlot& p = graph.plots[firstPlot + j - 1];
            if (!p.visible)
                continue;
            page.setForeColor(p.color);
            // The place depends on the plot's number, so a hidden plot leaves a gap and the names
            // after it do not move up.
            printAt(page, mL + j * w / 6, yL, p.name);
        }

        // The traces.
        page.setDrawWidth(3);
        // Without samples in the first array the page ends with its scales and legend only.
        if (data[0].isEmpty())
            return;
        // The index of the last sample, which is also the number of intervals across the frame.
        // The first array sets it for every trace.
        const int n = int(data[0].size()) - 1;
        for (int k = 0; k <= 5 && firstPlot + k <= plots; ++k) {
            const TracePlot& p = graph.plots[firstPlot + k - 1];
            if (!p.visible)
                continue;
            const QVector<float>& samples = data[size_t(k)];
            const double s = p.axis.contains(QStringLiteral("Volt")) ? voltsScale : currentScale;
            // A longer array is drawn only up to that index; a shorter one ends the page with an
            // error.
            if (samples.size() <= n)
                outOfRange();
            // A single sample spans no interval, and a zero scale gives no height to divide by.
            if (n == 0 || s == 0)
                divisionByZero();
            Pump pump;
            std::vector<QPointF> points;
            points.reserve(size_t(n) + 1);
            for (int i = 0; i <= n; ++i) {
                const double x = roundHalfEven(double(i) * w / n + mL);
                // Shifting by the scale makes the range start at zero. At scale 200 and height
                // 8000, a sample of 100 rises 6000 from the bottom, a quarter of the height below
                // the top.
                const double y = y0 + h - (double(samples[i]) + s) * h / (2 * s);
                points.emplace_back(x, y);
                pump.check();
            }
            page.setForeColor(p.color);
            page.polyline(points);
        }
    });
}

} // namespace MeterPrint
