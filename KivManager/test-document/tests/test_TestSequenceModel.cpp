// The sequence model, its saved copy, change detection, the caption and
// steps built from program records.

#include "TestSequenceDocument.h"
#include "TsqFixture.h"

#include "KivError.h"
#include "RichText.h"

#include <gtest/gtest.h>
#include <functional>

using namespace TsqFixture;

namespace {

// A document without a host can still be created and compared, which the tests of defaults and
// saved copies rely on. The saved header has to equal the current one from the start; otherwise a
// new, untouched sequence would already ask to be saved.
TEST(TestSequenceModel, NewSequenceHasTheDefaultsAndAnEqualSavedHeader)
{
    TestSequenceDocument doc;
    EXPECT_TRUE(doc.mSteps.isEmpty());
    EXPECT_EQ(doc.mInfo.ProgramList, "90-99");
    EXPECT_EQ(doc.mInfo.AllowEdit, 1);
    EXPECT_EQ(doc.mInfo.ReportFlags, 1);
    EXPECT_EQ(doc.mInfo.GraphWidth, 500);
    EXPECT_EQ(doc.mInfo.GraphHeight, 360);
    EXPECT_EQ(doc.mInfo.Desc, BlankRtf());
    EXPECT_TRUE(doc.mInfo.AllowEditPassword.isEmpty());
    EXPECT_EQ(doc.mSavedInfo, doc.mInfo);
    EXPECT_EQ(doc.mFileTitle, "Untitled");
    EXPECT_EQ(doc.TestPlanStep(), "-1");
    EXPECT_FALSE(doc.IsSequenceChanged());
}

// Covers two rules at once: the saved copy shares nothing with the steps being edited, and change
// detection does not look at programs, segments or samples themselves but at their CRCs.
TEST(TestSequenceModel, SavedCopyIsDeepAndSegmentsOrSamplesAloneAreNoChange)
{
    TestSequenceDocument doc;
    doc.mSteps = {steadyState(2, 2), plainStep(TestStepType::Transient, "Transient")};
    doc.StoreSavedCopy();
    // A second copy taken by the test, so that damage to mSavedSteps shows up even if the document
    // changes both of its own lists alike.
    const QList<TestStepRecord> saved = doc.mSavedSteps;

    // Edits the nested lists, where a shallow copy would let the change through. The CRCs are left
    // alone on purpose, so the sequence must still count as unchanged: code that edits these
    // values has to update the CRC too.
    doc.mSteps[0].Segments[1].Fseg = "40";
    doc.mSteps[0].WaveformData[0].Values[7] = 55.5f;
    doc.mSteps[0].WaveformData[1].Preview = "other";
    doc.mSteps[0].WaveformData[1].RmsFactor = 3;
    doc.mSteps[0].Freq = "50.0";
    EXPECT_EQ(doc.mSavedSteps, saved) << "editing never reaches the saved copy";
    EXPECT_FALSE(doc.IsSequenceChanged()) << "program, segment and sample edits count only through the CRCs";

    doc.mSteps[0].ModCrc = 77;
    EXPECT_TRUE(doc.IsSequenceChanged());
    // Puts the first CRC back, so that the next check can be true only because of the waveform's
    // CRC.
    doc.mSteps[0].ModCrc = saved[0].ModCrc;
    doc.mSteps[0].WaveformData[1].Crc = 9;
    EXPECT_TRUE(doc.IsSequenceChanged());

    doc.RestoreSavedCopy();
    EXPECT_EQ(doc.mSteps, saved);
    EXPECT_FALSE(doc.IsSequenceChanged());
    // Restoring has to copy as well. If it handed over the saved records themselves, this edit
    // would change what the next comparison or revert goes by.
    doc.mSteps[0].Segments[0].Tseg = "9";
    EXPECT_EQ(doc.mSavedSteps[0].Segments[0].Tseg, "0.5") << "the restored records are a copy too";
}

// The edit gets the host besides the document, because part of the state compared, such as the
// program list and allow-edit boxes and the editor's dirty mark, lives in the window and not in
// the model.
struct ChangeCase {
    const char* what;
    std::function<void(TestSequenceDocument&, RecordingHost&)> edit;
    bool changed;
};

TEST(TestSequenceModel, ChangeDetectionComparesExactlyTheSavedItems)
{
    // Each row makes one edit or one group of edits and says whether it must count. Part number,
    // version and step description do not; a new item that should ask for a save needs a row here
    // and a place in the comparison. Editor changes count in mode 2 but not in mode 1. A box that
    // cannot be read counts as a change, so the user is asked and no work is lost unnoticed.
    const std::vector<ChangeCase> cases = {
        {"nothing", [](auto&, auto&) {}, false},
        {"a step added", [](auto& d, auto&) { d.mSteps.append(plainStep(TestStepType::Timer, "Timer")); }, true},
        {"objective", [](auto& d, auto&) { d.mInfo.Desc += "x"; }, true},
        {"program list box", [](auto&, auto& h) { h.listBox = QString("88, 90-93"); }, true},
        {"program list box typed back", [](auto&, auto& h) { h.listBox = QString("90-99"); }, false},
        {"program list stored, box as saved", [](auto& d, auto& h) {
             // The box shows the saved "90-99" while the stored list says "1-5". The result is
             // unchanged, so the box is what gets compared, not mInfo.ProgramList.
             h.listBox = QString("90-99");
             d.mInfo.ProgramList = "1-5";
         }, false},
        {"limits", [](auto& d, auto&) { d.mInfo.Limits = "45.00,66.00,0.00,300.00"; }, true},
        {"allow edit box", [](auto&, auto& h) { h.allowBox = 0; }, true},
        {"password", [](auto& d, auto&) { d.mInfo.AllowEditPassword = "Secret"; }, true},
        {"report template", [](auto& d, auto&) { d.mInfo.ReportTemplate = "Basic"; }, true},
        {"report flags", [](auto& d, auto&) { d.mInfo.ReportFlags = 0; }, true},
        {"graph width", [](auto& d, auto&) { d.mInfo.GraphWidth = 800; }, true},
        {"graph height", [](auto& d, auto&) { d.mInfo.GraphHeight = 600; }, true},
        {"part number", [](auto& d, auto&) { d.mInfo.PartNumber = "P-1"; }, false},
        {"version", [](auto& d, auto&) { d.mInfo.Version = "1.4"; }, false},
        {"editor dirty in test step mode", [](auto&, auto& h) { h.mode = 2; h.dirty = true; }, true},
        {"editor dirty in user mode", [](auto&, auto& h) { h.mode = 1; h.dirty = true; }, false},
        {"step type", [](auto& d, auto&) { d.mSteps[1].Type = 4; }, true},
        {"step enable", [](auto& d, auto&) { d.mSteps[1].Enable = false; }, true},
        {"step modified CRC", [](auto& d, auto&) { d.mSteps[0].ModCrc = 1; }, true},
        {"stored CRC text alone", [](auto& d, auto&) { d.mSteps[0].Crc = "5"; }, false},
        {"step comment", [](auto& d, auto&) { d.mSteps[1].Comment = "new"; }, true},
        {"step parameter", [](auto& d, auto&) { d.mSteps[1].Parameter = "0000:01:00"; }, true},
        {"step description", [](auto& d, auto&) { d.mSteps[1].Desc = "Wait*"; }, false},
        {"step seconds, summary, result", [](auto& d, auto&) {
             // Several fields are set together because none of them may count: one that did would
             // turn the whole row true.
             d.mSteps[1].Seconds = 60;
             d.mSteps[1].Summary = "{\\rtf1 x}";
             d.mSteps[1].Result.Code = 4;
             d.mSteps[1].ReportFlags = 31;
             d.mSteps[1].Invalid = true;
         }, false},
        {"program slot and base step", [](auto& d, auto&) {
             // Slot, base step and source program tell where a step sits or came from, and can
             // differ without the user having edited anything.
             d.mSteps[0].ProgramSlot = 91;
             d.mSteps[0].BaseStep = 3;
             d.mSteps[0].SourceProgram = "7";
         }, false},
        {"waveform added", [](auto& d, auto&) { d.mSteps[0].WaveformData.append(waveform("More")); }, true},
        {"waveform title", [](auto& d, auto&) { d.mSteps[0].WaveformData[0].Title = "T"; }, true},
        {"waveform source", [](auto& d, auto&) { d.mSteps[0].WaveformData[0].Source = "S"; }, true},
        {"waveform date", [](auto& d, auto&) { d.mSteps[0].WaveformData[0].Date = QDateTime(QDate(2020, 1, 1), QTime()); }, true},
        {"waveform comments", [](auto& d, auto&) { d.mSteps[0].WaveformData[0].Comments = "c"; }, true},
        {"waveform CRC", [](auto& d, auto&) { d.mSteps[0].WaveformData[0].Crc = 2; }, true},
        {"waveform samples, preview, RMS factor", [](auto& d, auto&) {
             // The same rule as for programs: samples count through the waveform's CRC, which this
             // edit leaves as it was.
             d.mSteps[0].WaveformData[0].Values[0] = 3;
             d.mSteps[0].WaveformData[0].Preview.clear();
             d.mSteps[0].WaveformData[0].RmsFactor = 2;
         }, false},
        {"waveforms of a Transient step", [](auto& d, auto&) { d.mSteps[2].WaveformData.append(waveform("W")); }, false},
        {"a box that cannot be read", [](auto&, auto& h) { h.throwOnListBox = true; }, true},
    };
    for (const ChangeCase& c : cases) {
        RecordingHost host;
        TestSequenceDocument doc(&host);
        doc.mSteps = {steadyState(1, 1), plainStep(TestStepType::Timer, "Wait"),
                      plainStep(TestStepType::Transient, "Transient")};
        // Has to stand between filling the steps and the edit. Without it the three steps would
        // themselves differ from the empty saved copy, and every row would count as changed.
        doc.StoreSavedCopy();
        c.edit(doc, host);
        EXPECT_EQ(doc.IsSequenceChanged(), c.changed) << c.what;
    }
}

TEST(TestSequenceModel, NoStepsAndAnEqualHeaderIsUnchanged)
{
    TestSequenceDocument doc;
    // With no steps on either side the header alone decides.
    doc.mSteps.clear();
    doc.StoreSavedCopy();
    EXPECT_FALSE(doc.IsSequenceChanged());
}

TEST(TestSequenceModel, CaptionNamesResourcePlanAndTitleAndMarksChanges)
{
    RecordingHost host;
    TestSequenceDocument doc(&host);
    doc.StoreSavedCopy();
    // Nothing here calls UpdateFormTitle(): storing the saved copy refreshes the caption and the
    // file menu by itself.
    EXPECT_EQ(host.caption(), "Test Sequence - SIM::KIV-7 - Untitled.tsq");
    EXPECT_TRUE(host.calls.contains("updateFileMenu"));

    doc.mPlanName = "P";
    // The default is 1, so 0 is a change and brings the star at the end. The plan name goes
    // between the resource and the title.
    doc.mInfo.ReportFlags = 0;
    doc.UpdateFormTitle();
    EXPECT_EQ(host.caption(), "Test Sequence - SIM::KIV-7 - P.tpl - Untitled.tsq*");

    // Forgets the menu update from above, so that the empty list below shows that this call did
    // nothing at all.
    host.calls.clear();
    doc.mFileTitle.clear();
    host.setCaption("kept");
    doc.UpdateFormTitle();
    EXPECT_EQ(host.caption(), "kept");
    EXPECT_TRUE(host.calls.isEmpty()) << "an empty title changes nothing and leaves the menu alone";
}

// ---- steps from a program record ----------------------------------------------------

struct ProgramDb {
    Database db = Database::createInMemory();
    // Builds both tables with one program row and the wanted number of segment rows. Three rows
    // are stored with SEG 3, 2, 1. The count in the program row is left to the caller, so tests
    // can make it disagree with the rows.
    ProgramDb(const QMap<QString, QVariant>& program, int segmentRows)
    {
        CreateProgramTables(db);
        addRow(db, "Program", program);
        // Segment rows stored out of SEG order.
        for (int i = 0; i < segmentRows; ++i)
            addRow(db, "Segment", segmentRow(1, segmentRows - i));
    }
    Recordset program() { return db.openTable("Program"); }
    Recordset segments() { return db.openTable("Segment"); }
};

TEST(StepFromProgramRecord, CommentTakesThePrefix)
{
    // The comment is trimmed before it is joined. The ", " follows the prefix even when there is
    // no comment, but an empty prefix adds nothing.
    struct Case {
        const char* comments;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"  first run  ", "Burst.fm1", "Burst.fm1, first run"},
        {"", "Burst.fm1", "Burst.fm1, "},
        {"  first run  ", "", "first run"},
    };
    for (const Case& c : cases) {
        auto row = programRow();
        row["Comments"] = c.comments;
        ProgramDb f(row, 0);
        TestSequenceDocument doc;
        Recordset p = f.program(), s = f.segments();
        doc.StepFromProgramRecord(p, s, c.prefix);
        ASSERT_EQ(doc.mStepBuffer.size(), 1);
        EXPECT_EQ(doc.mStepBuffer[0].Comment, c.expected) << c.comments << "|" << c.prefix;
    }
}

