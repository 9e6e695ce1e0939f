/*
 * Checks how the store loads a stored sequence into the editor's model, using small Program and
 * Segment tables built in an in-memory database. UpdateNominal runs first: it fills the nominal
 * table and returns a CRC, or none when a column the CRC needs is absent. UpdateSegments then
 * takes that CRC and the segment rows, and relies on the nominal voltages already loaded. Both can
 * raise flags in the model that CheckWaveSubstitute later turns into messages.
 */
#include "SeqFixture.h"

#include "DialogService.h"
#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace {

// A Program table as a settings cache has it (the controller's keys, no
// "Comments", "Event Mode" or "Event Count"), with one row of the given
// values; a key mapped to a null QVariant is left out of the table.
Recordset cacheRow(Database& db, QMap<QString, QVariant> values)
{
    QMap<QString, QVariant> row{{"FORM", "3"}, {"FREQ", "60"}, {"COUPL", "DIRECT"}, {"CURR:LIM", "10"},
                                {"CURR:PROT:LEV", "11"}, {"CURR:PROT:TOUT", "25"}, {"VOLT1", "120"},
                                {"VOLT2", "121"}, {"VOLT3", "122"}, {"WAVEFORM1", "1"}, {"WAVEFORM2", "2"},
                                {"WAVEFORM3", "3"}, {"PHAS1", "5"}, {"PHAS2", "120"}, {"PHAS3", "240"},
                                {"EVENTS", "1"}, {"AUTORMS", "1"}};
    // The caller's values replace the defaults, so a test names just the columns it cares about. A
    // null QVariant replaces its default too and is then skipped by both loops below.
    for (auto it = values.begin(); it != values.end(); ++it)
        row[it.key()] = it.value();
    FieldList fields{{"Program", FieldType::Integer16}};
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.value().isValid())
            fields.append(FieldDef(it.key()));
    db.dropTableIfExists("Program");
    db.createTable("Program", fields);
    Recordset rs = db.openTable("Program");
    rs.addNew();
    rs.setValue("Program", 4);
    // The same validity test as in the field loop, so no value is written to a column that was not
    // created. The text "<null>" keeps the column but stores Null in it, which the loader treats
    // differently from a missing column.
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.value().isValid())
            rs.setValue(it.key(), it.value().toString() == "<null>" ? QVariant() : it.value());
    rs.update();
    rs.moveFirst();
    return rs;
}

// Builds count segments that differ in SEG and, for the first one, in TSEG. The flags go into
// every row, while wfseg sets the first phase's waveform and leaves the other two at 1.
Recordset segmentRows(Database& db, int count, int flags = 0, const QString& firstTseg = "0.5",
                      const QString& wfseg = "2")
{
    db.dropTableIfExists("Segment");
    db.createTable("Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}, {"FSEG"},
                               {"VSEG1"}, {"VSEG2"}, {"VSEG3"}, {"WFSEG1"}, {"WFSEG2"}, {"WFSEG3"}, {"TSEG"},
                               {"FLAGS"}});
    Recordset rs = db.openTable("Segment");
    for (int s = 1; s <= count; ++s) {
        rs.addNew();
        rs.setValue("Program", 1);
        rs.setValue("SEG", s);
        rs.setValue("FSEG", "50");
        rs.setValue("VSEG1", "60");
        rs.setValue("VSEG2", "90");
        rs.setValue("VSEG3", "30");
        rs.setValue("WFSEG1", wfseg);
        rs.setValue("WFSEG2", "1");
        rs.setValue("WFSEG3", "1");
        // Later segments keep 0.25 even when the first is "0", so a test can show that a zero
        // first time is enough to make the sequence cycle based.
        rs.setValue("TSEG", s == 1 ? firstTseg : QString("0.25"));
        rs.setValue("FLAGS", QString::number(flags));
        rs.update();
    }
    rs.moveFirst();
    return rs;
}

} // namespace

// EVENTS alone has to give both the mode and the count, as the cache row has no "Event Mode" or
// "Event Count".
TEST(UpdateNominal, EventModeFollowsEventsInASettingsCache)
{
    struct Case {
        const char* events;
        int option;
        const char* count;
    };
    // 0 means forever (option 1) and leaves 1 in the count box, 1 means once (option 0), and a
    // larger number such as 7 selects the counted mode (option 2) with that count.
    for (const Case c : {Case{"0", 1, "1"}, Case{"1", 0, "1"}, Case{"7", 2, "7"}}) {
        SCOPED_TRACE(c.events);
        SeqFixture f;
        Database db = Database::createInMemory();
        Recordset rs = cacheRow(db, {{"EVENTS", c.events}});
        EXPECT_TRUE(f.store.UpdateNominal(rs).has_value());
        EXPECT_EQ(f.model.eventMode(), c.option);
        EXPECT_EQ(f.model.num[2].text, c.count);
        EXPECT_EQ(f.model.num[2].tag, c.count);
        EXPECT_FALSE(f.model.mIgnoreEvents);
    }
}

