// The Programs and Waveforms pages of a live window connected to the built-in
// simulator served on a loopback socket: what the controller ends up holding
// after the pages' reads and writes.
#include "SessionTestSupport.h"

#include "DemoControllers.h"
#include "ExchangeWait.h"
#include "WaitWatch.h"
#include "LoopbackScpiServer.h"
#include "ProgramCrc.h"
#include "ProgramRecords.h"
#include "ProgramsPage.h"
#include "ReplyParsing.h"
#include "SettingsPrint.h"
#include "SimController.h"
#include "SimDemoSource.h"
#include "SimStore.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// The KIV-7 demo with every program 0 to 99 defined (P3, P4 and P6 up are
// copies of P1, two segments each).
QString demoWithAllPrograms()
{
    QStringList lines = DemoControllers::source(QStringLiteral("KIV-7")).split(QLatin1Char('\n'));
    QString p1, s1, s2;
    int afterPrograms = -1, afterSegments = -1;
    QString section;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& l = lines[i];
        if (l.startsWith(QLatin1Char('[')))
            section = l;
        static const QRegularExpression row(QStringLiteral("^\\|\\s*(\\d+)\\s*\\|\\s*(\\d+)?"));
        const QRegularExpressionMatch m = row.match(l);
        if (!m.hasMatch())
            continue;
        if (section == QLatin1String("[Program]")) {
            if (m.captured(1) == QLatin1String("1"))
                p1 = l;
            afterPrograms = i + 1;
        } else if (section == QLatin1String("[Segment]")) {
            if (m.captured(1) == QLatin1String("1"))
                (m.captured(2) == QLatin1String("1") ? s1 : s2) = l;
            afterSegments = i + 1;
        }
    }
    EXPECT_FALSE(p1.isEmpty() || s1.isEmpty() || s2.isEmpty());
    auto renumbered = [](QString l, int n) {
        const int bar = int(l.indexOf(QLatin1Char('|'), 1));
        return QStringLiteral("| %1 ").arg(n) + l.mid(bar);
    };
    QStringList programs, segments;
    for (int n = 3; n <= 99; ++n) {
        if (n == 5)
            continue;
        programs << renumbered(p1, n);
        segments << renumbered(s1, n) << renumbered(s2, n);
    }
    // The later insertion point first, so the earlier one stays valid.
    for (int i = int(segments.size()) - 1; i >= 0; --i)
        lines.insert(afterSegments, segments[i]);
    for (int i = int(programs.size()) - 1; i >= 0; --i)
        lines.insert(afterPrograms, programs[i]);
    return lines.join(QLatin1Char('\n'));
}

// The simulator answering on a loopback socket (its own thread).
class ServedSimulator {
public:
    explicit ServedSimulator(const QString& source)
    {
        sim.beep = [] {};
        sim.open(DemoControllers::storeFromText(source));
        server = std::make_unique<LoopbackScpiServer>([this](const QByteArray& line) {
            bool stall = stallAt >= 0 && line == QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(stallAt).toLatin1();
            {
                std::lock_guard<std::mutex> hold(stallMutex);
                stall = stall || (!stallLine.isEmpty() && line == stallLine);
            }
            if (stall) {
                // A slow responder: this reply comes late, once the test lets it go.
                std::unique_lock<std::mutex> hold(stallMutex);
                stalled = true;
                stallGo.wait_for(hold, std::chrono::seconds(20), [this] { return released; });
            }
            std::lock_guard<std::mutex> lock(mutex);
            LoopbackScpiServer::Action a;
            sim.send(QString::fromLatin1(line));
            if (sim.replyPending())
                a.reply = LoopbackScpiServer::replyLine(sim.readReply());
            return a;
        });
    }
    ~ServedSimulator() { release(); }
    QString resource() const { return QStringLiteral("TCPIP::127.0.0.1::%1::SOCKET").arg(server->port()); }
    // Holds the reply to this line back (as stallAt does a program's read).
    void stallOn(const QByteArray& line)
    {
        std::lock_guard<std::mutex> hold(stallMutex);
        stallLine = line;
    }
    // Lets a stalled reply go.
    void release()
    {
        {
            std::lock_guard<std::mutex> hold(stallMutex);
            released = true;
        }
        stallGo.notify_all();
    }
    bool isStalled()
    {
        std::lock_guard<std::mutex> hold(stallMutex);
        return stalled && !released;
    }
    // How often each program's definition was asked for.
    QMap<int, int> programReads() const
    {
        static const QRegularExpression read(QStringLiteral(":PROG:NAME (\\d+);:PROG:DEF\\?"));
        QMap<int, int> out;
        for (const QByteArray& l : server->lines()) {
            const QRegularExpressionMatch m = read.match(QString::fromLatin1(l));
            if (m.hasMatch())
                ++out[m.captured(1).toInt()];
        }
        return out;
    }
    SimController sim;
    std::mutex mutex;
    // The program whose read the responder holds back (none when < 0).
    std::atomic<int> stallAt{-1};
    std::mutex stallMutex;
    std::condition_variable stallGo;
    QByteArray stallLine;
    bool stalled = false;
    bool released = false;
    std::unique_ptr<LoopbackScpiServer> server;
};

