/*
 * Presses the editor's EXECUTE, TRIGGER and save paths against a fake session and studio, and
 * checks which commands go out and in what order. Both fakes write to the session's one log, so a
 * single list shows the order across them. Stored wires them into a loaded editor whose sequence
 * counts as stored, unchanged, in program 5. A test then disturbs a condition, such as the dirty
 * flag, a limit, a CRC or the busy state, before it presses a button. Timer ticks are called by
 * hand, so nothing waits for real time.
 */
#include "SeqEditorFixture.h"

#include "DialogService.h"
#include "KivError.h"
#include "Timing.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A session that records every command its buttons and calls would send.
class FakeSession : public SeqSession {
public:
    // Entries stand in the order of the calls. Tests clear the list between steps to see what the
    // next step alone sends.
    QStringList log;
    bool stayBusy = false;   // EXECUTE stays on after a switch (a long execute)
    // Fails the next control-set write (the Studio then reports -123).
    std::function<void()> onControl;

    // These three leave no entry in the log.
    void DeleteSelectedProgram(bool) override {}
    void SendSelectedProgram() override {}
    void ExecuteSelectedProgram() override {}
    void setOutput(bool on) override
    {
        cmdOutput = on;
        log << QString("OUTPUT %1").arg(on ? "on" : "off");
    }
    void setExecute(bool on) override
    {
        // An "ON" tag asks for the output to be switched together with the execute. It is logged
        // as part of the same command and then cleared, so that the next switch does not inherit
        // it.
        log << QString("EXECUTE %1%2").arg(on ? "on" : "off", cmdOutputTag == "ON" ? " +OUTPUT" : "");
        cmdOutputTag.clear();
        // Unless stayBusy is set, the session is idle again at once, so a following request is not
        // deferred.
        cmdExecute = on && stayBusy;
    }
    void setTrans(bool on) override
    {
        cmdTrans = on;
        log << QString("TRANS %1").arg(on ? "on" : "off");
    }
    void UpdateControl(const QString& set) override
    {
        log << "UpdateControl " + set;
        // Calling an empty std::function throws, so the hook is tested first. It runs after the
        // log entry, which means the write counts as sent before it fails.
        if (onControl)
            onControl();
    }
    void SendWaveform(int number, int bank, const SeqWaveRow&) override
    {
        log << QString("SendWaveform %1 bank %2").arg(number).arg(bank);
    }
    // Error texts go to a list of their own, so that the log can be compared as pure command
    // order.
    void LogError(const QString& text) override { errors << text; }
    void UpdateExecutingProgram() override { log << "UpdateExecutingProgram"; }
    void setSpanIndex(int k) override
    {
        spanIndex = k;
        log << QString("span %1").arg(k);
    }
    QStringList errors;
};

class FakeStudio : public SeqStudio {
public:
    explicit FakeStudio(FakeSession* s) : mS(s) { mFrmKiv = s; }
    // QMap::value gives an empty text for a waveform number that has no entry.
    QString waveformCrcTag(int n) const override { return crcs.value(n); }
    void SelectProgram(const QString& name) override { mS->log << "SelectProgram " + name; }
    void ClearError() override
    {
        // Drops an earlier failure, which CheckError would otherwise throw again for the new
        // command.
        mErrDesc.clear();
        mS->log << "ClearError";
    }
    void CheckError() override
    {
        // A stored description becomes an exception here, and not at the call that caused it.
        if (!mErrDesc.isEmpty())
            throw KivError(-123, mErrSource, mErrDesc);
    }
    void setEnabled(bool) override {}
    QMap<int, QString> crcs;

private:
    FakeSession* mS;
};

// A loaded, shown editor on the fake session, its sequence stored in
// program 5 as the browser lists it.
struct Stored : LoadedEditor {
    // Declared before studio, which takes its address: members are constructed in this order and
    // destroyed in reverse.
    FakeSession session;
    FakeStudio studio{&session};
    QString listed;   // the CRC the browser lists for program 5

