// Live links against responders that trickle, answer late, cut a reply
// short or stream without end, on a socket, a serial line (a pty pair) and
// VXI-11: the wait hook keeps running whatever the bytes do, Cancel ends the
// wait, the deadline counts from the start of the exchange, and after a
// timeout or a cancel a late answer is never taken for a later query.
#include "LoopbackScpiServer.h"
#include "LoopbackVxi11Server.h"
#include "PtyResponder.h"
#include "OncRpc.h"
#include "VisaSession.h"
#include "Vxi11Transport.h"
#include "WaitProbe.h"

#include "TestEnv.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Action = LoopbackScpiServer::Action;
using Handler = std::function<Action(const QByteArray& line)>;

// One responder of either kind, and a session on it.
struct LineLink {
    std::unique_ptr<LoopbackScpiServer> socket;
    std::unique_ptr<PtyResponder> pty;
    VisaSession session;

    LineLink(bool serial, const Handler& handler)
    {
        if (serial) {
            pty = std::make_unique<PtyResponder>(handler);
            session.setRsrcName(QStringLiteral("ASRL%1::INSTR").arg(pty->port));
        } else {
            socket = std::make_unique<LoopbackScpiServer>(handler);
            session.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(socket->port()));
        }
    }
    bool usable() const { return socket || (pty && pty->ok); }
    QList<QByteArray> received() const { return socket ? socket->lines() : pty->lines(); }
};

// A controller as the tests need it: "*OPC?" answers 1, "Qn?" answers
// "an" (late, trickled or cut as the test sets), anything else is silent.
struct Script {
    std::atomic<int> lateMs{0};          // for LATE?
    std::atomic<int> byteGapMs{10};      // for TRICKLE?
    Handler handler()
    {
        return [this](const QByteArray& line) -> Action {
            if (line == "*OPC?")
                return {"1\n"};
            if (line == "LATE?")
                return {"late\n", false, lateMs.load()};
            if (line == "ONE?")
                return {"1\n", false, lateMs.load()};   // a late answer that looks like the marker's
            if (line == "TRICKLE?")
                return {QByteArray(150, 't'), false, 0, byteGapMs.load()};   // 1.5 s, no end
            if (line == "CUT?")
                return {"cu"};
            if (line.startsWith('Q') && line.endsWith('?'))
                return {"a" + line.mid(1, line.size() - 2) + "\n"};
            return {};
        };
    }
};

const char* kindName(bool serial) { return serial ? "serial" : "socket"; }

} // namespace

TEST(LiveLinks, ATricklingReplyKeepsTheHookRunningEndsAtItsDeadlineAndCancels)
{
    for (const bool serial : {false, true}) {
        Script script;
        LineLink link(serial, script.handler());
        if (!link.usable())
            continue;
        VisaSession& s = link.session;
        s.setTimeout(1000);
        s.Open();
        WaitProbe probe;
        s.setWaitHook(probe.hook());

        // One byte every 10 ms and no end: the deadline counts from the
        // start of the read, whatever the bytes do, and the hook runs all
        // along.
        s.Write(QStringLiteral("TRICKLE?"));
        probe.start();
        EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout) << kindName(serial);
        EXPECT_GE(probe.calls, 1) << kindName(serial);
        EXPECT_FALSE(s.LastReadSilent()) << kindName(serial);

        // The next exchange first waits for the rest of the trickle and its
        // own marker, then gets its own answer.
        s.setTimeout(25000);
        s.Write(QStringLiteral("Q1?"));
        EXPECT_EQ(s.Read(), QStringLiteral("a1\n")) << kindName(serial);

        // Cancel ends a trickled read at once, long before its timeout.
        s.Write(QStringLiteral("TRICKLE?"));
        probe.cancelAfterMs = 300;
        probe.start();
        EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Cancelled) << kindName(serial);
        EXPECT_GE(probe.sinceCancel(), 0) << kindName(serial);
        EXPECT_TRUE(s.OutOfStep()) << kindName(serial);
        probe.cancelAfterMs = -1;
        s.setWaitHook(nullptr);
        s.Close();
    }
}

