// Steady State and Transient steps run from the run toolbar against a
// simulated controller served on a loopback socket: the controller ends up
// holding and executing the step's program, a program it already holds is
// not written again, a transient step lasts as long as its transient (or
// until the operator's verdict on an endless one), and a controller that
// falls silent while the program is stored fails the step within its
// time-out while the window keeps painting.
#include "../../studio/tests/StudioLoopback.h"
#include "../../test-editor/tests/TestSequenceStudioTest.h"
#include "RunLibraries.h"

#include "OutputSeqEditor.h"
#include "ProgramCrc.h"
#include "ProgramsGrid.h"
#include "RunWindow.h"
#include "SequenceReport.h"
#include "StepProgramTables.h"
#include "TestSteps.h"
#include "VisaSession.h"
#include "clsKiv.h"
#include "frmConnectSettings.h"
#include "frmOutputSeq.h"
#include "frmOutputSeqBrowser.h"
#include "frmReport.h"
#include "TransientSlide.h"
#include "frmUserPrompt.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

// How long a wait for a run, a load or a box may take on a loaded machine
// before the test gives up (the waits end as soon as their state holds).
constexpr int kBound = 120000;

// A step program's CRC as its file stores it, worked out from its values.
TestStepRecord withItsCrc(TestStepRecord s)
{
    Database db = Database::createInMemory();
    CreateProgramTables(db);
    WriteProgramRecords(s, 1, db);
    Recordset program = db.openTable(QStringLiteral("Program"));
    Crc16 crc = 0;
    CrcProgramValues(crc, program);
    for (Recordset seg = db.openRecordset(Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG"))); !seg.eof();
         seg.moveNext())
        CrcSegmentValues(crc, seg);
    s.Crc = QString::number(crc);
    return s;
}

// A Steady State step of `segments` transient segments of 0.5 s each, run
// for `events` events ("1" endless).
TestStepRecord program(int segments, const QString& eventMode, int events = 1)
{
    TestStepRecord s = TestSteps::steadyState(segments, 1);
    s.Waveform = {1, 1, 1};
    for (StepSegmentRecord& g : s.Segments)
        g.Wfseg = {1, 1, 1};
    s.EventMode = eventMode;
    s.EventCount = QString::number(events);
    s.EventTime = QStringLiteral("0.5");
    return withItsCrc(s);
}

TestStepRecord transient(const QString& limit = QString())
{
    return TestSteps::plainStep(TestStepType::Transient, QStringLiteral("Transient"), limit);
}

// A run's recorded time is not shorter than the time planned for it.
bool lastedItsPlannedTime(double elapsed, double planned)
{
    return elapsed + 0.05 >= planned;
}

// A wait measured from when the controller received the trigger lasted the
// minimum (the step's clock starts just before the trigger is written; a
// loaded machine may take a while to deliver it).
bool heldUntilAbout(double seconds, double minimum)
{
    return seconds + 1.0 >= minimum;
}

class OutputSequenceRun : public TestSequenceStudioTest {
protected:
    OutputSequenceRun() : TestSequenceStudioTest("OutputSequenceRun") {}
    void SetUp() override
    {
        TestSequenceStudioTest::SetUp();
        libraries.emplace();
    }
    void TearDown() override
    {
        quiet = false;
        TestSequenceStudioTest::TearDown();
        server.reset();
        frmConnectSettings::forceTimeout(std::nullopt);
        libraries.reset();
    }
    // The run libraries and the sequence browser, registered while the
    // test lasts.
    struct Libraries : RunLibraries {
        Libraries() { RegisterSequenceBrowser(); }
    };
    std::optional<Libraries> libraries;

    // The window, opened on these steps, of a Studio whose controller is
    // the KIV-7 demo on a loopback socket. Every line the Studio sends is
    // kept; from the first line holding `silenceAt` on (none: never), the
    // controller answers nothing. The session's time-out is long enough
    // that an answering controller on a loaded machine never reaches it;
    // the tests of a silent one pass a short one.
    frmTestSequence* runWindow(const QList<TestStepRecord>& steps, int timeoutMs = 15000)
    {
        const QString path = writeSequence(QStringLiteral("Steps.tsq"), steps, [](TestSequenceDocument& doc) {
            doc.mInfo.Limits = QStringLiteral("45,65,0,150");
        });
        server = serveDemo(sim, timeoutMs, [this](const QByteArray& line) { return answer(line); });
        storeSimulation("KIV-7");
        studio = open();
        if (studio)
            connectOver(studio, *server);
        frmTestSequence* w = studio && studio->engine().connected() ? newSequenceWindow() : nullptr;
        if (!w)
            return nullptr;
        openFile(w, path);
        w->show();
        settle();
        return w;
    }
    // The simulated controller's answer to a line (none once silent).
    LoopbackScpiServer::Action answer(const QByteArray& line)
    {
        const QString text = QString::fromLatin1(line).trimmed();
        std::lock_guard lock(simMutex);
        sent << text;
        quiet = quiet || (!silenceAt.isEmpty() && text.contains(silenceAt));
        LoopbackScpiServer::Action a;
        if (!lateLine.isEmpty() && text == lateLine && --lateAtCount == 0)
            a.delayMs = lateMs;
        // The first exchange after the trigger but the status poll (which
        // has a short time-out of its own).
        if (lateAfterTriggerMs > 0 && triggerReceived.isValid() && text != QLatin1String("*STB?")) {
            a.delayMs = lateAfterTriggerMs;
            lateAfterTriggerMs = 0;
        }
        if (text.contains(QLatin1String("*TRG")) && !triggerReceived.isValid())
            triggerReceived.start();
        if (!quiet && (sim.send(text), sim.replyPending()))
            a.reply = LoopbackScpiServer::replyLine(sim.readReply());
        return a;
    }
    // The lines sent since the last call that hold `text`.
    int sentSince(const QString& text)
    {
        std::lock_guard lock(simMutex);
        const int n = int(std::count_if(sent.begin(), sent.end(), [&](const QString& l) { return l.contains(text); }));
        sent.clear();
        return n;
    }
    // Whether a line holding `text` was sent (since the last sentSince).
    bool wasSent(const QString& text)
    {
        std::lock_guard lock(simMutex);
        return std::any_of(sent.begin(), sent.end(), [&](const QString& l) { return l.contains(text); });
    }
    // Whether a line holding `text` was sent after the first line holding
    // `first` (since the last sentSince).
    bool sentAfter(const QString& first, const QString& text)
    {
        std::lock_guard lock(simMutex);
        const auto from = std::find_if(sent.begin(), sent.end(), [&](const QString& l) { return l.contains(first); });
        return from != sent.end() && std::any_of(from, sent.end(), [&](const QString& l) { return l.contains(text); });
    }
    // The program the simulated controller executes, and the CRC it lists
    // for program n.
    std::pair<int, qint16> controllerProgram(int n)
    {
        std::lock_guard lock(simMutex);
        sim.send(QStringLiteral(":PROG:EXEC?;:PROG:CRC?"));
        ProgramListReply reply(sim.readReply());
        const int executing = reply.executingProgram();
        qint16 crc = 0;
        for (int p = 1; p <= n; ++p)
            crc = reply.next().second;
        return {executing, crc};
    }
    static void start(frmTestSequence* w)
    {
        QTest::mouseClick(w->tlbRun->widgetForAction(w->runButton(QStringLiteral("START"))), Qt::LeftButton);
        // A run still going long after every wait of these tests has given
        // up is stopped, so its test fails instead of hanging inside the
        // run's own wait.
        QTimer::singleShot(3 * kBound, w, [w] {
            if (QAction* stop = w->runButton(QStringLiteral("STOP")); stop && w->document().mRunState != 0)
                QTest::mouseClick(w->tlbRun->widgetForAction(stop), Qt::LeftButton);
        });
    }
    // Does `action` from within the event loop once `ready` holds (a
    // running step keeps the loop turning in its own wait).
    static bool actWhen(const std::function<bool()>& ready, const std::function<void()>& action)
    {
        bool acted = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!acted && ready()) {
                acted = true;
                action();
            }
        });
        poll.start();
        (void)QTest::qWaitFor([&] { return acted; }, kBound);
        return acted;
    }
    // A double click on the step's row: the editor shows the step's
    // program under the step's file name (nullptr: it did not).
    static frmOutputSeq* openStepProgram(frmTestSequence* w, int row)
    {
        const QRect cell = w->gridSteps->visualRect(w->stepModel->index(row, 1));
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w->gridSteps->viewport(), Qt::LeftButton, {}, cell.center());
        const bool shown = QTest::qWaitFor(
            [&] {
                return w->mSeqEditor && w->mSeqEditor->model.mFileName == w->document().stepSequenceFile(row);
            },
            kBound);
        settle();
        return shown ? editorWindow(w) : nullptr;
    }
    // The browser's editor window, when it has been built.
    static frmOutputSeq* editorWindow(frmTestSequence* w)
    {
        return w->mFrmOutputSeqBrowser ? w->mFrmOutputSeqBrowser->editorWindow() : nullptr;
    }
    // The window's operator prompt.
    static frmUserPrompt* transientPrompt(frmTestSequence* w)
    {
        auto* runs = dynamic_cast<RunWindow*>(w->mRun.get());
        return runs && runs->prompt() ? qobject_cast<frmUserPrompt*>(runs->prompt()->window()) : nullptr;
    }
    struct PromptWalk {
        bool passed = false;
        bool passAtTrigger = false;   // Pass could be pressed when the trigger went out
        double secondsToPass = -1;    // from the controller's receipt of the trigger to Pass pressed
        QString shownAtPass;          // the prompt's time caption when Pass was pressed
    };
    // Presses the prompt's Pass once `ready` holds after the trigger went
    // out. (One wait: the step's own wait runs inside it until it is over.)
    PromptWalk passWhen(frmTestSequence* w, const std::function<bool()>& ready)
    {
        auto* runs = dynamic_cast<RunWindow*>(w->mRun.get());
        auto* prompt = qobject_cast<frmUserPrompt*>(runs->prompt()->window());
        PromptWalk walk;
        bool triggered = false;
        walk.passed = actWhen(
            [&] {
                if (!triggered && wasSent(QStringLiteral("*TRG"))) {
                    triggered = true;
                    walk.passAtTrigger = prompt->cmdButton[0]->isEnabled();
                }
                return triggered && runs->prompt()->isShown() && ready();
            },
            [&] {
                {
                    std::lock_guard lock(simMutex);
                    walk.secondsToPass = triggerReceived.elapsed() / 1000.0;
                }
                walk.shownAtPass = prompt->prg->caption();
                QTest::mouseClick(prompt->cmdButton[0], Qt::LeftButton);
            });
        return walk;
    }
    // Runs a program and an endless transient of 600-900 s, the
    // controller `lateReplyMs` late on its first reply after the trigger,
    // and fails the transient from its prompt (a click on Fail, or its
    // access key) as soon as the trigger went out (when late, while the
    // Studio still waits for that reply): the prompt was up by then, the
    // step fails with the prompt's reason with no error shown, and the
    // controller is told to end the transient.
    void failBeforeTheMinimum(int lateReplyMs, bool byKey = false)
    {
        // No count of events: the controller runs the transient until it
        // is told to end it.
        TestStepRecord endless = program(1, QStringLiteral("1"));
        endless.Events = QStringLiteral("0");
        frmTestSequence* w = runWindow({withItsCrc(endless), transient(QStringLiteral("600-900"))});
        ASSERT_TRUE(w);
        auto* runs = dynamic_cast<RunWindow*>(w->mRun.get());
        ASSERT_TRUE(runs && runs->prompt());
        auto* prompt = qobject_cast<frmUserPrompt*>(runs->prompt()->window());
        ASSERT_TRUE(prompt);
        QSignalSpy done(w, &frmTestSequence::Done);
        lateAfterTriggerMs = lateReplyMs;
        dialogs.clear();
        start(w);
        QString caption;
        int codeWhileShown = -1;
        std::optional<bool> shownAtTrigger;
        ASSERT_TRUE(actWhen(
            [&] {
                if (!shownAtTrigger && wasSent(QStringLiteral("*TRG")))
                    shownAtTrigger = runs->prompt()->isShown();
                return shownAtTrigger && runs->prompt()->isShown() && (lateReplyMs == 0 || exchangeWaitShown());
            },
            [&] {
                caption = prompt->caption();
                codeWhileShown = w->document().mSteps[1].Result.Code;
                if (byKey)
                    QTest::keyClick(prompt, Qt::Key_A, Qt::AltModifier);
                else
                    QTest::mouseClick(prompt->cmdButton[1], Qt::LeftButton);
            }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kBound));
        EXPECT_EQ(dialogs.last(), nullptr) << qPrintable(dialogs.last()->text);
        // The verdict ended the transient on the controller.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sentAfter(QStringLiteral("*TRG"), QStringLiteral("TRANS:RESET")); }, kBound));
        EXPECT_TRUE(shownAtTrigger.value_or(false));
        EXPECT_EQ(codeWhileShown, 2);
        EXPECT_EQ(caption, QStringLiteral("Step 2 - Transient [Steps]"));
        EXPECT_EQ(done[0][0].toInt(), 5);
        EXPECT_EQ(codes(w), (QList<int>{4, 5}));
        EXPECT_TRUE(w->document().mSteps[1].Result.Rtf.contains(QStringLiteral("is less than minimum time")))
            << qPrintable(w->document().mSteps[1].Result.Rtf);
    }
    // Whether a wait for the controller shows its bar somewhere.
    static bool exchangeWaitShown()
    {
        const QWidgetList all = QApplication::allWidgets();
        return std::any_of(all.begin(), all.end(), [](const QWidget* b) {
            return b->objectName() == QLatin1String("exchangeWaitBar") && b->isVisible();
        });
    }
    static QList<int> codes(frmTestSequence* w)
    {
        const QList<TestStepRecord>& steps = w->document().mSteps;
        QList<int> c(steps.size());
        std::transform(steps.begin(), steps.end(), c.begin(), [](const TestStepRecord& s) { return s.Result.Code; });
        return c;
    }

    SimController sim;
    std::mutex simMutex;
    std::unique_ptr<LoopbackScpiServer> server;
    QStringList sent;
    QString silenceAt;
    std::atomic<bool> quiet{false};
    // The controller answers the lateAtCount-th line that reads lateLine
    // lateMs late.
    QString lateLine;
    int lateAtCount = 0;
    int lateMs = 0;
    // The controller answers its first exchange after the trigger this
    // late (0: on time).
    int lateAfterTriggerMs = 0;
    // Started when the controller received its first trigger.
    QElapsedTimer triggerReceived;
};

