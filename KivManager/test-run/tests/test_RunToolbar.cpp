// The run toolbar of the test sequence window as the user works it, with
// the Studio connected to a demo controller or to a controller on a
// loopback socket: the buttons follow the run state and the selection, a
// run the checks refuse changes nothing but shows why, and STOP switches
// the controller's output off, also with no run going and also when the
// controller has stopped answering.
#include "../../studio/tests/StudioLoopback.h"
#include "../../test-editor/tests/TestSequenceStudioTest.h"
#include "RunLibraries.h"
#include "RunWatch.h"

#include "AppInfo.h"
#include "MeterStepText.h"
#include "MeterViews.h"
#include "NumberText.h"
#include "RichText.h"
#include "SessionParts.h"
#include "frmKivMeter.h"
#include "Reachability.h"
#include "RunWindow.h"
#include "SequenceReport.h"
#include "TestSteps.h"
#include "Timing.h"
#include "ExchangeWait.h"
#include "VisaErrors.h"
#include "WaitWatch.h"
#include "WindowList.h"
#include "VisaSession.h"
#include "clsKiv.h"
#include "frmConnectSettings.h"
#include "frmReport.h"
#include "frmMDI.h"
#include "frmUserPrompt.h"
#include "ShownControls.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

class RunToolbar : public TestSequenceStudioTest {
protected:
    RunToolbar() : TestSequenceStudioTest("RunToolbar") {}
    void SetUp() override
    {
        TestSequenceStudioTest::SetUp();
        libraries.emplace();
    }
    void TearDown() override
    {
        silent = false;
        TestSequenceStudioTest::TearDown();
        main.reset();
        server.reset();
        frmConnectSettings::forceTimeout(std::nullopt);
        libraries.reset();
        SetTickSource({});
    }
    std::optional<RunLibraries> libraries;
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
    // The same, shown.
    frmTestSequence* shownOn(const QList<TestStepRecord>& steps,
                             const std::function<void(TestSequenceDocument&)>& edit = {})
    {
        frmTestSequence* w = openOn(steps, edit);
        if (w) {
            w->show();
            settle();
        }
        return w;
    }
    // The window on a controller on a loopback socket that serves the
    // KIV-7 demo until `silent` is set, opened on these steps (none: a new
    // sequence).
    frmTestSequence* windowOnLoopback(int timeoutMs, const QList<TestStepRecord>& steps = {})
    {
        // Written before the window holds its own scratch sequence.
        const QString path = steps.isEmpty() ? QString() : writeSequence(QStringLiteral("Runs.tsq"), steps, {});
        // The connect talks to an answering controller, which a loaded
        // machine may keep past a short time-out: it gets a long one, and
        // the link the short one once connected.
        server = serveDemo(sim, std::max(timeoutMs, 15000), [this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (silent) {
                if (line.trimmed().endsWith('?')) {
                    std::lock_guard lock(simMutex);
                    unansweredQueries.append(QString::fromLatin1(line.trimmed()));
                }
                return a;
            }
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line).trimmed());
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            return a;
        });
        storeSimulation("KIV-7");
        studio = open();
        if (!studio)
            return nullptr;
        connectOver(studio, *server);
        if (!studio->engine().connected())
            return nullptr;
        studio->engine().reader()->mKiv()->visa->setTimeout(timeoutMs);
        frmTestSequence* w = newSequenceWindow();
        if (w && !path.isEmpty())
            openFile(w, path);
        return w;
    }
    // The codes of the steps' results.
    static QList<int> codes(frmTestSequence* w)
    {
        QList<int> c;
        for (const TestStepRecord& s : w->document().mSteps)
            c << s.Result.Code;
        return c;
    }
    static std::function<bool()> showsState(frmTestSequence* w, const QString& text)
    {
        return [w, text] { return w->lbl[20]->text() == text; };
    }
    QString outputHeld()
    {
        clsKiv* kiv = studio->engine().reader()->mKiv();
        kiv->Wr(QStringLiteral(":OUTP?"));
        return kiv->Rd().trimmed();
    }

    void refusedStart(const std::function<void(TestSequenceDocument&)>& edit, const QString& message, int tab);
    void closeDuringARun(const std::function<void(frmTestSequence*)>& close);

    // A controller on a loopback socket that serves the KIV-7 demo until it
    // is told to go silent.
    // The program's main window, for the tests whose windows open in it.
    std::unique_ptr<frmMDI> main;
    std::unique_ptr<LoopbackScpiServer> server;
    SimController sim;
    std::mutex simMutex;
    std::atomic<bool> silent{false};
    // Queries the controller got while silent: each costs the program a
    // time-out.
    QStringList unansweredQueries; // guarded by simMutex
};

using TestSteps::timer;

// Runs the user's action under the watch, the window asked to repaint all
// the while; the paints the window got.
int paintsWhile(frmTestSequence* w, WaitWatch& watch, const std::function<void()>& action)
{
    PaintCounter counter;
    w->installEventFilter(&counter);
    watch.waiting = [&] {
        w->update();
        return true;
    };
    watch.run(action);
    w->removeEventFilter(&counter);
    return counter.paints.load();
}

