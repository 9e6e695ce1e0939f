// The oscillator controller window as a user meets it in the main window:
// connected with the mouse to the simulator behind its GPIB address, the
// program table and frequency edited by mouse and keys, the relay boxes,
// refused entries, the close box, every control reachable at every size,
// and controllers on a loopback socket that go silent, answer slowly or
// late, or garble their replies.

#include "frmKivOsc.h"
#include "OscTestSupport.h"
#include "ChildWindowTest.h"

#include "DemoControllers.h"
#include "ExchangeWait.h"
#include "KeyedStatusBar.h"
#include "LoopbackScpiServer.h"
#include "NumberText.h"
#include "Reachability.h"
#include "ReplyParsing.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "VisaErrors.h"
#include "VisaSessionFactory.h"
#include "WaitWatch.h"
#include "AppSettings.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the oscillator window by mouse and keys and checks both ends of the link: what the window
// shows, and what reached the controller behind it. A test first binds this one address to a
// simulator, a scripted transport or a loopback socket, then opens the window, and connecting goes
// through that binding. The controller's events and the window's beeps are recorded in the
// fixture, so a test can tell a refused entry from a failed exchange. Helpers type into cells and
// compare the table with the controller's own program, and TearDown unloads the window before it
// clears the bindings.
const QString kAddress = QStringLiteral("GPIB0::3");

// What a controller on the far end of a socket answers: the scripted
// oscillator's replies, as lines.
QByteArray answerOf(const QByteArray& line, const QString& definition)
{
    const QString m = QString::fromLatin1(line);
    if (m == QLatin1String("*CLS;*IDN?"))
        return "HLXC,KIV-7,777,4.10\n";
    if (m == QLatin1String(":PROG:NAME 0;:PROG:DEF?"))
        return LoopbackScpiServer::replyLine(definition);
    // Zero means output off for the first query and nothing to report for the second. The status
    // query is matched by its ending because it rides on the end of a write, as in ":SOUR:VOLT2
    // 121.05;*STB?".
    if (m == QLatin1String(":OUTP?") || m.endsWith(QLatin1String("*STB?")))
        return "0\n";
    if (m == QLatin1String("*OPC?"))
        return "1\n";
    // An empty reply leaves the line unanswered, so a query missing from this list runs into the
    // window's time-out.
    return {};
}

