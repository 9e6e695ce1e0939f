// VISA steps on a session of their own: the step's attributes become the
// session's settings, the exchange reaches an instrument on a loopback
// socket and on a serial line (a pseudo-terminal pair), and every failure
// reads "Update VISA failed", a line break and the cause, with the session
// closed after it.
#include "LoopbackScpiServer.h"
#include "PtyResponder.h"
#include "ScriptedTransport.h"
#include "VisaErrors.h"
#include "VisaSession.h"
#include "VisaSteps.h"

#include "KivError.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Action = LoopbackScpiServer::Action;

// A step's text from its pairs ("Name", "value", ...), as a file holds it.
QString stepText(const QStringList& pairs)
{
    return pairs.join(QLatin1Char(','));
}

// An instrument that names itself and answers nothing else.
Action identify(const QByteArray& line)
{
    Action a;
    if (line.trimmed() == "*IDN?")
        a.reply = "Loopback,Instrument,0,1.0\n";
    return a;
}

// The description of the KivError that `run` throws, "" when it throws none.
template<class F>
QString failureOf(F&& run, long* number = nullptr)
{
    try {
        run();
    } catch (const KivError& e) {
        if (number)
            *number = e.number();
        EXPECT_TRUE(e.source().isEmpty()) << e.source().toStdString();
        return e.description();
    }
    return QString();
}

TEST(VisaSteps, TheAttributesBecomeTheSessionsSettings)
{
    VisaSession visa;
    // Every attribute left to its default.
    VisaSteps::Configure(visa, QString());
    EXPECT_EQ(visa.Asrl().BaudRate, 19200);
    EXPECT_EQ(visa.Asrl().DataBits, 8);
    EXPECT_EQ(visa.Asrl().Parity, 0);
    EXPECT_EQ(visa.Asrl().StopBits, 20);
    EXPECT_EQ(visa.Asrl().FlowControl, 0);
    EXPECT_EQ(visa.Asrl().EndInProtocol, 2);
    EXPECT_EQ(visa.Asrl().EndOutProtocol, 2);
    EXPECT_EQ(visa.Asrl().XOnCharacter, 17);
    EXPECT_EQ(visa.Asrl().XOffCharacter, 19);
    EXPECT_TRUE(visa.RdWrt().TerminationCharacterEnabled);
    EXPECT_EQ(visa.RdWrt().TerminationCharacter, 10);
    EXPECT_TRUE(visa.RdWrt().SendEndEnable);
    EXPECT_FALSE(visa.RdWrt().SuppressEndEnable);
    EXPECT_EQ(visa.RdWrt().DefaultBufferSize, 8192);
    EXPECT_EQ(visa.Timeout(), 5000);
    EXPECT_EQ(visa.RsrcName(), QStringLiteral("GPIB::1::INSTR"));

    // Every one of them chosen otherwise.
    visa.RdWrt().DefaultBufferSize = 16;
    VisaSteps::Configure(visa, stepText({"Interface", "SERIAL", "Port Number", "3", "Baud Rate", "115200",
                                         "Data Bits", "7", "Parity", "Mark", "Stop Bits", "1.5", "Flow Control",
                                         "Hardware (RTS/CTS)", "End In Protocol", "None", "End Out Protocol",
                                         "Last Bit", "Xon Char", "1", "Xoff Char", "2", "Timeout (msec)", "250",
                                         "Termination Char", "", "Send END (Write)", "No", "Suppress END (Read)",
                                         "Yes"}));
    EXPECT_EQ(visa.Asrl().BaudRate, 115200);
    EXPECT_EQ(visa.Asrl().DataBits, 7);
    EXPECT_EQ(visa.Asrl().Parity, 3);
    EXPECT_EQ(visa.Asrl().StopBits, 15);
    EXPECT_EQ(visa.Asrl().FlowControl, 2);
    EXPECT_EQ(visa.Asrl().EndInProtocol, 0);
    EXPECT_EQ(visa.Asrl().EndOutProtocol, 1);
    EXPECT_EQ(visa.Asrl().XOnCharacter, 1);
    EXPECT_EQ(visa.Asrl().XOffCharacter, 2);
    EXPECT_FALSE(visa.RdWrt().TerminationCharacterEnabled);
    EXPECT_FALSE(visa.RdWrt().SendEndEnable);
    EXPECT_TRUE(visa.RdWrt().SuppressEndEnable);
    EXPECT_EQ(visa.RdWrt().DefaultBufferSize, 8192);
    EXPECT_EQ(visa.Timeout(), 250);
    EXPECT_EQ(visa.RsrcName(), QStringLiteral("ASRL3::INSTR"));
}

