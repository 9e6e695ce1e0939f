// The waveform capture without its window: the reply parser, the axis
// scales, the trace selectors, the cursor readout, the trace helpers, and
// captures through a scripted link and through the simulator.
#include "MeterEngine.h"
#include "PhaseHelpers.h"
#include "WaveCapture.h"

#include "AppInfo.h"
#include "DemoControllers.h"
#include "FakeLink.h"
#include "KivError.h"
#include "KivSessionLink.h"
#include "SimLink.h"
#include "TestEnv.h"
#include "VisaErrors.h"
#include "VisaSession.h"
#include "clsKiv.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

// Checks the path from a meter's text reply to a drawn waveform, first its parts alone and then
// whole captures. A fetch command goes out through a link, the reply comes back in pieces of up to
// 200 characters, and the status reported after each piece tells whether more follows. The parsed
// samples feed the traces, and from these come the line-to-line differences, the axis limits, the
// phase angles and the cursor readout. Scripted captures keep their queued pieces and the current
// status in a shared fixture; the last capture reads a simulated controller instead.
constexpr long More = VisaStatusCode::MoreData;
constexpr long Term = VisaStatusCode::TermChar;

// One read from the controller: the characters it returned and the VISA status that goes with
// them. The two stay together because the same text means different things with different
// statuses: after MoreData, a number at its end may still be incomplete.
struct Piece {
    QString text;
    long status;
};

// The samples of a reply fed piece by piece, or the failure's text.
QString parse(const QList<Piece>& pieces, QVector<float>* samples = nullptr, int capacity = 512)
{
    // The name given here is the one that appears in the parser's error texts as ":FETCH:VOLT1?".
    WaveFetch f("VOLT1", capacity);
    try {
        for (const Piece& p : pieces)
            f.feed(p.text, p.status);
    } catch (const KivError& e) {
        // A failed parse returns before the samples are copied, so the caller's vector keeps what
        // it held.
        return "error: " + e.description();
    }
    if (samples)
        *samples = f.samples();
    QStringList out;
    // QString::number writes six significant digits, so the expected texts compare the values at
    // that precision.
    for (float v : f.samples())
        out << QString::number(v);
    return out.join(' ');
}

// A reply of n samples 0, 1, 2, ... ended by CR LF, cut into pieces of 200
// characters as the meter reads it; the last piece has the status `last`.
QList<Piece> numbered(int n, long last = 0)
{
    QStringList values;
    // The values run from 0.25 to 6.25 and start again after seven samples. Each is four
    // characters long, so 512 of them with 511 commas and CR LF make 2561 characters: twelve
    // pieces of 200 and one of 161.
    for (int k = 0; k < n; ++k)
        values << QString::number(k % 7) + ".25";
    const QString reply = values.join(',') + "\r\n";
    QList<Piece> pieces;
    // A piece that reaches the end of the reply gets the final status, so a reply whose length is
    // an exact multiple of 200 is not followed by an empty piece.
    for (int at = 0; at < reply.size(); at += 200)
        pieces.append({reply.mid(at, 200), at + 200 >= reply.size() ? last : More});
    return pieces;
}

} // namespace

TEST(WaveFetch, PiecesOfAReply)
{
    // In the first case "2." ends one piece and "5" begins the next. The parser has to hold back
    // the unfinished field until more text or the end of the reply arrives; otherwise it would
    // give 2 and 5 instead of 2.5.
    const struct {
        const char* what;
        QList<Piece> pieces;
        const char* expected;
    } cases[] = {
        {"a number split between pieces", {{"1.5,2.", More}, {"5,-3\r\n", 0}}, "1.5 2.5 -3"},
        {"CR and LF split, the last piece ended by the termination character",
         {{"1,2\r", More}, {"\n", Term}},
         "1 2"},
        {"CR and LF split, the last piece ended by END", {{"1,2\r", More}, {"\n", 0}}, "1 2"},
        {"a short reply in one piece", {{"4,5\r\n", 0}}, "4 5"},
        {"a reply ended without a line end", {{"4,5", 0}}, "4 5"},
        {"blanks and a line end before the first sample", {{"\r\n  7,", More}, {"8\n", Term}}, "7 8"},
        {"a line end only", {{"\n", Term}}, ""},
        {"a field with a unit after its number", {{"1.5V,2\n", Term}}, "1.5 2"},
        {"a field that is no number", {{"1,#@!,3\n", Term}},
         "error: The reply to \":FETCH:VOLT1?\" holds \"#@!\" where sample 1 belongs."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.pieces), c.expected) << c.what;
}

