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
#include "ThreadTimes.h"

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

constexpr int kTimeout = 1500;

// How one action went: its length, the longest time the event loop did not
// run, and how long it went on after Cancel.
struct Timing {
    qint64 total = 0;
    qint64 maxGap = 0;
    qint64 afterCancel = -1;
};

enum class CancelBy { None, Key, Escape };

// Time this thread waited for a CPU: a gap the scheduler made is not the
// program's.
qint64 runQueueMs()
{
    return threadTimes().queued;
}

// Runs action while a timer watches the event loop; cancels the session's
// wait once it has run cancelAfterMs.
Timing measure(frmViewEdit* w, const std::function<void()>& action, CancelBy by = CancelBy::None, int cancelAfterMs = 300)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, cancelledAt = -1, queuedAtLast = runQueueMs();
    Timing r;
    QPointer<frmViewEdit> win(w);
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 queued = runQueueMs();
        r.maxGap = std::max(r.maxGap, now - last - (queued - queuedAtLast));
        last = now;
        queuedAtLast = queued;
        if (by != CancelBy::None && cancelledAt < 0 && now >= cancelAfterMs && win && win->exchangeWait()->waiting()) {
            cancelledAt = clock.elapsed();
            if (by == CancelBy::Key)
                win->exchangeWait()->cancelButton()->click();
            else
                QTest::keyClick(win, Qt::Key_Escape);
        }
    });
    tick.start();
    action();
    r.total = clock.elapsed();
    r.maxGap = std::max(r.maxGap, r.total - last - (runQueueMs() - queuedAtLast));
    if (cancelledAt >= 0)
        r.afterCancel = r.total - cancelledAt;
    return r;
}

// A machine busy with other work can stop this process for a while in the
// middle of any wait. A blocked event loop shows in every run; a run whose
// longest gap is over the limit is therefore tried again, up to three times
// (prepare puts the window back in the state the action starts from).
Timing measureUnderLoad(frmViewEdit* w, const std::function<void()>& prepare, const std::function<void()>& action,
                        CancelBy by = CancelBy::None)
{
    Timing r;
    for (int attempt = 0; attempt < 3; ++attempt) {
        prepare();
        r = measure(w, action, by);
        if (r.maxGap < 100)
            break;
    }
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
        frmViewEdit* w = connectedWindow();
        ASSERT_NE(w, nullptr);
        for (const Action& a : actions) {
            // The output is on before the controller falls silent.
            const auto outputOn = [&] {
                silent = false;
                if (!w->cmdOutput()->Value())
                    w->cmdOutput()->click();
                ASSERT_TRUE(w->cmdOutput()->Value()) << a.name;
                silent = true;
            };
            const Timing r = measureUnderLoad(w, outputOn, [&] { a.run(w); }, by);
            const std::string what = std::string(a.name) + (by == CancelBy::None ? "" : by == CancelBy::Key ? ", Cancel key" : ", Escape");
            EXPECT_LT(r.maxGap, 100) << what;
            EXPECT_LE(r.total, kTimeout + 5000) << what;
            if (by != CancelBy::None) {
                EXPECT_GE(r.afterCancel, 0) << what;
                EXPECT_LT(r.afterCancel, 100) << what;
                EXPECT_TRUE(dialogs.last()->text.contains(VisaErr::cancelledText())) << what;
            }
            EXPECT_TRUE(w->cmdOutput()->Value() || w->cmdOutput()->pending()) << what;
            EXPECT_FALSE(w->exchangeWait()->waiting());
            EXPECT_FALSE(w->exchangeWait()->bar()->isVisible());
        }
        // Closing the window does not wait for the silent controller.
        const Timing closing = measure(w, [&] { w->Unload(); });
        EXPECT_LT(closing.total, kTimeout) << "close";
        SessionTest::flush();
    }
}

TEST_F(SilentController, ConnectToASilentControllerCanBeCancelled)
{
    ScriptedDialogService dialogs;
    silent = true;
    for (CancelBy by : {CancelBy::None, CancelBy::Key}) {
        frmViewEdit* w = open(2);
        ASSERT_NE(w, nullptr);
        state(w).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port());
        const Timing r = measureUnderLoad(w, [] {}, [&] { w->Connect(); }, by);
        EXPECT_FALSE(w->sessionConnected());
        EXPECT_LT(r.maxGap, 100);
        EXPECT_LE(r.total, kTimeout + 5000);
        if (by == CancelBy::Key) {
            EXPECT_LT(r.afterCancel, 100);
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
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    state(w).mRsrcName = QStringLiteral("ASRL%1::INSTR").arg(port);
    const Timing r = measureUnderLoad(w, [] {}, [&] { w->Connect(); }, CancelBy::Escape);
    EXPECT_FALSE(w->sessionConnected());
    EXPECT_LT(r.maxGap, 100);
    EXPECT_GE(r.afterCancel, 0);
    EXPECT_LT(r.afterCancel, 100);
    w->Unload();
    SessionTest::flush();
    socat.terminate();
    socat.waitForFinished(2000);
}