// Records what the session sends and, once the responder holds a reply
// back and the window waits for it, presses Escape on `target` (the wait
// takes the key). `sentAtEscape`: how many commands were sent by then.
class EscapeWhenStalled {
public:
    EscapeWhenStalled(ServedSimulator& served, frmViewEdit* w, QWidget* target)
    {
        mOnSent = QObject::connect(w->frmRead(), &SessionReader::SentString, target,
                                   [this](const QString& s) { sent << s; });
        mTimer.setInterval(5);
        QObject::connect(&mTimer, &QTimer::timeout, target, [this, &served, w, target] {
            if (sentAtEscape < 0 && served.isStalled() && w->exchangeWait()->waiting()) {
                sentAtEscape = sent.size();
                sinceEscape.start();
                QTest::keyClick(target, Qt::Key_Escape);
            }
        });
        mTimer.start();
    }
    // Stops watching and recording.
    void stop()
    {
        mTimer.stop();
        QObject::disconnect(mOnSent);
    }
    ~EscapeWhenStalled() { stop(); }
    QStringList sent;
    qsizetype sentAtEscape = -1;
    QElapsedTimer sinceEscape;   // started when Escape was pressed

private:
    QTimer mTimer;
    QMetaObject::Connection mOnSent;
};

class ProgramsLive : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SessionParts::setReaderFactory(nullptr);  // the real reader and writer
    }
    frmViewEdit* connectTo(ServedSimulator& s)
    {
        frmViewEdit* w = open(2);
        if (!w)
            return nullptr;
        state(w).mRsrcName = s.resource();
        w->Connect();
        return w->sessionConnected() ? w : nullptr;
    }
    // A query through the window's own connection.
    static QString ask(frmViewEdit* w, const QString& query)
    {
        SessionLink* l = w->frmRead()->kiv();
        l->Wr(query);
        return l->Rd().trimmed();
    }
};

// An event posted to see the event loop turn (not input: a wait for the
// controller drops input on purpose, but runs posted events and repaints).
const QEvent::Type kLoopProbe = QEvent::Type(QEvent::registerEventType());

// Counts the probes, key presses of F24 and paint events a widget gets.
class EventCounter : public QObject {
public:
    int probes = 0;
    int inputs = 0;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == kLoopProbe)
            ++probes;
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F24)
            ++inputs;
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

