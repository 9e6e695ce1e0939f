/*
 * Writes sequences to database files through the store and reads them back, checking tables, field
 * values, CRCs and the editor state on both sides. A SeqFixture joins model, waveform library and
 * store, and fill gives it known values. CreateSequenceFile takes one flag for including the
 * waveforms and one for a scratch copy, which leaves the editor's file name, CRC and dirty flag
 * alone. It returns the program CRC, and OpenSequenceFile gives the same number back. Round trips
 * read with a second, fresh fixture, so that the values checked there come from the file.
 */
#include "SeqFixture.h"
#include "ScriptedDialogService.h"

#include "DialogService.h"
#include "KivError.h"
#include "ProgramCrc.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Keeps the order in which the database gives the fields, so comparing with a list checks the
// order as well as the names.
QStringList fieldNames(Database& db, const QString& table)
{
    QStringList names;
    for (const FieldDef& f : db.fields(table))
        names << f.name;
    return names;
}

QString programText(Database& db, const QString& field)
{
    // A newly opened recordset stands on its first row, and the files written here have one
    // program row.
    Recordset rs = db.openTable("Program");
    return rs.text(field);
}

} // namespace

TEST(SequenceFile, LayoutAndValuesOfACycleBasedSequence)
{
    SeqFixture f;
    f.fill(3, true);
    // Mode 1 keeps the database open after the write, which the last check of this test relies on;
    // mode 0 closes it.
    f.model.mMode = 1;
    const QString path = TestEnv::freshFolder("seqfile") + "/Ramp.fm3";
    const qint16 crc = f.store.CreateSequenceFile(path, true, false);

    // Opened read-only, next to the handle that the store still holds.
    Database db = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(fieldNames(db, "Program"),
              QStringList({"Program", "FORM", "FREQ", "COUPL", "XFMRRATIO", "CURR:LIM", "CURR:PROT:LEV",
                           "CURR:PROT:TOUT", "VOLT1", "VOLT2", "VOLT3", "WAVEFORM1", "WAVEFORM2", "WAVEFORM3",
                           "PHAS1", "PHAS2", "PHAS3", "EVENTS", "AUTORMS", "Comments", "CRC", "Event Type",
                           "Number of Segments", "Event Mode", "Event Count", "Event Time", "Cycle Reset Time"}));
    EXPECT_EQ(fieldNames(db, "Segment"), QStringList({"Program", "SEG", "FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1",
                                                      "WFSEG2", "WFSEG3", "TSEG", "FLAGS"}));
    EXPECT_EQ(fieldNames(db, "WaveformInfo"),
              QStringList({"Number", "Title", "Source", "Date", "Comments", "CRC", "Preview", "RMS Factor"}));
    EXPECT_EQ(db.tableNames(), QStringList({"WaveformInfo", "Waveform1", "Waveform2", "Waveform3", "Waveform4",
                                            "Program", "Segment"}));

    EXPECT_EQ(programText(db, "Program"), "1");
    EXPECT_EQ(programText(db, "Number of Segments"), "3");
    // A cycle-based sequence has no cycle reset row, so the time is 0 and "Event Type" is 1. A
    // time-based one has type 0.
    EXPECT_EQ(programText(db, "Cycle Reset Time"), "0");
    EXPECT_EQ(programText(db, "Event Type"), "1");
    // An empty comment is stored as one blank, not as an empty text.
    EXPECT_EQ(programText(db, "Comments"), " ");
    // Stored in tenths: the 2.5 in the editor becomes 25.
    EXPECT_EQ(programText(db, "CURR:PROT:TOUT"), "25");
    EXPECT_EQ(programText(db, "COUPL"), "XFMR");
    EXPECT_EQ(programText(db, "XFMRRATIO"), "2.5");
    EXPECT_EQ(programText(db, "PHAS1"), "10");
    EXPECT_EQ(programText(db, "PHAS3"), "240");
    EXPECT_EQ(programText(db, "WAVEFORM3"), "3");
    EXPECT_EQ(programText(db, "Event Mode"), "2");
    EXPECT_EQ(programText(db, "EVENTS"), "7");
    EXPECT_EQ(programText(db, "AUTORMS"), "0");
    EXPECT_EQ(programText(db, "Event Time"), "1.5");

    Recordset seg = db.openTable("Segment");
    ASSERT_EQ(seg.recordCount(), 3);
    // The first row of a cycle-based sequence has 0 here, while a time-based one already has its
    // 0.500000 in the first row.
    EXPECT_EQ(seg.text("TSEG"), "0");
    EXPECT_EQ(seg.text("Program"), "1");
    seg.moveNext();
    EXPECT_EQ(seg.text("SEG"), "2");
    EXPECT_EQ(seg.text("TSEG"), "0.500000");
    EXPECT_EQ(seg.text("FLAGS"), "5");
    EXPECT_EQ(seg.text("VSEG2"), "102.000000");

    Recordset info = db.openTable("WaveformInfo");
    EXPECT_EQ(info.recordCount(), 4);
    EXPECT_EQ(info.text("Comments"), " ");
    // The CRC field is a signed 16-bit integer, so negative values are normal.
    EXPECT_EQ(info.toInteger16("CRC"), -1000);
    // A waveform table holds one row for each of the 1024 samples.
    EXPECT_EQ(db.countRows(Query("Waveform2")), 1024);

    // The editor now shows the written file.
    EXPECT_EQ(f.model.ProgCRC(), QString::number(crc));
    EXPECT_EQ(f.model.mFileName, path);
    EXPECT_FALSE(f.model.fileDirty());
    EXPECT_TRUE(f.store.mSeqDB().isOpen());
}

