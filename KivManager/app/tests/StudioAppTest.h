#pragma once

// The program's main window with its Studio, the Studio's test sequence
// window and sequence browser registered as the program registers them, and
// the user's ways into them: the Studio's Duva Reridav menu, popup menus
// picked item by item.

#include "AppTestFixture.h"
#include "Database.h"
#include "RunWindow.h"
#include "StudioStandIns.h"
#include "frmKivStudio.h"
#include "frmMDI.h"
#include "frmOutputSeqBrowser.h"
#include "frmTestSequence.h"
#include "PopupKeys.h"
#include "frmTestPlan.h"
#include "frmViewEdit.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

class StudioAppTest : public AppWindowTest {
protected:
    void SetUp() override
    {
        AppWindowTest::SetUp();
        mSaved = StudioWindows();
        RegisterTestSequenceWindow();
        RegisterTestPlanWindow();
        RegisterSequenceBrowser();
        // As in the program, the test sequence window runs and opens its
        // steps' programs.
        RegisterTestRuns();
        SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));
        Database::setPasswordHashCost(1, 8192);
        QDir(folder).mkpath(QStringLiteral("Duva Reridav"));
        QDir(folder).mkpath(QStringLiteral("Temp"));
    }
    void TearDown() override
    {
        main.reset();
        AppWindowTest::TearDown();
        SetStudioWindowFactories(mSaved);
        SetSequenceRunFactory({});
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }
    // Picks the items of `path` in the popup menu the next action opens.
    static void pickInNextMenu(const QStringList& path) { PopupKeys::pickInNextMenu(path); }
    static QStringList listed(QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(0);
        return out;
    }
    static void clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        settle();
    }

    // The main window with the Studio, connected to a copy of the KIV-74
    // demo controller; nullptr when it did not connect.
    frmKivStudio* studioOnDemo()
    {
        SaveSetting(SettingsSection(), QStringLiteral("Interface"), QStringLiteral("2"));
        SaveSetting(SettingsSection(), QStringLiteral("Simulation File Path"),
                    demoFile(QStringLiteral("KIV-74"), QStringLiteral("Studio")));
        main = std::make_unique<frmMDI>();
        main->MDIForm_Load(StartupKeys{false, true});
        main->show();
        if (!QTest::qWaitForWindowExposed(main.get()))
            return nullptr;
        main->mnuFileStudio->trigger();
        studio = qobject_cast<frmKivStudio*>(main->activeChild());
        if (!studio)
            return nullptr;
        if (!QTest::qWaitFor([&] { return studio->cmdConnect->isVisible() && studio->cmdConnect->isEnabled(); }, 10000))
            return nullptr;
        QTest::mouseClick(studio->cmdConnect, Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return studio->engine().connected(); }, 10000);
        settle();
        EXPECT_TRUE(studio->engine().connected())
            << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
        return studio->engine().connected() ? studio.data() : nullptr;
    }
    // Picks `path` in the menu of the Studio's Duva Reridav button; the
    // test sequence window in front afterwards, or nullptr.
    frmTestSequence* testManagerMenu(const QStringList& path)
    {
        auto* button = qobject_cast<QToolButton*>(studio->tlbMain->widgetForAction(studio->tlbButton("TEST_MANAGER")));
        if (!button)
            return nullptr;
        pickInNextMenu(path);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
        (void)QTest::qWaitFor([&] { return qobject_cast<frmTestSequence*>(main->activeChild()) != nullptr; }, 10000);
        settle();
        return qobject_cast<frmTestSequence*>(main->activeChild());
    }

    std::unique_ptr<frmMDI> main;
    QPointer<frmKivStudio> studio;

private:
    StudioWindowFactories mSaved;
};
