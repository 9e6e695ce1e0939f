/*
 * Feeds RTF bytes to RtfReader and checks the QTextDocument that comes out: its text, formats,
 * tables, pictures, warnings and page setup. Sample files from disk cover whole documents, while
 * short literals cover text encodings, damaged structure and the bounds in RtfLimits. Most tests
 * build a Read, which parses in its constructor, and then look at the document through the small
 * helpers above the tests. Lengths are converted from pixels back to twips, so expected values can
 * be stated in the unit RTF uses. Several tests also pass the result through RtfWriter and read it
 * again, so they depend on both directions agreeing.
 */
#include "Cp1252.h"
#include "RtfReader.h"
#include "RtfTestUtil.h"
#include "RtfWriter.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace RtfTest;

namespace {

// Owns the document as well as the result, so blocks, tables and formats taken from it are valid
// only while the Read lives. Parsing happens in the constructor; a test checks result.ok first
// where later lookups depend on a successful read.
struct Read {
    QTextDocument doc;
    RtfReadResult result;
    explicit Read(const QByteArray& rtf, const RtfLimits& limits = {}) { result = RtfReader::read(rtf, &doc, limits); }
    // toPlainText turns line breaks inside a paragraph into newlines too, so a paragraph with such
    // a break gives two entries here. Indexes then no longer match the block numbers that block()
    // and at() take.
    QStringList blocks() const { return doc.toPlainText().split(QChar(QChar::ParagraphSeparator)).join('\n').split('\n'); }
    QTextBlock block(int i) const { return doc.findBlockByNumber(i); }
    // A cursor reports the format of the character before it, so the cursor has to stand behind
    // the character asked for. For offset 9 it moves 10 steps from the start of the block and
    // reads the tenth character. An offset past the end of the block runs on into the next one.
    QTextCharFormat at(int block, int offset) const
    {
        QTextCursor c(doc.findBlockByNumber(block));
        c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, offset + 1);
        return c.charFormat();
    }
    QString warnings() const { return result.warnings.join(QStringLiteral(" | ")); }
};

// Qt keeps tab stops in pixels. Converted back, they can be compared with plain lists such as
// {2500, 5000}, in the order the block stores them.
QList<int> tabTwips(const QTextBlock& b)
{
    QList<int> out;
    for (const QTextOption::Tab& t : b.blockFormat().tabPositions())
        out.append(Rtf::pixelsToTwips(t.position));
    return out;
}

// Walks only the direct children of the root frame, so a table nested in another frame is not
// found. At a plain paragraph currentFrame() is null and the cast gives null as well, which moves
// the loop on. Callers assert on the null result before they use the table.
QTextTable* firstTable(const QTextDocument& doc)
{
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame()))
            return t;
    return nullptr;
}

// Selects from the first to the last position of the cell. Only paragraph separators become
// newlines: a line break inside a paragraph would stay U+2028, so an expected "\n" stands for a
// real second paragraph.
QString cellText(QTextTable* t, int r, int c)
{
    QTextTableCell cell = t->cellAt(r, c);
    QTextCursor cur = cell.firstCursorPosition();
    cur.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cur.selectedText().replace(QChar::ParagraphSeparator, QChar('\n'));
}

// The size at which the picture is shown, taken from its format. imagePixels gives the size of the
// stored image, and the two differ when a picture is scaled.
QSize imageTwips(const QTextCharFormat& f)
{
    QTextImageFormat img = f.toImageFormat();
    return QSize(Rtf::pixelsToTwips(img.width()), Rtf::pixelsToTwips(img.height()));
}

// The document may hold the resource as a decoded QImage or as encoded bytes, so both forms are
// handled. Bytes that cannot be decoded give a null image and the size 0 x 0, which fails the
// comparison in the test instead of crashing it.
QSize imagePixels(const QTextDocument& doc, const QTextCharFormat& f)
{
    QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
    QImage img = res.userType() == QMetaType::QImage ? res.value<QImage>() : QImage::fromData(res.toByteArray());
    return img.size();
}

} // namespace

// ---------------------------------------------------------------------------
// Files written by other programs

