/*
 * Checks the helpers that test steps share: naming phases, walking through a controller's forms,
 * reading numbers and showing them. Most are called on the class with everything passed in; the
 * form loop needs an engine, because it has to notice Cancel. Numbers are read by two different
 * rules: captions follow the current locale, while model fields take a point whatever the locale.
 * Bad input is refused with a KivError whose source names the instrument or field.
 */
#include "ZadFakes.h"

#include "KivError.h"
#include "TestEnv.h"

#include <gtest/gtest.h>
#include <cmath>

using Form2 = ZadEngine::Form2Phases;

// PhaseCount and PhaseName must be given the same form and form 2 naming, as the loop runs phases
// from 1 up to the count. The naming matters for form 2 alone, where it gives either two phases, A
// and B, or the single "Phase AB".
TEST(ZadStepHelpers, PhaseNamesAndCountsFollowTheFormAndTheStepsForm2Naming)
{
    struct Case {
        int form;
        Form2 form2;
        QStringList names;
    };
    const Case cases[] = {
        {1, Form2::AandB, {"Phase 1"}},
        {1, Form2::LineToLine, {"Phase 1"}},
        {2, Form2::AandB, {"Phase A", "Phase B"}},
        {2, Form2::LineToLine, {"Phase AB"}},
        {3, Form2::AandB, {"Phase A", "Phase B", "Phase C"}},
        {3, Form2::LineToLine, {"Phase A", "Phase B", "Phase C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        QStringList names;
        for (int p = 1; p <= ZadEngine::PhaseCount(c.form, c.form2); ++p)
            names << ZadEngine::PhaseName(c.form, p, c.form2);
        EXPECT_EQ(names, c.names);
    }
    // Headings are joined by tabs, and form 2 is headed as two phases, A and B.
    EXPECT_EQ(ZadEngine::PhaseHeadings(1), "Phase 1");
    EXPECT_EQ(ZadEngine::PhaseHeadings(2), "Phase A\tPhase B");
    EXPECT_EQ(ZadEngine::PhaseHeadings(3), "Phase A\tPhase B\tPhase C");
}

// The skip applies when form 3 is supported too: "123" runs 1 and 3, but "12" still runs form 2,
// which would otherwise go untested.
TEST(ZadStepHelpers, TheFormLoopRunsSupportedFormsSkipsForm2BesideForm3AndStopsOnCancel)
{
    struct Case {
        const char* forms;
        bool skip2;
        std::vector<int> run;
        int highest;
    };
    // With no known form in the text the loop runs nothing, yet HighestForm still gives 1, so
    // callers get a usable form number.
    const Case cases[] = {
        {"123", false, {1, 2, 3}, 3}, {"123", true, {1, 3}, 3}, {"12", true, {1, 2}, 2},
        {"13", false, {1, 3}, 3},     {"1", true, {1}, 1},       {"", false, {}, 1},
        {"x", false, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forms);
        ZadRunFixture b;
        std::vector<int> run;
        b.engine.ForEachForm(QString::fromLatin1(c.forms), c.skip2, [&](int f) { run.push_back(f); });
        EXPECT_EQ(run, c.run);
        EXPECT_EQ(ZadEngine::HighestForm(QString::fromLatin1(c.forms)), c.highest);
    }
    // Cancel asked for during form 1 ends the loop before form 2.
    ZadRunFixture b;
    std::vector<int> run;
    b.engine.ForEachForm(QStringLiteral("123"), false, [&](int f) {
        run.push_back(f);
        // The callback returns normally after Cancel, so form 1 is finished and counted; it is the
        // loop that must look for Cancel before going on.
        b.engine.cmdCancel_Click();
    });
    EXPECT_EQ(run, std::vector<int>{1});
}

// A caption must be a number as a whole. "5;OUTP 1" is refused and not cut to 5, and the same
// value is "1,000.0" in en_US but "1.000,0" in de_DE.
TEST(ZadStepHelpers, ReadingCaptionsAreReadAsTheScreenWritesThemAndOthersAreRefused)
{
    struct Case {
        const char* locale;
        const char* caption;
        double value; // NAN: refused
    };
    const Case cases[] = {
        {"en_US", "1,000.0", 1000},     {"en_US", "0.05", 0.05},      {"en_US", "-0.0123", -0.0123},
        {"en_US", "60.0", 60},          {"en_US", "123456.789", 123456.789},
        {"de_DE", "0,05", 0.05},        {"de_DE", "1.000,0", 1000},   {"de_DE", "-0,1", -0.1},
        {"en_US", "", NAN},             {"en_US", "abc", NAN},        {"en_US", "5;OUTP 1", NAN},
        {"en_US", "1.0.0", NAN},        {"de_DE", "0.05x", NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.caption);
        ScopedLocale locale(QString::fromLatin1(c.locale));
        // NaN is unequal even to itself, so the refusal mark has to be found with isnan.
        if (std::isnan(c.value)) {
            try {
                ZadEngine::ReadingValue(QString::fromLatin1(c.caption), QStringLiteral("HP34401"));
                ADD_FAILURE() << "accepted";
            } catch (const KivError& e) {
                EXPECT_EQ(e.source(), "HP34401");
                EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.caption)));
            }
        } else {
            EXPECT_DOUBLE_EQ(ZadEngine::ReadingValue(QString::fromLatin1(c.caption), QStringLiteral("HP34401")),
                             c.value);
        }
    }
}

