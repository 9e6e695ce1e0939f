// The preview graph's popup menu, zoom, pan, time cursor and the markers of
// the selected segments.

#include "OutputSeqEditor.h"

#include "AppSettings.h"
#include "NumberText.h"
#include "ProgramValues.h"
#include "SeqNumbers.h"

#include <algorithm>
#include <utility>

namespace {

// Rows above this one are headers, so a segRow below it means that no segment is selected.
constexpr int kFirstSeg = OutputSeqModel::FirstSegmentRow;

} // namespace

// The three mode items work as a radio group, and the first one found checked decides. With none
// checked, or an item missing from the menu, the mode falls back to select, so callers need no
// error case.
int OutputSeqEditor::graphMode() const
{
    for (int id : {idSelect, idPan, idZoom})
        if (const SeqMenuItem* item = const_cast<OutputSeqEditor*>(this)->menuItem(id); item && item->checked)
            return id;
    return idSelect;
}

bool OutputSeqEditor::cursorOn() const
{
    const SeqMenuItem* item = const_cast<OutputSeqEditor*>(this)->menuItem(idCursor);
    return item && item->checked;
}

// Signals only on a real change, since this can run for each pointer movement. A busy state counts
// like leaving the graph: the custom pointer is dropped until a later call finds the pointer
// inside and idle.
void OutputSeqEditor::UpdatePointer(const PointerState& state)
{
    if (!state.busy && state.insideGraph) {
        bool changed = !mPointerCustom;
        if (graphMode() == idZoom) {
            const QString picture = state.shift ? QStringLiteral("ZOOM_DN") : QStringLiteral("ZOOM_UP");
            // The exchange stores the new picture and hands back the old one for the comparison.
            // The |= has no short circuit, so the picture is stored even when changed is already
            // true.
            changed |= std::exchange(mPointerPicture, picture) != picture;
        }
        mPointerCustom = true;
        if (changed)
            emit pointerChanged();
    } else if (mPointerCustom) {
        mPointerCustom = false;
        emit pointerChanged();
    }
}

void OutputSeqEditor::graphMenuCommand(int id)
{
    switch (id) {
    case idDefault:
        ResetGraphView();
        // Row 0 is a header, so the ShowSegmentMarkers call below takes its hide path and removes
        // the markers of the former selection.
        segRow = segRowSel = 0;
        segCol = 0;
        emit currentCellChanged(&model.tblSegments, 0, 0);
        ShowSegmentMarkers();
        break;
    case idCursor: {
        SeqMenuItem* item = menuItem(idCursor);
        item->checked = !item->checked;
        SaveSetting(SettingsSection(), QStringLiteral("Output Sequence Cursor"),
                    item->checked ? QStringLiteral("1") : QStringLiteral("0"));
        // Switching off hides the line and its readout at once. Switching on shows nothing yet:
        // the cursor appears with the next pointer move or cursor step, which give it a position.
        if (!item->checked) {
            graph.cursor(QStringLiteral("T")).visible = false;
            graph.annotation(QStringLiteral("Cursor")).visible = false;
            graph.changed();
        }
        emit graphModeChanged();
        break;
    }
    case idSelect:
    case idPan:
    case idZoom:
        // Leaves exactly one of the three checked, which graphMode relies on because it stops at
        // the first checked item.
        for (int m : {idSelect, idPan, idZoom})
            menuItem(m)->checked = m == id;
        mPointerPicture = id == idSelect ? QStringLiteral("SELECT")
                        : id == idPan    ? QStringLiteral("HAND")
                                         : QStringLiteral("ZOOM_UP");
        emit graphModeChanged();
        emit pointerChanged();
        break;
    default:
        break;
    }
}

// Shared last step of zoom and pan, run after the time axis has its new range. The plots come
// first because the cursor readout takes its numbers from their samples.
void OutputSeqEditor::rebuildPlots()
{
    // Zoom and pan keep the Y axes and run no limit checks.
    preview.BuildGraphPlots(false, model.mLimitError);
    UpdateCursorReadout();
    // The band of the selected segments is sampled across the visible window, so it has to be
    // filled again for the new range.
    if (segRow >= kFirstSeg)
        ShowSegmentMarkers();
    graph.changed();
}

void OutputSeqEditor::ResetGraphView()
{
    SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    time.minimum = 0;
    time.maximum = model.mTotalTime;
    // The whole pass again, the limit checks with it.
    recompute();
}

