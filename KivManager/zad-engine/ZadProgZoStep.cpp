// Step 14 (ProgZo): the controller's output impedance calibration reset
// and read again, then for direct coupling and, with a transformer, for
// transformer coupling, each supported form calibrated at zero impedance
// (sub-test 0) and tested at zero, the least and the greatest impedance
// (sub-tests 1 to 3). Each sub-test measures the output without load and
// at the nominal current with the digitizer; the impedance is the voltage
// drop divided by the current.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "NumberText.h"
#include "ZadCalibrationTables.h"
#include "ZadProgZo.h"
#include "ZadProgZoCal.h"
#include "ZadReadings.h"

#include <array>

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
const QString kDaq = QStringLiteral("Daq6133");

QString shown(float value, const char16_t* pattern) { return KivText::formatLocale(double(value), pattern); }

// The digitizer's volts (row 1) and amps (row 2) of phase p.
struct PassReadings {
    // Indexed by phase number 1 to 3, so element 0 stays unused and the index matches the meter's
    // column.
    std::array<float, 4> volts{};
    std::array<float, 4> amps{};
};

// One sub-test's values.
struct SubTest {
    int coupling = 0; // 0 direct, 1 transformer
    int form = 1;
    int k = 0;
    // The range is taken from the full limits before min and max are narrowed, and tol is a
    // percentage of that range.
    float min = 0, max = 0, range = 0, tol = 0, volts = 0, amps = 0;
};

} // namespace

