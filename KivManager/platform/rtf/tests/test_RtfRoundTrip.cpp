/*
 * Checks that documents survive the way through RtfWriter and back through RtfReader, and that the
 * helpers for text boxes, insertion at a cursor and files behave as their callers need. Documents
 * are compared by the text that describe makes of them, by their plain text or by the bytes of a
 * second write. The insertion tests also check where the cursor ends up, since a caller appends
 * one block after another with the same cursor. The file tests cover failures as well as success,
 * including that a failed load leaves the document unchanged.
 */
#include "RichText.h"
#include "RtfReader.h"
#include "RtfTestUtil.h"
#include "RtfWriter.h"

#include "KivError.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace RtfTest;

namespace {

// The default font is set before the read, so each copy starts from the same state. ASSERT_TRUE
// leaves only this function, which is why it returns void; the calling test goes on and compares
// whatever the document holds. A warning counts as a failure here, because the input comes from
// the writer.
void readBack(const QByteArray& rtf, QTextDocument& doc)
{
    doc.setDefaultFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    RtfReadResult r = RtfReader::read(rtf, &doc);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join('\n').toStdString();
}

} // namespace

TEST(RtfRoundTrip, EveryFeatureComesBackTheSame)
{
    QTextDocument original;
    buildFeatureDocument(original);
    QByteArray rtf = RtfWriter::write(original);

    // the writer's output is plain 7-bit text
    for (char ch : rtf)
        ASSERT_TRUE(static_cast<unsigned char>(ch) < 0x80);

    QTextDocument copy;
    readBack(rtf, copy);
    EXPECT_EQ(describe(copy).toStdString(), describe(original).toStdString());
    EXPECT_EQ(copy.toPlainText(), original.toPlainText());
    EXPECT_EQ(Rtf::pageSetup(copy), Rtf::pageSetup(original));

    // a second pass writes the same bytes: nothing drifts
    EXPECT_EQ(RtfWriter::write(copy), rtf);
}

TEST(RtfRoundTrip, EmptyAndTrailingParagraphsKeepTheirCount)
{
    // N paragraphs are joined by N - 1 newlines: {"a", "", ""} becomes "a\n\n" and has three
    // blocks. The empty ones at the end are the easiest to lose or to double, because the last
    // \par of a file ends a paragraph without opening another.
    const QStringList cases[] = {
        {QString()},
        {QStringLiteral("one")},
        {QStringLiteral("one"), QString()},
        {QString(), QString(), QStringLiteral("three")},
        {QStringLiteral("a"), QString(), QString()},
    };
    for (const QStringList& blocks : cases) {
        QTextDocument doc;
        doc.setPlainText(blocks.join(QChar('\n')));
        ASSERT_EQ(doc.blockCount(), blocks.size());
        QTextDocument copy;
        readBack(RtfWriter::write(doc), copy);
        EXPECT_EQ(copy.blockCount(), blocks.size()) << blocks.join('|').toStdString();
        EXPECT_EQ(copy.toPlainText(), doc.toPlainText());
    }
}

TEST(RtfRoundTrip, PicturesAreWrittenAsPngWithTheirSizes)
{
    QTextDocument doc;
    buildFeatureDocument(doc);
    QByteArray rtf = RtfWriter::write(doc);
    // three pictures: two icons and the graph, all PNG
    EXPECT_EQ(rtf.count("\\pict"), 3);
    EXPECT_EQ(rtf.count("\\pngblip"), 3);
    // Pixel size and shown size are written separately. At 15 twips to the pixel the graph's
    // natural width would be 3000, but it is shown 5000 wide; the icons, at 16 x 15 = 240, have
    // their natural size.
    EXPECT_TRUE(rtf.contains("\\picw200\\pich100\\picwgoal5000\\pichgoal2600"));
    EXPECT_TRUE(rtf.contains("\\picw16\\pich16\\picwgoal240\\pichgoal240"));
}

