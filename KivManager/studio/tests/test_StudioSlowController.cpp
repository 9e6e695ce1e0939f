// The Studio against a controller on a network link that answers late,
// stops answering, or refuses a command: the window keeps repainting, the
// user can end the wait, nothing runs out of order, and the panel never
// shows as applied a value the controller does not hold.
#include "StudioLoopback.h"
#include "StudioUserPath.h"

#include "LoopbackScpiServer.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "StudioAdjust.h"
#include "frmAdjust.h"
#include "NumberText.h"
#include "ToggleButton.h"
#include "VisaErrors.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"
#include "WaitWatch.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QComboBox>
#include <QGroupBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Long enough that an answering controller on a loaded machine never times
// out during the connect; the silent cases wait for it in full.
constexpr int kTimeout = 5000;

enum class Stop { None, Escape, CancelKey };

// The KIV-7 demo served over a loopback socket, one reply per command
// line. It can be told to stay silent, to answer late, or to refuse the
// commands that start with a given header (the controller then holds
// nothing of them and reports a command error in its error queue, which
// the session reads after the status byte says so).
class StudioSlowController : public StudioOnLoopback {
protected:
    void SetUp() override
    {
        StudioOnLoopback::SetUp();
        connectStudio(kTimeout, [this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            {
                // Every line is heard, also the ones left unanswered.
                std::lock_guard lock(simMutex);
                heard << QString::fromLatin1(line).trimmed();
                if (silentAfter > 0 && heard.size() >= silentAfter)
                    silent = true;
                if (!silentFrom.isEmpty() && heard.last().startsWith(silentFrom))
                    silent = true;
            }
            if (silent)
                return a;
            // Held replies wait until the test lets them go (20 s at most).
            for (int i = 0; i < 4000 && holdReplies; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::lock_guard lock(simMutex);
            lines << QString::fromLatin1(line).trimmed();
            QStringList commands = QString::fromLatin1(line).split(QLatin1Char(';'));
            for (QString& c : commands)
                if (!refused.isEmpty() && c.trimmed().startsWith(refused))
                    c = QStringLiteral(":REFUSED");
            sim.send(commands.join(QLatin1Char(';')));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            return a;
        });
        if (HasFatalFailure())
            return;
        s->engine().SetOutput(false);
    }
    void TearDown() override
    {
        silent = false;
        holdReplies = false;
        StudioOnLoopback::TearDown();
    }
    void refuse(const QString& header)
    {
        std::lock_guard lock(simMutex);
        refused = header;
    }
    QString heldSetup(const QString& query)
    {
        std::lock_guard lock(simMutex);
        sim.send(query);
        return sim.readReply().trimmed();
    }
    // Types into a live field and presses Enter.
    void type(int index, const QString& text)
    {
        QLineEdit* f = s->num[size_t(index)];
        s->num_KeyPress(index, 0);
        f->setText(text);
        QTest::keyClick(f, Qt::Key_Return);
    }
    // Types into a cell of the program grid and leaves it with Enter.
    void typeCell(int row, int col, const QString& text)
    {
        s->tblProgram_Click(row, col);
        s->txtCellEdit->setText(text);
        s->mForceCommit = true;
        s->ValidateCellEdit();
    }
    // Runs action while a timer looks on; ends the wait as the user would
    // once it has run 300 ms.
    WaitWatch watch(const std::function<void()>& action, Stop stop = Stop::None)
    {
        WaitWatch r;
        r.waiting = [this] { return waitBar() && waitBar()->isVisible(); };
        if (stop == Stop::Escape)
            r.stop = [this] { QTest::keyClick(s, Qt::Key_Escape); };
        else if (stop == Stop::CancelKey)
            r.stop = [this] { cancelKey()->click(); };
        r.run(action);
        return r;
    }
    // The wait bar the Studio shows while its engine waits for the controller.
    QWidget* waitBar() const { return s->findChild<QWidget*>(QStringLiteral("exchangeWaitBar")); }
    QPushButton* cancelKey() const
    {
        QWidget* bar = waitBar();
        return bar ? bar->findChild<QPushButton*>() : nullptr;
    }
    std::vector<ScriptedDialogService::Prompt> errorBoxes(const ScriptedDialogService& d) const
    {
        std::vector<ScriptedDialogService::Prompt> r;
        for (const auto& p : d.prompts("msgbox"))
            if (p.title.startsWith(QStringLiteral("KIV Error - ")))
                r.push_back(p);
        return r;
    }
    // Every box's title and text, for a failure's message.
    static std::string allBoxes(const ScriptedDialogService& d)
    {
        QStringList out;
        for (const auto& p : d.prompts("msgbox"))
            out << p.title + QStringLiteral(": ") + p.text;
        return out.join(QStringLiteral(" | ")).toStdString();
    }

    // The lines the controller received that carry `what` (queries aside).
    int received(const QString& what)
    {
        std::lock_guard lock(simMutex);
        int n = 0;
        for (const QString& l : lines)
            for (const QString& c : l.split(QLatin1Char(';')))
                if (c.contains(what) && !c.contains(QLatin1Char('?')))
                    ++n;
        return n;
    }
    void clearReceived()
    {
        std::lock_guard lock(simMutex);
        lines.clear();
    }
    // Chooses an item of the EXECUTE menu.
    void choose(int id)
    {
        for (QAction* a : s->ExecuteMenu->actions())
            if (a->data().toInt() == id)
                a->trigger();
    }

    // The lines heard from the given one on.
    QStringList heardFrom(qsizetype first)
    {
        std::lock_guard lock(simMutex);
        return heard.mid(first);
    }
    // The same without the bare status reads ("*OPC?", "*STB?"): the link's
    // own check after a reply that did not come, and the polls of a wait,
    // of which a slow machine makes more.
    QStringList messagesFrom(qsizetype first)
    {
        QStringList r = heardFrom(first);
        r.removeAll(QStringLiteral("*OPC?"));
        r.removeAll(QStringLiteral("*STB?"));
        return r;
    }
    qsizetype heardCount()
    {
        std::lock_guard lock(simMutex);
        return heard.size();
    }
    // The controller stops answering at the n-th line heard from now on
    // (0: it answers).
    void silentAtLine(qsizetype n)
    {
        std::lock_guard lock(simMutex);
        silentAfter = n > 0 ? heard.size() + n : 0;
        silentFrom.clear();
        silent = false;
    }
    // The controller stops answering at the first line heard that starts
    // with `start`.
    void silentAt(const QString& start)
    {
        std::lock_guard lock(simMutex);
        silentAfter = 0;
        silentFrom = start;
        silent = false;
    }
    void enter(int index, const QString& text) { enterLiveField(*s, index, text); }
    void clickTool(const char* key) { clickStudioTool(*s, key); }

    QStringList lines;
    QStringList heard;
    qsizetype silentAfter = 0;
    QString silentFrom;
    QString refused;
    std::atomic<bool> silent{false};
    std::atomic<bool> holdReplies{false};
};

} // namespace

