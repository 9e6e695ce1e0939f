// The step list's rows and the steps' derived fields without a window: type
// pictures and the link rule, value texts and seconds under both decimal
// signs, the script time, and the figures of a selection; then the step
// clipboard's attachment rule and the test step file.

#include "AppInfo.h"
#include "KivError.h"
#include "LocaleRuns.h"
#include "StepEditing.h"
#include "StepRows.h"
#include "TestEnv.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

using TestSteps::plainStep;
using TestSteps::steadyState;

// Each test starts with an empty program folder of its own, so the step files that
// `StepRows::refresh` leaves can be listed exactly. The folder is a setting shared through
// `AppInfo`, so the fixture hands the previous value back; `TearDown` also runs after a failed
// assertion.
class StepRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before the next line replaces it, otherwise `TearDown` would restore the
        // test folder.
        oldFolder = AppInfo::programFolder();
        AppInfo::setProgramFolder(TestEnv::freshFolder("steprows"));
    }
    void TearDown() override { AppInfo::setProgramFolder(oldFolder); }
    QString oldFolder;
};

// The limit goes into the step's parameter: an upper bound such as "90", a range such as "10-60",
// or by default nothing.
TestStepRecord transient(const QString& limit = QString())
{
    return plainStep(TestStepType::Transient, "Dip", limit);
}

TEST_F(StepRowsTest, PicturesFollowTheTypeAndTheLinkRule)
{
    // `_LINK` marks a step with a further transient hanging below it in the same chain, so the
    // last transient of a chain has none. The link also outweighs the segment count:
    // `steadyState(0)` alone shows "SS", but with transients below it shows "SS_T_LINK". A type
    // outside the known range gets an empty key, which keeps the icon list as long as the step
    // list.
    const struct {
        const char* name;
        QList<TestStepRecord> steps;
        QStringList icons;
    } cases[] = {
        {"linked chain",
         {steadyState(0), plainStep(TestStepType::Timer, "t", "0000:00:01"), transient(), transient(), steadyState(2)},
         {"SS_T_LINK", "TIMER_LINK", "TRANS_LINK", "TRANS", "SS_T"}},
        {"plain steady states", {steadyState(0), steadyState(1), plainStep(TestStepType::Script, "s")},
         {"SS", "SS_T", "SCRIPT"}},
        {"every other type, then a transient",
         {steadyState(1), plainStep(TestStepType::UserPrompt, "p"), plainStep(TestStepType::Meter, "m"),
          plainStep(TestStepType::Control, "c"), plainStep(TestStepType::Visa, "v"),
          plainStep(TestStepType::UserInput, "i"), transient()},
         {"SS_T_LINK", "PROMPT_LINK", "METER_LINK", "CONTROL_LINK", "VISA_LINK", "INPUT_LINK", "TRANS"}},
        {"odd data: a type outside 1-9 and a transient with nothing above",
         {plainStep(TestStepType(42), "odd"), transient(), plainStep(TestStepType(0), "zero")},
         {"", "TRANS", ""}},
    };
    for (const auto& c : cases) {
        TestSequenceDocument doc;
        doc.mSteps = c.steps;
        const QList<StepRow> rows = StepRows::refresh(doc, 0);
        QStringList icons;
        for (const StepRow& r : rows)
            icons << r.iconKey;
        EXPECT_EQ(icons, c.icons) << c.name;
    }
}

