// Steps 3 to 7 in one run on the controller's simulator, with the small
// bench for the instruments and the test's clock: each step's readings
// judged and written, a 2 degree error on phase B failing only its row, the
// oscillator's commands in order, and a Cancel during the filter wait.
#include "ZadSimBench.h"

#include "AppSettings.h"
#include "ScriptedDialogService.h"
#include "SessionLink.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

QMap<QString, QString> modelFields()
{
    QMap<QString, QString> f{
        {"Output Isolation", "0.0001"},   {"50Hz Freq Tol", "0.5"},        {"60Hz Freq Tol", "0.5"},
        {"400Hz Freq Tol", "1"},          {"1000Hz Freq Tol", "2"},        {"4000Hz Freq Tol", "5"},
        {"Phase Waveform Number", "1"},   {"Phase Separation Tol", "1.5"}, {"Nominal Current", "5"},
        {"Current Orientation Tol", "5"}, {"AUX Volts", "120"},            {"AUX Volts Tol", "2"},
        {"AUX Load Volts", "100"},        {"AUX Load Volts Tol", "2"},     {"AM Volts", "100"},
        {"AM Volts Tol", "0.5"},          {"AM Modulation Volts", "5"},
    };
    for (int form = 1; form <= 3; ++form) {
        f[QStringLiteral("Form %1 Volt Set").arg(form)] = QStringLiteral("120");
        f[QStringLiteral("Form %1 Volt DC Offset").arg(form)] = QStringLiteral("0.05");
        f[QStringLiteral("Form %1 Direct 50Hz Thd").arg(form)] = QStringLiteral("2");
    }
    return f;
}

// The multimeter reads the routed phase: DC offset, the drop across the
// isolation resistor, and the controller's programmed frequency as the
// window writes it ("1,000.0").
void benchReadings(ZadSimBench& b)
{
    b.meter.reading = [&b](int function, int) -> QString {
        if (function == 0)
            return QStringLiteral("0.012");
        if (function == 1)
            return QStringLiteral("0.05");
        const double hertz = KivText::parseInvariant(b.kiv.setup().text(0)).value_or(0);
        return KivText::formatLocale(hertz, u"#,##0.0###########");
    };
    // The digitizer sees the oscillator's volts at a gain of 1.
    b.daqMeter.cell = [&b](int row, int column) -> QString {
        if (row == 1)
            return KivText::formatLocale(double(b.osc.volts.at(size_t(column))), u"0.0##");
        return row == 11 ? QStringLiteral("1.2") : QString();
    };
    for (int c = 1; c <= 3; ++c)
        b.daqMeter.peaks.at(size_t(c)) = {100.0f, 112.0f};
}

void onlyRows(ZadFakeConsole& console, int first, int last)
{
    for (int r = 1; r <= 16; ++r)
        console.states[size_t(r)] = r >= first && r <= last ? StepRowState::Checked : StepRowState::Unchecked;
}

} // namespace

