// The calibration tables: kFactors and ProgZo renderings, the kFactors
// exchange and the range of programmable impedance.
#include "CalTables.h"
#include "FakePageLink.h"
#include "SettingsFixture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

// The position in this list is the table row that the tests refer to: 0 is "Vint A", 6 is "I A", 9
// is "Vosc A". The large family uses the first nine names and puts "I 1" in row 9.
const QStringList kSmallNames = {"Vint A", "Vint B", "Vint C", "Vext A", "Vext B", "Vext C",
                                 "I A",    "I B",    "I C",    "Vosc A", "Vosc B", "Vosc C"};

// A large-family table with values v0..v9, or a small-family one with
// f<form>.<row> in each form column.
Database kFactorsDb(bool small)
{
    Database db = Database::createInMemory();
    std::vector<Row> rows;
    if (small) {
        // Form and row can be read off each value: "2.3" is form 2, row 3. Rows 10 and 11 give
        // "1.10" and "1.11", which are compared as texts and so stay distinct from "1.1".
        for (int r = 0; r < 12; ++r)
            rows.push_back({{"Name", kSmallNames[r]},
                            {"Form 1", QString("1.%1").arg(r)},
                            {"Form 2", QString("2.%1").arg(r)},
                            {"Form 3", QString("3.%1").arg(r)}});
    } else {
        for (int r = 0; r < 10; ++r)
            rows.push_back({{"Name", r < 9 ? kSmallNames[r] : QString("I 1")}, {"Value", QString("0.%1").arg(r)}});
    }
    addTable(db, "kFactors", rows);
    return db;
}

QStringList column(Database& db, const QString& field)
{
    QStringList out;
    // A freshly opened table stands on its first row, so the texts come out in row order and can
    // be checked by index.
    for (Recordset rs = db.openTable("kFactors"); !rs.eof(); rs.moveNext())
        out << rs.text(field);
    return out;
}

} // namespace

