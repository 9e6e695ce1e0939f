#pragma once

// The output sequence editor without its widgets: open modes, life cycle
// (load, bind, clear, hide, close, unload), the caption and the captions of
// its helper windows, the two popup menus, the main toolbar buttons it asks
// for, and the status bar with its relays. The window frmOutputSeq binds its
// widgets to this; tests drive it without any window.

#include "OutputSeqModel.h"
#include "OutputSeqStore.h"
#include "SeqGraphModel.h"
#include "SeqPreview.h"
#include "SequenceServices.h"
#include "ShellInterfaces.h"

#include <QMap>
#include <array>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

// One entry of a popup menu: the command id it returns, its text (a tab
// separates the shortcut text), a separator, its check mark and whether it
// can be chosen.
struct SeqMenuItem {
    int id = 0;
    QString text;
    bool separator = false;
    bool checked = false;
    bool enabled = true;
};

// One panel of the editor's status bar.
struct SeqStatusPanel {
    QString key;
    QString text;
    QString toolTip;
    QString picture;
    int bevel = 1;          // 0 none, 1 inset, 2 raised
    bool enabled = true;
    bool visible = true;
    QString tag;
};

class OutputSeqEditor : public QObject {
    Q_OBJECT
public:
    // Popup menu commands.
    enum MenuId {
        idAdd = 0x6000, idCut = 0x6001, idCopy = 0x6002, idPaste = 0x6003, idDelete = 0x6004,
        idDefault = 0x6010, idCursor = 0x6011, idSeparator = 0x6012, idSelect = 0x6013, idPan = 0x6014,
        idZoom = 0x6015,
    };

    // How the editor creates the windows it owns: its waveform library (with
    // the editor), and its transient view and adjust panel (when bound with
    // full services). An empty factory gives the minimal stand-in.
    struct Helpers {
        std::function<std::unique_ptr<SeqWaves>()> newWaves;
        std::function<std::unique_ptr<SeqTransient>()> newTransient;
        std::function<std::unique_ptr<SeqAdjust>()> newAdjust;
    };

    // The load step: tables, menus, the cursor setting, the waveform window.
    explicit OutputSeqEditor(Helpers helpers = {}, QObject* parent = nullptr);
    // The unload step: the helper windows go, and so do the menus.
    ~OutputSeqEditor() override;

    OutputSeqModel model;
    SeqGraphModel graph;
    SeqPreview preview{model, graph};
    OutputSeqStore& store() { return *mStore; }

    // ---- owners and helper windows (any may be null) -------------------------
    SeqStudio* mFrmKivStudio = nullptr;
    SeqSession* mFrmKiv() const { return mStore->mFrmKiv; }
    SeqWaves* mFrmWaves() const { return mWaves.get(); }
    SeqTransient* mFrmTrans() const { return mTrans.get(); }
    SeqAdjust* mFrmAdjust() const { return mAdjust.get(); }
    // The 100 ms refresh tick runs (an editor bound with full services).
    bool refreshTimerRunning() const;

    // ---- life cycle ---------------------------------------------------------------
    // Binds the editor to the Studio and its session engine; with full, also
    // creates the transient view and the adjust panel and starts the tick.
    // A helper that cannot be created is left out; the editor works without it.
    void InitSequence(SeqStudio* owner, bool full);
    // Resets to an empty sequence in open mode 0: no file, no stored program,
    // no change flag, no CRC, empty nominal table, boxes, segment rows and
    // segment clipboard.
    void ClearAll();
    // Hides the editor and the windows it owns and closes the sequence file.
    void HideSeq();
    // The close request. unloadMode 0: the close box (only hides and
    // empties the window, and sets cancel); 1 and above: the program unloads
    // it (never asks); -1: an owner asks. A changed sequence is offered to
    // the owner through CloseSequence first.
    void Form_QueryUnload(int& cancel, int unloadMode);
    // Opens a sequence file into the editor (the program store's reader),
    // then renews the caption and the window.
    std::optional<OutputSeqStore::Crc> OpenSequenceFile(const QString& path, int activeProgram, int mode);

