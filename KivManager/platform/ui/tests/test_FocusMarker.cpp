#include "FocusMarker.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// A list or text pane with the focus is framed; a control that shows its
// own focus is not.
TEST(FocusMarker, FramesListsAndTextPanesThatHaveTheFocus)
{
    FocusMarker* marker = FocusMarker::install();
    EXPECT_EQ(FocusMarker::install(), marker);
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    auto* list = new QListWidget(&window);  // empty: no current item to show the focus
    auto* pane = new QTextEdit(&window);
    pane->setReadOnly(true);
    auto* edit = new QLineEdit(&window);
    l->addWidget(list);
    l->addWidget(pane);
    l->addWidget(edit);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    list->setFocus();
    EXPECT_EQ(marker->marked(), list);
    pane->setFocus();
    EXPECT_EQ(marker->marked(), pane);
    edit->setFocus();
    EXPECT_EQ(marker->marked(), nullptr);
    // The frame survives the widget it framed.
    pane->setFocus();
    delete pane;
    list->setFocus();
    EXPECT_EQ(marker->marked(), list);
}
