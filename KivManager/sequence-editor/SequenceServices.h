#pragma once

// What the sequence editor uses of the windows around it: the session window
// that is its engine, the Studio that owns it, its adjust panel, the test
// sequence window, its waveform library window and its transient view. Each
// is a small interface; the windows implement it, and the minimal
// implementations in SeqMinimalParts.h serve where there is no window.

#include "Database.h"
#include "WaveNumbers.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>
#include <vector>

struct SeqWaveRow;

// A status panel of the session window as the editor and its waveform window
// copy it: picture (a key of the status pictures), bevel (0 none, 1 inset,
// 2 raised), enabled state, tool tip and tag.
struct SeqPanelState {
    QString key;
    QString picture;
    int bevel = 1;
    bool enabled = false;
    QString toolTip;
    QString tag;
};

// The session window (frmViewEdit) serving as the editor's engine.
class SeqSession {
public:
    virtual ~SeqSession() = default;

    // Identity and features of the connected controller.
    QString mModel;               // "KIV-5", "KIV-54", ...
    QString mSupportedForms = "123";
    bool mHasPHAS1 = false;
    bool mHasCurrProt = false;
    int mTransRmsMode = 0;
    int mMaxWaveforms = 0;
    float mFirmwareRev = 0;
    float mFreqRangeLow = 0;      // the lowest and highest output frequency
    float mFreqRangeHigh = 0;
    float mVoltRangeHigh = 0;     // the top of the voltage range (0: not known)
    bool mConnected = false;
    QString mRsrcName;
    // The setup boxes: num[6] "Volt Ramp", num[7]/num[8] "Freq Lim Min/Max",
    // num[9]/num[10] "Volt Lim Min/Max", as the window shows them.
    std::array<QString, 12> num;
    // The front-panel buttons OUTPUT, EXECUTE and TRANS and what goes with
    // them. Switching one sends its command: OUTPUT on/off, EXECUTE on
    // executes the program selected in the program tree (with the output on
    // in the same write when OUTPUT's tag is "ON"), TRANS on fires the
    // transient, off aborts it.
    bool cmdOutput = false;
    QString cmdOutputTag;
    bool cmdExecute = false;
    bool cmdTrans = false;
    unsigned transOnColor = 65535;   // 15116940 during a soft start
    bool mSoftStart = false;
    // TimerSeconds of the last program execution and transient start.
    double mExecuteStartTime = 0;
    double mTriggerStartTime = 0;
    virtual void setOutput(bool on) { cmdOutput = on; }
    virtual void setExecute(bool on)
    {
        cmdExecute = on;
        if (on)
            ExecuteSelectedProgram();
    }
    virtual void setTrans(bool on) { cmdTrans = on; }
    // Writes a control set (";"-separated "header,value" items).
    virtual void UpdateControl(const QString& controlSet) { (void)controlSet; }
    // Writes user waveform number of bank to the controller (the output
    // goes off first).
    virtual void SendWaveform(int number, int bank, const SeqWaveRow& wave) { (void)number; (void)bank; (void)wave; }
    // Records an error in the session's error panel (and shows it as the
    // session's settings say).
    virtual void LogError(const QString& text) { (void)text; }
    // Reports the executing program again (it reaches the editor).
    virtual void UpdateExecutingProgram() {}
    // The frequency span list (small family) and the manual frequency box:
    // choosing a span or writing the box sends it.
    QStringList spanItems;
    int spanIndex = -1;
    virtual void setSpanIndex(int k) { spanIndex = k; }
    virtual void setManualFrequency(const QString& text) { num[0] = text; }
    // The phases of the selected program (volts text, waveform number), up
    // to the first hidden row; a phase's waveform set to 1 (unlinked first).
    virtual std::vector<std::pair<QString, int>> phaseTable() const { return {}; }
    virtual void setPhaseWaveformToOne(int phase) { (void)phase; }
    // The setup check box "Transient Auto RMS" is set.
    bool ckbTransientAutoRms = false;

    // The session cache (a settings database) and its current Program row:
    // the program selected in the program tree, or not set.
    Database mdb;
    Recordset mProgRS;

    // Deletes the selected program from the cache only (never fails).
    virtual void DeleteSelectedProgram(bool refresh) = 0;
    // Writes the selected program of the cache to the controller. A failure is
    // reported through the window's error handling (the Studio records it).
    virtual void SendSelectedProgram() = 0;
    // The front-panel execute button switched on: the controller executes the
    // program selected in the program tree.
    virtual void ExecuteSelectedProgram() = 0;

