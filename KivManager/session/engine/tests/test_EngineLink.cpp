// The engine's exchanges over a real controller session, without a window:
// the built-in simulator on the demo controllers, and the demo controller
// behind a loopback socket that answers late or goes silent.
#include "EngineOnLink.h"
#include "ControlSet.h"
#include "KivError.h"
#include "ProgramExchanges.h"
#include "SetupExchanges.h"
#include "StatusExchange.h"
#include "VisaErrors.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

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
    // The output on as the controller reports it; the span list as the
    // Setup page shows the controller's span.
    ASSERT_TRUE(e.keys().WriteOutput(true));
    e.engine.setup().setItems(2, {span}, 0);
    SetupExchanges setup(e.engine, &e.link);

    // The same span: nothing goes to the controller.
    e.sent.clear();
    EXPECT_EQ(setup.UpdateControl(":FREQ:SPAN," + span), QString());
    EXPECT_TRUE(e.sent.isEmpty()) << e.sent.join(" | ").toStdString();

    // Another span, the output wanted on: one message switches the output
    // off, writes the span and switches the output on last; then one
    // read-back, which the engine shows: the span the controller now holds,
    // its output on, the key no longer pending.
    const QString other = span == "500" ? "1000" : "500";
    QList<bool> pending;
    QObject::connect(&e.engine.frontPanel(), &FrontPanelState::outputPendingChanged, [&](bool p) { pending << p; });
    const QString exchanged = setup.UpdateControl(":FREQ:SPAN," + other + ";:OUTP,1");
    ASSERT_EQ(e.sent.size(), 2) << e.sent.join(" | ").toStdString();
    const QString& write = e.sent[0];
    EXPECT_LT(write.indexOf(":OUTP,0"), write.indexOf(":FREQ:SPAN," + other)) << write.toStdString();
    EXPECT_LT(write.indexOf(":FREQ:SPAN," + other), write.indexOf(":OUTP,1")) << write.toStdString();
    EXPECT_TRUE(e.sent[1].contains(":FREQ:SPAN?")) << e.sent[1].toStdString();
    EXPECT_TRUE(exchanged.startsWith(e.sent[1] + "\r\n")) << exchanged.toStdString();
    EXPECT_EQ(e.engine.setup().currentText(2), other);
    EXPECT_TRUE(e.engine.frontPanel().output());
    EXPECT_EQ(pending, QList<bool>({true, false}));
    EXPECT_EQ(e.ask(":FREQ:SPAN?").toDouble(), other.toDouble());
}

TEST(EngineOnSimulator, AProgramFieldChangeGoesInItsFormAndTheManualProgramsReadBackIsShown)
{
    EngineOnLink e(DemoControllers::file("KIV-74"));
    e.readIdentity();
    e.engine.identity().mExtendedQuery = e.engine.capabilities().extendedQuery;
    ProgramExchanges programs(e.engine, &e.link);
    const QString tail = "*OPC;*STB?;:STAT:OPER:COND?;*OPC?";

    // Program 1 runs; redefining one of its fields stops it (the executing
    // program reads 0) and nothing is read back.
    e.engine.status().execute(e.link, 1, false, true);
    ASSERT_EQ(e.engine.status().executingProgram, 1);
    e.sent.clear();
    EXPECT_TRUE(programs.ProgDefField(1, "FREQ", "60", QString()));
    EXPECT_EQ(e.sent.join(" | ").toStdString(), ":PROG:NAME 1;:PROG:DEF FREQ,60;*STB?");
    EXPECT_EQ(e.engine.status().executingProgram, 0);
    // While another program runs, the change leaves it alone.
    e.engine.status().executingProgram = 5;
    EXPECT_FALSE(programs.ProgDefField(1, "FREQ", "61", QString()));
    EXPECT_EQ(e.engine.status().executingProgram, 5);

    // P0: the extra control set goes first in the same message, its
    // read-back and the status come back in one reply; the engine shows
    // the read-back (the output on) and the window's hooks see it.
    struct Seen {
        QList<AppliedReply> shown;
        QStringList ramp;
    } seen;
    ProgramExchanges::Hooks hooks;
    hooks.shown = [&seen](const AppliedReply& r) { seen.shown << r; };
    hooks.rampCheck = [&seen](const QString& t) { seen.ramp << t; };
    e.sent.clear();
    EXPECT_TRUE(programs.ProgDefField(0, "FREQ", "55", ":OUTP,1", hooks));
    EXPECT_EQ(e.sent.join(" | "), ":OUTP,1;:SOUR:FREQ 55;:OUTP?;" + tail);
    ASSERT_EQ(seen.shown.size(), 1);
    EXPECT_EQ(seen.shown[0].output, std::optional<bool>(true));
    EXPECT_TRUE(e.engine.frontPanel().output());
    ASSERT_EQ(seen.ramp.size(), 1);
    EXPECT_EQ(seen.ramp[0].count(';'), 2) << seen.ramp[0].toStdString();
    EXPECT_EQ(e.engine.status().executingProgram, 0);
    EXPECT_EQ(e.ask(":SOUR:FREQ?").toDouble(), 55.0);

    // Without hooks the engine's status exchange checks the status; a P0
    // change without an extra list shows nothing.
    e.sent.clear();
    EXPECT_TRUE(programs.ProgDefField(0, "FREQ", "50", QString()));
    EXPECT_EQ(e.sent.join(" | "), ":SOUR:FREQ 50;" + tail);
    EXPECT_EQ(e.ask(":SOUR:FREQ?").toDouble(), 50.0);
}