TEST(RtfReaderFiles, RichEditDocumentWithPastedBitmap)
{
    Read r(readFile(dataPath("wordpad.rtf")));
    ASSERT_TRUE(r.result.ok);
    EXPECT_TRUE(r.result.warnings.isEmpty()) << r.warnings().toStdString();
    EXPECT_EQ(r.blocks(), (QStringList{QStringLiteral("Kiv Test Report"), QStringLiteral("Voltage:\t120.0\tVrms"),
                                        QString::fromUtf8("Café costs € 5, 10 \u2126hm, \U0001F600 ok"),
                                        QStringLiteral("Centred and struck 2"), QString(QChar::ObjectReplacementCharacter),
                                        QStringLiteral("Done.")}));
    QTextCharFormat title = r.at(0, 0);
    EXPECT_EQ(title.fontWeight(), QFont::Bold);
    EXPECT_EQ(title.fontFamilies().toStringList().value(0), QStringLiteral("Calibri"));
    EXPECT_DOUBLE_EQ(title.fontPointSize(), 11.0);
    EXPECT_EQ(Rtf::pixelsToTwips(r.block(0).blockFormat().bottomMargin()), 200);

    // A negative text indent is a hanging first line: with a left margin of 400 and an indent of
    // -200 the first line starts at 200 twips.
    QTextBlockFormat volts = r.block(1).blockFormat();
    EXPECT_EQ(Rtf::pixelsToTwips(volts.leftMargin()), 400);
    EXPECT_EQ(Rtf::pixelsToTwips(volts.textIndent()), -200);
    EXPECT_EQ(tabTwips(r.block(1)), (QList<int>{2500, 5000}));
    EXPECT_EQ(volts.tabPositions()[1].type, QTextOption::RightTab);
    // In "Voltage:\t120.0\tVrms" offset 0 lies in the label, 9 is the first digit and 14 is the
    // second tab, so the three lookups sample three differently coloured runs.
    EXPECT_EQ(r.at(1, 0).foreground().color(), QColor(0, 0, 255));
    EXPECT_EQ(r.at(1, 9).foreground().color(), QColor(255, 0, 0));
    EXPECT_FALSE(r.at(1, 14).hasProperty(QTextFormat::ForegroundBrush)); // \cf0: automatic colour
    EXPECT_TRUE(r.at(2, 0).fontItalic());
    // the paragraph without \pard keeps the indents and tab stops before it
    EXPECT_EQ(tabTwips(r.block(2)), (QList<int>{2500, 5000}));

    EXPECT_EQ(r.block(3).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // Offsets into "Centred and struck 2": 0 is in "Centred", 8 in "and", 12 in "struck", and 19
    // is the raised "2". Offset 8 shows that the underline ends where its run ends.
    EXPECT_TRUE(r.at(3, 0).fontUnderline());
    EXPECT_FALSE(r.at(3, 8).fontUnderline());
    EXPECT_TRUE(r.at(3, 12).fontStrikeOut());
    EXPECT_EQ(r.at(3, 19).verticalAlignment(), QTextCharFormat::AlignSuperScript);

    // the bitmap inside the pasted object's metafile
    QTextCharFormat pic = r.at(4, 0);
    ASSERT_TRUE(pic.isImageFormat());
    // At 15 twips to the pixel, 5 x 4 pixels are 75 x 60 twips, so this picture is shown at its
    // natural size.
    EXPECT_EQ(imageTwips(pic), QSize(75, 60));
    EXPECT_EQ(imagePixels(r.doc, pic), QSize(5, 4));
    EXPECT_EQ(r.at(5, 0).fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(r.at(5, 0).fontPointSize(), 10.0);
}

TEST(RtfReaderFiles, WordDocumentWithTablesFieldsAndSkippedParts)
{
    Read r(readFile(dataPath("word.rtf")));
    ASSERT_TRUE(r.result.ok);
    QString text = r.doc.toPlainText();
    // Words from parts of the file that are not body text, such as field instructions. Finding one
    // of them means that a group which should be skipped or interpreted was read as text.
    for (const char* hidden : {"HEADER", "Normal", "heading", "Kiv Report", "Lab", "FORMTEXT", "datafield", "schemas"})
        EXPECT_FALSE(text.contains(QLatin1String(hidden))) << hidden;

    EXPECT_EQ(r.block(0).text(), QStringLiteral("Test Plan Report"));
    EXPECT_TRUE(r.block(0).blockFormat().boolProperty(Rtf::KeepWithNext));
    EXPECT_EQ(Rtf::pixelsToTwips(r.block(0).blockFormat().topMargin()), 240);
    EXPECT_EQ(r.at(0, 0).fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    EXPECT_DOUBLE_EQ(r.at(0, 0).fontPointSize(), 16.0);

    // form fields: an empty text field keeps its place, the check box takes its default
    QString fields = r.block(1).text();
    EXPECT_EQ(fields, QStringLiteral("Operator: ") + QString(5, QChar(0x2002)) + QStringLiteral(" Passed: ")
                          + QChar(Rtf::CheckBoxOn));
    // "Operator: " is 10 characters long, so offset 10 is the first of the five en spaces. The
    // field's name, type and default travel as properties of that character format, which is why
    // the placeholder must not be empty.
    QTextCharFormat op = r.at(1, 10);
    EXPECT_EQ(op.stringProperty(Rtf::FormFieldName), QStringLiteral("Operator"));
    EXPECT_EQ(op.intProperty(Rtf::FormFieldType), Rtf::FormFieldText);
    EXPECT_EQ(op.stringProperty(Rtf::FormFieldDefault), QStringLiteral("Name"));
    QTextCharFormat passed = r.at(1, fields.size() - 1);
    EXPECT_EQ(passed.stringProperty(Rtf::FormFieldName), QStringLiteral("Passed"));
    EXPECT_EQ(passed.intProperty(Rtf::FormFieldType), Rtf::FormFieldCheckBox);
    EXPECT_TRUE(passed.boolProperty(Rtf::FormFieldChecked));

    EXPECT_EQ(r.block(2).text(), QString::fromUtf8("See the results “quoted” — ‘x’ café"));
    // Offset 5 lies in "the", inside the link, and offset 0 in "See", before it. Together they
    // show that the link covers its own text and does not spread to the start of the paragraph.
    EXPECT_EQ(r.at(2, 5).anchorHref(), QStringLiteral("http://example.com/kiv#results"));
    EXPECT_FALSE(r.at(2, 0).isAnchor());

    // list text in a Cyrillic font (code page 1251)
    EXPECT_EQ(r.block(3).text(), QString::fromUtf8("·\tFirst itemАб"));
    EXPECT_EQ(Rtf::pixelsToTwips(r.block(3).blockFormat().textIndent()), -360);

    QTextTable* t = firstTable(r.doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 3);
    EXPECT_GT(t->format().border(), 0);
    // The widths have to be fixed lengths for rawValue() to be pixels; a percentage would not
    // convert to 3070 twips.
    QList<QTextLength> widths = t->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    EXPECT_EQ(Rtf::pixelsToTwips(widths[0].rawValue()), 3070);
    EXPECT_EQ(cellText(t, 0, 0), QStringLiteral("Step"));
    EXPECT_EQ(cellText(t, 0, 2), QStringLiteral("Time"));
    EXPECT_EQ(cellText(t, 1, 1), QStringLiteral("Fail\nsecond line"));
    EXPECT_EQ(cellText(t, 1, 2), QStringLiteral("00:01:05.5"));
    EXPECT_EQ(t->cellAt(0, 0).format().background().color(), QColor(217, 217, 217));
    EXPECT_EQ(t->cellAt(1, 1).firstCursorPosition().block().begin().fragment().charFormat().foreground().color(),
              QColor(255, 0, 0));

    // after the table: the picture (not its metafile twin), then the new page
    QTextBlock after = t->lastCursorPosition().block().next();
    ASSERT_EQ(after.text(), QString(QChar::ObjectReplacementCharacter));
    QTextCharFormat pic = after.begin().fragment().charFormat();
    EXPECT_EQ(imageTwips(pic), QSize(90, 30)); // 45 x 30 twips scaled 200 % x 100 %
    EXPECT_EQ(imagePixels(r.doc, pic), QSize(3, 2));
    QTextBlock last = after.next();
    EXPECT_EQ(last.text(), QStringLiteral("Last page"));
    // A page break is kept as a property of the paragraph that follows it, not as a character, so
    // the text of that paragraph stays plain.
    EXPECT_TRUE(last.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_FALSE(last.next().isValid());

    // Page sizes and margins are in twips; 11906 x 16838 is A4 upright.
    Rtf::PageSetup page = Rtf::pageSetup(r.doc);
    EXPECT_EQ(page.paperWidth, 11906);
    EXPECT_EQ(page.paperHeight, 16838);
    EXPECT_EQ(page.marginLeft, 1417);
    EXPECT_EQ(page.marginTop, 1134);
}

TEST(RtfReaderFiles, LibreOfficeDocument)
{
    Read r(readFile(dataPath("libreoffice.rtf")));
    ASSERT_TRUE(r.result.ok);
    EXPECT_TRUE(r.result.warnings.isEmpty()) << r.warnings().toStdString();
    EXPECT_EQ(r.block(0).text(), QStringLiteral("Sequence Report"));
    EXPECT_EQ(r.at(0, 0).fontFamilies().toStringList().value(0), QStringLiteral("Liberation Sans"));
    EXPECT_DOUBLE_EQ(r.at(0, 0).fontPointSize(), 14.0);
    EXPECT_EQ(r.block(1).text(), QStringLiteral("Form:\t3 phase\tCoupling: Direct"));
    EXPECT_EQ(Rtf::pixelsToTwips(r.block(1).blockFormat().leftMargin()), 567);
    EXPECT_EQ(tabTwips(r.block(1)), (QList<int>{1701, 3969}));
    EXPECT_EQ(r.at(1, 0).fontFamilies().toStringList().value(0), QStringLiteral("Liberation Serif"));
    // In "Form:\t3 phase\tCoupling: Direct" offset 14 is the "C" right after the second tab, where
    // the bold blue run begins.
    QTextCharFormat coupling = r.at(1, 14);
    EXPECT_EQ(coupling.fontWeight(), QFont::Bold);
    EXPECT_EQ(coupling.foreground().color(), QColor(0, 0, 128));

    EXPECT_EQ(r.block(2).text(), QString::fromUtf8("marked grey 日本"));
    // The horizontal mask includes the AlignAbsolute flag, so it is taken out before the
    // comparison; only the direction itself matters here.
    EXPECT_EQ(r.block(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute, Qt::AlignRight);
    EXPECT_EQ(r.at(2, 0).background().color(), QColor(255, 255, 0));
    EXPECT_EQ(r.at(2, 7).foreground().color(), QColor(128, 128, 128));
    EXPECT_TRUE(r.at(2, 7).fontItalic());

    QTextCharFormat pic = r.at(3, 0);
    ASSERT_TRUE(pic.isImageFormat());
    EXPECT_EQ(imageTwips(pic), QSize(1200, 900));
    EXPECT_EQ(imagePixels(r.doc, pic), QSize(4, 3));
    // The first character of the block is the picture's placeholder, so the text beside it starts
    // at index 1.
    EXPECT_EQ(r.block(3).text().mid(1), QStringLiteral(" Graph"));

    QTextTable* t = firstTable(r.doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 1);
    EXPECT_EQ(t->columns(), 2);
    EXPECT_EQ(cellText(t, 0, 0), QStringLiteral("Waveform #1"));
    EXPECT_EQ(cellText(t, 0, 1), QStringLiteral("CRC: -1234"));
    EXPECT_EQ(t->lastCursorPosition().block().next().text(), QString::fromUtf8("End of report äöü"));
    EXPECT_EQ(Rtf::pageSetup(r.doc).marginRight, 1134);
}

// ---------------------------------------------------------------------------
// Text encodings

TEST(RtfReaderText, CodePagesAndUnicodeEscapes)
{
    struct Case {
        const char* rtf;
        const char* text; // UTF-8
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi \\'80\\'85\\'93x\\'94\\'9f}", "€…“x”Ÿ"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'e1\\'e2}", "Абв"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}}\\f1 \\'8a\\'e8\\f0 \\'8a}", "ŠčŠ"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'82\\'a0\\'82\\'a2}", "あい"},
        {"{\\rtf1 \\u937?\\u-10179?\\u-8704? x}", "Ω😀 x"},
        {"{\\rtf1 \\uc2\\u937\\'3f\\'3fy \\uc0\\u937 z}", "Ωy Ωz"},
        {"{\\rtf1 {\\uc3 \\u937 abcd}\\u937?e}", "ΩdΩe"},
        {"{\\rtf1 \\u937{\\b x}}", "Ωx"},
        {"{\\rtf1 \\u128512? \\u0? \\u-1? \\u99999999?.}", "😀  \uFFFF ."},
        {"{\\rtf1 a\\~b\\-c\\_d\\emdash\\endash\\bullet\\lquote\\rquote}", "a\u00A0b\u00ADc\u2011d—–•‘’"},
        {"{\\rtf1 \\{\\}\\\\ \\'zz\\'4}", "{}\\ zz4"},
    };
    for (const Case& c : cases) {
        Read r(QByteArray(c.rtf));
        ASSERT_TRUE(r.result.ok) << c.rtf;
        // toRawText keeps non-breaking spaces and line separators as they are, where toPlainText
        // would turn them into blanks and newlines and hide a wrong character.
        EXPECT_EQ(r.doc.toRawText(), QString::fromUtf8(c.text)) << c.rtf;
    }
}

TEST(RtfReaderText, Cp1252TableRoundTripsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QString text = Cp1252::decode(all);
    EXPECT_EQ(text[0x80], QChar(0x20AC));
    EXPECT_EQ(text[0x8A], QChar(0x0160));
    // 0x81 has no character in this code page. Mapping it to the control code of the same value is
    // what lets all 256 bytes come back unchanged from encode; a character outside the table, such
    // as Ω, becomes "?".
    EXPECT_EQ(text[0x81], QChar(0x0081));
    EXPECT_EQ(text[0xE9], QChar(0x00E9));
    EXPECT_EQ(Cp1252::encode(text), all);
    EXPECT_EQ(Cp1252::encode(QStringLiteral("Ω€")), QByteArray("?\x80"));
}

TEST(RtfReaderText, WriterEscapesWhatRtfReserves)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QString::fromUtf8("a\\b{c}d\te\u2028f ä € Ω \U0001F600 \u00A0") + QChar(0x01) + QStringLiteral("x"));
    QByteArray rtf = RtfWriter::write(doc);
    EXPECT_TRUE(rtf.contains("a\\\\b\\{c\\}d\\tab e\\line f \\'e4 \\'80 \\u937? \\u-10179?\\u-8704? \\~x\\par"))
        << rtf.constData();
    Read back(rtf);
    EXPECT_EQ(back.doc.toRawText(), QString::fromUtf8("a\\b{c}d\te\u2028f ä € Ω \U0001F600 \u00A0x"));
}

// ---------------------------------------------------------------------------
// Damaged and hostile input: a clear error or a best-effort document, never
// a crash, and memory in proportion to the input.

TEST(RtfReaderBadInput, NotRtfLeavesTheDocumentAlone)
{
    // The signature has to come right after the opening brace: a cut-off "{\rt", a blank behind
    // the brace and stray closing braces in front are all refused. A refused read must not clear
    // what the document held.
    for (const char* data : {"", "plain text", "{\\rt", "\x89PNG", "{ \\rtf1}", "}}{\\rtf1 stray}"}) {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("kept"));
        RtfReadResult r = RtfReader::read(QByteArray(data), &doc);
        EXPECT_FALSE(r.ok) << data;
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("kept"));
    }
    // blanks and a byte order mark before the document are allowed
    EXPECT_TRUE(RtfReader::looksLikeRtf("\xEF\xBB\xBF \r\n{\\rtf1}"));
}