TEST(StepFromProgramRecord, SteadyStateStepHoldsTheProgram)
{
    auto row = programRow(1);
    row.remove("AUTORMS");
    ProgramDb f(row, 0);
    // ProgramDb has already made the full table, so it is dropped and made again without the
    // AUTORMS column. The row leaves the value out too, so that it fits the new table.
    f.db.dropTable("Program");
    FieldList fields = StepProgramTables::programFields();
    fields.removeIf([](const FieldDef& d) { return d.name == "AUTORMS"; });
    f.db.createTable("Program", fields);
    addRow(f.db, "Program", row);

    TestSequenceDocument doc;
    // Two old entries, so that the buffer would end up with three if the call appended and with
    // two if it only overwrote the first.
    doc.mStepBuffer = {plainStep(TestStepType::Timer, "old"), plainStep(TestStepType::Timer, "old")};
    Recordset p = f.program(), s = f.segments();
    doc.StepFromProgramRecord(p, s, QString());
    ASSERT_EQ(doc.mStepBuffer.size(), 1) << "a former buffer of two steps is replaced";
    const TestStepRecord& ss = doc.mStepBuffer[0];
    EXPECT_TRUE(ss.Enable);
    EXPECT_EQ(ss.Type, 1);
    EXPECT_EQ(ss.Desc, "Steady State");
    EXPECT_EQ(ss.SourceProgram, "1");
    EXPECT_EQ(ss.Freq, "60.0");
    EXPECT_EQ(ss.Volt[1], "120.0");
    EXPECT_EQ(ss.Phas[1], 240);
    EXPECT_EQ(ss.AutoRms, "1") << "a missing AUTORMS reads as 1";
    EXPECT_EQ(ss.Crc, "-1");
    // Without a host there are no session flags, so the modified CRC stays equal to the stored
    // one, here -1.
    EXPECT_EQ(ss.ModCrc, -1) << "no session feature continues the CRC";
    EXPECT_TRUE(ss.Segments.isEmpty());
    EXPECT_EQ(ss.NumberOfSegments, "0");
}

