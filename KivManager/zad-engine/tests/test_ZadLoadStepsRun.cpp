// Steps 8 to 13 end to end on the controller's simulator with the bench's
// load, digitizer and controller meter and the test's clock: the
// amplifier's capacitor banks and their frequencies, the current limit's
// readings, the three regulation variants, the whole run of the six steps,
// and a controller that falls silent while a short waits for its shutdown.
#include "ZadSimBench.h"

#include "../../session/engine/tests/EngineOnLink.h"

#include "AppSettings.h"
#include "ExchangeWait.h"
#include "ScriptedDialogService.h"
#include "SessionLink.h"
#include "VisaSession.h"

#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The demo KIV-7 with `amplifiers` amplifiers and, for a transformer
// ratio other than 1, that ratio and room for 312.5 V.
QString controllerWith(int amplifiers, int ratio = 1)
{
    QString text = DemoControllers::source(QStringLiteral("KIV-7"));
    text.replace(QStringLiteral("Amplifiers = 3"), QStringLiteral("Amplifiers = %1").arg(amplifiers));
    if (ratio != 1) {
        text.replace(QStringLiteral("Xfmr Ratio = 1"), QStringLiteral("Xfmr Ratio = %1").arg(ratio));
        text.replace(QStringLiteral("Volt Lim Max = 300"), QStringLiteral("Volt Lim Max = 600"));
    }
    return DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("load run")) + QStringLiteral("/KIV-7.mdb"));
}

// The model's fields of steps 8 to 13 for forms 1 to 3 at 120 V.
QMap<QString, QString> loadStepFields()
{
    QMap<QString, QString> f{
        {"PF 1 Current", "10"},          {"PF 1 Percent Low", "0"},       {"PF 1 Percent High", "100"},
        {"PF 7 Current", "10"},          {"PF 7 Percent Low", "0"},       {"PF 7 Percent High", "100"},
        {"PF 7 THD Multiplier", "2"},    {"PF 0 Current", "10"},          {"PF 0 Percent Low", "12"},
        {"PF 0 Percent High", "100"},    {"PF 0 THD Multiplier", "3"},    {"Program Current Limit", "10"},
        {"Program Current Limit Tol", "0.5"}, {"Nominal Current", "5"},   {"Xfmr Test Sense", "0"},
        {"Shutdown Time", "0.5"},
    };
    addFormLoadFields(f, [](int) { return QStringLiteral("120"); }, QStringLiteral("5"), QStringLiteral("1"));
    return f;
}

// The bench's meters: the digitizer reads 120 V with no load and 119.4 V
// loaded, THD 4.0 and the current `amps`; the controller meter reads the
// volts the controller is programmed to.
void meterReadings(ZadSimBench& b, const QString& amps = QStringLiteral("10.4"))
{
    b.daqMeter.cell = [&b, amps](int row, int) -> QString {
        const bool loaded = std::any_of(b.load.resistors.begin(), b.load.resistors.end(), [](bool on) { return on; });
        if (row == 1)
            return loaded ? QStringLiteral("119.4") : QStringLiteral("120.0");
        if (row == 2)
            return amps;
        return row == 11 ? QStringLiteral("4.0") : QString();
    };
    b.kivMeter.cell = [&b](int row, int) -> QString {
        return row == 1 ? b.ask(QStringLiteral(":VOLT1?")) : QStringLiteral("0.0");
    };
}

// The frequencies the controller was sent, in order.
QList<double> frequenciesSent(const ZadSimBench& b)
{
    QList<double> out;
    static const QRegularExpression freq(QStringLiteral("(^|;):?(SOUR)?:?FREQ ([0-9.]+)"));
    for (const QString& s : b.sent) {
        const QRegularExpressionMatch m = freq.match(s);
        if (m.hasMatch())
            out << KivText::parseInvariant(m.captured(3)).value_or(-1);
    }
    return out;
}

QString firstPrompt(const ScriptedDialogService& d)
{
    return d.prompts().empty() ? QString() : d.prompts()[0].text;
}

} // namespace

