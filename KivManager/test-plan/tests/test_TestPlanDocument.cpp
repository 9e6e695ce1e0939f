// The test plan document without its window: plan files written and read
// back (plain and protected), step paths moved with the plan, versions, bad
// files, failed saves, the summaries of the steps and the save question.

#include "TestPlanDocument.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "AsPlainUser.h"
#include "Database.h"
#include "KivError.h"
#include "PlanTestFiles.h"
#include "ProgramValues.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

class TestPlanDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = TestEnv::freshFolder(
            QStringLiteral("plan-%1-%2").arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))
                .replace(u'/', u'_'));
        AppInfo::setProgramFolder(folder);
        Database::setPasswordHashCost(1, 8192);
    }
    void TearDown() override
    {
        TestPlanDocument::setBeforeReplaceHook(nullptr);
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
    }

    QString path(const QString& relative) const { return QDir(folder).filePath(relative); }

    QString writeSequence(const QString& relative, const QString& objective, double seconds, int steps,
                          int disabled = 0, bool disabledField = true)
    {
        return PlanTestFiles::writeSequence(path(relative), objective, seconds, steps, disabled, disabledField);
    }

    // A document holding these steps (their summaries read), with an objective.
    void fill(TestPlanDocument& doc, const QStringList& stepFiles, const QList<bool>& enabled = {})
    {
        doc.mFileTitle = TestDocument::untitled();
        doc.mInfo.Desc = QStringLiteral("{\\rtf1\\ansi Line test plan\\par}");
        for (qsizetype i = 0; i < stepFiles.size(); ++i) {
            doc.ReadStepSummary(stepFiles[i], enabled.value(i, true));
            doc.mSteps.append(doc.mStepScratch[0]);
        }
    }

    QString oldFolder, folder;
    ScriptedDialogService dialogs;
};

// ---------------------------------------------------------------- the file

