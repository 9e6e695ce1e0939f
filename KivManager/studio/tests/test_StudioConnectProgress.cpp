// The Studio's connect shows its progress from the event loop: a progress
// bar is never painted from inside a step (synchronously, between setting
// its value and the window's next update), its value moves only from its
// pacing timer, one step per timeout, the user sees progress while a slow
// controller answers, and the connect's last state is what the window shows
// once it ends. (How far apart the steps are is measured by
// bench_studio_connect, not asserted here.)
#include "StudioLoopback.h"

#include "KeyedStatusBar.h"
#include "LoopbackScpiServer.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "clsKiv.h"
#include "frmViewEdit.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Watches the program's painting during a connect: each change of a
// progress bar's value and each paint of one, and every paint that a
// synchronous repaint makes (an update request sent to the window from
// inside the code that changed it, instead of one posted to the event loop).
class ProgressWatch : public QObject {
public:
    struct Change {
        QProgressBar* bar;
        int value;
        int timeout; // the pacing timer's timeout it came in (counted from 1), 0 outside one
    };
    struct Paint {
        QProgressBar* bar;
        int value;
        bool exchangeOpen; // while the controller owed a reply
    };
    std::vector<Change> changes;
    std::vector<Paint> paints;
    QStringList synchronous; // the classes of the widgets painted synchronously
    int synchronousInExchanges = 0;
    std::function<bool()> exchangeOpen = [] { return false; };
    std::function<void(const Paint&)> painted = [](const Paint&) {};
    // The Studio's pacing timer: its timeouts are counted, and a change
    // made while one is delivered is marked with it.
    const QTimer* pacer = nullptr;
    int timeouts = 0;
    bool judging = false; // paints are judged from the release of Connect to the connect's end

    ProgressWatch()
    {
        qApp->installEventFilter(this);
        for (QWidget* w : QApplication::allWidgets())
            if (auto* bar = qobject_cast<QProgressBar*>(w))
                watch(bar);
    }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    // Paces the bar with `timer`: its timeout's own handler (connected
    // first) sets the value; this one, connected after, ends the timeout.
    void pace(const QTimer* timer)
    {
        pacer = timer;
        connect(timer, &QTimer::timeout, this, [this] { inTimeout = false; });
    }
    std::vector<Change> changesOf(const QProgressBar* bar) const { return ofBar(changes, bar); }
    std::vector<Paint> paintsOf(const QProgressBar* bar) const { return ofBar(paints, bar); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Polish:
        case QEvent::Show:
            if (auto* bar = qobject_cast<QProgressBar*>(o))
                watch(bar);
            break;
        case QEvent::UpdateRequest:
            // A posted request lives on the heap; one sent from inside a
            // repaint lives in its sender's frame on this thread's stack.
            sentUpdate = onThisStack(e);
            break;
        case QEvent::Timer:
            if (o == pacer) {
                ++timeouts;
                inTimeout = true;
            }
            break;
        case QEvent::Expose:
            sentUpdate = false;
            break;
        case QEvent::Paint:
            if (sentUpdate && judging) {
                synchronous << QString::fromLatin1(o->metaObject()->className());
                synchronousInExchanges += exchangeOpen();
            }
            if (auto* bar = qobject_cast<QProgressBar*>(o); bar && watched.contains(bar)) {
                paints.push_back({bar, bar->value(), exchangeOpen()});
                painted(paints.back());
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    template <class Seen>
    static std::vector<Seen> ofBar(const std::vector<Seen>& all, const QProgressBar* bar)
    {
        std::vector<Seen> r;
        for (const Seen& s : all)
            if (s.bar == bar)
                r.push_back(s);
        return r;
    }
    static bool onThisStack(const void* p)
    {
        const auto here = reinterpret_cast<quintptr>(__builtin_frame_address(0));
        const auto at = reinterpret_cast<quintptr>(p);
        return at > here && at - here < quintptr(8) * 1024 * 1024;
    }
    void watch(QProgressBar* bar)
    {
        if (watched.contains(bar))
            return;
        watched.insert(bar);
        connect(bar, &QProgressBar::valueChanged, this,
                [this, bar](int v) { changes.push_back({bar, v, inTimeout ? timeouts : 0}); });
        connect(bar, &QObject::destroyed, this, [this, bar] { watched.remove(bar); });
    }

    QSet<QProgressBar*> watched;
    bool sentUpdate = false;
    bool inTimeout = false;
};

// The Studio's progress bar moves forward only from its pacing timer, one
// step per timeout (a reset to the minimum may come from anywhere); the
// timer is single shot and precise (a coarse one may fire a little early).
// How far apart the steps come is measured in bench/bench_studio_progress.
void expectStepsOnlyFromThePacer(const ProgressWatch& watch, const QProgressBar* bar)
{
    ASSERT_TRUE(watch.pacer);
    EXPECT_TRUE(watch.pacer->isSingleShot());
    EXPECT_EQ(watch.pacer->timerType(), Qt::PreciseTimer);
    int last = 0;
    for (const ProgressWatch::Change& c : watch.changesOf(bar)) {
        if (c.value == bar->minimum())
            continue;
        EXPECT_GT(c.timeout, 0) << "the bar went to " << c.value << " outside its timer";
        EXPECT_GT(c.timeout, last) << "the bar went to " << c.value << " in the timeout of the step before";
        last = c.timeout;
    }
}

// The connect's last state: the live view with the controller's identity,
// and each bar showing the value it holds.
void expectLastStateShown(frmKivStudio* s, const ProgressWatch& watch, const QString& title)
{
    EXPECT_TRUE(s->windowTitle().startsWith(title)) << qPrintable(s->windowTitle());
    EXPECT_TRUE(s->cmdConnect->isHidden());
    EXPECT_TRUE(s->tblProgram->isVisible());
    EXPECT_EQ(s->staStatus1->panel("IDN")->panelText(), s->mFrmKiv->mIdn);
    EXPECT_TRUE(s->mFrmKiv->mIdn.startsWith("HLXC KIV-")) << qPrintable(s->mFrmKiv->mIdn);
    // Once the event loop has run, the bar has been painted with its value.
    QProgressBar* bar = s->prgStatus;
    if (bar->isVisible()) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto painted = watch.paintsOf(bar);
                return !painted.empty() && painted.back().value == bar->value();
            },
            10000));
    }
}

