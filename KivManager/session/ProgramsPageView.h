#pragma once

#include "ProgramShow.h"

#include <QObject>
#include <QString>
#include <Qt>
#include <array>
#include <functional>

class ControllerEngine;
class PageRefresh;
class ProgramEditing;
class ProgramsPage;
class QPoint;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class Recordset;
class SessionMenusView;
class SessionTransient;
class SettingsFields;

// The Programs page of a session window over the engine's programs: the
// tree chooses the engine's program selection (reading a program the
// settings file lacks in a live session, or walking a range), the frames
// show the selected program and segment, and a selection made in another
// window over the same engine is shown here too. Insert, Delete, Print and
// the program dump of the Edit menu work on the selection. The window
// forwards its operations of these names here and lends its menus and
// status reporting; the page's settings fields are shown through the
// settings controls it shares with the Setup page.
class ProgramsPageView : public QObject {
    Q_OBJECT
public:
    // What the page needs of its window (the rest is the engine's): the
    // window, the flags and texts it shares with the window's other parts,
    // the frames and the Edit menu it shows, and the window's operations,
    // reports and signals under the window's names.
    struct Window {
        QWidget* window;
        bool& mGridLocked;   // the grids take no clicks
        bool& mBypassEvent;  // the settings controls' handlers do nothing
        const bool& mUnloading;
        int& mRangeStart;    // the first program of a range walk (-1 none)
        bool& mAltRefresh;   // the walk drops each program before it reads it
        QString& mProgramStr;
        QString& mSegmentStr;
        const std::array<QWidget*, 7>& mFra;
        QTextEdit* mRtfDump;
        const SessionMenusView& menus;  // its Edit menu
        std::function<void(bool)> EnableSettingsControls{};
        std::function<void(bool)> UpdatePanels{};
        std::function<void(const QString&)> LogError{};
        std::function<void(bool)> DeleteSelectedProgram{};
        std::function<void()> RefreshFromController{};
        std::function<void()> ClearDump{};
        std::function<void(int)> PrintSettings{};
        std::function<SessionTransient*()> frmTrans{};
        std::function<void(bool)> executeEnabled{};
        std::function<void()> progressReset{};        // the reads' progress back at its start
        std::function<void(bool)> statusThrottled{};  // the reads' status shown at most every 100 ms
        std::function<void(int)> ProgramChanged{};
        std::function<void(int)> ProgramSelected{};
        std::function<void()> UpdateTableLinks{};
    };
    ProgramsPageView(Window window, SettingsFields& fields, ControllerEngine* engine, ProgramsPage* page);
    ~ProgramsPageView() override;
    // Binds the page's tree, grids and the engine's program signals.
    void bind();

    void trvProgSeg_NodeClick(QTreeWidgetItem* node);
    void RefreshSelectedNode();
    void ClickProgramNode(const QString& key);
    void ShowProgram(QTreeWidgetItem* node, bool readFlag, bool& found);
    void ShowSegmentTable();
    void SelectAllPrograms(bool alt);
    void frmRead_ProgramUpdated(int prog);
    void frmTrans_Selected(int segment);
    void cmdProgView_Click();
    void UpdateEditMenu(bool enable);
    void CountSegments();
    void mnuEditInsert_Click();
    // The Programs page's part of Edit > Delete (a segment or the program).
    void mnuEditDelete_Click();
    void SendSelectedProgram();
    void DumpProgram(int program);
    QString ProgramDumpText(int program);
    void mnuEditPrint_Click();
    // The view's texts of the shown program and segment.
    void appendViewTextTails();
    void redrawForForm();
    // A joining window selects the node of the session's selection.
    void selectShownNode();
    // Selects the node of that program and shows it afresh (the PROG panel's
    // click: the program the controller executes).
    void selectProgramNode(int program);
    // The tree key of the program or segment the view shows.
    QString shownNodeKey();
    // The selected program dropped from the cache and read afresh.
    void refreshFromController(const PageRefresh& refresh);
    // The window's transient view shows the selected program's segments
    // afresh (changed: its waveforms too).
    void refreshTransient(bool changed = false);
    // The engine's phase cell write has ended: the view's texts follow the
    // cells, and a kept value is announced.
    void phaseCellWritten(int program, bool changed);
    // The engine removed the selected program: the page lets go of its
    // rows and, when asked, shows the selection afresh.
    void programDeleted(bool refresh);

private:
    void AutoSizeTable(int grid);
    void table_MouseDown(int index, int row, int col, double x);
    void trvProgSeg_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, double x);
    void trvProgSeg_MouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void trvProgSeg_KeyDown(int key);
    void showAndRead(QTreeWidgetItem* node, bool& found, bool inWalk);
    // The page shows the engine's selection as a show found it; before a
    // read the tree and the settings controls wait, and a read in a walk
    // puts the progress back.
    void showSelection(const ProgramShow::Shown& shown);
    void beforeProgramRead(const ProgramShow::Shown& first);
    void showRead(const ProgramShow::Shown& shown, bool inWalk);
    void reportShowFailure(const QString& description);
    // Another window over the engine showed a program: this page shows the
    // same selection.
    void followProgramShown(const ProgramShow::Shown& shown);
    // The window's transient view shows the selected program.
    void showInTransientView();
    void sendShownProgram();
    // After a segment insert or delete: in a session P0 runs and the program
    // is sent again; in a file the node is shown again.
    bool resendChangedSegments();

    // The program and segment edits over the session's reader.
    ProgramEditing programEditing() const;

    Window mW;
    SettingsFields& mFields;
    ControllerEngine* const mEngine;
    ProgramsPage* const mPagePrograms;
    QTreeWidget* const mTrvProgSeg;
    // The engine's program selection, shown rows and session kind.
    int& mProgSel;
    bool& mHasSegments;
    Recordset& mProgRSet;
    Recordset& mSegRSet;
    const int& mMode;
    const bool& mEditable;
    int mOwnShows = 0;           // this window's own shows under way
    bool mSkipRead = false;      // no program is read from the controller
    bool mToggleExpand = false;  // the last press lay on the tree's pictures
};
