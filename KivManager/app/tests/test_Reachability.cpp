// Every window a user meets, checked as a keyboard and mouse user would:
// each visible, enabled control lies inside the window, nothing covers it,
// and Tab reaches it; at the window's default size, maximised and at its
// minimum size. The same tests run again with the screen scaled by 1.5.
#include "AppTestFixture.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "AppWindows.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "PopupKeys.h"
#include "Reachability.h"
#include "TestEnv.h"
#include "TransferWindows.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmReceiveSettings.h"
#include "frmSendSettings.h"
#include "frmKivStudio.h"
#include "frmOutputSeq.h"
#include "frmTestSequence.h"
#include "frmTestPlan.h"
#include "StudioStandIns.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QToolButton>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTest>
#include "ShownControls.h"
#include "ToggleButton.h"
#include <gtest/gtest.h>

namespace {

class Reachable : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }
    static void expectReachable(QWidget* window, const std::string& what)
    {
        settle();
        const QStringList problems = Reachability::problems(window);
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
    }
    // Tab goes round every control of the window once, leaving its grids.
    static void expectTabRound(QWidget* window, const std::string& what)
    {
        settle();
        const QStringList problems = Reachability::tabWalkProblems(window);
        EXPECT_TRUE(problems.isEmpty()) << what << ", Tab round:\n  "
                                        << problems.join(QStringLiteral("\n  ")).toStdString();
    }
    // The meter a session opened when it connected (it has its own check):
    // its close box puts it out of the way.
    static void closeMeterOf(frmViewEdit* session)
    {
        QWidget* meter = session && session->frmMeter() ? session->frmMeter()->window() : nullptr;
        ASSERT_NE(meter, nullptr);
        meter->close();
        settle();
        ASSERT_FALSE(meter->isVisible());
    }
    // A child of the main window at its default size, maximised and at its
    // minimum size, the main window at its first-start size.
    static void expectChildReachable(frmMDI& main, QWidget* child, const std::string& what)
    {
        auto* sub = qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(child));
        ASSERT_NE(sub, nullptr) << what;
        const QRect normal = sub->geometry();
        expectReachable(&main, what + " at its default size");
        expectTabRound(child, what + " at its default size");
        sub->showMaximized();
        expectReachable(&main, what + " maximised");
        // Maximised, the child's menus are the main window's and it draws none.
        EXPECT_TRUE(child->findChildren<QMenuBar*>().isEmpty()) << what;
        sub->showNormal();
        settle();
        sub->resize(sub->minimumSizeHint().expandedTo(sub->minimumSize()));
        expectReachable(&main, what + " at its minimum size");
        sub->setGeometry(normal);
        settle();
    }
    // The Studio on a copy of the KIV-74 demo controller, connected, in the
    // main window `main`; its New menu behind the arrow of its "Duva Reridav"
    // button is then walked with the keyboard to entry `entry` (0 Test Plan,
    // 1 Test Sequence). The window that opens is the main window's active child.
    void newFromStudioTestMenu(frmMDI& main, QPointer<frmKivStudio>& studio, int entry)
    {
        const QString sim = demoFile(QStringLiteral("KIV-74"), QStringLiteral("Studio"));
        SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
        SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), sim);
        main.MDIForm_Load(StartupKeys{false, true});
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        main.mnuFileStudio_Click();
        studio = qobject_cast<frmKivStudio*>(main.activeChild());
        ASSERT_TRUE(studio);
        studio->cmdConnect_Click();
        ASSERT_TRUE(studio->engine().connected());
        settle();
        closeMeterOf(studio->mFrmKiv);

        // The arrow opens the menu; the keyboard goes New and down to the entry,
        // each menu worked only once it has the keyboard.
        auto* button = qobject_cast<QToolButton*>(studio->tlbMain->widgetForAction(studio->tlbButton("TEST_MANAGER")));
        ASSERT_NE(button, nullptr);
        PopupKeys::pickInNextMenu({QStringLiteral("New"), entry == 0 ? QStringLiteral("Test Plan") : QStringLiteral("Test Sequence")});
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
        (void)QTest::qWaitFor([&] { return main.activeChild() != studio.data(); }, 10000);
        settle();
    }
};


