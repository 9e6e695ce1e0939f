/*
 * Runs the steady state and transient steps of a test sequence through the output sequence editor,
 * and takes the editor's edits back into the step they came from. A program travels from the step
 * record into the scratch database's Program and Segment tables, from there into the editor's
 * model, and then into a numbered controller program. Steps find the steady state step that holds
 * their program through BaseStep. During a run, mRun.mErrCode carries the outcome: work goes on
 * while it reads Run, and a stop or failure posted by someone else is left standing. The editor's
 * own requests come back here through its owner's mFrmTestSequence, which has to be bound before
 * loading and is released on destruction.
 */
#include "OutputSequenceSteps.h"

#include "ControllerEngine.h"
#include "DialogService.h"
#include "KivError.h"
#include "OutputSeqEditor.h"
#include "QuietErrors.h"
#include "RichText.h"
#include "RunControl.h"
#include "RunPrompt.h"
#include "StepProgramTables.h"
#include "StepRows.h"
#include "StudioServices.h"
#include "WindowRegistry.h"
#include "frmKivStudio.h"
#include "frmOutputSeq.h"
#include "frmOutputSeqBrowser.h"
#include "frmTestSequence.h"

#include <QDir>
#include <QFile>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTextDocument>

namespace {

const QString kLoadSource = QStringLiteral("LoadOutputSequence");

// A comment as the prompt's heading shows it: the text of a rich-text one.
QString plainText(const QString& comment)
{
    // Plain text goes back exactly as it is; only converted rich text is trimmed.
    if (!comment.startsWith(QLatin1String("{\\rtf")))
        return comment;
    QTextDocument doc;
    SetDocumentRtf(&doc, comment);
    return doc.toPlainText().trimmed();
}

// A transient passes as well, although its records lie in the steady state step its BaseStep
// names.
bool ownsProgram(const TestStepRecord& s)
{
    return s.isType(TestStepType::SteadyState) || s.isType(TestStepType::Transient);
}

// The program row of the scratch database, on its first record.
Recordset& firstProgramRow(TestSequenceDocument& doc)
{
    // The table is opened anew on each call, so rows rewritten since the last call are seen. The
    // result refers to the document's own mScratchProgram: a later call replaces what an earlier
    // caller still holds. An empty table comes back at eof, which the caller must test for before
    // reading fields.
    doc.mScratchProgram = doc.mScratchDb.openTable(QStringLiteral("Program"));
    if (!doc.mScratchProgram.eof())
        doc.mScratchProgram.moveFirst();
    return doc.mScratchProgram;
}

} // namespace

OutputSequenceSteps::OutputSequenceSteps(frmTestSequence& window, RunControl& run, std::function<RunPrompt*()> prompt)
    : w(&window), mRun(run), mPrompt(std::move(prompt))
{
    // The run counts steps from 0 and RunOutputSequence from 1, hence the + 1. The executor
    // captures this object, so the destructor has to take it out of the run again.
    const auto executor = [this](RunControl&, int step) { RunOutputSequence(step + 1); };
    mRun.setStepExecutor(int(TestStepType::SteadyState), executor);
    mRun.setStepExecutor(int(TestStepType::Transient), executor);
}

// Only a binding that is still this object's own is undone: the editor must have the same owner as
// at bindEditor, and that owner must still point here. A binding another window has made since
// then stays.
OutputSequenceSteps::~OutputSequenceSteps()
{
    // The run may outlive its window: it no longer runs these steps here.
    mRun.setStepExecutor(int(TestStepType::SteadyState), {});
    mRun.setStepExecutor(int(TestStepType::Transient), {});
    // The editor may outlive the window: it no longer calls back here.
    if (OutputSeqEditor* e = editor())
        if (e->mFrmKivStudio && e->mFrmKivStudio == mBoundOwner && mBoundOwner->mFrmTestSequence == this)
            mBoundOwner->mFrmTestSequence = nullptr;
}

