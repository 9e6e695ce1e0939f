// Connecting the session window to the built-in simulator on a demo file.
#include "SessionTestSupport.h"

#include "DemoControllers.h"

#include "ReplyParsing.h"
#include "SimController.h"
#include "SimStore.h"
#include "ToggleButton.h"
#include "frmReceiveSettings.h"
#include "frmSendSettings.h"
#include "Twips.h"
#include "ScriptedDialogService.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTabBar>
#include <QTest>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>
#include <QTest>
#include <QDeadlineTimer>

namespace {

// Drives a session window against a simulated KIV controller and checks how it connects, stays in
// step and lets go. A test stores the simulator settings, opens a window through the fixture,
// calls Connect() and then compares what it finds in several places: the state signals, the
// commands the reader reports as sent, the cache database, the page fields and the controller's
// own answers. Direct queries share the window's link, so they need a connected session. Scripted
// dialogs collect the message boxes, which makes both an expected refusal and an unexpected
// message visible to the test.
class Connect : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Cleared after the base set-up, so that a factory the base may have put in place does not
        // outlast it.
        SessionParts::setReaderFactory(nullptr);  // the real reader and its link
    }
    // Stores the settings first and opens the window afterwards, so the window starts out with
    // them. It does not connect; the test does that once its spies are attached. A setting changed
    // while the window is open needs UpdateInterface(), as the retry test shows.
    frmViewEdit* liveOn(const QString& sim, int mode = 2)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", sim);
        return open(mode);
    }
    // One query to the window's controller and its reply.
    static QString askController(frmViewEdit* w, const QString& query)
    {
        SessionLink* l = w->frmRead()->kiv();
        l->Wr(query);
        // The reply is read straight after its query, so that it is not left on the shared link
        // for the next reader.
        return l->Rd();
    }
};

// Takes the first argument of the recorded signals, in the order they were emitted. The result is
// a copy: signals the spy records later do not appear in it.
QStringList sent(const QSignalSpy& spy)
{
    QStringList out;
    for (const auto& args : spy)
        out << args.at(0).toString();
    return out;
}

// Finds the first entry that starts with the text, so a command can be named without its changing
// tail. The search includes the entry at `from` itself, and -1 means that nothing matched. Callers
// that need a later command therefore compare the two positions with "greater than".
int indexOf(const QStringList& list, const QString& text, int from = 0)
{
    for (int i = from; i < list.size(); ++i)
        if (list[i].startsWith(text))
            return i;
    return -1;
}
} // namespace

