// The simulated controller's program memory: program selection, execution,
// deletion, catalog, transient runs, program and waveform definitions and
// the CRC lists.

#include "ProgramCrc.h"
#include "ProgramRecords.h"
#include "SimController.h"
#include "SimHeaders.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>
#include <cmath>

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Tells the keys that write to the current segment from those that write to the program row. The
// match is exact and case-sensitive. "SEG" and "NSEGS" are not in the list, because the definition
// loop tests for them first: they only move the read position.
bool isSegmentKey(const QString& key)
{
    static const QStringList keys = {"LAST",  "FSEG",   "TSEG",   "VSEG",   "VSEG1",  "VSEG2",
                                     "VSEG3", "WFSEG",  "WFSEG1", "WFSEG2", "WFSEG3"};
    return keys.contains(key);
}

// Field indexes of one table by name, for the CRC procedures: they ask for
// the same few names (texts made once) row after row, so a name already
// seen is known by the identity of its text. The names are kept (shared, not
// copied), so a text seen stays alive and unchanged while it is known.
class FieldIndexes {
public:
    explicit FieldIndexes(const SimTable& t) : mTable(t) {}
    int of(const QString& name)
    {
        for (const auto& [text, index] : mKnown)
            if (text.constData() == name.constData() && text.size() == name.size())
                return index;
        // A missing field's negative index is kept as well, so a name the table lacks is looked up
        // once and then answered from mKnown.
        const int index = mTable.fieldIndex(name);
        mKnown.emplace_back(name, index);
        return index;
    }
    const SimTable& table() const { return mTable; }

private:
    const SimTable& mTable;
    std::vector<std::pair<QString, int>> mKnown;
};

// A row of a simulator table as the CRC procedures read it.
CrcRow crcRow(FieldIndexes& fields, int row)
{
    // The reader holds `fields` by reference and must not outlive it. The two empty answers
    // differ: nullopt says that the table has no such field, an empty text says that the field is
    // there but holds NULL.
    return [&fields, row](const QString& field) -> std::optional<QString> {
        const int f = fields.of(field);
        if (f < 0)
            return std::nullopt;
        const SimTable& t = fields.table();
        const QVariant& v = t.value(row, f);
        if (!v.isValid() || v.isNull())
            return QString();
        if (v.typeId() == QMetaType::QString) // a text field: the text as it is
            return *static_cast<const QString*>(v.constData());
        return t.text(row, f);
    };
}

// The texts of a segment row's CRC fields (indexes in CrcSegmentFields
// order, all present): a text field's own text, a NULL as an empty text,
// any other value as text kept in `held`.
CrcSegmentTexts segmentTexts(const SimTable& t, int row, const std::array<int, 8>& indexes, CrcSegmentNames& held)
{
    // The result holds views, not copies. They point into the table's own texts or into `held`, so
    // they must be used before the row changes and before the same `held` is filled for another
    // row.
    CrcSegmentTexts texts;
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const QVariant& v = t.value(row, indexes[k]);
        if (!v.isValid() || v.isNull()) {
            texts[k] = QStringView();
        } else if (v.typeId() == QMetaType::QString) {
            texts[k] = *static_cast<const QString*>(v.constData());
        } else {
            held[k] = t.text(row, indexes[k]);
            texts[k] = held[k];
        }
    }
    return texts;
}

// Removes the segments of the programs whose number `which` picks (no
// number: the row's program number is none).
void removeSegments(SimStore& store, const std::function<bool(std::optional<double>)>& which)
{
    SimTable* seg = store.table(u"Segment");
    const int pf = seg ? seg->fieldIndex(u"Program") : -1;
    if (pf < 0)
        return;
    // Rows are walked from the last to the first, so that a removal does not shift the rows still
    // to be tested.
    for (int r = seg->rowCount() - 1; r >= 0; --r)
        if (which(seg->number(r, pf)))
            seg->removeRow(r);
}

// Stores program `number` as a copy of the manual program (row p0).
void addManualCopy(SimTable& prog, int p0, int number)
{
    // The number field is looked up before the row is added, so a table without it fails with no
    // half-filled row left behind.
    const int nf = prog.requireField(u"Program");
    const int r = prog.addRow();
    for (int f = 0; f < prog.fieldCount(); ++f)
        prog.setValue(r, f, f == nf ? QVariant(number) : prog.value(p0, f));
}

QVector<SimField> segmentTableFields()
{
    // Just two kinds of column come out of this: Integer16 stays as it is, and any other type
    // becomes Text. ensureSegment uses the list when it has to create the table.
    QVector<SimField> out;
    for (const FieldDef& f : ProgramTables::segmentFields())
        out.append({f.name, f.type == FieldType::Integer16 ? SimFieldType::Integer16 : SimFieldType::Text});
    return out;
}

} // namespace

