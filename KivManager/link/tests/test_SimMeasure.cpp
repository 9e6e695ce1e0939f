#include "KivError.h"
#include "SimController.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

using SimFixture::ask;

namespace {

std::unique_ptr<SimController> meter()
{
    SimFixture::Options o;
    o.waveformTables = 3;
    auto sim = SimFixture::open(o);
    sim->send(":FORM 3;:VOLT1 120;:OUTP 1");
    return sim;
}

double number(const QString& s)
{
    return s.toDouble();
}

} // namespace

TEST(SimMeasure, VoltsAmpsPower)
{
    auto sim = meter();
    EXPECT_EQ(ask(*sim, ":MEAS:VOLT1?;CURR1?"), "120.000;20.000");
    EXPECT_EQ(ask(*sim, ":MEAS:POW1?;KVA1?;PF1?;FREQ?"), "2.400;2.400;1.000;60.000");
    EXPECT_NEAR(number(ask(*sim, ":MEAS:CURR:CREST1?")), 1.414, 0.002);
    EXPECT_NEAR(number(ask(*sim, ":MEAS:CURR:PEAK1?")), 28.28, 0.05);
    // Three phases at 120 degrees: line volts are sqrt(3) times phase volts.
    EXPECT_NEAR(number(ask(*sim, ":MEAS:VLL1?")), 207.85, 0.3);
    // A message part of two queries after a queued reply.
    EXPECT_EQ(ask(*sim, "*TST?;:MEAS:AC:VOLT1?;CURR1?;:OUTP?"), "0;120.000;20.000;1");
    // A command without a key, or without a phase, answers 0.000.
    EXPECT_EQ(ask(*sim, ":MEAS:FOO1?;VOLT?;VOLT7?"), "0.000;0.000;0.000");

    sim->send(":OUTP 0");
    EXPECT_EQ(ask(*sim, ":MEAS:VOLT1?;CURR1?;POW1?;CURR:CREST1?"), "120.000;0.000;0.000;0.000");
}

TEST(SimMeasure, OutputImpedanceAndSplitPhase)
{
    auto sim = meter();
    sim->store()->writeFirst(u"Setup", u"ProgZo State", "1");
    sim->store()->writeFirst(u"Setup", u"ProgZo Value", "1");
    // 1 ohm programmed less the form's calibration of 0.3 ohms.
    EXPECT_EQ(ask(*sim, ":MEAS:CURR1?;VOLT1?"), "17.910;107.463");

    sim->store()->writeFirst(u"Setup", u"ProgZo State", "0");
    sim->send(":FORM 2;:VOLT1 240");
    EXPECT_EQ(ask(*sim, ":MEAS:VOLT1?;VOLT2?;VOLT3?"), "120.000;120.000;0.000");
    EXPECT_NEAR(number(ask(*sim, ":MEAS:VLL1?")), 240.0, 0.3);
    EXPECT_EQ(ask(*sim, ":MEAS:POW1?"), "9.600"); // 120 V x 40 A, doubled
}

