/*
 * Exercises the sequence editor through its own calls while recorders and scripted answers take
 * the place of the session, the test window, the waveform window and the message boxes. Most tests
 * build a Bound, which sets up the engine and studio and then runs InitSequence. They write a
 * sequence straight into the model, call one editor method, and compare the model, the captions
 * and what the recorders collected. The model's setters for the program and the change flags drive
 * the captions and the reports to the test window. Closing runs through Form_QueryUnload, where a
 * handler of CloseSequence can save the sequence or hold it open.
 */
#include "OutputSeqEditor.h"
#include "SeqFixture.h"
#include "SequenceBrowserStandIn.h"

#include "AppSettings.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace {

// Takes the place of the test window: it hands out the plan's limits as text and keeps each change
// report in the order it came.
class RecordingTestSequence : public SeqTestSequence {
public:
    QString VoltLimMin() const override { return voltMin; }
    QString VoltLimMax() const override { return voltMax; }
    QString FreqLimMin() const override { return freqMin; }
    QString FreqLimMax() const override { return freqMax; }
    // The test plan's limits.
    QString voltMin, voltMax, freqMin, freqMax;
    void OutputSequenceChanged(const QString& file, bool changed) override { reports.append({file, changed}); }
    QList<QPair<QString, bool>> reports;
};

// Both calls write to the one list, so a test sees their order as well as their number;
// ShowProbeTab takes no key and is noted as "Probe".
class RecordingSession : public TestSessionEngine {
public:
    void staStatus_PanelClick(const QString& key) override { clicks.append(key); }
    void ShowProbeTab() override { clicks.append(QStringLiteral("Probe")); }
    QStringList clicks;
};

// An editor bound to a Studio whose engine is connected to a simulation file.
struct Bound {
    // The members are built in this order and destroyed in reverse, so the editor goes before the
    // test window, the studio and the engine it reaches through pointers. Keep the editor last.
    RecordingSession engine;
    TestStudio studio{&engine};
    RecordingTestSequence testSeq;
    OutputSeqEditor editor{recordingHelpers()};

    // With full false the editor becomes a hidden worker, which gets no transient view, no adjust
    // panel and no refresh timer.
    explicit Bound(bool full = true)
    {
        engine.mModel = "KIV-54";
        engine.mMaxWaveforms = 4;
        // A simulation file appears in the captions as SIM:: and its base name, here SIM::Bench,
        // without folder or extension.
        engine.mRsrcName = "C:\\x\\Bench.mdb";
        studio.mFrmTestSequence = &testSeq;
        editor.InitSequence(&studio, full);
    }
    // The cast is unchecked. It holds because the editor was constructed with recordingHelpers();
    // with other helpers it would be undefined behaviour.
    RecordingWaveLibrary& waves() { return *static_cast<RecordingWaveLibrary*>(editor.mFrmWaves()); }
};

// Puts a changed sequence into the editor: a file, a stored program and
// three segment rows.
void makeChanged(OutputSeqEditor& e)
{
    e.model.mFileName = "/data/Ramp.fm3";
    e.model.mMode = 1;
    e.model.setActiveProgram(5);
    // Two heading rows come before the first segment, so three segments need 5 rows. The row count
    // and mSegmentRows are separate and must be set to agree.
    e.model.tblSegments.setRows(5);
    e.model.mSegmentRows = 3;
    e.model.setFileDirty(true);
}

} // namespace

