// The calibration of a session without a window: a kFactor and a row of
// the output impedance calibration changed in the settings file and on the
// controller, which is read back; on the simulator and on a loopback
// controller that goes silent.
#include "CalibrationExchanges.h"
#include "CalibrationRows.h"
#include "CalTables.h"
#include "Database.h"
#include "EngineOnLink.h"
#include "KivError.h"
#include "NumberText.h"
#include "VisaErrors.h"

#include <gtest/gtest.h>

namespace {

// The engine as a live session over the demo KIV-7 with its own settings
// file (a second copy of the demo's), and the reads a session hands it.
struct LiveCalibration {
    EngineOnLink e;
    CalibrationExchanges::Reads reads;
    int progZoReads = 0;
    QList<KivError> reported;

    explicit LiveCalibration(const QString& resource, int timeoutMs = 2000) : e(resource, timeoutMs)
    {
        e.readIdentity();
        e.engine.session().mode = 2;
        e.engine.session().editable = true;
        e.engine.database() = Database::open(DemoControllers::file("KIV-7"));
        reads.form = [this] { return e.ask(":FORM?").toInt(); };
        reads.progZo = [this] { ++progZoReads; };
        reads.reported = [this](const KivError& err) { reported << err; };
        e.sent.clear();
    }
    CalibrationExchanges calibration() { return CalibrationExchanges(e.engine, &e.link); }
    QString factor(const QString& name, const QString& column)
    {
        Recordset rs = e.engine.database().openRecordset(Query("kFactors").where("Name", name));
        return rs.eof() ? QString() : rs.textOr(column);
    }
    QString progZo(const QString& field) { return e.engine.database().openTable("ProgZo").textOr(field); }
    // The commands sent that start with `head`.
    QStringList sentStarting(const QString& head) const
    {
        QStringList out;
        for (const QString& s : e.sent)
            if (s.startsWith(head))
                out << s.trimmed();
        return out;
    }
};

} // namespace

TEST(EngineCalibration, AKFactorGoesOutForTheControllersFormOnlyAndTheFileHoldsWhatItHolds)
{
    LiveCalibration c(DemoControllers::file("KIV-7"));
    // The demo runs form 3: its twelve factors go out with the new one.
    c.calibration().SetKFactor("Vint B", "Form 3", "0.9990", 3, c.reads);
    const QStringList sets = c.sentStarting(":CAL:KFACTORS ");
    ASSERT_EQ(sets.size(), 1);
    const QStringList values = sets[0].mid(14).split(',');
    ASSERT_EQ(values.size(), 12);
    EXPECT_DOUBLE_EQ(values[0].toDouble(), 1.0010);
    EXPECT_DOUBLE_EQ(values[1].toDouble(), 0.999);
    EXPECT_EQ(c.sentStarting(":CAL:KFACTORS?").size(), 1);
    EXPECT_DOUBLE_EQ(c.e.ask(":CAL:KFACTORS?").split(',').value(1).toDouble(), 0.999);
    EXPECT_DOUBLE_EQ(c.factor("Vint B", "Form 3").toDouble(), 0.999);

    // A factor of a form the controller does not run: nothing goes out and
    // the file keeps the factor the controller holds.
    c.e.sent.clear();
    EXPECT_THROW(c.calibration().SetKFactor("Vint A", "Form 2", "1.5", 2, c.reads), KivError);
    EXPECT_TRUE(c.sentStarting(":CAL:KFACTORS").isEmpty());
    EXPECT_DOUBLE_EQ(c.factor("Vint A", "Form 2").toDouble(), 1.0008);

    // A text that is no number stores and sends nothing.
    EXPECT_THROW(c.calibration().SetKFactor("Vint A", "Form 3", "one", 3, c.reads), KivError);
    EXPECT_TRUE(c.sentStarting(":CAL:KFACTORS").isEmpty());
    EXPECT_DOUBLE_EQ(c.factor("Vint A", "Form 3").toDouble(), 1.0010);

    // A settings file edited without a controller: stored, nothing sent.
    c.e.sent.clear();
    c.e.engine.session().mode = 1;
    c.calibration().SetKFactor("Vint A", "Form 1", "1.25", 3, c.reads);
    EXPECT_DOUBLE_EQ(c.factor("Vint A", "Form 1").toDouble(), 1.25);
    EXPECT_TRUE(c.e.sent.isEmpty());
}

