// The multimeter, phase and capture steps' readings on a small bench: DC
// offset samples, averages and graph; isolation currents; the digitizer's
// phase angles; the controller meter's angle windows; and a modulation
// voltage that is no number.
#include "ZadStepFakes.h"

#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The phases' rows the step wrote into the report (the summary after it
// left out): "description<TAB>min<TAB>measured<TAB>max".
QStringList rowsOf(const QString& report, const QString& part)
{
    // Without a summary, indexOf gives -1 and left(-1) returns the whole text, so a report that
    // has none is still searched. The split also takes U+2029, Qt's paragraph separator, and
    // whatever precedes the word Phase in a line is dropped so that rows start with their
    // description.
    QStringList rows;
    for (const QString& line : report.left(report.indexOf(QStringLiteral("Test Summary")))
                                   .split(QRegularExpression(QStringLiteral("[\r\n\u2029]+"))))
        if (line.contains(part) && line.contains(QStringLiteral("Phase")))
            rows << line.mid(line.indexOf(QStringLiteral("Phase")));
    return rows;
}

int pictures(const ResultDocument& d)
{
    // A run without a picture has a negative image index; each comparison adds 0 or 1.
    int n = 0;
    for (const ResultDocument::Paragraph& p : d.paragraphs())
        for (const ResultDocument::Run& r : p.runs)
            n += r.image >= 0;
    return n;
}

// The colour of the first run that holds text.
QRgb colourOf(const ResultDocument& d, const QString& text)
{
    for (const ResultDocument::Paragraph& p : d.paragraphs())
        for (const ResultDocument::Run& r : p.runs)
            if (r.text.contains(text))
                return r.colour;
    // An odd colour standing for "not found", so that missing text does not pass for plain black.
    return qRgb(1, 2, 3);
}

} // namespace

TEST(ZadDcOffset, FourReadingsPerPhaseAreAveragedJudgedWrittenInColourAndDrawn)
{
    ScriptedDialogService dialogs;
    ZadStepFixture b;
    b.model.fields = {{"Form 3 Volt DC Offset", "0.05"}, {"Form 2 Volt DC Offset", "0.05"}};
    // The average is 0.040 / 4 = 0.010, which the report writes as 0.01.
    const QStringList phaseA = {"0.010", "0.012", "0.008", "0.010"};
    int taken = 0;
    b.meter.reading = [&](int function, int phase) -> QString {
        EXPECT_EQ(function, 0);
        // Phases count from 1 here but from 0 in the load's routing log. The index wraps after
        // four, so form 2 reads the same phase A series as form 3.
        if (phase == 1)
            return phaseA.at(taken++ % 4);
        // Against limits of +-0.05, phase B's 0.051 is just outside and phase C's -0.049 just
        // inside.
        return phase == 2 ? QStringLiteral("0.051") : QStringLiteral("-0.049");
    };
    // The multimeter starts on another function, so the step has to switch it to 0 before its
    // first reading.
    b.meter.function = 1;
    double waited = 0;
    b.runStep(3, [&](ZadEngine& e) {
        const double t0 = b.clock.now;
        e.DcOffsetReadings(3);
        waited = b.clock.now - t0;
        e.DcOffsetReadings(2);
    });
    EXPECT_GT(waited, 9.99) << "the filter wait, on the test's clock";

    // Routing, function and four readings per phase, in order.
    QStringList log = b.log.take();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.takeFirst(), "load hp phase 0");
    EXPECT_EQ(log.takeFirst(), "hp function 0");
    // Four readings for each of form 3's three phases and form 2's two: 4 x 5 = 20.
    EXPECT_EQ(log.count("hp measure"), 20);
    // The first routing was already taken off the log above, so the list starts at form 3's phase
    // B; its last two entries are form 2's phases A and B.
    EXPECT_EQ(log.filter("load hp phase"), (QStringList{"load hp phase 1", "load hp phase 2", "load hp phase 0",
                                                        "load hp phase 1"}));

    EXPECT_EQ(rowsOf(b.reportText(), " Volts DC"),
              (QStringList{"Phase A Volts DC\t-0.05\t0.01\t0.05", "Phase B Volts DC\t-0.05\t0.051\t0.05",
                           "Phase C Volts DC\t-0.05\t-0.049\t0.05", "Phase A Volts DC\t-0.05\t0.01\t0.05",
                           "Phase B Volts DC\t-0.05\t0.051\t0.05"}));
    // Phase B fails once per form, and the row's text shows that count in brackets.
    ASSERT_EQ(b.engine.mFailures.size(), 2u);
    EXPECT_EQ(b.engine.mFailures[0].Description, "Phase B Volts DC");
    EXPECT_EQ(b.engine.mFailures[0].Result, 2);
    EXPECT_TRUE(b.console.cells[3][2].startsWith("      Out Of Tol (2) - ")) << b.console.cells[3][2].toStdString();

    const QString data = b.dataText();
    EXPECT_TRUE(data.contains("HP Form 3 DC Offset Voltage Measurement Results:\nPhase A\tPhase B\tPhase C\n"));
    EXPECT_TRUE(data.contains("0.01\t0.051\t-0.049")) << data.toStdString();
    EXPECT_TRUE(data.contains("HP Form 2 DC Offset Voltage Measurement Results:\nPhase A\tPhase B\n"));
    // One graph picture per form.
    EXPECT_EQ(pictures(b.data.content()), 2);
    // Averages in their plots' colours.
    EXPECT_EQ(colourOf(b.data.content(), QStringLiteral("0.051")), b.console.graph.plotColour(2));

    // After form 2: plots and cursors 1 and 2 shown at form 2's samples,
    // plot 3 hidden with zeros.
    const FakeStepGraph& g = b.console.graph;
    // The plot holds the single samples, while its cursor stands at their average.
    EXPECT_EQ(g.plots[1], (std::vector<float>{0.010f, 0.012f, 0.008f, 0.010f}));
    EXPECT_FLOAT_EQ(float(g.cursors[1]), 0.01f);
    EXPECT_EQ(g.plots[2], std::vector<float>(4, 0.051f));
    EXPECT_TRUE(g.plotShown[1] && g.plotShown[2] && g.cursorShown[1] && g.cursorShown[2]);
    EXPECT_FALSE(g.plotShown[3]);
    EXPECT_FALSE(g.cursorShown[3]);
    EXPECT_EQ(g.plots[3], std::vector<float>(4, 0.0f));
    // The step leaves no status text and an empty progress bar behind.
    EXPECT_EQ(b.console.status, "");
    EXPECT_EQ(b.console.progress.back(), 0);
}

