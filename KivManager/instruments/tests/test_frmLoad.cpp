// The Load Controls window as a user meets it in the main window: connected
// with the mouse, set by typing ohms and amps, refused slips, the contactor
// forms, a load in shutdown, the close box, and every control reachable at
// every size, on the simulated fixture and on the absent board.

#include "frmLoad.h"
#include "LoadTestSupport.h"
#include "ChildWindowTest.h"

#include "KeyedStatusBar.h"
#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Each test gets a main window with one Load Controls window in it. The same FakeTime supplies the
// simulated board's clock and the window's waits, so the two stay in step. Panel events and beeps
// are collected here for the tests to compare.
class frmLoadTest : public ChildWindowTest {
protected:
    // The main window has to exist before open() can show a child in it; TearDown() takes the two
    // down in the opposite order.
    void SetUp() override
    {
        openMain();
        open(true);
    }
    void TearDown() override
    {
        close();
        closeMain();
    }
    // A test may call this again: the window opened by SetUp() is unloaded first, so the test can
    // go on with the other kind of board.
    void open(bool withFixture)
    {
        close();
        std::unique_ptr<DigitalIoBoard> board;
        if (withFixture) {
            auto f = std::make_unique<SimulatedLoadFixture>(time.clock());
            // The window takes ownership of the board, so the raw pointer is kept before the move
            // and is good just as long as that window lives.
            fixture = f.get();
            board = std::move(f);
        } else {
            fixture = nullptr;
        }
        w = new frmLoad(std::move(board), time.waits());
        w->beep = [this] { ++beeps; };
        // Recording starts before the window is shown, so an event raised while showing would be
        // in the list too.
        RecordEvents(w->panel(), events);
        showChild(w);
    }
    void close() { unload(w); }
    // Clearing the events and writes leaves a test with what its own steps cause. A failed ASSERT
    // in here ends this helper but not the test that called it.
    void connect()
    {
        click(w->cmdConnect);
        ASSERT_TRUE(w->mConnected());
        events.clear();
        if (fixture)
            fixture->clearWrites();
    }
    QMdiSubWindow* frame() const { return frameOf(w); }
    StatusPanel* panel(const char* key) const { return w->staStatus->panel(QString::fromLatin1(key)); }

    // A QPointer turns null when its window is deleted, which is how the close-box test tells
    // hiding from destroying.
    QPointer<frmLoad> w;
    FakeTime time;
    SimulatedLoadFixture* fixture = nullptr;
    QStringList events;
    int beeps = 0;
};

