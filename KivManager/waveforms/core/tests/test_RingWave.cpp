// The ring added to a waveform: the window of samples it touches, the
// envelopes, the ring waveform's index, the rescaling of a peak above 100
// and the refusal of a growing envelope that leaves the single range.

#include "RingWave.h"

#include "WaveEdit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace RingWave;

namespace {

std::vector<float> constant(float v) { return std::vector<float>(1024, v); }

// Which samples differ from the base, as the library stores them.
std::vector<int> changed(const std::vector<float>& base, const std::vector<float>& result)
{
    std::vector<int> idx;
    for (int i = 0; i < 1024; ++i)
        if (WaveEdit::SampleValue(result[size_t(i)]) != WaveEdit::SampleValue(base[size_t(i)]))
            idx.push_back(i);
    return idx;
}

TEST(RingWave, TheDefaultsRingSamples427To625)
{
    const Settings s;
    EXPECT_EQ(WindowStart(s), 427);
    EXPECT_EQ(WindowEnd(s), 626);
    const std::vector<float> r = *Compute(constant(0), constant(100), s);
    const std::vector<int> c = changed(constant(0), r);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.front(), 427);
    EXPECT_EQ(c.back(), 625);
    EXPECT_EQ(c.size(), size_t(199));
    EXPECT_FLOAT_EQ(WaveEdit::SampleValue(r[427]), 20.0f);
    EXPECT_FLOAT_EQ(WaveEdit::SampleValue(r[625]), 0.1f);
    EXPECT_FLOAT_EQ(WaveEdit::SampleValue(r[626]), 0.0f);

    // The ring advances 14.0625 degrees a sample: sample 26 of the window
    // takes ring index round(40 * 26) AND 1023 = 16.
    std::vector<float> ramp(1024);
    for (int j = 0; j < 1024; ++j)
        ramp[size_t(j)] = float(j) / 20.0f;
    const std::vector<float> rr = *Compute(constant(0), ramp, s);
    const double amp = 0.2 - 26 * 0.2 / 199;
    EXPECT_NEAR(rr[427 + 26], amp * 16 / 20.0, 1e-4);
}

TEST(RingWave, EnvelopesWindowsAndPeaks)
{
    struct Case {
        const char* what;
        Settings s;
        float base;
        std::vector<int> changedFirstLastCount;   // empty: nothing changes
        float at427;
    };
    Settings onePoint;
    onePoint.startPhase = onePoint.endPhase = 150;
    onePoint.envelope = Constant;
    Settings oneRise = onePoint;
    oneRise.envelope = LinearRise;
    Settings atEnd;
    atEnd.startPhase = atEnd.endPhase = 360;
    Settings fullAmp;
    fullAmp.envelope = ExponentialFall;
    fullAmp.decay = 0;
    Settings riseFull = fullAmp;
    riseFull.envelope = ExponentialRise;
    const Case cases[] = {
        {"one sample, constant", onePoint, 0, {427, 427, 1}, 20},
        {"one sample, linear rise starts at 0", oneRise, 0, {}, 0},
        {"a window starting at 1024", atEnd, 0, {}, 0},
        {"decay 0, falling", fullAmp, 0, {427, 626, 200}, 20},
        {"decay 0, rising", riseFull, 0, {427, 626, 200}, 20},
    };
    for (const Case& c : cases) {
        const std::vector<float> r = *Compute(constant(c.base), constant(100), c.s);
        const std::vector<int> ch = changed(constant(c.base), r);
        if (c.changedFirstLastCount.empty()) {
            EXPECT_TRUE(ch.empty()) << c.what;
            EXPECT_EQ(r, constant(c.base)) << c.what;
            continue;
        }
        ASSERT_FALSE(ch.empty()) << c.what;
        EXPECT_EQ(ch.front(), c.changedFirstLastCount[0]) << c.what;
        EXPECT_EQ(ch.back(), c.changedFirstLastCount[1]) << c.what;
        EXPECT_EQ(int(ch.size()), c.changedFirstLastCount[2]) << c.what;
        EXPECT_FLOAT_EQ(WaveEdit::SampleValue(r[427]), c.at427) << c.what;
    }

    // A window peak of 150 scales the whole wave to a peak of 100; exactly
    // 100 is left alone.
    Settings constant60;
    constant60.envelope = Constant;
    constant60.amplitude = 60;
    const std::vector<float> scaled = *Compute(constant(90), constant(100), constant60);
    EXPECT_FLOAT_EQ(scaled[500], 100.0f);
    EXPECT_NEAR(scaled[0], 60.0f, 1e-4);
    Settings constant20 = constant60;
    constant20.amplitude = 20;
    const std::vector<float> exact = *Compute(constant(80), constant(100), constant20);
    EXPECT_FLOAT_EQ(exact[500], 100.0f);
    EXPECT_FLOAT_EQ(exact[0], 80.0f);
}

TEST(RingWave, AGrowingEnvelopeBeyondTheSingleRangeIsRefused)
{
    Settings s;
    s.envelope = ExponentialFall;
    s.decay = -0.01;
    s.baseFreq = 1;
    s.startPhase = 0;
    // 854 samples: the envelope grows but stays within range.
    s.endPhase = 300;
    const std::optional<std::vector<float>> fine = Compute(constant(0), constant(100), s);
    ASSERT_TRUE(fine);
    for (float v : *fine)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR((*fine)[853], 100.0f, 1e-3);   // rescaled to its own peak
    // The whole cycle: from sample 926 on it would pass the single maximum.
    s.endPhase = 360;
    EXPECT_FALSE(Compute(constant(0), constant(100), s));
}

} // namespace
