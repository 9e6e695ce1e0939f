/*
 * Drives a SettingsWriter against a fake controller and checks, string by string, what it would
 * send. The fixture builds an in-memory settings file, hands it to the writer and loads the file's
 * information before a test body runs. A test then changes the stored tables or the target's
 * properties, calls one of the Send methods and compares the fake's record of commands, in order
 * and often in number. The SettingsCheck tests need no controller: they pass a database to
 * CheckSettingsFile and count the problems it returns.
 */
#include "DialogService.h"
#include "FakeController.h"
#include "KivError.h"
#include "ProgramRecords.h"
#include "SettingsDatabase.h"
#include "SettingsWriter.h"
#include "Timing.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Values are matched by position to SettingsDb::SetupFieldNames(), so the list must be at least as
// long as that one and keep its order. Tests rely on several of them: frequency limits 45 and
// 1000, voltage limits 0 and 300, span 500.
const QStringList kSetupValues{"1",   "0.5000", "1", "0.5", "45", "1000", "0", "300", "500", "0", "1", "0",
                               "1",   "0",      "0", "0",   "0",  "1.00", "2", "0",   "3",  "1", "0", "-1"};

// A settings file of a KIV-7 at 4.40 in memory.
Database makeFile()
{
    Database db = Database::createInMemory();
    // The order must follow SettingsDb::InfoFields(true), because nothing here pairs a value with
    // its column name. The tests overwrite "Supported Forms" and "Query Flags" by name later.
    QVariantList info{QDateTime::currentDateTime(), "0.1", "HLXC KIV-7 V4.40 5161-120-3", "KIV-7", "5161-120-3", " ",
                      "4.40", "1999.0", "1", "1,2,3", "1", 0, "1", "1", "1", "1", "22", "15,1200", "0,600", "SN1"};
    SettingsDb::ReplaceTable(db, "Info", SettingsDb::InfoFields(true), {info});
    FieldList setup;
    QVariantList row;
    for (int i = 0; i < SettingsDb::SetupFieldNames().size(); ++i) {
        setup << FieldDef(SettingsDb::SetupFieldNames()[i]);
        row << kSetupValues[i];
    }
    SettingsDb::ReplaceTable(db, "Setup", setup, {row});
    return db;
}

// Edits the record the recordset stands on after opening, which is enough because makeFile()
// stores a single Setup row. The new value reaches the table through update().
void setSetup(Database& db, const QString& field, const QString& value)
{
    Recordset rs = db.openTable("Setup");
    rs.edit();
    rs.setValue(field, value);
    rs.update();
}

TargetIdentity kiv7Target()
{
    TargetIdentity t;
    t.IDN = "HLXC KIV-7 V4.40 5161-120-3";
    t.Model = "KIV-7";
    t.FirmwareRev = 4.40f;
    t.SupportsProgZo = t.SupportsCatalog = t.SupportsExtendedQuery = true;
    t.SupportsExecPhase = t.SupportsCurrentProtect = true;
    // The index is the form number, so entry 0 stands for no form and this target has forms 1 and
    // 2. Form 3 is left out on purpose: the programs stored in the tests use it and have to be
    // converted.
    t.FormSupported = {false, true, true, false};
    t.MaxWaveforms = 22;
    return t;
}

struct WriterFixture : ::testing::Test {
    // The controller is declared before the writer so that it is destroyed after it; the writer
    // keeps a pointer to c.kiv.
    FakeController c;
    SettingsWriter w;
    void SetUp() override
    {
        w.mKiv = &c.kiv;
        w.mdb = makeFile();
        // Without a span wait the tests do not lose real seconds; the span test sets its own wait
        // under a fake clock.
        w.mSpanWait = 0;
        w.target = kiv7Target();
        // Has to come after the database is assigned, since it reads the Info table into the
        // writer. A test that changes Info later must call it again, or the writer goes on with
        // the old values.
        w.GetKivInfoDB(false);
        // The running program reports 800, which is above the file's span of 500, so the setup has
        // to move the frequency before it can set the span.
        c.answers[":PROG:NAME 0;:PROG:DEF?"] = "FORM,1,FREQ,800,VOLT1,120";
    }
    // Compares the text exactly, including a leading colon, so "CAL:VAL" and ":CAL:VAL" select
    // different commands.
    QStringList writesStartingWith(const QString& prefix) const
    {
        QStringList out;
        for (const QString& s : c.sent)
            if (s.startsWith(prefix))
                out << s;
        return out;
    }
};

