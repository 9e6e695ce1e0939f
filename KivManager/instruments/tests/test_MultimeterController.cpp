// The multimeter's logic on a scripted transport with the bench behind it:
// the exact messages of a connect, a function change and a measurement, the
// settling time on an injected clock, the reading's text, the overload
// marks, replies that carry no reading, and the texts for the report.

#include "MultimeterTestSupport.h"

#include "KivError.h"
#include "TestEnv.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh meter wired to a bench whose transport stands in for the instrument.
// Messages the meter sends pile up in the bench until `b.take()` empties the log, and what the
// meter announces lands in `events` as text such as "state 3" or "error ...", so a test checks
// both sides of an exchange. Because `b` is declared before `meter`, it is destroyed after it.
class MultimeterControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        meter.setTransportLookup([this](const QString&) { return b.t; });
        // Time moves by a quarter second per reading of the clock, not with real time, so the
        // meter's settling loop ends after a few readings.
        meter.setClock([this] { return now += 0.25; });
        meter.setPump({});
        RecordMeterEvents(&meter, events);
    }
    // Drops the connect's own events and messages, so a test that follows compares just what it
    // caused itself. A failed assertion here leaves this helper but not the calling test.
    void connectMeter()
    {
        meter.Connect();
        ASSERT_TRUE(meter.mConnected) << events.join("\n").toStdString();
        events.clear();
        b.take();
    }
    // One measurement whose second reading is `reply`.
    void measureWith(const QString& reply, const QString& first = QStringLiteral("+1.0E+00"))
    {
        // A measurement fetches twice, so the two queued replies answer one call. The entry is set
        // anew each time because queued replies are used up.
        b.instead[MultimeterController::fetchCommand()] = {first, reply};
        meter.cmdMeasure_Click();
    }

    MeterBench b;
    MultimeterController meter;
    QStringList events;
    double now = 0;
};

TEST_F(MultimeterControllerTest, ConnectConfiguresTheShownFunctionAndMeasureSendsItsMessagesInOrder)
{
    // After identity and configuration the meter asks back what it needs for its texts: the range
    // from CONF?, then aperture, bandwidth and terminals.
    meter.Connect();
    EXPECT_EQ(b.take(), QStringList({"*CLS;*IDN?", "*CLS;:CONF:VOLT:DC", "CONF?", "VOLT:DC:NPLC?", "DET:BAND?",
                                     "ROUT:TERM?"}));
    EXPECT_EQ(events, QStringList({"state 4", "state 3"}));
    EXPECT_EQ(meter.mIdn, b.bench.idn);
    EXPECT_EQ(meter.rangeText(), "10");
    EXPECT_EQ(meter.apertureText(), "10 PLC");
    events.clear();

    // Function 6 is frequency. Its aperture is asked for with FREQ:APER? instead of the NPLC query
    // of DC volts, and bandwidth and terminals are not asked for again.
    meter.setFunction(6);
    EXPECT_EQ(b.take(), QStringList({"*CLS;:CONF:FREQ", "CONF?", "FREQ:APER?"}));
    EXPECT_EQ(b.bench.function(), "FREQ");

    // The settling second passes on the injected clock before the first
    // reading is asked for; the status comes first.
    double firstFetchAt = -1;
    // The init-capture copies the present handler before the assignment replaces it, so the bench
    // goes on answering through `forward`. The test for a negative value keeps the time of the
    // first of the two fetches.
    b.t->onMessage = [this, &firstFetchAt, forward = b.t->onMessage](const QString& m) {
        if (m == MultimeterController::fetchCommand() && firstFetchAt < 0)
            firstFetchAt = now;
        forward(m);
    };
    // The two replies differ widely, so a result of 0.0123 can come from the second alone.
    measureWith(QStringLiteral("0.0123"), QStringLiteral("9.9E+37"));
    EXPECT_EQ(b.take(), QStringList({MultimeterController::fetchCommand(), MultimeterController::fetchCommand(),
                                     "STAT:QUES:EVEN?"}));
    // The clock starts at 0 and gains 0.25 per reading, so reaching 1.0 takes four readings.
    EXPECT_GE(firstFetchAt, 1.0);
    EXPECT_EQ(events, QStringList({"status Measuring HP Frequency..."}));
    EXPECT_EQ(meter.lblResult(), "0.0123") << "the second reading is kept";
    EXPECT_TRUE(meter.statusText().isEmpty()) << "the status ends with the work";

    // From the bench: the programmed 60 Hz.
    b.instead.clear();
    meter.cmdMeasure_Click();
    EXPECT_EQ(meter.lblResult(), "60.0");
}

