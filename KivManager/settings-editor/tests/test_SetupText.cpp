// The Setup page's controls and the setup text read by test scripts.
#include "SettingsFixture.h"

#include "KivError.h"
#include "SetupText.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// An identity with its optional features present, from which the tests take features away one by
// one. Each test needs its own copy, because loading a record can change the identity: a missing
// System State field clears mHasMasterSlave.
ControllerIdentity kiv7()
{
    ControllerIdentity id;
    id.mModel = "KIV-7";
    id.mFirmwareRev = 4.5f;
    id.mHasProgZo = true;
    id.mHasCurrProt = true;
    id.mHasVoltProt = true;
    id.mHasMasterSlave = true;
    id.mMaxBanks = 4;
    id.mTransRmsMode = 2;
    return id;
}

// Controls as a fresh page holds them: the designed list items.
SetupControls designed()
{
    SetupControls c;
    // Only combo boxes get anything here; the number fields and check boxes keep their default
    // state. The index in the map counts within its own kind, so it addresses c.cbo directly.
    for (const SetupControl& m : SetupControlMap())
        if (m.kind == ControlKind::Cbo)
            c.cbo[m.index].items = SetupItems(m);
    return c;
}

// Runs one row through a new in-memory database, so that no call sees another's table. The
// identity and the controls are changed in place and the setup text is returned. The first flag of
// the context tells an editable window (true) from a view; the default is editable.
QString load(const Row& row, ControllerIdentity& id, SetupControls& c, SetupContext ctx = {true, false, true})
{
    Database db = Database::createInMemory();
    addTable(db, "Setup", {row});
    Recordset rs = db.openTable("Setup");
    return LoadSetupRecord(rs, id, ctx, c);
}

} // namespace

TEST(SetupText, EveryLineOfASmallFamilyControllerInEveryLocale)
{
    for (const char* loc : {"C", "de_DE"}) {
        SCOPED_TRACE(loc);
        // German writes a decimal comma, yet the same expected text, with "45.00" and "0.500",
        // must come out under both locales.
        ScopedLocale locale(QString::fromLatin1(loc));
        ControllerIdentity id = kiv7();
        SetupControls c = designed();
        const QString text = load(setupRow(), id, c, {true, true, false});
        // The whole text is compared, which fixes the order of the lines, their wording and the CR
        // LF after each one, the last included.
        EXPECT_EQ(text,
                  "Output Enable: On\r\n"
                  "CSC: On\r\n"
                  "ProgZo State: Off\r\n"
                  "ProgZo Ohms: 0.500\r\n"
                  "Transition Time: 0.0000\r\n"
                  "Frequency Span: 300\r\n"
                  "Frequency Min: 45.00\r\n"
                  "Frequency Max: 500.00\r\n"
                  "Voltage Min: 0.00\r\n"
                  "Voltage Max: 300.00\r\n"
                  "Local Lockout: On\r\n"
                  "Keyboard Lock: On\r\n"
                  "Current Protect: Off\r\n"
                  "Voltage Protect: On\r\n"
                  "Transient RMS: On\r\n"
                  "System State: Master\r\n"
                  "Initial Voltage: 0 Volts\r\n"
                  "Volt Sense: External\r\n"
                  "Range Control: 2-Manual\r\n"
                  "Waveform Bank: 1\r\n"
                  "XFMR Ratio: 1.50\r\n"
                  "Amps Volts Ratio: 25.00\r\n"
                  "CT Location: Secondary\r\n"
                  "Amplifiers: 2\r\n");
        EXPECT_EQ(c.num[7].text, "45.00");
        EXPECT_EQ(c.cbo[8].items, QStringList({"Slave", "Master"}));
        EXPECT_TRUE(c.cbo[8].visible && c.systemStateLabelVisible);
        // Selections count from 0, so the third item, "2-Manual", has index 2.
        EXPECT_EQ(c.cbo[5].index, 2);
    }
}

