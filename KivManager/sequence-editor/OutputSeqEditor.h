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
    // The user saved waveform num in the library window.
    void mFrmWaves_WaveformSaved(int num);
    // The samples of library row wfNum for the transient view (none when
    // there is no such row); the bank is not used.
    std::vector<float> mFrmTrans_GetWaveform(int bank, int wfNum) const;
    // The library's RMS question before it stores a waveform: never refused.
    bool CheckWaveRms(int wfNum, const std::vector<float>& data, const QString& action) const { return false; }

    // After a load: frequencies outside the controller's range (known from
    // its session) become the nearest one in it; the user is told and the
    // sequence counts as changed. True when anything changed.
    bool ClampFrequencies();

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
    // The whole sequence changed (cleared or loaded): every view renews.
    void sequenceReset();
    // The preview was recomputed (summary, captions, plots, CRC panel).
    void graphUpdated();
    // The program controls changed from code (texts, lists, selections).
    void controlsChanged();

protected:
    // One pass of the refresh tick.
    virtual void UpdateTimers(bool done) { (void)done; }
    // The limit checks of one cell (a null grid: the nominal frequency box):
    // each returns the flag given, or'ed with its own result. Until the
    // limit checks are built they mark nothing.
    virtual bool CheckVoltLimits(SeqGrid* grid, int row, int col, bool limitError) { return limitError; }
    virtual bool CheckFreqLimits(SeqGrid* grid, int row, int col, bool limitError) { return limitError; }
    virtual bool CheckPhaseAngle(SeqGrid* grid, int row, int col, bool limitError) { return limitError; }

private:
    void RefreshStatusPanels(bool busy);
    void onModelTitle();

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
};
