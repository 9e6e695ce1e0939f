// Calibration (step 2) and its verification (step 16) on the controller's
// simulator with the bench's instruments and the test's clock: the factors
// the simulator holds afterwards are the ones the run computed, the pot
// adjustment ends on the operator's OK or on Cancel, and the kFactors page
// shows a factor as the run writes it, in the user's locale.
#include "ZadKFactor.h"
#include "ZadWholeRunBench.h"

#include "AppSettings.h"
#include "Identity.h"
#include "ScriptedDialogService.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The results and models files in fresh folders.
void freshFolders()
{
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"), TestEnv::freshFolder("calibration"));
    SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Configuration Path"),
                QDir(TestEnv::freshFolder("calibration models")).filePath(QStringLiteral("Models.mdb")));
}

// The bench ready for steps 2 and 16; the controller meter reads the volts
// the controller is programmed to and the current the load was set for,
// as the screen shows them (the user's locale).
void readyForCalibration(ZadSimBench& b)
{
    readyForWholeRun(b);
    b.kivMeter.cell = [&b](int row, int column) {
        if (row == 3)
            return QLocale().toString(KivText::parseInvariant(b.load.ampsText(column - 1)).value_or(0), 'f', 4);
        return QLocale().toString(KivText::parseInvariant(b.ask(QStringLiteral(":VOLT%1?").arg(column))).value_or(0), 'f', 4);
    };
}

QString resultText(const ZadSimBench& b, int row) { return b.console.cells[size_t(row)][2]; }

// The data document's calculation lines: description, KIV, Daq, kFactor.
QList<QStringList> calcLines(const QString& data)
{
    QList<QStringList> out;
    for (const QString& line : data.split(QRegularExpression(QStringLiteral("[\r\n\u2029]+"))))
        if (line.contains(QStringLiteral(" Calc\t")))
            out << line.trimmed().split(u'\t');
    return out;
}

} // namespace

