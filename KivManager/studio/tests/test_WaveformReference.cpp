// The waveform reference database and the waveform check of a connect.
#include "DbTypes.h"
#include "KivError.h"
#include "ProgramCrc.h"
#include "ProgramRecords.h"
#include "TestEnv.h"
#include "WaveformCheck.h"
#include "WaveformRefFile.h"
#include "WaveformRefStore.h"

#include <QFileInfo>
#include <cmath>
#include <gtest/gtest.h>
#include <span>

namespace {

// One amplitude and harmonic give one content: tests repeat a pair to get the same CRC and change
// either for a different waveform. Sample 0 is exactly 0, since sin(0) is 0, and the tests that
// shorten a table rely on that.
std::vector<float> wave(float amplitude, int harmonic = 1)
{
    std::vector<float> s(1024);
    for (int i = 0; i < 1024; ++i)
        s[i] = amplitude * float(std::sin(2 * M_PI * harmonic * i / 1024.0));
    return s;
}

// Gives tests the same signed 16-bit key that the store's lookups and the controller's CRC list
// are compared by.
qint16 crcOf(const std::vector<float>& s)
{
    return CalcWaveformCRC(std::span<const float>(s.data(), s.size()));
}

// Source and date are fixed, so calls differ only in title and comments. Comments left out arrive
// as a null string.
WaveformRefStore::Description described(const QString& title, const QString& comments = QString())
{
    return {title, QStringLiteral("Library"), QDateTime(QDate(2024, 5, 1), QTime(12, 0)), comments};
}

// Each test starts from a newly created database in a fresh folder, so record numbers begin at 1
// and the literal numbers in the tests hold.
class Reference : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestEnv::freshFolder("reference");
        db = WaveformRefStore::openOrCreate(folder);
    }
    QString folder;
    Database db;
};

TEST_F(Reference, IsCreatedWithItsSevenFieldsInOrderAndHeldForThisStudioAlone)
{
    ASSERT_TRUE(QFileInfo::exists(WaveformRefFile::databasePath(folder)));
    QStringList names;
    for (const FieldDef& f : db.fields("WaveformInfo"))
        names << f.name;
    EXPECT_EQ(names, QStringList({"Number", "Title", "Source", "Date", "Comments", "CRC", "Preview"}));
    // The fixture still has the database open here, so a second open must throw. It has to be
    // closed before it is opened again below.
    EXPECT_THROW(Database::open(WaveformRefFile::databasePath(folder)), KivError);
    db.close();
    // Opened again, an existing table is kept as it is.
    Database again = WaveformRefStore::openOrCreate(folder);
    EXPECT_EQ(again.tableNames(), QStringList({"WaveformInfo"}));
}

TEST_F(Reference, RecordsTakeTheSmallestFreeNumberAndOneRecordPerContent)
{
    // Four different harmonics give four contents, which take Numbers 1 to 4. The null title is
    // what the "Untitled" check further down depends on.
    for (int h : {1, 2, 3, 4})
        WaveformRefStore::recordWaveform(db, wave(100, h), described(QString()), QByteArray("BM"));
    // Record 3 goes, so the next new content takes Number 3 and table Waveform3.
    db.deleteRows(Query("WaveformInfo").where("Number", 3));
    // The record and its samples table are separate, so both are removed to free the number. With
    // 1, 2 and 4 left, the next number is 3, not 5.
    db.dropTable("Waveform3");
    EXPECT_EQ(WaveformRefStore::nextFreeNumber(db), 3);
    EXPECT_EQ(WaveformRefStore::recordWaveform(db, wave(50), described("Half"), QByteArray("BM")), 3);
    EXPECT_TRUE(db.tableExists("Waveform3"));

    // The same content again edits its record and adds no table.
    const int tables = int(db.tableNames().size());
    // The samples match record 3 by CRC, so 3 comes back and only the description changes.
    EXPECT_EQ(WaveformRefStore::recordWaveform(db, wave(50), described("Half sine", "again"), QByteArray()), 3);
    EXPECT_EQ(int(db.tableNames().size()), tables);
    auto rs = WaveformRefStore::findByCrc(db, crcOf(wave(50)));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->text("Title"), QStringLiteral("Half sine"));
    EXPECT_EQ(rs->text("Comments"), QStringLiteral("again"));

    // Read from a controller without a title: "Untitled", comments " ".
    auto first = WaveformRefStore::findByCrc(db, crcOf(wave(100, 1)));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text("Title"), QStringLiteral("Untitled"));
    EXPECT_EQ(first->text("Comments"), QStringLiteral(" "));
    // An empty title leaves an existing record alone.
    WaveformRefStore::recordWaveform(db, wave(50), described(QString()), QByteArray());
    EXPECT_EQ(WaveformRefStore::findByCrc(db, crcOf(wave(50)))->text("Title"), QStringLiteral("Half sine"));
}

