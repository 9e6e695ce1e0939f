/*
 * Writes the report of a sequence into a QTextDocument. fromModel copies the texts and flags out
 * of the editor's tables and leaves the event count, run time, current protection switch, graph
 * and waveforms to its caller. build then writes comments, nominal values, segments and waveforms
 * from top to bottom through a ReportWriter, which keeps one cursor and the current tab stops.
 * Because tab stops belong to paragraphs, they're changed while the current paragraph is still
 * empty.
 */
#include "SeqReport.h"

#include "Durations.h"
#include "NumberText.h"
#include "OutputSeqModel.h"
#include "ReplyParsing.h"
#include "RtfFormat.h"
#include "Twips.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// Writes report text at the end of a document, paragraph by paragraph.
class ReportWriter {
public:
    explicit ReportWriter(QTextDocument& doc) : mDoc(doc), mCursor(&doc)
    {
        mPlain.setFontFamilies({QStringLiteral("MS Sans Serif")});
        mPlain.setFontPointSize(8);
        mPlain.setFontWeight(QFont::Normal);
        mBold = mPlain;
        mBold.setFontWeight(QFont::Bold);
        mCursor.setCharFormat(mPlain);
    }
    // Affects the paragraph the cursor is in and, through mBlock, those that lineBreak starts
    // later; earlier paragraphs keep their stops.
    void setTabStops(const std::vector<double>& twips)
    {
        QList<QTextOption::Tab> tabs;
        for (double t : twips)
            tabs << QTextOption::Tab(Rtf::twipsToPixels(t), QTextOption::LeftTab);
        mBlock.setTabPositions(tabs);
        mCursor.setBlockFormat(mBlock);
    }
    // Each insert names its format, so bold from a heading doesn't run on into the text after it.
    void text(const QString& t) { mCursor.insertText(t, mPlain); }
    void heading(const QString& t) { mCursor.insertText(t, mBold); }
    void lineBreak()
    {
        mCursor.insertBlock(mBlock, mPlain);
    }
    void picture(const QImage& image, const QString& name, double widthTwips, double heightTwips)
    {
        if (image.isNull())
            return;
        // The document finds the image by this name, so two pictures in one report need different
        // names.
        mDoc.addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(Rtf::twipsToPixels(widthTwips));
        f.setHeight(Rtf::twipsToPixels(heightTwips));
        mCursor.insertImage(f);
    }

private:
    QTextDocument& mDoc;
    QTextCursor mCursor;
    QTextCharFormat mPlain, mBold;
    QTextBlockFormat mBlock;
};

QString timeText(double seconds)
{
    // Formats with one to six decimals, 2 as "2.0", and then turns the locale's decimal sign into
    // ".".
    return ToInvariantDecimal(KivText::formatLocale(seconds, u"0.0#####"));
}

} // namespace

