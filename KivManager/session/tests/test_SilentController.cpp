// A controller that stops answering: the program stays alive while the
// session waits, Cancel and Escape end the wait at once, a silent
// controller costs one timeout per action, and the output key never shows
// off while the output may be on.
#include "SessionTestSupport.h"

#include "ExchangeWait.h"
#include "LoopbackScpiServer.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "DemoControllers.h"
#include "SimStore.h"
#include "ToggleButton.h"
#include "WaitWatch.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>

namespace {

// The timeout of a session whose waits run out; a session whose waits the
// user ends gets the long one, so that a wait that ignored the Cancel key
// would run on for a minute, far beyond what a loaded machine adds.
constexpr int kTimeout = 1500;
constexpr int kLongTimeout = 60000;
// Bounds in seconds: on how long an action may go on after Cancel or
// Escape, and on an action that waits out one timeout (not a chain of them).
constexpr double kEndsWithin = 10;
constexpr double kOneTimeout = kTimeout / 1000.0 + 5;

enum class CancelBy { None, Key, Mouse, Escape };

// Runs action on w while a timer looks on; ends the session's wait as the
// user would once it has run 300 ms.
WaitWatch watch(frmViewEdit* w, const std::function<void()>& action, CancelBy by = CancelBy::None)
{
    QPointer<frmViewEdit> win(w);
    WaitWatch r;
    r.waiting = [win] { return win && win->exchangeWait()->waiting(); };
    if (by == CancelBy::Key)
        r.stop = [win] { win->exchangeWait()->cancelButton()->click(); };
    else if (by == CancelBy::Mouse)
        r.stop = [win] {
            // As the window system delivers it: to the top-level window, at
            // the place of the Cancel key.
            QWidget* cancel = win->exchangeWait()->cancelButton();
            QWidget* top = cancel->window();
            QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              cancel->mapTo(top, cancel->rect().center()));
        };
    else if (by == CancelBy::Escape)
        r.stop = [win] { QTest::keyClick(win, Qt::Key_Escape); };
    r.run(action);
    return r;
}

// The demo controller served over a loopback socket; it stops answering on demand.
class SilentController : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SessionParts::setReaderFactory(nullptr);   // the real reader and link
        frmConnectSettings::forceTimeout(kTimeout);
        auto store = DemoControllers::store("KIV-7");
        sim.beep = [] {};
        sim.open(std::move(store));
        server = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (silent)
                return a;
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            return a;
        });
    }
    void TearDown() override
    {
        frmConnectSettings::forceTimeout(std::nullopt);
        SessionTest::TearDown();
        server.reset();
    }
    frmViewEdit* connectedWindow()
    {
        frmViewEdit* w = open(2);
        if (!w)
            return nullptr;
        state(w).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port());
        w->Connect();
        return w->sessionConnected() ? w : nullptr;
    }

    SimController sim;
    std::mutex simMutex;
    std::atomic<bool> silent{false};
    std::unique_ptr<LoopbackScpiServer> server;
};

} // namespace

