#include "RunControl.h"

#include "DialogService.h"
#include "Durations.h"
#include "RichAppender.h"
#include "RichText.h"
#include "KivError.h"
#include "RtfFormat.h"
#include "StepRows.h"
#include "Timing.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QThread>
#include <QScopedValueRollback>
#include <algorithm>
#include <tuple>

namespace {

const QString kRefusedTitle = QStringLiteral("Unable to Run Test Step(s)");
const QString kCrLf = QStringLiteral("\r\n");

bool startsRun(const QString& key)
{
    return key == QLatin1String("START") || key == QLatin1String("RESUME") || key == QLatin1String("STEP")
           || key == QLatin1String("NEXT");
}

bool ownsProgram(const TestStepRecord& s)
{
    return s.isType(TestStepType::SteadyState) || s.isType(TestStepType::Transient);
}

class SystemClock : public RunClock {
public:
    double seconds() const override { return TimerSeconds(); }
    double elapsed(double since) const override { return ElapsedSeconds(since); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void pump() override { QCoreApplication::processEvents(); }
    void sleepMs(int ms) override { QThread::msleep(ulong(ms)); }
};

// Thrown from a step's wait once the window has gone: it unwinds the step
// without returning into code that would use the window.
struct HostEnded {};

// The names of the step types, by type.
QString stepTypeName(int type)
{
    static const char* const names[] = {"Steady State", "Transient", "Timer",  "User Prompt", "Meter",
                                        "Control",      "VISA",      "User Input", "Script"};
    return type >= 1 && type <= 9 ? QString::fromLatin1(names[type - 1]) : QString();
}

// A slot entry that holds a program's CRC (a signed decimal number).
bool holdsCrc(const QString& entry, qint16* crc = nullptr)
{
    bool ok = false;
    const int v = entry.toInt(&ok);
    if (ok && crc)
        *crc = qint16(v);
    return ok;
}

} // namespace

RunClock& RunClock::system()
{
    static SystemClock clock;
    return clock;
}

RunControl::RunControl(TestSequenceDocument& doc, RunHost& host, RunClock& clock)
    : mDoc(doc), mHost(host), mClock(clock)
{
    // The program writes the result buffer and never undoes it: a history of
    // a long log would only grow with every line.
    RtfProgress.setUndoRedoEnabled(false);
    // Whatever writes into the result buffer (a step's executor, a script)
    // makes its rich text stale.
    QObject::connect(&RtfProgress, &QTextDocument::contentsChanged, &RtfProgress, [this] {
        mProgressRtfStale = true;
        mProgressBlank = false;
    });
    resetProgress();
}

void RunControl::resetProgress()
{
    if (mProgressBlank)
        return;
    SetDocumentRtf(&RtfProgress, BlankRtf());
    mProgressRtfStale = true;
    mProgressBlank = true;
}

const QString& RunControl::progressRtf()
{
    if (mProgressRtfStale) {
        mProgressRtf = DocumentRtf(RtfProgress);
        mProgressRtfStale = false;
    }
    return mProgressRtf;
}

QImage RunControl::picture(const QString& key)
{
    auto it = mPictures.constFind(key);
    if (it == mPictures.constEnd())
        it = mPictures.insert(key, mHost.picture(key));
    return *it;
}

double RunControl::timeThrough(int last) const
{
    if (last < 0 || mTimesThrough.isEmpty())
        return 0;
    return mTimesThrough[std::min<int>(last, int(mTimesThrough.size()) - 1)];
}

// ---------------------------------------------------------------- the toolbar

void RunControl::ToolbarRun(const QString& key)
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
    // A run already requested or under way is never started again (the
    // test plan presses START on its own).
    if (!startsRun(key) || mDoc.mRunState == 1 || mDoc.mRunState == 2)
        return;

    const int count = int(mDoc.mSteps.size());
    const int rows = count + 1;
    int r1 = 1, r2 = 1;
    if (key != QLatin1String("START")) {
        std::tie(r1, r2) = mHost.selectedRows();
        if (r1 < 1 || r1 > count)
            return; // no step selected
        r2 = std::clamp(r2, r1, count);
    }
    int first = 0, last = count - 1, clearFrom = 1, clearTo = rows - 1;
    if (key == QLatin1String("RESUME")) {
        first = r1 - 1;
        clearFrom = r1;
    } else if (key == QLatin1String("STEP")) {
        first = r1 - 1;
        last = r2 - 1;
        clearFrom = r1;
        clearTo = r2;
    } else if (key == QLatin1String("NEXT")) {
        first = last = r1 - 1;
        clearFrom = clearTo = r1;
    }

