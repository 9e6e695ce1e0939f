// Test plans run as the user runs them: the plan window of a Studio
// connected to a demo controller, or to a controller on a loopback socket
// that goes silent or answers slowly, its run buttons pressed by mouse and
// keys; the plan's sequences run in the Studio's test sequence window and
// write one report with the plan's.

#include "../../studio/tests/StudioLoopback.h"
#include "../../test-editor/tests/TestSequenceStudioTest.h"
#include "../../test-run/tests/RunLibraries.h"

#include "TestEditorState.h"
#include "RunWatch.h"
#include "TestSteps.h"
#include "frmTestPlan.h"

#include "RichAppender.h"
#include "RichText.h"
#include "SequenceReport.h"
#include "StepReportLines.h"
#include "StudioStandIns.h"
#include "WaitWatch.h"
#include "frmConnectSettings.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <mutex>

namespace {

using TestSteps::timer;

TestStepRecord control(const char* items)
{
    return TestSteps::plainStep(TestStepType::Control, QStringLiteral("Control"), QString::fromLatin1(items));
}

class PlanRuns : public TestSequenceStudioTest {
protected:
    PlanRuns() : TestSequenceStudioTest("PlanRuns") {}
    void SetUp() override
    {
        TestSequenceStudioTest::SetUp();
        libraries.emplace();
        RegisterTestPlanWindow();
        QFile form(QDir(folder).filePath(QStringLiteral("Test Reports/Templates/Form.rtf")));
        ASSERT_TRUE(form.open(QIODevice::WriteOnly));
        form.write("{\\rtf1\\ansi ACME Line Report\\par}");
    }
    void TearDown() override
    {
        silent = false;
        TestSequenceStudioTest::TearDown();
        server.reset();
        frmConnectSettings::forceTimeout(std::nullopt);
        libraries.reset();
    }

    // The sequence files `steps` (named S1, S2, ...) and the plan "Line.tpl"
    // of them, with these steps switched off and the template "Form";
    // written before any window holds its files.
    QString writePlan(const QList<QList<TestStepRecord>>& sequences, const QList<int>& offRows = {},
                      const QString& reportTemplate = QStringLiteral("Form"),
                      const QMap<int, std::function<void(TestSequenceDocument&)>>& edits = {})
    {
        QStringList files;
        for (qsizetype i = 0; i < sequences.size(); ++i)
            files << writeSequence(QStringLiteral("S%1.tsq").arg(i + 1), sequences[i], edits.value(int(i) + 1));
        const QString path = QDir(folder).filePath(QStringLiteral("Line.tpl"));
        TestPlanDocument doc;
        doc.mnuFileNew_Click();
        doc.mInfo.Desc = QStringLiteral("{\\rtf1\\ansi Check the line\\par}");
        doc.mInfo.ReportTemplate = reportTemplate;
        for (qsizetype i = 0; i < files.size(); ++i) {
            doc.ReadStepSummary(files[i], !offRows.contains(int(i) + 1));
            doc.mSteps.append(doc.mStepScratch[0]);
        }
        EXPECT_TRUE(doc.SaveTestPlan(path));
        mFiles = files;
        return path;
    }
    // The Studio's plan window, shown, with `plan` opened by File, Open.
    frmTestPlan* shownPlan(const QString& plan)
    {
        if (!studio || !studio->engine().connected() || !studio->mOwned.testPlan)
            return nullptr;
        auto* w = qobject_cast<frmTestPlan*>(studio->mOwned.testPlan->window());
        if (!w)
            return nullptr;
        w->resize(1000, 760);
        w->show();
        settle();
        dialogs.answerFile(plan);
        w->mnuFileOpen->trigger();
        settle();
        EXPECT_EQ(w->document().mFileName, plan);
        return w;
    }
    // The plan window on the KIV-74 demo controller.
    frmTestPlan* planOnDemo(const QString& plan)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile(QStringLiteral("KIV-74")));
        studio = open();
        if (!studio)
            return nullptr;
        studio->cmdConnect_Click();
        return shownPlan(plan);
    }
    // The plan window on a KIV-7 served on a loopback socket, each reply
    // `delayMs` late, none while `silent` is set.
    frmTestPlan* planOnLoopback(const QString& plan, int timeoutMs, int delayMs = 0)
    {
        server = serveDemo(sim, timeoutMs, [this, delayMs](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (silent)
                return a;
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line).trimmed());
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            a.delayMs = delayMs;
            return a;
        });
        storeSimulation("KIV-7");
        studio = open();
        if (!studio)
            return nullptr;
        connectOver(studio, *server);
        return shownPlan(plan);
    }
    frmTestSequence* sequenceWindow() const
    {
        return studio && studio->mOwned.testSequence ? qobject_cast<frmTestSequence*>(studio->mOwned.testSequence->window())
                                                      : nullptr;
    }
    static QWidget* button(frmTestPlan* w, const char* key)
    {
        return w->tlbRun->widgetForAction(w->runButton(QString::fromLatin1(key)));
    }
    static void press(frmTestPlan* w, const char* key)
    {
        QWidget* b = button(w, key);
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static bool ends(frmTestPlan* w, const QString& caption, int ms = 60000)
    {
        return QTest::qWaitFor([&] { return w->lbl[20]->text() == caption; }, ms);
    }
    static std::function<bool()> shows(frmTestPlan* w, const QString& caption)
    {
        return [w, caption] { return w->lbl[20]->text() == caption; };
    }
    static QStringList results(frmTestPlan* w)
    {
        QStringList out;
        for (int r = 0; r < w->stepModel->rowCount(); ++r)
            out << w->stepModel->index(r, 5).data().toString();
        return out;
    }
    static void clickRow(frmTestPlan* w, int row, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, mods,
                          w->gridSteps->visualRect(w->stepModel->index(row, 1)).center());
        settle();
    }
    QString report(frmTestPlan* w) const
    {
        SequenceReport* r = w->report();
        return r ? r->appender().document()->toPlainText() : QString();
    }
    // The positions of the texts in the report, in order; -1 where one is
    // missing or out of order.
    static QList<qsizetype> positions(const QString& text, const QStringList& parts)
    {
        QList<qsizetype> out;
        qsizetype from = 0;
        for (const QString& p : parts) {
            const qsizetype at = text.indexOf(p, from);
            out << at;
            if (at >= 0)
                from = at + p.size();
        }
        return out;
    }
    std::vector<ScriptedDialogService::Prompt> boxes(const QString& title) const
    {
        std::vector<ScriptedDialogService::Prompt> out;
        for (const auto& p : dialogs.prompts(QStringLiteral("msgbox")))
            if (p.title == title)
                out.push_back(p);
        return out;
    }

    std::optional<RunLibraries> libraries;
    QStringList mFiles;
    SimController sim;
    std::mutex simMutex;
    std::unique_ptr<LoopbackScpiServer> server;
    std::atomic<bool> silent{false};
};