// Step 2 computes and stores the factors; the simulator then holds what the
// data document's calculation lines give (to the four decimals it keeps);
// step 16 measures against them, sends no factor, runs program 1 and
// disconnects.
TEST(ZadCalibrationRun, StepTwoThenSixteenLeaveTheComputedFactorsOnTheSimulator)
{
    for (const char* model : {"KIV-74", "KIV-7"}) {
        SCOPED_TRACE(model);
        ScopedLocale en(QStringLiteral("en_US"));
        ScriptedDialogService dialogs;
        freshFolders();
        ZadSimBench b(DemoControllers::file(QString::fromLatin1(model)), ZadBenchInstruments::AllWithImpedance);
        ASSERT_TRUE(b.kiv.connected());
        readyForCalibration(b);
        const bool small = IsFamilySmall(b.kiv.identity().mModel);
        const KFactorFamily family = small ? KFactorFamily::Small : KFactorFamily::Large;
        const QString forms = b.kiv.identity().mSupportedForms;

        b.runRows(2, 2);
        ASSERT_TRUE(b.engine.mStepResults[2] == ZadStepResult::Passed || b.engine.mStepResults[2] == ZadStepResult::OutOfTol)
            << resultText(b, 2).toStdString() << " "
            << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
        EXPECT_EQ(b.sent.count(QStringLiteral(":CAL:ZERO;*STB?")), 1) << b.sentText();

        // The phases each form's passes calculate, in the order the lines
        // are written, with the grid cell each one's factor goes to.
        struct Place {
            QString label;
            int row, column;
        };
        QList<Place> places;
        for (short form = 1; form <= 3; ++form) {
            if (!forms.contains(QChar(u'0' + form)) || (form == 2 && !small && forms.contains(u'3')))
                continue;
            for (short sub : {KFactorSubTest::Vint, KFactorSubTest::Vext, KFactorSubTest::Amp})
                for (const KFactorPhase& p : KFactorPhases(family, sub, form, true)) {
                    places << Place{p.label + QStringLiteral(" ") + KFactorSubTestName(family, sub) + QStringLiteral(" Calc"),
                                    p.row, p.column};
                    if (p.oscRow)
                        places << Place{p.label + QStringLiteral(" Vosc Calc"), p.oscRow, form};
                }
        }
        const QList<QStringList> lines = calcLines(b.dataText());
        ASSERT_EQ(lines.size(), places.size()) << b.dataText().toStdString();
        QMap<QPair<int, int>, double> computed;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), 4) << lines[i].join(u'|').toStdString();
            EXPECT_EQ(lines[i][0], places[i].label);
            const std::optional<double> kf = KivText::parseInvariant(lines[i][3]);
            ASSERT_TRUE(kf.has_value()) << lines[i][3].toStdString();
            computed[{places[i].row, places[i].column}] = *kf;
        }

        // Every factor of every form, as the simulator holds them: the
        // large family's ten rows, the small family's twelve rows of form 1,
        // then of form 2, then of form 3.
        const QStringList held = b.ask(QStringLiteral(":CAL:KFACTORS:ALL?")).split(u',');
        ASSERT_EQ(held.size(), small ? 36 : 10) << held.join(u',').toStdString();
        for (auto it = computed.cbegin(); it != computed.cend(); ++it) {
            const int index = small ? (it.key().second - 1) * 12 + it.key().first - 1 : it.key().first - 1;
            const std::optional<double> onSim = KivText::parseInvariant(held[index]);
            ASSERT_TRUE(onSim.has_value()) << held[index].toStdString();
            EXPECT_NEAR(*onSim, it.value(), 0.00005 + 1e-9) << "row " << it.key().first << " column " << it.key().second;
        }
        EXPECT_GT(computed.size(), 3);

        // Step 16 verifies what step 2 left and changes no factor.
        b.sent.clear();
        b.runRows(16, 16);
        EXPECT_TRUE(b.engine.mStepResults[16] == ZadStepResult::Passed || b.engine.mStepResults[16] == ZadStepResult::OutOfTol)
            << resultText(b, 16).toStdString();
        EXPECT_LT(b.sentAt(QStringLiteral(":CAL:ZERO")), 0) << b.sentText();
        EXPECT_LT(b.sentAt(QStringLiteral(":CAL:KFACTORS ")), 0) << b.sentText();
        EXPECT_LT(b.sentAt(QStringLiteral(":CAL:KFACTOR:VINT")), 0) << b.sentText();
        const qsizetype program1 = b.sentAt(QStringLiteral(":PROG:NAME 1;:PROG EXEC"));
        EXPECT_GE(program1, 0) << b.sentText();
        EXPECT_LT(b.sentAt(QStringLiteral(":"), program1 + 1), 0) << "nothing is set after program 1: " << b.sentText();
        ASSERT_FALSE(b.station.connects.isEmpty());
        EXPECT_EQ(b.station.connects.last(), QStringLiteral("%1 off").arg(int(ZadInstrumentKind::Kiv)));
        EXPECT_FALSE(b.kiv.connected());
        EXPECT_TRUE(b.report.content().plainText().contains(small ? QStringLiteral(" kF\t") : QStringLiteral(" kFactor\t")));
    }
}