// Table rows 1 to 3 are phases A to C and row 0 holds the headers that link a column; column 1 is
// volts, 2 the waveform and 3 the phase angle.
class frmKivOscTest : public ChildWindowTest {
protected:
    void SetUp() override
    {
        // Cleared before the main window opens, so that preferences kept by an earlier test cannot
        // change how the windows start.
        DeleteSetting(QStringLiteral("Preferences"));
        openMain();
    }
    void TearDown() override
    {
        // The simulator test has already closed its window by now, so unloading must accept a
        // window that is gone. In the socket tests the server is a local of the test body and has
        // ended before this runs.
        close();
        VisaSessionFactory::global().clear();
        closeMain();
    }
    void open()
    {
        w = new frmKivOsc;
        // Replaces the beep with a counter, so that refusals can be counted.
        w->beep = [this] { ++beeps; };
        RecordOscEvents(w->controller(), events);
        showChild(w);
    }
    void close() { unload(w); }
    // The window on the demo controller's simulator.
    SimulatorTransport& openOnSimulator()
    {
        auto sim = std::make_shared<SimulatorTransport>(DemoControllers::store(QStringLiteral("KIV-7")));
        VisaSessionFactory::global().bind(kAddress, sim);
        open();
        // The local shared pointer ends here, so the reference lives on through the binding until
        // TearDown clears it. The first test depends on this: it still asks the simulator after
        // its window is closed.
        return *sim;
    }
    void openOnScripted()
    {
        VisaSessionFactory::global().bind(kAddress, scripted.t);
        open();
    }
    void connect()
    {
        click(w->cmdConnect);
        // A failed ASSERT leaves this helper but not the test that called it, so later failures in
        // the same test may only follow from this one.
        ASSERT_TRUE(w->mConnected()) << events.join("\n").toStdString();
        events.clear();
        // Drops the traffic of the connect itself, so that a later take() returns just what the
        // test's own actions sent.
        scripted.take();
    }
    void clickCell(int row, int col)
    {
        // visualRect gives viewport coordinates, so the click must go to the viewport and not to
        // the table.
        const QRect r = w->table->visualRect(w->table->model()->index(row, col));
        QTest::mouseClick(w->table->viewport(), Qt::LeftButton, {}, r.center());
        settle();
    }
    // Clicks into a cell, types over its text and ends with `key`.
    void typeIntoCell(int row, int col, const QString& text, Qt::Key key)
    {
        clickCell(row, col);
        ASSERT_TRUE(w->txtCellEdit->isVisible());
        // Selects the old text, so that the typing replaces it instead of adding to it.
        QTest::keyClick(w->txtCellEdit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w->txtCellEdit, text);
        QTest::keyClick(w->txtCellEdit, key);
        settle();
    }
    void typeIntoFrequency(const QString& text, Qt::Key key) { typeInto(w->num, text, key); }
    QStringList shownColumn(int col) const
    {
        return {w->table->item(1, col)->text(), w->table->item(2, col)->text(), w->table->item(3, col)->text()};
    }
    QMdiSubWindow* frame() const { return frameOf(w); }
    StatusPanel* panel(const char* key) const { return w->staStatus->panel(QString::fromLatin1(key)); }
    // A controller on the loopback address behind the window's GPIB name.
    void serveOnSocket(LoopbackScpiServer& server)
    {
        VisaSessionFactory::global().bindSocket(kAddress, server.port());
    }

    // Becomes null when the window is deleted, which lets the wait watcher below test it before
    // use.
    QPointer<frmKivOsc> w;
    ScriptedOsc scripted;
    QStringList events;
    int beeps = 0;
};

// The value of a key in the simulator's program 0.
QString programValue(SimulatorTransport& sim, const char* key)
{
    // Asks the simulator directly, past the window, so the result is what the controller holds and
    // not what the window believes. The definition is a list of keys and values: in
    // "VOLT1,115,VOLT2,116" the key VOLT2 gives "116".
    return GetListValueExact(sim.ask(QStringLiteral(":PROG:NAME 0;:PROG:DEF?")), QString::fromLatin1(key));
}

