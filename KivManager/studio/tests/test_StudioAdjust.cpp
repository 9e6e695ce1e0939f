#include "StudioAdjust.h"
#include "StudioTestSupport.h"
#include "clsKiv.h"
#include "frmAdjust.h"
#include "Twips.h"
#include "NumberText.h"
#include "ToggleButton.h"
#include "frmViewEdit.h"
#include "ScriptedDialogService.h"

#include <QGroupBox>
#include "MarkerSlider.h"
#include <QScreen>
#include <QTableWidget>
#include <QTest>

namespace {

class StudioAdjustTest : public StudioTest {
protected:
    // A Studio connected to a demo controller, its panel holding the
    // controller's limits as a setup read leaves them.
    frmKivStudio* connected(ScriptedDialogService& dialogs)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        frmKivStudio* s = open();
        if (!s)
            return nullptr;
        s->cmdConnect_Click();
        EXPECT_TRUE(s->mFrmKiv->mConnected) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        StudioAdjust* a = s->adjustPanel();
        EXPECT_NE(a, nullptr);
        if (a)
            for (int k = 6; k <= 10; ++k)
                a->SetupChanged(names[k - 6], a->engineSetupText(k));
        return s;
    }
    static QString ask(frmKivStudio* s, const QString& query)
    {
        clsKiv* kiv = s->mFrmKiv->lenderKiv();
        kiv->Wr(query);
        return kiv->Rd().trimmed();
    }
    const QStringList names{"Volt Ramp", "Freq Lim Min", "Freq Lim Max", "Volt Lim Min", "Volt Lim Max"};
};

} // namespace

TEST_F(StudioAdjustTest, ARightClickOnTheFrequencyFrameOpensThePanelForTheFrequency)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    s->show();
    frmAdjust* panel = s->adjustPanel()->form();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    QTest::mouseClick(s->fra[0], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(panel->isVisible());
    QTest::mouseClick(s->fra[0], Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->mode(), 4);
    EXPECT_EQ(panel->windowTitle(), "Output Frequency - SIM::KIV-74");
    // Beside the frame's right edge, as far as the screen allows.
    const QPoint edge = s->fra[0]->mapToGlobal(QPoint(s->fra[0]->width(), 0));
    const int screenRight = panel->screen()->availableGeometry().right() - panel->frameGeometry().width();
    EXPECT_NEAR(panel->pos().x(), std::min(edge.x() + Twips::toPixels(75), screenRight), 8);
    // The close button hides it; the Studio's close unloads it.
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    QPointer<frmAdjust> gone = panel;
    s->close();
    flush();
    EXPECT_FALSE(gone);
}

TEST_F(StudioAdjustTest, PanelLimitsReachTheControllerOnlyInImmediateMode)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    AdjustPanel& p = s->adjustPanel()->form()->panel();
    s->fra_MouseDown(0, Qt::RightButton);
    ASSERT_EQ(p.mode(), 4);
    const QString before = ask(s, ":FREQ:LIM:MAX?");
    p.boxTyped(3, "70");
    p.boxEnter(3);
    EXPECT_EQ(p.FreqLimMax(), "70.00");
    EXPECT_EQ(ask(s, ":FREQ:LIM:MAX?"), before);   // Safe mode: kept for EXECUTE
    EXPECT_EQ(s->slider[0]->maximum(), 70);
    EXPECT_TRUE(s->adjustPanel()->GetAdjustParams().split(';').contains(":FREQ:LIM:MAX,70.00"));

    s->mStaging.setExecutionState(StudioStaging::Immediate);
    p.boxTyped(3, "80");
    p.boxEnter(3);
    EXPECT_DOUBLE_EQ(ask(s, ":FREQ:LIM:MAX?").toDouble(), 80);
    EXPECT_EQ(s->slider[0]->maximum(), 80);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
}

TEST_F(StudioAdjustTest, SlewingInImmediateModeTurnsTheRampOffAndBackOn)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    StudioAdjust* a = s->adjustPanel();
    AdjustPanel& p = a->form()->panel();
    s->mStaging.setExecutionState(StudioStaging::Immediate);
    a->SetupChanged("Volt Ramp", "0.5");
    s->fra_MouseDown(0, Qt::RightButton);
    p.slewPressed();
    EXPECT_DOUBLE_EQ(ask(s, ":RAMP?").toDouble(), 0);
    p.slewReleased();
    p.tmrRefresh_Timer();
    EXPECT_DOUBLE_EQ(ask(s, ":RAMP?").toDouble(), 0.5);
}

TEST_F(StudioAdjustTest, SlewingALinkedPhaseInImmediateModeMovesTheControllersVoltage)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    StudioAdjust* a = s->adjustPanel();
    AdjustPanel& p = a->form()->panel();
    s->mStaging.setExecutionState(StudioStaging::Immediate);
    QStringList sent;
    QObject recording;
    QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording, [&](const QString& t) { sent << t; });
    const double before = KivText::parseInvariant(s->tblProgram->item(1, 1)->text()).value_or(-1);
    // The voltage limits as a setup read of the controller leaves them.
    a->SetupChanged("Volt Lim Min", "0");
    a->SetupChanged("Volt Lim Max", "300");
    a->ShowAdjust(1000, 1000, 1, true, 0);
    ASSERT_EQ(p.mode(), 1);
    p.setCheckBoxState(1, 2);
    p.slewPressed();
    p.setSlewValue(5);
    for (int i = 0; i < 4; ++i)
        p.tmrRefresh_Timer();   // step, report, step, report
    p.slewReleased();
    p.tmrRefresh_Timer();
    // Two steps of 5 V reached the program grid, as if typed there; the
    // grid hands them to the controller with the next EXECUTE.
    const double after = KivText::parseInvariant(s->tblProgram->item(1, 1)->text()).value_or(-1);
    EXPECT_DOUBLE_EQ(after, before + 10);
    s->mFrmKiv->cmdOutput->setValue(false);
    sent.clear();
    s->ExecuteClicked();
    const QStringList defs = sent.filter(":PROG:DEF ");
    ASSERT_EQ(defs.size(), 1) << qPrintable(sent.join(" | "));
    EXPECT_TRUE(defs[0].contains("VOLT1," + KivText::formatInvariant(before + 10, u"0.000000"))) << qPrintable(defs[0]);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
}
