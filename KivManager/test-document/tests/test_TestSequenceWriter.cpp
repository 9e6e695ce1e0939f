// Writing ".tsq" files: the tables, the version step, protection, failures
// that leave the old file as it was, and sequences read back unchanged.

#include "TestSequenceDocument.h"
#include "TsqCraft.h"
#include "TsqFixture.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "AsPlainUser.h"
#include "KivError.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace TsqFixture;

namespace {

// Reads the file as raw bytes, past the Database class, so that tests can see the file header or
// compare a whole file. A file that cannot be opened gives an empty array.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Everything a step keeps in a file, compared.
void expectSameStep(const TestStepRecord& a, const TestStepRecord& b, int i)
{
    // Failures are reported at lines of this helper, so the trace adds which step was compared.
    // The segments' Program key is left out: it is the step's position in a ".tsq" file but 1 in
    // an output sequence file, and the helper serves both.
    SCOPED_TRACE(testing::Message() << "step " << i);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.Enable, b.Enable);
    EXPECT_EQ(a.Desc, b.Desc);
    EXPECT_EQ(a.Comment, b.Comment);
    EXPECT_EQ(a.Parameter, b.Parameter);
    EXPECT_EQ(a.ModCrc, b.ModCrc);
    EXPECT_EQ(a.Crc, b.Crc);
    EXPECT_EQ(a.Form, b.Form);
    EXPECT_EQ(a.Freq, b.Freq);
    EXPECT_EQ(a.Volt, b.Volt);
    EXPECT_EQ(a.Waveform, b.Waveform);
    EXPECT_EQ(a.Phas, b.Phas);
    EXPECT_EQ(a.AutoRms, b.AutoRms);
    EXPECT_EQ(a.NumberOfSegments, b.NumberOfSegments);
    EXPECT_EQ(a.CycleResetTime, b.CycleResetTime);
    // The sizes must match before the loop indexes both lists. A failing ASSERT leaves only this
    // helper, so the caller goes on with its next step.
    ASSERT_EQ(a.Segments.size(), b.Segments.size());
    for (int s = 0; s < a.Segments.size(); ++s) {
        EXPECT_EQ(a.Segments[s].Seg, b.Segments[s].Seg);
        EXPECT_EQ(a.Segments[s].Vseg, b.Segments[s].Vseg);
        EXPECT_EQ(a.Segments[s].Wfseg, b.Segments[s].Wfseg);
        EXPECT_EQ(a.Segments[s].Tseg, b.Segments[s].Tseg);
        EXPECT_EQ(a.Segments[s].Flags, b.Segments[s].Flags);
    }
    ASSERT_EQ(a.WaveformData.size(), b.WaveformData.size());
    for (int k = 0; k < a.WaveformData.size(); ++k) {
        const auto& x = a.WaveformData[k];
        const auto& y = b.WaveformData[k];
        EXPECT_EQ(x.Title, y.Title);
        EXPECT_EQ(x.Source, y.Source);
        EXPECT_EQ(x.Date, y.Date);
        EXPECT_EQ(x.Comments, y.Comments);
        EXPECT_EQ(x.Crc, y.Crc);
        EXPECT_EQ(x.Preview, y.Preview);
        // Samples are compared exactly, without a tolerance, because a float stored and read back
        // has to be the same float.
        EXPECT_EQ(x.Values, y.Values);
        EXPECT_EQ(x.RmsFactor, y.RmsFactor);
    }
}

// The members are public because the failed-save test calls path() through a TsqWriterTest
// reference. Its body belongs to a derived class, which may not reach protected members through a
// reference to the base.
class TsqWriterTest : public ::testing::Test {
public:
    void SetUp() override
    {
        folder = TestEnv::freshFolder("tsqwriter");
        AppInfo::setProgramFolder(folder);
        QDir(folder).mkpath("Temp");
        QDir(folder).mkpath("Output Sequences/Test Steps");
        Database::setPasswordHashCost(1, 8192);
        // The part number test stores a password under this name. Deleting it here gives each test
        // the same start, whatever ran before.
        DeleteSetting(SettingsSection(), "Test File Password");
    }
    // The hook is static and outlives the document. Clearing it here also covers a test that stops
    // at a failed ASSERT before its own reset; otherwise later saves would fail as well.
    void TearDown() override { TestSequenceDocument::setBeforeReplaceHook(nullptr); }
    QString path(const QString& name) const { return QDir(folder).filePath(name); }

