#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QMenu;
class QToolButton;
class QWidget;

// What the main window needs of the windows that later parts of the program
// build. Each window implements the interfaces below next to QWidget; the
// main window finds them with dynamic_cast on the windows of the window
// registry and never calls a member by its name.

// The six document buttons of the main toolbar (New, Open, Save, SaveAs,
// Revert, Print) as one window sets them: a state code and a tool tip each.
// State code: bits 0-1 give 0 or 3 shown and enabled, 1 shown and disabled,
// 2 hidden; bit 2 (value 4) gives the drop-down style.
// The defaults are the idle set every window passes when it is deactivated.
struct ToolbarSet {
    int newState = 2;
    QString newTip = QStringLiteral("New");
    int openState = 0;
    QString openTip = QStringLiteral("Open Settings File...");
    int saveState = 1;
    QString saveTip = QStringLiteral("Save");
    int saveAsState = 2;
    QString saveAsTip = QStringLiteral("Save As...");
    int revertState = 2;
    QString revertTip = QStringLiteral("Revert");
    int printState = 1;
    QString printTip = QStringLiteral("Print");

    static ToolbarSet idle() { return {}; }
    bool operator==(const ToolbarSet&) const = default;
};

// The member set of a document window: what the main toolbar calls on the
// active MDI child. Which member a button calls depends on the window's kind
// (its class name); a window offers the members of the buttons it leaves
// shown and enabled and inherits doing nothing for the others.
class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;

    // The main window calls these when the window becomes, or stops being,
    // the active child. A window answers by passing its button set to
    // frmMDI::FormActivate; by default it passes the idle set with Window
    // list index 10 (no fixed entry).
    virtual void Form_Activate();
    virtual void Form_Deactivate();

    // The menus the window shows in the main window's menu bar while it is
    // the active child, in order (a child draws no menu bar of its own);
    // none leaves the main window's own menus.
    virtual QList<QMenu*> childMenus() const { return {}; }

    // For a window without a menu bar of its own: the popup menus it offers
    // in the main window's bar, after the main window's File menu, while it
    // is the active child (none by default).
    virtual QList<QMenu*> barMenus() const { return {}; }

    // The Tag of the window's "New" menu item: "TOOLBAR" while the toolbar's
    // New runs mnuFileNew_Click, "" otherwise.
    QString mnuFileNewTag;

    virtual void mnuFileNew_Click() {}
    virtual void mnuFileOpen_Click() {}
    virtual void mnuFileImport_Click() {}
    virtual void mnuFileSave_Click() {}
    virtual void mnuFileExport_Click() {}
    virtual void mnuFileSaveAs_Click() {}
    virtual void mnuFileRevert_Click() {}
    virtual void mnuFilePrint_Click() {}
    // Waveform library.
    virtual void ImportWaveform() {}
    virtual void ExportWaveform() {}
    virtual void PrintWaveform() {}
    // Output sequence editor.
    virtual void SaveRTF() {}
    virtual void PrintSequence() {}
    // Transient view.
    virtual void ExportData() {}
    virtual void PrintData() {}
    // The drop-down arrow of a toolbar button this window gave the drop-down
    // style; the window may fill the button's menu.
    virtual void ButtonDropDown(QToolButton* button) { (void)button; }
};

// What the main window reads of a session window (frmViewEdit).
class SessionWindowView {
public:
    virtual ~SessionWindowView() = default;
    virtual int sessionMode() const = 0;          // mMode: 2 a live session
    virtual int sessionSlaveMode() const = 0;     // mSlaveMode: 6 the Studio's engine
    virtual bool sessionConnected() const = 0;    // mConnected
    virtual QString sessionFileName() const = 0;  // mFileName: full path of its database
    virtual QString sessionFileTitle() const = 0; // mFileTitle: that file's name
    virtual QString sessionRsrcName() const = 0;  // mRsrcName: a simulation file path for the simulator
    // Unloads the window from code.
    virtual void unloadSession() = 0;
};

// What the main window reads of the Studio (frmKivStudio).
class StudioWindow {
public:
    virtual ~StudioWindow() = default;
    // Its hidden engine session is connected (mFrmKiv.mConnected).
    virtual bool engineConnected() const = 0;
    virtual void unloadStudio() = 0;
    // Opens a test sequence (".tsq") or test plan (".tpl") file in the
    // Studio's own window for it; false when the Studio has none (its test
    // windows come with a connection).
    virtual bool openTestFile(const QString& path)
    {
        (void)path;
        return false;
    }
};

// The settings read and write windows (frmReceiveSettings,
// frmSendSettings) as the main window's Read and Write commands use them.
class SettingsTransferWindow {
public:
    virtual ~SettingsTransferWindow() = default;
    // Binds the window to the file; throws KivError when it cannot.
    virtual void InitTable(const QString& fileTitle, const QString& fileName) = 0;
    // Shows the window modally (through the dialog service).
    virtual void showModal() = 0;
    // Unloads a window whose InitTable failed.
    virtual void unload() = 0;
};

// A ZAD result document (frmZADResults): data (".dat") or report (".rpt").
class ZadResultsWindow {
public:
    virtual ~ZadResultsWindow() = default;
    virtual void SetFile(const QString& folder, const QString& baseName) = 0;
    virtual void SaveFile() = 0;
    virtual bool PROTECT() const = 0;
    virtual void setPROTECT(bool protect) = 0;
    virtual QString resultsFileTitle() const = 0;  // mFileTitle; empty without a file
    virtual void SaveAs() = 0;
    virtual void PrintReport() = 0;
    virtual QString resultsTag() const = 0;        // "Data" or "Report"
};

// The ZAD console (frmZAD).
class ZadConsole {
public:
    virtual ~ZadConsole() = default;
    virtual void Cleanup() = 0;
    // The Run menu: Resume from the current step row, Step (the current row
    // alone, ticked first) and Error (the last run error again).
    virtual void Resume() = 0;
    virtual void StepCurrentRow() = 0;
    virtual void ShowLastError() = 0;
    virtual ZadResultsWindow* dataDocument() const = 0;    // mFrmData
    virtual ZadResultsWindow* reportDocument() const = 0;  // mFrmReport
    // The console's combo box of that index (the ComboList popup's target).
    virtual QComboBox* comboBox(int index) const = 0;
};

// The digitizer set-up window (frmDaq6133).
class DigitizerWindow {
public:
    virtual ~DigitizerWindow() = default;
    virtual bool digitizerConnected() const = 0;  // mConnected
    virtual QWidget* meterWindow() const = 0;     // frmMeter
};

// How the main window creates the windows of later libraries. The program
// registers them at start (app/main.cpp); a factory that is not set leaves
// its command doing nothing.
struct WindowFactories {
    // Creates a session window, InitTable(title, path, mode), loads and
    // shows it; nullptr when it could not load (it has said why).
    std::function<QWidget*(const QString& title, const QString& path, int mode)> openSessionWindow;
    std::function<std::unique_ptr<SettingsTransferWindow>()> newSettingsReader;
    std::function<std::unique_ptr<SettingsTransferWindow>()> newSettingsWriter;
    // Creates, loads and shows the Studio.
    std::function<QWidget*()> openStudio;
    // Creates and shows the ZAD console (ZAD mode only).
    std::function<QWidget*()> openZadConsole;
};

void SetWindowFactories(WindowFactories factories);
const WindowFactories& GetWindowFactories();