TEST_F(RunToolbar, ButtonsFollowTheSelectionAndAStartRunsToItsEnd)
{
    frmTestSequence* w = shownOn({timer(), timer(), timer()});
    ASSERT_TRUE(w);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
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

// Clear Results in the step menu clears the results of the selected steps
// only: their pictures, codes and result panels; the others keep theirs.
TEST_F(RunToolbar, ClearResultsClearsTheSelectedStepsOnly)
{
    frmTestSequence* w = shownOn({timer(), timer(), timer(), timer(), timer()});
    ASSERT_TRUE(w);
    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
    ASSERT_EQ(codes(w), QList<int>({4, 4, 4, 4, 4}));
    // Rows 2 to 4 selected with the mouse, the third row's result shown.
    const auto clickRow = [w](int row, int col, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, mods,
                          w->gridSteps->visualRect(w->stepModel->index(row, col)).center());
        settle();
    };
    clickRow(2, 4);
    EXPECT_EQ(w->tabGroup->currentIndex(), 3);
    EXPECT_TRUE(w->lbl[0]->text().startsWith(QStringLiteral("Step 3 - "))) << qPrintable(w->lbl[0]->text());
    EXPECT_TRUE(w->lbl[0]->text().contains(QStringLiteral("Passed"))) << qPrintable(w->lbl[0]->text());
    clickRow(1, 1);
    clickRow(3, 1, Qt::ShiftModifier);
    ASSERT_EQ(w->selectedRows(), std::make_pair(2, 4));

    TestSequenceUi::pickInNextMenu({"Clear Results"});
    TestSequenceUi::rightClickStep(*w, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return codes(w) == QList<int>({4, 0, 0, 0, 4}); }, 5000)) << codes(w).size();
    for (int r = 0; r < 5; ++r) {
        const bool kept = r == 0 || r == 4;
        EXPECT_EQ(w->stepModel->index(r, 4).data(Qt::DecorationRole).isNull(), !kept) << r;
        EXPECT_EQ(w->document().mSteps[r].Result.Title.isEmpty(), !kept) << r;
    }
    EXPECT_EQ(w->selectedRows(), std::make_pair(2, 4)) << "the selection stays";
    EXPECT_FALSE(w->document().IsSequenceChanged()) << "results are not part of the file";
    // The result panel that was showing (the first selected step's) follows.
    EXPECT_EQ(w->tabGroup->currentIndex(), 3);
    EXPECT_EQ(w->lbl[0]->text(), QStringLiteral("Step 2 - No Results"));
    // The panels show what is left.
    clickRow(2, 4);
    EXPECT_EQ(w->lbl[0]->text(), QStringLiteral("Step 3 - No Results"));
    EXPECT_TRUE(w->rtf[4]->toPlainText().isEmpty());
    clickRow(4, 4);
    EXPECT_TRUE(w->lbl[0]->text().startsWith(QStringLiteral("Step 5 - "))) << qPrintable(w->lbl[0]->text());
    EXPECT_TRUE(w->lbl[0]->text().contains(QStringLiteral("Passed"))) << qPrintable(w->lbl[0]->text());
}

// START on a sequence the checks refuse: the box says why (and the tab
// `tab` shows, -1: the tab stays), the report keeps what it held and no
// run starts.
void RunToolbar::refusedStart(const std::function<void(TestSequenceDocument&)>& edit, const QString& message, int tab)
{
    frmTestSequence* w = shownOn({timer(), timer()}, edit);
    ASSERT_TRUE(w);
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
    frmTestSequence* w = shownOn({timer()});
    ASSERT_TRUE(w);
    ASSERT_TRUE(studio->engine().SetOutput(true));
    ASSERT_EQ(outputHeld(), QStringLiteral("1"));
    press(w, "STOP");
    EXPECT_EQ(outputHeld(), QStringLiteral("0"));
    EXPECT_FALSE(studio->engine().frontPanel().output());
    EXPECT_EQ(w->document().mRunState, 0);
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Idle"));
    // The output switched on at the source itself, behind the program's
    // back: the key still shows it off, and STOP switches it off all the same.
    clsKiv* kiv = studio->engine().reader()->mKiv();
    kiv->Wr(QStringLiteral(":OUTP 1"));
    ASSERT_EQ(outputHeld(), QStringLiteral("1"));
    ASSERT_FALSE(studio->engine().frontPanel().output());
    press(w, "STOP");
    EXPECT_EQ(outputHeld(), QStringLiteral("0"));
    EXPECT_FALSE(studio->engine().frontPanel().output());
}

TEST_F(RunToolbar, StopOnASilentControllerEndsWithinItsTimeoutAndTheWindowRepaints)
{
    constexpr int kTimeout = 1500;
    frmTestSequence* w = windowOnLoopback(kTimeout);
    ASSERT_TRUE(w);
    w->show();
    settle();
    ASSERT_TRUE(studio->engine().SetOutput(true));
    silent = true;

    WaitWatch watch;
    EXPECT_GT(paintsWhile(w, watch, [&] { press(w, "STOP"); }), 0);
    EXPECT_TRUE(watch.turnedWhileWaiting);
    EXPECT_TRUE(watch.endedWithin(kTimeout / 1000.0 + 5)) << watch.total << " ms";
    EXPECT_EQ(w->document().mRunState, 0);
    // The output off went out and met the silence.
    bool off = false;
    for (const QByteArray& line : server->lines())
        off = off || line.contains(":OUTP 0");
    EXPECT_TRUE(off);
    silent = false;
}

TEST_F(RunToolbar, FiveTimerStepsRunWhileTheWindowRepaintsAndStopInTheThirdSwitchesTheOutputOff)
{
    frmTestSequence* w = shownOn({timer(1), timer(1), timer(1), timer(1), timer(1)});
    ASSERT_TRUE(w);
    ASSERT_TRUE(studio->engine().SetOutput(true));
    PaintCounter figures;
    w->lbl[18]->installEventFilter(&figures);
    QSignalSpy done(w, &frmTestSequence::Done);
    QSignalSpy elapsed(w, &frmTestSequence::Elapsed);
    // While a step runs its figures move, the stop shows and the buttons
    // that start a run are off.
    RunButtons shown;
    QString result;
    QList<int> before;
    int paints = 0;
    QStringList header;
    ActWhen first(showsState(w, QStringLiteral("Running Step 1...")), [&] {
        shown = RunButtons{button(w, "START")->isEnabled(), false, false, false, button(w, "SHOW")->isEnabled()};
        result = w->stepModel->index(0, 4).data().toString();
        // A click below the steps during the run leaves the header and the
        // figures to the run.
        header << w->lbl[0]->text() << w->lbl[12]->text();
        QWidget* rows = w->gridSteps->viewport();
        QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(10, rows->height() - 3));
        header << w->lbl[0]->text() << w->lbl[12]->text();
    });
    ActWhen third(showsState(w, QStringLiteral("Running Step 3...")), [&] {
        before = codes(w);
        paints = figures.paints.load();
        press(w, "STOP");
    });
    press(w, "START");
    ASSERT_TRUE(first.acted());
    EXPECT_EQ(shown, (RunButtons{false, false, false, false, true}));
    EXPECT_EQ(result, QStringLiteral("Running..."));
    ASSERT_EQ(header.size(), 4);
    EXPECT_EQ(header[1], QStringLiteral("1 of 5:"));
    EXPECT_EQ(header.mid(2), header.mid(0, 2));
    ASSERT_TRUE(third.acted());
    EXPECT_GT(paints, 0);
    EXPECT_EQ(before.mid(0, 2), (QList<int>{4, 4}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 10000));
    w->lbl[18]->removeEventFilter(&figures);
    EXPECT_EQ(done[0][0].toInt(), 3);
    EXPECT_EQ(codes(w), (QList<int>{4, 4, 3, 0, 0}));
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(w->stepModel->index(2, 4).data().toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(outputHeld(), QStringLiteral("0"));
    // The run's seconds rose through two whole steps.
    ASSERT_FALSE(elapsed.isEmpty());
    QList<double> seconds;
    for (const QList<QVariant>& e : elapsed)
        seconds << e[0].toDouble();
    EXPECT_TRUE(std::is_sorted(seconds.begin(), seconds.end()));
    EXPECT_GE(seconds.last(), 2.0);
    EXPECT_TRUE(button(w, "START")->isEnabled());
    const QString text = report(w);
    EXPECT_EQ(text.count(QStringLiteral("Passed - ")), 2) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("Stopped - ")), 1) << qPrintable(text);
}