TEST(RtfReaderBadInput, DamagedStructureGivesBestEffortText)
{
    struct Case {
        QByteArray rtf;
        const char* text;
        bool warned;
    };
    // Missing input warns: open groups at the end, a \bin count larger than the rest, a broken
    // picture. Surplus input does not: text ends at the brace that closes the first group, and
    // what follows is ignored. A negative \bin count consumes nothing, so "b" stays. Out-of-range
    // numbers and unknown font or colour indexes leave the text readable, and a lone lead byte of
    // a two-byte character gives no text.
    const Case cases[] = {
        {"{\\rtf1 cut off in the mid", "cut off in the mid", true},
        {"{\\rtf1 {\\b open {\\i groups", "open groups", true},
        {"{\\rtf1 closed}}}} trailing {\\b junk}", "closed", false},
        {"{\\rtf1 \\", "", true},
        {"{\\rtf1 a\\bin2147483647 xyz", "a", true},
        {"{\\rtf1 a\\bin-5 b}", "ab", false},
        {"{\\rtf1 a{\\*\\unknowndest hidden {\\nested too}} b\\unknownword c}", "a bc", false},
        {"{\\rtf1 {\\pict\\pngblip 89504e47}after}", "after", true},
        {"{\\rtf1 {\\pict\\wmetafile8 0100090000}x}", "x", true},
        {"{\\rtf1 {\\pict\\macpict 00}y}", "y", true},
        {"{\\rtf1 \\fs999999999999999999 \\li-99999999999 \\tx-5 \\cf99 \\f77 big}", "big", false},
        // a document holds a paragraph before and after each table
        {"{\\rtf1 \\trowd\\cellx1000 \\pard\\intbl a\\cell", "\na\n", true},
        {"{\\rtf1 \\cell\\row\\row\\cell x}", "\n\n\n\nx\n", false},
        {"{\\rtf1 \\page\\page\\page p}", "p", false},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset128 J;}}\\f0 \\'82}", "", false},
        {"{\\rtf1{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt {\\field{\\*\\fldinst FORMCHECKBOX}}}}}",
         "\u2610", false},
    };
    for (const Case& c : cases) {
        Read r(c.rtf);
        ASSERT_TRUE(r.result.ok) << c.rtf.constData();
        EXPECT_EQ(r.doc.toPlainText(), QString::fromUtf8(c.text)) << c.rtf.constData();
        EXPECT_EQ(!r.result.warnings.isEmpty(), c.warned) << c.rtf.constData() << " " << r.warnings().toStdString();
        // whatever was read can be written and read again
        Read again(RtfWriter::write(r.doc));
        EXPECT_EQ(again.doc.toPlainText(), r.doc.toPlainText()) << c.rtf.constData();
    }
}

