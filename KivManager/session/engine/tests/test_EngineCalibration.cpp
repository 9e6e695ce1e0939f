// The calibration of a session without a window: a kFactor and a row of
// the output impedance calibration changed in the settings file and on the
// controller, which is read back; on the simulator and on a loopback
// controller that goes silent.
#include "CalibrationExchanges.h"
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
