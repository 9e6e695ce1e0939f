// The impedance arithmetic of the ProgZo step and the master-mode list of
// the factory reset, as plain functions.
#include "KivError.h"
#include "TestEnv.h"
#include "ZadMasterSlaveList.h"
#include "ZadProgZo.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

using namespace ZadProgZo;

TEST(ZadProgZo, TheRangeIsNarrowedSoTheOutputMovesByAtMostDv)
{
    // 120 V, 5 % → dv 6 V, 10 A.
    const float dv = deltaVolts(120, 5);
    EXPECT_FLOAT_EQ(dv, 6.0f);
    struct Case {
        int k;
        float min, max;
        float wantMin, wantMax, wantVolts;
    } cases[] = {
        // Sub-test 2: -dv / amps = -0.6 is above -2, so the minimum rises
        // and the voltage becomes 120 + 10 x -0.6 = 114.
        {2, -2.0f, 3.0f, -0.6f, 3.0f, 114.0f},
        // Below it the minimum stays; the voltage still follows it.
        {2, -0.4f, 3.0f, -0.4f, 3.0f, 116.0f},
        // Sub-test 3: 6 x 120 / (114 x 10) = 0.6316 is below 3.
        {3, -2.0f, 3.0f, -2.0f, 6.0f * 120.0f / (114.0f * 10.0f), 120.0f},
        {3, -2.0f, 0.5f, -2.0f, 0.5f, 120.0f},
        // Sub-tests 0 and 1 change nothing.
        {0, -2.0f, 3.0f, -2.0f, 3.0f, 120.0f},
        {1, -2.0f, 3.0f, -2.0f, 3.0f, 120.0f},
    };
    for (const Case& c : cases) {
        const Narrowed n = narrow(c.k, c.min, c.max, 120, 10, dv);
        EXPECT_FLOAT_EQ(n.min, c.wantMin) << "k " << c.k;
        EXPECT_FLOAT_EQ(n.max, c.wantMax) << "k " << c.k;
        EXPECT_FLOAT_EQ(n.volts, c.wantVolts) << "k " << c.k;
    }
    EXPECT_NEAR(narrow(3, -2, 3, 120, 10, dv).max, 0.6316f, 0.00005f);
}

TEST(ZadProgZo, ImpedanceErrorAndTheTransformerDrive)
{
    // z = (V0 - V1) / I1; % error = (z - prog) x 100 / range.
    EXPECT_FLOAT_EQ(impedance(120.0f, 119.5f, 10.0f, "Phase A"), 0.05f);
    const float range = 2.0f, tol = 5.0f;
    EXPECT_FLOAT_EQ(band(range, tol), 0.1f);
    EXPECT_NEAR(percentError(0.55f, 0.5f, tol, band(range, tol)), (0.55f - 0.5f) * 100.0f / range, 1e-5f);

    struct Case {
        int form;
        float voltSet, ratio, rangeHigh;
        float wantVolts;
    } cases[] = {
        {1, 120, 3, 600, 312.5f}, // forms 1 and 3 stop at 312.5 V
        {3, 120, 3, 600, 312.5f},
        {2, 120, 3, 600, 360.0f}, // form 2 may reach 625 V
        {2, 240, 3, 800, 625.0f},
        {2, 120, 3, 300, 300.0f}, // and never above the controller's range
        {1, 100, 2, 600, 200.0f},
    };
    for (const Case& c : cases) {
        const Drive d = transformerDrive(c.form, c.voltSet, 10.0f, c.ratio, c.rangeHigh);
        EXPECT_FLOAT_EQ(d.volts, c.wantVolts) << "form " << c.form << " ratio " << c.ratio;
        // The load takes the power of the nominal voltage and current.
        EXPECT_FLOAT_EQ(d.amps, 10.0f * c.voltSet / c.wantVolts) << "form " << c.form;
    }

    // The voltage is cut, not rounded, to two decimals.
    EXPECT_FLOAT_EQ(cutVolts(229.996f), 229.99f);
    EXPECT_FLOAT_EQ(cutVolts(0.29f), 0.29f);
    EXPECT_FLOAT_EQ(cutVolts(114.0f), 114.0f);
}

