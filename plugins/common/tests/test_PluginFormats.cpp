// The outside waveform formats: the files each writer makes, what each
// reader makes of written and hand-made files (headers, channels, files
// that end early or claim more than they hold), and the waveform the
// preview takes between its cursors.

#include "PluginFormats.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>

using namespace PluginFormats;

namespace {

// One full sine cycle over 1024 samples, peaking at 100 (sample 256). Each value is rounded to two
// decimals so that its text parses back to exactly the same float; WrittenFilesReadBack compares
// with plain equality and depends on this.
std::vector<float> sineWave()
{
    std::vector<float> w(1024);
    for (int i = 0; i < 1024; ++i)
        w[size_t(i)] = std::round(100.0f * std::sin(float(i) * 6.283185307f / 1024.0f) * 100.0f) / 100.0f;
    return w;
}

// Turns a literal into lines with the same splitLines the readers' input goes through, so the
// hand-made tables can use bare \n line ends.
QStringList linesOf(const char* text)
{
    return splitLines(QString::fromLatin1(text));
}

// A fixed time keeps the written headers repeatable. Month, day, minute and second have one digit
// each, which makes missing zero padding show up. It holds no milliseconds, so the .24 expected in
// the Ambrel time is added by the writer.
const QDateTime kWhen(QDate(2008, 3, 3), QTime(14, 5, 9));

} // namespace

