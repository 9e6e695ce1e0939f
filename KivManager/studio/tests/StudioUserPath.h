#pragma once

#include "frmKivStudio.h"

#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

// The Studio as its user works it: a live field typed with the keyboard and
// left with Enter, and a tool button clicked with the mouse.
inline void enterLiveField(frmKivStudio& s, int index, const QString& text)
{
    QLineEdit* f = s.num[size_t(index)];
    f->setFocus();
    f->selectAll();
    QTest::keyClicks(f, text);
    QTest::keyClick(f, Qt::Key_Return);
}

inline void clickStudioTool(frmKivStudio& s, const char* key)
{
    QWidget* button = s.tlbMain->widgetForAction(s.tlbButton(QString::fromLatin1(key)));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
}