TEST_F(RunToolbar, StopDuringARunOnASilentControllerEndsTheRunWithinItsTimeout)
{
    constexpr int kTimeout = 1500;
    frmTestSequence* w = windowOnLoopback(kTimeout, {timer(20), timer(1)});
    ASSERT_TRUE(w);
    w->show();
    settle();
    ASSERT_TRUE(studio->engine().SetOutput(true));
    QSignalSpy done(w, &frmTestSequence::Done);
    // The controller falls silent during the step, and the user presses
    // STOP: the press costs one time-out while the window keeps painting,
    // and the run ends as stopped soon after.
    WaitWatch watch;
    int paints = 0;
    ActWhen stopInFirst(showsState(w, QStringLiteral("Running Step 1...")), [&] {
        silent = true;
        paints = paintsWhile(w, watch, [&] { press(w, "STOP"); });
    });
    press(w, "START");
    ASSERT_TRUE(stopInFirst.acted());
    // The step alone would run 20 s: the run ends long before. The press
    // met the silence once, with the output off; past that time-out only
    // the link's markers to get back in step follow, nothing of the run's.
    QStringList queriesToEnd;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::lock_guard lock(simMutex);
        queriesToEnd = unansweredQueries;
        return done.count() == 1;
    }, kTimeout + 10000));
    EXPECT_EQ(done[0][0].toInt(), 3);
    EXPECT_TRUE(watch.turnedWhileWaiting);
    EXPECT_GT(paints, 0);
    ASSERT_FALSE(queriesToEnd.isEmpty());
    EXPECT_EQ(queriesToEnd.front(), QStringLiteral(":OUTP 0;*STB?"));
    EXPECT_EQ(queriesToEnd.count(QStringLiteral("*OPC?")), queriesToEnd.size() - 1) << queriesToEnd.join(u' ').toStdString();
    EXPECT_EQ(codes(w), (QList<int>{3, 0}));
    silent = false;
}

// A click on the close box in the title bar of the window's frame.
void clickCloseBox(QWidget* frame)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(frame);
    ASSERT_TRUE(sub);
    ASSERT_FALSE(sub->isMaximized());
    // The title bar as the frame lays it out: inside its border.
    QStyleOptionTitleBar bar;
    bar.initFrom(sub);
    bar.titleBarState = int(sub->windowState());
    bar.titleBarFlags = sub->windowFlags();
    bar.subControls = QStyle::SC_All;
    bar.state |= QStyle::State_Active;
    const int border = 4;
    bar.rect = QRect(border, border, sub->width() - 2 * border,
                     sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, sub) - border);
    const QRect box = sub->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarCloseButton, sub);
    ASSERT_TRUE(box.isValid());
    // The pointer comes onto the box, then clicks. The move goes straight
    // to the frame: QTest::mouseMove turns the event loop itself, and a
    // step shot pending at that moment would run its whole step inside the
    // move, the click landing only after it, which no user's click does.
    QMouseEvent move(QEvent::MouseMove, box.center(), sub->mapToGlobal(box.center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier, QPointingDevice::primaryPointingDevice());
    QApplication::sendEvent(sub, &move);
    QTest::mouseClick(sub, Qt::LeftButton, {}, box.center());
}

// The user closes the window by `close` while the first step of a run
// runs, in the program's main window.
void RunToolbar::closeDuringARun(const std::function<void(frmTestSequence*)>& close)
{
    // The windows open in the program's main window, as the program shows them.
    main = std::make_unique<frmMDI>();
    main->MDIForm_Load(StartupKeys{false, true});
    main->show();
    frmTestSequence* w = openOn({timer(2), timer(1)});
    ASSERT_TRUE(w);
    ASSERT_EQ(w->window(), main.get());
    WindowRegistry::activate(w);
    settle();
    QPointer<frmTestSequence> window = w;
    const auto notices = [this] {
        std::vector<ScriptedDialogService::Prompt> found;
        for (const auto& p : dialogs.prompts(QStringLiteral("msgbox")))
            if (p.title == QStringLiteral("Test in Progress"))
                found.push_back(p);
        return found;
    };
    dialogs.clear();
    QSignalSpy done(w, &frmTestSequence::Done);
    // The user closes the window while the first step runs: the notice
    // comes during that step, not after it, and the run goes on.
    QString shownAtNotice;
    ActWhen closing(showsState(w, QStringLiteral("Running Step 1...")), [&] { close(w); });
    ActWhen noticed([&] { return !notices().empty(); }, [&] { shownAtNotice = w->lbl[20]->text(); });
    press(w, "START");
    ASSERT_TRUE(closing.acted());
    ASSERT_TRUE(noticed.acted());
    EXPECT_EQ(shownAtNotice, QStringLiteral("Running Step 1..."));
    const auto shown = notices();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Press the Stop icon in the Run toolbar to stop the test."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
    EXPECT_EQ(done[0][0].toInt(), 4);
    EXPECT_EQ(codes(w), (QList<int>{4, 4}));
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Done"));
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(IsWindowShown(w));
}

TEST_F(RunToolbar, ClosingTheWindowByCtrlF4DuringARunShowsTheNoticeAndTheRunGoesOnToDone)
{
    closeDuringARun([](frmTestSequence* w) {
        w->gridSteps->setFocus();
        QTest::keyClick(w->gridSteps, Qt::Key_F4, Qt::ControlModifier);
    });
}

TEST_F(RunToolbar, ClosingTheWindowByItsCloseBoxDuringARunShowsTheNoticeAndTheRunGoesOnToDone)
{
    closeDuringARun([](frmTestSequence* w) { clickCloseBox(WindowRegistry::frameOf(w)); });
}

