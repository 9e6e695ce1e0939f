// The step summaries as the rich-text boxes show them: lines, tab stops,
// bold and colours, under the "C" locale and a "," locale, and the "?" and
// invalid mark of programs that do not hold together.

#include "SummarizeSteps.h"
#include "SummaryReading.h"
#include "StepParameters.h"
#include "StepSummaryCache.h"
#include "VisaAttributes.h"

#include "TestEnv.h"
#include "TestSteps.h"

#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Black and red are the colours of ordinary text and of marked text. Grey and light red are the
// same pair for the SS and CR rows of the Transient table, which give context around the segments.
const QColor black(0, 0, 0), red(255, 0, 0), grey(128, 128, 128), lightRed(255, 128, 128);

// A three-phase program with one time-based segment and two waveforms.
TestStepRecord threePhase()
{
    TestStepRecord s = TestSteps::steadyState(1, 2);
    s.Form = "3";
    // Each phase has its own voltage, so a row that read another phase's value would show up in
    // the expected lines.
    s.Volt = {"120.0", "121.0", "122.0"};
    s.CurrProtLev = "12.5";
    // CurrProtTout counts tenths of a second: "15" is shown as 1.5 Sec, and "5" as 0.5 Sec in a
    // case below.
    s.CurrProtTout = "15";
    s.ModCrc = -123;
    return s;
}

// A one-phase program with two time-based segments at 50 and 60 Hz.
TestStepRecord onePhase()
{
    TestStepRecord s = TestSteps::steadyState(2, 1);
    // The first segment stays at 50 Hz. Two different frequencies are needed to see which ones the
    // cycle count of a duration is worked out from.
    s.Segments[1].Fseg = "60";
    s.EventTime = "0.5";
    return s;
}

// The program's step followed by a Transient step that builds on it.
QList<TestStepRecord> withTransient(const TestStepRecord& program)
{
    TestStepRecord t = TestSteps::plainStep(TestStepType::Transient, "Dip");
    // BaseStep is an index into the same list, so the program has to come first in the list
    // returned below. The Transient step is then at index 1, which is the index transientOf
    // passes.
    t.BaseStep = 0;
    return {program, t};
}

// The cell is the total time as the caller has it. The summary repeats this text after "Total
// Time: " and doesn't work it out from the segments, so "Total" comes through as it is.
StepSummary transientOf(const TestStepRecord& program, const QString& cell = "0.5 sec")
{
    // Each call has a form of its own, so nothing an earlier summary put into a form can reach
    // this one.
    SummaryForm form;
    return SummarizeTransient(form, withTransient(program), 1, cell);
}

StepSummary steadyStateOf(const TestStepRecord& program, bool currentProtect = false)
{
    SummaryForm form;
    // The item list is left empty because only a Control summary is tested against it here. The
    // flag decides whether the Current Protect line is written.
    return SummarizeSteadyState(form, {program}, 0, SummarySource{currentProtect, {}});
}

// The two locales differ in the decimal sign, "." and ",". A number formatted by the program
// changes with them, and a stored text that is copied doesn't.
const char* const localeNames[] = {"C", "de_DE"};

} // namespace

TEST(SteadyStateSummary, ShowsThePhasesTheSettingsTheTransientAndTheCrc)
{
    for (const char* name : localeNames) {
        const ScopedLocale locale(QString::fromLatin1(name));
        // The sign has to be read after the locale above is in place, since a default QLocale
        // takes the locale in force at that moment.
        const QString d = QLocale().decimalPoint();
        for (bool protect : {true, false}) {
            SCOPED_TRACE(std::string(name) + (protect ? " with" : " without") + " current protection");
            const ShownSummary shown(steadyStateOf(threePhase(), protect).rtf);
            // Stored texts such as 120.0, 60.0 and 12.5 keep their point under both locales. The
            // degrees go 0, 240, 120 down the phases, and phase C uses waveform 1 again, so its
            // row must not simply count on to 3.
            QStringList expected = {"Phase\tVolts\tWaveform\tDegrees",
                                    "A\t120.0\t1-Wave 1\t0",
                                    "B\t121.0\t2-Wave 2\t240",
                                    "C\t122.0\t1-Wave 1\t120",
                                    "",
                                    "Form: 3\tCoupling: DIRECT",
                                    "Frequency: 60.0\tCurrent Limit: 10.0 Amps"};
            // The time-out is worked out from tenths, so it is the one number here that takes the
            // locale's sign: 15 becomes 1.5 or 1,5. Without current protection the whole line is
            // missing and the lines after it move up by one.
            if (protect)
                expected << "Current Protect: 12.5 Amps, 1" + d + "5 Sec";
            expected << "Transient: Time based, 1 segment" << "CRC: -123";
            // The comparison stops after the CRC line, so the empty paragraphs that may end the
            // text don't count.
            EXPECT_EQ(shown.lines().mid(0, expected.size()), expected);
            EXPECT_EQ(shown.tabStops(0), (QList<int>{2100, 4200, 6300, 8400}));
            EXPECT_EQ(shown.tabStops(expected.size() - 1), (QList<int>{2100, 4200, 6300, 8400}));
            EXPECT_TRUE(shown.boldAt("Degrees"));
            EXPECT_FALSE(shown.boldAt("A\t120.0", 1));
            EXPECT_EQ(shown.colourAt("CRC"), black);
        }
    }
}

