/*
 * Runs a test plan's steps one after another without ever waiting inside a call. command() fixes
 * the step range and marks the run as requested; tick() turns that into a running state and has
 * startNextStep() open the step's sequence and arm runTick(), which presses START. The end of a
 * step, whether from sequenceDone() or endStepWith(), is stored in mDoneCode, mDoneText and
 * mDoneDate, and a later tick() records it and moves on. mArmed holds tick() back from the opening
 * of a step to its end; mWaiting covers the part after START was pressed.
 */
#include "TestPlanRun.h"

#include "Durations.h"
#include "RichText.h"
#include "StepReportLines.h"
#include "TestPlanDocument.h"
#include "Timing.h"

#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace TestPlanState {

// Step indexes count from 0, so currentStep 0 reads "Running Step 1...". Requested has no case and
// gives the empty text.
QString caption(int state, int currentStep)
{
    switch (state) {
    case Idle: return QStringLiteral("Idle");
    case Running: return QStringLiteral("Running Step %1...").arg(currentStep + 1);
    case Stopped: return QStringLiteral("Stopped");
    case Done: return QStringLiteral("Done");
    case Failed: return QStringLiteral("Failed");
    case Skipped: return QStringLiteral("Skipped");
    default: return QString();
    }
}

} // namespace TestPlanState

double PlanRunHost::seconds() const
{
    return TimerSeconds();
}

QDateTime PlanRunHost::now() const
{
    return QDateTime::currentDateTime();
}

namespace {

bool startsRun(const QString& key)
{
    return key == QLatin1String("START") || key == QLatin1String("RESUME") || key == QLatin1String("STEP")
           || key == QLatin1String("NEXT");
}

QString duration(double seconds)
{
    return FormatDuration(seconds, false);
}

// A slide's value for a share of 0..100 and more: the nearest whole value, at most 100.
int slideValue(double percent)
{
    // Written as a negation so that a value that is not a number also ends here, before the
    // conversion to int.
    if (!(percent < 100))
        return 100;
    return std::max(0, int(std::nearbyint(percent)));
}

} // namespace

// Both objects are held by reference and must outlive the run.
TestPlanRun::TestPlanRun(TestPlanDocument& doc, PlanRunHost& host) : mDoc(doc), mHost(host) {}

QString TestPlanRun::resultRtf(const QString& line)
{
    QTextDocument scratch;
    SetDocumentRtf(&scratch, BlankRtf());
    QTextCursor c(&scratch);
    c.movePosition(QTextCursor::End);
    c.insertText(line);
    return DocumentRtf(scratch);
}

// ---------------------------------------------------------------- commands

void TestPlanRun::command(const QString& key)
{
    if (key == QLatin1String("STOP")) {
        stop();
        return;
    }
    if (key == QLatin1String("SHOW")) {
        mHost.setCurrentRow(mCurrentStep + 1);
        return;
    }
    if (key == QLatin1String("REPORT")) {
        mHost.showReport();
        return;
    }
    // The buttons that start a run are off during one; the keys are checked
    // here too, so no second run begins over the first.
    if (!startsRun(key) || TestPlanState::running(mDoc.mRunState))
        return;

    const int count = int(mDoc.mSteps.size());
    const int rows = count + 1;
    auto [r1, r2] = mHost.selectedRows();
    // START takes the whole plan and needs no selection. For the others r1 is checked first,
    // because the clamp needs r1 <= count: with 5 steps, rows 3 to 9 become 3 to 5.
    if (key != QLatin1String("START")) {
        if (r1 < 1 || r1 > count)
            return; // no step selected
        r2 = std::clamp(r2, r1, count);
    }
    mRunKey = key;
    if (key == QLatin1String("START")) {
        if (count == 0)
            return;
        r1 = 1;
        r2 = rows - 1;
        mFirstStep = 0;
        mLastStep = count - 1;
        mHost.setCurrentRow(1);
        if (!mHost.loadReportTemplate(true))
            return;
        mHost.writePlanHeader();
    } else if (key == QLatin1String("RESUME")) {
        // Runs on to the plan's end, so the results to clear reach there too: with 5 steps and row
        // 3 selected, steps 2 to 4 run and rows 3 to 5 are cleared.
        mFirstStep = r1 - 1;
        mLastStep = count - 1;
        r2 = rows - 1;
    } else if (key == QLatin1String("STEP")) {
        mFirstStep = r1 - 1;
        mLastStep = r2 - 1;
    } else {
        mFirstStep = mLastStep = r1 - 1;
        r2 = r1;
    }
    if (mSequence)
        mSequence->setSessionId(qint64(std::llround(mHost.seconds() * 1000.0)));
    // The run state is still untouched here, so a refused report leaves no run requested.
    if (!mHost.loadReportTemplate(false))
        return;
    mHost.bringToFront();
    mHost.clearStepResults(r1, r2);
    mRunStart = mHost.seconds();
    mDoc.mRunState = TestPlanState::Requested;
    // One before the first step, because startNextStep() counts up before it opens a step.
    mCurrentStep = mFirstStep - 1;
}

