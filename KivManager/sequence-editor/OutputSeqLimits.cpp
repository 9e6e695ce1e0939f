// The editor's limit checks, the comparisons of the adjust panel's limits
// with their source, and the phase locks.

#include "OutputSeqEditor.h"
#include "SeqNumbers.h"

#include <QLocale>

namespace {

// A number as the checks compare it: single precision. No value for a text
// that holds no number (such a cell is left alone by the checks).
std::optional<float> single(const QString& text)
{
    if (const auto v = SeqNum::parse(text.trimmed()))
        return float(*v);
    return std::nullopt;
}

// Narrows a number that is already parsed. Both sides of a comparison have to pass through single
// precision, or a cell of 0.1 and a limit of 0.1 would differ.
std::optional<float> single(std::optional<double> v)
{
    if (v)
        return float(*v);
    return std::nullopt;
}

} // namespace

// Index 0 is the highest volts, 1 the lowest volts, 2 the highest frequency and 3 the lowest. No
// panel or an unreadable text gives no value, which the checks take as no bound.
std::optional<float> OutputSeqEditor::readAdjustLimit(int which) const
{
    if (!mAdjust)
        return std::nullopt;
    switch (which) {
    case 0:
        return single(mAdjust->voltLimMaxText());
    case 1:
        return single(mAdjust->voltLimMinText());
    case 2:
        return single(mAdjust->freqLimMaxText());
    default:
        return single(mAdjust->freqLimMinText());
    }
}

// Takes the four panel limits once, in the order readAdjustLimit numbers them. The waveform maxima
// are not read here; waveMaxVrms adds them as they are asked for.
OutputSeqEditor::RecomputeLimits OutputSeqEditor::readRecomputeLimits() const
{
    RecomputeLimits limits;
    for (int which = 0; which < int(limits.adjust.size()); ++which)
        limits.adjust[size_t(which)] = readAdjustLimit(which);
    return limits;
}

// During a recompute the kept copy answers, otherwise the panel is read live. The index must be 0
// to 3, as the copy is not range checked here.
std::optional<float> OutputSeqEditor::adjustLimit(int which)
{
    return mRecomputeLimits ? mRecomputeLimits->adjust[size_t(which)] : readAdjustLimit(which);
}

// Waveforms count from 1. An empty combo selection of -1 arrives here as 0 and so sets no bound.
std::optional<float> OutputSeqEditor::waveMaxVrms(int w)
{
    if (!mWaves || w < 1 || w > mWaves->waveCount())
        return std::nullopt;
    auto read = [&]() -> std::optional<float> {
        bool ok = false;
        const QString text = mWaves->waveRow(w).maxVrms.trimmed();
        // The text is tried in the user's locale first, so 120,5 reads as 120.5 where the comma is
        // the decimal sign. The editor's own number parser is the second attempt.
        const double m = QLocale().toDouble(text, &ok);
        if (ok)
            return float(m);
        return single(text);
    };
    if (!mRecomputeLimits)
        return read();
    auto kept = mRecomputeLimits->maxVrms.constFind(w);
    // A failed read is kept too, so an unknown waveform is looked up once per recompute and not
    // again for each cell.
    if (kept == mRecomputeLimits->maxVrms.constEnd())
        kept = mRecomputeLimits->maxVrms.insert(w, read());
    return *kept;
}

