/*
 * Carries programs from the database to comma-separated text and back, and checks both directions
 * along with the refusals. programDb builds a small in-memory database, exportText reads from it,
 * and what parse returns goes to store, which writes it under the program number it is given.
 * rowOf then turns the stored row into one string to compare. The last two tests cover text
 * formatting instead: paragraph indents, tab stops and the decimal sign of waveform lines.
 */
#include "DumpWriter.h"
#include "ProgramFile.h"

#include "Database.h"
#include "KivError.h"
#include "ProgramRecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {
// Holds program 5 with two segments. The other program numbers used in the tests do not exist
// here, so they serve as new targets or as missing sources.
Database programDb()
{
    Database db = Database::createInMemory();
    db.createTable("Program", {{"Program", FieldType::Integer16}, {"FORM"}, {"FREQ"}, {"COUPL"}, {"CURR:LIM"},
                               {"PHAS1"}, {"EVENTS"}, {"AUTORMS"}});
    db.createTable("Segment", ProgramTables::segmentFields());
    Recordset p = db.openTable("Program");
    p.addNew();
    p.setValue("Program", 5);
    p.setValue("FORM", "3");
    p.setValue("FREQ", "60.00");
    p.setValue("COUPL", "DIRECT");
    p.setValue("CURR:LIM", "5.0");
    // The null must come out as nothing between two commas ("PHAS1,,") and come back as null.
    p.setValue("PHAS1", QVariant());  // an empty value
    p.setValue("EVENTS", "0");
    p.setValue("AUTORMS", "1");
    p.update();
    Recordset s = db.openTable("Segment");
    // Segment 2 goes in first, so an export in insertion order would fail the test: the order has
    // to come from SEG. FSEG is built from the number, giving 52 and then 51.
    for (int seg : {2, 1}) {
        s.addNew();
        s.setValue("Program", 5);
        s.setValue("SEG", seg);
        s.setValue("FSEG", QStringLiteral("5%1").arg(seg));
        s.setValue("TSEG", "0.5");
        s.update();
    }
    return db;
}

// Reads only the row the recordset opens on. A null is spelled "<null>" so that it can't be
// mistaken for an empty string in the joined text.
QString rowOf(Database& db, const Query& q)
{
    Recordset rs = db.openRecordset(q);
    QStringList parts;
    for (int i = 0; i < rs.fieldCount(); ++i)
        parts << (rs.isNull(rs.fieldName(i)) ? "<null>" : rs.value(i).toString());
    return parts.join(",");
}
} // namespace

TEST(ProgramFile, ExportWritesTheRowsInColumnAndSegmentOrder)
{
    Database db = programDb();
    // The fields never set on the segments are still written, each as a name with an empty value,
    // so every segment line has the same columns.
    EXPECT_EQ(ProgramFile::exportText(db, 5),
              "Program,5,FORM,3,FREQ,60.00,COUPL,DIRECT,CURR:LIM,5.0,PHAS1,,EVENTS,0,AUTORMS,1\r\n"
              "Program,5,SEG,1,FSEG,51,VSEG1,,VSEG2,,VSEG3,,WFSEG1,,WFSEG2,,WFSEG3,,TSEG,0.5\r\n"
              "Program,5,SEG,2,FSEG,52,VSEG1,,VSEG2,,VSEG3,,WFSEG1,,WFSEG2,,WFSEG3,,TSEG,0.5\r\n");
    EXPECT_THROW(ProgramFile::exportText(db, 6), KivError);
}

TEST(ProgramFile, ExportImportRoundTripIntoAnotherProgramKeepsEmptyValues)
{
    Database db = programDb();
    const QByteArray text = ProgramFile::exportText(db, 5);
    // The text says program 5, but the number given to store decides where it lands. The 100 is
    // the most segments parse may keep, far above the two here.
    ProgramFile::store(db, 7, ProgramFile::parse(text, 100));
    EXPECT_EQ(rowOf(db, Query("Program").where("Program", 7)), "7,3,60.00,DIRECT,5.0,<null>,0,1");
    EXPECT_EQ(db.countRows(Query("Segment").where("Program", 7)), 2);
    // Only the program number may differ between the two exports. The replacement works on a copy
    // because it changes the array in place.
    EXPECT_EQ(ProgramFile::exportText(db, 7), QByteArray(text).replace("Program,5", "Program,7"));
}

TEST(ProgramFile, ABadFileIsRefusedBeforeAnythingIsReplaced)
{
    // The message is a fragment that the error's description must contain, not the whole text.
    struct Case {
        const char* name;
        QByteArray text;
        QString message;
    } cases[] = {
        {"injected command", "Program,5,FORM,3;:OUTP 1,FREQ,60\r\n", "\";\""},
        {"word value", "Program,5,FORM,3,FREQ,sixty,COUPL,DIRECT,CURR:LIM,5,EVENTS,0\r\n", "FREQ"},
        {"odd items", "Program,5,FORM\r\n", "name,value"},
        {"control character", QByteArray("Program,5,FORM,3\x01\r\n"), "control"},
        {"missing field", "Program,5,FORM,3,COUPL,DIRECT,CURR:LIM,5,EVENTS,0\r\n", "Field \"FREQ\" missing"},
        {"empty file", "\r\n\r\n", "empty"},
    };
    // Each case gets a fresh database, so damage done by one case can't hide or cause a failure in
    // the next.
    for (const Case& c : cases) {
        Database db = programDb();
        try {
            // Parsing and storing sit in one try block, so the refusal may come from either. The
            // failure on the next line is reached only when both let the text through.
            ProgramFile::store(db, 5, ProgramFile::parse(c.text, 100));
            ADD_FAILURE() << c.name;
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData) << c.name;
            EXPECT_TRUE(e.description().contains(c.message)) << c.name << ": " << e.description().toStdString();
        }
        // The program is still there, whole.
        EXPECT_EQ(rowOf(db, Query("Program").where("Program", 5)), "5,3,60.00,DIRECT,5.0,<null>,0,1") << c.name;
        EXPECT_EQ(db.countRows(Query("Segment").where("Program", 5)), 2) << c.name;
    }
}