TEST_F(OutputSequenceRun, ASteadyStateStepLeavesItsProgramExecutingAndASecondRunWritesNoProgram)
{
    frmTestSequence* w = runWindow({program(0, QStringLiteral("0"))});
    ASSERT_TRUE(w);
    QSignalSpy done(w, &frmTestSequence::Done);
    (void)sentSince(QString());
    start(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kBound));
    EXPECT_EQ(done[0][0].toInt(), 4) << qPrintable(done[0][1].toString());
    EXPECT_EQ(codes(w), QList<int>{4});
    const TestStepRecord& step = w->document().mSteps[0];
    ASSERT_EQ(step.ProgramSlot, 90);
    EXPECT_GT(sentSince(QStringLiteral(":PROG:DEF ")), 0);
    const auto [executing, crc] = controllerProgram(step.ProgramSlot);
    EXPECT_EQ(executing, 90);
    EXPECT_EQ(crc, step.ModCrc);
    // The editor shows the step's program under the step's file name.
    OutputSeqEditor& e = *w->mSeqEditor;
    EXPECT_TRUE(e.model.TestStepMode());
    EXPECT_EQ(e.model.mFileName, w->document().stepSequenceFile(0));
    EXPECT_EQ(e.model.ProgCRC(), QString::number(step.ModCrc));
    EXPECT_FALSE(e.model.fileDirty());
    EXPECT_TRUE(studio->engine().errors().verbose);

    // Run again, the first run's report not saved.
    dialogs.answerMsgBox(vbNo);
    start(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 2; }, kBound));
    EXPECT_EQ(done[1][0].toInt(), 4) << qPrintable(done[1][1].toString());
    EXPECT_EQ(sentSince(QStringLiteral(":PROG:DEF ")), 0);
    EXPECT_EQ(controllerProgram(90), std::make_pair(90, step.ModCrc));
}

