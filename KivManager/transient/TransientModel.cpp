/*
 * Turns a program record and its segment records into a timeline of rows for the table and the
 * simulation. update() does the work in one pass: it carries time, frequency, volts and cycle
 * position from row to row, and fetches waveforms on the way to find their RMS and the peak volts.
 * mRows holds the calculated rows; mGrid holds the table's rows, which point back into mRows, with
 * step texts worked out on demand by cellText(). The query methods and the two notices describe
 * the last update().
 */
#include "TransientModel.h"

#include "Database.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "Timing.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

using namespace Transient;

namespace {

const QString kTimeFormat = QStringLiteral("0.0#####");
const QString kValueFormat = QStringLiteral("0.0##");

// A number as the table shows it: as a Single, with ".".
QString cellNumber(double value, const QString& pattern)
{
    // The detour through float drops digits a Single cannot hold, so values calculated in double
    // show like the stored ones.
    return KivText::formatInvariant(double(float(value)), pattern);
}

// A field of the current row as a number; nothing when it is missing, NULL
// or not a number (the value it feeds then stays as it was).
std::optional<double> number(const Recordset& rs, const char* field)
{
    try {
        const QVariant v = rs.value(QString::fromLatin1(field));
        if (v.isNull())
            return std::nullopt;
        // Numbers stored as text are read with "." as the decimal sign, whatever the locale of the
        // machine.
        if (v.typeId() == QMetaType::QString)
            return KivText::parseInvariant(v.toString());
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    } catch (const KivError&) {
        return std::nullopt;
    }
}

// Yields nothing when number() does, or when toInt16() gives no value for the number found.
std::optional<int> whole(const Recordset& rs, const char* field)
{
    if (auto d = number(rs, field))
        if (auto i = KivText::toInt16(*d))
            return int(*i);
    return std::nullopt;
}

// Leaves the target untouched when there is no value. This is how a missing field keeps a default
// or the value of the row before.
template <typename T, typename U>
void assign(T& target, const std::optional<U>& value)
{
    if (value)
        target = T(*value);
}

const char* const kVolt[3] = {"VOLT1", "VOLT2", "VOLT3"};
const char* const kWave[3] = {"WAVEFORM1", "WAVEFORM2", "WAVEFORM3"};
const char* const kVseg[3] = {"VSEG1", "VSEG2", "VSEG3"};
const char* const kWfseg[3] = {"WFSEG1", "WFSEG2", "WFSEG3"};

// The part of a cycle left after whole cycles are removed: 5.5 gives 0.5. Because of floor(), a
// negative value also lands in the range from 0 to 1: -0.25 gives 0.75.
double fraction(double v)
{
    return v - std::floor(v);
}

} // namespace

// The sine in slot 0 is made once here; clear() leaves that slot alone, so it stays ready as the
// substitute.
TransientModel::TransientModel()
{
    clear();
    setSine(0);
}

void TransientModel::clear()
{
    mForm = 0;
    mPhaseCount = 1;
    mPhaseAngle = {};
    mTransientType = None;
    mRows.clear();
    mEventCount = 0;
    mEventTime = 0;
    mLastSegment = 0;
    mTotalSteps = 0;
    mSteadyFrequency = 0;
    mPeakVolts = {};
    // Starts at 1 to keep the figures of the sine in slot 0.
    for (int s = 1; s <= kSlots; ++s)
        mWaveStats[size_t(s)] = {};
    // With these flags down, the next update() asks for its waveforms again, even those that the
    // previous one had loaded.
    mFetched = {};
    // Row 0 of the grid stands for the heading, so the grid is never empty and real rows start at
    // 1.
    mGrid.assign(1, GridRow{});
    mCurrentRow = 0;
    mZeroFrequency.clear();
}