TEST(WaveFetch, FiveHundredTwelveSamplesFitAndOneMoreFails)
{
    QVector<float> samples;
    EXPECT_FALSE(parse(numbered(512), &samples).startsWith("error")) << "one sample split over two pieces";
    EXPECT_EQ(samples.size(), 512);
    // The last sample has index 511, and 511 is 73 times 7, so its value is back at 0.25. This
    // shows that the end of the reply was stored and not only counted.
    EXPECT_EQ(samples[511], 0.25f);
    EXPECT_FALSE(parse(numbered(512, Term), &samples).startsWith("error"));
    EXPECT_EQ(samples.size(), 512);
    EXPECT_EQ(parse(numbered(513)), "error: The reply to \":FETCH:VOLT1?\" holds more than 512 samples.");
}

// The limit is the smallest 1-2-5 step that is not below the maximum: 3.7 gives 5 and 120 gives
// 200, while 5 and 100 stay as they are. Even a maximum of 0 gives 1, so the axis keeps a height.
// Above 20000 there is no further step and the call throws.
TEST(WaveScale, OneTwoFiveRanges)
{
    const struct {
        float max;
        int limit;
    } cases[] = {{0, 1},     {0.8f, 1},  {1.5f, 2},  {3.7f, 5},   {5, 5},         {6, 10},
                 {100, 100}, {120, 200}, {230, 500}, {15000, 20000}, {20000, 20000}};
    for (const auto& c : cases)
        EXPECT_EQ(Wave::scaleLimit(c.max), c.limit) << c.max;
    for (float tooBig : {20000.5f, 50001.0f})
        EXPECT_THROW(Wave::scaleLimit(tooBig), KivError) << tooBig;
}

TEST(TraceHelpers, ColoursAndAxesOfTraces)
{
    EXPECT_EQ(TraceColor(3), QColor(255, 0, 255));
    EXPECT_EQ(TraceColor(6), QColor(0, 0, 0));
    EXPECT_EQ(TraceColor(-1), QColor(0, 0, 0));
    TraceGraph g;
    // A plot takes its sample spacing from the graph's default, which is checked below as the dx
    // of plot 0.
    g.defaultDx = 0.5;
    const struct {
        const char* name;
        const char* axis;
    } cases[] = {{"Volts Phase A", "Volts"}, {"Amps Phase A-B", "Amps"}, {"Marker 1", "Volts"},
                 {"volts in lower case", "Amps"}};
    // Each name is plotted at index 0, so the same plot is replaced every time and the count stays
    // at one. The match is case-sensitive: "Volts" goes to the Volts axis, "volts" to Amps.
    for (const auto& c : cases) {
        PlotTrace(g, 0, c.name, Qt::red, {1, 2}, true);
        EXPECT_EQ(g.plots[0].axis, c.axis) << c.name;
    }
    EXPECT_EQ(g.plots.size(), 1);
    PlotTrace(g, 1, "Amps Phase A", Qt::blue, {3}, false);
    PlotTrace(g, 0, "Volts Phase A", Qt::green, {4, 5, 6}, true);
    ASSERT_EQ(g.plots.size(), 2) << "index 0 reuses plot 1, index 1 adds the second";
    EXPECT_EQ(g.plots[0].y, (QVector<float>{4, 5, 6}));
    EXPECT_EQ(g.plots[0].dx, 0.5);
    EXPECT_FALSE(g.plots[1].visible);
    // Index 2 is the next free place here, so the exception can only come from the name. In the
    // line after it the name is good and the index is the cause.
    EXPECT_THROW(PlotTrace(g, 2, "Freq A", Qt::red, {1}, true), KivError) << "the meter's graph has no Freq axis";
    EXPECT_THROW(PlotTrace(g, 5, "Volts", Qt::red, {1}, true), KivError) << "beyond the next free place";
}

