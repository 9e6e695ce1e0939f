#include "WaveformFile.h"

#include "KivError.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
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
    QList<float> samples(1024, 0.0f);
    samples[0] = 100.0f;
    samples[1] = -12.345f;
    samples[2] = 0.5f;
    samples[1023] = -100.0f;
    samples << 7.0f;  // beyond the 1024th: left out
    const QByteArray text = WaveformFile::exportText(samples);
    EXPECT_TRUE(text.startsWith("100.,-12.35,0.5,0.,0.,"));
    EXPECT_TRUE(text.endsWith(",0.,-100.\r\n"));
    EXPECT_EQ(text.count('\n'), 1);
    EXPECT_EQ(text.count(','), 1023);
    // And it reads back as it was written.
    const QList<float> back = WaveformFile::parse(text);
    EXPECT_EQ(back[0], 100.0f);
    EXPECT_EQ(back[1], -12.35f);
    EXPECT_EQ(back[2], 0.5f);
    EXPECT_EQ(back[1023], -100.0f);

    EXPECT_THROW(WaveformFile::exportText(QList<float>(1023, 0.0f)), KivError);
}

TEST(WaveformFile, OnlyTheFirstLineIsReadAndValuesAreRoundedToTwoDecimals)
{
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
    f.close();
    EXPECT_THROW(WaveformFile::exportFile(QList<float>(100, 2.0f), path), KivError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

namespace {
WaveformFile::Record record(int n)
{
    WaveformFile::Record r;
    for (int i = 0; i < 1024; ++i)
        r.samples << float(std::round((100.0 - n) * std::sin(i * 2 * M_PI * n / 1024.0) * 100.0) / 100.0);
    r.title = QString("Wave %1").arg(n);
    r.comments = QString("Comment %1").arg(n);
    r.source = QString("Source %1").arg(n);
    r.date = QDateTime(QDate(2026, 3, n), QTime(5, 6, 7));
    return r;
}
void expectEqual(const WaveformFile::Record& a, const WaveformFile::Record& b, int n)
{
    ASSERT_EQ(a.samples.size(), b.samples.size()) << n;
    for (qsizetype i = 0; i < a.samples.size(); ++i)
        if (a.samples[i] != b.samples[i]) {
            ADD_FAILURE() << "waveform " << n << " sample " << i << ": " << a.samples[i] << " != " << b.samples[i];
            break;
        }
    EXPECT_EQ(a.title, b.title) << n;
    EXPECT_EQ(a.comments, b.comments) << n;
    EXPECT_EQ(a.source, b.source) << n;
    EXPECT_EQ(a.date, b.date) << n;
}
} // namespace

// A waveform written to a data file and read back is the same, sample for
// sample and text for text, in a "," locale too.
TEST(WaveformFile, DataFileRoundTripsWithItsTexts)
{
    for (const char* locale : {"C", "de_DE"}) {
        ScopedLocale l(QString::fromLatin1(locale));
        const WaveformFile::Record r = record(3);
        const QByteArray text = WaveformFile::dataFileText(r);
        EXPECT_FALSE(text.contains(';'));
        const QStringList lines = QString::fromLatin1(text).split("\r\n");
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "Wave 3");
        EXPECT_EQ(lines[3], "Comment 3");
        EXPECT_EQ(lines[4], "Source 3");
        expectEqual(WaveformFile::readDataFile(text, "x.wfd", QDateTime()), r, 3);
    }
}

// Texts that hold a TAB or a line break are written as one field of one line.
TEST(WaveformFile, TabsAndLineBreaksInTextsAreWrittenAsBlanks)
{
    WaveformFile::Record r = record(1);
    r.title = "A\tB";
    r.comments = "one\r\ntwo";
    r.source = "s\nt";
    const WaveformFile::Record back = WaveformFile::readDataFile(WaveformFile::dataFileText(r), "x.wfd", QDateTime());
    EXPECT_EQ(back.title, "A B");
    EXPECT_EQ(back.comments, "one  two");
    EXPECT_EQ(back.source, "s t");
    EXPECT_EQ(back.date, r.date);

    const QList<WaveformFile::Record> lib = WaveformFile::readLibraryFile(WaveformFile::libraryFileText({r, record(2)}),
                                                                          "l.wfl", QDateTime());
    ASSERT_EQ(lib.size(), 2);
    EXPECT_EQ(lib[0].title, "A B");
    EXPECT_EQ(lib[0].comments, "one  two");
    EXPECT_EQ(lib[1].title, "Wave 2");
}

// A data file of the samples alone takes its texts from the file.
TEST(WaveformFile, ADataFileWithoutTextsTakesTheFilesNameAndTime)
{
    const QDateTime modified(QDate(2025, 12, 1), QTime(8, 0, 0));
    const QByteArray samplesOnly = WaveformFile::exportText(record(2).samples);
    const WaveformFile::Record r = WaveformFile::readDataFile(samplesOnly, "Sag.wfd", modified);
    EXPECT_EQ(r.title, "Sag");
    EXPECT_EQ(r.source, "Sag.wfd");
    EXPECT_EQ(r.comments, "");
    EXPECT_EQ(r.date, modified);
    // An empty source line is kept; a line 6 that is no date keeps the time.
    const WaveformFile::Record s =
        WaveformFile::readDataFile(samplesOnly + "\r\nT\r\nC\r\n\r\nnot a date\r\n", "Sag.wfd", modified);
    EXPECT_EQ(s.title, "T");
    EXPECT_EQ(s.source, "");
    EXPECT_EQ(s.date, modified);
}

// A library of 16 waveforms round-trips; a library file is read for at
// most 22 columns and exactly 1024 data lines.
TEST(WaveformFile, LibraryFiles)
{
    QList<WaveformFile::Record> sixteen;
    for (int n = 1; n <= 16; ++n)
        sixteen << record(n);
    const QByteArray text = WaveformFile::libraryFileText(sixteen);
    EXPECT_EQ(text.count('\n'), 1024 + 1 + 4);
    const QList<WaveformFile::Record> back = WaveformFile::readLibraryFile(text, "lib.wfl", QDateTime());
    ASSERT_EQ(back.size(), 16);
    for (int n = 1; n <= 16; ++n)
        expectEqual(back[n - 1], sixteen[n - 1], n);

    QList<WaveformFile::Record> many;
    for (int n = 1; n <= 23; ++n)
        many << record(n % 16 + 1);
    EXPECT_EQ(WaveformFile::readLibraryFile(WaveformFile::libraryFileText(many), "m.wfl", QDateTime()).size(), 22);

    // Without the text lines: the defaults.
    const QDateTime modified(QDate(2025, 1, 2), QTime(3, 4, 5));
    const qsizetype dataEnd = text.indexOf("\r\n\r\n") + 2;
    const QList<WaveformFile::Record> bare = WaveformFile::readLibraryFile(text.left(dataEnd), "lib.wfl", modified);
    ASSERT_EQ(bare.size(), 16);
    EXPECT_EQ(bare[4].title, "");
    EXPECT_EQ(bare[4].source, "lib.wfl");
    EXPECT_EQ(bare[4].date, modified);

    // 1023 data lines: the count error.
    const qsizetype lastLine = text.left(dataEnd - 2).lastIndexOf("\r\n") + 2;
    try {
        WaveformFile::readLibraryFile(text.left(lastLine), "short.wfl", QDateTime());
        ADD_FAILURE() << "read";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), -123);
        EXPECT_EQ(e.description(), "Wrong number of fields (1023)");
    }
}
