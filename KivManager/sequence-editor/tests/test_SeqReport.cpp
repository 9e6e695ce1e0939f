/*
 * Builds the printed sequence report into a text document and compares it line by line. One helper
 * supplies a full three-phase input that the tests use as it is or cut down; two others reduce a
 * document to its plain lines and its number of pictures. Further tests cover tab stops, number
 * formats under a comma locale, the picture size, and a round trip through a saved RTF file.
 */
#include "RichText.h"
#include "SeqReport.h"
#include "TestEnv.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Each call returns a new input with every section filled, so a test can change or clear its copy
// without affecting the others.
SeqReportInput threePhaseInput()
{
    SeqReportInput in;
    in.comments = "Line dip test";
    in.nominalRows = {{{"Phase", "Volts", "Waveform", "Degrees"}},
                      {{"A", "120.000000", "1", "0"}},
                      {{"B", "120.000000", "1", "120"}},
                      {{"C", "120.000000", "1", "240"}}};
    in.formText = "3";
    in.couplingText = "DIRECT";
    in.frequency = "60";
    in.currentLimit = "10.0";
    in.hasCurrProt = true;
    in.protLevel = "5.0";
    in.protTime = "2.5";
    in.kivForm = 3;
    // The first entry of the segment list is the heading row, so two segments make a list of
    // three.
    SeqReportInput::SegmentRow head;
    head.text = {"Seg", "Freq", "A", "B", "C", "A", "B", "C", "Duration"};
    SeqReportInput::SegmentRow one;
    one.text = {"1", "60.000000", "50.000000", "120.000000", "120.000000", "", "", "", "3.000000"};
    // Bit 1 makes phase A's volts a percentage and bit 8 puts the duration in cycles, hence
    // "50.000000 %" and "3.000000 Cyc" in the report. The second segment has neither and shows
    // Vrms and Sec.
    one.flags = 1 | 8;
    // Waveform numbers per phase. The wave cells of the text above are empty, so the numbers in
    // the report come from here.
    one.waveform = {2, 1, 1};
    SeqReportInput::SegmentRow two;
    two.text = {"2", "60.000000", "110.000000", "110.000000", "110.000000", "", "", "", "0.500000"};
    two.waveform = {1, 1, 3};
    in.segments = {head, one, two};
    // A count of 0 stands for an endless run: both the number of events and the total time are
    // then reported as infinite, whatever the events time says.
    in.eventCount = 0;
    in.totalTime = 0.55;
    in.eventsTime = 0;
    in.autoRms = true;
    in.graph = QImage(300, 150, QImage::Format_RGB32);
    in.graph.fill(Qt::white);
    SeqReportWaveform w;
    w.title = "Sine";
    w.crcText = "23694";
    w.maxVrms = "150.00";
    w.source = "Built in";
    w.rmsFactor = 1.0;
    w.modified = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    w.comments = "reference";
    // One full sine period over 1024 samples with a peak of 100.
    for (int i = 0; i < 1024; ++i)
        w.samples.push_back(float(100 * std::sin(2 * M_PI * i / 1024)));
    in.waveforms = {w};
    return in;
}

QStringList lines(const QTextDocument& doc)
{
    QStringList out;
    // A picture sits in its block as one object replacement character. Taking it out makes a
    // picture line compare as an empty string.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out << b.text().remove(QChar::ObjectReplacementCharacter);
    return out;
}

int imageCount(const QTextDocument& doc)
{
    int n = 0;
    // Pictures are inline fragments with an image format, so each block has to be searched
    // fragment by fragment; the block text alone does not tell an image from another embedded
    // object.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                ++n;
    return n;
}

} // namespace

