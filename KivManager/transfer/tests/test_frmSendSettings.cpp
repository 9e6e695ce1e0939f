// Settings writes against the built-in simulator on the demo files.

#include "Database.h"
#include "DialogService.h"
#include "KivError.h"
#include "ProgramRecords.h"
#include "ScriptedTransport.h"
#include "SettingsLender.h"
#include "VisaSession.h"
#include "SettingsDatabase.h"
#include "TestEnv.h"
#include "clsKiv.h"
#include "frmReceiveSettings.h"
#include "frmSendSettings.h"
#include "ScriptedDialogService.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sqlite3.h>

// GoogleTest looks for PrintTo in the namespace of the printed type. QString is in the global
// namespace, so this must stay outside the unnamed one, or failed comparisons would not show
// readable text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The folder where the build puts the demo simulation files.
const char* kivSimulateDir();

namespace {

QString demoCopy(const QString& name, const QString& dir, const QString& as)
{
    // The demo files are kept as "<name>.mdb.bak", so "KIV-7" is copied from "KIV-7.mdb.bak". Each
    // test works on its own copy, because a write run changes the simulator's file.
    const QString src = QString::fromUtf8(kivSimulateDir()) + QStringLiteral("/%1.mdb.bak").arg(name);
    const QString dst = QDir(dir).filePath(as);
    // An ASSERT needs a function that returns nothing, so this helper can only record the failure
    // and go on.
    EXPECT_TRUE(QFile::copy(src, dst)) << src.toStdString();
    // The copy takes over the permissions of its source, which may be read-only, while the
    // simulator and the tests have to write to it.
    QFile(dst).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return dst;
}

void readAll(const QString& sim, const QString& out)
{
    // The single No answers the question whether to view the new file. The service lives only in
    // this helper, so its prompts do not mix with those the calling test counts later.
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbNo);
    frmReceiveSettings w;
    w.setResource(sim, QStringLiteral("Simulate"));
    w.InitTable(QFileInfo(out).fileName(), out);
    w.Start();
    // A failed ASSERT leaves only this helper and not the test that called it, so later failures
    // in that test may just follow from this one.
    ASSERT_EQ(dlg.prompts("msgbox").back().title, QStringLiteral("Results"));
}

std::string rows(const QString& path, const QString& table, const QStringList& skip = {})
{
    Database db = Database::open(path, Database::ReadOnly);
    // A missing table gives an empty text, so two files that both lack it compare as equal. That
    // suits the waveform loop of the round trip, but a test that needs content has to check for it
    // separately.
    if (!db.tableExists(table))
        return {};
    Recordset rs = db.openTable(table);
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList cells;
        // Each cell carries its field name, as in "Volt Ramp=2|Freq Lim Max=400", so a failure
        // shows which field differs. Skipped fields are left out on both sides of a comparison.
        for (int i = 0; i < rs.fieldCount(); ++i)
            if (!skip.contains(rs.fieldName(i)))
                cells << rs.fieldName(i) + "=" + rs.textOr(rs.fieldName(i), "<null>");
        out << cells.join('|');
    }
    return out.join('\n').toStdString();
}

// Writes `file` to the simulator on `sim` with the write window; returns the
// texts written to the controller.
QStringList writeAll(const QString& file, const QString& sim, ScriptedDialogService& dlg,
                     const std::function<void(frmSendSettings&)>& prepare = {})
{
    // The window lives only in this function, so its connection and files are released before the
    // caller opens the simulator's database to look at the result.
    frmSendSettings w;
    w.setResource(sim, QStringLiteral("Simulate"));
    w.InitTable(QFileInfo(file).fileName(), file);
    // The waits are set to 0 after InitTable and before Start, so the run does not pause for a
    // controller that is only simulated.
    w.writer().mSpanWait = 0;
    w.writer().mFormProbeWait = 0;
    QStringList sent;
    // SentString delivers the text as it goes out, status query included. The tests therefore look
    // for "*GTL;*STB?" here, while the log of the scripted reader window has the bare "*GTL".
    QObject::connect(w.kiv(), &clsKiv::SentString, [&](const QString& s) { sent << s; });
    // The impedance limits the simulator asks for are the window's own
    // answer, worked out from the file it writes.
    if (prepare)
        prepare(w);
    // The prepare callback has run by now, with the file loaded and nothing written, so it can
    // tick steps and connect to signals of this run.
    w.Start();
    return sent;
}

} // namespace

