/*
 * Turns a QTextDocument into lines of text that can be compared as strings, and fills a document
 * with known content to try that on. describe starts at the root frame; describeFrame walks blocks
 * and child frames in document order and hands tables to describeTable; paragraphs end up in
 * blockText, which calls charText for their runs. The functions share no state: the output string
 * is passed along by reference and appended to. buildFeatureDocument writes through one moving
 * cursor, so the order of its steps is the order of the document.
 */
#pragma once

#include "RtfFormat.h"
#include "TestEnv.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

// Helpers of the RTF tests: a document with every feature the program's
// reports use, and a text description of a document's visible structure
// (text, formats in twips and points, tables, pictures) to compare two
// documents with.
namespace RtfTest {

// A file that can't be opened gives the same empty array as an empty file, so the caller notices a
// missing test file only by what it checks next.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QString dataPath(const char* name)
{
    return TestEnv::sourcePath(QStringLiteral("KivManager/platform/rtf/tests/data/") + QString::fromLatin1(name));
}

inline QByteArray pngBytes(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    // The black diagonal stops at the shorter side, since setPixelColor needs a point inside the
    // image: 16 x 16 gets 16 black pixels, 20 x 5 would get 5.
    for (int x = 0; x < w && x < h; ++x)
        img.setPixelColor(x, x, Qt::black);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name to take it from.
    QImageWriter(&b, "png").write(img);
    return out;
}

// A brush without a style still carries a colour, black by default, so it is shown as "-" to keep
// it apart from real black. Pure red gives "#ff0000"; name() leaves out the alpha value.
inline QString colourText(const QBrush& b)
{
    return b.style() == Qt::NoBrush ? QStringLiteral("-") : b.color().name();
}

// Describes one character format in square brackets. Family and size fall back to the document's
// default font, so a run that inherits them and a run that states the same values read alike. With
// a default of MS Sans Serif 8, a run that sets neither gives "[MS Sans Serif 8pt]".
inline QString charText(const QTextDocument& doc, const QTextCharFormat& f)
{
    QFont def = doc.defaultFont();
    QStringList fam = f.fontFamilies().toStringList();
    QString family = fam.isEmpty() ? def.family() : fam.first();
    double pt = f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : def.pointSizeF();
    QString s = QStringLiteral("[%1 %2pt").arg(family).arg(pt);
    // Weights from DemiBold up count as bold, so differences of weight above that do not show.
    if (f.fontWeight() >= QFont::DemiBold)
        s += QStringLiteral(" b");
    if (f.fontItalic())
        s += QStringLiteral(" i");
    if (f.fontUnderline())
        s += QStringLiteral(" u");
    if (f.fontStrikeOut())
        s += QStringLiteral(" s");
    // An unset colour prints nothing, while one set to an empty brush prints "fg=-"; the two are
    // different states of the format.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        s += QStringLiteral(" fg=") + colourText(f.foreground());
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        s += QStringLiteral(" bg=") + colourText(f.background());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        s += QStringLiteral(" sup");
    if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        s += QStringLiteral(" sub");
    if (f.isAnchor())
        s += QStringLiteral(" href=") + f.anchorHref();
    // Properties that are absent read as 0 or false, so a text field without a checked state still
    // prints all three parts.
    if (f.hasProperty(Rtf::FormFieldName))
        s += QStringLiteral(" field=%1/%2/%3")
                 .arg(f.stringProperty(Rtf::FormFieldName))
                 .arg(f.intProperty(Rtf::FormFieldType))
                 .arg(f.boolProperty(Rtf::FormFieldChecked));
    if (f.isImageFormat()) {
        QTextImageFormat img = f.toImageFormat();
        // A picture may be stored as a QImage or as encoded bytes, and both must come out alike.
        // The displayed size is given in twips and the stored one in pixels; the pixels themselves
        // are not compared. A name without a resource gives a null image, which prints as 0x0.
        QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(img.name()));
        QImage pic = res.userType() == QMetaType::QImage ? res.value<QImage>() : QImage::fromData(res.toByteArray());
        s += QStringLiteral(" image %1x%2 of %3x%4")
                 .arg(Rtf::pixelsToTwips(img.width()))
                 .arg(Rtf::pixelsToTwips(img.height()))
                 .arg(pic.width())
                 .arg(pic.height());
    }
    return s + QLatin1Char(']');
}

