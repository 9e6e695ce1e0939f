// Steps 2 (Calibration) and 16 (Verify Calibration): form by form, the
// internal-sense, external-sense, current and oscillator sub-tests, each a
// kFactor pass that compares the controller meter with the digitizer meter,
// stores new factors in the controller (step 2) and verifies them; the
// operator's oscillator pot adjustment on a large-family controller.
#include "ZadEngine.h"
#include "ZadKFactor.h"
#include "ZadReadings.h"

#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "ReplyParsing.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
const QString kDaq = QStringLiteral("Daq6133");
const QString kKiv = QStringLiteral("KIV");

// Turns a wiring pointer that may be null into a reference. A null raises BadData with the name of
// the missing part, so callers can use the result without further checks.
template <class T> T& require(T* instrument, const QString& source, const QString& what)
{
    if (!instrument)
        throw KivError(KivErr::BadData, source, QStringLiteral("The %1 is not available.").arg(what));
    return *instrument;
}

// Value k (from 1) of a ";"-separated reply; "" past its end.
QString replyValue(const QString& reply, int k)
{
    // NextSemicolonField moves the position on, so k calls leave the k-th field in value. For
    // "1.2;3.4;5.6" and k = 2 the result is "3.4"; k = 4 gives an empty string, and so does k = 0.
    int position = 1;
    QString value;
    for (int i = 0; i < k; ++i)
        value = position <= reply.size() ? NextSemicolonField(reply, position) : QString();
    return value;
}

// The KIV meter's value for a phase. A positive dataIndex picks a field of the meter's raw reply;
// otherwise the displayed grid cell is read. Either way screenSingle converts the text and is
// given a description of where it came from.
float kivReading(const ZadKivMeter& meter, const KFactorCell& cell)
{
    if (cell.dataIndex > 0)
        return ZadReadings::screenSingle(replyValue(meter.mVIData(), cell.dataIndex), kKiv,
                                         QStringLiteral("Value %1 of the KIV meter reading").arg(cell.dataIndex));
    return ZadReadings::screenSingle(meter.gridVI(cell.row, cell.column), kKiv,
                                     QStringLiteral("The KIV meter cell (%1, %2)").arg(cell.row).arg(cell.column));
}

float daqCell(const ZadDigitizerMeter& meter, int row, int column)
{
    return ZadReadings::screenSingle(meter.gridVI(row, column), kDaq,
                                     QStringLiteral("The Daq meter cell (%1, %2)").arg(row).arg(column));
}

// The digitizer's value for a phase: one cell, or the mean of two cells in the same row when
// meanColumn is positive. Cells of 119.8 and 120.2 give 120.0.
float daqReading(const ZadDigitizerMeter& meter, const KFactorCell& cell)
{
    const float first = daqCell(meter, cell.row, cell.column);
    if (cell.meanColumn <= 0)
        return first;
    // Summed in double so that the mean is rounded to single precision only once.
    return float((double(first) + double(daqCell(meter, cell.row, cell.meanColumn))) / 2.0);
}

QString line(const QStringList& fields) { return fields.join(Tab) + CrLf; }

} // namespace

// Chooses the small or large family's variant by the controller's model. Both end in
// runKFactorPasses and differ only in its first argument.
void ZadEngine::CalcKFactors(bool calibrate, short subTest, short form)
{
    ZadSessionView& kiv = require(mWiring.session, kKiv, QStringLiteral("controller session"));
    if (IsFamilySmall(kiv.mModel()))
        CalcKFactorsSmall(calibrate, subTest, form);
    else
        CalcKFactorsLarge(calibrate, subTest, form);
}

void ZadEngine::CalcKFactorsSmall(bool calibrate, short subTest, short form)
{
    runKFactorPasses(true, calibrate, subTest, form);
}

void ZadEngine::CalcKFactorsLarge(bool calibrate, short subTest, short form)
{
    runKFactorPasses(false, calibrate, subTest, form);
}

