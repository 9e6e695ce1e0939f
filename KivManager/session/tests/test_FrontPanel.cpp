// Status exchange, relayed events, the poll, front-panel buttons and control sets.
#include "SessionTestSupport.h"

#include "FrontPanelExchanges.h"
#include "ProgramsPage.h"
#include "SimController.h"
#include "SimLink.h"
#include "clsKiv.h"
#include "ScriptedDialogService.h"
#include "ToggleButton.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {
class FrontPanel : public SessionTest {
protected:
    frmViewEdit* w = nullptr;
    FakeReader* reader = nullptr;
    FakeLink* link = nullptr;
    void SetUp() override
    {
        SessionTest::SetUp();
        w = openLive();
        ASSERT_NE(w, nullptr);
        reader = static_cast<FakeReader*>(w->frmRead());
        link = &reader->link;
    }
    // The key shows v as the controller reported it: the engine holds
    // it, and nothing is sent.
    void quietly(ToggleButton* b, bool v)
    {
        QSignalBlocker q(b);
        b->setValue(v);
        w->engine().frontPanel().setValue(b == w->cmdOutput() ? FrontPanelState::Output
                                          : b == w->cmdLock() ? FrontPanelState::Lock
                                                              : FrontPanelState::Transient, v);
    }
};
} // namespace

