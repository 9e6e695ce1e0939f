// The console's instrument windows as the operator brings them up from the
// Window menu: each opens as a child of the main window, inside its area,
// at least at the size its controls need, and comes forward again later.
#include "ZadConsoleFixture.h"

#include "WindowList.h"
#include "frmDaq6133.h"
#include "frmHp34401.h"
#include "frmKivOsc.h"
#include "frmLoad.h"
#include "frmMDI.h"
#include "frmZADResults.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>

namespace {

class ZadInstrumentWindows : public ZadConsoleFixture {
protected:
    void SetUp() override { openConsole({{QStringLiteral("ZX-45"), {}}}, demoInterface()); }

    // Picks an entry of the Window menu with the mouse.
    void pickWindow(const QString& entry)
    {
        // The main window's refresh tick brings the list up to date.
        main->tmrRefresh_Timer();
        QMenuBar* bar = main->menuBar();
        PopupKeys::pickInNextMenu({entry});
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(main->mnuWindow->menuAction()).center());
        settle();
    }
};

} // namespace

TEST_F(ZadInstrumentWindows, EachOpensFromTheWindowMenuInsideTheMainWindow)
{
    struct Case {
        const char* entry;
        std::function<QWidget*()> window;
    };
    const Case cases[] = {
        {"Load Control", [this]() -> QWidget* { return zad->mFrmLoad(); }},
        {"HP34401A", [this]() -> QWidget* { return zad->mFrmHp34401(); }},
        {"Kiv Oscillator", [this]() -> QWidget* { return zad->mFrmKivOsc(); }},
        {"NI-DAQ-6133", [this]() -> QWidget* { return zad->mFrmDaq6133(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        QWidget* w = c.window();
        ASSERT_FALSE(IsWindowShown(w));
        pickWindow(QString::fromLatin1(c.entry));
        ASSERT_TRUE(QTest::qWaitFor([&] { return IsWindowShown(w); }, 10000));
        settle();
        QMdiSubWindow* frame = frameOf(w);
        ASSERT_NE(frame, nullptr) << "not a child of the main window";
        EXPECT_EQ(main->mdiArea()->activeSubWindow(), frame);
        const QRect view(QPoint(0, 0), main->mdiArea()->viewport()->size());
        EXPECT_TRUE(view.contains(frame->geometry()))
            << frame->geometry().x() << "," << frame->geometry().y() << " " << frame->width() << "x"
            << frame->height() << " in " << view.width() << "x" << view.height();
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        EXPECT_GE(w->height(), w->minimumSizeHint().height());
    }
    // Chosen again, a window that went behind a document comes forward in
    // its place.
    QWidget* load = zad->mFrmLoad();
    const QRect at = frameOf(load)->geometry();
    pickWindow(QStringLiteral("ZAD Report"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return main->mdiArea()->activeSubWindow() == frameOf(zad->mFrmReport()); }, 10000));
    pickWindow(QStringLiteral("Load Control"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->mdiArea()->activeSubWindow() == frameOf(load); }, 10000));
    EXPECT_EQ(frameOf(load)->geometry(), at);
}
