// The multimeter window as a user meets it in the main window: connected by
// mouse and by keys to the bench behind its GPIB name, a function chosen and
// a reading taken, a GPIB name this system cannot reach, every control
// reachable at every size, and meters on a loopback socket that go silent,
// answer slowly or late, garble their readings or hang up.

#include "frmHp34401.h"
#include "MultimeterTestSupport.h"
#include "ChildWindowTest.h"

#include "AppSettings.h"
#include "ExchangeWait.h"
#include "KeyedStatusBar.h"
#include "LoopbackScpiServer.h"
#include "PopupKeys.h"
#include "Reachability.h"
#include "VisaErrors.h"
#include "VisaSessionFactory.h"
#include "WaitWatch.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace {

const QString kAddress = QStringLiteral("GPIB0::8::INSTR");

class frmHp34401Test : public ChildWindowTest {
protected:
    void SetUp() override
    {
        DeleteSetting(QStringLiteral("Preferences"));
        openMain();
    }
    void TearDown() override
    {
        unload(w);
        VisaSessionFactory::global().clear();
        closeMain();
    }
    void open()
    {
        w = new frmHp34401;
        // The settling second passes on a clock that runs fast.
        w->controller().setClock([this] { return now += 0.25; });
        RecordMeterEvents(w.data(), events);
        showChild(w);
    }
    void openOnBench()
    {
        VisaSessionFactory::global().bind(kAddress, b.t);
        open();
    }
    // The bench on a loopback socket; `change` may alter each answer.
    void serveOnSocket(const std::function<void(const QByteArray&, LoopbackScpiServer::Action&)>& change)
    {
        server = std::make_unique<LoopbackScpiServer>([this, change](const QByteArray& line) {
            LoopbackScpiServer::Action a;
            if (const std::optional<QString> reply = b.bench.answer(QString::fromLatin1(line)))
                a.reply = LoopbackScpiServer::replyLine(*reply);
            change(line, a);
            return a;
        });
        VisaSessionFactory::global().bindSocket(kAddress, server->port());
    }
    void connectByMouse()
    {
        click(w->cmdConnect);
        ASSERT_TRUE(w->mConnected()) << events.join("\n").toStdString();
        events.clear();
    }
    // Chooses a function in the list with the keyboard.
    void chooseFunction(const QString& caption)
    {
        w->cboFunction->setFocus();
        QTest::keyClick(w->cboFunction, Qt::Key_Home);
        for (int i = 0; i < 11 && w->cboFunction->currentText() != caption; ++i)
            QTest::keyClick(w->cboFunction, Qt::Key_Down);
        settle();
        ASSERT_EQ(w->cboFunction->currentText(), caption);
    }
    StatusPanel* panel(const char* key) const { return w->staStatus->panel(QString::fromLatin1(key)); }
    static int fetches(const LoopbackScpiServer& s)
    {
        int n = 0;
        for (const QByteArray& line : s.lines())
            n += line == MultimeterController::fetchCommand().toLatin1();
        return n;
    }

    MeterBench b;
    std::unique_ptr<LoopbackScpiServer> server;
    QPointer<frmHp34401> w;
    QStringList events;
    double now = 0;
};

