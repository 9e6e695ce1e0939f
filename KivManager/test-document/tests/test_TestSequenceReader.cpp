// Reading ".tsq" files: header, steps, step programs, waveforms, failures,
// and importing output sequence files into steps.

#include "TestSequenceDocument.h"
#include "TsqCraft.h"
#include "TsqFixture.h"

#include "AppInfo.h"
#include "KivError.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "WaveNumbers.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace TsqFixture;

namespace {

// Fixture for the reading tests. GoogleTest builds a new fixture object for each test, so the
// folder, the recorded dialogs and the host calls of one test never reach the next. Documents get
// a pointer to host, which outlives them because they are locals of the test body.
class TsqReaderTest : public ::testing::Test {
protected:
    // The program folder has to be set before a test asks the document for a path. mkpath also
    // makes the missing "Output Sequences" folder above "Test Steps"; QFile creates no folders, so
    // strayStepFile could not place its file without this step.
    void SetUp() override
    {
        folder = TestEnv::freshFolder("tsqreader");
        AppInfo::setProgramFolder(folder);
        QDir(folder).mkpath("Temp");
        QDir(folder).mkpath("Output Sequences/Test Steps");
        Database::setPasswordHashCost(1, 8192);
    }
    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    // A file in the step folder that a failed or new open must remove.
    QString strayStepFile()
    {
        // Opening for writing is enough to create an empty file. The local QFile closes it on
        // return, so nothing holds the file when the document later has to delete it.
        const QString f = QDir(TestSequenceDocument::stepSequenceFolder()).filePath("Other Step 1.fm1");
        QFile out(f);
        out.open(QIODevice::WriteOnly);
        return f;
    }
    // Two Steady State steps with a Timer between them, so program and waveform data belong to
    // positions 0 and 2 only. The first has 2 segments and 3 waveforms, the last no segments and 1
    // waveform. The blanks around the Timer's texts show which fields are trimmed: Parameter and
    // Comment are, Desc is not.
    static QList<TestStepRecord> threeSteps()
    {
        TestStepRecord t = plainStep(TestStepType::Timer, "Wait  ", "0000:01:00  ");
        t.Comment = "  pause  ";
        return {steadyState(2, 3), t, steadyState(0, 1)};
    }