TEST(RtfReaderBadInput, DeepNestingIsSkippedPastTheBound)
{
    QByteArray rtf = "{\\rtf1 before ";
    // Skipped groups must still honour \bin. Its three "}" are data; counted as group ends, they
    // would close the outer group early and " after" would be lost. The two blanks in the expected
    // text are the ones on either side of the skipped part.
    rtf += QByteArray(200000, '{') + "deep\\bin3 }}}" + QByteArray(200000, '}');
    rtf += " after}";
    Read r(rtf);
    ASSERT_TRUE(r.result.ok);
    EXPECT_EQ(r.doc.toPlainText(), QStringLiteral("before  after"));
    EXPECT_FALSE(r.result.warnings.isEmpty());

    RtfLimits limits;
    // The outer group is level 1, so "a" is at level 2 and "d" at level 5, the last one allowed.
    // "e" and "f" lie deeper and are dropped with their groups.
    limits.maxDepth = 5;
    Read shallow("{\\rtf1 {a{b{c{d{e{f}}}}}}}", limits);
    EXPECT_EQ(shallow.doc.toPlainText(), QStringLiteral("abcd"));
}

TEST(RtfReaderBadInput, PicturesPastTheBoundsAreDropped)
{
    // a valid PNG header that claims 100000 x 100000 pixels
    QByteArray png = pngBytes(2, 2, Qt::red);
    // A PNG stores the width in bytes 16 to 19 and the height in bytes 20 to 23, high byte first:
    // 00 01 86 A0 is 100000.
    png[16] = 0, png[17] = 1, png[18] = char(0x86), png[19] = char(0xA0);
    png[20] = 0, png[21] = 1, png[22] = char(0x86), png[23] = char(0xA0);
    Read huge("{\\rtf1 {\\pict\\pngblip " + png.toHex() + "}text}");
    EXPECT_EQ(huge.doc.toPlainText(), QStringLiteral("text"));
    EXPECT_FALSE(huge.result.warnings.isEmpty());

    // a bitmap header that claims 60000 x 60000 pixels
    QByteArray dib = QByteArray::fromHex("28000000" "60ea0000" "60ea0000" "0100" "1800" "00000000");
    dib += QByteArray(40 - dib.size() + 16, '\0');
    Read bmp("{\\rtf1 {\\pict\\dibitmap0 " + dib.toHex() + "}x}");
    EXPECT_EQ(bmp.doc.toPlainText(), QStringLiteral("x"));

    // picture data beyond the byte bound, as hex and as binary
    RtfLimits limits;
    limits.maxPictureBytes = 1000;
    QByteArray big = pngBytes(300, 300, Qt::blue);
    // Guards the premise of the test: if the PNG compressed to 1000 bytes or fewer, the bound
    // would not be reached and the checks below would mean nothing.
    ASSERT_GT(big.size(), 1000);
    Read hex("{\\rtf1 {\\pict\\pngblip " + big.toHex() + "}a}", limits);
    EXPECT_EQ(hex.doc.toPlainText(), QStringLiteral("a"));
    // A dropped binary picture must still be stepped over by its full byte count. Its raw bytes
    // can contain braces and backslashes, which would otherwise be parsed and show up beside "b".
    Read bin("{\\rtf1 {\\pict\\pngblip\\bin" + QByteArray::number(big.size()) + " " + big + "}b}", limits);
    EXPECT_EQ(bin.doc.toPlainText(), QStringLiteral("b"));
    EXPECT_FALSE(bin.result.warnings.isEmpty());
    // within the bounds the same binary picture is read
    Read ok("{\\rtf1 {\\pict\\pngblip\\bin" + QByteArray::number(big.size()) + " " + big + "}b}");
    EXPECT_EQ(ok.doc.toPlainText(), QString(QChar::ObjectReplacementCharacter) + QStringLiteral("b"));
    EXPECT_EQ(imagePixels(ok.doc, ok.at(0, 0)), QSize(300, 300));
}

