/*
 * Runs the engine's measurement reports against fake meters holding canned readings and checks
 * what lands in the data document. Most tests call one report method directly, then split the
 * document's text at its line breaks and compare line by line; colours, box states and the graph's
 * size are read from the document or the fakes. Failure cases also pin how much text stands when
 * the error is thrown: the digitizer's table and capture keep what was written before it, while
 * the controller meter's capture leaves the document empty.
 */
#include "ZadFakes.h"
#include "ZadInstrumentFakes.h"

#include "KivError.h"
#include "TestEnv.h"

#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>
#include <tuple>

namespace {

const QString CrLf = QStringLiteral("\r\n");

struct ReportFixture : ZadInstrumentRig {
    // The runs of the paragraph holding `start`, as colour:text pairs.
    QStringList colouredRuns(const QString& start)
    {
        // The first matching paragraph wins; with no match the list is empty, so a missing line
        // fails the comparison instead of crashing the test.
        for (const ResultDocument::Paragraph& p : data.content().paragraphs())
            if (p.text().startsWith(start)) {
                QStringList out;
                for (const ResultDocument::Run& r : p.runs)
                    if (!r.text.isEmpty())
                        out << QStringLiteral("%1:%2").arg(QColor(r.colour).name(), r.text);
                return out;
            }
        return {};
    }
};

} // namespace

// Forms 1 and 2 write a label and one value per row, form 3 a label and three values. The tab also
// follows the last cell, so two cells give two tabs.
TEST(ZadMeasurementReports, TheDigitizerTableWritesTwoOrFourCellsARowEachFollowedByATab)
{
    for (short form : {1, 2, 3}) {
        SCOPED_TRACE(form);
        ReportFixture f;
        f.daqMeter.grid[1] = {"Vrms", "120.1", "120.2", "120.3"};
        f.engine.ReportDaqResults(form);
        const QStringList lines = f.dataText().split(CrLf);
        ASSERT_GE(lines.size(), 18);
        EXPECT_EQ(lines.at(0), QStringLiteral("Form %1 Daq measurement results:").arg(form));
        EXPECT_EQ(lines.at(1), form == 3 ? "Function\tPhase A\tPhase B\tPhase C\t" : "Function\tPhase A\t");
        EXPECT_EQ(lines.at(2), form == 3 ? "Vrms\t120.1\t120.2\t120.3\t" : "Vrms\t120.1\t");
        EXPECT_EQ(lines.at(17), form == 3 ? "Afund\t\t\t\t" : "Afund\t\t");
        EXPECT_EQ(f.data.content().paragraphs().at(1).leftIndent, 800);
        // The table belongs to the data document alone; the report must stay untouched.
        EXPECT_TRUE(f.report.content().plainText().isEmpty());
    }
}

TEST(ZadMeasurementReports, ADigitizerTableThatFailsPartWayKeepsTheCellsReadBeforeTheFailure)
{
    // The meter fails at one cell: the table stops there with the error,
    // every cell read before it written with its tab.
    struct Failing : ZadFakeDigitizerMeter {
        using ZadFakeDigitizerMeter::ZadFakeDigitizerMeter;
        // Row 0 is the table's header row and column 0 the row's label.
        int row = 0, column = 0;
        QString gridVI(int r, int c) const override
        {
            if (r == row && c == column)
                throw KivError(KivErr::BadData, QStringLiteral("Daq6133"), QStringLiteral("No reading."));
            return ZadFakeDigitizerMeter::gridVI(r, c);
        }
    };
    // Failing at row 1, column 2 leaves the label and phase A's value; at column 0 it leaves the
    // line just begun, still empty; at row 0, column 3 it leaves a header without phase C.
    for (auto [row, column, last] : {std::tuple{1, 2, "Vrms\t120.1\t"}, std::tuple{1, 0, ""},
                                     std::tuple{0, 3, "Function\tPhase A\tPhase B\t"}}) {
        SCOPED_TRACE(testing::Message() << row << "," << column);
        ReportFixture f;
        Failing meter(f.log);
        meter.row = row;
        meter.column = column;
        meter.grid[1] = {"Vrms", "120.1", "120.2", "120.3"};
        // The fixture's engine is already wired to its own meter, so a second engine gets the
        // failing one while still writing into the fixture's documents.
        ZadWiring w = f.wiring();
        w.digitizerMeter = &meter;
        ZadEngine engine(w);
        EXPECT_THROW(engine.ReportDaqResults(3), KivError);
        const QStringList lines = f.dataText().split(CrLf);
        // The heading plus rows 0 to the failing one, which is the last element because no line
        // break follows an unfinished row.
        ASSERT_EQ(lines.size(), row + 2);
        EXPECT_EQ(lines.at(0), QStringLiteral("Form 3 Daq measurement results:"));
        EXPECT_EQ(lines.back(), QString::fromLatin1(last));
    }
}