// Gives a line for the paragraph's format, then an indented line for each run of equally formatted
// text.
inline QString blockText(const QTextDocument& doc, const QTextBlock& block)
{
    QTextBlockFormat f = block.blockFormat();
    // The horizontal mask includes AlignAbsolute, so that bit is taken out again: a paragraph set
    // to right plus absolute prints the same number as one set to right alone.
    QString s = QStringLiteral("P li=%1 ri=%2 fi=%3 sb=%4 sa=%5 al=%6")
                    .arg(Rtf::pixelsToTwips(f.leftMargin()))
                    .arg(Rtf::pixelsToTwips(f.rightMargin()))
                    .arg(Rtf::pixelsToTwips(f.textIndent()))
                    .arg(Rtf::pixelsToTwips(f.topMargin()))
                    .arg(Rtf::pixelsToTwips(f.bottomMargin()))
                    .arg(int(f.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute));
    for (const QTextOption::Tab& t : f.tabPositions())
        s += QStringLiteral(" tab%1@%2").arg(int(t.type)).arg(Rtf::pixelsToTwips(t.position));
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        s += QStringLiteral(" pagebreak");
    if (f.boolProperty(Rtf::KeepWithNext))
        s += QStringLiteral(" keepnext");
    if (f.hasProperty(QTextFormat::BackgroundBrush))
        s += QStringLiteral(" bg=") + colourText(f.background());
    s += QLatin1Char('\n');
    // An empty paragraph has no fragments, so its character format is known only from the
    // paragraph mark. The flag makes the mark line appear in just that case.
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment frag = it.fragment();
        s += QStringLiteral("  ") + charText(doc, frag.charFormat()) + QLatin1Char(' ');
        QString t = frag.text();
        // A picture is one object replacement character in the text. Equal pictures side by side
        // can share a fragment, and each still gets its own "<obj>".
        t.replace(QChar::ObjectReplacementCharacter, QStringLiteral("<obj>"));
        s += t + QLatin1Char('\n');
        any = true;
    }
    if (!any)
        s += QStringLiteral("  mark ") + charText(doc, block.charFormat()) + QLatin1Char('\n');
    return s;
}

inline void describeFrame(const QTextDocument& doc, QTextFrame* frame, QString& out);

// Writes a header line, the cells row by row and a closing line. The border is reduced to present
// or not, so its thickness makes no difference.
inline void describeTable(const QTextDocument& doc, QTextTable* t, QString& out)
{
    QTextTableFormat tf = t->format();
    out += QStringLiteral("TABLE %1x%2 border=%3 widths=").arg(t->rows()).arg(t->columns()).arg(tf.border() > 0);
    // Widths that are not fixed print as -1, as a percentage has no length in twips. The feature
    // document's table gives "widths=1500,3000,2250,".
    for (const QTextLength& l : tf.columnWidthConstraints())
        out += QString::number(l.type() == QTextLength::FixedLength ? Rtf::pixelsToTwips(l.rawValue()) : -1)
               + QLatin1Char(',');
    out += QLatin1Char('\n');
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
            QTextTableCell cell = t->cellAt(r, c);
            // cellAt returns the same merged cell for every position it covers, so it is listed
            // only at its top left corner. With the first row of a 3 x 3 table merged, (0,1) and
            // (0,2) are passed over and 7 cells remain.
            if (cell.row() != r || cell.column() != c)
                continue;
            out += QStringLiteral("CELL %1,%2 span %3x%4").arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan());
            QTextCharFormat cf = cell.format();
            if (cf.hasProperty(QTextFormat::BackgroundBrush))
                out += QStringLiteral(" bg=") + colourText(cf.background());
            out += QLatin1Char('\n');
            // Only the cell's own paragraphs are listed; a frame or table nested in a cell leaves
            // no trace in the text.
            for (auto it = cell.begin(); !it.atEnd(); ++it)
                if (!it.currentFrame())
                    out += blockText(doc, it.currentBlock());
        }
    out += QStringLiteral("END TABLE\n");
}

inline void describeFrame(const QTextDocument& doc, QTextFrame* frame, QString& out)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            // A table is also a QTextFrame, so it has to be recognised before the general case.
            // Other frames are walked through without a line of their own.
            if (auto* t = qobject_cast<QTextTable*>(child))
                describeTable(doc, t, out);
            else
                describeFrame(doc, child, out);
        } else {
            out += blockText(doc, it.currentBlock());
        }
    }
}

// Page set-up is not part of the result, so two documents that differ only there compare as equal.
inline QString describe(const QTextDocument& doc)
{
    QString out;
    describeFrame(doc, doc.rootFrame(), out);
    return out;
}

