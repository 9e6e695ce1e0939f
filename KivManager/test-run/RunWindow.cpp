/*
 * Carries out on real windows what a RunControl decides: the steps, the controller, the meter, the
 * report, the prompt and the window's own widgets. A 100 ms timer drives the control's tick; when
 * a step is armed, a single shot calls stepShot, and the control then runs the executor that the
 * constructor registered for the step's type. An executor does its exchange and leaves its outcome
 * in the control, which comes back through the RunHost methods to be displayed. Scripts reach the
 * same Studio, meter and report through a second group of methods. An exchange can let the window
 * system run while it waits, so the Studio, the meter or this window may be gone when a call
 * returns, which is why guarded pointers and shared owners recur throughout.
 */
#include "RunWindow.h"
#include "PromptSteps.h"
#include "ScriptEngine.h"
#include "ScriptSteps.h"
#include "RichText.h"

#include "AppInfo.h"
#include "ControlSteps.h"
#include "ControllerEngine.h"
#include "SessionReads.h"
#include "clsKiv.h"
#include "ExchangeWait.h"
#include "InfoText.h"
#include "Durations.h"
#include "KivError.h"
#include "NumberText.h"
#include "MeterEngine.h"
#include "StudioServices.h"
#include "WaveNumbers.h"
#include "QuietErrors.h"
#include "SessionParts.h"
#include "Timing.h"
#include "VisaErrors.h"
#include "VisaSession.h"
#include "VisaWaits.h"
#include "VisaSteps.h"
#include "StepGridModel.h"
#include "SummarizeSteps.h"
#include "SummaryForm.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmOutputSeqBrowser.h"
#include "frmTestSequence.h"
#include "frmViewEdit.h"
#include "SessionTexts.h"
#include "ToggleButton.h"
#include "frmKivMeter.h"
#include "KeyedStatusBar.h"
#include "TraceColors.h"
#include "WaveGraphView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <vector>

namespace {

// The tabs of the window by their place.
constexpr int kTabPrefs = 1;
// Compared with the current tab to tell whether a step's result is on view, so it must follow the
// order of the tabs in the window.
constexpr int kTabResult = 3;

// The key may show off while the output is on (switched on at the source
// itself, or by a failed exchange the key never heard of): the output is
// taken as on, so the off always goes to the controller, with its read-back
// and its failure report as a press of the key has them.
void switchOutputOff(ControllerEngine& e)
{
    if (!e.frontPanel().output())
        e.frontPanel().setValue(FrontPanelState::Output, true);
    e.SetOutput(false);
}

// A Control step: its items go to the Studio's session as one control set,
// which the session applies and reads back. A value the items' rules refuse
// sends nothing; a controller error fails the step (after the session has
// got back in step). The session's reply.
QString runControlStep(frmTestSequence& window, const QString& items)
{
    // Held as a guarded pointer because the Studio can close while the update waits for its reply;
    // it is tested again before CheckError.
    const QPointer<frmKivStudio> studio = window.mFrmKivStudio;
    if (!studio || !studio->engine().connected())
        throw KivError(KivErr::BadData, QStringLiteral("UpdateControl"),
                       QStringLiteral("The Studio is not connected to a power source."));
    const QString set = ControlSteps::BuildControlSet(items, window.ControlItems, studio->mProgZoMin, studio->mProgZoMax);
    QString reply;
    {
        // The guard lasts only for this block, so it has ended by the time CheckError looks for an
        // error the update left behind.
        const QuietErrors quiet(studio);
        reply = studio->mFrmKiv->UpdateControl(set);
    }
    if (studio)
        studio->CheckError();
    return reply;
}

// The session's meter window as a Meter step drives it.
class MeterWindowDevice : public MeterDevice {
public:
    // Holds the meter window weakly. Once that window is gone, the setters do nothing, form()
    // gives 3, and the other queries give zero, an empty text, a blank trace or a null picture.
    explicit MeterWindowDevice(frmKivMeter* meter) : m(meter) {}
    int form() const override { return m ? m->engine().mForm : 3; }
    void setMode(int mode) override
    {
        if (m)
            m->setMode(mode);
    }
    void setReceiver(Receiver receiver) override
    {
        if (m)
            m->engine().dataLogReceiver = std::move(receiver);
    }
    void startDataLog(qint64 samples, float interval, const QStringList& selection) override
    {
        if (m)
            m->StartDataLog(samples, interval, selection);
    }
    void refresh() override
    {
        if (m)
            m->tlbMeter_ButtonClick(QStringLiteral("REFRESH"));
    }
    int harmonicRows(int view) const override { return m ? m->engine().harmonicView(view).grid.rows() : 0; }
    int harmonicColumns(int view) const override { return m ? m->engine().harmonicView(view).grid.columns() : 0; }
    QString harmonicCell(int view, int row, int column) const override
    {
        return m ? m->engine().harmonicView(view).grid.cell(row, column) : QString();
    }
    Trace trace(int row, int k) const override
    {
        Trace t;
        if (!m)
            return t;
        // The selectors lie in pairs, one pair for each k with row choosing within it: k = 2 and
        // row = 1 give selector 5. setTrace uses the same formula, so both must change together.
        const int i = 2 * k + row;
        const WaveCapture::Selector& sel = m->engine().wave().selector(i);
        t.visible = sel.shown;
        t.ticked = sel.ticked;
        t.caption = sel.caption;
        t.colour = TraceColor(i);
        return t;
    }
    void setTrace(int row, int k, bool shown) override
    {
        const int i = 2 * k + row;
        // The menu click goes out only when the tick differs from the wanted state, so asking for
        // a state already set leaves the trace as it is.
        if (m && m->engine().wave().selector(i).ticked != shown)
            m->mnuMeterPhase_Click(i);
    }
    void setLine(int option) override
    {
        if (m && m->optLine(option))
            m->optLine(option)->click();
    }
    void setGraphSize(QSize pixels) override { mGraphSize = pixels; }
    void annotateWave(bool show) override
    {
        if (m)
            m->AnnotateWave(show);
    }
    QImage graphPicture() override
    {
        QWidget* g = m ? m->graph() : nullptr;
        if (!g)
            return QImage();
        // Drawn at the report's graph size, then back to the window's.
        const QSize was = g->size();
        g->resize(mGraphSize);
        const QImage picture = g->grab().toImage();
        g->resize(was);
        return picture;
    }

private:
    QPointer<frmKivMeter> m;
    // The size graphPicture draws at until setGraphSize gives another.
    QSize mGraphSize{500, 360};
};

} // namespace