TEST(SequenceFile, TimeBasedWithOnlyTheCycleResetRow)
{
    SeqFixture f;
    f.fill(0, false);
    f.model.tblSegments.setRows(3);   // the cycle reset row alone
    // The cycle reset row counts in mSegmentRows but is no segment, so the file must say 0
    // segments.
    f.model.mSegmentRows = 1;
    const QString path = TestEnv::freshFolder("seqfile") + "/Empty.fm3";
    f.store.CreateSequenceFile(path, false, false);
    Database db = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(db.countRows(Query("Segment")), 0);
    // Without waveforms the info table is still there, empty, and no sample tables are made.
    EXPECT_EQ(db.countRows(Query("WaveformInfo")), 0);
    EXPECT_FALSE(db.tableExists("Waveform1"));
    EXPECT_EQ(programText(db, "Number of Segments"), "0");
    EXPECT_EQ(programText(db, "Cycle Reset Time"), "0");
    // Mode 0 holds no database after the write.
    EXPECT_FALSE(f.store.mSeqDB().isOpen());
}

TEST(SequenceFile, TimeBasedSequenceKeepsItsCycleResetTime)
{
    SeqFixture f;
    f.fill(2, false);
    const QString path = TestEnv::freshFolder("seqfile") + "/Time.fm3";
    f.store.CreateSequenceFile(path, false, false);
    Database db = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(db.countRows(Query("Segment")), 2);
    EXPECT_EQ(programText(db, "Number of Segments"), "2");
    // The cycle reset row does not become a third segment record; its duration goes into the
    // program row.
    EXPECT_EQ(programText(db, "Cycle Reset Time"), "0.010000");
    EXPECT_EQ(programText(db, "Event Type"), "0");
    Recordset seg = db.openTable("Segment");
    EXPECT_EQ(seg.text("TSEG"), "0.500000");
}

