#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;
class SessionMeter;
class StatusPanel;

// Which of a session window's controls can be used, and which show. The
// program controls (the program tree, the tabs, the front-panel keys, the
// probe's keys, the waveform buttons, the meter's toolbar) follow one
// switch; the settings controls are held off while an exchange runs and
// then get back the enabled states they had; a connected window shows the
// tabs and the keys in place of the interface page.
class SessionEnabling {
public:
    // What the program controls' enabling depends on.
    struct ProgramState {
        bool enable = false;
        bool executing = false;      // the controller runs a program
        bool extendedQuery = false;  // and reports which
        bool dataLogging = false;    // the meter logs data
    };
    struct ProgramControls {
        bool keys = false;           // the tree, the tabs, the keys, the waveform buttons
        bool gridLocked = true;      // the grids take no edits
        bool programPanel = false;   // the status bar's "PROG" panel
        bool meterToolbar = false;   // the meter's toolbar follows the switch
        bool wavePhase = false;      // the meter's wave phase frame
    };
    static ProgramControls programControls(const ProgramState& s);

    // What the settings controls' switch depends on.
    struct SettingsState {
        bool enable = false;
        bool programSelected = false;
        bool lockEnabled = false;    // the Lock key, which follows the switch
    };
    struct SettingsControls {
        bool programView = false;    // the program view key
        bool change = false;         // the controls are held off or given back
    };
    static SettingsControls settingsControls(const SettingsState& s);

    // What the connected layout depends on.
    struct LayoutState {
        bool connected = false;
        bool tabSelected = false;
        bool shown = false;          // the window is visible
    };
    struct Layout {
        bool interfacePanels = false; // the "PROGRESS" and "STATUS" panels
        bool keys = false;            // the tabs, the status box and the keys
        bool placeKeys = false;       // the front-panel keys placed for the controller
        bool showTab = false;         // the selected tab's page comes into view
        bool keepInside = false;      // the window grows to hold its pages
    };
    static Layout connectedLayout(const LayoutState& s);

    // The window's controls, as they are when asked.
    struct Widgets {
        std::vector<QWidget*> programKeys;  // in the order they switch
        std::vector<QWidget*> waveButtons;
        std::vector<QWidget*> settings;     // combo boxes, then check boxes, then number boxes
        std::vector<QWidget*> transBased;
        std::vector<QWidget*> layoutKeys;   // shown while connected
        QWidget* programView = nullptr;
        QWidget* lock = nullptr;
        QWidget* execute = nullptr;
        SessionMeter* meter = nullptr;
    };
    // What the window does around its controls.
    struct Parts {
        std::function<Widgets()> widgets;
        std::function<bool()> executing;
        std::function<bool()> extendedQuery;
        std::function<bool()> programSelected;
        std::function<void(bool locked)> setGridLocked;
        std::function<StatusPanel*(const QString& key)> panel;
        std::function<void(bool enable)> announce;       // the window's EnableControls signal
        std::function<void(bool connected)> interfaceLayout;
        std::function<void()> clearStatusMessage;
        std::function<void()> placeKeys;
        std::function<int()> tabIndex;
        std::function<void(int index)> showTab;
        std::function<bool()> shown;
        std::function<void()> keepInside;
    };

    explicit SessionEnabling(Parts parts) : mParts(std::move(parts)) {}

    void EnableProgramControls(bool enable);
    // Off: keeps each settings control's enabled state and holds them all
    // off; on: gives each its kept state back.
    void EnableSettingsControls(bool enable);
    void ShowConnectedLayout(bool connected);

private:
    Parts mParts;
    std::vector<bool> mSavedEnabled;
    bool mSavedExecuteEnabled = true;
};
