// A controller session on a simulation file: everything goes through clsKiv
// exactly as with a controller.

#include "KivError.h"
#include "SimFixture.h"
#include "SimLink.h"
#include "TestEnv.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <gtest/gtest.h>

namespace {

class SimSession : public ::testing::Test {
protected:
    void open(const SimFixture::Options& o = {})
    {
        path = TestEnv::freshFolder("simsession") + "/Unit 7.mdb";
        SimFixture::writeFile(path, o);
        kiv.Init(&visa);
        kiv.rsrcName(path);
        ASSERT_TRUE(kiv.SimMode);
        kiv.OpenRsrc();
        SimLink::of(kiv)->beep = [] {};
    }
    QString ask(const QString& query)
    {
        kiv.Wr(query);
        return kiv.Rd();
    }

    QString path;
    VisaSession visa;
    clsKiv kiv;
};

} // namespace

TEST_F(SimSession, WritesReadsAndControllerErrors)
{
    open();
    QStringList sent;
    QObject::connect(&kiv, &clsKiv::SentString, [&](const QString& s) { sent << s; });
    kiv.Wr(":VOLT1 110");
    EXPECT_EQ(sent.last(), ":VOLT1 110;*STB?");
    EXPECT_EQ(ask(":volt1?;*idn?"), "110.000000;HLXC KIV-7 v4.40 ASM1412");
    EXPECT_EQ(ask(":SOUR:VOLT2?"), "120.000000");
    kiv.Wr(":sour:volt2 99");
    EXPECT_EQ(ask(":VOLT2?"), "99.000000");

    try {
        kiv.Wr(":FOO 1");
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), -10);
        EXPECT_EQ(e.source(), "WriteKiv");
        EXPECT_TRUE(e.description().contains("KIV Reports: -100, \"Command error\";:FOO 1")) << e.what();
    }
    EXPECT_EQ(ask(":SYST:ERR?"), "0, \"No error\"");

    // A failed setting reaches the caller as an error too.
    EXPECT_THROW(kiv.Wr(":VOLT:LIM:MAX ABC"), KivError);
}

TEST_F(SimSession, ReadWithNothingQueuedTimesOut)
{
    SimFixture::Options o;
    o.withIdn = false;
    open(o);
    kiv.Wr("*IDN?");
    try {
        kiv.Rd();
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), 30521);
        EXPECT_EQ(e.source(), "VISA Simulator");
        EXPECT_EQ(e.description(), "Timeout expired before operation completed.");
    }
}

TEST_F(SimSession, PiecesWithoutEndRunAsOneMessage)
{
    open();
    visa.RdWrt().SendEndEnable = false;
    kiv.WrRaw(":PROG:NAME 0;");
    kiv.WrRaw(":VOLT3 2");
    visa.RdWrt().SendEndEnable = true;
    kiv.WrRaw("5");
    EXPECT_EQ(ask(":VOLT3?"), "25.000000");
    // Long replies are read in pieces while more data waits.
    kiv.Wr(":IMPED:CAL?");
    QString all;
    while (kiv.VisaStatus() == 0x3FFF0006L)
        all += kiv.ReadChunk(20);
    EXPECT_EQ(all, "0.1000,0.2000,0.3000,1.5000,0.4000,2.0000,0.5000,2.5000,0.6000");
}

// A new message while a reply is still owed: the simulator keeps every
// reply until it is read, and what is left of the owed one is dropped, so
// the next query gets its own reply alone.
TEST_F(SimSession, AQueryWrittenWhileAReplyIsOwedGetsItsOwnReply)
{
    open();
    kiv.Wr(":FREQ?");
    ASSERT_TRUE(kiv.ReplyOwed());
    EXPECT_EQ(ask(":VOLT2?"), "120.000000");
    kiv.Wr(":IMPED:CAL?");
    kiv.ReadChunk(20);
    ASSERT_TRUE(kiv.ReplyOwed());
    EXPECT_EQ(ask(":VOLT2?"), "120.000000");
    kiv.Wr(":FREQ?");
    kiv.Wr(":OUTP 0");
    EXPECT_FALSE(kiv.ReplyOwed());
    EXPECT_EQ(ask(":VOLT2?"), "120.000000");
}

TEST_F(SimSession, ImpedanceLimitsFromTheSimulatorsOwnSettings)
{
    open();
    // The session's owner is not asked: whatever it would answer, a value
    // is held to the range of the simulator's own stored settings, from
    // the first command on.
    int asked = 0;
    QObject::connect(&kiv, &clsKiv::CalcProgZoLimits, [&](int*, QString*, float* min, float* max) {
        ++asked;
        *min = 0.5f;
        *max = 2.0f;
    });
    const QString max = ask(":IMPED:LIM:MAX?");
    const QString min = ask(":IMPED:LIM:MIN?");
    EXPECT_NE(max, "2");
    EXPECT_NE(max, "0");
    kiv.Wr(":IMPED 99");
    EXPECT_EQ(ask(":IMPED?"), max);
    kiv.Wr(":IMPED -99");
    EXPECT_EQ(ask(":IMPED?"), min);
    EXPECT_EQ(asked, 0);
}

TEST_F(SimSession, ClosingWritesTheFileAndReleasesIt)
{
    open();
    kiv.Wr(":OUTP ON");
    kiv.rsrcName("GPIB0::1"); // a new resource closes the simulation
    EXPECT_FALSE(kiv.SimMode);
    SimController again;
    again.open(path);
    EXPECT_EQ(again.outputState(), 1);
}