TEST(StepFromProgramRecord, ModifiedCrcFollowsTheBoundSession)
{
    ProgramDb f(programRow(), 0);
    RecordingHost host;
    // Switches on one feature, so that the modified CRC has something to take in beyond the stored
    // value.
    host.flags.mHasPHAS1 = true;
    TestSequenceDocument doc(&host);
    Recordset p = f.program(), s = f.segments();
    doc.StepFromProgramRecord(p, s, QString());
    // Starts from the row's stored CRC, -1, and uses the same function and flags as the bound
    // session. It reads the row from p, so StepFromProgramRecord() has to leave p on that row.
    Crc16 expected = -1;
    CalcModCRC(expected, p, host.flags);
    EXPECT_EQ(doc.mStepBuffer[0].Crc, "-1");
    EXPECT_EQ(doc.mStepBuffer[0].ModCrc, expected);
    // Guards the comparison above: if the flag had no effect, both values would still be -1 and
    // would agree without proving anything.
    EXPECT_NE(doc.mStepBuffer[0].ModCrc, -1);
}

TEST(StepFromProgramRecord, SegmentsGiveATransientStep)
{
    auto row = programRow(1);
    // Has to match the three segment rows exactly; the refusal test below shows what happens
    // otherwise.
    row["Number of Segments"] = "3";
    ProgramDb f(row, 3);
    TestSequenceDocument doc;
    Recordset p = f.program(), s = f.segments();
    doc.StepFromProgramRecord(p, s, QString());
    ASSERT_EQ(doc.mStepBuffer.size(), 2);
    // The segments belong to the Steady State step, the first in the buffer. They are not sorted
    // by SEG: the rows were stored as 3, 2, 1 and stay that way, so a caller who needs them in
    // order has to open the record set in order.
    const auto& segs = doc.mStepBuffer[0].Segments;
    ASSERT_EQ(segs.size(), 3);
    EXPECT_EQ(segs[0].Seg, "3") << "rows are taken in the record set's order";
    EXPECT_EQ(segs[2].Seg, "1");
    EXPECT_EQ(segs[0].Program, "1");
    EXPECT_EQ(segs[0].Vseg[0], "100");
    EXPECT_EQ(segs[0].Wfseg[2], 1);
    // The second step merely marks that the segments are to be run. Its own program fields stay
    // empty and its count "0", since the data is found in the step before it.
    const TestStepRecord& tr = doc.mStepBuffer[1];
    EXPECT_TRUE(tr.Enable);
    EXPECT_EQ(tr.Type, 2);
    EXPECT_EQ(tr.Desc, "Transient");
    EXPECT_EQ(tr.NumberOfSegments, "0");
    EXPECT_TRUE(tr.Comment.isEmpty());
    EXPECT_TRUE(tr.Freq.isEmpty());
}

