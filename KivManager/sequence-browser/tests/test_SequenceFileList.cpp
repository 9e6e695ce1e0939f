// The browser's file list, its links to programs and the rows of the
// programs grid, without a window: files on disk as the sequence store
// writes them (the fields the list reads), a controller's program list as
// text.

#include "AppSettings.h"
#include "Database.h"
#include "KivError.h"
#include "ProgramsGrid.h"
#include "SequenceFileList.h"
#include "TestEnv.h"
#include "WaveformPlacement.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct StoredSequence {
    int crc = 100;
    int form = 1;
    QString coupl = QStringLiteral("DIRECT");
    int segs = 2;
    QString firstTseg = QStringLiteral("0.5");
    QString comments = QStringLiteral("  a ramp  ");
};

// A sequence file holding what the list reads of it.
void writeFile(const QString& path, const StoredSequence& f = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    Database db = Database::create(path);
    FieldList program;
    for (const char* n : {"Program", "CRC", "Comments", "FORM", "VOLT1", "VOLT2", "VOLT3", "COUPL", "FREQ",
                          "Number of Segments"})
        program << FieldDef(QString::fromLatin1(n));
    db.createTable("Program", program);
    db.appendRows("Program", {"Program", "CRC", "Comments", "FORM", "VOLT1", "VOLT2", "VOLT3", "COUPL", "FREQ",
                              "Number of Segments"},
                  {{"1", QString::number(f.crc), f.comments, QString::number(f.form), "120", "121.25", "119.96",
                    f.coupl, "60", QString::number(f.segs)}});
    db.createTable("Segment", {FieldDef("Program"), FieldDef("SEG"), FieldDef("TSEG")});
    // Stored out of order: the first segment is the lowest SEG.
    db.appendRows("Segment", {"Program", "SEG", "TSEG"}, {{"1", "2", "7"}, {"1", "1", f.firstTseg}});
    db.close();
}

QStringList names(const SequenceFileList& list)
{
    QStringList out;
    for (const SequenceFileEntry& e : list.entries())
        out << QDir(TestEnv::root()).relativeFilePath(e.FilePath);
    return out;
}

} // namespace

// Entries sort by folder, then by name, letter case ignored; an added file
// goes to its place. The rebuild leaves out the test steps' folder and
// files that are no sequence database; adding a test step's file directly
// still works (the test sequence windows do that).
TEST(SequenceFileList, RebuildsInFolderAndNameOrderWithoutTheTestSteps)
{
    const QString root = TestEnv::freshFolder("list-order");
    for (const char* n : {"a.fm1", "c.fm3", "B.fm2", "Sub/z.fm1", "Test Steps/Step1.fm1", "Test Steps/In/Step2.fm1"})
        writeFile(root + "/" + n);
    QFile junk(root + "/notes.fmt");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    SequenceFileList list;
    list.setTestStepsFolder(root + "/Test Steps");
    list.RebuildFileList(root);
    const QString r = QDir(TestEnv::root()).relativeFilePath(root) + "/";
    EXPECT_EQ(names(list), QStringList({r + "a.fm1", r + "B.fm2", r + "c.fm3", r + "Sub/z.fm1"}));
    for (const SequenceFileEntry& e : list.entries())
        EXPECT_EQ(e.LinkedProgram, -1);

    writeFile(root + "/b.fm1");
    EXPECT_EQ(list.FileListAddItem(root + "/b.fm1"), 1);
    EXPECT_EQ(list.at(2).FileName, "B.fm2");
    EXPECT_GE(list.FileListAddItem(root + "/Test Steps/Step1.fm1"), 0);
    EXPECT_EQ(list.FileListAddItem(root + "/notes.fmt"), -1);
    EXPECT_EQ(list.FileListAddItem(root + "/missing.fm1"), -1);
    EXPECT_EQ(list.mFileCount(), 6);
}