// A span between two items selects the next higher one: 450 gives the 600 item, index 2. Below the
// list, 75 clears the selection to -1; above it, 2400 leaves the selection where it was. Both
// write an empty span. Model KIV-74 is outside the small family: its list is disabled on
// "Continuous" and the line is left out.
TEST(SetupText, FrequencySpanSelectsItsItemOnTheSmallFamilyOnly)
{
    struct Case {
        const char* model;
        const char* span;
        int index;         // expected selection (the list starts on item 1)
        const char* line;  // nullptr: no span line
    } cases[] = {
        {"KIV-7", "150", 0, "Frequency Span: 150\r\n"},  {"KIV-7", "300", 1, "Frequency Span: 300\r\n"},
        {"KIV-7", "450", 2, "Frequency Span: 600\r\n"},  {"KIV-5", "600", 2, "Frequency Span: 600\r\n"},
        {"KIV-7", "1200", 3, "Frequency Span: 1200\r\n"}, {"KIV-7", "75", -1, "Frequency Span: \r\n"},
        {"KIV-7", "2400", 1, "Frequency Span: \r\n"},    {"KIV-74", "600", 0, nullptr},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.model << " " << cs.span);
        ControllerIdentity id = kiv7();
        id.mModel = cs.model;
        SetupControls c = designed();
        c.cbo[2].items = {"150", "300", "600", "1200"};
        // The start on item 1 makes a kept selection visible: 2400 must still show 1, while 150
        // must move to 0 and 75 to -1.
        c.cbo[2].index = 1;
        Row row = setupRow();
        setField(row, "Freq Span", cs.span);
        const QString text = load(row, id, c);
        EXPECT_EQ(c.cbo[2].index, cs.index);
        if (cs.line) {
            EXPECT_TRUE(text.contains(QLatin1String(cs.line))) << text.toStdString();
            EXPECT_EQ(c.cbo[2].items.size(), 4);
            EXPECT_TRUE(c.cbo[2].enabled);
        } else {
            EXPECT_FALSE(text.contains("Frequency Span"));
            EXPECT_EQ(c.cbo[2].selectedText(), "Continuous");
            EXPECT_FALSE(c.cbo[2].enabled);
        }
    }
    // An empty list gets its four spans.
    ControllerIdentity id = kiv7();
    // These controls don't come from designed(), so the span list is empty before the load.
    SetupControls c;
    load(setupRow(), id, c);
    EXPECT_EQ(c.cbo[2].items, QStringList({"150", "300", "600", "1200"}));
    // The count includes the span itself: 150, 300 and 600 make 3.
    EXPECT_EQ(FrequencySpanCount(600), 3);
}

TEST(SetupText, FeatureRulesHideDisableAndDropLines)
{
    // A view window enables nothing; what a view cannot have is disabled.
    {
        ControllerIdentity id = kiv7();
        SetupControls c = designed();
        // All controls start disabled, because the load leaves some enabled flags as they were.
        // After that, an enabled control can only have been switched on by the load, which must
        // not happen in a view.
        for (auto& n : c.num) n.enabled = false;
        for (auto& b : c.ckb) b.enabled = false;
        for (auto& l : c.cbo) l.enabled = false;
        load(setupRow(), id, c, {false, false, true});
        for (int i = 0; i < kNumCount; ++i) EXPECT_FALSE(c.num[i].enabled) << "num " << i;
        for (int i = 0; i < kCkbCount; ++i) EXPECT_FALSE(c.ckb[i].enabled) << "ckb " << i;
        for (int i = 0; i < kCboCount; ++i) EXPECT_FALSE(c.cbo[i].enabled) << "cbo " << i;
        EXPECT_EQ(c.ckb[2].value, 1);  // values still load
    }
    // An editable window on a controller without the optional features.
    {
        ControllerIdentity id = kiv7();
        id.mModel = "KIV5T";
        id.mFirmwareRev = 4.1f;  // no key lock, no initial voltage
        id.mHasProgZo = false;
        id.mHasCurrProt = false;
        id.mHasVoltProt = false;
        id.mTransRmsMode = 3;
        id.mMaxBanks = 1;
        SetupControls c = designed();
        // The box is ticked beforehand, so the 0 expected below shows that the load clears it when
        // current protection is absent, and doesn't merely leave it alone.
        c.ckb[3].value = 1;
        const QString text = load(setupRow(), id, c);
        // A feature the controller lacks loses its whole line in the text, not just its value.
        for (const char* gone : {"ProgZo", "Keyboard Lock", "Current Protect", "Voltage Protect", "Transient RMS",
                                 "Initial Voltage"})
            EXPECT_FALSE(text.contains(QLatin1String(gone))) << gone;
        EXPECT_FALSE(c.ckb[1].enabled || c.num[5].enabled);
        EXPECT_FALSE(c.ckb[2].enabled || c.ckb[2].value);
        EXPECT_FALSE(c.ckb[3].enabled || c.ckb[3].value);
        // The three modes used in these tests differ: 2 writes the line, 3 shows the box ticked
        // but locked and writes no line, and 1 hides the box and writes no line.
        EXPECT_TRUE(c.ckb[5].visible && c.ckb[5].value == 1 && !c.ckb[5].enabled);
        EXPECT_FALSE(c.cbo[3].enabled);
        // Without an initial voltage setting the list is locked on "Last Executed", whatever the
        // row holds.
        EXPECT_EQ(c.cbo[3].selectedText(), "Last Executed");
        // With mMaxBanks at 1 there is no bank to choose, so the bank list is locked.
        EXPECT_FALSE(c.cbo[7].enabled);
        EXPECT_FALSE(c.num[11].enabled);  // model code KIV5T
        EXPECT_TRUE(c.num[12].enabled);   // left as it was
    }
    // Impedance not queried; firmware 5.2 hides the transient RMS box.
    {
        ControllerIdentity id = kiv7();
        id.mQueryFlags = 128;
        id.mTransRmsMode = 1;
        SetupControls c = designed();
        const QString text = load(setupRow(), id, c);
        EXPECT_TRUE(c.ckb[1].enabled);
        // Only the ohms field is locked; the state box beside it stays usable, and the stored
        // value still reaches the text.
        EXPECT_FALSE(c.num[5].enabled);
        EXPECT_TRUE(text.contains("ProgZo Ohms: 0.500\r\n"));
        EXPECT_FALSE(c.ckb[5].visible);
        EXPECT_FALSE(text.contains("Transient RMS"));
    }
}