// Follows one window through connect, disconnect and connect again. The connect must identify the
// controller before it enables status reporting, read the factors after that, and lock the front
// panel last of the commands looked for here.
TEST_F(Connect, DemoFileConnectsInOrderAndDisconnects)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-7"));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->frmRead(), nullptr);
    QSignalSpy states(w, &frmViewEdit::ConnectState);
    // Both spies are attached after the window is open and before Connect(), so the counts and
    // positions below belong to the connect alone.
    QSignalSpy writes(w->frmRead(), &SessionReader::SentString);
    w->Connect();
    // The failure text looks at the last dialog only if there is one, since a connect can fail
    // without having shown a message.
    ASSERT_TRUE(w->sessionConnected()) << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    // A successful connect reports exactly two states, 4 and then 3. The disconnect further down
    // ends on state 1.
    ASSERT_EQ(states.count(), 2);
    EXPECT_EQ(states.at(0).at(0).toInt(), 4);
    EXPECT_EQ(states.at(1).at(0).toInt(), 3);

    const QStringList w1 = sent(writes);
    const int idn = indexOf(w1, "*IDN?");
    // Two commands share the beginning ":STAT:OPER:ENAB 6144;*ESE 193;". The one sent early goes
    // on with "*STB?" and the later status query with ":OUTP?;", so the search text has to reach
    // that far to tell them apart.
    const int enable = indexOf(w1, ":STAT:OPER:ENAB 6144;*ESE 193;*STB?");
    // From here on a search starts at the position found before it, so an earlier command with the
    // same beginning cannot stand in for the one that belongs to this step.
    const int kf = indexOf(w1, ":CAL:KFACTORS", enable);
    const int status = indexOf(w1, ":STAT:OPER:ENAB 6144;*ESE 193;:OUTP?;", kf);
    const int llo = indexOf(w1, "*LLO", status);
    // Being found at all is asked of the first command alone. The chain of "greater than" checks
    // then covers the rest: a missing command gives -1, which cannot be greater than a position of
    // 0 or more.
    EXPECT_GE(idn, 0);
    EXPECT_GT(enable, idn);
    EXPECT_GT(kf, enable);
    EXPECT_GT(status, kf);
    EXPECT_GT(llo, status) << w1.join(" | ").toStdString();
    EXPECT_EQ(w->windowTitle(), "KIV Control - SIM::KIV-7 - KIV Cache.mdb");
    EXPECT_EQ(w->mModel, "KIV-7");
    EXPECT_TRUE(w->mdb().isOpen());
    EXPECT_TRUE(w->tabKeys().contains("Probe"));
    EXPECT_TRUE(w->pollArmed());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    ASSERT_NE(w->frmMeter(), nullptr);
    EXPECT_EQ(w->frmMeter()->window()->windowTitle(), "KIV Volts/Amps - SIM::KIV-7");

    // A transfer window on the same resource borrows this connection.
    EXPECT_EQ(SettingsLender::findConnected(w->sessionRsrcName()), static_cast<SettingsLender*>(w));
    // The lender offers its open link and its cache. The cache already holds the kFactors table
    // from the connect, so a borrower finds it there.
    EXPECT_NE(w->lenderKiv(), nullptr);
    ASSERT_NE(w->lenderDatabase(), nullptr);
    EXPECT_TRUE(w->lenderDatabase()->tableExists("kFactors"));

    // Emptied so that entry 0 below is the first command of the disconnect and not one left from
    // the connect.
    writes.clear();
    w->Disconnect();
    EXPECT_FALSE(w->sessionConnected());
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.at(0).at(0).toString(), "*GTL");
    EXPECT_EQ(states.last().at(0).toInt(), 1);
    EXPECT_FALSE(w->mdb().isOpen());
    // The meter window goes with the session: the window must not keep a pointer to it after the
    // disconnect.
    EXPECT_EQ(w->frmMeter(), nullptr);

    // The window connects again.
    w->Connect();
    // A second connect on the same window succeeds only if the disconnect gave back what the first
    // one had taken, such as the cache file and the simulation file.
    EXPECT_TRUE(w->sessionConnected());
}

// Return pressed on the interface page connects, as its default button
// Connect says.
TEST_F(Connect, ReturnOnTheInterfacePageConnects)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-7"));
    ASSERT_NE(w, nullptr);
    w->show();
    w->activateWindow();
    // Qt gives a widget the keyboard focus only in an active window, so the test waits for
    // activation before it sets the focus and sends the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_TRUE(w->fileList()->isVisible());
    w->fileList()->setFocus(Qt::TabFocusReason);
    // The key goes to the file list and not to the button, so the connect can only come from the
    // way the page passes Return on.
    QTest::keyClick(w->fileList(), Qt::Key_Return);
    ASSERT_TRUE(w->sessionConnected()) << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
}

// The meter window belongs to the program (installed at its start): a
// connect with none installed is no connect with a meter that takes no
// readings but ends with an error that says so, releasing the cache; with
// the meter back the same window connects.
TEST_F(Connect, WithNoMeterInstalledTheConnectEndsWithAnErrorThatSaysSo)
{
    ScriptedDialogService dialogs;
    // Uninstalled before the window opens, so the whole connect runs without a meter.
    QuietMeter::uninstall();
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-7"));
    ASSERT_NE(w, nullptr);
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->fileList()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->fileList(), Qt::Key_Return);
    EXPECT_FALSE(w->sessionConnected());
    EXPECT_EQ(w->frmMeter(), nullptr);
    // Exactly one message: the failure is reported once, and the box read on the next line is sure
    // to exist.
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.contains("The program has no meter window installed."))
        << dialogs.prompts("msgbox")[0].text.toStdString();
    // The failed connect had its cache file at hand. Were it still marked as in use, the retry
    // below would be held up by the window's own leftover.
    EXPECT_FALSE(Database::isInUse(w->sessionFileName()));

    QuietMeter::install();
    // The focus is set again because the failed attempt and its message may have left it
    // elsewhere.
    w->fileList()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->fileList(), Qt::Key_Return);
    // The last dialog needs no null check here, as the failed attempt above has left one.
    ASSERT_TRUE(w->sessionConnected()) << dialogs.last()->text.toStdString();
    EXPECT_NE(w->frmMeter(), nullptr);
}