// The run control sits in a shared pointer because a step's wait can outlast this window; mControl
// is only a reference to that same object. The output steps get a way to ask for the prompt, not
// the prompt itself, since renewAfterScript replaces it between steps.
RunWindow::RunWindow(frmTestSequence& window)
    : w(&window), mControlOwner(std::make_shared<RunControl>(window.document(), static_cast<RunHost&>(*this))),
      mControl(*mControlOwner), mOutputSteps(window, mControl, [this] { return prompt(); }), mMeterSteps(mControl)
{
    // Each executor captures a guarded pointer instead of the bare window: the run control may
    // outlive the window, and an executor called after that must do nothing.
    mControl.setStepExecutor(int(TestStepType::Meter), [self = QPointer<RunWindow>(this)](RunControl& run, int step) {
        if (self)
            self->runMeterStep(run, step);
    });
    mControl.setStepExecutor(int(TestStepType::Control), [self = QPointer<RunWindow>(this)](RunControl& run, int step) {
        if (!self || !self->w)
            return;
        runControlStep(*self->w, self->w->document().mSteps.value(step).Parameter);
        // Done is posted only if the step still stands at Run. A STOP or an error that arrived
        // during the exchange has already set another code, which posting Done would overwrite.
        if (run.mErrCode == ResultCode::Run) {
            run.postDone();
            run.mStepPercent = 100;
        }
    });
    mControl.setStepExecutor(int(TestStepType::Visa), [self = QPointer<RunWindow>(this)](RunControl& run, int step) {
        if (self)
            self->runVisaStep(run, step);
    });
    mControl.setStepExecutor(int(TestStepType::Script), [self = QPointer<RunWindow>(this)](RunControl& run, int step) {
        if (self)
            self->runScriptStep(run, step);
    });
    // Both prompt types share one handler; the type captured by value tells it whether the
    // operator is asked for input.
    for (const TestStepType type : {TestStepType::UserPrompt, TestStepType::UserInput})
        mControl.setStepExecutor(int(type), [self = QPointer<RunWindow>(this), type](RunControl& run, int step) {
            if (self)
                self->runPromptStep(run, step, type == TestStepType::UserInput);
        });
    visa = std::make_shared<VisaSession>();
    mVisaWait = new ExchangeWait(&window);
    mVisaWait->setObjectName(QStringLiteral("visaStepWait"));
    // The wait lets the window repaint and the run tick; STOP (its click
    // passes while the wait holds other input back), the wait's Cancel key
    // and Escape end it at once.
    visa->setWaitHook([self = QPointer<RunWindow>(this), shown = mVisaWait->hook()](const VisaWaitInfo& info) {
        shown(info);
        // The closing notice returns before the test below, so a call that is already over is not
        // turned into a cancelled one by a late STOP.
        if (info.finished)
            return;
        // Throwing is the way out of the middle of a waiting exchange. Any code other than Run
        // means that the step has already ended, and runVisaStep looks at that same code to tell
        // this exception from a real failure.
        if (!self || self->mControl.mErrCode != ResultCode::Run)
            throw KivError(VisaErr::Cancelled, VisaErr::source(), VisaErr::cancelledText());
    });
    // widgetForAction gives null when the toolbar holds no widget for the action, in which case
    // there is no key to mark.
    if (window.tlbRun)
        if (QWidget* stopKey = window.tlbRun->widgetForAction(window.runButton(QStringLiteral("STOP"))))
            stopKey->setProperty(ExchangeWait::kTakesClicksWhileWaiting, true);
    // The interval is set once and survives a stop, so setRefreshEnabled can restart the timer
    // without naming it again.
    tmrRefresh.setInterval(100);
    connect(&tmrRefresh, &QTimer::timeout, this, [this] { mControl.tick(); });
    tmrRefresh.start();
    // STOP always works; REPORT while the window keeps a report.
    if (QAction* stop = window.runButton(QStringLiteral("STOP")))
        stop->setEnabled(true);
    if (QAction* report = window.runButton(QStringLiteral("REPORT")))
        report->setEnabled(window.mFrmReport != nullptr);
}

RunWindow::~RunWindow()
{
    tmrRefresh.stop();
    // The result view lets go of the run's buffer, which may outlive it.
    if (w)
        w->showRunningResult(-1, nullptr);
    // A script still on the stack holds its own reference to the run object, so the object can
    // outlive this window. Detaching it comes first, while the window's members still exist.
    if (mRunObject)
        mRunObject->detach();
    mControl.setStepExecutor(int(TestStepType::Control), {});
    mControl.setStepExecutor(int(TestStepType::Visa), {});
    mControl.setStepExecutor(int(TestStepType::UserPrompt), {});
    mControl.setStepExecutor(int(TestStepType::UserInput), {});
    mControl.setStepExecutor(int(TestStepType::Script), {});
    mControl.setStepExecutor(int(TestStepType::Meter), {});
    // hostEnded stands first in the test on purpose: it also cuts the run control off from this
    // window, and that must happen even when no engine was ever noted. The output is switched off
    // only if a run was under way. The shot is bound to the engine, so it is dropped if the engine
    // goes before it fires.
    if (!mControl.hostEnded() || !mEngine)
        return;
    // Switched off once the window is gone, not while it goes.
    QTimer::singleShot(0, mEngine.data(), [engine = mEngine] {
        if (engine)
            switchOutputOff(*engine);
    });
}