// Control steps on the demo: the items reach the source; a value its item
// refuses fails the step with the reason and sends nothing.
TEST_F(RunToolbar, AControlStepSetsTheSourceAndARefusedValueSendsNothing)
{
    const auto control = [](const char* items) {
        return TestSteps::plainStep(TestStepType::Control, QStringLiteral("Control"), QString::fromLatin1(items));
    };
    frmTestSequence* w = openOn({control("Output Enable,On,Beep,2"), control("Output Enable,Off,Transition Time,1;*RST")});
    ASSERT_TRUE(w);
    w->show();
    settle();
    ASSERT_EQ(outputHeld(), QStringLiteral("0"));
    QSignalSpy done(w, &frmTestSequence::Done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(w, "START")->isEnabled(); }, 10000));
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
    // The first step switched the output on; the second failed before
    // anything went out, so the output stays on.
    EXPECT_EQ(done[0][0].toInt(), ResultCode::Failed);
    EXPECT_EQ(codes(w), (QList<int>{ResultCode::Done, ResultCode::Failed}));
    EXPECT_TRUE(w->document().mSteps[1].Result.Rtf.contains(QStringLiteral("Transition Time needs a number")))
        << w->document().mSteps[1].Result.Rtf.toStdString();
    EXPECT_EQ(outputHeld(), QStringLiteral("1"));
}

TEST_F(RunToolbar, AWindowThatGoesAwayDuringAStepEndsItsRunAndTheOutputGoesOff)
{
    frmTestSequence* w = shownOn({timer(20), timer(1)});
    ASSERT_TRUE(w);
    ASSERT_TRUE(studio->engine().SetOutput(true));
    // The window goes (as when the Studio takes its windows down) while
    // the first step waits: the wait ends without touching it, and the
    // output goes off.
    QPointer<frmTestSequence> window = w;
    ActWhen dropping(showsState(w, QStringLiteral("Running Step 1...")), [&] { delete WindowRegistry::frameOf(w); });
    press(w, "START");
    ASSERT_TRUE(dropping.acted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull() && outputHeld() == QStringLiteral("0"); }, 20000));
    EXPECT_FALSE(studio->engine().frontPanel().output());
}

TEST_F(RunToolbar, EveryRunButtonShowsAtEachSizeAndTheKeyboardReachesStop)
{
    frmTestSequence* w = openOn({timer(), timer()});
    ASSERT_TRUE(w);
    QWidget* top = w->window();
    top->show();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    const QSize normal = top->size();
    const char* keys[] = {"START", "RESUME", "STEP", "NEXT", "SHOW", "STOP", "REPORT"};
    for (const char* size : {"default", "maximised", "minimum"}) {
        SCOPED_TRACE(size);
        showAtSize(top, size, normal);
        for (const char* key : keys) {
            SCOPED_TRACE(key);
            QWidget* b = w->tlbRun->widgetForAction(button(w, key));
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->isVisible());
            const QPoint centre = b->mapTo(top, b->rect().center());
            EXPECT_TRUE(top->rect().contains(QRect(b->mapTo(top, QPoint(0, 0)), b->size())));
            EXPECT_EQ(top->childAt(centre), b);
        }
        QStringList problems;
        for (const QString& line : Reachability::problems(top))
            if (line.contains(QStringLiteral("[QToolButton]")))
                problems << line;
        EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(u'\n'));
    }
    top->showNormal();
    settle();
    // Tab goes from Start along the run buttons to Stop; Space presses it.
    ASSERT_TRUE(studio->engine().SetOutput(true));
    QWidget* start = w->tlbRun->widgetForAction(button(w, "START"));
    QWidget* stop = w->tlbRun->widgetForAction(button(w, "STOP"));
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 8 && QApplication::focusWidget() != stop; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), stop);
    QTest::keyClick(stop, Qt::Key_Space);
    settle();
    EXPECT_EQ(outputHeld(), QStringLiteral("0"));
}

TEST_F(RunToolbar, AClickOnTheUserInputNoteShowsTheReport)
{
    frmTestSequence* w = shownOn({TestSteps::plainStep(TestStepType::UserInput, QStringLiteral("Ask"),
                                                       QStringLiteral("Preamble\r\nName...,0,Bob,"))});
    ASSERT_TRUE(w);
    selectStep(w, 0);
    ASSERT_TRUE(w->img[1]->isVisible());
    QWidget* report = w->mFrmReport->window();
    EXPECT_FALSE(IsWindowShown(report));
    QTest::mouseClick(w->img[1], Qt::LeftButton);
    settle();
    EXPECT_TRUE(IsWindowShown(report));
}

TEST_F(RunToolbar, ARunStartedOnTheToolbarIsASessionNamedByTheTickCount)
{
    // A tick count that has run for weeks, far from the clock's date.
    QElapsedTimer since;
    since.start();
    SetTickSource([&since] { return std::uint32_t(2000000000u + since.elapsed()); });
    frmTestSequence* w = shownOn({timer()});
    ASSERT_TRUE(w);
    const qint64 before = qint64(std::llround(TimerSeconds() * 1000.0));
    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    const qint64 after = qint64(std::llround(TimerSeconds() * 1000.0));
    EXPECT_TRUE(before <= w->mSessionID && w->mSessionID <= after) << w->mSessionID;
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
    // A start from the test plan's toolbar keeps the session the plan set;
    // the first run's report is not saved.
    dialogs.answerMsgBox(vbNo);
    w->mSessionID = 77;
    w->ToolbarRun(QStringLiteral("START"));
    EXPECT_EQ(w->mSessionID, 77);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, 20000));
}

TEST_F(RunToolbar, StopClosesTheOperatorPrompt)
{
    frmTestSequence* w = shownOn({timer()});
    ASSERT_TRUE(w);
    auto* runs = dynamic_cast<RunWindow*>(w->mRun.get());
    ASSERT_TRUE(runs);
    RunPrompt* prompt = runs->prompt();
    ASSERT_TRUE(prompt);
    auto* window = qobject_cast<frmUserPrompt*>(prompt->window());
    ASSERT_TRUE(window);
    window->ShowPrompt(QStringLiteral("Step 1 - User Prompt [Runs]"), frmUserPrompt::Prompt, QString());
    settle();
    ASSERT_TRUE(prompt->isShown());
    press(w, "STOP");
    EXPECT_FALSE(prompt->isShown());
}

