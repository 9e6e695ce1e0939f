#pragma once

// Test steps as the test sequence tests and benchmarks build them: a sine
// waveform, a Steady State step with its program, segments and waveforms,
// and a plain step of any other type.

#include "TestDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cmath>

namespace TestSteps {

// 1024 samples of `cycles` periods of a sine of the given amplitude (percent).
inline QList<float> sine(float amplitude = 100, int cycles = 1)
{
    QList<float> v(kWaveformSamples);
    for (int i = 0; i < kWaveformSamples; ++i)
        v[i] = float(amplitude * std::sin(2 * M_PI * cycles * i / kWaveformSamples));
    return v;
}

inline StepWaveformRecord waveform(const QString& title, float amplitude = 100, int cycles = 1)
{
    StepWaveformRecord w = TestDocument::freshWaveform();
    w.Title = title;
    w.Source = "Library";
    w.Date = QDateTime(QDate(2024, 5, 17), QTime(13, 45, 10));
    w.Comments = "a wave";
    w.Crc = 1234;
    w.Preview = QByteArray("PNG-bytes");
    w.Values = sine(amplitude, cycles);
    w.RmsFactor = 1.0f;
    return w;
}

// A Steady State step with `segments` segments and `waves` waveforms
// ("Wave 1" at 100 %, "Wave 2" at 90 %, ...).
inline TestStepRecord steadyState(int segments = 0, int waves = 1)
{
    TestStepRecord s = TestDocument::freshStep();
    s.Enable = true;
    s.Type = qint16(TestStepType::SteadyState);
    s.Desc = "Steady State";
    s.Comment = "nominal";
    s.Form = "1";
    s.Freq = "60.0";
    s.Coupl = "DIRECT";
    s.XfmrRatio = "1.0";
    s.CurrLim = "10.0";
    s.CurrProtLev = "10.0";
    s.CurrProtTout = "1";
    s.Volt = {"120.0", "120.0", "120.0"};
    s.Waveform = {1, 2, 1};
    s.Phas = {0, 240, 120};
    s.Events = "1";
    s.AutoRms = "1";
    s.Crc = "-1234";
    s.ModCrc = -1234;
    s.EventType = "0";
    s.NumberOfSegments = QString::number(segments);
    s.EventMode = "0";
    s.EventCount = "1";
    s.EventTime = "0";
    s.CycleResetTime = "0";
    for (int i = 0; i < segments; ++i) {
        StepSegmentRecord g;
        g.Seg = QString::number(i + 1);
        g.Fseg = "50";
        g.Vseg = {"100", "90", "80"};
        g.Wfseg = {1, 1, 2};
        g.Tseg = "0.5";
        g.Flags = "0";
        s.Segments.append(g);
    }
    for (int k = 0; k < waves; ++k)
        s.WaveformData.append(waveform(QString("Wave %1").arg(k + 1), float(100 - 10 * k)));
    return s;
}

inline TestStepRecord plainStep(TestStepType type, const QString& desc, const QString& parameter = QString())
{
    TestStepRecord s = TestDocument::freshStep();
    s.Enable = true;
    s.Type = qint16(type);
    s.Desc = desc;
    s.Parameter = parameter;
    return s;
}

// A Timer step "Wait" of that many seconds.
inline TestStepRecord timer(int seconds = 0)
{
    TestStepRecord s = plainStep(TestStepType::Timer, QStringLiteral("Wait"),
                                 QStringLiteral("0000:%1:%2")
                                     .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                     .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    s.Seconds = seconds;
    return s;
}

} // namespace TestSteps
