// The File commands and their prompts, the step output sequence files, the
// sequence limits and the rich-text export.

#include "TestSequenceDocument.h"
#include "TsqCraft.h"
#include "TsqFixture.h"

#include "AppInfo.h"
#include "AsPlainUser.h"
#include "KivError.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace TsqFixture;

namespace {

// Every test here gets a fixture of its own with a fresh program folder, so step files and saved
// sequences of one test cannot show up in the next. The test sets up a document bound to host,
// queues the answers the user would give in dialogs, and then runs the command. Answers have to be
// queued before the command that asks. Afterwards the test looks at the document, the files on
// disk, the recorded prompts and the calls the host received.
class TsqCommandsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        folder = TestEnv::freshFolder("tsqcommands");
        // Has to come before a document is created or stepSequenceFolder() is asked, so that the
        // tests work in the fresh folder and not in one left by an earlier test.
        AppInfo::setProgramFolder(folder);
        QDir(folder).mkpath("Temp");
        QDir(folder).mkpath("Output Sequences/Test Steps");
        Database::setPasswordHashCost(1, 8192);
    }
    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    // Sorted by name, so that the tests can compare the whole folder with a fixed list. A file
    // left behind then fails the comparison just as a missing one does.
    QStringList stepFiles() const
    {
        return QDir(TestSequenceDocument::stepSequenceFolder()).entryList(QDir::Files, QDir::Name);
    }
    // Prompts add up over a test, so the size of this list tells how many questions have been
    // asked since the test began, and an unchanged size shows that a command asked nothing.
    std::vector<QString> titles(const QString& kind = "msgbox") const
    {
        std::vector<QString> t;
        for (const auto& p : dialogs.prompts(kind))
            t.push_back(p.title);
        return t;
    }

    QString folder;
    ScriptedDialogService dialogs;
    RecordingHost host;
};

// Follows the files on disk through three changes of the step list. RefreshStepLinks() has to be
// called after each change, because the tests edit mSteps directly.
TEST_F(TsqCommandsTest, StepFilesFollowTheStepsAndTheirForm)
{
    TestSequenceDocument doc(&host);
    doc.CreateScratchSequence();
    doc.mSteps = {steadyState(1, 1), plainStep(TestStepType::Transient, "Transient"),
                  plainStep(TestStepType::Timer, "Wait")};
    doc.RefreshStepLinks();
    EXPECT_EQ(stepFiles(), QStringList({"Untitled Step 1.fm1", "Untitled Step 2.fm1"}));
    // The Transient step gets a file of its own and links to the Steady State step before it.
    // BaseStep counts from 0 while the file names count from 1, so "Step 2" has BaseStep 0, the
    // step shown as 1. The Timer has neither file nor base.
    EXPECT_EQ(doc.mSteps[1].BaseStep, 0);
    EXPECT_EQ(doc.mSteps[2].BaseStep, -1);

    // Only the Steady State step is edited, yet both files change to .fm3: a Transient step takes
    // the form of its base step. The .fm1 files must be gone as well.
    doc.mSteps[0].Form = "3";
    doc.RefreshStepLinks();
    EXPECT_EQ(stepFiles(), QStringList({"Untitled Step 1.fm3", "Untitled Step 2.fm3"}));

    // Step 2 becomes a Timer while step 3 becomes a Steady State step.
    doc.mSteps[1] = plainStep(TestStepType::Timer, "Wait");
    // Both changes are made before one refresh, so it has to drop the file of step 2 and create
    // that of step 3 in the same pass. The new step brings its own form, hence .fm1 beside .fm3.
    doc.mSteps[2] = steadyState(0, 1);
    doc.RefreshStepLinks();
    EXPECT_EQ(stepFiles(), QStringList({"Untitled Step 1.fm3", "Untitled Step 3.fm1"}));

    // No discards the steps, and their files go with them. The host is told too, with the folder's
    // closing slash, so that its file list can drop the entries.
    dialogs.answerMsgBox(vbNo);
    doc.mnuFileNew_Click();
    EXPECT_TRUE(stepFiles().isEmpty());
    EXPECT_TRUE(host.calls.contains("fileListDeleteItem " + TestSequenceDocument::stepSequenceFolder() + "/"));
}