TEST(frmSendSettings, WrittenKiv7ReadsBackTheSame)
{
    // Simulator A is read into a file, the file is written to a changed simulator B, and B is read
    // again. The two files must then agree wherever the default steps write.
    const QString dir = TestEnv::freshFolder("write-roundtrip");
    const QString simA = demoCopy("KIV-7", dir, "A.mdb");
    const QString simB = demoCopy("KIV-7", dir, "B.mdb");
    const QString fileA = QDir(dir).filePath("Settings A.mdb");
    readAll(simA, fileA);
    // Make B another controller: other setup, other programs and waveforms.
    {
        // A simulator file is an ordinary settings database, so the state of the controller is
        // changed by editing its tables. The block closes the database before the window connects
        // to it.
        Database db = Database::open(simB);
        Recordset s = db.openTable("Setup");
        s.edit();
        s.setValue("Volt Ramp", "2");
        s.setValue("Freq Lim Max", "400");
        s.setValue("ProgZo Value", "3.000000");
        s.update();
        // Program 2 and its segments are removed, so the write has to create a program and not
        // just overwrite one. Waveform 4 is set to 1024 zeros for the same reason: equal tables
        // later prove that it was sent.
        db.deleteRows(Query("Segment").where("Program", 2));
        db.deleteRows(Query("Program").where("Program", 2));
        std::vector<float> zeros(1024, 0.0f);
        StoreWaveformTable(db, 4, 1, zeros);
    }
    ScriptedDialogService dlg;
    const QStringList sent = writeAll(fileA, simB, dlg);
    ASSERT_FALSE(dlg.prompts("msgbox").empty());
    // The compared sentence is 31 characters long. Cutting the text there allows the message to go
    // on with remarks after it.
    EXPECT_EQ(dlg.prompts("msgbox").back().text.left(31), QStringLiteral("KIV Settings successfully sent."))
        << dlg.prompts("msgbox").back().text.toStdString();
    EXPECT_EQ(sent.last(), QStringLiteral("*GTL;*STB?"));
    EXPECT_FALSE(sent.join('\n').contains(":CAL:KFACTORS"));   // not ticked

    const QString fileB = QDir(dir).filePath("Settings B.mdb");
    // B is read through the window again instead of comparing the simulator files directly, so
    // both sides have passed through the same reader.
    readAll(simB, fileB);
    EXPECT_EQ(rows(fileA, "Setup"), rows(fileB, "Setup"));
    // AUTORMS goes only to controllers of the newest firmware level.
    EXPECT_EQ(rows(fileA, "Program", {"AUTORMS"}), rows(fileB, "Program", {"AUTORMS"}));
    EXPECT_EQ(rows(fileA, "Segment"), rows(fileB, "Segment"));
    for (int w = 1; w <= 22; ++w)
        EXPECT_EQ(rows(fileA, QStringLiteral("Waveform%1").arg(w)), rows(fileB, QStringLiteral("Waveform%1").arg(w)))
            << w;
}

// Over its own link the write window answers the simulator's request for
// the impedance limits from the file it writes (its hardware configuration
// and impedance calibration): a value beyond them is held to them, and a
// file that cannot give them leaves the controller unlimited.
// A file whose impedance lies outside the range its own settings give is
// refused before anything is sent; a value inside is written as it is, and
// the simulator holds what it is sent to the range of its own settings.
TEST(frmSendSettings, ImpedanceOutsideTheFilesRangeIsRefusedAndTheControllerKeepsItsOwnRange)
{
    const QString dir = TestEnv::freshFolder("write-impedance");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    const QString source = QDir(dir).filePath("Source.mdb");
    // Pristine copies of the settings file and, below, of the simulator are kept, so that each
    // case starts from the same state whatever the one before it wrote.
    ASSERT_TRUE(QFile::copy(file, source));
    // The demo KIV-7 runs form 3 direct with three amplifiers and ratio 2:
    // the range -7.469 to 18.824.
    struct Case {
        const char* written;
        const char* ampsVoltsRatio;
        const char* refusal;    // nullptr: written
        const char* held;       // what the controller holds afterwards
    } cases[] = {
        {"99", "2", "Setup \"ProgZo Value\": \"99\" is outside its range, from -7.469 to 18.824.", "0.500000"},
        {"-99", "2", "Setup \"ProgZo Value\": \"-99\" is outside its range, from -7.469 to 18.824.", "0.500000"},
        {"99", "4", "Setup \"ProgZo Value\": \"99\" is outside its range, from -3.72 to 9.448.", "0.500000"},
        {"1.25", "2", nullptr, "1.25"},
        {"18.824", "2", nullptr, "18.824"},
        // The file gives no range; the controller holds the value to its own.
        {"99", "0", nullptr, "18.824"},
    };
    const QString simSource = QDir(dir).filePath("SimSource.mdb");
    ASSERT_TRUE(QFile::copy(sim, simSource));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written + std::string(" with ratio ") + c.ampsVoltsRatio);
        for (const auto& [from, to] : {std::pair{source, file}, std::pair{simSource, sim}}) {
            // QFile::copy does not overwrite, so the old file has to go first. The permissions are
            // set again because the copy takes them from its source.
            QFile::remove(to);
            ASSERT_TRUE(QFile::copy(from, to));
            QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        {
            Database db = Database::open(file);
            Recordset s = db.openTable("Setup");
            s.edit();
            s.setValue("ProgZo Value", QString::fromLatin1(c.written));
            // Only the file gets the new ratio. The hardware step is not ticked, so the simulator
            // keeps its own ratio of 2, and that is why 99 with ratio 0 ends up at 18.824.
            s.setValue("Amps Volts Ratio", QString::fromLatin1(c.ampsVoltsRatio));
            s.update();
        }
        ScriptedDialogService dlg;
        const QStringList sent = writeAll(file, sim, dlg);
        if (c.refusal) {
            // The check of the file comes before the connection is used, so a refused file must
            // not even have caused a query.
            EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
            ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
            EXPECT_EQ(dlg.prompts("msgbox")[0].text,
                      "The settings file \"Settings.mdb\" cannot be written to a KIV: it holds values that are not "
                      "settings.\r\n" + QString::fromLatin1(c.refusal));
        } else {
            EXPECT_TRUE(sent.contains(QStringLiteral(":IMPED %1;*STB?").arg(c.written))) << sent.join('\n').toStdString();
        }
        // The state is read from the simulator's own database after the window has gone, so it
        // shows what the controller holds and not what was sent.
        Database db = Database::open(sim, Database::ReadOnly);
        EXPECT_EQ(db.openTable("Setup").text("ProgZo Value"), QString::fromLatin1(c.held));
    }
}

