/*
 * Holds the editor's data: the nominal values per phase, the segment table and the file, comment
 * and program state. A segment cell has a shown text and a separate value: the frequency column's
 * value is the start time, and in time-based mode the duration column's value is the length in
 * seconds. RefreshSegmentCells and UpdateStartTimes add up these lengths through GetSegmentTime
 * and leave the end in mTotalTime. ClearAll wipes the phase labels and hides the waveform combos,
 * so LayoutTablesForForm has to run after it. The state setters store first and then signal, so
 * listeners read the new state.
 */
#include "OutputSeqModel.h"

#include "SeqNumbers.h"

#include <algorithm>
#include <cmath>

int OutputSeqModel::WaveCombo::indexOfKey(const QString& key) const
{
    if (!key.startsWith("WF"))
        return -1;
    bool ok = false;
    const int n = key.mid(2).toInt(&ok);
    // The number must print back exactly as it was written: WF12 gives index 11, while WF012 and a
    // number above the count give -1.
    if (!ok || n < 1 || n > count() || key.mid(2) != QString::number(n))
        return -1;
    return n - 1;
}

OutputSeqModel::OutputSeqModel(QObject* parent) : QObject(parent)
{
    // Nominal table: header row and phases A to C.
    const QStringList progHeader{"Phase", "Volts", "Waveform", "Degrees"};
    const int progWidths[] = {730, 1300, 2545, 900};
    for (int c = 0; c < 4; ++c) {
        tblProgram.setText(0, c, progHeader[c]);
        tblProgram.setColWidth(c, progWidths[c]);
    }
    tblProgram.setValue(0, 1, 0);   // phase locks
    tblProgram.setValue(0, 2, 0);
    for (int r = 1; r <= 3; ++r)
        tblProgram.setRowHeight(r, 575);

    // Segment table: two header rows.
    const QStringList top{"Seg", "Freq", "Volts", "Volts", "Volts", "Waveform", "Waveform", "Waveform", "Duration"};
    const QStringList second{"Seg", "Freq", "A", "B", "C", "A", "B", "C", "Duration"};
    const int segWidths[] = {650, 1200, 1500, 1500, 1500, 600, 600, 600, 1660};
    for (int c = 0; c < 9; ++c) {
        tblSegments.setText(0, c, top[c]);
        tblSegments.setText(1, c, second[c]);
        tblSegments.setColWidth(c, segWidths[c]);
    }
    // The header cells of the first volts and waveform columns carry the segment locks; 0
    // corresponds to lock state 1.
    tblSegments.setValue(0, 2, 0);
    tblSegments.setValue(0, 5, 0);

    cbo[0].items = {"1", "2", "3"};
    cbo[0].listIndex = 2;
    cbo[1].items = {"DIRECT", "XFMR"};
    cbo[1].listIndex = 0;
    lbl[2].caption = "0";
    lbl[4].caption = ":1";
    lbl[7].caption = "IProt:";
    lbl[8].caption = "Amps";
    lbl[10].caption = "Sec";
    lbl[12].caption = "--:--:--.----";
    lbl[14].caption = "--:--:--.----";
    staStatus["CRC"] = Panel{};
    staStatus["COMMENT"] = Panel{"Comments:", {}};
    mIcon = "FILE_TEMP";
}

// ---- properties -------------------------------------------------------------

int OutputSeqModel::NumSegs() const
{
    // In time-based mode the last row is the cycle reset row and is no segment of the sequence: 5
    // rows make 4 segments. An empty table stays at 0.
    if (mTimeBased)
        return std::max(0, mSegmentRows - 1);
    return mSegmentRows;
}

// Makes the trimmed text the new baseline, so a comment set this way does not count as edited.
void OutputSeqModel::setProgComments(const QString& text)
{
    txtComment = text.trimmed();
    mSavedComment = txtComment;
    setCommentDirty(false);
}

QString OutputSeqModel::ProgCRC() const
{
    const QString tag = staStatus.value("CRC").tag;
    const auto v = SeqNum::parse(tag);
    // A missing or unreadable tag gives 0. The text goes through a number, so the result is a
    // plain integer without a fraction.
    if (!v)
        return "0";
    return QString::number(static_cast<long long>(*v));
}

void OutputSeqModel::setProgCRC(const QString& crc)
{
    staStatus["CRC"].text = crc;
    staStatus["CRC"].tag = crc;
}

