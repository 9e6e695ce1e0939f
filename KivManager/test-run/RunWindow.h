#pragma once

// The runs of a test sequence window: the run control bound to the window's
// run toolbar, step list, Preferences panel and report, and to the Studio's
// session engine and sequence browser.

#include "RunControl.h"
#include "RunPrompt.h"
#include "SequenceRun.h"
#include "OutputSequenceSteps.h"
#include "MeterSteps.h"
#include "ScriptRunObject.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class ControllerEngine;
class ExchangeWait;
class VisaSession;
class ScriptEngine;
class ScriptRunObject;
class frmTestSequence;
class frmKivMeter;

class RunWindow : public QObject, public SequenceRun, private RunHost, private ScriptWindow {
    Q_OBJECT
public:
    explicit RunWindow(frmTestSequence& window);
    // A run still under way ends with the window, and the output is
    // switched off.
    ~RunWindow() override;

    RunControl& control() { return mControl; }

    // SequenceRun
    void ToolbarRun(const QString& key) override { mControl.ToolbarRun(key); }
    void ShowRunState(int state) override { mControl.ShowRunState(state); }
    void RunError(int errCode, const QString& errDesc, const QDateTime& errDate) override
    {
        mControl.RunError(errCode, errDesc, errDate);
    }

    void CloseRequested() override;
    bool OpenStepProgram(int step) override { return mOutputSteps.OpenStepProgram(step); }
    void TransientStarted() override { mControl.mTransientStarted = true; }
    RunPrompt* shownPrompt() override { return mPrompt.get(); }
    OutputSequenceSteps& outputSteps() { return mOutputSteps; }

    // The operator prompt of the runs (made on first use; none while no
    // prompt kind is registered).
    RunPrompt* prompt() override;

    // The run tick (100 ms for the window's life).
    QTimer tmrRefresh;

private:
    // RunHost
    std::pair<int, int> selectedRows() const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    void setListRedraw(bool on) override;
    void showStepResult(int step) override;
    QString stepPictureKey(int step) const override;
    QString descriptionCell(int step) const override;
    QString valueCell(int step) const override;
    QImage picture(const QString& key) const override;
    bool limitsMarked() const override;
    bool checkProgramList(QStringList& table) override;
    void selectPreferencesTab() override;
    bool updateTemplate(const QString& name) override;
    void getCrcList(QStringList& table) override;
    void transientOff() override;
    void outputOff() override;
    void stopDataLog(int reason) override;
    void closePrompt() override;
    RichAppender* report() override;
    QString reportTemplate() const override;
    bool setReportTemplate(const QString& name) override;
    bool reportDirty() const override;
    bool reportPromptSave() override;
    void reportInit() override;
    void showReport() override;
    QString summarizePreferences() const override;
    QString summarizeSourceInfo() const override;
    QString summarizeComment(int step) const override;
    void bringToFront() override;
    void setRefreshEnabled(bool on) override;
    void showRunState(const QString& text, const RunButtons& buttons, bool idle, bool defaultCursor) override;
    void done(int code, const QString& desc, const QDateTime& date) override;
    void armStepShot() override;
    void setWaitCursor() override;
    void updateStepStatus(int row) override;
    void showRunFigures(const RunFigures& figures) override;
    void elapsed(double t) override;
    void clearControllerError() override;
    double transientElapsed() const override;
    void promptProgress(double t) override;

    // ScriptWindow
    Preferences preferences() const override;
    bool resultTabShown() const override;
    qint64 sessionId() const override;
    SequenceReport* sequenceReport() override;
    QString runControl(const QString& items) override;
    QString runVisa(const QString& items) override;
    void programDefine(int prog, const QString& field, const QString& value, const QString& readBack) override;
    bool runProgram(int prog) override;
    void runTransient() override;
    QTextDocument* scratchDocument() override;
    QString programNameCrc(int prog, QString& name) override;
    int executingProgram() override;
    QString sourceInfo() override;
    QString programDump(int prog) override;
    QString sourceSetup() override;
    QString sourceKFactors() override;
    QString sourceProgZoCal() override;
    QString events() override;
    void clearEvents() override;
    int maxWaveforms() override;
    bool waveformRow(int n, WaveformRow& row) override;
    bool meterText(int kind, bool refresh, bool readForm, const QStringList& selection, QString& data,
                   QDateTime& stamp) override;
    QList<float> meterPlot(int plot) override;
    // The Studio's session meter window, else KivError.
    frmKivMeter& sessionMeter() const;
    bool sendWaveform(int n, const QString& title, const QString& source, const QDateTime& date,
                      const QString& comments, const QList<float>& samples) override;
    // After a Script step: a fresh operator prompt with the window's status
    // bar, and the meter's chosen readings back.
    void renewAfterScript();
    // The Studio when it is connected to a source, else KivError.
    frmKivStudio& connectedStudio() const;

    ControllerEngine* engine() const;
    // The Studio's controller owes the reply to a query not read yet.
    bool controllerOwesAReply() const;
    // A VISA step on the window's own session: the wait shows on the
    // window with its Cancel key, STOP takes its click and ends the wait.
    void runVisaStep(RunControl& run, int step);
    // A User Prompt or User Input step, answered in the operator prompt.
    void runPromptStep(RunControl& run, int step, bool input);
    // A Script step, run in the window's script engine.
    void runScriptStep(RunControl& run, int step);
    // A Meter step on the Studio's session meter.
    void runMeterStep(RunControl& run, int step);

    QPointer<frmTestSequence> w;
    // The run control outlives the window while a step's wait it was in
    // unwinds.
    std::shared_ptr<RunControl> mControlOwner;
    RunControl& mControl;
    // The engine the run last used.
    mutable QPointer<ControllerEngine> mEngine;
    std::unique_ptr<RunPrompt> mPrompt;
    OutputSequenceSteps mOutputSteps;
    MeterSteps mMeterSteps;
    bool mShotPending = false;
    // Arms the step's shot; while another exchange waits it tries again
    // every kShotRetryMs.
    void fireStepShot(int delayMs);
    static constexpr int kShotRetryMs = 20;
    // The session of the VISA steps (it outlives the window while a step's
    // wait it was in unwinds), and the wait it shows.
    std::shared_ptr<VisaSession> visa;
    QPointer<ExchangeWait> mVisaWait;
    // What scripts see as TM (it outlives the window while a script it ran
    // unwinds).
    std::shared_ptr<ScriptRunObject> mRunObject;
    // What scripts see as FD.
    ScriptFileDialog dlgFile;
};

// From now on every test sequence window runs its sequences.
void RegisterTestRuns();
