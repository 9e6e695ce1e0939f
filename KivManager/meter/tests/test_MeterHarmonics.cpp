// The harmonic views without their window: the grid's layout per output
// form, how the spectrum replies fill it, the bar graph drawn from it, the
// limits files and their verdict, and a measurement of the simulated KIV-74
// through the session link.
#include "Harmonics.h"
#include "MeterEngine.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DemoControllers.h"
#include "FakeLink.h"
#include "KivSessionLink.h"
#include "SimController.h"
#include "SimDemoSource.h"
#include "SimLink.h"
#include "SimStore.h"
#include "TestEnv.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Reads one column downwards. Row 0 is the heading, rows 1 to 3 are THD, OHD and EHD, and harmonic
// h stands in row h + 3, so a start of 1 skips the heading and a start of 4 begins at the
// fundamental.
QStringList column(const HarmonicGrid& g, int c, int from = 0)
{
    QStringList out;
    for (int r = from; r < g.rows(); ++r)
        out << g.cell(r, c);
    return out;
}

// Reads a row across. Column 0 is the label, phase p has its magnitude in column 2p - 1 and its
// phase angle in column 2p, and the last column is kept for the limits.
QStringList row(const HarmonicGrid& g, int r)
{
    QStringList out;
    for (int c = 0; c < g.columns(); ++c)
        out << g.cell(r, c);
    return out;
}

// Builds a spectrum reply of consecutive values, so each cell shows which value landed in it:
// numbers(3, 300) is "300,301,302".
QString numbers(int count, double first = 1)
{
    QStringList l;
    for (int k = 0; k < count; ++k)
        l << QString::number(first + k);
    return l.join(u',');
}

// A grid of `phases` phases with the given magnitudes per harmonic (the
// same for every phase unless `perPhase` gives them).
HarmonicGrid gridOf(int form, int index, const QList<QStringList>& magnitudes)
{
    // A last form of 0 differs from the form asked for, so the layout starts afresh. Phase angles
    // and distortion rows stay empty unless a test fills them.
    HarmonicGrid g;
    HarmonicGraph graph;
    int last = 0;
    Harm::layout(g, graph, form, index, last);
    // Phase 1 has to come first: its flag starts the row count anew, and later phases can only add
    // rows. The RMS outputs are not used here.
    for (int p = 1; p <= magnitudes.size(); ++p) {
        float rms = 0;
        bool hasRms = false;
        Harm::fillMagnitudes(g, p, magnitudes[p - 1].join(u','), false, p == 1, rms, hasRms);
    }
    return g;
}

} // namespace

// The index picks quantity and unit: 0 and 1 are volts and amps in % of the fundamental, 2 and 3
// the same in absolute values. Form 3 gives three phases. Forms 1 and 2 give one, but form 2 names
// it "ab" instead of "1".
TEST(HarmonicLayout, LayoutPerFormAndQuantity)
{
    struct Case {
        int form;
        int index;
        QStringList header;
    } cases[] = {
        {1, 0, {"Harmonic", "V1 Mag%Fund", "V1 Phase", ""}},
        {2, 3, {"Harmonic", "Iab Mag Abs", "Iab Phase", ""}},
        {3, 1, {"Harmonic", "Ia Mag%Fund", "Ia Phase", "Ib Mag%Fund", "Ib Phase", "Ic Mag%Fund", "Ic Phase", ""}},
        {3, 2, {"Harmonic", "Va Mag Abs", "Va Phase", "Vb Mag Abs", "Vb Phase", "Vc Mag Abs", "Vc Phase", ""}},
    };
    for (const Case& c : cases) {
        HarmonicGrid g;
        HarmonicGraph graph;
        int last = 0;
        Harm::layout(g, graph, c.form, c.index, last);
        EXPECT_EQ(row(g, 0), c.header) << c.form << "/" << c.index;
        EXPECT_EQ(column(g, 0, 1), QStringList({"THD", "OHD", "EHD"}));
        EXPECT_EQ(g.phases(), c.form == 3 ? 3 : 1);
        // The layout stores the form it was made for, and the next call compares against it to
        // decide whether the data may stay.
        EXPECT_EQ(last, c.form);
    }
}

TEST(HarmonicLayout, OnlyALayoutForAnotherFormClearsTheData)
{
    HarmonicGrid g;
    HarmonicGraph graph;
    int last = 0;
    Harm::layout(g, graph, 3, 0, last);
    float rms = 0;
    bool hasRms = false;
    // Phase 2 has its magnitudes in column 3, so harmonic 2's value of 5 is in row 5, column 3.
    // That cell is followed through the layouts below.
    Harm::fillMagnitudes(g, 2, "100,5,3", false, true, rms, hasRms);
    HarmonicRange range;
    Harm::plotHarmonics(g, graph, range);
    ASSERT_TRUE(graph.hasPlots());
    Harm::layout(g, graph, 3, 0, last);
    // Laying out the same form again, as a repeated measurement does, leaves both the cells and
    // the drawn bars in place.
    EXPECT_EQ(g.cell(5, 3), "5");
    EXPECT_TRUE(graph.hasPlots());
    // Form 0 does nothing to the grid.
    Harm::layout(g, graph, 0, 0, last);
    EXPECT_EQ(g.cell(5, 3), "5");
    // Single phase: four columns, the data gone, the plots too.
    Harm::layout(g, graph, 1, 0, last);
    EXPECT_EQ(row(g, 0), QStringList({"Harmonic", "V1 Mag%Fund", "V1 Phase", ""}));
    EXPECT_EQ(g.cell(5, 1), "");
    // The harmonic rows and their numbers outlive the change of form and only the measured values
    // go. Row 5 is still labelled 2.
    EXPECT_EQ(g.cell(5, 0), "2");
    EXPECT_FALSE(graph.hasPlots());
}