TEST_F(frmKivOscTest, OnTheSimulatorEditsAreWrittenAndReadBack)
{
    SimulatorTransport& sim = openOnSimulator();
    EXPECT_EQ(w->windowTitle(), "KIV Oscillator");
    EXPECT_TRUE(w->fraSetup->isVisible());
    EXPECT_FALSE(w->fraConfigure->isVisible());
    EXPECT_FALSE(w->staStatus->isVisible());

    connect();
    EXPECT_TRUE(w->windowTitle().contains("HLXC", Qt::CaseInsensitive)) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->fraSetup->isVisible());
    EXPECT_FALSE(w->cmdConnect->isVisible());
    EXPECT_TRUE(w->fraConfigure->isVisible());
    EXPECT_TRUE(w->staStatus->isVisible());
    EXPECT_TRUE(w->staStatus1->isVisible());
    EXPECT_EQ(w->staStatus1->panel("GPIB")->panelText(), kAddress);
    const QString volts = programValue(sim, "VOLT1");
    ASSERT_FALSE(volts.isEmpty());
    EXPECT_EQ(shownColumn(1), QStringList({volts, programValue(sim, "VOLT2"), programValue(sim, "VOLT3")}));
    EXPECT_EQ(shownColumn(2).at(0), programValue(sim, "WAVEFORM1"));
    EXPECT_EQ(shownColumn(3).at(1), programValue(sim, "PHAS2"));
    // The field shows two decimals whatever form the controller uses, so the expected text is
    // built from the number.
    EXPECT_EQ(w->num->text(), KivText::formatInvariant(KivText::leadingNumber(programValue(sim, "FREQ")), u"0.00"));

    // Volts A to 100, the column linked: all three phases.
    typeIntoCell(1, 1, "100", Qt::Key_Return);
    for (const char* key : {"VOLT1", "VOLT2", "VOLT3"})
        EXPECT_EQ(KivText::leadingNumber(programValue(sim, key)), 100.0) << key;
    // Compared with the simulator's own text and not with "100": the cells must show what was read
    // back after the write.
    EXPECT_EQ(shownColumn(1), QStringList({programValue(sim, "VOLT1"), programValue(sim, "VOLT2"),
                                           programValue(sim, "VOLT3")}));

    // The frequency typed and left with Tab.
    typeIntoFrequency("400", Qt::Key_Tab);
    EXPECT_EQ(KivText::leadingNumber(programValue(sim, "FREQ")), 400.0);
    EXPECT_EQ(w->num->text(), "400.00");

    // AM: the transformer coupling, output on.
    tick(w->ckbKiv[1]);
    EXPECT_EQ(programValue(sim, "COUPL"), "XFMR");
    EXPECT_EQ(KivText::leadingNumber(sim.ask(":OUTP?")), 1.0);
    EXPECT_EQ(panel("COUPL")->panelText(), "XFMR");
    EXPECT_EQ(panel("OUTPUT")->picture(), "ON|OUTPUT");
    // None of the edits so far may have reported an error or changed the connection state.
    EXPECT_TRUE(events.isEmpty()) << events.join("\n").toStdString();

    // AUX: direct coupling; the AM box clears.
    tick(w->ckbKiv[0]);
    EXPECT_EQ(programValue(sim, "COUPL"), "DIRECT");
    EXPECT_FALSE(w->ckbKiv[1]->isChecked());

    // Unloading the window switches the output off.
    close();
    EXPECT_EQ(KivText::leadingNumber(sim.ask(":OUTP?")), 0.0);
}

TEST_F(frmKivOscTest, TheKeyboardAloneEditsTheTableAndItsLinks)
{
    openOnScripted();
    connect();
    // Arrows to volts B, type over it: the linked column mirrors as typed.
    w->table->setFocus();
    w->table->setCurrentCell(1, 1);
    // Down from row 1 lands on row 2, phase B. The digit typed on the cell then opens the editor
    // and becomes its first character, so the 3 that follows makes "13".
    QTest::keyClick(w->table, Qt::Key_Down);
    QTest::keyClick(w->table, Qt::Key_1);
    settle();
    ASSERT_TRUE(w->txtCellEdit->isVisible());
    QTest::keyClick(w->txtCellEdit, Qt::Key_3);
    settle();
    EXPECT_EQ(w->txtCellEdit->text(), "13");
    // Phases A and C take the text as it is typed, while the item under the editor keeps its old
    // "121.0" until the entry is accepted.
    EXPECT_EQ(shownColumn(1), QStringList({"13", "121.0", "13"}));
    QTest::keyClick(w->txtCellEdit, Qt::Key_Escape);
    settle();
    // Escape mirrors phase B's old text as well, so all three cells show 121.0 although the
    // scripted program has 120.0, 121.0 and 122.0. Nothing was sent.
    EXPECT_EQ(shownColumn(1), QStringList({"121.0", "121.0", "121.0"}));
    EXPECT_TRUE(scripted.take().isEmpty());

    // Space on the header unlinks the column; F2 and Enter write one phase.
    w->table->setCurrentCell(0, 1);
    QTest::keyClick(w->table, Qt::Key_Space);
    settle();
    EXPECT_FALSE(w->controller().linked(1));
    w->table->setCurrentCell(2, 1);
    QTest::keyClick(w->table, Qt::Key_F2);
    QTest::keyClick(w->txtCellEdit, Qt::Key_End);
    QTest::keyClicks(w->txtCellEdit, "5");
    QTest::keyClick(w->txtCellEdit, Qt::Key_Return);
    settle();
    // End and "5" turn "121.0" into "121.05". With the column unlinked there is one write, for
    // phase B, carrying its status query, and then the program is read again.
    EXPECT_EQ(scripted.take(), QStringList({":SOUR:VOLT2 121.05;*STB?", ":PROG:NAME 0;:PROG:DEF?"}));
    // The scripted program does not change with the write, so the cell returning to "121.0" proves
    // that the display comes from the read-back and not from the typed text.
    EXPECT_EQ(w->table->item(2, 1)->text(), "121.0");

    // A click on a header links it again, without an editor.
    clickCell(0, 1);
    EXPECT_TRUE(w->controller().linked(1));
    EXPECT_FALSE(w->txtCellEdit->isVisible());
}