    Stored() : LoadedEditor(2, false, "run")
    {
        session.mModel = "KIV-54";
        session.mMaxWaveforms = f.engine.mMaxWaveforms;
        e.mFrmKivStudio = &studio;
        e.store().mFrmKivStudio = &studio;
        e.store().mFrmKiv = &session;
        studio.mKivForm = e.model.mKivForm;
        studio.mCoupling = e.model.mCoupling;
        // Waveform numbers start at 1. Giving the studio the library's own CRCs means that no
        // waveform counts as different.
        for (int n = 1; n <= e.mFrmWaves()->waveCount(); ++n)
            studio.crcs[n] = e.mFrmWaves()->waveRow(n).crcText;
        e.setWindowVisible(true);
        e.model.setActiveProgram(5);
        // The redraw comes before the CRC is read from the status panel, so the listed CRC is that
        // of the sequence as it now stands.
        e.UpdateGraph();
        listed = e.model.staStatus.value("CRC").text;
        // Reads the member at the time of the call, so a test can change listed later and make the
        // stored program differ.
        e.GetProgNameCRC = [this](int) { return listed; };
        // Cleared after the setup steps, as a dirty sequence would bring up the save question.
        e.model.setFileDirty(false);
        session.log.clear();
    }
};

} // namespace

TEST(SeqRun, AStoredUnchangedSequenceExecutesWithoutAQuestion)
{
    Stored r;
    ScriptedDialogService dialogs;
    r.e.setCmdExecute(true);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    // The order matters: an old error is dropped, the program is selected, and then execute and
    // output go on in one command.
    EXPECT_EQ(r.session.log, QStringList({"ClearError", "SelectProgram P5", "EXECUTE on +OUTPUT"}));
    r.e.setExecutingProgramReport(5);
    EXPECT_TRUE(r.e.cmdExecute.value);
    EXPECT_EQ(r.e.cmdExecute.onColor, OutputSeqEditor::Green);
    EXPECT_EQ(r.e.panel("PROG").text, "Program 5");
    EXPECT_TRUE(r.e.panel("PROG").enabled);

    // Already executing: only the output goes on.
    r.session.log.clear();
    // The button is already on, so its handler is called directly.
    r.e.cmdExecute_ValueChanged(true);
    EXPECT_EQ(r.session.log, QStringList({"ClearError", "SelectProgram P5", "OUTPUT on"}));

    // Off: manual mode.
    r.session.log.clear();
    // Switching off does not send an execute off; it selects program 0 and executes that, without
    // touching the output.
    r.e.setCmdExecute(false);
    EXPECT_EQ(r.session.log, QStringList({"ClearError", "SelectProgram P0", "EXECUTE on"}));
}

TEST(SeqRun, TriggerRunsTheExecuteAndFiresTheTransient)
{
    Stored r;
    // Nothing is executing yet, so the trigger first runs the whole execute path and sends the
    // transient last.
    r.e.setCmdTrigger(true);
    EXPECT_EQ(r.session.log.last(), "TRANS on");
    EXPECT_TRUE(r.e.cmdExecute.value);
    EXPECT_TRUE(r.e.cmdTrigger.tag.isEmpty());
    // Without segment rows: a message, TRIGGER back off, EXECUTE untouched.
    Stored empty;
    // Just the row count is set to zero; it is enough to make the trigger refuse.
    empty.e.model.mSegmentRows = 0;
    ScriptedDialogService dialogs;
    empty.e.setCmdTrigger(true);
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.last()->title, "Output Sequence Trigger Error");
    EXPECT_FALSE(empty.e.cmdTrigger.value);
    EXPECT_FALSE(empty.e.cmdExecute.value);
    EXPECT_TRUE(empty.session.log.isEmpty());
}

