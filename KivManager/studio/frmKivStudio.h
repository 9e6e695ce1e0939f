#pragma once

#include "ControllerEngine.h"
#include "Database.h"
#include "ShellInterfaces.h"
#include "StudioOwnedWindows.h"
#include "StudioStaging.h"
#include "StudioTestFiles.h"

#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class KeyedStatusBar;
class StatusPanel;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPixmap;
class QProgressBar;
class QPushButton;
class QRadioButton;
class MarkerSlider;
struct WaveformSituation;
class QSpinBox;
class QTabBar;
class QTableWidget;
class QTimer;
class QToolBar;
class frmViewEdit;
struct ExecutePanel;

// The Studio: the window from which a user runs one power source live. It
// holds the controller session's engine (its state and operations) and
// reads the session there; the session window it opens is a view over the
// same engine, and still works the exchanges the engine does not do itself
// yet. It lives in two views: the connection view (interface, cache file, Connect)
// until a connection is made, then the live view (setup frames, program
// grid, toolbar and two status bars).
//
// Life: construct, Form_Load() (false when it could not start; it has said
// why), show it as an MDI child. Closing asks the owned windows in order,
// compacts the reference database, offers to switch the output off and
// unloads the engine.
class frmKivStudio : public QWidget, public DocumentWindow, public StudioWindow {
    Q_OBJECT
public:
    explicit frmKivStudio(QWidget* parent = nullptr);
    ~frmKivStudio() override;

    // ---- as the main window sees it ----
    bool engineConnected() const override;
    void unloadStudio() override;
    bool openTestFile(const QString& path) override;

    // ---- public variables ----
    QString mErrDesc;
    QString mErrSource;
    QDateTime mErrDateTime;
    Database mWaveDB;
    int mKivForm = 1;
    int mCoupling = 0;
    QString mFrequency;
    float mProgZoMin = 0, mProgZoMax = 0;
    // The windows the connect creates (none before it), the adjust panel included.
    StudioOwnedWindows mOwned;
    // The session's engine, the Studio's from its construction: every
    // window over the session reads its state and asks for its operations
    // here.
    ControllerEngine& engine() const { return *mEngine; }
    // The session window over the engine, created at load and kept hidden
    // until the user opens a page of it.
    QPointer<frmViewEdit> mFrmKiv;

    // The execution mode (1 Safe, 0 Immediate, 2 review) and the staged
    // changes of the live panel.
    StudioStaging mStaging;
    int HelpContextID = 0;

    // ---- creation, activation, closing ----
    bool Form_Load();
    // Every close request runs the same steps; *cancel comes back true when
    // an owned window refused.
    void Form_QueryUnload(bool* cancel, int unloadMode);
    void Form_Unload();
    void SizeGridToContents(QTableWidget* grid);

    // ---- connection panel ----
    void UpdateInterface();
    void SaveInterfaceSettings();
    void ShowConnectionView(bool show);
    void ShowLiveView(bool show);
    void EnableConnectionControls(bool enable);
    void tabInterface_Click(int tabIndex);
    void fileList_DblClick();
    void cmdBrowse_Click();
    void cmdChange_Click();
    // The connect: owned windows, reference database, the engine's connect
    // and the live view; a failure returns to the connection view.
    void cmdConnect_Click();
    void mFrmKiv_ConnectState(int state);

