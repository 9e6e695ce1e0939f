// The segment table's row commands: the editor's own segment clipboard
// (copy, cut, paste), Add and Delete.

#include "OutputSeqEditor.h"

#include "DialogService.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "SeqCells.h"
#include "SeqNumbers.h"

using namespace SeqCells;

namespace {

// Clipboard records hold floats, so cell numbers are narrowed here once, for the text and the
// value overload alike.
float fnum(const QString& text)
{
    return float(SeqCells::num(text));
}

float fnum(const QVariant& value)
{
    return float(SeqCells::num(value));
}

// Copies every cell of row `from` into row `to`.
void copyRow(SeqGrid& g, int from, int to)
{
    // Row height and text colour are not carried over; PasteSegments sets both itself after each
    // copy.
    for (int c = 0; c < g.cols(); ++c) {
        g.setText(to, c, g.text(from, c));
        g.setValue(to, c, g.value(from, c));
        g.setPicture(to, c, g.picture(from, c));
    }
}

void paintRow(SeqGrid& g, int row, int color)
{
    for (int c = 0; c < g.cols(); ++c)
        g.setForeColor(row, c, color);
}

} // namespace

// Without a session the limit is the one looked up for an empty model name.
int OutputSeqEditor::maxSegments() const
{
    return ControllerCapabilities::ofModel(mFrmKiv() ? mFrmKiv()->mModel : QString()).maxSegments;
}

// Returns true after telling the user. A count equal to the maximum is still accepted. Callers ask
// before they touch the table, so a refusal needs no undo.
bool OutputSeqEditor::segmentLimitRefused(int segments) const
{
    const int maximum = maxSegments();
    if (segments <= maximum)
        return false;
    MsgBox(QStringLiteral("Paste operation canceled because you are attempting to add more segments than are "
                          "supported by your KIV.\r\n(Max = %1)")
               .arg(maximum),
           vbExclamation | vbOKOnly, QStringLiteral("Too Many Segments"));
    return true;
}

void OutputSeqEditor::CopySegments()
{
    int first = 0, last = 0;
    CopySegmentRows(first, last);
}

void OutputSeqEditor::CutSegments()
{
    int first = 0, last = 0;
    CopySegmentRows(first, last);
    DeleteSegmentRows(first, last);
}

// Hands the copied range back to the caller, because Cut deletes exactly those rows. When there is
// nothing to copy it returns last = first - 1 and leaves the clipboard as it was;
// DeleteSegmentRows then counts 0 rows and removes none.
void OutputSeqEditor::CopySegmentRows(int& first, int& last)
{
    EndCellEdit();
    const SeqGrid& g = model.tblSegments;
    // The selection may run upwards, so its ends are sorted. One that is missing or reaches into
    // the headings stands for the last table row.
    first = std::min(segRow, segRowSel);
    last = std::max(segRow, segRowSel);
    if (first < kFirstSeg)
        first = last = g.rows() - 1;
    // The last row of a time-based table is the cycle reset row. With segments in rows 2 to 4 and
    // the reset in row 5, a selection of 3 to 5 copies rows 3 and 4.
    if (model.mTimeBased && last == g.rows() - 1)
        --last;
    last = std::min(last, g.rows() - 1);
    // Only segment rows are ever copied (never a heading row).
    if (last < first || first < kFirstSeg) {
        last = first - 1;
        return;
    }
    model.mSegmentClipboard.assign(size_t(last - first + 1), SegmentClipRecord{});
    for (int r = first; r <= last; ++r) {
        SegmentClipRecord& c = model.mSegmentClipboard[size_t(r - first)];
        c.SegNumber = SeqNum::toInt16(g.text(r, 0)).value_or(0);
        // Bits 0 to 2 mark the phases shown in percent and bit 3 (8) a duration in cycles. Flags
        // of 9 mean phase A in percent and the duration in cycles.
        c.SegFlags = g.value(r, 0).toInt();
        c.SegFrequency = fnum(g.text(r, kFreq));
        c.SegStartTime = fnum(g.value(r, kFreq));
        for (int k = 0; k < 3; ++k) {
            // A voltage cell keeps volts in its value, whatever its text shows. The percent exists
            // only as text, so it is read from there and only when the phase's flag is set.
            c.PhaseVolts[k] = fnum(g.value(r, kVoltsA + k));
            c.PhasePercent[k] = (c.SegFlags & (1 << k)) ? fnum(g.text(r, kVoltsA + k)) : 0.0f;
            c.PhaseWaveform[k] = g.value(r, kWaveA + k).toInt();
        }
        c.SegSeconds = model.GetSegmentTime(r);
        c.SegCycles = (c.SegFlags & 8) ? fnum(g.text(r, kDuration)) : 0.0f;
    }
}