void TestPlanRun::stop()
{
    // Read before the press, which may itself end the run and change the answer.
    const bool sequenceRuns = mSequence && mSequence->running();
    if (mSequence)
        mSequence->press(QStringLiteral("STOP"));
    if (sequenceRuns)
        return; // its Done ends the step
    if (mWaiting) {
        // The sequence window has no run that could end the wait.
        sequenceDone(TestPlanState::Stopped, QString(), mHost.now());
    } else if (mArmed) {
        // Opened, not yet started: it never starts.
        mArmed = false;
        // A run tick already on its way does nothing once mArmed is off, and the next tick()
        // records the stop.
        endStepWith(TestPlanState::Stopped, QString());
        // endStepWith() puts even an empty line through resultRtf(). Clearing it passes on the
        // same empty text as the branch above, which WriteStepResult() replaces with the blank
        // one.
        mDoneText.clear();
    } else if (mDoc.mRunState == TestPlanState::Requested) {
        // Requested, not yet begun: it never begins.
        mHost.showRunState(TestPlanState::Stopped);
    }
}

// ---------------------------------------------------------------- the ticks

void TestPlanRun::tick()
{
    // Opening a sequence may ask questions, and the timer can fire again while they are open; that
    // inner tick must not start a step.
    if (mInTick)
        return;
    const QScopedValueRollback inTick(mInTick, true);
    if (mDoc.mRunState == TestPlanState::Requested) {
        mDoc.mRunState = TestPlanState::Running;
        startNextStep();
        return;
    }
    if (mDoc.mRunState != TestPlanState::Running || mArmed)
        return;
    switch (mDoneCode) {
    case TestPlanState::Stopped:
    case TestPlanState::Failed:
        // Leaving the Running state ends the run, so the remaining steps are not started and later
        // ticks do not record this step again.
        mHost.showRunState(mDoneCode);
        WriteStepResult(mCurrentStep, mDoneCode, mDoneText, mDoneDate);
        break;
    case TestPlanState::Done:
    case TestPlanState::Skipped:
        // The result has to be written first, since startNextStep() clears mDoneText and moves
        // mCurrentStep.
        WriteStepResult(mCurrentStep, mDoneCode, mDoneText, mDoneDate);
        startNextStep();
        break;
    default:
        break;
    }
}

void TestPlanRun::startNextStep()
{
    mDoneText.clear();
    const int count = int(mDoc.mSteps.size());
    // The second test ends the run when the plan holds no further step. With 5 steps, NEXT on step
    // index 1 makes row 3 current; on index 4 the test 6 > 6 fails and the row stays.
    if (mCurrentStep >= mLastStep || mCurrentStep + 1 >= count) {
        // NEXT moves on to the row after its step first: the run's end then
        // stays shown.
        if (mRunKey == QLatin1String("NEXT") && count + 1 > mCurrentStep + 2)
            mHost.setCurrentRow(mCurrentStep + 2);
        mHost.showRunState(TestPlanState::Done);
        return;
    }
    // Summed before mCurrentStep moves on, so the step about to start is not the bound.
    mPriorTime = mDoc.SumStepTimes(0, mCurrentStep);
    ++mCurrentStep;
    mStepElapsed = 0;
    // Without this the previous step's Done would be recorded again for the new step.
    mDoneCode = 0;
    mStepSlide = 0;
    const int row = mCurrentStep + 1;
    mHost.setCurrentRow(row);
    mStepTime = mHost.showSelectionTimes(row, row);

    const TestPlanStepRecord& s = mDoc.mSteps[mCurrentStep];
    // A step that is switched off still goes through open(), with no path, and is skipped further
    // down.
    const QString file = s.Enable ? s.FilePath : QString();
    mHost.setWaitCursor();
    const int opened =
        mSequence ? mSequence->open(file, mDoc.mFileTitle, mCurrentStep + 1, mDoc.mInfo.ReportTemplate) : -1;
    // The plan may have been changed while the sequence window asked its
    // questions; the step is looked at again.
    if (opened != 0 || mCurrentStep >= mDoc.mSteps.size()) {
        // The run ends here without a result for the step.
        mHost.showRunState(TestPlanState::Idle);
        mHost.setDefaultCursor();
        return;
    }
    // Fetched anew, because a change to the list during open() may have moved the records the
    // earlier reference points to.
    const TestPlanStepRecord& step = mDoc.mSteps[mCurrentStep];
    if (!step.Enable) {
        // mArmed is not set on this path, so the next tick() records the skip and goes on; the
        // Failed below ends the run instead.
        endStepWith(TestPlanState::Skipped, QStringLiteral("Step checkbox is off."));
        return;
    }
    if (step.Invalid) {
        endStepWith(TestPlanState::Failed, QStringLiteral("Test Sequence contains invalid values."));
        return;
    }
    WriteStepResult(mCurrentStep, TestPlanState::Running, QString(), QDateTime());
    mHost.showRunState(TestPlanState::Running);
    mArmed = true;
    mWaiting = false;
    mBounceUp = true;
    mHost.armRunTick();
}

