/*
 * Drives the settings reader window from end to end without hardware and checks the file, the
 * messages and the command traffic it leaves. A Dialog couples the window to a ScriptedTransport,
 * where a map of fixed replies, or a handler with state, answers the queries and a log keeps the
 * messages in order. A test prepares a path, scripts the message box answers, changes replies or
 * ticks, calls Start and then looks at log and database. The borrowing tests lend a session's link
 * through FakeLender, and the window's own transport then stays unopened.
 */
#include "DialogService.h"
#include "ExchangeWait.h"
#include "FakeController.h"
#include "KivError.h"
#include "SettingsDatabase.h"
#include "SettingsLender.h"
#include "TestEnv.h"
#include "frmReceiveSettings.h"
#include "ShellInterfaces.h"
#include "TransferWindows.h"
#include "ScriptedDialogService.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString P0 = QStringLiteral(
    "FORM,1,COUPL,DIRECT,FREQ,60.000000,CURR:LIM,10,VOLT1,120.000000,VOLT2,120.000000,VOLT3,120.000000,"
    "WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,1,PHAS1,0,PHAS2,120,PHAS3,240,CURR:PROT:LEV,10,CURR:PROT:TOUT,1,"
    "EVENTS,1,AUTORMS,1,NSEGS,0");

// A KIV-7 at 4.40 whose catalog lists programs 2 and 3 (no segments) and
// which has no user waveforms.
void scriptKiv7(QMap<QString, QString>& a)
{
    // The 36 factors run from 1.000000 to 36.000000 and go out as one comma-separated reply. They
    // all differ, so two swapped factors could be told apart.
    QStringList k;
    for (int i = 1; i <= 36; ++i)
        k << QStringLiteral("%1.000000").arg(i);
    // The assignment replaces the whole map, so a test has to change single replies after this
    // call. The keys must match the window's queries to the letter, compound ones included:
    // ":OUTP?;:PROG:EXEC?" is one message and gets one reply, "0;0", with its parts in the same
    // order.
    a = {
        {":SYST:ERR?", "0,\"No error\""},
        {"*IDN?", "HLXC KIV-7 V4.40 5161-120-3"},
        {":SYST:VERS?", "1999.0"},
        {":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;:PROG:DEF?", P0},
        {":PROG:NAME 0;:PROG:DEF?", P0},
        {":PROG:NAME 2;:PROG:DEF?", P0},
        {":PROG:NAME 3;:PROG:DEF?", P0},
        {":CAL:VAL:AMPLIFIERS?", "1"},
        {":TRANS:AUTO?", "1"},
        {":FREQ:LIM:RANGE?;:VOLT:LIM:RANGE?;:SYST:SERIALNUM?", "15,1200;0,600;SN7"},
        {":OUTP?;:PROG:EXEC?", "0;0"},
        {":VOLT:ALC?;:RAMP?;:FREQ:LIM:MIN?;:FREQ:LIM:MAX?", "1;0.5;45;65"},
        {":FREQ:SPAN?", "500"},
        {":SYST:KLOCK?", "0"},
        {":IPROT:STAT?", "0"},
        {":VOLT:INIT?", "0"},
        {":SENS:PATH?;:XFMRRATIO?", "0;1.00"},
        {":VOLT:LIM:MIN?;:VOLT:LIM:MAX?;:CAL:VAL:AVR?", "0;300;3"},
        {":RANGE?;:CAL:VAL:CTLOC?", "0;0"},
        {":CAL:KFACTORS:ALL?", k.join(u',')},
        {":PROG:CAT?", "2,3"},
        {":IMPED?", "0.0000"},
        {":IMPED:STAT?", "0"},
        {":IMPED:CAL?", "0.1,0.2,0.3,0.4,0.5,0.6"},
    };
    // The reply -18000 stands for a waveform that is not stored, so all 22 queries are answered
    // but bring no samples.
    for (int w = 1; w <= 22; ++w)
        a[QStringLiteral(":PROG:NAME WF%1;:PROG:DEF?").arg(w)] = QStringLiteral("-18000");
}

