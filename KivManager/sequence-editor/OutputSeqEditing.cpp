// In-cell editing of the two tables, the segment table's gestures (adjust
// panel, unit toggles, phase-lock headers, popup menu) and the values the
// adjust panel sends back.

#include "OutputSeqEditor.h"

#include "DialogService.h"
#include "SeqCells.h"
#include "SeqNumbers.h"

using namespace SeqCells;

namespace {

// Bits 0 to 2 of the flags say which phases show percent: flags of 5 (binary 101) give PCT for
// phases 0 and 2 and VOLT for phase 1. The phase counts from 0 here.
QString unitPicture(int flags, int phase)
{
    return (flags & (1 << phase)) ? QStringLiteral("PCT") : QStringLiteral("VOLT");
}

} // namespace

// Only stores the three numbers, with no range check and no signal, so code that acts on segRow
// has to test it first, as UpdateSegmentMenu does.
void OutputSeqEditor::setSegmentCursor(int row, int col, int rowSel)
{
    segRow = row;
    segCol = col;
    segRowSel = rowSel;
}

// ---- nominal table ---------------------------------------------------------------------

void OutputSeqEditor::tblProgram_MouseDown(int button, int row, int col, int x, int y)
{
    SeqGrid& g = model.tblProgram;
    if (button != Right) {
        // Column 0 and row 0 open no editor, so for them the press itself must end a running edit
        // and move the cursor.
        if (col != 0 && row > 0)
            return;   // the click that follows opens the editor
        EndCellEdit();
        nominalRow = 0;
        emit currentCellChanged(&g, 0, nominalCol);
        // A header value of 1 means the phases are locked. The call passes 1 when the lock is on
        // and 2 otherwise, the same pair that tblSegments_BeforeMouseDown gives to SetPhaseLock.
        if (row < 1 && model.mKivForm >= 3 && (col == 1 || col == 2))
            mFrmAdjust_CheckBoxChanged(1, col, g.value(0, col).toInt() == 1 ? 1 : 2);
        return;
    }
    if (col != 1 && col != 3) {
        mSuppressEdit = false;
        return;
    }
    if (row <= 0 || row >= g.rows())
        return;
    nominalRow = row;
    nominalCol = col;
    emit currentCellChanged(&g, row, col);
    // A grey cell still becomes the current cell but gets neither the panel nor the suppress flag.
    if (g.foreColor(row, col) == SeqGrid::Grey)
        return;
    // One-shot flag: tblProgram_Click clears it and returns without opening the text box, so the
    // panel and the box do not compete for the same cell.
    mSuppressEdit = true;
    mEditGrid = &g;
    mEditRow = row;
    mEditCol = col;
    // The mode equals the column number, and the default branch of mFrmAdjust_PhaseChanged reads
    // its mode as a column again.
    if (mAdjust)
        mAdjust->ShowAdjust(y, x, col == 1 ? 1 : 3, true, 0);
}

void OutputSeqEditor::tblProgram_Click(int row, int col)
{
    SeqGrid& g = model.tblProgram;
    nominalRow = row;
    nominalCol = col;
    if (!mWindowVisible || !mControlsEnabled)
        return;
    // Tested before the edit target changes, so a click on a header or on column 2 leaves mEditRow
    // and mEditCol as they were.
    if (row <= 0 || row >= g.rows() || col == 2 || col < 1 || col >= g.cols())
        return;
    mEditGrid = &g;
    mEditRow = row;
    mEditCol = col;
    if (mSuppressEdit) {
        mSuppressEdit = false;
        return;
    }
    // With the lock on, typing in one row overwrites the others at once, so all three phases of
    // the column are saved for txtCellEdit_Escape, not just the clicked one.
    for (int r = 1; r < g.rows() && r < 4; ++r)
        mEditSaved[r][col] = g.text(r, col);
    if (g.foreColor(row, col) == SeqGrid::Grey)
        return;
    // startText keeps what the box opened with; CommitCellEdit puts it back when the entry is not
    // a number.
    txtCellEdit.text = g.text(row, col);
    txtCellEdit.startText = txtCellEdit.text;
    txtCellEdit.visible = true;
    emit cellEditorChanged();
}

