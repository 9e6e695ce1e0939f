#pragma once

// TM: what a script sees of the test sequence window while its step runs.
// The run state and progress of the running step, the operator dialogs,
// controller actions through the run's own step executors, the sequence's
// preferences, its steps, the report, and the interface's constants. Step
// numbers count from 1; a number outside the sequence raises error 9.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>

#include "ScriptObjects.h"

class RunControl;
class QTextDocument;
class RunPrompt;
class SequenceReport;
struct TestStepRecord;

// The window around a run as TM reaches it.
class ScriptWindow {
public:
    virtual ~ScriptWindow() = default;

    // What the Preferences panel shows.
    struct Preferences {
        bool allowEdit = true;
        bool hasPassword = false;
        // The part number, version, file path and last-update lines.
        QStringList fileLines;
        QString programList;
        // The template choice as shown ("*" marks a report not saved).
        QString templateCell;
        // Frequency min and max, voltage min and max.
        QStringList limits;
        bool lockSpan = false;
    };
    virtual Preferences preferences() const = 0;
    // The row of the step list the operator is on (0: none), and whether
    // the step panel shows the result tab.
    virtual int currentRow() const = 0;
    virtual bool resultTabShown() const = 0;
    // The tick count at the user's last start of a run.
    virtual qint64 sessionId() const = 0;
    // The operator prompt (none while no prompt kind is registered) and
    // the report window (none without a report).
    virtual RunPrompt* prompt() = 0;
    // The window's rich-text scratch document.
    virtual QTextDocument* scratchDocument() = 0;
    virtual SequenceReport* sequenceReport() = 0;
    // A Control step's items applied to the source: the source's reply.
    virtual QString runControl(const QString& items) = 0;
    // A VISA step's exchange: the reply read ("" when none was read).
    virtual QString runVisa(const QString& items) = 0;
    // One field of a controller program written and shown again; the
    // controller's error is raised (KivError -123).
    virtual void programDefine(int prog, const QString& field, const QString& value, const QString& readBack) = 0;
    // Executes the controller program stored under `prog`: false when
    // there is none (nothing is pressed).
    virtual bool runProgram(int prog) = 0;
    // Presses the source's transient key.
    virtual void runTransient() = 0;

    // ---- the power source, as the Studio's session shows it ----
    // The CRC text of the controller program (empty when none is stored)
    // and, in `name`, the sequence file linked to it.
    virtual QString programNameCrc(int prog, QString& name) = 0;
    virtual int executingProgram() = 0;
    // The plain texts of the session's Info view and of its dump of one
    // program.
    virtual QString sourceInfo() = 0;
    virtual QString programDump(int prog) = 0;
    // The session's setup, calibration factors and impedance calibration
    // (the direct and the transformer-coupled tables; "" for a source
    // without programmable impedance) as text, from what the session
    // holds: nothing is asked of the source.
    virtual QString sourceSetup() = 0;
    virtual QString sourceKFactors() = 0;
    virtual QString sourceProgZoCal() = 0;
    // The tags of the lit controller panels of the window's status bar, in
    // panel order, joined by ",".
    virtual QString events() = 0;
    // Acknowledges the controller's panels as the operator's clicks would.
    virtual void clearEvents() = 0;
    // The highest waveform number of the source.
    virtual int maxWaveforms() = 0;
    // Row n of the Studio's waveform library; false when it has none.
    struct WaveformRow {
        QString title, source, comments, crc, maxVrms;
        QDateTime date;
        float rmsFactor = 0, dcOffset = 0;
        QList<float> samples;
    };
    virtual bool waveformRow(int n, WaveformRow& row) = 0;
    // Sends waveform n (1024 samples in percent) to the source, unless the
    // Studio finds it too much for a phase voltage that uses it (false).
    // A controller error is raised (KivError -123).
    virtual bool sendWaveform(int n, const QString& title, const QString& source, const QDateTime& date,
                              const QString& comments, const QList<float>& samples) = 0;
    // The meter's readings of a kind as text (see TM.KivGetMeter), and the
    // time of the data it holds; false for harmonics on a meter without.
    virtual bool meterText(int kind, bool refresh, bool readForm, const QStringList& selection, QString& data,
                           QDateTime& stamp) = 0;
    // One of the meter's plot arrays.
    virtual QList<float> meterPlot(int plot) = 0;
};

