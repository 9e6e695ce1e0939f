// The plug-ins' shared text routines and their harmonic text file.

#include "PluginText.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace PluginText;

namespace {

// Positions count from 1 and NextField moves the one passed in past the delimiter. In "1,2,3" the
// calls go 1, 3, 5 and stop at 6, one past the end. There, and at 0 or below, the field is empty
// and the position stays put.
TEST(PluginText, FieldsOfDelimitedLines)
{
    // The literal is split because \x01b would be read as the single character 0x1B. Control
    // characters turn into spaces and the ends are trimmed.
    EXPECT_EQ(CleanField(QStringLiteral("\t a\x01" "b \r")), QStringLiteral("a b"));
    struct Case {
        const char* line;
        int position;
        const char* field;
        int next;
    };
    const Case cases[] = {
        {"1,2,3", 1, "1", 3},          {"1,2,3", 3, "2", 5},          {"1,2,3", 5, "3", 6},
        {"1,2,3", 6, "", 6},           {"a\tb,c", 1, "a\tb", 5},       {"a\tb", 1, "a", 3},
        {" x , y", 1, "x", 5},         {"1,2", 0, "", 0},             {"1,2", -3, "", -3},
    };
    for (const Case& c : cases) {
        int pos = c.position;
        // A tab separates only when the line has no comma. In "a\tb,c" it stays inside the field
        // and is cleaned to a space, so the expected text gets the same treatment.
        EXPECT_EQ(NextField(QString::fromLatin1(c.line), pos), QString::fromLatin1(c.field).replace("\t", " ").trimmed())
            << c.line << " @" << c.position;
        EXPECT_EQ(pos, c.next) << c.line << " @" << c.position;
    }
    EXPECT_EQ(CommaToDot(QStringLiteral("1,5")), QStringLiteral("1.5"));
}

TEST(PluginText, HarmonicFilesWriteAndReadBack)
{
    Harmonics h;
    h.magnitude[0] = 7;   // harmonic 0 is written as zeros
    h.magnitude[1] = 100;
    h.phase[1] = 12.5f;
    h.magnitude[2] = 12.3456f;
    h.magnitude[3] = 50;
    h.phase[3] = -90;
    const QString comma = HarmonicFileText(h, false);
    const QStringList lines = comma.split(QStringLiteral("\r\n"));
    // Harmonics 0 to 49 give 50 lines; the 51st piece is the empty text after the last \r\n.
    ASSERT_EQ(lines.size(), 51);
    EXPECT_EQ(lines[0], QStringLiteral("0,0.0,0"));
    EXPECT_EQ(lines[1], QStringLiteral("1,1.0,12.5"));
    // Magnitudes are percentages in memory and fractions with up to four decimals in the file:
    // 12.3456 becomes 0.1235 and reads back as 12.35.
    EXPECT_EQ(lines[2], QStringLiteral("2,0.1235,0"));
    EXPECT_EQ(lines[3], QStringLiteral("3,0.5,-90"));
    EXPECT_TRUE(HarmonicFileText(h, true).startsWith(QStringLiteral("0\t0.0\t0\r\n1\t1.0\t12.5\r\n")));

    Harmonics back;
    EXPECT_EQ(ReadHarmonicFile(HarmonicFileText(h, true), back), 0);
    EXPECT_FLOAT_EQ(back.magnitude[1], 100.0f);
    EXPECT_FLOAT_EQ(back.phase[1], 12.5f);
    EXPECT_FLOAT_EQ(back.magnitude[2], 12.35f);
    EXPECT_FLOAT_EQ(back.phase[3], -90.0f);
    EXPECT_FLOAT_EQ(back.magnitude[0], 0.0f);

    // A heading is skipped, numbers outside 0..49 too, 3.6 is harmonic 4, a
    // magnitude that is no number skips its line, a phase that is no number
    // leaves the phase.
    Harmonics r;
    // Skipped lines are no error: the result is still 0.
    EXPECT_EQ(ReadHarmonicFile(QStringLiteral("[Harm#, Magnitude, Phase]\r\n50,1.0,0\r\n-1,1.0,0\r\n3.6,0.25,45\r\n"
                                              "5,x,30\r\n6,0.1,y\r\n"),
                               r),
              0);
    EXPECT_FLOAT_EQ(r.magnitude[4], 25.0f);
    EXPECT_FLOAT_EQ(r.phase[4], 45.0f);
    EXPECT_FLOAT_EQ(r.magnitude[5], 0.0f);
    EXPECT_FLOAT_EQ(r.phase[5], 0.0f);
    EXPECT_FLOAT_EQ(r.magnitude[6], 10.0f);
    EXPECT_FLOAT_EQ(r.phase[6], 0.0f);
    // A blank line in the middle ends the reading with -100.
    Harmonics b;
    EXPECT_EQ(ReadHarmonicFile(QStringLiteral("1,1.0,0\r\n\r\n2,0.5,0\r\n"), b), -100);
    // What was read before the blank line is kept, so a caller that gets -100 holds partly filled
    // harmonics.
    EXPECT_FLOAT_EQ(b.magnitude[1], 100.0f);
    EXPECT_FLOAT_EQ(b.magnitude[2], 0.0f);
}

} // namespace