TEST(ZadDcOffset, CancelDuringTheFilterWaitEndsTheStepCancelledWithoutAReading)
{
    ScriptedDialogService dialogs;
    ZadStepFixture b;
    b.model.fields = {{"Form 1 Volt DC Offset", "0.05"}};
    // Below zero means Cancel was not clicked yet, which also keeps the pump from clicking it
    // twice.
    double cancelledAt = -1;
    double start = 0;
    b.console.onPump = [&] {
        // Clicks about 4 s into a wait of some 10 s, so a wait that ignored Cancel would overrun
        // the one-second check below.
        if (b.console.status == "Stabilize HP filter..." && cancelledAt < 0 && b.clock.now - start >= 4) {
            cancelledAt = b.clock.now;
            b.engine.cmdCancel_Click();
        }
    };
    b.runStep(3, [&](ZadEngine& e) {
        // Taken inside the step, so the 4 s do not include whatever the run does before it.
        start = b.clock.now;
        e.DcOffsetReadings(1);
    });
    ASSERT_GE(cancelledAt, 0) << "the wait was shown";
    EXPECT_LT(b.clock.now - cancelledAt, 1.0) << "the wait ended at the Cancel";
    EXPECT_TRUE(b.log.take().filter("hp measure").isEmpty());
    EXPECT_TRUE(b.console.cells[3][2].startsWith("      Cancelled - ")) << b.console.cells[3][2].toStdString();
    EXPECT_EQ(b.console.pictures[3][2], "CANCEL");
    EXPECT_TRUE(b.reportText().contains("Cancelled"));
    EXPECT_TRUE(rowsOf(b.reportText(), " Volts DC").isEmpty());
    // A cancelled step is not a failed one: no message box appears.
    EXPECT_TRUE(dialogs.prompts().empty());
}

TEST(ZadDcOffset, AMultimeterErrorEndsTheStepAtItsFirstReadingNamingTheMultimeter)
{
    ScriptedDialogService dialogs;
    ZadStepFixture b;
    b.model.fields = {{"Form 3 Volt DC Offset", "0.05"}};
    b.meter.fail = QStringLiteral("HP34401 measurement failed.\r\nThe instrument did not answer in time.");
    b.runStep(3, [](ZadEngine& e) { e.DcOffsetReadings(3); });
    // The first failed reading ends the step, with no second try and no other phase measured.
    EXPECT_EQ(b.log.take().count("hp measure"), 1);
    EXPECT_TRUE(b.console.cells[3][2].startsWith("      Error - "));
    ASSERT_EQ(dialogs.prompts().size(), 1u);
    EXPECT_EQ(dialogs.prompts()[0].title, "Test Step 3.0 - DC Offset Failed");
    // The message says first what was being measured, then gives the multimeter's own text.
    EXPECT_TRUE(dialogs.prompts()[0].text.contains("HP Meter DC Volts Phase A\r\nHP34401 measurement failed."))
        << dialogs.prompts()[0].text.toStdString();
    EXPECT_TRUE(rowsOf(b.reportText(), " Volts DC").isEmpty()) << "nothing judged";
}

