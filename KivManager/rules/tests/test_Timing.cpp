#include "Timing.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct FakeTicks {
    std::uint32_t ms = 0;
    FakeTicks() { SetTickSource([this] { return ms; }); }
    ~FakeTicks() { SetTickSource({}); }
};
} // namespace

TEST(Timing, ElapsedSecondsAcrossTheWrap)
{
    FakeTicks t;
    t.ms = 4294967000u;
    EXPECT_DOUBLE_EQ(TimerSeconds(), 4294967.0);
    const double start = TimerSeconds();
    t.ms = 1000;  // wrapped to 1.0 s
    EXPECT_NEAR(ElapsedSeconds(start), 1.295, 1e-9);
    t.ms = 4294967000u + 250;
    EXPECT_NEAR(ElapsedSeconds(start), 0.25, 1e-9);
}

TEST(Timing, DelaySecondsKeepsEventsFlowing)
{
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    DelaySeconds(0);  // returns at once, processing nothing
    EXPECT_EQ(fired, 0);
    DelaySeconds(-1);
    EXPECT_EQ(fired, 0);

    // A clock that moves 10 ms each time the event loop turns, across the
    // wrap of the tick count; for its first 200 turns it stops short of
    // the delay's end, then moves on past it. The delay returns once its
    // own clock has passed the end (however slowly the machine turns the
    // loop), not before.
    FakeTicks t;
    const std::uint32_t base = 4294967250u;
    t.ms = base;
    int turns = 0;
    QTimer advance;
    advance.setInterval(1);
    QObject::connect(&advance, &QTimer::timeout, [&] {
        const std::uint32_t upTo = ++turns < 200 ? 110u : 130u;
        if (t.ms - base < upTo)
            t.ms += 10;
    });
    advance.start();
    DelaySeconds(0.12);
    advance.stop();
    EXPECT_EQ(fired, 1);
    const bool waitedForItsClock = turns >= 200;
    EXPECT_TRUE(waitedForItsClock) << "the delay ended before its clock reached its end";
    const std::uint32_t at = t.ms - base;
    EXPECT_TRUE(at == 120u || at == 130u) << at;
}

TEST(Timing, PhaseLabel)
{
    EXPECT_EQ(PhaseLabel(1, 0), QStringLiteral("1"));
    EXPECT_EQ(PhaseLabel(2, 0), QStringLiteral("AB"));
    EXPECT_EQ(PhaseLabel(2, 1), QStringLiteral("B"));
    EXPECT_EQ(PhaseLabel(3, 0), QStringLiteral("A"));
    EXPECT_EQ(PhaseLabel(3, 2), QStringLiteral("C"));
}

TEST(Timing, QuantizeTimeBase)
{
    struct {
        float time;
        int count;
        int step;
        float result;
    } cases[] = {
        {400.0f, 100, 30000, 300.0f},
        {300.0f, 100, 30000, 300.0f},
        {-1.0f, 1, 1, 0.0001f},  // no step count below 0.00005 s: one step of 0.1 ms
        {0.0f, 1, 1, 0.0001f},
        {5.0f, 100, 500, 5.0f},
        {5.004f, 100, 500, 5.0f},
        {5.005f, 100, 501, 5.01f},
        {4.99f, 50, 998, 4.99f},
        {1.0f, 50, 200, 1.0f},
        {1.0024f, 50, 200, 1.0f},
        {1.0025f, 50, 201, 1.005f},
        {0.5f, 100, 50, 0.5f},
        {0.15f, 75, 20, 0.15f},
        {0.05f, 100, 5, 0.05f},
        {0.0501f, 84, 6, 0.0504f},
        {0.05005f, 100, 5, 0.05f},
        {0.001f, 10, 1, 0.001f},
        {0.00006f, 1, 1, 0.0001f},
        {0.00013f, 1, 2, 0.0002f},
        {0.0002f, 2, 1, 0.0002f},
        {0.0999f, 100, 10, 0.1f},
        {0.1f, 100, 10, 0.1f},
    };
    for (const auto& c : cases) {
        float t = c.time;
        std::int16_t count = -1;
        std::int32_t step = -1;
        QuantizeTimeBase(t, count, step);
        EXPECT_EQ(count, c.count) << c.time;
        EXPECT_EQ(step, c.step) << c.time;
        EXPECT_FLOAT_EQ(t, c.result) << c.time;
    }
    // From 0.0002 s on the count stays within 2..100 below 0.1 s and 50..100 above.
    for (float t0 = 0.0002f; t0 < 1.0f; t0 *= 1.01f) {
        float t = t0;
        std::int16_t count = 0;
        std::int32_t step = 0;
        QuantizeTimeBase(t, count, step);
        EXPECT_GE(count, t0 < 0.1f ? 2 : 50) << t0;
        EXPECT_LE(count, 100) << t0;
        EXPECT_GE(step, 1) << t0;
    }
}

TEST(Timing, WaveformRmsFactor)
{
    EXPECT_EQ(WaveformRmsFactor(0), 0.0f);
    EXPECT_EQ(WaveformRmsFactor(-5), 0.0f);
    // A constant code of 1447.8012 has rms 1447.8012: factor 1.
    EXPECT_FLOAT_EQ(WaveformRmsFactor(1024.0 * 1447.8012 * 1447.8012), 1.0f);
    EXPECT_FLOAT_EQ(WaveformRmsFactor(1024.0 * 100.0 * 100.0), 14.478012f);
}