TEST(SetupText, UnusableFieldsKeepTheirControlsAndMasterSlaveNeedsItsState)
{
    ControllerIdentity id = kiv7();
    SetupControls c = designed();
    // These presets are what the text must show wherever the row has no usable value: "40.00", the
    // first sense item, and the third bank, since index 2 reads as bank 3.
    c.num[7].text = "40.00";
    c.cbo[4].index = 0;
    c.cbo[7].index = 2;
    Row row = setupRow();
    // A missing field and a value outside its list are treated alike: the control keeps what it
    // had. The exceptions are System State, whose absence turns the master/slave feature off and
    // hides its list and label, and a limit that is no number, which is shown as stored.
    dropField(row, "Freq Lim Min");
    dropField(row, "System State");
    setField(row, "Sense Path", "7");       // no such item
    setField(row, "Waveform Bank", "9");    // beyond the list
    setField(row, "Volt Lim Max", "high");  // no number: shown as stored
    const QString text = load(row, id, c);
    EXPECT_TRUE(text.contains("Frequency Min: 40.00\r\n"));
    EXPECT_TRUE(text.contains("Volt Sense: Internal\r\n"));
    EXPECT_TRUE(text.contains("Waveform Bank: 3\r\n"));
    EXPECT_TRUE(text.contains("Voltage Max: high\r\n"));
    EXPECT_FALSE(id.mHasMasterSlave);
    EXPECT_FALSE(c.cbo[8].visible || c.systemStateLabelVisible);
    EXPECT_FALSE(text.contains("System State"));

    // A table without a row: every control keeps its value, every line is
    // still written.
    Database db = Database::createInMemory();
    addTable(db, "Setup", {setupRow()});
    // Adding a row and deleting it leaves a table that has its fields but no current record to
    // read.
    db.deleteRows(Query("Setup"));
    Recordset rs = db.openTable("Setup");
    // A new identity is needed, as the load above cleared mHasMasterSlave in the first one. The
    // controls are reused on purpose: their values from that load, such as "40.00", must survive.
    ControllerIdentity id2 = kiv7();
    const QString empty = LoadSetupRecord(rs, id2, {true, false, true}, c);
    EXPECT_TRUE(empty.contains("Frequency Min: 40.00\r\n"));
    EXPECT_TRUE(empty.endsWith("Amplifiers: 2\r\n"));
}

// The decision rests on the number, not the text: "0" and "0.0000" are both zero and mean no time
// base, while 0.5 does. Text that is no number throws instead of counting as zero.
TEST(SetupText, TimeBaseFollowsTheFirstSegment)
{
    EXPECT_FALSE(TimeBasedSegment("0"));
    EXPECT_FALSE(TimeBasedSegment("0.0000"));
    EXPECT_TRUE(TimeBasedSegment("0.5"));
    EXPECT_THROW(TimeBasedSegment("fast"), KivError);
}
