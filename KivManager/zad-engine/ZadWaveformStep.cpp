// Step 6, KIV Volt/Amp Waveform: with internal, then external sense, per
// form under nominal load, the controller meter's volt angle of each phase
// against 0, 120 and 240 degrees and its amp angle against the volt angle.

#include "ZadEngine.h"

#include "NumberText.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
} // namespace

void ZadEngine::StepKivWaveform()
{
    KivInit();
    const QString waveform = ModelText(QStringLiteral("Phase Waveform Number"));
    SetKivWaveform(ModelInteger(QStringLiteral("Phase Waveform Number")));
    for (int pass = 0; pass < 2; ++pass) {
        const bool internal = pass == 0;
        const QString sense = internal ? QStringLiteral("Int Sense") : QStringLiteral("Ext Sense");
        SetKivSense(internal);
        ForEachForm(SupportedForms(), false, [&](int form) {
            SetKivOutput(false);
            const float volts = ModelNumber(FormField(form, QStringLiteral("Volt Set")));
            SetKivFormVolts(short(form), volts);
            float amps = ModelNumber(QStringLiteral("Nominal Current"));
            amps = ScaleFormCurrent(short(form), amps);
            SetTabStops(400, 2100, 3);
            WriteSubTestHeading(QStringLiteral("Form %1, ").arg(form) + sense + QStringLiteral(", ")
                                    + KivText::formatLocale(double(volts), u"0.00")
                                    + QStringLiteral(" Volts, Nominal load (")
                                    + KivText::formatLocale(double(amps), u"0.000")
                                    + QStringLiteral(" Amps), Waveform = ") + waveform + CrLf,
                                3);
            SetLoad(short(form), amps, volts);
            ReportKivConfig();
            ReportLoadConfig();
            SetKivOutput(true);
            ReportKivWaveformCapture(QStringLiteral("KIV Phase Angle Measurement Results:"), short(form), 1, 1);
            KivAngleChecks(form);
        });
    }
    SetKivWaveform(1);
    SetKivOutput(false);
    LoadOff(0);
}

void ZadEngine::KivAngleChecks(int form)
{
    WriteResultsHeader();
    for (int p = 0; p < PhaseCount(form, Form2Phases::LineToLine); ++p) {
        const QString name = PhaseName(form, p + 1, Form2Phases::LineToLine);
        QRgb colour = 0;
        // Compared as the meter gives them: its angles lie in (-30, 330], so a
        // crossing just before 0 reads as a small negative angle.
        const float volt = KivMeter().GetPhaseAngle(0, p, colour);
        const float amp = KivMeter().GetPhaseAngle(1, p, colour);
        const float tol = ModelNumber(QStringLiteral("Current Orientation Tol"));
        CheckLimit(name + QStringLiteral(" Volt Deg"), float(120 * p) - tol, volt, float(120 * p) + tol);
        CheckLimit(name + QStringLiteral(" Amp Deg"), volt - tol, amp, volt + tol);
    }
    WriteText(CrLf, 2);
}
