/*
 * Writes documents to RTF files, has the external program unrtf turn them into HTML, and looks for
 * the expected words, order and tags in the result. unrtf() yields both the HTML, which within()
 * searches for formatting, and its text, used for wording and order. The program has to be
 * installed: without it the tests fail instead of being skipped.
 */
#include "RichText.h"
#include "RtfTestUtil.h"

#include "TestEnv.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace RtfTest;

namespace {

// Converts an RTF file with unrtf, a reader that shares no code with ours,
// to HTML, and gives the HTML and its text.
bool unrtf(const QString& path, QString* html, QString* text)
{
    // A missing program, a failed start, a run over 30 seconds, a crash and a non-zero exit code
    // all give false, with both results left untouched.
    QString exe = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (exe.isEmpty())
        return false;
    QProcess p;
    // A relative path would be looked up from this new working directory, so the caller passes a
    // full one.
    p.setWorkingDirectory(QFileInfo(path).absolutePath());
    p.start(exe, {QStringLiteral("--html"), QStringLiteral("--nopict"), path});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    *html = QString::fromUtf8(p.readAllStandardOutput());
    QTextDocument doc;
    doc.setHtml(*html);
    *text = doc.toRawText();
    return true;
}

// The word stands inside an open <tag> of the HTML.
bool within(const QString& html, const char* tag, const char* word)
{
    // Looks at the first occurrence of the word only. The tag is open if its last opening before
    // the word comes after its last closing; with no closing, close is -1. In "<b>Phase</b>
    // <i>italic</i>", "Phase" has open 0 and close -1 and is bold, while "italic" has open 0 and
    // close 8 and is not. Tags with attributes do not match.
    qsizetype at = html.indexOf(QLatin1String(word));
    qsizetype open = html.lastIndexOf(QStringLiteral("<%1>").arg(QLatin1String(tag)), at);
    qsizetype close = html.lastIndexOf(QStringLiteral("</%1>").arg(QLatin1String(tag)), at);
    return at >= 0 && open >= 0 && open > close;
}

} // namespace

TEST(RtfIndependentReader, UnrtfReadsWhatTheWriterWrites)
{
    QTextDocument doc;
    buildFeatureDocument(doc);
    QString path = TestEnv::freshFolder(QStringLiteral("unrtf")) + QStringLiteral("/report.rtf");
    ASSERT_TRUE(SaveRtfFile(doc, path));

    QString html, text;
    ASSERT_TRUE(unrtf(path, &html, &text)) << "unrtf (Debian package unrtf) must be installed";
    for (const char* expected :
         {"Test Sequence [Untitled]", "Phase", "Volts", "Waveform", "Degrees", "120.5", "2-Square", "italic",
          "underline", "mono", "marked", "Grüße € “quoted” Ωμέγα 日本", "{braces} back\\slash",
          "after a line break", "centred on a new page", "right", "Operator:", "Jane", "Segment Values", "Seg",
          "Freq", "Duration", "60.0", "0.5 Sec", "second line"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // its order is the document's
    EXPECT_LT(text.indexOf(QStringLiteral("Test Sequence")), text.indexOf(QStringLiteral("Phase")));
    // A missing text would give -1 and could pass as coming first; the loop above has already
    // checked that these words are there.
    EXPECT_LT(text.indexOf(QStringLiteral("Phase")), text.indexOf(QStringLiteral("Segment Values")));
    EXPECT_LT(text.indexOf(QStringLiteral("60.0")), text.indexOf(QStringLiteral("second line")));

    // formats and structure as unrtf sees them
    EXPECT_TRUE(within(html, "b", "Phase")) << html.toStdString();
    EXPECT_TRUE(within(html, "i", "italic"));
    EXPECT_TRUE(within(html, "u", "underline"));
    // Shows that bold also ends, not just that it starts.
    EXPECT_FALSE(within(html, "b", "italic"));
    EXPECT_TRUE(html.contains(QStringLiteral("<table")));
    // Nine cells for a 3 x 3 table means the two positions under the spanned heading are in the
    // file as cells too; one heading and six others would make 7.
    EXPECT_GE(html.count(QStringLiteral("<td")), 9);
    EXPECT_GE(html.count(QStringLiteral("<tr")), 3);
}

TEST(RtfIndependentReader, UnrtfReadsTheBlankDocumentAndASummary)
{
    QTextEdit box;
    SetRichTextRtf(&box, BlankRtf());
    QTextCursor c(box.document());
    QTextBlockFormat tabs;
    tabs.setTabPositions({QTextOption::Tab(Rtf::twipsToPixels(1500), QTextOption::LeftTab)});
    c.setBlockFormat(tabs);
    // Copies the format the blank document came with, so only the weight differs.
    QTextCharFormat bold = c.charFormat();
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("Item\tValue"), bold);
    // The line feed starts a new paragraph, and the empty format drops the bold of the text before
    // it.
    c.insertText(QStringLiteral("\nBeep\tOn"), QTextCharFormat());
    QString path = TestEnv::freshFolder(QStringLiteral("unrtf-summary")) + QStringLiteral("/summary.rtf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(RtfTextToBytes(GetRichTextRtf(&box)));
    // Closed before unrtf runs, so that buffered bytes are in the file when the other process
    // reads it.
    f.close();
    QString html, text;
    ASSERT_TRUE(unrtf(path, &html, &text));
    EXPECT_TRUE(text.contains(QStringLiteral("Item")));
    EXPECT_TRUE(text.contains(QStringLiteral("Beep")));
    EXPECT_TRUE(within(html, "b", "Item"));
    EXPECT_FALSE(within(html, "b", "Beep"));
}
