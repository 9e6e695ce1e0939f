// The calibration's instruments as the ZAD console gives them to a run:
// the controller meter and the kFactors page over the simulated controller,
// the bench digitizer, the pot adjustment frame ended by the operator's
// Enter, and a digitizer that fails in the middle of a pass.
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
#include "ZadConsoleFixture.h"
#include "ZadEngine.h"
#include "frmDaq6133.h"
#include "frmZAD.h"
#include "frmZADResults.h"
#include "clsKiv.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

namespace {

class ZadCalibrationConsole : public ZadConsoleFixture {
protected:
    // The model's calibration fields, with a station's tolerances.
    static QMap<QString, QString> calibrationFields()
    {
        QMap<QString, QString> f{{"Nominal Current", "2"}, {"Nominal Current Tol", "0.05"}, {"Cal Frequency", "60"}};
        for (int n = 1; n <= 3; ++n)
            for (const char* base : {"Volt Set", "Cal Volt Set Internal", "Cal Volt Set External"})
                f[ZadModels::formField(n, QLatin1String(base))] = QStringLiteral("120");
        for (int n = 1; n <= 3; ++n)
            for (const char* base : {"Cal Volt Set Internal Tol", "Cal Volt Set External Tol", "Volt Actual Tol"})
                f[ZadModels::formField(n, QLatin1String(base))] = QStringLiteral("2");
        return f;
    }
    void SetUp() override { setUpWith(QStringLiteral("KIV-74"), QStringLiteral("KIV-7")); }
    // The unit under test and the oscillator on two demo controllers.
    void setUpWith(const QString& kivModel, const QString& oscModel)
    {
        openConsole({{QStringLiteral("ZX-45"), calibrationFields()}}, demoInterface(kivModel, oscModel));
    }
    // The unit's entries (the serial number box takes no typing once a
    // controller is connected), then the controller and the digitizer.
    void enterUnitAndConnect()
    {
        enterUnit();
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
    void runStepsOneTwoAndSixteen();
};

// The small family under test (its factors of phases B and C at forms 1
// and 2 are "NaN" on the controller), the oscillator on the large one.
class ZadSmallFamilyCalibration : public ZadCalibrationConsole {
protected:
    void SetUp() override { setUpWith(QStringLiteral("KIV-7"), QStringLiteral("KIV-74")); }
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
            failure = ex.source() + QStringLiteral(": ") + ex.description();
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
    EXPECT_EQ(failure, QString());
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

// Step 2 as it runs: the digitizer fails at its first capture, after the
// controller's output was switched on for form 1. The step ends with the
// digitizer's error and leaves the output as it was (on): nothing is
// restored after an error.
TEST_F(ZadCalibrationConsole, StepTwoEndsAtAFailedCaptureAndLeavesTheOutputAsItWas)
{
    enterUnitAndConnect();
    zad->bench().digitizer().failCaptures(QStringLiteral("board lost"));
    startStep2();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 120000));
    const auto b = boxes();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].title, QStringLiteral("Test Step 2.0 - Calibration Failed"));
    EXPECT_TRUE(b[0].text.startsWith(QStringLiteral("Calc Form 1 Vint kFactors\r\n"))) << b[0].text.toStdString();
    EXPECT_TRUE(b[0].text.contains(QStringLiteral("\r\nForm 1 Daq Meter\r\nNI-DAQ-6133 volt/amp measurement failed.")))
        << b[0].text.toStdString();
    EXPECT_TRUE(zad->stepText(2, 2).startsWith(QStringLiteral("      Error - "))) << zad->stepText(2, 2).toStdString();
    const QString data = zad->mFrmData()->rtfResults->toPlainText();
    EXPECT_FALSE(data.contains(QStringLiteral(" Calc\t")));
    EXPECT_FALSE(data.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    ASSERT_TRUE(zad->mFrmKiv().connected());
    zad->mFrmKiv().link()->Wr(QStringLiteral(":OUTP?"));
    EXPECT_EQ(zad->mFrmKiv().link()->Rd().trimmed(), QStringLiteral("1")) << "the output is left on";
}

namespace {
// The place of the first (last) command sent that starts with head; -1: none.
qsizetype sentAt(const QStringList& sent, const QString& head, bool last = false)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < sent.size(); ++i)
        if (sent[i].startsWith(head)) {
            at = i;
            if (!last)
                break;
        }
    return at;
}
// The factors a run's data document lists after "kFactors:", by name.
QMap<QString, QStringList> listedFactors(const QString& data)
{
    QMap<QString, QStringList> out;
    const QStringList lines = data.section(QStringLiteral("kFactors:"), -1).split(u'\n');
    for (const QString& line : lines) {
        const QStringList cells = line.trimmed().split(u'\t');
        if (cells.size() >= 2 && cells[0] != QLatin1String("Name"))
            out[cells[0]] = cells.mid(1);
    }
    return out;
}
} // namespace