TEST(SteadyStateSummary, LinesFollowTheProgram)
{
    struct Case {
        const char* what;
        std::function<void(TestStepRecord&)> change;
        // The index counts from 0 in the summary of a three-phase program with current protection:
        // 1 to 3 are the phase rows, 4 is empty, 7 is Current Protect and 8 is Transient.
        int line;
        QString expected;
    };
    // A form of 1 or 2 gives a single phase row, labelled 1 or AB, with the values of the first
    // phase. Whether the transient counts as time or cycle based follows from the first segment's
    // Tseg, where "0" means cycle based.
    const QList<Case> cases = {
        {"two phases give one row AB", [](TestStepRecord& s) { s.Form = "2"; }, 1, "AB\t120.0\t1-Wave 1\t0"},
        {"one phase gives one row 1", [](TestStepRecord& s) { s.Form = "1"; }, 1, "1\t120.0\t1-Wave 1\t0"},
        {"one phase, then the empty line", [](TestStepRecord& s) { s.Form = "1"; }, 2, ""},
        {"TOUT 5 shows 0.5", [](TestStepRecord& s) { s.CurrProtTout = "5"; }, 7, "Current Protect: 12.5 Amps, 0.5 Sec"},
        {"no segments", [](TestStepRecord& s) { s.NumberOfSegments = "0"; }, 8, "Transient: None"},
        {"two segments",
         [](TestStepRecord& s) {
             // The list and the count have to grow together. A count above the length of the list
             // would make the program one that does not hold together, which other tests cover.
             s.Segments.append(s.Segments[0]);
             s.NumberOfSegments = "2";
         },
         8, "Transient: Time based, 2 segments"},
        {"cycle based", [](TestStepRecord& s) { s.Segments[0].Tseg = "0"; }, 8, "Transient: Cycle based, 1 segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestStepRecord s = threePhase();
        c.change(s);
        const ShownSummary shown(steadyStateOf(s, true).rtf);
        const int shift = s.Form == "3" ? 0 : -2;
        EXPECT_EQ(shown.line(c.line < 3 ? c.line : c.line + shift), c.expected) << shown.lines().join(" | ").toStdString();
    }
}

TEST(SteadyStateSummary, ValuesTheSourceCannotTakeAreRed)
{
    struct Case {
        const char* what;
        std::function<void(TestStepRecord&)> change;
        QString piece;
        // The line to look for the piece at. It is needed because pieces repeat: "1-Wave 1" stands
        // in rows A and C, and "120" is the degrees of row C but also the start of 120.0 in row A.
        int from;
        QColor colour;
    };
    const QList<Case> cases = {
        {"PHAS2: the degrees of row B", [](TestStepRecord& s) { s.PhasInvalid[1] = true; }, "240", 2, red},
        {"PHAS2: row B's volts stay", [](TestStepRecord& s) { s.PhasInvalid[1] = true; }, "121.0", 2, black},
        {"PHAS2: row C stays", [](TestStepRecord& s) { s.PhasInvalid[1] = true; }, "120", 3, black},
        {"VOLT3", [](TestStepRecord& s) { s.VoltInvalid[2] = true; }, "122.0", 3, red},
        {"WAVEFORM1", [](TestStepRecord& s) { s.WaveformInvalid[0] = true; }, "1-Wave 1", 1, red},
        {"FORM: its label", [](TestStepRecord& s) { s.FormInvalid = true; }, "Form: ", 5, red},
        {"FORM: coupling stays", [](TestStepRecord& s) { s.FormInvalid = true; }, "Coupling: ", 5, black},
        {"COUPL", [](TestStepRecord& s) { s.CouplInvalid = true; }, "Coupling: ", 5, red},
        {"FREQ", [](TestStepRecord& s) { s.FreqInvalid = true; }, "Frequency: ", 6, red},
        {"FREQ: current limit stays", [](TestStepRecord& s) { s.FreqInvalid = true; }, "Current Limit", 6, black},
        {"a segment's FSEG", [](TestStepRecord& s) { s.Segments[0].FsegInvalid = true; }, "Transient: ", 7, red},
        {"VSEG of a phase shown", [](TestStepRecord& s) { s.Segments[0].VsegInvalid[2] = true; }, "Transient: ", 7, red},
        {"VSEG of a phase not shown",
         [](TestStepRecord& s) {
             // With one phase only the first voltage of a segment is in use, so a mark on the
             // third must not colour the Transient line. That line is now at 5, because two phase
             // rows are gone.
             s.Form = "1";
             s.Segments[0].VsegInvalid[2] = true;
         },
         "Transient: ", 5, black},
        {"no segments is never red",
         [](TestStepRecord& s) {
             // The flagged segment stays in the list, but a count of 0 takes it out of the
             // program, so its mark no longer matters.
             s.NumberOfSegments = "0";
             s.Segments[0].FsegInvalid = true;
         },
         "Transient: None", 7, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestStepRecord s = threePhase();
        c.change(s);
        const StepSummary summary = steadyStateOf(s);
        EXPECT_EQ(ShownSummary(summary.rtf).colourAt(c.piece, c.from), c.colour);
        // Red and invalid are two separate results. A value the source can't take is coloured,
        // while the invalid mark is kept for programs with something missing or unreadable.
        EXPECT_FALSE(summary.invalid);
    }
}

TEST(TransientSummary, LineAndTableOfATimeBasedProgram)
{
    for (const char* name : localeNames) {
        SCOPED_TRACE(name);
        const ScopedLocale locale(QString::fromLatin1(name));
        TestStepRecord p = onePhase();
        // Flags "8" has this segment's duration shown in cycles instead of seconds.
        p.Segments[1].Flags = "8";
        p.CycleResetTime = "0.25";
        const StepSummary summary = transientOf(p, "Total");
        const ShownSummary shown(summary.rtf);
        const QString d = QLocale().decimalPoint();
        // The cycles are the duration times the mean of the frequencies before and after: 0.5 sec
        // x (50 + 60) / 2 = 27.5. The CR row repeats the last segment's frequency, volts and
        // waveform, with the cycle reset time as its duration. Event Time is the one number that
        // follows the locale; the cycle count keeps its point under both.
        EXPECT_EQ(shown.lines(), (QStringList{"Type: Time\tEvent Time: 0" + d + "5 sec\tEvents: 1\tTotal Time: Total\tSegments: 2+CR, Auto RMS",
                                              "",
                                              "Segment\tFrequency\tVolts\tWaveform\tDuration",
                                              "SS\t60.0\t120.0 V\t1-Wave 1\t---",
                                              "1\t50\t100 V\t1-Wave 1\t0.5 Sec",
                                              "2\t60\t100 V\t1-Wave 1\t27.500000 Cyc",
                                              "CR\t60\t100 V\t1-Wave 1\t0.25 Sec"}));
        EXPECT_FALSE(summary.invalid);
        // Eight stops give room for nine cells, which is what the table of a three-phase program
        // fills. The first line and the last row share the same stops.
        EXPECT_EQ(shown.tabStops(0), (QList<int>{1000, 2100, 3300, 4500, 5700, 6900, 8100, 9300}));
        EXPECT_EQ(shown.tabStops(6), (QList<int>{1000, 2100, 3300, 4500, 5700, 6900, 8100, 9300}));
        EXPECT_TRUE(shown.boldAt("Duration"));
        EXPECT_FALSE(shown.boldAt("SS"));
        EXPECT_EQ(shown.colourAt("Type"), black);
        EXPECT_EQ(shown.colourAt("SS"), grey);
        EXPECT_EQ(shown.colourAt("---"), grey);
        EXPECT_EQ(shown.colourAt("1\t50", 4), black);
        EXPECT_EQ(shown.colourAt("CR\t", 6), grey);
    }
}

// Laid out as a rich-text box shows it, the segment table's bold heading
// and every row under it start each cell at its own tab stop, so the
// columns line up, with one phase and with three.
TEST(TransientSummary, TheColumnsOfTheTableLineUpUnderTheirHeadings)
{
    for (const bool three : {false, true}) {
        SCOPED_TRACE(three ? "three phases" : "one phase");
        TestStepRecord p = three ? threePhase() : onePhase();
        // With three phases the table has a waveform cell for each phase, so every segment is
        // given a waveform number for each of them. Both numbers used have an entry in the
        // program.
        if (three)
            for (StepSegmentRecord& g : p.Segments)
                g.Wfseg = {1, 2, 1};
        ShownSummary shown(transientOf(p).rtf);
        // Bold text is usually wider than plain text, so the check below is worth more when the
        // heading really is bold. That is why this has to hold before anything is measured.
        ASSERT_TRUE(shown.boldAt("Segment", 2));
        const QList<qreal> stops = shown.tabStopPixels(2);
        // Tabs stand between the cells, so there is one cell more than there are tabs: 5 cells
        // with one phase, 9 with three.
        const qsizetype cells = shown.line(2).count(u'\t') + 1;
        ASSERT_EQ(cells, three ? 9 : 5);
        // The first cell needs no stop, so nine cells need eight. This must stop the test when it
        // fails, as the loop below reads stops[k - 1] for every later cell.
        ASSERT_TRUE(stops.size() >= cells - 1);
        for (int row = 2; !shown.line(row).isEmpty(); ++row) {
            const QList<qreal> starts = shown.cellStarts(row);
            ASSERT_EQ(starts.size(), cells) << shown.line(row).toStdString();
            // Cell k starts at stop k - 1, within a pixel. A text too wide for its column would
            // run past that stop, and the tab after it would jump to a later one, which shows here
            // as a cell starting too far right.
            for (qsizetype k = 1; k < cells; ++k)
                EXPECT_NEAR(starts[k], stops[k - 1], 1.0)
                    << "row " << row << " (" << shown.line(row).toStdString() << "), cell " << k;
        }
    }
}

// The numbers of the line and the rows, under "C" and a "," locale ("{d}"
// stands for the locale's decimal sign).
TEST(TransientSummary, NumbersOfTheLineAndTheRows)
{
    struct Case {
        const char* what;
        std::function<void(TestStepRecord&)> change;
        int line;
        QString expected;
    };
    // Event Time has one to four decimals: 2 gives 2.0 and 1.23456 gives 1.2346. Event Mode 2
    // takes the count, where 0 means Infinite. The first segment's cycles start from FREQ: 0.5 x
    // (60 + 40) / 2 = 25. A percent cell is VSEG over VOLT, so 60 of 120 is 50 % and 90 of 120 is
    // 75 %. A cycle-based program has no CR row, and each of its segments lasts 1 Cyc, even with
    // flags that ask for cycles.
    const QList<Case> cases = {
        {"Event Mode 2, count 0", [](TestStepRecord& p) { p.EventMode = "2"; p.EventCount = "0"; }, 0,
         "Type: Time\tEvent Time: 0{d}5 sec\tEvents: Infinite\tTotal Time: 0.5 sec\tSegments: 2+CR, Auto RMS"},
        {"Event Mode 2, count 3", [](TestStepRecord& p) { p.EventMode = "2"; p.EventCount = "3"; }, 0,
         "Type: Time\tEvent Time: 0{d}5 sec\tEvents: 3\tTotal Time: 0.5 sec\tSegments: 2+CR, Auto RMS"},
        {"Event Mode 1", [](TestStepRecord& p) { p.EventMode = "1"; }, 0,
         "Type: Time\tEvent Time: 0{d}5 sec\tEvents: Infinite\tTotal Time: 0.5 sec\tSegments: 2+CR, Auto RMS"},
        {"Event Mode 0", [](TestStepRecord& p) { p.EventMode = "0"; }, 0,
         "Type: Time\tEvent Time: 0{d}5 sec\tEvents: 1\tTotal Time: 0.5 sec\tSegments: 2+CR, Auto RMS"},
        {"Event Time 2", [](TestStepRecord& p) { p.EventTime = "2"; p.AutoRms = "0"; }, 0,
         "Type: Time\tEvent Time: 2{d}0 sec\tEvents: 1\tTotal Time: 0.5 sec\tSegments: 2+CR"},
        {"Event Time 1.23456", [](TestStepRecord& p) { p.EventTime = "1.23456"; }, 0,
         "Type: Time\tEvent Time: 1{d}2346 sec\tEvents: 1\tTotal Time: 0.5 sec\tSegments: 2+CR, Auto RMS"},
        {"cycles of a time-based segment from 50 to 60 Hz", [](TestStepRecord& p) { p.Segments[1].Flags = "8"; }, 5,
         "2\t60\t100 V\t1-Wave 1\t27.500000 Cyc"},
        {"cycles of the first segment from FREQ",
         [](TestStepRecord& p) { p.Segments[0].Flags = "8"; p.Segments[0].Fseg = "40"; }, 4,
         "1\t40\t100 V\t1-Wave 1\t25.000000 Cyc"},
        {"percent of VOLT1", [](TestStepRecord& p) { p.Segments[0].Flags = "1"; p.Segments[0].Vseg[0] = "60"; }, 4,
         "1\t50\t50.000000 %\t1-Wave 1\t0.5 Sec"},
        {"the CR row keeps the last percent cell",
         [](TestStepRecord& p) { p.Segments[1].Flags = "1"; p.Segments[1].Vseg[0] = "90"; }, 6,
         "CR\t60\t75.000000 %\t1-Wave 1\t0 Sec"},
        {"the SS row in volts whatever the flags", [](TestStepRecord& p) { p.Segments[0].Flags = "7"; }, 3,
         "SS\t60.0\t120.0 V\t1-Wave 1\t---"},
        {"cycle based: no +CR", [](TestStepRecord& p) { p.Segments[0].Tseg = "0"; }, 0,
         "Type: Cycle\tEvent Time: 0{d}5 sec\tEvents: 1\tTotal Time: 0.5 sec\tSegments: 2, Auto RMS"},
        {"cycle based: the SS row ends with ---", [](TestStepRecord& p) { p.Segments[0].Tseg = "0"; }, 3,
         "SS\t60.0\t120.0 V\t1-Wave 1\t---"},
        {"cycle based: every segment 1 Cyc",
         [](TestStepRecord& p) { p.Segments[0].Tseg = "0"; p.Segments[1].Flags = "8"; }, 5,
         "2\t60\t100 V\t1-Wave 1\t1 Cyc"},
        {"cycle based: no CR row", [](TestStepRecord& p) { p.Segments[0].Tseg = "0"; }, 6, ""},
        {"two phases: one voltage and one waveform",
         [](TestStepRecord& p) { p.Form = "2"; }, 2, "Segment\tFrequency\tVolts\tWaveform\tDuration"},
    };
    for (const char* name : localeNames) {
        // The locale stays in force for all the cases of one pass. The table itself is built once
        // before it, which is why its texts hold "{d}" and not a decimal sign.
        const ScopedLocale locale(QString::fromLatin1(name));
        const QString d = QLocale().decimalPoint();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            // Every case starts from a new program, so a change can't leak into the next case.
            TestStepRecord p = onePhase();
            c.change(p);
            const StepSummary summary = transientOf(p);
            // QString::replace changes the string it is called on, and the case is const, so the
            // sign is put into a copy.
            EXPECT_EQ(ShownSummary(summary.rtf).line(c.line), QString(c.expected).replace("{d}", d))
                << ShownSummary(summary.rtf).lines().join(" | ").toStdString();
            EXPECT_FALSE(summary.invalid);
        }
    }
}

TEST(TransientSummary, AThreePhaseProgramFillsEveryColumnAndMarksWhatTheSourceCannotTake)
{
    TestStepRecord p = threePhase();
    // The segment that comes with the program is dropped first, so that the five below are the
    // whole list and row k + 1 belongs to index k.
    p.Segments.clear();
    for (int k = 0; k < 5; ++k) {
        StepSegmentRecord g;
        // The frequencies run from 50 to 54, so each row can be told from the others and the CR
        // row can be traced to the last segment.
        g.Fseg = QString::number(50 + k);
        g.Vseg = {"100", "110", "120"};
        g.Wfseg = {1, 2, 1};
        g.Tseg = "0.1";
        g.Flags = "0";
        p.Segments.append(g);
    }
    // The count has to match the list, or rows would show "?" and the summary would be one with
    // gaps.
    p.NumberOfSegments = "5";
    p.FreqInvalid = true;
    p.Segments[4].VsegInvalid[1] = true;
    const ShownSummary shown(transientOf(p).rtf);
    EXPECT_EQ(shown.line(2), "Segment\tFrequency\tVa\tVb\tVc\tWaveform A\tWaveform B\tWaveform C\tDuration");
    // The SS row comes from the steady state's own FREQ, VOLT and waveform values and not from a
    // segment, so it shows 121.0 V and 122.0 V where the segments have 110 V and 120 V.
    EXPECT_EQ(shown.line(3), "SS\t60.0\t120.0 V\t121.0 V\t122.0 V\t1-Wave 1\t2-Wave 2\t1-Wave 1\t---");
    EXPECT_EQ(shown.line(8), "5\t54\t100 V\t110 V\t120 V\t1-Wave 1\t2-Wave 2\t1-Wave 1\t0.1 Sec");
    EXPECT_EQ(shown.line(9), "CR\t54\t100 V\t110 V\t120 V\t1-Wave 1\t2-Wave 2\t1-Wave 1\t0 Sec");
    // The mark on FREQ colours this one cell. The voltage next to it keeps the grey of the row.
    EXPECT_EQ(shown.colourAt("60.0", 3), lightRed); // FREQ inside the grey row
    EXPECT_EQ(shown.colourAt("120.0 V", 3), grey);
    EXPECT_EQ(shown.colourAt("110 V", 8), red);
    EXPECT_EQ(shown.colourAt("120 V", 8), black);
    // The CR row takes over the last segment's marks along with its values. The same 110 V is red
    // in row 5 and light red here.
    EXPECT_EQ(shown.colourAt("110 V", 9), lightRed);
    EXPECT_EQ(shown.colourAt("120 V", 9), grey);
}

// A stored program that does not hold together: "?" where the value is
// missing, and the summary marked invalid.
TEST(StepSummaryGaps, MissingValuesShowAQuestionMarkAndMakeTheStepInvalid)
{
    struct Case {
        const char* what;
        std::function<void(TestStepRecord&)> change;
        bool transient; // the Transient summary, else the Steady State one
        int line;
        QString expected;
        // Left empty when the step is invalid but no piece of the line is marked; the colour is
        // then not checked.
        QString marked; // shown in red (light red in a grey row)
        QColor colour = red;
    };
    const QList<Case> cases = {
        {"a waveform number with no entry", [](TestStepRecord& s) { s.Form = "3"; s.Waveform[1] = 5; }, false, 2,
         "B\t120.0\t5-?\t240", "5-?"},
        {"a segment's waveform with no entry", [](TestStepRecord& s) { s.Segments[1].Wfseg[0] = 7; }, true, 5,
         "2\t60\t100 V\t7-?\t0.5 Sec", "7-?"},
        {"the steady state's waveform with no entry", [](TestStepRecord& s) { s.Waveform[0] = 3; }, true, 3,
         "SS\t60.0\t120.0 V\t3-?\t---", "3-?", lightRed},
        {"more segments than the list: the row", [](TestStepRecord& s) { s.NumberOfSegments = "4"; }, true, 6,
         "3\t?", "?"},
        {"more segments than the list: the cycle reset", [](TestStepRecord& s) { s.NumberOfSegments = "4"; }, true, 7,
         "CR\t?", "?", lightRed},
        {"more segments than the list: the steady state", [](TestStepRecord& s) { s.NumberOfSegments = "4"; }, false, 5,
         "Transient: Time based, 4 segments", ""},
        {"no segment at all: the time base", [](TestStepRecord& s) { s.Segments.clear(); }, true, 0,
         "Type: ?\tEvent Time: 0.5 sec\tEvents: 1\tTotal Time: 0.5 sec\tSegments: 2, Auto RMS", "?"},
        {"VOLT 0 under a percent cell", [](TestStepRecord& s) { s.Volt[0] = "0"; s.Segments[0].Flags = "1"; }, true, 4,
         "1\t50\t?\t1-Wave 1\t0.5 Sec", "?"},
        {"a FORM that is no number", [](TestStepRecord& s) { s.Form = "x"; }, false, 1, "?\t120.0\t1-Wave 1\t0", "?"},
        {"a segment count that is no number", [](TestStepRecord& s) { s.NumberOfSegments = "many"; }, false, 5,
         "Transient: ?", "Transient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestStepRecord p = onePhase();
        c.change(p);
        const StepSummary summary = c.transient ? transientOf(p) : steadyStateOf(p);
        const ShownSummary shown(summary.rtf);
        EXPECT_EQ(shown.line(c.line), c.expected) << shown.lines().join(" | ").toStdString();
        // Every case must set the mark, even the Steady State summary with 4 segments, which
        // counts them without any "?" in its line.
        EXPECT_TRUE(summary.invalid);
        if (!c.marked.isEmpty()) {
            EXPECT_EQ(shown.colourAt(c.marked, c.line), c.colour);
        }
    }
}

TEST(StepSummaryGaps, ATransientStepWithNoSteadyStateStepAboveIsInvalid)
{
    TestStepRecord t = TestSteps::plainStep(TestStepType::Transient, "Alone");
    // A base of -1 means that there is no Steady State step to read the program from. The list
    // holds the Transient step alone, at index 0.
    t.BaseStep = -1;
    SummaryForm form;
    const StepSummary summary = SummarizeTransient(form, {t}, 0, "");
    EXPECT_TRUE(summary.invalid);
    // Every value that would come from the program is "?". The total time is empty and not "?",
    // because it repeats the empty cell passed above.
    EXPECT_EQ(ShownSummary(summary.rtf).line(0), "Type: ?\tEvent Time: ?\tEvents: ?\tTotal Time: \tSegments: ?");
}

TEST(OtherSummaries, ControlTimerAndComment)
{
    // The source lists Output Enable before Beep, while the first case names Beep first. The
    // expected rows follow the step's text, so the order of this list must not decide.
    const SummarySource source{false, {"Output Enable", "Beep"}};
    struct Case {
        const char* what;
        // The three functions under test take different arguments. Wrapping each call in a
        // function of the form alone lets one table hold them all.
        std::function<QString(SummaryForm&)> build;
        QStringList lines;
    };
    auto control = [source](const QString& parameter) {
        // The parameter is captured by value, since the returned function is called long after the
        // text passed in here is gone.
        return [source, parameter](SummaryForm& f) {
            TestStepRecord s = TestSteps::plainStep(TestStepType::Control, "Set", parameter);
            return SummarizeControl(f, {s}, 0, source);
        };
    };
    auto comment = [](const QString& text) {
        return [text](SummaryForm& f) {
            // The step is a Timer with a comment, which shows that the summary reads the Comment
            // field.
            TestStepRecord s = TestSteps::plainStep(TestStepType::Timer, "Wait");
            s.Comment = text;
            return SummarizeComment(f, {s}, 0);
        };
    };
    // A Control text is a row of names and values in turn. An unknown name is skipped together
    // with its value and reading goes on, while an empty name stops it, so Output Enable is lost
    // in the second case. Braces and backslashes have a meaning of their own in RTF, so a comment
    // has to have them escaped to show them unchanged.
    const QList<Case> cases = {
        {"known items in order, an unknown one skipped", control("Beep,On,Nope,5,Output Enable,Off"),
         {"Item\tValue", "Beep\tOn", "Output Enable\tOff"}},
        {"an empty name ends the list", control("Beep,On,,x,Output Enable,Off"), {"Item\tValue", "Beep\tOn"}},
        {"an item the source lacks is skipped", control("CSC,On,Beep,2"), {"Item\tValue", "Beep\t2"}},
        {"names match with their case", control("beep,On,Beep,1"), {"Item\tValue", "Beep\t1"}},
        {"an empty text", control(""), {"Item\tValue"}},
        {"a timer repeats its cell", [](SummaryForm& f) { return SummarizeTimer(f, "0001:02:03.5"); },
         {"Time (HOURS:MIN:SECONDS): 0001:02:03.5"}},
        {"an empty timer cell", [](SummaryForm& f) { return SummarizeTimer(f, ""); }, {"Time (HOURS:MIN:SECONDS): "}},
        {"an empty comment", comment(""), {"Comment: "}},
        {"a comment of two lines", comment("first\r\nsecond"), {"Comment: first", "second"}},
        {"braces, backslashes and accents", comment("{a}\\b caf\u00e9 \u0416"), {"Comment: {a}\\b caf\u00e9 \u0416"}},
    };
    SummaryForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ShownSummary shown(c.build(form));
        EXPECT_EQ(shown.lines().mid(0, c.lines.size()), c.lines);
        // Whatever follows the expected lines has to be empty. An item that should have been
        // skipped would otherwise pass unseen as an extra row.
        for (qsizetype k = c.lines.size(); k < shown.lines().size(); ++k)
            EXPECT_EQ(shown.line(k), "");
    }
    const ShownSummary shown(control("Beep,On")(form));
    EXPECT_EQ(shown.tabStops(1), QList<int>{1500});
    EXPECT_TRUE(shown.boldAt("Item"));
    EXPECT_FALSE(shown.boldAt("Beep"));
    const ShownSummary note(comment("hello")(form));
    EXPECT_TRUE(note.boldAt("Comment"));
    EXPECT_FALSE(note.boldAt("hello"));
}

TEST(StepSummaryCache, BuildsAgainOnlyWhatChangedAndAlwaysReadsCurrent)
{
    // The steps are the program at 0, the Transient step built on it at 1, a Control step at 2 and
    // a Timer step at 3. The counts of builds below rest on this order.
    QList<TestStepRecord> steps = withTransient(onePhase());
    steps.append(TestSteps::plainStep(TestStepType::Control, "Set", "Beep,On"));
    steps.append(TestSteps::plainStep(TestStepType::Timer, "Wait", "0:00:05"));
    SummarySource source{false, {"Beep"}};
    StepSummaryCache cache;
    // Steps and source are captured by reference, so each call asks the one cache about the data
    // as it stands at that moment.
    auto all = [&] {
        QStringList out;
        for (int i = 0; i < steps.size(); ++i)
            out << cache.summary(steps, i, steps[i].Parameter, source).rtf;
        return out;
    };
    // A new cache has nothing stored and must build every summary. Its result is the current text
    // that the long-lived cache is compared with, and its builds don't add to the other's count.
    auto fresh = [&] {
        StepSummaryCache other;
        QStringList out;
        for (int i = 0; i < steps.size(); ++i)
            out << other.summary(steps, i, steps[i].Parameter, source).rtf;
        return out;
    };
    // The first pass fills the cache with one build for each of the four steps. The second pass,
    // on the next comparison, has to give the same texts without building, so the count stays at
    // 4.
    all();
    EXPECT_EQ(cache.builds(), 4);
    EXPECT_EQ(all(), fresh());
    EXPECT_EQ(cache.builds(), 4);

    struct Case {
        const char* what;
        std::function<void()> change;
        int rebuilt;
    };
    // The changes add up, since neither the steps nor the source are put back between cases; each
    // count is measured against the state the case before left. A change in the program costs two
    // builds because the Transient step reads it through BaseStep. A change in the source costs
    // all four, including the Timer, which doesn't show anything from it.
    const QList<Case> cases = {
        {"a description is not shown", [&] { steps[0].Desc = "renamed"; }, 0},
        {"a stored Summary is not an input", [&] { steps[2].Summary = "x"; }, 0},
        {"the program: its step and its Transient step", [&] { steps[0].Volt[0] = "110.0"; }, 2},
        {"a segment: both again", [&] { steps[0].Segments[1].Tseg = "0.7"; }, 2},
        {"a Control text", [&] { steps[2].Parameter = "Beep,2"; }, 1},
        {"the source: every summary", [&] { source.currentProtect = true; }, 4},
        {"a timer's cell", [&] { steps[3].Parameter = "0:00:06"; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count is read before the change and compared after one full pass, so the difference
        // is what this change alone made the cache build.
        const int before = cache.builds();
        c.change();
        const QStringList now = all();
        EXPECT_EQ(now, fresh());
        EXPECT_EQ(cache.builds() - before, c.rebuilt);
    }
}

namespace {

// Every line of a summary, without the empty paragraphs it ends with.
QStringList shownLines(const QString& rtf)
{
    QStringList lines = ShownSummary(rtf).lines();
    // A line that holds a tab is not empty and stays. The meter tables depend on this, as their
    // last limit line can be a single tab.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(UserInputSummary, ItemsShowPromptKindInitialValueAndReportField)
{
    // The report template here has the fields "Serial" and "Repair".
    const SummarySource report(false, {}, [](const QString& name) { return name == "Serial" || name == "Repair"; });
    struct Case {
        const char* what;
        QString parameter;
        QStringList lines;
        bool invalid;
        const char* redName; // shown in red
    };
    // The first line of the text is the preamble, and each later line is prompt, kind, initial
    // value and report field. The kinds are 0 for a text box, 1 for a check box and 2 for a list
    // box. A list box holds its value and then its choices, split by tabs: "Bob, Bob, Ann" shows
    // Bob (Bob,Ann). In the case of the empty line, item B names the field Model, which the report
    // lacks, so the step would be invalid if reading went on.
    const QList<Case> cases = {
        {"the preamble alone", "Enter the unit's data", {"Preamble: Enter the unit's data"}, false, nullptr},
        {"a text box filling a field of the template", "Unit\r\nSerial number,0,VALUE,Serial",
         {"Preamble: Unit", "Prompt: Serial number", "Textbox Initial Value: VALUE", "Report Field: Serial"}, false,
         nullptr},
        {"a check box that starts on", "\r\nRepaired?,1,On,Repair",
         {"Preamble: ", "Prompt: Repaired?", "Checkbox Initial Value: On", "Report Field: Repair"}, false, nullptr},
        {"a list box: its value, then its choices", "\r\nOperator,2,Bob\tBob\tAnn,",
         {"Preamble: ", "Prompt: Operator", "Listbox Initial Value: Bob (Bob,Ann)", "Report Field: "}, false, nullptr},
        {"a list box of one entry", "\r\nOperator,2,X,",
         {"Preamble: ", "Prompt: Operator", "Listbox Initial Value: X ()", "Report Field: "}, false, nullptr},
        {"a list box with no entry", "\r\nOperator,2,,",
         {"Preamble: ", "Prompt: Operator", "Listbox Initial Value: ", "Report Field: "}, false, nullptr},
        {"two items: one empty line between them", "P\r\nA,0,1,Serial\r\nB,0,2,",
         {"Preamble: P", "Prompt: A", "Textbox Initial Value: 1", "Report Field: Serial", "", "Prompt: B",
          "Textbox Initial Value: 2", "Report Field: "},
         false, nullptr},
        {"an empty line ends the items", "P\r\nA,0,1,\r\n\r\nB,0,2,Model",
         {"Preamble: P", "Prompt: A", "Textbox Initial Value: 1", "Report Field: "}, false, nullptr},
        {"a field the template lacks is red and the step invalid", "P\r\nModel,0,XYZ,Model",
         {"Preamble: P", "Prompt: Model", "Textbox Initial Value: XYZ", "Report Field: Model"}, true, "Model"},
        {"field names count letter case", "P\r\nS,0,1,serial",
         {"Preamble: P", "Prompt: S", "Textbox Initial Value: 1", "Report Field: serial"}, true, "serial"},
        {"a kind outside the list shows ? and the step is invalid", "P\r\nOdd,7,x,Serial",
         {"Preamble: P", "Prompt: Odd", "? Initial Value: x", "Report Field: Serial"}, true, "?"},
        {"a kind that is no number", "P\r\nOdd,list,x,",
         {"Preamble: P", "Prompt: Odd", "? Initial Value: x", "Report Field: "}, true, "?"},
    };
    SummaryForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestStepRecord step = TestSteps::plainStep(TestStepType::UserInput, "Ask", c.parameter);
        const StepSummary s = SummarizeUserInput(form, {step}, 0, report);
        EXPECT_EQ(shownLines(s.rtf), c.lines);
        EXPECT_EQ(s.invalid, c.invalid);
        const ShownSummary shown(s.rtf);
        EXPECT_TRUE(shown.boldAt("Preamble: "));
        EXPECT_FALSE(shown.boldAt("Report Field: "));
        int at = int(c.lines.size()) - 1;
        // The search runs from the last line upwards, because the name can stand in the prompt
        // too: "Model" is both the prompt and the field, and only the field is red.
        while (c.redName && at > 0 && !c.lines[at].contains(c.redName))
            --at;
        if (c.redName) {
            EXPECT_EQ(shown.colourAt(c.redName, at), red);
        } else if (c.lines.size() > 3 && c.lines[3].size() > 14) {
            EXPECT_NE(shown.colourAt(c.lines[3].mid(14), 3), red);
        }
    }
    // Without a report every field passes.
    const TestStepRecord step = TestSteps::plainStep(TestStepType::UserInput, "Ask", "P\r\nModel,0,XYZ,Model");
    EXPECT_FALSE(SummarizeUserInput(form, {step}, 0, SummarySource()).invalid);
}

TEST(VisaSummary, SerialListsItsLineSettingsFourALineOthersOnlyTheReadWriteOnes)
{
    struct Case {
        const char* what;
        const char* iface;
        QStringList attributeLines;
    };
    // For interfaces that don't list the serial settings, these four are all that is shown, and
    // they fit on one line.
    const QStringList readWrite{"Timeout (msec): 5000\tTermination Char: 10\tSend END (Write): Yes\tSuppress END (Read): No"};
    // The serial list has thirteen settings, so it fills three lines of four and leaves one over.
    // The first nine are the serial ones, and the four shown for every interface follow. A
    // lower-case "serial" gets the short list, as the name has to match exactly.
    const QList<Case> cases = {
        {"serial: rows from Baud Rate, four a line", "SERIAL",
         {"Baud Rate: 19200\tData Bits: 8\tParity: None\tStop Bits: 2",
          "Flow Control: None\tEnd In Protocol: Term Char\tEnd Out Protocol: Term Char\tXon Char: 17",
          "Xoff Char: 19\tTimeout (msec): 5000\tTermination Char: 10\tSend END (Write): Yes",
          "Suppress END (Read): No"}},
        {"an alias lists the serial rows too", "ALIAS",
         {"Baud Rate: 19200\tData Bits: 8\tParity: None\tStop Bits: 2",
          "Flow Control: None\tEnd In Protocol: Term Char\tEnd Out Protocol: Term Char\tXon Char: 17",
          "Xoff Char: 19\tTimeout (msec): 5000\tTermination Char: 10\tSend END (Write): Yes",
          "Suppress END (Read): No"}},
        {"TCPIP: the read and write rows on one line", "TCPIP", readWrite},
        {"GPIB", "GPIB", readWrite},
        {"the interface is compared exactly", "serial", readWrite},
    };
    SummaryForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The command has a comma in it, so the test also shows that such a value comes back whole
        // from the written pairs.
        const QString parameter = StepParameters::writeVisaPairs(
            {{"Interface", c.iface}, {"Remote Host", "10.0.0.5"}, {"Command", ":VOLT 1,2"}, {"Response", "Read"}});
        const TestStepRecord step = TestSteps::plainStep(TestStepType::Visa, "Ask", parameter);
        const QString rtf = SummarizeVisa(form, {step}, 0);
        const QStringList lines = shownLines(rtf);
        // Three lines come on top of the settings: the resource name before them, and the command
        // and the response after them. The checks below count from both ends and rely on this
        // size.
        ASSERT_EQ(lines.size(), c.attributeLines.size() + 3);
        // The expected name comes from the builder itself. This checks that the summary shows the
        // builder's result, not that the result is right.
        EXPECT_EQ(lines.first(), "Resource Name: " + BuildVisaResource(parameter));
        EXPECT_EQ(lines.mid(1, c.attributeLines.size()), c.attributeLines);
        EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"Command: :VOLT 1,2", "Response: Read"}));
        const ShownSummary shown(rtf);
        EXPECT_EQ(shown.tabStops(1), (QList<int>{2500, 5000, 7500, 10000}));
        EXPECT_FALSE(shown.boldAt("Resource"));
    }
    // The response ends the summary with no line end of its own.
    const TestStepRecord tcp = TestSteps::plainStep(TestStepType::Visa, "Ask",
                                                    StepParameters::writeVisaPairs({{"Interface", "TCPIP"}}));
    // The lines are read without dropping empty ones at the end, as shownLines would hide the very
    // line end this check is about. With no Response pair the text is None.
    const QStringList all = ShownSummary(SummarizeVisa(form, {tcp}, 0)).lines();
    EXPECT_EQ(all.last(), "Response: None");
}

