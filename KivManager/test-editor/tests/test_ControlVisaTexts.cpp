// The texts of Control and VISA steps without a window: the items a source
// offers, the value column, the VISA resource strings, the choice values and
// the normal form, with the odd texts a file may hold.

#include "ControlItems.h"
#include "VisaAttributes.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlItemTable, TheSourceDecidesWhichItemsAreAvailable)
{
    const QList<ControlItem> none = ControlItemTable::unbound();
    ASSERT_EQ(none.size(), 15);
    for (const ControlItem& c : none)
        EXPECT_FALSE(c.Available) << c.Name.toStdString();
    EXPECT_EQ(none[12].Name, "Local Lockout");
    EXPECT_TRUE(none[12].Header.isEmpty());
    EXPECT_EQ(none[8].Header, ":FREQ:SPAN");

    const struct {
        const char* name;
        ControlSource source;
        QStringList hidden;
        QStringList warning; // available items that may switch the output off
    } cases[] = {
        {"bare", {}, {"ProgZo State", "ProgZo Ohms", "Frequency Span", "Current Protect", "Voltage Protect", "System State"}, {}},
        {"small family, everything", {true, true, true, true, true, false}, {}, {"Frequency Span", "System State"}},
        {"large family with impedance", {true, false, false, false, false, true}, {"Frequency Span", "Current Protect", "Voltage Protect", "System State"},
         {"ProgZo State", "ProgZo Ohms"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ControlItem> items = ControlItemTable::forSource(c.source);
        QStringList hidden, warning;
        for (const ControlItem& i : items) {
            if (!i.Available)
                hidden << i.Name;
            else if (i.DisablesOutput)
                warning << i.Name;
        }
        EXPECT_EQ(hidden, c.hidden);
        EXPECT_EQ(warning, c.warning);
    }
    const QList<ControlItem> all = ControlItemTable::forSource({true, true, true, true, true, false});
    EXPECT_EQ(all[7].Choices, QStringList({"Auto", "1-Manual", "2-Manual", "3-Manual", "4-Manual"}));
    EXPECT_EQ(all[12].ChoiceValues, QStringList({"*GTL", "*LLO"}));
    EXPECT_EQ(all[14].Choices, QStringList({"Slave", "Master"}));
    EXPECT_EQ(all[2].Kind, 1);
    EXPECT_EQ(all[9].Kind, 1);
    EXPECT_EQ(all[4].Kind, 1);
}

TEST(ControlItemTable, TheValueColumnNamesTheAvailableItemsOfAnyText)
{
    const QList<ControlItem> items = ControlItemTable::forSource({false, false, false, false, false, false});
    const struct {
        const char* text;
        const char* value;
        int pairs;
    } cases[] = {
        {"Output Enable,On,Beep,3", "Output Enable,Beep", 2},
        {"Foo,1,CSC,Off", "CSC", 2},
        {"CSC,Off,System State,Master", "CSC", 2},     // hidden on this source, kept
        {"Beep,3,Output Enable", "Beep,Output Enable", 2}, // an odd number of fields
        {"csc,On", "", 1},                             // names match exactly
        {"", "", 0},
        {",Beep,3", "", 0},                            // an empty name ends the list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ControlItemTable::ControlValueText(c.text, items), c.value);
        EXPECT_EQ(ControlItemTable::pairs(c.text).size(), c.pairs);
    }
    // Forty pairs read back as forty.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << "Beep" << QString::number(i);
    EXPECT_EQ(ControlItemTable::pairs(many.join(',')).size(), 40);
    EXPECT_EQ(ControlItemTable::join(ControlItemTable::pairs("Beep,3,Output Enable")), "Beep,3,Output Enable,");
}

TEST(VisaAttributes, ResourcesFollowTheInterface)
{
    const struct {
        const char* text;
        const char* resource;
    } cases[] = {
        {"", "GPIB::1::INSTR"},
        {"Interface,GPIB,GPIB Board,0,Primary Address,5,Secondary Address,2", "GPIB0::5::2::INSTR"},
        {"Interface,SERIAL,Port Number,2", "ASRL2::INSTR"},
        {"Interface,SERIAL", "ASRL2::INSTR"},
        {"Interface,SERIAL,Port Number,", "ASRL::INSTR"},
        {"Interface,ALIAS,Alias Name,DMM1", "DMM1"},
        {"Interface,VXI", "VXI::1::INSTR"},
        {"Interface,GPIB-VXI", "GPIB-VXI::1::INSTR"},
        {"Interface,TCPIP,TCP Board,,Host Address,127.0.0.1,LAN Device Name,inst0", "TCPIP::127.0.0.1::inst0::INSTR"},
        {"Interface,TCPIP,TCP Board,1,Host Address,h,LAN Device Name,", "TCPIP1::h::INSTR"},
        {"Interface,ALIAS,Alias Name,TCPIP::127.0.0.1::5025::SOCKET", "TCPIP::127.0.0.1::5025::SOCKET"},
        {"Interface,USB,Manufacturer ID,0x1234,Model Code,0x0001,Serial Number,S1", "USB::0x1234::0x0001::S1::INSTR"},
        {"Interface,RSIB,Remote Host,10.0.0.2", "RSIB::10.0.0.2::INSTR"},
        {"Interface,HISLIP", "HISLIP::INSTR"},
        // Names match whole: a longer name or a name inside a value is no match.
        {"Interface Number,7,Interface,SERIAL", "ASRL2::INSTR"},
        {"Command,Port Number,Interface,SERIAL,Port Number,4", "ASRL4::INSTR"},
        {"VXI Chassis,3,Interface,GPIB-VXI,Chassis,1", "GPIB-VXI1::1::INSTR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BuildVisaResource(c.text), c.resource);
        // The normal form reads the same.
        EXPECT_EQ(BuildVisaResource(VisaNormalForm(c.text)), c.resource);
    }
}

TEST(VisaAttributes, ChoiceValuesDefaultsAndTheNormalForm)
{
    const struct {
        int k;
        const char* choice;
        const char* value;
    } values[] = {{22, "1.5", "15"}, {24, "Break", "3"}, {21, "odd", "???"}, {21, "Odd", "1"}, {23, "Hardware (RTS/CTS)", "2"},
                  {25, "Term Char", "2"}, {30, "Yes", "???"}};
    for (const auto& v : values)
        EXPECT_EQ(VisaAttributeValue(v.k, v.choice), v.value) << v.k << " " << v.choice;

    ASSERT_EQ(VisaAttributes::table().size(), 34);
    const QString none;
    const QStringList readWrite{"5000", "10", "Yes", "No", "", "None"};
    for (int k = 28; k < 34; ++k)
        EXPECT_EQ(VisaAttributeDefault(k, none), readWrite[k - 28]);
    // A comma in the command is stored as a TAB and read back as a comma.
    const QString text = VisaNormalForm("Command,CONF:VOLT 10\t0.001,Response,Read");
    EXPECT_EQ(text.count(','), 2 * 34 - 1);
    EXPECT_TRUE(text.contains("Command,CONF:VOLT 10\t0.001,Response,Read"));
    EXPECT_EQ(VisaValueText(text), "GPIB::1::INSTR CONF:VOLT 10,0.001");
    EXPECT_EQ(VisaValueText(none), "GPIB::1::INSTR");
    EXPECT_EQ(VisaNormalForm(text), text);
    // Forty pairs and repeated names: the first pair of a name counts.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many << "Timeout (msec)" << QString::number(1000 + i);
    EXPECT_EQ(VisaAttributeDefault(28, many.join(',')), "1000");
    // The interface ranges.
    EXPECT_TRUE(VisaAttributes::shownFor(18, "SERIAL"));
    EXPECT_FALSE(VisaAttributes::shownFor(1, "SERIAL"));
    EXPECT_TRUE(VisaAttributes::shownFor(0, "nonsense"));
    EXPECT_FALSE(VisaAttributes::shownFor(17, "nonsense"));
    EXPECT_TRUE(VisaAttributes::shownFor(30, "USB"));
}

} // namespace