    // Every check comes before anything changes: a refused run leaves the
    // report, the steps and the run state as they were.
    if (!checksPass(first, last))
        return;
    if (key == QLatin1String("START")) {
        if (!writeReportHeader())
            return;
        if (count > 0)
            mHost.setCurrentRow(1);
    } else if (!LoadReportTemplate(false)) {
        return;
    }
    mRunKey = key;
    mFirstStep = first;
    mLastStep = last;
    mHost.bringToFront();
    for (TestStepRecord& s : mDoc.mSteps) {
        s.ReportFlags = ReportStep::All;
        s.ProgramSlot = 0;
    }
    for (int i = first; i <= last; ++i) {
        TestStepRecord& s = mDoc.mSteps[i];
        if (!s.Enable || !ownsProgram(s))
            continue;
        const int n = FindProgramSlot(i, last);
        s.ProgramSlot = qint16(n);
        if (n > 0 && n < mProgramSlots.size())
            mProgramSlots[n] = QString::number(s.ModCrc);
    }
    ClearStepResults(clearFrom, clearTo);
    mDoc.mRunState = 1;
    mRunUnderWay = true;
    mRunStartTime = mClock.seconds();
    mNextStep = mFirstStep;
    mCurrentStep = mFirstStep - 1;
}

bool RunControl::checksPass(int first, int last)
{
    bool programsChecked = false;
    for (int i = first; i <= last; ++i) {
        const TestStepRecord& s = mDoc.mSteps[i];
        if (!s.Enable)
            continue;
        if (s.Invalid && !s.isType(TestStepType::UserInput)) {
            MsgBox(QStringLiteral("One or more test steps contain invalid or unsupported values for your power "
                                  "source. The \"Value\" column in the table for these steps is highlighted in red."),
                   vbCritical, kRefusedTitle);
            return false;
        }
        if (programsChecked
            || !(ownsProgram(s) || s.isType(TestStepType::Script)))
            continue;
        programsChecked = true;
        if (mHost.limitsMarked()) {
            mHost.selectPreferencesTab();
            MsgBox(QStringLiteral("The limits table contains invalid values for your power source. These values "
                                  "are highlighted in red."),
                   vbCritical, kRefusedTitle);
            return false;
        }
        QStringList table;
        if (!mHost.checkProgramList(table))
            return false;
        mHost.getCrcList(table);
        mProgramSlots = table;
    }
    if (mHost.updateTemplate(mDoc.mInfo.ReportTemplate)) {
        mHost.selectPreferencesTab();
        MsgBox(QStringLiteral("The report template specified in the Preferences panel is missing or invalid."),
               vbCritical, kRefusedTitle);
        return false;
    }
    return true;
}

bool RunControl::LoadReportTemplate(bool reinit)
{
    const QString name = mDoc.mInfo.ReportTemplate;
    const bool marked = mHost.updateTemplate(name);
    if ((mHost.reportTemplate() != name && !name.isEmpty()) || marked) {
        if (!mHost.setReportTemplate(name)) {
            mHost.selectPreferencesTab();
            MsgBox(QStringLiteral("The report template specified in the Preferences panel is missing or invalid."),
                   vbCritical, kRefusedTitle);
            return false;
        }
        // The report asked to save its changes first and the user cancelled.
        return !mHost.reportDirty();
    }
    if (reinit) {
        if (!mHost.reportPromptSave())
            return false;
        mHost.reportInit();
    }
    return true;
}

