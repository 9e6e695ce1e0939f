// How the library edits samples: the setter's rounding, limits and mirror,
// the clipped sine's table, flips, the DC offset's removal, pasting past the
// end, and strokes drawn on the graph.

#include "WaveEdit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WaveEdit;

namespace {

std::vector<float> constant(float v) { return std::vector<float>(kSamples, v); }

TEST(WaveEdit, SetSampleRoundsLimitsAndMirrors)
{
    struct Case {
        int index;
        float value;
        bool mirror;
        float stored;
        int mirrored;   // -1: none
    };
    const Case cases[] = {
        {5, 33.333f, false, 33.33f, -1},  {5, 150.0f, false, 100.0f, -1},   {5, -100.5f, false, -100.0f, -1},
        {5, 12.345f, false, 12.35f, -1},  {5, -12.345f, false, -12.35f, -1}, {0, 50.0f, true, 50.0f, 512},
        {700, 10.0f, true, 10.0f, 188},   {1023, -7.0f, true, -7.0f, 511},
    };
    for (const Case& c : cases) {
        std::vector<float> s = constant(1.0f);
        std::vector<int> written;
        SetSample(s, c.index, c.value, c.mirror, [&](int i) { written.push_back(i); });
        EXPECT_FLOAT_EQ(s[size_t(c.index)], c.stored) << c.index << " " << c.value;
        if (c.mirrored < 0) {
            EXPECT_EQ(written, std::vector<int>{c.index});
        } else {
            EXPECT_FLOAT_EQ(s[size_t(c.mirrored)], -c.stored);
            EXPECT_EQ(written, (std::vector<int>{c.index, c.mirrored}));
        }
        // Nothing else moved.
        int changed = 0;
        for (float v : s)
            changed += v != 1.0f;
        EXPECT_EQ(changed, c.mirrored < 0 ? 1 : 2);
    }
}

TEST(WaveEdit, ClippedSineAmplitudeFollowsItsTable)
{
    const std::pair<float, float> cases[] = {
        {-3.0f, 100.0f}, {0.0f, 100.0f},   {0.5f, 101.475f}, {1.0f, 102.95f}, {12.5f, 137.7f},
        {41.0f, 725.0f}, {41.5f, 721.0f}, {42.0f, 717.0f},   {47.0f, 5000.0f}, {60.0f, 5000.0f},
    };
    for (const auto& [thd, amplitude] : cases)
        EXPECT_NEAR(ClippedSineAmplitude(thd), amplitude, amplitude * 1e-6f) << thd;

    // THD 0 is a pure sine with peaks of +-100; 47 % nearly a square wave.
    std::vector<float> s;
    ClippedSine(s, 0.0f, false);
    EXPECT_FLOAT_EQ(s[256], 100.0f);
    EXPECT_FLOAT_EQ(s[768], -100.0f);
    EXPECT_FLOAT_EQ(s[128], 70.71f);
    ClippedSine(s, 47.0f, false);
    EXPECT_FLOAT_EQ(s[0], 0.0f);
    EXPECT_FLOAT_EQ(s[10], 100.0f);
    EXPECT_FLOAT_EQ(s[600], -100.0f);
}

TEST(WaveEdit, FlipsAndTheDcOffset)
{
    std::vector<float> s = constant(0.0f);
    s[3] = 10, s[4] = 20, s[5] = 30;
    FlipHorizontal(s, 3, 5, false);
    EXPECT_EQ((std::vector<float>{s[2], s[3], s[4], s[5], s[6]}), (std::vector<float>{0, 30, 20, 10, 0}));
    FlipVertical(s, 4, 5, false);
    EXPECT_EQ((std::vector<float>{s[3], s[4], s[5]}), (std::vector<float>{30, -20, -10}));

    // All 20: the offset goes without clipping.
    s = constant(20.0f);
    DcRemoval r = RemoveDcOffset(s, 20.0f);
    EXPECT_FALSE(r.clips());
    ApplyDcRemoval(s, r, 1.0f, false);
    EXPECT_EQ(s, constant(0.0f));

    // A square of 100 / -60 has mean 20: without it, +80 / -80.
    s = constant(100.0f);
    for (int i = 512; i < kSamples; ++i)
        s[size_t(i)] = -60.0f;
    r = RemoveDcOffset(s, 20.0f);
    EXPECT_FALSE(r.clips());
    EXPECT_FLOAT_EQ(r.peak, 80.0f);
    // 100 / -100 with mean 0 shifted by 10 peaks at 110: it clips, rescaled it does not.
    s = constant(100.0f);
    for (int i = 512; i < kSamples; ++i)
        s[size_t(i)] = -100.0f;
    r = RemoveDcOffset(s, 10.0f);
    EXPECT_TRUE(r.clips());
    EXPECT_FLOAT_EQ(r.peak, 110.0f);
    std::vector<float> clipped = s, rescaled = s;
    ApplyDcRemoval(clipped, r, 1.0f, false);
    ApplyDcRemoval(rescaled, r, r.rescale(), false);
    EXPECT_FLOAT_EQ(clipped[0], 90.0f);
    EXPECT_FLOAT_EQ(clipped[1000], -100.0f);
    EXPECT_FLOAT_EQ(rescaled[0], 81.82f);
    EXPECT_FLOAT_EQ(rescaled[1000], -100.0f);
    // Exactly 100 does not clip.
    EXPECT_FALSE(RemoveDcOffset(constant(50.0f), -50.0f).clips());
}

TEST(WaveEdit, PastingContinuesAtTheStartAndNeedsARow)
{
    std::vector<float> buffer(100);
    for (int k = 0; k < 100; ++k)
        buffer[size_t(k)] = float(k + 1);
    std::vector<float> s = constant(0.0f);
    std::vector<int> written;
    EXPECT_EQ(PasteSamples(s, buffer, 1000, false, [&](int i) { written.push_back(i); }), 75);
    EXPECT_EQ(written.front(), 999);
    EXPECT_EQ(written[24], 1023);
    EXPECT_EQ(written[25], 0);
    EXPECT_EQ(written.back(), 74);
    EXPECT_FLOAT_EQ(s[999], 1.0f);
    EXPECT_FLOAT_EQ(s[1023], 25.0f);
    EXPECT_FLOAT_EQ(s[0], 26.0f);
    EXPECT_FLOAT_EQ(s[74], 100.0f);
    EXPECT_FLOAT_EQ(s[75], 0.0f);

    // No selected row (a header row, or none) and an empty buffer write nothing.
    for (int row : {0, -1, -1024}) {
        std::vector<float> t = constant(0.0f);
        EXPECT_EQ(PasteSamples(t, buffer, row, false), 0) << row;
        EXPECT_EQ(t, constant(0.0f));
    }
    EXPECT_EQ(PasteSamples(s, {}, 5, false), 0);
}

TEST(WaveEdit, StrokesFillByStraightOrFlatLines)
{
    const std::pair<double, int> indices[] = {{359.9, 1023}, {0.17, 0}, {0.0, 0}, {360.0, 1023},
                                              {180.0, 512},  {0.17578125, 0}, {0.52734375, 2}};
    for (const auto& [phase, index] : indices)
        EXPECT_EQ(DrawIndex(phase), index) << phase;

    // 10 to 20 degrees: every index between on the straight line.
    std::vector<float> s = constant(0.0f);
    Stroke stroke;
    stroke.anchor(0.0);
    ASSERT_TRUE(stroke.drawTo(s, 10.0, 0.0, false, false));
    ASSERT_TRUE(stroke.drawTo(s, 20.0, 50.0, false, false));
    const int a = DrawIndex(10.0), b = DrawIndex(20.0);
    for (int i = a; i <= b; ++i)
        EXPECT_NEAR(s[size_t(i)], 50.0f * float(i - a) / float(b - a), 0.011f) << i;
    EXPECT_FLOAT_EQ(s[size_t(b + 1)], 0.0f);
    // Back from right to left fills the same way.
    ASSERT_TRUE(stroke.drawTo(s, 15.0, -50.0, false, false));
    EXPECT_FLOAT_EQ(s[size_t(DrawIndex(15.0))], -50.0f);
    EXPECT_NEAR(s[size_t(b)], 50.0f, 0.011f);
    EXPECT_TRUE(stroke.finish());
    EXPECT_FALSE(stroke.finish());

    // With a modifier the dragged part is flat at the anchored height.
    s = constant(0.0f);
    stroke.anchor(30.0);
    ASSERT_TRUE(stroke.drawTo(s, 90.0, 30.0, false, false));
    ASSERT_TRUE(stroke.drawTo(s, 100.0, -70.0, true, false));
    for (int i = DrawIndex(90.0); i <= DrawIndex(100.0); ++i)
        EXPECT_FLOAT_EQ(s[size_t(i)], 30.0f) << i;
    stroke.finish();

    // A one-point stroke sets that sample; outside 0..360 nothing is drawn.
    s = constant(0.0f);
    EXPECT_FALSE(stroke.drawTo(s, -1.0, 40.0, false, false));
    EXPECT_FALSE(stroke.drawTo(s, 360.5, 40.0, false, false));
    EXPECT_FALSE(stroke.active());
    ASSERT_TRUE(stroke.drawTo(s, 45.0, 40.0, false, true));
    EXPECT_FLOAT_EQ(s[128], 40.0f);
    EXPECT_FLOAT_EQ(s[640], -40.0f);
    EXPECT_TRUE(stroke.finish());
}

} // namespace
