// The oscillator controller's exchanges as the wire sees them: the connect
// with its identity check, the settings query, table and frequency writes
// with their read-backs, the relay boxes, the event panels, refused input,
// the report texts and the stored settings, against a scripted controller.

#include "OscController.h"
#include "OscTestSupport.h"

#include "AppSettings.h"
#include "ScriptedDialogService.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Writes carry this status query in the same message, so each one brings back a status byte that
// tells whether the controller took it.
const QString kStb = QStringLiteral(";*STB?");
// Asks for the definition of program 0, a list of keys and values from which the table, the
// frequency, the coupling and the form are shown. It also serves as the read-back after a write.
const QString kDef = QStringLiteral(":PROG:NAME 0;:PROG:DEF?");

// Drives a controller against a scripted device: `scripted` supplies the replies and logs what was
// sent until `take()` empties the log, `events` collects state changes and errors as text, and
// `dialogs` records message boxes. Tests alter the scripted replies after the connect to see how
// the controller reacts.
class OscControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored preferences must go before `Form_Load`, which reads them; otherwise the
        // board, address or serial number saved by another test would reach this one. The
        // controller is created here rather than as a plain member so that this comes before its
        // construction too.
        DeleteSetting(QStringLiteral("Preferences"));
        osc = std::make_unique<OscController>();
        osc->setPump({});
        scripted.serve(*osc);
        RecordOscEvents(*osc, events);
        osc->Form_Load();
    }
    // Empties the log and the events after a successful connect, so the tests compare just their
    // own traffic.
    void connect()
    {
        osc->Connect();
        ASSERT_TRUE(osc->mConnected) << events.join(QStringLiteral("\n")).toStdString();
        scripted.take();
        events.clear();
    }
    // Rows 1 to 3 are the phases A, B and C, and row 0 is the header. Column 1 holds volts, 2 the
    // waveform and 3 the degrees.
    QStringList column(int col) const
    {
        return {osc->cell(1, col), osc->cell(2, col), osc->cell(3, col)};
    }

    ScriptedOsc scripted;
    std::unique_ptr<OscController> osc;
    QStringList events;
    ScriptedDialogService dialogs;
};

TEST_F(OscControllerTest, ConnectChecksTheIdentityAndShowsProgramZero)
{
    EXPECT_EQ(osc->board, 0);
    EXPECT_EQ(osc->address, 3);
    osc->Connect();
    EXPECT_EQ(events, QStringList({"state 4", "state 3"}));
    // The identity is checked before anything is set up. The event mask 192 is 128 + 64, the
    // power-on and user-request bits that later light panels, and 4096 is the operation bit that
    // reports protection. The definition and the output state are read last.
    EXPECT_EQ(scripted.take(), QStringList({"*CLS;*IDN?", "*GTL;:STAT:OPER:ENAB 4096;*ESE 192" + kStb, kDef, ":OUTP?"}));
    EXPECT_EQ(osc->resourceName(), "GPIB0::3");
    EXPECT_EQ(osc->caption(), scripted.idn);
    EXPECT_EQ(osc->mIdn, scripted.idn);
    EXPECT_FALSE(osc->setupShown());
    EXPECT_TRUE(osc->controlsEnabled());
    EXPECT_EQ(column(1), QStringList({"120.0", "121.0", "122.0"}));
    EXPECT_EQ(column(3), QStringList({"0", "240", "120"}));
    EXPECT_EQ(osc->frequencyText(), "60.00");
    EXPECT_EQ(osc->panel("COUPL")->text, "DIRECT");
    EXPECT_EQ(osc->panel("FORM")->text, "FORM 3");
    EXPECT_EQ(osc->panel("OUTPUT")->picture, "OFF");
    EXPECT_EQ(osc->panel("GPIB")->text, "GPIB0::3");
    EXPECT_EQ(osc->panel("SN")->text, "SN: " + osc->serialNumber);
    EXPECT_EQ(osc->panel("DATE")->text, "CAL DUE: " + QLocale().toString(osc->calDue, QLocale::ShortFormat));
    EXPECT_EQ(osc->panel("BUSY")->picture, "OFF");

    // A second connect does nothing; a disconnect shows the setup again.
    osc->Connect();
    // The second connect adds no events either: the list below still holds one 4 and one 3 before
    // the states of the disconnect.
    EXPECT_TRUE(scripted.take().isEmpty());
    osc->Disconnect();
    EXPECT_EQ(events, QStringList({"state 4", "state 3", "state 2", "state 1"}));
    EXPECT_TRUE(osc->setupShown());
    EXPECT_EQ(osc->caption(), "KIV Oscillator");
    EXPECT_FALSE(osc->kivVISA.IsOpen());
    events.clear();
    osc->Disconnect();
    // With the link already closed the leaving state 2 is skipped, and the closed state 1 is
    // announced again.
    EXPECT_EQ(events, QStringList({"state 1"}));
}

