#pragma once

class KeyedStatusBar;
class QProgressBar;
class StatusPanel;
class frmKivStudio;

// The status panels of the test windows (the test sequence window and its
// operator prompt), in their order: the controller's eight indicators
// (CAPTURE, ERR, PON, SHUTDOWN, URQ, PROT, REM, PROG), then PROGRESS and
// STATUS, with the session window's images, so that relayed panels show
// their pictures.
void AddSequenceStatusPanels(KeyedStatusBar* bar);

// The status bar of a test window as the Studio relays to it: the panels
// above sized for the window (PROG and STATUS take the room left), the
// progress bar over PROGRESS, the progress layout hidden, the program
// panel "MANUAL MODE", and the Studio's indicators as they stand now.
// Returns the progress bar.
QProgressBar* BuildTestStatusBar(KeyedStatusBar* bar, frmKivStudio* studio);
// The Studio's indicators and program panel as they stand now; later
// changes come through the Studio's relays.
void MirrorStudioStatus(KeyedStatusBar* bar, frmKivStudio* studio);
// Switches between the indicators and the progress layout (PROGRESS with
// its bar, and STATUS); the bar starts again at its minimum. Switching back
// when the indicators show already does nothing. True when it switched.
bool ShowStatusProgressLayout(KeyedStatusBar* bar, QProgressBar* progress, bool show);
// A click on a test window's status panel: an indicator of the controller
// goes to the Studio's session window as a click on its own panel, CAPTURE
// shows that window's command capture; disabled panels and the others do
// nothing.
void ForwardStatusPanelClick(frmKivStudio* studio, StatusPanel* panel);