TEST_F(OutputSequenceRun, ATransientStepStaysRunningUntilItsEventsAreOver)
{
    frmTestSequence* w = runWindow({program(1, QStringLiteral("2"), 2), transient()});
    ASSERT_TRUE(w);
    EXPECT_DOUBLE_EQ(w->document().mSteps[1].Seconds, 1.0);
    QSignalSpy done(w, &frmTestSequence::Done);
    (void)sentSince(QString());
    start(w);
    // Once the controller was told to run the transient, the step still runs.
    int codeAtTrigger = -1;
    ASSERT_TRUE(actWhen([&] { return sentSince(QStringLiteral("*TRG")) > 0; },
                        [&] { codeAtTrigger = w->document().mSteps[1].Result.Code; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kBound));
    EXPECT_EQ(codeAtTrigger, 2);
    EXPECT_EQ(done[0][0].toInt(), 4) << qPrintable(done[0][1].toString());
    EXPECT_EQ(codes(w), (QList<int>{4, 4}));
    EXPECT_TRUE(lastedItsPlannedTime(w->document().mSteps[1].Result.Elapsed, 1.0));
}

TEST_F(OutputSequenceRun, AnEndlessTransientWaitsForTheVerdictOfItsPrompt)
{
    failBeforeTheMinimum(0);
}

// The controller is late on its first reply after the trigger: the
// operator's answer on the prompt, a click or its access key, lands while
// the exchange still waits, and is not held back like other input then.
TEST_F(OutputSequenceRun, TheVerdictOfAnEndlessTransientIsTakenWhileTheControllerIsLate)
{
    failBeforeTheMinimum(2000);
}

TEST_F(OutputSequenceRun, TheVerdictsAccessKeyIsTakenWhileTheControllerIsLate)
{
    failBeforeTheMinimum(2000, true);
}

TEST_F(OutputSequenceRun, AnEndlessTransientsPromptCountsFromItsOwnTriggerAndPassesAfterItsMinimum)
{
    // A minimum of 5 s; the maximum lies far beyond any wait of this test,
    // so a slow machine never runs into it.
    frmTestSequence* w = runWindow({program(1, QStringLiteral("1")), transient(QStringLiteral("5-600"))}, 12000);
    ASSERT_TRUE(w);
    frmUserPrompt* prompt = transientPrompt(w);
    ASSERT_TRUE(prompt);
    QSignalSpy done(w, &frmTestSequence::Done);
    // The controller takes 6 s for the second step's last reply before its
    // trigger: a clock counting from anything earlier than the step's own
    // trigger would offer Pass at once.
    lateLine = QStringLiteral(":PROG:NAME 0;:PROG:DEF?");
    lateAtCount = 2;
    lateMs = 6000;
    start(w);
    // The prompt shows with Pass held back when the trigger goes out; Pass
    // is offered once the minimum is over, and then passes the step.
    const PromptWalk walk = passWhen(w, [&] { return prompt->cmdButton[0]->isEnabled(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kBound));
    ASSERT_TRUE(walk.passed);
    EXPECT_FALSE(walk.passAtTrigger);
    EXPECT_TRUE(heldUntilAbout(walk.secondsToPass, 5.0)) << walk.secondsToPass;
    EXPECT_GE(walk.shownAtPass, QStringLiteral("Transient Time (HH:MM:SS) = 00:00:05"));
    EXPECT_EQ(done[0][0].toInt(), 4) << qPrintable(w->document().mSteps[1].Result.Rtf);
    EXPECT_EQ(codes(w), (QList<int>{4, 4}));
}

TEST_F(OutputSequenceRun, AnEndlessTransientWithoutATimeLimitShowsItsTimeInItsPrompt)
{
    frmTestSequence* w = runWindow({program(1, QStringLiteral("1")), transient()});
    ASSERT_TRUE(w);
    frmUserPrompt* prompt = transientPrompt(w);
    ASSERT_TRUE(prompt);
    QSignalSpy done(w, &frmTestSequence::Done);
    start(w);
    const QString atStart = QStringLiteral("Transient Time (HH:MM:SS) = 00:00:00");
    QString shown;
    const PromptWalk walk = passWhen(w, [&] {
        shown = prompt->prg->caption();
        return shown.startsWith(QStringLiteral("Transient Time")) && !shown.startsWith(atStart);
    });
    ASSERT_TRUE(walk.passed) << qPrintable(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kBound));
    EXPECT_EQ(done[0][0].toInt(), 4) << qPrintable(w->document().mSteps[1].Result.Rtf);
}

// A Transient step on a program with no segments has no transient to
// trigger: its value is red, and START is refused with the box at once,
// before anything of the run reaches the controller.
TEST_F(OutputSequenceRun, ATransientWithNoSegmentsIsRefusedAtStartWithNothingSent)
{
    frmTestSequence* w = runWindow({program(0, QStringLiteral("0")), transient()});
    ASSERT_TRUE(w);
    const auto valueColour = [w](int row) {
        return w->stepModel->data(w->stepModel->index(row, 2), Qt::ForegroundRole).value<QBrush>().color();
    };
    EXPECT_NE(valueColour(0), QColor(255, 0, 0));
    EXPECT_EQ(valueColour(1), QColor(255, 0, 0));
    QSignalSpy done(w, &frmTestSequence::Done);
    dialogs.clear();
    sentSince(QString());
    start(w);
    const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Unable to Run Test Step(s)"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("One or more test steps contain invalid or unsupported values")))
        << qPrintable(boxes[0].text);
    settle();
    EXPECT_EQ(w->document().mRunState, 0);
    EXPECT_EQ(w->lbl[20]->text(), QStringLiteral("Idle"));
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(codes(w), (QList<int>{ResultCode::None, ResultCode::None}));
    EXPECT_EQ(sentSince(QStringLiteral(":PROG")), 0);
}

// While the step's exchanges report their progress the status bar shows
// the progress bar and the status text; the run toolbar stays usable
// meanwhile, and the bar goes back to the indicators afterwards.
TEST_F(OutputSequenceRun, TheStatusBarShowsTheProgressOfTheStepsExchangesAndTurnsBack)
{
    frmTestSequence* w = runWindow({program(0, QStringLiteral("0"))});
    ASSERT_TRUE(w);
    StatusPanel* progressPanel = w->staStatus->panel(QStringLiteral("PROGRESS"));
    struct Shown : QObject {
        frmTestSequence* w = nullptr;
        QStringList texts;
        QList<bool> runKeys;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show) {
                texts << w->staStatus->panel(QStringLiteral("STATUS"))->panelText();
                runKeys << w->tlbRun->isEnabled();
            }
            return false;
        }
    } shown;
    shown.w = w;
    progressPanel->installEventFilter(&shown);
    QSignalSpy done(w, &frmTestSequence::Done);
    start(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kBound));
    progressPanel->removeEventFilter(&shown);
    EXPECT_EQ(done[0][0].toInt(), 4) << qPrintable(done[0][1].toString());
    ASSERT_FALSE(shown.texts.isEmpty());
    for (const QString& t : shown.texts)
        EXPECT_FALSE(t.isEmpty());
    EXPECT_FALSE(shown.runKeys.contains(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progressPanel->isVisible(); }, kBound));
    EXPECT_TRUE(w->staStatus->panel(QStringLiteral("PROG"))->isVisible());
    EXPECT_TRUE(w->tlbRun->isEnabled());
}

