#pragma once

#include "CommandConsole.h"
#include "Database.h"
#include "KeyedStatusBar.h"
#include "ControlSet.h"
#include "ControllerEngine.h"
#include "InterfacePageView.h"
#include "SessionErrors.h"
#include "SessionMenusView.h"
#include "FieldEditing.h"
#include "OutputClickQueue.h"
#include "PageTabsView.h"
#include "ProgramShow.h"
#include "SessionParts.h"
#include "StatusBarView.h"
#include "StatusExchange.h"
#include "TransientKey.h"
#include "SettingsLender.h"
#include "ShellInterfaces.h"
#include "ValueCheck.h"
#include "WindowPlacement.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct AppliedReply;
class EngineConnect;
class ProgramEditing;
class SetupEditing;
class CommandConsole;
class ExchangeWait;
class KeyedStatusBar;
class SessionEnabling;
class StatusPanel;
class ToggleButton;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabBar;
class QTableView;
class EscapeLatch;
class QTreeWidgetItem;
class PhaseGrid;
class QTextEdit;
class QTimer;
class ShowThrottle;
class QTreeWidget;
class QLineEdit;
class SessionPage;
class InfoPage;
class SetupPage;
class CalibrationPageView;
class GridCellEditor;
class ProgramsPage;
class ProgramsPageView;
class SetupPageView;
class ControlPageView;
class DumpPageView;
class WaveformsPage;
class WaveformsPageView;
class TextDumpPage;
class PageTabsView;
class SessionMenusView;
class StatusBarView;
class EngineBinding;
class InfoPageView;
class ProbePageView;
class PageShowing;
class SettingsFileLoad;
namespace SessionFiles {
class Transfer;
}