TEST(UpdateNominal, FallbacksForMissingColumns)
{
    SeqFixture f;
    // The fixture does not connect its adjust panel to the store, so it is done here for the limit
    // checks below.
    f.store.mFrmAdjust = &f.adjust;
    // Starts at 0 so that the 1 expected below must come from the fallback for the missing
    // AUTORMS.
    f.model.ckbAutoRms = 0;
    Database db = Database::createInMemory();
    Recordset rs = cacheRow(db, {{"AUTORMS", QVariant()}, {"CURR:PROT:TOUT", QVariant()},
                                 {"CURR:PROT:LEV", QVariant()}, {"COUPL", QVariant()}, {"PHAS2", QVariant()}});
    // "COUPL" and "PHAS2" enter the program CRC: without them there is none.
    EXPECT_FALSE(f.store.UpdateNominal(rs).has_value());
    EXPECT_EQ(f.model.ckbAutoRms, 1);
    // The stored time is in tenths, so this fallback equals a stored 1.
    EXPECT_EQ(f.model.num[4].text, "0.1");
    EXPECT_EQ(f.model.num[3].text, "10");          // the current limit
    // A missing COUPL column gives 0, unlike the Null coupling tested at the end, which gives 1.
    EXPECT_EQ(f.model.mCoupling, 0);
    EXPECT_EQ(f.model.tblProgram.text(2, 3), "0");
    EXPECT_EQ(f.model.tblProgram.value(2, 3).toInt(), 0);
    EXPECT_EQ(f.model.ProgComments(), "");
    // The adjust panel takes the engine's limits and ramp.
    EXPECT_EQ(f.adjust.VoltLimMax, "300");
    // The fixture's engine holds 45 in num[7], 300 in num[10] and 0.5 in num[6].
    EXPECT_EQ(f.adjust.FreqLimMin, "45");
    EXPECT_EQ(f.adjust.Ramp, "0.5");
    EXPECT_TRUE(f.adjust.rampRowVisible);

    // A Null coupling counts as transformer coupling.
    Recordset nullCoupling = cacheRow(db, {{"COUPL", "<null>"}});
    f.store.UpdateNominal(nullCoupling);
    EXPECT_EQ(f.model.mCoupling, 1);
}

// The table holds tenths without a decimal separator, while the box shows units in the current
// locale: 25 becomes "2.5", or "2,5" in German.
TEST(UpdateNominal, ProtectionTimeInTheLocaleForm)
{
    SeqFixture f;
    Database db = Database::createInMemory();
    Recordset rs = cacheRow(db, {});
    f.store.UpdateNominal(rs);
    EXPECT_EQ(f.model.num[4].text, "2.5");
    ScopedLocale de("de_DE");
    f.store.UpdateNominal(rs);
    EXPECT_EQ(f.model.num[4].text, "2,5");
    // Written back, it is 25 tenths again.
    f.fill(0, true);
    // Set after fill(), which puts "2.5" into this box.
    f.model.num[4].text = "2,5";
    const QString path = TestEnv::freshFolder("loc") + "/L.fm3";
    f.store.CreateSequenceFile(path, false, true);
    Database out = Database::open(path, Database::ReadOnly);
    EXPECT_EQ(out.openTable("Program").text("CURR:PROT:TOUT"), "25");
}

// With four waveforms in the picker, 4 is the highest number kept; 40, 0 and -3 become waveform 1
// and raise the substitute flag. The picker index is zero-based, so waveform 4 is index 3.
TEST(UpdateNominal, WaveformsOutsideThePickerAreSubstituted)
{
    struct Case {
        const char* waveform;
        int shown;
        bool substituted;
    };
    for (const Case c : {Case{"40", 1, true}, Case{"4", 4, false}, Case{"0", 1, true}, Case{"-3", 1, true}}) {
        SCOPED_TRACE(c.waveform);
        SeqFixture f(4);
        Database db = Database::createInMemory();
        Recordset rs = cacheRow(db, {{"WAVEFORM2", c.waveform}});
        f.store.UpdateNominal(rs);
        EXPECT_EQ(f.model.tblProgram.text(2, 2), QString::number(c.shown));
        EXPECT_EQ(f.model.cboWave[1].selected, c.shown - 1);
        EXPECT_EQ(f.model.mWaveSubstitute, c.substituted);
    }
}

