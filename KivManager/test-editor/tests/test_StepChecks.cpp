// The checks of step programs against a source and the sequence limits, the
// Program List, and the limits table, without a window; number cases run
// under "." and "," decimal signs.

#include "LocaleRuns.h"
#include "StepChecks.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"

#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

namespace {

using TestSteps::steadyState;

// Table-driven tests that need neither a window nor a file. source() and limits() build the two
// things a step is judged against, and TestSteps::steadyState supplies the step. A case changes
// its own fresh step, hands it to StepChecks, then compares the returned verdict and the marks the
// check wrote into the step. Program lists and the limits table follow the same pattern with a
// string table and a TestSequenceDocument as the output.
StepChecks::Source source(float high = 300, const QString& forms = "123", bool xfmr = true)
{
    StepChecks::Source s;
    s.maxWaveforms = 3;
    s.supportedForms = forms;
    s.voltRangeHigh = high;
    // Kept as text, unlike the float range above. With ratio 2 an XFMR step may reach 300 where
    // DIRECT stops at 150, as long as voltRangeHigh allows it.
    s.transformerRatio = "2";
    s.transformerCoupling = xfmr;
    return s;
}

SequenceLimits limits(const QString& fmin = "45.00", const QString& fmax = "1000.00", const QString& vmin = "0.00",
                      const QString& vmax = "300.00")
{
    SequenceLimits l;
    // The order matters: frequency minimum and maximum, then voltage minimum and maximum.
    l.Value = {fmin, fmax, vmin, vmax};
    return l;
}

TEST(StepChecks, VoltageMaximumFollowsWaveformCouplingFormAndRange)
{
    const struct {
        const char* name;
        const char* volt;
        const char* coupl;
        const char* form;
        float rms;
        float high;
        bool invalid;
    } cases[] = {
        {"rms 1 allows 150", "150", "DIRECT", "1", 1.0f, 300, false},
        {"above 150", "150.01", "DIRECT", "1", 1.0f, 300, true},
        {"transformer doubles", "300", "XFMR", "1", 1.0f, 400, false},
        {"transformer above", "300.01", "XFMR", "1", 1.0f, 400, true},
        {"transformer cut to the range", "250", "XFMR", "1", 1.0f, 240, true},
        {"lower case is no transformer", "151", "xfmr", "1", 1.0f, 400, true},
        {"truncated range allows", "120.45", "DIRECT", "1", 1.0f, 120.456f, false},
        {"truncated range refuses", "120.455", "DIRECT", "1", 1.0f, 120.456f, true},
        {"form 2 doubles", "290", "DIRECT", "2", 1.0f, 300, false},
        {"rms factor 2", "102.36", "DIRECT", "1", 2.0f, 300, false},
        {"rms factor 2 above", "102.37", "DIRECT", "1", 2.0f, 300, true},
        {"rms 0 allows nothing", "1", "DIRECT", "1", 0.0f, 300, true},
        {"zero on rms 0", "0", "DIRECT", "1", 0.0f, 300, false},
        {"no number", "abc", "DIRECT", "1", 1.0f, 300, true},
    };
    // The voltages are written with "." in both runs, so the verdict must not depend on the
    // default locale.
    inBothLocales([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TestStepRecord s = steadyState(0, 1);
            s.Volt[0] = c.volt;
            s.Coupl = c.coupl;
            s.Form = c.form;
            // Waveform numbers start at 1, so this selects WaveformData[0], whose factor is set
            // next.
            s.Waveform[0] = 1;
            s.WaveformData[0].RmsFactor = c.rms;
            // The voltage limits are opened to 0-1000 here. With the default maximum of 300, the
            // 300.01 case would be refused by the limits and prove nothing about the transformer.
            EXPECT_EQ(StepChecks::CheckStepVoltage(s, 0, -1, false, source(c.high), limits("45", "1000", "0", "1000")),
                      c.invalid);
        }
    });
}