TEST(VisaSteps, TheResourceIsTheOneTheAttributesBuildWithASocketTakenAsIs)
{
    const struct {
        const char* text;
        const char* resource;
    } cases[] = {
        {"Interface,TCPIP,Host Address,127.0.0.1,LAN Device Name,5025::SOCKET", "TCPIP0::127.0.0.1::5025::SOCKET"},
        {"Interface,TCPIP,Host Address,10.0.0.2,LAN Device Name,inst0", "TCPIP0::10.0.0.2::inst0::INSTR"},
        {"Interface,GPIB,GPIB Board,0,Primary Address,5,Secondary Address,2", "GPIB0::5::2::INSTR"},
        {"Interface,ALIAS,Alias Name,TCPIP::host::7::SOCKET", "TCPIP::host::7::SOCKET"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VisaSteps::StepResource(QString::fromLatin1(c.text)), QString::fromLatin1(c.resource)) << c.text;
}

// A step writes its command, reads the reply when asked to, and closes;
// without a command and a read it only opens and closes the resource.
TEST(VisaSteps, AStepAsksAnInstrumentOnALoopbackSocket)
{
    LoopbackScpiServer server(identify);
    const QString at = QStringLiteral("Interface,TCPIP,Host Address,127.0.0.1,LAN Device Name,%1::SOCKET,"
                                      "Timeout (msec),5000")
                           .arg(server.port());
    VisaSession visa;
    EXPECT_EQ(VisaSteps::RunVisaStep(visa, at + QStringLiteral(",Command,*IDN?,Response,Read")),
              QStringLiteral("Loopback,Instrument,0,1.0\n"));
    EXPECT_FALSE(visa.IsOpen());
    EXPECT_EQ(VisaSteps::RunVisaStep(visa, at + QStringLiteral(",Command,,Response,None")), QString());
    EXPECT_FALSE(visa.IsOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connections() == 2; }, 5000));
    EXPECT_EQ(server.lines(), (QList<QByteArray>{"*IDN?"}));
}

TEST(VisaSteps, AStepAsksAnInstrumentOnASerialLine)
{
    PtyResponder pty(identify);
    if (!pty.ok)
        GTEST_SKIP() << "socat is not installed";
    VisaSession visa;
    // The port is a device path where a file gives one. (A pseudo-terminal
    // takes no parity.)
    const QString text = stepText({"Interface", "SERIAL", "Port Number", pty.port, "Baud Rate", "9600",
                                   "Stop Bits", "1", "Flow Control", "Xon Xoff", "Xon Char", "21", "Xoff Char",
                                   "23", "Command", "*IDN?", "Response", "Read"});
    EXPECT_EQ(VisaSteps::RunVisaStep(visa, text), QStringLiteral("Loopback,Instrument,0,1.0\n"));
    EXPECT_FALSE(visa.IsOpen());
    EXPECT_EQ(pty.lines(), (QList<QByteArray>{"*IDN?"}));
}