// The lines of a report's "Info:" block: the heading, seven lines and the
// optional eighth (the output impedance and the current protection).
QStringList infoBlock(const QString& report)
{
    QStringList lines = report.split(u'\n');
    const qsizetype at = lines.indexOf(QStringLiteral("Info:"));
    if (at < 0)
        return {};
    lines = lines.mid(at, 9);
    if (lines.size() == 9 && !lines[8].startsWith(QStringLiteral("\tProgZo: "))
        && !lines[8].startsWith(QStringLiteral("\tCurrent Protect: ")))
        lines.removeLast();
    return lines;
}

QString programVersion()
{
    return QStringLiteral("%1.%2.%3").arg(AppInfo::versionMajor()).arg(AppInfo::versionMinor()).arg(
        AppInfo::versionRevision());
}

// Runs the sequence from its start to its end with START.
void runToEnd(frmTestSequence* w)
{
    QSignalSpy done(w, &frmTestSequence::Done);
    QWidget* start = w->tlbRun->widgetForAction(w->runButton(QStringLiteral("START")));
    ASSERT_TRUE(start);
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
}

// A run's report describes the source it ran on as the Studio's session
// window shows it: its identity as the controller gives it, and the
// hardware configuration of the session's Setup page.
TEST_F(RunToolbar, TheReportsInfoBlockDescribesTheConnectedSourceAsItsSessionWindowShowsIt)
{
    frmTestSequence* w = shownOn({timer()});
    ASSERT_TRUE(w);
    frmViewEdit* s = studio->mFrmKiv;
    clsKiv* kiv = s->lenderKiv();
    kiv->Wr(QStringLiteral("*IDN?"));
    const QString idn = kiv->Rd().trimmed();
    ASSERT_TRUE(idn.contains(QStringLiteral("KIV-74"))) << qPrintable(idn);
    // The session window shows a real configuration, not empty fields (its
    // Setup page's fields, by their names).
    for (const char* name : {"num5", "num6", "num11", "num12", "num13"}) {
        const QLineEdit* field = s->findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_NE(field, nullptr) << name;
        ASSERT_FALSE(field->text().isEmpty()) << name;
    }
    for (const char* name : {"cbo4", "cbo5", "cbo6"}) {
        const QComboBox* list = s->findChild<QComboBox*>(QLatin1String(name));
        ASSERT_NE(list, nullptr) << name;
        ASSERT_FALSE(list->currentText().isEmpty()) << name;
    }
    for (const char* name : {"ckb0", "ckb1", "ckb3"})
        ASSERT_NE(s->findChild<QCheckBox*>(QLatin1String(name)), nullptr) << name;
    ASSERT_FALSE(s->sessionRsrcName().isEmpty());
    ASSERT_FALSE(s->mSerialNum.isEmpty());
    ASSERT_TRUE(s->mHasProgZo || s->mHasCurrProt);

    runToEnd(w);
    // What the fields show once the run has ended.
    const auto now = [s](const char* name) {
        const QString n = QLatin1String(name);
        if (const auto* field = s->findChild<QLineEdit*>(n))
            return field->text();
        if (const auto* list = s->findChild<QComboBox*>(n))
            return list->currentText();
        const auto* box = s->findChild<QCheckBox*>(n);
        return box->checkState() != Qt::Unchecked ? QStringLiteral("On") : QStringLiteral("Off");
    };
    QStringList expected = {
        QStringLiteral("Info:"),
        QStringLiteral("\tKiv Manager Version: ") + programVersion() + QStringLiteral("\tIDN: ") + idn,
        QStringLiteral("\tInterface: ") + s->sessionRsrcName(),
        QStringLiteral("\tSN: ") + s->mSerialNum + QStringLiteral("\tForms Supported: ") + s->mSupportedForms,
        QStringLiteral("\tXfmr Ratio: ") + now("num11") + QStringLiteral("\tAmps Volts Ratio: ") + now("num12"),
        QStringLiteral("\tCT Location: ") + now("cbo6") + QStringLiteral("\tAmplifiers: ") + now("num13"),
        QStringLiteral("\tRange: ") + now("cbo5") + QStringLiteral("\tSense: ") + now("cbo4"),
        QStringLiteral("\tTransition Time: ") + now("num6") + QStringLiteral(" Sec\t\tCSC: ") + now("ckb0"),
    };
    QString optional;
    if (s->mHasProgZo)
        optional += QStringLiteral("\tProgZo: ") + now("ckb1") + QStringLiteral(", ") + now("num5")
                    + QStringLiteral(" Ohms");
    if (s->mHasCurrProt)
        optional += QStringLiteral("\tCurrent Protect: ") + now("ckb3");
    expected << optional;
    EXPECT_EQ(infoBlock(report(w)), expected);
}

} // namespace

// VISA steps run from the window: a reply lands in the step's result; an
// instrument that never answers fails its step after the step's timeout,
// the window repainting and showing the wait meanwhile; STOP ends the wait
// at once and the run stops.
class VisaStepRuns : public RunToolbar {
protected:
    void SetUp() override
    {
        RunToolbar::SetUp();
        instrument = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (!quiet && line.trimmed() == "*IDN?")
                a.reply = "Loopback,Instrument,0,1.0\n";
            return a;
        });
    }
    void TearDown() override
    {
        instrument.reset();
        RunToolbar::TearDown();
    }
    TestStepRecord visaStep(const QString& command, int timeoutMs)
    {
        return TestSteps::plainStep(
            TestStepType::Visa, QStringLiteral("Instrument"),
            QStringLiteral("Interface,TCPIP,Host Address,127.0.0.1,LAN Device Name,%1::SOCKET,Timeout (msec),%2,"
                           "Command,%3,Response,Read")
                .arg(instrument->port())
                .arg(timeoutMs)
                .arg(command));
    }
    // The window on these steps, shown, with the run under way.
    frmTestSequence* startOn(const QList<TestStepRecord>& steps)
    {
        frmTestSequence* w = shownOn(steps);
        if (!w)
            return nullptr;
        if (!QTest::qWaitFor([&] { return button(w, "START")->isEnabled(); }, 10000))
            return nullptr;
        return w;
    }
    static ExchangeWait* waitOf(frmTestSequence* w)
    {
        return w->findChild<ExchangeWait*>(QStringLiteral("visaStepWait"), Qt::FindDirectChildrenOnly);
    }
    std::unique_ptr<LoopbackScpiServer> instrument;
    std::atomic<bool> quiet{false};
};