// Null once the window or its editor is gone. Code that prompts or talks to the controller asks
// again afterwards instead of keeping the old pointer.
OutputSeqEditor* OutputSequenceSteps::editor() const
{
    return w ? w->mSeqEditor.data() : nullptr;
}

frmOutputSeqBrowser* OutputSequenceSteps::browser() const
{
    return w ? w->mFrmOutputSeqBrowser : nullptr;
}

frmKivStudio* OutputSequenceSteps::studio() const
{
    return w ? w->mFrmKivStudio : nullptr;
}

// Makes this object the receiver of the editor's requests and remembers the owner for the
// destructor. It throws when there is no editor, so load can use editor() right after it without a
// test.
void OutputSequenceSteps::bindEditor()
{
    OutputSeqEditor* e = editor();
    if (!e || !e->mFrmKivStudio)
        throw KivError(KivErr::BadData, kLoadSource, QStringLiteral("The output sequence editor is not open."));
    mBoundOwner = e->mFrmKivStudio;
    mBoundOwner->mFrmTestSequence = this;
    if (auto* owner = dynamic_cast<StudioSeqOwner*>(mBoundOwner))
        owner->sync();
}

// ---------------------------------------------------------------- loading

void OutputSequenceSteps::LoadOutputSequence(int i)
{
    // Without force the editor's contents stay when it already shows a program with the step's
    // CRC.
    load(i, false);
}

