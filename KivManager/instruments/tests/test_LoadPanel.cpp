// The load panel without its window, on the simulated fixture and on the
// absent board: relay writes break before they make, resistances and
// currents pick resistor codes, the contactor forms rearrange the banks,
// and the status poll reports each condition once.

#include "LoadPanel.h"
#include "LoadTestSupport.h"

#include "KivError.h"
#include "ScriptedDialogService.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives a load panel through its public calls and checks what reaches the relay ports of a
// simulated fixture, what the panel displays and which events it raises. Opening builds a panel on
// a board with waits from a fake clock, so pauses pass at once yet can be checked to the tenth of
// a second. Connecting comes next in nearly all the tests and powers the loads. Both steps empty
// the recorded events and sleeps, so a test sees just what its own calls cause. Bank values go in
// as typed text, become a seven-bit resistor code, and are read back from the fixture's outputs.
class LoadPanelTest : public ::testing::Test {
protected:
    void SetUp() override { open(fixture); }
    // May be called again inside a test, to change the board or to rebuild the panel under another
    // locale; the panel from SetUp is then replaced.
    void open(DigitalIoBoard& board)
    {
        panel = std::make_unique<LoadPanel>(board, time.waits());
        // Recording starts before the form loads, and the clear below drops whatever loading
        // raised.
        RecordEvents(*panel, events);
        panel->Form_Load();
        events.clear();
        time.sleeps.clear();
    }
    // Leaves the panel connected and powered, with the contactor still off. The state events and
    // the port writes of connecting are dropped here, so later checks count from zero.
    void connect()
    {
        panel->Connect();
        ASSERT_TRUE(panel->mConnected);
        events.clear();
        fixture.clearWrites();
        time.sleeps.clear();
    }
    // Types a text into a bank's field and leaves it.
    bool enterOhms(int bank, const QString& text)
    {
        // Setting the text alone applies nothing; the bank changes when the field loses focus, and
        // the result tells whether the entry was accepted.
        panel->setOhmsText(bank, text);
        return panel->txtOhms_LostFocus(bank);
    }
    bool enterAmps(int bank, const QString& text)
    {
        panel->setAmpsText(bank, text);
        return panel->txtAmps_LostFocus(bank);
    }
    // Bits 0 to 6 of a bank's port are its resistors. Bit 7 is masked off because it carries the
    // range: set for Low, clear for High.
    int code(int bank) const { return fixture.output(bank) & 127; }

    // Must stay declared ahead of the fixture, whose initializer takes its clock from here.
    FakeTime time;
    SimulatedLoadFixture fixture{time.clock()};
    AbsentDigitalIoBoard absent;
    std::unique_ptr<LoadPanel> panel;
    QStringList events;
};

TEST_F(LoadPanelTest, TheWindowStartsDisabledInTheThreePhaseLayoutWithThePortsSet)
{
    EXPECT_EQ(panel->mIdn, "LCM");
    EXPECT_FALSE(panel->mConnected);
    EXPECT_FALSE(panel->moduleEnabled());
    EXPECT_FALSE(panel->statusBarVisible());
    EXPECT_FALSE(panel->refreshEnabled());
    EXPECT_EQ(panel->loadForm(), 3);
    for (int b = 0; b < 3; ++b) {
        EXPECT_FALSE(panel->bank(b).frameEnabled);
        EXPECT_EQ(panel->bank(b).range, 1);
        EXPECT_EQ(panel->bank(b).ohms, "OPEN");
    }
    EXPECT_EQ(panel->bank(0).frameCaption, "Phase A");
    // The smallest resistor of a High bank is bit 6, worth 64 in the code: 2000 / 64 = 31.25 ohms.
    EXPECT_EQ(panel->bank(2).caption[6], "31.25");
    // Ports 0 to 5 drive relays; ports 6 and 7 bring the status back.
    for (int port = 0; port < 8; ++port)
        EXPECT_EQ(fixture.direction(port), port < 6 ? DigitalIoBoard::kOutput : DigitalIoBoard::kInput) << port;
    EXPECT_EQ(panel->panel("LOCAL").text, "");
    EXPECT_EQ(panel->panel("SD1").text, "");
}

