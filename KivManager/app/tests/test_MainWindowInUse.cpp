// The main window with the program's real windows: a live session window
// connected to the simulator on a demo file, and a picture of it.
#include "AppTestFixture.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "AppWindows.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "TestEnv.h"
#include "TransferWindows.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmViewEdit.h"
#include "KeyedStatusBar.h"
#include "ShownControls.h"
#include "ToggleButton.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTextEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

using MainWindowInUse = AppWindowTest;

} // namespace

// One connected session carries the whole test: each block relies on the state left by the one
// before, so the steps cannot be reordered freely. ASSERT guards pointers that later lines
// dereference, while EXPECT lets the remaining checks run.
TEST_F(MainWindowInUse, ConnectedSessionWindowInTheMainWindow)
{
    // demoFile copies the built backup into this test's own Simulate folder, so the simulator
    // works on a throwaway file.
    const QString sim = demoFile(QStringLiteral("KIV-74"));
    frmMDI main;
    // The two flags are Shift and Control in that order. Control held keeps the Studio from
    // opening by itself, so the session window opened below is the active child.
    main.MDIForm_Load(StartupKeys{false, true});
    main.resize(1180, 860);
    main.show();
    // These settings must be stored before Connect, which has to reach the simulator on the copied
    // file.
    SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
    SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"), sim);
    SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));

    main.tlbMDI_ButtonClick(QStringLiteral("Control"));
    auto* session = qobject_cast<frmViewEdit*>(main.activeChild());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->sessionFileTitle(), QStringLiteral("Kiv Cache.mdb"));
    session->Connect();
    // On failure the last scripted dialog's text is printed, since a refused connect would
    // otherwise leave no reason in the log.
    ASSERT_TRUE(session->sessionConnected()) << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    // The simulator's file is in use now: opening it is refused.
    dialogs.answerFile(sim);
    main.mnuFileOpenView_Click();
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, QStringLiteral("File Open"));

    // The refresh timer lists the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.mnuWindowList->entry(0) != nullptr; }, 10000));
    EXPECT_EQ(WindowListMenu::tag(main.mnuWindowList->entry(0)), session->sessionFileName());
    EXPECT_TRUE(main.mnuWindow->menuAction()->isVisible());
    EXPECT_TRUE(main.tlbButton(QStringLiteral("Save"))->isEnabled());

    // The child sits inside the MDI area, below menus and toolbar.
    QWidget* frame = WindowRegistry::frameOf(session);
    // The frame lies inside the MDI area, so its corner is mapped to main window coordinates
    // before it is compared with the bars. QRect::bottom() is the last row inside a rectangle: a
    // bar at 0 with height 30 gives 29, and a child starting at 30 passes.
    const QRect inArea = QRect(frame->mapTo(&main, QPoint(0, 0)), frame->size());
    EXPECT_GE(inArea.top(), main.tlbMDI->geometry().bottom());
    EXPECT_GE(inArea.top(), main.menuBar()->geometry().bottom());

    // Every tab shows without scroll arrows, and the front-panel keys leave
    // the indicator and program panels of the status bar uncovered.
    const QTabBar* tabs = session->findChild<QTabBar*>(QStringLiteral("tabGroup"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_GE(tabs->width(), tabs->sizeHint().width());
    StatusPanel* prog = shownPanel(session, QStringLiteral("PROG"));
    ASSERT_NE(prog, nullptr);
    // The panel and the key may have different parents, so both rectangles are mapped into the
    // session window before they are intersected.
    const QRect progRect(prog->mapTo(session, QPoint(0, 0)), prog->size());
    const ToggleButton* output = captioned<ToggleButton>(session, QStringLiteral("Output"));
    ASSERT_NE(output, nullptr);
    const QRect outputRect(output->mapTo(session, QPoint(0, 0)), output->size());
    EXPECT_FALSE(progRect.intersects(outputRect));

    // The Info pane shows the identity read at the connect.
    const QTextEdit* info = session->findChild<QTextEdit*>(QStringLiteral("rtfInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_TRUE(info->toPlainText().contains(QStringLiteral("Model: KIV-74")));
    const QImage shot = main.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // KIV_SCREENSHOT_DIR chooses where the picture is kept; without it the picture goes to the
    // test root.
    const QString dir = qEnvironmentVariableIsSet("KIV_SCREENSHOT_DIR") ? qEnvironmentVariable("KIV_SCREENSHOT_DIR")
                                                                          : TestEnv::root();
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/main-window-connected.png")));

    // The Edit menu stands in the menu bar while the Programs or the
    // Waveforms page shows, and the keyboard opens it there.
    const auto editInBar = [&] {
        // The text is compared with its mnemonic ampersand. A missing Edit title and a hidden one
        // both give false.
        for (QAction* a : main.menuBar()->actions())
            if (a->text() == QLatin1String("&Edit"))
                return a->isVisible();
        return false;
    };
    // A caption that matches no tab clicks nothing, and the page stays as it was. The cast is
    // needed because mouseClick takes a non-const widget.
    const auto clickTab = [&](const QString& caption) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                QTest::mouseClick(const_cast<QTabBar*>(tabs), Qt::LeftButton, {}, tabs->tabRect(i).center());
    };
    // Checked before any click, so that the later true results are known to come from the page
    // change.
    EXPECT_FALSE(editInBar());
    clickTab(QStringLiteral("Programs"));
    EXPECT_TRUE(editInBar());
    main.activateWindow();
    QTest::keyClick(&main, Qt::Key_E, Qt::AltModifier);
    const auto* edit = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title(), QStringLiteral("&Edit"));
    QStringList items;
    // Hidden entries are left out, so an item that exists but is not offered cannot satisfy the
    // check.
    for (QAction* a : edit->actions())
        if (a->isVisible() && !a->isSeparator())
            items << a->text();
    EXPECT_TRUE(items.contains(QStringLiteral("&Import Program..."))) << items.join(u'|').toStdString();
    // The popup must be closed first, or it would take the click meant for the next tab.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    clickTab(QStringLiteral("Waveforms"));
    EXPECT_TRUE(editInBar());
    clickTab(QStringLiteral("Info"));
    EXPECT_FALSE(editInBar());

    session->Disconnect();
    EXPECT_FALSE(session->sessionConnected());
}

// No session is connected here. The test checks only that each command, given a file name, opens
// its modal window with the right title.
TEST_F(MainWindowInUse, ReadAndWriteOpenTheTransferWindows)
{
    const QString sim = demoFile(QStringLiteral("KIV-7"));
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();

    const QString target = folder + QStringLiteral("/Settings/Backup.mdb");
    // The answer is queued before the command runs, because the command asks for the file during
    // the call.
    dialogs.answerFile(target);
    main.mnuFileRead_Click();
    auto modal = dialogs.prompts(QStringLiteral("modal"));
    ASSERT_EQ(modal.size(), 1u) << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    EXPECT_EQ(modal[0].title, QStringLiteral("Read KIV settings to file \"Backup.mdb\""));

    dialogs.answerFile(sim);
    main.mnuFileWrite_Click();
    // The recorded prompts accumulate: one after Read, two after Write, so index 1 is the Write
    // window.
    modal = dialogs.prompts(QStringLiteral("modal"));
    ASSERT_EQ(modal.size(), 2u) << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    EXPECT_EQ(modal[1].title, QStringLiteral("Write settings file \"KIV-7.mdb\" to KIV"));
}