void RunWindow::runVisaStep(RunControl& run, int step)
{
    // The session stays while the call runs, even if the window goes.
    const std::shared_ptr<VisaSession> session = visa;
    const QString items = w->document().mSteps.value(step).Parameter;
    QString reply;
    try {
        reply = VisaSteps::RunVisaStep(*session, items);
    } catch (const KivError&) {
        // STOP, or the window's end, ended the wait: the stop stands.
        if (run.mErrCode != ResultCode::Run)
            return;
        // The step is still at Run, so this is a genuine failure; the run control fails the step
        // with the description of the error.
        throw;
    }
    // The reply goes into the step's result as plain text.
    QTextCursor caret(&run.RtfProgress);
    caret.movePosition(QTextCursor::End);
    // insertText begins a new paragraph at each line feed, so a reply of "A", CR LF, "B" shows as
    // two lines after whatever the buffer already holds.
    caret.insertText(QString(reply).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // A reply that came in is kept in the buffer even if the step was stopped meanwhile, but only
    // a step still at Run becomes Done.
    if (run.mErrCode == ResultCode::Run) {
        run.postDone();
        run.mStepPercent = 100;
    }
}

void RunWindow::runPromptStep(RunControl& run, int step, bool input)
{
    RunPrompt* shown = prompt();
    // There is no prompt when no factory is registered or the factory gave none. The step then
    // fails with a text of its own, and the run can go on to record it.
    if (!shown) {
        run.postFailed(QStringLiteral("The operator prompt is not available."));
        return;
    }
    PromptSteps::RunPromptStep(run, *shown, w->mFrmReport.get(), w->document().mSteps.value(step).Parameter, input);
}

void RunWindow::runScriptStep(RunControl& run, int step)
{
    // Kept while the script runs, even if the window goes meanwhile.
    const std::shared_ptr<ScriptEngine> engine = w->ScriptHost;
    if (!engine) {
        run.postFailed(QStringLiteral("The script engine is not available."));
        return;
    }
    // Made for the first script step and used again by later ones, so all scripts of this window
    // work with one run object.
    if (!mRunObject)
        mRunObject = std::make_shared<ScriptRunObject>(run, static_cast<ScriptWindow*>(this));
    // These two copies keep the run object and the run control alive until the script has
    // returned, even if the window's destructor releases its own references in the middle of the
    // script.
    const std::shared_ptr<ScriptRunObject> tm = mRunObject;
    const std::shared_ptr<RunControl> keep = mControlOwner;
    ScriptSteps::Objects objects;
    objects.tm = tm.get();
    if (RunPrompt* shown = prompt())
        objects.ui = shown->window();
    objects.fd = &dlgFile;
    const QPointer<RunWindow> self(this);
    ScriptSteps::RunScriptStep(run, *engine, objects, w->document().mSteps.value(step).Parameter);
    // self must be tested before w, because w is a member of this window and may no longer exist
    // once the script has returned.
    if (self && w)
        renewAfterScript();
}

void RunWindow::renewAfterScript()
{
    // Nothing here changes the step's outcome, whatever fails.
    try {
        // What the script did to the prompt goes with it.
        mPrompt.reset();
        // With mPrompt just emptied, prompt() asks the factory for a new one. It knows nothing of
        // the lamps shown so far, hence the copy of the status bar below.
        RunPrompt* fresh = prompt();
        frmKivStudio* studio = w->mFrmKivStudio;
        // A script can put its own selection into the volts and amps table through meterText, so
        // the meter goes back to its template before the next step.
        if (studio && studio->mFrmKiv && studio->mFrmKiv->frmMeter())
            if (auto* meter = qobject_cast<frmKivMeter*>(studio->mFrmKiv->frmMeter()->window()))
                meter->RestoreTemplate();
        if (fresh && w->staStatus)
            fresh->copyStatusBar(*w->staStatus);
    } catch (const std::exception&) {
    }
}

namespace {

// The controller's panels of a status bar, in the order they are acknowledged.
const QStringList kControllerPanels = {QStringLiteral("ERR"), QStringLiteral("PON"), QStringLiteral("SHUTDOWN"),
                                       QStringLiteral("URQ"), QStringLiteral("PROT"), QStringLiteral("REM")};

} // namespace

QString RunWindow::programNameCrc(int prog, QString& name)
{
    // Without a sequence browser the CRC is empty and name stays as the caller passed it.
    if (!w->mFrmOutputSeqBrowser)
        return QString();
    return w->mFrmOutputSeqBrowser->GetProgNameCRC(prog, name);
}

int RunWindow::executingProgram()
{
    return w->mFrmOutputSeqBrowser ? w->mFrmOutputSeqBrowser->ExecutingProgram() : 0;
}

QString RunWindow::sourceInfo()
{
    // The Info page's text, read from the session's settings file as the
    // page shows it.
    ControllerEngine& engine = connectedStudio().engine();
    InfoText text;
    // A closed database and an Info table that cannot be read give the same answer, an empty text.
    if (!engine.database().isOpen() || !ReadInfoTable(engine.database(), engine.identity(), text))
        return QString();
    return InfoPlainText(text);
}

QString RunWindow::programDump(int prog)
{
    frmKivStudio& studio = connectedStudio();
    // Programs are selected by a tag of P and the number, so program 5 is "P5".
    studio.SelectProgram(QStringLiteral("P") + QString::number(prog));
    // An error of the selection has to surface here, before the dump is read, or the text might
    // not belong to the program asked for.
    studio.CheckError();
    return studio.mFrmKiv->ProgramDumpText(prog);
}

QString RunWindow::sourceSetup()
{
    return SetupText(connectedStudio().engine());
}

QString RunWindow::sourceKFactors()
{
    return kFactorsText(connectedStudio().engine());
}

QString RunWindow::sourceProgZoCal()
{
    return ProgZoCalText(connectedStudio().engine());
}

namespace {

// The name a script knows a lit panel's event by: the power-on and the
// user-request panels by their events, every other panel by its tag.
QString scriptEventName(const StatusPanel* panel)
{
    if (panel->key() == QLatin1String("PON"))
        return QStringLiteral("POWER");
    if (panel->key() == QLatin1String("URQ"))
        return QStringLiteral("USER");
    return panel->tag();
}

}

QString RunWindow::events()
{
    // The names come in the order of the status bar's panels, for example "POWER,USER" with the
    // PON panel lit before the URQ panel. The capture panel is reported too, although clearEvents
    // does not acknowledge it.
    QStringList lit;
    if (w->staStatus)
        for (const StatusPanel* panel : w->staStatus->panels())
            if ((panel->key() == QLatin1String("CAPTURE") || kControllerPanels.contains(panel->key())) && panel->panelEnabled())
                lit << scriptEventName(panel);
    return lit.join(u',');
}

void RunWindow::clearEvents()
{
    // Each lit lamp is clicked as the operator would click it.
    const QPointer<frmKivStudio> studio = &connectedStudio();
    // The Studio is tested again on each round, since a click can open a message box and the
    // Studio may be closed while that waits.
    for (const QString& key : kControllerPanels) {
        if (!studio)
            return;
        // The lamp is read just before its click rather than collected beforehand, so a lamp that
        // an earlier click put out is not clicked again.
        if (!studio->engine().lamps().lamp(key).lit)
            continue;
        // The error panel's message box waits for the operator.
        const ScriptWaitScope operatorTime;
        studio->sessionPanelClick(key);
    }
}

int RunWindow::maxWaveforms()
{
    return connectedStudio().engine().identity().mMaxWaveforms;
}

bool RunWindow::waveformRow(int n, WaveformRow& row)
{
    frmKivStudio& studio = connectedStudio();
    const std::optional<StudioWaveRow> shown =
        studio.mOwned.library ? studio.mOwned.library->waveRow(n) : std::optional<StudioWaveRow>();
    // With no library or no such row, the caller's row is left untouched.
    if (!shown)
        return false;
    row.title = shown->title;
    row.source = shown->source;
    row.date = shown->date;
    row.comments = shown->comments;
    // An unknown CRC stays an empty text, which keeps it apart from a CRC of 0.
    row.crc = shown->crc ? QString::number(*shown->crc) : QString();
    row.samples = QList<float>(shown->samples.begin(), shown->samples.end());
    // Fills the offset and the RMS factor from the samples; the largest voltage on the next line
    // is worked out from that factor, so the order matters.
    CalcWaveRmsFactor(shown->samples, row.dcOffset, row.rmsFactor);
    row.maxVrms = CalcMaxVrms(row.rmsFactor, studio.waveformSituation());
    return true;
}

bool RunWindow::sendWaveform(int n, const QString& title, const QString& source, const QDateTime& date,
                             const QString& comments, const QList<float>& samples)
{
    const QPointer<frmKivStudio> studio = &connectedStudio();
    // The session's errors wait at the Studio on every way through here,
    // and it reports them itself again afterwards.
    const QuietErrors quiet(studio);
    // A true answer means that the waveform is refused: nothing is sent and the script gets false.
    // A controller error takes the other way, as an exception out of CheckError below.
    if (studio->CheckWaveRms(n, std::vector<float>(samples.begin(), samples.end()), QStringLiteral("Duva Reridav")))
        return false;
    // The check may have let the Studio close, so the pointer is tested again before anything is
    // sent.
    if (!studio)
        return false;
    studio->sendWaveform(n, title, source, date, comments, std::vector<float>(samples.begin(), samples.end()));
    if (studio)
        studio->CheckError();
    return true;
}

// Gives a reference or throws, so its callers need no null test at the start. Callers that go on
// to exchange with the source take a guarded pointer from it, because the window can close
// meanwhile.
frmKivMeter& RunWindow::sessionMeter() const
{
    frmViewEdit* session = connectedStudio().mFrmKiv;
    SessionMeter* meter = session->frmMeter();
    auto* window = meter ? qobject_cast<frmKivMeter*>(meter->window()) : nullptr;
    if (!window)
        throw KivError(KivErr::BadData, QStringLiteral("Meter"), QStringLiteral("The source has no meter."));
    return *window;
}

namespace {

// The rows of a table that are not hidden, the header first when it shows:
// cells joined by TAB, rows by CR LF.
QString gridText(const QTableWidget* grid)
{
    QStringList rows;
    if (!grid)
        return QString();
    const int columns = grid->columnCount();
    if (grid->horizontalHeader() && !grid->horizontalHeader()->isHidden()) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* h = grid->horizontalHeaderItem(c);
            cells << (h ? h->text() : QString());
        }
        rows << cells.join(u'\t');
    }
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->isRowHidden(r))
            continue;
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* item = grid->item(r, c);
            // A cell without an item still adds an empty text, so every line has as many tabs as
            // the header. A header of V and A over 230 and 5 gives "V", TAB, "A", CR LF, "230",
            // TAB, "5".
            cells << (item ? item->text() : QString());
        }
        rows << cells.join(u'\t');
    }
    // CR LF stands only between rows, so the text has none at its end, unlike the waveform text
    // that meterText builds.
    return rows.join(QStringLiteral("\r\n"));
}