TEST(EngineOnSimulator, AProgramValueThatIsNoNumberIsRefusedBeforeAnythingIsWritten)
{
    EngineOnLink e(DemoControllers::file("KIV-7"));
    e.readIdentity();
    ControllerEngine alone;
    struct Case {
        const char* name;
        ControllerEngine& engine;
        SessionLink* link;
        const char* value;
    };
    const Case cases[] = {
        {"separator", e.engine, &e.link, "60;:OUTP 1"},
        {"text", e.engine, &e.link, "abc"},
        {"no session, bad value", alone, nullptr, "abc"},
        {"no session", alone, nullptr, "60"},
    };
    for (const Case& c : cases) {
        e.sent.clear();
        EXPECT_THROW(ProgramExchanges(c.engine, c.link).ProgDefField(0, "FREQ", c.value, ":OUTP,1"), KivError)
            << c.name;
        EXPECT_TRUE(e.sent.isEmpty()) << c.name;
        EXPECT_FALSE(c.engine.frontPanel().output()) << c.name;
    }
}


TEST(EngineOnLoopback, ALateAnswerWithinTheTimeoutIsTakenASilentControllerIsAnErrorNotOff)
{
    LoopbackController controller;
    EngineOnLink e(controller.resource(), 1500);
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
    try {
        e.engine.status().update(e.link, true);
        ADD_FAILURE() << "a silent controller gave a status";
    } catch (const KivError& err) {
        EXPECT_EQ(err.number(), VisaErr::Timeout) << err.what();
    }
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

TEST(EngineOnLoopback, AManualProgramChangeASilentControllerDoesNotAnswerShowsNothing)
{
    LoopbackController controller;
    EngineOnLink e(controller.resource(), 1500);
    e.readIdentity();
    e.engine.identity().mExtendedQuery = true;
    e.engine.status().executingProgram = 2;
    controller.silent = true;
    e.sent.clear();
    bool shown = false;
    ProgramExchanges::Hooks hooks;
    hooks.shown = [&shown](const AppliedReply&) { shown = true; };
    try {
        ProgramExchanges(e.engine, &e.link).ProgDefField(0, "FREQ", "55", ":OUTP,1", hooks);
        ADD_FAILURE() << "a silent controller answered";
    } catch (const KivError& err) {
        EXPECT_EQ(err.number(), VisaErr::Timeout) << err.what();
    }
    // The message went; nothing came back, so nothing is shown and the
    // executing program is what the controller last said.
    ASSERT_FALSE(e.sent.isEmpty());
    EXPECT_TRUE(e.sent[0].startsWith(":OUTP,1;:SOUR:FREQ 55;")) << e.sent[0].toStdString();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(e.engine.frontPanel().output());
    EXPECT_EQ(e.engine.status().executingProgram, 2);
}
