// Step 4, Output Isolation: the nominal voltage without load; per phase the
// current from the phase to chassis (the multimeter's AC volts across the
// isolation resistor / 1000) judged against the model's "Output Isolation".

#include "ZadEngine.h"

#include "NumberText.h"

namespace {
const QString CrLf = QStringLiteral("\r\n");
} // namespace

// The form-by-form run sits between LoadOff(0) with the frequency set and the final
// SetKivOutput(false), so a step that comes back from ForEachForm normally ends with the output
// off.
void ZadEngine::StepIsolation()
{
    KivInit();
    SetKivFreq(60);
    LoadOff(0);
    ForEachForm(SupportedForms(), true, [this](int form) {
        const float volts = ModelNumber(FormField(form, QStringLiteral("Volt Set")));
        SetTabStops(400, 2100, 3);
        WriteSubTestHeading(QStringLiteral("Form %1, ").arg(form) + KivText::formatLocale(double(volts), u"0.00")
                                + QStringLiteral(" Volts") + CrLf,
                            3);
        // The output stays off while form, voltage and load are changed, and goes on only after
        // both configurations are reported; the readings need it on.
        SetKivOutput(false);
        SetKivFormVolts(short(form), volts);
        ReportKivConfig();
        LoadOff(short(form));
        Load().setIsolation(true);
        Load().setNeutral(false);
        ReportLoadConfig();
        SetKivOutput(true);
        IsolationReadings(form);
    });
    SetKivOutput(false);
}

void ZadEngine::IsolationReadings(int form)
{
    SetTabStops(400, 2100, 3);
    WriteText(QStringLiteral("HP Form %1 AC Current Measurement Results:").arg(form) + CrLf, 1);
    SetTabStops(800, 2100, 3);
    WriteText(PhaseHeadings(form) + CrLf, 1);
    WriteResultsHeader();
    // A cancel is noticed only between phases: the phase being measured is still written and
    // checked, and the line breaks after the loop still end the table.
    for (int p = 1; p <= form && !mCancelRequest; ++p) {
        const QString name = PhaseName(form, p, Form2Phases::AandB);
        // The meter's phase counts from 0, the loop from 1, so form 3 selects 0, 1 and 2.
        Load().setHpPhase(p - 1);
        ShowStepStatus(QStringLiteral("HP Meter AC Volts ") + name);
        const double amps = HpReading(1) / 1000;
        SetTabStops(800, 2100, 1);
        WriteText((p == 1 ? QString() : QStringLiteral("\t")) + DoubleShown(amps), 1);
        const float limit = ModelNumber(QStringLiteral("Output Isolation"));
        // The band is symmetric: a model limit of 0.005 accepts amps from -0.005 to 0.005.
        CheckLimit(name + QStringLiteral(" Amps AC"), -limit, float(amps), limit);
    }
    WriteText(CrLf, 2);
    WriteText(CrLf + CrLf, 1);
}