// What an entry holds of its file: comments trimmed, volts by form ("0.0",
// three phases joined), frequency, segments and whether it runs on time.
TEST(SequenceFileList, AnEntryHoldsWhatTheGridShows)
{
    const QString root = TestEnv::freshFolder("list-entry");
    const struct {
        const char* name;
        StoredSequence stored;
        QString volts;
        bool timeBased;
    } cases[] = {
        {"one.fm1", {100, 1, "DIRECT", 2, "0.5", "  a ramp  "}, "120.0", true},
        {"three.fm3", {-5, 3, "XFMR", 2, "0.5", ""}, "120.0, 121.3, 120.0", true},
        {"cycles.fm2", {7, 2, "DIRECT", 1, "0", ""}, "120.0", false},
        {"none.fm2", {7, 2, "DIRECT", 0, "0", ""}, "120.0", true},
    };
    for (const auto& c : cases) {
        writeFile(root + "/" + c.name, c.stored);
        SequenceFileList list;
        ASSERT_EQ(list.FileListAddItem(root + "/" + c.name), 0) << c.name;
        const SequenceFileEntry& e = list.at(0);
        EXPECT_EQ(e.FileName, c.name);
        EXPECT_EQ(e.Volts, c.volts) << c.name;
        EXPECT_EQ(e.Freq, "60.0") << c.name;
        EXPECT_EQ(e.TimeBased, c.timeBased) << c.name;
        EXPECT_EQ(e.Coupling, c.stored.coupl);
        EXPECT_EQ(e.Comments, c.stored.comments.trimmed());
        EXPECT_EQ(e.ModCRC, c.stored.crc);
        EXPECT_EQ(e.NumSegs, c.stored.segs);
    }
    // The modified CRC is what the connected controller would report.
    SequenceFileList list([](qint16 crc, const Recordset&) { return qint16(crc + 1000); });
    ASSERT_EQ(list.FileListAddItem(root + "/one.fm1"), 0);
    EXPECT_EQ(list.at(0).ModCRC, 1100);
}

// A file's entry goes by its exact path (letter case counts); a folder's
// entries by the folder and a separator, so a sibling folder whose name
// begins the same way keeps its files.
TEST(SequenceFileList, DeletingMatchesTheExactFileOrTheFolderAndBelow)
{
    const QString root = TestEnv::freshFolder("list-delete");
    const QStringList files = {"A.fm1", "a.fm1", "Test/x.fm1", "Test/Deep/y.fm1", "Testing/z.fm1", "Tests.fm1"};
    for (const QString& f : files)
        writeFile(root + "/" + f);
    const QString r = QDir(TestEnv::root()).relativeFilePath(root) + "/";
    const struct {
        QString path;
        int lowest;
        QStringList left;
    } cases[] = {
        {"A.fm1", 0, {"a.fm1", "Tests.fm1", "Test/x.fm1", "Test/Deep/y.fm1", "Testing/z.fm1"}},
        {"Test", 3, {"A.fm1", "a.fm1", "Tests.fm1", "Testing/z.fm1"}},
        {"Test/", 3, {"A.fm1", "a.fm1", "Tests.fm1", "Testing/z.fm1"}},
        {"test", -1, {"A.fm1", "a.fm1", "Tests.fm1", "Test/x.fm1", "Test/Deep/y.fm1", "Testing/z.fm1"}},
        {"Test/Deep/y.fm1", 4, {"A.fm1", "a.fm1", "Tests.fm1", "Test/x.fm1", "Testing/z.fm1"}},
    };
    for (const auto& c : cases) {
        SequenceFileList list;
        list.RebuildFileList(root);
        ASSERT_EQ(list.mFileCount(), 6);
        EXPECT_EQ(list.FileListDeleteItem(root + "/" + c.path), c.lowest) << qPrintable(c.path);
        QStringList left;
        for (const QString& n : c.left)
            left << r + n;
        QStringList got = names(list);
        EXPECT_EQ(got, left) << qPrintable(c.path);
    }
}

// Linking a file to a program unlinks another file of the same CRC linked
// there; a file of another CRC linked to that program keeps its link. The
// grid's row shows the linked file, else the first of that CRC.
TEST(SequenceFileList, TheLinkedFileWinsTheRowElseTheFirstOfItsCrc)
{
    const QString root = TestEnv::freshFolder("list-link");
    writeFile(root + "/A.fm3", {-4321, 3});
    writeFile(root + "/B.fm3", {-4321, 3});
    writeFile(root + "/C.fm1", {77, 1});
    SequenceFileList list;
    list.RebuildFileList(root);
    ProgramsGrid grid;
    grid.UpdateProgramRow(5, 3, -4321, list);
    EXPECT_EQ(grid.row(5).fileName, "A.fm3");
    EXPECT_EQ(list.LinkFileToProgram(root + "/B.fm3", 5, -4321), 3);
    list.at(2).LinkedProgram = 5;   // C, of another CRC, was linked to 5 before
    grid.UpdateProgramRow(5, 3, -4321, list);
    EXPECT_EQ(grid.row(5).fileName, "B.fm3");
    EXPECT_EQ(list.LinkFileToProgram(root + "/A.fm3", 5, -4321), 3);
    EXPECT_EQ(list.at(0).LinkedProgram, 5);
    EXPECT_EQ(list.at(1).LinkedProgram, -1);
    EXPECT_EQ(list.at(2).LinkedProgram, 5);
    // A CRC no file has: the row draws from form and CRC alone.
    EXPECT_EQ(list.LinkFileToProgram(root + "/A.fm3", 6, 999), 0);
}

