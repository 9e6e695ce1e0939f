// A connect with no window: the engine opens its own link, reads the
// controller into a new cache, takes the front panel and polls the status
// until it disconnects; on the simulator, and on a loopback controller that
// goes silent or answers late.
#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "EngineConnect.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "LinkReader.h"
#include "VisaSession.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// An engine with a live session's reader, its connection and what its link
// sends.
struct WindowlessConnect {
    QTemporaryDir dir;
    ControllerEngine engine;
    EngineConnect connection{engine};
    QStringList sent;
    // The link's timeout, taken at each connect.
    int timeoutMs;

    explicit WindowlessConnect(int timeoutMs = 2000) : timeoutMs(timeoutMs)
    {
        auto r = std::make_unique<LinkReader>();
        r->lineSettings = [this](VisaSession& visa) { visa.setTimeout(this->timeoutMs); };
        QObject::connect(r.get(), &SessionReader::SentString, &engine, [this](const QString& t) { sent << t.trimmed(); });
        engine.setReader(std::move(r));
    }
    EngineConnect::Target target(const QString& resource) const
    {
        return {QStringLiteral("Kiv Cache.mdb"), dir.filePath(QStringLiteral("Kiv Cache.mdb")), resource, 0};
    }
    // The message of a connect that must fail.
    QString failedConnect(const QString& resource)
    {
        try {
            connection.Connect(target(resource));
        } catch (const KivError& e) {
            return e.description();
        }
        ADD_FAILURE() << "the connect did not fail";
        return {};
    }
    bool released() const
    {
        return !engine.connected() && !connection.pollArmed() && !engine.database().isOpen() &&
               !engine.reader()->mdb().isOpen();
    }
    std::string wire() const { return sent.join(" | ").toStdString(); }
};

} // namespace

// Whether a message of the wire starts with the command.
bool sentAs(const QString& message, const char* command) { return message.startsWith(QLatin1String(command)); }

TEST(EngineConnect, AConnectReadsThenTakesThePanelAndADisconnectGivesAllBack)
{
    WindowlessConnect c;
    const QString kiv74 = DemoControllers::file("KIV-74");
    c.connection.Connect(c.target(kiv74));

    ASSERT_TRUE(c.engine.connected());
    EXPECT_EQ(c.engine.identity().mModel, QStringLiteral("KIV-74"));
    EXPECT_EQ(c.engine.session().rsrcName, kiv74);
    ASSERT_TRUE(c.engine.database().isOpen());
    EXPECT_FALSE(c.engine.database().openTable(QStringLiteral("kFactors")).eof());
    // In a connect's order: the reads, the status reports enabled, the
    // calibration, the status asked for, and last the front panel taken.
    ASSERT_FALSE(c.sent.isEmpty());
    EXPECT_TRUE(sentAs(c.sent.first(), "*CLS")) << c.wire();
    const QStringList order{c.sent.filter(QStringLiteral(":STAT:OPER:ENAB 6144;*ESE 193")).value(0),
                            c.sent.filter(QStringLiteral(":CAL:KFACTORS")).value(0),
                            c.sent.filter(QStringLiteral(":OUTP?;")).value(0), c.sent.last()};
    EXPECT_TRUE(sentAs(order[0], ":STAT:OPER:ENAB 6144;*ESE 193;*STB?")) << c.wire();
    EXPECT_TRUE(c.sent.indexOf(order[0]) < c.sent.indexOf(order[1]) && c.sent.indexOf(order[1]) < c.sent.indexOf(order[2]))
        << c.wire();
    EXPECT_TRUE(sentAs(order[3], "*LLO")) << c.wire();
    EXPECT_TRUE(c.sent.filter(QStringLiteral(":OUTP 0")).isEmpty()) << c.wire();
    // The poll runs while connected.
    EXPECT_TRUE(c.connection.pollArmed());
    EXPECT_EQ(c.connection.pollTimer().interval(), 1000);

    // A disconnect gives the panel back and lets go of the link and cache;
    // connecting again works.
    c.sent.clear();
    c.connection.Disconnect();
    EXPECT_EQ(c.sent, QStringList{QStringLiteral("*GTL")});
    EXPECT_TRUE(c.released());
    c.connection.Connect(c.target(DemoControllers::file("KIV-7")));
    EXPECT_TRUE(c.engine.connected());
    EXPECT_EQ(c.engine.identity().mModel, QStringLiteral("KIV-7"));
    c.connection.Disconnect();
    EXPECT_TRUE(c.released());
}

TEST(EngineConnectOnLoopback, ASilentOrLateControllerFailsTheConnectOnceAndThePollRunsWhileConnected)
{
    LoopbackController ctl;
    WindowlessConnect c(500);

    // Silent or late: the first query fails the connect with a message
    // naming it, and nothing follows it (the panel was never taken, so
    // nothing gives it back).
    LoopbackController late;
    late.delayMs = 1500;
    ctl.silent = true;
    for (LoopbackController* failing : {&ctl, &late}) {
        c.sent.clear();
        const QString text = c.failedConnect(failing->resource());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Capture of KIV Identity failed.\r\nLast command = \"*CLS\"")))
            << qPrintable(text);
        EXPECT_EQ(c.sent.filter(QRegularExpression(QStringLiteral("^(\\*CLS;|\\*STB\\?$)"))), c.sent) << c.wire();
        EXPECT_TRUE(c.released());
    }

    // The controller answers again: the next connect reads it, with the
    // usual timeout (on a loaded machine a reply can take longer than the
    // short one that made the late controller fail).
    ctl.silent = false;
    c.timeoutMs = 5000;
    c.sent.clear();
    c.connection.Connect(c.target(ctl.resource()));
    ASSERT_TRUE(c.engine.connected());
    EXPECT_EQ(c.engine.identity().mModel, QStringLiteral("KIV-7"));
    EXPECT_TRUE(sentAs(c.sent.last(), "*LLO")) << c.wire();

    // The poll asks for the status byte on its own.
    auto polls = [&] { return ctl.server->lines().count("*STB?"); };
    const qsizetype polled = polls();
    EXPECT_TRUE(QTest::qWaitFor([&] { return polls() > polled; }, 10000));

    // The controller falls silent while connected: the disconnect still
    // ends at once, with the panel given back unasked.
    ctl.silent = true;
    c.sent.clear();
    c.connection.Disconnect();
    EXPECT_EQ(c.sent, QStringList{QStringLiteral("*GTL")});
    EXPECT_TRUE(c.released());
}
