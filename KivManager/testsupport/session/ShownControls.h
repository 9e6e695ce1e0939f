#pragma once

#include "KeyedStatusBar.h"

#include <QList>
#include <QMenu>
#include <QString>
#include <QWidget>

// Finds a control of a window as the user finds it: by the caption it
// shows (access-key marks left out). None when no such control shows that
// caption, so a key whose caption changed is not found.
template <class Control>
Control* captioned(const QWidget* window, const QString& caption)
{
    for (Control* c : window->findChildren<Control*>())
        if (QString(c->text()).remove(QLatin1Char('&')) == caption)
            return c;
    return nullptr;
}

// Finds a control of a window by its object name; none when the window has
// no control of that kind and name.
template <class Control>
Control* named(const QWidget* window, const QString& name)
{
    return window->findChild<Control*>(name);
}

// The controls of a window named prefix0, prefix1, ... in that order, up to
// the first number none is named.
template <class Control>
QList<Control*> numbered(const QWidget* window, const QString& prefix)
{
    QList<Control*> out;
    while (Control* c = named<Control>(window, prefix + QString::number(out.size())))
        out.append(c);
    return out;
}

// A status panel of the window's status bar, found by its key as the user
// finds it there; none when the window has no status bar or no such panel.
inline StatusPanel* shownPanel(const QWidget* window, const QString& key)
{
    const auto* bar = window->findChild<KeyedStatusBar*>();
    return bar ? bar->panel(key) : nullptr;
}

// A menu of a window, found by the title the menu bar shows for it
// (access-key marks left out).
inline QMenu* titledMenu(const QWidget* window, const QString& title)
{
    for (QMenu* m : window->findChildren<QMenu*>())
        if (m->title().remove(QLatin1Char('&')) == title)
            return m;
    return nullptr;
}
