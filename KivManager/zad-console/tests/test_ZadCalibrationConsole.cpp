// The calibration's instruments as the ZAD console gives them to a run:
// the controller meter and the kFactors page over the simulated controller,
// the bench digitizer, the pot adjustment frame ended by the operator's
// Enter, and a digitizer that fails in the middle of a pass.
#include "../../instruments/tests/ChildWindowTest.h"
#include "AppInfo.h"
#include "AppSettings.h"
#include "CalTables.h"
#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "KivError.h"
#include "NumberText.h"
#include "PopupKeys.h"
#include "SessionReads.h"
#include "TestEnv.h"
#include "ZadBench.h"
#include "ZadEngine.h"
#include "frmDaq6133.h"
#include "frmZAD.h"
#include "frmZADResults.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

namespace {

class ZadCalibrationConsole : public ChildWindowTest {
protected:
    void SetUp() override
    {
        ZadModels::create(QDir(AppInfo::programFolder()).filePath(QStringLiteral("Models.mdb")),
                          {{QStringLiteral("ZX-45"), {{QStringLiteral("Nominal Current"), QStringLiteral("0.5")}}}},
                          {QStringLiteral("P-1"), QStringLiteral("1"), QStringLiteral("today")});
        ZadInterface{DemoControllers::file(QStringLiteral("KIV-74")), DemoControllers::file(QStringLiteral("KIV-7")),
                     ZadInterface::bench(), ZadInterface::bench(), ZadInterface::bench()}
            .store();
        WindowFactories f;
        f.openZadConsole = []() -> QWidget* {
            auto* z = new frmZAD;
            WindowRegistry::showAsChild(z);
            return z;
        };
        SetWindowFactories(f);
        openMain();
        PopupKeys::pickInNextMenu({QStringLiteral("ZAD Console")});
        QMenuBar* bar = main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(main->mnuFile->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return main->mFrmZAD != nullptr; }, 10000));
        settle();
        zad = qobject_cast<frmZAD*>(main->mFrmZAD.data());
        ASSERT_NE(zad, nullptr);
        SaveSetting(QStringLiteral("Preferences"), QStringLiteral("ZAD Results Path"),
                    TestEnv::freshFolder(QStringLiteral("zad results")));
        dialogs.clear();
    }
    void TearDown() override
    {
        closeMain();
        SetWindowFactories({});
        QFile::remove(QDir(AppInfo::programFolder()).filePath(QStringLiteral("Models.mdb")));
    }
    std::vector<ScriptedDialogService::Prompt> boxes() const { return dialogs.prompts(QStringLiteral("msgbox")); }
    // The unit's entries (the serial number box takes no typing once a
    // controller is connected), then the controller and the digitizer.
    void enterUnitAndConnect()
    {
        typeInto(zad->cbo[0]->lineEdit(), QStringLiteral("Ann"), Qt::Key_Tab);
        typeInto(zad->cbo[1]->lineEdit(), QStringLiteral("1"), Qt::Key_Tab);
        typeInto(zad->cbo[2]->lineEdit(), QStringLiteral("2"), Qt::Key_Tab);
        zad->cbo[3]->setFocus();
        QTest::keyClick(zad->cbo[3], Qt::Key_Home);
        settle();
        click(zad->cmdKivConnect);
        ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKiv().connected(); }, 20000));
        click(zad->cmdDaqConnect);
        ASSERT_TRUE(zad->mFrmDaq6133()->mConnected());
    }
    void startStep2()
    {
        for (int n = 1; n <= 16; ++n)
            if (n != 2)
                zad->engine().setStep(n, [](ZadEngine&) {});
        click(zad->cmdStart);
    }
    frmZAD* zad = nullptr;
};

} // namespace

TEST_F(ZadCalibrationConsole, APassStoresItsFactorsOnTheSimulatorAndTheAdjustmentEndsOnEnter)
{
    enterUnitAndConnect();
    const int form = zad->mFrmKiv().reader()->GetForm();

    // The operator presses Enter on OK once the frame shows a reading.
    QStringList seen;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!zad->fraAdjust->isVisible() || zad->lblResults->text() == QStringLiteral("Please wait...") ||
            !zad->cmdOK->hasFocus())
            return;
        watch.stop();
        seen << zad->lblAdjust->text() << zad->lblResults->text() << QString::number(zad->gridActions->isVisible());
        QTest::keyClick(zad->cmdOK, Qt::Key_Return);
    });
    watch.start();
    QString calcLine;
    QString failure;
    zad->engine().setStep(2, [&](ZadEngine& e) {
        e.mCalVolts = 120;
        e.AdjustOscillatorPots(short(form));
        e.console().ShowAdjustPanel(false);
        e.wiring().kFactors->cmdRefresh();
        const int before = int(e.wiring().data->content().paragraphs().size());
        try {
            e.CalcKFactors(true, 0, short(form));
        } catch (const KivError& ex) {
            // No model record is wired for the tolerances of the verification.
            failure = ex.source();
        }
        const auto& paragraphs = e.wiring().data->content().paragraphs();
        for (size_t i = size_t(before); i < paragraphs.size(); ++i)
            if (paragraphs[i].text().contains(QStringLiteral(" Calc\t")))
                calcLine = paragraphs[i].text();
    });
    startStep2();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 60000));

    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], form == 3 ? QStringLiteral("Adjust pots on Phase A, B, C oscillator boards for 120 V:")
                                 : QStringLiteral("Adjust pots on Phase 1 oscillator board for 120 V:"));
    EXPECT_TRUE(seen[1].startsWith(form == 3 ? QStringLiteral("Phase A = ") : QStringLiteral("Phase "))) << seen[1].toStdString();
    EXPECT_EQ(seen[2], QStringLiteral("0"));
    EXPECT_FALSE(zad->fraAdjust->isVisible());

    // The calculation line's factor is what the controller holds now.
    ASSERT_FALSE(calcLine.isEmpty());
    const QString kf = calcLine.section(u'\t', 3, 3);
    const CalTable t = ReadCalTable(zad->mFrmKiv().database(), QStringLiteral("kFactors"));
    const int row = form == 2 ? 1 : 0; // "Vint B" for form 2 on the large family
    EXPECT_EQ(KivText::parseInvariant(t.rows.value(row).value(1)), KivText::parseLocale(kf)) << calcLine.toStdString();
    EXPECT_EQ(failure, QStringLiteral("Models"));
}

TEST_F(ZadCalibrationConsole, ADigitizerThatFailsMidCaptureEndsTheStepWithItsError)
{
    enterUnitAndConnect();
    zad->engine().setStep(2, [&](ZadEngine& e) {
        zad->bench().digitizer().failCaptures(QStringLiteral("board lost"));
        e.CalcKFactors(true, 0, 1);
    });
    startStep2();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 60000));
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].title, QStringLiteral("Test Step 2.0 - Calibration Failed"));
    EXPECT_TRUE(b[0].text.startsWith(QStringLiteral("Calc Form 1 Vint kFactors"))) << b[0].text.toStdString();
    EXPECT_TRUE(b[0].text.contains(QStringLiteral("NI-DAQ-6133 volt/amp measurement failed."))) << b[0].text.toStdString();
    EXPECT_TRUE(zad->stepText(2, 2).startsWith(QStringLiteral("      Error - "))) << zad->stepText(2, 2).toStdString();
    const QString data = zad->mFrmData()->rtfResults->toPlainText();
    EXPECT_FALSE(data.contains(QStringLiteral(" Calc\t")));
    EXPECT_FALSE(data.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
}
