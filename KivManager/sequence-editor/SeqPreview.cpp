/*
 * Turns the segment table into sampled curves and summary texts. BuildGraphPlots walks the
 * segments once in time order, runs the limit checks, fills mPlot and hands the arrays to the
 * graph model's plots. UpdateEventTime works out the event count and run time; the transient
 * warning in BuildGraphPlots reads that run time, so it must be up to date first.
 * InitGraphAnnotations hides what both show and cuts the segment table back to its headings. In
 * fast mode the checks and the warning still run, but the graph's plots are left alone.
 */
#include "SeqPreview.h"

#include "ControllerCapabilities.h"
#include "Identity.h"
#include "NumberText.h"
#include "SeqNumbers.h"

#include <algorithm>

namespace {

using C = OutputSeqModel;

} // namespace

SeqPreview::SeqPreview(OutputSeqModel& model, SeqGraphModel& graph) : m(model), g(graph)
{
    const char* const captions[] = {"Frequency", "Volt AB", "Volt B", "Volt C"};
    const QColor colors[] = {QColor(0, 0, 0), QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 220)};
    for (int i = 0; i < 4; ++i) {
        ckbWave[i].caption = QString::fromLatin1(captions[i]);
        ckbWave[i].color = colors[i];
    }
    for (auto& p : mPlot)
        p.assign(Samples, 0.0f);
}

double SeqPreview::nominalFrequency() const
{
    return SeqNum::parse(m.num[0].text).value_or(0.0);
}

double SeqPreview::nominalVolts(int phase) const
{
    return SeqNum::parse(m.tblProgram.text(phase, 1)).value_or(0.0);
}

float SeqPreview::RoundUpAxisLimit(float x)
{
    if (!(x > 1.0f))
        return 1.0f;
    // The limit is m * d, with d stepping 1, 2, 5 and m growing tenfold on each wrap: for 30 the
    // products run 1, 2, 5, 10, 20, 50, and 50 is returned.
    float m = 1, d = 1;
    // 1e38 is past every value a plot can hold; it ends the loop for inf.
    while (!(x <= m * d) && m < 1e37f) {
        if (d == 1) {
            d = 2;
        } else if (d == 2) {
            d = 5;
        } else {
            d = 1;
            m *= 10;
        }
    }
    return m * d;
}

void SeqPreview::UpdateEventTime()
{
    const float total = m.mTotalTime;
    eventTimeCaption = SeqNum::fmt(double(total), QStringLiteral("0.0###")) + QStringLiteral(" Sec/Event");
    SeqGraphModel::Annotation& summary = g.annotation(QStringLiteral("TotalTime"));
    summary.x = graphWidth - 50;

    const int mode = m.eventMode();
    if (mode == 0) {
        mEventCount = 1;
        mEventsTime = total;
        eventsCaption = QStringLiteral("1 Event");
    } else if (mode == 1) {
        mEventCount = 0;
        mEventsTime = 0;
        eventsCaption = QStringLiteral("Infinite Events");
    } else {
        // The count box holds 1 to 65535 once committed; a text that is no
        // number counts as the endless 0.
        const auto count = SeqNum::toInt32(m.num[2].text);
        mEventCount = count ? int(std::max<long>(0, *count)) : 0;
        mEventsTime = total * float(mEventCount);
        eventsCaption = m.num[2].text + QStringLiteral(" Events");
    }

    const int segs = m.NumSegs();
    QString s = QString::number(segs) + (segs == 1 ? QStringLiteral(" Seg") : QStringLiteral(" Segs"));
    // With 3 time-based segments of 2.5 s in total and 4 events, the line reads "(3 Segs + CR) x 4
    // Events = 10.0 Sec" where the locale uses a point; an endless run shows just "3 Segs + CR".
    if (mEventCount == 0) {
        if (m.mTimeBased)
            s += QStringLiteral(" + CR");
        summary.text = s;
    } else {
        if (m.mTimeBased)
            s = QStringLiteral("(") + s + QStringLiteral(" + CR)");
        summary.text = s + QStringLiteral(" x ") + QString::number(mEventCount) + QStringLiteral(" Event")
                       + (mEventCount > 1 ? QStringLiteral("s") : QString()) + QStringLiteral(" = ")
                       + KivText::formatLocale(double(mEventsTime), u"0.0###") + QStringLiteral(" Sec");
    }
    summary.visible = true;
}