    QString folder;
    ScriptedDialogService dialogs;
    RecordingHost host;
};

TEST_F(TsqReaderTest, ReadsHeaderStepsProgramsAndWaveforms)
{
    TsqCraft::write(path("seq.tsq"), threeSteps());
    TestSequenceDocument doc(&host);
    // 0 means success. This is an ASSERT because the lines below index into mSteps, which a failed
    // open leaves empty.
    ASSERT_EQ(doc.OpenTestSequence(path("seq.tsq")), 0);
    EXPECT_TRUE(dialogs.prompts().empty());
    EXPECT_EQ(doc.mFilePath, path("seq.tsq"));
    EXPECT_EQ(doc.mFileTitle, "seq");
    EXPECT_EQ(doc.mInfo.Desc, "{\\rtf1 Objective}");
    EXPECT_EQ(doc.mInfo.Version, "1.3");
    EXPECT_TRUE(doc.mInfo.PartNumber.isEmpty()) << "a stored blank reads as empty";
    // One text made of four Info columns, joined by commas in the order lowest frequency, highest
    // frequency, lowest voltage, highest voltage.
    EXPECT_EQ(doc.mInfo.Limits, "45.00,65.00,0.00,300.00");
    ASSERT_EQ(doc.mSteps.size(), 3);

    const TestStepRecord expected0 = steadyState(2, 3);
    const TestStepRecord& s0 = doc.mSteps[0];
    EXPECT_EQ(s0.Freq, "60.0");
    EXPECT_EQ(s0.Waveform, expected0.Waveform);
    EXPECT_EQ(s0.Phas, expected0.Phas);
    // The same checksum is kept twice, as text in Crc and as a number in ModCrc, and the load has
    // to fill both.
    EXPECT_EQ(s0.Crc, "-1234");
    EXPECT_EQ(s0.ModCrc, -1234);
    ASSERT_EQ(s0.Segments.size(), 2);
    // Segment numbers count from 1, so list index 1 holds segment "2". Program is the step's
    // position counted from 0, which ties the segment to the first step.
    EXPECT_EQ(s0.Segments[1].Seg, "2");
    EXPECT_EQ(s0.Segments[1].Vseg, expected0.Segments[1].Vseg);
    EXPECT_EQ(s0.Segments[1].Program, "0");
    ASSERT_EQ(s0.WaveformData.size(), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(s0.WaveformData[k].Title, expected0.WaveformData[k].Title);
        EXPECT_EQ(s0.WaveformData[k].Values, expected0.WaveformData[k].Values) << "waveform " << k;
        EXPECT_EQ(s0.WaveformData[k].Date, expected0.WaveformData[k].Date);
        EXPECT_EQ(s0.WaveformData[k].Preview, expected0.WaveformData[k].Preview);
    }

    const TestStepRecord& s1 = doc.mSteps[1];
    EXPECT_EQ(s1.Desc, "Wait  ") << "a description keeps its blanks";
    EXPECT_EQ(s1.Parameter, "0000:01:00");
    EXPECT_EQ(s1.Comment, "pause");
    // A Timer has no row in the Program table. Its program fields stay empty, but the segment
    // count still reads as "0" and not as an empty text.
    EXPECT_TRUE(s1.Freq.isEmpty());
    EXPECT_EQ(s1.NumberOfSegments, "0");
    EXPECT_TRUE(s1.WaveformData.isEmpty());

    EXPECT_EQ(doc.mSteps[2].WaveformData.size(), 1);
    EXPECT_FALSE(doc.IsSequenceChanged());
    EXPECT_TRUE(host.calls.contains("showRunState 0"));
}

TEST_F(TsqReaderTest, AfterALoadScratchIsEmptyAndTheFileIsHeld)
{
    TsqCraft::write(path("seq.tsq"), threeSteps());
    TestSequenceDocument doc(&host);
    ASSERT_EQ(doc.OpenTestSequence(path("seq.tsq")), 0);
    // The scratch tables must still exist, as countRows needs them, but hold no rows. Rows left
    // over from one step could otherwise be taken for those of the next.
    Database scratch = Database::open(TestSequenceDocument::scratchPath(), Database::ReadOnly);
    EXPECT_EQ(scratch.countRows(Query("Program")), 0);
    EXPECT_EQ(scratch.countRows(Query("Segment")), 0);
    // doc is still alive here and keeps its database open, so a second open has to throw, even a
    // read-only one. Only a KivError is caught; another exception would fail the test.
    try {
        Database::open(path("seq.tsq"), Database::ReadOnly);
        FAIL() << "the open file is held";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), DbErr::FileInUse);
    }
    // Step files for the Steady State steps and nothing else.
    const QStringList files = QDir(TestSequenceDocument::stepSequenceFolder()).entryList(QDir::Files);
    // A step file is named after the file title and the step's number counted from 1. Positions 0
    // and 2 give "Step 1" and "Step 3"; the Timer at position 1 gives no file, and the numbers do
    // not close up.
    EXPECT_EQ(files, QStringList({"seq Step 1.fm1", "seq Step 3.fm1"}));
    // Opening the same path again reads nothing.
    doc.mSteps[1].Comment = "edited";
    // The edit exists only in memory. Had the second open read the file again, the comment would
    // be back to its stored text, so finding "edited" shows that the call returned success without
    // loading.
    EXPECT_EQ(doc.OpenTestSequence(path("seq.tsq")), 0);
    EXPECT_EQ(doc.mSteps[1].Comment, "edited");
}