TEST(PluginFormats, TypesVersionsAndSources)
{
    struct Case {
        Format f;
        const char* version;
        const char* source;
        const char* type1;
        const char* type2;
    };
    const Case cases[] = {
        {Format::Generic, "1.2", "Generic v1.2 Plugin", "Generic Waveform v1.2 (*.csv)|*.csv", ""},
        {Format::Ambrel, "1.2", "Ambrel v1.2 Plugin", "Ambrel v1.2 (*.csv)|*.csv", ""},
        {Format::Tessor, "1.1", "Tessor v1.1 Plugin", "Tessor v1.1 (*.txt)|*.txt", "Tessor v1.1 (*.csv)|*.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(version(c.f), QLatin1String(c.version));
        EXPECT_EQ(sourceText(c.f), QLatin1String(c.source));
        EXPECT_EQ(fileFilter(c.f, 1), QLatin1String(c.type1));
        EXPECT_EQ(fileFilter(c.f, 2), QLatin1String(c.type2));
        // Types count from 1. 0 and 3 lie just outside the two possible types and must give an
        // empty filter for every format.
        EXPECT_EQ(fileFilter(c.f, 0), QString());
        EXPECT_EQ(fileFilter(c.f, 3), QString());
    }
}

TEST(PluginFormats, WrittenFilesLineByLine)
{
    // Three samples are replaced by values whose text is easy to predict. 12.345678 has more
    // digits than the writer keeps: it comes out as 12.34568, seven significant digits.
    std::vector<float> w = sineWave();
    w[0] = 1.5f;
    w[1] = -0.25f;
    w[1023] = 12.345678f;
    const QStringList generic = splitLines(genericText(w));
    // The text ends with a line end, yet 1024 lines come back: splitLines gives no extra empty
    // line for the last \r\n. The sample count of a file without a header rests on this.
    ASSERT_EQ(generic.size(), 1024);
    EXPECT_EQ(generic[0], QStringLiteral("0,1.5"));
    EXPECT_EQ(generic[1], QStringLiteral("0.0002,-0.25"));
    // The time column steps by 0.0002 per sample, so sample 1023 stands at 1023 * 0.0002 = 0.2046.
    EXPECT_EQ(generic[1023], QStringLiteral("0.2046,12.34568"));
    EXPECT_TRUE(genericText(w).endsWith(QStringLiteral("\r\n")));

    const QStringList ambrel = splitLines(ambrelText(w, QStringLiteral("note"), kWhen));
    ASSERT_EQ(ambrel.size(), 17 + 1024);
    EXPECT_EQ(ambrel[0], QStringLiteral("\"Header Size\"           ,16"));
    EXPECT_EQ(ambrel[2], QStringLiteral("\"Comment\"               ,\"note\""));
    EXPECT_EQ(ambrel[5], QStringLiteral("\"BlockSize\"             ,1024"));
    EXPECT_EQ(ambrel[14], QStringLiteral("\"Date\"                  ,\"2008/03/03\""));
    EXPECT_EQ(ambrel[15], QStringLiteral("\"Time\"                  ,\"14:05:09.24\""));
    EXPECT_EQ(ambrel[16], QString());
    // The time field before the first comma stays empty and a comma closes the line, so the sample
    // is the second field.
    EXPECT_EQ(ambrel[17], QStringLiteral(",1.5,"));

    // Another date than kWhen, to show that this format leaves the day unpadded (5-Mar) but pads
    // the hour (09).
    const QStringList tessor = splitLines(tessorText(w, QDateTime(QDate(2008, 3, 5), QTime(9, 7, 3))));
    ASSERT_EQ(tessor.size(), 5 + 1024);
    EXPECT_EQ(tessor[0], QStringLiteral("TESSORQX508,13288,Waveform"));
    EXPECT_EQ(tessor[1], QStringLiteral("Segments,1,SegmentSize,1024"));
    EXPECT_EQ(tessor[2], QStringLiteral("Segment,TrigTime,TimeSinceSegment1"));
    EXPECT_EQ(tessor[3], QStringLiteral("#1,5-Mar-2008 09:07:03,0"));
    EXPECT_EQ(tessor[4], QStringLiteral("Time,Ampl"));
    EXPECT_EQ(tessor[6], QStringLiteral("0.0002,-0.25"));
}

TEST(PluginFormats, WrittenFilesReadBack)
{
    const std::vector<float> w = sineWave();
    struct Case {
        Format f;
        QString text;
        QStringList channels;
        int firstChannel;
        QString comments;
    };
    // Generic files list both columns as channels and suggest index 1, as column 0 holds the
    // times. An Ambrel file written without a comment reports RQ5200 instead, and quotes inside a
    // comment must survive the round trip. For Tessor the first line of the file serves as the
    // comment.
    const Case cases[] = {
        {Format::Generic, genericText(w), {"0", "1"}, 1, QString()},
        {Format::Ambrel, ambrelText(w, QString(), kWhen), {"CH1"}, 0, QStringLiteral("RQ5200")},
        {Format::Ambrel, ambrelText(w, QStringLiteral("Run 4, \"hot\" phase"), kWhen), {"CH1"}, 0,
         QStringLiteral("Run 4, \"hot\" phase")},
        // A comment of several lines keeps the header in its place.
        {Format::Ambrel, ambrelText(w, QStringLiteral("two\r\nlines\nhere"), kWhen), {"CH1"}, 0,
         QStringLiteral("two lines here")},
        {Format::Tessor, tessorText(w, kWhen), {"1"}, 0, QStringLiteral("TESSORQX508,13288,Waveform")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        const QStringList lines = splitLines(c.text);
        const std::optional<Layout> l = readLayout(c.f, lines);
        // Must stay an ASSERT: the lines below dereference the layout.
        ASSERT_TRUE(l.has_value());
        EXPECT_EQ(l->pointCount, 1024);
        EXPECT_EQ(l->channels, c.channels);
        EXPECT_EQ(l->firstChannel, c.firstChannel);
        EXPECT_EQ(l->comments, c.comments);
        const std::optional<std::vector<float>> s = readChannel(c.f, lines, *l, c.firstChannel);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(*s, w);
        // The whole span between cursors 0 and 1023 gives the waveform back.
        const std::vector<float> taken = takeWaveform(*s, 0, 1023);
        // Only near equality is asked here, since takeWaveform scales to a peak of 100 and rounds
        // again. The sine already peaks at 100, so the scale is about 1.
        for (size_t i = 0; i < w.size(); ++i)
            ASSERT_NEAR(taken[i], w[i], 0.01) << i;
    }
}

// Each row goes through readLayout and then readChannel, because a file can fail at either step: a
// bad header gives no layout, while missing or unreadable samples still give a layout and fail
// only when the channel is read.
TEST(PluginFormats, HandMadeFiles)
{
    struct Case {
        const char* what;
        Format f;
        const char* text;
        bool recognised;
        int pointCount;
        QStringList channels;
        int channel;                 // the one read
        std::vector<float> samples;  // empty: the read fails
    };
    // In the Ambrel rows the samples start after eight lines although Header Size says 16, so the
    // reader cannot rely on that number. In the three-segment Tessor row each segment has 2
    // samples, so channel index 1 skips 1 * 2 lines and reads 3 and 4. 1E39 fails because a float
    // ends near 3.4E38.
    const Case cases[] = {
        {"header line, time and value", Format::Generic, "Time,Volts\n0,1.5\n0.0002,-2\n", true, 2, {"0", "1"}, 1,
         {1.5f, -2.0f}},
        {"one numeric column", Format::Generic, "4\n5\n", true, 2, {"0"}, 0, {4.0f, 5.0f}},
        {"tab or comma: the comma is looked for first", Format::Generic, "1\t2,3\n", true, 1, {"0", "1"}, 1, {3.0f}},
        {"two tab fields", Format::Generic, "1\t2\n", true, 1, {"0", "1"}, 1, {2.0f}},
        {"a trailing blank line reads as 0", Format::Generic, "1,2\n3,4\n\n", true, 3, {"0", "1"}, 1,
         {2.0f, 4.0f, 0.0f}},
        {"a word inside the data reads as 0", Format::Generic, "1,2\n3,x\n", true, 2, {"0", "1"}, 1, {2.0f, 0.0f}},
        {"no numeric line: N = 1 and the read fails", Format::Generic, "a,b\nc,d\n", true, 1, {"0", "1"}, 0, {}},
        {"a number beyond the single range cannot be read", Format::Generic, "1\n1E39\n", true, 2, {"0"}, 0, {}},
        {"empty file", Format::Generic, "", false, 0, {}, 0, {}},
        {"two traces, the second", Format::Ambrel,
         "\"Header Size\",16\n\"Model Name\",\"M\"\n\"Comment\",\"\"\n\"BlockNumber\",1\n\"TraceName\",\"A\",\"B\"\n"
         "\"BlockSize\",2\n\"Time\",\"x\"\n\n,1,2,\n,3,4,\n",
         true, 2, {"A", "B"}, 1, {2.0f, 4.0f}},
        {"line 6 is BlockNumber", Format::Ambrel,
         "\"Header Size\",16\n\"Model Name\",\"M\"\n\"Comment\",\"\"\n\"BlockNumber\",1\n\"TraceName\",\"A\"\n"
         "\"BlockNumber\",2\n",
         false, 0, {}, 0, {}},
        {"no sample in a block is no file", Format::Ambrel,
         "\"Header Size\",16\n\"Model Name\",\"M\"\n\"Comment\",\"\"\n\"BlockNumber\",1\n\"TraceName\",\"A\"\n"
         "\"BlockSize\",0\n",
         false, 0, {}, 0, {}},
        {"a huge block is not sized: the read fails", Format::Ambrel,
         "\"Header Size\",16\n\"Model Name\",\"M\"\n\"Comment\",\"\"\n\"BlockNumber\",1\n\"TraceName\",\"A\"\n"
         "\"BlockSize\",2000000000\n\"Time\",\"x\"\n\n,1,\n",
         true, 2000000000, {"A"}, 0, {}},
        {"a file that ends early", Format::Ambrel,
         "\"Header Size\",16\n\"Model Name\",\"M\"\n\"Comment\",\"\"\n\"BlockNumber\",1\n\"TraceName\",\"A\"\n"
         "\"BlockSize\",3\n\"Time\",\"x\"\n\n,1,\n,2,\n",
         true, 3, {"A"}, 0, {}},
        {"a sample that is no number", Format::Ambrel,
         "\"Header Size\",16\n\"Model Name\",\"M\"\n\"Comment\",\"\"\n\"BlockNumber\",1\n\"TraceName\",\"A\"\n"
         "\"BlockSize\",2\n\"Time\",\"x\"\n\n,1,\n,q,\n",
         true, 2, {"A"}, 0, {}},
        {"segment 2 of 3", Format::Tessor,
         "c\nSegments,3,SegmentSize,2\nx\nTime,Ampl\n0,1\n0,2\n0,3\n0,4\n0,5\n0,6\n", true, 2, {"1", "2", "3"}, 1,
         {3.0f, 4.0f}},
        {"SegmentSize written Size", Format::Tessor, "c\nSegments,2,Size,2\nTime,Ampl\n0,1\n", false, 0, {}, 0, {}},
        {"segment count beyond 16 bits", Format::Tessor, "c\nSegments,40000,SegmentSize,2\n", false, 0, {}, 0, {}},
        {"a huge segment past the end", Format::Tessor, "c\nSegments,32767,SegmentSize,2147483647\nTime\n0,1\n", true,
         2147483647, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines = linesOf(c.text);
        const std::optional<Layout> l = readLayout(c.f, lines);
        ASSERT_EQ(l.has_value(), c.recognised);
        // For refused files the remaining columns of the row are only fillers and are not
        // compared.
        if (!l)
            continue;
        EXPECT_EQ(l->pointCount, c.pointCount);
        if (!c.channels.isEmpty()) {
            EXPECT_EQ(l->channels, c.channels);
        }
        // A recognised row without a channel list reads its last channel. With 32767 segments that
        // is index 32766, whose first sample would be number 32766 * 2147483647, about 7E13. That
        // does not fit in 32 bits, and the read must fail rather than wrap round to a line that
        // exists.
        const int channel = c.channels.isEmpty() ? int(l->channels.size()) - 1 : c.channel;
        const std::optional<std::vector<float>> s = readChannel(c.f, lines, *l, channel);
        // A failed read becomes an empty vector in the comparison, so it is reported as a mismatch
        // instead of dereferencing nothing.
        if (c.samples.empty())
            EXPECT_FALSE(s.has_value());
        else
            EXPECT_EQ(s.value_or(std::vector<float>{}), c.samples);
    }
    // A header of two words over 1024 lines of two numbers.
    QString text = QStringLiteral("Time,Value\r\n");
    for (int i = 0; i < 1024; ++i)
        text += QStringLiteral("%1,%2\r\n").arg(i).arg(i % 7);
    const std::optional<Layout> l = readLayout(Format::Generic, splitLines(text));
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->headerLines, 1);
    EXPECT_EQ(l->pointCount, 1024);
    EXPECT_EQ(l->firstChannel, 1);
    // The channel name is put in differently per format: Generic and Tessor prefix the number with
    // a word, Ambrel uses the trace name as it is.
    EXPECT_EQ(channelError(Format::Generic, "1"), QStringLiteral("The waveform data in Channel 1 cannot be read."));
    EXPECT_EQ(channelError(Format::Ambrel, "CH1"), QStringLiteral("The waveform data in CH1 cannot be read."));
    EXPECT_EQ(channelError(Format::Tessor, "2"), QStringLiteral("The waveform data in Segment 2 cannot be read."));
}

TEST(PluginFormats, TheSpanBetweenTheCursorsBecomesTheWaveform)
{
    // One sample: 1024 copies at 100 %, -100 % or 0.
    for (float v : {3.5f, -0.2f, 0.0f}) {
        const std::vector<float> out = takeWaveform({v}, 0, 0);
        // A sample is scaled by its own size, so only its sign is left. Zero has no peak to divide
        // by and must stay 0.
        const float expected = v > 0 ? 100.0f : v < 0 ? -100.0f : 0.0f;
        for (float o : out)
            ASSERT_EQ(o, expected);
    }
    // 2048 samples between 0 and 2047: every second one.
    std::vector<float> ramp(2048);
    for (int i = 0; i < 2048; ++i)
        ramp[size_t(i)] = float(i) - 1000.0f;
    // The cursors are given in reverse, and the result must still run forwards. Output i is ramp[2
    // * i], so the last one taken is ramp[2046] = 1046. The peak is sought among the taken
    // samples, hence the divisor 10.46 and not 10.47; output 0 is -1000 / 10.46, about -95.6.
    const std::vector<float> every2 = takeWaveform(ramp, 2047, 0);
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(every2[size_t(i)], (float(2 * i) - 1000.0f) / 10.46f, 0.006) << i;
    // Cursors 10 and 10: all alike.
    for (float o : takeWaveform(ramp, 10, 10))
        ASSERT_EQ(o, -100.0f);
    // Two decimals.
    const std::vector<float> thirds = takeWaveform({1.0f, 3.0f}, 0, 1);
    // 1 against a peak of 3 is 33.333..., kept as 33.33.
    EXPECT_FLOAT_EQ(thirds[0], 33.33f);
    EXPECT_FLOAT_EQ(thirds[1023], 100.0f);

    // typed is the text of a cursor box, last the value to fall back on when it is no number, and
    // n the sample count, which limits the result to 0..n - 1.
    struct Box {
        const char* typed;
        int last;
        int n;
        int value;
    };
    // 1E12 does not fit in an int and must still end at 499, so the limit has to be applied before
    // the number is narrowed.
    const Box boxes[] = {{"99999", 5, 500, 499}, {"abc", 5, 500, 5}, {"-7", 5, 500, 0},
                         {"12.5", 5, 500, 12}, {"1E12", 5, 500, 499}, {"", 7, 500, 7}};
    for (const Box& b : boxes)
        EXPECT_EQ(cursorValue(QString::fromLatin1(b.typed), b.last, b.n), b.value) << b.typed;
}