bool RunControl::writeReportHeader()
{
    const bool inPlan = !mDoc.TestPlanName().isEmpty();
    if (!LoadReportTemplate(!inPlan))
        return false;
    RichAppender* report = mHost.report();
    if (!report)
        return true;
    const QString name = mDoc.mFileTitle;
    auto icon = [&](const char* key) {
        const QImage shown = picture(QString::fromLatin1(key));
        if (!shown.isNull())
            report->AppendIcon(shown);
    };
    report->setEnableRefresh(false);
    // The blocks below move the paragraph after them right: the steps'
    // lines start where the sequence's title did.
    const int base = report->LeftIndent();
    if (inPlan) {
        StepReportLines::appendPlanStep(*report, true, mDoc.TestPlanStep(), mDoc.TestPlanName(), name,
                                        [this](const QString& key) { return picture(key); });
    } else {
        icon("TEST_SEQ");
        report->AppendText(QStringLiteral(" Test Sequence [") + name + QStringLiteral("]") + kCrLf, 10, true);
    }
    report->AppendRTF(StepReportLines::headingRtf(QStringLiteral("Objective:")), 300);
    report->AppendRTF(mDoc.mInfo.Desc, 600);
    report->AppendRTF(mHost.summarizePreferences(), 300);
    report->AppendRTF(mHost.summarizeSourceInfo(), 300);
    report->setLeftIndent(base);
    report->AppendText(kCrLf, 8, false);
    report->setEnableRefresh(true);
    return true;
}

void RunControl::stop()
{
    // No tick of the run loop falls between these: it sees the stop code
    // only once everything is switched off. Nor does a prepared step start
    // while the switching lets the window system run.
    if (mHostGone)
        return;
    const auto keep = weak_from_this().lock();
    const QScopedValueRollback stopping(mStopping, true);
    mHost.setRefreshEnabled(false);
    mHost.transientOff();
    if (mHostGone)
        return;
    mHost.outputOff();
    if (mHostGone)
        return;
    mStopSwitchedOff = true;
    mHost.stopDataLog(5);
    mHost.closePrompt();
    mErrCode = ResultCode::Stop;
    mErrDesc.clear();
    mErrDate = mClock.now();
    // A step prepared but not yet executing never executes now.
    if (mStepArmed && !mInShot)
        mStepArmed = false;
    // A run requested but not yet begun never begins.
    if (mDoc.mRunState == 1) {
        ShowRunState(ResultCode::Stop);
        mHost.done(ResultCode::Stop, QString(), mErrDate);
    }
    mHost.setRefreshEnabled(true);
}

// ---------------------------------------------------------------- entries

void RunControl::RunError(int errCode, const QString& errDesc, const QDateTime& errDate)
{
    mErrCode = errCode;
    mErrDesc = errDesc;
    mErrDate = errDate;
}

void RunControl::TransientResult(int errCode, const QString& errDesc)
{
    if (mErrCode != ResultCode::Run || !mTransientStarted)
        return;
    mHost.transientOff();
    mErrCode = errCode;
    mErrDesc = errDesc;
    mErrDate = mClock.now();
}

// ---------------------------------------------------------------- results

void RunControl::WriteStepResult(int step, int code, const QString& text, const QDateTime& date)
{
    if (step < 0 || step >= mDoc.mSteps.size())
        return;
    StepResult& r = mDoc.mSteps[step].Result;
    r.Code = code;
    r.Title = ResultCode::title(code);
    r.IconKey = ResultCode::iconKey(code);
    r.Date = date;
    r.Elapsed = float(mClock.elapsed(mRunStartTime));

    QTextCursor c(&RtfProgress);
    c.movePosition(QTextCursor::End);
    if (!RtfProgress.toPlainText().isEmpty() && !text.isEmpty())
        c.insertBlock();
    if (text.isEmpty()) {
        // nothing to add
    } else if (code != ResultCode::Failed) {
        c.insertText(QString(text).replace(kCrLf, QStringLiteral("\n")));
    } else {
        QTextCharFormat red = c.charFormat();
        red.setForeground(QColor(255, 0, 0));
        red.setFontWeight(QFont::Bold);
        c.insertText(QStringLiteral("Error:"), red);
        red.setFontWeight(QFont::Normal);
        QTextBlockFormat tabs = c.blockFormat();
        QTextOption::Tab stop;
        stop.position = Rtf::twipsToPixels(300);
        tabs.setTabPositions({stop});
        c.setBlockFormat(tabs);
        QStringList lines = text.split(kCrLf);
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast(); // a text ended by CR LF has no further line
        for (const QString& line : lines) {
            c.insertBlock(tabs, red);
            c.insertText(QStringLiteral("\t") + line, red);
        }
        c.insertBlock(tabs, red);
    }
    r.Rtf = progressRtf();
    mHost.showStepResult(step);
    if (code != ResultCode::None && code != ResultCode::Run && mDoc.mSteps[step].ReportFlags != 0)
        appendStepReport(step);
}