// Dirties each piece of state first, because a fresh editor would pass many of these checks
// without ClearAll doing anything.
TEST(OutputSeqEditor, ClearAllEmptiesTheSequenceAndItsRows)
{
    Bound b;
    OutputSeqEditor& e = b.editor;
    makeChanged(e);
    e.model.setProgCRC("-1234");
    e.model.tblProgram.setText(2, 1, "120.000000");
    e.model.tblProgram.setRowHidden(3, true);
    e.model.mLimitError = true;
    e.model.mSegmentClipboard.resize(2);

    e.ClearAll();

    EXPECT_EQ(e.model.mMode, 0);
    EXPECT_EQ(e.caption(), "Output Sequence - SIM::Bench - Program Not Stored");
    EXPECT_EQ(e.model.ProgCRC(), "0");
    // A CRC of "0" stands for no CRC, so the panel stays blank instead of showing the zero.
    EXPECT_EQ(e.model.staStatus["CRC"].text, "");
    EXPECT_TRUE(e.model.mSegmentClipboard.empty());
    EXPECT_FALSE(e.model.fileDirty());
    EXPECT_FALSE(e.model.mLimitError);
    EXPECT_FALSE(e.model.mIgnoreEvents);
    EXPECT_EQ(e.model.tblProgram.text(2, 1), "");
    EXPECT_FALSE(e.model.tblProgram.rowHidden(3));
    // The rows of the sequence before go with it.
    EXPECT_EQ(e.model.tblSegments.rows(), OutputSeqModel::FirstSegmentRow);
    EXPECT_EQ(e.model.mSegmentRows, 0);
    EXPECT_EQ(e.model.NumSegs(), 0);
}

TEST(OutputSeqEditor, CaptionFollowsProgramFileAndChangeState)
{
    Bound b;
    OutputSeqEditor& e = b.editor;
    e.ClearAll();
    EXPECT_FALSE(e.revertEnabled());
    EXPECT_FALSE(e.saveAsEnabled());

    // Program 0 is a real program number. Only -1 means that the sequence is stored in no program,
    // so a test for "greater than zero" would be wrong here.
    e.model.setActiveProgram(0);
    EXPECT_EQ(e.caption(), "Output Sequence - SIM::Bench - Program #0");

    e.model.mMode = 1;
    e.model.mFileName = "/data/sequences/Ramp.fm3";
    e.model.setActiveProgram(5);
    EXPECT_EQ(e.caption(), "Output Sequence - SIM::Bench - Program #5 - Ramp");
    EXPECT_FALSE(e.revertEnabled());
    EXPECT_TRUE(e.saveAsEnabled()) << "open mode 1 offers Save As without a change";

    // Editing only the comment marks the sequence changed.
    e.model.txtComment = "edited";
    e.model.setCommentDirty(true);
    EXPECT_EQ(e.caption(), "Output Sequence - SIM::Bench - Program #5 - Ramp*");
    EXPECT_EQ(e.model.staStatus["COMMENT"].text, "Comments*");
    EXPECT_TRUE(e.revertEnabled());
    // The waveform and details windows carry the same tail as the editor, asterisk included,
    // behind a heading of their own.
    EXPECT_EQ(b.waves().caption(), "Output Sequence Waveforms - SIM::Bench - Program #5 - Ramp*");
    EXPECT_EQ(e.mFrmTrans()->caption(), "Output Sequence Details  - SIM::Bench - Program #5 - Ramp*");

    // Only False clears all three flags.
    e.model.setCrcDirty(true);
    e.model.setFileDirty(true);
    EXPECT_TRUE(e.model.CrcDirty());
    EXPECT_TRUE(e.model.CommentDirty());
    e.model.setFileDirty(false);
    EXPECT_FALSE(e.model.CrcDirty());
    EXPECT_FALSE(e.model.CommentDirty());
    EXPECT_EQ(e.caption(), "Output Sequence - SIM::Bench - Program #5 - Ramp");

    // Outside mode 1, Save As needs a change.
    e.model.mMode = 3;
    // The mode is assigned directly and not through a setter, so the title and the Save As state
    // are worked out again by this call.
    e.UpdateFormTitle();
    EXPECT_FALSE(e.saveAsEnabled());
}