TEST_F(frmHp34401Test, ConnectChooseFrequencyAndMeasureWithTheMouse)
{
    openOnBench();
    EXPECT_FALSE(w->cmdMeasure->isEnabled());
    click(w->cmdConnect);
    EXPECT_EQ(events, QStringList({"state 4", "state 3"}));
    EXPECT_EQ(panel("STATUS")->panelText(), "Connected to " + b.bench.idn);
    EXPECT_FALSE(w->txtResource->isEnabled());
    EXPECT_EQ(w->cmdConnect->text(), "&Disconnect");
    EXPECT_EQ(w->lblRange->text(), "10");
    events.clear();

    // The list by mouse: open it and click "Frequency".
    click(w->cboFunction);
    QAbstractItemView* list = w->cboFunction->view();
    ASSERT_TRUE(list->isVisible());
    // A busy machine may give the list the keyboard late; a click before
    // then goes to a list that is still coming up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return PopupKeys::popupReady(list); }, 10000));
    const QRect item = list->visualRect(list->model()->index(6, 0));
    // The list takes no click in its first moments (a release of the click that opened it).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    settle();
    ASSERT_EQ(w->cboFunction->currentText(), "Frequency");
    EXPECT_EQ(b.bench.function(), "FREQ");
    EXPECT_EQ(w->lblAperture->text(), QLocale().toString(0.1) + " s");

    // While it settles the window says what it does.
    QString shownWhileWaiting;
    QObject::connect(w.data(), &frmHp34401::StatusMessage, w.data(),
                     [&] { shownWhileWaiting = panel("STATUS")->panelText(); });
    bool barShown = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { barShown = barShown || w->exchangeWait()->bar()->isVisible(); });
    probe.start(0);
    click(w->cmdMeasure);
    probe.stop();
    EXPECT_EQ(events, QStringList({"status Measuring HP Frequency..."}));
    EXPECT_EQ(shownWhileWaiting, "Measuring HP Frequency...");
    EXPECT_TRUE(barShown);
    EXPECT_EQ(w->lblResult->text(), "60.0");
    EXPECT_EQ(panel("STATUS")->panelText(), "Connected to " + b.bench.idn) << "the status ends with the work";

    // An overload lights its mark and the error panel; a click reads it.
    events.clear();
    b.bench.setOverload(1);
    click(w->cmdMeasure);
    EXPECT_EQ(events.filter("error"), QStringList({"error Volts Overload"}));
    EXPECT_EQ(panel("OVLD")->panelText(), "Volts Overload");
    EXPECT_EQ(panel("ERR")->picture(), "ERROR");
    click(panel("ERR"));
    ASSERT_NE(dialogs.last(), nullptr);
    EXPECT_EQ(dialogs.last()->text, "Volts Overload");
    EXPECT_TRUE(w->controller().mErrorStr().isEmpty());
    EXPECT_TRUE(panel("ERR")->picture().isEmpty());

    events.clear();
    click(w->cmdConnect);
    EXPECT_EQ(events, QStringList({"state 2", "state 1"}));
    EXPECT_TRUE(w->txtResource->isEnabled());
    EXPECT_FALSE(w->cmdMeasure->isEnabled());
}

TEST_F(frmHp34401Test, TheKeyboardAloneConnectsChoosesAndMeasures)
{
    b.load.writePort(3, 64);   // the DC offset relay
    openOnBench();
    EXPECT_TRUE(Reachability::tabWalkProblems(w).isEmpty()) << Reachability::tabWalkProblems(w).join("\n").toStdString();
    w->txtSerialNum->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), w->txtResource);
    QTest::keyClick(w->txtResource, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->txtResource, "gpib0::8");
    QTest::keyClick(w->txtResource, Qt::Key_C, Qt::AltModifier);
    settle();
    ASSERT_TRUE(w->mConnected()) << events.join("\n").toStdString();
    EXPECT_EQ(w->controller().resource, "gpib0::8");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), w->cboFunction);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
    settle();
    EXPECT_EQ(w->lblResult->text(), "0.0123");

    chooseFunction("Frequency");
    w->cmdMeasure->setFocus();
    QTest::keyClick(w->cmdMeasure, Qt::Key_Space);
    settle();
    EXPECT_EQ(w->lblResult->text(), "60.0");
    EXPECT_TRUE(events.filter("error").isEmpty()) << events.join("\n").toStdString();
}

TEST_F(frmHp34401Test, AGpibNameThisSystemCannotReachIsReported)
{
    open();
    click(w->cmdConnect);
    ASSERT_EQ(events.size(), 3) << events.join("\n").toStdString();
    EXPECT_EQ(events[0], "state 4");
    EXPECT_EQ(events[1], "state 1");
    EXPECT_TRUE(events[2].contains("GPIB is not available on this system")) << events[2].toStdString();
    EXPECT_FALSE(w->mConnected());
    EXPECT_TRUE(w->cmdConnect->isEnabled());
    EXPECT_EQ(panel("ERR")->picture(), "ERROR");
    EXPECT_EQ(panel("STATUS")->panelText(), "Error connecting to the multimeter at " + kAddress + ".");
}

TEST_F(frmHp34401Test, EveryControlIsReachableConnectedOrNotAtEverySize)
{
    openOnBench();
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "not connected");
        if (connected)
            connectByMouse();
        expectReachableAtEverySize(w);
        const QStringList walk = Reachability::tabWalkProblems(w);
        EXPECT_TRUE(walk.isEmpty()) << walk.join("\n").toStdString();
    }
    // A long report does not widen the window.
    const int width = frameOf(w)->width();
    b.instead[MultimeterController::fetchCommand()] = {"1", QString(200, QLatin1Char('x'))};
    click(w->cmdMeasure);
    EXPECT_EQ(events.filter("error").size(), 1);
    EXPECT_EQ(frameOf(w)->width(), width);
}