TEST(SeqReport, ThreePhaseSequenceWithEverySection)
{
    QTextDocument doc;
    SeqReport::build(doc, threePhaseInput());
    const QStringList l = lines(doc);
    // The nominal rows end with a tab and the segment rows do not. The empty strings matter too:
    // they are the spacing between sections and the lines that hold pictures.
    const QStringList expected{
        "Comments",
        "Line dip test",
        "",
        "Nominal Values",
        "Phase\tVolts\tWaveform\tDegrees\t",
        "A\t120.000000\t1\t0\t",
        "B\t120.000000\t1\t120\t",
        "C\t120.000000\t1\t240\t",
        "Form: 3\tCoupling: DIRECT",
        "Frequency: 60",
        "Current Limit: 10.0 Amps",
        "Current Protect: 5.0 Amps",
        "Current Protect Time: 2.5 Seconds",
        "",
        "Events",
        "Transient Type: Time",
        "Number of Events: Infinite",
        "Event Time: 0.55 Sec/Event",
        "Total Time: Infinite Sec",
        "Auto RMS: On",
        "",
        "Segment Values",
        "Seg\tFreq\tVolts A\tVolts B\tVolts C\tWave A\tWave B\tWave C\tDuration",
        "1\t60.000000\t50.000000 %\t120.000000 Vrms\t120.000000 Vrms\t2\t1\t1\t3.000000 Cyc",
        "2\t60.000000\t110.000000 Vrms\t110.000000 Vrms\t110.000000 Vrms\t1\t1\t3\t0.500000 Sec",
        "",
        "",   // the graph picture
        "",
        "Waveform #1 - Sine",
        "CRC: 23694\tMax Vrms: 150.00\tDC Offset %: 0.0000\tSource: Built in",
        "RMS Factor: 1.000000\tModified: 03/04/2026 05:06:07",
        "Comments: reference",
        "",   // the waveform picture
        "",
    };
    EXPECT_EQ(l, expected) << l.join("\n").toStdString();
    EXPECT_EQ(imageCount(doc), 2);
    // Headings are bold, the other text is not.
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(doc.begin().next().begin().fragment().charFormat().fontWeight(), QFont::Normal);
}

TEST(SeqReport, SegmentLinesSitOnTheirOwnTabStops)
{
    // Positions are in twips, 1440 to the inch. From the second stop, the three volts columns
    // together take 4500 and the three wave columns 2250.
    const auto stops = SeqReport::segmentTabStops();
    ASSERT_EQ(stops.size(), 10u);
    EXPECT_DOUBLE_EQ(stops[0], 375);
    EXPECT_NEAR(stops[1], 375 + 1153.846, 1e-3);
    EXPECT_NEAR(stops[4], 375 + 1153.846 + 4500, 1e-3);
    EXPECT_NEAR(stops[7], 375 + 1153.846 + 4500 + 2250, 1e-3);
    EXPECT_DOUBLE_EQ(stops[8], 16200);
    EXPECT_DOUBLE_EQ(stops[9], 18000);
    QTextDocument doc;
    SeqReport::build(doc, threePhaseInput());
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().startsWith("Seg\t")) {
            EXPECT_EQ(b.blockFormat().tabPositions().size(), 10);
        }
}

TEST(SeqReport, SinglePhaseWithoutSegmentsOrCurrentProtection)
{
    SeqReportInput in = threePhaseInput();
    in.kivForm = 1;
    in.hasCurrProt = false;
    in.comments.clear();
    // Keeps the heading and phase A, as a single-phase sequence has them.
    in.nominalRows.resize(2);
    // Copied before the segments are cleared, so the second half of the test differs from the
    // first only in what is set there.
    SeqReportInput withSegments = in;
    in.segments.clear();
    QTextDocument doc;
    SeqReport::build(doc, in);
    const QStringList l = lines(doc);
    EXPECT_EQ(l.mid(0, 3), (QStringList{"Comments", "", ""}));
    EXPECT_FALSE(l.contains("Events"));
    EXPECT_FALSE(l.contains("Segment Values"));
    EXPECT_FALSE(l.join("\n").contains("Current Protect"));
    // The input still carries a graph image, but without segments it is left out of the report.
    EXPECT_EQ(imageCount(doc), 1);   // the waveform only
    // A single blank line between the current limit and the waveform shows that nothing of the
    // protection, events or segment sections was written, not even their spacing.
    EXPECT_EQ(l[l.indexOf("Current Limit: 10.0 Amps") + 1], "");
    EXPECT_EQ(l[l.indexOf("Current Limit: 10.0 Amps") + 2], "Waveform #1 - Sine");

    // With segments: one volts and one waveform column.
    withSegments.eventCount = 4;
    withSegments.eventsTime = 2.2;
    withSegments.cycleBased = true;
    SeqReport::build(doc, withSegments);
    const QStringList m = lines(doc);
    // With one phase there is no letter to append, but the space before it stays in "Volts " and
    // "Wave ".
    EXPECT_TRUE(m.contains("Seg\tFreq\tVolts \tWave \tDuration"));
    EXPECT_TRUE(m.contains("1\t60.000000\t50.000000 %\t2\t3.000000 Cyc"));
    EXPECT_TRUE(m.contains("Number of Events: 4"));
    EXPECT_TRUE(m.contains("Total Time: 2.2 Sec"));
    EXPECT_TRUE(m.contains("Transient Type: Cycle"));
}