TEST_F(OscControllerTest, AControllerWhoseOutputIsOnIsSwitchedOffByTheConnect)
{
    // Changing the coupling to XFMR as well shows that the message sent after the switch-off takes
    // it from the program's definition and not from a fixed default.
    scripted.output = "1";
    scripted.definition.replace("COUPL,DIRECT", "COUPL,XFMR");
    osc->Connect();
    const QStringList wire = scripted.take();
    // The first four messages are those of every connect, so `mid(4)` leaves what the live output
    // added: output off first, then the coupling. Neither relay box ends up set.
    EXPECT_EQ(wire.mid(4), QStringList({"OUTP 0" + kStb, ":SOUR:COUPL XFMR" + kStb}));
    EXPECT_FALSE(osc->relayBox(0));
    EXPECT_FALSE(osc->relayBox(1));
    EXPECT_EQ(osc->panel("OUTPUT")->picture, "OFF");
}

TEST_F(OscControllerTest, ConnectFailuresReportInTheirOwnWords)
{
    // A device that is no controller of the family.
    scripted.idn = "ACME,DMM-1,0,1.0";
    osc->Connect();
    EXPECT_EQ(events, QStringList({"state 4", "state 1", "error This device is not a KIV:\r\nACME,DMM-1,0,1.0"}));
    EXPECT_FALSE(osc->mConnected);
    // The setup stays open and usable after a refusal, so another address can be tried.
    EXPECT_TRUE(osc->setupEnabled());
    EXPECT_TRUE(osc->setupShown());
    EXPECT_TRUE(osc->panel("ERR")->picture.isEmpty()) << "a failed connect reports through Error alone";

    // No reply at all.
    events.clear();
    scripted.silent = true;
    osc->Connect();
    ASSERT_EQ(events.size(), 3);
    // Six characters are cut off, the length of "error " with its blank. What remains is a
    // headline, the last command and the reason.
    const QStringList lines = events[2].mid(6).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Error initializing KIV.");
    EXPECT_TRUE(lines[1].startsWith("Last command = \"")) << lines[1].toStdString();
    EXPECT_FALSE(lines[2].isEmpty());

    // The program's own GPIB, which this system lacks.
    events.clear();
    osc->setTransportLookup({});
    osc->Connect();
    ASSERT_EQ(events.size(), 3);
    EXPECT_TRUE(events[2].startsWith("error Error Opening KIV Oscillator Connection.\r\n"
                                     "Make sure you specify a valid GPIB address.\r\n"))
        << events[2].toStdString();
    EXPECT_TRUE(events[2].contains("GPIB is not available on this system")) << events[2].toStdString();
    // This failure happens while opening, before any command, so it must not carry the headline of
    // the initialisation step.
    EXPECT_FALSE(events[2].contains("Error initializing KIV."));
}

