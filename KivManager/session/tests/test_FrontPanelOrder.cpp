// Front-panel commands run in the order clicked, a key pressed while the
// session is busy writes nothing, and the output key never shows off while
// the output may be on.
#include "SessionTestSupport.h"

#include "ScriptedDialogService.h"
#include "ToggleButton.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTreeWidget>

namespace {
class FrontPanelOrder : public SessionTest {
protected:
    frmViewEdit* w = nullptr;
    FakeLink* link = nullptr;
    void SetUp() override
    {
        SessionTest::SetUp();
        w = openLive();
        ASSERT_NE(w, nullptr);
        link = &static_cast<FakeReader*>(w->frmRead())->link;
    }
    static void quietly(ToggleButton* b, bool v)
    {
        QSignalBlocker q(b);
        b->setValue(v);
    }
    QStringList outputWrites() const
    {
        QStringList out;
        for (const QString& c : link->written)
            if (c == ":OUTP 1" || c == ":OUTP 0")
                out << c;
        return out;
    }
};
} // namespace

TEST_F(FrontPanelOrder, InputQueuedBeforeAKeyRunsFindsTheSessionBusy)
{
    // A click on OUTPUT waits in the queue while another key is handled:
    // the handler pumps messages only after it marked the session busy,
    // so the queued click writes nothing and does not change the key.
    struct Case {
        const char* name;
        std::function<void()> press;
        QStringList outputWrites;
    };
    const Case cases[] = {
        {"OUTPUT", [this] { w->cmdOutput()->click(); }, {":OUTP 1"}},
        {"BEEP", [this] { w->cmdBeep()->click(); }, {}},
        {"LOCK", [this] { w->cmdLock()->click(); }, {}},
        {"EXECUTE", [this] { w->cmdExecute()->click(); }, {}},
        {"TRANS off", [this] { w->cmdTrans()->click(); }, {}},
        {"Status", [this] { w->cmdStatus()->click(); }, {}},
        {"Refresh", [this] { w->cmdRefresh()->click(); }, {}},
    };
    ScriptedDialogService dialogs;
    for (const Case& c : cases) {
        quietly(w->cmdOutput(), false);
        quietly(w->cmdLock(), false);
        quietly(w->cmdTrans(), QString(c.name) == "TRANS off");
        link->written.clear();
        link->replies.clear();
        link->replies.push_back("0");
        const bool before = w->cmdOutput()->Value();
        QMetaObject::invokeMethod(w->cmdOutput(), "click", Qt::QueuedConnection);
        c.press();
        SessionTest::flush();
        EXPECT_EQ(outputWrites(), c.outputWrites) << c.name;
        if (c.outputWrites.isEmpty()) {
            EXPECT_EQ(w->cmdOutput()->Value(), before) << c.name;
        }
        EXPECT_FALSE(w->busy()) << c.name;
    }
}

TEST_F(FrontPanelOrder, OutputOnThenOffWhileBusyNeverLeavesTheOutputOn)
{
    // Both clicks come while a status exchange holds the session: neither
    // writes, and the key keeps showing the controller's state.
    link->onWrite = [this](const QString& c) {
        if (c.startsWith(":STAT:OPER:ENAB")) {
            w->cmdOutput()->click();
            w->cmdOutput()->click();
            EXPECT_FALSE(w->cmdOutput()->Value());
        }
    };
    link->replies.push_back("0;0;0;1");
    w->cmdStatus()->click();
    EXPECT_TRUE(outputWrites().isEmpty());
    EXPECT_FALSE(w->cmdOutput()->Value());

    // Off clicked while the on command is on its way: the on command is
    // what the controller got, and the key shows what it reports.
    link->written.clear();
    link->onWrite = [this](const QString& c) {
        if (c == ":OUTP 1") {
            EXPECT_TRUE(w->cmdOutput()->pending());
            w->cmdOutput()->click();
        }
    };
    link->replies.push_back("1");
    w->cmdOutput()->click();
    EXPECT_EQ(link->written, QStringList({":OUTP 1", ":OUTP?"}));
    EXPECT_TRUE(w->cmdOutput()->Value());
    EXPECT_FALSE(w->cmdOutput()->pending());
}