// START on three sequences of Timer and Control steps: each row shows
// "Running..." while its sequence runs and Passed after; the buttons and
// the fields follow the run; one report holds the template, the plan's
// header and each sequence's own block under its plan step.
TEST_F(PlanRuns, StartRunsEverySequenceIntoOneReport)
{
    const QString plan = writePlan({{timer(), control("Output Enable,On")},
                                    {control("Output Enable,Off"), timer()},
                                    {timer(1)}});
    frmTestPlan* w = planOnDemo(plan);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->runButton("START")->isEnabled());
    EXPECT_FALSE(w->runButton("SHOW")->isEnabled());
    EXPECT_EQ(w->lbl[20]->text(), "Idle");

    QStringList midRun;
    bool startOn = true, showOn = false, newOn = true, allowEditOn = true, objectiveLocked = false;
    ActWhen during(shows(w, "Running Step 3..."), [&] {
        midRun = results(w);
        startOn = w->runButton("START")->isEnabled();
        showOn = w->runButton("SHOW")->isEnabled();
        newOn = w->mnuFileNew->isEnabled();
        allowEditOn = w->ckb[0]->isEnabled();
        objectiveLocked = w->rtf[2]->isReadOnly();
    });
    press(w, "START");
    ASSERT_TRUE(during.acted());
    ASSERT_TRUE(ends(w, "Done"));
    EXPECT_EQ(midRun, (QStringList{"Passed", "Passed", "Running..."}));
    EXPECT_FALSE(startOn);
    EXPECT_TRUE(showOn);
    EXPECT_FALSE(newOn);
    EXPECT_FALSE(allowEditOn);
    EXPECT_TRUE(objectiveLocked);
    EXPECT_EQ(results(w), (QStringList{"Passed", "Passed", "Passed"}));
    // The sequences the run went through are read again as they closed:
    // none of them is lost from the grid.
    for (int r = 0; r < 3; ++r) {
        EXPECT_FALSE(w->document().mSteps[r].Missing) << r;
        EXPECT_EQ(w->stepModel->index(r, 3).data().toString(), r < 2 ? "2" : "1") << r;
    }
    EXPECT_TRUE(w->runButton("START")->isEnabled());
    EXPECT_FALSE(w->runButton("SHOW")->isEnabled());
    EXPECT_TRUE(w->ckb[0]->isEnabled());
    EXPECT_FALSE(w->rtf[2]->isReadOnly());
    EXPECT_TRUE(w->mnuFileNew->isEnabled());
    EXPECT_EQ(w->gridSteps->currentIndex().row(), 2);

    const QString text = report(w);
    const QString pictured = QString(QChar::ObjectReplacementCharacter) + " Test Plan [Line]\n";
    const QList<qsizetype> at = positions(text, {"ACME Line Report", pictured, "Objective:", "Check the line",
                                                 "Preferences:", " Step 1.0 - ", " Test Sequence [Line] [S1]",
                                                 " Step 2.0 - ", " Test Sequence [Line] [S2]", " Step 3.0 - ",
                                                 " Test Sequence [Line] [S3]"});
    EXPECT_FALSE(at.contains(-1)) << text.toStdString();
    EXPECT_EQ(text.count(" Test Plan ["), 1);
    EXPECT_EQ(text.count(QStringLiteral("Step checkbox is off.")), 0);
    // Every sequence of the run shares one session number.
    frmTestSequence* seq = sequenceWindow();
    ASSERT_TRUE(seq);
    EXPECT_NE(seq->mSessionID, 0);
    EXPECT_EQ(seq->document().TestPlanName(), "Line");
    EXPECT_EQ(seq->document().TestPlanStep(), "3");
    EXPECT_TRUE(boxes("Unable to Run Test Step(s)").empty());
}

