#pragma once

// The test sequence window: the MDI child in which one test sequence is
// edited, stored and run. It is a thin view over the document
// (TestSequenceDocument) and the plain state of TestEditorState.h; the
// Studio creates it when it connects and owns it.

#include "ShellInterfaces.h"
#include "TestEditorState.h"
#include "TestSequenceDocument.h"
#include "TestSequenceHost.h"
#include "StepGridModel.h"
#include "ControlItems.h"
#include "RichAppender.h"
#include "SequenceReport.h"
#include "SequenceRun.h"
#include "StepSummaries.h"

#include <QMap>
#include <QPointer>
#include <QTextDocument>
#include <QWidget>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class CellTextEditor;
class CellListEditor;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QKeyEvent;
class QProgressBar;
class QPushButton;
class QSplitter;
class KeyedStatusBar;
class MeterPanel;
class QBoxLayout;
class StatusPanel;
class StepGridMouse;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;
class QToolBar;
class WindowListMenu;
class frmKivStudio;
class OutputSeqEditor;
class frmOutputSeq;
class frmOutputSeqBrowser;
class ScriptEngine;

class frmTestSequence : public QWidget, public DocumentWindow, public TestSequenceHost {
    Q_OBJECT
public:
    explicit frmTestSequence(frmKivStudio* studio = nullptr, QWidget* parent = nullptr);
    ~frmTestSequence() override;

    TestSequenceDocument& document() { return mDoc; }
    const TestSequenceDocument& document() const { return mDoc; }

    // ---- loading, layout and closing ----
    void Form_Load();
    // Writes the size and split share, releases the menus and the owned
    // windows and resets the script engine (once).
    void Form_Unload();
    bool isUnloaded() const { return mUnloaded; }
    // The share of the free height the tab area has.
    double splitShare() const { return mSplitShare; }

    // ---- activation and the File menu ----
    void UpdateFileMenu();
    void Form_Activate() override;
    void Form_Deactivate() override;
    QList<QMenu*> childMenus() const override;
    void mnuFileNew_Click() override;
    void mnuFileOpen_Click() override;
    void mnuFileSave_Click() override;
    void mnuFileSaveAs_Click() override;
    void mnuFileRevert_Click() override;
    void mnuFileExit_Click();
    void cmdLoadTemplate_Click();
    // Makes `name` the sequence's report template and lists the templates
    // again; the choice is marked while its file is missing.
    void UpdateTemplate(const QString& name);
    // Gives the report the chosen template; false after the message that it
    // is missing.
    bool LoadReportTemplate(bool force);
    // The template the report was last set up from.
    QString reportTemplate() const { return mReportTemplate; }
    void CloseOutputSequence();

    // ---- the owner's requests ----
    // The close request (mode 0 the user's close box, -1 the owner's, 1 and
    // above the main window or the program closing); true to stay open.
    bool Form_QueryUnload(int mode);
    void FileOpen(const QString& path);
    void OpenFile(const QString& path);

    // Shows a popup menu at a point of the window (pixels) and runs the
    // command chosen in it.
    void DoMenuCommand(QMenu* menu, const QPoint& at);
    // Runs a popup menu command by its number; an unknown number does nothing.
    void runMenuCommand(int command);
    // The items of the step menu and the new-step menu follow the state.
    void UpdateStepMenu();
    // The item of a popup menu with that command number, or nullptr.
    QAction* menuAction(int command) const;

    // ---- the step list ----
    // Rebuilds every row and the steps' derived fields, then the panel.
    void RefreshStepRow();
    // Brings the panel area up to date with the selection and the tab.
    void ShowStepPanel();
    // While step `step` (from 0) runs, its result panel shows `buffer`, the
    // step's result as the run writes it, in place of the result last
    // stored: the lines are written once and appear as they come. The
    // result view has its own document back as soon as it shows another
    // step, another tab or this step's stored end. nullptr ends the loan of
    // `step` (-1: of any step) at once; it must end before the buffer goes.
    void showRunningResult(int step, QTextDocument* buffer);
    void SetStepHeader(const QString& prefix, const QString& iconKey, const QString& text);
    // The figures of the selected rows first..last (counted from 1).
    void UpdateStepStatus(int first, int last);
    void UpdateMaxFrequency();
    // Lists the step files again when the sequence browser shows their folder.
    void RefreshTestStepsFolder();
    // The selected rows, counted from 1 (first, last); (-1, -1) for none.
    std::pair<int, int> selectedRows() const;
    void selectRows(int first, int last);

