#pragma once

// The run control of a test sequence window: the run state, the run
// toolbar's keys and the range each chooses, the checks made before a run
// may begin, the report header of a fresh start, the controller program
// numbers chosen for the steps' programs, and the results of the steps with
// the report block each final result adds. It has no widgets: the window
// binds it through RunHost, and tests drive it with a clock of their own.

#include "StepReportLines.h"
#include "TestSequenceDocument.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QMap>
#include <functional>
#include <memory>
#include <optional>

class RichAppender;

// The report flags of a step: which parts of a finished step the report gets.
namespace ReportStep {
enum : int { Title = 1, Summary = 2, Comment = 4, ResultTitle = 8, ResultData = 16, All = 31 };
}

// A program the rest of a run still needs, and how many runs of
// consecutive steps use it.
struct ProgramUse {
    qint16 Crc = 0;
    int Count = 0;
    bool operator==(const ProgramUse&) const = default;
};

// The time and the message pump a run goes by; tests give their own.
class RunClock {
public:
    virtual ~RunClock() = default;
    // Seconds of a steady tick count (TimerSeconds).
    virtual double seconds() const = 0;
    // Seconds since an earlier seconds() value.
    virtual double elapsed(double since) const { return seconds() - since; }
    virtual QDateTime now() const = 0;
    // Lets the window system process what is waiting.
    virtual void pump() = 0;
    // Yields the processor for `ms` milliseconds.
    virtual void sleepMs(int ms) = 0;
    // The system's tick count, date and event loop.
    static RunClock& system();
};

// Which run buttons can be pressed.
struct RunButtons {
    bool start = false, resume = false, step = false, next = false, show = false;
    bool operator==(const RunButtons&) const = default;
};

// The figures of the running step: its elapsed and remaining time and its
// slide, and those of the whole run where they are known (unset: the
// display keeps what it shows).
struct RunFigures {
    QString stepElapsed;
    std::optional<QString> stepRemaining;
    int stepSlide = 0;
    std::optional<QString> totalElapsed, totalRemaining;
    std::optional<int> totalSlide;
    bool operator==(const RunFigures&) const = default;
};

// What the run asks of the test sequence window and the windows around it.
class RunHost {
public:
    virtual ~RunHost() = default;

    // ---- the step list ----
    // The first and last selected rows (a step's row is its index + 1);
    // (-1, -1) when none is selected.
    virtual std::pair<int, int> selectedRows() const = 0;
    // The current row (0 when none).
    virtual int currentRow() const = 0;
    // Makes a row current and brings it into view.
    virtual void setCurrentRow(int row) = 0;
    // Switches the list's redraw off and on around a batch of changes.
    virtual void setListRedraw(bool on) = 0;
    // Shows the stored result of a step in its row, and in the step panel
    // when the result tab shows that step.
    virtual void showStepResult(int step) = 0;
    // The key of the step's type picture and the texts of its description
    // and value cells, as the list shows them.
    virtual QString stepPictureKey(int step) const = 0;
    virtual QString descriptionCell(int step) const = 0;
    virtual QString valueCell(int step) const = 0;
    // A picture of the window's picture list by key (a null image when none).
    virtual QImage picture(const QString& key) const = 0;

    // ---- the Preferences panel ----
    // The limits table is marked invalid.
    virtual bool limitsMarked() const = 0;
    // Checks the Program List (its own message when it is not valid) and
    // gives the program table: "" for a number not listed, "?" for one listed.
    virtual bool checkProgramList(QStringList& table) = 0;
    virtual void selectPreferencesTab() = 0;
    // The template choice shows `name` again; whether its file is missing.
    virtual bool updateTemplate(const QString& name) = 0;

    // ---- the controller and the sequence browser ----
    // Each listed number takes the CRC (decimal text) of the program the
    // controller holds under it.
    virtual void getCrcList(QStringList& table) = 0;
    // STOP: the transient off, then the output off, through the session's
    // exchanges; the data log of its meter ended with a reason; the operator
    // prompt closed.
    virtual void transientOff() = 0;
    virtual void outputOff() = 0;
    virtual void stopDataLog(int reason) = 0;
    virtual void closePrompt() = 0;