void OutputSeqEditor::num_MouseDown(int index, int button, int x, int y)
{
    // Mode 4 has no grid cell behind it: mFrmAdjust_PhaseChanged answers it by writing num[0] and
    // running num_LostFocus(0).
    if (index == 0 && button == Right && mAdjust)
        mAdjust->ShowAdjust(y, x, 4, true, 0);
}

// ---- segment table ---------------------------------------------------------------------

void OutputSeqEditor::tblSegments_BeforeMouseDown(int row, int col, bool& cancel)
{
    if (row >= kFirstSeg)
        return;
    // Ends the edit before the lock changes, so a pending entry is committed under the lock state
    // it was typed in.
    EndCellEdit();
    const SeqGrid& g = model.tblSegments;
    if (model.mKivForm == 3 && row == 0 && col >= kVoltsA && col <= kWaveA + 2) {
        const bool volts = col < kWaveA;
        const int lock = g.value(0, volts ? kVoltsA : kWaveA).toInt();
        // A lock of 1 gives ((1 + 1) & 1) + 1 = 1, and a lock of 0 gives ((0 + 1) & 1) + 1 = 2.
        SetPhaseLock(volts ? 6 : 7, ((lock + 1) & 1) + 1);
    }
    cancel = true;
    segRow = row;
    segRowSel = row;
    emit currentCellChanged(&model.tblSegments, row, col);
}

void OutputSeqEditor::tblSegments_MouseDown(int button, int row, int col, bool onUnitPicture, int x, int y)
{
    SeqGrid& g = model.tblSegments;
    if (row < kFirstSeg || row >= g.rows())
        return;
    if (button == Right) {
        // Rows marked CR and columns outside frequency and volts get no adjust panel; they fall to
        // the branch that leaves the popup menu possible.
        if (g.text(row, 0) != QLatin1String("CR") && col >= kFreq && col <= kVoltsA + 2) {
            EndCellEdit();
            segRow = row;
            segCol = col;
            segRowSel = row;
            emit currentCellChanged(&g, row, col);
            mEditGrid = &g;
            mEditRow = row;
            mEditCol = col;
            mSuppressEdit = true;
            // The panel gets the table row less one, and mFrmAdjust_PhaseChanged adds the one
            // back: row 4 goes out as segment 3 and returns as row 4.
            if (mAdjust)
                mAdjust->ShowAdjust(y, x, col == kFreq ? 5 : 6, true, row - 1);
        } else {
            // tblSegments_MouseUp refuses the menu while this flag is set, so a leftover from an
            // earlier adjust gesture must be cleared here.
            mSuppressEdit = false;
        }
        return;
    }
    if (!onUnitPicture)
        return;
    // Column 0 keeps the units of the whole row as bits: 1, 2 and 4 for percent volts of the three
    // phases, 8 for a duration shown in cycles.
    int flags = g.value(row, 0).toInt();
    if (col >= kVoltsA && col <= kVoltsA + 2) {
        EndCellEdit();
        g.setRedraw(false);
        const int p0 = col - kVoltsA;
        // The clicked phase alone decides the direction, so locked phases that showed mixed units
        // all head for the same one.
        const bool toVolts = flags & (1 << p0);
        // Locked phases switch with the clicked one, each shown from its
        // own volts and its own nominal: a display switch never changes a
        // value. A phase whose nominal is 0 has no percentage and stays in volts.
        const bool locked = model.mKivForm >= 3 && g.value(0, kVoltsA).toInt() == 1;
        // Starts at the clicked phase and wraps around: a click on phase 2 visits 2, 0, 1. Without
        // the lock the loop runs once.
        for (int i = 0, q = p0; i < (locked ? 3 : 1); ++i, q = (q + 1) % 3) {
            // The cell's value holds volts whichever unit the text shows. With a value of 60 and a
            // nominal of 120 the text becomes 50, and switching back reads 60 from the value again
            // without a rounding loss.
            const double volts = num(g.value(row, kVoltsA + q));
            if (toVolts) {
                g.setText(row, kVoltsA + q, SeqNum::fmt6(volts));
                flags &= ~(1 << q);
            } else {
                const double nominal = num(model.tblProgram.text(q + 1, 1));
                if (nominal == 0)
                    continue;
                g.setText(row, kVoltsA + q, SeqNum::fmt6(volts * 100 / nominal));
                flags |= 1 << q;
            }
            g.setPicture(row, kVoltsA + q, unitPicture(flags, q));
        }
        g.setValue(row, 0, flags);
        g.setRedraw(true);
    } else if (col == kDuration && model.mTimeBased) {
        EndCellEdit();
        g.setRedraw(false);
        // The value stays in seconds and only the text turns into cycles, using the mean of the
        // prior frequency and this row's own. From 50 to 60 the mean is 55, so 2 seconds show as
        // 110 cycles.
        if (!(flags & 8)) {
            const double prior = model.rowFrequency(row);
            const double f = num(g.text(row, kFreq));
            const double mean = (f - prior) / 2 + prior;
            g.setText(row, kDuration, SeqNum::fmt6(num(g.value(row, kDuration)) * mean));
            flags |= 8;
            g.setPicture(row, kDuration, QStringLiteral("CYC"));
        } else {
            g.setText(row, kDuration, SeqNum::fmt6(num(g.value(row, kDuration))));
            flags &= ~8;
            g.setPicture(row, kDuration, QStringLiteral("SEC"));
        }
        g.setValue(row, 0, flags);
        g.setRedraw(true);
    } else {
        return;
    }
    // The click that belongs to this press would otherwise open the text box on the cell whose
    // unit was just switched.
    mSuppressClick = true;
    model.setFileDirty(true);
    UpdateGraph();
}

