// Transports whose waits cannot be cut short by the system (a TCP connect
// nobody answers, a driver read) still let the session's wait hook run
// every few milliseconds, and end at once when it cancels.
#include "GpibTransport.h"
#include "Loopback.h"
#include "UsbTmcTransport.h"
#include "VisaSession.h"
#include "WaitProbe.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The fake GPIB driver library the build makes beside this test.
const char* kivFakeGpibPath();

namespace {

// A listening socket whose queue is full: a further connect gets no answer
// (the system drops its SYN) until it gives up.
class FullListener {
public:
    FullListener()
    {
        mListen = bindLoopback(port, 0);
        sockaddr_in a = loopbackAddress(port);
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            mFillers.push_back(fd);
        }
        usleep(50000);
    }
    ~FullListener()
    {
        for (int fd : mFillers)
            ::close(fd);
        ::close(mListen);
    }
    int port = 0;

private:
    int mListen = -1;
    std::vector<int> mFillers;
};

} // namespace

TEST(VisaWaits, ConnectNobodyAnswersRunsTheHookAndCancelsAtOnce)
{
    FullListener listener;
    VisaSession s;
    s.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(listener.port));
    s.setTimeout(400);
    WaitProbe probe;
    s.setWaitHook(probe.hook());

    // Without Cancel: the timeout, with the hook running all along.
    probe.start();
    EXPECT_EQ(errorOf([&] { s.Open(); }), VisaErr::Timeout);
    EXPECT_GE(probe.calls, 1);  // the hook ran while it waited
    EXPECT_TRUE(probe.sawConnecting);
    EXPECT_FALSE(s.IsOpen());

    // Cancel ends the connect at once.
    s.setTimeout(5000);
    probe.cancelAfterMs = 150;
    probe.start();
    EXPECT_EQ(errorOf([&] { s.Open(); }), VisaErr::Cancelled);
    EXPECT_GE(probe.sinceCancel(), 0);
    EXPECT_FALSE(s.IsOpen());
}

TEST(VisaWaits, UsbDriverReadRunsTheHookAndCancelsAtOnce)
{
    // The device node is a pipe: a read waits until someone writes.
    const QString root = TestEnv::freshFolder(QStringLiteral("usbtmc-wait"));
    const QString usbDev = root + QStringLiteral("/sys/1-1");
    QDir().mkpath(usbDev + QStringLiteral("/1-1:1.0"));
    QDir().mkpath(root + QStringLiteral("/class/usbtmc0"));
    QDir().mkpath(root + QStringLiteral("/dev"));
    auto put = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    put(usbDev + QStringLiteral("/idVendor"), "1ab1\n");
    put(usbDev + QStringLiteral("/idProduct"), "04ce\n");
    put(usbDev + QStringLiteral("/serial"), "SN1\n");
    put(usbDev + QStringLiteral("/1-1:1.0/bInterfaceNumber"), "00\n");
    ASSERT_EQ(::symlink(QFile::encodeName(usbDev + QStringLiteral("/1-1:1.0")).constData(),
                        QFile::encodeName(root + QStringLiteral("/class/usbtmc0/device")).constData()),
              0);
    const QByteArray node = QFile::encodeName(root + QStringLiteral("/dev/usbtmc0"));
    ASSERT_EQ(::mkfifo(node.constData(), 0600), 0);
    UsbTmcTransport::setRoots(root + QStringLiteral("/class"), root + QStringLiteral("/dev"));

    {
        VisaSession s;
        s.setRsrcName(QStringLiteral("USB0::0x1AB1::0x04CE::SN1::INSTR"));
        s.setTimeout(300);
        s.Open();
        WaitProbe probe;
        s.setWaitHook(probe.hook());

        // Without Cancel: the timeout; the read left waiting in the driver
        // keeps the device busy, and the next read waits for it first.
        probe.start();
        EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
        EXPECT_GE(probe.calls, 1);  // the hook ran while it waited

        probe.cancelAfterMs = 100;
        s.setTimeout(5000);
        probe.start();
        EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Cancelled);
        EXPECT_GE(probe.sinceCancel(), 0);
        EXPECT_GE(probe.calls, 1);  // the hook ran while it waited
        EXPECT_TRUE(s.IsOpen());

        // The device answers: the read left waiting takes it, and the
        // session goes on.
        const int writer = ::open(node.constData(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, "late", 4), 4);
        ::close(writer);
        s.setWaitHook(nullptr);
        s.setTimeout(1000);
        s.Write(QStringLiteral("x"));
        EXPECT_EQ(s.ReadBytes(1), QByteArray("x"));   // the pipe hands the write back
        s.Close();
    }
    UsbTmcTransport::setRoots(QStringLiteral("/sys/class/usbmisc"), QStringLiteral("/dev"));
}

TEST(VisaWaits, GpibReadRunsTheHookAndCancelsAtOnce)
{
    const QString old = GpibTransport::libraryName();
    GpibTransport::setLibraryName(QString::fromUtf8(kivFakeGpibPath()));
    void* lib = dlopen(kivFakeGpibPath(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr);
    auto answer = reinterpret_cast<void (*)(const char*)>(dlsym(lib, "fake_gpib_answer"));
    ASSERT_NE(answer, nullptr);
    {
        VisaSession s;
        s.setRsrcName(QStringLiteral("GPIB0::5::INSTR"));
        s.setTimeout(300);
        s.Open();
        WaitProbe probe;
        s.setWaitHook(probe.hook());

        // The library's read waits for the instrument on a worker while the
        // hook runs; the session gives up at its timeout.
        probe.start();
        EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
        EXPECT_GE(probe.calls, 1);  // the hook ran while it waited
        EXPECT_TRUE(s.LastReadSilent());

        // Cancel ends the wait at once.
        s.setTimeout(5000);
        probe.cancelAfterMs = 100;
        probe.start();
        EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Cancelled);
        EXPECT_GE(probe.sinceCancel(), 0);
        EXPECT_GE(probe.calls, 1);  // the hook ran while it waited

        // The read left waiting gets the late answer; the next exchange
        // gets its own.
        answer("late\n");
        probe.cancelAfterMs = -1;
        s.Write(QStringLiteral("*IDN?"));
        answer("HLXC KIV-7,v4.40\n");
        EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
        EXPECT_EQ(s.ReadSTB(), 0);
    }
    dlclose(lib);
    GpibTransport::setLibraryName(old);
}
