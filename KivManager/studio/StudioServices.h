#pragma once

// What the Studio uses of the windows it owns: the sequence browser, the
// waveform library, the test plan and test sequence windows, the test
// sequence's operator prompt and the adjust panel. Each is a small interface
// that the window implements; destroying the object unloads the window.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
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

// What the Studio asks of both test windows: a new document, a file chosen
// in a dialog, a file chosen in the Duva Reridav menu. Each shows its window
// in front when done and reports its own failures.
class StudioTestDocument : public StudioOwnedWindow {
public:
    virtual void mnuFileNew_Click() {}
    virtual void FileOpen(const QString& path) { (void)path; }
    virtual void OpenFile(const QString& path) { (void)path; }
};

// The test plan window (frmTestPlan).
class StudioTestPlan : public StudioTestDocument {
public:
    // Binds the window to the Studio's engine and test sequence window.
    virtual void Init() {}
};

// The test sequence window (frmTestSequence) and its operator prompt.
class StudioTestSequence : public StudioTestDocument {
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
    // A file of the test steps' folder: the type of the step whose program
    // it holds, with that step's CRC and comments; -1 (nothing set) when no
    // step of the open test sequence owns it.
    virtual int GetBrowserInfo(const QString& path, qint16& crc, QString& comment) const
    {
        (void)path, (void)crc, (void)comment;
        return -1;
    }
    // Opens the program of the step whose file of the test steps' folder
    // `path` is in the sequence editor, as a double click on the step does;
    // false when no step of the open test sequence owns the file.
    virtual bool OpenOutputSequence(const QString& path)
    {
        (void)path;
        return false;
    }
};

// A row of the waveform library as the Studio reads it when the user saves
// the waveform: its description, the CRC of its present samples (none once
// the row has been saved), its preview picture and its samples.
struct StudioWaveRow {
    QString title;
    QString source;
    QDateTime date;
    QString comments;
    std::optional<qint16> crc;
    QByteArray preview;
    std::vector<float> samples;
};

// Where the waveform library's frame goes (pixels): left and top as stored,
// none where the window keeps the place it is given; width and height.
struct LibraryPlacement {
    std::optional<int> left, top;
    int width = 0, height = 0;
};
// Places a window's frame so.
void ApplyLibraryPlacement(QWidget* window, const LibraryPlacement& placement);

// The waveform library (frmWaves). It raises its events by calling its
// Studio's handlers mFrmWaves_WaveformImported, mFrmWaves_WaveformSaved and
// mFrmWaves_WaveformUpdated.
class StudioWaveLibrary : public StudioOwnedWindow {
public:
    // The window when it has been made, without making it (a library may
    // make its window when it first shows).
    virtual QWidget* madeWindow() { return window(); }
    // The caption and the placement the window shows with, now or once made.
    virtual void setCaption(const QString& caption);
    virtual void setPlacement(const LibraryPlacement& placement) { ApplyLibraryPlacement(window(), placement); }
    // The placement given to a window not made yet (none once it is made).
    virtual std::optional<LibraryPlacement> placementNotShown() const { return std::nullopt; }
    // Row n as it stands, none when the library has no such row.
    virtual std::optional<StudioWaveRow> waveRow(int n) const { (void)n; return std::nullopt; }
    // Empties the CRC column of row n (its waveform has been recorded).
    virtual void clearRowCrc(int n) { (void)n; }
    // The split ratio of its list and graph as the library keeps it (the
    // tag of its splitter label, with the locale's decimal sign).
    virtual QString splitterTag() const = 0;
    virtual void setSplitterTag(const QString& tag) = 0;
    // Prepares one row per waveform of the engine and selects row n.
    virtual void InitWaves(int n) { (void)n; }
    // Fills row n from the reference record rs stands on.
    virtual void ReadWaveInfoDB(Database& db, Recordset& rs, int n) { (void)db, (void)rs, (void)n; }
    // The same with the record's samples, which the caller has read.
    virtual void ReadWaveInfoDB(Database& db, Recordset& rs, int n, const std::vector<float>& samples)
    {
        (void)samples;
        ReadWaveInfoDB(db, rs, n);
    }
    // A small picture of the curve as the bytes of a BMP file.
    virtual QByteArray CreatePreview(const std::vector<float>& samples) = 0;
    // Works out every waveform's highest voltage again for the live panel's
    // form and coupling.
    virtual void CalcMaxVrmsAll() {}
    // The RMS factor of waveform n (its samples' shape), none while the
    // library holds no samples for it.
    virtual std::optional<float> rmsFactor(int n) const { (void)n; return std::nullopt; }
    // The CRC of the controller's waveform n as the library's row n lists
    // it; none while the row is not filled.
    virtual std::optional<qint16> waveformCrc(int n) const { (void)n; return std::nullopt; }
};

// The adjust panel (frmAdjust) as the Studio hosts it. The panel reads the
// Studio's public members it needs (mFrmKiv, mKivForm, mCoupling, Frequency,
// UpdateNow, HilightControl, tblProgram, cboWave) and reports back through
// frmKivStudio's handlers mFrmAdjust_CheckBoxChanged, mFrmAdjust_AdjustChanged
// and mFrmAdjust_PhaseChanged.
class StudioAdjustPanel : public StudioStatusRelay {
public:
    // The panel's window (for placement and bringing it forward), or nullptr.
    virtual QWidget* window() { return nullptr; }
    // Opens the panel beside a point of the owner (twips): vertically centred
    // on centreY, 75 twips right of rightX; mode 1 volts, 3 phase, 4 frequency.
    virtual void ShowAdjust(double centreY, double rightX, int mode, bool force, int index)
    {
        (void)centreY, (void)rightX, (void)mode, (void)force, (void)index;
    }
    // Redraws the panel in `mode` (0: its present mode); a hidden panel stays as it is.
    virtual void RefreshControls(int mode, bool force, int index) { (void)mode, (void)force, (void)index; }
    // The mode it shows: 1 volts, 3 phase, 4 frequency, 0 none.
    virtual int mode() const { return 0; }
    // A limit or the ramp as the controller now holds it ("Volt Lim Min",
    // "Volt Lim Max", "Freq Lim Min", "Freq Lim Max", "Volt Ramp"); no message.
    virtual void SetupChanged(const QString& name, const QString& value) { (void)name, (void)value; }
    // The phase check box of a row (grid link state 1 or 2).
    virtual void setCheckBoxState(int row, int state) { (void)row, (void)state; }
    // One flash tick of the panel's own changed limits.
    virtual void FlashChanges(bool flashPhase) { (void)flashPhase; }
    // Whether a frequency limit differs from the controller's (the Studio's
    // Frequency frame flashes for it too).
    virtual bool frequencyLimitChanged() const { return false; }
    // The changed limits and ramp as a control set (":VOLT:LIM:MAX,250.00;..."),
    // "" when none changed; their flags are cleared.
    virtual QString GetAdjustParams() { return QString(); }
};
