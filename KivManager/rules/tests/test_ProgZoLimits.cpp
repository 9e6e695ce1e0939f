// The programmable impedance range, computed in single precision.

#include "KivError.h"
#include "ProgZoLimits.h"

#include <gtest/gtest.h>

TEST(ProgZoLimits, InSinglePrecision)
{
    ProgZoInputs in;
    in.xfmrRatio = "1.8";
    in.ampsVoltsRatio = "25";
    in.amplifiers = "1";
    in.direct = {"0.1", "0.2", "0.3"};
    in.ratios = {{"1.5", "0.05"}, {"2", "0.08"}, {"2.5", "0.1"}};
    in.model = "KIV-7";
    struct Case {
        int form;
        const char* coupling;
        const char* ratio;
        const char* amplifiers;
        int ct;
        const char* model;
        float max, min;
    } cases[] = {
        {1, "DIRECT", "1.8", "1", 0, "KIV-7", 0.599f, -0.16f},
        {1, "XFMR", "1.8", "1", 0, "KIV-7", 0.999f, -0.639f},     // no ratio row matches
        {1, "XFMR", "2", "2", 0, "KIV-7", 1.138f, -0.688f},       // X = 0.08 / 2
        {1, "XFMR", "2", "3", 0, "KIV-7", 1.125f, -0.698f},       // X = 0.08 / 3
        {1, "XFMR", "2", "6", 0, "KIV-7", 1.125f, -0.698f},       // six amplifiers: X / 3 as well
        {2, "XFMR", "2", "3", 0, "KIV-7", 3.179f, -2.256f},       // Z halved, X whole, A / 3
        {2, "XFMR", "2", "6", 0, "KIV-7", 3.152f, -2.277f},       // six amplifiers: X * 0.6667
        {2, "DIRECT", "1", "1", 0, "KIV-7", 1.599f, -0.56f},      // Z halved, A / 3
        {1, "XFMR", "2", "1", 1, "KIV-74", 2.179f, -1.455f},      // large family, CT primary: A / R
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.form) + c.coupling + c.ratio);
        in.xfmrRatio = c.ratio;
        in.amplifiers = c.amplifiers;
        in.ctLocation = c.ct;
        in.model = c.model;
        float lo = 9, hi = 9;
        CalcProgZoLimits(in, c.form, c.coupling, lo, hi);
        EXPECT_EQ(hi, c.max);
        EXPECT_EQ(lo, c.min);
    }
    // A zero ratio or a text that is no number: an error, limits unchanged.
    for (const char* avr : {"0", "abc", ""}) {
        in.ampsVoltsRatio = avr;
        float lo = 7, hi = 8;
        EXPECT_THROW(CalcProgZoLimits(in, 1, "DIRECT", lo, hi), KivError) << avr;
        EXPECT_EQ(lo, 7);
        EXPECT_EQ(hi, 8);
    }
}

// A ProgZo record read in field order gives the three direct impedances and
// the first three ratio rows; the limits of the demo KIV-7 (three
// amplifiers, ratio 1, form 3 direct) follow from them.
TEST(ProgZoLimits, CalibrationFromARecord)
{
    ProgZoInputs in;
    SetProgZoCalibration(in, {"0.0250", "0.0500", "0.0750", "1.5000", "0.0560", "2.0000", "0.1000", "2.5000",
                              "0.1560", "3", "0.2", "4", "0.3"});
    EXPECT_EQ(in.direct, QStringList({"0.0250", "0.0500", "0.0750"}));
    ASSERT_EQ(in.ratios.size(), 3);
    EXPECT_EQ(in.ratios[0], qMakePair(QStringLiteral("1.5000"), QStringLiteral("0.0560")));
    EXPECT_EQ(in.ratios[2], qMakePair(QStringLiteral("2.5000"), QStringLiteral("0.1560")));
    // Six fields: the directs and one ratio row; short records leave gaps empty.
    SetProgZoCalibration(in, {"0.1", "0.2", "0.3", "1.5", "0.05"});
    EXPECT_EQ(in.ratios.size(), 1);
    SetProgZoCalibration(in, {"0.1"});
    EXPECT_EQ(in.direct, QStringList({"0.1", "", ""}));
    EXPECT_TRUE(in.ratios.isEmpty());

    in.xfmrRatio = "1";
    in.ampsVoltsRatio = "2";
    in.amplifiers = "3";
    in.model = "KIV-7";
    SetProgZoCalibration(in, {"0.0250", "0.0500", "0.0750", "1.5000", "0.0560", "2.0000", "0.1000", "2.5000",
                              "0.1560"});
    float lo = 0, hi = 0;
    CalcProgZoLimits(in, 3, "DIRECT", lo, hi);
    EXPECT_EQ(hi, 18.824f);
    EXPECT_EQ(lo, -7.469f);   // 0.4f * 18.675f rounds below 7.47
}
