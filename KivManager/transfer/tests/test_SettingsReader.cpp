/*
 * Runs a SettingsReader against a FakeController and checks both ends of a step: the exact texts
 * that reach the controller and the rows left in an in-memory database. Replies are scripted
 * first, by the exact text of the query; SaveInfo then identifies the controller and leaves the
 * form, the supported forms and the query flags in the reader, on which the setup, calibration,
 * program and waveform steps build. Many tests run a step once with good replies and again with
 * bad ones, to show that a failed or cancelled read keeps what was stored.
 */
#include "AppInfo.h"
#include "DialogService.h"
#include "FakeController.h"
#include "KivError.h"
#include "ReadReplies.h"
#include "ScriptedDialogService.h"
#include "SettingsDatabase.h"
#include "SettingsReader.h"
#include "TestEnv.h"
#include "frmReceiveSettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Other definitions are made from this text by replacing pieces such as "FORM,3", "FREQ,60.000000"
// and "NSEGS,0". QString::replace changes nothing when the piece is not found, so a new spelling
// here would quietly turn those tests into tests of the unchanged program.
const QString P0 = QStringLiteral(
    "FORM,3,COUPL,DIRECT,FREQ,60.000000,CURR:LIM,10,VOLT1,120.000000,VOLT2,120.000000,VOLT3,120.000000,"
    "WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,1,PHAS1,0,PHAS2,120,PHAS3,240,CURR:PROT:LEV,10,CURR:PROT:TOUT,1,"
    "EVENTS,1,AUTORMS,1,NSEGS,0");

// A KIV-74 with firmware 2.63: extended query, key lock, all k-factors at
// once, transient auto RMS, ranges and serial number.
void scriptKiv74(FakeController& c, const QString& idn = QStringLiteral("HLXC,KIV-74 V2.63,5161-141-8,M7160\r\n"))
{
    // The whole table is assigned, so a second call drops answers added in between, and a test
    // adds its own afterwards. A combined query is one key, and its reply has the parts in the
    // same order: "1;7" answers ":OUTP?" with 1 and ":PROG:EXEC?" with 7.
    c.answers = {
        {":SYST:ERR?", "0,\"No error\""},
        {"*IDN?", idn},
        {":SYST:VERS?", "1999.0"},
        {":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;:PROG:DEF?", P0},
        {":PROG:NAME 0;:PROG:DEF?", P0},
        {":CAL:VAL:AMPLIFIERS?", "3"},
        {":TRANS:AUTO?", "2"},
        {":PROG:WFBANK?", "0"},
        {":FREQ:LIM:RANGE?;:VOLT:LIM:RANGE?;:SYST:SERIALNUM?", "15,1200;0,600;SN42"},
        // Setup
        {":IMPED?", "0.2500"},
        {":IMPED:STAT?", "1"},
        {":OUTP?;:PROG:EXEC?", "1;7"},
        {":VOLT:ALC?;:RAMP?;:FREQ:LIM:MIN?;:FREQ:LIM:MAX?", "ON;0.5;45;65"},
        {":SYST:KLOCK?", "0"},
        {":IPROT:STAT?", "1"},
        {":VOLT:INIT?", "0"},
        {":SENS:PATH?;:XFMRRATIO?", "0;2.00"},
        {":VOLT:LIM:MIN?;:VOLT:LIM:MAX?;:CAL:VAL:AVR?", "0;300;3"},
        {":RANGE?;:CAL:VAL:CTLOC?", "0;1"},
        {":CAL:KFACTORS:ALL?", "1.01,1.02,1.03,1.04,1.05,1.06,1.07,1.08,1.09,1.10"},
        {":IMPED:CAL?", "0.1,0.2,0.3,0.4,0.5,0.6"},
    };
}

// A KIV-7 with firmware 4.40.
void scriptKiv7(FakeController& c)
{
    // Starts from the KIV-74 answers under another identity and then overrides what differs. The
    // 36 factors are 12 for each of three forms, numbered so that a stored value tells its place
    // in the reply.
    scriptKiv74(c, QStringLiteral("HLXC KIV-7 V4.40 5161-120-3"));
    c.answers[":FREQ:SPAN?"] = "500";
    QStringList f;
    for (int i = 1; i <= 36; ++i)
        f << QStringLiteral("%1.000000").arg(i);
    c.answers[":CAL:KFACTORS:ALL?"] = f.join(u',');
}

// Gives a test a fresh controller, reader and database. The controller is declared before the
// reader, so it is destroyed after it and mKiv stays valid for the reader's whole life.
struct ReaderFixture : ::testing::Test {
    FakeController c;
    SettingsReader r;
    void SetUp() override
    {
        r.mKiv = &c.kiv;
        r.mdb = Database::createInMemory();
        r.mFormProbeWait = 0;
        // Questions go through the message box, where a ScriptedDialogService can answer them. A
        // reader without this function gets no consent and refuses to turn the output off.
        r.confirm = frmReceiveSettings::confirmByMessageBox;
    }
    QString field(const QString& table, const QString& name, int row = 0)
    {
        // Opens the table anew on each call and so sees what is stored now, not a row read before
        // a later step. The row counts from 0.
        Recordset rs = r.mdb.openTable(table);
        rs.move(row);
        return rs.text(name);
    }
    QString lines(const KivError& e) { return e.description(); }
};