// A plan with and without a part number: the one without is a plain
// database, the one with it is protected; both read back with every header
// field, empty texts as "", and every step.
TEST_F(TestPlanDocumentTest, PlainAndProtectedPlansReadBack)
{
    const QString s1 = writeSequence("Duva Reridav/s1.tsq", "one", 60, 3);
    const QString s2 = writeSequence("Duva Reridav/s2.tsq", "two", 30, 5, 2);
    for (const QString& partNumber : {QString(), QStringLiteral("PN-7")}) {
        SCOPED_TRACE(partNumber.toStdString());
        const QString file = path(partNumber.isEmpty() ? "plain.tpl" : "protected.tpl");
        {
            TestPlanDocument doc;
            fill(doc, {s1, s2}, {true, false});
            doc.mInfo.PartNumber = partNumber;
            doc.mInfo.Version = QStringLiteral("1.0");
            doc.mInfo.AllowEditPassword = QStringLiteral("  Ab ");
            doc.mInfo.ReportTemplate = QString();
            doc.mInfo.GraphWidth = 640;
            ASSERT_TRUE(doc.SaveTestPlan(file));
            EXPECT_EQ(doc.mInfo.Version, "1.1") << "a new plan is a changed one";
            EXPECT_EQ(doc.mFileTitle, QFileInfo(file).completeBaseName());
            EXPECT_FALSE(doc.IsPlanChanged());
        }
        EXPECT_EQ(readBytes(file).startsWith("SQLite format 3"), partNumber.isEmpty());

        TestPlanDocument back;
        ASSERT_EQ(back.OpenTestPlan(file), 0) << (dialogs.last() ? dialogs.last()->text.toStdString() : "");
        EXPECT_EQ(back.mInfo.Desc, "{\\rtf1\\ansi Line test plan\\par}");
        EXPECT_EQ(back.mInfo.PartNumber, partNumber);
        EXPECT_EQ(back.mInfo.Version, "1.1");
        EXPECT_EQ(back.mInfo.AllowEditPassword, "Ab");
        EXPECT_EQ(back.mInfo.ReportTemplate, "");
        EXPECT_EQ(back.mInfo.GraphWidth, 640);
        EXPECT_EQ(back.mInfo.GraphHeight, 360);
        ASSERT_EQ(back.mSteps.size(), 2);
        EXPECT_EQ(back.mSteps[0].FilePath, s1);
        EXPECT_TRUE(back.mSteps[0].Enable);
        EXPECT_FALSE(back.mSteps[1].Enable);
        EXPECT_EQ(back.mSteps[1].Steps, 5);
        EXPECT_EQ(back.mSteps[1].DisabledSteps, 2);
        EXPECT_FALSE(back.mSteps[1].Missing);
        EXPECT_FALSE(back.IsPlanChanged());
        EXPECT_EQ(back.caption(), QStringLiteral("Test Plan -  - %1.tpl").arg(QFileInfo(file).completeBaseName()));
        // Held while loaded: nobody else opens it, and New lets it go.
        EXPECT_TRUE(Database::isInUse(file));
        EXPECT_THROW(Database::open(file, Database::ReadOnly | Database::Exclusive), KivError);
        back.mnuFileNew_Click();
        EXPECT_FALSE(Database::isInUse(file));
        EXPECT_EQ(back.mFileTitle, "Untitled");
        EXPECT_EQ(back.mInfo.GraphWidth, 500);
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

// Another program reads a plain plan file as the tables it is: both
// tables, their fields in order, a blank for every empty text.
TEST_F(TestPlanDocumentTest, PlainPlanReadsInPython)
{
    const QString s1 = writeSequence("seq/s1.tsq", "one", 12.5, 1);
    TestPlanDocument doc;
    fill(doc, {s1});
    QDir().mkpath(path("plans"));
    ASSERT_TRUE(doc.SaveTestPlan(path("plans/Line.tpl")));
    doc.mnuFileNew_Click(); // the file is let go

    const QString script = QStringLiteral(R"(
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
for t in ("Info", "Step"):
    print(t, "|".join(r[1] for r in c.execute('PRAGMA table_info("%s")' % t)))
print(repr(c.execute('SELECT * FROM "Info"').fetchall()))
print(repr(c.execute('SELECT * FROM "Step"').fetchall()))
)");
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, path("plans/Line.tpl")});
    ASSERT_TRUE(py.waitForFinished(180000));
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << py.readAllStandardError().toStdString();
    EXPECT_EQ(lines[0], "Info Root Folder|Allow Edit|Allow Edit Password|Desc|Part Number|Version|Report Template|"
                        "Report Flags|Graph Width|Graph Height|Steps|Disabled Steps|Time");
    EXPECT_EQ(lines[1], "Step Step|Enable|Desc");
    EXPECT_EQ(lines[2], QStringLiteral("[('%1', 1, ' ', '{\\\\rtf1\\\\ansi Line test plan\\\\par}', ' ', ' ', ' ', ' ', "
                                       "500, 360, 1, 0, 12.5)]")
                            .arg(path("plans")));
    EXPECT_EQ(lines[3], QStringLiteral("[(0, 1, '%1')]").arg(s1));
}

