// The waveform numbers against values worked out by hand: the 12-bit codes,
// the CRC, the DC offset and its warning, the RMS factor and the Max Vrms
// text for each output situation.

#include "WaveNumbers.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {
std::vector<float> wave(const std::function<float(int)>& f)
{
    std::vector<float> w(1024);
    for (int i = 0; i < 1024; ++i)
        w[size_t(i)] = f(i);
    return w;
}
// A sine of that amplitude, with two decimals as the editor keeps samples.
float sine(int i, float amplitude)
{
    return std::round(amplitude * std::sin(float(i) * float(2 * M_PI) / 1024.0f) * 100.0f) / 100.0f;
}
std::vector<float> square() { return wave([](int i) { return i < 512 ? 100.0f : -100.0f; }); }
} // namespace

TEST(WaveNumbers, SampleCodes)
{
    const struct {
        float sample;
        int code;
    } cases[] = {{-100, 0}, {0, 2048}, {100, 4095}, {0.01f, 2048}, {-0.01f, 2047}, {50, 3071}, {-50, 1024}};
    for (const auto& c : cases)
        EXPECT_EQ(SampleCode(c.sample), c.code) << c.sample;
}

TEST(WaveNumbers, CrcOfKnownWaveformsAndItsOrder)
{
    EXPECT_EQ(CalcWaveformCRC(wave([](int) { return 0.0f; })), 23694);
    EXPECT_EQ(CalcWaveformCRC(square()), 13059);
    // The order of the samples counts, and so does one code.
    std::vector<float> swapped = square();
    std::swap(swapped[0], swapped[1023]);
    EXPECT_NE(CalcWaveformCRC(swapped), 13059);
    std::vector<float> one = wave([](int) { return 0.0f; });
    one[500] = -0.01f;
    EXPECT_NE(CalcWaveformCRC(one), 23694);
}

TEST(WaveNumbers, RmsFactorDcOffsetAndMaxVrms)
{
    struct Case {
        const char* name;
        std::vector<float> samples;
        WaveformSituation situation;
        float factor;       // to 1e-4
        float dc;
        bool warn;
        const char* max;
    };
    const WaveformSituation direct{1, 0, 2, 600};
    const Case cases[] = {
        {"zeros", wave([](int) { return 0.0f; }), direct, 0, 0, false, "0"},
        {"full sine", wave([](int i) { return sine(i, 100); }), direct, 1.0f, 0, false, "150.00"},
        {"square", square(), direct, 0.7071f, 0, false, "150.00"},
        {"half sine", wave([](int i) { return sine(i, 50); }), direct, 2.0f, 0, false, "102.36"},
        {"sine, XFMR ratio 2", wave([](int i) { return sine(i, 100); }), {1, 1, 2, 600}, 1.0f, 0, false, "300.00"},
        {"sine, form 2", wave([](int i) { return sine(i, 100); }), {2, 0, 2, 600}, 1.0f, 0, false, "300.00"},
        // Scaled by the ratio, then doubled, then capped by the range.
        {"half sine, form 2, XFMR 0.5, range 90", wave([](int i) { return sine(i, 50); }), {2, 1, 0.5f, 90}, 2.0f, 0,
         false, "90.00"},
        {"half sine, form 2, XFMR 0.5", wave([](int i) { return sine(i, 50); }), {2, 1, 0.5f, 600}, 2.0f, 0, false,
         "102.36"},
        {"sine, range 120", wave([](int i) { return sine(i, 100); }), {1, 0, 2, 120}, 1.0f, 0, false, "120.00"},
        {"offset 1 %", wave([](int i) { return 1 + sine(i, 50); }), direct, 2.0f, 1.0f, false, "102.37"},
        {"offset -1 %", wave([](int i) { return -1 + sine(i, 50); }), direct, 2.0f, -1.0f, false, "102.37"},
        {"offset 1.5 %", wave([](int i) { return 1.5f + sine(i, 50); }), direct, 2.0f, 1.5f, true, "102.36"},
    };
    for (const Case& c : cases) {
        float dc = -9, factor = -9;
        CalcWaveRmsFactor(c.samples, dc, factor);
        EXPECT_NEAR(factor, c.factor, 2e-4) << c.name;
        EXPECT_NEAR(dc, c.dc, 1e-4) << c.name;
        EXPECT_EQ(DcOffsetWarning(dc), c.warn) << c.name;
        EXPECT_EQ(CalcMaxVrms(factor, c.situation), QString::fromLatin1(c.max)) << c.name;
        EXPECT_EQ(MaxVrmsOf(CalcMaxVrms(factor, c.situation)), std::optional<float>(QString::fromLatin1(c.max).toFloat()))
            << c.name;
    }
    // The value is cut, not rounded, to two decimals.
    EXPECT_EQ(CalcMaxVrms(204.75f / 100.0159f, direct), QStringLiteral("100.00"));
    EXPECT_FALSE(DcOffsetWarning(1.0f));
    EXPECT_TRUE(DcOffsetWarning(1.0001f));
    EXPECT_TRUE(DcOffsetWarning(-1.0001f));
}

TEST(WaveNumbers, MaxVrmsTextFollowsTheLocale)
{
    ScopedLocale de(QStringLiteral("de_DE"));
    float dc = 0, factor = 0;
    CalcWaveRmsFactor(wave([](int i) { return sine(i, 50); }), dc, factor);
    const QString text = CalcMaxVrms(factor, {1, 0, 1, 600});
    EXPECT_EQ(text, QStringLiteral("102,36"));
    ASSERT_TRUE(MaxVrmsOf(text));
    EXPECT_NEAR(*MaxVrmsOf(text), 102.36f, 1e-4);
    // A text in the machine form reads back too; no number gives none.
    EXPECT_NEAR(MaxVrmsOf(QStringLiteral("102.36")).value_or(0), 102.36f, 1e-4);
    EXPECT_FALSE(MaxVrmsOf(QString()));
    EXPECT_FALSE(MaxVrmsOf(QStringLiteral("n/a")));
}