// A window on a scripted controller, preparing `file`.
struct Dialog {
    // The window is declared last and so destroyed first: the transport, the log and the replies
    // that the callback uses still exist while it goes. The callback also captures this, so a
    // Dialog has to stay where it was constructed.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    QStringList sent;
    QMap<QString, QString> answers;
    // Sees every command and query first (a controller with state); a
    // query it answers skips `answers`.
    std::function<std::optional<QString>(const QString&)> handler;
    frmReceiveSettings w;

    explicit Dialog(const QString& file)
    {
        scriptKiv7(answers);
        // Commands arrive with ";*STB?" behind them and are logged without it: "*GTL;*STB?"
        // becomes "*GTL". Their reply is the status 0 whatever the handler returns, so a handler
        // can take note of a command but not answer it.
        transport->onMessage = [this](const QString& m) {
            const QString stb = QStringLiteral(";*STB?");
            if (m.endsWith(stb)) {
                sent << m.left(m.size() - stb.size());
                if (handler)
                    handler(sent.last());
                transport->queueReply(QStringLiteral("0"));
            } else {
                sent << m;
                if (handler)
                    if (auto r = handler(m)) {
                        transport->queueReply(*r);
                        return;
                    }
                // A query that neither the handler nor the map knows gets no reply. A new query in
                // the reader therefore needs an entry in scriptKiv7, or the tests run into a
                // silent controller.
                if (answers.contains(m))
                    transport->queueReply(answers.value(m));
            }
        };
        w.visaSession()->setTransport(transport);
        w.setResource(QStringLiteral("GPIB0::5"), QStringLiteral("GPIB Board 0, Primary Address 5"));
        w.InitTable(QFileInfo(file).fileName(), file);
    }
};

QString makeOldFile(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("Unit.mdb"));
    Database db = Database::create(path);
    // Marker is a table that no run writes, so it identifies the former content. The database
    // closes when the function returns, which leaves the path free for the window.
    SettingsDb::ReplaceTable(db, QStringLiteral("Marker"), {{QStringLiteral("Text")}}, {{QStringLiteral("old")}});
    return path;
}

bool isOldFile(const QString& path)
{
    // Both halves count: Marker shows that the old content is there, and the missing Info table
    // that nothing of a new run was written into it.
    Database db = Database::open(path, Database::ReadOnly);
    return db.tableExists(QStringLiteral("Marker")) && !db.tableExists(QStringLiteral("Info"));
}

} // namespace

