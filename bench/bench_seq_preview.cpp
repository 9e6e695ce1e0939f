// One recompute of the sequence editor's preview (the redraw every edit ends
// with, without the scratch file write) of a 50- and a 100-segment
// three-phase sequence, against a bare QLineSeries::replace of the same
// number of points (the four plots of 1000 samples), and the recompute
// together with the chart's refresh. A recompute must fit in one 60 Hz
// frame (16.7 ms) with room to spare.

#include "OutputSeqEditor.h"
#include "PairedRatio.h"
#include "SeqNumbers.h"
#include "SeqGraphView.h"
#include "SeqTestParts.h"

#include <QApplication>
#include <QtCharts/QLineSeries>
#include <benchmark/benchmark.h>

namespace {

// A three-phase, time-based sequence of n segments (with its cycle reset
// row) in a user's editor (open mode 1: the plots are sampled; recompute()
// writes no scratch file).
struct Sequence {
    // The order of these members matters: the studio holds a pointer to the engine and the editor
    // is given one to the studio. Members are destroyed in reverse, so the editor goes first and
    // the engine last.
    TestSessionEngine engine;
    TestStudio studio{&engine};
    OutputSeqEditor editor;

    explicit Sequence(int segments)
    {
        engine.mModel = "KIV-74";
        engine.mMaxWaveforms = 16;
        engine.mFirmwareRev = 5.1f;
        editor.InitSequence(&studio, true);
        OutputSeqModel& m = editor.model;
        m.mKivForm = 3;
        // The nominal frequency. PlainPoints reads it back from this text, and the nominal
        // voltages from column 1 of tblProgram, so both sides of the ratio start from the same
        // values.
        m.num[0].text = "60.000000";
        for (int p = 1; p <= 3; ++p) {
            m.tblProgram.setText(p, 0, QString("ABC").mid(p - 1, 1));
            m.tblProgram.setText(p, 1, "120.000000");
        }
        m.mTimeBased = true;
        m.setEventMode(1);
        // One row more than there are segments, for the cycle reset row.
        m.tblSegments.setRows(OutputSeqModel::FirstSegmentRow + segments + 1);
        for (int s = 0; s < segments; ++s) {
            const int r = OutputSeqModel::FirstSegmentRow + s;
            m.tblSegments.setValue(r, 0, s % 3 == 0 ? 8 : 0);
            m.tblSegments.setText(r, 0, QString::number(s + 1));
            // The frequencies stay within 45 to 64: segment 0 has 45, segment 1 has 52, segment 3
            // has 46. Neighbouring segments differ, so there is a ramp to compute in each of them.
            m.tblSegments.setText(r, 1, QString::number(45 + (s * 7) % 20) + ".000000");
            for (int k = 0; k < 3; ++k)
                m.tblSegments.setValue(r, 2 + k, QString::number(80 + (s * 13 + k * 17) % 60) + ".000000");
            // Durations go round from 0.02 to 0.06 s, 0.2 s for five segments. 50 segments thus
            // last 2 s and 100 last 4 s.
            m.tblSegments.setValue(r, 8, QString::number(0.02 + (s % 5) * 0.01, 'f', 6));
        }
        // The count includes the reset row. It is set before the two calls below, so they work
        // with the new number of rows.
        m.mSegmentRows = segments + 1;
        m.UpdateCycleResetRow();
        m.RefreshSegmentCells();
        m.mMode = 1;
    }
};

void BM_Recompute(benchmark::State& state)
{
    // The sequence is built ahead of the loop, so filling the tables is not part of the time.
    Sequence seq(int(state.range(0)));
    for (auto _ : state) {
        seq.editor.recompute();
        benchmark::DoNotOptimize(seq.editor.preview.mPlot[0].data());
    }
    state.counters["points"] = 4.0 * SeqPreview::Samples;
}
BENCHMARK(BM_Recompute)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// The recompute and the chart drawing it (four line series, reduced to the
// plot area's pixel columns).
void BM_RecomputeAndChart(benchmark::State& state)
{
    Sequence seq(int(state.range(0)));
    // The view draws from the editor's own graph model, so refresh() has to follow recompute() to
    // show its result. Declared after seq, the view is destroyed before the model it refers to.
    SeqGraphView view(seq.editor.graph);
    view.resize(900, 300);
    for (auto _ : state) {
        seq.editor.recompute();
        view.refresh();
    }
}
BENCHMARK(BM_RecomputeAndChart)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// The plain loop: the same points computed from the segment values read
// beforehand into arrays (time-based, as the sequence above).
struct PlainPoints {
    double tMin = 0;
    float dt = 0;
    double nomF = 0;
    std::array<double, 3> nomV{};
    int n = 0;
    std::vector<double> freq, start, duration;
    std::vector<std::array<double, 3>> volts;
    // Plot 0 is the frequency, plots 1 to 3 are the voltages of the three phases.
    std::array<std::vector<float>, 4> plot;

