/*
 * Drives VisaSession through open, write, read, status and flush, mostly against a loopback SCPI
 * server on a real TCP socket, once against a scripted GPIB transport, and against resources that
 * are absent. A server handler maps each received line to a reply, so a test steers the instrument
 * by the query it writes and checks both the session's answer and the lines the server got. The
 * absent-device tests expect errors that name the resource or device. Some of them change static
 * settings of a transport class and put them back at the end, because later tests in the process
 * share them.
 */
#include "GpibTransport.h"
#include "Loopback.h"
#include "LoopbackScpiServer.h"
#include "ScriptedTransport.h"
#include "UsbTmcTransport.h"
#include "VisaSession.h"
#include "WaitProbe.h"

#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString socketName(int port)
{
    return QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(port);
}

} // namespace

TEST(VisaSocket, RoundTripKeepsBytesAfterTheTerminationForTheNextRead)
{
    // Each query sets up one read case: a plain line, two lines in one reply, and a reply longer
    // than the count read later. Anything else gets no answer.
    LoopbackScpiServer server([](const QByteArray& line) -> LoopbackScpiServer::Action {
        if (line == "*IDN?")
            return {"HLXC KIV-7,v4.40\n"};
        if (line == "TWO?")
            return {"first\nsecond\n"};
        if (line == "LONG?")
            return {QByteArray(300, 'x') + "\n"};
        return {};
    });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.setTimeout(2000);
    s.Open();
    EXPECT_EQ(s.InterfaceType(), VisaInterface::Tcpip);
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-7,v4.40\n"));
    // The read ended on the newline, which stays in the returned text.
    EXPECT_EQ(s.VisaStatus(), VisaStatusCode::TermChar);

    s.Write(QStringLiteral("TWO?"));
    EXPECT_EQ(s.Read(), QStringLiteral("first\n"));
    // No second query is written: this line came with the first reply and has to be kept by the
    // session.
    EXPECT_EQ(s.Read(), QStringLiteral("second\n"));

    // A count cuts the reply and says more is waiting.
    s.Write(QStringLiteral("LONG?"));
    QString all;
    int pieces = 0;
    do {
        // The reply is 301 bytes with its newline. The first read returns 200 and reports
        // MoreData, the second returns the other 101 and ends on the newline, so the loop stops
        // after 2 pieces.
        all += s.Read(200);
        ++pieces;
    } while (s.VisaStatus() == VisaStatusCode::MoreData);
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(all, QString(300, QLatin1Char('x')) + QLatin1Char('\n'));

    // The command went out with "\n" once, not twice.
    EXPECT_EQ(server.lines(), (QList<QByteArray>{"*IDN?", "TWO?", "LONG?"}));
}

TEST(VisaSocket, WritesWithoutEndFormOneMessage)
{
    LoopbackScpiServer server([](const QByteArray&) { return LoopbackScpiServer::Action{}; });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.Open();
    // While SendEndEnable is off, written text is not ended as a message. The first write after it
    // is on again closes the message, so three writes arrive as ":PROG:WAVE 1,2,3,4".
    s.RdWrt().SendEndEnable = false;
    s.Write(QStringLiteral(":PROG:WAVE 1,"));
    s.Write(QStringLiteral("2,3"));
    s.RdWrt().SendEndEnable = true;
    s.Write(QStringLiteral(",4"));
    // A different line ending must not change the command the server records: "*CLS" is expected
    // without a stray carriage return.
    s.RdWrt().TerminationCharacter = 13;
    s.RdWrt().WriteTermination = "\r\n";
    s.Write(QStringLiteral("*CLS"));
    QElapsedTimer t;
    t.start();
    // Write can return before the server has taken the line in, and no reply is read here to wait
    // on, so poll for up to 2 s.
    while (server.lines().size() < 2 && t.elapsed() < 2000)
        usleep(1000);
    EXPECT_EQ(server.lines(), (QList<QByteArray>{":PROG:WAVE 1,2,3,4", "*CLS"}));
}

TEST(VisaSocket, SilentInstrumentTimesOutWithinTheTimeout)
{
    LoopbackScpiServer server([](const QByteArray&) { return LoopbackScpiServer::Action{}; });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.setTimeout(300);
    s.Open();
    s.Write(QStringLiteral("*IDN?"));
    QString text;
    EXPECT_EQ(errorOf([&] { s.Read(); }, &text), VisaErr::Timeout);
    EXPECT_EQ(text, QStringLiteral("Timeout expired before operation completed."));
    // A timeout leaves the session open, unlike a lost connection.
    EXPECT_TRUE(s.IsOpen());
}

