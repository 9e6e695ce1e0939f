#include "ZadFakes.h"
#include "ZadSimBench.h"

#include "ControllerEngine.h"
#include "FakeLink.h"
#include "ScriptedDialogService.h"
#include "ZadClosedShort.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// A model's record read as the models file reads it: a text that is no
// number is -123 naming the field.
class FakeModelRecord : public ZadModelRecord {
public:
    QMap<QString, QString> fields;
    QString text(const QString& field) const override { return fields.value(field); }
    float number(const QString& field) const override
    {
        const auto v = KivText::parseInvariantSingle(text(field));
        if (!v)
            throw KivError(KivErr::BadData, QStringLiteral("Models"),
                           QStringLiteral("The field \"%1\" holds \"%2\", which is not a number.").arg(field, text(field)));
        return *v;
    }
};

// A console that holds a controller engine over a link that records what
// it is sent.
class LoadStepConsole : public ZadFakeConsole {
public:
    using ZadFakeConsole::ZadFakeConsole;
    ControllerEngine kiv;
    ControllerEngine* mFrmKiv() override { return &kiv; }
};

// The engine wired to the console, both documents (bound to no file), the
// load and the model's record; Run > Step runs the current row alone.
struct LoadStepFixture {
    ZadFakeClock clock;
    LoadStepConsole console{clock};
    FakeLink link;
    ZadResultFile data{ZadResultFile::Kind::Data};
    ZadResultFile report{ZadResultFile::Kind::Report};
    FakeLoadPanel load;
    FakeModelRecord model;
    ZadEngine engine{wiring()};

    LoadStepFixture()
    {
        console.engine = &engine;
        console.kiv.setLink(&link);
    }
    ~LoadStepFixture() { console.kiv.setLink(nullptr); }

    ZadWiring wiring()
    {
        ZadWiring w{&console, &data, &report, &clock};
        w.load = &load;
        w.model = &model;
        return w;
    }

    void runStep(int row, ZadEngine::StepProc proc) { runStepAlone(engine, console, row, std::move(proc)); }
};

} // namespace

// The short relays of a short-circuit test: an error while a short is
// closed opens every short relay, then switches the output off, and passes
// on unchanged; a short opened as usual leaves the output alone.
TEST(ZadLoadSteps, AnErrorWhileAShortIsClosedOpensItAndSwitchesTheOutputOff)
{
    struct Case {
        const char* name;
        int phase, other;   // the short (other 0: line to neutral)
        QStringList failOn; // relays the load fails to switch
        bool fail;          // an error after the short was closed
        QStringList log;    // the load's relays and "OFF" for the output, in order
    } cases[] = {
        {"capture fails on C to A", 3, 1, {}, true, {"R23+", "R7+", "R7-", "R15-", "R23-", "OFF"}},
        {"short opened as usual", 2, 0, {}, false, {"R15+", "R7-", "R15-", "R23-"}},
        {"second relay of a pair fails", 1, 2, {"R15+"}, false, {"R7+", "R7-", "R15-", "R23-", "OFF"}},
        {"the load cannot open a relay", 1, 0, {"R7-"}, true, {"R7+", "R15-", "R23-", "OFF"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeLoadPanel load;
        load.failOn = k.failOn;
        QString passed;
        try {
            ZadClosedShort relays(load, [&] { load.log << QStringLiteral("OFF"); });
            relays.close(k.phase, k.other);
            if (k.fail)
                throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), QStringLiteral("Capture failed."));
            relays.open();
        } catch (const KivError& e) {
            passed = e.source() + QStringLiteral(": ") + e.description();
        }
        EXPECT_EQ(load.log, k.log);
        const QString expected = k.fail ? QStringLiteral("Daq6133: Capture failed.")
            : k.failOn.isEmpty()        ? QString()
                                        : QStringLiteral("Load: Port write failed: ") + k.failOn.front();
        EXPECT_EQ(passed, expected);
        if (!k.failOn.contains(QStringLiteral("R7-"))) {
            for (int p = 1; p <= 3; ++p)
                EXPECT_FALSE(load.resistor(ZadClosedShort::relay(p)));
        }
    }
}