// Runs up to two passes over the phases of one sub-test. Pass 0 calculates factors and stores them
// in the controller; pass 1 takes fresh readings and checks them against the limits. The caller
// must already have set the voltage, sense and load, and mCalVolts must match that voltage.
void ZadEngine::runKFactorPasses(bool small, bool calibrate, short subTest, short form)
{
    const KFactorFamily family = small ? KFactorFamily::Small : KFactorFamily::Large;
    ZadDigitizerMeter& daqMeter = require(mWiring.digitizerMeter, kDaq, QStringLiteral("digitizer meter"));
    ZadKivMeter& kivMeter = require(mWiring.kivMeter, kKiv, QStringLiteral("KIV meter"));
    ZadKFactorPage& grid = require(mWiring.kFactors, kKiv, QStringLiteral("kFactors page"));
    const QString name = KFactorSubTestName(family, subTest);

    for (int pass = 0; pass <= 1; ++pass) {
        const bool calculation = pass == 0;
        // Without calibrate only the verifying pass runs. Vosc never has a calculating pass of its
        // own, because its factors are worked out during the other sub-tests, for phases with an
        // oscRow.
        if (calculation && (!calibrate || subTest == KFactorSubTest::Vosc))
            continue;
        // Names the pass for error reports and doubles as the status text. It is cleared only at
        // the normal end, so it still names the pass when an error leaves the method.
        mErrSource = calculation ? QStringLiteral("Calc Form %1 %2 kFactors").arg(form).arg(name)
                                 : QStringLiteral("Verify Form %1 %2").arg(form).arg(name);
        ShowStepStatus(QStringLiteral("Form %1 Daq Meter").arg(form));
        if (subTest == KFactorSubTest::Vext)
            Load().setSense(0);
        // Both meters are refreshed once per pass, before the phase loop, so all phases of a pass
        // are judged from the same pair of readings.
        daqMeter.mnuMeterVoltsAmps_Click();
        daqMeter.RefreshVoltsAmps();
        CheckInstrumentErrors();
        ShowStepStatus(QStringLiteral("Form %1 KIV Meter").arg(form));
        kivMeter.mnuMeterVoltsAmps_Click();
        kivMeter.RefreshVoltsAmps(true);
        CheckInstrumentErrors();
        ShowStepStatus(mErrSource);

        for (const KFactorPhase& p : KFactorPhases(family, subTest, form, calculation)) {
            // Leaves the phase loop only; the code after the loop still runs for this pass.
            if (mCancelRequest)
                break;
            if (!small)
                SetTabStops(400, 2100, 3);
            const float kivValue = kivReading(kivMeter, p.kiv);
            const float daqValue = daqReading(daqMeter, p.daq);
            const QString kivText = ZadReadings::singleText(kivValue);
            const QString daqText = ZadReadings::singleText(daqValue);
            if (calculation) {
                // The large family's new factor starts from the old one in column 1 of the phase's
                // row; the small family passes 0 in its place.
                const double old = small ? 0.0 : KFactorCellValue(grid.cellText(p.row, 1));
                const QString kf = KFactorText(NewKFactor(family, old, daqValue, kivValue));
                WriteText(line({p.label + QStringLiteral(" ") + name + QStringLiteral(" Calc"), kivText, daqText, kf}), 1);
                // The cell must be filled before SaveKFactor, which is told only the row and
                // column and not the value.
                grid.setCellText(p.row, p.column, kf);
                grid.SaveKFactor(p.row, p.column);
                // The same digitizer reading also yields the oscillator's factor, set against the
                // programmed mCalVolts. It is stored in the column numbered like the form.
                if (p.oscRow > 0) {
                    const QString osc = KFactorText(OscKFactor(mCalVolts, daqValue));
                    WriteText(line({p.label + QStringLiteral(" Vosc Calc"), ZadReadings::singleText(mCalVolts), daqText, osc}),
                              1);
                    grid.setCellText(p.oscRow, form, osc);
                    grid.SaveKFactor(p.oscRow, form);
                }
                continue;
            }
            if (subTest == KFactorSubTest::Vosc) {
                const float tol = ModelNumber(QStringLiteral("Form %1 Volt Actual Tol").arg(form));
                if (small)
                    WriteText(line({p.label + QStringLiteral(" ") + name + QStringLiteral(" Verify"), kivText, daqText}), 1);
                else
                    WriteText(line({p.label + QStringLiteral(" Vosc"), ZadReadings::singleText(mCalVolts), daqText}), 1);
                // The oscillator is judged against the programmed voltage, not against the KIV
                // meter. At 120 volts with a tolerance of 0.5, the digitizer must read 119.5 to
                // 120.5.
                CheckLimit(p.label + QStringLiteral(" Vosc"), mCalVolts - tol, daqValue, mCalVolts + tol);
                // For the large family the Vosc check ends here; the small family goes on to the
                // factor check below.
                if (!small)
                    continue;
            } else {
                // Internal and external sense have their own tolerance for each form, while the
                // current sub-test shares one tolerance among all forms.
                const QString field = subTest == KFactorSubTest::Vint   ? QStringLiteral("Form %1 Cal Volt Set Internal Tol").arg(form)
                                      : subTest == KFactorSubTest::Vext ? QStringLiteral("Form %1 Cal Volt Set External Tol").arg(form)
                                                                        : QStringLiteral("Nominal Current Tol");
                const float tol = ModelNumber(field);
                WriteText(line({p.label + QStringLiteral(" ") + name + QStringLiteral(" Verify"), kivText, daqText}), 1);
                // The digitizer is the reference, so the window is centred on its reading. With
                // 10.02 on the digitizer and a tolerance of 0.05, the KIV meter may show 9.97 to
                // 10.07.
                CheckLimit(p.label + QStringLiteral(" ") + name, daqValue - tol, kivValue, daqValue + tol);
            }
            // After a calculating pass the grid has been read back from the controller, so this
            // checks the factor it reported and not merely the one calculated here.
            const float kf = ZadReadings::screenSingle(grid.cellText(p.row, p.column), kKiv,
                                                       QStringLiteral("The kFactor of %1").arg(grid.cellText(p.row, 0)), false);
            // A factor more than 20 percent away from 1 fails, even when the reading itself is
            // within tolerance.
            CheckLimit(p.label + QStringLiteral(" ") + name + (small ? QStringLiteral(" kF") : QStringLiteral(" kFactor")),
                       0.8f, kf, 1.2f);
        }

        // Done once, after the phase loop. The factors are updated, read back and the program
        // executed again before the next pass, so that the verifying readings are taken with the
        // new factors in effect.
        if (calculation) {
            ShowStepStatus(QStringLiteral("Update Form %1 kFactors").arg(form));
            if (small)
                KivWrite(QStringLiteral(":CAL:KFACTOR:VINT 1"));
            grid.UpdatekFactors(true);
            grid.ReadKFactors(true);
            ShowStepStatus(QStringLiteral("Re-execute Program"));
            grid.cmdExecute();
        }
    }
    mErrSource.clear();
}

