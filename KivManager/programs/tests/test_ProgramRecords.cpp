/*
 * Stores program, segment and waveform records in fresh in-memory databases and reads them back
 * through record sets, field lists, row counts or SQLite itself. Definitions go in as
 * comma-separated lists. The first program list stored fixes the columns of the Program table, so
 * tests that need the full set store kP0 before anything else. Tests of failing calls check the
 * error and also that the rows or tables from before are unchanged.
 */
#include "KivError.h"
#include "ProgramRecords.h"
#include "TestEnv.h"

#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <tuple>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// The key order here becomes the column order. CURR:PROT:LEV 8, CURR:PROT:TOUT 5 and AUTORMS 0
// differ from the defaults expected for program 5, so a value copied from this row would be
// noticed.
const QString kP0 = QStringLiteral(
    "Program,0,FORM,3,FREQ,60,COUPL,DIRECT,XFMRRATIO,1,CURR:LIM,10,CURR:PROT:LEV,8,CURR:PROT:TOUT,5,"
    "VOLT1,120,VOLT2,120,VOLT3,120,WAVEFORM1,1,WAVEFORM2,1,WAVEFORM3,1,PHAS1,0,PHAS2,120,PHAS3,240,"
    "EVENTS,1,AUTORMS,0,NSEGS,0");

QString cell(Database& db, const Query& q, const QString& field)
{
    Recordset rs = db.openRecordset(q);
    // Looks at the first matching row only. The two marker texts keep "no such row" and "no value
    // in the row" apart from a stored empty text.
    return rs.eof() ? QStringLiteral("<none>") : rs.textOr(field, QStringLiteral("<null>"));
}

QString programCell(Database& db, int prog, const QString& field)
{
    return cell(db, Query(ProgramTables::Program).where(QStringLiteral("Program"), prog), field);
}

template <class F>
KivError errorOf(F&& f)
{
    // A result with number 0 means that nothing was thrown, so a test can compare the number
    // without a separate check.
    try {
        f();
    } catch (const KivError& e) {
        return e;
    }
    return KivError(0, QString(), QString());
}

} // namespace

TEST(ProgramRecords, FirstListFixesTheProgramColumns)
{
    Database db = Database::createInMemory();
    // False, because the list has no FSEG item and so no segments follow.
    EXPECT_FALSE(StoreProgramRecord(db, 0, kP0));
    QStringList names;
    for (const FieldDef& f : db.fields(ProgramTables::Program))
        names << f.name;
    // NSEGS is the last pair of kP0 and yet gets no column.
    EXPECT_EQ(names.join(','), QStringLiteral("Program,FORM,FREQ,COUPL,XFMRRATIO,CURR:LIM,CURR:PROT:LEV,"
                                              "CURR:PROT:TOUT,VOLT1,VOLT2,VOLT3,WAVEFORM1,WAVEFORM2,WAVEFORM3,"
                                              "PHAS1,PHAS2,PHAS3,EVENTS,AUTORMS"));
    EXPECT_EQ(db.fields(ProgramTables::Program).first().type, FieldType::Integer16);

    // A later list: extra key dropped, defaults for the four optional keys,
    // transient part reached.
    const QString later = QStringLiteral(
        "Program,5,FORM,3,FREQ,50.5,COUPL,XFMR,XFMRRATIO,2,CURR:LIM,7.5,VOLT1,100,VOLT2,100,VOLT3,100,"
        "WAVEFORM1,2,WAVEFORM2,2,WAVEFORM3,2,PHAS2,120,PHAS3,240,EVENTS,3,EXTRA,9,NSEGS,2,FSEG,60,VSEG1,1");
    // True needs both the FSEG item and a program number above 0. The pairs from FSEG on are not
    // program values.
    EXPECT_TRUE(StoreProgramRecord(db, 5, later));
    EXPECT_EQ(programCell(db, 5, "PHAS1"), "0");
    // The default is this list's own CURR:LIM of 7.5, not the 8 stored for program 0.
    EXPECT_EQ(programCell(db, 5, "CURR:PROT:LEV"), "7.5");
    EXPECT_EQ(programCell(db, 5, "CURR:PROT:TOUT"), "1");
    EXPECT_EQ(programCell(db, 5, "AUTORMS"), "1");
    EXPECT_EQ(programCell(db, 5, "FREQ"), "50.5");
    EXPECT_FALSE(db.hasField(ProgramTables::Program, "EXTRA"));
    EXPECT_FALSE(db.hasField(ProgramTables::Program, "NSEGS"));

    // Any other missing key: -123 with the exact text, and no row.
    const KivError e = errorOf([&] { StoreProgramRecord(db, 6, QStringLiteral("Program,6,FORM,3,FREQ,60")); });
    EXPECT_EQ(e.number(), KivErr::BadData);
    EXPECT_EQ(e.source(), QStringLiteral("Import Program"));
    // Columns are checked in table order: FORM and FREQ are present, COUPL is the first one
    // absent, and it alone is named although XFMRRATIO and others are missing too.
    EXPECT_EQ(e.description(), QStringLiteral("Field \"COUPL\" missing from program file."));
    EXPECT_EQ(programCell(db, 6, "FORM"), "<none>");

    // Program 0 with transient data returns false; a negative number stores nothing.
    EXPECT_FALSE(StoreProgramRecord(db, 0, kP0 + QStringLiteral(",FSEG,60")));
    EXPECT_FALSE(StoreProgramRecord(db, -1, kP0));
    // Program 0 twice and program 5 once. Storing a program adds a row and does not replace an
    // earlier one, so a caller who wants one row per program must delete the old row first.
    EXPECT_EQ(db.countRows(Query(ProgramTables::Program)), 3);
}