TEST_F(Connect, DisconnectClearsTheCalibrationGridsWithoutWritingThem)
{
    // Emptying the ProgZo grids on disconnect is the window's own change:
    // it reaches neither the controller nor the closed cache.
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-74"));
    ASSERT_NE(w, nullptr);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    // Selecting the page fills the ProgZo grids, so that the disconnect has cells to empty.
    // Without this step the test would pass with nothing to clear.
    w->SelectTab("ProgZo Cal");
    ASSERT_TRUE(dialogs.prompts("msgbox").empty());
    QSignalSpy writes(w->frmRead(), &SessionReader::SentString);
    w->Disconnect();
    EXPECT_FALSE(w->sessionConnected());
    // The whole list is compared, not just its first entry: a write caused by an emptied cell
    // would show up as an extra command beside "*GTL".
    EXPECT_EQ(sent(writes), QStringList{"*GTL"});
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();
}

// Every row of a table as text, in order.
QString tableText(const QString& path, const QString& table)
{
    Database db = Database::open(path, Database::ReadOnly);
    QStringList out;
    // Writes the table as one string of name=value pairs, so a changed value, row count or field
    // name makes two texts differ. A row with A = 1 and B null becomes "A=1|B=<null>", which keeps
    // null apart from an empty text. A table without rows gives an empty string.
    for (Recordset rs = db.openTable(table); !rs.eof(); rs.moveNext())
        for (int i = 0; i < rs.fieldCount(); ++i)
            out << rs.fieldName(i) + "=" + rs.textOr(rs.fieldName(i), "<null>");
    return out.join('|');
}

// Reads the settings out of a connected controller into a file, writes that file back, and expects
// the simulation file to hold the same programs, segments and setup as before. Both demo models go
// through it.
TEST_F(Connect, SettingsReadAndWrittenBackOverTheSessionLeaveTheControllerAsItWas)
{
    for (const QString model : {"KIV-7", "KIV-74"}) {
        SCOPED_TRACE(model.toStdString());
        const QString sim = DemoControllers::file(model);
        // Taken before a window opens the file, so the comparison at the end covers the connect
        // and disconnect as well as the two transfers.
        const QString programs = tableText(sim, "Program"), segments = tableText(sim, "Segment");
        // The impedance goes back through the session window's own limits.
        const QString setup = tableText(sim, "Setup");
        ScriptedDialogService dialogs;
        dialogs.answerMsgBox(vbNo);
        frmViewEdit* w = liveOn(sim);
        w->Connect();
        ASSERT_TRUE(w->sessionConnected());
        const QString file = TestEnv::freshFolder("settings") + "/Read.mdb";
        {
            frmReceiveSettings read;
            // The transfer window gets the session's own resource name, which is how it finds the
            // connection it can borrow. The block around it ends its life before the sending
            // window starts.
            read.setResource(w->sessionRsrcName(), QStringLiteral("Simulate"));
            read.InitTable("Read.mdb", file);
            read.Start();
            // The run ends with a message titled "Results". A different last title means that it
            // stopped on something else, and that text is printed.
            ASSERT_EQ(dialogs.prompts("msgbox").back().title, "Results") << dialogs.last()->text.toStdString();
        }
        {
            frmSendSettings write;
            write.setResource(w->sessionRsrcName(), QStringLiteral("Simulate"));
            write.InitTable("Read.mdb", file);
            // The writer's waits are set to zero before Start(), so the test does not spend time
            // in them.
            write.writer().mSpanWait = 0;
            write.writer().mFormProbeWait = 0;
            write.Start();
            ASSERT_EQ(dialogs.prompts("msgbox").back().title, "Results") << dialogs.last()->text.toStdString();
        }
        // Writing program 1 back must replace its row in the session's cache. A count of 2 would
        // mean that it was added beside the old one.
        EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 1)), 1);
        w->Disconnect();
        // The window's frame is deleted and pending work flushed before the file is read again.
        // The tables then show what the finished session left behind, and the next model starts
        // without this window.
        delete WindowRegistry::frameOf(w);
        flush();
        EXPECT_EQ(tableText(sim, "Program"), programs);
        EXPECT_EQ(tableText(sim, "Segment"), segments);
        EXPECT_EQ(tableText(sim, "Setup"), setup);
    }
}