TEST_F(frmHp34401Test, AMeterSilentMidExchangeCostsOneTimeoutAndEscapeEndsTheWait)
{
    std::atomic<bool> silent{false};
    serveOnSocket([&](const QByteArray& line, LoopbackScpiServer::Action& a) {
        if (silent && line != "*OPC?")
            a.reply.clear();
    });
    open();
    w->controller().hpVISA.setTimeout(1000);
    connectByMouse();
    click(w->cmdMeasure);
    ASSERT_EQ(w->lblResult->text(), "0.0");

    silent = true;
    const int before = fetches(*server);
    click(w->cmdMeasure);
    EXPECT_EQ(fetches(*server) - before, 1) << "one timeout, and the action's other exchanges skipped";
    const QStringList errors = events.filter("error");
    ASSERT_EQ(errors.size(), 1) << events.join("\n").toStdString();
    EXPECT_EQ(errors[0], "error HP34401 measurement failed.\r\n" + VisaErr::timeoutText());
    EXPECT_TRUE(events.filter("state").isEmpty()) << "the link is still there";
    EXPECT_TRUE(w->mConnected());
    EXPECT_EQ(w->lblResult->text(), "0.0");

    // A long wait that Escape ends, in the settling time and in a reply.
    for (bool inReply : {false, true}) {
        SCOPED_TRACE(inReply ? "reply" : "settling");
        events.clear();
        w->controller().hpVISA.setTimeout(60000);
        if (!inReply)
            w->controller().setClock([] { return 0.0; });
        // Escape once the window shows its wait.
        WaitWatch watch;
        watch.waiting = [this] { return w && w->exchangeWait()->waiting(); };
        watch.stop = [] {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
            QTest::keyClick(target, Qt::Key_Escape);
        };
        watch.run([&] { click(w->cmdMeasure); });
        EXPECT_TRUE(watch.stopped);
        const QStringList cancelled = events.filter("error");
        ASSERT_EQ(cancelled.size(), 1) << events.join("\n").toStdString();
        EXPECT_EQ(cancelled[0], "error HP34401 measurement failed.\r\n" + VisaErr::cancelledText());
        EXPECT_FALSE(w->exchangeWait()->waiting());
        EXPECT_TRUE(w->mConnected());
        w->controller().setClock([this] { return now += 0.25; });
    }
}

TEST_F(frmHp34401Test, SlowLateGarbledAndHangingUpMetersNeverShowWrongReadings)
{
    // 0 prompt, 1 slow within the timeout, 2 the second reading late,
    // 3 a garbled reading, 4 the meter hangs up on the reading.
    // The time-out leaves a slow reply room on a loaded machine; the late
    // reply comes well after it.
    constexpr int kTimeoutMs = 4000;
    std::atomic<int> mode{1};
    std::atomic<int> fetch{0};
    serveOnSocket([&](const QByteArray& line, LoopbackScpiServer::Action& a) {
        if (mode == 1)
            a.delayMs = 200;
        if (line != MultimeterController::fetchCommand().toLatin1())
            return;
        const bool second = ++fetch % 2 == 0;
        if (mode == 2 && second) {
            a.reply = "77\n";
            a.delayMs = kTimeoutMs + 1500;
        }
        if (mode == 3)
            a.reply = "#@!~\n";
        if (mode == 4) {
            a.reply.clear();
            a.closeAfter = true;
        }
    });
    open();
    w->controller().hpVISA.setTimeout(kTimeoutMs);
    connectByMouse();
    chooseFunction("Frequency");
    click(w->cmdMeasure);
    EXPECT_EQ(w->lblResult->text(), "60.0");
    EXPECT_TRUE(events.filter("error").isEmpty()) << events.join("\n").toStdString();

    b.controller.send(QStringLiteral(":FREQ 50"));
    mode = 2;
    fetch = 0;
    click(w->cmdMeasure);
    EXPECT_EQ(events.filter("error").size(), 1);
    EXPECT_EQ(w->lblResult->text(), "60.0");
    mode = 0;
    click(w->cmdMeasure);
    EXPECT_EQ(w->lblResult->text(), "50.0") << "the late \"77\" never answers a later reading";

    mode = 3;
    events.clear();
    click(w->cmdMeasure);
    ASSERT_EQ(events.filter("error").size(), 1);
    EXPECT_TRUE(events.filter("error")[0].contains("no number")) << events.join("\n").toStdString();
    EXPECT_EQ(w->lblResult->text(), "50.0");

    mode = 4;
    events.clear();
    click(w->cmdMeasure);
    EXPECT_EQ(events.filter("state"), QStringList({"state 1"})) << events.join("\n").toStdString();
    EXPECT_EQ(events.filter("error").size(), 1);
    EXPECT_FALSE(w->mConnected());
    EXPECT_EQ(w->cmdConnect->text(), "&Connect");
    EXPECT_FALSE(w->cmdMeasure->isEnabled());
    EXPECT_EQ(w->lblResult->text(), "50.0");
}

} // namespace