// A switched-off step in the middle is skipped with its own block and the
// run goes on; a step whose sequence holds values the controller cannot
// take fails the run there, and the rows after it stay empty.
TEST_F(PlanRuns, SkippedAndInvalidSteps)
{
    const QString plan = writePlan({{timer()}, {timer()}, {timer()}, {timer()}}, {2}, QStringLiteral("Form"),
                                   {{4, [](TestSequenceDocument& d) { d.mInfo.Limits = "40,9000,0,300"; }}});
    frmTestPlan* w = planOnDemo(plan);
    ASSERT_TRUE(w);
    // Row 4 (invalid) is switched off for the first run.
    QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                      QPoint(w->gridSteps->visualRect(w->stepModel->index(3, 0)).left() + 4,
                             w->gridSteps->visualRect(w->stepModel->index(3, 0)).center().y()));
    settle();
    ASSERT_FALSE(w->document().mSteps[3].Enable);
    press(w, "START");
    ASSERT_TRUE(ends(w, "Done"));
    EXPECT_EQ(results(w), (QStringList{"Passed", "Skipped", "Passed", "Skipped"}));
    QString text = report(w);
    const QChar pic = QChar::ObjectReplacementCharacter;
    const QList<qsizetype> at =
        positions(text, {QString(pic) + " Step 2.0 - " + pic + " Test Sequence [Line] [S2]\n",
                         "File Path: " + mFiles[1] + "\n", QString(pic) + "Skipped - ", " [Elapsed Time HH:MM:SS = ",
                         "Step checkbox is off.", " Step 3.0 - "});
    EXPECT_FALSE(at.contains(-1)) << text.toStdString();
    // The Step Result tab shows the skipped step's text.
    clickRow(w, 1);
    QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(4).center());
    settle();
    EXPECT_EQ(w->rtf[1]->toPlainText().trimmed(), "Step checkbox is off.");

    // Row 4 on again: its sequence fails the run.
    QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                      QPoint(w->gridSteps->visualRect(w->stepModel->index(3, 0)).left() + 4,
                             w->gridSteps->visualRect(w->stepModel->index(3, 0)).center().y()));
    settle();
    ASSERT_TRUE(w->document().mSteps[3].Enable);
    dialogs.answerMsgBox(vbNo); // the changed report is not saved
    press(w, "START");
    ASSERT_TRUE(ends(w, "Failed"));
    EXPECT_EQ(results(w), (QStringList{"Passed", "Skipped", "Passed", "Failed"}));
    text = report(w);
    EXPECT_TRUE(text.contains(QString(pic) + "Failed - ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Test Sequence contains invalid values.")) << text.toStdString();
    EXPECT_TRUE(w->document().mSteps[3].Invalid);
}

