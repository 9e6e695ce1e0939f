/*
 * Filters the whole application's events and swallows user input meant for the guest window while
 * the shared link owes a reply. eventFilter() decides, using aimsAtGuest() for the target and
 * mOwed for the link.
 */
#include "ZadGuestInputHold.h"

#include "ExchangeWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

ZadGuestInputHold::ZadGuestInputHold(QWidget* guest, std::function<bool()> owed)
    : QObject(guest), mGuest(guest), mOwed(std::move(owed))
{
    QCoreApplication::instance()->installEventFilter(this);
}

ZadGuestInputHold::~ZadGuestInputHold()
{
    // The application object may already be gone at shutdown.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool ZadGuestInputHold::aimsAtGuest(QObject* watched) const
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !mGuest)
        return false;
    if (w == mGuest || mGuest->isAncestorOf(w))
        return true;
    // The window's menus show in the main menu bar while it is the active
    // child window.
    if (!qobject_cast<QMenuBar*>(w) && !qobject_cast<QMenu*>(w))
        return false;
    // A menu counts as the guest's only while the guest's frame is the active child window.
    auto* frame = qobject_cast<QMdiSubWindow*>(mGuest->parentWidget());
    return frame && frame->mdiArea() && frame->mdiArea()->activeSubWindow() == frame;
}

bool ZadGuestInputHold::eventFilter(QObject* watched, QEvent* e)
{
    // The link is asked last, only for input that would reach the guest.
    if (!isUserInputEvent(e) || !mOwed || !aimsAtGuest(watched) || !mOwed())
        return false;
    // Escape stays the wait's Cancel.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        return false;
    // Releases and key repeats are swallowed silently, so a held key beeps once.
    if (e->type() == QEvent::MouseButtonPress ||
        (e->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(e)->isAutoRepeat()))
        QApplication::beep();
    return true;
}