TEST(HarmonicSpectrum, QueriesByQuantityAndMode)
{
    // The arguments are the phase, whether amps are meant, and whether percentages are wanted.
    // Percentages are asked for together with the phase's RMS in one message, which lets the
    // caller compute absolute values; otherwise the controller is asked for absolute values
    // directly.
    EXPECT_EQ(Harm::magnitudeQuery(2, false, false), ":MEAS:SPECT:VOLT2:ABS?");
    EXPECT_EQ(Harm::magnitudeQuery(1, false, true), ":MEAS:SPECT:VOLT1?;:MEAS:VOLT1?");
    EXPECT_EQ(Harm::magnitudeQuery(3, true, true), ":MEAS:SPECT:CURR3?;:MEAS:CURR3?");
    EXPECT_EQ(Harm::magnitudeQuery(1, true, false), ":MEAS:SPECT:CURR1:ABS?");
}

// The number taken and the number of rows always differ by the four rows above the harmonics. With
// 400 values the last row allowed is 300, so 300 - 3 = 297 harmonics fit and the grid has 301
// rows.
TEST(HarmonicSpectrum, RepliesFillTheMagnitudeColumn)
{
    struct Case {
        const char* what;
        QString reply;
        bool large;
        int taken;
        int rows;
        QString fundamental;
        bool hasRms;
    } cases[] = {
        {"fifty values", numbers(50), false, 50, 54, "1", false},
        {"four hundred values stop at row 300", numbers(400), false, 297, 301, "1", false},
        {"an empty field ends the list", "100,4,,7,8", false, 2, 6, "100", false},
        {"the RMS after the last value", "100,4,2;230.5", false, 3, 7, "100", true},
        {"large family: a fundamental of 0 is 100 %", "0,4,2;230.5", true, 3, 7, "100.00", true},
        {"small family keeps a fundamental of 0", "0,4,2", false, 3, 7, "0", false},
        {"nothing", "", false, 0, 4, "", false},
    };
    for (const Case& c : cases) {
        HarmonicGrid g;
        HarmonicGraph graph;
        int last = 0;
        Harm::layout(g, graph, 1, 0, last);
        float rms = 0;
        bool hasRms = false;
        EXPECT_EQ(Harm::fillMagnitudes(g, 1, c.reply, c.large, true, rms, hasRms), c.taken) << c.what;
        EXPECT_EQ(g.rows(), c.rows) << c.what;
        // With an empty reply the grid has only rows 0 to 3, so this reads beyond its end and must
        // get an empty string.
        EXPECT_EQ(g.cell(4, 1), c.fundamental) << c.what;
        EXPECT_EQ(hasRms, c.hasRms) << c.what;
        // The RMS is compared only when the reply had a part after the semicolon.
        if (c.hasRms) {
            EXPECT_FLOAT_EQ(rms, 230.5f) << c.what;
        }
        if (c.rows > 4) {
            // The last row's label is its harmonic number: 7 rows end at row 6, which is harmonic
            // 3.
            EXPECT_EQ(g.cell(c.rows - 1, 0), QString::number(c.rows - 4)) << c.what;
        }
    }
}

// A phase with fewer values never hides another phase's higher harmonics,
// and shows nothing of its own beyond its values.
TEST(HarmonicSpectrum, APhaseWithFewerValuesKeepsTheOthersRows)
{
    // Magnitudes of phases A, B and C stand in columns 1, 3 and 5. Two rounds are filled into the
    // same grid, so anything left over from the first would show in the second.
    HarmonicGrid g;
    HarmonicGraph graph;
    int last = 0;
    Harm::layout(g, graph, 3, 0, last);
    float rms = 0;
    bool hasRms = false;
    // A previous measurement of 10 harmonics in phase C.
    Harm::fillMagnitudes(g, 1, numbers(10), false, true, rms, hasRms);
    Harm::fillMagnitudes(g, 3, numbers(10), false, false, rms, hasRms);
    // Now phase A has 6, phase B 8, phase C 3.
    Harm::fillMagnitudes(g, 1, numbers(6, 100), false, true, rms, hasRms);
    Harm::fillMagnitudes(g, 2, numbers(8, 200), false, false, rms, hasRms);
    Harm::fillMagnitudes(g, 3, numbers(3, 300), false, false, rms, hasRms);
    // Phase A cuts the count from 10 to 6, phase B raises it to 8, and phase C with 3 values
    // leaves it there. The old count of 10 must not survive.
    EXPECT_EQ(g.harmonicCount(), 8);
    EXPECT_EQ(column(g, 1, 4), QStringList({"100", "101", "102", "103", "104", "105", "", ""}));
    EXPECT_EQ(column(g, 3, 4), QStringList({"200", "201", "202", "203", "204", "205", "206", "207"}));
    // The first round put values in phase C's rows for harmonics 4 to 6 as well. They have to be
    // blanked, or old readings would stand beside new ones.
    EXPECT_EQ(column(g, 5, 4), QStringList({"300", "301", "302", "", "", "", "", ""}));
}

TEST(HarmonicSpectrum, AbsoluteMagnitudesFromThePercentagesAndTheRms)
{
    HarmonicGrid g;
    HarmonicGraph graph;
    int last = 0;
    Harm::layout(g, graph, 1, 2, last);
    float rms = 0;
    bool hasRms = false;
    const int n = Harm::fillMagnitudes(g, 1, "100,75;200", true, true, rms, hasRms);
    ASSERT_TRUE(hasRms);
    ASSERT_TRUE(Harm::toAbsolute(g, 1, n, rms));
    // The percentages are scaled until their root sum of squares equals the RMS: sqrt(100 x 100 +
    // 75 x 75) = 125 and 200 / 125 = 1.6, which makes 160 and 120 volts.
    EXPECT_EQ(column(g, 1, 4), QStringList({"160.000", "120.000"}));
    // All zero: nothing to scale, the cells stay.
    Harm::fillMagnitudes(g, 1, "0.0,0,0;200", false, true, rms, hasRms);
    // With a root sum of squares of 0 the scale would be a division by zero. The call reports
    // false and leaves the text as the reply gave it, "0.0" and not "0.000".
    EXPECT_FALSE(Harm::toAbsolute(g, 1, 3, rms));
    EXPECT_EQ(g.cell(4, 1), "0.0");
}