// The first case shows that the unchanged step passes, so a refusal in a later case comes from its
// one change. A waveform number out of range, such as 4 or 0, marks the voltage as well, because
// the voltage maximum depends on the waveform.
TEST(StepChecks, ProgramMarksFollowPhasesFormsWaveformsAndLimits)
{
    const struct {
        const char* name;
        std::function<void(TestStepRecord&)> change;
        // Each character is one form the source offers: "13" refuses form 2 and accepts form 3. An
        // empty form and "12" must fail although both occur inside "123", so a bare substring
        // search would be wrong.
        const char* forms;
        bool xfmr;
        bool invalid;
        // Returns true when the step's mark is as expected; accepted cases test that the mark is
        // clear.
        std::function<bool(const TestStepRecord&)> mark;
    } cases[] = {
        {"as it is", [](TestStepRecord&) {}, "123", true, false, [](const TestStepRecord&) { return true; }},
        {"form 2 checks phase 1 only", [](TestStepRecord& s) { s.Form = "2"; s.Volt[1] = "999"; }, "123", true, false,
         [](const TestStepRecord& s) { return !s.VoltInvalid[1]; }},
        {"form 2 phase 1", [](TestStepRecord& s) { s.Form = "2"; s.Volt[0] = "999"; }, "123", true, true,
         [](const TestStepRecord& s) { return s.VoltInvalid[0]; }},
        {"form 3 phase 3", [](TestStepRecord& s) { s.Form = "3"; s.Volt[2] = "999"; }, "123", true, true,
         [](const TestStepRecord& s) { return s.VoltInvalid[2]; }},
        {"form the source lacks", [](TestStepRecord& s) { s.Form = "2"; }, "13", true, true,
         [](const TestStepRecord& s) { return s.FormInvalid; }},
        {"form 3 of 13", [](TestStepRecord& s) { s.Form = "3"; }, "13", true, false,
         [](const TestStepRecord& s) { return !s.FormInvalid; }},
        {"empty form", [](TestStepRecord& s) { s.Form = ""; }, "123", true, true,
         [](const TestStepRecord& s) { return s.FormInvalid; }},
        {"form 12", [](TestStepRecord& s) { s.Form = "12"; }, "123", true, true,
         [](const TestStepRecord& s) { return s.FormInvalid; }},
        {"phase 359", [](TestStepRecord& s) { s.Phas[0] = 359; }, "123", true, false,
         [](const TestStepRecord& s) { return !s.PhasInvalid[0]; }},
        {"phase 360", [](TestStepRecord& s) { s.Phas[0] = 360; }, "123", true, true,
         [](const TestStepRecord& s) { return s.PhasInvalid[0]; }},
        {"phase -1", [](TestStepRecord& s) { s.Phas[0] = -1; }, "123", true, true,
         [](const TestStepRecord& s) { return s.PhasInvalid[0]; }},
        {"waveform at the maximum", [](TestStepRecord& s) { s.Waveform[0] = 3; s.WaveformData.append(s.WaveformData[0]); s.WaveformData.append(s.WaveformData[0]); },
         "123", true, false, [](const TestStepRecord& s) { return !s.WaveformInvalid[0]; }},
        {"waveform above", [](TestStepRecord& s) { s.Waveform[0] = 4; }, "123", true, true,
         [](const TestStepRecord& s) { return s.WaveformInvalid[0] && s.VoltInvalid[0]; }},
        {"waveform 0", [](TestStepRecord& s) { s.Waveform[0] = 0; }, "123", true, true,
         [](const TestStepRecord& s) { return s.WaveformInvalid[0] && s.VoltInvalid[0]; }},
        {"waveform -3", [](TestStepRecord& s) { s.Waveform[0] = -3; }, "123", true, true,
         [](const TestStepRecord& s) { return s.WaveformInvalid[0]; }},
        {"transformer offered", [](TestStepRecord& s) { s.Coupl = "XFMR"; }, "123", true, false,
         [](const TestStepRecord& s) { return !s.CouplInvalid; }},
        {"transformer not offered", [](TestStepRecord& s) { s.Coupl = "XFMR"; }, "123", false, true,
         [](const TestStepRecord& s) { return s.CouplInvalid; }},
        {"frequency below the limit", [](TestStepRecord& s) { s.Freq = "44.99"; }, "123", true, true,
         [](const TestStepRecord& s) { return s.FreqInvalid; }},
        {"frequency at the limit", [](TestStepRecord& s) { s.Freq = "45"; }, "123", true, false,
         [](const TestStepRecord& s) { return !s.FreqInvalid; }},
        {"voltage below the minimum limit", [](TestStepRecord& s) { s.Volt[0] = "9.99"; }, "123", true, true,
         [](const TestStepRecord& s) { return s.VoltInvalid[0]; }},
        {"voltage at the minimum limit", [](TestStepRecord& s) { s.Volt[0] = "10"; }, "123", true, false,
         [](const TestStepRecord& s) { return !s.VoltInvalid[0]; }},
    };
    inBothLocales([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TestStepRecord s = steadyState(0, 1);
            // All three phases need a valid waveform, since form 3 checks phases beyond the first
            // and would otherwise be refused for the wrong reason.
            s.Waveform = {1, 1, 1};
            c.change(s);
            // The minimum of 10 puts 9.99 just outside and 10 just inside. This call also writes
            // the marks, so it has to run before c.mark reads them.
            EXPECT_EQ(StepChecks::CheckStepProgram(s, source(300, c.forms, c.xfmr), limits("45", "1000", "10", "300")),
                      c.invalid);
            EXPECT_TRUE(c.mark(s));
        }
    });
}

