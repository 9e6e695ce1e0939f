#pragma once

#include "ShellInterfaces.h"

class QAction;
class QMenu;

// Parts that several child windows build alike.

// A child window's Help menu: "Help Topics" and "About", each run by the
// main window, as in the main window's own Help menu.
struct MainHelpItems {
    QAction* topics = nullptr;
    QAction* about = nullptr;
};
MainHelpItems AddMainHelpItems(QMenu* help);

// The main toolbar's set for a window whose data files are imported and
// exported (Open and Save as Import and Export, shown enabled or disabled)
// and printed (shown disabled, no tip); New, Save As and Revert hidden.
ToolbarSet ImportExportToolbar(bool filesEnabled);
