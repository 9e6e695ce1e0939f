#include "StudioAdjust.h"
#include "SetupMap.h"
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
        EXPECT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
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
    s->show();
    QTest::mouseClick(s->fra[0], Qt::RightButton, {}, QPoint(5, 5));   // a right click on the Frequency frame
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
    // The controller ramps at 0.5 (the demo's own ramp is 0).
    s->mFrmKiv->UpdateControl(":RAMP,0.5");
    a->SetupChanged("Volt Ramp", "0.5");
    ASSERT_DOUBLE_EQ(ask(s, ":RAMP?").toDouble(), 0.5);
    s->show();
    QTest::mouseClick(s->fra[0], Qt::RightButton, {}, QPoint(5, 5));   // a right click on the Frequency frame
    p.slewPressed();
    EXPECT_DOUBLE_EQ(ask(s, ":RAMP?").toDouble(), 0);
    p.slewReleased();
    p.tmrRefresh_Timer();
    EXPECT_DOUBLE_EQ(ask(s, ":RAMP?").toDouble(), 0.5);
}

// Slewing in Immediate mode with the ramp off and on: every step reaches
// the controller while the slider is held, phases linked by the panel's
// boxes follow, and the ramp comes back on release.
class StudioSlew : public StudioAdjustTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(StudioSlew, EachStepOfALinkedPhaseReachesTheController)
{
    ScriptedDialogService dialogs;
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    StudioAdjust* a = s->adjustPanel();
    AdjustPanel& p = a->form()->panel();
    s->mStaging.setExecutionState(StudioStaging::Immediate);
    const QString ramp = GetParam();
    s->mFrmKiv->UpdateControl(":RAMP," + ramp);
    a->SetupChanged("Volt Ramp", ramp);
    auto held = [&](const QString& field) {
        clsKiv* kiv = s->mFrmKiv->lenderKiv();
        kiv->Wr(":PROG:NAME 0;:PROG:DEF?");
        return PageListValue(kiv->Rd(), field).toDouble();
    };
    // Phases A and C take part, B does not: ticked as the user ticks them.
    s->mFrmKiv->LinkColumn(3, 1, false);
    s->mFrmKiv_UpdateTableLinks();
    a->ShowAdjust(1000, 1000, 1, true, 0);
    ASSERT_EQ(p.mode(), 1);
    p.ckbClicked(0);
    p.ckbClicked(2);
    ASSERT_EQ(s->mFrmKiv->CheckBoxState(3, 1, 1), 2);
    ASSERT_EQ(s->mFrmKiv->CheckBoxState(3, 2, 1), 1);
    ASSERT_EQ(s->mFrmKiv->CheckBoxState(3, 3, 1), 2);
    const double a0 = held("VOLT1"), b0 = held("VOLT2");

    p.slewPressed();
    EXPECT_DOUBLE_EQ(ask(s, ":RAMP?").toDouble(), 0);
    p.setSlewValue(5);
    for (int step = 1; step <= 2; ++step) {
        p.tmrRefresh_Timer();   // the step
        p.tmrRefresh_Timer();   // its report to the Studio
        EXPECT_DOUBLE_EQ(held("VOLT1"), a0 + 5 * step) << step;
        EXPECT_DOUBLE_EQ(held("VOLT3"), a0 + 5 * step) << step;
        EXPECT_DOUBLE_EQ(held("VOLT2"), b0) << step;
        EXPECT_DOUBLE_EQ(KivText::parseInvariant(s->tblProgram->item(1, 1)->text()).value_or(-1), a0 + 5 * step);
    }
    p.slewReleased();
    p.tmrRefresh_Timer();
    EXPECT_DOUBLE_EQ(ask(s, ":RAMP?").toDouble(), KivText::parseInvariant(ramp).value_or(-1));
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
}

INSTANTIATE_TEST_SUITE_P(Ramps, StudioSlew, ::testing::Values("0", "0.5"));
