#pragma once

// The keys on popups (menus, drop-down lists) as a user works them, for
// tests: a popup is worked only once it is ready for the keys.

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

namespace PopupKeys {

// Whether a popup that has just come up is ready for the keys: shown, and
// given the keyboard by the window system. A test that presses a key into
// a popup before then may close it before its activation arrives; the late
// activation then goes to the closed popup and leaves the window under it
// without the keyboard. A user cannot be that fast, a busy test machine can.
inline bool popupReady(const QWidget* popup)
{
    if (!popup || !popup->isVisible())
        return false;
    // Window systems that never activate popups (their parent keeps the
    // keyboard) have nothing to wait for.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return true;
    const QWidget* top = popup->window();
    return top->windowHandle() && QGuiApplication::focusWindow() == top->windowHandle();
}

// A menu item's caption as the user reads it: without its shortcut and
// without the marks of its underlined letter (the main window gives every
// item one as its menu first opens).
inline QString shownCaption(const QAction* a)
{
    const QString text = a->text().section(QLatin1Char('\t'), 0, 0);
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// Runs `work` on the popup menu that the next action opens, once it is
// ready for the keys: looked for until then, however long the opening
// takes, up to `boundMs`. The flag says whether the menu came.
inline std::shared_ptr<bool> onNextMenu(std::function<void(QMenu*)> work, int boundMs = 10000)
{
    auto came = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, work = std::move(work), came] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !popupReady(menu) || *came)
            return;
        *came = true;
        poll->stop();
        poll->deleteLater();
        work(menu);
    });
    poll->start();
    // A menu that never came leaves nothing running.
    QTimer::singleShot(boundMs, poll, [poll] {
        poll->stop();
        poll->deleteLater();
    });
    return came;
}

// Closes the popups still open, each once it has the keyboard (up to
// `boundMs`): one closed before its activation arrives would take the
// keyboard away from the window under it when the activation comes.
inline void closePopups(int boundMs = 5000)
{
    while (QWidget* p = QApplication::activePopupWidget()) {
        (void)QTest::qWaitFor([p] { return popupReady(p) || QApplication::activePopupWidget() != p; }, boundMs);
        if (QApplication::activePopupWidget() == p)
            p->close();
    }
}

// Picks `path` (captions without their shortcut text) in the popup menu
// that the next action opens, with the keyboard; a caption that is missing
// or greyed closes the menus. `seen`, when given, gets the enabled state of
// the items of the last menu reached.
inline void pickInNextMenu(const QStringList& path, QMap<QString, bool>* seen = nullptr)
{
    // The menu is looked for until it is open and has the keyboard, however
    // long the action that opens it takes; each submenu the same way.
    // A later call takes over from one whose menu never came.
    static int generation = 0;
    const int mine = ++generation;
    auto* poll = new QTimer;
    poll->setInterval(20);
    // The menus this call has worked, deepest last.
    auto worked = std::make_shared<QList<QPointer<QMenu>>>();
    const auto finish = [poll] {
        poll->stop();
        poll->deleteLater();
    };
    QObject::connect(poll, &QTimer::timeout, [path, mine, seen, worked, finish] {
        if (mine != generation) {
            finish();
            return;
        }
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !popupReady(menu) || (!worked->isEmpty() && worked->last() == menu))
            return;
        const qsizetype depth = worked->size();
        if (depth >= path.size())
            return;
        worked->append(menu);
        QAction* target = nullptr;
        for (QAction* a : menu->actions()) {
            if (seen && depth == path.size() - 1)
                seen->insert(a->text().section(QLatin1Char('\t'), 0, 0), a->isEnabled());
            if (shownCaption(a) == path[depth])
                target = a;
        }
        // Nothing to choose: the caption is missing or greyed, a submenu is
        // not there, or the last caption opens one.
        if (!target || !target->isEnabled() || (depth + 1 < path.size()) != (target->menu() != nullptr)) {
            finish();
            while (QWidget* p = QApplication::activePopupWidget())
                p->close();
            return;
        }
        menu->setActiveAction(target);
        if (depth + 1 < path.size()) {
            QTest::keyClick(menu, Qt::Key_Right);
            return;
        }
        finish();
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll->start();
    // Never left waiting: a poll whose menu did not come within the bound
    // ends, and closes the menus it left open on the way (only its own: a
    // popup of whatever runs by then is not its business).
    QTimer::singleShot(5000, [pending = QPointer<QTimer>(poll), worked] {
        if (!pending)
            return;
        pending->stop();
        pending->deleteLater();
        for (qsizetype i = worked->size() - 1; i >= 0; --i)
            if (QMenu* m = worked->at(i); m && m->isVisible())
                m->close();
    });
}

} // namespace PopupKeys

using PopupKeys::popupReady;
