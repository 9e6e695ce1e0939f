// Step 5, Phase and Frequency: per form the multimeter's frequency of each
// phase at 50, 60, 400, 1000 and 5000 Hz (up to the controller's upper
// frequency limit), then a digitizer capture at 50 Hz whose phase angles
// are judged against 0, 120 and 240 degrees.

#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "NumberText.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
} // namespace

// For each supported form this takes meter frequencies first, then one digitizer capture at 50 Hz.
// The return on cancel leaves only the current form's callback, so the two calls after the loop
// still put waveform 1 back and switch the output off.
void ZadEngine::StepPhaseFrequency()
{
    KivInit();
    LoadOff(0);
    ForEachForm(SupportedForms(), false, [this](int form) {
        const float volts = ModelNumber(FormField(form, QStringLiteral("Volt Set")));
        SetTabStops(400, 2100, 3);
        WriteSubTestHeading(QStringLiteral("Form %1, ").arg(form) + KivText::formatLocale(double(volts), u"0.00")
                                + QStringLiteral(" Volts") + CrLf,
                            3);
        // The output is off while waveform, voltage and load relays are changed. FrequencyReadings
        // switches it on again once a frequency has been set.
        SetKivOutput(false);
        SetKivWaveform(1);
        SetKivFormVolts(short(form), volts);
        LoadOff(short(form));
        Load().setIsolation(true);
        Load().setChassis(true);
        ReportLoadConfig();
        ReportKivConfig();
        FrequencyReadings(form);
        // Both relays are released before the cancel test, so a cancelled run does not leave them
        // on and the digitizer capture always runs with isolation off, as its heading says.
        Load().setIsolation(false);
        Load().setChassis(false);
        if (mCancelRequest)
            return;

        // FrequencyReadings leaves the controller at the last frequency it tested, so 50 Hz has to
        // be set again before the capture.
        SetKivWaveform(ModelInteger(QStringLiteral("Phase Waveform Number")));
        SetKivFreq(50);
        SetKivOutput(true);
        ShowStepStatus(QStringLiteral("Daq Waveform Capture"));
        ZadDigitizer& daq = Daq();
        daq.setCboForm(form - 1);
        daq.setTxt(0, Kiv().setup().text(0));
        daq.setNumMaxHarm(0);
        ZadDigitizerMeter& meter = DaqMeter();
        meter.mnuMeterWave_Click();
        // This refresh has to come before DaqPhaseAngles, which only reads the labels of the meter
        // and starts no measurement itself.
        meter.RefreshVoltsAmps();
        CheckInstrumentErrors();
        DaqPhaseAngles(form);
    });
    SetKivWaveform(1);
    SetKivOutput(false);
}

void ZadEngine::FrequencyReadings(int form)
{
    SetTabStops(400, 800, 3);
    WriteText(QStringLiteral("HP measurement results:") + CrLf, 1);
    SetTabStops(800, 2100, 1);
    WriteText(QStringLiteral("Function") + Tab, 1);
    WriteText(PhaseHeadings(form), 1);
    WriteText(CrLf, 1);
    WriteResultsHeader();
    for (const FrequencyPoint& point : FrequencyPoints()) {
        if (mCancelRequest)
            break;
        const float tol = ModelNumber(QLatin1String(point.toleranceField));
        // Leaving the loop instead of skipping the point relies on the points being in rising
        // order. With an upper limit of 500 Hz the points 50, 60 and 400 are measured and 1000
        // ends the table.
        if (KivNumber(8) < point.hertz)
            break;
        SetKivFreq(point.hertz);
        SetKivOutput(true);
        WriteText(QStringLiteral("Freq") + Tab, 1);
        SetTabStops(400, 2100, 2);
        for (int phase = 1; phase <= form && !mCancelRequest; ++phase) {
            const QString name = PhaseName(form, phase, Form2Phases::AandB);
            Load().setHpPhase(phase - 1);
            ShowStepStatus(QStringLiteral("HP Meter Freq ") + name);
            const float reading = float(HpReading(6));
            WriteText(SingleShown(reading) + Tab, 1);
            // The tolerance is in hertz, not percent: 400 Hz with a tolerance of 0.5 passes from
            // 399.5 to 400.5.
            CheckLimit(name + QStringLiteral(" Frequency"), point.hertz - tol, reading, point.hertz + tol);
        }
        WriteText(CrLf, 1);
    }
}

void ZadEngine::DaqPhaseAngles(int form)
{
    ZadDigitizerMeter& meter = DaqMeter();
    ReportDaqWaveformCapture(QStringLiteral("Daq Voltage Phase Angle Measurement Results (Isolation relay off):"),
                             short(form), 1, 0);
    SetTabStops(400, 2100, 2);
    const float tol = ModelNumber(QStringLiteral("Phase Separation Tol"));
    const QString source = QStringLiteral("Daq6133");
    // Limits of plus and minus 1e30 put the sync angle into the report without really judging it.
    CheckLimit(QStringLiteral("Sync Degrees"), -1e30f, float(ReadingValue(meter.lblSync(), source)), 1e30f);
    CheckLimit(meter.ckbVoltsCaption(0) + QStringLiteral(" Degrees"), -tol,
               float(ReadingValue(meter.lblVoltPhase(0), source)), tol);
    // Phases B and C are judged for form 3 alone. With a tolerance of 2 degrees, B passes from 118
    // to 122 and C from 238 to 242.
    if (form == 3) {
        CheckLimit(QStringLiteral("Phase B Degrees"), 120 - tol, float(ReadingValue(meter.lblVoltPhase(1), source)),
                   120 + tol);
        CheckLimit(QStringLiteral("Phase C Degrees"), 240 - tol, float(ReadingValue(meter.lblVoltPhase(2), source)),
                   240 + tol);
    }
    WriteText(CrLf, 3);
}