// Carries out one program command, picked by its header number; a number without a case does
// nothing. The commands work together through members: :PROG:NAME sets mSelectedProgram or
// mSelectedWaveform and, in mSelectionKind, which of the two a definition goes to. Execution,
// deletion and definition then act on that selection, while a transient run uses
// mExecutingProgram. Refused commands queue an error with pushError, whereas failed conversions
// and missing tables leave as exceptions.
void SimController::executePrograms(int header, const QString& command, bool query)
{
    switch (header) {
    case 78: { // :PROG:NAME
        if (query) {
            queueReply(SimNum::intText(mSelectedProgram));
            return;
        }
        const QString p = nextParam(command);
        // "WF12" selects waveform 12. The selected program is left as it was, so a later
        // :PROG:EXEC still runs that program. The waveform number is not range-checked here but
        // when the waveform is defined.
        const qsizetype wf = p.indexOf(u"WF");
        if (wf >= 0) {
            mSelectedWaveform = SimNum::toInt16(QStringView(p).mid(wf + 2));
            mSelectionKind = 2;
            return;
        }
        // A text that is no number throws here, before the selection is touched.
        const int n = SimNum::toInt16(p);
        if (n < 0 || n > 99) {
            // Program numbers run from 0 (the manual program) to 99.
            pushError(16, QStringLiteral("ERROR - INVALID PROGRAM NUMBER"));
            return;
        }
        mSelectedProgram = n;
        mSelectionKind = 1;
        // A fresh selection counts as unchanged; :PROG:EXEC reads this flag to decide whether
        // program 0 needs any ramp time.
        mDefinitionChanged = false;
        return;
    }
    case 84:   // :PROG:DEF
    case 85: { // :PROG:SEL:DEF
        if (mSelectionKind == 1) {
            // Once the executing program's definition changes, what runs no longer matches what is
            // stored, so mExecutingProgram falls back to 0. :PROG:EXEC? then answers 0, and the
            // program just edited may be deleted.
            mDefinitionChanged = simulateProgramDefinition(command, query);
            if (mDefinitionChanged && mSelectedProgram == mExecutingProgram)
                mExecutingProgram = 0;
        } else {
            simulateWaveformDefinition(command, query);
        }
        return;
    }
    case 77: { // :PROG:EXEC
        if (query) {
            queueReply(SimNum::intText(mExecutingProgram));
            return;
        }
        SimTable& t = mStore->requireTable(u"Program");
        const int row = programRow(mSelectedProgram);
        if (row < 0) {
            pushError(16, QStringLiteral("ERROR - PROGRAM NOT STORED"));
            return;
        }
        // Executing means loading the program into the manual program's row. With program 5
        // selected, row p0 takes all of program 5's values but keeps its own number 0; copying the
        // number as well would leave two rows numbered 5 and none numbered 0. When program 0
        // itself is selected, both rows are the same and nothing is copied.
        const int p0 = programRow(0);
        if (p0 < 0)
            throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
        const int numField = t.requireField(u"Program");
        if (p0 != row) {
            for (int f = 0; f < t.fieldCount(); ++f)
                if (f != numField)
                    t.setValue(p0, f, t.value(row, f));
        }
        mExecutingProgram = mSelectedProgram;
        writeDbValue(u"Setup", u"Executing Program", SimNum::intText(mExecutingProgram));
        // The operation normally lasts as long as the "Volt Ramp" value in Setup. With the
        // firmware feature present, executing an unchanged program 0 is done at once, with no
        // delay.
        double delay = SimNum::toSingle(readDbValue(u"Setup", u"Volt Ramp"));
        if (SimModelInfo::firmwareFeature438(mFirmware, mModel) && mSelectedProgram == 0 && !mDefinitionChanged) {
            mOperationDone = 1;
            delay = 0;
        }
        startOperation(delay, true);
        return;
    }
    case 80:   // :PROG:DEL
    case 81: { // :PROG:SEL:DEL
        // This test comes before the one for program 0, so while program 0 is executing, trying to
        // delete it gives this message.
        if (mSelectedProgram == mExecutingProgram) {
            pushError(16, QStringLiteral("ERROR - CAN'T DELETE EXECUTING PROGRAM.\r\n"
                                         "EXECUTE A DIFFERENT PROGRAM THEN YOU CAN DELETE THIS PROGRAM"));
            return;
        }
        if (mSelectedProgram == 0) {
            // The manual program is never deleted: everything else runs on it.
            pushError(16, QStringLiteral("ERROR - CAN'T DELETE PROGRAM 0"));
            return;
        }
        SimTable& t = mStore->requireTable(u"Program");
        const int row = programRow(mSelectedProgram);
        // Deleting a program that is not stored is no error and changes nothing.
        if (row < 0)
            return;
        const int selected = mSelectedProgram;
        // The program's segments go with it; otherwise a program stored later under the same
        // number would pick them up. Segment rows without a program number stay.
        removeSegments(*mStore, [selected](std::optional<double> n) { return n && *n == selected; });
        t.removeRow(row);
        return;
    }
    case 82: { // :PROG:DEL:ALL
        // The factory reset: every stored program deleted and program 1 the
        // manual program's copy, the manual program executing, the kFactors
        // and the impedance calibration at their defaults.
        if (query) {
            pushError(32, command);
            return;
        }
        SimTable& t = mStore->requireTable(u"Program");
        const int nf = t.requireField(u"Program");
        // The manual program is checked before anything is deleted, since program 1 is rebuilt
        // from it. Without it the command fails with both tables untouched.
        if (programRow(0) < 0)
            throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
        // Rows without a program number count as stored too, so the reset clears them from both
        // tables, unlike a single deletion.
        const auto stored = [](std::optional<double> n) { return !n || *n != 0; };
        for (int r = t.rowCount() - 1; r >= 0; --r)
            if (stored(t.number(r, nf)))
                t.removeRow(r);
        removeSegments(*mStore, stored);
        // Program 0's row is looked up again here, because the removals above may have moved it.
        addManualCopy(t, programRow(0), 1);
        mSelectedProgram = 0;
        mExecutingProgram = 0;
        writeDbValue(u"Setup", u"Executing Program", QStringLiteral("0"));
        simulateKFactors(false, false, QStringLiteral(":CAL:ZERO"));
        // The impedance calibration is reset only if the simulation file has a "ProgZo" table.
        if (mStore->table(u"ProgZo"))
            simulateProgZoCal(false, QStringLiteral(":IMPED:RES"));
        return;
    }
    case 86: { // :PROG:CAT
        SimTable& t = mStore->requireTable(u"Program");
        const int nf = t.requireField(u"Program");
        // Each number is paired with its row, so that the sort can go by value while the reply
        // uses the row's own text. Rows without a number are left out.
        QVector<std::pair<double, int>> numbers;
        for (int r = 0; r < t.rowCount(); ++r)
            if (auto n = t.number(r, nf))
                numbers.append({*n, r});
        std::stable_sort(numbers.begin(), numbers.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        bool first = true;
        // Programs 0, 5 and 2 are answered as "2" and then ",5": each later piece brings its own
        // comma. With nothing but program 0 stored, no reply is queued.
        for (const auto& [n, r] : numbers) {
            if (n == 0)
                continue;
            queueReply((first ? QString() : QStringLiteral(",")) + t.text(r, nf));
            first = false;
        }
        return;
    }
    case 79: // :PROG:CRC
        queueReply(programCrcList());
        return;
    case 12:   // *TRG
    case 90: { // :PROG:EXEC:TRANS
        // The operation is marked done first, so that a refused run leaves nothing pending. It is
        // marked as running only once segments have been found.
        mOperationDone = 1;
        mOperationDelay = 0;
        QVector<int> rows;
        try {
            // A missing Segment table throws here and is treated like a program without segments:
            // both end in the error below.
            rows = segmentRows(mExecutingProgram);
        } catch (const std::exception&) {
            rows.clear();
        }
        if (rows.isEmpty()) {
            pushError(16, QStringLiteral("Can't EXEC TRANS"));
            return;
        }
        SimTable* seg = mStore->table(u"Segment");
        mOperationDone = 0;
        bool seconds = false;
        // Adds up the length of one pass. The rows come in ascending "SEG" order, so segment 1
        // settles the unit for those after it: if its TSEG is above 0, TSEG values in seconds are
        // added, otherwise one period of each FSEG. TSEG values 0.5 and 0.25 give 0.75 s; with
        // TSEG 0 in segment 1, an FSEG of 50 adds 0.02 s. A segment whose text is no number adds
        // nothing.
        for (int r : rows) {
            try {
                if (seg->number(r, seg->requireField(u"SEG")) == 1.0)
                    seconds = SimNum::toSingle(seg->text(r, u"TSEG")) > 0;
                if (seconds) {
                    mOperationDelay += SimNum::toSingle(seg->text(r, u"TSEG"));
                } else {
                    // A frequency of 0 has no period: the step is passed
                    // over like any other failing one.
                    const float fseg = SimNum::toSingle(seg->text(r, u"FSEG"));
                    if (fseg != 0)
                        mOperationDelay += 1.0 / fseg;
                }
            } catch (const std::exception&) {
            }
        }
        try {
            // EVENTS repeats the pass: 0.75 s with 2 events lasts 1.5 s, while 0 or less gives no
            // delay. If it can't be read, the length of a single pass stands.
            const double events = SimNum::toDouble(readProgramField(mExecutingProgram, u"EVENTS"));
            if (events > 0)
                mOperationDelay *= events;
            else
                mOperationDelay = 0;
        } catch (const std::exception&) {
        }
        mOperationStart = timerSeconds();
        return;
    }
    default:
        return;
    }
}

// Gives the program's row indexes in ascending "SEG" order, or an empty list if it has no
// segments. The list is the caller's own copy, so it can be walked while the table changes, but
// its indexes are out of date once a row has been removed. Throws if there is no Segment table.
QVector<int> SimController::segmentRows(int program)
{
    SimTable& seg = mStore->requireTable(u"Segment");
    return segmentGroups(seg).value(program);
}

// Groups the Segment rows by program and keeps the result until the table's version changes. Rows
// holding (program, segment) = (2,1), (1,2), (1,1) become 1 -> [2, 1] and 2 -> [0]. The returned
// reference is to the kept hash itself, so a later call that regroups changes what it shows.
const QHash<int, QVector<int>>& SimController::segmentGroups(SimTable& seg)
{
    // Missing key fields fail every time, not only when the groups are made.
    const int pf = seg.requireField(u"Program");
    const int sf = seg.requireField(u"SEG");
    if (mSegmentGroupsTable == &seg && mSegmentGroupsVersion == seg.version())
        return mSegmentGroups;
    // One pass collects (program, segment, row); rows are usually stored in
    // that order already, so the sort is mostly a check.
    struct Entry {
        int program;
        double segment;
        int row;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(seg.rowCount()));
    auto wholeNumber = [&seg](int r, int f) -> std::optional<double> {
        const QVariant& v = seg.value(r, f);
        if (v.typeId() == QMetaType::Int) // the usual Integer16 column
            return double(*static_cast<const int*>(v.constData()));
        return seg.number(r, f);
    };
    for (int r = 0; r < seg.rowCount(); ++r) {
        const auto p = wholeNumber(r, pf);
        // Only whole program numbers name a program.
        if (!p || *p != std::floor(*p) || *p < -32768 || *p > 32767)
            continue;
        // A segment without a number sorts as 0, ahead of segment 1, instead of being dropped.
        const auto s = wholeNumber(r, sf);
        entries.push_back({int(*p), s ? *s : 0.0, r});
    }
    auto before = [](const Entry& a, const Entry& b) {
        return a.program != b.program ? a.program < b.program : a.segment < b.segment;
    };
    // The sort must be stable: rows with the same program and segment number keep their table
    // order, so searches that stop at the first match find the same row each time.
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::stable_sort(entries.begin(), entries.end(), before);
    mSegmentGroups.clear();
    // Entries i up to, but not including, j belong to one program; i then jumps to the start of
    // the next.
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i;
        while (j < entries.size() && entries[j].program == entries[i].program)
            ++j;
        QVector<int> rows;
        rows.reserve(qsizetype(j - i));
        for (std::size_t k = i; k < j; ++k)
            rows.append(entries[k].row);
        mSegmentGroups.insert(entries[i].program, std::move(rows));
        i = j;
    }
    mSegmentGroupsTable = &seg;
    mSegmentGroupsVersion = seg.version();
    return mSegmentGroups;
}