TEST_F(FrontPanel, StatusExchangeShowsOutputProgramAndSoftStart)
{
    w->mExtendedQuery = true;
    QSignalSpy buttons(w, &frmViewEdit::ButtonStatus);
    QSignalSpy done(w, &frmViewEdit::TransientDone);
    QColor colourWhileRunning;
    link->onRemoteStatus = [&] {
        colourWhileRunning = w->cmdTrans()->onColor();
        emit reader->OperationComplete(1);   // the transient ends
    };
    link->replies.push_back("1;3;0;1024;0");
    w->UpdateStatus();
    EXPECT_EQ(link->written.first(), ":STAT:OPER:ENAB 6144;*ESE 193;:OUTP?;:PROG:EXEC?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
    EXPECT_TRUE(w->cmdOutput()->Value());
    EXPECT_EQ(w->statusExchange().executingProgram, 3);
    EXPECT_EQ(w->panel("PROG")->panelText(), "PROGRAM 3");
    EXPECT_EQ(link->interpreted, QList<int>({0}));
    EXPECT_EQ(colourWhileRunning, QColor(140, 170, 230));  // soft start colour
    EXPECT_GE(link->remotePolls, 1);
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(w->cmdTrans()->Value());
    EXPECT_FALSE(w->busy());
    // Each button the exchange switched is reported, also while the window
    // is busy with the exchange: OUTPUT on, TRANS on while the transient
    // runs and off when it ends.
    const QList<QVariantList> switched = {{1, true}, {3, true}, {3, false}};
    EXPECT_EQ(QList<QVariantList>(buttons.begin(), buttons.end()), switched);

    // Operation complete: TRANS off and no soft start, even with the ramp bit.
    link->replies.push_back("0;0;0;1024;1");
    w->UpdateStatus();
    EXPECT_FALSE(w->cmdOutput()->Value());
    EXPECT_FALSE(w->statusExchange().softStart);
    EXPECT_FALSE(w->cmdTrans()->Value());
    EXPECT_EQ(w->panel("PROG")->panelText(), "MANUAL MODE");
    EXPECT_EQ(buttons.count(), 4);
    EXPECT_EQ(buttons.last(), QVariantList({1, false})); // TRANS was off already: no report

    // Without the extended query there is no program field.
    w->mExtendedQuery = false;
    link->written.clear();
    link->replies.push_back("0;0;0;1");
    w->UpdateStatus();
    EXPECT_FALSE(link->written.first().contains(":PROG:EXEC?"));
    EXPECT_EQ(w->statusExchange().executingProgram, 0);
    EXPECT_TRUE(w->panel("PROG")->panelText().isEmpty());
    EXPECT_FALSE(w->panel("PROG")->panelEnabled());

    // A garbled or stale reply is a failed exchange, not an output off or
    // a transient running.
    ScriptedDialogService dialogs;
    quietly(w->cmdOutput(), true);
    for (const char* reply : {"HLXC KIV-5 v4.40", "1;0;0;x"}) {
        dialogs.clear();
        link->replies.push_back(reply);
        w->UpdateStatus();
        EXPECT_TRUE(w->cmdOutput()->Value()) << reply;
        EXPECT_FALSE(w->cmdTrans()->Value()) << reply;
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << reply;
        EXPECT_TRUE(dialogs.last()->text.startsWith("Status Update Failed.")) << reply;
    }
    EXPECT_FALSE(w->busy());
}

TEST_F(FrontPanel, RemoteStatusPanelAndPollGating)
{
    QSignalSpy events(w, &frmViewEdit::StatusEvent);
    emit reader->RemoteStaus(3);
    emit reader->RemoteStaus(3);
    EXPECT_EQ(events.count(), 1);
    EXPECT_EQ(w->panel("REM")->picture(), "KIV");
    EXPECT_EQ(w->panel("REM")->tag(), "BSY");
    emit reader->RemoteStaus(2);
    EXPECT_EQ(w->panel("REM")->toolTip(), "Remote Interface Not Responding");
    EXPECT_EQ(events.count(), 2);

    // Never armed: traffic never starts the poll.
    for (int s : {0, 2})
        emit reader->VisaActive(s);
    EXPECT_FALSE(w->tmrRemoteStatus()->isActive());
}

TEST_F(FrontPanel, StatusMessagesAreShortenedAfterTheVerb)
{
    QSignalSpy msgs(w, &frmViewEdit::StatusMessage);
    emit reader->StatusMessage("Reading Program 12, Segment 40...");
    EXPECT_EQ(w->panel("STATUS")->panelText(), "Program 12, Segment 40...");
    const QString thirty = "Reading waveform 10 of 22 xxxx";
    ASSERT_EQ(thirty.size(), 30);
    emit reader->StatusMessage(thirty);
    EXPECT_EQ(w->panel("STATUS")->panelText(), thirty);
    EXPECT_EQ(msgs.count(), 2);
}

TEST_F(FrontPanel, ProtectionAndPowerOnEvents)
{
    quietly(w->cmdOutput(), true);
    emit reader->CurrentProtect(1);
    EXPECT_EQ(w->panel("PROT")->toolTip(), "Current Protect");
    EXPECT_EQ(w->panel("PROT")->tag(), "IPROT");
    EXPECT_FALSE(w->cmdOutput()->Value());
    EXPECT_TRUE(link->written.isEmpty());   // shown only, nothing written

    QSignalSpy shutdown(w, &frmViewEdit::Shutdown);
    emit reader->ShutDown(1);
    EXPECT_EQ(shutdown.count(), 1);
    EXPECT_TRUE(w->panel("SHUTDOWN")->panelEnabled());

    link->replies.push_back("0;0;0;1");
    emit reader->PowerOn(1);
    EXPECT_TRUE(w->cmdLock()->Value());
    EXPECT_EQ(w->panel("PON")->picture(), "POWER");
    ASSERT_EQ(link->written.size(), 1);   // the status exchange, no lock command
    EXPECT_TRUE(link->written[0].startsWith(":STAT:OPER:ENAB 6144;*ESE 193;:OUTP?;"));
}

TEST_F(FrontPanel, ButtonsSendTheirCommands)
{
    QSignalSpy status(w, &frmViewEdit::ButtonStatus);
    link->replies.push_back("1");
    w->cmdOutput()->setValue(true);
    EXPECT_EQ(link->written, QStringList({":OUTP 1", ":OUTP?"}));
    EXPECT_TRUE(w->cmdOutput()->Value());
    ASSERT_GE(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toInt(), 1);

    // A failed switch shows the state the controller reports, and on when
    // it cannot say.
    ScriptedDialogService dialogs;
    link->failOn = QStringList{":OUTP 0"};
    for (const char* reread : {"1", ""}) {
        quietly(w->cmdOutput(), true);
        link->written.clear();
        if (*reread)
            link->replies.push_back(reread);
        w->cmdOutput()->setValue(false);
        EXPECT_EQ(link->written, QStringList({":OUTP 0", ":OUTP?"}));
        EXPECT_TRUE(w->cmdOutput()->Value()) << reread;
        ASSERT_FALSE(dialogs.prompts("msgbox").empty());
        EXPECT_TRUE(dialogs.last()->text.startsWith("Output On/Off Failed.\r\nLast command = "));
    }
    link->failOn.clear();

    link->written.clear();
    w->cmdLock()->setValue(true);
    w->cmdLock()->setValue(false);
    EXPECT_EQ(link->written, QStringList({"*GTL", "*LLO"}));

    link->written.clear();
    w->cmdBeep()->setValue(true);
    EXPECT_EQ(link->written, QStringList({":SYST:BEEP"}));
    EXPECT_FALSE(w->cmdBeep()->Value());

    // EXECUTE without a program shown writes nothing and springs back.
    link->written.clear();
    w->cmdExecute()->setValue(true);
    EXPECT_TRUE(link->written.isEmpty());
    EXPECT_FALSE(w->cmdExecute()->Value());

    // TRANS off: the transient reset, or "*RST" on old large-family firmware.
    struct Case { const char* model; float rev; const char* cmd; };
    for (Case c : {Case{"KIV-74", 2.36f, "*RST"}, Case{"KIV-74", 2.37f, ":PROG:NAME 0;:PROG:EXEC:TRANS:RESET"},
                   Case{"KIV-7", 4.2f, ":PROG:NAME 0;:PROG:EXEC:TRANS:RESET"}}) {
        w->mModel = c.model;
        w->mFirmwareRev = c.rev;
        quietly(w->cmdTrans(), true);
        link->written.clear();
        w->cmdTrans()->setValue(false);
        EXPECT_EQ(link->written, QStringList({c.cmd})) << c.model << " " << c.rev;
    }
}

TEST_F(FrontPanel, TransientTriggerWaitsUntilTheOperationCompletes)
{
    QSignalSpy done(w, &frmViewEdit::TransientDone);
    link->replies.push_back("0");   // the status byte after the trigger
    int polls = 0;
    link->onRemoteStatus = [&] {
        if (++polls == 3)
            emit reader->OperationComplete(1);
    };
    w->cmdTrans()->setValue(true);
    EXPECT_EQ(link->written.first(), "*OPC;*TRG;*STB?");
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(w->cmdTrans()->Value());
    EXPECT_FALSE(w->busy());
}

TEST_F(FrontPanel, ControlSetsTurnTheOutputOffFirstAndOnLast)
{
    w->cbo(2)->addItems({"150", "300", "600", "1200"});
    w->cbo(2)->setCurrentIndex(1);
    quietly(w->cmdOutput(), true);
    link->replies.push_back("1200;1");
    const QString r = w->UpdateControl(":OUTP,1;:FREQ:SPAN,1200");
    ASSERT_EQ(link->written.size(), 2);
    EXPECT_EQ(link->written[0], ":OUTP,0;:FREQ:SPAN,1200;:OUTP,1");
    EXPECT_EQ(link->written[1], ":FREQ:SPAN?;:OUTP?");
    EXPECT_EQ(r, ":FREQ:SPAN?;:OUTP?\r\n1200;1");
    EXPECT_EQ(w->cbo(2)->currentText(), "1200");

    // The output already off: nothing at all.
    quietly(w->cmdOutput(), false);
    link->written.clear();
    EXPECT_TRUE(w->UpdateControl(":OUTP,0").isEmpty());
    EXPECT_TRUE(link->written.isEmpty());

    // Output on from off.
    link->replies.push_back("1");
    w->UpdateControl(":OUTP,1");
    EXPECT_EQ(link->written, QStringList({":OUTP,1", ":OUTP?"}));

    // An unchanged span writes nothing.
    link->written.clear();
    EXPECT_TRUE(w->UpdateControl(":FREQ:SPAN,1200").isEmpty());
    EXPECT_TRUE(link->written.isEmpty());
}

TEST_F(FrontPanel, ImpedanceNeedsTheOutputOffOnlyOnTheLargeFamily)
{
    for (const char* model : {"KIV-7", "KIV-74"}) {
        w->mModel = model;
        quietly(w->cmdOutput(), true);
        w->num(5)->setText("0.10");
        link->written.clear();
        link->replies.push_back("0.2;1");
        w->UpdateControl(":IMPED,0.2");
        const bool large = QString(model) == "KIV-74";
        EXPECT_EQ(link->written[0], large ? ":OUTP,0;:IMPED,0.2" : ":IMPED,0.2") << model;
    }
}

TEST_F(FrontPanel, DisconnectDuringATransientIsParked)
{
    state(w).mConnected = true;
    quietly(w->cmdTrans(), true);
    QSignalSpy states(w, &frmViewEdit::ConnectState);
    w->Disconnect();
    EXPECT_TRUE(w->sessionConnected());
    EXPECT_EQ(w->cmdExecute()->Tag, "DISCONNECT");
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(0).toInt(), 2);
    // Taken once the transient is over, on a later turn of the timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->sessionConnected(); }, 10000));
    EXPECT_EQ(states.last().at(0).toInt(), 1);
    EXPECT_TRUE(link->written.contains("*GTL"));
}