TEST(RtfReaderBadInput, PicturesPastTheTotalPixelBoundAreDropped)
{
    // a run-length bitmap of a few bytes unpacks to a large image: the
    // pixels of all different pictures together are bounded, repeats of
    // one picture count once
    auto rle = [](int tag, int side) {
        // The 40-byte header is followed by a palette of 256 entries with 4 bytes each. Width and
        // height are written low byte first: 1000 is 0x03E8, stored as E8 03.
        QByteArray dib(40 + 1024, '\0');
        dib[0] = 40;
        dib[4] = char(side & 0xFF), dib[5] = char(side >> 8);
        dib[8] = char(side & 0xFF), dib[9] = char(side >> 8);
        dib[12] = 1, dib[14] = 8, dib[16] = 1; // one plane, 8 bits, BI_RLE8
        dib[41] = char(tag);                   // palette: makes each picture differ
        dib += QByteArray::fromHex("0001");    // end of bitmap at once
        return "{\\pict\\dibitmap0 " + dib.toHex() + "}";
    };
    RtfLimits limits;
    limits.maxTotalImagePixels = 2 * 1000 * 1000;
    // Each picture has 1,000,000 pixels and the bound is 2,000,000. The second is a repeat of the
    // first and adds nothing, the third reaches the bound exactly and is still accepted, and the
    // fourth would pass it, so "c" and "d" stand side by side.
    QByteArray rtf = "{\\rtf1 " + rle(1, 1000) + "a" + rle(1, 1000) + "b" + rle(2, 1000) + "c" + rle(3, 1000) + "d}";
    Read r(rtf, limits);
    const QString pic(QChar::ObjectReplacementCharacter);
    EXPECT_EQ(r.doc.toPlainText(), pic + "a" + pic + "b" + pic + "cd");
    EXPECT_EQ(imagePixels(r.doc, r.at(0, 4)), QSize(1000, 1000));
    EXPECT_FALSE(r.result.warnings.isEmpty());
    Read all(rtf);
    EXPECT_EQ(all.doc.toPlainText(), pic + "a" + pic + "b" + pic + "c" + pic + "d");
    EXPECT_TRUE(all.result.warnings.isEmpty());
}