// Rows as the grid draws them: an empty slot, a matched file, an untitled
// program, a file gone from disk; a CRC that changes from one value to
// another is reported (the Studio shows that program), a first CRC is not.
TEST(ProgramsGrid, RowsShowTheMatchedFileAnUntitledProgramOrAnEmptySlot)
{
    const QString root = TestEnv::freshFolder("grid-rows");
    writeFile(root + "/Ramp.fm3", {1234, 3, "XFMR", 0});
    writeFile(root + "/Gone.fm1", {55, 1});
    SequenceFileList list;
    list.RebuildFileList(root);
    QFile::remove(root + "/Gone.fm1");
    ProgramsGrid grid;
    grid.setTempFolder(root + "/Temp");

    EXPECT_FALSE(grid.UpdateProgramRow(3, 3, 1234, list));
    const ProgramRow& r3 = grid.row(3);
    EXPECT_EQ(r3.fileName, "Ramp.fm3");
    EXPECT_EQ(r3.path, root + "/Ramp.fm3");
    EXPECT_EQ(r3.volts, "120.0, 121.3, 120.0");
    EXPECT_EQ(r3.voltsPicture, "XFMR");
    EXPECT_EQ(r3.freq, "60.0");
    EXPECT_EQ(r3.segs, "--");
    EXPECT_EQ(r3.crc, "1234");
    EXPECT_EQ(r3.comments, "a ramp");
    EXPECT_TRUE(r3.fileExists);
    EXPECT_FALSE(r3.italic);
    EXPECT_FALSE(r3.gray);

    grid.UpdateProgramRow(7, 1, 4444, list);
    const ProgramRow& r7 = grid.row(7);
    EXPECT_EQ(r7.fileName, "Untitled #7.fm1");
    EXPECT_EQ(r7.path, root + "/Temp/Untitled #7.fm1");
    EXPECT_TRUE(r7.italic);
    EXPECT_FALSE(r7.fileExists);
    EXPECT_EQ(r7.segsPicture, "TIME");
    EXPECT_TRUE(r7.volts.isEmpty() && r7.freq.isEmpty() && r7.segs.isEmpty());

    grid.UpdateProgramRow(8, 1, 55, list);
    EXPECT_EQ(grid.row(8).fileName, "Gone.fm1");
    EXPECT_TRUE(grid.row(8).italic);
    EXPECT_FALSE(grid.row(8).fileExists);

    EXPECT_TRUE(grid.UpdateProgramRow(3, 1, 4444, list));
    EXPECT_EQ(grid.row(3).fileName, "Untitled #3.fm1");
    EXPECT_FALSE(grid.UpdateProgramRow(3, 0, 0, list));
    const ProgramRow& empty = grid.row(3);
    EXPECT_TRUE(empty.gray);
    EXPECT_TRUE(empty.fileName.isEmpty() && empty.crc.isEmpty() && empty.path.isEmpty());
    EXPECT_TRUE(empty.voltsPicture.isEmpty() && empty.segsPicture.isEmpty());
    QString name = "x";
    EXPECT_EQ(grid.GetProgNameCRC(3, name), "");
    EXPECT_EQ(name, "");
    EXPECT_EQ(grid.GetProgNameCRC(0, name), "0");
    EXPECT_EQ(name, "Manual Mode");

    // A redraw from what the rows show keeps them.
    grid.RefreshProgramRows(list);
    EXPECT_EQ(grid.row(7).fileName, "Untitled #7.fm1");
    EXPECT_EQ(grid.row(8).fileName, "Gone.fm1");
    EXPECT_EQ(grid.ProgPanelText(8), "Program 8 - Gone.fm1");
    EXPECT_EQ(grid.ProgPanelText(3), "Program 3");
    EXPECT_EQ(grid.ProgPanelText(0), "Manual Mode");
    EXPECT_EQ(grid.ProgPanelText(-1), "Not Executing");
}

