#pragma once

#include "ProgramShow.h"

#include <QObject>
#include <QString>
#include <Qt>

class ControllerEngine;
class ProgramsPage;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class SettingsFields;
class frmViewEdit;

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
    ProgramsPageView(frmViewEdit& window, SettingsFields& fields, ControllerEngine* engine, ProgramsPage* page);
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

    frmViewEdit& mW;
    SettingsFields& mFields;
    ControllerEngine* const mEngine;
    ProgramsPage* const mPagePrograms;
    QTreeWidget* const mTrvProgSeg;
    int mOwnShows = 0;           // this window's own shows under way
    bool mSkipRead = false;      // no program is read from the controller
    bool mToggleExpand = false;  // the last press lay on the tree's pictures
};
