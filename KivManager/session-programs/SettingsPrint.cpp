/*
 * Prints waveform plots in rows across a page. The caller sets lineHeight and rowTop in one
 * PlotState, and columns if three do not suit; PrintWaveformPlot works out the remaining geometry
 * from them on each call. It moves rowTop only when it starts a new page, so stepping down to the
 * next row is the caller's part.
 */
#include "SettingsPrint.h"

#include "Database.h"
#include "KivError.h"
#include "NumberText.h"
#include "PrintHelpers.h"
#include "PrinterPage.h"
#include "ProgramRecords.h"

#include <QPointF>
#include <vector>

namespace {
double whole(double v)
{
    return KivText::roundHalfEven(v);
}
} // namespace

QString WaveformTitle(int waveform, int bank, int maxBanks)
{
    return maxBanks < 2 ? QStringLiteral("Waveform %1").arg(waveform)
                        : QStringLiteral("Waveform %1 Bank %2").arg(waveform).arg(bank);
}

std::optional<QList<float>> ReadWaveformSamples(Database& db, int waveform, int bank)
{
    try {
        return db.readSingles(Query(ProgramTables::waveformTableName(waveform, bank)), QStringLiteral("Value"));
    } catch (const KivError&) {
        // A KivError counts as no samples, so a plot of that table gets its grid but no curve;
        // other exceptions still pass through.
        return std::nullopt;
    }
}

void PrintWaveformPlot(PrinterPage& page, PlotState& s, int column, const QString& title, const QString& pageTitle,
                       const std::optional<QList<float>>& samples)
{
    const double lh = s.lineHeight;
    // 1.-3.
    s.gap = whole(page.textWidth(QStringLiteral("-100")) + lh);
    // Each plot has a gap to its left and one more closes the row, hence columns + 1: page width
    // 10000, gap 700 and 3 columns give (10000 - 2800) / 3 = 2400.
    s.width = whole((page.width() - s.gap * (s.columns + 1)) / s.columns);
    // A single column takes the height left under rowTop, less three lines for the title and the
    // bottom labels; several columns make square plots.
    s.height = s.columns == 1 ? whole(page.height() - s.rowTop - 3 * lh) : s.width;
    // 4.
    if (page.height() < s.rowTop + s.height + 3 * lh) {
        // A break in column 0 moves rowTop, so the next columns of that row are measured from the
        // new page's top and join it there.
        page.newPage();
        PrintPageTitle(page, pageTitle);
        s.rowTop = whole(page.currentY);
        if (s.columns == 1)
            s.height = whole(page.height() - s.rowTop - 3 * lh);
    }
    // 5., 6.
    s.left = whole(s.gap * (column + 1) + s.width * column);
    page.currentX = s.left + s.width / 2 - page.textWidth(title) / 2;
    page.currentY = s.rowTop;
    page.print(title);
    // 7.
    s.top = whole(page.currentY);
    // 8. Horizontal grid, 100 down to -100.
    page.setDrawWidth(1);
    const double hStep = whole(s.height / 8);
    for (int i = 0; i <= 8; ++i) {
        const double y = s.top + i * hStep;
        page.line(s.left, y, s.left + s.width, y);
        const QString label = QString::number(100 - 25 * i);
        page.currentX = s.left - lh / 2 - page.textWidth(label);
        page.currentY = y - lh / 2;
        page.print(label);
    }
    // 9. Vertical grid, 0 to 360 degrees.
    const double vStep = whole(s.width / 4);
    for (int i = 0; i <= 4; ++i) {
        const double x = s.left + i * vStep;
        page.line(x, s.top, x, s.top + s.height);
        const QString label = QString::number(90 * i);
        page.currentX = x - page.textWidth(label) / 2;
        page.currentY = s.top + s.height + lh / 2;
        page.print(label);
    }
    // 10., 11. The samples, not clipped to the grid.
    page.setDrawWidth(3);
    if (samples && !samples->isEmpty()) {
        std::vector<QPointF> points;
        points.reserve(size_t(samples->size()));
        // 100 lands on top and -100 on top + height: at height 2400 a sample of 50 lies 2400 - 150
        // * 2400 / 200 = 600 below top.
        for (int i = 0; i < samples->size(); ++i)
            points.emplace_back(whole(s.left + i * s.width / 1024),
                                whole(s.top + s.height - (double((*samples)[i]) + 100) * s.height / 200));
        page.polyline(points);
    }
    page.setDrawWidth(1);
}