// The cell shows a grey "0" when the controller has no PHAS1, but its value keeps the stored angle
// 5, so the text must not be taken for the data. The supported forms "13" are split into the
// entries "1" and "3"; form 2 is not among them, so the picker falls to its first entry while
// mKivForm stays 2.
TEST(UpdateNominal, PhaseAAngleGreyWithoutPhas1AndFormList)
{
    SeqFixture f;
    f.engine.mHasPHAS1 = false;
    f.engine.mSupportedForms = "13";
    Database db = Database::createInMemory();
    Recordset rs = cacheRow(db, {{"FORM", "2"}});
    f.store.UpdateNominal(rs);
    EXPECT_EQ(f.model.tblProgram.text(1, 3), "0");
    EXPECT_EQ(f.model.tblProgram.foreColor(1, 3), SeqGrid::Grey);
    EXPECT_EQ(f.model.tblProgram.value(1, 3).toInt(), 5);
    EXPECT_EQ(f.model.cbo[0].items, QStringList({"1", "3"}));
    EXPECT_EQ(f.model.cbo[0].listIndex, 0);
    EXPECT_EQ(f.model.mKivForm, 2);
}

TEST(UpdateNominal, NoCrcWhenAColumnIsMissing)
{
    SeqFixture f;
    Database db = Database::createInMemory();
    Recordset rs = cacheRow(db, {{"PHAS1", QVariant()}});
    EXPECT_TRUE(f.store.UpdateNominal(rs).has_value());   // PHAS1 is not in the program CRC
    // The table is rebuilt from the defaults, so PHAS1 is back and FREQ is the one column missing.
    Recordset noFreq = cacheRow(db, {{"FREQ", QVariant()}});
    EXPECT_FALSE(f.store.UpdateNominal(noFreq).has_value());
    EXPECT_EQ(f.model.tblProgram.text(1, 1), "120");   // loaded all the same
}

// Flags 5 is binary 101: phases 1 and 3 are shown in percent and phase 2 in volts. A percentage is
// taken from the phase's nominal voltage, and a nominal of 0 shows 100 instead of dividing by it.
TEST(UpdateSegments, PercentFlagsAndNominalZero)
{
    SeqFixture f;
    Database db = Database::createInMemory();
    Recordset prog = cacheRow(db, {{"VOLT3", "0"}});
    auto crc = f.store.UpdateNominal(prog);
    Recordset segs = segmentRows(db, 1, 5);
    f.store.UpdateSegments(crc, &segs);
    const SeqGrid& g = f.model.tblSegments;
    EXPECT_EQ(g.text(2, 2), "50.000000");       // 60 V of 120 V
    EXPECT_EQ(g.picture(2, 2), "PCT");
    EXPECT_EQ(g.text(2, 3), "90.000000");
    EXPECT_EQ(g.picture(2, 3), "VOLT");
    EXPECT_EQ(g.text(2, 4), "100.000000");      // nominal 0
    EXPECT_EQ(g.picture(2, 4), "PCT");
    for (int c = 2; c <= 4; ++c)
        EXPECT_TRUE(g.value(2, c).toString().endsWith(".000000"));
    // The cell value stays in volts even where the text shows percent: 60 V here against the text
    // 50.
    EXPECT_EQ(g.value(2, 2).toString(), "60.000000");
    EXPECT_EQ(g.text(2, 1), "50.000000");
    EXPECT_EQ(g.value(2, 8).toString(), "0.500000");
    // One time-based segment: its row and the closing row.
    EXPECT_EQ(f.model.mSegmentRows, 2);
    EXPECT_EQ(f.model.NumSegs(), 1);
    // Two rows lie above the first segment, so the segment is row 2, the closing row is row 3 and
    // the grid has four rows.
    EXPECT_EQ(g.rows(), 4);
    EXPECT_EQ(g.text(3, 0), "CR");
    EXPECT_EQ(f.model.ckbCycleBased, 0);
    EXPECT_TRUE(crc.has_value());
}

