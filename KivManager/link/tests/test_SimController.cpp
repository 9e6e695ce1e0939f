#include "KivError.h"
#include "SimController.h"
#include "SimFixture.h"
#include "TestEnv.h"
#include "Timing.h"

#include <gtest/gtest.h>

using SimFixture::ask;

namespace {

QString setupValue(SimController& c, const char* field)
{
    return c.store()->readFirst(u"Setup", QString::fromLatin1(field));
}

QString p0(SimController& c, const char* field)
{
    SimTable* t = c.store()->table(u"Program");
    return t->text(t->findRow(t->requireField(u"Program"), 0), QString::fromLatin1(field));
}

} // namespace

TEST(SimController, ErrorQueueAndStatusByte)
{
    auto sim = SimFixture::open();
    EXPECT_EQ(ask(*sim, ":FOO 1;*STB?"), "4");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Command error\";:FOO 1");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "0, \"No error\"");

    // Only the latest error is kept.
    EXPECT_EQ(ask(*sim, ":FOO;:BAR;:SYST:ERR?"), "-100, \"Command error\";:BAR");

    sim->send("*ESE 32");
    EXPECT_EQ(ask(*sim, ":BAD;*STB?"), "36");
    // *CLS clears the status byte and the output queue, not the error text;
    // the error query then reports no error because bit 2 is clear.
    sim->send("*CLS");
    EXPECT_EQ(sim->statusByte(), 0);
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "0, \"No error\"");
    // The error query cleared the error bits of the event register.
    EXPECT_EQ(ask(*sim, "*ESR?"), "0");
    // *ESR? reports the command error bit once.
    sim->send(":BAD");
    EXPECT_EQ(ask(*sim, "*ESR?"), "32");
    EXPECT_EQ(ask(*sim, "*ESR?"), "0");
    EXPECT_EQ(ask(*sim, "*STB?"), "4");
}

TEST(SimController, RepliesJoinAndTimeout)
{
    auto sim = SimFixture::open();
    EXPECT_EQ(ask(*sim, "*IDN?;:SYST:VERS?"), "HLXC KIV-7 v4.40 ASM1412;1999.0");
    // Commands that answer without "?" get no separator.
    EXPECT_EQ(ask(*sim, "*IDN;*TST"), "HLXC KIV-7 v4.40 ASM14120");
    // The status byte is read before its own reply is queued.
    EXPECT_EQ(ask(*sim, "*IDN?;*STB?"), "HLXC KIV-7 v4.40 ASM1412;16");

    EXPECT_EQ(sim->visaStatus(), 0);
    try {
        sim->readReply();
        FAIL() << "no timeout";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), 30521);
        EXPECT_EQ(e.source(), "VISA Simulator");
        EXPECT_EQ(e.description(), "Timeout expired before operation completed.");
    }
}

TEST(SimController, MissingInfoFieldsEndTheQueryWithoutReply)
{
    SimFixture::Options o;
    o.withIdn = false;
    o.withScpiVersion = false;
    auto sim = SimFixture::open(o);
    sim->send("*IDN?");
    EXPECT_FALSE(sim->replyPending());
    EXPECT_THROW(sim->readReply(), KivError);
    EXPECT_EQ(sim->statusByte(), 0); // no error queued for a failed query

    o.withScpiVersion = false;
    o.withIdn = true;
    auto sim2 = SimFixture::open(o);
    EXPECT_EQ(ask(*sim2, "*IDN?;:SYST:VERS?"), "HLXC KIV-7 v4.40 ASM1412;");
}

TEST(SimController, ChunksAndVisaStatus)
{
    auto sim = SimFixture::open();
    sim->send("*IDN?");
    EXPECT_EQ(sim->visaStatus(), 0x3FFF0006L);
    EXPECT_EQ(sim->readChunk(4), "HLXC");
    EXPECT_EQ(sim->statusByte() & 16, 16); // a piece leaves the status byte alone
    EXPECT_EQ(sim->readChunk(200), " KIV-7 v4.40 ASM1412");
    EXPECT_EQ(sim->visaStatus(), 0);
    EXPECT_THROW(sim->readChunk(10), KivError);
}