TEST_F(OutputSequenceRun, AControllerFallingSilentWhileTheProgramIsStoredFailsTheStepWithinItsTimeout)
{
    constexpr int kTimeout = 4000;
    silenceAt = QStringLiteral(":PROG:DEF ");
    // The connect has all the time a loaded machine may take; the run the
    // short time-out.
    frmTestSequence* w = runWindow({program(0, QStringLiteral("0"))});
    ASSERT_TRUE(w);
    studio->engine().reader()->mKiv()->visa->setTimeout(kTimeout);
    QSignalSpy done(w, &frmTestSequence::Done);
    // While the controller is silent the window is asked to repaint, and
    // the paints it gets are counted.
    std::atomic<int> paints{0};
    struct Counter : QObject {
        std::atomic<int>* n;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++*n;
            return false;
        }
    } counter;
    counter.n = &paints;
    QElapsedTimer sinceSilent;
    QTimer repaint;
    repaint.setInterval(20);
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        if (!quiet)
            return;
        if (!sinceSilent.isValid()) {
            sinceSilent.start();
            w->installEventFilter(&counter);
        }
        w->update();
    });
    repaint.start();
    start(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kTimeout + kBound));
    repaint.stop();
    w->removeEventFilter(&counter);
    ASSERT_TRUE(sinceSilent.isValid());
    EXPECT_EQ(done[0][0].toInt(), 5);
    EXPECT_EQ(codes(w), QList<int>{5});
    // The step gave up at its first time-out: past the silence the controller
    // got one query of the program's, besides the link's markers to get back
    // in step.
    QStringList asked;
    {
        std::lock_guard lock(simMutex);
        const auto from = std::find_if(sent.begin(), sent.end(), [&](const QString& l) { return l.contains(silenceAt); });
        for (auto it = from; it != sent.end(); ++it)
            if (it->endsWith(u'?') && *it != QStringLiteral("*OPC?"))
                asked << *it;
    }
    EXPECT_EQ(asked.size(), 1) << asked.join(u' ').toStdString();
    EXPECT_GT(paints.load(), 0);
    // Controller errors show as message boxes again once the step is over.
    EXPECT_TRUE(studio->engine().errors().verbose);
    quiet = false;
}

