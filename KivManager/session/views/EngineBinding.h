#pragma once

#include "ControllerEngine.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ControlPageView;
class SetupPageView;
class StatusBarView;

// What binds one session window to its engine: the engine works the
// window's keys and settings fields through it (the session's controls),
// the window's front-panel keys follow the engine's state, the engine's
// program, waveform and setup changes reach the window, and the window
// shows the engine's errors while it is the engine's error view. Several
// windows may be bound to one engine; when one closes, the next ordinary
// window over the engine takes over what it did.
class EngineBinding : public QObject {
    Q_OBJECT
public:
    // What the window adds.
    struct Hooks {
        std::function<void()> showSetup;                      // the Setup tab selected as a click would
        std::function<SetupEditing::Hooks()> editingHooks;    // the window's part of setup edits
        std::function<void()> takeLampReports;                // lamp clicks report through the window
        std::function<void()> bindLamps;                      // the status bar's lamps follow the engine's
        // The binding of another ordinary window over the engine: the one
        // that goes on with the session, or (closingToo: a closing one
        // counts) the one that shows errors after this one.
        std::function<EngineBinding*(bool closingToo)> other;
        std::function<bool()> hasMeter;                       // the window has its meter
        std::function<void()> stopDataLog;                    // the meter's data log ends
        std::function<void(const QString&)> showErrorBox;     // an error's box
        std::function<void(bool)> programDeleted;             // the pages let go of a deleted program
        std::function<void(int, bool)> phaseCellWritten;      // a phase cell write has ended
        std::function<void(int)> executingProgram;            // the PROG panel shows the program
    };
    // `guest` is fixed for the window's life; the engine works the keys of
    // `keys` and the settings fields of `setup`, and `control` shows the
    // engine's front-panel state. `lampsReported` is the window's note that
    // the engine's lamp clicks report through it; `connecting` and
    // `connectErrorLogged` are its connect's flags.
    EngineBinding(ControllerEngine& engine, bool guest, StatusBarView& keys, SetupPageView& setup,
                  ControlPageView& control, bool& lampsReported, bool& connecting, bool& connectErrorLogged,
                  Hooks hooks);
    ~EngineBinding() override;

    // The engine's front-panel keys follow the window's, and the window
    // works the session's controls for the engine (a guest only while no
    // other controls are bound).
    void bindEngine();
    // Hands the engine's requests and the lamps' reports back (to the
    // window that goes on with the session).
    void unbindEngine();
    // The first window over an engine shows its errors; a later one
    // reports into it without a second box. A guest never does.
    void bindErrors();
    // The next window over the engine shows its errors from now on.
    void releaseErrors();

signals:
    void SetupChanged(const QString& field, const QString& data);
    void UpdateWaveform(int wfNum, const QString& title, const QString& source, const QDateTime& dateTime,
                        const QString& comments);
    void Error(const QString& message, const QDateTime& dateTime);

private:
    class EngineControls;
    class ErrorShown;

    ControllerEngine& mEngine;
    const bool mGuest;
    StatusBarView& mKeys;
    SetupPageView& mSetup;
    ControlPageView& mControl;
    bool& mLampsReported;
    bool& mConnecting;
    bool& mConnectErrorLogged;
    Hooks mHooks;
    std::unique_ptr<EngineControls> mEngineControls;
    std::unique_ptr<ErrorShown> mErrorShown;
};
