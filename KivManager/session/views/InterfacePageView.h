#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabBar;
class QWidget;

// The interface page of a live session window before it connects: the
// interface tabs (GPIB, Serial, Simulate) over the frame of the chosen
// interface, the start-up check box, the cache file frame, and the status
// line with the Connect key and the progress bar. Every change the user
// makes is announced by Changed (the window stores it); a change the page
// makes itself (showing the stored choice) is not.
class InterfacePageView : public QObject {
    Q_OBJECT
public:
    // Built hidden in `client`; `connected` tells whether the window's
    // session is connected (the cable picture then hides).
    InterfacePageView(QWidget* client, std::function<bool()> connected);

    QWidget* page() const { return mPage; }

    // Shows the frame of interface tab tabIndex (1 GPIB, 2 Serial,
    // 3 Simulate) and whether Connect may be pressed.
    void showInterfaceFrame(int tabIndex);
    // Selects interface index (0 GPIB, 1 Serial, 2 Simulate) without storing it.
    void selectInterface(int index);
    // Shows the stored choice of interface and its settings; returns the
    // choice's description and sets rsrcName to its resource name.
    QString UpdateInterface(QString& rsrcName);
    // Asks for a folder of simulation files and lists it in `list`.
    void UpdateBrowse(QListWidget* list, QLabel* dirLabel);
    void cmdBrowse_Click();
    // "Change": asks where the settings are cached. A file that another
    // session window (a hidden engine too) holds as its cache or simulates
    // on, or the simulation file of this page's interface (rsrcName), is
    // refused with a message. The choice is shown and its folder stored;
    // returns it, or nothing when cancelled or refused. `window` is the
    // page's own session window.
    std::optional<QString> cmdChange_Click(const QWidget* window, const QString& fileTitle, const QString& rsrcName);
    void EnableInterfaceControls(bool enable);
    // The page's part of the connected layout: its controls hide.
    void ShowConnectedLayout(bool connected);
    // The progress bar back on the page (the status bar borrows it).
    void putProgressOnPage();
    // The progress bar takes `percent` (as ShowProgressValue does).
    void showProgress(int percent);
    // The page as a connect starts from it: the progress bar back on the
    // page and at its start, the stored interface chosen.
    void showForConnect();
    // The simulation folder, shortened to the label's width.
    void fitFolderLabel();
    // A settings file's window: the page and its connection controls hide.
    void hideForSettingsFile();
    // A live window: the page shows, with the settings file's path.
    void showForSession(const QString& filePath);

    QTabBar* tabInterface = nullptr;
    QGroupBox* fraGPIB = nullptr;
    QGroupBox* fraSerial = nullptr;
    QGroupBox* fraSimulate = nullptr;
    QGroupBox* fraFile = nullptr;
    QLabel* fraConnectImage = nullptr;
    QSpinBox* numBoard = nullptr;
    QSpinBox* numAddress = nullptr;
    QSpinBox* numPort = nullptr;
    QComboBox* cboBaud = nullptr;
    QComboBox* cboParity = nullptr;
    QComboBox* cboFlow = nullptr;
    QComboBox* cboEOS = nullptr;
    QListWidget* fileList = nullptr;
    QLabel* lblDir = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QCheckBox* ckbAutoConnect = nullptr;
    QLabel* lblFilePath = nullptr;
    QPushButton* cmdChange = nullptr;
    QPushButton* cmdConnect = nullptr;
    QLabel* lblStatus = nullptr;
    QProgressBar* prgStatus = nullptr;

signals:
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fillFileList(const QString& folder, const QString& selectFile);
    void showConnectAllowed();
    void userChanged();
    // The settings file's path, shortened in the middle to the label's
    // width when it does not fit; the whole path is the tool tip.
    void showFilePath(const QString& path);
    void fitFilePathLabel();
    std::function<bool()> mConnected;
    QWidget* mPage = nullptr;
    QGridLayout* mGrid = nullptr;
    QString mFileListFolder;
    bool mFileListFilling = false;
    bool mShowing = false;  // the page shows a choice it did not get from the user
};