TEST(ZadMeasurementReports, TheDigitizerCaptureWritesSyncDelayAnglesInTraceColoursAndTheGraph)
{
    // With a decimal comma the sync text 4,32 must be read as 4.32, and the delay comes out as
    // 200,00, while the measured frequency keeps its point.
    ScopedLocale de(QStringLiteral("de_DE"));
    ReportFixture f;
    f.daqMeter.sync = QStringLiteral("4,32");
    f.daqMeter.voltPhase = {"0,1", "", "240,2"}; // phase B has no angle
    f.session.nums[0] = QStringLiteral("60");
    f.engine.ReportDaqWaveformCapture(QStringLiteral("Form 2 Capture:"), 2, 1, 0);

    const QStringList lines = f.dataText().split(CrLf);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.at(0), "Form 2 Capture:");
    EXPECT_EQ(lines.at(1), "Measured Freq: 60.00000 Hz\tInterval: 50 msec\tSamples in Graph: 10000");
    // 4.32 / (60 * 360) * 1e6 = 200 microseconds.
    EXPECT_EQ(lines.at(2), "Sync Degrees: 4,32\tAmplifier Delay: 200,00 usec");
    EXPECT_EQ(lines.at(3), "Waveform\tPhase A Degrees");
    EXPECT_EQ(lines.at(4), "Volts\t0,1");
    EXPECT_FALSE(f.dataText().contains(QStringLiteral("Amps")));
    // The label stays black; the tab and value take the trace's colour.
    EXPECT_EQ(f.colouredRuns(QStringLiteral("Volts")), (QStringList{"#000000:Volts", "#c80000:\t0,1"}));
    // Volts boxes of the form's phases on, every amps box and phase C off.
    EXPECT_EQ(f.daqMeter.volts, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(f.daqMeter.amps, (std::array<bool, 3>{false, false, false}));
    // The graph taken at 7500 x 6500 twips.
    const QImage graph = f.data.content().textDocument().resource(QTextDocument::ImageResource, QUrl("zadimage:1")).value<QImage>();
    // At 15 twips to the pixel, 7500 / 15 = 500 and 6500 / 15 = 433.3, cut to 433.
    EXPECT_EQ(graph.size(), QSize(500, 433));
    // Black is the current colour again, so text added later does not inherit the trace's.
    EXPECT_EQ(f.data.content().colour(), qRgb(0, 0, 0));
}

