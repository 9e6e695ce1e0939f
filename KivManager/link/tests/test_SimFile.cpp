#include "Database.h"
#include "KivError.h"
#include "SimController.h"
#include "SimFixture.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

using SimFixture::ask;

namespace {

QString fieldOf(Database& db, const char* table, const char* field, int row = 0)
{
    Recordset rs = db.openTable(QString::fromLatin1(table));
    rs.move(row);
    return rs.text(QString::fromLatin1(field));
}

} // namespace

// A simulation file on disk: opening adds program 0 and the state fields at
// once; settings reach the file when the simulator flushes or closes.
TEST(SimFile, OpenWritesMissingPartsAndChangesReachTheFile)
{
    const QString path = TestEnv::freshFolder("simfile") + "/Sim.mdb";
    SimFixture::Options o;
    o.withStateFields = false;
    o.firstProgram = 1;
    SimFixture::writeFile(path, o);

    SimController sim;
    sim.open(path);
    EXPECT_THROW(Database::open(path), KivError); // held for exclusive use
    sim.send(":VOLT1 77;:OUTP ON;:PROG:NAME 2;:PROG:DEL");
    sim.send(":RAMP 1.5");
    EXPECT_EQ(ask(sim, ":VOLT1?;:RAMP?"), "77.000000;1.5");
    sim.close();

    Database db = Database::open(path);
    EXPECT_TRUE(db.hasField("Setup", "Output State"));
    EXPECT_TRUE(db.hasField("Setup", "System State"));
    EXPECT_EQ(fieldOf(db, "Setup", "Output State"), "1");
    EXPECT_EQ(fieldOf(db, "Setup", "Volt Ramp"), "1.5");
    EXPECT_EQ(db.countRows(Query("Program")), 2); // P1 and the new P0; P2 deleted
    Recordset p0 = db.openRecordset(Query("Program").where("Program", 0));
    ASSERT_FALSE(p0.eof());
    EXPECT_EQ(p0.text("VOLT1"), "77.000000");
    EXPECT_EQ(p0.text("FORM"), "1");
    db.close();

    // Opened again, the state comes from the file.
    SimController again;
    again.open(path);
    EXPECT_EQ(again.outputState(), 1);
    EXPECT_EQ(ask(again, ":VOLT1?;:PROG:CAT?"), "77.000000;1");
}

TEST(SimFile, OpenErrorsReachTheCaller)
{
    SimController sim;
    const QString folder = TestEnv::freshFolder("simfile-missing");
    EXPECT_THROW(sim.open(folder + "/none.mdb"), KivError);
    EXPECT_FALSE(sim.isOpen());

    // A settings database without table Info.
    const QString path = folder + "/NoInfo.mdb";
    Database::create(path).close();
    EXPECT_THROW(sim.open(path), KivError);
    EXPECT_FALSE(Database::isInUse(path)); // a failed open lets go of the file
}

TEST(SimFile, AFieldNameTheSimulatorCannotStoreIsRefusedAtOpenByName)
{
    for (const char* name : {"it's", "VOLT1;:PROG:DEL:ALL"}) {
        SCOPED_TRACE(name);
        const QString path = TestEnv::freshFolder("simfile-badname") + "/Sim.mdb";
        SimFixture::writeFile(path);
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
        char* quoted = sqlite3_mprintf("ALTER TABLE \"Setup\" ADD COLUMN \"%w\" TEXT", name);
        ASSERT_EQ(sqlite3_exec(h, quoted, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_free(quoted);
        sqlite3_close(h);
        SimController sim;
        try {
            sim.open(path);
            ADD_FAILURE() << "opened";
        } catch (const KivError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(name))) << e.description().toStdString();
        }
        EXPECT_FALSE(sim.isOpen());
        EXPECT_FALSE(Database::isInUse(path));
    }
}

// What the simulator acknowledged is in the file: a program that ends
// without closing the simulator (a crash) loses no acknowledged setting.
TEST(SimFile, AnAcknowledgedSettingSurvivesACrash)
{
    const QString path = TestEnv::freshFolder("simfile-crash") + "/Sim.mdb";
    SimFixture::writeFile(path);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 1;
        {
            auto* sim = new SimController;   // never closed
            sim->open(path);
            sim->send(":VOLT1 55;:RAMP 1.5;*STB?");
            if (sim->readReply() == QLatin1String("0"))
                code = 0;
        }
        _exit(code);   // no destructor, no flush
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    Database db = Database::open(path, Database::ReadOnly);
    Recordset p0 = db.openRecordset(Query("Program").where("Program", 0));
    ASSERT_FALSE(p0.eof());
    EXPECT_EQ(p0.text("VOLT1"), "55.000000");
    EXPECT_EQ(fieldOf(db, "Setup", "Volt Ramp"), "1.5");
}