TEST(SequenceFile, FailedSaveKeepsTheOldFileAndTheChange)
{
    SeqFixture f;
    f.fill(2, true);
    const QString path = TestEnv::freshFolder("seqfile") + "/Keep.fm3";
    const qint16 crc = f.store.CreateSequenceFile(path, false, false);
    // Read in a function of its own, so the file is closed again before the next save tries to
    // replace it.
    const QByteArray before = [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    f.model.num[4].text = "soon";   // no number: the program row cannot be written
    f.model.setFileDirty(true);
    // Set to another name, so that a failed save that took over the path would show.
    f.model.mFileName = "other.fm3";
    EXPECT_THROW(f.store.CreateSequenceFile(path, false, false), KivError);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    EXPECT_TRUE(f.model.fileDirty());
    EXPECT_EQ(f.model.mFileName, "other.fm3");
    // The CRC is still that of the first, successful write.
    EXPECT_EQ(f.model.ProgCRC(), QString::number(crc));

    // A folder that does not exist: nothing written, failure reported.
    f.model.num[4].text = "1";
    // The number is valid again, so the folder is the one remaining cause of failure.
    EXPECT_THROW(f.store.CreateSequenceFile(TestEnv::root() + "/no/such/folder/x.fm3", false, false), KivError);
    EXPECT_TRUE(f.model.fileDirty());
}

// A waveform the library cannot give is left out of the file; the rest is
// saved and the user told which waveform is missing.
TEST(SequenceFile, AWaveformTheLibraryCannotGiveIsLeftOutAndTold)
{
    SeqFixture f;
    f.fill(2, true);
    const QString path = TestEnv::freshFolder("seqfile-waves") + "/Target.fm3";
    f.waves.setCount(3);   // the library holds 3 of the 4 waveforms
    f.model.setFileDirty(true);
    ScriptedDialogService dialogs;
    // A waveform that cannot be had is not a failed save: no exception comes out and the dirty
    // flag is cleared, but one message names what was left out.
    ASSERT_NO_THROW(f.store.CreateSequenceFile(path, true, false));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.last()->title, "Waveforms Not Saved");
    EXPECT_TRUE(dialogs.last()->text.contains("Waveform 4: ")) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(dialogs.last()->text.contains("Waveform 3: ")) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(f.model.fileDirty());
    Database db = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(db.countRows(Query("WaveformInfo")), 3);
    EXPECT_EQ(db.countRows(Query("Segment")), 2);
    // The left-out waveform has neither an info row nor a sample table.
    EXPECT_FALSE(db.tableExists("Waveform4"));
}

TEST(SequenceFile, ScratchCopyLeavesTheEditorAlone)
{
    SeqFixture f;
    f.fill(2, false);
    // Mode 1 would normally keep the written file open; the closed database further down shows
    // that a scratch copy does not.
    f.model.mMode = 1;
    f.model.mFileName = "mine.fm3";
    f.model.setProgCRC("123");
    f.model.setFileDirty(true);
    f.model.mSegmentClipboard.resize(2);
    // The store does not create folders, so the scratch folder must exist before the write.
    QDir().mkpath(QFileInfo(OutputSeqStore::scratchPath()).absolutePath());
    f.store.CreateSequenceFile(OutputSeqStore::scratchPath(), false, true);
    EXPECT_EQ(f.model.mFileName, "mine.fm3");
    EXPECT_EQ(f.model.ProgCRC(), "123");
    EXPECT_TRUE(f.model.fileDirty());
    EXPECT_EQ(f.model.mSegmentClipboard.size(), 2u);
    EXPECT_FALSE(f.store.mSeqDB().isOpen());

    f.store.OpenTransientDetails(true);
    EXPECT_EQ(f.trans.calls, 1);
    // The flag given to OpenTransientDetails arrives as the reset request, together with the
    // program row and the number of segments.
    EXPECT_TRUE(f.trans.lastReset);
    EXPECT_EQ(f.trans.programRow.value("FREQ"), "60.000000");
    EXPECT_EQ(f.trans.segmentCount, 2);
}

