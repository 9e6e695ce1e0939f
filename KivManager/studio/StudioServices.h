#pragma once

// What the Studio uses of the windows it owns: the sequence browser, the
// waveform library, the test plan and test sequence windows, the test
// sequence's operator prompt and the adjust panel. Each is a small interface
// that the window implements; destroying the object unloads the window.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

class Database;
class Recordset;

class QWidget;
class StatusPanel;

// The status relay set: how the Studio passes on what its engine reports.
// Each member does nothing unless the window shows it.
class StudioStatusRelay {
public:
    virtual ~StudioStatusRelay() = default;
    virtual void progress(int percent) { (void)percent; }
    virtual void StatusMessage(const QString& status) { (void)status; }
    virtual void EnableControls(bool enable) { (void)enable; }
    virtual void ButtonStatus(int item, bool value) { (void)item, (void)value; }
    virtual void StatusEvent(StatusPanel* panel) { (void)panel; }
    // The text and picture of the window's "PROG" panel.
    virtual void setProgPanel(const QString& text, const QString& picture) { (void)text, (void)picture; }
};

// A window the Studio owns and asks before it closes.
class StudioOwnedWindow : public StudioStatusRelay {
public:
    // The window itself (placement, bringing it forward); may be null for a
    // window that shows nothing.
    virtual QWidget* window() = 0;
    // The owner's close request (unloadMode -1) or the user's own (0); the
    // window sets *cancel to stay open.
    virtual void Form_QueryUnload(bool* cancel, int unloadMode) = 0;
};

// The sequence browser (frmOutputSeqBrowser) and its sequence editor.
class StudioBrowser : public StudioOwnedWindow {
public:
    // Marks the executing program and writes the browser's "PROG" panel:
    // "Manual Mode" for 0, "Program n" (and " - " and its file) for a stored
    // program, "Not Executing" for a negative number.
    virtual void setExecutingProgram(int prog) = 0;
    virtual QString progPanelText() const = 0;
    virtual QString progPanelPicture() const = 0;
    virtual void SetupChanged(const QString& field, const QString& data) { (void)field, (void)data; }
    virtual void ProgramChanged(int prog) { (void)prog; }
    virtual void RefreshPrograms() {}
    // The end of a triggered transient, for the editor's run display.
    virtual void TransientDone() {}
};

// The test plan window (frmTestPlan).
class StudioTestPlan : public StudioOwnedWindow {
public:
    // Binds the window to the Studio's engine and test sequence window.
    virtual void Init() {}
};

// The test sequence window (frmTestSequence) and its operator prompt.
class StudioTestSequence : public StudioOwnedWindow {
public:
    // The running step failed (code 5) with the engine's error.
    virtual void RunError(int code, const QString& text, const QDateTime& dateTime)
    {
        (void)code, (void)text, (void)dateTime;
    }
    virtual void DataLog(int state, const QString& data, bool slow) { (void)state, (void)data, (void)slow; }
    // The operator prompt window, or nullptr.
    virtual StudioStatusRelay* userPrompt() { return nullptr; }
    // Binds the window to the Studio, its browser and its engine.
    virtual void Init() {}
};

// The waveform library (frmWaves).
class StudioWaveLibrary : public StudioOwnedWindow {
public:
    // The split ratio of its list and graph as the library keeps it (the
    // tag of its splitter label, with the locale's decimal sign).
    virtual QString splitterTag() const = 0;
    virtual void setSplitterTag(const QString& tag) = 0;
    // Prepares one row per waveform of the engine and selects row n.
    virtual void InitWaves(int n) { (void)n; }
    // Fills row n from the reference record rs stands on.
    virtual void ReadWaveInfoDB(Database& db, Recordset& rs, int n) { (void)db, (void)rs, (void)n; }
    // A small picture of the curve as the bytes of a BMP file.
    virtual QByteArray CreatePreview(const std::vector<float>& samples) = 0;
};

// The adjust panel (frmAdjust), as far as the relays reach it.
class StudioAdjustPanel : public StudioStatusRelay {};