TEST(VisaSocket, PartialReplyIsATimeoutNotAReply)
{
    // The reply has no newline, so the read cannot know it is complete and must not hand out "12"
    // as a status value.
    LoopbackScpiServer server([](const QByteArray&) { return LoopbackScpiServer::Action{"12"}; });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.setTimeout(200);
    s.Open();
    s.Write(QStringLiteral("*STB?"));
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
}

TEST(VisaSocket, ALateAnswerIsNotTakenForTheNextReply)
{
    // Set in the server's handler while the test goes on, hence atomic.
    std::atomic<bool> answered{false};
    LoopbackScpiServer server([&](const QByteArray& line) -> LoopbackScpiServer::Action {
        if (line == "SLOW?") {
            usleep(300000);   // answers after the session gave up
            answered = true;
            return {"late\n"};
        }
        if (line == "HALF?")
            return {"ha"};
        if (line == "*OPC?")
            return {"1\n"};
        return {line.toLower() + "\n"};
    });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.setTimeout(100);
    s.Open();
    // The next query is written at once, before the late answer is there:
    // the link is first brought back in step ("*OPC?" awaited, earlier
    // lines dropped), and the next query gets its own answer.
    s.Write(QStringLiteral("SLOW?"));
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
    // Shows that the 100 ms read gave up before the 300 ms answer was sent; otherwise the test
    // would prove nothing about late answers.
    EXPECT_FALSE(answered);
    // The next write has to sit out the rest of the slow answer, about 200 ms, before its marker
    // is answered, so 100 ms would be too short.
    s.setTimeout(2000);
    s.Write(QStringLiteral("FAST?"));
    EXPECT_EQ(s.Read(), QStringLiteral("fast?\n"));
    EXPECT_TRUE(answered);
    EXPECT_EQ(server.lines(), QList<QByteArray>({"SLOW?", "*OPC?", "FAST?"}));

    // The part of a reply read before a timeout is not lost for a read that
    // goes on waiting, and is dropped by the next write.
    s.setTimeout(100);
    s.Write(QStringLiteral("HALF?"));
    EXPECT_EQ(errorOf([&] { s.Read(); }), VisaErr::Timeout);
    // The two bytes of "ha" are still held after the timeout.
    EXPECT_EQ(s.AvailableNumber(), 2);
    s.setTimeout(2000);
    s.Write(QStringLiteral("NEXT?"));
    EXPECT_EQ(s.Read(), QStringLiteral("next?\n"));
}

TEST(VisaSocket, PeerClosingMidReplyIsAClearErrorAndTheSessionReopens)
{
    LoopbackScpiServer server([](const QByteArray& line) -> LoopbackScpiServer::Action {
        // The second field makes the server close the connection after sending, so the reply
        // breaks off without a newline.
        if (line == "CUT?")
            return {"HLXC KI", true};
        return {"ok\n"};
    });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.setTimeout(2000);
    s.Open();
    s.Write(QStringLiteral("CUT?"));
    QString text;
    EXPECT_EQ(errorOf([&] { s.Read(); }, &text), VisaErr::ConnectionLost);
    EXPECT_TRUE(text.contains(QStringLiteral("in the middle of a reply"))) << text.toStdString();
    EXPECT_TRUE(text.contains(socketName(server.port()))) << text.toStdString();
    // Losing the peer closes the session, and the same object can then be opened again without
    // setting its name anew.
    EXPECT_FALSE(s.IsOpen());

    s.Open();
    s.Write(QStringLiteral("AGAIN?"));
    EXPECT_EQ(s.Read(), QStringLiteral("ok\n"));
    // One connection before the cut and one after: reopening really connected again.
    EXPECT_EQ(server.connections(), 2);
}

TEST(VisaSocket, ClosedPortFailsFastAndNamesTheResource)
{
    VisaSession s;
    s.setRsrcName(socketName(closedPort()));
    s.setTimeout(2000);
    QString text;
    EXPECT_EQ(errorOf([&] { s.Open(); }, &text), VisaErr::ResourceNotFound);
    EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1"))) << text.toStdString();
    EXPECT_FALSE(s.IsOpen());
    // Writing on a session that failed to open is refused as an invalid object, not reported as an
    // I/O error.
    EXPECT_EQ(errorOf([&] { s.Write(QStringLiteral("*CLS")); }), VisaErr::InvalidObject);
}

TEST(VisaSocket, StatusByteWithoutSerialPollAsksStbAndRejectsNonNumbers)
{
    LoopbackScpiServer server([](const QByteArray& line) -> LoopbackScpiServer::Action {
        // Static so that the count lasts from one call of the handler to the next: the first
        // "*STB?" gets 36, the later ones text that is no number.
        static int n = 0;
        if (line == "*STB?")
            return {++n == 1 ? "36\n" : "garbage\n"};
        return {};
    });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.Open();
    // A raw socket has no serial poll, so the status byte is asked for with "*STB?" and the reply
    // read as a number.
    EXPECT_EQ(s.ReadSTB(), 36);
    EXPECT_EQ(errorOf([&] { s.ReadSTB(); }), VisaErr::Io);
}

