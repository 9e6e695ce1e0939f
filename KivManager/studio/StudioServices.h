#pragma once

// What the Studio uses of the windows it owns: the sequence browser, the
// waveform library, the test plan and the test sequence windows. Each is a
// small interface that the window implements; destroying the object unloads
// the window.

#include <QString>

class QWidget;

// A window the Studio owns and asks before it closes.
class StudioOwnedWindow {
public:
    virtual ~StudioOwnedWindow() = default;
    // The window itself (placement, bringing it forward); may be null for a
    // window that shows nothing.
    virtual QWidget* window() = 0;
    // The owner's close request (unloadMode -1) or the user's own (0); the
    // window sets *cancel to stay open.
    virtual void Form_QueryUnload(bool* cancel, int unloadMode) = 0;
};

// The sequence browser (frmOutputSeqBrowser).
class StudioBrowser : public StudioOwnedWindow {};

// The test plan window (frmTestPlan).
class StudioTestPlan : public StudioOwnedWindow {};

// The test sequence window (frmTestSequence).
class StudioTestSequence : public StudioOwnedWindow {};

// The waveform library (frmWaves).
class StudioWaveLibrary : public StudioOwnedWindow {
public:
    // The split ratio of its list and graph as the library keeps it (the
    // tag of its splitter label, with the locale's decimal sign).
    virtual QString splitterTag() const = 0;
};