TEST_F(FrontPanel, AnErrorLoggedWhileConnectingFailsTheConnect)
{
    ScriptedDialogService dialogs;
    for (int mode : {2, 6, 3}) {
        frmViewEdit* c = open(mode);
        ASSERT_NE(c, nullptr);
        FakeLink& l = linkOf(c);
        // No reply to the status exchange: "Status Update Failed." is logged.
        state(c).mErrorVerbose = false;
        QSignalSpy states(c, &frmViewEdit::ConnectState);
        c->Connect();
        EXPECT_FALSE(c->sessionConnected()) << mode;
        ASSERT_GE(states.count(), 2);
        EXPECT_EQ(states.last().at(0).toInt(), 1);
        EXPECT_FALSE(static_cast<FakeReader*>(c->frmRead())->open) << "the link is closed again";
        EXPECT_FALSE(c->mdb().isOpen());
        // Once the controller answers, the same window connects.
        l.replies.push_back("0;0;0;1");
        c->Connect();
        EXPECT_TRUE(c->sessionConnected()) << mode;
    }
}

TEST_F(FrontPanel, PollRunsEverySecondAndPausesDuringTraffic)
{
    frmViewEdit* c = open(2);
    ASSERT_NE(c, nullptr);
    FakeLink& l = linkOf(c);
    FakeReader* r = static_cast<FakeReader*>(c->frmRead());
    l.replies.push_back("0;0;0;1");
    c->Connect();
    ASSERT_TRUE(c->sessionConnected());
    ASSERT_TRUE(c->pollArmed());
    EXPECT_EQ(c->tmrRemoteStatus()->interval(), 1000);
    emit r->VisaActive(1);
    EXPECT_FALSE(c->tmrRemoteStatus()->isActive());
    emit r->VisaActive(2);   // traffic while paused keeps it paused
    EXPECT_FALSE(c->tmrRemoteStatus()->isActive());
    emit r->VisaActive(0);
    EXPECT_TRUE(c->tmrRemoteStatus()->isActive());
    const int before = l.remotePolls;
    EXPECT_TRUE(QTest::qWaitFor([&] { return l.remotePolls > before; }, 10000)) << "the poll did not run again";

    // Disconnecting stops it; traffic afterwards does not start it again.
    c->Disconnect();
    EXPECT_FALSE(c->tmrRemoteStatus()->isActive());
    emit r->VisaActive(0);
    EXPECT_FALSE(c->tmrRemoteStatus()->isActive());
}