TEST(SeqRun, ALimitErrorSendsNothing)
{
    for (bool visible : {true, false}) {
        Stored r;
        // Puts a value in the program grid that breaks a limit. The redraw that follows is what
        // sets mLimitError.
        r.prog().setText(2, 3, "360");
        r.e.UpdateGraph();
        ASSERT_TRUE(r.e.model.mLimitError);
        r.e.setWindowVisible(visible);
        ScriptedDialogService dialogs;
        r.e.setCmdExecute(true);
        // The attempt ends after the error is cleared and the executing state is brought up to
        // date; no program is selected and no execute sent.
        EXPECT_EQ(r.session.log, QStringList({"ClearError", "UpdateExecutingProgram"}));
        EXPECT_TRUE(dialogs.prompts("msgbox").empty());
        ASSERT_EQ(r.session.errors.size(), 1);
        // The hint depends on whether the user can see the window: right-click the item, or open
        // the file first.
        EXPECT_TRUE(r.session.errors[0].endsWith(visible ? "change the limits by right-clicking that item."
                                                         : "Open the sequence file and edit the items in red."));
    }
}

TEST(SeqRun, ABusyControllerDefersTheRequest)
{
    Stored r;
    r.session.cmdExecute = true;   // still executing
    r.e.setCmdExecute(true);
    // A busy session gets just the order to stop the transient. The request itself is kept in
    // mPendingExecute.
    EXPECT_EQ(r.session.log, QStringList({"ClearError", "TRANS off"}));
    EXPECT_EQ(r.e.mPendingExecute, 1);
    // A tick while the session is still busy must leave the request waiting.
    r.e.UpdateTimers(false);
    EXPECT_EQ(r.e.mPendingExecute, 1);
    r.session.cmdExecute = false;
    r.session.log.clear();
    // The first tick after the session becomes idle sends the request and clears it.
    r.e.UpdateTimers(false);
    EXPECT_EQ(r.e.mPendingExecute, 0);
    EXPECT_EQ(r.session.log.last(), "EXECUTE on +OUTPUT");
}

TEST(SeqRun, SaveQuestions)
{
    // Without a file, Yes raises SaveAs, with code 1 from EXECUTE and 2 from TRIGGER, and No
    // cancels. With a file in mode 1, No still raises SaveAs and Cancel is what stops; in mode 2,
    // No stops.
    const struct {
        bool fileExists;
        int mode;
        int answer;
        bool trigger;
        int saveAsCode;   // 0: none raised
        bool cancelled;
    } cases[] = {
        {false, 1, vbYes, false, 1, false}, {false, 1, vbYes, true, 2, false}, {false, 1, vbNo, false, 0, true},
        {true, 1, vbNo, false, 1, false},   {true, 1, vbCancel, false, 0, true}, {true, 2, vbNo, false, 0, true},
    };
    for (const auto& c : cases) {
        Stored r;
        r.e.model.setFileExists(c.fileExists);
        r.e.model.mMode = c.mode;
        r.e.model.setFileDirty(true);
        QList<int> codes;
        // The signal passes a pointer to the code. The handler here reads it and leaves it
        // unchanged.
        QObject::connect(&r.e, &OutputSeqEditor::SaveAs, [&](int* code) { codes << *code; });
        ScriptedDialogService dialogs;
        // The answer is set before the button is pressed, because the question comes up inside
        // that call.
        dialogs.answerMsgBox(c.answer);
        if (c.trigger)
            r.e.setCmdTrigger(true);
        else
            r.e.setCmdExecute(true);
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
        EXPECT_EQ(dialogs.last()->title, "Execute Output Sequence");
        EXPECT_EQ(codes, c.saveAsCode ? QList<int>{c.saveAsCode} : QList<int>{}) << c.fileExists << c.mode;
        EXPECT_EQ(r.e.cmdExecute.value, !c.cancelled);
        // After SaveAs was raised the button stays on with the tag "SKIP"; a cancelled request
        // leaves no tag.
        EXPECT_EQ(r.e.cmdExecute.tag, c.saveAsCode ? "SKIP" : "");
        EXPECT_FALSE(r.session.log.contains("SelectProgram P5"));
    }
}

