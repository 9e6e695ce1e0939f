#pragma once

// The Studio's sequence browser: the grid of the controller's stored
// programs 1 to 99, each shown with the sequence file that holds the same
// program (matched by CRC), the folder tree and file list of the sequence
// files under the program folder's "Output Sequences" folder, and the open
// and save panel through which the browser's sequence editor opens and
// saves files. The window (OutputSeqBrowserView) only shows; the file list
// and the grid's rows are plain classes (SequenceFileList, ProgramsGrid).
// Every controller exchange goes through the Studio's session engine.

#include "ProgramsGrid.h"
#include "SeqStudioLink.h"
#include "SequenceFileList.h"
#include "StudioBrowserFiles.h"
#include "ShellInterfaces.h"
#include "StudioServices.h"
#include "WaveformPlacement.h"
#include "frmOutputSeq.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <array>
#include <deque>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class KeyedStatusBar;
class QAction;
class QTreeWidgetItem;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QTableView;
class QToolBar;
class QTreeWidget;
class frmOutputSeqBrowser;

// The programs grid's rows as a table model: one row per program in the
// grid's display order, columns "#", "Volts", "Freq", "Segs", "File Name",
// "CRC", "Comments" and the hidden "Sort Index".
class ProgramsGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colNumber, colVolts, colFreq, colSegs, colFileName, colCrc, colComments, colSortIndex, Columns };
    explicit ProgramsGridModel(const ProgramsGrid& grid, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The rows were redrawn (or sorted).
    void changed();
    // Program prog's row was redrawn.
    void rowChanged(int prog);
    // The sorted column and its order (1 ascending "UP", 2 descending "DN").
    int sortColumn = 0;
    int sortOrder = 1;
    // The program of a model row.
    int programAt(int row) const;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // A check mark was clicked (save mode): the row of program prog.
    std::function<void(int prog)> markClicked;

private:
    const ProgramsGrid& mGrid;
    // The sort mark the header was last given.
    int mShownSortColumn = 0;
    int mShownSortOrder = 1;
};

class OutputSeqBrowserView : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    explicit OutputSeqBrowserView(QWidget* parent = nullptr);
    ~OutputSeqBrowserView() override;

    QLabel* lblTitle = nullptr;
    QTableView* gridPrograms = nullptr;
    ProgramsGridModel* gridModel = nullptr;
    QPushButton* cmdExecute = nullptr;
    QPushButton* cmdTrigger = nullptr;
    QToolBar* tlbMain = nullptr;
    QAction* actOutput = nullptr;
    QTreeWidget* fldrView = nullptr;
    QLabel* listHeader = nullptr;
    QTreeWidget* FileView = nullptr;
    // The open and save panel: in open mode only its keys show ("Open");
    // in save mode the file name and the program box too ("Save").
    QWidget* fraFileName = nullptr;
    QLineEdit* txtFileName = nullptr;
    QComboBox* cboFileType = nullptr;
    QPushButton* cmdOpenSave = nullptr;
    QPushButton* cmdCancel = nullptr;
    KeyedStatusBar* staStatus = nullptr;
    QProgressBar* prgStatus = nullptr;
    // The programs menu in the main window's bar (also the grid's popup).
    QMenu* mnuPrograms = nullptr;
    QAction* mnuRefresh = nullptr;
    // The menu's items by id (24576 New ... 24586 Refresh).
    QAction* menuItem(int id) const;

    QList<QMenu*> barMenus() const override;

    // A press or double click on the grid's rows, before the grid acts on
    // it: true when it was dealt with (and goes no further).
    std::function<bool(bool doubleClick, QPoint at)> gridPress;
    // The file list's and the folder tree's menus (also their popups).
    QMenu* mnuFile = nullptr;
    QMenu* mnuFolder = nullptr;
    // An item of mnuFile or mnuFolder by its name ("rename", "delete",
    // "copy", "paste", "newfolder").
    QAction* fileItem(QMenu* menu, const QString& name) const;

    // Files dropped on the file list (target: the folder it shows), on a
    // folder of the tree (target: that folder) or on a program row (target
    // empty, prog that row's program): true when taken.
    std::function<bool(const QList<QUrl>& files, const QString& target, int prog)> filesDropped;
    // A drag starts from the file list or a program row: the files it carries.
    std::function<QList<QUrl>(QWidget* from)> dragFiles;

    // A click on Execute or Transient (press, release or double click),
    // before the key acts on it: true when it was dealt with.
    std::function<bool(QPushButton* key, QEvent* event)> keyClick;