TEST(HarmonicSpectrum, PhasesAndDistortion)
{
    HarmonicGrid g;
    HarmonicGraph graph;
    int last = 0;
    Harm::layout(g, graph, 3, 1, last);
    float rms = 0;
    bool hasRms = false;
    Harm::fillMagnitudes(g, 2, "100,5,3", false, true, rms, hasRms);
    Harm::fillPhases(g, 2, "12.5,90", false);
    // Two angles for three magnitudes leave the third angle blank, without removing the row.
    EXPECT_EQ(column(g, 4, 4), QStringList({"12.5", "90", ""}));
    Harm::fillPhases(g, 2, "12.5,90,180", true);
    // The last argument marks the large family, where the fundamental is the reference: its angle
    // is written as "0.0000" whatever the reply says, here 12.5.
    EXPECT_EQ(column(g, 4, 4), QStringList({"0.0000", "90", "180"}));
    Harm::fillDistortion(g, 2, "5.831;3.000;5.000");
    // The three distortion values are separated by semicolons, since they answer three queries
    // joined in one message, and go to rows 1 to 3 in the order THD, OHD, EHD.
    EXPECT_EQ(column(g, 3, 1).mid(0, 3), QStringList({"5.831", "3.000", "5.000"}));
}

TEST(HarmonicBars, PlotsPerPhaseAtTheirPositions)
{
    // Three phases of 50 harmonics, the range 2 to 20.
    QStringList a, b, c;
    // Phase A rises to 0.5 x 20 = 10 at harmonic 20 and to 25 at harmonic 50, phase B is flat, and
    // phase C has a peak of 12 at harmonic 7. The largest bar therefore depends on the range
    // looked at.
    for (int h = 1; h <= 50; ++h) {
        a << QString::number(h == 1 ? 100 : 0.5 * h);
        b << QString::number(h == 1 ? 100 : 0.1);
        c << QString::number(h == 1 ? 100 : (h == 7 ? 12 : 0.2));
    }
    HarmonicGrid g = gridOf(3, 0, {a, b, c});
    g.setCell(1, 1, "5.8312");
    HarmonicGraph graph;
    HarmonicRange range;
    const float largest = Harm::plotHarmonics(g, graph, range);
    // The value returned covers every harmonic, the fundamental included, and not just the range
    // on show.
    EXPECT_FLOAT_EQ(largest, 100);
    EXPECT_EQ(range.maxHarmonic, 50);
    ASSERT_EQ(graph.plots.size(), 3);
    EXPECT_EQ(graph.plots[0].name, "Va");
    EXPECT_EQ(graph.plots[2].name, "Vc");
    for (int p = 1; p <= 3; ++p) {
        const HarmonicPlot& plot = graph.plots[p - 1];
        // Every plot has one slot per phase for each harmonic from 0 to 50, so 51 x 3 = 153, and
        // fills only its own slots. That keeps the bars of the phases side by side.
        EXPECT_EQ(plot.y.size(), 153);
        // The plots start at -2/3, -1/3 and 0 and step by 1/3. With its value in slot 3h, harmonic
        // h stands at h - 2/3, h - 1/3 and h for phases A, B and C.
        EXPECT_DOUBLE_EQ(plot.x0, (p - 3) / 3.0);
        EXPECT_EQ(plot.line, Harm::phaseColor(p));
        EXPECT_EQ(plot.y[0], 0);
    }
    // Harmonic 7 of phase C stands at x = 7.
    const HarmonicPlot& vc = graph.plots[2];
    EXPECT_FLOAT_EQ(vc.y[21], 12);
    EXPECT_DOUBLE_EQ(vc.x0 + 21 * vc.dx, 7);
    // Distortion is shown with three decimals, so 5.8312 becomes 5.831. OHD and EHD have no value
    // in the grid and leave their places empty.
    EXPECT_EQ(graph.annotations[0].caption, "Va THD=5.831%,  OHD=%,  EHD=%");
    // The axis begins one below the first harmonic in the range: phase A's bar of harmonic 2
    // stands at 1.33 and would be cut off by an axis from 2.
    EXPECT_EQ(graph.harmMin, 1);
    EXPECT_EQ(graph.harmMax, 20);
    // The amplitude axis: the largest bar among harmonics 2 to 20 is 12.
    EXPECT_EQ(Harm::amplitudeScaleMax(g, graph, range, largest), 20);
    range.first = 1;
    // Starting at harmonic 1 brings in the fundamental of 100, which is itself a step of the scale
    // and so is not rounded up.
    EXPECT_EQ(Harm::amplitudeScaleMax(g, graph, range, largest), 100);
}

TEST(HarmonicBars, TheRangeIsCappedAtTheHarmonicsMeasured)
{
    HarmonicGrid g = gridOf(1, 0, {numbers(15).split(u',')});
    HarmonicGraph graph;
    HarmonicRange range;
    Harm::plotHarmonics(g, graph, range);
    // The range starts out as 2 to 20. Only its upper end is pulled down to the 15 harmonics there
    // are.
    EXPECT_EQ(range.first, 2);
    EXPECT_EQ(range.last, 15);
    EXPECT_EQ(range.limit, 15);
    ASSERT_EQ(graph.plots.size(), 1);
    EXPECT_EQ(graph.plots[0].name, "V1");
    // A single phase needs one slot per harmonic, 0 to 15, and no sideways offset, so the slot
    // number is the harmonic.
    EXPECT_EQ(graph.plots[0].y.size(), 16);
    EXPECT_DOUBLE_EQ(graph.plots[0].x0, 0);
}