// The main window at its first-start size, maximised and at its minimum.
TEST_F(Reachable, MainWindowAlone)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    expectReachable(&main, "main window at its first-start size");
    expectTabRound(&main, "main window at its first-start size");
    main.showMaximized();
    expectReachable(&main, "main window maximised");
    main.showNormal();
    main.resize(main.minimumSizeHint());
    expectReachable(&main, "main window at its minimum size");
}

// The session window of each kind, opened as a user opens it from the main
// window at its first-start size: a settings file to view and to edit, and
// the live control window before and after it connects to a demo controller.
TEST_F(Reachable, SessionWindowsOfEveryKind)
{
    const QString sim = demoFile(QStringLiteral("KIV-74"), QStringLiteral("KIV-74"));
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    struct Kind {
        const char* what;
        int mode;
    };
    for (const Kind k : {Kind{"settings file view", 0}, Kind{"settings file edit", 1}}) {
        const QString file = demoFile(QStringLiteral("KIV-74"), QString::fromLatin1(k.what));
        auto* w = new frmViewEdit;
        w->InitTable(QFileInfo(file).fileName(), file, k.mode);
        ASSERT_TRUE(w->Load()) << k.what;
        w->ShowWindow();
        for (const QString& tab : w->tabKeys()) {
            ASSERT_TRUE(w->SelectTab(tab));
            expectReachable(&main, std::string(k.what) + ", tab " + tab.toStdString());
        }
        // A segment shown: its grid, sized to its contents, fits too.
        ASSERT_TRUE(w->SelectTab(QStringLiteral("Programs")));
        const QTreeWidget* tree = w->findChild<QTreeWidget*>(QStringLiteral("trvProgSeg"));
        ASSERT_NE(tree, nullptr) << k.what;
        QTreeWidgetItem* segment = nullptr;
        for (int i = 0; i < tree->topLevelItemCount() && !segment; ++i) {
            QTreeWidgetItem* program = tree->topLevelItem(i);
            w->trvProgSeg_NodeClick(program);
            if (program->childCount() > 0)
                segment = program->child(0);
        }
        ASSERT_NE(segment, nullptr) << k.what;
        w->trvProgSeg_NodeClick(segment);
        expectReachable(&main, std::string(k.what) + ", a segment shown");
        expectChildReachable(main, w, k.what);
        w->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
    SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), sim);
    main.mnuFileControl_Click();
    auto* live = qobject_cast<frmViewEdit*>(main.activeChild());
    ASSERT_NE(live, nullptr);
    // The connection page shows whole, with its Connect button.
    const QPushButton* connectKey = captioned<QPushButton>(live, QStringLiteral("Connect"));
    ASSERT_NE(connectKey, nullptr);
    const QRect connect(connectKey->mapTo(&main, QPoint(0, 0)), connectKey->size());
    EXPECT_TRUE(main.rect().contains(connect));
    expectChildReachable(main, live, "live window, not connected");
    QTabBar* interfaces = live->findChild<QTabBar*>(QStringLiteral("tabInterface"));
    ASSERT_NE(interfaces, nullptr);
    for (int tab = 0; tab < 3; ++tab) {
        interfaces->setCurrentIndex(tab);
        expectReachable(&main, "live window, interface tab " + std::to_string(tab));
    }
    interfaces->setCurrentIndex(2);

    live->Connect();
    ASSERT_TRUE(live->sessionConnected()) << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    // The meter opened beside the session window, which kept the focus.
    EXPECT_EQ(main.activeChild(), live);
    // The meter has its own check below; its close box puts it out of the way.
    QWidget* meter = live->frmMeter() ? live->frmMeter()->window() : nullptr;
    ASSERT_NE(meter, nullptr);
    EXPECT_TRUE(meter->isVisible());
    meter->close();
    settle();
    ASSERT_FALSE(meter->isVisible());
    for (const QString& tab : live->tabKeys()) {
        ASSERT_TRUE(live->SelectTab(tab));
        expectReachable(&main, "live window, connected, tab " + tab.toStdString());
    }
    for (const char* caption : {"Output", "Trans", "Beep", "Lock", "Execute"}) {
        const ToggleButton* key = captioned<ToggleButton>(live, QLatin1String(caption));
        ASSERT_NE(key, nullptr) << caption;
        EXPECT_TRUE(key->isVisible()) << caption;
    }
    expectChildReachable(main, live, "live window, connected");
    live->Disconnect();
    expectReachable(&main, "live window after a disconnect");
}