// Takes each supported form through internal sense, external sense, current and oscillator, in
// that order. mCalVolts carries the programmed voltage to CalcKFactors and AdjustOscillatorPots,
// so it has to change together with every SetKivFormVolts. A cancel leaves the form loop, but the
// output is still switched off and the closing part still runs.
void ZadEngine::StepCalibration(bool calibrate)
{
    ZadSessionView& kiv = require(mWiring.session, kKiv, QStringLiteral("controller session"));
    ZadKFactorPage& grid = require(mWiring.kFactors, kKiv, QStringLiteral("kFactors page"));
    ZadDigitizer& daq = require(mWiring.digitizer, kDaq, QStringLiteral("digitizer"));
    const QString header = CrLf + line({QStringLiteral("Description"), QStringLiteral("KIV"), QStringLiteral("Daq"),
                                        QStringLiteral("kFactor")});

    KivInit();
    // Only a calibration resets the factors; a verification has to judge the ones already in the
    // controller.
    if (calibrate) {
        ShowStepStatus(QStringLiteral("Reset KFactors"));
        KivWrite(QStringLiteral(":CAL:ZERO"));
    }
    ShowStepStatus(QStringLiteral("Set KIV Freq = ") + ModelText(QStringLiteral("Cal Frequency")));
    SetKivFreq(ModelNumber(QStringLiteral("Cal Frequency")));
    LoadOff(0);

    for (short form = 1; form <= 3; ++form) {
        if (mCancelRequest)
            break;
        const QString forms = kiv.mSupportedForms();
        const bool large = IsFamilyLarge(kiv.mModel());
        // The form number is turned into its digit and looked up in the list of supported forms,
        // so form 2 needs a "2" in it.
        if (!forms.contains(QChar(u'0' + form)))
            continue;
        // A large-family controller that also supports form 3 skips form 2: with "123" it runs
        // forms 1 and 3, while a small one runs all three.
        if (form == 2 && forms.contains(QLatin1Char('3')) && large)
            continue;
        mCalVolts = ModelNumber(QStringLiteral("Form %1 Cal Volt Set Internal").arg(form));
        const QString volts = KivText::formatLocale(mCalVolts, u"0.00");
        ShowStepStatus(QStringLiteral("KIV Form %1, ").arg(form) + volts + QStringLiteral(" V"));
        SetKivFormVolts(form, mCalVolts);
        float nominal = ModelNumber(QStringLiteral("Nominal Current"));
        // Announced in the heading now but drawn only in the current sub-test; the load is off for
        // the two voltage sub-tests.
        const float amps = ScaleFormCurrent(form, nominal);
        SetTabStops(400, 2100, 3);
        WriteSubTestHeading(QStringLiteral("Form %1, ").arg(form) + volts + QStringLiteral(" Volts (Amps calibration uses ") +
                                KivText::formatLocale(amps, u"0.000") + QStringLiteral(" Amps)") + CrLf,
                            3);
        WriteResultsHeader();
        SetKivOutput(true);
        SetKivSense(true);
        ReportKivConfig();

        ShowStepStatus(QStringLiteral("Select Form %1 kFactors").arg(form));
        grid.selectTab();
        CheckInstrumentErrors();
        grid.cmdRefresh();
        CheckInstrumentErrors();
        LoadOff(form);

        daq.setCboForm(form - 1);
        // Hands the controller's own frequency entry to the digitizer, so that both work at the
        // same frequency.
        daq.setTxt(0, kiv.numText(0));
        daq.setNumMaxHarm(0);
        ZadStationPanel* station = mWiring.station;
        // The pots come before the first sub-test, because the factors calculated there depend on
        // the oscillator's level. A verification never asks for an adjustment.
        if (calibrate && station && station->oscGainPot() && large)
            AdjustOscillatorPots(form);
        mConsole.ShowAdjustPanel(false);

        SetTabStops(400, 2100, 3);
        WriteBold(header, 1);
        CalcKFactors(calibrate, KFactorSubTest::Vint, form);
        if (mCancelRequest)
            break;

        // External sense has its own calibration voltage. mCalVolts is replaced before the passes
        // run, since they calculate and judge with it.
        SetKivSense(false);
        mCalVolts = ModelNumber(QStringLiteral("Form %1 Cal Volt Set External").arg(form));
        SetKivFormVolts(form, mCalVolts);
        CalcKFactors(calibrate, KFactorSubTest::Vext, form);
        if (mCancelRequest)
            break;

        // Back to internal sense and its voltage before the load is applied. The oscillator
        // sub-test further down relies on this mCalVolts too.
        SetKivSense(true);
        mCalVolts = ModelNumber(QStringLiteral("Form %1 Cal Volt Set Internal").arg(form));
        SetKivFormVolts(form, mCalVolts);
        SetLoad(form, amps, mCalVolts);
        WriteText(CrLf, 1);
        ReportLoadConfig();
        SetTabStops(400, 2100, 3);
        WriteBold(header, 1);
        CalcKFactors(calibrate, KFactorSubTest::Amp, form);
        if (mCancelRequest)
            break;

        // The current sub-test is over, so the load comes off before the oscillator volts are
        // checked.
        LoadOff(form);
        CalcKFactors(calibrate, KFactorSubTest::Vosc, form);
        LoadOff(0);
        WriteText(CrLf, 3);
    }
    SetKivOutput(false);

    // A calibration ends with the factor table in both documents. A verification instead starts
    // program 1 and then disconnects, in that order because the command needs the connection.
    if (calibrate) {
        SetTabStops(400, 800, 3);
        WriteBold(QStringLiteral("kFactors:") + CrLf, 3);
        SetTabStops(800, 800, 3);
        WriteTable(grid, 3);
    } else {
        ShowStepStatus(QStringLiteral("Execute Program #1"));
        KivWrite(QStringLiteral(":PROG:NAME 1;:PROG EXEC"));
        ShowStepStatus(QStringLiteral("Disconnect from KIV"));
        require(mWiring.station, QStringLiteral("ZAD"), QStringLiteral("ZAD window"))
            .setConnectButton(ZadInstrumentKind::Kiv, false);
    }
}

