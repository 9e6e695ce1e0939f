// The plan window's runs: the run toolbar, the run state and what shows it,
// the timers that drive the run, the test sequence window's events, the
// progress table and the plan's report output. The run itself is
// TestPlanRun; this binds it to the window.

#include "frmTestPlan.h"

#include "DialogService.h"
#include "PlanReport.h"
#include "PlanRunWindow.h"
#include "ProgramValues.h"
#include "RichAppender.h"
#include "SequenceReport.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmTestSequence.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

// ---------------------------------------------------------------- building

void frmTestPlan::buildRun()
{
    // One PlanRunWindow object serves mRun in two roles: the host that shows the run, and the
    // sequence the run drives. It is created first because mRun keeps working through it, and the
    // timers below come last because their handlers dereference mRun without a check.
    mRunWindow = std::make_unique<PlanRunWindow>(*this);
    mRun = std::make_unique<TestPlanRun>(mDoc, *mRunWindow);
    mRun->setSequence(mRunWindow.get());
    // An action's object name is its run key, so the key that arrives in tlbRun_ButtonClick is the
    // one runButton searches for.
    for (QAction* a : tlbRun->actions()) {
        const QString key = a->objectName();
        connect(a, &QAction::triggered, this, [this, key] { tlbRun_ButtonClick(key); });
    }
    // Stop and Show Report can always be pressed.
    runButton(QStringLiteral("STOP"))->setEnabled(true);
    // ShowRunState switches START, RESUME, STEP, NEXT and SHOW but leaves these two alone, so
    // enabling them once here is enough.
    runButton(QStringLiteral("REPORT"))->setEnabled(true);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    tmrRefresh->setInterval(100);
    connect(tmrRefresh, &QTimer::timeout, this, &frmTestPlan::tmrRefresh_Timer);
    // This timer runs from here on, with or without a plan run in progress, so tick() is also
    // called while the plan is idle.
    tmrRefresh->start();
    tmrRun = new QTimer(this);
    tmrRun->setObjectName(QStringLiteral("tmrRun"));
    tmrRun->setInterval(1);
    // Single shot: each armRunTick gives one runTick, and a further tick needs arming again.
    tmrRun->setSingleShot(true);
    connect(tmrRun, &QTimer::timeout, this, &frmTestPlan::tmrRun_Timer);
}

QAction* frmTestPlan::runButton(const QString& key) const
{
    // A linear search by object name. Callers in this file use the result without a null check, so
    // the keys they pass must exist on the toolbar.
    for (QAction* a : tlbRun->actions())
        if (a->objectName() == key)
            return a;
    return nullptr;
}

void frmTestPlan::setRunSequence(PlanSequence* sequence)
{
    // A null sequence falls back to the window's own adapter, so the run is never left without a
    // sequence to drive.
    mRun->setSequence(sequence ? sequence : mRunWindow.get());
}

// ---------------------------------------------------------------- commands and ticks

void frmTestPlan::tlbRun_ButtonClick(const QString& key)
{
    // The toolbar's tag keeps the last of these four keys. STOP, SHOW and REPORT leave it as it
    // was, and it is set before the command runs.
    if (key == QLatin1String("START") || key == QLatin1String("RESUME") || key == QLatin1String("STEP")
        || key == QLatin1String("NEXT"))
        tlbRun->setProperty("tag", key);
    mRun->command(key);
}

void frmTestPlan::tmrRefresh_Timer()
{
    mRun->tick();
}

void frmTestPlan::tmrRun_Timer()
{
    mRun->runTick();
}

void frmTestPlan::mFrmTestSequence_Done(int errCode, const QString& errDesc, const QDateTime& errDate)
{
    mRun->sequenceDone(errCode, errDesc, errDate);
}

void frmTestPlan::mFrmTestSequence_Elapsed(double t)
{
    mRun->sequenceElapsed(t);
}

void frmTestPlan::mFrmTestSequence_TemplateChanged(const QString& name)
{
    mDoc.UpdateTemplate(name);
}

// ---------------------------------------------------------------- state