    // ---- services to the owned windows ----
    void ClearError();
    // Throws KivError(-123, mErrSource, mErrDesc) while an engine error is pending.
    void CheckError();
    // Makes "P0" .. "P99" the engine's current program (nothing when it is already).
    void SelectProgram(const QString& key);
    void mFrmKiv_ExecutingProgram(int prog);
    // Reloads the live panel from program 0 and the engine's setup (prog 0
    // only, not while mHoldRefresh is set); every staged change is cleared.
    void RefreshControls(int prog);
    // The frequency the Frequency frame stands for.
    QString Frequency() const { return mFrequency; }
    // Shows a frequency on the Frequency frame (applied like a choice
    // unless mBypassControls is set).
    void ShowFrequency(const QString& freqText);
    // Labels and shows the grid's phase rows for mKivForm.
    void ShowPhaseRows();
    // True in Immediate mode.
    bool UpdateNow() const { return mStaging.updateNow(); }
    // The colour a caption should have now; true when it differs from current.
    bool HilightControl(const QColor& current, QColor& newColour, bool changed) const;
    // One flash tick (every 500 ms while the window is open).
    void tmrRefresh_Timer();
    // Carries out a choice of the EXECUTE or CONTROL popup menu by its id.
    void RunMenuCommand(int id);
    void RunPopupMenu(QMenu* menu, const QPoint& at);
    // The toolbar's EXECUTE: the staged changes in one program definition
    // and one control set, then the panel reloaded from the controller.
    void ExecuteClicked();
    // A click on a toolbar button (not its menu arrow).
    void tlbMain_ButtonClick(QAction* button);
    // The Duva Reridav menu: rebuilt from the "Duva Reridav" folder each
    // time it opens; returns its top menu.
    QMenu* BuildTestManagerMenu();
    // Carries out a choice of that menu by its id.
    void RunTestManagerChoice(int id);
    // A test plan or test sequence file chosen in a dialog.
    void OpenTestManagerFile();
    void attachTestManagerMenu();
    QMenu* mTestManagerButtonMenu = nullptr;
    // Gives a drop-down toolbar button its menu, whose choices run
    // RunMenuCommand after an open cell edit is committed.
    void attachDropDown(const QString& key, QMenu* menu);
    // Repaints the link marks of the program grid from the engine.
    void mFrmKiv_UpdateTableLinks();
    // The program grid's in-cell editor and its commit.
    QLineEdit* txtCellEdit = nullptr;
    void tblProgram_Click(int row, int col);
    // Opens the in-cell editor over a phase's Volts or Degree cell (the
    // click's and the keyboard's way in); false when the cell does not edit.
    bool openCellEditor(int row, int col);
    // A mouse button pressed on the grid: the right one opens the adjust
    // panel beside a Volts or Degree cell, the left one on a link mark links
    // or unlinks its column. True when the press was taken.
    bool tblProgram_MouseDown(class QMouseEvent* m);
    void ValidateCellEdit();
    int mEditRow = 0, mEditCol = 0;
    bool mForceCommit = false;
    bool mSkipNextClick = false;
    // While set, RefreshControls returns at once.
    bool mHoldRefresh = false;
    // While the connect reads the controller (the live panel is not shown
    // yet), a setup change or a waveform read from the controller does not
    // refresh the panel: mRefreshWaiting says one was asked for, and the
    // connect refreshes the panel once, when it shows it.
    bool mRefreshAfterCheck = false;
    bool mRefreshWaiting = false;
    // Set while the live view, as it shows, refreshes its panel: the view
    // gives the window its size once after the refresh, so the refresh does
    // not size it first.
    bool mSizedByLiveView = false;
    // While set, the grid's handlers do nothing.
    bool mBypassGrid = false;
    // The link marks of the grid's cells (not linked, linked), drawn once.
    std::array<QIcon, 2> mLinkIcons;
    const QIcon& linkIcon(bool linked);
    // The engine read or sent waveform n: it is recorded in the reference database.
    void mFrmKiv_UpdateWaveform(int n, const QString& title, const QString& source, const QDateTime& dateTime,
                                const QString& comments);
    // The waveform library's events. A waveform file imported into library
    // slot n is checked against the programmed voltages and sent; a saved
    // row is recorded in the reference database and sent; a changed
    // description is written to the record of its CRC.
    void mFrmWaves_WaveformImported(int n, const QString& title, const QString& source, const QDateTime& dateTime,
                                    const QString& comments, const std::vector<float>& samples);
    void mFrmWaves_WaveformSaved(int n);
    void mFrmWaves_WaveformUpdated(int n, const QString& title, const QString& source, const QDateTime& dateTime,
                                   const QString& comments, qint16 crc, const QByteArray& preview,
                                   const std::vector<float>& samples);
    // Reads waveform index + 1 from the controller into the engine's cache.
    void ReadWaveform(int index);
    // Waveforms read from the controller by the last connect, and the time
    // its waveform check took (wall clock, and CPU time of the calling thread).
    int mWaveformsRead = 0;
    double mWaveformStepSeconds = 0;
    double mWaveformStepCpuSeconds = 0;

