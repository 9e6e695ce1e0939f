/*
 * Measures how far the output voltage moves between no load and nominal load and judges it, with
 * the distortion where a limit is named, against the model's limits. The step sets up frequency,
 * form, coupling and current, then calls the pass routine twice with one shared array of readings.
 * The pass routine sets the load, reads the meters, fills the array and writes the judgement, so
 * the no-load pass must come first. A row of the variant table decides which meter is judged and
 * how often.
 */
#include "ZadEngine.h"

#include "KivError.h"
#include "NumberText.h"
#include "ZadLoadBanks.h"

#include <algorithm>

// Steps 10 to 12: the output voltage from no load to nominal load, and its
// distortion. One procedure runs three variants, which differ only in what
// the table below says.

namespace {

const QString CrLf = QStringLiteral("\r\n");
// A variant uses the first entries up to its count, so 50 Hz is part of each one. The rising order
// matters, as the step ends at the first frequency above the controller's limit.
const float Frequencies[] = {50.0f, 400.0f, 1000.0f, 4000.0f};
constexpr float XfmrVoltsCeiling = 312.5f;
constexpr float CscSettleSeconds = 15.0f;

struct RegulationVariant {
    int frequencies;     // test frequencies from 50 Hz on
    bool csc;            // CSC on, external sense as the model asks, controller meter
    bool transformer;    // transformer coupling at the programmed ratio
    bool skipForm2;
    bool judgeEveryPass; // else only after the nominal-load pass
    const char* regField; // after "Form <n> "; %1 is the frequency
    const char* thdField; // empty: no distortion check
};

// The order is the variant number less one. The second row's limit name has no %1, so its single
// frequency does not appear in the field name.
const RegulationVariant Variants[] = {
    {4, false, false, false, false, "Direct %1Hz Reg", "Direct %1Hz Thd"},
    {1, true, false, true, true, "Ext Sense Reg", ""},
    {4, true, true, true, true, "Xfmr %1Hz Reg", "Xfmr %1Hz Thd"},
};

const RegulationVariant& variantOf(short variant)
{
    // Checked before the array is indexed, since 0 or 4 would read outside the table.
    if (variant < 1 || variant > 3)
        throw KivError(KivErr::BadData, QStringLiteral("StepRegulation"),
                       QStringLiteral("There is no regulation test %1.").arg(variant));
    return Variants[variant - 1];
}

QString frequencyText(float f)
{
    return QString::number(int(f));
}

// A per-form limit field: "Form <n> " and the variant's name at frequency f.
QString limitField(short form, const char* name, float f)
{
    QString field = QLatin1String(name);
    // For form 3 at 400 Hz, "Direct %1Hz Reg" becomes "Form 3 Direct 400Hz Reg".
    field.replace(QStringLiteral("%1"), frequencyText(f));
    return QStringLiteral("Form %1 ").arg(form) + field;
}

// "Xfmr Test Sense" 0 keeps the internal sense for the transformer test;
// any other value, an empty field included, asks for the external sense.
bool internalXfmrSense(const QString& fieldText)
{
    const auto value = KivText::parseInvariant(fieldText);
    return value && *value == 0;
}

} // namespace