TEST_F(FrontPanel, ExecuteRunsTheShownProgramAndRecachesP0)
{
    QTreeWidget* t = w->trvProgSeg();
    t->setCurrentItem(t->topLevelItem(5));
    w->RefreshSelectedNode();
    ASSERT_EQ(w->progSel(), 5);
    quietly(w->cmdOutput(), false);
    w->cmdOutput()->Tag = "ON";
    QSignalSpy changed(w, &frmViewEdit::ProgramChanged);
    link->replies.push_back("1;0;0;1");
    link->replies.push_back("FREQ,50");
    w->cmdExecute()->setValue(true);
    ASSERT_EQ(link->written.size(), 2);
    EXPECT_EQ(link->written[0], ":PROG:NAME 5;:PROG:EXEC;:OUTP 1;:OUTP?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?");
    EXPECT_EQ(link->written[1], ":PROG:NAME 0;:PROG:DEF?");
    EXPECT_TRUE(w->cmdOutput()->Tag.isEmpty());
    EXPECT_TRUE(w->cmdOutput()->Value());
    EXPECT_EQ(w->statusExchange().executingProgram, 5);
    EXPECT_FALSE(w->cmdExecute()->Value());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0);
    Recordset p0 = w->mdb().openRecordset(Query("Program").where("Program", 0));
    ASSERT_EQ(p0.recordCount(), 1);
    EXPECT_EQ(p0.text("FREQ"), "50");
}

TEST_F(FrontPanel, BackupReminderOnlyForAUsersWindowOnARealControllerOnceConnected)
{
    ScriptedDialogService dialogs;
    struct Case { int mode; QString rsrc; QString prompt; bool shown; };
    const QString sim = TestEnv::freshFolder("remind") + "/Sim.mdb";
    const Case cases[] = {{2, "GPIB0::1", "", true},   {2, "GPIB0::1", "1", true}, {2, "GPIB0::1", "0", false},
                          {6, "GPIB0::1", "", false},  {3, "GPIB0::1", "", false}, {2, sim, "", false}};
    for (const Case& k : cases) {
        if (k.prompt.isEmpty())
            DeleteSetting(SettingsSection(), "Prompt Backup");
        else
            SaveSetting(SettingsSection(), "Prompt Backup", k.prompt);
        frmViewEdit* c = open(k.mode);
        ASSERT_NE(c, nullptr);
        state(c).mRsrcName = k.rsrc;
        linkOf(c).replies.push_back("0;0;0;1");
        bool connectedThen = false, pollThen = true;
        dialogs.clear();
        if (k.shown)
            dialogs.answerModal([&](QDialog&) {
                connectedThen = c->sessionConnected();
                pollThen = c->pollArmed();
                return int(QDialog::Rejected);
            });
        c->Connect();
        ASSERT_TRUE(c->sessionConnected()) << k.mode;
        const auto modal = dialogs.prompts("modal");
        ASSERT_EQ(modal.size(), k.shown ? 1u : 0u) << k.mode << " " << k.rsrc.toStdString();
        if (k.shown) {
            EXPECT_EQ(modal[0].title, "Backup Reminder");
            // Shown once the session is up, before the poll starts.
            EXPECT_TRUE(connectedThen);
            EXPECT_FALSE(pollThen);
        }
        c->Disconnect();
        delete WindowRegistry::frameOf(c);
        flush();
    }
    DeleteSetting(SettingsSection(), "Prompt Backup");
}

TEST_F(FrontPanel, ATransferSwitchesTheOutputWhateverTheButtonShowsAndLearnsOfAFailure)
{
    quietly(w->cmdOutput(), false);   // a stale button: the output is on
    link->replies.push_back("0");
    EXPECT_NO_THROW(w->SetOutputButton(false));
    EXPECT_EQ(link->written, QStringList({":OUTP 0", ":OUTP?"}));
    EXPECT_FALSE(w->cmdOutput()->Value());

    link->replies.push_back("1");   // the controller keeps it on
    EXPECT_THROW(w->SetOutputButton(false), KivError);
    EXPECT_TRUE(w->cmdOutput()->Value());

    quietly(w->cmdOutput(), false);
    link->failOn = QStringList{":OUTP 0"};
    EXPECT_THROW(w->SetOutputButton(false), KivError);
    EXPECT_TRUE(w->cmdOutput()->Value());
    EXPECT_FALSE(w->busy());
}

