#include "WindowRegistry.h"

#include "frmMDI.h"

#include <QApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {
QList<QPointer<QWidget>>& registry()
{
    static QList<QPointer<QWidget>> list;
    return list;
}
} // namespace

namespace WindowRegistry {

void add(QWidget* window)
{
    if (!window)
        return;
    for (const auto& p : registry())
        if (p == window)
            return;
    registry().append(window);
}

void remove(QWidget* window)
{
    registry().removeIf([window](const QPointer<QWidget>& p) { return p.isNull() || p == window; });
}

QList<QWidget*> windows()
{
    QList<QWidget*> out;
    for (const auto& p : registry())
        if (p)
            out.append(p.data());
    return out;
}

QWidget* frameOf(QWidget* window)
{
    if (!window)
        return nullptr;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        return sub;
    return window;
}

void activate(QWidget* window)
{
    if (!window)
        return;
    QWidget* frame = frameOf(window);
    if (frame->isMinimized())
        frame->showNormal();
    window->show();
    frame->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        if (sub->mdiArea())
            sub->mdiArea()->setActiveSubWindow(sub);
    } else {
        frame->raise();
        frame->activateWindow();
    }
}

void showAsChild(QWidget* window)
{
    if (!window)
        return;
    if (qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        activate(window);
        return;
    }
    frmMDI* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((main = qobject_cast<frmMDI*>(w)))
            break;
    if (main && main->mdiArea()) {
        const QPoint pos = window->pos();
        const QSize size = window->size();
        QMdiSubWindow* sub = main->mdiArea()->addSubWindow(window);
        sub->setAttribute(Qt::WA_DeleteOnClose, window->testAttribute(Qt::WA_DeleteOnClose));
        sub->move(pos);
        sub->show();
        // The frame takes the window's own size plus its title bar and
        // borders (a window without a layout gives no size hint).
        if (sub->layout())
            sub->layout()->activate();
        const QSize decoration = sub->size() - window->size();
        sub->resize(size + decoration);
        return;
    }
    window->show();
}

} // namespace WindowRegistry