TEST_F(StepRowsTest, ValueTextsAndSecondsFollowTheStepAndTheLocale)
{
    // The record fields hold text with a point as decimal sign in both locales; only the displayed
    // value changes its sign.
    TestStepRecord three = steadyState(0);
    three.Form = "3";
    three.Volt = {"120", "121", "122"};
    three.Freq = "60";
    TestStepRecord two = steadyState(0);
    two.Form = "2";
    // 208.25 is exact in binary, so the expected 208.3 fixes that a half is rounded up and not to
    // the even digit. With form "2" only the first voltage is shown, as Vab.
    two.Volt = {"208.25", "0", "0"};
    // The mode decides how the transient below gets its seconds. Mode "0" takes the event time
    // (0.25), mode "2" multiplies time by count (0.5 * 4 = 2), and mode "1" runs until stopped and
    // takes the upper limit of the transient, or -1 when it has none.
    auto base = [](const char* mode, const char* time, const char* count) {
        TestStepRecord s = steadyState(1);
        s.EventMode = mode;
        s.EventTime = time;
        s.EventCount = count;
        return s;
    };
    inBothLocales([&](const QString& dp) {
        // Turns the points of an expected text into the decimal sign of the locale being run. The
        // timer row goes without it, because a timer shows its parameter text unchanged:
        // 0001:02:03.5 is 3600 + 120 + 3.5 = 3723.5 seconds in either locale.
        auto d = [dp](QString t) { return t.replace(u'.', dp); };
        // The table is built inside the lambda because its expected texts depend on `dp`. In the
        // user input row the first line is the preamble and each item gives the text before its
        // first comma; "Lost" stands after the empty line and is dropped. The script row shows the
        // first line without its apostrophes.
        const struct {
            const char* name;
            QList<TestStepRecord> steps;
            int row;
            QString value;
            double seconds;
        } cases[] = {
            {"one phase", {steadyState(0)}, 0, d("V=120.0 F=60.0"), 0},
            {"split phase", {two}, 0, d("Vab=208.3 F=60.0"), 0},
            {"three phases", {three}, 0, d("Va=120.0 Vb=121.0 Vc=122.0 F=60.0"), 0},
            {"one event", {base("0", "0.25", "1"), transient()}, 1, d("0.25 sec"), 0.25},
            {"N events", {base("2", "0.5", "4"), transient()}, 1, d("2.0 sec"), 2},
            {"until stopped, 10 s to 60 s", {base("1", "0", "0"), transient("10-60")}, 1,
             d("Infinite (10.0 - 1:00.0)"), 60},
            {"until stopped, no limit", {base("1", "0", "0"), transient()}, 1, "Infinite", -1},
            {"until stopped, upper only", {base("1", "0", "0"), transient("90")}, 1, d("Infinite (1:30.0)"), 90},
            {"timer", {plainStep(TestStepType::Timer, "t", "0001:02:03.5")}, 0, "0001:02:03.5", 3723.5},
            {"user input: two prompts, an empty line ends the list",
             {plainStep(TestStepType::UserInput, "i", "Enter:\r\nSerial,0,X,\r\nModel,2,A\tB,\r\n\r\nLost,0,,")}, 0,
             "Serial,Model", 0},
            {"script", {plainStep(TestStepType::Script, "s", "'It's a 'test'\r\nPublic Const kScriptTime = 12.5")}, 0,
             "Its a test", 12.5},
            {"script time not a number", {plainStep(TestStepType::Script, "s", "x\r\nkScriptTime = soon")}, 0, "x", 0},
            {"prompt on one line", {plainStep(TestStepType::UserPrompt, "p", "Connect\tthe\r\nload")}, 0,
             "Connect the load", 0},
        };
        for (const auto& c : cases) {
            TestSequenceDocument doc;
            doc.mSteps = c.steps;
            const QList<StepRow> rows = StepRows::refresh(doc, 0);
            EXPECT_EQ(rows[c.row].value, c.value) << c.name;
            // `refresh` returns the rows but writes the seconds into the document's own steps, so
            // they are read from there.
            EXPECT_DOUBLE_EQ(doc.mSteps[c.row].Seconds, c.seconds) << c.name;
        }
    });
}

