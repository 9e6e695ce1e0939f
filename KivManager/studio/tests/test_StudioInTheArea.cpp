// The Studio as a child of the main window's area. Maximised, both views
// give the room to their controls instead of leaving empty bands; at its
// smallest height a connect's wait bar takes its room from the window, so
// no control of the connection view is cut while the bar shows, and the
// window has its size back afterwards.
#include "StudioLoopback.h"
#include "ExchangeWait.h"
#include "LoopbackScpiServer.h"
#include "ScriptedDialogService.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QTabBar>
#include <QLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

class StudioInTheArea : public StudioTest {
protected:
    // Lets the layouts work until the geometry a check reads is in place
    // (at most some seconds); the check that follows gives the verdict.
    template <class State>
    static void waitForLayout(State laidOut)
    {
        (void)QTest::qWaitFor(laidOut, 5000);
    }
    // A Studio set to a demo controller's simulation, as a child of area.
    static QMdiSubWindow* openInArea(QMdiArea& area, const QString& demo)
    {
        storeSimulation(demo);
        frmKivStudio* s = open();
        if (!s)
            return nullptr;
        area.resize(1500, 1100);
        QMdiSubWindow* sub = area.addSubWindow(s);
        area.show();
        return sub;
    }
    // The connection view's controls shown lower than they need.
    static QStringList cut(frmKivStudio* s)
    {
        QStringList out;
        QWidget* view = s->cmdConnect->parentWidget();
        for (QWidget* w : view->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
                continue;
            bool inner = false;  // the inner parts of lists and tab strips
            for (QWidget* p = w->parentWidget(); p && p != view; p = p->parentWidget())
                inner = inner || qobject_cast<QAbstractScrollArea*>(p) || qobject_cast<QTabBar*>(p);
            const int need = std::max(w->minimumSizeHint().height(), w->minimumHeight());
            if (!inner && w->height() < need)
                out << QStringLiteral("%1 (%2) %3 of %4")
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
                           .arg(w->height())
                           .arg(need);
        }
        return out;
    }
};

} // namespace

TEST_F(StudioInTheArea, MaximisedBothViewsGiveTheRoomToTheirControls)
{
    QMdiArea area;
    QMdiSubWindow* sub = openInArea(area, "KIV-74");
    ASSERT_TRUE(sub);
    QPointer<frmKivStudio> s = qobject_cast<frmKivStudio*>(sub->widget());
    ASSERT_TRUE(s);
    sub->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isMaximized() && sub->size() == area.viewport()->size(); }, 5000));

    // The connection view: Connect follows the progress bar; the file list
    // has the height.
    QWidget* connection = s->cmdConnect->parentWidget();
    const int spacingPx = connection->layout()->spacing() > 0 ? connection->layout()->spacing() : 20;
    const auto gapAboveConnectPx = [&] {
        return s->cmdConnect->geometry().top() - s->prgStatus->geometry().bottom();
    };
    waitForLayout([&] {
        return gapAboveConnectPx() <= 3 * spacingPx && s->fileList->height() > 2 * s->fileList->minimumHeight()
            && cut(s).isEmpty();
    });
    const int gapPx = gapAboveConnectPx();
    EXPECT_LE(gapPx, 3 * spacingPx) << "an empty band of " << gapPx << " px above Connect";
    EXPECT_GT(s->fileList->height(), 2 * s->fileList->minimumHeight());
    EXPECT_TRUE(cut(s).isEmpty()) << cut(s).join(", ").toStdString();

    // The live view: the frames reach the window's right edge and the
    // program grid its bottom, within the view's margins.
    QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
    ASSERT_TRUE(s->engine().connected());
    QWidget* live = s->tblProgram->parentWidget();
    const QMargins m = live->layout()->contentsMargins();
    const auto bandRightOfFramesPx = [&] {
        int right = 0;
        for (QGroupBox* f : s->fra)
            right = std::max(right, f->geometry().right());
        return live->width() - 1 - right;
    };
    const auto bandBelowGridPx = [&] { return live->height() - 1 - s->tblProgram->geometry().bottom(); };
    // The program grid spans the frames' width and its columns fill it.
    QTableWidget* grid = s->tblProgram;
    const auto gridReachesTheFramesEdge = [&] {
        return grid->geometry().right() == live->width() - 1 - m.right();
    };
    const auto columnsFillTheGrid = [&] {
        return grid->columnViewportPosition(3) + grid->columnWidth(3) == grid->viewport()->width();
    };
    waitForLayout([&] {
        return live->isVisible() && bandRightOfFramesPx() <= m.right() + 2 && bandBelowGridPx() <= m.bottom() + 2
            && gridReachesTheFramesEdge() && columnsFillTheGrid();
    });
    ASSERT_TRUE(live->isVisible());
    EXPECT_LE(bandRightOfFramesPx(), m.right() + 2) << "an empty band right of the frames";
    EXPECT_LE(bandBelowGridPx(), m.bottom() + 2) << "an empty band below the program grid";
    EXPECT_TRUE(gridReachesTheFramesEdge()) << "the grid ends at " << grid->geometry().right() << " of "
                                            << live->width();
    EXPECT_TRUE(columnsFillTheGrid());
    // Its rows keep their height: every cell shown whole.
    EXPECT_EQ(grid->height(), grid->minimumHeight());
    // Each phase's waveform list lies over its own, wider, Waveform cell.
    for (int r = 1; r <= 3; ++r) {
        const QRect cell = grid->visualRect(grid->model()->index(r, 2));
        const QRect list = s->cboWave[size_t(r - 1)]->geometry();
        EXPECT_EQ(list.right(), cell.right()) << "phase " << r;
        EXPECT_TRUE(cell.contains(list)) << "phase " << r;
    }
}