TEST_F(Reference, SavingWritesEveryFieldAndEditingAMissingRecordDoesNothing)
{
    const auto s = wave(80);
    // Here the caller passes the CRC, unlike recordWaveform, which is given only the samples.
    // Empty comments are stored as a single space.
    WaveformRefStore::saveWaveform(db, crcOf(s), s, described("Saved", ""), QByteArray("BM1"));
    auto rs = WaveformRefStore::findByCrc(db, crcOf(s));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->text("Comments"), QStringLiteral(" "));
    EXPECT_EQ(rs->toBytes("Preview"), QByteArray("BM1"));

    EXPECT_TRUE(WaveformRefStore::editDescription(db, crcOf(s), described("Renamed", "note")));
    rs = WaveformRefStore::findByCrc(db, crcOf(s));
    EXPECT_EQ(rs->text("Title"), QStringLiteral("Renamed"));
    // Editing the description must leave the stored preview bytes as they were.
    EXPECT_EQ(rs->toBytes("Preview"), QByteArray("BM1"));

    // With one record in the table, a CRC one higher matches nothing. The cast keeps it in 16
    // bits, so 32767 would wrap to -32768.
    EXPECT_FALSE(WaveformRefStore::editDescription(db, qint16(crcOf(s) + 1), described("Nobody")));
    EXPECT_EQ(db.countRows(Query("WaveformInfo")), 1);
}

TEST_F(Reference, SamplesAreTakenOnlyFromATableOfExactly1024Rows)
{
    const auto s = wave(100);
    const int n = WaveformRefStore::recordWaveform(db, s, described("Sine"), QByteArray());
    const auto back = WaveformRefStore::samples(db, n);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);

    StoreWaveformTable(db, 7, 1, std::span<const float>(s.data(), s.size()));
    // Removes at least sample 0, which is exactly 0, leaving fewer than 1024 rows.
    db.deleteRows(Query("Waveform7").where("Value", 0.0));
    EXPECT_FALSE(WaveformRefStore::samples(db, 7));  // short
    // The sine was the first record, so its table is Waveform1; one appended row makes 1025.
    Recordset extra = db.openAppendOnly("Waveform1");
    extra.addNew();
    extra.setValue("Value", 1.0);
    extra.update();
    EXPECT_FALSE(WaveformRefStore::samples(db, 1));  // long
    EXPECT_FALSE(WaveformRefStore::samples(db, 9));  // missing
    // 1024 rows, but one sample empty: unusable too, never a connect that fails.
    StoreWaveformTable(db, 8, 1, std::span<const float>(s.data(), s.size()));
    Recordset hole = db.openTable("Waveform8");
    hole.move(500);
    hole.edit();
    // A null value replaces one sample while the row stays, so a row count alone would not notice
    // it.
    hole.setValue("Value", QVariant());
    hole.update();
    EXPECT_FALSE(WaveformRefStore::samples(db, 8));
}

struct CrcCase {
    const char* reply;
    int count;
    std::vector<std::optional<qint16>> crcs;  // empty: an error
};

