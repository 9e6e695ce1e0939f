// The desktop's keys for the main window's children, wherever the focus is,
// the first-start placement, and a mnemonic for every menu item.
#include "ShellTestSupport.h"
#include "Twips.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>
#include <set>

using ChildKeys = ShellTest;

namespace {
// A child window with a text field, shown as the user opens one.
fake::Doc* child(const QString& caption)
{
    auto* d = new fake::Doc(caption);
    auto* l = new QVBoxLayout(d);
    auto* field = new QLineEdit(d);
    field->setObjectName(QStringLiteral("field"));
    l->addWidget(field);
    d->open();
    return d;
}
QLineEdit* fieldOf(QWidget* w) { return w->findChild<QLineEdit*>(QStringLiteral("field")); }
} // namespace

TEST_F(ChildKeys, CloseCycleAndTheWindowMenuWorkWhereverTheFocusIs)
{
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QPointer<fake::Doc> a = child(QStringLiteral("A"));
    QPointer<fake::Doc> b = child(QStringLiteral("B"));
    QPointer<fake::Doc> c = child(QStringLiteral("C"));
    QCoreApplication::processEvents();
    ASSERT_EQ(main->activeChild(), c.data());

    // Ctrl+F6 and Ctrl+Shift+F6 go round the children.
    QWidget* at = fieldOf(c);
    at->setFocus();
    QTest::keyClick(at, Qt::Key_F6, Qt::ControlModifier);
    const QWidget* next = main->activeChild();
    EXPECT_NE(next, c.data());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(main->activeChild(), c.data());

    // Alt+- opens the active child's window menu.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::AltModifier);
    QCoreApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu, WindowRegistry::frameOf(c)->findChild<QMenu*>());
    menu->close();
    QCoreApplication::processEvents();

    // Ctrl+F4 with the focus in the child, Ctrl+W with it on the main
    // window's tool bar: each closes the active child.
    struct Case {
        const char* name;
        Qt::Key key;
        bool focusOnToolBar;
    };
    const Case cases[] = {{"Ctrl+F4 in the child", Qt::Key_F4, false}, {"Ctrl+W on the tool bar", Qt::Key_W, true}};
    int open = 3;
    for (const Case& k : cases) {
        QWidget* active = main->activeChild();
        ASSERT_TRUE(active) << k.name;
        QPointer<QWidget> closing = active;
        QWidget* focus = fieldOf(active);
        if (k.focusOnToolBar) {
            focus = main->findChild<QToolBar*>(QStringLiteral("tlbMDI"));
            focus->setFocusPolicy(Qt::StrongFocus);
        }
        focus->setFocus();
        QTest::keyClick(focus, k.key, Qt::ControlModifier);
        flush();
        EXPECT_TRUE(closing.isNull()) << k.name;
        --open;
        EXPECT_EQ(WindowRegistry::windows().size(), open) << k.name;
    }
}

TEST_F(ChildKeys, EveryMenuItemOpensWithAMnemonicOfItsOwn)
{
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    child(QStringLiteral("A"));
    auto letters = [](const QList<QAction*>& actions) {
        QStringList problems;
        std::set<QChar> used;
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible() || a->text().isEmpty())
                continue;
            const qsizetype at = a->text().indexOf(QLatin1Char('&'));
            if (at < 0 || at + 1 >= a->text().size()) {
                problems << a->text() + QStringLiteral(": no mnemonic");
                continue;
            }
            if (!used.insert(a->text()[at + 1].toLower()).second)
                problems << a->text() + QStringLiteral(": mnemonic used twice");
        }
        return problems;
    };
    QMenuBar* bar = main->menuBar();
    EXPECT_EQ(letters(bar->actions()), QStringList());
    for (QAction* title : bar->actions()) {
        QMenu* m = title->menu();
        if (!m || !title->isVisible())
            continue;
        m->popup(main->mapToGlobal(QPoint(0, 0)));
        QCoreApplication::processEvents();
        EXPECT_EQ(letters(m->actions()), QStringList()) << title->text().toStdString();
        m->close();
    }
    // The File menu's commands by their letters.
    EXPECT_EQ(main->mnuFileExit->text(), QStringLiteral("E&xit"));
}

TEST_F(ChildKeys, TheFirstStartIsCentredWithinTheScreen)
{
    // The fixture's main window started with no stored placement.
    const QRect avail = main->screen()->availableGeometry();
    const QRect frame = main->frameGeometry();
    EXPECT_TRUE(avail.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(std::abs(frame.center().x() - avail.center().x()), 30);
    EXPECT_LE(std::abs(frame.center().y() - avail.center().y()), 30);
    // Room for the Studio and a session window side by side where the screen has it.
    EXPECT_GE(main->width(), std::min(Twips::toPixels(19500), avail.width() - 60));
}