// The load a bench connects decides the current, and the output's impedance
// the volts it keeps; the fetched current follows the measured one.
TEST(SimMeasure, TheConnectedLoadDecidesTheCurrent)
{
    using Y = SimController::Admittances;
    struct Case {
        const char* name;
        int form;
        std::optional<Y> load;
        double ownOhms;
        bool progZo;
        const char* reply; // ":MEAS:CURR1?;VOLT1?;CURR2?"
    };
    const double w = 2 * std::numbers::pi * 60;
    const Case cases[] = {
        {"no load given: 6 ohms", 3, std::nullopt, 0, false, "20.000;120.000;20.000"},
        {"60 ohms on phase A, B open", 3, Y{1.0 / 60, 0, 0}, 0, false, "2.000;120.000;0.000"},
        {"the unit's own 0.05 ohms", 3, Y{1.0 / 60, 0, 0}, 0.05, false, "1.998;119.900;0.000"},
        {"40 uF", 3, Y{std::complex<double>(0, w * 40e-6), 0, 0}, 0, false, "1.810;120.000;0.000"},
        {"ProgZo: 1 ohm programmed, 0.3 calibrated, 0.05 own", 3, Y{1.0 / 60, 0, 0}, 0.05, true, "1.975;118.519;0.000"},
        {"form 2: the line, phases A and B", 2, Y{1.0 / 60, 1.0 / 60, 0}, 0, false, "2.000;60.000;2.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = meter();
        if (c.form == 2)
            sim->send(":FORM 2;:VOLT1 120");
        sim->store()->writeFirst(u"Setup", u"ProgZo State", c.progZo ? "1" : "0");
        sim->store()->writeFirst(u"Setup", u"ProgZo Value", "1");
        sim->setOwnOhms(c.ownOhms);
        int form = 0;
        sim->setLoad([&](int f, double hertz) {
            form = f;
            EXPECT_EQ(hertz, 60);
            return c.load;
        });
        EXPECT_EQ(ask(*sim, ":MEAS:CURR1?;VOLT1?;CURR2?"), c.reply);
        EXPECT_EQ(form, c.form);
        const QStringList amps = ask(*sim, ":FETC:CURR1?").chopped(2).split(',');
        EXPECT_NEAR(number(amps[128]), number(QString::fromLatin1(c.reply).section(';', 0, 0)) * std::numbers::sqrt2, 0.02);
    }
}

TEST(SimMeasure, Spectrum)
{
    auto sim = meter();
    // Distortion before any spectrum was computed answers 0.000.
    EXPECT_EQ(ask(*sim, ":MEAS:SPECT:THD?"), "0.000");
    const QStringList lines = ask(*sim, ":MEAS:SPECT:VOLT1?").split(',');
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines[0], "100.000");
    for (int k = 1; k < 51; ++k)
        EXPECT_LT(number(lines[k]), 0.1) << k;
    EXPECT_LT(number(ask(*sim, ":MEAS:SPECT:THD?")), 0.2);
    // A sine reads phase 0 on its fundamental.
    const QStringList phases = ask(*sim, ":MEAS:SPECT:PHAS?").split(',');
    ASSERT_EQ(phases.size(), 51);
    EXPECT_LT(std::min(number(phases[0]), 360.0 - number(phases[0])), 0.5);
    // Absolute magnitudes: the fundamental's amplitude.
    EXPECT_NEAR(number(ask(*sim, ":MEAS:SPECT:VOLT:ABS1?").split(',')[0]), 169.7, 1.0);
    EXPECT_EQ(ask(*sim, ":MEAS:SPECT:CURR:MAG1?").split(',')[0], "100.000");

    // A waveform with a third harmonic of 20 %.
    SimTable* w = sim->store()->table(u"Waveform2");
    const QVector<float> h = SimDemoSource::waveform("harmonics 1:100, 3:20");
    for (int r = 0; r < 1024; ++r)
        w->setValue(r, 0, h[r]);
    sim->send(":WAVEFORM1 2");
    const QStringList s = ask(*sim, ":MEAS:SPECT:VOLT1?").split(',');
    EXPECT_NEAR(number(s[2]), 20.0, 0.2);
    EXPECT_NEAR(number(ask(*sim, ":MEAS:SPECT:OHD?")), 20.0, 0.2);
    EXPECT_LT(number(ask(*sim, ":MEAS:SPECT:EHD?")), 0.2);
}

