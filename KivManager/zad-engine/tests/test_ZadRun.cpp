/*
 * Drives ZadEngine from a user's start, resume, step or cancel through to the console rows, dialog
 * boxes, documents and saved files that result. A typical test points the results setting at a
 * fresh folder, creates a scripted dialog service and a fixture, replaces step bodies or row
 * states, and then starts the run, which is over when the call returns. The fixture ties one
 * engine to a fake console, a fake clock and two result documents; most timings are exact because
 * they come from that clock. Hooks on the console's pump look into a wait or click Cancel while it
 * is in progress. The folder setting and the row states must be in place before the start.
 */
#include "ZadFakes.h"

#include "AppSettings.h"
#include "KivError.h"
#include "NumberText.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "ZadMonotonicClock.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Sub-test headings are passed in with their own line break, so the next text the engine writes
// starts on a new line.
const QString CrLf = QStringLiteral("\r\n");

// Gives a test its own results folder and makes it the configured one, so call it before the
// engine starts. The listed files are created empty: they are there to occupy names, not to be
// read.
QString resultsIn(const QString& name, const QStringList& files = {})
{
    const QString folder = TestEnv::freshFolder(name);
    for (const QString& f : files) {
        QFile file(QDir(folder).filePath(f));
        // A fatal ASSERT cannot be used here because it returns without a value and this function
        // returns a string.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), folder);
    return folder;
}

// Sorted by name, so callers can compare the result with a fixed list; a list they build
// themselves has to be sorted too.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Reads a file back from disk through the RTF loader, which shows that it is a loadable document
// as well as what it says. Line breaks come back as a bare \n, unlike the \r\n in the plainText()
// of a document's content.
QString savedText(const QString& path)
{
    QTextDocument doc;
    QString error;
    EXPECT_TRUE(LoadRtfFile(&doc, path, &error)) << error.toStdString();
    return doc.toPlainText();
}

// The rows a run leaves: status texts and pictures of column 2.
void expectRow(const ZadFakeConsole& c, int row, const QString& textStart, const QString& picture)
{
    SCOPED_TRACE(row);
    // Every string starts with the empty string, so a row that must be blank needs an exact
    // comparison; startsWith alone would accept whatever text it held.
    if (textStart.isEmpty())
        EXPECT_EQ(c.cells[row][2], "");
    else
        EXPECT_TRUE(c.cells[row][2].startsWith(textStart)) << c.cells[row][2].toStdString();
    EXPECT_EQ(c.pictures[row][2], picture);
}

} // namespace