// A double click on a step's row opens its program in the output sequence
// editor; editing the comment there marks the row (and the caption) with a
// "*" that never enters the step's description; Save puts the program back
// into the step, which keeps what the user set on it; Revert brings the
// step's program back into the editor.
// Types a new comment into the editor's comment box and commits it.
void typeComment(frmOutputSeq* ed, const QString& text)
{
    ed->txtComment->setFocus();
    ed->txtComment->selectAll();
    QTest::keyClicks(ed->txtComment, text);
    QTest::keyClick(ed->txtComment, Qt::Key_Return);
    TestSequenceUi::settle();
}

TEST_F(OutputSequenceRun, AStepProgramIsEditedInTheEditorAndSavedBackIntoTheStep)
{
    TestStepRecord ss = program(1, QStringLiteral("0"));
    ss.Desc = QStringLiteral("Line up");
    ss.Enable = false;
    ss.Parameter = QStringLiteral("kept");
    TestStepRecord check = TestSteps::plainStep(TestStepType::Timer, QStringLiteral("Check*"), QStringLiteral("0000:00:00"));
    frmTestSequence* w = runWindow({ss, transient(), check});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->document().TestPlanStep(), QStringLiteral("-1"));
    // Report flags are kept for the run only (a script sets them).
    w->document().mSteps[0].ReportFlags = 6;
    frmOutputSeq* ed = openStepProgram(w, 1);
    ASSERT_TRUE(ed);
    OutputSeqEditor& e = ed->editor();
    EXPECT_EQ(e.model.mMode, 2);
    EXPECT_EQ(e.model.mFileName, QDir(TestSequenceDocument::stepSequenceFolder()).filePath("Steps Step 2.fm1"));
    EXPECT_EQ(e.model.ProgCRC(), QString::number(w->document().mSteps[0].ModCrc));
    EXPECT_EQ(e.model.ProgComments(), QStringLiteral("nominal"));
    EXPECT_FALSE(e.model.fileDirty());
    // Its save button reads "Save": it hands the program back to the step.
    QWidget* save = ed->toolBar->widgetForAction(ed->toolButton(QStringLiteral("SAVEAS")));
    EXPECT_EQ(save->property("text").toString(), QStringLiteral("Save"));
    EXPECT_EQ(save->toolTip(), QStringLiteral("Save"));

    // The comment is edited: the Transient step's row shows the mark.
    typeComment(ed, QStringLiteral("retuned"));
    ASSERT_TRUE(e.model.fileDirty());
    EXPECT_EQ(w->stepModel->rows()[1].desc, QStringLiteral("Transient*"));
    EXPECT_EQ(w->document().mSteps[1].Desc, QStringLiteral("Transient"));
    EXPECT_EQ(w->stepModel->rows()[2].desc, QStringLiteral("Check*"));
    EXPECT_TRUE(w->windowTitle().endsWith(QLatin1Char('*'))) << qPrintable(w->windowTitle());

    // Revert: the step's program again, nothing marked.
    QTest::mouseClick(ed->toolBar->widgetForAction(ed->toolButton(QStringLiteral("REVERT"))), Qt::LeftButton);
    settle();
    EXPECT_EQ(e.model.ProgComments(), QStringLiteral("nominal"));
    EXPECT_FALSE(e.model.fileDirty());
    EXPECT_EQ(w->stepModel->rows()[1].desc, QStringLiteral("Transient"));

    // Edited again and saved: the program's comment goes into its Steady
    // State step, which keeps its description, enable box, report flags
    // and parameter; "Check*" keeps its "*".
    typeComment(ed, QStringLiteral("retuned"));
    QTest::mouseClick(ed->toolBar->widgetForAction(ed->toolButton(QStringLiteral("SAVEAS"))), Qt::LeftButton);
    settle();
    const TestStepRecord& saved = w->document().mSteps[0];
    EXPECT_EQ(saved.Comment, QStringLiteral("retuned"));
    EXPECT_EQ(saved.Desc, QStringLiteral("Line up"));
    EXPECT_FALSE(saved.Enable);
    EXPECT_EQ(saved.ReportFlags, 6);
    EXPECT_EQ(saved.Parameter, QStringLiteral("kept"));
    EXPECT_EQ(saved.ModCrc, w->document().mSteps[1].ModCrc);
    EXPECT_EQ(saved.WaveformData.size(), studio->engine().identity().mMaxWaveforms);
    EXPECT_FALSE(e.model.fileDirty());
    EXPECT_EQ(w->stepModel->rows()[1].desc, QStringLiteral("Transient"));
    EXPECT_EQ(w->document().mSteps[2].Desc, QStringLiteral("Check*"));
    EXPECT_EQ(w->ClipboardSteps.value(0).Comment, QStringLiteral("retuned"));

    // The step's file, opened from the sequence browser, loads the step's
    // program into the editor as well.
    w->mFrmOutputSeqBrowser->OpenFile(w->document().stepSequenceFile(0));
    settle();
    EXPECT_EQ(e.model.mMode, 2);
    EXPECT_EQ(e.model.mFileName, w->document().stepSequenceFile(0));
    EXPECT_EQ(e.model.ProgComments(), QStringLiteral("retuned"));

    // A file name that names no step of the sequence changes nothing.
    const QList<TestStepRecord> before = w->document().mSteps;
    e.model.mFileName = QDir(TestSequenceDocument::stepSequenceFolder()).filePath("Steps Step 9.fm1");
    QTest::mouseClick(ed->toolBar->widgetForAction(ed->toolButton(QStringLiteral("SAVEAS"))), Qt::LeftButton);
    settle();
    EXPECT_EQ(w->document().mSteps, before);
}

