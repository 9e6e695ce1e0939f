// The session window's status bar, error reports and panel clicks.
#include "SessionTestSupport.h"

#include "KeyedStatusBar.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "SessionReads.h"
#include "TestEnv.h"
#include "ToggleButton.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using StatusBar = SessionTest;

namespace {
bool isSet(StatusPanel* p)
{
    return p->panelEnabled() && p->bevel() == StatusPanel::Bevel::Raised && !p->picture().isEmpty();
}
bool isReset(StatusPanel* p)
{
    return !p->panelEnabled() && p->bevel() == StatusPanel::Bevel::Inset && p->picture().isEmpty();
}
} // namespace

TEST_F(StatusBar, PanelsInOrderWithTheirTips)
{
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    QStringList keys;
    for (auto* p : w->staStatus()->panels())
        keys << p->key();
    EXPECT_EQ(keys, QStringList({"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG", "PROGRESS",
                                 "STATUS"}));
    EXPECT_EQ(w->panel("URQ")->toolTip(), "User Request (\"Local\" key pressed)");
    EXPECT_EQ(w->panel("PROG")->panelText(), "MANUAL MODE");
    EXPECT_EQ(w->panel("STATUS")->panelText(), "Program 99, Segment 100...");
}

TEST_F(StatusBar, LogErrorInAUsersWindow)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    auto meter = std::make_unique<FakeMeter>();
    FakeMeter* m = meter.get();
    w->setMeter(std::move(meter));
    QSignalSpy events(w, &frmViewEdit::StatusEvent);
    QSignalSpy errors(w, &frmViewEdit::Error);

    // Quiet: no box, the panel is set and reset, Error is raised.
    state(w).mErrorVerbose = false;
    QString text = "Reading KIV Setup failed.";
    w->LogError(text);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    ASSERT_EQ(events.count(), 2);
    EXPECT_TRUE(isReset(w->panel("ERR")));
    EXPECT_TRUE(state(w).mErrorStr.isEmpty());
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), "Reading KIV Setup failed.");
    EXPECT_TRUE(state(w).mErrorVerbose);
    EXPECT_EQ(m->stopReasons, QList<int>({7}));

    // Verbose: one critical box titled with the time stamp.
    w->LogError(QStringLiteral("Second"));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    const auto box = dialogs.prompts("msgbox")[0];
    EXPECT_EQ(box.text, "Second");
    EXPECT_EQ(box.style & vbCritical, vbCritical);
    EXPECT_TRUE(QRegularExpression("^KIV Error - \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                    .match(box.title)
                    .hasMatch())
        << box.title.toStdString();

    // The date takes the locale's separator.
    ScopedLocale de(QStringLiteral("de_DE"));
    w->LogError(QStringLiteral("Third"));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 2u);
    const QString title = dialogs.prompts("msgbox")[1].title;
    EXPECT_TRUE(QRegularExpression("^KIV Error - \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$").match(title).hasMatch())
        << title.toStdString();
}

TEST_F(StatusBar, LogErrorInTheZadEngineKeepsTheError)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = open(3);
    ASSERT_NE(w, nullptr);
    QSignalSpy events(w, &frmViewEdit::StatusEvent);
    QSignalSpy errors(w, &frmViewEdit::Error);
    w->LogError(QStringLiteral("Load failed"));
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(events.count(), 1);
    EXPECT_TRUE(isSet(w->panel("ERR")));
    EXPECT_EQ(w->panel("ERR")->tag(), "ERR");
    EXPECT_EQ(state(w).mErrorStr, "Load failed");
    EXPECT_EQ(errors.count(), 1);
    w->ClearError();
    EXPECT_TRUE(isReset(w->panel("ERR")));
    EXPECT_TRUE(state(w).mErrorStr.isEmpty());
    EXPECT_EQ(events.count(), 2);
}

// Two windows over one engine (a session window opened over the Studio's):
// a failure in either is shown in one box, and both windows announce it;
// once the window that showed the engine's errors closes, the other shows
// them.
TEST_F(StatusBar, TwoWindowsOverOneEngineShowEachErrorOnceAndTheLastOneKeepsShowingThem)
{
    ScriptedDialogService dialogs;
    auto engine = std::make_shared<ControllerEngine>();
    QPointer<frmViewEdit> first, second;
    ASSERT_NO_FATAL_FAILURE(openTwoOver(engine, first, second));
    // The controller refuses the output switch.
    linkOf(second).failOn << QStringLiteral(":OUTP 1");
    QSignalSpy firstErrors(first, &frmViewEdit::Error);
    QSignalSpy secondErrors(second, &frmViewEdit::Error);
    auto boxes = [&] {
        QStringList texts;
        for (const auto& p : dialogs.prompts("msgbox"))
            texts << p.text;
        return texts;
    };

    QTest::mouseClick(second->cmdOutput(), Qt::LeftButton);
    ASSERT_EQ(boxes().size(), 1) << qPrintable(boxes().join(" | "));
    EXPECT_TRUE(boxes()[0].startsWith("Output On/Off Failed.")) << qPrintable(boxes()[0]);
    EXPECT_EQ(firstErrors.count(), 1);
    EXPECT_EQ(secondErrors.count(), 1);

    first->Unload();
    flush();
    ASSERT_FALSE(first);
    QTest::mouseClick(second->cmdOutput(), Qt::LeftButton);
    ASSERT_EQ(boxes().size(), 2) << qPrintable(boxes().join(" | "));
    EXPECT_TRUE(boxes()[1].startsWith("Output On/Off Failed.")) << qPrintable(boxes()[1]);
    EXPECT_EQ(secondErrors.count(), 2);
}

