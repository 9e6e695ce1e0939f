// The editor's toolbar (revert, save as, waveforms, details), saving and
// storing the sequence, the execute and trigger runs, and the run state the
// controller reports (executing program, front-panel buttons, the 100 ms tick).

#include "OutputSeqEditor.h"

#include "DialogService.h"
#include "Durations.h"
#include "ControllerCapabilities.h"
#include "Identity.h"
#include "KivError.h"
#include "NumberText.h"
#include "PathHelpers.h"
#include "SeqCells.h"
#include "Timing.h"

#include <QFileInfo>

using namespace SeqCells;

namespace {

// Serves both as the error source of a run and as the title of its message boxes.
const QString kExecuteTitle = QStringLiteral("Execute Output Sequence");

// Sets a flag for a scope and puts back the value it had.
class FlagScope {
public:
    FlagScope(bool& flag, bool value) : mFlag(flag), mSaved(flag) { mFlag = value; }
    ~FlagScope() { mFlag = mSaved; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& mFlag;
    bool mSaved;
};

// The graph's tag is "0" while limits are written, and "1" again on every
// exit, the error path included.
class GraphTagScope {
public:
    explicit GraphTagScope(QString& tag) : mTag(tag) { mTag = QStringLiteral("0"); }
    ~GraphTagScope() { mTag = QStringLiteral("1"); }
    GraphTagScope(const GraphTagScope&) = delete;
    GraphTagScope& operator=(const GraphTagScope&) = delete;

private:
    QString& mTag;
};

} // namespace

// A program number of 0 or below has no stored program and gives "0", the same text the model uses
// for no CRC. The text is compared with the CRC panel to tell whether the controller holds this
// sequence.
QString OutputSeqEditor::StoredProgramCRC() const
{
    const int p = model.ActiveProgram();
    if (p <= 0)
        return QStringLiteral("0");
    return GetProgNameCRC ? GetProgNameCRC(p) : QString();
}

// ---- toolbar ---------------------------------------------------------------------------

void OutputSeqEditor::toolBar_ButtonClick(const QString& key)
{
    SeqTestSequence* test = mFrmKivStudio ? mFrmKivStudio->mFrmTestSequence : nullptr;
    if (key == QLatin1String("REVERT")) {
        EndCellEdit();
        segRow = segRowSel = -1;
        emit segmentSelectionChanged(-1, -1);
        // In a test step the test sequence does the revert, and below the save, so the file is not
        // handled here.
        if (model.mMode == 2) {
            if (test)
                test->RevertOutputSequence(model.mFileName);
            return;
        }
        // Both are read before the file is closed and opened again: the program number goes into
        // the call, and the exists flag is put back after it.
        const bool exists = model.FileExists();
        const int program = model.ActiveProgram();
        // The file is let go before it is read again.
        store().CloseSequenceDatabase();
        OpenSequenceFile(model.mFileName, program, model.mMode);
        model.setFileExists(exists);
        store().CheckWaveSubstitute();
    } else if (key == QLatin1String("SAVEAS")) {
        segRow = segRowSel = -1;
        emit segmentSelectionChanged(-1, -1);
        if (model.mMode == 2) {
            if (test)
                test->UpdateOutputSequence(model.mFileName);
            return;
        }
        // Code 0 is a Save As from the toolbar; executeRun passes 1 or 2 instead.
        int code = 0;
        emit SaveAs(&code);
    } else if (key == QLatin1String("WAVEFORMS")) {
        if (mWaves)
            mWaves->Activate();
        emit showWavesRequested();
    } else if (key == QLatin1String("DETAILS")) {
        if (!mTrans)
            return;
        mTrans->Activate();
        emit showDetailsRequested();
        store().OpenTransientDetails(true);
    }
}

// Writes the file, stores the program when the sequence has a number above 0, and tells the test
// sequence in mode 2. Returns false only when the user declines to replace another file; failures
// leave as exceptions.
bool OutputSeqEditor::SaveSequence()
{
    EnableControls(false);
    // The destructor turns the controls on again on every way out, an exception included.
    struct Enable {
        OutputSeqEditor* e;
        ~Enable() { e->EnableControls(true); }
    } enable{this};
    // The extension follows the form, so form 3 saves "name.fm3". Changing the form therefore
    // changes the path.
    const QString path = StripExtension(model.mFileName) + QStringLiteral(".fm") + QString::number(model.mKivForm);
    // A new form gives a new file name: another sequence of that name is
    // not replaced without asking.
    if (QFileInfo(path).absoluteFilePath() != QFileInfo(model.mFileName).absoluteFilePath()
        && QFileInfo::exists(path)) {
        QString folder, name;
        SplitPath(path, folder, name);
        if (MsgBox(QStringLiteral("\"%1\" already exists.\r\nDo you want to replace it?").arg(name),
                   vbYesNo | vbQuestion, QStringLiteral("Save Output Sequence")) != vbYes)
            return false;
    }
    {
        // Control changes made while writing and storing must not count as user input. The scope
        // ends before Saved is emitted, so its listeners find the flag as it was.
        FlagScope ignore(model.mIgnoreEvents, true);
        store().CreateSequenceFile(path, true, false);
        if (model.ActiveProgram() > 0) {
            // The writer may hold the new file; it is let go for the store
            // and held again afterwards.
            store().CloseSequenceDatabase();
            Database db = Database::open(model.mFileName, Database::ReadOnly);
            store().StoreProgram(db, model.ActiveProgram(), 1);
            if (model.mMode == 1)
                store().HoldSequenceDatabase(db);
        }
        SeqTestSequence* test = mFrmKivStudio ? mFrmKivStudio->mFrmTestSequence : nullptr;
        if (model.mMode == 2 && test)
            test->UpdateOutputSequence(model.mFileName);
    }
    if (model.mMode == 1)
        emit Saved();
    return true;
}

// ---- execute and trigger -----------------------------------------------------------------

void OutputSeqEditor::setCmdExecute(bool value)
{
    // An unchanged value does nothing, so the handler runs only on a real change. The value is set
    // before the handler is called, because executeRun reads the button values while it works.
    if (cmdExecute.value == value)
        return;
    cmdExecute.value = value;
    emit runStateChanged();
    cmdExecute_ValueChanged(value);
}

void OutputSeqEditor::setCmdTrigger(bool value)
{
    if (cmdTrigger.value == value)
        return;
    cmdTrigger.value = value;
    emit runStateChanged();
    cmdTrigger_ValueChanged(value);
}

// Puts both buttons up with events ignored, so their handlers do not send stop commands to the
// controller. The output button then shows the output's real state.
void OutputSeqEditor::cancelExecute()
{
    FlagScope ignore(model.mIgnoreEvents, true);
    setCmdExecute(false);
    setCmdTrigger(false);
    ButtonStatus(1, mFrmKiv() && mFrmKiv()->cmdOutput);
    emit ButtonsChanged();
}

// Runs executeRun and is the one place that catches its errors. A run asked for without a session
// just puts the button up again.
void OutputSeqEditor::cmdExecute_ValueChanged(bool value)
{
    if (model.mIgnoreEvents)
        return;
    EndCellEdit();
    SeqStudio* studio = mFrmKivStudio;
    SeqSession* s = mFrmKiv();
    if (!studio || !s) {
        // No controller to run it on.
        FlagScope ignore(model.mIgnoreEvents, true);
        setCmdExecute(false);
        return;
    }
    try {
        executeRun(value);
    } catch (const KivError& e) {
        // The tags are cleared before the state is asked for again. A "SKIP" left behind would
        // keep setExecutingProgramReport from correcting the buttons, and a "T" would hold the
        // trigger button down.
        cmdExecute.tag.clear();
        cmdTrigger.tag.clear();
        graphTag = QStringLiteral("1");
        // This one error number is not logged, but the state is refreshed for it as for the
        // others.
        if (e.number() != -123)
            s->LogError(e.description());
        s->UpdateExecutingProgram();
        model.mIgnoreEvents = false;
    } catch (const std::exception& e) {
        cmdExecute.tag.clear();
        cmdTrigger.tag.clear();
        graphTag = QStringLiteral("1");
        s->LogError(QString::fromUtf8(e.what()));
        s->UpdateExecutingProgram();
        model.mIgnoreEvents = false;
    }
    emit runStateChanged();
}

// Brings the controller to the state this sequence needs, then starts it. The order matters: stop
// what runs, check limits, save and store, then form, waveforms, frequency span and limits, and
// last the program and its transient. CheckError follows the commands so that a failure is noticed
// before the next step is sent.
void OutputSeqEditor::executeRun(bool value)
{
    SeqStudio& studio = *mFrmKivStudio;
    SeqSession& s = *mFrmKiv();
    studio.ClearError();
    studio.mErrSource = kExecuteTitle;

    // The controller still runs a transient or an execute: once it is idle
    // the tick replays the request.
    if (s.cmdTrans || s.cmdExecute) {
        // Only the transient is stopped here. The request is remembered as 1 (run) or 2 (stop),
        // and UpdateTimers repeats it when s.cmdExecute has dropped. A run keeps the trigger tag,
        // so a waiting trigger survives the delay; a stop drops it.
        s.setTrans(false);
        studio.CheckError();
        if (value) {
            mPendingExecute = 1;
        } else {
            cmdTrigger.tag.clear();
            mPendingExecute = 2;
        }
        return;
    }
    if (!value) {
        cmdTrigger.tag.clear();
        // Stopping means executing program 0, which the PROG panel shows as manual mode. This
        // branch makes no call to switch the output off.
        studio.SelectProgram(QStringLiteral("P0"));
        studio.CheckError();
        s.setExecute(true);
        studio.CheckError();
        return;
    }
    // The current cell moves to the heading, so no segment stays selected during the run.
    segRow = segRowSel = 0;
    emit currentCellChanged(&model.tblSegments, 0, 0);

    if (model.mLimitError) {
        QString text = QStringLiteral("This output sequence cannot be executed because it contains one or more "
                                      "voltages, \r\ndegrees or frequencies outside the allowable limits.\r\n\r\n");
        if (mWindowVisible) {
            text += QStringLiteral("These items are highlighted in red. Edit these values or change the limits by "
                                   "right-clicking that item.");
            emit raiseRequested();
        } else {
            text += QStringLiteral("Open the sequence file and edit the items in red.");
        }
        // Caught in cmdExecute_ValueChanged, which logs the text and has the executing state read
        // again.
        throw KivError(-124, QStringLiteral("Limit Check"), text);
    }

    // Save and store first when the controller's program is not this sequence.
    const bool needsSave = model.fileDirty() || model.staStatus.value("CRC").text != StoredProgramCRC()
                           || model.ActiveProgram() < 0;
    if (needsSave) {
        bool saveAs = false;
        // Overwriting is offered only when there is both a file and a program number to overwrite.
        // Otherwise the one way on is Save As.
        if (model.FileExists() && model.ActiveProgram() > 0) {
            int answer;
            if (model.mMode == 2) {
                answer = MsgBox(QStringLiteral("This Output Sequence has been modified and must be saved.\r\n"
                                               "Save Output Sequence and store KIV Program?"),
                                vbYesNo | vbQuestion, kExecuteTitle);
                // A test step offers no other file, so No counts as Cancel.
                if (answer == vbNo)
                    answer = vbCancel;
            } else {
                answer = MsgBox(QStringLiteral("This Output Sequence has been modified or must be saved.\r\n\r\n"
                                               "Press \"Yes\" to overwrite the existing file and KIV Program.\r\n"
                                               "Press \"No\" to specify a different file or KIV Program.\r\n"
                                               "Press \"Cancel\" to cancel executing this Output Sequence."),
                                vbYesNoCancel | vbQuestion, kExecuteTitle);
            }
            if (answer == vbYes) {
                // While the tag is set, setExecutingProgramReport leaves the Execute and Trigger
                // buttons alone. Without it, a report arriving during the store could put up the
                // button that started this run.
                cmdExecute.tag = QStringLiteral("SKIP");
                const bool saved = SaveSequence();
                cmdExecute.tag.clear();
                // The user kept the existing file, so there is nothing valid to run.
                if (!saved)
                    return cancelExecute();
                studio.CheckError();
            } else if (answer == vbNo) {
                saveAs = true;
            } else {
                return cancelExecute();
            }
        } else {
            emit raiseRequested();
            const int answer = MsgBox(QStringLiteral("This Output Sequence has been modified or is currently not "
                                                     "stored in your KIV. Do you want to save and store it now?"),
                                      vbYesNo, kExecuteTitle);
            if (answer != vbYes)
                return cancelExecute();
            saveAs = true;
        }
        if (saveAs) {
            cmdExecute.tag = QStringLiteral("SKIP");
            // Code 2 says that the trigger was pressed too, 1 that it was Execute alone. This run
            // ends after the signal, with the tag still set. The pointer is to a local, so a
            // receiver has to use it during the call and must not keep it.
            int code = cmdTrigger.value ? 2 : 1;
            emit SaveAs(&code);
            return;
        }
    }

    // Another form or coupling: the output goes off first.
    if (studio.mKivForm != model.mKivForm || studio.mCoupling != model.mCoupling) {
        s.setOutput(false);
        studio.CheckError();
    }

    // The user waveforms the sequence uses go to the controller when they differ.
    const int maxWaves = std::max(0, s.mMaxWaveforms);
    // Indexed by waveform number from 1, so slot 0 stays unused.
    std::vector<bool> used(size_t(maxWaves) + 1, false);
    // Only form 3 looks at all three phases; the other forms look at phase A alone.
    const int phases = model.mKivForm == 3 ? 3 : 1;
    auto mark = [&](int w) {
        if (w >= 1 && w <= maxWaves)
            used[size_t(w)] = true;
    };
    for (int p = 1; p <= phases; ++p)
        mark(model.cboWave[p - 1].selected + 1);
    // Segment r is in table row r + 1, and phase p has its waveform in column p + 4, so phase A is
    // column 5. The second condition keeps the loop inside the table if the row count is too high.
    for (int r = 1; r <= model.mSegmentRows && r + 1 < model.tblSegments.rows(); ++r)
        for (int p = 1; p <= phases; ++p)
            mark(model.tblSegments.value(r + 1, p + 4).toInt());
    for (int i = 1; i <= maxWaves; ++i) {
        if (!used[size_t(i)] || !mWaves || i > mWaves->waveCount())
            continue;
        const SeqWaveRow wave = mWaves->waveRow(i);
        const auto own = SeqNum::toInt16(wave.crcText);
        const QString theirsText = studio.waveformCrcTag(i);
        const auto theirs = SeqNum::toInt16(theirsText);
        // CRCs are compared as 16-bit numbers, not as text. A number on one side only counts as a
        // difference, none on either side does not. Waveform 1 is not sent even when it differs.
        const bool differs = own != theirs && i > 1;
        if (differs) {
            // Manual mode comes first, because the phases checked below are the manual ones.
            studio.SelectProgram(QStringLiteral("P0"));
            studio.CheckError();
            // A manual-mode phase on this waveform above its new maximum
            // goes to waveform 1 first, with the output off.
            const auto table = s.phaseTable();
            for (int p = 1; p <= int(table.size()); ++p) {
                const auto& [volts, w] = table[size_t(p - 1)];
                bool ok = false;
                const double maxVrms = QLocale().toDouble(wave.maxVrms.trimmed(), &ok);
                // Both sides are narrowed to float so that they are rounded alike. With a maximum
                // of 270, a phase at 300 V is moved to waveform 1. A maximum that cannot be read
                // skips the check.
                if (w == i && ok && float(maxVrms) < float(num(volts))) {
                    s.setOutput(false);
                    studio.CheckError();
                    s.setPhaseWaveformToOne(p);
                    studio.CheckError();
                }
            }
            s.SendWaveform(i, 1, wave);
        } else if (theirs && own && *theirs == *own) {
            studio.UpdateWaveformDB(i, wave);
        }
        studio.CheckError();
    }

    // The small family's frequency span covers the highest frequency.
    if (ControllerCapabilities::ofModel(s.mModel).smallFamily && !s.spanItems.isEmpty()) {
        float maxF = float(num(model.num[0].text));
        // Text after the leading number of a cell is ignored.
        for (int r = 1; r <= model.mSegmentRows && r + 1 < model.tblSegments.rows(); ++r)
            maxF = std::max(maxF, float(SeqNum::leading(model.tblSegments.text(r + 1, kFreq))));
        SeqTestSequence* test = studio.mFrmTestSequence;
        // A test step uses the test sequence's maximum in place of this sequence's own, whether it
        // is higher or lower.
        if (model.TestStepMode() && test && test->mMaxFreq > 0)
            maxF = test->mMaxFreq;
        // Takes the first span that is not below the frequency. With spans of 100, 500 and 1000,
        // 400 Hz gives index 1 and 500 Hz does too. If none is high enough, k ends at the item
        // count and the error below is thrown.
        int k = 0;
        while (k < s.spanItems.size() && float(SeqNum::leading(s.spanItems[k])) < maxF)
            ++k;
        if (s.spanIndex != k) {
            {
                // Limits go with "." in every locale.
                GraphTagScope tag(graphTag);
                s.UpdateControl(QStringLiteral(":OUTP,0;:FREQ:LIM:MIN,") + SeqNum::singleText(s.mFreqRangeLow)
                                + QStringLiteral(";:FREQ:LIM:MAX,") + SeqNum::singleText(s.mFreqRangeHigh));
            }
            // Selecting program 0 can bring a report of a program other than this one, which would
            // release the Execute button in the middle of the run. The tag prevents that until the
            // span is set.
            cmdExecute.tag = QStringLiteral("SKIP");
            studio.SelectProgram(QStringLiteral("P0"));
            studio.CheckError();
            if (k >= s.spanItems.size())
                throw KivError(-124, kExecuteTitle,
                               QStringLiteral("The highest frequency of this output sequence (%1 Hz) is above "
                                              "every frequency span of your KIV.")
                                   .arg(SeqNum::localeText(maxF)));
            // A manual frequency above the new span is replaced by the sequence's nominal one
            // before the span is changed. Otherwise program 0 is executed as it stands.
            if (SeqNum::leading(s.num[0]) > SeqNum::leading(s.spanItems[k]))
                s.setManualFrequency(model.num[0].text);
            else
                s.setExecute(true);
            studio.CheckError();
            s.setSpanIndex(k);
            studio.CheckError();
            cmdExecute.tag.clear();
        }
    }

    // The limits changed in the adjust panel.
    const QString limits = mAdjust ? mAdjust->GetAdjustParams() : QString();
    if (!limits.isEmpty()) {
        {
            GraphTagScope tag(graphTag);
            s.UpdateControl(limits);
        }
        cmdExecute.tag = QStringLiteral("SKIP");
        UpdateGraph();
        cmdExecute.tag.clear();
        // The other steps of a test are checked against the same limits, so the test sequence is
        // told of them.
        if (model.TestStepMode() && studio.mFrmTestSequence)
            studio.mFrmTestSequence->RefreshLimits(true);
        mAdjust->RefreshControls(0, false, 0);
        studio.CheckError();
    }

    // The program itself.
    studio.SelectProgram(QStringLiteral("P%1").arg(model.ActiveProgram()));
    studio.CheckError();
    {
        // Executing brings reports back into this editor. With the flag set they do not start
        // handlers, and setExecutingProgramReport leaves a pressed trigger button down, which the
        // check further on still needs.
        FlagScope ignore(model.mIgnoreEvents, true);
        // A program that already executes only needs its output on. Otherwise the "ON" tag is set
        // before the execute is sent.
        if (model.ExecutingProgram() != model.ActiveProgram()) {
            s.cmdOutputTag = QStringLiteral("ON");
            s.setExecute(true);
        } else {
            s.setOutput(true);
        }
        studio.CheckError();
    }
    // The tag has held the trigger button down until now, because ButtonStatus does not release it
    // while it reads "T".
    cmdTrigger.tag.clear();

    studio.mErrSource = QStringLiteral("Output Sequence Transient");
    // A plain Execute stops short of this. The transient starts only if both buttons are still
    // down after all the steps above.
    if (cmdExecute.value && cmdTrigger.value) {
        emit ButtonsChanged();
        s.setTrans(true);
    }
    studio.CheckError();
}

// Pressing starts a full execute run that ends with the transient; releasing stops just the
// transient and leaves the program executing. A press without segments is answered with a message
// and undone.
void OutputSeqEditor::cmdTrigger_ValueChanged(bool value)
{
    if (model.mIgnoreEvents)
        return;
    EndCellEdit();
    if (value && model.mSegmentRows != 0) {
        if (model.mWarnTransient)
            MsgBox(QStringLiteral("You will not be able to control your power source through the remote interface "
                                  "while this transient is running. Press the \"TRANS\" or \"OUTPUT ENABLE\" button "
                                  "on the KIV front panel if you need to cancel this transient.\r\n\r\n"
                                  "To avoid this warning, contact Calverra to upgrade the CPU board in your power "
                                  "source."),
                   vbExclamation | vbOKOnly, QStringLiteral("Transient Warning"));
        // Marks a trigger that is waiting for its run, so that status updates in between do not
        // put the button up.
        cmdTrigger.tag = QStringLiteral("T");
        // With Execute already down, setCmdExecute(true) would see no change and do nothing, so
        // the handler is called directly.
        if (cmdExecute.value)
            cmdExecute_ValueChanged(true);
        else
            setCmdExecute(true);
    } else if (value) {
        QString hint;
        if (mWindowVisible) {
            emit raiseRequested();
            hint = QStringLiteral("Right-click the mouse in the segment table to add one or more transient segments.");
        } else {
            hint = QStringLiteral("Open this Output Sequence and add one or more transient segments.");
        }
        MsgBox(QStringLiteral("This Output Sequence does not contain a transient.\r\n") + hint,
               vbInformation | vbOKOnly, QStringLiteral("Output Sequence Trigger Error"));
        // With events ignored, putting the button up does not send a stop for a transient that was
        // not started.
        FlagScope ignore(model.mIgnoreEvents, true);
        setCmdTrigger(false);
        emit ButtonsChanged();
    } else if (mFrmKiv()) {
        mFrmKiv()->setTrans(false);
    }
}

// ---- run state ---------------------------------------------------------------------------

void OutputSeqEditor::setExecutingProgramReport(int v)
{
    model.setExecutingProgram(v);
    const bool crcMatch = model.staStatus.value("CRC").text == StoredProgramCRC();
    SeqSession* s = mFrmKiv();
    // A tag means that a step of executeRun is under way, and the buttons are left to it. The
    // panel below is updated all the same.
    if (cmdExecute.tag.isEmpty()) {
        const bool saved = model.mIgnoreEvents;
        model.mIgnoreEvents = true;
        if (v != model.ActiveProgram() || !crcMatch) {
            setCmdExecute(false);
            cmdExecute.onColor = Shadow;
            setCmdTrigger(false);
            cmdTrigger.onColor = Shadow;
            cmdTrigger.tag.clear();
            ButtonStatus(1, s && s->cmdOutput);
        } else {
            cmdExecute.onColor = Green;
            setCmdExecute(true);
            if (s && s->cmdTrans) {
                cmdTrigger.onColor = Yellow;
                setCmdTrigger(true);
            } else if (!saved) {
                setCmdTrigger(false);
                cmdTrigger.onColor = Shadow;
            }
            emit ButtonsChanged();
        }
        model.mIgnoreEvents = saved;
    }
    SeqStatusPanel& prog = mPanels["PROG"];
    if (v == 0)
        prog.text = QStringLiteral("Manual Mode");
    else if (v < 0)
        prog.text = QStringLiteral("Not Executing");
    else
        prog.text = QStringLiteral("Program %1").arg(v) + (crcMatch ? QString() : QStringLiteral("*"));
    prog.picture = v < 0 ? QStringLiteral("NO_EXEC") : QStringLiteral("SS");
    prog.enabled = v == model.ActiveProgram() && crcMatch;
    // The waveform window shows the same program text and picture.
    if (mWaves)
        mWaves->setProgPanel(prog.text, prog.picture);
    emit statusChanged();
    emit runStateChanged();
}

// Reads the unformatted seconds that UpdateTimers leaves in the tag, not the caption. Text that is
// no number gives 0.
float OutputSeqEditor::TriggerTime() const
{
    return float(SeqNum::parse(lblTransTime.tag).value_or(0.0));
}

// Kind 1 is the output and kind 3 the transient. Other kinds change nothing here and are just
// passed on to the adjust panel.
void OutputSeqEditor::ButtonStatus(int kind, bool state)
{
    SeqSession* s = mFrmKiv();
    if (kind == 1) {
        tlbOutputPressed = state;
        tlbOutputPicture = state ? QStringLiteral("OUTPUT_ON") : QStringLiteral("OUTPUT_OFF");
    } else if (kind == 3) {
        // True only with a session, which is why the soft branches below use s without testing it
        // again.
        const bool soft = s && s->mSoftStart;
        SeqStatusPanel& prog = mPanels["PROG"];
        if (state)
            prog.picture = soft ? QStringLiteral("SOFT_START") : QStringLiteral("TRANS");
        else
            prog.picture = model.ExecutingProgram() >= 0 ? QStringLiteral("SS") : QStringLiteral("NO_EXEC");
        // The buttons follow the controller here, so their handlers must not send commands back.
        const bool saved = model.mIgnoreEvents;
        model.mIgnoreEvents = true;
        const int e = model.ExecutingProgram();
        const int a = model.ActiveProgram();
        // Another program is running, so its transient does not press this trigger. A soft start
        // does, shown as a ramp, and a trigger still waiting for its run keeps its button.
        if (e != a) {
            if (state && soft) {
                cmdTrigger.onColor = s->transOnColor;
                cmdTrigger.picture = QStringLiteral("RAMP");
                setCmdTrigger(true);
            } else if (cmdTrigger.tag != QLatin1String("T")) {
                setCmdTrigger(false);
                cmdTrigger.picture = QStringLiteral("TRIG");
                cmdTrigger.onColor = Shadow;
            }
            model.mIgnoreEvents = saved;
        } else if (!state) {
            if (cmdTrigger.tag != QLatin1String("T")) {
                setCmdTrigger(false);
                cmdTrigger.onColor = Shadow;
                cmdTrigger.picture = QStringLiteral("TRIG");
            }
            emit ButtonsChanged();
            model.mIgnoreEvents = saved;
        } else {
            if (soft) {
                cmdTrigger.onColor = s->transOnColor;
                cmdTrigger.picture = QStringLiteral("RAMP");
                setCmdTrigger(true);
            } else if (model.staStatus.value("CRC").text == StoredProgramCRC()) {
                cmdTrigger.onColor = Yellow;
                cmdTrigger.picture = QStringLiteral("TRIG");
                setCmdTrigger(true);
            }
            // This case ends with the flag cleared, whatever it was.
            model.mIgnoreEvents = false;
            emit ButtonsChanged();
        }
        emit statusChanged();
    }
    if (mAdjust)
        mAdjust->ButtonStatus(kind, state);
    emit runStateChanged();
}

// Switching on goes through a full execute run unless this sequence already executes, in which
// case the output alone is enough. Switching off leaves the Execute button to the reports that
// follow.
void OutputSeqEditor::tlbMain_ButtonClick(bool pressed)
{
    SeqSession* s = mFrmKiv();
    if (!s)
        return;
    if (!pressed)
        s->setOutput(false);
    else if (cmdExecute.value)
        s->setOutput(true);
    else
        setCmdExecute(true);
}

// Called on each tick. It replays a waiting request, then updates the execution time, the
// transient time and the two slides. The signal goes out once at the end and only if something
// changed. The done argument makes the transient show its final state.
void OutputSeqEditor::UpdateTimers(bool done)
{
    if (pointerProbe)
        UpdatePointer(pointerProbe());
    SeqSession* s = mFrmKiv();
    // A request deferred while the controller was busy.
    if (s && !s->cmdExecute && mPendingExecute > 0) {
        const bool value = mPendingExecute == 1;
        // Cleared before the call, because executeRun may defer the request again; clearing it
        // afterwards would lose it.
        mPendingExecute = 0;
        cmdExecute_ValueChanged(value);
    }
    bool changed = false;
    // The execution time.
    if (!cmdExecute.value || cmdExecute.onColor != Green || !s) {
        // Greys the readout and reports a change only the first time. The colour also serves as
        // state: grey is idle, 0 is running.
        changed |= std::exchange(lblExecTime.color, 0x808080) != 0x808080;
    } else {
        const double t = ElapsedSeconds(s->mExecuteStartTime);
        lblExecTime.tag = SeqNum::localeText(t);
        const QString text = FormatDuration(t, false);
        if (lblExecTime.caption != text) {
            lblExecTime.caption = text;
            // Still grey means the first tick of a new run, so the transient readout of the run
            // before is reset.
            if (lblExecTime.color == 0x808080) {
                lblTransTime.caption = QStringLiteral("--:--:--.----");
                lblTransTime.tag = QStringLiteral("0");
            }
            lblExecTime.color = 0;
            changed = true;
        }
    }
    // The transient time and the event slides.
    if (!cmdTrigger.value || cmdTrigger.onColor != Yellow || !s) {
        lblTransTime.tag = QStringLiteral("0");
        // The comparison comes before the reset, so a tick with nothing to reset sends no signal.
        changed |= prgEvents != 0 || prgEventTime != 0 || lblTransTime.color != 0x808080;
        prgEvents = 0;
        prgEventTime = 0;
        mBounceUp = true;
        lblTransTime.color = 0x808080;
    } else if (model.mSegmentRows > 0 && lblExecTime.color == 0) {
        const double T = model.mTotalTime;
        const double N = preview.mEventCount;
        double t = ElapsedSeconds(s->mTriggerStartTime);
        // A sequence without time, or without a count, has no events to count.
        double n = T > 0 ? std::floor(t / T) : 0;
        const double committed = SeqNum::parse(model.num[2].tag).value_or(0.0);
        // Without a total time there is no share to show, so the slide moves one step per tick, up
        // to 100 and back down to 0. At 100 ms a tick that is about 10 s each way.
        if (preview.mEventsTime == 0) {
            prgEvents += mBounceUp ? 1 : -1;
            if (prgEvents >= 100)
                mBounceUp = false;
            if (prgEvents <= 0)
                mBounceUp = true;
            prgEvents = std::clamp(prgEvents, 0, 100);
        } else if (N * T >= t && !done) {
            // Counts whole events against the committed count, so 2 of 8 shows 25. An edit that is
            // not yet committed does not move the slide.
            prgEvents = committed > 0 ? int(std::min(100.0, n / committed * 100)) : 0;
        } else {
            prgEvents = 100;
            // Past the end the time stops at the full length, and n is set to one event less than
            // the count so that the event slide below shows full. Four events of 0.5 s give t = 2
            // and n = 3, and (2 - 1.5) * 100 / 0.5 is 100.
            t = N * T;
            n = T > 0 ? (t - T) / T : 0;
        }
        // TriggerTime reads this tag, so it is written on each tick even if the caption stays the
        // same.
        lblTransTime.tag = SeqNum::localeText(t);
        // The part of the current event that has passed: 1.2 s into events of 0.5 s leaves 0.2 s,
        // which shows 40.
        prgEventTime = T > 0 ? int(std::clamp((t - n * T) * 100 / T, 0.0, 100.0)) : 0;
        const QString text = FormatDuration(t, false);
        if (lblTransTime.caption != text) {
            lblTransTime.caption = text;
            lblTransTime.color = 0;
        }
        changed = true;
    }
    if (changed)
        emit runStateChanged();
}