TEST(LiveLinks, ALateAnswerIsNeverTakenForALaterQuery)
{
    // The later query is written at once after the timeout: the late answer
    // arrives while the link is brought back in step, and is dropped.
    struct Case {
        const char* name;
        const char* slowQuery;
    };
    const Case cases[] = {
        {"late answer", "LATE?"},
        {"late answer that looks like the marker's", "ONE?"},
    };
    for (const bool serial : {false, true}) {
        for (const Case& c : cases) {
            Script script;
            script.lateMs = 400;
            LineLink link(serial, script.handler());
            if (!link.usable())
                continue;
            VisaSession& s = link.session;
            s.setTimeout(10000);
            s.Open();
            s.Write(QString::fromLatin1(c.slowQuery));
            s.setTimeout(150);
            EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout) << kindName(serial) << " " << c.name;
            EXPECT_TRUE(s.OutOfStep());
            s.setTimeout(10000);
            QStringList answers;
            for (int i = 1; i <= 6; ++i) {
                s.Write(QStringLiteral("Q%1?").arg(i));
                answers << s.Read().trimmed();
            }
            EXPECT_EQ(answers, QStringList({"a1", "a2", "a3", "a4", "a5", "a6"})) << kindName(serial) << " " << c.name;
            EXPECT_FALSE(s.OutOfStep());
            // What the controller got: the slow query, the marker once, then
            // the later queries in order.
            const QList<QByteArray> got = link.received();
            ASSERT_EQ(got.size(), 8) << kindName(serial) << " " << c.name;
            EXPECT_EQ(got[0], QByteArray(c.slowQuery));
            EXPECT_EQ(got[1], QByteArray("*OPC?"));
            EXPECT_EQ(got[2], QByteArray("Q1?"));
            EXPECT_EQ(got[7], QByteArray("Q6?"));
        }
    }
}

TEST(LiveLinks, APartialReplyEndsWithOneTimeoutAndTheLinkComesBackInStep)
{
    for (const bool serial : {false, true}) {
        Script script;
        LineLink link(serial, script.handler());
        if (!link.usable())
            continue;
        VisaSession& s = link.session;
        s.setTimeout(300);
        s.Open();
        s.Write(QStringLiteral("CUT?"));
        EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout) << kindName(serial);
        EXPECT_FALSE(s.LastReadSilent());
        // The cut reply's bytes never reach the next answer.
        s.Write(QStringLiteral("Q7?"));
        EXPECT_EQ(s.Read(), QStringLiteral("a7\n")) << kindName(serial);
    }
}

TEST(LiveLinks, ASilentMarkerEndsTheResyncWithOneTimeoutAndTheLinkStaysOutOfStep)
{
    std::atomic<bool> silent{false};
    LoopbackScpiServer server([&](const QByteArray& line) -> Action {
        if (silent)
            return {};
        return {line == "*OPC?" ? QByteArray("1\n") : line.toLower() + "\n"};
    });
    VisaSession s;
    s.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server.port()));
    s.setTimeout(300);
    s.Open();
    silent = true;
    s.Write(QStringLiteral("A?"));
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
    EXPECT_EQ(errorOf([&] { s.Write(QStringLiteral("B?")); }), VisaErr::Timeout);
    EXPECT_TRUE(s.OutOfStep());
    // B? was never sent: the write failed before it.
    EXPECT_EQ(server.lines(), QList<QByteArray>({"A?", "*OPC?"}));
    silent = false;
    s.Write(QStringLiteral("C?"));
    EXPECT_EQ(s.Read(), QStringLiteral("c?\n"));
    EXPECT_FALSE(s.OutOfStep());
}

TEST(LiveLinks, AControllerLateOnEveryReplyNeverHasAStaleAnswerTakenForTheMarkersOrALaterQuerys)
{
    // Every reply, the marker's too, leaves 300 ms after the controller took
    // its query, one after another: the stale answer comes in well before
    // the marker's, with a quiet gap between them, and looks like it.
    struct Case {
        const char* name;
        const char* slowQuery;
        bool readTimesOut;   // else it is never read, and the link is marked out of step
        int pauseMs;         // before the next query
    };
    const Case cases[] = {
        {"stale answer \"1\"", "ONE?", true, 0},
        {"stale answer ending in \"0\"", "OUT?", true, 0},
        {"stale answer already in before the next query", "ONE?", true, 800},
        {"answer never read, link marked out of step", "OUT?", false, 0},
    };
    for (const bool serial : {false, true}) {
        for (const Case& c : cases) {
            LineLink link(serial, [](const QByteArray& line) -> Action {
                if (line == "*OPC?" || line == "ONE?")
                    return {"1\n", false, 300};
                if (line == "OUT?")
                    return {"OUTP 0\n", false, 300};
                if (line.startsWith('Q') && line.endsWith('?'))
                    return {"a" + line.mid(1, line.size() - 2) + "\n", false, 300};
                return {};
            });
            if (!link.usable())
                continue;
            const std::string what = std::string(kindName(serial)) + ", " + c.name;
            VisaSession& s = link.session;
            s.setTimeout(10000);
            s.Open();
            s.Write(QString::fromLatin1(c.slowQuery));
            if (c.readTimesOut) {
                s.setTimeout(150);
                EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout) << what;
                s.setTimeout(10000);
            } else {
                s.MarkOutOfStep();
            }
            EXPECT_TRUE(s.OutOfStep()) << what;
            if (c.pauseMs > 0)
                QThread::msleep(c.pauseMs);
            QStringList answers;
            for (int i = 1; i <= 2; ++i) {
                s.Write(QStringLiteral("Q%1?").arg(i));
                answers << s.Read().trimmed();
            }
            EXPECT_EQ(answers, QStringList({"a1", "a2"})) << what;
            EXPECT_FALSE(s.OutOfStep()) << what;
            EXPECT_EQ(link.received(), QList<QByteArray>({c.slowQuery, "*OPC?", "Q1?", "Q2?"})) << what;
        }
    }
}

