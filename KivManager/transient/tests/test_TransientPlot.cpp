// The simulated voltage over a time window, the 1-2-5 time base, the
// selection under a time and the status readouts of each row kind.
#include "TransientFixture.h"
#include "TransientPlot.h"
#include "TransientReadouts.h"
#include "TraceLine.h"

#include <QImage>
#include <QPainter>

#include <QLocale>
#include <gtest/gtest.h>

using namespace Transient;

TEST(TransientTimeBase, VoltsAxisFollowsOneTwoFive)
{
    struct Case {
        double peak, limit;
    };
    for (Case c : {Case{170, 200}, Case{300, 500}, Case{5, 5}, Case{0.8, 1}, Case{0, 1}, Case{1.5, 2}, Case{210.7, 500},
                   Case{1000, 1000}, Case{1001, 2000}})
        EXPECT_DOUBLE_EQ(voltsAxisLimit(c.peak), c.limit) << c.peak;
}

TEST(TransientTimeBase, WidthStepsAlongOneTwoFive)
{
    struct Case {
        double from;
        int direction;
        double to;
    };
    const Case cases[] = {
        {0.02, 1, 0.05},   {0.05, 1, 0.1},  {0.1, 1, 0.2},      {0.2, 1, 0.5},           {0.5, 1, 1},
        {0.05, -1, 0.02},  {0.02, -1, 0.01}, {0.01, -1, 0.005}, {0.0333, 1, 0.05},       {0.0333, -1, 0.01},
        {0.04, -1, 0.01},  {0.04, 1, 0.05}, {0.000002, -1, 0.000001}, {2.0, 0, 5.0},     {0.9999, 1, 2.0},
        {0, 1, 0},         {0, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(stepTimeSpan(c.from, c.direction), c.to) << c.from << " " << c.direction;
}

TEST(TransientTimeBase, StartMovesAQuarterWidthAndSnapsToZero)
{
    struct Case {
        double start, width;
        int direction;
        double to;
    };
    for (Case c : {Case{0.02, 0.1, -1, 0}, Case{0.05, 0.1, -1, 0.025}, Case{0, 0.1, 1, 0.025},
                   Case{-0.02, 0.1, 1, 0}, Case{1, 0.4, 1, 1.1}})
        EXPECT_NEAR(stepTimeStart(c.start, c.width, c.direction), c.to, 1e-12) << c.start;
}

TEST(TransientSimulation, PointsFollowTheTimeWindowAndTheStepInForce)
{
    // 100 V at 50 Hz, then a 1 s ramp (50 steps of 0.02 s) to 149 V; a
    // square wave shows the volts of each step directly.
    ProgramFile f;
    f.program(1, {{"FREQ", "50"}, {"VOLT1", "100"}, {"WAVEFORM1", "2"}});
    f.segment(1, 1, "1", "50", "149", {{"WFSEG1", "2"}});
    TransientModel m;
    WaveShelf shelf;
    shelf.waves[2] = WaveShelf::square();
    shelf.attach(m);
    m.owner.autoRmsChecked = true;
    ASSERT_TRUE(m.update(f.db, 1));
    const TransientRow& seg = m.mRows[2];
    ASSERT_EQ(seg.StepCount, 50);

    // A window starting in the middle of step 3 (0.06..0.08 s): 3 x 1 V up.
    const Plot plot = simulate(m, 0.065, 0.01, false);
    ASSERT_EQ(plot.phases, 1);
    ASSERT_EQ(plot.points[0].size(), 1000u);
    EXPECT_DOUBLE_EQ(plot.dt, 0.00001);
    EXPECT_DOUBLE_EQ(plot.start, 0.065);
    EXPECT_NEAR(std::abs(plot.points[0][0]), 103.0, 1e-3);
    // 0.005 s into step 3 of a 50 Hz square: a quarter cycle, the upper half.
    EXPECT_GT(plot.points[0][0], 0);
    // The last points (0.0749 s) are still in step 3.
    EXPECT_NEAR(std::abs(plot.points[0][999]), 103.0, 1e-3);

    // From before time 0: the steady state up to 0, then the ramp.
    const Plot before = simulate(m, -0.01, 0.02, false);
    EXPECT_NEAR(std::abs(before.points[0][0]), 100.0, 1e-3);
    EXPECT_NEAR(std::abs(before.points[0][999]), 100.0, 1e-3);
    // Far after the event: the closing steady state at 100 V.
    const Plot after = simulate(m, 5, 0.02, false);
    EXPECT_NEAR(std::abs(after.points[0][500]), 100.0, 1e-3);
    EXPECT_FALSE(after.envelope);
    // A window of more than 250 cycles draws the band of extremes.
    const Plot wide = simulate(m, 0, 10, false);
    EXPECT_TRUE(wide.envelope);
    EXPECT_FLOAT_EQ(wide.points[0][998], 100.0f);
    EXPECT_FLOAT_EQ(wide.points[0][999], -100.0f);
    // No program: nothing to draw.
    TransientModel none;
    EXPECT_EQ(simulate(none, 0, 1, false).phases, 0);
}

TEST(TransientSimulation, LineToLineShowsDifferencesOfThreePhases)
{
    ProgramFile f;
    f.program(1, {{"FORM", "3"}, {"FREQ", "60"}, {"VOLT1", "100"}, {"VOLT2", "100"}, {"VOLT3", "100"}});
    TransientModel m;
    WaveShelf shelf;
    shelf.waves[1] = WaveShelf::sine();
    shelf.attach(m);
    ASSERT_TRUE(m.update(f.db, 1));
    const Plot ln = simulate(m, 0, 0.05, false);
    const Plot ll = simulate(m, 0, 0.05, true);
    ASSERT_EQ(ln.phases, 3);
    EXPECT_FALSE(ln.lineToLine);
    EXPECT_TRUE(ll.lineToLine);
    for (size_t i : {0u, 123u, 777u}) {
        EXPECT_FLOAT_EQ(ll.points[0][i], ln.points[0][i] - ln.points[1][i]);
        EXPECT_FLOAT_EQ(ll.points[1][i], ln.points[1][i] - ln.points[2][i]);
        EXPECT_FLOAT_EQ(ll.points[2][i], ln.points[2][i] - ln.points[0][i]);
    }
    // Phase B lags A by 120 degrees: its first point is A's a third of a cycle on.
    const double third = (1.0 / 60) / 3;
    EXPECT_NEAR(ln.points[1][size_t(std::lround(third / ln.dt))], ln.points[0][0], 2.0);
    // The axis: the largest peak 141.4 V -> 200 V; line to line 282.8 V -> 500 V.
    EXPECT_EQ(ln.voltsLimit, 200);
    EXPECT_EQ(ll.voltsLimit, 500);

    // One-phase programs never show line to line.
    ProgramFile one;
    one.program(1, {{"FORM", "2"}});
    TransientModel m1;
    ASSERT_TRUE(m1.update(one.db, 1));
    EXPECT_FALSE(simulate(m1, 0, 0.05, true).lineToLine);
}

TEST(TransientSelection, ClicksSelectTheRowOrStepUnderThem)
{
    // Segment 1 is 0.1 s (100 steps of 0.001 s); segment 2 starts at 0.1 s
    // with 99 steps of 0.01 s.
    ProgramFile f;
    f.program(1, {{"FREQ", "50"}});
    f.segment(1, 1, "0.1", "50", "120");
    f.segment(1, 2, "0.99", "50", "120");
    TransientModel m;
    ASSERT_TRUE(m.update(f.db, 1));
    const int seg2 = rowNamed(m, "Segment 2");
    ASSERT_DOUBLE_EQ(m.mRows[3].StepTime, 0.01);

    const Selection step4 = selectAt(m, 0.135, 0.001);
    ASSERT_TRUE(step4.found);
    EXPECT_NEAR(step4.left, 0.13, 1e-12);
    EXPECT_NEAR(step4.right, 0.14, 1e-12);
    EXPECT_EQ(step4.gridRow, seg2 + 4);
    EXPECT_EQ(m.cellText(step4.gridRow, 0), "Step 4");

    const Selection before = selectAt(m, -0.5, 0.001);
    EXPECT_EQ(before.gridRow, 1);
    EXPECT_EQ(before.left, -kCursorFar);
    EXPECT_EQ(before.right, -0.001);
    // The closing steady state never ends.
    const Selection after = selectAt(m, 50, 0.001);
    EXPECT_EQ(after.gridRow, m.rowCount() - 1);
    EXPECT_EQ(after.right, after.left + kForever);
}

TEST(TransientReadout, PanelsOfEachRowKind)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ProgramFile f;
    // A time-based three-phase program of 3 events: one 0.2 s segment (100
    // steps), three short ones (6, 6 and 8 steps), 120 steps in all.
    f.program(1, {{"FORM", "3"}, {"FREQ", "50"}, {"VOLT1", "100"}, {"VOLT2", "100"}, {"VOLT3", "100"}, {"EVENTS", "3"}});
    f.segment(1, 1, "0.2", "50", "100");
    f.segment(1, 2, "0.0006", "50", "100");
    f.segment(1, 3, "0.0006", "50", "100");
    f.segment(1, 4, "0.0008", "55", "107");
    f.program(2, {{"FREQ", "60"}, {"EVENTS", "1"}});
    f.segment(2, 1, "0", "50", "100");
    TransientModel m;
    ASSERT_TRUE(m.update(f.db, 1));
    ASSERT_EQ(m.mTotalSteps, 120);

    auto texts = [](const RowReadout& r) {
        QStringList out;
        for (const PanelReadout& p : r.panels)
            out << (p.visible ? p.text + (p.picture.isEmpty() ? "" : "^" + p.picture) : "-");
        return out.join('|');
    };
    const RowReadout event = readoutFor(m, 2, 0.001);
    EXPECT_EQ(texts(event), "Time Based Transient|3 Events|0.218327 Sec/Event|4 Segments|120 Total Steps|-");
    EXPECT_EQ(event.left, 0);
    // The reset after the last segment: (1 - 0.102) / 55 Hz.
    EXPECT_NEAR(event.right, 0.2020 + 0.898 / 55 - 0.001, 1e-6);
    EXPECT_EQ(event.selected, 0);

    const int seg4 = rowNamed(m, "Segment 4");
    const RowReadout s4 = readoutFor(m, seg4, 0.001);
    EXPECT_EQ(texts(s4), "Segment 4|8 Steps|F=0.714286^DELTA|Va=1.0^DELTA|Vb=1.0^DELTA|Vc=1.0^DELTA");
    EXPECT_EQ(s4.selected, 4);
    EXPECT_NEAR(s4.left, 0.2012, 1e-9);
    EXPECT_NEAR(s4.right, 0.202, 1e-9);

    const RowReadout step = readoutFor(m, seg4 + 3, 0.001);
    EXPECT_EQ(texts(step), "Segment 4|Step 3|-|-|-|-");
    EXPECT_EQ(step.selected, 4);
    EXPECT_NEAR(step.left, 0.2012 + 2 * 0.0001, 1e-9);

    const RowReadout reset = readoutFor(m, rowNamed(m, "Cycle Reset"), 0.001);
    EXPECT_EQ(reset.selected, 4);
    EXPECT_TRUE(texts(reset).startsWith("Cycle Reset|1 Step|"));

    const RowReadout first = readoutFor(m, 1, 0.001);
    EXPECT_EQ(texts(first), "-|-|-|-|-|-");
    EXPECT_EQ(first.left, -kCursorFar);
    EXPECT_EQ(first.right, -0.001);
    const RowReadout last = readoutFor(m, m.rowCount() - 1, 0.001);
    EXPECT_EQ(last.right, kCursorFar);
    EXPECT_EQ(readoutFor(m, 0, 0.001).valid, false);

    TransientModel cyc;
    ASSERT_TRUE(cyc.update(f.db, 2));
    EXPECT_EQ(texts(readoutFor(cyc, 2, 0.001)), "Cycle Based Transient|1 Event|0.02 Sec/Event|1 Segment|-|-");
    EXPECT_EQ(texts(readoutFor(cyc, 3, 0.001)), "Segment 1|1 Cycle|-|-|-|-");
    QLocale::setDefault(QLocale::c());
}

// The line a trace draws: sparse cycles every point as computed; cycles only
// a few pixel columns wide (8 points per cycle over a long window) a solid
// band, every column painted over the whole swing, as the chart paints it.
TEST(TransientTraceLine, DenseCyclesDrawASolidBandSparseOnesEveryPoint)
{
    ProgramFile f;
    f.program(1, {{"FREQ", "60"}, {"VOLT1", "120"}});
    TransientModel m;
    WaveShelf shelf;
    shelf.waves[1] = WaveShelf::sine();
    shelf.attach(m);
    m.owner.autoRmsChecked = true;
    ASSERT_TRUE(m.update(f.db, 1));
    const double peak = 120 * std::sqrt(2.0);

    // 0.02 s: 1.2 cycles of 833 points, on 600 columns: the points themselves.
    const Plot sparse = simulate(m, 0, 0.02, false);
    ASSERT_EQ(sparse.points[0].size(), 1000u);
    const QList<QPointF> exact = traceLine(sparse, 0, 0, 0.02, 600);
    ASSERT_EQ(exact.size(), 1000);
    for (int i : {0, 137, 500, 999}) {
        EXPECT_DOUBLE_EQ(exact[i].x(), sparse.start + i * sparse.dt) << i;
        EXPECT_FLOAT_EQ(float(exact[i].y()), sparse.points[0][size_t(i)]) << i;
    }

    // The pixels a line paints, as the graph paints it: a 1-pixel pen
    // without smoothing, time across `columns`, -200..200 V down 400 rows.
    struct Painted {
        int top, bottom, rows;
    };
    auto paint = [](const QList<QPointF>& line, double x0, double x1, int columns) {
        QImage image(columns, 401, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::black, 1));
        QPolygonF poly;
        // A point inside a column lands on that column's pixels.
        for (const QPointF& pt : line)
            poly << QPointF(std::floor((pt.x() - x0) / (x1 - x0) * columns + 1e-6), 200 - pt.y());
        p.drawPolyline(poly);
        p.end();
        std::vector<Painted> out(size_t(columns), Painted{-1, -1, 0});
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < image.height(); ++r)
                if (image.pixel(c, r) != qRgb(255, 255, 255)) {
                    Painted& s = out[size_t(c)];
                    s.top = s.top < 0 ? r : s.top;
                    s.bottom = r;
                    ++s.rows;
                }
        return out;
    };

    // 2 s: 120 cycles of 8.3 points, 5 columns each.
    const Plot dense = simulate(m, 0, 2, false);
    ASSERT_FALSE(dense.envelope) << "more than four points per cycle: samples, not the extremes";
    const int columns = 600;
    const QList<QPointF> band = traceLine(dense, 0, 0, 2, columns);
    EXPECT_LE(band.size(), 2 * columns);
    const std::vector<Painted> cols = paint(band, 0, 2, columns);
    // The samples of one cycle reach at least cos(pi / 8.3) of the peak.
    const int highRow = 200 - int(0.9 * peak);
    const int lowRow = 200 + int(0.9 * peak);
    for (int c = 1; c < columns - 1; ++c) {
        const Painted& s = cols[size_t(c)];
        ASSERT_LE(s.top, highRow) << "column " << c;
        ASSERT_GE(s.bottom, lowRow) << "column " << c;
        ASSERT_EQ(s.rows, s.bottom - s.top + 1) << "column " << c << " has gaps";
        EXPECT_GE(s.top, 200 - int(peak) - 1) << "column " << c;
        EXPECT_LE(s.bottom, 200 + int(peak) + 1) << "column " << c;
    }

    // Wide cycles with more points than columns: one stroke a column that
    // follows the wave (short at its crest), joined to its neighbours.
    const Plot wide = simulate(m, 0, 1.0 / 60, false);
    const QList<QPointF> strokes = traceLine(wide, 0, 0, 1.0 / 60, 200);
    EXPECT_LE(strokes.size(), 400);
    const std::vector<Painted> w = paint(strokes, 0, 1.0 / 60, 200);
    const Painted& crest = w[50];
    EXPECT_LE(crest.top, 200 - int(peak) + 1);
    EXPECT_LT(crest.bottom - crest.top, 10);
    for (int c = 1; c < 199; ++c) {
        ASSERT_EQ(w[size_t(c)].rows, w[size_t(c)].bottom - w[size_t(c)].top + 1) << c;
        // Each column's stroke meets the next one's.
        EXPECT_LE(std::max(w[size_t(c)].top, w[size_t(c + 1)].top),
                  std::min(w[size_t(c)].bottom, w[size_t(c + 1)].bottom) + 1)
            << c;
    }
}