TEST(SimController, PendingPiecesRunAsOneMessage)
{
    auto sim = SimFixture::open();
    sim->send(":sour:", false);
    sim->send("volt1 1", false);
    EXPECT_EQ(p0(*sim, "VOLT1"), "120.000000");
    sim->send("00;*stb?", true);
    EXPECT_EQ(p0(*sim, "VOLT1"), "100.000000");
    EXPECT_EQ(sim->readReply(), "0");
    // Without leading ":" a command still runs; ":SOUR" is stripped.
    sim->send("volt2 50");
    EXPECT_EQ(p0(*sim, "VOLT2"), "50.000000");
    // An empty message runs one empty command: a command error.
    sim->send("");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Command error\";:");
}

TEST(SimController, RampAndOperationComplete)
{
    ScopedSimClock clock;
    auto sim = SimFixture::open();
    sim->send(":RAMP 2");
    EXPECT_EQ(setupValue(*sim, "Volt Ramp"), "2");
    sim->send(":VOLT1 120");
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    clock->advance(1.999);
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    clock->advance(0.001);
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
    EXPECT_EQ(ask(*sim, ":STAT:OPER:EVEN?"), "1024");
    EXPECT_EQ(ask(*sim, ":STAT:OPER:EVEN?"), "0");

    // *OPC arms the completion; *STB? with *ESE 1 reports it once it is due.
    sim->send("*ESE 1;:VOLT2 100;*OPC");
    EXPECT_EQ(ask(*sim, "*ESR?"), "0");
    clock->advance(2.5);
    EXPECT_EQ(ask(*sim, "*STB?"), "32");
    EXPECT_EQ(ask(*sim, "*ESR?"), "1");

    // *OPC with nothing pending leaves bit 0 clear.
    sim->send("*OPC");
    EXPECT_EQ(ask(*sim, "*ESR?"), "0");
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");

    // *RST ends a pending operation at once.
    sim->send(":VOLT3 10");
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    sim->send("*RST");
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
}

// A short on the live output shuts the controller down after the delay:
// output off and the shutdown bit of the status byte, until the output is
// switched by command. A short on an output that is off trips nothing.
TEST(SimController, AShortOnTheLiveOutputShutsItDownAfterTheDelay)
{
    ScopedSimClock clock;
    auto sim = SimFixture::open();
    sim->setShutdownDelay(0.12);
    sim->setOutputShorted(true);
    clock->advance(1);
    EXPECT_EQ(ask(*sim, "*STB?"), "0");

    sim->send(":OUTP 1");
    clock->advance(0.1);
    EXPECT_EQ(ask(*sim, "*STB?"), "0");
    EXPECT_EQ(ask(*sim, ":OUTP?"), "1");
    clock->advance(0.05);
    EXPECT_EQ(ask(*sim, "*STB?"), "1");
    EXPECT_EQ(ask(*sim, ":OUTP?"), "0");
    EXPECT_EQ(setupValue(*sim, "Output State"), "0");
    EXPECT_EQ(ask(*sim, "*STB?"), "1") << "the shutdown stays reported";
    // The output switched off by command (what a click on the lamp sends)
    // acknowledges it; the short, still there, trips nothing while off.
    sim->send(":OUTP 0");
    EXPECT_EQ(ask(*sim, "*STB?"), "0");
    clock->advance(1);
    EXPECT_EQ(ask(*sim, "*STB?"), "0");

    // Switched on again with the short removed: no shutdown, and none later.
    sim->setOutputShorted(false);
    sim->send(":OUTP 1");
    EXPECT_EQ(ask(*sim, "*STB?"), "0");
    clock->advance(1);
    EXPECT_EQ(ask(*sim, ":OUTP?"), "1");
    EXPECT_EQ(ask(*sim, "*STB?"), "0");

    // A short closed on the live output is timed from then; "*CLS" clears
    // the shutdown; a negative delay never trips.
    sim->setOutputShorted(true);
    clock->advance(0.15);
    EXPECT_EQ(ask(*sim, "*STB?"), "1");
    sim->send("*CLS");
    EXPECT_EQ(ask(*sim, "*STB?"), "0");
    sim->setShutdownDelay(-1);
    sim->send(":OUTP 1");
    clock->advance(100);
    EXPECT_EQ(ask(*sim, ":OUTP?"), "1");
    EXPECT_EQ(ask(*sim, "*STB?"), "0");
}