TEST_F(frmLoadTest, ItOpensDisabledAndConnectingByMouseTurnsTheButtonGreen)
{
    EXPECT_EQ(w->windowTitle(), "Load Controls");
    EXPECT_EQ(w->mIdn(), "LCM");
    EXPECT_FALSE(w->mConnected());
    EXPECT_FALSE(w->fraBank[0]->isEnabled());
    EXPECT_FALSE(w->ckbLoadOnOff->isEnabled());
    EXPECT_FALSE(w->optContactor[1]->isEnabled());
    EXPECT_FALSE(w->staStatus->isVisible());
    EXPECT_EQ(w->cmdConnect->text(), "&Connect");
    EXPECT_EQ(w->ckbResistor[0]->text(), "2000");
    EXPECT_EQ(w->ckbResistor[6]->text(), "31.25");

    QStringList shown;
    // The hook samples the button while the click is still being handled, since the passing text
    // is gone once click() returns. It holds a reference to a local list, so it is taken out again
    // right after the click.
    time.during = [&] { shown.append(w->cmdConnect->text() + (w->cmdConnect->isEnabled() ? " enabled" : "")); };
    click(w->cmdConnect);
    time.during = nullptr;
    ASSERT_FALSE(shown.isEmpty());
    // The exact match also proves the button was disabled at that moment; otherwise the sample
    // would end in " enabled".
    EXPECT_EQ(shown.first(), "Connecting...");
    EXPECT_EQ(events, (QStringList{"state 4", "state 3"}));
    EXPECT_TRUE(w->cmdConnect->isChecked());
    EXPECT_EQ(w->cmdConnect->text(), "Connected");
    EXPECT_EQ(w->cmdConnect->onColor(), QColor(0, 255, 0));
    EXPECT_TRUE(w->ckbLoadOnOff->isChecked());
    EXPECT_TRUE(w->staStatus->isVisible());
    EXPECT_TRUE(w->ckbResistor[3]->isEnabled());
    EXPECT_TRUE(w->tmrRefresh->isActive());
    // The whole byte is compared: 32 alone means that the contactor bits (1 and 2), the chassis
    // bit (4) and the isolation bit (128) used in other tests are all off.
    EXPECT_EQ(fixture->output(3), 32);
    EXPECT_EQ(panel("RANGE1")->panelText(), "300V");
    EXPECT_EQ(panel("LOCAL")->panelText(), "REMOTE");

    // While it disconnects the button says so, in yellow.
    shown.clear();
    time.during = [&] { shown.append(w->cmdConnect->text() + " " + w->cmdConnect->onColor().name()); };
    events.clear();
    click(w->cmdConnect);
    time.during = nullptr;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), "Disonnecting... #ffff00");
    EXPECT_EQ(events, (QStringList{"state 2", "state 1"}));
    EXPECT_FALSE(w->cmdConnect->isChecked());
    EXPECT_EQ(w->cmdConnect->text(), "&Connect");
    EXPECT_FALSE(w->tmrRefresh->isActive());
    EXPECT_FALSE(w->staStatus->isVisible());
    EXPECT_EQ(fixture->output(3), 0);
}

TEST_F(frmLoadTest, WithoutABoardItOpensAndConnectingLightsTheErrorPanel)
{
    open(false);
    EXPECT_FALSE(w->mConnected());
    click(w->cmdConnect);
    const QString report = "Load Error in TimerRefresh\r\n" + AbsentDigitalIoBoard::reason();
    // The error stands between the two state events, so the first poll runs as part of connecting,
    // and its failure does not stop the window from reaching the connected state.
    EXPECT_EQ(events.mid(0, 3), (QStringList{"state 4", "error " + report, "state 3"}));
    // The poll's timer may have ticked since: each tick reports again.
    for (const QString& later : events.mid(3))
        EXPECT_EQ(later, "error " + report);
    EXPECT_EQ(w->cmdConnect->text(), "Connected");
    EXPECT_EQ(panel("ERROR")->picture(), "ERROR");
    EXPECT_TRUE(panel("ERROR")->panelEnabled());
    EXPECT_EQ(panel("ERROR")->bevel(), StatusPanel::Bevel::Raised);
    // The controls still work on the images.
    tick(w->ckbChassis);
    // With no board to take the write, the ticked box can be seen in the panel's own copy of port
    // 3, where it sets bit 4.
    EXPECT_EQ(w->panel().portImage(3) & 4, 4);
    // A click on the error panel shows every error and clears them. The
    // poll's timer may tick again once the box has closed (a slow machine):
    // then the panel holds just what it reported since.
    const qsizetype before = events.size();
    click(panel("ERROR"));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error");
    // Only the start is compared, because ticks before the click may have added further copies of
    // the same report.
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.startsWith(report));
    const QStringList since = events.mid(before);
    if (since.isEmpty()) {
        EXPECT_FALSE(panel("ERROR")->panelEnabled());
        EXPECT_EQ(panel("ERROR")->picture(), "");
        EXPECT_EQ(w->mErrorStr(), "");
    } else {
        for (const QString& later : since)
            EXPECT_EQ(later, "error " + report);
        // The expected text is one report for each tick since the click, joined by line breaks:
        // two ticks give the report twice.
        EXPECT_EQ(w->mErrorStr(), QStringList(since.size(), report).join(QStringLiteral("\r\n")));
    }
}