// A crafted settings file is refused whole before anything is sent, with
// the field and what it may hold named; the controller keeps its settings.
TEST(frmSendSettings, ACraftedFileIsRefusedWithTheFieldNamed)
{
    const QString dir = TestEnv::freshFolder("write-crafted");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString source = QDir(dir).filePath("Source.mdb");
    readAll(sim, source);
    // The snapshot is taken once and compared after each case. The simulator is not restored in
    // between, as no case may change it.
    const std::string simBefore = rows(sim, "Setup") + rows(sim, "Program") + rows(sim, "Info");
    const QString file = QDir(dir).filePath("Crafted.mdb");
    // The message is compared whole, so the field, the value as written and the allowed range must
    // all be right. The cases include numbers far too large, a text that is no number, a list with
    // one wrong entry and a pair such as "1200,15" whose numbers are in the wrong order.
    struct Case {
        const char* table;
        const char* field;
        const char* value;
        const char* message;
    } cases[] = {
        {"Info", "Max Waveforms", "1000000",
         "Info \"Max Waveforms\": \"1000000\" is outside its range, whole numbers from 1 to 99."},
        {"Info", "Max Waveforms", "nan", "Info \"Max Waveforms\": \"nan\" is not a number."},
        {"Info", "Max Banks", "2147483647",
         "Info \"Max Banks\": \"2147483647\" is outside its range, whole numbers from 1 to 8."},
        {"Info", "Firmware Rev", "1e308", "Info \"Firmware Rev\": \"1e308\" is outside its range, from 0 to 100."},
        {"Info", "Supported Forms", "1,2,9", "Info \"Supported Forms\": \"1,2,9\" is no list of the forms 1 to 3."},
        {"Info", "Freq Lim Range", "1200,15",
         "Info \"Freq Lim Range\": \"1200,15\" is no range (two numbers from 0 to 1000000, the lower first)."},
        {"Setup", "Freq Lim Max", "1e23", "Setup \"Freq Lim Max\": \"1e23\" is outside its range, from 15 to 1200."},
        {"Setup", "Amplifiers", "-1e308", "Setup \"Amplifiers\": \"-1e308\" is outside its range, whole numbers from 1 to 99."},
        {"Program", "FREQ", "1e308", "Program 1 \"FREQ\": \"1e308\" is outside its range, from 40 to 500."},
        {"Program", "FORM", "9", "Program 1 \"FORM\": \"9\" is outside its range, whole numbers from 1 to 3."},
        {"Program", "VOLT1", "-5000", "Program 1 \"VOLT1\": \"-5000\" is outside its range, from 0 to 300."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(source, file));
        QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            Database db = Database::open(file);
            // Program values are put into the record of program 1, the number the expected
            // messages name. For the other tables the record that is current after opening is
            // edited.
            Recordset rs = QLatin1String(c.table) == QLatin1String("Program")
                               ? db.openRecordset(Query("Program").where("Program", 1))
                               : db.openTable(QString::fromLatin1(c.table));
            rs.edit();
            rs.setValue(QString::fromLatin1(c.field), QString::fromLatin1(c.value));
            rs.update();
        }
        ScriptedDialogService dlg;
        const QStringList sent = writeAll(file, sim, dlg);
        EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
        ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
        EXPECT_EQ(dlg.prompts("msgbox")[0].title, "Error");
        EXPECT_EQ(dlg.prompts("msgbox")[0].text,
                  "The settings file \"Crafted.mdb\" cannot be written to a KIV: it holds values that are not "
                  "settings.\r\n" + QString::fromLatin1(c.message));
        EXPECT_EQ(rows(sim, "Setup") + rows(sim, "Program") + rows(sim, "Info"), simBefore);
    }
}

