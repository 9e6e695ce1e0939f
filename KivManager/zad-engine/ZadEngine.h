#pragma once

#include "ZadInterfaces.h"

#include <QRgb>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class QDir;
class QImage;

// Which documents a writer call goes to: 1 data, 2 report, 3 both; any
// other value writes nothing.
using DocumentTarget = short;

// One reading that fell outside its limits.
struct ZadFailureEntry {
    short TestStep = 0;
    short SubTestStep = 0;
    short Result = 0; // 1 too low, 2 too high
    QString Description;
    QString Minimum;
    QString Measured;
    QString Maximum;
};

// The ZAD test run: Start and the Run menu's Resume and Step, the step
// loop with its error handling, the status and results in the step grid,
// waits, the two result documents, limit checks and the test summary.
// It drives the ZAD window and the instruments through ZadWiring and holds
// no widget; everything runs on the window thread.
class ZadEngine {
public:
    explicit ZadEngine(ZadWiring wiring);

    // ---- run state (public as the console and the steps read them)
    short mTestStep = 0;
    short mSubTestStep = 0;
    short mLastStep = 16;
    QString mErrSource;
    QString mErrCaption;
    QString mErrorStr;
    bool mCancelRequest = false;
    bool mCancelEndedAWait = false;
    short mOutOfTolCount = 0;
    std::vector<ZadFailureEntry> mFailures;
    std::array<ZadStepResult, 17> mStepResults{};
    const QStringList mStepNames;
    const QString mCellIndent = QStringLiteral("      ");

    // ---- steps
    // A step procedure set here takes the place of the step's plan and
    // procedure in the dispatch table.
    using StepProc = std::function<void(ZadEngine&)>;
    void setStep(int step, StepProc proc);

    // ---- run control
    void cmdStart_Click();
    // endedAWait: the Cancel also ended a wait for an instrument's reply;
    // the failure that wait then raises ends the step Cancelled.
    void cmdCancel_Click(bool endedAWait = false)
    {
        mCancelRequest = true;
        mCancelEndedAWait = mCancelEndedAWait || endedAWait;
    }
    // Rows firstRow to lastRow; does nothing while a run is active.
    void RunTests(short firstRow, short lastRow);
    // The Run menu: Resume from the grid's current row, Step on it alone,
    // and Error (the last run error again).
    void Resume();
    void StepCurrentRow();
    void ShowLastError();
    bool running() const { return mRunning; }
    void tmrElapsed_Timer();
    void HighlightStepRow(short row);
    // "HH:MM:SS" of a time span in seconds, to the nearest second; whole
    // days are dropped.
    static QString FormatElapsed(double seconds);

    // Runs step mTestStep: title, procedure, saves, result.
    void RunStep();
    // The step's documents saved and its result: Cancelled when the
    // operator cancelled, else Out Of Tol or Passed.
    void EndStep();
    void ClearInstrumentErrors();

    // ---- status, waits and results
    void ShowStepStatus(const QString& text);
    // Shows caption and the wait's progress for `seconds` of the run's
    // clock. A cancellable wait ends early at a Cancel; one that is not runs
    // its whole time (the Cancel stays asked for).
    void WaitSeconds(const QString& caption, float seconds, bool cancellable = true);
    void SetStepResult(short code);

    // ---- result documents
    void WriteText(const QString& text, DocumentTarget target);
    void WriteBold(const QString& text, DocumentTarget target);
    void SetTextColor(QRgb colour, DocumentTarget target);
    void SetTabStops(int indent, int step, DocumentTarget target);
    void ApplyTabStops(int indent, const std::array<int, 7>& increments, DocumentTarget target);
    void WriteIcon(const QString& key, DocumentTarget target);
    // A graph's own picture, inserted as it is.
    void WriteGraph(const QImage& picture, DocumentTarget target);
    // Each visible row as its cell texts joined by TABs, ended by CR LF.
    void WriteTable(const ZadTable& grid, DocumentTarget target);
    void WriteStepTitle(DocumentTarget target);
    void WriteSubTestHeading(const QString& text, DocumentTarget target);
    void WriteYesNo(bool flag);
    void WriteOnOff(bool flag);

    // ---- limits and summary
    void CheckLimit(const QString& description, float minimum, float measured, float maximum);
    void WriteResultsHeader();
    void WriteTestSummary(short firstStep, short lastStep);

    // ---- step dispatch, controller and load actions, connect states,
    //      configuration reports
    // What the steps reach: the ZAD window, the controller engine of the
    // unit under test (fetched each time; -123 "KIV" when there is none),
    // the instruments and the selected model's record (-123 when none is
    // wired).
    ZadRunConsole& console() { return mConsole; }
    const ZadWiring& wiring() const { return mWiring; }
    ControllerEngine& Kiv();
    ZadLoad& Load();
    ZadOscillator& KivOsc();
    QString ModelText(const QString& field) const;
    float ModelNumber(const QString& field) const;

    // Set when the controller reports a shutdown (the console's handler);
    // cleared by ClearKivShutdown and by the steps that wait for one.
    bool mKivShutdown = false;
    // While true the multimeter's status messages show in the status label.
    bool mShowHpStatus = false;