TEST(HarmonicBars, OneTwoFiveScale)
{
    // The scale is the smallest 1, 2 or 5 times a power of ten that is not below the value: 5 and
    // 100 stay, 101 goes to 200. A value of 0 has no such step and gets 1, so the axis keeps a
    // height.
    const std::pair<float, double> cases[] = {{0, 1},   {0.8f, 1}, {1.5f, 2}, {3.7f, 5},   {5, 5},
                                              {6, 10},  {7, 10},   {12, 20},  {100, 100}, {101, 200}};
    for (auto [m, expected] : cases)
        EXPECT_EQ(Harm::scale125(m), expected) << m;
}

TEST(HarmonicBars, TooltipNamesTheHarmonicAndPhaseUnderThePointer)
{
    HarmonicGrid one = gridOf(1, 0, {{"100", "2", "3", "4.5", "1"}});
    Harm::fillPhases(one, 1, "0,10,20,30,40", false);
    // Harmonic h answers for the stretch from h - 1 to h, so 3.2 belongs to harmonic 4. The last
    // argument selects % over the unit of the view.
    EXPECT_EQ(Harm::tooltip(one, 0, 3.2, true), "V1 Harmonic #4,  4.5%, 30 deg");
    EXPECT_EQ(Harm::tooltip(one, 2, 3.2, false), "V1 Harmonic #4,  4.5 volts, 30 deg");
    // A pointer far to the right of the bars is taken as the last harmonic, here 5.
    EXPECT_EQ(Harm::tooltip(one, 0, 99, true), "V1 Harmonic #5,  1%, 40 deg");
    QStringList many = numbers(9).split(u',');
    HarmonicGrid three = gridOf(3, 1, {many, many, many});
    // With three phases that stretch is cut into thirds: 6.9 is in the last third of harmonic 7,
    // phase C, and 5.2 below is in the first third of harmonic 6, phase A.
    EXPECT_TRUE(Harm::tooltip(three, 1, 6.9, false).startsWith("Ic Harmonic #7,  7 amps")) << Harm::tooltip(three, 1, 6.9, false).toStdString();
    EXPECT_TRUE(Harm::tooltip(three, 1, 5.2, true).startsWith("Ia Harmonic #6,  6%"));
    // A grid without rows has nothing to name, and the text is empty.
    EXPECT_EQ(Harm::tooltip(HarmonicGrid(), 0, 1, true), "");
}

// ---- limits ---------------------------------------------------------------------

namespace {

// After the key each line has one field per view, 0 to 3. The two fields left empty on the THD
// line mean no THD limit in the absolute views.
const QStringList kExample = {"Desc,Volts %Fund,Amps %Fund,Volts,Amps", "THD,5,8,,", "3,3,4,7.5,2",
                              "5,2.5,3,6,1.5"};

// Judging writes into both the grid and the graph, so the results travel together with the
// verdict.
struct Judged {
    Harm::LimitsVerdict verdict;
    HarmonicGrid grid;
    HarmonicGraph graph;
};

// The grid is passed by value, so a test can judge the same one several times without earlier
// limits or marks showing through. A null `lines` means no limits file is chosen, and `drawn` set
// to false leaves the graph without plots.
Judged judge(HarmonicGrid g, int index, const QStringList* lines, bool drawn = true)
{
    Judged j;
    HarmonicRange range;
    if (drawn)
        Harm::plotHarmonics(g, j.graph, range);
    j.verdict = Harm::evaluateLimits(g, j.graph, index, lines);
    j.grid = g;
    return j;
}

} // namespace

TEST(HarmonicLimits, TheExampleFileJudgesViewZero)
{
    struct Case {
        const char* what;
        QString third;  // magnitude of harmonic 3
        QString thd;
        int pass;
        HarmonicGrid::Mark third3;
    } cases[] = {
        {"equal to the limit passes", "3", "4", 1, HarmonicGrid::Within},
        {"0.001 above fails", "3.001", "4", 0, HarmonicGrid::Above},
        {"THD above its limit fails", "1", "5.5", 0, HarmonicGrid::Within},
    };
    for (const Case& c : cases) {
        // Harmonic 4 is 9 with no limit in the file, and harmonic 5 sits exactly on its limit of
        // 2.5. Neither may change the verdict, which hangs on harmonic 3 and THD alone.
        HarmonicGrid g = gridOf(1, 0, {{"100", "1", c.third, "9", "2.5"}});
        g.setCell(1, 1, c.thd);
        Judged j = judge(g, 0, &kExample);
        EXPECT_EQ(j.verdict.passState, c.pass) << c.what;
        EXPECT_TRUE(j.verdict.indicatorShown) << c.what;
        EXPECT_EQ(j.grid.cell(0, 3), "Volts %Fund") << c.what;
        // Read from row 1: the THD limit, two distortion rows without one, then harmonics 1 to 5,
        // of which 3 and 5 have limits.
        EXPECT_EQ(column(j.grid, 3, 1), QStringList({"5", "", "", "", "", "3", "", "2.5"})) << c.what;
        EXPECT_EQ(j.grid.mark(6, 1), c.third3) << c.what;
        // Harmonic 4 has no limit: no colour of its own.
        EXPECT_EQ(j.grid.mark(7, 1), HarmonicGrid::Plain) << c.what;
        EXPECT_EQ(j.grid.mark(8, 1), HarmonicGrid::Within) << c.what;
        const HarmonicPlot* limits = j.graph.plot("Limits");
        ASSERT_TRUE(limits) << c.what;
        EXPECT_FALSE(limits->bars);
        // The limits curve has one point per harmonic from 0. Harmonics without a limit get the
        // NoLimit value and not 0, which would read as a limit everything exceeds.
        EXPECT_EQ(limits->y, QVector<float>({0, Harm::NoLimit, Harm::NoLimit, 3, Harm::NoLimit, 2.5f}));
        const HarmonicPlot* failed = j.graph.plot("Failed");
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->fill, QColor(255, 0, 0));
        // A failing bar is as high as the measured value, 3.001, and not as the limit. In the THD
        // case the verdict is a fail although this slot stays 0.
        EXPECT_EQ(failed->y[3], c.third3 == HarmonicGrid::Above ? 3.001f : 0.f) << c.what;
    }
    // View 2 takes the fourth field: no THD limit there.
    HarmonicGrid g = gridOf(1, 2, {{"100", "1", "8", "9", "2.5"}});
    Judged j = judge(g, 2, &kExample);
    EXPECT_EQ(j.grid.cell(0, 3), "Volts");
    EXPECT_EQ(j.grid.cell(1, 3), "");
    EXPECT_EQ(j.grid.cell(6, 3), "7.5");
    // Harmonic 3 is 8 here against a limit of 7.5 in the third limit field, so this view fails.
    EXPECT_EQ(j.verdict.passState, 0);
}

