#pragma once

#include "ShellInterfaces.h"

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <functional>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class WindowListMenu;

// The keys held while the program starts.
struct StartupKeys {
    bool shift = false;  // clear this copy's settings
    bool ctrl = false;   // do not open the Studio by itself
};

// The main window: the MDI frame every document and instrument window opens in.
class frmMDI : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMDI(QWidget* parent = nullptr);
    ~frmMDI() override;

    QMdiArea* mdiArea() const { return mMdiArea; }
    // The program's main window, or nullptr while there is none.
    static frmMDI* instance();
    // The active MDI child's window (not its frame), or nullptr.
    QWidget* activeChild() const;

    // The start-up sequence: caption, program-wide values, settings reset
    // (Shift), data folders, Temp, backups, placement, and the Studio opening
    // armed on the refresh timer (unless Ctrl). Runs once, before show().
    void MDIForm_Load(const StartupKeys& keys);

    // The refresh timer (500 ms) and its Tag: "1" while the Studio opening is
    // armed, "0" otherwise.
    QTimer* tmrRefresh() const { return mTmrRefresh; }
    QString tmrRefreshTag() const { return mTmrRefreshTag; }
    void setTmrRefreshTag(const QString& tag) { mTmrRefreshTag = tag; }

    // The help file: the program folder's "Kiv Manager Help.html" ("ZAD
    // Help.html" in ZAD mode).
    QString helpFile() const { return mHelpFile; }
    void setHelpFile(const QString& file) { mHelpFile = file; }
    // The help window Help Topics opened, closed with the main window.
    QPointer<QWidget> mHelpWindow;

    // Ends the application when the window has unloaded (the program sets
    // this; tests leave it off).
    void setEndProgramOnUnload(bool end) { mEndProgramOnUnload = end; }

    // The placement to store: the normal (not maximised or minimised)
    // position and size, in pixels.
    QPoint normalPosition() const { return mNormalPos; }
    QSize normalSize() const { return mNormalSize; }

    // ---- File, Window, Run, Help and ComboList menus ----
    QMenu* mnuFile = nullptr;
    QAction* mnuFileOpenView = nullptr;
    QAction* mnuFileRead = nullptr;
    QAction* mnuFileWrite = nullptr;
    QAction* mnuFileControl = nullptr;
    QAction* mnuFileStudio = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuWindow = nullptr;
    WindowListMenu* mnuWindowList = nullptr;
    QMenu* mnuRun = nullptr;
    QAction* mnuRunStep = nullptr;
    QAction* mnuRunResume = nullptr;
    QAction* mnuRunError = nullptr;
    QMenu* mnuHelp = nullptr;
    QAction* mnuHelpTopics = nullptr;
    QAction* mnuHelpAbout = nullptr;
    // The popup the ZAD console shows over one of its combo boxes, after
    // putting that box's index into mnuComboListTag.
    QMenu* mnuComboList = nullptr;
    QAction* mnuComboListImport = nullptr;
    QAction* mnuComboListExport = nullptr;
    QString mnuComboListTag;

    // ---- toolbar ----
    QToolBar* tlbMDI = nullptr;
    // The toolbar button of a key ("New", "Open", ... "About"); nullptr for
    // an unknown key.
    QAction* tlbButton(const QString& key) const;
    QToolButton* tlbToolButton(const QString& key) const;
    static const QStringList& toolbarKeys();

    // Sets the six document buttons for the calling child window (active:
    // activation or deactivation; index: its fixed Window list entry, 10 for
    // none). An empty printTip becomes "Print", in the caller's variable too.
    void FormActivate(bool active, int index, int newState, const QString& newTip, int openState,
                      const QString& openTip, int saveState, const QString& saveTip, int saveAsState,
                      const QString& saveAsTip, int revertState, const QString& revertTip, int printState,
                      QString& printTip);
    void FormActivate(bool active, int index, ToolbarSet& set);
    // Applies a state code to one toolbar button: visible, enabled, style.
    void SetButtonState(QAction* button, int state);
    // The toolbar's click and drop-down events, by the button's key.
    void tlbMDI_ButtonClick(const QString& key);
    void tlbMDI_ButtonDropDown(const QString& key);

    // ---- commands (public ones are called by child windows too) ----
    void mnuFileOpenView_Click();
    // kind 0: a settings file (replaced by the session window's mode, 0
    // read-only or 1 editable); 4 / 5: ZAD data / report.
    void OpenFile(int& kind);
    void mnuFileRead_Click();
    void mnuFileWrite_Click();
    void mnuFileControl_Click();
    void mnuFileStudio_Click();
    void mnuFileExit_Click();
    void mnuHelpTopics_Click();
    void mnuHelpAbout_Click();
    void mnuComboListImport_Click();
    void mnuComboListExport_Click();

    // ---- Window list and Run menu ----
    void mnuWindowList_Click(int index);
    // The fallback of the Window list for a Tag that names no open window
    // (ZAD mode only).
    void loadForm(const QString& name);
    void mnuRunStep_Click();
    void mnuRunResume_Click();
    void mnuRunError_Click();
    // The ZAD console (ZAD mode).
    QPointer<QWidget> mFrmZAD;

    // Shows the menus of `child` again when it is the active child (after it
    // built or rebuilt the menus it offers).
    void refreshMenus(QWidget* child);

    // Shown the first time, a window larger than the screen it opens on
    // (a placement stored at another resolution or scale) is held to it.
    void setVisible(bool visible) override;

public slots:
    void tmrRefresh_Timer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void activateShownChild();

private:
    void buildMenus();
    void buildToolbar();
    void buildChildKeys();
    bool childKey(QObject* watched, QEvent* e);
    void subWindowActivated(QMdiSubWindow* sub);
    // Puts the menus of the active child (or, without one, the main window's
    // own) into the menu bar.
    void showMenusOf(QWidget* child);
    ZadConsole* zad() const;
    QWidget* findStudio() const;
    void MDIForm_QueryUnload();
    void MDIForm_Unload();
    void restorePlacement();
    void rememberNormalPlacement();
    // The room a window of this size (frame included) has on `avail`.
    QSize roomOn(const QRect& avail) const;

    QMdiArea* mMdiArea = nullptr;
    QTimer* mTmrRefresh = nullptr;
    QString mTmrRefreshTag = QStringLiteral("0");
    QString mHelpFile;
    QPoint mNormalPos;
    QSize mNormalSize;
    bool mLoaded = false;
    bool mShownOnce = false;
    QSize mStoredSize;  // the size of the stored placement restored
    bool mUnloaded = false;
    bool mEndProgramOnUnload = false;
    QPointer<QWidget> mActiveDocument;   // the child the toolbar was last set for
};
