/*
 * Turns the model's rows into plotted points, and works out the axis limit, time steps and cursor
 * spans around them. simulate finds the row that holds the start time, then walks forward with
 * three running values: the row, the step within it and the offset in seconds since that step
 * began. Each point takes a sample from the waveform cache and scales it to the step's volts.
 * selectAt finds rows by the same end-time test, so a click and the curve agree on where a row
 * ends. The model is read and not changed.
 */
#include "TransientPlot.h"

#include "NumberText.h"
#include "TransientModel.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

namespace Transient {

namespace {

// Whole part, rounding down like Int.
double intPart(double v)
{
    return std::floor(v);
}

// 15 significant digits, as a Double's text keeps them.
double round15(double v)
{
    if (v == 0 || !std::isfinite(v))
        return v;
    // Dropping the digits past the 15th removes binary noise: 0.30000000000000004 becomes 0.3, so
    // a start of 0.3 differs from it by 0 and not by a tiny negative amount.
    return QString::number(v, 'g', 15).toDouble();
}

} // namespace

double voltsAxisLimit(double peak)
{
    double p = peak;
    double m = 1;
    // A peak of 170 is divided twice to 1.7 with m = 100, giving 200. 600 goes down to 0.6 with m
    // = 1000, giving 1000. Peaks of 1 or less, 0 included, give 1.
    while (p > 5) {
        p /= 10;
        m *= 10;
    }
    if (p <= 1)
        return m;
    if (p <= 2)
        return 2 * m;
    return 5 * m;
}

double stepTimeSpan(double value, int direction)
{
    if (!(value > 0) || !std::isfinite(value))
        return value;
    // One-digit mantissa with two decimals.
    int exponent = int(std::floor(std::log10(value)));
    double mantissa = KivText::roundHalfEvenTo(value / std::pow(10.0, exponent), 2);
    // Rounding can lift 9.996 to 10, which has to become 1 with the next exponent for the choices
    // below to hold.
    if (mantissa >= 10) {
        mantissa /= 10;
        ++exponent;
    }
    const double scale = std::pow(10.0, exponent);
    double result;
    // 0.05 has mantissa 5 and exponent -2: down gives 0.02, up gives 0.1. A value between the
    // series steps also moves: 0.3 goes down to 0.1 or up to 0.5.
    if (direction < 0)
        result = mantissa >= 5 ? 2 : mantissa >= 2 ? 1 : 0.5;
    else
        result = mantissa >= 5 ? 10 : mantissa >= 2 ? 5 : 2;
    // Written back as its decimal text, so 0.1 stays 0.1.
    return QString::number(result * scale, 'g', 12).toDouble();
}

double stepTimeStart(double start, double width, int direction)
{
    const double q = width / 4;
    const double next = direction < 0 ? start - q : start + q;
    // The test is strict so that the start can leave 0 again: with width 1, a start of 0.3 moved
    // down gives 0.05 and lands on 0, while 0 moved up gives 0.25 and stays there.
    return std::abs(next) < q ? 0.0 : next;
}

Selection selectAt(const TransientModel& m, double x, double dt)
{
    Selection s;
    if (x < 0) {
        s.found = true;
        s.left = -kCursorFar;
        s.right = -dt;
        s.gridRow = 1;
        return s;
    }
    for (int i = 1; i <= m.lastRow(); ++i) {
        const TransientRow& r = m.mRows[size_t(i)];
        // A row's end is exclusive, so a time on a boundary belongs to the row that follows.
        if (!(r.endTime() > x))
            continue;
        s.found = true;
        if (r.Kind == Segment && m.mTransientType == Time && r.StepTime > 0) {
            // With StartTime 0 and StepTime 0.1, x = 0.25 gives step 2, the span 0.2 to 0.3 and
            // the third table row below the segment's own. The clamp catches a quotient that
            // rounds up to StepCount.
            const int step = std::clamp(int(intPart((x - r.StartTime) / r.StepTime)), 0, std::max(0, r.StepCount - 1));
            s.left = r.StartTime + step * r.StepTime;
            s.right = s.left + r.StepTime;
            s.gridRow = r.GridRow + 1 + step;
        } else {
            s.left = r.StartTime;
            s.right = s.left + r.StepTime;
            s.gridRow = r.GridRow;
        }
        return s;
    }
    return s;
}

Plot simulate(const TransientModel& m, double start, double width, bool lineToLine)
{
    Plot plot;
    plot.start = start;
    if (m.mForm == 0 || m.mRows.empty())
        return plot;
    const int last = m.lastRow();
    const int phases = m.mPhaseCount;
    // Phase shifts as fractions of a cycle: an angle of 120 degrees gives 0.667, which delays that
    // phase by a third of a cycle.
    const std::array<double, 3> phaseOffset{0.0, 1.0 - m.mPhaseAngle[1] / 360.0, 1.0 - m.mPhaseAngle[2] / 360.0};

    // The first row.
    int row = 0;
    int step = 0;
    double offset = 0;
    if (start >= 0) {
        for (int i = 1; i <= last; ++i) {
            const TransientRow& r = m.mRows[size_t(i)];
            if (!(r.endTime() > start))
                continue;
            row = i;
            if (m.mTransientType == Cycle || r.Kind != Segment || !(r.StepTime > 0)) {
                step = 0;
                offset = 0;
            } else {
                const double s = round15(r.StartTime);
                step = std::max(0, int(intPart((start - s) / r.StepTime)));
                offset = start - s - step * r.StepTime;
            }
            break;
        }
    }

    const double dt = width / kMaxPoints;
    plot.dt = dt;
    for (auto& a : plot.points)
        a.reserve(kMaxPoints);
    plot.period.reserve(kMaxPoints);
    int n = 0;
    bool envelope = false;
    bool entry = true;
    // Each pass of the loop enters a row or advances a stepped segment; the
    // cap keeps a damaged model from spinning.
    for (int guard = 0; row <= last && n < kMaxPoints && guard < 1000000; ++guard) {
        const TransientRow& r = m.mRows[size_t(row)];
        if (entry) {
            switch (r.Kind) {
            case SteadyBefore:
                offset = start;
                step = 0;
                break;
            case Event:
                // The event row yields no points; the offset carries over unchanged to the row
                // after it.
                ++row;
                entry = false;
                continue;
            case CycleReset:
                step = 0;
                break;
            case SteadyAfter:
                offset = start > r.StartTime ? start - r.StartTime : 0;
                step = 0;
                break;
            default:
                break;
            }
        }
        entry = true;
        if (r.Kind == Segment || r.Kind == CycleReset) {
            if (m.mTransientType != Time) {
                // A row shorter than the offset left over is passed without a point, and its
                // length is taken off so that later rows keep their place in time.
                if (offset >= r.StepTime) {
                    offset -= r.StepTime;
                    ++row;
                    step = 0;
                    continue;
                }
            } else {
                const double q = r.StepTime > 0 ? offset / r.StepTime : 0;
                int k = (r.StepTime == 0 || q >= 32000) ? 32000 : int(intPart(q));
                // Moves over the whole steps the offset covers, up to the steps left: offset 0.25
                // with StepTime 0.1 at step 3 gives step 5 and offset 0.05. If the segment runs
                // out, the rest of the offset goes on to the next row.
                k = std::min(k, r.StepCount - step);
                k = std::max(k, 0);
                offset -= k * r.StepTime;
                step += k;
            }
            if (step >= r.StepCount) {
                ++row;
                step = 0;
                continue;
            }
            // Holds for the row that contains the start; rows reached later begin after it and
            // keep their carried offset.
            if (step == 0 && start > r.StartTime)
                offset = start - r.StartTime;
        }

        // The step's values.
        const int s = std::clamp(step, 0, kMaxSteps - 1);
        const double f = double(r.Frequency) + step * double(r.FrequencyStep);
        std::array<double, 3> volts{};
        for (int p = 0; p < phases; ++p)
            volts[size_t(p)] = double(r.Volts[size_t(p)]) + step * double(r.VoltsStep[size_t(p)]);
        // A frequency of 0 has no cycle: the waveform stands still.
        const bool periodic = f > 0 && std::isfinite(f);
        const double period = periodic ? 1.0 / f : 0;
        // At 60 Hz a width of 4 s has 4.17 points per cycle and draws samples; a width of 5 s has
        // 3.33 and draws the envelope. The plot's flag ends up as that of the last step drawn.
        envelope = periodic && intPart(period / dt) < 4;

        do {
            for (int p = 0; p < phases; ++p) {
                const double cycles = double(r.StepCycles[size_t(s)]) + phaseOffset[size_t(p)];
                const double c = periodic ? (cycles * period + offset) / period : cycles;
                // Before time 0 the offset is negative, and rounding down keeps the fraction
                // within the cycle: -0.25 gives 0.75.
                const double frac = c - intPart(c);
                const int i = std::clamp(int(KivText::roundHalfEven(frac * 1023)), 0, kSamples - 1);
                const int w = TransientModel::slotOf(r.WaveSlot[size_t(p)]);
                // With auto RMS each waveform is scaled by its own RMS, so it reaches the
                // programmed volts. Otherwise the first row's waveform sets the scale, and one
                // with half its RMS shows at half the volts.
                const int rmsSlot =
                    TransientModel::slotOf(m.mAutoRms ? r.WaveSlot[size_t(p)] : m.mRows.front().WaveSlot[size_t(p)]);
                const WaveformStats& st = m.mWaveStats[size_t(w)];
                double x;
                if (envelope)
                    x = (n % 2 == 0) ? st.Max : st.Min;
                else
                    x = m.mWaveData[size_t(w)][size_t(i)];
                const double rms = m.mWaveStats[size_t(rmsSlot)].Rms;
                plot.points[size_t(p)].push_back(rms != 0 ? float(volts[size_t(p)] * x / rms) : 0.0f);
            }
            plot.period.push_back(float(period));
            offset += dt;
            ++n;
        } while (n < kMaxPoints && offset < r.StepTime);
        if (n >= kMaxPoints)
            break;

        if (r.Kind != Segment) {
            ++row;
            step = 0;
        } else if (m.mTransientType == Cycle) {
            offset -= r.StepTime;
            ++row;
            step = 0;
        } else {
            entry = false; // the same segment again, from its next step
        }
    }

    if (n == 0)
        return plot;
    plot.phases = phases;
    plot.envelope = envelope;
    plot.lineToLine = lineToLine && phases >= 2;
    double peak = std::max({m.mPeakVolts[0], m.mPeakVolts[1], m.mPeakVolts[2]});
    // Two phases can peak with opposite signs, so the sum of their peaks bounds the difference:
    // 170 and 170 give 340 and an axis limit of 500.
    if (plot.lineToLine)
        peak = std::max({m.mPeakVolts[0] + m.mPeakVolts[1], m.mPeakVolts[2] + m.mPeakVolts[1],
                         m.mPeakVolts[2] + m.mPeakVolts[0]});
    plot.voltsLimit = voltsAxisLimit(peak);
    if (plot.lineToLine) {
        auto& a = plot.points[0];
        auto& b = plot.points[1];
        auto& c = plot.points[2];
        for (size_t i = 0; i < a.size(); ++i) {
            // Phase A is overwritten first, but C-A still needs its old value.
            const float oldA = a[i];
            a[i] = a[i] - b[i];
            b[i] = b[i] - c[i];
            c[i] = c[i] - oldA;
        }
    }
    return plot;
}

} // namespace Transient