TEST_F(LoadPanelTest, ARelayThatOpensIsWrittenFirstAndGivenHalfASecond)
{
    connect();
    // Bank A, High range: code c is 2000 / c ohms.
    const struct {
        const char* name;
        QString from, to;
        QList<int> writes;
        QList<double> after;  // seconds after the first write
    } cases[] = {
        {"3 to 12 opens both and closes two", "666.667", "166.667", {0, 12}, {0.0, 0.5}},
        {"0 to 1 only closes", "OPEN", "2000", {1}, {0.0}},
        {"1 to 3 only closes", "2000", "666.667", {3}, {0.0}},
        {"3 to 1 opens one and keeps the other", "666.667", "2000", {1, 1}, {0.0, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(enterOhms(0, c.from));
        fixture.clearWrites();
        ASSERT_TRUE(enterOhms(0, c.to));
        const QList<SimulatedLoadFixture::Write> all = fixture.writes();
        // Writes to other ports are left out, so the counts and times below concern bank A's port
        // alone.
        QList<SimulatedLoadFixture::Write> port0;
        for (const auto& w : all)
            if (w.port == 0)
                port0.append(w);
        ASSERT_EQ(port0.size(), c.writes.size());
        for (int i = 0; i < port0.size(); ++i) {
            EXPECT_EQ(port0[i].value, c.writes[i]);
            // Times are taken from the first write on the fake clock, which makes the half second
            // exact.
            EXPECT_DOUBLE_EQ(port0[i].time - port0[0].time, c.after[i]);
        }
        // The poll is held off while the port is written, and runs again after.
        EXPECT_TRUE(panel->refreshEnabled());
    }
}

TEST_F(LoadPanelTest, AWriteLeavesAStoppedPollStoppedAndStopsARunningOneMeanwhile)
{
    // Records the poll timer's switching. A write on a panel whose poll is off must emit nothing,
    // while one on a connected panel must switch the poll off and then on again.
    QList<bool> timer;
    QObject::connect(panel.get(), &LoadPanel::refreshTimerChanged, panel.get(), [&](bool on) { timer.append(on); });
    panel->setCapacitor(0, true);
    EXPECT_FALSE(panel->refreshEnabled());
    EXPECT_EQ(timer, QList<bool>());
    connect();
    timer.clear();
    panel->setCapacitor(1, true);
    EXPECT_EQ(timer, (QList<bool>{false, true}));
    EXPECT_EQ(fixture.output(4), 2);  // the connect unchecked capacitor 0
}

TEST_F(LoadPanelTest, ResistanceAndCurrentPickTheNearestCode)
{
    connect();
    // The code is 2000 / ohms in High and 500 / ohms in Low, at most 127 for a bank. 100 ohms
    // gives 20. 1500 lies 500 from both 2000 (code 1) and 1000 (code 2), and the larger code wins.
    // In Low, 3 ohms stops at 500 / 127 = 3.937. In one phase, 10 ohms needs a total of 200,
    // shared as 67, 67 and 66.
    const struct {
        const char* name;
        int option;
        int range;
        bool amps;
        QString entry;
        QList<int> codes;  // banks A, B, C (form 1 splits the total)
        QString ohms;
    } cases[] = {
        {"High 100 ohms", LoadPanel::ThreePhase, 1, false, "100", {20}, "100.000"},
        {"High 1500 ohms: the tie goes to less resistance", LoadPanel::ThreePhase, 1, false, "1500", {2}, "1000.000"},
        {"High 3000 ohms", LoadPanel::ThreePhase, 1, false, "3000", {1}, "2000.000"},
        {"High 4000 ohms opens the bank", LoadPanel::ThreePhase, 1, false, "4000", {0}, "OPEN"},
        {"Low 3 ohms is below the smallest", LoadPanel::ThreePhase, 0, false, "3", {127}, "3.937"},
        {"one phase, High, 10 ohms", LoadPanel::OnePhase, 1, false, "10", {67, 67, 66}, "10.000"},
        {"line to line, High, 0 amps opens", LoadPanel::TwoPhase, 1, true, "0", {0, 0}, "OPEN"},
        {"line to line, Low, 0 amps opens", LoadPanel::TwoPhase, 0, true, "0", {0, 0}, "OPEN"},
        {"OPEN typed opens", LoadPanel::ThreePhase, 0, false, "OPEN", {0}, "OPEN"},
        {"125 V at 1 A is 125 ohms", LoadPanel::ThreePhase, 1, true, "1", {16}, "125.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Going through Off makes every case a real change of the contactor, also where
        // neighbouring cases use the same form, so none inherits the previous one's range or
        // volts.
        panel->setContactor(LoadPanel::Off);
        panel->setContactor(c.option);
        panel->setRange(0, c.range);
        // Gives the cases that expect an open bank some closed relays to open; otherwise they
        // would pass without any effect of the entry.
        ASSERT_TRUE(enterOhms(0, "100"));  // something closed first
        ASSERT_TRUE(c.amps ? enterAmps(0, c.entry) : enterOhms(0, c.entry));
        for (int b = 0; b < c.codes.size(); ++b)
            EXPECT_EQ(code(b), c.codes[b]) << "bank " << b;
        EXPECT_EQ(panel->bank(0).ohms, c.ohms);
        // The range bit has to survive the resistor writes that share its port.
        EXPECT_EQ(fixture.output(0) & 128, c.range == 0 ? 128 : 0);
    }
    // Amps 0 gives the resistance 8000, which opens even the doubled bank
    // of the line-to-line form (its largest resistor reads 4000).
    panel->setContactor(LoadPanel::TwoPhase);
    // Line to line puts two banks in series, so the displayed values double: 2 x 500 in Low, and 2
    // x 2000 in High below.
    EXPECT_EQ(panel->bank(0).caption[0], "1000");
    panel->setRange(0, 1);
    EXPECT_EQ(panel->bank(0).caption[0], "4000");
}

TEST_F(LoadPanelTest, VoltsAndTheReadoutFollowTheResistors)
{
    connect();
    panel->setContactor(LoadPanel::ThreePhase);
    panel->setRange(1, 1);
    // Round numbers make the readout easy to follow: 100 V on 100 ohms is 1 A and 100 W, and 200 V
    // gives 2 A and 400 W.
    panel->setVolts(1, 100);
    ASSERT_TRUE(enterOhms(1, "100"));
    EXPECT_EQ(panel->bank(1).amps, "1.000");
    EXPECT_EQ(panel->bank(1).watts, "100.000");
    panel->setVolts(1, 200);
    EXPECT_EQ(panel->bank(1).amps, "2.000");
    EXPECT_EQ(panel->bank(1).watts, "400.000");
    // Short: the bank reads SHORT and its resistors can no longer be changed.
    panel->setResistor(8 + 7, true);
    EXPECT_EQ(panel->bank(1).ohms, "SHORT");
    EXPECT_EQ(panel->bank(1).amps, "INF");
    EXPECT_EQ(panel->bank(1).watts, "0");
    EXPECT_FALSE(panel->bank(1).resistorEnabled[0]);
    EXPECT_FALSE(panel->bank(1).ohmsEnabled);
    EXPECT_EQ(fixture.output(4) & 16, 16);
    // A volts change while shorted keeps the short's readout.
    panel->setVolts(1, 120);
    EXPECT_EQ(panel->bank(1).amps, "INF");
    EXPECT_EQ(panel->bank(1).watts, "0");
    panel->setResistor(8 + 7, false);
    // The resistor code outlives the short: the bank is back at 100 ohms, and the volts entered
    // meanwhile now count, 120 / 100 = 1.2 A.
    EXPECT_EQ(panel->bank(1).ohms, "100.000");
    EXPECT_EQ(panel->bank(1).amps, "1.200");
    EXPECT_TRUE(panel->bank(1).ohmsEnabled);
    EXPECT_EQ(fixture.output(4) & 16, 0);
}

TEST_F(LoadPanelTest, ASlipInTheValueFieldsIsRefusedAndChangesNothing)
{
    connect();
    panel->setContactor(LoadPanel::ThreePhase);
    panel->setRange(0, 1);
    // 250 ohms in High is code 8, the value that must still stand after each refusal.
    ASSERT_TRUE(enterOhms(0, "250"));
    fixture.clearWrites();
    // Zero ohms is refused, whereas zero amps is a valid way to open the bank and so is not
    // listed. INF is refused as an entry although the panel itself displays it for a short.
    const struct {
        bool amps;
        QString entry;
    } cases[] = {{false, "abc"}, {false, "-5"}, {false, "0"}, {false, ""},
                 {true, "x"},    {true, "-1"},  {true, "INF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        events.clear();
        EXPECT_FALSE(c.amps ? enterAmps(0, c.entry) : enterOhms(0, c.entry));
        // Exactly one refusal, naming the field and the bank, and no error event beside it.
        EXPECT_EQ(events, QStringList{c.amps ? "refused amps 0" : "refused ohms 0"});
        EXPECT_EQ(code(0), 8);
        EXPECT_TRUE(fixture.writes().isEmpty());
    }
    // No volts: a current cannot be set.
    panel->setVolts(0, 0);
    EXPECT_FALSE(enterAmps(0, "2"));
    EXPECT_EQ(code(0), 8);
}

// More ohms means a lower code and more amps a higher one. The steps on bank C run 0, 1, 2, 1, and
// the code stays put at both ends, 0 and 127.
TEST_F(LoadPanelTest, TheArrowsStepTheCodeWithinItsRange)
{
    connect();
    panel->setContactor(LoadPanel::ThreePhase);
    ASSERT_TRUE(enterOhms(2, "OPEN"));
    panel->UpDnOhms_Click(2, true);  // more resistance than open: nothing
    EXPECT_EQ(code(2), 0);
    panel->UpDnAmps_Click(2, true);
    panel->UpDnOhms_Click(2, false);
    EXPECT_EQ(code(2), 2);
    panel->UpDnAmps_Click(2, false);
    EXPECT_EQ(code(2), 1);
    // 1 ohm is below the smallest Low resistance of 3.937, so the entry lands on the top code.
    ASSERT_TRUE(enterOhms(2, "1"));
    EXPECT_EQ(code(2), 127);
    panel->UpDnAmps_Click(2, true);
    EXPECT_EQ(code(2), 127);
    // One phase: the total moves by one and is shared out again.
    panel->setContactor(LoadPanel::OnePhase);
    ASSERT_TRUE(enterOhms(0, "1"));
    // 381 is 3 x 127, all three banks full. One step towards more ohms leaves 380, shared as 127,
    // 127 and 126, so the last bank gives way first.
    EXPECT_EQ(code(0) + code(1) + code(2), 381);
    panel->UpDnOhms_Click(0, true);
    EXPECT_EQ((QList<int>{code(0), code(1), code(2)}), (QList<int>{127, 127, 126}));
    EXPECT_EQ(fixture.output(1) & 128, 128);
}

TEST_F(LoadPanelTest, TheContactorFormsRearrangeTheBanks)
{
    connect();
    // The rows run on one panel in this order, so each starts from the form left by the row above.
    // Two and three phase use the same contactor value, 2, and differ in the layout and the volts.
    // Off follows three phase here and keeps form 3.
    const struct {
        const char* name;
        int option;
        int port3Contactor;
        int form;
        double volts;
        QStringList captions;
        bool bcShown;
        bool bcDetails;
        QString firstResistor;
    } cases[] = {
        {"1 Phase", LoadPanel::OnePhase, 1, 1, 125, {"Phase 1", "Phase 1", "Phase 1"}, true, false, "500"},
        {"2 Phase", LoadPanel::TwoPhase, 2, 2, 250, {"Phase AB", "Phase B", "Phase C"}, false, false, "1000"},
        {"3 Phase after 2 Phase", LoadPanel::ThreePhase, 2, 3, 125, {"Phase A", "Phase B", "Phase C"}, true, true, "500"},
        {"Off", LoadPanel::Off, 0, 3, 125, {"Phase A", "Phase B", "Phase C"}, true, true, "500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Isolation and a capacitor are switched on first so that the reset made by the contactor
        // change has something to undo.
        panel->setIsolation(true);
        panel->setCapacitor(1, true);
        panel->setContactor(c.option);
        EXPECT_EQ(panel->loadForm(), c.form);
        EXPECT_EQ(fixture.output(3) & 3, c.port3Contactor);
        EXPECT_EQ(fixture.output(3) & (16 | 128), 16);  // sense at the source, isolation off
        EXPECT_EQ(fixture.output(4) & 7, 0);
        EXPECT_EQ(fixture.output(5), 0);  // neutral checked
        EXPECT_EQ(panel->sense(), 1);
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(panel->bank(b).range, 0);
            EXPECT_EQ(panel->bank(b).volts, c.volts);
            // Exactly 128: the Low range bit alone, with every resistor open.
            EXPECT_EQ(fixture.output(b), 128) << b;
        }
        if (c.option == LoadPanel::TwoPhase)
            EXPECT_EQ(panel->bank(0).rangeItems, (QStringList{"Low (250V)", "High (500V)"}));
        else
            EXPECT_EQ(panel->bank(0).rangeItems, (QStringList{"Low (125V)", "High (250V)"}));
        // Captions are compared for visible frames only, so the Phase B and Phase C entries of the
        // two-phase row are not checked.
        for (int b = 0; b < 3; ++b) {
            if (panel->bank(b).frameVisible) {
                EXPECT_EQ(panel->bank(b).frameCaption, c.captions[b]);
            }
        }
        EXPECT_EQ(panel->bank(1).frameVisible, c.bcShown);
        EXPECT_EQ(panel->bank(2).frameVisible, c.bcShown);
        EXPECT_EQ(panel->bank(1).detailsVisible, c.bcDetails);
        EXPECT_EQ(panel->bank(0).caption[0], c.firstResistor);
    }
}

TEST_F(LoadPanelTest, LineToLineWritesBankAToBothPortsAndSelectingAgainResets)
{
    connect();
    panel->setContactor(LoadPanel::TwoPhase);
    fixture.clearWrites();
    panel->setResistor(2, true);
    EXPECT_EQ(fixture.writesTo(0), QList<int>{128 | 4});
    EXPECT_EQ(fixture.writesTo(1), QList<int>{128 | 4});
    const QList<SimulatedLoadFixture::Write> w = fixture.writes();
    // Guards the two indexed reads below, which check that bank A's port is written ahead of bank
    // B's.
    ASSERT_GE(w.size(), 2);
    EXPECT_EQ(w[0].port, 0);
    EXPECT_EQ(w[1].port, 1);
    // The owner selecting the selected option again runs the reset.
    panel->setDcOffset(true);
    panel->optContactor_Click(LoadPanel::TwoPhase);
    EXPECT_EQ(code(0), 0);
    EXPECT_FALSE(panel->dcOffset());
    EXPECT_EQ(fixture.output(3) & 64, 0);
}

TEST_F(LoadPanelTest, PowerOffOpensTheBanksBeforeThePowerRelay)
{
    connect();
    panel->setContactor(LoadPanel::ThreePhase);
    ASSERT_TRUE(enterOhms(0, "100"));
    fixture.clearWrites();
    panel->setPower(false);
    const QList<SimulatedLoadFixture::Write> w = fixture.writes();
    ASSERT_FALSE(w.isEmpty());
    // Port 3 holds the power bit, 32. As the very last write is the one that clears it, the writes
    // that opened the banks must have come earlier, and no relay switches after the power is gone.
    EXPECT_EQ(w.last().port, 3);
    EXPECT_EQ(w.last().value & 32, 0);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(fixture.output(b), 0) << b;  // open, High
    EXPECT_EQ(panel->panel("SD1").text, "");
    EXPECT_FALSE(panel->bank(0).ohmsEnabled);
    EXPECT_EQ(time.sleeps.first(), 0.6);
}

// Switching the power on polls the status once by itself, after its waits, so the lamps are
// current even with the timer off.
TEST_F(LoadPanelTest, PoweringOnWhileNotConnectedPollsOnceAndLeavesThePollOff)
{
    const int reads = fixture.reads();
    panel->setPower(true);
    EXPECT_EQ(fixture.output(3) & 32, 32);
    // One poll is two reads, one for each of the input ports 6 and 7.
    EXPECT_EQ(fixture.reads(), reads + 2);
    EXPECT_EQ(panel->panel("SD1").picture, "OFF");
    EXPECT_FALSE(panel->refreshEnabled());
    EXPECT_EQ(time.sleeps, (QList<double>{0.6, 2.0}));
}

TEST_F(LoadPanelTest, ConnectingOnTheFixturePowersTheLoadsAndDisconnectingResetsAll)
{
    panel->Connect();
    EXPECT_EQ(events, (QStringList{"state 4", "state 3"}));
    EXPECT_TRUE(panel->mConnected);
    EXPECT_TRUE(panel->connectValue());
    EXPECT_EQ(panel->connectOnText(), "Connected");
    EXPECT_EQ(panel->connectOnColor(), 0x00FF00u);
    EXPECT_TRUE(panel->power());
    EXPECT_TRUE(panel->moduleEnabled());
    EXPECT_TRUE(panel->statusBarVisible());
    EXPECT_TRUE(panel->refreshEnabled());
    // Exactly 32: power on, with the contactor, sense, DC offset and isolation bits all clear.
    EXPECT_EQ(fixture.output(3), 32);
    EXPECT_EQ(panel->panel("SD1").picture, "OFF");
    EXPECT_EQ(panel->panel("RANGE1").text, "300V");
    EXPECT_EQ(panel->panel("LOCAL1").text, "REMOTE");
    EXPECT_EQ(panel->panel("LOCAL").text, "REMOTE");
    EXPECT_EQ(panel->mErrorStr, "");
    // Connect while connected does nothing.
    events.clear();
    panel->Connect();
    EXPECT_TRUE(events.isEmpty());

    // Puts bits on ports 4 and 1, so that the zeros expected after disconnecting are not simply
    // left over from connecting.
    panel->setCapacitor(2, true);
    ASSERT_TRUE(enterOhms(1, "500"));
    fixture.clearWrites();
    panel->setConnectValue(false);  // the button pressed while connected
    EXPECT_EQ(events, (QStringList{"state 2", "state 1"}));
    EXPECT_FALSE(panel->mConnected);
    EXPECT_FALSE(panel->connectValue());
    EXPECT_EQ(panel->connectOnText(), "Connecting...");
    EXPECT_FALSE(panel->moduleEnabled());
    EXPECT_FALSE(panel->refreshEnabled());
    EXPECT_EQ(panel->panel("LOCAL").text, "");
    // Every output port is written 0 first, then the controls reach their defaults.
    const QList<SimulatedLoadFixture::Write> w = fixture.writes();
    ASSERT_GE(w.size(), 6);
    // The first six writes must be ports 0 to 5 in order, all zero. The loads are thus off before
    // the controls are put back one by one, and the second loop checks that this leaves no bit
    // set.
    for (int port = 0; port < 6; ++port) {
        EXPECT_EQ(w[port].port, port);
        EXPECT_EQ(w[port].value, 0);
    }
    for (int port = 0; port < 6; ++port)
        EXPECT_EQ(fixture.output(port), 0) << port;
    // Disconnect while not connected: only the state.
    events.clear();
    panel->Disconnect();
    EXPECT_EQ(events, QStringList{"state 1"});
}

TEST_F(LoadPanelTest, WithoutABoardConnectReportsThePollFailureAndEndsConnected)
{
    // Replaces the panel opened on the fixture by SetUp with one on the absent board.
    open(absent);
    panel->Connect();
    // A failing poll does not stop the connection: the error comes between state 4 and state 3,
    // and the panel still counts as connected.
    const QString report = "Load Error in TimerRefresh\r\n" + AbsentDigitalIoBoard::reason();
    EXPECT_EQ(events, (QStringList{"state 4", "error " + report, "state 3"}));
    EXPECT_TRUE(panel->mConnected);
    EXPECT_EQ(panel->panel("ERROR").picture, "ERROR");
    EXPECT_TRUE(panel->panel("ERROR").enabled);
    EXPECT_TRUE(panel->panel("ERROR").raised);
    // Every failing poll reports again.
    events.clear();
    panel->tmrRefresh_Timer();
    panel->tmrRefresh_Timer();
    EXPECT_EQ(events, (QStringList{"error " + report, "error " + report}));
    // The error text piles up, one report from connecting and two from the polls above, joined by
    // line breaks.
    EXPECT_EQ(panel->mErrorStr, report + "\r\n" + report + "\r\n" + report);
}

TEST_F(LoadPanelTest, ThePollReportsEachConditionOnce)
{
    connect();
    panel->setContactor(LoadPanel::ThreePhase);
    // All banks go to High, which expects 300 V to be sensed, so the zeros forced below count as a
    // wrong range.
    panel->setRange(0, 1);
    panel->setRange(1, 1);
    panel->setRange(2, 1);
    events.clear();
    // Port 7 carries loads 1 and 2. A clear bit 1 or 8 means that load has shut down, and a clear
    // bit 4 or 16 means 150 V is sensed. All zero therefore gives two conditions for each load,
    // and three polls must still report each once.
    fixture.forceBits(7, 0xFF, 0);
    for (int i = 0; i < 3; ++i)
        panel->tmrRefresh_Timer();
    EXPECT_EQ(events, (QStringList{"error Load 1 shutdown", "error Load 1 range incorrect", "error Load 2 shutdown",
                                   "error Load 2 range incorrect"}));
    for (const char* key : {"SD1", "SD2"})
        EXPECT_EQ(panel->panel(key).picture, "ERR") << key;
    for (const char* key : {"LOCAL1", "LOCAL2"})
        EXPECT_EQ(panel->panel(key).text, "REMOTE") << key;
    for (const char* key : {"RANGE1", "RANGE2"})
        EXPECT_EQ(panel->panel(key).text, "150V") << key;
    EXPECT_EQ(panel->panel("SD3").picture, "OFF");
    // After a clear the conditions that last are reported again.
    panel->ClearError();
    events.clear();
    panel->tmrRefresh_Timer();
    EXPECT_EQ(events.size(), 4);

    // Bits 2 and 32 of port 7 put loads 1 and 2 in local mode. On port 6, bit 2 does so for load 3
    // and bit 8 for the control module. In the first case every load senses 300 V, which is wrong
    // only for bank A, left in Low.
    const struct {
        const char* name;
        int option;
        int rangeA;
        int port6, port7;
        bool power;
        QStringList reports;
    } cases[] = {
        {"300 V sensed with bank A Low", LoadPanel::ThreePhase, 0, 1 | 4, 1 | 4 | 8 | 16, true, {"Load 1 range incorrect"}},
        {"locals", LoadPanel::ThreePhase, 1, 1 | 2 | 4 | 8, 1 | 2 | 4 | 8 | 16 | 32, true,
         {"Load 1 in local mode", "Load 2 in local mode", "Load 3 in local mode", "Load Control Module in local mode"}},
        {"line to line never looks at load 3", LoadPanel::TwoPhase, 0, 0, 1 | 8, true, {}},
        {"power off: only the module", LoadPanel::ThreePhase, 1, 8, 0, false, {"Load Control Module in local mode"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Power comes on first because the previous case may have left it off. The old forced bits
        // still apply during this set-up, so polls in it can report conditions of the case before.
        panel->setPower(true);
        panel->setContactor(LoadPanel::Off);
        panel->setContactor(c.option);
        panel->setRange(0, c.rangeA);
        for (int b = 1; b < 3 && c.option == LoadPanel::ThreePhase; ++b)
            panel->setRange(b, 1);
        panel->setPower(c.power);
        // Forgets the conditions already reported; one that lasted from the case before would
        // otherwise be taken as known and stay silent.
        panel->ClearError();
        fixture.forceBits(6, 0xFF, c.port6);
        fixture.forceBits(7, 0xFF, c.port7);
        events.clear();
        panel->tmrRefresh_Timer();
        // The second poll sees the same bits and must add nothing.
        panel->tmrRefresh_Timer();
        QStringList expected;
        for (const QString& r : c.reports)
            expected.append("error " + r);
        EXPECT_EQ(events, expected);
        if (c.option == LoadPanel::TwoPhase) {
            // Line to line leaves load 3 unused, so its panels are blank and its zero bits on port
            // 6 raise no report.
            EXPECT_EQ(panel->panel("SD3").picture, "");
            EXPECT_EQ(panel->panel("RANGE3").text, "");
        }
        // With the power off, port 7 reads 0, which would mean two shutdowns; the loads are not
        // judged then, and their panels are blank.
        if (!c.power) {
            EXPECT_EQ(panel->panel("SD1").text, "");
        }
    }
}

TEST_F(LoadPanelTest, APollThatFallsIntoAWaitLeavesItToTheNextTick)
{
    connect();
    int readsInWaits = 0;
    // Runs inside every fake wait, as a timer tick would if it fired while the panel was pausing.
    // It counts the port reads made by such a poll, which must be none.
    time.during = [&] {
        const int before = fixture.reads();
        panel->tmrRefresh_Timer();
        readsInWaits += fixture.reads() - before;
    };
    // Set before the power cycle, so there is a condition that a poll in a wait could report too
    // early or twice.
    fixture.setShutDown(1, true);
    panel->setPower(false);
    panel->setPower(true);
    panel->Disconnect();
    EXPECT_EQ(readsInWaits, 0);
    // The power-on poll itself, outside the waits, saw the shutdown.
    EXPECT_EQ(events, (QStringList{"error Load 1 shutdown", "state 2", "state 1"}));
}

TEST_F(LoadPanelTest, TheErrorPanelShowsTheErrorsOnceAndClearsThem)
{
    ScriptedDialogService dialogs;
    connect();
    panel->staStatus_PanelClick("ERROR");  // disabled: nothing
    EXPECT_TRUE(dialogs.prompts().empty());
    fixture.setShutDown(2, true);
    panel->tmrRefresh_Timer();
    // Clicking a load's own panel opens nothing, even with an error pending; only the ERROR panel
    // shows the message.
    panel->staStatus_PanelClick("SD2");
    EXPECT_TRUE(dialogs.prompts().empty());
    panel->staStatus_PanelClick("ERROR");
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].text, "Load 2 shutdown");
    EXPECT_EQ(dialogs.prompts()[0].title, "Error");
    EXPECT_EQ(dialogs.prompts()[0].style, vbCritical);
    // Showing the message also clears it and disables the panel, while the poll goes on running.
    EXPECT_EQ(panel->mErrorStr, "");
    EXPECT_FALSE(panel->panel("ERROR").enabled);
    EXPECT_EQ(panel->panel("ERROR").picture, "");
    EXPECT_TRUE(panel->refreshEnabled());
}

TEST_F(LoadPanelTest, NumbersOnScreenFollowTheLocalesDecimalSign)
{
    // Puts the default locale back when the test ends, also when an ASSERT leaves it early;
    // otherwise the tests after it would run with decimal commas.
    struct Restore {
        QLocale before;
        ~Restore() { QLocale::setDefault(before); }
    } restore;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The panel is rebuilt after the locale change so that the texts made while loading use the
    // comma as well.
    open(fixture);
    connect();
    panel->setContactor(LoadPanel::ThreePhase);
    // Selecting the contactor has set Low, so position 5, worth 32, is 500 / 32 = 15.625 ohms.
    // Below, 12.5 ohms is code 40 and draws 125 / 12.5 = 10 A.
    EXPECT_EQ(panel->bank(0).caption[5], "15,625");
    ASSERT_TRUE(enterOhms(0, "12,5"));
    EXPECT_EQ(code(0), 40);
    EXPECT_EQ(panel->bank(0).ohms, "12,500");
    EXPECT_EQ(panel->bank(0).amps, "10,000");
    panel->setVolts(0, 120.5);
    EXPECT_TRUE(panel->GetConfiguration().contains("Volts: 120,5\t"));
}

TEST_F(LoadPanelTest, TheConfigurationTextDescribesTheSetUp)
{
    connect();
    // Off: three lines and nothing more.
    EXPECT_EQ(panel->GetConfiguration(), "Form: 3 (Line-Neutral)\tContactor: Off\tPower: On\r\n"
                                         "Isolation: Off\tDC Offset: Off\tLeakage: Off\r\n"
                                         "Capacitors: 0uF\tSense: Load\r\n");
    panel->setContactor(LoadPanel::TwoPhase);
    panel->setCapacitor(0, true);
    panel->setCapacitor(2, true);
    panel->setNeutral(false);
    panel->setRange(0, 1);
    // 0.5 A at 250 V is 500 ohms and 125 W. In the doubled High range that is 4000 / 500, code 8,
    // an exact match, so the text repeats the entered current.
    ASSERT_TRUE(enterAmps(0, "0.5"));
    // The contactor reads 3 Phase although the form is line to line, as both forms close the same
    // one. The neutral switched off above does not appear in the text.
    EXPECT_EQ(panel->GetConfiguration(), "Form: 2 (Line-Line)\tContactor: 3 Phase\tPower: On\r\n"
                                         "Isolation: Off\tDC Offset: Off\tLeakage: Off\r\n"
                                         "Capacitors: 80uF\tSense: Source\r\n"
                                         "Phase AB\r\nRange: High (500V)\r\nVolts: 250\r\nAmps: 0.500\r\n"
                                         "Ohms: 500.000\r\nWatts: 125.000");
    // The change of form resets the ranges to Low and opens the banks, so the columns show
    // defaults apart from the volts set next on bank C.
    panel->setContactor(LoadPanel::ThreePhase);
    panel->setVolts(2, 120.5);
    EXPECT_TRUE(panel->GetConfiguration().endsWith(
        "Phase A\tPhase B\tPhase C\t\r\n"
        "Range: Low (125V)\tRange: Low (125V)\tRange: Low (125V)\t\r\n"
        "Volts: 125\tVolts: 125\tVolts: 120.5\t\r\n"
        "Amps: 0\tAmps: 0\tAmps: 0\t\r\n"
        "Ohms: OPEN\tOhms: OPEN\tOhms: OPEN\t\r\n"
        "Watts: 0\tWatts: 0.000\tWatts: 0.000\t"))
        << panel->GetConfiguration().toStdString();
    EXPECT_TRUE(panel->GetConfiguration().startsWith("Form: 3 (Line-Neutral)\tContactor: 3 Phase\tPower: On\r\n"));
}

} // namespace
