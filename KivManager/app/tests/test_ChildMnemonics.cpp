// The Alt+letter keys of a child window's controls act in the child the
// user works in and nowhere else: never on another child's field, never
// taken by the field with the keyboard; the menu bar keeps its titles'.
#include "AppTestFixture.h"
#include "Startup.h"
#include "WindowList.h"
#include "StudioStandIns.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmMDI.h"
#include "frmOutputSeqBrowser.h"
#include "frmViewEdit.h"
#include "frmKivMeter.h"
#include "HarmonicBarGraph.h"
#include "WindowMnemonics.h"

#include <QAction>
#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QComboBox>
#include <QMenu>
#include <QSpinBox>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class ChildMnemonics : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        mSaved = StudioWindows();
        RegisterSequenceBrowser();
        SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));
        SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
        SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"),
                    demoFile(QStringLiteral("KIV-74"), QStringLiteral("Mnemonics")));
    }
    void TearDown() override
    {
        AppWindowTest::TearDown();
        SetStudioWindowFactories(mSaved);
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }
    static std::string focusName()
    {
        QWidget* f = QApplication::focusWidget();
        if (!f)
            return "nothing";
        QWidget* c = f;
        while (c && !qobject_cast<QMdiSubWindow*>(c->parentWidget()))
            c = c->parentWidget();
        return (f->objectName() + QStringLiteral(" (") + QString::fromLatin1(f->metaObject()->className())
                + QStringLiteral(") in ") + (c ? c->objectName() : QStringLiteral("-")))
            .toStdString();
    }
    static void click(QToolBar* bar, QAction* a)
    {
        ASSERT_NE(a, nullptr);
        QWidget* b = bar->widgetForAction(a);
        ASSERT_NE(b, nullptr) << a->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() / 3, b->height() / 2));
    }
    // Alt+letter where the focus is; a menu that opened is closed again.
    static void alt(char ch)
    {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClick(at, Qt::Key(Qt::Key_A + (ch - 'a')), Qt::AltModifier);
        settle();
    }
    static bool inside(QWidget* w)
    {
        QWidget* f = QApplication::focusWidget();
        return w && f && (f == w || w->isAncestorOf(f));
    }
    static QWidget* childOf(QWidget* w)
    {
        while (w && !qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            w = w->parentWidget();
        return w;
    }
    StudioWindowFactories mSaved;
};

// The meter (harmonic view: Show, Thru, Limits), the sequence browser,
// the session window and the Studio open together in the main window.
TEST_F(ChildMnemonics, EachWindowsAltKeysActOnlyInTheWindowInUse)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    click(main.tlbMDI, main.tlbButton(QStringLiteral("Studio")));
    settle();
    QPointer<frmKivStudio> studio = qobject_cast<frmKivStudio*>(main.activeChild());
    ASSERT_TRUE(studio);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio->engine().connected(); }, 10000));
    settle();
    click(studio->tlbMain, studio->tlbButton(QStringLiteral("OUTPUT_SEQ")));
    settle();
    click(studio->tlbMain, studio->tlbButton(QStringLiteral("CONTROL")));
    settle();
    click(studio->tlbMain, studio->tlbButton(QStringLiteral("METER")));
    settle();
    auto* meter = qobject_cast<frmKivMeter*>(main.activeChild());
    ASSERT_NE(meter, nullptr) << "the meter did not open";
    ASSERT_TRUE(inside(meter)) << focusName();

    // Alt+M opens the bar's Meter menu (a title's letter stays the bar's);
    // H shows the volt harmonics.
    alt('m');
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "Alt+M opened no menu";
    QTest::keyClick(popup, Qt::Key_H);
    ASSERT_TRUE(QTest::qWaitFor([&] { return meter->harmonicViewShown() && meter->numHarm(1)->isVisible(); }, 10000));
    settle();
    if (!inside(meter))
        meter->graphHarm()->setFocus();
    settle();

    // In the meter its letters reach its fields, from the limits list too.
    alt('t');
    EXPECT_EQ(QApplication::focusWidget(), meter->numHarm(1)) << focusName();
    alt('l');
    EXPECT_EQ(QApplication::focusWidget(), meter->cboLimits()) << focusName();
    alt('s');
    EXPECT_EQ(QApplication::focusWidget(), meter->numHarm(0)) << focusName();
    EXPECT_EQ(main.activeChild(), meter);

    // Every other child, in use, keeps every Alt+letter to itself: the
    // meter's letters (and any other) never move the keyboard into another
    // window, nor make another window the active one.
    qsizetype walked = 0;
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList()) {
        QWidget* child = sub->widget();
        main.mdiArea()->setActiveSubWindow(sub);
        settle();
        for (char ch = 'a'; ch <= 'z'; ++ch) {
            if (WindowMnemonics::markedLetters(main.menuBar()->actions()).contains(QLatin1Char(ch)))
                continue;  // the bar's title: opens its menu
            if (!inside(child)) {
                main.mdiArea()->setActiveSubWindow(sub);
                child->nextInFocusChain()->setFocus(Qt::TabFocusReason);
                settle();
            }
            ASSERT_TRUE(inside(child)) << child->objectName().toStdString() << ": " << focusName();
            alt(ch);
            if (QWidget* p = QApplication::activePopupWidget()) {
                p->close();
                settle();
            }
            EXPECT_EQ(main.activeChild(), child)
                << "Alt+" << ch << " in " << child->objectName().toStdString() << " activated another window";
            QWidget* now = childOf(QApplication::focusWidget());
            EXPECT_TRUE(!now || now == child) << "Alt+" << ch << " in " << child->objectName().toStdString()
                                              << " went to " << focusName();
        }
        ++walked;
    }
    EXPECT_EQ(walked, main.mdiArea()->subWindowList().size());
}

} // namespace