void OutputSeqModel::setActiveProgram(int program)
{
    mActiveProgram = program;
    emit executingStateStale();
    emit titleChanged();
}

// Sends no signal, unlike setActiveProgram, so listeners do not learn of the change from here.
void OutputSeqModel::setExecutingProgram(int program)
{
    mExecutingProgram = program;
}

void OutputSeqModel::setFileDirty(bool dirty)
{
    mDirty = dirty;
    // A clean file has a clean CRC and comment too. The CRC flag is cleared first because
    // setCommentDirty already signals, and listeners should find both flags down. Setting the file
    // dirty leaves the other two flags alone.
    if (!dirty) {
        mCrcDirty = false;
        setCommentDirty(false);
    }
    emit titleChanged();
}

void OutputSeqModel::setCrcDirty(bool dirty)
{
    mCrcDirty = dirty;
    emit executingStateStale();
    emit titleChanged();
}

void OutputSeqModel::setCommentDirty(bool dirty)
{
    mCommentDirty = dirty;
    // The present text becomes the saved one, against which later edits can be compared.
    if (!dirty) {
        txtCommentTag = txtComment;
        mSavedComment = txtComment;
    }
    staStatus["COMMENT"].text = dirty ? "Comments*" : "Comments:";
    emit executingStateStale();
    emit titleChanged();
}

// For an existing file the icon and the save caption depend on mMode, so the mode has to be set
// before this call. For a missing file only the icon changes and the captions stay.
void OutputSeqModel::setFileExists(bool exists)
{
    mFileExists = exists;
    if (!exists) {
        mIcon = "FILE_TEMP";
    } else if (mMode != 1) {
        mIcon = "TEST_STEP";
        saveAsCaption = "Save       ";
        saveAsToolTip = "Save";
    } else {
        mIcon = "FILE";
        saveAsCaption = "Save As..";
        saveAsToolTip = "Save As..";
    }
    emit fileStateChanged();
}

// Gives -1 when no option is set. Likewise, setEventMode with -1 clears all three, since no index
// matches.
int OutputSeqModel::eventMode() const
{
    for (int i = 0; i < 3; ++i)
        if (optEvent[i])
            return i;
    return -1;
}

void OutputSeqModel::setEventMode(int mode)
{
    for (int i = 0; i < 3; ++i)
        optEvent[i] = (i == mode);
}

// ---- table routines -----------------------------------------------------------

void OutputSeqModel::ClearAll()
{
    // The former flag is put back at the end, so a caller that already ignores events continues to
    // do so after this call.
    const bool ignoreBefore = mIgnoreEvents;
    mIgnoreEvents = true;
    mFileName.clear();
    setFileDirty(false);
    setFileExists(false);
    setActiveProgram(-1);
    mWaveSubstitute = false;
    mTooManySegs = false;
    mLimitError = false;
    mMode = 0;
    // Row 0 is left out because it holds the headings and, in its values, the phase locks, which
    // outlive the sequence.
    for (int r = 1; r < tblProgram.rows(); ++r) {
        tblProgram.setRowHeight(r, 575);
        tblProgram.setRowHidden(r, false);
        cboWave[r - 1].visible = false;
        for (int c = 0; c < tblProgram.cols(); ++c) {
            tblProgram.setText(r, c, QString());
            tblProgram.setValue(r, c, QVariant());
            tblProgram.setForeColor(r, c, SeqGrid::Black);
        }
    }
    mSegmentClipboard.clear();
    cbo[0].listIndex = cbo[0].count() > 0 ? 0 : -1;
    cbo[1].listIndex = cbo[1].count() > 0 ? 0 : -1;
    for (auto& box : num) {
        box.text.clear();
        box.color = SeqGrid::Black;
    }
    setProgCRC(QString());
    // The segment rows of the previous sequence go with it.
    tblSegments.setRows(FirstSegmentRow);
    mSegmentRows = 0;
    mTotalTime = 0;
    mIgnoreEvents = ignoreBefore;
}

