// The window check every window test uses finds what a user cannot reach.
#include "Reachability.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ReachabilityCheck, FindsCoveredCutOffAndUntabbableControls)
{
    QWidget window;
    window.resize(300, 200);
    auto* l = new QVBoxLayout(&window);
    auto* ok = new QPushButton("OK", &window);
    auto* edit = new QLineEdit(&window);
    l->addWidget(ok);
    l->addWidget(edit);
    l->addStretch(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(Reachability::problems(&window).isEmpty()) << Reachability::problems(&window).join('\n').toStdString();

    struct Case {
        const char* what;
        std::function<QWidget*(QWidget&)> make;  // returns the faulty control
        const char* expected;
    };
    const Case cases[] = {
        {"covered",
         [](QWidget& w) {
             auto* b = new QPushButton("Covered", &w);
             b->setGeometry(10, 150, 80, 30);
             auto* over = new QFrame(&w);
             over->setGeometry(0, 140, 150, 50);
             b->show();
             over->show();
             return b;
         },
         "is covered by"},
        {"overlapping, centre free",
         [](QWidget& w) {
             auto* group = new QFrame(&w);
             group->setGeometry(10, 100, 200, 90);
             auto* under = new QPushButton("Under", group);
             under->setGeometry(0, 50, 80, 30);
             auto* over = new QPushButton("Over", group);
             over->setGeometry(76, 50, 80, 30);
             group->show();
             return under;
         },
         "overlaps"},
        {"outside",
         [](QWidget& w) {
             auto* b = new QPushButton("Outside", &w);
             b->setGeometry(250, 180, 80, 30);
             b->show();
             return b;
         },
         "lies outside the window"},
        {"cut off by its frame",
         [](QWidget& w) {
             auto* frame = new QFrame(&w);
             frame->setGeometry(10, 150, 40, 20);
             auto* b = new QPushButton("Squashed", frame);
             b->setGeometry(0, 0, 80, 30);
             frame->show();
             return b;
         },
         "is cut off by"},
        {"no focus",
         [](QWidget& w) {
             auto* b = new QPushButton("Untabbable", &w);
             b->setFocusPolicy(Qt::NoFocus);
             b->setGeometry(200, 150, 80, 30);
             b->show();
             return b;
         },
         "cannot be reached with Tab"},
        {"Tab goes back up",
         [](QWidget& w) {
             auto* group = new QFrame(&w);
             group->setGeometry(10, 100, 200, 90);
             auto* lower = new QPushButton("Lower", group);
             lower->setGeometry(0, 50, 80, 30);
             auto* upper = new QPushButton("Upper", group);
             upper->setGeometry(0, 0, 80, 30);
             group->show();
             return upper;
         },
         "with Tab but lies above it"},
    };
    for (const Case& c : cases) {
        QWidget* bad = c.make(window);
        QWidget* extra = bad->parentWidget() == &window ? bad : bad->parentWidget();
        const QStringList problems = Reachability::problems(&window);
        ASSERT_EQ(problems.size(), 1) << c.what << ": " << problems.join('\n').toStdString();
        EXPECT_TRUE(problems[0].contains(c.expected)) << c.what << ": " << problems[0].toStdString();
        // The layout's own controls stay fine.
        delete extra;
        qDeleteAll(window.findChildren<QFrame*>(Qt::FindDirectChildrenOnly));
    }
    EXPECT_TRUE(Reachability::problems(&window).isEmpty());
}
