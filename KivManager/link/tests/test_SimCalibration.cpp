#include "SimController.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

using SimFixture::ask;

namespace {

QString setupValue(SimController& c, const char* field)
{
    return c.store()->readFirst(u"Setup", QString::fromLatin1(field));
}

QStringList column(SimController& c, const char* table, const char* field)
{
    SimTable* t = c.store()->table(QString::fromLatin1(table));
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->text(r, QString::fromLatin1(field));
    return out;
}

} // namespace

TEST(SimCalibration, VoltageAndFrequencyLimits)
{
    auto sim = SimFixture::open(); // ranges 15-1200 Hz, 0-600 V; stored 0..300 V, 45..65 Hz
    struct Case {
        const char* command;
        const char* field;
        const char* stored;
    } cases[] = {
        {":VOLT:LIM:MAX 700", "Volt Lim Max", "600"},
        {":VOLT:LIM:MAX 250.5", "Volt Lim Max", "250.5"},
        {":VOLT:LIM:MIN 300", "Volt Lim Min", "250.5"},   // not above the stored maximum
        {":VOLT:LIM:MIN -5", "Volt Lim Min", "0"},
        {":FREQ:LIM:MIN 10", "Freq Lim Min", "15"},
        {":FREQ:LIM:MAX 10", "Freq Lim Max", "15"},       // not below the stored minimum
        {":FREQ:LIM:MAX 5000", "Freq Lim Max", "1200"},
        {":FREQ:LIM:MIN 2000", "Freq Lim Min", "1200"},
    };
    for (const Case& c : cases) {
        sim->send(QString::fromLatin1(c.command));
        EXPECT_EQ(setupValue(*sim, c.field), QString::fromLatin1(c.stored)) << c.command;
    }
    EXPECT_EQ(ask(*sim, ":VOLT:LIM:MAX?;:FREQ:LIM:MIN?"), "250.5;1200");
    EXPECT_EQ(ask(*sim, ":VOLT:LIM:RANG?;:FREQ:LIM:RANG?;:SYST:SERIALNUM?"), "0,600;15,1200;SN123");
}

TEST(SimCalibration, SetupChangesThatRamp)
{
    ScopedSimClock clock;
    auto sim = SimFixture::open(); // firmware 4.40: the CSC change is immediate
    sim->send(":RAMP 3;:CAL:VAL:CTLOC 1");
    EXPECT_EQ(sim->operationEvent(), 1024);
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    clock->advance(3);
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
    sim->send(":VOLT:ALC 1");
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
    EXPECT_EQ(setupValue(*sim, "CSC"), "1");

    SimFixture::Options old;
    old.firmware = "4.30";
    auto oldSim = SimFixture::open(old);
    oldSim->send(":RAMP 3;:VOLT:ALC 1");
    EXPECT_EQ(ask(*oldSim, "*OPC?"), "0");
}

TEST(SimCalibration, ImpedanceLimitsComeFromItsOwnSettingsFromTheFirstCommand)
{
    // Direct coupling, form 1, Amps Volts Ratio 25 and a direct impedance
    // of 0.1 give the range -0.16 to 0.599; the simulator holds written
    // values to it from the first command, with no window asked.
    auto sim = SimFixture::open(); // KIV-7, P0 form 1 DIRECT, ProgZo direct 0.1
    sim->send(":CAL:VAL:AVR 25");
    struct Case {
        const char* command;
        const char* stored;
    } cases[] = {
        {":IMPED 99", "0.599"},
        {":IMPED -99", "-0.16"},
        {":IMPED 0.25", "0.25"},
        {":IMPED 0.599", "0.599"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        sim->send(c.command);
        EXPECT_EQ(setupValue(*sim, "ProgZo Value"), c.stored);
    }
    EXPECT_EQ(ask(*sim, ":IMPED:LIM:MIN?;:IMPED:LIM:MAX?"), "-0.16;0.599");
    EXPECT_EQ(ask(*sim, ":IMPED?"), "0.599");

    // The range follows the stored settings as they change: a larger
    // direct impedance widens it.
    sim->send(":IMPED:CAL 1,0.2,0.3,1.5,0.4,2.0,0.5,2.5,0.6");
    EXPECT_EQ(ask(*sim, ":IMPED:LIM:MAX?"), "1.499");
    sim->send(":IMPED 99");
    EXPECT_EQ(setupValue(*sim, "ProgZo Value"), "1.499");

    // A zero Amps Volts Ratio gives no range: nothing is programmed and the
    // command is an execution error.
    sim->send(":CAL:VAL:AVR 0");
    ask(*sim, ":SYST:ERR?");
    sim->send(":IMPED 0.3");
    EXPECT_EQ(setupValue(*sim, "ProgZo Value"), "1.499");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";:IMPED 0.3");
    EXPECT_EQ(ask(*sim, ":IMPED:LIM:MIN?;:IMPED:LIM:MAX?"), "0;0");
}