// At form 1 the small family's controller takes the phase-A factor of every
// three and holds the others as "NaN": those places go out as numbers (the
// neutral 1.0000 where the file holds "NaN"), never as "NaN", and the file
// reads the controller's "NaN" back.
TEST(EngineCalibration, AtForm1TheFactorsTheControllerPassesOverGoOutAsNumbers)
{
    LiveCalibration c(DemoControllers::file("KIV-7"));
    c.e.ask(":FORM 1;*STB?");
    ASSERT_EQ(c.factor("Vint B", "Form 1"), "NaN");
    c.calibration().SetKFactor("Vint A", "Form 1", "1.0100", 1, c.reads);
    EXPECT_TRUE(c.reported.isEmpty()) << (c.reported.isEmpty() ? std::string() : c.reported[0].description().toStdString());
    const QStringList sets = c.sentStarting(":CAL:KFACTORS ");
    ASSERT_EQ(sets.size(), 1);
    const QStringList values = sets[0].mid(14).section(';', 0, 0).split(',');
    ASSERT_EQ(values.size(), 12);
    for (int r = 0; r < 12; ++r) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(KivText::parseInvariant(values[r]).has_value()) << values[r].toStdString();
        if (r % 3 != 0) {
            EXPECT_EQ(values[r], "1.0000");
        }
    }
    EXPECT_DOUBLE_EQ(values[0].toDouble(), 1.01);
    EXPECT_EQ(c.e.ask(":CAL:KFACTORS?").split(',').mid(0, 3), (QStringList{"1.0100", "NaN", "NaN"}));
    EXPECT_DOUBLE_EQ(c.factor("Vint A", "Form 1").toDouble(), 1.01);
    EXPECT_EQ(c.factor("Vint B", "Form 1"), "NaN");
}

TEST(EngineCalibration, AnImpedanceRowGoesOutWholeAndIsReadBack)
{
    LiveCalibration c(DemoControllers::file("KIV-7"));
    c.calibration().SetProgZoXfmr(2, "2.2", "0.11", c.reads);
    EXPECT_EQ(c.sentStarting(":SOUR:IMPED:CAL").join('|').toStdString(),
              ":SOUR:IMPED:CAL 0.0250,0.0500,0.0750,1.5000,0.0560,2.2,0.11,2.5000,0.1560;*STB?");
    EXPECT_EQ(c.progZoReads, 1);
    EXPECT_TRUE(c.reported.isEmpty());
    EXPECT_DOUBLE_EQ(c.e.ask(":SOUR:IMPED:CAL?").split(',').value(6).toDouble(), 0.11);

    c.calibration().SetProgZoDirect(1, "0.03", c.reads);
    EXPECT_EQ(c.progZo("Direct Form 1"), "0.03");
    EXPECT_EQ(c.progZoReads, 2);

    // No number, and a file without the table: refused before anything is
    // stored or sent.
    c.e.sent.clear();
    EXPECT_THROW(c.calibration().SetProgZoDirect(2, "x", c.reads), KivError);
    c.e.engine.database().dropTable("ProgZo");
    try {
        c.calibration().SetProgZoDirect(2, "0.04", c.reads);
        ADD_FAILURE() << "a file without impedance calibration took a row";
    } catch (const KivError& err) {
        EXPECT_EQ(err.number(), 3021);
    }
    EXPECT_TRUE(c.e.sent.isEmpty());
    EXPECT_EQ(c.progZoReads, 2);
}

TEST(EngineCalibrationOnLoopback, ASilentControllerLeavesTheFactorItHoldsAndTheImpedanceIsReadBack)
{
    LoopbackController controller;
    LiveCalibration c(controller.resource(), 1500);
    c.reads.form = [] { return 3; };
    controller.silent = true;
    try {
        c.calibration().SetKFactor("Vint B", "Form 3", "0.9990", 3, c.reads);
        ADD_FAILURE() << "a silent controller took a factor";
    } catch (const KivError& err) {
        EXPECT_EQ(err.number(), VisaErr::Timeout) << err.what();
    }
    EXPECT_DOUBLE_EQ(c.factor("Vint B", "Form 3").toDouble(), 0.9994);

    // The impedance row: the failed send is reported once and the
    // controller's row is read back after it.
    c.calibration().SetProgZoXfmr(1, "1.6", "0.06", c.reads);
    ASSERT_EQ(c.reported.size(), 1);
    EXPECT_EQ(c.reported[0].number(), VisaErr::Timeout);
    EXPECT_EQ(c.progZoReads, 1);
}

