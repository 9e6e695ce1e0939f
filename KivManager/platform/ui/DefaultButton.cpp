/*
 * Presses a given button when Return or Enter reaches a widget unhandled, using an event filter
 * that the widget owns as its child.
 */
#include "DefaultButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

DefaultButton::DefaultButton(QWidget* area, QAbstractButton* button) : QObject(area), mButton(button)
{
    setObjectName(QStringLiteral("DefaultButton"));
}

DefaultButton* DefaultButton::install(QWidget* area, QAbstractButton* button)
{
    if (!area || !button)
        return nullptr;
    auto* d = new DefaultButton(area, button);
    area->installEventFilter(d);
    return d;
}

bool DefaultButton::eventFilter(QObject* watched, QEvent* e)
{
    // A key that a child widget ignores travels up to its parents, which is how it arrives at the
    // area.
    if (e->type() != QEvent::KeyPress || watched != parent())
        return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter)
        return false;
    // The numeric pad's Enter carries KeypadModifier, so that bit is masked out; Ctrl+Return is
    // left alone.
    if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A key a control passed on: on another button it stays that button's.
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QAbstractButton*>(focus) && focus != mButton)
        return false;
    if (!mButton || !mButton->isVisible() || !mButton->isEnabled())
        return false;
    mButton->click();
    return true;
}
