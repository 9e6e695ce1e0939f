/*
 * Drives k-factor calibration and oscillator pot adjustment through faked instruments and checks
 * what reaches the factor table, the controller and the two documents. Tests build a PassFixture,
 * fill the meter grids with readings(), hook onRefresh or onPump where something must change
 * mid-run, then call the engine. CalcKFactors takes a calibrate flag, the zero-based start of a
 * group of factor rows, and the form. A calibrating run normally calculates, sends and executes
 * the factors, then measures again to verify; with false it only verifies. The fakes write to one
 * shared log, which lets a test check the order of calls across instruments.
 */
#include "ZadFakes.h"
#include "ZadInstrumentFakes.h"

#include "KivError.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The engine with stand-ins for the meters, the kFactors page, the load
// and the model record; the meters show fixed readings.
struct PassFixture : ZadInstrumentRig {
    // The flag picks the controller family: true is the small family, false the large one. The two
    // differ in how phases map to factor rows and columns.
    explicit PassFixture(bool small) : ZadInstrumentRig(small)
    {
        // The engine looks tolerances up by these exact field names. With them 119 V against 120 V
        // passes, while 0 V against 120 V is recorded as a failure.
        model.fields = {{"Form 1 Cal Volt Set Internal Tol", "2"}, {"Form 2 Cal Volt Set Internal Tol", "2"},
                        {"Form 3 Cal Volt Set Internal Tol", "2"}, {"Form 1 Cal Volt Set External Tol", "2"},
                        {"Form 2 Cal Volt Set External Tol", "2"}, {"Form 3 Cal Volt Set External Tol", "2"},
                        {"Nominal Current Tol", "0.5"},            {"Form 1 Volt Actual Tol", "3"},
                        {"Form 2 Volt Actual Tol", "3"},           {"Form 3 Volt Actual Tol", "3"}};
    }
    // Both meters read `daq` and `kiv` volts on every phase, and the
    // currents `daqAmps` and `kivAmps`.
    void readings(const QString& daqVolts, const QString& kivVolts, const QString& daqAmps = "10",
                  const QString& kivAmps = "10")
    {
        // Columns 1 to 3 are the phases; column 0 is left alone because it holds the row's label.
        for (int c = 1; c <= 3; ++c) {
            daqMeter.grid[1][size_t(c)] = daqVolts;
            daqMeter.grid[2][size_t(c)] = daqAmps;
            kivMeter.grid[1][size_t(c)] = kivVolts;
            // Volts fill two rows of the controller's grid, so its amps sit in row 3, whereas the
            // digitizer's amps sit in row 2.
            kivMeter.grid[2][size_t(c)] = kivVolts;
            kivMeter.grid[3][size_t(c)] = kivAmps;
        }
    }
    // Joins description and measured value in the order the engine recorded them, so comparing
    // with a list also checks order and that nothing extra failed.
    QStringList failures() const
    {
        QStringList out;
        for (const ZadFailureEntry& f : engine.mFailures)
            out << f.Description + QStringLiteral(" ") + f.Measured;
        return out;
    }
};

} // namespace

TEST(ZadKFactorPass, ALargeFamilyCalibrationShowsTheLocaleInTheGridAndSendsDotsThenVerifies)
{
    // Must be set before the fixture is filled, since the grid texts and the meter readings below
    // are written and parsed in this locale.
    ScopedLocale de(QStringLiteral("de_DE"));
    PassFixture f(false);
    // The cache counts rows from 0 and the grid from 1, so cache[0][1] is the cell (1, 1) read
    // below.
    f.kFactors.cache[0][1] = QStringLiteral("1.02");
    // Cache and controller start out equal, so ReadKFactors puts 1.02 in the grid whichever of
    // them it takes the factor from.
    f.kFactors.controller = f.kFactors.cache;
    f.kFactors.ReadKFactors(false);
    ASSERT_EQ(f.kFactors.cellText(1, 1), "1,02");
    f.readings(QStringLiteral("120,0"), QStringLiteral("119,0"));

    f.engine.CalcKFactors(true, 0, 1);

    const QStringList lines = f.dataLines();
    // New factor = old factor * digitizer / controller: 1.02 * 120 / 119 = 1.028571. Starting from
    // 1.02 rather than 1 proves that the old factor is multiplied in and not replaced.
    EXPECT_TRUE(lines.contains("Phase 1 Vint Calc\t119\t120\t1,028571")) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Phase 1 Vint Verify\t119\t120"));
    // The cache keeps the dot although the grid shows a comma; a comma here would also split the
    // comma-separated command sent to the controller.
    EXPECT_EQ(f.kFactors.cache[0][1], "1.028571");
    ASSERT_EQ(f.kFactors.sent.size(), 1);
    EXPECT_TRUE(f.kFactors.sent[0].startsWith("1.028571,1,1,")) << f.kFactors.sent[0].toStdString();
    EXPECT_EQ(f.kFactors.cellText(1, 1), "1,028571");
    // One set of readings per pass, the factors sent and executed between
    // the passes.
    EXPECT_EQ(f.log.lines, (QStringList{"daq view VI", "daq refresh", "kiv view VI", "kiv refresh 1", "save 1,1 1.028571",
                                        ":CAL:KFACTORS " + f.kFactors.sent[0], "execute", "daq view VI", "daq refresh",
                                        "kiv view VI", "kiv refresh 1"}));
    EXPECT_TRUE(f.failures().isEmpty()) << f.failures().join(", ").toStdString();
    EXPECT_TRUE(f.report.content().plainText().contains("Phase 1 Vint kFactor"));
    // Stays empty after a run without an error; a run that throws leaves the name of its sub-test
    // here.
    EXPECT_TRUE(f.engine.mErrSource.isEmpty());
}

