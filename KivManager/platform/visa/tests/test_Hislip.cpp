/*
 * Runs VisaSession over HiSLIP against a small server on its own thread, which takes one session:
 * first the synchronous connection, then the asynchronous one. What a test writes selects the
 * server's behaviour: "*IDN?" brings a reply split over two messages, "SLOW?" one that stalls for
 * 300 ms after 20 bytes. The short timeout and the cancel both fall inside that stall, which
 * leaves a half-read reply for the session to resume or discard. The last test needs no server,
 * only a port that refuses.
 */
#include "HislipTransport.h"
#include "Loopback.h"
#include "VisaSession.h"
#include "WaitProbe.h"

#include <QElapsedTimer>
#include <atomic>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A HiSLIP instrument on loopback: one session (a synchronous and an
// asynchronous connection), answering "*IDN?" and status queries.
class HislipServer {
public:
    // The socket listens before the thread starts, so port is valid and a client can connect as
    // soon as the constructor returns.
    HislipServer()
    {
        mListen = bindLoopback(port, 4);
        mThread = std::thread([this] { run(); });
    }
    // shutdown() wakes an accept() still blocked in run() if no client came, so the join can end.
    // The socket is closed only once the thread is done with it.
    ~HislipServer()
    {
        ::shutdown(mListen, SHUT_RDWR);
        mThread.join();
        ::close(mListen);
    }
    int port = 0;
    QByteArray subAddress;
    // Payloads of the synchronous channel joined over the whole session, so endsWith() recognizes
    // "*IDN?" even when it came as "*ID" and "N?".
    QByteArray received;
    std::atomic<int> clears{0};

private:
    static bool readN(int fd, char* p, size_t n)
    {
        // recv() may return less than asked for; a close or an error midway gives false, and the
        // partial bytes are of no use to the caller.
        while (n) {
            const ssize_t r = ::recv(fd, p, n, 0);
            if (r <= 0)
                return false;
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }
    static bool readMsg(int fd, HislipTransport::Header& h, QByteArray& payload)
    {
        QByteArray head(16, '\0');
        if (!readN(fd, head.data(), 16) || !HislipTransport::decode(head, h))
            return false;
        payload.resize(static_cast<qsizetype>(h.length));
        return h.length == 0 || readN(fd, payload.data(), h.length);
    }
    static void send(int fd, const QByteArray& m) { ::send(fd, m.constData(), m.size(), MSG_NOSIGNAL); }

    void run()
    {
        // The two connections are told apart by their order alone, so the synchronous one has to
        // come first.
        const int sync = ::accept(mListen, nullptr, nullptr);
        if (sync < 0)
            return;
        HislipTransport::Header h;
        QByteArray p;
        if (readMsg(sync, h, p) && h.type == HislipTransport::Initialize) {
            subAddress = p;
            // The low 16 bits carry the session number, 77, which the client has to send back in
            // AsyncInitialize before it gets an answer there.
            send(sync, HislipTransport::encode(HislipTransport::InitializeResponse, 0, (0x0100u << 16) | 77));
        }
        const int async = ::accept(mListen, nullptr, nullptr);
        if (async >= 0 && readMsg(async, h, p) && h.type == HislipTransport::AsyncInitialize && h.parameter == 77)
            send(async, HislipTransport::encode(HislipTransport::AsyncInitializeResponse, 0, 0x5A5A));
        for (;;) {
            pollfd fds[2] = {{sync, POLLIN, 0}, {async, POLLIN, 0}};
            // Five seconds without traffic end the loop, so a stuck client cannot hold up the
            // destructor's join for ever.
            if (::poll(fds, 2, 5000) <= 0)
                break;
            // Any event counts, a hangup too: readMsg() then fails and the loop ends.
            if (fds[0].revents) {
                if (!readMsg(sync, h, p))
                    break;
                // The closing step of a clear, after AsyncDeviceClear was acknowledged on the
                // other connection, so clears counts completed ones. The message is kept out of
                // received.
                if (h.type == HislipTransport::DeviceClearComplete) {
                    ++clears;
                    send(sync, HislipTransport::encode(HislipTransport::DeviceClearAcknowledge, h.control, 0));
                    continue;
                }
                received += p;
                if (h.type == HislipTransport::DataEnd && received.endsWith("*IDN?")) {
                    // The reply in two messages: Data, then DataEnd.
                    send(sync, HislipTransport::encode(HislipTransport::Data, 0, h.parameter, "HLXC KIV-7,"));
                    send(sync, HislipTransport::encode(HislipTransport::DataEnd, 0, h.parameter, "v4.40\n"));
                } else if (h.type == HislipTransport::DataEnd && received.endsWith("SLOW?")) {
                    // A reply that stops after its header and a few bytes.
                    const QByteArray m = HislipTransport::encode(HislipTransport::DataEnd, 0, h.parameter, "slow reply\n");
                    // The first 20 bytes are the 16-byte header and "slow": the client knows that
                    // 11 bytes are due but has 4. Nothing else is served during the sleep, so a
                    // clear sent meanwhile is acknowledged only after the remaining 7 bytes have
                    // gone out.
                    send(sync, m.left(20));
                    usleep(300000);
                    send(sync, m.mid(20));
                }
            }
            if (fds[1].revents) {
                if (!readMsg(async, h, p))
                    break;
                if (h.type == HislipTransport::AsyncStatusQuery)
                    send(async, HislipTransport::encode(HislipTransport::AsyncStatusResponse, 0x24, 0));
                else if (h.type == HislipTransport::AsyncDeviceClear)
                    send(async, HislipTransport::encode(HislipTransport::AsyncDeviceClearAcknowledge, 0, 0));
            }
        }
        ::close(sync);
        if (async >= 0)
            ::close(async);
    }

    int mListen = -1;
    std::thread mThread;
};

} // namespace

