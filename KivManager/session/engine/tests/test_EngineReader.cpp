// The settings reads of a session without a window: the engine's reader
// opens its own link, builds the session's cache and reads the controller
// into it; on the simulator, and on a loopback controller that answers
// late or goes silent.
#include "ControllerEngine.h"
#include "DbRevision.h"
#include "DemoControllers.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "LinkReader.h"
#include "ProgramRecords.h"
#include "VisaSession.h"

#include <QFile>
#include <functional>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An engine with the reader a live session gets, and what its link sends.
struct EngineWithReader {
    QTemporaryDir dir;
    ControllerEngine engine;
    LinkReader* reader = nullptr;
    QStringList sent;

    explicit EngineWithReader(int timeoutMs = 2000)
    {
        auto r = std::make_unique<LinkReader>();
        reader = r.get();
        r->lineSettings = [timeoutMs](VisaSession& visa) { visa.setTimeout(timeoutMs); };
        engine.setReader(std::move(r));
        QObject::connect(reader, &SessionReader::SentString, &engine, [this](const QString& t) { sent << t.trimmed(); });
    }
    // The first steps of a connect: a new cache, the link opened.
    void open(const QString& resource)
    {
        reader->InitCacheTable(QStringLiteral("KivCache1.mdb"), dir.filePath(QStringLiteral("KivCache1.mdb")));
        reader->setSlaveMode(false);
        reader->rsrcName(resource);
        reader->OpenRsrc();
        reader->SetInBufferSize();
    }
    QString info(const QString& field) { return reader->mdb().openTable(QStringLiteral("Info")).textOr(field); }
    QString ask(const QString& query)
    {
        engine.link()->Wr(query);
        return engine.link()->Rd().trimmed();
    }
};

// Runs a read that must fail; its description.
template <class Read> QString failureOf(Read read)
{
    try {
        read();
    } catch (const KivError& e) {
        return e.description();
    }
    ADD_FAILURE() << "the read did not fail";
    return {};
}

} // namespace

TEST(EngineReader, AConnectsReadsFillANewCacheOverTheEnginesOwnLink)
{
    EngineWithReader e;
    // The engine's link is its reader's, also before a connect.
    ASSERT_TRUE(e.engine.link());
    EXPECT_EQ(e.engine.link(), e.reader->kiv());
    e.open(DemoControllers::file("KIV-74"));
    e.reader->SaveInfo();
    e.reader->SaveKFactors();
    e.reader->SaveSetup();
    e.reader->SaveProgram(0, false);

    // The cache holds what the controller answers.
    const QString idn = e.ask("*IDN?");
    EXPECT_EQ(e.info("IDN"), idn);
    EXPECT_EQ(e.info("Model"), QStringLiteral("KIV-74"));
    EXPECT_FALSE(e.reader->mdb().openTable(QStringLiteral("Setup")).eof());
    EXPECT_FALSE(e.reader->mdb().openTable(QStringLiteral("kFactors")).eof());
    Recordset p0 = e.reader->mdb().openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
    ASSERT_FALSE(p0.eof());
    EXPECT_EQ(p0.textOr(QStringLiteral("FORM")).trimmed().toInt(), e.ask(":FORM?").toInt());
    // The reads began as a connect's do, and nothing was switched.
    ASSERT_FALSE(e.sent.isEmpty());
    EXPECT_TRUE(e.sent.first().startsWith(QStringLiteral("*CLS"))) << qPrintable(e.sent.first());
    EXPECT_FALSE(e.sent.contains(QStringLiteral(":OUTP 0")));

    // Letting the reader go lets go of the link and the cache file.
    const QString cache = e.reader->mdb().path();
    e.engine.setReader(nullptr);
    EXPECT_EQ(e.engine.link(), nullptr);
    EXPECT_TRUE(QFile::remove(cache));
}

