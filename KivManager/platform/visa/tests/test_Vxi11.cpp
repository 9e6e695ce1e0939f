// The VXI-11 client against a loopback VXI-11 server: round trips, long
// replies, timeouts, replies longer than the buffer, and Cancel.
#include "LoopbackVxi11Server.h"
#include "OncRpc.h"
#include "VisaSession.h"
#include "Vxi11Transport.h"
#include "WaitProbe.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

QByteArray longReply(qsizetype size)
{
    QByteArray r;
    r.reserve(size);
    for (qsizetype i = 0; i < size - 1; ++i)
        r += char('a' + i % 26);
    return r + '\n';
}

// The session talks to the loopback server's core channel directly.
class Vxi11 : public ::testing::Test {
protected:
    void SetUp() override { Vxi11Transport::setCorePort(server.port()); }
    void TearDown() override { Vxi11Transport::setCorePort(0); }
    VisaSession& opened(int timeoutMs = 2000)
    {
        session.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::inst0::INSTR"));
        session.setTimeout(timeoutMs);
        session.Open();
        return session;
    }

    LoopbackVxi11Server server{[](const QByteArray& m) -> QByteArray {
        if (m == "*IDN?")
            return "HLXC KIV-7,v4.40\n";
        if (m == "BIG?")
            return longReply(100 * 1000);
        if (m == "LONG?")
            return longReply(300);
        return {};   // commands, and queries the instrument leaves unanswered
    }};
    VisaSession session;
};

} // namespace

TEST_F(Vxi11, IdnRoundTripAndStatusByte)
{
    VisaSession& s = opened();
    EXPECT_EQ(s.InterfaceType(), VisaInterface::Tcpip);
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(s.ReadSTB(), 0x10);   // the reply waits: MAV
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
    EXPECT_EQ(s.LastReadEnd(), VisaSession::ReadEnd::End);
    EXPECT_EQ(s.ReadSTB(), 0);
    // Pieces written without END go out as one message.
    s.RdWrt().SendEndEnable = false;
    s.Write(QStringLiteral("*ID"));
    s.RdWrt().SendEndEnable = true;
    s.Write(QStringLiteral("N?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
}

TEST_F(Vxi11, HundredKilobyteReply)
{
    VisaSession& s = opened();
    s.Write(QStringLiteral("BIG?"));
    const QByteArray whole = s.ReadBytes(200 * 1000);
    EXPECT_EQ(whole, longReply(100 * 1000));
    EXPECT_EQ(s.LastReadEnd(), VisaSession::ReadEnd::End);

    // Read in buffers of the default size, it comes in pieces that say more
    // is waiting, and nothing is lost between them.
    s.Write(QStringLiteral("BIG?"));
    QByteArray pieces;
    int reads = 0;
    do {
        pieces += s.ReadBytes(0);
        ++reads;
    } while (s.VisaStatus() == VisaStatusCode::MoreData && reads < 100);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(reads, (100 * 1000 + 8191) / 8192);
}

TEST_F(Vxi11, ReplyLongerThanTheBuffer)
{
    VisaSession& s = opened();
    s.Write(QStringLiteral("LONG?"));
    EXPECT_EQ(s.ReadBytes(100), longReply(300).left(100));
    EXPECT_EQ(s.VisaStatus(), VisaStatusCode::MoreData);
    EXPECT_EQ(s.ReadBytes(1000), longReply(300).mid(100));
    EXPECT_EQ(s.LastReadEnd(), VisaSession::ReadEnd::End);

    // An instrument that answers with more than was asked for is refused
    // before a byte of it is taken.
    server.oversend = 5;
    s.Write(QStringLiteral("LONG?"));
    QString text;
    EXPECT_EQ(errorOf([&] { s.ReadBytes(100); }, &text), VisaErr::Io);
    EXPECT_TRUE(text.contains(QStringLiteral("100 bytes"))) << text.toStdString();
    server.oversend = 0;
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
}

TEST_F(Vxi11, LongWritesGoInPiecesTheInstrumentTakes)
{
    LoopbackVxi11Server small([](const QByteArray& m) { return m.endsWith("?") ? QByteArray::number(m.size()) + '\n' : QByteArray(); }, 1000);
    Vxi11Transport::setCorePort(small.port());
    VisaSession& s = opened();
    s.Write(QString(2500, QLatin1Char('x')) + QLatin1Char('?'));
    EXPECT_EQ(s.Read(), QStringLiteral("2501\n"));
    EXPECT_EQ(small.writeCalls.load(), 3);
    EXPECT_EQ(small.largestWrite.load(), 1000);
}

TEST_F(Vxi11, SilentInstrumentTimesOutOnceAndTheLinkStaysInStep)
{
    VisaSession& s = opened(10000);
    s.Write(QStringLiteral("QUIET?"));
    s.setTimeout(300);
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
    EXPECT_TRUE(s.LastReadSilent());
    // The next exchange gets its own answer, not the late one.
    s.setTimeout(2000);
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));

    // A host that takes calls and never answers: the link and the read
    // each end at the timeout.
    server.unresponsive = true;
    s.setTimeout(300);
    EXPECT_EQ(errorOf([&] { s.Write(QStringLiteral("*IDN?")); }), VisaErr::Timeout);
    s.Close();
    EXPECT_EQ(errorOf([&] { s.Open(); }), VisaErr::Timeout);
    EXPECT_FALSE(s.IsOpen());
}

TEST_F(Vxi11, WaitsLetTheHookRunAndCancelEndsThemAtOnce)
{
    VisaSession& s = opened(5000);
    WaitProbe probe;
    probe.cancelAfterMs = 200;
    s.setWaitHook(probe.hook());
    probe.start();
    s.Write(QStringLiteral("QUIET?"));
    // The hook ran while the read waited, and its cancel ended the read
    // (long before the 5 s timeout) with the link still open.
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Cancelled);
    EXPECT_GE(probe.calls, 1);
    EXPECT_GE(probe.sinceCancel(), 0);
    EXPECT_TRUE(s.IsOpen());

    // The instrument was told to give up the read: the next exchange gets
    // its own answer without waiting for the cancelled one to run out.
    s.setWaitHook(nullptr);
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
    EXPECT_EQ(server.aborts.load(), 1);
}

TEST(OncRpcRecord, FragmentsJoinAndOversizedRecordsAreRefused)
{
    // Two fragments, the second the last, then the start of another record.
    QByteArray buffer = QByteArray::fromHex("00000002") + "ab" + QByteArray::fromHex("80000003") + "cde" +
                        QByteArray::fromHex("8000");
    bool tooLong = false;
    const auto record = OncRpc::takeRecord(buffer, 100, tooLong);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(*record, QByteArray("abcde"));
    EXPECT_EQ(buffer, QByteArray::fromHex("8000"));
    EXPECT_FALSE(OncRpc::takeRecord(buffer, 100, tooLong).has_value());
    EXPECT_FALSE(tooLong);

    QByteArray huge = QByteArray::fromHex("FFFFFFFF") + "x";
    EXPECT_FALSE(OncRpc::takeRecord(huge, 1 << 20, tooLong).has_value());
    EXPECT_TRUE(tooLong);
}