TEST_F(MultimeterControllerTest, EveryFunctionSendsItsKey)
{
    connectMeter();
    const char* const keys[] = {"VOLT:DC", "VOLT:AC", "RES", "FRES", "CURR:DC", "CURR:AC",
                                "FREQ", "PER", "CONT", "DIOD", "VOLT:DC:RAT"};
    ASSERT_EQ(MultimeterController::functions().size(), std::size(keys));
    // The connect has already configured function 0, so counting down from 10 makes every step a
    // real change and ends on DC volts, whose range of 10 is checked after the loop. The index is
    // signed because the loop ends when it falls below zero.
    for (int i = int(std::size(keys)) - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        meter.setFunction(i);
        const QStringList sent = b.take();
        ASSERT_FALSE(sent.isEmpty());
        EXPECT_EQ(sent[0], QStringLiteral("*CLS;:CONF:") + keys[i]);
    }
    EXPECT_TRUE(events.isEmpty()) << events.join("\n").toStdString();
    EXPECT_EQ(meter.rangeText(), "10");
}

TEST_F(MultimeterControllerTest, TheReadingIsGroupedUpTo99999AndPlainAbove)
{
    // Replies carry a decimal point in either locale; just the display follows it. Thus
    // 1.000000E+03 with trailing junk shows as 1,000.0 in C and 1.000,0 in de_DE, while 123456.7
    // lies above the grouping limit and becomes 123456,7. Whole numbers still get one decimal, and
    // leading line ends are skipped.
    connectMeter();
    struct Case {
        const char* locale;
        const char* reply;
        const char* shown;
    } cases[] = {
        {"C", "0.0123", "0.0123"},
        {"C", "123456.7", "123456.7"},
        {"C", "+1.000000E+03junk", "1,000.0"},
        {"C", "\r\n+6.00000000E+01\n", "60.0"},
        {"C", "99999", "99,999.0"},
        {"C", "-2.5E-03", "-0.0025"},
        {"de_DE", "+1.000000E+03junk", "1.000,0"},
        {"de_DE", "123456.7", "123456,7"},
        {"de_DE", "0.0123", "0,0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.reply);
        ScopedLocale locale(QString::fromLatin1(c.locale));
        measureWith(QString::fromLatin1(c.reply));
        EXPECT_EQ(meter.lblResult(), QString::fromUtf8(c.shown));
    }
    EXPECT_TRUE(events.filter("error").isEmpty()) << events.join("\n").toStdString();
}

TEST_F(MultimeterControllerTest, OverloadBitsMarkAndReportOnce)
{
    // The value is a sum of bits, and each bit set adds a mark: 1 + 512 + 16384 yields volts, ohms
    // and the plain "Overload", in that order. Bit 4 alone also gives the plain mark.
    connectMeter();
    struct Case {
        int bits;
        QStringList marks;
    } cases[] = {
        {0, {}},
        {1, {"Volts Overload"}},
        {2, {"Current Overload"}},
        {512, {"Ohms Overload"}},
        {4, {"Overload"}},
        {1 + 512 + 16384, {"Volts Overload", "Ohms Overload", "Overload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        events.clear();
        b.bench.setOverload(c.bits);
        meter.cmdMeasure_Click();
        EXPECT_EQ(meter.overloads(), c.marks);
        const QStringList errors = events.filter("error");
        if (c.marks.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
        } else {
            // Several marks still make one error event, joined by line breaks. The assertion on
            // the size also protects the index on the next line.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0], "error " + c.marks.join("\r\n"));
        }
        EXPECT_EQ(meter.lblResult(), "0.0") << "the reading still shows";
    }
}

TEST_F(MultimeterControllerTest, RepliesWithoutAReadingLeaveTheResultAndSayWhy)
{
    connectMeter();
    // A known result of 1.5 comes first, a value that none of the later replies contains, so an
    // overwritten result would show.
    measureWith(QStringLiteral("1.5"));
    ASSERT_EQ(meter.lblResult(), "1.5");
    // This measurement asked for the overload bits as well; left in the log, that query would fail
    // the first case below.
    b.take();
    struct Case {
        QString reply;
        const char* reason;
    } cases[] = {
        {QStringLiteral("ERR"), "no number"},
        {QString(), "empty"},
        {QString(10240, QLatin1Char('7')), "too long"},
        {QString(300, QLatin1Char('7')), "too long"},
        {QStringLiteral("  - 5"), "no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        events.clear();
        // The first fetch still answers with a valid 1.0, and the second is the bad one. The
        // result must stay 1.5, so the first reading is no fallback either. A run of 300 digits
        // counts as too long rather than as a number, and a blank between sign and digit makes "
        // - 5" no number.
        EXPECT_NO_THROW(measureWith(c.reply));
        EXPECT_EQ(meter.lblResult(), "1.5");
        // The two events are the status at the start of the measurement and the error.
        ASSERT_EQ(events.size(), 2) << events.join("\n").toStdString();
        EXPECT_TRUE(events[1].startsWith("error HP34401 measurement failed.\r\n")) << events[1].toStdString();
        EXPECT_TRUE(events[1].contains(c.reason)) << events[1].toStdString();
        EXPECT_TRUE(meter.mConnected);
        EXPECT_FALSE(b.take().contains("STAT:QUES:EVEN?")) << "no overloads judged without a reading";
    }
    // The link is in step again: the next reading is the bench's.
    b.instead.clear();
    events.clear();
    meter.cmdMeasure_Click();
    EXPECT_EQ(meter.lblResult(), "0.0");
    EXPECT_TRUE(events.filter("error").isEmpty()) << events.join("\n").toStdString();
}

TEST_F(MultimeterControllerTest, ConnectStatesReportTextsAndRefusals)
{
    // A meter that is not connected measures nothing and says so.
    meter.cmdMeasure_Click();
    EXPECT_TRUE(b.take().isEmpty());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], "error HP34401 measurement failed.\r\nThe multimeter is not connected.");
    meter.ClearError();
    EXPECT_TRUE(meter.mErrorStr().isEmpty());

    // An open that fails.
    events.clear();
    b.t->failOpen = QStringLiteral("No such instrument.");
    meter.Connect();
    ASSERT_EQ(events.size(), 3) << events.join("\n").toStdString();
    EXPECT_EQ(events[0], "state 4");
    EXPECT_EQ(events[1], "state 1");
    EXPECT_TRUE(events[2].startsWith("error Error connecting to the multimeter at GPIB0::8::INSTR.\r\n"));
    EXPECT_FALSE(meter.mConnected);

    // A meter that answers its identity with nothing.
    events.clear();
    b.t->failOpen.clear();
    // One reply is queued, so it spoils this connect and the next one gets the bench's identity
    // again.
    b.instead["*CLS;*IDN?"] = {QStringLiteral("\r\n")};
    meter.Connect();
    // `value()` gives an empty string for a missing index, so a short event list fails the check
    // instead of stopping the run.
    EXPECT_EQ(events.value(1), "state 1");
    EXPECT_TRUE(events.value(2).contains("no identity")) << events.join("\n").toStdString();

    events.clear();
    meter.serialNumber = QStringLiteral("SN-42");
    meter.calDue = QDate(2027, 3, 4);
    meter.Connect();
    EXPECT_EQ(events, QStringList({"state 4", "state 3"}));
    // The date is formatted here as the report does it, since its short form depends on the locale
    // of the machine.
    EXPECT_EQ(meter.GetConfigShort(), "IDN:" + b.bench.idn + "\r\nInterface: GPIB0::8::INSTR\tSN: SN-42\tCalibration Due: " +
                                          QLocale().toString(QDate(2027, 3, 4), QLocale::ShortFormat) + "\r\n");
    EXPECT_EQ(meter.GetConfigDetail(), "Aperature: 10 PLC\tBandwidth: 20 Hz\tTerminals: Front\r\n");
    events.clear();
    meter.Disconnect();
    EXPECT_EQ(events, QStringList({"state 2", "state 1"}));
    EXPECT_FALSE(b.t->isOpen());
}

TEST_F(MultimeterControllerTest, TheBenchReadsTheRelaysAndTheRoutedPhase)
{
    connectMeter();
    // Three different voltages let the reading tell which phase was routed to the meter: 121.0 can
    // come from phase B alone.
    for (const char* volts : {":SOUR:VOLT1 120", ":SOUR:VOLT2 121", ":SOUR:VOLT3 122"})
        b.controller.send(QString::fromLatin1(volts));
    struct Case {
        int function;
        int port3;
        int port4;
        const char* shown;
    } cases[] = {
        {0, 0, 0, "0.0"},        // DC volts without the DC offset relay
        {0, 64, 0, "0.0123"},    // through the DC offset relay
        {1, 0, 0, "120.0"},      // AC volts of phase A: neither phase relay
        {1, 0, 128, "121.0"},    // AC volts of phase B
        {1, 128, 64, "0.0488"},  // phase C's drop across the isolation resistor
        {6, 0, 0, "60.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Both ports are written for every row, so no relay stays closed from the row before.
        // Phase C needs a bit on each port, 128 on port 3 and 64 on port 4, and its 0.0488 equals
        // 122 times 0.0004.
        b.load.writePort(3, c.port3);
        b.load.writePort(4, c.port4);
        meter.setFunction(c.function);
        meter.cmdMeasure_Click();
        EXPECT_EQ(meter.lblResult(), c.shown);
    }
    // The last row left the meter on frequency, so the output is the one thing that changes here.
    b.controller.send(QStringLiteral(":OUTP 0"));
    meter.cmdMeasure_Click();
    EXPECT_EQ(meter.lblResult(), "0.0") << "no frequency without an output";
    EXPECT_TRUE(events.filter("error").isEmpty()) << events.join("\n").toStdString();
}

} // namespace