// Inserts the clipboard below the selection: find the place, check the limit, grow the table,
// shift the tail down, write the records, then work out durations and start times. The clipboard
// is kept, so the same rows can be pasted again.
void OutputSeqEditor::PasteSegments()
{
    SeqGrid& g = model.tblSegments;
    const int n = int(model.mSegmentClipboard.size());
    if (n == 0)
        return;
    // No valid selection means the end of the table; a selection in the headings means before the
    // first segment.
    int below = std::max(segRow, segRowSel);
    if (below < 0 || below >= g.rows())
        below = g.rows() - 1;
    if (below < kFirstSeg)
        below = kFirstSeg - 1;
    // A time-based sequence keeps its cycle reset row last: a first paste
    // brings one, later ones go in above it.
    const bool addReset = model.mTimeBased && below == g.rows() - 1 && model.mSegmentRows == 0;
    if (model.mTimeBased && below == g.rows() - 1 && !addReset)
        --below;

    // The limit is checked before the table is touched, so a refused paste
    // leaves no row behind.
    const int rowsAfter = g.rows() + (addReset ? 1 : 0) + n;
    // Takes off the two heading rows and the reset row. A first paste of one segment into a
    // time-based table gives 2 + 1 + 1 = 4 rows, which is 1 segment.
    const int segments = rowsAfter - 2 - (model.mTimeBased ? 1 : 0);
    if (segmentLimitRefused(segments))
        return;
    if (addReset) {
        g.setRows(g.rows() + 1);
        // mSegmentRows counts the reset row too, so a time-based table with n segments ends at n +
        // 1.
        model.mSegmentRows = 1;
    }

    g.setRedraw(false);
    const int oldRows = g.rows();
    g.setRows(oldRows + n);
    const int last = g.rows() - 1;
    const int insert = below + 1;
    // Runs from the bottom up so that each row is read before it is overwritten. With 6 rows and 2
    // records going in at row 3, row 5 moves to 7, 4 to 6 and 3 to 5, which leaves rows 3 and 4
    // free.
    for (int r = last; r >= insert + n; --r) {
        copyRow(g, r - n, r);
        g.setRowHeight(r, OutputSeqModel::SegmentRowHeight);
        const bool reset = model.mTimeBased && r == last;
        if (reset)
            g.setText(r, 0, QStringLiteral("CR"));
        else
            g.setText(r, 0, QString::number(r - 1));
        const int flags = g.value(r, 0).toInt();
        for (int k = 0; k < 3; ++k)
            g.setPicture(r, kVoltsA + k, (flags & (1 << k)) ? QStringLiteral("PCT") : QStringLiteral("VOLT"));
        paintRow(g, r, reset ? SeqGrid::Grey : SeqGrid::Black);
    }

    for (int k = 0; k < n; ++k) {
        const SegmentClipRecord& c = model.mSegmentClipboard[size_t(k)];
        const int r = insert + k;
        g.setRowHeight(r, OutputSeqModel::SegmentRowHeight);
        // The number comes from the row's new place, not from SegNumber in the record.
        g.setText(r, 0, QString::number(r - 1));
        g.setValue(r, 0, c.SegFlags);
        g.setText(r, kFreq, SeqNum::fmt6(c.SegFrequency));
        g.setValue(r, kFreq, c.SegStartTime);
        for (int p = 0; p < 3; ++p) {
            g.setValue(r, kVoltsA + p, SeqNum::fmt6(c.PhaseVolts[p]));
            const bool pct = c.SegFlags & (1 << p);
            g.setText(r, kVoltsA + p, SeqNum::fmt6(pct ? c.PhasePercent[p] : c.PhaseVolts[p]));
            g.setPicture(r, kVoltsA + p, pct ? QStringLiteral("PCT") : QStringLiteral("VOLT"));
            const int w = c.PhaseWaveform[p];
            g.setValue(r, kWaveA + p, w);
            // A waveform number outside the picker's list shows an empty cell, but the number
            // stays in the cell's value.
            g.setText(r, kWaveA + p, w >= 1 && w <= model.cboWF.count() ? model.cboWF.items[w - 1] : QString());
        }
        if (model.mTimeBased && !(c.SegFlags & 8)) {
            g.setPicture(r, kDuration, QStringLiteral("SEC"));
            g.setValue(r, kDuration, SeqNum::fmt6(c.SegSeconds));
            g.setText(r, kDuration, SeqNum::fmt6(c.SegSeconds));
        } else if (model.mTimeBased) {
            g.setPicture(r, kDuration, QStringLiteral("CYC"));
            g.setText(r, kDuration, SeqNum::fmt6(c.SegCycles));
            // The record's SegSeconds is not used for a duration in cycles; it is worked out from
            // the cycles and the frequency just written to the row.
            model.UpdateCycleDuration(float(model.rowFrequency(r)), r, fnum(g.text(r, kDuration)));
        } else {
            g.setPicture(r, kDuration, QStringLiteral("CYC_GRAY"));
            g.setText(r, kDuration, QStringLiteral("1"));
            const float f = fnum(g.text(r, kFreq));
            // A cycle-based segment lasts one period, so 50 Hz gives 0.02 s. The first segment row
            // gets 0, and so does a frequency that is not above 0, which also avoids the division.
            const float t = (r == kFirstSeg || !(f > 0)) ? 0.0f : SeqNum::quantizeTime(1.0f / f);
            g.setValue(r, kDuration, SeqNum::fmt6(t));
        }
        paintRow(g, r, SeqGrid::Black);
    }
    if (model.mTimeBased)
        model.UpdateCycleResetRow();
    // Rows timed in cycles are worked out once more now that all rows, the shifted ones included,
    // are in place. The last row is left out because it is the reset row.
    for (int r = insert; r <= last; ++r) {
        if (model.mTimeBased && (g.value(r, 0).toInt() & 8) && r != last)
            model.UpdateCycleDuration(float(model.rowFrequency(r)), r, fnum(g.text(r, kDuration)));
    }
    // Comes after the durations are set, since start times build on them. Rows above the insertion
    // keep theirs.
    model.UpdateStartTimes(insert);
    model.mSegmentRows += n;
    g.setRedraw(true);
    UpdateGraph();
    // The pasted rows become the selection, so a further paste or Add goes in below them.
    segRow = insert;
    segRowSel = insert + n - 1;
    segCol = 0;
    emit segmentSelectionChanged(insert, insert + n - 1);
}

