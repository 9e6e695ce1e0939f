#pragma once

class QWidget;

// Shows a control of a session window. Qt lays out the control's own
// layout as it shows it, even in a window that is not shown; a window that
// is not shown (the engine of a Studio or a browser) leaves that to its own
// showing, which lays out each control as it becomes visible, so a page
// shown while it is hidden is laid out once, for the size it shows at.
void ShowControl(QWidget* control);