// Opening a step's program again, from a step that runs the same program,
// neither stores it in the controller again nor reloads the editor; a step
// of another program does both.
TEST_F(OutputSequenceRun, EnterOnAStepsRowOpensItsProgramAsADoubleClickDoes)
{
    TestStepRecord check = TestSteps::plainStep(TestStepType::Timer, QStringLiteral("Check"), QStringLiteral("0000:00:00"));
    frmTestSequence* w = runWindow({program(1, QStringLiteral("0")), transient(), check});
    ASSERT_TRUE(w);
    w->gridSteps->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->gridSteps->hasFocus(); }, kBound));
    QTest::keyClick(w->gridSteps, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(w->gridSteps, Qt::Key_Down);
    QTest::keyClick(w->gridSteps, Qt::Key_Return);
    const QString stepFile = w->document().stepSequenceFile(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return w->mSeqEditor && w->mSeqEditor->model.mFileName == stepFile; }, kBound));
    OutputSeqEditor& e = *w->mSeqEditor;
    EXPECT_EQ(e.model.mMode, 2);
    EXPECT_EQ(e.model.ProgCRC(), QString::number(w->document().mSteps[0].ModCrc));
    // A step without a program opens nothing.
    w->gridSteps->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->gridSteps->hasFocus(); }, kBound));
    QTest::keyClick(w->gridSteps, Qt::Key_Down);
    QTest::keyClick(w->gridSteps, Qt::Key_Return);
    settle();
    EXPECT_EQ(w->gridSteps->currentIndex().row(), 2);
    EXPECT_EQ(e.model.mFileName, stepFile);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
}