// The window of one controller session or of one settings file, also run
// hidden as the controller engine of the Studio and the ZAD window.
//
// Life: construct, InitTable(name, file, mode), then Load(). A window whose
// Load fails has reported why and unloads itself. Unload() closes it from
// code; the user's close goes through the same QueryUnload rules.
// The identity and feature variables (mIdn, mModel, ... mQueryFlags) are the
// window's own, read from table Info by ReadInfo.
class frmViewEdit : public QWidget,
                    public DocumentWindow,
                    public SessionWindowView,
                    public SettingsLender {
    Q_OBJECT
    // The window's engine: the session's state and operations without
    // widgets, its own or shared with the window that opened it (the
    // Studio's). Declared first, so the names below can refer into it.
    std::shared_ptr<ControllerEngine> mEngineHeld;
    ControllerEngine* const mEngine;

public:
    // The engine this window shows. Other windows read the session and ask
    // for its operations here, never through this window's controls.
    ControllerEngine& engine() const { return *mEngine; }

    // The identity and features of the controller (the engine's), read
    // from table Info by ReadInfo.
    QString& mIdn = mEngine->identity().mIdn;
    QString& mModel = mEngine->identity().mModel;
    QString& mAssembly = mEngine->identity().mAssembly;
    QString& mMOD = mEngine->identity().mMOD;
    QString& mSerialNum = mEngine->identity().mSerialNum;
    QString& mSupportedForms = mEngine->identity().mSupportedForms;
    float& mFirmwareRev = mEngine->identity().mFirmwareRev;
    int& mTransRmsMode = mEngine->identity().mTransRmsMode;
    bool& mExtendedQuery = mEngine->identity().mExtendedQuery;
    bool& mHasCatalog = mEngine->identity().mHasCatalog;
    bool& mHasProgZo = mEngine->identity().mHasProgZo;
    bool& mHasPHAS1 = mEngine->identity().mHasPHAS1;
    bool& mHasCurrProt = mEngine->identity().mHasCurrProt;
    bool& mHasVoltProt = mEngine->identity().mHasVoltProt;
    bool& mHasMasterSlave = mEngine->identity().mHasMasterSlave;
    int& mMaxBanks = mEngine->identity().mMaxBanks;
    int& mMaxWaveforms = mEngine->identity().mMaxWaveforms;
    float& mFreqRangeLow = mEngine->identity().mFreqRangeLow;
    float& mFreqRangeHigh = mEngine->identity().mFreqRangeHigh;
    float& mVoltRangeLow = mEngine->identity().mVoltRangeLow;
    float& mVoltRangeHigh = mEngine->identity().mVoltRangeHigh;
    int& mQueryFlags = mEngine->identity().mQueryFlags;

    explicit frmViewEdit(QWidget* parent = nullptr);
    // A window over an engine another window holds too: the session's
    // state outlives this window.
    explicit frmViewEdit(std::shared_ptr<ControllerEngine> engine, QWidget* parent = nullptr);
    // A guest window over an engine that another window connected and
    // keeps: it shows the session and works its keys, pages and fields over
    // that window's link, while the engine's requests stay with the
    // controls bound before it. Closing it closes only the view: the link,
    // the settings file and the front panel stay as they are.
    struct Guest {};
    frmViewEdit(std::shared_ptr<ControllerEngine> engine, Guest, QWidget* parent = nullptr);
    bool isGuest() const { return mGuest; }
    // Shows the session of a guest window: the connected session's
    // settings file, keys and pages (nothing is asked of the controller).
    void ShowGuestSession();
    ~frmViewEdit() override;

    // ---- as the main window sees it (frmViewEditShell.cpp) ----
    int sessionMode() const override { return mMode; }
    int sessionSlaveMode() const override { return mSlaveMode; }
    bool sessionConnected() const override { return mConnected; }
    QString sessionFileName() const override { return mFileName; }
    QString sessionFileTitle() const override { return mFileTitle; }
    QString sessionRsrcName() const override { return mRsrcName; }
    void unloadSession() override { Unload(); }
    // The main toolbar: Open, and Save ("Save as Text") and Print while the
    // window has its database.
    void Form_Activate() override;
    void Form_Deactivate() override;
    // File, Edit, Window and Help, shown in the main window's menu bar.
    QList<QMenu*> childMenus() const override;
    void mnuFileSave_Click() override;
    void mnuFilePrint_Click() override;

    // ---- lending the connection to the transfer windows ----
    QObject* lenderObject() override { return this; }
    QString lenderRsrcName() const override { return mRsrcName; }
    bool lenderConnected() const override { return mConnected; }
    clsKiv* lenderKiv() override;
    Database* lenderDatabase() override;
    void CopyTable(Database& source, const QString& table) override;
    void SetOutputButton(bool on) override;
    void DrawButtonWaveform(int waveform) override;
    bool IsWaveformShown(int index) override;
    void ReloadWriterIdentity() override;
    void ClickProgramNode(const QString& key) override;
    void DeleteSelectedProgram(bool refresh) override;

    // ---- creation ----
    // Fixes the kind: 0 view a settings file, 1 edit a settings file, 2 live
    // control window, 3 ZAD engine, 6 Studio engine.
    void InitTable(const QString& name, const QString& file, int mode);
    // Loads the window; false when a settings file could not be opened (the
    // window has then shown why and is being unloaded).
    bool Load();
    // Unloads the window from code (close requests of a transient run are parked).
    void Unload();
    // Shows a loaded window as a child of the main window.
    void ShowWindow();


    // ---- state ----
    // The form the window shows (1, 2 or 3 phases) and the selected program.
    int kivForm() const { return mKivForm; }
    int progSel() const { return mProgSel; }
    // The status exchange and the state it leaves (the executing program,
    // the soft start, when a program and a transient started).
    const StatusExchange& statusExchange() const { return mStatusExchange; }

    // The window's settings database (not open while there is none) and the
    // record sets of its panes.
    Database& mdb();
    // Takes over an open database as the window's own (the connect does).
    void setDatabase(const Database& db);

    // Child windows (the live kinds own a reader and a writer).
    // The reader and writer are the engine's: a window over the Studio's
    // engine talks over the Studio's link.
    SessionReader* frmRead() const { return mEngine->reader(); }
    SessionWriter* frmWrite() const { return mEngine->writer(); }
    SessionMeter* frmMeter() const { return mMeter.get(); }
    SessionTransient* frmTrans() const { return mTrans.get(); }
    void setMeter(std::unique_ptr<SessionMeter> meter);
    // Gives the engine a reader (the connect and tests use it).
    void setReader(std::unique_ptr<SessionReader> reader);

    // What the window does while a controller exchange waits (the bar with
    // the Cancel key).
    ExchangeWait* exchangeWait() const { return mWait; }

    bool editable() const { return mEditable; }
    bool busy() const { return mBusy; }

    // ---- status bar and errors ----
    void LogError(QString& text, long callerErrNumber = 0);
    void LogError(const QString& text, long callerErrNumber = 0);
    void ClearError();
    void SetPanelState(const QString& key);
    void UpdatePanels(bool busy);
    void staStatus_PanelClick(StatusPanel* panel);
    void ckbCapture_Click();
    StatusPanel* panel(const QString& key) const;

    // ---- connection ----
    void Connect();
    void Disconnect();
    void cmdConnect_Click();
    void EnableSettingsControls(bool enable);

    // ---- status exchange and front panel ----
    void UpdateStatus() override;
    void UpdateExecutingProgram();
    void frmRead_VisaActive(int state);
    // Applies a control set ("header,value;header,value...") in one write
    // and reads the changed settings back.
    QString UpdateControl(const QString& controlSet);
    // Writes one field of a program (a key, or "SEG,n,key") to the
    // controller; for P0 the extra control set goes first and its read-back
    // and the status come back in the same reply.
    void ProgDefField(int prog, const QString& field, const QString& value, const QString& extra);
    // The settings controls' handlers (the user's edits, and the window's
    // own calls).
    void num_LostFocus(int index);
    bool gridLocked() const { return mGridLocked; }
    bool pollArmed() const;

    // ---- interface page ----
    QString UpdateInterface();
    void SaveInterface();
    void UpdateBrowse(QListWidget* mFileList, QLabel* lblDir);
    void cmdChange_Click();
    void cmdBrowse_Click();
    void ArrangeTabs();
    void EnableInterfaceControls(bool enable);
    void ShowConnectedLayout(bool connected);

    // ---- tabs and panes ----
    // Selects the tab of that key (as a click would); false when there is none.
    bool SelectTab(const QString& key);
    QString selectedTabKey() const;
    // The tabs' captions, in their order.
    QStringList tabCaptions() const;
    // Gives a status bar the pictures of this window's status panels.
    static void addStatusImages(KeyedStatusBar* bar);
    QStringList tabKeys() const;
    void AddTab(const QString& key, const QString& caption);

    // Settings panes: the settings tables editor's part of the window.
    void LoadDatabase(bool openFile) override;
    void ReadInfo();
    void ReadSetup(bool show);
    void ReadKFactors(bool show);
    void ReadProgZoCal(bool show);
    void RefreshFromController();
    // Writes a value into a grid cell and through to the database and, in a
    // live window, the controller, whose read-back the grid then shows. A
    // cell the grid does not have, or a value outside the controller's
    // range, is refused with a message and changes nothing.
    void UpdateTableField(int index, int row, int col, const QString& value);
    // The check of values sent to this window's controller, with the ranges
    // its settings give.
    ValueCheck valueCheck();
    // The in-cell editor's focus loss commits its text.
    void txtCellEdit_LostFocus();
    // The range of programmable output impedance for a form and coupling
    // ("DIRECT" or "XFMR"); pages not filled yet are read first (from the
    // controller when readMissing). Errors reach the caller.
    void CalcProgZoLimits(int form, const QString& coupling, float& min, float& max, bool readMissing = true);
    // ---- the Programs page (frmViewEditPrograms.cpp) ----
    // Shows the node (reading a program the cache lacks in a live window),
    // or walks the programs from mRangeStart to it.
    void trvProgSeg_NodeClick(QTreeWidgetItem* node);
    void RefreshSelectedNode();
    // Column links of the phase grids 3 and 4.
    int CheckBoxState(int index, int row, int col) const;
    void TableLinkClick(int index, int row, int col);
    void LinkColumn(int index, int col, bool link);
    // True when the column of that grid is linked as a whole.
    bool linkState(int grid, int column) const;
    // Ctrl+A: walks every program, dropping each first when alt is set.
    void SelectAllPrograms(bool alt);
    void frmTrans_Selected(int segment);
    void ShowWaveform(int index) override;
    void UpdateEditMenu(bool enable);
    // The settings dump (frmViewEditDump.cpp).
    void DumpSettings(bool withWaveforms);
    // The settings dump of one program alone, as plain text with "\r\n"
    // line ends (the dump page then holds it).
    QString ProgramDumpText(int program);
    void mnuEditPrint_Click();
    // Edit menu Insert and Delete (frmViewEditInsert.cpp).
    void mnuEditInsert_Click();
    void mnuEditDelete_Click();
    // Writes the shown program from the cache to the controller.
    void SendSelectedProgram();
    // Edit > Export and Import: program files on the Programs page, waveform
    // files on the Waveforms page.
    void mnuEditExport_Click();
    void mnuEditImport_Click();
    // ---- the Waveforms page (frmViewEditWaveforms.cpp) ----
    // Ctrl+A on the Waveforms page: walks every waveform (alt: read afresh).
    void SelectAllWaveforms(bool alt);
    // The transient view asks for a waveform's samples; empty when the
    // cache lacks its table.
    void frmTrans_GetWaveform(int bank, int wfNum, QList<float>* samples);
    // The reader stored a waveform while it read all settings.
    void frmRead_WaveformUpdated(int wfNum);
    // Reads waveform index + 1 of the shown bank from the controller.
    void ReadWaveform(int index);
    // Stores a waveform in the cache and, in a session, writes it to the
    // controller; a failed write leaves the cache as it was.
    void SendWaveform(int wfNum, int bank, const QString& title, const QString& source, const QDateTime& dateTime,
                      const QString& comments, const QList<float>& samples);
    // A waveform a transfer window wrote: stored and shown, nothing sent.
    void UpdateWaveform(int wfNum, int bank, const QString& source, const QDateTime& dateTime,
                        std::span<const float> samples) override;

    // The hidden "Flash..." command of the "Text" menu: replaces the
    // controller's firmware from an Intel HEX file through its flash loader.
    void mnuTextFlash_Click();

    bool flashRunning() const { return mFlashRunning; }

    // Query-unload rules: unloadMode 0 is the window's own close box.
    void Form_QueryUnload(bool* cancel, int unloadMode);

    // ---- controls (names are the window's own) ----
    // For the windows built over this one (the Studio, the sequence editor)
    // and the tests that drive the window as a user would. An index out of
    // range gives nullptr. The menus, the tab strip, the status bar and its
    // keys are their views', the status line and progress bar the
    // interface page's, the probe's controls the Probe page's.
    QMenu* mnuEdit() const { return mMenus->edit; }
    QMenu* mnuText() const;
    QMenu* mnuWaveform() const { return mMenus->waveform; }
    QMenu* mnuTrans() const;
    QAction* mnuFileOpenView() const;
    QAction* mnuFileSave() const;
    QAction* mnuEditImport() const { return mMenus->editImport; }
    QAction* editPrintAction() const { return mMenus->editPrint; }
    QAction* mnuEditExport() const { return mMenus->editExport; }
    QAction* mnuEditDelete() const { return mMenus->editDelete; }
    QAction* mnuEditInsert() const { return mMenus->editInsert; }
    QAction* mnuTextFlash() const;
    QAction* mnuWaveformCursor() const { return mMenus->waveformCursor; }
    QAction* mnuWaveformDefault() const;
    QAction* mnuWaveformZoom() const;
    QAction* mnuWaveformPan() const;
    QAction* mnuTransExport() const;
    QAction* mnuTransPrint() const;

    QTabBar* tabGroup() const { return mTabs->tabs(); }
    SetupPage* pageSetup() const { return mPageSetup; }
    ProgramsPage* pagePrograms() const { return mPagePrograms; }
    WaveformsPage* pageWaveforms() const { return mPageWaveforms; }
    QTextEdit* rtfInfo() const { return mRtfInfo; }
    QTextEdit* rtfDump() const { return mRtfDump; }
    // 0 the Setup page, 1 the Programs page, 2..4 the program view's
    // frames, 5 the ProgZo Cal page, 6 the hardware configuration.
    QWidget* fra(int i) const { return at(mFra, i); }
    // 0 kFactors, 1 and 2 ProgZo Cal (direct, transformer), 3 and 4 the
    // program and segment grids.
    QTableView* table(int i) const { return at(mTable, i); }
    // The settings controls: num 0..16, ckb 0..6, cbo 0..8.
    QLineEdit* num(int i) const { return at(mNum, i); }
    QCheckBox* ckb(int i) const { return at(mCkb, i); }
    QComboBox* cbo(int i) const { return at(mCbo, i); }
    QRadioButton* optTransBased(int i) const { return at(mOptTransBased, i); }
    QTreeWidget* trvProgSeg() const { return mTrvProgSeg; }
    QWidget* fraWaveButtons() const { return mFraWaveButtons; }
    // The Waveforms page's buttons.
    QPushButton* optWave(int i) const { return at(mOptWave, i); }
    int optWaveCount() const { return int(mOptWave.size()); }
    QWidget* graph() const { return mGraph; }
    QLineEdit* txtCellEdit() const;
    // The Probe page (command console) and its controls.
    QWidget* fraProbe() const;
    CommandConsole* probe() const { return mProbe; }
    QCheckBox* ckbCapture() const { return mProbe->ckbCapture; }
    QComboBox* cboString() const { return mProbe->cboString; }
    QTextEdit* txtReceived() const;
    // The connection page.
    QTabBar* tabInterface() const { return mInterface->tabInterface; }
    QGroupBox* fraGPIB() const { return mInterface->fraGPIB; }
    QGroupBox* fraSerial() const { return mInterface->fraSerial; }
    QGroupBox* fraSimulate() const { return mInterface->fraSimulate; }
    QSpinBox* numPort() const { return mInterface->numPort; }
    QComboBox* cboBaud() const { return mInterface->cboBaud; }
    QComboBox* cboParity() const { return mInterface->cboParity; }
    QComboBox* cboFlow() const { return mInterface->cboFlow; }
    QComboBox* cboEOS() const { return mInterface->cboEOS; }
    QListWidget* fileList() const { return mInterface->fileList; }
    QCheckBox* ckbAutoConnect() const { return mInterface->ckbAutoConnect; }
    QPushButton* cmdConnect() const { return mInterface->cmdConnect; }
    QLabel* lblStatus() const { return mInterface->lblStatus; }
    QProgressBar* prgStatus() const { return mInterface->prgStatus; }
    // The status bar and the front-panel keys.
    KeyedStatusBar* staStatus() const { return mStatusBar->staStatus; }
    ToggleButton* cmdExecute() const { return mStatusBar->cmdExecute; }
    ToggleButton* cmdOutput() const { return mStatusBar->cmdOutput; }
    ToggleButton* cmdTrans() const { return mStatusBar->cmdTrans; }
    ToggleButton* cmdLock() const { return mStatusBar->cmdLock; }
    ToggleButton* cmdBeep() const { return mStatusBar->cmdBeep; }
    QPushButton* cmdRefresh() const { return mStatusBar->cmdRefresh; }
    QPushButton* cmdStatus() const { return mStatusBar->cmdStatus; }
    QTimer* tmrRemoteStatus() const;

    // The window's own placement, in twips, as the placement rules see it.
    int frameTopTwips() const;
    int frameLeftTwips() const;

signals:
    void Progress(int percent);
    void Error(const QString& message, const QDateTime& dateTime);
    void FilePath(const QString& name, const QString& title);
    void Interface(const QString& desc);
    void StatusMessage(const QString& status);
    void ConnectState(int state);
    void FormChanged(int value);
    void StatusEvent(StatusPanel* statusPanel);
    void Shutdown();
    void ExecutingProgram(int prog);
    void ProgramSelected(int prog);
    void ButtonStatus(int item, bool value);
    void EnableControls(bool enable);
    void ProgramChanged(int prog);
    void RefreshPrograms();
    void SetupChanged(const QString& field, const QString& data);
    void UpdateTableLinks();
    void UpdateWaveform(int wfNum, const QString& title, const QString& source,
                        const QDateTime& dateTime, const QString& comments);
    void TabSelected(int Index, bool Selected);
    void TransientDone();
    void DataLog(int state, const QString& data, bool slow);

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    template <class C>
    static auto at(const C& c, int i) -> typename C::value_type
    {
        return i >= 0 && i < int(c.size()) ? c[size_t(i)] : nullptr;
    }

    // The tests' view of the window's state (testsupport/session).
    friend struct frmViewEditState;

    // ---- state ----
    // The session's file, kind and connection (the engine's).
    QString& mFileName = mEngine->session().fileName;
    QString& mFileTitle = mEngine->session().fileTitle;
    int& mMode = mEngine->session().mode;
    int& mSlaveMode = mEngine->session().slaveMode;
    bool& mConnected = mEngine->session().connected;
    QString& mRsrcName = mEngine->session().rsrcName;

    QString mSetupStr;
    QString mProgramStr, mSegmentStr;
    // The program the window shows is the engine's program selection.
    bool& mHasSegments = mEngine->programs().hasSegments;
    int& mProgSel = mEngine->programs().selected;
    int mKivForm = 3;
    // The status exchange and the state it leaves (the executing program,
    // the soft start, when a program and a transient started).
    StatusExchange& mStatusExchange = mEngine->status();
    int& mExecutingProgram = mStatusExchange.executingProgram;
    double& mExecuteStartTime = mStatusExchange.executeStartTime;
    double& mTriggerStartTime = mStatusExchange.triggerStartTime;
    bool& mSoftStart = mStatusExchange.softStart;
    // The last error and how the next one shows.
    SessionErrors& mErrors = mEngine->errors();
    QString& mErrorStr = mErrors.text;
    QDateTime& mErrorDate = mErrors.date;
    bool& mErrorVerbose = mErrors.verbose;
    int HelpContextID = 0;

    // The in-cell editor of the five grids.
    GridCellEditor* mCellEditor = nullptr;

    // Start of a range walk (a program number, -1 none) and whether the
    // walk drops each program before it reads it again.
    int mRangeStart = -1;
    bool mAltRefresh = false;

    // ---- controls (names are the window's own) ----
    // The pages, one per tab key; each holds its own controls, which the
    // members below name as the window's own.
    SetupPage* mPageSetup = nullptr;
    // The kFactors and ProgZo Cal pages.
    CalibrationPageView* mCalibration = nullptr;
    ProgramsPage* mPagePrograms = nullptr;
    // The Waveforms page and its view.
    WaveformsPageView* mWaveforms = nullptr;
    WaveformsPage* mPageWaveforms = nullptr;
    TextDumpPage* pageDump = nullptr;
    QTextEdit* mRtfInfo = nullptr;
    QTextEdit* mRtfDump = nullptr;
    // 0 the Setup page, 1 the Programs page, 2..4 the program view's
    // frames, 5 the ProgZo Cal page, 6 the hardware configuration.
    std::array<QWidget*, 7> mFra{};
    std::array<QTableView*, 5> mTable{};
    std::vector<QLineEdit*> mNum;          // 0..16
    std::vector<QCheckBox*> mCkb;          // 0..6
    std::vector<QComboBox*> mCbo;          // 0..8
    std::array<QRadioButton*, 2> mOptTransBased{};
    QTreeWidget* mTrvProgSeg = nullptr;
    QWidget* mFraWaveButtons = nullptr;
    std::vector<QPushButton*> mOptWave;    // the Waveforms page's buttons
    QWidget* mGraph = nullptr;
    // The Probe page (command console).
    CommandConsole* mProbe = nullptr;

    // The interface page; its Connect key, status line and progress bar
    // serve the window's connect and status texts.
    InterfacePageView* mInterface = nullptr;

    QTimer* tmrRefresh = nullptr;

    // RAII guard for mBusy.
    struct BusyGuard {
        explicit BusyGuard(bool& f) : flag(f), old(f) { flag = true; }
        ~BusyGuard() { flag = old; }
        bool& flag;
        bool old;
    };

    // Counts an operation of the window that pumps window messages (a
    // connect, a front-panel command) for its length.
    struct OperationScope {
        explicit OperationScope(int& n) : count(n) { ++count; }
        ~OperationScope() { --count; }
        int& count;
    };

    SessionLink& link();
    // Gives the reader's VISA session the window's wait hook.
    void armExchangeWait();
    // Binds the engine's reader and writer to this window, each once: an
    // ordinary window takes all their events, a guest only their status
    // texts and progress (its keys and lamps follow the engine).
    void bindReader();
    void bindWriter();
    QPointer<QObject> mBoundReader;
    QPointer<QObject> mBoundWriter;
    // The other open ordinary window over this window's engine, which goes
    // on with the session when this one closes (closingToo: one that is
    // closing as well counts); none when this is the last.
    frmViewEdit* heir(bool closingToo = false) const;
    void frmRead_ShutDown(int status);
    void frmRead_StatusMessage(const QString& text);
    // The front-panel keys: their view runs their exchanges
    // (frmViewEditControl.cpp).
    void createControlPage();
    frmViewEdit(std::shared_ptr<ControllerEngine> engine, bool guest, QWidget* parent);
    // The window's binding to its engine (its view, EngineBinding): the
    // engine's front-panel keys follow the window's, the window works the
    // session's controls for the engine (a guest only while no other
    // controls are bound) and shows its errors; its unbindEngine hands them
    // back.
    void bindEngine();
    // "KIV Control - ", the interface's name and the settings file's.
    QString connectedCaption() const;
    const bool mGuest = false;
    // The engine's lamp clicks report through this window.
    bool mLampsReported = false;
    // The status bar's event lamps follow the engine's, whose clicks report here.
    void bindLamps();
    // The engine's lamp clicks report their failures and show the pending
    // error through this window from now on.
    void takeLampReports();
    // The PROG panel shows the program the controller executes.
    void showExecutingProgram(int prog);
    // The Setup page and the settings controls it shares with the Programs
    // page: its view binds them (frmViewEditSettings.cpp).
    void createSetupPage();
    void bindCalibrationPages();
    // The engine's phase cell write has ended: the view's texts follow the
    // cells, and a kept value is announced (frmViewEditCells.cpp, with the
    // in-cell editor of all grids).
    void phaseCellWritten(int program, bool changed);
    void bindCellEditor();
    // A page selected while the window is hidden: its refresh leaves the
    // controls' enabled states alone, and its graph waits for the window
    // to show (mPageShowing: what each page does when its tab is selected).
    bool mRefreshHidden = false;
    std::unique_ptr<PageShowing> mPageShowing;
    // What this window adds to the engine's setup write-through.
    SetupEditing::Hooks editingHooks();
    void waitSeconds(double seconds);
    void buildMenus();
    // The toolbar follows a connect or disconnect of the active window.
    void activateWhenActive();
    void buildPanes();
    void buildProbePage();
    void bindInterfacePage();
    void buildStatusBar();
    void showPage(SessionPage* page);
    // The settings file's open, load and close over the window's views.
    SettingsFileLoad fileLoad();
    void closeDatabase();
    void placeFrontPanelButtons();
    // Registers the window and gives it the size at which every tab, every
    // status panel and the tallest page show.
    void prepareShow();
    void placeWindow();
    void hideAllPanes();
    void tabGroupChanged(int qtIndex);
    // Shows the page of the tab just selected.
    void showTab(const QString& key);
    // The graph of the Waveforms page's pressed button.
    void ShowCheckedWaveform();
    void createWaveformsPage();
    void tmrRefresh_Timer();
    void Form_Unload();
    void reportLoadFailure(long number, const QString& description);
    void showErrorBox(const QString& text);
    // The Programs page: its view binds it to the engine's programs.
    void bindProgramsPage();
    // The connect and disconnect over the window's own parts they work.
    class ConnectFlow connectFlow();
    // A joining window selects the node of the session's selection.
    void selectShownNode();
    // Edit > Export and Import of the shown page's files.
    SessionFiles::Transfer fileTransfer();

    bool& mEditable = mEngine->session().editable;
    bool mBusy = false;
    bool mFlashRunning = false;
    bool mLoaded = false;
    bool mUnloading = false;
    bool mConnecting = false;
    // Set while the window loads the pages of a session under way.
    bool mJoining = false;
    bool mConnectErrorLogged = false;
    int mOperations = 0;  // running operations (OperationScope)
    bool mGridLocked = false;
    // What the controls' enabling and the connected layout do (bindEnabling).
    std::unique_ptr<SessionEnabling> mEnabling;
    void bindEnabling();
    // Where the window and its meter open, and where they were.
    WindowPlacement mPlacement{this};

    // The reads' and writes' status text (lblStatus and the STATUS panel)
    // and progress (prgStatus); throttled during a range walk.
    std::unique_ptr<ShowThrottle> mStatusShow;
    void showStatusText(const QString& text);

    // The engine's reader and writer, as the pages name them.
    template <class Part, Part* (ControllerEngine::*held)() const>
    struct EnginePart {
        ControllerEngine* engine;
        Part* get() const { return (engine->*held)(); }
        Part* operator->() const { return get(); }
        Part& operator*() const { return *get(); }
        explicit operator bool() const { return get() != nullptr; }
    };
    EnginePart<SessionReader, &ControllerEngine::reader> mRead{mEngine};
    EnginePart<SessionWriter, &ControllerEngine::writer> mWrite{mEngine};
    std::unique_ptr<SessionMeter> mMeter;
    // The connect and the status poll over the engine.
    std::unique_ptr<EngineConnect> mConnect;
    std::unique_ptr<SessionTransient> mTrans;
    // The settings database and the rows the pages show (the engine's).
    Database& mDb = mEngine->database();
    Recordset& mSetupRSet = mEngine->shown().setup;
    Recordset& mProgRSet = mEngine->shown().program;
    Recordset& mSegRSet = mEngine->shown().segment;
    bool mReadOnly = false;
    // Set while the window changes its settings controls itself: their
    // handlers then write, store and announce nothing.
    bool mBypassEvent = false;
    int mWaveIndex = 0;  // the pressed waveform button

    QWidget* mClient = nullptr;      // the area below the menu bar
    ExchangeWait* mWait = nullptr;
    QWidget* mPageArea = nullptr;    // the pages, below the tab strip
    // The window's frame: its tab strip and pages, menus, status bar and keys.
    PageTabsView* mTabs = nullptr;
    SessionMenusView* mMenus = nullptr;
    StatusBarView* mStatusBar = nullptr;
    // Last, so that they go first: they work the members above (the
    // Programs page borrows the Setup page's settings controls).
    std::unique_ptr<SetupPageView> mSetupView;
    std::unique_ptr<ProgramsPageView> mProgramsView;
    std::unique_ptr<DumpPageView> mDumpView;
    std::unique_ptr<ControlPageView> mControl;
    std::unique_ptr<InfoPageView> mInfo;
    std::unique_ptr<ProbePageView> mProbeView;
    std::unique_ptr<EngineBinding> mBinding;
    DumpPageView& dumpView();
};