TEST_F(FrontPanel, FirmwareWithoutTheFastPollGetsNoPollAndAnEmptyRemoteTip)
{
    frmViewEdit* c = open(2);
    ASSERT_NE(c, nullptr);
    auto* r = static_cast<FakeReader*>(c->frmRead());
    const QString file = settingsFile("Old.mdb");
    {
        Database db = Database::open(file);
        Recordset info = db.openTable("Info");
        info.edit();
        info.setValue("Firmware Rev", "4.37");
        info.update();
    }
    r->onSaveInfo = [r, file] { r->db = Database::open(file); };
    r->link.replies.push_back("0;0;0;1");
    c->Connect();
    ASSERT_TRUE(c->sessionConnected());
    EXPECT_FLOAT_EQ(c->mFirmwareRev, 4.37f);
    EXPECT_FALSE(c->pollArmed());
    EXPECT_FALSE(c->tmrRemoteStatus()->isActive());
    EXPECT_TRUE(c->panel("REM")->toolTip().isEmpty());
    emit r->VisaActive(0);   // traffic never starts it
    EXPECT_FALSE(c->tmrRemoteStatus()->isActive());
}

// Two windows over one engine (a session window opened over the Studio's):
// the close box of one leaves the session to the other, which still works
// the controller from its keys; the session closes with the last window.
TEST_F(SessionTest, ClosingOneOfTwoWindowsOverAnEngineLeavesTheSessionToTheOther)
{
    auto engine = std::make_shared<ControllerEngine>();
    QPointer<frmViewEdit> first, second;
    ASSERT_NO_FATAL_FAILURE(openTwoOver(engine, first, second));
    FakeLink& link = linkOf(second);
    SessionLink* const held = engine->link();
    ASSERT_NE(held, nullptr);

    first->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, 10000));
    EXPECT_TRUE(engine->database().isOpen());
    // The link goes with the reader: nothing of it is asked before this.
    ASSERT_EQ(engine->link(), held);
    EXPECT_TRUE(link.raw.isEmpty()) << link.raw.join(" | ").toStdString();

    link.written.clear();
    link.replies.push_back("1");
    QTest::mouseClick(second->cmdOutput(), Qt::LeftButton);
    EXPECT_EQ(link.written, QStringList({":OUTP 1", ":OUTP?"}));
    EXPECT_TRUE(engine->frontPanel().output());
    EXPECT_TRUE(second->cmdOutput()->Value());

    second->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second; }, 10000));
    EXPECT_EQ(engine->link(), nullptr);
    EXPECT_EQ(engine->reader(), nullptr);
    EXPECT_FALSE(engine->database().isOpen());
}

// Two windows opened over one engine, the session connected through one of
// them: when the other closes (the first opened or the second), the window
// left open goes on with the whole session: its reads say what they do in its
// status line, a typed value and its OUTPUT key reach the controller, and the
// engine's lamp clicks report through it.
class TwoWindowsOverOneEngine : public SessionTest, public ::testing::WithParamInterface<bool> {
protected:
    ScriptedDialogService dialogs;
};

TEST_P(TwoWindowsOverOneEngine, TheWindowLeftOpenGoesOnWithTheWholeSession)
{
    const bool closeTheSecond = GetParam();
    SessionParts::setReaderFactory(nullptr);
    SaveSetting(SettingsSection(), "Interface", "2");
    SaveSetting(SettingsSection(), "Simulation File Path", DemoControllers::file("KIV-7"));
    auto engine = std::make_shared<ControllerEngine>();
    QPointer<frmViewEdit> windows[2];
    for (QPointer<frmViewEdit>& w : windows) {
        w = open(2, QString(), QString(), engine);
        ASSERT_TRUE(w);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    QPointer<frmViewEdit> closing = windows[closeTheSecond ? 1 : 0];
    QPointer<frmViewEdit> stays = windows[closeTheSecond ? 0 : 1];
    QTest::mouseClick(stays->cmdConnect(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stays->sessionConnected(); }, 30000));
    ASSERT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();

    WindowRegistry::frameOf(closing)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closing; }, 10000));
    EXPECT_TRUE(stays->sessionConnected());
    ASSERT_NE(engine->link(), nullptr);
    auto ask = [&](const QString& query) {
        engine->link()->Wr(query);
        return engine->link()->Rd().trimmed();
    };

    // A read of the Setup page: the status line says it.
    QSignalSpy said(stays.data(), &frmViewEdit::StatusMessage);
    clickTab(stays, "Setup");
    QTest::mouseClick(stays->cmdRefresh(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stays->cmdRefresh()->isChecked(); }, 30000));
    QStringList texts;
    for (const QList<QVariant>& args : said)
        texts << args.at(0).toString();
    EXPECT_TRUE(texts.contains("Reading Setup...")) << texts.join(" | ").toStdString();

    // A typed value is written, and the window shows what the controller holds.
    QLineEdit* voltMax = stays->num(10);
    voltMax->setFocus();
    voltMax->selectAll();
    QTest::keyClicks(voltMax, "250");
    QTest::keyClick(voltMax, Qt::Key_Return);
    EXPECT_EQ(ask(":VOLT:LIM:MAX?").toDouble(), 250.0);
    EXPECT_EQ(voltMax->text().toDouble(), 250.0);

    // The OUTPUT key switches the controller's output.
    QTest::mouseClick(stays->cmdOutput(), Qt::LeftButton);
    EXPECT_EQ(ask(":OUTP?"), "1");
    EXPECT_TRUE(stays->cmdOutput()->Value());
    EXPECT_TRUE(engine->frontPanel().output());

    // A lamp click's failure and the pending error show through it.
    EXPECT_TRUE(engine->lamps().report);
    EXPECT_TRUE(engine->lamps().showError);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, TwoWindowsOverOneEngine, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "ClosingTheSecond" : "ClosingTheFirst";
                         });