    // ---- entry boxes ----
    // The focus, commit and keys of the text boxes `txt` (0 comment, 6 time
    // limit; the others belong to their panels) and of the rich-text boxes
    // `rtf` (1 step value, 2 objective). A commit runs only while its focus
    // index is set and clears it first, so a message box that takes the
    // focus away does not commit the same entry twice.
    void txt_GotFocus(int index);
    void txt_LostFocus(int index);
    void rtf_GotFocus(int index);
    void rtf_LostFocus(int index);
    // Commits the pending entry (the focus goes to the tab strip first).
    void EndStepEdit();
    // The Timer boxes changed: the step's duration follows them.
    void num_Change();
    // Stores the time limit box as the Transient step's parameter.
    void ApplyTimeLimit(int step);
    // Stores the value box as the Script step's parameter.
    void ApplyScriptValue(int step);

    // ---- step clipboard and list editing ----
    void SelectAllSteps();
    void CopySelectedSteps();
    void CutSelectedSteps();
    void DeleteSelectedSteps();
    void DeleteSteps(int row1, int row2);
    void PasteSteps();
    void PruneOrphanTransientSteps();

    // ---- step programs ----
    // Opens the program of the current row's Steady State or Transient step.
    void gridSteps_DblClick();
    // Opens the program of the step whose step file `path` names.
    void OpenOutputSequence(const QString& path);
    // True when the user cancelled saving a step program being edited, so
    // that the caller drops what it was about to do.
    bool PromptSaveOutputSequence();
    // Puts the output sequence editor away before steps move (their files
    // are named by position): unsaved edits of a step program are offered
    // for saving into their step first. False when the user cancelled, or
    // when the save itself changed the steps, so the move is not made.
    bool PutAwayStepProgram();
    QList<TestStepRecord> ClipboardSteps;
    // The file the output sequence editor has open; none while no editor is bound.
    QString editorFileName() const;

    // ---- the Meter step panel ----
    // Shows a Meter text in the panel (the step is not touched).
    void FillMeterPanel(const QString& text);
    // Stores a Meter text the panel gives back in step i, with its
    // duration (NaN: left to the list), and shows the list and the panel
    // again.
    void ApplyMeterPanel(int i, const QString& parameter, double seconds);
    void AddMeterItem(const QString& name);
    void DeleteMeterItem();
    MeterPanel* meterPanel = nullptr;

    // ---- the controller's status, passed on by the Studio ----
    // The indicator panels copy the session window's (picture, bevel,
    // enabled state, tool tip and tag; not the text).
    void StatusEvent(StatusPanel* panel);
    // A status text switches the bar to its progress layout (the progress
    // bar and the text); "" switches it back. The operator prompt gets the
    // text too.
    void StatusMessage(const QString& status);
    // The progress bar of the progress layout, and the operator prompt's.
    void progress(int percent);
    // Whether the window may start new actions: the run toolbar stays
    // enabled while a step runs, so STOP does too.
    void EnableControls(bool enable);
    // A front-panel key of the session window changed (1 Output, 2 Lock,
    // 3 Transient, 4 Execute): a transient switched on, outside soft start,
    // tells the running step that its transient has started.
    void ButtonStatus(int item, bool value);
    void setProgPanel(const QString& text, const QString& picture);
    QProgressBar* prgStatus = nullptr;

    // ---- controls and state ----
    int CurrentStep = -1;
    bool Updating = false;
    bool WindowActive = false;
    bool PressDuringRun = false;
    float mMaxFreq = 0;
    int TxtFocus = -1;
    int RtfFocus = -1;
    int CboFocus = -1;
    QTableWidget* EditGrid = nullptr;
    int EditRow = -1;
    int EditCol = -1;

