/*
 * Edits programs and segments in the settings file and sends the matching program and output
 * commands to the controller. The file methods use the engine's database and need no link; those
 * that change several rows do so in a transaction whose commit is the last step. The controller
 * methods go through link(), which throws when there is none, or through FrontPanelExchanges.
 * Execute joins both sides: it runs a program and then stores the returned definition as program
 * 0.
 */
#include "ProgramEditing.h"

#include "ControllerEngine.h"
#include "FrontPanelExchanges.h"
#include "KivError.h"
#include "ProgramRecords.h"
#include "NumberText.h"
#include "SessionLink.h"

#include <QVariantList>

namespace {
// These serve as field names in the queries; Execute also uses kProgram as a table name.
const QString kSeg = QStringLiteral("SEG");
const QString kProgram = QStringLiteral("Program");

// The program's segments from the first, by number.
Query segmentQuery(int program)
{
    return Query(ProgramTables::Segment).where(kProgram, program).orderBy(kSeg);
}

Recordset segmentsOf(Database& db, int program)
{
    return db.openRecordset(segmentQuery(program));
}

// A record set of the query, not open when the file cannot give it.
Recordset rowsOr(Database& db, const Query& q)
{
    try {
        return db.openRecordset(q);
    } catch (const KivError&) {
        return Recordset();
    }
}

// A segment's duration of 0 means one timed in whole cycles.
bool cycleTimed(const QString& tseg)
{
    // A text that is not a number counts as not cycle timed.
    const auto v = KivText::parseInvariant(tseg);
    return v && *v == 0.0;
}

QString fieldOr(const Recordset& rs, const QString& field)
{
    // A closed or exhausted record set, a missing field and a failed read all give an empty text,
    // so callers need no checks of their own.
    try {
        if (rs.isOpen() && !rs.eof() && rs.hasField(field))
            return rs.textOr(field);
    } catch (const KivError&) {
    }
    return QString();
}
} // namespace

ProgramEditing::ProgramEditing(ControllerEngine& engine, SessionLink* link) : mEngine(engine), mLink(link) {}

SessionLink& ProgramEditing::link() const
{
    if (!mLink)
        throw KivError(KivErr::BadData, QStringLiteral("ControllerEngine"), QStringLiteral("No controller session is open."));
    return *mLink;
}

void ProgramEditing::InsertSegmentCopy(int program, const Recordset& shown)
{
    Database& db = mEngine.database();
    // The number and the values are taken from the shown row before the renumbering below edits
    // the table.
    const int s = shown.toInteger16(kSeg);
    QVariantList values;
    for (int i = 0; i < shown.fieldCount(); ++i)
        values << shown.value(i);
    Transaction t(db);
    Recordset rows = segmentsOf(db, program);
    // From the highest down, so no two rows share a number.
    for (rows.moveLast(); !rows.bof() && !rows.eof(); rows.movePrevious()) {
        const int seg = rows.toInteger16(kSeg);
        // Rows come in descending order here, so the first number below s ends the work. With
        // segments 1, 2, 3 and s = 2, 3 becomes 4 and 2 becomes 3, which leaves 2 free for the
        // copy.
        if (seg < s)
            break;
        rows.edit();
        rows.setValue(kSeg, seg + 1);
        rows.update();
    }
    Recordset add = db.openAppendOnly(ProgramTables::Segment);
    add.addNew();
    for (int i = 0; i < values.size(); ++i)
        add.setValue(shown.fieldName(i), values[i]);
    // Set after the copied fields, so the new row is sure to carry the freed number.
    add.setValue(kSeg, s);
    add.update();
    t.commit();
}

void ProgramEditing::DeleteSegment(int program, Recordset& shown)
{
    Database& db = mEngine.database();
    Transaction t(db);
    shown.deleteRow();
    shown.close();
    // Opened only after the deletion, so the count runs over the remaining rows. Going upwards
    // fills the gap without a clash: 1, 3, 4 becomes 1, 2, 3, and row 1 is not written because its
    // number already fits.
    Recordset rs = segmentsOf(db, program);
    int seg = 0;
    for (; !rs.eof(); rs.moveNext()) {
        ++seg;
        if (rs.toInteger16(kSeg) != seg) {
            rs.edit();
            rs.setValue(kSeg, seg);
            rs.update();
        }
    }
    t.commit();
}

Recordset ProgramEditing::ProgramRow(int program)
{
    return rowsOr(mEngine.database(), Query(ProgramTables::Program).where(kProgram, program));
}

Recordset ProgramEditing::SegmentRow(int program, int seg)
{
    return rowsOr(mEngine.database(), Query(ProgramTables::Segment).where(kProgram, program).where(kSeg, seg));
}