TEST_F(FrontPanelOrder, AFailedOutputChangeShowsWhatTheControllerSaysOrOn)
{
    // The key reads ":OUTP?" back after a controller error, and shows on
    // without asking when the controller stayed silent.
    struct Case {
        const char* name;
        bool silent;
        QString reread;
        bool shownOn;
        QStringList written;
    };
    w->cbo(2)->addItems({"150", "300"});
    w->cbo(2)->setCurrentIndex(0);
    const Case cases[] = {
        {"controller error, output off", false, "0", false, {":OUTP,1", ":OUTP?"}},
        {"controller error, output on", false, "1", true, {":OUTP,1", ":OUTP?"}},
        {"controller error, no reread", false, "", true, {":OUTP,1", ":OUTP?"}},
        {"silent controller", true, "0", true, {":OUTP,1"}},
    };
    ScriptedDialogService dialogs;
    for (const Case& c : cases) {
        // A control set that switches the output on.
        quietly(w->cmdOutput(), false);
        link->written.clear();
        link->replies.clear();
        if (!c.reread.isEmpty())
            link->replies.push_back(c.reread);
        link->failOn = QStringList{":OUTP,1"};
        link->failSilently = c.silent;
        w->UpdateControl(":OUTP,1");
        EXPECT_EQ(link->written, c.written) << c.name;
        EXPECT_EQ(w->cmdOutput()->Value(), c.shownOn) << c.name;
        EXPECT_FALSE(w->cmdOutput()->pending()) << c.name;
        EXPECT_TRUE(dialogs.last()->text.startsWith("Update control failed.")) << c.name;

        // EXECUTE that switches the output on with the program.
        QTreeWidget* t = w->trvProgSeg();
        t->setCurrentItem(t->topLevelItem(5));
        w->RefreshSelectedNode();
        quietly(w->cmdOutput(), false);
        w->cmdOutput()->Tag = "ON";
        const QString exec = ":PROG:NAME 5;:PROG:EXEC;:OUTP 1;:OUTP?;*OPC;*STB?;:STAT:OPER:COND?;*OPC?";
        link->failOn = QStringList{exec};
        link->written.clear();
        link->replies.clear();
        if (!c.reread.isEmpty())
            link->replies.push_back(c.reread);
        w->cmdExecute()->setValue(true);
        EXPECT_EQ(link->written.value(1), c.silent ? QString() : QString(":OUTP?")) << c.name;
        EXPECT_EQ(w->cmdOutput()->Value(), c.shownOn) << c.name;
        EXPECT_TRUE(dialogs.last()->text.startsWith("Execute Program failed.")) << c.name;
    }
}

TEST_F(FrontPanelOrder, FrontPanelIsReleasedRawOnAFailedConnectAndOnClose)
{
    ScriptedDialogService dialogs;
    frmViewEdit* c = open(2);
    ASSERT_NE(c, nullptr);
    FakeLink& l = linkOf(c);
    auto* reader = static_cast<FakeReader*>(c->frmRead());
    // The status exchange answers; the lockout's status check fails: the
    // front panel is released before the link closes.
    l.replies.push_back("0;0;0;1");
    l.failOn = QStringList{"*LLO"};
    bool openAtRelease = false;
    l.onRaw = [&](const QString&) { openAtRelease = reader->open; };
    c->Connect();
    EXPECT_FALSE(c->sessionConnected());
    ASSERT_FALSE(l.written.isEmpty());
    EXPECT_EQ(l.written.last(), "*GTL");
    EXPECT_EQ(l.raw, QStringList({"*GTL"}));
    EXPECT_TRUE(openAtRelease);
    EXPECT_FALSE(reader->open);

    // A window closed while connected sends "*GTL" without a status check.
    l.failOn.clear();
    l.raw.clear();
    l.replies.push_back("0;0;0;1");
    c->Connect();
    ASSERT_TRUE(c->sessionConnected());
    QStringList raw, checked;
    l.onRaw = [&](const QString& cmd) { raw << cmd; };
    l.onWrite = [&](const QString& cmd) { checked << cmd; };
    c->Unload();
    EXPECT_EQ(raw, QStringList({"*GTL"}));
    EXPECT_TRUE(checked.isEmpty());
}