TEST_F(TsqReaderTest, HeaderReadingRules)
{
    // edit changes the Info values before the file is written, and check looks at the document
    // after the load. A case therefore states one stored value and what must come out of it.
    struct Case {
        const char* what;
        std::function<void(QMap<QString, QVariant>&)> edit;
        std::function<void(const TestSequenceDocument&)> check;
    };
    // Report Flags is stored as text. An empty text or a word gives the default 1, blanks around a
    // number do not matter (" 31 " gives 31), and a fraction becomes a whole number (2.5 gives 2).
    const std::vector<Case> cases = {
        {"flags empty", [](auto& r) { r["Report Flags"] = ""; }, [](auto& d) { EXPECT_EQ(d.mInfo.ReportFlags, 1); }},
        {"flags word", [](auto& r) { r["Report Flags"] = "abc"; }, [](auto& d) { EXPECT_EQ(d.mInfo.ReportFlags, 1); }},
        {"flags 31", [](auto& r) { r["Report Flags"] = " 31 "; }, [](auto& d) { EXPECT_EQ(d.mInfo.ReportFlags, 31); }},
        {"flags 2.5", [](auto& r) { r["Report Flags"] = "2.5"; }, [](auto& d) { EXPECT_EQ(d.mInfo.ReportFlags, 2); }},
        {"graph size", [](auto& r) { r["Graph Width"] = 800; r["Graph Height"] = 600; },
         [](auto& d) {
             // The stored 800 by 600 is not taken over: the size in the header is 500 by 360
             // whatever the file says.
             EXPECT_EQ(d.mInfo.GraphWidth, 500);
             EXPECT_EQ(d.mInfo.GraphHeight, 360);
         }},
        {"empty max frequency", [](auto& r) { r["Freq Lim Max"] = QVariant(); },
         [](auto& d) {
             // An empty limit keeps its place between the commas, so the other three values stay
             // in their positions. The load still succeeds, and the gap shows in the tag of the
             // limits table.
             EXPECT_EQ(d.mInfo.Limits, "45.00,,0.00,300.00");
             EXPECT_EQ(d.mLimits.Tag, "INVALID");
         }},
        {"null program list", [](auto& r) { r["Program List"] = QVariant(); },
         [](auto& d) { EXPECT_EQ(d.mInfo.ProgramList, ""); }},
        {"template trimmed", [](auto& r) { r["Report Template"] = "  Basic  "; },
         [](auto& d) { EXPECT_EQ(d.mInfo.ReportTemplate, "Basic"); }},
        {"part number", [](auto& r) { r["Part Number"] = "PN-7"; r["Allow Edit Password"] = "Secret"; },
         [](auto& d) {
             EXPECT_EQ(d.mInfo.PartNumber, "PN-7");
             EXPECT_EQ(d.mInfo.AllowEditPassword, "Secret");
         }},
    };
    // The document is built inside the loop so that it is gone before the next turn writes "h.tsq"
    // again; while it lives, it holds that file. The step list is empty because only the header
    // matters here.
    for (const Case& c : cases) {
        TsqCraft::Options o;
        o.info = c.edit;
        TsqCraft::write(path("h.tsq"), {}, o);
        TestSequenceDocument doc(&host);
        ASSERT_EQ(doc.OpenTestSequence(path("h.tsq")), 0) << c.what;
        c.check(doc);
    }
}

