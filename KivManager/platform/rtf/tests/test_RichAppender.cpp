// Writing a document piece by piece at its end: rich-text blocks with their
// tab stops and indents moved, plain text, pictures.

#include "RichAppender.h"
#include "KivError.h"
#include "RichText.h"
#include "RtfFormat.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

// A step block as the sequence window writes it: a heading line with tab
// stops at 2100 and 4200 twips and a second paragraph with one at 1000.
const QString kStepBlock = QStringLiteral(
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
    "\\pard\\tx2100\\tx4200\\f0\\fs16 Part Number:\\tab 12-A\\tab\\b Version 3\\b0\\par"
    "\\pard\\tx1000\\cf1 Total:\\tab 00:01:00\\par}");

QList<int> tabsOf(const QTextBlock& b)
{
    QList<int> out;
    for (const QTextOption::Tab& t : b.blockFormat().tabPositions())
        out << Rtf::pixelsToTwips(t.position);
    return out;
}

int leftOf(const QTextBlock& b)
{
    return Rtf::pixelsToTwips(b.blockFormat().leftMargin());
}

QTextBlock blockWith(const QTextDocument& doc, const QString& text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().contains(text))
            return b;
    return {};
}

} // namespace

TEST(RichAppender, BlocksMoveRightByTheIndentWithTheirTabStops)
{
    struct Case {
        int endIndent; // left indent of the document's last paragraph
        int indent;
        QList<int> headingTabs, totalTabs;
        int left;   // of the block's paragraphs
        int end;    // of the paragraph after the block
    };
    // The block's paragraphs all move by the change that brings the
    // paragraph after them to the end's indent plus the block's.
    const Case cases[] = {
        {0, 0, {2100, 4200}, {1000}, 0, 0},
        {0, 300, {2400, 4500}, {1300}, 300, 300},
        {0, 360, {2460, 4560}, {1360}, 360, 360},
        {200, 300, {2400, 4500}, {1300}, 300, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endIndent * 10000 + c.indent);
        QTextDocument doc;
        RichAppender a(&doc);
        a.AppendText(QStringLiteral("Run of the line test\r\n"), 10, true);
        a.setLeftIndent(c.endIndent);
        a.AppendRTF(kStepBlock, c.indent);
        const QTextBlock heading = blockWith(doc, QStringLiteral("Part Number:"));
        const QTextBlock total = blockWith(doc, QStringLiteral("Total:"));
        ASSERT_TRUE(heading.isValid() && total.isValid());
        EXPECT_EQ(tabsOf(heading), c.headingTabs);
        EXPECT_EQ(tabsOf(total), c.totalTabs);
        EXPECT_EQ(leftOf(heading), c.left);
        EXPECT_EQ(leftOf(total), c.left);
        EXPECT_EQ(a.LeftIndent(), c.end);
        // the heading paragraph before the block is left as it was
        EXPECT_EQ(leftOf(doc.begin()), 0);

        // and so it reads back from the saved file
        QTextDocument back;
        ASSERT_TRUE(RtfReader::read(RtfWriter::write(doc), &back).ok);
        EXPECT_EQ(tabsOf(blockWith(back, QStringLiteral("Part Number:"))), c.headingTabs);
        EXPECT_EQ(leftOf(blockWith(back, QStringLiteral("Total:"))), c.left);
    }
}

TEST(RichAppender, ABlockTakesTheEndsTypefaceAndBackgroundAndKeepsItsOwnLook)
{
    QTextDocument doc;
    RichAppender a(&doc);
    QTextCursor c(&doc);
    QTextBlockFormat shaded;
    shaded.setBackground(QColor(0xE0, 0xF0, 0xFF));
    c.setBlockFormat(shaded);
    QTextCharFormat arial;
    arial.setFontFamilies({QStringLiteral("Arial")});
    c.setCharFormat(arial);
    c.insertText(QStringLiteral("Header "));
    a.AppendRTF(kStepBlock, 300);

    for (const QString& text : {QStringLiteral("Part Number:"), QStringLiteral("Total:")}) {
        const QTextBlock b = blockWith(doc, text);
        EXPECT_EQ(b.blockFormat().background().color(), QColor(0xE0, 0xF0, 0xFF)) << text.toStdString();
        for (auto it = b.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    }
    // sizes, bold and colours of the block stay
    const QTextBlock heading = blockWith(doc, QStringLiteral("Part Number:"));
    bool boldSeen = false;
    for (auto it = heading.begin(); !it.atEnd(); ++it) {
        if (it.fragment().text() == QStringLiteral("Header "))
            continue; // the document's own text the block joined
        EXPECT_EQ(it.fragment().charFormat().fontPointSize(), 8.0) << it.fragment().text().toStdString();
        boldSeen |= it.fragment().text().contains(QStringLiteral("Version")) && it.fragment().charFormat().fontWeight() == QFont::Bold;
    }
    EXPECT_TRUE(boldSeen);
    const QTextBlock total = blockWith(doc, QStringLiteral("Total:"));
    EXPECT_EQ(total.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));

    // every appended paragraph but the last keeps with the next
    QList<bool> keep;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        keep << b.blockFormat().boolProperty(Rtf::KeepWithNext);
    EXPECT_EQ(keep, (QList<bool>{true, true, false}));
    EXPECT_TRUE(RtfWriter::write(doc).contains("\\keepn"));
}

