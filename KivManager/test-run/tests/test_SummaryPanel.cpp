// The step summaries in the test sequence window: a click on (or the arrow
// keys to) a Steady State or Transient step shows its summary read-only on
// the Step Value/Comment tab, coloured where the connected demo source
// cannot take a value, and a program that does not hold together shows "?"
// and turns its step red in the list.

#include "../../test-editor/tests/TestSequenceStudioTest.h"

#include "RichText.h"
#include "ScriptedDialogService.h"
#include "StepGridModel.h"
#include "RtfFormat.h"
#include "StepParameters.h"
#include "StepSummaryCache.h"
#include "TestSteps.h"
#include "frmTestSequence.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QMap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QImage>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>

namespace {

// Five time-based segments on a three-phase program.
TestStepRecord threePhaseWithFiveSegments()
{
    // The transient test reads its expected rows from this step, so a change to any value here
    // must be carried into those strings.
    TestStepRecord s = TestSteps::steadyState(5, 2);
    s.Desc = "Three phases";
    s.Form = "3";
    // A different voltage for each phase makes swapped phase columns show up in the expected rows.
    s.Volt = {"120.0", "121.0", "122.0"};
    // Segments get the frequencies 55 to 59, one apart, so segment 5 (k = 4) must read 59 in the
    // transient's table and a shifted row is noticed.
    for (int k = 0; k < 5; ++k)
        s.Segments[k].Fseg = QString::number(55 + k);
    return s;
}

// The picture the step list shows for a key, as the export's reader gives it back.
QImage gridPicture(const QString& key)
{
    // QImage equality also compares the pixel format, so each picture helper here converts to
    // ARGB32 before the lists are compared.
    return StepGridModel::picture(key).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pictures of a block, in order.
QList<QImage> picturesOf(const QTextDocument& doc, const QTextBlock& b)
{
    QList<QImage> out;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (!f.isImageFormat())
            continue;
        // The fragment holds only the picture's name; the pixels live in the document's resources
        // under that name.
        const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name()));
        // The resource may be a decoded image or the raw file bytes, so both are accepted. Bytes
        // that do not decode give a null image, which still takes its place in the list and then
        // fails the comparison.
        const QImage image = res.userType() == QMetaType::QImage ? res.value<QImage>() : QImage::fromData(res.toByteArray());
        // Neighbouring characters with the same format share one fragment, so the same picture
        // twice in a row arrives as one fragment of length 2 and has to be counted twice.
        for (int k = 0; k < it.fragment().length(); ++k)
            out << image.convertToFormat(QImage::Format_ARGB32);
    }
    return out;
}

// The pictures of an RTF file as unrtf reads them (it writes them out as
// files "pict001.png", ... beside its HTML), in order; empty without unrtf.
QList<QImage> unrtfPictures(const QString& path)
{
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    QDir out(QFileInfo(path).absolutePath() + QStringLiteral("/unrtf"));
    // Pictures left by an earlier run would be picked up by the name filter below, so the folder
    // is emptied before anything else happens.
    out.removeRecursively();
    // The empty list does not skip the check: the caller compares it with a list that holds
    // pictures, so its expectation fails on a machine without unrtf.
    if (exe.isEmpty() || !out.mkpath(QStringLiteral(".")))
        return {};
    QProcess p;
    // unrtf drops its pictures in the working directory, which is why it is moved into the emptied
    // folder and why the RTF path is passed as an absolute one.
    p.setWorkingDirectory(out.path());
    p.start(exe, {QStringLiteral("--html"), QFileInfo(path).absoluteFilePath()});
    // A failed start, more than 30 seconds, a crash and a non-zero exit code all end in the same
    // empty list.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QList<QImage> pictures;
    // Sorting by name gives document order because the numbers are padded with zeros; unpadded,
    // "pict10" would come before "pict2".
    for (const QString& name : out.entryList({QStringLiteral("pict*")}, QDir::Files, QDir::Name))
        pictures << QImage(out.filePath(name)).convertToFormat(QImage::Format_ARGB32);
    return pictures;
}

