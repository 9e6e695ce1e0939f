/*
 * Creates the tables of step programs and fills them from a test step. The field lists fix the
 * order of the columns, and the writers build their rows by position in that same order, with
 * names() supplying the column names. CreateProgramTables has to run before WriteProgramRecords,
 * whereas the waveform writers create their own tables. Texts and sample counts that do not fit
 * raise a KivError.
 */
#include "StepProgramTables.h"

#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "ProgramRecords.h"
#include "TsqInternal.h"

#include <optional>

namespace StepProgramTables {

// The order here is the order of the values in WriteProgramRecords. A column added, moved or
// removed here needs the same change in that row, or values land in the wrong columns.
FieldList programFields()
{
    FieldList f{{QStringLiteral("Program"), FieldType::Integer16}};
    for (const char* n : {"FORM", "FREQ", "COUPL", "XFMRRATIO", "CURR:LIM", "CURR:PROT:LEV", "CURR:PROT:TOUT", "VOLT1",
                          "VOLT2", "VOLT3", "WAVEFORM1", "WAVEFORM2", "WAVEFORM3", "PHAS1", "PHAS2", "PHAS3", "EVENTS",
                          "AUTORMS", "Comments"})
        f.append({QString::fromLatin1(n), FieldType::Text});
    f.append({QStringLiteral("CRC"), FieldType::Integer16});
    for (const char* n : {"Event Type", "Number of Segments", "Event Mode", "Event Count", "Event Time",
                          "Cycle Reset Time"})
        f.append({QString::fromLatin1(n), FieldType::Text});
    return f;
}

// Must match the segment row in WriteProgramRecords: key and SEG, then FSEG, three VSEG, three
// WFSEG, TSEG and FLAGS, 11 values in all.
FieldList segmentFields()
{
    FieldList f{{QStringLiteral("Program"), FieldType::Integer16}, {QStringLiteral("SEG"), FieldType::Integer16}};
    for (const char* n : {"FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3", "TSEG", "FLAGS"})
        f.append({QString::fromLatin1(n), FieldType::Text});
    return f;
}

// WriteWaveformTables fills these eight columns by position.
FieldList waveformInfoFields()
{
    return {{QStringLiteral("Number"), FieldType::Integer16}, {QStringLiteral("Title"), FieldType::Text},
            {QStringLiteral("Source"), FieldType::Text},      {QStringLiteral("Date"), FieldType::Date},
            {QStringLiteral("Comments"), FieldType::Text},    {QStringLiteral("CRC"), FieldType::Integer16},
            {QStringLiteral("Preview"), FieldType::LongBinary}, {QStringLiteral("RMS Factor"), FieldType::Single}};
}

} // namespace StepProgramTables

namespace {

QStringList names(const FieldList& fields)
{
    QStringList n;
    for (const FieldDef& f : fields)
        n.append(f.name);
    return n;
}

// A text that spells a 16-bit integer (a CRC, a segment number).
qint16 wholeInt16(const QString& text, const QString& what)
{
    const auto v = KivText::parseInvariant(KivText::trimBlanks(text));
    // A fraction is rounded to the nearest integer, and a half goes to the even neighbour: 2.5
    // becomes 2 and 3.5 becomes 4. A text that does not parse and a number without a 16-bit result
    // end in the same error, where `what` names the value.
    const auto i = v ? KivText::toInt16(KivText::roundHalfEven(*v)) : std::nullopt;
    if (!i)
        throw KivError(DbErr::TypeMismatch, QStringLiteral("WriteProgramRecords"),
                       QStringLiteral("%1 \"%2\" is not a whole number from -32768 to 32767.").arg(what, text));
    return *i;
}

// Guards the reads of the first kWaveformSamples entries by the sample writers. A longer list
// passes, and its surplus is not written. k counts from 0, while the message shows k + 1.
void requireSamples(const StepWaveformRecord& w, int k)
{
    if (w.Values.size() < kWaveformSamples)
        throw KivError(DbErr::TypeMismatch, QStringLiteral("WriteWaveformTables"),
                       QStringLiteral("Waveform %1 has %2 samples, not %3.").arg(k + 1).arg(w.Values.size()).arg(kWaveformSamples));
}

} // namespace

void CreateProgramTables(Database& db)
{
    db.createTable(QStringLiteral("Program"), StepProgramTables::programFields());
    db.createTable(QStringLiteral("Segment"), StepProgramTables::segmentFields());
}

