// The meter's data files: what a Grid file and a Graph file hold, read back.
#include "MeterDataFile.h"

#include "KivError.h"

#include <gtest/gtest.h>

namespace {

// The tag is the file's first two lines, kept together with their line break. The second field of
// its second line names the kind of file, and the third is the date that comes back as the table's
// `when`.
const QString kGridTag = "Source,Type,Date/Time\r\nKIV Volts/Amps,Grid,12/14/2026 8:30:00 PM";
const QString kGraphTag = "Source,Type,Date/Time\r\nKIV Waveform,Graph,12/14/2026 8:30:00 PM";

// Runs one read and turns a KivError into "number source: description", so a whole refusal
// compares as one string. A read that throws nothing gives an empty string, which matches no
// expected error. An exception of another type passes through to the test framework.
QString failure(const std::function<void()>& read)
{
    try {
        read();
    } catch (const KivError& e) {
        return QString::number(e.number()) + " " + e.source() + ": " + e.description();
    }
    return QString();
}

} // namespace

TEST(MeterDataFile, GridRoundTrip)
{
    const QVector<QStringList> rows{{"Function", "Phase A", "Phase B"}, {"Vrms(L-N)", "120.000", "119.5"},
                                    {"Frequency", "60.000", ""}};
    const QByteArray text = MeterData::gridText(kGridTag, rows);
    // Comparing the whole text pins the empty line between header and rows, the CRLF after the
    // last row, and the empty third cell of the Frequency row, which is written as a closing
    // comma.
    EXPECT_EQ(text, "Source,Type,Date/Time\r\nKIV Volts/Amps,Grid,12/14/2026 8:30:00 PM\r\n\r\n"
                    "Function,Phase A,Phase B\r\nVrms(L-N),120.000,119.5\r\nFrequency,60.000,\r\n");
    const MeterData::Table t = MeterData::readGrid(text);
    EXPECT_EQ(t.tag, kGridTag);
    EXPECT_EQ(t.when, "12/14/2026 8:30:00 PM");
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[0], rows[0]);
    EXPECT_EQ(t.rows[2], QStringList({"Frequency", "60.000"})) << "a final comma gives no cell";
}

TEST(MeterDataFile, GraphRoundTripAndXAxis)
{
    // The array has six trace slots, and three are filled here. The names passed below go with the
    // slots by position.
    std::array<QVector<float>, 6> traces;
    traces[0] = {0, 1.5f, -2.25f};
    traces[1] = {0.1f, 0.2f, 0.3f};
    traces[2] = {5, 6, 7};
    const QByteArray text = MeterData::graphText(kGraphTag, 500, 20, "Degrees", 360, 0.703125,
                                                 {"Volts Phase A", "Amps Phase AB", "Volts Phase B"}, traces);
    const QStringList lines = QString::fromLatin1(text).split("\r\n");
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines.mid(2, 7), QStringList({"", "Axes,Scale", "Volts,500", "Amps,20", "Degrees,360", "",
                                            "Degrees,Volts Phase A,Amps Phase AB,Volts Phase B"}));
    // Each row starts with its index times the X step: row 2 is 2 x 0.703125 = 1.40625. The float
    // 0.1f must come out as "0.1", not with the extra digits it has as a double.
    EXPECT_EQ(lines[9], "0,0,0.1,5");
    EXPECT_EQ(lines[10], "0.703125,1.5,0.2,6");
    EXPECT_EQ(lines[11], "1.40625,-2.25,0.3,7");
    const MeterData::Graph g = MeterData::readGraph(text);
    EXPECT_EQ(g.tag, kGraphTag);
    EXPECT_EQ(g.firstScale, 500);
    EXPECT_EQ(g.secondScale, 20);
    EXPECT_EQ(g.xCaption, "Degrees");
    EXPECT_EQ(g.xMax, 360);
    // No header line holds the step, so the reader has to get it back from the X column of the
    // rows.
    EXPECT_EQ(g.xStep, 0.703125);
    EXPECT_EQ(g.names, QStringList({"Volts Phase A", "Amps Phase AB", "Volts Phase B"}));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(g.traces[size_t(k)], traces[size_t(k)]) << k;
    // A slot without a column in the file is read as zeros, one for each of the three rows, and
    // not as an empty vector.
    EXPECT_EQ(g.traces[3], QVector<float>(3, 0.0f));

    // Without the X axis line: "Degrees" up to 360, the titles right after
    // the empty line. An empty trace name leaves its column out.
    std::array<QVector<float>, 6> two;
    // Slot 1 has samples but gets an empty name below, so the file carries only the columns of
    // slots 0 and 2.
    two[0] = {1, 2};
    two[1] = {9, 9};
    two[2] = {3, 4};
    QString skip = QString::fromLatin1(MeterData::graphText(kGraphTag, 5, 2, "msec", 20, 1, {"V1", "", "V3"}, two));
    skip.replace("msec,20\r\n", "");
    const MeterData::Graph h = MeterData::readGraph(skip.toLatin1());
    // The title row still begins with "msec", yet the caption is "Degrees": the caption comes from
    // the axis line, and the default applies when that line is absent.
    EXPECT_EQ(h.xCaption, "Degrees");
    EXPECT_EQ(h.xMax, 360);
    EXPECT_EQ(h.names, QStringList({"V1", "V3"}));
    // Columns are read into slots in file order, so V3, written from slot 2, comes back in slot 1.
    EXPECT_EQ(h.traces[1], (QVector<float>{3, 4}));
    // A row with an empty field ends there; a single row gives no X step.
    const MeterData::Graph one = MeterData::readGraph(
        QByteArray("Source,Type,Date/Time\r\nKIV Waveform,Graph,x\r\n\r\nAxes,Scale\r\nVolts,5\r\nAmps,2\r\n"
                   "Degrees,360\r\n\r\nDegrees,Va,Ia\r\n0,1,,3\r\n"));
    // The row "0,1,,3" gives X 0 and Va 1, then stops at the empty field. Ia is left at 0, and the
    // 3 after the gap is not taken.
    EXPECT_EQ(one.traces[0], QVector<float>{1});
    EXPECT_EQ(one.traces[1], QVector<float>{0});
    EXPECT_EQ(one.xStep, 0);
}