// Add is a paste of one record that is built here, from the nominal table or from the selected
// row. It uses the segment clipboard for that, so rows copied earlier are gone afterwards, even
// when the limit refuses the Add.
void OutputSeqEditor::AddSegments()
{
    SeqGrid& g = model.tblSegments;
    const int bottom = std::max(segRow, segRowSel);
    // The nominal values are the source when a heading is selected or there is no segment yet;
    // PasteSegments then puts the new row first.
    const bool fromNominal = (bottom >= 0 && bottom < kFirstSeg) || model.mSegmentRows == 0;
    // An Add past the limit is refused before anything changes.
    if (segmentLimitRefused(model.NumSegs() + 1)) {
        model.mSegmentClipboard.clear();
        return;
    }
    if (fromNominal) {
        SegmentClipRecord c;
        c.SegNumber = 1;
        c.SegStartTime = 0;
        c.SegFrequency = fnum(model.num[0].text);
        for (int k = 0; k < 3; ++k) {
            c.PhaseVolts[k] = fnum(model.tblProgram.text(k + 1, 1));
            // No percent flag is set in either branch below, so the pasted row shows volts and
            // this 100 is not displayed.
            c.PhasePercent[k] = 100;
            // A picker with nothing selected has index -1, which would give waveform 0; it becomes
            // waveform 1.
            c.PhaseWaveform[k] = std::max(1, model.cboWave[k].selected + 1);
        }
        if (model.mTimeBased) {
            c.SegFlags = 0;
            c.SegSeconds = 0.1f;
            c.SegCycles = 0;
        } else {
            c.SegFlags = 8;
            c.SegCycles = 1;
            c.SegSeconds = c.SegFrequency > 0 ? SeqNum::quantizeTime(1.0f / c.SegFrequency) : 0.0f;
        }
        model.mSegmentClipboard.assign(1, c);
    } else {
        // The flag is set while the current cell moves, so that handlers of the signal take it as
        // the editor's own doing.
        const bool ignore = model.mIgnoreEvents;
        model.mIgnoreEvents = true;
        int row = bottom >= 0 ? bottom : g.rows() - 1;
        if (model.mTimeBased && row == g.rows() - 1)
            --row;
        // The selection shrinks to its bottom row, so CopySegmentRows takes one record however
        // many rows were selected, and the paste lands right below it.
        segRow = segRowSel = row;
        emit currentCellChanged(&g, row, std::max(0, segCol));
        model.mIgnoreEvents = ignore;
        int first = 0, last = 0;
        CopySegmentRows(first, last);
    }
    PasteSegments();
    model.mSegmentClipboard.clear();
}