// Tab from the frequency comes into the table on phase A's volts: typed
// there and Enter, the linked phases are written and read back.
TEST_F(frmKivOscTest, TabIntoTheTableStartsOnPhaseAsVoltsWhereTypingWrites)
{
    SimulatorTransport& sim = openOnSimulator();
    connect();
    QTest::mouseClick(w->num, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == w->num; }, 5000));
    // Bounded, so that a broken tab order fails the check below instead of looping for ever.
    for (int i = 0; i < 6 && QApplication::focusWidget() != w->table; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w->table);
    EXPECT_EQ(w->table->currentRow(), 1);
    EXPECT_EQ(w->table->currentColumn(), 1);
    for (const char key : {'1', '1', '8', '\r'}) {
        ASSERT_TRUE(QApplication::focusWidget());
        // The focus is looked up again for each key because the first digit opens the editor,
        // which takes the keys after it. Qt's key codes for digits equal their character codes, so
        // the cast works for them; '\r' needs its own mapping to Return.
        QTest::keyClick(QApplication::focusWidget(), key == '\r' ? Qt::Key_Return : Qt::Key(key));
    }
    settle();
    for (const char* key : {"VOLT1", "VOLT2", "VOLT3"})
        EXPECT_EQ(KivText::leadingNumber(programValue(sim, key)), 118.0) << key;
    EXPECT_EQ(shownColumn(1), QStringList({programValue(sim, "VOLT1"), programValue(sim, "VOLT2"),
                                           programValue(sim, "VOLT3")}));
    EXPECT_EQ(beeps, 0);
}

TEST_F(frmKivOscTest, RefusedEntriesAreRestoredAndNothingIsSent)
{
    openOnScripted();
    connect();
    // The second text begins with a good number, so the whole entry has to be checked: sent as
    // typed, its semicolon would add an output command to the line.
    for (const char* bad : {"abc", "120;:OUTP 1"}) {
        SCOPED_TRACE(bad);
        typeIntoCell(2, 1, QString::fromLatin1(bad), Qt::Key_Return);
        EXPECT_EQ(shownColumn(1), QStringList({"120.0", "121.0", "122.0"}));
    }
    typeIntoCell(2, 2, "1.5", Qt::Key_Return);
    EXPECT_EQ(shownColumn(2), QStringList({"1", "1", "1"}));
    EXPECT_FALSE(w->UpdateTableField(3, 1, 1, "12\n0"));
    // Three beeps for the three entries typed into cells. The direct call with a line break in its
    // value is refused by its return value alone, without a beep.
    EXPECT_EQ(beeps, 3);

    typeIntoFrequency("x", Qt::Key_Tab);
    EXPECT_EQ(w->num->text(), "60.00");
    EXPECT_EQ(beeps, 4);
    // Escape before anything was written from the field.
    click(w->num);
    QTest::keyClicks(w->num, "55");
    QTest::keyClick(w->num, Qt::Key_Escape);
    EXPECT_EQ(w->num->text(), "60.00");
    // After Escape the field holds its old value again, so leaving it with Tab must not write the
    // abandoned 55.
    QTest::keyClick(w->num, Qt::Key_Tab);
    settle();
    // Covers the whole test: no refused or abandoned entry above put a line on the link, not even
    // a query.
    EXPECT_TRUE(scripted.take().isEmpty());
    EXPECT_TRUE(events.isEmpty()) << events.join("\n").toStdString();
}

