// Reading ".tsq" files and importing output sequence files into steps.

#include "TestSequenceDocument.h"
#include "TsqInternal.h"

#include "AppInfo.h"
#include "DialogService.h"
#include "Durations.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "StepProgramTables.h"
#include "WaveNumbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kOpenSource = QStringLiteral("OpenTestSequence");

// Sets a flag for the life of the guard.
class FlagGuard {
public:
    // The old value is kept rather than assumed false, so a guard set inside another one does not
    // clear the flag too early.
    explicit FlagGuard(bool& flag) : mFlag(flag), mOld(flag) { mFlag = true; }
    ~FlagGuard() { mFlag = mOld; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& mFlag;
    bool mOld;
};

// A text field read null-safe: Null gives "", a value is trimmed of blanks.
QString nullSafe(const Recordset& rs, const QString& field)
{
    return TsqInternal::trimBlanks(rs.textOr(field, QString()));
}

// Decides between a plain open and one with the password by the header text that starts an
// unencrypted SQLite file. The stored header ends in a zero byte, which the comparison leaves out.
bool isPlainDatabase(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true; // let the open report why
    return f.read(16).startsWith("SQLite format 3");
}

// The sample table of a step or a waveform: at most 1024 rows.
QList<float> readSamples(const Database& db, const QString& table, const QString& column, const QString& src)
{
    // The rows are counted before they are read, so an oversized table is refused without loading
    // it.
    const int rows = db.countRows(Query(table));
    if (rows > kWaveformSamples)
        TsqInternal::fail(src, QStringLiteral("Table \"%1\" holds %2 samples, more than %3.")
                                   .arg(table)
                                   .arg(rows)
                                   .arg(kWaveformSamples));
    QList<float> values = db.readSingles(Query(table), column);
    // A shorter table is filled up with zeros, so Values has kWaveformSamples entries whatever the
    // file holds.
    values.resize(kWaveformSamples, 0.0f);
    return values;
}

// The descriptive rows of a WaveformInfo table: one per waveform, numbered
// 1, 2, ... in stored order, at least one.
QList<StepWaveformRecord> readWaveformRows(Database& db, const QString& table, const QString& src,
                                           const std::function<void(Recordset&, StepWaveformRecord&)>& extra)
{
    Recordset rs = db.openTable(table);
    if (rs.eof())
        TsqInternal::fail(src, QStringLiteral("Table \"%1\" holds no waveform.").arg(table));
    QList<StepWaveformRecord> list;
    // The numbering must have no gap or change of order, because the callers find a waveform's
    // samples by its place in the list: entry k belongs to number k + 1.
    for (int k = 0; !rs.eof(); rs.moveNext(), ++k) {
        const qint16 number = rs.toInteger16(QStringLiteral("Number"));
        if (number != k + 1)
            TsqInternal::fail(src, QStringLiteral("Waveform %1 of table \"%2\" is numbered %3.")
                                       .arg(k + 1)
                                       .arg(table)
                                       .arg(number));
        StepWaveformRecord w = TestDocument::freshWaveform();
        TsqInternal::readWaveformInfo(rs, w);
        // Runs on the same row, before the move to the next one. A caller that passes nullptr
        // reads its further columns itself.
        if (extra)
            extra(rs, w);
        list.append(std::move(w));
    }
    return list;
}

} // namespace

Database TestSequenceDocument::openTestFile(const QString& path)
{
    const auto flags = Database::ReadOnly | Database::Exclusive;
    return isPlainDatabase(path) ? Database::open(path, flags) : Database::openProtected(path, testFilePassword(), flags);
}

QString TestSequenceDocument::scratchPathFolder()
{
    return QFileInfo(scratchPath()).absolutePath();
}

// Replaces the scratch database with an empty one that has the program tables. The recordsets are
// closed before the database they belong to, and errors while closing or removing the old file are
// passed over, so that a leftover does not end the load at that point.
void TestSequenceDocument::CreateScratchSequence()
{
    mScratchProgram.close();
    mScratchSegment.close();
    try {
        mScratchDb.close();
    } catch (...) {
    }
    mScratchDb = Database();
    try {
        Database::removeFile(scratchPath());
    } catch (...) {
    }
    Database db = Database::create(scratchPath());
    CreateProgramTables(db);
    mScratchProgram = db.openTable(QStringLiteral("Program"));
    mScratchSegment = db.openTable(QStringLiteral("Segment"));
    // Set last, once both tables are open. OutputSeqPathToStep takes a scratch database that is
    // not open as having no steps to offer.
    mScratchDb = db;
}