signals:
    // The window is shown (again).
    void shown();
    // A key pressed in the programs grid; *handled is set when it acted.
    void gridKey(int key, Qt::KeyboardModifiers modifiers, bool* handled);
    // A key pressed in the file list or the folder tree.
    void fileKey(QWidget* in, int key, Qt::KeyboardModifiers modifiers, bool* handled);
    // The file list or the programs grid took the focus.
    void listFocused(QWidget* list);
    // A press in the grid's header row, on column c.
    void headerPressed(int column);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildStatusBar();
    QPoint mDragStart;
    QWidget* mDragFrom = nullptr;
};

class frmOutputSeqBrowser : public StudioBrowser, public StudioBrowserFiles {
public:
    // InitBrowser: binds to the Studio and creates the visible editor.
    explicit frmOutputSeqBrowser(frmKivStudio* studio);
    ~frmOutputSeqBrowser() override;

    QWidget* window() override;
    void Form_QueryUnload(bool* cancel, int unloadMode) override;

    // ExecutingProgram (Let): the "PROG" panel, the editor's run state.
    void setExecutingProgram(int prog) override;
    int ExecutingProgram() const { return mExecutingProgram; }
    QString progPanelText() const override { return mProgText; }
    QString progPanelPicture() const override { return mProgPicture; }
    void SetupChanged(const QString& field, const QString& data) override;
    void TransientDone() override;
    void progress(int percent) override;
    void StatusMessage(const QString& status) override;
    void EnableControls(bool enable) override;
    void ButtonStatus(int item, bool value) override;
    void StatusEvent(StatusPanel* panel) override;
    // Rebuilds the file list and asks the controller for its programs
    // (":PROG:EXEC?;:PROG:CRC?"): every row is drawn again and matched to
    // the files by CRC. A failure is logged by the session; the rows drawn
    // before it keep their new content, the others their old one. While
    // the session is still connecting only the file list is rebuilt: the
    // Studio asks again once its connect has ended.
    void RefreshPrograms() override;
    void ProgramChanged(int prog) override;
    // Redraws the rows that show a file, without asking the controller.
    void RefreshProgramRows();
    // Draws the row of program prog (form 0: an empty slot).
    void UpdateProgramRow(int prog, int form, qint16 crc);

    // ---- the file list ----
    // The entry of a file renewed or dropped; the list shown follows when
    // it shows the file's folder.
    int FileListAddItem(const QString& path) override;
    // The same with the program fields and CRC of the row programRow stands on.
    int FileListAddItem(const QString& path, Database& db, const Recordset& programRow);
    int FileListDeleteItem(const QString& path) override;
    QString listedFolder() const override;
    void RefreshFileListing() override;
    void LinkFileToProgram(const QString& path, int prog, qint16 crc);
    QString GetProgNameCRC(int prog, QString& name) const;
    void GetCrcList(std::vector<QString>& list) const;
    const SequenceFileList& fileList() const { return mFileList; }
    const ProgramsGrid& grid() const { return mGrid; }

    // The folder the files are listed from, and the test sequences' own.
    static QString sequenceRoot();
    static QString testStepsFolder();
    // Lists the folders and the files of the chosen folder again.
    void RefreshFiles();
    // Opens a sequence file in the editor and shows it; false (after
    // telling the user) when it could not be read, or when the user kept
    // the changed sequence the editor holds.
    bool OpenFile(const QString& path);