namespace {
// The simulation file on a disk that can be made to refuse writes.
class RefusingBackend : public SimStoreBackend {
public:
    explicit RefusingBackend(const QString& path, bool* refuse) : mFile(path), mRefuse(refuse) {}
    QStringList tableNames() override { return mFile.tableNames(); }
    std::unique_ptr<SimTable> loadTable(const QString& name) override { return mFile.loadTable(name); }
    void save(SimStore& store) override
    {
        if (*mRefuse)
            throw KivError(DbErr::FileError, "Save", "disk full");
        mFile.save(store);
    }
    void close() override { mFile.close(); }

private:
    SimDbBackend mFile;
    bool* mRefuse;
};
} // namespace

TEST(SimFile, ASettingThatCannotBeSavedIsAnExecutionErrorAndStaysPending)
{
    const QString path = TestEnv::freshFolder("simfile-refuse") + "/Sim.mdb";
    SimFixture::writeFile(path);
    bool refuse = false;
    {
        SimController sim;
        sim.open(std::make_unique<SimStore>(std::make_unique<RefusingBackend>(path, &refuse)));
        refuse = true;
        EXPECT_EQ(ask(sim, ":VOLT1 55;*STB?"), "4");
        EXPECT_TRUE(ask(sim, ":SYST:ERR?").contains("SETTINGS NOT SAVED: disk full"));
        refuse = false;
        EXPECT_EQ(ask(sim, ":VOLT1?"), "55.000000");   // still the simulator's setting; saved now
        EXPECT_TRUE(ask(sim, ":SYST:ERR?").contains("SETTINGS NOT SAVED"));   // the attempt before
        EXPECT_EQ(ask(sim, "*STB?"), "0");
        refuse = true;                                  // closing has nothing left to write
    }
    Database db = Database::open(path, Database::ReadOnly);
    Recordset p0 = db.openRecordset(Query("Program").where("Program", 0));
    ASSERT_FALSE(p0.eof());
    EXPECT_EQ(p0.text("VOLT1"), "55.000000");
}

// Rows that messages add, change and delete reach the file message by
// message: a new program and its segments, changed by the next messages,
// one segment cut off, another program added and deleted again.
TEST(SimFile, RowsAddedChangedAndDeletedMessageByMessageReachTheFile)
{
    const QString path = TestEnv::freshFolder("simfile-rows") + "/Sim.mdb";
    SimFixture::writeFile(path);
    {
        SimController sim;
        sim.open(path);
        const char* messages[] = {
            ":PROG:NAME 5;:PROG:DEF SEG,1,FSEG,51",
            ":PROG:DEF SEG,2,FSEG,52",
            ":PROG:DEF SEG,3,FSEG,53",
            ":PROG:DEF FREQ,50;:PROG:DEF SEG,2,VSEG1,7",
            ":PROG:DEF SEG,2,LAST",
            ":PROG:NAME 6;:PROG:DEF FREQ,40",
            ":PROG:DEF FREQ,45",
            ":PROG:DEL",
            ":PROG:NAME 5;:PROG:DEF SEG,1,FSEG,61",
        };
        for (const char* m : messages) {
            sim.send(QString::fromLatin1(m));
            EXPECT_EQ(ask(sim, ":SYST:ERR?"), "0, \"No error\"") << m;
        }
    }
    Database db = Database::open(path, Database::ReadOnly);
    Recordset p5 = db.openRecordset(Query("Program").where("Program", 5));
    ASSERT_FALSE(p5.eof());
    EXPECT_EQ(p5.text("FREQ"), "50.000000");
    EXPECT_EQ(db.countRows(Query("Program").where("Program", 6)), 0);
    QStringList segs;
    for (const QVariantList& row :
         db.readFields(Query("Segment").where("Program", 5).orderBy("SEG"), {"SEG", "FSEG", "VSEG1"}))
        segs << QStringLiteral("%1 %2 %3").arg(row[0].toString(), row[1].toString(), row[2].toString());
    EXPECT_EQ(segs, QStringList({"1 61.000000 120.000000", "2 52.000000 7.000000"}));
}