// Form 2 has one current for two voltages, so it shows three items line to neutral and two line to
// line. Form 1 has no second line to compare with and hides the line choice.
TEST(WaveSelectors, CaptionsByFormAndLineChoice)
{
    const struct {
        int form;
        int line;
        QStringList captions;  // "-" hidden
        bool lineShown;
    } cases[] = {
        {1, 0, {"Volts Phase 1", "Amps Phase 1", "-", "-", "-", "-"}, false},
        {2, 0, {"Volts Phase A", "Amps Phase AB", "Volts Phase B", "-", "-", "-"}, true},
        {2, 1, {"Volts Phase A-B", "Amps Phase AB", "-", "-", "-", "-"}, true},
        {3, 0, {"Volts Phase A", "Amps Phase A", "Volts Phase B", "Amps Phase B", "Volts Phase C", "Amps Phase C"}, true},
        {3, 1,
         {"Volts Phase A-B", "Amps Phase A-B", "Volts Phase B-C", "Amps Phase B-C", "Volts Phase C-A", "Amps Phase C-A"},
         true},
        {7, 0, {"Volts Phase A", "Amps Phase A", "Volts Phase B", "Amps Phase B", "Volts Phase C", "Amps Phase C"}, true},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so no tick or caption carries over from the case before.
        WaveCapture w;
        w.mForm = c.form;
        // The form has to be set first: setLine works out the captions and the shown items from
        // it.
        w.setLine(c.line);
        QStringList got;
        for (int i = 0; i < 6; ++i)
            got << (w.selector(i).shown ? w.selector(i).caption : QStringLiteral("-"));
        EXPECT_EQ(got, c.captions) << "form " << c.form << ", line " << c.line;
        EXPECT_EQ(w.lineShown(), c.lineShown) << "form " << c.form;
    }
    // A trace unticked while hidden stays unticked when it shows again, and
    // a hidden item keeps its caption.
    WaveCapture w;
    // Selecting a trace toggles its tick. All start ticked, so this one call unticks Volts Phase
    // C.
    w.selectTrace(4);
    w.mForm = 1;
    // Assigning mForm changes nothing on its own; the selectors follow only when they are updated.
    w.UpdatePhaseSelectors();
    EXPECT_FALSE(w.selector(4).shown);
    EXPECT_EQ(w.selector(4).caption, "Volts Phase C");
    w.mForm = 3;
    w.UpdatePhaseSelectors();
    EXPECT_TRUE(w.selector(4).shown);
    EXPECT_FALSE(w.selector(4).ticked);
    EXPECT_FALSE(w.PlotVisible(4));
    EXPECT_TRUE(w.PlotVisible(5));
    EXPECT_FALSE(w.PlotVisible(6));
    EXPECT_FALSE(w.PlotVisible(-1));
}

// ---- captures through a scripted link ---------------------------------------------------