// Shows live digitizer readings while the operator turns the pots, until OK is pressed or the run
// is cancelled. The target shown is mCalVolts, so StepCalibration must have set it and switched
// the output on beforehand.
void ZadEngine::AdjustOscillatorPots(short form)
{
    ZadStationPanel& station = require(mWiring.station, QStringLiteral("ZAD"), QStringLiteral("pot adjustment panel"));
    ZadDigitizerMeter& meter = require(mWiring.digitizerMeter, kDaq, QStringLiteral("digitizer meter"));
    const QString board = form == 3 ? QStringLiteral("Phase A, B, C oscillator boards") : QStringLiteral("Phase 1 oscillator board");
    station.setLblAdjust(QStringLiteral("Adjust pots on ") + board + QStringLiteral(" for ") +
                         ZadReadings::singleText(mCalVolts) + QStringLiteral(" V:"));
    station.setLblResults(QStringLiteral("Please wait..."));
    mConsole.ShowAdjustPanel(true);
    ShowStepStatus(QStringLiteral("Form %1 Pot Adjustment").arg(form));
    // The normal pointer is shown while the operator is working; the busy one comes back after the
    // loop.
    mConsole.setBusyPointer(false);
    // Reads row 1 of the meter at the moment of the call, so each turn of the loop shows the
    // values just refreshed.
    const auto volts = [&](int column) {
        return KivText::formatLocale(daqCell(meter, 1, column), u"0.000") + QStringLiteral(" V");
    };
    // Only OK ends the adjustment (Cancel is hidden meanwhile); closing the
    // ZAD window asks the run to cancel, which ends it too.
    do {
        meter.mnuMeterVoltsAmps_Click();
        meter.RefreshVoltsAmps();
        CheckInstrumentErrors();
        QString readings;
        if (form == 1)
            readings = QStringLiteral("Phase 1 = ") + volts(1);
        else if (form == 2)
            readings = QStringLiteral("Phase AB = ") + volts(1);
        else
            readings = QStringLiteral("Phase A = ") + volts(1) + CrLf + QStringLiteral("Phase B = ") + volts(2) + CrLf +
                       QStringLiteral("Phase C = ") + volts(3);
        station.setLblResults(readings);
        // Lets the click on OK or a cancel request be handled; without it the loop could not see
        // either.
        pumpEvents();
        // Tested again after the events, so that the loop ends without a last pause.
        if (!station.operatorOK() && !mCancelRequest)
            mClock.pause(10);
    } while (!station.operatorOK() && !mCancelRequest);
    mConsole.setBusyPointer(true);
}