    // ---- preview ------------------------------------------------------------------
    // Every change of the sequence ends here: outside the fast modes the
    // scratch copy is written, its CRC shown and compared with the saved one
    // (the change state follows), the transient view and adjust panel are
    // refreshed; then recompute().
    void UpdateGraph();
    // The ratio label, the limit checks, the event and time summary, the
    // plots and the short-segment warning, without writing any file.
    void recompute();
    // The transformer ratio label: its caption is lbl[2] of the model.
    bool ratioVisible() const { return mRatioVisible; }
    bool ratioRed() const { return mRatioRed; }
    bool autoRmsVisible() const { return mAutoRmsVisible; }

    // ---- program controls (the window has put the new value into the model) ----
    // Form (0) or coupling (1) chosen.
    void cbo_Click(int index);
    // Commits the text of number box index: a text that is no number goes
    // back to the committed text; frequency 0 or below becomes the lowest
    // frequency limit, the protection time is kept within 0.1 to 6553.5 s
    // and the event count within 1 to 65535.
    void num_LostFocus(int index);
    void optEvent_Click(int index);
    void ckbAutoRms_Click();
    // "Single Cyc" set (single-cycle) or cleared (time-based).
    void ckbCycleBased_Click(bool checked);
    void txtComment_LostFocus();
    // A phase's waveform box chose another waveform.
    void cboWave_Click(int index);
    // A press on the nominal table's header: in a three-phase sequence the
    // Volts (column 1) or Waveform (2) phase lock toggles.
    void tblProgram_HeaderPress(int col);
    // The lowest frequency a frequency of 0 or below becomes: the adjust
    // panel's limit, else the controller's lowest frequency; none when
    // neither is known.
    std::optional<double> lowestFrequency() const;

    // ---- waveform library ------------------------------------------------------------
    // Builds the waveform lists for the connected controller's waveform
    // slots (exactly that many), then empties the editor.
    void InitWaveCombo();
    // Library row num was written: its title goes to the lists and the
    // sequence is changed. A number outside the controller's slots is refused.
    void mFrmWaves_WaveformUpdated(int num, const QString& title);
    // The library wrote row num: each phase's list shows its title, and in a
    // one- or two-phase sequence the segment picker "num - title".
    void ShowWaveformTitle(int num, const QString& title);
    // The user saved waveform num in the library window.
    void mFrmWaves_WaveformSaved(int num);
    // The user imported a waveform file into row num of the library window:
    // the row takes it (its CRC and preview worked out from the samples)
    // and the sequence is changed.
    void mFrmWaves_WaveformImported(int num, const SeqWaveRow& row);
    // The samples of library row wfNum for the transient view (none when
    // there is no such row); the bank is not used.
    std::vector<float> mFrmTrans_GetWaveform(int bank, int wfNum) const;
    // The library's RMS question before it stores a waveform: never refused.
    bool CheckWaveRms(int wfNum, const std::vector<float>& data, const QString& action) const { return false; }

    // After a load: frequencies outside the controller's range (known from
    // its session) become the nearest one in it; the user is told and the
    // sequence counts as changed. True when anything changed.
    bool ClampFrequencies();

    // ---- cell editing and table gestures (OutputSeqEditing.cpp) ------------------------
    // The text box laid over the cell being edited (the window shows it
    // while visible and keeps text up to date as the user types).
    struct CellEditor {
        bool visible = false;
        QString text;
        QString startText;   // what a refused entry puts back
    };
    CellEditor txtCellEdit;
    // The segment waveform picker is shown (over the edit cell); its choice
    // is model.cboWF.listIndex.
    bool cboWFVisible = false;
    // The edit target: the cell last edited or right-clicked.
    SeqGrid* mEditGrid = nullptr;
    int mEditRow = 0;
    int mEditCol = 0;
    std::array<std::array<QString, 4>, 4> mEditSaved;
    bool mSuppressEdit = false;    // the next edit-start click opens nothing
    bool mSuppressClick = false;   // the next segment click opens nothing
    // The segment table's current cell and the other end of its row
    // selection (the window reports them; the editor moves them too).
    int segRow = -1;
    int segCol = 0;
    int segRowSel = -1;
    void setSegmentCursor(int row, int col, int rowSel);
    int nominalRow = 0;
    int nominalCol = 0;