namespace {

// Joins a meter engine to a fake controller. A written fetch command loads the pieces of its reply
// into a queue, each chunk read takes one piece and stores its status, and the status callback
// reports that stored value. The status therefore belongs to the latest read and must be asked for
// after it.
class ScriptedCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        meter.setLink(&link);
        meter.setResourceName("TCPIP::10.0.0.9::5025::SOCKET");
        meter.readChunk = [this](int count) {
            EXPECT_EQ(count, 200);
            // An empty queue stands for a silent controller: the read fails at once with the
            // timeout error and the test does not have to wait.
            if (pending.empty())
                throw KivError(30521, "VISA", "Timeout expired before operation completed.");
            const Piece p = pending.front();
            pending.pop_front();
            status = p.status;
            return p.text;
        };
        meter.visaStatus = [this] { return status; };
        // Clears the rest of the reply, so that it cannot be read as the answer to a later
        // command, and counts the calls for the failure cases.
        meter.dropReply = [this] {
            ++dropped;
            pending.clear();
        };
        // Every fetch is answered with the trace its name asks for.
        link.onWrite = [this](const QString& c) {
            if (!c.startsWith(":FETCH:"))
                return;
            // ":FETCH:" is seven characters long and a trace name five, so ":FETCH:VOLT1?" gives
            // "VOLT1".
            const QString name = c.mid(7, 5);
            // A trace without a scripted reply answers with two zeros, so a test needs to script
            // only the traces it looks at.
            const QList<Piece> reply = replies.contains(name) ? replies[name] : QList<Piece>{{"0,0\r\n", 0}};
            pending.assign(reply.begin(), reply.end());
        };
    }
    QStringList fetches() const { return link.written.filter(":FETCH:"); }
    // One cycle of 512 samples of a sine of that peak and phase in degrees,
    // in 200-character pieces.
    static QList<Piece> sine(double peak, double degrees)
    {
        QStringList values;
        // The phase is subtracted, so a larger angle delays the wave: with 120 degrees the rising
        // zero crossing lies at 120 degrees, between samples 170 and 171.
        for (int k = 0; k < 512; ++k)
            values << QString::number(peak * std::sin((k * 360.0 / 512 - degrees) * M_PI / 180), 'f', 2);
        const QString reply = values.join(',') + "\r\n";
        QList<Piece> pieces;
        for (int at = 0; at < reply.size(); at += 200)
            pieces.append({reply.mid(at, 200), at + 200 >= reply.size() ? 0 : More});
        return pieces;
    }

    // Declared before the meter and therefore destroyed after it, so the pointer given to setLink
    // stays valid for the meter's whole life.
    FakeLink link;
    MeterEngine meter;
    std::deque<Piece> pending;
    long status = 0;
    int dropped = 0;
    QMap<QString, QList<Piece>> replies;
};

} // namespace

// With form 1 the second voltage is not fetched and counts as zero, so A-B equals trace 0: 10 and
// 20. With forms 2 and 3 it is 10 - 1 = 9 and 20 - 5 = 15.
TEST_F(ScriptedCapture, TheFormDecidesWhatIsFetched)
{
    const struct {
        const char* definition;
        QStringList fetched;
        QVector<float> ab;
    } cases[] = {
        {"FORM,1,COUPL,DIRECT", {":FETCH:VOLT1?", ":FETCH:CURR1?"}, {10, 20}},
        {"FORM,2,COUPL,DIRECT", {":FETCH:VOLT1?", ":FETCH:CURR1?", ":FETCH:VOLT2?"}, {9, 15}},
        {"FORM,3,COUPL,DIRECT",
         {":FETCH:VOLT1?", ":FETCH:CURR1?", ":FETCH:VOLT2?", ":FETCH:CURR2?", ":FETCH:VOLT3?", ":FETCH:CURR3?"},
         {9, 15}},
    };
    QSignalSpy errors(&meter, &MeterEngine::Error);
    for (const auto& c : cases) {
        link.written.clear();
        link.replies = {c.definition};
        replies["VOLT1"] = {{"10,20\r\n", 0}};
        replies["VOLT2"] = {{"1,5\r\n", 0}};
        meter.RefreshWaveforms();
        EXPECT_EQ(link.written.first(), ":PROG:NAME 0;:PROG:DEF?");
        EXPECT_EQ(fetches(), c.fetched) << c.definition;
        EXPECT_EQ(meter.wave().graphData(6), c.ab) << "A-B from the fetched traces, " << c.definition;
        EXPECT_EQ(meter.wave().graph.plots.size(), 12);
    }
    EXPECT_EQ(errors.count(), 0);
    // A trace that was not fetched is 512 zeros; C-A uses them.
    link.replies = {"FORM,1"};
    // The capture before this one was three-phase and filled trace 2. The zeros checked next show
    // that a capture clears the traces it does not fetch.
    meter.RefreshWaveforms();
    EXPECT_EQ(meter.wave().GetWaveform(2), QVector<float>(512, 0.0f));
    EXPECT_EQ(meter.wave().graphData(10), (QVector<float>{-10, -20})) << "C-A: 0 - trace 0 over its two samples";
    EXPECT_TRUE(meter.wave().GetWaveform(6).isEmpty());
    EXPECT_TRUE(meter.wave().graphData(12).isEmpty());
}

