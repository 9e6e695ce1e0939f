#include "MenuBarEscape.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

namespace MenuBarEscape {

namespace {

// The menu bar a menu drops from, or none.
QMenuBar* barOf(QMenu* menu)
{
    for (QObject* o : menu->menuAction()->associatedObjects())
        if (auto* bar = qobject_cast<QMenuBar*>(o))
            return bar;
    return nullptr;
}

// A control the keyboard can go back to: not a menu bar, not in a menu.
bool ordinary(const QWidget* w)
{
    return w && !qobject_cast<const QMenuBar*>(w) && !qobject_cast<const QMenu*>(w->window());
}

class EveryMenuBar : public QObject {
public:
    explicit EveryMenuBar(QObject* parent) : QObject(parent)
    {
        // The bar taking the keyboard (Alt, Alt+letter): where it came from.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (auto* bar = qobject_cast<QMenuBar*>(now); bar && ordinary(old))
                remember(bar, old);
        });
    }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            // A menu of a bar opens: the control with the keyboard (while no
            // other menu of the bar was open) is where it goes back to.
            if (auto* menu = qobject_cast<QMenu*>(watched))
                if (QMenuBar* bar = barOf(menu); bar && ordinary(QApplication::focusWidget()))
                    remember(bar, QApplication::focusWidget());
            return false;
        }
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Escape || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        QMenuBar* bar = menu ? barOf(menu) : nullptr;
        if (!bar)
            return false;
        // The menu closes and leaves its bar holding the keyboard; once it
        // has, the bar lets go of it and the control it came from has it.
        QTimer::singleShot(0, this, [this, bar = QPointer<QMenuBar>(bar)] { giveBack(bar); });
        return false;
    }

private:
    void remember(QMenuBar* bar, QWidget* from)
    {
        mBar = bar;
        mCameFrom = from;
    }
    void giveBack(QMenuBar* bar)
    {
        if (!bar || QApplication::activePopupWidget())
            return;
        QWidget* top = bar->window();
        if (top->focusWidget() != bar && !bar->hasFocus())
            return;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &escape);
        QWidget* back = mBar == bar ? mCameFrom.data() : nullptr;
        if (back && back->window() == top && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::MenuBarFocusReason);
        else if (top->focusWidget() == bar)
            bar->clearFocus();
    }

    QPointer<QMenuBar> mBar;
    QPointer<QWidget> mCameFrom;
};

} // namespace

void installEverywhere()
{
    static QPointer<QObject> every;
    if (every || !qApp)
        return;
    every = new EveryMenuBar(qApp);
    qApp->installEventFilter(every);
}

} // namespace MenuBarEscape