// Carries the groups over a write that changed neither a program nor a segment number, which saves
// a regrouping for each value of a long definition. `versionBefore` must be read before the write.
// If the groups were already out of date by then, they are left so, and the next segmentGroups
// call rebuilds them.
void SimController::keepSegmentGroups(const SimTable& seg, quint64 versionBefore)
{
    if (mSegmentGroupsTable == &seg && mSegmentGroupsVersion == versionBefore)
        mSegmentGroupsVersion = seg.version();
}

// ---------------------------------------------------------------------------
// Program definitions

bool SimController::simulateProgramDefinition(const QString& command, bool query)
{
    // Answers or applies a program definition. The result tells the caller whether the definition
    // was changed: a query gives false, and so does a command with nothing but SEG and NSEGS,
    // which only choose what the next query reports.
    SimTable& prog = mStore->requireTable(u"Program");
    if (query) {
        // A program that is not stored is answered with the manual program's values, except that
        // FREQ reads 0.
        int row = programRow(mSelectedProgram);
        const bool missing = row < 0;
        if (missing) {
            row = programRow(0);
            if (row < 0)
                throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
        }
        QString reply;
        QString sep;
        // The first column is left out; the others follow as name and value pairs, such as
        // "FREQ,60". A NULL gives an empty value.
        for (int f = 1; f < prog.fieldCount(); ++f) {
            const QString& name = prog.fields()[f].name;
            QString value;
            if (missing && sameName(name, u"FREQ")) {
                value = QStringLiteral("0");
            } else {
                const QVariant& v = prog.value(row, f);
                if (v.isValid() && !v.isNull())
                    value = prog.text(row, f);
            }
            reply += sep + name + u',' + value;
            sep = QStringLiteral(",");
        }
        // The program part is queued before the segments are read, so a failure there can't take
        // it back.
        queueReply(reply);
        reply.clear();
        // From here on failures are passed over.
        try {
            const QVector<int> rows = segmentRows(mSelectedProgram);
            if (rows.isEmpty()) {
                queueReply(sep + QStringLiteral("NSEGS,0"));
                return false;
            }
            SimTable& seg = *mStore->table(u"Segment");
            const int sf = seg.requireField(u"SEG");
            // This is the highest segment number, taken from the last row in "SEG" order, and not
            // a count of rows.
            const int nsegs = int(seg.number(rows.last(), sf).value_or(0));
            queueReply(sep + QStringLiteral("NSEGS,") + SimNum::intText(nsegs));
            // The upper bound is at least 1 because std::clamp needs its bounds in order, even if
            // the last segment's number reads as 0.
            mCurrentSegment = std::clamp(mCurrentSegment, 1, std::max(1, nsegs));
            int start = -1;
            for (int i = 0; i < rows.size(); ++i)
                if (seg.number(rows[i], sf) == double(mCurrentSegment)) {
                    start = i;
                    break;
                }
            if (start < 0)
                return false;
            // k follows the segment number so that ",LAST" is put after the final segment. With 4
            // segments, current segment 2 and "NSEGS",3 this reports segments 2, 3 and 4 and ends
            // in ",LAST"; mSegmentsToReport runs 3, 2, 1 and is then set to 0.
            int k = mCurrentSegment;
            // "NSEGS", n asks for n segments from the current one on (one
            // when n is 0 or 1), so block reads get exactly the block.
            for (int i = start; i < rows.size(); ++i) {
                for (int f = 2; f < seg.fieldCount(); ++f) {
                    const QVariant& v = seg.value(rows[i], f);
                    reply += u',' + seg.fields()[f].name + u','
                           + ((v.isValid() && !v.isNull()) ? seg.text(rows[i], f) : QString());
                }
                if (k == nsegs)
                    reply += QStringLiteral(",LAST");
                if (mSegmentsToReport <= 1) {
                    mSegmentsToReport = 0;
                    break;
                }
                ++k;
                --mSegmentsToReport;
            }
        } catch (const std::exception&) {
        }
        if (!reply.isEmpty())
            queueReply(reply);
        return false;
    }

    const QString list = nextParam(command);
    // 0 stands for no "SEG" key seen so far. If the program has no segments yet, ensureSegment
    // turns it into 1 at the first segment key.
    mCurrentSegment = 0;
    bool changed = false;
    if (programRow(mSelectedProgram) < 0) {
        // A new program starts as a copy of the manual program.
        const int p0 = programRow(0);
        if (p0 < 0)
            throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
        addManualCopy(prog, p0, mSelectedProgram);
    }
    int pos = 1;
    bool skipping = false; // after the first segment key failures are passed over
    for (;;) {
        // In "FREQ,60,SEG,1,TSEG,0.5,LAST", FREQ goes to the program row, SEG makes segment 1
        // current, TSEG is stored in it and LAST removes the segments after it. An empty key ends
        // the list, even if more text follows it.
        const QString key = SimNum::nextCommaField(list, pos);
        if (key.isEmpty())
            break;
        try {
            if (key == u"SEG") {
                mCurrentSegment = std::max<int>(1, SimNum::toInt16(SimNum::nextCommaField(list, pos)));
            } else if (key == u"NSEGS") {
                mSegmentsToReport = SimNum::toInt16(SimNum::nextCommaField(list, pos));
            } else if (isSegmentKey(key)) {
                // Set before the write is tried, so a segment key whose write fails still counts
                // as a change.
                changed = true;
                mSegmentsToReport = 0;
                skipping = true;
                // LAST has no value. Reading one would swallow the key that follows it.
                const QString value = key == u"LAST" ? QString() : SimNum::nextCommaField(list, pos);
                ensureSegment();
                if (key == u"LAST") {
                    SimTable& seg = mStore->requireTable(u"Segment");
                    const int sf = seg.requireField(u"SEG");
                    const QVector<int> rows = segmentRows(mSelectedProgram);
                    QVector<int> remove;
                    for (int r : rows)
                        if (seg.number(r, sf).value_or(0) > mCurrentSegment)
                            remove.append(r);
                    // The rows were collected in "SEG" order, which need not be row order.
                    // Removing the highest index first keeps the remaining indexes valid.
                    std::sort(remove.begin(), remove.end(), std::greater<int>());
                    for (int r : remove)
                        seg.removeRow(r);
                } else {
                    writeSegmentField(key, value);
                }
            } else {
                mSegmentsToReport = 0;
                changed = true;
                writeProgramField(mSelectedProgram, key, SimNum::nextCommaField(list, pos));
            }
        } catch (const std::exception&) {
            // Until the first segment key, a bad value ends the command with its error, and the
            // keys handled before it stay written.
            if (!skipping)
                throw;
        }
    }
    return changed;
}

