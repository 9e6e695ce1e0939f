#include "LoopbackScpiServer.h"
#include "ProgramValues.h"
#include "ScriptedTransport.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QElapsedTimer>
#include <QThread>
#include <QMap>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <mutex>

namespace {

// What the instrument answers: for each message, a list of replies used in
// turn; the last one stays. A message without replies gets no answer.
class Script {
public:
    void on(const QString& message, QStringList replies)
    {
        std::lock_guard lock(mMutex);
        mReplies[message] = std::move(replies);
    }
    std::optional<QString> answer(const QString& message)
    {
        std::lock_guard lock(mMutex);
        auto it = mReplies.find(message);
        if (it == mReplies.end() || it->isEmpty())
            return std::nullopt;
        return it->size() > 1 ? it->takeFirst() : it->first();
    }

private:
    std::mutex mMutex;
    QMap<QString, QStringList> mReplies;
};

enum class Backend { Scripted, Socket };

// One clsKiv on either a scripted transport or a loopback socket instrument.
class ClsKivTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        if (GetParam() == Backend::Scripted) {
            mFake = std::make_shared<ScriptedTransport>(VisaInterface::Gpib);
            mFake->setPollable(false);
            mFake->onMessage = [this](const QString& m) {
                if (auto r = script.answer(m))
                    mFake->queueReply(*r + QLatin1Char('\n'));
            };
            visa.setTransport(mFake);
            resource = QStringLiteral("GPIB0::5");
            timeout = 25000;   // the scripted instrument never waits
        } else {
            mServer = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
                LoopbackScpiServer::Action a;
                if (auto r = script.answer(QString::fromLatin1(line)))
                    a.reply = r->toLatin1() + '\n';
                return a;
            });
            resource = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(mServer->port());
            // Answered exchanges never wait this long; a short timeout here
            // would let a late answer on a loaded machine shift every reply
            // after it by one.
            timeout = 5000;
            silentTimeout = 1000;
        }
        // The marker query that brings a link back in step after a garbled
        // or late reply (sockets and serial lines; a bus clears instead).
        script.on(QStringLiteral("*OPC?"), {QStringLiteral("1")});
        kiv.Init(&visa);
        kiv.rsrcName(resource);
        visa.setTimeout(timeout);
        kiv.OpenRsrc();
        record();
    }

    // What a link that was out of step sends first.
    QStringList marker() const { return mServer ? QStringList{QStringLiteral("*OPC?")} : QStringList(); }

    QStringList writes() const
    {
        if (mFake)
            return mFake->writes;
        QStringList out;
        for (const QByteArray& l : mServer->lines())
            out << QString::fromLatin1(l);
        return out;
    }

    void record()
    {
        auto add = [this](const char* name) {
            return [this, name](int v) { events << QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(v); };
        };
        QObject::connect(&kiv, &clsKiv::ShutDown, add("ShutDown"));
        QObject::connect(&kiv, &clsKiv::UserRequest, add("UserRequest"));
        QObject::connect(&kiv, &clsKiv::PowerOn, add("PowerOn"));
        QObject::connect(&kiv, &clsKiv::OperationComplete, add("OperationComplete"));
        QObject::connect(&kiv, &clsKiv::CurrentProtect, add("CurrentProtect"));
        QObject::connect(&kiv, &clsKiv::VoltageProtect, add("VoltageProtect"));
        QObject::connect(&kiv, &clsKiv::OutputEnabled, add("OutputEnabled"));
        QObject::connect(&kiv, &clsKiv::ProgramRunning, add("ProgramRunning"));
        QObject::connect(&kiv, &clsKiv::RemoteStaus, add("RemoteStaus"));
        QObject::connect(&kiv, &clsKiv::VisaActive, add("VisaActive"));
        QObject::connect(&kiv, &clsKiv::SentString, [this](const QString& s) { sent << s; });
        QObject::connect(&kiv, &clsKiv::ReceivedString, [this](const QString& s) { received << s; });
    }

    // Runs f and returns the error it raised.
    static std::optional<KivError> errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const KivError& e) {
            return e;
        }
        return std::nullopt;
    }

    Script script;
    VisaSession visa;
    clsKiv kiv;
    QString resource;
    int timeout = 0;
    // The timeout of tests in which the instrument stays silent on purpose.
    int silentTimeout = 25000;
    QStringList events, sent, received;

