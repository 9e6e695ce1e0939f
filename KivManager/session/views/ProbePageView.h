#pragma once

#include <QObject>
#include <QString>
#include <functional>

class CommandConsole;
class ControllerEngine;
class QPushButton;
class QWidget;
class SessionLink;
class ToggleButton;

// The Probe page of a session window (the command console over the
// session's link) and the firmware update behind the page's hidden
// "Flash..." command of its "Text" menu.
class ProbePageView : public QObject {
    Q_OBJECT
public:
    // What the window adds.
    struct Hooks {
        std::function<bool()> connected;                 // connected, and the Refresh key enabled
        std::function<void(int)> visaActive;             // the status poll pauses (1) or runs again (0)
        std::function<void(bool)> enableSettings;        // the settings controls
        std::function<void(bool)> busyPanels;            // the status panels' busy layout
        std::function<void(const QString&)> status;      // the status text
        std::function<void(int)> progress;               // the progress bar and the window's Progress
    };
    // The keys the update checks and holds; `busy` and `flashRunning` are
    // the window's flags.
    struct Keys {
        ToggleButton* execute = nullptr;
        ToggleButton* trans = nullptr;
        QPushButton* connect = nullptr;
    };
    // The console works over the engine's reader's link and logs its
    // errors through the engine.
    ProbePageView(ControllerEngine& engine, QWidget* pageArea, bool& busy, bool& flashRunning, Hooks hooks);

    CommandConsole* page() const { return mPage; }
    // The keys exist once the status bar is built.
    void setKeys(const Keys& keys) { mKeys = keys; }

    // The hidden "Flash..." command: replaces the controller's firmware from
    // an Intel HEX file through its flash loader. Not while the session is
    // busy or a program or transient runs.
    void mnuTextFlash_Click();

private:
    ControllerEngine& mEngine;
    CommandConsole* mPage = nullptr;
    bool& mBusy;
    bool& mFlashRunning;
    Hooks mHooks;
    Keys mKeys;
};