TEST_F(TsqReaderTest, OlderFileWithoutPasswordHasNoPartNumberOrVersion)
{
    TsqCraft::Options o;
    o.info = [](auto& r) { r["Part Number"] = "PN-7"; r.remove("Allow Edit Password"); };
    // The table is built anew in a fixed order: the rows must be read before the drop, and the new
    // table must exist before the row is put back.
    o.after = [](Database& db) {
        // A table without the column.
        FieldList f = TsqCraft::infoFields();
        f.removeIf([](const FieldDef& d) { return d.name == "Allow Edit Password"; });
        QList<QVariantList> rows = db.readRows(Query("Info"));
        db.dropTable("Info");
        db.createTable("Info", f);
        QVariantList r = rows[0];
        // Index 1 is the place of "Allow Edit Password" in the column order. Taking the value out
        // there keeps the remaining values lined up with names, which is built from the shortened
        // field list.
        r.removeAt(1);
        QStringList names;
        for (const auto& d : f)
            names << d.name;
        db.appendRows("Info", names, {r});
    };
    TsqCraft::write(path("old.tsq"), {}, o);
    TestSequenceDocument doc(&host);
    // A missing password column is no error. The part number "PN-7" is in the file, yet it reads
    // as empty, and so does the version.
    ASSERT_EQ(doc.OpenTestSequence(path("old.tsq")), 0);
    EXPECT_TRUE(doc.mInfo.AllowEditPassword.isEmpty());
    EXPECT_TRUE(doc.mInfo.PartNumber.isEmpty());
    EXPECT_TRUE(doc.mInfo.Version.isEmpty());
}

TEST_F(TsqReaderTest, StepsAndSegmentsAreTakenInOrder)
{
    QList<TestStepRecord> steps = {plainStep(TestStepType::Timer, "a"), plainStep(TestStepType::Timer, "b"),
                                   plainStep(TestStepType::Timer, "c"), plainStep(TestStepType::Timer, "d"),
                                   steadyState(3, 1)};
    TsqCraft::Options o;
    // Stored step numbers run 10, 20, 30, 40, 50, so they neither start at 0 nor follow one
    // another without gaps. Only their order counts: the step numbered 50 ends up at position 4,
    // and its segments are keyed by 4, not by 50.
    o.stepValue = [](int i) { return (i + 1) * 10; };
    o.after = [](Database& db) {
        db.deleteRows(Query("Segment"));
        // Rows go in as 5, 2, 9 and must come out as 2, 5, 9 with their own numbers, not
        // renumbered from 1. Three rows match the step's segment count, since a mismatch would
        // fail the load. FSEG is ten times the number, so segment 9 can be recognised by "90".
        for (int seg : {5, 2, 9}) {
            auto row = segmentRow(4, seg);
            row["FSEG"] = QString::number(seg * 10);
            row["Program"] = 4;
            TsqCraft::add(db, "Segment", row);
        }
    };
    TsqCraft::write(path("o.tsq"), steps, o);
    TestSequenceDocument doc(&host);
    ASSERT_EQ(doc.OpenTestSequence(path("o.tsq")), 0);
    ASSERT_EQ(doc.mSteps.size(), 5);
    EXPECT_EQ(doc.mSteps[0].Desc, "a");
    EXPECT_EQ(doc.mSteps[4].Desc, "Steady State");
    const auto& segs = doc.mSteps[4].Segments;
    ASSERT_EQ(segs.size(), 3);
    EXPECT_EQ(segs[0].Seg, "2");
    EXPECT_EQ(segs[1].Seg, "5");
    EXPECT_EQ(segs[2].Seg, "9");
    EXPECT_EQ(segs[2].Fseg, "90");
    EXPECT_EQ(segs[0].Program, "4");
}