class ScriptRunObject : public QObject {
    Q_OBJECT
    // ---- run state and progress ----
    Q_PROPERTY(int RunStep READ runStep)
    Q_PROPERTY(int RunNextStep READ runNextStep WRITE setRunNextStep)
    Q_PROPERTY(double StepElapsedTime READ stepElapsedTime)
    Q_PROPERTY(double RunStepProgress READ writeOnly WRITE setRunStepProgress)
    Q_PROPERTY(float RunStepPercent READ runStepPercent WRITE setRunStepPercent)
    Q_PROPERTY(QString RunSession READ runSession)
    Q_PROPERTY(int RunErrCode READ runErrCode WRITE setRunErrCode)
    Q_PROPERTY(QDateTime RunErrDate READ runErrDate WRITE setRunErrDate)
    Q_PROPERTY(QString RunErrDesc READ runErrDesc WRITE setRunErrDesc)
    Q_PROPERTY(int RunCodeRun READ codeRun CONSTANT)
    Q_PROPERTY(int RunCodeStop READ codeStop CONSTANT)
    Q_PROPERTY(int RunCodeDone READ codeDone CONSTANT)
    Q_PROPERTY(int RunCodeFailed READ codeFailed CONSTANT)
    Q_PROPERTY(int RunCodeSkipped READ codeSkipped CONSTANT)
    // ---- the sequence ----
    Q_PROPERTY(QString VisaCommaChar READ visaCommaChar CONSTANT)
    Q_PROPERTY(QString RunPreferences READ runPreferences)
    Q_PROPERTY(int StepCount READ stepCount)
    // ---- the report ----
    Q_PROPERTY(int ReportStepTitle READ flagTitle CONSTANT)
    Q_PROPERTY(int ReportStepSummary READ flagSummary CONSTANT)
    Q_PROPERTY(int ReportStepComment READ flagComment CONSTANT)
    Q_PROPERTY(int ReportStepResultTitle READ flagResultTitle CONSTANT)
    Q_PROPERTY(int ReportStepResultData READ flagResultData CONSTANT)
    Q_PROPERTY(int ReportStepAll READ flagAll CONSTANT)
    Q_PROPERTY(QString ReportRtfClear READ reportRtfClear CONSTANT)
    Q_PROPERTY(int ReportGraphWidth READ reportGraphWidth WRITE setReportGraphWidth)
    Q_PROPERTY(int ReportGraphHeight READ reportGraphHeight WRITE setReportGraphHeight)
    Q_PROPERTY(int ReportInputTextbox READ inputTextbox CONSTANT)
    Q_PROPERTY(int ReportInputCheckbox READ inputCheckbox CONSTANT)
    Q_PROPERTY(int ReportInputListbox READ inputListbox CONSTANT)
    Q_PROPERTY(QString KivWaveformNoDatabase READ noDatabase CONSTANT)
    // ---- the power source ----
    Q_PROPERTY(int KivGetExecutingProgram READ kivExecutingProgram)
    Q_PROPERTY(QString KivGetInfo READ kivInfo)
    Q_PROPERTY(QString KivGetSetup READ kivSetup)
    Q_PROPERTY(QString KivGetkFactors READ kivKFactors)
    Q_PROPERTY(QString KivGetProgZoCal READ kivProgZoCal)
    Q_PROPERTY(QString KivGetEvents READ kivEvents)
    // ---- rich-text boxes: the running step's result, and a scratch box ----
    Q_PROPERTY(QObject* RtfProgress READ rtfProgress)
    Q_PROPERTY(QObject* RtfTemp READ rtfTemp)
public:
    ScriptRunObject(::RunControl& run, ScriptWindow* window, QObject* parent = nullptr);

    // ---- run state and progress ----
    // The running step's result back to "running", its text cleared.
    Q_INVOKABLE void RunErrClear();
    // Lets the window system run for a moment.
    Q_INVOKABLE void RunDoEvents();

    // ---- operator dialogs ----
    // The operator prompt with a message (rich text); with `wait` it
    // returns once the operator has answered: 4 Pass, 5 Fail, 3 Stop.
    Q_INVOKABLE int RunUserPrompt(const QString& caption, const QString& message, bool wait);
    // The operator prompt with an input form; with `wait`, data receives
    // one "prompt,value" line per item (CR LF between them).
    Q_INVOKABLE int RunUserInput(const QString& caption, const QString& message, QVariant& data, bool wait);
    // The message box with the language's button codes and answers.
    Q_INVOKABLE int RunMsgBox(const QString& text, int buttons, const QString& title);
    // The input box: the text entered, "" on Cancel.
    Q_INVOKABLE QString RunInputBox(const QString& text, const QString& title);

    // ---- controller actions ----
    Q_INVOKABLE QString RunControl(const QString& items);
    Q_INVOKABLE QString RunVisa(const QString& items);
    Q_INVOKABLE bool RunProgramDefine(int program, const QString& field, const QString& value, const QString& readBack);
    Q_INVOKABLE bool RunProgram(int program);
    Q_INVOKABLE bool RunTransient();
    // ---- the power source ----
    // The sequence file linked to a controller program and the program's
    // CRC text; false when the number holds no program.
    Q_INVOKABLE bool KivGetProgramNameCRC(int program, QVariant& name, QVariant& crc);
    // The text dump of one controller program.
    Q_INVOKABLE QString KivGetProgram(int program);
    Q_INVOKABLE void KivClearEvents();
    // Sends waveform n (2 to the source's highest) of 1024 samples in
    // percent; false when the number or a sample is out of range or the
    // Studio refuses it for a phase voltage, and nothing is sent then.
    // The meter's readings as text: kind 0 volts and amps of the functions
    // and phases the selection selects (one digit per function and phase,
    // at 3 × function + phase; "" selects all), 1 to 4 the harmonics (volts
    // or amps, relative or absolute), 5 the captured waveforms. With
    // refresh the meter measures anew. stamp: the time of the data.
    Q_INVOKABLE bool KivGetMeter(int kind, bool refresh, QVariant& data, QVariant& stamp, bool readForm,
                                 const QString& selection);
    // One plot array of the meter (0 to 11).
    Q_INVOKABLE void KivGraphData(int plot, QVariant& data);
    // Row n (1 to the source's highest) of the waveform library; false, and
    // nothing filled, outside.
    Q_INVOKABLE bool KivGetWaveform(int waveform, QVariant& title, QVariant& source, QVariant& date,
                                    QVariant& comments, QVariant& crc, QVariant& maxVrms, QVariant& rmsFactor,
                                    QVariant& dcOffset, QVariant& samples);
    Q_INVOKABLE bool KivSetWaveform(int waveform, const QString& title, const QString& source, const QDateTime& date,
                                    const QString& comments, const QVariant& samples);

