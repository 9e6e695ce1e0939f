#pragma once

class frmViewEdit;

// The connect and the disconnect of a live session window: the link opened
// and the controller read into the session's cache through the engine, the
// console, the meter beside the window, the connected layout and caption;
// a failure at any step puts the window back as it was before the connect,
// closes the link and lets go of the files.
class ConnectFlow {
public:
    explicit ConnectFlow(frmViewEdit& window) : mW(window) {}
    void Connect();
    // A running transient parks the disconnect until it has ended.
    void Disconnect();

private:
    frmViewEdit& mW;
};
