#pragma once

#include <QRgb>
#include <QString>
#include <vector>

class ControllerEngine;
class QImage;
class ResultDocument;

// What the ZAD test engine drives. The ZAD window implements these over its
// widgets and its instruments; tests and benchmarks implement them with
// small fakes. The engine holds no widget.

// Check state of a step row (column 0 of the step grid).
enum class StepRowState : short {
    Unchecked = 1,     // the operator turned the step off: Skipped
    Checked = 2,       // runs
    NotApplicable = 3, // the controller lacks what the step tests
    AlwaysRun = 4,     // runs; cannot be turned off
};

// A step's result, as kept per step and shown in its row.
enum class ZadStepResult : short {
    None = 0,
    Error = 1,
    Passed = 2,
    Skipped = 3,
    Cancelled = 4,
    NoText = 5,
    OutOfTol = 6,
    NotApplicable = 7,
};

// The instruments, in the order their errors are checked.
enum class ZadInstrumentKind { Daq, Kiv, Hp, Load, KivOsc };

// The ZAD window as the engine sees it. Rows are step numbers (0 is the
// header row); columns 0 (number and check picture), 1 (step name) and
// 2 (status or result text and picture).
class ZadRunConsole {
public:
    virtual ~ZadRunConsole() = default;

    // ---- the operator's entries: 0 technician, 1 serial number,
    //      2 work order, 3 model
    virtual QString entryText(int index) const = 0;
    // Whether a model's record is selected (the model list chose one).
    virtual bool modelSelected() const = 0;
    // "Stop on Tol Error" is checked.
    virtual bool stopOnTolError() const = 0;

    // ---- the step grid
    virtual QString cellText(int row, int column) const = 0;
    virtual void setCellText(int row, int column, const QString& text) = 0;
    // The key of the cell's picture ("PASS", "FAIL", "WARN", "CANCEL",
    // "TOL", "INFO"); an empty key removes it.
    virtual QString cellPicture(int row, int column) const = 0;
    virtual void setCellPicture(int row, int column, const QString& key) = 0;
    virtual StepRowState CheckBoxState(int row) const = 0;
    virtual void CellCheckbox(StepRowState state, int row) = 0;
    virtual int currentRow() const = 0;
    // Makes row current and selects its columns first to last.
    virtual void selectRow(int row, int firstColumn, int lastColumn) = 0;
    virtual bool rowVisible(int row) const = 0;
    virtual void setTopRow(int row) = 0;
    virtual void setRedraw(bool on) = 0;
    // Highlight the selection always (true) or never (false).
    virtual void setHighlightAlways(bool on) = 0;

    // ---- status label and progress bar (0 to 100)
    virtual void setStatusText(const QString& text) = 0;
    virtual void setProgress(int value) = 0;

    // ---- window
    virtual QString caption() const = 0;
    virtual void setCaption(const QString& text) = 0;
    // Start, the work-order box and the technician box.
    virtual void setStartControlsEnabled(bool on) = 0;
    virtual void setBusyPointer(bool on) = 0;
    virtual void ShowAdjustPanel(bool show) = 0;
    // The elapsed-time timer; while on, each tick calls the engine's
    // tmrElapsed_Timer.
    virtual void setElapsedTimerEnabled(bool on) = 0;
    virtual void beep() = 0;
    // Lets pending window messages be processed (Cancel, the timer, the
    // instruments' events).
    virtual void pumpEvents() = 0;

    // ---- what the console holds for the steps
    // The controller engine of the unit under test, fetched each time.
    virtual ControllerEngine* mFrmKiv() = 0;
    // The last error an instrument reported ("" for none).
    virtual QString instrumentError(ZadInstrumentKind kind) const = 0;
    virtual void clearInstrumentError(ZadInstrumentKind kind) = 0;

    // ---- multimeter, phase and capture steps
    // Lets the multimeter's status messages into the status label (true)
    // or keeps them out.
    virtual void setShowHpStatus(bool show);
    // The window's graph of the phases; nullptr when it has none.
    virtual class ZadPhaseGraph* phaseGraph();
};

// ---- multimeter, phase and capture steps: the ZAD window's graph, axis
// "Sample", plots and cursors 1 to 3 (one per phase).
class ZadPhaseGraph {
public:
    virtual ~ZadPhaseGraph() = default;
    virtual void setSampleAxisMaximum(double maximum) = 0;
    // Plot p's points, at x = 0, 1, 2, ...
    virtual void setPlot(int plot, const std::vector<float>& y) = 0;
    virtual void setPlotVisible(int plot, bool visible) = 0;
    virtual QRgb plotColour(int plot) const = 0;
    // Cursor c placed at level y.
    virtual void setCursor(int cursor, double y) = 0;
    virtual void setCursorVisible(int cursor, bool visible) = 0;
    virtual QImage picture() const = 0;
};

// One result document window: the data document (".dat") or the report
// document (".rpt").
class ZadDocument {
public:
    virtual ~ZadDocument() = default;

    // What the writer appends to.
    virtual ResultDocument& content() = 0;