// A window opened with mode 3 connects without taking the controller away from its front panel:
// "*LLO" is not sent, "*GTL" already is during the connect, the lock button is set and polling
// stays off. The first test shows the opposite for mode 2.
TEST_F(Connect, ZadEngineStaysLocal)
{
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-74"), 3);
    ASSERT_NE(w, nullptr);
    QSignalSpy writes(w->frmRead(), &SessionReader::SentString);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    const QStringList all = sent(writes);
    EXPECT_EQ(indexOf(all, "*LLO"), -1);
    EXPECT_GE(indexOf(all, "*GTL"), 0);
    EXPECT_TRUE(w->cmdLock()->Value());
    EXPECT_FALSE(w->pollArmed());
}

TEST_F(Connect, SimulationFileInUseAsACacheIsRefused)
{
    ScriptedDialogService dialogs;
    const QString sim = DemoControllers::file("KIV-7");
    frmViewEdit* other = open(2, sim);   // another window caches into the file
    ASSERT_NE(other, nullptr);
    frmViewEdit* w = liveOn(sim);
    QSignalSpy states(w, &frmViewEdit::ConnectState);
    QSignalSpy errors(w, &frmViewEdit::Error);
    w->Connect();
    EXPECT_FALSE(w->sessionConnected());
    // The only state reported is 1. A connect that goes ahead reports 4 first, so this one was
    // refused before it got that far.
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toInt(), 1);
    ASSERT_EQ(errors.count(), 1);
    // Only the end of the message is compared, because the file's path stands in front of it.
    EXPECT_TRUE(errors.at(0).at(0).toString().endsWith("\" is already open and in use."));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error");
    // The refusal must leave the file where it is, since the other window is still using it.
    EXPECT_TRUE(QFile::exists(sim));
}

// The reverse of the test before: here the simulation is running and a second window has that same
// file as its cache. Connecting the second window must not replace the file under the first one.
TEST_F(Connect, ACacheThatAnotherSessionSimulatesOnIsNotReplaced)
{
    ScriptedDialogService dialogs;
    const QString sim = DemoControllers::file("KIV-7");
    frmViewEdit* simulating = liveOn(sim);
    simulating->Connect();
    ASSERT_TRUE(simulating->sessionConnected());
    // Measured once the first session is connected, so what its own connect may have written does
    // not count as a change.
    const qint64 size = QFileInfo(sim).size();
    frmViewEdit* w = open(2, sim);   // its cache is that simulation file
    ASSERT_NE(w, nullptr);
    // The stored settings still point to the simulator, so the resource name is overwritten after
    // the window has opened. The second window then has a different controller to connect to, and
    // the clash concerns its cache file alone.
    state(w).mRsrcName = QStringLiteral("GPIB0::1");
    QSignalSpy errors(w, &frmViewEdit::Error);
    w->Connect();
    EXPECT_FALSE(w->sessionConnected());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), "The file \"" + sim + "\" is already open and in use.");
    EXPECT_EQ(QFileInfo(sim).size(), size);   // not recreated
}

