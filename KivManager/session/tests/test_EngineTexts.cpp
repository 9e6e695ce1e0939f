// The texts of a session's Setup, kFactors and ProgZo Cal views, as the
// engine gives them to a caller without a window: the same texts the
// session window builds, from the settings the session holds.
#include "SessionTestSupport.h"

#include "ScriptedDialogService.h"
#include "SessionTexts.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTest>

namespace {

class EngineTexts : public SessionTest {
protected:
    ScriptedDialogService dialogs;
};

} // namespace

TEST_F(EngineTexts, AConnectedSessionGivesTheTextsItsWindowShowsAndAnEditedValueAtOnce)
{
    frmViewEdit* w = openSimulated("KIV-74");
    ASSERT_TRUE(w);
    ControllerEngine& e = w->engine();

    clickTab(w, "Setup");
    const QString setup = SetupText(e);
    EXPECT_EQ(setup.toStdString(), state(w).mSetupStr.toStdString());
    EXPECT_TRUE(setup.contains("CSC: On\r\n")) << setup.toStdString();

    clickTab(w, "kFactors");
    EXPECT_EQ(kFactorsText(e).toStdString(), state(w).mkFactorsStr.toStdString());
    EXPECT_TRUE(kFactorsText(e).contains("Vint A\t1.0012\r\n")) << kFactorsText(e).toStdString();

    clickTab(w, "ProgZo Cal");
    ASSERT_FALSE(state(w).mProgZoDirectStr.isEmpty());
    EXPECT_EQ(ProgZoCalText(e).toStdString(),
              (state(w).mProgZoDirectStr + "\r\n" + state(w).mProgZoXfmrStr).toStdString());
    EXPECT_TRUE(ProgZoCalText(e).startsWith("Form\tImpedance\r\n1\t"));

    // A value the user types goes to the controller and its cache: the text
    // names it without a new read of the page.
    clickTab(w, "Setup");
    QLineEdit* voltMax = w->num(10);
    voltMax->setFocus();
    voltMax->selectAll();
    QTest::keyClicks(voltMax, "250");
    QTest::keyClick(voltMax, Qt::Key_Return);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    const QString after = SetupText(e);
    EXPECT_NE(after, setup);
    EXPECT_TRUE(after.contains("Voltage Max: 250")) << after.toStdString();
}

TEST_F(EngineTexts, ASessionWithoutTheTablesOrWithoutImpedanceCalibrationGivesEmptyTexts)
{
    // No settings file at all.
    ControllerEngine none;
    EXPECT_EQ(SetupText(none), "");
    EXPECT_EQ(kFactorsText(none), "");
    EXPECT_EQ(ProgZoCalText(none), "");

    // A file with neither Setup nor kFactors, on a model without programmable
    // impedance: nothing, not headings over empty tables.
    frmViewEdit* w = openLive(2, false);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->engine().identity().mHasProgZo);
    EXPECT_EQ(SetupText(w->engine()), "");
    EXPECT_EQ(kFactorsText(w->engine()), "");
    EXPECT_EQ(ProgZoCalText(w->engine()), "");
}