TEST(HarmonicLimits, ThreePhasesHarmonicSevenOfPhaseBFails)
{
    // The numbers serve only to give nine entries. Every one is overwritten with 0.5 next.
    QStringList a = numbers(9, 0).split(u','), b = a, c = a;
    for (QStringList* l : {&a, &b, &c})
        for (QString& v : *l)
            v = "0.5";
    b[6] = "1.5";  // harmonic 7 of phase B
    HarmonicGrid g = gridOf(3, 0, {a, b, c});
    const QStringList lines = {"7,1,1,1,1"};
    Judged j = judge(g, 0, &lines);
    EXPECT_EQ(j.verdict.passState, 0);
    // Harmonic 7 is in row 10 and phase B's magnitude in column 3. Marks belong to single cells,
    // so phase A's cell in the same row stays within.
    EXPECT_EQ(j.grid.mark(10, 3), HarmonicGrid::Above);
    EXPECT_EQ(j.grid.mark(10, 1), HarmonicGrid::Within);
    const HarmonicPlot* failed = j.graph.plot("Failed");
    ASSERT_TRUE(failed);
    // One "Failed" plot serves all phases: (9 + 1) harmonics x 3 slots = 30, and phase B of
    // harmonic 7 is slot 7 x 3 + 1 = 22. It has to land on the same x as phase B's own bar, 7 -
    // 1/3.
    ASSERT_EQ(failed->y.size(), 30);
    for (int k = 0; k < failed->y.size(); ++k)
        EXPECT_EQ(failed->y[k], k == 22 ? 1.5f : 0.f) << k;
    EXPECT_NEAR(failed->x0 + 22 * failed->dx, 7 - 1.0 / 3, 1e-9);
}

TEST(HarmonicLimits, KeysAndFieldsOfALimitsFile)
{
    HarmonicGrid g = gridOf(1, 3, {numbers(51).split(u',')});
    // A numeric key goes to row key + 3, which is why 0 reaches EHD and -3 the heading. Rounding
    // comes after the offset: 1.5 + 3 = 4.5 goes to the even row 4. View 3 reads the fourth field
    // after the key, so "5,1,2" holds no limit for it.
    struct Case {
        const char* what;
        QStringList lines;
        int row;
        QString limit;
        QString header;
    } cases[] = {
        {"key 0 is the EHD row", {"0,1,2,3,4"}, 3, "4", "No Limits"},
        {"key -3 is the heading", {"-3,a,b,c,d"}, 3, "", "d"},
        {"lower case keys are no keys", {"thd,1,1,1,1", "desc,x,x,x,x", "", "# comment"}, 1, "", "No Limits"},
        {"a missing field is no limit", {"5,1,2"}, 8, "", "No Limits"},
        {"the later line wins", {"5,1,2,3,4", "5,1,2,3,9"}, 8, "9", "No Limits"},
        {"1.5 rounds half to even (row 4)", {"1.5,1,1,1,6"}, 4, "6", "No Limits"},
        {"rows beyond the grid are ignored", {"100,1,1,1,1", "-9,1,1,1,1"}, 8, "", "No Limits"},
        {"a dash is shown and not judged", {"5,-,-,-,-"}, 8, "-", "No Limits"},
    };
    for (const Case& c : cases) {
        Judged j = judge(g, 3, &c.lines);
        EXPECT_EQ(j.grid.cell(c.row, 3), c.limit) << c.what;
        EXPECT_EQ(j.grid.cell(0, 3), c.header) << c.what;
    }
    // "-" is not judged: every cell plain, the verdict a pass.
    const QStringList dash = {"5,-,-,-,-"};
    Judged j = judge(g, 3, &dash);
    // A limit that is no number leaves nothing to exceed, and with a file chosen that counts as a
    // pass, not as unjudged.
    EXPECT_EQ(j.verdict.passState, 1);
    EXPECT_EQ(j.grid.mark(8, 1), HarmonicGrid::Plain);
}