// NEXT runs the selected step alone and makes the row after it current;
// STEP runs the selected rows alone, pressed from the keyboard; neither
// writes the plan's header, and the other rows keep their results.
TEST_F(PlanRuns, NextAndStepRunTheSelectedRows)
{
    const QString plan = writePlan({{timer()}, {timer()}, {timer()}, {timer()}});
    frmTestPlan* w = planOnDemo(plan);
    ASSERT_TRUE(w);
    clickRow(w, 1);
    EXPECT_TRUE(w->runButton("NEXT")->isEnabled());
    press(w, "NEXT");
    ASSERT_TRUE(ends(w, "Done"));
    EXPECT_EQ(results(w), (QStringList{"", "Passed", "", ""}));
    EXPECT_EQ(w->gridSteps->currentIndex().row(), 2);
    EXPECT_EQ(report(w).count(" Test Plan ["), 0);

    clickRow(w, 2);
    clickRow(w, 3, Qt::ShiftModifier);
    ASSERT_EQ(w->selectedRows(), std::make_pair(3, 4));
    QWidget* step = button(w, "STEP");
    step->setFocus(Qt::TabFocusReason);
    QTest::keyClick(step, Qt::Key_Space);
    ASSERT_TRUE(ends(w, "Done"));
    EXPECT_EQ(results(w), (QStringList{"", "Passed", "Passed", "Passed"}));
    EXPECT_EQ(report(w).count(" Test Plan ["), 0);
    frmTestSequence* seq = sequenceWindow();
    ASSERT_TRUE(seq);
    EXPECT_EQ(seq->document().TestPlanStep(), "4");
}

// STOP while a sequence of the plan runs stops the plan there; SHOW brings
// the running row back; the Studio's New and the close box leave the
// running plan as it is; REPORT shows the report. Each is a click of its
// own during the running step.
TEST_F(PlanRuns, StopShowAndTheStudioDuringARun)
{
    const QString plan = writePlan({{timer()}, {timer(30)}, {timer()}});
    frmTestPlan* w = planOnDemo(plan);
    ASSERT_TRUE(w);
    int currentAfterShow = -1;
    qsizetype stepsAfterNew = -1;
    QString fileAfterNew;
    bool visibleAfterClose = false;
    ActWhen during(shows(w, "Running Step 2..."),
                   {[&] {
                        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                                          w->gridSteps->visualRect(w->stepModel->index(0, 1)).center());
                    },
                    [&] { press(w, "SHOW"); },
                    [&] {
                        currentAfterShow = w->gridSteps->currentIndex().row();
                        // New in the Studio's test menu.
                        studio->BuildTestManagerMenu();
                        for (QAction* a : studio->NewMenu->actions())
                            if (a->text() == "Test Plan")
                                a->trigger();
                    },
                    [&] {
                        stepsAfterNew = w->document().mSteps.size();
                        fileAfterNew = w->document().mFileName;
                        w->close();
                    },
                    [&] {
                        visibleAfterClose = w->isVisible();
                        press(w, "STOP");
                    }});
    press(w, "START");
    ASSERT_TRUE(during.acted());
    ASSERT_TRUE(ends(w, "Stopped", 20000));
    EXPECT_EQ(currentAfterShow, 1);
    EXPECT_EQ(stepsAfterNew, 3);
    EXPECT_EQ(fileAfterNew, plan);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_EQ(results(w), (QStringList{"Passed", "Stopped", ""}));

    press(w, "REPORT");
    settle();
    ASSERT_TRUE(w->report() && w->report()->window());
    EXPECT_TRUE(w->report()->window()->isVisible());
}

// A missing template, or one named outside the templates folder, refuses
// every run command with the message and shows Preferences; nothing runs.
TEST_F(PlanRuns, AMissingOrOutsideTemplateRefusesEveryRun)
{
    for (const char* name : {"Gone", "../x"}) {
        SCOPED_TRACE(name);
        const QString plan = writePlan({{timer()}, {timer()}}, {}, QString::fromLatin1(name));
        frmTestPlan* w = planOnDemo(plan);
        ASSERT_TRUE(w);
        clickRow(w, 0);
        dialogs.clear();
        for (const char* key : {"START", "RESUME", "STEP", "NEXT"}) {
            QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(0).center());
            press(w, key);
            settle();
            QTest::qWait(250);
            EXPECT_EQ(w->selectedTabKey(), "PREFS") << key;
            EXPECT_EQ(w->lbl[20]->text(), "Idle") << key;
        }
        const auto refused = boxes("Unable to Run Test Step(s)");
        ASSERT_EQ(refused.size(), 4u);
        EXPECT_EQ(refused[0].text, "The report template specified in the Preferences panel is missing or invalid.");
        EXPECT_EQ(results(w), (QStringList{"", ""}));
        EXPECT_EQ(report(w).count(" Test Plan ["), 0);
        StudioTest::TearDown();
        studio = nullptr;
    }
}

