#pragma once

#include <QString>
#include <functional>

class ControllerEngine;
class EngineConnect;
class QWidget;
class frmViewEdit;

// The connect and the disconnect of a live session window: the link opened
// and the controller read into the session's cache through the engine, the
// console, the meter beside the window, the connected layout and caption;
// a failure at any step puts the window back as it was before the connect,
// closes the link and lets go of the files. The window is worked through
// what it shows everyone; the few of its own parts the connect needs come
// with it.
class ConnectFlow {
public:
    // The window's own parts a connect works: its flags (connecting, busy,
    // an error logged while connecting, running operations, the help
    // topic), the engine's connect and status poll, and its database,
    // exchange wait, key placement, meter placement, caption and File menu.
    struct Parts {
        bool& mConnecting;
        bool& mBusy;
        bool& mConnectErrorLogged;
        int& mOperations;
        int& HelpContextID;
        EngineConnect& mConnect;
        std::function<void()> closeDatabase{};
        std::function<void()> armExchangeWait{};
        std::function<void()> placeFrontPanelButtons{};
        std::function<QString()> connectedCaption{};
        std::function<void(QWidget*)> placeMeter{};
        std::function<void(bool)> enableFileOutput{};
    };
    ConnectFlow(frmViewEdit& window, ControllerEngine& engine, Parts parts)
        : mW(window), mE(engine), mP(std::move(parts))
    {
    }
    void Connect();
    // A running transient parks the disconnect until it has ended.
    void Disconnect();

private:
    // The meter's reports go to the window.
    void bindMeter();
    frmViewEdit& mW;
    ControllerEngine& mE;
    Parts mP;
};