// Stricter than Copy: without a selection, or with one that touches the headings, nothing is
// deleted instead of falling back to the last row.
void OutputSeqEditor::DeleteSegments()
{
    const SeqGrid& g = model.tblSegments;
    const int first = std::min(segRow, segRowSel);
    int last = std::max(segRow, segRowSel);
    if (first < kFirstSeg)
        return;
    if (model.mTimeBased && last == g.rows() - 1)
        --last;
    if (last >= first)
        DeleteSegmentRows(first, last);
}

// Closes the gap by moving the rows below upwards, then cuts the surplus rows off the end.
// Deleting rows 3 and 4 moves row 5 to 3 and row 6 to 4.
void OutputSeqEditor::DeleteSegmentRows(int first, int last)
{
    SeqGrid& g = model.tblSegments;
    if (first < kFirstSeg || last >= g.rows())
        return;
    g.setRedraw(false);
    const int count = last - first + 1;
    for (int i = last + 1; i < g.rows(); ++i) {
        const int d = first + (i - last - 1);
        const int flags = g.value(i, 0).toInt();
        // Only the flags move in column 0. Its text stays, so the segment numbers still run on
        // without a gap.
        g.setValue(d, 0, flags);
        g.setText(d, kFreq, g.text(i, kFreq));
        g.setValue(d, kFreq, g.value(i, kFreq));
        for (int k = 0; k < 3; ++k) {
            g.setValue(d, kVoltsA + k, g.value(i, kVoltsA + k));
            g.setText(d, kVoltsA + k, g.text(i, kVoltsA + k));
            g.setPicture(d, kVoltsA + k, (flags & (1 << k)) ? QStringLiteral("PCT") : QStringLiteral("VOLT"));
            g.setValue(d, kWaveA + k, g.value(i, kWaveA + k));
            g.setText(d, kWaveA + k, g.text(i, kWaveA + k));
        }
        if ((flags & 8) && model.mTimeBased) {
            const float cycles = fnum(g.text(i, kDuration));
            g.setValue(d, kDuration, g.value(i, kDuration));
            // The row's frequency text was moved above, so rowFrequency(d) already reads the
            // frequency that belongs to these cycles.
            model.UpdateCycleDuration(float(model.rowFrequency(d)), d, cycles);
        } else if (flags & 8) {
            g.setText(d, kDuration, QStringLiteral("1"));
            g.setValue(d, kDuration, g.value(i, kDuration));
        } else {
            g.setValue(d, kDuration, g.value(i, kDuration));
            g.setText(d, kDuration, g.text(i, kDuration));
        }
        g.setPicture(d, kDuration, g.picture(i, kDuration));
        paintRow(g, d, SeqGrid::Black);
    }
    if (count > 0) {
        model.mSegmentRows -= count;
        // A reset row alone is no sequence. Deleting the only segment of a time-based table goes
        // from 2 to 1 and then to 0, which leaves just the headings.
        if (model.mTimeBased && model.mSegmentRows == 1)
            model.mSegmentRows = 0;
        model.mSegmentRows = std::max(0, model.mSegmentRows);
        g.setRows(model.mSegmentRows + kFirstSeg);
    }
    if (model.mTimeBased && model.mSegmentRows > 1)
        model.UpdateCycleResetRow();
    // All start times are worked out again from the first segment on.
    if (model.mSegmentRows > 0)
        model.UpdateStartTimes(kFirstSeg);
    segRow = segRowSel = -1;
    g.setRedraw(true);
    emit segmentSelectionChanged(-1, -1);
    UpdateGraph();
}

void OutputSeqEditor::tblSegments_KeyDown(int key, bool ctrl)
{
    // The menu is brought up to date first, because its enabled flags decide which keys work. An
    // id without a menu item counts as disabled.
    UpdateSegmentMenu();
    auto available = [this](int id) {
        const SeqMenuItem* item = menuItem(id);
        return item && item->enabled;
    };
    if (ctrl) {
        if (key == Qt::Key_X && available(idCut))
            CutSegments();
        else if (key == Qt::Key_C && available(idCopy))
            CopySegments();
        else if (key == Qt::Key_V && available(idPaste))
            PasteSegments();
    }
    if (key == Qt::Key_Delete && available(idDelete))
        DeleteSegments();
}

void OutputSeqEditor::runMenuCommand(int id)
{
    // An open cell edit is ended before any command moves or copies rows.
    EndCellEdit();
    switch (id) {
    case idAdd: AddSegments(); break;
    case idCut: CutSegments(); break;
    case idCopy: CopySegments(); break;
    case idPaste: PasteSegments(); break;
    case idDelete: DeleteSegments(); break;
    default: graphMenuCommand(id); break;
    }
}