TEST(ProgramRecords, CurrentLimitKeyVariants)
{
    Database db = Database::createInMemory();
    // The negative number creates the table without a row. CURR:LIM1 and CURR:LIMX both fall under
    // the one column CURR:LIM.
    StoreProgramRecord(db, -1, QStringLiteral("Program,0,FORM,1,CURR:LIM1,12,CURR:LIMX,3,FREQ,60"));
    QStringList names;
    for (const FieldDef& f : db.fields(ProgramTables::Program))
        names << f.name;
    EXPECT_EQ(names.join(','), QStringLiteral("Program,FORM,CURR:LIM,FREQ"));
    // The value has to be found under CURR:LIM1 although the column is called CURR:LIM.
    StoreProgramRecord(db, 0, QStringLiteral("Program,0,FORM,1,CURR:LIM1,12,FREQ,60"));
    EXPECT_EQ(programCell(db, 0, "CURR:LIM"), "12");
}

TEST(ProgramRecords, LookupMatchesWholeNamesInAnyOrder)
{
    Database db = Database::createInMemory();
    // Creates the table in the usual key order, so that the reordered list below differs from it.
    StoreProgramRecord(db, 0, kP0);
    // "WAVEFORM1" before "FORM", "TSEG" before "SEG": each value still lands right.
    QString reordered = QStringLiteral(
        "Program,4,WAVEFORM1,5,WAVEFORM2,6,WAVEFORM3,7,FORM,2,FREQ,60,COUPL,DIRECT,XFMRRATIO,1,CURR:LIM,10,"
        "VOLT1,1,VOLT2,2,VOLT3,3,PHAS2,120,PHAS3,240,EVENTS,1");
    StoreProgramRecord(db, 4, reordered);
    // "WAVEFORM1" contains "FORM" and stands earlier in the list; a plain text search would meet
    // it first and store 5 instead of 2.
    EXPECT_EQ(programCell(db, 4, "FORM"), "2");
    EXPECT_EQ(programCell(db, 4, "WAVEFORM1"), "5");

    // The same trap with "TSEG" and "SEG": a text search would take 0.5 as the segment number. The
    // result is false because there is no LAST item.
    EXPECT_FALSE(StoreSegmentRecords(db, 4, QStringLiteral("Program,4,TSEG,0.5,FSEG,60,SEG,2,VSEG1,1,VSEG2,2,"
                                                           "VSEG3,3,WFSEG1,1,WFSEG2,1,WFSEG3,1")));
    // "last" has no value after it and still counts, in small letters too.
    EXPECT_TRUE(StoreSegmentRecords(db, 4, QStringLiteral("Program,4,SEG,3,FSEG,50,TSEG,1,last")));
    Recordset seg = db.openRecordset(Query(ProgramTables::Segment).where("Program", 4).orderBy("SEG"));
    ASSERT_EQ(seg.recordCount(), 2);
    EXPECT_EQ(seg.toInteger16("SEG"), 2);
    EXPECT_EQ(seg.text("TSEG"), "0.5");
    EXPECT_EQ(seg.text("FSEG"), "60");
    seg.moveNext();
    EXPECT_EQ(seg.text("VSEG2"), ""); // absent: empty text
    QStringList cols;
    for (const FieldDef& f : db.fields(ProgramTables::Segment))
        cols << f.name;
    // Segment columns are fixed and do not follow the list, which here began with TSEG.
    EXPECT_EQ(cols.join(','), QStringLiteral("Program,SEG,FSEG,VSEG1,VSEG2,VSEG3,WFSEG1,WFSEG2,WFSEG3,TSEG"));
}