// A Single as the screen shows it.
QString screenSingle(float x)
{
    return KivText::singleText(x).replace(u'.', KivText::localeDecimalSign());
}

} // namespace

// Puts the meter on the wanted view, reads it anew if asked, and takes the text from what the view
// shows. Kind 0 is the volts and amps table, 1 to 4 are the harmonics and 5 is the waveforms. The
// answer is false only when the harmonics key is missing or hidden; another kind gives true with
// empty data.
bool RunWindow::meterText(int kind, bool refresh, bool readForm, const QStringList& selection, QString& data,
                          QDateTime& stamp)
{
    const QPointer<frmKivMeter> meter = &sessionMeter();
    // Clearing the meter's time stamp marks its values as old. Whatever reads the meter next sets
    // a valid stamp again, and the test below relies on that.
    if (refresh)
        meter->engine().mDateTime = QDateTime();
    // Opening a view may itself have read the meter. Only when the stamp is still invalid after
    // that is a separate reading made, so the source is not asked twice. Without refresh this is
    // false and the values on display are used.
    const auto fresh = [&] { return refresh && meter && !meter->engine().mDateTime.isValid(); };
    bool ok = true;
    data.clear();
    if (kind == 0) {
        // The selection has to be in the table before the view opens and is read, since the
        // reading and the text both follow it.
        meter->InitVITemplate(selection);
        meter->mnuMeterVoltsAmps_Click();
        if (fresh())
            meter->RefreshVoltsAmps(readForm);
        if (meter)
            data = gridText(meter->gridVI());
    } else if (kind >= 1 && kind <= 4) {
        QAction* harmonics = meter->toolButton(QStringLiteral("VHARM"));
        if (!harmonics || !harmonics->isVisible()) {
            ok = false;
        } else {
            // The kind holds two choices: 1 and 2 are relative to the fundamental, 3 and 4
            // absolute, and odd kinds are volts, even ones amps. Kind 3 is thus absolute volts and
            // refreshes harmonic view 2.
            if (kind <= 2)
                meter->mnuMeterHarmFund_Click();
            else
                meter->mnuMeterHarmAbs_Click();
            if (kind % 2 == 1)
                meter->mnuMeterVoltHarm_Click();
            else
                meter->mnuMeterAmpHarm_Click();
            if (fresh())
                meter->RefreshHarmonics(kind - 1);
            if (meter)
                data = gridText(meter->gridHarm());
        }
    } else if (kind == 5) {
        // Errors of the waveform part are passed over.
        try {
            meter->mnuMeterWave_Click();
            if (fresh())
                meter->RefreshWaveforms();
            // An empty first trace means there is nothing to list: the call returns at once with
            // empty data and leaves stamp as the caller passed it.
            const QVector<float> volts1 = meter ? meter->GetWaveform(0) : QVector<float>();
            if (volts1.isEmpty())
                return true;
            QString text = QStringLiteral("Index");
            QList<QVector<float>> columns;
            // Phase p owns check boxes 2p and 2p + 1, so the third phase has 4 and 5. The first
            // missing or hidden box ends the loop; a source that shows one phase gives the index
            // and two columns.
            for (int p = 0; p < 3 && meter->ckbPhase(2 * p) && !meter->ckbPhase(2 * p)->isHidden(); ++p) {
                text += u'\t' + meter->ckbPhase(2 * p)->text() + u'\t' + meter->ckbPhase(2 * p + 1)->text();
                columns << meter->GetWaveform(2 * p) << meter->GetWaveform(2 * p + 1);
            }
            text += QStringLiteral("\r\n");
            // The first trace sets the number of rows. A shorter trace gets empty cells at its
            // end, which keeps the columns in line.
            for (int k = 0; k < volts1.size(); ++k) {
                text += QString::number(k);
                for (const QVector<float>& column : columns)
                    text += u'\t' + (k < column.size() ? screenSingle(column[k]) : QString());
                text += QStringLiteral("\r\n");
            }
            // Handed over only when complete, so an exception part of the way through leaves data
            // empty rather than cut short.
            data = text;
        } catch (const std::exception&) {
        }
    }
    // After a refresh that brought no reading, this is still the invalid time set at the start,
    // which tells the caller so.
    if (meter)
        stamp = meter->engine().mDateTime;
    return ok;
}

