// The phase angle of one sampled cycle.
#include "PhaseHelpers.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <functional>

namespace {

// 512 samples (n = 511) by a rule of the index.
QVector<float> cycle(const std::function<float(int)>& at)
{
    QVector<float> s(512);
    for (int k = 0; k < 512; ++k)
        s[k] = at(k);
    return s;
}

} // namespace

TEST(ZeroCrossPhase, FirstRisingCrossingOfACycle)
{
    QLocale::setDefault(QLocale::c());
    struct Case {
        const char* what;
        QVector<float> samples;
        QString angle;
    } cases[] = {
        {"rises at 128, positive a quarter later", cycle([](int k) { return k < 128 ? -1.f : 1.f; }), "90.00"},
        {"rises at 480: 337.5 is taken as negative", cycle([](int k) { return k < 480 ? -1.f : 1.f; }), "-22.50"},
        {"never below 0", cycle([](int) { return 2.f; }), "0.00"},
        {"starts at its rising crossing", cycle([](int k) { return k < 256 ? 1.f : -1.f; }), "0.00"},
        // A rise at 100 whose sample 228 is negative again is a ripple; the
        // walk goes on from 229 and finds the rise at 300.
        {"a ripple at 100", cycle([](int k) { return (k >= 100 && k < 200) || k >= 300 ? 1.f : -1.f; }), "210.94"},
        {"a rise with no quarter cycle left to check", cycle([](int k) { return k == 400 ? 1.f : -1.f; }), "281.25"},
        {"no samples", QVector<float>(), "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZeroCrossPhase(c.samples), c.angle) << c.what;
}
