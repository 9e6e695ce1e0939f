// The one check of numbers that are about to reach a controller.

#include "KivError.h"
#include "ValueCheck.h"

#include <gtest/gtest.h>

namespace {
// A check with limits from both sources: the first map gives the wide ranges and the second
// narrows them. Frequency becomes 40 to 500, and voltage 0 to 300, because only its upper end is
// narrowed. Forms 1 and 3 are supported, which leaves a gap at 2.
ValueCheck kiv7()
{
    return ValueCheck(ValueLimitsFrom({{"Freq Lim Range", "15,1200"}, {"Volt Lim Range", "0,600"},
                                       {"Max Waveforms", "22"}, {"Supported Forms", "1,3"}},
                                      {{"Freq Lim Min", "40"}, {"Freq Lim Max", "500"}, {"Volt Lim Max", "300"}}));
}
} // namespace

TEST(ValueCheck, RefusesWhatNoControllerTakesAndNamesFieldAndRange)
{
    const ValueCheck c = kiv7();
    // The cases pin down the order of the checks. A text must first be a finite number: 1e999
    // overflows a double and is "not a number", while 1e308 is finite and merely out of range.
    // Both ends of a range belong to it. A form must be a whole number from 1 to 3 and then also
    // be in the list, so 9 and 2 fail with different messages. A limit that is itself being set is
    // held against the wide range, so "Freq Lim Max" may be 1200 although FREQ stops at 500. An
    // unknown key still gets a range, one million either way.
    struct Case {
        const char* key;
        const char* text;
        const char* message;   // nullptr: passes
    } cases[] = {
        {"FREQ", "60", nullptr},
        {"FREQ", "40", nullptr},
        {"FREQ", "500", nullptr},
        {"FREQ", "39.999", "FREQ: \"39.999\" is outside its range, from 40 to 500."},
        {"FREQ", "500.001", "FREQ: \"500.001\" is outside its range, from 40 to 500."},
        {"FREQ", "1e308", "FREQ: \"1e308\" is outside its range, from 40 to 500."},
        {"FREQ", "-1e308", "FREQ: \"-1e308\" is outside its range, from 40 to 500."},
        {"FREQ", "1e23", "FREQ: \"1e23\" is outside its range, from 40 to 500."},
        {"FREQ", "inf", "FREQ: \"inf\" is not a number."},
        {"FREQ", "nan", "FREQ: \"nan\" is not a number."},
        {"FREQ", "", "FREQ: \"\" is not a number."},
        {"FREQ", "1e999", "FREQ: \"1e999\" is not a number."},
        {"VOLT2", "300", nullptr},
        {"VOLT1", "-5000", "VOLT1: \"-5000\" is outside its range, from 0 to 300."},
        {"VOLT3", "0", nullptr},
        {"FORM", "3", nullptr},
        {"FORM", "9", "FORM: \"9\" is outside its range, whole numbers from 1 to 3."},
        {"FORM", "1.5", "FORM: \"1.5\" is outside its range, whole numbers from 1 to 3."},
        {"FORM", "2", "FORM: form 2 is not one of the controller's forms (1,3)."},
        {"COUPL", "XFMR", nullptr},
        {"COUPL", "direct", nullptr},
        {"COUPL", "LAST", "COUPL: \"LAST\" is no coupling (DIRECT or XFMR)."},
        {"WAVEFORM1", "22", nullptr},
        {"WAVEFORM1", "23", "WAVEFORM1: \"23\" is outside its range, whole numbers from 1 to 22."},
        {"PHAS2", "-360", nullptr},
        {"PHAS2", "361", "PHAS2: \"361\" is outside its range, from -360 to 360."},
        {"CURR:LIM", "0", nullptr},
        {"CURR:LIM", "-1e308", "CURR:LIM: \"-1e308\" is outside its range, from 0 to 1000000."},
        {"CURR:LIM", "99999999999999999999999",
         "CURR:LIM: \"99999999999999999999999\" is outside its range, from 0 to 1000000."},
        {"kFactor", "1.2", nullptr},
        {"kFactor", "0.8", nullptr},
        {"kFactor", "1e308", "kFactor: \"1e308\" is outside its range, from 0.8 to 1.2."},
        {"kFactor", "0.79", "kFactor: \"0.79\" is outside its range, from 0.8 to 1.2."},
        {"Freq Lim Max", "1200", nullptr},
        {"Freq Lim Max", "1201", "Freq Lim Max: \"1201\" is outside its range, from 15 to 1200."},
        {"Max Waveforms", "1000000", "Max Waveforms: \"1000000\" is outside its range, whole numbers from 1 to 99."},
        {"Max Banks", "2147483647", "Max Banks: \"2147483647\" is outside its range, whole numbers from 1 to 8."},
        {"Anything", "1e23", "Anything: \"1e23\" is outside its range, from -1000000 to 1000000."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.key) + " " + k.text);
        // The key is passed twice, once to choose the rule and once as the name that starts the
        // message.
        const auto p = c.problem(QString::fromLatin1(k.key), QString::fromLatin1(k.key), QString::fromLatin1(k.text));
        // The substitute text lets a case that wrongly passes fail with a readable difference
        // instead of reading an empty optional. In the other branch the message is read only when
        // the check fails, and then there is one.
        if (k.message)
            EXPECT_EQ(p.value_or("(passes)"), QString::fromLatin1(k.message));
        else
            EXPECT_FALSE(p.has_value()) << p->toStdString();
    }
}