TEST(ZadMeasurementReports, BadSyncOrFrequencyIsAClearErrorAfterTheIntervalLineNeverInfOrNan)
{
    struct Case {
        QString sync, freq;
        QString source, text;
    };
    // The delay divides by the frequency, so 0 degrees at 0 Hz would be NaN, and 12 degrees at -50
    // Hz a negative delay of about -667 usec. The expected source tells which instrument's text
    // was unusable.
    const Case cases[] = {
        {"0", "0", "KIV", "The output frequency \"0\" gives no amplifier delay."},
        {"0", "", "KIV", "The output frequency shows no value."},
        {"", "60", "Daq6133", "The sync angle shows no value."},
        {"x", "60", "Daq6133", "The sync angle \"x\" is not a number."},
        {"1e39", "60", "Daq6133", "The sync angle \"1e39\" is not a number."}, // beyond a Single
        {"12", "-50", "KIV", "The output frequency \"-50\" gives no amplifier delay."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ReportFixture f;
        f.daqMeter.sync = c.sync;
        f.session.nums[0] = c.freq;
        try {
            f.engine.ReportDaqWaveformCapture(QStringLiteral("Capture:"), 3, 1, 1);
            ADD_FAILURE() << "no error";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), -123);
            EXPECT_EQ(e.source(), c.source);
            EXPECT_EQ(e.description(), c.text);
        }
        // The interval line is written before the delay is worked out, so it survives; the sync
        // line must not appear even in part.
        const QString text = f.dataText();
        EXPECT_TRUE(text.contains(QStringLiteral("Interval: 50 msec")));
        EXPECT_FALSE(text.contains(QStringLiteral("Sync Degrees")));
        EXPECT_FALSE(text.contains(QStringLiteral("inf"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    }
    // A sync angle of zero is a valid reading when the frequency is usable: the delay is 0.00, not
    // an error.
    ReportFixture f;
    f.daqMeter.sync = QStringLiteral("0");
    f.engine.ReportDaqWaveformCapture(QStringLiteral("Capture:"), 3, 0, 0);
    EXPECT_TRUE(f.dataText().contains(QStringLiteral("Sync Degrees: 0\tAmplifier Delay: 0.00 usec")));
    // Neither kind of trace: heading, header line and graph still.
    EXPECT_TRUE(f.dataText().contains(QStringLiteral("Waveform\tPhase A Degrees\tPhase B Degrees\tPhase C Degrees\r\n[IMAGE]")));
}

TEST(ZadMeasurementReports, TheKivCaptureWritesOneAngleForFormTwoAndStopsOnAnInstrumentError)
{
    struct Case {
        short form, volts, amps;
        QStringList lines; // after the heading
        std::array<bool, 3> voltBoxes, ampBoxes;
    };
    // Form 2 has one angle per row under the heading AB, yet its volts need boxes A and B while
    // its amps need only A. With neither kind of trace, the heading row remains and all boxes are
    // off.
    const Case cases[] = {
        {2, 1, 1, {"Waveform\tPhase AB Degrees", "Volts\t0", "Amps\t5"}, {true, true, false}, {true, false, false}},
        {3, 1, 0, {"Waveform\tPhase A Degrees\tPhase B Degrees\tPhase C Degrees", "Volts\t0\t120\t240"}, {true, true, true},
         {false, false, false}},
        {1, 0, 1, {"Waveform\tPhase 1 Degrees", "Amps\t5"}, {false, false, false}, {true, false, false}},
        {3, 0, 0, {"Waveform\tPhase A Degrees\tPhase B Degrees\tPhase C Degrees"}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.join('|').toStdString());
        ReportFixture f;
        f.engine.ReportKivWaveformCapture(QStringLiteral("Kiv Capture:"), c.form, c.volts, c.amps);
        const QStringList lines = f.dataText().split(CrLf);
        EXPECT_EQ(lines.mid(1, c.lines.size()), c.lines);
        EXPECT_EQ(lines.value(1 + int(c.lines.size())), "[IMAGE]");
        EXPECT_EQ(f.kivMeter.voltBoxes, c.voltBoxes);
        EXPECT_EQ(f.kivMeter.ampBoxes, c.ampBoxes);
        // The meter must be switched to its waveform view before the waveforms are taken, and each
        // happens once.
        EXPECT_EQ(f.log.lines, (QStringList{"kiv view WAVE", "kiv waveforms"}));
        EXPECT_EQ(QSize(f.kivMeter.width, f.kivMeter.height), QSize(7500, 6500));
    }
    ReportFixture f;
    // The fake does not throw; it leaves an error text with the console, so the engine has to look
    // there after taking the waveforms and raise the error itself.
    f.kivMeter.onWaveforms = [&f] { f.console.errors[ZadInstrumentKind::Kiv] = QStringLiteral("Timeout expired."); };
    try {
        f.engine.ReportKivWaveformCapture(QStringLiteral("Kiv Capture:"), 3, 1, 1);
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.source(), "KIV");
        EXPECT_EQ(e.description(), "Timeout expired.");
    }
    // Not even the heading is written, since the waveforms are taken before any text goes into the
    // document.
    EXPECT_TRUE(f.dataText().isEmpty());
}