// ---- VXI-11 ------------------------------------------------------------------

namespace {
class LiveVxi11 : public ::testing::Test {
protected:
    void SetUp() override { Vxi11Transport::setCorePort(server.port()); }
    void TearDown() override { Vxi11Transport::setCorePort(0); }
    VisaSession& opened(int timeoutMs)
    {
        session.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::inst0::INSTR"));
        session.setTimeout(timeoutMs);
        session.Open();
        return session;
    }
    LoopbackVxi11Server server{[](const QByteArray& m) -> QByteArray {
        if (m.startsWith('Q') && m.endsWith('?'))
            return "a" + m.mid(1, m.size() - 2) + "\n";
        if (m == "LATE?")
            return "late\n";
        return {};
    }};
    VisaSession session;
};
} // namespace

TEST_F(LiveVxi11, ALateAnswerIsClearedAndNeverTakenForALaterQuery)
{
    // Only the read of the late answer runs on a short timeout: the link and
    // the write get seconds, so a loaded machine cannot time them out first.
    server.delayFor = [](const QByteArray& m) { return m == "LATE?" ? 1500 : 0; };
    VisaSession& s = opened(10000);
    s.Write(QStringLiteral("LATE?"));
    s.setTimeout(150);
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
    s.setTimeout(10000);
    QStringList answers;
    for (int i = 1; i <= 4; ++i) {
        s.Write(QStringLiteral("Q%1?").arg(i));
        answers << s.Read().trimmed();
    }
    EXPECT_EQ(answers, QStringList({"a1", "a2", "a3", "a4"}));
    EXPECT_EQ(server.clears.load(), 1);
}

TEST_F(LiveVxi11, EndOnAnEmptyLastPieceEndsTheReply)
{
    server.endOnEmptyPiece = true;
    VisaSession& s = opened(1000);
    s.Write(QStringLiteral("Q1?"));
    EXPECT_EQ(s.Read(), QStringLiteral("a1\n"));
    EXPECT_EQ(s.LastReadEnd(), VisaSession::ReadEnd::End);
    // The data, then the empty piece with END: no third read.
    EXPECT_EQ(server.reads.load(), 2);
    s.Write(QStringLiteral("Q2?"));
    EXPECT_EQ(s.Read(), QStringLiteral("a2\n"));
    EXPECT_EQ(server.reads.load(), 4);
}

TEST_F(LiveVxi11, EmptyFragmentsWithoutEndKeepTheHookRunningAndCancelEndsTheWait)
{
    // The reply to a read streams empty fragments for 20 s.
    server.emptyFragments = 2000;
    server.fragmentGapMs = 10;
    VisaSession& s = opened(25000);
    WaitProbe probe;
    s.setWaitHook(probe.hook());
    s.Write(QStringLiteral("Q1?"));
    probe.cancelAfterMs = 300;
    probe.start();
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Cancelled);
    EXPECT_GE(probe.calls, 1);
    EXPECT_GE(probe.sinceCancel(), 0);
    EXPECT_TRUE(s.OutOfStep());
    s.setWaitHook(nullptr);
    s.Close();
}

TEST(OncRpcRecordReader, JoinsFragmentsAsTheyArriveByteByByte)
{
    // A record of three fragments (one empty) and the start of the next,
    // fed one byte at a time: it comes out whole once, at its last byte.
    auto fragment = [](const QByteArray& data, bool last) {
        QByteArray mark(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()) | (last ? 0x80000000u : 0u), mark.data());
        return mark + data;
    };
    const QByteArray wire = fragment("abc", false) + fragment({}, false) + fragment("defg", true) +
                            fragment("xy", true) + fragment("z", false);
    OncRpc::RecordReader reader(100);
    QList<QByteArray> records;
    for (const char c : wire) {
        reader.append(QByteArray(1, c));
        bool tooLong = false;
        while (auto r = reader.take(tooLong))
            records << *r;
        EXPECT_FALSE(tooLong);
    }
    EXPECT_EQ(records, QList<QByteArray>({"abcdefg", "xy"}));
    EXPECT_EQ(reader.held(), 1);   // the last fragment ("z"), its record not ended

    // A record growing past the limit is refused, however it is cut.
    OncRpc::RecordReader small(6);
    small.append(fragment("abcd", false) + fragment("efg", true));
    bool tooLong = false;
    EXPECT_FALSE(small.take(tooLong).has_value());
    EXPECT_TRUE(tooLong);
}
