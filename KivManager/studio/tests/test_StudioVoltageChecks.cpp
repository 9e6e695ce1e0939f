/*
 * Tests the rules that decide whether a programmed voltage, waveform, frequency or setup entry is
 * accepted, corrected or refused. Most tests walk a table of cases and name the case when an
 * expectation fails. Waveform samples give an RMS factor, and the factor together with the output
 * situation gives the highest voltage; the phase checks then take such maxima as plain input.
 * Where a check can put up a message box, a ScriptedDialogService supplies the answer and records
 * the prompt, so both the wording and the absence of a message can be verified. The locale part at
 * the end changes a process-wide setting and has to restore it.
 */
#include "DialogService.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "StudioVoltageChecks.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {
// Builds the 1024 samples of one waveform from a function of the sample index. The count must
// match the divisor in sine(), or a sine would no longer be one whole period.
std::vector<float> wave(const std::function<float(int)>& f)
{
    std::vector<float> s(1024);
    for (int i = 0; i < 1024; ++i)
        s[size_t(i)] = f(i);
    return s;
}
// One full period over 1024 samples. The positive and negative halves cancel, which is why the
// sine cases can expect a DC part of 0.
float sine(int i, float amplitude) { return amplitude * float(std::sin(2 * std::numbers::pi * i / 1024.0)); }
} // namespace

TEST(StudioWaveformMaximum, FactorAndHighestVoltageForTheOutputSituation)
{
    // The factor is the RMS of a full 100 % sine divided by the RMS of the samples. A sine of
    // amplitude 50 has half the RMS and gives about 2; a square of 100 has an RMS of 100 against
    // 70.711 and gives 0.70711. Flat samples have no RMS to divide by and are expected to give 0,
    // which in turn gives a maximum of "0".
    struct Case {
        const char* name;
        std::vector<float> samples;
        WaveformSituation situation;
        float factor;       // expected RMS factor (to 1e-4)
        const char* max;    // CalcMaxVrms
    };
    // The values stand for form, transformer coupling, transformer ratio and voltage range, as the
    // cases below vary them. The ratio of 2 has no effect while coupling is 0: the same sine gives
    // 150.00 here and 300.00 once coupling is 1.
    const WaveformSituation direct1{1, 0, 2, 600};
    // A maximum can be bounded by the situation instead of by the waveform. The square's factor
    // below 1 does not lift it over the 150.00 of form 1, and a range of 120 brings the full sine
    // down from 150.00 to 120.00.
    const Case cases[] = {
        {"flat 0 %", wave([](int) { return 0.0f; }), direct1, 0, "0"},
        {"full sine, direct, form 1", wave([](int i) { return sine(i, 100); }), direct1, 1.0f, "150.00"},
        {"full sine, XFMR ratio 2", wave([](int i) { return sine(i, 100); }), {1, 1, 2, 600}, 1.0f, "300.00"},
        {"full sine, form 2", wave([](int i) { return sine(i, 100); }), {2, 0, 2, 600}, 1.0f, "300.00"},
        {"full sine, range 120", wave([](int i) { return sine(i, 100); }), {1, 0, 2, 120}, 1.0f, "120.00"},
        {"half sine", wave([](int i) { return sine(i, 50); }), direct1, 2.00002f, "102.36"},
        {"square", wave([](int i) { return i < 512 ? 100.0f : -100.0f; }), direct1, 0.70711f, "150.00"},
    };
    for (const Case& c : cases) {
        // Neither -1 is an expected result, so a calculation that leaves an output unwritten fails
        // the case.
        float dc = -1, factor = -1;
        CalcWaveRmsFactor(c.samples, dc, factor);
        EXPECT_NEAR(factor, c.factor, 2e-4) << c.name;
        EXPECT_NEAR(dc, 0.0f, 1e-3) << c.name;
        // Takes the factor just calculated, not the one in the table, so the two functions are
        // tested as the chain they form.
        EXPECT_EQ(CalcMaxVrms(factor, c.situation), QString::fromLatin1(c.max)) << c.name;
    }
    // A waveform with a DC part reports its mean.
    float dc = 0, factor = 0;
    // An offset of 10 under a sine that averages to 0 must come back as a DC part of 10. The
    // factor of this waveform is not checked.
    CalcWaveRmsFactor(wave([](int i) { return 10 + sine(i, 50); }), dc, factor);
    EXPECT_NEAR(dc, 10.0f, 1e-3);
    // The cut drops the third decimal instead of rounding it.
    EXPECT_EQ(CalcMaxVrms(204.75f / 100.0159f, direct1), QStringLiteral("100.00"));
}