// The meter a session window opens when it connects, as a child of the main
// window at its default size, maximised and at its minimum size, with the
// session window out of the way.
TEST_F(Reachable, MeterOfAConnectedSession)
{
    SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
    SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"),
                demoFile(QStringLiteral("KIV-74"), QStringLiteral("KIV-74")));
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.mnuFileControl_Click();
    auto* live = qobject_cast<frmViewEdit*>(main.activeChild());
    ASSERT_NE(live, nullptr);
    live->Connect();
    ASSERT_TRUE(live->sessionConnected());
    QWidget* meter = live->frmMeter() ? live->frmMeter()->window() : nullptr;
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(meter->isVisible());
    WindowRegistry::frameOf(live)->hide();
    WindowRegistry::activate(meter);
    expectChildReachable(main, meter, "meter");
    // Its menus are the main window's while it is in front.
    QStringList bar;
    for (QAction* a : main.menuBar()->actions())
        bar << a->text().remove('&');
    EXPECT_EQ(bar, QStringList({"File", "Window", "Meter", "VI", "Help"}));
}

// The output sequence editor for one and for three phases, as a child of the
// main window at its default size, maximised and at its minimum size.
TEST_F(Reachable, SequenceEditorForEachForm)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The editor's tables have fixed widths: it runs on a screen wide enough
    // to show it whole (the test program's "Wide." run).
    {
        frmOutputSeq probe;
        probe.model().LayoutTablesForForm();
        probe.show();
        QCoreApplication::processEvents();
        ASSERT_LE(probe.minimumWidth() + 40, main.screen()->availableGeometry().width())
            << "the editor needs " << probe.minimumWidth();
    }
    for (int form : {3, 1}) {
        auto* w = new frmOutputSeq;
        w->model().mKivForm = form;
        w->model().LayoutTablesForForm();
        WindowRegistry::showAsChild(w);
        expectChildReachable(main, w, "sequence editor, form " + std::to_string(form));
        WindowRegistry::frameOf(w)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The settings read and write windows.
TEST_F(Reachable, TransferWindows)
{
    const QString file = demoFile(QStringLiteral("KIV-74"), QStringLiteral("ToWrite"));
    frmReceiveSettings read;
    read.InitTable(QStringLiteral("Read.mdb"), folder + QStringLiteral("/Read.mdb"));
    frmSendSettings write;
    write.InitTable(QFileInfo(file).fileName(), file);
    for (QWidget* w : std::initializer_list<QWidget*>{&read, &write}) {
        const std::string what = w->objectName().toStdString();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        expectReachable(w, what + " at its default size");
        expectTabRound(w, what + " at its default size");
        w->showMaximized();
        expectReachable(w, what + " maximised");
        w->showNormal();
        settle();
        w->resize(w->minimumSizeHint());
        expectReachable(w, what + " at its minimum size");
        w->hide();
    }
}

} // namespace