// Returns the incoming limitError or true, never clearing an error found earlier, so a caller can
// pass one flag through a run of cells. A position outside the table returns the flag unchanged.
bool OutputSeqEditor::CheckVoltLimits(SeqGrid* grid, int row, int col, bool limitError)
{
    if (!grid || row < 1 || row >= grid->rows() || col < 1 || col >= grid->cols())
        return limitError;
    const bool segments = grid == &model.tblSegments;
    std::optional<float> v;
    int w = 0;
    if (!segments) {
        v = single(grid->textNumber(row, col));
        if (row - 1 < int(model.cboWave.size()))
            w = model.cboWave[row - 1].selected + 1;
    } else {
        if (col < OutputSeqModel::colVoltsA || col > OutputSeqModel::colVoltsA + 2)
            return limitError;
        v = single(grid->valueNumber(row, col));
        // With automatic RMS the segment's own waveform, three columns to the right of its volts,
        // sets the bound. Without it, the waveform chosen for that phase in the nominal table
        // does. The model's or the session's check box decides, depending on mTransRmsMode.
        const SeqSession* s = mFrmKiv();
        const bool autoRms = s && (s->mTransRmsMode == 1 ? model.ckbAutoRms != 0 : s->ckbTransientAutoRms);
        if (autoRms)
            w = grid->value(row, col + 3).toInt();
        else
            w = model.cboWave[col - OutputSeqModel::colVoltsA].selected + 1;
    }
    if (!v)
        return limitError;

    // The highest RMS volts of the waveform, as the library shows it; a
    // waveform the library does not know (or not yet) sets no bound.
    const std::optional<float> maxVrms = waveMaxVrms(w);
    // Equality passes: with a maximum of 120, a cell of 120 stays black and 121 turns red.
    bool bad = maxVrms && *maxVrms < *v;
    if (const auto hi = adjustLimit(0); hi && *v > *hi)
        bad = true;
    if (const auto lo = adjustLimit(1); lo && *v < *lo)
        bad = true;
    if (segments && model.mTimeBased && maxVrms) {
        // The segment ramps from the volts before it.
        const int phase = col - OutputSeqModel::colVoltsA;
        // The first segment starts from the nominal volts of its phase, later ones from the row
        // above. A ramp from 130 down to 100 on a waveform limited to 120 is thus marked, although
        // its own 100 fits.
        const std::optional<float> start = row == OutputSeqModel::FirstSegmentRow
                                               ? single(model.tblProgram.textNumber(phase + 1, 1))
                                               : single(grid->valueNumber(row - 1, col));
        if (start && *maxVrms < *start)
            bad = true;
    }
    // Black is written as well, so that a corrected cell loses its red.
    grid->setForeColor(row, col, bad ? SeqGrid::Red : SeqGrid::Black);
    return bad || limitError;
}

// A null grid stands for the nominal frequency box, num[0]. Without a panel or a readable number
// the result is not bad, and the colour goes back to black.
bool OutputSeqEditor::CheckFreqLimits(SeqGrid* grid, int row, int col, bool limitError)
{
    if (grid && (row < 0 || row >= grid->rows() || col < 0 || col >= grid->cols()))
        return limitError;
    const std::optional<float> f = grid ? single(grid->textNumber(row, col)) : single(model.num[0].text);
    bool bad = false;
    if (mAdjust && f) {
        if (const auto hi = adjustLimit(2); hi && *f > *hi)
            bad = true;
        if (const auto lo = adjustLimit(3); lo && *f < *lo)
            bad = true;
    }
    const int color = bad ? SeqGrid::Red : SeqGrid::Black;
    if (grid) {
        grid->setForeColor(row, col, color);
    } else if (model.num[0].color != color) {
        model.num[0].color = color;
        emit controlsChanged();
    }
    return bad || limitError;
}

bool OutputSeqEditor::CheckPhaseAngle(SeqGrid* grid, int row, int col, bool limitError)
{
    if (grid != &model.tblProgram)
        return false;
    if (row < 1 || row >= grid->rows() || col < 0 || col >= grid->cols())
        return limitError;
    const QString text = grid->text(row, col).trimmed();
    if (!SeqNum::parse(text))
        return limitError;   // no angle entered yet
    // A number beyond 16 bits is no angle the controller can take either.
    const auto a = SeqNum::toInt16(text);
    // Whole degrees from 0 to 359 pass; 360 is marked, as it repeats 0.
    const bool bad = !a || *a < 0 || *a > 359;
    // Phase A keeps its colour when there is no session or the session lacks mHasPHAS1. A bad
    // angle there still counts in the returned flag.
    const bool greyA = row == 1 && !(mFrmKiv() && mFrmKiv()->mHasPHAS1);
    if (!greyA)
        grid->setForeColor(row, col, bad ? SeqGrid::Red : SeqGrid::Black);
    return bad || limitError;
}

// ---- the panel's limits against their source ---------------------------------------------

