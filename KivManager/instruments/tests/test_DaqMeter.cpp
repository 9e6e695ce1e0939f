// The digitizer and its meter without windows: the absent board and the
// simulated bench, the set-up's refusals, the grid of one capture, and the
// two evaluations of the last capture on small scripted traces.

#include "AppSettings.h"
#include "DaqTestSupport.h"
#include "Twips.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <functional>

namespace {

DigitizerCapture captureOf(const QVector<float>& trace, int channel)
{
    DigitizerCapture c;
    c.sampleRate = 1000;
    for (auto& ch : c.channels)
        ch = QVector<float>(trace.size(), 0.0f);
    c.channels[size_t(channel)] = trace;
    c.sync = QVector<float>(trace.size(), 0.0f);
    return c;
}

struct Scripted {
    ScriptedDigitizer board;
    DaqSetup setup{board};
    DaqMeter meter{setup};
    QStringList errors;
    Scripted()
    {
        QObject::connect(&setup, &DaqSetup::Error, &setup, [this](const QString& m) { errors.append(m); });
        setup.Connect();
    }
    // One capture of `trace` on `channel`, taken as the engine takes it.
    void capture(const QVector<float>& trace, int channel)
    {
        board.next = captureOf(trace, channel);
        meter.RefreshWaveforms();
    }
};

QString firstLine(const QString& s) { return s.section(QStringLiteral("\r\n"), 0, 0); }

} // namespace

// ---------------------------------------------------------------- connection

TEST(DaqSetup, AbsentBoardReportsTheMissingBoardAndEndsDisconnected)
{
    AbsentDigitizer board;
    DaqSetup setup(board);
    QStringList events;
    QObject::connect(&setup, &DaqSetup::Error, &setup, [&](const QString& m) { events.append("error " + m); });
    QObject::connect(&setup, &DaqSetup::ConnectState, &setup, [&](int s) { events.append(QString("state %1").arg(s)); });
    setup.setConnectValue(true);
    EXPECT_EQ(events, (QStringList{"state 4", "error " + AbsentDigitizer::reason(), "state 1"}));
    EXPECT_TRUE(AbsentDigitizer::reason().contains("no digitizer board", Qt::CaseInsensitive));
    EXPECT_FALSE(setup.mConnected);
    EXPECT_FALSE(setup.connectValue());
    EXPECT_TRUE(setup.errorShown());
    EXPECT_EQ(setup.mErrorStr, AbsentDigitizer::reason());

    // A measurement on no board fails through Error, without throwing.
    DaqMeter meter(setup);
    events.clear();
    meter.RefreshVoltsAmps();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(firstLine(events[0]), "error NI-DAQ-6133 volt/amp measurement failed.");

    setup.ClearError();
    EXPECT_TRUE(setup.mErrorStr.isEmpty());
    EXPECT_FALSE(setup.errorShown());
}

TEST(DaqSetup, BenchConnectsDisconnectsAndDescribesItself)
{
    DaqBench b;
    b.setup.Connect();
    EXPECT_EQ(b.events, (QStringList{"state 4", "state 3"}));
    EXPECT_TRUE(b.setup.mConnected);
    EXPECT_FALSE(b.setup.mIdn.isEmpty());
    const QStringList shortLines = b.setup.GetConfigShort().split("\r\n");
    ASSERT_EQ(shortLines.size(), 4);
    EXPECT_EQ(shortLines[0], "Interface: Simulated bench");
    EXPECT_EQ(shortLines[1], "SN: BENCH-0001");
    EXPECT_EQ(shortLines[2], "Calibration Due: " + QLocale().toString(QDate(2027, 6, 30), QLocale::ShortFormat));
    QStringList keys;
    for (const QString& line : b.setup.GetConfigDetail().split("\r\n", Qt::SkipEmptyParts))
        keys.append(line.section(": ", 0, 0) + ": ");
    EXPECT_EQ(keys, (QStringList{"Memory: ", "Temperature: ", "Sample Rate: ", "Sync: ", "Threshold: ", "Volt Scale: ",
                                 "Amp Scale: ", "Max Harmonic: ", "kF: "}));
    EXPECT_TRUE(b.setup.GetConfigDetail().contains("Sync: CR\r\n"));

    b.events.clear();
    b.setup.setConnectValue(false);
    EXPECT_EQ(b.events, (QStringList{"state 2", "state 1"}));
    EXPECT_FALSE(b.board.connected());

    b.board.failConnect("Board not answering.");
    b.events.clear();
    b.setup.Connect();
    EXPECT_EQ(b.events, (QStringList{"state 4", "error Board not answering.", "state 1"}));
}