// Writes a sine of amplitude 100 with 1024 samples to the cycle: at i = 256 the angle is a quarter
// turn and the value is 100. The figures are worked out here for slot 0 alone; fetch() does it for
// the other slots.
void TransientModel::setSine(int slot)
{
    auto& data = mWaveData[size_t(slot)];
    for (int i = 0; i < kSamples; ++i)
        data[size_t(i)] = float(100.0 * std::sin(i * 6.2831853 / 1024.0));
    if (slot == 0) {
        WaveformStats st;
        double sum = 0;
        for (float v : data) {
            st.Max = std::max(st.Max, v);
            st.Min = std::min(st.Min, v);
            sum += double(v) * v;
        }
        st.Rms = float(std::sqrt(sum / kSamples));
        mWaveStats[0] = st;
    }
}

// Forgets which waveforms were already reported, so that takeMissingNotice() can name them again.
// clear() does not do this, so the record outlives an update().
void TransientModel::ClearWaves()
{
    mWaveMissing.clear();
}

// Loads one waveform into its slot, or the sine if it can't be used, and works out its figures. In
// mWaveMissing, 1 means still to be reported and 2 means already reported. Waveform 1 is never
// recorded as missing.
void TransientModel::fetch(int waveform)
{
    const int slot = slotOf(waveform);
    if (slot == 0) {
        // A number the cache has no place for: the sine stands in.
        if (waveform != 1 && mWaveMissing[waveform] != 2)
            mWaveMissing[waveform] = 1;
        return;
    }
    QList<float> wf;
    // The callback may be unset; the list then stays empty and the sine is used.
    if (getWaveform)
        wf = getWaveform(owner.bank, waveform);
    mLastBank = owner.bank;
    auto& data = mWaveData[size_t(slot)];
    // Extra samples are ignored, but a single infinite or NaN sample rejects the waveform, as it
    // would spoil the RMS and the peaks.
    bool usable = wf.size() >= kSamples;
    for (int i = 0; usable && i < kSamples; ++i)
        usable = std::isfinite(wf[i]);
    if (!usable) {
        // Missing, short or unreadable: a sine takes its place.
        if (waveform != 1 && mWaveMissing[waveform] != 2)
            mWaveMissing[waveform] = 1;
        setSine(slot);
    } else {
        for (int i = 0; i < kSamples; ++i)
            data[size_t(i)] = wf[i];
    }
    // The figures come from what is now in the slot, so they fit the substituted sine as well.
    WaveformStats st;
    double sum = 0;
    for (float v : data) {
        if (v > st.Max)
            st.Max = v;
        if (v < st.Min)
            st.Min = v;
        sum += double(v) * v;
    }
    st.Rms = float(std::sqrt(sum / kSamples));
    mWaveStats[size_t(slot)] = st;
    // Also set after a substitution, so that the callback is not asked again for every step of the
    // pass.
    mFetched[size_t(slot)] = true;
}

// Makes sure the waveforms of a row are loaded and raises the peak volts of each phase where the
// given volts call for it. update() runs it once per step, after the row's waveforms are set.
void TransientModel::waveformStep(TransientRow& row, const std::array<float, 3>& volts)
{
    for (int p = 0; p < mPhaseCount; ++p) {
        // WaveSlot holds a waveform number, not a slot; slotOf() finds its place in the cache.
        const int w = row.WaveSlot[size_t(p)];
        if (!mFetched[size_t(slotOf(w))] || slotOf(w) == 0)
            fetch(w);
        // With automatic RMS a waveform is scaled by its own RMS. Otherwise the first row's
        // waveform sets the scale, so a segment with another shape keeps the gain of the steady
        // state.
        const int r = mAutoRms ? w : (mRows.empty() ? w : mRows.front().WaveSlot[size_t(p)]);
        const float rms = mWaveStats[size_t(slotOf(r))].Rms;
        // A flat waveform has an RMS of 0 and can't be scaled; skipping it avoids a division by
        // zero.
        if (rms == 0)
            continue;
        // Gives the volts that a sample of 100 stands for: 120 V with a sine of RMS 70.71 gives
        // about 169.7 V.
        const float v = volts[size_t(p)] * 100.0f / rms;
        if (v > mPeakVolts[size_t(p)])
            mPeakVolts[size_t(p)] = v;
    }
}