bool OutputSeqEditor::tblSegments_MouseUp(int button)
{
    // After a right press that went to the adjust panel mSuppressEdit is still set, and the result
    // is false so that no menu is offered on top of it.
    if (button != Right || mSuppressEdit)
        return false;
    mSuppressClick = true;
    UpdateSegmentMenu();
    return true;
}

void OutputSeqEditor::tblSegments_Click(int row, int col)
{
    SeqGrid& g = model.tblSegments;
    segRow = row;
    segCol = col;
    if (!mWindowVisible || !mControlsEnabled)
        return;
    // Consumed before the snapshot and the edit target, so a swallowed click moves only segRow and
    // segCol.
    if (mSuppressClick) {
        mSuppressClick = false;
        return;
    }
    if (row < kFirstSeg || row >= g.rows() || col <= 0 || col >= g.cols())
        return;
    // Snapshot for txtCellEdit_Escape: index 0 holds the shown text, 1 the volts, 2 the row's
    // flags, repeated for each phase. Text and volts are both needed because they differ in a
    // percent cell.
    if (col >= kVoltsA && col <= kVoltsA + 2) {
        for (int p = 0; p < 3; ++p) {
            mEditSaved[0][p] = g.text(row, kVoltsA + p);
            mEditSaved[1][p] = g.value(row, kVoltsA + p).toString();
            mEditSaved[2][p] = QString::number(g.value(row, 0).toInt());
        }
    } else if (col >= kWaveA && col <= kWaveA + 2) {
        for (int p = 0; p < 3; ++p)
            mEditSaved[0][p] = g.value(row, kWaveA + p).toString();
    } else if (col == kDuration && !model.mTimeBased) {
        return;
    }
    mEditRow = row;
    mEditCol = col;
    mEditGrid = &g;
    // Tested after the target is stored, so a suppressed click still points mEditRow and mEditCol
    // at the clicked cell.
    if (mSuppressEdit) {
        mSuppressEdit = false;
        return;
    }
    if (g.foreColor(row, col) == SeqGrid::Grey)
        return;
    if (col >= kWaveA && col <= kWaveA + 2) {
        // The cell counts waveforms from 1 and the list from 0: value 3 selects index 2, and an
        // empty cell gives -1, no selection.
        model.cboWF.listIndex = g.value(row, col).toInt() - 1;
        cboWFVisible = true;
    } else {
        const auto v = SeqNum::parse(g.text(row, col).trimmed());
        // The box starts from the shown text and not from the value, so a percent cell is edited
        // in percent. Text that does not parse is offered unchanged.
        txtCellEdit.text = v ? SeqNum::fmt6(*v) : g.text(row, col);
        txtCellEdit.startText = txtCellEdit.text;
        txtCellEdit.visible = true;
    }
    emit cellEditorChanged();
}