// Returns the error's description for further checks. Each failure must arrive as BadData, even
// when the cause had another number. If nothing is thrown, the test is marked failed and the empty
// result also fails the caller's check of the text.
QString expectFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
        return e.description();
    }
    ADD_FAILURE() << "no error";
    return {};
}

} // namespace

// ---- setup ---------------------------------------------------------------------------------

TEST_F(WriterFixture, FrequencySpanSequenceOnTheSmallFamily)
{
    // The test clock moves half a second on every look.
    std::uint32_t ms = 0;
    // The function holds a reference to the local ms, so the default source has to be put back
    // before this test ends.
    SetTickSource([&] { return ms += 500; });
    std::uint32_t spanAt = 0, checkAt = 0;
    QObject::connect(&c.kiv, &clsKiv::SentString, [&](const QString& s) {
        if (s.startsWith(":FREQ:SPAN"))
            spanAt = ms;
        if (s == "*STB?")
            checkAt = ms;
    });
    // Four seconds are 4000 ms, or eight looks at a clock that moves 500 ms each time. The time of
    // the last "*STB?" is kept, so the difference measured below covers the whole wait.
    w.mSpanWait = 4;
    w.SendSetup();
    SetTickSource({});
    const int lim = int(c.sent.indexOf(":FREQ:LIM:MIN 0;:FREQ:LIM:MAX 9999"));
    // indexOf gives -1 for a missing command; stopping here keeps the positions below from being
    // counted from a wrong start.
    ASSERT_GE(lim, 0);
    // The limits are opened wide first, so that neither the step from 800 to 500 nor the new span
    // can collide with the old limits. The file's own limits are narrowed afterwards.
    EXPECT_EQ(c.sent.mid(lim, 4),
              QStringList({":FREQ:LIM:MIN 0;:FREQ:LIM:MAX 9999", ":SOUR:FREQ 500", ":FREQ:SPAN 500", "~"}));
    EXPECT_GE(checkAt - spanAt, 4000u);
    // The limits follow; 500 lies inside 45..500, so no clamp.
    EXPECT_EQ(c.sent.mid(lim + 4, 2), QStringList({":FREQ:LIM:MIN 45", ":FREQ:LIM:MAX 1000"}));
    EXPECT_EQ(writesStartingWith(":SOUR:FREQ").size(), 1);
    // Output off and program 0 at the lowest voltage come right after the limits.
    EXPECT_EQ(c.sent.mid(0, 4), QStringList({":VOLT:LIM:MIN 0", ":VOLT:LIM:MAX 300", ":OUTP 0",
                                             ":PROG:NAME 0;:PROG:DEF WAVEFORM,1,VOLT,0,COUPL,DIRECT;:PROG:EXEC"}));
    EXPECT_EQ(w.file.ExecutingProgram, -1);
}

TEST_F(WriterFixture, LargeFamilyTargetGetsNoSpanButTheClamp)
{
    w.target.Model = "KIV-74";
    w.target.FirmwareRev = 2.70f;
    // The running frequency of 30 lies below the file's minimum of 45, so it has to be raised to
    // 45 once both limits are set.
    c.answers[":PROG:NAME 0;:PROG:DEF?"] = "FORM,1,FREQ,30,VOLT1,120";
    w.SendSetup();
    EXPECT_TRUE(writesStartingWith(":FREQ:SPAN").isEmpty());
    EXPECT_FALSE(c.wasSent(":FREQ:LIM:MIN 0;:FREQ:LIM:MAX 9999"));
    const int max = int(c.sent.indexOf(":FREQ:LIM:MAX 1000"));
    ASSERT_GE(max, 0);
    // value() gives an empty string past the end of the list, so a missing clamp fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(c.sent.value(max + 1), QStringLiteral(":SOUR:FREQ 45"));
}