// Returns the error's description so that the caller can check its wording; number and source are
// checked here. When nothing is thrown the test is marked failed and an empty text comes back. An
// exception of another type passes through.
QString expectFailure(const std::function<void()>& f, const QString& source)
{
    try {
        f();
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
        EXPECT_EQ(e.source(), source);
        return e.description();
    }
    ADD_FAILURE() << "no error";
    return QString();
}

void writeKivCfg(const QString& text)
{
    // The file lies in the program folder, which the tests share, so a test that writes it has to
    // remove it again or later tests would read its forms and options. The QFile closes, and so
    // flushes, on leaving the function.
    QFile f(QDir(AppInfo::programFolder()).filePath(QStringLiteral("Kiv.cfg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

void removeKivCfg()
{
    QFile::remove(QDir(AppInfo::programFolder()).filePath(QStringLiteral("Kiv.cfg")));
}

} // namespace

// ---- Identify -------------------------------------------------------------------------

TEST_F(ReaderFixture, IdentifyNewFirmwareWritesTwentyFields)
{
    scriptKiv74(c);
    r.SaveInfo();
    // The identity is normalised before use: commas become spaces and the line end goes, so
    // replies with either separator are parsed alike.
    EXPECT_EQ(r.mIdn, QStringLiteral("HLXC KIV-74 V2.63 5161-141-8 M7160"));
    EXPECT_EQ(r.mdb.fields(QStringLiteral("Info")), SettingsDb::InfoFields(true));
    EXPECT_EQ(field("Info", "IDN"), r.mIdn);
    EXPECT_EQ(field("Info", "Model"), QStringLiteral("KIV-74"));
    EXPECT_EQ(field("Info", "Firmware Rev"), QStringLiteral("2.63"));
    EXPECT_EQ(field("Info", "MOD"), QStringLiteral("M7160"));
    EXPECT_EQ(field("Info", "Supports ProgZo"), QStringLiteral("1"));
    EXPECT_EQ(field("Info", "Supported Forms"), QStringLiteral("1,2,3"));
    EXPECT_EQ(field("Info", "Query Flags"), QStringLiteral("0"));
    EXPECT_EQ(field("Info", "Supports Exec Phase"), QStringLiteral("1"));
    EXPECT_EQ(field("Info", "Max Banks"), QStringLiteral("1"));
    EXPECT_EQ(field("Info", "Max Waveforms"), QStringLiteral("16"));
    EXPECT_EQ(field("Info", "Serial Number"), QStringLiteral("SN42"));
    EXPECT_EQ(field("Info", "Freq Lim Range"), QStringLiteral("15,1200"));
    EXPECT_EQ(r.mTransRMS, 2);
    EXPECT_EQ(r.mKivForm, 3);
    // Program 0 is the first Program row; no form was switched, the output
    // left alone (all k-factors at once: new firmware).
    EXPECT_EQ(field("Program", "FORM"), QStringLiteral("3"));
    EXPECT_FALSE(c.wasSent(":OUTP 0"));
    // The combined query for program 0 also resets the transient, but it ends as a query, so
    // FakeController lists it in `sent` and not in `commands`. That leaves "*CLS" as the single
    // plain command of this run.
    EXPECT_EQ(c.commands, QStringList({"*CLS"}));
    // Identify twice: still one Info row and one row of program 0.
    r.SaveInfo();
    EXPECT_EQ(r.mdb.countRows(Query("Info")), 1);
    EXPECT_EQ(r.mdb.countRows(Query("Program")), 1);
}

TEST_F(ReaderFixture, NotAControllerLeavesInfoUntouched)
{
    scriptKiv74(c);
    r.SaveInfo();
    // The identity is judged before Info is replaced, so the row of the first, successful run
    // survives the failure.
    c.answers["*IDN?"] = "ACME,PSU-1,0,1.0";
    const QString text = expectFailure([&] { r.SaveInfo(); }, "SaveInfo");
    EXPECT_EQ(text, QStringLiteral("Capture of KIV Identity failed.\r\nLast command = \"*IDN?\"\r\n"
                                   "This device is not a Calverra controller (ACME PSU-1 0 1.0)."));
    EXPECT_EQ(field("Info", "Model"), QStringLiteral("KIV-74"));
}

TEST_F(ReaderFixture, OldLargeFamilyProbesFormsAndFlagsImpedance)
{
    scriptKiv74(c, QStringLiteral("HLXC KIV-74 V2.36 5161-141-8"));
    c.answers[":PROG:NAME 0;:PROG:DEF?"] = P0;
    c.answers[":IMPED?"] = "5";
    c.answers[":OUTP?"] = "0";
    // The controller answers this command with status byte 4 and then an error. The reader takes
    // that as a form the unit lacks and carries on instead of failing. Form 3 is switched to just
    // once below and still counts as supported.
    c.refused = QStringList{":SOUR:FORM 2"};
    r.SaveInfo();
    // No extended query on the large family: 63, and 128 for an impedance
    // reply without a decimal point.
    EXPECT_EQ(r.mQueryFlags, 191);
    // Below 2.37 program 0 is read without the transient reset.
    EXPECT_TRUE(c.wasSent(":PROG:NAME 0;:PROG:DEF?"));
    // The output is turned off without a question (it was off), the voltage
    // lowered, forms probed; form 2 failed; form 3 of program 0 restored.
    const QStringList expected{"*CLS",          ":OUTP 0",      ":VOLT:LIM:MIN 0", ":SOUR:VOLT 0",
                               ":IMPED:STAT 0", ":SOUR:FORM 1", ":IMPED:STAT 0",   ":SOUR:FORM 2",
                               ":IMPED:STAT 0", ":SOUR:FORM 3"};
    // The order matters as much as the contents: output off and voltage down come before the first
    // form switch, and the impedance is turned off again ahead of each one.
    EXPECT_EQ(c.commands, expected);
    EXPECT_EQ(field("Info", "Supported Forms"), QStringLiteral("1,3"));
    EXPECT_FALSE(r.mFormSupported[2]);
    // Without the extended query there are 17 Info fields instead of 20. The transient setting is
    // not asked for either and is 1.
    EXPECT_EQ(r.mdb.fields(QStringLiteral("Info")).size(), 17);
    EXPECT_EQ(r.mTransRMS, 1);
    EXPECT_FALSE(c.wasSent(":TRANS:AUTO?"));
}

TEST_F(ReaderFixture, OutputOnAsksBeforeTurningItOff)
{
    scriptKiv74(c, QStringLiteral("HLXC KIV-7 V4.20 5161-120-3"));
    c.answers[":OUTP?"] = "1";
    c.answers[":VOLT:LIM:MIN?"] = "5";
    {
        ScriptedDialogService dlg;
        dlg.answerMsgBox(vbCancel);
        const QString text = expectFailure([&] { r.SaveInfo(); }, "SaveInfo");
        // The refusal ends the step as an error, with a text of its own that names no last
        // command.
        EXPECT_EQ(text, QStringLiteral("Reading KIV Settings canceled by user (Output ON)."));
        ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
        EXPECT_EQ(dlg.prompts("msgbox")[0].title, QStringLiteral("Confirm Output Off"));
        EXPECT_FALSE(c.wasSent(":OUTP 0"));
    }
    {
        ScriptedDialogService dlg;
        dlg.answerMsgBox(vbOK);
        r.SaveInfo();
        EXPECT_TRUE(c.wasSent(":OUTP 0"));
        // The voltage is lowered to the minimum that was read, here 5. The KIV-74 V2.36 case
        // instead sets the minimum to 0 first and then sends 0.
        EXPECT_TRUE(c.wasSent(":SOUR:VOLT 5"));
    }
    {
        // A reader with no one to ask (an engine without windows) turns
        // nothing off.
        FakeController fc;
        scriptKiv74(fc, QStringLiteral("HLXC KIV-7 V4.20 5161-120-3"));
        fc.answers[":OUTP?"] = "1";
        SettingsReader quiet;
        quiet.mKiv = &fc.kiv;
        quiet.mdb = Database::createInMemory();
        ScriptedDialogService dlg;
        EXPECT_THROW(quiet.SaveInfo(), KivError);
        EXPECT_TRUE(dlg.prompts("msgbox").empty());
        EXPECT_FALSE(fc.wasSent(":OUTP 0"));
    }
    {
        // The session's own reader does not ask.
        ScriptedDialogService dlg;
        r.mSlaveMode = true;
        // Clears the ":OUTP 0" that the confirmed run recorded; otherwise the check below would
        // pass without a new one.
        c.sent.clear();
        r.SaveInfo();
        EXPECT_TRUE(dlg.prompts("msgbox").empty());
        EXPECT_TRUE(c.wasSent(":OUTP 0"));
    }
}

TEST_F(ReaderFixture, AReplyGoesBackIntoACommandOnlyAsANumber)
{
    struct Case {
        const char* reply;
        const char* sent;   // nullptr: the read fails and nothing is sent
    };
    // The reply is parsed and the command built from the number, which is why " 2.50" goes out as
    // 2.5. Text after the number, a line break, "nan" and the far too large 1e300 fail the read.
    // Otherwise "0;:CAL:ZERO" would reach the controller as two commands.
    const Case cases[] = {{"5", ":SOUR:VOLT 5"},
                          {" 2.50", ":SOUR:VOLT 2.5"},
                          {"0;:CAL:ZERO", nullptr},
                          {"0\n:CAL:ZERO", nullptr},
                          {"nan", nullptr},
                          {"1e300", nullptr}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.reply);
        scriptKiv74(c, QStringLiteral("HLXC KIV-7 V4.20 5161-120-3"));
        c.answers[":OUTP?"] = "0";
        c.answers[":VOLT:LIM:MIN?"] = k.reply;
        c.sent.clear();
        c.commands.clear();
        if (k.sent) {
            r.SaveInfo();
            EXPECT_TRUE(c.wasSent(k.sent)) << c.commands.join(" | ").toStdString();
        } else {
            expectFailure([&] { r.SaveInfo(); }, "SaveInfo");
            for (const QString& cmd : c.commands)
                EXPECT_FALSE(cmd.startsWith(":SOUR:VOLT")) << cmd.toStdString();
        }
        // Holds for the good replies too: no part of a reply may turn up in anything written,
        // queries included.
        EXPECT_FALSE(c.sent.join('|').contains(":CAL:ZERO"));
    }
}

TEST_F(ReaderFixture, KivCfgNamesFormsAndOptions)
{
    // Entries match on part of the identity: "KIV-74 V2.6" covers firmware 2.63 and "5161-141"
    // covers 5161-141-8. The text after "#" is ignored. The listed forms replace the 1,2,3 that
    // this unit reports without the file.
    writeKivCfg(QStringLiteral("[Voltage Protect]\nKIV-74 V2.6   # c\n[Supported Forms]\n5161-141 = 1,3\n"));
    scriptKiv74(c);
    c.answers[":VPROT:STAT?"] = "1";
    r.SaveInfo();
    r.SaveSetup();
    removeKivCfg();
    EXPECT_EQ(field("Info", "Supported Forms"), QStringLiteral("1,3"));
    EXPECT_TRUE(r.mHasVoltProt);
    EXPECT_EQ(field("Setup", "Voltage Protect State"), QStringLiteral("1"));
}

// ---- Setup ------------------------------------------------------------------------------

TEST_F(ReaderFixture, SetupHasTwentyFourFieldsInOrder)
{
    scriptKiv74(c);
    r.SaveInfo();
    r.SaveSetup();
    // The second call is deliberate: the row has to be replaced, not joined by another.
    r.SaveSetup();
    EXPECT_EQ(r.mdb.countRows(Query("Setup")), 1);
    const FieldList f = r.mdb.fields(QStringLiteral("Setup"));
    ASSERT_EQ(f.size(), 24);
    QStringList names;
    for (const FieldDef& d : f)
        names << d.name;
    EXPECT_EQ(names, SettingsDb::SetupFieldNames());
    // Some fields share a reply: 45 and 65 are the last two parts of "ON;0.5;45;65", and the
    // closing 7 is the second part of "1;7". No cell holds the word ON, so that reply is stored
    // converted.
    const QStringList expected{"0",   "0.2500", "1", "0.5", "45", "65", "0", "300", " ", "0", "1", "0",
                               "2",   "0",      "0", "0",   "0",  "2.00", "3", "1", "3", "1", "1", "7"};
    QStringList got;
    for (const QString& n : names)
        got << field("Setup", n);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(r.prgStatus.Value, 23);
}

TEST_F(ReaderFixture, EmptyRequiredFieldKeepsTheOldSetup)
{
    scriptKiv74(c);
    r.SaveInfo();
    r.SaveSetup();
    // The second of the four parts, the ramp, is empty. The step has to fail before the table is
    // replaced, which the old 0.5 below proves; the error names the whole combined query, not the
    // part that was missing.
    c.answers[":VOLT:ALC?;:RAMP?;:FREQ:LIM:MIN?;:FREQ:LIM:MAX?"] = "1;;45;65";
    const QString text = expectFailure([&] { r.SaveSetup(); }, "SaveSetup");
    EXPECT_EQ(text, QStringLiteral("Reading KIV Setup failed.\r\n"
                                   "Last command = \":VOLT:ALC?;:RAMP?;:FREQ:LIM:MIN?;:FREQ:LIM:MAX?\"\r\n"));
    EXPECT_EQ(field("Setup", "Volt Ramp"), QStringLiteral("0.5"));
}

TEST_F(ReaderFixture, AmpsVoltsRatioFromTheCurrentRange)
{
    // A large-family controller without extended query: the ratio comes from
    // the current range, times 3 for a form above 1, rounded halves to even.
    struct Case { QString range; QString form; QString avr; };
    // The expected values fit a tenth of the range: 25 gives 2.5 and rounds to 2, 35 gives 3.5 and
    // rounds to 4, and 20 gives 2, which form 3 turns into 6. Rounding halves upwards would give 3
    // for the second case.
    for (const Case& k : {Case{"20", "3", "6"}, Case{"25", "1", "2"}, Case{"35", "1", "4"}}) {
        FakeController fc;
        scriptKiv74(fc, QStringLiteral("HLXC KIV-74 V2.49 5161-120-8"));
        fc.answers[":OUTP?"] = "0";
        QString p0 = P0;
        p0.replace("FORM,3", "FORM," + k.form);
        // Both wordings of the program 0 query get the changed form, so the result does not hang
        // on which one this firmware is asked.
        fc.answers[":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;:PROG:DEF?"] = p0;
        fc.answers[":PROG:NAME 0;:PROG:DEF?"] = p0;
        fc.answers[":SENS:CURR:RANGE?"] = k.range;
        SettingsReader rr;
        rr.mKiv = &fc.kiv;
        rr.mdb = Database::createInMemory();
        rr.SaveInfo();
        // Here 128 is not added, because the impedance reply "0.2500" has a decimal point.
        EXPECT_EQ(rr.mQueryFlags, 63);
        rr.SaveSetup();
        Recordset rs = rr.mdb.openTable("Setup");
        EXPECT_EQ(rs.text("Amps Volts Ratio"), k.avr) << k.range.toStdString();
        EXPECT_EQ(rs.text("Volt Lim Max"), QStringLiteral("600"));
        EXPECT_EQ(rs.text("Amplifiers"), QStringLiteral("3"));
        EXPECT_EQ(rs.text("Output State"), QStringLiteral("0"));
        // This firmware is not sent the combined query that would name the running program, so -1
        // is stored in its place.
        EXPECT_EQ(rs.text("Executing Program"), QStringLiteral("-1"));
        EXPECT_FALSE(fc.wasSent(":OUTP?;:PROG:EXEC?"));
    }
}

// ---- calibration ----------------------------------------------------------------------

TEST_F(ReaderFixture, SmallFamilyKFactorsFromOneReply)
{
    scriptKiv7(c);
    r.SaveInfo();
    r.SaveKFactors();
    // One exchange serves all three forms, counted over SaveInfo and SaveKFactors together.
    EXPECT_EQ(c.count(":CAL:KFACTORS:ALL?"), 1);
    EXPECT_EQ(r.mdb.countRows(Query("kFactors")), 12);
    EXPECT_EQ(field("kFactors", "Name", 11), QStringLiteral("Vosc C"));
    EXPECT_EQ(field("kFactors", "Form 1", 0), QStringLiteral("1.000000"));
    // The reply runs form by form, 12 values at a time: form 2 starts at value 13, and row 11 of
    // form 3 is 24 + 11 + 1 = 36.
    EXPECT_EQ(field("kFactors", "Form 2", 0), QStringLiteral("13.000000"));
    EXPECT_EQ(field("kFactors", "Form 3", 11), QStringLiteral("36.000000"));
}

TEST_F(ReaderFixture, M7160FormOneHasFiveFactors)
{
    scriptKiv7(c);
    // M7160 at the end of the identity selects the shorter layout: 5 factors for form 1 and 12 for
    // each of the others, 29 in all.
    c.answers["*IDN?"] = "HLXC KIV-7 V4.40 5161-120-3 M7160";
    QStringList f;
    for (int i = 1; i <= 29; ++i)
        f << QStringLiteral("f%1").arg(i);
    c.answers[":CAL:KFACTORS:ALL?"] = f.join(u',');
    r.SaveInfo();
    r.SaveKFactors();
    // The five factors land in rows 0, 3, 6, 7 and 9, and the rows without one hold the text NaN.
    // Form 2 then starts at f6 and form 3 at f18, hence the offsets in the loop.
    const QStringList form1{"f1", "NaN", "NaN", "f2", "NaN", "NaN", "f3", "f4", "NaN", "f5", "NaN", "NaN"};
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(field("kFactors", "Form 1", row), form1[row]) << row;
        EXPECT_EQ(field("kFactors", "Form 2", row), QStringLiteral("f%1").arg(row + 6));
        EXPECT_EQ(field("kFactors", "Form 3", row), QStringLiteral("f%1").arg(row + 18));
    }
}

TEST_F(ReaderFixture, PerFormKFactorsSwitchFormsAndRestore)
{
    // Large family without the ALL query, forms 1 and 3.
    scriptKiv74(c, QStringLiteral("HLXC KIV-74 V2.52 5161-120-8"));
    writeKivCfg(QStringLiteral("[Supported Forms]\nKIV-74 = 1,3\n"));
    QString p0 = P0;
    // Program 0 uses form 2, which is not among the forms to be read. The final ":SOUR:FORM 2" can
    // therefore come just from restoring the form of program 0, not from the reading itself.
    p0.replace("FORM,3", "FORM,2");
    c.answers[":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;:PROG:DEF?"] = p0;
    c.answers[":OUTP?"] = "0";
    c.answers[":VOLT:LIM:MIN?"] = "0";
    c.answers[":SOUR:FORM 1;:CAL:KFACTORS?"] = "a1,a2,a3,a4,a5,a6,a7,a8,a9";
    c.answers[":SOUR:FORM 3;:CAL:KFACTORS?"] = "c1,c2,c3,c4,c5,c6,c7,c8,c9";
    r.SaveInfo();
    removeKivCfg();
    c.sent.clear();
    r.SaveKFactors();
    EXPECT_EQ(c.sent, QStringList({":SOUR:FORM 1;:CAL:KFACTORS?", ":SOUR:FORM 3;:CAL:KFACTORS?", ":SOUR:FORM 2"}));
    // The nine values of form 3 fill rows 0 to 8. Row 9, the first current, takes the seventh
    // value of form 1, so both replies are needed before the table can be written.
    EXPECT_EQ(field("kFactors", "Value", 0), QStringLiteral("c1"));
    EXPECT_EQ(field("kFactors", "Value", 8), QStringLiteral("c9"));
    EXPECT_EQ(field("kFactors", "Name", 9), QStringLiteral("I 1"));
    EXPECT_EQ(field("kFactors", "Value", 9), QStringLiteral("a7"));

    // A reply one field short fails and leaves the table.
    c.answers[":SOUR:FORM 3;:CAL:KFACTORS?"] = "x1,x2,x3,x4,x5,x6,x7,x8";
    const QString text = expectFailure([&] { r.SaveKFactors(); }, "SaveKFactorsKIV74");
    EXPECT_EQ(text, QStringLiteral("Reading KIV kFactors failed.\r\nLast command = \":SOUR:FORM 3;:CAL:KFACTORS?\"\r\n"));
    EXPECT_EQ(field("kFactors", "Value", 0), QStringLiteral("c1"));
}

TEST_F(ReaderFixture, ProgZoCalibration)
{
    scriptKiv74(c);
    r.SaveInfo();
    r.SaveProgZoCal();
    EXPECT_EQ(r.mdb.fields("ProgZo").size(), 9);
    // The scripted reply has six values, so this ratio is put in by the reader, and the sixth
    // value becomes "Xfmr 3".
    EXPECT_EQ(field("ProgZo", "Xfmr Ratio 2"), QStringLiteral("2.0000"));
    EXPECT_EQ(field("ProgZo", "Xfmr 3"), QStringLiteral("0.6"));
    c.answers[":IMPED:CAL?"] = "1,2,3,4,5,6,7,8,9,10,11,12,13,14";
    const QString text = expectFailure([&] { r.SaveProgZoCal(); }, "SaveProgZoCal");
    EXPECT_TRUE(text.startsWith(QStringLiteral("Reading KIV ProgZo failed. \r\nLast command = \":IMPED:CAL?\"\r\n")));
    EXPECT_EQ(field("ProgZo", "Xfmr 3"), QStringLiteral("0.6"));
}

// ---- programs --------------------------------------------------------------------------

namespace {

QString segmentText(int s, int total)
{
    // FSEG carries the segment's own number, so a stored row shows which segment it came from. The
    // marker LAST goes on the segment equal to `total`; a total of -1 matches none and leaves it
    // out everywhere.
    QString t = QStringLiteral("FSEG,%1,VSEG1,1,VSEG2,2,VSEG3,3,WFSEG1,1,WFSEG2,1,WFSEG3,1,TSEG,0.5").arg(s);
    if (s == total)
        t += QStringLiteral(",LAST");
    return t;
}

// A controller that stores program 5 with `total` segments and answers the
// block queries; `markLast` false leaves out the "LAST" marker.
void scriptProgram(FakeController& c, int total, bool markLast = true)
{
    QString def = P0;
    // The definition announces the count and already contains segment 1, before a block is asked
    // for.
    def.replace("NSEGS,0", QStringLiteral("NSEGS,%1,").arg(total) + segmentText(1, total));
    c.answers[":PROG:NAME 5;:PROG:DEF?"] = def;
    c.handler = [total, markLast](const QString& q) -> std::optional<QString> {
        // ":PROG:DEF SEG,s,NSEGS, c;:PROG:DEF?"
        static const QRegularExpression re(QStringLiteral("^:PROG:DEF SEG,(\\d+),NSEGS, (\\d+);:PROG:DEF\\?$"));
        const auto m = re.match(q);
        if (!m.hasMatch())
            return std::nullopt;
        const int s = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        QStringList segs;
        // The answer runs through s + n and so holds one segment more than asked when there is
        // one: a request for 20 from segment 1 returns 1 to 21. The reader has to take no more
        // than it asked for, or segment 21 would be stored twice. From 41 with 5, the end of the
        // program limits it to 45.
        for (int k = s; k <= std::min(total, s + n); ++k)
            segs << segmentText(k, markLast ? total : -1);
        return QStringLiteral("FORM,3,NSEGS,%1,").arg(total) + segs.join(u',');
    };
}

} // namespace

TEST_F(ReaderFixture, SegmentsAreReadInBlocksOfTwenty)
{
    scriptKiv74(c);
    r.SaveInfo();
    scriptProgram(c, 45);
    c.sent.clear();
    r.SaveProgram(5, false);
    QStringList blocks;
    for (const QString& s : c.sent)
        if (s.startsWith(":PROG:DEF SEG"))
            blocks << s;
    // 45 segments make two full blocks and a last one that asks for just the remaining 5.
    EXPECT_EQ(blocks, QStringList({":PROG:DEF SEG,1,NSEGS, 20;:PROG:DEF?", ":PROG:DEF SEG,21,NSEGS, 20;:PROG:DEF?",
                                   ":PROG:DEF SEG,41,NSEGS, 5;:PROG:DEF?"}));
    // Reading selects program 5 in the controller; selecting program 0 again ends the step, so
    // later exchanges do not work on program 5.
    EXPECT_EQ(c.sent.last(), QStringLiteral(":PROG:NAME 0"));
    EXPECT_EQ(r.mdb.countRows(Query("Segment").where("Program", 5)), 45);
    Recordset seg = r.mdb.openRecordset(Query("Segment").where("Program", 5).orderBy("SEG"));
    // Moving 44 rows from the first reaches segment 45; SEG and FSEG agree there if no segment was
    // shifted or doubled at a block border.
    seg.move(44);
    EXPECT_EQ(seg.text("SEG"), QStringLiteral("45"));
    EXPECT_EQ(seg.text("FSEG"), QStringLiteral("45"));
    EXPECT_EQ(r.mdb.countRows(Query("Program").where("Program", 5)), 1);
}

TEST_F(ReaderFixture, FailedReReadKeepsTheProgram)
{
    scriptKiv74(c);
    r.SaveInfo();
    scriptProgram(c, 45);
    r.SaveProgram(5, false);
    // Now the controller never marks the last segment: the reader stops at
    // the announced count and fails; the stored copy stays whole.
    scriptProgram(c, 45, false);
    c.sent.clear();
    const QString text = expectFailure([&] { r.SaveProgram(5, false); }, "SaveProgram");
    EXPECT_TRUE(text.startsWith(QStringLiteral("Reading KIV Program 5 failed.\r\nLast command = ")));
    EXPECT_EQ(c.count(":PROG:DEF SEG,41,NSEGS, 5;:PROG:DEF?"), 1);
    // One definition, three blocks and the return to program 0 make five texts at most; a reader
    // that kept looking for the missing marker would send more.
    EXPECT_LE(c.sent.size(), 5);
    EXPECT_EQ(r.mdb.countRows(Query("Segment").where("Program", 5)), 45);
    EXPECT_EQ(r.mdb.countRows(Query("Program").where("Program", 5)), 1);
}

TEST_F(ReaderFixture, ProgramWithoutFrequencyIsRemoved)
{
    scriptKiv74(c);
    r.SaveInfo();
    scriptProgram(c, 3);
    r.SaveProgram(5, false);
    QString none = P0;
    // A frequency of 0 in a definition tells the reader that there is no such program, so the rows
    // stored by the first read go from both tables.
    none.replace("FREQ,60.000000", "FREQ,0");
    c.answers[":PROG:NAME 5;:PROG:DEF?"] = none;
    r.SaveProgram(5, false);
    EXPECT_EQ(r.mdb.countRows(Query("Program").where("Program", 5)), 0);
    EXPECT_EQ(r.mdb.countRows(Query("Segment").where("Program", 5)), 0);
    EXPECT_EQ(c.sent.last(), QStringLiteral(":PROG:NAME 0"));
}

TEST_F(ReaderFixture, SegmentsOneByOneWithoutNsegs)
{
    scriptKiv74(c);
    r.SaveInfo();
    QString def = P0;
    // Without NSEGS the count is unknown. The reader asks for one segment after another until LAST
    // appears, here in segment 2, so segment 3 is not requested.
    def.replace(",NSEGS,0", QStringLiteral(",") + segmentText(1, 2));
    c.answers[":PROG:NAME 5;:PROG:DEF?"] = def;
    c.answers[":PROG:DEF SEG,1;:PROG:DEF?"] = "FORM,3," + segmentText(1, 2);
    c.answers[":PROG:DEF SEG,2;:PROG:DEF?"] = "FORM,3," + segmentText(2, 2);
    r.SaveProgram(5, false);
    EXPECT_EQ(r.mdb.countRows(Query("Segment").where("Program", 5)), 2);
    EXPECT_FALSE(c.wasSent(":PROG:DEF SEG,3;:PROG:DEF?"));
}

// A cancel while a program's segments are read stops before the next
// segment query, keeps the program as it was stored and leaves program 0
// selected; in blocks and one segment at a time alike.
TEST_F(ReaderFixture, CancelInsideTheSegmentReadKeepsTheProgram)
{
    scriptKiv74(c);
    r.SaveInfo();
    scriptProgram(c, 45);
    r.SaveProgram(5, false); // the stored copy: 45 segments

    // In blocks: cancelled while the second block is answered.
    scriptProgram(c, 60);
    // A copy of the scripted handler, taken before the member is overwritten, so the new one can
    // raise the cancel and still give the normal answer.
    const auto longer = c.handler;
    c.handler = [&](const QString& q) {
        if (q.startsWith(":PROG:DEF SEG,21,"))
            r.mCancelRequest = true;
        return longer(q);
    };
    c.sent.clear();
    r.SaveProgram(5, false);
    // The block being answered is finished and the third, 41 to 60, is not asked for. A cancel
    // raises no error, yet program 0 is selected again.
    EXPECT_EQ(c.count(":PROG:DEF SEG,21,NSEGS, 20;:PROG:DEF?"), 1);
    EXPECT_EQ(c.count(":PROG:DEF SEG,41,NSEGS, 20;:PROG:DEF?"), 0);
    EXPECT_EQ(c.sent.last(), QStringLiteral(":PROG:NAME 0"));
    EXPECT_EQ(r.mdb.countRows(Query("Segment").where("Program", 5)), 45);
    EXPECT_EQ(r.mdb.countRows(Query("Program").where("Program", 5)), 1);

    // One at a time (no "NSEGS"): cancelled while segment 2 is answered.
    r.mCancelRequest = false;
    QString def = P0;
    def.replace(",NSEGS,0", QStringLiteral(",") + segmentText(1, 3));
    c.answers[":PROG:NAME 5;:PROG:DEF?"] = def;
    // Replaces the block handler by one for single segments. The cancel comes while segment 2 is
    // answered, and three segments exist, so a request for segment 3 would show that the flag was
    // ignored.
    c.handler = [&](const QString& q) -> std::optional<QString> {
        static const QRegularExpression one(QStringLiteral("^:PROG:DEF SEG,(\\d+);:PROG:DEF\\?$"));
        const auto m = one.match(q);
        if (!m.hasMatch())
            return std::nullopt;
        if (m.captured(1) == "2")
            r.mCancelRequest = true;
        return "FORM,3," + segmentText(m.captured(1).toInt(), 3);
    };
    c.sent.clear();
    r.SaveProgram(5, false);
    EXPECT_TRUE(c.wasSent(":PROG:DEF SEG,2;:PROG:DEF?"));
    EXPECT_FALSE(c.wasSent(":PROG:DEF SEG,3;:PROG:DEF?"));
    EXPECT_EQ(c.sent.last(), QStringLiteral(":PROG:NAME 0"));
    EXPECT_EQ(r.mdb.countRows(Query("Segment").where("Program", 5)), 45);
}

// Program 0 read with frequency 0 is put right at once: its definition
// is sent back empty and executed, so the output has a frequency again.
TEST_F(ReaderFixture, ProgramZeroAtFrequencyZeroIsExecutedAgain)
{
    const struct {
        const char* freq;
        bool fixUp;
    } cases[] = {{"0", true}, {"0.000000", true}, {"60.000000", false}, {"0.5", false}};
    for (const auto& k : cases) {
        FakeController fc;
        scriptKiv74(fc);
        QString p0 = P0;
        p0.replace("FREQ,60.000000", QStringLiteral("FREQ,") + k.freq);
        fc.answers[":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;:PROG:DEF?"] = p0;
        SettingsReader reader;
        reader.mKiv = &fc.kiv;
        reader.mdb = Database::createInMemory();
        reader.mFormProbeWait = 0;
        reader.SaveInfo();
        EXPECT_EQ(fc.count(":PROG:DEF ;:PROG:EXEC"), k.fixUp ? 1 : 0) << k.freq;
        // An index comparison alone would not do for the other cases, where the command is absent
        // and indexOf gives -1.
        if (k.fixUp) { // after the definition was read
            EXPECT_GT(fc.sent.indexOf(":PROG:DEF ;:PROG:EXEC"),
                      fc.sent.indexOf(":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;:PROG:DEF?"));
        }
    }
}

TEST_F(ReaderFixture, CatalogIsCheckedStrictly)
{
    scriptKiv74(c);
    r.SaveInfo();
    c.answers[":PROG:CAT?"] = "3,7";
    r.ReadCatalog();
    for (int n = 0; n <= 100; ++n)
        EXPECT_EQ(r.mProgramPresent[n], n == 0 || n == 3 || n == 7) << n;
    // An absent program is not asked for, and its old rows go.
    c.sent.clear();
    r.SaveProgram(5, true);
    EXPECT_TRUE(c.sent.isEmpty());
    // One bad entry refuses the whole list, even though 3 is valid: 101 lies above the highest
    // program, 100, and the others are negative, not a number or not whole.
    for (const char* bad : {"3,101", "3,-1", "3,x", "3,2.5"}) {
        c.answers[":PROG:CAT?"] = bad;
        EXPECT_THROW(r.ReadCatalog(), KivError) << bad;
    }
}

// ---- waveforms --------------------------------------------------------------------------

namespace {
QString waveformReply(int n)
{
    QStringList v;
    // The values repeat after 100 steps, so the last of 1024, at index 1023, is 23.00.
    for (int i = 0; i < n; ++i)
        v << QStringLiteral("%1.00").arg(i % 100);
    return v.join(u',') + QStringLiteral("\r\n");
}
} // namespace

TEST_F(ReaderFixture, WaveformIsReadInChunksAndStored)
{
    scriptKiv7(c);
    r.SaveInfo();
    c.answers[":PROG:NAME WF3;:PROG:DEF?"] = waveformReply(1024);
    r.SaveWaveform(1, 3);
    Recordset rs = r.mdb.openTable("Waveform3");
    EXPECT_EQ(rs.recordCount(), 1024);
    rs.move(1023);
    EXPECT_FLOAT_EQ(rs.toSingle("Value"), 23.0f);
    // Extra values are dropped; the rest of the reply is read and discarded.
    c.answers[":PROG:NAME WF4;:PROG:DEF?"] = waveformReply(1500);
    r.SaveWaveform(2, 4);
    // Bank 2 gets a suffix in the table name, while the bank 1 waveform above is stored as plain
    // "Waveform3".
    EXPECT_TRUE(r.mdb.tableExists("Waveform4Bank2"));
    // The next exchange gets its own reply.
    EXPECT_EQ(r.GetForm(), 3);
}

TEST_F(ReaderFixture, ShortOrMissingWaveform)
{
    scriptKiv7(c);
    r.SaveInfo();
    c.answers[":PROG:NAME WF3;:PROG:DEF?"] = waveformReply(1000);
    QList<int> activity;
    // Records the activity states in order; even a read that ends in an error has to finish with
    // 0, or the link would go on showing as busy.
    QObject::connect(&c.kiv, &clsKiv::VisaActive, [&](int state) { activity << state; });
    const QString text = expectFailure([&] { r.SaveWaveform(1, 3); }, "SaveWaveform");
    // The link's activity ends with the failed read.
    ASSERT_FALSE(activity.isEmpty());
    EXPECT_EQ(activity.first(), 1);
    EXPECT_EQ(activity.last(), 0);
    // The step in the first line and the count in the last are both the number of values received,
    // 24 short of 1024.
    EXPECT_EQ(text, QStringLiteral("Reading KIV Waveform 3 failed (step = 1000).\r\n"
                                   "Last command = \":PROG:NAME WF3;:PROG:DEF?\"\r\n"
                                   "Reading waveform 3 failed - wrong number of steps (1000)."));
    EXPECT_FALSE(r.mdb.tableExists("Waveform3"));
    // The marker for an absent waveform is a normal answer: no error is raised, and no table is
    // made.
    c.answers[":PROG:NAME WF5;:PROG:DEF?"] = "-18000";
    r.SaveWaveform(1, 5);
    EXPECT_FALSE(r.mdb.tableExists("Waveform5"));
}
