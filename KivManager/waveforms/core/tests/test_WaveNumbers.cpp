// The waveform numbers against values worked out by hand: the 12-bit codes,
// the CRC, the DC offset and its warning, the RMS factor and the Max Vrms
// text for each output situation.

#include "WaveNumbers.h"
#include "KivError.h"
#include "TestEnv.h"
#include "Timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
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

namespace {
// The code of a sample as the rule reads: the percent times 100 in single
// precision, scaled and rounded to the nearest whole number (halves to the
// even one, the default rounding of the floating point unit), divided by
// 100000 with the remainder dropped. None beyond 32 bits or for no number.
std::optional<int> plainCode(float percent)
{
    const float s = percent * 100.0f;
    const double scaled = std::nearbyint(double(s) * 20475.0 + 204800000.0);
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
        return std::nullopt;
    return int(qint64(scaled) / 100000);
}

// The factor and offset worked out sample by sample from that code, as the
// rule reads: the mean in single precision, the squares of the codes around
// their integer mean.
void plainRmsFactor(const std::vector<float>& samples, float& dc, float& factor)
{
    float sum = 0;
    qint64 codeSum = 0;
    std::vector<int> codes;
    for (float s : samples) {
        sum += s;
        codes.push_back(plainCode(s).value());
        codeSum += codes.back();
    }
    const qint64 n = qint64(samples.size());
    dc = sum / float(n);
    const qint64 mean = codeSum / n;
    double squares = 0;
    for (int c : codes)
        squares += double(c - mean) * double(c - mean);
    factor = WaveformRmsFactor(squares * 1024.0 / double(n));
}

// Samples whose scaled value falls just below, on and just above the steps
// between codes, and on the half-way points around them.
std::vector<float> samplesAtCodeSteps(int code)
{
    std::vector<float> out;
    for (double off : {-0.75, -0.5, -0.25, -1e-3, 0.0, 1e-3, 0.25, 0.5, 0.75}) {
        const double scaled = double(code) * 100000.0 + off;
        const float percent = float((scaled - 204800000.0) / 20475.0 / 100.0);
        for (float p = std::nextafter(std::nextafter(percent, -1e9f), -1e9f), k = 0; k < 5;
             p = std::nextafter(p, 1e9f), ++k)
            out.push_back(p);
    }
    return out;
}

// Samples next to (and on) a sample of that percent.
void addAround(std::vector<float>& out, float percent)
{
    float p = percent;
    for (int k = 0; k < 4; ++k)
        p = std::nextafter(p, -1e9f);
    for (int k = 0; k < 9; ++k, p = std::nextafter(p, 1e9f))
        out.push_back(p);
}
} // namespace

TEST(WaveNumbers, SampleCodeIsTheRoundedScaledValueForEverySample)
{
    // The editor's samples, the steps between codes and their half-way
    // points, samples far past full scale either way (negative scaled
    // values), the ends of the 32-bit range, and ones with no code.
    std::vector<float> editor;
    for (int i = -10000; i <= 10000; ++i)
        editor.push_back(float(i) / 100.0f);
    std::vector<float> steps;
    for (int code : {-21000, -2000, -2049, -2048, -2047, -2, -1, 0, 1, 2, 1023, 1024, 2047, 2048, 2049, 3071, 4094,
                     4095, 4096, 21473})
        for (float p : samplesAtCodeSteps(code))
            steps.push_back(p);
    // Below full scale: scaled values within a half of the step to the
    // code next to them, which their whole part does not reach.
    for (float p : {-101.44078063964844f, -101.88034057617188f, -106.08058166503906f, -106.0805892944336f})
        steps.push_back(p);
    std::vector<float> ends;
    for (double scaled : {-2147483648.0, -1.0, 0.0, 2147483647.0}) {
        const float p = float((scaled - 204800000.0) / 20475.0 / 100.0);
        addAround(ends, p);
    }
    for (float p : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 0.0f, -0.0f})
        ends.push_back(p);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> within(-100.0f, 100.0f), beyond(-1200.0f, 1000.0f);
    std::vector<float> random(20000);
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = i % 2 ? within(rng) : beyond(rng);
    const struct {
        const char* name;
        const std::vector<float>& samples;
    } lists[] = {{"editor values", editor}, {"code steps", steps}, {"range ends", ends}, {"random", random}};
    for (const auto& l : lists) {
        for (float p : l.samples) {
            std::optional<int> code;
            try {
                code = SampleCode(p);
            } catch (const KivError&) {
            }
            EXPECT_EQ(code, plainCode(p)) << l.name << ": " << p;
        }
    }
}

TEST(WaveNumbers, RmsFactorIsTheOneEverySampleCodeGives)
{
    // Every sample the editor keeps (two decimals), samples around the code
    // steps, samples past full scale either way, random ones, and lists
    // longer and shorter than a waveform.
    std::vector<float> editor;
    for (int i = -10000; i <= 10000; ++i)
        editor.push_back(float(i) / 100.0f);
    std::vector<float> steps;
    for (int code : {-2000, -2, -1, 0, 1, 2, 1023, 1024, 2047, 2048, 2049, 3071, 4094, 4095, 4096})
        for (float p : samplesAtCodeSteps(code))
            steps.push_back(p);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> within(-100.0f, 100.0f), beyond(-1100.0f, 940.0f);
    std::vector<float> random(3000);
    for (float& v : random)
        v = within(rng);
    // Below full scale the scaled value is negative: these round to the
    // code step next to them, which their whole part does not reach.
    for (float p : {-101.44078063964844f, -101.88034057617188f, -106.08058166503906f, -106.0805892944336f})
        steps.push_back(p);
    std::vector<float> past(700);
    for (float& v : past)
        v = beyond(rng);
    const struct {
        const char* name;
        const std::vector<float>& samples;
    } lists[] = {{"editor values", editor}, {"code steps", steps}, {"random", random}, {"past full scale", past}};
    for (const auto& l : lists) {
        for (size_t from = 0; from < l.samples.size(); from += 1024) {
            for (size_t length : {size_t(1024), size_t(333), size_t(2500)}) {
                std::vector<float> w(l.samples.begin() + qsizetype(from),
                                     l.samples.begin() + qsizetype(std::min(l.samples.size(), from + length)));
                float dc = -9, factor = -9, plainDc = -7, plainFactor = -7;
                CalcWaveRmsFactor(w, dc, factor);
                plainRmsFactor(w, plainDc, plainFactor);
                EXPECT_EQ(factor, plainFactor) << l.name << " from " << from << ", " << w.size() << " samples";
                EXPECT_EQ(dc, plainDc) << l.name << " from " << from << ", " << w.size() << " samples";
            }
        }
    }
    // A sample with no code has no factor.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -1e30f}) {
        std::vector<float> w(1024, 10.0f);
        w[500] = bad;
        float dc = 0, factor = 0;
        EXPECT_THROW(CalcWaveRmsFactor(w, dc, factor), KivError) << bad;
    }
}