TEST_F(frmKivOscTest, TheErrorPanelShowsTheReportAndTheCloseBoxOnlyHides)
{
    openOnScripted();
    connect();
    // Unlike the refused entries, 999 passes the window's own check and is sent; the non-zero
    // status byte is what turns the write into an error report.
    scripted.stb = {4};
    typeIntoCell(1, 3, "999", Qt::Key_Return);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(panel("ERR")->picture(), "ERROR");
    QTest::mouseClick(panel("ERR"), Qt::LeftButton);
    settle();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error");

    frame()->close();
    settle();
    EXPECT_FALSE(frame()->isVisible());
    // The close box hides the frame and leaves the window loaded and connected, so its
    // configuration can still be read.
    EXPECT_TRUE(w->mConnected());
    EXPECT_TRUE(w->GetConfigShort().startsWith("IDN:HLXC,KIV-7,12345,4.10\r\nInterface: GPIB0::3\tSN: "));
}

TEST_F(frmKivOscTest, EveryControlIsReachableConnectedOrNotAtEverySize)
{
    openOnScripted();
    // Connecting swaps the set-up frame for the table and the status bars, so both layouts need
    // the check. The unconnected pass must come first.
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        if (connected)
            connect();
        expectReachableAtEverySize(w);
        const QStringList walk = Reachability::tabWalkProblems(w);
        EXPECT_TRUE(walk.isEmpty()) << walk.join("\n").toStdString();
    }
}

TEST_F(frmKivOscTest, AControllerSilentAfterItsIdentityCostsOneTimeoutAndEscapeEndsAWait)
{
    LoopbackScpiServer server([](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        if (line == "*CLS;*IDN?")
            a.reply = "HLXC,KIV-7,777,4.10\n";
        return a;
    });
    serveOnSocket(server);
    open();
    w->controller().kivVISA.setTimeout(1500);
    bool barShown = false;
    QTimer probe;
    // The click does not return until the exchange is over, so the bar can be seen only by a timer
    // that fires while the window waits.
    QObject::connect(&probe, &QTimer::timeout, [&] { barShown = barShown || w->exchangeWait()->bar()->isVisible(); });
    probe.start(50);
    click(w->cmdConnect);
    probe.stop();
    EXPECT_TRUE(barShown) << "the window shows what it waits for";
    // Exactly one error: after the first time-out the remaining queries are skipped instead of
    // each costing another 1.5 seconds.
    ASSERT_EQ(events.size(), 3) << events.join("\n").toStdString();
    EXPECT_EQ(events[0], "state 4");
    EXPECT_TRUE(events[1].startsWith("error Query settings failed.\r\nLast command = \"")) << events[1].toStdString();
    EXPECT_EQ(events[1].split("\r\n").size(), 3);
    // The identity was answered, so the window ends up connected although its settings could not
    // be read.
    EXPECT_EQ(events[2], "state 3");

    // A long wait that Escape ends.
    events.clear();
    // Long enough that the wait cannot run out by itself during the test; Escape has to end it.
    w->controller().kivVISA.setTimeout(60000);
    // Escape once the window shows its wait.
    WaitWatch watch;
    watch.waiting = [this] { return w && w->exchangeWait()->waiting(); };
    watch.stop = [] {
        // There may be no focus widget during the wait, so the key then goes to the active window.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key_Escape);
    };
    watch.run([&] { click(w->cmdQuery); });
    EXPECT_TRUE(watch.stopped);
    ASSERT_EQ(events.size(), 1) << events.join("\n").toStdString();
    EXPECT_TRUE(events[0].startsWith("error Query settings failed.")) << events[0].toStdString();
    // The count belongs to the class and not to this window, so the test asks for a lower bound
    // and not an exact number.
    EXPECT_GE(ExchangeWait::escapesTaken(), 1u);
    EXPECT_FALSE(w->exchangeWait()->waiting());
}