// Reads the program and segments of step n, where n counts from 0 as the "Program" column does;
// the messages show n + 1. The columns must be read first, since they bring the segment count that
// the rows are checked against.
void TestSequenceDocument::readStepProgram(Database& db, int n, TestStepRecord& step) const
{
    Recordset program = db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), n));
    TsqInternal::readProgramColumns(program, step, host().crcSessionFlags());
    const int count = TsqInternal::segmentCount(step.NumberOfSegments, kOpenSource);
    step.Segments.clear();
    // The old segments are already cleared, so a step without segments ends with an empty list and
    // the "Segment" table is not queried.
    if (count == 0)
        return;
    // The list holds exactly the step's segment rows, which must match the count.
    Recordset rows = db.openRecordset(Query(QStringLiteral("Segment"))
                                          .where(QStringLiteral("Program"), n)
                                          .orderBy(QStringLiteral("SEG")));
    if (rows.recordCount() != count)
        TsqInternal::fail(kOpenSource, QStringLiteral("Step %1 has %2 segment rows, but \"Number of Segments\" is %3.")
                                           .arg(n + 1)
                                           .arg(rows.recordCount())
                                           .arg(step.NumberOfSegments));
    QList<StepSegmentRecord> segments;
    segments.reserve(count);
    // The rows come ordered by SEG, so the place in the list follows the segment order and not the
    // order of storage.
    for (; !rows.eof(); rows.moveNext())
        segments.append(TsqInternal::readSegment(rows, QString::number(n)));
    step.Segments = segments;
}

// Reads the waveforms of step s from tables that carry its index from 0: step 2 uses
// "WaveformInfo2" and "Waveform2". All its waveforms share one sample table, with the columns
// "Value1", "Value2" and so on, unlike an output sequence file, which has a table for each.
void TestSequenceDocument::readStepWaveforms(Database& db, int s, TestStepRecord& step) const
{
    const QString suffix = QString::number(s);
    QList<StepWaveformRecord> list =
        readWaveformRows(db, QStringLiteral("WaveformInfo") + suffix, kOpenSource, [](Recordset& rs, StepWaveformRecord& w) {
            w.RmsFactor = rs.toSingle(QStringLiteral("RMS Factor"));
        });
    const QString table = QStringLiteral("Waveform") + suffix;
    if (!db.tableExists(table))
        throw KivError(DbErr::TableNotFound, kOpenSource, QStringLiteral("Table \"%1\" is missing.").arg(table));
    for (qsizetype k = 0; k < list.size(); ++k)
        list[k].Values = readSamples(db, table, QStringLiteral("Value%1").arg(k + 1), kOpenSource);
    step.WaveformData = list;
}