TEST(HarmonicLimits, NoFileNoPlotsAndATHDOnlyFile)
{
    HarmonicGrid g = gridOf(1, 0, {{"100", "50", "50"}});
    g.setCell(1, 1, "70");
    // None chosen: no heading of a file, nothing coloured, no indicator;
    // "Failed" all zeros and "Limits" 0 then 1e10.
    Judged none = judge(g, 0, nullptr);
    EXPECT_EQ(none.grid.cell(0, 3), "No Limits");
    EXPECT_FALSE(none.verdict.indicatorShown);
    EXPECT_EQ(none.grid.mark(1, 1), HarmonicGrid::Plain);
    EXPECT_EQ(none.graph.plot("Failed")->y, QVector<float>(4));
    EXPECT_EQ(none.graph.plot("Limits")->y, QVector<float>({0, Harm::NoLimit, Harm::NoLimit, Harm::NoLimit}));
    // The graph holds no plots: the column is filled, nothing judged.
    const QStringList thd = {"THD,5,5,5,5"};
    // Judging depends on the bars being drawn. Without them the limits column is still written,
    // but the state stays -1, which is neither pass (1) nor fail (0), and no plot is added.
    Judged undrawn = judge(g, 0, &thd, false);
    EXPECT_EQ(undrawn.grid.cell(1, 3), "5");
    EXPECT_EQ(undrawn.verdict.passState, -1);
    EXPECT_FALSE(undrawn.verdict.indicatorShown);
    EXPECT_EQ(undrawn.grid.mark(1, 1), HarmonicGrid::Plain);
    EXPECT_FALSE(undrawn.graph.hasPlots());
    // A THD-only file fails on THD with no red bar.
    Judged thdOnly = judge(g, 0, &thd);
    EXPECT_EQ(thdOnly.verdict.passState, 0);
    EXPECT_EQ(thdOnly.grid.mark(1, 1), HarmonicGrid::Above);
    EXPECT_EQ(thdOnly.grid.mark(5, 1), HarmonicGrid::Plain);
    // There is no bar for THD, so "Failed" is all zeros even though the verdict is a fail: four
    // slots for harmonics 0 to 3.
    EXPECT_EQ(thdOnly.graph.plot("Failed")->y, QVector<float>(4));
    // Evaluated again: one "Failed" and one "Limits", after the phase bars.
    Harm::evaluateLimits(thdOnly.grid, thdOnly.graph, 0, &thd);
    // A second judgement replaces its two plots and does not add another pair, so one phase gives
    // three plots in all.
    ASSERT_EQ(thdOnly.graph.plots.size(), 3);
    EXPECT_EQ(thdOnly.graph.plots[1].name, "Failed");
    EXPECT_EQ(thdOnly.graph.plots[2].name, "Limits");
}

TEST(HarmonicLimits, TheFolderListAndAFileWithCrLfLines)
{
    // The program folder is shared by the whole process. It is saved here and put back at the end,
    // so later tests do not see this folder.
    const QString old = AppInfo::programFolder();
    AppInfo::setProgramFolder(TestEnv::freshFolder("harm-limits"));
    QDir().mkpath(Harm::limitsFolder());
    for (const char* name : {"IEC.csv", "Mine.csv", "notes.txt"}) {
        QFile f(QDir(Harm::limitsFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The third line ends in a bare LF while the others end in CRLF. Both must split the same
        // way, with no carriage return left on a field.
        f.write("Desc,A,B,C,D\r\nTHD,5,8,,\r\n3,3\n5,2.5\r\n");
    }
    // The list holds names without their extension, and the text file is passed over.
    EXPECT_EQ(Harm::limitsNames(Harm::limitsFolder()), QStringList({"IEC", "Mine"}));
    QStringList lines;
    ASSERT_TRUE(Harm::readLimitsFile(QDir(Harm::limitsFolder()).filePath("IEC.csv"), lines));
    EXPECT_EQ(lines, QStringList({"Desc,A,B,C,D", "THD,5,8,,", "3,3", "5,2.5"}));
    EXPECT_FALSE(Harm::readLimitsFile(QDir(Harm::limitsFolder()).filePath("gone.csv"), lines));

    // The engine's list: "None" first, the stored choice selected; a name
    // no file has selects "None". Filling never judges.
    MeterEngine meter;
    QSignalSpy changed(&meter, &MeterEngine::harmonicsChanged);
    meter.FillLimitsList("Mine");
    EXPECT_EQ(meter.limitsItems(), QStringList({"None", "IEC", "Mine"}));
    // The position counts "None" as 0, so "Mine" is 2. Once its file is gone, filling the list
    // again falls back to 0.
    EXPECT_EQ(meter.limitsSelected(), 2);
    EXPECT_EQ(meter.passState(), -1);
    QFile::remove(QDir(Harm::limitsFolder()).filePath("Mine.csv"));
    meter.FillLimitsList("Mine");
    EXPECT_EQ(meter.limitsItems(), QStringList({"None", "IEC"}));
    EXPECT_EQ(meter.limitsSelected(), 0);
    AppInfo::setProgramFolder(old);
}

// ---- a measurement through the session link ------------------------------------------

namespace {

// Runs the engine against the simulated controller over a real session link and records every
// string sent, so a test can check both the exchange and the grid it leads to.
class HarmonicsOnSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = AppInfo::programFolder();
        AppInfo::setProgramFolder(TestEnv::freshFolder("harm-sim"));
        kiv.Init(&visa);
        kiv.rsrcName(DemoControllers::file("KIV-74"));
        kiv.OpenRsrc();
        SimLink::of(kiv)->beep = [] {};
        // Connected after the resource is open, so the traffic of opening it is not in the list.
        QObject::connect(&kiv, &clsKiv::SentString, [this](const QString& s) { sent << s; });
        meter.setLink(&link);
        meter.setResourceName(DemoControllers::file("KIV-74"));
        // The model decides whether the engine treats the controller as the large family, which
        // changes the queries and how absolute values are found.
        meter.setModel("KIV-74");
    }
    void TearDown() override { AppInfo::setProgramFolder(old); }

    // Waveform 2 becomes the shape, and phase 1 plays it.
    void program(const QString& shape)
    {
        SimController* sim = SimLink::of(kiv);
        // The shape is written straight into the simulator's store, all 1024 samples of the cycle,
        // without going over the link.
        SimTable* w = sim->store()->table(u"Waveform2");
        const QVector<float> h = SimDemoSource::waveform(shape);
        for (int r = 0; r < 1024; ++r)
            w->setValue(r, 0, h[r]);
        kiv.Wr(":VOLT1 100;:WAVEFORM1 2;:OUTP 1");
    }

    QString old;
    VisaSession visa;
    clsKiv kiv;
    // The link is built from the controller object, so it has to be declared after it.
    KivSessionLink link{kiv};
    MeterEngine meter;
    QStringList sent;
};

} // namespace