TEST_F(SilentController, EveryActionKeepsTheProgramAliveAndCanBeCancelled)
{
    ScriptedDialogService dialogs;
    struct Action {
        const char* name;
        std::function<void(frmViewEdit*)> run;
        bool outputMayChange;
    };
    const Action actions[] = {
        {"OUTPUT off", [](frmViewEdit* w) { w->cmdOutput()->click(); }, true},
        {"Status key", [](frmViewEdit* w) { w->cmdStatus()->click(); }, false},
        {"UpdateControl", [](frmViewEdit* w) { w->UpdateControl(":OUTP,0"); }, true},
    };
    for (CancelBy by : {CancelBy::None, CancelBy::Key, CancelBy::Escape}) {
        silent = false;
        frmConnectSettings::forceTimeout(by == CancelBy::None ? kTimeout : kLongTimeout);
        frmViewEdit* w = connectedWindow();
        ASSERT_NE(w, nullptr);
        for (const Action& a : actions) {
            const std::string what = std::string(a.name) + (by == CancelBy::None ? "" : by == CancelBy::Key ? ", Cancel key" : ", Escape");
            // The output is on before the controller falls silent.
            silent = false;
            if (!w->cmdOutput()->Value())
                w->cmdOutput()->click();
            ASSERT_TRUE(w->cmdOutput()->Value()) << what;
            silent = true;
            const qsizetype shownBefore = dialogs.prompts("msgbox").size();
            const WaitWatch r = watch(w, [&] { a.run(w); }, by);
            // The window kept working while it waited, and the wait ended:
            // at the timeout, or at once when the user ended it (long
            // before the minute its timeout would take).
            EXPECT_TRUE(r.turnedWhileWaiting) << what;
            if (by == CancelBy::None) {
                EXPECT_TRUE(r.endedWithin(kOneTimeout)) << what << ": " << r.total << " ms";
            } else {
                EXPECT_TRUE(r.stopped) << what;
                EXPECT_TRUE(r.endedAfterStopWithin(kEndsWithin)) << what << ": " << r.afterStop << " ms";
                ASSERT_GT(dialogs.prompts("msgbox").size(), size_t(shownBefore)) << what;
                EXPECT_TRUE(dialogs.last()->text.contains(VisaErr::cancelledText())) << what;
            }
            EXPECT_TRUE(w->cmdOutput()->Value() || w->cmdOutput()->pending()) << what;
            EXPECT_FALSE(w->exchangeWait()->waiting());
            EXPECT_FALSE(w->exchangeWait()->bar()->isVisible());
        }
        // Closing the window does not wait for the silent controller.
        const WaitWatch closing = watch(w, [&] { w->Unload(); });
        EXPECT_TRUE(closing.endedWithin(kEndsWithin)) << "close: " << closing.total << " ms";
        SessionTest::flush();
    }
}

TEST_F(SilentController, ConnectToASilentControllerCanBeCancelled)
{
    ScriptedDialogService dialogs;
    silent = true;
    for (CancelBy by : {CancelBy::None, CancelBy::Key, CancelBy::Mouse}) {
        frmConnectSettings::forceTimeout(by == CancelBy::None ? kTimeout : kLongTimeout);
        frmViewEdit* w = open(2);
        ASSERT_NE(w, nullptr);
        // Shown, as a window the user clicks is.
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        state(w).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port());
        const WaitWatch r = watch(w, [&] { w->Connect(); }, by);
        EXPECT_FALSE(w->sessionConnected());
        EXPECT_TRUE(r.turnedWhileWaiting);
        EXPECT_FALSE(w->exchangeWait()->waiting());
        if (by == CancelBy::None) {
            EXPECT_TRUE(r.endedWithin(kOneTimeout)) << r.total << " ms";
        } else {
            EXPECT_TRUE(r.stopped);
            EXPECT_TRUE(r.endedAfterStopWithin(kEndsWithin)) << r.afterStop << " ms";
        }
        w->Unload();
        SessionTest::flush();
    }
}

TEST_F(SilentController, SerialConnectToAPortWithoutAControllerCanBeCancelled)
{
    if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
        GTEST_SKIP() << "socat is not installed";
    const QString dir = TestEnv::freshFolder(QStringLiteral("pty"));
    const QString port = dir + QStringLiteral("/port");
    QProcess socat;
    socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=%1").arg(port),
                                          QStringLiteral("pty,raw,echo=0,link=%1/peer").arg(dir)});
    for (int i = 0; i < 300 && !QFileInfo::exists(dir + QStringLiteral("/peer")); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(port));

    ScriptedDialogService dialogs;
    frmConnectSettings::forceTimeout(kLongTimeout);
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    state(w).mRsrcName = QStringLiteral("ASRL%1::INSTR").arg(port);
    const WaitWatch r = watch(w, [&] { w->Connect(); }, CancelBy::Escape);
    EXPECT_FALSE(w->sessionConnected());
    EXPECT_TRUE(r.turnedWhileWaiting);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.endedAfterStopWithin(kEndsWithin)) << r.afterStop << " ms";
    EXPECT_FALSE(w->exchangeWait()->waiting());
    w->Unload();
    SessionTest::flush();
    socat.terminate();
    socat.waitForFinished(2000);
}