TEST(frmReceiveSettings, RunWithOptionalStepsUntickedReplacesTheFile)
{
    const QString path = makeOldFile(TestEnv::freshFolder("read-untick"));
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbNo);   // view the file now?
    Dialog d(path);
    EXPECT_EQ(d.w.windowTitle(), QStringLiteral("Read KIV settings to file \"Unit.mdb\""));
    // The old file stays until the run succeeds.
    EXPECT_TRUE(isOldFile(path));
    for (int row : {3, 4, 5})
        d.w.gridClicked(row, 0);
    // Both signals are expected once although the K factors step is unticked: KFactorsUpdated does
    // not depend on the factors being read.
    QSignalSpy kf(&d.w, &frmReceiveSettings::KFactorsUpdated);
    QSignalSpy info(&d.w, &frmReceiveSettings::InfoUpdated);
    d.w.Start();
    EXPECT_EQ(info.count(), 1);
    EXPECT_EQ(kf.count(), 1);
    EXPECT_EQ(d.w.actionText(1, 1), QStringLiteral("HLXC KIV-7 V4.40 5161-120-3"));
    EXPECT_EQ(d.w.actionText(2, 1), QStringLiteral("Done"));
    for (int row : {3, 4, 5})
        EXPECT_EQ(d.w.actionText(row, 1), QStringLiteral("Skipped")) << row;
    // The ProgZo row took the empty box of row 3 and was skipped too.
    EXPECT_EQ(d.w.actionText(6, 0).trimmed(), QStringLiteral("Read ProgZo Cal"));
    EXPECT_EQ(d.w.actionText(6, 1), QStringLiteral("Skipped"));
    // The catalog is asked for even with the programs step unticked, and the Program table is made
    // too. Only the query of the skipped K factors step must be missing.
    EXPECT_TRUE(d.sent.contains(":PROG:CAT?"));
    EXPECT_FALSE(d.sent.contains(":CAL:KFACTORS:ALL?"));
    EXPECT_EQ(d.sent.last(), QStringLiteral("*GTL"));
    ASSERT_FALSE(dlg.prompts("msgbox").empty());
    EXPECT_EQ(dlg.prompts("msgbox").back().title, QStringLiteral("Results"));
    EXPECT_EQ(dlg.prompts("msgbox").back().text,
              QStringLiteral("KIV Settings successfully saved to \"Unit.mdb\".\r\nDo you want to view this file now?"));
    Database db = Database::open(path, Database::ReadOnly);
    // Skipped steps leave no kFactors or waveform table, and Marker is gone because the run
    // replaces the old file instead of adding to it.
    EXPECT_EQ(db.tableNames(), QStringList({"Program", "Info", "Setup"}));
    // Hidden files are counted too, so a working copy left beside the result would make this 2.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(frmReceiveSettings, FullRunReadsEveryStep)
{
    const QString path = QDir(TestEnv::freshFolder("read-full")).filePath("Full.mdb");
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbNo);
    Dialog d(path);
    QSignalSpy programs(&d.w, &frmReceiveSettings::ProgramUpdated);
    QSignalSpy waves(&d.w, &frmReceiveSettings::WaveformUpdated);
    d.w.Start();
    // The signal counts the program numbers gone through, not the programs found: 99 come although
    // the catalog names only 2 and 3. The 22 waveform signals likewise come for waveforms that are
    // all empty.
    EXPECT_EQ(programs.count(), 99);
    EXPECT_EQ(waves.count(), 22);
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(d.w.actionImage(row), 4) << row;
    Database db = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(db.countRows(Query("Program")), 3);   // 0, 2 and 3
    EXPECT_TRUE(db.tableExists("kFactors"));
    EXPECT_EQ(d.sent.count(":PROG:NAME 4;:PROG:DEF?"), 0);
}

TEST(frmReceiveSettings, CancelKeepsThePreviousFile)
{
    const QString path = makeOldFile(TestEnv::freshFolder("read-cancel"));
    ScriptedDialogService dlg;
    Dialog d(path);
    // Sender and receiver live in one thread, so the click happens inside Start, while the signal
    // for program 2 is being emitted. Program 2 has been asked for by then, and the run must stop
    // before program 3, the next in the catalog.
    QObject::connect(&d.w, &frmReceiveSettings::ProgramUpdated, &d.w, [&](int n) {
        if (n == 2)
            d.w.cmdCancel->click();   // cancel while running
    });
    d.w.Start();
    EXPECT_TRUE(d.sent.contains(":PROG:NAME 2;:PROG:DEF?"));
    EXPECT_FALSE(d.sent.contains(":PROG:NAME 3;:PROG:DEF?"));
    // An aborted run still ends with *GTL, as a finished one does.
    EXPECT_EQ(d.sent.last(), QStringLiteral("*GTL"));
    EXPECT_TRUE(isOldFile(path));
    ASSERT_FALSE(dlg.prompts("msgbox").empty());
    EXPECT_EQ(dlg.prompts("msgbox").back().text,
              QStringLiteral("Reading KIV Settings aborted by user. Settings not saved."));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(frmReceiveSettings, ClosedBeforeStartLeavesTheFile)
{
    const QString path = makeOldFile(TestEnv::freshFolder("read-close"));
    {
        // The block destroys the window before the file is looked at, so the checks also cover
        // what happens when it goes.
        ScriptedDialogService dlg;
        Dialog d(path);
        d.w.cmdCancel->click();
        EXPECT_TRUE(dlg.prompts("msgbox").empty());
    }
    EXPECT_TRUE(isOldFile(path));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(frmReceiveSettings, StepFailureShowsItsTextAndKeepsTheFile)
{
    const QString path = makeOldFile(TestEnv::freshFolder("read-fail"));
    ScriptedDialogService dlg;
    Dialog d(path);
    // The link opens and the first step gets a reply, but not one the reader accepts. The run must
    // end there, with one message and without *GTL.
    d.answers["*IDN?"] = "ACME PSU";
    d.w.Start();
    ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dlg.prompts("msgbox")[0].title, QStringLiteral("Error"));
    // Only the two ends of the text are compared: first the step that failed, last the reason with
    // the reply quoted in it.
    EXPECT_TRUE(dlg.prompts("msgbox")[0].text.startsWith(QStringLiteral("Capture of KIV Identity failed.\r\n")));
    EXPECT_TRUE(dlg.prompts("msgbox")[0].text.endsWith(
        QStringLiteral("This device is not a Calverra controller (ACME PSU).")));
    EXPECT_FALSE(d.sent.contains("*GTL"));
    EXPECT_TRUE(isOldFile(path));
}

TEST(frmReceiveSettings, ConnectionFailure)
{
    const QString path = makeOldFile(TestEnv::freshFolder("read-noconn"));
    ScriptedDialogService dlg;
    Dialog d(path);
    // Opening itself fails here, so no step has begun, and the old file must be left as it was.
    d.transport->failOpen = QStringLiteral("No listener at GPIB0::5.");
    d.w.Start();
    ASSERT_EQ(dlg.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dlg.prompts("msgbox")[0].text.startsWith(
        QStringLiteral("Error Opening KIV Interface Connection.\r\n"
                       "Make sure you specify a valid GPIB address, serial port or simulation file.\r\n")));
    EXPECT_TRUE(isOldFile(path));
}

TEST(frmReceiveSettings, UnusableFileFailsAtInitTable)
{
    const QString dir = TestEnv::freshFolder("read-inuse");
    const QString path = makeOldFile(dir);
    // The holder keeps the database open until the test ends, and that is what InitTable fails on.
    // The same kind of file is accepted in the tests without a holder.
    Database holder = Database::open(path);
    frmReceiveSettings w;
    // InitTable reports by exception and not by message box, so its caller has to catch a
    // KivError. FAIL ends the test if the call returns normally.
    try {
        w.InitTable(QStringLiteral("Unit.mdb"), path);
        FAIL() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Unable to open \"Unit.mdb\"."))) << e.description().toStdString();
    }
}