// A target whose program 0 has frequency 0 gets it put right before
// anything is written: the definition is sent back empty and executed.
TEST(frmSendSettings, TargetProgramZeroAtFrequencyZeroIsExecutedAgain)
{
    const QString dir = TestEnv::freshFolder("write-freq0");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    const QString fixUp = QStringLiteral(":PROG:DEF ;:PROG:EXEC;*STB?");
    // The first round is the counterpart: at 60 Hz the correction must not be sent. The second
    // round sets frequency 0 in the same simulator file, after the first run has written to it.
    for (const char* freq : {"60.000000", "0.000000"}) {
        {
            Database db = Database::open(sim);
            Recordset p = db.openRecordset(Query("Program").where("Program", 0));
            p.edit();
            p.setValue("FREQ", QString::fromLatin1(freq));
            p.update();
        }
        ScriptedDialogService dlg;
        const QStringList sent = writeAll(file, sim, dlg);
        // The correction must be the very next text after program 0 was asked for. Calling value
        // with an index past the end gives an empty text, so a run that stops early fails the
        // comparison instead of reading outside the list.
        const qsizetype asked = sent.indexOf(":PROG:NAME 0;:PROG:DEF?");
        ASSERT_GE(asked, 0) << freq;
        // The first character is enough to tell the two cases apart: "0.000000" begins with 0 and
        // "60.000000" does not.
        if (QString::fromLatin1(freq).startsWith(u'0'))
            EXPECT_EQ(sent.value(asked + 1), fixUp) << freq;
        else
            EXPECT_FALSE(sent.contains(fixUp)) << freq;
    }
}

TEST(frmSendSettings, KFactorsAreNotWrittenAcrossFamilies)
{
    const QString dir = TestEnv::freshFolder("write-family");
    const QString sim7 = demoCopy("KIV-7", dir, "Seven.mdb");
    const QString sim74 = demoCopy("KIV-74", dir, "SeventyFour.mdb");
    const QString file = QDir(dir).filePath("Seven settings.mdb");
    // The file comes from the one family and is written to the other, which the window learns only
    // when it has connected. The step can therefore be ticked before the run and is skipped during
    // it.
    readAll(sim7, file);
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbYes);   // the calibration warning
    int kRow = 0;
    QString kResult;
    const QStringList sent = writeAll(file, sim74, dlg, [&](frmSendSettings& w) {
        w.gridClicked(frmSendSettings::RowKFactors, 0);
        // The image is taken right after the click: 2 means that the step is ticked, so the
        // warning was answered with Yes and the later skip is not just an unticked row.
        kRow = w.actionImage(frmSendSettings::RowKFactors);
        QObject::connect(&w, &frmSendSettings::StatusMessage, [&](const QString& s) {
            if (s.startsWith("Skipped"))
                kResult = s;
        });
    });
    EXPECT_EQ(kRow, 2);
    EXPECT_EQ(dlg.prompts("msgbox")[0].title, QStringLiteral("Calibration Warning"));
    EXPECT_EQ(kResult, QStringLiteral("Skipped - Different Model"));
    // Both parts of the calibration must stay out of the traffic, the factors and the impedance
    // calibration.
    EXPECT_FALSE(sent.join('\n').contains(":CAL:KFACTORS"));
    EXPECT_FALSE(sent.join('\n').contains(":SOUR:IMPED:CAL"));
}

TEST(frmSendSettings, AFileWithCommandsInItsValuesSendsNothing)
{
    const QString dir = TestEnv::freshFolder("write-inject");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Bad.mdb");
    readAll(sim, file);
    {
        Database db = Database::open(file);
        Recordset s = db.openTable("Setup");
        s.edit();
        // A semicolon separates commands within one message, so this value would carry a second
        // command behind the ramp. The whole file has to be refused, and the message names the
        // field.
        s.setValue("Volt Ramp", "1;:CAL:KFACTORS 0,0,0");
        s.update();
    }
    ScriptedDialogService dlg;
    const QStringList sent = writeAll(file, sim, dlg);
    EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
    ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dlg.prompts("msgbox")[0].text.contains("Volt Ramp"));
}