QList<float> RunWindow::meterPlot(int plot)
{
    const QVector<float> samples = sessionMeter().graphData(plot);
    return QList<float>(samples.begin(), samples.end());
}

QTextDocument* RunWindow::scratchDocument()
{
    // value() gives null for an entry the list does not have, so a window without this text box
    // yields no document instead of an access out of range.
    return w && w->rtf.value(0) ? w->rtf.value(0)->document() : nullptr;
}

void RunWindow::runMeterStep(RunControl& run, int step)
{
    const QPointer<frmKivStudio> studio = w->mFrmKivStudio;
    SessionMeter* session = studio && studio->engine().connected() && studio->mFrmKiv ? studio->mFrmKiv->frmMeter()
                                                                                       : nullptr;
    auto* meter = session ? qobject_cast<frmKivMeter*>(session->window()) : nullptr;
    // Covers a closed Studio, a lost connection, a source without a meter and a meter window of
    // another class; the step fails with this one text.
    if (!meter)
        throw KivError(KivErr::BadData, QStringLiteral("Meter"),
                       QStringLiteral("The Studio is not connected to a power source with a meter."));
    MeterWindowDevice device(meter);
    MeterSteps::Session facts;
    facts.sourceForm = studio->mKivForm;
    facts.assembly = studio->engine().identity().mAssembly;
    // A pointer into the engine rather than a copy, so a change of the flag during the step is
    // seen.
    facts.verbose = &studio->engine().errors().verbose;
    facts.graphSize = QSize(w->document().mInfo.GraphWidth, w->document().mInfo.GraphHeight);
    // The result view shows the log's lines as they come.
    w->showRunningResult(step, &run.RtfProgress);
    // Nothing is posted here, unlike in the Control and Visa steps: the meter steps were given the
    // run control when they were built. The device is a local object, so it serves this call only.
    mMeterSteps.Run(step, w->document().mSteps.value(step).Parameter, device, facts);
}

// ---------------------------------------------------------------- what scripts reach