    explicit PlainPoints(Sequence& seq)
    {
        // Comes first so that the axis limits read below are those of this sequence.
        seq.editor.recompute();
        OutputSeqModel& m = seq.editor.model;
        const SeqGraphModel::Axis& time = seq.editor.graph.axis(QStringLiteral("Time"));
        tMin = time.minimum;
        // The range is divided by the number of samples, so the last sample lies one step before
        // the maximum. An axis from 0 to 2 s with 1000 samples gives steps of 0.002 s.
        dt = float((time.maximum - time.minimum) / SeqPreview::Samples);
        nomF = SeqNum::parse(m.num[0].text).value_or(0.0);
        for (int k = 0; k < 3; ++k)
            nomV[k] = SeqNum::parse(m.tblProgram.text(k + 1, 1)).value_or(0.0);
        // Includes the cycle reset row, so compute() treats that row like a segment.
        n = m.mSegmentRows;
        SeqGrid& t = m.tblSegments;
        const int rows = t.rows();
        // The arrays are indexed by grid row, which saves compute() any conversion. Rows 0 and 1
        // are not read from the grid and stay 0. Text that does not parse counts as 0 as well.
        freq.assign(rows, 0);
        start.assign(rows, 0);
        duration.assign(rows, 0);
        volts.assign(rows, {});
        for (int r = 2; r < rows; ++r) {
            freq[r] = SeqNum::parse(t.text(r, OutputSeqModel::colFreq)).value_or(0.0);
            // The frequency column carries two things: its text is the frequency, its value the
            // start time of the segment.
            start[r] = SeqNum::parse(t.value(r, OutputSeqModel::colFreq)).value_or(0.0);
            duration[r] = SeqNum::parse(t.value(r, OutputSeqModel::colDuration)).value_or(0.0);
            for (int k = 0; k < 3; ++k)
                volts[r][k] = SeqNum::parse(t.value(r, OutputSeqModel::colVoltsA + k)).value_or(0.0);
        }
        for (auto& p : plot)
            p.assign(SeqPreview::Samples, 0.0f);
    }

