// Reading and writing a 200-page report as RTF, against QTextDocument's own
// HTML (toHtml/setHtml) of the same document in the same run.
//
// The report: 200 pages, each a bold heading, 30 tabbed and coloured
// result lines and a 6 x 4 table; a 400 x 200 graph picture every fourth
// page (50 pictures). The HTML side only names the pictures (HTML keeps no
// picture data); the RTF side carries them as PNG. The ratios are medians
// of interleaved pairs with their spread (PairedRatio.h).

#include "PairedRatio.h"
#include "RichText.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "RtfFormat.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <benchmark/benchmark.h>

namespace {

// In the full report the picture count drives the spacing: 200 / 50 puts a picture on pages 0, 4,
// 8 up to 196, which makes exactly 50.
constexpr int kFullPages = 200;
constexpr int kPictures = 50;

// The short run (the test suite's check that the program still works) writes
// a report of a few pages with pictures; the figures need the full report.
int pageCount()
{
    // Eight pages are fewer than kPictures, so buildReport then puts a picture on each page and
    // the short report has 8 pictures.
    return PairedRatio::shortMode() ? 8 : kFullPages;
}

// Draws one sine wave around y = 100 with a swing of 80, so it stays between y = 20 and y = 180 of
// the 200 pixel rows. The phase shift n * 7 and the number in the caption make the pictures differ
// from one another.
QImage graph(int n)
{
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::blue, 2));
    // The loop ends at x = 398 because each stroke reaches x + 1, and 399 is the last pixel
    // column.
    for (int x = 0; x < 399; ++x)
        p.drawLine(x, 100 + int(80 * std::sin((x + n * 7) / 20.0)), x + 1,
                   100 + int(80 * std::sin((x + 1 + n * 7) / 20.0)));
    p.setPen(Qt::black);
    p.drawText(10, 20, QStringLiteral("Waveform %1").arg(n));
    return img;
}

// Fills an empty document from top to bottom with a single cursor. Each insert leaves the cursor
// behind the new content, so the order of the calls is the order of the report. The content
// depends on nothing but pageCount(), so two runs in the same mode build the same report.
void buildReport(QTextDocument& doc)
{
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    QTextCursor c(&doc);
    QTextCharFormat plain;
    plain.setFontPointSize(8);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(10);
    QTextCharFormat red = plain;
    red.setForeground(QColor(255, 0, 0));
    QTextBlockFormat lines;
    QList<QTextOption::Tab> tabs;
    // The stops are given in twips, 1440 to the inch, and converted because Qt keeps tab positions
    // in pixels.
    for (int t : {2100, 4200, 6300, 8400})
        tabs.append(QTextOption::Tab(Rtf::twipsToPixels(t), QTextOption::LeftTab));
    lines.setTabPositions(tabs);
    lines.setLeftMargin(Rtf::twipsToPixels(300));
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setCellSpacing(0);
    int picture = 0;
    const int pages = pageCount();
    // The whole-number division gives 4 for 200 pages. With fewer pages than kPictures it would
    // give 0, and the page % pictureEvery below would divide by zero, hence the 1.
    const int pictureEvery = pages >= kPictures ? pages / kPictures : 1;
    for (int page = 0; page < pages; ++page) {
        // A new block format for each page keeps the page break on the heading alone. Page 0 gets
        // no break, so the report does not begin with an empty page.
        QTextBlockFormat heading;
        if (page > 0)
            heading.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        c.insertBlock(heading, bold);
        c.insertText(QStringLiteral("Step %1 - Steady State 120 V / 60 Hz").arg(page + 1), bold);
        for (int i = 0; i < 30; ++i) {
            c.insertBlock(lines, plain);
            // The phase letter runs A, B, C and starts again, and the voltage climbs by 0.25 a
            // line, from 120 to 127.25 on the last line.
            c.insertText(QStringLiteral("Phase %1\t%2 Vrms\t").arg(QChar('A' + i % 3)).arg(120 + i * 0.25), plain);
            c.insertText(QStringLiteral("%1 A").arg(i * 0.125), i % 7 == 0 ? red : plain);
            c.insertText(QStringLiteral("\t2-Square\t%1 degrees, measured at 00:%2:15.5").arg(i * 120 % 360).arg(i),
                         plain);
        }
        // A default block format ends the run of result lines. Without it the block at the table
        // would carry on their tab stops and left margin.
        c.insertBlock(QTextBlockFormat(), plain);
        QTextTable* t = c.insertTable(6, 4, tf);
        // Row 0 holds bold column titles. The other cells hold row * 10 + column, then the page:
        // row 2, column 3 on page 7 reads "23.7".
        for (int r = 0; r < 6; ++r)
            for (int col = 0; col < 4; ++col)
                t->cellAt(r, col).firstCursorPosition().insertText(
                    r == 0 ? QStringLiteral("Column %1").arg(col + 1) : QStringLiteral("%1.%2").arg(r * 10 + col).arg(page),
                    r == 0 ? bold : plain);
        // insertText above worked through cursors of its own, so c is placed again: into the last
        // cell, then one block on, which is out of the table. Without that step the picture and
        // the next page's heading would land inside the last cell.
        c = t->lastCursorPosition();
        c.movePosition(QTextCursor::NextBlock);
        if (page % pictureEvery == 0 && picture < kPictures) {
            // The text holds just the name of the picture, and the image itself is a resource of
            // the document under that name. The URL given to addResource and the name in the
            // format must therefore stay the same.
            QString name = QStringLiteral("graph%1").arg(picture);
            doc.addResource(QTextDocument::ImageResource, QUrl(name), graph(picture));
            QTextImageFormat img;
            img.setName(name);
            // The shown size is set apart from the 400 x 200 pixels of the image. 5000 x 2600
            // twips is about 3.5 x 1.8 inches, so the picture is scaled when drawn.
            img.setWidth(Rtf::twipsToPixels(5000));
            img.setHeight(Rtf::twipsToPixels(2600));
            c.insertImage(img);
            ++picture;
        }
    }
}

