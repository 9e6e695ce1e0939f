#pragma once

#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <vector>

class ControllerEngine;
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

    // ---- load steps: the current-limit pot adjustment
    // "Current Limit Pot" is checked.
    virtual bool currentLimitPot() const { return false; }
    // The captions of lblAdjust (the instruction) and lblResults (the
    // live readings) of the "Pot Adjustment" frame.
    virtual void setAdjustTexts(const QString& adjust, const QString& results)
    {
        (void)adjust;
        (void)results;
    }
    // The operator's OK (cmdOK clicked since ShowAdjustPanel).
    virtual bool operatorOk() const { return false; }

    // ---- multimeter, phase and capture steps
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
    // ---- connect state (step dispatch)
    // The instrument's connect button is on. An instrument that cannot say
    // counts as not connected, so nothing is set up on it.
    virtual bool mConnected() const { return false; }
};
class ZadLoad : public ZadInstrument {
public:
    // ---- load control (load actions)
    // Channels (banks) 0 to 2 are "Phase A" to "Phase C". Setting a value
    // runs the panel's own handling at once, as the operator's change would;
    // a value a control already holds runs nothing.
    // The contactor option: 0 "Off", 1 "1 Phase", 2 "2 Phase", 3 "3 Phase".
    virtual int contactor() const = 0;
    virtual void setContactor(int option) = 0;
    // Applies the selected contactor option again (resets the channels).
    virtual void optContactor_Click(int option) = 0;
    // The "Power" box of the resistor banks.
    virtual bool loadOnOff() const = 0;
    virtual void setLoadOnOff(bool on) = 0;
    // The range list of a channel: 0 "Low (125V)", 1 "High (250V)".
    virtual int range(int channel) const = 0;
    virtual void setRange(int channel, int index) = 0;
    // The volts across a channel.
    virtual double volts(int channel) const = 0;
    virtual void setVolts(int channel, double volts) = 0;
    // The amps box of a channel (its text only), and the operator leaving
    // it: the panel then chooses the channel's resistors.
    virtual QString ampsText(int channel) const = 0;
    virtual void setAmpsText(int channel, const QString& text) = 0;
    virtual void txtAmps_LostFocus(int channel) = 0;
    // The resistance the panel chose for a channel, in ohms (its text).
    virtual QString ohmsText(int channel) const = 0;
    // Relays k = 0 to 23: 8 per bank, 8b to 8b + 6 the resistors of weight
    // 1 to 64, 8b + 7 the bank's short.
    virtual bool resistor(int k) const = 0;
    virtual void setResistor(int k, bool on) = 0;
    // The three 40 uF capacitor banks.
    virtual bool capacitor(int i) const = 0;
    virtual void setCapacitor(int i, bool on) = 0;
    // The isolation, chassis, neutral and DC offset relays.
    virtual bool isolation() const = 0;
    virtual void setIsolation(bool on) = 0;
    virtual bool chassis() const = 0;
    virtual void setChassis(bool on) = 0;
    virtual bool neutral() const = 0;
    virtual void setNeutral(bool on) = 0;
    virtual bool dcOffset() const = 0;
    virtual void setDcOffset(bool on) = 0;
    // "Sense:" 0 "Load", 1 "Source"; "HP Phase:" p - 1 routes phase p to the
    // multimeter.
    virtual void setSense(int index) = 0;
    virtual void setHpPhase(int index) = 0;
    // The text of the load's set-up, for the report.
    virtual QString GetConfiguration() const = 0;
};
class ZadDigitizer : public ZadInstrument {
public:
    // ---- the run's standard capture settings (step dispatch)
    // Coupling "AC+DC", max harmonic 51, sync "CR", threshold "2",
    // capture by cycles, 800 V peak and 200 A peak ranges; on the meter the
    // waveform cursor display off, the sync trace hidden and the cursors
    // "ZC1", "ZC2", "Peak1" and "Peak2" off; in this order, each through
    // its own change handling. Until an adapter does this, it fails.
    virtual void SetStandardSettings();
    // ---- the digitizer's set-up and configuration texts (a member an
    //      instrument does not offer raises an error naming it)
    // The set-up entries txt(0..7) (0 "Frequency:", 3 "Interval:" in ms);
    // setting one runs its change handler.
    virtual QString txt(int index) const;
    virtual void setTxt(int index, const QString& text);
    // cboForm: list index = output form - 1.
    virtual void setCboForm(int index);
    virtual void setNumMaxHarm(int value);
    // lbl(19) "Samples in Graph: n", lbl(20) "Measured Freq: f Hz".
    virtual QString lbl(int index) const;
    virtual QString GetConfigShort() const;
    virtual QString GetConfigDetail() const;