// Makes sure there is a segment for the coming write and may change mCurrentSegment to do so.
// Numbers above the highest are pulled down to the next free one: with 3 segments stored, asking
// for segment 7 creates segment 4 and makes it current. A program without segments starts at 1.
void SimController::ensureSegment()
{
    SimTable* seg = mStore->table(u"Segment");
    QVector<int> rows;
    if (seg)
        rows = segmentRows(mSelectedProgram);
    int create = 0;
    if (!seg || rows.isEmpty()) {
        mCurrentSegment = 1;
        create = 1;
    } else {
        const int highest = int(seg->number(rows.last(), seg->requireField(u"SEG")).value_or(0));
        if (mCurrentSegment > highest) {
            mCurrentSegment = highest + 1;
            create = mCurrentSegment;
        }
    }
    if (!create)
        return;
    // A new segment holds the program's steady state for 0.0002 s.
    const int p = mSelectedProgram;
    // The defaults are read before the table or the row is created, so a failing read leaves no
    // partly filled segment.
    const QList<QPair<QString, QString>> values = {
        {"FSEG", readProgramField(p, u"FREQ")},        {"TSEG", QStringLiteral("0.0002")},
        {"VSEG1", readProgramField(p, u"VOLT1")},      {"VSEG2", readProgramField(p, u"VOLT2")},
        {"VSEG3", readProgramField(p, u"VOLT3")},      {"WFSEG1", readProgramField(p, u"WAVEFORM1")},
        {"WFSEG2", readProgramField(p, u"WAVEFORM2")}, {"WFSEG3", readProgramField(p, u"WAVEFORM3")}};
    if (!seg)
        seg = &mStore->createTable(ProgramTables::Segment, segmentTableFields());
    // The new row comes last in its program's segment order: the groups
    // take it in without a new pass over the table.
    const bool grouped = mSegmentGroupsTable == seg && mSegmentGroupsVersion == seg->version();
    const int r = seg->addRow();
    for (int f = 0; f < seg->fieldCount(); ++f) {
        const QString& name = seg->fields()[f].name;
        if (sameName(name, u"Program")) {
            seg->setValue(r, f, p);
        } else if (sameName(name, u"SEG")) {
            seg->setValue(r, f, create);
        } else {
            // A column that has no default in the list gets an empty text.
            QString v;
            for (const auto& [k, value] : values)
                if (sameName(name, k))
                    v = value;
            seg->setValue(r, f, v);
        }
    }
    // `grouped` was worked out before addRow, since adding and filling the row changes the table's
    // version. Groups that were out of date then are not patched but rebuilt at the next use.
    if (grouped) {
        mSegmentGroups[p].append(r);
        mSegmentGroupsVersion = seg->version();
    }
}