TEST_F(Connect, FailedOpenReleasesEverythingAndCanRetry)
{
    ScriptedDialogService dialogs;
    // The folder is freshly made, so the file named in it cannot exist and the open must fail.
    frmViewEdit* w = liveOn(TestEnv::freshFolder("none") + "/missing.mdb");
    QSignalSpy states(w, &frmViewEdit::ConnectState);
    w->Connect();
    EXPECT_FALSE(w->sessionConnected());
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    // The heading is compared by its beginning, as the reason for the failure follows after the
    // line break.
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.startsWith("Error Opening KIV Interface Connection.\r\n"));
    EXPECT_EQ(states.last().at(0).toInt(), 1);
    EXPECT_FALSE(w->mdb().isOpen());
    EXPECT_FALSE(Database::isInUse(w->sessionFileName()));   // the cache is not held

    const QString sim = DemoControllers::file("KIV-7");
    SaveSetting(SettingsSection(), "Simulation File Path", sim);
    // The window took its simulation path when it was opened. Storing a new one is not enough;
    // this call makes the open window take it up before the retry.
    w->UpdateInterface();
    w->Connect();
    EXPECT_TRUE(w->sessionConnected());
}


#include "LoopbackScpiServer.h"

// Runs the connect over a real TCP socket on the local machine, with the simulator answering
// behind a small server. It shows that identification, enabling and locking come in the same order
// when the commands travel as lines over a network link.
TEST_F(Connect, SameConnectOverALoopbackSocket)
{
    auto store = DemoControllers::store("KIV-7");
    SimController sim;
    sim.beep = [] {};
    // The simulator takes over the store here, so the local pointer must not be used afterwards.
    sim.open(std::move(store));
    // The handler keeps a reference to the simulator. The simulator is declared before the server
    // and so is destroyed after it, which keeps the reference valid for as long as the server can
    // call the handler.
    LoopbackScpiServer server([&sim](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        sim.send(QString::fromLatin1(line));
        // A reply line is set only when the simulator has one waiting. A command such as "*LLO"
        // asks for nothing, and an answer to it would be taken for the reply to the next query.
        if (sim.replyPending())
            a.reply = LoopbackScpiServer::replyLine(sim.readReply());
        return a;
    });
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    // The port comes from the running server, so it has to be started before the resource name can
    // be built.
    state(w).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port());
    QSignalSpy states(w, &frmViewEdit::ConnectState);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    EXPECT_EQ(w->mModel, "KIV-7");
    QStringList lines;
    for (const QByteArray& l : server.lines())
        lines << QString::fromLatin1(l);
    const int enable = indexOf(lines, ":STAT:OPER:ENAB 6144;*ESE 193;*STB?");
    EXPECT_GT(enable, indexOf(lines, "*IDN?"));
    EXPECT_GT(indexOf(lines, "*LLO", enable), enable);
    w->Disconnect();
    EXPECT_EQ(states.last().at(0).toInt(), 1);
    // The server thread may still be taking in the last line.
    QDeadlineTimer deadline(3000);
    // Checks every 10 ms, for 3 seconds at most, until the last line is "*GTL". With no lines yet,
    // value() gives an empty array for the index -1, where last() would not be allowed.
    while (QString::fromLatin1(server.lines().value(server.lines().size() - 1)) != "*GTL" && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_EQ(QString::fromLatin1(server.lines().last()), "*GTL");
}

// The meter's stored top is a distance from the window's top, not a screen position, while its
// width and height are used as stored. All of them are kept in twips.
TEST_F(Connect, MeterTakesItsStoredPlacementBesideTheWindow)
{
    SaveSetting(SettingsSection(), "Control Top", "600");
    SaveSetting(SettingsSection(), "Control Left", "600");
    SaveSetting(SettingsSection(), "Meter Delta Top", "1500");
    SaveSetting(SettingsSection(), "Meter Delta Left", "-900000");   // off the screen: keeps its own left
    SaveSetting(SettingsSection(), "Meter Width", "4500");
    SaveSetting(SettingsSection(), "Meter Height", "3000");
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-74"));
    ASSERT_NE(w, nullptr);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    QWidget* m = w->frmMeter()->window();
    // 600 for the window plus 1500 for the distance gives 2100 twips. The tolerance of 20 allows
    // for rounding to whole pixels: at 96 dots per inch one pixel is 15 twips.
    EXPECT_NEAR(Twips::fromPixels(m->y()), 2100, 20);
    EXPECT_NEAR(Twips::fromPixels(m->width()), 4500, 20);
    EXPECT_NEAR(Twips::fromPixels(m->height()), 3000, 20);
}