    // ---- adjust panel (frmKivStudioAdjust.cpp) ----
    // The adjust panel the connect created, or nullptr.
    class StudioAdjust* adjustPanel() const;
    // A mouse button pressed on a frame or label of the live panel: the
    // right button on the Frequency frame (index 0) or its "Span:" label
    // opens the adjust panel for the frequency; anything else gives the
    // program grid the focus.
    void fra_MouseDown(int index, Qt::MouseButton button);
    void lbl_MouseDown(int index, Qt::MouseButton button);
    void mFrmAdjust_CheckBoxChanged(int phase, int mode, int state);
    void mFrmAdjust_AdjustChanged(const QString& field, const QString& data);
    void mFrmAdjust_PhaseChanged(int phase, int mode, const QString& data);

    // ---- frequency, form, coupling, waveforms and setup options
    // (frmKivStudioControls.cpp). Each change is checked, then staged or,
    // in Immediate mode, written through the engine. ----
    void optFreq_Click(int index);
    void optForm_Click(int index);
    void optCoupling_Click(int index);
    // The span list (index 0).
    void cbo_Click(int index);
    void cboWave_Click(int index);
    QString GetSelectedCoupling() const;
    void ApplyFormCouplingToPanel();
    void ConfirmOutputDisable(const QString& what, bool& cancelled);
    void ChangeSpanForFrequency(const QString& newSpan, bool& cancelled);
    void ApplyFrequencySpan(bool& cancelled);
    // Checks the shown phases before a change (changeName "", "Waveform",
    // "Form" or "Coupling"); 0 lets it go on, 2, 6 and 7 refuse it. A switch
    // to form 3 corrects the phases about to appear and shows the review.
    int CheckPhaseVoltages(const QString& changeName);
    // True when the frequency (or voltage) limits are known; limits the
    // engine does not hold are read from the controller again, and limits
    // still unknown are told to the user.
    bool LimitsKnown(bool frequency);
    // True (after telling the user) when waveform wfNum with these samples
    // would make a programmed phase voltage excessive; action ends the message.
    bool CheckWaveRms(int wfNum, const std::vector<float>& samples, const QString& action);
    // Sends waveform n (bank 1) through the engine and then asks for the
    // controller's status; a failure of either is reported.
    void sendWaveform(int n, const QString& title, const QString& source, const QDateTime& dateTime,
                      const QString& comments, const std::vector<float>& samples);
    // The highest voltage waveform n allows now; none while the library does
    // not know the waveform.
    std::optional<float> KivMaxWaveformVrms(int n) const;
    WaveformSituation waveformSituation() const;
    // The library's item of waveform n in every phase's waveform list.
    void ShowWaveformItem(int n, const QString& title, const QIcon& picture);
    // The numeric fields: keys (13 Enter, 27 Escape, 0 any other), text
    // changes and leaving a field.
    void num_KeyPress(int index, int keyAscii);
    void num_Change(int index);
    void num_LostFocus(int index);
    void slider_PointerValueChanged(int index, double value);
    void slider_ValueCommitted(int index, double& value);
    void ckb_Click(int index);
    void ApplyOutputImpedance(bool& cancelled);

    // ---- status bars ----
    void ArrangeStatusPanels(bool busy);
    void staStatus_PanelClick(StatusPanel* panel);
    // A click on a session panel of that key, in this window or in one it
    // owns (ERR, PON, SHUTDOWN, URQ, PROT, REM act in the session window as
    // a click on its own panel; CAPTURE brings up its Probe page).
    void sessionPanelClick(const QString& key);