// Step 8 on a form-1 controller, V 120 and I 10: power factor 1 only at its
// high level (the low one is 0 %); 0.7 switches three banks at 78.16 Hz and
// judges THD against 5 % x 2; 0 at 1.2 A needs under 40 uF, one bank at
// 50 Hz; at 10 A three banks at 110.52 Hz; every pass ends back at 50 Hz.
TEST(ZadLoadStepsRun, TheAmplifierSwitchesItsBanksAtTheirFrequencyAndJudgesDistortion)
{
    ScriptedDialogService dialogs;
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("load run"));
    ZadSimBench b(controllerWith(1));
    b.model.fields = loadStepFields();
    meterReadings(b);
    b.runStep(8, [](ZadEngine& e) { e.StepAmplifierOutput(); });

    EXPECT_TRUE(dialogs.prompts().empty()) << firstPrompt(dialogs).toStdString();
    EXPECT_TRUE(b.console.cellText(8, 2).startsWith(QStringLiteral("      Passed"))) << b.console.cellText(8, 2).toStdString();
    const QString report = b.reportText();
    EXPECT_EQ(report.count(QStringLiteral("Power Factor = 1.00")), 1);
    EXPECT_EQ(report.count(QStringLiteral("Power Factor = 0.7,")), 1);
    EXPECT_EQ(report.count(QStringLiteral("Power Factor = 0,")), 2);
    EXPECT_TRUE(report.contains(QStringLiteral("Phase 1 THD %\tNone\t4.0\t5"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Phase 1 THD %\tNone\t4.0\t10")));
    EXPECT_TRUE(report.contains(QStringLiteral("Phase 1 THD %\tNone\t4.0\t15")));

    // The banks of each reactive pass, in order, each opened after it.
    const QStringList banks = b.load.log.filter(QRegularExpression(QStringLiteral("^C\\d\\+$")));
    EXPECT_EQ(banks.join(u' '), QStringLiteral("C0+ C1+ C2+ C0+ C0+ C1+ C2+")) << b.load.log.join(u' ').toStdString();
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(b.load.capacitor(k));
    // The frequencies: the 0.7 pass's three banks at about 78.16 Hz (the
    // bench's panel shows 16.971 ohms), PF 0's at 110.52 Hz, each followed
    // by 50 Hz; the one-bank pass stays at 50 Hz.
    QList<double> sent = frequenciesSent(b);
    sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
    QStringList shown;
    for (double f : sent)
        shown << QString::number(f);
    ASSERT_EQ(sent.size(), 5) << shown.join(u' ').toStdString();
    EXPECT_EQ(sent[0], 50.0);
    EXPECT_NEAR(sent[1], 78.16, 0.015) << shown.join(u' ').toStdString();
    EXPECT_EQ(sent[2], 50.0);
    EXPECT_NEAR(sent[3], 110.52, 0.001);
    EXPECT_EQ(sent[4], 50.0);
    EXPECT_EQ(b.sim()->outputState(), 0);
}

// Step 9's readings on forms 1, 2 and 3: each phase judged against the
// controller's limit of 10 A +- 0.5 (form 2 one reading, "Phase A Amps");
// the controller's own limit is back after the step.
TEST(ZadLoadStepsRun, TheCurrentLimitReadingsAreJudgedAroundTheProgrammedLimit)
{
    struct Case {
        const char* amps;
        const char* result;
        size_t failures;
    } cases[] = {{"10.4", "      Passed", 0}, {"10.6", "      Out Of Tol (5)", 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.amps);
        ScriptedDialogService dialogs;
        ZadSimBench b(controllerWith(3));
        b.model.fields = loadStepFields();
        meterReadings(b, QLatin1String(k.amps));
        b.runStep(9, [](ZadEngine& e) { e.StepCurrentLimit(); });

        EXPECT_TRUE(dialogs.prompts().empty()) << firstPrompt(dialogs).toStdString();
        EXPECT_TRUE(b.console.cellText(9, 2).startsWith(QLatin1String(k.result))) << b.console.cellText(9, 2).toStdString();
        EXPECT_EQ(b.engine.mFailures.size(), k.failures);
        const QString report = b.reportText();
        for (const char* phase : {"Phase 1", "Phase A", "Phase A", "Phase B", "Phase C"})
            EXPECT_TRUE(report.contains(QStringLiteral("%1 Amps\t9.5\t%2\t10.5").arg(QLatin1String(phase), QLatin1String(k.amps))))
                << phase;
        if (k.failures == 0) {
            EXPECT_EQ(report.count(QStringLiteral("Phase A Amps\t")), 2) << "form 2 judges phase A only";
        }
        // The limit the step saved (the one the start state gives) is back.
        EXPECT_EQ(KivText::parseInvariantSingle(b.ask(QStringLiteral(":CURR:LIM?"))), 100.0f);
        EXPECT_EQ(b.sim()->outputState(), 0);
    }
}

// The three regulation variants: 1 at 50 and 400 Hz only on a controller
// whose frequency limit is 500 Hz (it stops before 1000 Hz with the output
// off and no error); 2 at 50 Hz with CSC and the external sense, no form 2,
// the controller meter's table in the data document; 3 through a 1:3
// transformer: 120 V x 3 capped at 312.5 V and the current x 120 / 312.5,
// with the internal sense the model asks for.
TEST(ZadLoadStepsRun, TheThreeRegulationVariantsRunAsTheirTableSays)
{
    struct Case {
        short variant;
        int amplifiers;
        int ratio;
        QStringList headings;
        QStringList absent;
        int sense; // the load's sense afterwards (-1: not set by the step)
    } cases[] = {
        {1, 1, 1, {"Form 1, 50 Hz, 120.00 Volts, No load to Nominal load (5.000 Amps)", "Form 1, 400 Hz, "},
         {"1000 Hz", "KIV Meter Results"}, -1},
        {2, 3, 1, {"Form 1, 50 Hz, 120.00 Volts, Nominal load (15.000 Amps)", "Form 3, 50 Hz, "},
         {"Form 2, ", "400 Hz"}, 0},
        {3, 1, 3, {"Form 1, 50 Hz, 312.50 Volts, Nominal load (1.920 Amps)", "Form 1, 400 Hz, 312.50 Volts, No load"},
         {"1000 Hz"}, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.variant);
        ScriptedDialogService dialogs;
        ZadSimBench b(controllerWith(k.amplifiers, k.ratio));
        b.model.fields = loadStepFields();
        meterReadings(b);
        const short variant = k.variant;
        b.runStep(9 + variant, [variant](ZadEngine& e) { e.StepRegulation(variant); });

        EXPECT_TRUE(dialogs.prompts().empty()) << firstPrompt(dialogs).toStdString();
        EXPECT_TRUE(b.console.cellText(9 + variant, 2).startsWith(QStringLiteral("      Passed")))
            << b.console.cellText(9 + variant, 2).toStdString();
        const QString report = b.reportText();
        for (const QString& h : k.headings)
            EXPECT_TRUE(report.contains(h)) << h.toStdString() << "\n" << report.toStdString();
        const QString all = report + b.dataText();
        for (const QString& a : k.absent)
            EXPECT_FALSE(all.contains(a)) << a.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Reg %\t-1\t")));
        if (variant > 1) {
            EXPECT_TRUE(b.dataText().contains(QStringLiteral("Form 1 KIV Meter Results:")));
        }
        if (k.sense >= 0) {
            EXPECT_EQ(b.load.sense, k.sense);
        }
        EXPECT_EQ(b.sim()->outputState(), 0);
    }
}

// Steps 8 to 13 in one run of a form-1 controller on the test's clock: each
// passes, the shorts' shutdowns come from the simulator, and the source
// ends with its output off, the current limit of its start state (100 A)
// and no short closed.
TEST(ZadLoadStepsRun, Steps8To13RunInOneRun)
{
    ScriptedDialogService dialogs;
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("load run"));
    ZadSimBench b(controllerWith(1, 3));
    b.model.fields = loadStepFields();
    meterReadings(b);
    b.runRows(8, 13);

    EXPECT_TRUE(dialogs.prompts().empty()) << firstPrompt(dialogs).toStdString();
    for (int row = 8; row <= 13; ++row)
        EXPECT_TRUE(b.console.cellText(row, 2).startsWith(QStringLiteral("      Passed")))
            << row << ": " << b.console.cellText(row, 2).toStdString();
    EXPECT_TRUE(b.dataText().contains(QStringLiteral("1\t0.12\t100.00\t150.00\t-150.00")));
    EXPECT_EQ(b.sim()->outputState(), 0);
    EXPECT_EQ(KivText::parseInvariantSingle(b.ask(QStringLiteral(":CURR:LIM?"))), 100.0f);
    EXPECT_FALSE(b.load.shorted());
}

// A controller that falls silent once a short waits for its shutdown, over a
// real link with the window's wait on it: the wait's status polls fail
// quietly and the wait ends at its limit + 5 s (or at Cancel), the short is
// removed, the window's timers run throughout, and the step ends Error with
// the one timeout of the next command the controller does not answer.
TEST(ZadLoadStepsRun, AControllerSilentDuringTheShutdownWaitCostsTheStepOneTimeout)
{
    struct Case {
        const char* name;
        double cancelAt; // seconds into the wait; -1: none
        // The time the wait records: past its limit + 5 s (5.1) on its
        // sixth turn, or at the cancel on its first; each turn's own 1 ms
        // pause after the failed poll adds the thousandths.
        const char* recorded;
    } cases[] = {{"no cancel", -1, "6.003"}, {"cancel", 1.0, "1.001"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedDialogService dialogs;
        LoopbackController controller(controllerWith(1));
        {
            ZadSimBench b(controller.resource());
            ASSERT_TRUE(b.kiv.connected());
            QWidget host;
            ExchangeWait wait(&host);
            VisaSession* visa = b.kiv.reader()->mKiv()->visa;
            ASSERT_NE(visa, nullptr);
            visa->setWaitHook(wait.hook());
            b.model.fields = loadStepFields();
            b.model.fields[QStringLiteral("Shutdown Time")] = QStringLiteral("0.1");
            int ticks = 0;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
            tick.start(100);
            // While the controller is silent each turn of the wait (one
            // failed status poll) costs a second of the run's clock, so
            // the times the wait records follow from its turns alone.
            double waitStart = -1;
            double cancelledAt = -1;
            b.onPump = [&] {
                if (waitStart < 0 && b.console.cellText(13, 2).startsWith(QStringLiteral("Wait For Shutdown"))) {
                    // A short time-out for the silent part only: the step's
                    // other exchanges keep the link's own.
                    visa->setTimeout(1000);
                    controller.silent = true;
                    waitStart = b.clock.now;
                }
                if (waitStart >= 0 && cancelledAt < 0 && b.console.cellText(13, 2).startsWith(QStringLiteral("Wait For Shutdown"))) {
                    b.clock.now += 1.0;
                    if (k.cancelAt >= 0 && b.clock.now - waitStart >= k.cancelAt) {
                        cancelledAt = b.clock.now - waitStart;
                        b.engine.cmdCancel_Click();
                    }
                }
            };
            b.runStep(13, [](ZadEngine& e) { e.StepShortCircuit(); });
            tick.stop();

            ASSERT_EQ(dialogs.prompts().size(), 1u)
                << b.console.cellText(13, 2).toStdString() << "\n" << b.dataText().toStdString() << "\n"
                << b.console.kivReports.join(u'|').toStdString();
            EXPECT_EQ(dialogs.prompts()[0].title, QStringLiteral("Test Step 13.0 - Short Circuit Failed"));
            EXPECT_EQ(dialogs.prompts()[0].text.count(QStringLiteral("Timeout expired")), 1)
                << dialogs.prompts()[0].text.toStdString();
            EXPECT_TRUE(b.console.cellText(13, 2).startsWith(QStringLiteral("      Error"))) << b.console.cellText(13, 2).toStdString();
            EXPECT_FALSE(b.load.shorted());
            EXPECT_GT(ticks, 0);
            // The time the wait recorded: its limit + 5 s, or the cancel's.
            EXPECT_TRUE(b.dataText().contains(QStringLiteral("1\t> 0.1\t"))) << b.dataText().toStdString();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Phase 1 Seconds\tNone\t([0-9.]+)\t")).match(b.reportText());
            ASSERT_TRUE(m.hasMatch()) << b.reportText().toStdString();
            EXPECT_EQ(m.captured(1), QString::fromLatin1(k.recorded));
            controller.silent = false;
        }
    }
}

// The short's wait for the shutdown shows the time it has waited, to a
// tenth of a second, at every turn of its loop, until the shutdown ends it.
TEST(ZadLoadStepsRun, TheShutdownWaitShowsItsTimeAtEveryTurn)
{
    for (const auto& [after, lastShown] : {std::pair{0.12, "0.1"}, std::pair{0.32, "0.3"}}) {
        SCOPED_TRACE(after);
        ScriptedDialogService dialogs;
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("load run"));
        ZadSimBench b(controllerWith(1));
        b.model.fields = loadStepFields();
        meterReadings(b);
        b.shutdownAfter = after;
        const QString waitText = QStringLiteral("Wait For Shutdown (");
        double waitStart = -1;
        QStringList shown; // each text the row showed, once
        int wrong = 0;
        b.onPump = [&] {
            const QString text = b.console.cellText(13, 2);
            if (!text.startsWith(waitText))
                return;
            if (waitStart < 0)
                waitStart = b.clock.now;
            const QString expected = waitText + KivText::formatLocale(b.clock.now - waitStart, u"0.0") + " sec)...";
            if (text != expected && ++wrong == 1)
                ADD_FAILURE() << text.toStdString() << " at " << b.clock.now - waitStart << " s";
            if (shown.isEmpty() || shown.back() != text)
                shown << text;
        };
        b.runStep(13, [](ZadEngine& e) { e.StepShortCircuit(); });

        EXPECT_TRUE(dialogs.prompts().empty()) << firstPrompt(dialogs).toStdString();
        EXPECT_TRUE(b.console.cellText(13, 2).startsWith(QStringLiteral("      Passed")))
            << b.console.cellText(13, 2).toStdString();
        EXPECT_EQ(wrong, 0);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.front(), waitText + "0.0 sec)...");
        EXPECT_EQ(shown.back(), waitText + lastShown + " sec)...");
    }
}