// Refused entries keep the set-up: no capture starts, the next capture
// runs with the previous values, and the message names the entry.
TEST(DaqSetup, BadEntriesAreRefusedAndTheSetupKept)
{
    struct Case {
        int entry;
        const char* text;
        const char* named;
    };
    const Case cases[] = {
        {DaqSetup::Frequency, "abc", "Frequency"},   {DaqSetup::Frequency, "0", "Frequency"},
        {DaqSetup::Frequency, "-50", "Frequency"},   {DaqSetup::TotalSamples, "1e12", "Total Samples"},
        {DaqSetup::TotalSamples, "12.5", "Total Samples"}, {DaqSetup::Cycles, "0", "# Cycles"},
        {DaqSetup::Interval, "", "Interval"},        {DaqSetup::SamplesPerSec, "1e9", "Samples/Sec"},
    };
    DaqBench b;
    b.kiv(":OUTP 1");
    b.setup.Connect();
    b.meter.RefreshWaveforms();
    const DigitizerSetup before = b.board.lastSetup();
    const int captures = b.board.captures();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.named) + " " + c.text);
        const QString old = b.setup.txt(c.entry);
        QStringList refused;
        auto conn = QObject::connect(&b.setup, &DaqSetup::inputRefused, &b.setup,
                                     [&](int e, const QString& m) { refused.append(QString::number(e) + " " + m); });
        b.events.clear();
        EXPECT_FALSE(b.setup.setText(c.entry, QString::fromLatin1(c.text)));
        QObject::disconnect(conn);
        EXPECT_EQ(b.setup.txt(c.entry), old);
        ASSERT_EQ(b.events.size(), 1);
        EXPECT_TRUE(b.events[0].startsWith(QString("error %1 \"%2\" refused: enter ").arg(c.named, c.text)))
            << b.events[0].toStdString();
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(b.board.captures(), captures);
    }
    b.meter.RefreshWaveforms();
    EXPECT_EQ(b.board.lastSetup().samples, before.samples);
    EXPECT_EQ(b.board.lastSetup().sampleRate, before.sampleRate);
    EXPECT_EQ(b.setup.lbl(19), "Samples in Graph: 20000");

    // Good entries change the capture: 10 cycles of 50 Hz in 5000 samples.
    EXPECT_TRUE(b.setup.setText(DaqSetup::Frequency, "50"));
    EXPECT_TRUE(b.setup.setText(DaqSetup::Cycles, "10"));
    EXPECT_TRUE(b.setup.setText(DaqSetup::TotalSamples, "5000"));
    EXPECT_EQ(b.setup.txt(DaqSetup::SamplesPerSec), "25000");
    b.meter.RefreshWaveforms();
    EXPECT_EQ(b.board.lastSetup().samples, 5000);
    EXPECT_DOUBLE_EQ(b.board.lastSetup().sampleRate, 25000.0);
}

TEST(DaqSetup, ACaptureTheBoardCannotTakeIsReportedNotStarted)
{
    DaqBench b;
    b.kiv(":OUTP 1");
    b.setup.Connect();
    // 16 M samples in 4 cycles of 60 Hz would need 250 M samples a second.
    ASSERT_TRUE(b.setup.setText(DaqSetup::TotalSamples, "16000000"));
    b.events.clear();
    b.meter.RefreshVoltsAmps();
    EXPECT_EQ(b.board.captures(), 0);
    ASSERT_EQ(b.events.size(), 1);
    EXPECT_EQ(firstLine(b.events[0]), "error NI-DAQ-6133 volt/amp measurement failed.");
    EXPECT_TRUE(b.events[0].contains("the board takes at most")) << b.events[0].toStdString();
}