TEST(OutputSeqEditor, TestStepModeReportsTheChangeStateToTheTestWindow)
{
    Bound b;
    OutputSeqEditor& e = b.editor;
    e.model.mFileName = "/t/Plan Step 3.fm3";
    e.model.mMode = 1;
    e.model.setFileDirty(true);
    EXPECT_TRUE(b.testSeq.reports.isEmpty()) << "only open mode 2 reports";
    e.model.mMode = 2;
    e.model.setFileDirty(false);
    // Reading last() from an empty list is undefined, hence the assertion. Only the last report is
    // compared, which leaves open how many reports one change produces.
    ASSERT_FALSE(b.testSeq.reports.isEmpty());
    EXPECT_EQ(b.testSeq.reports.last(), qMakePair(QString("/t/Plan Step 3.fm3"), false));
    e.model.setFileDirty(true);
    EXPECT_EQ(b.testSeq.reports.last(), qMakePair(QString("/t/Plan Step 3.fm3"), true));
}

// Where a sequence's limits come from, by how it was opened: one opened for
// a test step (modes 2 and 3) is held to the test plan's limits and keeps
// them when the session's setup changes (the ramp still follows); any other
// (modes 0 and 1) is held to the session's setup and follows its changes.
TEST(OutputSeqEditor, EachOpenModeIsHeldToTheLimitsOfItsOwner)
{
    const struct {
        int mode;
        bool fromPlan;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Bound b;
        b.testSeq.voltMin = "90";
        b.testSeq.voltMax = "130";
        b.testSeq.freqMin = "45";
        b.testSeq.freqMax = "65";
        // The setup's four numbers (40, 70, 80, 140) share none with the plan's (90, 130, 45, 65),
        // so a comparison with the wrong owner cannot pass by chance.
        b.engine.num[7] = "40";
        b.engine.num[8] = "70";
        b.engine.num[9] = "80";
        b.engine.num[10] = "140";
        OutputSeqEditor& e = b.editor;
        e.model.mMode = c.mode;
        SeqAdjust* a = e.mFrmAdjust();
        ASSERT_NE(a, nullptr);
        // The panel holds the plan's limits: unchanged against the plan,
        // changed against the setup.
        a->setVoltLimMin("90");
        a->setVoltLimMax("130");
        a->setFreqLimMin("45");
        a->setFreqLimMax("65");
        // The field numbers are the same 7 to 10 that index the engine's setup numbers. False
        // compares with the owner of the open mode, true always with the setup.
        for (int field = 7; field <= 10; ++field)
            EXPECT_EQ(e.LimitChanged(field, false), !c.fromPlan) << field;
        EXPECT_EQ(e.LimitsChanged(1), !c.fromPlan);
        EXPECT_EQ(e.LimitsChanged(4), !c.fromPlan);
        // Checked against the setup on purpose, every mode sees the change.
        EXPECT_TRUE(e.LimitChanged(9, true));

        // The session's setup changes.
        e.SetupChanged("Volt Lim Min", "85", false);
        e.SetupChanged("Freq Lim Max", "66", false);
        EXPECT_EQ(a->voltLimMinText(), c.fromPlan ? "90" : "85");
        EXPECT_EQ(a->freqLimMaxText(), c.fromPlan ? "65" : "66");
        e.SetupChanged("Volt Ramp", "5", false);
        EXPECT_EQ(a->rampText(), "5") << "the ramp follows the setup in every mode";
    }
}