    QTabWidget* tabGroup = nullptr;
    QSplitter* splitter = nullptr;
    QTableView* gridSteps = nullptr;
    StepGridModel* stepModel = nullptr;
    QLabel* picStep = nullptr;
    QTableWidget* gridLimits = nullptr;
    QComboBox* gridTemplate = nullptr;
    QPushButton* cmdLoadTemplate = nullptr;
    QToolBar* tlbRun = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    QMap<int, QTextEdit*> rtf;
    QMap<int, QLineEdit*> txt;
    QMap<int, QLineEdit*> num;
    QMap<int, QCheckBox*> ckb;
    QMap<int, QLabel*> lbl;
    QMap<int, QProgressBar*> prgTest;
    QMap<int, QWidget*> fra;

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
    QAction* mnuHelpTopics = nullptr;
    QAction* mnuHelpAbout = nullptr;
    // The popup menus by name ("StepMenu", "NewStepMenu", ...).
    QMap<QString, QMenu*> popupMenus;

    // The script engine of Script steps: made when the window loads, reset
    // when it closes; a script still unwinding keeps it after the window.
    std::shared_ptr<ScriptEngine> ScriptHost;
    // The report window the window writes its runs into; none until the
    // report window's library is registered.
    std::unique_ptr<SequenceReport> mFrmReport;
    // The window's runs; none until the run library is registered.
    std::unique_ptr<SequenceRun> mRun;
    // The run toolbar's button of a key ("START" .. "REPORT"), or nullptr.
    QAction* runButton(const QString& key) const;
    // Acts on the key of a run button, of this window's run toolbar or of
    // another window's (the test plan presses START and STOP of its own).
    void ToolbarRun(const QAction* button);
    void ToolbarRun(const QString& key);
    // The Studio's controller error, passed on to the run.
    void RunError(int errCode, const QString& errDesc, const QDateTime& errDate);
    // The tick count when the user last started a run from the run toolbar
    // (the test plan sets it before it starts a sequence).
    qint64 mSessionID = 0;

    // ---- step checks, Program List, limits and the Allow Edit lock ----
    // The controller programs the Program List lets a run use: "?" for each
    // (100 entries, by program number).
    QStringList ProgramTable;
    // Reads the Program List box into ProgramTable and marks a list that is
    // not valid (red text, the tag of lbl(22)); true when it is valid.
    bool ParseProgramList();
    // The same, and a list that is not valid is reported: the Preferences
    // tab comes up and a message says how a list is written.
    bool CheckProgramList();
    // The clicks of Allow Edit (0) and Lock Frequency Span (1).
    void ckb_Click(int index);
    // Enables or disables every control that edits the sequence.
    void LockEditControls(bool allowEdit);
    // Lock Frequency Span shows only where the source's span can change,
    // and follows bit 0 of the sequence's report flags.
    void RefreshFrequencySpanLock();
    // Opens the floating text box over cell EditRow, EditCol of EditGrid
    // (alignment 0 left, 1 right, 2 centred), starting with `first` when
    // it is not empty.
    void OpenCellTextEditor(int alignment, const QString& first = QString());
    CellTextEditor* cellEditor() const { return mCellEditor; }
    QMap<int, QLabel*> img;

    // ---- Control and VISA panels ----
    // The Control items, marked with what the connected source offers.
    QList<ControlItem> ControlItems;
    QTableWidget* gridControl = nullptr;
    QMap<int, QTableWidget*> gridVisa;
    // The floating list of the panel grids.
    CellListEditor* cboCell = nullptr;
    // Binds the window to the Studio, its sequence browser and the
    // browser's sequence editor, and to the connected source: the Control
    // items it offers and the Control menu's Add entries (once).
    void Init(frmKivStudio* owner);
    frmKivStudio* mFrmKivStudio = nullptr;
    frmOutputSeqBrowser* mFrmOutputSeqBrowser = nullptr;
    // The browser's sequence editor, and its window (the browser builds it
    // when it is first asked for, to be shown); null while unbound.
    QPointer<OutputSeqEditor> mSeqEditor;
    frmOutputSeq* mFrmOutputSeq() const;
    // Shows a step's text in its panel; changes no step. Unknown Control
    // names are dropped, items the source lacks are hidden but kept.
    void FillControlPanel(const QString& text);
    void FillVisaPanel(const QString& text);
    // Writes the panel back into step i and draws the list again.
    void ApplyControlPanel(int i);
    void ApplyVisaPanel(int i);
    // Adds item k below the current row (first when none); deletes the current row.
    void AddControlItem(int k);
    void DeleteControlItem();