// The calibration pages of a session on the KIV-74 demo: a factor edited in
// its grid is the controller's factor afterwards, and an output impedance
// beyond the range the settings give is refused while its ends are taken.
TEST_F(Connect, Kiv74FactorEditReachesTheControllerAndImpedanceBeyondTheComputedRangeIsRefused)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-74"));
    ASSERT_NE(w, nullptr);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    // The cell is found by its place on the screen and clicked, so the window has to be shown and
    // laid out first.
    w->show();
    auto ask = [w](const QString& query) { return askController(w, query); };

    ASSERT_TRUE(w->SelectTab("kFactors"));
    QTableView* grid = w->table(0);
    // Model rows count from 0, so row 1 is the second factor. It is the same one as factors[1] in
    // the controller's reply.
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    // The click goes to the viewport, because an item view draws its cells there and the rectangle
    // is given in the viewport's coordinates.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(w->txtCellEdit()->isVisible());
    w->txtCellEdit()->selectAll();
    QTest::keyClicks(w->txtCellEdit(), "1.0101");
    QTest::keyClick(w->txtCellEdit(), Qt::Key_Return);
    const QStringList factors = ask(":CAL:KFACTORS?").split(',');
    ASSERT_GT(factors.size(), 1);
    EXPECT_FLOAT_EQ(factors[1].toFloat(), 1.0101f);

    // The window's pages as a refresh from the controller fills them.
    w->frmRead()->SaveSetup();
    w->ReadSetup(false);
    // The same order as for the setup: the reader saves first, then the page is read, so the page
    // shows what was just saved.
    w->frmRead()->SaveProgZoCal();
    w->ReadProgZoCal(false);
    float lo = 0, hi = 0;
    // The limits come back through lo and hi. Taking them from the window, not as fixed numbers,
    // keeps the test right for whatever settings the demo holds.
    w->CalcProgZoLimits(3, "DIRECT", lo, hi, false);
    ASSERT_GT(hi, 0.0f);
    // Beyond the range: refused with the range named, nothing sent, the
    // controller and the cache keep their impedance.
    const QString held = ask(":IMPED?");
    // One value above the range and one below it, so both ends are tested for refusal.
    for (const char* typed : {"99", "-99"}) {
        SCOPED_TRACE(typed);
        w->num(5)->selectAll();
        QTest::keyClicks(w->num(5), typed);
        QTest::keyClick(w->num(5), Qt::Key_Return);
        EXPECT_EQ(ask(":IMPED?"), held);
        EXPECT_FLOAT_EQ(w->mdb().openTable("Setup").text("ProgZo Value").toFloat(), held.toFloat());
        ASSERT_FALSE(dialogs.prompts("msgbox").empty());
        EXPECT_TRUE(dialogs.prompts("msgbox").back().text.contains(
            QStringLiteral("\"%1\" is outside its range, from ").arg(typed)))
            << dialogs.prompts("msgbox").back().text.toStdString();
    }
    // The boxes pile up over the test, so their number is kept here. It must still be the same
    // once both ends have been entered.
    const size_t refusals = dialogs.prompts("msgbox").size();
    // The range's ends are taken and held.
    for (float end : {hi, lo}) {
        w->num(5)->selectAll();
        // Seven significant digits keep the typed end close enough to the float for the
        // comparisons below. An end of 0.123456789 is typed as 0.1234568, where the default six
        // digits would give 0.123457.
        QTest::keyClicks(w->num(5), QString::number(end, 'g', 7));
        QTest::keyClick(w->num(5), Qt::Key_Return);
        EXPECT_FLOAT_EQ(ask(":IMPED?").toFloat(), end);
        EXPECT_FLOAT_EQ(w->mdb().openTable("Setup").text("ProgZo Value").toFloat(), end);
    }
    EXPECT_EQ(dialogs.prompts("msgbox").size(), refusals) << dialogs.prompts("msgbox").back().text.toStdString();
}