TEST_F(ScriptedCapture, ScalesPhasesAndTheReadout)
{
    replies["VOLT1"] = sine(230, 0);
    replies["VOLT2"] = sine(230, 120);
    replies["VOLT3"] = sine(230, 240);
    replies["CURR1"] = sine(4, 90);
    replies["CURR2"] = sine(4, 210);
    replies["CURR3"] = sine(4, 330);
    link.replies = {"FORM,3"};
    QSignalSpy enable(&meter, &MeterEngine::EnableControls);
    QSignalSpy active(&meter, &MeterEngine::VisaActive);
    QSignalSpy progress(&meter, &MeterEngine::Progress);
    meter.RefreshWaveforms();
    const WaveCapture& w = meter.wave();
    EXPECT_EQ(w.graph.volts.max, 500) << "230 V peak";
    EXPECT_EQ(w.graph.volts.min, -500);
    EXPECT_EQ(w.graph.amps.max, 5) << "4 A peak";
    EXPECT_EQ(w.mDegreesPerSample, 360.0 / 512);
    EXPECT_EQ(w.graph.plots[0].dx, 360.0 / 512);
    QColor colour;
    // 120 degrees falls at sample 170.67, so the first sample past the crossing is 171, and 171 *
    // 360 / 512 = 120.23. The amps of phase A rise exactly at sample 128, which gives 90. The
    // first argument picks volts (0) or amps (1), the second the phase, and the colour is that of
    // trace 2 * phase + kind.
    EXPECT_FLOAT_EQ(meter.wave().GetPhaseAngle(0, 1, &colour), 120.23f) << "the rise at sample 171 of 512";
    EXPECT_EQ(colour, TraceColor(2));
    EXPECT_FLOAT_EQ(meter.wave().GetPhaseAngle(1, 0, &colour), 90.0f);
    EXPECT_EQ(colour, TraceColor(1));
    EXPECT_THROW(meter.wave().GetPhaseAngle(2, 0, nullptr), KivError);
    EXPECT_THROW(meter.wave().GetPhaseAngle(0, 3, nullptr), KivError);
    EXPECT_TRUE(w.caption.startsWith("KIV Waveform - TCPIP::10.0.0.9::5025::SOCKET - ")) << w.caption.toStdString();
    EXPECT_TRUE(w.tag.startsWith("Source,Type,Date/Time\r\nKIV Waveform,Graph,")) << w.tag.toStdString();
    EXPECT_EQ(meter.waveCaption(), w.caption);
    ASSERT_EQ(enable.count(), 2);
    EXPECT_FALSE(enable[0][0].toBool());
    EXPECT_TRUE(enable[1][0].toBool());
    ASSERT_EQ(active.count(), 2);
    EXPECT_EQ(active[1][0].toInt(), 0);
    EXPECT_EQ(progress.last()[0].toInt(), 100);

    // The cursor: 90 degrees is sample 128.
    WaveCapture& c = meter.wave();
    // At 90 degrees Vb is 230 * sin(90 - 120) = -115 and Ib is 4 * sin(90 - 210) = -3.46.
    c.moveCursor(90);
    EXPECT_EQ(c.graph.readout, "Degrees=90.00, Va=230.00, Vb=-115.00, Vc=-115.00, Ia=0.00, Ib=-3.46, Ic=3.46");
    c.moveCursor(400);
    EXPECT_EQ(c.graph.cursorX, 360);
    EXPECT_EQ(c.graph.readout, "Degrees=360.00") << "sample 512 is past the last";
    c.moveCursor(-5);
    EXPECT_EQ(c.graph.cursorX, 0);
    // Unticking Amps Phase B hides plots 4 and 10 and drops Ib.
    c.moveCursor(90);
    // Item i governs plot i and its line-to-line partner i + 6, so both 3 and 9 disappear.
    c.selectTrace(3);
    EXPECT_FALSE(c.graph.plots[3].visible);
    EXPECT_FALSE(c.graph.plots[9].visible);
    EXPECT_EQ(c.graph.readout, "Degrees=90.00, Va=230.00, Vb=-115.00, Vc=-115.00, Ia=0.00, Ic=3.46");
    // Line to line: the differences, rescaled from their own maximum.
    c.setLine(1);
    EXPECT_TRUE(c.graph.plots[6].visible);
    EXPECT_FALSE(c.graph.plots[0].visible);
    EXPECT_FALSE(c.graph.plots[9].visible) << "amps B-C follows the unticked item";
    EXPECT_NEAR(c.mMaxVoltsLL, 230 * std::sqrt(3.0), 1);
    EXPECT_EQ(c.graph.volts.max, 500);
    EXPECT_EQ(c.graph.readout, "Degrees=90.00, Va-b=345.00, Vb-c=0.00, Vc-a=-345.00, Ia-b=3.46, Ic-a=3.46");
    // No box ticked: the angle alone.
    for (int i : {0, 1, 2, 4, 5})
        c.selectTrace(i);
    EXPECT_EQ(c.graph.readout, "Degrees=90.00");
}