// The first segment's time of 0 makes the sequence cycle based, which has no closing row: three
// segments give three segment rows and five grid rows. Waveform 40 is beyond the four available
// and becomes 1.
TEST(UpdateSegments, CycleBasedAndSubstitutedWaveforms)
{
    SeqFixture f(4);
    Database db = Database::createInMemory();
    Recordset prog = cacheRow(db, {});
    std::optional<qint16> crc = f.store.UpdateNominal(prog);
    Recordset segs = segmentRows(db, 3, 0, "0", "40");
    f.store.UpdateSegments(crc, &segs);
    EXPECT_FALSE(f.model.mTimeBased);
    EXPECT_EQ(f.model.ckbCycleBased, 1);
    EXPECT_EQ(f.model.mSegmentRows, 3);
    EXPECT_EQ(f.model.tblSegments.rows(), 5);
    EXPECT_EQ(f.model.tblSegments.value(2, 5).toInt(), 1);
    EXPECT_TRUE(f.model.mWaveSubstitute);

    ScriptedDialogService dialogs;
    // Three segments do not exceed the limit, so the flag is set by hand to get both messages from
    // one call, the waveform one first.
    f.model.mTooManySegs = true;
    f.store.CheckWaveSubstitute();
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].title, "Waveform Substituted");
    EXPECT_EQ(boxes[0].text, "This output sequence used one or more waveform numbers that are not supported by "
                             "your KIV.\r\nA sine wave has been substituted.");
    EXPECT_EQ(boxes[1].title, "Too Many Segments");
    EXPECT_EQ(boxes[0].style, vbExclamation);
    EXPECT_TRUE(f.model.fileDirty());
}

// The cell holds the waveform number as its value and the picker's entry as its text, so both must
// change to the first waveform.
TEST(UpdateSegments, WaveformNumbersBelowOneAreSubstitutedToo)
{
    for (const char* wf : {"0", "-2"}) {
        SCOPED_TRACE(wf);
        SeqFixture f(4);
        Database db = Database::createInMemory();
        Recordset prog = cacheRow(db, {});
        std::optional<qint16> crc = f.store.UpdateNominal(prog);
        Recordset segs = segmentRows(db, 1, 0, "0", wf);
        f.store.UpdateSegments(crc, &segs);
        EXPECT_EQ(f.model.tblSegments.value(2, 5).toInt(), 1);
        EXPECT_EQ(f.model.tblSegments.text(2, 5), f.model.cboWF.items.value(0));
        EXPECT_TRUE(f.model.mWaveSubstitute);
    }
}

// A null recordset stands for a sequence without segments: the CRC passes through unchanged, and
// the grid shrinks to its top two rows so that nothing of the earlier sequence remains.
TEST(UpdateSegments, NoRowsAndNothingToReport)
{
    SeqFixture f;
    f.model.tblSegments.setRows(6);   // rows of an earlier sequence
    std::optional<qint16> crc = qint16(1234);
    f.store.UpdateSegments(crc, nullptr);
    EXPECT_EQ(crc, std::optional<qint16>(1234));
    EXPECT_EQ(f.model.mSegmentRows, 0);
    EXPECT_EQ(f.model.tblSegments.rows(), 2);
    EXPECT_EQ(f.model.ckbCycleBased, 0);

    // No flag was raised by the load, so there is no message and the file is not marked as
    // changed.
    ScriptedDialogService dialogs;
    f.store.CheckWaveSubstitute();
    EXPECT_TRUE(dialogs.prompts().empty());
    EXPECT_FALSE(f.model.fileDirty());
}

// KIV-7 stops at 50 segments and sets mTooManySegs, while KIV-74 loads all 60. The two names share
// their first characters, so the limit cannot rest on a plain prefix match.
TEST(UpdateSegments, SmallFamilyLoadsFiftySegments)
{
    for (const char* model : {"KIV-7", "KIV-74"}) {
        SCOPED_TRACE(model);
        SeqFixture f(4, model);
        Database db = Database::createInMemory();
        Recordset prog = cacheRow(db, {});
        std::optional<qint16> crc = f.store.UpdateNominal(prog);
        Recordset segs = segmentRows(db, 60);
        f.store.UpdateSegments(crc, &segs);
        const bool small = QString(model) == "KIV-7";
        EXPECT_EQ(f.model.NumSegs(), small ? 50 : 60);
        EXPECT_EQ(f.model.mTooManySegs, small);
        // The closing row still follows the last loaded segment when the list was cut at 50.
        EXPECT_EQ(f.model.tblSegments.text(f.model.tblSegments.rows() - 1, 0), "CR");

        // The CRC covers the loaded segments only: the same 50 give the same CRC.
        std::optional<qint16> crc50 = f.store.UpdateNominal(prog);
        // For KIV-7 this offers exactly the 50 rows that were kept before, so an equal CRC shows
        // that the ten dropped rows did not enter it. For KIV-74 the same 60 rows are simply
        // loaded again.
        Recordset fifty = segmentRows(db, small ? 50 : 60);
        f.store.UpdateSegments(crc50, &fifty);
        EXPECT_EQ(crc, crc50);
    }
}