// "Osc Gain Pot" on a large-family unit: step 2 shows the adjustment with
// live readings; the operator's OK goes on with the calibration, Cancel
// ends the step Cancelled with no factor calculated.
TEST(ZadCalibrationRun, ThePotAdjustmentEndsOnOkOrOnCancel)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "OK");
        ScopedLocale en(QStringLiteral("en_US"));
        ScriptedDialogService dialogs;
        freshFolders();
        ZadSimBench b(DemoControllers::file(QStringLiteral("KIV-74")), ZadBenchInstruments::AllWithImpedance);
        ASSERT_TRUE(b.kiv.connected());
        readyForCalibration(b);
        b.station.oscPots = true;
        // The operator answers once the panel has shown two readings.
        b.onPump = [&] {
            if (b.station.resultsShown.size() < 3 || b.engine.mCancelRequest || b.station.ok)
                return;
            if (cancel)
                b.engine.cmdCancel_Click();
            else
                b.station.ok = true;
        };
        b.runRows(2, 2);

        ASSERT_GE(b.station.resultsShown.size(), 3);
        EXPECT_EQ(b.station.resultsShown.first(), QStringLiteral("Please wait..."));
        EXPECT_TRUE(b.station.resultsShown[1].startsWith(QStringLiteral("Phase "))) << b.station.resultsShown[1].toStdString();
        EXPECT_TRUE(b.station.adjust.startsWith(QStringLiteral("Adjust pots on Phase "))) << b.station.adjust.toStdString();
        const bool calculated = b.dataText().contains(QStringLiteral(" Calc\t"));
        if (cancel) {
            EXPECT_EQ(b.engine.mStepResults[2], ZadStepResult::Cancelled) << resultText(b, 2).toStdString();
            EXPECT_FALSE(calculated);
        } else {
            EXPECT_TRUE(b.engine.mStepResults[2] == ZadStepResult::Passed || b.engine.mStepResults[2] == ZadStepResult::OutOfTol)
                << resultText(b, 2).toStdString();
            EXPECT_TRUE(calculated);
        }
        EXPECT_TRUE(dialogs.prompts().empty()) << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
    }
}

// A factor the controller reports with more digits than a single holds is
// shown, and judged in step 16, as the run writes a factor: seven
// significant digits in the user's locale.
TEST(ZadCalibrationRun, TheKFactorsPageShowsAFactorAsTheRunWritesItInTheUsersLocale)
{
    struct Case {
        const char* locale;
        QString shown, notShown;
    };
    const Case cases[] = {
        {"de_DE", "1,028571", "1,0285714"},
        {"en_US", "1.028571", "1.0285714"},
    };
    QString text = DemoControllers::source(QStringLiteral("KIV-74"));
    ASSERT_TRUE(text.contains(QStringLiteral("| Vint A | 1.0012 |")));
    text.replace(QStringLiteral("| Vint A | 1.0012 |"), QStringLiteral("| Vint A | 1.02857148647308 |"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLocale locale{QString::fromLatin1(c.locale)};
        ScriptedDialogService dialogs;
        freshFolders();
        const QString file = DemoControllers::fileFromText(text, TestEnv::freshFolder(QStringLiteral("long factor")) +
                                                                     QStringLiteral("/KIV-74.mdb"));
        ZadSimBench b(file, ZadBenchInstruments::AllWithImpedance);
        ASSERT_TRUE(b.kiv.connected());
        readyForCalibration(b);
        b.runRows(16, 16);
        ASSERT_TRUE(b.engine.mStepResults[16] == ZadStepResult::Passed || b.engine.mStepResults[16] == ZadStepResult::OutOfTol)
            << resultText(b, 16).toStdString() << " "
            << (dialogs.prompts().empty() ? "" : dialogs.prompts()[0].text.toStdString());
        EXPECT_EQ(b.kFactors.cellText(1, 0), QStringLiteral("Vint A"));
        EXPECT_EQ(b.kFactors.cellText(1, 1), c.shown);
        // The kFactor check of phase A reads the factor from the page.
        const QString report = b.report.content().plainText();
        QString row;
        for (const QString& line : report.split(QRegularExpression(QStringLiteral("[\r\n\u2029]+"))))
            if (line.contains(QStringLiteral("Phase A Vint kFactor\t")))
                row = line;
        EXPECT_TRUE(row.contains(QStringLiteral("\t") + c.shown + QStringLiteral("\t"))) << row.toStdString();
        EXPECT_FALSE(row.contains(c.notShown)) << row.toStdString();
    }
}