TEST_F(OutputSequenceRun, AProgramOpenedAgainIsNeitherStoredNorReloaded)
{
    frmTestSequence* w = runWindow({program(1, QStringLiteral("0")), transient(), program(0, QStringLiteral("0"))});
    ASSERT_TRUE(w);
    (void)sentSince(QString());
    frmOutputSeq* ed = openStepProgram(w, 0);
    ASSERT_TRUE(ed);
    OutputSeqEditor& e = ed->editor();
    EXPECT_GT(sentSince(QStringLiteral(":PROG:DEF ")), 0);
    EXPECT_EQ(e.model.ProgCRC(), QString::number(w->document().mSteps[0].ModCrc));

    QSignalSpy reloads(&e, &OutputSeqEditor::sequenceReset);
    ASSERT_TRUE(openStepProgram(w, 1));
    EXPECT_EQ(sentSince(QStringLiteral(":PROG:DEF ")), 0);
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_EQ(e.model.ProgCRC(), QString::number(w->document().mSteps[0].ModCrc));

    ASSERT_TRUE(openStepProgram(w, 2));
    EXPECT_GT(sentSince(QStringLiteral(":PROG:DEF ")), 0);
    EXPECT_GT(reloads.count(), 0);
    EXPECT_EQ(e.model.ProgCRC(), QString::number(w->document().mSteps[2].ModCrc));
    EXPECT_FALSE(e.model.fileDirty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
}

// The editor's waveform window shows the step's waveforms, the ones the
// step lacks lent by the Studio's library. Opened again, the step's
// program shows its own waveform in a row that was given another one, or
// the same one under another description. The step itself is not changed.
TEST_F(OutputSequenceRun, TheWaveformWindowShowsTheStepsWaveformsWhateverItShowedBefore)
{
    frmTestSequence* w = runWindow({program(0, QStringLiteral("0"))});
    ASSERT_TRUE(w);
    const StepWaveformRecord own = w->document().mSteps[0].WaveformData.value(0);
    ASSERT_EQ(w->document().mSteps[0].WaveformData.size(), 1);
    frmOutputSeq* ed = openStepProgram(w, 0);
    ASSERT_TRUE(ed);
    SeqWaves* waves = ed->editor().mFrmWaves();
    ASSERT_TRUE(waves);
    const int count = studio->engine().identity().mMaxWaveforms;
    ASSERT_TRUE(count > 1 && waves->waveCount() >= count) << count << " " << waves->waveCount();
    const StudioWaveLibrary* library = studio->mOwned.library.get();
    ASSERT_TRUE(library);
    for (int n = 2; n <= count; ++n)
        EXPECT_EQ(waves->waveRow(n).title, library->waveRow(n).value_or(StudioWaveRow{}).title) << n;

    struct Case {
        const char* what;
        QString crc;
        QString title;
        QString comment;
    };
    const QString ownCrc = QString::number(own.Crc);
    for (const Case& c : {Case{"its own", ownCrc, own.Title, own.Comments}, Case{"another waveform", "999", "Other", "b"},
                          Case{"another title", ownCrc, "Edited", own.Comments},
                          Case{"another comment", ownCrc, own.Title, "edited"}}) {
        SCOPED_TRACE(c.what);
        SeqWaveRow row = waves->waveRow(1);
        row.crcText = c.crc;
        row.title = c.title;
        row.comment = c.comment;
        if (c.crc != ownCrc)
            row.samples = std::vector<float>(row.samples.size(), 1.0f);
        waves->ReadWaveInfo(1, row);
        ASSERT_TRUE(openStepProgram(w, 0));
        const SeqWaveRow shown = waves->waveRow(1);
        EXPECT_EQ(shown.crcText, ownCrc);
        EXPECT_EQ(shown.title, own.Title);
        EXPECT_EQ(shown.comment, own.Comments);
        EXPECT_EQ(shown.date, own.Date);
        EXPECT_EQ(shown.samples, std::vector<float>(own.Values.begin(), own.Values.end()));
    }
    EXPECT_EQ(w->document().mSteps[0].WaveformData, QList<StepWaveformRecord>{own});
}

// A controller that falls silent at the trigger of a transient fails the
// Transient step: the run ends, and not as passed.
TEST_F(OutputSequenceRun, AControllerFallingSilentAtTheTriggerFailsTheTransientStep)
{
    constexpr int kTimeout = 1500;
    silenceAt = QStringLiteral("*TRG");
    frmTestSequence* w = runWindow({program(1, QStringLiteral("2"), 2), transient()});
    ASSERT_TRUE(w);
    QSignalSpy done(w, &frmTestSequence::Done);
    start(w);
    // The short time-out for the transient only: the steady state before it
    // talks to an answering controller, which a loaded machine may keep
    // past it.
    ASSERT_TRUE(actWhen([&] { return codes(w)[0] == 4; },
                        [&] { studio->engine().reader()->mKiv()->visa->setTimeout(kTimeout); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, kTimeout + kBound));
    EXPECT_TRUE(quiet);
    EXPECT_EQ(done[0][0].toInt(), 5) << qPrintable(done[0][1].toString());
    EXPECT_EQ(codes(w), (QList<int>{4, 5}));
    EXPECT_FALSE(w->document().mSteps[1].Result.Rtf.isEmpty());
    EXPECT_TRUE(studio->engine().errors().verbose);
    EXPECT_NE(w->document().mRunState, 2);
    quiet = false;
}

// Enter on a Steady State or Transient step opens its program as a double
// click does; on a Timer step it opens nothing. With the editor's edits
// unsaved, Cancel in its save prompt leaves the editor and the steps as
// they were. A program whose form the source does not support says so and
// opens nothing, also through its Transient step, which names that form.
TEST_F(OutputSequenceRun, EnterOpensAStepsProgramAndWhatCannotOpenSaysWhy)
{
    TestStepRecord odd = program(1, QStringLiteral("0"));
    odd.Form = QStringLiteral("4");
    frmTestSequence* w = runWindow({program(1, QStringLiteral("0")), transient(),
                                    TestSteps::plainStep(TestStepType::Timer, QStringLiteral("Check"),
                                                         QStringLiteral("0000:00:00")),
                                    withItsCrc(odd), transient()});
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->document().mSteps[3].FormInvalid);
    const auto shows = [w](int row) {
        return editorWindow(w) && editorWindow(w)->isVisible()
               && w->mSeqEditor->model.mFileName == w->document().stepSequenceFile(row);
    };
    dialogs.clear();
    selectStep(w, 2);
    QTest::keyClick(w->gridSteps, Qt::Key_Return);
    settle();
    EXPECT_FALSE(editorWindow(w) && editorWindow(w)->isVisible()) << "a Timer step has no program";

    selectStep(w, 1);
    QTest::keyClick(w->gridSteps, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(1); }, kBound));
    settle();
    frmOutputSeq* ed = editorWindow(w);
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->editor().model.mMode, 2);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // Edited, then Enter on the first step: Cancel keeps the edits where they are.
    typeComment(ed, QStringLiteral("retuned"));
    ASSERT_TRUE(ed->editor().model.fileDirty());
    dialogs.answerMsgBox(vbCancel);
    selectStep(w, 0);
    QTest::keyClick(w->gridSteps, Qt::Key_Return);
    settle();
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(ed->editor().model.fileDirty());
    EXPECT_EQ(ed->editor().model.mFileName, w->document().stepSequenceFile(1));
    EXPECT_EQ(ed->editor().model.mMode, 2);
    EXPECT_EQ(w->document().mSteps[0].Comment, QStringLiteral("nominal"));

    // The form the source does not support, by either step of that program.
    for (int row : {3, 4}) {
        SCOPED_TRACE(row);
        dialogs.clear();
        selectStep(w, row);
        QTest::keyClick(w->gridSteps, Qt::Key_Return);
        settle();
        const auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Output Form Not Supported"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("The output sequence for step %1 cannot be edited because Form 4 is not "
                                                "supported by your power source.")
                                     .arg(row + 1));
        EXPECT_EQ(ed->editor().model.mFileName, w->document().stepSequenceFile(1));
        EXPECT_TRUE(ed->editor().model.fileDirty());
    }
}