TEST_F(HarmonicsOnSimulator, ThreePhasesInPercentAndAbsolute)
{
    program("harmonics 1:100, 3:20, 5:10");
    meter.harmFund = true;
    // The commands that set up the output were recorded too. Without this the positions checked
    // below would be shifted.
    sent.clear();
    QSignalSpy errors(&meter, &MeterEngine::Error);
    QSignalSpy enable(&meter, &MeterEngine::EnableControls);
    meter.RefreshHarmonics(0);
    ASSERT_EQ(errors.count(), 0) << errors[0][0].toString().toStdString();
    // One query for the program, whose output form settles how many phases to ask, then three
    // queries for each of three phases: 1 + 3 x 3 = 10. Phase 3 therefore starts at position 7.
    ASSERT_EQ(sent.size(), 10);
    EXPECT_EQ(sent[0], ":PROG:NAME 0;:PROG:DEF?");
    EXPECT_EQ(sent[1], ":MEAS:SPECT:VOLT1?;:MEAS:VOLT1?");
    EXPECT_EQ(sent[2], ":MEAS:SPECT:PHAS?");
    EXPECT_EQ(sent[3], ":MEAS:SPECT:THD?;:MEAS:SPECT:OHD?;:MEAS:SPECT:EHD?");
    EXPECT_EQ(sent[7], ":MEAS:SPECT:VOLT3?;:MEAS:VOLT3?");
    const HarmonicGrid& g = meter.harmonicView(0).grid;
    EXPECT_EQ(g.harmonicCount(), 51);
    EXPECT_EQ(g.cell(0, 1), "Va Mag%Fund");
    EXPECT_EQ(g.cell(4, 1), "100.000");
    EXPECT_NEAR(g.cell(6, 1).toDouble(), 20, 0.2);
    EXPECT_NEAR(g.cell(8, 1).toDouble(), 10, 0.2);
    // OHD is the root sum of squares of the odd harmonics above the fundamental: sqrt(20 x 20 + 10
    // x 10) = 22.36 %.
    EXPECT_NEAR(g.cell(2, 1).toDouble(), std::sqrt(500.0), 0.3);  // OHD
    EXPECT_LT(g.cell(5, 3).toDouble(), 0.1);  // phase B plays a sine
    EXPECT_EQ(g.cell(4, 2), "0.0000");        // the large family's fundamental phase
    // The controls are switched twice in a refresh, and the second signal hands them back to the
    // user.
    ASSERT_EQ(enable.count(), 2);
    EXPECT_TRUE(enable[1][0].toBool());
    EXPECT_TRUE(meter.harmonicView(0).graph.hasPlots());
    EXPECT_TRUE(g.tag.startsWith("Source,Type,Date/Time\r\nKIV Volt Harmonics,Grid,")) << g.tag.toStdString();
    EXPECT_TRUE(meter.harmonicView(0).caption.startsWith("KIV Volt Harmonics - SIM::KIV-74 - "));

    // Absolute on the large family: the percentage query again, turned into
    // volts from the phase's RMS.
    meter.harmFund = false;
    meter.harmAbs = true;
    sent.clear();
    meter.RefreshHarmonics(2);
    ASSERT_EQ(errors.count(), 0);
    EXPECT_EQ(sent[1], ":MEAS:SPECT:VOLT1?;:MEAS:VOLT1?");
    const HarmonicGrid& a = meter.harmonicView(2).grid;
    EXPECT_EQ(a.cell(0, 1), "Va Mag Abs");
    // The 100 V RMS is shared out over all harmonics: the root of 10500 is 102.47, so the
    // fundamental is 97.59 V and harmonic 3 is 19.52 V. The fundamental is below 100 because the
    // harmonics take their part.
    const double rms = 100, sum = 100 * 100 + 20 * 20 + 10 * 10;
    EXPECT_NEAR(a.cell(4, 1).toDouble(), rms * 100 / std::sqrt(sum), 0.2);
    EXPECT_NEAR(a.cell(6, 1).toDouble(), rms * 20 / std::sqrt(sum), 0.05);
}

TEST_F(HarmonicsOnSimulator, SinglePhaseAsksPhaseOneOnlyAndSmallFamilyAbsoluteAsksAbs)
{
    kiv.Wr(":PROG:NAME 0;:FORM 1");
    // Only the engine is told of another model. The simulator stays the same, so the difference in
    // the queries comes from the engine's choice of family.
    meter.setModel("KIV-7");
    meter.harmAbs = true;
    sent.clear();
    meter.RefreshHarmonics(3);
    // The program query and then magnitudes, angles and distortion of phase 1. No other phase is
    // asked when the form is single phase.
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[1], ":MEAS:SPECT:CURR1:ABS?");
    const HarmonicGrid& g = meter.harmonicView(3).grid;
    EXPECT_EQ(g.columns(), 4);
    EXPECT_EQ(g.cell(0, 1), "I1 Mag Abs");
    EXPECT_EQ(g.harmonicCount(), 51);
}