TEST(ZadMeterStepsRun, Steps3To7RunInOneRunAndAPhaseBErrorOf2DegreesFailsOnlyItsRow)
{
    ScriptedDialogService dialogs;
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("steps"));
    ScopedLocale en(QStringLiteral("en_US"));
    ZadSimBench b(DemoControllers::file(QStringLiteral("KIV-74")));
    ASSERT_TRUE(b.kiv.connected());
    const QString forms = b.kiv.identity().mSupportedForms;
    ASSERT_TRUE(forms.contains(u'3')) << forms.toStdString();
    b.model.fields = modelFields();
    benchReadings(b);
    b.daqMeter.voltAngles = {QStringLiteral("0.2"), QStringLiteral("122.0"), QStringLiteral("240.1")};
    onlyRows(b.console, 3, 7);
    b.engine.RunTests(3, 7);

    EXPECT_TRUE(dialogs.prompts().empty()) << dialogs.prompts()[0].text.toStdString();
    for (int row : {3, 4, 6, 7})
        EXPECT_TRUE(b.console.cells[size_t(row)][2].startsWith("      Passed - "))
            << row << " " << b.console.cells[size_t(row)][2].toStdString();
    EXPECT_TRUE(b.console.cells[5][2].startsWith("      Out Of Tol (1) - ")) << b.console.cells[5][2].toStdString();
    ASSERT_EQ(b.engine.mFailures.size(), 1u);
    EXPECT_EQ(b.engine.mFailures[0].Description, "Phase B Degrees");
    EXPECT_EQ(b.engine.mFailures[0].TestStep, 5);

    const QString report = b.reportText();
    const QString data = b.dataText();
    // Step 3 and 4: the readings of every phase of the forms tested.
    EXPECT_TRUE(report.contains("Phase C Volts DC\t-0.05\t0.012\t0.05"));
    EXPECT_TRUE(report.contains("Phase C Amps AC\t-0.0001\t0.00005\t0.0001"));
    EXPECT_FALSE(data.contains("HP Form 2 AC Current")) << "form 2 is not tested beside form 3";
    // Step 5: the frequency points up to the controller's upper limit, the
    // readings as the meter shows them.
    const float limit = KivText::parseInvariant(b.kiv.setup().text(8)).value_or(0);
    for (const ZadEngine::FrequencyPoint& p : ZadEngine::FrequencyPoints()) {
        const QString row = QStringLiteral("Phase C Frequency\t%1\t").arg(double(p.hertz - ZadEngine::FieldNumber(
                                                                             modelFields().value(p.toleranceField),
                                                                             p.toleranceField)));
        EXPECT_EQ(report.contains(row), p.hertz <= limit) << p.hertz << " limit " << limit;
    }
    EXPECT_TRUE(report.contains("Sync Degrees\tNone\t-1.5\tNone"));
    // Step 6: both sense passes, form 2 as the one pair AB.
    EXPECT_EQ(report.count("Phase B Amp Deg\t"), 2);
    EXPECT_EQ(report.count("Phase AB Volt Deg\t"), forms.contains(u'2') ? 2 : 0);
    // Step 7: the gains, the loaded volts and THD, the swing.
    EXPECT_TRUE(data.contains("Gain\t1.000\t1.000\t1.000\t"));
    EXPECT_TRUE(report.contains("Phase B THD %\tNone\t1.2\t2"));
    EXPECT_TRUE(report.contains("Phase A Mod Volts\t11.5\t12.0\t12.5"));
    EXPECT_TRUE(data.contains("Capture Interval: 50 msec\tSamples in Graph: 20000"));
    EXPECT_TRUE(data.contains("Phase A\t100.000\t112.000\t12.000"));

    // The oscillator's commands of the AM pass, in order.
    const QStringList osc = b.log.lines.filter(QRegularExpression(QStringLiteral("^osc ")));
    const qsizetype am = osc.indexOf(QStringLiteral("osc cell 3 1 1 5"));
    ASSERT_GE(am, 1);
    EXPECT_EQ(osc.mid(am - 1, 6), (QStringList{"osc link 3 1 1", "osc cell 3 1 1 5", "osc freq 20", "osc cell 3 1 2 3",
                                               "osc relay 1 1", "osc relay 0 0"}));
    // The loaded AUX pass: volts over the gain per phase.
    EXPECT_TRUE(osc.contains("osc cell 3 3 1 100"));
    // The source ends with its output off, at 150 Hz.
    b.kiv.link()->Wr(QStringLiteral(":OUTP?"));
    EXPECT_EQ(b.kiv.link()->Rd().trimmed(), "0");
    EXPECT_EQ(KivText::parseInvariant(b.kiv.setup().text(0)), 150.0) << b.kiv.setup().text(0).toStdString();
}

