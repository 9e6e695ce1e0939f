#pragma once

// What the status panels, the cursors and the owner learn when a row of the
// transient table becomes current: the counts and times of the event, the
// per-step changes of a segment, or the step of a segment.

#include <QString>
#include <array>

class TransientModel;

namespace Transient {

struct PanelReadout {
    bool visible = false;
    QString text;
    QString picture; // "DELTA" or empty
};

// The panels keyed "COUNT", "TIME", "F", "VA", "VB", "VC", in that order.
inline const std::array<const char*, 6>& panelKeys()
{
    static const std::array<const char*, 6> keys{"COUNT", "TIME", "F", "VA", "VB", "VC"};
    return keys;
}

struct RowReadout {
    bool valid = false;                 // false: the heading row or no row
    std::array<PanelReadout, 6> panels; // by panelKeys()
    double t = 0;                       // the selection's start time
    double left = 0;                    // cursor span
    double right = 0;
    int selected = 0;                   // the segment the row concerns, 0 for none
};

// The readout of model row `row` (the table's heading is row 0); dt is the
// plot's point spacing (the cursor before time 0 ends one point early).
RowReadout readoutFor(const TransientModel& model, int row, double dt);

} // namespace Transient
