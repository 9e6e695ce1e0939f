// What the controller receives from the Studio, recorded once and held byte
// for byte: the connect, changes staged in Safe mode and sent with EXECUTE,
// the same kind of changes in Immediate mode, and the OUTPUT key.
#include "ScriptedDialogService.h"
#include "StudioTestSupport.h"
#include "StudioUserPath.h"
#include "ToggleButton.h"
#include "WireTranscript.h"
#include "clsKiv.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

namespace {
class StudioWire : public StudioTest {
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        s = open();
        ASSERT_TRUE(s);
        s->show();
        s->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s));
    }
    void connectAndRecord()
    {
        QObject::connect(s->mFrmKiv->frmRead(), &SessionReader::SentString, &recording, [this](const QString& t) { sent << t; });
        QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
        ASSERT_TRUE(s->mFrmKiv->sessionConnected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    }
    static QString path(const QString& name) { return "KivManager/studio/tests/wire/" + name + ".txt"; }
    void clickTool(const char* key) { clickStudioTool(*s, key); }
    void enter(int index, const QString& text) { enterLiveField(*s, index, text); }
    // Chooses an item of the EXECUTE menu with the arrow keys and Enter.
    void choose(int id)
    {
        QMenu* menu = s->ExecuteMenu;
        menu->popup(s->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* wanted = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id)
                wanted = a;
        ASSERT_TRUE(wanted);
        for (int i = 0; i < 8 && menu->activeAction() != wanted; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), wanted);
        QTest::keyClick(menu, Qt::Key_Return);
    }

    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s;
    QStringList sent;
    QObject recording;
};
} // namespace

TEST_F(StudioWire, ConnectSafeExecuteImmediateAndOutput)
{
    connectAndRecord();
    EXPECT_TRUE(WireTranscript::matches(sent, path("connect-kiv74")));

    // Safe mode: changes wait for EXECUTE.
    sent.clear();
    enter(3, "2.5");
    QTest::mouseClick(s->optForm[0], Qt::LeftButton);
    QTest::mouseClick(s->optFreq[0], Qt::LeftButton);
    enter(1, "12.5");
    ASSERT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    clickTool("EXECUTE");
    EXPECT_TRUE(WireTranscript::matches(sent, path("execute-safe-kiv74")));

    // Immediate mode: the password, then each accepted change goes out at once.
    sent.clear();
    dialogs.answerInput(QStringLiteral("QUIVER"));
    choose(24609);
    ASSERT_EQ(s->mStaging.executionState(), StudioStaging::Immediate);
    QTest::mouseClick(s->optFreq[1], Qt::LeftButton);
    enter(2, "5");
    QTest::mouseClick(s->optForm[2], Qt::LeftButton);
    EXPECT_TRUE(WireTranscript::matches(sent, path("execute-immediate-kiv74")));

    // The OUTPUT key, on and off.
    sent.clear();
    clickTool("OUTPUT");
    clickTool("OUTPUT");
    EXPECT_TRUE(WireTranscript::matches(sent, path("output-kiv74")));
    for (const auto& p : dialogs.prompts("msgbox"))
        ADD_FAILURE() << qPrintable(p.title + ": " + p.text);
}