// Rebuilds everything from the database and returns false when the program can't be read or does
// not exist; the rows are then empty. A segment number, if given, chooses the current row. The
// owner settings have to be in place beforehand, since bank, model, firmware and RMS mode are read
// during the pass.
bool TransientModel::update(Database& db, int programNo, std::optional<int> segmentNo)
{
    clear();
    mProgram = programNo;

    // The program's row.
    Recordset prog;
    try {
        prog = db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), programNo));
    } catch (const KivError&) {
        return false;
    }
    if (!prog.isOpen() || prog.eof())
        return false;

    mForm = 0;
    assign(mForm, whole(prog, "FORM"));
    assign(mPhaseAngle[1], number(prog, "PHAS2"));
    assign(mPhaseAngle[2], number(prog, "PHAS3"));
    // In mode 1 the program's own AUTORMS field decides, and a missing field counts as off; in
    // other modes the setting of the owner applies.
    if (owner.transRmsMode == 1)
        mAutoRms = whole(prog, "AUTORMS").value_or(0) == 1;
    else
        mAutoRms = owner.autoRmsChecked;
    const std::optional<double> freq = number(prog, "FREQ");
    std::array<std::optional<double>, 3> volt;
    std::array<std::optional<int>, 3> wave;
    for (int p = 0; p < 3; ++p) {
        volt[size_t(p)] = number(prog, kVolt[p]);
        wave[size_t(p)] = whole(prog, kWave[p]);
    }
    assign(mSteadyFrequency, freq);
    assign(mEventCount, whole(prog, "EVENTS"));

    // The segments, in SEG order. A file without segments shows the program
    // without transient.
    Recordset seg;
    try {
        if (db.tableExists(QStringLiteral("Segment")))
            seg = db.openRecordset(Query(QStringLiteral("Segment"))
                                       .where(QStringLiteral("Program"), programNo)
                                       .orderBy(QStringLiteral("SEG")));
    } catch (const KivError&) {
        seg = Recordset();
    }
    const bool hasSegments = seg.isOpen() && !seg.eof();
    // Segments count only if the first one is number 1; otherwise the type stays None and the
    // segment records are not used. The TSEG of this first segment decides for the whole program:
    // zero or missing means one cycle per segment, anything else means timed segments.
    if (hasSegments && whole(seg, "SEG") == 1)
        mTransientType = number(seg, "TSEG").value_or(0) == 0 ? Cycle : Time;

    mPhaseCount = mForm == 3 ? 3 : 1;

    // The simulation state of the pass.
    double elapsed = 0;
    // Frequency and volts hold what the output has reached at the end of the row before. The cycle
    // position is a fraction: 0.25 is a quarter of the way through the waveform.
    float currentFrequency = 0;
    std::array<float, 3> currentVolts{};
    double cyclePosition = 0;
    const bool extendedQuery = ControllerCapabilities::of(owner.model, owner.firmware, {}).extendedQuery;

    // Adds a calculated row and its table row and links the two by index. GridRow is read before
    // the push, so it is the index that the new table row is about to get.
    auto newRow = [this](int kind) -> TransientRow& {
        TransientRow row;
        row.Kind = kind;
        row.GridRow = int(mGrid.size());
        mRows.push_back(row);
        GridRow g;
        g.kind = kind;
        g.record = int(mRows.size()) - 1;
        mGrid.push_back(g);
        return mRows.back();
    };
    // A missing value leaves its cell blank, and columns that the table does not have are skipped.
    auto setVoltCells = [this](GridRow& g, const std::array<std::optional<double>, 3>& v) {
        for (int p = 0; p < 3 && 4 + p < columnCount(); ++p)
            if (v[size_t(p)])
                g.cells[size_t(4 + p)] = cellNumber(*v[size_t(p)], kValueFormat);
    };

    int kind = SteadyBefore;
    // Each turn adds one row and then picks the kind of the next. A timed transient runs steady
    // state, event, segments, cycle reset, steady state; a cycle-based one has no reset; without a
    // transient there are just the two steady states.
    while (true) {
        TransientRow& row = newRow(kind);
        GridRow& g = mGrid.back();
        const size_t index = mRows.size() - 1;
        switch (kind) {
        case SteadyBefore:
        case SteadyAfter: {
            assign(currentFrequency, freq);
            for (int p = 0; p < 3; ++p)
                assign(currentVolts[size_t(p)], volt[size_t(p)]);
            row.StartTime = elapsed;
            row.Frequency = currentFrequency;
            row.Volts = currentVolts;
            for (int p = 0; p < 3; ++p)
                assign(row.WaveSlot[size_t(p)], wave[size_t(p)]);
            row.StepCount = 1;
            // The closing steady state has no end. The opening one shows no start time in the
            // table.
            if (kind == SteadyAfter)
                row.StepTime = kForever;
            g.cells[0] = QStringLiteral("Steady State");
            if (kind == SteadyAfter)
                g.cells[1] = cellNumber(elapsed, kTimeFormat);
            if (freq)
                g.cells[3] = cellNumber(*freq, kValueFormat);
            setVoltCells(g, volt);
            // Written as a negated comparison so that NaN is caught as well as zero. The closing
            // steady state has the same frequency and is not listed twice.
            if (kind == SteadyBefore && !(currentFrequency > 0))
                mZeroFrequency << QStringLiteral("Steady State");
            waveformStep(row, currentVolts);
            break;
        }
        case Event:
            // The event row is a heading for the segments; its duration is known only after the
            // loop and is filled in there.
            g.cells[0] = QStringLiteral("Transient Event");
            g.cells[1] = cellNumber(elapsed, kTimeFormat);
            break;
        case Segment: {
            // The row begins with the values reached by the previous row; a cycle-based segment
            // replaces them below, a timed one ramps away from them.
            row.StartTime = elapsed;
            row.Frequency = currentFrequency;
            row.Volts = currentVolts;
            const std::optional<int> segNo = whole(seg, "SEG");
            if (segNo) {
                mLastSegment = *segNo;
                row.SegmentNo = *segNo;
            }
            for (int p = 0; p < 3; ++p)
                assign(row.WaveSlot[size_t(p)], whole(seg, kWfseg[p]));
            const std::optional<double> fseg = number(seg, "FSEG");
            std::array<std::optional<double>, 3> vseg;
            for (int p = 0; p < 3; ++p)
                vseg[size_t(p)] = number(seg, kVseg[p]);
            g.cells[0] = QStringLiteral("Segment ") + (segNo ? QString::number(*segNo) : QString());
            g.cells[1] = cellNumber(elapsed, kTimeFormat);
            if (fseg)
                g.cells[3] = cellNumber(*fseg, kValueFormat);
            setVoltCells(g, vseg);
            // A segment without its own frequency or volts holds those already reached.
            const double fsegValue = fseg.value_or(currentFrequency);
            std::array<float, 3> vsegValue = currentVolts;
            for (int p = 0; p < 3; ++p)
                assign(vsegValue[size_t(p)], vseg[size_t(p)]);

            if (!(fsegValue > 0))
                mZeroFrequency << g.cells[0];
            double span = 0;
            // A cycle-based segment lasts one period at its own frequency and takes its values at
            // once, without a ramp: at 50 Hz it takes 0.02 s.
            if (mTransientType == Cycle) {
                row.StepCount = 1;
                // A frequency of 0 Hz has no period: the row takes no time.
                if (fsegValue > 0)
                    span = 1.0 / fsegValue;
                row.StepTime = span;
                currentFrequency = float(fsegValue);
                currentVolts = vsegValue;
                row.Frequency = currentFrequency;
                row.Volts = currentVolts;
                g.cells[2] = cellNumber(span, kTimeFormat);
            } else {
                const std::optional<double> tseg = number(seg, "TSEG");
                float d = float(tseg.value_or(0));
                if (tseg)
                    g.cells[2] = cellNumber(d, kTimeFormat);
                // Without a positive time the span stays 0 and the segment does not move the clock
                // on.
                if (d > 0) {
                    std::int16_t n = 0;
                    std::int32_t interval = 0;
                    QuantizeTimeBase(d, n, interval);
                    // Five significant digits, as the controller keeps it.
                    span = QString::number(double(d), 'e', 4).toDouble();
                    // The limit matters because StepCycles is written once per step, by index.
                    row.StepCount = std::clamp<int>(n, 0, kMaxSteps);
                    // The interval counts tenths of a millisecond: 5 means steps of 0.0005 s.
                    row.StepTime = interval * 0.0001;
                }
                // The exact comparison works because span was read back from five-digit text:
                // "2.0000e-04" gives the same double as the literal. Such a first segment takes
                // its values at once instead of ramping, if the controller has the extended query
                // feature.
                const bool jump = extendedQuery && row.SegmentNo == 1 && span == 0.0002;
                if (jump) {
                    currentFrequency = float(fsegValue);
                    currentVolts = vsegValue;
                    row.Frequency = currentFrequency;
                    row.Volts = currentVolts;
                } else {
                    // The first step sits at the old value and the last at the new one, so n steps
                    // have n - 1 increments: from 100 V to 120 V in 5 steps is 5 V each, giving
                    // 100, 105, 110, 115, 120. A single step has no increment, which also avoids
                    // dividing by zero.
                    if (row.StepCount > 1) {
                        row.FrequencyStep = float((fsegValue - currentFrequency) / (row.StepCount - 1));
                        for (int p = 0; p < 3; ++p)
                            row.VoltsStep[size_t(p)] =
                                float((double(vsegValue[size_t(p)]) - currentVolts[size_t(p)]) / (row.StepCount - 1));
                    }
                    // The peak counts with the higher of the two ends.
                    for (int p = 0; p < 3; ++p)
                        currentVolts[size_t(p)] = std::max(currentVolts[size_t(p)], vsegValue[size_t(p)]);
                }
            }
            // The steps.
            const float f0 = currentFrequency;
            // The table rows added here can move the contents of mGrid, so g must not be used from
            // this point on. With a step count of 0, neither steps nor waveforms are handled.
            for (int k = 0; k < row.StepCount; ++k) {
                row.StepCycles[size_t(k)] = float(cyclePosition);
                // A cycle-based segment has no step rows in the table and adds nothing to the
                // total.
                if (mTransientType == Time) {
                    ++mTotalSteps;
                    GridRow step;
                    step.kind = Step;
                    step.record = int(index);
                    step.step = k + 1;
                    mGrid.push_back(step);
                }
                waveformStep(mRows[index], currentVolts);
                // Moves on by the cycles that fit into the step: 60 Hz for 0.005 s is 0.3 of a
                // cycle. Whole cycles are dropped.
                cyclePosition = fraction(cyclePosition + double(currentFrequency) * row.StepTime);
                currentFrequency += row.FrequencyStep;
            }
            TransientRow& done = mRows[index];
            elapsed += span;
            // The segment's exact end values replace the running ones, so rounding in the
            // frequency increments and the raised peak volts do not reach the next row.
            currentFrequency = float(fsegValue);
            currentVolts = vsegValue;
            if (mTransientType == Time && done.StepCount > 0) {
                // For the next row the position is worked out afresh from the mean frequency over
                // the whole time: 0.1 s from 50 to 60 Hz, starting at 0, makes 5.5 cycles and
                // leaves 0.5. The segment record must still be the current one here.
                const double tseg = double(float(number(seg, "TSEG").value_or(0)));
                cyclePosition = fraction(double(float(tseg * (double(f0) + (fsegValue - double(f0)) / 2.0) +
                                                      double(done.StepCycles[0]))));
            }
            break;
        }
        // Lets a cycle that was cut off by the last segment run to its end before the steady state
        // returns. At position 0.25 and 50 Hz the remaining 0.75 of a cycle takes 0.015 s; at
        // position 0 the row takes no time.
        case CycleReset: {
            row.StartTime = elapsed;
            row.Frequency = currentFrequency;
            row.Volts = currentVolts;
            // The row always follows a segment, so index - 1 exists, and its waveforms are the
            // ones to finish.
            row.WaveSlot = mRows[index - 1].WaveSlot;
            row.StepCount = 1;
            cyclePosition = fraction(cyclePosition);
            double reset = 0;
            if (cyclePosition != 0) {
                row.StepCycles[0] = float(cyclePosition);
                if (currentFrequency > 0)
                    reset = (1.0 - cyclePosition) / currentFrequency;
                else
                    mZeroFrequency << QStringLiteral("Cycle Reset");
            }
            g.cells[0] = QStringLiteral("Cycle Reset");
            g.cells[1] = cellNumber(elapsed, kTimeFormat);
            g.cells[2] = cellNumber(reset, kTimeFormat);
            g.cells[3] = cellNumber(currentFrequency, kValueFormat);
            for (int p = 0; p < 3 && 4 + p < columnCount(); ++p)
                g.cells[size_t(4 + p)] = cellNumber(currentVolts[size_t(p)], kValueFormat);
            row.StepTime = reset;
            elapsed += reset;
            break;
        }
        default:
            break;
        }

        // The next row.
        if (kind == SteadyAfter)
            break;
        if (kind == SteadyBefore) {
            kind = mTransientType == None ? SteadyAfter : Event;
        } else if (kind == Event) {
            kind = Segment;
        } else if (kind == Segment) {
            // The record moves only after the segment's row is complete. While there are more
            // records the kind stays Segment.
            seg.moveNext();
            if (seg.eof())
                kind = mTransientType == Cycle ? SteadyAfter : CycleReset;
        } else if (kind == CycleReset) {
            kind = SteadyAfter;
        }
    }

    // Includes the cycle reset, since that row has already been added to the elapsed time.
    mEventTime = float(elapsed);
    // The event row's duration (the closing steady state's, without a transient).
    if (mGrid.size() > 2)
        mGrid[2].cells[2] = cellNumber(mEventTime, kTimeFormat);

    // Row 1 is the opening steady state, and it stays current when no segment has the number asked
    // for.
    mCurrentRow = 1;
    if (segmentNo)
        for (const TransientRow& r : mRows)
            if (r.Kind == Segment && r.SegmentNo == *segmentNo) {
                mCurrentRow = r.GridRow;
                break;
            }

    // The summary. The event time keeps the locale's decimal sign.
    QString values;
    // Five values follow the heading line of the tag, in its order. An event count of 0 is written
    // as "Infinite".
    if (mTransientType == None) {
        values = QStringLiteral("None,0,0,0,0");
    } else {
        values = mTransientType == Cycle ? QStringLiteral("Cycle,") : QStringLiteral("Time,");
        values += mEventCount == 0 ? QStringLiteral("Infinite,") : QString::number(mEventCount) + u',';
        values += KivText::formatLocale(double(mEventTime), kTimeFormat, QLocale()) + u',';
        values += QString::number(mLastSegment) + u',' + QString::number(mTotalSteps);
    }
    mTag = caption + QStringLiteral("\r\n\r\nTransient Type, Events, Event Time, Segments, Total Steps\r\n") + values;
    return true;
}

