#include "PageKeys.h"

#include "GridKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>

namespace PageKeys {

namespace {

bool usable(const QTabBar* bar)
{
    return bar->isVisible() && bar->isEnabled() && bar->count() > 1;
}

// The strip a window's keys turn from anywhere in it (a child of the window).
class WindowStrip : public QObject {
public:
    WindowStrip(QWidget* window, QTabBar* bar) : QObject(window), strip(bar) {}
    QPointer<QTabBar> strip;
};

WindowStrip* windowStripOf(const QWidget* window)
{
    for (QObject* o : window->children())
        if (auto* whole = dynamic_cast<WindowStrip*>(o))
            return whole;
    return nullptr;
}

class EveryWindow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
            return false;
        // Once, where the key arrives: at the control with the keyboard.
        if (watched != QApplication::focusWidget())
            return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier
            || (k->key() != Qt::Key_PageDown && k->key() != Qt::Key_PageUp))
            return false;
        auto* at = static_cast<QWidget*>(watched);
        // A grid's open editor turns the strip that heads the grid, wherever
        // the window laid the editor.
        QPointer<QAbstractItemView> edited = GridKeys::editedBy(at);
        QPointer<QTabBar> strip = stripFor(edited ? edited.data() : at);
        if (!strip)
            return false;
        e->accept();
        if (e->type() == QEvent::KeyPress) {
            // The edit ends first, committed as when the grid is left; an
            // edit the grid keeps open keeps its page.
            if (edited && (!GridKeys::of(edited)->endEdit() || !edited || !strip))
                return true;
            QPointer<QWidget> had = edited ? edited.data() : at;
            // A control of the page turned away leaves the keyboard to the
            // strip, from where Tab goes into the page shown; so does a
            // keyboard the page shown took away (a window that disables its
            // controls while the page reads from the controller), left with
            // nothing or with the frame around the strip.
            if (turn(strip, k->key() == Qt::Key_PageDown) && strip && strip->focusPolicy() != Qt::NoFocus) {
                const QWidget* now = QApplication::focusWidget();
                if (!had || !had->isVisible() || !now || now->isAncestorOf(strip))
                    strip->setFocus(Qt::OtherFocusReason);
            }
        }
        return true;
    }
};

} // namespace

void setWindowStrip(QWidget* window, QTabBar* strip)
{
    delete windowStripOf(window);
    new WindowStrip(window, strip);
}

QTabBar* stripFor(QWidget* focus)
{
    for (QWidget* w = focus; w && !qobject_cast<QMdiSubWindow*>(w); w = w->parentWidget()) {
        if (auto* bar = qobject_cast<QTabBar*>(w))
            return usable(bar) ? bar : nullptr;
        if (const WindowStrip* whole = windowStripOf(w);
            whole && whole->strip && usable(whole->strip))
            return whole->strip;
        QWidget* parent = w->isWindow() ? nullptr : w->parentWidget();
        if (!parent)
            break;
        for (QObject* o : parent->children())
            if (auto* bar = qobject_cast<QTabBar*>(o); bar && bar != w && usable(bar))
                return bar;
    }
    return nullptr;
}

bool turn(QTabBar* strip, bool forward)
{
    const int n = strip->count();
    for (int step = 1; step < n; ++step) {
        const int i = ((strip->currentIndex() + (forward ? step : -step)) % n + n) % n;
        if (strip->isTabEnabled(i) && strip->isTabVisible(i)) {
            strip->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void installEverywhere()
{
    static QPointer<QObject> every;
    if (every || !qApp)
        return;
    every = new EveryWindow(qApp);
    qApp->installEventFilter(every);
}

} // namespace PageKeys