TEST(SeqReport, TimesUseAPointUnderACommaLocale)
{
    ScopedLocale de("de_DE");
    SeqReportInput in = threePhaseInput();
    // Two events of 0.55 s make the 1.1 s that is set as the events time.
    in.eventCount = 2;
    in.eventsTime = 1.1;
    QTextDocument doc;
    SeqReport::build(doc, in);
    const QStringList l = lines(doc);
    EXPECT_TRUE(l.contains("Event Time: 0.55 Sec/Event"));
    EXPECT_TRUE(l.contains("Total Time: 1.1 Sec"));
    // The RMS factor keeps the locale's sign, as the library shows numbers.
    EXPECT_TRUE(l.contains("RMS Factor: 1,000000\tModified: 03/04/2026 05:06:07") ||
                l.contains("RMS Factor: 1,000000\tModified: 03.04.2026 05:06:07"))
        << l.join("\n").toStdString();
}

TEST(SeqReport, SavedRtfReadsBackWithHeadingsTabsAndPictures)
{
    QTextDocument doc;
    SeqReport::build(doc, threePhaseInput());
    const QString path = TestEnv::freshFolder("report") + "/Dip.rtf";
    QString error;
    ASSERT_TRUE(SaveRtfFile(doc, path, &error)) << error.toStdString();
    // Loaded into a second, empty document, so whatever is found there has come through the file.
    QTextDocument back;
    ASSERT_TRUE(LoadRtfFile(&back, path, &error)) << error.toStdString();
    const QStringList l = lines(back);
    for (const char* h : {"Comments", "Nominal Values", "Events", "Segment Values", "Waveform #1 - Sine"})
        EXPECT_TRUE(l.contains(h)) << h;
    EXPECT_TRUE(l.contains("Seg\tFreq\tVolts A\tVolts B\tVolts C\tWave A\tWave B\tWave C\tDuration"));
    EXPECT_EQ(imageCount(back), 2);
    for (QTextBlock b = back.begin(); b.isValid(); b = b.next())
        if (b.text().startsWith("Seg\t")) {
            ASSERT_EQ(b.blockFormat().tabPositions().size(), 10);
            // The report's first stop of 375 twips comes back in pixels: at 96 to the inch a pixel
            // is 15 twips, so 375 / 15 = 25.
            EXPECT_NEAR(b.blockFormat().tabPositions()[0].position, 375 / 15.0, 0.1);
        }
}

TEST(SeqReport, WaveformPictureHasTheReportSize)
{
    // A waveform that is zero throughout has no height to scale by, yet the picture must still
    // come out at full size.
    std::vector<float> flat(1024, 0.f);
    const QImage img = SeqReport::waveformPicture(flat);
    // 5000 twips at 96 pixels to the inch are about 333 pixels, and 2600 about 173. The tolerance
    // of 2 leaves room for rounding to whole pixels.
    EXPECT_NEAR(img.width(), 5000 * 96 / 1440.0, 2);
    EXPECT_NEAR(img.height(), 2600 * 96 / 1440.0, 2);
}