void OutputSeqModel::InitWaveCombos(int count, const QStringList& titles)
{
    for (auto& w : cboWave) {
        w.titles.clear();
        w.tags.clear();
        for (int i = 0; i < count; ++i) {
            // A list of titles shorter than the count leaves the remaining entries blank, so
            // titles and tags both end up with count entries.
            w.titles.push_back(i < titles.size() ? titles[i] : QString());
            w.tags.push_back(QString());
        }
        // A selection beyond the new count would point at no entry; -1 means nothing is selected.
        if (w.selected >= count)
            w.selected = -1;
    }
    cboWF.items.clear();
    for (int i = 1; i <= count; ++i) {
        const QString title = i - 1 < titles.size() ? titles[i - 1] : QString();
        // The three-phase form shows bare numbers because its waveform columns are narrow.
        // LayoutTablesForForm rewrites these items to suit the form.
        cboWF.items.push_back(mKivForm == 3 ? QString::number(i) : QString::number(i) + " - " + title);
    }
    if (cboWF.listIndex >= count)
        cboWF.listIndex = -1;
}

void OutputSeqModel::LayoutTablesForForm()
{
    // The redraw state is restored, not simply switched on, so a caller that has drawing suspended
    // keeps it suspended.
    const bool progRedraw = tblProgram.redraw();
    const bool segRedraw = tblSegments.redraw();
    tblProgram.setRedraw(false);
    tblSegments.setRedraw(false);

    if (mKivForm == 1) {
        tblProgram.setText(1, 0, "1");
    } else if (mKivForm == 2) {
        tblProgram.setText(1, 0, "AB");
    } else if (mKivForm == 3) {
        tblProgram.setText(1, 0, "A");
        tblProgram.setText(2, 0, "B");
        tblProgram.setText(3, 0, "C");
    }
    cboWave[0].visible = true;
    if (mKivForm == 3) {
        tblProgram.setRowHidden(2, false);
        tblProgram.setRowHidden(3, false);
        cboWave[1].visible = true;
        cboWave[2].visible = true;
        const QStringList abc{"A", "B", "C"};
        for (int k = 0; k < 3; ++k) {
            tblSegments.setText(1, 2 + k, abc[k]);
            tblSegments.setText(1, 5 + k, abc[k]);
        }
        for (int c : {3, 4, 6, 7})
            tblSegments.setColHidden(c, false);
        tblSegments.setColWidth(2, 1500);
        tblSegments.setColWidth(5, 600);
        for (int i = 1; i <= cboWF.count(); ++i)
            cboWF.items[i - 1] = QString::number(i);
        // The stored lock is 0 or 1 and the pictures count from 1, so a value of 0 shows LINK1.
        const auto lockPicture = [](const QVariant& v) { return QString("LINK%1").arg(v.toInt() + 1); };
        tblProgram.setPicture(0, 1, lockPicture(tblProgram.value(0, 1)));
        tblProgram.setPicture(0, 2, lockPicture(tblProgram.value(0, 2)));
        tblSegments.setPicture(0, 2, lockPicture(tblSegments.value(0, 2)));
        tblSegments.setPicture(0, 5, lockPicture(tblSegments.value(0, 5)));
    } else {
        tblProgram.setRowHidden(2, true);
        tblProgram.setRowHidden(3, true);
        cboWave[1].visible = false;
        cboWave[2].visible = false;
        // With one phase the A, B and C headings make no sense, so the second header row repeats
        // the first.
        for (int c = 2; c <= 7; ++c)
            tblSegments.setText(1, c, tblSegments.text(0, c));
        for (int c : {3, 4, 6, 7})
            tblSegments.setColHidden(c, true);
        // The six volts and waveform columns of the three-phase form add up to 3 * 1500 + 3 * 600
        // = 6300. The two that remain share this equally, so the table keeps its width.
        tblSegments.setColWidth(2, 6300 / 2);
        tblSegments.setColWidth(5, tblSegments.colWidth(2));
        for (int i = 1; i <= cboWF.count(); ++i) {
            // The names come from the first waveform combo, so InitWaveCombos has to fill it
            // before they can appear here.
            const QString title = i - 1 < cboWave[0].titles.size() ? cboWave[0].titles[i - 1] : QString();
            cboWF.items[i - 1] = QString::number(i) + " - " + title;
        }
        tblProgram.setPicture(0, 1, QString());
        tblProgram.setPicture(0, 2, QString());
        tblSegments.setPicture(0, 2, QString());
        tblSegments.setPicture(0, 5, QString());
    }

    tblProgram.setRedraw(progRedraw);
    tblSegments.setRedraw(segRedraw);
}