// Where the steps are found when the plan is opened somewhere else.
TEST_F(TestPlanDocumentTest, StepPathsMoveWithThePlan)
{
    struct Case {
        const char* from;
        const char* to;
        const char* relative;
    };
    const Case cases[] = {
        {"/a/plans/", "/a/plans/s1.tsq", "./s1.tsq"},   {"/a/plans/", "/a/seq/s2.tsq", "../seq/s2.tsq"},
        {"/a/plans/p.tpl", "/a/x.tsq", "../x.tsq"},     {"/a/plans/", "/a/plans/deep/s.tsq", "./deep/s.tsq"},
        {"/a/plans/", "relative/s.tsq", ""},            {"", "/a/s.tsq", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TestPlanDocument::ConvertFilePath(c.from, c.to), c.relative) << c.from << " -> " << c.to;

    // A plan in a/plans with one sequence beside it and one in a/seq; the
    // whole tree copied to b finds the copies, and a plan copied alone
    // still finds the sequences where they were.
    const QString s1 = writeSequence("a/plans/s1.tsq", "one", 10, 1);
    const QString s2 = writeSequence("a/seq/s2.tsq", "two", 20, 2);
    {
        TestPlanDocument doc;
        fill(doc, {s1, s2});
        ASSERT_TRUE(doc.SaveTestPlan(path("a/plans/p.tpl")));
    }
    const auto copyTree = [&](const QString& to) {
        for (const char* f : {"plans/p.tpl", "plans/s1.tsq", "seq/s2.tsq"}) {
            QDir().mkpath(QFileInfo(path(to + "/" + f)).absolutePath());
            ASSERT_TRUE(QFile::copy(path(QStringLiteral("a/") + f), path(to + "/" + f)));
        }
    };
    copyTree(QStringLiteral("b"));
    QDir().mkpath(path("alone"));
    ASSERT_TRUE(QFile::copy(path("a/plans/p.tpl"), path("alone/p.tpl")));

    const struct {
        const char* plan;
        QStringList steps;
    } opened[] = {
        {"b/plans/p.tpl", {path("b/plans/s1.tsq"), path("b/seq/s2.tsq")}},
        {"alone/p.tpl", {s1, s2}},
    };
    for (const auto& o : opened) {
        TestPlanDocument doc;
        ASSERT_EQ(doc.OpenTestPlan(path(o.plan)), 0) << o.plan;
        ASSERT_EQ(doc.mSteps.size(), 2) << o.plan;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(doc.mSteps[i].FilePath, o.steps[i]) << o.plan;
            EXPECT_FALSE(doc.mSteps[i].Missing) << o.plan;
        }
    }

    // A sequence that is gone only marks its step.
    ASSERT_TRUE(QFile::remove(path("b/seq/s2.tsq")));
    ASSERT_TRUE(QFile::remove(s2));
    TestPlanDocument doc;
    ASSERT_EQ(doc.OpenTestPlan(path("b/plans/p.tpl")), 0);
    EXPECT_TRUE(doc.mSteps[1].Missing);
    EXPECT_EQ(doc.mSteps[1].FilePath, path("b/seq/s2.tsq"));
    EXPECT_EQ(doc.mSteps[1].Steps, 0);
    EXPECT_FALSE(doc.mSteps[0].Missing);
}