// Fills the caller's records and throws KivError at the first thing that does not fit, possibly
// with the records half filled. The caller must therefore drop them on failure. The opened
// database is handed back through db, so it can be closed even then.
void TestSequenceDocument::readSequence(const QString& path, TestSequenceInfo& info, QList<TestStepRecord>& steps,
                                        Database& db, QDateTime& lastUpdated)
{
    db = openTestFile(path);

    Recordset rs = db.openTable(QStringLiteral("Info"));
    info.Desc = rs.text(QStringLiteral("Desc"));
    info.ProgramList = nullSafe(rs, QStringLiteral("Program List"));
    info.AllowEdit = rs.toInteger16(QStringLiteral("Allow Edit"));
    if (info.AllowEdit < 0 || info.AllowEdit > 2)
        TsqInternal::fail(kOpenSource, QStringLiteral("\"Allow Edit\" holds %1.").arg(info.AllowEdit));
    // Files written before the lock password existed have neither it nor the
    // part number and version.
    std::optional<QString> password;
    // The password column also tells the age of the file: if it can be read, even as an empty
    // text, the part number and version are read as well and an error there is not caught.
    try {
        password = nullSafe(rs, QStringLiteral("Allow Edit Password"));
    } catch (const KivError&) {
    }
    info.AllowEditPassword = password.value_or(QString());
    info.PartNumber = password ? nullSafe(rs, QStringLiteral("Part Number")) : QString();
    info.Version = password ? nullSafe(rs, QStringLiteral("Version")) : QString();
    {
        const QString flagsText = KivText::trimBlanks(rs.text(QStringLiteral("Report Flags"))).toString();
        const auto v = KivText::parseInvariant(flagsText);
        // A text that is no number gives 1. A number is rounded half to even, so "2.5" gives 2,
        // and one beyond 32 bits fails instead of being cut.
        if (!v) {
            info.ReportFlags = 1;
        } else {
            const auto i = KivText::toInt32(KivText::roundHalfEven(*v));
            if (!i)
                throw KivError(DbErr::Overflow, kOpenSource, QStringLiteral("\"Report Flags\" is out of range."));
            info.ReportFlags = *i;
        }
    }
    info.ReportTemplate = TsqInternal::trimBlanks(rs.text(QStringLiteral("Report Template")));
    FileReportTemplate = info.ReportTemplate;
    // The graph size is not taken from the file; a loaded sequence starts with these values.
    info.GraphWidth = 500;
    info.GraphHeight = 360;
    QStringList limits;
    // A Null limit becomes an empty field, so the other limits keep their places in the joined
    // text. They are checked later by CheckLimitsTable.
    for (const char* f : {"Freq Lim Min", "Freq Lim Max", "Volt Lim Min", "Volt Lim Max"})
        limits.append(rs.textOr(QString::fromLatin1(f), QString()));
    info.Limits = limits.join(u',');
    const qint16 n = rs.toInteger16(QStringLiteral("Steps"));
    if (n < 0)
        TsqInternal::fail(kOpenSource, QStringLiteral("\"Steps\" holds %1.").arg(n));
    lastUpdated = db.tableLastUpdated(QStringLiteral("Info"));
    rs.close();

    steps.clear();
    Recordset stepRows = db.openRecordset(Query(QStringLiteral("Step")).orderBy(QStringLiteral("Step")));
    // Fewer rows than "Steps" is an error, while rows beyond that count are left unread.
    if (stepRows.recordCount() < n)
        TsqInternal::fail(kOpenSource, QStringLiteral("The sequence has %1 steps, but the file holds %2.")
                                           .arg(n)
                                           .arg(stepRows.recordCount()));
    steps.reserve(n);
    // The loop index, not the stored "Step" value, is what selects the step's program rows and
    // waveform tables.
    for (int i = 0; i < n; ++i, stepRows.moveNext()) {
        TestStepRecord step = TestDocument::freshStep();
        step.Type = stepRows.toInteger16(QStringLiteral("Type"));
        step.Enable = stepRows.toBool(QStringLiteral("Enable"));
        step.Desc = stepRows.text(QStringLiteral("Desc"));
        step.Parameter = TsqInternal::trimBlanks(stepRows.text(QStringLiteral("Parameter")));
        step.Comment = TsqInternal::trimBlanks(stepRows.text(QStringLiteral("Comments")));
        // The other types have no program of their own. A Transient step gets its CRC from its
        // Steady State step later, in RefreshStepLinks.
        if (step.isType(TestStepType::SteadyState)) {
            readStepProgram(db, i, step);
            readStepWaveforms(db, i, step);
        }
        steps.append(std::move(step));
    }
}