TEST_F(StatusBar, LogErrorInTheStudioEngineNamesSourceAndLastCommand)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = open(6);
    ASSERT_NE(w, nullptr);
    w->engine().setErrSource([] { return QStringLiteral("Studio Execute failed.\r\n"); });
    SetLastWrittenCommand(":OUTP 1");
    state(w).mErrorVerbose = false;

    struct Case { QString text; long number; QString expected; };
    const QList<Case> cases{
        {"KIV Reports: -222", 0,
         "Studio Execute failed.\r\nLast command = \":OUTP 1\"\r\nKIV Reports: -222"},
        {"Failed\r\nLast command = \":VOLT 5\"", 0, "Studio Execute failed.\r\nFailed\r\nLast command = \":VOLT 5\""},
        {"Voltage out of limits", KivErr::LimitViolation, "Studio Execute failed.\r\nVoltage out of limits"},
    };
    for (const Case& c : cases) {
        QSignalSpy errors(w, &frmViewEdit::Error);
        QString text = c.text;
        state(w).mErrorVerbose = false;
        w->LogError(text, c.number);
        EXPECT_EQ(text, c.expected);
        ASSERT_EQ(errors.count(), 1);
        EXPECT_EQ(errors.at(0).at(0).toString(), c.expected);
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_TRUE(isReset(w->panel("ERR")));
}

TEST_F(StatusBar, PanelClicks)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = openLive();
    ASSERT_NE(w, nullptr);
    FakeLink& link = linkOf(w);
    QSignalSpy events(w, &frmViewEdit::StatusEvent);

    // A disabled panel does nothing at all.
    StatusPanel* prot = w->panel("PROT");
    prot->setBevel(StatusPanel::Bevel::Raised);
    w->staStatus_PanelClick(prot);
    EXPECT_EQ(prot->bevel(), StatusPanel::Bevel::Raised);
    EXPECT_EQ(events.count(), 0);

    // PROT clears the protection the controller reported.
    for (bool current : {true, false}) {
        if (current)
            emit w->frmRead()->CurrentProtect(1);
        else
            emit w->frmRead()->VoltageProtect(1);
        ASSERT_TRUE(isSet(prot));
        EXPECT_EQ(prot->toolTip(), current ? "Current Protect" : "Voltage Protect");
        w->staStatus_PanelClick(prot);
        EXPECT_TRUE(isReset(prot));
        EXPECT_EQ(prot->toolTip(), "Current/Voltage Protect");
    }
    EXPECT_EQ(link.written, QStringList({":SOUR:IPROT:CLE", ":SOUR:VPROT:CLE"}));

    // SHUTDOWN turns the output off whatever its state and clears ERR.
    link.written.clear();
    StatusPanel* sd = w->panel("SHUTDOWN");
    sd->setPicture("SHUTDOWN");
    sd->setPanelEnabled(true);
    w->engine().frontPanel().setValue(FrontPanelState::Output, true);
    ASSERT_TRUE(w->cmdOutput()->Value());
    state(w).mErrorStr = "old";
    w->panel("ERR")->setPanelEnabled(true);
    w->staStatus_PanelClick(sd);
    EXPECT_EQ(link.written, QStringList({":OUTP 0"}));
    EXPECT_FALSE(w->cmdOutput()->Value());
    EXPECT_TRUE(isReset(sd));
    EXPECT_TRUE(isReset(w->panel("ERR")));
    EXPECT_TRUE(state(w).mErrorStr.isEmpty());

    // CAPTURE and PROG stay set and only change the tab.
    w->ckbCapture()->setChecked(true);
    w->ckbCapture_Click();
    StatusPanel* cap = w->panel("CAPTURE");
    ASSERT_TRUE(isSet(cap));
    w->staStatus_PanelClick(cap);
    EXPECT_TRUE(isSet(cap));
    EXPECT_EQ(w->selectedTabKey(), "Probe");
    StatusPanel* prog = w->panel("PROG");
    prog->setPanelEnabled(true);
    w->staStatus_PanelClick(prog);
    EXPECT_EQ(w->selectedTabKey(), "Programs");
    EXPECT_TRUE(prog->panelEnabled());
    EXPECT_EQ(prog->bevel(), StatusPanel::Bevel::Raised);
    w->ckbCapture()->setChecked(false);
    w->ckbCapture_Click();
    EXPECT_TRUE(isReset(cap));

    // ERR shows the kept text in a box and empties it.
    state(w).mErrorStr = "kept";
    w->panel("ERR")->setPanelEnabled(true);
    w->staStatus_PanelClick(w->panel("ERR"));
    ASSERT_FALSE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(dialogs.prompts("msgbox").back().text, "kept");
    EXPECT_TRUE(state(w).mErrorStr.isEmpty());
}

