#pragma once

// A child window of the main window under test: the main window, the
// user's clicks and typing, and the sizes a window must work at.

#include "InstrumentWindow.h"
#include "Reachability.h"
#include "WindowList.h"
#include "ScriptedDialogService.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

class ChildWindowTest : public ::testing::Test {
protected:
    void openMain()
    {
        main = new frmMDI;
        main->resize(1200, 800);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    }
    void closeMain()
    {
        delete main;
        main = nullptr;
        settle();
    }
    static void showChild(QWidget* window)
    {
        WindowRegistry::showAsChild(window);
        settle();
        ASSERT_TRUE(IsWindowShown(window));
    }
    // The owner unloads an instrument window.
    static void unload(InstrumentWindow* window)
    {
        if (!window)
            return;
        window->setUnloading();
        delete window;
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void click(QWidget* widget)
    {
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Clicks a check box or an option on its box, not on its caption.
    static void tick(QAbstractButton* button)
    {
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        settle();
    }
    // Clicks into a field, replaces its text by typing, and ends with `key`.
    static void typeInto(QLineEdit* field, const QString& text, Qt::Key key)
    {
        click(field);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, key);
        settle();
    }
    static QMdiSubWindow* frameOf(QWidget* window)
    {
        return qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(window));
    }
    // Runs `check` with the window's frame at its default size, maximised
    // and at its minimum size, and leaves it at its default size.
    static void atEverySize(QWidget* window, const std::function<void()>& check)
    {
        const std::function<void(QMdiSubWindow*)> sizes[] = {
            [](QMdiSubWindow*) {},
            [](QMdiSubWindow* f) { f->showMaximized(); },
            [](QMdiSubWindow* f) {
                f->showNormal();
                f->resize(f->minimumSizeHint());
            },
        };
        int at = 0;
        for (const auto& size : sizes) {
            SCOPED_TRACE(at++);
            size(frameOf(window));
            settle();
            check();
        }
        frameOf(window)->showNormal();
        settle();
    }

    // Every control of the window is inside it, uncovered and reached by
    // Tab, at every size.
    static void expectReachableAtEverySize(QWidget* window)
    {
        atEverySize(window, [window] {
            const QStringList problems = Reachability::problems(window);
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        });
    }

    frmMDI* main = nullptr;
    ScriptedDialogService dialogs;
};