TEST_F(StudioSlowController, AFailedExecuteShowsOneErrorAndThenWhatTheControllerHolds)
{
    struct Case {
        const char* name;
        std::function<void()> stage;
        std::function<void()> fail;
        const char* boxStart;
        std::function<bool()> showsHeld;
        Stop stop = Stop::None;
    };
    auto volt1AndForm = [&] {
        typeCell(1, 1, "130");
        s->optForm[0]->setChecked(true);
    };
    auto showsVolt1AndForm = [&] {
        return s->tblProgram->item(1, 1)->text() == QStringLiteral("120.000000") && s->optForm[2]->isChecked();
    };
    const Case cases[] = {
        {"the controller refuses the program definition",
         [&] {
             typeCell(1, 1, "130");
             type(3, "2.5");
         },
         [&] { refuse(":PROG:DEF"); }, "Execute manual mode program failed.\r\n",
         [&] {
             return s->tblProgram->item(1, 1)->text() == QStringLiteral("120.000000") &&
                    s->num[3]->text() == QStringLiteral("1.0");
         }},
        {"the controller falls silent", volt1AndForm, [&] { silent = true; }, "Execute manual mode program failed.\r\n",
         showsVolt1AndForm},
        {"the user stops waiting for a silent controller", volt1AndForm, [&] { silent = true; },
         "Execute manual mode program failed.\r\n", showsVolt1AndForm, Stop::CancelKey},
        {"the controller refuses a control item", [&] { s->ckb[0]->setChecked(true); },
         [&] { refuse(":IPROT:STAT"); }, "Update control failed.",
         [&] { return !s->ckb[0]->isChecked(); }},
    };
    for (const Case& c : cases) {
        ScriptedDialogService dialogs;
        silent = false;
        refuse(QString());
        s->mStaging.setExecutionState(StudioStaging::Safe);
        s->RefreshControls(0);
        c.stage();
        ASSERT_TRUE(s->mStaging.any()) << c.name;
        c.fail();
        const bool silentCase = silent;
        const qsizetype before = heardCount();
        const WaitWatch r = watch([&] { s->ExecuteClicked(); }, c.stop);
        const QStringList intoSilence = messagesFrom(before);
        silent = false;
        refuse(QString());
        const auto boxes = errorBoxes(dialogs);
        ASSERT_EQ(boxes.size(), 1u) << c.name << ": " << allBoxes(dialogs);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(c.boxStart))) << c.name << ": " << qPrintable(boxes[0].text);
        EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u) << c.name;
        // The panel shows what the controller holds: nothing staged, nothing flashing.
        EXPECT_TRUE(c.showsHeld()) << c.name;
        EXPECT_FALSE(s->mStaging.any()) << c.name;
        EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Safe) << c.name;
        EXPECT_FALSE(s->mHoldRefresh) << c.name;
        EXPECT_DOUBLE_EQ(held("VOLT1").toDouble(), 120) << c.name;
        EXPECT_EQ(held("FORM"), QStringLiteral("3")) << c.name;
        EXPECT_EQ(held("CURR:PROT:TOUT"), QStringLiteral("10")) << c.name;
        EXPECT_EQ(heldSetup(":IPROT:STAT?"), QStringLiteral("0")) << c.name;
        // The window kept working while it waited; the wait ended at the
        // timeout, or when the user ended it, with the "cancelled" error.
        if (c.stop != Stop::None || silentCase) {
            EXPECT_TRUE(r.turnedWhileWaiting) << c.name;
        }
        // One message met the silence and nothing followed it; a wait the
        // user ended says so.
        if (silentCase && c.stop == Stop::None) {
            EXPECT_EQ(intoSilence.size(), 1) << c.name << ": " << qPrintable(intoSilence.join(QStringLiteral(" | ")));
        }
        if (c.stop != Stop::None) {
            EXPECT_TRUE(r.stopped) << c.name;
            EXPECT_TRUE(boxes[0].text.contains(VisaErr::cancelledText())) << c.name << ": " << qPrintable(boxes[0].text);
        }
    }
}

