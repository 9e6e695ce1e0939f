/*
 * Combines two sources of Escape: key events seen by a filter on the whole application, and the
 * running count kept by ExchangeWait. Only a count that differs from the remembered one matters,
 * so Escapes taken before construction are ignored.
 */
#include "EscapeLatch.h"

#include "ExchangeWait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

EscapeLatch::EscapeLatch() : mTaken(ExchangeWait::escapesTaken())
{
    QCoreApplication::instance()->installEventFilter(this);
}

EscapeLatch::~EscapeLatch()
{
    // The application object may already be gone at this point.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool EscapeLatch::read()
{
    const quint64 taken = ExchangeWait::escapesTaken();
    const bool pressed = mPressed || taken != mTaken;
    mPressed = false;
    mTaken = taken;
    return pressed;
}

bool EscapeLatch::pressed() const
{
    return mPressed || ExchangeWait::escapesTaken() != mTaken;
}

bool EscapeLatch::eventFilter(QObject*, QEvent* e)
{
    // Seen once per key press, on whichever object gets it first.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
        mPressed = true;
    // Returning false lets the key travel on to its receiver.
    return false;
}
