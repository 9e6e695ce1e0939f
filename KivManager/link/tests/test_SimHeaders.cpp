#include "SimController.h"
#include "SimFixture.h"
#include "SimHeaders.h"

#include <gtest/gtest.h>

using namespace SimHeaders;

// Every header of the table is found at its own place: no earlier header
// takes it, with and without parameters and in its query form.
TEST(SimHeaders, EveryTableRowIsFoundAtItsPlace)
{
    ASSERT_EQ(count(), 91);
    for (int i = 1; i <= count(); ++i) {
        const QString h = header(i).toString();
        EXPECT_EQ(findHeader(h), i) << h.toStdString();
        EXPECT_EQ(findHeader(h + " 1"), i) << h.toStdString();
        EXPECT_EQ(findHeader(h + " A:B"), i) << h.toStdString(); // a blank ends the header
    }
}

TEST(SimHeaders, TableMatchingRules)
{
    struct Case {
        const char* command;
        int header;
    } cases[] = {
        {"*IDN", 14},
        {":STATUS:OPERATION:CONDITION", 15},
        {":VOLT1 120", 66},
        {":VOLTAGE 120", 66},
        {":PHAS2 90", 71},
        {":VOLT:LIM:MIN 100", 60},
        {":VOLT:ALC:STATE ON", 43},
        {":OUTP ON", 75},
        {":OUTPUT:STATE ON", 76},
        {":PROG:EXEC", 77},
        {":PROG:EXEC:TRANS", 90},
        {":PROG:EXEC:TRANS:RESET", 91},
        {":PROG:DEL:ALL", 82},
        {":PROG:DEF FREQ,60,CURR:LIM,10", 84},
        {":PROG:DEFINE FREQ,60,CURR:LIM,10", 0},
        {":FREQUENCY 60", 67},
        {":CURR:PROT:LEV 20", 69},
        {":volt 5", 0},
        {"VOLT 5", 0},
        {"", 0},
        {":", 0},
        {":FOO 1", 0},
        {":CAL:KFACTORS:ALL", 33},
        {":SENS:CURR:RANGE", 35},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findHeader(QString::fromLatin1(c.command)), c.header) << c.command;
}

TEST(SimHeaders, NextCommandSplitsAndTrims)
{
    QString m = "*CLS ; *RST";
    EXPECT_EQ(nextCommand(m), "*CLS");
    EXPECT_EQ(nextCommand(m), "*RST");
    EXPECT_TRUE(m.isEmpty());

    m = "*CLS;";
    EXPECT_EQ(nextCommand(m), "*CLS");
    EXPECT_TRUE(m.isEmpty());

    m = ";*CLS";
    EXPECT_EQ(nextCommand(m), "");
    EXPECT_EQ(m, "*CLS");

    m = QString("\t:VOLT 5\r\n");
    EXPECT_EQ(nextCommand(m), "\t:VOLT 5"); // TAB is kept, CR LF trimmed away
}

// The eight table headers without an action give the command error.
TEST(SimHeaders, HeadersWithoutActionGiveTheCommandError)
{
    auto sim = SimFixture::open();
    int seen = 0;
    for (int i = 1; i <= count(); ++i) {
        if (family(i) != Family::None)
            continue;
        ++seen;
        const QString h = header(i).toString();
        sim->send(h);
        EXPECT_EQ(SimFixture::ask(*sim, ":SYST:ERR?"), "-100, \"Command error\";" + h) << h.toStdString();
    }
    EXPECT_EQ(seen, 8);
}