// A first segment that takes time begins at the steady-state voltage, so that level is judged with
// the segment: 200 marks it and 120 does not. With a Tseg of 0 only the segment's own 100 counts,
// and the same 200 leaves it unmarked.
TEST(StepChecks, SegmentsCheckTheirStartLevelOnlyWithATimedFirstSegment)
{
    const struct {
        const char* tseg;
        const char* volt;
        bool invalid;
    } cases[] = {
        {"0", "200", false},   // only the segments' own levels
        {"0.5", "200", true},  // the first segment starts from the steady-state level
        {"0.5", "120", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tseg) + " " + c.volt);
        TestStepRecord s = steadyState(2, 1);
        s.Waveform = {1, 1, 1};
        // Auto RMS is switched off so that the outcome depends on the levels alone.
        s.AutoRms = "0";
        s.Volt[0] = c.volt;
        s.Segments[0].Tseg = c.tseg;
        s.Segments[0].Vseg[0] = "100";
        s.Segments[1].Vseg[0] = "110";
        s.Segments[0].Fseg = s.Segments[1].Fseg = "60";
        // The steady-state voltage itself is judged by a separate mark.
        StepChecks::CheckStepProgram(s, source(), limits());
        EXPECT_EQ(s.Segments[0].VsegInvalid[0], c.invalid);
        // The second segment starts from the first one's 100, so a steady-state level that is too
        // high must not reach it.
        EXPECT_FALSE(s.Segments[1].VsegInvalid[0]);
    }
    // With auto RMS the segment's own waveform counts; one the step lacks is marked.
    TestStepRecord s = steadyState(1, 1);
    s.Waveform = {1, 1, 1};
    s.Segments[0].Wfseg = {5, 1, 1};
    // Above the 1000.00 maximum of the default limits, so the frequency is marked independently of
    // the waveform.
    s.Segments[0].Fseg = "2000";
    EXPECT_TRUE(StepChecks::CheckStepProgram(s, source(), limits()));
    EXPECT_TRUE(s.Segments[0].WfsegInvalid[0]);
    EXPECT_TRUE(s.Segments[0].VsegInvalid[0]);
    EXPECT_TRUE(s.Segments[0].FsegInvalid);
}