    // ---- multimeter, phase and capture steps: the capture lists
    // By list index: cboSync (0 "Va"), cboCapture (1 "Interval"), cboVpk
    // (0 "800"), cboApk (0 "200"); choosing one runs its change handling.
    enum class CaptureList { Sync, Capture, Vpk, Apk };
    virtual void chooseCaptureItem(CaptureList list, int index);

    // ---- load steps: the capture's other set-up entries; until an
    //      instrument offers them, each raises an error naming it
    // cboCapture: 0 "Cycles", 1 "Interval".
    virtual void setCboCapture(int listIndex);
    // cboApk: the amps ranges in peak amps, largest first.
    virtual QStringList cboApkItems() const;
};
class ZadDigitizerMeter {
public:
    virtual ~ZadDigitizerMeter() = default;
    // ---- readings, angles, traces and the graph
    virtual void mnuMeterVoltsAmps_Click();
    virtual void mnuMeterWave_Click();
    // One capture measured into the grid; a failure is reported through the
    // digitizer's Error, never thrown.
    virtual void RefreshVoltsAmps();
    // gridVI: row 0 the headings, column 0 the quantity names.
    virtual int gridRows() const;
    virtual QString gridVI(int row, int column) const;
    virtual QString lblVoltPhase(int phase) const;
    virtual QString lblAmpPhase(int phase) const;
    virtual QString lblSync() const;
    // ckbVolts(i) / ckbAmps(i): setting one shows or hides its trace.
    virtual void setCkbVolts(int phase, bool on);
    virtual void setCkbAmps(int phase, bool on);
    virtual QString ckbVoltsCaption(int phase) const;
    virtual QRgb ckbVoltsColor(int phase) const;
    virtual QRgb ckbAmpsColor(int phase) const;
    // The window's size in twips; the graph's picture is taken at it.
    virtual void setWindowSize(int widthTwips, int heightTwips);
    virtual QImage graphImage() const;

    // ---- multimeter, phase and capture steps: the AM capture
    // One capture with the capture settings, drawn without the readings.
    virtual void RefreshWaveforms();
    // The smallest and largest positive half-wave peak of channel 1 to 3
    // of the last capture (1e38 and 0 when there is none).
    virtual void GetMinMax(int channel, float& minPeak, float& maxPeak);
    // Cursors "Peak1" and "Peak2" shown at these levels in this colour.
    virtual void showPeakCursors(float peak1, float peak2, QRgb colour);

