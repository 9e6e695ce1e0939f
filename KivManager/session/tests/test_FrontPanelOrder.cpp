// Front-panel commands run in the order clicked, a key pressed while the
// session is busy writes nothing, and the output key never shows off while
// the output may be on.
#include "SessionTestSupport.h"

#include "ScriptedDialogService.h"
#include "ToggleButton.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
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
        // The queued click on OUTPUT comes while the direct one's on runs:
        // it is an off, and is sent after it.
        {"OUTPUT", [this] { w->cmdOutput()->click(); }, {":OUTP 1", ":OUTP 0"}},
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
    // Off clicked while the on command is on its way: the off waits for it
    // and is sent next, and the key shows what the controller reports
    // after it. A third click (on again) while the on runs cancels the
    // queued off: the last click wins, in the order clicked.
    struct Case {
        const char* name;
        int clicksWhileOn;
        QStringList written;
        bool shownOn;
    };
    const Case cases[] = {
        {"on, then off while on runs", 1, {":OUTP 1", ":OUTP?", ":OUTP 0", ":OUTP?"}, false},
        {"on, off, on while on runs", 2, {":OUTP 1", ":OUTP?"}, true},
        {"on, off, on, off while on runs", 3, {":OUTP 1", ":OUTP?", ":OUTP 0", ":OUTP?"}, false},
    };
    ScriptedDialogService dialogs;
    for (const Case& c : cases) {
        quietly(w->cmdOutput(), false);
        link->written.clear();
        link->replies.clear();
        // The controller reports what it was last told.
        link->onWrite = [this, &c](const QString& cmd) {
            if (cmd == ":OUTP 1") {
                EXPECT_TRUE(w->cmdOutput()->pending()) << c.name;
                for (int i = 0; i < c.clicksWhileOn; ++i)
                    w->cmdOutput()->click();
                link->replies.push_back("1");
            } else if (cmd == ":OUTP 0") {
                link->replies.push_back("0");
            }
        };
        w->cmdOutput()->click();
        SessionTest::flush();
        EXPECT_EQ(link->written, c.written) << c.name;
        EXPECT_EQ(w->cmdOutput()->Value(), c.shownOn) << c.name;
        EXPECT_FALSE(w->cmdOutput()->pending()) << c.name;
        EXPECT_FALSE(w->busy()) << c.name;
    }
    link->onWrite = nullptr;

    // Both kinds of click while a status exchange holds the session. With
    // the output off, a click (on) is refused with a status text and
    // writes nothing. With the output on, the off is queued and sent once
    // the exchange is over: it never leaves the output on.
    struct BusyCase {
        const char* name;
        bool on;
        QStringList outputWrites;
        bool shownOn;
    };
    const BusyCase busyCases[] = {
        {"off: on refused", false, {}, false},
        {"on: off queued and sent", true, {":OUTP 0"}, false},
    };
    for (const BusyCase& c : busyCases) {
        quietly(w->cmdOutput(), c.on);
        link->written.clear();
        link->replies.clear();
        QString statusAtClick;
        link->onWrite = [this, &c, &statusAtClick](const QString& cmd) {
            if (cmd.startsWith(":STAT:OPER:ENAB")) {
                w->cmdOutput()->click();
                statusAtClick = w->lblStatus()->text();
                EXPECT_EQ(w->cmdOutput()->Value(), c.on) << c.name;
            } else if (cmd == ":OUTP 0") {
                link->replies.push_back("0");
            }
        };
        link->replies.push_back(c.on ? "1;0;0;1" : "0;0;0;1");
        w->cmdStatus()->click();
        // The queued off goes once the session is free (a timer looks).
        EXPECT_TRUE(QTest::qWaitFor([&] { return outputWrites() == c.outputWrites && !w->cmdOutput()->pending(); }, 5000))
            << c.name;
        EXPECT_EQ(outputWrites(), c.outputWrites) << c.name;
        EXPECT_EQ(w->cmdOutput()->Value(), c.shownOn) << c.name;
        // The click is never dropped unseen: refused with a word, or queued.
        EXPECT_TRUE(statusAtClick.contains(c.outputWrites.isEmpty() ? "not taken" : "queued"))
            << c.name << ": " << qPrintable(statusAtClick);
    }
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