TEST(SettingsCheck, ValuesThatAreNotSettingsAreRefused)
{
    Database db = makeFile();
    // The unchanged file must give no problems, otherwise the counts below would prove nothing.
    EXPECT_TRUE(SettingsWriter::CheckSettingsFile(db).isEmpty());
    setSetup(db, "Volt Ramp", "1;*RST");
    setSetup(db, "CSC", "");
    StoreProgramRecord(db, 0, "Program,0,FORM,3,COUPL,DIRECT,FREQ,60");
    StoreProgramRecord(db, 4, "Program,4,FORM,3,COUPL,XFMR\n:OUTP 1,FREQ,60");
    SettingsDb::ReplaceTable(db, "Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16},
                                            {"FSEG"}, {"tseg x"}},
                             {{4, 1, "60", "0.5"}});
    const QStringList p = SettingsWriter::CheckSettingsFile(db);
    // One problem for each planted fault: a second command in "Volt Ramp", an empty "CSC", a line
    // break inside COUPL of program 4, and the column name "tseg x". Program 0 is valid and adds
    // none.
    EXPECT_EQ(p.size(), 4) << p.join('\n').toStdString();
    EXPECT_TRUE(p.join('\n').contains("Volt Ramp"));
    EXPECT_TRUE(p.join('\n').contains("CSC"));
    EXPECT_TRUE(p.join('\n').contains("COUPL"));
    EXPECT_TRUE(p.join('\n').contains("tseg x"));
}