TEST(ValueCheck, RangesComeFromTheSettingsWhereTheyGiveOne)
{
    // Setup limits over the Info range; the Info range when the Setup has
    // none or a reversed pair; the controller's own bounds without either.
    EXPECT_EQ(ValueCheck::rangeText(kiv7().range("FREQ")), "from 40 to 500");
    // The pair 500 and 40 is reversed, so neither end is used and the frequency range stays 15 to
    // 1200. FSEG and VSEG1 show that segment values take the same ranges as frequency and voltage.
    const ValueCheck infoOnly(ValueLimitsFrom({{"Freq Lim Range", "15,1200"}, {"Volt Lim Range", "0,600"}},
                                              {{"Freq Lim Min", "500"}, {"Freq Lim Max", "40"}}));
    EXPECT_EQ(ValueCheck::rangeText(infoOnly.range("FSEG")), "from 15 to 1200");
    EXPECT_EQ(ValueCheck::rangeText(infoOnly.range("VSEG1")), "from 0 to 600");
    // Settings that are no usable number must not become bounds, since a comparison with nan is
    // false whatever the value. The range falls back to 0 to 1000000 here, and to 1 to 99 for the
    // waveform number.
    const ValueCheck crafted(ValueLimitsFrom({{"Freq Lim Range", "nan,1e308"}, {"Max Waveforms", "nan"}}, {}));
    EXPECT_EQ(ValueCheck::rangeText(crafted.range("FREQ")), "from 0 to 1000000");
    EXPECT_EQ(ValueCheck::rangeText(crafted.range("WFSEG2")), "from 1 to 99");
    // Only the impedance range is set. Its upper end 0.599 passes and 0.6 does not.
    ValueLimits z;
    z.impedMin = -0.16;
    z.impedMax = 0.599;
    EXPECT_TRUE(ValueCheck(z).problem("ProgZo Value", "ProgZo Value", "0.599") == std::nullopt);
    EXPECT_TRUE(ValueCheck(z).problem("ProgZo Value", "ProgZo Value", "0.6").has_value());
    // A finite value beyond the range is moved to the nearest end, but infinity gives no value at
    // all and is not turned into the maximum.
    EXPECT_EQ(ValueCheck(z).clamp("ProgZo Value", 99), 0.599);
    EXPECT_EQ(ValueCheck(z).clamp("ProgZo Value", std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(ValueCheck, RequireThrowsTheMessage)
{
    try {
        // The first argument becomes the source of the error, and the description is the same
        // message that problem() gives. FAIL is reached only if nothing was thrown.
        kiv7().require("Import Program", "FREQ", "FREQ", "1e308");
        FAIL() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), KivErr::BadData);
        EXPECT_EQ(e.source(), "Import Program");
        EXPECT_EQ(e.description(), "FREQ: \"1e308\" is outside its range, from 40 to 500.");
    }
    EXPECT_NO_THROW(kiv7().require("Import Program", "FREQ", "FREQ", "60"));
}
