#pragma once

// The test plan window: the plan's objective and preferences on keyed tabs,
// the selected step's panel, the run band, the step grid and the status bar
// the Studio relays its controller's state to. The plan itself and its file
// commands live in TestPlanDocument; the window binds its controls to it.

#include "PlanSteps.h"
#include "ShellInterfaces.h"
#include "TestPlanDocument.h"
#include "TestPlanRun.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <memory>

class KeyedStatusBar;
class QAbstractItemView;
class QAction;
class QKeyEvent;
class QMouseEvent;
class RichAppender;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTableView;
class QTableWidget;
class QComboBox;
class QTextEdit;
class QTimer;
class QToolBar;
class PlanRunWindow;
class SequenceReport;
class StatusPanel;
class StepGridMouse;
class WindowListMenu;
class frmKivStudio;
class frmTestSequence;
class frmViewEdit;

namespace TestPlanSettings {
// The window's design client size, in twips.
constexpr int kDesignWidth = 8925;
constexpr int kDesignHeight = 6165;
const QString& widthKey();
const QString& heightKey();
const QString& splitterKey();
} // namespace TestPlanSettings

class frmTestPlan : public QWidget, public DocumentWindow, public TestPlanHost {
    Q_OBJECT
public:
    explicit frmTestPlan(QWidget* parent = nullptr);
    ~frmTestPlan() override;

    TestPlanDocument& document() { return mDoc; }
    const TestPlanDocument& document() const { return mDoc; }

    // ---- the Studio's side ----
    // Binds the window to the Studio, its session engine, its test sequence
    // window and that window's report.
    void Init(frmKivStudio* studio);
    frmKivStudio* mFrmKivStudio = nullptr;
    frmViewEdit* mFrmKiv = nullptr;
    QPointer<frmTestSequence> mFrmTestSequence;
    // The report window of the test sequence window (none once it unloaded).
    SequenceReport* report() const;

    void ButtonStatus(int item, bool value);
    void StatusMessage(const QString& text);
    void progress(int value);
    void EnableControls(bool enable);
    void StatusEvent(StatusPanel* panel);
    void setProgPanel(const QString& text, const QString& picture);
    void ShowProgressBar(bool show);
    void staStatus_PanelClick(StatusPanel* panel);

    // ---- commands ----
    void mnuFileNew_Click() override { mDoc.mnuFileNew_Click(); }
    void mnuFileOpen_Click() override { mDoc.mnuFileOpen_Click(); }
    void mnuFileSave_Click() override { mDoc.mnuFileSave_Click(); }
    void mnuFileSaveAs_Click() override { mDoc.mnuFileSaveAs_Click(); }
    void mnuFileRevert_Click() override { mDoc.mnuFileRevert_Click(); }
    void mnuFileExit_Click();
    void OpenFile(const QString& path) { mDoc.OpenFile(path); }
    void FileOpen(const QString& path) { mDoc.FileOpen(path); }
    // The close request (mode 0 the close box, -1 the Studio); true to stay open.
    bool Form_QueryUnload(int mode);
    // Stores the size and the split (once).
    void Form_Unload();
    // Selects the tab of that key and brings the window forward.
    void ShowPanel(const QString& key);
    // The key of the selected tab.
    QString selectedTabKey() const;

    // ---- activation ----
    void Form_Activate() override;
    void Form_Deactivate() override;
    QList<QMenu*> childMenus() const override;
    void UpdateFileMenu();

    // ---- controls ----
    QTabBar* tabGroup = nullptr;
    QStackedWidget* tabPages = nullptr;
    QSplitter* splitter = nullptr;
    QMap<int, QTextEdit*> rtf;
    QMap<int, QWidget*> fra;
    QMap<int, QLabel*> lbl;
    QMap<int, QCheckBox*> ckb;
    QMap<int, QLineEdit*> txt;
    QMap<int, QProgressBar*> prgTest;
    QLabel* picStep = nullptr;
    QTableWidget* gridTemplate = nullptr;
    QPushButton* cmdLoadTemplate = nullptr;
    QToolBar* tlbRun = nullptr;
    QTableView* gridSteps = nullptr;
    PlanStepModel* stepModel = nullptr;
    QComboBox* cbo = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    QProgressBar* prgStatus = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileRevert = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuWindow = nullptr;
    WindowListMenu* mnuWindowView = nullptr;
    QMenu* mnuHelp = nullptr;

