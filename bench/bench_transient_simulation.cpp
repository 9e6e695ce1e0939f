// The transient view's simulation of a 50-segment three-phase time-based
// program of 10 s (50 ramps of 0.2 s, each split into its 100 steps), in
// interleaved pairs:
//
//   A: the view's whole simulation: the program and its segments read from
//      the file, expanded into rows and steps with the waveform cache
//      filled, and the three phases' voltages over the full 10 s simulated
//      (1000 points each).
//   B: a bare loop filling the same number of samples (3 x 1000) by index
//      from a 1024-sample sine table, scaled by a volts value.
//
// Figure: the median of the paired ratios A / B, and the median time of
// each side. A second figure leaves the file reading out of side A (the
// simulation of the already expanded program alone).

#include "Database.h"
#include "PairedRatio.h"
#include "TransientModel.h"
#include "TransientPlot.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr int kSegments = 50;
constexpr int kPhases = 3;

QTemporaryDir& dir()
{
    static QTemporaryDir d;
    return d;
}

Database& programFile()
{
    static Database db = [] {
        const QString path = dir().filePath(QStringLiteral("transient.mdb"));
        Database d = Database::create(path);
        const QStringList pf{"Program", "FORM", "FREQ", "VOLT1", "VOLT2", "VOLT3", "WAVEFORM1", "WAVEFORM2",
                             "WAVEFORM3", "PHAS2", "PHAS3", "EVENTS", "AUTORMS"};
        const QStringList sf{"Program", "SEG", "FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3",
                             "TSEG"};
        FieldList p, s;
        for (const QString& f : pf)
            p.append(FieldDef(f, f == "Program" ? FieldType::Integer16 : FieldType::Text));
        for (const QString& f : sf)
            s.append(FieldDef(f, f == "Program" || f == "SEG" ? FieldType::Integer16 : FieldType::Text));
        d.createTable("Program", p);
        d.createTable("Segment", s);
        d.appendRows("Program", pf,
                     {{1, "3", "60.000000", "120.000000", "120.000000", "120.000000", "1", "2", "3", "120", "240", "1",
                       "1"}});
        QList<QVariantList> rows;
        for (int k = 1; k <= kSegments; ++k) {
            const QString f = QString::number(45 + (k * 7) % 20) + ".000000";
            QVariantList r{1, k, f};
            for (int ph = 0; ph < 3; ++ph)
                r << QString::number(80 + (k * 13 + ph * 17) % 60) + ".000000";
            r << QString::number(1 + k % 4) << QString::number(1 + (k + 1) % 4) << QString::number(1 + (k + 2) % 4);
            r << "0.2";
            rows << r;
        }
        d.appendRows("Segment", sf, rows);
        return d;
    }();
    return db;
}

QList<float> waveform(int n)
{
    QList<float> s;
    for (int i = 0; i < Transient::kSamples; ++i) {
        const double x = i * 6.283185307179586 / 1024.0;
        s << float(100.0 * (std::sin(x) + (n % 3) * 0.1 * std::sin(3 * x)) / (1 + (n % 3) * 0.1));
    }
    return s;
}

void attach(TransientModel& m)
{
    m.owner.model = QStringLiteral("KIV-74");
    m.owner.firmware = 2.0f;
    m.owner.autoRmsChecked = true;
    m.getWaveform = [](int, int n) { return waveform(n); };
}

PairedRatio::Times simulateFromFile()
{
    TransientModel m;
    attach(m);
    std::size_t points = 0;
    const PairedRatio::Times t = PairedRatio::timed([&] {
        m.update(programFile(), 1);
        const Transient::Plot plot = Transient::simulate(m, 0, double(m.mEventTime), false);
        points = plot.points[0].size() + plot.points[1].size() + plot.points[2].size();
    });
    if (m.mTotalSteps != kSegments * 100 || points != std::size_t(kPhases * Transient::kMaxPoints))
        qFatal("unexpected simulation: %d steps, %zu points", m.mTotalSteps, points);
    return t;
}

PairedRatio::Times simulateExpanded()
{
    static TransientModel m = [] {
        TransientModel model;
        attach(model);
        model.update(programFile(), 1);
        return model;
    }();
    std::size_t points = 0;
    const PairedRatio::Times t = PairedRatio::timed([&] {
        const Transient::Plot plot = Transient::simulate(m, 0, double(m.mEventTime), false);
        points = plot.points[0].size() + plot.points[1].size() + plot.points[2].size();
    });
    if (points != std::size_t(kPhases * Transient::kMaxPoints))
        qFatal("unexpected simulation: %zu points", points);
    return t;
}

PairedRatio::Times bareLoop()
{
    static const QList<float> table = waveform(1);
    std::array<std::vector<float>, kPhases> out;
    volatile float volts = 120.0f;
    const PairedRatio::Times t = PairedRatio::timed([&] {
        for (int p = 0; p < kPhases; ++p) {
            out[size_t(p)].clear();
            out[size_t(p)].reserve(Transient::kMaxPoints);
            for (int i = 0; i < Transient::kMaxPoints; ++i)
                out[size_t(p)].push_back(volts * table[(i * 37 + p * 341) & 1023] / 70.71f);
        }
    });
    benchmark::DoNotOptimize(out[0].data());
    return t;
}

const bool registered = [] {
    PairedRatio::add("50-segment three-phase 10 s program, read and simulated", "transient view simulation",
                     "bare loop over the same samples", 31, [] { return PairedRatio::Side(simulateFromFile); },
                     [] { return PairedRatio::Side(bareLoop); }, "");
    PairedRatio::add("50-segment three-phase 10 s program, simulated once expanded", "transient view simulation",
                     "bare loop over the same samples", 31, [] { return PairedRatio::Side(simulateExpanded); },
                     [] { return PairedRatio::Side(bareLoop); }, "");
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PairedRatio::printSummary();
    return 0;
}