TEST(ZadIsolation, TheACReadingDividedBy1000IsTheCurrentWrittenInFullAndJudgedInSingle)
{
    struct Case {
        const char* limit;
        bool passes;
    };
    // The reading 0.05 / 1000 gives 0.00005 A, which is within 0.0001 but above 0.00004. A limit
    // of 0 is a real limit that this current exceeds, not a sign for "no limit".
    for (const Case c : {Case{"0.0001", true}, Case{"0.00004", false}, Case{"0", false}}) {
        SCOPED_TRACE(c.limit);
        ScriptedDialogService dialogs;
        ZadStepFixture b;
        b.model.fields = {{"Output Isolation", c.limit}};
        // On any function but 1 the meter shows an empty text, so a step that forgot to switch
        // would get no number.
        b.meter.reading = [](int function, int) { return function == 1 ? QStringLiteral("0.05") : QString(); };
        b.runStep(4, [](ZadEngine& e) { e.IsolationReadings(2); });
        EXPECT_TRUE(b.log.take().contains("hp function 1"));
        const QStringList rows = rowsOf(b.reportText(), " Amps AC");
        ASSERT_EQ(rows.size(), 2);
        EXPECT_TRUE(rows[0].startsWith("Phase A Amps AC\t"));
        EXPECT_TRUE(rows[1].startsWith("Phase B Amps AC\t"));
        // The report spells the current out, while the data document shows the same value as
        // 5E-05.
        EXPECT_TRUE(rows[1].contains("\t0.00005\t")) << rows[1].toStdString();
        // Both phases read the same current, so they pass or fail together.
        EXPECT_EQ(b.engine.mFailures.size(), c.passes ? 0u : 2u);
        EXPECT_TRUE(b.dataText().contains("HP Form 2 AC Current Measurement Results:\nPhase A\tPhase B\n5E-05\t5E-05"))
            << b.dataText().toStdString();
    }
}

TEST(ZadPhaseAngles, TheDigitizersAnglesAreJudgedAgainst0120And240AndSyncHasNoLimits)
{
    ScriptedDialogService dialogs;
    ZadStepFixture b;
    b.model.fields = {{"Phase Separation Tol", "2"}};
    // With a tolerance of 2, phase B's window is 118 to 122 and 122.5 fails. The report repeats
    // the meter's text, so 240.0 keeps its decimal.
    b.daqMeter.voltAngles = {QStringLiteral("-0.1"), QStringLiteral("122.5"), QStringLiteral("240.0")};
    b.runStep(5, [](ZadEngine& e) {
        e.DaqPhaseAngles(3);
        // Form 1 is judged in the same step, and its row is still named Phase A.
        e.DaqPhaseAngles(1);
    });
    EXPECT_EQ(rowsOf(b.reportText(), " Degrees"),
              (QStringList{"Phase A Degrees\t-2\t-0.1\t2", "Phase B Degrees\t118\t122.5\t122",
                           "Phase C Degrees\t238\t240.0\t242", "Phase A Degrees\t-2\t-0.1\t2"}));
    EXPECT_TRUE(b.reportText().contains("Sync Degrees\tNone\t-1.5\tNone"));
    ASSERT_EQ(b.engine.mFailures.size(), 1u) << "only phase B's row";
    EXPECT_EQ(b.engine.mFailures[0].Description, "Phase B Degrees");

    // A caption that is no number ends the step: never a judged zero.
    ZadStepFixture c;
    c.model.fields = {{"Phase Separation Tol", "2"}};
    // An empty caption must end in an error, since a zero in its place would lie within phase A's
    // -2 to 2 and pass.
    c.daqMeter.voltAngles[0] = QString();
    c.runStep(5, [](ZadEngine& e) { e.DaqPhaseAngles(1); });
    EXPECT_TRUE(c.console.cells[5][2].startsWith("      Error - "));
    EXPECT_TRUE(rowsOf(c.reportText(), "Phase A Degrees").isEmpty());
}

