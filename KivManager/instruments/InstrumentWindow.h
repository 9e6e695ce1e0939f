#pragma once

// What the windows of the outside instruments share: the ZAD console owns
// them, so the user's close box only hides them and only the owner's
// unload closes them; as the active child they set the main toolbar (Open
// shown, Save and Print shown disabled, the others hidden) with their fixed
// entry of the Window list; they report errors and their connection state.

#include "ShellInterfaces.h"

#include <QWidget>
#include <memory>

class WaitCursor;

class InstrumentWindow : public QWidget, public DocumentWindow {
    Q_OBJECT
public:
    InstrumentWindow(int windowListEntry, QWidget* parent = nullptr);
    ~InstrumentWindow() override;

    // The owner unloads the window: a close from now on goes through.
    void setUnloading() { mUnloading = true; }
    // The closing rule: closed from its own close box (mode 0) the window
    // only hides; in every case the toolbar is given back.
    void Form_QueryUnload(int& cancel, int unloadMode);

    void Form_Activate() override;
    void Form_Deactivate() override;

signals:
    void Error(const QString& message);
    // 4 connecting, 3 connected, 2 disconnecting, 1 not connected.
    void ConnectState(int state);

protected:
    void closeEvent(QCloseEvent* e) override;
    // The hourglass while the instrument works (an exchange, a settling time).
    void showBusy(bool busy);

private:
    void setToolbar(bool active);
    int mWindowListEntry;
    bool mUnloading = false;
    std::unique_ptr<WaitCursor> mWaitCursor;
};