// The close protocol, for the close box (0), an owner (-1) and the program (1).
TEST(OutputSeqEditor, CloseProtocol)
{
    // Leave touches nothing. KeepOpen sets cancel and leaves the sequence changed. SaveAndKeep
    // also sets cancel but clears the change flag first, as a successful save would.
    enum Handler { Leave, KeepOpen, SaveAndKeep };
    const struct Case {
        const char* name;
        bool changed;
        int unloadMode;
        Handler handler;
        // The waveform window is asked before CloseSequence is raised. When it refuses, the close
        // ends there: nothing is raised, although the sequence is changed.
        bool wavesCancel;
        bool raised;
        // The value of cancel after the call, which starts at 0. The close box gives -1 even when
        // the editor goes away, since the window is hidden, not unloaded. An owner gets 0 when the
        // changes are dropped, and a program unload gets 0 without any question.
        int cancel;
        // Whether the editor hides depends on the change flag, not on cancel alone. In "owner,
        // handler saved" the handler sets -1 and the editor still hides, because nothing unsaved
        // is left; in "changed, handler keeps it" the same -1 finds the flag still set and the
        // editor stays.
        bool hidden;
    } cases[] = {
        {"unchanged close box", false, 0, Leave, false, false, -1, true},
        {"changed, handler keeps it", true, 0, KeepOpen, false, true, -1, false},
        {"changed, handler saved", true, 0, SaveAndKeep, false, true, -1, true},
        {"changed, changes dropped", true, 0, Leave, false, true, -1, true},
        {"owner, changes dropped", true, -1, Leave, false, true, 0, true},
        {"owner, handler saved", true, -1, SaveAndKeep, false, true, -1, true},
        {"program unload", true, 1, KeepOpen, false, false, 0, true},
        {"waveform window cancels", true, 0, Leave, true, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bound b;
        OutputSeqEditor& e = b.editor;
        makeChanged(e);
        if (!c.changed)
            e.model.setFileDirty(false);
        b.waves().cancelClose = c.wavesCancel;
        int raised = 0, hides = 0;
        QObject::connect(&e, &OutputSeqEditor::hideRequested, [&] { ++hides; });
        QObject::connect(&e, &OutputSeqEditor::CloseSequence, [&](int* cancel) {
            ++raised;
            // Has to happen inside the handler: the editor looks at the flag again once the signal
            // returns.
            if (c.handler == SaveAndKeep)
                e.model.setFileDirty(false);
            if (c.handler != Leave)
                *cancel = -1;
        });
        int cancel = 0;
        e.Form_QueryUnload(cancel, c.unloadMode);
        EXPECT_EQ(raised, c.raised ? 1 : 0);
        EXPECT_EQ(cancel, c.cancel);
        EXPECT_EQ(hides, c.hidden ? 1 : 0);
        // Hiding lets the sequence go completely, file name and program number included. A refused
        // close must leave file, rows and change flag as they were.
        if (c.hidden) {
            EXPECT_TRUE(e.model.mFileName.isEmpty());
            EXPECT_EQ(e.model.ActiveProgram(), -1);
            EXPECT_TRUE(b.waves().hidden);
        } else {
            EXPECT_EQ(e.model.mFileName, "/data/Ramp.fm3");
            EXPECT_EQ(e.model.mSegmentRows, 3);
            EXPECT_EQ(e.model.fileDirty(), c.changed);
        }
    }
}

TEST(OutputSeqEditor, BrowserOffersToSaveAChangedSequenceWithAFile)
{
    // No drops the changes and clears the editor. Cancel and Yes both leave the file in it here,
    // and cancel is -1 in all three because the close box was used.
    const struct { int answer; int cancel; bool cleared; } cases[] = {
        {vbNo, -1, true}, {vbCancel, -1, false}, {vbYes, -1, false}};
    for (const auto& c : cases) {
        Bound b;
        MinimalSequenceBrowser browser(b.editor);
        makeChanged(b.editor);
        ScriptedDialogService dialogs;
        // The answer is queued beforehand, since the question is asked and answered inside
        // Form_QueryUnload.
        dialogs.answerMsgBox(c.answer);
        int cancel = 0;
        b.editor.Form_QueryUnload(cancel, 0);
        ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u) << c.answer;
        EXPECT_EQ(dialogs.last()->title, "Save Changes");
        EXPECT_EQ(dialogs.last()->text, "Save changes to \"Ramp\"?");
        EXPECT_EQ(cancel, c.cancel) << c.answer;
        EXPECT_EQ(b.editor.model.mFileName.isEmpty(), c.cleared) << c.answer;
    }
    // Without a file the browser does not ask, and the changes go.
    Bound b;
    MinimalSequenceBrowser browser(b.editor);
    makeChanged(b.editor);
    b.editor.model.mFileName.clear();
    ScriptedDialogService dialogs;
    int cancel = 0;
    // Unload mode -1 is an owner closing the editor. With the changes dropped, cancel stays 0 and
    // the owner may go on.
    b.editor.Form_QueryUnload(cancel, -1);
    EXPECT_TRUE(dialogs.prompts().empty());
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(b.editor.model.ActiveProgram(), -1);
}