TEST_F(StudioSlowController, AnExecuteTheControllerStopsAnsweringIsReportedOnceAndNothingFollowsIt)
{
    // EXECUTE of a staged current limit (manual-mode program) and protection
    // state (control set), clicked with the mouse; the controller stops
    // answering at one of its messages.
    struct Case {
        const char* name;
        const char* typed;  // the current limit typed
        // The messages EXECUTE sends, in order, as they start (the program
        // change, the manual-mode program read afresh, the control set);
        // the last one gets no answer.
        QStringList messages;
        const char* boxHas;  // what the one error box says
        const char* limit;   // the current limit the controller holds afterwards
        const char* shown;   // and the panel shows
    };
    const Case cases[] = {
        {"the program change gets no answer", "12.5", {":SOUR:CURR:LIM 12.5"}, "Execute manual mode program failed.\r\n", "20", "20.000"},
        {"the program read after the change gets no answer", "15",
         {":SOUR:CURR:LIM 15", ":PROG:NAME 0;:PROG:DEF?", ":PROG:NAME 0;*STB?"},
         "Reading KIV Program 0 failed.",
         "15",
         "15.000"},
        {"the control set gets no answer", "12.5",
         {":SOUR:CURR:LIM 12.5", ":PROG:NAME 0;:PROG:DEF?", ":PROG:NAME 0;*STB?", ":IPROT:STAT,1"},
         "Update control failed.",
         "12.5",
         "12.500"},
    };
    for (const Case& c : cases) {
        ScriptedDialogService dialogs;
        silentAtLine(0);
        ASSERT_EQ(s->mStaging.executionState(), StudioStaging::Safe) << c.name;
        ASSERT_EQ(heldSetup(":IPROT:STAT?"), QStringLiteral("0")) << c.name;
        enter(1, QString::fromLatin1(c.typed));
        QTest::mouseClick(s->ckb[0], Qt::LeftButton);
        ASSERT_TRUE(s->mStaging.any()) << c.name;
        const qsizetype before = heardCount();
        silentAt(c.messages.last());
        clickTool("EXECUTE");
        const QStringList after = messagesFrom(before);
        silentAtLine(0);
        // One error, and nothing sent after the message left unanswered.
        const auto boxes = errorBoxes(dialogs);
        ASSERT_EQ(boxes.size(), 1u) << c.name << ": " << allBoxes(dialogs);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(c.boxHas))) << c.name << ": " << qPrintable(boxes[0].text);
        EXPECT_TRUE(boxes[0].text.contains(VisaErr::timeoutText())) << c.name << ": " << qPrintable(boxes[0].text);
        EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u) << c.name;
        ASSERT_EQ(after.size(), c.messages.size()) << c.name << ": " << qPrintable(after.join(QStringLiteral(" | ")));
        for (qsizetype i = 0; i < after.size(); ++i)
            EXPECT_TRUE(after[i].startsWith(c.messages[i])) << c.name << ": " << qPrintable(after[i]);
        // The controller holds what reached it; the panel shows that, with
        // nothing staged, and the output is as it was.
        EXPECT_DOUBLE_EQ(held("CURR:LIM").toDouble(), KivText::parseInvariant(QString::fromLatin1(c.limit)).value_or(-1))
            << c.name;
        EXPECT_EQ(s->num[1]->text(), QString::fromLatin1(c.shown)) << c.name;
        EXPECT_EQ(heldSetup(":IPROT:STAT?"), QStringLiteral("0")) << c.name;
        EXPECT_FALSE(s->ckb[0]->isChecked()) << c.name;
        EXPECT_FALSE(s->mStaging.any()) << c.name;
        EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Safe) << c.name;
        EXPECT_FALSE(s->engine().frontPanel().output()) << c.name;
        EXPECT_FALSE(s->engine().frontPanel().outputPending()) << c.name;

        // The window works on: once the controller answers, the same EXECUTE
        // goes through without an error.
        ScriptedDialogService again;
        QTest::mouseClick(s->ckb[0], Qt::LeftButton);
        ASSERT_TRUE(s->mStaging.any()) << c.name;
        clickTool("EXECUTE");
        EXPECT_TRUE(again.prompts("msgbox").empty()) << c.name;
        EXPECT_EQ(heldSetup(":IPROT:STAT?"), QStringLiteral("1")) << c.name;
        EXPECT_TRUE(s->ckb[0]->isChecked()) << c.name;
        EXPECT_FALSE(s->mStaging.any()) << c.name;
        // The protection state back as it was for the next case (the cases
        // run in this order: only the last one keeps the new current limit).
        QTest::mouseClick(s->ckb[0], Qt::LeftButton);
        clickTool("EXECUTE");
        ASSERT_EQ(heldSetup(":IPROT:STAT?"), QStringLiteral("0")) << c.name;
    }
}