    // ---- controls (names are the window's own) ----
    // Connection view.
    QTabBar* tabInterface = nullptr;
    QGroupBox* fraGPIB = nullptr;
    QSpinBox* numBoard = nullptr;
    QSpinBox* numAddress = nullptr;
    QGroupBox* fraSerial = nullptr;
    QSpinBox* numPort = nullptr;
    QComboBox* cboBaud = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboFlow = nullptr;
    QComboBox* cboEOS = nullptr;
    QGroupBox* fraSimulate = nullptr;
    QListWidget* fileList = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QLabel* lblDir = nullptr;
    QLabel* fraConnectImage = nullptr;
    QGroupBox* fraFile = nullptr;
    QLabel* lblFilePath = nullptr;
    QPushButton* cmdChange = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* prgStatus = nullptr;
    QCheckBox* ckbAutoConnect = nullptr;
    QPushButton* cmdConnect = nullptr;
    // Live view.
    std::array<QGroupBox*, 6> fra{};
    QCheckBox* ckbAutoSpan = nullptr;
    std::array<QComboBox*, 1> cbo{};
    std::array<QLineEdit*, 5> num{};
    std::array<QRadioButton*, 4> optFreq{};
    std::array<QRadioButton*, 3> optForm{};
    std::array<QRadioButton*, 2> optCoupling{};
    std::array<QCheckBox*, 2> ckb{};
    std::array<MarkerSlider*, 3> slider{};
    std::array<QLabel*, 4> lbl{};
    QTableWidget* tblProgram = nullptr;
    std::array<QComboBox*, 3> cboWave{};
    QToolBar* tlbMain = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    KeyedStatusBar* staStatus1 = nullptr;
    QTimer* tmrRefresh = nullptr;
    // Progress reported during exchanges reaches prgStatus at most every
    // 50 ms, from the event loop (a progress bar repaints as its value is
    // set): the latest value waits here.
    QTimer* tmrProgress = nullptr;
    int mProgressWaiting = 0;
    void showProgressLater(int percent);
    void showProgressNow(int percent);

    // The toolbar button of a key (CONTROL ... OUTPUT), or nullptr.
    QAction* tlbButton(const QString& key) const;
    // Shows the toolbar picture of `key` on a button (kept in its "picture"
    // property).
    void setButtonPicture(QAction* button, const QString& key);
    // While the live view shows: the CONTROL, Duva Reridav and EXECUTE menus,
    // offered in the main window's menu bar.
    QList<QMenu*> barMenus() const override;
    // Those menus as the menu bar shows them: each holds its toolbar twin's
    // items while it opens and carries out the same choices.
    QMenu* mBarControl = nullptr;
    QMenu* mBarTestManager = nullptr;
    QMenu* mBarExecute = nullptr;
    void buildBarMenus();

    // Popup menus: EXECUTE (24608 "Safe", 24609 "Immediate", 24610
    // separator, 24611 "Cancel"), CONTROL and the Duva Reridav menus.
    QMenu* ExecuteMenu = nullptr;
    QMenu* ControlMenu = nullptr;
    QMenu* NewMenu = nullptr;
    std::vector<QMenu*> TestManagerMenus;
    std::vector<StudioTestFileEntry> mTestFiles;

    // The frequency slider's upper end while the controller's frequency
    // limits are not known.
    static constexpr double kNoFrequencyLimit = 1e6;

