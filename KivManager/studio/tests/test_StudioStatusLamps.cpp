// The Studio's status lamps against a controller that reports events: a
// lamp lights when the status poll finds its event, and a click on the lit
// lamp does what the session window's own lamp does (clears a protection,
// switches a shut-down output off) and puts the lamp out. The CAPTURE lamp
// brings the hidden session window forward on its Probe page; PROG does
// nothing in the Studio. The bar of a connect's wait keeps the Connect
// button in sight.
#include "StudioLoopback.h"

#include "KeyedStatusBar.h"
#include "LoopbackScpiServer.h"
#include "ExchangeWait.h"
#include "ScriptedDialogService.h"
#include "SimController.h"
#include "frmViewEdit.h"
#include "frmViewEditState.h"
#include "ShownControls.h"

#include <QCheckBox>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <mutex>

namespace {

// The events a controller reports once: status byte bits, and the event
// and operation registers behind them.
struct Events {
    int stb = 0;
    int esr = 0;
    int oper = 0;
};

class StudioStatusLamps : public StudioOnLoopback {
protected:
    void SetUp() override
    {
        StudioOnLoopback::SetUp();
        // No time-out is under test here: a reply late on a loaded machine
        // must not fail the connect.
        connectStudio(15000, [this](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            std::lock_guard lock(simMutex);
            sim.send(QString::fromLatin1(line));
            QString reply = sim.replyPending() ? sim.readReply().trimmed() : QString();
            // The pending events go out with the next status queries.
            const QString command = QString::fromLatin1(line).trimmed();
            if (command == QLatin1String("*STB?") && pending.stb) {
                reply = QString::number(reply.toInt() | pending.stb);
                pending.stb = 0;
            } else if (command.startsWith(QLatin1String("*ESR?;")) && pending.esr) {
                reply = QString::number(pending.esr) + reply.mid(reply.indexOf(u';'));
                pending.esr = 0;
            } else if (command.startsWith(QLatin1String(":STAT:OPER:EVEN?;")) && pending.oper) {
                reply = QString::number(pending.oper) + reply.mid(reply.indexOf(u';'));
                pending.oper = 0;
            }
            if (!reply.isEmpty())
                a.reply = LoopbackScpiServer::replyLine(reply);
            return a;
        });
    }
    void report(const Events& e)
    {
        std::lock_guard lock(simMutex);
        pending = e;
    }
    // What the controller received since `from`.
    QStringList received(qsizetype from) const
    {
        QStringList out;
        const QList<QByteArray> lines = server->lines();
        for (qsizetype i = from; i < lines.size(); ++i)
            out << QString::fromLatin1(lines[i]).trimmed();
        return out;
    }
    StatusPanel* lamp(const char* key) const { return s->staStatus->panel(QString::fromLatin1(key)); }

    Events pending;
};

} // namespace

TEST_F(StudioStatusLamps, ALitLampClickedDoesItsJobAndGoesOut)
{
    const struct {
        const char* lamp;
        Events events;
        const char* sent;   // what the click sends the controller; "" nothing
    } cases[] = {
        {"SHUTDOWN", {1, 0, 0}, ":OUTP 0"},
        {"PROT", {128, 0, 4096}, ":SOUR:IPROT:CLE"},
        {"PROT", {128, 0, 2048}, ":SOUR:VPROT:CLE"},
        {"PON", {32, 128, 0}, ""},
        {"URQ", {32, 64, 0}, ""},
    };
    ScriptedDialogService dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lamp);
        StatusPanel* l = lamp(c.lamp);
        ASSERT_NE(l, nullptr);
        ASSERT_FALSE(l->panelEnabled());
        report(c.events);
        // The session's status poll finds the event.
        QTRY_VERIFY_WITH_TIMEOUT(l->panelEnabled(), 30000);
        ASSERT_TRUE(l->isVisible());
        const qsizetype before = server->lines().size();
        QTest::mouseClick(l, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!l->panelEnabled(), 10000);
        const QStringList sent = received(before);
        if (*c.sent) {
            // The command goes out with the status query behind it.
            bool found = false;
            for (const QString& line : sent)
                found = found || line.split(u';').contains(QString::fromLatin1(c.sent));
            EXPECT_TRUE(found) << qPrintable(sent.join(" | "));
        } else {
            for (const QString& line : sent)
                EXPECT_TRUE(line.contains(u'?')) << "a command went out: " << qPrintable(line);
        }
        // The session window's own lamp is out as well.
        StatusPanel* own = shownPanel(s->mFrmKiv, QString::fromLatin1(c.lamp));
        ASSERT_NE(own, nullptr);
        EXPECT_FALSE(own->panelEnabled());
    }
    // A shut-down output was switched off at the controller.
    std::lock_guard lock(simMutex);
    sim.send(QStringLiteral(":OUTP?"));
    EXPECT_EQ(sim.readReply().trimmed(), QStringLiteral("0"));
}

