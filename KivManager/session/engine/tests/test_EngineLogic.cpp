// The engine's exchange rules without a controller: control-set planning,
// the status exchange over a recording link and the composition of
// reported errors.
#include "ControlSet.h"
#include "ControllerEngine.h"
#include "Database.h"
#include "FrontPanelExchanges.h"
#include "FakeLink.h"
#include "KivError.h"
#include "ProgramValues.h"
#include "SessionErrors.h"
#include "SetupExchanges.h"
#include "StatusExchange.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// State that a control set is planned against. The defaults decide which cases count as no change:
// span "300", impedance "0.10" and impedance switched off. Changing one of them here alters the
// expected lists in the plan tests below.
ControlSettings settings(bool outputOn, const QString& span = "300", bool large = false)
{
    ControlSettings s;
    s.outputOn = outputOn;
    s.frequencySpan = span;
    s.impedanceOn = false;
    s.impedance = "0.10";
    // Decides whether an impedance change has to go with the output off: with the output on,
    // ":IMPED,0.2" is written alone for false, and after ":OUTP,0" for true.
    s.largeFamily = large;
    return s;
}

} // namespace

// Each case plans one requested set against a known state and compares the two lists that come
// out. The write list holds the commands in sending order, the query list what is read back
// afterwards. An empty write list goes with an empty query list, so a request that changes nothing
// causes no exchange.
TEST(ControlSetPlan, WritesWhatChangesWithTheOutputOffAroundIt)
{
    struct Case {
        const char* set;
        ControlSettings now;
        const char* write;
        const char* query;
    };
    // The query list names each written header once, with its value replaced by a question mark,
    // and ends with ":OUTP?". The output itself is not listed twice: ":OUTP,0" alone gives just
    // ":OUTP?", while ":FREQ:SPAN,600" gives ":FREQ:SPAN?;:OUTP?".
    const Case cases[] = {
        // A span change goes with the output off first and on last.
        {":OUTP,1;:FREQ:SPAN,1200", settings(true), ":OUTP,0;:FREQ:SPAN,1200;:OUTP,1", ":FREQ:SPAN?;:OUTP?"},
        // The output off already: nothing at all.
        {":OUTP,0", settings(false), "", ""},
        {":OUTP,0", settings(true), ":OUTP,0", ":OUTP?"},
        {":OUTP,1", settings(false), ":OUTP,1", ":OUTP?"},
        // On already: nothing to write.
        {":OUTP,1", settings(true), "", ""},
        // An unchanged span writes nothing.
        {":FREQ:SPAN,300", settings(true), "", ""},
        // The span changes with the output off: it stays off unless asked.
        {":FREQ:SPAN,600", settings(true), ":OUTP,0;:FREQ:SPAN,600", ":FREQ:SPAN?;:OUTP?"},
        {":FREQ:SPAN,600", settings(false), ":FREQ:SPAN,600", ":FREQ:SPAN?;:OUTP?"},
        // The impedance needs the output off only on the large family.
        {":IMPED,0.2", settings(true, "300", false), ":IMPED,0.2", ":IMPED?;:OUTP?"},
        {":IMPED,0.2", settings(true, "300", true), ":OUTP,0;:IMPED,0.2", ":IMPED?;:OUTP?"},
        {":IMPED,0.10", settings(true, "300", true), "", ""},
        {":IMPED:STAT,0", settings(true), "", ""},
        {":IMPED:STAT,1", settings(false), ":IMPED:STAT,1", ":IMPED:STAT?;:OUTP?"},
        // A header named twice is queried once; a beep is not queried.
        {":VOLT,5;:VOLT,6;:SYST:BEEP", settings(false), ":VOLT,5;:VOLT,6;:SYST:BEEP", ":VOLT?;:OUTP?"},
    };
    for (const Case& c : cases) {
        const ControlPlan plan = PlanControlSet(c.set, c.now);
        EXPECT_EQ(plan.writeList, c.write) << c.set;
        EXPECT_EQ(plan.queryList, c.query) << c.set;
        // The expected flag is derived from the expected write list, so an output command the plan
        // adds itself counts too: ":FREQ:SPAN,600" with the output on switches it off and must
        // report true.
        EXPECT_EQ(plan.switchesOutput(), QString(c.write).contains(":OUTP,")) << c.set;
    }
}