TEST_F(StudioInTheArea, AtItsSmallestAConnectsWaitBarCutsNoControl)
{
    frmConnectSettings::forceTimeout(60000);
    LoopbackScpiServer silent([](const QByteArray&) { return LoopbackScpiServer::Action{}; });
    QMdiArea area;
    QMdiSubWindow* sub = openInArea(area, "KIV-7");
    ASSERT_TRUE(sub);
    QPointer<frmKivStudio> s = qobject_cast<frmKivStudio*>(sub->widget());
    ASSERT_TRUE(s);
    sub->show();
    sub->resize(sub->minimumSizeHint());
    waitForLayout([&] { return s->cmdConnect->isVisible() && cut(s).isEmpty(); });
    const QSize before = sub->size();
    ASSERT_TRUE(cut(s).isEmpty()) << cut(s).join(", ").toStdString();
    connectTo(s, silent);
    ScriptedDialogService dialogs;

    ExchangeWait* wait = s->mFrmKiv->exchangeWait();
    ASSERT_NE(wait, nullptr);
    bool seen = false;
    QStringList cutWhileWaiting;
    bool connectCovered = true;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (seen || !wait->waiting() || !wait->bar()->isVisible())
            return;
        seen = true;
        cutWhileWaiting = cut(s);
        QWidget* bar = wait->bar();
        const QRect barRect(bar->mapTo(s, QPoint(0, 0)), bar->size());
        const QRect connectRect(s->cmdConnect->mapTo(s, QPoint(0, 0)), s->cmdConnect->size());
        connectCovered = barRect.intersects(connectRect);
        QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);
    });
    look.start();
    QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
    look.stop();
    frmConnectSettings::forceTimeout(std::nullopt);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(cutWhileWaiting.isEmpty()) << cutWhileWaiting.join(", ").toStdString();
    EXPECT_FALSE(connectCovered);
    EXPECT_FALSE(s->engine().connected());
    waitForLayout([&] { return !wait->bar()->isVisible() && sub->height() == before.height() && cut(s).isEmpty(); });
    // The window is back at the height it had.
    EXPECT_EQ(sub->height(), before.height());
    EXPECT_TRUE(cut(s).isEmpty()) << cut(s).join(", ").toStdString();
}