namespace {
// Builds one phase as the check sees it. The voltage stays text, because the review messages quote
// it exactly as it was given, and a max of nullopt means that no maximum is known for the phase's
// waveform.
PhaseCheckRow row(const char* label, const char* volts, bool shown, int waveform, std::optional<float> max)
{
    return {QString::fromLatin1(label), QString::fromLatin1(volts), shown, waveform, max};
}
} // namespace

// One shown phase (or three with form 3) against the waveform's maximum and
// the voltage limits: the first violation is told and decides the result.
TEST(StudioPhaseVoltageCheck, ShownPhasesAreRefusedWithTheirMessage)
{
    // A result of 0 lets the change pass and 2 refuses it because of the waveform's maximum.
    // Outside the voltage limits the user is asked a question, and the result is the answer
    // itself: 6 for vbYes, 7 for vbNo.
    struct Case {
        const char* name;
        const char* change;
        int form;
        std::array<PhaseCheckRow, 3> rows;
        const char* min;
        const char* max;
        int answer;          // to a question
        int result;
        const char* title;   // "" = no message
        const char* text;
    };
    // Fills the two places that form 1 does not look at, since the input takes three rows whatever
    // the form.
    const PhaseCheckRow none = row("B", "0", false, 1, std::nullopt);
    // A non-empty change name selects the wording that tells the user to edit the voltage before
    // changing that setting. The form, not the shown flag, decides how many phases are checked:
    // with form 1, phases B and C at 900 V pass although marked as shown. With form 3, A and B
    // pass at 100 V and C is refused, as its 130 V exceed the 127.35 V of its own waveform.
    const Case cases[] = {
        {"within everything", "Form", 1, {row("1", "120", true, 1, 150), none, none}, "0", "300", 0, 0, "", ""},
        {"above the waveform, form change", "Form", 1, {row("1", "200", true, 1, 150), none, none}, "0", "300", 0, 2,
         "Excessive Voltage for Selected Form",
         "The voltage setting for Phase 1 exceeds the maximum voltage allowed (150 Volts) for the Waveform, Form and "
         "Coupling you selected. Edit the voltage(s) first before attempting to change the Form."},
        {"above the waveform, typed volts", "", 1, {row("1", "200", true, 1, 150), none, none}, "0", "300", 0, 2,
         "Excessive Voltage",
         "The voltage of Phase 1 exceeds the maximum voltage allowed (150 Volts) for the Form, Coupling and Waveform "
         "you selected."},
        {"0 V never fails the minimum", "", 1, {row("1", "0", true, 1, 150), none, none}, "50", "300", 0, 0, "", ""},
        {"below the minimum, Yes", "", 1, {row("1", "20", true, 1, 150), none, none}, "50", "300", vbYes, 6,
         "Voltage Outside Limits",
         "The voltage of Phase 1 is below the minimum voltage limit (50.00 Volts) programmed in your KIV. Do you want "
         "to edit \"Volt Limit Min\"?"},
        {"below the minimum, No", "", 1, {row("1", "20", true, 1, 150), none, none}, "50", "300", vbNo, 7,
         "Voltage Outside Limits", nullptr},
        {"above the maximum", "Coupling", 1, {row("1", "310", true, 1, std::nullopt), none, none}, "0", "300", vbNo, 7,
         "Voltage Outside Limits",
         "The voltage of Phase 1 is above the maximum voltage limit (300.00 Volts) programmed in your KIV. Do you want "
         "to edit \"Volt Limit Max\"?"},
        {"form 3, phase C above its waveform", "", 3,
         {row("A", "100", true, 1, 150), row("B", "100", true, 1, 150), row("C", "130", true, 2, 127.35f)}, "0",
         "300", 0, 2, "Excessive Voltage",
         "The voltage of Phase C exceeds the maximum voltage allowed (127.35 Volts) for the Form, Coupling and "
         "Waveform you selected."},
        {"form 1 looks at phase 1 only", "", 1,
         {row("1", "100", true, 1, 150), row("B", "900", true, 1, 150), row("C", "900", true, 1, 150)}, "0", "300",
         0, 0, "", ""},
        {"limits not known yet", "", 1, {row("1", "500", true, 1, std::nullopt), none, none}, "", "", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        // A new service for each case keeps the prompts of one case out of the count of the next.
        ScriptedDialogService dialogs;
        // An answer of 0 means the case expects no question, so none is scripted. The refusals
        // with result 2 do show a box, but its answer does not affect the result.
        if (c.answer)
            dialogs.answerMsgBox(c.answer);
        PhaseCheckInput in;
        in.changeName = QString::fromLatin1(c.change);
        in.form = c.form;
        in.rows = c.rows;
        in.voltLimMin = QString::fromLatin1(c.min);
        in.voltLimMax = QString::fromLatin1(c.max);
        // A shown phase is not held to this value. In the last case 500 V pass although the sine
        // allows 150, because the row has no maximum and both limits are empty.
        in.sineMax = 150;
        const PhaseCheckOutcome out = CheckPhaseVoltages(in);
        EXPECT_EQ(out.result, c.result) << c.name;
        // Shown phases are passed or refused but not changed, so corrections and review text stay
        // empty whatever the result.
        EXPECT_TRUE(out.corrections.empty()) << c.name;
        EXPECT_TRUE(out.reviewText.isEmpty()) << c.name;
        const auto boxes = dialogs.prompts("msgbox");
        if (!*c.title) {
            EXPECT_TRUE(boxes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].title, QString::fromLatin1(c.title)) << c.name;
        // A null text leaves the wording unchecked. The "No" case uses it because its message is
        // the one already compared in the "Yes" case.
        if (c.text) {
            EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.text)) << c.name;
        }
    }
}