// Stores one value in the current segment, which ensureSegment must have prepared. The value is
// converted before the table is touched, so a bad number leaves the row as it was. TSEG is kept
// just as it was sent.
void SimController::writeSegmentField(const QString& key, const QString& value)
{
    QString v = value;
    // FSEG is tested with startsWith because "WFSEG" contains "FSEG" too and needs the waveform
    // form instead. A voltage or frequency of "60" is stored as "60.000000".
    if (key.contains(u"VSEG") || key.startsWith(u"FSEG")) {
        v = SimNum::fixed(SimNum::toSingle(value), 6);
    } else if (key.contains(u"WFSEG")) {
        v = waveformNumberText(value);
    }
    SimTable& seg = mStore->requireTable(u"Segment");
    const int sf = seg.requireField(u"SEG");
    int row = -1;
    for (int r : segmentRows(mSelectedProgram))
        if (seg.number(r, sf) == double(mCurrentSegment)) {
            row = r;
            break;
        }
    if (row < 0)
        throw SimFailure(QStringLiteral("No current record."), SimFailure::NoCurrentRecord);
    const int pf = seg.requireField(u"Program");
    // Writing to a column other than the two keys can't change the grouping, so the kept groups
    // stay usable. A write to "Program" or "SEG" leaves them out of date.
    auto set = [&](int field) {
        const quint64 before = seg.version();
        seg.setValue(row, field, v);
        if (field != pf && field != sf)
            keepSegmentGroups(seg, before);
    };
    // A key without a phase digit sets all three phases: VSEG writes VSEG1, VSEG2 and VSEG3.
    if (key == u"VSEG" || key == u"WFSEG") {
        for (int ph = 1; ph <= 3; ++ph)
            set(seg.requireField(key + QString::number(ph)));
    } else {
        set(seg.requireField(key));
    }
}

