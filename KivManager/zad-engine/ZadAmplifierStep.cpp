/*
 * Runs through forms 1 to 3 and measures each supported one in up to six passes: two resistive,
 * then four with the reactive load. A pass works out its current from model fields, sets the load
 * and the output, writes its heading and configuration, and hands over to amplifierDistortion,
 * which reads the meter and checks every judged phase against the model's limit. The passes share
 * the output, load and capacitor state, so each relies on how the one before left it. A cancel
 * request is tested between passes, not inside them.
 */
#include "ZadEngine.h"

#include "KivError.h"
#include "NumberText.h"
#include "ZadLoadBanks.h"

#include <cmath>

// Step 8: the amplifiers are loaded at power factors 1, 0.7 and 0, each at
// two load levels of the model, and the output's voltage distortion is
// judged. Power factor 1 is a resistive load; 0.7 adds the load's capacitor
// banks, 0 is the banks alone, at the output frequency at which the banks
// have the wanted reactance.

namespace {

const QString CrLf = QStringLiteral("\r\n");
// Waited before each reactive pass that has a current; with three forms, two power factors and two
// levels that is at most 12 waits, or 6 minutes.
constexpr float CoolDownSeconds = 30.0f;

// The model fields that drive one power factor's two passes. thdMultiplier is null for power
// factor 1, whose limit is used unscaled.
struct PowerFactorFields {
    const char* current;
    const char* low;
    const char* high;
    const char* thdMultiplier;
};
const PowerFactorFields Pf1 = {"PF 1 Current", "PF 1 Percent Low", "PF 1 Percent High", nullptr};
const PowerFactorFields Pf7 = {"PF 7 Current", "PF 7 Percent Low", "PF 7 Percent High", "PF 7 THD Multiplier"};
const PowerFactorFields Pf0 = {"PF 0 Current", "PF 0 Percent Low", "PF 0 Percent High", "PF 0 THD Multiplier"};

} // namespace

void ZadEngine::StepAmplifierOutput()
{
    KivInit();
    for (short form = 1; form <= 3; ++form) {
        if (mCancelRequest)
            break;
        // The supported forms are a text of digits, so form 2 is looked up as '2'; this works for
        // single-digit forms only.
        if (!kivSupportedForms().contains(QChar(u'0' + form)))
            continue;
        amplifierPowerFactorOne(form);
        if (mCancelRequest)
            break;
        // The last resistive pass leaves the output on at the form's volts. They must be down to 0
        // before the reactive passes change the load and switch capacitors.
        SetKivVolts(0);
        amplifierReactivePasses(form);
    }
    // A cancel leaves the loop with break, not return, so that the output and load are still
    // switched off here.
    SetKivOutput(false);
    LoadOff(0);
}

// A whole percentage of the model (16-bit), as the load level of a pass.
short ZadEngine::modelPercent(const QString& field) const
{
    // A value that toInt16 cannot turn into a 16-bit number stops the step with an error naming
    // the field, rather than loading the amplifiers at a wrong level.
    const float value = ModelNumber(field);
    const auto whole = KivText::toInt16(value);
    if (!whole)
        throw KivError(KivErr::BadData, field,
                       QStringLiteral("The field \"%1\" holds %2, which is no whole percentage.")
                           .arg(field, KivText::singleText(value)));
    return *whole;
}

// An empty multiplierField marks a resistive pass: the meter's volts and amps view is then
// selected and the limit stays unscaled.
void ZadEngine::amplifierDistortion(short form, const QString& multiplierField)
{
    ShowStepStatus(QStringLiteral("Form %1 Daq Meter").arg(form));
    loadStepDaq().setCboForm(form - 1);
    loadStepDaq().setTxt(0, kivNum(0));
    if (multiplierField.isEmpty())
        loadStepMeter().mnuMeterVoltsAmps_Click();
    // The distortion judged below is read from the meter's grid, so the refresh has to come first.
    loadStepMeter().RefreshVoltsAmps();
    CheckInstrumentErrors();
    ReportDaqResults(form);
    WriteResultsHeader();
    for (int p = 1; p <= ZadLoadBanks::judgedPhases(form); ++p) {
        const QString name = ZadLoadBanks::judgedPhaseName(form, p) + QStringLiteral(" THD %");
        // Read anew for each phase, because the multiplier is applied to it in place; kept across
        // the loop it would be scaled again each time. A limit of 2 with a multiplier of 1.5 gives
        // 3 for every phase.
        float limit = ModelNumber(QStringLiteral("Form %1 Direct 50Hz Thd").arg(form));
        if (!multiplierField.isEmpty())
            limit *= ModelNumber(multiplierField);
        const float thd = ZadLoadBanks::readingValue(loadStepMeter().gridVI(11, p), name);
        // The huge negative lower bound leaves only the upper limit to matter.
        CheckLimit(name, -1e30f, thd, limit);
    }
}