// "Program Current Limit" goes to the controller only as a number: a text
// that is none stops the step with -123 naming the field before anything
// is sent, and the current limit stays as it was.
TEST(ZadLoadSteps, ACurrentLimitFieldThatIsNoNumberIsRefusedBeforeTheControllerHearsOfIt)
{
    for (const QString& text : {QStringLiteral("10;:OUTP 1"), QStringLiteral("abc"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        ScriptedDialogService dialogs;
        LoadStepFixture f;
        f.model.fields[QStringLiteral("Program Current Limit")] = text;
        f.console.kiv.setup().setText(1, QStringLiteral("20.000000"));
        f.runStep(9, [](ZadEngine& e) { e.StepCurrentLimit(); });

        ASSERT_EQ(dialogs.prompts().size(), 1u);
        EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Test Step 9.0 - Programmed Current Limit Failed"));
        EXPECT_TRUE(dialogs.prompts()[0].text.contains(QStringLiteral("\"Program Current Limit\"")))
            << dialogs.prompts()[0].text.toStdString();
        EXPECT_EQ(f.console.cellText(9, 2), QStringLiteral("      Error - 00:00:00"));
        EXPECT_TRUE(f.link.written.isEmpty()) << f.link.written.join(u'|').toStdString();
        EXPECT_EQ(f.console.kiv.setup().text(1), QStringLiteral("20.000000"));
        EXPECT_TRUE(f.load.log.isEmpty());
    }
}

namespace {

QString dataText(ZadSimBench& b)
{
    return b.data.content().plainText();
}

void shortCircuitModel(ZadSimBench& b)
{
    b.model.fields = {{QStringLiteral("Form 1 Volt Set"), QStringLiteral("115")},
                      {QStringLiteral("Form 3 Volt Set"), QStringLiteral("120")},
                      {QStringLiteral("Shutdown Time"), QStringLiteral("0.5")}};
}

} // namespace

// One short on a form-1 controller, on the simulator with the load and the
// digitizer: a shutdown after 0.12 s, none at all, and Cancel during the
// wait. The table row, the report's judgement, the step's result, and what
// the load and the controller hold afterwards.
TEST(ZadLoadSteps, AShortOnTheSimulatorIsTimedJudgedAndRemoved)
{
    struct Case {
        const char* name;
        double shutdownAfter; // -1: none
        double cancelAt;      // -1: no Cancel
        const char* row;      // the table row of the data document
        const char* result;   // the step's row
    } cases[] = {
        {"shutdown at 0.12 s", 0.12, -1, "1\t0.12\t100.00\t150.00\t-150.00\r\n", "      Passed - 00:00:0"},
        {"no shutdown", -1, -1, "1\t> 0.5\t100.00\t150.00\t-150.00\r\n", "      Out Of Tol (1) - 00:00:0"},
        {"cancel at 0.3 s", -1, 0.3, "1\t0.30\t100.00\t150.00\t-150.00\r\n", "      Cancelled - 00:00:0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedDialogService dialogs;
        ZadSimBench b(controllerWithAmplifiers(1));
        ASSERT_EQ(b.kiv.identity().mSupportedForms, QStringLiteral("1"));
        shortCircuitModel(b);
        b.shutdownAfter = k.shutdownAfter;
        double waitStart = -1;
        b.onPump = [&] {
            if (b.closedAt >= 0 && waitStart < 0)
                waitStart = b.clock.now;
            if (k.cancelAt >= 0 && b.closedAt >= 0 && b.clock.now - b.closedAt >= k.cancelAt)
                b.engine.cmdCancel_Click();
        };
        b.runStep(13, [](ZadEngine& e) { e.StepShortCircuit(); });

        EXPECT_TRUE(dialogs.prompts().empty()) << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
        const QString data = dataText(b);
        EXPECT_TRUE(data.contains(QStringLiteral("Phase\tSeconds\tRMS Amps\t+Peak Amps\t-Peak Amps\r\n") + QLatin1String(k.row)))
            << data.toStdString();
        EXPECT_TRUE(b.console.cellText(13, 2).startsWith(QLatin1String(k.result))) << b.console.cellText(13, 2).toStdString();
        const QString report = b.report.content().plainText();
        EXPECT_TRUE(report.contains(QStringLiteral("Phase 1 Seconds"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Phase 1 Amps (RMS)")));
        // The short relay was closed once and is open again; one capture;
        // the amps axis of the 150 A peak; the output is off.
        EXPECT_EQ(b.load.log.filter(QRegularExpression(QStringLiteral("^R(7|15|23)\\+$"))), QStringList{QStringLiteral("R7+")});
        for (int r : {7, 15, 23})
            EXPECT_FALSE(b.load.resistor(r));
        EXPECT_EQ(b.daqMeter.captures, 1);
        EXPECT_EQ(b.daqMeter.axisMax, 200.0);
        EXPECT_EQ(b.daqMeter.axisMin, -200.0);
        EXPECT_EQ(b.daq.entries[2], QStringLiteral("20000"));
        EXPECT_EQ(b.daq.entries[3], QStringLiteral("100"));
        EXPECT_EQ(b.daq.capture, 1);
        EXPECT_EQ(b.sim()->outputState(), 0);
    }
}

// A capture that fails while the short is closed: the short is opened and
// the output switched off before the error reaches the run.
TEST(ZadLoadSteps, ACaptureThatFailsDuringAShortLeavesNoLiveShort)
{
    ScriptedDialogService dialogs;
    ZadSimBench b(controllerWithAmplifiers(1));
    shortCircuitModel(b);
    b.daqMeter.onCapture = [&] {
        EXPECT_TRUE(b.load.resistor(7));
        EXPECT_EQ(b.sim()->outputState(), 1);
        throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), QStringLiteral("NI-DAQ-6133 capture failed."));
    };
    b.runStep(13, [](ZadEngine& e) { e.StepShortCircuit(); });

    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Test Step 13.0 - Short Circuit Failed"));
    EXPECT_TRUE(dialogs.prompts()[0].text.startsWith(QStringLiteral("Form 1, Phase 1, Line-Neutral\r\nShort Form 1, Phase 1\r\n")))
        << dialogs.prompts()[0].text.toStdString();
    EXPECT_TRUE(dialogs.prompts()[0].text.endsWith(QStringLiteral("NI-DAQ-6133 capture failed.")));
    for (int r : {7, 15, 23})
        EXPECT_FALSE(b.load.resistor(r));
    EXPECT_EQ(b.sim()->outputState(), 0);
}

// The controller limits at the model's "Program Current Limit" while the
// step runs and at its own limit again after it, also when Cancel ends
// the step before its first form.
TEST(ZadLoadSteps, TheCurrentLimitIsTheModelsDuringTheStepAndTheSavedOneAfterCancel)
{
    ScriptedDialogService dialogs;
    ZadSimBench b(controllerWithAmplifiers(1));
    b.model.fields = {{QStringLiteral("Program Current Limit"), QStringLiteral("12.5")},
                      {QStringLiteral("Program Current Limit Tol"), QStringLiteral("0.5")},
                      {QStringLiteral("Form 1 Volt Set"), QStringLiteral("115")},
                      {QStringLiteral("Nominal Current"), QStringLiteral("10")}};
    // The limit the step saves is the one the controller's start state
    // (KivInit) gives it: 100 A.
    const float before = 100.0f;
    QStringList during;
    // Cancel is pressed as the step starts (while the controller is brought
    // to its start state).
    b.onPump = [&] {
        b.engine.cmdCancel_Click();
        const float shown = KivText::parseInvariantSingle(b.kiv.setup().text(1)).value_or(-1);
        if (shown == 12.5f && during.isEmpty())
            during << b.ask(QStringLiteral(":CURR:LIM?"));
    };
    b.runStep(9, [](ZadEngine& e) { e.StepCurrentLimit(); });

    EXPECT_TRUE(dialogs.prompts().empty()) << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
    ASSERT_EQ(during.size(), 1);
    EXPECT_EQ(KivText::parseInvariantSingle(during[0]).value_or(-1), 12.5f) << during[0].toStdString();
    EXPECT_TRUE(b.console.cellText(9, 2).startsWith(QStringLiteral("      Cancelled"))) << b.console.cellText(9, 2).toStdString();
    EXPECT_EQ(KivText::parseInvariantSingle(b.kiv.setup().text(1)).value_or(-1), before);
    EXPECT_EQ(KivText::parseInvariantSingle(b.ask(QStringLiteral(":CURR:LIM?"))).value_or(-1), before);
    EXPECT_EQ(b.sim()->outputState(), 0);
    // Cancelled before its first form: no heading, no load, no reading.
    EXPECT_FALSE(b.report.content().plainText().contains(QStringLiteral("Form 1, ")));
    EXPECT_TRUE(b.load.log.isEmpty());
}

// A controller of forms 1, 2 and 3 skips form 1; form 2 makes line-neutral
// shorts A and B and the line-line short AB with the neutral open; form 3
// A, B, C and AB, BC, CA (CA closes the shorts of C and A). Each short
// writes its own heading line and four report rows.
TEST(ZadLoadSteps, TheShortsOfForms2And3InTheirOrderWithTheirRelays)
{
    ScriptedDialogService dialogs;
    ZadSimBench b(controllerWithAmplifiers(3));
    ASSERT_EQ(b.kiv.identity().mSupportedForms, QStringLiteral("1,2,3"));
    b.model.fields = {{QStringLiteral("Form 1 Volt Set"), QStringLiteral("115")},
                      {QStringLiteral("Form 2 Volt Set"), QStringLiteral("240")},
                      {QStringLiteral("Form 3 Volt Set"), QStringLiteral("120")},
                      {QStringLiteral("Shutdown Time"), QStringLiteral("0.5")}};
    b.runStep(13, [](ZadEngine& e) { e.StepShortCircuit(); });

    EXPECT_TRUE(dialogs.prompts().empty()) << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
    const QStringList closes = b.load.log.filter(QRegularExpression(QStringLiteral("^(R(7|15|23)\\+|N-|K\\d)$")));
    EXPECT_EQ(closes.join(u' '),
              QStringLiteral("K2 R7+ R15+ K2 N- R7+ R15+ "
                             "K3 R7+ R15+ R23+ K3 N- R7+ R15+ R15+ R23+ R23+ R7+"));
    const QString data = b.data.content().plainText();
    EXPECT_EQ(data.count(QStringLiteral("Phase\tSeconds\tRMS Amps\t+Peak Amps\t-Peak Amps\r\n")), 9);
    for (const char* row : {"A\t0.12", "B\t0.12", "AB\t0.12", "C\t0.12", "BC\t0.12", "CA\t0.12"})
        EXPECT_TRUE(data.contains(QLatin1String(row))) << row;
    EXPECT_TRUE(data.contains(QStringLiteral("Form 2, Line-Neutral:\r\n")));
    EXPECT_TRUE(data.contains(QStringLiteral("Form 3, Line-Line:\r\n")));
    const QString report = b.report.content().plainText();
    EXPECT_EQ(report.count(QStringLiteral(" Seconds")), 9);
    EXPECT_TRUE(report.contains(QStringLiteral("Phase CA Amps Min")));
    EXPECT_EQ(b.daqMeter.captures, 9);
    EXPECT_TRUE(b.console.cellText(13, 2).startsWith(QStringLiteral("      Passed")));
    EXPECT_EQ(b.sim()->outputState(), 0);
}