TEST_F(ScriptedCapture, FailuresRaiseErrorOnceAndKeepWhatWasDrawn)
{
    QSignalSpy errors(&meter, &MeterEngine::Error);
    QSignalSpy enable(&meter, &MeterEngine::EnableControls);
    // This spy hides the fixture's member of the same name inside this test. The link callbacks
    // still use the member.
    QSignalSpy status(&meter, &MeterEngine::StatusMessage);
    // A whole capture first.
    link.replies = {"FORM,3"};
    replies["VOLT1"] = {{"10,20\r\n", 0}};
    meter.RefreshWaveforms();
    ASSERT_EQ(errors.count(), 0);
    const QString caption = meter.waveCaption();
    const QVector<float> ab = meter.wave().graph.plots[6].y;

    // A hundred samples make three pieces. The last one loses its line end and gets a comma, so
    // sample 99 is complete and the reply seems to go on; then an empty piece brings the negative
    // status. As a 32-bit pattern that status is BFFF0015, and the index reported is the 100
    // samples read so far.
    QList<Piece> cut = numbered(100);
    cut.last().text.chop(2);
    cut.last().text += ",";
    cut.last().status = More;
    cut.append({"", -1073807339L});
    const struct {
        const char* what;
        QList<Piece> curr1;
        const char* error;
        bool dropped;
    } cases[] = {
        {"a negative status after the 100th sample", cut, "VISA Status is BFFF0015 at index 100", true},
        {"a garbled reply", {{"1,2,#?,4\r\n", 0}}, "holds \"#?\" where sample 2 belongs", false},
        {"513 samples", numbered(513), "holds more than 512 samples", false},
        {"a reply without a sample", {{"\r\n", 0}}, "holds no sample", false},
        {"a controller that goes silent", {}, "Timeout expired before operation completed.", true},
        {"a largest sample above 20000", {{"1,20001\r\n", 0}}, "Overflow", false},
    };
    for (const auto& c : cases) {
        link.replies = {"FORM,3"};
        replies["CURR1"] = c.curr1;
        // These values differ from the 10 and 20 of the whole capture, so the checks below can
        // tell a newly drawn trace from the kept differences.
        replies["VOLT1"] = {{"7,8,9\r\n", 0}};
        dropped = 0;
        // The error spy counts over all cases and is compared with its earlier count; the other
        // two spies are cleared for each case.
        const qsizetype before = errors.count();
        enable.clear();
        status.clear();
        meter.RefreshWaveforms();
        ASSERT_EQ(errors.count(), before + 1) << c.what;
        EXPECT_TRUE(errors.last()[0].toString().contains(c.error)) << c.what << ": " << errors.last()[0].toString().toStdString();
        EXPECT_EQ(fetches().last(), ":FETCH:CURR1?") << "nothing after the failure, " << c.what;
        // Dropping is expected only where reading stopped before the end of the reply. The 513th
        // sample lies in the final piece, so by the time it is refused nothing is left to drop.
        EXPECT_EQ(dropped > 0, c.dropped) << "the rest of a reply cut short is dropped, " << c.what;
        ASSERT_EQ(enable.count(), 2) << c.what;
        EXPECT_TRUE(enable[1][0].toBool());
        EXPECT_EQ(status.last()[0].toString(), "") << c.what;
        EXPECT_EQ(meter.waveCaption(), caption) << "no new stamp, " << c.what;
        EXPECT_EQ(meter.wave().graph.plots[6].y, ab) << "the differences of the last whole capture, " << c.what;
        EXPECT_EQ(meter.wave().graph.plots[0].y, (QVector<float>{7, 8, 9})) << "what was drawn stays, " << c.what;
    }
}

