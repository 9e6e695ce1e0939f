// What the steps reach (the controller engine, the instruments, the model's
// record), the step plans and the dispatch of a step to its procedure.
#include "ZadEngine.h"

#include "ControllerEngine.h"
#include "KivError.h"
#include "Identity.h"
#include "NumberText.h"

#include <array>
#include <utility>

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

// Throws when there is no controller, so callers can use the reference without a test.
// ClearInstrumentErrors asks mConsole directly instead, because it has to work without a
// controller too.
ControllerEngine& ZadEngine::Kiv()
{
    ControllerEngine* kiv = mConsole.mFrmKiv();
    if (!kiv)
        throw KivError(KivErr::BadData, QStringLiteral("KIV"), QStringLiteral("The ZAD window holds no controller."));
    return *kiv;
}

// mWiring.load may be null. A step that needs the load comes through here and stops with an error
// that names it.
ZadLoad& ZadEngine::Load()
{
    if (!mWiring.load)
        throw KivError(KivErr::BadData, QStringLiteral("Load"), QStringLiteral("The ZAD window holds no load."));
    return *mWiring.load;
}

// For steps that cannot go on without the oscillator. RunStep tests the pointer itself, since
// there a missing oscillator is no error.
ZadOscillator& ZadEngine::KivOsc()
{
    if (!mWiring.oscillator)
        throw KivError(KivErr::BadData, QStringLiteral("KIV Oscillator"),
                       QStringLiteral("The ZAD window holds no oscillator."));
    return *mWiring.oscillator;
}

// The record is asked on every call and nothing is kept here, so a caller that reads a field
// repeatedly, as shortCircuitWait does with its limit, gets the record's present value each time.
QString ZadEngine::ModelText(const QString& field) const
{
    if (!mWiring.model)
        throw KivError(KivErr::BadData, QStringLiteral("Models"), QStringLiteral("No model is selected."));
    return mWiring.model->text(field);
}

// The same record as ModelText, read as a number for limits and arithmetic. Plans that show a
// field as it is stored use ModelText.
float ZadEngine::ModelNumber(const QString& field) const
{
    if (!mWiring.model)
        throw KivError(KivErr::BadData, QStringLiteral("Models"), QStringLiteral("No model is selected."));
    return mWiring.model->number(field);
}

// ---------------------------------------------------------------------------
// One step

void ZadEngine::ClearInstrumentErrors()
{
    // Each instrument's text, then the instrument's own error state.
    ControllerEngine* kiv = mConsole.mFrmKiv();
    // The console's text is cleared even when no controller is held; only the engine's own text
    // depends on one.
    mConsole.clearInstrumentError(ZadInstrumentKind::Kiv);
    if (kiv)
        kiv->errors().text.clear();
    // Null pointers are kept in the table on purpose: the console's text for that instrument is
    // still cleared, and only the call on the instrument is left out.
    const std::pair<ZadInstrumentKind, ZadInstrument*> others[] = {{ZadInstrumentKind::Daq, mWiring.digitizer},
                                                                   {ZadInstrumentKind::Hp, mWiring.multimeter},
                                                                   {ZadInstrumentKind::KivOsc, mWiring.oscillator},
                                                                   {ZadInstrumentKind::Load, mWiring.load}};
    for (const auto& [kind, instrument] : others) {
        mConsole.clearInstrumentError(kind);
        if (instrument)
            instrument->ClearError();
    }
    // These three describe the last failed operation. They are emptied together, so that an error
    // in the new step is not reported with the source or caption of an earlier one.
    mErrSource.clear();
    mErrCaption.clear();
    mErrorStr.clear();
}

