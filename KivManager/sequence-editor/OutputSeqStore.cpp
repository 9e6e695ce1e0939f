/*
 * Moves an output sequence between the editor's model, sequence files and the controller. Saving
 * copies the model into Program and Segment tables of an in-memory database and writes that to
 * disk; opening a file or reading the controller's program fills the grids and controls from such
 * rows. Storing turns the rows into comma lists for the session's cache and then has the session
 * send the program. One CRC runs through saving and loading in a fixed order: program row,
 * segments by number, then an adjustment for the controller's abilities. In mode 1 a read-only
 * handle on the open file is kept between calls.
 */
#include "OutputSeqStore.h"

#include "AppInfo.h"
#include "ControllerCapabilities.h"
#include "DialogService.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ProgramRecords.h"
#include "SeqCrc.h"
#include "SeqNumbers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

namespace {

// Names of the operations that the errors thrown below carry as their source. StoreProgram also
// puts the first one into the studio's mErrSource.
const char* const kStoreSource = "Store KIV Program";
const char* const kSaveSource = "Save Output Sequence";

// Runs one step of a procedure that goes on past failures: a failing step is
// skipped and the next one runs.
bool tryStep(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const std::exception&) {
        // Only exceptions derived from std::exception are swallowed. The false result is the sole
        // trace of the failure, so a caller whose later steps depend on this one must test it.
        return false;
    }
}

// Sets a flag for the length of a scope.
class FlagGuard {
public:
    // mOld is copied in the initializer list, before the body overwrites the flag. The destructor
    // puts that value back and not simply false, so guards on the same flag can nest.
    FlagGuard(bool& flag, bool value) : mFlag(flag), mOld(flag) { mFlag = value; }
    ~FlagGuard() { mFlag = mOld; }

private:
    bool& mFlag;
    bool mOld;
};

// Columns of the WaveformInfo table, one row for each waveform; the samples go to a table of their
// own through StoreWaveformTable. WriteWaveformInfoRow sets these columns by name.
FieldList waveformInfoFields()
{
    return {{"Number", FieldType::Integer16}, {"Title"}, {"Source"}, {"Date", FieldType::Date},
            {"Comments"}, {"CRC", FieldType::Integer16}, {"Preview", FieldType::LongBinary},
            {"RMS Factor", FieldType::Single}};
}

// Column order matters here. programListOf walks the fields in order and stops at "Comments", so
// what stands before it is sent to the controller and what follows stays in the file. A new
// controller key must go ahead of "Comments"; a new column whose name holds a blank must go after
// it.
FieldList programFields()
{
    FieldList f{{"Program", FieldType::Integer16}};
    for (const char* name : {"FORM", "FREQ", "COUPL", "XFMRRATIO", "CURR:LIM", "CURR:PROT:LEV",
                             "CURR:PROT:TOUT", "VOLT1", "VOLT2", "VOLT3", "WAVEFORM1", "WAVEFORM2",
                             "WAVEFORM3", "PHAS1", "PHAS2", "PHAS3", "EVENTS", "AUTORMS", "Comments"})
        f.append(FieldDef(name));
    f.append(FieldDef("CRC", FieldType::Integer16));
    for (const char* name : {"Event Type", "Number of Segments", "Event Mode", "Event Count",
                             "Event Time", "Cycle Reset Time"})
        f.append(FieldDef(name));
    return f;
}

// Unlike the program row, a segment row has no cut-off: StoreProgram sends each column. A column
// added here must therefore have a name and values that checkStoreItem accepts, or storing is
// refused.
FieldList segmentFields()
{
    FieldList f{{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}};
    for (const char* name : {"FSEG", "VSEG1", "VSEG2", "VSEG3", "WFSEG1", "WFSEG2", "WFSEG3", "TSEG",
                             "FLAGS"})
        f.append(FieldDef(name));
    return f;
}

