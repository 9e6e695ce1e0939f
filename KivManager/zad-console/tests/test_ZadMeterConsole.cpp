// The multimeter and the oscillator as a run drives them from the ZAD
// console: a multimeter on a loopback socket that goes silent during step 3
// (one timeout, the step ends with the multimeter's error, the window keeps
// working, Escape ends a long wait), the same in the real step 3 from Start
// (the console's Cancel ends a long wait and the step Cancelled), and an
// oscillator value that is no number (refused, nothing sent).
#include "AppInfo.h"
#include "AppSettings.h"
#include "DemoControllers.h"
#include "ExchangeWait.h"
#include "KivError.h"
#include "LoopbackScpiServer.h"
#include "MultimeterBench.h"
#include "MultimeterController.h"
#include "PopupKeys.h"
#include "TestEnv.h"
#include "VisaErrors.h"
#include "VisaSessionFactory.h"
#include "WaitWatch.h"
#include "ZadConsoleFixture.h"
#include "ZadEngine.h"
#include "ZadInterface.h"
#include "ZadMonotonicClock.h"
#include "ZadModels.h"
#include "ZadStepAdapters.h"
#include "frmHp34401.h"
#include "frmKivOsc.h"
#include "frmZAD.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

const QString kMeter = QStringLiteral("GPIB0::8::INSTR");

class ZadMeterConsoleTest : public ZadConsoleFixture {
protected:
    void SetUp() override
    {
        DeleteSetting(QStringLiteral("Preferences"));
        const ZadInterface instruments = serveMeter();
        openConsole({{QStringLiteral("ZX-45"), {{QStringLiteral("Form 1 Volt DC Offset"), QStringLiteral("0.05")}}}},
                    instruments);
    }
    // The multimeter is the bench's, served on a socket behind its GPIB
    // name; it answers nothing once `silent` is set. The console's
    // instruments are the demo's with that multimeter.
    ZadInterface serveMeter()
    {
        server = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (line == MultimeterController::fetchCommand().toLatin1() && ++fetches >= silentFromFetch)
                silent = true;
            if (silent && line != "*OPC?")
                return a;
            if (const std::optional<QString> reply = bench.answer(QString::fromLatin1(line)))
                a.reply = LoopbackScpiServer::replyLine(*reply);
            return a;
        });
        VisaSessionFactory::global().bindSocket(kMeter, server->port());
        ZadInterface instruments = demoInterface();
        instruments.hp = kMeter;
        return instruments;
    }
    void TearDown() override
    {
        ZadConsoleFixture::TearDown();
        VisaSessionFactory::global().clear();
    }
    // Row 3 selected with the mouse, then the Run menu's "Run Step".
    void runStep3()
    {
        QTableWidget* g = zad->gridActions;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(2, 1)).center());
        settle();
        ASSERT_EQ(zad->currentStepRow(), 3);
        PopupKeys::pickInNextMenu({QStringLiteral("Run Step")});
        QMenuBar* bar = main->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(main->mnuRun->menuAction()).center());
    }

    MultimeterBench bench;
    std::unique_ptr<LoopbackScpiServer> server;
    std::atomic<bool> silent{false};
    std::atomic<int> fetches{0};
    // The fetch from which on the meter answers nothing (never by default).
    std::atomic<int> silentFromFetch{1 << 30};
};