    // While set, the panels' change handlers store nothing.
    bool mBypassControls = false;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    const std::shared_ptr<ControllerEngine> mEngine = std::make_shared<ControllerEngine>();
    void buildConnectionView();
    void buildLiveView();
    void buildProgramGrid();
    void buildToolbar();
    void buildStatusBars();
    void buildExecuteMenu();
    void bindAdjustOpeners();
    bool adjustMouseDown(QObject* watched, QEvent* e);
    void bindEngine();
    void showInterfaceFrame(int tabIndex);
    void fillFileList(const QString& folder, const QString& selectName);
    void showConnectAllowed();
    void fileList_Click();
    void closeReferenceDatabase();
    void putProgressInConnectionView();
    void putProgressOverPanel();
    void setClientHeightTwips(int twips);
    // Grows the window to the least size of what it now shows.
    void growToLeastSize();
    void resizeClient(int w, int h);
    void bindRelays();
    // The live panel's reading of the engine's setup controls.
    QString engineText(int index) const;
    int engineListIndex(int index) const;
    bool engineBox(int index) const;
    void setSliderRange(MarkerSlider* s, double low, double high);
    void setSliderValue(MarkerSlider* s, double v);
    void setGridCell(int row, int col, const QString& text);
    void UpdateProgZoRange(const QString& coupling);
    void UpdateCurrentLimitRange(const QString& coupling);
    void flashCaption(QWidget* w, bool changed);
    void setExecutionChecks(bool safe);
    ExecutePanel executePanel() const;
    // The current-limit slider's upper end once known (0 before).
    double mCurrentLimitMax = 0;
    // Commits an open cell edit of the program grid.
    void commitCellEdit();
    void buildCellEditor();
    bool cellEditorEvent(QEvent* e);
    // The engine's link state of a grid cell (header 3/4, phase 2/1/0).
    int linkStateOf(int row, int col) const;
    bool cellLinked(int row, int col) const;
    bool cellDisabled(int row, int col) const;
    std::vector<int> shownPhaseRows() const;
    void mirrorCellEdit();
    // The Waveform column: its cells show their link marks but not their
    // numbers, over which each phase's waveform list lies.
    void buildWaveformColumn();
    void placeWaveformLists();
    // Opens the adjust panel beside a Volts (mode 1) or Degree (mode 3) cell.
    void showAdjustBesideCell(int row, int col);
    void cancelCellEdit();
    QString mCellEditSaved;
    void ReportStudioError(const class KivError& e);
    // After a failed write whose reply made no sense (not a timeout, a
    // cancel or a lost link), program 0 is read again from the controller,
    // so that the panel shows what the controller holds.
    void rereadHeldAfter(const class KivError& e);
    // The text of the last error the engine reported (and showed) itself.
    QString mShownByEngine;
    // Which of "Safe" and "Immediate" carries the tick: the last one chosen
    // successfully.
    bool mSafeTicked = true;
    // Gives every item of a popup menu that carries an id one handler,
    // however many menus show the item.
    void bindMenuIds(QMenu* menu);
    // What every toolbar click does first: no operation and no error pending.
    void startClick();
    QString GetProgramField(int program, const QString& field);
    void connectFailed(const class KivError* e);
    void placeLibrary();
    void EnableLiveControls(bool enable);
    void mFrmKiv_Progress(int percent);
    void engine_Error(const QString& message, const QDateTime& dateTime);
    void mFrmKiv_StatusMessage(const QString& status);
    void mFrmKiv_StatusEvent(StatusPanel* panel);
    void mFrmKiv_ButtonStatus(int item, bool value);
    void mFrmKiv_EnableControls(bool enable);
    void mFrmKiv_ProgramChanged(int prog);
    void mFrmKiv_RefreshPrograms();
    void engine_SetupChanged(const QString& field, const QString& data);
    void mFrmKiv_TabSelected(int index, bool selected);
    void mFrmKiv_TransientDone();
    void mFrmKiv_DataLog(int state, const QString& data, bool slow);
    friend class StudioWaveformCheck;
    // Shows a path in a label, shortened in the middle to the label's width
    // whenever that changes; the whole path is the tool tip.
    void showPath(QLabel* label, const QString& path);

    // The live controls' wiring and their hand-over to the engine.
    void bindLiveControls();
    bool engineLive() const;
    bool outputOn() const;
    QString p0Field(const QString& field);
    // Each is true when the controller took the change (or nothing was to be
    // sent); a failure has been reported and the panel shows the
    // controller's values again.
    bool writeP0Fields(const QList<std::pair<QString, QString>>& fields, const QString& extra = QString());
    bool writeSetup(const QString& controlSet);
    // True when the output is off afterwards.
    bool switchOutputOff();
    // The last applied or shown text of each numeric field, and whether the
    // next text change comes from a typed key.
    std::array<QString, 5> mNumTag;
    bool mNumTyping = false;
    bool mLoaded = false;
    bool mUnloading = false;
    bool mFileListFilling = false;
    bool mConnecting = false;
    QWidget* mConnectionView = nullptr;
    QWidget* mLiveView = nullptr;
    class QGridLayout* mConnectionGrid = nullptr;
};