// Each row: what is done, what the controller gets, and what the table shows.
TEST_F(OscControllerTest, WritesAreReadBackAsTheWireLogShows)
{
    connect();
    // Every value here differs from what the rows type, for instance 119.5 against a typed 120, so
    // a table showing these numbers must have been filled from the read-back.
    scripted.definition = "FREQ,400.00,FORM,3,COUPL,DIRECT,VOLT1,119.5,VOLT2,119.6,VOLT3,119.7,WAVEFORM1,2,"
                          "WAVEFORM2,3,WAVEFORM3,4,PHAS1,0,PHAS2,240,PHAS3,118";
    struct Row {
        const char* what;
        std::function<void()> act;
        QStringList wire;
        int col;
        QStringList shown;
    };
    // The rows run in order on one controller and build on each other. Volts are linked at first,
    // so a change to B goes out as VOLT for all phases; after `LinkColumn` turns that off, the
    // same edit becomes VOLT2. The waveform column is still linked, while a phase angle is sent
    // for its own phase. Leaving the frequency field unchanged sends nothing, but Enter sends it
    // regardless.
    const std::vector<Row> rows = {
        {"linked volts B", [&] { osc->UpdateTableField(3, 2, 1, "120"); }, {":SOUR:VOLT 120" + kStb, kDef}, 1,
         {"119.5", "119.6", "119.7"}},
        {"unlinked volts B", [&] { osc->LinkColumn(3, 1, false); osc->UpdateTableField(3, 2, 1, "120"); },
         {":SOUR:VOLT2 120" + kStb, kDef}, 1, {"119.5", "119.6", "119.7"}},
        {"linked waveform", [&] { osc->UpdateTableField(3, 1, 2, "2"); }, {":SOUR:WAVEFORM 2" + kStb, kDef}, 2,
         {"2", "3", "4"}},
        {"phase C", [&] { osc->UpdateTableField(3, 3, 3, "120"); }, {":SOUR:PHAS3 120" + kStb, kDef}, 3,
         {"0", "240", "118"}},
        {"frequency typed", [&] { osc->frequencyLeft("400"); }, {":SOUR:FREQ 400.00" + kStb, kDef}, 0, {}},
        {"frequency left unchanged", [&] { osc->frequencyLeft("400.00"); }, {}, 0, {}},
        {"frequency Enter unchanged", [&] { osc->frequencyEnter("400.00"); }, {":SOUR:FREQ 400.00" + kStb, kDef}, 0,
         {}},
        {"frequency from outside", [&] { osc->setFrequencyText("50"); }, {":SOUR:FREQ 50.00" + kStb, kDef}, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        EXPECT_EQ(scripted.take(), row.wire);
        // Column 0 marks rows that concern the frequency and have no table column to compare.
        if (row.col > 0) {
            EXPECT_EQ(column(row.col), row.shown);
        }
    }
    // The field shows the controller's frequency, not what was typed.
    EXPECT_EQ(osc->frequencyText(), "400.00");
    EXPECT_TRUE(events.isEmpty()) << events.join("\n").toStdString();
}

TEST_F(OscControllerTest, TheFormPanelTakesTheFirstKeyThatHoldsForm)
{
    connect();
    // WAVEFORM1 contains the letters FORM and stands before the key FORM, so its value 2 is shown
    // and not the 3. The order of keys in the definition therefore decides what the panel says.
    scripted.definition = "WAVEFORM1,2,WAVEFORM2,2,WAVEFORM3,2,FORM,3,FREQ,60,COUPL,DIRECT";
    osc->cmdQuery_Click();
    EXPECT_EQ(osc->panel("FORM")->text, "FORM 2");
    // This definition has no VOLT keys, and a missing key shows as 0.
    EXPECT_EQ(column(1), QStringList({"0", "0", "0"}));
}

TEST_F(OscControllerTest, InputThatIsNoNumberIsRefusedAndNothingIsSent)
{
    connect();
    const QStringList before = column(1);
    // The text must be a number as a whole. "120;:OUTP 1" begins with one, but sent as it stands
    // it would carry a second command in the same message.
    for (const char* bad : {"abc", "120;:OUTP 1", "12\n0", "", "1 2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(osc->UpdateTableField(3, 1, 1, QString::fromLatin1(bad)));
    }
    // The waveform column is stricter than the volts: 2.5 and -1 are numbers, yet they are refused
    // here.
    for (const char* bad : {"2.5", "-1", "x"})
        EXPECT_FALSE(osc->UpdateTableField(3, 1, 2, QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(osc->UpdateTableField(3, 0, 1, "1")) << "the header row is no value";
    EXPECT_FALSE(osc->UpdateTableField(3, 1, 4, "1"));
    EXPECT_EQ(column(1), before);

    EXPECT_FALSE(osc->frequencyLeft("x"));
    EXPECT_EQ(osc->frequencyText(), "60.00");
    EXPECT_FALSE(osc->frequencyEnter(""));
    osc->frequencyEscape();
    EXPECT_EQ(osc->frequencyText(), "60.00");
    // Refusals are quiet on both sides: no message is sent and no error is raised, just a false
    // result and the old value back in place.
    EXPECT_TRUE(scripted.take().isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(OscControllerTest, TheRelayBoxesChooseTheCouplingAndSwitchTheOutput)
{
    connect();
    // Box 0 is the AUX relay and selects DIRECT; box 1 is the AM relay and selects XFMR. The
    // output goes off before the coupling changes and comes on afterwards, so the coupling never
    // switches under a live output.
    osc->setRelayBox(0, true);
    EXPECT_EQ(scripted.take(), QStringList({"OUTP 0" + kStb, ":SOUR:COUPL DIRECT" + kStb, "OUTP 1" + kStb}));
    EXPECT_EQ(osc->panel("OUTPUT")->picture, "ON");

    // The boxes exclude each other: setting one clears the other.
    osc->setRelayBox(1, true);
    EXPECT_EQ(scripted.take(), QStringList({"OUTP 0" + kStb, ":SOUR:COUPL XFMR" + kStb, "OUTP 1" + kStb}));
    EXPECT_FALSE(osc->relayBox(0));
    EXPECT_TRUE(osc->relayBox(1));
    EXPECT_EQ(osc->panel("COUPL")->text, "XFMR");
    EXPECT_TRUE(osc->GetConfigDetail().startsWith("AUX Relay: Off\tAM Relay: On\tFreq: 60.00\r\n"));

    // Clearing the active box sends the switch-off and the coupling but no OUTP 1, so the output
    // stays off.
    osc->setRelayBox(1, false);
    EXPECT_EQ(scripted.take(), QStringList({"OUTP 0" + kStb, ":SOUR:COUPL XFMR" + kStb}));
    EXPECT_EQ(osc->panel("OUTPUT")->picture, "OFF");
    EXPECT_EQ(osc->GetConfigDetail(), "AUX Relay: Off\tAM Relay: Off\tFreq: 60.00\r\n"
                                      "Volts A: 120.0\tVolts B: 121.0\tVolts C: 122.0\t\r\n"
                                      "Waveform A: 1\tWaveform B: 1\tWaveform C: 1\t\r\n"
                                      "Degrees A: 0\tDegrees B: 240\tDegrees C: 120\t\r\n");

    // A relay the controller refuses: reported, the box keeps its state.
    scripted.stb = {0, 4};
    osc->setRelayBox(0, true);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], "error Error Setting KIV AUX/AM Relay.\r\nLast command = \":SYST:ERR?\"\r\n"
                         "KIV Reports: -222,\"Data out of range\"");
    EXPECT_TRUE(osc->relayBox(0));
}

TEST_F(OscControllerTest, ControllerEventsLightPanelsAndAClickClearsThem)
{
    connect();
    // A write whose status byte holds the operation summary (current
    // protection) and then the event summary (user request, power on).
    scripted.stb = {128, 32, 1};
    scripted.operationReply = "4096;1";
    scripted.eventReply = "192;0";
    osc->UpdateTableField(3, 1, 3, "10");
    osc->UpdateTableField(3, 2, 3, "250");
    osc->UpdateTableField(3, 3, 3, "130");
    EXPECT_EQ(osc->panel("PROT")->picture, "PROTECT");
    EXPECT_EQ(osc->panel("PROT")->toolTip, "Current Protect");
    EXPECT_EQ(osc->panel("URQ")->picture, "USER");
    EXPECT_EQ(osc->panel("PON")->picture, "POWER");
    EXPECT_EQ(osc->panel("SHUTDOWN")->picture, "SHUTDOWN");
    EXPECT_TRUE(osc->panel("PROT")->raised);
    scripted.take();

    // What a click does depends on the panel. PROT clears the protection on the controller and
    // gets its general tool tip back, SHUTDOWN switches the output off, and URQ is cleared here
    // without any message. In each case checked, the panel ends up disabled.
    osc->staStatus_PanelClick("PROT");
    EXPECT_EQ(scripted.take(), QStringList({":SOUR:IPROT:CLE" + kStb}));
    EXPECT_EQ(osc->panel("PROT")->toolTip, "Current/Voltage Protect");
    EXPECT_FALSE(osc->panel("PROT")->enabled);
    EXPECT_TRUE(osc->panel("PROT")->picture.isEmpty());
    osc->staStatus_PanelClick("SHUTDOWN");
    EXPECT_EQ(scripted.take(), QStringList({":OUTP 0" + kStb}));
    osc->staStatus_PanelClick("URQ");
    EXPECT_TRUE(scripted.take().isEmpty());
    EXPECT_FALSE(osc->panel("URQ")->enabled);
    osc->staStatus_PanelClick("COUPL");
    EXPECT_FALSE(osc->panel("COUPL")->enabled);
}

TEST_F(OscControllerTest, ARefusedValueIsReportedAndTheControllersValueReadBack)
{
    connect();
    scripted.stb = {4};
    osc->UpdateTableField(3, 1, 1, "999");
    // The error text is fetched before the definition is read back, and that read-back replaces
    // the refused 999 with the controller's own 120.0.
    EXPECT_EQ(scripted.take(), QStringList({":SOUR:VOLT 999" + kStb, ":SYST:ERR?", kDef}));
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith("error Command Failed.\r\nLast command = \":SYST:ERR?\"\r\nKIV Reports: "));
    EXPECT_EQ(column(1), QStringList({"120.0", "121.0", "122.0"}));
    EXPECT_EQ(osc->panel("ERR")->picture, "ERROR");
    EXPECT_TRUE(osc->panel("ERR")->enabled);

    // Clicking the error panel shows the stored text in a message box and then forgets it, so the
    // error string is empty afterwards.
    osc->staStatus_PanelClick("ERR");
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_TRUE(boxes[0].text.startsWith("Command Failed.")) << boxes[0].text.toStdString();
    EXPECT_TRUE(osc->mErrorStr().isEmpty());
    EXPECT_FALSE(osc->panel("ERR")->enabled);
}

TEST_F(OscControllerTest, ASilentControllerCostsOneTimeoutPerAction)
{
    connect();
    osc->kivVISA.setTimeout(300);
    scripted.silent = true;
    osc->UpdateTableField(3, 1, 1, "100");
    ASSERT_EQ(events.size(), 1) << events.join("\n").toStdString();
    EXPECT_TRUE(events[0].startsWith("error Command Failed.\r\nLast command = "));
    // Nothing the controller did not confirm is shown.
    EXPECT_EQ(column(1), QStringList({"", "", ""}));
    const QStringList wire = scripted.take();
    // After a write without an answer the read-back is left out, as it would run into a second
    // timeout. The table is blanked instead, because the old values are no longer confirmed.
    EXPECT_FALSE(wire.contains(kDef)) << wire.join(" | ").toStdString();

    events.clear();
    osc->cmdQuery_Click();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith("error Query settings failed.\r\nLast command = \""));
}

TEST_F(OscControllerTest, ReportTextsAndStoredSettings)
{
    // Before any connect the labels are all present and the identity, frequency and table values
    // are blank, so a report can be made without a device.
    EXPECT_EQ(osc->GetConfigShort(), "IDN:\r\nInterface: GPIB0::2::INSTR\tSN: " + osc->serialNumber +
                                         "\tCalibration Due: " + QLocale().toString(osc->calDue, QLocale::ShortFormat) +
                                         "\r\n");
    EXPECT_EQ(osc->GetConfigDetail(), "AUX Relay: Off\tAM Relay: Off\tFreq: \r\n"
                                      "Volts A: \tVolts B: \tVolts C: \t\r\n"
                                      "Waveform A: \tWaveform B: \tWaveform C: \t\r\n"
                                      "Degrees A: \tDegrees B: \tDegrees C: \t\r\n");

    SaveSetting("Preferences", "KIV Oscillator Board Number", "1");
    SaveSetting("Preferences", "KIV Oscillator Primary Address", "7");
    SaveSetting("Preferences", "KIV Oscillator Cal Due", "2027-03-01");
    SaveSetting("Preferences", "KIV Oscillator Serial Number", "OSC-77");
    // These two controllers just load and save their preferences, so they need no scripted device.
    OscController other;
    other.Form_Load();
    EXPECT_EQ(other.board, 1);
    EXPECT_EQ(other.address, 7);
    EXPECT_EQ(other.calDue, QDate(2027, 3, 1));
    EXPECT_EQ(other.serialNumber, "OSC-77");
    // The 24th cannot be mistaken for a month, so a date saved with day and month exchanged would
    // not come back equal.
    other.calDue = QDate(2028, 12, 24);
    other.SaveSettings();
    OscController third;
    third.Form_Load();
    EXPECT_EQ(third.calDue, QDate(2028, 12, 24)) << GetSetting("Preferences", "KIV Oscillator Cal Due").toStdString();
}

TEST_F(OscControllerTest, UnloadingAConnectedControllerSwitchesItsOutputOff)
{
    connect();
    osc->setRelayBox(1, true);
    scripted.take();
    // The new address does not touch the open link: the switch-off still reaches the connected
    // device, and the 9 is merely stored for the next start.
    osc->address = 9;
    osc->Unload();
    // Unloading sends the same pair as clearing a relay box, and it does so before the link is
    // closed.
    EXPECT_EQ(scripted.take(), QStringList({"OUTP 0" + kStb, ":SOUR:COUPL XFMR" + kStb}));
    EXPECT_FALSE(osc->kivVISA.IsOpen());
    EXPECT_FALSE(osc->mConnected);
    EXPECT_EQ(GetSetting("Preferences", "KIV Oscillator Primary Address"), "9");
}

} // namespace