namespace {
// The row of factor `name` in the rows (0 when there is none).
int factorRow(const CalibrationRows& rows, const QString& name)
{
    for (int r = 1; r <= rows.grid(0).rows.size(); ++r)
        if (rows.text(0, r, 0) == name)
            return r;
    return 0;
}

// A live calibration with its rows read (factors for form 3).
struct LiveRows : LiveCalibration {
    CalibrationRows rows{e.engine};
    int vintB = 0;
    explicit LiveRows(const QString& resource = DemoControllers::file("KIV-7"), int timeoutMs = 2000)
        : LiveCalibration(resource, timeoutMs)
    {
        rows.ReadKFactors(3);
        rows.ReadProgZoCal();
        vintB = factorRow(rows, "Vint B");
    }
};
} // namespace

// The calibration rows of a live session read from its settings file: the
// names, the factors, which are gray and which may be edited; the two
// impedance grids; and the texts of the settings dump.
TEST(EngineCalibrationRows, TheRowsHoldTheFilesCalibrationAndItsRules)
{
    LiveCalibration c(DemoControllers::file("KIV-7"));
    CalibrationRows rows(c.e.engine);
    ASSERT_TRUE(rows.ReadKFactors(3));
    const CalibrationRows::Grid& factors = rows.grid(0);
    EXPECT_EQ(factors.headings, (QStringList{"Name", "Form 1", "Form 2", "Form 3"}));
    ASSERT_EQ(factors.rows.size(), 12);
    const int vintB = factorRow(rows, "Vint B");
    ASSERT_GT(vintB, 0);
    EXPECT_DOUBLE_EQ(rows.text(0, vintB, 3).toDouble(), 0.9994);
    // The small family at form 3: the other forms' factors are gray and
    // only the shown form's may be edited; names never.
    struct Expect { int col; bool gray, editable; };
    for (const Expect& x : {Expect{0, false, false}, Expect{1, true, false}, Expect{2, true, false}, Expect{3, false, true}}) {
        SCOPED_TRACE(x.col);
        EXPECT_EQ(factors.rows[vintB - 1][x.col].gray, x.gray);
        EXPECT_EQ(factors.rows[vintB - 1][x.col].editable, x.editable);
        EXPECT_EQ(rows.hasValueCell(0, vintB, x.col), x.col > 0);
    }
    EXPECT_TRUE(rows.kFactorsText().startsWith("Name\tForm 1\tForm 2\tForm 3\r\n"));
    EXPECT_FALSE(rows.hasValueCell(0, 13, 3));
    EXPECT_FALSE(rows.hasValueCell(0, 0, 3));

    ASSERT_TRUE(rows.ReadProgZoCal());
    EXPECT_TRUE(rows.progZoPresent());
    EXPECT_TRUE(rows.progZoHasRow());
    EXPECT_EQ(rows.grid(1).headings, (QStringList{"Form", "Impedance"}));
    EXPECT_EQ(rows.text(1, 2, 0), "2");
    EXPECT_DOUBLE_EQ(rows.text(1, 2, 1).toDouble(), 0.05);
    EXPECT_FALSE(rows.hasValueCell(1, 2, 0));
    EXPECT_TRUE(rows.hasValueCell(1, 2, 1));
    EXPECT_EQ(rows.grid(2).headings, (QStringList{"Xfmr Ratio", "Impedance"}));
    ASSERT_EQ(rows.grid(2).rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows.text(2, 2, 0).toDouble(), 2.0);
    EXPECT_TRUE(rows.hasValueCell(2, 2, 0));
    EXPECT_TRUE(rows.progZoXfmrText().startsWith("Xfmr Ratio\tImpedance\r\n"));

    // A view of a file edits nothing.
    c.e.engine.session().editable = false;
    rows.ReadKFactors(3);
    EXPECT_FALSE(rows.grid(0).rows[vintB - 1][3].editable);
}

