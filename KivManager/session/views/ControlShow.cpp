#include "ControlShow.h"

#include <QLayout>
#include <QWidget>

void ShowControl(QWidget* control)
{
    if (!control)
        return;
    QLayout* layout = control->layout();
    if (!layout || !layout->isEnabled() || control->window()->isVisible() || !control->isHidden()) {
        control->show();
        return;
    }
    // A layout that is off is not laid out; it is on again before anything
    // shows the control.
    layout->setEnabled(false);
    control->show();
    layout->setEnabled(true);
}