TEST(RtfReaderBadInput, TablesPastTheBoundsStayReadable)
{
    // one row of 1000 cells: columns past the bound join the last one
    QByteArray wide = "{\\rtf1 \\trowd\\pard\\intbl ";
    for (int i = 0; i < 1000; ++i)
        wide += QByteArray::number(i) + "\\cell ";
    wide += "\\row}";
    Read w(wide);
    QTextTable* t = firstTable(w.doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns(), 64);
    // Columns are numbered from 0, so the last one is 63. It holds its own text and that of cells
    // 64 to 999, each as a paragraph of its own.
    EXPECT_TRUE(cellText(t, 0, 63).startsWith(QStringLiteral("63\n64\n")));
    EXPECT_TRUE(cellText(t, 0, 63).endsWith(QStringLiteral("\n999")));
    EXPECT_FALSE(w.result.warnings.isEmpty());

    // rows past the cell bound become paragraphs
    RtfLimits limits;
    // With two cells in each row, r0 and r1 use up the bound of 4. The cells of r2 to r4 then
    // follow the table as ordinary paragraphs, in their original order.
    limits.maxTableCells = 4;
    QByteArray rows = "{\\rtf1 ";
    for (int i = 0; i < 5; ++i)
        rows += "\\trowd\\cellx500\\cellx1000\\pard\\intbl r" + QByteArray::number(i) + "\\cell x\\cell\\row ";
    rows += "}";
    Read r(rows, limits);
    t = firstTable(r.doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->rows(), 2);
    EXPECT_TRUE(r.doc.toPlainText().endsWith(QStringLiteral("r2\nx\nr3\nx\nr4\nx")));
}