TEST(RtfBlank, ResourceIsTheEmptyDocument)
{
    const QString& blank = BlankRtf();
    // The length includes the three CR LF pairs, so changed line endings are caught as well.
    EXPECT_EQ(blank.size(), 114);
    EXPECT_EQ(blank,
              QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}\r\n"
                             "\\viewkind4\\uc1\\pard\\f0\\fs17 \r\n\\par }\r\n"));
    EXPECT_EQ(LoadRtfResource(103), blank);
    try {
        LoadRtfResource(999);
        // FAIL is reached only if nothing was thrown. It returns from the test and throws nothing
        // itself, so the handler below sees only the error of LoadRtfResource.
        FAIL() << "an unknown resource must throw";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
        EXPECT_EQ(e.source(), QStringLiteral("LoadRtfResource"));
    }
}

TEST(RtfBlank, ClearsABoxToOneEmptyParagraphInMsSansSerif)
{
    QTextEdit box;
    box.setPlainText(QStringLiteral("old\ntext"));
    SetRichTextRtf(&box, BlankRtf());
    QTextDocument* doc = box.document();
    ASSERT_EQ(doc->blockCount(), 1);
    EXPECT_TRUE(doc->toPlainText().isEmpty());
    // An empty paragraph has no characters to carry a font, so the font is kept in the block's own
    // character format. \fs counts half points: \fs17 is 8.5 points.
    QTextCharFormat mark = doc->firstBlock().charFormat();
    EXPECT_EQ(mark.fontFamilies().toStringList().value(0), QStringLiteral("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(mark.fontPointSize(), 8.5);

    // typing into the cleared box takes the blank document's font
    QTextCursor c(doc);
    c.insertText(QStringLiteral("Objective:"));
    QString rtf = GetRichTextRtf(&box);
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("MS Sans Serif;")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\fs17 Objective:\\par")));
    EXPECT_TRUE(rtf.endsWith(QStringLiteral("}\r\n")));
}

TEST(RtfHelpers, GetRichTextRtfReadsTheWholeBoxWithoutChangingIt)
{
    // a box far longer than any buffer of a stream-out keeps every piece
    QTextEdit box;
    QString text;
    // Each line has at least 20 characters, so 3000 lines exceed 60000 characters even before any
    // RTF markup is added. The final newline leaves an empty paragraph, which must survive as
    // well.
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("line %1 of the report\n").arg(i);
    box.setPlainText(text);
    QString before = box.toPlainText();
    QString rtf = GetRichTextRtf(&box);
    EXPECT_EQ(box.toPlainText(), before);
    EXPECT_GT(rtf.size(), 60000);
    QTextDocument copy;
    SetDocumentRtf(&copy, rtf);
    EXPECT_EQ(copy.toPlainText(), before);
}

TEST(RtfHelpers, TextThatIsNotRtfIsShownAsPlainText)
{
    QTextEdit box;
    // Text without the RTF signature is not parsed, so braces and the backslash appear as typed.
    SetRichTextRtf(&box, QStringLiteral("just {text} \\ here"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("just {text} \\ here"));

    QTextDocument doc;
    QTextCursor c(&doc);
    InsertRtf(c, QStringLiteral("plain"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("plain"));
}

TEST(RtfHelpers, RtfTextKeepsCharactersOutsideTheCodePage)
{
    // an RTF text typed with characters beyond code page 1252
    QTextDocument doc;
    SetDocumentRtf(&doc, QStringLiteral("{\\rtf1\\ansi Ω € ü}"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Ω € ü"));
    // The two conversions must undo each other. The escape \'80 stays an escape and is not turned
    // into the euro sign it stands for, while the typed euro sign comes back as a character.
    EXPECT_EQ(RtfBytesToText(RtfTextToBytes(QStringLiteral("a\\'80 €"))), QStringLiteral("a\\'80 €"));
}

TEST(RtfInsert, EveryParagraphEndBreaksAtTheCursor)
{
    // the report composer appends blocks at the end of its document
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("Heading"));
    c.insertBlock();
    // The text ends in \par, so each insertion completes two paragraphs and leaves the cursor in a
    // new empty one, where the next insertion begins. The heading, two times two lines and the
    // empty paragraph make the six entries expected below.
    QString block = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\tx2100\\tx4200\\b Item\\tab Value\\b0"
                                   "\\par Beep\\tab On\\par }");
    InsertRtf(c, block);
    InsertRtf(c, block);
    QStringList lines = doc.toPlainText().split(QChar('\n'));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Heading"), QStringLiteral("Item\tValue"),
                                   QStringLiteral("Beep\tOn"), QStringLiteral("Item\tValue"),
                                   QStringLiteral("Beep\tOn"), QString()}));
    // the cursor stands in the last, empty paragraph, which keeps its own format
    EXPECT_EQ(c.block(), doc.lastBlock());
    EXPECT_TRUE(doc.lastBlock().blockFormat().tabPositions().isEmpty());
    QTextBlock second = doc.firstBlock().next();
    ASSERT_EQ(second.blockFormat().tabPositions().size(), 2);
    EXPECT_EQ(Rtf::pixelsToTwips(second.blockFormat().tabPositions()[1].position), 4200);
    EXPECT_EQ(second.begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST(RtfInsert, TextWithoutParagraphEndStaysOnTheLine)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("XY|Z"));
    QTextCursor c(&doc);
    c.setPosition(3);
    // The cursor ends at 2 with its anchor at 3, so the insertion replaces the selected character.
    // It then stands behind the three inserted letters, at 2 + 3 = 5.
    c.setPosition(2, QTextCursor::KeepAnchor); // selects "|"
    InsertRtf(c, QStringLiteral("{\\rtf1 {\\i mid}}"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("XYmidZ"));
    EXPECT_EQ(c.position(), 5);
    // A new cursor starts at position 0, so the table goes in front of the existing line, which
    // must stay whole behind it.
    QTextCursor t(&doc);
    InsertRtf(t, QStringLiteral("{\\rtf1 \\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row}"));
    EXPECT_TRUE(doc.toPlainText().endsWith(QStringLiteral("XYmidZ")));
    EXPECT_NE(doc.toPlainText().indexOf(QStringLiteral("a\nb")), -1);
}

TEST(RtfFiles, SaveReplacesAndLoadReadsBack)
{
    QString dir = TestEnv::freshFolder(QStringLiteral("rtf-files"));
    QString path = dir + QStringLiteral("/report.rtf");
    QTextDocument doc;
    buildFeatureDocument(doc);
    QString error;
    ASSERT_TRUE(SaveRtfFile(doc, path, &error)) << error.toStdString();
    QTextDocument copy;
    // The copy gets the same default font as the source, so a difference in the description comes
    // from the file and not from the starting state.
    copy.setDefaultFont(doc.defaultFont());
    ASSERT_TRUE(LoadRtfFile(&copy, path, &error)) << error.toStdString();
    EXPECT_EQ(describe(copy).toStdString(), describe(doc).toStdString());

    // a file that cannot be written leaves no trace and says so
    EXPECT_FALSE(SaveRtfFile(doc, dir + QStringLiteral("/missing/folder/x.rtf"), &error));
    EXPECT_FALSE(error.isEmpty());
    // a file that is not RTF leaves the document as it was
    QFile other(dir + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("plain notes");
    // Writes are buffered, so the file is closed before LoadRtfFile opens it; otherwise the text
    // might not be on disk yet.
    other.close();
    // Unlike SetRichTextRtf, which shows such text as it is, loading a file that is not RTF fails.
    EXPECT_FALSE(LoadRtfFile(&copy, other.fileName(), &error));
    EXPECT_EQ(describe(copy).toStdString(), describe(doc).toStdString());
    EXPECT_FALSE(LoadRtfFile(&copy, dir + QStringLiteral("/none.rtf"), &error));
}