    // A click on the session's own status panel of that key ("ERR", "PON",
    // "SHUTDOWN", "URQ", "PROT", "REM"): the panel's action.
    virtual void staStatus_PanelClick(const QString& key) { (void)key; }
    // Brings the session window forward on its "Probe" tab.
    virtual void ShowProbeTab() {}
};

// The limits of the test step whose sequence the editor holds.
class SeqTestSequence {
public:
    virtual ~SeqTestSequence() = default;
    virtual QString VoltLimMin() const = 0;
    virtual QString VoltLimMax() const = 0;
    virtual QString FreqLimMin() const = 0;
    virtual QString FreqLimMax() const = 0;
    // Marks the step whose output sequence is fileName as changed or not.
    virtual void OutputSequenceChanged(const QString& fileName, bool changed) { (void)fileName; (void)changed; }
    // Reloads the step's sequence into the editor / takes the editor's
    // sequence back into the step.
    virtual void RevertOutputSequence(const QString& fileName) { (void)fileName; }
    virtual void UpdateOutputSequence(const QString& fileName) { (void)fileName; }
    // The highest frequency of the test (0: none) and the limits' check.
    float mMaxFreq = 0;
    virtual void RefreshLimits(bool flag) { (void)flag; }
};

// The Studio window (frmKivStudio) that owns the editor.
class SeqStudio {
public:
    virtual ~SeqStudio() = default;

    SeqSession* mFrmKiv = nullptr;
    SeqTestSequence* mFrmTestSequence = nullptr;
    // The waveform reference database ("WaveformRef.mdb"); not open when none.
    Database mWaveDB;
    // The form and coupling the controller is set to.
    int mKivForm = 0;
    int mCoupling = 0;
    // The last error the engine reported, and the source given to it.
    QString mErrDesc;
    QString mErrSource;

    // The CRC of the controller's user waveform n (1-based) as decimal text
    // (the tag of item n of the Studio's first waveform list); "" when unknown.
    virtual QString waveformCrcTag(int n) const = 0;
    // Selects "P0" ... "P99" in the engine's program tree, reading it from
    // the controller first when connected; leaves mFrmKiv->mProgRS on it.
    virtual void SelectProgram(const QString& name) = 0;
    virtual void ClearError() = 0;
    // Throws KivError(-123, mErrSource, mErrDesc) when an error is recorded.
    virtual void CheckError() = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Records waveform n's description in the waveform reference database.
    virtual void UpdateWaveformDB(int n, const SeqWaveRow& wave) { (void)n; (void)wave; }
};

// The editor's adjust panel (frmAdjust).
class SeqAdjust {
public:
    virtual ~SeqAdjust() = default;
    virtual void setVoltLimMin(const QString& text) = 0;
    virtual void setVoltLimMax(const QString& text) = 0;
    virtual void setFreqLimMin(const QString& text) = 0;
    virtual void setFreqLimMax(const QString& text) = 0;
    virtual void setRamp(const QString& text) = 0;
    // Shows or hides the ramp row (caption, ramp box, "Sec", stop button).
    virtual void setRampRowVisible(bool visible) = 0;
    virtual void hide() {}
    // Refills the panel for the mode (0 keeps the quantity it shows); acts
    // only when forced or visible.
    virtual void RefreshControls(int mode, bool force, int index) { (void)mode; (void)force; (void)index; }
    // The panel's limits and voltage ramp, "." decimals ("" when it has none).
    virtual QString freqLimMinText() const { return QString(); }
    virtual QString freqLimMaxText() const { return QString(); }
    virtual QString voltLimMinText() const { return QString(); }
    virtual QString voltLimMaxText() const { return QString(); }
    virtual QString rampText() const { return QString(); }
    // The quantity the panel shows (1 nominal volts, 3 phase angles, 4 nominal
    // frequency, 5 a segment's frequency, 6 a segment's volts) and, in modes
    // 5 and 6, the segment.
    virtual int mode() const { return 0; }
    virtual int seg() const { return 0; }
    virtual bool isVisible() const { return false; }
    // Sets phase box index (1-3) to state - 1 without raising its change
    // event; state 0 changes nothing.
    virtual void CheckBoxState(int index, int state) { (void)index; (void)state; }
    // A controller setup value changed: the limits and the ramp of that name
    // take it; other names change nothing.
    virtual void SetupChanged(const QString& name, const QString& value) { (void)name; (void)value; }
    // Places the panel beside (x, y) of the editor when it is not shown yet,
    // then refreshes it for the mode (index: the segment in modes 5 and 6).
    virtual void ShowAdjust(int y, int x, int mode, bool force, int index)
    {
        (void)y; (void)x;
        RefreshControls(mode, force, index);
    }
    // The limits changed in the panel as one control set ("" when none).
    virtual QString GetAdjustParams() const { return QString(); }
    // A front-panel button of the session changed (3: TRANS).
    virtual void ButtonStatus(int kind, bool state) { (void)kind; (void)state; }
};