// A step's file deleted after the plan was opened stops the run at Idle
// with no result for it; Cancel at the report's save question leaves the
// run and the results as they were.
TEST_F(PlanRuns, ADeletedStepFileAndACancelledReportQuestion)
{
    const QString plan = writePlan({{timer()}, {timer()}, {timer()}});
    frmTestPlan* w = planOnDemo(plan);
    ASSERT_TRUE(w);
    press(w, "START");
    ASSERT_TRUE(ends(w, "Done"));
    const QString before = report(w);

    // The report holds the run: a new START asks to save it first.
    dialogs.answerMsgBox(vbCancel);
    press(w, "START");
    settle();
    QTest::qWait(250);
    EXPECT_EQ(w->document().mRunState, 0);
    EXPECT_EQ(results(w), (QStringList{"Passed", "Passed", "Passed"}));
    EXPECT_EQ(report(w), before);

    ASSERT_TRUE(QFile::remove(mFiles[1]));
    dialogs.answerMsgBox(vbNo);
    press(w, "START");
    // The sequence window says why; the run stops there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results(w)[0] == "Passed" && w->lbl[20]->text() == "Idle"; }, 20000));
    const auto why = boxes("Error Opening Test Sequence");
    ASSERT_EQ(why.size(), 1u);
    EXPECT_TRUE(why[0].text.contains("S2.tsq")) << why[0].text.toStdString();
    EXPECT_EQ(results(w), (QStringList{"Passed", "", ""}));
    EXPECT_EQ(w->document().mSteps[1].Result.Code, 0);
}

// The controller falls silent in the second sequence: its step fails after
// one time-out while the windows paint, and the plan ends Failed.
TEST_F(PlanRuns, ASilentControllerFailsTheStepAfterOneTimeout)
{
    constexpr int kTimeout = 1500;
    const QString plan = writePlan({{control("Output Enable,On")}, {control("Output Enable,Off")}, {timer()}});
    frmTestPlan* w = planOnLoopback(plan, kTimeout);
    ASSERT_TRUE(w);
    PaintCounter paints;
    ActWhen second(shows(w, "Running Step 2..."), [&] {
        silent = true;
        w->lbl[18]->installEventFilter(&paints);
        w->installEventFilter(&paints);
    });
    QElapsedTimer clock;
    press(w, "START");
    ASSERT_TRUE(second.acted());
    clock.start();
    ASSERT_TRUE(ends(w, "Failed", kTimeout + 20000));
    EXPECT_TRUE(endedWithinSeconds(clock.elapsed(), kTimeout / 1000.0 + 10)) << clock.elapsed();
    EXPECT_GT(paints.paints.load(), 0);
    EXPECT_EQ(results(w), (QStringList{"Passed", "Failed", ""}));
}

// With a long time-out, Escape ends the wait for the silent controller at
// once, and with it the plan's run.
TEST_F(PlanRuns, EscapeEndsTheWaitOfASilentController)
{
    constexpr int kTimeout = 30000;
    const QString plan = writePlan({{control("Output Enable,On")}, {timer()}});
    frmTestPlan* w = planOnLoopback(plan, kTimeout);
    ASSERT_TRUE(w);
    silent = true;
    WaitWatch watch;
    watch.waiting = [] {
        for (QWidget* bar : QApplication::allWidgets())
            if (bar->objectName() == QLatin1String("exchangeWaitBar") && bar->isVisible())
                return true;
        return false;
    };
    watch.stop = [w] { QTest::keyClick(w, Qt::Key_Escape); };
    watch.run([&] {
        press(w, "START");
        (void)ends(w, "Failed", kTimeout * 3);
    });
    EXPECT_TRUE(watch.stopped);
    EXPECT_TRUE(watch.turnedWhileWaiting);
    EXPECT_TRUE(watch.endedAfterStopWithin(10)) << watch.afterStop;
    EXPECT_EQ(w->lbl[20]->text(), "Failed");
    EXPECT_EQ(results(w), (QStringList{"Failed", ""}));
    silent = false;
}