// Switching to form 3: the phases about to appear are corrected, not
// refused, and one message lists every correction.
TEST(StudioPhaseVoltageCheck, TheSwitchToFormThreeCorrectsThePhasesAboutToAppear)
{
    // Phase B alone varies. It starts on waveform 4 with waveBMax as its maximum, and
    // substituteMax is the maximum of waveform 1, which takes over when waveform 4 cannot carry
    // the voltage.
    struct Case {
        const char* name;
        const char* voltsB;
        std::optional<float> waveBMax;
        std::optional<float> substituteMax;
        const char* newVoltsB;   // "" = kept
        bool replacedB;
        const char* title;       // "" = no review
        const char* lines;
    };
    // The voltage is settled against the limits before the waveform is judged. In the first case
    // 140 is cut to the limit of 130, which is still above waveform 4's 120, so waveform 1 with
    // 150 takes over and 130 stays. In the fifth case 125 is within the limit but above 110; the
    // substitute carries just 100, so the voltage drops to 100 as well. The review lists the
    // voltage line ahead of the waveform line.
    const Case cases[] = {
        {"volts above the limit, waveform too weak", "140.000000", 120, 150, "130.000000", true,
         "Waveform and Voltage Changed",
         "1) The voltage of Phase B (140.000000) was above Volt Lim Max and was reset to 130.000000.\r\n"
         "2) Waveform #4 cannot be used for Phase B (voltage or limit too high). Waveform #1 was substituted.\r\n"},
        {"only the waveform", "100.000000", 90, 150, "", true, "Waveform Changed",
         "1) Waveform #4 cannot be used for Phase B (voltage or limit too high). Waveform #1 was substituted.\r\n"},
        {"only the limit", "140.000000", std::nullopt, 150, "130.000000", false, "Voltage Changed",
         "1) The voltage of Phase B (140.000000) was above Volt Lim Max and was reset to 130.000000.\r\n"},
        {"below the minimum", "10", std::nullopt, 150, "20.000000", false, "Voltage Changed",
         "1) The voltage of Phase B (10) was below Volt Lim Min and was reset to 20.000000.\r\n"},
        // The substitute's own maximum caps the voltage it is to carry.
        {"the substitute is weaker still", "125.000000", 110, 100, "100.000000", true, "Waveform and Voltage Changed",
         "1) The voltage of Phase B (125.000000) was above Vrms Max and was reset to 100.000000.\r\n"
         "2) Waveform #4 cannot be used for Phase B (voltage or limit too high). Waveform #1 was substituted.\r\n"},
        {"everything within", "100.000000", 150, 150, "", false, "", ""},
    };
    for (const Case& c : cases) {
        ScriptedDialogService dialogs;
        PhaseCheckInput in;
        in.changeName = QStringLiteral("Form");
        in.form = 3;
        // Phase 1 is already shown and within its maximum, and C needs no change, so a correction
        // can come from B alone. That is what lets the test expect exactly one.
        in.rows = {row("1", "100.000000", true, 1, 150), row("B", c.voltsB, false, 4, c.waveBMax),
                   row("C", "100.000000", false, 1, 150)};
        in.voltLimMin = QStringLiteral("20");
        in.voltLimMax = QStringLiteral("130");
        in.sineMax = 150;
        in.substituteMax = c.substituteMax;
        const PhaseCheckOutcome out = CheckPhaseVoltages(in);
        // Corrections do not make the check fail: the result stays 0, and the caller has to look
        // at the corrections and the review text to learn that something must change.
        EXPECT_EQ(out.result, 0) << c.name;
        EXPECT_TRUE(dialogs.prompts().empty()) << c.name;  // the caller shows the review
        EXPECT_EQ(out.reviewTitle, QString::fromLatin1(c.title)) << c.name;
        if (!*c.title) {
            EXPECT_TRUE(out.corrections.empty()) << c.name;
            EXPECT_TRUE(out.reviewText.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(out.corrections.size(), 1u) << c.name;
        // Rows are counted from 1 here, so 2 is phase B, which sits at rows[1].
        EXPECT_EQ(out.corrections[0].row, 2);
        // A kept voltage carries no new value. It turns into a null QString, which Qt treats as
        // equal to the empty string in the table.
        EXPECT_EQ(out.corrections[0].volts.value_or(QString()), QString::fromLatin1(c.newVoltsB)) << c.name;
        EXPECT_EQ(out.corrections[0].waveformReplaced, c.replacedB) << c.name;
        EXPECT_EQ(out.reviewText,
                  QStringLiteral("In order to switch to Form 3, the following changes must be made:\r\n") +
                      QString::fromLatin1(c.lines) +
                      QStringLiteral("\r\nReview these changes then press the Execute button (in the toolbar) to "
                                     "accept or choose \"Cancel\" from the Execute button drop down menu to restore "
                                     "the prior Form and values."))
            << c.name;
    }

    // A phase about to appear above the sine's maximum is reset to it.
    PhaseCheckInput in;
    in.form = 3;
    in.changeName = QStringLiteral("Form");
    // C has no waveform maximum, yet its 200 V exceed both the limit of 180 and the sine's 150.
    // The lower bound decides: the voltage becomes 150, and the message names Vrms Max instead of
    // Volt Lim Max.
    in.rows = {row("1", "100", true, 1, 150), row("B", "100", false, 1, 150), row("C", "200", false, 1, std::nullopt)};
    in.voltLimMax = QStringLiteral("180");
    in.sineMax = 150;
    const PhaseCheckOutcome out = CheckPhaseVoltages(in);
    ASSERT_EQ(out.corrections.size(), 1u);
    EXPECT_EQ(out.corrections[0].row, 3);
    EXPECT_EQ(out.corrections[0].volts.value_or(QString()), QStringLiteral("150.000000"));
    EXPECT_TRUE(out.reviewText.contains("1) The voltage of Phase C (200) was above Vrms Max and was reset to 150.000000."));

    // Phase 1 failing ends the check before any phase is reviewed.
    ScriptedDialogService dialogs;
    // The rest of the input is kept, so phase C would still need its correction. Phase 1 at 200 V
    // against 150 must end the check first, leaving no half-made list of corrections behind.
    in.rows[0] = row("1", "200", true, 1, 150);
    const PhaseCheckOutcome refused = CheckPhaseVoltages(in);
    EXPECT_EQ(refused.result, 2);
    EXPECT_TRUE(refused.corrections.empty());
    EXPECT_TRUE(refused.reviewText.isEmpty());
}

TEST(StudioWaveformRefusal, NamesTheFirstPhaseThatWouldExceedTheWaveformsMaximum)
{
    // Label, programmed voltage and waveform number of each phase. B and C share waveform 3 at
    // different voltages, which shows that the search goes on past a phase that fits.
    const std::vector<WaveUseRow> rows{{"A", "160", 2}, {"B", "100", 3}, {"C", "170", 3}};
    struct Case {
        int wf;
        const char* max;
        const char* action;
        const char* text;   // "" = accepted
    };
    // For waveform 3 with a maximum of 117.40, B passes at 100 and C is named for its 170. With
    // 170.00 C passes too, as a voltage equal to the maximum is allowed. A maximum of 0 refuses a
    // phase that uses the waveform but not a waveform no phase uses. The message drops trailing
    // zeros, so 117.40 reads 117.4, and takes over the action word unchanged.
    const Case cases[] = {
        {2, "150.00", "import",
         "The voltage currently programed for Phase A exceeds the maximum voltage allowed (150 Volts) for the Form, "
         "Coupling and Waveform you are attempting to import."},
        {3, "117.40", "save",
         "The voltage currently programed for Phase C exceeds the maximum voltage allowed (117.4 Volts) for the Form, "
         "Coupling and Waveform you are attempting to save."},
        {3, "170.00", "save", ""},
        {5, "0", "import", ""},  // no phase uses it
        {2, "0", "Duva Reridav",
         "The voltage currently programed for Phase A exceeds the maximum voltage allowed (0 Volts) for the Form, "
         "Coupling and Waveform you are attempting to Duva Reridav."},
    };
    for (const Case& c : cases) {
        ScriptedDialogService dialogs;
        const bool refused = RefuseWaveformForVoltages(rows, c.wf, QString::fromLatin1(c.max), QString::fromLatin1(c.action));
        // The expected text also gives the expected return value: a case with a message is a
        // refusal, one without is accepted.
        EXPECT_EQ(refused, *c.text != 0) << c.text;
        const auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), *c.text ? 1u : 0u);
        if (*c.text) {
            EXPECT_EQ(boxes[0].title, QStringLiteral("Excessive Voltage"));
            EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.text));
            EXPECT_EQ(boxes[0].style, vbOKOnly | vbExclamation);
        }
    }
}

