// Harmonic synthesis and analysis: the presets' texts, the synthesized
// waveform's samples (12-bit fundamental, peak 100, harmonics left out), the
// overflow of too large a fundamental, and the analysis of what was
// synthesized.

#include "WaveHarmonics.h"

#include "KivError.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace WaveHarmonics;

namespace {

struct Grid {
    std::vector<float> mag = std::vector<float>(kHarmonics, 0.0f);
    std::vector<float> phase = std::vector<float>(kHarmonics, 0.0f);
};

Grid fromPreset(Shape shape)
{
    Grid g;
    const std::vector<HarmonicText> rows = Preset(shape);
    for (size_t i = 0; i < rows.size(); ++i) {
        g.mag[i] = float(*KivText::parseLocale(rows[i].magnitude));
        g.phase[i] = float(*KivText::parseLocale(rows[i].phase));
    }
    return g;
}

TEST(WaveHarmonics, PresetsListTheShapesHarmonics)
{
    const std::vector<HarmonicText> sine = Preset(Sine), square = Preset(Square), triangle = Preset(Triangle);
    ASSERT_EQ(sine.size(), size_t(kHarmonics));
    const QString dp = KivText::localeDecimalSign();
    struct Case {
        const std::vector<HarmonicText>* rows;
        int harmonic;
        QString magnitude, phase;
    };
    const Case cases[] = {
        {&sine, 1, "100", "0"},           {&sine, 3, "0", "0"},
        {&square, 1, "100", "0"},         {&square, 2, "0", "0"},
        {&square, 3, "33" + dp + "3333", "0"}, {&square, 5, "20" + dp + "0000", "0"},
        {&square, 51, "1" + dp + "9608", "0"}, {&triangle, 3, "11" + dp + "1111", "180"},
        {&triangle, 5, "4" + dp + "0000", "0"}, {&triangle, 7, "2" + dp + "0408", "180"},
        {&triangle, 4, "0", "0"},
    };
    for (const Case& c : cases) {
        const HarmonicText& h = (*c.rows)[size_t(c.harmonic - 1)];
        EXPECT_EQ(h.magnitude, c.magnitude) << c.harmonic;
        EXPECT_EQ(h.phase, c.phase) << c.harmonic;
    }
}

TEST(WaveHarmonics, SynthesisGoesThroughTheTwelveBitFundamental)
{
    const Grid sine = fromPreset(Sine);
    const std::vector<float> s = Synthesize(sine.mag, sine.phase, 51);
    ASSERT_EQ(s.size(), size_t(kSamples));
    EXPECT_FLOAT_EQ(s[256], 100.0f);
    EXPECT_FLOAT_EQ(s[768], -100.0f);
    // Code 2048 maps to 0.0002 of full scale.
    EXPECT_FLOAT_EQ(s[0], 0.02f);

    // No harmonic at all: the constant 0.0002 scaled up to 100.
    Grid none;
    for (float v : Synthesize(none.mag, none.phase, 51))
        ASSERT_FLOAT_EQ(v, 100.0f);

    // Only the rows up to the count take part; a negative magnitude is
    // left out, a negative fundamental turns the wave over.
    Grid square = fromPreset(Square);
    const std::vector<float> sq51 = Synthesize(square.mag, square.phase, 51);
    const std::vector<float> sq64 = Synthesize(square.mag, square.phase, 64);
    EXPECT_NE(sq51, sq64);
    Grid withoutFifth = square;
    withoutFifth.mag[4] = 0;
    square.mag[4] = -20;
    EXPECT_EQ(Synthesize(square.mag, square.phase, 51), Synthesize(withoutFifth.mag, withoutFifth.phase, 51));
    Grid inverted = fromPreset(Sine);
    inverted.mag[0] = -100;
    const std::vector<float> inv = Synthesize(inverted.mag, inverted.phase, 51);
    EXPECT_FLOAT_EQ(inv[256], -100.0f);
    EXPECT_FLOAT_EQ(inv[768], 100.0f);
}

TEST(WaveHarmonics, TooLargeAFundamentalOverflows)
{
    for (const auto& [magnitude, overflows] : {std::pair{424.0f, false}, {425.0f, true}, {-425.0f, true}, {150.0f, false}}) {
        Grid g;
        g.mag[0] = magnitude;
        if (overflows)
            EXPECT_THROW(Synthesize(g.mag, g.phase, 51), KivError) << magnitude;
        else
            EXPECT_NO_THROW(Synthesize(g.mag, g.phase, 51)) << magnitude;
    }
}

TEST(WaveHarmonics, AnalysisGivesBackWhatWasSynthesized)
{
    Analyzer analyzer;
    const Grid sine = fromPreset(Sine);
    const Analysis a = analyzer.analyze(Synthesize(sine.mag, sine.phase, 51));
    EXPECT_FLOAT_EQ(a.magnitude[1], 100.0f);
    EXPECT_EQ(KivText::formatInvariant(a.phase[1], u"0.000"), QStringLiteral("0.000"));
    // What is left comes from the two-decimal samples.
    EXPECT_EQ(KivText::formatInvariant(a.thd, u"0.0000"), QStringLiteral("0.0203"));
    EXPECT_NEAR(a.thd * a.thd, a.ohd * a.ohd + a.ehd * a.ehd, 1e-6);

    // A fundamental at 30 degrees with a third of 20 % at 90 degrees.
    Grid g;
    g.mag[0] = 100;
    g.phase[0] = 30;
    g.mag[2] = 20;
    g.phase[2] = 90;
    const Analysis b = analyzer.analyze(Synthesize(g.mag, g.phase, 51));
    EXPECT_NEAR(b.phase[1], 30.0, 0.05);
    EXPECT_NEAR(b.magnitude[3], 20.0, 0.05);
    EXPECT_NEAR(b.phase[3], 90.0, 0.1);
    EXPECT_NEAR(b.thd, 20.0, 0.05);
    EXPECT_NEAR(b.ohd, 20.0, 0.05);
    EXPECT_LT(b.ehd, 0.05);

    // No fundamental: every magnitude 0.
    std::vector<float> dc(kSamples, 25.0f);
    const Analysis c = analyzer.analyze(dc);
    for (int k = 1; k <= kHarmonics; ++k)
        ASSERT_EQ(c.magnitude[size_t(k)], 0.0f) << k;
    EXPECT_EQ(c.thd, 0.0f);
}

} // namespace
