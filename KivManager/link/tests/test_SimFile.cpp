#include "Database.h"
#include "KivError.h"
#include "SimController.h"
#include "SimFixture.h"
#include "TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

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