// Numbers run from 1 to 99 and a range may not run backwards, though "5-5" is fine. Blanks around
// numbers and separators are ignored, but "9 0" is not read as 90.
TEST(StepChecks, ProgramListNamesTheUsablePrograms)
{
    const struct {
        const char* text;
        bool valid;
        // Parsing goes from left to right and keeps what it marked before an error: "5,,6" returns
        // false with 5 marked and 6 not. A caller must therefore check the result before using the
        // table.
        QList<int> marked;
    } cases[] = {
        {"90-99", true, {90, 91, 92, 93, 94, 95, 96, 97, 98, 99}},
        {"88, 90-93", true, {88, 90, 91, 92, 93}},
        {"5-5", true, {5}},
        {"09", true, {9}},
        {" 7 ,  8 ", true, {7, 8}},
        {"1 - 3", true, {1, 2, 3}},
        {"", false, {}},
        {"   ", false, {}},
        {"0", false, {}},
        {"100", false, {}},
        {"99-90", false, {}},
        {"1--5", false, {}},
        {"1-2-3", false, {}},
        {",5", false, {}},
        {"5,,6", false, {5}},
        {"9 0", false, {}},
        {"a", false, {}},
        {"5;6", false, {}},
        {"7-", false, {}},
        {"-7", false, {}},
        {"3,4,x", false, {3, 4}},
    };
    inBothLocales([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            QStringList table;
            EXPECT_EQ(StepChecks::ParseProgramList(c.text, table), c.valid);
            // The index is the program number, so entry 0 exists but is not marked by these lists.
            // This is an assertion because the loop below would read past the end of a shorter
            // table.
            ASSERT_EQ(table.size(), 100);
            QList<int> marked;
            for (int n = 0; n < 100; ++n)
                if (table[n] == "?")
                    marked << n;
                else
                    EXPECT_TRUE(table[n].isEmpty());
            EXPECT_EQ(marked, c.marked);
        }
    });
    EXPECT_EQ(StepChecks::programListMessage(),
              "Program numbers must be from 1 to 99 and and separated by \",\" or \"-\" (range).\r\n"
              "Example: \"88, 90-93\"");
}

// The limits table judged against a source's ranges.
class RangeHost : public TestSequenceHost {
public:
    // Fixed bounds that the cases step over by a little: 40 lies below this range, and 300.01
    // above the voltage range that follows.
    std::optional<Range> frequencyRange() const override { return Range{45, 1000}; }
    std::optional<Range> voltageRange() const override { return Range{0, 300}; }
};

// Limits are stored with two decimals even when they are marked invalid. The stored text keeps "."
// under a comma locale too, since the comma separates the four values.
TEST(StepChecks, LimitsAreFormattedAndMarkedAgainstTheSourceRange)
{
    const struct {
        const char* limits;
        const char* stored;
        // Same order as the limits text. For "60,50" only the maximum is marked: 50 lies inside
        // the source's range but below the minimum of 60.
        std::array<bool, 4> invalid;
    } cases[] = {
        {"45,1000,0,300", "45.00,1000.00,0.00,300.00", {false, false, false, false}},
        {"40,1000,0,300", "40.00,1000.00,0.00,300.00", {true, false, false, false}},
        {"60,50,0,300", "60.00,50.00,0.00,300.00", {false, true, false, false}},
        {"45.5,1000,0,300.01", "45.50,1000.00,0.00,300.01", {false, false, false, true}},
        {"45,1000,-1,300", "45.00,1000.00,-1.00,300.00", {false, false, true, false}},
    };
    inBothLocales([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.limits);
            // Declared before the document, which is given its address, so that it is destroyed
            // after it.
            RangeHost host;
            TestSequenceDocument doc(&host);
            doc.CheckLimitsTable(c.limits, false);
            EXPECT_EQ(doc.mInfo.Limits, c.stored);
            EXPECT_EQ(doc.mLimits.Invalid, c.invalid);
            const bool any = c.invalid[0] || c.invalid[1] || c.invalid[2] || c.invalid[3];
            // One tag covers the whole table: a single bad value is enough to set it.
            EXPECT_EQ(doc.mLimits.Tag, any ? "INVALID" : "");
            // This text comes from the source's range, not the entered limits, so it stays the
            // same when 40 is entered as the minimum.
            EXPECT_EQ(doc.mLimits.Range[0], "45.00-1000.00 Hz");
            EXPECT_EQ(doc.mLimits.Range[3], "0.00-300.00 Vrms");
        }
    });
}

} // namespace