// A document with every feature that reports, summaries and exports use.
inline void buildFeatureDocument(QTextDocument& doc)
{
    // The document is expected to be empty, since the cursor below starts at its beginning. The
    // default font matters to charText: the runs that name no family are described with this one.
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    Rtf::PageSetup page;
    page.marginLeft = 720;
    page.marginRight = 432;
    page.marginTop = 720;
    page.marginBottom = 720;
    Rtf::setPageSetup(doc, page);
    // One picture is registered as PNG bytes and the other as a QImage, so both ways of storing a
    // resource are covered. The names must match those given to the image formats further down.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("icon")), pngBytes(16, 16, Qt::green));
    QImage graph(200, 100, QImage::Format_RGB32);
    graph.fill(Qt::white);
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("graph")), graph);

    QTextCursor c(&doc);
    auto tabs = [](std::initializer_list<int> twips) {
        QList<QTextOption::Tab> list;
        for (int t : twips)
            list.append(QTextOption::Tab(Rtf::twipsToPixels(t), QTextOption::LeftTab));
        return list;
    };
    QTextCharFormat plain;
    plain.setFontPointSize(8);
    QTextCharFormat bold = plain;
    // Bold text is also larger, 10 points against 8, so a lost size shows apart from a lost
    // weight.
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(10);

    // heading with an icon
    QTextImageFormat icon;
    icon.setName(QStringLiteral("icon"));
    icon.setWidth(16);
    icon.setHeight(16);
    c.insertImage(icon);
    c.insertImage(icon);
    c.insertText(QStringLiteral(" Test Sequence [Untitled]"), bold);

    // a summary block: tab stops, bold header, colours
    QTextBlockFormat summary;
    summary.setTabPositions(tabs({2400, 4500, 6600, 8700}));
    summary.setTextIndent(Rtf::twipsToPixels(300));
    c.insertBlock(summary, plain);
    c.insertText(QStringLiteral("Phase\tVolts\tWaveform\tDegrees"), bold);
    c.insertBlock(summary, plain);
    c.insertText(QStringLiteral("A\t"), plain);
    QTextCharFormat red = plain;
    red.setForeground(QColor(255, 0, 0));
    c.insertText(QStringLiteral("120.5\t"), red);
    QTextCharFormat grey = plain;
    grey.setForeground(QColor(128, 128, 128));
    c.insertText(QStringLiteral("2-Square\t"), grey);
    QTextCharFormat lightRed = plain;
    lightRed.setForeground(QColor(255, 128, 128));
    c.insertText(QStringLiteral("0"), lightRed);

    // character styles and text beyond ASCII
    QTextBlockFormat styled;
    styled.setLeftMargin(Rtf::twipsToPixels(400));
    styled.setRightMargin(Rtf::twipsToPixels(200));
    // A hanging first line that reaches past the margin: 400 - 1000 puts its start 600 twips left
    // of the text area.
    styled.setTextIndent(Rtf::twipsToPixels(-1000));
    styled.setTopMargin(Rtf::twipsToPixels(120));
    styled.setBottomMargin(Rtf::twipsToPixels(60));
    styled.setAlignment(Qt::AlignJustify);
    c.insertBlock(styled, plain);
    // The format is reset to plain before each run, so that each style stands alone and does not
    // add to the one before.
    QTextCharFormat f = plain;
    f.setFontItalic(true);
    c.insertText(QStringLiteral("italic "), f);
    f = plain;
    f.setFontUnderline(true);
    c.insertText(QStringLiteral("underline "), f);
    f = plain;
    f.setFontStrikeOut(true);
    c.insertText(QStringLiteral("strike "), f);
    f = plain;
    f.setFontFamilies({QStringLiteral("Courier New")});
    // RTF counts font sizes in half points, so 12.5 is stored as 25.
    f.setFontPointSize(12.5);
    c.insertText(QStringLiteral("mono "), f);
    f = plain;
    f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("2"), f);
    f = plain;
    f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText(QStringLiteral("x"), f);
    f = plain;
    f.setBackground(QColor(255, 255, 0));
    c.insertText(QStringLiteral(" marked"), f);
    // Covers characters inside and outside Latin-1, one that takes two UTF-16 units, and the
    // braces and backslash that RTF itself uses and that must be escaped.
    c.insertText(QStringLiteral(" Grüße € “quoted” Ωμέγα 日本 \U0001F600 {braces} back\\slash"), plain);
    // U+2028 breaks the line without ending the paragraph, so no new block starts here.
    c.insertText(QString(QChar(0x2028)) + QStringLiteral("after a line break"), plain);

    // alignments, a page break, keep with next, paragraph background
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    centre.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(centre, plain);
    c.insertText(QStringLiteral("centred on a new page"), plain);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    right.setProperty(Rtf::KeepWithNext, true);
    right.setBackground(QColor(0xE0, 0xE0, 0xFF));
    QList<QTextOption::Tab> mixed;
    // One tab stop of each remaining kind, matching the three tabs in the text below; the last
    // lines up "3.5" at its point.
    mixed.append(QTextOption::Tab(Rtf::twipsToPixels(1500), QTextOption::RightTab));
    mixed.append(QTextOption::Tab(Rtf::twipsToPixels(3000), QTextOption::CenterTab));
    QTextOption::Tab dec(Rtf::twipsToPixels(4500), QTextOption::DelimiterTab, QLatin1Char('.'));
    mixed.append(dec);
    right.setTabPositions(mixed);
    c.insertBlock(right, plain);
    c.insertText(QStringLiteral("right\t1\t2\t3.5"), plain);

    // a hyperlink and form fields
    c.insertBlock(QTextBlockFormat(), plain);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.com/a?b=c"));
    link.setFontUnderline(true);
    c.insertText(QStringLiteral("Report "), plain);
    c.insertText(QStringLiteral("link"), link);
    c.insertText(QStringLiteral(" Operator: "), plain);
    // A form field is an ordinary run with extra properties, and its visible text is its value.
    QTextCharFormat ff = plain;
    ff.setProperty(Rtf::FormFieldName, QStringLiteral("Operator"));
    ff.setProperty(Rtf::FormFieldType, Rtf::FormFieldText);
    c.insertText(QStringLiteral("Jane"), ff);
    c.insertText(QStringLiteral(" Passed: "), plain);
    QTextCharFormat cb = plain;
    cb.setProperty(Rtf::FormFieldName, QStringLiteral("Passed"));
    cb.setProperty(Rtf::FormFieldType, Rtf::FormFieldCheckBox);
    // The property and the character shown must agree: checked goes with CheckBoxOn.
    cb.setProperty(Rtf::FormFieldChecked, true);
    c.insertText(QString(QChar(Rtf::CheckBoxOn)), cb);

    // a table with widths, a spanned heading, a cell background, two
    // paragraphs in a cell
    QTextTableFormat tf;
    tf.setBorder(1);
    tf.setCellPadding(Rtf::twipsToPixels(108));
    tf.setCellSpacing(0);
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, Rtf::twipsToPixels(1500)),
                                  QTextLength(QTextLength::FixedLength, Rtf::twipsToPixels(3000)),
                                  QTextLength(QTextLength::FixedLength, Rtf::twipsToPixels(2250))});
    c.insertBlock(QTextBlockFormat(), plain);
    QTextTable* t = c.insertTable(3, 3, tf);
    // One row by three columns. The loop below starts at row 1 because all of row 0 is now this
    // single cell.
    t->mergeCells(0, 0, 1, 3);
    t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Segment Values"), bold);
    const char* cells[2][3] = {{"Seg", "Freq", "Duration"}, {"1", "60.0", "0.5 Sec"}};
    for (int r = 1; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            t->cellAt(r, col).firstCursorPosition().insertText(QString::fromLatin1(cells[r - 1][col]), plain);
    QTextTableCell shaded = t->cellAt(2, 1);
    // Starts from the cell's present format, so that setting it back changes the background and
    // nothing else.
    QTextTableCellFormat scf = shaded.format().toTableCellFormat();
    scf.setBackground(QColor(0xC0, 0xFF, 0xC0));
    shaded.setFormat(scf);
    QTextCursor inCell = t->cellAt(2, 2).lastCursorPosition();
    inCell.insertBlock(QTextBlockFormat(), plain);
    inCell.insertText(QStringLiteral("second line"), plain);

    // after the table: a graph picture scaled to 5000 x 2600 twips
    c = t->lastCursorPosition();
    // The last position in the table is inside its last cell; the next block is the paragraph
    // after the table.
    c.movePosition(QTextCursor::NextBlock);
    QTextImageFormat pic;
    pic.setName(QStringLiteral("graph"));
    // The 200 x 100 picture gets 25 twips a pixel across and 26 down, so a mix-up of the two
    // scales shows.
    pic.setWidth(Rtf::twipsToPixels(5000));
    pic.setHeight(Rtf::twipsToPixels(2600));
    c.setBlockCharFormat(plain);
    c.insertImage(pic);
    // The document ends in an empty paragraph, which takes the mark branch of blockText.
    c.insertBlock(QTextBlockFormat(), plain);
}

} // namespace RtfTest
