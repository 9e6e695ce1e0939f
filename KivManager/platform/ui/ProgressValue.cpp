#include "ProgressValue.h"

#include <QProgressBar>

void ShowProgressValue(QProgressBar* bar, int value)
{
    if (!bar || bar->value() == value)
        return;
    if (!bar->updatesEnabled()) {
        bar->setValue(value);
        return;
    }
    // With updates off, the bar's own repaint does nothing; turning them on
    // again asks the window for an update.
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}