TEST(VisaSocket, FlushDropsUnreadInput)
{
    LoopbackScpiServer server([](const QByteArray& line) -> LoopbackScpiServer::Action {
        return {line == "A?" ? "stale\nstale2\n" : "fresh\n"};
    });
    VisaSession s;
    s.setRsrcName(socketName(server.port()));
    s.Open();
    s.Write(QStringLiteral("A?"));
    EXPECT_EQ(s.Read(), QStringLiteral("stale\n"));
    // Gives the second line time to arrive, so that there is something for the flush to drop.
    usleep(50000);
    EXPECT_GT(s.AvailableNumber(), 0);
    s.Flush(VisaBuffer::IoInBuf, true);
    EXPECT_EQ(s.AvailableNumber(), 0);
    // Had "stale2" survived the flush, this query would read it in place of its own answer.
    s.Write(QStringLiteral("B?"));
    EXPECT_EQ(s.Read(), QStringLiteral("fresh\n"));
}

TEST(VisaScripted, MessagePiecesAreJoinedAndSerialPollIsUsed)
{
    // The fake records whole messages and answers from a table keyed by the message text. It holds
    // a single serial poll result, 4.
    auto fake = std::make_shared<ScriptedTransport>(VisaInterface::Gpib);
    fake->replies[QStringLiteral("*IDN?")] = QStringLiteral("HLXC KIV-74\n");
    fake->pollReplies = {4};
    VisaSession s;
    s.setRsrcName(QStringLiteral("GPIB0::5"));
    s.setTransport(fake);
    s.Open();
    s.RdWrt().SendEndEnable = false;
    s.Write(QStringLiteral("AB"));
    s.Write(QStringLiteral("CD"));
    // Nothing may reach the transport before the message is ended; the pieces are joined first and
    // go out as one write.
    EXPECT_TRUE(fake->writes.isEmpty());
    s.RdWrt().SendEndEnable = true;
    s.Write(QStringLiteral("EF"));
    s.Write(QStringLiteral("*IDN?"));
    EXPECT_EQ(fake->writes, (QStringList{QStringLiteral("ABCDEF"), QStringLiteral("*IDN?")}));
    EXPECT_EQ(s.Read(), QStringLiteral("HLXC KIV-74\n"));
    // This reply also ends in a newline, but here the read reports the transport's END as what
    // finished it.
    EXPECT_EQ(s.LastReadEnd(), VisaSession::ReadEnd::End);
    EXPECT_EQ(s.ReadSTB(), 4);
    // The only poll result is used up, so the next poll times out.
    EXPECT_EQ(errorOf([&] { s.ReadSTB(); }), VisaErr::Timeout);
}