TEST(ScriptSummary, IsTheStoredScriptItself)
{
    const QString script = "{\\rtf1\\ansi ' comment\\par Sub ScriptMain()\\par End Sub\\par}";
    // The stored script is already RTF, so the strings are compared as they are and not as shown
    // lines. Any wrapping or escaping would change the script and fail here.
    EXPECT_EQ(SummarizeScript({TestSteps::plainStep(TestStepType::Script, "Run", script)}, 0), script);
}

TEST(MeterSummary, TypeSettingsAndPhasesWithTheirLimits)
{
    // Each row is the phase and then three cells for each column: chosen or not, the lower limit
    // and the upper limit. In row A the first column is chosen with both limits, and the second is
    // not.
    const QString threeRows = "A,1,>= 100.000,<= 130.000,0,,\r\nB,1,>= 100.000,<= 130.000,1,> 1.000,\r\n"
                              "C,0,,,1,,< 5.000\r\n";
    struct Case {
        const char* what;
        QString parameter;
        QStringList lines;
        bool invalid;
    };
    // The text has six lines: type, columns, three phase rows and the settings. Unused rows stay
    // as empty lines, so the settings are still the sixth. These are samples, interval, action (0
    // Fail, 1 Continue) and form; for a waveform, type 5, they are the reference (1 L-L, 0 L-N)
    // and the form. Each phase shown takes three lines, Yes or No and then the lower and upper
    // limits, even with no limits set. Waveforms have no limit lines. An empty form counts as 3,
    // but one that is no number makes the step invalid.
    const QList<Case> cases = {
        {"three phases with limits", "0\r\nPhase,Vrms,Irms\r\n" + threeRows + "1,1,0,3",
         {"Type: V, I, F, Power\tForm: 3\tIf Outside Limits: Fail\tSamples: 1\tInterval: 1 sec\t", "",
          "Phase\tVrms\tIrms", "A\tYes\tNo", "\t>= 100.000\t", "\t<= 130.000\t", "B\tYes\tYes",
          "\t>= 100.000\t> 1.000", "\t<= 130.000\t", "C\tNo\tYes", "\t\t", "\t\t< 5.000"},
         false},
        {"one phase: one row labelled 1; continue outside the limits", "2\r\nPhase,THD\r\nA,1,< 5.000,\r\n\r\n\r\n10,0.5,1,1",
         {"Type: Amp Harm %\tForm: 1\tIf Outside Limits: Continue\tSamples: 10\tInterval: 0.5 sec\t", "", "Phase\tTHD",
          "1\tYes", "\t< 5.000", "\t"},
         false},
        {"two phases: one row AB; an empty form counts as three", "0\r\nPhase,Vrms\r\n" + threeRows + "1,1,0,2",
         {"Type: V, I, F, Power\tForm: 2\tIf Outside Limits: Fail\tSamples: 1\tInterval: 1 sec\t", "", "Phase\tVrms",
          "AB\tYes", "\t>= 100.000", "\t<= 130.000"},
         false},
        {"an empty name ends the columns", "0\r\nPhase,Vrms,,Irms\r\n" + threeRows + "1,1,0,",
         {"Type: V, I, F, Power\tForm: 3\tIf Outside Limits: Fail\tSamples: 1\tInterval: 1 sec\t", "", "Phase\tVrms",
          "A\tYes", "\t>= 100.000", "\t<= 130.000", "B\tYes", "\t>= 100.000", "\t<= 130.000", "C\tNo", "\t", "\t"},
         false},
        {"a waveform between lines shows the stored pair labels", "5\r\nPhase,Volts,Amps\r\nAB,1,0\r\nBC,1,1\r\nCA,0,0\r\n1,3",
         {"Type: Waveform\tForm: 3\tReference: L-L", "", "Phase\tVolts\tAmps", "AB\tYes\tNo", "BC\tYes\tYes",
          "CA\tNo\tNo"},
         false},
        {"a waveform to neutral labels its rows by phase", "5\r\nPhase,Volts,Amps\r\nAB,1,0\r\nBC,1,1\r\nCA,0,0\r\n0,3",
         {"Type: Waveform\tForm: 3\tReference: L-N", "", "Phase\tVolts\tAmps", "A\tYes\tNo", "B\tYes\tYes",
          "C\tNo\tNo"},
         false},
        {"a one-phase waveform names no reference", "5\r\nPhase,Volts,Amps\r\nA,1,1\r\n\r\n\r\n0,1",
         {"Type: Waveform\tForm: 1\t", "", "Phase\tVolts\tAmps", "1\tYes\tYes"}, false},
        {"a type outside the list shows ? and the step is invalid", "9\r\nPhase,Vrms\r\nA,1,,\r\n\r\n\r\n1,1,0,1",
         {"Type: ?\tForm: 1\tIf Outside Limits: Fail\tSamples: 1\tInterval: 1 sec\t", "", "Phase\tVrms", "1\tYes",
          "\t", "\t"},
         true},
        {"a type that is no number", "x\r\nPhase,Vrms\r\nA,1,,\r\n\r\n\r\n1,1,0,1",
         {"Type: ?\tForm: 1\tIf Outside Limits: Fail\tSamples: 1\tInterval: 1 sec\t", "", "Phase\tVrms", "1\tYes",
          "\t", "\t"},
         true},
        {"an action and a form that are no numbers", "0\r\nPhase,Vrms\r\nA,1,,\r\n\r\n\r\n1,1,go,x",
         {"Type: V, I, F, Power\tForm: x\tIf Outside Limits: ?\tSamples: 1\tInterval: 1 sec\t", "", "Phase\tVrms",
          "?\tYes", "\t", "\t"},
         true},
    };
    SummaryForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestStepRecord step = TestSteps::plainStep(TestStepType::Meter, "Measure", c.parameter);
        const StepSummary s = SummarizeMeter(form, {step}, 0);
        EXPECT_EQ(shownLines(s.rtf), c.lines);
        EXPECT_EQ(s.invalid, c.invalid);
        const ShownSummary shown(s.rtf);
        // The tab is part of the piece, so it matches the heading of the table.
        EXPECT_TRUE(shown.boldAt("Phase\t"));
        EXPECT_FALSE(shown.boldAt("Type: "));
        // The stops start at 600 and go on in steps of 1000. There are 32 of them, whatever number
        // of columns the step has.
        EXPECT_EQ(shown.tabStops(0).mid(0, 3), (QList<int>{600, 1600, 2600}));
        EXPECT_EQ(shown.tabStops(0).size(), 32);
        if (c.invalid) {
            EXPECT_EQ(shown.colourAt("?"), red);
        }
    }
}