TEST(SimCalibration, ImpedanceCalibrationTable)
{
    auto sim = SimFixture::open();
    EXPECT_EQ(ask(*sim, ":IMPED:CAL?"), "0.1000,0.2000,0.3000,1.5000,0.4000,2.0000,0.5000,2.5000,0.6000");
    sim->send(":IMPED:CAL 1,2,3,4,5,6,7,8,9.12345");
    EXPECT_EQ(ask(*sim, ":IMPED:CAL?"), "1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000,9.1235");
    // A short list writes nothing.
    sim->send(":IMPED:CAL 5,5");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";:IMPED:CAL 5,5");
    EXPECT_EQ(ask(*sim, ":IMPED:CAL?"), "1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000,9.1235");
    sim->send(":IMPED:RES");
    EXPECT_EQ(ask(*sim, ":IMPED:CAL?"), "0.0000,0.0000,0.0000,1.5000,0.0000,2.0000,0.0000,2.5000,0.0000");
}

TEST(SimCalibration, KFactorsSmallFamily)
{
    auto sim = SimFixture::open(); // KIV-7, P0 form 1
    sim->send(":CAL:KFACTORS 1.1,1.2,1.3,2.1,2.2,2.3,3.1,3.2,3.3,4.1,4.2,4.3");
    EXPECT_EQ(ask(*sim, ":CAL:KFACTORS?"), "1.1000,NaN,NaN,2.1000,NaN,NaN,3.1000,NaN,NaN,4.1000,NaN,NaN");
    sim->send(":FORM 3;:CAL:KFACTORS 1,2,3,4,5,6,7,8,9,10,11,12");
    EXPECT_EQ(ask(*sim, ":CAL:KFACTORS?"),
              "1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000,9.0000,10.0000,11.0000,12.0000");
    const QString all = ask(*sim, ":CAL:KFACTORS:ALL?");
    EXPECT_EQ(all.split(',').size(), 36);
    EXPECT_TRUE(all.startsWith("1.1000,NaN,NaN,2.1000,"));
    EXPECT_TRUE(all.endsWith(",10.0000,11.0000,12.0000"));

    // The all-factors list goes back in the order the query reports it.
    sim->send(":CAL:ZERO");
    sim->send(":CAL:KFACTORS:ALL " + all);
    EXPECT_EQ(ask(*sim, ":CAL:KFACTORS:ALL?"), all);

    sim->send(":CAL:ZERO");
    EXPECT_EQ(column(*sim, "kFactors", "Form 1"),
              QStringList({"1.0000", "NaN", "NaN", "1.0000", "NaN", "NaN", "1.0000", "NaN", "NaN", "1.0000",
                           "NaN", "NaN"}));
    EXPECT_EQ(column(*sim, "kFactors", "Form 3"), QStringList(12, "1.0000"));

    // Three rows, form 1: the first row takes its value, the next two NaN.
    SimTable* k = sim->store()->table(u"kFactors");
    while (k->rowCount() > 3)
        k->removeRow(3);
    sim->send(":FORM 1;:CAL:KFACTORS 1.1,1.2,1.3");
    EXPECT_EQ(column(*sim, "kFactors", "Form 1"), QStringList({"1.1000", "NaN", "NaN"}));
}

TEST(SimCalibration, KFactorsLargeFamily)
{
    SimFixture::Options o;
    o.model = "KIV-74";
    o.firmware = "2.70";
    auto sim = SimFixture::open(o); // P0 form 1
    sim->send(":CAL:KFACTORS 1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(column(*sim, "kFactors", "Value"),
              QStringList({"1.0000", "2.0000", "3.0000", "4.0000", "5.0000", "6.0000", "1.0000", "8.0000",
                           "9.0000", "7.0000"}));
    EXPECT_EQ(ask(*sim, ":CAL:KFACTORS?"), "1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,7.0000,8.0000,9.0000");
    EXPECT_EQ(ask(*sim, ":CAL:KFACTORS:ALL?"),
              "1.0000,2.0000,3.0000,4.0000,5.0000,6.0000,1.0000,8.0000,9.0000,7.0000");
    sim->send(":FORM 3;:CAL:KFACTORS 11,12,13,14,15,16,17,18,19");
    EXPECT_EQ(ask(*sim, ":CAL:KFACTORS?"),
              "11.0000,12.0000,13.0000,14.0000,15.0000,16.0000,17.0000,18.0000,19.0000");
    EXPECT_EQ(column(*sim, "kFactors", "Value").last(), "7.0000");
    sim->send(":CAL:ZERO");
    EXPECT_EQ(column(*sim, "kFactors", "Value"), QStringList(10, "1.0000"));

    // More than ten rows: the per-form query gives no reply.
    SimTable* k = sim->store()->table(u"kFactors");
    SimFixture::addTextRow(*k, {"Extra", "1.0000"});
    sim->send(":CAL:KFACTORS?");
    EXPECT_FALSE(sim->replyPending());
}