private:
    std::shared_ptr<ScriptedTransport> mFake;
    std::unique_ptr<LoopbackScpiServer> mServer;
};

} // namespace

TEST_P(ClsKivTest, WrAppendsTheStatusQueryExceptToQueries)
{
    struct Case {
        QString command, written;
    };
    const Case cases[] = {
        {QStringLiteral(":OUTP 1"), QStringLiteral(":OUTP 1;*STB?")},
        {QStringLiteral("~"), QStringLiteral("*STB?")},
        {QString(), QStringLiteral(";*STB?")},
    };
    for (const Case& c : cases) {
        script.on(c.written, {QStringLiteral("0")});
        kiv.Wr(c.command);
        EXPECT_EQ(writes().last(), c.written);
        EXPECT_EQ(LastWrittenCommand(), c.command);
    }
    EXPECT_EQ(events, QStringList(3, QStringLiteral("VisaActive(2)")));

    // A query goes out unchanged and nothing is read.
    script.on(QStringLiteral(":PROG:CAT?"), {QStringLiteral("1,2,5")});
    kiv.Wr(QStringLiteral(":PROG:CAT?"));
    EXPECT_EQ(received.size(), 3);
    EXPECT_EQ(kiv.Rd(), QStringLiteral("1,2,5"));
    EXPECT_EQ(writes().last(), QStringLiteral(":PROG:CAT?"));
    EXPECT_EQ(sent, (QStringList{QStringLiteral(":OUTP 1;*STB?"), QStringLiteral("*STB?"), QStringLiteral(";*STB?"),
                                 QStringLiteral(":PROG:CAT?")}));
    EXPECT_EQ(received.last(), QStringLiteral("1,2,5"));
}

TEST_P(ClsKivTest, EventStatusThenControllerErrorLast)
{
    script.on(QStringLiteral(":OUTP 1;*STB?"), {QStringLiteral("36")});
    script.on(QStringLiteral("*ESR?;:OUTP?"), {QStringLiteral("64;1")});
    script.on(QStringLiteral(":SYST:ERR?"), {QStringLiteral("-221,\"Settings conflict\"")});
    const auto e = errorOf([&] { kiv.Wr(QStringLiteral(":OUTP 1")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), -10);
    EXPECT_EQ(e->source(), QStringLiteral("WriteKiv"));
    EXPECT_EQ(e->description(), QStringLiteral("KIV Reports: -221,\"Settings conflict\""));
    EXPECT_EQ(events, (QStringList{QStringLiteral("VisaActive(2)"), QStringLiteral("UserRequest(64)"),
                                   QStringLiteral("OperationComplete(64)"), QStringLiteral("OutputEnabled(1)")}));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral(":OUTP 1;*STB?"), QStringLiteral("*ESR?;:OUTP?"),
                                     QStringLiteral(":SYST:ERR?")}));
    EXPECT_EQ(LastWrittenCommand(), QStringLiteral(":OUTP 1"));
}