bool SeqPreview::BuildGraphPlots(bool full, bool limitError)
{
    for (auto& p : mPlot)
        p.assign(Samples, 0.0f);
    const SeqGraphModel::Axis& time = g.axis(QStringLiteral("Time"));
    const double tMin = time.minimum;
    const float dt = float((time.maximum - time.minimum) / Samples);
    g.defaultXIncrement = dt;

    // p is the next sample to fill and is never set back, so each sample is written by one segment
    // at most and the segments must be in time order.
    int p = 0;
    float maxF = 0, maxV = 0;
    int shortSegs = 0;
    m.mWarnTransient = false;
    const int n = m.mSegmentRows;
    const int phases = m.mKivForm == 3 ? 3 : 1;
    const double nomF = nominalFrequency();
    // A time axis without width has no sample points.
    const bool sampling = !fastMode && dt > 0;
    SeqGrid& t = m.tblSegments;
    // Each segment cell is read once (and parsed only when it changed): the
    // frequency (its text), the phase volts, the duration and the start time
    // (the frequency column's value).
    struct Cells {
        double freq = 0, start = 0, duration = 0;
        std::array<double, 3> volts{};
    };
    const int lastRow = std::min(n + 1, t.rows() - 1);
    std::vector<Cells> cells(std::max(lastRow + 1, 0));
    for (int row = 2; row <= lastRow; ++row) {
        Cells& c = cells[row];
        c.freq = t.textNumber(row, C::colFreq).value_or(0.0);
        c.start = t.valueNumber(row, C::colFreq).value_or(0.0);
        c.duration = t.valueNumber(row, C::colDuration).value_or(0.0);
        for (int k = 0; k < phases; ++k)
            c.volts[k] = t.valueNumber(row, C::colVoltsA + k).value_or(0.0);
    }
    auto freqOf = [&](int row) { return cells[row].freq; };
    auto voltsOf = [&](int row, int k) { return cells[row].volts[k]; };
    std::array<double, 3> nominal{};
    for (int k = 0; k < phases; ++k)
        nominal[k] = nominalVolts(k + 1);
    // Passes the flag through each check in turn; a check that isn't set leaves it as it was.
    auto check = [&](const std::function<bool(SeqGrid*, int, int, bool)>& f, int row, int col) {
        if (f)
            limitError = f(&t, row, col, limitError);
    };

    // Index 0 and n + 1 aren't segments: they draw the nominal values before time 0 and after the
    // last segment. Segment idx sits in table row idx + 1, so the first is in row 2.
    for (int idx = 0; idx <= n + 1; ++idx) {
        const int row = idx + 1;
        const bool data = idx >= 1 && idx <= n && row < t.rows();
        double dur = 0;
        double fStart = nomF, fInc = 0;
        std::array<double, 3> vStart{}, vInc{};
        for (int k = 0; k < phases; ++k)
            vStart[k] = nominal[k];

        if (m.mTimeBased) {
            if (data) {
                dur = float(cells[row].duration);
                // Both sides are compared as float: the double 0.01 is slightly above 0.01f, so
                // without the narrowing a segment of exactly 0.01 s wouldn't count as short.
                if (float(dur) <= 0.01f && idx < n)
                    ++shortSegs;
                // A segment without duration draws nothing and is not checked.
                if (!(dur > 0))
                    continue;
                // A segment ramps from the previous row's values, or from nominal for the first. A
                // row of zero duration still counts as that previous row, so it makes a jump.
                const double prevF = idx == 1 ? nomF : freqOf(row - 1);
                fStart = prevF;
                // Change per sample, not per second: going from 50 to 60 Hz in 0.5 s with dt 0.01
                // gives 10 * 0.01 / 0.5 = 0.2 Hz a sample.
                fInc = (freqOf(row) - prevF) * dt / dur;
                if (full && idx < n)
                    check(checkFreq, row, C::colFreq);
                for (int k = 0; k < phases; ++k) {
                    const double prevV = idx == 1 ? nominal[k] : voltsOf(row - 1, k);
                    vStart[k] = prevV;
                    vInc[k] = (voltsOf(row, k) - prevV) * dt / dur;
                    if (full && idx < n)
                        check(checkVolts, row, C::colVoltsA + k);
                }
            }
        } else if (data) {
            const double f = freqOf(row);
            // A segment of 0 Hz or below has no period: it draws nothing.
            dur = f > 0 ? 1.0 / f : 0.0;
            // The increments stay 0 here, so a cycle-based segment holds its values for one
            // period, 0.02 s at 50 Hz.
            fStart = f;
            for (int k = 0; k < phases; ++k)
                vStart[k] = voltsOf(row, k);
            if (full) {
                check(checkFreq, row, C::colFreq);
                for (int k = 0; k < phases; ++k)
                    check(checkVolts, row, C::colVoltsA + k);
            }
        }

        // Placed after the checks, so fast mode still gets the limit flag and the short-segment
        // count.
        if (!sampling)
            continue;
        double end = 0, k = 0;
        if (data) {
            const double start = cells[row].start;
            end = start + dur;
            // Samples need not fall on a segment's start, so k begins as the distance from it in
            // samples: start 0.255, dt 0.01 and the next sample at 0.26 give k = 0.5, half a step
            // up the ramp.
            k = (tMin + p * double(dt) - start) / dt;
        } else if (idx > 0) {
            end = 1000000.0;
        }
        while (p < Samples && tMin + p * double(dt) < end) {
            const float f = float(fStart + k * fInc);
            mPlot[0][p] = f;
            maxF = std::max(maxF, f);
            for (int ph = 0; ph < phases; ++ph) {
                const float v = float(vStart[ph] + k * vInc[ph]);
                mPlot[1 + ph][p] = v;
                maxV = std::max(maxV, v);
            }
            k += 1;
            ++p;
        }
    }

    // Warning: a large-family controller before firmware 5.2 may not keep up
    // with a long or endless run of which half the segments last 0.01 s or less.
    const bool longRun = mEventsTime == 0 || mEventsTime > 5.0f;
    const ControllerCapabilities caps = ControllerCapabilities::of(controllerModel, firmwareRev, {});
    // The last row is left out of the short count, hence n - 1: with n = 5 and 2 short segments, 2
    // / 4 reaches the half. The n > 1 test comes first and keeps the divisor above 0.
    if (caps.largeFamily && longRun && m.mTimeBased && caps.transRmsMode != 1 && n > 1
        && double(shortSegs) / double(n - 1) >= 0.5)
        m.mWarnTransient = true;

    if (fastMode)
        return limitError;

    // Without full the Y axes keep their scale; with it, 120 V as the highest sample gives a limit
    // of 200.
    if (full) {
        SeqGraphModel::Axis& fa = g.axis(QStringLiteral("Freq"));
        fa.minimum = 0;
        fa.maximum = RoundUpAxisLimit(maxF);
        fa.visible = true;
        SeqGraphModel::Axis& va = g.axis(QStringLiteral("Volts"));
        va.minimum = 0;
        va.maximum = RoundUpAxisLimit(maxV);
        va.visible = true;
    }
    const int lastPlot = m.mKivForm == 3 ? 4 : 2;
    // Plot numbers start at 1: marker, frequency, then one or three phases, so plot k + 1 takes
    // mPlot[k - 1].
    for (int k = 0; k <= lastPlot; ++k) {
        SeqGraphModel::Plot& plot = g.plotCount() > k ? g.plot(k + 1) : g.addPlot();
        plot.firstX = tMin;
        plot.xIncrement = dt;
        if (k == 0) {
            plot.name = QStringLiteral("Marker");
            plot.color = markerColor;
            plot.yAxis.clear();
            plot.data.clear();
            continue;
        }
        TraceBox& box = ckbWave[k - 1];
        if (k == 1) {
            plot.yAxis = QStringLiteral("Freq");
        } else {
            plot.yAxis = QStringLiteral("Volts");
            box.caption = QStringLiteral("Volt ") + m.tblProgram.text(k - 1, 0);
        }
        plot.data = mPlot[k - 1];
        box.visible = true;
        plot.visible = box.checked;
        plot.color = box.color;
        plot.name = box.caption;
    }
    // An earlier three-phase build left 5 plots; the higher number goes first so that 4 still
    // names the same plot.
    if (g.plotCount() == 5 && m.mKivForm != 3) {
        g.removePlot(5);
        g.removePlot(4);
        ckbWave[2].visible = false;
        ckbWave[3].visible = false;
    }
    fra2Visible = true;
    g.changed();
    return limitError;
}

void SeqPreview::InitGraphAnnotations()
{
    // The rows and mSegmentRows are reset together, since the sampling loop takes its length from
    // mSegmentRows.
    m.tblSegments.setRows(C::FirstSegmentRow);
    m.mSegmentRows = 0;
    g.clearPlots();
    g.annotation(QStringLiteral("Cursor")).visible = false;
    g.annotation(QStringLiteral("Segment")).visible = false;
    for (const char* c : {"T", "T1", "T2"})
        g.cursor(QString::fromLatin1(c)).visible = false;
    for (const char* a : {"Time", "Freq", "Volts"})
        g.axis(QString::fromLatin1(a)).visible = false;
    for (TraceBox& box : ckbWave)
        box.visible = false;
    fra2Visible = false;
    fra1Visible = false;
    g.annotation(QStringLiteral("TotalTime")).visible = false;
    g.changed();
}