TEST_F(frmLoadTest, TypedOhmsAndAmpsPickResistorsAndShowTheLoad)
{
    connect();
    tick(w->optContactor[3]);
    w->cboRange[0]->setFocus();
    QTest::keyClick(w->cboRange[0], Qt::Key_Down);  // High (250V)
    settle();
    ASSERT_EQ(w->cboRange[0]->currentIndex(), 1);
    EXPECT_EQ(w->ckbResistor[0]->text(), "2000");

    // 500 and 125 ohms in parallel make 100. They are boxes 2 and 4, so the port byte is 4 + 16 =
    // 20. At 125 V that draws 1.25 A, which is 156.25 W.
    typeInto(w->txtOhms[0], "100", Qt::Key_Return);
    EXPECT_EQ(w->txtOhms[0]->text(), "100.000");
    EXPECT_TRUE(w->ckbResistor[2]->isChecked());  // 500
    EXPECT_TRUE(w->ckbResistor[4]->isChecked());  // 125
    EXPECT_FALSE(w->ckbResistor[3]->isChecked());
    EXPECT_EQ(w->txtAmps[0]->text(), "1.250");
    EXPECT_EQ(w->lblWatts[0]->text(), "156.250");
    EXPECT_EQ(fixture->output(0), 20);
    EXPECT_EQ(QApplication::focusWidget(), w->txtOhms[0]);
    // Passing through a field without changing it sets nothing again.
    fixture->clearWrites();
    // The first Tab leaves the ohms field and the second leaves whichever field took the focus;
    // neither text was changed, so no port may be written.
    QTest::keyClick(w->txtOhms[0], Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    EXPECT_TRUE(fixture->writes().isEmpty());

    // Amps, left with Tab: 125 V / 0.5 A = 250 ohms.
    typeInto(w->txtAmps[0], "0.5", Qt::Key_Tab);
    EXPECT_EQ(w->txtOhms[0]->text(), "250.000");
    EXPECT_EQ(fixture->output(0), 8);
    // Amps 0 opens the bank.
    typeInto(w->txtAmps[0], "0", Qt::Key_Return);
    EXPECT_EQ(w->txtOhms[0]->text(), "OPEN");
    EXPECT_EQ(fixture->output(0), 0);
    // The arrows, by mouse and by key: one unit more current, one less.
    w->UpDnAmps[0]->setFocus();
    // One unit is the 2000 ohm step, the lowest bit. From open, two steps up in amps give 2, and
    // one step up in ohms takes the current back to 1.
    QTest::keyClick(w->UpDnAmps[0], Qt::Key_Up);
    QTest::keyClick(w->UpDnAmps[0], Qt::Key_Up);
    QTest::keyClick(w->UpDnOhms[0], Qt::Key_Up);
    EXPECT_EQ(fixture->output(0), 1);
    EXPECT_EQ(w->txtOhms[0]->text(), "2000.000");
    // A box clicked by mouse joins the readout.
    tick(w->ckbResistor[1]);
    // 2000 and 1000 ohms in parallel: 2000 * 1000 / 3000 = 666.667.
    EXPECT_EQ(w->txtOhms[0]->text(), "666.667");
    EXPECT_EQ(beeps, 0);
}

// Zero is a slip in the ohms field, though zero amps is a valid entry that opens the bank. Each
// case is tried with Tab or Return, and the focus must end up in the refused field either way.
TEST_F(frmLoadTest, ASlipIsRefusedWithABeepAndTheTextSelected)
{
    connect();
    tick(w->optContactor[3]);
    typeInto(w->txtOhms[1], "250", Qt::Key_Return);
    fixture->clearWrites();
    const struct {
        bool amps;
        const char* text;
        Qt::Key key;
    } cases[] = {
        {false, "abc", Qt::Key_Tab}, {false, "-5", Qt::Key_Return}, {false, "0", Qt::Key_Tab},
        {true, "x", Qt::Key_Tab},    {true, "-1", Qt::Key_Return},  {true, "INF", Qt::Key_Tab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QLineEdit* field = c.amps ? w->txtAmps[1] : w->txtOhms[1];
        // Beeps add up over the whole loop, so every case compares with the count just before its
        // own entry.
        const int before = beeps;
        typeInto(field, QString::fromLatin1(c.text), c.key);
        EXPECT_EQ(beeps, before + 1);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->selectedText(), QString::fromLatin1(c.text));
        EXPECT_TRUE(fixture->writes().isEmpty());
        // Put right, the field takes the entry.
        typeInto(field, c.amps ? "0.5" : "250", Qt::Key_Return);
        // The corrected entry may write to the board; clearing that keeps the next case's check
        // for no writes meaningful.
        fixture->clearWrites();
    }
}

TEST_F(frmLoadTest, AShortReadsInfiniteAmpsWhateverTheVolts)
{
    connect();
    tick(w->optContactor[3]);
    typeInto(w->txtOhms[2], "125", Qt::Key_Return);
    // A bank has eight boxes, so 16 is the first box of the third bank and 16 + 7 its last, the
    // one that shorts it. It stays enabled while the others are locked, as it is the way out of
    // the short.
    tick(w->ckbResistor[16 + 7]);
    EXPECT_EQ(w->txtOhms[2]->text(), "SHORT");
    EXPECT_EQ(w->txtAmps[2]->text(), "INF");
    EXPECT_EQ(w->lblWatts[2]->text(), "0");
    EXPECT_FALSE(w->txtOhms[2]->isEnabled());
    EXPECT_FALSE(w->ckbResistor[16]->isEnabled());
    EXPECT_TRUE(w->ckbResistor[16 + 7]->isEnabled());
    EXPECT_EQ(fixture->output(4) & 32, 32);
    // The ZAD console sets the volts of a shorted bank.
    w->numVolts[2]->setValue(230);
    settle();
    EXPECT_EQ(w->txtAmps[2]->text(), "INF");
    EXPECT_EQ(w->lblWatts[2]->text(), "0");
    // and asks for a current: "INF" is no current.
    w->txtAmps_LostFocus(2);
    // The handler is called directly and must refuse the "INF" that the window itself wrote into
    // the field.
    EXPECT_EQ(beeps, 1);
    tick(w->ckbResistor[16 + 7]);
    EXPECT_EQ(w->txtOhms[2]->text(), "125.000");
    // Releasing the short brings back the earlier 125 ohms, but with the volts set meanwhile: 230
    // / 125 = 1.84 A.
    EXPECT_EQ(w->txtAmps[2]->text(), "1.840");
}

TEST_F(frmLoadTest, TheContactorOptionsRearrangeTheBanks)
{
    connect();
    tick(w->optContactor[1]);
    // In the one-phase form the three frames share a title and the second bank's own ohms field
    // goes away, while its resistor boxes stay: the banks are worked as one load.
    for (QGroupBox* f : w->fraBank)
        EXPECT_EQ(f->title(), "Phase 1");
    EXPECT_FALSE(w->txtOhms[1]->isVisible());
    EXPECT_FALSE(w->lblBank[2][0]->isVisible());
    EXPECT_TRUE(w->ckbResistor[8]->isVisible());
    EXPECT_EQ(fixture->output(3) & 3, 1);
    EXPECT_EQ(w->cboSense->currentText(), "Source");
    EXPECT_EQ(w->numVolts[0]->value(), 125.0);

    tick(w->optContactor[2]);
    EXPECT_EQ(w->fraBank[0]->title(), "Phase AB");
    EXPECT_FALSE(w->fraBank[1]->isVisible());
    EXPECT_FALSE(w->fraBank[2]->isVisible());
    EXPECT_EQ(w->cboRange[0]->itemText(0), "Low (250V)");
    EXPECT_EQ(w->cboRange[0]->itemText(1), "High (500V)");
    // Against the other forms the volts double from 125 to 250 and the first box reads 1000
    // instead of 2000, so the labels must be rebuilt on each change of form.
    EXPECT_EQ(w->ckbResistor[0]->text(), "1000");
    EXPECT_EQ(w->numVolts[0]->value(), 250.0);
    EXPECT_EQ(fixture->output(3) & 3, 2);

    tick(w->optContactor[3]);
    EXPECT_EQ(w->fraBank[1]->title(), "Phase B");
    EXPECT_TRUE(w->fraBank[2]->isVisible());
    EXPECT_TRUE(w->txtOhms[2]->isVisible());
    EXPECT_EQ(w->cboRange[0]->itemText(0), "Low (125V)");
    // The two-phase and three-phase forms give the same contactor bits, so these bits alone do not
    // tell the forms apart.
    EXPECT_EQ(fixture->output(3) & 3, 2);
    EXPECT_TRUE(w->GetConfiguration().startsWith("Form: 3 (Line-Neutral)\tContactor: 3 Phase\tPower: On\r\n"));

    tick(w->optContactor[0]);
    EXPECT_EQ(fixture->output(3) & 3, 0);
    EXPECT_EQ(w->fraBank[0]->title(), "Phase A");
}

TEST_F(frmLoadTest, ALoadInShutdownLightsItsPanelAndIsReportedOnce)
{
    // Set before connecting, so that the very first poll already finds the load in shutdown.
    fixture->setShutDown(2, true);
    connect();
    EXPECT_EQ(panel("SD2")->picture(), "ERR");
    EXPECT_EQ(panel("SD1")->picture(), "OFF");
    EXPECT_EQ(w->mErrorStr(), "Load 2 shutdown");
    EXPECT_EQ(panel("ERROR")->picture(), "ERROR");
    // The poll goes on by its timer; the report stays one.
    w->tmrRefresh->setInterval(5);
    const int reads = fixture->reads();
    // Waiting for six more reads shows that polling went on. As connect() emptied the event list,
    // a list that is still empty proves the shutdown was not reported a second time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture->reads() >= reads + 6; }, 5000));
    EXPECT_TRUE(events.isEmpty()) << events.join(" | ").toStdString();
    EXPECT_EQ(w->mErrorStr(), "Load 2 shutdown");
    fixture->setShutDown(2, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel("SD2")->picture() == "OFF"; }, 5000));
}

