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
    short mOutOfTolCount = 0;
    std::vector<ZadFailureEntry> mFailures;
    std::array<ZadStepResult, 17> mStepResults{};
    const QStringList mStepNames;
    const QString mCellIndent = QStringLiteral("      ");

    // ---- steps
    // A step procedure. Until a step's own procedure is set, the step
    // raises an error naming it and never reports a result it did not get.
    using StepProc = std::function<void(ZadEngine&)>;
    void setStep(int step, StepProc proc);

    // ---- run control
    void cmdStart_Click();
    void cmdCancel_Click() { mCancelRequest = true; }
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
    void ClearInstrumentErrors();

    // ---- status, waits and results
    void ShowStepStatus(const QString& text);
    void WaitSeconds(const QString& caption, float seconds);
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
    static float ReadingValue(const QString& caption, const QString& source);
    // A model field's text read as a number written with "." (the way the
    // models file stores them). Anything else (a blank, a second command
    // after ";") is refused with -123 naming the field; *wireText receives
    // the number as the instruments are sent it.
    static float FieldNumber(const QString& text, const QString& field, QString* wireText = nullptr);
    // numerator / denominator as a Single; a zero denominator or a result
    // that is no finite number raises -123 from source with the text what.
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
    bool saveBeforeRun(ZadDocument& doc, const QString& title, const QString& kind);
    void handleRunError(long number, const QString& source, const QString& description);
    void endRun(short firstRow, short lastRow);
    double elapsedSinceStep() const;
    QString limitText(float limit, float none) const;

    ZadWiring mWiring;
    ZadRunConsole& mConsole;
    ZadClock& mClock;
    std::array<StepProc, 17> mSteps;
    double mRunStart = 0;
    double mStepStart = 0;
    bool mRunning = false;
    QStringList mUnsavedShown; // documents whose failed save the user was told of in this run
};