TEST(StudioFrequencyChoice, LimitsPassAtTheirValueAndTheSpanFollowsTheFrequency)
{
    // Both limits belong to the permitted range. An empty optional means the frequency is allowed;
    // otherwise it holds the question to put to the user.
    EXPECT_FALSE(FrequencyOutsideLimitsText(45.0f, 45, 65));
    EXPECT_FALSE(FrequencyOutsideLimitsText(65.0f, 45, 65));
    EXPECT_EQ(FrequencyOutsideLimitsText(44.99f, 45, 65).value_or(QString()),
              QStringLiteral("The frequency you selected is below the frequency limit minimum (45.00Hz). Do you want to "
                             "edit \"Freq Limit Min\"?"));
    EXPECT_EQ(FrequencyOutsideLimitsText(65.01f, 45, 65).value_or(QString()),
              QStringLiteral("The frequency you selected is above the frequency limit maximum (65.00Hz). Do you want to "
                             "edit \"Freq Limit Max\"?"));

    // The index is the first span that holds the frequency, even when the present one stays, so a
    // caller must look at change before using it. At 60 with span 1 selected, index is 0 but
    // change is false unless Auto Span is on. A refusal gives -1, which must not be used to index
    // the spans.
    struct Case {
        double f;
        int current;
        bool autoSpan;
        bool refused, change;
        int index;
    };
    // In ascending order, so the first span that is large enough is also the smallest.
    const std::vector<double> spans{100, 500, 1000};
    const Case cases[] = {
        {60, 1, false, false, false, 0},   // fits a smaller span: the larger stays
        {60, 1, true, false, true, 0},     // ... unless Auto Span
        {400, 0, false, false, true, 1},   // above the present span: the first that holds it
        {500, 0, true, false, true, 1},    // a span equal to the frequency holds it
        {500, 2, false, false, false, 1},
        {1200, 1, false, true, false, -1}, // above every span: refused
    };
    for (const Case& c : cases) {
        const SpanChoice s = SpanForFrequency(spans, c.current, c.f, c.autoSpan);
        EXPECT_EQ(s.refused, c.refused) << c.f;
        EXPECT_EQ(s.change, c.change) << c.f << " " << c.autoSpan;
        EXPECT_EQ(s.index, c.index) << c.f;
    }
}

