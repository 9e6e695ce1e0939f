#include "ZadLoadBanks.h"

#include "KivError.h"
#include "TestEnv.h"

#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

using namespace ZadLoadBanks;

namespace {

int banksOn(const Capacitors& c)
{
    return int(c.on[0]) + int(c.on[1]) + int(c.on[2]);
}

} // namespace

// The reactive passes of the amplifier test at 120 V and 10 A, and the
// bank boundaries. C of 119 and 80 microfarads are built from the reactance,
// since the frequency of 119 lies exactly on a rounding half (74.375).
TEST(ZadLoadBanks, CapacitorBanksAndTheirFrequency)
{
    // Power factor 0: Xc = Z = 12 ohms.
    const ReactiveLoad pf0 = reactiveLoad(0.0f, 120, 10, 1);
    EXPECT_FLOAT_EQ(pf0.impedance, 12.0f);
    EXPECT_EQ(pf0.resistiveAmps, 0.0f);
    Capacitors c = capacitorsFor(wantedReactance(0.0f, pf0.impedance, QString(), 1));
    EXPECT_NEAR(c.wanted, 265.26, 0.005);
    EXPECT_EQ(c.banks, 3);
    EXPECT_EQ(banksOn(c), 3);
    EXPECT_FLOAT_EQ(c.total, 120);
    EXPECT_FLOAT_EQ(c.frequency, 110.52f);

    // Power factor 0.7: R = 16.97 ohms, 7.071 A; the panel chose 16.97.
    const ReactiveLoad pf7 = reactiveLoad(0.7f, 120, 10, 1);
    EXPECT_NEAR(std::sqrt(2.0f) * pf7.impedance, 16.97, 0.005);
    EXPECT_NEAR(pf7.resistiveAmps, 7.071, 0.0005);
    c = capacitorsFor(wantedReactance(0.7f, pf7.impedance, QStringLiteral("16.970"), 1));
    EXPECT_NEAR(c.wanted, 187.57, 0.005);
    EXPECT_EQ(c.banks, 3);
    EXPECT_FLOAT_EQ(c.frequency, 78.16f); // 78.155..., to two decimals

    // Less than one bank: one bank at exactly 50 Hz.
    c = capacitorsFor(200.0f);
    EXPECT_EQ(c.banks, 1);
    EXPECT_TRUE(c.on[0]);
    EXPECT_FALSE(c.on[1]);
    EXPECT_FLOAT_EQ(c.frequency, 50.0f);

    // Two banks for 119 and for 80 microfarads; three from 120 on.
    const float xc119 = float(1E+6 / (119 * 314.15926));
    c = capacitorsFor(xc119);
    EXPECT_EQ(c.banks, 2);
    EXPECT_FALSE(c.on[2]);
    EXPECT_LE(std::fabs(c.frequency - 74.375), 0.005);
    c = capacitorsFor(float(1E+6 / (80.5 * 314.15926)));
    EXPECT_EQ(c.banks, 2);
    EXPECT_NEAR(c.frequency, 50.31, 0.005);
    c = capacitorsFor(float(1E+6 / (121 * 314.15926)));
    EXPECT_EQ(c.banks, 3);

    // No positive reactance: no bank and no frequency.
    for (float xc : {0.0f, -3.0f, std::nanf("")}) {
        c = capacitorsFor(xc);
        EXPECT_EQ(c.banks, 0);
        EXPECT_EQ(banksOn(c), 0);
    }
}

TEST(ZadLoadBanks, WantedReactanceReadsThePanelsFieldAndHalvesForForm2)
{
    EXPECT_FLOAT_EQ(wantedReactance(0.0f, 12, QStringLiteral("99"), 1), 12);
    EXPECT_FLOAT_EQ(wantedReactance(0.0f, 12, QString(), 2), 6);
    EXPECT_FLOAT_EQ(wantedReactance(0.7f, 12, QStringLiteral("16.970"), 2), 8.485f);
    // Not a number or 0: no capacitors for the pass.
    EXPECT_EQ(wantedReactance(0.7f, 12, QStringLiteral("abc"), 1), 0);
    EXPECT_EQ(wantedReactance(0.7f, 12, QString(), 1), 0);
    {
        ScopedLocale de(QStringLiteral("de_DE"));
        EXPECT_FLOAT_EQ(wantedReactance(0.7f, 12, QStringLiteral("16,970"), 1), 16.97f);
        EXPECT_FLOAT_EQ(wantedReactance(0.7f, 12, QStringLiteral("16.970"), 1), 16.97f);
    }
}