TEST(VisaUnavailable, GpibWithoutLinuxGpibSaysSo)
{
    const QString old = GpibTransport::libraryName();
    // A library name that cannot be loaded gives the same failure on machines that do have
    // linux-gpib installed.
    GpibTransport::setLibraryName(QStringLiteral("libgpib-not-installed.so.0"));
    VisaSession s;
    s.setRsrcName(QStringLiteral("GPIB0::1"));
    QString text;
    EXPECT_EQ(errorOf([&] { s.Open(); }, &text), VisaErr::LibraryNotFound);
    EXPECT_TRUE(text.contains(QStringLiteral("GPIB is not available on this system"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("GPIB0::1"))) << text.toStdString();
    EXPECT_FALSE(s.IsOpen());
    GpibTransport::setLibraryName(old);
}

TEST(VisaUnavailable, AbsentUsbDeviceNamesTheResourceAndAPresentOneIsFound)
{
    // A made-up sysfs tree with one usbtmc device.
    const QString root = TestEnv::freshFolder(QStringLiteral("usbtmc"));
    QDir d(root);
    d.mkpath(QStringLiteral("devices/usb1/1-1/1-1:1.0"));
    d.mkpath(QStringLiteral("class"));
    // ASSERT_TRUE returns from this lambda only: a file that cannot be made marks the test failed,
    // but the test runs on.
    auto put = [&](const QString& rel, const QByteArray& text) {
        QFile f(root + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    put(QStringLiteral("devices/usb1/1-1/idVendor"), "1ab1\n");
    put(QStringLiteral("devices/usb1/1-1/idProduct"), "04ce\n");
    put(QStringLiteral("devices/usb1/1-1/serial"), "DS1ZA123\n");
    put(QStringLiteral("devices/usb1/1-1/1-1:1.0/bInterfaceNumber"), "00\n");
    d.mkpath(QStringLiteral("class/usbtmc0"));
    // As in the real sysfs, "device" links to the interface folder 1-1:1.0, while the vendor,
    // product and serial files lie one level up in 1-1.
    QFile::link(root + QStringLiteral("/devices/usb1/1-1/1-1:1.0"), root + QStringLiteral("/class/usbtmc0/device"));
    UsbTmcTransport::setRoots(root + QStringLiteral("/class"), root + QStringLiteral("/dev"));

    const VisaResource present = VisaResource::parse(QStringLiteral("USB0::0x1AB1::0x04CE::DS1ZA123::INSTR"));
    // The device path comes from the entry's name in the class folder; the made-up tree has no dev
    // folder at all.
    EXPECT_EQ(UsbTmcTransport::findDevice(present), root + QStringLiteral("/dev/usbtmc0"));
    EXPECT_EQ(UsbTmcTransport::findResources(), QStringList{QStringLiteral("USB0::0x1AB1::0x04CE::DS1ZA123::INSTR")});

    VisaSession s;
    // Vendor and product match the device in the tree and only the serial number differs, so a
    // match on the ids alone would fail here.
    s.setRsrcName(QStringLiteral("USB0::0x1AB1::0x04CE::OTHER::INSTR"));
    QString text;
    EXPECT_EQ(errorOf([&] { s.Open(); }, &text), VisaErr::ResourceNotFound);
    EXPECT_TRUE(text.contains(QStringLiteral("USB0::0x1AB1::0x04CE::OTHER::INSTR"))) << text.toStdString();
    // Back to the system's own folders, as the roots outlive this test.
    UsbTmcTransport::setRoots(QStringLiteral("/sys/class/usbmisc"), QStringLiteral("/dev"));
}

TEST(VisaUnavailable, AbsentSerialDeviceNamesTheDevice)
{
    VisaSession s;
    s.setRsrcName(QStringLiteral("ASRL/dev/no-such-tty::INSTR"));
    QString text;
    EXPECT_EQ(errorOf([&] { s.Open(); }, &text), VisaErr::ResourceNotFound);
    EXPECT_TRUE(text.contains(QStringLiteral("/dev/no-such-tty does not exist"))) << text.toStdString();
    // The interface type is known from the name even though the open failed.
    EXPECT_EQ(s.InterfaceType(), VisaInterface::Serial);
}

TEST(VisaUnavailable, Vxi11WithNothingListeningFailsWithinTheTimeout)
{
    VisaSession s;
    s.setRsrcName(QStringLiteral("TCPIP::127.0.0.1::inst0::INSTR"));
    s.setTimeout(2000);
    QString text;
    const long n = errorOf([&] { s.Open(); }, &text);
    // Which of the two errors comes depends on what the machine has on its loopback address;
    // either way the text must name the resource.
    EXPECT_TRUE(n == VisaErr::ResourceNotFound || n == VisaErr::Timeout) << n;
    EXPECT_TRUE(text.contains(QStringLiteral("TCPIP::127.0.0.1::inst0::INSTR"))) << text.toStdString();
}

TEST(VisaResources, AboutFacts)
{
    EXPECT_EQ(VisaSession::ResourceImplVersion(), 0x00500100u);
    EXPECT_FALSE(VisaSession::ResourceManufacturerName().isEmpty());
    // What this system lists are resource names a session opens.
    for (const QString& r : VisaSession::FindResource())
        EXPECT_TRUE(VisaResource::looksLikeVisaName(r)) << r.toStdString();

    // The patterns of FindResource: "?" one character, "*" any run, letter
    // case ignored; "?*", "*" and nothing list everything.
    const QStringList all = {"ASRL1::INSTR", "ASRL12::INSTR", "ASRL/dev/ttyUSB0::INSTR",
                             "USB0::0x1234::0x5678::SN1::INSTR"};
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        {"?*", all},
        {"*", all},
        {"", all},
        {"ASRL?*", {"ASRL1::INSTR", "ASRL12::INSTR", "ASRL/dev/ttyUSB0::INSTR"}},
        {"asrl?::instr", {"ASRL1::INSTR"}},
        {"ASRL??::INSTR", {"ASRL12::INSTR"}},
        {"*ttyUSB*", {"ASRL/dev/ttyUSB0::INSTR"}},
        {"USB?*INSTR", {"USB0::0x1234::0x5678::SN1::INSTR"}},
        {"GPIB?*", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisaSession::MatchResources(all, QString::fromLatin1(c.query)), c.expected) << c.query;
}