TEST(ReportBlocks, PreferencesLinesJoinAsThePanelIsFilled)
{
    // The four arguments are whole texts with their labels, and an empty one means that the line
    // is not filled. The tests below vary just these; the rest stays the same.
    auto facts = [](const QString& part, const QString& version, const QString& path, const QString& updated) {
        PreferencesFacts f;
        f.allowEdit = true;
        f.programList = "90-93";
        f.partNumberLine = part;
        f.versionLine = version;
        f.filePathLine = path;
        f.updatedLine = updated;
        f.templateLabel = "Report Template:";
        f.templateCell = "Line";
        f.limits = {{"Frequency Min", "45"}, {"Frequency Max", "65"}, {"Voltage Min", ""}, {"Voltage Max", "135"}};
        return f;
    };
    // The limits go two on a line. A limit with no value keeps its label and its place, so the one
    // beside it doesn't move.
    const QString limits1 = "\tFrequency Min: 45\tFrequency Max: 65", limits2 = "\tVoltage Min: \tVoltage Max: 135";
    struct Case {
        const char* what;
        PreferencesFacts facts;
        QStringList lines;
    };
    // Its four optional texts are all empty, and its template cell has two asterisks, one of them
    // inside the angle brackets. Both have to disappear from the line.
    PreferencesFacts manual = facts("", "", "", "");
    manual.allowEdit = false;
    manual.templateCell = "Manual <Line*>*";
    // The version joins the first line when there is a part number and starts a line of its own
    // when there is none. The file path starts a new line, and so does the update. The template
    // then follows the last text that is filled: the update, else the path, else the version, else
    // the programs.
    const QList<Case> cases = {
        {"all filled: six lines",
         facts("Part Number: P-1", "Version: 3", "File Path: C:\\a.tsq", "Last Updated: today"),
         {"Preferences:", "\tAllow Edit: Yes\tUse Programs: 90-93\tPart Number: P-1\tVersion: 3", "\tFile Path: C:\\a.tsq",
          "\tLast Updated: today\tReport Template: Line", limits1, limits2}},
        {"no part number: the version starts a line", facts("", "Version: 3", "File Path: x", ""),
         {"Preferences:", "\tAllow Edit: Yes\tUse Programs: 90-93", "\tVersion: 3", "\tFile Path: x\tReport Template: Line",
          limits1, limits2}},
        {"a part number and no version end the first line", facts("Part Number: P-1", "", "File Path: x", "Last Updated: t"),
         {"Preferences:", "\tAllow Edit: Yes\tUse Programs: 90-93\tPart Number: P-1", "\tFile Path: x",
          "\tLast Updated: t\tReport Template: Line", limits1, limits2}},
        {"without path and update the template follows the version", facts("Part Number: P-1", "Version: 3", "", ""),
         {"Preferences:", "\tAllow Edit: Yes\tUse Programs: 90-93\tPart Number: P-1\tVersion: 3\tReport Template: Line",
          limits1, limits2}},
        {"nothing else: it follows the programs; every * dropped; not editable", manual,
         {"Preferences:", "\tAllow Edit: No\tUse Programs: 90-93\tReport Template: Manual <Line>", limits1, limits2}},
    };
    SummaryForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString rtf = SummarizePreferences(form, c.facts);
        EXPECT_EQ(shownLines(rtf), c.lines);
        const ShownSummary shown(rtf);
        EXPECT_TRUE(shown.boldAt("Preferences:"));
        EXPECT_FALSE(shown.boldAt("Allow Edit"));
        EXPECT_EQ(shown.tabStops(1), (QList<int>{300, 4000}));
        EXPECT_EQ(shown.pointSizeAt("Preferences:"), 10);
        EXPECT_EQ(shown.pointSizeAt("Allow Edit"), 8);
    }
}