// Two windows over one engine connected to the simulator through the first,
// opened as the program opens a session window over an engine.
class WindowsOverAConnectedEngine : public SessionTest {
protected:
    ScriptedDialogService dialogs;
    std::shared_ptr<ControllerEngine> engine = std::make_shared<ControllerEngine>();
    QStringList sent;

    // The first window, connected to the demo KIV-7 with its Connect key.
    frmViewEdit* connectFirst()
    {
        SessionParts::setReaderFactory(nullptr);
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", DemoControllers::file("KIV-7"));
        frmViewEdit* w = openOver();
        if (!w)
            return nullptr;
        QTest::mouseClick(w->cmdConnect(), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return w->sessionConnected(); }, 30000) || !w->frmRead()->mKiv())
            return nullptr;
        QObject::connect(w->frmRead()->mKiv(), &clsKiv::SentString, engine.get(),
                         [this](const QString& t) { sent << t; });
        return w;
    }
    // A session window over the engine: made, its kind and file given, loaded
    // and shown as a child of the main window.
    frmViewEdit* openOver()
    {
        auto* w = new frmViewEdit(engine);
        const QString file = TestEnv::freshFolder("cache") + "/KIV Cache.mdb";
        w->InitTable(QFileInfo(file).fileName(), file, 2);
        if (!w->Load())
            return nullptr;
        w->ShowWindow();
        if (!QTest::qWaitForWindowExposed(w))
            return nullptr;
        return w;
    }
    SimController* sim() const { return SimLink::of(*engine->reader()->mKiv()); }
    static bool lit(frmViewEdit* w, const QString& key)
    {
        StatusPanel* p = w->panel(key);
        return p->panelEnabled() && p->bevel() == StatusPanel::Bevel::Raised && p->picture() == key;
    }
};

// A window opened over a session already connected shows that session: the
// connected layout (pages and front-panel keys, no connection page), its
// caption and settings file, the values it holds and the keys' state; the
// session keeps its file, and nothing is asked of the controller to show it.
TEST_F(WindowsOverAConnectedEngine, ASecondWindowShowsTheConnectedSession)
{
    QPointer<frmViewEdit> first = connectFirst();
    ASSERT_TRUE(first);
    QLineEdit* voltMax = first->num(10);
    clickTab(first, "Setup");
    voltMax->setFocus();
    voltMax->selectAll();
    QTest::keyClicks(voltMax, "250");
    QTest::keyClick(voltMax, Qt::Key_Return);
    QTest::mouseClick(first->cmdOutput(), Qt::LeftButton);
    ASSERT_TRUE(engine->frontPanel().output());
    const QString file = engine->session().fileName;
    sent.clear();

    QPointer<frmViewEdit> second = openOver();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->sessionConnected());
    EXPECT_EQ(engine->session().fileName, file);
    EXPECT_EQ(second->sessionFileName(), file);
    EXPECT_EQ(second->windowTitle(), first->windowTitle());
    EXPECT_TRUE(second->windowTitle().startsWith("KIV Control - ")) << second->windowTitle().toStdString();
    EXPECT_FALSE(second->cmdConnect()->isVisible());
    EXPECT_FALSE(second->tabInterface()->isVisible());
    for (QWidget* shown : std::initializer_list<QWidget*>{second->tabGroup(), second->cmdOutput(), second->cmdRefresh(),
                                                          second->cmdStatus(), second->staStatus()})
        EXPECT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
    EXPECT_TRUE(second->cmdOutput()->Value());
    EXPECT_TRUE(engine->frontPanel().output());
    clickTab(second, "Setup");
    EXPECT_TRUE(second->num(10)->isVisible());
    EXPECT_EQ(second->num(10)->text().toDouble(), 250.0);
    EXPECT_TRUE(sent.isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_TRUE(first->sessionConnected());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();
}