    // The plan of a step, as written before its procedure runs.
    QString StepPlan(short step);

    // The step procedures. Each is defined with its step; until then a
    // stand-in raises the error naming the step.
    void StepConfigure();
    void StepCalibration(bool calibrate);
    void StepDcOffset();
    void StepIsolation();
    void StepPhaseFrequency();
    void StepKivWaveform();
    void StepAuxAmInput();
    void StepAmplifierOutput();
    void StepCurrentLimit();
    void StepRegulation(short variant);
    void StepShortCircuit();
    void StepProgZo();
    void StepFactoryReset();

    // Controller actions: each shows its status, operates the controller
    // engine and then checks the instruments' errors.
    void SetKivOutput(bool on);
    void SetKivCsc(bool on);
    void SetKivProgZo(bool on);
    void SetKivProgZoOhms(float ohms);
    void SetKivSense(bool internal);
    void SetKivRange(short range);
    void SetKivCoupling(bool direct);
    void SetKivVolts(float volts);
    void SetKivWaveform(short waveform);
    void SetKivFreq(float hertz);
    void SetKivFormVolts(short form, float volts);
    void SetProgramXfmrRatio(short program);
    void SetKivLockout(bool lock);
    void KivInit();
    // A command written straight to the controller; a failure is raised
    // again with "Last command = " and the command in front of its text.
    void KivWrite(const QString& command);
    void ClickKivStatusPanel(const QString& key);
    void ClearKivShutdown();
    // The current the whole source delivers in form 1 (current is set to
    // it too).
    float ScaleFormCurrent(short form, float& current);

    // Raises -123 with the instrument's name and text for the first
    // instrument that reported an error (digitizer, controller, multimeter,
    // load, oscillator).
    void CheckInstrumentErrors();
    // The run's side of an instrument's connect state (1 Disconnected,
    // 2 Disconnecting, 3 Connected, 4 Connecting): for the controller, the
    // steps it cannot run are marked Not Applicable on connect and checked
    // again on disconnect.
    void ShowConnectState(ZadInstrumentKind kind, short state);

    // Load actions.
    void SetLoad(short form, float amps, float volts);
    void LoadOff(short form);
    void SetLoadBanks(bool on);

    // Configuration blocks in the data document.
    void ReportKivConfig();
    void ReportLoadConfig();
    void ReportKivOscConfig();

    // ---- configure, measurement reports, kFactors, calibration
    // The calibration voltage last set for the form (the oscillator's
    // reference of the kFactor passes).
    float mCalVolts = 0;
    // The digitizer meter's table, its waveform capture and the controller
    // meter's waveform capture, into the data document. volts and amps are
    // check box values (1 include that kind of trace).
    void ReportDaqResults(short form);
    void ReportDaqWaveformCapture(const QString& heading, short form, short volts, short amps);
    void ReportKivWaveformCapture(const QString& heading, short form, short volts, short amps);
    // One kFactor sub-test (0 Vint, 3 Vext, 6 Amp, 9 Vosc) of one form: the
    // calculation pass (calibrate, not for 9), then the verification pass.
    void CalcKFactors(bool calibrate, short subTest, short form);
    void CalcKFactorsSmall(bool calibrate, short subTest, short form);
    void CalcKFactorsLarge(bool calibrate, short subTest, short form);
    // The operator trims the oscillator gain pots of the form's boards
    // while the digitizer's readings show, until OK.
    void AdjustOscillatorPots(short form);
    void runKFactorPasses(bool small, bool calibrate, short subTest, short form);
    // ---- multimeter, phase and capture steps (DC offset, isolation, phase
    //      and frequency, volt/amp waveform, AUX and AM input)
    // How a step names the one measurement of form 2: two phases "Phase A"
    // and "Phase B", or the line-to-line pair "Phase AB".
    enum class Form2Phases { AandB, LineToLine };
    // "Phase 1" for form 1, "Phase AB" for form 2 line-to-line, else
    // "Phase A", "Phase B", "Phase C" for phase 1 to 3.
    static QString PhaseName(int form, int phase, Form2Phases form2);
    // How many phases a step measures on a form.
    static int PhaseCount(int form, Form2Phases form2);
    // The column headings of a form's phases in the data document:
    // "Phase 1", or "Phase A", TAB, "Phase B"[, TAB, "Phase C"].
    static QString PhaseHeadings(int form);
    // Whether the controller's supported forms ("123", "13", ...) hold the
    // form's digit.
    static bool FormSupported(const QString& supportedForms, int form);
    // The highest supported form (3, else 2, else 1).
    static int HighestForm(const QString& supportedForms);
    // Runs body for forms 1 to 3 that the controller supports, leaving the
    // loop when Cancel was asked for before a form. skipForm2With3: form 2
    // is not run when form 3 is supported too.
    void ForEachForm(const QString& supportedForms, bool skipForm2With3, const std::function<void(int form)>& body);
    // The number a reading caption shows, read as the screen writes it
    // (the locale's decimal sign and group separators: "1,000.0" in
    // English, "0,05" in German). A caption that is no number raises a
    // conversion error naming its source.
    static double ReadingValue(const QString& caption, const QString& source);
    // A model field's text read as a number written with "." (the way the
    // models file stores them). Anything else (a blank, a second command
    // after ";") is refused with -123 naming the field; *wireText receives
    // the number as the instruments are sent it.
    static float FieldNumber(const QString& text, const QString& field, QString* wireText = nullptr);
    // numerator / denominator as a Single; a zero denominator, one that is
    // no finite number, or a result that is no finite number raises -123
    // from source with the text what.
    static float CheckedQuotient(float numerator, float denominator, const QString& source, const QString& what);
    // A Single as the screen writes it: up to seven significant digits in
    // the locale's decimal sign.
    static QString SingleShown(float value);
    // A Double the same way, with up to fifteen digits.
    static QString DoubleShown(double value);
    // The frequency points of the frequency check, in order, with the
    // models field of each point's tolerance.
    struct FrequencyPoint {
        float hertz;
        const char* toleranceField;
    };
    static const std::array<FrequencyPoint, 5>& FrequencyPoints();
    // The instruments of these steps; -123 naming the instrument when the
    // window holds none.
    ZadMultimeter& Hp();
    ZadDigitizer& Daq();
    ZadDigitizerMeter& DaqMeter();
    ZadKivMeter& KivMeter();
    ZadPhaseGraph& Graph();
    // The controller's supported forms, and the number in one of its entry
    // boxes num(i) (0 the program's frequency, 8 the upper frequency limit).
    QString SupportedForms();
    float KivNumber(int index);
    // A model field read as a whole number (a waveform number).
    short ModelInteger(const QString& field) const;
    // "Form <n> <base>": the models field of output form n.
    static QString FormField(int form, const QString& base);
    // One multimeter reading: the function (list index) chosen, one
    // measurement, the instruments' errors checked, and the number the
    // reading caption shows.
    double HpReading(int function);
    // The parts of the steps after their set-up: the DC offset samples of
    // a form (heading lines, filter wait, phases, graph), the isolation
    // currents of a form, the frequency points of a form, the digitizer's
    // phase angles of a form, and the controller meter's angle checks of a
    // form.
    void DcOffsetReadings(int form);
    void IsolationReadings(int form);
    void FrequencyReadings(int form);
    void DaqPhaseAngles(int form);
    void KivAngleChecks(int form);
    // One pass of the AUX and AM step: input 0 AUX, 1 AM; pass 0 or 1.
    // gain holds the AUX gains of pass 0 for pass 1.
    void AuxAmPass(int input, int pass, float modulationVolts, const QString& modulationText,
                   std::array<float, 4>& gain);