// ---- a capture from the simulator -----------------------------------------------------------

TEST(WaveCaptureOnSimulator, ThreePhasesOfTheDemoController)
{
    const QString old = AppInfo::programFolder();
    AppInfo::setProgramFolder(TestEnv::freshFolder("wave-sim"));
    VisaSession visa;
    clsKiv kiv;
    kiv.Init(&visa);
    kiv.rsrcName(DemoControllers::file("KIV-74"));
    kiv.OpenRsrc();
    // Replaces the simulator's beep with a function that does nothing, so the run makes no sound.
    SimLink::of(kiv)->beep = [] {};
    // Three different voltages, so the largest sample has to come from phase C: 120 V RMS peaks at
    // about 169.7 V, which sets the axis to 200.
    kiv.Wr(":VOLT1 100;:VOLT2 110;:VOLT3 120;:OUTP 1");
    KivSessionLink link(kiv);
    MeterEngine meter;
    meter.setLink(&link);
    meter.setResourceName(DemoControllers::file("KIV-74"));
    // Chunks and their status come straight from the session, while commands go through the link.
    meter.readChunk = [&kiv](int count) { return kiv.ReadChunk(count); };
    meter.visaStatus = [&kiv] { return kiv.VisaStatus(); };
    QSignalSpy errors(&meter, &MeterEngine::Error);
    meter.RefreshWaveforms();
    ASSERT_EQ(errors.count(), 0) << errors.value(0).value(0).toString().toStdString();
    const WaveCapture& w = meter.wave();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w.mTraceData[size_t(i)].size(), 512) << i;
    EXPECT_NEAR(w.mMaxVolts, 120 * std::sqrt(2.0), 1.5);
    EXPECT_EQ(w.graph.volts.max, 200);
    // One sample is 0.7 degrees wide, so a tolerance of 1 degree allows the crossing to be found
    // one sample late.
    EXPECT_NEAR(w.GetPhaseAngle(0, 0, nullptr), 0, 1);
    // Phases B and C lag A by 120 and 240 degrees.
    EXPECT_NEAR(w.GetPhaseAngle(0, 1, nullptr), 120, 1);
    EXPECT_NEAR(w.GetPhaseAngle(0, 2, nullptr), 240, 1);
    // Traces 0 to 5 alternate volts and amps by phase, and trace 6 is volts A minus volts B. Both
    // sides do the same subtraction on the same stored floats, so exact equality holds.
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(w.mTraceData[6][k], w.mTraceData[0][k] - w.mTraceData[2][k]) << k;
    EXPECT_TRUE(w.caption.startsWith("KIV Waveform - SIM::KIV-74 - ")) << w.caption.toStdString();
    AppInfo::setProgramFolder(old);
}
