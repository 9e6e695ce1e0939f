#pragma once

#include "ControllerIdentity.h"
#include "SetupMap.h"

#include <QString>
#include <QStringList>
#include <array>

class Recordset;
class SetupValues;

// The state of the Setup page's controls, as the page shows them: the Setup
// procedures work on this and the window applies it to its widgets.
struct NumState {
    QString text;
    bool enabled = true;
    bool visible = true;
};
struct CheckState {
    int value = 0;  // 0 clear, 1 checked
    bool enabled = true;
    bool visible = true;
};
struct ListState {
    QStringList items;
    int index = -1;  // -1 nothing selected
    bool enabled = true;
    bool visible = true;
    QString selectedText() const { return index >= 0 && index < items.size() ? items[index] : QString(); }
};
struct SetupControls {
    std::array<NumState, kNumCount> num;
    std::array<CheckState, kCkbCount> ckb;
    std::array<ListState, kCboCount> cbo;
    bool systemStateLabelVisible = true;  // lbl(42), beside cbo(8)
    bool frameVisible = true;             // the Setup frame fra(0)
};

// The controls as an engine's setup values show them; a list with no
// items of its own takes the design-time items of its control when
// `designItems`.
SetupControls SetupControlsOf(const SetupValues& values, bool designItems = false);

// What the Setup page depends on besides table Setup.
struct SetupContext {
    bool editable = false;   // the window may change settings
    bool outputOn = false;   // the output button
    bool lockOn = true;      // the lock button (off while local lockout is engaged)
};

// Loads the Setup row into the controls, applies the page's visible and
// enabled rules and returns the setup text (one "label: value" line per
// setting, each ending in CR LF). Every step stands alone: a missing, Null
// or unusable field leaves its control as it was, and its line is written
// from the control. `id.mHasMasterSlave` becomes false when the row holds no
// usable System State. A record set on no row reads nothing.
QString LoadSetupRecord(const Recordset& setup, ControllerIdentity& id, const SetupContext& ctx, SetupControls& c);

// The frequency-span count for a stored span on the small family: the span
// over 150, halved (each time rounded half to even) until it reaches 0.
// count - 1 is the item index of "150", "300", "600" or "1200": 0 selects
// nothing (75 Hz or less), above 4 leaves the selection as it was.
int FrequencySpanCount(double span);

// The time base a transient program shows for the TSEG of its first
// segment: true for time-based, false for segments of one cycle. A text that
// is no number raises KivError -13 (type mismatch).
bool TimeBasedSegment(const QString& tseg);