// A field's text, or no value when the row lacks the field or holds NULL.
std::optional<QString> fieldText(const Recordset& rs, const QString& name)
{
    if (!rs.hasField(name))
        return std::nullopt;
    // A throw while reading the field also counts as no value, so one unreadable field does not
    // stop the rest of the row from loading.
    try {
        if (rs.isNull(name))
            return std::nullopt;
        return rs.text(name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<int> fieldInt16(const Recordset& rs, const QString& name)
{
    // Going through the text lets a number kept in a default-typed column such as FORM and one in
    // an Integer16 column be read the same way. Text that gives no 16-bit number gives no value.
    const auto t = fieldText(rs, name);
    if (!t)
        return std::nullopt;
    return SeqNum::toInt16(*t);
}

QString crcText(qint16 crc)
{
    // The CRC is written as a signed number, to fit the Integer16 columns: the bits 0xFFFF give
    // "-1", not "65535".
    return QString::number(int(crc));
}

// A name and value of a program or segment row on their way into a
// controller command: the name a controller key, the value a number (as it
// stands, "." decimals) or a coupling word. Nothing else from a file may
// reach the controller (no ";", no line break, no blank).
void checkStoreItem(const QString& name, const QString& value, const QString& what)
{
    // The pattern must match the whole name: "CURR:PROT:LEV" passes, while "Event Type" fails on
    // its blank.
    static const QRegularExpression key(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9:]+")));
    if (!key.match(name).hasMatch())
        throw KivError(KivErr::BadData, kStoreSource,
                       QString("The %1 has a field \"%2\", which is no controller key.").arg(what, name.left(40)));
    // The comma is refused because the lists are joined with commas: a value "12,5" would split
    // into two items and shift each name and value after it. Codes up to 32 cover the blank, tab
    // and line breaks.
    bool plain = !value.isEmpty() && KivText::isWireText(value);   // as it goes on the wire
    for (QChar c : value)
        if (c.unicode() <= 32 || c == u';' || c == u',')
            plain = false;
    // These are the two words UpdateNominalDB writes for COUPL. Any other value must parse as a
    // number.
    const bool word = value == QLatin1String("DIRECT") || value == QLatin1String("XFMR");
    if (!plain || !(word || KivText::parseInvariant(value)))
        throw KivError(KivErr::BadData, kStoreSource,
                       QString("Field \"%1\" of the %2 holds \"%3\", which is not a value.")
                           .arg(name, what, value.left(40)));
}

} // namespace

OutputSeqStore::OutputSeqStore(OutputSeqModel& model) : m(model) {}

OutputSeqStore::~OutputSeqStore() = default;

QString OutputSeqStore::scratchPath()
{
    // UpdateGraph writes this file and OpenTransientDetails reads it back.
    return AppInfo::programPath("Temp", "tempSeq.mdb");
}

void OutputSeqStore::showStatus(const QString& text)
{
    mStatusText = text;
}

void OutputSeqStore::ButtonStatus(int, bool) {}

void OutputSeqStore::UpdateGraph()
{
    // In fast mode neither the scratch copy nor the CRC label is renewed; both keep what the last
    // full call left.
    if (m.FastMode())
        return;
    // The scratch copy is what the graph and the transient view read; its
    // CRC is the sequence's current CRC.
    tryStep([&] {
        QDir().mkpath(QFileInfo(scratchPath()).absolutePath());
        // The arguments ask for no waveforms and a scratch write, so the model's file name, dirty
        // flag and clipboard stay as they are. If the write throws, the label keeps its old CRC.
        const Crc crc = CreateSequenceFile(scratchPath(), false, true);
        m.staStatus["CRC"].text = crcText(crc);
    });
}

// ---- writing ------------------------------------------------------------------

OutputSeqStore::Crc OutputSeqStore::CreateSequenceFile(const QString& path, bool waveforms, bool scratch)
{
    // The editor's own handle is let go before the file may be replaced. A scratch write goes to
    // another path and leaves the handle open.
    if (!scratch)
        CloseSequenceDatabase();

    Crc crc = 0;
    QStringList skipped;
    try {
        // The file is built in memory and then written beside the target and
        // renamed over it, so the old file survives any failure.
        Database db = Database::createInMemory();
        {
            // The inner block ends the transaction and closes the scope of the recordsets before
            // the database is copied to disk. A throw before the commit skips the copy altogether.
            Transaction t(db);
            db.createTable("WaveformInfo", waveformInfoFields());
            if (waveforms) {
                Recordset info = db.openTable("WaveformInfo");
                // Without a controller window the count is 0. The table then exists but has no
                // rows, just as when no waveforms were asked for.
                const int count = mFrmKiv ? mFrmKiv->mMaxWaveforms : 0;
                for (int n = 1; n <= count; ++n) {
                    // A waveform the library cannot give (a sequence read from
                    // a controller program has no rows of its own) is left
                    // out; the sequence is saved and the user told which.
                    try {
                        info.addNew();
                        WriteWaveformInfoRow(n, db, info);
                    } catch (const std::exception& e) {
                        // The half-filled row must be dropped, or it would still be in edit when
                        // the next waveform calls addNew.
                        if (info.isEditing())
                            info.cancelUpdate();
                        const auto* k = dynamic_cast<const KivError*>(&e);
                        skipped << QString("Waveform %1: %2")
                                       .arg(n)
                                       .arg(k ? k->description() : QString::fromUtf8(e.what()));
                    }
                }
            }
            db.createTable("Program", programFields());
            db.createTable("Segment", segmentFields());
            Recordset programSet = db.openTable("Program");
            Recordset segmentSet = db.openTable("Segment");
            crc = UpdateOutputSequenceDB(programSet, segmentSet);
            t.commit();
        }
        db.saveCopyAs(path);
        db.close();
    } catch (const KivError&) {
        // A KivError passes unchanged with its own source and code; other standard exceptions are
        // wrapped below, so callers meet one error type for both.
        throw;
    } catch (const std::exception& e) {
        throw KivError(KivErr::BadData, kSaveSource, QString::fromUtf8(e.what()));
    }

    // Reached only when the copy on disk is complete. The model takes on the new name and loses
    // its dirty flag here, so a save that throws leaves the sequence marked as it was.
    if (!scratch) {
        m.setProgCRC(crcText(crc));
        m.mFileName = path;
        m.setFileDirty(false);
        // A failure to reopen the file does not undo the save; the editor then just holds no
        // handle.
        if (m.mMode == 1)
            tryStep([&] { HoldSequenceDatabase(Database::open(path, Database::ReadOnly)); });
        m.mSegmentClipboard.clear();
    }
    if (!skipped.isEmpty())
        MsgBox(QString("The output sequence was saved without these waveforms, which could not be read:\r\n\r\n")
                   + skipped.join("\r\n"),
               vbExclamation, "Waveforms Not Saved");
    return crc;
}

OutputSeqStore::Crc OutputSeqStore::UpdateOutputSequenceDB(Recordset& programSet, Recordset& segmentSet)
{
    // The program row gives the CRC its starting value, and each segment row continues it. The
    // segments must therefore be written in rising order, as they are read back ordered by SEG.
    Crc crc = UpdateNominalDB(programSet);
    const int segments = m.NumSegs();
    for (int s = 1; s <= segments; ++s) {
        segmentSet.addNew();
        try {
            crc = WriteSegmentRow(crc, s, segmentSet);
        } catch (...) {
            // The row in edit is dropped and the error goes on, which ends the whole save: unlike
            // a waveform, a segment is not left out.
            if (segmentSet.isEditing())
                segmentSet.cancelUpdate();
            throw;
        }
    }
    // UpdateNominalDB has left the cursor on the program row, so edit() works on it. The column
    // gets the CRC before CalcModCRC changes the variable through its reference; the caller gets
    // the adjusted CRC, which may differ from the stored one.
    programSet.edit();
    programSet.setValue("CRC", int(crc));
    programSet.update();
    return CalcModCRC(crc, programSet);
}

// Writes the sequence as program number 1 from the editor's controls and returns the CRC of that
// row. The set must be empty before the call, because the new row is found again with moveFirst.
OutputSeqStore::Crc OutputSeqStore::UpdateNominalDB(Recordset& programSet)
{
    programSet.addNew();
    try {
        const QString comments = m.ProgComments();
        programSet.setValue("Comments", comments.isEmpty() ? QString(" ") : comments);
        programSet.setValue("Program", 1);
        programSet.setValue("FORM", QString::number(m.mKivForm));
        programSet.setValue("COUPL", m.cbo[1].listIndex == 0 ? "DIRECT" : "XFMR");
        programSet.setValue("XFMRRATIO", m.lbl.value(2).caption);
        programSet.setValue("FREQ", m.num[0].text);
        programSet.setValue("CURR:LIM", m.num[1].text);
        programSet.setValue("CURR:PROT:LEV", m.num[3].text);
        // The box holds seconds and the column holds tenths: "2.5" is stored as "25".
        // UpdateNominal divides by 10 on the way back. Text that is no number stops the save.
        const auto seconds = SeqNum::parse(m.num[4].text);
        if (!seconds)
            throw KivError(KivErr::BadData, kSaveSource,
                           QString("The current protection time \"%1\" is not a number.").arg(m.num[4].text));
        programSet.setValue("CURR:PROT:TOUT", SeqNum::fmt(*seconds * 10, "0"));
        for (int n = 1; n <= 3; ++n) {
            programSet.setValue(QString("VOLT%1").arg(n), m.tblProgram.text(n, 1));
            // The picker counts from 0 and waveform numbers from 1, so the first entry is saved as
            // "1".
            programSet.setValue(QString("WAVEFORM%1").arg(n), QString::number(m.cboWave[n - 1].selected + 1));
            QString angle;
            // Phase 1 is taken from the cell's value, not its text. On a controller without PHAS1
            // the cell shows "0" while the value keeps the angle that was loaded, so saving does
            // not lose it. An unset value is saved as "0".
            if (n == 1) {
                const QVariant v = m.tblProgram.value(1, 3);
                angle = v.isValid() && !v.isNull() ? v.toString() : QString("0");
            } else {
                angle = m.tblProgram.text(n, 3);
            }
            programSet.setValue(QString("PHAS%1").arg(n), angle);
        }
        const int segments = m.NumSegs();
        programSet.setValue("Number of Segments", QString::number(segments));
        programSet.setValue("Event Type", QString::number(m.ckbCycleBased));
        // In a time-based sequence the last grid row is the closing row, not a segment, and its
        // duration is the reset time. Other sequences, and those without segments, store "0".
        QString reset = "0";
        if (segments >= 1 && m.mTimeBased)
            reset = m.tblSegments.value(m.tblSegments.rows() - 1, OutputSeqModel::colDuration).toString();
        programSet.setValue("Cycle Reset Time", reset);
        // EVENTS carries the mode as well as the count: 1 for mode 0, 0 for mode 1, and the
        // entered count for mode 2. UpdateNominal relies on this to find the mode in a row without
        // "Event Mode".
        if (m.optEvent[0]) {
            programSet.setValue("Event Mode", "0");
            programSet.setValue("EVENTS", "1");
        }
        if (m.optEvent[1]) {
            programSet.setValue("Event Mode", "1");
            programSet.setValue("EVENTS", "0");
        }
        if (m.optEvent[2]) {
            programSet.setValue("Event Mode", "2");
            programSet.setValue("EVENTS", m.num[2].text);
        }
        // The count is saved in each mode, so a number entered for mode 2 is still there after
        // saving in mode 0 or 1.
        programSet.setValue("Event Count", m.num[2].text);
        programSet.setValue("AUTORMS", QString::number(m.ckbAutoRms));
        programSet.setValue("Event Time", KivText::generalText(double(m.mTotalTime), 7));
        programSet.update();
    } catch (...) {
        if (programSet.isEditing())
            programSet.cancelUpdate();
        throw;
    }
    // Puts the cursor on the row just stored. The CRC is taken from the stored fields, not from
    // the controls, and the caller then edits this same row.
    programSet.moveFirst();
    return SeqCrc::programValues(programSet);
}

// The caller must have called addNew on the set and must cancel the row if this throws. The CRC
// passed in has to cover the program row and all segments before this one; it is advanced in place
// and also returned.
OutputSeqStore::Crc OutputSeqStore::WriteSegmentRow(Crc& crc, int s, Recordset& segmentSet)
{
    // Segments count from 1 and their grid rows start at 2, so segment 1 is read from row 2.
    const int r = s + 1;
    const SeqGrid& g = m.tblSegments;
    segmentSet.setValue("Program", 1);
    segmentSet.setValue("SEG", s);
    // The cell in this column shows the segment number as text but holds the flags as its value.
    segmentSet.setValue("FLAGS", QString::number(g.value(r, OutputSeqModel::colSeg).toInt()));
    segmentSet.setValue("FSEG", g.text(r, OutputSeqModel::colFreq));
    for (int k = 0; k < 3; ++k) {
        // Volts and waveforms are read from the cell values. The text may show a percentage or a
        // waveform's list entry, while the value holds plain volts or the waveform number.
        segmentSet.setValue(QString("VSEG%1").arg(k + 1), g.value(r, OutputSeqModel::colVoltsA + k).toString());
        segmentSet.setValue(QString("WFSEG%1").arg(k + 1), g.value(r, OutputSeqModel::colWaveA + k).toString());
    }
    // A first segment of zero length is how the file marks a sequence that is not time-based;
    // UpdateSegments looks for exactly this when loading.
    if (s == 1 && !m.mTimeBased)
        segmentSet.setValue("TSEG", "0");
    else
        segmentSet.setValue("TSEG", g.value(r, OutputSeqModel::colDuration).toString());
    crc = SeqCrc::segmentValues(crc, segmentSet);
    segmentSet.update();
    return crc;
}

// Fills the row the caller opened with addNew, then stores the samples. A throw, such as the one
// for a missing library, is caught for each waveform by CreateSequenceFile and listed for the
// user.
void OutputSeqStore::WriteWaveformInfoRow(int n, Database& db, Recordset& rs)
{
    if (!mFrmWaves)
        throw KivError(KivErr::BadData, kSaveSource, "No waveform library.");
    const SeqWaveRow row = mFrmWaves->waveRow(n);
    rs.setValue("Number", n);
    rs.setValue("Title", row.title);
    rs.setValue("Source", row.source);
    // A waveform the controller keeps without a date has none in the file either.
    rs.setValue("Date", row.date.isValid() ? QVariant(row.date) : QVariant());
    rs.setValue("Comments", row.comment.isEmpty() ? QString(" ") : row.comment);
    rs.setValue("CRC", row.crcText);
    rs.setValue("Preview", row.preview);
    rs.setValue("RMS Factor", row.rmsFactor);
    rs.update();
    std::vector<float> samples = row.samples;
    // Each waveform is stored with 1024 samples: a shorter one is filled up with zeros, a longer
    // one is cut.
    samples.resize(1024, 0.0f);
    StoreWaveformTable(db, n, 1, samples);
}

// Outside mode 1 no handle is kept and the call does nothing. A handle on another path is closed
// before the new one takes its place.
void OutputSeqStore::HoldSequenceDatabase(const Database& db)
{
    if (m.mMode != 1)
        return;
    if (mSeqDb.isOpen() && mSeqDb.path() != db.path())
        mSeqDb.close();
    mSeqDb = db;
}

void OutputSeqStore::CloseSequenceDatabase()
{
    if (mSeqDb.isOpen())
        mSeqDb.close();
    mSeqDb = Database();
}

// For the length of a scope, releases the held file if it is the one at this path. mStore is set
// only when a handle was really let go, so in other cases the destructor has nothing to do.
OutputSeqStore::HoldLetGo::HoldLetGo(OutputSeqStore& store, const QString& path)
{
    // Comparing through QFileInfo matches the file rather than the spelling, so a relative and an
    // absolute path to one existing file count as equal.
    if (!store.mSeqDb.isOpen() || QFileInfo(store.mSeqDb.path()) != QFileInfo(path))
        return;
    store.CloseSequenceDatabase();
    mStore = &store;
    mPath = path;
}

// The file is taken up again only if nothing else has been opened meanwhile, the editor is still
// in mode 1 and it still shows this file. Otherwise a handle would come back for a sequence the
// editor has left.
OutputSeqStore::HoldLetGo::~HoldLetGo()
{
    if (!mStore || mStore->mSeqDb.isOpen() || mStore->m.mMode != 1
        || QFileInfo(mStore->m.mFileName) != QFileInfo(mPath))
        return;
    mStore->HoldSequenceFile(mPath);
}

void OutputSeqStore::HoldSequenceFile(const QString& path)
{
    CloseSequenceDatabase();
    try {
        HoldSequenceDatabase(Database::open(path, Database::ReadOnly));
    } catch (const KivError&) {
        // The file is gone meanwhile: there is nothing to hold.
    }
}

// ---- reading ------------------------------------------------------------------

namespace {

// The form is the digit that ends a sequence file's name.
void selectFormOfFile(OutputSeqModel& m, const QString& path)
{
    // The form is the digit that ends the file name; the form box offers only
    // the forms the controller supports, so the entry is found by its text.
    const QChar last = path.isEmpty() ? QChar() : path.back();
    // A path ending in "3" selects form 3 if the box offers "3". A path ending in a letter or in 0
    // leaves the form as it was loaded.
    if (last.isDigit() && last.digitValue() > 0) {
        const int index = m.cbo[0].items.indexOf(QString(last));
        if (index >= 0) {
            m.cbo[0].listIndex = index;
            m.mKivForm = last.digitValue();
            m.LayoutTablesForForm();
            for (int r = OutputSeqModel::FirstSegmentRow; r < m.tblSegments.rows(); ++r)
                for (int k = 0; k < (m.mKivForm == 3 ? 3 : 1); ++k) {
                    // The cell value is the waveform number, counted from 1, so number 1 takes its
                    // text from items[0]. Form 3 has three waveform columns to fill, the other
                    // forms just the first.
                    const int w = m.tblSegments.value(r, OutputSeqModel::colWaveA + k).toInt();
                    if (w >= 1 && w <= m.cboWF.count())
                        m.tblSegments.setText(r, OutputSeqModel::colWaveA + k, m.cboWF.items[w - 1]);
                }
        }
    }
}

} // namespace

// Returns the CRC, or no value for an empty file or when the CRC could not be worked out; the file
// counts as opened in both cases. The program row must be loaded before the segments, because
// percentages of voltage are worked out from the nominal volts it puts into tblProgram.
std::optional<OutputSeqStore::Crc> OutputSeqStore::OpenSequenceFile(const QString& path, int activeProgram,
                                                                     int mode)
{
    // The editor may still hold this very file (revert): let it go first.
    if (mSeqDb.isOpen() && QFileInfo(mSeqDb.path()) == QFileInfo(path))
        CloseSequenceDatabase();
    // A file of no bytes is a step file the test sequence window keeps in
    // place of a step's program: it opens as an empty sequence.
    const QFileInfo file(path);
    if (file.exists() && file.size() == 0) {
        m.ClearAll();
        m.setActiveProgram(activeProgram);
        m.mMode = mode;
        m.mFileName = path;
        m.setFileExists(true);
        m.setFileDirty(false);
        ButtonStatus(3, mFrmKiv && mFrmKiv->cmdTrans);
        selectFormOfFile(m, path);
        return std::nullopt;
    }
    m.setActiveProgram(activeProgram);
    // Set ahead of the reading, since InitWaves and HoldSequenceDatabase below go by the mode.
    m.mMode = mode;
    Database db = Database::open(path, Database::ReadOnly | Database::Exclusive);
    // A file without its program row is no sequence: say so, instead of
    // showing an empty sequence without a CRC.
    if (!db.tableExists("Program") || db.countRows(Query("Program")) == 0)
        throw KivError(DbErr::TableNotFound, "OpenSequenceFile",
                       QString("\"%1\" is no sequence file: it holds no program.").arg(QFileInfo(path).fileName()));

    std::optional<Crc> crc;
    // Declared outside the step because CalcModCRC needs the program row again after the segments
    // are read. If the step fails, the CRC stays empty and the rest of the file is still loaded.
    Recordset programSet;
    tryStep([&] {
        programSet = db.openTable("Program");
        crc = UpdateNominal(programSet);
    });
    {
        FlagGuard loading(m.mIgnoreEvents, true);
        if (mFrmWaves) {
            tryStep([&] { mFrmWaves->InitWaves(mFrmKiv, m.mMode); });
            const int count = mFrmKiv ? mFrmKiv->mMaxWaveforms : 0;
            for (int n = 1; n <= count; ++n) {
                // Each waveform is a step of its own, so one that cannot be read does not keep the
                // next from loading.
                tryStep([&] {
                    Recordset rs = db.openRecordset(Query("WaveformInfo").where("Number", n));
                    if (!rs.eof()) {
                        mFrmWaves->ReadWaveInfoDB(db, rs, n);
                        return;
                    }
                    // Not in the file: the reference database knows the
                    // controller's waveform n by its CRC.
                    if (!mFrmKivStudio || !mFrmKivStudio->mWaveDB.isOpen())
                        return;
                    const auto refCrc = SeqNum::toInt16(mFrmKivStudio->waveformCrcTag(n));
                    if (!refCrc)
                        return;
                    Recordset ref = mFrmKivStudio->mWaveDB.openRecordset(
                        Query("WaveformInfo").where("CRC", *refCrc));
                    mFrmWaves->ReadWaveInfoDB(mFrmKivStudio->mWaveDB, ref, n);
                });
            }
        }
        tryStep([&] {
            // The CRC depends on the order of the rows, so they must come sorted by segment
            // number.
            Recordset segmentSet = db.openRecordset(Query("Segment").orderBy("SEG"));
            crc = UpdateSegments(crc, &segmentSet);
        });
        m.mIgnoreEvents = true;
        if (crc && programSet.isOpen()) {
            try {
                // CalcModCRC changes its argument, so it gets a plain copy. The result replaces
                // the CRC only when the call succeeds; a half-adjusted value is never kept.
                Crc c = *crc;
                crc = CalcModCRC(c, programSet);
            } catch (const std::exception&) {
                crc.reset();
            }
        } else {
            crc.reset();
        }
    }
    programSet.close();

    // The file name changes only after loading, so an open that throws earlier leaves the old name
    // in place. The dirty flag is cleared here, which is why CheckWaveSubstitute has to run after
    // this method.
    m.mFileName = path;
    m.setFileExists(true);
    m.setFileDirty(false);
    HoldSequenceDatabase(db);
    ButtonStatus(3, mFrmKiv && mFrmKiv->cmdTrans);

    // Runs after the rows are loaded, so the digit in the file name wins over the FORM field that
    // UpdateNominal read.
    selectFormOfFile(m, path);
    m.setProgCRC(crc ? crcText(*crc) : QString());
    m.mSegmentClipboard.clear();
    return crc;
}


// Shows the sequence as the last UpdateGraph call wrote it to the scratch file; changes made since
// then do not appear.
void OutputSeqStore::OpenTransientDetails(bool reset)
{
    Database db = Database::open(scratchPath(), Database::ReadOnly | Database::Exclusive);
    if (mFrmTrans)
        mFrmTrans->UpdateGrid(db, 1, nullptr, reset);
    db.close();
}

// Fills the controls from a program row, whether it comes from a file or from the session's cache.
// Missing fields either leave a control as it is or get a default, chosen field by field below.
// The returned CRC covers the program row alone and is empty when it cannot be worked out.
std::optional<OutputSeqStore::Crc> OutputSeqStore::UpdateNominal(Recordset& rs)
{
    m.staStatus["CRC"].tag.clear();

    // Adjust panel: limits and ramp. A failure here reaches the caller.
    if (mFrmAdjust) {
        bool rampRow = true;
        // A test step takes its limits from the test sequence window and hides the ramp row;
        // otherwise the limits come from the controller window. A test step without that window is
        // an error, as there are no limits to show.
        if (m.TestStepMode()) {
            SeqTestSequence* test = mFrmKivStudio ? mFrmKivStudio->mFrmTestSequence : nullptr;
            if (!test)
                throw KivError(KivErr::BadData, "UpdateNominal", "The test sequence window is not open.");
            mFrmAdjust->setVoltLimMin(test->VoltLimMin());
            mFrmAdjust->setVoltLimMax(test->VoltLimMax());
            mFrmAdjust->setFreqLimMin(test->FreqLimMin());
            mFrmAdjust->setFreqLimMax(test->FreqLimMax());
            rampRow = false;
        } else if (mFrmKiv) {
            mFrmAdjust->setVoltLimMin(mFrmKiv->num[9]);
            mFrmAdjust->setVoltLimMax(mFrmKiv->num[10]);
            mFrmAdjust->setFreqLimMin(mFrmKiv->num[7]);
            mFrmAdjust->setFreqLimMax(mFrmKiv->num[8]);
        }
        if (mFrmKiv)
            mFrmAdjust->setRamp(mFrmKiv->num[6]);
        mFrmAdjust->setRampRowVisible(rampRow);
    }

    FlagGuard loading(m.mIgnoreEvents, true);

    m.setProgComments(fieldText(rs, "Comments").value_or(QString()));
    // Both flags start clean with each program. The code below and UpdateSegments raise them, and
    // CheckWaveSubstitute reports them.
    m.mWaveSubstitute = false;
    m.mTooManySegs = false;

    if (const auto form = fieldInt16(rs, "FORM"))
        m.mKivForm = *form;
    const QString forms = mFrmKiv ? mFrmKiv->mSupportedForms : QString("123");
    m.cbo[0].clear();
    for (int i = 1; i <= 3; ++i) {
        if (forms.contains(QString::number(i)))
            m.cbo[0].addItem(QString::number(i));
        // The index comes from the count because the box may skip forms: with forms "13" and form
        // 3, the entry just added has index 1.
        if (i == m.mKivForm)
            m.cbo[0].listIndex = m.cbo[0].count() - 1;
    }

    // A row without the field means direct coupling. When the field is there, anything but
    // "DIRECT", NULL included, counts as transformer coupling.
    if (!rs.hasField("COUPL"))
        m.mCoupling = 0;
    else
        m.mCoupling = fieldText(rs, "COUPL").value_or(QString()) == "DIRECT" ? 0 : 1;
    m.cbo[1].listIndex = m.mCoupling;

    if (const auto t = fieldText(rs, "FREQ"))
        m.num[0].text = *t;
    if (const auto t = fieldText(rs, "CURR:LIM"))
        m.num[1].text = *t;
    const bool currProt = mFrmKiv && mFrmKiv->mHasCurrProt;
    m.num[3].visible = currProt;
    m.num[4].visible = currProt;
    for (int i : {7, 8, 10})
        m.lbl[i].visible = currProt;
    // Without a protection level of its own the program gets the current limit, so the limit must
    // be read first.
    m.num[3].text = fieldText(rs, "CURR:PROT:LEV").value_or(m.num[1].text);
    // The column holds tenths of a second: "25" is shown as 2.5. A missing or unreadable time
    // becomes 0.1 s.
    std::optional<double> tenths;
    if (const auto t = fieldText(rs, "CURR:PROT:TOUT"))
        tenths = SeqNum::parse(*t);
    m.num[4].text = SeqNum::localeText(tenths ? *tenths / 10 : 0.1);
    if (const auto t = fieldText(rs, "EVENTS"))
        m.num[2].text = *t;

    const bool redraw = m.tblProgram.redraw();
    m.tblProgram.setRedraw(false);
    // The layout follows mKivForm, so it comes after the form is read and before the cells are
    // filled.
    m.LayoutTablesForForm();
    const bool hasPhas1 = mFrmKiv && mFrmKiv->mHasPHAS1;
    for (int p = 1; p <= 3; ++p) {
        if (const auto volts = fieldText(rs, QString("VOLT%1").arg(p)))
            m.tblProgram.setText(p, 1, *volts);
        if (auto w = fieldInt16(rs, QString("WAVEFORM%1").arg(p))) {
            OutputSeqModel::WaveCombo& picker = m.cboWave[p - 1];
            // A number the picker does not offer is replaced by waveform 1: with 12 entries, both
            // 0 and 13 become 1. The flag lets the user be told later.
            if (*w > picker.count() || *w < 1) {
                w = 1;
                m.mWaveSubstitute = true;
            }
            const int index = picker.indexOfKey(QString("WF%1").arg(*w));
            if (index >= 0)
                picker.selected = index;
            m.tblProgram.setText(p, 2, QString::number(*w));
        }
        const int angle = fieldInt16(rs, QString("PHAS%1").arg(p)).value_or(0);
        // The value always gets the angle from the row, even where the controller has no PHAS1 and
        // the cell shows a grey "0". UpdateNominalDB saves phase 1 from this value.
        m.tblProgram.setValue(p, 3, angle);
        if (hasPhas1 || p > 1)
            m.tblProgram.setText(p, 3, QString::number(angle));
    }
    if (!hasPhas1) {
        m.tblProgram.setText(1, 3, "0");
        m.tblProgram.setForeColor(1, 3, SeqGrid::Grey);
    } else {
        m.tblProgram.setForeColor(1, 3, SeqGrid::Black);
    }
    m.tblProgram.setRedraw(redraw);

    // A row with "Event Mode" states the mode directly, and a mode outside 0 to 2 is ignored.
    // Without it the mode follows from EVENTS: 0 gives mode 1, 1 gives mode 0, and 5 gives mode 2
    // with a count of 5.
    const auto mode = fieldInt16(rs, "Event Mode");
    if (mode) {
        if (*mode >= 0 && *mode <= 2)
            m.setEventMode(*mode);
        if (const auto t = fieldText(rs, "Event Count"))
            m.num[2].text = *t;
    } else {
        // A missing or unreadable EVENTS field counts as 0 and so leads to mode 1.
        long c = 0;
        if (const auto t = fieldText(rs, "EVENTS"))
            c = SeqNum::toInt32(*t).value_or(0);
        if (c == 0) {
            m.setEventMode(1);
            m.num[2].text = "1";
        } else if (c == 1) {
            m.setEventMode(0);
            m.num[2].text = "1";
        } else {
            m.setEventMode(2);
            m.num[2].text = QString::number(c);
        }
    }
    m.num[2].tag = m.num[2].text;
    m.lbl[12].caption = "--:--:--.----";
    const auto autoRms = fieldInt16(rs, "AUTORMS");
    // Any number other than 0 switches the option on, and so does a row without the field.
    m.ckbAutoRms = autoRms ? (*autoRms != 0 ? 1 : 0) : 1;

    // The controls are already filled at this point, so a failure here costs only the CRC.
    try {
        return SeqCrc::programValues(rs);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Fills the segment grid and carries the CRC on over the rows. A CRC that is empty on entry stays
// empty, and one row that fails empties it, in the caller's variable too. A null or closed set
// leaves the grid without segments.
std::optional<OutputSeqStore::Crc> OutputSeqStore::UpdateSegments(std::optional<Crc>& crc, Recordset* segmentRows)
{
    FlagGuard loading(m.mIgnoreEvents, true);
    SeqGrid& g = m.tblSegments;
    // The old redraw state is kept because ReadProgram has already switched drawing off and must
    // find it still off on return.
    const bool redraw = g.redraw();
    g.setRedraw(false);
    // Time-based is assumed until the first segment shows a duration of zero.
    m.mTimeBased = true;
    int k = 0;
    int lastFlags = 0;
    const bool small = mFrmKiv && ControllerCapabilities::ofModel(mFrmKiv->mModel).smallFamily;

    // Makes sure the row exists, wipes what an earlier sequence left in it and stores the flags as
    // the value of the segment cell.
    const auto presentRow = [&](int r, int flags) {
        if (g.rows() <= r)
            g.setRows(r + 1);
        g.clearRow(r);
        g.setRowHeight(r, OutputSeqModel::SegmentRowHeight);
        g.setValue(r, OutputSeqModel::colSeg, flags);
    };

    if (segmentRows && segmentRows->isOpen()) {
        // Moving in an empty set may fail; the error is ignored and the eof test ends the loop at
        // once.
        tryStep([&] { segmentRows->moveFirst(); });
        while (!segmentRows->eof()) {
            // On the small family the 51st row stops the loading. The test comes before the CRC
            // step, so the CRC covers just the 50 segments that were loaded.
            if (k >= 50 && small) {
                m.mTooManySegs = true;
                break;
            }
            if (crc) {
                try {
                    crc = SeqCrc::segmentValues(*crc, *segmentRows);
                } catch (const std::exception&) {
                    crc.reset();   // no partial CRC
                }
            }
            const int flags = fieldInt16(*segmentRows, "FLAGS").value_or(0);
            lastFlags = flags;
            const int r = k + OutputSeqModel::FirstSegmentRow;
            presentRow(r, flags);
            // The number shown is the running count, not the row's SEG, so gaps in the file's
            // numbering close up. Only the text is set, since the value holds the flags.
            g.setText(r, OutputSeqModel::colSeg, QString::number(k + 1));
            for (int c = 0; c < g.cols(); ++c)
                g.setForeColor(r, c, SeqGrid::Black);
            if (const auto f = fieldText(*segmentRows, "FSEG"))
                if (const auto v = SeqNum::parse(*f))
                    g.setText(r, OutputSeqModel::colFreq, SeqNum::fmt6(*v));
            for (int p = 1; p <= 3; ++p) {
                const int col = OutputSeqModel::colVoltsA + p - 1;
                if (const auto t = fieldText(*segmentRows, QString("VSEG%1").arg(p))) {
                    if (const auto volts = SeqNum::parse(*t)) {
                        // Bits 0 to 2 of the flags mark the phases entered in percent: flags 5
                        // means phases 1 and 3. With 120 V nominal, a stored 60 V is shown as 60 *
                        // 100 / 120 = 50. Without a positive nominal voltage the cell shows 100,
                        // which avoids dividing by zero.
                        if (flags & (1 << (p - 1))) {
                            const double nominal = SeqNum::parse(m.tblProgram.text(p, 1)).value_or(0.0);
                            g.setText(r, col, nominal <= 0 ? SeqNum::fmt6(100) : SeqNum::fmt6(*volts * 100 / nominal));
                            g.setPicture(r, col, "PCT");
                        } else {
                            g.setText(r, col, SeqNum::fmt6(*volts));
                            g.setPicture(r, col, "VOLT");
                        }
                        // The value is plain volts in both cases. WriteSegmentRow saves this
                        // value, so a percentage on screen never reaches the file.
                        g.setValue(r, col, SeqNum::fmt6(*volts));
                    }
                }
                if (auto w = fieldInt16(*segmentRows, QString("WFSEG%1").arg(p))) {
                    if (*w > m.cboWF.count() || *w < 1) {
                        w = 1;
                        m.mWaveSubstitute = true;
                    }
                    const int wcol = OutputSeqModel::colWaveA + p - 1;
                    g.setValue(r, wcol, *w);
                    // Checked again because waveform 1 itself is missing when the list is empty.
                    if (*w <= m.cboWF.count())
                        g.setText(r, wcol, m.cboWF.items[*w - 1]);
                }
            }
            if (const auto t = fieldText(*segmentRows, "TSEG")) {
                if (const auto seconds = SeqNum::parse(*t)) {
                    // Only a zero in the first segment marks the sequence as not time-based; a
                    // later zero is an ordinary duration. The comparison is made in single
                    // precision, so a time too small for a float counts as zero too.
                    if (float(*seconds) == 0.0f && k == 0)
                        m.mTimeBased = false;
                    g.setValue(r, OutputSeqModel::colDuration, SeqNum::fmt6(*seconds));
                }
            }
            ++k;
            // If the cursor cannot move on, the loop must stop, or it would read the same row
            // again without end.
            if (!tryStep([&] { segmentRows->moveNext(); }))
                break;
        }
    }
    if (k > 0 && m.mTimeBased) {
        // The closing row of a time-based sequence: its cycle reset step.
        presentRow(k + OutputSeqModel::FirstSegmentRow, lastFlags);
        ++k;
    }

    // The count includes the closing row: three time-based segments give 4, three cycle-based ones
    // give 3. Setting the grid's rows from it cuts off what a longer earlier sequence left behind.
    m.mSegmentRows = k;
    g.setRows(k + OutputSeqModel::FirstSegmentRow);
    if (k > 0 && m.mTimeBased)
        tryStep([&] { m.UpdateCycleResetRow(); });
    tryStep([&] { m.RefreshSegmentCells(); });
    m.ckbCycleBased = m.mTimeBased ? 0 : 1;
    m.lbl[14].caption = "--:--:--.----";
    g.setRedraw(redraw);
    // UpdateGraph runs with events switched on. On return the guard puts back the caller's value,
    // which is still true while OpenSequenceFile is loading.
    m.mIgnoreEvents = false;
    UpdateGraph();
    return crc;
}

// The last step of the CRC, to be applied once and only after all segments are in. It changes the
// argument and returns the same value. Without a controller window it reckons with no PHAS1, no
// current protection and RMS mode 0.
OutputSeqStore::Crc OutputSeqStore::CalcModCRC(Crc& crc, const Recordset& programRow) const
{
    const bool phas1 = mFrmKiv && mFrmKiv->mHasPHAS1;
    const bool currProt = mFrmKiv && mFrmKiv->mHasCurrProt;
    const int rmsMode = mFrmKiv ? mFrmKiv->mTransRmsMode : 0;
    crc = SeqCrc::modified(crc, programRow, phas1, currProt, rmsMode);
    return crc;
}

// ---- the controller -----------------------------------------------------------

QString OutputSeqStore::programListOf(const Recordset& row, int srcProg) const
{
    // The list is names and values in turn, such as "Program,1,FORM,3". It opens with the source
    // number, so the row's own Program field is skipped below to keep it from appearing twice.
    QStringList items{"Program", QString::number(srcProg)};
    for (int i = 0; i < row.fieldCount(); ++i) {
        const QString name = row.fieldName(i);
        if (name.compare("Program", Qt::CaseInsensitive) == 0)
            continue;
        if (name == "Comments")
            break;
        QString value;
        if (name == "XFMRRATIO") {
            // The ratio the label shows; a label not filled yet stands for
            // the controller's own ratio, or 1 when that is not known.
            value = m.lbl.value(2).caption.trimmed();
            if (value.isEmpty() && mFrmKiv && KivText::parseInvariant(mFrmKiv->num[11].trimmed()))
                value = mFrmKiv->num[11].trimmed();
            if (value.isEmpty())
                value = QStringLiteral("1");
        } else {
            // A NULL field is reported by name here; the transformer ratio above is the one item
            // that has substitutes.
            if (row.isNull(name))
                throw KivError(KivErr::BadData, kStoreSource,
                               QString("Field \"%1\" of the program is empty.").arg(name));
            value = row.text(name).trimmed();
        }
        checkStoreItem(name, value, "program");
        items << name << value;
    }
    return items.join(',');
}

// Replaces one controller program with a program from the database. The order limits the damage of
// a failure: the rows are read and checked, tried out in memory, and only then is the old program
// deleted, the cache filled and the new one sent.
void OutputSeqStore::StoreProgram(Database& db, int prog, int srcProg)
{
    SeqStudio* studio = mFrmKivStudio;
    SeqSession* session = studio ? studio->mFrmKiv : nullptr;
    if (!session)
        throw KivError(KivErr::BadData, kStoreSource, "There is no controller session to store the program in.");
    if (prog < 0 || prog > 99)
        throw KivError(KivErr::BadData, kStoreSource, QString("There is no controller program %1.").arg(prog));

    studio->ClearError();
    studio->mErrSource = kStoreSource;
    studio->setEnabled(false);
    showStatus(QString("Storing program %1...").arg(prog));
    // Enables the studio window again and clears the status text on each way out, thrown errors
    // included.
    struct Restore {
        SeqStudio* studio;
        OutputSeqStore* self;
        ~Restore()
        {
            studio->setEnabled(true);
            self->showStatus(QString());
        }
    } restore{studio, this};

    // Read and check everything before the controller's program is touched.
    Recordset programRow = db.openRecordset(Query("Program").where("Program", srcProg));
    if (programRow.eof())
        throw KivError(KivErr::BadData, kStoreSource,
                       QString("The sequence holds no program %1.").arg(srcProg));
    const QString programList = programListOf(programRow, srcProg);
    // The number of segments the program row gives, when it gives one.
    std::optional<double> declaredSegments;
    if (programRow.hasField("Number of Segments") && !programRow.isNull("Number of Segments"))
        declaredSegments = KivText::parseInvariant(programRow.text("Number of Segments"));
    programRow.close();
    QStringList segmentLists;
    // A database without a Segment table is accepted and gives a program with no segments, as long
    // as the declared count below agrees.
    if (db.tableExists("Segment")) {
        Recordset seg = db.openRecordset(Query("Segment").where("Program", srcProg).orderBy("SEG"));
        for (; !seg.eof(); seg.moveNext()) {
            QStringList items;
            for (int i = 0; i < seg.fieldCount(); ++i) {
                const QString name = seg.fieldName(i);
                // A NULL becomes an empty value, which checkStoreItem refuses with the field's
                // name and the segment's number.
                const QString value = seg.isNull(name) ? QString() : seg.text(name).trimmed();
                checkStoreItem(name, value, QString("segment %1").arg(segmentLists.size() + 1));
                items << name << value;
            }
            segmentLists << items.join(',');
        }
    }
    // A row that declares 5 segments when the table holds 3 is refused here, before the controller
    // is touched. A row without a readable count skips the check.
    if (declaredSegments && *declaredSegments != double(segmentLists.size()))
        throw KivError(KivErr::BadData, kStoreSource,
                       QString("The sequence's program %1 has %2 segments, but the file holds %3.")
                           .arg(srcProg)
                           .arg(KivText::doubleText(*declaredSegments))
                           .arg(segmentLists.size()));
    // A dry run on the cache's own columns finds a field the cache needs and
    // the sequence lacks.
    {
        // The trial database lives in memory, so a throw here leaves both the cache and the
        // controller as they were.
        Database trial = Database::createInMemory();
        if (session->mdb.tableExists("Program"))
            trial.createTable("Program", session->mdb.fields("Program"));
        StoreProgramRecord(trial, prog, programList);
        for (const QString& list : segmentLists)
            StoreSegmentRecords(trial, prog, list);
    }

    if (prog == m.ExecutingProgram()) {
        // The program to replace is running: the output goes to the manual
        // program P0 first.
        showStatus(QString("Program %1 is executing: switching to P0 (manual mode) before storing it...").arg(prog));
        studio->SelectProgram("P0");
        session->ExecuteSelectedProgram();
        studio->CheckError();
        m.setExecutingProgram(0);
    }
    // The delete and send calls below work on the selected program, so the target has to be
    // selected first, also after the switch to P0.
    studio->SelectProgram(QString("P%1").arg(prog));
    studio->CheckError();

    try {
        session->DeleteSelectedProgram(false);
        {
            // The program and its segments enter the cache together or not at all, and they are
            // committed before the send.
            Transaction t(session->mdb);
            StoreProgramRecord(session->mdb, prog, programList);
            for (const QString& list : segmentLists)
                StoreSegmentRecords(session->mdb, prog, list);
            t.commit();
        }
        session->SendSelectedProgram();
        // An error the studio recorded without throwing is turned into an exception, so that it
        // takes the same way through the recovery below.
        if (!studio->mErrDesc.isEmpty())
            throw KivError(KivErr::BadData, studio->mErrSource, studio->mErrDesc);
    } catch (const std::exception& e) {
        // The cache must show what the controller holds: read it back.
        const QString source = studio->mErrSource.isEmpty() ? QString(kStoreSource) : studio->mErrSource;
        const KivError* ke = dynamic_cast<const KivError*>(&e);
        // The error is copied before the recovery calls, which could change the studio's error
        // fields. Those calls run as separate steps, so a further failure among them does not
        // replace the first error.
        const KivError error = ke ? *ke : KivError(KivErr::BadData, source, QString::fromUtf8(e.what()));
        tryStep([&] { session->DeleteSelectedProgram(false); });
        tryStep([&] { studio->SelectProgram(QString("P%1").arg(prog)); });
        throw error;
    }
}

// Loads the active program from the session's cache into the editor. When there is no row for it,
// the editor is cleared and the result comes back as constructed. The result can also lack a CRC
// while the program itself is loaded.
OutputSeqStore::ReadResult OutputSeqStore::ReadProgram()
{
    SeqStudio* studio = mFrmKivStudio;
    SeqSession* session = studio ? studio->mFrmKiv : nullptr;
    if (!session)
        throw KivError(KivErr::BadData, "Read KIV Program", "There is no controller session.");
    // Selecting must come first, because the row is then read from the session's mProgRS.
    studio->SelectProgram(QString("P%1").arg(m.ActiveProgram()));

    ReadResult result;
    Recordset& row = session->mProgRS;
    bool onRow = false;
    tryStep([&] { onRow = row.isOpen() && !row.eof(); });
    if (!onRow) {
        m.ClearAll();
        return result;
    }
    std::optional<Crc> crc;
    if (!tryStep([&] { crc = UpdateNominal(row); }))
        crc.reset();
    const bool redraw = m.tblSegments.redraw();
    m.tblSegments.setRedraw(false);
    std::optional<Recordset> segments;
    // A missing Segment table is no error: the CRC then covers a program without segments. A
    // failed read empties the CRC, because the segments it should cover are unknown.
    const bool segmentsRead = tryStep([&] {
        const int number = row.toInteger16("Program");
        if (session->mdb.tableExists("Segment"))
            segments = session->mdb.openRecordset(Query("Segment").where("Program", number).orderBy("SEG"));
    });
    if (!segmentsRead)
        crc.reset();
    crc = UpdateSegments(crc, segments ? &*segments : nullptr);
    if (crc) {
        try {
            Crc c = *crc;
            crc = CalcModCRC(c, row);
        } catch (const std::exception&) {
            crc.reset();
        }
    }
    result.form = m.mKivForm;
    result.crc = crc;
    m.tblSegments.setRedraw(redraw);
    return result;
}

// Reports what the last load had to change. The sequence is marked dirty because it no longer
// matches its source, so this must be called after OpenSequenceFile, which clears that mark at its
// end.
void OutputSeqStore::CheckWaveSubstitute()
{
    if (m.mWaveSubstitute) {
        MsgBox("This output sequence used one or more waveform numbers that are not supported by your KIV.\r\n"
               "A sine wave has been substituted.",
               vbExclamation, "Waveform Substituted");
        m.setFileDirty(true);
    }
    if (m.mTooManySegs) {
        MsgBox("This output sequence contains more segments than are supported by your KIV. "
               "Only the first 50 segments were loaded.",
               vbExclamation, "Too Many Segments");
        m.setFileDirty(true);
    }
}