TEST(SimMeasure, FetchedWaveform)
{
    auto sim = meter();
    const QString reply = ask(*sim, ":FETC:VOLT1?");
    ASSERT_TRUE(reply.endsWith("\r\n"));
    const QStringList values = reply.chopped(2).split(',');
    ASSERT_EQ(values.size(), 512);
    EXPECT_NEAR(number(values[0]), 0.0, 0.05);
    EXPECT_NEAR(number(values[128]), 169.7, 0.5); // sample 256: the peak
    const QStringList amps = ask(*sim, ":FETC:CURR1?").chopped(2).split(',');
    EXPECT_NEAR(number(amps[128]), 28.28, 0.1);
    // Fetch errors reach the writer.
    EXPECT_THROW(sim->send(":FETC:VOLT9?"), KivError);
    // A missing waveform table too.
    sim->store()->dropTable(u"Waveform1");
    EXPECT_THROW(sim->send(":MEAS:VOLT1?"), KivError);
}

// With ProgZo on, the output's impedance is what is programmed plus what the
// calibration leaves of the unit's own, the calibration worked out as the
// impedance's range works it out: form 2's direct value halved, the
// transformer row of the unit's ratio shared among its amplifiers. Below the
// calibration it is negative, and the current stays finite.
TEST(SimMeasure, TheOutputImpedanceTakesTheCalibrationAsTheRangeWorksItOut)
{
    using Y = SimController::Admittances;
    struct Case {
        const char* name;
        const char* program; // form and coupling of P0
        const char* ratio;
        const char* amplifiers;
        const char* programmed;
        double ohms;
    };
    // Calibration: direct 0.1, 0.2, 0.3; rows 1.5 -> 0.4, 2.0 -> 0.5, 2.5 -> 0.6.
    // The unit's own impedance is 0.05 ohms.
    const Case cases[] = {
        {"form 3, direct: 1 + 0.05 - 0.3", ":FORM 3;:COUPL DIRECT", "2.0", "3", "1", 0.75},
        {"form 2, direct: 0.2 halved", ":FORM 2;:COUPL DIRECT", "2.0", "3", "1", 0.95},
        {"form 1, transformer 2.0 over 3 amplifiers", ":FORM 1;:COUPL XFMR", "2.0", "3", "1", 1.05 - (0.1 + 0.5 / 3)},
        {"form 1, transformer 2.5 over 2 amplifiers", ":FORM 1;:COUPL XFMR", "2.5", "2", "1", 1.05 - (0.1 + 0.3)},
        {"form 2, transformer 1.5 over 6 amplifiers", ":FORM 2;:COUPL XFMR", "1.5", "6", "1",
         1.05 - (0.1 + 0.4 * 0.6667)},
        {"form 3, transformer ratio 0: the row of ratio 1 (none)", ":FORM 3;:COUPL XFMR", "0", "3", "1", 0.75},
        {"a calibration above what is programmed: 0.1 + 0.05 - 0.3, negative", ":FORM 3;:COUPL DIRECT", "2.0", "3",
         "0.1", -0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = meter();
        // (No current limit in the way of the currents below.)
        sim->send(QString::fromLatin1(c.program) + QStringLiteral(";:VOLT1 120;:CURR:LIM 10000"));
        sim->store()->writeFirst(u"Setup", u"Xfmr Ratio", QString::fromLatin1(c.ratio));
        sim->store()->writeFirst(u"Setup", u"Amplifiers", QString::fromLatin1(c.amplifiers));
        sim->store()->writeFirst(u"Setup", u"ProgZo State", "1");
        sim->store()->writeFirst(u"Setup", u"ProgZo Value", QString::fromLatin1(c.programmed));
        sim->setOwnOhms(0.05);
        EXPECT_NEAR(sim->outputOhms(), c.ohms, 1e-5);
        // A 0.25 ohm load on every phase: the current the impedance leaves,
        // never an endless or undefined one.
        sim->setLoad([](int, double) { return std::optional<Y>(Y{4.0, 4.0, 4.0}); });
        const double amps = number(ask(*sim, ":MEAS:CURR1?"));
        // (Form 2: the line's 120 V across phases A and B.)
        EXPECT_NEAR(amps, 120.0 * 4.0 / (1.0 + c.ohms * 4.0), 0.01);
    }
    // A negative impedance that cancels the load's own: the current stays
    // finite and flows the output's way.
    auto sim = meter();
    sim->send(QStringLiteral(":FORM 3;:COUPL DIRECT;:VOLT1 120;:CURR:LIM 10000"));
    sim->store()->writeFirst(u"Setup", u"ProgZo State", "1");
    sim->store()->writeFirst(u"Setup", u"ProgZo Value", "0");
    sim->setOwnOhms(0.05);
    EXPECT_NEAR(sim->outputOhms(), -0.25, 1e-5);
    sim->setLoad([](int, double) { return std::optional<Y>(Y{4.0, 4.0, 4.0}); });
    const double amps = number(ask(*sim, ":MEAS:CURR1?"));
    EXPECT_TRUE(std::isfinite(amps) && amps > 0) << amps;
}

// The output holds each phase's current at the programmed limit: a load
// that would draw more gets the limit, at the volts that drive it there; a
// load within the limit keeps its volts. The 6 ohms that stand in for no
// load are never limited.
TEST(SimMeasure, TheOutputHoldsItsCurrentAtTheProgrammedLimit)
{
    using Y = SimController::Admittances;
    struct Case {
        const char* name;
        const char* program; // before the measurement, with the output on
        std::optional<Y> load;
        const char* reply; // ":MEAS:CURR1?;VOLT1?;CURR2?"
    };
    const Case cases[] = {
        {"10 ohms at 120 V within 20 A", ":FORM 3;:VOLT1 120;:VOLT2 120;:CURR:LIM 20", Y{0.1, 0.1, 0.1},
         "12.000;120.000;12.000"},
        {"10 ohms at 120 V, limit 5: 5 A at 50 V", ":FORM 3;:VOLT1 120;:VOLT2 120;:CURR:LIM 5", Y{0.1, 0.1, 0.1},
         "5.000;50.000;5.000"},
        {"exactly at the limit", ":FORM 3;:VOLT1 120;:VOLT2 120;:CURR:LIM 12", Y{0.1, 0.1, 0.1},
         "12.000;120.000;12.000"},
        {"phase A over the limit, phase B within", ":FORM 3;:VOLT1 120;:VOLT2 120;:CURR:LIM 5", Y{0.1, 0.01, 0},
         "5.000;50.000;1.200"},
        {"40 ohms of reactance, limit 2", ":FORM 3;:VOLT1 120;:VOLT2 120;:CURR:LIM 2",
         Y{std::complex<double>(0, 0.025), std::complex<double>(0, 0.025), 0}, "2.000;80.000;2.000"},
        {"form 2: 240 V across 10 ohms of line, limit 6: each phase 30 V", ":FORM 2;:VOLT1 240;:CURR:LIM 6",
         Y{0.1, 0.1, 0}, "6.000;30.000;6.000"},
        {"a limit of 0 limits nothing", ":FORM 3;:VOLT1 120;:VOLT2 120;:CURR:LIM 0", Y{0.1, 0.1, 0.1},
         "12.000;120.000;12.000"},
        {"no load given: the 6 ohms are not limited", ":FORM 3;:VOLT1 120;:VOLT2 120;:CURR:LIM 5", std::nullopt,
         "20.000;120.000;20.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = meter();
        sim->send(QString::fromLatin1(c.program));
        sim->setLoad([&](int, double) { return c.load; });
        EXPECT_EQ(ask(*sim, ":MEAS:CURR1?;VOLT1?;CURR2?"), c.reply);
        // The sampled current peaks at the held current.
        const QStringList amps = ask(*sim, ":FETC:CURR1?").chopped(2).split(',');
        EXPECT_NEAR(number(amps[128]), number(QString::fromLatin1(c.reply).section(';', 0, 0)) * std::numbers::sqrt2,
                    0.02);
    }
}