class SummaryPanel : public TestSequenceStudioTest {
protected:
    SummaryPanel() : TestSequenceStudioTest("summarypanel") {}
    void SetUp() override
    {
        TestSequenceStudioTest::SetUp();
        StepSummaryCache::install();
    }
    void TearDown() override
    {
        // The factory is set statically and would carry over into the next test of the process, so
        // it is cleared before the base class tears down.
        StepSummaryBuilders::setFactory({});
        TestSequenceStudioTest::TearDown();
    }
    // A sequence file of these steps opened with File, Open.
    frmTestSequence* windowWith(const QList<TestStepRecord>& steps)
    {
        // The steps go through a real file, so the tests see them as the program reads them back.
        // The base name also matters: the export's heading is expected to show it as
        // "[summaries]".
        const QString path = writeSequence("summaries.tsq", steps);
        // The window can be null, in which case no file is opened and null is returned; callers
        // assert on it before use.
        frmTestSequence* w = windowOnDemo();
        if (w)
            openFile(w, path);
        return w;
    }
    static QStringList panelLines(frmTestSequence* w)
    {
        QStringList out;
        // One text block becomes one string, with the columns of a table row still separated by
        // tabs.
        for (QTextBlock b = w->rtf[1]->document()->begin(); b.isValid(); b = b.next())
            out << b.text();
        return out;
    }
    // The colour of the first character of `piece` in the panel, from line `from` on.
    static QColor panelColour(frmTestSequence* w, const QString& piece, int from)
    {
        QTextDocument* doc = w->rtf[1]->document();
        // Starting at a later line keeps a match in the heading row from being taken for the value
        // below it.
        const QTextCursor found = doc->find(piece, doc->findBlockByNumber(from).position());
        // An invalid colour equals no real one, so missing text fails even where black is
        // expected.
        if (found.isNull())
            return {};
        QTextCursor at(doc);
        // A cursor reports the format of the character before it. For a match starting at 10 the
        // cursor goes to 11, which gives the format of character 10.
        at.setPosition(found.selectionStart() + 1);
        // Text with no foreground set yields an empty brush whose colour is black, so uncoloured
        // text passes as QColor(0, 0, 0).
        return at.charFormat().foreground().color();
    }
    static QColor listColour(frmTestSequence* w, int row)
    {
        return w->stepModel->data(w->stepModel->index(row, 2), Qt::ForegroundRole).value<QBrush>().color();
    }
};

} // namespace

TEST_F(SummaryPanel, SelectingAProgramStepShowsItsSummaryReadOnly)
{
    // The transient directly follows the steady state because its summary takes the voltages,
    // waveforms and segments from that step; the record itself is given none here.
    TestStepRecord dip = TestSteps::plainStep(TestStepType::Transient, "Dip");
    TestStepRecord wait = TestSteps::plainStep(TestStepType::Timer, "Wait", "0000:00:05");
    frmTestSequence* w = windowWith({threePhaseWithFiveSegments(), dip, wait});
    ASSERT_TRUE(w);
    ASSERT_EQ(w->stepModel->rowCount(), 3);

    selectStep(w, 0);
    const QStringList ss = panelLines(w);
    ASSERT_GE(ss.size(), 4);
    EXPECT_EQ(ss.mid(0, 4), (QStringList{"Phase\tVolts\tWaveform\tDegrees", "A\t120.0\t1-Wave 1\t0",
                                         "B\t121.0\t2-Wave 2\t240", "C\t122.0\t1-Wave 1\t120"}));
    EXPECT_TRUE(ss.contains("Transient: Time based, 5 segments"));
    EXPECT_TRUE(w->rtf[1]->isReadOnly());
    EXPECT_TRUE(w->rtf[1]->isVisibleTo(w));

    // The keyboard takes the list to the Transient step.
    w->gridSteps->setFocus();
    QTest::keyClick(w->gridSteps, Qt::Key_Down);
    settle();
    const QStringList tr = panelLines(w);
    ASSERT_GE(tr.size(), 10);
    EXPECT_TRUE(tr[0].startsWith("Type: Time\tEvent Time: "));
    EXPECT_TRUE(tr[0].endsWith("Segments: 5+CR, Auto RMS"));
    EXPECT_EQ(tr[2], "Segment\tFrequency\tVa\tVb\tVc\tWaveform A\tWaveform B\tWaveform C\tDuration");
    EXPECT_EQ(tr[3], "SS\t60.0\t120.0 V\t121.0 V\t122.0 V\t1-Wave 1\t2-Wave 2\t1-Wave 1\t---");
    EXPECT_EQ(tr[8], "5\t59\t100 V\t90 V\t80 V\t1-Wave 1\t1-Wave 1\t2-Wave 2\t0.5 Sec");
    // The CR row repeats the values of segment 5, with a duration of 0.
    EXPECT_EQ(tr[9], "CR\t59\t100 V\t90 V\t80 V\t1-Wave 1\t1-Wave 1\t2-Wave 2\t0 Sec");
    EXPECT_TRUE(w->rtf[1]->isReadOnly());
    // Typing into the shown summary changes nothing.
    QTest::keyClicks(w->rtf[1], "x");
    EXPECT_EQ(panelLines(w), tr);
}