namespace {
// The procedure of step n, which is row n of the step grid.
void dispatchStep(ZadEngine& engine, short step)
{
    // Steps count from 1, so index 0 is an empty place that keeps index and step number equal.
    // Some steps share a procedure and differ by its argument: 2 and 16 both run StepCalibration,
    // with true and false, and 10 to 12 run StepRegulation with 1 to 3. A new step needs its entry
    // here, its plan in StepPlan and a wider range check in RunStep.
    static const std::array<void (*)(ZadEngine&), 17> procedures = {
        nullptr,
        [](ZadEngine& e) { e.StepConfigure(); },
        [](ZadEngine& e) { e.StepCalibration(true); },
        [](ZadEngine& e) { e.StepDcOffset(); },
        [](ZadEngine& e) { e.StepIsolation(); },
        [](ZadEngine& e) { e.StepPhaseFrequency(); },
        [](ZadEngine& e) { e.StepKivWaveform(); },
        [](ZadEngine& e) { e.StepAuxAmInput(); },
        [](ZadEngine& e) { e.StepAmplifierOutput(); },
        [](ZadEngine& e) { e.StepCurrentLimit(); },
        [](ZadEngine& e) { e.StepRegulation(1); },
        [](ZadEngine& e) { e.StepRegulation(2); },
        [](ZadEngine& e) { e.StepRegulation(3); },
        [](ZadEngine& e) { e.StepShortCircuit(); },
        [](ZadEngine& e) { e.StepProgZo(); },
        [](ZadEngine& e) { e.StepFactoryReset(); },
        [](ZadEngine& e) { e.StepCalibration(false); },
    };
    // There is no check at this point: step 0 would call a null pointer and step 17 would read
    // past the table. RunStep must have tested the number before.
    procedures[size_t(step)](engine);
}
} // namespace

// Runs the step in mTestStep from its title to its result. Nothing is caught here, so an exception
// from the setup, the plan or the procedure leaves before EndStep: the documents are then not
// saved by this call and no result is set by it. The caller has to deal with both.
void ZadEngine::RunStep()
{
    mStepStart = mClock.seconds();
    ClearInstrumentErrors();
    // EndStep judges the step by this count, so a count left from the step before would mark a
    // good step as out of tolerance.
    mOutOfTolCount = 0;
    SetTabStops(0, 2100, 3);
    WriteStepTitle(3);
    // An instrument that is missing or not connected is passed over without an error. A step that
    // really needs it finds out when it asks for it.
    if (mWiring.digitizer && mWiring.digitizer->mConnected())
        mWiring.digitizer->SetStandardSettings();
    if (mWiring.oscillator && mWiring.oscillator->mConnected()) {
        // Both relays are set to false before every step, so that a step does not depend on how an
        // earlier one left them.
        mWiring.oscillator->setRelay(0, false);
        mWiring.oscillator->setRelay(1, false);
    }
    mShowHpStatus = true;
    const short step = mTestStep;
    // Both lookups below use the number as an index, so this test has to stay ahead of them. It
    // accepts 1 to 16, the filled places of the procedure table.
    if (step < 1 || step > 16)
        throw KivError(9, QStringLiteral("RunStep"), QStringLiteral("Subscript out of range"));
    // A procedure set for the step takes the place of the table's plan and
    // procedure both.
    if (const StepProc& proc = mSteps[size_t(step)]) {
        proc(*this);
    } else {
        // The plan comes first, so it stands above the results in the documents. Where a plan
        // needs the model or the controller, a missing one throws here, before the procedure has
        // started.
        WriteText(StepPlan(step), 3);
        dispatchStep(*this, step);
    }
    EndStep();
}