void OutputSeqEditor::UpdateSegmentMenu()
{
    auto set = [this](int id, bool enabled) {
        if (SeqMenuItem* item = menuItem(id))
            item->enabled = enabled;
    };
    // Without a file name even Paste is disabled, whatever the clipboard holds.
    if (model.mFileName.isEmpty()) {
        for (int id : {idAdd, idCut, idCopy, idPaste, idDelete})
            set(id, false);
        return;
    }
    // segRow follows clicks on the header too and can outlast a removed row, so cut, copy and
    // delete need it checked against the present table.
    const bool rowOk = segRow >= kFirstSeg && segRow < model.tblSegments.rows();
    set(idAdd, true);
    set(idCut, rowOk);
    set(idCopy, rowOk);
    set(idPaste, !model.mSegmentClipboard.empty());
    set(idDelete, rowOk);
}

// ---- the text box -------------------------------------------------------------------------

void OutputSeqEditor::txtCellEdit_Change(const QString& text)
{
    // Stored before any test, because CommitCellEdit takes its entry from here whether or not the
    // text is mirrored.
    txtCellEdit.text = text;
    if (!txtCellEdit.visible || !mEditGrid || model.mKivForm < 3)
        return;
    SeqGrid& g = *mEditGrid;
    if (mEditGrid == &model.tblProgram) {
        if (mEditCol != 1 || g.value(0, 1).toInt() != 1)
            return;
        // The raw text is copied with every change, even when it is not yet a number; parsing
        // waits for CommitCellEdit.
        for (int r = 1; r < g.rows(); ++r)
            if (r != mEditRow) {
                g.setText(r, 1, text);
                g.setForeColor(r, 1, SeqGrid::Black);
            }
    } else if (mEditCol >= kVoltsA && mEditCol <= kVoltsA + 2 && g.value(0, kVoltsA).toInt() == 1) {
        // Only text and picture of the other phases change here. Their volts and the row's flags
        // stay old until the commit.
        const QString picture = unitPicture(g.value(mEditRow, 0).toInt(), mEditCol - kVoltsA);
        for (int c = kVoltsA; c <= kVoltsA + 2; ++c)
            if (c != mEditCol) {
                g.setText(mEditRow, c, text);
                g.setPicture(mEditRow, c, picture);
            }
    }
}