// ---------------------------------------------------------------------------
// Waveform definitions

void SimController::simulateWaveformDefinition(const QString& command, bool query)
{
    // A query reads the table of the bank named in Setup; an unreadable bank, or one below 2,
    // means bank 1.
    if (query) {
        int bank = 0;
        try {
            bank = SimNum::toInt16(readDbValue(u"Setup", u"Waveform Bank"));
        } catch (const std::exception&) {
            bank = 0;
        }
        const QString name = ProgramTables::waveformTableName(mSelectedWaveform, bank > 1 ? bank : 1);
        SimTable* t = mStore->table(name);
        if (!t) {
            queueReply(QStringLiteral("-18000"));
            return;
        }
        QString reply;
        try {
            const int vf = t->requireField(u"Value");
            reply.reserve(t->rowCount() * 7);
            for (int r = 0; r < t->rowCount(); ++r) {
                if (r)
                    reply += u',';
                const QVariant& v = t->value(r, vf);
                if (v.isValid() && !v.isNull())
                    reply += t->text(r, vf);
            }
        } catch (const std::exception&) {
            // If the table has no "Value" field, the reply goes out empty and without the line end
            // that closes a full one.
            queueReply(reply);
            return;
        }
        queueReply(reply + QStringLiteral("\r\n"));
        return;
    }
    if (mSelectedWaveform < 1 || mSelectedWaveform > mMaxWaveforms) {
        // The controller keeps waveforms 1 to its number of waveforms; no
        // other table is written into the simulation file.
        pushError(16, QStringLiteral("ERROR - INVALID WAVEFORM NUMBER"));
        return;
    }
    const QString list = nextParam(command);
    // At most 1024 samples are taken and further fields are ignored. A shorter list leaves the
    // rest at 0, while a 0 that was sent is stored as 0.02 by the quantizing. All fields are
    // converted before the old table is dropped, so a bad number leaves the stored waveform as it
    // was.
    QVector<float> samples(1024, 0.0f);
    int pos = 1;
    for (int i = 0; i < 1024; ++i) {
        const QString field = SimNum::nextCommaField(list, pos);
        if (field.isEmpty())
            break;
        samples[i] = SimNum::quantizeSample(SimNum::toDouble(field));
    }
    // The definition always replaces the bank-1 table of the waveform.
    const QString name = ProgramTables::waveformTableName(mSelectedWaveform, 1);
    mStore->dropTable(name);
    SimTable& t = mStore->createTable(name, {{"Value", SimFieldType::Single}});
    // The row order is the sample order: the query above reads the samples back by row.
    for (float s : samples)
        t.setValue(t.addRow(), 0, s);
}

