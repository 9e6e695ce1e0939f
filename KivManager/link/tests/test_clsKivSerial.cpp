#include "AppSettings.h"
#include "SerialTransport.h"
#include "TestEnv.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A pseudo-terminal pair made by socat: the session opens one end as its
// serial port, the test plays the controller on the other.
class PtyPair {
public:
    PtyPair()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            return;
        const QString dir = TestEnv::freshFolder(QStringLiteral("pty"));
        port = dir + QStringLiteral("/port");
        peer = dir + QStringLiteral("/peer");
        mSocat.start(QStringLiteral("socat"),
                     {QStringLiteral("pty,raw,echo=0,link=%1").arg(port), QStringLiteral("pty,raw,echo=0,link=%1").arg(peer)});
        for (int i = 0; i < 300 && !(QFileInfo::exists(port) && QFileInfo::exists(peer)); ++i)
            QThread::msleep(10);
        ok = QFileInfo::exists(port) && QFileInfo::exists(peer);
    }
    ~PtyPair()
    {
        mSocat.terminate();
        mSocat.waitForFinished(2000);
    }
    bool ok = false;
    QString port, peer;

private:
    QProcess mSocat;
};

// The controller's end: answers each command ending in CR.
class SerialController {
public:
    explicit SerialController(const QString& path)
    {
        mFd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios t {};
        tcgetattr(mFd, &t);
        cfmakeraw(&t);
        tcsetattr(mFd, TCSANOW, &t);
        mThread = std::thread([this] { run(); });
    }
    ~SerialController()
    {
        mStop = true;
        mThread.join();
        ::close(mFd);
    }
    QByteArray received()
    {
        std::lock_guard lock(mMutex);
        return mReceived;
    }

private:
    void run()
    {
        QByteArray line;
        while (!mStop) {
            pollfd p {mFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char c;
            if (::read(mFd, &c, 1) != 1)
                continue;
            {
                std::lock_guard lock(mMutex);
                mReceived += c;
            }
            if (c != '\r') {
                line += c;
                continue;
            }
            QByteArray reply;
            if (line.endsWith("*STB?"))
                reply = "0\r";
            else if (line == "*IDN?")
                reply = "HLXC KIV-7 OLD\rHLXC KIV-7 NEW\r";   // a late reply and the current one
            line.clear();
            if (!reply.isEmpty())
                [[maybe_unused]] auto n = ::write(mFd, reply.constData(), reply.size());
        }
    }

    int mFd = -1;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    QByteArray mReceived;
    std::thread mThread;
};

} // namespace

TEST(ClsKivSerial, TerminationAndNewestReplyOverAPseudoTerminal)
{
    // The test command installs socat: without it this test fails rather
    // than passing unseen.
    PtyPair pty;
    ASSERT_TRUE(pty.ok) << "socat did not make a pseudo-terminal pair";
    AppSettings::save(SerialTransport::settingsSection(), QStringLiteral("ASRL7"), pty.port);
    SerialController controller(pty.peer);

    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    visa.Asrl().BaudRate = 9600;
    visa.Asrl().StopBits = 20;
    visa.RdWrt().TerminationCharacter = 13;
    visa.setTimeout(2000);
    kiv.rsrcName(QStringLiteral("ASRL7::INSTR"));
    kiv.OpenRsrc();
    visa.RdWrt().DefaultBufferSize = 3000;
    kiv.SetInBufferSize();
    EXPECT_EQ(visa.InterfaceType(), 4);

    kiv.Wr(QStringLiteral(":OUTP 1"));
    EXPECT_EQ(controller.received(), QByteArray(":OUTP 1;*STB?\r"));
    // The line's receive buffer took the session's default buffer size.
    auto* serial = dynamic_cast<SerialTransport*>(visa.transport().get());
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->receiveBufferSize(), 3000);

    kiv.Wr(QStringLiteral("*IDN?"));
    QThread::msleep(100);   // both replies are in before the read starts
    EXPECT_EQ(kiv.Rd(), QStringLiteral("HLXC KIV-7 NEW"));

    // The poll on a serial line asks "*STB?" after dropping stale input.
    kiv.RemoteStatus(false, true);
    EXPECT_TRUE(controller.received().endsWith("*STB?\r"));
    AppSettings::remove(SerialTransport::settingsSection());
}