// A refusal has to come before any side effect: the folder stays empty, no step runs and the
// window caption does not take on a document name.
TEST(ZadStart, RefusedEntriesShowOneBoxAndNeitherMakeAFileNorRunARow)
{
    struct Case {
        const char* tech;
        const char* serial;
        const char* order;
        const char* model;
        bool selected;
        // Compared as a prefix, so a case may give just the beginning of a long message, as the
        // last one does.
        QString message;
    };
    // The first three cases also fix the order of the checks. With serial number, work order and
    // technician all missing the box names the serial number, with the last two missing the work
    // order, and the technician comes last. The final case shows that a colon in the serial number
    // is refused just like a slash in the model.
    const Case cases[] = {
        {"", "", "", "M", true, "Serial Number not entered."},
        {"", "1", "", "M", true, "Work Order not entered."},
        {"", "1", "2", "M", true, "Technician not entered."},
        {"T", "1", "2", "", false, "KIV Model not entered."},
        {"T", "1", "2", "A/B", true,
         "The \"Model\", \"Work Order\" or \"Serial Number\" cannot contain any of the following characters:\r\n\r\n"
         "\\/:*?\"<>|"},
        {"T", "1:", "2", "M", true, "The \"Model\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString folder = resultsIn(QStringLiteral("refused"));
        // Declared before the fixture, so it is destroyed after it and is there for as long as the
        // engine exists.
        ScriptedDialogService dialogs;
        ZadRunFixture b;
        b.console.entries = {c.tech, c.serial, c.order, c.model};
        b.console.model = c.selected;
        b.engine.cmdStart_Click();
        // Fatal, because the lines below index the first prompt.
        ASSERT_EQ(dialogs.prompts().size(), 1u);
        EXPECT_EQ(dialogs.prompts()[0].title, "ZAD Error");
        EXPECT_EQ(dialogs.prompts()[0].style, vbCritical);
        EXPECT_TRUE(dialogs.prompts()[0].text.startsWith(c.message)) << dialogs.prompts()[0].text.toStdString();
        EXPECT_TRUE(filesIn(folder).isEmpty());
        EXPECT_TRUE(b.ran.empty());
        EXPECT_EQ(b.console.windowCaption, "ZAD");
    }
}

// One base name serves both documents, so it counts as free when neither document's file would
// meet an existing one.
TEST(ZadStart, NamesTheDocumentsAfterTheFirstFreeLiteralNameAndBindsBoth)
{
    struct Case {
        const char* model;
        QStringList present;
        // The expected name without extension; empty marks a model that is refused.
        QString base;
    };
    // In the second case the .dat blocks the plain name and the .rpt alone blocks _001, which
    // leaves _002. A .txt blocks a name as well. A gap is used: with just _001 taken, the plain
    // name is still free. WO23 and a file without extension do not block WO2, and the brackets in
    // X[1] are matched as ordinary characters, not as a wildcard pattern.
    const Case cases[] = {
        {"M", {}, "M_SN1_WO2"},
        {"M", {"M_SN1_WO2.dat", "M_SN1_WO2_001.rpt"}, "M_SN1_WO2_002"},
        {"M", {"M_SN1_WO2.txt"}, "M_SN1_WO2_001"},
        {"M", {"M_SN1_WO2_001.dat"}, "M_SN1_WO2"},
        {"M", {"M_SN1_WO23.dat", "M_SN1_WO2"}, "M_SN1_WO2"},
        {"X[1]", {"X[1]_SN1_WO2.dat"}, "X[1]_SN1_WO2_001"},
        {"X*", {}, ""}, // refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        const QString folder = resultsIn(QStringLiteral("names"), c.present);
        ScriptedDialogService dialogs;
        ZadRunFixture b;
        b.console.entries[3] = QString::fromLatin1(c.model);
        // Leaves row 1 as the one step to run, since this test is about names and not about steps.
        for (int r = 2; r <= 16; ++r)
            b.console.states[r] = StepRowState::Unchecked;
        b.engine.cmdStart_Click();
        // A refused start must leave the folder exactly as it was, and there is no bound document
        // to look at.
        if (c.base.isEmpty()) {
            EXPECT_EQ(filesIn(folder), c.present);
            continue;
        }
        // The streamed text is evaluated only when the check fails, that is when there is a prompt
        // to index.
        EXPECT_TRUE(dialogs.prompts().empty()) << dialogs.prompts()[0].text.toStdString();
        // The run time follows the name after a space, so the first three space-separated parts,
        // "ZAD", "-" and the base, are compared without it.
        EXPECT_EQ(b.console.windowCaption.section(u' ', 0, 2), "ZAD - " + c.base);
        EXPECT_EQ(b.data.mFileName(), QDir(folder).filePath(c.base + ".dat"));
        EXPECT_EQ(b.report.mFileName(), QDir(folder).filePath(c.base + ".rpt"));
        QStringList expected = c.present;
        expected << c.base + ".dat" << c.base + ".rpt";
        expected.sort();
        EXPECT_EQ(filesIn(folder), expected);
        // A document bound by a start stays writable, unlike one opened for viewing.
        EXPECT_FALSE(b.data.PROTECT());
    }
}

// Existing files normally push a start on to the next free name. The exception is the unit whose
// files are bound at that moment: starting it again reuses them.
TEST(ZadStart, ASecondStartOfTheShownUnitRewritesItsFilesAndNoOtherUnitsFiles)
{
    const QString folder = resultsIn(QStringLiteral("again"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.engine.cmdStart_Click();
    // Without the same-unit rule this start would find M_SN1_WO2 taken and add a pair named _001.
    b.engine.cmdStart_Click();
    EXPECT_EQ(filesIn(folder), QStringList({"M_SN1_WO2.dat", "M_SN1_WO2.rpt"}));
    // The second run cleared the documents first: one summary each.
    EXPECT_EQ(savedText(b.data.mFileName()).count("Test Summary"), 1);
    EXPECT_EQ(b.report.content().plainText().count("Test Summary"), 1);

    // A run of work order 23 while WO2's files are shown, then of WO2 while
    // WO23's are shown: each gets its own files.
    b.console.entries[2] = "23";
    b.engine.cmdStart_Click();
    EXPECT_EQ(b.data.mFileTitle(), "M_SN1_WO23.dat");
    b.console.entries[2] = "2";
    b.engine.cmdStart_Click();
    // WO23 was bound at this start, so WO2 counted as a different unit; its plain name was already
    // on disk, which gives _001.
    EXPECT_EQ(b.data.mFileTitle(), "M_SN1_WO2_001.dat");
    EXPECT_EQ(savedText(QDir(folder).filePath("M_SN1_WO23.dat")).count("Test Summary"), 1);

    // A title belongs to the unit when its name is the base itself or the base, an underscore and
    // digits, whatever the extension. A longer order number, a bare underscore, a letter after the
    // underscore or a different case makes it another unit's file.
    for (auto [title, base, same] : {std::tuple{"M_SN1_WO2_002.dat", "M_SN1_WO2", true},
                                     std::tuple{"M_SN1_WO2.rpt", "M_SN1_WO2", true},
                                     std::tuple{"M_SN1_WO23.dat", "M_SN1_WO2", false},
                                     std::tuple{"M_SN1_WO2_.dat", "M_SN1_WO2", false},
                                     std::tuple{"M_SN1_WO2_x1.dat", "M_SN1_WO2", false},
                                     std::tuple{"m_SN1_WO2.dat", "M_SN1_WO2", false}})
        EXPECT_EQ(ZadEngine::sameUnitFiles(title, base), same) << title;
}

// Follows one mixed run, with passed, skipped, not applicable and out-of-limit rows, through every
// place where its outcome appears.
TEST(ZadRun, StartRunsTheCheckedRowsInOrderWithResultsPicturesElapsedCaptionAndSummary)
{
    const QString folder = resultsIn(QStringLiteral("run"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.console.states[2] = StepRowState::Unchecked;
    b.console.states[12] = StepRowState::NotApplicable;
    // Step 3 takes 64 s and judges three readings, two of them out of
    // limits; step 4 makes row 14 not applicable while the run goes on.
    b.engine.setStep(3, [&](ZadEngine& e) {
        // A replaced step has to record itself, or its number would be missing from the list of
        // steps run.
        b.ran.push_back(3);
        e.ShowStepStatus("Measure");
        // Moving the fake clock is all it takes to make the step last 64 s, shown later as
        // 00:01:04.
        b.clock.now += 64;
        e.WriteSubTestHeading("Readings" + CrLf, 3);
        e.WriteResultsHeader();
        // The arguments are minimum, measured and maximum: 7 lies within 5 to 10, 4.5 is below the
        // minimum and 11 above the maximum.
        e.CheckLimit("Phase A Volts", 5, 7, 10);
        e.CheckLimit("Phase B Volts", 5, 4.5, 10);
        e.CheckLimit("Phase C Volts", 5, 11, 10);
    });
    b.engine.setStep(4, [&](ZadEngine& e) {
        b.ran.push_back(4);
        e.WaitSeconds("Settle", 2);
        // The row's state must be read when the run reaches it; a list of rows fixed at the start
        // would still run step 14.
        b.console.states[14] = StepRowState::NotApplicable;
    });
    std::vector<bool> startEnabledDuring;
    // Samples the Start button whenever the console is pumped, which happens at least during the
    // wait in step 4.
    b.console.onPump = [&] { startEnabledDuring.push_back(b.console.startEnabled); };
    QGuiApplication::clipboard()->setText("the user's own text");

    b.engine.cmdStart_Click();

    // The pictures went into the documents directly: the clipboard is the user's.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's own text");

    // Row 2 is unchecked, row 12 was not applicable from the start and row 14 became so during
    // step 4.
    EXPECT_EQ(b.ran, (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 16}));
    EXPECT_TRUE(dialogs.prompts().empty());
    expectRow(b.console, 1, "      Passed - 00:00:01", "PASS");
    expectRow(b.console, 2, "      Skipped", "WARN");
    // The number in brackets counts the readings out of limits, here Phase B and Phase C.
    expectRow(b.console, 3, "      Out Of Tol (2) - 00:01:04", "TOL");
    expectRow(b.console, 4, "      Passed - 00:00:02", "PASS");
    expectRow(b.console, 12, "", "");
    expectRow(b.console, 14, "", "");
    EXPECT_EQ(b.console.cells[16][2], "      Passed - 00:00:01");

    // Locked during the run, free after it; the caption counted the time.
    ASSERT_FALSE(startEnabledDuring.empty());
    EXPECT_TRUE(std::none_of(startEnabledDuring.begin(), startEnabledDuring.end(), [](bool on) { return on; }));
    EXPECT_TRUE(b.console.startEnabled);
    EXPECT_FALSE(b.console.timerOn);
    EXPECT_FALSE(b.console.busy);
    EXPECT_EQ(b.console.beeps, 3);
    EXPECT_EQ(b.engine.mTestStep, 0);
    // Row 1 takes 1 s, steps 3 and 4 take 64 s and 2 s, and the other ten steps at 1 s each bring
    // it to 77 s, or 00:01:17; the check stops after the minute.
    EXPECT_TRUE(b.console.windowCaption.startsWith("ZAD - M_SN1_WO2 (00:01:"))
        << b.console.windowCaption.toStdString();
    // A single bracket shows that each update replaces the time in the caption instead of
    // appending another one.
    EXPECT_EQ(b.console.windowCaption.count('('), 1);

    // The report: header and rows with their pictures and red columns.
    const ResultDocument& rpt = b.report.content();
    const QString report = rpt.plainText();
    EXPECT_TRUE(report.contains("3.1 - Readings\r\nDescription\tMinimum\tMeasured\tMaximum\r\n"
                                "[PASS_ICON]Phase A Volts\t5\t7.0\t10\r\n"
                                "[TOL_ICON]Phase B Volts\t5\t4.5\t10\r\n"
                                "[TOL_ICON]Phase C Volts\t5\t11.0\t10\r\n"))
        << report.toStdString();
    QStringList red;
    for (const auto& p : rpt.paragraphs())
        for (const auto& r : p.runs)
            if (r.colour == qRgb(255, 0, 0))
                red << r.text;
    // The measured value is red together with the limit it broke: the minimum for 4.5, the maximum
    // for 11. The summary repeats these rows, so just the first two red runs are compared.
    EXPECT_EQ(red.mid(0, 2), QStringList({"5\t4.5\t", "11.0\t10"}));
    // The table of readings belongs to the report. Phase A passed, so the summary does not bring
    // it into the data document either.
    EXPECT_FALSE(b.data.content().plainText().contains("Phase A Volts\t5"));
    EXPECT_TRUE(b.data.content().plainText().contains(
        "\r\nTest step elapsed time (HH:MM:SS) = 00:01:04\r\n"));

    // Skipped and not applicable rows, then the summary closing both.
    for (ZadResultFile* doc : {&b.data, &b.report}) {
        const QString t = doc->content().plainText();
        SCOPED_TRACE(doc->mode().toStdString());
        EXPECT_TRUE(t.contains("2.0 - Calibration Test\r\n[WARN_ICON]Skipped\r\n"));
        EXPECT_TRUE(t.contains("12.0 - Transformer Output Test\r\n[INFO_ICON]Not Applicable\r\n"));
        const qsizetype summary = t.indexOf("************************* Test Summary *************************");
        ASSERT_GT(summary, 0);
        const QString tail = t.mid(summary);
        EXPECT_TRUE(tail.contains("1.0 - Configure ZAD\r\n[PASS_ICON]Passed - 00:00:01 (HH:MM:SS)\r\n"));
        EXPECT_TRUE(tail.contains("3.0 - DC Offset Test\r\n[TOL_ICON]Out Of Tol (2) - 00:01:04 (HH:MM:SS)\r\n"
                                  "Step\tDescription\tMinimum\tMeasured\tMaximum\r\n"
                                  "3.1\t[TOL_ICON]Phase B Volts\t5\t4.5\t10\r\n"
                                  "3.1\t[TOL_ICON]Phase C Volts\t5\t11.0\t10\r\n"))
            << tail.toStdString();
        // The summary writes "Not applicable" with a small a, the row's own section "Not
        // Applicable"; the comparison is case-sensitive, so the two texts are not interchangeable.
        EXPECT_TRUE(tail.contains("14.0 - ProgZo Test\r\n[INFO_ICON]Not applicable\r\n"));
        EXPECT_TRUE(tail.endsWith("16.0 - Verify Calibration Test\r\n[PASS_ICON]Passed - 00:00:01 (HH:MM:SS)\r\n"));
        // The saved file holds what the window shows, summary included.
        EXPECT_EQ(savedText(doc->mFileName()), doc->content().textDocument().toPlainText());
    }
    EXPECT_EQ(b.engine.mFailures.size(), 2u);
    // Phase B, below its minimum, is stored as 1 and Phase C, above its maximum, as 2.
    EXPECT_EQ(b.engine.mFailures[0].Result, 1);
    EXPECT_EQ(b.engine.mFailures[1].Result, 2);
}

// The cancel arrives from inside the wait, through the pump, just as a click would while the
// engine is busy.
TEST(ZadRun, CancelDuringAWaitEndsTheWaitTheStepAndTheRun)
{
    resultsIn(QStringLiteral("cancel"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    double waitStart = 0, waitEnd = 0;
    int progressAtCancel = -1;
    b.engine.setStep(3, [&](ZadEngine& e) {
        b.ran.push_back(3);
        waitStart = b.clock.now;
        b.console.onPump = [&] {
            // The flag check keeps this to a single click, although the pump may run again before
            // the wait has ended.
            if (b.clock.now - waitStart >= 4 && !e.mCancelRequest)
                e.cmdCancel_Click(); // the user's click on Cancel, 4 s into the wait
        };
        e.WaitSeconds("Filter settling", 10);
        waitEnd = b.clock.now;
        EXPECT_EQ(b.console.status, "");
        EXPECT_EQ(b.console.progress.back(), 0);
        // The last value is the closing 0, so the one before it is what the bar showed when the
        // wait was cut short: 4 s of 10 s, or 40.
        if (b.console.progress.size() >= 2)
            progressAtCancel = b.console.progress[b.console.progress.size() - 2];
    });
    b.engine.cmdStart_Click();

    EXPECT_GE(waitEnd - waitStart, 4.0);
    // The wait has to notice the cancel within a tenth of a second instead of running its full 10
    // s.
    EXPECT_LT(waitEnd - waitStart, 4.1);
    EXPECT_EQ(progressAtCancel, 40);
    // After the run the status line is empty and the bar at 0.
    EXPECT_EQ(b.console.status, "");
    EXPECT_EQ(b.console.progress.back(), 0);
    EXPECT_EQ(b.ran, (std::vector<int>{1, 2, 3}));
    expectRow(b.console, 3, "      Cancelled - 00:00:04", "CANCEL");
    for (int r = 4; r <= 16; ++r)
        expectRow(b.console, r, "", "");
    const QString t = b.report.content().plainText();
    EXPECT_TRUE(t.contains("3.0 - DC Offset Test\r\n[CANCEL_ICON]Cancelled\r\n"));
    // The summary lists the rows that got a result, and ends there.
    const QString tail = t.mid(t.indexOf("Test Summary"));
    EXPECT_TRUE(tail.endsWith("3.0 - DC Offset Test\r\n[CANCEL_ICON]Cancelled - 00:00:04 (HH:MM:SS)\r\n"))
        << tail.toStdString();
    // A cancelled run sounds the same three beeps as a completed one; a run ended by an error
    // sounds none.
    EXPECT_EQ(b.console.beeps, 3);
}

// A zero, negative or NaN time must not enter the loop at all; a NaN could otherwise keep it going
// for ever, because every ordered comparison with it is false.
TEST(ZadRun, WaitsThatHaveNoTimeOrAnEarlierCancelMakeAtMostOnePass)
{
    resultsIn(QStringLiteral("waits"));
    ScriptedDialogService dialogs;
    // With a cancel already requested there is still one pump, so a pass pumps before it looks at
    // the flag.
    for (auto [seconds, cancelFirst, passes] : {std::tuple{0.0f, false, 0}, std::tuple{-1.0f, false, 0},
                                               std::tuple{NAN, false, 0}, std::tuple{10.0f, true, 1}}) {
        const float secs = seconds;
        const bool cancelAtStart = cancelFirst;
        ZadRunFixture b;
        // Stays at -1 if the step never runs, so the cases that expect 0 passes cannot succeed by
        // accident.
        int pumps = -1;
        b.engine.setStep(1, [&](ZadEngine& e) {
            e.mCancelRequest = cancelAtStart;
            pumps = 0;
            b.console.onPump = [&] { ++pumps; };
            e.WaitSeconds("Wait", secs);
            // Taken off right after the wait, so that pumps made by the rest of the run are not
            // counted.
            b.console.onPump = nullptr;
            EXPECT_EQ(b.console.status, "");
        });
        // Clears all rows first and then sets row 1, so the replaced step is the only one that
        // runs.
        b.console.states.fill(StepRowState::Unchecked);
        b.console.states[1] = StepRowState::AlwaysRun;
        b.engine.cmdStart_Click();
        EXPECT_EQ(pumps, passes) << seconds;
        EXPECT_EQ(b.console.progress.back(), 0);
    }
}

// A wait's bar moves up a step at a time, each value once (a percent for a
// wait of a second or more; a wait shorter than 100 passes of 10 ms skips
// the values it has no pass for), and ends at 0.
TEST(ZadRun, AWaitsBarTakesEachValueOnceInOrderAndEndsAtZero)
{
    resultsIn(QStringLiteral("bar"));
    ScriptedDialogService dialogs;
    struct Case {
        float seconds;
        int step, last; // the last before the closing 0: the last pass's percent
    };
    // A 2 s wait has 200 passes of half a percent, and its last one, at 1.99 s, is 99.5 percent
    // and rounds to 100. A 0.5 s wait has 50 passes of 2 percent, the last at 0.49 s, so its bar
    // stops at 98.
    for (const auto& [seconds, step, last] : {Case{2, 1, 100}, Case{30, 1, 100}, Case{0.5f, 2, 98}}) {
        ZadRunFixture b;
        std::vector<int> bar;
        b.engine.setStep(1, [&](ZadEngine& e) {
            // Drops what the start of the run put on the bar, so the copy taken below holds this
            // wait alone.
            b.console.progress.clear();
            e.WaitSeconds("Wait", seconds);
            bar = b.console.progress;
        });
        b.console.states.fill(StepRowState::Unchecked);
        b.console.states[1] = StepRowState::AlwaysRun;
        b.engine.cmdStart_Click();
        // Fatal, because with fewer than two entries the index size() - 2 below would wrap round
        // to a huge number.
        ASSERT_GE(bar.size(), 3u) << seconds;
        EXPECT_EQ(bar.front(), 0) << seconds;
        EXPECT_EQ(bar.back(), 0) << seconds;
        EXPECT_EQ(bar[bar.size() - 2], last) << seconds;
        // Stops before the last entry, the closing 0, which is a drop and not a step up.
        for (size_t i = 1; i + 1 < bar.size(); ++i)
            EXPECT_EQ(bar[i], bar[i - 1] + step) << seconds << " at " << i;
    }
}

// At every pass of a wait the bar shows the share of the wait's time gone
// by, in percent rounded half to even: also for waits whose passes fall
// between two percents (a pass a third of a percent on).
TEST(ZadRun, AtEveryPassOfAWaitTheBarShowsThePercentOfTheTimeGoneBy)
{
    resultsIn(QStringLiteral("bar passes"));
    ScriptedDialogService dialogs;
    // At 3 s a 10 ms pass is a third of a percent. At 0.4 s it is 2.5 percent, so ties come up:
    // 2.5 rounds to 2 and 7.5 to 8.
    for (const float seconds : {3.0f, 1.7f, 7.3f, 0.4f}) {
        ZadRunFixture b;
        int passes = 0, wrong = 0;
        b.engine.setStep(1, [&](ZadEngine& e) {
            b.console.progress.clear();
            const double t0 = b.clock.now;
            b.console.onPump = [&, t0] {
                ++passes;
                float p = float(b.clock.now - t0) * 100.0f / seconds;
                if (p > 100.0f)
                    p = 100.0f;
                // Read from inside the pump, so the engine has to set the bar before it pumps; the
                // other way round, the bar would lag a pass behind. A bar not yet set counts as
                // wrong too.
                if (b.console.progress.empty() || b.console.progress.back() != int(KivText::roundHalfEven(p)))
                    ++wrong;
            };
            e.WaitSeconds("Wait", seconds);
            b.console.onPump = nullptr;
        });
        b.console.states.fill(StepRowState::Unchecked);
        b.console.states[1] = StepRowState::AlwaysRun;
        b.engine.cmdStart_Click();
        // Keeps the zero count below from being met by a wait that hardly ran. For 3 s it asks for
        // 299 passes, one fewer than the exact 300, to allow for rounding.
        EXPECT_GE(passes, int(seconds * 100) - 1) << seconds;
        EXPECT_EQ(wrong, 0) << seconds;
        ASSERT_FALSE(b.console.progress.empty());
        EXPECT_EQ(b.console.progress.back(), 0) << seconds;
    }
}

// An exception thrown by a step must not leave the run: it becomes a box, a block in both
// documents, an Error row and the end of the list.
TEST(ZadRun, AnErrorInAStepShowsItsTitledBoxWritesRedBlocksSavesAndEndsWithTheSummary)
{
    resultsIn(QStringLiteral("error"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.engine.setStep(5, [&](ZadEngine& e) {
        b.ran.push_back(5);
        // This becomes the first line of the box, followed by the step status and the exception's
        // description. The source named in the exception itself, "Load", does not appear.
        e.mErrSource = "SetLoad";
        e.ShowStepStatus("Load Form 1... then 115.0V");
        throw KivError(KivErr::BadData, "Load", "The load reports an overload.");
    });
    b.engine.cmdStart_Click();

    ASSERT_EQ(dialogs.prompts().size(), 1u);
    // The title uses the step's name without its closing word "Test".
    EXPECT_EQ(dialogs.prompts()[0].title, "Test Step 5.0 - Phase and Frequency Failed");
    EXPECT_EQ(dialogs.prompts()[0].text, "SetLoad\r\nLoad Form 1... then 115.0V\r\nThe load reports an overload.");
    EXPECT_EQ(b.engine.mErrCaption, dialogs.prompts()[0].title);
    EXPECT_EQ(b.ran, (std::vector<int>{1, 2, 3, 4, 5}));
    // The replaced step never moves the clock, hence 00:00:00.
    expectRow(b.console, 5, "      Error - 00:00:00", "FAIL");
    for (int r = 6; r <= 16; ++r)
        expectRow(b.console, r, "", "");
    EXPECT_EQ(b.console.beeps, 0);
    EXPECT_TRUE(b.console.startEnabled);

    for (ZadResultFile* doc : {&b.data, &b.report}) {
        SCOPED_TRACE(doc->mode().toStdString());
        const QString t = doc->content().plainText();
        EXPECT_TRUE(t.contains("[FAIL_ICON]Error:\r\nSetLoad\r\nLoad Form 1... then 115.0V\r\n"
                               "The load reports an overload.\r\n"))
            << t.toStdString();
        QStringList red;
        for (const auto& p : doc->content().paragraphs())
            for (const auto& r : p.runs)
                if (r.colour == qRgb(255, 0, 0))
                    red << r.text;
        EXPECT_EQ(red.mid(0, 2), QStringList({"Error:", "SetLoad"}));
        EXPECT_TRUE(t.contains("5.0 - Phase and Frequency Test\r\n[FAIL_ICON]Error - 00:00:00 (HH:MM:SS)"));
        // Reading the file back shows that saving goes on after the error, so the block and the
        // summary are on disk and not just on screen.
        const QString saved = savedText(doc->mFileName());
        EXPECT_TRUE(saved.contains("Error:"));
        EXPECT_TRUE(saved.contains("Test Summary"));
    }
    // The Run menu's Error shows it again.
    b.engine.ShowLastError();
    EXPECT_EQ(dialogs.prompts().back().title, "Test Step 5.0 - Phase and Frequency Failed");
}

// The limit failure is shown in a box like an error, but the reading's own row already documents
// it, so no separate error block is written.
TEST(ZadRun, StopOnTolErrorEndsTheRunAtTheReadingWithoutAnErrorBlock)
{
    resultsIn(QStringLiteral("tol"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.console.stopOnTol = true;
    b.engine.setStep(5, [&](ZadEngine& e) {
        b.ran.push_back(5);
        e.WriteSubTestHeading("Frequency" + CrLf, 3);
        e.CheckLimit("50 Hz Frequency", 49.9f, 50.05f, 50.1f);
        // 59.5 is below the minimum of 59.9, so with this option on the call does not return to
        // the step and the next reading is never judged.
        e.CheckLimit("60 Hz Frequency", 59.9f, 59.5f, 60.1f);
        e.CheckLimit("never judged", 0, 1, 2);
    });
    b.engine.cmdStart_Click();

    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "Test Step 5.0 - Phase and Frequency Failed");
    EXPECT_EQ(dialogs.prompts()[0].text, "60 Hz Frequency\r\nMeasured value too low");
    const QString t = b.report.content().plainText();
    EXPECT_TRUE(t.contains("[TOL_ICON]60 Hz Frequency\t59.9\t59.5\t60.1\r\n"));
    EXPECT_FALSE(t.contains("never judged"));
    EXPECT_FALSE(t.contains("Error:"));
    EXPECT_TRUE(t.contains("5.1\t[TOL_ICON]60 Hz Frequency"));
    // The stop takes precedence in the row: it shows Error and FAIL, not the out-of-tolerance text
    // and picture.
    expectRow(b.console, 5, "      Error - ", "FAIL");
    for (int r = 6; r <= 16; ++r)
        expectRow(b.console, r, "", "");
}

// Unlike a start, Resume and Step add to what the documents already hold, and each closes with a
// summary of its own.
TEST(ZadRun, ResumeAndStepRunPartOfTheListAndKeepWhatTheDocumentsHold)
{
    resultsIn(QStringLiteral("resume"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.engine.cmdStart_Click();
    const QString afterStart = b.report.content().plainText();
    const auto row4 = b.console.cells[4];

    b.ran.clear();
    // Resume starts at the console's current row and goes on to the end; row 4 must keep its
    // earlier result.
    b.console.current = 5;
    b.engine.Resume();
    EXPECT_EQ(b.ran, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(b.console.cells[4], row4);
    QString t = b.report.content().plainText();
    EXPECT_TRUE(t.startsWith(afterStart));
    // The documents now hold two summaries, so the last one is looked up; it may list only the
    // rows of this second run.
    QString tail = t.mid(t.lastIndexOf("Test Summary"));
    EXPECT_TRUE(tail.contains("\r\n5.0 - Phase and Frequency Test\r\n"));
    EXPECT_FALSE(tail.contains("\n4.0 - "));

    // Step on a row that is not applicable: the row is checked and runs alone.
    b.ran.clear();
    b.console.states[12] = StepRowState::NotApplicable;
    b.console.current = 12;
    b.engine.StepCurrentRow();
    EXPECT_EQ(b.ran, std::vector<int>{12});
    // Stepping changes the row's state for good, not just for this one run.
    EXPECT_EQ(b.console.states[12], StepRowState::Checked);
    t = b.report.content().plainText();
    tail = t.mid(t.lastIndexOf("Test Summary"));
    EXPECT_TRUE(tail.endsWith("12.0 - Transformer Output Test\r\n[PASS_ICON]Passed - 00:00:01 (HH:MM:SS)\r\n"))
        << tail.toStdString();
    EXPECT_TRUE(dialogs.prompts().empty());

    // A Start or Resume while a run is active starts nothing.
    b.ran.clear();
    b.engine.setStep(1, [&](ZadEngine& e) {
        b.ran.push_back(1);
        // Both calls come from inside a running step. If either one started a run, step 1 would be
        // entered again and appear in the list more than once.
        e.cmdStart_Click();
        e.Resume();
    });
    b.console.states.fill(StepRowState::Unchecked);
    b.console.states[1] = StepRowState::AlwaysRun;
    b.engine.cmdStart_Click();
    EXPECT_EQ(b.ran, std::vector<int>{1});
}

TEST(ZadRun, ADocumentThatCannotBeWrittenRunsNoRowAndMakesNoFile)
{
    // The results "folder" is a file: nothing can be created in it.
    const QString parent = TestEnv::freshFolder("unwritable");
    const QString notAFolder = QDir(parent).filePath("results");
    {
        QFile f(notAFolder);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SaveSetting("Preferences", "ZAD Results Path", notAFolder);
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.engine.cmdStart_Click();
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "ZAD Data File Error");
    // The data document is the first to fail, and that ends the attempt: there is one box, with no
    // second one for the report.
    EXPECT_TRUE(dialogs.prompts()[0].text.startsWith("ZAD Data file \"" + QDir(notAFolder).filePath("M_SN1_WO2.dat")
                                                     + "\" could not be opened or is in use.\r\n"))
        << dialogs.prompts()[0].text.toStdString();
    EXPECT_TRUE(b.ran.empty());
    EXPECT_EQ(QDir(parent).entryList(QDir::Files), QStringList{"results"});
    EXPECT_TRUE(b.console.startEnabled);
    EXPECT_EQ(b.data.caption(), "Error Saving \"M_SN1_WO2.dat\"");
}

TEST(ZadRun, ResultFilesOpenedForViewingAreNeverOverwritten)
{
    const QString folder = resultsIn(QStringLiteral("viewing"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.engine.cmdStart_Click();
    const QString datPath = b.data.mFileName();
    const QString saved = savedText(datPath);

    // Viewed again: protected; Resume detaches both, tells the user, and
    // the files stay as they were.
    ZadRunFixture viewer;
    // Given a folder and a base name without extension, each document finds its own file and, once
    // it has loaded it, is protected.
    viewer.data.SetFile(folder, "M_SN1_WO2");
    viewer.report.SetFile(folder, "M_SN1_WO2");
    EXPECT_TRUE(viewer.data.PROTECT());
    EXPECT_EQ(viewer.data.content().textDocument().toPlainText(), saved);
    viewer.console.current = 16;
    viewer.engine.Resume();
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_TRUE(dialogs.prompts()[0].text.contains("not saved")) << dialogs.prompts()[0].text.toStdString();
    // An empty file name means detached: the resumed step still writes to the document in memory,
    // but no file is behind it.
    EXPECT_EQ(viewer.data.mFileName(), "");
    EXPECT_EQ(viewer.ran, std::vector<int>{16});
    EXPECT_EQ(savedText(datPath), saved);

    // A corrupt file is not bound: the user is told and the bytes stay.
    dialogs.clear();
    const QString bad = QDir(folder).filePath("Bad.dat");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data begins with a zero byte, which would otherwise end
        // the string at once. It counts 2 control bytes and 15 characters of text.
        f.write(QByteArray("\x00\x01 not a document", 17));
    }
    ZadResultFile doc(ZadResultFile::Kind::Data);
    doc.SetFile(folder, "Bad");
    QString error;
    // With no file bound there is nothing to write, and saving reports success; the unreadable
    // file is not touched.
    EXPECT_TRUE(doc.SaveFile(&error, true));
    EXPECT_EQ(doc.mFileName(), "");
    EXPECT_FALSE(doc.PROTECT());
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "ZAD Data File Error");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x00\x01 not a document", 17));
}

TEST(ZadRun, AnEmptyRangeStillEndsWithTheSummaryAndASummaryThatFailsSaysWhere)
{
    resultsIn(QStringLiteral("ranges"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    // The first row lies after the last, so the loop has nothing to do, yet the closing work,
    // summary and beeps, still takes place.
    b.engine.RunTests(5, 4);
    EXPECT_TRUE(b.ran.empty());
    EXPECT_EQ(b.console.beeps, 3);
    EXPECT_TRUE(b.report.content().plainText().endsWith(
        "************************* Test Summary *************************"));

    // A range past the last step: the summary lists step 16, then reports
    // where it failed instead of stopping the program.
    b.data.ClearResults();
    b.report.ClearResults();
    b.console.states[16] = StepRowState::Checked;
    // Step 16 is the last one. Row 17 runs nothing, but the summary still tries to list it and
    // must turn the failed lookup into text.
    b.engine.RunTests(16, 17);
    EXPECT_EQ(b.ran, std::vector<int>{16});
    const QString t = b.data.content().plainText();
    EXPECT_TRUE(t.endsWith("16.0 - Verify Calibration Test\r\n[PASS_ICON]Passed - 00:00:01 (HH:MM:SS)\r\n"
                           "\r\n17.0 - ???\r\n[FAIL_ICON]Test summary failed. Tol entry 0 of -1. Subscript out of range\r\n"))
        << t.toStdString();
    EXPECT_TRUE(b.console.startEnabled);
    EXPECT_EQ(b.engine.mTestStep, 0);
}

TEST(ZadRun, AWaitOnTheProgramsClockEndsAndCancelCutsItShort)
{
    resultsIn(QStringLiteral("realclock"));
    ScriptedDialogService dialogs;
    // Needed just to construct the fake console; the waits below are timed by the monotonic clock
    // given to the engine.
    ZadFakeClock unused;
    ZadFakeConsole console(unused);
    ZadMonotonicClock clock;
    ZadResultFile data(ZadResultFile::Kind::Data);
    ZadResultFile report(ZadResultFile::Kind::Report);
    ZadEngine engine(ZadWiring{&console, &data, &report, &clock});
    // The console and the engine refer to each other, so this link can be set only once the engine
    // exists.
    console.engine = &engine;
    console.states.fill(StepRowState::Unchecked);
    console.states[1] = StepRowState::AlwaysRun;
    double shortWait = -1, cancelled = -1;
    engine.setStep(1, [&](ZadEngine& e) {
        double t0 = clock.seconds();
        e.WaitSeconds("Short", 0.2f);
        shortWait = clock.seconds() - t0;
        t0 = clock.seconds();
        console.onPump = [&] {
            if (clock.seconds() - t0 > 0.3)
                e.cmdCancel_Click();
        };
        e.WaitSeconds("Long", 600);
        cancelled = clock.seconds() - t0;
    });
    engine.cmdStart_Click();
    EXPECT_GE(shortWait, 0.2);
    // The upper bounds are loose so that a slow machine does not fail the test, yet 30 s is still
    // far below the 600 s of the wait that is cancelled.
    EXPECT_LT(shortWait, 30);
    EXPECT_GE(cancelled, 0.3);
    EXPECT_LT(cancelled, 30);
    // Six spaces, "Cancelled" and " - " make 18 characters; the time after them is left out
    // because it varies on a real clock.
    EXPECT_EQ(console.cells[1][2].left(18), "      Cancelled - ");
}

TEST(ZadRun, AStepWhoseDocumentsCannotBeSavedFailsWithOneBoxAndTheRunEnds)
{
    const QString folder = resultsIn(QStringLiteral("vanishing"));
    ScriptedDialogService dialogs;
    ZadRunFixture b;
    b.engine.setStep(3, [&](ZadEngine& e) {
        b.ran.push_back(3);
        e.ShowStepStatus("Measure");
        // Rows 1 and 2 are finished by now, so the first save to fail is the one that belongs to
        // this step.
        QDir(folder).removeRecursively(); // the results folder goes away mid-run
    });
    b.engine.cmdStart_Click();
    EXPECT_EQ(b.ran, (std::vector<int>{1, 2, 3}));
    // The closing summary cannot be saved either, but that must not raise a second box.
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "Test Step 3.0 - DC Offset Failed");
    // No error source was set in this step, so the text begins with the step status.
    EXPECT_TRUE(dialogs.prompts()[0].text.startsWith("Measure\r\n\"" + QDir(folder).filePath("M_SN1_WO2.dat")
                                                     + "\" could not be saved."))
        << dialogs.prompts()[0].text.toStdString();
    expectRow(b.console, 3, "      Error - ", "FAIL");
    expectRow(b.console, 4, "", "");
    EXPECT_TRUE(b.data.caption().startsWith("Error Saving"));
    // What the run wrote is still shown, summary included.
    EXPECT_TRUE(b.report.content().plainText().contains("3.0 - DC Offset Test\r\n[FAIL_ICON]Error - "));
}
