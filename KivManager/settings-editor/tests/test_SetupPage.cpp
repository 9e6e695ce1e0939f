// The Setup page shows each field of table Setup in the control of that
// field's name, whatever the order of the table's columns, in the
// control's display format.
#include "Database.h"
#include "SetupPage.h"
#include "TestEnv.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
// A Setup table with the given fields in the given order, one row.
Database setupTable(const QList<QPair<QString, QString>>& row)
{
    Database db = Database::create(TestEnv::freshFolder("setup-page") + "/Unit.mdb");
    FieldList fields;
    for (const auto& [name, value] : row)
        fields.push_back(FieldDef(name));
    db.createTable("Setup", fields);
    Recordset rs = db.openTable("Setup");
    rs.addNew();
    for (const auto& [name, value] : row)
        rs.setValue(name, value);
    rs.update();
    return db;
}
} // namespace

TEST(SetupPage, EveryControlShowsTheFieldOfItsOwnName)
{
    // The impedance sits before the voltage limits, as in a real table: a
    // page that filled its fields by position would show it as a limit.
    Database db = setupTable({{"CSC", "1"},
                              {"ProgZo Value", "0.5"},
                              {"ProgZo State", "0"},
                              {"Volt Ramp", "0.0100"},
                              {"Freq Lim Min", "45.00"},
                              {"Freq Lim Max", "65.00"},
                              {"Volt Lim Min", "0"},
                              {"Volt Lim Max", "300"},
                              {"Key Lock State", "1"},
                              {"Current Protect State", "0"},
                              {"Xfmr Ratio", "2.00"},
                              {"Amps Volts Ratio", "1.50"}});
    SetupPage page;
    Recordset rs = db.openTable("Setup");
    ControllerIdentity id;
    id.mModel = "KIV-7";
    id.mFirmwareRev = 4.5f;
    id.mHasCurrProt = true;
    id.mTransRmsMode = 2;
    const QString text = page.readSetup(rs, id, {true, false, true});
    EXPECT_TRUE(text.contains("Voltage Max: 300.00\r\n"));

    const struct {
        int index;
        const char* text;
    } nums[] = {{5, "0.500"}, {6, "0.0100"}, {7, "45.00"}, {8, "65.00"}, {9, "0.00"}, {10, "300.00"},
                {11, "2.00"}, {12, "1.50"}, {13, ""}};  // no Amplifiers field: nothing shown
    for (const auto& c : nums)
        EXPECT_EQ(page.num[size_t(c.index)]->text(), QString::fromLatin1(c.text)) << "num " << c.index;
    const struct {
        int index;
        bool checked;
    } checks[] = {{0, true}, {1, false}, {2, true}, {3, false}, {4, false}, {5, false}};
    for (const auto& c : checks)
        EXPECT_EQ(page.ckb[size_t(c.index)]->isChecked(), c.checked) << "ckb " << c.index;

    // Without a database the page shows nothing.
    page.databaseClosed();
    EXPECT_TRUE(page.num[10]->text().isEmpty());
    EXPECT_FALSE(page.ckb[0]->isChecked());
}