// A program read back as the cache already holds it is not written again;
// one that changed on the controller, or whose rows changed in the file
// since, is.
TEST(EngineReader, AProgramReadBackUnchangedLeavesTheFileAsItIs)
{
    EngineWithReader e;
    e.open(DemoControllers::file("KIV-7"));
    e.reader->SaveInfo();
    e.reader->SaveSetup();
    Database& db = e.reader->mdb();
    const auto volts = [&] {
        return db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0)).textOr(QStringLiteral("VOLT1"));
    };
    e.reader->SaveProgram(0, false);
    const QString held = volts();
    ASSERT_FALSE(held.isEmpty());

    DbRevision before = revisionOf(db);
    e.reader->SaveProgram(0, false);
    EXPECT_EQ(revisionOf(db), before);
    EXPECT_EQ(volts(), held);

    // The file's row edited behind the reader: the read puts the
    // controller's value back.
    {
        Recordset p0 = db.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
        p0.edit();
        p0.setValue(QStringLiteral("VOLT1"), QStringLiteral("1"));
        p0.update();
    }
    e.reader->SaveProgram(0, false);
    EXPECT_EQ(volts(), held);

    // The controller's program changed: the new value is kept.
    e.ask(QStringLiteral(":VOLT1 101;*STB?"));
    e.reader->SaveProgram(0, false);
    EXPECT_DOUBLE_EQ(volts().toDouble(), 101.0);
    before = revisionOf(db);
    e.reader->SaveProgram(0, false);
    EXPECT_EQ(revisionOf(db), before);

    // Another connection edits the row behind the reader, then only writes
    // elsewhere in the file: each next read stores the controller's
    // program again.
    const auto otherWrites = [&](const std::function<void(Database&)>& write) {
        Database other = Database::open(db.path());
        write(other);
    };
    otherWrites([](Database& other) {
        Recordset p0 = other.openRecordset(Query(QStringLiteral("Program")).where(QStringLiteral("Program"), 0));
        p0.edit();
        p0.setValue(QStringLiteral("VOLT1"), QStringLiteral("2"));
        p0.update();
    });
    EXPECT_EQ(volts(), QStringLiteral("2"));
    e.reader->SaveProgram(0, false);
    EXPECT_DOUBLE_EQ(volts().toDouble(), 101.0);
    otherWrites([](Database& other) { other.createTable(QStringLiteral("Elsewhere"), {{QStringLiteral("Note")}}); });
    before = revisionOf(db);
    e.reader->SaveProgram(0, false);
    EXPECT_NE(revisionOf(db), before);
    EXPECT_DOUBLE_EQ(volts().toDouble(), 101.0);
    before = revisionOf(db);
    e.reader->SaveProgram(0, false);
    EXPECT_EQ(revisionOf(db), before);
}

TEST(EngineReaderOnLoopback, ASilentControllerFailsAReadOnceAndALateOneSaysWhatItWaitedOn)
{
    LoopbackController ctl;
    EngineWithReader e(500);
    e.open(ctl.resource());
    e.reader->SaveInfo();
    EXPECT_EQ(e.info("Model"), QStringLiteral("KIV-7"));

    // Silent: the calibration read ends at its first query (no retry) and
    // says which command it waited on.
    ctl.silent = true;
    e.sent.clear();
    const QString silent = failureOf([&] { e.reader->SaveKFactors(); });
    EXPECT_TRUE(silent.startsWith(QStringLiteral("Reading KIV kFactors failed.\r\nLast command = \""))) << qPrintable(silent);
    EXPECT_TRUE(silent.contains(QStringLiteral("\"") + e.sent.value(0) + QStringLiteral("\""))) << qPrintable(silent);
    EXPECT_EQ(e.sent.filter(QStringLiteral(":CAL")).size(), 1) << qPrintable(e.sent.join(" | "));

    // Back again: the next read gets the controller's answers.
    ctl.silent = false;
    e.reader->SaveInfo();
    EXPECT_EQ(e.info("IDN"), e.ask("*IDN?"));

    // Late: the identity read fails and names its command.
    ctl.delayMs = 1500;
    const QString late = failureOf([&] { e.reader->SaveInfo(); });
    EXPECT_TRUE(late.startsWith(QStringLiteral("Capture of KIV Identity failed.\r\nLast command = \""))) << qPrintable(late);
}