// Names the waveforms not yet reported and marks them as reported, so each comes up once until
// ClearWaves(). Returns an empty text when there is nothing new. The program and bank named are
// those of the latest pass.
QString TransientModel::takeMissingNotice()
{
    QStringList list;
    for (auto& [w, state] : mWaveMissing)
        if (state == 1) {
            list << QString::number(w);
            state = 2;
        }
    if (list.isEmpty())
        return QString();
    const bool one = list.size() == 1;
    QString text = (one ? QStringLiteral("Waveform ") : QStringLiteral("Waveforms ")) + list.join(u',');
    if (mLastBank > 1)
        text += QStringLiteral(" in Bank ") + QString::number(mLastBank);
    text += QStringLiteral(" used by Program ") + QString::number(mProgram);
    text += one ? QStringLiteral(" is ") : QStringLiteral(" are ");
    text += QStringLiteral("not loaded. A sine wave will be substituted.\r\n"
                           "You can click on the \"Waveforms\" tab to view and load waveforms.");
    return text;
}

// Hands over the list and empties it. Unlike the missing waveforms, rows at 0 Hz are collected
// anew by each update(), so the notice returns with the next one.
QString TransientModel::takeZeroFrequencyNotice()
{
    if (mZeroFrequency.isEmpty())
        return QString();
    const QString text = QStringLiteral("Program ") + QString::number(mProgram) +
                         QStringLiteral(" runs at 0 Hz in ") + mZeroFrequency.join(QStringLiteral(", ")) +
                         QStringLiteral(". A frequency of 0 Hz has no cycle: the simulation holds the waveform still there, and a "
                                        "cycle-based segment at 0 Hz takes no time.");
    mZeroFrequency.clear();
    return text;
}