TEST(MeterDataFile, RefusedAndBrokenFiles)
{
    // With a step of 1 the two samples become the rows "0,1" and "1,2". The cases below edit this
    // text, and the line breaks in their search string keep the sample edit to the second row.
    const QByteArray graph = MeterData::graphText(kGraphTag, 5, 2, "Degrees", 360, 1, {"V"}, {{{1, 2}}});
    const QByteArray grid = MeterData::gridText(kGridTag, {{"a", "b"}});
    const struct {
        const char* what;
        std::function<void()> read;
        const char* error;
    } cases[] = {
        {"a Graph file read as a grid", [&] { MeterData::readGrid(graph); }, "-123 ImportGrid: Wrong file format"},
        {"a Grid file read as a graph", [&] { MeterData::readGraph(grid); }, "-123 ImportGrid: Wrong file format"},
        {"an empty header", [] { MeterData::readGrid("\r\n\r\na,b\r\n"); }, "-123 ImportGrid: Wrong file format"},
        {"another view's header", [] { MeterData::readGrid("Output Voltage Simulation\r\n\r\n1,2\r\n"); },
         "-123 ImportGrid: Wrong file format"},
        {"the type in another case", [] { MeterData::readGrid("Source,Type,Date/Time\r\nX,grid,t\r\n\r\n"); },
         "-123 ImportGrid: Wrong file format"},
        {"a sample that is no number",
         [&] { MeterData::readGraph(QByteArray(graph).replace("\r\n1,2\r\n", "\r\n1,2x\r\n")); },
         "-123 ImportMeterData: The sample \"2x\" is no number."},
        {"an axis the graph lacks", [&] { MeterData::readGraph(QByteArray(graph).replace("Amps,2", "Freq,2")); },
         "-123 ImportMeterData: Line 6 names no axis of the graph."},
        {"a file that ends in its header", [] { MeterData::readGraph("Source,Type,Date/Time\r\nK,Graph,t\r\n\r\n"); },
         "-123 ImportMeterData: The file ends at line 4."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.read), c.error) << c.what;
    EXPECT_EQ(MeterData::folderOf("/data/meter/run.csv"), "/data/meter");
    EXPECT_EQ(MeterData::folderOf("/data/Run.csv/run.csv"), "/data/Run.csv") << "the folder, never a search for the name";
}
