#pragma once

// Script steps: the step carries VBScript as rich text; its plain text runs
// in the window's script engine with the objects TM (the run), UI (the
// operator prompt) and, once there is one, FD. The script's ScriptMain sets
// the step's outcome through TM; a script error fails the step with the
// engine's text, line and column.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <exception>

class RunControl;
class ScriptEngine;
struct ScriptError;

// What a script sees as TM while its step runs: the outcome and progress
// of the running step, and the interface's constants.
class ScriptRunObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int RunErrCode READ runErrCode WRITE setRunErrCode)
    Q_PROPERTY(QDateTime RunErrDate READ runErrDate WRITE setRunErrDate)
    Q_PROPERTY(QString RunErrDesc READ runErrDesc WRITE setRunErrDesc)
    Q_PROPERTY(float RunStepPercent READ runStepPercent WRITE setRunStepPercent)
    Q_PROPERTY(int RunCodeRun READ codeRun CONSTANT)
    Q_PROPERTY(int RunCodeStop READ codeStop CONSTANT)
    Q_PROPERTY(int RunCodeDone READ codeDone CONSTANT)
    Q_PROPERTY(int RunCodeFailed READ codeFailed CONSTANT)
    Q_PROPERTY(int RunCodeSkipped READ codeSkipped CONSTANT)
    Q_PROPERTY(int ReportStepTitle READ flagTitle CONSTANT)
    Q_PROPERTY(int ReportStepSummary READ flagSummary CONSTANT)
    Q_PROPERTY(int ReportStepComment READ flagComment CONSTANT)
    Q_PROPERTY(int ReportStepResultTitle READ flagResultTitle CONSTANT)
    Q_PROPERTY(int ReportStepResultData READ flagResultData CONSTANT)
    Q_PROPERTY(int ReportStepAll READ flagAll CONSTANT)
    Q_PROPERTY(int ReportInputTextbox READ inputTextbox CONSTANT)
    Q_PROPERTY(int ReportInputCheckbox READ inputCheckbox CONSTANT)
    Q_PROPERTY(int ReportInputListbox READ inputListbox CONSTANT)
    Q_PROPERTY(QString VisaCommaChar READ visaCommaChar CONSTANT)
    Q_PROPERTY(QString KivWaveformNoDatabase READ noDatabase CONSTANT)
public:
    explicit ScriptRunObject(RunControl& run, QObject* parent = nullptr);

    // The running step's result back to "running", its text cleared.
    Q_INVOKABLE void RunErrClear();
    // Lets the window system run for a moment.
    Q_INVOKABLE void RunDoEvents();

    int runErrCode() const;
    void setRunErrCode(int code);
    QDateTime runErrDate() const;
    void setRunErrDate(const QDateTime& date);
    QString runErrDesc() const;
    void setRunErrDesc(const QString& text);
    float runStepPercent();
    void setRunStepPercent(float percent);

    static int codeRun() { return 2; }
    static int codeStop() { return 3; }
    static int codeDone() { return 4; }
    static int codeFailed() { return 5; }
    static int codeSkipped() { return 6; }
    static int flagTitle() { return 1; }
    static int flagSummary() { return 2; }
    static int flagComment() { return 4; }
    static int flagResultTitle() { return 8; }
    static int flagResultData() { return 16; }
    static int flagAll() { return 31; }
    static int inputTextbox() { return 0; }
    static int inputCheckbox() { return 1; }
    static int inputListbox() { return 2; }
    static QString visaCommaChar() { return QStringLiteral("\t"); }
    static QString noDatabase() { return QStringLiteral("VBScript - No Database"); }

    // What ended a wait of the script's from outside (the window went
    // away): the step's run rethrows it once the script has unwound.
    std::exception_ptr takeEnding();

private:
    // Lets the window system run; an end of the window stops the script.
    void pump();

    RunControl& mRun;
    std::exception_ptr mEnding;
};

namespace ScriptSteps {

// The engine's time-out for `code`: the value assigned to kTimeOut in
// seconds, as whole milliseconds with halves going to the even neighbour;
// 10000 when there is no numeric value.
int TimeoutMs(const QString& code);

// The failure text of a Script step: the engine's error with its number,
// the offending line's text, line and column; or, when the engine has no
// error of its own, the host's error with its number.
QString FailureText(const ScriptError& engine, const ScriptError& host);

// The objects a script reaches by name; a null one is left out.
struct Objects {
    ScriptRunObject* tm = nullptr;
    QObject* ui = nullptr;
    QObject* fd = nullptr;
};

// Runs the running step of `run`, whose rich text is `parameter`, in
// `engine`: the objects added, the time-out set, ScriptMain run; a failure
// fails the step. The engine is reset afterwards.
void RunScriptStep(RunControl& run, ScriptEngine& engine, const Objects& objects, const QString& parameter);

} // namespace ScriptSteps