TEST_F(StudioSlowController, ImmediateWritesToASilentControllerKeepTheWindowAliveAndCanBeStopped)
{
    struct Action {
        const char* name;
        std::function<void()> run;
        std::function<bool()> showsHeld;  // the panel shows the controller's value again
    };
    const Action actions[] = {
        {"a typed current limit", [&] { type(1, "12.5"); }, [&] { return s->num[1]->text() == QStringLiteral("20.000"); }},
        {"form one", [&] { s->optForm[0]->setChecked(true); }, [&] { return s->optForm[2]->isChecked() && s->mKivForm == 3; }},
        {"the protection state", [&] { s->ckb[0]->setChecked(true); }, [&] { return !s->ckb[0]->isChecked(); }},
        {"a larger frequency span", [&] { s->cbo[0]->setCurrentIndex(3); },
         [&] { return s->cbo[0]->currentText() == QStringLiteral("600"); }},
    };
    for (Stop stop : {Stop::None, Stop::Escape, Stop::CancelKey}) {
        for (const Action& a : actions) {
            const std::string what = std::string(a.name) + (stop == Stop::None ? "" : stop == Stop::Escape ? ", Escape" : ", Cancel key");
            ScriptedDialogService dialogs;
            silent = false;
            s->mStaging.setExecutionState(StudioStaging::Immediate);
            s->RefreshControls(0);
            silent = true;
            const WaitWatch r = watch(a.run, stop);
            silent = false;
            // The window kept working while it waited; the wait ended at the
            // timeout, or when the user ended it, with the "cancelled" error.
            EXPECT_TRUE(r.turnedWhileWaiting) << what;
            EXPECT_TRUE(r.endedWithin(2 * kTimeout / 1000.0 + 5)) << what << ": " << r.total << " ms";
            const auto boxes = errorBoxes(dialogs);
            ASSERT_FALSE(boxes.empty()) << what;
            if (stop != Stop::None) {
                EXPECT_TRUE(r.stopped) << what;
                EXPECT_TRUE(r.endedAfterStopWithin(kTimeout / 1000.0 + 5)) << what << ": " << r.afterStop << " ms";
                EXPECT_TRUE(boxes[0].text.contains(VisaErr::cancelledText())) << what << ": " << qPrintable(boxes[0].text);
            }
            EXPECT_TRUE(a.showsHeld()) << what;
            EXPECT_FALSE(s->mStaging.any()) << what;
            EXPECT_FALSE(waitBar() && waitBar()->isVisible()) << what;
        }
    }
    EXPECT_DOUBLE_EQ(held("CURR:LIM").toDouble(), 20);
    EXPECT_EQ(held("FORM"), QStringLiteral("3"));
    EXPECT_EQ(heldSetup(":IPROT:STAT?"), QStringLiteral("0"));
}