    // ---- script plug-ins ----
    // Loads the plug-in of that name (a bare name, with or without ".dll")
    // from the Plugins folder and adds it to the running script under the
    // name; every failure is an error (source "AddPlugin").
    Q_INVOKABLE bool LoadPlugin(const QString& name);

    // A number or a date as the format pattern writes it.
    Q_INVOKABLE QString FormatValue(const QVariant& value, const QString& format);

    // ---- steps ----
    Q_INVOKABLE bool StepEnabled(int step);
    Q_INVOKABLE int StepType(int step);
    Q_INVOKABLE QString stepDesc(int step);
    Q_INVOKABLE QString StepComment(int step);
    Q_INVOKABLE float StepSeconds(int step);
    Q_INVOKABLE bool StepInvalid(int step);
    Q_INVOKABLE QString StepSummary(int step);
    Q_INVOKABLE QString StepParameter(int step);
    Q_INVOKABLE int StepResultCode(int step);
    Q_INVOKABLE QDateTime StepResultDate(int step);
    Q_INVOKABLE float StepResultElapsed(int step);
    Q_INVOKABLE QString StepResultTitle(int step);
    Q_INVOKABLE QString StepResultRtf(int step);
    // The operator looks at this step's result.
    Q_INVOKABLE bool StepResultSelected(int step);
    Q_INVOKABLE int StepReportFlags(int step);
    Q_INVOKABLE void StepReportFlags(int step, int flags);

    // ---- the report ----
    Q_INVOKABLE void ReportGetInfo(QVariant& path, QVariant& dirty, QVariant& templateName);
    Q_INVOKABLE bool ReportSave(const QString& path);
    Q_INVOKABLE bool ReportGetTemplate(int index, QVariant& name);
    Q_INVOKABLE bool ReportSetTemplate(const QString& name);
    Q_INVOKABLE bool ReportGetFieldInfo(int index, QVariant& name, QVariant& isCheck);
    Q_INVOKABLE bool ReportGetField(const QString& name, QVariant& value, const QVariant& unused);
    Q_INVOKABLE bool ReportSetField(const QString& name, const QString& value, bool isCheck);

    int runStep() const;
    int runNextStep() const;
    void setRunNextStep(int step);
    double stepElapsedTime();
    double writeOnly() const;
    void setRunStepProgress(double seconds);
    float runStepPercent();
    void setRunStepPercent(float percent);
    QString runSession() const;
    int runErrCode() const;
    void setRunErrCode(int code);
    QDateTime runErrDate() const;
    void setRunErrDate(const QDateTime& date);
    QString runErrDesc() const;
    void setRunErrDesc(const QString& text);
    QString runPreferences() const;
    int stepCount() const;
    static QString reportRtfClear();
    int reportGraphWidth() const;
    void setReportGraphWidth(int pixels);
    int reportGraphHeight() const;
    void setReportGraphHeight(int pixels);
    int kivExecutingProgram() const;
    QString kivInfo() const;
    QString kivSetup() const;
    QString kivKFactors() const;
    // The direct and the transformer-coupled tables; "" for a source
    // without programmable impedance.
    QString kivProgZoCal() const;
    QString kivEvents() const;
    QObject* rtfProgress();
    QObject* rtfTemp();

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
    // The window went away: from now on every member that needs it fails.
    void detach();

private:
    // Lets the window system run; an end of the window stops the script.
    void pump();
    // Runs a wait of the run's; an end of the window stops the script.
    template <class F> auto guarded(F&& wait) -> decltype(wait());
    // Step n (from 1), or error 9.
    TestStepRecord& step(int n);
    ScriptWindow& window() const;
    RunPrompt& prompt() const;
    SequenceReport* report() const;
    // Shows the operator prompt and, with `wait`, waits for its answer.
    int userPrompt(const QString& caption, int mode, const QString& message, bool wait);

    ::RunControl& mRun;
    ScriptWindow* mWindow;
    std::exception_ptr mEnding;
    ScriptRichText mProgressText;
    ScriptRichText mTempText;
};