TEST(SimController, SettingWithoutRampEndsAPendingRamp)
{
    ScopedSimClock clock;
    auto sim = SimFixture::open();
    sim->send(":RAMP 3;:VOLT1 10");
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    sim->send(":RAMP 0;:VOLT1 20");
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
}

TEST(SimController, ManualProgramFields)
{
    auto sim = SimFixture::open();
    sim->send(":PROG:NAME 1;:PROG:EXEC");
    EXPECT_EQ(sim->executingProgram(), 1);
    EXPECT_EQ(ask(*sim, ":VOLT2?"), "120.000000");
    sim->send(":VOLT 99.5");
    EXPECT_EQ(sim->executingProgram(), 0);
    EXPECT_EQ(setupValue(*sim, "Executing Program"), "0");
    EXPECT_EQ(p0(*sim, "VOLT1"), "99.500000");
    EXPECT_EQ(p0(*sim, "VOLT3"), "99.500000");
    EXPECT_EQ(ask(*sim, ":FREQ?"), "50.000000");
    sim->send(":FREQ 60;:PHAS2 400;:PHAS3 -5;:WAVEFORM1 99;:WAVEFORM 0;:CURR:LIM 12.5;:COUPL XFMR");
    EXPECT_EQ(ask(*sim, ":FREQ?;:PHAS2?;:PHAS3?;:WAVEFORM1?;:WAVEFORM2?;:CURR:LIM?;:COUPL?"),
              "60.000000;359;0;1;1;12.5;XFMR");
    sim->send(":WAVEFORM2 99");
    EXPECT_EQ(ask(*sim, ":WAVEFORM2?"), "22");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "0, \"No error\"");
}

TEST(SimController, OutputAndProtection)
{
    auto sim = SimFixture::open();
    sim->send(":OUTP ON");
    EXPECT_EQ(setupValue(*sim, "Output State"), "1");
    EXPECT_EQ(ask(*sim, ":OUTP?"), "1");
    sim->send(":OUTPUT:STATE OFF");
    EXPECT_EQ(ask(*sim, ":OUTP?;:IPROT:TRIP?;:VPROT:TRIP?"), "0;0;0");
    sim->send(":IPROT:CLE;:VPROT:CLE");
    EXPECT_EQ(sim->statusByte(), 0);
}

TEST(SimController, CurrentRangeUsesPointInAnyLocale)
{
    ScopedLocale de("de_DE");
    auto sim = SimFixture::open(); // AVR 1.5, 3 amplifiers, P0 form 1
    EXPECT_EQ(ask(*sim, ":SENS:CURR:RANG?"), "15.000");
    sim->send(":CAL:VAL:AMPLIFIERS 2");
    EXPECT_EQ(ask(*sim, ":SENS:CURR:RANG?"), "7.500");
    sim->send(":FORM 3");
    EXPECT_EQ(ask(*sim, ":SENS:CURR:RANG?"), "5.000");
    sim->send(":VOLT1 12.25");
    EXPECT_EQ(ask(*sim, ":VOLT1?"), "12.250000");
}