TEST_F(StatusBar, FailedOutputOffFromShutdownKeepsThePanelsAndRereadsTheOutput)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    FakeLink& link = linkOf(w);
    link.failOn << ":OUTP 0";
    link.replies.push_back("1");
    StatusPanel* sd = w->panel("SHUTDOWN");
    sd->setPicture("SHUTDOWN");
    sd->setBevel(StatusPanel::Bevel::Raised);
    sd->setPanelEnabled(true);
    QSignalSpy buttons(w->cmdOutput(), &ToggleButton::ValueChanged);
    w->staStatus_PanelClick(sd);
    EXPECT_EQ(link.written, QStringList({":OUTP 0", ":OUTP?"}));
    EXPECT_TRUE(isSet(sd));
    EXPECT_TRUE(w->cmdOutput()->Value());  // the controller says the output is on
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.startsWith("Clear event failed\r\nLast command = "));

    // Without an answer the output is shown on: it may be.
    w->engine().frontPanel().setValue(FrontPanelState::Output, false);
    ASSERT_FALSE(w->cmdOutput()->Value());
    link.written.clear();
    w->staStatus_PanelClick(sd);
    EXPECT_EQ(link.written, QStringList({":OUTP 0", ":OUTP?"}));
    EXPECT_TRUE(w->cmdOutput()->Value());
    EXPECT_FALSE(w->busy());

    // A failed protection clear keeps PROT set.
    link.written.clear();
    link.failOn << ":SOUR:VPROT:CLE";
    StatusPanel* prot = w->panel("PROT");
    emit w->frmRead()->VoltageProtect(1);
    w->staStatus_PanelClick(prot);
    EXPECT_TRUE(isSet(prot));
    EXPECT_EQ(prot->toolTip(), "Voltage Protect");
}

TEST_F(StatusBar, UpdatePanelsSwitchesLayouts)
{
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    QSignalSpy msgs(w, &frmViewEdit::StatusMessage);
    const QStringList ind{"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG"};
    w->panel("STATUS")->setPanelText("old");
    for (int i = 0; i < 2; ++i) {
        w->UpdatePanels(true);
        for (const QString& k : ind)
            EXPECT_FALSE(w->panel(k)->panelVisible()) << k.toStdString();
        EXPECT_TRUE(w->panel("PROGRESS")->panelVisible());
        EXPECT_TRUE(w->panel("STATUS")->panelVisible());
        EXPECT_TRUE(w->panel("STATUS")->panelText().isEmpty());
        EXPECT_EQ(w->prgStatus()->parentWidget(), w->panel("PROGRESS"));
        EXPECT_FALSE(w->prgStatus()->isHidden());
    }
    w->panel("ERR")->setPanelEnabled(true);
    w->UpdatePanels(false);
    for (const QString& k : ind)
        EXPECT_TRUE(w->panel(k)->panelVisible()) << k.toStdString();
    EXPECT_FALSE(w->panel("PROGRESS")->panelVisible());
    EXPECT_FALSE(w->panel("STATUS")->panelVisible());
    EXPECT_TRUE(w->prgStatus()->isHidden());
    EXPECT_EQ(msgs.count(), 3);
    for (const auto& m : msgs)
        EXPECT_TRUE(m.at(0).toString().isEmpty());
}

TEST_F(StatusBar, HostMirrorsAnEnginePanelByKey)
{
    frmViewEdit* engine = open(6);
    ASSERT_NE(engine, nullptr);
    KeyedStatusBar host;
    host.addPanel("ERR");
    QObject::connect(engine, &frmViewEdit::StatusEvent, &host, [&host](StatusPanel* p) { host.mirror(*p); });
    state(engine).mErrorVerbose = false;
    engine->ckbCapture()->setChecked(true);
    engine->ckbCapture_Click();
    state(engine).mSlaveMode = 3;  // keep the error panel set to see it mirrored
    engine->LogError(QStringLiteral("x"));
    EXPECT_TRUE(host.panel("ERR")->panelEnabled());
    EXPECT_EQ(host.panel("ERR")->tag(), "ERR");
    EXPECT_EQ(host.panel("ERR")->picture(), "ERROR");
}