TEST(RtfReaderFiles, LibreOfficeMergedCellsAndListTextReadAsMeant)
{
    // A merged cell written as one wider cell: its edges say which columns
    // it covers.
    struct Case {
        const char* rtf;
        QStringList row1;          // the texts of the second row's columns
        QList<int> spans;          // their column spans
    };
    // The first row sets column edges at 2000, 4000 and 6000. In the first case the second row has
    // edges at 4000 and 6000: its first cell ends at the second column's edge and spans 2, and its
    // other cell spans 1.
    const Case cases[] = {
        {"{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\cellx6000 a\\cell b\\cell c\\cell\\row"
         "\\trowd\\cellx4000\\cellx6000 AB\\cell C\\cell\\row}",
         {"AB", "C"}, {2, 1}},
        {"{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\cellx6000 a\\cell b\\cell c\\cell\\row"
         "\\trowd\\cellx2000\\cellx6000 A\\cell BC\\cell\\row}",
         {"A", "BC"}, {1, 2}},
        {"{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\cellx6000 a\\cell b\\cell c\\cell\\row"
         "\\trowd\\cellx6000 ABC\\cell\\row}",
         {"ABC"}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        Read r(c.rtf);
        QTextTable* t = firstTable(r.doc);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->columns(), 3);
        EXPECT_EQ(cellText(t, 0, 2), "c");
        int col = 0;
        for (int i = 0; i < c.row1.size(); ++i) {
            // For a covered position cellAt returns the cell that covers it, so this check fails
            // unless a cell really starts at col. Adding each span leads to the next start: spans
            // {2, 1} visit columns 0 and 2.
            EXPECT_EQ(t->cellAt(1, col).column(), col);
            EXPECT_EQ(cellText(t, 1, col), c.row1[i]);
            EXPECT_EQ(t->cellAt(1, col).columnSpan(), c.spans[i]);
            col += c.spans[i];
        }
    }

    // The list text of an unnumbered heading is a lone tab: no text of the
    // document. A numbered item keeps its number.
    Read lists("{\\rtf1\\ansi {\\listtext\\pard\\plain \\tab}\\ls1 Heading\\par"
               "{\\listtext\\pard\\plain 2.\\tab}\\ls2 Item\\par}");
    EXPECT_EQ(lists.blocks().mid(0, 2), (QStringList{"Heading", "2.\tItem"}));
}

