#pragma once

// The test plan window: the plan's objective and preferences on keyed tabs,
// the selected step's panel, the run band, the step grid and the status bar
// the Studio relays its controller's state to. The plan itself and its file
// commands live in TestPlanDocument; the window binds its controls to it.

#include "ShellInterfaces.h"
#include "TestPlanDocument.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class KeyedStatusBar;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QTextEdit;
class QToolBar;
class SequenceReport;
class StatusPanel;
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
    QTableWidget* gridSteps = nullptr;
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

    TestPlanDocument mDoc;
    double mSplitShare = 0.5;
    QSize mNormalSize;
    bool mUnloaded = false;
    bool mClosing = false;
    int mBusy = 0;
};

// Makes the Studio's connect create this window as its test plan window.
void RegisterTestPlanWindow();