// ---------------------------------------------------------------- volts and amps

TEST(DaqMeter, FormSetsTheGridCaptionsAndColumns)
{
    struct Case {
        int form;
        QStringList row0;
        double vrms;  // column 1
    };
    // The demo's program 0: 120 V on each phase; form 2 takes VOLT1 as the
    // line-to-line volts.
    const Case cases[] = {
        {1, {"Function", "Phase 1", "", ""}, 120},
        {2, {"Function", "Phase AB", "", ""}, 120},
        {3, {"Function", "Phase A", "Phase B", "Phase C"}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        DaqBench b;
        b.kiv(QString(":FORM %1").arg(c.form));
        b.kiv(":OUTP 1");
        b.setup.Connect();
        b.setup.setForm(c.form - 1);
        b.meter.RefreshVoltsAmps();
        EXPECT_EQ(b.events, (QStringList{"state 4", "state 3"}));
        QStringList row0;
        for (int col = 0; col < 4; ++col)
            row0.append(b.meter.gridVI(0, col));
        EXPECT_EQ(row0, c.row0);
        EXPECT_NEAR(b.number(1, 1), c.vrms, 0.5);
        for (int r = 1; r < DaqMeter::kRows; ++r)
            EXPECT_EQ(b.meter.gridVI(r, 0), DaqMeter::rowCaption(r));
        // Form 2 also holds phase B's current beside the line-to-line
        // column: the current rows only.
        for (int r = 1; r <= 10; ++r)
            EXPECT_EQ(b.meter.gridVI(r, 2).isEmpty(), c.form == 1 || (c.form == 2 && r != 2 && r != 7 && r != 9))
                << r;
        // Form 1 has no volts on B and C: their angles stay empty.
        EXPECT_EQ(b.meter.lblVoltPhase(1).isEmpty(), c.form == 1);
        if (c.form == 2) {
            // Banks A and B, with the code the load panel writes to both,
            // load the line in series: the same current leaves on A and
            // returns on B.
            b.resistors(0, 2 | 4);
            b.resistors(1, 2 | 4);
            b.meter.RefreshVoltsAmps();
            EXPECT_NEAR(b.number(2, 1), 120 / (2 * 83.333), 0.02);
            EXPECT_NEAR(b.number(2, 2), b.number(2, 1), 0.002);
            EXPECT_NEAR(b.number(7, 2), b.number(7, 1), 0.01);
        }
    }
}

TEST(DaqMeter, ThreePhaseCaptureFillsEveryRowFromTheBench)
{
    DaqBench b;
    b.board.settings.thdPercent = 5;
    b.board.settings.syncDelayDegrees = 1.8;
    b.kiv(":OUTP 1");
    // Bank A: 250 and 125 ohms in parallel = 83.33 ohms; the others open.
    b.resistors(0, 2 | 4);
    b.setup.Connect();
    QStringList status;
    QObject::connect(&b.meter, &DaqMeter::StatusMessage, &b.meter, [&](const QString& s) { status.append(s); });
    b.meter.RefreshVoltsAmps();
    EXPECT_EQ(status, (QStringList{"Autorange DAQ 6133 Volts and Amps...",
                                   "Calculate DAQ 6133 Volt, Amp, Power, Frequency...",
                                   "Calculate DAQ 6133 Distortion..."}));
    EXPECT_EQ(b.events, (QStringList{"state 4", "state 3"}));
    // 120 V with 5 % third harmonic: peak about 177 V, so the 200 V range;
    // 1.44 A, so the 25 A range.
    EXPECT_EQ(b.setup.cboVpk(), 2);
    EXPECT_EQ(b.setup.cboApk(), 3);

    const double vrms = 120 * std::sqrt(1 + 0.05 * 0.05);
    for (int col = 1; col <= 3; ++col) {
        SCOPED_TRACE(col);
        EXPECT_NEAR(b.number(1, col), vrms, 0.3);
        EXPECT_NEAR(b.number(10, col), 60, 0.01);
        EXPECT_NEAR(b.number(11, col), 5, 0.05);
        EXPECT_NEAR(b.number(12, col), 5, 0.05);
        EXPECT_NEAR(b.number(13, col), 120, 0.3);
    }
    EXPECT_NEAR(b.number(2, 1), vrms / 83.333, 0.01);
    EXPECT_NEAR(b.number(4, 1), vrms * vrms / 83.333, 1);
    EXPECT_NEAR(b.number(5, 1), 1, 0.001);
    EXPECT_NEAR(b.number(8, 1), b.number(6, 1) / b.number(1, 1), 0.001);
    EXPECT_EQ(b.number(2, 2), 0);
    EXPECT_EQ(b.meter.gridVI(14, 2), "");  // no current, no distortion of it
    EXPECT_EQ(b.number(16, 2), 0);
    EXPECT_EQ(b.meter.lblAmpPhase(1), "");

    const auto angle = [](const QString& s) { return KivText::parseLocale(s).value_or(-999); };
    EXPECT_NEAR(angle(b.meter.lblVoltPhase(0)), 1.8, 0.1);
    EXPECT_NEAR(angle(b.meter.lblVoltPhase(1)), 121.8, 0.1);
    EXPECT_NEAR(angle(b.meter.lblVoltPhase(2)), 241.8, 0.1);
    EXPECT_NEAR(angle(b.meter.lblAmpPhase(0)), 1.8, 0.1);
    EXPECT_NEAR(angle(b.meter.lblSync()), 1.8, 0.1);
    EXPECT_EQ(b.setup.lbl(19), "Samples in Graph: 20000");
    EXPECT_TRUE(b.setup.lbl(20).startsWith("Measured Freq: 60"));
    EXPECT_TRUE(b.setup.lbl(20).endsWith(" Hz"));

    // Triggered on Va itself, the sync angle stays the reference's lead.
    b.setup.setSync(0);
    b.setup.setText(DaqSetup::Threshold, "0");
    b.meter.RefreshVoltsAmps();
    EXPECT_NEAR(angle(b.meter.lblSync()), 1.8, 0.2);
    EXPECT_NEAR(angle(b.meter.lblVoltPhase(1)), 120, 0.2);
}

TEST(DaqMeter, MaxHarmonicZeroStillGivesEveryOtherQuantity)
{
    DaqBench b;
    b.board.settings.thdPercent = 3;
    b.kiv(":OUTP 1");
    b.setup.Connect();
    b.setup.setMaxHarm(0);
    b.meter.RefreshVoltsAmps();
    for (int r = 1; r < DaqMeter::kRows; ++r) {
        // Without current the amps distortion stays empty too.
        const bool empty = r == 11 || r == 14 || r == 15;
        EXPECT_EQ(b.meter.gridVI(r, 1).isEmpty(), empty) << DaqMeter::rowCaption(r).toStdString();
    }
    EXPECT_NEAR(b.number(12, 1), 3, 0.05);
}

TEST(DaqMeter, ACaptureFailureIsReportedOnlyThroughError)
{
    DaqBench b;
    b.kiv(":OUTP 1");
    b.setup.Connect();
    b.meter.RefreshVoltsAmps();
    ASSERT_FALSE(b.meter.gridVI(1, 1).isEmpty());
    b.board.failCaptures("Injected: FIFO overflow.");
    b.events.clear();
    EXPECT_NO_THROW(b.meter.RefreshVoltsAmps());
    ASSERT_EQ(b.events.size(), 1);
    EXPECT_EQ(b.events[0], "error NI-DAQ-6133 volt/amp measurement failed.\r\nInjected: FIFO overflow.");
    EXPECT_EQ(b.setup.mErrorStr, "NI-DAQ-6133 volt/amp measurement failed.\r\nInjected: FIFO overflow.");
    // Nothing of the previous capture is left to be taken as this one's.
    EXPECT_EQ(b.meter.gridVI(1, 1), "");
    EXPECT_EQ(b.meter.gridVI(1, 0), "Vrms");
    EXPECT_EQ(b.meter.lblVoltPhase(0), "");
    EXPECT_EQ(b.meter.lblSync(), "");

    // No trigger: the output is off and the sync is on Va.
    b.board.failCaptures(QString());
    b.kiv(":OUTP 0");
    b.setup.setSync(0);
    b.events.clear();
    b.meter.RefreshVoltsAmps();
    ASSERT_EQ(b.events.size(), 1);
    EXPECT_TRUE(b.events[0].contains("No trigger: Va")) << b.events[0].toStdString();
}

// ---------------------------------------------------------------- RMS amps of a short

TEST(DaqMeter, CalcRmsAmpsFollowsItsWindowRule)
{
    struct Case {
        const char* name;
        int n;
        std::function<float(int)> sample;
        int start;
        int high, low;
    };
    // 0 A, then 5 A from sample 10 on: the 11th sample past 2 A is 20. A
    // spike of 9 A at 50 and a dip to -7 A at 80.
    const auto stepped = [](int k) { return k == 50 ? 9.0f : k == 80 ? -7.0f : k >= 10 ? 5.0f : 0.0f; };
    const Case cases[] = {
        {"eleventh sample past 2 A", 200, stepped, 20, 50, 80},
        {"never past 2 A: N - 99", 150, [](int k) { return k == 60 ? 1.5f : k == 70 ? -1.0f : 0.5f; }, 51, 60, 70},
        {"eleventh sample after N - 99", 120, [](int k) { return k >= 100 ? 5.0f : 0.0f; }, 21, 100, 22},
        {"exactly 2 A is not past it", 150, [](int k) { return k >= 10 ? 2.0f : 0.0f; }, 51, 52, 52},
        {"a single sample: the window is empty", 1, [](int) { return 4.0f; }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s;
        QVector<float> trace(c.n);
        for (int k = 0; k < c.n; ++k)
            trace[k] = c.sample(k);
        s.capture(trace, DaqChannel::AmpsB);
        float rms = -1;
        s.meter.CalcRmsAmps(1, 60.0f, rms);
        EXPECT_TRUE(s.errors.isEmpty());
        const int last = c.n - 1;
        double sum = 0;
        for (int k = c.start; k <= last; ++k)
            sum += double(trace[k]) * trace[k];
        const float expected = c.start == last ? 0.0f : float(std::sqrt(sum / (last - c.start)));
        EXPECT_FLOAT_EQ(rms, expected);
        const DaqGraph& g = s.meter.graph();
        EXPECT_EQ(g.cursor("ZC1")->x, c.start);
        EXPECT_EQ(g.cursor("ZC2")->x, last);
        EXPECT_EQ(g.cursor("Peak1")->x, c.high);
        EXPECT_EQ(g.cursor("Peak1")->y, trace[c.high]);
        EXPECT_EQ(g.cursor("Peak2")->x, c.low);
        EXPECT_EQ(g.cursor("Peak2")->y, trace[c.low]);
        for (const char* name : {"ZC1", "ZC2", "Peak1", "Peak2"})
            EXPECT_EQ(g.cursor(name)->color, DaqMeter::ampsColor(1));
        // Only that phase's amps trace is shown.
        for (int p = 0; p < 3; ++p) {
            EXPECT_FALSE(s.meter.ckbVolts(p));
            EXPECT_EQ(s.meter.ckbAmps(p), p == 1);
        }
        EXPECT_FALSE(s.meter.ckbSync());
    }
    EXPECT_FLOAT_EQ(std::sqrt(float(25 * 178 + 81 + 49 + 0) / 179), [&] {
        Scripted s;
        QVector<float> trace(200);
        for (int k = 0; k < 200; ++k)
            trace[k] = stepped(k);
        s.capture(trace, DaqChannel::AmpsA);
        float rms = 0;
        s.meter.CalcRmsAmps(0, 0, rms);
        return rms;
    }());
}

TEST(DaqMeter, CalcRmsAmpsOnAShortFromTheBench)
{
    DaqBench b;
    b.board.settings.shortPeakAmps = 150;
    b.controller.setShutdownDelay(0.04);
    b.kiv(":OUTP 1");
    b.load.writePort(4, 8);  // the short relay of bank A
    b.setup.Connect();
    b.setup.setCapture(1);
    ASSERT_TRUE(b.setup.setText(DaqSetup::Interval, "100"));
    b.meter.RefreshWaveforms();
    ASSERT_TRUE(b.events.filter("error").isEmpty()) << b.events.join('\n').toStdString();
    float rms = 0;
    b.meter.CalcRmsAmps(0, 60, rms);
    const DaqGraph& g = b.meter.graph();
    EXPECT_NEAR(g.cursor("Peak1")->y, 150, 1);
    EXPECT_NEAR(g.cursor("Peak2")->y, -150, 1);
    EXPECT_NEAR(g.cursor("ZC2")->y, 0, 0.01);  // shut down long before the end
    // 40 ms of 150 A peak spread over the 100 ms window.
    EXPECT_NEAR(rms, 150 / std::sqrt(2.0) * std::sqrt(0.04 / 0.1), 3);
}

// ---------------------------------------------------------------- peaks of a modulated trace

TEST(DaqMeter, GetMinMaxFindsHalfWavePeaks)
{
    struct Case {
        const char* name;
        QVector<float> trace;
        float min, max;
    };
    const float none = 1e38f;
    // Ten samples: m = round(0.1) = 0, the scan runs to the last sample.
    const Case cases[] = {
        {"two half-waves", {0, 1, 3, 2, 0, 2, 5, 4, 1, 0}, 3, 5},
        {"never armed", {1, 2, 3, 2, 1, 2, 3, 2, 1, 1}, none, 0},
        {"samples before the first arming are ignored", {9, 8, 0, 1, 2, 1, 0, 0, 0, 0}, 2, 2},
        {"a drop below zero re-arms before a peak", {0, 4, -1, 1, 2, 1, -1, 0, 0, 0}, 2, 2},
        {"one peak per half-wave", {0, 3, 2, 6, 1, 0, 0, 0, 0, 0}, 3, 3},
        {"a flat top is no peak until it falls", {0, 4, 4, 4, 3, -1, 0, 0, 0, 0}, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scripted s;
        s.capture(c.trace, DaqChannel::VoltsA);
        float lo = 0, hi = -1;
        s.meter.GetMinMax(1, lo, hi);
        EXPECT_EQ(lo, c.min);
        EXPECT_EQ(hi, c.max);
    }

    // 250 samples: m = round(2.5) = 2. A dip of one sample after the
    // candidate is not yet a peak; the last m samples are not scanned.
    QVector<float> t(250, 0.0f);
    t[10] = 1;
    t[11] = 5;
    t[12] = 4;
    t[13] = 6;
    t[14] = 3;
    t[15] = 2;
    t[16] = 1;
    t[247] = 7;
    t[248] = 6;
    t[249] = 5;
    Scripted s;
    s.capture(t, DaqChannel::VoltsC);
    float lo = 0, hi = 0;
    s.meter.GetMinMax(3, lo, hi);
    EXPECT_EQ(lo, 6);
    EXPECT_EQ(hi, 6);
    s.meter.GetMinMax(2, lo, hi);  // channel 2 is all zeros
    EXPECT_EQ(lo, none);
    EXPECT_EQ(hi, 0);
    s.meter.GetMinMax(4, lo, hi);
    EXPECT_EQ(lo, none);
    EXPECT_EQ(hi, 0);
}

TEST(DaqMeter, GetMinMaxGivesTheBenchAmSwing)
{
    DaqBench b;
    // 150 Hz output; the oscillator on the AM input with 5 V at 20 Hz.
    b.kiv(":FREQ 150");
    b.kiv(":OUTP 1");
    b.osc(":FREQ 20");
    b.osc(":VOLT1 5");
    b.osc(":COUPL XFMR");
    b.osc(":OUTP 1");
    b.setup.Connect();
    b.setup.setSync(0);
    ASSERT_TRUE(b.setup.setText(DaqSetup::Threshold, "0"));
    b.setup.setCapture(1);
    ASSERT_TRUE(b.setup.setText(DaqSetup::Interval, "50"));
    ASSERT_TRUE(b.setup.setText(DaqSetup::TotalSamples, "20000"));
    b.meter.RefreshWaveforms();
    ASSERT_TRUE(b.events.filter("error").isEmpty()) << b.events.join('\n').toStdString();
    for (int phase = 1; phase <= 3; ++phase) {
        float lo = 0, hi = 0;
        b.meter.GetMinMax(phase, lo, hi);
        EXPECT_NEAR(hi - lo, 2.4 * 5, 0.05) << phase;
        EXPECT_NEAR((hi + lo) / 2, 120 * std::sqrt(2.0), 0.1) << phase;
    }
}

TEST(DaqMeter, TheAuxInputFollowsTheOscillatorVoltForVolt)
{
    // The source at 0 V; the oscillator's AUX signal sets the output: each
    // amplifier at the oscillator's volts, form 2 twice that line to line.
    struct Case {
        int form;
        double volts; // column 1
    };
    for (const Case c : {Case{3, 120}, Case{2, 240}, Case{1, 120}}) {
        SCOPED_TRACE(c.form);
        DaqBench b;
        b.kiv(QString(":FORM %1").arg(c.form));
        b.kiv(":VOLT 0");
        b.kiv(":OUTP 1");
        b.osc(":FREQ 50");
        b.osc(":VOLT 120");
        b.osc(":COUPL DIRECT");
        b.osc(":OUTP 1");
        b.setup.Connect();
        b.setup.setForm(c.form - 1);
        b.setup.setSync(0);
        ASSERT_TRUE(b.setup.setText(DaqSetup::Threshold, "0"));
        b.meter.RefreshVoltsAmps();
        ASSERT_TRUE(b.events.filter("error").isEmpty()) << b.events.join('\n').toStdString();
        EXPECT_NEAR(b.number(1, 1), c.volts, 0.5);
    }
}

// ---------------------------------------------------------------- cursors and views

TEST(DaqMeter, AnnotateWaveSetsTheMenuTheCursorsAndTheSetting)
{
    Scripted s;
    for (bool show : {true, false}) {
        bool arg = show;
        s.meter.AnnotateWave(arg);
        EXPECT_EQ(s.meter.cursorMenuChecked(), show);
        for (const DaqCursor& c : s.meter.graph().cursors)
            EXPECT_EQ(c.display, show) << c.name.toStdString();
        EXPECT_EQ(GetSetting("Preferences", "NI-DAQ-6133 Cursor"), show ? "True" : "False");
        EXPECT_EQ(DaqMeter::savedCursorSetting(), show);
    }
    s.meter.mnuMeterWave_Click();
    EXPECT_EQ(s.meter.view(), DaqMeter::View::WAVE);
    s.meter.mnuMeterVoltsAmps_Click();
    EXPECT_EQ(s.meter.view(), DaqMeter::View::VI);
}

TEST(DaqMeter, GraphImageHasTheWindowSizeAndShowsTheTraces)
{
    DaqBench b;
    b.kiv(":OUTP 1");
    b.setup.Connect();
    b.meter.RefreshWaveforms();
    b.meter.setWindowSize(7500, 6500);
    const QImage img = b.meter.graphImage();
    EXPECT_EQ(img.size(), QSize(Twips::toPixels(7500), Twips::toPixels(6500)));
    // Some pixels carry phase A's volts colour.
    int found = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            found += img.pixelColor(x, y) == DaqMeter::voltsColor(0);
    EXPECT_GT(found, 50);
    EXPECT_EQ(b.meter.graph().axis("Amps")->max, 200);
}