// A step program that cannot be opened (the controller falls silent as it
// is stored) says so in a message box; the step keeps its program.
TEST_F(OutputSequenceRun, AStepProgramThatCannotBeOpenedSaysWhy)
{
    silenceAt = QStringLiteral(":PROG:DEF ");
    frmTestSequence* w = runWindow({program(1, QStringLiteral("0")), transient()}, 1500);
    ASSERT_TRUE(w);
    const QList<TestStepRecord> before = w->document().mSteps;
    dialogs.clear();
    const QRect cell = w->gridSteps->visualRect(w->stepModel->index(0, 1));
    QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->gridSteps->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.prompts("msgbox").empty(); }, kBound));
    settle();
    const auto boxes = dialogs.prompts("msgbox");
    EXPECT_EQ(boxes.back().title, QStringLiteral("Open Output Sequence"));
    EXPECT_FALSE(boxes.back().text.isEmpty());
    EXPECT_EQ(w->document().mSteps.size(), before.size());
    EXPECT_EQ(w->document().mSteps[0].ModCrc, before[0].ModCrc);
    EXPECT_EQ(w->document().mSteps[0].Comment, before[0].Comment);
    quiet = false;
}

// Steps deleted while the editor holds a step's program: the editor is
// put away first, its unsaved edits offered for saving into the step they
// belong to; Cancel keeps the steps and the edits.
struct DeletionCase {
    const char* what;
    int deleted;      // the row deleted
    bool edited;      // the comment edited in the editor first
    int answer;       // to "Save changes to ...?" (0: not asked)
    bool saved;       // the Steady State step holds the edited comment
    int steps;        // steps left
    bool cut = false; // Ctrl+X instead of Delete
};

class DeletingSteps : public OutputSequenceRun, public ::testing::WithParamInterface<DeletionCase> {};

TEST_P(DeletingSteps, PutsTheEditorAwayAndOffersItsEditsToTheirStep)
{
    const DeletionCase& c = GetParam();
    TestStepRecord check = TestSteps::plainStep(TestStepType::Timer, QStringLiteral("Check"), QStringLiteral("0000:00:00"));
    frmTestSequence* w = runWindow({program(1, QStringLiteral("0")), transient(), check});
    ASSERT_TRUE(w);
    frmOutputSeq* ed = openStepProgram(w, 1);
    ASSERT_TRUE(ed);
    if (c.edited)
        typeComment(ed, QStringLiteral("retuned"));
    dialogs.clear();
    if (c.answer)
        dialogs.answerMsgBox(c.answer);
    selectStep(w, c.deleted);
    if (c.cut)
        QTest::keyClick(w->gridSteps, Qt::Key_X, Qt::ControlModifier);
    else
        QTest::keyClick(w->gridSteps, Qt::Key_Delete);
    settle();
    EXPECT_EQ(dialogs.prompts("msgbox").size(), c.answer ? 1u : 0u);
    EXPECT_EQ(w->document().mSteps.size(), c.steps);
    EXPECT_EQ(w->document().mSteps[0].Comment, c.saved ? QStringLiteral("retuned") : QStringLiteral("nominal"));
    const OutputSeqModel& m = ed->editor().model;
    if (c.answer == vbCancel) {
        EXPECT_TRUE(m.fileDirty());
        EXPECT_EQ(m.mFileName, w->document().stepSequenceFile(1));
    } else {
        EXPECT_FALSE(m.fileDirty());
        EXPECT_TRUE(m.mFileName.isEmpty()) << qPrintable(m.mFileName);
        EXPECT_FALSE(m.TestStepMode());
    }
}

INSTANTIATE_TEST_SUITE_P(OutputSequenceRun, DeletingSteps,
                         ::testing::Values(DeletionCase{"EditedSaved", 1, true, vbYes, true, 2},
                                           DeletionCase{"EditedDropped", 1, true, vbNo, false, 2},
                                           DeletionCase{"EditedCancelled", 1, true, vbCancel, false, 3},
                                           DeletionCase{"CutCancelled", 1, true, vbCancel, false, 3, true},
                                           DeletionCase{"CutSaved", 1, true, vbYes, true, 2, true},
                                           DeletionCase{"AnotherStep", 2, false, 0, false, 2}),
                         [](const ::testing::TestParamInfo<DeletionCase>& info) { return std::string(info.param.what); });

// Saved without transient segments, a Transient step's program leaves its
// Transient step behind: the step goes, and the editor goes on under the
// file of the Steady State step, whose row becomes the current one.
TEST_F(OutputSequenceRun, ATransientStepsProgramSavedWithoutSegmentsGoesOnUnderItsSteadyStateStep)
{
    frmTestSequence* w = runWindow({program(1, QStringLiteral("0")), transient()});
    ASSERT_TRUE(w);
    frmOutputSeq* ed = openStepProgram(w, 1);
    ASSERT_TRUE(ed);
    OutputSeqEditor& e = ed->editor();
    ASSERT_EQ(e.model.NumSegs(), 1);
    const QRect seg = ed->tblSegments->visualRect(ed->tblSegments->model()->index(OutputSeqModel::FirstSegmentRow, 0));
    QTest::mouseClick(ed->tblSegments->viewport(), Qt::LeftButton, {}, seg.center());
    QTest::keyClick(ed->tblSegments, Qt::Key_Delete);
    settle();
    ASSERT_EQ(e.model.NumSegs(), 0);
    ASSERT_TRUE(e.model.fileDirty());
    QTest::mouseClick(ed->toolBar->widgetForAction(ed->toolButton(QStringLiteral("SAVEAS"))), Qt::LeftButton);
    settle();
    ASSERT_EQ(w->document().mSteps.size(), 1);
    EXPECT_TRUE(w->document().mSteps[0].Segments.isEmpty());
    EXPECT_EQ(e.model.mFileName, w->document().stepSequenceFile(0));
    EXPECT_FALSE(QFile::exists(w->document().stepSequenceFile(0)));
    EXPECT_FALSE(e.model.fileDirty());
    EXPECT_EQ(w->gridSteps->currentIndex().row(), 0);
}

} // namespace