TEST_F(ProgramsLive, CtrlAReadsEachMissingProgramOnceStaysResponsiveAndStopsOnEscape)
{
    ScriptedDialogService dialogs;
    ServedSimulator served(demoWithAllPrograms());
    frmViewEdit* w = connectTo(served);
    ASSERT_NE(w, nullptr);
    w->show();
    w->SelectTab("Programs");
    const QMap<int, int> before = served.programReads();
    QList<int> cached;
    for (int n = 0; n <= 99; ++n)
        if (w->mdb().tableExists("Program") && w->mdb().countRows(Query("Program").where("Program", n)) > 0)
            cached << n;
    QTreeWidget* tree = w->trvProgSeg();
    tree->setFocus();

    // At every read: the posted event and the repaint asked for at the read
    // before must have been handled in between (the loop turned, during the
    // read's wait or after it), and so must the key pressed when the read
    // before had ended (input runs between reads).
    EventCounter counter;
    tree->installEventFilter(&counter);
    tree->viewport()->installEventFilter(&counter);
    int reads = 0, starved = 0, inputStarved = 0, escapeAt = -1, escapeRead = 0;
    int lastProbes = 0, lastPaints = 0, keysPosted = 0;
    bool readEnding = false;
    const QMetaObject::Connection onSent = QObject::connect(w->frmRead(), &SessionReader::SentString, tree, [&](const QString& s) {
        static const QRegularExpression programRead(QStringLiteral("^:PROG:NAME \\d+;:PROG:DEF\\?$"));
        // A read ends by putting the controller back on program 0.
        readEnding = s.startsWith(QLatin1String(":PROG:NAME 0;")) && !s.contains(QLatin1String("DEF"));
        if (!programRead.match(s).hasMatch())
            return;
        ++reads;
        if (reads > 1 && (counter.probes == lastProbes || counter.paints == lastPaints))
            ++starved;
        if (counter.inputs != keysPosted)
            ++inputStarved;
        lastProbes = counter.probes;
        lastPaints = counter.paints;
        QCoreApplication::postEvent(tree, new QEvent(kLoopProbe));
        tree->viewport()->update();
        if (escapeAt > 0 && reads == escapeAt) {
            escapeRead = reads;
            QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
    });
    const QMetaObject::Connection onReceived = QObject::connect(w->frmRead(), &SessionReader::ReceivedString, tree, [&] {
        if (!readEnding)
            return;
        // The read's last exchange is over: the key goes in before the next read starts.
        readEnding = false;
        ++keysPosted;
        QCoreApplication::postEvent(tree, new QKeyEvent(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier));
    });

    // Ctrl+A: P0 to P99, every program the cache lacks read once.
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier);
    const QMap<int, int> after = served.programReads();
    for (int n = 0; n <= 99; ++n) {
        const int asked = after.value(n) - before.value(n);
        EXPECT_EQ(asked, cached.contains(n) ? 0 : 1) << "P" << n;
    }
    EXPECT_GT(reads, 90);
    // Showing programs writes nothing to the controller.
    static const QRegularExpression write(QStringLiteral(":PROG:DEF (?!SEG,\\d+,NSEGS, \\d+;:PROG:DEF\\?$)"));
    for (const QByteArray& l : served.server->lines())
        EXPECT_FALSE(write.match(QString::fromLatin1(l)).hasMatch()) << l.constData();
    EXPECT_EQ(starved, 0);
    EXPECT_EQ(inputStarved, 0);
    EXPECT_GT(keysPosted, 90);
    EXPECT_EQ(w->progSel(), 99);
    EXPECT_EQ(w->mdb().countRows(Query("Program")), 100);
    EXPECT_EQ(w->pagePrograms()->node("P42")->foreground(0).color(), QColor(Qt::black));

    // Ctrl+Alt+A reads everything afresh; Escape during the 30th read ends
    // the walk with at most one read more (the program it reached): seen
    // between reads it stops the walk there; landing in the read's wait it
    // ends that read and the walk.
    reads = 0;
    escapeAt = 30;
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(escapeRead, 30);
    EXPECT_LE(reads, escapeRead + 1);
    EXPECT_GE(reads, escapeRead);
    EXPECT_LT(w->progSel(), 35);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    QObject::disconnect(onSent);
    QObject::disconnect(onReceived);
}