namespace SeqReport {

std::vector<double> standardTabStops()
{
    std::vector<double> stops;
    // 1800 twips are 1.25 inches, at 1440 twips to the inch.
    for (int i = 1; i <= 10; ++i)
        stops.push_back(1800.0 * i);
    return stops;
}

std::vector<double> segmentTabStops()
{
    std::vector<double> stops = standardTabStops();
    // Positions come out as 375, about 1529, 3029, 4529, 6029, then 6779, 7529 and 8279 twips.
    // With three phases those eight stops are the frequency, three volts, three waves and the
    // duration; the segment number starts at the margin. With one phase, the wave and the duration
    // move up to the third and fourth stops.
    stops[0] = 1500 / 4;
    stops[1] = stops[0] + 1500 / 1.3;
    for (int i = 2; i <= 4; ++i)
        stops[i] = stops[i - 1] + 1500;
    for (int i = 5; i <= 7; ++i)
        stops[i] = stops[i - 1] + 1500 / 2;
    return stops;
}

QImage waveformPicture(const std::vector<float>& samples)
{
    // The same 5000 by 2600 twips are passed to picture in build; a change to just one of them
    // would stretch the image.
    const int w = Twips::toPixels(5000), h = Twips::toPixels(2600);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plot(30, 8, w - 38, h - 24);
    p.setPen(QColor(192, 192, 192));
    for (int i = 0; i <= 4; ++i) {
        const double y = plot.top() + plot.height() * i / 4;
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const double x = plot.left() + plot.width() * i / 4;
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawRect(plot);
    p.drawText(QRectF(0, plot.top() - 5, 28, 10), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("100"));
    p.drawText(QRectF(0, plot.bottom() - 5, 28, 10), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("-100"));
    p.drawText(QRectF(plot.left() - 10, plot.bottom() + 2, 20, 12), Qt::AlignCenter, QStringLiteral("0"));
    p.drawText(QRectF(plot.right() - 20, plot.bottom() + 2, 24, 12), Qt::AlignRight, QStringLiteral("360"));
    // With fewer than two samples there's no line to draw and the empty grid is returned.
    if (samples.size() >= 2) {
        // The samples cover one cycle: x step 360 / 1024 degrees.
        QPainterPath path;
        const double n = double(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // Dividing by n, not n - 1, puts sample 256 of 1024 at exactly a quarter of the width,
            // 90 degrees, and ends the curve one step short of 360.
            const double x = plot.left() + plot.width() * (double(i) / n);
            const double v = std::clamp(double(samples[i]), -100.0, 100.0);
            // Screen y grows downwards, so v is subtracted: 50 lies a quarter of the height above
            // the centre, -100 on the bottom line.
            const double y = plot.center().y() - plot.height() / 2 * v / 100.0;
            if (i == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        p.setPen(QPen(QColor(0, 0, 192), 1.2));
        p.drawPath(path);
    }
    return image;
}

void build(QTextDocument& doc, const SeqReportInput& in)
{
    // Starts from an empty document, so a second build replaces the first report instead of adding
    // to it.
    doc.clear();
    QFont base(QStringLiteral("MS Sans Serif"));
    base.setPointSize(8);
    doc.setDefaultFont(base);
    ReportWriter r(doc);
    r.setTabStops(standardTabStops());

    r.heading(QStringLiteral("Comments"));
    r.lineBreak();
    r.text(in.comments);
    r.lineBreak();
    r.lineBreak();

    r.heading(QStringLiteral("Nominal Values"));
    r.lineBreak();
    for (const auto& row : in.nominalRows) {
        for (const QString& cell : row)
            r.text(cell + QStringLiteral("\t"));
        r.lineBreak();
    }
    r.text(QStringLiteral("Form: ") + in.formText + QStringLiteral("\tCoupling: ") + in.couplingText);
    r.lineBreak();
    r.text(QStringLiteral("Frequency: ") + in.frequency);
    r.lineBreak();
    r.text(QStringLiteral("Current Limit: ") + in.currentLimit + QStringLiteral(" Amps"));
    r.lineBreak();
    if (in.hasCurrProt) {
        r.text(QStringLiteral("Current Protect: ") + in.protLevel + QStringLiteral(" Amps"));
        r.lineBreak();
        r.text(QStringLiteral("Current Protect Time: ") + in.protTime + QStringLiteral(" Seconds"));
        r.lineBreak();
    }

    // Entry 0 holds the column headings, so a size above 1 means there's at least one segment.
    if (in.segments.size() > 1) {
        r.lineBreak();
        r.heading(QStringLiteral("Events"));
        r.lineBreak();
        r.text(QStringLiteral("Transient Type: ") + (in.cycleBased ? QStringLiteral("Cycle") : QStringLiteral("Time")));
        r.lineBreak();
        const QString events = in.eventCount == 0 ? QStringLiteral("Infinite") : QString::number(in.eventCount);
        r.text(QStringLiteral("Number of Events: ") + events);
        r.lineBreak();
        r.text(QStringLiteral("Event Time: ") + timeText(in.totalTime) + QStringLiteral(" Sec/Event"));
        r.lineBreak();
        r.text(QStringLiteral("Total Time: ") + (in.eventsTime == 0 ? events : timeText(in.eventsTime)) +
               QStringLiteral(" Sec"));
        r.lineBreak();
        r.text(QStringLiteral("Auto RMS: ") + (in.autoRms ? QStringLiteral("On") : QStringLiteral("Off")));
        r.lineBreak();
        r.lineBreak();
        r.heading(QStringLiteral("Segment Values"));
        r.lineBreak();
        r.setTabStops(segmentTabStops());
        const int phases = in.kivForm == 3 ? 3 : 1;
        for (size_t i = 0; i < in.segments.size(); ++i) {
            const auto& s = in.segments[i];
            const bool heading = i == 0;
            QString line = s.text[0] + QStringLiteral("\t") + s.text[1] + QStringLiteral("\t");
            for (int k = 0; k < phases; ++k) {
                // Bits 0 to 2 of flags mark a phase's volts as percent and bit 3 the duration as
                // cycles: with three phases, flags 10 (8 + 2) gives the second phase " %", the
                // others " Vrms", and the duration " Cyc".
                if (heading)
                    line += QStringLiteral("Volts ") + (phases == 3 ? s.text[2 + k] : QString());
                else
                    line += s.text[2 + k] + ((s.flags & (1 << k)) ? QStringLiteral(" %") : QStringLiteral(" Vrms"));
                line += QStringLiteral("\t");
            }
            for (int k = 0; k < phases; ++k) {
                if (heading)
                    line += QStringLiteral("Wave ") + (phases == 3 ? s.text[5 + k] : QString());
                else
                    line += QString::number(s.waveform[k]);
                line += QStringLiteral("\t");
            }
            line += s.text[8];
            if (!heading)
                line += (s.flags & 8) ? QStringLiteral(" Cyc") : QStringLiteral(" Sec");
            r.text(line);
            r.lineBreak();
        }
        r.setTabStops(standardTabStops());
        r.lineBreak();
        r.picture(in.graph, QStringLiteral("report://graph"), Twips::fromPixels(in.graph.width()),
                  Twips::fromPixels(in.graph.height()));
        r.lineBreak();
    }

    r.setTabStops(standardTabStops());
    for (size_t i = 0; i < in.waveforms.size(); ++i) {
        const auto& w = in.waveforms[i];
        const int n = int(i) + 1;
        r.lineBreak();
        r.heading(QStringLiteral("Waveform #%1 - ").arg(n) + w.title);
        r.lineBreak();
        // The samples are on a scale of -100 to 100, so their mean is the DC offset in percent;
        // without samples it stays 0.
        double mean = 0;
        for (float s : w.samples)
            mean += s;
        if (!w.samples.empty())
            mean /= double(w.samples.size());
        r.text(QStringLiteral("CRC: ") + w.crcText + QStringLiteral("\tMax Vrms: ") + w.maxVrms +
               QStringLiteral("\tDC Offset %: ") + KivText::formatLocale(mean, u"0.0000") +
               QStringLiteral("\tSource: ") + w.source);
        r.lineBreak();
        r.text(QStringLiteral("RMS Factor: ") + KivText::formatLocale(w.rmsFactor, u"0.000000") +
               QStringLiteral("\tModified: ") + FormatTimeStamp(w.modified));
        r.lineBreak();
        r.text(QStringLiteral("Comments: ") + w.comments);
        r.lineBreak();
        // The number in the name keeps each waveform's picture apart in the document's resources.
        r.picture(waveformPicture(w.samples), QStringLiteral("report://waveform%1").arg(n), 5000, 2600);
        r.lineBreak();
    }
}

} // namespace SeqReport

SeqReportInput SeqReportInput::fromModel(const OutputSeqModel& m)
{
    SeqReportInput in;
    in.comments = m.txtComment;
    for (int r = 0; r < m.tblProgram.rows(); ++r) {
        // The first hidden row ends the copy, so rows after it are left out too.
        if (m.tblProgram.rowHidden(r))
            break;
        std::array<QString, 4> row;
        for (int c = 0; c < 4; ++c)
            row[c] = m.tblProgram.text(r, c);
        in.nominalRows.push_back(row);
    }
    // A list with nothing selected, or an index past its end, gives an empty text.
    auto listText = [](const OutputSeqModel::ComboBox& c) {
        return c.listIndex >= 0 && c.listIndex < c.count() ? c.items[c.listIndex] : QString();
    };
    in.formText = listText(m.cbo[0]);
    in.couplingText = listText(m.cbo[1]);
    in.frequency = m.num[0].text;
    in.currentLimit = m.num[1].text;
    in.protLevel = m.num[3].text;
    in.protTime = m.num[4].text;
    in.kivForm = m.mKivForm;
    in.cycleBased = m.ckbCycleBased != 0;
    in.autoRms = m.ckbAutoRms != 0;
    in.totalTime = m.mTotalTime;
    // Without segments the list stays empty, heading included, and build skips the events and
    // segment parts.
    if (m.mSegmentRows > 0) {
        // Row 1 holds the headings and becomes entry 0.
        for (int r = 1; r < m.tblSegments.rows(); ++r) {
            SegmentRow row;
            for (int c = 0; c < 9; ++c)
                row.text[c] = m.tblSegments.text(r, c);
            if (r >= OutputSeqModel::FirstSegmentRow) {
                // Cells carry a value beside their text: column 0 keeps the flags there, columns 5
                // to 7 the waveform numbers. The heading row is skipped and keeps the defaults of
                // SegmentRow.
                row.flags = m.tblSegments.value(r, 0).toInt();
                for (int k = 0; k < 3; ++k)
                    row.waveform[k] = m.tblSegments.value(r, 5 + k).toInt();
            }
            in.segments.push_back(row);
        }
    }
    return in;
}