std::optional<bool> ProgramEditing::FirstSegmentCycle(int program)
{
    // Looks for number 1 itself, whereas ReadSegmentRows judges the row with the lowest number. A
    // program whose rows start at 2 gives nothing here.
    const Recordset first = SegmentRow(program, 1);
    if (!first.isOpen() || first.isEmpty())
        return std::nullopt;
    return cycleTimed(fieldOr(first, QStringLiteral("TSEG")));
}

ProgramEditing::SegmentRows ProgramEditing::ReadSegmentRows(int program)
{
    Database& db = mEngine.database();
    SegmentRows out;
    const QString tseg = QStringLiteral("TSEG");
    // In one pass when the rows have both fields; otherwise through a
    // record set, as odd files need (rows without numbers count but have
    // no number).
    try {
        if (db.hasField(ProgramTables::Segment, kSeg) && db.hasField(ProgramTables::Segment, tseg)) {
            // The columns of each row follow the order of this field list: index 0 is SEG, index 1
            // is TSEG.
            const QList<QVariantList> rows = db.readFields(segmentQuery(program), {kSeg, tseg});
            out.open = true;
            out.numbers.reserve(rows.size());
            for (const QVariantList& r : rows)
                out.numbers << r[0].toString();
            if (!rows.isEmpty())
                out.firstCycle = cycleTimed(rows[0][1].isValid() ? rows[0][1].toString() : QString());
            return out;
        }
    } catch (const KivError&) {
    }
    Recordset rows = rowsOr(db, segmentQuery(program));
    out.open = rows.isOpen();
    if (!out.open || rows.isEmpty())
        return out;
    out.firstCycle = cycleTimed(fieldOr(rows, tseg));
    // Starts with one empty text per row so that the row count survives without numbers. The list
    // must be cleared before real numbers are added, or three rows would give six entries.
    QStringList numbers(rows.recordCount());  // no "SEG" field: no numbers
    try {
        if (rows.hasField(kSeg)) {
            numbers.clear();
            for (const QVariant& number : db.readField(segmentQuery(program), kSeg))
                numbers << number.toString();
        }
    } catch (const KivError&) {
    }
    out.numbers = numbers;
    return out;
}

void ProgramEditing::DropProgram(int program)
{
    Database& db = mEngine.database();
    // Tested before the transaction is begun, since without an open file there is nothing to begin
    // it on.
    if (!db.isOpen())
        return;
    Transaction t(db);
    DeleteProgramRows(db, program);
    t.commit();
}

void ProgramEditing::DefineProgram(int program)
{
    link().Wr(QStringLiteral(":PROG:NAME %1;:PROG:DEF").arg(program));
}

void ProgramEditing::DefineFirstSegment(int program)
{
    link().Wr(QStringLiteral(":PROG:NAME %1;:PROG:DEF SEG,1,LAST").arg(program));
}

void ProgramEditing::DeleteProgram(int program)
{
    link().Wr(QStringLiteral(":PROG:NAME %1;:PROG:DEL").arg(program));
}

void ProgramEditing::RunManualProgram()
{
    link().Wr(QStringLiteral(":PROG:NAME 0;:PROG:EXEC"));
}

bool ProgramEditing::Execute(int program, bool outputOn)
{
    FrontPanelExchanges keys(mEngine, mLink);
    QString def;
    try {
        def = keys.ExecuteProgram(program, outputOn);
    } catch (const KivError& e) {
        // The output may have been switched on with the program.
        if (outputOn)
            mEngine.frontPanel().setValue(FrontPanelState::Output, keys.OutputAfterFailure(e.number()));
        throw;
    }
    Database& db = mEngine.database();
    // The program already runs at this point; false only means that no working copy was kept.
    if (mEngine.programs().selected <= 0 || !db.isOpen())
        return false;
    // The old program 0 row goes first so that the new one does not join it. A failed deletion is
    // ignored and the store is still tried; an error from the store itself reaches the caller.
    try {
        db.deleteRows(Query(kProgram).where(kProgram, 0));
    } catch (const KivError&) {
    }
    StoreProgramRecord(db, 0, QStringLiteral("Program,0,") + def);
    return true;
}

void ProgramEditing::SwitchOutput(bool on)
{
    FrontPanelState& keys = mEngine.frontPanel();
    try {
        // link() is called inside the try, so a missing link also sets the key to on before the
        // error is passed on.
        link().Wr(on ? QStringLiteral(":OUTP 1") : QStringLiteral(":OUTP 0"));
        keys.setValue(FrontPanelState::Output, StatusExchange::readOutput(link()));
    } catch (const KivError&) {
        keys.setValue(FrontPanelState::Output, true);  // it may be on
        throw;
    }
    // The key now holds the state read back, not the one requested: asked for off and read as on,
    // it shows on and the call throws.
    if (keys.output() != on)
        throw KivError(KivErr::BadData, QStringLiteral("SetOutputButton"),
                       on ? QStringLiteral("The output did not switch on.") : QStringLiteral("The output did not switch off."));
}