// Gives the frequency a row starts from, which is the text of the row above, or the nominal
// frequency for the first segment. The text must be read, as the value of that column is a start
// time.
double OutputSeqModel::rowFrequency(int row) const
{
    if (row <= FirstSegmentRow)
        return SeqNum::parse(num[0].text).value_or(0.0);
    return SeqNum::parse(tblSegments.text(row - 1, colFreq)).value_or(0.0);
}

float OutputSeqModel::GetSegmentTime(int row) const
{
    if (mTimeBased)
        return float(SeqNum::parse(tblSegments.value(row, colDuration)).value_or(0.0));
    // Outside time-based mode a segment lasts one cycle, so 50 Hz gives 0.02 seconds.
    const double f = SeqNum::parse(tblSegments.text(row, colFreq)).value_or(0.0);
    // A frequency of 0 or below has no period; it counts as no time.
    return f > 0 ? float(1.0 / f) : 0.0f;
}

// Turns cycles into seconds for a row whose duration is given in cycles, marked by flag 8; other
// rows are left alone. The value gets the seconds and the text the cycles.
void OutputSeqModel::UpdateCycleDuration(float previousFrequency, int row, float cycles)
{
    const int flags = tblSegments.value(row, colSeg).toInt();
    if (!(flags & 8))
        return;
    if (!mTimeBased) {
        tblSegments.setText(row, colDuration, "1");
        return;
    }
    const double own = SeqNum::parse(tblSegments.text(row, colFreq)).value_or(0.0);
    // The frequency ramps evenly from the previous one, so the mean of both ends gives the cycle
    // count. From 50 to 60 Hz the mean is 55, and 11 cycles take 0.2 seconds.
    const double mean = (own - previousFrequency) / 2 + previousFrequency;
    float seconds = mean > 0 ? float(cycles / mean) : 0.0f;
    // The cycle reset row is exempt from the minimum and the rounding, since its length must be
    // exactly what completes the cycle.
    if (tblSegments.text(row, colSeg) != "CR") {
        if (seconds < 0.0002f)
            seconds = 0.0002f;
        seconds = SeqNum::quantizeTime(seconds);
    }
    tblSegments.setValue(row, colDuration, SeqNum::fmt6(seconds));
    // The cycles are worked out again from the adjusted seconds, so the text agrees with the
    // stored time and may differ slightly from the cycles passed in.
    tblSegments.setText(row, colDuration, SeqNum::fmt6(double(seconds) * mean));
}

void OutputSeqModel::RefreshSegmentCells()
{
    mTotalTime = 0;
    const int last = tblSegments.rows() - 1;
    for (int r = FirstSegmentRow; r <= last; ++r) {
        int flags = tblSegments.value(r, colSeg).toInt();
        if (mTimeBased) {
            if (flags & 8) {
                const double previous = rowFrequency(r);
                const double own = SeqNum::parse(tblSegments.text(r, colFreq)).value_or(0.0);
                const double mean = (own - previous) / 2 + previous;
                const double value = SeqNum::parse(tblSegments.value(r, colDuration)).value_or(0.0);
                // The stored seconds are turned back into cycles, 0.2 at a mean of 55 giving 11,
                // and UpdateCycleDuration then writes both cell forms. It has to run before the
                // time is added below, as it may alter the seconds.
                UpdateCycleDuration(float(previous), r, float(value * mean));
                tblSegments.setPicture(r, colDuration, "CYC");
            } else {
                tblSegments.setText(r, colDuration, tblSegments.value(r, colDuration).toString());
                tblSegments.setPicture(r, colDuration, "SEC");
            }
            // The last row is the cycle reset row, whose duration is calculated, hence the grey.
            tblSegments.setForeColor(r, colDuration, r == last ? SeqGrid::Grey : SeqGrid::Black);
        } else {
            // Outside time-based mode each segment is one cycle, so the cycle flag is forced on
            // and the duration shows a grey 1.
            flags |= 8;
            tblSegments.setValue(r, colSeg, flags);
            tblSegments.setText(r, colDuration, "1");
            tblSegments.setForeColor(r, colDuration, SeqGrid::Grey);
            tblSegments.setPicture(r, colDuration, "CYC_GRAY");
        }
        // Written before the row's own time is added, so the first segment starts at 0 and each
        // later one where its predecessor ends.
        tblSegments.setValue(r, colFreq, mTotalTime);
        mTotalTime += GetSegmentTime(r);
    }
}