    // Walks once through the segments and the samples together: p is not set back between
    // segments, so each sample is written by the segment its time falls in. Frequency and voltages
    // ramp in a straight line from the previous segment's values to the segment's own.
    void compute()
    {
        for (auto& p : plot)
            std::fill(p.begin(), p.end(), 0.0f);
        int p = 0;
        // idx 0 stands for the time before the first segment and n + 1 for the time after the last
        // one; both use the nominal values. Segment idx is in grid row idx + 1, so the first one
        // is in row 2.
        for (int idx = 0; idx <= n + 1; ++idx) {
            const int row = idx + 1;
            const bool data = idx >= 1 && idx <= n && row < int(freq.size());
            double dur = 0, fStart = nomF, fInc = 0;
            std::array<double, 3> vStart = nomV, vInc{};
            if (data) {
                dur = float(duration[row]);
                // Skips rows with a zero or negative duration, and NaN too because of the way the
                // test is written. Without it the increments below would divide by zero. The next
                // row still ramps from the values of the skipped one.
                if (!(dur > 0))
                    continue;
                const double prevF = idx == 1 ? nomF : freq[row - 1];
                fStart = prevF;
                // The change for one sample step. From 45 to 52 Hz in 0.03 s with steps of 0.002 s
                // this is 7 * 0.002 / 0.03, about 0.47 Hz.
                fInc = (freq[row] - prevF) * dt / dur;
                for (int k = 0; k < 3; ++k) {
                    const double prevV = idx == 1 ? nomV[k] : volts[row - 1][k];
                    vStart[k] = prevV;
                    vInc[k] = (volts[row][k] - prevV) * dt / dur;
                }
            }
            double end = 0, k = 0;
            if (data) {
                end = start[row] + dur;
                // The distance of the first sample from the segment's start, counted in steps. It
                // need not be whole: a start at 0.021 s and a sample at 0.022 s give 0.5 with
                // steps of 0.002 s.
                k = (tMin + p * double(dt) - start[row]) / dt;
            } else if (idx > 0) {
                // An end no sample is expected to reach, so the nominal values fill the rest of
                // the plots. For idx 0 the end stays 0, which covers samples at negative times
                // only.
                end = 1000000.0;
            }
            // A sample exactly at the end belongs to the next segment, and the first test keeps p
            // inside the plots.
            while (p < SeqPreview::Samples && tMin + p * double(dt) < end) {
                plot[0][p] = float(fStart + k * fInc);
                for (int ph = 0; ph < 3; ++ph)
                    plot[1 + ph][p] = float(vStart[ph] + k * vInc[ph]);
                k += 1;
                ++p;
            }
        }
    }
};

// Both sides repeat their work this often within one timing and divide by it, so the figures are
// for a single recompute.
constexpr int kRecomputes = 20;

const bool registered = [] {
    using namespace PairedRatio;
    for (int segments : {50, 100}) {
        // An empty holder, filled by the first call of make. This body runs before main, and the
        // editor cannot be built until the application exists. Both sides share the holder and so
        // measure the same sequence.
        auto seq = std::make_shared<std::unique_ptr<Sequence>>();
        auto make = [seq, segments] {
            if (!*seq)
                *seq = std::make_unique<Sequence>(segments);
            return seq->get();
        };
        add(QStringLiteral("preview recompute, %1 segments").arg(segments).toStdString(),
            "the editor's recompute (mean of 20)", "a plain loop computing the same points (mean of 20)", 31,
            [make] {
                // The Side keeps a plain pointer. The sequence belongs to the holder captured by
                // make, which must outlive the Side.
                Sequence* s = make();
                return Side([s] {
                    return timed([&] {
                               for (int i = 0; i < kRecomputes; ++i) {
                                   s->editor.recompute();
                                   benchmark::DoNotOptimize(s->editor.preview.mPlot[0].data());
                               }
                           })
                         / kRecomputes;
                });
            },
            [make] {
                // The constructor copies the values out of the shared sequence, so compute() does
                // not touch the editor during the timing.
                auto plain = std::make_shared<PlainPoints>(*make());
                return Side([plain] {
                    return timed([&] {
                               for (int i = 0; i < kRecomputes; ++i) {
                                   plain->compute();
                                   benchmark::DoNotOptimize(plain->plot[0].data());
                               }
                           })
                         / kRecomputes;
                });
            },
            "at most 5");
    }
    return true;
}();

// A bare replace of four series of 1000 points, the points made anew each
// time from the samples (as a redraw has to).
void BM_LineSeriesReplace(benchmark::State& state)
{
    QList<QLineSeries*> series;
    std::vector<std::vector<float>> samples(4, std::vector<float>(SeqPreview::Samples));
    for (int k = 0; k < 4; ++k) {
        // These series belong to no chart or parent, so they are deleted by hand after the loop.
        series.append(new QLineSeries);
        for (int i = 0; i < SeqPreview::Samples; ++i)
            samples[k][i] = float(50 + k + (i % 17));
    }
    int turn = 0;
    for (auto _ : state) {
        ++turn;
        for (int k = 0; k < 4; ++k) {
            QList<QPointF> points;
            points.reserve(SeqPreview::Samples);
            // The lowest bit of turn shifts the values by 0 or 1, so replace() gets different
            // points from those of the pass before.
            for (int i = 0; i < SeqPreview::Samples; ++i)
                points.append(QPointF(i * 0.001, samples[k][i] + (turn & 1)));
            series[k]->replace(points);
        }
    }
    qDeleteAll(series);
    state.counters["points"] = 4.0 * SeqPreview::Samples;
}
BENCHMARK(BM_LineSeriesReplace)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be settled before the application is made. A platform chosen by the user is kept, so
    // the program can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PairedRatio::printSummary();
    // The editors the figures hold (and their windows) go while the
    // application still exists.
    benchmark::ClearRegisteredBenchmarks();
    benchmark::Shutdown();
    return 0;
}