TEST(StepFromProgramRecord, ZeroCountIgnoresSegmentRows)
{
    // The count in the program row decides: at 0 the two rows are not read, no Transient step
    // follows, and the mismatch is no error.
    ProgramDb f(programRow(1), 2);
    TestSequenceDocument doc;
    Recordset p = f.program(), s = f.segments();
    doc.StepFromProgramRecord(p, s, QString());
    EXPECT_EQ(doc.mStepBuffer.size(), 1);
    EXPECT_TRUE(doc.mStepBuffer[0].Segments.isEmpty());
}

TEST(StepFromProgramRecord, RefusesCountsThatDoNotMatchTheRows)
{
    // A count other than 0 has to be a whole number equal to the rows present: 2 or 4 for three
    // rows fails, and so does 3 for none. Empty, negative and non-numeric counts are not taken as
    // 0, and 1E9 for a single row is refused as well.
    struct Case {
        const char* count;
        int rows;
    } cases[] = {{"2", 3}, {"4", 3}, {"2.5", 3}, {"1E9", 1}, {"", 0}, {"-1", 0}, {"x", 0}, {"3", 0}};
    for (const Case& c : cases) {
        auto row = programRow(1);
        row["Number of Segments"] = c.count;
        ProgramDb f(row, c.rows);
        TestSequenceDocument doc;
        Recordset p = f.program(), s = f.segments();
        EXPECT_THROW(doc.StepFromProgramRecord(p, s, QString()), KivError) << c.count << " with " << c.rows;
        // After the error the buffer may hold the Steady State step, but no Transient step, and
        // its segment list must be empty even where rows had been there to read.
        EXPECT_LE(doc.mStepBuffer.size(), 1);
        EXPECT_TRUE(doc.mStepBuffer[0].Segments.isEmpty()) << "no half-filled segment list";
    }
}

