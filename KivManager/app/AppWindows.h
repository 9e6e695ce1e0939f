#pragma once

#include "ShellInterfaces.h"

#include <QWidget>

// The program's windows as the main window creates them: session windows
// and the Studio. Registered at start.
namespace AppWindows {

// The factories of the session windows and of the Studio (and the session
// windows' transient view). The transfer windows register themselves.
WindowFactories factories();

// Creates a session window on a file, loads and shows it; nullptr when it
// could not load (it has said why).
QWidget* openSessionWindow(const QString& title, const QString& path, int mode);

} // namespace AppWindows
