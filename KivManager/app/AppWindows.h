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

// Registers every window the program opens through factories, as its start
// does before the main window is made: the session windows with their meter
// and transient view, the Studio, the transfer windows, and the Studio's
// sequence browser, test sequence, test plan, report and prompt windows.
void registerAll();

} // namespace AppWindows