void ZadEngine::StepRegulation(short variant)
{
    const RegulationVariant& v = variantOf(variant);
    KivInit();
    if (v.csc) {
        SetKivCsc(true);
        // Variant 2 always takes the external sense. Variant 3 takes it too unless the model's
        // field is 0, and regulationPass repeats the same test to set the load's sense to match.
        if (!(v.transformer && internalXfmrSense(ModelText(QStringLiteral("Xfmr Test Sense")))))
            SetKivSense(false);
        if (v.transformer)
            SetProgramXfmrRatio(0);
    }

    for (int fi = 0; fi < v.frequencies && !mCancelRequest; ++fi) {
        const float frequency = Frequencies[fi];
        // A limit below the frequency ends the whole step, not just this round: with 1000 Hz the
        // rounds at 50, 400 and 1000 run and 4000 stops it.
        if (ZadLoadBanks::controllerValue(kivNum(8), QStringLiteral("Freq Lim Max")) < frequency) {
            SetKivOutput(false);
            return;
        }
        SetKivFreq(frequency);
        for (short form = 1; form <= 3 && !mCancelRequest; ++form) {
            if (!kivSupportedForms().contains(QChar(u'0' + form)))
                continue;
            if (v.skipForm2 && form == 2)
                continue;
            SetKivOutput(false);
            const float voltSet = ModelNumber(QStringLiteral("Form %1 Volt Set").arg(form));
            float volts = voltSet;
            if (v.transformer) {
                // Load and voltage are taken down before the coupling is switched to the
                // transformer.
                LoadOff(form);
                SetKivVolts(0);
                SetKivCoupling(false);
                const float ratio = ZadLoadBanks::controllerValue(kivNum(11), QStringLiteral("Xfmr Ratio"));
                // One ceiling is enough because the transformer variant skips form 2. 120 V at
                // ratio 3 would be 360 V and is held at 312.5 V.
                volts = std::min(voltSet * ratio, XfmrVoltsCeiling);
            }
            SetKivFormVolts(form, volts);
            float amps = ModelNumber(QStringLiteral("Nominal Current"));
            ScaleFormCurrent(form, amps);
            if (v.transformer) {
                // Written as a negation so that a NaN is refused along with zero and negative
                // values; the division below depends on it.
                if (!(volts > 0))
                    throw KivError(KivErr::BadData, QStringLiteral("Xfmr Ratio"),
                                   QStringLiteral("The transformer output of form %1 would be %2 V: the load current "
                                                  "cannot be worked out.")
                                       .arg(form)
                                       .arg(KivText::singleText(volts)));
                // Keeps the load's power at its nominal value: 5 A at 120 V becomes 1.92 A at
                // 312.5 V.
                amps = amps * voltSet / volts;
            }
            ReportKivConfig();

            // Indexed by pass and then by phase from 1. It is new for each form and frequency, so
            // no reading carries over into the next judgement.
            std::array<std::array<float, 4>, 2> readings{};
            for (int pass = 0; pass <= 1 && !mCancelRequest; ++pass)
                regulationPass(variant, frequency, form, pass, volts, amps, readings);
            WriteText(CrLf, 3);
        }
    }
    SetKivOutput(false);
}