namespace {
// The active child's menus are the main window's menu bar; the main
// window's own come back when no child is active.
TEST_F(Reachable, OneMenuBarCarriesTheActiveChildsMenus)
{
    const QString file = demoFile(QStringLiteral("KIV-74"), QStringLiteral("Menus"));
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QList<QAction*> own = main.menuBar()->actions();
    ASSERT_TRUE(own.contains(main.mnuFile->menuAction()));

    auto* w = new frmViewEdit;
    w->InitTable(QFileInfo(file).fileName(), file, 1);
    ASSERT_TRUE(w->Load());
    w->ShowWindow();
    settle();
    ASSERT_EQ(main.activeChild(), w);
    QMenu* fileMenu = titledMenu(w, QStringLiteral("File"));
    QMenu* editMenu = titledMenu(w, QStringLiteral("Edit"));
    QMenu* windowMenu = titledMenu(w, QStringLiteral("Window"));
    QMenu* helpMenu = titledMenu(w, QStringLiteral("Help"));
    for (QMenu* m : {fileMenu, editMenu, windowMenu, helpMenu})
        ASSERT_NE(m, nullptr);
    const QList<QAction*> childMenus = {fileMenu->menuAction(), editMenu->menuAction(), windowMenu->menuAction(),
                                        helpMenu->menuAction()};
    EXPECT_EQ(main.menuBar()->actions(), childMenus);
    EXPECT_TRUE(w->findChildren<QMenuBar*>().isEmpty());
    // Alt+F opens the child's File menu.
    main.activateWindow();
    QTest::keyClick(&main, Qt::Key_F, Qt::AltModifier);
    settle();
    EXPECT_EQ(QApplication::activePopupWidget(), fileMenu);
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();

    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(main.menuBar()->actions(), own);
}

// The Studio in its connection view and, connected to a demo controller,
// in its live view: reachable at every size; its toolbar shows pictures and
// takes the focus; its popup menus (Control, Duva Reridav, Execute) join the
// main window's own in the one menu bar while it is active and live.
TEST_F(Reachable, StudioInBothViewsWithItsMenusInTheOneMenuBar)
{
    const QString sim = demoFile(QStringLiteral("KIV-74"), QStringLiteral("Studio"));
    SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
    SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), sim);
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QList<QAction*> own = main.menuBar()->actions();

    main.mnuFileStudio_Click();
    QPointer<frmKivStudio> studio = qobject_cast<frmKivStudio*>(main.activeChild());
    ASSERT_TRUE(studio);
    expectChildReachable(main, studio, "Studio, connection view");
    // Not live yet: the main window's own menus only.
    EXPECT_EQ(main.menuBar()->actions(), own);

    studio->cmdConnect_Click();
    ASSERT_TRUE(studio->engine().connected())
        << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    settle();
    ASSERT_EQ(main.activeChild(), studio.data());
    closeMeterOf(studio->mFrmKiv);
    expectChildReachable(main, studio, "Studio, live view");

    // A toolbar of pictures with their captions, every button reached by Tab.
    for (QAction* a : studio->tlbMain->actions()) {
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        auto* b = qobject_cast<QToolButton*>(studio->tlbMain->widgetForAction(a));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus) << a->text().toStdString();
    }
    EXPECT_TRUE(studio->findChildren<QMenuBar*>().isEmpty());

    // File, the Studio's three menus, then the main window's others.
    const QList<QMenu*> bar = studio->barMenus();
    ASSERT_EQ(bar.size(), 3);
    QList<QAction*> expected = {main.mnuFile->menuAction()};
    for (QMenu* m : bar)
        expected << m->menuAction();
    for (QAction* a : own)
        if (a != main.mnuFile->menuAction())
            expected << a;
    EXPECT_EQ(main.menuBar()->actions(), expected);
    // Alt+C, Alt+D and Alt+E open them with the items of their toolbar twins.
    const std::tuple<Qt::Key, QMenu*, const char*> keys[] = {{Qt::Key_C, bar[0], "Refresh"},
                                                             {Qt::Key_D, bar[1], "Open..."},
                                                             {Qt::Key_E, bar[2], "Safe"}};
    for (const auto& [key, menu, first] : keys) {
        main.activateWindow();
        QTest::keyClick(&main, key, Qt::AltModifier);
        settle();
        EXPECT_EQ(QApplication::activePopupWidget(), menu) << menu->title().toStdString();
        QStringList items;
        // Captions without their mnemonic marks.
        for (QAction* a : menu->actions())
            items << a->text().remove(QLatin1Char('&'));
        EXPECT_TRUE(items.contains(QString::fromLatin1(first))) << items.join(",").toStdString();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        settle();
    }
    // A choice in the bar's Execute menu is the toolbar menu's: Immediate
    // asks for the password.
    const size_t asked = dialogs.prompts().size();
    main.activateWindow();
    QTest::keyClick(&main, Qt::Key_E, Qt::AltModifier);
    settle();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_EQ(popup, bar[2]);
    for (QAction* a : bar[2]->actions())
        if (a->text().remove(QLatin1Char('&')) == QLatin1String("Immediate"))
            bar[2]->setActiveAction(a);
    QTest::keyClick(popup, Qt::Key_Return);
    settle();
    ASSERT_GT(dialogs.prompts().size(), asked);
    EXPECT_EQ(dialogs.prompts().back().text, QStringLiteral("Enter password to allow immediate execution:"));

    // Another child active: its own menus; the Studio's are gone from the bar.
    auto* other = new frmViewEdit;
    const QString file = demoFile(QStringLiteral("KIV-74"), QStringLiteral("Other"));
    other->InitTable(QFileInfo(file).fileName(), file, 0);
    ASSERT_TRUE(other->Load());
    other->ShowWindow();
    settle();
    ASSERT_EQ(main.activeChild(), other);
    EXPECT_FALSE(main.menuBar()->actions().contains(studio->ExecuteMenu->menuAction()));
    ActivateForm(studio);
    settle();
    EXPECT_EQ(main.menuBar()->actions(), expected);
}

