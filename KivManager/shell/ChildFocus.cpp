#include "ChildFocus.h"

#include <QApplication>
#include <QChildEvent>
#include <QFocusEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVariant>

ChildFocus::ChildFocus(QMdiArea* area) : QObject(area), mArea(area)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusChanged(now); });
    // Ahead of the main window's own handling of the activation: the
    // toolkit picks a control only once the activation has been announced,
    // and leaves the keyboard where it is when it is already inside.
    connect(area, &QMdiArea::subWindowActivated, this, &ChildFocus::activated);
    // Each child's frame, for the clicks on it.
    mViewport = area->viewport();
    mViewport->installEventFilter(this);
}

bool ChildFocus::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == mViewport) {
        if (e->type() == QEvent::ChildPolished)
            if (auto* sub = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(e)->child()))
                sub->installEventFilter(this);
        return false;
    }
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    if (sub && e->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(e)->reason() == Qt::MouseFocusReason) {
        // A click on the child's frame (its title bar): the toolkit passes
        // the keyboard on to a control of its choice right away; it goes
        // back where it was once that is done.
        QPointer<QMdiSubWindow> s = sub;
        const Memory m = mLast.value(sub);
        QTimer::singleShot(0, this, [this, s, m] {
            QWidget* f = QApplication::focusWidget();
            if (s && mArea->activeSubWindow() == s && (!f || f == s || s->isAncestorOf(f)))
                giveBack(s, m);
        });
    }
    return false;
}

QMdiSubWindow* ChildFocus::subOf(QWidget* w) const
{
    for (; w && w != mArea; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w); sub && sub->mdiArea() == mArea)
            return sub;
    return nullptr;
}

void ChildFocus::focusChanged(QWidget* now)
{
    QMdiSubWindow* sub = subOf(now);
    if (!sub)
        return;
    if (now == sub)
        return;
    if (!mLast.contains(sub))
        connect(sub, &QObject::destroyed, this, [this](QObject* gone) { mLast.remove(gone); });
    Memory& m = mLast[sub];
    m.control = now;
    m.enclosing = nullptr;
    for (QWidget* w = now->parentWidget(); w && w != sub; w = w->parentWidget())
        if (w->focusPolicy() & Qt::TabFocus) {
            m.enclosing = w;
            break;
        }
}

void ChildFocus::activated(QMdiSubWindow* sub)
{
    if (!sub)
        return;
    // The user put the keyboard into the child (a click on one of its
    // controls, its frame): it stays there.
    QWidget* f = QApplication::focusWidget();
    if (f && (f == sub || sub->isAncestorOf(f)))
        return;
    // The main window comes back to the front with the keyboard on one of
    // its own controls, outside every child: it stays there.
    QWidget* kept = mArea->window()->focusWidget();
    if (kept && kept != sub && !sub->isAncestorOf(kept))
        return;
    giveBack(sub, mLast.value(sub));
}

void ChildFocus::giveBack(QMdiSubWindow* sub, const Memory& memory)
{
    auto usable = [sub](QWidget* c) {
        return c && sub->isAncestorOf(c) && c->isVisible() && c->isEnabled()
               && (c->focusPolicy() != Qt::NoFocus || c->focusProxy());
    };
    QWidget* to = usable(memory.control) ? memory.control.data() : memory.enclosing.data();
    if (!usable(to) && !memory.control && !memory.enclosing && sub->widget())
        to = qobject_cast<QWidget*>(sub->widget()->property("kivStartControl").value<QObject*>());
    if (usable(to) && QApplication::focusWidget() != to)
        to->setFocus(Qt::OtherFocusReason);
}
