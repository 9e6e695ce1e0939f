// The test plan window on its own: its stored size and split, the split
// moved with the keyboard, and the information fields committed by the
// user's keys and clicks.

#include "frmTestPlan.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class TestPlanWindowAlone : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        folder = TestEnv::freshFolder(QStringLiteral("plan-window"));
        AppInfo::setProgramFolder(folder);
        Database::setPasswordHashCost(1, 8192);
    }
    void TearDown() override
    {
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(10);
        QCoreApplication::processEvents();
    }
    QString oldFolder, folder;
    ScriptedDialogService dialogs;
};

// The split as stored: a share from 0.1 to 0.9 is kept, anything else
// gives 0.5; moving the split with the keyboard stores the new share with
// "." whatever the locale.
TEST_F(TestPlanWindowAlone, StoredSplitAndSize)
{
    const struct {
        const char* stored;
        double share;
    } cases[] = {{"0.3", 0.3}, {"0.95", 0.5}, {"0.05", 0.5}, {"abc", 0.5}, {"", 0.5}, {"0.9", 0.9}};
    for (const auto& c : cases) {
        SaveSetting(SettingsSection(), "Test Plan Splitter", c.stored);
        frmTestPlan w;
        EXPECT_DOUBLE_EQ(w.splitShare(), c.share) << c.stored;
    }

    ScopedLocale de("de_DE");
    SaveSetting(SettingsSection(), "Test Plan Splitter", "0.5");
    SaveSetting(SettingsSection(), "Test Plan Width", "9000");
    SaveSetting(SettingsSection(), "Test Plan Height", "6600");
    {
        frmTestPlan w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QWidget* handle = w.splitter->handle(1);
        handle->setFocus();
        QTest::keyClick(handle, Qt::Key_PageUp);
        settle();
        EXPECT_LT(w.splitShare(), 0.5);
        EXPECT_GE(w.splitShare(), 0.1);
        w.Form_Unload();
        const QString stored = GetSetting(SettingsSection(), "Test Plan Splitter");
        EXPECT_FALSE(stored.contains(u',')) << stored.toStdString();
        EXPECT_NEAR(stored.toDouble(), w.splitShare(), 1e-6);
        EXPECT_FALSE(GetSetting(SettingsSection(), "Test Plan Width").isEmpty());
    }
}

// Typing in the objective and leaving it marks the plan changed; Escape in
// a changed objective puts the stored one back; the password is stored
// without its blanks, and Escape in its box brings back the last one stored.
TEST_F(TestPlanWindowAlone, InformationFieldsCommitOnLeaving)
{
    frmTestPlan w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.mnuFileNew_Click();
    settle();
    EXPECT_EQ(w.windowTitle(), "Test Plan -  - Untitled.tpl");

    w.rtf[2]->setFocus();
    QTest::keyClicks(w.rtf[2], "Check the line");
    QTest::keyClick(w.rtf[2], Qt::Key_Escape);
    settle();
    EXPECT_FALSE(w.rtf[2]->toPlainText().contains("Check"));
    EXPECT_FALSE(w.document().IsPlanChanged());

    w.rtf[2]->setFocus();
    QTest::keyClicks(w.rtf[2], "Check the line");
    QTest::mouseClick(w.tabGroup, Qt::LeftButton, {}, w.tabGroup->tabRect(1).center());
    settle();
    EXPECT_TRUE(w.document().mInfo.Desc.contains("Check the line"));
    EXPECT_EQ(w.windowTitle(), "Test Plan -  - Untitled.tpl*");
    EXPECT_EQ(w.selectedTabKey(), "PREFS");

    w.txt[0]->setFocus();
    QTest::keyClicks(w.txt[0], "  Ab ");
    QTest::keyClick(w.txt[0], Qt::Key_Return);
    settle();
    EXPECT_EQ(w.document().mInfo.AllowEditPassword, "Ab");
    w.txt[0]->setFocus();
    QTest::keyClicks(w.txt[0], "cd");
    QTest::keyClick(w.txt[0], Qt::Key_Escape);
    settle();
    EXPECT_EQ(w.txt[0]->text(), "Ab");
    EXPECT_EQ(w.document().mInfo.AllowEditPassword, "Ab");

    // Allow Edit goes off at a click and back on only with the password.
    QTest::mouseClick(w.ckb[0], Qt::LeftButton);
    EXPECT_EQ(w.document().mInfo.AllowEdit, 0);
    EXPECT_TRUE(w.rtf[2]->isReadOnly());
    dialogs.answerInput(QStringLiteral("ab"));
    QTest::mouseClick(w.ckb[0], Qt::LeftButton);
    EXPECT_FALSE(w.ckb[0]->isChecked());
    dialogs.answerInput(QStringLiteral("Ab"));
    QTest::mouseClick(w.ckb[0], Qt::LeftButton);
    EXPECT_TRUE(w.ckb[0]->isChecked());
    EXPECT_EQ(w.document().mInfo.AllowEdit, 1);
    ASSERT_EQ(dialogs.prompts("input").size(), 2u);
    EXPECT_EQ(dialogs.prompts("input")[0].text, "Enter Password:");
    EXPECT_EQ(dialogs.prompts("input")[0].title, "Enable \"Allow Edit\" Checkbox");

    // The close box hides the window and leaves no plan in it, after the
    // save question.
    dialogs.answerMsgBox(vbNo);
    w.close();
    settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.document().mFileName.isEmpty());
    EXPECT_FALSE(w.document().IsPlanChanged());
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
}

} // namespace
