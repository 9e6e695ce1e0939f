#include "EscapeLatch.h"

#include <QCoreApplication>
#include <QKeyEvent>

EscapeLatch::EscapeLatch()
{
    QCoreApplication::instance()->installEventFilter(this);
}

EscapeLatch::~EscapeLatch()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool EscapeLatch::read()
{
    const bool pressed = mPressed;
    mPressed = false;
    return pressed;
}

bool EscapeLatch::eventFilter(QObject*, QEvent* e)
{
    // Seen once per key press, on whichever object gets it first.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && !static_cast<QKeyEvent*>(e)->isAutoRepeat())
        mPressed = true;
    return false;
}