void RunControl::appendStepReport(int step)
{
    RichAppender* report = mHost.report();
    if (!report)
        return;
    const TestStepRecord& s = mDoc.mSteps[step];
    const int flags = s.ReportFlags;
    const bool inPlan = !mDoc.TestPlanName().isEmpty();
    const QString prefix = inPlan ? mDoc.TestPlanStep() + QStringLiteral(".") : QString();
    const QString planPart = inPlan ? mDoc.TestPlanName() + QStringLiteral("] [") : QString();
    auto icon = [&](const QString& key) {
        const QImage shown = picture(key);
        if (!shown.isNull())
            report->AppendIcon(shown);
    };
    // The step's block is one edit of the report: the report lays itself
    // out once for it, not after each piece.
    QTextCursor edit(report->document());
    edit.beginEditBlock();
    report->setEnableRefresh(false);
    // Each block moves the paragraph after it right by its indent: the
    // next step's block starts where this one did.
    const int base = report->LeftIndent();
    if (flags & ReportStep::Title) {
        icon(s.Enable ? QStringLiteral("CHECKED") : QStringLiteral("UNCHECKED"));
        report->AppendText(QStringLiteral(" Step ") + prefix + QString::number(step + 1) + QStringLiteral(" - "), 10,
                           true);
        icon(mHost.stepPictureKey(step));
        report->AppendText(mHost.descriptionCell(step), 10, true);
        if (s.isType(TestStepType::Script))
            report->AppendText(QStringLiteral(" - ") + mHost.valueCell(step), 10, true);
        report->AppendText(QStringLiteral(" [") + planPart + mDoc.mFileTitle + QStringLiteral("]") + kCrLf, 10, true);
    }
    if (flags & ReportStep::Summary)
        report->AppendRTF(s.Summary, 300);
    if (flags & ReportStep::Comment)
        report->AppendRTF(mHost.summarizeComment(step), 300);
    if (flags & ReportStep::ResultTitle)
        StepReportLines::appendResult(*report, s.Result, [this](const QString& key) { return picture(key); });
    if (flags & ReportStep::ResultData)
        report->AppendRTF(progressRtf(), 300);
    report->setLeftIndent(base);
    edit.endEditBlock();
    report->setEnableRefresh(true);
}

void RunControl::ClearStepResults(int fromRow, int toRow)
{
    resetProgress();
    mHost.setListRedraw(false);
    for (int r = fromRow; r <= toRow; ++r)
        WriteStepResult(r - 1, ResultCode::None, QString(), QDateTime());
    mHost.setListRedraw(true);
}

QString RunControl::stateText(int state, int currentStep)
{
    switch (state) {
    case 0: return QStringLiteral("Idle");
    case 2: return QStringLiteral("Running Step %1...").arg(currentStep + 1);
    case 3: return QStringLiteral("Stopped");
    case 4: return QStringLiteral("Done");
    case 5: return QStringLiteral("Failed");
    case 6: return QStringLiteral("Skipped");
    default: return QString();
    }
}

RunButtons RunControl::buttonsFor(int state, int rows, int currentRow)
{
    RunButtons b;
    const bool running = state == 2;
    b.start = rows > 1 && !running;
    b.resume = b.step = b.next = currentRow > 0 && !running;
    b.show = running;
    return b;
}

void RunControl::ShowRunState(int state)
{
    mDoc.mRunState = state;
    mRunUnderWay = state == 1 || state == 2;
    const int rows = int(mDoc.mSteps.size()) + 1;
    mHost.showRunState(stateText(state, mCurrentStep), buttonsFor(state, rows, mHost.currentRow()), state != 2,
                       state == 3 || state == 4 || state == 5);
}

// ---------------------------------------------------------------- program numbers