// Coupling is the outer loop, then form, then sub-test. Sub-test 0 measures with the programmed
// impedance switched off and writes the result back as calibration, so it has to come before
// sub-tests 1 to 3, which measure with that calibration in force.
void ZadEngine::StepProgZo()
{
    ControllerEngine& kiv = Kiv();
    ZadDigitizer& daq = Daq();
    ZadDigitizerMeter& meter = DaqMeter();

    ShowStepStatus(QStringLiteral("Reset ProgZo Cal"));
    KivWrite(QStringLiteral(":SOUR:IMPED:RES"));
    CheckInstrumentErrors();
    // The cache is read again after the reset because the limits and the transformer rows used
    // below come from it; without this they would still rest on the old calibration.
    ZadProgZoCal::Refresh(kiv);
    CheckInstrumentErrors();

    KivInit();

    // The impedance table after a loaded pass: rows into the data document,
    // limit checks into the report; the form's impedance (the mean over the
    // phases of form 3).
    const auto impedanceTable = [&](const SubTest& s, const std::array<PassReadings, 2>& pass) {
        // The programmed value comes from the controller's setup, not from s, so one expression
        // serves the zero, least and greatest sub-tests.
        const float prog = ZadCalibrationTables::SetupNumber(*this, 5, QStringLiteral("ProgZo Value"));
        const int phases = s.form == 3 ? 3 : 1;
        // The band comes from the full range, not the narrowed one: limits of -1 and 3 ohms with 1
        // % give 0.04 ohms either way, for each of the sub-tests.
        const float bandOhms = ZadProgZo::band(s.range, s.tol);
        std::array<float, 4> z{};
        float sum = 0;
        for (int p = 1; p <= phases; ++p) {
            // Pass 0 is without load and pass 1 loaded: 120 V falling to 119.5 V at 5 A is 0.1
            // ohm. An output that rises under load gives a negative impedance.
            z[size_t(p)] = ZadProgZo::impedance(pass[0].volts[size_t(p)], pass[1].volts[size_t(p)], pass[1].amps[size_t(p)],
                                                PhaseName(s.form, p, Form2Phases::LineToLine));
            sum += z[size_t(p)];
        }
        static const char* const titles[] = {"Impedance", "Programmed", "Difference", "% Error"};
        // Sub-test 0 has no programmed value to compare with, so it prints its one calibration row
        // and makes no limit check.
        const int rows = s.k >= 1 ? 4 : 1;
        for (int r = 0; r < rows; ++r) {
            WriteText((r == 0 && s.k == 0 ? QStringLiteral("ProgZo Cal") : QString::fromLatin1(titles[r])) + Tab, 1);
            for (int p = 1; p <= phases; ++p) {
                const QString phase = PhaseName(s.form, p, Form2Phases::LineToLine);
                const float zp = z[size_t(p)];
                switch (r) {
                case 0:
                    WriteText(shown(zp, u"0.0000") + Tab, 1);
                    if (s.k >= 1) {
                        SetTabStops(400, 2100, 2);
                        CheckLimit(phase + QStringLiteral(" Impedance"), prog - bandOhms, zp, prog + bandOhms);
                    }
                    break;
                case 1: WriteText(shown(prog, u"0.0000") + Tab, 1); break;
                // The difference is programmed minus measured, while the error row below works
                // from measured minus programmed, so the two rows carry opposite signs.
                case 2: WriteText(shown(prog - zp, u"0.0000") + Tab, 1); break;
                default: {
                    const float error = ZadProgZo::percentError(zp, prog, s.tol, bandOhms);
                    WriteText(shown(error, u"0.00") + Tab, 1);
                    CheckLimit(phase + QStringLiteral(" % Error"), -s.tol, error, s.tol);
                    break;
                }
                }
            }
            WriteText(CrLf, 1);
        }
        if (s.k >= 1)
            WriteText(CrLf, 2);
        WriteText(CrLf, 1);
        // For forms 1 and 2 only one phase was added up, so the sum is already the result.
        return s.form == 3 ? sum / 3.0f : sum;
    };

    for (int c = 0; c <= 1; ++c) {
        // The unit's transformer ratio (0: it has none).
        QString ratioText;
        float ratio = 0;
        if (c == 1) {
            ratio = ZadCalibrationTables::SetupNumber(*this, 11, QStringLiteral("Xfmr Ratio"), &ratioText);
            // A ratio of 0 ends the coupling loop, and the closing steps after it still run.
            if (ratio == 0)
                break;
        }
        ForEachForm(SupportedForms(), false, [&](int form) {
            // Each form starts with output and programmed impedance off and 0 ohms set, whatever
            // the form before it left behind.
            SetKivOutput(false);
            SetKivProgZo(false);
            SetKivProgZoOhms(0);
            // The calibration value of the form: only a value measured in
            // this run is ever written back.
            float calibration = 0;
            bool measured = false;
            for (int k = 0; k <= 3; ++k) {
                if (mCancelRequest)
                    break;
                // A transformer calibration row is chosen by ratio and not by form, so form 1
                // alone measures it. Forms 2 and 3 go straight to the tests.
                if (c == 1 && form >= 2 && k == 0)
                    continue;
                SubTest s;
                s.coupling = c;
                s.form = form;
                s.k = k;
                // The voltage is brought to 0 before the coupling is switched. The test voltage is
                // programmed further down, once it has been worked out.
                SetKivFormVolts(short(form), 0);
                QString label;
                if (c == 0) {
                    SetKivCoupling(true);
                    // The limits are fetched anew for each sub-test: the narrowing below
                    // overwrites s.min and s.max, and sub-test 0 may have changed the calibration
                    // they depend on.
                    ZadProgZoCal::CalcProgZoLimits(kiv, form, QStringLiteral("DIRECT"), s.min, s.max);
                    label = QStringLiteral("Form %1 Direct").arg(form);
                    s.tol = ModelNumber(QStringLiteral("ProgZo Direct Tol"));
                } else {
                    SetKivCoupling(false);
                    ZadProgZoCal::CalcProgZoLimits(kiv, form, QStringLiteral("XFMR"), s.min, s.max);
                    label = QStringLiteral("Form %1 Xfmr (").arg(form) + kiv.setup().text(11) + u')';
                    s.tol = ModelNumber(QStringLiteral("ProgZo Xfmr Tol"));
                }
                // Taken here, before the narrowing, so that heading, band and error all use the
                // full range.
                s.range = s.max - s.min;
                SetTabStops(400, 2100, 3);
                const QString heading = label + QStringLiteral(", Min = ") + shown(s.min, u"0.000") + QStringLiteral(", Max = ") +
                                        shown(s.max, u"0.000") + QStringLiteral(", Range = ") + shown(s.range, u"0.000") +
                                        QStringLiteral(", Tol = ") + SingleShown(s.tol) + QStringLiteral("% (+/-") +
                                        shown(ZadProgZo::band(s.range, s.tol), u"0.00000") + QStringLiteral(" ohms)") + CrLf;
                if (k == 0)
                    WriteBold(heading, 1);
                else
                    WriteSubTestHeading(heading, 3);

                float nominal = ModelNumber(QStringLiteral("Nominal Current"));
                s.amps = ScaleFormCurrent(short(form), nominal);
                s.volts = ModelNumber(FormField(form, QStringLiteral("Volt Set")));
                if (c == 1) {
                    // Volts and amps have to be replaced together, as the current is scaled for
                    // the voltage that remains after the ceilings.
                    const ZadProgZo::Drive d =
                        ZadProgZo::transformerDrive(form, s.volts, s.amps, ratio, kiv.identity().mVoltRangeHigh);
                    s.volts = d.volts;
                    s.amps = d.amps;
                }
                // Based on the voltage after the transformer scaling: 3 % of 312.5 V allows a
                // change of 9.375 V.
                const float dv = ZadProgZo::deltaVolts(s.volts, ModelNumber(QStringLiteral("ProgZo Max Delta Volts Pct")));

                SetKivProgZo(false);
                if (k >= 1) {
                    // The impedance is set to 0 ohms before it is switched on, so no value from an
                    // earlier sub-test takes effect. Sub-test 1 stays at 0; the other two program
                    // their value once it is known.
                    SetKivProgZoOhms(0);
                    SetKivProgZo(true);
                    const ZadProgZo::Narrowed n = ZadProgZo::narrow(k, s.min, s.max, s.volts, s.amps, dv);
                    s.min = n.min;
                    s.max = n.max;
                    // Sub-test 2 changes the voltage as well as the minimum, so the voltage must
                    // be taken over before it is cut, reported and programmed.
                    s.volts = n.volts;
                    if (k == 2)
                        SetKivProgZoOhms(s.min);
                    else if (k == 3)
                        SetKivProgZoOhms(s.max);
                }
                // Cutting can only lower a voltage, so it cannot lift one back over a ceiling:
                // 114.999 becomes 114.99 and not 115.00. The heading, the controller and the load
                // all use this cut value.
                s.volts = ZadProgZo::cutVolts(s.volts);

                const QString drive = shown(s.volts, u"0.00") + QStringLiteral(" Volts, No Load to Nominal load (") +
                                      shown(s.amps, u"0.000") + QStringLiteral(" Amps)") + CrLf;
                switch (k) {
                case 0: WriteBold(QStringLiteral("Calibrate Zero Impedance, ") + drive, 1); break;
                case 1: WriteBold(QStringLiteral("Test Zero Impedance, ") + drive, 3); break;
                case 2:
                    WriteBold(QStringLiteral("Test Min Impedance (") + shown(s.min, u"0.000") + QStringLiteral(" ohms), ") + drive, 3);
                    break;
                default:
                    WriteBold(QStringLiteral("Test Max Impedance (") + shown(s.max, u"0.000") + QStringLiteral(" ohms), ") + drive, 3);
                    break;
                }
                if (k >= 1)
                    WriteResultsHeader();
                SetKivFormVolts(short(form), s.volts);
                ReportKivConfig();

                std::array<PassReadings, 2> pass{};
                // The first pass is without load, the second at the nominal current. A cancel
                // between them leaves measured false for sub-test 0, so no calibration is written
                // from half a measurement.
                for (int L = 0; L <= 1; ++L) {
                    if (mCancelRequest)
                        break;
                    SetLoad(short(form), L == 0 ? 0.0f : s.amps, s.volts);
                    ReportLoadConfig();
                    SetKivOutput(true);
                    ShowStepStatus(QStringLiteral("Form %1 Daq Meter").arg(form));
                    daq.setCboForm(form - 1);
                    daq.setTxt(0, kiv.setup().text(0));
                    meter.mnuMeterVoltsAmps_Click();
                    meter.RefreshVoltsAmps();
                    CheckInstrumentErrors();
                    ReportDaqResults(short(form));
                    // Form 2 is read as one line-to-line value in column 1, which matches the
                    // single phase the impedance table works with.
                    for (int p = 1; p <= (form == 3 ? 3 : 1); ++p) {
                        pass[size_t(L)].volts[size_t(p)] =
                            ZadReadings::screenSingle(meter.gridVI(1, p), kDaq, QStringLiteral("The Daq meter's Vrms of column %1").arg(p));
                        pass[size_t(L)].amps[size_t(p)] =
                            ZadReadings::screenSingle(meter.gridVI(2, p), kDaq, QStringLiteral("The Daq meter's Arms of column %1").arg(p));
                    }
                    // The table needs the readings of both passes, so it is written only after the
                    // loaded one.
                    if (L == 1) {
                        const float value = impedanceTable(s, pass);
                        if (k == 0) {
                            calibration = value;
                            measured = true;
                        }
                    }
                }
                SetKivOutput(false);

                // The calibration is sent only after the output has been switched off, and only
                // when both passes of sub-test 0 were completed.
                if (k == 0 && measured) {
                    if (c == 0) {
                        ZadProgZoCal::UpdateDirect(kiv, form, KivText::singleText(calibration));
                    } else {
                        // This grid is a copy made before the updates, so its ratios and old
                        // impedances stay the same while the rows are being written.
                        const ZadProgZoGrid rows(kiv, 2);
                        std::array<float, 3> ratios{};
                        for (int r = 1; r <= 3; ++r) {
                            const std::optional<double> v = KivText::parseInvariant(rows.cellText(r, 0));
                            // A row ratio that cannot be read stops the step, because the
                            // comparison below could otherwise pick the wrong row to overwrite.
                            if (!v)
                                throw KivError(KivErr::BadData, QStringLiteral("KIV"),
                                               QStringLiteral("The ProgZo transformer ratio of row %1 is \"%2\", no number.")
                                                   .arg(r)
                                                   .arg(rows.cellText(r, 0)));
                            ratios[size_t(r - 1)] = float(*v);
                        }
                        const int r = ZadProgZo::transformerRow(ratios, ratio);
                        // The first update stores the unit's ratio beside the row's old impedance,
                        // the second replaces that impedance. The ratio is passed on as the
                        // setup's own text, so it is not changed by a conversion.
                        ZadProgZoCal::UpdateTransformer(kiv, r, ratioText, rows.cellText(r, 1));
                        const float amplifiers = ZadCalibrationTables::SetupNumber(*this, 13, QStringLiteral("Amplifiers"));
                        // The measured value is multiplied by the number of amplifiers before it
                        // is stored: 0.05 ohm with 3 amplifiers is written as 0.15.
                        ZadProgZoCal::UpdateTransformer(kiv, r, ratioText, KivText::singleText(calibration * amplifiers));
                    }
                    CheckInstrumentErrors();
                }
            }
        });
    }

    // Done once more after the loops because a cancel or a skipped coupling can leave them at
    // different points.
    SetKivProgZo(false);
    SetKivOutput(false);
    ZadCalibrationTables::WriteProgZoTables(*this, 3, false);
}