TEST_F(StepRowsTest, ATransientTakesItsBaseStepAndItsMarks)
{
    TestSequenceDocument doc;
    // The timer and the first transient stand between the last transient and its program, so the
    // base step has to be found by looking past both of them.
    doc.mSteps = {steadyState(1), plainStep(TestStepType::Timer, "t", "0000:00:05"), transient(), transient()};
    doc.mSteps[0].ModCrc = 777;
    // The plan step becomes the prefix of the row numbers, giving 3.1 to 3.4.
    doc.mPlanStep = 3;
    const QList<StepRow> rows = StepRows::refresh(doc, 0);
    EXPECT_EQ(doc.mSteps[2].BaseStep, 0);
    EXPECT_EQ(doc.mSteps[3].BaseStep, 0);
    // Only a transient has a base step; the timer keeps -1.
    EXPECT_EQ(doc.mSteps[1].BaseStep, -1);
    EXPECT_EQ(doc.mSteps[3].ModCrc, 777);
    QStringList numbers;
    for (const StepRow& r : rows)
        numbers << r.number;
    EXPECT_EQ(numbers, QStringList({"3.1", "3.2", "3.3", "3.4"}));
    // The step files: one empty file for each program step.
    EXPECT_EQ(QDir(TestSequenceDocument::stepSequenceFolder()).entryList(QDir::Files, QDir::Name),
              QStringList({"Untitled Step 1.fm1", "Untitled Step 3.fm1", "Untitled Step 4.fm1"}));
    EXPECT_EQ(QFileInfo(TestSequenceDocument::stepSequenceFolder() + "/Untitled Step 3.fm1").size(), 0);
    // The last two steps go: their files too.
    doc.mSteps.resize(2);
    // The 4 is the number of steps before the list was cut. With it the files numbered 3 and 4 can
    // be found and removed although the list now ends at 2.
    StepRows::refresh(doc, 4);
    EXPECT_EQ(QDir(TestSequenceDocument::stepSequenceFolder()).entryList(QDir::Files, QDir::Name),
              QStringList({"Untitled Step 1.fm1"}));
}