    // ---- User Input panel ----
    // The preamble box txt(5) and the item grid: "#", Prompt, Type, Initial
    // Value (the whole stored value, choices included, as its data) and
    // Report Field, one row per item.
    QTableWidget* gridUserInput = nullptr;
    // Shows a User Input step's text in the panel; changes no step.
    void ShowUserInputPanel(const QString& parameter);
    // Fills grid row `row` (0 the first item) from one item line.
    void LoadUserInputRow(int row, const QString& line);
    // Writes the panel back into step i and draws the list again.
    void StoreUserInputPanel(int i);
    // The composed text the sequence's rich-text export is written into:
    // blocks, text and pictures appended at its end, indented by their
    // first line.
    int LeftIndent() { return mComposer.LeftIndent(); }
    void setLeftIndent(qint64 twips) { mComposer.setLeftIndent(twips); }
    void AppendRTF(const QString& rtf, qint64 indent) { mComposer.AppendRTF(rtf, indent); }
    void AppendText(const QString& text, int size, bool flag) { mComposer.AppendText(text, size, flag); }
    void AppendIcon(const QImage& picture) { mComposer.AppendIcon(picture); }

    // Removes the current item row and stores the panel; nothing without one.
    void DeleteUserInputRow();

    // ---- TestSequenceHost ----
    std::optional<QString> programListBoxText() const override;
    std::optional<int> allowEditBoxValue() const override;
    void showHeader(const TestSequenceInfo& info) override;
    void showFileLabels(const QString& pathLine, const QString& updatedLine) override;
    void updateFileMenu() override { UpdateFileMenu(); }
    void refreshStepRows() override { RefreshStepRow(); }
    void endStepEdit() override { EndStepEdit(); }
    QString stepIconKey(int step) const override;
    void setCaption(const QString& caption) override;
    void changed(const QString& path, const QString& planName, int planStep, bool dirty, bool invalid,
                 bool opened) override;
    void showRunState(int state) override;
    void updateTemplate(const QString& name) override { UpdateTemplate(name); }
    bool reportCloseRequest() override;
    void reportInit() override;
    bool reportPromptSave() override;
    void activate() override;
    void hideWindow() override;
    void interruptRun() override;
    QString resourceName() const override;
    QStringList sessionLimitTexts() const override;
    std::optional<Range> frequencyRange() const override;
    std::optional<Range> voltageRange() const override;
    std::optional<StepCheckSource> stepCheckSource() const override;
    // What the connected controller adds to its program CRC.
    CrcSessionFlags crcSessionFlags() const override;
    QString summarizeComment(int step) const override;
    QString summarizePreferences() const override;
    RichAppender* composedText() override { return &mComposer; }
    int editorMode() const override;
    void setEditorMode(int mode) override;
    bool editorDirty() const override;
    void pressEditorSaveAs() override;
    bool editorQueryUnload() override;
    void closeOutputSequence() override;
    void editorSetupChanged(const QString& name, const QString& value) override;

signals:
    // A run ended: its result code, the failed or stopped step's result
    // text and the time of the result.
    void Done(int errCode, const QString& errDesc, const QDateTime& errDate);
    // A run goes on: seconds of the run, on every tick of a running step.
    void Elapsed(double t);
    // The report template of a sequence run by a test plan was changed.
    void TemplateChanged(const QString& name);
    void Changed(const QString& path, const QString& planame, int planStep, bool Dirty, bool invalid, bool opened);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The result view shows `lent`, or its own document (nullptr).
    void viewResultDocument(QTextDocument* lent);
    QTextDocument* mResultText = nullptr; // the result view's own document
    QPointer<QTextDocument> mRunningResult;
    int mRunningResultStep = -1;
    // The page size of the document lent to the view, given back with it.
    QPointer<QTextDocument> mLentShown;
    QSizeF mLentPageSize;