// The version a save gives a plan: the next one only for a changed plan,
// and only once the file is written.
TEST_F(TestPlanDocumentTest, SavingSetsTheVersion)
{
    const struct {
        const char* before;
        bool change;
        const char* after;
    } cases[] = {
        {"1.9", true, "1.10"}, {"2.0.4", true, "2.0.5"}, {"", true, ""},
        {"1.x", true, "1.x"},  {"7", true, "7"},         {"1.9", false, "1.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.change ? " changed" : " unchanged"));
        TestPlanDocument doc;
        doc.mInfo.Version = c.before;
        doc.MarkSaved();
        if (c.change)
            doc.mInfo.AllowEditPassword = QStringLiteral("x");
        ASSERT_TRUE(doc.SaveTestPlan(path("v.tpl")));
        EXPECT_EQ(doc.mInfo.Version, c.after);
        doc.mnuFileNew_Click();
        TestPlanDocument back;
        ASSERT_EQ(back.OpenTestPlan(path("v.tpl")), 0);
        EXPECT_EQ(back.mInfo.Version, c.after);
    }
}

// A save that fails leaves the old file, the version and the plan's
// changed state as they were, and the plan file held again.
TEST_F(TestPlanDocumentTest, AFailedSaveKeepsTheOldFile)
{
    const QString s1 = writeSequence("lines/s1.tsq", "one", 10, 1);
    TestPlanDocument doc;
    fill(doc, {s1});
    doc.mInfo.Version = QStringLiteral("1.9");
    doc.MarkSaved();
    ASSERT_TRUE(doc.SaveTestPlan(path("lines/Line.tpl")));
    ASSERT_EQ(doc.mInfo.Version, "1.9");
    const QByteArray before = readBytes(path("lines/Line.tpl"));
    doc.mInfo.AllowEditPassword = QStringLiteral("changed");

    const auto expectKept = [&](const char* how) {
        SCOPED_TRACE(how);
        ASSERT_NE(dialogs.last(), nullptr);
        EXPECT_EQ(dialogs.last()->title, "Error saving \"Line\"");
        EXPECT_EQ(readBytes(path("lines/Line.tpl")), before);
        EXPECT_EQ(doc.mInfo.Version, "1.9");
        EXPECT_TRUE(doc.IsPlanChanged());
        EXPECT_TRUE(Database::isInUse(path("lines/Line.tpl")));
        dialogs.clear();
    };
    {
        // A folder the user may not write in.
        ASSERT_EQ(::chmod(QFile::encodeName(path("lines")).constData(), 0555), 0);
        AsPlainUser plain({path("lines"), path("lines/Line.tpl")});
        EXPECT_FALSE(doc.SaveTestPlan(path("lines/Line.tpl")));
        expectKept("read-only folder");
        ASSERT_EQ(::chmod(QFile::encodeName(path("lines")).constData(), 0755), 0);
    }
    // A write that fails at the last moment.
    TestPlanDocument::setBeforeReplaceHook([] { throw KivError(DbErr::FileError, "t", "Disk full."); });
    EXPECT_FALSE(doc.SaveTestPlan(path("lines/Line.tpl")));
    expectKept("disk full");
    TestPlanDocument::setBeforeReplaceHook(nullptr);
    // A retry writes the next version once.
    ASSERT_TRUE(doc.SaveTestPlan(path("lines/Line.tpl")));
    EXPECT_EQ(doc.mInfo.Version, "1.10");
}

// Files that are no plan, or not a whole one, are refused with the reason;
// the plan open before stays as it was, its file still held.
TEST_F(TestPlanDocumentTest, BadFilesLeaveTheOpenPlan)
{
    const QString s1 = writeSequence("s1.tsq", "one", 10, 1);
    {
        TestPlanDocument doc;
        fill(doc, {s1});
        ASSERT_TRUE(doc.SaveTestPlan(path("Good.tpl")));
        doc.mInfo.PartNumber = QStringLiteral("PN");
        ASSERT_TRUE(doc.SaveTestPlan(path("Other.tpl")));
        ASSERT_TRUE(doc.SaveTestPlan(path("Steps.tpl")));
        doc.mnuFileNew_Click();
    }
    writeBytes(path("Text.tpl"), "This is a note, not a plan.\n");
    writeBytes(path("Short.tpl"), readBytes(path("Other.tpl")).left(200));
    writeBytes(path("ShortPlain.tpl"), readBytes(path("Good.tpl")).left(600));
    {
        SaveSetting(SettingsSection(), "Test File Password", "another");
        TestPlanDocument doc;
        fill(doc, {s1});
        doc.mInfo.PartNumber = QStringLiteral("PN");
        ASSERT_TRUE(doc.SaveTestPlan(path("Password.tpl")));
        DeleteSetting(SettingsSection(), "Test File Password");
    }
    QFile::copy(path("Good.tpl"), path("NoStep.tpl"));
    QFile::copy(path("Good.tpl"), path("TooMany.tpl"));
    {
        Database db = Database::open(path("NoStep.tpl"));
        db.dropTable("Step");
        db.close();
        Database many = Database::open(path("TooMany.tpl"));
        Recordset rs = many.openTable("Info");
        rs.edit();
        rs.setValue("Steps", 3);
        rs.update();
        many.close();
    }

    TestPlanDocument doc;
    ASSERT_EQ(doc.OpenTestPlan(path("Good.tpl")), 0);
    doc.mInfo.AllowEditPassword = QStringLiteral("pending edit");
    const TestPlanInfo info = doc.mInfo;
    const QList<TestPlanStepRecord> steps = doc.mSteps;
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"Text.tpl", ""},          {"Short.tpl", ""},           {"ShortPlain.tpl", ""},
        {"Password.tpl", "password"}, {"NoStep.tpl", "Step"},     {"TooMany.tpl", "3 steps"},
        {"Absent.tpl", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dialogs.clear();
        EXPECT_NE(doc.OpenTestPlan(path(c.file)), 0);
        const auto shown = dialogs.prompts("msgbox");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Error Opening Test Plan");
        EXPECT_FALSE(shown[0].text.isEmpty());
        EXPECT_TRUE(shown[0].text.contains(QString::fromLatin1(c.reason), Qt::CaseInsensitive))
            << shown[0].text.toStdString();
        EXPECT_EQ(doc.mInfo, info);
        EXPECT_EQ(doc.mSteps, steps);
        EXPECT_EQ(doc.mFileName, path("Good.tpl"));
        EXPECT_TRUE(Database::isInUse(path("Good.tpl")));
        EXPECT_FALSE(Database::isInUse(path(c.file)));
    }
    // Reading the held file again works, and a failure there takes it back.
    EXPECT_EQ(doc.OpenTestPlan(path("Good.tpl")), 0);
    EXPECT_TRUE(Database::isInUse(path("Good.tpl")));
}