TEST_F(TsqReaderTest, RowsOfOtherStepTypesAndExtraColumnsAreIgnored)
{
    TsqCraft::Options o;
    o.after = [](Database& db) {
        // Program rows under the Transient's index, and a spare sample column.
        TsqCraft::add(db, "Program", programRow(1));
        db.addField("Waveform0", {"Value2", FieldType::Single});
        // Fewer than 1024 samples: the rest read as 0.
        TsqCraft::exec(db, "DELETE FROM \"Waveform0\" WHERE rowid > 1000");
    };
    TsqCraft::write(path("x.tsq"), {steadyState(0, 1), plainStep(TestStepType::Transient, "Transient")}, o);
    TestSequenceDocument doc(&host);
    ASSERT_EQ(doc.OpenTestSequence(path("x.tsq")), 0);
    EXPECT_TRUE(doc.mSteps[1].Freq.isEmpty());
    const auto& v = doc.mSteps[0].WaveformData[0].Values;
    ASSERT_EQ(v.size(), 1024);
    // Rowids 1 to 1000 are left, which are list positions 0 to 999. Position 999 is thus the last
    // stored sample and 1000 the first one filled with 0, while the list keeps its full length of
    // 1024.
    EXPECT_NE(v[999], 0.0f);
    EXPECT_EQ(v[1000], 0.0f);
    EXPECT_EQ(v[1023], 0.0f);
}

struct FailCase {
    const char* what;
    QList<TestStepRecord> steps;
    TsqCraft::Options options;
};

TEST_F(TsqReaderTest, AFailedOpenLeavesNoStepsNoFileAndThePreviousHeader)
{
    // spoil damages the finished tables through the after hook, while info changes header values
    // on their way into the file. Both return Options, so a case can be written as one line.
    auto spoil = [](std::function<void(Database&)> f) {
        TsqCraft::Options o;
        o.after = std::move(f);
        return o;
    };
    auto info = [](std::function<void(QMap<QString, QVariant>&)> f) {
        TsqCraft::Options o;
        o.info = std::move(f);
        return o;
    };
    // Two segments and two waveforms are what the damage below counts on. An added segment 3 makes
    // 3 rows against a count of 2, a count of '3' leaves one row short, and a waveform Number 2
    // exists to be changed to 7.
    const QList<TestStepRecord> one = {steadyState(2, 2)};
    const std::vector<FailCase> cases = {
        {"no Step table", {}, spoil([](Database& db) { db.dropTable("Step"); })},
        {"no Info row", {}, spoil([](Database& db) { db.deleteRows(Query("Info")); })},
        {"Steps 5 with 3 rows", {plainStep(TestStepType::Timer, "a"), plainStep(TestStepType::Timer, "b"),
                                  plainStep(TestStepType::Timer, "c")},
         info([](auto& r) { r["Steps"] = 5; })},
        {"Steps negative", {}, info([](auto& r) { r["Steps"] = -1; })},
        {"null Desc", {}, info([](auto& r) { r["Desc"] = QVariant(); })},
        {"Allow Edit 7", {}, info([](auto& r) { r["Allow Edit"] = 7; })},
        {"null step Desc", one, spoil([](Database& db) { TsqCraft::exec(db, "UPDATE Step SET Desc = NULL"); })},
        {"segments 2 with 3 rows", one,
         spoil([](Database& db) { TsqCraft::add(db, "Segment", segmentRow(0, 3)); })},
        {"segments 3 with 2 rows", one,
         spoil([](Database& db) { TsqCraft::exec(db, "UPDATE Program SET \"Number of Segments\" = '3'"); })},
        {"huge segment count", one,
         spoil([](Database& db) { TsqCraft::exec(db, "UPDATE Program SET \"Number of Segments\" = '1E9'"); })},
        {"no program row", one, spoil([](Database& db) { db.deleteRows(Query("Program")); })},
        {"waveform out of range", one,
         spoil([](Database& db) { TsqCraft::exec(db, "UPDATE Program SET WAVEFORM1 = '70000'"); })},
        {"empty WaveformInfo", one, spoil([](Database& db) { db.deleteRows(Query("WaveformInfo0")); })},
        {"waveform numbered out of place", one,
         spoil([](Database& db) { TsqCraft::exec(db, "UPDATE WaveformInfo0 SET Number = 7 WHERE Number = 2"); })},
        {"no sample table", one, spoil([](Database& db) { db.dropTable("Waveform0"); })},
        {"missing sample column", one, spoil([](Database& db) {
             // The step has two waveforms, so it needs both Value1 and Value2; the new table
             // offers only the first.
             db.dropTable("Waveform0");
             db.createTable("Waveform0", {{"Value1", FieldType::Single}});
         })},
        {"1025 sample rows", one,
         spoil([](Database& db) { db.appendRows("Waveform0", {"Value1", "Value2"}, {{1.0f, 2.0f}}); })},
        {"sample not a number", one,
         spoil([](Database& db) { TsqCraft::exec(db, "UPDATE Waveform0 SET Value2 = 'x' WHERE rowid = 5"); })},
    };
    for (const FailCase& c : cases) {
        // A loaded sequence first, whose header must survive the failed open.
        TsqCraft::write(path("good.tsq"), {steadyState(0, 1)}, {});
        TestSequenceDocument doc(&host);
        ASSERT_EQ(doc.OpenTestSequence(path("good.tsq")), 0);
        // "Kept" is set in memory and stands in neither file. Finding it after the failed open
        // proves that the header was left alone, not cleared and not read again from "good.tsq".
        // StoreSavedCopy makes the change count as saved, so the later check for changes starts
        // from an unchanged document.
        doc.mInfo.ReportTemplate = "Kept";
        doc.StoreSavedCopy();
        const TestSequenceInfo before = doc.mInfo;
        // The stray file must be made after "good.tsq" was opened, because a successful open
        // clears foreign step files as well and would have removed it too early.
        const QString stray = strayStepFile();
        TsqCraft::write(path("bad.tsq"), c.steps, c.options);
        // Forgets earlier prompts, so the single message box counted below can only come from the
        // failed open.
        dialogs.clear();

        EXPECT_NE(doc.OpenTestSequence(path("bad.tsq")), 0) << c.what;
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << c.what;
        EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error Opening Test Sequence");
        EXPECT_FALSE(dialogs.prompts("msgbox")[0].text.isEmpty());
        EXPECT_TRUE(doc.mSteps.isEmpty()) << c.what;
        EXPECT_FALSE(doc.mDb.isOpen()) << c.what;
        EXPECT_FALSE(doc.mScratchDb.isOpen()) << c.what;
        EXPECT_TRUE(doc.mFilePath.isEmpty()) << c.what;
        EXPECT_EQ(doc.mInfo, before) << c.what << ": nothing of the bad file reaches the header";
        // The steps are gone and still nothing counts as changed, so the saved copy must have lost
        // its steps too. Otherwise the user would be asked to save an emptied sequence.
        EXPECT_FALSE(doc.IsSequenceChanged()) << c.what;
        EXPECT_FALSE(QFile::exists(stray)) << c.what;
        // Neither file is held any more.
        EXPECT_FALSE(Database::isInUse(path("good.tsq"))) << c.what;
        EXPECT_FALSE(Database::isInUse(path("bad.tsq"))) << c.what;
    }
}