TEST(RtfReaderBadInput, CellMergesPastTheBoundStayApart)
{
    // every cell both starts and continues a vertical merge: the first row
    // takes the whole column, the rows below are not looked at again
    QByteArray column = "{\\rtf1 ";
    for (int i = 0; i < 50; ++i)
        column += "\\trowd\\clvmgf\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl v" + QByteArray::number(i)
                  + "\\cell w\\cell\\row ";
    column += "}";
    Read col(column);
    QTextTable* t = firstTable(col.doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cellAt(0, 0).rowSpan(), 50);
    EXPECT_EQ(t->cellAt(0, 1).rowSpan(), 1);
    EXPECT_TRUE(col.result.warnings.isEmpty());

    // merges past the bound of joined cells leave the cells apart, their
    // text kept
    RtfLimits limits;
    // Two merges use 4 joined cells and a third would make 6, above the bound of 5. Rows 0 and 1
    // are therefore merged, while rows 2 and 3 keep two separate cells.
    limits.maxMergedCells = 5; // two merges of two cells each
    QByteArray rows = "{\\rtf1 ";
    for (int i = 0; i < 4; ++i)
        rows += "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\pard\\intbl m" + QByteArray::number(i)
                + "\\cell \\cell\\row ";
    rows += "}";
    Read r(rows, limits);
    t = firstTable(r.doc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cellAt(1, 0).columnSpan(), 2);
    EXPECT_EQ(t->cellAt(2, 0).columnSpan(), 1);
    EXPECT_EQ(cellText(t, 3, 0), QStringLiteral("m3"));
    EXPECT_FALSE(r.result.warnings.isEmpty());
    Read all(rows);
    EXPECT_EQ(firstTable(all.doc)->cellAt(3, 0).columnSpan(), 2);
    EXPECT_TRUE(all.result.warnings.isEmpty());
}

TEST(RtfReaderBadInput, RandomBytesNeverBreakTheReader)
{
    // The fixed seed gives the same edits on each run, so a failing round can be repeated.
    QRandomGenerator rng(20240303);
    QByteArray seed = readFile(dataPath("word.rtf"));
    ASSERT_FALSE(seed.isEmpty());
    for (int round = 0; round < 300; ++round) {
        QByteArray data = seed;
        int edits = 1 + int(rng.bounded(20));
        for (int e = 0; e < edits; ++e) {
            int pos = int(rng.bounded(data.size()));
            switch (rng.bounded(4)) {
            case 0: data[pos] = char(rng.bounded(256)); break;
            case 1: data.remove(pos, int(rng.bounded(50))); break;
            // Inserts a single character picked from the first 20 of this string, which favours
            // braces, backslashes and digits that disturb the structure.
            case 2: data.insert(pos, "{\\bin9999 {\\*\\x}}\\u-3 \\'"[rng.bounded(20)]); break;
            default: data.truncate(pos); break;
            }
            // Removing or truncating can leave nothing, and the next edit needs at least one byte
            // to choose a position from.
            if (data.isEmpty())
                data = "{\\rtf1";
        }
        // The text is not checked, since an edit may spoil even the signature. What counts is that
        // reading returns, and that any document it accepts can also be written.
        Read r(data);
        if (r.result.ok)
            RtfWriter::write(r.doc);
    }
    QByteArray noise(4096, '\0');
    for (char& ch : noise)
        ch = char(rng.bounded(256));
    // The signature is intact, so the read must succeed whatever the noise holds, even with no
    // closing brace added.
    Read r("{\\rtf1 " + noise);
    EXPECT_TRUE(r.result.ok);
}

// Inputs on which the fuzz target once found a document that changed when
// written and read again: what was read must now write the same twice.
TEST(RtfReaderBadInput, FoundByFuzzingWritesTheSameTwice)
{
    QDir dir(dataPath("fuzz"));
    const QStringList files = dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
    // Without this check a missing or empty folder would let the test pass without having read
    // anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        Read first(readFile(dir.filePath(name)));
        ASSERT_TRUE(first.result.ok) << name.toStdString();
        // The comparison starts from the writer's own output, not from the input file, because the
        // first read may already drop or repair parts. That output must then read without warnings
        // and write to identical bytes.
        QByteArray once = RtfWriter::write(first.doc);
        Read second(once);
        EXPECT_TRUE(second.result.warnings.isEmpty()) << name.toStdString();
        EXPECT_EQ(RtfWriter::write(second.doc), once) << name.toStdString();
    }
}