class CrcReply : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CrcReply, IsReadStrictlyAsSigned16BitNumbers)
{
    const CrcCase& c = GetParam();
    // An empty expected list means an error only when CRCs were asked for; with count 0 it is the
    // correct result.
    if (c.crcs.empty() && c.count > 0) {
        EXPECT_THROW(ParseWaveformCrcs(QString::fromLatin1(c.reply), c.count), KivError);
        return;
    }
    EXPECT_EQ(ParseWaveformCrcs(QString::fromLatin1(c.reply), c.count), c.crcs);
}

// Spaces, a plus sign and the line ending are accepted. An item that is no whole number within
// -32768 to 32767 becomes nullopt, so 32768, 1.5 and the empty last item lose only their own
// place. Too few items, as "1,2" for 3, is an error for the whole reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, CrcReply,
    ::testing::Values(CrcCase{"23694,-1000,5\r\n", 3, {23694, -1000, 5}},
                      CrcCase{" 12 , +7 ,-32768", 3, {12, 7, -32768}},
                      CrcCase{"1,x; DROP TABLE WaveformInfo,32768,1.5,", 5,
                              {1, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
                      CrcCase{"1,2", 3, {}},
                      CrcCase{"", 1, {}},
                      CrcCase{"", 0, {}}));

// Records what the check did with each waveform.
class CheckLog : public WaveformCheckHost {
public:
    // Cache, show and read calls share one list so their order can be checked; progress is kept
    // apart.
    QStringList steps;
    std::vector<int> progress;
    void storeInCache(int n, const std::vector<float>& s) override
    {
        steps << QStringLiteral("cache %1 (%2)").arg(n).arg(s.size());
    }
    void checking(int percent) override { progress.push_back(percent); }
    void showFromReference(int n, Database&, Recordset& record) override
    {
        // The title tells which reference record was matched, while n is the controller's waveform
        // number.
        steps << QStringLiteral("show %1 %2").arg(n).arg(record.text("Title"));
    }
    void readFromController(int n) override { steps << QStringLiteral("read %1").arg(n); }
};

TEST_F(Reference, TheCheckCopiesKnownWaveformsAndReadsTheRest)
{
    WaveformRefStore::recordWaveform(db, wave(100), described("Sine"), QByteArray());
    WaveformRefStore::recordWaveform(db, wave(30, 3), described("Third"), QByteArray());
    // A record whose samples table is short counts as unknown.
    WaveformRefStore::recordWaveform(db, wave(60, 5), described("Broken"), QByteArray());
    // Broken is record 3. Its CRC can still be found, but its table no longer has 1024 rows.
    db.deleteRows(Query("Waveform3").where("Value", 0.0));

    CheckLog log;
    // In order: known, no CRC, known, known but short, and never recorded. Waveforms 2, 4 and 5
    // must therefore be read, which gives the count of 3.
    const int read = RunWaveformCheck(
        db, {crcOf(wave(30, 3)), std::nullopt, crcOf(wave(100)), crcOf(wave(60, 5)), qint16(crcOf(wave(1)) )}, log);
    EXPECT_EQ(read, 3);
    // Numbers follow the place in the CRC list, not the reference: Third is record 2 but is shown
    // as waveform 1. Each copied waveform is cached before it is shown.
    EXPECT_EQ(log.steps, QStringList({"cache 1 (1024)", "show 1 Third", "read 2", "cache 3 (1024)", "show 3 Sine",
                                      "read 4", "read 5"}));
    // Progress is reported only for copied waveforms, as their place in the list: 1 of 5 is 20 and
    // 3 of 5 is 60.
    EXPECT_EQ(log.progress, std::vector<int>({20, 60}));

    CheckLog all;
    // With both waveforms known nothing is read, and progress reaches 100.
    EXPECT_EQ(RunWaveformCheck(db, {crcOf(wave(100)), crcOf(wave(30, 3))}, all), 0);
    EXPECT_EQ(all.progress, std::vector<int>({50, 100}));
}

} // namespace