void frmTestPlan::ShowRunState(int state)
{
    // The document holds the state, and PlanRunWindow::showStepResult reads it back from there to
    // notice a change.
    mDoc.mRunState = state;
    if (state == TestPlanState::Stopped || state == TestPlanState::Done || state == TestPlanState::Failed)
        unsetCursor();
    const bool running = TestPlanState::running(state);
    if (state != TestPlanState::Idle)
        UpdateFileMenu();
    // mRun is still null if a state is shown before buildRun has created it; the caption then gets
    // step 0.
    lbl[20]->setText(TestPlanState::caption(state, mRun ? mRun->mCurrentStep : 0));
    // The count includes one extra row for the heading: a plan of 3 steps gives 4, and an empty
    // plan gives 1, which keeps START disabled.
    const int rows = int(mDoc.mSteps.size()) + 1;
    const QModelIndex current = gridSteps->currentIndex();
    // Rows count from 1 here, so 0 means that no row is current and RESUME, STEP and NEXT stay
    // disabled.
    const int currentRow = current.isValid() ? current.row() + 1 : 0;
    runButton(QStringLiteral("START"))->setEnabled(rows > 1 && !running);
    for (const char* key : {"RESUME", "STEP", "NEXT"})
        runButton(QString::fromLatin1(key))->setEnabled(currentRow > 0 && !running);
    // This must come before EnableEditing, which takes the enabled state of SHOW as its sign that
    // a run is in progress.
    runButton(QStringLiteral("SHOW"))->setEnabled(running);
    EnableEditing(ckb[0]->isChecked() && !running);
}

void frmTestPlan::EnableEditing(bool allow)
{
    rtf[2]->setReadOnly(!allow);
    for (QLineEdit* box : std::as_const(txt)) {
        box->setEnabled(allow);
        // Locked boxes show mask characters in place of their text; the text itself is unchanged
        // and reappears when they are unlocked.
        box->setEchoMode(allow ? QLineEdit::Normal : QLineEdit::Password);
    }
    // The check box follows the run, not `allow`. If it followed `allow`, unticking it would
    // disable it and the user could not tick it again.
    ckb[0]->setEnabled(!runButton(QStringLiteral("SHOW"))->isEnabled());
    gridTemplate->setEnabled(allow);
}

// ---------------------------------------------------------------- report

bool frmTestPlan::LoadReportTemplate(bool newReport)
{
    const QString name = mDoc.mInfo.ReportTemplate;
    mDoc.UpdateTemplate(name);
    // The tag is read only after UpdateTemplate has run for this name. Without a report window it
    // alone decides: a non-empty tag means Missing, an empty one lets the run go on as Ready.
    const bool marked = !gridTemplate->property("tag").toString().isEmpty();
    SequenceReport* r = report();
    PlanReport::TemplateState state = PlanReport::TemplateState::Ready;
    if (r)
        state = PlanReport::loadTemplate(*r, name, marked, newReport);
    else if (marked)
        state = PlanReport::TemplateState::Missing;
    // Only Missing brings up the PREFS tab and the message. Any other state than Ready returns
    // false silently.
    if (state == PlanReport::TemplateState::Missing) {
        for (int i = 0; i < tabGroup->count(); ++i)
            if (tabGroup->tabData(i).toString() == QLatin1String("PREFS"))
                tabGroup->setCurrentIndex(i);
        MsgBox(QStringLiteral("The report template specified in the Preferences panel is missing or invalid."),
               vbCritical | vbOKOnly, QStringLiteral("Unable to Run Test Step(s)"));
    }
    return state == PlanReport::TemplateState::Ready;
}

void frmTestPlan::WritePlanHeader()
{
    if (SequenceReport* r = report())
        PlanReport::appendHeader(r->appender(), mDoc.mFileTitle, mDoc.mInfo.Desc, BuildPreferencesRtf());
}

void frmTestPlan::WriteStepResult(int step, int code, const QString& text, const QDateTime& date)
{
    mRun->WriteStepResult(step, code, text, date);
}

// ---------------------------------------------------------------- PlanRunHost

std::pair<int, int> PlanRunWindow::selectedRows() const
{
    return w.selectedRows();
}

void PlanRunWindow::setCurrentRow(int row)
{
    // Rows count from 1 and the model from 0: with 3 steps, rows 1 to 3 are accepted and row 3
    // becomes model row 2. Anything else leaves the selection alone.
    if (row < 1 || row > w.stepModel->rowCount())
        return;
    w.selectRows(row, row);
    w.gridSteps->scrollTo(w.stepModel->index(row - 1, 0));
    w.ShowSelectedStep();
}