class StudioConnectProgress : public StudioOnLoopback {};

} // namespace

// On the simulator: no bar is painted from inside a step, the Studio's bar
// steps only from its timer, and the window ends in the connected state.
TEST_F(StudioConnectProgress, OnTheSimulatorEveryBarPaintsFromTheEventLoop)
{
    ScriptedDialogService dialogs;
    storeSimulation("KIV-74");
    s = open();
    ASSERT_TRUE(s);
    s->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
    ProgressWatch watch;
    watch.pace(s->tmrProgress);
    QObject::connect(s->cmdConnect, &QPushButton::released, &watch, [&watch] { watch.judging = true; });
    QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
    watch.judging = false;
    ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");

    EXPECT_TRUE(watch.synchronous.isEmpty()) << qPrintable(watch.synchronous.join(' '));
    EXPECT_FALSE(watch.changesOf(s->prgStatus).empty());
    expectStepsOnlyFromThePacer(watch, s->prgStatus);
    expectLastStateShown(s, watch, "Kiv Studio - SIM::KIV-74");
}

// Against a controller that answers every line 15 ms late, and holds its
// tenth reply back until the window has painted while it is owed (at most
// 8 s: a window that does not paint in the wait fails): the user sees the
// bar move while the connect runs,
// never painted from inside an exchange's step, stepped only by its timer; the
// window keeps painting while a reply is owed; the connect ends connected
// and shown.
TEST_F(StudioConnectProgress, AgainstASlowControllerTheUserSeesProgressFromTheEventLoop)
{
    ScriptedDialogService dialogs;
    std::atomic<int> owed{0};
    std::atomic<int> replies{0};
    std::atomic<bool> paintedWhileOwed{false};
    std::unique_ptr<ProgressWatch> watch;
    std::vector<ProgressWatch::Paint> whileConnecting;
    server = serveDemo(sim, 15000, [this, &replies, &paintedWhileOwed](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        bool holdBack = false;
        {
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending()) {
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
                a.delayMs = 15;
                holdBack = ++replies == 10;
            }
        }
        if (holdBack) {
            const QDeadlineTimer until(8000);
            while (!paintedWhileOwed && !until.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return a;
    });
    storeSimulation("KIV-7");
    s = open();
    ASSERT_TRUE(s);
    s->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s));
    connectTo(s, *server);
    watch = std::make_unique<ProgressWatch>();
    watch->pace(s->tmrProgress);
    QObject probe;
    // The engine's reads: a reply is owed from a query's write to its read.
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::SentString, &probe, [&owed](const QString& t) {
        if (t.contains(QLatin1Char('?')))
            owed = 1;
    });
    QObject::connect(s->engine().reader()->mKiv(), &clsKiv::ReceivedString, &probe, [&owed](const QString&) { owed = 0; });
    watch->exchangeOpen = [&owed] { return owed.load() != 0; };
    watch->painted = [&paintedWhileOwed](const ProgressWatch::Paint& p) {
        if (p.exchangeOpen)
            paintedWhileOwed = true;
    };
    QObject::connect(s->cmdConnect, &QPushButton::released, watch.get(), [&watch] { watch->judging = true; });

    // Asks for a paint of the bar from the event loop every 20 ms: a window
    // that stays live paints it while the held reply is owed.
    QTimer asking;
    QObject::connect(&asking, &QTimer::timeout, s->prgStatus, [this] { s->prgStatus->update(); });
    asking.start(20);
    QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
    asking.stop();
    watch->judging = false;
    whileConnecting = watch->paintsOf(s->prgStatus);
    ASSERT_TRUE(s->engine().connected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");

    // Shown while it ran: the bar painted between its ends, and painted
    // while the controller still owed a reply (the window stays live in the
    // waits).
    int midway = 0, inWaits = 0;
    for (const ProgressWatch::Paint& p : whileConnecting) {
        midway += p.value > s->prgStatus->minimum() && p.value < s->prgStatus->maximum();
        inWaits += p.exchangeOpen;
    }
    EXPECT_GE(midway, 1);
    EXPECT_GE(inWaits, 1);
    EXPECT_EQ(watch->synchronousInExchanges, 0);
    EXPECT_TRUE(watch->synchronous.isEmpty()) << qPrintable(watch->synchronous.join(' '));
    expectStepsOnlyFromThePacer(*watch, s->prgStatus);
    expectLastStateShown(s, *watch, "Kiv Studio - ");
}
