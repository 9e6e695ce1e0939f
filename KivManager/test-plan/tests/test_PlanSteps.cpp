// The texts and figures of a plan's steps: counts, results, the time table
// of a selection, and the step commands on rows that may lie outside the
// plan.

#include "PlanSteps.h"

#include "TestEnv.h"

#include <QTextDocument>
#include <gtest/gtest.h>

#include "RichText.h"

namespace {

// Defaults give an enabled step in "/p/s.tsq", so a test names just what it is about. Negative
// seconds make a step without end.
TestPlanStepRecord step(double seconds, bool enable = true, const QString& path = QStringLiteral("/p/s.tsq"))
{
    TestPlanStepRecord s;
    s.Enable = enable;
    s.FilePath = path;
    s.Time = seconds;
    s.Steps = 1;
    return s;
}

// Passes the RTF through a QTextDocument, so the tests compare what a reader sees and not control
// words. Paragraphs come back parted by "\n", which the check for the warning line relies on.
QString plainText(const QString& rtf)
{
    QTextDocument doc;
    SetDocumentRtf(&doc, rtf);
    return doc.toPlainText();
}

TEST(PlanStepTexts, CountsResultsAndDurations)
{
    const struct {
        int steps, disabled;
        const char* text;
    } counts[] = {{1, 0, "1 total step"},
                  {2, 1, "2 total steps, 1 disabled step"},
                  {5, 2, "5 total steps, 2 disabled steps"},
                  {12, 1, "12 total steps, 1 disabled step"},
                  {0, 0, "0 total steps"}};
    for (const auto& c : counts)
        EXPECT_EQ(PlanSteps::countsText(c.steps, c.disabled), QString::fromLatin1(c.text)) << c.steps << c.disabled;

    // 3723.5 s is 1 hour (3600) + 2 minutes (120) + 3.5 s, with four decimals on the seconds. A
    // negative time has no end.
    EXPECT_EQ(PlanSteps::duration(3723.5), "01:02:03.5000");
    EXPECT_EQ(PlanSteps::duration(-1), "Infinite");

    // One record is changed step by step. Its default state reads "No Results"; with Code 2 the
    // title stands alone; with Code 3 the date and the elapsed time follow, 65.25 s being 1 minute
    // and 5.25 s.
    StepResult r;
    EXPECT_EQ(PlanSteps::resultText(r), "No Results");
    r.Code = 2;
    r.Title = QStringLiteral("Running");
    EXPECT_EQ(PlanSteps::resultText(r), "Running");
    r.Code = 3;
    r.Title = QStringLiteral("Passed");
    r.Date = QDateTime(QDate(2026, 1, 2), QTime(10, 0, 0));
    r.Elapsed = 65.25;
    EXPECT_EQ(PlanSteps::resultText(r), "Passed - 01/02/2026 10:00:00 [Elapsed Time HH:MM:SS = 00:01:05.2500]");
}

// The Step Info text: a missing step ends after its path; an open-ended
// one says so; an invalid one gets the warning line.
TEST(PlanStepTexts, StepInfo)
{
    // The version is left unset, which has to read "None" beside the given part number.
    TestPlanStepRecord s = step(-1);
    s.FilePath = QStringLiteral("/plans/Power Up.tsq");
    s.LastUpdated = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    s.Steps = 12;
    s.DisabledSteps = 1;
    s.PartNumber = QStringLiteral("PN-1");
    const QString info = plainText(PlanSteps::stepInfoRtf(s));
    EXPECT_TRUE(info.contains("File Path: /plans/Power Up.tsq")) << info.toStdString();
    EXPECT_TRUE(info.contains("Last Updated: 03/04/2026 05:06:07")) << info.toStdString();
    EXPECT_TRUE(info.contains("Part Number: PN-1\tVersion: None")) << info.toStdString();
    EXPECT_TRUE(info.endsWith("Total Steps: 12\tDisabled Steps: 1\tTotal Time: Infinite")) << info.toStdString();

    s.Invalid = true;
    EXPECT_TRUE(plainText(PlanSteps::stepInfoRtf(s)).endsWith("\nTest Sequence contains invalid values."));
    // Invalid is still set here, so this also shows that Missing wins: the text stops after the
    // path and the warning line is gone.
    s.Missing = true;
    EXPECT_EQ(plainText(PlanSteps::stepInfoRtf(s)).trimmed(), "File Path: /plans/Power Up.tsq");
    // Colour is lost in plain text, so the red entry is looked for in the RTF itself.
    EXPECT_TRUE(PlanSteps::stepInfoRtf(s).contains("\\red255\\green0\\blue0"));

    s.Dirty = true;
    EXPECT_EQ(PlanSteps::stepName(s), "Power Up.tsq*");
}

TEST(PlanStepTimes, SelectionFigures)
{
    QList<TestPlanStepRecord> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << step(60);
    // Rows count from 1 and both ends belong to the selection. Rows 3 to 5 take 3 minutes, rows 1
    // and 2 before them take 2, and the remaining time includes the selection: 12 - 2 = 10
    // minutes. Progress is the share before the selection, 2 of 12, or 16.67 percent.
    PlanSteps::SelectionTimes t = PlanSteps::selectionTimes(twelve, 3, 5);
    EXPECT_EQ(t.position, "3 of 12:");
    EXPECT_EQ(t.range, "3 - 5:");
    EXPECT_EQ(t.stepTotal, "00:03:00.0000");
    EXPECT_EQ(t.before, "00:02:00.0000");
    EXPECT_EQ(t.remaining, "00:10:00.0000");
    EXPECT_EQ(t.planTotal, "00:12:00.0000");
    EXPECT_NEAR(t.progress, 100.0 / 6, 1e-9);

    t = PlanSteps::selectionTimes(twelve, 1, 1);
    EXPECT_EQ(t.range, "1:");
    EXPECT_EQ(t.progress, 0);
    EXPECT_EQ(t.before, "00:00:00.0000");

    // No selection: "All" and the count from two steps on.
    const struct {
        int steps;
        const char* position;
    } all[] = {{0, "All:"}, {1, "All:"}, {5, "All 5:"}};
    for (const auto& a : all)
        EXPECT_EQ(PlanSteps::selectionTimes(twelve.mid(0, a.steps), -1, -1).position, QString::fromLatin1(a.position));

    // An enabled step without end makes every sum that holds it endless; a
    // disabled one never counts.
    QList<TestPlanStepRecord> endless = twelve.mid(0, 4);
    endless[1].Time = -1;
    // Row 2 is the endless one. The selected rows 3 and 4 still add up to 2 minutes, but the
    // remaining time is Infinite as soon as the plan total is, and progress falls back to 0
    // because no share can be taken of an endless total.
    t = PlanSteps::selectionTimes(endless, 3, 4);
    EXPECT_EQ(t.planTotal, "Infinite");
    EXPECT_EQ(t.before, "Infinite");
    EXPECT_EQ(t.remaining, "Infinite");
    EXPECT_EQ(t.stepTotal, "00:02:00.0000");
    EXPECT_EQ(t.progress, 0);
    endless[1].Enable = false;
    // With row 2 disabled, three steps of a minute are left in the total, and just row 1 counts as
    // before the selection.
    t = PlanSteps::selectionTimes(endless, 3, 4);
    EXPECT_EQ(t.planTotal, "00:03:00.0000");
    EXPECT_EQ(t.before, "00:01:00.0000");
}

// Every row range is cut to the plan's steps: the header row (0), rows past
// the end and an empty plan touch nothing.
TEST(PlanStepCommands, RangesStayInsideThePlan)
{
    const QList<TestPlanStepRecord> none;
    EXPECT_FALSE(PlanSteps::stepRows(0, 0, 0));
    EXPECT_TRUE(PlanSteps::copySteps(none, 0, 0).isEmpty());
    QList<TestPlanStepRecord> empty;
    EXPECT_FALSE(PlanSteps::removeSteps(empty, 0, 0));

    QList<TestPlanStepRecord> steps;
    // File names follow the row numbers, 1.tsq in row 1 and so on, so that the order can be read
    // from the names later.
    for (int i = 0; i < 5; ++i)
        steps << step(i, true, QStringLiteral("/p/%1.tsq").arg(i + 1));
    steps[1].Result.Code = 3;
    steps[1].Result.Title = QStringLiteral("Passed");
    steps[1].Result.IconKey = QStringLiteral("PASS");
    steps[1].Result.Elapsed = 4;
    // Rows 0 to 2 are cut to 1 and 2. The second copy comes from the step with a result: code,
    // title and icon are reset, while the elapsed time of 4 s is kept.
    const QList<TestPlanStepRecord> copies = PlanSteps::copySteps(steps, 0, 2);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[1].Result.Code, 0);
    EXPECT_TRUE(copies[1].Result.Title.isEmpty());
    EXPECT_TRUE(copies[1].Result.IconKey.isEmpty());
    EXPECT_EQ(copies[1].Result.Elapsed, 4);
    // Rows 4 to 9 are cut to 4 and 5.
    EXPECT_EQ(PlanSteps::copySteps(steps, 4, 9).size(), 2);