TEST_P(ClsKivTest, OperationStatusAndOtherBits)
{
    struct Case {
        QString stb, esr, oper;
        QStringList events;
    };
    const Case cases[] = {
        {QStringLiteral("128"), {}, QStringLiteral("18432;0"),
         {QStringLiteral("VoltageProtect(18432)"), QStringLiteral("ProgramRunning(18432)"), QStringLiteral("OutputEnabled(0)")}},
        {QStringLiteral("1"), {}, {}, {QStringLiteral("ShutDown(1)")}},
        {QStringLiteral("160"), QStringLiteral("193;1"), QStringLiteral("4096;1"),
         {QStringLiteral("OperationComplete(193)"), QStringLiteral("UserRequest(193)"), QStringLiteral("OperationComplete(193)"),
          QStringLiteral("PowerOn(193)"), QStringLiteral("OutputEnabled(1)"), QStringLiteral("CurrentProtect(4096)"),
          QStringLiteral("OutputEnabled(1)")}},
    };
    for (const Case& c : cases) {
        events.clear();
        script.on(QStringLiteral(":VOLT 120;*STB?"), {c.stb});
        script.on(QStringLiteral("*ESR?;:OUTP?"), {c.esr});
        script.on(QStringLiteral(":STAT:OPER:EVEN?;:OUTP?"), {c.oper});
        kiv.Wr(QStringLiteral(":VOLT 120"));
        QStringList expected{QStringLiteral("VisaActive(2)")};
        expected << c.events;
        EXPECT_EQ(events, expected) << c.stb.toStdString();
    }
}