TEST_F(VisaStepRuns, TheRepliesLandInTheStepsResults)
{
    frmTestSequence* w = startOn({visaStep(QStringLiteral("*IDN?"), 5000), visaStep(QStringLiteral("*IDN?"), 5000)});
    ASSERT_TRUE(w);
    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
    EXPECT_EQ(done[0][0].toInt(), ResultCode::Done);
    EXPECT_EQ(codes(w), (QList<int>{ResultCode::Done, ResultCode::Done}));
    for (const TestStepRecord& s : w->document().mSteps)
        EXPECT_TRUE(s.Result.Rtf.contains(QStringLiteral("Loopback,Instrument,0,1.0"))) << s.Result.Rtf.toStdString();
    EXPECT_EQ(instrument->lines(), (QList<QByteArray>{"*IDN?", "*IDN?"}));
}

TEST_F(VisaStepRuns, AnInstrumentThatNeverAnswersFailsTheStepAfterItsTimeoutWhileTheWindowRepaints)
{
    quiet = true;
    frmTestSequence* w = startOn({visaStep(QStringLiteral("*IDN?"), 2000), timer(0)});
    ASSERT_TRUE(w);
    ExchangeWait* wait = waitOf(w);
    ASSERT_TRUE(wait);
    PaintCounter counter;
    QString shownWhileWaiting;
    QSignalSpy done(w, &frmTestSequence::Done);
    ActWhen waiting([&] { return wait->waiting() && wait->bar()->isVisible(); },
                    [&] {
                        shownWhileWaiting = wait->text()->text();
                        w->installEventFilter(&counter);
                        w->update();
                    });
    press(w, "START");
    ASSERT_TRUE(waiting.acted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 20000));
    w->removeEventFilter(&counter);
    EXPECT_TRUE(shownWhileWaiting.contains(QStringLiteral("*IDN?"))) << shownWhileWaiting.toStdString();
    // The window was painted while the step waited.
    EXPECT_NE(counter.paints.load(), 0);
    EXPECT_EQ(done[0][0].toInt(), ResultCode::Failed);
    EXPECT_EQ(codes(w), (QList<int>{ResultCode::Failed, ResultCode::None}));
    const QString result = w->document().mSteps[0].Result.Rtf;
    EXPECT_TRUE(result.contains(QStringLiteral("Update VISA failed"))) << result.toStdString();
    EXPECT_TRUE(result.contains(VisaErr::timeoutText())) << result.toStdString();
    EXPECT_FALSE(wait->waiting());
}

TEST_F(VisaStepRuns, StopEndsTheWaitForAnInstrumentAtOnce)
{
    quiet = true;
    // A timeout far longer than the wait below: only STOP can end it.
    frmTestSequence* w = startOn({visaStep(QStringLiteral("*IDN?"), 120000), timer(0)});
    ASSERT_TRUE(w);
    ExchangeWait* wait = waitOf(w);
    ASSERT_TRUE(wait);
    QSignalSpy done(w, &frmTestSequence::Done);
    ActWhen stopping([&] { return wait->waiting(); }, [&] { press(w, "STOP"); });
    press(w, "START");
    ASSERT_TRUE(stopping.acted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 30000));
    EXPECT_EQ(done[0][0].toInt(), ResultCode::Stop);
    EXPECT_EQ(codes(w), (QList<int>{ResultCode::Stop, ResultCode::None}));
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Stopped"));
    EXPECT_FALSE(wait->waiting());
    // The source's output went off with the stop.
    EXPECT_EQ(outputHeld(), QStringLiteral("0"));
}

// The status bar in its normal layout, and a click on an enabled panel
// acting in the session window (a disabled one does nothing).
TEST_F(RunToolbar, TheStatusBarsPanelClicksActInTheSessionWindow)
{
    frmTestSequence* w = shownOn({timer()});
    ASSERT_TRUE(w);
    // The normal layout: the indicators and the program, no progress.
    for (StatusPanel* p : w->staStatus->panels())
        EXPECT_EQ(p->isVisible(), p->key() != QLatin1String("PROGRESS") && p->key() != QLatin1String("STATUS"))
            << p->key().toStdString();
    frmViewEdit* session = studio->mFrmKiv;
    // A click on a disabled panel does nothing.
    StatusPanel* shutdown = w->staStatus->panel(QStringLiteral("SHUTDOWN"));
    ASSERT_FALSE(shutdown->panelEnabled());
    QTest::mouseClick(shutdown, Qt::LeftButton);
    settle();
    EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox")).empty());
    // CAPTURE brings the session window's Probe page.
    StatusPanel* capture = w->staStatus->panel(QStringLiteral("CAPTURE"));
    // (Capture switched on in the session window: the Studio passes its
    // panel on.)
    QCheckBox* captureBox = captioned<QCheckBox>(session, "Capture");
    ASSERT_NE(captureBox, nullptr);
    captureBox->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture->panelEnabled(); }, 5000));
    QTest::mouseClick(capture, Qt::LeftButton);
    const QTabBar* tabs = session->findChild<QTabBar*>(QStringLiteral("tabGroup"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabData(tabs->currentIndex()) == QStringLiteral("Probe"); }, 5000));
}