TEST(ZadKivAngles, AnglesAreComparedPlainlyAndTheAmpWindowFollowsTheMeasuredVoltAngle)
{
    struct Case {
        const char* name;
        int form;
        std::array<float, 3> volts;
        std::array<float, 3> amps;
        QStringList failed;
        QString message; // with "Stop on Tol Error"
    };
    // Volts are judged around 0, 120 and 240, amps around the measured volt angle. At 121.5 the
    // amp window is 116.5 to 126.5: 126.4 passes, though it is more than 5 from 120, and 126.6
    // fails. The volt angle 359.9 is too high for 0 + 5, yet the equal amp angle passes. Form 2
    // ignores the 200s after its first pair.
    const Case cases[] = {
        {"just before 0", 3, {-0.1f, 120, 240}, {-0.1f, 120, 240}, {}, {}},
        {"359.9 is not folded", 3, {359.9f, 120, 240}, {359.9f, 120, 240}, {"Phase A Volt Deg"},
         "Phase A Volt Deg\r\nMeasured value too high"},
        {"amp window around 121.5", 3, {0, 121.5f, 240}, {0, 126.4f, 240}, {}, {}},
        {"amp beyond 126.5", 3, {0, 121.5f, 240}, {0, 126.6f, 240}, {"Phase B Amp Deg"},
         "Phase B Amp Deg\r\nMeasured value too high"},
        {"form 2 is one pair AB", 2, {1, 200, 200}, {1, 200, 200}, {}, {}},
        {"form 1", 1, {-6, 0, 0}, {-6, 0, 0}, {"Phase 1 Volt Deg"}, "Phase 1 Volt Deg\r\nMeasured value too low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has at most one failure, so the failure list must be the same whether or not
        // the step stops at it.
        for (bool stop : {false, true}) {
            ScriptedDialogService dialogs;
            ZadStepFixture b;
            b.console.stopOnTol = stop;
            b.model.fields = {{"Current Orientation Tol", "5"}};
            b.kivMeter.angles = {c.volts, c.amps};
            b.runStep(6, [&](ZadEngine& e) { e.KivAngleChecks(c.form); });
            QStringList failed;
            for (const ZadFailureEntry& f : b.engine.mFailures)
                failed << f.Description;
            EXPECT_EQ(failed, c.failed);
            if (!stop) {
                const QStringList rows = rowsOf(b.reportText(), " Deg\t");
                // One volt and one amp row per phase: 2 for form 1, 6 for form 3, and 2 for form
                // 2, whose two phases count as one pair.
                EXPECT_EQ(rows.size(), c.form == 2 ? 2 : 2 * c.form);
                if (c.form == 2) {
                    EXPECT_TRUE(rows[0].startsWith("Phase AB Volt Deg\t-5\t1.0\t5")) << rows[0].toStdString();
                }
            } else if (!c.message.isEmpty()) {
                // When the step stops on tolerance, its error text ends with the failed row's name
                // and the direction of the miss.
                EXPECT_TRUE(b.engine.mErrorStr.endsWith(c.message)) << b.engine.mErrorStr.toStdString();
            }
        }
    }
}

TEST(ZadAuxAm, AModulationVoltageThatIsNoNumberFailsNamingItBeforeAnythingIsSent)
{
    // The whole text has to be a number. Taking the leading 5 of the first case would not do,
    // because the semicolon would begin a second command; an empty text fails too and is not read
    // as 0.
    for (const char* text : {"5;OUTP 1", "abc", ""}) {
        SCOPED_TRACE(text);
        ScriptedDialogService dialogs;
        ZadStepFixture b;
        b.model.fields = {{"AM Modulation Volts", text}};
        b.runStep(7, [](ZadEngine& e) { e.StepAuxAmInput(); });
        // Checks the log for the oscillator's cell, link and frequency entries, so the value must
        // be examined before the first of them.
        EXPECT_TRUE(b.log.take().filter(QRegularExpression(QStringLiteral("^osc (cell|link|freq)"))).isEmpty())
            << "nothing sent to the oscillator";
        EXPECT_TRUE(b.console.cells[7][2].startsWith("      Error - "));
        ASSERT_EQ(dialogs.prompts().size(), 1u);
        EXPECT_EQ(dialogs.prompts()[0].title, "Test Step 7.0 - Auxillary and AM Input Failed");
        // The message quotes the model field's name, which tells the user which entry to correct.
        EXPECT_TRUE(dialogs.prompts()[0].text.contains("\"AM Modulation Volts\" is no number"))
            << dialogs.prompts()[0].text.toStdString();
    }
}