// ---- borrowing a session's connection ------------------------------------------------

namespace {

// Plays a connected session window whose link can be borrowed. No test hands it to the window: it
// has to exist before the run and carry the resource name that Dialog sets, GPIB0::5. CopyTable
// really copies into the cache, and calls keeps the order in which the session was told of
// changes.
class FakeLender : public QObject, public SettingsLender {
public:
    FakeController link;
    Database cache = Database::createInMemory();
    QStringList calls;
    QObject* lenderObject() override { return this; }
    QString lenderRsrcName() const override { return QStringLiteral("GPIB0::5"); }
    bool lenderConnected() const override { return true; }
    clsKiv* lenderKiv() override { return &link.kiv; }
    Database* lenderDatabase() override { return &cache; }
    void CopyTable(Database& source, const QString& table) override
    {
        calls << "CopyTable " + table;
        SettingsDb::CopyTable(source, cache, table);
    }
    void SetOutputButton(bool on) override { calls << QStringLiteral("Output %1").arg(on); }
    void DrawButtonWaveform(int w) override { calls << QStringLiteral("Draw %1").arg(w); }
    bool IsWaveformShown(int) override { return false; }
    void ShowWaveform(int) override {}
    void ReloadWriterIdentity() override { calls << "ReloadWriterIdentity"; }
    void ClickProgramNode(const QString& key) override { calls << "Click " + key; }
    void DeleteSelectedProgram(bool refresh) override { calls << QStringLiteral("Delete %1").arg(refresh); }
    void LoadDatabase(bool open) override { calls << QStringLiteral("LoadDatabase %1").arg(open); }
    void UpdateStatus() override { calls << "UpdateStatus"; }
};

} // namespace