    // ---- the file panel ----
    // Renames a file or folder of the panel to newName (a bare name): false,
    // with the reason told, when it is refused. A sequence file keeps the
    // extension of its form; the programs that showed it show it renamed.
    bool RenameItem(const QString& path, const QString& newName);
    // Deletes a file of the list after asking; its programs show unlinked.
    void DeleteFile(const QString& path);
    // Creates a folder in folder ("New Folder", numbered when taken) and
    // starts editing its name; its path, "" when refused.
    QString NewFolder(const QString& folder);
    // Copies files into folder (a file of that name there is replaced
    // after asking); refused in the test steps' folder. True when any came.
    bool PasteFiles(const QList<QUrl>& files, const QString& folder);
    // The file list's pattern from the file-type combo ("*.fm1;*.fm3").
    QString ApplyFileTypeFilter();
    void UpdateFileButtons();
    static bool IsSequenceRoot(const QString& path);

    // ---- open and save panel ----
    void SaveAsRequested(int request);
    void SetOpenSaveMode(bool save);
    bool IsSaveMode() const;
    int saveRequest() const { return mSaveRequest; }
    void cmdOpenSave_Click();
    void cmdCancel_Click();
    static QString SavePath(const QString& folder, const QString& typedName, int form);
    // Save mode: the program rows checked for the save, in grid order.
    QList<int> checkedPrograms() const;
    // Turns the check mark of program prog's row on or off.
    void toggleMark(int prog);

    // The editor the user sees: its window, built when first asked for
    // (to be shown), and the editor itself, which the browser keeps from
    // its start and drives without the window.
    frmOutputSeq* mFrmOutputSeq();
    OutputSeqEditor& sequenceEditor() { return *mSeq; }
    // The window, when it has been built.
    frmOutputSeq* editorWindow() const { return mEditorWindow; }
    // The hidden worker that reads programs and stores files: the editor's
    // logic alone, without a window.
    OutputSeqEditor* mFrmTempOutputSeq() const { return mWorker; }
    OutputSeqBrowserView* view() const { return mView; }

    // ---- selection, execute and trigger ----
    // The program of the grid's current row; 0 when no program row is current.
    int currentProgram() const;
    // Loads program n into the hidden worker, draws its row and shows its file.
    void OpenProgram(int n);
    // Opens the current row's program in the editor (asks to create it on
    // the controller when it is not stored).
    void EditSelectedProgram();
    // Runs the selection handling again for the current row.
    void ReselectProgramRow();
    // Sorts the program rows by a column: ascending first, then alternating.
    void SortProgramsByColumn(int column);
    int sortOrder(int column) const { return mSortOrder[size_t(column)]; }
    // The Execute or Trigger button changed to its present value.
    void ExecuteSelectedProgram(QPushButton* button);
    void UpdateExecuteButtons();
    // Asks whether to save the editor's changes: 6 Yes, 7 No, 2 Cancel.
    int PromptSave();
    int pendingAction() const { return mPendingAction; }
    // Clicks on Execute and Transient that came while the controller was
    // busy, to run in the order they came.
    int queuedClicks() const { return int(mQueuedClicks.size()); }