    // Mouse buttons as the handlers take them.
    enum Button { Left = 1, Right = 2, Middle = 4 };
    // Nominal table. x, y: where the adjust panel goes (the cell's right
    // edge and middle, window coordinates).
    void tblProgram_MouseDown(int button, int row, int col, int x = 0, int y = 0);
    void tblProgram_Click(int row, int col);
    // A right press on the frequency box opens the adjust panel beside it.
    void num_MouseDown(int index, int button, int x = 0, int y = 0);
    // Segment table: a press on a header row (sets cancel: the table does
    // not handle it), a press on a data row (onUnitPicture: within the unit
    // picture at the cell's right end), the release (true: show the popup
    // menu), the click.
    void tblSegments_BeforeMouseDown(int row, int col, bool& cancel);
    void tblSegments_MouseDown(int button, int row, int col, bool onUnitPicture, int x = 0, int y = 0);
    bool tblSegments_MouseUp(int button);
    void tblSegments_Click(int row, int col);
    // The states of the segment popup menu.
    void UpdateSegmentMenu();

    // The text box: the user typed (locked phases follow), Escape, Up/Down
    // (-1/+1; false when the key is left to the box), the loss of focus.
    void txtCellEdit_Change(const QString& text);
    void txtCellEdit_Escape();
    bool txtCellEdit_Arrow(int step);
    void txtCellEdit_LostFocus();
    void MoveCellEditor(int row);
    // Commits whatever either cell editor holds and closes it.
    void EndCellEdit();
    // Checks the text box's entry and writes it into the edit target with
    // everything that follows from it.
    void CommitCellEdit();
    // The segment waveform picker lost the focus: its choice is applied.
    void cboWF_LostFocus();
    // A value from the adjust panel (mode 4 nominal frequency, 5 segment
    // frequency, 6 segment volts, 1 nominal volts, 3 angle).
    void mFrmAdjust_PhaseChanged(int phase, int mode, const QString& data);

    // ---- segment rows (OutputSeqRows.cpp) --------------------------------------------------
    // Copy the selected segment rows into the editor's own clipboard (never
    // the cycle reset row), Cut them, Paste them below the selection (within
    // the controller's segment limit), Add one segment (from the nominal
    // values, or a copy of the bottom selected one), Delete the selected rows.
    void CopySegments();
    void CutSegments();
    void PasteSegments();
    void AddSegments();
    void DeleteSegments();
    // first and last: the rows copied (last < first: none).
    void CopySegmentRows(int& first, int& last);
    void DeleteSegmentRows(int first, int last);
    // The most segments the connected controller takes (0: unknown model).
    int maxSegments() const;
    // True (after telling the user) when that many segments are too many.
    bool segmentLimitRefused(int segments) const;
    // A key in the segment table: Ctrl+X/C/V and Delete run their commands.
    void tblSegments_KeyDown(int key, bool ctrl);
    // A command chosen in one of the popup menus.
    void runMenuCommand(int id);
    void graphMenuCommand(int id);