TEST(StepFromProgramRecord, RefusesBadRows)
{
    // Every case spoils one field of a good row, so the error can come from that field alone. Null
    // values and unreadable or too large numbers have to raise an error and must not turn into
    // defaults.
    const std::vector<std::pair<const char*, std::function<void(QMap<QString, QVariant>&)>>> cases = {
        {"null comments", [](auto& r) { r["Comments"] = QVariant(); }},
        {"waveform not a number", [](auto& r) { r["WAVEFORM2"] = "two"; }},
        {"phase out of range", [](auto& r) { r["PHAS3"] = "40000"; }},
        {"null frequency", [](auto& r) { r["FREQ"] = QVariant(); }},
    };
    for (const auto& [what, edit] : cases) {
        auto row = programRow(1);
        // Before ProgramDb is built, because its constructor writes the row into the table.
        edit(row);
        ProgramDb f(row, 0);
        TestSequenceDocument doc;
        Recordset p = f.program(), s = f.segments();
        EXPECT_THROW(doc.StepFromProgramRecord(p, s, QString()), KivError) << what;
    }
    // An empty program table: no current row.
    ProgramDb f(programRow(1), 0);
    // Deleted before the record sets are opened, so that p starts on an empty table. The call must
    // then fail with KivError and not build a step from nothing.
    f.db.deleteRows(Query("Program"));
    TestSequenceDocument doc;
    Recordset p = f.program(), s = f.segments();
    EXPECT_THROW(doc.StepFromProgramRecord(p, s, QString()), KivError);
}

} // namespace