// A controller that answers every command late, within the time-out: the
// plan passes.
TEST_F(PlanRuns, ASlowControllerWithinItsTimeoutPasses)
{
    const QString plan = writePlan({{control("Output Enable,On")}, {control("Output Enable,Off")}});
    // Every reply a tenth of a second late; a time-out far above that, so
    // that a loaded machine does not turn slow into silent.
    frmTestPlan* w = planOnLoopback(plan, 30000, 100);
    ASSERT_TRUE(w);
    press(w, "START");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !TestPlanState::running(w->document().mRunState); }, 120000));
    EXPECT_EQ(w->lbl[20]->text(), "Done");
    EXPECT_EQ(results(w), (QStringList{"Passed", "Passed"}))
        << "first step's result: " << w->document().mSteps[0].Result.Rtf.toStdString();
    for (const auto& p : dialogs.prompts("msgbox"))
        ADD_FAILURE() << p.title.toStdString() << ": " << p.text.toStdString();
}

// A test sequence window that never reports the end of its run (it took
// START and its run died): STOP ends the plan's wait as stopped, and the
// close box, refused during the run, ends it too.
struct SilentSequence : PlanSequence {
    bool runs = false;
    int open(const QString&, const QString&, int, const QString&) override { return 0; }
    void press(const QString& key) override
    {
        if (key == QLatin1String("START"))
            runs = true;
    }
    bool running() const override { return runs; }
    void setSessionId(qint64) override {}
};

TEST_F(PlanRuns, StopAndCloseEndAWaitNoDoneWillEnd)
{
    const QString plan = writePlan({{timer()}, {timer()}});
    frmTestPlan* w = planOnDemo(plan);
    ASSERT_TRUE(w);
    SilentSequence dead;
    w->setRunSequence(&dead);
    press(w, "START");
    ASSERT_TRUE(ends(w, "Running Step 1..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dead.runs; }, 10000));
    dead.runs = false; // its run died without a word
    QTest::qWait(300);
    EXPECT_EQ(w->lbl[20]->text(), "Running Step 1...");
    press(w, "STOP");
    ASSERT_TRUE(ends(w, "Stopped", 10000));
    EXPECT_EQ(results(w), (QStringList{"Stopped", ""}));

    dialogs.answerMsgBox(vbNo);
    press(w, "START");
    ASSERT_TRUE(ends(w, "Running Step 1..."));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dead.runs; }, 10000));
    dead.runs = false;
    w->close();
    ASSERT_TRUE(ends(w, "Stopped", 10000));
    EXPECT_TRUE(w->isVisible());
    w->setRunSequence(nullptr);
}

} // namespace

namespace {

// The split between the upper panels and the step grid, dragged by its
// handle: a drag of 10 pixels at 15 twips a pixel from a tab area of 3000
// twips in 6000 gives 0.525; drags past the ends hold at 0.9 and 0.1.
TEST(PlanSplitter, DraggingTheHandleSetsTheShare)
{
    const struct {
        int tabTwips, dragPixels, availableTwips;
        double share;
    } cases[] = {{3000, 10, 6000, 0.525}, {3000, 180, 6000, 0.9}, {3000, -180, 6000, 0.1}, {3000, 0, 6000, 0.5}};
    for (const auto& c : cases) {
        const int tab = c.tabTwips + c.dragPixels * 15;
        EXPECT_NEAR(TestEditorSettings::shareFromHeights(tab, c.availableTwips - tab, 0.5), c.share, 1e-12)
            << c.dragPixels;
    }

    const QString oldFolder = AppInfo::programFolder();
    AppInfo::setProgramFolder(TestEnv::freshFolder(QStringLiteral("plan-splitter")));
    {
        frmTestPlan w;
        w.resize(900, 700);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        TestSequenceUi::settle();
        const QList<int> before = w.splitter->sizes();
        ASSERT_EQ(before.size(), 2);
        QWidget* handle = w.splitter->handle(1);
        const QPoint grab = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grab);
        QTest::mouseMove(handle, grab + QPoint(0, 10));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(0, 10));
        TestSequenceUi::settle();
        const QList<int> after = w.splitter->sizes();
        EXPECT_EQ(after[0], before[0] + 10);
        EXPECT_NEAR(w.splitShare(), double(before[0] + 10) / (before[0] + before[1]), 1e-9);
    }
    DeleteSetting(SettingsSection());
    AppInfo::setProgramFolder(oldFolder);
}

} // namespace