void OutputSeqEditor::txtCellEdit_Escape()
{
    // Hidden first, so that a later loss of focus finds no open box and does not commit the
    // abandoned entry.
    txtCellEdit.visible = false;
    if (mEditGrid && model.mKivForm == 3) {
        SeqGrid& g = *mEditGrid;
        if (mEditGrid == &model.tblProgram) {
            if (mEditCol == 1 && g.value(0, 1).toInt() == 1)
                for (int r = 1; r < g.rows() && r < 4; ++r)
                    g.setText(r, mEditCol, mEditSaved[r][mEditCol]);
        } else if (mEditCol >= kVoltsA && mEditCol <= kVoltsA + 2 && g.value(0, kVoltsA).toInt() == 1) {
            for (int p = 0; p < 3; ++p) {
                // Text, volts, flags and picture go back together; a restored number beside the
                // wrong unit would be read as something else at the next edit.
                const int flags = mEditSaved[2][p].toInt();
                g.setText(mEditRow, kVoltsA + p, mEditSaved[0][p]);
                g.setValue(mEditRow, kVoltsA + p, mEditSaved[1][p]);
                g.setValue(mEditRow, 0, flags);
                g.setPicture(mEditRow, kVoltsA + p, unitPicture(flags, p));
            }
        }
    }
    emit cellEditorChanged();
}

bool OutputSeqEditor::txtCellEdit_Arrow(int step)
{
    if (!mEditGrid)
        return false;
    // First row an arrow may reach, which keeps the editor out of the header rows. At either end
    // the result is false and the editor stays where it is.
    const int fixed = mEditGrid == &model.tblProgram ? 1 : kFirstSeg;
    if (step > 0 && mEditRow < mEditGrid->rows() - 1) {
        MoveCellEditor(mEditRow + 1);
        return true;
    }
    if (step < 0 && mEditRow > fixed) {
        MoveCellEditor(mEditRow - 1);
        return true;
    }
    return false;
}

void OutputSeqEditor::txtCellEdit_LostFocus()
{
    // CommitCellEdit hides the box itself, so this test keeps one entry from being committed
    // twice.
    if (txtCellEdit.visible)
        CommitCellEdit();
}

void OutputSeqEditor::MoveCellEditor(int row)
{
    SeqGrid* grid = mEditGrid;
    const int col = mEditCol;
    // Commits the current cell before the next one opens, since the click handlers below overwrite
    // the edit target and the text. A hidden target row therefore still ends the edit but opens
    // nothing.
    EndCellEdit();
    if (!grid || row < 0 || row >= grid->rows() || grid->rowHidden(row))
        return;
    emit currentCellChanged(grid, row, col);
    // Arrow moves reuse the click handlers, so the snapshot and the grey-cell rule apply to them
    // as well.
    if (grid == &model.tblProgram) {
        tblProgram_Click(row, col);
    } else {
        segRowSel = row;
        tblSegments_Click(row, col);
    }
}

void OutputSeqEditor::EndCellEdit()
{
    // Each of the two calls does nothing when its own editor is hidden, so this can run with no
    // edit open; the signal goes out regardless.
    txtCellEdit_LostFocus();
    cboWF_LostFocus();
    emit endCellEditRequested();
}

void OutputSeqEditor::cboWF_LostFocus()
{
    if (model.mIgnoreEvents || !cboWFVisible)
        return;
    cboWFVisible = false;
    SeqGrid& g = model.tblSegments;
    // Back to counting from 1. With nothing selected the index is -1 and w is 0, which the test
    // below rejects, so the cell keeps its waveform.
    const int w = model.cboWF.listIndex + 1;
    const int r = mEditRow;
    if (w >= 1 && w <= model.cboWF.count() && r >= kFirstSeg && r < g.rows() && mEditCol >= kWaveA &&
        mEditCol <= kWaveA + 2) {
        const QString text = model.cboWF.items[w - 1];
        if (model.mKivForm == 3 && g.value(0, kWaveA).toInt() == 1) {
            for (int k = 0; k < 3; ++k) {
                g.setValue(r, kWaveA + k, w);
                g.setText(r, kWaveA + k, text);
                CheckVoltLimits(&g, r, kVoltsA + k, model.mLimitError);
            }
        } else {
            g.setValue(r, mEditCol, w);
            g.setText(r, mEditCol, text);
            // Relies on each phase's volts column lying exactly three to the left of its waveform
            // column.
            CheckVoltLimits(&g, r, mEditCol - 3, model.mLimitError);
        }
        if (model.mTimeBased)
            model.UpdateCycleResetRow();
    }
    emit cellEditorChanged();
    UpdateGraph();
}