TEST_F(TsqReaderTest, FilesThatAreNoSequenceAreRefused)
{
    QFile junk(path("junk.tsq"));
    junk.open(QIODevice::WriteOnly);
    junk.write("this is not a database at all, just some text\n");
    junk.close();
    // One path exists but holds plain text, the other does not exist. Both must end in an error
    // code and exactly one message box, not in an exception that leaves the call.
    for (const QString& p : {path("junk.tsq"), path("missing.tsq")}) {
        TestSequenceDocument doc(&host);
        dialogs.clear();
        EXPECT_NE(doc.OpenTestSequence(p), 0) << p.toStdString();
        EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    }
}

TEST_F(TsqReaderTest, EditorInTestStepModeBecomesAUserWindow)
{
    TsqCraft::write(path("m.tsq"), {});
    for (int mode : {0, 1, 2, 3}) {
        RecordingHost h;
        h.mode = mode;
        TestSequenceDocument doc(&h);
        ASSERT_EQ(doc.OpenTestSequence(path("m.tsq")), 0);
        // Only mode 2, the test step mode, is changed, and it becomes 1. Modes 0, 1 and 3 must
        // come through the load as they were.
        EXPECT_EQ(h.mode, mode == 2 ? 1 : mode);
        doc.mDb.close();
    }
}