// Values refused before anything is stored or sent, each with its message.
TEST(EngineCalibrationRows, ABadValueIsRefusedWithItsMessageAndChangesNothing)
{
    LiveRows c;
    CalibrationRows& rows = c.rows;
    const int vintB = c.vintB;
    struct Case { int grid, row, col; const char* value; const char* message; };
    const Case cases[] = {
        {0, vintB, 3, "abc", "kFactor \"Vint B\" Form 3: \"abc\" is not a number."},
        {0, vintB, 3, "1.5", "kFactor \"Vint B\" Form 3: \"1.5\" is outside its range, from 0.8 to 1.2."},
        {0, vintB, 0, "1.0", "Grid 0 has no cell (%1, 0) to change."},
        {1, 1, 1, "-0.1", "Direct Form 1: \"-0.1\" is outside its range, from 0 to 1000000."},
        {2, 4, 1, "0.1", "Grid 2 has no cell (4, 1) to change."},
        {2, 2, 0, "", "Xfmr Ratio 2: \"\" is not a number."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        const QString before = rows.text(k.grid, k.row, k.col);
        try {
            rows.UpdateTableField(k.grid, k.row, k.col, k.value, 3, &c.e.link, c.reads);
            ADD_FAILURE() << "taken";
        } catch (const KivError& err) {
            EXPECT_EQ(err.number(), KivErr::BadData);
            EXPECT_EQ(err.source(), "UpdateTableField");
            EXPECT_EQ(err.description().toStdString(), QString(k.message).replace("%1", QString::number(vintB)).toStdString());
        }
        EXPECT_EQ(rows.text(k.grid, k.row, k.col), before);
    }
    EXPECT_TRUE(c.e.sent.isEmpty()) << c.e.sent.join('|').toStdString();
    EXPECT_DOUBLE_EQ(c.factor("Vint B", "Form 3").toDouble(), 0.9994);
    EXPECT_EQ(c.progZoReads, 0);
}

// A value taken goes through to the file and the controller, and the rows
// show what the file then holds.
TEST(EngineCalibrationRows, AValueGoesThroughToTheControllerAndTheRowsShowTheFile)
{
    LiveRows c;
    CalibrationRows& rows = c.rows;
    const int vintB = c.vintB;
    rows.UpdateTableField(0, vintB, 3, "0.9990", 3, &c.e.link, c.reads);
    const QStringList sets = c.sentStarting(":CAL:KFACTORS ");
    ASSERT_EQ(sets.size(), 1);
    EXPECT_DOUBLE_EQ(sets[0].mid(14).split(',').value(1).toDouble(), 0.999);
    EXPECT_EQ(c.sentStarting(":CAL:KFACTORS?").size(), 1);
    EXPECT_DOUBLE_EQ(c.factor("Vint B", "Form 3").toDouble(), 0.999);
    EXPECT_EQ(rows.text(0, vintB, 3), c.factor("Vint B", "Form 3"));

    // The impedance of transformer row 2 goes out with its ratio, the
    // whole record in one command, and the file's row is read back.
    c.e.sent.clear();
    rows.UpdateTableField(2, 2, 1, "0.11", 3, &c.e.link, c.reads);
    EXPECT_EQ(c.sentStarting(":SOUR:IMPED:CAL").join('|').toStdString(),
              ":SOUR:IMPED:CAL 0.0250,0.0500,0.0750,1.5000,0.0560,2.0000,0.11,2.5000,0.1560;*STB?");
    EXPECT_EQ(c.progZoReads, 1);
    EXPECT_EQ(c.progZo("Xfmr 2"), "0.11");
    EXPECT_EQ(rows.text(2, 2, 1), "0.11");

    // SaveKFactor stores the factor the rows hold (the file changed behind
    // them is put back); a cell the grid does not have is refused.
    c.e.sent.clear();
    ::SaveKFactor(c.e.engine.database(), "Vint B", "Form 3", "1.1");
    rows.SaveKFactor(vintB, 3);
    EXPECT_DOUBLE_EQ(c.factor("Vint B", "Form 3").toDouble(), 0.999);
    EXPECT_THROW(rows.SaveKFactor(vintB, 4), KivError);
    EXPECT_THROW(rows.SaveKFactor(13, 3), KivError);
    EXPECT_TRUE(c.e.sent.isEmpty());
}

// A controller gone silent: the factor fails with the time-out and the
// rows show the factor the file still holds.
TEST(EngineCalibrationRowsOnLoopback, ASilentControllerLeavesTheRowsWithTheFilesFactor)
{
    LoopbackController controller;
    LiveRows c(controller.resource(), 1500);
    c.reads.form = [] { return 3; };
    CalibrationRows& rows = c.rows;
    const int vintB = c.vintB;
    controller.silent = true;
    try {
        rows.UpdateTableField(0, vintB, 3, "0.9990", 3, &c.e.link, c.reads);
        ADD_FAILURE() << "a silent controller took a factor";
    } catch (const KivError& err) {
        EXPECT_EQ(err.number(), VisaErr::Timeout) << err.what();
    }
    EXPECT_DOUBLE_EQ(rows.text(0, vintB, 3).toDouble(), 0.9994);
    EXPECT_DOUBLE_EQ(c.factor("Vint B", "Form 3").toDouble(), 0.9994);
}