    // ---- graph interaction (OutputSeqGraphUi.cpp) -----------------------------------------
    // A right click on the graph: true when the graph menu is to show.
    bool graphMouseRight() const { return model.mSegmentRows >= 1; }
    // A press in the plot area at time t (Zoom, Select), a move over it
    // (Pan with the left button held, Cursor).
    void graphPlotPress(int button, bool shift, double t);
    void graphPlotMove(int button, double t);
    // The pointer left the graph: the time cursor and its readout hide.
    void graphPointerLeft();
    // The same from the keyboard: zoom in (or out) around the middle of the
    // view as a zoom click there does, move the view by a part of its span,
    // move the time cursor (when "Cursor" is ticked) by a part of the span.
    void graphZoom(bool out);
    void graphPan(double parts);
    void graphCursorStep(double parts);
    // "Default": the whole sequence again, the Y axes rescaled.
    void ResetGraphView();
    void UpdateCursorReadout();
    // Marks the selected segment rows on the graph (cursors T1, T2, the
    // band and the "Segment" text).
    void ShowSegmentMarkers();
    // The graph's mode: idSelect, idPan or idZoom.
    int graphMode() const;
    bool cursorOn() const;
    // The window's mouse pointer: its custom picture ("SELECT", "HAND",
    // "ZOOM_UP", "ZOOM_DN"), which a graph mode chooses, and whether the
    // pointer shows it (inside the graph) or is the default one.
    QString mPointerPicture = QStringLiteral("SELECT");
    bool mPointerCustom = false;
    // Where the pointer is, as the window sees it on each tick: inside the
    // graph, Shift held, the window's hourglass up.
    struct PointerState {
        bool insideGraph = false;
        bool shift = false;
        bool busy = false;
    };
    std::function<PointerState()> pointerProbe;
    // The zoom pointer step of the tick: inside the graph the pointer is the
    // custom picture (with Zoom checked "ZOOM_DN" while Shift is held, else
    // "ZOOM_UP"); elsewhere the default pointer.
    void UpdatePointer(const PointerState& state);

    // ---- toolbar, save, execute, trigger and run state (OutputSeqRun.cpp) -----------------
    // A two-state button of the editor (EXECUTE, TRIGGER): its value, its
    // on-colour (0x00BBGGRR or a system colour), tag and picture.
    struct RunButton {
        bool value = false;
        unsigned onColor = 0x80000010;
        QString tag;
        QString picture;
    };
    static constexpr unsigned Green = 65280;
    static constexpr unsigned Yellow = 65535;
    static constexpr unsigned Shadow = 0x80000010;
    RunButton cmdExecute;
    RunButton cmdTrigger{false, Shadow, QString(), QStringLiteral("TRIG")};
    // The OUTPUT button of the controller toolbar: pressed, picture.
    bool tlbOutputPressed = false;
    QString tlbOutputPicture = QStringLiteral("OUTPUT_OFF");
    int mPendingExecute = 0;   // 1 switch EXECUTE on, 2 off, once the controller is idle
    // The CRC the browser lists for a program ("0" for 0 and below); the
    // browser sets it. Without a browser no stored program is known.
    std::function<QString(int program)> GetProgNameCRC;
    QString StoredProgramCRC() const;

    // "REVERT", "SAVEAS", "WAVEFORMS", "DETAILS" ("SAVE" does nothing).
    void toolBar_ButtonClick(const QString& key);
    // Writes the sequence to its file for the current form and stores it
    // into its controller program. False when the user chose not to replace
    // another file of that name (nothing written).
    bool SaveSequence();
    // The buttons switched by the user or by code (handlers run as with a
    // click; nothing while mIgnoreEvents is set).
    void setCmdExecute(bool value);
    void setCmdTrigger(bool value);
    void cmdExecute_ValueChanged(bool value);
    void cmdTrigger_ValueChanged(bool value);
    // The controller executes program v (0 manual mode, below 0 none):
    // buttons and the "PROG" panel follow.
    void setExecutingProgramReport(int v);
    // Records the executing program and nothing else (the browser's hidden
    // editor takes the reports this way).
    void SetExecutingProgram(int v) { model.setExecutingProgram(v); }
    // The elapsed transient time last shown, in seconds.
    float TriggerTime() const;
    void ButtonStatus(int kind, bool state);
    // The OUTPUT button of the controller toolbar clicked (now pressed or not).
    void tlbMain_ButtonClick(bool pressed);
    // One pass of the 100 ms tick; done: the controller reported the end of
    // the transient.
    void UpdateTimers(bool done);
    // Elapsed-time labels (lbl 12, 14) and the two event slides.
    struct TimeLabel {
        QString caption = QStringLiteral("--:--:--.----");
        int color = 0x808080;
        QString tag = QStringLiteral("0");
    };
    TimeLabel lblExecTime;
    TimeLabel lblTransTime;
    int prgEventTime = 0;
    int prgEvents = 0;