TEST(OutputSeqEditor, HiddenWorkerHasNoTransientViewOrAdjustPanel)
{
    Bound b(false);
    OutputSeqEditor& e = b.editor;
    EXPECT_EQ(e.mFrmTrans(), nullptr);
    EXPECT_EQ(e.mFrmAdjust(), nullptr);
    EXPECT_FALSE(e.refreshTimerRunning());
    makeChanged(e);
    // The worker still has a waveform window, and its caption keeps following the sequence.
    EXPECT_EQ(b.waves().caption(), "Output Sequence Waveforms - SIM::Bench - Program #5 - Ramp*");
    int cancel = 0;
    // Even with changes pending, a program unload clears the worker, so no question can block a
    // window that nobody sees.
    e.Form_QueryUnload(cancel, 1);
    EXPECT_TRUE(e.model.mFileName.isEmpty());

    Bound full;
    EXPECT_NE(full.editor.mFrmTrans(), nullptr);
    EXPECT_NE(full.editor.mFrmAdjust(), nullptr);
    EXPECT_TRUE(full.editor.refreshTimerRunning());
}

TEST(OutputSeqEditor, CursorMenuEntryFollowsTheSetting)
{
    const QString section = SettingsSection();
    // A missing setting counts as on. Of the stored values only "1" is on; "2" is off, so the
    // entry is not simply true for nonzero.
    const struct { const char* value; bool checked; } cases[] = {
        {nullptr, true}, {"0", false}, {"1", true}, {"2", false}};
    for (const auto& c : cases) {
        if (c.value)
            SaveSetting(section, "Output Sequence Cursor", c.value);
        else
            DeleteSetting(section, "Output Sequence Cursor");
        // The editor is constructed after the setting is written, and no InitSequence follows: the
        // constructor alone sets the check marks.
        OutputSeqEditor e;
        EXPECT_EQ(e.menuItem(OutputSeqEditor::idCursor)->checked, c.checked) << (c.value ? c.value : "absent");
        EXPECT_TRUE(e.menuItem(OutputSeqEditor::idSelect)->checked);
        EXPECT_FALSE(e.menuItem(OutputSeqEditor::idPan)->checked);
    }
    DeleteSetting(section, "Output Sequence Cursor");

    OutputSeqEditor e;
    QStringList table, graph;
    // The ids are printed in base 16 to match the expected text, and the separator, which has an
    // id of its own (6012), is printed as a dash.
    for (const auto& i : e.tableMenu())
        table << QString("%1 %2").arg(i.id, 0, 16).arg(i.text);
    for (const auto& i : e.graphMenu())
        graph << QString("%1 %2").arg(i.id, 0, 16).arg(i.separator ? "-" : i.text);
    EXPECT_EQ(table, QStringList({"6000 Add", "6001 Cut\tCtrl+X", "6002 Copy\tCtrl+C", "6003 Paste\tCtrl+V",
                                  "6004 Delete\tDEL"}));
    EXPECT_EQ(graph, QStringList({"6010 Default", "6011 Cursor", "6012 -", "6013 Select", "6014 Pan", "6015 Zoom"}));
}

TEST(OutputSeqEditor, StatusMessageSwitchesLayoutsAndIsPassedOn)
{
    Bound b;
    OutputSeqEditor& e = b.editor;
    const QStringList normal{"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG", "CRC", "COMMENT"};
    // Collects the visible panels in the order of statusKeys(), so the comparisons below check the
    // order as well as the set.
    auto shown = [&] {
        QStringList s;
        for (const QString& k : OutputSeqEditor::statusKeys())
            if (e.panel(k).visible)
                s << k;
        return s;
    };
    EXPECT_EQ(shown(), normal);

    e.progress(40);
    e.StatusMessage("Storing program 5...");
    EXPECT_TRUE(e.progressLayout());
    EXPECT_EQ(shown(), QStringList({"PROGRESS", "STATUS"}));
    EXPECT_EQ(e.panel("STATUS").text, "Storing program 5...");
    EXPECT_EQ(e.progressValue(), 0) << "a new message starts the bar again";
    e.progress(60);
    e.StatusMessage("Program 5, Segment 3...");
    EXPECT_EQ(e.progressValue(), 0);
    EXPECT_EQ(e.panel("STATUS").text, "Program 5, Segment 3...");

    // An empty message ends the progress layout and brings the ten normal panels back; a second
    // one changes nothing.
    e.StatusMessage("");
    EXPECT_FALSE(e.progressLayout());
    EXPECT_EQ(shown(), normal);
    e.StatusMessage("");
    EXPECT_EQ(shown(), normal);
    EXPECT_EQ(b.waves().messages,
              QStringList({"Storing program 5...", "Program 5, Segment 3...", "", ""}));
    // The editor's own bar went back to 0 with the last message, but the waveform window still has
    // 60: the reset is not sent on as progress.
    EXPECT_EQ(b.waves().lastProgress, 60);
}