TEST(SimController, FailedSettingQueuesExecutionError)
{
    auto sim = SimFixture::open();
    // Not a number where one is compared.
    EXPECT_EQ(ask(*sim, ":VOLT:LIM:MAX ABC;*STB?"), "4");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";:VOLT:LIM:MAX ABC");
    // A phase value joined by a comma has no blank: the setting fails.
    EXPECT_EQ(ask(*sim, ":PHAS2,90;*STB?"), "4");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";:PHAS2,90");
    // A program key the file does not have.
    EXPECT_EQ(ask(*sim, ":VOLT5 1;*STB?"), "4");
    // A failing query queues nothing and gives no reply.
    sim->send(":SYST:ERR?");
    sim->readReply();
    sim->send(":VOLT5?");
    EXPECT_FALSE(sim->replyPending());
    EXPECT_EQ(sim->statusByte(), 0);
}

TEST(SimController, ARampIsATimeTheControllerCanRun)
{
    auto sim = SimFixture::open();
    EXPECT_EQ(ask(*sim, ":RAMP 2;*STB?"), "0");
    for (const char* bad : {"inf", "nan", "-1", "1e30", "300.5", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ask(*sim, QStringLiteral(":RAMP %1;*STB?").arg(QLatin1String(bad))), "4");
        EXPECT_TRUE(ask(*sim, ":SYST:ERR?").startsWith("-100, \"Execution error\""));
        EXPECT_EQ(ask(*sim, ":RAMP?"), "2");
    }
    EXPECT_EQ(ask(*sim, ":RAMP 300;*STB?"), "0");
    EXPECT_EQ(ask(*sim, ":RAMP 0;*STB?"), "0");
}

TEST(SimController, ProgramNumbersAndDeletion)
{
    auto sim = SimFixture::open();
    EXPECT_EQ(ask(*sim, ":PROG:NAME 100;*STB?"), "4");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";ERROR - INVALID PROGRAM NUMBER");
    EXPECT_EQ(ask(*sim, ":PROG:NAME -1;:PROG:NAME?"), "0");
    sim->send(":PROG:NAME 99");
    EXPECT_EQ(ask(*sim, ":PROG:NAME?"), "99");

    // P0 is never deleted, even while another program runs.
    sim->send(":PROG:NAME 1;:PROG:EXEC;:PROG:NAME 0;:PROG:DEL");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";ERROR - CAN'T DELETE PROGRAM 0");
    // The running program is not deleted.
    sim->send(":PROG:NAME 1;:PROG:DEL");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"),
              "-100, \"Execution error\";ERROR - CAN'T DELETE EXECUTING PROGRAM.\r\n"
              "EXECUTE A DIFFERENT PROGRAM THEN YOU CAN DELETE THIS PROGRAM");
    EXPECT_EQ(ask(*sim, ":PROG:CAT?"), "1");
    sim->send(":PROG:NAME 0;:PROG:EXEC;:PROG:NAME 1;:PROG:DEL");
    EXPECT_EQ(sim->statusByte(), 0);
    sim->send(":PROG:CAT?");
    EXPECT_FALSE(sim->replyPending());
    sim->send(":PROG:NAME 7;:PROG:EXEC");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";ERROR - PROGRAM NOT STORED");
    EXPECT_EQ(ask(*sim, ":PROG:EXEC?;:PROG:WFBANK?"), "0;-1");
}

TEST(SimController, TransientRunsOnTheClock)
{
    ScopedSimClock clock;
    auto sim = SimFixture::open();
    SimTable* seg = sim->store()->table(u"Segment");
    auto addSeg = [&](int prog, int n, const char* f, const char* t) {
        const int r = seg->addRow();
        seg->setValue(r, 0, prog);
        seg->setValue(r, 1, n);
        seg->setText(r, u"FSEG", f);
        seg->setText(r, u"TSEG", t);
    };
    sim->send("*TRG");
    EXPECT_EQ(ask(*sim, ":SYST:ERR?"), "-100, \"Execution error\";Can't EXEC TRANS");
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");

    addSeg(0, 2, "60", "1.5");
    addSeg(0, 1, "60", "0.5");
    sim->store()->writeFirst(u"Program", u"EVENTS", "2");
    sim->send("*TRG");
    clock->advance(3.99);
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    clock->advance(0.01);
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");

    sim->store()->writeFirst(u"Program", u"EVENTS", "0");
    sim->send(":PROG:EXEC:TRANS");
    clock->advance(1000);
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    sim->send(":PROG:EXEC:TRANS:RESET");
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
}

