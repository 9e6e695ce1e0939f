// The program selection of a session without a window: showing a program or
// segment opens its rows, the program tree learns what the settings file
// holds, a live session reads a program the file lacks, and a walk reads a
// range of programs; on the simulator, and on a loopback controller that
// answers late or goes silent.
#include "ControllerEngine.h"
#include "DemoControllers.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "LinkReader.h"
#include "ProgramShow.h"
#include "VisaSession.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A live engine connected through its own reader to a controller, with a
// new cache that holds the identity and the setup but no program yet.
struct LivePrograms {
    QTemporaryDir dir;
    ControllerEngine engine;
    LinkReader* reader = nullptr;
    QStringList sent;

    explicit LivePrograms(const QString& resource, int timeoutMs = 2000)
    {
        auto r = std::make_unique<LinkReader>();
        reader = r.get();
        r->lineSettings = [timeoutMs](VisaSession& visa) { visa.setTimeout(timeoutMs); };
        engine.setReader(std::move(r));
        QObject::connect(reader, &SessionReader::SentString, &engine, [this](const QString& t) { sent << t.trimmed(); });
        reader->InitCacheTable(QStringLiteral("KivCache1.mdb"), dir.filePath(QStringLiteral("KivCache1.mdb")));
        reader->setSlaveMode(false);
        reader->rsrcName(resource);
        reader->OpenRsrc();
        reader->SetInBufferSize();
        reader->SaveInfo();
        reader->SaveSetup();
        engine.session().mode = 2;
        engine.session().editable = true;
        engine.database() = reader->mdb();
        engine.programNodes().Load(engine.database());
        sent.clear();
    }
    ProgramShow programs() { return ProgramShow(engine); }
    // How often program n's definition was asked for.
    int reads(int n) const { return int(sent.filter(QStringLiteral(":PROG:NAME %1;:PROG:DEF?").arg(n)).size()); }
    QString shownField(const QString& field) { return engine.shown().program.textOr(field); }
    const ProgramNodes::Node& node(int n) const { return engine.programNodes().node(n); }
};

} // namespace

TEST(EngineProgramShow, AProgramTheCacheLacksIsReadOnceThenShownWithItsSegmentsFromTheFile)
{
    LivePrograms e(DemoControllers::file("KIV-7"));
    ProgramShow::Shown s = e.programs().ShowAndRead(5, 0, false);
    EXPECT_TRUE(s.read);
    EXPECT_TRUE(s.found);
    EXPECT_EQ(e.reads(5), 1) << e.sent.join(" | ").toStdString();
    EXPECT_EQ(e.engine.programs().selected, 5);
    EXPECT_TRUE(e.engine.programs().hasSegments);
    EXPECT_DOUBLE_EQ(e.shownField("FREQ").toDouble(), 50.0);
    EXPECT_FALSE(e.engine.shown().segment.isOpen());
    EXPECT_TRUE(e.node(5).stored);
    EXPECT_EQ(e.node(5).segments, QList<int>({1, 2}));
    EXPECT_EQ(s.lastSegment, 2);
    EXPECT_EQ(s.firstCycle, false);

    // Its second segment, from the file: nothing is asked of the controller.
    e.sent.clear();
    s = e.programs().ShowAndRead(5, 2, false);
    EXPECT_FALSE(s.read);
    EXPECT_TRUE(s.found);
    EXPECT_TRUE(s.segmentShown);
    EXPECT_TRUE(e.sent.isEmpty()) << e.sent.join(" | ").toStdString();
    ASSERT_TRUE(e.engine.shown().segment.isOpen());
    EXPECT_EQ(e.engine.shown().segment.textOr("SEG").toInt(), 2);
    EXPECT_DOUBLE_EQ(e.engine.shown().segment.textOr("FSEG").toDouble(), 50.0);

    // A program the controller does not hold: read once, shown as absent.
    s = e.programs().ShowAndRead(3, 0, false);
    EXPECT_TRUE(s.read);
    EXPECT_FALSE(s.found);
    EXPECT_TRUE(s.absent);
    EXPECT_EQ(e.reads(3), 1);
    EXPECT_EQ(e.engine.programs().selected, 3);
    EXPECT_FALSE(e.engine.shown().program.isOpen());
    EXPECT_FALSE(e.node(3).stored);

    // skipRead (a right click): the file's state, nothing read.
    e.sent.clear();
    s = e.programs().ShowAndRead(2, 0, true);
    EXPECT_FALSE(s.read);
    EXPECT_FALSE(s.found);
    EXPECT_TRUE(s.absent);
    EXPECT_TRUE(e.sent.isEmpty()) << e.sent.join(" | ").toStdString();
}

// Every show is announced with what it found, so that every window over the
// engine shows the one selection: a read is announced before and after it.
TEST(EngineProgramShow, EachShowIsAnnouncedWithWhatItFound)
{
    LivePrograms e(DemoControllers::file("KIV-7"));
    QList<ProgramShow::Shown> shown;
    QObject::connect(&e.engine, &ControllerEngine::ProgramShown, &e.engine,
                     [&shown](const ProgramShow::Shown& s) { shown << s; });
    ASSERT_TRUE(e.programs().ShowAndRead(5, 0, false).read);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].program, 5);
    EXPECT_FALSE(shown[0].found);
    EXPECT_EQ(shown[1].program, 5);
    EXPECT_TRUE(shown[1].found);
    EXPECT_EQ(shown[1].lastSegment, 2);

    shown.clear();
    e.programs().ShowProgram(5, 2, false, true);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].segment, 2);
    EXPECT_TRUE(shown[0].segmentShown);
    EXPECT_EQ(e.engine.programs().selected, 5);
}