    void buildTabs();
    void buildRunBand(QWidget* lower);
    void buildStepGrid();
    void buildMenus();
    void buildStatusBar();
    void ShowProgressMode(bool show);
    // A click on an enabled panel acts as in the session window: its
    // indicators do their own actions, CAPTURE brings its Probe page.
    void staStatus_PanelClick(StatusPanel* panel);
    void buildPopupMenus();
    void restoreSize();
    void splitterMoved();
    void applyShare();
    void headerBoxEdited();
    void showLimits();
    void fillTemplates(const QString& name);
    void templateChosen(int index);
    bool stepGridKey(QKeyEvent* k);
    // Switches the enable box of step row `row` (from 0); with
    // `wholeSelection` and the row inside the selection, every selected step
    // takes its new state. True when the selection is to stay as it is.
    bool toggleStepEnable(int row, bool wholeSelection);
    void noStepSelected();
    void stepGridClicked(const QModelIndex& cell);
    void stepMenuAt(const QPoint& viewportPos);
    void runStepCommand(int command);
    void importStep();
    void exportStep();
    void textCommand(int command);
    void userInputCommand(int command);
    QString promptRtf();
    QString scriptRtf();
    bool commandEnabled(int command) const;
    bool entryKey(int index, QKeyEvent* k);
    bool richTextKey(int index, QKeyEvent* k);
    void richTextMenu(int index, const QPoint& at);
    void composeResultCopy();
    // Puts the header's picture after its prefix, in the header as laid out now.
    void placeStepPicture();
    void showEntryError(const QString& title, const QString& text);
    bool windowActiveForEdits() const;
    void bindMeterPanel(QBoxLayout* valueLayout);
    void showMeterPanel(const TestStepRecord& step);
    bool meterCommand(int command);
    void meterGridReleased(Qt::MouseButton button, const QPoint& globalPos);

    void buildEditLock(QGridLayout* layout, int row);
    void programListCommitted();
    void passwordCommitted();
    bool openLimitEditor(int row, int column, const QString& first);
    void limitCommitted(int row, const QString& text);
    CellTextEditor* mCellEditor = nullptr;
    void buildStepPanels(QVBoxLayout* layout);
    QString controlItemValue(int k) const;
    void moveControlRow(int from, int to);
    bool openControlCell(int row, int column, const QString& first);
    void controlValueCommitted(int row, const QString& text);
    bool openVisaCell(int index, int row, int column, const QString& first);
    void visaValueCommitted(QTableWidget* grid, int row, const QString& text);
    bool controlGridEvent(QObject* watched, QEvent* e);
    void controlMenuAt(const QPoint& viewportPos);
    void bindUserInputPanel(QBoxLayout* valueLayout);
    bool openUserInputCell(int row, int column, const QString& first);
    void userInputTextCommitted(int row, int column, const QString& text);
    bool userInputGridEvent(QObject* watched, QEvent* e);
    void userInputMenuAt(const QPoint& viewportPos);
    void insertUserInputLine(const QString& line);
    void moveUserInputRow(int from, int to);
    void exportUserInputItem();
    bool mControlsBound = false;
    // The step summaries, and what they show of the bound source.
    std::unique_ptr<StepSummaryBuilder> mSummaries = StepSummaryBuilders::make();
    QTextDocument mComposed;
    RichAppender mComposer{&mComposed, nullptr, RichAppender::composedOptions()};
    SummarySource summarySource() const;
    // The report's template changed: the User Input steps' report fields
    // are checked again.
    void userInputFieldsChanged();
    int mControlDragRow = -1;
    int mUserInputDragRow = -1;

    frmKivStudio* mStudio = nullptr;
    TestSequenceDocument mDoc;
    double mSplitShare = TestEditorSettings::kDefaultShare;
    bool mUnloaded = false;
    bool mClosing = false;
    QSize mNormalSize;
    QString mReportTemplate;
    StepGridMouse* mGridMouse = nullptr;
    int mTextMenuBox = 2;
};

// From now on the Studio creates this window as its test sequence window.
void RegisterTestSequenceWindow();