ScriptWindow::Preferences RunWindow::preferences() const
{
    // Each widget is tested, and a missing one reads as unticked or empty. Both lists therefore
    // have four entries whatever the window holds.
    Preferences p;
    p.allowEdit = w->ckb.value(0) && w->ckb.value(0)->checkState() != Qt::Unchecked;
    // Only whether a password has been entered is passed on, not its text.
    p.hasPassword = w->txt.value(7) && !w->txt.value(7)->text().isEmpty();
    for (int i : {25, 26, 27, 28})
        p.fileLines << (w->lbl.value(i) ? w->lbl.value(i)->text() : QString());
    p.programList = w->txt.value(2) ? w->txt.value(2)->text() : QString();
    p.templateCell = w->gridTemplate ? w->gridTemplate->currentText() : QString();
    for (int r = 0; r < 4; ++r) {
        const QTableWidgetItem* cell = w->gridLimits ? w->gridLimits->item(r, 1) : nullptr;
        p.limits << (cell ? cell->text() : QString());
    }
    p.lockSpan = w->ckb.value(1) && w->ckb.value(1)->checkState() != Qt::Unchecked;
    return p;
}

bool RunWindow::resultTabShown() const
{
    return w->tabGroup->currentIndex() == kTabResult;
}

qint64 RunWindow::sessionId() const
{
    return w->mSessionID;
}

SequenceReport* RunWindow::sequenceReport()
{
    return w->mFrmReport.get();
}

// What it returns is connected and has a session window, so callers may use mFrmKiv at once. That
// holds only until their first exchange, after which the Studio may be gone; callers that go on
// after one keep a guarded pointer.
frmKivStudio& RunWindow::connectedStudio() const
{
    frmKivStudio* studio = w ? w->mFrmKivStudio : nullptr;
    if (!studio || !studio->engine().connected() || !studio->mFrmKiv)
        throw KivError(KivErr::BadData, QStringLiteral("TM"), QStringLiteral("The Studio is not connected to a power source."));
    return *studio;
}

QString RunWindow::runControl(const QString& items)
{
    return runControlStep(*w, items);
}

QString RunWindow::runVisa(const QString& items)
{
    // The session stays while the call runs, even if the window goes.
    const std::shared_ptr<VisaSession> session = visa;
    // Here an error, a cancelled wait included, goes on to the calling script, whereas runVisaStep
    // swallows the one that a stop caused.
    return VisaSteps::RunVisaStep(*session, items);
}

void RunWindow::programDefine(int prog, const QString& field, const QString& value, const QString& readBack)
{
    const QPointer<frmKivStudio> studio = &connectedStudio();
    // Controller errors wait at the Studio and come back here as KivError;
    // the session reports its errors again on every way out.
    const QuietErrors quiet(studio);
    studio->SelectProgram(QStringLiteral("P") + QString::number(prog));
    // Each stage is checked before the next: a failed selection must not let the field be written
    // into another program.
    studio->CheckError();
    studio->engine().setupEditing().ProgDefField(prog, field, value, readBack);
    studio->CheckError();
    studio->engine().DeleteSelectedProgram(true);
    // The browser hears of the change only after the write has passed its check, so a failed write
    // does not reach it.
    if (w && w->mFrmOutputSeqBrowser)
        w->mFrmOutputSeqBrowser->ProgramChanged(prog);
    if (studio) {
        studio->RefreshControls(0);
        studio->CheckError();
    }
}

bool RunWindow::runProgram(int prog)
{
    const QPointer<frmKivStudio> studio = &connectedStudio();
    const QuietErrors quiet(studio);
    studio->SelectProgram(QStringLiteral("P") + QString::number(prog));
    QString name;
    const QString crc = w->mFrmOutputSeqBrowser ? w->mFrmOutputSeqBrowser->GetProgNameCRC(prog, name) : QString();
    // An empty CRC means that the browser has no such program, or that there is no browser.
    // Nothing is executed and the script gets false.
    if (crc.isEmpty())
        return false;
    studio->engine().SetExecute(true);
    if (studio)
        studio->CheckError();
    return true;
}

void RunWindow::runTransient()
{
    const QPointer<frmKivStudio> studio = &connectedStudio();
    const QuietErrors quiet(studio);
    studio->engine().SetTransient(true);
    if (studio)
        studio->CheckError();
}

bool RunWindow::controllerOwesAReply() const
{
    ControllerEngine* e = engine();
    SessionReader* reader = e ? e->reader() : nullptr;
    const clsKiv* kiv = reader ? reader->mKiv() : nullptr;
    // If any link from the window to the connection is missing, no reply is owed, so a step is not
    // held back when no source is connected.
    return kiv && kiv->ReplyOwed();
}

ControllerEngine* RunWindow::engine() const
{
    frmKivStudio* studio = w ? w->mFrmKivStudio : nullptr;
    if (!studio || !studio->engine().connected())
        return nullptr;
    // Notes the engine last seen connected, even though the method is const. The destructor needs
    // it to switch the output off when the Studio can no longer be asked.
    mEngine = &studio->engine();
    return &studio->engine();
}

// ---------------------------------------------------------------- the step list

std::pair<int, int> RunWindow::selectedRows() const
{
    return w->selectedRows();
}

int RunWindow::currentRow() const
{
    const QModelIndex at = w->gridSteps->currentIndex();
    // The model counts steps from 0 and the run control counts rows from 1 with the header as row
    // 0, so model row 0 is row 1 here. setCurrentRow takes the 1 off again.
    return at.isValid() ? at.row() + 1 : 0;
}

void RunWindow::setCurrentRow(int row)
{
    // Rows outside the list are ignored: with five steps, rows 1 to 5 are taken, while 0 and 6
    // leave the current row alone.
    if (row < 1 || row > w->stepModel->rowCount())
        return;
    const QModelIndex cell = w->stepModel->index(row - 1, 0);
    w->gridSteps->setCurrentIndex(cell);
    w->gridSteps->scrollTo(cell);
}

void RunWindow::setListRedraw(bool on)
{
    w->gridSteps->setUpdatesEnabled(on);
}

void RunWindow::showStepResult(int step)
{
    const StepResult& r = w->document().mSteps[step].Result;
    w->stepModel->setResult(step, r.IconKey, r.Title);
    // The stored result takes the place of the buffer the view showed.
    if (r.Code != ResultCode::Run)
        w->showRunningResult(step, nullptr);
    // The panel is drawn again only when it shows this very step; step 3, for example, is at row
    // 4.
    if (w->tabGroup->currentIndex() == kTabResult && currentRow() == step + 1)
        w->ShowStepPanel();
}