// A name outside the column-name pattern is passed over like any name the
// table lacks: it never becomes a column, and the rest of the list is kept.
TEST(ProgramRecords, KeysFromOutsideCannotReachSql)
{
    Database db = Database::createInMemory();
    // A bystander table whose survival shows that the key text was not run as SQL.
    db.createTable("Info", {{"Model"}});
    StoreProgramRecord(db, 0, QStringLiteral("Program,0,x\"; DROP TABLE Info; --,1,FORM,3"));
    EXPECT_TRUE(db.tableExists("Info"));
    QStringList cols;
    for (const FieldDef& f : db.fields(ProgramTables::Program))
        cols << f.name;
    // The odd name is skipped together with its value 1, so FORM still falls on a name position
    // and becomes a column.
    EXPECT_EQ(cols, QStringList({"Program", "FORM"}));
    // With the table there, such a name in a later list is passed over too.
    StoreProgramRecord(db, 1, QStringLiteral("Program,1,FO\"RM,2,FORM,1"));
    Recordset rs = db.openRecordset(Query(ProgramTables::Program).where("Program", 1));
    ASSERT_FALSE(rs.eof());
    // The value 2 belongs to the skipped name and must not end up in FORM.
    EXPECT_EQ(rs.text("FORM"), "1");
}

TEST(ProgramRecords, DeleteProgramSegments)
{
    Database db = Database::createInMemory();
    StoreProgramRecord(db, 0, kP0);
    // kP0 holds "Program,0" only at its start, so the replacement changes nothing but the program
    // number.
    QString p1 = kP0;
    p1.replace(QStringLiteral("Program,0"), QStringLiteral("Program,1"));
    StoreProgramRecord(db, 1, p1);
    StoreProgramRecord(db, 2, QString(p1).replace(QStringLiteral("Program,1"), QStringLiteral("Program,2")));
    // Two programs with two segments each, so that a delete reaching beyond program 1 would show
    // in the counts.
    for (int p : {1, 2})
        for (int s : {1, 2})
            StoreSegmentRecords(db, p, QStringLiteral("Program,%1,SEG,%2,FSEG,60").arg(p).arg(s));

    Recordset prog = db.openRecordset(Query(ProgramTables::Program).where("Program", 1));
    // Left unset on purpose: the call must cope with a segment record set that was never opened.
    Recordset seg;
    DeleteProgramSegments(db, prog, seg);
    EXPECT_FALSE(prog.isOpen());
    EXPECT_FALSE(seg.isOpen());
    EXPECT_EQ(db.countRows(Query(ProgramTables::Program)), 2);
    EXPECT_EQ(db.countRows(Query(ProgramTables::Segment).where("Program", 1)), 0);
    EXPECT_EQ(db.countRows(Query(ProgramTables::Segment).where("Program", 2)), 2);

    // No segment table: the program row still goes. Not set: nothing happens.
    db.dropTable(ProgramTables::Segment);
    // The first call cleared this record set, so it has to be opened anew on the row to delete.
    prog = db.openRecordset(Query(ProgramTables::Program).where("Program", 2));
    DeleteProgramSegments(db, prog, seg);
    EXPECT_EQ(db.countRows(Query(ProgramTables::Program)), 1);
    Recordset none;
    DeleteProgramSegments(db, none, seg);
    EXPECT_EQ(db.countRows(Query(ProgramTables::Program)), 1);
}

