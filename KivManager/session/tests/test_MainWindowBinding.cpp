// The session window inside the main window: its toolbar set, its Window
// list entry and the main window's commands on it.
#include "SessionTestSupport.h"

#include "ScriptedPrintDialog.h"
#include "ProgramValues.h"
#include "WindowList.h"
#include "frmMDI.h"
#include "ScriptedDialogService.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>

namespace {
class MainWindowBinding : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        WindowFactories f;
        f.openSessionWindow = [](const QString& title, const QString& path, int mode) -> QWidget* {
            auto* w = new frmViewEdit;
            w->InitTable(title, path, mode);
            if (!w->Load())
                return nullptr;
            w->ShowWindow();
            return w;
        };
        SetWindowFactories(f);
        main = std::make_unique<frmMDI>();
        main->show();
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        main.reset();
        flush();
        SetWindowFactories({});
    }
    ScriptedDialogService dialogs;
    std::unique_ptr<frmMDI> main;
};
} // namespace

TEST_F(MainWindowBinding, ASettingsFileSetsTheToolbarAndIsListedByItsPath)
{
    const QString file = settingsFile();
    dialogs.answerFile(file, 1, true);
    main->mnuFileOpenView_Click();
    QApplication::processEvents();
    auto* w = qobject_cast<frmViewEdit*>(main->activeChild());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->sessionMode(), 0);
    EXPECT_EQ(main->tlbButton("Save")->toolTip(), QStringLiteral("Save as Text"));
    EXPECT_TRUE(main->tlbButton("Save")->isEnabled());
    EXPECT_TRUE(main->tlbButton("Print")->isEnabled());
    EXPECT_EQ(main->tlbButton("Print")->toolTip(), QStringLiteral("Print"));

    main->tmrRefresh_Timer();
    ASSERT_TRUE(main->mnuWindowList->entry(0));
    EXPECT_EQ(WindowListMenu::tag(main->mnuWindowList->entry(0)), file);
    EXPECT_EQ(main->mnuWindowList->entry(0)->text(), QStringLiteral("View KIV Settings - Unit.mdb"));
    EXPECT_TRUE(main->mnuWindowList->entry(0)->isChecked());

    // The toolbar's Save and Print run the window's own File items: the
    // settings as text, saved as rich text or printed.
    const QString out = TestEnv::freshFolder("astext");
    // The name is kept as typed, without an extension of its own.
    dialogs.answerFile(out + QStringLiteral("/Unit"));
    main->tlbMDI_ButtonClick(QStringLiteral("Save"));
    EXPECT_EQ(dialogs.lastFileRequest().fileName, QStringLiteral("Unit"));
    QFile rtf(out + QStringLiteral("/Unit"));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray rtfBytes = rtf.readAll();
    EXPECT_TRUE(rtfBytes.startsWith("{\\rtf"));
    EXPECT_TRUE(rtfBytes.contains("KIV-5"));

    const QString pdf = out + QStringLiteral("/Unit.pdf");
    ScriptedPrintDialog printDialog;
    printDialog.answer(pdf);
    main->tlbMDI_ButtonClick(QStringLiteral("Print"));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    EXPECT_TRUE(text.readAllStandardOutput().contains("KIV-5"));
    EXPECT_TRUE(main->tlbButton("Print")->isEnabled());

    // Its own File > Open runs the main window's command: the same file is
    // refused.
    dialogs.answerFile(file);
    w->mnuFileOpenView()->trigger();
    ASSERT_FALSE(dialogs.prompts(QStringLiteral("msgbox")).empty());
    EXPECT_EQ(dialogs.last()->title, QStringLiteral("File Open"));
    EXPECT_EQ(WindowRegistry::windowsOf<frmViewEdit>().size(), 1);

    // The main window's Exit closes it and ends at once.
    main->mnuFileExit_Click();
    EXPECT_FALSE(main->isVisible());
    flush();
    EXPECT_TRUE(WindowRegistry::windowsOf<frmViewEdit>().isEmpty());
}

TEST_F(MainWindowBinding, ClosingTheWindowResetsTheToolbar)
{
    dialogs.answerFile(settingsFile(), 1, true);
    main->mnuFileOpenView_Click();
    QApplication::processEvents();
    auto* w = qobject_cast<frmViewEdit*>(main->activeChild());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(main->tlbButton("Save")->isEnabled());

    // Closed, it leaves the toolbar in the main window's own state.
    QPointer<frmViewEdit> gone(w);
    EXPECT_TRUE(WindowRegistry::frameOf(w)->close());
    flush();
    EXPECT_FALSE(gone);
    EXPECT_FALSE(main->tlbButton("Save")->isEnabled());
    EXPECT_FALSE(main->tlbButton("Print")->isEnabled());
}

TEST_F(MainWindowBinding, ControlOpensALiveWindowOnTheNextCacheAndReusesIt)
{
    const QString caches = TestEnv::freshFolder("caches");
    SaveSetting(SettingsSection(), QStringLiteral("Cache File Path"), caches);
    main->mnuFileControl_Click();
    QApplication::processEvents();
    auto live = WindowRegistry::windowsOf<frmViewEdit>();
    ASSERT_EQ(live.size(), 1);
    EXPECT_EQ(live[0]->sessionMode(), 2);
    EXPECT_EQ(live[0]->sessionFileTitle(), QStringLiteral("Kiv Cache.mdb"));
    EXPECT_EQ(live[0]->sessionFileName(), caches + QStringLiteral("/Kiv Cache.mdb"));
    EXPECT_EQ(live[0]->windowTitle(), QStringLiteral("KIV Control Setup"));
    // Without a database yet: Save and Print stay disabled.
    EXPECT_FALSE(main->tlbButton("Save")->isEnabled());
    main->mnuFileControl_Click();
    EXPECT_EQ(WindowRegistry::windowsOf<frmViewEdit>().size(), 1);
    DeleteSetting(SettingsSection(), QStringLiteral("Cache File Path"));
}