    // ---- limit checks (OutputSeqLimits.cpp) -------------------------------------------
    // Each check paints one cell (or, with a null grid, the nominal frequency
    // box) red when its value is out of range, black otherwise, and returns
    // the flag given or'ed with its own verdict. Volts: above the Max Vrms of
    // its waveform, outside the panel's volt limits, or (time-based segment)
    // starting from volts above that Max Vrms. Frequency: outside the panel's
    // limits (without a panel never). Angle: a nominal angle outside 0..359
    // (phase A's grey cell keeps its colour when the controller cannot set it).
    bool CheckVoltLimits(SeqGrid* grid, int row, int col, bool limitError);
    bool CheckFreqLimits(SeqGrid* grid, int row, int col, bool limitError);
    bool CheckPhaseAngle(SeqGrid* grid, int row, int col, bool limitError);
    // Whether the panel's limits of a mode, or one of its values (field 6
    // ramp, 7/8 frequency, 9/10 volt limits), differ from their source: the
    // controller's setup, or in a test step the step's limits. Texts are
    // compared exactly ("60" is not "60.0").
    bool LimitsChanged(int mode) const;
    bool LimitChanged(int field, bool againstSetup = false) const;
    // A setup value of the controller changed (force: the test sequence's own
    // limits): the panel takes it and a shown editor redraws, unless an
    // execute is writing limits.
    void SetupChanged(const QString& name, const QString& value, bool force);
    // The panel's events.
    void mFrmAdjust_AdjustChanged(const QString& field, const QString& data);
    void mFrmAdjust_CheckBoxChanged(int phase, int mode, int state);
    // Sets a phase lock (group 1 nominal volts, 2 nominal waveforms, 6
    // segment volts, 7 segment waveforms) to state - 1 with its picture, and
    // the panel's phase boxes while it shows that group.
    void SetPhaseLock(int group, int state);
    // Whether the window is shown (the window keeps this up to date).
    bool windowVisible() const { return mWindowVisible; }
    void setWindowVisible(bool visible) { mWindowVisible = visible; }
    // "1": setup changes redraw; "0" while an execute writes range or limit
    // commands.
    QString graphTag = QStringLiteral("1");

    // ---- caption ------------------------------------------------------------------
    // Renews the caption, the REVERT and SAVEAS buttons, the captions of the
    // waveform window and the transient view, and in open mode 2 tells the
    // test sequence window the change state.
    void UpdateFormTitle();
    QString caption() const { return mCaption; }
    bool revertEnabled() const { return mRevertEnabled; }
    bool saveAsEnabled() const { return mSaveAsEnabled; }
    // The caption of a helper window: `word` put in ahead of the caption's first "-".
    static QString helperCaption(const QString& caption, const QString& word);

    // ---- popup menus ----------------------------------------------------------------
    const std::vector<SeqMenuItem>& tableMenu() const { return mTableMenu; }
    const std::vector<SeqMenuItem>& graphMenu() const { return mGraphMenu; }
    SeqMenuItem* menuItem(int id);

    // ---- main toolbar -----------------------------------------------------------------
    // The document buttons while the editor is the active window (true) and after.
    static ToolbarSet toolbarSet(bool active);