    // ---- file names (free of the window, for the tests)
    // Replaces each of \ / : * ? " < > | by "_"; true when one was found.
    static bool SanitizeFileName(QString& text);
    // The documents bound to fileTitle stay bound for a run of base: the
    // title without its extension is base itself or base, "_" and digits.
    static bool sameUnitFiles(const QString& fileTitle, const QString& base);
    // base with the first counter suffix ("", "_001", "_002", ...) for
    // which no file in folder is named base, suffix, "." and anything.
    static QString freeBaseName(const QDir& folder, const QString& base);
    // The folder of the result documents.
    static QString resultsFolder();

private:
    template <class F> void forEachDocument(DocumentTarget target, F&& f);
    // Lets the console process its events, the result documents brought
    // up to date first (a run writes them in batches).
    void pumpEvents();
    bool saveBeforeRun(ZadDocument& doc, const QString& title, const QString& kind);
    void handleRunError(long number, const QString& source, const QString& description);
    void endRun(short firstRow, short lastRow);
    double elapsedSinceStep() const;
    QString limitText(float limit, float none) const;
    // ---- load steps
    void currentLimitPotAdjustment(short form);
    void runShort(short form, bool lineLine, int phase);
    void shortCircuitWait(double& seconds);
    void outputOffAfterError();
    void regulationPass(short variant, float frequency, short form, int pass, float volts, float amps,
                        std::array<std::array<float, 4>, 2>& readings);
    void amplifierPowerFactorOne(short form);
    void amplifierReactivePasses(short form);
    void loadStepDelay(double seconds);
    short modelPercent(const QString& field) const;
    void amplifierDistortion(short form, const QString& multiplierField);
    // what the load steps read and set of the controller and the load panel
    // The digitizer and its meter; -123 "Daq6133" when the window holds none.
    ZadDigitizer& loadStepDaq();
    ZadDigitizerMeter& loadStepMeter();
    QString kivNum(int index);
    void setKivNum(int index, const QString& text);
    QString kivSupportedForms();
    void kivFastStatus();
    void kivOutputOff();
    QString loadOhms(int channel);
    void loadCapacitor(int bank, bool on);
    void loadNeutral(bool closed);
    void loadSense(int listIndex);

    ZadWiring mWiring;
    ZadRunConsole& mConsole;
    ZadClock& mClock;
    std::array<StepProc, 17> mSteps;
    double mRunStart = 0;
    double mStepStart = 0;
    bool mRunning = false;
    QStringList mUnsavedShown; // documents whose failed save the user was told of in this run
};