// The plan carries the lock key's state after the set: *GTL gives true and *LLO gives false, so
// "locked" is true while the front panel is in local control. Each call starts from the opposite
// state, which shows that the command made the change.
TEST(ControlSetPlan, LockCommandsSetTheLockKeysState)
{
    ControlSettings now = settings(false);
    now.locked = false;
    EXPECT_TRUE(PlanControlSet("*GTL", now).locked);
    now.locked = true;
    EXPECT_FALSE(PlanControlSet("*LLO", now).locked);
    // Without a lock command the state passed in comes through as it was, here true.
    EXPECT_TRUE(PlanControlSet(":VOLT,5", now).locked);
    EXPECT_EQ(PlanControlSet("*LLO", now).writeList, "*LLO");
}

// Surrounding blanks and a plus sign are accepted, but the whole text has to be one integer.
// Reading just the leading digits would turn "1x" into 1, and treating failures as 0 would make a
// garbled output reply look like "off".
TEST(ControlSetPlan, ReplyNumbersAreReadStrictly)
{
    EXPECT_EQ(ReplyInt(" 1 "), 1);
    EXPECT_EQ(ReplyInt("+1024"), 1024);
    for (const char* bad : {"", "x", "1x", "HLXC KIV-5 v4.40", "1.5e99"})
        EXPECT_THROW(ReplyInt(bad), KivError) << bad;
}

namespace {

// A status exchange over a recording link, built anew for each test. The three lists keep every
// call of the display hooks in order, so a test can check that a hook ran, how often, and that it
// did not run at all.
struct StatusFixture : ::testing::Test {
    FakeLink link;
    StatusExchange status;
    QList<bool> outputs;
    QList<std::pair<bool, bool>> transients;
    QList<bool> pending;

    void SetUp() override
    {
        status.showOutput = [this](bool on) { outputs << on; };
        status.showTransient = [this](bool running, bool soft) { transients << std::make_pair(running, soft); };
        status.showOutputPending = [this](bool p) { pending << p; };
    }
};

} // namespace

TEST_F(StatusFixture, UpdateReadsOutputProgramStatusByteAndRamp)
{
    // The reply's fields follow the queries in the message: output 1, executing program 3, status
    // byte 4, operation condition 1024, *OPC? 0. *OPC has no question mark and so takes no field.
    link.replies.push_back("1;3;4;1024;0");
    status.update(link, true);
    EXPECT_EQ(link.written, QStringList({":STAT:OPER:ENAB 6144;*ESE 193;:OUTP?;:PROG:EXEC?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?"}));
    EXPECT_EQ(outputs, QList<bool>({true}));
    EXPECT_EQ(status.executingProgram, 3);
    EXPECT_EQ(link.interpreted, QList<int>({4}));
    EXPECT_EQ(transients, (QList<std::pair<bool, bool>>{{true, true}}));
    EXPECT_TRUE(status.softStart);
    EXPECT_EQ(status.programPanelText(true), "PROGRAM 3");

    // Operations complete: the transient is over, even with the ramp bit.
    link.replies.push_back("0;0;0;1024;1");
    // The condition is 1024 as before and only the last field differs: *OPC? now answers 1, which
    // alone turns the transient from (true, true) into (false, false).
    status.update(link, true);
    EXPECT_FALSE(status.softStart);
    EXPECT_EQ(transients.last(), std::make_pair(false, false));
    EXPECT_EQ(status.programPanelText(true), "MANUAL MODE");
    EXPECT_TRUE(status.programPanelActive(true));

    // Without the extended query there is no program field.
    link.written.clear();
    // One field fewer, since the program is not asked for: output 0, status byte 0, condition 0,
    // complete 1. The flag passed to update() must therefore match the reply's layout, or the
    // fields after the output are read in the wrong places.
    link.replies.push_back("0;0;0;1");
    status.update(link, false);
    EXPECT_FALSE(link.written.first().contains(":PROG:EXEC?"));
    EXPECT_EQ(status.programPanelText(false), "");
    EXPECT_FALSE(status.programPanelActive(false));
}

TEST_F(StatusFixture, AGarbledReplyIsAnErrorNotAnOutputOff)
{
    // Covers a foreign text, a bad last field after good ones, a reply one field short of the four
    // expected, and an empty reply. An output that was read properly may already have been shown
    // as on, so the check below is only that "off" was not shown.
    for (const char* reply : {"HLXC KIV-5 v4.40", "1;0;0;x", "1;0;0", ""}) {
        outputs.clear();
        transients.clear();
        link.replies.push_back(reply);
        EXPECT_THROW(status.update(link, false), KivError) << reply;
        EXPECT_FALSE(outputs.contains(false)) << reply;
        EXPECT_TRUE(transients.isEmpty()) << reply;
    }
    // A silent controller: the read's failure goes to the caller.
    EXPECT_THROW(status.update(link, false), KivError);
}