// Returns 0 when the sequence is open and an error number otherwise; the user has then already
// seen the message. The old file is closed before the new one is read, so a failed load leaves an
// empty document and not the old sequence.
int TestSequenceDocument::OpenTestSequence(const QString& path, bool readAgain)
{
    SaveTestSequencePath(path);
    // The same path without readAgain keeps the records as they are, edits included, and refreshes
    // just the caption.
    if (path == mFilePath && !readAgain) {
        UpdateFormTitle();
        return 0;
    }
    // The load reads into records of its own and lets no event run, so no
    // command ever meets a half-read sequence; the document takes the new
    // sequence only when all of it was read.
    FlagGuard bypass(mBypassEvent);
    // Kept because the path is cleared before the host hears of the change, and the host needs to
    // be told which file closed.
    const QString previous = mFilePath;
    mFilePath.clear();
    mFileTitle.clear();
    // The file is let go before the others hear that it closed.
    try {
        mDb.close();
    } catch (...) {
    }
    mDb = Database();
    host().changed(previous, QString(), 0, false, false, false);

    // Starts from the current header, so an item that readSequence does not set keeps its value.
    TestSequenceInfo info = mInfo;
    QList<TestStepRecord> steps;
    Database db;
    QDateTime updated;
    try {
        try {
            readSequence(path, info, steps, db, updated);
            // Runs after the whole file was read, but inside the same try block, so a scratch
            // database that cannot be made also fails the load.
            CreateScratchSequence();
        } catch (const KivError&) {
            throw;
        } catch (const std::exception& e) {
            // Other standard exceptions are turned into KivError here, so that the handler below
            // deals with one type and has a number to return.
            throw KivError(DbErr::EngineError, kOpenSource, QString::fromUtf8(e.what()));
        }
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical | vbOKOnly, QStringLiteral("Error Opening Test Sequence"));
        try {
            db.close();
        } catch (...) {
        }
        // Steps and saved steps are emptied together, so the document does not count as changed
        // afterwards. The file title is empty by now, which makes UpdateFormTitle leave the
        // caption alone.
        mSteps.clear();
        mSavedSteps.clear();
        StoreSavedCopy();
        mScratchProgram.close();
        mScratchSegment.close();
        try {
            mScratchDb.close();
        } catch (...) {
        }
        mScratchDb = Database();
        DeleteStepSequenceFiles();
        const long number = e.number();
        // A number that fits 16 bits is returned as it is. Zero would read as success to the
        // caller, so it becomes EngineError, as does a number like 40000.
        return number >= -32768 && number <= 32767 && number != 0 ? int(number) : int(DbErr::EngineError);
    }

    mDb = db;
    mInfo = info;
    mSteps = steps;
    // The rows are not refreshed yet: the step links are still to be set, and one refresh further
    // down shows both.
    CheckLimitsTable(mInfo.Limits, false);
    host().showHeader(mInfo);
    host().updateTemplate(mInfo.ReportTemplate);
    host().showFileLabels(QStringLiteral("File Path: ") + path,
                          QStringLiteral("Last Updated: ") + FormatTimeStamp(updated));
    if (host().editorMode() == 2)
        host().setEditorMode(1);
    // The title must be set before RefreshStepLinks, which builds the names of the step files from
    // it.
    mFilePath = path;
    mFileTitle = QFileInfo(path).completeBaseName();
    try {
        // A step file that cannot be made is reported, but the sequence was read and stays open,
        // so the result is still 0.
        RefreshStepLinks();
    } catch (const KivError& e) {
        MsgBox(e.description(), vbCritical | vbOKOnly, QStringLiteral("Error Opening Test Sequence"));
    }
    host().refreshStepRows();
    // Taken after the limits were rewritten and the Transient steps got their CRCs. An earlier
    // copy would make a sequence that was just opened look changed.
    StoreSavedCopy();
    host().showRunState(0);
    return 0;
}

// Leaves the imported steps in mStepBuffer: the Steady State step and, if the program has
// segments, a Transient step after it. Errors go to the caller as exceptions. With withFileName
// the file's name is put before the program's comment.
void TestSequenceDocument::ImportStepOutputSequence(const QString& path, bool withFileName)
{
    const QString src = QStringLiteral("ImportStepOutputSequence");
    Database db = Database::open(path, Database::ReadOnly | Database::Exclusive);
    // Closes the file on each way out, exceptions included. It is declared after db and before the
    // recordsets, so they are destroyed first and db is still there when it runs.
    struct Closer {
        Database& db;
        ~Closer()
        {
            try {
                db.close();
            } catch (...) {
            }
        }
    } closer{db};
    Recordset program = db.openTable(QStringLiteral("Program"));
    Recordset segment = db.openTable(QStringLiteral("Segment"));
    QString folder, name;
    if (withFileName)
        SplitPath(path, folder, name);
    StepFromProgramRecord(program, segment, name);

    // No extra reader is passed, because a bad "RMS Factor" is replaced below and must not end the
    // import.
    QList<StepWaveformRecord> list = readWaveformRows(db, QStringLiteral("WaveformInfo"), src, nullptr);
    Recordset info = db.openTable(QStringLiteral("WaveformInfo"));
    // The second recordset walks the same table in step with the list, so row k holds the factor
    // for entry k.
    for (qsizetype k = 0; k < list.size(); ++k, info.moveNext()) {
        StepWaveformRecord& w = list[k];
        const QString table = QStringLiteral("Waveform%1").arg(k + 1);
        if (!db.tableExists(table))
            throw KivError(DbErr::TableNotFound, src, QStringLiteral("Table \"%1\" is missing.").arg(table));
        w.Values = readSamples(db, table, QStringLiteral("Value"), src);
        // A factor that cannot be read is worked out from the samples.
        try {
            w.RmsFactor = info.toSingle(QStringLiteral("RMS Factor"));
        } catch (const KivError&) {
            float dc = 0;
            float rms = 0;
            // If the calculation fails too, the factor is 0 and the import goes on.
            try {
                CalcWaveRmsFactor(std::span<const float>(w.Values.constData(), w.Values.size()), dc, rms);
            } catch (...) {
                rms = 0;
            }
            w.RmsFactor = rms;
        }
    }
    // Entry 0 is the Steady State step made by StepFromProgramRecord, which must have run before
    // this line.
    mStepBuffer[0].WaveformData = list;
}
