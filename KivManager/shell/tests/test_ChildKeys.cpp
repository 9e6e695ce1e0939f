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
#include <QStyle>
#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <set>

using ChildKeys = ShellTest;

namespace {
// A child window with text fields ("field", "field2", ...), shown as the user opens one.
fake::Doc* child(const QString& caption, int fields = 1)
{
    auto* d = new fake::Doc(caption);
    auto* l = new QVBoxLayout(d);
    for (int i = 1; i <= fields; ++i) {
        auto* field = new QLineEdit(d);
        field->setObjectName(i == 1 ? QStringLiteral("field") : QStringLiteral("field%1").arg(i));
        l->addWidget(field);
    }
    d->open();
    return d;
}
QLineEdit* fieldOf(QWidget* w, const QString& name = QStringLiteral("field"))
{
    return w->findChild<QLineEdit*>(name);
}
QString focusName()
{
    QWidget* f = QApplication::focusWidget();
    return f ? f->window()->objectName() + u'/' + f->objectName() : QStringLiteral("nothing");
}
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

// A child with menus of its own replaces the File menu that carries Read,
// Write, KIV Control and KIV Studio: their keys still run them with the
// focus in the child.
TEST_F(ChildKeys, TheMainCommandsHaveKeysThatWorkWhenAChildsMenusReplaceTheFileMenu)
{
    struct WithMenus : fake::Doc {
        explicit WithMenus(const QString& caption) : fake::Doc(caption)
        {
            file = new QMenu(QStringLiteral("&File"), this);
            file->addAction(QStringLiteral("Open Settings File..."));
        }
        QList<QMenu*> childMenus() const override { return {file}; }
        QMenu* file;
    };
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* doc = new WithMenus(QStringLiteral("A"));
    new QVBoxLayout(doc);
    doc->layout()->addWidget(new QLineEdit(doc));
    doc->open();
    flush();
    ASSERT_EQ(main->activeChild(), doc);
    ASSERT_FALSE(main->menuBar()->actions().contains(main->mnuFile->menuAction()));
    QLineEdit* field = doc->findChild<QLineEdit*>();
    struct Case {
        const char* name;
        Qt::Key key;
        std::function<bool()> ran;
    };
    const Case cases[] = {
        {"Read", Qt::Key_R,
         [&] { return !dialogs.prompts().empty() && dialogs.prompts().back().title == "Save KIV Settings To:"; }},
        {"Write", Qt::Key_W,
         [&] { return !dialogs.prompts().empty() && dialogs.prompts().back().title == "Select file to write to Kiv:"; }},
        {"KIV Control", Qt::Key_K, [&] { return opened.size() == 1; }},
        {"KIV Studio", Qt::Key_T, [&] { return studiosOpened == 1; }},
    };
    for (const Case& k : cases) {
        WindowRegistry::activate(doc);
        flush();
        ASSERT_EQ(main->activeChild(), doc) << k.name;
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000)) << k.name;
        QTest::keyClick(field, k.key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(QTest::qWaitFor(k.ran, 5000)) << k.name;
        EXPECT_TRUE(field->text().isEmpty()) << k.name;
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

// A child coming back to the front has the keyboard on the control that had
// it when it went behind, however it comes back: Ctrl+F6, Ctrl+Shift+F6,
// the Window menu's list, a click on its title bar. A click on one of its
// controls puts the keyboard there instead.
TEST_F(ChildKeys, AChildComingBackToTheFrontHasTheKeyboardWhereItWas)
{
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QPointer<fake::Doc> a = child(QStringLiteral("A"), 3);
    QPointer<fake::Doc> b = child(QStringLiteral("B"), 3);
    a->setObjectName(QStringLiteral("A"));
    b->setObjectName(QStringLiteral("B"));
    ActivateForm(a);
    flush();
    ASSERT_EQ(main->activeChild(), a.data());
    fieldOf(a)->setFocus();
    // Ctrl+F6 to B; a click on A's second field brings A back with the
    // keyboard there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier);
    flush();
    ASSERT_EQ(main->activeChild(), b.data());
    QLineEdit* clicked = fieldOf(a, QStringLiteral("field2"));
    QTest::mouseClick(clicked, Qt::LeftButton, {}, clicked->rect().center());
    flush();
    EXPECT_EQ(main->activeChild(), a.data());
    EXPECT_EQ(QApplication::focusWidget(), clicked) << focusName().toStdString();
    // The user tabs on to A's third field and types there.
    QTest::keyClick(clicked, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), fieldOf(a, QStringLiteral("field3"))) << focusName().toStdString();

    auto titleBarOf = [](QWidget* w) {
        QWidget* sub = WindowRegistry::frameOf(w);
        return QPoint(sub->width() / 2, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) / 2);
    };
    struct Way {
        const char* name;
        std::function<void()> toB, backToA;
    };
    const Way ways[] = {
        {"Ctrl+F6",
         [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier); },
         [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier); }},
        {"Ctrl+Shift+F6",
         [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier); },
         [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"the Window menu's list", [&] { ActivateForm(b); }, [&] { ActivateForm(a); }},
        {"a click on the title bar",
         [&] { QTest::mouseClick(WindowRegistry::frameOf(b), Qt::LeftButton, {}, titleBarOf(b)); },
         [&] { QTest::mouseClick(WindowRegistry::frameOf(a), Qt::LeftButton, {}, titleBarOf(a)); }},
    };
    for (const Way& way : ways) {
        way.toB();
        flush();
        ASSERT_EQ(main->activeChild(), b.data()) << way.name;
        // The keyboard is in B; the user types there.
        ASSERT_TRUE(b->isAncestorOf(QApplication::focusWidget())) << way.name << ": " << focusName().toStdString();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b"));
        way.backToA();
        flush();
        ASSERT_EQ(main->activeChild(), a.data()) << way.name;
        EXPECT_EQ(QApplication::focusWidget(), fieldOf(a, QStringLiteral("field3")))
            << way.name << ": the keyboard is on " << focusName().toStdString();
        // What the user types goes where the keyboard was.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    }
    EXPECT_EQ(fieldOf(a, QStringLiteral("field3"))->text(), QStringLiteral("xxxx"));
    EXPECT_EQ(fieldOf(a)->text(), QString());
    // Tab from the last field goes on: the keyboard is not held there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    flush();
    EXPECT_NE(QApplication::focusWidget(), fieldOf(a, QStringLiteral("field3")));

}