TEST_F(ZadCalibrationConsole, StepsOneTwoAndSixteenRunOnTheSimulatorAndTheBench)
{
    runStepsOneTwoAndSixteen();
}

// The small family's form 2 averages the digitizer's phase A and B
// currents.
TEST_F(ZadSmallFamilyCalibration, StepsOneTwoAndSixteenRunOnTheSimulatorAndTheBench)
{
    runStepsOneTwoAndSixteen();
}

void ZadCalibrationConsole::runStepsOneTwoAndSixteen()
{
    enterUnitAndConnect();
    // Every command the controller under test receives, in order.
    QStringList sent;
    QObject listening;
    QObject::connect(zad->mFrmKiv().reader()->mKiv(), &clsKiv::SentString, &listening,
                     [&](const QString& t) { sent << t; });
    QString simFactors;
    for (int n = 3; n <= 15; ++n)
        zad->engine().setStep(n, [](ZadEngine&) {});
    // Step 16 as it is, after a look at what the controller holds.
    zad->engine().setStep(16, [&](ZadEngine& e) {
        zad->mFrmKiv().link()->Wr(QStringLiteral(":CAL:KFACTORS?"));
        simFactors = zad->mFrmKiv().link()->Rd().trimmed();
        e.StepCalibration(false);
    });
    click(zad->cmdStart);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 300000));

    EXPECT_TRUE(boxes().empty()) << (boxes().empty() ? std::string() : boxes().front().text.toStdString());
    const QString data = zad->mFrmData()->rtfResults->toPlainText();
    // The controller's current follows the load the bench connects, so the
    // amps factors come out near 1 and verify.
    for (int row : {1, 2, 16})
        EXPECT_TRUE(zad->stepText(row, 2).contains(QStringLiteral("Passed")))
            << row << ": " << zad->stepText(row, 2).toStdString() << "\n"
            << zad->mFrmReport()->rtfResults->toPlainText().right(3000).toStdString();
    const QString report = zad->mFrmReport()->rtfResults->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("IDN: "))) << report.left(400).toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral("Description\tKIV\tDaq\tkFactor")));
    EXPECT_TRUE(data.contains(QStringLiteral("Phase 1 Vint"))) << data.left(2000).toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral(" Calc\t")));
    EXPECT_TRUE(data.contains(QStringLiteral("Phase A Vint")));
    EXPECT_TRUE(data.contains(QStringLiteral(" Verify\t")));

    // Step 2: the controller's starting state first, then ":CAL:ZERO" as the
    // first direct write, before the first form; step 16 writes no factor
    // and ends with program 1 and the disconnect.
    const qsizetype zero = sentAt(sent, QStringLiteral(":CAL:ZERO"));
    ASSERT_GE(zero, 0) << sent.join(" | ").toStdString();
    EXPECT_GT(zero, 0);
    const qsizetype init = sentAt(sent, QStringLiteral(":SOUR:CURR:LIM 100"));
    EXPECT_GE(init, 0) << sent.join(" | ").toStdString();
    EXPECT_LT(init, zero);
    EXPECT_GT(sentAt(sent, QStringLiteral(":SOUR:FORM")), zero);
    const qsizetype firstFactors = sentAt(sent, QStringLiteral(":CAL:KFACTORS "));
    EXPECT_GT(firstFactors, zero);
    const qsizetype lastFactors = sentAt(sent, QStringLiteral(":CAL:KFACTORS "), true);
    const qsizetype program1 = sentAt(sent, QStringLiteral(":PROG:NAME 1;:PROG EXEC"));
    EXPECT_GT(program1, lastFactors);
    EXPECT_EQ(sent.count(QStringLiteral(":CAL:ZERO;*STB?")), 1);
    EXPECT_FALSE(zad->cmdKivConnect->isChecked());

    // The factors listed after step 2 are the ones the controller holds.
    const QMap<QString, QStringList> listed = listedFactors(data);
    ASSERT_TRUE(listed.contains(QStringLiteral("Vint A"))) << data.right(600).toStdString();
    QStringList listedValues;
    for (const QStringList& row : listed)
        listedValues << row;
    const QStringList simValues = simFactors.split(u',');
    ASSERT_GE(simValues.size(), 9) << simFactors.toStdString();
    for (const QString& v : simValues)
        EXPECT_TRUE(listedValues.contains(KivText::generalText(KivText::parseInvariant(v).value_or(-1), 15,
                                                                KivText::localeDecimalSign().at(0))))
            << v.toStdString() << " not in " << listedValues.join(',').toStdString();
}
