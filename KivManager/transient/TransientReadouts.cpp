/*
 * Translates a table row into panel texts, a cursor span and a segment number. readoutFor branches
 * on the row's kind, looks up the matching record in the model and fills the panels through show;
 * panels it leaves alone stay invisible. The result is built afresh on each call, so nothing
 * carries over from the row selected before.
 */
#include "TransientReadouts.h"

#include "NumberText.h"
#include "TransientModel.h"
#include "TransientPlot.h"

namespace Transient {

namespace {

// These values index RowReadout::panels, so their order has to match panelKeys().
enum Panel { COUNT, TIME, F, VA, VB, VC };

QString number(double v)
{
    // Going through float drops digits that a per-step value, stored as float, never held.
    return KivText::formatInvariant(double(float(v)), u"0.0#####");
}

void show(RowReadout& r, Panel p, const QString& text, const QString& picture = QString())
{
    r.panels[size_t(p)] = PanelReadout{true, text, picture};
}

} // namespace

RowReadout readoutFor(const TransientModel& m, int row, double dt)
{
    RowReadout r;
    const int kind = m.rowKind(row);
    if (kind == 0 || m.mRows.empty())
        return r;
    r.valid = true;
    const int last = m.lastRow();
    const QString segments = m.mLastSegment == 1 ? QStringLiteral("1 Segment")
                                                 : QString::number(m.mLastSegment) + QStringLiteral(" Segments");
    switch (kind) {
    case SteadyBefore:
        r.t = 0;
        r.left = -kCursorFar;
        // The same span that selectAt gives for a time before 0, so a click on the plot and a
        // table selection place the cursors alike.
        r.right = -dt;
        break;
    case SteadyAfter:
        r.t = m.mRows[size_t(last)].StartTime;
        r.left = r.t;
        r.right = kCursorFar;
        break;
    case Event: {
        const QString events = m.mEventCount == 0   ? QStringLiteral("Infinite Events")
                               : m.mEventCount == 1 ? QStringLiteral("1 Event")
                                                    : QString::number(m.mEventCount) + QStringLiteral(" Events");
        show(r, TIME, events);
        show(r, F, number(m.mEventTime) + QStringLiteral(" Sec/Event"));
        r.t = 0;
        r.left = 0;
        // The span stops one point before the closing steady state: an event time of 2 s with dt
        // 0.002 ends at 1.998.
        r.right = double(m.mEventTime) - dt;
        show(r, COUNT, m.mTransientType == Cycle ? QStringLiteral("Cycle Based Transient")
                                                 : QStringLiteral("Time Based Transient"));
        show(r, VA, segments);
        if (m.mTransientType == Time)
            show(r, VB, QString::number(m.mTotalSteps) + QStringLiteral(" Total Steps"));
        break;
    }
    case Segment:
    case CycleReset: {
        int index = -1;
        if (kind == Segment) {
            r.selected = m.rowNumber(row);
            // Records 0 and 1 are the opening steady state and the event, so segment 3 is record
            // 4.
            index = r.selected + 1;
        } else {
            // The reset has no segment number of its own, so it reports the last segment, and its
            // record is the one after it. With three segments the search stops at record 4, giving
            // segment 3 and record 5.
            for (int i = last; i >= 0; --i)
                if (m.mRows[size_t(i)].Kind == Segment) {
                    r.selected = i - 1;
                    index = i + 1;
                    break;
                }
        }
        // With no matching record the readout stays valid, but its panels are hidden and its span
        // is 0.
        if (index < 0 || index > last)
            return r;
        const TransientRow& rec = m.mRows[size_t(index)];
        r.t = rec.StartTime;
        r.left = r.t;
        r.right = rec.endTime();
        show(r, COUNT, m.cellText(row, 0).trimmed());
        // Cycle-based rows have no steps to describe, so the per-step changes below are left out.
        if (m.mTransientType == Cycle) {
            show(r, TIME, QStringLiteral("1 Cycle"));
            break;
        }
        show(r, TIME, rec.StepCount == 1 ? QStringLiteral("1 Step") : QString::number(rec.StepCount) + " Steps");
        show(r, F, QStringLiteral("F=") + number(rec.FrequencyStep), QStringLiteral("DELTA"));
        const QString delta = QStringLiteral("DELTA");
        if (m.mForm == 3) {
            show(r, VA, QStringLiteral("Va=") + number(rec.VoltsStep[0]), delta);
            show(r, VB, QStringLiteral("Vb=") + number(rec.VoltsStep[1]), delta);
            show(r, VC, QStringLiteral("Vc=") + number(rec.VoltsStep[2]), delta);
        } else {
            show(r, VA, (m.mForm == 2 ? QStringLiteral("Vab=") : QStringLiteral("V1=")) + number(rec.VoltsStep[0]),
                 delta);
        }
        break;
    }
    case Step: {
        const int k = m.stepNumber(row);
        show(r, TIME, QStringLiteral("Step ") + QString::number(k));
        const int record = m.stepRecord(row);
        const TransientRow& rec = m.mRows[size_t(record)];
        r.selected = rec.SegmentNo;
        show(r, COUNT, QStringLiteral("Segment ") + QString::number(rec.SegmentNo));
        // Step numbers count from 1: a segment starting at 0.5 s with 0.1 s steps has its step 3
        // from 0.7 to 0.8.
        r.t = rec.StartTime + (k - 1) * rec.StepTime;
        r.left = r.t;
        r.right = r.left + rec.StepTime;
        break;
    }
    default:
        break;
    }
    return r;
}

} // namespace Transient