TEST_F(StudioStatusLamps, CaptureShowsTheProbePageAndProgDoesNothing)
{
    ScriptedDialogService dialogs;
    ASSERT_FALSE(s->mFrmKiv->isVisible());
    // An unlit lamp takes no click; PROG takes none in the Studio.
    QTest::mouseClick(lamp("CAPTURE"), Qt::LeftButton);
    QTest::mouseClick(lamp("PROG"), Qt::LeftButton);
    EXPECT_FALSE(s->mFrmKiv->isVisible());

    // Capture switched on in the session window lights the Studio's lamp,
    // and its click shows the session window on its Probe page.
    s->mFrmKiv->SelectTab(QStringLiteral("Setup"));
    QCheckBox* capture = captioned<QCheckBox>(s->mFrmKiv, "Capture");
    ASSERT_NE(capture, nullptr);
    capture->click();
    ASSERT_TRUE(lamp("CAPTURE")->panelEnabled());
    QTest::mouseClick(lamp("CAPTURE"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(s->mFrmKiv->isVisible(), 10000);
    EXPECT_EQ(s->mFrmKiv->selectedTabKey(), QStringLiteral("Probe"));
    EXPECT_TRUE(dialogs.prompts().empty());
}

namespace {

// The Studio connecting to a controller that never answers.
class StudioConnectWait : public StudioTest {};

} // namespace

// While a connect waits, its bar with the Cancel key sits below the
// connection view's controls: the Connect button stays in sight.
TEST_F(StudioConnectWait, TheWaitBarLeavesTheConnectButtonInSight)
{
    frmConnectSettings::forceTimeout(60000);
    LoopbackScpiServer silent([](const QByteArray&) { return LoopbackScpiServer::Action{}; });
    storeSimulation("KIV-7");
    QPointer<frmKivStudio> s = open();
    ASSERT_TRUE(s);
    s->show();
    connectTo(s, silent);
    ScriptedDialogService dialogs;

    ExchangeWait* wait = s->mFrmKiv->exchangeWait();
    ASSERT_NE(wait, nullptr);
    bool seen = false, overlaps = true;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (seen || !wait->waiting() || !wait->bar()->isVisible())
            return;
        seen = true;
        QWidget* bar = wait->bar();
        const QRect barRect(bar->mapTo(s, QPoint(0, 0)), bar->size());
        const QRect connectRect(s->cmdConnect->mapTo(s, QPoint(0, 0)), s->cmdConnect->size());
        overlaps = barRect.intersects(connectRect) || !s->cmdConnect->isVisible();
        if (overlaps)
            ADD_FAILURE() << "bar " << barRect.y() << "+" << barRect.height() << ", Connect " << connectRect.y() << "+"
                          << connectRect.height() << (s->cmdConnect->isVisible() ? "" : " hidden");
        QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);
    });
    look.start();
    QTest::mouseClick(s->cmdConnect, Qt::LeftButton);
    look.stop();
    frmConnectSettings::forceTimeout(std::nullopt);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(overlaps);
    EXPECT_FALSE(s->engine().connected());
    // The view is as before the wait: no room kept for a bar that is gone.
    EXPECT_FALSE(wait->bar()->isVisible());
    EXPECT_EQ(s->layout()->contentsMargins().bottom(), s->layout()->contentsMargins().top());
}