QString TransientModel::headerText(int column) const
{
    switch (column) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Elapsed");
    case 2:
        return QStringLiteral("Duration");
    case 3:
        return QStringLiteral("Freq");
    case 4:
        return mForm == 1 ? QStringLiteral("V1") : mForm == 2 ? QStringLiteral("Vab") : QStringLiteral("Va");
    case 5:
        return QStringLiteral("Vb");
    case 6:
        return QStringLiteral("Vc");
    default:
        return QString();
    }
}

// Gives 0 for the heading and for rows outside the grid. Methods that first test the kind can
// therefore index mGrid without a range check of their own.
int TransientModel::rowKind(int row) const
{
    return row >= 1 && row < rowCount() ? mGrid[size_t(row)].kind : 0;
}

int TransientModel::stepRecord(int row) const
{
    return rowKind(row) == Step ? mGrid[size_t(row)].record : -1;
}

int TransientModel::stepNumber(int row) const
{
    return rowKind(row) == Step ? mGrid[size_t(row)].step : 0;
}

// Step rows store no text; their values come from the segment's start values plus k increments.
// Step 3 of a segment that starts at 0.5 s with steps of 0.1 s shows 0.7 as its elapsed time.
QString TransientModel::cellText(int row, int column) const
{
    if (row == 0)
        return headerText(column);
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QString();
    const GridRow& g = mGrid[size_t(row)];
    if (g.kind != Step)
        return g.cells[size_t(column)];
    const TransientRow& r = mRows[size_t(g.record)];
    const int k = g.step - 1;
    switch (column) {
    case 0:
        return QStringLiteral("Step ") + QString::number(g.step);
    case 1:
        return cellNumber(r.StartTime + k * r.StepTime, kTimeFormat);
    case 2:
        return cellNumber(r.StepTime, kTimeFormat);
    case 3:
        return cellNumber(double(r.Frequency) + k * double(r.FrequencyStep), kValueFormat);
    default: {
        const size_t p = size_t(column - 4);
        return cellNumber(double(r.Volts[p]) + k * double(r.VoltsStep[p]), kValueFormat);
    }
    }
}