// The real step 3 from Start, on the simulated controller and load, with the
// multimeter on its socket; the run's clock passes over the filter's
// settling wait as the status line shows it.
class ZadMeterStep3Test : public ZadMeterConsoleTest {
protected:
    void SetUp() override
    {
        DeleteSetting(QStringLiteral("Preferences"));
        const ZadInterface instruments = serveMeter();
        openConsole({{QStringLiteral("ZX-45"), benchModel()}}, instruments);
        enterUnit();
        for (LitToggle* t : {zad->cmdKivConnect, zad->cmdLoadConnect, zad->cmdHpConnect}) {
            click(t);
            ASSERT_TRUE(QTest::qWaitFor([&] { return t->isChecked() && t->isEnabled(); }, 20000))
                << t->objectName().toStdString();
        }
        settle();
        ASSERT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
        for (int n = 1; n <= 16; ++n)
            if (n != 3)
                zad->engine().setStep(n, [](ZadEngine&) {});
        impatient.setInterval(20);
        QObject::connect(&impatient, &QTimer::timeout, [this] {
            if (zad->lblStatus->text() == QStringLiteral("Stabilize HP filter..."))
                zad->runClock().passOver(1.0);
        });
        impatient.start();
    }
    void TearDown() override
    {
        impatient.stop();
        ZadMeterConsoleTest::TearDown();
    }
    QTimer impatient;
};

} // namespace

TEST_F(ZadMeterConsoleTest, AMultimeterSilentDuringStep3CostsOneTimeoutAndEndsTheStepWithItsError)
{
    click(zad->cmdHpConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmHp34401()->mConnected(); }, 20000));
    settle();
    zad->mFrmHp34401()->controller().hpVISA.setTimeout(1500);

    // Step 3 takes its DC samples; the meter falls silent after the first.
    QStringList statuses;
    zad->engine().setStep(3, [&](ZadEngine& e) {
        e.ShowStepStatus(QStringLiteral("HP Meter DC Volts Phase 1"));
        for (int i = 0; i < 4; ++i) {
            e.HpReading(0);
            statuses << zad->stepText(3, 2);
            silent = true;
        }
    });
    runStep3();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty() && !zad->running(); }, 60000));
    EXPECT_EQ(fetches, 3) << "two for the first reading, one that timed out, nothing more";
    EXPECT_EQ(statuses, QStringList{QStringLiteral("HP Meter DC Volts Phase 1...")});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Test Step 3.0 - DC Offset Failed");
    EXPECT_EQ(boxes()[0].text, "HP Meter DC Volts Phase 1\r\nHP34401 measurement failed.\r\n" + VisaErr::timeoutText());
    EXPECT_TRUE(zad->stepText(3, 2).startsWith(QStringLiteral("      Error - "))) << zad->stepText(3, 2).toStdString();
    EXPECT_EQ(zad->stepPicture(3, 2), QStringLiteral("FAIL"));
    EXPECT_TRUE(zad->cmdStart->isEnabled());
    EXPECT_TRUE(zad->mFrmHp34401()->mConnected()) << "the link is still there";

    // A long wait for the silent meter: Escape ends it, and the step with it.
    dialogs.clear();
    fetches = 0;
    zad->mFrmHp34401()->controller().hpVISA.setTimeout(120000);
    zad->engine().setStep(3, [](ZadEngine& e) { e.HpReading(0); });
    WaitWatch watch;
    watch.waiting = [this] { return zad->mFrmHp34401()->exchangeWait()->waiting(); };
    watch.stopWhen = [this] { return fetches > 0; }; // waiting for the reading itself
    watch.stop = [] {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        QTest::keyClick(target, Qt::Key_Escape);
    };
    watch.run([&] {
        runStep3();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty() && !zad->running(); }, 100000));
    });
    EXPECT_TRUE(watch.stopped);
    EXPECT_TRUE(watch.endedAfterStopWithin(30));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(boxes()[0].text.endsWith("HP34401 measurement failed.\r\n" + VisaErr::cancelledText()))
        << boxes()[0].text.toStdString();
    EXPECT_EQ(fetches, 1);
}