TEST(ProgramRecords, WaveformTableIsAllOrNothing)
{
    Database db = Database::createInMemory();
    // Banks 0 and 1 share the plain name; only from bank 2 on is the bank part added.
    EXPECT_EQ(ProgramTables::waveformTableName(3, 0), "Waveform3");
    EXPECT_EQ(ProgramTables::waveformTableName(3, 1), "Waveform3");
    EXPECT_EQ(ProgramTables::waveformTableName(3, 2), "Waveform3Bank2");

    std::vector<float> first(1024), second(1024, 50.0f);
    // A ramp from -50 to about 49.9 gives every row its own value, so samples stored out of order
    // would be caught.
    for (int i = 0; i < 1024; ++i)
        first[i] = float(i) / 10.24f - 50.0f;
    StoreWaveformTable(db, 3, 2, first);
    StoreWaveformTable(db, 3, 2, first); // twice: still one table of 1024 rows
    Recordset rs = db.openTable("Waveform3Bank2");
    ASSERT_EQ(rs.recordCount(), 1024);
    for (int i = 0; i < 1024; ++i, rs.moveNext())
        ASSERT_EQ(rs.toSingle("Value"), first[i]) << i;

    // A value that cannot be stored part-way: the old table stays whole.
    second[600] = std::numeric_limits<float>::infinity();
    EXPECT_NE(errorOf([&] { StoreWaveformTable(db, 3, 2, second); }).number(), 0);
    EXPECT_EQ(db.countRows(Query("Waveform3Bank2")), 1024);
    // The old table begins with -50 and the refused one with 50, so this tells a kept table from a
    // replaced one that also has 1024 rows.
    EXPECT_EQ(db.openTable("Waveform3Bank2").toSingle("Value"), first[0]);
    second[600] = std::numeric_limits<float>::quiet_NaN(); // would be stored as NULL
    EXPECT_NE(errorOf([&] { StoreWaveformTable(db, 3, 2, second); }).number(), 0);
    EXPECT_EQ(db.countRows(Query("Waveform3Bank2")), 1024);
    EXPECT_EQ(errorOf([&] { StoreWaveformTable(db, 4, 1, std::vector<float>(10)); }).number(), KivErr::BadData);
    // Too few samples must be refused without leaving an empty table behind.
    EXPECT_FALSE(db.tableExists("Waveform4"));
}

// What SQLite holds for each row of a one-field table, in row order: the
// row's key, the value's storage class and its eight bytes.
static std::vector<std::tuple<qint64, int, quint64>> storedRows(Database& db, const char* table)
{
    std::vector<std::tuple<qint64, int, quint64>> rows;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("SELECT rowid, \"Value\" FROM \"") + table + "\" ORDER BY rowid";
    // A failed prepare returns no rows; the caller has to check the size before it compares two
    // results.
    if (sqlite3_prepare_v2(db.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const double v = sqlite3_column_double(st, 1);
        quint64 bits = 0;
        // The bits are compared because == on doubles treats 0.0 and -0.0 as equal.
        std::memcpy(&bits, &v, sizeof bits);
        rows.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_type(st, 1), bits);
    }
    // An unfinalized statement would keep SQLite from closing the database.
    sqlite3_finalize(st);
    return rows;
}