// A click on a program the cache lacks reads it from the controller; the
// tree keeps the keyboard through the read, so the arrow keys go on in the
// tree (not in the phase grid the read's wait handed the keyboard to).
TEST_F(ProgramsLive, AClickedProgramIsReadAndTheTreeKeepsTheKeyboard)
{
    ScriptedDialogService dialogs;
    ServedSimulator served(demoWithAllPrograms());
    frmViewEdit* w = connectTo(served);
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w->window()));
    w->SelectTab("Programs");
    QTreeWidget* tree = w->trvProgSeg();
    ASSERT_EQ(w->mdb().tableExists("Program") ? w->mdb().countRows(Query("Program").where("Program", 7)) : 0, 0)
        << "P7 is to be read from the controller";
    QTreeWidgetItem* p7 = w->pagePrograms()->node("P7");
    ASSERT_NE(p7, nullptr);
    tree->scrollToItem(p7);
    tree->setFocus();
    const QMap<int, int> before = served.programReads();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(p7).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->progSel() == 7 && tree->isEnabled(); }, 10000));
    EXPECT_EQ(served.programReads().value(7) - before.value(7), 1);
    EXPECT_EQ(w->window()->focusWidget(), tree);
    QTest::keyClick(w->window()->focusWidget(), Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tree->currentItem() == w->pagePrograms()->node("P8") && tree->isEnabled(); }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(w->window()->focusWidget(), tree);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST_F(ProgramsLive, EscapeWhileAReadWaitsForALateReplyEndsTheWalkQuietlyWithNothingMoreSent)
{
    ScriptedDialogService dialogs;
    ServedSimulator served(demoWithAllPrograms());
    frmViewEdit* w = connectTo(served);
    ASSERT_NE(w, nullptr);
    w->show();
    w->SelectTab("Programs");
    QTreeWidget* tree = w->trvProgSeg();
    tree->setFocus();

    // The responder holds the reply to P30's read back; once the window
    // waits for it, the user presses Escape (the wait takes the key).
    served.stallAt = 30;
    const QString stalledRead = QStringLiteral(":PROG:NAME 30;:PROG:DEF?");
    EscapeWhenStalled escaper(served, w, tree);
    QTest::keyClick(tree, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    // The walk ends at the Escape, long before the held reply (20 s) or the
    // read's time-out would end it.
    const qint64 afterEscapeMs = escaper.sinceEscape.isValid() ? escaper.sinceEscape.elapsed() : -1;
    escaper.stop();
    served.release();
    const QStringList& sent = escaper.sent;
    const qsizetype sentAtEscape = escaper.sentAtEscape;

    ASSERT_GT(sentAtEscape, 0) << "the walk never waited for P30";
    EXPECT_EQ(sent.value(sentAtEscape - 1), stalledRead);
    // The walk ended with that read: nothing sent after it, no error shown.
    EXPECT_EQ(sent.size(), sentAtEscape) << sent.mid(sentAtEscape).join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_TRUE(endedWithinSeconds(afterEscapeMs, 10)) << afterEscapeMs << " ms";
    // It stopped at P30, whose rows the walk dropped and the cancelled read
    // did not put back; the programs before it were read.
    EXPECT_EQ(w->progSel(), 30);
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 30)), 0);
    for (int n = 0; n < 30; ++n)
        EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", n)), 1) << "P" << n;
    EXPECT_TRUE(tree->isEnabled());
    EXPECT_FALSE(w->exchangeWait()->waiting());
}

// The same on the Waveforms page: Escape while a waveform walk waits for a
// late reply ends the walk there, without an error box.
TEST_F(ProgramsLive, EscapeWhileAWaveformReadWaitsEndsTheWaveformWalkQuietly)
{
    ScriptedDialogService dialogs;
    ServedSimulator served(demoWithAllPrograms());
    frmViewEdit* w = connectTo(served);
    ASSERT_NE(w, nullptr);
    w->show();
    ASSERT_TRUE(w->SelectTab("Waveforms"));
    ASSERT_GE(w->optWaveCount(), 4);
    const QByteArray stalledRead(":PROG:NAME WF3;:PROG:DEF?");
    served.stallOn(stalledRead);
    EscapeWhenStalled escaper(served, w, w->optWave(2));
    w->SelectAllWaveforms(false);
    escaper.stop();
    served.release();
    const QStringList& sent = escaper.sent;
    const qsizetype sentAtEscape = escaper.sentAtEscape;

    ASSERT_GT(sentAtEscape, 0) << "the walk never waited for waveform 3";
    EXPECT_EQ(sent.value(sentAtEscape - 1), QString::fromLatin1(stalledRead));
    EXPECT_EQ(sent.size(), sentAtEscape) << sent.mid(sentAtEscape).join(QLatin1String(" | ")).toStdString();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(w->exchangeWait()->waiting());
}