TEST(frmSendSettings, RunEndsWithTheFilesExecutingProgram)
{
    const QString dir = TestEnv::freshFolder("write-exec");
    const QString sim = demoCopy("KIV-74", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    {
        Database db = Database::open(file);
        Recordset s = db.openTable("Setup");
        s.edit();
        // The demo's own executing program is replaced by 5, so the expected command can only come
        // from the edited file.
        s.setValue("Executing Program", "5");
        s.update();
    }
    ScriptedDialogService dlg;
    const QStringList sent = writeAll(file, sim, dlg);
    const int exec = int(sent.indexOf(":PROG:NAME 5;:PROG:EXEC;*STB?"));
    ASSERT_GE(exec, 0) << sent.join('\n').toStdString();
    // The search finds the first execution of program 5, and only the return to local control may
    // follow it. Any other step or execution after it would make this list longer.
    EXPECT_EQ(sent.mid(exec + 1), QStringList({"*GTL;*STB?"}));
}

TEST(frmSendSettings, AStepWhoseTablesTheFileLacksSaysSkipped)
{
    const QString dir = TestEnv::freshFolder("write-notables");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    {
        // Info and Setup stay, so the file still counts as a settings file, and only the steps
        // whose tables are gone have nothing to write. The database is closed at the end of the
        // block, before the window opens it.
        Database db = Database::open(file);
        for (const QString& t : db.tableNames())
            if (t.startsWith("Waveform") || t == "kFactors" || t == "Program" || t == "Segment")
                db.dropTableIfExists(t);
    }
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbYes);   // the calibration warning
    // A row can report more than once in a run. Later texts replace earlier ones, so the map ends
    // with the final result of each row.
    QMap<int, QString> results;
    const QStringList sent = writeAll(file, sim, dlg, [&](frmSendSettings& w) {
        w.gridClicked(frmSendSettings::RowKFactors, 0);
        QObject::connect(&w.writer(), &SettingsWriter::StatusRow,
                         [&](int row, const QString& s) { results[row] = s; });
    });
    EXPECT_EQ(results.value(frmSendSettings::RowWaveforms), QStringLiteral("Skipped - Not in File"));
    EXPECT_EQ(results.value(frmSendSettings::RowKFactors), QStringLiteral("Skipped - Not in File"));
    EXPECT_EQ(results.value(frmSendSettings::RowPrograms), QStringLiteral("Skipped - Not in File"));
    EXPECT_FALSE(sent.join('\n').contains(":PROG:NAME WF"));
    // The controller's programs stay where they are, and the results say so.
    EXPECT_FALSE(sent.join('\n').contains(":PROG:DEL"));
    // The pattern lets program 0 pass, which a run may address in any case, and catches the
    // numbers from 1 on. Waveform names begin with WF and do not match it.
    EXPECT_FALSE(sent.join('\n').contains(QRegularExpression(":PROG:NAME [1-9]")));
    ASSERT_FALSE(dlg.prompts("msgbox").empty());
    EXPECT_TRUE(dlg.prompts("msgbox").back().text.contains("holds no programs"))
        << dlg.prompts("msgbox").back().text.toStdString();
}

TEST(frmSendSettings, AFileWithoutItsIdentityIsNoSettingsFile)
{
    const QString dir = TestEnv::freshFolder("write-noinfo");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    // The temporary database is closed at the end of this statement, so the file is free again
    // when the window opens it.
    Database(Database::open(file)).dropTable("Info");
    ScriptedDialogService dlg;
    const QStringList sent = writeAll(file, sim, dlg);
    EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
    // The refusal has to arrive as a single message box. writeAll catches nothing, so an exception
    // from InitTable would end the test.
    ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dlg.prompts("msgbox")[0].title, "Error");
    EXPECT_TRUE(dlg.prompts("msgbox")[0].text.contains("\"Info\"")) << dlg.prompts("msgbox")[0].text.toStdString();
}

TEST(frmSendSettings, HardwareStepAsksWithTheValuesFirst)
{
    const QString dir = TestEnv::freshFolder("write-hardware");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    ScriptedDialogService dlg;
    // The answers are used in the order they are queued: the first click is answered with No, the
    // second with Yes. No connection is set up, because the question is built from the file alone.
    dlg.answerMsgBox(vbNo);
    dlg.answerMsgBox(vbYes);
    frmSendSettings w;
    w.InitTable("Settings.mdb", file);
    w.gridClicked(frmSendSettings::RowHardware, 0);
    EXPECT_EQ(w.actionImage(frmSendSettings::RowHardware), 1);   // No: stays off
    w.gridClicked(frmSendSettings::RowHardware, 0);
    EXPECT_EQ(w.actionImage(frmSendSettings::RowHardware), 2);
    ASSERT_EQ(dlg.prompts("msgbox").size(), 2u);
    // Only the beginning is compared, so the sentences after the list of values can change. The
    // values are those of the demo file, such as three amplifiers and a ratio of 2.00.
    const QString text = dlg.prompts("msgbox")[0].text;
    EXPECT_TRUE(text.startsWith("Your power source will be configured with the following values:\r\n\r\n"
                                "Transformer Ratio: 1.00\r\nAmps Volts Ratio: 2.00\r\nCT Location: Secondary\r\n"
                                "Amplifiers: 3\r\n\r\n"))
        << text.toStdString();
    // Unticking asks nothing.
    w.gridClicked(frmSendSettings::RowHardware, 0);
    EXPECT_EQ(w.actionImage(frmSendSettings::RowHardware), 1);
    EXPECT_EQ(dlg.prompts("msgbox").size(), 2u);
}