// The samples go in through one statement; SQLite holds the same rows, each
// of the same class and bytes, as when each sample was added through a
// record set of its own.
TEST(ProgramRecords, AWaveformTableHoldsTheBytesOfARowByRowStore)
{
    // Values where a detour through text or rounding would show: both zeros, fractions with no
    // exact binary form, the smallest subnormal and the largest singles.
    const float edges[] = {0.0f, -0.0f, 1.0f / 3.0f, -2.0f / 3.0f, std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(), 100.0f, -100.0f, 1e-30f, 0.1f, 99.99999f};
    std::vector<float> samples(1024);
    // The rest is a sine; 0.0061359 is about 2*pi/1024, so it makes one turn over the table.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i < std::size(edges) ? edges[i] : float(std::sin(double(i) * 0.0061359)) * 97.3f;

    Database db = Database::createInMemory();
    {
        // The reference table, filled row by row in one transaction, with the record set closed
        // before the commit.
        Transaction t(db);
        db.createTable("ByRows", {{"Value", FieldType::Single}});
        Recordset rs = db.openAppendOnly("ByRows");
        for (const float v : samples) {
            rs.addNew();
            rs.setSingle(0, v);
            rs.update();
        }
        rs.close();
        t.commit();
    }
    StoreWaveformTable(db, 5, 0, samples);
    const auto stored = storedRows(db, "Waveform5");
    // Must come before the comparison: two failed reads would both be empty and count as equal.
    ASSERT_EQ(stored.size(), samples.size());
    EXPECT_EQ(stored, storedRows(db, "ByRows"));
    // Row 2 holds 1/3, a value that SQLite can keep as a number only in its floating-point class.
    EXPECT_EQ(std::get<1>(stored[2]), SQLITE_FLOAT);
    std::vector<float> back;
    for (Recordset rs = db.openTable("Waveform5"); !rs.eof(); rs.moveNext())
        back.push_back(rs.toSingle("Value"));
    EXPECT_EQ(back, samples);
}

TEST(ProgramRecords, ListItemsAreCleanedAndLookedUpByName)
{
    Database db = Database::createInMemory();
    StoreProgramRecord(db, 0, kP0);
    // Blanks and control characters around items are dropped, those inside
    // become blanks, TAB stays; a name in other letters matches, but the
    // exact spelling wins wherever it stands.
    const QStringList lists = {
        QStringLiteral(" Program , 7 ,\r\nSEG, 1 ,fseg, 55 ,FSEG,60,VSEG1,\t1\t,VSEG2,a\x01" "b,tseg,0.25\n"),
        QStringLiteral("Program,7,SEG,2,FSEG,,VSEG1,2, LAST ")};
    // True comes from " LAST " at the end of the second list, which is recognised once its blanks
    // are removed.
    EXPECT_TRUE(StoreSegmentRecordList(db, 7, lists));
    Recordset seg = db.openRecordset(Query(ProgramTables::Segment).where("Program", 7).orderBy("SEG"));
    ASSERT_EQ(seg.recordCount(), 2);
    EXPECT_EQ(seg.toInteger16("SEG"), 1);
    // "fseg" with 55 stands first, but the exact spelling "FSEG" with 60 wins.
    EXPECT_EQ(seg.text("FSEG"), "60");
    EXPECT_EQ(seg.text("VSEG1"), "\t1\t");
    // The control character turns into a blank. The literal is split after \x01 because the hex
    // escape would otherwise swallow the "b" as a further digit.
    EXPECT_EQ(seg.text("VSEG2"), "a b");
    EXPECT_EQ(seg.text("TSEG"), "0.25");
    seg.moveNext();
    // The empty item between two commas counts as a value. Were it dropped, VSEG1 would slip out
    // of its name position and its 2 would be lost.
    EXPECT_EQ(seg.text("FSEG"), "");
    EXPECT_EQ(seg.text("VSEG1"), "2");
    // LASTX is a different name, so the end mark is matched as a whole item and not by its
    // beginning.
    EXPECT_FALSE(StoreSegmentRecordList(db, 7, {QStringLiteral("Program,7,SEG,3,LASTX,1")}));
}
