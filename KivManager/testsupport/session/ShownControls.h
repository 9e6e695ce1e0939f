#pragma once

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