QString RunWindow::stepPictureKey(int step) const
{
    return w->stepIconKey(step);
}

QString RunWindow::descriptionCell(int step) const
{
    return step < w->stepModel->rows().size() ? w->stepModel->rows()[step].desc : QString();
}

QString RunWindow::valueCell(int step) const
{
    return step < w->stepModel->rows().size() ? w->stepModel->rows()[step].value : QString();
}

QImage RunWindow::picture(const QString& key) const
{
    return StepGridModel::picture(key).toImage();
}

// ---------------------------------------------------------------- the Preferences panel

bool RunWindow::limitsMarked() const
{
    return !w->document().mLimits.Tag.isEmpty();
}

bool RunWindow::checkProgramList(QStringList& table)
{
    if (!w->CheckProgramList())
        return false;
    // Replaced only after a valid check, so a refused Program List leaves the caller's table as it
    // was.
    table = w->ProgramTable;
    return true;
}

void RunWindow::selectPreferencesTab()
{
    w->tabGroup->setCurrentIndex(kTabPrefs);
}

bool RunWindow::updateTemplate(const QString& name)
{
    w->UpdateTemplate(name);
    // A tag on the template choice marks a template whose file is missing, so true means missing,
    // not success.
    return !w->gridTemplate->property("tag").toString().isEmpty();
}

// ---------------------------------------------------------------- the controller

void RunWindow::getCrcList(QStringList& table)
{
    // Without a browser the table comes back unchanged, with its "?" entries still in place.
    if (!w->mFrmOutputSeqBrowser)
        return;
    std::vector<QString> list(table.begin(), table.end());
    w->mFrmOutputSeqBrowser->GetCrcList(list);
    table = QStringList(list.begin(), list.end());
}

void RunWindow::transientOff()
{
    if (ControllerEngine* e = engine())
        e->SetTransient(false);
}

void RunWindow::outputOff()
{
    if (ControllerEngine* e = engine())
        switchOutputOff(*e);
}

void RunWindow::stopDataLog(int reason)
{
    frmKivStudio* studio = w ? w->mFrmKivStudio : nullptr;
    if (studio && studio->mFrmKiv && studio->mFrmKiv->frmMeter())
        studio->mFrmKiv->frmMeter()->StopDataLog(reason);
}

void RunWindow::closePrompt()
{
    // Looks at mPrompt directly and not through prompt(), which would create a prompt merely to
    // close it. promptProgress does the same.
    if (mPrompt)
        mPrompt->ClosePrompt();
}

RunPrompt* RunWindow::prompt()
{
    // The prompt is made when first needed and kept until renewAfterScript drops it. If the
    // factory gives none, the next call tries again.
    if (!mPrompt && runPromptFactory()) {
        mPrompt = runPromptFactory()();
        if (mPrompt)
            mPrompt->TransientResult = [this](int code, const QString& text) { mControl.TransientResult(code, text); };
    }
    return mPrompt.get();
}

void RunWindow::CloseRequested()
{
    // The shown prompt comes forward; otherwise the window does, and the
    // run loop tells the operator how to stop.
    if (mPrompt && mPrompt->isShown()) {
        mPrompt->bringToFront();
        return;
    }
    bringToFront();
    // Reached only when no prompt is on show, so a close attempt answered by raising the prompt
    // leaves no notice pending for the tick.
    mControl.CloseRequested();
}

// ---------------------------------------------------------------- the report

RichAppender* RunWindow::report()
{
    return w->mFrmReport ? &w->mFrmReport->appender() : nullptr;
}

QString RunWindow::reportTemplate() const
{
    return w->mFrmReport ? w->mFrmReport->templateName() : QString();
}

bool RunWindow::setReportTemplate(const QString& name)
{
    // Having no report counts as success, so a missing report does not look like a template that
    // failed to load.
    return !w->mFrmReport || w->mFrmReport->SetReportTemplate(name);
}

bool RunWindow::reportDirty() const
{
    return w->mFrmReport && w->mFrmReport->Dirty();
}

bool RunWindow::reportPromptSave()
{
    return w->reportPromptSave();
}

void RunWindow::reportInit()
{
    w->reportInit();
}

void RunWindow::showReport()
{
    if (!w->mFrmReport)
        return;
    QWidget* report = w->mFrmReport->window();
    WindowRegistry::showAsChild(report);
    ActivateForm(report);
}

QString RunWindow::summarizePreferences() const
{
    return w->summarizePreferences();
}

QString RunWindow::summarizeSourceInfo() const
{
    SourceInfoFacts facts;
    facts.major = AppInfo::versionMajor();
    facts.minor = AppInfo::versionMinor();
    facts.revision = AppInfo::versionRevision();
    // Without a connected source only the program version is filled in and the other facts keep
    // their defaults, so the header can still be written.
    if (const ControllerEngine* e = engine()) {
        const ControllerIdentity& id = e->identity();
        facts.idn = id.mIdn;
        facts.serialNumber = id.mSerialNum;
        facts.forms = id.mSupportedForms;
        facts.hasProgZo = id.mHasProgZo;
        facts.hasCurrentProtect = id.mHasCurrProt;
        facts.resource = w->resourceName();
        // The hardware configuration as the session's Setup page shows it.
        const SetupValues& setup = e->setup();
        // The numbers count separately for each kind of field: text(5) is the programmable
        // impedance in ohms, while currentText(5) is the range. They must follow any change to the
        // Setup page's fields.
        facts.xfmrRatio = setup.text(11);
        facts.ampsVoltsRatio = setup.text(12);
        facts.ctLocation = setup.currentText(6);
        facts.amplifiers = setup.text(13);
        facts.range = setup.currentText(5);
        facts.sense = setup.currentText(4);
        facts.transitionTime = setup.text(6);
        facts.csc = setup.checked(0);
        facts.progZo = setup.checked(1);
        facts.progZoOhms = setup.text(5);
        facts.currentProtect = setup.checked(3);
    }
    SummaryForm form;
    return SummarizeSourceInfo(form, facts);
}