// ---------------------------------------------------------------- summaries

TEST_F(TestPlanDocumentTest, SummariesOfSequenceFiles)
{
    const QString full = writeSequence("full.tsq", "{\\rtf1 obj}", -1, 4, 1);
    const QString old = writeSequence("old.tsq", "old", 90, 2, 0, false);
    TestPlanDocument doc;

    doc.ReadStepSummary(full, false);
    ASSERT_EQ(doc.mStepScratch.size(), 1);
    TestPlanStepRecord s = doc.mStepScratch[0];
    EXPECT_FALSE(s.Missing);
    EXPECT_FALSE(s.Enable);
    EXPECT_EQ(s.Desc, "{\\rtf1 obj}");
    EXPECT_EQ(s.PartNumber, "PN-4");
    EXPECT_EQ(s.Version, "");
    EXPECT_EQ(s.Time, -1);
    EXPECT_EQ(s.Steps, 4);
    EXPECT_EQ(s.DisabledSteps, 1);
    EXPECT_TRUE(s.LastUpdated.isValid());
    EXPECT_FALSE(s.Dirty || s.Invalid || s.Opened);

    doc.ReadStepSummary(old, true);
    ASSERT_EQ(doc.mStepScratch.size(), 1);
    EXPECT_FALSE(doc.mStepScratch[0].Missing);
    EXPECT_EQ(doc.mStepScratch[0].DisabledSteps, 0);
    EXPECT_EQ(doc.mStepScratch[0].Steps, 2);

    // Absent, or held by someone else at that moment: missing, nothing else known.
    Database held = Database::open(full, Database::ReadOnly | Database::Exclusive);
    for (const QString& p : {path("absent.tsq"), full}) {
        doc.ReadStepSummary(p, true);
        ASSERT_EQ(doc.mStepScratch.size(), 1);
        const TestPlanStepRecord& m = doc.mStepScratch[0];
        EXPECT_TRUE(m.Missing) << p.toStdString();
        EXPECT_EQ(m.FilePath, p);
        EXPECT_TRUE(m.Enable);
        EXPECT_EQ(m.Steps, 0);
    }
    held.close();
}

// ---------------------------------------------------------------- commands