    // A document holding steps, as the editor would have them.
    std::unique_ptr<TestSequenceDocument> document(const QList<TestStepRecord>& steps)
    {
        // Steps are put straight into the document, so limits and step links are brought up to
        // date by hand. No saved copy is taken, so a document with steps counts as changed: its
        // first save already raises a version such as 1.3 to 1.4.
        auto doc = std::make_unique<TestSequenceDocument>(&host);
        doc->mSteps = steps;
        doc->mInfo.Desc = "{\\rtf1 Objective}";
        doc->CheckLimitsTable("45,65,0,300", false);
        doc->RefreshStepLinks();
        return doc;
    }

    QString folder;
    ScriptedDialogService dialogs;
    RecordingHost host;
};

// An empty sequence, one with a Timer between two Steady State steps, and one that mixes step
// types with a disabled step and a script of several lines. The layout test takes entry 1 and
// spells out its tables and rows, so the order and content of that entry must stay.
QList<QList<TestStepRecord>> sequences()
{
    TestStepRecord timer = plainStep(TestStepType::Timer, "Wait", "0000:01:00");
    timer.Comment = "{\\rtf1 pause}";
    TestStepRecord off = plainStep(TestStepType::Meter, "Measure");
    off.Enable = false;
    return {
        {},
        {steadyState(2, 3), timer, steadyState(0, 1)},
        {steadyState(3, 2), plainStep(TestStepType::Transient, "Transient"), off,
         plainStep(TestStepType::Script, "Script", "' code\r\nDim x")},
    };
}

TEST_F(TsqWriterTest, SequencesReadBackUnchanged)
{
    int n = 0;
    for (const QList<TestStepRecord>& steps : sequences()) {
        SCOPED_TRACE(testing::Message() << "sequence " << n);
        auto doc = document(steps);
        const QString file = path(QString("round%1.tsq").arg(n++));
        ASSERT_TRUE(doc->SaveTestSequence(file));
        EXPECT_TRUE(dialogs.prompts().empty());
        EXPECT_FALSE(doc->IsSequenceChanged());

        TestSequenceDocument back(&host);
        doc->mDb.close(); // let the second document hold it
        ASSERT_EQ(back.OpenTestSequence(file), 0);
        // The header is compared after the save, so it includes whatever the save itself changed
        // in doc.
        EXPECT_EQ(back.mInfo, doc->mInfo);
        ASSERT_EQ(back.mSteps.size(), doc->mSteps.size());
        for (int i = 0; i < doc->mSteps.size(); ++i)
            expectSameStep(back.mSteps[i], doc->mSteps[i], i);
        // Over what change detection compares, the two are equal.
        back.mSavedInfo = doc->mInfo;
        back.mSavedSteps = doc->mSteps;
        EXPECT_FALSE(back.IsSequenceChanged());
    }
}