    bool WindowActive = false;

    // ---- the step grid ----
    // Rebuilds every row and every step's Step Info from the plan's steps,
    // then the caption and the selected step's panel.
    void RefreshSteps();
    // Writes the run result of step `index` into its row.
    void ShowStepResult(int index);
    QString BuildStepInfoRtf(int index) const;
    // The test sequence window changed the file `path` (its step `planStep`
    // of this plan, from 1, when it serves the plan).
    void TestSequenceChanged(const QString& path, const QString& planame, int planStep, bool Dirty, bool invalid,
                             bool opened);
    // F5: every step's summary read again (their results cleared).
    void RefreshStepSummaries();
    // Opens the current row's sequence in the test sequence window.
    void gridSteps_DblClick();
    // The selected rows, counted from 1 (first, last); (-1, -1) for none.
    std::pair<int, int> selectedRows() const;
    void selectRows(int first, int last);

    // ---- step commands ----
    enum Command {
        CmdAdd = 0x6000,
        CmdCut = 0x6001,
        CmdCopy = 0x6002,
        CmdPaste = 0x6003,
        CmdDelete = 0x6004,
        CmdSelectAll = 0x6005,
        CmdClearResults = 0x6007,
        CmdTextLoad = 0x6010,
        CmdTextSave = 0x6011,
        CmdTextGoto = 0x6022,
    };
    QMenu* mnuStep = nullptr;
    QMenu* mnuRichText = nullptr;
    // The item of that command, or nullptr.
    QAction* menuAction(int command) const;
    void UpdateStepMenu();
    // Shows `menu` at a point of the window (pixels) and runs the command chosen.
    void DoPopupMenu(QMenu* menu, const QPoint& at);
    void runCommand(int command);
    // The selected steps into the step buffer; the rows copied, or none.
    std::optional<std::pair<int, int>> CopyStepsToBuffer();
    void CopySteps() { CopyStepsToBuffer(); }
    void CutSteps();
    void PasteSteps();
    void DeleteSelectedSteps();
    void SelectAllSteps();
    // Removes the steps of rows row1..row2 (from 1).
    void DeleteSteps(int row1, int row2);
    void ClearStepResults(int row1, int row2);

    // ---- the selected step's panel ----
    void ShowSelectedStep();
    void SetStepHeader(const QString& title, const QString& iconKey, const QString& text);
    void ShowSelectionTimes(int first, int last);
    // Shows the run state in the run band.
    void ShowRunState(int state);
    int mSelectedStep = -1;
    double mSelectionTime = 0;
    // The plan's progress before the selection, in percent (the bar shows it rounded).
    double planProgress() const { return mPlanProgress; }
    // The step header's text after its picture.
    QLabel* lblStepText = nullptr;
    bool mPressDuringRun = false;

    // ---- the plan's run ----
    // The run toolbar's button of a key ("START" .. "REPORT").
    QAction* runButton(const QString& key) const;
    void tlbRun_ButtonClick(const QString& key);
    // The 100 ms tick (the run goes on at it) and the run tick (1 ms after a
    // step's sequence was opened, once).
    void tmrRefresh_Timer();
    void tmrRun_Timer();
    QTimer* tmrRefresh = nullptr;
    QTimer* tmrRun = nullptr;
    // The test sequence window's events.
    void mFrmTestSequence_Done(int errCode, const QString& errDesc, const QDateTime& errDate);
    void mFrmTestSequence_Elapsed(double t);
    void mFrmTestSequence_TemplateChanged(const QString& name);
    // Locks (false) or unlocks the plan's editable fields.
    void EnableEditing(bool allow);
    // Brings the report onto the plan's template (a fresh report when
    // `newReport`); false after the message that it is missing, or when the
    // user kept the report's unsaved changes.
    bool LoadReportTemplate(bool newReport);
    void WritePlanHeader();
    void WriteStepResult(int step, int code, const QString& text, const QDateTime& date);
    TestPlanRun& planRun() { return *mRun; }
    // The sequence window the runs drive instead of the Studio's (nullptr:
    // the Studio's again).
    void setRunSequence(PlanSequence* sequence);