// A file with a current limit per phase gives the program phase 1's.
TEST(ProgramFile, PhaseOnesCurrentLimitIsTheProgramsLimit)
{
    Database db = programDb();
    ProgramFile::store(db, 4,
                       ProgramFile::parse("Program,4,FORM,3,FREQ,50,COUPL,DIRECT,CURR:LIM1,4,CURR:LIM2,5,CURR:LIM3,6,"
                                          "EVENTS,0\r\n",
                                          100));
    // PHAS1 and AUTORMS are not in the text and become 0 and 1. A field that is present but empty
    // stays null instead, as the round trip shows.
    EXPECT_EQ(rowOf(db, Query("Program").where("Program", 4)), "4,3,50,DIRECT,4,0,0,1");
}

TEST(ProgramFile, BlankLinesAreSkippedSegmentsRenumberedAndTheLimitCounted)
{
    QByteArray text = "Program,1,FORM,1,FREQ,50,COUPL,XFMR,CURR:LIM,2,EVENTS,3\r\n\r\n";
    // All 55 lines claim to be segment 9. With a limit of 50, the first check expects 50 kept and
    // 5 counted as dropped, and storing must number the kept ones 1 to 50.
    for (int i = 0; i < 55; ++i)
        text += "Program,1,SEG,9,FSEG,60,TSEG,0.1\r\n";
    text += "\r\n";
    const ProgramFile::Parsed parsed = ProgramFile::parse(text, 50);
    EXPECT_EQ(parsed.segments.size(), 50);
    EXPECT_EQ(parsed.droppedSegments, 5);
    Database db = programDb();
    ProgramFile::store(db, 3, parsed);
    // Missing AUTORMS and PHAS1 take their defaults.
    EXPECT_EQ(rowOf(db, Query("Program").where("Program", 3)), "3,1,50,XFMR,2,0,3,1");
    // Sorted by SEG, the rows must match a plain count from 1, so a gap or a repeated number stops
    // the test at once.
    Recordset s = db.openRecordset(Query("Segment").where("Program", 3).orderBy("SEG"));
    for (int seg = 1; !s.eof(); s.moveNext(), ++seg)
        ASSERT_EQ(s.toInteger16("SEG"), seg);
}

TEST(ProgramFile, ExportReplacesAFileOnlyWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.prg");
    {
        // The inner block destroys the QFile, which writes out and closes it before the export is
        // tried on the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    Database db = programDb();
    // Program 9 does not exist, so the export has to fail before it touches the old contents.
    EXPECT_THROW(ProgramFile::exportFile(db, 9, path), KivError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

TEST(DumpWriter, IndentsAndTabStopsCarryToTheFollowingParagraphs)
{
    QTextDocument doc;
    DumpWriter w(doc);
    w.clear();
    w.setIndent(0);
    w.append("Info\r\n", true);
    w.setIndent(400);
    w.setTabStops(400);
    w.append("a\tb\r\nc\r\n");
    // Each CR LF makes one paragraph break, and the last one leaves an empty paragraph at the end.
    EXPECT_EQ(doc.toPlainText(), "Info\na\tb\nc\n");
    QTextBlock b = doc.begin();
    EXPECT_TRUE(b.begin().fragment().charFormat().fontWeight() >= QFont::Bold);
    EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin(), 0);
    b = b.next();
    // The block format holds the indent divided by 15, so 400 is stored as about 26.67 and
    // multiplied back here.
    EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin() * 15, 400);
    ASSERT_EQ(b.blockFormat().tabPositions().size(), 4);
    // The first stop lies 2100 beyond the 400 passed in (2500) and the fourth 4 x 2100 beyond it
    // (8800).
    EXPECT_DOUBLE_EQ(b.blockFormat().tabPositions()[0].position * 15, 2500);
    EXPECT_DOUBLE_EQ(b.blockFormat().tabPositions()[3].position * 15, 8800);
    // Bold belongs to the one append call that asked for it, while indent and tab stops stay until
    // changed.
    EXPECT_LT(b.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    b = b.next();
    EXPECT_DOUBLE_EQ(b.blockFormat().leftMargin() * 15, 400);
}

TEST(DumpWriter, WaveformLinesUseThePointAndCommas)
{
    // German writes 1.5 as "1,5", which would clash with the commas between values. The default
    // locale holds for the whole process, so it is set back below for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(DumpWaveformLine({0.0f, 1.5f, -100.0f, 0.61358851f}), "0,1.5,-100,0.6135885");
    QLocale::setDefault(QLocale::c());
}