// A KIV-74 with eight waveform banks, bank 3 selected: each bank is
// selected before its waveforms are read, and bank 3 again at the end.
TEST(frmReceiveSettings, WaveformsAreReadBankByBank)
{
    const QString path = QDir(TestEnv::freshFolder("read-banks")).filePath("Banks.mdb");
    ScriptedDialogService dlg;
    dlg.answerMsgBox(vbNo);
    Dialog d(path);
    d.answers["*IDN?"] = "HLXC,KIV-74 V2.63,5161-141-8,M7160\r\n";
    d.answers[":CAL:VAL:AMPLIFIERS?"] = "3";
    d.answers[":TRANS:AUTO?"] = "2";
    QStringList samples;
    for (int i = 0; i < 1024; ++i)
        samples << QString::number(i % 100);
    int bank = 3;
    // Gives the controller a memory: a switch command changes bank, and later queries are answered
    // from it. An empty result passes the query on to the answers map. The handler sees commands
    // without their status query, so the text behind the blank is the bare number.
    d.handler = [&](const QString& m) -> std::optional<QString> {
        if (m == ":PROG:WFBANK?")
            return QString::number(bank);
        if (m.startsWith(":PROG:WFBANK "))
            bank = m.mid(13).toInt();
        // Waveform 1 is stored in bank 2 only.
        if (m == ":PROG:NAME WF1;:PROG:DEF?")
            return bank == 2 ? samples.join(u',') + "\r\n" : QStringLiteral("-18000");
        return std::nullopt;
    };
    for (int row : {frmReceiveSettings::RowKFactors, frmReceiveSettings::RowPrograms})
        d.w.gridClicked(row, 0);
    d.w.Start();
    EXPECT_EQ(d.w.actionImage(frmReceiveSettings::RowWaveforms), 4) << d.sent.join('\n').toStdString();
    QStringList switches;
    for (const QString& m : d.sent)
        if (m.startsWith(":PROG:WFBANK "))
            switches << m.mid(13);
    // All eight banks are selected once in rising order, and the ninth switch restores the bank
    // that was selected before the run.
    EXPECT_EQ(switches, QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "3"}))
        << d.sent.join('\n').toStdString();
    EXPECT_EQ(bank, 3);
    Database db = Database::open(path, Database::ReadOnly);
    // The samples exist in bank 2 only, so the table name carries that bank and the name without a
    // bank must not appear.
    EXPECT_TRUE(db.tableExists("Waveform1Bank2"));
    EXPECT_FALSE(db.tableExists("Waveform1"));
}

TEST(frmReceiveSettings, BorrowsAConnectedSessionsLink)
{
    const QString path = QDir(TestEnv::freshFolder("read-borrow")).filePath("Borrowed.mdb");
    ScriptedDialogService dlg;
    FakeLender lender;
    scriptKiv7(lender.link.answers);
    Dialog d(path);
    for (int row : {4, 5})
        d.w.gridClicked(row, 0);
    d.w.Start();
    // Everything went over the lender's link; the window's own was never opened.
    EXPECT_EQ(d.transport->opens, 0);
    EXPECT_TRUE(lender.link.wasSent("*IDN?"));
    // The session goes on using the link, so the window must not end the run with *GTL as it does
    // on its own connection.
    EXPECT_FALSE(lender.link.wasSent("*GTL"));
    EXPECT_EQ(d.w.fraConnect->title(), QStringLiteral("KIV Interface Connection+"));
    EXPECT_EQ(dlg.prompts("msgbox").back().text, QStringLiteral("KIV Settings successfully received."));
    // The order is part of the check: the tables are copied first, then the session reloads and
    // refreshes what it shows, with UpdateStatus last. Rows 4 and 5 were unticked, so no program
    // or waveform table is among the copies.
    EXPECT_EQ(lender.calls,
              QStringList({"CopyTable Info", "CopyTable Setup", "CopyTable kFactors", "CopyTable ProgZo",
                           "ReloadWriterIdentity", "Click P0", "Delete 1", "LoadDatabase 0", "UpdateStatus"}));
    EXPECT_TRUE(lender.cache.tableExists("Setup"));
    // The session's link still works.
    lender.link.kiv.Wr(QStringLiteral(":OUTP 0"));
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The window shows the waits of its exchanges on a borrowed link itself,
// with its own Cancel key; the lender's wait hook is back afterwards.
TEST(frmReceiveSettings, ABorrowedLinkShowsItsWaitsInTheWindowAndCancelEndsThem)
{
    const QString path = QDir(TestEnv::freshFolder("read-borrow-silent")).filePath("Silent.mdb");
    ScriptedDialogService dlg;
    FakeLender lender;
    lender.link.transport->waitsWhenSilent = true;   // nothing is answered
    // The timeout is far longer than the test allows for the end of the run, so only the Cancel
    // key can explain a quick return.
    lender.link.visa.setTimeout(5000);
    int lenderHookCalls = 0;
    lender.link.visa.setWaitHook([&](const VisaWaitInfo&) { ++lenderHookCalls; });
    Dialog d(path);

    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    bool barShown = false;
    QString barText;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ExchangeWait* wait = d.w.exchangeWait();
        // The first condition lets the key be clicked once only. The 200 ms give the window time
        // to show its bar before the texts are taken.
        if (cancelledAt < 0 && wait->waiting() && clock.elapsed() >= 200) {
            barShown = !wait->bar()->isHidden();   // the window itself is not on screen
            barText = wait->text()->text();
            cancelledAt = clock.elapsed();
            wait->cancelButton()->click();
        }
    });
    clock.start();
    watch.start();
    d.w.Start();
    const qint64 total = clock.elapsed();
    // Without a click cancelledAt is still -1 and the time difference below would mean nothing, so
    // the test stops here.
    ASSERT_GE(cancelledAt, 0);
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(barText.startsWith(QStringLiteral("Waiting for the reply to"))) << barText.toStdString();
    EXPECT_LT(total - cancelledAt, 500);
    EXPECT_FALSE(d.w.exchangeWait()->waiting());
    EXPECT_EQ(lenderHookCalls, 0);
    EXPECT_TRUE(dlg.prompts("msgbox").back().text.contains(VisaErr::cancelledText()))
        << dlg.prompts("msgbox").back().text.toStdString();
    // Calling the hook by hand shows that the lender's own one is installed again: the count goes
    // from 0 during the run to 1.
    lender.link.visa.waitHook()(VisaWaitInfo());
    EXPECT_EQ(lenderHookCalls, 1);
}