TEST(SeqRun, UsedWaveformsThatDifferAreSentButNeverWaveformOne)
{
    Stored r;
    r.studio.crcs[1] = "1";   // differs, but waveform 1 is never sent
    r.studio.crcs[2] = "2";
    r.e.setCmdExecute(true);
    EXPECT_TRUE(r.session.log.contains("SendWaveform 2 bank 1"));
    EXPECT_FALSE(r.session.log.contains("SendWaveform 1 bank 1"));
    // indexOf gives -1 for an absent entry, which would pass this comparison, so the presence
    // check above is needed. The waveform must arrive before the program that uses it is selected.
    EXPECT_LT(r.session.log.indexOf("SendWaveform 2 bank 1"), r.session.log.indexOf("SelectProgram P5"));
}

TEST(SeqRun, ASmallControllersSpanIsWidenedWithPointDecimals)
{
    ScopedLocale de("de_DE");
    Stored r;
    r.session.mModel = "KIV-5";
    // Span index 0 reaches 65 Hz and index 1 reaches 500 Hz. The 100 Hz segment set below does not
    // fit the first, so the editor must move to index 1.
    r.session.spanItems = {"65", "500"};
    r.session.spanIndex = 0;
    r.session.mFreqRangeLow = 45.5f;
    r.session.mFreqRangeHigh = 500;
    r.adjust().FreqLimMax = "1000";
    r.segs().setText(3, 1, "100.000000");
    // After the edits the sequence is made to look stored and unchanged again: redraw, list the
    // new CRC, clear the dirty flag. Otherwise a save question would come first.
    r.e.UpdateGraph();
    r.listed = r.e.model.staStatus.value("CRC").text;
    r.e.model.setFileDirty(false);
    r.session.log.clear();
    r.e.setCmdExecute(true);
    // The limits sent are the session's own range, 45.5 to 500, and not the 1000 entered above.
    // The text switches the output off ahead of them and keeps the decimal point under a comma
    // locale.
    EXPECT_TRUE(r.session.log.contains("UpdateControl :OUTP,0;:FREQ:LIM:MIN,45.5;:FREQ:LIM:MAX,500"))
        << r.session.log.join(" | ").toStdString();
    EXPECT_TRUE(r.session.log.contains("span 1"));
    EXPECT_EQ(r.e.graphTag, "1");

    // A failure reported after the limits went out: the graph redraws again.
    Stored f;
    f.session.mModel = "KIV-5";
    f.session.spanItems = {"65", "500"};
    f.session.spanIndex = 1;   // a move to a smaller span writes too
    // The hook stores an error during the control write, which the studio's next CheckError throws
    // as -123.
    f.session.onControl = [&] { f.studio.mErrDesc = "Execution error"; };
    f.e.setCmdExecute(true);
    EXPECT_EQ(f.e.graphTag, "1");
    // The tag must not outlast the failure, or it would affect the next press of the button.
    EXPECT_TRUE(f.e.cmdExecute.tag.isEmpty());
    EXPECT_TRUE(f.session.errors.isEmpty());   // -123 was reported by the session
    EXPECT_EQ(f.session.log.last(), "UpdateExecutingProgram");
}

TEST(SeqRun, ExecutingProgramReports)
{
    // The reported number is 0 for manual mode, negative for not executing, otherwise a program.
    // Just the editor's own program with its own CRC lights the button; with another CRC it gets a
    // star, and program 7 is simply named.
    const struct {
        int v;
        bool ownCrc;
        const char* text;
        bool enabled;
        bool execute;
    } cases[] = {
        {0, true, "Manual Mode", false, false},  {-1, true, "Not Executing", false, false},
        {5, true, "Program 5", true, true},      {5, false, "Program 5*", false, false},
        {7, true, "Program 7", false, false},
    };
    for (const auto& c : cases) {
        Stored r;
        // Another CRC in the browser's list means that program 5 no longer holds this sequence.
        if (!c.ownCrc)
            r.listed = "12345";
        r.session.cmdOutput = true;
        r.e.setExecutingProgramReport(c.v);
        EXPECT_EQ(r.e.panel("PROG").text, c.text);
        EXPECT_EQ(r.e.panel("PROG").enabled, c.enabled) << c.text;
        EXPECT_EQ(r.e.cmdExecute.value, c.execute) << c.text;
        EXPECT_EQ(r.e.cmdExecute.onColor, c.execute ? OutputSeqEditor::Green : OutputSeqEditor::Shadow);
        EXPECT_EQ(r.e.panel("PROG").picture, c.v < 0 ? "NO_EXEC" : "SS");
        // Nothing went to the controller.
        EXPECT_TRUE(r.session.log.isEmpty()) << c.text;
        if (!c.execute) {
            // The session's output was set on above, and the editor's output button shows it even
            // when its own sequence is not the one executing.
            EXPECT_TRUE(r.e.tlbOutputPressed);
        }
    }
}