TEST(ZadStepHelpers, ModelNumbersAreReadWithAPointOnlyAndDivisorsAreChecked)
{
    // A comma locale is set on purpose: "2.5" must still be read and "2,5" still refused.
    ScopedLocale de(QStringLiteral("de_DE"));
    QString wire;
    EXPECT_FLOAT_EQ(ZadEngine::FieldNumber(QStringLiteral("5"), QStringLiteral("AM Modulation Volts"), &wire), 5.0f);
    EXPECT_EQ(wire, "5");
    // The optional last argument receives the accepted text with the outer spaces removed, so "
    // 2.5 " comes back as "2.5".
    EXPECT_FLOAT_EQ(ZadEngine::FieldNumber(QStringLiteral(" 2.5 "), QStringLiteral("AM Modulation Volts"), &wire),
                    2.5f);
    EXPECT_EQ(wire, "2.5");
    // "NaN" and "1e999" look like numbers but give no finite value, the second being beyond the
    // range of a double.
    for (const char* bad : {"5;OUTP 1", "abc", "", "2,5", "NaN", "1e999"}) {
        SCOPED_TRACE(bad);
        try {
            ZadEngine::FieldNumber(QString::fromLatin1(bad), QStringLiteral("AM Modulation Volts"));
            ADD_FAILURE() << "accepted";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.source(), "AM Modulation Volts");
        }
    }

    EXPECT_FLOAT_EQ(ZadEngine::CheckedQuotient(119.f, 120.f, QStringLiteral("s"), QStringLiteral("w")), 119.f / 120.f);
    // Comparing with zero would catch 0 and -0 but not the others: NaN is unequal to zero, and
    // dividing by infinity would quietly give 0.
    for (float d : {0.0f, -0.0f, NAN, INFINITY}) {
        try {
            ZadEngine::CheckedQuotient(1.f, d, QStringLiteral("AUX Volts"), QStringLiteral("\"AUX Volts\" is 0."));
            ADD_FAILURE() << "divided by " << d;
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.source(), "AUX Volts");
        }
    }
}

TEST(ZadStepHelpers, NumbersShownFollowTheLocaleAndTheFrequencyPointsEndAt5000WithThe4000Tolerance)
{
    {
        ScopedLocale de(QStringLiteral("de_DE"));
        EXPECT_EQ(ZadEngine::SingleShown(0.01f), "0,01");
        // 0.05 / 1000 is 0.00005, shown in exponent form with two exponent digits.
        EXPECT_EQ(ZadEngine::DoubleShown(0.05 / 1000), "5E-05");
        EXPECT_EQ(ZadEngine::SingleShown(1000.0f), "1000");
    }
    // The sum is 0.040 and the mean 0.01. Rounding in single precision must not appear as extra
    // digits. The German locale ended with the block above, so a point is expected.
    EXPECT_EQ(ZadEngine::SingleShown((0.010f + 0.012f + 0.008f + 0.010f) / 4), "0.01");
    QStringList points;
    for (const ZadEngine::FrequencyPoint& p : ZadEngine::FrequencyPoints())
        points << QStringLiteral("%1 %2").arg(double(p.hertz)).arg(QLatin1String(p.toleranceField));
    // The order counts as well as the pairs. The 5000 Hz point takes its tolerance from the 4000Hz
    // field, so a field name can't be built from the frequency.
    EXPECT_EQ(points, QStringList({"50 50Hz Freq Tol", "60 60Hz Freq Tol", "400 400Hz Freq Tol",
                                   "1000 1000Hz Freq Tol", "5000 4000Hz Freq Tol"}));
}