// Runs one load condition: pass 0 is without load, pass 1 at amps. Readings go into the caller's
// array, where the second pass finds the voltages of the first.
void ZadEngine::regulationPass(short variant, float frequency, short form, int pass, float volts, float amps,
                               std::array<std::array<float, 4>, 2>& readings)
{
    const RegulationVariant& v = variantOf(variant);
    const QString head = QStringLiteral("Form %1, ").arg(form) + frequencyText(frequency) + QStringLiteral(" Hz, ")
        + KivText::formatLocale(volts, u"0.00") + QStringLiteral(" Volts, ");
    SetTabStops(400, 800, 3);
    // With CSC each pass is judged by itself and gets its own heading. Otherwise one heading
    // before the first pass covers both, as there is a single judgement.
    if (v.csc)
        WriteSubTestHeading(head
                                + (pass == 0 ? QStringLiteral("No load")
                                             : QStringLiteral("Nominal load (") + KivText::formatLocale(amps, u"0.000")
                                                   + QStringLiteral(" Amps)"))
                                + CrLf,
                            3);
    else if (pass == 0)
        WriteSubTestHeading(head + QStringLiteral("No load to Nominal load (") + KivText::formatLocale(amps, u"0.000")
                                + QStringLiteral(" Amps)") + CrLf,
                            3);
    // The load is changed while the output is off, and the sense is set only after the output is
    // on again.
    SetKivOutput(false);
    SetLoad(form, pass == 0 ? 0.0f : amps, volts);
    SetKivOutput(true);
    if (v.csc) {
        const bool internal =
            v.transformer && internalXfmrSense(ModelText(QStringLiteral("Xfmr Test Sense")));
        loadSense(internal ? 1 : 0);
        ReportLoadConfig();
        // The wait has to come before both meters are read, otherwise they would show the output
        // while it is still settling.
        WaitSeconds(QStringLiteral("Stabilize CSC..."), CscSettleSeconds);
    } else {
        ReportLoadConfig();
    }

    ShowStepStatus(QStringLiteral("Form %1 Daq Meter").arg(form));
    loadStepDaq().setCboForm(form - 1);
    loadStepDaq().setTxt(0, kivNum(0));
    loadStepMeter().mnuMeterVoltsAmps_Click();
    loadStepMeter().RefreshVoltsAmps();
    CheckInstrumentErrors();
    ReportDaqResults(form);

    ZadKivMeter* kivMeter = mWiring.kivMeter;
    if (v.csc) {
        // Only the CSC variants read the controller's meter, so the direct variant runs without
        // one.
        if (!kivMeter)
            throw KivError(KivErr::BadData, QStringLiteral("KIV"), QStringLiteral("The controller's meter is not open."));
        SetTabStops(400, 800, 3);
        WriteText(QStringLiteral("Form %1 KIV Meter Results:").arg(form) + CrLf, 1);
        ShowStepStatus(QStringLiteral("Form %1 KIV Meter").arg(form));
        kivMeter->mnuMeterVoltsAmps_Click();
        kivMeter->RefreshVoltsAmps(true);
        CheckInstrumentErrors();
        SetTabStops(800, 2100, 3);
        WriteTable(*kivMeter, 1);
    }

    const int phases = ZadLoadBanks::judgedPhases(form);
    for (int p = 1; p <= phases; ++p) {
        const QString name = ZadLoadBanks::judgedPhaseName(form, p);
        if (v.csc) {
            // Here the array holds something else: element 0 is the controller meter's voltage in
            // this pass and element 1 the programmed voltage. The regulation is thus measured
            // against the set value, and the second pass overwrites the first.
            readings[0][size_t(p)] = ZadLoadBanks::readingValue(kivMeter->gridVI(1, p), name + QStringLiteral(" Volts"));
            readings[1][size_t(p)] = volts;
        } else {
            readings[size_t(pass)][size_t(p)] =
                ZadLoadBanks::readingValue(loadStepMeter().gridVI(1, p), name + QStringLiteral(" Volts"));
        }
    }
    // The direct variant has only its no-load voltages at this point and needs the loaded ones
    // before it can judge.
    if (!v.judgeEveryPass && pass == 0)
        return;

    WriteText(QStringLiteral("Regulation (%)\t"), 1);
    WriteResultsHeader();
    for (int p = 1; p <= phases; ++p) {
        const QString name = ZadLoadBanks::judgedPhaseName(form, p);
        const float regulation = ZadLoadBanks::regulationPercent(readings[0][size_t(p)], readings[1][size_t(p)],
                                                                 name + QStringLiteral(" Reg %"));
        WriteText(KivText::formatLocale(regulation, u"0.000") + QStringLiteral("\t"), 1);
        // The same limit serves both directions: 0.5 accepts a regulation from -0.5 to 0.5 %.
        const float regLimit = ModelNumber(limitField(form, v.regField, frequency));
        CheckLimit(name + QStringLiteral(" Reg %"), -regLimit, regulation, regLimit);
        if (*v.thdField) {
            const float thdLimit = ModelNumber(limitField(form, v.thdField, frequency));
            // The distortion comes from the digitizer's meter in each variant that checks it, even
            // where the voltages came from the controller's meter.
            const float thd =
                ZadLoadBanks::readingValue(loadStepMeter().gridVI(11, p), name + QStringLiteral(" THD %"));
            // The lower limit of -1e30 leaves only the upper one to decide.
            CheckLimit(name + QStringLiteral(" THD %"), -1e30f, thd, thdLimit);
        }
    }
    WriteText(CrLf, 1);
}