// A controller reading of 0 cannot be divided by, so the factor becomes 100 and the pass carries
// on; the verification then reports both the 0 V reading and the factor. The verify-only cases pin
// the accepted factor range at 0.8 to 1.2, both ends included.
TEST(ZadKFactorPass, AZeroControllerReadingStoresOneHundredAndTheVerificationFailsIt)
{
    struct Case {
        bool calibrate;
        QString stored, kiv;
        QString calcLine;   // "" when nothing is calculated
        QStringList failed; // descriptions and measured values out of limits
    };
    const Case cases[] = {
        {true, "1", "0", "Phase 1 Vint Calc\t0\t120\t100", {"Phase 1 Vint 0.0", "Phase 1 Vint kFactor 100.0"}},
        {true, "1", "119", "Phase 1 Vint Calc\t119\t120\t1.008403", {}},
        {false, "0.79", "120", "", {"Phase 1 Vint kFactor 0.79"}},
        {false, "0.8", "120", "", {}},
        {false, "1.2", "120", "", {}},
        {false, "1.21", "120", "", {"Phase 1 Vint kFactor 1.21"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString() + " " + c.kiv.toStdString());
        PassFixture f(false);
        f.kFactors.cache[0][1] = c.stored;
        f.kFactors.controller = f.kFactors.cache;
        f.kFactors.ReadKFactors(false);
        f.readings(QStringLiteral("120"), c.kiv);
        // The sent list is still empty during the calculating pass, so 119 is read there (120 /
        // 119 = 1.008403) and 120 only when verifying. A reading of 0 is kept, otherwise the first
        // case would lose its voltage failure.
        f.kivMeter.onRefresh = [&f](ZadFakeKivMeter& m) {
            // After the new factor the controller reads what the digitizer does.
            if (!f.kFactors.sent.isEmpty() && m.grid[1][1] != "0")
                m.grid[1][1] = QStringLiteral("120");
        };
        f.engine.CalcKFactors(c.calibrate, 0, 1);
        const QStringList lines = f.dataLines();
        if (c.calcLine.isEmpty()) {
            // A run that only verifies must leave the controller untouched: no factor saved, sent
            // or executed.
            EXPECT_TRUE(f.kFactors.sent.isEmpty());
            EXPECT_FALSE(f.log.lines.join(',').contains("save"));
            EXPECT_FALSE(f.log.lines.contains("execute"));
        } else {
            EXPECT_TRUE(lines.contains(c.calcLine)) << lines.join('\n').toStdString();
        }
        EXPECT_EQ(f.failures(), c.failed);
    }
}

TEST(ZadKFactorPass, TheRowsAndReadingsOfEachFamilyAndForm)
{
    // Large family, form 2, current: the controller's values 5 and 6 of its
    // raw reply; rows 7 and 8.
    {
        PassFixture f(false);
        // The grid's controller amps are 0 on purpose: had the engine used them instead of the raw
        // reply, both factors would come out as 100.
        f.readings("240", "240", "10", "0");
        f.kivMeter.data = QStringLiteral("1;239.5;3;4;9.5;10.5");
        f.engine.CalcKFactors(true, 6, 2);
        const QStringList lines = f.dataLines();
        // Both factors start at 1, so they are 10 / 9.5 = 1.052632 and 10 / 10.5 = 0.952381.
        EXPECT_TRUE(lines.contains("Phase A Amp Calc\t9.5\t10\t1.052632")) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("Phase B Amp Calc\t10.5\t10\t0.952381"));
        EXPECT_EQ(f.kFactors.cache[6][1], "1.052632");
        EXPECT_EQ(f.kFactors.cache[7][1], "0.952381");
    }
    // Large family, form 2, internal sense: one line, row 2 ("Vint B"),
    // value 2 of the raw reply against the digitizer's phase 2 cell.
    {
        PassFixture f(false);
        f.readings("240", "0");
        // Differs from the 240 V on the other phases, so the result 241 / 240 = 1.004167 shows
        // that phase 2 was the one read.
        f.daqMeter.grid[1][2] = QStringLiteral("241");
        f.kivMeter.data = QStringLiteral("1;240;3");
        f.engine.CalcKFactors(true, 0, 2);
        EXPECT_TRUE(f.dataLines().contains("Phase AB Vint Calc\t240\t241\t1.004167"));
        EXPECT_EQ(f.kFactors.cache[1][1], "1.004167");
        // Row 1 keeps its starting factor, which shows that form 2 writes row 2 alone.
        EXPECT_EQ(f.kFactors.cache[0][1], "1");
    }
    // External sense selects the load's sense "Load" before the digitizer
    // reads; the oscillator sub-test only verifies (large family: no
    // kFactor check).
    {
        PassFixture f(false);
        f.readings("120", "120");
        // Both meters read 120, so the 121 in the oscillator line below can only come from this
        // set voltage.
        f.engine.mCalVolts = 121;
        f.engine.CalcKFactors(true, 3, 1);
        EXPECT_EQ(f.log.lines.value(0), "sense 0");
        f.engine.CalcKFactors(true, 9, 1);
        EXPECT_TRUE(f.dataLines().contains("Phase 1 Vosc\t121\t120"));
        // The oscillator run was also asked to calibrate, yet it adds no second command.
        EXPECT_EQ(f.kFactors.sent.size(), 1); // the external sense only
        EXPECT_FALSE(f.report.content().plainText().contains("Vosc kFactor"));
    }
    // Small family, form 2, current, verifying: the mean of the digitizer's
    // two phases, the factor of row 7, column 2.
    {
        PassFixture f(true);
        f.readings("120", "120", "10", "10.25");
        // Mean of 10 and 10.5 is 10.25, equal to the controller's amps; taking either phase alone
        // would show a different number in the line.
        f.daqMeter.grid[2][2] = QStringLiteral("10.5");
        f.engine.CalcKFactors(false, 6, 2);
        EXPECT_TRUE(f.dataLines().contains("Phase AB Amp Verify\t10.25\t10.25"));
        EXPECT_TRUE(f.report.content().plainText().contains("Phase AB Amp kF"));
    }
}