namespace {

// A Python with numpy, for an independent look at the samples; empty when
// there is none.
QString numpyPython()
{
    // The system's own Python is tried first and the one on the search path after it, since numpy
    // may be installed for just one of them.
    QStringList candidates = {QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString& python : candidates) {
        if (!QFile::exists(python))
            continue;
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import numpy")});
        // A program that cannot start or hangs fails the wait, and a missing numpy gives a nonzero
        // exit code. Either way the next candidate gets its turn.
        if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return QString();
}

} // namespace

// The harmonics the meter shows are those of the samples the controller
// plays: numpy's FFT of the cycle gives the same magnitudes (within the
// meter's three decimals) and phases; of the cycle the controller hands out
// (every second sample, two decimals) within a few thousandths.
TEST_F(HarmonicsOnSimulator, MatchAnIndependentFftOfTheSamples)
{
    const QString python = numpyPython();
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 with numpy";
    const QString shape = "harmonics 1:100, 2:3, 3:20, 5:10, 7:5, 11:2.5, 13:1";
    program(shape);
    meter.harmFund = true;
    QSignalSpy errors(&meter, &MeterEngine::Error);
    meter.RefreshHarmonics(0);
    ASSERT_EQ(errors.count(), 0);
    const HarmonicGrid& g = meter.harmonicView(0).grid;
    QStringList shown;
    // One line per harmonic with magnitude and angle, from harmonic 1 on. The script counts from 1
    // as well, so line order is what ties a reading to its FFT bin.
    for (int h = 1; h <= g.harmonicCount(); ++h)
        shown << g.cell(h + 3, 1) + u' ' + g.cell(h + 3, 2);
    // The cycle the controller plays, and the one it hands out.
    QStringList played;
    // Nine significant digits are enough to bring a float back exactly, so the text adds no error
    // of its own to the comparison.
    for (float v : SimDemoSource::waveform(shape))
        played << QString::number(double(v), 'g', 9);
    kiv.Wr(":FETC:VOLT1?");
    const QString fetched = kiv.Rd().trimmed();
    const QString dir = TestEnv::freshFolder("harm-numpy");
    // Returns the full path for the script's arguments. Writing the same name again replaces the
    // file, as happens to the samples in the second case.
    auto write = [&](const QString& name, const QString& text) {
        QFile f(dir + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1());
        return f.fileName();
    };
    const QString shownFile = write("shown.txt", shown.join(u'\n'));
    // The FFT measures angles against a cosine, so 90 degrees are added to make a sine 0, as the
    // meter counts. Differences are taken around the circle, making 359.9 and 0 close. The
    // fundamental and harmonics of 0.5 % or less are left out of the angle check, because an angle
    // of almost nothing is mostly rounding.
    const QString script = QStringLiteral(R"(
import sys, numpy as np
x = np.array([float(v) for v in open(sys.argv[1]).read().split(',')])
X = np.fft.rfft(x)
mag = np.abs(X) / np.abs(X[1]) * 100
phase = np.degrees(np.angle(X)) + 90
phase = np.where(phase < 0, phase + 360, phase)
shown = [l.split() for l in open(sys.argv[2]).read().splitlines()]
worst_m = worst_p = 0
for h, (m, p) in enumerate(shown, start=1):
    worst_m = max(worst_m, abs(float(m) - mag[h]))
    if h > 1 and mag[h] > 0.5:
        d = abs(float(p) - phase[h]) % 360
        worst_p = max(worst_p, min(d, 360 - d))
print(len(x), len(shown), '%.6f' % worst_m, '%.6f' % worst_p)
)");
    // Three decimals can be off by 0.0005, so 0.0006 leaves little beyond rounding for the cycle
    // played. The fetched one has 512 samples of two decimals and gets a wider margin for
    // magnitude, but the same for the angle.
    const struct {
        const char* what;
        QString samples;
        int count;
        double magnitude;  // % of the fundamental
        double phase;      // degrees
    } cases[] = {
        {"the cycle played", played.join(u','), 1024, 0.0006, 0.05},
        {"the cycle fetched", fetched, 512, 0.005, 0.05},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), script, write("samples.txt", c.samples), shownFile});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QStringList out =
            QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(u' ', Qt::SkipEmptyParts);
        // The script prints four figures. If it broke off, its error output goes into the failure
        // message.
        ASSERT_EQ(out.size(), 4) << c.what << ": " << p.readAllStandardError().toStdString();
        EXPECT_EQ(out[0].toInt(), c.count) << c.what;
        EXPECT_EQ(out[1], "51") << c.what;
        EXPECT_LE(out[2].toDouble(), c.magnitude) << c.what << ": largest magnitude difference, %";
        EXPECT_LE(out[3].toDouble(), c.phase) << c.what << ": largest phase difference, degrees";
        std::printf("numpy, %s: %s\n", c.what, qPrintable(out.join(u' ')));
    }
}

TEST(HarmonicsFailure, AFailedRefreshRaisesErrorKeepsWhatWasReadAndStampsTheView)
{
    const QString old = AppInfo::programFolder();
    AppInfo::setProgramFolder(TestEnv::freshFolder("harm-fail"));
    // The fake link answers from a queued list of replies, which allows answers a working
    // simulator would not give.
    FakeLink link;
    MeterEngine meter;
    meter.setLink(&link);
    meter.setModel("KIV-74");
    meter.harmAbs = true;
    QSignalSpy errors(&meter, &MeterEngine::Error);
    QSignalSpy enable(&meter, &MeterEngine::EnableControls);
    // Absolute on the large family with percentages that are no numbers:
    // nothing to scale.
    link.replies = {"FORM,1", "1.2,x,3;120"};
    meter.RefreshHarmonics(2);
    EXPECT_EQ(errors.count(), 1);
    // The controls have to come back after a failure too, or the user could not try again.
    ASSERT_EQ(enable.count(), 2);
    EXPECT_TRUE(enable[1][0].toBool());
    // The text that could not be scaled stays in the grid as received. The refresh stopped before
    // drawing, so there are no bars, but the view still gets its tag.
    EXPECT_EQ(meter.harmonicView(2).grid.cell(5, 1), "x");
    EXPECT_FALSE(meter.harmonicView(2).graph.hasPlots());
    EXPECT_TRUE(meter.harmonicView(2).grid.tag.contains("KIV Volt Harmonics,Grid,"));
    // The phase reply never comes.
    meter.harmAbs = false;
    meter.harmFund = true;
    // The queue ends after the magnitudes, so the query for the angles finds no reply.
    link.replies = {"FORM,1", "100,3;120"};
    meter.RefreshHarmonics(0);
    // The spy counts over both refreshes, so 2 means one error from each. Harmonic 2's value of 3
    // was in the grid before the second one failed and remains there.
    EXPECT_EQ(errors.count(), 2);
    EXPECT_EQ(meter.harmonicView(0).grid.cell(5, 1), "3");
    AppInfo::setProgramFolder(old);
}