TEST(StepRows, GetAssignedValueIsAPlainTextSearch)
{
    // The name is matched with its case but not as a whole word, and text between it and the
    // equals sign is passed over: kScriptTimeout therefore yields 20, and a mention in a comment
    // leads on to the 9 of the next line. The value ends at the first blank or line break. Without
    // a value the result is empty.
    const struct {
        const char* text;
        const char* value;
    } cases[] = {
        {"Public Const kScriptTime = 12.5", "12.5"},
        {"Const kScriptTime=7\r\nx = 3", "7"},
        {"kScriptTime =   4 ' seconds", "4"},
        {"' kScriptTime is set below\r\nConst kScriptTime = 9", "9"},
        {"' kScriptTime = 3 (in a comment)", "3"},
        {"Const kScriptTimeout = 20", "20"},
        {"kscripttime = 5", ""},
        {"kScriptTime", ""},
        {"kScriptTime = ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepRows::GetAssignedValue(QString::fromLatin1(c.text), "kScriptTime"), QString::fromLatin1(c.value))
            << c.text;
}

TEST(StepRows, SelectionFiguresCountTheEnabledStepsAndOpenEndedOnes)
{
    auto timer = [](const char* t, bool on = true) {
        TestStepRecord s = plainStep(TestStepType::Timer, "t", t);
        s.Enable = on;
        return s;
    };
    // The steps last 10 + 20 + 30 + 40 + 0 = 100 seconds.
    QList<TestStepRecord> steps{timer("0:0:10"), timer("0:0:20"), timer("0:0:30"), timer("0:0:40"), timer("0:0:0")};
    TestSequenceDocument doc;
    doc.mSteps = steps;
    StepRows::refresh(doc, 0);
    // Positions count from 1 and both ends belong to the selection: 20 + 30 + 40 = 90. The bar is
    // the share of time before the selection in percent, 10 of 100.
    StepRows::StepStatus st = StepRows::UpdateStepStatus(doc.mSteps, 2, 4);
    EXPECT_EQ(st.count, "2 of 5:");
    EXPECT_EQ(st.selection, "2 - 4:");
    EXPECT_DOUBLE_EQ(st.selectionSeconds, 90);
    EXPECT_EQ(st.bar, 10);
    st = StepRows::UpdateStepStatus(doc.mSteps, 1, 1);
    EXPECT_EQ(st.selection, "1:");
    EXPECT_EQ(st.bar, 0);
    // An open-ended step: disabled it counts for nothing, enabled every sum over it is infinite.
    doc.mSteps[1].Parameter = "";
    doc.mSteps[1].Enable = false;
    StepRows::refresh(doc, 5);
    // The second step is disabled and left out: 10 + 30 + 40 + 0 = 80.
    EXPECT_DOUBLE_EQ(StepRows::SumStepTimes(doc.mSteps, 0, 4), 80);
    // No new `refresh` is needed here: the enable mark is read when the sums are made, while the
    // seconds stay as last derived.
    doc.mSteps[1].Enable = true;
    st = StepRows::UpdateStepStatus(doc.mSteps, 3, 4);
    EXPECT_EQ(st.total, "Infinite");
    // The open-ended step lies before the selection 3 - 4, yet the remaining time is infinite as
    // well, and the bar falls back to 0 because no share can be formed.
    EXPECT_EQ(st.remaining, "Infinite");
    EXPECT_EQ(st.before, "Infinite");
    EXPECT_EQ(st.bar, 0);
    EXPECT_EQ(StepRows::allStepsCount(5), "All 5:");
    // The number is named only when there is more than one step.
    EXPECT_EQ(StepRows::allStepsCount(1), "All:");
    EXPECT_EQ(StepRows::allStepsCount(0), "All:");
}

// ---- the clipboard's attachment rule

QString kinds(const QList<TestStepRecord>& steps)
{
    // One letter for each step makes order and kind comparable at a glance: "S" is a steady state
    // with segments, "s" one without, "T" a transient and "x" any other type.
    QString out;
    for (const TestStepRecord& s : steps)
        out += s.isType(TestStepType::SteadyState) ? (s.NumberOfSegments == "0" ? "s" : "S")
               : s.isType(TestStepType::Transient) ? "T"
                                                     : "x";
    return out;
}

TEST(StepEditing, PasteAndDeleteKeepTransientStepsAttached)
{
    const TestStepRecord S = steadyState(1), s = steadyState(0), T = transient(), x = plainStep(TestStepType::Timer, "w");
    // `at` is the index, from 0, where the clip goes in, and `inserted` counts the clip steps that
    // stayed. The nearest steady state above decides whether a transient may stay: in the last row
    // "s" stands between "S" and "T", so the transient goes and 2 of the 3 clip steps remain.
    const struct {
        const char* name;
        QList<TestStepRecord> steps, clip;
        int at;
        const char* after;
        int inserted;
    } pastes[] = {
        {"a program and its transient at the end", {S, x}, {S, T}, 2, "SxST", 2},
        {"a transient below a program without segments", {s, x}, {T}, 2, "sx", 0},
        {"a transient below a program with segments, a timer between", {S, x}, {T}, 2, "SxT", 1},
        {"before the first step", {S, x}, {x, x}, 0, "xxSx", 2},
        {"a program without segments cuts off the transients after it", {S}, {s, T, x}, 1, "Ssx", 2},
    };
    for (const auto& c : pastes) {
        // `pasteSteps` edits the list in place, so it works on a copy of the constant table row.
        QList<TestStepRecord> steps = c.steps;
        EXPECT_EQ(StepEditing::pasteSteps(steps, c.clip, c.at), c.inserted) << c.name;
        EXPECT_EQ(kinds(steps), c.after) << c.name;
    }
    // `first` and `last` are indexes from 0 and both are deleted. The check afterwards covers the
    // whole list, not just the gap: in the third row, removing "x" leaves T s T S T, where the
    // first transient has nothing above it and the second only a program without segments, so
    // "sST" remains.
    const struct {
        const char* name;
        QList<TestStepRecord> steps;
        int first, last;
        const char* after;
    } deletes[] = {
        {"the program a transient hangs on", {S, T, x}, 0, 0, "x"},
        {"another program with segments above takes the transient", {S, x, S, T}, 2, 2, "SxT"},
        {"every unattached transient goes, wherever it stands", {T, x, s, T, S, T}, 1, 1, "sST"},
        {"everything", {S, T}, 0, 1, ""},
    };
    for (const auto& c : deletes) {
        QList<TestStepRecord> steps = c.steps;
        StepEditing::deleteSteps(steps, c.first, c.last);
        EXPECT_EQ(kinds(steps), c.after) << c.name;
    }
}

TEST(StepEditing, CopiesLeaveTheResultBehind)
{
    TestStepRecord s = plainStep(TestStepType::Timer, "w");
    s.Result.Code = 4;
    s.Result.IconKey = "PASS";
    s.Result.Title = "Done";
    s.Result.Rtf = "{\\rtf1 ok}";
    const QList<TestStepRecord> copy = StepEditing::copySteps({s}, 0, 0);
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy[0].Result.Code, 0);
    EXPECT_TRUE(copy[0].Result.IconKey.isEmpty());
    EXPECT_TRUE(copy[0].Result.Title.isEmpty());
    // The Rtf text is the exception: it goes along with the copy, while code, picture and title
    // are reset.
    EXPECT_EQ(copy[0].Result.Rtf, s.Result.Rtf);
}

// ---- test step files

TEST(StepEditing, TestStepFilesReadBackAsWritten)
{
    TestStepRecord timer = plainStep(TestStepType::Timer, "Timer", "0000:01:00");
    timer.Comment = "Simple delay";
    // The lines are step number, enable mark, type, description, comment and parameter. The
    // parameter comes last and gets no closing line break, so it may contain line breaks of its
    // own without upsetting the lines before it.
    EXPECT_EQ(StepEditing::testStepFile(timer, 4), QByteArray("4\r\n1\r\n3\r\nTimer\r\nSimple delay\r\n0000:01:00"));

    // These parameters would change if the reader trimmed or split them: one begins with a line
    // break, one ends with one. An unknown type number has to survive the round trip too.
    const struct {
        const char* name;
        TestStepRecord step;
    } cases[] = {
        {"three parameter lines", plainStep(TestStepType::Visa, "VISA", "a\r\nb\r\nc")},
        {"an empty preamble", plainStep(TestStepType::UserInput, "Input", "\r\nSerial,0,X,\r\nModel,0,Y,")},
        {"a trailing line break", plainStep(TestStepType::Control, "Control", "CSC,Off\r\n")},
        {"no parameter, disabled", [] {
             TestStepRecord s = plainStep(TestStepType::Meter, QString::fromUtf8("Meter \xc3\xa9"));
             s.Enable = false;
             return s;
         }()},
        {"an unknown type", plainStep(TestStepType(42), "Odd", "p")},
    };
    for (const auto& c : cases) {
        // The step number is not kept in the record that is read back, so the same 7 must be
        // passed again below to get the same bytes.
        const QByteArray bytes = StepEditing::testStepFile(c.step, 7);
        const TestStepRecord back = StepEditing::readTestStepFile(bytes);
        EXPECT_EQ(back.Enable, c.step.Enable) << c.name;
        EXPECT_EQ(back.Type, c.step.Type) << c.name;
        EXPECT_EQ(back.Desc, c.step.Desc) << c.name;
        EXPECT_EQ(back.Parameter, c.step.Parameter) << c.name;
        EXPECT_EQ(back.NumberOfSegments, "0") << c.name;
        EXPECT_EQ(StepEditing::testStepFile(back, 7), bytes) << c.name << ": the same bytes again";
    }
    // Line breaks in the description and comment become blanks.
    TestStepRecord broken = plainStep(TestStepType::Timer, "two\r\nlines", "0000:00:01");
    broken.Comment = "a\nb";
    // An unreplaced break in the description would push the comment and the parameter one line
    // down, and the parameter would be read from the wrong place. A "\r\n" pair counts as one
    // break and gives one blank.
    const TestStepRecord back = StepEditing::readTestStepFile(StepEditing::testStepFile(broken, 1));
    EXPECT_EQ(back.Desc, "two lines");
    EXPECT_EQ(back.Comment, "a b");
    EXPECT_EQ(back.Parameter, "0000:00:01");
}

TEST(StepEditing, WhatIsNoTestStepFileIsRefused)
{
    // The rows with a bad enable mark, a bad type or a steady state have all their line ends, so
    // only the named field can be the reason for refusal. The steady state row is well formed and
    // is refused for its type alone. The binary row states its length because the text would
    // otherwise end at the first zero byte.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"three lines", "1\r\n1\r\n3"},
        {"four lines", "1\r\n1\r\n3\r\nTimer\r\n"},
        {"binary", QByteArray("SQLite format 3\0\x10\x00\x01\x01", 21)},
        {"enable not a number", "1\r\nyes\r\n3\r\nT\r\nC\r\n"},
        {"type not a number", "1\r\n1\r\nTimer\r\nT\r\nC\r\n"},
        {"a steady state step", "1\r\n1\r\n1\r\nSS\r\nC\r\n"},
        {"empty", ""},
    };
    for (const auto& c : cases)
        EXPECT_THROW(StepEditing::readTestStepFile(c.bytes), KivError) << c.name;
}