TEST(RichAppender, ComposedExportsMoveTheFirstLineAndSharedTabStopsOnly)
{
    struct Case {
        QString block;
        QList<int> tabs;
    };
    const Case cases[] = {
        // one set of tab stops in every paragraph: moved
        {QStringLiteral("{\\rtf1\\pard\\tx2100\\tx4200 a\\tab b\\par\\pard\\tx2100\\tx4200 c\\tab d\\par}"), {2400, 4500}},
        // paragraphs that differ: left alone
        {kStepBlock, {2100, 4200}},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        RichAppender a(&doc, nullptr, RichAppender::composedOptions());
        a.AppendRTF(c.block, 300);
        EXPECT_EQ(tabsOf(doc.begin()), c.tabs);
        EXPECT_EQ(Rtf::pixelsToTwips(doc.begin().blockFormat().textIndent()), 300);
        EXPECT_EQ(leftOf(doc.begin()), 0);
        EXPECT_FALSE(doc.begin().blockFormat().boolProperty(Rtf::KeepWithNext));
        EXPECT_EQ(a.LeftIndent(), 300);
    }
}

TEST(RichAppender, TextAndPicturesGoInAtTheCaret)
{
    QTextDocument doc;
    RichAppender a(&doc);
    EXPECT_FALSE(a.EnableRefresh()) << "off until first written";
    a.setEnableRefresh(false);
    QImage pass(16, 16, QImage::Format_ARGB32);
    pass.fill(Qt::green);
    QImage stop(16, 16, QImage::Format_ARGB32);
    stop.fill(Qt::red);
    a.AppendIcon(pass);
    a.AppendIcon(stop);
    a.AppendText(QStringLiteral(" Step 1 - Passed"), 10, true);
    a.AppendText(QStringLiteral("\r\n"), 8, false);
    a.AppendText(QStringLiteral("next"), 8, false);

    // two pictures side by side, then the bold heading; the line end starts
    // a new paragraph in plain 8 point
    const QTextBlock first = doc.begin();
    QList<QString> images;
    for (auto it = first.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            for (int i = 0; i < it.fragment().length(); ++i)
                images << it.fragment().charFormat().toImageFormat().name();
    ASSERT_EQ(images.size(), 2);
    EXPECT_NE(images[0], images[1]);
    EXPECT_EQ(first.text().mid(2), QStringLiteral(" Step 1 - Passed"));
    const QTextFragment heading = (--first.end()).fragment();
    EXPECT_EQ(heading.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(heading.charFormat().fontPointSize(), 10.0);
    const QTextBlock second = first.next();
    EXPECT_EQ(second.text(), QStringLiteral("next"));
    EXPECT_NE(second.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(second.begin().fragment().charFormat().fontPointSize(), 8.0);

    // the pictures are written into the file
    const QByteArray rtf = RtfWriter::write(doc);
    EXPECT_EQ(rtf.count("\\pngblip"), 2);
}

TEST(RichAppender, AnIndentPastTheRangeIsRefused)
{
    QTextDocument doc;
    RichAppender a(&doc);
    a.AppendText(QStringLiteral("x"), 10, false);
    EXPECT_THROW(a.setLeftIndent(qint64(1) << 40), KivError);
    EXPECT_THROW(a.AppendRTF(kStepBlock, qint64(1) << 33), KivError);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("x"));
}

// Plain text goes in as a paragraph of its own, as an RTF block does: the
// block appended after it starts on a new line.
TEST(RichAppender, TextThatIsNotRichTextGoesInPlainAndEndsItsParagraph)
{
    QTextDocument doc;
    RichAppender a(&doc);
    a.AppendRTF(QStringLiteral("plain words\r\nsecond"), 300);
    a.AppendRTF(kStepBlock, 300);
    const QStringList lines = doc.toPlainText().split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("plain words"));
    EXPECT_EQ(lines[1], QStringLiteral("second"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Part Number:"))) << qPrintable(lines[2]);
    EXPECT_EQ(leftOf(doc.begin()), 300);
    EXPECT_EQ(leftOf(doc.begin().next()), 300);
}

TEST(RichAppender, EmptyTextBringsNothingInAndMovesOnlyTheEndParagraph)
{
    struct Case {
        RichAppender::Options options;
        int endIndent;   // set on the end paragraph before the empty block
        int indent;      // the empty block's
        int after;       // the end paragraph's indent after it
    };
    // The end paragraph moves as it does after a block that brought text:
    // to the end's left indent plus the block's (a composed export's new
    // paragraph starts plain first).
    const Case cases[] = {
        {RichAppender::reportOptions(), 0, 300, 300},
        {RichAppender::reportOptions(), 200, 300, 500},
        {RichAppender::reportOptions(), 200, 0, 200},
        {RichAppender::composedOptions(), 200, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endIndent * 10000 + c.indent);
        QTextDocument doc;
        RichAppender a(&doc, nullptr, c.options);
        QTextBlockFormat shaded;
        shaded.setBackground(QColor(0xE0, 0xF0, 0xFF));
        QTextCursor(&doc).setBlockFormat(shaded);
        a.AppendText(QStringLiteral("Step 1 - Passed\r\n"), 10, true);
        a.setLeftIndent(c.endIndent);
        int calls = 0;
        a.appended = [&] { ++calls; };
        a.AppendRTF(QString(), c.indent);

        EXPECT_EQ(doc.toPlainText(), QStringLiteral("Step 1 - Passed\n"));
        EXPECT_EQ(doc.blockCount(), 2);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(a.LeftIndent(), c.after);
        EXPECT_EQ(a.caret().position(), doc.characterCount() - 1);
        // the paragraph before it stays as it was, and the end keeps its
        // background unless it started plain
        EXPECT_EQ(leftOf(doc.begin()), 0);
        EXPECT_EQ(doc.lastBlock().blockFormat().background().style() != Qt::NoBrush,
                  !c.options.plainNewParagraphs);
        // what follows goes in after it, in the end paragraph
        a.AppendText(QStringLiteral("next"), 10, false);
        EXPECT_EQ(doc.lastBlock().text(), QStringLiteral("next"));
    }
}