TEST_F(StudioSlowController, ImmediateWritesToASlowControllerArriveInOrderAndInputWaits)
{
    ScriptedDialogService dialogs;
    s->mStaging.setExecutionState(StudioStaging::Immediate);
    // The controller holds its reply to the first write back until the
    // user has clicked another option and typed into another field while
    // the window waits: neither reaches the panel, so nothing starts a
    // second exchange in the middle of the first. A wait that kept the
    // window from working would never see the reply.
    holdReplies = true;
    QTimer meddle;
    meddle.setSingleShot(true);
    bool meddled = false;
    int looks = 0;
    QObject::connect(&meddle, &QTimer::timeout, [&] {
        if (!(waitBar() && waitBar()->isVisible())) {
            if (++looks < 1000)
                meddle.start(10);
            return;
        }
        meddled = true;
        QTest::mouseClick(s->optForm[0], Qt::LeftButton);
        QTest::keyClicks(s->num[2], QStringLiteral("7"));
        QTest::keyClick(s->num[2], Qt::Key_Return);
        holdReplies = false;
    });
    const qsizetype before = server->lines().size();
    meddle.start(40);
    const WaitWatch r = watch([&] { type(1, "8.5"); });
    meddle.stop();
    holdReplies = false;
    // The window kept working while it waited, and the user's click and
    // keys came while it did.
    EXPECT_TRUE(r.turnedWhileWaiting);
    EXPECT_TRUE(meddled);
    EXPECT_TRUE(errorBoxes(dialogs).empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    EXPECT_DOUBLE_EQ(held("CURR:LIM").toDouble(), 8.5);
    EXPECT_EQ(s->num[1]->text(), QStringLiteral("8.500"));
    EXPECT_EQ(held("FORM"), QStringLiteral("3"));
    EXPECT_TRUE(s->optForm[2]->isChecked());
    EXPECT_EQ(held("CURR:PROT:LEV"), QStringLiteral("20"));
    EXPECT_EQ(s->num[2]->text(), QStringLiteral("20.000"));
    // Only the current limit went out.
    const QList<QByteArray> lines = server->lines().mid(before);
    for (const QByteArray& l : lines)
        EXPECT_FALSE(l.contains("FORM") || l.contains("CURR:PROT:LEV")) << l.constData();
    EXPECT_FALSE(s->mStaging.any());
}

// An engine error left from an earlier Immediate write that the controller
// refused does not cut short the EXECUTE that choosing "Immediate" runs:
// every staged line goes out, and no operation stays named afterwards.
TEST_F(StudioSlowController, ImmediateFromTheMenuAfterARefusedWriteSendsEverythingStaged)
{
    ScriptedDialogService dialogs;
    dialogs.answerInput(QStringLiteral("QUIVER"));
    choose(24609);
    ASSERT_TRUE(s->UpdateNow());
    refuse(":SOUR:VOLT");
    clearReceived();
    typeCell(1, 1, "130");
    refuse(QString());
    ASSERT_EQ(errorBoxes(dialogs).size(), 1u);
    EXPECT_DOUBLE_EQ(held("VOLT1").toDouble(), 120);

    choose(24608);
    ASSERT_FALSE(s->UpdateNow());
    typeCell(1, 1, "125");
    QTest::mouseClick(s->ckb[0], Qt::LeftButton);
    ASSERT_TRUE(s->mStaging.pending(StudioStaging::Volt1));
    ASSERT_TRUE(s->mStaging.pending(StudioStaging::ProtState));
    clearReceived();
    dialogs.answerInput(QStringLiteral("QUIVER"));
    choose(24609);
    EXPECT_EQ(dialogs.prompts("input").size(), 2u);
    EXPECT_DOUBLE_EQ(held("VOLT1").toDouble(), 125);
    EXPECT_EQ(heldSetup(":IPROT:STAT?"), QStringLiteral("1"));
    EXPECT_EQ(received(":IPROT:STAT"), 1);
    EXPECT_EQ(errorBoxes(dialogs).size(), 1u);
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_TRUE(s->mErrSource.isEmpty());
    EXPECT_TRUE(s->UpdateNow());
}

// A limit changed on the adjust panel in Immediate mode that the controller
// refuses is written once and told once; the controller keeps its limit.
TEST_F(StudioSlowController, APanelLimitTheControllerRefusesIsWrittenOnceAndToldOnce)
{
    ScriptedDialogService dialogs;
    dialogs.answerInput(QStringLiteral("QUIVER"));
    choose(24609);
    ASSERT_TRUE(s->UpdateNow());
    QTest::mouseClick(s->fra[0], Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(s->adjustPanel());
    AdjustPanel& p = s->adjustPanel()->form()->panel();
    ASSERT_EQ(p.mode(), 4);
    const QString before = heldSetup(":FREQ:LIM:MAX?");
    for (const bool refusing : {true, false}) {
        // The setting is refused; reading it back is not.
        refuse(refusing ? QStringLiteral(":FREQ:LIM:MAX ") : QString());
        clearReceived();
        const size_t boxes = errorBoxes(dialogs).size();
        p.boxTyped(3, refusing ? QStringLiteral("70") : QStringLiteral("75"));
        p.boxEnter(3);
        EXPECT_EQ(received(":FREQ:LIM:MAX"), 1) << refusing;
        EXPECT_EQ(errorBoxes(dialogs).size(), boxes + (refusing ? 1 : 0)) << refusing;
        if (refusing) {
            EXPECT_EQ(heldSetup(":FREQ:LIM:MAX?"), before);
        } else {
            EXPECT_DOUBLE_EQ(KivText::parseInvariant(heldSetup(":FREQ:LIM:MAX?")).value_or(0), 75);
        }
    }
}