TEST(StepEditing, TheOfferedExportNameIsAFileName)
{
    // Each unsuitable character becomes one underscore, so "../" gives three. Dots are replaced as
    // well as slashes, which leaves no path part in the name.
    const struct {
        TestStepRecord step;
        const char* name;
    } cases[] = {
        {steadyState(0), "Seq Step 3"},
        {plainStep(TestStepType::Timer, "Wait"), "Seq Step 3 - Wait"},
        {plainStep(TestStepType::Timer, "../up/and\\out"), "Seq Step 3 - ___up_and_out"},
        {plainStep(TestStepType::Timer, "a:b*c?\"<>|"), "Seq Step 3 - a_b_c_____"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepEditing::defaultExportName("Seq", 3, c.step), QString::fromLatin1(c.name));
}

TEST(StepEditing, UserInputItemsAreDeletedAndExportedByNumber)
{
    const QString text = QStringLiteral("Pre\r\nName,0,,Who\r\nOk,1,Off,\r\nPick,2,A\tA\tB,");
    // Items count from 1, as the preamble line is not an item. Deleting the last one also takes
    // the line break before it. A null `left` means that the number fits no item and the text must
    // come back unchanged.
    const struct {
        int item;
        const char* left;
    } deletes[] = {
        {1, "Pre\r\nOk,1,Off,\r\nPick,2,A\tA\tB,"},
        {3, "Pre\r\nName,0,,Who\r\nOk,1,Off,"},
        {0, nullptr},
        {4, nullptr},
        {-1, nullptr},
    };
    for (const auto& d : deletes)
        EXPECT_EQ(StepEditing::deleteUserInputItem(text, d.item), d.left ? QString::fromLatin1(d.left) : text) << d.item;

    const QString folder = TestEnv::freshFolder("userinput-export");
    const QString path = folder + "/User Input.txt";
    // The added character ends up in item 3, the one exported. It is expected as the single byte
    // E9, not as the two bytes of UTF-8, and the line is closed with "\r\n".
    StepEditing::exportUserInputItem(path, text + QStringLiteral("\x00e9"), 3);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Pick,2,A\tA\tB,\xe9\r\n"));
    // The same `QFile` is opened again in the loop, which fails while it is still open.
    f.close();
    // No item chosen, or a file that cannot be written: nothing is written
    // and the old file stays.
    for (const auto& [target, item] : {std::pair{path, 0}, std::pair{path, 9}, std::pair{folder + "/no/such/x.txt", 1}}) {
        // The last pair names a valid item, so there only the missing folder can cause the error.
        EXPECT_THROW(StepEditing::exportUserInputItem(target, text, item), KivError) << item;
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("Pick,2,A\tA\tB,\xe9\r\n"));
        f.close();
    }
}

} // namespace