TEST(ZadMeterStepsRun, ACancelDuringTheFilterWaitEndsTheDcOffsetStepCancelledWithTheOutputOff)
{
    ScriptedDialogService dialogs;
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("steps"));
    ZadSimBench b(DemoControllers::file(QStringLiteral("KIV-74")));
    b.model.fields = modelFields();
    benchReadings(b);
    bool outputOnInWait = false;
    b.console.onPump = [&] {
        if (b.console.status == "Stabilize HP filter..." && !b.engine.mCancelRequest) {
            outputOnInWait = b.kiv.frontPanel().output();
            b.engine.cmdCancel_Click();
        }
    };
    onlyRows(b.console, 3, 4);
    b.engine.RunTests(3, 4);
    EXPECT_TRUE(outputOnInWait);
    EXPECT_TRUE(b.console.cells[3][2].startsWith("      Cancelled - ")) << b.console.cells[3][2].toStdString();
    EXPECT_EQ(b.console.cells[4][2], "") << "the run stops before the next row";
    EXPECT_TRUE(b.log.lines.filter("hp measure").isEmpty());
    EXPECT_FALSE(b.kiv.frontPanel().output());
    EXPECT_TRUE(dialogs.prompts().empty());
}

// "AUX Volts" 0, or a phase that shows no volts without load (a gain of 0),
// ends step 7 with a clear error naming the cause: no infinite or
// undefined gain is judged, written or set on the oscillator.
TEST(ZadMeterStepsRun, AZeroAuxVoltageOrAZeroGainEndsStep7WithAClearErrorNeverInfinityOrNotANumber)
{
    struct Case {
        const char* what;
        const char* auxVolts;
        const char* phaseBVolts; // the digitizer's phase B reading without load
        const char* message;
    };
    const Case cases[] = {
        {"AUX Volts 0", "0", "120", "\"AUX Volts\" is 0: no gain can be measured."},
        {"gain 0 on phase B", "120", "0", "The gain of phase 2 is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDialogService dialogs;
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("steps"));
        ScopedLocale en(QStringLiteral("en_US"));
        ZadSimBench b(DemoControllers::file(QStringLiteral("KIV-74")));
        ASSERT_TRUE(b.kiv.connected());
        QMap<QString, QString> fields = modelFields();
        fields[QStringLiteral("AUX Volts")] = QString::fromLatin1(c.auxVolts);
        b.model.fields = fields;
        benchReadings(b);
        b.daqMeter.cell = [&c](int row, int column) -> QString {
            if (row == 1)
                return column == 2 ? QString::fromLatin1(c.phaseBVolts) : QStringLiteral("120");
            return row == 11 ? QStringLiteral("1.2") : QString();
        };
        onlyRows(b.console, 7, 7);
        b.engine.RunTests(7, 7);

        EXPECT_TRUE(b.console.cells[7][2].startsWith("      Error - ")) << b.console.cells[7][2].toStdString();
        ASSERT_EQ(dialogs.prompts().size(), 1u);
        EXPECT_EQ(dialogs.prompts()[0].title, "Test Step 7.0 - Auxillary and AM Input Failed");
        EXPECT_TRUE(dialogs.prompts()[0].text.contains(QString::fromLatin1(c.message))) << dialogs.prompts()[0].text.toStdString();
        const QRegularExpression notANumber(QStringLiteral("\\b(inf|nan)\\b"), QRegularExpression::CaseInsensitiveOption);
        EXPECT_FALSE(b.reportText().contains(notANumber)) << b.reportText().toStdString();
        EXPECT_FALSE(b.dataText().contains(notANumber)) << b.dataText().toStdString();
        const QStringList osc = b.log.lines.filter(QRegularExpression(QStringLiteral("^osc ")));
        EXPECT_TRUE(osc.filter(notANumber).isEmpty()) << osc.join(" | ").toStdString();
        // The loaded pass never sets the oscillator for the phase without
        // a gain.
        EXPECT_TRUE(osc.filter(QStringLiteral("osc cell 3 2 1")).isEmpty()) << osc.join(" | ").toStdString();
    }
}