void OutputSequenceSteps::load(int i, bool force)
{
    TestSequenceDocument& doc = w->document();
    if (i < 0 || i >= doc.mSteps.size() || !ownsProgram(doc.mSteps[i]))
        throw KivError(KivErr::BadData, kLoadSource,
                       QStringLiteral("Step %1 is not a steady state or transient step.").arg(i + 1));
    // For a transient at index 4 with BaseStep 3, the waveforms and program records come from step
    // 3, while the file name and the wanted CRC come from step 4. These checks all throw before
    // the editor's model is touched.
    const int p = doc.mSteps[i].BaseStep;
    if (p < 0 || p >= doc.mSteps.size() || !doc.mSteps[p].isType(TestStepType::SteadyState))
        throw KivError(KivErr::BadData, kLoadSource,
                       QStringLiteral("Step %1 has no steady state step above it to take its program from.").arg(i + 1));
    if (!doc.mScratchDb.isOpen())
        throw KivError(KivErr::BadData, kLoadSource, QStringLiteral("The scratch sequence is not open."));
    bindEditor();
    OutputSeqEditor& e = *editor();
    OutputSeqModel& m = e.model;
    m.mFileName = doc.stepSequenceFile(i);
    // Mode 1 becomes 2 and mode 0 becomes 3; other modes stay. This must come before
    // loadWaveforms, which hands the mode on to InitWaves.
    if (m.mMode == 1)
        m.mMode = 2;
    if (m.mMode == 0)
        m.mMode = 3;
    loadWaveforms(e, p);

    // The scratch database holds the step's program unless its CRC says otherwise.
    const qint16 wanted = doc.mSteps[i].ModCrc;
    Recordset& program = firstProgramRow(doc);
    // A value sure to differ from the wanted CRC: 100 gives 99, and the lowest 16-bit value wraps
    // round to the highest. An empty table or a calculation that throws therefore ends in a
    // rewrite.
    qint16 held = qint16(wanted - 1);
    if (!program.eof()) {
        try {
            OutputSeqStore::Crc c = program.toInteger16(QStringLiteral("CRC"));
            held = e.store().CalcModCRC(c, program);
        } catch (const std::exception&) {
            held = qint16(wanted - 1);
        }
    }
    if (held != wanted)
        RewriteStepProgram(p);

    // The editor shows it again only when it shows another program.
    if (force || m.staStatus.value(QStringLiteral("CRC")).text != QString::number(wanted)) {
        // Opened again, because RewriteStepProgram may have replaced both the rows and the
        // recordset since the CRC was checked.
        Recordset& row = firstProgramRow(doc);
        std::optional<OutputSeqStore::Crc> c;
        Recordset segments = doc.mScratchDb.openRecordset(Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG")));
        {
            // Events stay ignored while the fields are filled and each number field goes through
            // its lost-focus handling. The rollback puts the former value back even when one of
            // these calls throws.
            const QScopedValueRollback ignore(m.mIgnoreEvents, true);
            c = e.store().UpdateNominal(row);
            e.store().UpdateSegments(c, &segments);
            for (int k = 0; k < int(m.num.size()); ++k)
                e.num_LostFocus(k);
        }
        // No CRC from the two updates counts as 0 at the start of the calculation.
        OutputSeqStore::Crc crc = c.value_or(0);
        e.store().CalcModCRC(crc, row);
        m.setProgCRC(QString::number(crc));
        m.mSegmentClipboard.clear();
        e.recompute();
        // The preview's pass shows what it computed; the step's CRC stands.
        m.setProgCRC(QString::number(crc));
        emit e.sequenceReset();
    }
    // Done whether or not the editor was refilled, and after the filling, so that nothing set on
    // the way leaves the file marked as changed and makes the next run ask about saving.
    m.setFileDirty(false);
    m.setFileExists(true);
    e.UpdateFormTitle();
}

// Brings the wave list in line with the waveforms of step p, row by row, and sends only rows that
// differ. Without a wave list or a session it does nothing.
void OutputSequenceSteps::loadWaveforms(OutputSeqEditor& e, int p)
{
    SeqWaves* waves = e.mFrmWaves();
    SeqSession* session = e.mFrmKiv();
    if (!waves || !session)
        return;
    waves->InitWaves(session, e.model.mMode);
    const int count = session->mMaxWaveforms;
    // A copy: waveforms added below to fill gaps are shown in the editor but do not get into the
    // step's record.
    QList<StepWaveformRecord> work = w->document().mSteps[p].WaveformData;
    const StudioWaveLibrary* library = studio() ? studio()->mOwned.library.get() : nullptr;
    // Waveforms count from 1 and the list from 0, hence work[n - 1]. With 3 records and a count of
    // 5, passes 4 and 5 each append one fresh waveform, filled from the library when it has that
    // row.
    for (int n = 1; n <= count && n <= waves->waveCount(); ++n) {
        if (work.size() < n) {
            // The step lacks this waveform: the Studio's library lends its own.
            while (work.size() < n)
                work.append(TestDocument::freshWaveform());
            if (const std::optional<StudioWaveRow> lent = library ? library->waveRow(n) : std::nullopt) {
                StepWaveformRecord& x = work[n - 1];
                x.Title = lent->title;
                x.Source = lent->source;
                x.Date = lent->date;
                x.Comments = lent->comments;
                x.Crc = lent->crc.value_or(0);
                x.Preview = lent->preview;
                x.Values = QList<float>(lent->samples.begin(), lent->samples.end());
            }
        }
        const StepWaveformRecord& x = work[n - 1];
        const SeqWaveRow shown = waves->waveRow(n);
        // The test for an empty CRC text matters because it would convert to 0 and match a
        // waveform whose CRC is 0. Samples and preview are not compared; the CRC and the labels
        // stand for them.
        if (!shown.crcText.isEmpty() && shown.crcText.toInt() == x.Crc && shown.title == x.Title
            && shown.source == x.Source && shown.date == x.Date && shown.comment.trimmed() == x.Comments.trimmed())
            continue;
        SeqWaveRow row;
        row.title = x.Title;
        row.source = x.Source;
        row.date = x.Date;
        row.comment = x.Comments.trimmed();
        row.crcText = QString::number(x.Crc);
        row.preview = x.Preview;
        row.samples.assign(x.Values.begin(), x.Values.end());
        waves->ReadWaveInfo(n, row);
    }
}

// The caller vouches for programStep: it is used as an index without a check.
void OutputSequenceSteps::RewriteStepProgram(int programStep)
{
    TestSequenceDocument& doc = w->document();
    DeleteStepRecords();
    WriteProgramRecords(doc.mSteps[programStep], 1, doc.mScratchDb);
    // DeleteStepRecords opened both recordsets on the emptied tables, so they are opened again to
    // take in the new rows.
    doc.mScratchProgram = doc.mScratchDb.openTable(QStringLiteral("Program"));
    doc.mScratchSegment = doc.mScratchDb.openTable(QStringLiteral("Segment"));
}

void OutputSequenceSteps::DeleteStepRecords()
{
    TestSequenceDocument& doc = w->document();
    // Whatever is missing or empty is passed over.
    for (const char* table : {"Segment", "Program"}) {
        // Each table has its own try, so a failure on Segment does not keep Program from being
        // emptied.
        try {
            doc.mScratchDb.deleteRows(Query(QString::fromLatin1(table)));
        } catch (const std::exception&) {
        }
    }
    try {
        doc.mScratchProgram = doc.mScratchDb.openTable(QStringLiteral("Program"));
        doc.mScratchSegment = doc.mScratchDb.openTable(QStringLiteral("Segment"));
    } catch (const std::exception&) {
    }
}

// ---------------------------------------------------------------- storing

void OutputSequenceSteps::StoreStepProgram(int programNumber, qint16 crc, bool& executing)
{
    // The editor is used without a test, so callers must have loaded the step or checked the
    // editor first.
    TestSequenceDocument& doc = w->document();
    OutputSeqEditor& e = *editor();
    frmOutputSeqBrowser* b = browser();
    QString name;
    // The store is skipped when the browser already lists this CRC for the program number. Without
    // a browser the held text is empty, which matches no number, so the program is stored.
    const QString held = b ? b->GetProgNameCRC(programNumber, name) : QString();
    if (held != QString::number(crc))
        e.store().StoreProgram(doc.mScratchDb, programNumber, 1);
    // Set before the early return below, so the caller can rely on it in either case.
    executing = e.model.ExecutingProgram() == programNumber;
    // A controller error shows up as text in the Studio's mErrDesc, not as a return value. With
    // such a text the browser's list and the active program stay as they were.
    if (!b || (studio() && !studio()->mErrDesc.isEmpty()))
        return;
    const QString f = e.model.mFileName;
    // The old entry goes first, so the file is listed once and with the records just stored. The
    // link to the program number names that entry and follows it.
    b->FileListDeleteItem(f);
    b->FileListAddItem(f, doc.mScratchDb, firstProgramRow(doc));
    b->LinkFileToProgram(f, programNumber, crc);
    e.model.setActiveProgram(programNumber);
    e.setExecutingProgramReport(e.model.ExecutingProgram());
}

// ---------------------------------------------------------------- running

bool OutputSequenceSteps::RunOutputSequence(int step)
{
    const int i = step - 1;
    TestSequenceDocument& doc = w->document();
    if (i < 0 || i >= doc.mSteps.size() || !ownsProgram(doc.mSteps[i])) {
        mRun.postFailed(QStringLiteral("Step %1 is not a steady state or transient step.").arg(step));
        return false;
    }
    const QuietErrors quiet(studio());
    try {
        return runStep(i);
    } catch (const KivError& err) {
        // The Studio's own report of a controller error stands; anything
        // else fails the step with its text.
        if (mRun.mErrCode == ResultCode::Run)
            mRun.postFailed(err.description());
        return false;
    }
}

bool OutputSequenceSteps::runStep(int i)
{
    TestSequenceDocument& doc = w->document();
    OutputSeqEditor* e = editor();
    if (!e || !browser()) {
        mRun.postFailed(QStringLiteral("The output sequence editor is not open."));
        return false;
    }
    if (e->model.fileDirty()) {
        const int answer = browser()->PromptSave();
        // The prompt may have closed the editor, so the pointer is fetched again.
        e = editor();
        // Cancel stops the run, and so does a Yes after which the file is still marked as changed,
        // since that save did not go through. The stop carries no error text.
        if (answer == vbCancel || (answer == vbYes && e && e->model.fileDirty())) {
            mRun.mErrCode = ResultCode::Stop;
            mRun.mErrDesc.clear();
            mRun.mErrDate = QDateTime::currentDateTime();
            return false;
        }
        if (answer == vbNo)
            w->CloseOutputSequence();
        if (!e) {
            mRun.postFailed(QStringLiteral("The output sequence editor is not open."));
            return false;
        }
    }
    const int p = doc.mSteps[i].BaseStep;
    if (p < 0 || p >= doc.mSteps.size() || !doc.mSteps[p].isType(TestStepType::SteadyState)) {
        mRun.postFailed(QStringLiteral("Step %1 has no steady state step above it to take its program from.").arg(i + 1));
        return false;
    }
    // 0 means no slot has been chosen yet. The one found is kept in the step, so later runs use it
    // again.
    if (doc.mSteps[i].ProgramSlot == 0)
        doc.mSteps[i].ProgramSlot = qint16(mRun.FindProgramSlot(i, int(doc.mSteps.size()) - 1));
    const int slot = doc.mSteps[i].ProgramSlot;
    if (slot < 1 || slot > 99) {
        mRun.postFailed(QStringLiteral("No controller program is free for step %1: check the Program List.").arg(i + 1));
        return false;
    }

    // Loading has to come first: it puts the program into the scratch database and the editor, and
    // the store sends it from there.
    LoadOutputSequence(i);
    bool executing = false;
    StoreStepProgram(slot, doc.mSteps[p].ModCrc, executing);
    // The store reports trouble by changing the run's code, so the code is tested before anything
    // is executed.
    if (mRun.mErrCode != ResultCode::Run)
        return false;
    e = editor();
    if (!e)
        return false;
    // A slot the controller already executes goes straight to the change handler; any other is
    // switched on through the control.
    if (executing)
        e->cmdExecute_ValueChanged(true);
    else
        e->setCmdExecute(true);
    if (mRun.mErrCode != ResultCode::Run)
        return false;
    if (doc.mSteps[i].isType(TestStepType::Transient))
        return runTransient(i, p);
    // A steady state step is done once its program is executing. Its planned time is not waited
    // out here.
    mRun.mStepPercent = 100;
    mRun.postDone();
    return true;
}

bool OutputSequenceSteps::runTransient(int i, int p)
{
    TestSequenceDocument& doc = w->document();
    const TestStepRecord& program = doc.mSteps[p];
    // A program without transient segments has nothing to trigger.
    if (program.NumberOfSegments.trimmed().toInt() <= 0 || program.Segments.isEmpty()) {
        // A segment count that is not a number converts to 0 and ends here too, as does a positive
        // count with an empty segment list.
        mRun.postFailed(QStringLiteral("This output sequence does not contain a transient."));
        return false;
    }
    const bool endless = program.EventMode.trimmed() == QLatin1String("1");
    OutputSeqEditor* e = editor();
    if (!e)
        return false;
    // The transient counts as started from here (also in a soft start): the
    // prompt's verdict or STOP ends an endless one, the end of its planned
    // time any other.
    mRun.mTransientStarted = true;
    RunPrompt* prompt = nullptr;
    if (endless) {
        // The operator ends an endless transient, within its time limit when
        // it has one. The prompt opens before the trigger: the controller
        // session waits for the end of the transient it triggers, and the
        // prompt's verdict is what ends it.
        const QString limit = doc.mSteps[i].Parameter.trimmed();
        // Without a limit text both times are -1, for the run as well as for the prompt.
        const auto [minimum, maximum] =
            limit.isEmpty() ? std::pair<double, double>{-1, -1} : StepRows::ParseTimeLimit(limit);
        mRun.mTransientMinTime = minimum;
        mRun.mTransientMaxTime = maximum;
        // Without a prompt an endless transient goes on until something else, such as STOP,
        // changes the run's code.
        prompt = mPrompt ? mPrompt() : nullptr;
        if (prompt)
            prompt->ShowPrompt(mRun.RunCaption(2), 2, plainText(doc.mSteps[i].Comment), minimum, maximum);
    }
    // The editor and the run's code are both looked at again, since showing the prompt may have
    // let either change. The trigger goes out only while the run is still on.
    e = editor();
    if (!e)
        mRun.postFailed(QStringLiteral("The output sequence editor is not open."));
    else if (mRun.mErrCode == ResultCode::Run)
        e->setCmdTrigger(true);
    if (mRun.mErrCode != ResultCode::Run) {
        // A trigger that failed leaves nothing for the operator to judge.
        if (prompt && prompt->isShown())
            prompt->ClosePrompt();
        // The trigger may return only after the transient has ended, so a verdict given meanwhile
        // is found here. Done counts as success, any other code as failure.
        return mRun.mErrCode == ResultCode::Done;
    }
    const double planned = doc.mSteps[i].Seconds;
    // The planned time counts from the trigger's return, not from the start of the step: with
    // start at 4 s and 10 s planned, the loop ends at 14 s.
    const double start = mRun.StepElapsedTime();
    // The loop calls nothing but StepElapsedTime, so that call is this thread's one chance to take
    // in a verdict or STOP. An endless transient leaves only through a changed code.
    while (mRun.mErrCode == ResultCode::Run) {
        const double t = mRun.StepElapsedTime();
        if (!endless && t - start >= planned)
            break;
    }
    // A code other than Run was posted by someone else and must not be overwritten by postDone.
    // Still Run means the planned time is over.
    if (mRun.mErrCode != ResultCode::Run)
        return mRun.mErrCode == ResultCode::Done;
    mRun.mStepPercent = 100;
    mRun.postDone();
    return true;
}

// ---------------------------------------------------------------- the editor's requests

QString OutputSequenceSteps::VoltLimMin() const
{
    // The four limit readers answer with an empty text once the window is gone.
    return w ? w->document().VoltLimMin() : QString();
}

QString OutputSequenceSteps::VoltLimMax() const
{
    return w ? w->document().VoltLimMax() : QString();
}

QString OutputSequenceSteps::FreqLimMin() const
{
    return w ? w->document().FreqLimMin() : QString();
}

QString OutputSequenceSteps::FreqLimMax() const
{
    return w ? w->document().FreqLimMax() : QString();
}

void OutputSequenceSteps::RefreshLimits(bool flag)
{
    if (w)
        w->document().RefreshLimits(flag);
}

void OutputSequenceSteps::OutputSequenceChanged(const QString& path, bool changed)
{
    if (!w)
        return;
    TestSequenceDocument& doc = w->document();
    const int s = doc.OutputSeqPathToStep(path);
    // The mark only shows: the step's description stays as the user wrote it.
    const int marked = changed ? s : -1;
    // Repeated reports of the same state stop here, without another repaint. A change in the file
    // of step index 4 sets the mark to 4, a second one does nothing, and a report of no change
    // sets it to -1.
    if (doc.mEditorDirtyStep == marked)
        return;
    doc.mEditorDirtyStep = marked;
    w->RefreshStepRow();
}

// No run is there to take a failure, so the error is shown to the user instead of being passed on
// to the editor.
void OutputSequenceSteps::RevertOutputSequence(const QString& path)
{
    if (!w)
        return;
    const int s = w->document().OutputSeqPathToStep(path);
    if (s < 0)
        return;
    try {
        // The user's edits are dropped, whatever CRC they left.
        load(s, true);
    } catch (const KivError& err) {
        MsgBox(err.description(), vbExclamation | vbOKOnly, QStringLiteral("Revert Output Sequence"));
    }
}

// Takes the edited program back into the steady state step behind the file. The new record is
// built completely in mStepBuffer first, and the step is overwritten only after the database and
// the controller have raised no error, so an early return leaves the step's program as it was.
void OutputSequenceSteps::UpdateOutputSequence(const QString& path)
{
    if (!w)
        return;
    TestSequenceDocument& doc = w->document();
    OutputSeqEditor* e = editor();
    if (!doc.mScratchDb.isOpen() || !e)
        return;
    // A file that names no step of this sequence changes nothing.
    const int s = doc.OutputSeqPathToStep(path);
    if (s < 0)
        return;
    const int b = doc.mSteps[s].BaseStep;
    SeqWaves* waves = e->mFrmWaves();
    const int count = e->mFrmKiv() ? e->mFrmKiv()->mMaxWaveforms : 0;
    if (b < 0 || b >= doc.mSteps.size() || !doc.mSteps[b].isType(TestStepType::SteadyState) || !waves || count <= 0) {
        MsgBox(QStringLiteral("The output sequence cannot be taken back into step %1.").arg(s + 1),
               vbExclamation | vbOKOnly, QStringLiteral("Update Output Sequence"));
        return;
    }
    frmKivStudio* st = studio();
    try {
        DeleteStepRecords();
        Recordset programRows = doc.mScratchDb.openTable(QStringLiteral("Program"));
        Recordset segmentRows = doc.mScratchDb.openTable(QStringLiteral("Segment"));
        const qint16 c = e->store().UpdateOutputSequenceDB(programRows, segmentRows);
        e->model.setProgCRC(QString::number(c));
        // Cleared here so that a text found in mErrDesc after the store belongs to this store and
        // not to an earlier fault.
        if (st)
            st->ClearError();
        const int program = e->model.ActiveProgram();
        // Only an active program from 1 to 99 is sent to the controller again; otherwise just the
        // step is updated.
        if (program >= 1 && program <= 99) {
            bool executing = false;
            const QuietErrors quiet(st);
            StoreStepProgram(program, c, executing);
        }
        // A controller error keeps the step's program as it was.
        if (st && !st->mErrDesc.isEmpty())
            return;
        // The step is built from the rows as written to the scratch database, with the segments in
        // SEG order.
        Recordset segments = doc.mScratchDb.openRecordset(Query(QStringLiteral("Segment")).orderBy(QStringLiteral("SEG")));
        doc.mStepBuffer.clear();
        doc.StepFromProgramRecord(firstProgramRow(doc), segments, QString());
    } catch (const KivError& err) {
        MsgBox(err.description(), vbExclamation | vbOKOnly, QStringLiteral("Update Output Sequence"));
        return;
    }
    if (doc.mStepBuffer.isEmpty())
        return;
    // A reference into the buffer, so the waveforms appended below are also in the copy that goes
    // to the clipboard.
    TestStepRecord& built = doc.mStepBuffer[0];
    built.WaveformData.clear();
    // The step gets one record for every waveform the session allows. With a count of 5 and 3 rows
    // in the wave list, records 4 and 5 have blank labels, CRC 0 and the samples of a fresh
    // waveform.
    for (int n = 1; n <= count; ++n) {
        const SeqWaveRow row = n <= waves->waveCount() ? waves->waveRow(n) : SeqWaveRow{};
        StepWaveformRecord x = TestDocument::freshWaveform();
        x.Crc = qint16(row.crcText.toInt());
        x.Title = row.title;
        x.Comments = row.comment;
        x.Source = row.source;
        x.Date = row.date;
        x.RmsFactor = row.rmsFactor;
        // Read by the rules of the default locale, such as a decimal comma; text that cannot be
        // read gives 0.
        x.MaxVrms = QLocale().toFloat(row.maxVrms.trimmed());
        x.Preview = row.preview;
        if (!row.samples.empty())
            x.Values = QList<float>(row.samples.begin(), row.samples.end());
        built.WaveformData.append(x);
    }
    // Copied before the step's own settings are merged in, so the clipboard does not carry the old
    // step's description, result or slot.
    w->ClipboardSteps = doc.mStepBuffer;

    // The program and its comment come from the editor; what the user set
    // on the step itself stays.
    const TestStepRecord old = doc.mSteps[b];
    TestStepRecord next = built;
    next.Enable = old.Enable;
    next.Desc = old.Desc;
    next.Parameter = old.Parameter;
    next.ReportFlags = old.ReportFlags;
    next.Result = old.Result;
    next.ProgramSlot = old.ProgramSlot;
    doc.mSteps[b] = next;

    e->model.setFileDirty(false);
    e->UpdateFormTitle();
    w->PruneOrphanTransientSteps();
    w->RefreshStepRow();
    // Pruning may have shortened the list, so index s is checked against the new size before it is
    // used.
    if (s < doc.mSteps.size() && doc.mSteps[s].BaseStep == b)
        return;
    // The step the file named is gone: the editor goes on under the file of
    // the Steady State step.
    const QString file = doc.stepSequenceFile(b);
    QFile::remove(file);
    e->model.mFileName = file;
    e->UpdateFormTitle();
    // selectRows counts rows from 1, the model's index from 0.
    w->selectRows(b + 1, b + 1);
    w->gridSteps->scrollTo(w->stepModel->index(b, 0));
}

bool OutputSequenceSteps::OpenStepProgram(int i)
{
    TestSequenceDocument& doc = w->document();
    frmKivStudio* st = studio();
    frmOutputSeqBrowser* b = browser();
    OutputSeqEditor* e = editor();
    if (!st || !b || !e || i < 0 || i >= doc.mSteps.size())
        return false;
    st->ClearError();
    st->mErrSource = QStringLiteral("Open Output Sequence");
    w->setCursor(Qt::WaitCursor);
    // Restores the cursor on each way out below, early returns and exceptions included, unless the
    // document's run state is 2 by then.
    struct Cursor {
        frmTestSequence* w;
        ~Cursor()
        {
            if (w && w->document().mRunState != 2)
                w->unsetCursor();
        }
    } cursor{w};
    try {
        QDir().mkpath(TestSequenceDocument::stepSequenceFolder());
        if (e->model.FastMode())
            e->ClearAll();
        e->model.mMode = 2;
        if (!w->CheckProgramList())
            return false;
        QStringList table = w->ProgramTable;
        // GetCrcList fills a std::vector in place, so the program table is copied out and back.
        // The run must have the fresh list before FindProgramSlot is asked.
        std::vector<QString> list(table.begin(), table.end());
        b->GetCrcList(list);
        mRun.mProgramSlots = QStringList(list.begin(), list.end());
        const int slot = mRun.FindProgramSlot(i, int(doc.mSteps.size()) - 1);
        // Chosen anew on each opening, unlike in a run, where a slot already set is kept.
        doc.mSteps[i].ProgramSlot = qint16(slot);
        LoadOutputSequence(i);
        bool executing = false;
        // Without a usable slot the program still opens in the editor; it is just not stored in
        // the controller.
        if (slot >= 1 && slot <= 99)
            StoreStepProgram(slot, doc.mSteps[i].ModCrc, executing);
        st->CheckError();
    } catch (const KivError& err) {
        MsgBox(err.description(), vbExclamation | vbOKOnly, QStringLiteral("Open Output Sequence"));
        return false;
    }
    if (frmOutputSeq* window = w->mFrmOutputSeq()) {
        WindowRegistry::showAsChild(window);
        WindowRegistry::activate(window);
    }
    if (OutputSeqEditor* shown = editor())
        shown->store().CheckWaveSubstitute();
    return true;
}