    // ---- the rich-text export's preferences block ----
    QString BuildPreferencesRtf() override;
    RichAppender* composedText() override;

    // ---- the template cell ----
    // Opens the template list over the cell.
    void gridTemplate_Click();
    void cmdLoadTemplate_Click();
    // The share of the free height the tab area has (0.1 to 0.9).
    double splitShare() const { return mSplitShare; }

    // ---- TestPlanHost ----
    void commitEdits() override;
    void showInfo(const TestPlanInfo& info) override;
    QString objectiveRoundTrip(const QString& rtf) override;
    std::optional<int> allowEditBoxValue() const override;
    void showFileLabels(const QString& partNumber, const QString& version, const QString& path,
                        const QString& updated) override;
    void showTemplate(const QString& name) override;
    void refreshSteps() override { RefreshSteps(); }
    void showSelectedStep() override { ShowSelectedStep(); }
    void showRunState(int state) override { ShowRunState(state); }
    void selectObjectiveTab() override;
    void setCaption(const QString& caption) override;
    void updateFileMenu() override { UpdateFileMenu(); }
    void activate() override;
    void hideWindow() override;
    void setBusy(bool busy) override;
    QString resourceName() const override;
    QString sequencePlanName() const override;
    QString sequenceFilePath() const override;
    TestSequenceDocument::Info sequenceInfo() const override;
    bool sequenceQueryUnload(int mode) override;
    void stopSequenceRun() override;
    bool reportQueryUnload() override;
    void restartReport() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // A press on the window's frames and labels commits the field being edited.
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void buildTabs();
    void buildRunBand(QWidget* lower);
    void buildStepGrid();
    void buildMenus();
    void tabGroup_Click();
    void restoreSize();
    void applyShare();
    void commitObjective();
    void commitPassword();
    void ckb_Click();
    void buildPopupMenus();
    bool stepGridKey(QKeyEvent* k);
    // Switches the enable box of step `row` (from 0); with `wholeSelection`
    // and the row inside the selection, every selected step takes its new
    // state. True when the whole selection was set.
    bool toggleStepEnable(int row, bool wholeSelection);
    void gridSteps_MouseDown(int row, int col);
    void noStepSelected();
    // Selects the tab of `key`; shows the selected step also when it was selected already.
    void selectTab(const QString& key);
    void richTextMenu(int index, const QPoint& at);
    void commitTemplate();
    // Commits the information fields without moving the keyboard.
    void commitFields();
    void fillTemplateList();

    TestPlanDocument mDoc;
    void buildRun();
    std::unique_ptr<PlanRunWindow> mRunWindow;
    std::unique_ptr<TestPlanRun> mRun;
    double mSplitShare = 0.5;
    QSize mNormalSize;
    bool mUnloaded = false;
    bool mClosing = false;
    int mBusy = 0;
    bool mForwardingPress = false;
    StepGridMouse* mGridMouse = nullptr;
    bool mTemplatePicked = false;
    QMetaObject::Connection mReportDirtyLink;
    QMetaObject::Connection mReportReloadLink;
    // The template box's list.
    QPointer<QAbstractItemView> mTemplateList;
    double mPlanProgress = 0;
    // The rich-text box the rich-text menu acts on.
    int mTextMenuBox = 2;
};

// Makes the Studio's connect create this window as its test plan window.
void RegisterTestPlanWindow();