TEST_P(ClsKivTest, LostOrGarbledStatusByteIsRetriedThenAnError)
{
    // Control characters only: retried at 5000 ms, then -10; the former
    // timeout is back.
    script.on(QStringLiteral(":OUTP 0;*STB?"), {QStringLiteral("\x01\x02\r")});
    script.on(QStringLiteral("*STB?"), {QStringLiteral("\x03")});
    auto e = errorOf([&] { kiv.Wr(QStringLiteral(":OUTP 0")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), -10);
    EXPECT_EQ(e->source(), QStringLiteral("WriteKiv"));
    EXPECT_EQ(e->description(), QStringLiteral("Unable to get status byte"));
    EXPECT_EQ(visa.Timeout(), timeout);
    EXPECT_EQ(writes(), QStringList{QStringLiteral(":OUTP 0;*STB?")} + marker() + QStringList{QStringLiteral("*STB?")});

    // A reply that is no status byte does not pass for "no error"; the
    // retry's clean "0" does.
    script.on(QStringLiteral(":OUTP 1;*STB?"), {QStringLiteral("HLXC KIV-7")});
    script.on(QStringLiteral("*STB?"), {QStringLiteral("0")});
    kiv.Wr(QStringLiteral(":OUTP 1"));
    EXPECT_EQ(writes().last(), QStringLiteral("*STB?"));

    script.on(QStringLiteral(":OUTP 1;*STB?"), {QStringLiteral("4abc")});
    script.on(QStringLiteral("*STB?"), {QStringLiteral("999")});
    e = errorOf([&] { kiv.Wr(QStringLiteral(":OUTP 1")); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->description(), QStringLiteral("Unable to get status byte"));
}

TEST_P(ClsKivTest, FailedReadAsksForTheStatusByte)
{
    visa.setTimeout(silentTimeout);
    // Status 0: the read failure itself reaches the caller.
    script.on(QStringLiteral("*STB?"), {QStringLiteral("0")});
    kiv.Wr(QStringLiteral(":MEAS:VOLT?"));
    auto e = errorOf([&] { kiv.Rd(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), 30521);
    EXPECT_EQ(e->description(), QStringLiteral("Timeout expired before operation completed."));

    // Bits without a controller error: events, then still the read failure,
    // never the status reply passed off as data.
    events.clear();
    script.on(QStringLiteral("*STB?"), {QStringLiteral("33")});
    script.on(QStringLiteral("*ESR?;:OUTP?"), {QStringLiteral("1;0")});
    e = errorOf([&] { kiv.Rd(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), 30521);
    EXPECT_EQ(events, (QStringList{QStringLiteral("VisaActive(2)"), QStringLiteral("ShutDown(33)"),
                                   QStringLiteral("OperationComplete(1)"), QStringLiteral("OutputEnabled(0)")}));

    // A controller error: -11 from "ReadKiv".
    script.on(QStringLiteral("*STB?"), {QStringLiteral("4")});
    script.on(QStringLiteral(":SYST:ERR?"), {QStringLiteral("-113,\"Undefined header\"")});
    e = errorOf([&] { kiv.Rd(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), -11);
    EXPECT_EQ(e->source(), QStringLiteral("ReadKiv"));
    EXPECT_EQ(e->description(), QStringLiteral("KIV Reports: -113,\"Undefined header\""));
}

TEST_P(ClsKivTest, PollReportsBusyFailureAndErrors)
{
    // Busy: RemoteStaus(3) and nothing else, even with summary bits set.
    script.on(QStringLiteral("*STB?"), {QStringLiteral("162")});
    kiv.RemoteStatus(false, false);
    EXPECT_EQ(events, QStringList{QStringLiteral("RemoteStaus(3)")});
    EXPECT_TRUE(sent.isEmpty());   // polls are muted
    EXPECT_EQ(visa.Timeout(), timeout);

    // Busy does not hide a shutdown or a queued error.
    events.clear();
    script.on(QStringLiteral("*STB?"), {QStringLiteral("7")});
    script.on(QStringLiteral(":SYST:ERR?"), {QStringLiteral("-200,\"Execution error\"")});
    auto e = errorOf([&] { kiv.RemoteStatus(false, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), -126);
    EXPECT_EQ(e->source(), QStringLiteral("Poll KIV"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("RemoteStaus(3)"), QStringLiteral("ShutDown(7)")}));

    // A controller error reaches the caller whatever raiseOnFailure says.
    script.on(QStringLiteral("*STB?"), {QStringLiteral("4")});
    e = errorOf([&] { kiv.RemoteStatus(false, false); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), -126);
    EXPECT_EQ(e->description(), QStringLiteral("KIV Reports: -200,\"Execution error\""));

    // A silent controller: RemoteStaus(2), no error unless asked for.
    events.clear();
    script.on(QStringLiteral("*STB?"), {});
    EXPECT_FALSE(errorOf([&] { kiv.RemoteStatus(true, false); }));
    EXPECT_EQ(events, QStringList{QStringLiteral("RemoteStaus(2)")});
    EXPECT_EQ(visa.Timeout(), timeout);
    e = errorOf([&] { kiv.RemoteStatus(true, true); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), 30521);
}

TEST_P(ClsKivTest, LongRepliesInPieces)
{
    const QString wave = QString(450, QLatin1Char('7'));
    script.on(QStringLiteral(":PROG:WAVE? 1"), {wave});
    kiv.Wr(QStringLiteral(":PROG:WAVE? 1"));
    QString all;
    int pieces = 0;
    do {
        all += kiv.ReadChunk(200);
        ++pieces;
    } while (kiv.VisaStatus() == VisaStatusCode::MoreData);
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(all, wave + QLatin1Char('\n'));
    EXPECT_EQ(received.size(), 3);
}

// Whether the controller owes a reply someone waits for: from a query's
// write until its reply was read, whole or to its last piece, even when the
// rest is read past the session; a failed read gives it up.
TEST_P(ClsKivTest, AReplyIsOwedFromItsQueryUntilItIsRead)
{
    const QString wave = QString(450, QLatin1Char('7'));
    script.on(QStringLiteral(":PROG:WAVE? 1"), {wave});
    script.on(QStringLiteral(":SYST:ERR?"), {QStringLiteral("0,\"No error\"")});
    script.on(QStringLiteral("*STB?"), {QStringLiteral("0")});
    EXPECT_FALSE(kiv.ReplyOwed());
    kiv.Wr(QStringLiteral(":SYST:ERR?"));
    EXPECT_TRUE(kiv.ReplyOwed());
    kiv.Rd();
    EXPECT_FALSE(kiv.ReplyOwed());

    kiv.Wr(QStringLiteral(":PROG:WAVE? 1"));
    QList<bool> owed;
    do {
        kiv.ReadChunk(200);
        owed << kiv.ReplyOwed();
    } while (kiv.VisaStatus() == VisaStatusCode::MoreData);
    EXPECT_EQ(owed, (QList<bool>{true, true, false}));
    kiv.Wr(QStringLiteral(":PROG:WAVE? 1"));
    kiv.ReadChunk(200);
    EXPECT_TRUE(kiv.ReplyOwed());
    visa.Read();
    EXPECT_FALSE(kiv.ReplyOwed());

    // A command answered with its status owes nothing afterwards.
    script.on(QStringLiteral(":OUTP 1;*STB?"), {QStringLiteral("0")});
    kiv.Wr(QStringLiteral(":OUTP 1"));
    EXPECT_FALSE(kiv.ReplyOwed());

    visa.setTimeout(silentTimeout);
    kiv.Wr(QStringLiteral(":MEAS:VOLT?"));
    EXPECT_TRUE(kiv.ReplyOwed());
    EXPECT_TRUE(errorOf([&] { kiv.Rd(); }));
    EXPECT_FALSE(kiv.ReplyOwed());
}

TEST_P(ClsKivTest, WrRawWritesAsItIs)
{
    kiv.WrRaw(QStringLiteral(":PROG:WAVE 1,2,3"));
    EXPECT_EQ(LastWrittenCommand(), QStringLiteral(":PROG:WAVE 1,2,3"));
    EXPECT_TRUE(events.isEmpty());
    // The socket instrument sees it on its own thread: wait (sleeping) until
    // it did.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !writes().isEmpty(); }, 10000));
    EXPECT_EQ(writes(), QStringList{QStringLiteral(":PROG:WAVE 1,2,3")});
}

TEST_P(ClsKivTest, OnlyPrintableAsciiGoesOnTheWire)
{
    // Each would reach the controller changed: U+2003 and U+20AC become "?"
    // (a query), a line break splits the command, "\u00e9" is no ASCII.
    const QString bad[] = {QStringLiteral(":RAMP 2") + QChar(0x2003), QStringLiteral(":VOLT1 ") + QChar(0x20AC),
                           QStringLiteral(":VOLT1 1\n:CAL:ZERO"), QStringLiteral(":PROG:NAME caf") + QChar(0xE9),
                           QStringLiteral(":VOLT1 1") + QChar(0x7F)};
    for (const QString& c : bad) {
        SCOPED_TRACE(c.toStdString());
        const auto e = errorOf([&] { kiv.Wr(c); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->number(), KivErr::BadData);
        EXPECT_TRUE(errorOf([&] { kiv.WrRaw(c); }).has_value());
    }
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(writes().isEmpty());
    script.on(QStringLiteral(":RAMP 2 ;*STB?"), {QStringLiteral("0")});
    kiv.Wr(QStringLiteral(":RAMP 2 "));
    EXPECT_EQ(writes(), QStringList{QStringLiteral(":RAMP 2 ;*STB?")});
}

TEST_P(ClsKivTest, RegisterRepliesAreReadStrictly)
{
    // A garbled or stale register reply is an error, never "output off".
    for (const QString& reply : {QStringLiteral("64"), QStringLiteral("abc;1"), QStringLiteral("64;2"),
                                 QStringLiteral("64;1;0"), QStringLiteral("HLXC KIV-7"), QStringLiteral(";"),
                                 QStringLiteral("99999;0")}) {
        events.clear();
        script.on(QStringLiteral("*ESR?;:OUTP?"), {reply});
        const auto e = errorOf([&] { kiv.InterpretSTB(32, -10, QStringLiteral("WriteKiv")); });
        ASSERT_TRUE(e) << reply.toStdString();
        EXPECT_EQ(e->number(), KivErr::BadData) << reply.toStdString();
        EXPECT_TRUE(events.isEmpty()) << reply.toStdString();
    }
    script.on(QStringLiteral(":STAT:OPER:EVEN?;:OUTP?"), {QStringLiteral("2048;x")});
    EXPECT_TRUE(errorOf([&] { kiv.InterpretSTB(128, -10, QStringLiteral("WriteKiv")); }));
    EXPECT_TRUE(events.isEmpty());
    script.on(QStringLiteral("*ESR?;:OUTP?"), {QStringLiteral(" 1 ; 0\r")});
    kiv.InterpretSTB(32, -10, QStringLiteral("WriteKiv"));
    EXPECT_EQ(events, (QStringList{QStringLiteral("OperationComplete(1)"), QStringLiteral("OutputEnabled(0)")}));
}

TEST_P(ClsKivTest, StatusIsNeverAskedForAsTheTailOfAHeldMessage)
{
    visa.setTimeout(silentTimeout);
    script.on(QStringLiteral("*STB?"), {QStringLiteral("0")});
    visa.RdWrt().SendEndEnable = false;
    kiv.WrRaw(QStringLiteral(":PROG:DEF 1,"));
    // The failed read and the status byte read ask nothing.
    auto e = errorOf([&] { kiv.Rd(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->number(), VisaErr::Timeout);
    visa.RdWrt().SendEndEnable = true;
    EXPECT_TRUE(errorOf([&] { visa.ReadSTB(); }));
    kiv.WrRaw(QStringLiteral("2"));
    QElapsedTimer t;
    t.start();
    while (writes().isEmpty() && t.elapsed() < 2000)
        QThread::msleep(5);
    EXPECT_EQ(writes(), QStringList{QStringLiteral(":PROG:DEF 1,2")});
    // With the message ended, the status byte can be read again.
    EXPECT_EQ(visa.ReadSTB(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, ClsKivTest, ::testing::Values(Backend::Scripted, Backend::Socket),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return std::string(info.param == Backend::Scripted ? "Scripted" : "Socket");
                         });

// What a silent controller costs in time is measured in
// bench/bench_live_waits.cpp; these tests check what was sent and the state.

TEST(ClsKiv, SilentSocketInstrumentAndMidReplyClose)
{
    LoopbackScpiServer server([](const QByteArray& line) -> LoopbackScpiServer::Action {
        if (line == "*IDN?")
            return {"HLXC KIV", true};   // closes in the middle of the reply
        if (line == "QUIET?")
            return {};
        return {"0\n"};
    });
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port()));
    visa.setTimeout(1000);
    kiv.OpenRsrc();

    // Never answers: the read's timeout, then the marker that brings the
    // link back in step and the status query, both answered at once.
    kiv.Wr(QStringLiteral("QUIET?"));
    try {
        kiv.Rd();
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), 30521);
    }
    // The status query's own read gives up at once (the follow-up's budget
    // is spent on the marker): the query is on its way, but the responder
    // may not have taken it in yet.
    QElapsedTimer t;
    t.start();
    while (server.lines().size() < 3 && t.elapsed() < 5000)
        QThread::msleep(5);
    EXPECT_EQ(server.lines(), QList<QByteArray>({"QUIET?", "*OPC?", "*STB?"}));

    kiv.Wr(QStringLiteral("*IDN?"));
    try {
        kiv.Rd();
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), VisaErr::ConnectionLost);
        EXPECT_TRUE(e.description().contains(QStringLiteral("in the middle of a reply"))) << e.what();
    }
    kiv.OpenRsrc();
    kiv.Wr(QStringLiteral(":OUTP 0"));
    EXPECT_EQ(server.connections(), 2);
}

TEST(ClsKiv, FilePathsSelectTheSimulator)
{
    EXPECT_TRUE(clsKiv::IsSimulationResource(QStringLiteral("/home/u/Kiv/Simulate/Unit 7.mdb")));
    EXPECT_TRUE(clsKiv::IsSimulationResource(QStringLiteral("C:\\Kiv\\Simulate\\Unit 7.mdb")));
    EXPECT_FALSE(clsKiv::IsSimulationResource(QStringLiteral("GPIB0::1")));
    EXPECT_FALSE(clsKiv::IsSimulationResource(QStringLiteral("ASRL3::INSTR")));
    EXPECT_FALSE(clsKiv::IsSimulationResource(QStringLiteral("ASRL/dev/ttyUSB0::INSTR")));

    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(QStringLiteral("GPIB0::1"));
    EXPECT_FALSE(kiv.SimMode);
    EXPECT_EQ(visa.RsrcName(), QStringLiteral("GPIB0::1"));
    kiv.rsrcName(QStringLiteral("/tmp/Simulate/Unit.mdb"));
    EXPECT_TRUE(kiv.SimMode);
    EXPECT_EQ(kiv.ResourceName(), QStringLiteral("/tmp/Simulate/Unit.mdb"));
    EXPECT_EQ(visa.RsrcName(), QStringLiteral("GPIB0::1"));   // the VISA name stays
}

TEST(ClsKiv, ASilentControllerCostsOneTimeout)
{
    LoopbackScpiServer server([](const QByteArray&) { return LoopbackScpiServer::Action{}; });
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port()));
    const int timeout = 1500;
    visa.setTimeout(timeout);
    kiv.OpenRsrc();

    // The status check of a write waits one timeout; the follow-up only
    // briefly for the marker that would bring the link back in step. The
    // next action finds the link still out of step: it waits only for the
    // marker, and its query never goes out (a late answer could take its
    // place).
    struct Action {
        std::function<void()> run;
        QList<QByteArray> sent;
    };
    const Action actions[] = {
        {[&] { kiv.Wr(QStringLiteral(":OUTP 1")); }, {":OUTP 1;*STB?", "*OPC?"}},
        {[&] {
             kiv.Wr(QStringLiteral(":OUTP?"));
             kiv.Rd();
         },
         {":OUTP 1;*STB?", "*OPC?", "*OPC?"}},
    };
    for (const Action& a : actions) {
        EXPECT_THROW(a.run(), KivError);
        EXPECT_TRUE(kiv.Silent());
        EXPECT_EQ(visa.Timeout(), timeout);
        EXPECT_EQ(server.lines(), a.sent);
    }
}

// A new message while a reply is still owed (a query whose reply was never
// read, or a reply read only in part): every query gets its own reply,
// never the one owed before it, even when that one arrives late.
TEST(ClsKiv, AQueryWrittenWhileAReplyIsOwedGetsItsOwnReply)
{
    const QByteArray wave(450, '7');
    std::atomic<int> lateMs{0};
    LoopbackScpiServer server([&](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        if (line == ":FREQ?") {
            a.reply = "60.000000\n";
            a.delayMs = lateMs;   // a query the controller takes its time over
        } else if (line == ":VOLT1?")
            a.reply = "120.000000\n";
        else if (line == ":PROG:WAVE? 1")
            a.reply = wave + '\n';
        else if (line == "*OPC?")
            a.reply = "1\n";
        else if (line.endsWith("*STB?"))
            a.reply = "0\n";
        return a;
    });
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port()));
    visa.setTimeout(15000);
    kiv.OpenRsrc();

    const struct {
        const char* what;
        int lateMs;
        std::function<void()> leaveOwed;
    } cases[] = {
        {"unread reply", 0, [&] { kiv.Wr(QStringLiteral(":FREQ?")); }},
        {"late unread reply", 400, [&] { kiv.Wr(QStringLiteral(":FREQ?")); }},
        {"reply read in part", 0,
         [&] {
             kiv.Wr(QStringLiteral(":PROG:WAVE? 1"));
             kiv.ReadChunk(200);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lateMs = c.lateMs;
        c.leaveOwed();
        ASSERT_TRUE(kiv.ReplyOwed());
        kiv.Wr(QStringLiteral(":VOLT1?"));
        EXPECT_EQ(kiv.Rd().trimmed(), QStringLiteral("120.000000"));
        kiv.Wr(QStringLiteral(":OUTP 1"));
        EXPECT_FALSE(kiv.ReplyOwed());
    }
}