void ZadEngine::amplifierPowerFactorOne(short form)
{
    for (int pass = 0; pass <= 1; ++pass) {
        if (mCancelRequest)
            return;
        // The pass before may have left the output on; it goes off before the load changes, and
        // also when a percentage of 0 skips this pass.
        SetKivOutput(false);
        const short percent = modelPercent(QLatin1String(pass == 0 ? Pf1.low : Pf1.high));
        if (percent == 0)
            continue;
        // Worked out in float, so nothing is cut off: 15 A at 50 % gives 7.5 A.
        float amps = ModelNumber(QLatin1String(Pf1.current)) * percent / 100;
        ScaleFormCurrent(form, amps);
        const float volts = ModelNumber(QStringLiteral("Form %1 Volt Set").arg(form));
        SetKivFormVolts(form, volts);
        SetLoad(form, amps, volts);
        SetTabStops(400, 800, 3);
        WriteSubTestHeading(QStringLiteral("Form %1, Power Factor = 1.00, ").arg(form)
                                + KivText::formatLocale(volts, u"0.00") + QStringLiteral(" Volts, ")
                                + QString::number(percent) + QStringLiteral("%  maximum load (")
                                + KivText::formatLocale(amps, u"0.000") + QStringLiteral(" amps)") + CrLf,
                            3);
        ReportKivConfig();
        ReportLoadConfig();
        SetKivOutput(true);
        amplifierDistortion(form, QString());
        WriteText(CrLf, 3);
    }
}

void ZadEngine::amplifierReactivePasses(short form)
{
    for (const PowerFactorFields* pf : {&Pf7, &Pf0}) {
        if (mCancelRequest)
            return;
        // Told apart by address, so the loop must run over pointers to the two constants, not over
        // copies.
        const float powerFactor = pf == &Pf7 ? 0.7f : 0.0f;
        for (int pass = 0; pass <= 1; ++pass) {
            if (mCancelRequest)
                return;
            const short percent = modelPercent(QLatin1String(pass == 0 ? pf->low : pf->high));
            float amps = ModelNumber(QLatin1String(pf->current)) * percent / 100;
            // Skips the pass if either the current or the percentage is 0, before anything is
            // switched or waited for.
            if (amps == 0)
                continue;
            ScaleFormCurrent(form, amps);
            const float volts = ModelNumber(QStringLiteral("Form %1 Volt Set").arg(form));
            const ZadLoadBanks::ReactiveLoad load = ZadLoadBanks::reactiveLoad(powerFactor, volts, amps, form);
            SetLoad(form, load.resistiveAmps, volts);
            // Comes after SetLoad, so that loadOhms(0) is asked with this pass's resistive load
            // set.
            const float xc = ZadLoadBanks::wantedReactance(powerFactor, load.impedance, loadOhms(0), form);
            WaitSeconds(QStringLiteral("Cool down..."), CoolDownSeconds);
            SetTabStops(400, 800, 3);
            WriteSubTestHeading(QStringLiteral("Form %1, ").arg(form)
                                    + (powerFactor > 0 ? QStringLiteral("Power Factor = 0.7,  ")
                                                       : QStringLiteral("Power Factor = 0,  "))
                                    + QString::number(percent) + QStringLiteral("% maximum load (")
                                    + KivText::formatLocale(amps, u"0.000") + QStringLiteral(" amps)") + CrLf,
                                3);
            // Without a positive reactance no bank is switched in and the frequency stays as it
            // is.
            if (xc > 0) {
                const ZadLoadBanks::Capacitors banks = ZadLoadBanks::capacitorsFor(xc);
                for (int k = 0; k < ZadLoadBanks::kBanks; ++k)
                    if (banks.on[size_t(k)])
                        loadCapacitor(k, true);
                SetKivFreq(banks.frequency);
            }
            // The output comes on while its volts are still 0, with load, banks and frequency
            // already set; only then are the volts raised.
            SetKivOutput(true);
            SetKivFormVolts(form, volts);
            ReportKivConfig();
            ReportLoadConfig();
            amplifierDistortion(form, QLatin1String(pf->thdMultiplier));
            ReportDaqWaveformCapture(QStringLiteral("Daq Waveform Measurement Results:"), form, 1, 1);
            WriteText(CrLf, 3);
            CheckInstrumentErrors();
            // Undoes the pass in reverse: volts to 0 before the banks are switched, then every
            // bank off, whichever were on, and the frequency back to 50 for the next pass.
            SetKivVolts(0);
            for (int k = 0; k < ZadLoadBanks::kBanks; ++k)
                loadCapacitor(k, false);
            SetKivFreq(50);
        }
    }
}