TEST(ZadKFactorPass, BadReadingsAndInstrumentErrorsEndThePassNamingTheirSource)
{
    struct Case {
        QString daqCell;
        QString daqError; // reported by the digitizer while it measures
        QString source, text;
    };
    const Case cases[] = {
        {"", "", "Daq6133", "The Daq meter cell (1, 1) shows no value."},
        {"12x", "", "Daq6133", "The Daq meter cell (1, 1) \"12x\" is not a number."},
        {"120", "NI-DAQ-6133 volt/amp measurement failed.", "Daq6133", "NI-DAQ-6133 volt/amp measurement failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        PassFixture f(false);
        f.readings(c.daqCell, "119");
        // The readings themselves are good in this case, so the run must notice the error that the
        // digitizer leaves in the console after its refresh.
        if (!c.daqError.isEmpty())
            f.daqMeter.onRefresh = [&f, &c](ZadFakeDigitizerMeter&) { f.console.errors[ZadInstrumentKind::Daq] = c.daqError; };
        try {
            f.engine.CalcKFactors(true, 0, 1);
            ADD_FAILURE() << "no error";
        } catch (const KivError& e) {
            EXPECT_EQ(e.number(), -123);
            EXPECT_EQ(e.source(), c.source);
            EXPECT_EQ(e.description(), c.text);
        }
        EXPECT_EQ(f.engine.mErrSource, "Calc Form 1 Vint kFactors");
        // The error comes in the calculating pass, before the send, so the controller keeps its
        // old factors.
        EXPECT_TRUE(f.kFactors.sent.isEmpty());
        EXPECT_FALSE(f.data.content().plainText().contains("nan", Qt::CaseInsensitive));
    }
}

// Cancel is not an error: the run goes on to its end without throwing and only skips the phase
// work.
TEST(ZadKFactorPass, ACancelStopsThePhasesButTheFactorsAreStillSentAndExecuted)
{
    PassFixture f(false);
    f.readings("120", "119");
    // The operator's Cancel arrives while the controller meter reads.
    f.kivMeter.onRefresh = [&f](ZadFakeKivMeter&) { f.engine.cmdCancel_Click(); };
    f.engine.CalcKFactors(true, 0, 3);
    // The tab restricts the match to result lines, where "Calc" is followed by the readings.
    EXPECT_FALSE(f.data.content().plainText().contains("Calc\t"));
    EXPECT_EQ(f.kFactors.sent.size(), 1);
    EXPECT_TRUE(f.log.lines.contains("execute"));
    // The verification pass measures no phase.
    EXPECT_FALSE(f.data.content().plainText().contains("Verify"));
    EXPECT_TRUE(f.engine.mErrSource.isEmpty());
}

TEST(ZadKFactorPass, ThePotAdjustmentShowsLiveReadingsUntilOkOrTheRunIsCancelled)
{
    struct Case {
        short form;
        bool cancel; // the run is cancelled (the window closes) instead of OK
        QString instruction;
        QStringList shown;
    };
    const Case cases[] = {
        {1, false, "Adjust pots on Phase 1 oscillator board for 120 V:",
         {"Please wait...", "Phase 1 = 118.000 V", "Phase 1 = 119.000 V", "Phase 1 = 120.000 V"}},
        {2, true, "Adjust pots on Phase 1 oscillator board for 120 V:",
         {"Please wait...", "Phase AB = 118.000 V", "Phase AB = 119.000 V", "Phase AB = 120.000 V"}},
        {3, false, "Adjust pots on Phase A, B, C oscillator boards for 120 V:",
         {"Please wait...", "Phase A = 118.000 V\r\nPhase B = 118.500 V\r\nPhase C = 0.250 V",
          "Phase A = 119.000 V\r\nPhase B = 118.500 V\r\nPhase C = 0.250 V",
          "Phase A = 120.000 V\r\nPhase B = 118.500 V\r\nPhase C = 0.250 V"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        PassFixture f(false);
        ZadFakeStation& station = f.station;
        ZadEngine& engine = f.engine;
        engine.mCalVolts = 120;
        // The hook adds 1 before the engine reads the cell, so the first value shown is 118 and
        // not 117.
        f.daqMeter.grid[1] = {"Vrms", "117", "118.5", "0.25"};
        // Each capture reads one volt more on phase A, as the operator turns.
        f.daqMeter.onRefresh = [](ZadFakeDigitizerMeter& m) {
            m.grid[1][1] = QString::number(m.grid[1][1].toDouble() + 1);
        };
        engine.mTestStep = 2;
        // The wait loop pumps events between captures. Ending it at the third refresh gives
        // exactly the readings 118, 119 and 120.
        f.console.onPump = [&] {
            if (f.daqMeter.refreshes == 3) {
                if (c.cancel)
                    engine.cmdCancel_Click();
                else
                    station.ok = true;
            }
        };
        engine.AdjustOscillatorPots(c.form);
        EXPECT_EQ(station.adjust, c.instruction);
        EXPECT_EQ(station.resultsShown, c.shown);
        EXPECT_EQ(f.daqMeter.refreshes, 3);
        // The step number set above selects the console row that gets the progress text.
        EXPECT_EQ(f.console.cells[2][2], QStringLiteral("Form %1 Pot Adjustment...").arg(c.form));
        EXPECT_TRUE(f.console.busy);
    }
    // A digitizer that fails while the operator adjusts ends the step.
    PassFixture f(false);
    ZadEngine& engine = f.engine;
    // Phases 2 and 3 are blank, which form 1 tolerates because it reads phase 1 alone.
    f.daqMeter.grid[1] = {"Vrms", "117", "", ""};
    f.daqMeter.onRefresh = [&f](ZadFakeDigitizerMeter& m) {
        if (m.refreshes == 2)
            f.console.errors[ZadInstrumentKind::Daq] = QStringLiteral("NI-DAQ-6133 volt/amp measurement failed.");
    };
    // No hook presses OK or Cancel here, so the digitizer's error is what has to end the loop. It
    // appears at the second capture, and no third one may follow.
    EXPECT_THROW(engine.AdjustOscillatorPots(1), KivError);
    EXPECT_EQ(f.daqMeter.refreshes, 2);
}