TEST(ReportBlocks, InfoListsTheSourceAndWhatItHasBesides)
{
    // All the values are set once, the ProgZo ones included. Whether they are shown depends on the
    // two flags that the loop sets.
    SourceInfoFacts f;
    f.major = 4;
    f.minor = 2;
    f.revision = 17;
    f.idn = "KIV,KIV-74,123,1.0";
    f.resource = "Simulate KIV-74.mdb";
    f.serialNumber = "123";
    f.forms = "13";
    f.xfmrRatio = "1.000";
    f.ampsVoltsRatio = "10.0";
    f.ctLocation = "Output";
    f.amplifiers = "3";
    f.range = "Auto";
    f.sense = "Internal";
    f.transitionTime = "0.5";
    f.csc = true;
    f.progZo = true;
    f.progZoOhms = "0.25";
    // The heading and the seven lines under it that every source has. The two tabs before CSC
    // leave an empty cell between it and the transition time.
    const QStringList seven{"Info:",
                            "\tKiv Manager Version: 4.2.17\tIDN: KIV,KIV-74,123,1.0",
                            "\tInterface: Simulate KIV-74.mdb",
                            "\tSN: 123\tForms Supported: 13",
                            "\tXfmr Ratio: 1.000\tAmps Volts Ratio: 10.0",
                            "\tCT Location: Output\tAmplifiers: 3",
                            "\tRange: Auto\tSense: Internal",
                            "\tTransition Time: 0.5 Sec\t\tCSC: On"};
    struct Case {
        const char* what;
        bool progZo, currentProtect;
        // Empty when the source has neither feature; the summary must then end with the CSC line
        // and have no eighth line.
        QString eighth;
    };
    const QList<Case> cases = {
        {"neither: seven lines, the last ends with CSC", false, false, QString()},
        {"both: an eighth line with ProgZo, then Current Protect", true, true, "\tProgZo: On, 0.25 Ohms\tCurrent Protect: Off"},
        {"current protection alone", false, true, "\tCurrent Protect: Off"},
        {"ProgZo alone", true, false, "\tProgZo: On, 0.25 Ohms"},
    };
    SummaryForm form;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same facts serve every case, so both flags are written each time and nothing is left
        // over from the case before.
        f.hasProgZo = c.progZo;
        f.hasCurrentProtect = c.currentProtect;
        QStringList expected = seven;
        if (!c.eighth.isEmpty())
            expected << c.eighth;
        const QString rtf = SummarizeSourceInfo(form, f);
        EXPECT_EQ(shownLines(rtf), expected);
        EXPECT_TRUE(ShownSummary(rtf).boldAt("Info:"));
        EXPECT_EQ(ShownSummary(rtf).pointSizeAt("Info:"), 10);
        EXPECT_EQ(ShownSummary(rtf).pointSizeAt("Range"), 8);
    }
    f.csc = false;
    // The heading is index 0, so index 7 is the line that ends with CSC. If the line were missing,
    // value() would give an empty string and the comparison would fail without reading past the
    // end.
    EXPECT_EQ(shownLines(SummarizeSourceInfo(form, f)).value(7), "\tTransition Time: 0.5 Sec\t\tCSC: Off");
}