TEST(StudioSetupFields, TypedValuesAreFormattedClampedOrRefused)
{
    // The index selects the setup field and with it the number of decimals and the treatment of
    // values out of range.
    struct Case {
        int index;
        const char* typed;
        const char* text;     // "" = refused
        const char* refusal;
    };
    // Field 3 keeps one decimal and pulls a value into 0.1 to 6553.5, so 0 becomes 0.1 and 7000
    // becomes 6553.5. Field 2 refuses a negative level instead of raising it to 0. Blanks around a
    // number are ignored, while an empty entry is refused as not numeric.
    const Case cases[] = {
        {3, "12.5", "12.5", ""},
        {3, "0", "0.1", ""},
        {3, "7000", "6553.5", ""},
        {1, " 12 ", "12.000", ""},
        {0, "60", "60.00", ""},
        {4, "0.1234", "0.123", ""},
        {2, "5", "5.000", ""},
        {2, "-1", "", "\"-1\" is below 0: a protection level cannot be negative."},
        {1, "abc", "", "\"abc\" is not a numeric value."},
        {3, "", "", "\"\" is not a numeric value."},
    };
    for (const Case& c : cases) {
        const SetupFieldEntry e = SetupFieldValue(c.index, QString::fromLatin1(c.typed));
        // Text and refusal are both compared in every case, so an accepted value must come without
        // a refusal and a refused one without a text.
        EXPECT_EQ(e.text.value_or(QString()), QString::fromLatin1(c.text)) << c.typed;
        EXPECT_EQ(e.refusal, QString::fromLatin1(c.refusal)) << c.typed;
    }
    // A comma locale takes its own sign and "." alike; the field keeps ".".
    const QLocale was;
    // The default locale belongs to the whole process, so it is put back below for the tests that
    // follow. The checks in between are EXPECT and not ASSERT: a failing ASSERT would leave the
    // test before the restore.
    QLocale::setDefault(QLocale(QLocale::German));
    // Called after each change of the default locale, here and after the restore, so the separator
    // setting is renewed together with the locale.
    SetDecimalSeparator(QString());
    EXPECT_EQ(SetupFieldValue(3, QStringLiteral("2,5")).text.value_or(QString()), QStringLiteral("2.5"));
    EXPECT_EQ(SetupFieldValue(3, QStringLiteral("2.5")).text.value_or(QString()), QStringLiteral("2.5"));
    QLocale::setDefault(was);
    SetDecimalSeparator(QString());
}
