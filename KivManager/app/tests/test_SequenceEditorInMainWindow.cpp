// The sequence editor in the main window: while it is the active window the
// main toolbar's Save writes its report as text and Print prints it, and
// New, Save As and Revert are not offered; once it has gone the toolbar
// offers neither.
#include "AppTestFixture.h"
#include "Startup.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmOutputSeq.h"

#include <QAction>
#include <QFile>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using SequenceEditorInMainWindow = AppWindowTest;

TEST_F(SequenceEditorInMainWindow, TheMainToolbarServesTheActiveEditor)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    QAction* save = main.tlbButton(QStringLiteral("Save"));
    QAction* print = main.tlbButton(QStringLiteral("Print"));
    ASSERT_FALSE(save->isEnabled()) << "nothing to save before a window is open";

    auto* w = new frmOutputSeq;
    w->model().mKivForm = 3;
    w->model().LayoutTablesForForm();
    WindowRegistry::showAsChild(w);
    QCoreApplication::processEvents();
    ASSERT_EQ(main.activeChild(), w);
    EXPECT_TRUE(save->isVisible());
    EXPECT_TRUE(save->isEnabled());
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save As Text"));
    EXPECT_TRUE(print->isVisible());
    EXPECT_TRUE(print->isEnabled());
    for (const char* key : {"New", "SaveAs", "Revert"})
        EXPECT_FALSE(main.tlbButton(QString::fromLatin1(key))->isVisible()) << key;

    // Save asks where the text goes and writes the report there.
    const QString target = folder + QStringLiteral("/Sequence report.rtf");
    dialogs.answerFile(target);
    QTest::mouseClick(main.tlbMDI->widgetForAction(save), Qt::LeftButton);
    ASSERT_EQ(dialogs.prompts("save").size(), 1u);
    EXPECT_EQ(dialogs.prompts("save")[0].title, QStringLiteral("Save Output Sequence As Text:"));
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("{\\rtf"));

    // The close box hides the editor: the toolbar no longer serves it.
    WindowRegistry::frameOf(w)->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    EXPECT_NE(save->toolTip(), QStringLiteral("Save As Text"));
}
