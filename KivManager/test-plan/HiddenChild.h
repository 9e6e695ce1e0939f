#pragma once

class QWidget;

// Puts a window that its owner keeps hidden (the report window, the
// operator prompt) into the main window's document area, hidden, its frame
// sized to the window; nothing when there is no main window or the window
// is there already.
void PlaceHiddenChild(QWidget* window);