TEST_F(TsqWriterTest, PlainFileHasTheTablesColumnsAndRowOrder)
{
    auto doc = document(sequences()[1]);
    ASSERT_TRUE(doc->SaveTestSequence(path("layout.tsq")));
    // The document holds the file after a save. It is closed before the file is read from outside.
    doc->mDb.close();
    EXPECT_TRUE(fileBytes(path("layout.tsq")).startsWith("SQLite format 3")) << "no part number: a plain file";

    // Asks the separate sqlite3 tool, so the layout is checked without the Database class that
    // wrote it. The tool gets up to 30 seconds per query, and the trailing line break is trimmed
    // for the comparisons.
    auto sql = [&](const QString& query) {
        QProcess p;
        p.start("sqlite3", {"-readonly", path("layout.tsq"), query});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    // The skip comes before the first query. Without the tool, only the check of the file header
    // above has run.
    if (QStandardPaths::findExecutable("sqlite3").isEmpty())
        GTEST_SKIP() << "no sqlite3 tool";
    // Sorting by rowid lists the tables in the order they were created. Names beginning with kiv,
    // sqlite or MSys are left out, as they are no part of the sequence's own layout.
    const QString tables = sql("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                               "WHERE type = 'table' AND name NOT LIKE 'kiv%' AND name NOT LIKE 'sqlite%' AND name NOT LIKE 'MSys%' ORDER BY rowid)");
    // The numbers in the table names are step positions. Step 1 is a Timer and has no waveforms,
    // so the list goes from 0 straight to 2.
    EXPECT_EQ(tables, "Info,Program,Segment,Step,WaveformInfo0,Waveform0,WaveformInfo2,Waveform2");
    auto columns = [&](const QString& table) {
        return sql(QString("SELECT group_concat(name || ':' || type, ',') FROM pragma_table_info('%1')").arg(table));
    };
    EXPECT_EQ(columns("Info"),
              "Allow Edit:SMALLINT,Allow Edit Password:TEXT,Desc:LONGTEXT,Program List:TEXT,Part Number:TEXT,"
              "Version:TEXT,Report Template:TEXT,Report Flags:TEXT,Graph Width:INTEGER,Graph Height:INTEGER,"
              "Freq Lim Min:TEXT,Freq Lim Max:TEXT,Volt Lim Min:TEXT,Volt Lim Max:TEXT,Steps:SMALLINT,"
              "Disabled Steps:SMALLINT,Time:DOUBLE");
    EXPECT_EQ(columns("Step"), "Step:SMALLINT,Enable:BOOLINT,Type:SMALLINT,Desc:TEXT,Parameter:LONGTEXT,Comments:LONGTEXT");
    // 26 commas separate 27 columns. Some column names contain colons themselves, so the name and
    // type texts are compared whole and never split.
    EXPECT_EQ(columns("Program").count(','), 26);
    EXPECT_TRUE(columns("Program").startsWith("Program:SMALLINT,FORM:TEXT,FREQ:TEXT,COUPL:TEXT,XFMRRATIO:TEXT,"
                                              "CURR:LIM:TEXT,CURR:PROT:LEV:TEXT,CURR:PROT:TOUT:TEXT,VOLT1:TEXT"));
    EXPECT_TRUE(columns("Program").endsWith("AUTORMS:TEXT,Comments:TEXT,CRC:SMALLINT,Event Type:TEXT,"
                                            "Number of Segments:TEXT,Event Mode:TEXT,Event Count:TEXT,Event Time:TEXT,"
                                            "Cycle Reset Time:TEXT"));
    EXPECT_EQ(columns("Segment"), "Program:SMALLINT,SEG:SMALLINT,FSEG:TEXT,VSEG1:TEXT,VSEG2:TEXT,VSEG3:TEXT,"
                                  "WFSEG1:TEXT,WFSEG2:TEXT,WFSEG3:TEXT,TSEG:TEXT,FLAGS:TEXT");
    EXPECT_EQ(columns("WaveformInfo0"), "Number:SMALLINT,Title:TEXT,Source:TEXT,Date:DATETIME,Comments:TEXT,"
                                        "CRC:SMALLINT,Preview:BLOB,RMS Factor:FLOAT");
    // A ".tsq" file keeps the samples of a step in one table with a column per waveform, so three
    // waveforms give Value1 to Value3.
    EXPECT_EQ(columns("Waveform0"), "Value1:FLOAT,Value2:FLOAT,Value3:FLOAT");
    EXPECT_EQ(sql("SELECT group_concat(Program, ',') FROM (SELECT Program FROM Program ORDER BY rowid)"), "0,2");
    // Both rows belong to step 0, which has two segments. Step 2 has a program row but no
    // segments, so it does not appear.
    EXPECT_EQ(sql("SELECT group_concat(Program || '/' || SEG, ',') FROM (SELECT * FROM Segment ORDER BY rowid)"), "0/1,0/2");
    EXPECT_EQ(sql("SELECT group_concat(Step || ':' || Type, ',') FROM (SELECT * FROM Step ORDER BY rowid)"), "0:1,1:3,2:1");
    EXPECT_EQ(sql("SELECT count(*) FROM Waveform0"), "1024");
    EXPECT_EQ(sql("SELECT group_concat(Number, ',') FROM (SELECT Number FROM WaveformInfo0 ORDER BY rowid)"), "1,2,3");
    EXPECT_EQ(sql("SELECT WAVEFORM2 || '/' || PHAS2 FROM Program WHERE Program = 0"), "2/240");
}

TEST_F(TsqWriterTest, InfoRowFollowsTheBlankRule)
{
    TestStepRecord open = plainStep(TestStepType::UserPrompt, "Ask");
    open.Enable = false;
    auto doc = document({steadyState(0, 1), open});
    doc->mInfo.ProgramList = "";
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and "\x015" would be a single character. The values then show the rule for control
    // characters: a tab is kept, while character 1 becomes a blank, giving "6 5".
    doc->mInfo.Limits = "45\t,6\x01" "5,0,300";
    doc->mTotalSeconds = -1;
    ASSERT_TRUE(doc->SaveTestSequence(path("info.tsq")));
    Database& db = doc->mDb;
    // Read straight from the table, because the document would hide the rule: empty texts are
    // stored as one blank, and the load turns that blank back into an empty text.
    Recordset info = db.openTable("Info");
    EXPECT_EQ(info.text("Allow Edit Password"), " ");
    EXPECT_EQ(info.text("Program List"), " ");
    EXPECT_EQ(info.text("Part Number"), " ");
    EXPECT_EQ(info.text("Version"), " ");
    EXPECT_EQ(info.text("Report Template"), " ");
    EXPECT_EQ(info.text("Report Flags"), "1");
    EXPECT_EQ(info.text("Freq Lim Min"), "45\t");
    EXPECT_EQ(info.text("Freq Lim Max"), "6 5");
    EXPECT_EQ(info.text("Volt Lim Max"), "300");
    EXPECT_EQ(info.toLong("Steps"), 2);
    // The User Prompt step is switched off. It counts in both numbers, so Steps is 2 and Disabled
    // Steps is 1.
    EXPECT_EQ(info.toLong("Disabled Steps"), 1);
    EXPECT_LT(info.toDouble("Time"), 0);
    Recordset step = db.openTable("Step");
    // The last row is the User Prompt, which has neither comment nor parameter, so the blank rule
    // is seen in the Step table as well.
    step.moveLast();
    EXPECT_EQ(step.text("Comments"), " ");
    EXPECT_EQ(step.text("Parameter"), " ");
    Recordset program = db.openTable("Program");
    EXPECT_EQ(program.text("Comments"), "nominal");
}

TEST_F(TsqWriterTest, VersionGoesUpOnlyForAChangedSequenceAndOnlyWhenSaved)
{
    // Only the part after the last dot goes up, as a whole number: 2.09 gives 2.10, and 1.2.9
    // gives 1.2.10 without a carry into the 2. Without a dot, or with no number after the last
    // one, the version stays as it is.
    struct Case {
        const char* version;
        bool changed;
        const char* expected;
    } cases[] = {
        {"1.3", true, "1.4"},    {"2.09", true, "2.10"}, {"1.2.9", true, "1.2.10"}, {"1.3", false, "1.3"},
        {"A", true, "A"},        {"1.a", true, "1.a"},   {"", true, ""},             {"7.", true, "7."},
    };
    for (const Case& c : cases) {
        auto doc = document({steadyState(0, 1)});
        doc->mInfo.Version = c.version;
        // Must follow the line that sets the version, or the version itself would count as a
        // change and the unchanged case would be raised to 1.4. The comment edited afterwards is
        // then the only difference.
        doc->StoreSavedCopy();
        if (c.changed)
            doc->mSteps[0].Comment = "edited";
        ASSERT_TRUE(doc->SaveTestSequence(path("v.tsq"))) << c.version;
        EXPECT_EQ(doc->mInfo.Version, c.expected) << c.version;
        EXPECT_EQ(doc->mDb.openTable("Info").text("Version"), QString(c.expected).isEmpty() ? " " : c.expected);
    }
}

TEST_F(TsqWriterTest, PartNumberMakesAnEncryptedFile)
{
    auto doc = document({steadyState(1, 2)});
    doc->mInfo.PartNumber = "PN-7";
    // The password has to be in the settings before the save, which uses it for the new file. The
    // first document below opens the file while the setting is the same.
    SaveSetting(SettingsSection(), "Test File Password", "other secret");
    ASSERT_TRUE(doc->SaveTestSequence(path("p.tsq")));
    doc->mDb.close();
    const QByteArray bytes = fileBytes(path("p.tsq"));
    EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
    EXPECT_FALSE(bytes.contains("Steady State"));
    // Opened without a password, the file has to be refused with an exception.
    EXPECT_THROW(Database::open(path("p.tsq")), KivError);
    {
        // The inner block ends this document before the next attempt. If it still held the file,
        // that open would fail for being in use and not for the wrong password.
        TestSequenceDocument back(&host);
        ASSERT_EQ(back.OpenTestSequence(path("p.tsq")), 0);
        EXPECT_EQ(back.mInfo.PartNumber, "PN-7");
        expectSameStep(back.mSteps[0], doc->mSteps[0], 0);
    }
    // With another password set, the file does not open.
    SaveSetting(SettingsSection(), "Test File Password", "quirt73");
    TestSequenceDocument wrong(&host);
    EXPECT_EQ(wrong.OpenTestSequence(path("p.tsq")), int(DbErr::WrongPassword));
}

TEST_F(TsqWriterTest, AFailedSaveLeavesTheOldFileAndTheDocument)
{
    // arrange prepares the failure and may return a guard object that has to live during the save.
    // Cases that need none return a null pointer.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<AsPlainUser>(TsqWriterTest&)> arrange;
    };
    const std::vector<Case> cases = {
        {"failure just before the replace",
         [](TsqWriterTest&) {
             TestSequenceDocument::setBeforeReplaceHook(
                 [] { throw KivError(DbErr::FileError, "test", "The disk is full."); });
             return std::unique_ptr<AsPlainUser>();
         }},
        {"read-only folder",
         [](TsqWriterTest& t) {
             // Without write permission on the folder no new file can be created in it, even
             // though the old file is there and readable.
             QFile::setPermissions(t.path("ro"), QFile::ReadOwner | QFile::ExeOwner);
             return std::make_unique<AsPlainUser>(QStringList{t.path("ro"), t.path("ro/seq.tsq")});
         }},
        {"a step that cannot be written",
         [](TsqWriterTest&) { return std::unique_ptr<AsPlainUser>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).mkpath("ro");
        QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString file = path("ro/seq.tsq");
        // Starts each turn without the file, so the first save creates it and its bytes are the
        // state that must survive.
        QFile::remove(file);
        auto doc = document({steadyState(1, 1)});
        doc->mInfo.Version = "1.3";
        ASSERT_TRUE(doc->SaveTestSequence(file));
        const QByteArray before = fileBytes(file);
        const QString version = doc->mInfo.Version;
        ASSERT_EQ(version, "1.4");
        doc->mSteps[0].Comment = "edited";
        // The case is recognised by its text, so renaming it above means changing this line as
        // well. A count of "5" with only 1 segment makes the writer refuse the step; without that
        // damage the save would succeed and the test would fail.
        if (QString(c.what) == "a step that cannot be written")
            doc->mSteps[0].NumberOfSegments = "5";
        dialogs.clear();
        {
            // The guard is destroyed at the end of this block, before the hook is cleared and the
            // folder made writable again for the checks and the next turn.
            auto guard = c.arrange(*this);
            EXPECT_FALSE(doc->SaveTestSequence(file));
        }
        TestSequenceDocument::setBeforeReplaceHook(nullptr);
        QFile::setPermissions(path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(fileBytes(file), before) << "the old file is byte for byte as it was";
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
        EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error saving \"seq\"");
        EXPECT_EQ(doc->mFilePath, file);
        EXPECT_EQ(doc->mFileTitle, "seq");
        // The first save made 1.4. The failed one must not leave 1.5 behind, or the next
        // successful save would skip a version.
        EXPECT_EQ(doc->mInfo.Version, version) << "the version goes up only with a saved file";
        EXPECT_TRUE(doc->IsSequenceChanged());
        EXPECT_TRUE(doc->mDb.isOpen()) << "the old file is held again";
        const QStringList left = QDir(path("ro")).entryList(QDir::Files);
        EXPECT_EQ(left, QStringList{"seq.tsq"}) << "no temporary file stays behind";
        // Releases the file so that the next turn can remove it and save under the same name.
        doc->mDb.close();
    }
}

TEST_F(TsqWriterTest, SaveHandsBackTheEditorsStepAndRenewsStepFiles)
{
    auto doc = document({steadyState(0, 1), plainStep(TestStepType::Transient, "Transient")});
    // Mode 2 with unsaved edits is an editor working on one step of this sequence. The save must
    // first have the editor hand that step back, or the file would miss the latest edits.
    host.mode = 2;
    host.dirty = true;
    const QString stray = QDir(TestSequenceDocument::stepSequenceFolder()).filePath("Other Step 9.fm1");
    // The temporary QFile creates the empty file and closes it at the end of the statement.
    QFile(stray).open(QIODevice::WriteOnly);
    ASSERT_TRUE(doc->SaveTestSequence(path("Line.tsq")));
    EXPECT_TRUE(host.calls.contains("pressEditorSaveAs"));
    EXPECT_EQ(doc->mFileTitle, "Line");
    EXPECT_FALSE(QFile::exists(stray));
    EXPECT_EQ(QDir(TestSequenceDocument::stepSequenceFolder()).entryList(QDir::Files),
              QStringList({"Line Step 1.fm1", "Line Step 2.fm1"}));
    // The caption shows the file name with its ending, while mFileTitle holds it without.
    EXPECT_EQ(host.caption(), "Test Sequence - SIM::KIV-7 - Line.tsq");
}

TEST_F(TsqWriterTest, WhatThePreferencesBoxesHeldIsWhatTheSavedSequenceHolds)
{
    auto doc = document({});
    // The values sit only in the host's boxes and not yet in mInfo. They already count as a
    // change, and the save must copy them into mInfo before it writes the file and takes the saved
    // copy.
    host.allowBox = 0;
    host.listBox = "1-3";
    ASSERT_TRUE(doc->IsSequenceChanged());
    ASSERT_TRUE(doc->SaveTestSequence(path("boxes.tsq")));
    EXPECT_EQ(doc->mInfo.AllowEdit, 0);
    EXPECT_EQ(doc->mInfo.ProgramList, "1-3");
    EXPECT_FALSE(doc->IsSequenceChanged());
    // Shown again, the boxes keep what the user set.
    host.allowBox.reset();
    host.listBox.reset();
    EXPECT_FALSE(doc->IsSequenceChanged());
    EXPECT_EQ(doc->mDb.openTable("Info").toInteger16("Allow Edit"), 0);
}

TEST_F(TsqWriterTest, UnderAPlanTheFilesTemplateIsKept)
{
    auto doc = document({});
    doc->FileReportTemplate = "FromFile";
    doc->mInfo.ReportTemplate = "ForThisRun";
    // A plan name changes which template is written: the one that came with the file, and not the
    // one in mInfo, which holds just for this run.
    doc->mPlanName = "Plan";
    ASSERT_TRUE(doc->SaveTestSequence(path("plan.tsq")));
    EXPECT_EQ(doc->mDb.openTable("Info").text("Report Template"), "FromFile");
}

} // namespace

