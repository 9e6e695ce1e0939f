// The session window on a controller over a loopback socket that answers
// late, cuts a reply short or falls silent: a late answer never answers a
// later query (what the key shows is what the controller holds), a reply
// cut short ends the action with one timeout, and a walk over programs or
// waveforms stops at its first failure with one message, or at once and
// quietly on the wait's Cancel key.
#include "SessionTestSupport.h"

#include "DemoControllers.h"
#include "ExchangeWait.h"
#include "WaitWatch.h"
#include "LoopbackScpiServer.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "ToggleButton.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <functional>
#include <mutex>

namespace {

constexpr int kTimeout = 1500;

// The KIV-7 demo served over a loopback socket. Lines containing lateOn are
// answered lateMs late; lines containing cutOn get at most the first two
// bytes of their answer, never its end; a silent controller answers nothing,
// and one given silentFrom falls silent at the first line that starts so.
class LiveLinkSession : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SessionParts::setReaderFactory(nullptr);
        frmConnectSettings::forceTimeout(kTimeout);
        sim.beep = [] {};
        sim.open(DemoControllers::store("KIV-7"));
        server = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            {
                std::lock_guard lock(simMutex);
                if (!silentFrom.isEmpty() && line.startsWith(silentFrom))
                    silent = true;
            }
            if (silent)
                return a;
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            if (!lateOn.isEmpty() && line.contains(lateOn)) {
                a.delayMs = lateMs;
                lateOn.clear();
            }
            if (!cutOn.isEmpty() && line.contains(cutOn))
                a.reply = a.reply.left(qMin<qsizetype>(2, a.reply.size() - 1));   // never the line end
            if (!slowOn.isEmpty() && line.startsWith(slowOn))
                a.delayMs = slowMs;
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
        w->show();
        state(w).mRsrcName = QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port());
        w->Connect();
        return w->sessionConnected() ? w : nullptr;
    }
    void late(const QByteArray& part, int ms)
    {
        std::lock_guard lock(simMutex);
        lateOn = part;
        lateMs = ms;
    }
    void cut(const QByteArray& part)
    {
        std::lock_guard lock(simMutex);
        cutOn = part;
    }
    QString held(const QString& query)
    {
        std::lock_guard lock(simMutex);
        sim.send(query);
        return sim.readReply().trimmed();
    }
    // Lines the controller got since `from`.
    QList<QByteArray> receivedSince(qsizetype from) const { return server->lines().mid(from); }

    SimController sim;
    std::mutex simMutex;
    QByteArray lateOn, cutOn, slowOn, silentFrom;
    int lateMs = 0;
    int slowMs = 0;
    std::atomic<bool> silent{false};
    std::unique_ptr<LoopbackScpiServer> server;
};

// Clicks the wait bar's Cancel key once the window waits for the controller.
// Clicks the wait bar's Cancel key once a wait shows it. When given,
// received says whether the controller has got the exchange the user means
// to cancel: a busy machine may show the bar while the command is still
// being written, and a Cancel then rightly sends nothing at all.
class CancelWhenWaiting {
public:
    explicit CancelWhenWaiting(frmViewEdit* w, std::function<bool()> received = {})
    {
        mTimer.setInterval(20);
        QObject::connect(&mTimer, &QTimer::timeout, [this, w, received] {
            if (!clicked && w->exchangeWait()->waiting() && w->exchangeWait()->bar()->isVisible()
                && (!received || received())) {
                clicked = true;
                QTest::mouseClick(w->exchangeWait()->cancelButton(), Qt::LeftButton);
            }
        });
        mTimer.start();
    }
    bool clicked = false;

private:
    QTimer mTimer;
};

} // namespace

TEST_F(LiveLinkSession, ALateAnswerNeverAnswersALaterQueryAndTheKeyShowsWhatTheControllerHolds)
{
    ScriptedDialogService dialogs;
    // Time-outs long enough that a loaded machine cannot blur late and in
    // time: the late answer comes 2 s after the status key gave up, and
    // 2 s before the link's bringing back in step would.
    constexpr int kLongTimeout = 4000;
    frmConnectSettings::forceTimeout(kLongTimeout);
    frmViewEdit* w = connectedWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->cmdOutput()->Value());
    const qsizetype from = server->lines().size();

    // The status key's query is answered after its timeout; the user clicks
    // OUTPUT on straight after the error.
    late("*ESE 193", kLongTimeout + 2000);
    QTest::mouseClick(w->cmdStatus(), Qt::LeftButton);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    QTest::mouseClick(w->cmdOutput(), Qt::LeftButton);
    SessionTest::flush();

    // The controller is on, and so is the key; only the status key's
    // failure was reported.
    EXPECT_EQ(held(":OUTP?"), QStringLiteral("1"));
    EXPECT_TRUE(w->cmdOutput()->Value());
    EXPECT_FALSE(w->cmdOutput()->pending());
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);

    // The link was brought back in step before the output command went out.
    const QList<QByteArray> got = receivedSince(from);
    const qsizetype marker = got.indexOf("*OPC?");
    qsizetype on = -1;
    for (qsizetype i = 0; i < got.size(); ++i)
        if (got[i].startsWith(":OUTP 1"))
            on = i;
    ASSERT_GE(marker, 1);
    EXPECT_GT(on, marker);
    EXPECT_TRUE(got[0].contains("*ESE 193"));

    // Every later query gets its own answer.
    for (int i = 0; i < 3; ++i) {
        SessionLink* l = w->frmRead()->kiv();
        l->Wr(QStringLiteral(":OUTP?"));
        EXPECT_EQ(l->Rd().trimmed(), QStringLiteral("1"));
        l->Wr(QStringLiteral("*ESE?"));
        EXPECT_EQ(l->Rd().trimmed(), held("*ESE?"));
    }
    w->Unload();
}