TEST(VisaHislip, RoundTripAndStatusByteOnLoopback)
{
    HislipServer server;
    VisaSession s;
    s.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::hislip0,%1::INSTR").arg(server.port));
    s.setTimeout(2000);
    s.Open();
    // Without END the server sees no complete message in "*ID" and stays silent until "N?"
    // arrives.
    s.RdWrt().SendEndEnable = false;
    s.Write(QStringLiteral("*ID"));
    s.RdWrt().SendEndEnable = true;
    s.Write(QStringLiteral("N?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
    EXPECT_EQ(s.LastReadEnd(), VisaSession::ReadEnd::End);
    EXPECT_EQ(s.ReadSTB(), 0x24);

    // A message cut off by a timeout goes on with the next read.
    s.setTimeout(100);
    s.Write(QStringLiteral("SLOW?"));
    // The 100 ms run out during the server's pause. The next read must return the whole line,
    // which shows that the bytes already received were kept.
    EXPECT_THROW(s.Read(), KivError);
    s.setTimeout(2000);
    EXPECT_EQ(s.Read(), QStringLiteral("slow reply\n"));
    s.Close();
    EXPECT_EQ(server.subAddress, QByteArray("hislip0"));
    EXPECT_EQ(server.received, QByteArray("*IDN?SLOW?"));
}

TEST(VisaHislip, CancelEndsAWaitAtOnceAndTheLateReplyIsDropped)
{
    HislipServer server;
    VisaSession s;
    s.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::hislip0,%1::INSTR").arg(server.port));
    s.setTimeout(5000);
    WaitProbe probe;
    s.setWaitHook(probe.hook());
    s.Open();
    // The hook ignores calls until start() has run, so Open() above is neither counted nor
    // cancelled.
    probe.cancelAfterMs = 100;
    probe.start();
    s.Write(QStringLiteral("SLOW?"));
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Cancelled);
    // sinceCancel() is -1 unless the hook threw, so this shows that the probe ended the wait.
    EXPECT_GE(probe.sinceCancel(), 0);
    EXPECT_GE(probe.calls, 1);  // the hook ran while it waited
    EXPECT_TRUE(s.IsOpen());

    // The rest of the cancelled reply arrives first and is not taken for
    // the answer to the next query: the instrument is cleared before it.
    probe.cancelAfterMs = -1;
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
    EXPECT_EQ(s.ReadSTB(), 0x24);
    EXPECT_EQ(server.clears, 1);
    // Back in step: the next query needs no clear.
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
    EXPECT_EQ(server.clears, 1);
}

TEST(VisaHislip, ClosedPortFailsWithinTheTimeout)
{
    VisaSession s;
    // The port was free a moment ago and has no listener, so the connection is refused instead of
    // running into the timeout.
    const QString name = QStringLiteral("TCPIP::127.0.0.1::hislip0,%1::INSTR").arg(closedPort());
    s.setRsrcName(name);
    s.setTimeout(1000);
    // Caught by hand because both the error number and the resource name in its text are checked.
    try {
        s.Open();
        ADD_FAILURE() << "opened";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), VisaErr::ResourceNotFound);
        EXPECT_TRUE(e.description().contains(name)) << e.what();
    }
}