void OutputSeqEditor::CommitCellEdit()
{
    if (!mEditGrid)
        return;
    SeqGrid& g = *mEditGrid;
    const int r = mEditRow;
    const int c = mEditCol;
    const QString entry = txtCellEdit.text.trimmed();
    // Hidden before the message box can appear: the box losing focus to it would otherwise start a
    // second commit of the same entry.
    txtCellEdit.visible = false;
    emit cellEditorChanged();
    if (r < 0 || r >= g.rows() || c < 0 || c >= g.cols())
        return;
    const auto parsed = SeqNum::parse(entry);
    if (!parsed) {
        MsgBox(QStringLiteral("\"%1\" is not a numeric value.").arg(entry), vbCritical | vbOKOnly,
               QStringLiteral("Data Entry Error"));
        g.setText(r, c, txtCellEdit.startText);
        // The line above restores only the edited cell; this call also puts back the locked phases
        // that typing had overwritten.
        txtCellEdit_Escape();
        return;
    }
    double v = *parsed;

    if (&g == &model.tblSegments) {
        int flags = g.value(r, 0).toInt();
        const double prior = model.rowFrequency(r);
        if (c == kFreq) {
            // An entry of zero or less is replaced by the lowest frequency instead of being
            // reported as an error.
            if (v <= 0) {
                const auto lowest = lowestFrequency();
                if (!lowest) {
                    // No lowest frequency is known: the entry is not taken.
                    g.setText(r, c, txtCellEdit.startText);
                    return;
                }
                v = *lowest;
            }
            g.setText(r, kFreq, SeqNum::fmt6(v));
            // Cycles convert to seconds through the mean of the prior frequency and the row's own,
            // so the same cycle count means another time once the frequency changes.
            if (flags & 8) {
                model.UpdateCycleDuration(float(prior), r, float(num(g.text(r, kDuration))));
                if (r < g.rows() - 1)
                    model.UpdateCycleDuration(float(num(g.text(r, kFreq))), r + 1,
                                              float(num(g.text(r + 1, kDuration))));
            }
        } else if (c >= kVoltsA && c <= kVoltsA + 2) {
            const int p = c - kVoltsA;
            const bool percent = flags & (1 << p);
            const bool locked = model.mKivForm >= 3 && g.value(0, kVoltsA).toInt() == 1;
            // Under the lock every phase takes the typed number and the unit of the edited one,
            // but its own nominal. Typing 50 percent with nominals of 120 and 240 stores 60 and
            // 120 volts.
            for (int i = 0, q = p; i < (locked ? 3 : 1); ++i, q = (q + 1) % 3) {
                g.setText(r, kVoltsA + q, SeqNum::fmt6(v));
                if (percent) {
                    const double nominal = num(model.tblProgram.text(q + 1, 1));
                    g.setValue(r, kVoltsA + q, SeqNum::fmt6(v * nominal / 100));
                    flags |= 1 << q;
                } else {
                    g.setValue(r, kVoltsA + q, SeqNum::fmt6(v));
                    flags &= ~(1 << q);
                }
                g.setPicture(r, kVoltsA + q, unitPicture(flags, q));
            }
            g.setValue(r, 0, flags);
            if (model.mTimeBased)
                model.UpdateCycleResetRow();
            UpdateGraph();
            // Volts do not move any segment in time, so this branch leaves before
            // UpdateStartTimes.
            return;
        } else if (c == kDuration) {
            if (flags & 8) {
                model.UpdateCycleDuration(float(prior), r, float(v));
            } else {
                float t = float(v);
                // The lower bound comes before the rounding to time steps, so an entry of 0 or
                // below is quantized from 0.0002.
                if (t < 0.0002f)
                    t = 0.0002f;
                t = SeqNum::quantizeTime(t);
                g.setText(r, kDuration, SeqNum::fmt6(t));
                g.setValue(r, kDuration, SeqNum::fmt6(t));
            }
        } else {
            UpdateGraph();
            return;
        }
        if (model.mTimeBased)
            model.UpdateCycleResetRow();
        model.UpdateStartTimes(r);
        UpdateGraph();
        return;
    }

    if (&g == &model.tblProgram) {
        if (c == 3) {
            // Rounded halves to even; an angle beyond 16 bits is kept at the
            // nearest end (and shown red by the limit check).
            const double a = std::clamp(SeqNum::roundEven(v), -32768.0, 32767.0);
            const QString text = QString::number(static_cast<int>(a));
            g.setText(r, 3, text);
            g.setValue(r, 3, text);
        } else {
            const bool locked = model.mKivForm == 3 && g.value(0, 1).toInt() == 1;
            // Under the lock this covers rows 1 to 3, otherwise the single row r.
            for (int row = locked ? 1 : r; row <= (locked ? 3 : r) && row < g.rows(); ++row)
                g.setText(row, c, SeqNum::fmt6(v));
        }
        // Percent volts of the segments follow their phase's nominal.
        SeqGrid& s = model.tblSegments;
        // Here the percentage is what stays and the volts are recomputed: 50 percent goes from 60
        // to 120 volts when the nominal changes from 120 to 240. Phases shown in volts are left
        // alone.
        for (int row = kFirstSeg; row < kFirstSeg + model.mSegmentRows && row < s.rows(); ++row) {
            const int flags = s.value(row, 0).toInt();
            for (int p = 0; p < 3; ++p)
                if (flags & (1 << p))
                    s.setValue(row, kVoltsA + p,
                               SeqNum::fmt6(num(s.text(row, kVoltsA + p)) * num(g.text(p + 1, 1)) / 100));
        }
        UpdateGraph();
    }
}