// Alt+F, then Escape (also after the user moved on to the next title with
// Right): the menu closes and the keyboard is back on the field it came
// from, so typing goes on there. Escape in a submenu only closes the submenu.
TEST_F(ChildKeys, EscapeFromAMenuGivesTheKeyboardBackToTheFieldItCameFrom)
{
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QPointer<fake::Doc> a = child(QStringLiteral("A"), 2);
    a->setObjectName(QStringLiteral("A"));
    flush();
    QLineEdit* field = fieldOf(a, QStringLiteral("field2"));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000));
    // Escape in the menu open; the desktop gives the main window its
    // activation back if the closed menu had it.
    auto escape = [&] {
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        flush();
        if (!QApplication::activePopupWidget() && !main->isActiveWindow()) {
            main->activateWindow();
            (void)QTest::qWaitForWindowActive(main.get());
        }
    };
    const QList<int> moves[] = {{}, {Qt::Key_Right}};
    QString typed;
    for (const QList<int>& keys : moves) {
        QTest::keyClick(field, Qt::Key_F, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
        for (int key : keys) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(key));
            flush();
        }
        ASSERT_TRUE(QApplication::activePopupWidget());
        escape();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000))
            << keys.size() << " move(s): the keyboard is on " << focusName().toStdString();
        EXPECT_FALSE(QApplication::activePopupWidget());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        typed += u'x';
        EXPECT_EQ(field->text(), typed);
    }

    // A submenu: Escape takes the keyboard back to its parent menu, which
    // stays open.
    QMenu top;
    QMenu* sub = top.addMenu(QStringLiteral("&More"));
    sub->addAction(QStringLiteral("&One"));
    QAction* title = main->menuBar()->addMenu(&top);
    title->setText(QStringLiteral("&Test"));
    QTest::keyClick(field, Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == &top; }, 5000));
    QTest::keyClick(&top, Qt::Key_Down);
    QTest::keyClick(&top, Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == sub; }, 5000));
    escape();
    flush();
    EXPECT_EQ(QApplication::activePopupWidget(), &top);
    escape();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 5000)) << focusName().toStdString();
    main->menuBar()->removeAction(title);
}

namespace {
// The frame of a child in its area.
QRect frameIn(QWidget* w)
{
    return WindowRegistry::frameOf(w)->geometry();
}
// A child of this size opened as the user opens one; `at`: a place of its own.
fake::Doc* sizedChild(const QString& caption, const QSize& size, std::optional<QPoint> at = std::nullopt)
{
    auto* d = new fake::Doc(caption);
    d->resize(size);
    if (at)
        d->move(*at);
    d->open();
    return d;
}
} // namespace

// A child opened with no place of its own goes where it covers none of the
// others (beside or below them); where the area has no such room, it leaves
// the others' title bars and the strip under them (a toolbar) in view. A
// window with a place of its own keeps it.
TEST_F(ChildKeys, ANewChildOpensWhereItCoversTheLeastOfTheOthers)
{
    main->showMaximized();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QWidget* viewport = main->mdiArea()->viewport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewport->width() >= 600 && viewport->height() >= 400; }, 5000))
        << viewport->width() << "x" << viewport->height();
    const QSize area = viewport->size();
    // Three frames (size plus title bar and borders) side by side fit.
    const QSize third(area.width() / 3 - 30, area.height() / 3 - 40);
    fake::Doc* first = sizedChild(QStringLiteral("First"), third);
    fake::Doc* second = sizedChild(QStringLiteral("Second"), third);
    fake::Doc* third2 = sizedChild(QStringLiteral("Third"), third);
    flush();
    EXPECT_EQ(frameIn(first).topLeft(), QPoint(0, 0));
    EXPECT_EQ(frameIn(second).topLeft(), QPoint(frameIn(first).right() + 1, 0)) << "beside the first";
    EXPECT_EQ(frameIn(third2).topLeft(), QPoint(frameIn(second).right() + 1, 0)) << "beside the second";
    for (QWidget* a : {first, second, third2})
        for (QWidget* b : {first, second, third2})
            EXPECT_TRUE(a == b || !frameIn(a).intersects(frameIn(b)));

    // One taller than the room below them: no spot is free, and it covers
    // none of their title bars.
    fake::Doc* tall = sizedChild(QStringLiteral("Tall"), QSize(third.width(), area.height() * 3 / 4));
    flush();
    const int title = WindowRegistry::frameOf(tall)->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, WindowRegistry::frameOf(tall));
    for (QWidget* other : {first, second, third2}) {
        const QRect head(frameIn(other).topLeft(), QSize(frameIn(other).width(), 3 * title));
        EXPECT_FALSE(frameIn(tall).intersects(head)) << other->windowTitle().toStdString() << "'s title bar is covered";
    }

    // A stored placement is kept.
    fake::Doc* placed = sizedChild(QStringLiteral("Placed"), third, QPoint(40, 30));
    flush();
    EXPECT_EQ(frameIn(placed).topLeft(), QPoint(40, 30));
}
