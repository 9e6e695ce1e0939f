/*
 * Writes waveforms of 1024 samples as one line of text, reads them back, and checks what is
 * refused on the way. line builds input of a chosen length, and refusal runs parse and hands back
 * the error's description for comparison. The file test exports twice to one path, first with good
 * samples and then with too few, to show that a failure leaves the first file alone.
 */
#include "WaveformFile.h"

#include "KivError.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// A first line of `count` values, each `value`, joined by ",".
QByteArray line(int count, const QByteArray& value = "1.5")
{
    QByteArrayList values;
    for (int i = 0; i < count; ++i)
        values << value;
    return values.join(',');
}

// Gives a null string when parse accepts the text, so a case that should have been refused fails
// its comparison with the expected message. The error's number and source are checked here for
// every refusal.
QString refusal(const QByteArray& text)
{
    try {
        WaveformFile::parse(text);
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), -123);
        EXPECT_EQ(e.source(), "Waveform Import");
        return e.description();
    }
    return QString();
}
} // namespace

TEST(WaveformFile, ExportWritesTwoDecimalsWithTheirPointAndOneLine)
{
    // Starts with one sample too many after the append below, so the export has to cut at 1024 and
    // end with the -100.
    QList<float> samples(1024, 0.0f);
    samples[0] = 100.0f;
    samples[1] = -12.345f;
    samples[2] = 0.5f;
    samples[1023] = -100.0f;
    samples << 7.0f;  // beyond the 1024th: left out
    const QByteArray text = WaveformFile::exportText(samples);
    // Whole numbers keep a bare point ("100.", "0."), trailing zeros are dropped ("0.5"), and
    // -12.345 is rounded to two places.
    EXPECT_TRUE(text.startsWith("100.,-12.35,0.5,0.,0.,"));
    EXPECT_TRUE(text.endsWith(",0.,-100.\r\n"));
    EXPECT_EQ(text.count('\n'), 1);
    // 1024 values need 1023 commas, so the extra sample would show up here.
    EXPECT_EQ(text.count(','), 1023);
    // And it reads back as it was written.
    const QList<float> back = WaveformFile::parse(text);
    EXPECT_EQ(back[0], 100.0f);
    EXPECT_EQ(back[1], -12.35f);
    EXPECT_EQ(back[2], 0.5f);
    EXPECT_EQ(back[1023], -100.0f);

    // Extra samples are cut off, but a missing one is an error.
    EXPECT_THROW(WaveformFile::exportText(QList<float>(1023, 0.0f)), KivError);
}

TEST(WaveformFile, OnlyTheFirstLineIsReadAndValuesAreRoundedToTwoDecimals)
{
    // One value, 1022 from line and one more make the 1024 that parse needs. The commas in the
    // third line must not add to that count.
    const QByteArray text = "1.234," + line(1022) + ",-3.456\r\nSine\r\nA comment, with commas\r\n";
    const QList<float> samples = WaveformFile::parse(text);
    ASSERT_EQ(samples.size(), 1024);
    EXPECT_EQ(samples[0], 1.23f);
    EXPECT_EQ(samples[1], 1.5f);
    EXPECT_EQ(samples[1023], -3.46f);
    // Blanks and control characters around a value are no part of it; a bare
    // LF also ends the line.
    EXPECT_EQ(WaveformFile::parse(" \t2 ," + line(1023) + "\nx").value(0), 2.0f);
    // An empty field ends the values: what follows it is not read.
    EXPECT_EQ(WaveformFile::parse(line(1024) + ",,junk").size(), 1024);
}

TEST(WaveformFile, AFileThatIsNotTheWholeWaveformOrHoldsBadValuesIsRefused)
{
    // Positions in the messages count from 1: five good values before "nan" make it value 6. The
    // range applies to the rounded value, so 100.01 is refused while 100.004, checked after the
    // loop, reads as 100.
    struct Case {
        const char* name;
        QByteArray text;
        const char* message;  // the start of the description
    } cases[] = {
        {"short", line(1023), "Wrong number of fields (1023)"},
        {"empty field early", line(10) + ",," + line(1014), "Wrong number of fields (10)"},
        {"empty file", "", "Wrong number of fields (0)"},
        {"second line holds the rest", line(1000) + "\r\n" + line(24), "Wrong number of fields (1000)"},
        {"one too many", line(1025), "Subscript out of range"},
        {"a word", "abc," + line(1023), "Type mismatch: value 1 (\"abc\")"},
        {"not a number", line(5) + ",nan," + line(1018), "Type mismatch: value 6"},
        {"infinity", line(5) + ",inf," + line(1018), "Type mismatch: value 6"},
        {"hexadecimal", "&H10," + line(1023), "Type mismatch: value 1"},
        {"group sign", "1;5," + line(1023), "Type mismatch: value 1"},
        {"above the range", line(3) + ",100.01," + line(1020), "Value 4 (100.01) lies outside -100 to 100."},
        {"below the range", line(3) + ",-250," + line(1020), "Value 4 (-250) lies outside -100 to 100."},
        {"huge", "1e300," + line(1023), "Value 1 (1e300) lies outside"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(refusal(c.text).startsWith(c.message)) << c.name << ": " << refusal(c.text).toStdString();
    // The ends of the range themselves are waveform values.
    EXPECT_EQ(WaveformFile::parse("-100,100.004," + line(1022)).value(1), 100.0f);
}

TEST(WaveformFile, AFailedExportLeavesTheOldFileAsItWas)
{
    const QString path = TestEnv::freshFolder("wfd") + "/old.wfd";
    WaveformFile::exportFile(QList<float>(1024, 1.0f), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed before the second export, so that no open handle of the test can stand in the way of
    // replacing the file.
    f.close();
    // 100 samples are too few, so the export throws, and the bytes must equal those read before.
    EXPECT_THROW(WaveformFile::exportFile(QList<float>(100, 2.0f), path), KivError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}