TEST_F(Connect, ADemoProgramExportedAndImportedIntoAnotherSlotHasTheSameCrc)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-74"));
    ASSERT_NE(w, nullptr);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    // The controller's ":PROG:CRC?" list holds "form,crc" for P0 to P99.
    auto crcOf = [w](int program) {
        SessionLink* k = w->frmRead()->kiv();
        k->Wr(":PROG:CRC?");
        const QStringList list = k->Rd().trimmed().split(',');
        // Two list entries belong to a program, so program 9 has entries 18 and 19 and program 42
        // has 84 and 85.
        return list.mid(2 * program, 2).join(',');
    };
    const QString folder = TestEnv::freshFolder("prg");
    w->SelectTab("Programs");
    struct Case {
        int from, to;
    } cases[] = {{1, 9}, {2, 9}, {5, 42}};  // the second replaces the first's copy
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        w->ClickProgramNode(QStringLiteral("P%1").arg(c.from));
        // The file name is queued before the menu call that asks for it. The export uses the
        // program selected on the line before, so that order matters too.
        dialogs.answerFile(folder + QStringLiteral("/P%1.prg").arg(c.from));
        w->mnuEditExport_Click();
        w->ClickProgramNode(QStringLiteral("P%1").arg(c.to));
        ASSERT_EQ(w->progSel(), c.to);
        dialogs.answerFile(folder + QStringLiteral("/P%1.prg").arg(c.from));
        w->mnuEditImport_Click();
        ASSERT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();
        // Two slots that both report "0,0" would pass the comparison below without a copy having
        // been made, so that value is ruled out first.
        EXPECT_NE(crcOf(c.to), "0,0");
        EXPECT_EQ(crcOf(c.to), crcOf(c.from));
    }
}

TEST_F(Connect, TheSetupTabReadsTheSetupTheCacheLacksAndRaisesSetupChanged)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-74"));
    ASSERT_NE(w, nullptr);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    // The test rests on this: a connect alone does not read the setup, so the table can only come
    // from selecting the tab.
    ASSERT_FALSE(w->mdb().tableExists("Setup"));
    QSignalSpy changed(w, &frmViewEdit::SetupChanged);
    ASSERT_TRUE(w->SelectTab("Setup"));
    EXPECT_TRUE(w->mdb().tableExists("Setup"));
    ASSERT_EQ(changed.count(), 1);
    // The signal's argument is empty for a whole read of the setup.
    EXPECT_EQ(changed.at(0).at(0).toString(), QString());
    // The page shows what the controller holds.
    SessionLink& kiv = *w->frmRead()->kiv();
    kiv.Wr(":VOLT:LIM:MAX?");
    const double held = kiv.Rd().trimmed().toDouble();
    EXPECT_GT(held, 0);
    EXPECT_DOUBLE_EQ(w->num(10)->text().toDouble(), held);
    // Selected again, the cached table is shown without another read.
    QSignalSpy writes(w->frmRead(), &SessionReader::SentString);
    // Another tab has to be selected in between, so that selecting Setup is a change of page
    // again.
    ASSERT_TRUE(w->SelectTab("Info"));
    ASSERT_TRUE(w->SelectTab("Setup"));
    EXPECT_TRUE(writes.isEmpty()) << sent(writes).join(" | ").toStdString();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

