// Return on a page with a default button, in a window that is no dialog:
// pressed in a field, a list, a spin box or a tab strip it presses the
// default button; on another button, with a modifier, or with the default
// button disabled or hidden it presses nothing.
#include "DefaultButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(DefaultButton, ReturnInThePagePressesItUnlessAnotherButtonHasTheFocus)
{
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    auto* page = new QWidget(&window);
    auto* pl = new QVBoxLayout(page);
    auto* tabs = new QTabBar(page);
    tabs->addTab("GPIB");
    tabs->addTab("Simulate");
    auto* field = new QLineEdit(page);
    auto* spin = new QSpinBox(page);
    auto* list = new QListWidget(page);
    list->addItems({"KIV-74.mdb", "KIV-5.mdb"});
    list->setCurrentRow(0);
    auto* browse = new QPushButton("Browse...", page);
    auto* connect = new QPushButton("Connect", page);
    for (QWidget* w : std::initializer_list<QWidget*>{tabs, field, spin, list, browse, connect})
        pl->addWidget(w);
    auto* outside = new QLineEdit(&window);
    l->addWidget(page);
    l->addWidget(outside);
    DefaultButton::install(page, connect);
    QSignalSpy pressed(connect, &QPushButton::clicked);
    QSignalSpy browsed(browse, &QPushButton::clicked);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        QWidget* at;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int presses;
    };
    const Case cases[] = {
        {tabs, Qt::Key_Return, Qt::NoModifier, 1},   {field, Qt::Key_Return, Qt::NoModifier, 1},
        {spin, Qt::Key_Enter, Qt::KeypadModifier, 1}, {list, Qt::Key_Return, Qt::NoModifier, 1},
        {browse, Qt::Key_Return, Qt::NoModifier, 0}, {field, Qt::Key_Return, Qt::ControlModifier, 0},
        {outside, Qt::Key_Return, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        pressed.clear();
        c.at->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.at, c.key, c.modifiers);
        EXPECT_EQ(pressed.size(), c.presses) << c.at->metaObject()->className() << " " << int(c.modifiers);
    }
    EXPECT_EQ(browsed.size(), 0);

    // Disabled or hidden, the default button is not pressed.
    pressed.clear();
    connect->setEnabled(false);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    connect->setEnabled(true);
    connect->hide();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(pressed.size(), 0);
}
