#pragma once

// The output sequence editor window: the nominal table and the program
// controls, the segment table, the preview graph, the execute and trigger
// buttons, its own toolbar, the controller toolbar and the keyed status bar.
// The window is never opened by the user directly: the sequence browser and
// the test sequence window create it and drive it through editor(). All of
// its state lives in the OutputSeqEditor it binds to, so an owner that
// keeps an editor of its own (newEditor()) builds the window over it only
// when the window is first to show: the window shows the editor as it
// stands then.

#include "OutputSeqEditor.h"
#include "SeqReport.h"
#include "ShellInterfaces.h"

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class KeyedStatusBar;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QTextEdit;
class QToolBar;
class SeqGrid;
class SeqGraphView;

class frmOutputSeq : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    explicit frmOutputSeq(OutputSeqEditor::Helpers helpers = {}, QWidget* parent = nullptr);
    // The window over an editor its owner keeps, which outlives the window.
    explicit frmOutputSeq(OutputSeqEditor& editor, QWidget* parent = nullptr);
    ~frmOutputSeq() override;

    // An editor for a window built later over it: with the window's
    // waveform window and transient view, and an adjust panel that the
    // window takes as its own once it is built.
    static std::unique_ptr<OutputSeqEditor> newEditor();

    OutputSeqEditor& editor() { return *mEditor; }
    OutputSeqModel& model() { return mEditor->model; }

    // Owners' members that act on the window itself.
    void InitSequence(SeqStudio* owner, bool full) { mEditor->InitSequence(owner, full); }
    void ClearAll() { mEditor->ClearAll(); }
    void HideSeq() { mEditor->HideSeq(); }
    void Form_QueryUnload(int& cancel, int unloadMode) { mEditor->Form_QueryUnload(cancel, unloadMode); }

    // DocumentWindow: the main toolbar while the editor is the active window.
    void Form_Activate() override;
    void Form_Deactivate() override;

    // The sequence report (frmOutputSeqReport.cpp): written into the hidden
    // rich-text box rtfDump, printed (its text, under the caption) or saved
    // as an RTF file ("Save As Text").
    void BuildSequenceReport();
    void SaveRTF() override;
    void PrintSequence() override;
    SeqReportInput reportInput() const;
    QTextEdit* rtfDump = nullptr;

    // ---- controls (named as the editor's code names them) --------------------------
    QToolBar* toolBar = nullptr;
    QToolBar* tlbMain = nullptr;
    QAction* toolButton(const QString& key) const;
    QTableView* tblProgram = nullptr;
    QTableView* tblSegments = nullptr;
    std::array<QComboBox*, 2> cbo{};
    std::array<QLineEdit*, 5> num{};
    std::array<QRadioButton*, 3> optEvent{};
    std::array<QComboBox*, 3> cboWave{};
    QCheckBox* ckbAutoRms = nullptr;
    QCheckBox* ckbCycleBased = nullptr;
    QLineEdit* txtComment = nullptr;
    QPushButton* cmdExecute = nullptr;
    QPushButton* cmdTrigger = nullptr;
    SeqGraphView* graph = nullptr;
    std::array<QCheckBox*, 4> ckbWave{};
    QLabel* lblEventTime = nullptr;   // caption of the event-time slide
    QLabel* lblEvents = nullptr;      // caption of the events slide
    KeyedStatusBar* staStatus = nullptr;
    QProgressBar* prgStatus = nullptr;
    QLabel* lblRatio = nullptr;
    QLineEdit* txtCellEdit = nullptr;   // laid over the cell being edited
    QComboBox* cboWF = nullptr;         // the segment waveform picker
    QFrame* fra0 = nullptr;        // the program controls
    QFrame* fra1 = nullptr;        // the sequence options
    // The popup menus built from the editor's entries.
    QMenu* tableMenu() const { return mTableMenu; }
    QMenu* graphMenu() const { return mGraphMenu; }

    // Sizes a table to show exactly its first rowCount rows (those not
    // hidden) and all visible columns, without scroll bars.
    static void FitGridToContents(QTableView* view, const SeqGrid& grid, int rowCount);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The helpers, with the window's adjust panel, waveform window and
    // transient view unless they bring their own; editor() gives the editor
    // they belong to once it exists.
    static OutputSeqEditor::Helpers withAdjustPanel(OutputSeqEditor::Helpers helpers,
                                                    std::function<OutputSeqEditor*()> editor, QWidget* window);
    // Builds the controls and binds them to the editor, as it stands.
    void build();
    // The editor's table cursors and selection, shown.
    void showCursors();
    void buildControls();
    void buildStatusBar();
    void wireControls();
    void applyGridGeometry(QTableView* view, const SeqGrid& grid, int fitRows);
    void applyHeaderSpans();
    void refreshControls();
    void refreshCaption();
    void refreshStatus();
    void refreshEnabled(bool enabled);
    void refreshPreview();
    void wireTables();
    void wireGraph();
    void wireRun();
    void refreshRun();
    void refreshCellEditor();
    void moveCurrentCell(SeqGrid* grid, int row, int col);
    QTableView* viewOf(const SeqGrid* grid) const;
    // Where the adjust panel goes for a cell: its right edge and middle, in
    // the window's coordinates.
    QPoint adjustPoint(QTableView* view, const QModelIndex& index) const;
    bool tableMouseEvent(QTableView* view, QMouseEvent* event);
    bool cellEditorKey(QKeyEvent* event);
    void showTableMenu(const QPoint& globalPos);
    void showGraphMenu(const QPoint& globalPos);
    bool graphKey(QKeyEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fitFrameToLayout();
    void fitProgramControls();
    void placeWaveBoxes();
    QMenu* buildMenu(const std::vector<SeqMenuItem>& items);

    // The editor, when the window made it (else its owner keeps it).
    std::unique_ptr<OutputSeqEditor> mOwnedEditor;
    OutputSeqEditor* mEditor = nullptr;
    QMenu* mTableMenu = nullptr;
    QMenu* mGraphMenu = nullptr;
    bool mUnloading = false;
    QString mCommentFocusText;   // what Escape in the comment box restores
};