TEST(ZadProgZo, AZeroDivisorIsAClearErrorNeverInfinityOrNan)
{
    const auto fails = [](auto f, const char* what) {
        try {
            f();
            ADD_FAILURE() << what << " did not fail";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData) << what;
            EXPECT_EQ(e.source(), QStringLiteral("ProgZo")) << what;
        }
    };
    fails([] { (void)impedance(120, 119, 0, "Phase B"); }, "a loaded current of 0");
    fails([] { (void)percentError(0.5f, 0.4f, 5, 0); }, "a band of 0 (range or tolerance 0)");
    fails([] { (void)narrow(2, -1, 1, 120, 0, 6); }, "sub-test 2 without load current");
    fails([] { (void)narrow(3, -1, 1, 120, 0, 6); }, "sub-test 3 without load current");
    fails([] { (void)narrow(3, -1, 1, 6, 10, 6); }, "sub-test 3 at volts = dv");
    // dv above the voltage (a "ProgZo Max Delta Volts Pct" over 100): the
    // output would go below 0 V, the greatest impedance negative.
    fails([] { (void)narrow(2, -2.5f, 6.2f, 120, 6, 144); }, "sub-test 2 with dv above the voltage");
    fails([] { (void)narrow(3, -2.5f, 6.2f, 120, 6, 144); }, "sub-test 3 with dv above the voltage");
    fails([] { (void)transformerDrive(1, 120, 10, 1, 0); }, "a transformer voltage of 0");
    fails([] { (void)deltaVolts(NAN, 5); }, "a voltage that is no number");
    try {
        (void)impedance(120, 119, 0, "Phase B");
    } catch (const KivError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("Phase B Impedance"))) << e.description().toStdString();
    }
}

TEST(ZadProgZo, TheUnitsRatioUpdatesTheTransformerRowThatHoldsIt)
{
    const std::array<float, 3> rows{1.5f, 2.0f, 2.5f};
    struct Case {
        float ratio;
        int row;
    } cases[] = {
        {2.0f, 2}, {1.5f, 1}, {2.5f, 3}, // equal to a row's ratio
        {1.0f, 1}, {3.0f, 3},            // below row 1, above row 3
        {1.75f, 2}, {2.25f, 2},          // between rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(transformerRow(rows, c.ratio), c.row) << "ratio " << c.ratio;
    // The first row that holds the ratio wins.
    EXPECT_EQ(transformerRow({2.0f, 2.0f, 2.5f}, 2.0f), 1);
}

TEST(ZadMasterSlaveList, OnlyAWholeLineEqualToTheCodeMatches)
{
    const QDir folder(TestEnv::freshFolder(QStringLiteral("masterslave")));
    const QString models = folder.filePath(QStringLiteral("Models.mdb"));
    const QString list = ZadMasterSlaveList::path(models);
    ASSERT_EQ(QFileInfo(list).fileName(), QStringLiteral("MasterSlave Mods.txt"));
    ASSERT_EQ(QFileInfo(list).absolutePath(), folder.absolutePath());
    const auto write = [&](const QByteArray& bytes) {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    using M = ZadMasterSlaveList::Match;
    EXPECT_EQ(ZadMasterSlaveList::find(list, QStringLiteral("X1")), M::NoFile);

    const QString old = QStringLiteral("Unknown (Not reported by old firmware)");
    struct Case {
        QByteArray text;
        QString code;
        M want;
    } cases[] = {
        {"#X1\n\nX1 \nX1\n", QStringLiteral("X1"), M::Match},
        {"#X1\n\nX1 \n", QStringLiteral("X1"), M::NoMatch}, // comment, empty line, trailing blank
        {"x1\r\n", QStringLiteral("X1"), M::NoMatch},          // case counts
        {"X1\r\nX2\r\n", QStringLiteral("X2"), M::Match},      // CR LF lines
        {"", QStringLiteral("X1"), M::NoMatch},
        {"# only comments\n", QStringLiteral("X1"), M::NoMatch},
        {"None\n" + old.toLatin1() + "\n", old, M::Match},
        {"Unknown\n", old, M::NoMatch},
        {"X1\0X1\nX1\n", QStringLiteral("X1"), M::NoMatch}, // binary: no list
    };
    cases[8].text = QByteArray("X1\0X1\nX1\n", 9);
    for (const Case& c : cases) {
        write(c.text);
        EXPECT_EQ(ZadMasterSlaveList::find(list, c.code), c.want) << c.text.toStdString();
    }
    // A file of 1 MB is no list, whatever its lines.
    QByteArray big;
    while (big.size() < 1024 * 1024)
        big += "X1\n";
    write(big);
    EXPECT_EQ(ZadMasterSlaveList::find(list, QStringLiteral("X1")), M::NoMatch);
}