    // ---- load steps: the short-circuit capture; until the meter offers
    //      them, each raises an error naming it
    // RMS current of one phase (index 0 to 2) of the last capture; places
    // the cursors "Peak1" and "Peak2" on its largest and smallest sample.
    virtual void CalcRmsAmps(int phaseIndex, float frequency, float& rms);
    virtual float cursorY(const QString& cursor) const;
    // The graph's axis "Amps" from minimum to maximum.
    virtual void setAmpsAxis(double minimum, double maximum);
};
// ---- the controller meter, the session's kFactors page and the
// ZAD window's station entries the configure and calibration steps read
// The controller meter of the session under test (its frmMeter); its volts
// and amps table is the table the data document gets. A member the meter
// does not offer raises an error naming it: a step never goes on as if it
// had been done.
class ZadKivMeter : public ZadTable {
public:
    virtual void mnuMeterVoltsAmps_Click();
    virtual void mnuMeterWave_Click();
    // Reads program 0's form first when readForm; a failed exchange is
    // reported through the session's Error, never thrown.
    virtual void RefreshVoltsAmps(bool readForm);
    // gridVI: row 1 the phase volts, 2 line-to-line, 3 RMS current;
    // column = phase.
    virtual QString gridVI(int row, int column) const;
    // The raw reply of the last reading, values separated by ";".
    virtual QString mVIData() const;
    // Fetches and draws the checked phases' waveforms; raises on failure.
    virtual void RefreshWaveforms();
    virtual void setCkbVoltPhase(int phase, bool on);
    virtual void setCkbAmpPhase(int phase, bool on);
    // The angle of trace kind (0 volts, 1 amps) of phase 0..2 from the last
    // RefreshWaveforms, and its colour.
    virtual float GetPhaseAngle(int kind, int phase, QRgb& colour) const;
    virtual void setWindowSize(int widthTwips, int heightTwips);
    virtual QImage graphImage() const;
    // The volts and amps table as shown.
    int rowCount() const override;
    int columnCount() const override;
    bool rowHidden(int row) const override;
    QString cellText(int row, int column) const override;
};
// The session's kFactors page: table(0) with the cache table kFactors
// (row 0 the field names, column 0 "Name"), as the session window shows it.
class ZadKFactorPage : public ZadTable {
public:
    virtual void setCellText(int row, int column, const QString& text) = 0;
    // Selects the tab "kFactors".
    virtual void selectTab() = 0;
    // cmdRefresh on that tab: reads the controller's factors into the cache
    // and shows them.
    virtual void cmdRefresh() = 0;
    // Stores cell (row, column) in the cache (the cell's text in the
    // user's locale, stored with ".").
    virtual void SaveKFactor(int row, int column) = 0;
    // Sends the shown form's cached factors (send) and reads them back.
    virtual void UpdatekFactors(bool send) = 0;
    // Shows the cache again (query: read the output form first).
    virtual void ReadKFactors(bool query) = 0;
    // cmdExecute: the EXECUTE command.
    virtual void cmdExecute() = 0;
};
// What the steps read of the session window of the unit under test, as it
// shows what it read from the controller.
class ZadSessionView {
public:
    virtual ~ZadSessionView() = default;
    virtual QString mIdn() const = 0;
    virtual QString mModel() const = 0;
    virtual QString mSerialNum() const = 0;
    virtual QString mSupportedForms() const = 0;
    virtual float mFirmwareRev() const = 0;
    virtual bool mHasProgZo() const = 0;
    virtual bool mHasPHAS1() const = 0;
    virtual bool mHasCurrProt() const = 0;
    // The texts of num(i) (0 the output frequency, 6 to 13 the setup) and
    // cbo(i) (2 Freq Span, 5 Output Range, 6 CT Location).
    virtual QString numText(int index) const = 0;
    virtual QString cboText(int index) const = 0;
    // The text colour of caption label lbl(i) (22, 29, 31, 32, 33: black,
    // or red for a setting out of its range).
    virtual QRgb lblColor(int index) const = 0;
};
// What steps 1 and 2 read of the ZAD window besides the run itself.
class ZadStationPanel {
public:
    virtual ~ZadStationPanel() = default;
    // The Info record of the models file.
    virtual QString modelsInfo(const QString& field) const = 0;
    // The caption of lblInterface.
    virtual QString lblInterface() const = 0;
    // "Osc Gain Pot" is checked.
    virtual bool oscGainPot() const = 0;
    // The captions of lblAdjust and lblResults in the frame "Pot Adjustment".
    virtual void setLblAdjust(const QString& text) = 0;
    virtual void setLblResults(const QString& text) = 0;
    // The operator's OK (cmdOK clicked since the frame was last shown or hidden).
    virtual bool operatorOK() const = 0;
    // Switches an instrument's connect button as the operator would: its
    // handler clears the instruments' errors, then connects or disconnects
    // (a failure is reported through the instrument's error).
    virtual void setConnectButton(ZadInstrumentKind kind, bool on) = 0;
    // One status poll of the load panel (a load shut down or in local mode
    // is reported as the load's error).
    virtual void pollLoadStatus() = 0;
    // The multimeter's and the oscillator controller's configuration texts
    // (GetConfigShort, or GetConfigDetail when detail).
    virtual QString multimeterConfig(bool detail) const = 0;
    virtual QString oscillatorConfig(bool detail) const = 0;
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
    // ---- relays and configuration (oscillator relays)
    // The AUX (0) and AM (1) relay boxes; setting one runs the box's click
    // handling (checking one clears the other; the output goes off, and on
    // again while a box is checked).
    virtual bool relay(int index) const = 0;
    virtual void setRelay(int index, bool on) = 0;
    // The oscillator's detailed configuration, for the report.
    virtual QString GetConfigDetail() const = 0;

    // ---- multimeter, phase and capture steps: the AUX and AM signal
    // Program table 3 (the per-phase values of the manual program): one
    // value for all phases of a column (linked) or one per phase.
    virtual void LinkColumn(int table, int column, bool linked);
    // Programs cell (row, column) of table 3: column 1 volts, 2 waveform.
    virtual void UpdateTableField(int table, int row, int column, const QString& value);
    // The frequency entry num(0): its text programs the frequency.
    virtual void setFrequencyText(const QString& text);
};

// ---- the selected model's record (step dispatch)
// Every field is a text, read by name.
class ZadModelRecord {
public:
    virtual ~ZadModelRecord() = default;
    // A field missing from the record raises the database's item-not-found
    // error.
    virtual QString text(const QString& field) const = 0;
    // A field as a number, read with "." as decimal sign only; a text that
    // is no number raises -123 naming the field and its text.
    virtual float number(const QString& field) const = 0;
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
    // ---- the selected model's record (step dispatch)
    ZadModelRecord* model = nullptr;
    // ---- controller meter, kFactors page, station entries
    ZadKivMeter* kivMeter = nullptr;
    ZadKFactorPage* kFactors = nullptr;
    ZadStationPanel* station = nullptr;
    ZadSessionView* session = nullptr;
};
