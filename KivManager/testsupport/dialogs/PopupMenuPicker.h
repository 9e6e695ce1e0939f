// Menus as a user picks in them in tests: an item's caption as shown, and
// a path of captions picked with the keyboard in the popup menu that the
// next action opens.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace PopupMenuPicker {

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

// Picks `path` (captions without their shortcut text) in the popup menu
// that the next action opens, with the keyboard; a caption that is missing
// or greyed closes the menus. `seen`, when given, gets the enabled state of
// the items of the last menu reached.
inline void pickInNextMenu(const QStringList& path, QMap<QString, bool>* seen = nullptr)
{
    // The menu is looked for until it is open, however long the action
    // that opens it takes.
    // A later call takes over from one whose menu never came.
    static int generation = 0;
    const int mine = ++generation;
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [path, poll, mine, seen] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (mine != generation) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (!menu || !menu->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        for (int depth = 0; menu && depth < path.size(); ++depth) {
            QAction* target = nullptr;
            for (QAction* a : menu->actions()) {
                if (seen && depth == path.size() - 1)
                    seen->insert(shownCaption(a), a->isEnabled());
                if (shownCaption(a) == path[depth])
                    target = a;
            }
            if (!target || !target->isEnabled()) {
                while (QWidget* p = QApplication::activePopupWidget())
                    p->close();
                return;
            }
            menu->setActiveAction(target);
            if (target->menu()) {
                QTest::keyClick(menu, Qt::Key_Right);
                QCoreApplication::processEvents();
                menu = target->menu();
            } else {
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        while (QWidget* p = QApplication::activePopupWidget())
            p->close();
    });
    poll->start();
    // Never left open: a menu the keys did not reach is closed (only the
    // one of this call, not one a later call opens).
    QTimer::singleShot(5000, [mine, pending = QPointer<QTimer>(poll)] {
        if (pending) {
            pending->stop();
            pending->deleteLater();
        }
        if (mine != generation)
            return;
        while (QWidget* p = QApplication::activePopupWidget())
            p->close();
    });
}

} // namespace PopupMenuPicker