TEST_F(SummaryPanel, ValuesTheSourceCannotTakeAreRedAndABrokenProgramShowsAQuestionMark)
{
    TestStepRecord odd = TestSteps::steadyState(1, 1);
    odd.Desc = "Odd angle";
    // An angle of 400 is still printed as entered; only its colour tells that the source cannot
    // take it.
    odd.Phas[0] = 400;
    TestStepRecord broken = TestSteps::steadyState(0, 1);
    broken.Desc = "No waveform 3";
    // The step refers to a waveform 3 that it does not define, so the summary keeps the number and
    // puts "?" where the name would be.
    broken.Waveform[0] = 3;
    frmTestSequence* w = windowWith({odd, broken});
    ASSERT_TRUE(w);
    ASSERT_EQ(w->stepModel->rowCount(), 2);

    selectStep(w, 0);
    // value(1) gives an empty string when the panel has fewer lines, so a short panel is reported
    // as a mismatch instead of an index out of range.
    EXPECT_EQ(panelLines(w).value(1), "1\t120.0\t1-Wave 1\t400");
    EXPECT_EQ(panelColour(w, "400", 1), QColor(255, 0, 0));
    // The voltage in the same row stays black, which shows that the colour marks the single value
    // and not the whole line.
    EXPECT_EQ(panelColour(w, "120.0", 1), QColor(0, 0, 0));
    EXPECT_EQ(listColour(w, 0), QColor(255, 0, 0));

    selectStep(w, 1);
    EXPECT_EQ(panelLines(w).value(1), "1\t120.0\t3-?\t0");
    EXPECT_EQ(panelColour(w, "3-?", 1), QColor(255, 0, 0));
    EXPECT_EQ(listColour(w, 1), QColor(255, 0, 0));
    EXPECT_TRUE(w->document().mSteps[1].Invalid);
}