TEST_F(LiveLinkSession, AReplyCutShortEndsTheActionWithOneTimeout)
{
    ScriptedDialogService dialogs;
    frmViewEdit* w = connectedWindow();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->cmdOutput(), Qt::LeftButton);
    ASSERT_TRUE(w->cmdOutput()->Value());

    // OUTPUT off: the controller switches off, and every answer after that
    // stops after two bytes.
    const qsizetype from = server->lines().size();
    cut(":");   // every line with a ':' (the marker "*OPC?" and "*STB?" are answered)
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(w->cmdOutput(), Qt::LeftButton);
    const qint64 took = clock.elapsed();
    cut("");
    // One message; the key never shows off while the output may be on.
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(w->cmdOutput()->Value() || w->cmdOutput()->pending());
    // One timeout and the short follow-up, not a chain of timeouts.
    EXPECT_TRUE(endedWithinSeconds(took, kTimeout / 1000.0 + 8)) << took << " ms";
    const QList<QByteArray> got = receivedSince(from);
    ASSERT_FALSE(got.isEmpty());
    EXPECT_EQ(got[0], QByteArray(":OUTP 0;*STB?"));
    EXPECT_FALSE(got.contains(":OUTP?"));
    EXPECT_EQ(held(":OUTP?"), QStringLiteral("0"));
    w->Unload();
}

TEST_F(LiveLinkSession, AWalkStopsAtItsFirstFailureWithOneMessageOrAtOnceOnCancel)
{
    static const QRegularExpression programRead(QStringLiteral("^:PROG:NAME \\d+;:PROG:DEF\\?$"));
    auto programReads = [&](qsizetype from) {
        int n = 0;
        for (const QByteArray& l : receivedSince(from))
            n += programRead.match(QString::fromLatin1(l)).hasMatch() ? 1 : 0;
        return n;
    };
    for (const bool cancel : {false, true}) {
        ScriptedDialogService dialogs;
        silent = false;
        frmViewEdit* w = connectedWindow();
        ASSERT_NE(w, nullptr);
        w->SelectTab("Programs");
        QTreeWidget* tree = w->trvProgSeg();
        tree->setFocus();
        // The controller stops answering at the walk's first read. Until
        // then it answers, so the window's own status poll, which a busy
        // machine may run first, does not end the walk before it asks.
        {
            std::lock_guard lock(simMutex);
            silentFrom = ":PROG:NAME";
        }
        const qsizetype from = server->lines().size();
        std::optional<CancelWhenWaiting> canceller;
        if (cancel)
            canceller.emplace(w, [&] { return programReads(from) >= 1; });
        // Ctrl+Alt+A reads every program afresh.
        QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
        {
            std::lock_guard lock(simMutex);
            silentFrom.clear();
        }
        silent = false;
        const std::string what = cancel ? "Cancel key" : "silent controller";
        // The first read's failure ends the walk: one message (none after
        // Cancel), and no second program asked for. The loopback controller
        // logs what it got on its own thread, which a busy machine may run
        // after the walk has already given up on it.
        (void)QTest::qWaitFor([&] { return programReads(from) >= 1; }, 10000);
        EXPECT_EQ(programReads(from), 1) << what << ": " << receivedSince(from).join(" | ").toStdString();
        EXPECT_EQ(dialogs.prompts("msgbox").size(), cancel ? 0u : 1u) << what;
        if (cancel) {
            EXPECT_TRUE(canceller->clicked);
        }
        EXPECT_FALSE(w->exchangeWait()->waiting()) << what;
        canceller.reset();
        w->Unload();
        SessionTest::flush();
    }
}

TEST_F(LiveLinkSession, ClicksOnOutputWhileTheControllerIsSlowAreNeverLost)
{
    // Nine real clicks 150 ms apart on a controller that takes 400 ms for
    // each output command: the controller ends as the last click asked (on),
    // and the key shows it. No click changes anything unseen: every output
    // command the controller got alternates with the one before.
    ScriptedDialogService dialogs;
    frmViewEdit* w = connectedWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->cmdOutput()->Value());
    {
        std::lock_guard lock(simMutex);
        slowOn = ":OUTP ";
        slowMs = 400;
    }
    const qsizetype from = server->lines().size();
    int clicks = 0;
    QTimer clicker;
    clicker.setInterval(150);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (clicks == 9)
            return;
        ++clicks;
        QTest::mouseClick(w->cmdOutput(), Qt::LeftButton);
    });
    clicker.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 9 && !w->busy() && !w->cmdOutput()->pending(); }, 30000));
    clicker.stop();
    {
        std::lock_guard lock(simMutex);
        slowOn.clear();
    }
    EXPECT_EQ(held(":OUTP?"), QStringLiteral("1"));
    EXPECT_TRUE(w->cmdOutput()->Value());
    QStringList sent;
    for (const QByteArray& l : receivedSince(from))
        if (l.startsWith(":OUTP "))
            sent << QString::fromLatin1(l.left(7));
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last(), QStringLiteral(":OUTP 1"));
    for (qsizetype i = 1; i < sent.size(); ++i)
        EXPECT_NE(sent[i], sent[i - 1]) << i;
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    w->Unload();
}