// Yes to the save question with the Save As dialog cancelled keeps the
// plan: New stops as after Cancel.
TEST_F(TestPlanDocumentTest, ASaveThatDidNotHappenKeepsThePlan)
{
    TestPlanDocument doc;
    doc.mnuFileNew_Click();
    doc.mInfo.AllowEditPassword = QStringLiteral("edited");
    ASSERT_TRUE(doc.IsPlanChanged());
    EXPECT_EQ(doc.caption(), "Test Plan -  - Untitled.tpl*");
    dialogs.answerMsgBox(vbYes);
    dialogs.answerFile(std::nullopt);
    doc.mnuFileNew_Click();
    EXPECT_EQ(doc.mInfo.AllowEditPassword, "edited");
    EXPECT_TRUE(doc.IsPlanChanged());
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, "Save changes to \"Untitled.tpl\"?");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Save Test Plan");
    // No gives the changes up.
    dialogs.answerMsgBox(vbNo);
    doc.mnuFileNew_Click();
    EXPECT_FALSE(doc.IsPlanChanged());
    EXPECT_EQ(doc.mInfo.AllowEditPassword, "");
}

// Save As asks before it replaces a file, for the name the file gets after
// its extension is set by the chosen type.
TEST_F(TestPlanDocumentTest, SaveAsAsksBeforeReplacing)
{
    TestPlanDocument doc;
    doc.mnuFileNew_Click();
    ASSERT_TRUE(doc.SaveTestPlan(path("plan.tpl")));
    doc.mnuFileNew_Click();
    const QByteArray before = readBytes(path("plan.tpl"));
    doc.mInfo.AllowEditPassword = QStringLiteral("other");

    dialogs.answerFile(path("plan.txt"), 1);
    dialogs.answerMsgBox(vbNo);
    doc.mnuFileSaveAs_Click();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, "\"plan.tpl\" already exists.\r\nDo you want to replace it?");
    EXPECT_EQ(readBytes(path("plan.tpl")), before);
    EXPECT_TRUE(doc.mFileName.isEmpty());

    dialogs.clear();
    dialogs.answerFile(path("plan.txt"), 1);
    dialogs.answerMsgBox(vbYes);
    doc.mnuFileSaveAs_Click();
    EXPECT_EQ(doc.mFileName, path("plan.tpl"));
    EXPECT_FALSE(doc.IsPlanChanged());
    EXPECT_FALSE(QFileInfo::exists(path("plan.txt")));

    // The rich-text export, without a window, writes the plan as it is
    // and leaves the plan's own file and title.
    dialogs.clear();
    dialogs.answerFile(path("plan.tpl"), 2);
    doc.mnuFileSaveAs_Click();
    EXPECT_TRUE(QFileInfo::exists(path("plan.rtf")));
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(doc.mFileName, path("plan.tpl"));
    EXPECT_EQ(doc.mFileTitle, "plan");
}

// Revert asks only for a changed plan and puts the saved copy back.
TEST_F(TestPlanDocumentTest, RevertPutsTheSavedPlanBack)
{
    const QString s1 = writeSequence("s1.tsq", "one", 10, 1);
    TestPlanDocument doc;
    fill(doc, {s1});
    ASSERT_TRUE(doc.SaveTestPlan(path("r.tpl")));
    doc.mnuFileRevert_Click();
    EXPECT_TRUE(dialogs.prompts().empty());

    doc.mSteps[0].Enable = false;
    doc.mInfo.Desc = QStringLiteral("{\\rtf1 changed}");
    dialogs.answerMsgBox(vbNo);
    doc.mnuFileRevert_Click();
    EXPECT_TRUE(doc.IsPlanChanged());
    dialogs.answerMsgBox(vbYes);
    doc.mnuFileRevert_Click();
    EXPECT_FALSE(doc.IsPlanChanged());
    EXPECT_TRUE(doc.mSteps[0].Enable);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_EQ(dialogs.prompts("msgbox")[1].text, "Discard changes to \"r.tpl\"?");
    EXPECT_EQ(dialogs.prompts("msgbox")[1].title, "Revert Test Plan");
}

} // namespace