// Values that cannot be divided by are errors naming what they belong to,
// never an infinity or a NaN.
TEST(ZadLoadBanks, DivisorsThatAreZeroAreClearErrors)
{
    struct Case {
        float volts, amps;
    } cases[] = {{0, 10}, {std::nanf(""), 10}, {-5, 10}};
    for (const Case& k : cases) {
        try {
            reactiveLoad(0.7f, k.volts, k.amps, 3);
            ADD_FAILURE() << k.volts;
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.source(), QStringLiteral("Form 3 Volt Set"));
        }
    }
    EXPECT_FLOAT_EQ(regulationPercent(120, 118.5f, QStringLiteral("Phase A Reg %")), 1.25f);
    EXPECT_FLOAT_EQ(regulationPercent(120, 121.5f, QStringLiteral("Phase A Reg %")), -1.25f);
    for (float noLoad : {0.0f, std::nanf("")}) {
        try {
            regulationPercent(noLoad, 0, QStringLiteral("Phase B Reg %"));
            ADD_FAILURE() << noLoad;
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.source(), QStringLiteral("Phase B Reg %"));
            EXPECT_TRUE(e.description().contains(QStringLiteral("regulation")));
        }
    }
}

TEST(ZadLoadBanks, AmpsRangeOfAShortCircuitPeak)
{
    const QStringList items{QStringLiteral("200"), QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("25")};
    struct Case {
        float peak1, peak2;
        int index;
    } cases[] = {
        {120, -150, 0}, {60, -10, 1}, {30, -29, 2}, {20, -5, 3}, {300, -1, 0}, {-1, -100, 1}, {0, 0, 3},
    };
    for (const Case& k : cases) {
        const float peak = peakMagnitude(k.peak1, k.peak2);
        EXPECT_EQ(ampsRangeIndex(items, peak), k.index) << k.peak1 << " " << k.peak2;
    }
    EXPECT_FLOAT_EQ(peakMagnitude(120, -150), 150);
}

TEST(ZadLoadBanks, ShutdownTimeTextAndPhaseNames)
{
    EXPECT_EQ(shutdownTimeText(0.12f, 0.5f, QStringLiteral("0.5")), QStringLiteral("0.12"));
    EXPECT_EQ(shutdownTimeText(0.5f, 0.5f, QStringLiteral("0.5")), QStringLiteral("> 0.5"));
    EXPECT_EQ(shutdownTimeText(5.5f, 0.5f, QStringLiteral("0.5 s")), QStringLiteral("> 0.5 s"));
    EXPECT_EQ(judgedPhaseName(1, 1), QStringLiteral("Phase 1"));
    EXPECT_EQ(judgedPhaseName(2, 1), QStringLiteral("Phase AB"));
    EXPECT_EQ(judgedPhaseName(3, 3), QStringLiteral("Phase C"));
    EXPECT_EQ(judgedPhases(2), 1);
    EXPECT_EQ(judgedPhases(3), 3);
}

// The controller's settings are machine text ("." always); the meters'
// readings are shown in the locale. Neither may turn into a wrong number.
TEST(ZadLoadBanks, ControllerValuesAndReadingsUnderEveryLocale)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    EXPECT_FLOAT_EQ(controllerValue(QStringLiteral("4000.00"), QStringLiteral("Freq Lim Max")), 4000.0f);
    EXPECT_FLOAT_EQ(controllerValue(QStringLiteral("12.500000"), QStringLiteral("Ilim")), 12.5f);
    EXPECT_FLOAT_EQ(readingValue(QStringLiteral("1.234,500"), QStringLiteral("Phase A Amps")), 1234.5f);
    EXPECT_FLOAT_EQ(readingValue(QStringLiteral("3,250"), QStringLiteral("Phase A THD %")), 3.25f);
    for (const QString& bad : {QString(), QStringLiteral("abc"), QStringLiteral("10;:OUTP 1")}) {
        try {
            controllerValue(bad, QStringLiteral("Ilim"));
            ADD_FAILURE() << bad.toStdString();
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.source(), QStringLiteral("Ilim"));
        }
        try {
            readingValue(bad, QStringLiteral("Phase B THD %"));
            ADD_FAILURE() << bad.toStdString();
        } catch (const KivError& e) {
            EXPECT_EQ(e.source(), QStringLiteral("Phase B THD %"));
        }
    }
}