// One row of the waveform library's table.
struct SeqWaveRow {
    QDateTime date;
    QString title;
    QString source;
    QString crcText;               // the CRC as signed decimal text
    QByteArray preview;            // BMP picture
    float rmsFactor = 0;
    // "Max Vrms": the highest RMS volts the waveform allows for the owner's
    // form and ratio, in the locale's number form; "" while not known.
    QString maxVrms;
    QString comment;
    std::vector<float> samples;    // 1024 samples, percent of full scale
};

// The editor's waveform library window (frmWaves).
class SeqWaves {
public:
    virtual ~SeqWaves() = default;
    // Binds the library to the editor and prepares one row per waveform number.
    virtual void InitWaves(SeqSession* session, int mode) = 0;
    // Reads the "WaveformInfo" row the record set stands on, and its samples
    // from db, into row n. A record set without a row leaves row n as it was.
    virtual void ReadWaveInfoDB(Database& db, Recordset& rs, int n) = 0;
    // Writes row n from the values given (its RMS factor and Max Vrms
    // computed from the samples) and passes the title on.
    virtual void ReadWaveInfo(int n, const SeqWaveRow& row) = 0;
    // Row n (1-based) of the library's table.
    virtual SeqWaveRow waveRow(int n) const = 0;
    virtual int waveCount() const = 0;

    // The window's caption.
    virtual QString caption() const { return QString(); }
    virtual void setCaption(const QString& caption) { (void)caption; }
    // Shows, restores and raises the window (the editor's WAVEFORMS button).
    virtual void Activate() {}
    // Restores the window from minimised, hides it and forgets its current waveform.
    virtual void HideWaves() {}
    // The close request (Cancel set on return keeps the window): asks about
    // an unsaved waveform when unloadMode is below 1.
    virtual void QueryUnload(int& cancel, int unloadMode) { (void)cancel; (void)unloadMode; }
    // The text and picture of the window's "PROG" panel.
    virtual void setProgPanel(const QString& text, const QString& picture) { (void)text; (void)picture; }
    // The same status relays as the editor's.
    virtual void StatusMessage(const QString& text) { (void)text; }
    virtual void progress(int percent) { (void)percent; }
    virtual void EnableControls(bool enabled) { (void)enabled; }
    virtual void StatusEvent(const SeqPanelState& panel) { (void)panel; }
    // Recomputes every waveform's highest RMS volts for the owner's form and ratio.
    virtual void CalcMaxVrmsAll() {}
    // The owner's output situation (form, coupling, ratio, voltage range)
    // that each row's Max Vrms is computed for; the owner sets it.
    std::function<WaveformSituation()> ownerSituation;
    // A row was written: its title goes to the owner's waveform lists.
    std::function<void(int n, const QString& title)> titleWritten;
    // The window's events: a waveform file imported into row n; the texts
    // of row n changed; row n's edited waveform saved.
    std::function<void(int n, const SeqWaveRow& row)> waveformImported;
    std::function<void(int n, const QString& title)> waveformUpdated;
    std::function<void(int n)> waveformSaved;
    // A click on one of the window's session panels (ERR, PON, SHUTDOWN,
    // URQ, PROT, REM, CAPTURE), for the owner's session window.
    std::function<void(const QString& key)> sessionPanelClicked;
};

// The editor's transient view (frmTransient).
class SeqTransient {
public:
    virtual ~SeqTransient() = default;
    // Shows program `program` of db; segmentRows (may be null) selects a segment.
    virtual void UpdateGrid(Database& db, int program, Recordset* segmentRows, bool reset) = 0;
    virtual QString caption() const { return QString(); }
    virtual void setCaption(const QString& caption) { (void)caption; }
    // Shows, restores and raises the window (the editor's DETAILS button).
    virtual void Activate() {}
    // Restores the window from minimised and hides it.
    virtual void hide() {}
    virtual bool isVisible() const { return false; }
};