    // ---- program commands ----
    // A key of the grid (also the popup's items); true when it acted.
    bool gridKey(int key, Qt::KeyboardModifiers modifiers);
    void UpdateProgramsMenu();
    bool IsSequenceFile(const QString& path);
    // The path a file copied onto a program is taken from: the file itself
    // inside the sequence folder (outside the test steps), else a copy in
    // the current folder; "" when the copy failed.
    QString PlaceSequenceFile(const QString& path);
    void CopySequenceToProgram(const QString& path, int n);
    static bool IsTestStepsPath(const QString& path);

private:
    void selectionChanged();
    void tmrUpdateState_Timer();
    // Records work for the timer's next tick (1 execute again, 2 rebuild the
    // list and the rows after files changed, 3 finish a file's rename).
    void setPendingAction(int code);
    // The file panel's upkeep: 2 or 3 as above.
    void runFileAction(int code);
    void FinishRename();
    // Keeps the paths the views hold in step with a renamed file or folder.
    void repathViews(const QString& from, const QString& to);
    // The controller or the window is in the middle of something that the
    // timer's work must not run inside.
    bool pendingWorkMustWait() const;
    // The controller is busy with an exchange, or Execute or Transient is
    // still acting on an earlier click.
    bool executeBusy() const;
    void queueClick(QPushButton* key);
    void runQueuedClick();
    void ArrangeStatusPanels(bool progress);
    void staStatus_PanelClick(StatusPanel* panel);
    void mFrmOutputSeq_ButtonsChanged();
    void setButton(QPushButton* b, bool on, unsigned color, const QString& caption = QString());
    void selectProgramRow(int prog);
    void ExecuteManualMode();
    void RefreshCommand();
    void NewProgram();
    void DeleteProgram();
    void CopyProgram();
    void PasteProgram();
    void showFileOf(const QString& path);
    void ClearFileSelection();
    void InitWaveCombos();
    void RestoreWindowState();
    void finishSave(int request);
    void redrawRow(int prog, int form, qint16 crc);
    void refreshFolders();
    bool fileKey(QWidget* in, int key, Qt::KeyboardModifiers modifiers);
    // Refuses a command of the file panel on the test steps: beeps and
    // empties the clipboard, so a refused cut or copy leaves nothing to paste.
    void refuseFileCommand();
    void fileItemRenamed(QTreeWidgetItem* item, bool folder);
    void folderChanged();
    void showFolder(const QString& folder);
    // Makes folder the tree's current folder (when the tree lists it).
    void selectFolder(const QString& folder);
    QString currentFolder() const;
    QString selectedFile() const;
    // The program that holds this CRC: the file's linked program, else the
    // first row that shows it; -1 when none.
    int ProgramOfCrc(qint16 crc, const QString& path) const;
    // The editor's waveform window placement from the settings.
    void restoreWaveformPlacement();
    void storeWaveformPlacement();
    WaveformPlacement mWavesPlacement;

    QPointer<frmKivStudio> mStudio;
    StudioSeqOwner mOwner;
    QPointer<OutputSeqBrowserView> mView;
    std::unique_ptr<OutputSeqEditor> mSeq;
    QPointer<frmOutputSeq> mEditorWindow;
    QPointer<OutputSeqEditor> mWorker;
    SequenceFileList mFileList;
    ProgramsGrid mGrid;
    int mExecutingProgram = 0;
    // Set while the programs are refreshed: a refresh the refresh itself
    // causes (a changed program shown in the session) does not start again.
    bool mRefreshing = false;
    // Set while every row is drawn: the grid is told once at the end, not
    // row by row (each telling fits its columns again).
    bool mDrawingAllRows = false;
    QString mProgText, mProgPicture;
    bool mWaveCombos = false;
    bool mWorkerCombos = false;
    bool mOpeningPrograms = false;
    QString mSplitterTag;
    // Set while the code itself changes the buttons or the grid's row.
    bool mBypassEvent = false;
    bool mExecuteInProgress = false;
    bool mInExecute = false;
    std::deque<QPointer<QPushButton>> mQueuedClicks;
    QTimer* tmrClickQueue = nullptr;
    bool mSelectionBusy = false;
    // RenameItem told the user something (a message box took the focus).
    bool mRenameTold = false;
    // A double click came while the selected program was read.
    bool mOpenWhenRead = false;
    int mPendingAction = 0;
    // File upkeep (2 or 3) that came while an execute waits its turn (1).
    int mPendingFileAction = 0;
    // The old and the new path of the file whose rename action 3 finishes.
    QString mRenameOldPath, mRenameNewPath;
    QTimer* tmrUpdateState = nullptr;
    std::array<int, 8> mSortOrder{};
    // EnableControls: the states kept by a disable, the control that had
    // the focus, and the lock the save holds.
    std::array<bool, 5> mSavedEnabled{};
    bool mEnableLock = false;
    QPointer<QWidget> mLastFocus;
    bool mActive = false;
    bool mReselect = false;
    int mLastSelectedRow = -1;
    int mSaveRequest = 0;
    int mSavedWindowState = -1;
    QString mSaveFolder;
    // The program chosen when save mode began, chosen again after it.
    int mProgramBeforeSave = 0;
    QString mFilePattern;
    // The list that last had the focus: the file list or the programs grid.
    QPointer<QWidget> mLastFocusList;
};

// Makes the Studio create this browser when it connects.
void RegisterSequenceBrowser();