bool OutputSeqEditor::LimitsChanged(int mode) const
{
    if (!mAdjust)
        return false;
    const SeqSession* s = mFrmKiv();
    auto setup = [s](int k) { return s ? s->num[k] : QString(); };
    const SeqTestSequence* test = mFrmKivStudio ? mFrmKivStudio->mFrmTestSequence : nullptr;
    const bool testStep = model.TestStepMode();
    const SeqAdjust& a = *mAdjust;
    switch (mode) {
    case 1:
    case 6:
        // In test step mode the test sequence is the source and the ramp is left out. With no test
        // sequence there is nothing to compare, so nothing has changed.
        if (testStep)
            return test && (a.voltLimMinText() != test->VoltLimMin() || a.voltLimMaxText() != test->VoltLimMax());
        return a.voltLimMinText() != setup(9) || a.voltLimMaxText() != setup(10) || a.rampText() != setup(6);
    case 3:
        if (model.mMode == 2)
            return false;
        return a.rampText() != setup(6);
    case 4:
        if (testStep)
            return test && (a.freqLimMinText() != test->FreqLimMin() || a.freqLimMaxText() != test->FreqLimMax());
        return a.freqLimMinText() != setup(7) || a.freqLimMaxText() != setup(8) || a.rampText() != setup(6);
    default:
        return false;
    }
}

// The field number is also the index into the session's num: 6 is the ramp, 7 and 8 the frequency
// limits, 9 and 10 the volt limits, each minimum first.
bool OutputSeqEditor::LimitChanged(int field, bool againstSetup) const
{
    if (!mAdjust || field < 6 || field > 10)
        return false;
    const SeqSession* s = mFrmKiv();
    const QString setup = s ? s->num[field] : QString();
    const SeqAdjust& a = *mAdjust;
    // The ramp is compared with the session in each mode, before the test sequence comes into
    // play.
    if (field == 6)
        return a.rampText() != setup;
    const SeqTestSequence* test = mFrmKivStudio ? mFrmKivStudio->mFrmTestSequence : nullptr;
    // Falls back to the session's value when no test sequence is there, so the pointer is used
    // below only when it is set.
    const bool fromTest = !model.NormalMode() && !againstSetup && test;
    switch (field) {
    case 7:
        return a.freqLimMinText() != (fromTest ? test->FreqLimMin() : setup);
    case 8:
        return a.freqLimMaxText() != (fromTest ? test->FreqLimMax() : setup);
    case 9:
        return a.voltLimMinText() != (fromTest ? test->VoltLimMin() : setup);
    default:
        return a.voltLimMaxText() != (fromTest ? test->VoltLimMax() : setup);
    }
}

void OutputSeqEditor::SetupChanged(const QString& name, const QString& value, bool force)
{
    // In test step mode only the ramp and the transformer ratio follow the setup, unless the
    // caller forces the change.
    if (model.TestStepMode() && !force && name != QLatin1String("Volt Ramp") && name != QLatin1String("Xfmr Ratio"))
        return;
    // A window without a panel has no limits to take; it still redraws for
    // a new ratio.
    if (mAdjust)
        mAdjust->SetupChanged(name, value);
    if (SeqNum::parse(graphTag).value_or(0.0) != 0 && mWindowVisible)
        UpdateGraph();
}

void OutputSeqEditor::mFrmAdjust_AdjustChanged(const QString& field, const QString& data)
{
    (void)field;
    (void)data;
    if (mWindowVisible)
        UpdateGraph();
}

void OutputSeqEditor::mFrmAdjust_CheckBoxChanged(int phase, int mode, int state)
{
    (void)phase;
    SetPhaseLock(mode, state);
}

// The group is the column of the nominal table, except 6 and 7, which stand for the volts and
// waveforms of the segments.
void OutputSeqEditor::SetPhaseLock(int group, int state)
{
    SeqGrid* grid = &model.tblProgram;
    int col = group;
    if (group == 6 || group == 7) {
        grid = &model.tblSegments;
        col = group == 6 ? OutputSeqModel::colVoltsA : OutputSeqModel::colWaveA;
    }
    if (col < 0 || col >= grid->cols() || state < 1 || state > 2)
        return;
    // The header cell keeps the lock as 0 or 1 while the state counts from 1: state 2 stores 1 and
    // shows LINK2. LayoutTablesForForm builds the same picture name from the stored value.
    grid->setValue(0, col, state - 1);
    grid->setPicture(0, col, QStringLiteral("LINK%1").arg(state));
    // One lock covers the whole column, so if the panel shows this group, the boxes of all phases
    // are set alike.
    if (mAdjust && mAdjust->mode() == group)
        for (int i = 1; i < model.tblProgram.rows(); ++i)
            mAdjust->CheckBoxState(i, state);
}
