#pragma once

class QProgressBar;

// Sets a progress bar's value and leaves its painting to the event loop.
// QProgressBar::setValue paints the bar at once whenever the percentage it
// shows changes: from inside a long operation that is a synchronous paint
// per step. Here the change is painted at the window's next update (the next
// pump of the operation, or its return to the event loop), once, however
// many steps came in between.
void ShowProgressValue(QProgressBar* bar, int value);
