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
        if (e->type() == QEvent::ShortcutOverride) {
            forgetAltOnChord(*static_cast<QKeyEvent*>(e));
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
    // A bar takes the keyboard when Alt is let go with no other key, an
    // event or a focus change in between. A control's Alt+letter is taken
    // as a shortcut, which the bar does not hear of, and moves no focus when
    // the control has the keyboard already: Alt let go before the letter
    // then gave the bar the keyboard. The bar forgets the Alt press at an
    // activation change: one is sent to this filter's own object, where
    // nothing else acts on it.
    void forgetAltOnChord(const QKeyEvent& k)
    {
        if (!(k.modifiers() & Qt::AltModifier) || QApplication::activePopupWidget())
            return;
        switch (k.key()) {
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_unknown:
            return;
        default:
            break;
        }
        QEvent forget(QEvent::ActivationChange);
        QCoreApplication::sendEvent(this, &forget);
    }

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