// The window that connected closes while another over the engine stays: the
// status poll goes on in the window left open, so a change of the
// controller's status still reaches its lamps; and that window gives the
// front panel back when it closes in turn.
TEST_F(WindowsOverAConnectedEngine, TheWindowLeftOpenKeepsPollingTheControllersStatus)
{
    QPointer<frmViewEdit> first = connectFirst();
    ASSERT_TRUE(first);
    QPointer<frmViewEdit> second = openOver();
    ASSERT_TRUE(second);
    ASSERT_TRUE(first->pollArmed());
    WindowRegistry::frameOf(first)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first; }, 10000));
    ASSERT_TRUE(second->sessionConnected());

    // The output on; then the output shorted: the controller shuts down,
    // which only its status byte tells.
    QTest::mouseClick(second->cmdOutput(), Qt::LeftButton);
    ASSERT_TRUE(engine->frontPanel().output());
    EXPECT_FALSE(lit(second, "SHUTDOWN"));
    sim()->setShutdownDelay(0);
    sim()->setOutputShorted(true);
    sent.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit(second, "SHUTDOWN"); }, 20000)) << sent.join(" | ").toStdString();
    EXPECT_TRUE(second->pollArmed());
    sim()->setOutputShorted(false);

    sent.clear();
    WindowRegistry::frameOf(second)->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second; }, 10000));
    EXPECT_TRUE(sent.contains("*GTL")) << sent.join(" | ").toStdString();
    EXPECT_FALSE(engine->connected());
}


// A second window opened over the session leaves the first window's pages
// as they were: a field of the program the first window shows, and a setup
// value, edited there afterwards, reach that program and that setting on
// the controller and are kept in the settings file.
TEST_F(WindowsOverAConnectedEngine, TheFirstWindowsEditsAfterASecondOpenedReachTheControllerAndTheFile)
{
    QPointer<frmViewEdit> first = connectFirst();
    ASSERT_TRUE(first);
    clickTab(first, "Programs");
    QTreeWidget* tree = first->trvProgSeg();
    QTreeWidgetItem* p5 = first->pagePrograms()->node("P5");
    ASSERT_NE(p5, nullptr);
    tree->scrollToItem(p5);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(p5).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->progSel() == 5 && tree->isEnabled(); }, 10000));

    QPointer<frmViewEdit> second = openOver();
    ASSERT_TRUE(second);
    WindowRegistry::activate(first);
    const auto stored = [&](const Query& q, const QString& field) {
        Database db = Database::open(engine->session().fileName);
        Recordset rs = db.openRecordset(q);
        return rs.eof() ? QString() : rs.textOr(field);
    };
    const auto enter = [](QLineEdit* e, const QString& text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    };

    // The program's frequency goes to program 5, and the file keeps it.
    EXPECT_EQ(tree->currentItem(), p5);
    sent.clear();
    enter(first->num(0), "55");
    EXPECT_FALSE(sent.filter(QRegularExpression("^:PROG:NAME 5;:PROG:DEF FREQ")).isEmpty())
        << sent.join(" | ").toStdString();
    EXPECT_TRUE(sent.filter(QRegularExpression("^:PROG:NAME (?!5;)")).isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(stored(Query("Program").where("Program", 5), "FREQ").toDouble(), 55.0);
    EXPECT_DOUBLE_EQ(stored(Query("Program").where("Program", 0), "FREQ").toDouble(), 60.0);

    // A setup value: the controller and the file hold it.
    clickTab(first, "Setup");
    sent.clear();
    enter(first->num(10), "260");
    EXPECT_TRUE(sent.contains(":VOLT:LIM:MAX?")) << sent.join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(stored(Query("Setup"), "Volt Lim Max").toDouble(), 260.0);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();

    // The second window's edits are kept as well.
    clickTab(second, "Setup");
    WindowRegistry::activate(second);
    enter(second->num(10), "270");
    EXPECT_DOUBLE_EQ(stored(Query("Setup"), "Volt Lim Max").toDouble(), 270.0);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();
}

// A window that joins the session (a second window over the engine, or a
// guest as the ZAD console opens one) shows on its Programs page the
// program the session shows, and the windows over one engine show one
// selection: a program chosen in either is the one both show, and a field
// edited in either reaches that program on the controller and in the file.
class ProgramsOverOneEngine : public WindowsOverAConnectedEngine, public ::testing::WithParamInterface<bool> {
protected:
    frmViewEdit* openJoining()
    {
        if (!GetParam())
            return openOver();
        auto* w = new frmViewEdit(engine, frmViewEdit::Guest{});
        w->ShowGuestSession();
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }
    static void clickNode(frmViewEdit* w, const QString& key)
    {
        QTreeWidget* tree = w->trvProgSeg();
        QTreeWidgetItem* n = w->pagePrograms()->node(key);
        ASSERT_NE(n, nullptr) << key.toStdString();
        WindowRegistry::activate(w);
        tree->scrollToItem(n);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(n).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->progSel() == w->pagePrograms()->selectedProgram() &&
                                                 tree->isEnabled(); }, 10000));
    }
    static void enter(frmViewEdit* w, QLineEdit* e, const QString& text)
    {
        WindowRegistry::activate(w);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    double stored(int program) const
    {
        Database db = Database::open(engine->session().fileName);
        Recordset rs = db.openRecordset(Query("Program").where("Program", program));
        return rs.eof() ? -1 : rs.textOr("FREQ").toDouble();
    }
    // The window's Programs page shows program `program` with that frequency.
    static void expectShows(frmViewEdit* w, int program, double freq, const char* which)
    {
        SCOPED_TRACE(which);
        EXPECT_EQ(w->trvProgSeg()->currentItem(), w->pagePrograms()->node(QString("P%1").arg(program)));
        EXPECT_TRUE(w->fra(2)->isVisible());
        EXPECT_EQ(w->pagePrograms()->frames[0]->title().toStdString(),
                  QString("Program %1 Steady State Values").arg(program).toStdString());
        EXPECT_DOUBLE_EQ(w->num(0)->text().toDouble(), freq);
    }
    QStringList programsNamed() const { return sent.filter(QRegularExpression("^:PROG:NAME \\d+;:PROG:DEF FREQ")); }
};