void OutputSeqEditor::graphPlotPress(int button, bool shift, double t)
{
    if (button == Right)
        return;
    // Kept in each mode, since graphPlotMove measures a pan drag from this time.
    mPressTime = float(t);
    SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    const int mode = graphMode();
    if (mode == idZoom) {
        const double span = time.maximum - time.minimum;
        // Both branches centre the window on the clicked time. With 0 to 8 visible and a click at
        // 4, shift doubles the span to -4 to 12, and a plain click halves it to 2 to 6. The range
        // is not clamped, so it may begin below zero.
        if (shift) {
            time.minimum = t - span;
            time.maximum = time.minimum + 2 * span;
        } else {
            time.minimum = t - span / 4;
            time.maximum = time.minimum + span / 2;
        }
        rebuildPlots();
    } else if (mode == idSelect) {
        const SeqGrid& g = model.tblSegments;
        if (g.rows() <= kFirstSeg)
            return;
        // The last row is the answer for a click beyond the end of the sequence, where the loop
        // finds no match.
        int row = g.rows() - 1;
        for (int r = kFirstSeg; r < g.rows(); ++r) {
            // The value of the frequency column is the segment's start time; only its text is the
            // frequency. A click exactly on a boundary goes to the earlier segment: with lengths
            // of 2 and 3 seconds, t = 2 selects the first.
            const double start = SeqNum::parse(g.value(r, OutputSeqModel::colFreq)).value_or(0.0);
            if (t <= start + model.GetSegmentTime(r)) {
                row = r;
                break;
            }
        }
        segRow = segRowSel = row;
        emit currentCellChanged(&model.tblSegments, row, std::max(0, segCol));
        ShowSegmentMarkers();
    }
}

// Zooms about the middle of the window instead of a clicked time. From 2 to 6, zooming in gives 3
// to 5 and zooming out gives 0 to 8.
void OutputSeqEditor::graphZoom(bool out)
{
    if (model.mSegmentRows == 0)
        return;
    SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    const double span = time.maximum - time.minimum;
    const double middle = time.minimum + span / 2;
    if (out) {
        time.minimum = middle - span;
        time.maximum = time.minimum + 2 * span;
    } else {
        time.minimum = middle - span / 4;
        time.maximum = time.minimum + span / 2;
    }
    rebuildPlots();
}

// The step is a fraction of the visible span, so it looks the same at each zoom level: 0.25 moves
// 2 to 6 on to 3 to 7, and a negative value moves back.
void OutputSeqEditor::graphPan(double parts)
{
    if (model.mSegmentRows == 0)
        return;
    SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    const double shift = parts * (time.maximum - time.minimum);
    time.minimum += shift;
    time.maximum += shift;
    rebuildPlots();
}

void OutputSeqEditor::graphCursorStep(double parts)
{
    if (model.mSegmentRows == 0 || !cursorOn())
        return;
    const SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    SeqGraphModel::Cursor& c = graph.cursor(QStringLiteral("T"));
    const double span = time.maximum - time.minimum;
    // A hidden cursor, or one that zoom or pan left outside the window, starts again in the
    // middle. Otherwise it stops at the edges: at 9 in a window of 0 to 10, a step of 0.2 would
    // reach 11 and ends at 10.
    if (!c.visible || c.x < time.minimum || c.x > time.maximum)
        c.x = time.minimum + span / 2;
    else
        c.x = std::clamp(c.x + parts * span, time.minimum, time.maximum);
    c.visible = true;
    UpdateCursorReadout();
    graph.changed();
}

void OutputSeqEditor::graphPlotMove(int button, double t)
{
    if (model.mSegmentRows == 0)
        return;
    SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    // The time t was measured on the axis as it stood before the pan, so the old minimum is needed
    // to correct the cursor afterwards.
    const double m0 = time.minimum;
    if (button == Left && graphMode() == idPan) {
        const double span = time.maximum - time.minimum;
        // Brings the pressed time back under the pointer, which is why mPressTime stays valid for
        // the whole drag. Pressed at 4 and moved to 6 in a window of 0 to 10, the minimum becomes
        // -2.
        time.minimum = time.minimum - (t - mPressTime);
        time.maximum = time.minimum + span;
        rebuildPlots();
    }
    if (cursorOn()) {
        SeqGraphModel::Cursor& c = graph.cursor(QStringLiteral("T"));
        // Adds the shift of the axis: in the same example 6 + (-2 - 0) = 4, the time now under the
        // pointer. Without a pan the shift is zero.
        c.x = t + (time.minimum - m0);
        c.visible = true;
        UpdateCursorReadout();
        graph.changed();
    }
}

void OutputSeqEditor::graphPointerLeft()
{
    SeqGraphModel::Cursor& c = graph.cursor(QStringLiteral("T"));
    SeqGraphModel::Annotation& a = graph.annotation(QStringLiteral("Cursor"));
    if (!c.visible && !a.visible)
        return;
    c.visible = false;
    a.visible = false;
    graph.changed();
}

