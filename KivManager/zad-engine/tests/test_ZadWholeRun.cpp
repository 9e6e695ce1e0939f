// A whole run: Start on all sixteen rows, on the controller simulator with
// every instrument of the bench and the test's clock, for a controller of
// each family.
#include "ZadFakes.h"
#include "ZadWholeRunBench.h"

#include "AppSettings.h"
#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

TEST(ZadWholeRun, AllSixteenRowsRunToTheirResultsOnTheSimulatorAndBench)
{
    for (const char* model : {"KIV-74", "KIV-7"}) {
        SCOPED_TRACE(model);
        ScriptedDialogService dialogs;
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("whole run"));
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"),
                    QDir(TestEnv::freshFolder("whole run models")).filePath(QStringLiteral("Models.mdb")));
        ZadSimBench b(DemoControllers::file(QString::fromLatin1(model)), ZadBenchInstruments::AllWithImpedance);
        ASSERT_TRUE(b.kiv.connected());
        readyForWholeRun(b);
        b.engine.cmdStart_Click();
        for (int row = 1; row <= 16; ++row)
            EXPECT_TRUE(b.engine.mStepResults[size_t(row)] == ZadStepResult::Passed ||
                        b.engine.mStepResults[size_t(row)] == ZadStepResult::OutOfTol)
                << row << ": " << b.console.cellText(row, 2).toStdString() << " "
                << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
        // Steps 14 and 15 pass on the bench (the fixture's other readings
        // are not all inside their limits: those rows end Out Of Tol).
        EXPECT_EQ(b.engine.mStepResults[14], ZadStepResult::Passed) << b.console.cellText(14, 2).toStdString();
        EXPECT_EQ(b.engine.mStepResults[15], ZadStepResult::Passed) << b.console.cellText(15, 2).toStdString();
        EXPECT_EQ(b.station.connects.filter(QStringLiteral("1 ")).size() >= 2, true);
        // The summary lists all sixteen steps.
        const QString report = b.report.content().plainText();
        EXPECT_TRUE(report.contains(QStringLiteral("Test Summary"))) << report.right(2000).toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("16.0 - Verify Calibration")));
    }
}