    // ---- the report ----
    // The report's appender; none while no report window is bound.
    virtual RichAppender* report() = 0;
    virtual QString reportTemplate() const = 0;
    virtual bool setReportTemplate(const QString& name) = 0;
    virtual bool reportDirty() const = 0;
    virtual bool reportPromptSave() = 0;
    virtual void reportInit() = 0;
    virtual void showReport() = 0;
    // The rich-text blocks of the report header.
    virtual QString summarizePreferences() const = 0;
    virtual QString summarizeSourceInfo() const = 0;
    virtual QString summarizeComment(int step) const = 0;

    // ---- the window ----
    virtual void bringToFront() = 0;
    // The run's tick (the run loop) on or off.
    virtual void setRefreshEnabled(bool on) = 0;
    // Shows the run state: its text, the run buttons, and whether the
    // window's editing controls follow the Allow Edit box (false while a
    // step runs); `defaultCursor` puts the mouse pointer back.
    virtual void showRunState(const QString& text, const RunButtons& buttons, bool idle, bool defaultCursor) = 0;
    // The run ended (the window's Done event).
    virtual void done(int code, const QString& desc, const QDateTime& date) = 0;

    // ---- the run loop ----
    // Arms the step shot: the armed step runs on a shot at once (the step
    // timer), unless one is already pending.
    virtual void armStepShot() = 0;
    // The hourglass while steps run.
    virtual void setWaitCursor() = 0;
    // The step figures of the list's row `row` (the planned time of its step).
    virtual void updateStepStatus(int row) = 0;
    // Shows the figures of the running step, repainted at once.
    virtual void showRunFigures(const RunFigures& figures) = 0;
    // The window's Elapsed event: seconds of the run.
    virtual void elapsed(double t) = 0;
    // Clears the Studio's pending controller error.
    virtual void clearControllerError() = 0;
    // Seconds since the controller's transient key went on.
    virtual double transientElapsed() const = 0;
    // The operator prompt's transient time.
    virtual void promptProgress(double t) = 0;
};

class RunControl : public std::enable_shared_from_this<RunControl> {
public:
    RunControl(TestSequenceDocument& doc, RunHost& host, RunClock& clock = RunClock::system());

    // ---- the run toolbar ----
    // Acts on a key: START, RESUME, STEP, NEXT, SHOW, STOP or REPORT; other
    // keys do nothing, and so do the four that start a run while one is
    // requested or under way.
    void ToolbarRun(const QString& key);
    // The key of the last run button that started a run.
    QString runKey() const { return mRunKey; }

    // ---- entries from other windows ----
    // The Studio's controller error (any time, run or not).
    void RunError(int errCode, const QString& errDesc, const QDateTime& errDate);
    // The operator prompt's transient result: taken only while a step runs
    // and its transient was seen to start.
    void TransientResult(int errCode, const QString& errDesc);

    // ---- results ----
    void WriteStepResult(int step, int code, const QString& text, const QDateTime& date);
    // Clears the results of the steps in rows fromRow..toRow (row = step + 1).
    void ClearStepResults(int fromRow, int toRow);
    void ShowRunState(int state);
    // The run buttons for a state, a list of `rows` rows (header included)
    // and the current row.
    static RunButtons buttonsFor(int state, int rows, int currentRow);
    static QString stateText(int state, int currentStep);

    // ---- program numbers ----
    int FindProgramSlot(int step, int lastStep);
    void CollectProgramUses(int fromStep, int toStep);