// Opening adds what a simulation needs: program 0 and the state fields.
TEST(SimController, OpenAddsProgramZeroAndStateFields)
{
    SimFixture::Options o;
    o.withStateFields = false;
    o.firstProgram = 1;
    auto sim = SimFixture::open(o);
    EXPECT_EQ(setupValue(*sim, "Output State"), "0");
    EXPECT_EQ(setupValue(*sim, "Executing Program"), "0");
    EXPECT_EQ(setupValue(*sim, "System State"), "0");
    EXPECT_EQ(p0(*sim, "FORM"), "1");
    EXPECT_EQ(p0(*sim, "FREQ"), "60.000000");
    EXPECT_EQ(ask(*sim, ":PROG:CAT?"), "1,2");
    EXPECT_EQ(sim->freqRangeLow(), 15.0f);
    EXPECT_EQ(sim->voltRangeHigh(), 600.0f);
}

TEST(SimController, OpenKeepsStoredStateAndUsesDefaultRangesOnOldFirmware)
{
    SimFixture::Options o;
    o.model = "KIV-74";
    o.firmware = "2.60";
    auto store = SimFixture::makeStore(o);
    store->writeFirst(u"Setup", u"Output State", "1");
    store->writeFirst(u"Setup", u"Executing Program", "1");
    store->writeFirst(u"Setup", u"System State", "2");
    SimController sim;
    sim.open(std::move(store));
    EXPECT_EQ(sim.outputState(), 1);
    EXPECT_EQ(sim.executingProgram(), 1);
    EXPECT_EQ(setupValue(sim, "System State"), "2");
    EXPECT_EQ(sim.freqRangeLow(), 20.0f);
    EXPECT_EQ(sim.freqRangeHigh(), 5000.0f);
    EXPECT_EQ(sim.maxWaveforms(), 16);
}

TEST(SimController, OpenFailsOnAnEmptyProgramTable)
{
    auto store = SimFixture::makeStore();
    SimTable* t = store->table(u"Program");
    t->removeRow(1);
    t->removeRow(0);
    SimController sim;
    try {
        sim.open(std::move(store));
        ADD_FAILURE() << "opened";
    } catch (const KivError& e) {
        EXPECT_TRUE(e.description().contains("\"Program\"")) << e.description().toStdString();
    }
    EXPECT_FALSE(sim.isOpen());
}

TEST(SimController, AnOpenThatCannotUseAValueNamesItsTableAndField)
{
    struct Case {
        const char* field;
        QVariant value;
    };
    const Case cases[] = {{"Max Waveforms", "nan"},          {"Max Waveforms", "1000000"},
                          {"Max Waveforms", "-1"},           {"Firmware Rev", "new"},
                          {"Firmware Rev", "1e300"},         {"Supports Exec Phase", "maybe"},
                          {"Model", QVariant()},             {"Freq Lim Range", "1200,15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto store = SimFixture::makeStore();
        store->table(u"Info")->setValue(0, store->table(u"Info")->fieldIndex(QString::fromLatin1(c.field)), c.value);
        SimController sim;
        try {
            sim.open(std::move(store));
            ADD_FAILURE() << "opened";
        } catch (const KivError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("table \"Info\", field \"%1\"").arg(c.field)))
                << e.description().toStdString();
        }
        EXPECT_FALSE(sim.isOpen());
    }
}

// Without a test clock the simulator runs on the program's seconds clock.
TEST(SimController, RunsOnTheProgramClock)
{
    std::uint32_t ms = 5000;
    SetTickSource([&] { return ms; });
    auto sim = SimFixture::open();
    sim->send(":RAMP 1;:VOLT1 5");
    EXPECT_EQ(ask(*sim, "*OPC?"), "0");
    ms += 1000;
    EXPECT_EQ(ask(*sim, "*OPC?"), "1");
    SetTickSource({});
}
