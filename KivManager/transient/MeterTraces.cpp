/*
 * Writes meter readings to a comma-delimited file and draws meter traces on a printed page. The
 * two jobs share no state, and each starts with a dialog whose cancellation ends the call before
 * anything is written or drawn. The export builds its whole text in memory before opening the
 * file. The printout fixes the frame's geometry first, because the scale labels and the traces are
 * both placed from it.
 */
#include "MeterTraces.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DialogService.h"
#include "KivError.h"
#include "PrintDialog.h"
#include "PrintHelpers.h"
#include "PrinterPage.h"
#include "ProgramValues.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QSaveFile>

namespace MeterTraces {

QString ExportMeterData(const QString& title, const QString& tag, const QStringList& lines)
{
    const QString key = QStringLiteral("Meter Data Path");
    FileDialogRequest req;
    req.title = title;
    req.filter = QStringLiteral("Comma Delimited (*.csv)|*.csv");
    req.initialDir = GetSetting(SettingsSection(), key, AppInfo::programPath(QStringLiteral("Meter Data")));
    const std::optional<FileDialogResult> chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return QString();
    const QString path = chosen->fileName;
    // Only the folder is kept, and it is stored before the write, so the next export starts there
    // even if this one fails.
    SaveSetting(SettingsSection(), key, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));

    QByteArray text = tag.toUtf8() + "\r\n\r\n";
    for (const QString& line : lines)
        text += line.toUtf8() + "\r\n";
    QSaveFile file(path);
    // The order matters: QSaveFile collects the data in a temporary file, and only commit() puts
    // it in place of the target. A failed open or a short write skips commit(), so an existing
    // file survives.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        DialogService::instance().msgBox(QStringLiteral("The file \"%1\" could not be written.\r\n%2")
                                             .arg(QDir::toNativeSeparators(path), file.errorString()),
                                         vbExclamation, title);
        return QString();
    }
    return path;
}

bool PrintMeterGraph(const QString& title, double timeStart, double timeEnd, float voltsScale, float ampsScale,
                     const std::vector<Trace>& traces)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!ShowPrintDialog(printer, title))
        return false;
    try {
        PrinterPage page(printer);
        SelectListedPrinterFont(page);
        PrintPageTitle(page, title);
        page.setFontSize(8);
        const double margin = 720;
        const double labelWidth = page.textWidth(QStringLiteral("-0000000"));
        const double lineHeight = page.textHeight(QStringLiteral("0"));
        // The left edge leaves room for the value labels, and the height is 60% of what remains
        // below the title.
        const QRectF frame(margin + labelWidth, page.currentY + lineHeight,
                           page.width() - 2 * margin - labelWidth, (page.height() - page.currentY) * 0.6);
        page.setForeColor(Qt::black);
        page.setDrawWidth(2);
        page.box(frame, false);
        page.setDrawWidth(1);
        page.setForeColor(QColor(200, 200, 200));
        page.line(frame.left(), frame.center().y(), frame.right(), frame.center().y());
        page.setForeColor(Qt::black);

        // The scales.
        auto label = [&](const QString& text, double x, double y) {
            page.currentX = x;
            page.currentY = y;
            page.printOn(text);
        };
        const float scale = voltsScale;
        label(QString::number(double(scale)), margin, frame.top() - lineHeight / 2);
        label(QStringLiteral("0"), margin, frame.center().y() - lineHeight / 2);
        label(QString::number(-double(scale)), margin, frame.bottom() - lineHeight / 2);
        label(QString::number(timeStart, 'g', 7) + QStringLiteral(" s"), frame.left(), frame.bottom() + lineHeight / 2);
        const QString end = QString::number(timeEnd, 'g', 7) + QStringLiteral(" s");
        label(end, frame.right() - page.textWidth(end), frame.bottom() + lineHeight / 2);

        // The traces.
        page.setDrawWidth(3);
        for (const Trace& t : traces) {
            // Two points are the minimum because the step below divides by the number of points
            // less one.
            if (!t.visible || t.points.size() < 2)
                continue;
            const double full = t.volts ? double(voltsScale) : double(ampsScale);
            if (full <= 0)
                continue;
            std::vector<QPointF> pts;
            pts.reserve(t.points.size());
            // Five points make four gaps, so the first lands on the left edge and the last on the
            // right.
            const double step = frame.width() / double(t.points.size() - 1);
            for (size_t i = 0; i < t.points.size(); ++i) {
                // Page y grows downwards, hence the subtraction below. With a full scale of 10, a
                // reading of 5 gives 0.5, a quarter of the frame's height above the centre line;
                // 15 is held at 1, the top edge.
                const double v = std::clamp(double(t.points[i]) / full, -1.0, 1.0);
                pts.emplace_back(frame.left() + double(i) * step, frame.center().y() - v * frame.height() / 2);
            }
            page.setForeColor(t.colour);
            page.polyline(pts);
        }
        // Inside the try, so a KivError raised while finishing the document is also reported and
        // returns false.
        page.endDoc();
    } catch (const KivError& e) {
        DialogService::instance().msgBox(e.description(), vbExclamation, title);
        return false;
    }
    return true;
}

} // namespace MeterTraces