    // True when the document shows a result file that existed when it was
    // bound (opened for viewing).
    virtual bool PROTECT() const = 0;
    virtual QString mFileTitle() const = 0; // file name with extension
    virtual QString mFileName() const = 0;  // full path
    // Binds the document to folder/name plus its extension; loads the file
    // when it exists, else creates it.
    virtual void SetFile(const QString& folder, const QString& name) = 0;
    virtual void DetachFile() = 0;
    virtual void ClearResults() = 0;
    // Writes the document to its file (nothing when unbound). False with
    // the reason in *error when the file could not be written. The new file
    // replaces the old one only once it is whole; a durable save also waits
    // until it is on the disk (the save at the end of a run), a checkpoint
    // (after each step) does not.
    virtual bool SaveFile(QString* error, bool durable) = 0;
};

// Time for the run: a monotonic clock in seconds, and a short idle pause
// between the passes of a wait.
class ZadClock {
public:
    virtual ~ZadClock() = default;
    virtual double seconds() const = 0;
    virtual void pause(int milliseconds) = 0;
};

// A grid whose visible rows the writer puts into the documents (a settings
// table of the controller, the meter's table).
class ZadTable {
public:
    virtual ~ZadTable() = default;
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    virtual bool rowHidden(int row) const = 0;
    virtual QString cellText(int row, int column) const = 0;
};

// The instruments. Each step procedure drives them through these; the
// members each kind adds come with the steps that use them.
class ZadInstrument {
public:
    virtual ~ZadInstrument() = default;
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void ClearError() = 0;
    virtual QString mIdn() const = 0;
};
class ZadLoad : public ZadInstrument {
public:
    // ---- multimeter, phase and capture steps: the meter's routing
    // The panel's switches that route the multimeter.
    enum class MeterSwitch { Isolation, Chassis, Neutral, DcOffset };
    // Checks (on) or clears a switch, as the operator's click does.
    virtual void setMeterSwitch(MeterSwitch which, bool on);
    // "HP Phase:": list index p - 1 routes output phase p to the multimeter.
    virtual void setHpPhase(int index);
};
class ZadDigitizer : public ZadInstrument {
public:
    // ---- multimeter, phase and capture steps: the capture set-up
    // The set-up lists by list index: cboForm, cboSync, cboCapture,
    // cboVpk, cboApk.
    enum class SetupList { Form, Sync, Capture, Vpk, Apk };
    virtual void chooseSetupItem(SetupList list, int index);
    // Set-up entry txt(i) (0 frequency, 2 total samples, 3 interval,
    // 7 threshold) and its text.
    virtual void setSetupText(int entry, const QString& text);
    virtual QString setupText(int entry) const;
    virtual void setMaxHarmonic(int harmonic);
    // "Samples in Graph: n" after a capture.
    virtual QString samplesInGraph() const;
};
class ZadDigitizerMeter {
public:
    virtual ~ZadDigitizerMeter() = default;
    // ---- multimeter, phase and capture steps: the meter's views and readings
    virtual void mnuMeterVoltsAmps_Click();
    virtual void mnuMeterWave_Click();
    virtual void RefreshVoltsAmps();
    virtual void RefreshWaveforms();
    // gridVI's cell text (row 1 Vrms, row 11 Vthd; column p is phase p).
    virtual QString gridVI(int row, int column) const;
    // The captions of the angles of the last capture, lblVoltPhase(i) and
    // lblSync.
    virtual QString lblVoltPhase(int index) const;
    virtual QString lblSync() const;
    // The caption and the text colour of ckbVolts(i).
    virtual QString voltsCaption(int index) const;
    virtual QRgb voltsColour(int index) const;
    virtual void setTraceShown(bool amps, int index, bool shown);
    // The smallest and largest positive half-wave peak of a channel (1 to 3).
    virtual void GetMinMax(int channel, float& minPeak, float& maxPeak);
    // Cursors "Peak1" and "Peak2" shown at these levels in this colour.
    virtual void showPeakCursors(float peak1, float peak2, QRgb colour);
    // The graph's picture with the window at widthTwips x heightTwips.
    virtual QImage graphPicture(int widthTwips, int heightTwips);
};
class ZadMultimeter : public ZadInstrument {
public:
    // ---- multimeter, phase and capture steps: one reading
    // cboFunction's list index (0 DC volts, 1 AC volts, 6 frequency);
    // choosing it configures the meter.
    virtual void setFunction(int index) = 0;
    // One measurement; a failure is reported through the meter's error.
    virtual void cmdMeasure_Click() = 0;
    // The caption of the last reading, as the window shows it.
    virtual QString lblResult() const = 0;
};
class ZadOscillator : public ZadInstrument {
public:
    // ---- multimeter, phase and capture steps: the AUX and AM signal
    // Program table 3 (the per-phase values of the manual program): one
    // value for all phases of a column (linked) or one per phase.
    virtual void LinkColumn(int table, int column, bool linked);
    // Programs cell (row, column) of table 3: column 1 volts, 2 waveform.
    virtual void UpdateTableField(int table, int row, int column, const QString& value);
    // The frequency entry num(0): its text programs the frequency.
    virtual void setFrequencyText(const QString& text);
};

// Everything a run needs. The console must outlive the engine's run; the
// instrument pointers may be null until the steps that use them exist.
struct ZadWiring {
    ZadRunConsole* console = nullptr;
    ZadDocument* data = nullptr;
    ZadDocument* report = nullptr;
    ZadClock* clock = nullptr;
    ZadLoad* load = nullptr;
    ZadDigitizer* digitizer = nullptr;
    ZadDigitizerMeter* digitizerMeter = nullptr;
    ZadMultimeter* multimeter = nullptr;
    ZadOscillator* oscillator = nullptr;
};