TEST_F(ProgramsLive, AnInsertedSegmentIsInTheControllersProgramWithTheCachesCrc)
{
    ScriptedDialogService dialogs;
    ServedSimulator served(demoWithAllPrograms());
    frmViewEdit* w = connectTo(served);
    ASSERT_NE(w, nullptr);
    w->SelectTab("Programs");
    w->ClickProgramNode("P5");
    w->ClickProgramNode("P5S2");
    ASSERT_EQ(w->progSel(), 5);
    w->mnuEditInsert_Click();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // The controller's program now has three segments, each as the cache
    // holds it (the copy of segment 2 before the old 2, now 3).
    auto field = [](const QString& list, const QString& key) {
        const QStringList f = list.split(QLatin1Char(','));
        const qsizetype i = f.indexOf(key);
        return i >= 0 && i + 1 < f.size() ? f[i + 1].trimmed() : QString();
    };
    EXPECT_EQ(field(ask(w, ":PROG:NAME 5;:PROG:DEF?"), "NSEGS"), "3");
    EXPECT_EQ(w->mdb().countRows(Query("Segment").where("Program", 5)), 3);
    {
        Recordset cached = w->mdb().openRecordset(Query("Segment").where("Program", 5).orderBy("SEG"));
        for (int s = 1; s <= 3; ++s, cached.moveNext()) {
            ASSERT_FALSE(cached.eof());
            const QString def = ask(w, QStringLiteral(":PROG:NAME 5;:PROG:DEF SEG,%1;:PROG:DEF?").arg(s));
            for (const char* key : {"FSEG", "VSEG1", "TSEG"})
                EXPECT_EQ(field(def, key).toDouble(), cached.text(key).toDouble()) << s << key;
        }
    }

    // Its CRC is the one the cache's rows give.
    Recordset program = w->mdb().openRecordset(Query("Program").where("Program", 5));
    ASSERT_FALSE(program.eof());
    Crc16 crc = 0;
    CrcProgramValues(crc, program);
    Recordset segments = w->mdb().openRecordset(Query("Segment").where("Program", 5).orderBy("SEG"));
    for (; !segments.eof(); segments.moveNext())
        CrcSegmentValues(crc, segments);
    CalcModCRC(crc, program, CrcSessionFlags{w->mHasPHAS1, w->mHasCurrProt, w->mTransRmsMode});
    // The controller lists "form,crc" for P0 to P99.
    const QStringList crcs = ask(w, ":PROG:CRC?").split(QLatin1Char(','));
    ASSERT_EQ(crcs.size(), 200);
    EXPECT_EQ(crcs[2 * 5 + 1].trimmed().toInt(), int(crc));
}

TEST_F(ProgramsLive, AWaveformSentAndReadBackIsTheSameAfterQuantisation)
{
    ScriptedDialogService dialogs;
    ServedSimulator served(demoWithAllPrograms());
    frmViewEdit* w = connectTo(served);
    ASSERT_NE(w, nullptr);
    QList<float> samples;
    for (int i = 0; i < 1024; ++i)
        samples << float(87.3 * std::sin(2 * M_PI * i / 1024) + 11.9 * std::sin(2 * M_PI * 5 * i / 1024));
    w->SendWaveform(9, 1, "Mixed", "test", QDateTime::currentDateTime(), "", samples);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // Read back into a cache that has forgotten it.
    w->mdb().dropTableIfExists(ProgramTables::waveformTableName(9, 1));
    w->ReadWaveform(8);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    const std::optional<QList<float>> back = ReadWaveformSamples(w->mdb(), 9, 1);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 1024);
    // Samples travel as text with two decimals ("0.00"); the code each
    // lands on is the one that text gives.
    QList<float> sent;
    for (float v : samples)
        sent << FormatInvariant(double(v), QStringLiteral("0.00")).toFloat();
    int differing = 0;
    for (int i = 0; i < 1024; ++i)
        if (WaveformCode((*back)[i]) != WaveformCode(sent[i]))
            ++differing;
    EXPECT_EQ(differing, 0);
}

// The progress a read reports is painted with the window, at the read's next
// turn of the event loop: never on its own from inside the read, and so at
// most once a turn however many marks the read reports in between.
TEST_F(ProgramsLive, TheProgressBarIsPaintedAtTheReadsTurnsOfTheEventLoopOnly)
{
    ScriptedDialogService dialogs;
    ServedSimulator served(DemoControllers::source(QStringLiteral("KIV-7")));
    frmViewEdit* w = open(2);
    ASSERT_NE(w, nullptr);
    w->show();
    QCoreApplication::processEvents();
    QProgressBar* bar = w->prgStatus();
    int paints = 0, values = 0, paintsWithoutTurn = 0;
    bool turned = true;
    struct Watch : QObject {
        std::function<void(QEvent*)> seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            seen(e);
            return false;
        }
    } watch;
    watch.seen = [&](QEvent* e) {
        if (e->type() == kLoopProbe) {
            turned = true;
        } else if (e->type() == QEvent::Paint) {
            ++paints;
            if (!turned)
                ++paintsWithoutTurn;
            turned = false;
            QCoreApplication::postEvent(bar, new QEvent(kLoopProbe));
        }
    };
    bar->installEventFilter(&watch);
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&] { ++values; });
    state(w).mRsrcName = served.resource();
    w->Connect();
    ASSERT_TRUE(w->sessionConnected());
    QCoreApplication::processEvents();
    bar->removeEventFilter(&watch);
    // The connect's read reported many steps; how many turns the loop took
    // meanwhile (and so how often the bar was painted) is up to the clock.
    EXPECT_GT(values, 10);
    EXPECT_EQ(paintsWithoutTurn, 0) << paints << " paints for " << values << " values";
}
