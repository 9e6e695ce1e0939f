// The run toolbar of the test sequence window as the user works it, with
// the Studio connected to a demo controller or to a controller on a
// loopback socket: the buttons follow the run state and the selection, a
// run the checks refuse changes nothing but shows why, and STOP switches
// the controller's output off, also with no run going and also when the
// controller has stopped answering.
#include "../../studio/tests/StudioLoopback.h"
#include "../../test-editor/tests/TestSequenceStudioTest.h"

#include "RunWindow.h"
#include "SequenceReport.h"
#include "TestSteps.h"
#include "WaitWatch.h"
#include "clsKiv.h"
#include "frmConnectSettings.h"
#include "frmReport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <atomic>

namespace {

class RunToolbar : public TestSequenceStudioTest {
protected:
    RunToolbar() : TestSequenceStudioTest("RunToolbar") {}
    void SetUp() override
    {
        TestSequenceStudioTest::SetUp();
        RegisterTestRuns();
        RegisterReportWindow();
    }
    void TearDown() override
    {
        silent = false;
        TestSequenceStudioTest::TearDown();
        server.reset();
        frmConnectSettings::forceTimeout(std::nullopt);
        SetSequenceRunFactory({});
        SetSequenceReportFactory({});
    }
    static QAction* button(frmTestSequence* w, const char* key) { return w->runButton(QString::fromLatin1(key)); }
    // A click on a run button, as the user makes it.
    static void press(frmTestSequence* w, const char* key)
    {
        QWidget* b = w->tlbRun->widgetForAction(button(w, key));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
    }
    static QString report(frmTestSequence* w)
    {
        return w->mFrmReport ? w->mFrmReport->appender().document()->toPlainText() : QString();
    }
    // The window on a sequence of these steps, opened from its file.
    frmTestSequence* openOn(const QList<TestStepRecord>& steps,
                            const std::function<void(TestSequenceDocument&)>& edit = {})
    {
        const QString path = writeSequence(QStringLiteral("Runs.tsq"), steps, edit);
        frmTestSequence* w = windowOnDemo();
        if (w)
            openFile(w, path);
        return w;
    }
    QString outputHeld()
    {
        clsKiv* kiv = studio->mFrmKiv->lenderKiv();
        kiv->Wr(QStringLiteral(":OUTP?"));
        return kiv->Rd().trimmed();
    }

    void refusedStart(const std::function<void(TestSequenceDocument&)>& edit, const QString& message, int tab);