// ---------------------------------------------------------------------------
// CRC lists

QString SimController::programCrcList()
{
    // Builds the answer for programs 0 to 99, a form and a CRC for each. Two levels of reuse keep
    // repeated queries cheap: the whole reply while neither table has changed, and single pieces
    // while the rows behind them have not. A missing Segment table counts as version 0.
    SimTable& prog = mStore->requireTable(u"Program");
    SimTable* seg = mStore->table(u"Segment");
    if (!mCrcReply.isEmpty() && mCrcProgramVersion == prog.version()
        && mCrcSegmentVersion == (seg ? seg->version() : 0))
        return mCrcReply;

    // The segments of every program in ascending "SEG" order.
    static const QHash<int, QVector<int>> kNoGroups;
    const QHash<int, QVector<int>>* segments = &kNoGroups;
    bool segmentsReadable = false;
    // Both key fields are tested first because segmentGroups throws without them, and here their
    // absence just means a CRC without segments.
    if (seg && seg->fieldIndex(u"Program") >= 0 && seg->fieldIndex(u"SEG") >= 0) {
        segmentsReadable = true;
        segments = &segmentGroups(*seg);
    }

    FieldIndexes progFields(prog);
    std::optional<FieldIndexes> segFields;
    // The segment fields of the CRC, looked up once: each row's texts then
    // go to the CRC as they are held.
    std::array<int, 8> segIndexes {};
    CrcSegmentNames segHeld;
    bool segDirect = false;
    if (seg) {
        segFields.emplace(*seg);
        segDirect = true;
        // The direct way needs all eight fields. If one is missing, the rows go through crcRow,
        // which can report a field as missing.
        for (std::size_t k = 0; k < segIndexes.size(); ++k) {
            segIndexes[k] = seg->fieldIndex(CrcSegmentFields()[k]);
            segDirect = segDirect && segIndexes[k] >= 0;
        }
    }
    const int nf = prog.requireField(u"Program");
    const int phas1 = prog.fieldIndex(u"PHAS1");
    const int lev = prog.fieldIndex(u"CURR:PROT:LEV");
    const int tout = prog.fieldIndex(u"CURR:PROT:TOUT");
    const int autorms = prog.fieldIndex(u"AUTORMS");
    QString reply;
    for (int i = 0; i <= 99; ++i) {
        const int row = prog.findRow(nf, i);
        QString piece;
        // The rows this piece depends on, by their versions.
        quint64 signature = 0;
        if (row >= 0) {
            // The result depends on the order of the calls, so the same segment rows in another
            // order give another signature. The field counts are mixed in so that an added or
            // removed column also makes the piece stale.
            auto mix = [](quint64 h, quint64 v) {
                h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
                return h;
            };
            signature = mix(0x51ED27ULL, prog.rowVersion(row));
            signature = mix(signature, quint64(prog.fieldCount()));
            if (segmentsReadable) {
                for (int r : segments->value(i))
                    signature = mix(signature, seg->rowVersion(r));
                signature = mix(signature, quint64(seg->fieldCount()));
            }
        }
        if (row < 0) {
            piece = QStringLiteral("0,0");
        } else if (mCrcPieces[i].signature == signature && !mCrcPieces[i].text.isEmpty()) {
            piece = mCrcPieces[i].text;
        } else {
            int form = 0;
            Crc16 crc = 0;
            try {
                // At this point `reply` holds the pieces before program i, with no trailing comma,
                // since the comma is added only together with the next piece.
                form = SimNum::toInt16(prog.text(row, u"FORM"));
                CrcProgramValues(crc, crcRow(progFields, row));
            } catch (const std::exception&) {
                // The list ends here; what was answered before stays.
                queueReply(reply);
                throw;
            }
            // From here on a failing step is passed over.
            if (segmentsReadable) {
                for (int r : segments->value(i)) {
                    try {
                        if (segDirect)
                            CrcSegmentValues(crc, segmentTexts(*seg, r, segIndexes, segHeld));
                        else
                            CrcSegmentValues(crc, crcRow(*segFields, r));
                    } catch (const std::exception&) {
                    }
                }
            }
            // Adds a field to the CRC as a whole number. With `leading`, text after the number is
            // allowed and no 16-bit range applies, so "2.5 s" counts as 2, halves going to even.
            // Without it, the whole text must be a number in the 16-bit range, or the field is
            // passed over.
            auto word = [&](int field, bool leading) {
                const QString text = prog.text(row, field);
                const double v = leading ? SimNum::roundHalfEven(SimNum::leadingNumber(text))
                                         : double(SimNum::toInt16(text));
                qint32 w = qint32(v);
                CrcAddWord(crc, w);
            };
            if (phas1 >= 0) {
                try {
                    word(phas1, false);
                } catch (const std::exception&) {
                }
            }
            if (lev >= 0) {
                try {
                    // The level goes in before the timeout, and a level that can't be read leaves
                    // out both. The order of all these steps is part of the result: the same
                    // values in another order give another CRC.
                    float level = SimNum::toSingle(prog.text(row, lev));
                    CrcAddSingle(crc, level);
                    if (tout >= 0)
                        word(tout, true);
                } catch (const std::exception&) {
                }
            }
            if (autorms >= 0) {
                try {
                    word(autorms, false);
                } catch (const std::exception&) {
                }
            }
            piece = SimNum::intText(form) + u',' + SimNum::intText(crc);
            mCrcPieces[i] = {signature, piece};
        }
        if (i > 0)
            reply += u',';
        reply += piece;
    }
    // Reached only when all 100 pieces were made, so a list cut short by a failure is not kept as
    // the answer.
    mCrcReply = reply;
    mCrcProgramVersion = prog.version();
    mCrcSegmentVersion = seg ? seg->version() : 0;
    return reply;
}

void SimController::executeWaveforms(int header, const QString& command, bool query)
{
    switch (header) {
    case 87: // :PROG:WFBANK
        queueReply(QStringLiteral("-1"));
        return;
    case 88:   // :PROG:WFCRC
    case 89: { // :PROG:WFRMS
        QString reply;
        for (int n = 1; n <= mMaxWaveforms; ++n) {
            const Wave* w = nullptr;
            try {
                // Waveforms are read in number order from 1 to mMaxWaveforms. The comma is added
                // only after this read succeeds, so a list that stops early does not end in one.
                w = &waveData(n);
            } catch (const std::exception&) {
                // A missing waveform ends the list, without its line end.
                queueReply(reply);
                throw;
            }
            if (n > 1)
                reply += u',';
            // Both headers share the loop: 88 answers a CRC over the waveform's sample codes, 89
            // its RMS factor with 6 decimals.
            if (header == 88)
                reply += SimNum::intText(CalcWaveformCodesCRC(std::span<const int>(w->codes.constData(), size_t(w->codes.size()))));
            else
                reply += SimNum::fixed(w->rmsFactor, 6);
        }
        queueReply(reply + QStringLiteral("\r\n"));
        return;
    }
    default:
        return;
    }
}