TEST(frmSendSettings, TheHardwareQuestionListsOnlyWhatIsWritten)
{
    const QString dir = TestEnv::freshFolder("write-hardware-flags");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    {
        // The file's reader could not ask for the ratio and the amplifiers.
        Database db = Database::open(file);
        Recordset rs = db.openTable("Info");
        rs.edit();
        // The two flags add up to 20. With them set, the file still holds numbers in both fields,
        // but they do not count as read from a controller and must not be written to another one.
        rs.setValue("Query Flags", 4 + 16);
        rs.update();
    }
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbYes);
    QStringList sent = writeAll(file, sim, dlg, [](frmSendSettings& w) { w.gridClicked(frmSendSettings::RowHardware, 0); });
    ASSERT_FALSE(dlg.prompts("msgbox").empty());
    const QString question = dlg.prompts("msgbox")[0].text;
    EXPECT_FALSE(question.contains("Amps Volts Ratio:")) << question.toStdString();
    EXPECT_FALSE(question.contains("Amplifiers:")) << question.toStdString();
    EXPECT_TRUE(question.contains("CT Location: Secondary"));
    EXPECT_TRUE(question.contains("Not written, as the settings file holds no value read from its controller: "
                                  "Amps Volts Ratio, Amplifiers."));
    // The blank at the end matters: it finds the command that sets the ratio, while the query,
    // which has a question mark there, remains allowed.
    EXPECT_FALSE(sent.join('\n').contains(":CAL:VAL:AVR "));
    EXPECT_FALSE(sent.join('\n').contains(":CAL:VAL:AMPLIFIERS "));   // the setting, not the query
    // The demo's frequency span is the frequency limit: writing it never
    // lowers the output frequency to the span.
    EXPECT_FALSE(sent.join('\n').contains(":SOUR:FREQ ")) << sent.join('\n').toStdString();
}

namespace {

// A connected session window on a simulation file.
class SimLender : public QObject, public SettingsLender {
public:
    // The link is opened before SentString is connected, so the log starts after the session's own
    // opening traffic. What it holds later was sent by the window that borrowed the link.
    explicit SimLender(const QString& sim) : mSim(sim)
    {
        kiv.Init(&visa);
        kiv.rsrcName(sim);
        kiv.OpenRsrc();
        QObject::connect(&kiv, &clsKiv::SentString, [this](const QString& s) { sent << s; });
    }
    VisaSession visa;
    clsKiv kiv;
    // The cache starts empty, and CopyTable below only takes note of the call. Rows that a test
    // finds here were therefore put in by the write run itself.
    Database cache = Database::createInMemory();
    QStringList calls, sent;
    QObject* lenderObject() override { return this; }
    QString lenderRsrcName() const override { return mSim; }
    bool lenderConnected() const override { return true; }
    clsKiv* lenderKiv() override { return &kiv; }
    Database* lenderDatabase() override { return &cache; }
    void CopyTable(Database& source, const QString& table) override { calls << "CopyTable " + table; }
    void SetOutputButton(bool on) override { calls << QStringLiteral("Output %1").arg(on); }
    void DrawButtonWaveform(int) override {}
    bool IsWaveformShown(int) override { return false; }
    void ShowWaveform(int) override {}
    void ReloadWriterIdentity() override {}
    void ClickProgramNode(const QString& key) override { calls << "Click " + key; }
    void DeleteSelectedProgram(bool refresh) override
    {
        // The call is noted before the error is thrown, so a test can tell that the failing path
        // was really reached.
        calls << QStringLiteral("Delete %1").arg(refresh);
        if (deleteFails)
            throw KivError(3021, "MoveFirst", "No current record.");
    }
    bool deleteFails = false;
    void LoadDatabase(bool open) override { calls << QStringLiteral("LoadDatabase %1").arg(open); }
    void UpdateStatus() override { calls << "UpdateStatus"; }
    void MirrorSetupField(const QString& field, const QString&) override { mirrored << field; }
    void UpdateWaveform(int w, int, const QString&, const QDateTime&, std::span<const float> s) override
    {
        waves << w;
        // The span must hold at least one full waveform of 1024 samples; the session is not given
        // shortened data.
        EXPECT_GE(s.size(), 1024u);
    }
    QStringList mirrored;
    QList<int> waves;

private:
    QString mSim;
};

} // namespace