TEST_F(SummaryPanel, SavingAsRichTextWritesTheSummariesAndComments)
{
    TestStepRecord control = TestSteps::plainStep(TestStepType::Control, "Set", "Beep,2");
    control.Comment = "two beeps";
    TestStepRecord wait = TestSteps::plainStep(TestStepType::Timer, "Wait", "0000:00:05");
    frmTestSequence* w = windowWith({threePhaseWithFiveSegments(), TestSteps::plainStep(TestStepType::Transient, "Dip"), control, wait});
    ASSERT_TRUE(w);
    const QString path = QDir(folder).filePath("export.rtf");
    // The scripted answer has no extension while the result is read from "export.rtf", so the save
    // has to add it. The answer must be set before the action is triggered.
    dialogs.answerFile(QDir(folder).filePath("export"), 2);
    w->mnuFileSaveAs->trigger();
    settle();
    QTextDocument doc;
    ASSERT_TRUE(LoadRtfFile(&doc, path));
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        lines << b.text();
    for (const char* line : {"Phase\tVolts\tWaveform\tDegrees", "Comment: nominal",
                             "Segment\tFrequency\tVa\tVb\tVc\tWaveform A\tWaveform B\tWaveform C\tDuration",
                             "Item\tValue", "Beep\t2", "Comment: two beeps", "Time (HOURS:MIN:SECONDS): 0000:00:05"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
}

TEST_F(SummaryPanel, SavingAsRichTextWritesThePreferencesAndEveryStepTypeIndentedUnderItsTitle)
{
    const QString script = "{\\rtf1\\ansi ' check\\par Sub ScriptMain()\\par End Sub\\par}";
    TestStepRecord input = TestSteps::plainStep(TestStepType::UserInput, "Ask", "Unit\r\nSerial number,0,VALUE,");
    TestStepRecord visa = TestSteps::plainStep(TestStepType::Visa, "Query",
                                               StepParameters::writeVisaPairs({{"Interface", "TCPIP"}, {"Command", "*IDN?"}}));
    TestStepRecord meter = TestSteps::plainStep(TestStepType::Meter, "Measure",
                                                "0\r\nPhase,Vrms\r\nA,1,>= 100.000,\r\n\r\n\r\n1,1,0,1");
    // The order counts: titles below are numbered by it, and the same index picks the row whose
    // icon is compared.
    QList<TestStepRecord> steps{threePhaseWithFiveSegments(),
                                TestSteps::plainStep(TestStepType::Transient, "Dip"),
                                TestSteps::plainStep(TestStepType::Timer, "Wait", "0000:00:05"),
                                TestSteps::plainStep(TestStepType::UserPrompt, "Look", "{\\rtf1\\ansi Look at the unit.\\par}"),
                                meter,
                                TestSteps::plainStep(TestStepType::Control, "Set", "Beep,2"),
                                visa,
                                input,
                                TestSteps::plainStep(TestStepType::Script, "Run", script)};
    frmTestSequence* w = windowWith(steps);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->stepModel->rowCount(), 9);
    const QString path = QDir(folder).filePath("every.rtf");
    dialogs.answerFile(QDir(folder).filePath("every"), 2);
    w->mnuFileSaveAs->trigger();
    settle();
    QTextDocument doc;
    ASSERT_TRUE(LoadRtfFile(&doc, path));
    QMap<QString, QTextBlock> blocks; // the first block of each text
    // Each picture is one object replacement character in the block's text. Without removing them
    // a title's key would start with the pictures and not with "Step 1".
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (!blocks.contains(b.text().remove(QChar::ObjectReplacementCharacter)))
            blocks.insert(b.text().remove(QChar::ObjectReplacementCharacter), b);
    auto firstIndent = [](const QTextBlock& b) { return Rtf::pixelsToTwips(b.blockFormat().textIndent()); };
    // The map is sorted by text, so when several blocks share a prefix the first in key order is
    // returned, not the first in the document. No match gives an invalid block.
    auto withText = [&blocks](const QString& start) {
        for (auto it = blocks.begin(); it != blocks.end(); ++it)
            if (it.key().startsWith(start))
                return it.value();
        return QTextBlock();
    };
    // The titles at the margin, each step's blocks 300 twips in.
    const QStringList titles{"Step 1 - Three phases", "Step 2 - Dip", "Step 3 - Wait", "Step 4 - Look", "Step 5 - Measure",
                             "Step 6 - Set", "Step 7 - Query", "Step 8 - Ask", "Step 9 - Run"};
    // Our reader and unrtf, which shares no code with it, read the pictures
    // the step list shows: the sequence's, then each step's enable mark and
    // type picture (a steady state linked to its transient, the transient).
    QList<QImage> expected{gridPicture("TEST_SEQ")};
    // Each pass adds two pictures to the one for the sequence, so the list ends with 1 + 9 * 2 =
    // 19 for the unrtf comparison.
    for (int i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        const QTextBlock b = withText(titles[i]);
        ASSERT_TRUE(b.isValid());
        EXPECT_EQ(firstIndent(b), 0);
        const QList<QImage> pictures = picturesOf(doc, b);
        ASSERT_EQ(pictures.size(), 2);
        expected << gridPicture("CHECK_ON") << gridPicture(w->stepModel->rows()[i].iconKey);
        EXPECT_EQ(pictures[0], expected.value(expected.size() - 2));
        EXPECT_EQ(pictures[1], expected.last());
    }
    // The loop takes its keys from the model and would agree with whatever key it held, so the
    // first two are pinned here.
    EXPECT_EQ(w->stepModel->rows()[0].iconKey, QStringLiteral("SS_T_LINK"));
    EXPECT_EQ(w->stepModel->rows()[1].iconKey, QStringLiteral("TRANS"));
    EXPECT_EQ(unrtfPictures(path), expected);
    EXPECT_EQ(firstIndent(withText(" Test Sequence [summaries]")), 0);
    struct Block {
        const char* start;
        int indent;
    };
    // Entries are matched as prefixes, so lines with varying values need only their label; the
    // leading tabs belong to the text of the preference lines.
    const Block indented[] = {
        {"Objective:", 300},
        {"Preferences:", 300},
        {"\tAllow Edit: ", 300},
        {"\tFrequency Min: ", 300},
        {"\tVoltage Min: ", 300},
        {"Phase\tVolts\tWaveform\tDegrees", 300},
        {"Time (HOURS:MIN:SECONDS): 0000:00:05", 300},
        {"Look at the unit.", 300},
        {"Type: V, I, F, Power\tForm: 1\t", 300},
        {"Item\tValue", 300},
        {"Resource Name: TCPIP", 300},
        {"Command: *IDN?", 300},
        {"Preamble: Unit", 300},
        {"Report Field: ", 300},
        {"' check", 300},
        {"Comment: ", 300},
    };
    for (const Block& e : indented) {
        SCOPED_TRACE(e.start);
        const QTextBlock b = withText(QString::fromUtf8(e.start));
        // Stops before the format of an invalid block is read.
        ASSERT_TRUE(b.isValid());
        EXPECT_EQ(firstIndent(b), e.indent);
        EXPECT_EQ(Rtf::pixelsToTwips(b.blockFormat().leftMargin()), 0) << "only the first line moves";
    }
    // A summary whose paragraphs share their tab stops takes them along.
    const QList<QTextOption::Tab> tabs = withText("Resource Name: TCPIP").blockFormat().tabPositions();
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(tabs.size(), 4);
    EXPECT_EQ(Rtf::pixelsToTwips(tabs[0].position), 2800);
}