// Every failure names the cause after "Update VISA failed" and a line
// break, and leaves the session closed.
TEST(VisaSteps, EveryFailureSaysUpdateVisaFailedAndTheCause)
{
    // A port on which nothing listens: a server that has gone.
    int closedPort = 0;
    {
        LoopbackScpiServer gone(identify);
        closedPort = gone.port();
    }
    const struct {
        QString text;
        long number;
        const char* cause;
    } cases[] = {
        {QStringLiteral("Interface,TCPIP,Host Address,127.0.0.1,LAN Device Name,%1::SOCKET,Timeout (msec),3000")
             .arg(closedPort),
         VisaErr::ResourceNotFound, "127.0.0.1"},
        {QStringLiteral("Interface,GPIB-VXI,Chassis,0,Logical Address,8"), VisaErr::NotSupported,
         "GPIB-VXI resources are not available on this system."},
        {QStringLiteral("Interface,VXI,VXI Address,3"), VisaErr::NotSupported,
         "VXI resources are not available on this system."},
        {QStringLiteral("Interface,RSIB,Remote Host,10.0.0.5"), VisaErr::NotSupported,
         "RSIB resources are not available on this system."},
        {QStringLiteral("Interface,TCPIP,Parity,Sometimes"), VisaErr::InvalidSetup,
         "\"Parity\" cannot be \"Sometimes\""},
        {QStringLiteral("Interface,TCPIP,Timeout (msec),soon"), VisaErr::InvalidSetup,
         "\"Timeout (msec)\" cannot be \"soon\""},
        {QStringLiteral("Interface,TCPIP,Termination Char,LF"), VisaErr::InvalidSetup,
         "\"Termination Char\" cannot be \"LF\""},
        {QStringLiteral("Interface,SERIAL,Port Number,/nonexistent/tty,End Out Protocol,Break"), VisaErr::NotSupported,
         "break"},
    };
    for (const auto& c : cases) {
        VisaSession visa;
        long number = 0;
        const QString text = failureOf([&] { VisaSteps::RunVisaStep(visa, c.text); }, &number);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Update VISA failed\r\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.cause))) << text.toStdString();
        EXPECT_EQ(number, c.number) << text.toStdString();
        EXPECT_FALSE(visa.IsOpen());
    }
}

// A read that gets no reply fails after the step's timeout, with the
// session's timeout text as the cause; a cause's double line feeds become
// CR LF.
TEST(VisaSteps, AReadWithoutReplyFailsWithTheTimeoutAndTheCauseKeepsItsLines)
{
    VisaSession visa;
    auto instrument = std::make_shared<ScriptedTransport>();
    visa.setTransport(instrument);
    long number = 0;
    const QString text = failureOf(
        [&] { VisaSteps::RunVisaStep(visa, QStringLiteral("Timeout (msec),100,Command,MEAS?,Response,Read")); },
        &number);
    EXPECT_EQ(text, QStringLiteral("Update VISA failed\r\n") + VisaErr::timeoutText());
    EXPECT_EQ(number, VisaErr::Timeout);
    EXPECT_EQ(instrument->writes, QStringList{QStringLiteral("MEAS?")});
    EXPECT_EQ(instrument->readTimeouts, QList<int>{100});
    EXPECT_FALSE(visa.IsOpen());

    instrument->failOpen = QStringLiteral("first line\n\nsecond line");
    EXPECT_EQ(failureOf([&] { VisaSteps::RunVisaStep(visa, QStringLiteral("Command,X")); }),
              QStringLiteral("Update VISA failed\r\nfirst line\r\nsecond line"));
}

// The instrument's END ends a read unless the step suppresses it: then the
// read goes on to the termination character.
TEST(VisaSteps, SuppressEndReadsOnToTheTerminationCharacter)
{
    // The reply comes in two messages, each with END.
    const auto read = [](const char* suppress) {
        VisaSession visa;
        auto instrument = std::make_shared<ScriptedTransport>();
        visa.setTransport(instrument);
        instrument->onMessage = [&](const QString&) {
            instrument->queueReply(QStringLiteral("1,"));
            instrument->queueReply(QStringLiteral("2\n"));
        };
        return VisaSteps::RunVisaStep(
            visa, QStringLiteral("Command,READ?,Response,Read,Termination Char,10,Suppress END (Read),")
                      + QString::fromLatin1(suppress));
    };
    EXPECT_EQ(read("No"), QStringLiteral("1,"));
    EXPECT_EQ(read("Yes"), QStringLiteral("1,2\n"));
}

} // namespace