// Meter steps on the session's meter window: the Studio connected to a demo
// controller (or a loopback one), the meter window made as the program
// makes it.
class MeterRuns : public RunToolbar {
protected:
    void SetUp() override
    {
        RunToolbar::SetUp();
        MeterViews::install();
    }
    void TearDown() override
    {
        RunToolbar::TearDown();
        SessionParts::setMeterFactory(nullptr);
    }
    static TestStepRecord meterStep(const QString& text)
    {
        return TestSteps::plainStep(TestStepType::Meter, QStringLiteral("Meter"), text);
    }
    frmKivMeter* meter() const
    {
        SessionMeter* m = studio && studio->mFrmKiv ? studio->mFrmKiv->frmMeter() : nullptr;
        return m ? qobject_cast<frmKivMeter*>(m->window()) : nullptr;
    }
    // The step's result as the step list keeps it, as plain lines.
    static QStringList resultLines(frmTestSequence* w, int step)
    {
        QTextDocument doc;
        SetDocumentRtf(&doc, w->document().mSteps[step].Result.Rtf);
        return doc.toPlainText().split(u'\n');
    }
    // The step panel's result view.
    static QTextEdit* resultView(frmTestSequence* w) { return w->rtf.value(4); }
    // The cells of the first `lines` lines of a shown result that do not
    // start at their tab stop, laid out unwrapped in the view's font.
    static QStringList cellsOffTheirStops(const QTextEdit* view, int lines)
    {
        std::unique_ptr<QTextDocument> doc(view->document()->clone());
        doc->setTextWidth(-1);
        QStringList off;
        for (QTextBlock b = doc->begin(); b.isValid() && b.blockNumber() < lines; b = b.next()) {
            const QList<QTextOption::Tab> stops = b.blockFormat().tabPositions();
            const QString text = b.text();
            doc->documentLayout()->blockBoundingRect(b); // lays the line out
            QTextLayout* layout = b.layout();
            int cell = 0;
            for (int i = 0; i < text.size(); ++i) {
                if (text[i] != u'\t')
                    continue;
                const double x = layout->lineForTextPosition(i + 1).cursorToX(i + 1);
                const double stop = cell < stops.size() ? stops[cell].position : -1;
                if (std::abs(x - stop) > 0.5)
                    off << QStringLiteral("line %1 cell %2 \"%3\" at %4, its stop at %5")
                               .arg(b.blockNumber())
                               .arg(cell + 1)
                               .arg(text.mid(i + 1).section(u'\t', 0, 0))
                               .arg(x)
                               .arg(stop);
                ++cell;
            }
        }
        return off;
    }
    // Runs the sequence with START; its result code.
    static int runAll(frmTestSequence* w, int seconds)
    {
        QSignalSpy done(w, &frmTestSequence::Done);
        if (!QTest::qWaitFor([&] { return button(w, "START")->isEnabled(); }, 10000))
            return -1;
        press(w, "START");
        if (!QTest::qWaitFor([&] { return done.count() == 1; }, seconds * 1000))
            return -1;
        return done[0][0].toInt();
    }
};

TEST_F(MeterRuns, AVoltsAndAmpsStepLogsTheMetersReadingsLineByLineAsTheResultViewShowsThem)
{
    frmTestSequence* w = openOn({meterStep(meterText(0, QStringLiteral("Irms,Vrms"), QStringLiteral(","),
                                                     QStringLiteral("5,1,0,3")))});
    ASSERT_TRUE(w);
    ASSERT_EQ(studio->mKivForm, 3);
    w->show();
    settle();
    // The result tab shows the step while it runs.
    selectStep(w, 0);
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->tabGroup->currentIndex() == 3; }, 5000));
    QString shownWhileRunning;
    ActWhen watch([&] { return resultView(w)->toPlainText().count(u'\n') >= 3; },
                  [&] { shownWhileRunning = resultView(w)->toPlainText(); });
    EXPECT_EQ(runAll(w, 60), ResultCode::Done);
    ASSERT_TRUE(watch.acted(1000));
    EXPECT_TRUE(shownWhileRunning.startsWith(QStringLiteral("Date/Time\tElapsed\tIrms A\tIrms B\tIrms C\tVrms(L-N) A")))
        << shownWhileRunning.toStdString();

    const QStringList lines = resultLines(w, 0);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Date/Time\tElapsed\tIrms A\tIrms B\tIrms C\tVrms(L-N) A\tVrms(L-N) B\tVrms(L-N) C"));
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(lines[k].split(u'\t').size(), 8) << lines[k].toStdString();
    EXPECT_TRUE(lines.value(6).trimmed().isEmpty()) << lines.join(u'|').toStdString();
    // The last line holds what the meter window shows now.
    frmKivMeter* m = meter();
    ASSERT_TRUE(m);
    const VIGrid& g = m->engine().grid();
    const QStringList shown{g.cell(3, 1), g.cell(3, 2), g.cell(3, 3), g.cell(1, 1), g.cell(1, 2), g.cell(1, 3)};
    EXPECT_EQ(lines[5].split(u'\t').mid(2), shown) << lines[5].toStdString();
    // Each heading stands over its values.
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultView(w)->document()->blockCount() >= 6; }, 5000));
    const QStringList off = cellsOffTheirStops(resultView(w), 6);
    EXPECT_TRUE(off.isEmpty()) << off.join(u'\n').toStdString();
    EXPECT_FALSE(m->DataLogging());
    EXPECT_TRUE(studio->engine().errors().verbose);
}

// The result view shows the running log itself; a click on another row
// shows that row's result (never the log, and never written into it), a
// click back the whole log so far; each step keeps its own lines.
TEST_F(MeterRuns, TheResultViewFollowsTheRunningLogAndAnotherRowsResultNeverMixesWithIt)
{
    const QString ampsAndVolts = QStringLiteral("Date/Time\tElapsed\tIrms A\tIrms B\tIrms C\tVrms(L-N) A\tVrms(L-N) B\tVrms(L-N) C");
    const QString volts = QStringLiteral("Date/Time\tElapsed\tVrms(L-N) A\tVrms(L-N) B\tVrms(L-N) C");
    // The first step logs long enough that the clicks below land while it
    // runs, however slowly a loaded machine gets to them.
    frmTestSequence* w = shownOn({meterStep(meterText(0, QStringLiteral("Irms,Vrms"), QStringLiteral(","),
                                                      QStringLiteral("15,1,0,3"))),
                                  meterStep(meterText(0, QStringLiteral("Vrms"), QStringLiteral(","),
                                                      QStringLiteral("2,1,0,3")))});
    ASSERT_TRUE(w);
    selectStep(w, 0);
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->tabGroup->currentIndex() == 3; }, 5000));
    // A click on a row's result cell (the result tab stays).
    auto clickRow = [w](int row) {
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                          w->gridSteps->visualRect(w->stepModel->index(row, 4)).center());
    };
    QString otherRow, backOnTheLog;
    ActWhen watch([&] { return resultView(w)->toPlainText().count(u'\n') >= 2; },
                  {[&] { clickRow(1); },
                   [&] {
                       otherRow = resultView(w)->toPlainText();
                       clickRow(0);
                   },
                   [&] { backOnTheLog = resultView(w)->toPlainText(); }});
    EXPECT_EQ(runAll(w, 60), ResultCode::Done);
    ASSERT_TRUE(watch.acted(1000));
    // Row 2 has no result yet.
    EXPECT_TRUE(otherRow.isEmpty()) << otherRow.toStdString();
    const QStringList shownLines = backOnTheLog.split(u'\n');
    EXPECT_EQ(shownLines.value(0), ampsAndVolts) << backOnTheLog.toStdString();
    EXPECT_GE(shownLines.size(), 3) << backOnTheLog.toStdString();

    // Each step's stored result: its heading once, then its readings.
    const QStringList first = resultLines(w, 0);
    EXPECT_EQ(first.filter(QStringLiteral("Elapsed")), QStringList{ampsAndVolts}) << first.join(u'|').toStdString();
    const auto readings = std::count_if(first.begin(), first.end(), [&](const QString& line) {
        return line != ampsAndVolts && line.split(u'\t').size() == 8;
    });
    EXPECT_EQ(readings, 15) << first.join(u'|').toStdString();
    const QStringList second = resultLines(w, 1);
    EXPECT_EQ(second.filter(QStringLiteral("Elapsed")), QStringList{volts}) << second.join(u'|').toStdString();
    // And each row shows its own.
    for (const int row : {0, 1}) {
        SCOPED_TRACE(row);
        clickRow(row);
        settle();
        EXPECT_EQ(w->tabGroup->currentIndex(), 3);
        EXPECT_EQ(resultView(w)->toPlainText().split(u'\n').value(0), row == 0 ? ampsAndVolts : volts);
    }
}