TEST(OutputSeqEditor, EnableControlsIsIgnoredWhileTheEditorChangesItsOwnControls)
{
    Bound b;
    OutputSeqEditor& e = b.editor;
    e.model.mIgnoreEvents = true;
    e.EnableControls(false);
    EXPECT_TRUE(e.controlsEnabled());
    // The waveform window is not told either, so the two windows cannot disagree about being
    // enabled.
    EXPECT_EQ(b.waves().enableCalls, 0);
    e.model.mIgnoreEvents = false;
    e.EnableControls(false);
    EXPECT_FALSE(e.controlsEnabled());
    EXPECT_FALSE(b.waves().controlsEnabled);
}

TEST(OutputSeqEditor, SessionPanelsAreCopiedAndTheirClicksGoToTheSession)
{
    Bound b;
    OutputSeqEditor& e = b.editor;
    SeqPanelState err{"ERR", "ERR_ON", 2, false, "Error: -113", "x"};
    e.StatusEvent(err);
    EXPECT_EQ(e.panel("ERR").picture, "ERR_ON");
    EXPECT_EQ(e.panel("ERR").bevel, 2);
    EXPECT_EQ(e.panel("ERR").toolTip, "Error: -113");
    EXPECT_EQ(e.panel("ERR").tag, "x");
    EXPECT_EQ(b.waves().panels.value("ERR").toolTip, "Error: -113");

    e.staStatus_PanelClick("ERR");   // disabled: nothing
    err.enabled = true;
    e.StatusEvent(err);
    // Of these six only two reach the session: ERR as a panel click, and CAPTURE as ShowProbeTab,
    // which the recorder notes as "Probe".
    for (const char* key : {"ERR", "CAPTURE", "PROG", "CRC", "COMMENT", "STATUS"})
        e.staStatus_PanelClick(key);
    EXPECT_EQ(b.engine.clicks, QStringList({"ERR", "Probe"}));
}

TEST(OutputSeqEditor, OpensAFileTheStoreWrote)
{
    SeqFixture f;
    f.fill(3, false);
    const QString path = TestEnv::freshFolder("editor-open") + "/Ramp.fm3";
    f.store.CreateSequenceFile(path, true, false);

    // A resource that is not a simulation file appears in the caption unaltered, without the SIM::
    // form.
    f.engine.mRsrcName = "TCPIP0::127.0.0.1::5025::SOCKET";
    OutputSeqEditor e;
    e.InitSequence(&f.studio, true);
    e.model.InitWaveCombos(4);
    e.ClearAll();
    // The 7 is the program number that the caption shows; it comes from the caller, not from the
    // file.
    e.OpenSequenceFile(path, 7, 1);
    EXPECT_EQ(e.caption(), "Output Sequence - TCPIP0::127.0.0.1::5025::SOCKET - Program #7 - Ramp");
    EXPECT_EQ(e.model.NumSegs(), 3);
    // The CRC must match that of the model that wrote the file, which shows that nothing the CRC
    // covers was altered by writing and reading.
    EXPECT_EQ(e.model.ProgCRC(), f.model.ProgCRC());
    EXPECT_FALSE(e.model.fileDirty());
}