int RunControl::FindProgramSlot(int step, int lastStep)
{
    const int top = std::min<int>(99, int(mProgramSlots.size()) - 1);
    const qint16 crc = mDoc.mSteps[step].ModCrc;
    qint16 held = 0;
    for (int n = 1; n <= top; ++n)
        if (holdsCrc(mProgramSlots[n], &held) && held == crc)
            return n;
    for (int n = 1; n <= top; ++n)
        if (mProgramSlots[n] == QLatin1String("?"))
            return n;
    CollectProgramUses(step, lastStep);
    for (int n = 1; n <= top; ++n) {
        if (mProgramSlots[n].isEmpty())
            continue;
        const bool needed = holdsCrc(mProgramSlots[n], &held)
                            && std::any_of(mProgramUses.begin(), mProgramUses.end(),
                                           [held](const ProgramUse& u) { return u.Crc == held; });
        if (!needed)
            return n;
    }
    for (int n = 1; n <= top; ++n)
        if (!mProgramSlots[n].isEmpty())
            return n;
    return 0; // no number listed (the Program List check refuses such a list)
}

void RunControl::CollectProgramUses(int fromStep, int toStep)
{
    mProgramUses.clear();
    QString previous;
    toStep = std::min<int>(toStep, int(mDoc.mSteps.size()) - 1);
    for (int s = fromStep; s <= toStep; ++s) {
        const TestStepRecord& step = mDoc.mSteps[s];
        if ((s != fromStep && !step.Enable) || !ownsProgram(step))
            continue;
        const QString text = QString::number(step.ModCrc);
        if (text == previous)
            continue;
        auto it = std::find_if(mProgramUses.begin(), mProgramUses.end(),
                               [&](const ProgramUse& u) { return u.Crc == step.ModCrc; });
        if (it == mProgramUses.end()) {
            mProgramUses.append(ProgramUse{step.ModCrc, 0});
            it = mProgramUses.end() - 1;
        }
        ++it->Count;
        previous = text;
    }
}

// ---------------------------------------------------------------- the run loop

void RunControl::tick()
{
    // A tick never runs inside another (the notice's box and the
    // controller's exchanges let the window system run).
    if (mInTick || mHostGone)
        return;
    const auto keep = weak_from_this().lock();
    const QScopedValueRollback inTick(mInTick, true);
    if (!mStopTag.isEmpty()) {
        MsgBox(QStringLiteral("Press the Stop icon in the Run toolbar to stop the test."), vbQuestion | vbOKOnly,
               QStringLiteral("Test in Progress"));
        if (mHostGone)
            return;
        mStopTag.clear();
        // The step held back meanwhile runs now.
        if (mStepArmed)
            mHost.armStepShot();
    }
    if (mDoc.mRunState == 1) {
        mDoc.mRunState = 2;
        // The planned seconds up to each step (the steps cannot be edited
        // while they run).
        mTimesThrough.clear();
        double through = 0;
        for (int i = 0; i < mDoc.mSteps.size(); ++i) {
            // 0 for a disabled step, -1 for one without time limit
            const double own = StepRows::SumStepTimes(mDoc.mSteps, i, i);
            through = through < 0 || own < 0 ? -1 : through + own;
            mTimesThrough.append(through);
        }
        advance();
        return;
    }
    if (mDoc.mRunState == 2)
        supervise();
}

void RunControl::supervise()
{
    const bool transient = mCurrentStep >= 0 && mCurrentStep < mDoc.mSteps.size()
                           && mDoc.mSteps[mCurrentStep].isType(TestStepType::Transient);
    const double d = mStepDuration;
    RunFigures f;
    int p = 0;
    if (d == 0) {
        p = std::min(int(std::max(mStepPercent, 0.0f)), 100);
        mStepProgress = 0;
    } else if (d < 0) {
        if (transient) {
            mStepProgress = mHost.transientElapsed();
            // The prompt of an endless transient without a time limit
            // shows its time too.
            if (mTransientStarted)
                mHost.promptProgress(mStepProgress);
        }
        // A step without time limit moves its slide back and forth.
        if (mProgressRising != 0) {
            p = mStepSlide + 1;
            if (p >= 100)
                mProgressRising = 0;
        } else {
            p = mStepSlide - 1;
            if (p <= 0)
                mProgressRising = -1;
        }
        f.stepRemaining = FormatDuration(-1, false);
    } else {
        if (transient && mTransientStarted) {
            mStepProgress = mHost.transientElapsed();
            mHost.promptProgress(mStepProgress);
        }
        double share = mStepProgress * 100.0 / d;
        if (share >= 100) {
            mStepProgress = d;
            share = 100;
        }
        p = int(share);
        f.stepRemaining = FormatDuration(d - mStepProgress, false);
    }
    mStepSlide = std::clamp(p, 0, 100);
    f.stepSlide = mStepSlide;
    f.stepElapsed = FormatDuration(mStepProgress, false);
    // Seconds of the run: of its planned time while every step before this
    // one has a time limit, else since it started.
    double t = mClock.elapsed(mRunStartTime);
    if (mTimeBeforeStep >= 0) {
        t = mStepProgress + mTimeBeforeStep;
        f.totalElapsed = FormatDuration(t, false);
    }
    if (mTotalTime >= 0 && mTimeBeforeStep >= 0) {
        f.totalRemaining = FormatDuration(mTotalTime - t, false);
        f.totalSlide = mTotalTime == 0 ? 0 : std::clamp(int(t * 100.0 / mTotalTime), 0, 100);
    }
    mHost.showRunFigures(f);
    mHost.elapsed(t);

    // The step's shot is armed or still executing.
    if (mStepArmed)
        return;
    switch (mErrCode) {
    case ResultCode::Done:
        WriteStepResult(mCurrentStep, ResultCode::Done, mErrDesc, mErrDate);
        advance();
        break;
    case ResultCode::Stop:
    case ResultCode::Failed: endRun(); break;
    default: break; // the outcome comes later (the prompt, the Studio, STOP)
    }
}