double PlanRunWindow::showSelectionTimes(int first, int last)
{
    w.ShowSelectionTimes(first, last);
    // ShowSelectionTimes returns nothing; its total is picked up from the member, so the call has
    // to come first.
    return w.mSelectionTime;
}

void PlanRunWindow::clearStepResults(int first, int last)
{
    w.ClearStepResults(first, last);
}

void PlanRunWindow::showStepResult(int step)
{
    w.ShowStepResult(step);
    const QModelIndex current = w.gridSteps->currentIndex();
    // `step` counts from 0 like the model's rows, unlike the row given to setCurrentRow.
    if (w.selectedTabKey() == QLatin1String("STEP_RESULT") && current.isValid() && current.row() == step) {
        // The tab shows the new result; the run's state stays shown.
        const int state = w.document().mRunState;
        w.ShowSelectedStep();
        // ShowSelectedStep can replace the run state, so the one saved before it is put back, but
        // only if it differs.
        if (w.document().mRunState != state)
            w.ShowRunState(state);
    }
}

bool PlanRunWindow::loadReportTemplate(bool newReport)
{
    return w.LoadReportTemplate(newReport);
}

void PlanRunWindow::writePlanHeader()
{
    w.WritePlanHeader();
}

void PlanRunWindow::writeStepBlock(int step, const QString& text)
{
    // With no report window, or a step outside 0 to size - 1, nothing is written.
    SequenceReport* r = w.report();
    const TestPlanDocument& doc = w.document();
    if (!r || step < 0 || step >= doc.mSteps.size())
        return;
    const TestPlanStepRecord& s = doc.mSteps[step];
    PlanReport::appendStepBlock(r->appender(), step, !s.Enable, doc.mFileTitle, PlanSteps::stepName(s), s.FilePath,
                                s.Result, text);
}

void PlanRunWindow::showReport()
{
    if (SequenceReport* r = w.report())
        if (QWidget* shown = r->window())
            ActivateForm(shown);
}

void PlanRunWindow::showRunState(int state)
{
    w.ShowRunState(state);
}

void PlanRunWindow::bringToFront()
{
    w.activate();
}

void PlanRunWindow::setWaitCursor()
{
    w.setCursor(Qt::WaitCursor);
}

void PlanRunWindow::setDefaultCursor()
{
    w.unsetCursor();
}

void PlanRunWindow::armRunTick()
{
    // Starting a QTimer that is already pending restarts it, so arming twice before it fires still
    // gives one tick.
    w.tmrRun->start();
}

void PlanRunWindow::showFigures(const PlanRunFigures& f)
{
    w.lbl[18]->setText(f.stepElapsed);
    // An optional figure that is absent leaves its label or bar showing the previous value, while
    // the step's elapsed time and slide are always written.
    if (f.stepRemaining)
        w.lbl[19]->setText(*f.stepRemaining);
    w.prgTest[1]->setValue(f.stepSlide);
    if (f.totalElapsed)
        w.lbl[14]->setText(*f.totalElapsed);
    if (f.totalRemaining)
        w.lbl[15]->setText(*f.totalRemaining);
    if (f.totalSlide)
        w.prgTest[0]->setValue(*f.totalSlide);
}

// ---------------------------------------------------------------- PlanSequence

int PlanRunWindow::open(const QString& path, const QString& planName, int planStep, const QString& reportTemplate)
{
    // The QPointer turns null once the sequence window is destroyed. Opening then reports -1, and
    // the calls below do nothing or answer false.
    if (!w.mFrmTestSequence)
        return -1;
    return w.mFrmTestSequence->document().OpenFile(path, false, planName, planStep, reportTemplate);
}

void PlanRunWindow::press(const QString& key)
{
    if (w.mFrmTestSequence)
        w.mFrmTestSequence->ToolbarRun(key);
}

bool PlanRunWindow::running() const
{
    return w.mFrmTestSequence && TestPlanState::running(w.mFrmTestSequence->document().mRunState);
}

void PlanRunWindow::setSessionId(qint64 id)
{
    if (w.mFrmTestSequence)
        w.mFrmTestSequence->mSessionID = id;
}