// Renews the start times from the given row down and then the total. The rows above are taken as
// correct; an edit higher up needs a smaller fromRow.
void OutputSeqModel::UpdateStartTimes(int fromRow)
{
    const int first = std::max(fromRow, int(FirstSegmentRow));
    float start = 0;
    // Continues from the end of the row above: a start of 0.5 and a length of 0.25 give 0.75. If
    // fromRow is just past the last row, the loop does nothing and this sum is the total.
    if (first > FirstSegmentRow && first - 1 < tblSegments.rows())
        start = float(SeqNum::parse(tblSegments.value(first - 1, colFreq)).value_or(0.0)) + GetSegmentTime(first - 1);
    for (int r = first; r < tblSegments.rows(); ++r) {
        tblSegments.setValue(r, colFreq, start);
        start += GetSegmentTime(r);
    }
    mTotalTime = start;
}

// Fills the last row so that the sequence ends on a whole cycle. Start times and mTotalTime are
// not touched here, so a changed length calls for UpdateStartTimes afterwards.
void OutputSeqModel::UpdateCycleResetRow()
{
    const int last = tblSegments.rows() - 1;
    if (last <= FirstSegmentRow)
        return; // no segment above the cycle reset row
    double frac = 0;
    for (int r = FirstSegmentRow; r < last; ++r) {
        const double seconds = SeqNum::parse(tblSegments.value(r, colDuration)).value_or(0.0);
        const double previous = rowFrequency(r);
        const double own = SeqNum::parse(tblSegments.text(r, colFreq)).value_or(0.0);
        const double mean = (own - previous) / 2 + previous;
        frac += seconds * mean;
        // Only the unfinished part of a cycle matters, so whole cycles are dropped at each step. A
        // steady 50 Hz for 0.21 seconds is 10.5 cycles and leaves 0.5.
        frac -= std::floor(frac);
    }
    tblSegments.setText(last, colSeg, "CR");
    const int flags = tblSegments.value(last, colSeg).toInt();
    // The row holds the frequency, volts and waveforms of the segment before it. With no ramp, its
    // mean frequency is simply its own, which the length below depends on.
    tblSegments.setText(last, colFreq, tblSegments.text(last - 1, colFreq));
    for (int k = 0; k < 3; ++k) {
        tblSegments.setValue(last, colVoltsA + k, tblSegments.value(last - 1, colVoltsA + k));
        tblSegments.setText(last, colVoltsA + k, tblSegments.text(last - 1, colVoltsA + k));
        // The lowest three flag bits say for phases A, B and C whether the volts are shown as a
        // percentage.
        tblSegments.setPicture(last, colVoltsA + k, (flags & (1 << k)) ? "PCT" : "VOLT");
        tblSegments.setValue(last, colWaveA + k, tblSegments.value(last - 1, colWaveA + k));
        tblSegments.setText(last, colWaveA + k, tblSegments.text(last - 1, colWaveA + k));
    }
    const double freq = SeqNum::parse(tblSegments.text(last, colFreq)).value_or(0.0);
    // The rest of the cycle at the held frequency: (1 - 0.5) / 50 = 0.01 seconds. A complete cycle
    // needs no time, and a frequency of 0 or below must not reach the division.
    const double seconds = (frac == 0 || freq <= 0) ? 0.0 : (1 - frac) / freq;
    tblSegments.setValue(last, colDuration, SeqNum::fmt6(seconds));
    if (flags & 8) {
        // Read back from the cell, so the cycles shown match the seconds as they were stored and
        // not the unrounded result.
        const double value = SeqNum::parse(tblSegments.value(last, colDuration)).value_or(0.0);
        tblSegments.setText(last, colDuration, SeqNum::fmt6(value * freq));
        tblSegments.setPicture(last, colDuration, "CYC");
    } else {
        tblSegments.setText(last, colDuration, SeqNum::fmt6(seconds));
        tblSegments.setPicture(last, colDuration, "SEC");
    }
    for (int c = 0; c < tblSegments.cols(); ++c)
        tblSegments.setForeColor(last, c, SeqGrid::Grey);
}
