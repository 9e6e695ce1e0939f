/*
 * Wraps a window in a hidden QMdiSubWindow of the main window's QMdiArea.
 */
#include "HiddenChild.h"

#include "frmMDI.h"

#include <QMdiArea>
#include <QMdiSubWindow>

void PlaceHiddenChild(QWidget* window)
{
    frmMDI* main = frmMDI::instance();
    if (!main || !main->mdiArea() || qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        return;
    const QSize size = window->size();
    QMdiSubWindow* sub = main->mdiArea()->addSubWindow(window);
    // The frame goes when its window is destroyed, leaving no empty one behind.
    QObject::connect(window, &QObject::destroyed, sub, &QObject::deleteLater);
    sub->resize(size + QSize(8, 30));
    sub->hide();
}