// Of two requested programs with the same CRC, the earlier reports "?"
// unless it is the executing one; unrequested elements stay as they were.
TEST(ProgramsGrid, TheCrcListMarksDuplicates)
{
    const QString root = TestEnv::freshFolder("grid-crclist");
    SequenceFileList list;
    ProgramsGrid grid;
    grid.UpdateProgramRow(3, 1, 1234, list);
    grid.UpdateProgramRow(7, 1, 1234, list);
    grid.UpdateProgramRow(9, 2, -9, list);
    const struct {
        int executing;
        QString three, seven;
    } cases[] = {{3, "1234", "?"}, {7, "?", "1234"}, {0, "?", "1234"}};
    for (const auto& c : cases) {
        std::vector<QString> req(11);
        req[3] = req[7] = req[4] = "x";
        req[10] = "";
        grid.GetCrcList(req, c.executing);
        EXPECT_EQ(req[3], c.three) << c.executing;
        EXPECT_EQ(req[7], c.seven) << c.executing;
        EXPECT_EQ(req[4], "x");   // an empty slot keeps the caller's mark
        EXPECT_EQ(req[9], "");
    }
}

// The controller's program list is read field by field: a reply cut short
// after program 50 fails at program 51, with the rows before it read.
TEST(ProgramsGrid, TheProgramListIsReadStrictly)
{
    QString full = "5;0,0,1,12345,0,0,3,-4321";
    for (int p = 4; p <= 99; ++p)
        full += ",0,0";
    {
        ProgramListReply r(full + "\n");
        EXPECT_EQ(r.executingProgram(), 5);
        EXPECT_EQ(r.next(), std::make_pair(1, qint16(12345)));
        EXPECT_EQ(r.next(), std::make_pair(0, qint16(0)));
        EXPECT_EQ(r.next(), std::make_pair(3, qint16(-4321)));
        for (int p = 4; p <= 99; ++p)
            EXPECT_EQ(r.next().first, 0);
    }
    QString cut = "0;0,0";
    for (int p = 1; p <= 50; ++p)
        cut += ",1," + QString::number(p);
    const struct {
        QString reply;
        int good;   // programs read before the failure
    } cases[] = {
        {cut, 50},
        {"0;0,0,1,32768", 0},
        {"0;0,0,x,5", 0},
        {"0;0,0,4,5", 0},
        {"0;0,0,1,", 0},
        {"", -1},
        {"100;0,0", -1},
        {"abc", -1},
    };
    for (const auto& c : cases) {
        ProgramListReply r(c.reply);
        int read = -1;
        try {
            r.executingProgram();
            read = 0;
            for (int p = 1; p <= 99; ++p) {
                r.next();
                ++read;
            }
        } catch (const KivError& e) {
            EXPECT_EQ(e.source(), "Refresh Programs");
        }
        EXPECT_EQ(read, c.good) << qPrintable(c.reply);
    }
}

// The editor's waveform window placement: a splitter of exactly 0.1 or 0.9
// stays, anything else out of range or no number is 0.41; a size or place
// that is no number counts as not stored; stored values read back.
TEST(WaveformPlacement, StoredValuesThatAreNoNumbersGiveTheDefaults)
{
    const struct {
        const char* stored;
        double fraction;
    } splitters[] = {{"0.1", 0.1}, {"0.9", 0.9}, {"0.5", 0.5}, {"0.95", 0.41}, {"0.05", 0.41}, {"abc", 0.41}, {"", 0.41}};
    for (const auto& c : splitters)
        EXPECT_DOUBLE_EQ(WaveformPlacement::splitterOf(c.stored), c.fraction) << c.stored;

    const QString section = "placement-test";
    SaveSetting(section, "Output Sequence Waveform Top", "abc");
    SaveSetting(section, "Output Sequence Waveform  Left", "120");
    SaveSetting(section, "Output Sequence Waveform Width", "wide");
    SaveSetting(section, "Output Sequence Waveform Height", "");
    SaveSetting(section, "Output Sequence Waveform Splitter", "1e9");
    WaveformPlacement p = WaveformPlacement::read(section);
    EXPECT_FALSE(p.top.has_value());
    ASSERT_TRUE(p.left.has_value());
    EXPECT_EQ(*p.left, 120);
    EXPECT_EQ(p.width, 8520);
    EXPECT_EQ(p.height, 7095);
    EXPECT_EQ(p.splitter, 0.41);

    {
        const ScopedLocale de("de_DE");
        WaveformPlacement q;
        q.top = 1500.5;
        q.left = 30;
        q.width = 9000;
        q.height = 6000;
        q.splitter = 0.625;
        q.store(section);
        EXPECT_EQ(GetSetting(section, "Output Sequence Waveform Splitter"), "0.625");
        const WaveformPlacement back = WaveformPlacement::read(section);
        EXPECT_EQ(back.top, 1500.5);
        EXPECT_EQ(back.width, 9000);
        EXPECT_EQ(back.splitter, 0.625);
    }
}