// Turns a panel value into an ordinary cell entry: it sets the edit target by mode and runs
// CommitCellEdit, so limits, locks and redrawing work as for typed text.
void OutputSeqEditor::mFrmAdjust_PhaseChanged(int phase, int mode, const QString& data)
{
    QString text = data;
    switch (mode) {
    case 4:
        model.num[0].text = data;
        num_LostFocus(0);
        return;
    case 5:
        mEditGrid = &model.tblSegments;
        mEditRow = (mAdjust ? mAdjust->seg() : 0) + 1;
        mEditCol = kFreq;
        break;
    case 6: {
        mEditGrid = &model.tblSegments;
        mEditRow = (mAdjust ? mAdjust->seg() : 0) + 1;
        mEditCol = phase + 1;
        // The phase counts from 1 here, so it is the nominal table's row directly, while its flag
        // bit is phase - 1.
        if (phase < 1 || phase > 3 || mEditRow < kFirstSeg || mEditRow >= model.tblSegments.rows())
            return;
        // The panel sends volts; a phase shown in percent takes its percentage.
        if (model.tblSegments.value(mEditRow, 0).toInt() & (1 << (phase - 1))) {
            const auto v = SeqNum::parse(data.trimmed());
            const double nominal = num(model.tblProgram.text(phase, 1));
            // With a nominal of 120, 60 volts become the entry 50, which CommitCellEdit turns back
            // into 60. If the data does not parse or the nominal is 0, the text goes on
            // unconverted.
            if (v && nominal != 0)
                text = SeqNum::singleText(float(*v * 100 / nominal));
        }
        break;
    }
    default:
        mEditGrid = &model.tblProgram;
        mEditRow = phase;
        mEditCol = mode;
        break;
    }
    txtCellEdit.text = text;
    // CommitCellEdit does not ask whether the text box is visible, which lets it take a value that
    // was never typed there.
    CommitCellEdit();
}