TEST_F(TsqReaderTest, NoEventRunsWhileASequenceLoads)
{
    QList<TestStepRecord> steps;
    for (int i = 0; i < 40; ++i)
        steps.append(i % 2 ? plainStep(TestStepType::Timer, "t") : steadyState(1, 1));
    TsqCraft::write(path("many.tsq"), steps);
    TestSequenceDocument doc(&host);
    qsizetype seen = -1;
    QString seenPath;
    // A zero timer fires only when the event loop runs. If the load processed events, the lambda
    // would see a half-filled step list and overwrite -1, which no list size can equal. The
    // processEvents call below then lets it run while the captured locals still exist, and it must
    // see all 40 steps.
    QTimer::singleShot(0, [&] {
        seen = doc.mSteps.size();
        seenPath = doc.mFilePath;
    });
    ASSERT_EQ(doc.OpenTestSequence(path("many.tsq")), 0);
    EXPECT_EQ(seen, -1) << "the load let a queued event run";
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(seenPath, path("many.tsq"));
}

// ---- import of output sequence files ---------------------------------------------------

struct FmFile {
    // Writes an output sequence file, which differs from a ".tsq" file in layout: one program
    // under key 1, a WaveformInfo table without a number, and one single-column sample table per
    // waveform. The after hook runs last, while the database is still open, so it can damage
    // finished tables.
    static void write(const QString& path, int segments, int waves, bool rmsColumn,
                      std::function<void(Database&)> after = {})
    {
        Database::removeFile(path);
        Database db = Database::create(path);
        CreateProgramTables(db);
        auto row = programRow(1);
        row["Comments"] = " Line test ";
        row["Number of Segments"] = QString::number(segments);
        TsqFixture::addRow(db, "Program", row);
        for (int s = 1; s <= segments; ++s)
            TsqFixture::addRow(db, "Segment", segmentRow(1, s));
        FieldList info = StepProgramTables::waveformInfoFields();
        // "RMS Factor" is the last field, so dropping the last entry gives a table without it. The
        // row map below must then leave the value out as well, which is why rmsColumn is tested
        // twice.
        if (!rmsColumn)
            info.removeLast();
        db.createTable("WaveformInfo", info);
        for (int k = 1; k <= waves; ++k) {
            // Values depend on k so that a mixed-up waveform shows: waveform 2 has title "W2" and
            // CRC 102. k also serves as the day of the month, which limits waves to 31.
            QMap<QString, QVariant> r{{"Number", k},   {"Title", QString("W%1").arg(k)}, {"Source", "Lib"},
                                      {"Date", QDateTime(QDate(2023, 1, k), QTime(8, 0))},
                                      {"Comments", "  c  "}, {"CRC", 100 + k}, {"Preview", QByteArray("p")}};
            if (rmsColumn)
                r["RMS Factor"] = 0.0f;
            TsqFixture::addRow(db, "WaveformInfo", r);
            db.createTable(QString("Waveform%1").arg(k), {{"Value", FieldType::Single}});
            QList<QVariantList> rows;
            for (float v : sine(100))
                rows.append(QVariantList{v});
            db.appendRows(QString("Waveform%1").arg(k), {"Value"}, rows);
        }
        if (after)
            after(db);
        // The file must be closed here, since a database that is still open counts as in use and
        // the import could not open it.
        db.close();
    }
};

