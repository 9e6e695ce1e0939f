/*
 * Checks the arithmetic of ZadAuxAm on plain numbers, with no bench or engine. One test pins
 * results for ordinary inputs; the other feeds zero or NaN divisors and expects a KivError that
 * names the value to blame.
 */
#include "ZadAuxAm.h"

#include "KivError.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>

TEST(ZadAuxAmArithmetic, WindowsGainsLoadCurrentAndSwingFollowTheModel)
{
    // The gain limits are the volt limits over the nominal: 118/120 and 122/120.
    const ZadAuxAm::Windows w = ZadAuxAm::windows(120, 2);
    EXPECT_FLOAT_EQ(w.low, 118);
    EXPECT_FLOAT_EQ(w.high, 122);
    EXPECT_NEAR(w.gainLow, 0.98333, 5e-6);
    EXPECT_NEAR(w.gainHigh, 1.01667, 5e-6);

    // Judged to the three decimals it is written with.
    struct Gain {
        float vrms;
        float judged;
    };
    // 118/120 is 0.98333 and is judged as 0.983; a reading of 0 V gives gain 0 and no error, since
    // only the divisor must be nonzero.
    for (const Gain g : {Gain{118.0f, 0.983f}, Gain{122.04f, 1.017f}, Gain{120.0f, 1.0f}, Gain{0.0f, 0.0f}}) {
        SCOPED_TRACE(g.vrms);
        EXPECT_FLOAT_EQ(ZadAuxAm::judgedGain(ZadAuxAm::gain(g.vrms, 120)), g.judged);
    }
    // 100 V over a gain of 1.25 is 80; the last argument is the phase, which the error text names.
    EXPECT_FLOAT_EQ(ZadAuxAm::oscillatorVolts(100, 1.25f, 1), 80);
    // 5 A at 120 V becomes 5 * 120 / 100 = 6 A at 100 V.
    EXPECT_FLOAT_EQ(ZadAuxAm::loadAmps(5, 120, 100), 6);
    EXPECT_FLOAT_EQ(ZadAuxAm::expectedSwing(5), 12);
}

TEST(ZadAuxAmArithmetic, AZeroDivisorIsAClearErrorNeverInfinityOrNotANumber)
{
    struct Case {
        const char* what;
        std::function<float()> compute;
        const char* source;
        const char* text;
    };
    // NaN needs its own case because it compares unequal to 0, so a plain zero test would let it
    // through.
    const Case cases[] = {
        {"AUX Volts 0, gain", [] { return ZadAuxAm::gain(5, 0); }, "AUX Volts", "\"AUX Volts\" is 0"},
        {"AUX Volts 0, windows", [] { return ZadAuxAm::windows(0, 2).gainLow; }, "AUX Volts", "\"AUX Volts\" is 0"},
        {"gain 0", [] { return ZadAuxAm::oscillatorVolts(100, 0, 2); }, "Auxillary Input", "gain of phase 2 is 0"},
        {"AUX Load Volts 0", [] { return ZadAuxAm::loadAmps(5, 120, 0); }, "AUX Load Volts",
         "\"AUX Load Volts\" is 0"},
        {"a gain that is no number", [] { return ZadAuxAm::oscillatorVolts(100, NAN, 1); }, "Auxillary Input",
         "gain of phase 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Returning any value fails the case; number and source must match exactly, the
            // description only contain the text.
            const float v = c.compute();
            ADD_FAILURE() << "gave " << v;
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.source(), QString::fromLatin1(c.source));
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.text))) << e.description().toStdString();
        }
    }
}
