#pragma once

#include <QString>
#include <functional>

class CalibrationPageView;
class ControllerEngine;
class InfoPageView;
class PageTabsView;
class QWidget;
class SessionMenusView;
class SetupPageView;
class WaveformsPageView;

// A session window's settings file and its pages: the open, the load of
// every page from the file (the caption, the identity, the program tree,
// the waveforms, the tabs the controller has, the Setup page) and the
// close. Each step of a load runs alone: one that fails is skipped.
class SettingsFileLoad {
public:
    // What the user is told when the settings file `title` could not be
    // opened: a file with bad data says why, any other failure asks for a
    // settings file as well.
    static QString failureText(const QString& title, long number, const QString& description);

    // The window (its caption) and the views the load fills.
    struct Views {
        QWidget& window;
        InfoPageView& info;
        SetupPageView& setup;
        WaveformsPageView& waveforms;
        CalibrationPageView& calibration;
        PageTabsView& tabs;
        SessionMenusView& menus;
    };
    // What the window adds.
    struct Hooks {
        std::function<void()> hideTransient;    // the transient view's window hides
        std::function<void()> selectShownNode;  // a joining window selects the session's program node
        std::function<void()> buttonsMade;      // the waveform buttons were made anew
        std::function<void()> refreshPrograms;  // the program's watchers read it afresh
        std::function<void()> readSetup;        // the Setup page reads table Setup (not shown)
    };
    // `readOnly`: the window's flag that its file opened read-only;
    // `bypass`: its flag that its controls change from code.
    SettingsFileLoad(ControllerEngine& engine, Views views, Hooks hooks, bool& readOnly, bool& bypass);

    // Opens the engine's settings file; it must hold table Info.
    void open();
    // Loads the pages from the settings file (opened first when
    // `openFile`). `joining`: the window joins a session under way; the
    // rows, the program selection and the program tree stay as the session
    // shows them (the windows already over it show and edit them).
    void load(bool openFile, bool joining);
    // Closes the rows, the file and the pages' tables.
    void close();

private:
    ControllerEngine& mEngine;
    Views mViews;
    Hooks mHooks;
    bool& mReadOnly;
    bool& mBypassEvent;
};
