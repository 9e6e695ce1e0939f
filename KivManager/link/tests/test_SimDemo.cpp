/*
 * Opens built-in demo simulators and checks their answers, then drives the demo source directly.
 * Controller tests go through openDemo, which builds a store, hands it to a SimController and
 * leaves it open for ask. The remaining tests need no controller: they check sample quantizing and
 * the errors raised while a text is built into a store.
 */
#include "KivError.h"
#include "SimController.h"
#include "DemoControllers.h"
#include "SimDemoSource.h"
#include "SimFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using SimFixture::ask;

namespace {

std::unique_ptr<SimController> openDemo(const char* name)
{
    auto store = DemoControllers::store(QString::fromLatin1(name));
    auto sim = std::make_unique<SimController>();
    // An empty handler keeps the tests silent, and setting it before open covers opening as well.
    sim->beep = [] {};
    // The controller takes over the store, so tests reach it through sim->store() from here on.
    sim->open(std::move(store));
    return sim;
}

} // namespace

// The shipped demo controllers answer like the models they stand for.
TEST(SimDemo, ShippedControllersAnswer)
{
    auto kiv7 = openDemo("KIV-7");
    EXPECT_EQ(ask(*kiv7, "*IDN?"), "HLXC KIV-7 v4.40 5141-6");
    EXPECT_EQ(ask(*kiv7, ":PROG:CAT?"), "1,2,5");
    EXPECT_EQ(ask(*kiv7, ":CAL:KFACTORS:ALL?").split(',').size(), 36);
    EXPECT_EQ(ask(*kiv7, ":VOLT1?;:FREQ?;:SENS:CURR:RANG?"), "120.000000;60.000000;6.667");
    EXPECT_EQ(kiv7->maxWaveforms(), 22);
    EXPECT_TRUE(kiv7->store()->hasTable(u"Waveform22"));
    EXPECT_FALSE(kiv7->store()->hasTable(u"Waveform23"));

    auto kiv74 = openDemo("KIV-74");
    EXPECT_EQ(ask(*kiv74, "*IDN?;:SYST:SERIALNUM?"), "HLXC KIV-74 v2.70 7403-5;DEMO-74001");
    EXPECT_EQ(ask(*kiv74, ":CAL:KFACTORS:ALL?").split(',').size(), 10);
    EXPECT_EQ(kiv74->freqRangeHigh(), 5000.0f);
    EXPECT_EQ(kiv74->maxWaveforms(), 16);
    EXPECT_EQ(kiv74->store()->readFirst(u"Setup", u"Freq Span"), " ");
    EXPECT_EQ(ask(*kiv74, ":SYST:ERR?"), "0, \"No error\"");
}

TEST(SimDemo, SamplesAreStoredThroughTwelveBitCodes)
{
    EXPECT_FLOAT_EQ(SimDemoSource::quantizeSample(100), 100.0f);
    EXPECT_FLOAT_EQ(SimDemoSource::quantizeSample(-100), -100.0f);
    // 4096 codes spread over -100 to 100 have none at zero; the nearest lies half a step of
    // 200/4095 away, about 0.024.
    EXPECT_FLOAT_EQ(SimDemoSource::quantizeSample(0), 0.02f);
    const QVector<float> sine = SimDemoSource::waveform("sine");
    ASSERT_EQ(sine.size(), 1024);
    EXPECT_FLOAT_EQ(sine[256], 100.0f);
    EXPECT_FLOAT_EQ(sine[768], -100.0f);
    EXPECT_THROW(SimDemoSource::waveform("wobble"), KivError);
}

TEST(SimDemo, SourceErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"Model = X", "Line 1"},
        {"[Info]\nModel", "Line 2"},
        {"[T]\n| A | B |\n| 1 |", "Line 3: 1 cells for 2 fields."},
        {"[T]\n| A {Integer16} |\n| x |", "Line 3"},
        {"[T]\n| A {Wide} |", "Line 2: Unknown field type"},
        {"[Waveforms]\n1 = sine", "needs \"count\""},
    };
    for (const Case& c : cases) {
        // A fresh store for each case keeps what a failed build left behind out of the next one.
        SimStore store;
        try {
            SimDemoSource::build(QString::fromLatin1(c.text), store);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const KivError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(c.message)))
                << c.text << " -> " << e.description().toStdString();
        }
    }
}