TEST_F(StatusFixture, ExecuteSwitchesTheOutputOnWithTheProgramWhenAsked)
{
    // Two exchanges, so two replies in this order: the status (output 1, status byte 0, condition
    // 1, complete 1), then the definition of program 0, which execute() returns unchanged.
    link.replies.push_back("1;0;1;1");
    link.replies.push_back("FREQ,60,VOLT,120");
    const QString def = status.execute(link, 5, true, false);
    ASSERT_EQ(link.written.size(), 2);
    EXPECT_EQ(link.written[0], ":PROG:NAME 5;:PROG:EXEC;:OUTP 1;:OUTP?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
    EXPECT_EQ(link.written[1], ":PROG:NAME 0;:PROG:DEF?");
    EXPECT_EQ(def, "FREQ,60,VOLT,120");
    EXPECT_EQ(status.executingProgram, 5);   // no extended query: the program asked for
    EXPECT_EQ(pending, QList<bool>({true, false}));
    EXPECT_GT(status.executeStartTime, 0);

    // With the extended query the controller names the program; the output
    // untouched shows no pending look.
    link.written.clear();
    pending.clear();
    // The second field is the program the controller names. It is 7 although 5 was asked for, and
    // the controller's answer wins.
    link.replies.push_back("0;7;0;0;1");
    link.replies.push_back("");
    status.execute(link, 5, false, true);
    EXPECT_EQ(link.written[0], ":PROG:NAME 5;:PROG:EXEC;:OUTP?;:PROG:EXEC?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
    EXPECT_EQ(status.executingProgram, 7);
    EXPECT_TRUE(pending.isEmpty());

    // A failed exchange still ends the pending look.
    link.failOn << link.written[0];
    EXPECT_THROW(status.execute(link, 5, true, true), KivError);
    EXPECT_EQ(pending, QList<bool>({true, false}));
}

TEST_F(StatusFixture, PowerOnEventAndOutputReadBack)
{
    // The replies are taken in the order they are queued, one per call. 0 counts as a power-on,
    // while 193, the same number update() writes with *ESE, does not.
    link.replies.push_back("0");
    EXPECT_TRUE(StatusExchange::powerOnEvent(link));
    link.replies.push_back("193");
    EXPECT_FALSE(StatusExchange::powerOnEvent(link));
    link.replies.push_back("1");
    EXPECT_TRUE(StatusExchange::readOutput(link));
    link.replies.push_back("garbage");
    EXPECT_THROW(StatusExchange::readOutput(link), KivError);
}

// Only slave 6 gets the source text in front and the last command added. The command line is left
// out when the text already carries one, so the older ":VOLT 5" is not joined by ":OUTP 1", and
// also for a limit violation.
TEST(SessionErrorText, TheStudioEngineNamesSourceAndLastCommand)
{
    // The last command is kept outside SessionErrors, so it has to be set before record() is
    // called and serves every case in the table.
    SetLastWrittenCommand(":OUTP 1");
    const QString src = "Studio Execute failed.\r\n";
    struct Case { int slave; QString text; long number; QString expected; };
    const Case cases[] = {
        {6, "KIV Reports: -222", 0, "Studio Execute failed.\r\nLast command = \":OUTP 1\"\r\nKIV Reports: -222"},
        {6, "Failed\r\nLast command = \":VOLT 5\"", 0, "Studio Execute failed.\r\nFailed\r\nLast command = \":VOLT 5\""},
        {6, "Voltage out of limits", KivErr::LimitViolation, "Studio Execute failed.\r\nVoltage out of limits"},
        {0, "KIV Reports: -222", 0, "KIV Reports: -222"},
        {3, "Load failed", 0, "Load failed"},
    };
    for (const Case& c : cases) {
        SessionErrors errors;
        EXPECT_EQ(errors.record(c.text, c.slave, c.number, src), c.expected) << c.slave;
        EXPECT_EQ(errors.text, c.expected);
        EXPECT_TRUE(errors.date.isValid());
        EXPECT_TRUE(errors.boxTitle().startsWith("KIV Error - "));
    }
}


// A combined setup reply shown in the engine's values: a number in its
// field's format, a switch, the span even where the list lacks it, the
// output; a value that fits no control stops there, with what came before
// it shown.
TEST(EngineSetupReply, ShowsEachItemUntilOneDoesNotFit)
{
    // The four reply fields answer the query list passed to ShowReply below, by position: voltage
    // limit, switch, span, output. The remaining members are what the engine must hold once the
    // reply has been worked through.
    struct Case {
        const char* name;
        const char* reply;
        const char* voltMax;  // field 10 afterwards ("" empty)
        bool csc;             // switch 0
        const char* span;     // list 2's choice
        bool output;
        long failure;         // 0: none
        const char* announced;  // the setup fields announced, in order (the output is no setup field)
    };
    const Case cases[] = {
        {"AllFit", "130.5;1;300;1", "130.5", true, "300", true, 0, "Volt Lim Max=130.5|CSC=1|Freq Span=300"},
        {"ASpanTheListLacks", "130.5;0;750;0", "130.5", false, "750", false, 0,
         "Volt Lim Max=130.5|CSC=0|Freq Span=750"},
        {"AGarbledSwitchStopsThere", "130.5;x;300;1", "130.5", false, "150", false, 13, "Volt Lim Max=130.5"},
        {"AGarbledFirstValueShowsNothing", "abc;1;300;1", "", false, "150", false, 13, ""},
        {"AShortReplyLeavesTheRest", "130.5", "130.5", false, "150", false, 0, "Volt Lim Max=130.5"},
    };
    for (const Case& c : cases) {
        ControllerEngine engine;
        // The choice starts at item 0, "150", so an expected span of "150" means the reply never
        // got as far as the list.
        engine.setup().setItems(2, {"150", "300", "600", "1200"}, 0);
        QStringList announced;
        QObject::connect(&engine, &ControllerEngine::SetupChanged, [&announced](const QString& f, const QString& v) {
            announced << f + QLatin1Char('=') + v;
        });
        // Showing a reply needs no session, hence the null link. In "130.5;x;300;1" the 130.5 is
        // shown, the x ends the work, and the valid 300 and 1 behind it are not used: the span
        // stays "150" and the output off.
        const AppliedReply r =
            SetupExchanges(engine, nullptr).ShowReply(":VOLT:LIM:MAX?;:VOLT:ALC?;:FREQ:SPAN?;:OUTP?", c.reply);
        // Compared as numbers, because the field shows the value in its own format. An empty text
        // also converts to 0, so the next check tells an empty field from a zero.
        EXPECT_EQ(engine.setup().text(10).toDouble(), QString(c.voltMax).toDouble()) << c.name;
        EXPECT_EQ(engine.setup().text(10).isEmpty(), !*c.voltMax) << c.name;
        EXPECT_EQ(engine.setup().checked(0), c.csc) << c.name;
        EXPECT_EQ(engine.setup().currentText(2), c.span) << c.name;
        EXPECT_EQ(engine.frontPanel().output(), c.output) << c.name;
        // A value that does not fit is handed back in the result instead of being thrown, so what
        // was shown before it stays shown.
        EXPECT_EQ(r.failure ? r.failure->number() : 0, c.failure) << c.name;
        EXPECT_EQ(announced.join(QLatin1Char('|')).toStdString(), std::string(c.announced)) << c.name;
    }
}

// The three ways a read-back can end: good, garbled, or not arriving. The lock key and the span
// change only with a good one. After a garbled one the output is asked for by itself, and after
// silence nothing more is sent.
TEST(EngineSetupReply, AControlSetShowsItsReadBackOrLeavesTheOutputAsTheControllerSays)
{
    struct Case {
        const char* name;
        std::vector<const char*> replies;
        bool silent;
        long failure;
        bool output;
        bool locked;
        QStringList written;  // after the output was switched on
    };
    // What UpdateControl has to send for the set below. The output is on and the span differs from
    // 300, so ":OUTP,0" comes first. Nobody asked for the output on, so it is not switched back.
    // *GTL gets no query.
    const QString write = ":OUTP,0;:FREQ:SPAN,300;*GTL", query = ":FREQ:SPAN?;:OUTP?";
    const Case cases[] = {
        {"ReadBack", {"300;0"}, false, 0, false, true, {write, query}},
        {"GarbledReadBackAsksForTheOutput", {"abc;0", "0"}, false, 13, false, false, {write, query, ":OUTP?"}},
        {"SilentControllerIsNotAskedAgain", {}, true, 30521, true, false, {write, query}},
    };
    for (const Case& c : cases) {
        ControllerEngine engine;
        engine.identity().mModel = "KIV-7";
        engine.setup().setItems(2, {"150", "300"}, 0);
        FakeLink link;
        link.replies.push_back("1");
        // Switches the output on through the normal path, using up the "1" queued above. Without
        // it the plan would have no reason to begin with ":OUTP,0", and a kept "on" could not be
        // told from the initial state.
        ASSERT_TRUE(FrontPanelExchanges(engine, &link).WriteOutput(true));
        link.written.clear();
        for (const char* r : c.replies)
            link.replies.push_back(r);
        // Only the read-back fails; the write before it has gone out. The key still shows on,
        // since the controller has not reported the off.
        if (c.silent) {
            link.failOn = QStringList{query};
            link.failSilently = true;
        }
        long failure = 0;
        try {
            const QString exchanged = SetupExchanges(engine, &link).UpdateControl(":FREQ:SPAN,300;*GTL");
            // Reached only when UpdateControl returns. In the silent case it throws first, so
            // front() is never called on the empty list of replies.
            EXPECT_EQ(exchanged, query + "\r\n" + c.replies.front()) << c.name;
        } catch (const KivError& e) {
            failure = e.number();
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_EQ(link.written, c.written) << c.name;
        EXPECT_EQ(engine.frontPanel().output(), c.output) << c.name;
        // The pending look has to end however the exchange ends, or the key would go on waiting
        // for an answer.
        EXPECT_FALSE(engine.frontPanel().outputPending()) << c.name;
        EXPECT_EQ(engine.frontPanel().locked(), c.locked) << c.name;
        // A failed exchange leaves the choice at "150" even though the new span was written,
        // because the list shows what was read back.
        EXPECT_EQ(engine.setup().currentText(2), c.failure ? "150" : "300") << c.name;
    }
}

TEST(EngineSetupReply, AControlSetsReadBackIsKeptInAnEditableSessionsSettingsFile)
{
    // The cache keeps what the controller read back, so that the Setup page
    // shows it; a view of a file keeps nothing, and neither does a file
    // without a Setup row to keep it in.
    struct Case {
        const char* name;
        bool editable;
        int setup;            // 0 no Setup table, 1 an empty one, 2 one row
        const char* reply;
        const char* span;     // "Freq Span" in the file afterwards
        const char* csc;      // "CSC" in the file afterwards
        long failure;
    };
    const Case cases[] = {
        {"Kept", true, 2, "600;1", "600", "1", 0},
        {"AViewOfAFile", false, 2, "600;1", "150", "0", 0},
        {"NoSetupRow", true, 1, "600;1", "", "", 0},
        {"NoSetupTable", true, 0, "600;1", "", "", 0},
        {"WhatCameBeforeAGarbledValue", true, 2, "600;x", "600", "0", 13},
    };
    for (const Case& c : cases) {
        // Declared before the engine, so it is destroyed after it: the directory outlives the
        // database kept in it. Each case gets a new one.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ControllerEngine engine;
        engine.identity().mModel = "KIV-7";
        engine.setup().setItems(2, {"150", "300", "600"}, 0);
        engine.session().editable = c.editable;
        engine.database() = Database::create(dir.filePath(QStringLiteral("cache.db")));
        if (c.setup > 0) {
            engine.database().createTable(QStringLiteral("Setup"),
                                          {FieldDef(QStringLiteral("Freq Span")), FieldDef(QStringLiteral("CSC"))});
            // The row starts at "150" and "0", so those values afterwards mean that nothing was
            // stored.
            if (c.setup == 2) {
                Recordset rs = engine.database().openTable(QStringLiteral("Setup"));
                rs.addNew();
                rs.setValue(QStringLiteral("Freq Span"), QStringLiteral("150"));
                rs.setValue(QStringLiteral("CSC"), QStringLiteral("0"));
                rs.update();
            }
        }
        FakeLink link;
        // The only reply queued. It answers the span and the switch and has no field for the
        // output. With "600;x" the 600 is stored before the x fails, and the caller gets 13.
        link.replies.push_back(c.reply);
        long failure = 0;
        try {
            SetupExchanges(engine, &link).UpdateControl(":FREQ:SPAN,600;:VOLT:ALC,1");
        } catch (const KivError& e) {
            failure = e.number();
        }
        EXPECT_EQ(failure, c.failure) << c.name;
        // Both stay empty unless there is a row to read, which is what the cases without a row or
        // a table expect.
        QString span, csc;
        if (c.setup == 2) {
            Recordset rs = engine.database().openTable(QStringLiteral("Setup"));
            span = rs.text(QStringLiteral("Freq Span"));
            csc = rs.text(QStringLiteral("CSC"));
        }
        EXPECT_EQ(span, QString::fromLatin1(c.span)) << c.name;
        EXPECT_EQ(csc, QString::fromLatin1(c.csc)) << c.name;
        // Keeping the read-back may update an existing row but must not add one.
        if (c.setup == 1) {
            EXPECT_EQ(engine.database().countRows(Query(QStringLiteral("Setup"))), 0) << c.name;
        }
        engine.database().close();
    }
}