TEST(SequenceFile, RoundTripGivesBackEveryValueAndTheCrc)
{
    for (const bool cycleBased : {true, false}) {
        SCOPED_TRACE(cycleBased ? "cycle based" : "time based");
        SeqFixture f;
        f.fill(3, cycleBased);
        f.model.setProgComments("Inrush test");
        const QString path = TestEnv::freshFolder("seqfile") + "/Trip.fm3";
        const qint16 written = f.store.CreateSequenceFile(path, true, false);

        SeqFixture g;
        g.model.mFileName = "previous";
        // Opened as program 5 in mode 1. The result is optional, as a file of no bytes gives no
        // CRC.
        const auto read = g.store.OpenSequenceFile(path, 5, 1);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, written);
        EXPECT_EQ(g.model.ProgCRC(), QString::number(written));
        EXPECT_EQ(g.model.ActiveProgram(), 5);
        EXPECT_EQ(g.model.mFileName, path);
        EXPECT_TRUE(g.model.FileExists());
        EXPECT_FALSE(g.model.fileDirty());
        EXPECT_TRUE(g.store.mSeqDB().isOpen());
        EXPECT_EQ(g.model.ProgComments(), "Inrush test");
        EXPECT_EQ(g.model.mKivForm, 3);
        EXPECT_EQ(g.model.mCoupling, 1);
        EXPECT_EQ(g.model.num[0].text, "60.000000");
        EXPECT_EQ(g.model.num[3].text, "12.000000");
        // The 25 tenths in the file are turned back into 2.5.
        EXPECT_EQ(g.model.num[4].text, "2.5");
        EXPECT_EQ(g.model.num[2].text, "7");
        EXPECT_TRUE(g.model.optEvent[2]);
        EXPECT_EQ(g.model.ckbAutoRms, 0);
        EXPECT_EQ(g.model.tblProgram.value(1, 3).toInt(), 10);
        EXPECT_EQ(g.model.tblProgram.text(3, 3), "240");
        // The selection counts from 0, so waveform 3 in the file is entry 2.
        EXPECT_EQ(g.model.cboWave[2].selected, 2);
        EXPECT_EQ(g.model.mTimeBased, !cycleBased);
        EXPECT_EQ(g.model.NumSegs(), 3);
        // Just the low three bits are compared, as a single-cycle sequence also uses the flag of
        // value 8: 5 + 8 = 13, and 13 & 7 = 5.
        EXPECT_EQ(g.model.tblSegments.value(3, 0).toInt() & 7, 5);
        EXPECT_EQ(g.model.tblSegments.value(3, 3).toString(), "102.000000");
        EXPECT_EQ(g.waves.waveRow(2).title, "Wave 2");
        EXPECT_EQ(g.waves.waveRow(2).samples.size(), 1024u);

        // Written again from the loaded editor, the file is the same sequence.
        const QString again = TestEnv::freshFolder("seqfile") + "/Again.fm3";
        // An equal CRC for the rewritten file shows that loading lost nothing that the CRC covers.
        EXPECT_EQ(g.store.CreateSequenceFile(again, true, true), written);
    }
}