    // Copies of rows 2 to 4 pasted after row 6 of 6.
    steps << step(6, true, QStringLiteral("/p/6.tsq"));
    QList<TestPlanStepRecord> buffer = PlanSteps::copySteps(steps, 2, 4);
    // Set in the buffer and not in the plan, so that the check on steps[6], the first pasted step,
    // shows that pasting clears the flag.
    buffer[0].Opened = true;
    EXPECT_EQ(PlanSteps::insertSteps(steps, 6, buffer), 6);
    QStringList names;
    for (const auto& s : steps)
        names << PlanSteps::stepName(s);
    EXPECT_EQ(names.join(u' '), "1.tsq 2.tsq 3.tsq 4.tsq 5.tsq 6.tsq 2.tsq 3.tsq 4.tsq");
    EXPECT_FALSE(steps[6].Opened);

    // Rows 0 to 2 are cut to 1 and 2, which leaves 7 of the 9 steps and puts 3.tsq first. Rows 8
    // and 9 then lie past the end, so nothing is removed and the answer is false.
    EXPECT_TRUE(PlanSteps::removeSteps(steps, 0, 2));
    EXPECT_EQ(steps.size(), 7);
    EXPECT_EQ(PlanSteps::stepName(steps[0]), "3.tsq");
    EXPECT_FALSE(PlanSteps::removeSteps(steps, 8, 9));
}

} // namespace