TEST_P(ProgramsOverOneEngine, AJoiningWindowShowsTheSessionsProgramAndBothFollowOneSelection)
{
    QPointer<frmViewEdit> first = connectFirst();
    ASSERT_TRUE(first);
    clickTab(first, "Programs");
    clickNode(first, "P5");
    ASSERT_EQ(first->progSel(), 5);
    const double p5 = stored(5);
    ASSERT_GT(p5, 0);

    QPointer<frmViewEdit> second = openJoining();
    ASSERT_TRUE(second);
    expectShows(first, 5, p5, "the first window after the join");
    sent.clear();
    clickTab(second, "Programs");
    expectShows(second, 5, p5, "the joining window");
    EXPECT_TRUE(sent.filter(QRegularExpression("^:PROG:NAME")).isEmpty()) << sent.join(" | ").toStdString();

    // An edit in the first window goes to program 5, and both show it.
    sent.clear();
    enter(first, first->num(0), "55");
    EXPECT_EQ(programsNamed(), QStringList(sent.filter(QRegularExpression("^:PROG:NAME 5;:PROG:DEF FREQ"))));
    EXPECT_FALSE(programsNamed().isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(stored(5), 55.0);
    expectShows(second, 5, 55.0, "the joining window after the first's edit");

    // The joining window chooses program 1: the first window follows.
    clickNode(second, "P1");
    ASSERT_EQ(engine->programs().selected, 1);
    const double p1 = stored(1);
    ASSERT_GT(p1, 0);
    expectShows(second, 1, p1, "the joining window after its choice");
    expectShows(first, 1, p1, "the first window after the other's choice");

    // An edit in the first window now goes to program 1; program 5 keeps its value.
    sent.clear();
    enter(first, first->num(0), "65");
    EXPECT_EQ(programsNamed(), QStringList(sent.filter(QRegularExpression("^:PROG:NAME 1;:PROG:DEF FREQ"))));
    EXPECT_FALSE(programsNamed().isEmpty()) << sent.join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(stored(1), 65.0);
    EXPECT_DOUBLE_EQ(stored(5), 55.0);
    expectShows(second, 1, 65.0, "the joining window after the first's second edit");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.last()->text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, ProgramsOverOneEngine, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Guest" : "SecondWindow"; });

// A window over an engine another window holds (the Studio's): the keys and
// the engine show the same session while the window is open, and when it
// closes the engine lives on, disconnected, and works no window any more.
TEST_F(SessionTest, AnEngineSharedWithAWindowOutlivesItAndWorksNoWindowAfterIt)
{
    auto engine = std::make_shared<ControllerEngine>();
    QPointer<frmViewEdit> w = openLive(2, false, engine);
    ASSERT_TRUE(w);
    EXPECT_EQ(&w->engine(), engine.get());
    FakeLink& link = linkOf(w);

    // The engine's operation goes through the window's key: the controller
    // hears it and both show what it reports.
    link.replies.push_back("1");
    EXPECT_TRUE(engine->SetOutput(true));
    EXPECT_EQ(link.written, QStringList({":OUTP 1", ":OUTP?"}));
    EXPECT_TRUE(w->cmdOutput()->Value());
    // The user's key shows in the engine.
    link.replies.push_back("0");
    w->cmdOutput()->setValue(false);
    EXPECT_FALSE(engine->frontPanel().output());

    w->Unload();
    flush();
    ASSERT_FALSE(w);
    EXPECT_FALSE(engine->connected());
    EXPECT_EQ(engine->link(), nullptr);

    // Nothing to switch through: refused, and the engine's state is kept.
    EXPECT_FALSE(engine->SetOutput(true));
    EXPECT_FALSE(engine->frontPanel().output());
    // An exchange over the engine afterwards shows in its state alone.
    FakeLink later;
    later.replies.push_back("1;0;0;0;1");
    FrontPanelExchanges(*engine, &later).UpdateStatus();
    EXPECT_TRUE(engine->frontPanel().output());
}