TEST(CalTables, LargeFamilyFormOneSendsIOneInPlaceOfIAAndStoresItBack)
{
    Database db = kFactorsDb(false);
    FakePageLink link;
    // Ten values answer a request for nine; the surplus "extra" must not be stored anywhere.
    link.replies = {"r0,r1,r2,r3,r4,r5,r6,r7,r8,extra"};
    int asked = 0;
    UpdatekFactors(link, db, {"KIV-74", "", 2.7f, 1}, true,
                   [&] {
                       ++asked;
                       return 1;
                   },
                   {});
    EXPECT_EQ(asked, 1);
    // The seventh value is 0.9 from row "I 1" and not 0.6 from "I A". The query follows the
    // command, so the table ends up with what the controller reports.
    EXPECT_EQ(link.written, QStringList({":CAL:KFACTORS 0.0,0.1,0.2,0.3,0.4,0.5,0.9,0.7,0.8", ":CAL:KFACTORS?"}));
    // The reply takes the same detour back: r6 lands in the last row, and "I A" keeps its 0.6.
    EXPECT_EQ(column(db, "Value"), QStringList({"r0", "r1", "r2", "r3", "r4", "r5", "0.6", "r7", "r8", "r6"}));

    // Form 3: nine values in order, row "I 1" untouched; a short reply
    // updates the leading rows only.
    Database db3 = kFactorsDb(false);
    // The link is used again, so the earlier commands must go before written[0] can mean the new
    // one.
    link.written.clear();
    link.replies = {"a,b,c"};
    UpdatekFactors(link, db3, {"KIV-74", "", 2.7f, 3}, true, [] { return 3; }, {});
    EXPECT_EQ(link.written[0], ":CAL:KFACTORS 0.0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8");
    EXPECT_EQ(column(db3, "Value"), QStringList({"a", "b", "c", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9"}));
}

TEST(CalTables, SmallFamilySendsItsFormColumnAndTheM7160FormOneFive)
{
    struct Case {
        const char* mod;
        int form;
        const char* sent;
        const char* field;
        QList<int> rows;  // rows the reply replaces, in order
    } cases[] = {
        {"M7160", 1, "1.0,1.3,1.6,1.7,1.9", "Form 1", {0, 3, 6, 7, 9}},
        {"", 2, "2.0,2.1,2.2,2.3,2.4,2.5,2.6,2.7,2.8,2.9,2.10,2.11", "Form 2", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"M7160", 3, "3.0,3.1,3.2,3.3,3.4,3.5,3.6,3.7,3.8,3.9,3.10,3.11", "Form 3", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Database db = kFactorsDb(true);
        FakePageLink link;
        QStringList reply;
        // One distinct value per expected row, so a value stored in the wrong row shows up.
        for (int i = 0; i < c.rows.size(); ++i)
            reply << QString("n%1").arg(i);
        link.replies = {reply.join(",")};
        UpdatekFactors(link, db, {"KIV-7", c.mod, 4.5f, c.form}, true, [&] { return c.form; }, {});
        EXPECT_EQ(link.written[0], QString(":CAL:KFACTORS ") + c.sent);
        const QStringList stored = column(db, c.field);
        // In the first case n1 must be in row 3 and n4 in row 9, the rows those values were sent
        // from.
        for (int i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(stored[c.rows[i]], QString("n%1").arg(i));
    }
}

TEST(CalTables, FactorsAreSentOnlyForTheFormTheControllerRuns)
{
    struct Case {
        std::function<int()> form;
        // The factors are for form 1. A controller on form 2 and one that does not tell its form
        // must both be refused, and the timeout must come out as BadData instead of its own -11.
        const char* why;
    } cases[] = {
        {[] { return 2; }, "form 2"},
        {[]() -> int { throw KivError(-11, "Rd", "Timeout"); }, "Unable to query Form."},
    };
    for (const Case& c : cases) {
        Database db = kFactorsDb(false);
        FakePageLink link;
        try {
            UpdatekFactors(link, db, {"KIV-74", "", 2.7f, 1}, true, c.form, {});
            // Reached only if nothing was thrown; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << "sent";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), KivErr::BadData);
            EXPECT_TRUE(e.description().contains(c.why)) << e.description().toStdString();
        }
        EXPECT_TRUE(link.written.isEmpty());
    }
    // Without send on firmware that answers for every form: only re-read.
    Database db = kFactorsDb(false);
    FakePageLink link;
    int all = 0;
    // With send off, the form callback is left empty and the re-read callback must run exactly
    // once. The empty link shows that UpdatekFactors itself writes nothing on this path.
    UpdatekFactors(link, db, {"KIV-74", "", 2.7f, 1}, false, {}, [&] { ++all; });
    EXPECT_EQ(all, 1);
    EXPECT_TRUE(link.written.isEmpty());
}

TEST(CalTables, EditedFactorsAreNumbersStoredWithAPointUnderTheirOwnName)
{
    // In this locale the comma is the decimal sign, so "1,5" is a valid entry, while the stored
    // text must have a point for the command sent later.
    ScopedLocale de("de_DE");
    Database db = kFactorsDb(false);
    SaveKFactor(db, "Vint B", "Value", "1,5");
    EXPECT_EQ(column(db, "Value")[1], "1.5");
    // A quote in a name is only a name; text is refused.
    EXPECT_THROW(SaveKFactor(db, "Vint \" OR 1=1 OR \"", "Value", "2"), KivError);
    EXPECT_THROW(SaveKFactor(db, "Vint C", "Value", "abc"), KivError);
    // The refused text left the old value of "Vint C" in place.
    EXPECT_EQ(column(db, "Value")[2], "0.2");
    // A stored text that is no number never goes out.
    SaveKFactor(db, "Vint A", "Value", "1");
    // Writes to the record directly, past the check in SaveKFactor, to get a text into the table
    // that is no number. The new record set stands on its first row, "Vint A".
    Recordset rs = db.openTable("kFactors");
    rs.edit();
    rs.setValue("Value", "1;:OUTP 1");
    rs.update();
    FakePageLink link;
    EXPECT_THROW(UpdatekFactors(link, db, {"KIV-74", "", 2.7f, 3}, true, [] { return 3; }, {}), KivError);
    // The check must come before the first write, so not even a part of the command goes out.
    EXPECT_TRUE(link.written.isEmpty());
}

TEST(CalTables, TextsAndGreyedFactors)
{
    Database db = kFactorsDb(false);
    const CalTable t = ReadCalTable(db, "kFactors");
    EXPECT_TRUE(KFactorsText(t).startsWith("Name\tValue\r\nVint A\t0.0\r\nVint B\t0.1\r\n"));
    EXPECT_TRUE(KFactorsText(t).endsWith("I 1\t0.9\r\n"));
    EXPECT_EQ(ProgZoDirectText({"a", "b", "c"}), "Form\tImpedance\r\n1\ta\r\n2\tb\r\n3\tc\r\n");
    const QStringList nine = {"a", "b", "c", "1.5000", "x1", "2.0000", "x2", "2.5000", "x3"};
    // The first three values are the direct impedances and the rest are pairs of ratio and
    // impedance. With the heading row, 9 values give (9 - 3) / 2 + 1 = 4 rows and 13 give 6.
    EXPECT_EQ(ProgZoXfmrRows(9), 4);
    EXPECT_EQ(ProgZoXfmrRows(13), 6);
    EXPECT_EQ(ProgZoXfmrText(nine), "Xfmr Ratio\tImpedance\r\n1.5000\tx1\r\n2.0000\tx2\r\n2.5000\tx3\r\n");
    // KIV-7 on form 2 greys Form 1 and Form 3; a KIV-74 greys "I A" on form
    // 1 and "I 1" on form 3.
    EXPECT_TRUE(KFactorUnused("KIV-7", 2, 0, 1));
    EXPECT_FALSE(KFactorUnused("KIV-7", 2, 0, 2));
    EXPECT_TRUE(KFactorUnused("KIV-7", 2, 5, 3));
    EXPECT_FALSE(KFactorUnused("KIV-7", 2, 5, 0));
    // Row 6 is "I A" and row 9 is "I 1". Form 1 uses the second in place of the first, as in the
    // exchange test above; form 3 does the reverse.
    EXPECT_TRUE(KFactorUnused("KIV-74", 1, 6, 1));
    EXPECT_FALSE(KFactorUnused("KIV-74", 1, 9, 1));
    EXPECT_TRUE(KFactorUnused("KIV-74", 3, 9, 1));
    EXPECT_FALSE(KFactorUnused("KIV-74", 3, 6, 1));
}

TEST(CalTables, PhaseCellKeys)
{
    // Phases count from 1, so entry 0 is a filler and entry p belongs to phase p.
    const bool all[4] = {false, true, true, true};
    const bool none[4] = {false, false, false, false};
    EXPECT_EQ(PhaseCellKey("VOLT", 2, "120", true, all, 3), "VOLT");
    // The other phases come first, each with the value, and the edited phase's key stands last
    // without one. The same cell under "VOLT" gives the bare key with no phase number.
    EXPECT_EQ(PhaseCellKey("PHAS", 2, "90", true, all, 3), "PHAS1,90,PHAS3,90,PHAS2");
    EXPECT_EQ(PhaseCellKey("VOLT", 1, "120", false, all, 3), "VOLT2,120,VOLT3,120,VOLT1");
    // With no phase flagged, only the edited phase is named.
    EXPECT_EQ(PhaseCellKey("VOLT", 3, "120", false, none, 3), "VOLT3");
    // The phase count of 1 limits the list although the flags of phases 2 and 3 are set.
    EXPECT_EQ(PhaseCellKey("WAVEFORM", 1, "2", false, all, 1), "WAVEFORM1");
}