void RunControl::endRun()
{
    // The outcome as it stood when the step ended: a failure the output's
    // switching reports meanwhile does not turn a stop into a failure.
    const int code = mErrCode;
    const QString desc = mErrDesc;
    const QDateTime date = mErrDate;
    // A stop that came from elsewhere (the prompt's Stop, a script) switches
    // the output off here; STOP's own switching is not repeated, so a silent
    // controller costs one timeout.
    if (code == ResultCode::Stop && !mStopSwitchedOff)
        mHost.outputOff();
    if (mDoc.mRunState != 2)
        return; // ended meanwhile
    ShowRunState(code);
    WriteStepResult(mCurrentStep, code, desc, date);
    mHost.done(code, mDoc.mSteps.value(mCurrentStep).Result.Rtf, date);
}

void RunControl::advance()
{
    mHost.setWaitCursor();
    mHost.transientOff();
    if (mHostGone)
        return;
    const int count = int(mDoc.mSteps.size());
    for (;;) {
        resetProgress();
        mStepStartTime = mClock.seconds();
        if (mNextStep < 0 || mNextStep < mFirstStep || mNextStep > mLastStep || mNextStep >= count) {
            complete();
            return;
        }
        mTimeBeforeStep = timeThrough(mCurrentStep);
        mTotalTime = timeThrough(count - 1);
        mCurrentStep = mNextStep;
        ++mNextStep;
        mStepProgress = 0;
        mStepPercent = 0;
        mTransientStarted = false;
        mHost.clearControllerError();
        mErrCode = ResultCode::None;
        mErrDesc.clear();
        mStopSwitchedOff = false;
        ShowRunState(2);
        const bool enabled = mDoc.mSteps[mCurrentStep].Enable;
        if (enabled)
            WriteStepResult(mCurrentStep, ResultCode::Run, QString(), QDateTime());
        else
            WriteStepResult(mCurrentStep, ResultCode::Skipped, QStringLiteral("Step checkbox is off.\r\n"),
                            mClock.now());
        mHost.setCurrentRow(mCurrentStep + 1);
        mHost.updateStepStatus(mCurrentStep + 1);
        mStepDuration = StepRows::SumStepTimes(mDoc.mSteps, mCurrentStep, mCurrentStep);
        mStepArmed = enabled;
        if (enabled) {
            mProgressRising = 1;
            mHost.armStepShot();
            return;
        }
        // A disabled step is recorded as skipped and the next one follows
        // in the same tick.
    }
}

void RunControl::complete()
{
    ShowRunState(4);
    const int rows = int(mDoc.mSteps.size()) + 1;
    if (mRunKey == QLatin1String("NEXT") && mNextStep >= 0 && mNextStep <= rows - 2)
        mHost.setCurrentRow(mNextStep + 1);
    mHost.done(ResultCode::Done, QString(), mErrDate);
    mProgressRising = 1;
}

// ---------------------------------------------------------------- the step shot

