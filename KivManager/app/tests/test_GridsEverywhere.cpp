// Every grid of a window opened in the main window takes the shared grid
// keys: Tab and Shift+Tab leave it for the next and the previous control
// (a waveform list laid over a cell counts as the next control).
#include "AppTestFixture.h"
#include "GridKeys.h"
#include "Startup.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmOutputSeq.h"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using GridsEverywhere = AppWindowTest;

TEST_F(GridsEverywhere, TheSequenceEditorsGridsLeaveWithTabBothWays)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto* w = new frmOutputSeq;
    w->model().mKivForm = 3;
    w->model().LayoutTablesForForm();
    WindowRegistry::showAsChild(w);
    QCoreApplication::processEvents();
    int checked = 0;
    for (QTableView* g : w->findChildren<QTableView*>()) {
        if (!g->isVisible() || !(g->focusPolicy() & Qt::TabFocus))
            continue;
        ++checked;
        EXPECT_TRUE(GridKeys::of(g)) << g->objectName().toStdString();
        for (const bool forward : {true, false}) {
            g->setFocus();
            if (forward)
                QTest::keyClick(g, Qt::Key_Tab);
            else
                QTest::keyClick(g, Qt::Key_Backtab, Qt::ShiftModifier);
            QWidget* now = QApplication::focusWidget();
            // Lists laid over a grid's cells are controls of their own.
            EXPECT_TRUE(now && !GridKeys::of(g)->isPartOfGrid(now))
                << g->objectName().toStdString() << " " << forward << " now at "
                << (now ? now->objectName().toStdString() + " " + now->metaObject()->className() : std::string("none"));
        }
    }
    EXPECT_GT(checked, 0);
    delete WindowRegistry::frameOf(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