// Builds the report at the first call and returns the same document from then on. It must not be
// called before main has made the application, since it uses fonts and paints text. The document
// is shared by the measurements, so none of them may change it. It is never deleted, so its
// destructor does not run after the application has gone.
QTextDocument& report()
{
    static QTextDocument* doc = [] {
        auto* d = new QTextDocument;
        buildReport(*d);
        return d;
    }();
    return *doc;
}

// The same report after a pass through RTF: its pictures are kept as PNG.
QTextDocument& reportRead()
{
    // The first call writes and reads the whole report; later calls just return the result.
    // BM_RtfWrite calls it ahead of its loop, which keeps that work out of its time.
    static QTextDocument* doc = [] {
        auto* d = new QTextDocument;
        RtfReader::read(RtfWriter::write(report()), d);
        return d;
    }();
    return *doc;
}

// The argument picks the document: 0 takes the report as built, 1 the one that has been through
// RTF. The difference between the two runs is mainly what encoding the pictures costs.
void BM_RtfWrite(benchmark::State& state)
{
    QTextDocument& doc = state.range(0) ? reportRead() : report();
    qsizetype bytes = 0;
    for (auto _ : state) {
        QByteArray rtf = RtfWriter::write(doc);
        bytes = rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetLabel(state.range(0) ? "pictures kept as PNG" : "pictures as QImage (PNG encoded each time)");
}
BENCHMARK(BM_RtfWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RtfRead(benchmark::State& state)
{
    // The RTF is made once, ahead of the loop, so writing is no part of the read time.
    QByteArray rtf = RtfWriter::write(report());
    for (auto _ : state) {
        // The document is made and destroyed within the pass, so this figure includes both. The
        // paired figure further down keeps them outside its timed part.
        QTextDocument doc;
        RtfReadResult r = RtfReader::read(rtf, &doc);
        // A failed read marks the run as an error, so a reader that gives up early cannot pass for
        // a fast one.
        if (!r.ok)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(doc.blockCount());
    }
    state.counters["bytes"] = double(rtf.size());
}
BENCHMARK(BM_RtfRead)->Unit(benchmark::kMillisecond);

void BM_HtmlWrite(benchmark::State& state)
{
    QTextDocument& doc = report();
    qsizetype size = 0;
    for (auto _ : state) {
        QString html = doc.toHtml();
        size = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    // This counts the UTF-16 units of a QString, not bytes, so it cannot be compared directly with
    // the "bytes" counter of the RTF runs.
    state.counters["chars"] = double(size);
}
BENCHMARK(BM_HtmlWrite)->Unit(benchmark::kMillisecond);

void BM_HtmlRead(benchmark::State& state)
{
    QString html = report().toHtml();
    for (auto _ : state) {
        QTextDocument doc;
        doc.setHtml(html);
        benchmark::DoNotOptimize(doc.blockCount());
    }
    state.counters["chars"] = double(html.size());
}
BENCHMARK(BM_HtmlRead)->Unit(benchmark::kMillisecond);

// Two small damaged texts (found by fuzzing the step readers) that once took
// seconds: table and tab words among a run of paragraph breaks, and a
// Unicode word before a long run of high bytes. Each is read against a
// well-formed text of the same length.
const QByteArray& damagedText(int n)
{
    // The lengths are given explicitly because the texts contain zero bytes, at which a QByteArray
    // made from the bare literal would stop. When a text is changed its number must change with
    // it, as a larger one would read past the end of the literal.
    static const QByteArray texts[] = {
        QByteArray(
        "\x7b\x5c\x72\x74\x66\x9f\x72\x7b\x5c\x74\x62\x72\x7b\x5c\x74\x62\x31\x5c\x0d\x4f\x3a\x0d\x66\x31"
        "\x5c\x0d\x0a\x50\x5c\x0d\x00\xca\x5c\x0d\x66\x31\x5c\x0d\x0a\x50\x5c\x0d\x00\x31\x5c\x0d\x66\x31"
        "\x5c\x0d\x0a\x50\x5c\x0d\x00\x31\x5c\x28\x0d\x0a\x7b\x00\x5c\x0d\x0a\x50\x31\x5c\x0d\x4f\x3a\x0d"
        "\x66\x31\x00\x00\x00\x00\x5c\x0d\x0a\x50\x5c\x0d\x00\x31\x5c\x0d\x66\x31\x5c\x0d\x0a\x50\x5c\x0d"
        "\x00\x31\x5c\x0d\x01\x00\x00\x00\x00\x00\x00\x00\x66\x31\x5c\x0d\x5c\x28\x0d\x0a\x5c\x28\x0d\x0a"
        "\x7b\x00\x5c\x0d\x0a\x50",
            126),
        QByteArray(
        "\x7b\x5c\x72\x74\x66\x35\x5c\x61\xfa\x5c\x75\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
        "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2"
        "\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2"
        "\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xf2\xff\xff\xff\xff\xff\xff\x31\x5c\x69\x7b\x82\xff\x7f\x7b"
        "\x36\x33\x1a\x00\x00\x00\x00\x00\x00\x00\x33\x33\x33\x33\x33\x33\x33\x33\x33\x33\x34\x20\x7b\x5c"
        "\x72\x34\x66\x30\x7b\x5c\x66\x24\x5c\x66\x6f\x6e\x74\x74\x62\x6c\x00\x00\x5d\x6f\x5c\x66\x72\x7d"
        "\x32\x84\x25\x00\x70\x60\x80\x00\x63\x20\x25\x00\x70\x00\x23\x35\x5c\x4d\x5c\x75\x35\x72\x7b\x5c"
        "\x75\x35\x5c\x75\x5c\x75\x35\x72\x7d\x32\x7c\x8a\xca\x88\x7b\x5c\x75\x35\x5c\x75\x5c\x75\x35\xff"
        "\x7d",
            241),
    };
    // n must be 0 or 1, the two values the Args of BM_RtfReadDamaged pass. The array is static, so
    // the reference stays valid after the return.
    return texts[n];
}

// Pads a valid RTF text up to n bytes, with a paragraph break whenever the size reaches a multiple
// of 40. For n = 126 the break at 120 brings the text to 125, and the closing brace makes 126; n =
// 241 also comes out exact. A break adds five bytes at once, so an n - 1 that lies one to four
// past a multiple of 40 gives a slightly longer text.
QByteArray plainTextOfLength(qsizetype n)
{
    QByteArray out("{\\rtf1 ");
    while (out.size() < n - 1)
        out += (out.size() % 40 == 0) ? QByteArray("\\par ") : QByteArray("x");
    return out + "}";
}

void BM_RtfReadDamaged(benchmark::State& state)
{
    // The first argument picks the text, the second says whether to read it (1) or its well-formed
    // counterpart of the same length (0).
    const QByteArray& damaged = damagedText(int(state.range(0)));
    const QByteArray rtf = state.range(1) ? damaged : plainTextOfLength(damaged.size());
    // The way a step's text goes: the file's text, read into a document and
    // taken out as plain text.
    const QString text = RtfBytesToText(rtf);
    for (auto _ : state) {
        QTextDocument doc;
        SetDocumentRtf(&doc, text);
        QString plain = doc.toPlainText();
        benchmark::DoNotOptimize(plain.data());
    }
    state.SetLabel(state.range(1) ? "damaged" : "well-formed, same length");
    state.counters["bytes"] = double(rtf.size());
}
BENCHMARK(BM_RtfReadDamaged)->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMicrosecond);

// Runs before main, when there is no application yet. So report() and reportRead() are called
// inside the lambdas handed to add and not in this body.
const bool registered = [] {
    using namespace PairedRatio;
    add("RTF write against HTML write", "RtfWriter::write (pictures kept as PNG)", "QTextDocument::toHtml", 15,
        [] {
            return Side([] {
                QByteArray rtf;
                // The target string is declared outside the timed part, so freeing the result is
                // not counted. The other sides are laid out the same way.
                const Times t = timed([&] { rtf = RtfWriter::write(reportRead()); });
                benchmark::DoNotOptimize(rtf.data());
                return t;
            });
        },
        [] {
            return Side([] {
                QString html;
                const Times t = timed([&] { html = report().toHtml(); });
                benchmark::DoNotOptimize(html.data());
                return t;
            });
        },
        "");
    add("RTF read against HTML read", "RtfReader::read", "QTextDocument::setHtml", 15,
        [] {
            // The outer lambda prepares the input and the Side it returns does the measuring. The
            // shared pointer keeps the text alive for as long as that Side exists.
            auto rtf = std::make_shared<QByteArray>(RtfWriter::write(report()));
            return Side([rtf] {
                QTextDocument doc;
                const Times t = timed([&] { RtfReader::read(*rtf, &doc); });
                benchmark::DoNotOptimize(doc.blockCount());
                return t;
            });
        },
        [] {
            auto html = std::make_shared<QString>(report().toHtml());
            return Side([html] {
                QTextDocument doc;
                const Times t = timed([&] { doc.setHtml(*html); });
                benchmark::DoNotOptimize(doc.blockCount());
                return t;
            });
        },
        "");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application is made, since Qt picks its platform plugin then. It
    // replaces any value already set, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // the report once, to show what is measured
    QTextDocument& doc = report();
    // One full round trip before anything is timed. Printing both block counts lets a reader see
    // whether content was lost on the way, and it leaves the report already built for the
    // measurements.
    QTextDocument check;
    RtfReader::read(RtfWriter::write(doc), &check);
    fprintf(stderr, "report: %d blocks, %d characters; read back: %d blocks\n", doc.blockCount(),
            doc.characterCount(), check.blockCount());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The summary comes after the runs, so the ratios stand at the end of the output.
    PairedRatio::printSummary();
    benchmark::Shutdown();
    return 0;
}