void TestPlanRun::endStepWith(int code, const QString& line)
{
    mDoneText = resultRtf(line);
    mDoneCode = code;
    mDoneDate = mHost.now();
}

void TestPlanRun::runTick()
{
    if (!mArmed || mWaiting || mInRunTick)
        return;
    const QScopedValueRollback inRunTick(mInRunTick, true);
    // Set before the press: a Done that arrives during it finds mWaiting on and is not overwritten
    // afterwards.
    mDoneCode = TestPlanState::Running;
    mWaiting = true;
    if (mSequence)
        mSequence->press(QStringLiteral("START"));
    // A START the sequence window turned down (its checks failed, or it is
    // gone) never ends in Done: the step ends as stopped.
    if (mWaiting && mDoneCode == TestPlanState::Running && !(mSequence && mSequence->running()))
        sequenceDone(TestPlanState::Stopped, QString(), mHost.now());
}

void TestPlanRun::sequenceDone(int code, const QString& text, const QDateTime& date)
{
    mDoneCode = code;
    mDoneText = text;
    mDoneDate = date;
    // A code of Running is stored but keeps the step waiting.
    if (mWaiting && code != TestPlanState::Running) {
        mWaiting = false;
        mArmed = false;
    }
}

void TestPlanRun::sequenceElapsed(double t)
{
    if (!mArmed)
        return;
    const double estimate = mStepTime;
    const double total = mDoc.mTotalTime;
    mStepElapsed = t;
    PlanRunFigures f;
    int slide = 0;
    // No division by a zero estimate: elapsed time and slide show 0, and the remaining time stays
    // as displayed.
    if (estimate == 0) {
        mStepElapsed = 0;
    } else if (estimate < 0) {
        // No end to estimate: the slide moves back and forth.
        if (mBounceUp) {
            slide = mStepSlide + 1;
            if (slide >= 100)
                mBounceUp = false;
        } else {
            slide = mStepSlide - 1;
            if (slide <= 0)
                mBounceUp = true;
        }
        slide = std::clamp(slide, 0, 100);
        f.stepRemaining = QStringLiteral("Infinite");
    } else {
        // With an estimate of 40 s, t = 10 gives slide 25 and 30 s left; t = 50 gives slide 100,
        // with the elapsed time held at 40 and 0 s left.
        const double percent = t * 100 / estimate;
        slide = slideValue(percent);
        if (!(percent < 100))
            mStepElapsed = estimate;
        f.stepRemaining = duration(estimate - mStepElapsed);
    }
    mStepSlide = slide;
    f.stepSlide = slide;
    f.stepElapsed = duration(mStepElapsed);
    if (mPriorTime >= 0)
        f.totalElapsed = duration(mPriorTime + mStepElapsed);
    // With 60 s before this step, 10 s in it and a total of 200, the rest is 130 s and the slide
    // 35. A negative total leaves the remaining time and total slide unset.
    if (total >= 0) {
        const double done = mPriorTime + mStepElapsed;
        f.totalElapsed = duration(done);
        f.totalRemaining = duration(total - done);
        f.totalSlide = total == 0 ? 0 : slideValue(done * 100 / total);
    }
    mHost.showFigures(f);
}

// ---------------------------------------------------------------- results

void TestPlanRun::WriteStepResult(int step, int code, const QString& text, const QDateTime& date)
{
    if (step < 0 || step >= mDoc.mSteps.size())
        return;
    StepResult& r = mDoc.mSteps[step].Result;
    r.Code = code;
    r.Title = ResultCode::title(code);
    r.IconKey = ResultCode::iconKey(code);
    r.Date = date;
    // A start at 4294960 s and a clock now at 5 s give -4294955, which the correction turns into
    // 12.295 s.
    double elapsed = mHost.seconds() - mRunStart;
    if (elapsed < 0)
        elapsed += 4294967.295; // the tick count wrapped
    r.Elapsed = double(float(elapsed));
    r.Rtf = text.isEmpty() ? BlankRtf() : text;
    mHost.showStepResult(step);
    if (code == ResultCode::Skipped || (code == ResultCode::Failed && mDoc.mSteps[step].Invalid))
        mHost.writeStepBlock(step, text);
}
