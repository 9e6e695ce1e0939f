#pragma once

#include <QDialog>
#include <optional>
#include <QPointer>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabBar;
class VisaSession;

// "Kiv Interface Connection": how this copy reaches its controller: a GPIB
// board and address, a serial port with its line settings, or a simulation
// file. The choice lives in this copy's settings section under the keys
// "Interface", "Board Number", "Primary Address", "COM Port", "Baud",
// "Parity", "Flow Control", "Termination Character", "Simulation File Path"
// and "Auto Connect".
//
// GetVISA turns the stored choice into a resource name and a description
// and sets up the caller's VISA session; SaveSettings stores the choice from
// any window that carries controls of the same names (the dialog itself,
// the session window's and the Studio's interface panels).
class frmConnectSettings : public QDialog {
    Q_OBJECT
public:
    explicit frmConnectSettings(QWidget* parent = nullptr);
    ~frmConnectSettings() override;

    // The one shared dialog, created hidden when it is not open.
    static frmConnectSettings* instance();

    // Stores the settings from the controls of window, found by name:
    // tabInterface, numBoard, numAddress, numPort, cboBaud, cboParity,
    // cboFlow, cboEOS, fileList (its folder in the property "Path") and
    // ckbAutoConnect. Controls that are missing leave their keys alone.
    static void SaveSettings(QWidget* window);
    // Fills the dialog's controls from the settings and returns the
    // description; resource receives the resource name. The session is set
    // up (timeout, termination, serial line, buffer size) but not opened.
    static QString GetVISA(VisaSession& visa, QString& resource);
    // Fills this dialog's controls from the settings.
    void LoadSettings();

    // Whether a GPIB bus can be used here (linux-gpib present). Without it a
    // missing "Interface" means the simulator and a missing simulation path
    // the first demo file. Tests may force the answer.
    static bool gpibAvailable();
    static void forceGpibAvailable(std::optional<bool> available);
    // The session timeout GetVISA sets (25000 ms, more on slow serial
    // lines); tests may force a shorter one.
    static void forceTimeout(std::optional<int> ms);

    // The list positions and their meaning.
    static const QStringList& baudItems();     // "300" ... "38400"
    // Fills the serial lists of a connection panel: baud, parity, flow
    // control and EOS (whose item data are the character codes 13, 10, 10).
    static void fillSerialLists(QComboBox* baud, QComboBox* parity, QComboBox* flow, QComboBox* eos);
    // The "Serial" group of a connection panel: COM port, baud, parity, flow
    // control and EOS, each with its caption, the lists filled.
    static void buildSerialGroup(QWidget* parent, QGroupBox*& box, QSpinBox*& port, QComboBox*& baud,
                                 QComboBox*& parity, QComboBox*& flow, QComboBox*& eos);
    // Shows the group of an interface tab (1 GPIB, 2 serial, 3 simulate) and
    // hides the other two; false for any other tab.
    static bool showInterfaceGroup(int tabIndex, QWidget* gpib, QWidget* serial, QWidget* simulate);
    // The stored interface tab (0 GPIB, 1 serial, 2 simulate); a missing
    // one, or one outside the tabs, is the default (GPIB where it can be
    // used, else the simulator).
    static int storedInterface();
    // Shows the dialog's line settings and automatic connect in another
    // connection panel's controls.
    void showChoiceIn(QSpinBox* board, QSpinBox* address, QSpinBox* port, QComboBox* baud, QComboBox* parity,
                      QComboBox* flow, QComboBox* eos, QCheckBox* autoConnect) const;

    // Controls, named as the settings code finds them.
    QTabBar* tabInterface = nullptr;
    QGroupBox* fraGPIB = nullptr;
    QLabel* lblBoardNum = nullptr;
    QSpinBox* numBoard = nullptr;
    QLabel* lblAddress = nullptr;
    QSpinBox* numAddress = nullptr;
    QGroupBox* fraSerial = nullptr;
    QSpinBox* numPort = nullptr;
    QComboBox* cboBaud = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboFlow = nullptr;
    QComboBox* cboEOS = nullptr;
    QGroupBox* fraSimulate = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QListWidget* fileList = nullptr;
    QLabel* lblDir = nullptr;
    QCheckBox* ckbAutoConnect = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // A Simulate page whose folder holds no simulation file says so in a
    // label below its list, and its Connect button is disabled with the
    // reason as its tool tip. addNoSimulationFileLabel puts that label,
    // hidden, into a page's grid; showSimulationFileState shows or hides it
    // and enables `connectButton` (may be null) when `enabled` and not on
    // the Simulate page (`simulate`) with an empty list. Returns whether
    // Connect may be used.
    static QLabel* addNoSimulationFileLabel(QGridLayout* grid, int row, int columnSpan);
    static bool showSimulationFileState(const QListWidget* list, QPushButton* connectButton, bool simulate,
                                        bool enabled);

    // Points the file list at a folder (showing its *.mdb files) and selects
    // the file whose name equals selectName exactly; false when the folder
    // cannot be shown.
    bool setFileListFolder(const QString& folder, const QString& selectName = QString());

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdBrowse_Click();
    void tabInterface_Click(int qtIndex);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showFrame(int qtIndex);
    void showFolder(const QString& folder);

    static QPointer<frmConnectSettings> sInstance;
};