TEST_F(ZadMeterConsoleTest, AnOscillatorValueThatIsNoNumberIsRefusedAndNothingIsSent)
{
    click(zad->cmdKivOscConnect);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zad->mFrmKivOsc()->mConnected(); }, 20000));
    settle();
    ZadAuxAmOscillator osc(zad->mFrmKivOsc());
    osc.UpdateTableField(3, 1, 1, QStringLiteral("2.5"));
    const QString sent = zad->mFrmKivOsc()->controller().mLastSent();
    ASSERT_FALSE(sent.isEmpty());
    for (const char* value : {"5;OUTP 1", "abc"}) {
        SCOPED_TRACE(value);
        try {
            osc.UpdateTableField(3, 1, 1, QString::fromLatin1(value));
            ADD_FAILURE() << "accepted";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_EQ(e.source(), "KIV Oscillator");
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(value)));
        }
        EXPECT_EQ(zad->mFrmKivOsc()->controller().mLastSent(), sent);
        try {
            osc.setFrequencyText(QString::fromLatin1(value));
            ADD_FAILURE() << "accepted";
        } catch (const KivError& e) {
            EXPECT_EQ(e.source(), "KIV Oscillator");
        }
        EXPECT_EQ(zad->mFrmKivOsc()->controller().mLastSent(), sent);
    }
}

// The multimeter falls silent after the first DC reading of the real step 3,
// run from Start: one time-out, no second try, the step ends Error with the
// multimeter's message, and the window kept working while it waited.
TEST_F(ZadMeterStep3Test, AMultimeterSilentDuringTheRealStep3CostsOneTimeoutAndEndsTheStepWithItsError)
{
    zad->mFrmHp34401()->controller().hpVISA.setTimeout(1500);
    silentFromFetch = 3;  // the first reading takes two fetches
    WaitWatch watch;
    watch.waiting = [this] { return zad->mFrmHp34401()->exchangeWait()->waiting(); };
    watch.run([&] {
        click(zad->cmdStart);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 120000));
    });
    settle();
    EXPECT_TRUE(watch.turnedWhileWaiting) << "the window kept working while the meter was awaited";
    EXPECT_EQ(fetches, 3) << "two for the first reading, one that timed out, nothing more";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].title, "Test Step 3.0 - DC Offset Failed");
    EXPECT_TRUE(boxes()[0].text.startsWith(QStringLiteral("HP Meter DC Volts "))) << boxes()[0].text.toStdString();
    EXPECT_TRUE(boxes()[0].text.endsWith("\r\nHP34401 measurement failed.\r\n" + VisaErr::timeoutText()))
        << boxes()[0].text.toStdString();
    EXPECT_TRUE(zad->stepText(3, 2).startsWith(QStringLiteral("      Error - "))) << zad->stepText(3, 2).toStdString();
    EXPECT_EQ(zad->stepPicture(3, 2), QStringLiteral("FAIL"));
    EXPECT_TRUE(zad->cmdStart->isEnabled());
    EXPECT_TRUE(zad->mFrmHp34401()->mConnected()) << "the link is still there";
}

// With a time-out of two minutes, the console's Cancel, pressed while the
// silent multimeter is awaited in the real step 3, ends the wait, the step
// and the run at once; nothing more is asked of the meter, and the step
// ends Cancelled as at any other moment of a Cancel.
TEST_F(ZadMeterStep3Test, TheConsolesCancelEndsALongWaitForASilentMultimeterInTheRealStep3)
{
    zad->mFrmHp34401()->controller().hpVISA.setTimeout(120000);
    silentFromFetch = 3;
    WaitWatch cancel;
    cancel.waiting = [this] { return zad->mFrmHp34401()->exchangeWait()->waiting(); };
    cancel.stopWhen = [this] { return fetches >= 3; };
    cancel.stop = [this] { QTest::mouseClick(zad->cmdCancel, Qt::LeftButton); };
    cancel.run([&] {
        click(zad->cmdStart);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !zad->running(); }, 200000));
    });
    settle();
    EXPECT_TRUE(cancel.stopped);
    EXPECT_TRUE(cancel.endedAfterStopWithin(30));
    EXPECT_EQ(fetches, 3);
    // The operator's stop, not a failure: no box, the row Cancelled.
    EXPECT_TRUE(boxes().empty()) << boxes().front().text.toStdString();
    EXPECT_TRUE(zad->stepText(3, 2).startsWith(QStringLiteral("      Cancelled - "))) << zad->stepText(3, 2).toStdString();
    EXPECT_TRUE(zad->cmdStart->isEnabled());
}
