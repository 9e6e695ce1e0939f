#pragma once

#include <QString>
#include <vector>

class ControllerEngine;

// The two status bars of the Studio's live view: the lamps, the executing
// program and the progress and message area (staStatus), and above it the
// summary of the controller's settings (staStatus1).
namespace StudioStatus {

struct PanelDef {
    const char* key;
    const char* text;     // initial text
    const char* toolTip;
    int widthTwips;       // 0: the panel takes the width left over
};

const std::vector<PanelDef>& statusPanels();   // CAPTURE ... STATUS
const std::vector<PanelDef>& summaryPanels();  // IDN ... AVR

// The panels that the busy look hides (the seven lamps and PROG).
const std::vector<QString>& idlePanelKeys();

// What a click on an enabled panel of staStatus does.
enum class PanelAction {
    Nothing,  // PROG, PROGRESS, STATUS, unknown keys
    Engine,   // the engine handles its own panel of that key
    Capture,  // the engine comes forward on its "Probe" page
};
PanelAction panelAction(const QString& key);

// A click on the session's lamp `key` (ERR, PON, SHUTDOWN, URQ, PROT, REM):
// the engine does the lamp's job, with the wait cursor while it talks to
// the controller; a lamp that is out does nothing. True when it went out.
bool ClickLitLamp(ControllerEngine& engine, const QString& key);

} // namespace StudioStatus