TEST_F(frmLoadTest, TheCloseBoxOnlyHidesAndTheStateStays)
{
    connect();
    tick(w->ckbIsolation);
    frame()->close();
    settle();
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(IsWindowShown(w));
    EXPECT_TRUE(w->mConnected());
    WindowRegistry::activate(w);
    settle();
    EXPECT_TRUE(IsWindowShown(w));
    EXPECT_TRUE(w->ckbIsolation->isChecked());
    // Bit 128 is the isolation box ticked before closing; hiding the window must not have changed
    // the outputs.
    EXPECT_EQ(fixture->output(3) & 128, 128);
    // Active, it leaves Open on the main toolbar and hides New.
    EXPECT_FALSE(main->tlbButton("New")->isVisible());
    EXPECT_TRUE(main->tlbButton("Open")->isEnabled());
    EXPECT_FALSE(main->tlbButton("Save")->isEnabled());
}

TEST_F(frmLoadTest, EveryControlIsReachableInEveryFormAtEverySize)
{
    // The unconnected state comes first because nothing in the loop disconnects again; the window
    // connects once, at "Off", and stays connected for the rest.
    const struct {
        const char* name;
        bool connected;
        int option;
    } states[] = {
        {"not connected", false, 0}, {"Off", true, 0}, {"1 Phase", true, 1}, {"2 Phase", true, 2}, {"3 Phase", true, 3},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        if (s.connected && !w->mConnected())
            connect();
        if (s.connected)
            tick(w->optContactor[size_t(s.option)]);
        expectReachableAtEverySize(w);
        // Not connected, the connect button is the one control that takes
        // Tab, and keeps it.
        if (!s.connected) {
            w->cmdConnect->setFocus();
            QTest::keyClick(w->cmdConnect, Qt::Key_Tab);
            settle();
            EXPECT_EQ(QApplication::focusWidget(), w->cmdConnect);
            continue;
        }
        const QStringList walk = Reachability::tabWalkProblems(w);
        EXPECT_TRUE(walk.isEmpty()) << walk.join("\n").toStdString();
    }
}

} // namespace