void RunControl::stepShot()
{
    // Held back while a close request waits for its notice; never twice.
    if (!mStepArmed || mInShot || mStopping || !mStopTag.isEmpty())
        return;
    // A stop or a failure that came after the step was prepared ends it
    // unexecuted: nothing goes to the source after the operator's STOP.
    if (mErrCode == ResultCode::Stop || mErrCode == ResultCode::Failed) {
        mStepArmed = false;
        return;
    }
    const auto keep = weak_from_this().lock();
    const QScopedValueRollback inShot(mInShot, true);
    mErrCode = ResultCode::Run;
    // Whatever goes wrong fails the step with its text and ends the shot.
    try {
        dispatch(mCurrentStep);
    } catch (const HostEnded&) {
        // the window is gone: nothing more to record
    } catch (const KivError& e) {
        postFailed(e.description());
    } catch (const std::exception& e) {
        postFailed(QString::fromLocal8Bit(e.what()));
    }
    mStepArmed = false;
}

void RunControl::dispatch(int step)
{
    if (step < 0 || step >= mDoc.mSteps.size()) {
        postFailed(QStringLiteral("Step %1 is not in the sequence.").arg(step + 1));
        return;
    }
    const int type = mDoc.mSteps[step].Type;
    if (type == int(TestStepType::Timer)) {
        timerStep();
        return;
    }
    if (type < 1 || type > 9) {
        // A step no branch takes would keep the run waiting for ever.
        postFailed(QStringLiteral("Step %1 has an unknown step type (%2) and cannot run.").arg(step + 1).arg(type));
        return;
    }
    const auto executor = mExecutors.constFind(type);
    if (executor == mExecutors.constEnd() || !*executor) {
        postFailed(QStringLiteral("%1 steps cannot run in this version of the program yet.").arg(stepTypeName(type)));
        return;
    }
    (*executor)(*this, step);
}

void RunControl::timerStep()
{
    double t = 0;
    do {
        t = StepElapsedTime();
        RunStepProgress(t);
    } while (mStepDuration - t > 0 && mErrCode == ResultCode::Run);
    // A stop or a failure posted meanwhile stays as it is.
    if (mErrCode != ResultCode::Run)
        return;
    postDone();
    if (mStepDuration == 0)
        mStepPercent = 100;
}

void RunControl::postDone()
{
    mErrCode = ResultCode::Done;
    mErrDesc.clear();
    mErrDate = mClock.now();
}

void RunControl::postFailed(const QString& text)
{
    mErrCode = ResultCode::Failed;
    mErrDesc = text;
    mErrDate = mClock.now();
    mStepPercent = 100;
}

QString RunControl::RunCaption(int mode) const
{
    static const char* const titles[] = {"User Prompt", "User Input", "Transient"};
    const QString title = mode >= 0 && mode <= 2 ? QString::fromLatin1(titles[mode]) : QString();
    const QString plan = mDoc.TestPlanStep();
    bool numeric = false;
    const double planStep = plan.toDouble(&numeric);
    const QString prefix = numeric && planStep > 0 ? plan + QStringLiteral(".") : QString();
    QString caption = QStringLiteral("Step ") + prefix + QString::number(mCurrentStep + 1) + QStringLiteral(" - ") + title;
    if (!mDoc.TestPlanName().isEmpty())
        caption += QStringLiteral(" [") + mDoc.TestPlanName() + QStringLiteral("]");
    return caption + QStringLiteral(" [") + mDoc.mFileTitle + QStringLiteral("]");
}

// ---------------------------------------------------------------- step waits

double RunControl::StepElapsedTime()
{
    mClock.sleepMs(1);
    const double t = mClock.elapsed(mStepStartTime);
    pumpInStep();
    return t;
}

void RunControl::RunStepProgress(double seconds)
{
    mStepProgress = seconds;
    pumpInStep();
}

void RunControl::RunDoEvents()
{
    mClock.sleepMs(1);
    pumpInStep();
}

void RunControl::pumpInStep()
{
    mClock.pump();
    if (mHostGone)
        throw HostEnded{};
}

bool RunControl::hostEnded()
{
    // The window's sequence may be gone already: the run's own record says
    // whether a run was under way.
    const bool running = mRunUnderWay;
    mHostGone = true;
    mStepArmed = false;
    mErrCode = ResultCode::Stop;
    return running;
}