    // ---- status bar -------------------------------------------------------------------
    // The panels, by key, in their order on the bar.
    static const QStringList& statusKeys();
    // A panel by key (an unknown key gives an empty panel).
    SeqStatusPanel panel(const QString& key) const;
    // The progress layout (only PROGRESS and STATUS, the hourglass) is shown.
    bool progressLayout() const { return mProgressLayout; }
    int progressValue() const { return mProgress; }
    bool controlsEnabled() const { return mControlsEnabled; }
    void progress(int percent);
    void StatusMessage(const QString& text);
    void EnableControls(bool enabled);
    void StatusEvent(const SeqPanelState& panel);
    // A click on the editor's status panel of that key.
    void staStatus_PanelClick(const QString& key);
    // The session's action of a panel key, for this editor's status bar and
    // its waveform library's: ERR, PON, SHUTDOWN, URQ, PROT, REM as a click
    // on the session window's own panel; CAPTURE shows its Probe page.
    void sessionPanelClick(const QString& key);

signals:
    // The owner's events. A handler may set *cancel to keep the window.
    void CloseSequence(int* cancel);
    void SaveAs(int* code);
    void Saved();
    void ButtonsChanged();

    // For the window: the caption or the toolbar buttons changed.
    void captionChanged();
    // The status bar changed (layout, texts, panels, progress).
    void statusChanged();
    // Input controls enabled or disabled.
    void controlsEnabledChanged(bool enabled);
    // The editor is to be hidden.
    void hideRequested();
    // An open cell edit is to end.
    void endCellEditRequested();
    // A cell editor opened, closed or changed its text from code.
    void cellEditorChanged();
    // The run buttons, the OUTPUT button or the elapsed displays changed.
    void runStateChanged();
    // The window is to come to the front (a question about it follows).
    void raiseRequested();
    // The waveform library or the transient view is to be shown.
    void showWavesRequested();
    void showDetailsRequested();
    // The graph's mode or cursor option changed.
    void graphModeChanged();
    // The window's pointer picture or its use changed.
    void pointerChanged();
    // The editor selected segment rows top..bottom (-1: none current).
    void segmentSelectionChanged(int top, int bottom);
    // The editor moved a table's current cell.
    void currentCellChanged(SeqGrid* grid, int row, int col);
    // The whole sequence changed (cleared or loaded): every view renews.
    void sequenceReset();
    // The preview was recomputed (summary, captions, plots, CRC panel).
    void graphUpdated();
    // The program controls changed from code (texts, lists, selections).
    void controlsChanged();

private:
    void RefreshStatusPanels(bool busy);
    void onModelTitle();

    // What the limit checks compare with: the adjust panel's limits (0 volts
    // max, 1 volts min, 2 frequency max, 3 frequency min) and the Max Vrms
    // of waveform w as the library shows it. During a recompute each is read
    // once (the panel's limits as it starts, a Max Vrms when first asked
    // for) and kept for the recompute's checks; otherwise read every time.
    std::optional<float> adjustLimit(int which);
    std::optional<float> readAdjustLimit(int which) const;
    std::optional<float> waveMaxVrms(int w);
    struct RecomputeLimits {
        std::array<std::optional<float>, 4> adjust;
        QMap<int, std::optional<float>> maxVrms;
    };
    RecomputeLimits readRecomputeLimits() const;
    std::optional<RecomputeLimits> mRecomputeLimits;

    Helpers mHelpers;
    std::unique_ptr<OutputSeqStore> mStore;
    std::unique_ptr<SeqWaves> mWaves;
    std::unique_ptr<SeqTransient> mTrans;
    std::unique_ptr<SeqAdjust> mAdjust;
    QTimer* mTmrRefresh = nullptr;

    std::vector<SeqMenuItem> mTableMenu;
    std::vector<SeqMenuItem> mGraphMenu;

    QString mCaption;
    bool mRevertEnabled = false;
    bool mSaveAsEnabled = false;

    QMap<QString, SeqStatusPanel> mPanels;
    bool mProgressLayout = false;
    int mProgress = 0;
    bool mControlsEnabled = true;
    bool mRatioVisible = false;
    bool mRatioRed = false;
    bool mAutoRmsVisible = false;
    bool mWindowVisible = false;
    float mPressTime = 0;
    bool mBounceUp = true;
    void executeRun(bool value);
    void cancelExecute();
    // The plots again for the current time axis, then the cursor readout
    // and the segment markers.
    void rebuildPlots();
};
