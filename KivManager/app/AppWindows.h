#pragma once

#include "ShellInterfaces.h"

#include <QWidget>

// The program's windows as the main window creates them: session windows
// and the Studio. Registered at start.
namespace AppWindows {

// The factories of the session windows and of the Studio (a stand-in below
// until it exists). The transfer windows register themselves.
WindowFactories factories();

// Creates a session window on a file, loads and shows it; nullptr when it
// could not load (it has said why).
QWidget* openSessionWindow(const QString& title, const QString& path, int mode);

} // namespace AppWindows

// Stands in for the Studio until it exists: one window, never connected,
// so KIV Control may always close it.
class frmKivStudio : public QWidget, public DocumentWindow, public StudioWindow {
    Q_OBJECT
public:
    explicit frmKivStudio(QWidget* parent = nullptr);
    ~frmKivStudio() override;

    bool engineConnected() const override { return false; }
    void unloadStudio() override;
};