// The settings editor's write-through on the KIV-7 demo: what the
// simulated controller holds afterwards is what the page shows and the
// cache stores.
TEST_F(Connect, Kiv7SetupProgramAndPhaseEditsLeaveTheControllerHoldingWhatThePageShows)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-7"));
    ASSERT_NE(w, nullptr);
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    w->show();
    auto ask = [w](const QString& query) { return askController(w, query); };
    // Selecting the old text first makes the typed text replace it, and Return then commits the
    // field.
    auto enter = [](QLineEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    };
    ASSERT_TRUE(w->SelectTab("Setup"));
    enter(w->num(7), "45");
    EXPECT_FLOAT_EQ(ask(":FREQ:LIM:MIN?").toFloat(), 45.0f);
    // The field is rewritten in its own format after the commit: the typed "45" is shown as
    // "45.00".
    EXPECT_EQ(w->num(7)->text(), "45.00");
    EXPECT_FLOAT_EQ(w->mdb().openTable("Setup").text("Freq Lim Min").toFloat(), 45.0f);

    // A program field and a phase cell of program 1.
    ASSERT_TRUE(w->SelectTab("Programs"));
    w->ClickProgramNode("P1");
    ASSERT_EQ(w->progSel(), 1);
    enter(w->num(0), "55");
    // The query names program 1 in the same line, so the definition that comes back does not
    // depend on which program was named before.
    const QString def = ask(":PROG:NAME 1;:PROG:DEF?");
    EXPECT_FLOAT_EQ(GetListValueExact(def, "FREQ").toFloat(), 55.0f) << def.toStdString();
    EXPECT_FLOAT_EQ(w->num(0)->text().toFloat(), 55.0f);
    w->LinkColumn(3, 1, false);
    // This calls the grid's update directly instead of typing. Row 1 and column 1 of grid 3 are
    // the VOLT1 value of program 1, as the reply and the cache row confirm.
    w->UpdateTableField(3, 1, 1, "101");
    const QString def2 = ask(":PROG:NAME 1;:PROG:DEF?");
    EXPECT_FLOAT_EQ(GetListValueExact(def2, "VOLT1").toFloat(), 101.0f) << def2.toStdString();
    Recordset p1 = w->mdb().openRecordset(Query("Program").where("Program", 1));
    EXPECT_FLOAT_EQ(p1.text("VOLT1").toFloat(), 101.0f);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.prompts("msgbox")[0].text.toStdString();
}

// A window that is not shown keeps the progress its connect reports: its bar
// takes the percents as they come, keeps its text hidden and, drawn, looks
// like a bar given the same percent.
TEST_F(Connect, AWindowOutOfSightKeepsTheProgressItsConnectReports)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = liveOn(DemoControllers::file("KIV-7"));
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->isVisible());
    QProgressBar* bar = w->prgStatus();
    QList<int> reported, taken;
    // One list records what the window reports and the other what its bar takes. Both are
    // connected before Connect(), so neither misses the first percent.
    QObject::connect(w, &frmViewEdit::Progress, w, [&](int percent) { reported << percent; });
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) { taken << value; });
    w->Connect();
    ASSERT_TRUE(w->sessionConnected()) << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    ASSERT_FALSE(w->isVisible());
    ASSERT_GT(reported.size(), 10);
    // The bar went through the reported percents in their order, and holds
    // the last one.
    int next = 0;
    // Checks that the bar's values occur among the reported ones in the same order. valueChanged
    // is not emitted for a repeated value, so gaps are allowed: reported 5, 5, 10 against taken 5,
    // 10 matches at positions 0 and 2. A value out of order runs the search to the end and fails.
    for (int value : taken) {
        while (next < reported.size() && reported[next] != value)
            ++next;
        EXPECT_LT(next, reported.size()) << value << " was never reported";
    }
    ASSERT_FALSE(taken.isEmpty());
    EXPECT_GT(taken.size(), 10);
    EXPECT_EQ(bar->value(), reported.last());
    EXPECT_EQ(bar->value(), taken.last());
    EXPECT_FALSE(bar->isTextVisible());
    // Drawn, it is a bar with that value: no percent written on it.
    const QImage drawn = bar->grab().toImage();
    ASSERT_FALSE(drawn.isNull());
    // The second bar gets the same parent, range, value and size, and has its text off too. A
    // difference between the two images can then only come from how the first bar is drawn.
    QProgressBar same(bar->parentWidget());
    same.setTextVisible(false);
    same.setRange(bar->minimum(), bar->maximum());
    same.setValue(bar->value());
    same.resize(bar->size());
    EXPECT_EQ(drawn, same.grab().toImage());
    // Shown, the window keeps them.
    w->show();
    // Lets the show and paint events run before the bar is looked at again.
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_EQ(bar->value(), reported.last());
}