namespace {

TEST_F(TsqWriterTest, StepProgramAsAnOutputSequenceFileReadsBackAsTheSameStep)
{
    // The exported layout: program key 1, plain WaveformInfo and one
    // "Waveform<n>" table with a "Value" column per waveform.
    const TestStepRecord step = steadyState(2, 3);
    Database db = Database::create(path("step.fm1"));
    CreateProgramTables(db);
    WriteProgramRecords(step, 1, db);
    // The text given here is added to the table name. A ".tsq" file passes the step's position and
    // gets names like WaveformInfo0; left empty, it gives the plain WaveformInfo that the import
    // looks for.
    WriteWaveformTables(db, step, QString());
    WriteSequenceFileSamples(db, step);
    EXPECT_EQ(db.tableNames(), QStringList({"Program", "Segment", "WaveformInfo", "Waveform1", "Waveform2", "Waveform3"}));
    EXPECT_EQ(db.countRows(Query("Waveform2")), 1024);
    EXPECT_EQ(db.countRows(Query("Segment").where("Program", 1)), 2);
    // The import opens the file itself, so this handle has to be closed first.
    db.close();

    TestSequenceDocument doc(&host);
    // With false the file name is not put before the comment. With true the comments of the two
    // steps could not be equal.
    doc.ImportStepOutputSequence(path("step.fm1"), false);
    ASSERT_EQ(doc.mStepBuffer.size(), 2);
    TestStepRecord back = doc.mStepBuffer[0];
    // A description is kept in the Step table, which this file does not have. It is copied over so
    // that the comparison covers only what the file can carry.
    back.Desc = step.Desc;
    expectSameStep(back, step, 0);
    EXPECT_EQ(doc.mStepBuffer[0].SourceProgram, "1");
}

TEST_F(TsqWriterTest, TableWritersRefuseStepsTheyCannotStore)
{
    struct Case {
        const char* what;
        std::function<void(TestStepRecord&)> spoil;
    };
    // The damage is done to a step with 2 segments and 1 waveform, so a count of "3" is one too
    // many. CRC is a SMALLINT column, whose 16 bits end at 32767, so 52345 does not fit.
    const std::vector<Case> cases = {
        {"fewer segments than the count", [](TestStepRecord& s) { s.NumberOfSegments = "3"; }},
        {"count not a number", [](TestStepRecord& s) { s.NumberOfSegments = "two"; }},
        {"CRC not a number", [](TestStepRecord& s) { s.Crc = "x"; }},
        {"CRC out of range", [](TestStepRecord& s) { s.Crc = "52345"; }},
        {"segment number not a number", [](TestStepRecord& s) { s.Segments[0].Seg = "a"; }},
        {"short samples", [](TestStepRecord& s) { s.WaveformData[0].Values.resize(10); }},
        {"no waveforms", [](TestStepRecord& s) { s.WaveformData.clear(); }},
    };
    for (const Case& c : cases) {
        TestStepRecord step = steadyState(2, 1);
        c.spoil(step);
        // A new database in memory for each case, so rows written before one refusal cannot affect
        // the next.
        Database db = Database::createInMemory();
        CreateProgramTables(db);
        // The three writers stand in one block because it depends on the damage which of them
        // meets it. A case passes as soon as one throws, and the ones after it do not run.
        EXPECT_THROW(
            {
                WriteProgramRecords(step, 0, db);
                WriteWaveformTables(db, step, "0");
                WriteSampleTable(db, step, "0");
            },
            KivError)
            << c.what;
    }
}

} // namespace