// Saves both documents, then sets the step's result. A failed save throws before any result is
// set, so a step whose results did not reach the file is not marked as passed.
void ZadEngine::EndStep()
{
    // The data document goes first; if it cannot be saved, the report is not tried.
    for (ZadDocument* doc : {mWiring.data, mWiring.report}) {
        QString error;
        // Passing false makes this a checkpoint that does not wait for the disk. The error text is
        // filled only on failure and becomes the second line of the message.
        if (!doc->SaveFile(&error, false))
            throw KivError(KivErr::BadData, QStringLiteral("SaveFile"),
                           QStringLiteral("\"") + doc->mFileName() + QStringLiteral("\" could not be saved.") + kCrLf
                               + error);
    }
    // Cancel is tested before the tolerance count: a step cancelled after two values out of
    // tolerance ends as Cancelled, not as OutOfTol.
    if (mCancelRequest) {
        SetStepResult(short(ZadStepResult::Cancelled));
        SetTabStops(400, 2100, 3);
        WriteIcon(QStringLiteral("CANCEL_ICON"), 3);
        WriteText(QStringLiteral("Cancelled") + kCrLf, 3);
    } else if (mOutOfTolCount != 0) {
        SetStepResult(short(ZadStepResult::OutOfTol));
    } else {
        SetStepResult(short(ZadStepResult::Passed));
    }
}


// ---------------------------------------------------------------------------
// Step plans

namespace {

// A number of a plan in a format pattern, in the locale's form.
QString planNumber(double value, const char16_t* pattern)
{
    return KivText::formatLocale(value, pattern);
}

} // namespace