TEST_F(TsqCommandsTest, StepFilePathsMapBackToSteps)
{
    TestSequenceDocument doc(&host);
    doc.CreateScratchSequence();
    doc.mSteps = {steadyState(1, 1), plainStep(TestStepType::Transient, "Transient"),
                  plainStep(TestStepType::Timer, "Wait")};
    // Eight more Timers bring the list to 11 steps, which makes "Step 12" below the first number
    // past the end.
    for (int i = 3; i < 11; ++i)
        doc.mSteps.append(plainStep(TestStepType::Timer, "t"));
    doc.RefreshStepLinks();
    const QString dir = TestSequenceDocument::stepSequenceFolder() + "/";
    // The number in the name decides, less one: "Step 2" gives index 1. Folder, title and form do
    // not matter, as "/elsewhere/Other Step 2.fm2" shows. Step 3 is a Timer without a file, so it
    // gives -1, as do a number past the end, 0, a missing number and a name of another pattern.
    struct Case {
        QString path;
        int step;
    } cases[] = {
        {dir + "Untitled Step 2.fm1", 1}, {dir + "Untitled Step 1.fm1", 0}, {dir + "Untitled Step 3.fm1", -1},
        {dir + "Untitled Step 12.fm1", -1}, {dir + "readme.txt", -1},     {"/elsewhere/Other Step 2.fm2", 1},
        {dir + "Untitled Step .fm1", -1},   {dir + "Untitled Step 0.fm1", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.OutputSeqPathToStep(c.path), c.step) << c.path.toStdString();

    qint16 crc = 0;
    QString comment = "unchanged";
    doc.mSteps[1].Comment = "Dip";
    EXPECT_EQ(doc.GetBrowserInfo(dir + "Untitled Step 2.fm1", crc, comment), 2);
    EXPECT_EQ(comment, "Transient of Step 1 - Dip");
    // A Transient step runs on the program of its base step, so the CRC reported for step 2 is the
    // modified CRC of step 1.
    EXPECT_EQ(crc, doc.mSteps[0].ModCrc);
    // Without a comment of its own the step is described without the " - " separator.
    doc.mSteps[1].Comment.clear();
    doc.GetBrowserInfo(dir + "Untitled Step 2.fm1", crc, comment);
    EXPECT_EQ(comment, "Transient of Step 1");
    // Filled again so that the next check can tell an untouched output from one that was cleared:
    // a path that maps to no step leaves comment as it was.
    comment = "unchanged";
    EXPECT_EQ(doc.GetBrowserInfo(dir + "Untitled Step 3.fm1", crc, comment), -1);
    EXPECT_EQ(comment, "unchanged");

    // Without a scratch database nothing maps.
    doc.mScratchDb.close();
    EXPECT_EQ(doc.OutputSeqPathToStep(dir + "Untitled Step 1.fm1"), -1);
}

TEST_F(TsqCommandsTest, LimitsComeFromTheControllerAndAreChecked)
{
    // The ranges bound what is valid, while the limits themselves come from the session. That is
    // why the upper frequency limit below is 65.00 and not 1000.00.
    host.freqRange = TestSequenceHost::Range{45, 1000};
    host.voltRange = TestSequenceHost::Range{0, 300};
    TestSequenceDocument doc(&host);
    doc.RefreshLimits(false);
    EXPECT_EQ(doc.FreqLimMin(), "45.00");
    EXPECT_EQ(doc.FreqLimMax(), "65.00");
    EXPECT_EQ(doc.VoltLimMin(), "0.00");
    EXPECT_EQ(doc.VoltLimMax(), "300.00");
    // The stored text holds lower and upper frequency, then lower and upper voltage, with two
    // decimals each. Value, Range and Invalid keep the same order.
    EXPECT_EQ(doc.mInfo.Limits, "45.00,65.00,0.00,300.00");
    EXPECT_TRUE(doc.mLimits.Tag.isEmpty());
    EXPECT_EQ(doc.mLimits.Range, (std::array<QString, 4>{"45.00-1000.00 Hz", "45.00-1000.00 Hz", "0.00-300.00 Vrms",
                                                          "0.00-300.00 Vrms"}));
    // Redrawing the step rows depends on the argument: false leaves them alone, and the calls with
    // true below ask the host for it.
    EXPECT_FALSE(host.calls.contains("refreshStepRows"));

    struct Case {
        QStringList session;
        // With 60 to 50 the upper limit is marked, not the lower one. 40 lies below the range's
        // 45, while 1000 sits exactly on its end and is valid. 300.01 is just past 300. The last
        // row is valid and follows an invalid one on the same document, so it also shows that old
        // marks are cleared.
        std::array<bool, 4> invalid;
    } cases[] = {
        {{"60", "50", "0", "300"}, {false, true, false, false}},
        {{"40", "1000", "0", "300"}, {true, false, false, false}},
        {{"45", "1000", "0", "300.01"}, {false, false, false, true}},
        {{"45.5", "1000", "0", "300"}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        host.limits = c.session;
        doc.RefreshLimits(true);
        EXPECT_EQ(doc.mLimits.Invalid, c.invalid) << c.session.join(',').toStdString();
        const bool any = c.invalid != std::array<bool, 4>{};
        EXPECT_EQ(doc.mLimits.Tag, any ? "INVALID" : "");
    }
    EXPECT_EQ(doc.FreqLimMin(), "45.50");
    EXPECT_TRUE(host.calls.contains("refreshStepRows"));
    {
        // A German locale writes decimals with a comma, which is also what separates the four
        // limits. The text must keep the point, or it would no longer split into four numbers.
        ScopedLocale de("de_DE");
        host.limits = {"45.5", "65", "0", "300"};
        doc.RefreshLimits(false);
        EXPECT_EQ(doc.mInfo.Limits, "45.50,65.00,0.00,300.00");
    }
    // A limit that is not a number stops the refresh with an error and is not taken as 0.
    host.limits = {"45", "x", "0", "300"};
    EXPECT_THROW(doc.RefreshLimits(false), KivError);

    // No controller: no ranges, and no limits are nothing to mark.
    host.freqRange.reset();
    host.voltRange.reset();
    doc.CheckLimitsTable(QString(), false);
    EXPECT_EQ(doc.mLimits.Value, (std::array<QString, 4>{}));
    EXPECT_EQ(doc.mLimits.Range, (std::array<QString, 4>{}));
    EXPECT_EQ(doc.mLimits.Invalid, (std::array<bool, 4>{}));
    EXPECT_TRUE(doc.mLimits.Tag.isEmpty());
}

TEST_F(TsqCommandsTest, NewWithoutAControllerShowsNoLimits)
{
    TestSequenceDocument doc(&host);
    // Sets limits first, so that the empty ones after New must come from New itself. It also makes
    // the header differ from the saved copy, which is why an answer is queued.
    doc.CheckLimitsTable("45,65,0,300", false);
    host.limits.clear();
    dialogs.answerMsgBox(vbNo);
    doc.mnuFileNew_Click();
    // Four empty limits keep their three separators. The saved header is given the same text, so
    // the new sequence does not count as changed.
    EXPECT_EQ(doc.mInfo.Limits, ",,,");
    EXPECT_TRUE(doc.mLimits.Tag.isEmpty());
    EXPECT_FALSE(doc.IsSequenceChanged());
}

TEST_F(TsqCommandsTest, NewAsksFirstAndStartsFromTheDefaults)
{
    TestSequenceDocument doc(&host);
    doc.mSteps = {plainStep(TestStepType::Timer, "Wait")};
    doc.mInfo.PartNumber = "PN";
    doc.mPlanName = "Plan";
    doc.mPlanStep = 2;

    // Cancel comes first on the same document, so the second New still finds the step and has to
    // ask again; the two titles checked at the end count both questions.
    dialogs.answerMsgBox(vbCancel);
    doc.mnuFileNew_Click();
    EXPECT_EQ(doc.mSteps.size(), 1) << "Cancel keeps everything";

    dialogs.answerMsgBox(vbNo);
    doc.mnuFileNew_Click();
    EXPECT_TRUE(doc.mSteps.isEmpty());
    EXPECT_EQ(doc.mInfo.Limits, "45.00,65.00,0.00,300.00");
    EXPECT_EQ(doc.mInfo.ProgramList, "90-99");
    EXPECT_TRUE(doc.mInfo.PartNumber.isEmpty());
    EXPECT_EQ(doc.mFileTitle, "Untitled");
    EXPECT_TRUE(doc.mPlanName.isEmpty());
    // -1 stands for no plan step, just as an empty name stands for no plan.
    EXPECT_EQ(doc.mPlanStep, -1);
    EXPECT_FALSE(doc.IsSequenceChanged());
    EXPECT_TRUE(doc.mScratchDb.isOpen());
    EXPECT_EQ(host.caption(), "Test Sequence - SIM::KIV-7 - Untitled.tsq");
    EXPECT_EQ(titles(), (std::vector<QString>{"Save Test Sequence", "Save Test Sequence"}));
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, "Save changes to \"Untitled.tsq\"?");
}

// A Yes that does not end in a saved sequence file must count as Cancel, or the command that asked
// would go on and drop the work. The first part asks directly, the second runs the three commands
// that depend on the answer.
TEST_F(TsqCommandsTest, YesWhoseSaveDoesNotHappenKeepsTheSequence)
{
    TsqCraft::write(path("keep.tsq"), {steadyState(0, 1)});
    struct Case {
        const char* what;
        bool hasFile;
        // Gets the fixture passed in because the table is built before the loop, while the answer
        // has to be queued after the one for the question.
        std::function<void(TsqCommandsTest&)> arrange;
    };
    // The 2 picks the second filter, Rich Text. An export holds no sequence that could be opened
    // again, so it does not count as a save and the result is still vbCancel.
    const std::vector<Case> cases = {
        {"Save As cancelled", false, [](TsqCommandsTest& t) { t.dialogs.answerFile(std::nullopt); }},
        {"Save As to rich text", false,
         [](TsqCommandsTest& t) { t.dialogs.answerFile(t.path("export.tsq"), 2); }},
        {"write fails", true, [](TsqCommandsTest&) {
             TestSequenceDocument::setBeforeReplaceHook([] { throw KivError(DbErr::FileError, "t", "Disk full."); });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSequenceDocument doc(&host);
        if (c.hasFile) {
            ASSERT_EQ(doc.OpenTestSequence(path("keep.tsq")), 0);
        }
        // Makes the sequence differ from its saved copy; without a change there would be no
        // question to answer.
        doc.mSteps.append(plainStep(TestStepType::Timer, "new work"));
        const QList<TestStepRecord> steps = doc.mSteps;
        dialogs.answerMsgBox(vbYes);
        c.arrange(*this);
        EXPECT_EQ(doc.PromptSaveSequence(), vbCancel);
        // The hook is static and outlives the document, so it has to be taken off again or later
        // saves would fail as well.
        TestSequenceDocument::setBeforeReplaceHook(nullptr);

        // And so New, Open and the close stop.
        for (int round = 0; round < 3; ++round) {
            // Each question uses up an answer, so every round queues its own. The hook was taken
            // off above and after each round, so it is set anew too.
            dialogs.answerMsgBox(vbYes);
            if (c.hasFile)
                TestSequenceDocument::setBeforeReplaceHook([] { throw KivError(DbErr::FileError, "t", "Disk full."); });
            else
                dialogs.answerFile(std::nullopt);
            int cancel = 0;
            if (round == 0)
                doc.mnuFileNew_Click();
            else if (round == 1)
                doc.FileOpen(path("keep.tsq"));
            else
                doc.Form_QueryUnload(cancel, 1);
            TestSequenceDocument::setBeforeReplaceHook(nullptr);
            EXPECT_EQ(doc.mSteps, steps) << "round " << round;
            // New and Open have no cancel argument. For them the unchanged steps are the proof
            // that they stopped.
            if (round == 2) {
                EXPECT_EQ(cancel, 1);
            }
        }
        doc.mDb.close();
    }
}

TEST_F(TsqCommandsTest, YesSavesAndTheCommandGoesOn)
{
    TestSequenceDocument doc(&host);
    doc.mSteps = {steadyState(0, 1)};
    dialogs.answerMsgBox(vbYes);
    dialogs.answerFile(path("saved.tsq"));
    // Finding the file afterwards with the steps gone shows the order: the save comes first, and
    // only then does New empty the sequence.
    doc.mnuFileNew_Click();
    EXPECT_TRUE(doc.mSteps.isEmpty());
    EXPECT_TRUE(QFile::exists(path("saved.tsq")));
    EXPECT_EQ(dialogs.lastFileRequest().title, "Save Test Sequence:");
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Test Sequence (*.tsq)|*.tsq|Rich Text (*.rtf)|*.rtf");
    EXPECT_EQ(dialogs.lastFileRequest().fileName, "Untitled");
}

TEST_F(TsqCommandsTest, ClosingTheProgramAsksBeforeItDropsChanges)
{
    TestSequenceDocument doc(&host);
    doc.mSteps = {plainStep(TestStepType::Timer, "Wait")};
    int cancel = 0;
    dialogs.answerMsgBox(vbCancel);
    // The second argument gives the reason for the close: 1 is used here for the end of the
    // program, 0 in the next test for the user closing the window.
    doc.Form_QueryUnload(cancel, 1);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(doc.mSteps.size(), 1);

    // Set back to 0 because the call reports a refusal by setting it to 1; the 1 left from the
    // Cancel round would hide the result.
    cancel = 0;
    dialogs.answerMsgBox(vbNo);
    doc.Form_QueryUnload(cancel, 1);
    EXPECT_EQ(cancel, 0);
    EXPECT_TRUE(doc.mSteps.isEmpty());
    EXPECT_EQ(titles().size(), 2u);

    // Nothing unsaved: no question.
    cancel = 0;
    doc.Form_QueryUnload(cancel, 1);
    EXPECT_EQ(titles().size(), 2u);
}

TEST_F(TsqCommandsTest, TheUsersCloseHidesAndKeepsTheSequence)
{
    TestSequenceDocument doc(&host);
    doc.mSteps = {plainStep(TestStepType::Timer, "Wait")};
    int cancel = 0;
    dialogs.answerMsgBox(vbNo);
    doc.Form_QueryUnload(cancel, 0);
    // Here cancel is 1 although the answer was No: the window is hidden and not unloaded, and the
    // unsaved step stays in the document.
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(doc.mSteps.size(), 1);
    EXPECT_TRUE(host.calls.contains("hideWindow"));

    // Under a plan, No goes back to the saved copy.
    doc.mPlanName = "Plan";
    dialogs.answerMsgBox(vbNo);
    doc.Form_QueryUnload(cancel, 0);
    // The step was set directly and never stored, so the saved copy still has no steps, and going
    // back to it empties the list.
    EXPECT_TRUE(doc.mSteps.isEmpty());

    // During a run nothing closes.
    doc.mRunState = 2;
    // No answer is queued here: the run state alone refuses the close, before there is anything to
    // ask.
    cancel = 0;
    doc.Form_QueryUnload(cancel, -1);
    EXPECT_EQ(cancel, 1);
}

TEST_F(TsqCommandsTest, EmptyingKeepsThePreviousHeaderButTheObjective)
{
    TsqCraft::Options o;
    // Puts values into the file's header that differ from the defaults, so that the checks below
    // can tell a kept header from a reset one.
    o.info = [](auto& r) { r["Report Template"] = "Basic"; r["Program List"] = "1-5"; };
    TsqCraft::write(path("a.tsq"), {steadyState(0, 1)}, o);
    TestSequenceDocument doc(&host);
    ASSERT_EQ(doc.OpenTestSequence(path("a.tsq")), 0);
    int cancel = 0;
    doc.Form_QueryUnload(cancel, -1);
    EXPECT_EQ(cancel, 0);
    EXPECT_TRUE(doc.mSteps.isEmpty());
    EXPECT_TRUE(doc.mFilePath.isEmpty());
    EXPECT_FALSE(doc.mDb.isOpen());
    EXPECT_EQ(doc.mInfo.ReportTemplate, "Basic");
    EXPECT_EQ(doc.mInfo.ProgramList, "1-5");
    // The objective is the one header item that is not carried over. The header that remains is
    // also the new saved one, so the emptied document counts as unchanged.
    EXPECT_NE(doc.mInfo.Desc, "{\\rtf1 Objective}");
    EXPECT_FALSE(doc.IsSequenceChanged());
}

TEST_F(TsqCommandsTest, OpenFileForAPlan)
{
    TsqCraft::write(path("a.tsq"), {steadyState(0, 1), plainStep(TestStepType::Timer, "Wait")});
    TestSequenceDocument doc(&host);
    ASSERT_EQ(doc.OpenFile(path("a.tsq"), true, "", -1, ""), 0);
    EXPECT_EQ(doc.stepNumberText(1), "2");
    doc.mSteps[1].Comment = "unsaved";
    // Same file and same plan name, but plan step 3: nothing is closed or read, so the unsaved
    // comment survives, and the numbers become 3.1 and 3.2 where they were 1 and 2.
    ASSERT_EQ(doc.OpenFile(path("a.tsq"), true, "", 3, ""), 0);
    EXPECT_EQ(doc.stepNumberText(0), "3.1");
    EXPECT_EQ(doc.stepNumberText(1), "3.2");
    EXPECT_EQ(doc.mSteps[1].Comment, "unsaved") << "the open file is not read again";

    // Another plan: the close asks first; Cancel gives -12.
    dialogs.answerMsgBox(vbCancel);
    // The plan name differs this time, so the open file has to be closed first, and the comment
    // edited above makes that close ask.
    EXPECT_EQ(doc.OpenFile(path("a.tsq"), true, "Plan", 2, "T"), -12);
    EXPECT_EQ(doc.mSteps.size(), 2);

    dialogs.answerMsgBox(vbNo);
    // An empty path under a plan is no error: the old sequence is closed, the window hidden and
    // the plan still taken over. A path that does not exist gives a code other than 0.
    EXPECT_EQ(doc.OpenFile("", true, "Plan", 2, "T"), 0);
    EXPECT_TRUE(host.calls.contains("hideWindow"));
    EXPECT_EQ(doc.TestPlanName(), "Plan");

    EXPECT_NE(doc.OpenFile(path("missing.tsq"), true, "Plan", 2, "T"), 0);
}

TEST_F(TsqCommandsTest, OpenThroughTheDialogAndRevert)
{
    TsqCraft::write(path("a.tsq"), {steadyState(0, 1)});
    TestSequenceDocument doc(&host);
    dialogs.answerFile(std::nullopt);
    doc.mnuFileOpen_Click();
    EXPECT_TRUE(doc.mFilePath.isEmpty()) << "a cancelled dialog does nothing";
    EXPECT_EQ(dialogs.lastFileRequest().title, "Open Test Sequence:");
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Test Sequence (*.tsq)|*.tsq");

    dialogs.answerFile(path("a.tsq"));
    doc.mnuFileOpen_Click();
    ASSERT_EQ(doc.mFilePath, path("a.tsq"));
    doc.mSteps[0].Comment = "edited";
    // No must leave the edit in place and Yes must bring back "nominal", the comment from before
    // the edit.
    dialogs.answerMsgBox(vbNo);
    doc.mnuFileRevert_Click();
    EXPECT_EQ(doc.mSteps[0].Comment, "edited");
    dialogs.answerMsgBox(vbYes);
    doc.mnuFileRevert_Click();
    EXPECT_EQ(doc.mSteps[0].Comment, "nominal");
    EXPECT_EQ(dialogs.prompts("msgbox").back().text, "Discard changes to \"a.tsq\"?");
    EXPECT_EQ(dialogs.prompts("msgbox").back().title, "Revert Test Sequence");
}

TEST_F(TsqCommandsTest, RichTextExport)
{
    TestSequenceDocument doc(&host);
    TestStepRecord off = plainStep(TestStepType::Timer, "Wait");
    off.Enable = false;
    doc.mSteps = {steadyState(0, 1), off};
    doc.mSteps[0].Summary = "{\\rtf1\\ansi V=120.0 F=60.0\\par}";
    doc.mInfo.Desc = "{\\rtf1\\ansi Check the unit.\\par}";
    // The name ends in .tsq, but filter 2 decides: the file is written as export.rtf.
    dialogs.answerFile(path("out/export.tsq"), 2);
    // The folder has to exist before the save, since the export does not create it; the next test
    // relies on that.
    QDir(folder).mkpath("out");
    doc.mnuFileSaveAs_Click();
    QFile f(path("out/export.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // Besides the texts this looks for the RTF control words of the page margins, given in twips
    // (432 is 0.3 inch, 720 is 0.5 inch), and for an embedded PNG picture.
    for (const char* text : {" Test Sequence [Untitled]", "Objective:", "Check the unit.", "Step 1 - ", "Step 2 - ",
                             "Wait (Disabled)", "V=120.0 F=60.0", "\\margr432", "\\margl720", "\\pngblip"})
        EXPECT_TRUE(rtf.contains(text)) << text;
    EXPECT_FALSE(rtf.contains("Steady State (Disabled)"));
    EXPECT_TRUE(doc.mFilePath.isEmpty()) << "the export is not the sequence's file";
    EXPECT_EQ(doc.mFileTitle, "Untitled");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST_F(TsqCommandsTest, RichTextExportThatCannotBeWritten)
{
    TestSequenceDocument doc(&host);
    // The failure is reported twice: by the return value for the caller and by one message for the
    // user, which names the file without its folder.
    EXPECT_FALSE(doc.SaveTestSequenceRTF(path("no such folder/x.rtf")));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, "Error saving test sequence \"x.rtf\".\r\nFile busy or in use.");
}

} // namespace