TEST_F(TsqReaderTest, ImportBuildsStepsWithWaveforms)
{
    FmFile::write(path("Line test.fm2"), 2, 3, false, [](Database& db) {
        db.createTable("Waveform4", {{"Value", FieldType::Single}}); // not listed: ignored
    });
    TestSequenceDocument doc(&host);
    doc.ImportStepOutputSequence(path("Line test.fm2"), true);
    // The segments make the second step. The file without segments in the next test gives just
    // one.
    ASSERT_EQ(doc.mStepBuffer.size(), 2);
    const TestStepRecord& ss = doc.mStepBuffer[0];
    EXPECT_EQ(ss.Comment, "Line test.fm2, Line test");
    ASSERT_EQ(ss.WaveformData.size(), 3);
    EXPECT_EQ(ss.WaveformData[1].Title, "W2");
    EXPECT_EQ(ss.WaveformData[1].Comments, "c");
    EXPECT_EQ(ss.WaveformData[1].Crc, 102);
    EXPECT_EQ(ss.WaveformData[2].Values, sine(100));
    // No "RMS Factor" column: worked out from the samples.
    float dc = 0, rms = 0;
    // The expected factor comes from the same samples, which checks that the import used them. The
    // comparison with 1.0 below ties the result to a fixed value, so an error inside
    // CalcWaveRmsFactor itself would show too.
    CalcWaveRmsFactor(std::span<const float>(ss.WaveformData[0].Values.constData(), 1024), dc, rms);
    EXPECT_EQ(ss.WaveformData[0].RmsFactor, rms);
    EXPECT_NEAR(ss.WaveformData[0].RmsFactor, 1.0, 1e-3);
    EXPECT_FALSE(Database::isInUse(path("Line test.fm2"))) << "the file is closed after the import";

    // With false the file name is left out and only the trimmed comment remains. Reading it at
    // index 0 also shows that a new import replaces the buffer; if it were appended, the first
    // step would still carry the file name.
    doc.ImportStepOutputSequence(path("Line test.fm2"), false);
    EXPECT_EQ(doc.mStepBuffer[0].Comment, "Line test");
}

TEST_F(TsqReaderTest, ImportKeepsAStoredZeroFactor)
{
    // The column exists and holds 0, while the samples would give about 1.0. A stored 0 is a value
    // like others and must not be mistaken for a missing factor.
    FmFile::write(path("z.fm1"), 0, 1, true);
    TestSequenceDocument doc(&host);
    doc.ImportStepOutputSequence(path("z.fm1"), true);
    ASSERT_EQ(doc.mStepBuffer.size(), 1);
    EXPECT_EQ(doc.mStepBuffer[0].WaveformData[0].RmsFactor, 0.0f);
}

TEST_F(TsqReaderTest, ImportRefusesDamagedFiles)
{
    // The undamaged file has no segments and one waveform with 1024 samples, so one more row makes
    // 1025. The Segment table is required even though the segment count is 0, and a NULL sample is
    // refused, not read as 0.
    const std::vector<std::pair<const char*, std::function<void(Database&)>>> cases = {
        {"1025 samples", [](Database& db) { db.appendRows("Waveform1", {"Value"}, {{1.0f}}); }},
        {"no waveforms", [](Database& db) { db.deleteRows(Query("WaveformInfo")); }},
        {"missing sample table", [](Database& db) { db.dropTable("Waveform1"); }},
        {"no Segment table", [](Database& db) { db.dropTable("Segment"); }},
        {"sample null", [](Database& db) { TsqCraft::exec(db, "UPDATE Waveform1 SET Value = NULL WHERE rowid = 3"); }},
    };
    for (const auto& [what, spoil] : cases) {
        FmFile::write(path("bad.fm1"), 0, 1, true, spoil);
        TestSequenceDocument doc(&host);
        // Unlike OpenTestSequence, which reports failure by its return value and a message box,
        // the import lets the KivError through to the caller. The file must be released on that
        // way out too.
        EXPECT_THROW(doc.ImportStepOutputSequence(path("bad.fm1"), true), KivError) << what;
        EXPECT_FALSE(Database::isInUse(path("bad.fm1"))) << what;
    }
}

} // namespace
