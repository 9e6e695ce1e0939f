// The engine's exchanges over a real controller session, without a window:
// the built-in simulator on the demo controllers, and the demo controller
// behind a loopback socket that answers late or goes silent.
#include "ControllerEngine.h"
#include "ControlSet.h"
#include "DemoControllers.h"
#include "FrontPanelExchanges.h"
#include "Identity.h"
#include "KivError.h"
#include "KivSessionLink.h"
#include "LoopbackScpiServer.h"
#include "ReplyParsing.h"
#include "SimController.h"
#include "SimStore.h"
#include "StatusExchange.h"
#include "VisaErrors.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// An engine over a controller session; the keys it shows are the status
// exchange's.
struct EngineOnLink {
    VisaSession visa;
    clsKiv kiv;
    KivSessionLink link{kiv};
    ControllerEngine engine;
    QStringList sent;

    explicit EngineOnLink(const QString& resource, int timeoutMs = 2000)
    {
        kiv.Init(&visa);
        kiv.rsrcName(resource);
        visa.setTimeout(timeoutMs);
        kiv.OpenRsrc();
        QObject::connect(&kiv, &clsKiv::SentString, &engine, [this](const QString& t) { sent << t; });
        // The status exchange shows in the engine's own state.
        engine.setLink(&link);
    }
    // The identity as a connect reads it.
    void readIdentity()
    {
        link.Wr("*IDN?");
        ControllerIdentity& id = engine.identity();
        id.mIdn = link.Rd().trimmed();
        ParseIDN(QString(id.mIdn).replace(',', ' '), id.mModel, id.mFirmwareRev, id.mAssembly, id.mMOD);
        id.mModel = NormalizeModelName(id.mModel);
    }
    // The front-panel keys' exchanges over this link.
    FrontPanelExchanges keys() { return FrontPanelExchanges(engine, &link); }
    QString ask(const QString& query)
    {
        link.Wr(query);
        return link.Rd().trimmed();
    }
};

} // namespace

TEST(EngineOnSimulator, ConnectReadsTheIdentityAndTheStatusShowsTheKeys)
{
    struct Case { const char* model; bool small; };
    for (const Case c : {Case{"KIV-7", true}, Case{"KIV-74", false}}) {
        EngineOnLink e(DemoControllers::file(c.model));
        e.readIdentity();
        EXPECT_EQ(e.engine.identity().mModel, c.model);
        EXPECT_EQ(e.engine.capabilities().smallFamily, c.small) << c.model;
        const bool extended = e.engine.capabilities().extendedQuery;
        ASSERT_TRUE(extended) << c.model;

        e.ask(":OUTP 1;:OUTP?");
        e.engine.status().update(e.link, extended);
        EXPECT_TRUE(e.engine.frontPanel().output()) << c.model;
        EXPECT_FALSE(e.engine.frontPanel().outputPending());
        EXPECT_EQ(e.engine.status().executingProgram, 0) << c.model;
        e.link.Wr(":OUTP 0");
        e.engine.status().update(e.link, extended);
        EXPECT_FALSE(e.engine.frontPanel().output()) << c.model;
    }
}

TEST(EngineOnSimulator, ExecuteRunsTheProgramWithTheOutputOnInOneMessage)
{
    EngineOnLink e(DemoControllers::file("KIV-7"));
    e.readIdentity();
    QList<bool> pending;
    QObject::connect(&e.engine.frontPanel(), &FrontPanelState::outputPendingChanged, &e.engine,
                     [&pending](bool p) { pending << p; });
    e.sent.clear();
    e.engine.status().execute(e.link, 1, true, true);
    // Selected, executed and switched on in one message that asks for the
    // status too; then the working copy is read.
    ASSERT_EQ(e.sent.size(), 2) << e.sent.join(" | ").toStdString();
    EXPECT_TRUE(e.sent[0].startsWith(":PROG:NAME 1;:PROG:EXEC;:OUTP 1;:OUTP?;")) << e.sent[0].toStdString();
    EXPECT_EQ(e.sent[1], ":PROG:NAME 0;:PROG:DEF?");
    // The output was pending while the controller had not said.
    EXPECT_EQ(pending, QList<bool>({true, false}));
    EXPECT_EQ(e.engine.status().executingProgram, 1);
    EXPECT_TRUE(e.engine.frontPanel().output());
    EXPECT_EQ(e.ask(":PROG:EXEC?"), "1");
    EXPECT_EQ(e.ask(":OUTP?"), "1");
}

TEST(EngineOnSimulator, TheFrontPanelKeysSendTheirCommandsAndShowWhatTheControllerReports)
{
    for (const char* model : {"KIV-7", "KIV-74"}) {
        EngineOnLink e(DemoControllers::file(model));
        e.readIdentity();
        // As the connect finds it in the controller's Info.
        const bool extended = e.engine.identity().mExtendedQuery = e.engine.capabilities().extendedQuery;
        struct Step {
            const char* name;
            std::function<void()> run;
            QStringList sent;
        };
        const Step steps[] = {
            {"output on", [&] { EXPECT_TRUE(e.keys().WriteOutput(true)); }, {":OUTP 1;*STB?", ":OUTP?"}},
            {"status", [&] { e.keys().UpdateStatus(); }, {StatusExchange::updateMessage(extended)}},
            {"output off", [&] { EXPECT_FALSE(e.keys().WriteOutput(false)); }, {":OUTP 0;*STB?", ":OUTP?"}},
            {"lock out", [&] { e.keys().WriteLockKey(false); }, {"*LLO;*STB?"}},
            {"local", [&] { e.keys().WriteLockKey(true); }, {"*GTL;*STB?"}},
            {"beep", [&] { e.keys().Beep(); }, {":SYST:BEEP;*STB?"}},
            {"transient reset", [&] { e.keys().ResetTransient(); }, {":PROG:NAME 0;:PROG:EXEC:TRANS:RESET;*STB?"}},
            {"fast status", [&] { e.keys().FastStatus(); }, {"*STB?"}},
        };
        QList<bool> shown;
        QObject::connect(&e.engine.frontPanel(), &FrontPanelState::changed, &e.engine,
                         [&shown](FrontPanelState::Key key, bool on) {
                             if (key == FrontPanelState::Output)
                                 shown << on;
                         });
        for (const Step& s : steps) {
            e.sent.clear();
            s.run();
            EXPECT_EQ(e.sent, s.sent) << model << " " << s.name << ": " << e.sent.join(" | ").toStdString();
        }
        // The OUTPUT key showed on, then off: what the controller reported.
        EXPECT_EQ(shown, QList<bool>({true, false})) << model;
        EXPECT_EQ(e.ask(":OUTP?"), "0");
        EXPECT_FALSE(e.keys().PowerOnEvent()) << model;
    }
}