TEST_F(frmKivOscTest, AControllerSilentFromTheStartFailsTheConnectInThreeLines)
{
    LoopbackScpiServer server([](const QByteArray&) { return LoopbackScpiServer::Action{}; });
    serveOnSocket(server);
    open();
    w->controller().kivVISA.setTimeout(800);
    click(w->cmdConnect);
    ASSERT_EQ(events.size(), 3) << events.join("\n").toStdString();
    // Here the state falls back before the error is reported; when the identity is answered, the
    // error comes first and the connected state after it.
    EXPECT_EQ(events[1], "state 1");
    // Skips the six characters of "error " that the recorder puts before the message.
    const QStringList lines = events[2].mid(6).split("\r\n");
    ASSERT_EQ(lines.size(), 3) << events[2].toStdString();
    EXPECT_EQ(lines[0], "Error initializing KIV.");
    EXPECT_TRUE(lines[1].startsWith("Last command = \""));
    EXPECT_FALSE(w->mConnected());
    EXPECT_TRUE(w->fraSetup->isVisible());
    EXPECT_TRUE(w->cmdConnect->isEnabled());
}

TEST_F(frmKivOscTest, SlowLateAndGarbledRepliesNeverShowWrongValues)
{
    const QString good = QStringLiteral("FREQ,50.00,FORM,3,COUPL,DIRECT,VOLT1,115,VOLT2,116,VOLT3,117");
    // 0 prompt, 1 slow (within the timeout), 2 a late reply to the output
    // query, 3 a garbled definition.
    std::atomic<int> mode{1};
    LoopbackScpiServer server([&](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        a.reply = answerOf(line, mode == 3 ? QStringLiteral("#@!~~") : good);
        if (mode == 1)
            a.delayMs = 250;
        if (mode == 2 && line == ":OUTP?") {
            a.reply = "1\n";
            a.delayMs = 1500;
        }
        return a;
    });
    serveOnSocket(server);
    open();
    // Lies between the two delays: the slow reply at 250 ms arrives in time, while the late one at
    // 1500 ms comes half a second after its query has failed.
    w->controller().kivVISA.setTimeout(1000);
    connect();
    EXPECT_EQ(shownColumn(1), QStringList({"115", "116", "117"}));
    EXPECT_EQ(w->num->text(), "50.00");

    mode = 2;
    click(w->cmdQuery);
    ASSERT_EQ(events.size(), 1) << "the late output reply fails its query";
    EXPECT_FALSE(w->ckbKiv[0]->isChecked());
    events.clear();
    mode = 0;
    // The late "1" from the failed query may still be on its way or already waiting on the link.
    // This query must discard it and take the new "0" as its answer.
    click(w->cmdQuery);
    EXPECT_TRUE(events.isEmpty()) << events.join("\n").toStdString();
    EXPECT_EQ(shownColumn(1), QStringList({"115", "116", "117"}));
    // The program's coupling is DIRECT, so an output wrongly read as on would tick this box.
    EXPECT_FALSE(w->ckbKiv[0]->isChecked()) << "the late \"1\" was never taken for the output state";

    mode = 3;
    click(w->cmdQuery);
    // A definition that cannot be read counts as a failed query with one report, even though the
    // reply came in time.
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith("error Query settings failed."));
}

} // namespace