TEST(SettingsCheck, LineBreaksAroundValuesAndNamesAreRefused)
{
    // The values go into the commands as they stand: a number with a line
    // break around it is no setting, and neither is a key followed by one.
    // Nor is one with a character that would change on the wire (U+2003
    // and U+00A0 are blanks to Qt, "?" after encoding).
    for (const char* value : {"60\n", "\r\n60", "\t60", "60\r", "2\u2003", "\u00a060", "6\u00b90"}) {
        Database db = makeFile();
        setSetup(db, "Volt Ramp", QString::fromUtf8(value));
        EXPECT_EQ(SettingsWriter::CheckSettingsFile(db).size(), 1) << value;
    }
    // A file made elsewhere may hold a column name the program would never
    // create.
    Database db = makeFile();
    // Plain SQL creates the table because the name with the line break has to get in unaltered.
    // char(10) appends a line break to the form value as well, which makes two problems: one for
    // the name, one for the value.
    ASSERT_EQ(sqlite3_exec(db.handle(),
                           "CREATE TABLE \"Program\" (\"Program\" INTEGER, \"FREQ\n\" TEXT, \"FORM\" TEXT);"
                           "INSERT INTO \"Program\" VALUES (1, '60', '3' || char(10));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QStringList p = SettingsWriter::CheckSettingsFile(db);
    EXPECT_EQ(p.size(), 2) << p.join('\n').toStdString();
}

TEST_F(WriterFixture, HardwareValuesTheReaderDefaultedAreNotWritten)
{
    ASSERT_TRUE(w.SendHardwareConfig());
    // The two prefixes cannot match the same string, so the sum counts the calibration writes
    // whether or not they begin with a colon.
    EXPECT_EQ(writesStartingWith("CAL:VAL").size() + writesStartingWith(":CAL:VAL").size(), 4);
    c.sent.clear();
    // A file whose controller could not be asked for CT location, amplifiers
    // and the ratio.
    {
        // The block ends the recordset's life before GetKivInfoDB reads the table again.
        Recordset rs = w.mdb.openTable("Info");
        rs.edit();
        // Three flags are set, so three of the four writes drop out and each leaves a note for the
        // user.
        rs.setValue("Query Flags", 4 | 8 | 16);
        rs.update();
    }
    w.GetKivInfoDB(false);
    ASSERT_TRUE(w.SendHardwareConfig());
    EXPECT_EQ(c.sent, QStringList({"CAL:VAL:XFMRRATIO 1.00"}));
    EXPECT_EQ(w.mNotes.size(), 3);
    // Large family without extended query: not supported, nothing written.
    c.sent.clear();
    w.target.Model = "KIV-74";
    w.target.SupportsExtendedQuery = false;
    EXPECT_FALSE(w.SendHardwareConfig());
    EXPECT_TRUE(c.sent.isEmpty());
    EXPECT_EQ(w.prgStatus.Value, 4);
}

// ---- calibration ------------------------------------------------------------------------

TEST_F(WriterFixture, KFactorsOnlyForFormsTheFileMeasured)
{
    // The file has no kFactors table yet, which is reported differently from a table without
    // usable values.
    EXPECT_EQ(w.SendKFactorsKIV7(), WriteOutcome::NotInFile);
    QList<QVariantList> rows;
    const QStringList names{"Vint A", "Vint B", "Vint C", "Vext A", "Vext B", "Vext C",
                            "I A",    "I B",    "I C",    "Vosc A", "Vosc B", "Vosc C"};
    for (int r = 0; r < 12; ++r) {
        // For forms 1 and 2 just the phase A rows hold numbers, the others "NaN". Form 3 gets a
        // different number in each row, "1.30", "1.31" and so on to "1.311", so the order of the
        // values sent can be checked.
        const bool a = r % 3 == 0;
        rows << QVariantList{names[r], a ? "1.1" : "NaN", a ? "1.2" : "NaN", QString("1.3%1").arg(r)};
    }
    SettingsDb::ReplaceTable(w.mdb, "kFactors", {{"Name"}, {"Form 1"}, {"Form 2"}, {"Form 3"}}, rows);
    // The file's controller had form 3 only; the target has forms 1 and 2:
    // the file holds nothing measured for them.
    {
        Recordset rs = w.mdb.openTable("Info");
        rs.edit();
        rs.setValue("Supported Forms", "3");
        rs.update();
    }
    w.GetKivInfoDB(false);
    // The columns for forms 1 and 2 do hold numbers, but the file lists form 3 alone as supported.
    // What counts is the overlap of the file's forms with the target's, and {3} and {1, 2} have
    // none.
    EXPECT_EQ(w.SendKFactorsKIV7(), WriteOutcome::NothingToWrite);
    EXPECT_TRUE(writesStartingWith(":SOUR:FORM").isEmpty());
    // Form 3 on both sides: twelve values.
    w.target.FormSupported = {false, true, true, true};
    EXPECT_EQ(w.SendKFactorsKIV7(), WriteOutcome::Done);
    EXPECT_EQ(writesStartingWith(":SOUR:FORM").size(), 1);
    EXPECT_TRUE(c.sent.last().startsWith(":SOUR:FORM 3;:CAL:KFACTORS 1.30,1.31,"));
}

// ---- programs ----------------------------------------------------------------------------

TEST_F(WriterFixture, ProgramIsAdaptedToTheTarget)
{
    StoreProgramRecord(w.mdb, 0, "Program,0,FREQ,60,FORM,3,COUPL,DIRECT,VOLT1,120,CURR:LIM,10,AUTORMS,1");
    StoreProgramRecord(w.mdb, 5, "Program,5,FREQ,60,FORM,3,COUPL,DIRECT,VOLT1,120,CURR:LIM,10,AUTORMS,1");
    QStringList segs;
    for (int s = 1; s <= 60; ++s)
        segs << QStringLiteral("Program,5,SEG,%1,FSEG,60,VSEG1,%1,VSEG2,1,VSEG3,1,WFSEG1,1,WFSEG2,1,WFSEG3,1,TSEG,0.5")
                    .arg(s);
    StoreSegmentRecordList(w.mdb, 5, segs);
    w.file.TransRmsMode = 1;
    w.target.SupportsCatalog = false;
    // Without a catalog the writer asks for the definition itself. This reply, with frequency 0,
    // must not lead to a delete command.
    c.answers[":PROG:NAME 5;:PROG:DEF?"] = "FORM,1,FREQ,0";
    w.SendProgram(5, false);
    EXPECT_EQ(c.sent[0], ":PROG:NAME 5;:PROG:DEF?");
    EXPECT_FALSE(c.wasSent(":PROG:NAME 5;:PROG:DEL"));
    // Form 3 becomes 2, the highest this target has, and AUTORMS is dropped. The phase and the
    // current protection are added, with the protection level equal to the current limit of 10.
    EXPECT_EQ(c.sent[1], ":PROG:NAME 5;:PROG:DEF FREQ,60,FORM,2,COUPL,DIRECT,VOLT1,120,CURR:LIM,10,PHAS1,0,"
                         "CURR:PROT:LEV,10,CURR:PROT:TOUT,1");
    const QStringList defs = writesStartingWith(":PROG:DEF ");
    ASSERT_FALSE(defs.isEmpty());
    // Of the 60 stored segments 50 remain, and the end mark LAST has to move to segment 50. The
    // program's first definition begins with ":PROG:NAME", so this list holds segment messages
    // alone.
    EXPECT_TRUE(defs.last().endsWith("VSEG1,50,VSEG2,1,VSEG3,1,WFSEG1,1,WFSEG2,1,WFSEG3,1,TSEG,0.5,LAST"));
    EXPECT_FALSE(defs.join(",").contains("VSEG1,51,"));
    // A message may be shorter than this only if it is the last one, so segments are not sent in
    // needlessly small portions.
    for (const QString& d : defs.mid(0, defs.size() - 1))
        EXPECT_GT(d.size(), 7000);
    EXPECT_EQ(c.sent.last(), "PROG:NAME 0");
    EXPECT_TRUE(w.mProgramWritten[5]);
    // The user is told about the form and the cut.
    EXPECT_EQ(w.mNotes.size(), 2);

    // A target of firmware level 1 gets AUTORMS; program 0 ends with PROG:EXEC.
    c.sent.clear();
    w.target.FirmwareRev = 5.2f;
    w.target.FormSupported = {false, true, true, true};
    w.SendProgram(0, false);
    // Two commands mean that program 0 is written without asking for its old definition first.
    EXPECT_EQ(c.sent.size(), 2);
    EXPECT_EQ(c.sent[0], ":PROG:NAME 0;:PROG:DEF FREQ,60,FORM,3,COUPL,DIRECT,VOLT1,120,CURR:LIM,10,AUTORMS,1,PHAS1,0,"
                         "CURR:PROT:LEV,10,CURR:PROT:TOUT,1");
    EXPECT_EQ(c.sent[1], "PROG:EXEC");
}

TEST_F(WriterFixture, ProgramWithACommandInAValueSendsNothing)
{
    // A session window writes straight from its cache, without the run's
    // check of the whole file: the program writer checks what it sends.
    StoreProgramRecord(w.mdb, 0, "Program,0,FREQ,60,FORM,3,COUPL,DIRECT,VOLT1,120,CURR:LIM,10");
    StoreProgramRecord(w.mdb, 5, "Program,5,FREQ,60;*RST,FORM,3,COUPL,DIRECT,VOLT1,120,CURR:LIM,10");
    StoreProgramRecord(w.mdb, 6, "Program,6,FREQ,60,FORM,3,COUPL,DIRECT,VOLT1,120,CURR:LIM,10,FSEG,60,TSEG,0.5");
    StoreSegmentRecords(w.mdb, 6, "Program,6,SEG,1,FSEG,60,VSEG1,1\n:OUTP 1,TSEG,0.5,LAST");
    // Program 5 has the fault in its own record, program 6 in a segment. Both must fail before the
    // first command, so the segments have to be checked before the header goes out.
    for (int n : {5, 6}) {
        c.sent.clear();
        const QString text = expectFailure([&] { w.SendProgram(n, true); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Writing Program %1 Failed.").arg(n))) << text.toStdString();
        EXPECT_TRUE(c.sent.isEmpty()) << c.sent.join('|').toStdString();
    }
}

// ---- waveforms ---------------------------------------------------------------------------

TEST_F(WriterFixture, WaveformGoesOutInRawPiecesWithOneStatusCheck)
{
    std::vector<float> zeros(1024, 0.0f);
    StoreWaveformTable(w.mdb, 3, 1, zeros);
    StoreWaveformTable(w.mdb, 1, 1, zeros);
    QStringList pieces;
    QObject::connect(&c.kiv, &clsKiv::SentString, [&](const QString& s) { pieces << s; });
    // Waveform 1 sends nothing, although the file holds a table for it.
    w.SendWaveform(1, 1);
    EXPECT_TRUE(pieces.isEmpty());
    w.SendWaveform(3, 1);
    // The definition has 10 characters of command, 1024 values of 4 and 1023 commas, 5129 in all.
    // That makes 25 pieces of 200 and one of 129, between the naming command and the closing
    // status query.
    ASSERT_EQ(pieces.size(), 1 + 26 + 1);
    EXPECT_EQ(pieces[0], ":PROG:NAME WF3;*STB?");
    for (int i = 1; i <= 25; ++i)
        EXPECT_EQ(pieces[i].size(), 200);
    EXPECT_EQ(pieces[26].size(), 129);
    EXPECT_EQ(pieces[27], ";*STB?");
    EXPECT_TRUE(pieces[1].startsWith(":PROG:DEF 0.00,0.00,"));
    // The controller got one message.
    EXPECT_EQ(c.commands.last().size(), 10 + 1024 * 4 + 1023);
    EXPECT_TRUE(c.visa.RdWrt().SendEndEnable);
}

TEST_F(WriterFixture, EndOfMessageIsRestoredAfterAFailure)
{
    std::vector<float> zeros(1024, 0.0f);
    StoreWaveformTable(w.mdb, 3, 1, zeros);
    int pieces = 0;
    auto conn = QObject::connect(&c.kiv, &clsKiv::SentString, [&](const QString&) {
        // The first piece is the naming command, so the fourth is the third part of the
        // definition: the line fails while the message is half sent.
        if (++pieces == 4)
            throw KivError(-10, "test", "The line went down.");
    });
    const QString text = expectFailure([&] { w.SendWaveform(3, 1); });
    QObject::disconnect(conn);
    // Step 1024 shows that all samples had been turned into text before the sending began.
    EXPECT_TRUE(text.startsWith("Writing Waveform 3 Failed (step 1024).")) << text.toStdString();
    EXPECT_TRUE(c.visa.RdWrt().SendEndEnable);
    // The next command stands on its own.
    c.commands.clear();
    c.kiv.Wr(":OUTP 0");
    EXPECT_EQ(c.commands, QStringList({":OUTP 0"}));
}

TEST_F(WriterFixture, AWaveformSampleThatIsNoNumberSendsNoDefinition)
{
    std::vector<float> zeros(1024, 0.0f);
    StoreWaveformTable(w.mdb, 3, 1, zeros);
    // SQLite stores 1e999 as infinity, a value that passes as a number in the table but cannot be
    // sent. Row 10 is the step the error has to name.
    ASSERT_EQ(sqlite3_exec(w.mdb.handle(), "UPDATE \"Waveform3\" SET \"Value\" = 1e999 WHERE rowid = 10",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    c.sent.clear();
    QList<int> activity;
    QObject::connect(&c.kiv, &clsKiv::VisaActive, [&](int state) { activity << state; });
    const QString text = expectFailure([&] { w.SendWaveform(3, 1); });
    EXPECT_TRUE(text.startsWith("Writing Waveform 3 Failed (step 10).")) << text.toStdString();
    // The link's activity ends with the failed write.
    ASSERT_FALSE(activity.isEmpty());
    EXPECT_EQ(activity.first(), 1);
    // The last state must be 0 although the write ends by an exception, or the link would go on
    // showing as busy.
    EXPECT_EQ(activity.last(), 0);
    EXPECT_TRUE(writesStartingWith(":PROG:DEF").isEmpty());
    EXPECT_TRUE(c.visa.RdWrt().SendEndEnable);
}