// A field edit goes to the program shown and is kept in its row; the
// selected program's rows then leave the file as the delete asks.
TEST(EngineProgramShow, TheShownProgramTakesTheEditsAndTheDelete)
{
    LivePrograms e(DemoControllers::file("KIV-7"));
    ASSERT_TRUE(e.programs().ShowAndRead(5, 0, false).found);
    e.sent.clear();
    SetupEditing edits = e.engine.setupEditing();
    const std::optional<QString> back = edits.WriteNumber(0, "55.000000");
    ASSERT_TRUE(back.has_value());
    ASSERT_TRUE(edits.StoreAndAnnounce("Program", "FREQ", *back));
    EXPECT_TRUE(e.sent.filter(QRegularExpression("^:PROG:NAME (?!5;)")).isEmpty()) << e.sent.join(" | ").toStdString();
    EXPECT_FALSE(e.sent.filter(QRegularExpression("^:PROG:NAME 5;:PROG:DEF FREQ")).isEmpty())
        << e.sent.join(" | ").toStdString();
    Recordset p5 = e.engine.database().openRecordset(Query("Program").where("Program", 5));
    ASSERT_FALSE(p5.eof());
    EXPECT_DOUBLE_EQ(p5.textOr("FREQ").toDouble(), 55.0);

    QSignalSpy deleted(&e.engine, &ControllerEngine::ProgramDeleted);
    EXPECT_TRUE(e.engine.DeleteSelectedProgram(true));
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0][0].toInt(), 5);
    EXPECT_EQ(e.engine.database().countRows(Query("Program").where("Program", 5)), 0);
    EXPECT_EQ(e.engine.database().countRows(Query("Segment").where("Program", 5)), 0);
}

// A walk reaches each program in turn and reads the ones the file lacks
// (with refresh: every one, dropped first); the program it ends on is
// reached, and left to its caller.
TEST(EngineProgramShow, AWalkReadsEachProgramOnceInOrder)
{
    LivePrograms e(DemoControllers::file("KIV-7"));
    ASSERT_TRUE(e.programs().ShowAndRead(1, 0, false).found);
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "refresh" : "missing only");
        QList<int> held;
        for (int p = 0; p <= 5; ++p)
            if (e.engine.database().countRows(Query("Program").where("Program", p)) > 0)
                held << p;
        ASSERT_TRUE(held.contains(1));
        e.sent.clear();
        QList<int> reached, shown;
        ProgramShow::WalkHooks h;
        h.reached = [&](int i) { reached << i; };
        h.shown = [&](const ProgramShow::Shown& s) { shown << s.program; };
        h.failed = [&](const QString& d, bool) { ADD_FAILURE() << d.toStdString(); };
        const RangeWalk::Result r = e.programs().Walk(0, 5, refresh, h);
        EXPECT_EQ(r.end, RangeWalk::End::Last);
        EXPECT_EQ(reached, QList<int>({0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(shown, QList<int>({0, 1, 2, 3, 4}));
        for (int p = 0; p <= 4; ++p)
            EXPECT_EQ(e.reads(p), refresh || !held.contains(p) ? 1 : 0) << p << ": " << e.sent.join(" | ").toStdString();
        EXPECT_EQ(e.reads(5), 0);
        for (int p : {0, 1, 2})
            EXPECT_TRUE(e.node(p).stored) << p;
        for (int p : {3, 4})
            EXPECT_FALSE(e.node(p).stored) << p;
    }
}

// A silent controller: a show's read fails once with one time-out and the
// file gains nothing; a walk ends at its first failed read. A late one:
// each read takes its own reply.
TEST(EngineProgramShowOnLoopback, ASilentControllerFailsOnceAndALateOneAnswersEachReadWithItsOwnProgram)
{
    LoopbackController controller;
    LivePrograms e(controller.resource(), 3000);
    controller.silent = true;
    QString failure;
    try {
        e.programs().ShowAndRead(5, 0, false);
        ADD_FAILURE() << "the read did not fail";
    } catch (const KivError& err) {
        failure = err.description();
    }
    EXPECT_EQ(failure.count("Timeout expired"), 1) << failure.toStdString();
    EXPECT_EQ(e.reads(5), 1) << e.sent.join(" | ").toStdString();
    EXPECT_FALSE(e.node(5).stored);
    EXPECT_EQ(e.engine.database().countRows(Query("Program").where("Program", 5)), 0);

    e.sent.clear();
    QStringList failures;
    ProgramShow::WalkHooks h;
    h.failed = [&](const QString& d, bool read) {
        EXPECT_TRUE(read);
        failures << d;
    };
    const RangeWalk::Result r = e.programs().Walk(1, 5, false, h);
    EXPECT_EQ(r.end, RangeWalk::End::ReadEnded);
    EXPECT_EQ(r.at, 1);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(e.sent.filter(":PROG:NAME").size(), 1) << e.sent.join(" | ").toStdString();

    controller.silent = false;
    controller.delayMs = 400;
    ProgramShow::Shown s = e.programs().ShowAndRead(5, 0, false);
    ASSERT_TRUE(s.found);
    EXPECT_DOUBLE_EQ(e.shownField("FREQ").toDouble(), 50.0);
    EXPECT_EQ(e.node(5).segments, QList<int>({1, 2}));
    s = e.programs().ShowAndRead(1, 0, false);
    ASSERT_TRUE(s.found);
    EXPECT_DOUBLE_EQ(e.shownField("FREQ").toDouble(), 60.0);
    EXPECT_EQ(e.node(1).segments, QList<int>({1, 2}));
    EXPECT_EQ(e.engine.programs().selected, 1);
}