// A placement stored on a larger screen opens the window inside the main
// window's work area.
TEST_F(Reachable, StoredPlacementOffTheScreenComesBackIntoView)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    SaveSetting(SettingsSection(), QStringLiteral("Control Top"), QStringLiteral("30000"));
    SaveSetting(SettingsSection(), QStringLiteral("Control Left"), QStringLiteral("40000"));
    main.mnuFileControl_Click();
    auto* live = qobject_cast<frmViewEdit*>(main.activeChild());
    ASSERT_NE(live, nullptr);
    settle();
    QWidget* frame = WindowRegistry::frameOf(live);
    const QRect view(QPoint(0, 0), main.mdiArea()->viewport()->size());
    EXPECT_TRUE(view.contains(frame->geometry()))
        << frame->x() << "," << frame->y() << " " << frame->width() << "x" << frame->height();
}

// The test sequence window as a user opens it: the Studio on a demo
// controller, the arrow of its "Duva Reridav" button, New, Test Sequence.
// Its menus take the one menu bar; every tab passes the check at the
// window's default size, maximised and at its minimum size.
TEST_F(Reachable, TestSequenceWindowFromTheStudiosTestMenu)
{
    const StudioWindowFactories saved = StudioWindows();
    RegisterTestSequenceWindow();
    frmMDI main;
    QPointer<frmKivStudio> studio;
    newFromStudioTestMenu(main, studio, 1);
    ASSERT_TRUE(studio);
    auto* w = qobject_cast<frmTestSequence*>(main.activeChild());
    ASSERT_NE(w, nullptr) << "the window did not open";
    EXPECT_TRUE(w->isAncestorOf(QApplication::focusWidget())) << "the keyboard starts in the new window";
    EXPECT_TRUE(w->windowTitle().startsWith("Test Sequence - ")) << w->windowTitle().toStdString();
    EXPECT_TRUE(w->windowTitle().endsWith("Untitled.tsq")) << w->windowTitle().toStdString();
    QStringList bar;
    for (QAction* a : main.menuBar()->actions())
        bar << a->text().remove('&');
    EXPECT_EQ(bar, QStringList({"File", "Window", "Help"}));

    // The Studio's own check is above; here its window is out of the way.
    WindowRegistry::frameOf(studio)->hide();
    for (int tab = 0; tab < w->tabGroup->count(); ++tab) {
        QTabBar* tabs = w->tabGroup->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
        settle();
        ASSERT_EQ(w->tabGroup->currentIndex(), tab);
        expectChildReachable(main, w, "test sequence window, tab " + w->tabGroup->tabText(tab).toStdString());
    }
    SetStudioWindowFactories(saved);
}

// The test plan window as a user opens it: the Studio on a demo
// controller, the arrow of its "Duva Reridav" button, New, Test Plan.
// Every tab passes the check at the window's default size, maximised and
// at its minimum size.
TEST_F(Reachable, TestPlanWindowFromTheStudiosTestMenu)
{
    const StudioWindowFactories saved = StudioWindows();
    RegisterTestSequenceWindow();
    RegisterTestPlanWindow();
    frmMDI main;
    QPointer<frmKivStudio> studio;
    newFromStudioTestMenu(main, studio, 0);
    ASSERT_TRUE(studio);
    auto* w = qobject_cast<frmTestPlan*>(main.activeChild());
    ASSERT_NE(w, nullptr) << "the window did not open";
    EXPECT_EQ(w->windowTitle().toStdString(), "Test Plan - SIM::Studio - Untitled.tpl");

    WindowRegistry::frameOf(studio)->hide();
    for (int tab = 0; tab < w->tabGroup->count(); ++tab) {
        QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(tab).center());
        settle();
        ASSERT_EQ(w->tabGroup->currentIndex(), tab);
        expectChildReachable(main, w, "test plan window, tab " + w->tabGroup->tabText(tab).toStdString());
    }
    SetStudioWindowFactories(saved);
}
} // namespace