TEST(frmSendSettings, WritesOverABorrowedSessionAndRefreshesIt)
{
    const QString dir = TestEnv::freshFolder("write-borrow");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    {
        // Read over the window's own link first, then lend the link.
        const QString other = demoCopy("KIV-7", dir, "Other.mdb");
        // Reading finishes before the lender exists, so the file is made over an ordinary
        // connection and only the write below uses the session's link.
        readAll(other, file);
    }
    SimLender lender(sim);
    ScriptedDialogService dlg;
    frmSendSettings w;
    w.setResource(sim, "Simulate");
    w.InitTable("Settings.mdb", file);
    w.writer().mSpanWait = 0;
    w.Start();
    EXPECT_EQ(dlg.prompts("msgbox").back().title, QStringLiteral("Results"));
    // The window's own session stays closed: everything in the lender's log went over the borrowed
    // link, and the closing *GTL is left out because the session keeps using it.
    EXPECT_EQ(w.visaSession()->IsOpen(), false);
    EXPECT_TRUE(lender.sent.contains("*IDN?"));
    EXPECT_FALSE(lender.sent.contains("*GTL;*STB?"));
    EXPECT_TRUE(lender.sent.contains(":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;*STB?"));
    EXPECT_TRUE(lender.calls.contains("Output 0"));
    EXPECT_TRUE(lender.calls.contains("Click P5"));
    EXPECT_TRUE(lender.mirrored.contains("Volt Ramp"));
    // The demo has 22 waveforms, and without the first one 21 updates reach the session.
    EXPECT_EQ(lender.waves.size(), 21);   // waveform 1 is never written
    EXPECT_EQ(lender.calls.mid(lender.calls.size() - 2), QStringList({"LoadDatabase 0", "UpdateStatus"}));
    // The session's copy has to follow the controller: program 5 is there once, so a rewrite has
    // not doubled it, and with both of its segments.
    EXPECT_EQ(lender.cache.countRows(Query("Program").where("Program", 5)), 1);
    EXPECT_EQ(lender.cache.countRows(Query("Segment").where("Program", 5)), 2);
}

TEST(frmSendSettings, ASessionCopyThatCannotBeUpdatedStopsNoProgramHalfWritten)
{
    const QString dir = TestEnv::freshFolder("write-borrow-mirror");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(demoCopy("KIV-7", dir, "Other.mdb"), file);
    // The file is read from another copy of the same demo, so a complete write leaves these tables
    // as they are now. A program that was deleted or only partly written would show as a
    // difference.
    const std::string programs = rows(sim, "Program"), segments = rows(sim, "Segment");
    // Two empty texts would also be equal, so the comparison at the end proves something only if
    // the demo has segments.
    ASSERT_FALSE(segments.empty());
    {
        SimLender lender(sim);
        lender.deleteFails = true;
        ScriptedDialogService dlg;
        frmSendSettings w;
        w.setResource(sim, "Simulate");
        w.InitTable("Settings.mdb", file);
        w.writer().mSpanWait = 0;
        w.Start();
        ASSERT_FALSE(dlg.prompts("msgbox").empty());
        // The session's error must not stop the run: it ends with its results and not with an
        // error message.
        EXPECT_EQ(dlg.prompts("msgbox").back().title, QStringLiteral("Results"))
            << dlg.prompts("msgbox").back().text.toStdString();
        EXPECT_TRUE(lender.calls.contains("Delete 1"));
    }
    EXPECT_EQ(rows(sim, "Program"), programs);
    EXPECT_EQ(rows(sim, "Segment"), segments);
}