TEST(TransferWindows, MainWindowCommandsGetTheTransferWindows)
{
    WindowFactories f;
    RegisterTransferWindows(f);
    ASSERT_TRUE(f.newSettingsReader && f.newSettingsWriter);
    const QString dir = TestEnv::freshFolder("factories");
    auto reader = f.newSettingsReader();
    // The reader can create a new file but not its folder, so a missing folder is an error. The
    // writer below needs a file that already exists.
    EXPECT_THROW(reader->InitTable("x.mdb", QDir(dir).filePath("missing/x.mdb")), KivError);
    reader->unload();
    auto writer = f.newSettingsWriter();
    EXPECT_THROW(writer->InitTable("y.mdb", QDir(dir).filePath("y.mdb")), KivError);
    writer->unload();
    // A reader that was prepared and then shown runs modally through the
    // dialog service: the test's service closes it unseen.
    ScriptedDialogService dlg;
    auto shown = f.newSettingsReader();
    shown->InitTable("z.mdb", QDir(dir).filePath("z.mdb"));
    shown->showModal();
    EXPECT_EQ(dlg.prompts("modal").size(), 1u);
}

TEST(frmReceiveSettings, StepsTickAndUntickFromTheKeyboard)
{
    const QString path = makeOldFile(TestEnv::freshFolder("read-keys"));
    Dialog d(path);
    d.w.show();
    d.w.gridActions->setFocus();
    d.w.gridActions->setCurrentCell(2, 0);
    QTest::keyClick(d.w.gridActions, Qt::Key_Down);
    // The space key acts on the current row, so the test goes on only if the arrow key reached row
    // 3, an optional step.
    ASSERT_EQ(d.w.gridActions->currentRow(), 3);
    const int before = d.w.actionImage(3);
    QTest::keyClick(d.w.gridActions, Qt::Key_Space);
    EXPECT_NE(d.w.actionImage(3), before);
    EXPECT_EQ(d.w.gridActions->currentRow(), 3);  // the keyboard stays on the step
    QTest::keyClick(d.w.gridActions, Qt::Key_Space);
    EXPECT_EQ(d.w.actionImage(3), before);
    d.w.hide();
}