TEST(SeqRun, TransientStateAndTimersWithoutTime)
{
    Stored r;
    r.e.setExecutingProgramReport(5);
    // The session's own state is set together with the status call, as the two would arrive in
    // use.
    r.session.cmdTrans = true;
    r.e.ButtonStatus(3, true);
    EXPECT_TRUE(r.e.cmdTrigger.value);
    EXPECT_EQ(r.e.cmdTrigger.onColor, OutputSeqEditor::Yellow);
    EXPECT_EQ(r.e.panel("PROG").picture, "TRANS");
    // A sequence of no time and no count: the tick divides by neither.
    r.session.mExecuteStartTime = TimerSeconds() - 2;
    // The start times lie one and two seconds back, so the ticks have elapsed time to work with
    // and the test need not wait.
    r.session.mTriggerStartTime = TimerSeconds() - 1;
    // Total time and event count are the possible divisors, and both are zero here.
    r.e.model.mTotalTime = 0;
    r.e.preview.mEventCount = 0;
    r.e.preview.mEventsTime = 1;
    r.e.model.num[2].tag = "0";
    r.e.UpdateTimers(false);
    r.e.UpdateTimers(false);
    EXPECT_EQ(r.e.prgEventTime, 0);
    // Just the range is checked, as the exact percentage is of no interest with a count of zero.
    EXPECT_GE(r.e.prgEvents, 0);
    EXPECT_LE(r.e.prgEvents, 100);
    EXPECT_EQ(r.e.lblExecTime.color, 0);
    r.session.cmdTrans = false;
    r.e.ButtonStatus(3, false);
    EXPECT_FALSE(r.e.cmdTrigger.value);
    EXPECT_EQ(r.e.panel("PROG").picture, "SS");
}

TEST(SeqRun, SaveWritesTheFormsFileAndAsksBeforeReplacingAnother)
{
    Stored r;
    r.e.model.setActiveProgram(0);
    int saved = 0;
    QObject::connect(&r.e, &OutputSeqEditor::Saved, [&] { ++saved; });
    r.e.model.setFileDirty(true);
    // The file still belongs to this sequence, so it is written without a question.
    EXPECT_TRUE(r.e.SaveSequence());
    EXPECT_FALSE(r.e.model.fileDirty());
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(r.e.controlsEnabled());

    // Form 1 now: "Ramp.fm1" exists already and belongs to another sequence.
    const QString other = QFileInfo(r.path).absolutePath() + "/Ramp.fm1";
    {
        // The inner block closes the file, so its text is on disk before the save looks for it.
        QFile fm1(other);
        ASSERT_TRUE(fm1.open(QIODevice::WriteOnly));
        fm1.write("another sequence");
    }
    // The form number decides the file extension, so the same sequence would now go to "Ramp.fm1"
    // instead of "Ramp.fm3".
    r.e.model.mKivForm = 1;
    r.e.model.setFileDirty(true);
    ScriptedDialogService dialogs;
    dialogs.answerMsgBox(vbNo);
    EXPECT_FALSE(r.e.SaveSequence());
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.last()->text, "\"Ramp.fm1\" already exists.\r\nDo you want to replace it?");
    QFile check(other);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "another sequence");
    // A refusal changes nothing: the sequence stays dirty and keeps its old name, and the controls
    // are enabled again as after a successful save.
    EXPECT_TRUE(r.e.model.fileDirty());
    EXPECT_TRUE(r.e.model.mFileName.endsWith("Ramp.fm3"));
    EXPECT_TRUE(r.e.controlsEnabled());
}
