/*
 * Checks the rules that turn typed or stated values into what the panel shows, and the colour a
 * staged caption takes, by direct calls without a controller connection. The first four tests run
 * tables or single values through free functions and compare the results with fixed texts or
 * numbers. The last one drives a single StudioStaging object through a sequence, so its steps
 * depend on their order. Only the grid entry test touches process-wide state, the default locale
 * and the decimal separator.
 */
#include "ProgramValues.h"
#include "StudioLiveRules.h"
#include "StudioStaging.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
// Runs a block under a locale and puts the default locale back.
struct LocaleScope {
    QLocale was;
    // The initializer reads the default locale before the body replaces it; setting it first would
    // save the new locale instead of the old one.
    explicit LocaleScope(const QLocale& l) : was(QLocale())
    {
        QLocale::setDefault(l);
        SetDecimalSeparator(QString());
    }
    ~LocaleScope()
    {
        QLocale::setDefault(was);
        SetDecimalSeparator(QString());
    }
};
} // namespace

TEST(StudioGridEntry, VoltsAndDegreesAreKeptAsTheControllerTakesThem)
{
    struct Case {
        const char* locale;
        const char* typed;
        const char* volts;    // "" = refused
        const char* degrees;  // "" = refused
    };
    // Degrees round a half to the even neighbour, so 12.5 gives 12 and 13.5 gives 14, and are held
    // to 0 to 359: 359.6 would round to 360 but ends at 359. Volts are not held that way: 400
    // passes, while -5 is refused.
    const Case cases[] = {
        {"C", "120", "120.000000", "120"},
        {"C", "120.5", "120.500000", "120"},
        {"de_DE", "120,5", "120.500000", "120"},
        {"de_DE", "120.5", "120.500000", "120"},
        {"C", "12.5", "12.500000", "12"},
        {"C", "13.5", "13.500000", "14"},
        {"C", "400", "400.000000", "359"},
        {"C", "-5", "", "0"},
        {"C", "359.6", "359.600000", "359"},
        // A Single shows its seven digits: no trailing digits of its binary form.
        {"C", "102.36", "102.360000", "102"},
        {"C", "abc", "", ""},
        {"C", "", "", ""},
        // "120,5" is no number where "," only groups digits, never 1205.
        {"C", "120,5", "", ""},
        {"C", "1e9", "1000000000.000000", "359"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so the earlier default is back before the next row sets its
        // own.
        LocaleScope scope{QLocale(QString::fromLatin1(c.locale))};
        const auto v = GridVoltsText(QString::fromLatin1(c.typed));
        const auto d = GridDegreeText(QString::fromLatin1(c.typed));
        // A refusal comes back without a value; the null QString put in its place equals the empty
        // text of the table.
        EXPECT_EQ(v.value_or(QString()), QString::fromLatin1(c.volts)) << c.locale << " " << c.typed;
        EXPECT_EQ(d.value_or(QString()), QString::fromLatin1(c.degrees)) << c.locale << " " << c.typed;
    }
}

TEST(StudioCurrentLimit, UpperEndByModelFamilyFormAndCoupling)
{
    struct Case {
        const char* model;
        float avr;
        int form;
        int amplifiers;
        bool listed, primary, xfmr;
        float ratio;
        float expected;
    };
    // Form 3 gets a third of form 1: 30 / 3 = 10. A ratio of 2 halves 33.333 to 16.667 with both
    // the primary and transformer flags set, yet the row without the transformer flag keeps its
    // full 100. A zero amps-to-volts ratio gives 0.
    const Case cases[] = {
        {"KIV-5", 2, 1, 1, false, false, false, 0, 30.0f},
        {"KIV-5", 2, 3, 1, false, false, false, 0, 10.0f},
        {"KIV-5", 2, 1, 2, false, false, false, 0, 20.0f},
        {"KIV-54", 5, 3, 1, false, false, false, 0, 33.333f},
        {"KIV-54", 5, 3, 1, false, true, true, 2, 16.667f},
        {"KIV-54", 5, 3, 1, true, true, true, 2, 50.0f},
        {"KIV-74", 5, 1, 1, false, true, false, 2, 100.0f},
        {"KIV-7", 0, 1, 1, false, false, false, 0, 0.0f},
    };
    for (const Case& c : cases) {
        CurrentLimitInputs in;
        in.model = QString::fromLatin1(c.model);
        in.ampsVoltsRatio = c.avr;
        in.form = c.form;
        in.amplifiers = c.amplifiers;
        in.listedM5151 = c.listed;
        in.ctPrimary = c.primary;
        in.couplingXfmr = c.xfmr;
        in.xfmrRatio = c.ratio;
        // The tolerance is needed because thirds such as 33.333 are written rounded.
        EXPECT_NEAR(CurrentLimitUpper(in), c.expected, 0.01) << c.model << " form " << c.form;
    }
}

TEST(StudioLivePanel, ProtectionTimeoutAndAmplifierTexts)
{
    // The digits count tenths, so 25 reads 2.5 and a single digit gains a leading zero.
    EXPECT_EQ(ProtectionTimeoutShown(QStringLiteral("25")), QStringLiteral("2.5"));
    EXPECT_EQ(ProtectionTimeoutShown(QStringLiteral("3")), QStringLiteral("0.3"));
    // A count of zero reads the same as one amplifier.
    EXPECT_EQ(AmplifiersPanelText(0), QStringLiteral("1 PA"));
    EXPECT_EQ(AmplifiersPanelText(1), QStringLiteral("1 PA"));
    EXPECT_EQ(AmplifiersPanelText(3), QStringLiteral("3 PAs"));
}

TEST(StudioImpedanceScale, EndsAreTheDecimalsTheEngineStates)
{
    // The engine works the limits out in single precision; the scale's ends
    // are the decimals those singles stand for, so a value held to an end
    // shows as "0.599", never "0.598999977111816".
    const std::pair<float, double> ends[] = {{0.599f, 0.599}, {-0.16f, -0.16}, {0.999f, 0.999},
                                             {-0.639f, -0.639}, {0.0f, 0.0},    {2.5f, 2.5}};
    for (const auto& [single, decimal] : ends)
        EXPECT_EQ(ProgZoScaleEnd(single), decimal) << single;
    // Plain widening keeps the single's binary error, so a mere cast would fail the exact
    // comparisons above.
    EXPECT_NE(double(0.599f), 0.599);
    // The step: a hundredth of the scale, to 0.001 ohm.
    const std::tuple<double, double, double> steps[] = {
        {-7.49, 18.824, 0.263}, {-0.16, 0.599, 0.008}, {0, 0.05, 0.001}, {0, 0, 0.001}};
    // For -0.16 to 0.599 the span is 0.759, a hundredth is 0.00759, and the step is 0.008. An
    // empty span still gives 0.001, never a zero step.
    for (const auto& [low, high, step] : steps)
        EXPECT_DOUBLE_EQ(ProgZoScaleStep(low, high), step) << low << " " << high;
}

TEST(StudioStaging, AStagedCaptionFlashesAtOneHertzAndNothingFlashesInImmediateMode)
{
    const QColor text(10, 20, 30), white(255, 255, 255);
    StudioStaging s;
    QColor colour = text, next;
    QStringList seen;
    for (int tick = 0; tick < 4; ++tick) {
        // The next colour is taken over only when a difference is reported, so colour plays the
        // caption as currently painted.
        if (s.hilight(colour, next, true, text))
            colour = next;
        seen << (colour == white ? QStringLiteral("W") : QStringLiteral("n"));
        // Two flips make one full cycle, which is why four ticks show the pattern twice.
        s.flip();
    }
    EXPECT_EQ(seen.join(QString()), QStringLiteral("nWnW"));

    // In Immediate mode a caption left white returns to normal at once and
    // then reports no difference.
    colour = white;
    s.setExecutionState(StudioStaging::Immediate);
    EXPECT_TRUE(s.hilight(colour, next, true, text));
    EXPECT_EQ(next, text);
    EXPECT_FALSE(s.hilight(next, next, true, text));
    // Review flashes like Safe.
    s.setExecutionState(StudioStaging::Review);
    // Brings the phase to its lit half first, so the check does not depend on how many flips came
    // before.
    if (!s.flashPhase())
        s.flip();
    EXPECT_TRUE(s.hilight(text, next, true, text));
    EXPECT_EQ(next, white);
}
