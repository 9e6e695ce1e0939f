#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QCloseEvent;

// The open windows of the program, in the order they were loaded, hidden
// ones included. Windows register themselves when they load and leave when
// they are destroyed; code that must find "the open session windows" walks
// this list instead of the widget tree.
namespace WindowRegistry {

void add(QWidget* window);
void remove(QWidget* window);

// Every registered window that still exists, in loading order.
QList<QWidget*> windows();

// The registered windows of one class.
template <class T>
QList<T*> windowsOf()
{
    QList<T*> out;
    for (QWidget* w : windows())
        if (auto* t = qobject_cast<T*>(w))
            out.append(t);
    return out;
}

// The frame that shows a window: its MDI sub-window when it has one, else itself.
QWidget* frameOf(QWidget* window);

// Brings a window forward: restores it when minimised, shows it and
// activates it (its MDI sub-window when it is an MDI child); it takes the
// keyboard (takeKeyboard).
void activate(QWidget* window);

// Puts the focus inside a window when a control outside it holds it: on the
// control it had it on last, else on its start control, else on its first
// control that takes Tab.
void focusInside(QWidget* window);

// The control a window starts on when it first takes the keyboard (a list
// where Return opens the chosen item), in place of its first control.
void setStartControl(QWidget* window, QWidget* control);

// The window just shown or brought forward takes the keyboard, now and
// again once what opened it has finished and, when its top window is not
// active yet, once that is activated, as long as it is still in front.
void takeKeyboard(QWidget* window);

// Shows a window as a child of the main window's MDI area when there is a
// main window, else as a window of its own. The child opens inside the
// area: the main window grows (within its screen) when the child does not
// fit, and the child is moved back into the area. It takes the keyboard.
void showAsChild(QWidget* window);

// Shows a window the program opens beside the one the user works in (the
// meter on connect): as showAsChild, but the active window keeps the focus.
void showBeside(QWidget* window);

// Moves an MDI child's frame back into its area (after a stored placement
// was applied); a window of its own is moved back onto its screen.
void keepInside(QWidget* window);

// Grows a window's frame by what its layout now needs beyond its size and
// keeps it inside its area; a maximised MDI child makes the main window
// grow when it must, a minimised window stays as it is.
void growToFit(QWidget* window);
// From now on the window grows by itself when what it shows needs more
// room than it has (a grid sized to its contents, a frame that appears):
// after each new layout of the window, growToFit.
void growWithContents(QWidget* window);

// A close request for a window with query-unload rules: refused when
// cancelled() says so; otherwise the window is marked unloading (a close
// from code while it unloads goes through at once), unloaded and removed
// from the list. True when the window closes now.
bool acceptClose(QWidget* window, QCloseEvent* e, bool& unloading, const std::function<bool()>& cancelled,
                 const std::function<void()>& unload);

} // namespace WindowRegistry