QString RunWindow::summarizeComment(int step) const
{
    return w->summarizeComment(step);
}

// ---------------------------------------------------------------- the window

void RunWindow::bringToFront()
{
    if (QWidget* frame = WindowRegistry::frameOf(w))
        frame->raise();
}

void RunWindow::setRefreshEnabled(bool on)
{
    if (on)
        tmrRefresh.start();
    else
        tmrRefresh.stop();
}

void RunWindow::showRunState(const QString& text, const RunButtons& buttons, bool idle, bool defaultCursor)
{
    if (defaultCursor)
        w->unsetCursor();
    // This runs at every change of state, but the menu is brought up to date only when its New
    // entry disagrees with the idle state.
    if (w->mnuFileNew && idle != w->mnuFileNew->isEnabled())
        w->UpdateFileMenu();
    w->lbl[20]->setText(text);
    // STOP and REPORT are not listed, so a change of run state leaves them as they are.
    const std::pair<const char*, bool> keys[] = {{"START", buttons.start},
                                                 {"RESUME", buttons.resume},
                                                 {"STEP", buttons.step},
                                                 {"NEXT", buttons.next},
                                                 {"SHOW", buttons.show}};
    for (const auto& [key, on] : keys)
        if (QAction* a = w->runButton(QString::fromLatin1(key)))
            a->setEnabled(on);
    // Editing needs both the Allow Edit box and an idle run; while a step runs, the ticked box
    // alone does not open the controls.
    w->LockEditControls(w->ckb[0]->isChecked() && idle);
}

void RunWindow::done(int code, const QString& desc, const QDateTime& date)
{
    emit w->Done(code, desc, date);
}

// ---------------------------------------------------------------- the run loop

void RunWindow::armStepShot()
{
    // One shot pending at a time; the control ignores a shot that finds no
    // step armed or one already executing.
    if (mShotPending)
        return;
    // Stays set through all retries of the shot, so arming again while one waits for another
    // exchange to end does not put a second shot in the queue.
    mShotPending = true;
    // A delay of 0 still goes through the event loop, so whoever armed the step, such as the tick,
    // returns before the step begins.
    fireStepShot(0);
}

void RunWindow::fireStepShot(int delayMs)
{
    QTimer::singleShot(delayMs, this, [this] {
        // A shot that comes while another window's exchange waits for its
        // reply (a status poll), or while the controller owes a reply that
        // a read in pieces is still taking, would start its step's
        // exchanges on top of that exchange: the step starts once it is
        // over.
        if (AnyVisaWaitRunning() || controllerOwesAReply()) {
            // mShotPending is left set here, because this is still the same shot, only later.
            // Being bound to this window, it is dropped if the window goes first.
            fireStepShot(kShotRetryMs);
            return;
        }
        // Cleared before the step runs, for two reasons: the step lets the window system run, and
        // an arming that comes meanwhile must not be lost; and this window may be gone when
        // stepShot returns, so no member may be touched after it.
        mShotPending = false;
        mControl.stepShot();
    });
}

void RunWindow::setWaitCursor()
{
    w->setCursor(Qt::WaitCursor);
}

void RunWindow::updateStepStatus(int row)
{
    w->UpdateStepStatus(row, row);
}

void RunWindow::showRunFigures(const RunFigures& f)
{
    // The step's line is 18 (elapsed), 19 (remaining) and slide 1; the run's
    // is 14, 15 and slide 0.
    w->lbl[18]->setText(f.stepElapsed);
    if (f.stepRemaining)
        w->lbl[19]->setText(*f.stepRemaining);
    w->prgTest[1]->setValue(f.stepSlide);
    if (f.totalElapsed)
        w->lbl[14]->setText(*f.totalElapsed);
    if (f.totalRemaining)
        w->lbl[15]->setText(*f.totalRemaining);
    if (f.totalSlide)
        w->prgTest[0]->setValue(*f.totalSlide);
    // A step may keep the event loop waiting, so the figures are painted at once instead of being
    // left for the next paint event. Hidden widgets are passed over.
    for (QWidget* shown : {static_cast<QWidget*>(w->lbl[18]), static_cast<QWidget*>(w->lbl[19]),
                           static_cast<QWidget*>(w->prgTest[1]), static_cast<QWidget*>(w->lbl[14]),
                           static_cast<QWidget*>(w->lbl[15]), static_cast<QWidget*>(w->prgTest[0])})
        if (shown->isVisible())
            shown->repaint();
}

void RunWindow::elapsed(double t)
{
    emit w->Elapsed(t);
}

void RunWindow::clearControllerError()
{
    if (w && w->mFrmKivStudio)
        w->mFrmKivStudio->ClearError();
}

double RunWindow::transientElapsed() const
{
    const ControllerEngine* e = engine();
    if (!e)
        return 0;
    // A trigger older than the running step was another step's: this
    // step's transient has not started yet (its prompt opens before the
    // trigger, and the exchanges that lead to it take their time).
    const double t = ElapsedSeconds(e->status().triggerStartTime);
    // Compares two ages. With a step that began 10 seconds ago, a trigger 25 seconds old belongs
    // to an earlier step and gives 0, while one 4 seconds old gives 4.
    return t > ElapsedSeconds(mControl.mStepStartTime) ? 0 : t;
}

void RunWindow::promptProgress(double t)
{
    if (mPrompt)
        mPrompt->UpdateProgress(t);
}

// Has to be called before the first sequence window asks for its run; from then on the factory
// makes one RunWindow for each window that does.
void RegisterTestRuns()
{
    SetSequenceRunFactory([](frmTestSequence& window) { return std::make_unique<RunWindow>(window); });
}