TEST(EngineOnSimulator, AControlSetWritesOnlyWhatChangesAndTheReadBackIsTheControllers)
{
    EngineOnLink e(DemoControllers::file("KIV-74"));
    e.readIdentity();
    const QString span = e.ask(":FREQ:SPAN?");
    ControlSettings now;
    now.outputOn = true;
    now.frequencySpan = span;
    now.largeFamily = e.engine.capabilities().largeFamily;
    // The same span: nothing to write.
    EXPECT_TRUE(PlanControlSet(":FREQ:SPAN," + span, now).writeList.isEmpty());
    // Another span goes with the output off around it, and is read back.
    const QString other = span == "500" ? "1000" : "500";
    const ControlPlan plan = PlanControlSet(":FREQ:SPAN," + other, now);
    ASSERT_TRUE(plan.switchesOutput()) << plan.writeList.toStdString();
    e.link.Wr(plan.writeList);
    e.link.Wr(plan.queryList);
    const QString reply = e.link.Rd();
    EXPECT_TRUE(reply.contains(other)) << reply.toStdString() << " for " << plan.queryList.toStdString();
    EXPECT_EQ(e.ask(":FREQ:SPAN?").toDouble(), other.toDouble());
}

namespace {
// The demo KIV-7 behind a loopback socket, answering late or not at all.
struct LoopbackController {
    SimController sim;
    std::mutex mutex;
    std::atomic<bool> silent{false};
    std::atomic<int> delayMs{0};
    std::unique_ptr<LoopbackScpiServer> server;
    LoopbackController()
    {
        sim.beep = [] {};
        sim.open(DemoControllers::store("KIV-7"));
        server = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (silent)
                return a;
            std::lock_guard lock(mutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            a.delayMs = delayMs;
            return a;
        });
    }
    QString resource() const { return QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port()); }
};
} // namespace

TEST(EngineOnLoopback, ALateAnswerWithinTheTimeoutIsTakenASilentControllerIsAnErrorNotOff)
{
    LoopbackController controller;
    const int timeout = 1500;
    EngineOnLink e(controller.resource(), timeout);
    e.readIdentity();
    EXPECT_EQ(e.engine.identity().mModel, "KIV-7");
    e.link.Wr(":OUTP 1");

    // Late: every reply starts 300 ms after its command.
    controller.delayMs = 300;
    e.engine.status().update(e.link, true);
    EXPECT_TRUE(e.engine.frontPanel().output());

    // Silent: the exchange fails once, with the link's timeout; the key
    // keeps what the controller last said, never "off".
    controller.delayMs = 0;
    controller.silent = true;
    QElapsedTimer t;
    t.start();
    try {
        e.engine.status().update(e.link, true);
        ADD_FAILURE() << "a silent controller gave a status";
    } catch (const KivError& err) {
        EXPECT_EQ(err.number(), VisaErr::Timeout) << err.what();
    }
    EXPECT_LT(t.elapsed(), 3 * timeout + 5000);
    EXPECT_TRUE(e.link.silent());
    EXPECT_TRUE(e.engine.frontPanel().output());

    // It answers again: the next exchange reads the state.
    controller.silent = false;
    QDeadlineTimer deadline(10000);
    bool read = false;
    while (!read && !deadline.hasExpired()) {
        try {
            read = StatusExchange::readOutput(e.link);
        } catch (const KivError&) {
        }
    }
    EXPECT_TRUE(read);
}

TEST(EngineOnLoopback, AnOutputOffTheControllerDoesNotAnswerLeavesTheKeyOnWithoutAskingAgain)
{
    LoopbackController controller;
    const int timeout = 1500;
    EngineOnLink e(controller.resource(), timeout);
    e.readIdentity();
    ASSERT_TRUE(e.keys().WriteOutput(true));

    controller.silent = true;
    e.sent.clear();
    try {
        e.keys().WriteOutput(false);
        ADD_FAILURE() << "a silent controller switched the output";
    } catch (const KivError& err) {
        EXPECT_EQ(err.number(), VisaErr::Timeout) << err.what();
    }
    // One timeout for the action: the off was sent, the output was not
    // asked for after it, and the key shows the output may be on.
    ASSERT_FALSE(e.sent.isEmpty());
    EXPECT_EQ(e.sent.first(), ":OUTP 0;*STB?");
    EXPECT_FALSE(e.sent.contains(":OUTP?")) << e.sent.join(" | ").toStdString();
    EXPECT_TRUE(e.engine.frontPanel().output());

    // Without a session there is nothing to write to.
    ControllerEngine alone;
    EXPECT_THROW(FrontPanelExchanges(alone).Beep(), KivError);
}