TEST_F(MeterRuns, AReadingBelowItsLimitFailsTheStepInRedAndEndsTheMetersLog)
{
    frmTestSequence* w = shownOn({meterStep(meterText(0, QStringLiteral("Vrms"), QStringLiteral("> 100000,"),
                                                      QStringLiteral("5,1,0,3")))});
    ASSERT_TRUE(w);
    EXPECT_EQ(runAll(w, 60), ResultCode::Failed);
    const TestStepRecord& s = w->document().mSteps[0];
    EXPECT_EQ(s.Result.Code, ResultCode::Failed);
    const QStringList lines = resultLines(w, 0);
    EXPECT_TRUE(lines.contains(QStringLiteral("\tMetering failed"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("\tValue(s) out of limits")));
    // One reading, in red.
    EXPECT_EQ(lines.filter(QStringLiteral("Elapsed")).size(), 1);
    EXPECT_TRUE(s.Result.Rtf.contains(QStringLiteral("\\red255\\green0\\blue0")));
    frmKivMeter* m = meter();
    ASSERT_TRUE(m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->DataLogging(); }, 5000));
    EXPECT_TRUE(m->engine().viCaption().endsWith(QStringLiteral("Data Log Failed")))
        << m->engine().viCaption().toStdString();
    EXPECT_TRUE(studio->engine().errors().verbose);
}

TEST_F(MeterRuns, AStepOnAControllerThatFallsSilentFailsWithinItsTimeout)
{
    constexpr int kTimeout = 1500;
    frmTestSequence* w = windowOnLoopback(kTimeout, {meterStep(meterText(0, QStringLiteral("Vrms"), QStringLiteral(","),
                                                                         QStringLiteral("5,1,0,3")))});
    ASSERT_TRUE(w);
    ASSERT_EQ(studio->mKivForm, 3);
    w->show();
    settle();
    silent = true;
    // Bounded by the time-out and 5 s for a loaded machine.
    EXPECT_EQ(runAll(w, kTimeout / 1000 + 5), ResultCode::Failed);
    EXPECT_EQ(w->document().mSteps[0].Result.Code, ResultCode::Failed);
    EXPECT_TRUE(studio->engine().errors().verbose);
    silent = false;
}

TEST_F(MeterRuns, AHarmonicStepLogsTheMetersSpectrumAndAWaveformStepItsLegendAndGraph)
{
    const QString waveform = QStringLiteral("5\r\nPhase,Volts,Amps\r\nA,1,1\r\nB,1,0\r\nC,0,0\r\n0,3\r\n");
    frmTestSequence* w = shownOn({meterStep(meterText(1, QStringLiteral("THD,MAG 3"), QStringLiteral(","),
                                                      QStringLiteral("2,0,0,3"))),
                                  meterStep(waveform),
                                  // The widest headings the meter writes, as lines and as a table.
                                  meterStep(meterText(3, QStringLiteral("MAG 51,PHASE 51"), QStringLiteral(","),
                                                      QStringLiteral("2,0,0,3"))),
                                  meterStep(meterText(3, QStringLiteral("MAG 51,PHASE 51"), QStringLiteral(","),
                                                      QStringLiteral("1,0,0,3")))});
    ASSERT_TRUE(w);
    QApplication::clipboard()->setText(QStringLiteral("the user's"));
    EXPECT_EQ(runAll(w, 60), ResultCode::Done);
    frmKivMeter* m = meter();
    ASSERT_TRUE(m);

    const QStringList lines = resultLines(w, 0);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Date/Time\tElapsed\tV THD A\tV THD B\tV THD C\tVmag% 3A\tVmag% 3B\tVmag% 3C"));
    // The last sample holds what the meter's volt harmonics grid shows.
    const HarmonicGrid& g = m->engine().harmonicView(0).grid;
    QStringList shown;
    for (int row : {1, 6})
        for (int column : {1, 3, 5})
            shown << KivText::formatInvariant(g.cell(row, column).toDouble(), u"0.000");
    EXPECT_EQ(lines[2].split(u'\t').mid(2), shown) << lines[2].toStdString();

    // The waveform step: the legend of the traces shown, then the graph.
    const QChar pic(QChar::ObjectReplacementCharacter);
    const QString legend = resultLines(w, 1).join(u'\n');
    EXPECT_TRUE(legend.startsWith(QString(pic) + QStringLiteral(" Volts Phase A\t") + pic +
                                  QStringLiteral(" Volts Phase B\n") + pic + QStringLiteral(" Amps Phase A\n") + pic))
        << legend.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the user's"));
    EXPECT_TRUE(studio->engine().errors().verbose);

    // In the result view each heading stands over its values.
    EXPECT_EQ(resultLines(w, 2).value(0),
              QStringLiteral("Date/Time\tElapsed\tVmagAbs51A\tVmagAbs51B\tVmagAbs51C\tVphase 51A\tVphase 51B\tVphase 51C"));
    EXPECT_EQ(resultLines(w, 3).value(0), QStringLiteral("Phase\tVmagAbs51\tVphase 51"));
    QTabBar* tabs = w->tabGroup->tabBar();
    for (const int step : {0, 2, 3}) {
        SCOPED_TRACE(step);
        selectStep(w, step);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return resultView(w)->document()->blockCount() >= 3; }, 5000));
        const QStringList off = cellsOffTheirStops(resultView(w), 3);
        EXPECT_TRUE(off.isEmpty()) << off.join(u'\n').toStdString();
    }
}