// Updates the annotation but does not announce it; the callers emit graph.changed themselves. When
// the cursor is hidden or outside the window, the former text stays as it is.
void OutputSeqEditor::UpdateCursorReadout()
{
    const SeqGraphModel::Cursor& c = graph.cursor(QStringLiteral("T"));
    const SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
    // The last test rejects an empty range, which would divide by zero in the index below.
    if (!c.visible || c.x < time.minimum || c.x > time.maximum || !(time.maximum > time.minimum))
        return;
    const int last = SeqPreview::Samples - 1;
    // Maps the window linearly onto the samples, so the left edge reads sample 0 and the right
    // edge the last one.
    const int i = std::clamp(int(SeqNum::roundEven(last * (c.x - time.minimum) / (time.maximum - time.minimum))), 0,
                             last);
    auto sample = [&](int plot) {
        const auto& p = preview.mPlot[size_t(plot)];
        // A plot shorter than the index, such as one not built yet, reads as 0.
        return size_t(i) < p.size() ? double(p[size_t(i)]) : 0.0;
    };
    QString text = QStringLiteral("Time=") + KivText::formatInvariant(c.x, u"0.0000") + QStringLiteral("Sec");
    const auto& box = preview.ckbWave;
    if (box[0].checked)
        text += QStringLiteral(", ") + KivText::formatInvariant(sample(0), u"0.00") + QStringLiteral("Hz");
    if (box[1].checked)
        text += QStringLiteral(", Volt ") + model.tblProgram.text(1, 0) + QStringLiteral("=")
                + KivText::formatInvariant(sample(1), u"0.00");
    if (model.mKivForm == 3) {
        if (box[2].checked && box[2].visible)
            text += QStringLiteral(", Volt B=") + KivText::formatInvariant(sample(2), u"0.00");
        if (box[3].checked && box[3].visible)
            text += QStringLiteral(", Volt C=") + KivText::formatInvariant(sample(3), u"0.00");
    }
    SeqGraphModel::Annotation& a = graph.annotation(QStringLiteral("Cursor"));
    a.text = text;
    a.visible = true;
}

void OutputSeqEditor::ShowSegmentMarkers()
{
    const SeqGrid& g = model.tblSegments;
    // A selection can run upwards as well as downwards, so the two ends are put in order first.
    const int r1 = std::min(segRow, segRowSel);
    const int r2 = std::max(segRow, segRowSel);
    auto hide = [this] {
        graph.cursor(QStringLiteral("T1")).visible = false;
        graph.cursor(QStringLiteral("T2")).visible = false;
        graph.annotation(QStringLiteral("Segment")).visible = false;
        if (graph.plotCount() > 0)
            graph.plot(1).visible = false;
        graph.changed();
    };
    // With two header rows, mSegmentRows + 1 is the last segment's row. A selection that touches a
    // header or reaches past the segments hides all markers.
    if (r1 < kFirstSeg || r2 > model.mSegmentRows + 1 || r2 >= g.rows())
        return hide();
    auto start = [&](int r) { return SeqNum::parse(g.value(r, OutputSeqModel::colFreq)).value_or(0.0); };
    const double t1 = start(r1);
    const double t2 = start(r2) + model.GetSegmentTime(r2);
    SeqGraphModel::Cursor& c1 = graph.cursor(QStringLiteral("T1"));
    c1.x = t1;
    c1.visible = true;
    SeqGraphModel::Cursor& c2 = graph.cursor(QStringLiteral("T2"));
    c2.x = t2;
    c2.visible = true;
    if (graph.plotCount() > 0) {
        SeqGraphModel::Plot& band = graph.plot(1);
        const SeqGraphModel::Axis& time = graph.axis(QStringLiteral("Time"));
        const double dt = graph.defaultXIncrement;
        band.data.assign(SeqPreview::Samples, -1e6f);
        for (int i = 0; i < SeqPreview::Samples; ++i) {
            const double x = time.minimum + i * dt;
            // The band includes its start and excludes its end, so a sample exactly at t2 already
            // belongs to the next segment.
            if (t1 <= x && x < t2)
                band.data[size_t(i)] = 1e6f;
        }
        band.firstX = time.minimum;
        band.xIncrement = dt;
        band.visible = true;
    }
    double sum = 0;
    for (int r = r1; r <= r2; ++r)
        sum += model.GetSegmentTime(r);
    auto F = [](double x) { return KivText::formatLocale(x, u"0.0#####"); };
    QString text = QStringLiteral("Seg ") + g.text(r1, 0);
    if (r2 != r1)
        text += QStringLiteral(" to ") + g.text(r2, 0);
    text += QStringLiteral(": ") + F(t1) + QStringLiteral(" - ") + F(t2) + QStringLiteral(" Sec (") + F(sum)
            + QStringLiteral(" Sec)");
    SeqGraphModel::Annotation& a = graph.annotation(QStringLiteral("Segment"));
    a.text = text;
    a.x = preview.graphWidth - 44;
    a.visible = true;
    graph.changed();
}