    // ---- the run loop ----
    // The window's 100 ms tick: the close notice, then a requested run
    // starts, a running step is supervised, and a step that has ended is
    // recorded and the next one started (or the run ends).
    void tick();
    // The step shot (the step timer): executes the armed step once. Never
    // entered twice, although a step lets the window system run meanwhile.
    void stepShot();
    bool stepArmed() const { return mStepArmed; }
    // The window was asked to close during a run: the next tick tells the
    // operator so, and an armed step waits until then.
    void CloseRequested() { mStopTag = QStringLiteral("STOP"); }
    QString closeRequest() const { return mStopTag; }
    // The executor of the steps of one type (1-9, the Timer type excepted):
    // it runs the step and posts its outcome (a KivError it throws fails
    // the step with its description). A type without one fails its steps.
    using StepExecutor = std::function<void(RunControl& run, int step)>;
    void setStepExecutor(int type, StepExecutor executor) { mExecutors[type] = std::move(executor); }
    // Posts Done for the running step: result 4, no text, now.
    void postDone();
    // Posts Failed with `text`, now, the step 100 % done.
    void postFailed(const QString& text);
    // The caption of the operator prompt for the running step: mode 0 User
    // Prompt, 1 User Input, 2 Transient.
    QString RunCaption(int mode) const;

    // The window went away (also in the middle of a step's wait): the run
    // ends where it stands, and nothing more is asked of the window or its
    // sequence. Whether a run was under way. A run control its owner keeps
    // in a shared pointer outlives a step's wait that sees this.
    bool hostEnded();

    // ---- step waits ----
    // Seconds since the running step started (after 1 ms and a pump).
    double StepElapsedTime();
    // The running step's progress in seconds (then a pump).
    void RunStepProgress(double seconds);
    // Waits 1 ms, then pumps.
    void RunDoEvents();
    // The time and message pump the run goes by.
    RunClock& clock() { return mClock; }
    // The sequence the run goes through.
    TestSequenceDocument& document() { return mDoc; }

    // ---- run state ----
    int mFirstStep = 0;
    int mLastStep = -1;
    int mCurrentStep = -1;
    int mNextStep = 0;
    double mRunStartTime = 0;
    double mStepStartTime = 0;
    double mTimeBeforeStep = 0;
    double mStepProgress = 0;
    float mStepPercent = 0;
    int mProgressRising = 1;
    double mStepDuration = 0;
    double mTotalTime = 0;
    double mTransientMinTime = -1;
    double mTransientMaxTime = -1;
    bool mTransientStarted = false;
    int mErrCode = ResultCode::None;
    QDateTime mErrDate;
    QString mErrDesc;
    QStringList mProgramSlots;
    QList<ProgramUse> mProgramUses;
    qint64 mSessionID = 0;
    // The result buffer of the running step (rich text).
    QTextDocument RtfProgress;

private:
    bool checksPass(int first, int last);
    bool LoadReportTemplate(bool reinit);
    bool writeReportHeader();
    void appendStepReport(int step);
    void stop();
    void supervise();
    void advance();
    void endRun();
    void complete();
    void dispatch(int step);
    void timerStep();
    // A step's wait lets the window system run; it ends the step at once
    // when the window went away meanwhile.
    void pumpInStep();
    // RtfProgress back to a blank document (left as it is when nothing
    // was written to it since it was last made blank).
    void resetProgress();
    // The rich text of RtfProgress, written again only after it changed.
    const QString& progressRtf();
    // A picture of the window's picture list, fetched once per key.
    QImage picture(const QString& key);
    // Seconds of the steps up to `last` (-1: a step without time limit
    // among them), from the table made as the run begins.
    double timeThrough(int last) const;

    TestSequenceDocument& mDoc;
    RunHost& mHost;
    RunClock& mClock;
    QString mRunKey;
    // tmrRun: armed from a step's start until its shot ends; its tag.
    bool mStepArmed = false;
    bool mInShot = false;
    bool mInTick = false;
    bool mStopping = false;
    // STOP switched the output off since the running step started.
    bool mStopSwitchedOff = false;
    QString mStopTag;
    int mStepSlide = 0;
    QMap<int, StepExecutor> mExecutors;
    bool mHostGone = false;
    bool mRunUnderWay = false;
    QString mProgressRtf;
    bool mProgressRtfStale = true;
    bool mProgressBlank = false;
    QHash<QString, QImage> mPictures;
    // Seconds of the steps 0..i, for each step i, as the run began.
    QList<double> mTimesThrough;
};