TEST(SequenceFile, AFileWithoutItsProgramIsRefusedByName)
{
    const QString folder = TestEnv::freshFolder("seqfile-noprogram");
    SeqFixture f;
    f.fill(2, true);
    const QString whole = folder + "/Whole.fm3";
    f.store.CreateSequenceFile(whole, false, false);
    const QString empty = folder + "/Empty.fm3";
    // Opening for writing creates the file with no bytes; the temporary object closes it at the
    // end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString noProgram = folder + "/NoProgram.fm3";
    QFile::copy(whole, noProgram);
    Database(Database::open(noProgram)).dropTable("Program");
    const QString noRow = folder + "/NoRow.fm3";
    QFile::copy(whole, noRow);
    Database(Database::open(noRow)).deleteRows(Query("Program"));
    // One file has no "Program" table and the other has the table without a row. Both must be
    // refused in the same way.
    for (const QString& path : {noProgram, noRow}) {
        SCOPED_TRACE(path.toStdString());
        SeqFixture g;
        g.model.mFileName = "before.fm3";
        // Caught by hand because the message is checked too: it must name the file.
        try {
            g.store.OpenSequenceFile(path, -1, 1);
            ADD_FAILURE() << "opened";
        } catch (const KivError& e) {
            EXPECT_TRUE(e.description().contains(QFileInfo(path).fileName())) << e.description().toStdString();
        }
        EXPECT_EQ(g.model.mFileName, "before.fm3");
        // A refused open must let go of the file, or the user could not replace or delete it.
        EXPECT_FALSE(Database::isInUse(path));
    }
    // A file of no bytes (a test step's placeholder) is an empty sequence.
    SeqFixture g;
    // Filled first, so that the empty grid after opening is the work of the open and not the
    // starting state.
    g.fill(2, true);
    EXPECT_FALSE(g.store.OpenSequenceFile(empty, -1, 1).has_value());
    EXPECT_EQ(g.model.mFileName, empty);
    EXPECT_EQ(g.model.tblSegments.rows(), OutputSeqModel::FirstSegmentRow);
    EXPECT_FALSE(g.model.fileDirty());
    // Opening the placeholder must not write anything into it.
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST(SequenceFile, OpenModesAndFormEntry)
{
    SeqFixture f;
    f.fill(1, true);
    const QString path = TestEnv::freshFolder("seqfile") + "/Form.fm3";
    f.store.CreateSequenceFile(path, false, false);

    SeqFixture g;
    // One character stands for one form, so "13" offers forms 1 and 3, and form 3 is entry 1 of
    // the list.
    g.engine.mSupportedForms = "13";
    g.store.OpenSequenceFile(path, -1, 0);
    EXPECT_FALSE(g.store.mSeqDB().isOpen());   // mode 0 keeps nothing open
    EXPECT_FALSE(Database::isInUse(path));
    EXPECT_EQ(g.model.cbo[0].items, QStringList({"1", "3"}));
    EXPECT_EQ(g.model.cbo[0].listIndex, 1);
    EXPECT_EQ(g.model.mKivForm, 3);

    EXPECT_THROW(g.store.OpenSequenceFile(path + "x", 2, 1), KivError);
    // The program number is taken over even though the open failed, so it must not be read as a
    // sign of success.
    EXPECT_EQ(g.model.ActiveProgram(), 2);

    // Mode 1 holds the file; opening it again (revert) works all the same.
    QFile::remove(OutputSeqStore::scratchPath());
    // The scratch file was removed just before, so finding it afterwards shows that this open
    // wrote it.
    g.store.OpenSequenceFile(path, 3, 1);
    EXPECT_TRUE(Database::isInUse(path));
    EXPECT_TRUE(QFileInfo::exists(OutputSeqStore::scratchPath()));   // the preview's copy
    EXPECT_EQ(g.model.staStatus["CRC"].text, g.model.ProgCRC());
    // The store itself holds the file from the open before, and that must not block the second
    // one.
    EXPECT_NO_THROW(g.store.OpenSequenceFile(path, 3, 1));
    g.store.CloseSequenceDatabase();
    EXPECT_FALSE(Database::isInUse(path));
}

TEST(SequenceFile, MissingWaveformsComeFromTheReferenceDatabase)
{
    SeqFixture f;
    f.fill(1, true);
    const QString folder = TestEnv::freshFolder("seqfile");
    const QString path = folder + "/NoWaves.fm3";
    // Written without waveforms, so opening it has to look for them elsewhere.
    f.store.CreateSequenceFile(path, false, false);

    // A reference database that knows waveform CRC -2000 only.
    SeqFixture ref;
    Database refDb = Database::create(folder + "/WaveformRef.mdb");
    refDb.createTable("WaveformInfo", {{"Number", FieldType::Integer16}, {"Title"}, {"Source"},
                                       {"Date", FieldType::Date}, {"Comments"}, {"CRC", FieldType::Integer16},
                                       {"Preview", FieldType::LongBinary}, {"RMS Factor", FieldType::Single}});
    Recordset rs = refDb.openTable("WaveformInfo");
    rs.addNew();
    // Gives the reference database one row, waveform 2 with CRC -2000.
    ref.store.WriteWaveformInfoRow(2, refDb, rs);

    SeqFixture g;
    g.waves.InitWaves(&g.engine, 0);
    g.studio.mWaveDB = refDb;
    // The list runs by waveform number: the first CRC is unknown to the reference database, the
    // second is found, the third is no number and the fourth is empty. One read is therefore
    // expected.
    g.studio.waveformCrcs = {"-1000", "-2000", "x; DROP TABLE WaveformInfo", ""};
    g.store.OpenSequenceFile(path, -1, 0);
    EXPECT_EQ(g.waves.readCount, 1);
    EXPECT_EQ(g.waves.waveRow(2).title, "Wave 2");
    EXPECT_EQ(g.waves.waveRow(2).samples.size(), 1024u);
    EXPECT_TRUE(g.waves.waveRow(1).title.isEmpty());
    // The third entry contains a drop statement. The table is still there, so the text was not run
    // as part of a query.
    EXPECT_TRUE(refDb.tableExists("WaveformInfo"));
}

TEST(SequenceFile, NegativeCrcShowsAsSignedDecimal)
{
    SeqFixture f;
    // Both settings go into the CRC, so the reading fixture below must have the same ones or the
    // two numbers would differ.
    f.engine.mHasCurrProt = false;
    f.engine.mTransRmsMode = 0;
    f.fill(2, true);
    const QString folder = TestEnv::freshFolder("seqfile");
    f.store.CreateSequenceFile(folder + "/First.fm3", false, false);
    qint16 programCrc = 0;
    {
        Database db = Database::open(folder + "/First.fm3", Database::ReadOnly);
        programCrc = db.openTable("Program").toInteger16("CRC");
    }
    // The phase A angle is the last word of the modified CRC: find the one
    // that gives the bit pattern 0x8000.
    int angle = -1;
    // Tries the 16-bit words one after another. The grid takes a signed angle, so a hit above
    // 32767 is turned into its negative counterpart, for example 40000 into 40000 - 65536 =
    // -25536.
    for (qint32 w = 0; w < 65536 && angle < 0; ++w) {
        // The calculation starts again from the file's program CRC in each round, so one try does
        // not influence the next.
        Crc16 c = programCrc;
        qint32 v = w;
        if (CrcAddWord(c, v) == qint16(-32768))
            angle = w > 32767 ? w - 65536 : w;
    }
    ASSERT_GE(angle, -32768);
    f.model.tblProgram.setValue(1, 3, angle);
    const QString path = folder + "/Second.fm3";
    // 0x8000 is -32768 as a signed 16-bit number but 32768 as an unsigned one, so this value shows
    // at once if the sign is lost on the way.
    EXPECT_EQ(f.store.CreateSequenceFile(path, false, false), -32768);
    EXPECT_EQ(f.model.ProgCRC(), "-32768");
    EXPECT_EQ(f.model.staStatus["CRC"].text, "-32768");

    SeqFixture g;
    g.engine.mHasCurrProt = false;
    g.engine.mTransRmsMode = 0;
    EXPECT_EQ(g.store.OpenSequenceFile(path, -1, 0), std::optional<qint16>(-32768));
    EXPECT_EQ(g.model.ProgCRC(), "-32768");
}

TEST(SequenceFile, CommaLocaleWritesAndReadsPointDecimals)
{
    ScopedLocale de("de_DE");
    SeqFixture f;
    f.fill(2, false);
    // Typed with the locale's comma. The file gets 0.5 s in tenths, which is 5, and no comma.
    f.model.num[4].text = "0,5";
    const QString path = TestEnv::freshFolder("seqfile") + "/Komma.fm3";
    const qint16 crc = f.store.CreateSequenceFile(path, false, false);
    {
        Database db = Database::open(path, Database::ReadOnly);
        EXPECT_EQ(db.openTable("Program").text("CURR:PROT:TOUT"), "5");
        EXPECT_EQ(db.openTable("Program").text("Event Time"), "1.5");
    }
    SeqFixture g;
    EXPECT_EQ(g.store.OpenSequenceFile(path, -1, 0), std::optional<qint16>(crc));
    // Read back, the entry field follows the locale again, while the segment cells keep the
    // decimal point.
    EXPECT_EQ(g.model.num[4].text, "0,5");
    EXPECT_EQ(g.model.tblSegments.text(2, 1), "50.000000");
}

// "Event Time" holds the time of one event with at most seven significant
// digits, however the single-precision sum of the segment times falls.
TEST(SequenceFile, EventTimeHasAtMostSevenSignificantDigits)
{
    // The expected times include the cycle reset of 0.01 s: 0.016666 + 0.021515 + 0.006667 + 0.01
    // = 0.054848, and 0.5 + 0.5 + 0.49 + 0.01 = 1.5 without trailing zeros.
    const struct {
        const char* durations[3];
        const char* text;
    } cases[] = {
        {{"0.016666", "0.021515", "0.006667"}, "0.054848"},
        {{"0.5", "0.5", "0.49"}, "1.5"},
        {{"1.1", "2.2", "3.29"}, "6.6"},
    };
    for (const auto& c : cases) {
        SeqFixture f;
        f.fill(3, false);
        for (int s = 1; s <= 3; ++s)
            f.model.tblSegments.setValue(s + 1, OutputSeqModel::colDuration, QString::fromLatin1(c.durations[s - 1]));
        // The durations were written directly into the grid, so the start times and their sum must
        // be derived again before the file is written.
        f.model.UpdateStartTimes(OutputSeqModel::FirstSegmentRow);
        const QString path = TestEnv::freshFolder("seqfile-event") + "/E.fm3";
        f.store.CreateSequenceFile(path, false, false);
        Database db = Database::open(path, Database::ReadOnly);
        EXPECT_EQ(programText(db, "Event Time"), QString::fromLatin1(c.text)) << c.durations[0];
    }
}