void WriteProgramRecords(const TestStepRecord& step, int programKey, Database& db)
{
    // The values follow programFields() from left to right, and each loop over p fills the three
    // columns of one quantity.
    QVariantList row{programKey, step.Form, step.Freq, step.Coupl, step.XfmrRatio, step.CurrLim, step.CurrProtLev,
                     step.CurrProtTout};
    for (int p = 0; p < 3; ++p)
        row.append(step.Volt[p]);
    for (int p = 0; p < 3; ++p)
        row.append(QString::number(step.Waveform[p]));
    for (int p = 0; p < 3; ++p)
        row.append(QString::number(step.Phas[p]));
    row << step.Events << step.AutoRms << BlankToSpace(step.Comment) << wholeInt16(step.Crc, QStringLiteral("CRC"))
        << step.EventType << step.NumberOfSegments << step.EventMode << step.EventCount << step.EventTime
        << step.CycleResetTime;
    // The stated number decides, not the length of the list. With "2" and three segments in the
    // list the first two are written; with "2" and one segment the call throws.
    const int count = TsqInternal::segmentCount(step.NumberOfSegments, QStringLiteral("WriteProgramRecords"));
    if (step.Segments.size() < count)
        throw KivError(DbErr::TypeMismatch, QStringLiteral("WriteProgramRecords"),
                       QStringLiteral("The program has %1 segments, but \"Number of Segments\" is %2.")
                           .arg(step.Segments.size())
                           .arg(step.NumberOfSegments));
    QList<QVariantList> segments;
    segments.reserve(count);
    for (int i = 0; i < count; ++i) {
        const StepSegmentRecord& s = step.Segments[i];
        // Each segment row gets the programKey of the call, not the key text held in the segment,
        // so it belongs to the program row written below.
        QVariantList r{programKey, wholeInt16(s.Seg, QStringLiteral("SEG")), s.Fseg};
        for (int p = 0; p < 3; ++p)
            r.append(s.Vseg[p]);
        for (int p = 0; p < 3; ++p)
            r.append(QString::number(s.Wfseg[p]));
        r << s.Tseg << s.Flags;
        segments.append(r);
    }
    // Both tables are written after every text has been converted, so a bad CRC, SEG or segment
    // count throws before a row is added.
    db.appendRows(QStringLiteral("Program"), names(StepProgramTables::programFields()), {row});
    if (!segments.isEmpty())
        db.appendRows(QStringLiteral("Segment"), names(StepProgramTables::segmentFields()), segments);
}

void WriteWaveformTables(Database& db, const TestStepRecord& step, const QString& suffix)
{
    const QString table = QStringLiteral("WaveformInfo") + suffix;
    // The table is created even for a step without waveforms, and then stays empty.
    db.createTable(table, StepProgramTables::waveformInfoFields());
    QList<QVariantList> rows;
    for (qsizetype k = 0; k < step.WaveformData.size(); ++k) {
        const StepWaveformRecord& w = step.WaveformData[k];
        // Number is k + 1, the same number that names the column "Value<k + 1>" in
        // WriteSampleTable. MaxVrms and DcOffset are left out because they live in memory only.
        rows.append({int(k + 1), w.Title, w.Source, w.Date, BlankToSpace(w.Comments), w.Crc, w.Preview, w.RmsFactor});
    }
    if (!rows.isEmpty())
        db.appendRows(table, names(StepProgramTables::waveformInfoFields()), rows);
}

void WriteSampleTable(Database& db, const TestStepRecord& step, const QString& suffix)
{
    const QString table = QStringLiteral("Waveform") + suffix;
    FieldList fields;
    QStringList columns;
    for (qsizetype k = 0; k < step.WaveformData.size(); ++k) {
        // All waveforms are checked before the table is created, so one that is too short leaves
        // no half-filled table behind.
        requireSamples(step.WaveformData[k], int(k));
        fields.append({QStringLiteral("Value%1").arg(k + 1), FieldType::Single});
        columns.append(fields.back().name);
    }
    if (fields.isEmpty())
        throw KivError(DbErr::TypeMismatch, QStringLiteral("WriteWaveformTables"),
                       QStringLiteral("A Steady State step has no waveforms."));
    db.createTable(table, fields);
    // 1024 rows of singles: written through typed values, with no QVariant
    // made for each sample, and in one commit when the caller has none open
    // (a save point inside the caller's would keep a copy of every page).
    std::optional<Transaction> t;
    // t stays empty when the caller already has a transaction open; the commit at the end is then
    // skipped, and the rows become final with the caller's own commit.
    if (!db.inTransaction())
        t.emplace(db);
    Recordset rs = db.openAppendOnly(table);
    const int waves = int(step.WaveformData.size());
    // Each row holds one sample position across all waveforms: row j has Values[j] of waveform k
    // in column k. The index k fits because the columns were added in the same order.
    for (int j = 0; j < kWaveformSamples; ++j) {
        rs.addNew();
        for (int k = 0; k < waves; ++k)
            rs.setSingle(k, step.WaveformData[k].Values[j]);
        rs.update();
    }
    // The recordset is closed before the commit that follows.
    rs.close();
    if (t)
        t->commit();
}

void WriteSequenceFileSamples(Database& db, const TestStepRecord& step)
{
    // Here each waveform is checked just before it is stored, so an error in the second one comes
    // after the first has been written.
    for (qsizetype k = 0; k < step.WaveformData.size(); ++k) {
        requireSamples(step.WaveformData[k], int(k));
        // The span refers to the record's own samples without copying them and covers exactly the
        // first 1024, which the check above has shown to exist.
        StoreWaveformTable(db, int(k + 1), 0,
                           std::span<const float>(step.WaveformData[k].Values.constData(), kWaveformSamples));
    }
}