// Builds the plan as text and writes nothing itself; RunStep passes the result to WriteText. Fixed
// sentences are filled in with fields of the model's record and, for some steps, with the forms
// and model name the controller reports.
QString ZadEngine::StepPlan(short step)
{
    // Each line ends with CR LF; most plans end with an empty line.
    QStringList lines;
    // The helpers read only when they are called, so a plan made of fixed sentences alone, such as
    // step 3 or 8, needs neither a model nor a controller.
    auto field = [this](const char* name) { return ModelText(QLatin1String(name)); };
    auto forms = [this] { return Kiv().identity().mSupportedForms; };
    auto model = [this] { return Kiv().identity().mModel; };
    bool emptyLine = true;
    switch (step) {
    case 1:
        // Returns before the lines are joined, so step 1 adds no line break either.
        return QString();
    case 2:
        lines << QStringLiteral("Reset kFactors to factory default values. Set power source to ") + field("Cal Frequency")
                     + QStringLiteral(" Hz, no load")
              << QStringLiteral("Set sense to Internal and calibrate osc output voltage then calibrate and check "
                                "internal voltage sense")
              << QStringLiteral("Set sense to External then calibrate and check external voltage sense")
              << QStringLiteral("Set load to nominal then calibrate and check current sense")
              << QStringLiteral("With no load, check oscillator output voltage");
        // The family is looked up only when form 3 is supported. The note goes last, after the
        // working steps it applies to.
        if (forms().contains(u'3') && IsFamilyLarge(model()))
            lines << QStringLiteral("Note: Form 3 Phase A Vint/Vext kFactors overwrite Form 1 values");
        break;
    case 3:
        lines << QStringLiteral("Set power source output voltage to 0, no load")
              << QStringLiteral("Use low pass filter to measure DC output voltage of each phase ")
              << QStringLiteral("Take average of 4 measurements and check result");
        break;
    case 4:
        lines << QStringLiteral("Set power source output voltage to nominal, no load")
              << QStringLiteral("Check current flow from each output phase to chassis neutral");
        break;
    case 5:
        lines << QStringLiteral("Set power source output voltage to nominal, no load")
              << QStringLiteral("Check frequency of each output voltage phase over a range of frequencies")
              << QStringLiteral("At nominal output frequency, check phase angle of each output using waveform ")
                     + field("Phase Waveform Number");
        break;
    case 6:
        lines << QStringLiteral("Set power source output voltage to nominal and apply nominal load")
              << QStringLiteral("Read the metered waveforms measured by the power source")
              << QStringLiteral("Check the phase angle of the voltage and current waveforms for each phase using "
                                "waveform ")
                     + field("Phase Waveform Number")
              << QStringLiteral("Repeat for Internal and External sense");
        break;
    case 7: {
        const QString f = forms();
        // The factor is 2 when form 2 is supported without form 3, otherwise 1. It scales the
        // output voltages shown, not the signals to apply: with forms "12" and AUX Volts of 125,
        // the plan asks for 125 / 25 = 5.000 VRMS and expects 125 * 2 = 250.00 volts. With form 3
        // as well it would expect 125.00.
        const double factor = f.contains(u'2') && !f.contains(u'3') ? 2 : 1;
        const float aux = ModelNumber(QStringLiteral("AUX Volts"));
        const float auxLoad = ModelNumber(QStringLiteral("AUX Load Volts"));
        const float am = ModelNumber(QStringLiteral("AM Volts"));
        const float mod = ModelNumber(QStringLiteral("AM Modulation Volts"));
        // This voltage has no fixed number of decimals, so it does not go through planNumber. Its
        // point is exchanged here instead, to give the line the same decimal sign as the others.
        QString amText = KivText::singleText(float(am * factor));
        amText.replace(u'.', KivText::localeDecimalSign());
        lines << QStringLiteral("For AUX test, set power source output voltage to 0")
              << QStringLiteral("With no load, apply ") + planNumber(aux / 25.0, u"0.000")
                     + QStringLiteral(" VRMS external AUX signal and check power source output voltage (")
                     + planNumber(aux * factor, u"0.00") + QStringLiteral(" volts)")
              << QStringLiteral("With nominal load, apply ") + planNumber(auxLoad / 25.0, u"0.000")
                     + QStringLiteral(" VRMS external AUX signal and check power source output voltage (")
                     + planNumber(auxLoad * factor, u"0.00") + QStringLiteral(" volts) and distortion")
              << QStringLiteral("For AM test, set power source output to ") + amText
                     + QStringLiteral(" volts, no load, 150Hz")
              << QStringLiteral("Apply ") + planNumber(mod / 25.0, u"0.000")
                     + QStringLiteral(" volt 20Hz square wave external AM signal and check voltage modulation "
                                      "amplitude");
        break;
    }
    case 8:
        lines << QStringLiteral("Set power source output voltage to nominal")
              << QStringLiteral("Apply various resistive and capacitive loads")
              << QStringLiteral("Check power source output voltage distortion");
        break;
    case 9:
        lines << QStringLiteral("Set power source output voltage to nominal and apply nominal load")
              << QStringLiteral("Program power source current limit to ") + field("Program Current Limit")
                     + QStringLiteral(" amps");
        // Added between the other lines, not at the end, because the plan lists the work in order:
        // the adjustment stands after the limit is programmed and before the currents are checked.
        if (IsFamilyLarge(model()))
            lines << QStringLiteral("Calibrate current limit POT on Torva board.");
        lines << QStringLiteral("Check output current of each phase");
        break;
    case 10:
        // Steps 10 to 12 run the same procedure with different arguments, and their plans show
        // where they differ: this one names no sense setting, 11 uses external sense with CSC on,
        // and 12 takes the sense from the model's record.
        lines << QStringLiteral("Set power source output voltage to nominal")
              << QStringLiteral("Apply no load then nominal load")
              << QStringLiteral("Check output voltage regulation and distortion")
              << QStringLiteral("Repeat test at various frequencies");
        break;
    case 11:
        lines << QStringLiteral("Set power source output voltage to nominal")
              << QStringLiteral("Set power source voltage sense to external and turn CSC ON")
              << QStringLiteral("Check output voltage regulation")
              << QStringLiteral("Note: KIV metered voltages and programmed voltage used for regulation calculation.")
              << QStringLiteral("Repeat for no load and nominal load");
        break;
    case 12: {
        // Exactly 0 selects internal sense; any other number gives external.
        const QString sense = ModelNumber(QStringLiteral("Xfmr Test Sense")) == 0 ? QStringLiteral("internal")
                                                                                   : QStringLiteral("external");
        // The maximum is a constant, but it still goes through planNumber so that its decimal sign
        // follows the locale, as in 312.5 or 312,5.
        lines << QStringLiteral("Set power source output voltage to nominal based on XFMR ratio programmed in power "
                                "source (max ")
                     + planNumber(312.5, u"0.0") + QStringLiteral(" volts)")
              << QStringLiteral("Set power source voltage sense to ") + sense + QStringLiteral(" and turn CSC ON")
              << QStringLiteral("Check output voltage regulation and distortion")
              << QStringLiteral("Note: KIV metered voltages and programmed voltage used for regulation calculation.")
              << QStringLiteral("Repeat for no load and nominal load")
              << QStringLiteral("Repeat test at various frequencies");
        break;
    }
    case 13:
        // The time shown is the field that runShort checks against and shortCircuitWait reads, so
        // plan and test agree. It appears as the record's text, without a number format.
        lines << QStringLiteral("Set output voltage to nominal, no load")
              << QStringLiteral("Individually short power source phases (L-N and L-L)")
              << QStringLiteral("Measure time until power source shuts down (") + field("Shutdown Time")
                     + QStringLiteral(" sec max) and check result")
              << QStringLiteral("Capture short circuit current waveform and calculate RMS current");
        break;
    case 14:
        // The reduced range in the closing footnote belongs to both lines marked with (*), so the
        // mark has to stay on all three when the wording changes.
        lines << QStringLiteral("Turn ProgZo OFF and set output voltage to nominal")
              << QStringLiteral("Measure output voltage, no load to nominal load")
              << QStringLiteral("Calculate output impedance and update power source ProgZo kFactors")
              << QStringLiteral("Turn ProgZo ON at 0 ohms and measure output voltage, no load to full load")
              << QStringLiteral("Check zero output impedance")
              << QStringLiteral("Turn ProgZo ON at minimum ohms(*) and measure output voltage, no load to full load")
              << QStringLiteral("Check minimum output impedance")
              << QStringLiteral("Turn ProgZo ON at maximum ohms(*) and measure output voltage, no load to full load")
              << QStringLiteral("Check maximum output impedance")
              << QStringLiteral("Repeat for transformer coupling (if supported)")
              << QStringLiteral("(*) Actual ohms range tested may be reduced to limit output voltage change to ")
                     + field("ProgZo Max Delta Volts Pct") + QStringLiteral("% of nominal");
        break;
    case 15:
        lines << QStringLiteral("Save kFactors (and ProgZo Cal if supported)")
              << QStringLiteral("Reset all settings to factory defaults")
              << QStringLiteral("Restore kFactors (and ProgZo Cal if supported)")
              << QStringLiteral("Execute Program 1");
        // This plan ends right after its last line, without the empty line the others get.
        emptyLine = false;
        break;
    case 16:
        // The counterpart of step 2, whose procedure it shares: the same settings in the same
        // order, but the plan speaks of verifying and has no reset of kFactors.
        lines << QStringLiteral("Set power source to ") + field("Cal Frequency") + QStringLiteral(" Hz, no load")
              << QStringLiteral("Set sense to Internal then verify internal voltage sense")
              << QStringLiteral("Set sense to External then verify external voltage sense")
              << QStringLiteral("Set load to nominal then verify current sense")
              << QStringLiteral("With no load, verify oscillator output voltage");
        break;
    default:
        // RunStep has already refused such a number; this covers a direct call of StepPlan.
        throw KivError(9, QStringLiteral("StepPlan"), QStringLiteral("Subscript out of range"));
    }
    // join puts CR LF between the lines only, so one more is needed to end the last. The one added
    // below makes the empty line: lines A and B become A, CR LF, B, CR LF, CR LF.
    QString plan = lines.join(kCrLf) + kCrLf;
    if (emptyLine)
        plan += kCrLf;
    return plan;
}

void ZadDigitizer::SetStandardSettings()
{
    throw KivError(KivErr::BadData, QStringLiteral("Daq6133"),
                   QStringLiteral("The digitizer's standard settings cannot be set in this version of the program."));
}
