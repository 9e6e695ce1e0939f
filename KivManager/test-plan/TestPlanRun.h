#pragma once

// The run of a test plan: the run commands, the run state, the plan's steps
// opened and run one after another in the test sequence window, each step's
// result and the figures of the running step. It has no widgets: the plan
// window binds it through PlanRunHost and PlanSequence, its 100 ms tick
// drives it, and the sequence window's Done and Elapsed reach it through
// sequenceDone and sequenceElapsed. Nothing waits inside it: a step's run
// goes on in the sequence window while the event loop turns.

#include <QDateTime>
#include <QString>
#include <optional>
#include <utility>

class TestPlanDocument;

// The run state of a plan; it uses the numbers of the result codes.
namespace TestPlanState {
enum : int { Idle = 0, Requested = 1, Running = 2, Stopped = 3, Done = 4, Failed = 5, Skipped = 6 };
// "Idle", "Running Step <n>..." (n = currentStep + 1), "Stopped", "Done",
// "Failed", "Skipped"; "" for any other state.
QString caption(int state, int currentStep);
// A run is requested or under way: the plan must not change meanwhile.
inline bool running(int state)
{
    return state == Requested || state == Running;
}
} // namespace TestPlanState

// The figures of the running step for the progress table; an unset text or
// slide stays as it is shown.
struct PlanRunFigures {
    QString stepElapsed;
    std::optional<QString> stepRemaining;
    int stepSlide = 0;
    std::optional<QString> totalElapsed, totalRemaining;
    std::optional<int> totalSlide;
    bool operator==(const PlanRunFigures&) const = default;
};

// The test sequence window as a plan run drives it.
class PlanSequence {
public:
    virtual ~PlanSequence() = default;
    // Opens `path` ("" for none) as step `planStep` (from 1) of the plan
    // `planName`, with the plan's report template; 0 when the window holds
    // the sequence and is ready to run it.
    virtual int open(const QString& path, const QString& planName, int planStep, const QString& reportTemplate) = 0;
    // Presses its "START" or "STOP".
    virtual void press(const QString& key) = 0;
    // A run is requested or under way in it.
    virtual bool running() const = 0;
    // The number every sequence of one plan run shares.
    virtual void setSessionId(qint64 id) = 0;
};

// What a plan run asks of the plan window.
class PlanRunHost {
public:
    virtual ~PlanRunHost() = default;

    // ---- the step grid ----
    // The first and last selected rows (a step's row is its index + 1);
    // (-1, -1) for none.
    virtual std::pair<int, int> selectedRows() const = 0;
    // Makes the row current and brings it into view.
    virtual void setCurrentRow(int row) = 0;
    // Shows the time table of rows first..last; the time of those rows.
    virtual double showSelectionTimes(int first, int last) = 0;
    // Clears the results of rows first..last.
    virtual void clearStepResults(int first, int last) = 0;
    // Shows the result a step holds now, in its row and its panel.
    virtual void showStepResult(int step) = 0;

    // ---- the report ----
    // Brings the report onto the plan's template (a fresh report when
    // `newReport`); false when the run may not write into it.
    virtual bool loadReportTemplate(bool newReport) = 0;
    virtual void writePlanHeader() = 0;
    // The report block of a step that did not run, with its result text.
    virtual void writeStepBlock(int step, const QString& text) = 0;
    virtual void showReport() = 0;

    // ---- the window ----
    // Shows the run state (it also stores it in the plan).
    virtual void showRunState(int state) = 0;
    virtual void bringToFront() = 0;
    // The hourglass over the window while a step is being opened and run.
    virtual void setWaitCursor() = 0;
    virtual void setDefaultCursor() = 0;
    // Calls runTick() once, soon.
    virtual void armRunTick() = 0;
    virtual void showFigures(const PlanRunFigures& figures) = 0;

    // ---- the clock ----
    // Seconds of the system's tick count (TimerSeconds).
    virtual double seconds() const;
    virtual QDateTime now() const;
};

class TestPlanRun {
public:
    TestPlanRun(TestPlanDocument& doc, PlanRunHost& host);

    // The sequence window the steps run in; none: every step fails to open.
    void setSequence(PlanSequence* sequence) { mSequence = sequence; }
    PlanSequence* sequence() const { return mSequence; }

    // A run button: "START", "RESUME", "STEP", "NEXT", "SHOW", "STOP" or
    // "REPORT"; other keys do nothing, and so do the four that start a run
    // while one is requested or under way.
    void command(const QString& key);
    // The key of the last run command that started a run.
    QString runKey() const { return mRunKey; }

    // The 100 ms tick: a requested run starts its first step; a step that
    // has ended is recorded, and the next one started or the run ended.
    // Never entered twice.
    void tick();
    // The run tick, armed when a step's sequence is opened: presses that
    // window's START. Never entered twice, and only once per step.
    void runTick();
    // A sequence of this plan runs (tmrRun is enabled): from the step's
    // start to the end of its sequence's run.
    bool stepRunning() const { return mArmed; }
    // The run of the sequence ended (the sequence window's Done).
    void sequenceDone(int code, const QString& text, const QDateTime& date);
    // Seconds the running sequence has run (the sequence window's Elapsed).
    void sequenceElapsed(double t);
    // STOP: the sequence window stops its run; when it has none, a step
    // waiting for it ends as stopped, and a run not yet begun never begins.
    void stop();

    // Stores a step's result: its title and picture by code, the date, the
    // seconds since the run started and the text (blank when empty); shows
    // it, and writes the report block of a skipped step or of one whose
    // sequence holds invalid values.
    void WriteStepResult(int step, int code, const QString& text, const QDateTime& date);

    // The rich text of a one-line result.
    static QString resultRtf(const QString& line);

    // ---- run fields ----
    int mFirstStep = 0;
    int mLastStep = 0;
    int mCurrentStep = 0;
    double mRunStart = 0;
    int mDoneCode = 0;
    QString mDoneText;
    QDateTime mDoneDate;
    double mPriorTime = 0;
    double mStepElapsed = 0;
    bool mBounceUp = false;
    // The running step's estimate (the selection's time) and slide.
    double mStepTime = 0;
    int mStepSlide = 0;

private:
    void startNextStep();
    // Ends the step at once with `code` (a step not to be run).
    void endStepWith(int code, const QString& line);

    TestPlanDocument& mDoc;
    PlanRunHost& mHost;
    PlanSequence* mSequence = nullptr;
    QString mRunKey;
    // tmrRun: enabled from a step's start until its sequence's run ended.
    bool mArmed = false;
    // The run tick pressed START and waits for Done.
    bool mWaiting = false;
    bool mInTick = false;
    bool mInRunTick = false;
};
