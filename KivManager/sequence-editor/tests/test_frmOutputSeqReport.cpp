/*
 * Checks the report of an output sequence at its two exits, an RTF file and a printed PDF. Both
 * ways start from the same filled model in a real window, while scripted dialogs hand in the
 * user's answers. An answer has to be queued before the call that opens its dialog. The results
 * are then read back from disk, the RTF through LoadRtfFile and the PDF through the pdftotext
 * program, so the checks cover what was really written and not just the text box in the window.
 */
#include "DialogService.h"
#include "ScriptedPrintDialog.h"
#include "RichText.h"
#include "TestEnv.h"
#include "frmOutputSeq.h"
#include "ScriptedDialogService.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// A three-phase sequence of two time-based segments and the cycle reset row.
void fillSequence(OutputSeqModel& m)
{
    // Fills the model directly, without loading a file. Later expectations quote these texts with
    // all their decimals, so a changed value here has to be changed there too.
    m.mKivForm = 3;
    m.setProgComments("Dip and swell");
    m.num[0].text = "60.000000";
    m.num[1].text = "10.000000";
    m.setEventMode(1);
    for (int p = 1; p <= 3; ++p)
        m.tblProgram.setText(p, 1, "120.000000");
    m.mTimeBased = true;
    // Rows 0 and 1 are left to the headings, segment s goes to row s + 1, and the cycle reset row
    // takes row 4. That makes 2 + 2 + 1 = 5 rows, of which mSegmentRows counts the last 3.
    m.tblSegments.setRows(5);
    for (int s = 1; s <= 2; ++s) {
        const int r = s + 1;
        // Segment 2 gets the value 1 here and segment 1 gets 0. The report line expected for
        // segment 2 shows its first phase in % and the other two in Vrms.
        m.tblSegments.setValue(r, 0, s == 2 ? 1 : 0);
        m.tblSegments.setText(r, 0, QString::number(s));
        m.tblSegments.setText(r, 1, "50.000000");
        for (int k = 0; k < 3; ++k) {
            m.tblSegments.setText(r, 2 + k, "100.000000");
            m.tblSegments.setValue(r, 5 + k, 1);
        }
        m.tblSegments.setText(r, 8, "0.500000");
    }
    m.tblSegments.setText(4, 0, "CR");
    m.tblSegments.setText(4, 8, "0.010000");
    m.mSegmentRows = 3;
    // Two segments of 0.5 s and a reset of 0.01 s make 1.01 s. The report is still expected to
    // give the total as Infinite, as it does for the number of events.
    m.mTotalTime = 1.01f;
}

// Returns one string per paragraph, without the placeholder characters that stand for embedded
// objects. A load failure is recorded with its message, and the lines found so far are still
// returned.
QStringList fileLines(const QString& path)
{
    QTextDocument doc;
    QString error;
    EXPECT_TRUE(LoadRtfFile(&doc, path, &error)) << error.toStdString();
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << b.text().remove(QChar::ObjectReplacementCharacter);
    return out;
}

} // namespace

TEST(frmOutputSeqReport, SaveAsTextWritesTheReportAndLeavesTheClipboardAlone)
{
    ScriptedDialogService dialogs;
    frmOutputSeq w;
    fillSequence(w.model());
    w.model().mFileName = TestEnv::root() + "/Dip.seq";
    // A marker text: if the save went through the clipboard, the comparison near the end would
    // find something else there.
    QGuiApplication::clipboard()->setText("the user's text");
    const QString path = TestEnv::freshFolder("saveRtf") + "/Dip.rtf";
    dialogs.answerFile(path);
    w.SaveRTF();
    const FileDialogRequest& req = dialogs.lastFileRequest();
    EXPECT_EQ(req.title, "Save Output Sequence As Text:");
    EXPECT_EQ(req.fileName, "Dip");
    EXPECT_EQ(req.filter, "Rich Text (*.rtf)|*.rtf");
    EXPECT_TRUE(req.overwritePrompt);
    EXPECT_TRUE(req.initialDir.endsWith("Output Sequences"));
    const QStringList l = fileLines(path);
    EXPECT_TRUE(l.contains("Dip and swell"));
    EXPECT_TRUE(l.contains("Number of Events: Infinite"));
    EXPECT_TRUE(l.contains("Total Time: Infinite Sec"));
    // The time-based sequence ends with its cycle reset row.
    EXPECT_EQ(l[l.indexOf("Segment Values") + 4], "CR\t\t Vrms\t Vrms\t Vrms\t0\t0\t0\t0.010000 Sec")
        << l.join("\n").toStdString();
    EXPECT_TRUE(l.contains("2\t50.000000\t100.000000 %\t100.000000 Vrms\t100.000000 Vrms\t1\t1\t1\t0.500000 Sec"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's text");
    ASSERT_NE(w.rtfDump, nullptr);
    // After a save the box is expected to be empty, whereas after printing it keeps the report.
    EXPECT_TRUE(w.rtfDump->document()->isEmpty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST(frmOutputSeqReport, ACancelledSaveDoesNothingAndAFailedOneSaysSo)
{
    ScriptedDialogService dialogs;
    frmOutputSeq w;
    fillSequence(w.model());
    // Cancelled: nothing happens.
    dialogs.answerFile(std::nullopt);
    w.SaveRTF();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    // A folder that does not exist cannot take the file.
    const QString missing = TestEnv::freshFolder("saveRtfMissing") + "/no/such/folder/Dip.rtf";
    // freshFolder supplies only the outer folder. The levels below it are absent, so the write has
    // to fail and show exactly one message.
    dialogs.answerFile(missing);
    w.SaveRTF();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Save Error");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].style, vbCritical);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(frmOutputSeqReport, PrintingPutsTheReportTextUnderTheCaptionOnEveryPage)
{
    ScriptedDialogService dialogs;
    ScriptedPrintDialog printDialogs;
    frmOutputSeq w;
    fillSequence(w.model());
    const QString pdf = TestEnv::freshFolder("printSeq") + "/report.pdf";
    printDialogs.answer(std::nullopt);   // cancelled: nothing is printed
    w.PrintSequence();
    EXPECT_FALSE(QFile::exists(pdf));
    printDialogs.answer(pdf);
    w.PrintSequence();
    ASSERT_TRUE(QFile::exists(pdf)) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    QProcess p;
    // The final "-" sends the text to standard output, where it is read once the process ends or
    // 30 seconds have passed. Both sides are simplified before the caption is compared, since
    // -layout pads the text with spaces.
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QString caption = w.editor().caption().simplified();
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_TRUE(text.simplified().startsWith(caption)) << qPrintable(text);
    for (const char* s : {"Comments", "Dip and swell", "Nominal Values", "Segment Values", "Number of Events: Infinite"})
        EXPECT_TRUE(text.contains(s)) << s << "\n" << qPrintable(text);
    // The report stays in the box after printing.
    EXPECT_FALSE(w.rtfDump->document()->isEmpty());
}