    // A controller on a loopback socket that serves the KIV-7 demo until it
    // is told to go silent.
    std::unique_ptr<LoopbackScpiServer> server;
    SimController sim;
    std::mutex simMutex;
    std::atomic<bool> silent{false};
};

TestStepRecord timer()
{
    return TestSteps::plainStep(TestStepType::Timer, QStringLiteral("Wait"), QStringLiteral("00:00:01"));
}

TEST_F(RunToolbar, ButtonsFollowTheSelectionAndAStartRunsToItsEnd)
{
    frmTestSequence* w = openOn({timer(), timer(), timer()});
    ASSERT_TRUE(w);
    w->show();
    settle();
    EXPECT_TRUE(button(w, "START")->isEnabled());
    EXPECT_TRUE(button(w, "STOP")->isEnabled());
    EXPECT_TRUE(button(w, "REPORT")->isEnabled());
    EXPECT_FALSE(button(w, "SHOW")->isEnabled());
    selectStep(w, 1);
    for (const char* key : {"RESUME", "STEP", "NEXT"})
        EXPECT_TRUE(button(w, key)->isEnabled()) << key;
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Idle"));

    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 5000));
    EXPECT_EQ(done[0][0].toInt(), 4);
    EXPECT_EQ(done[0][1].toString(), QString());
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Done"));
    EXPECT_EQ(w->document().mRunState, 4);
    EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox")).empty());
    // The fresh report starts with the sequence's header.
    const QString text = report(w);
    EXPECT_TRUE(text.contains(QStringLiteral(" Test Sequence [Runs]"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Objective:"))) << qPrintable(text);
    EXPECT_TRUE(button(w, "START")->isEnabled());
    QTest::qWait(300);
    EXPECT_EQ(done.count(), 1);
}

// START on a sequence the checks refuse: the box says why (and the tab
// `tab` shows, -1: the tab stays), the report keeps what it held and no
// run starts.
void RunToolbar::refusedStart(const std::function<void(TestSequenceDocument&)>& edit, const QString& message, int tab)
{
    frmTestSequence* w = openOn({timer(), timer()}, edit);
    ASSERT_TRUE(w);
    w->show();
    settle();
    w->mFrmReport->appender().AppendText(QStringLiteral("Earlier run\r\n"), 10, true);
    const QString before = report(w);
    const int shown = w->tabGroup->currentIndex();
    dialogs.clear();
    press(w, "START");
    const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Unable to Run Test Step(s)"));
    EXPECT_EQ(boxes[0].text, message);
    EXPECT_EQ(w->tabGroup->currentIndex(), tab < 0 ? shown : tab);
    QTest::qWait(300);
    EXPECT_EQ(w->document().mRunState, 0);
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Idle"));
    EXPECT_EQ(report(w), before);
}

TEST_F(RunToolbar, AStartWithAMissingTemplateIsRefused)
{
    refusedStart([](TestSequenceDocument& d) { d.mInfo.ReportTemplate = QStringLiteral("No Such Template"); },
                 QStringLiteral("The report template specified in the Preferences panel is missing or invalid."), 1);
}

TEST_F(RunToolbar, AStartWithAStepTheSourceCannotTakeIsRefused)
{
    TestStepRecord tooHigh = TestSteps::steadyState(0, 1);
    tooHigh.Volt = {"900", "0", "0"};
    refusedStart([tooHigh](TestSequenceDocument& d) { d.mSteps.insert(1, tooHigh); },
                 QStringLiteral("One or more test steps contain invalid or unsupported values for your power "
                                "source. The \"Value\" column in the table for these steps is highlighted in red."),
                 -1);
}

TEST_F(RunToolbar, StopWithNoRunSwitchesTheDemoOutputOff)
{
    frmTestSequence* w = openOn({timer()});
    ASSERT_TRUE(w);
    w->show();
    settle();
    ASSERT_TRUE(studio->engine().SetOutput(true));
    ASSERT_EQ(outputHeld(), QStringLiteral("1"));
    press(w, "STOP");
    EXPECT_EQ(outputHeld(), QStringLiteral("0"));
    EXPECT_FALSE(studio->engine().frontPanel().output());
    EXPECT_EQ(w->document().mRunState, 0);
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Idle"));
    // Pressed again with the output already off, it sends nothing new and
    // the output stays off.
    press(w, "STOP");
    EXPECT_EQ(outputHeld(), QStringLiteral("0"));
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    std::atomic<int> paints{0};
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(RunToolbar, StopOnASilentControllerEndsWithinItsTimeoutAndTheWindowRepaints)
{
    constexpr int kTimeout = 1500;
    server = serveDemo(sim, kTimeout, [this](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        if (silent)
            return a;
        std::lock_guard lock(simMutex);
        sim.send(QString::fromLatin1(line).trimmed());
        if (sim.replyPending())
            a.reply = LoopbackScpiServer::replyLine(sim.readReply());
        return a;
    });
    storeSimulation("KIV-7");
    studio = open();
    ASSERT_TRUE(studio);
    connectOver(studio, *server);
    ASSERT_TRUE(studio->mFrmKiv->sessionConnected());
    frmTestSequence* w = newSequenceWindow();
    ASSERT_TRUE(w);
    w->show();
    settle();
    ASSERT_TRUE(studio->engine().SetOutput(true));
    silent = true;

    PaintCounter counter;
    w->installEventFilter(&counter);
    WaitWatch watch;
    watch.waiting = [&] {
        w->update();
        return true;
    };
    watch.run([&] { press(w, "STOP"); });
    w->removeEventFilter(&counter);
    EXPECT_TRUE(watch.turnedWhileWaiting);
    EXPECT_GT(counter.paints.load(), 0);
    EXPECT_LE(watch.total, kTimeout + 5000);
    EXPECT_EQ(w->document().mRunState, 0);
    // The output off went out and met the silence.
    bool off = false;
    for (const QByteArray& line : server->lines())
        off = off || line.contains(":OUTP 0");
    EXPECT_TRUE(off);
    silent = false;
}

} // namespace