TEST(frmSendSettings, ANameTheWriterCannotUseIsReportedAndNothingLeavesStart)
{
    const QString dir = TestEnv::freshFolder("write-badname");
    const QString sim = demoCopy("KIV-7", dir, "Sim.mdb");
    const QString file = QDir(dir).filePath("Settings.mdb");
    readAll(sim, file);
    ScriptedDialogService dlg;
    frmSendSettings w;
    w.setResource(sim, "Simulate");
    w.InitTable("Settings.mdb", file);
    // The file changes under the open window.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &h), SQLITE_OK);
    // The doubled quote is SQL's way to put one quote into a name, so the new column is called
    // a"b. It is added after InitTable has accepted the file, so Start has to cope with a table
    // that has changed since.
    ASSERT_EQ(sqlite3_exec(h, "ALTER TABLE \"Program\" ADD COLUMN \"a\"\"b\" TEXT", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    QStringList sent;
    QObject::connect(w.kiv(), &clsKiv::SentString, [&](const QString& s) { sent << s; });
    // An exception that left Start would reach the event loop in the real window. The error has to
    // become a message that names the column, with nothing sent before it.
    EXPECT_NO_THROW(w.Start());
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dlg.prompts("msgbox")[0].text.contains("a\"b")) << dlg.prompts("msgbox")[0].text.toStdString();
}

// A KIV-74 with eight waveform banks on a scripted link (the simulator has
// one bank): a file with waveforms in banks 1 and 3 and bank 3 as its
// setup's bank selects bank 1, then bank 3, each before its waveforms, and
// bank 3 again at the end; the banks without tables are passed over.
TEST(frmSendSettings, WaveformsAreWrittenBankByBank)
{
    const QString dir = TestEnv::freshFolder("write-banks");
    // The demo simulator file serves directly as the settings file here, since both have the same
    // tables.
    const QString file = demoCopy("KIV-74", dir, "Banks.mdb");
    {
        Database db = Database::open(file);
        Recordset s = db.openTable("Setup");
        s.edit();
        s.setValue("Waveform Bank", "3");
        s.update();
        s.close();
        const std::vector<float> ramp = [] {
            std::vector<float> v(1024);
            for (int i = 0; i < 1024; ++i)
                v[size_t(i)] = float(i % 100);
            return v;
        }();
        // Waveform 5 is the only one stored in bank 3. Its samples repeat 0 to 99 and end at 23,
        // as 1023 % 100 is 23.
        StoreWaveformTable(db, 5, 3, ramp);
    }
    auto transport = std::make_shared<ScriptedTransport>();
    QStringList sent;
    // These replies have no state: the bank query gives 3 even after a switch. Queries that are
    // not listed get no reply.
    const QMap<QString, QString> answers{
        {":SYST:ERR?", "0,\"No error\""},
        {"*IDN?", "HLXC KIV-74 v2.70 7403-5"},
        {":PROG:NAME 0;:PROG:DEF?",
         "FORM,3,COUPL,DIRECT,FREQ,60.000000,CURR:LIM,10,VOLT1,120.000000,VOLT2,120.000000,VOLT3,120.000000,"
         "WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,1,PHAS1,0,PHAS2,120,PHAS3,240,EVENTS,1,AUTORMS,1"},
        {":CAL:VAL:AMPLIFIERS?", "3"},
        {":PROG:WFBANK?", "3"},
        {":PROG:CAT?", "1"},
    };
    transport->onMessage = [&](const QString& m) {
        const QString stb = QStringLiteral(";*STB?");
        if (m.endsWith(stb) || m == QLatin1String("*STB?")) {
            // A command is logged without its status query: ":PROG:WFBANK 1;*STB?" has 20
            // characters, and the first 14 are kept. A status query on its own is logged as an
            // empty text, because the whole length is taken off.
            sent << m.left(m.size() - (m.endsWith(stb) ? stb.size() : m.size()));
            transport->queueReply(QStringLiteral("0"));
        } else {
            sent << m;
            if (answers.contains(m))
                transport->queueReply(answers.value(m));
        }
    };
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbYes);
    frmSendSettings w;
    w.visaSession()->setTransport(transport);
    w.setResource(QStringLiteral("GPIB0::5"), QStringLiteral("GPIB Board 0, Primary Address 5"));
    w.InitTable(QFileInfo(file).fileName(), file);
    w.writer().mSpanWait = 0;
    w.writer().mFormProbeWait = 0;
    for (int row : {frmSendSettings::RowHardware, frmSendSettings::RowKFactors, frmSendSettings::RowPrograms})
        w.gridClicked(row, 0);
    w.Start();
    ASSERT_FALSE(dlg.prompts("msgbox").empty());
    EXPECT_EQ(dlg.prompts("msgbox").back().text, QStringLiteral("KIV Settings successfully sent."))
        << sent.join('\n').toStdString();
    // From the waveforms step on (the setup step sends the file's bank too).
    QStringList order;
    // Starting at the first switch to bank 1 leaves out the setup step, which selects bank 3. If
    // that switch was never sent, the index is -1, the loop does not run and the comparison below
    // fails with the full log.
    for (qsizetype i = sent.indexOf(":PROG:WFBANK 1"); i >= 0 && i < sent.size(); ++i)
        if (sent[i].startsWith(":PROG:WFBANK ") || sent[i].startsWith(":PROG:NAME WF"))
            order << sent[i];
    QStringList expected{":PROG:WFBANK 1"};
    for (int n = 2; n <= 16; ++n)   // waveform 1 is the controller's own sine
        expected << QStringLiteral(":PROG:NAME WF%1").arg(n);
    // Bank 3 appears twice: first for waveform 5, then as the final selection from the setup. The
    // second switch is expected even though that bank is already selected.
    expected << ":PROG:WFBANK 3" << ":PROG:NAME WF5" << ":PROG:WFBANK 3";
    EXPECT_EQ(order.join(' '), expected.join(' ')) << sent.join('\n').toStdString();
}