QString TransientModel::pictureKey(int row) const
{
    switch (rowKind(row)) {
    case SteadyBefore:
    case SteadyAfter:
        return QStringLiteral("STEADY_STATE");
    case Event:
        return QStringLiteral("EVENT");
    case Segment:
        return mTransientType == Cycle ? QStringLiteral("SEG") : QStringLiteral("SEG_STEPS");
    case CycleReset:
        return QStringLiteral("CYC_RST");
    case Step: {
        const GridRow& g = mGrid[size_t(row)];
        // The last step of a segment gets the closing branch, the others the continuing one.
        return g.step == mRows[size_t(g.record)].StepCount ? QStringLiteral("RIGHT") : QStringLiteral("BOTH");
    }
    default:
        return QString();
    }
}

// Reads the number after the last blank of the first cell: "Segment 3" gives 3 and "Step 12" gives
// 12. "Steady State" and "Cycle Reset" give 0 because their last word is not a number. Changing
// those texts changes this result.
int TransientModel::rowNumber(int row) const
{
    const QString text = cellText(row, 0);
    const int blank = text.lastIndexOf(u' ');
    if (blank < 0)
        return 0;
    return text.mid(blank + 1).toInt();
}

int TransientModel::headerSegment(int topRow) const
{
    // Only step rows name their segment; on the segment's own row the number is already in sight.
    if (rowKind(topRow) != Step)
        return 0;
    return mRows[size_t(mGrid[size_t(topRow)].record)].SegmentNo;
}

// The whole table as comma-separated text, heading first. This makes the text of every step row,
// so the cost grows with the number of steps.
QStringList TransientModel::gridLines() const
{
    QStringList lines;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columnCount(); ++c)
            cells << cellText(r, c);
        lines << cells.join(u',');
    }
    return lines;
}
