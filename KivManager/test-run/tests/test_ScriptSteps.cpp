// Script steps run from the run toolbar on the demo controller: a script
// that sets its outcome through TM passes or fails as it says; a script
// with a mistake or one that runs past its time-out fails with the
// engine's text, line and column. What the steps recorded is read back.
#include "../../test-editor/tests/TestSequenceStudioTest.h"
#include "RunLibraries.h"

#include "RunWindow.h"
#include "ScriptStepText.h"
#include "ScriptError.h"
#include "ScriptSteps.h"
#include "SequenceReport.h"
#include "StepRows.h"
#include "TestEnv.h"
#include "AppInfo.h"
#include <QFile>
#include <QFileInfo>
#include "LoopbackScpiServer.h"
#include "ToggleButton.h"
#include "KeyedStatusBar.h"
#include "PromptStatusBar.h"
#include "MeterViews.h"
#include "SessionParts.h"
#include "ShownControls.h"
#include "ControllerEngine.h"
#include "TestSteps.h"
#include "frmReport.h"
#include "frmUserPrompt.h"
#include "VisaSession.h"
#include "clsKiv.h"
#include "DemoControllers.h"
#include "Durations.h"
#include "../../studio/tests/StudioLoopback.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolBar>
#include <atomic>

const char* scriptPluginFoo();
const char* scriptPluginRefusing();

namespace {

// The starter's way: leave at once after a stop, else pass.
const QStringList kPasses = {"Sub ScriptMain", "  If TM.RunErrCode <> TM.RunCodeRun Then Exit Sub",
                             "  TM.RunErrCode = TM.RunCodeDone", "  TM.RunErrDate = Now", "End Sub"};

class ScriptStepRuns : public TestSequenceStudioTest {
protected:
    ScriptStepRuns() : TestSequenceStudioTest("ScriptSteps") {}
    void SetUp() override
    {
        TestSequenceStudioTest::SetUp();
        libraries.emplace();
    }
    void TearDown() override
    {
        TestSequenceStudioTest::TearDown();
        libraries.reset();
    }
    std::optional<RunLibraries> libraries;
    // The window on a sequence of these steps, opened from its file and
    // shown; `edit` sets more of the sequence before it is saved.
    frmTestSequence* shownOn(const QList<TestStepRecord>& steps,
                             const std::function<void(TestSequenceDocument&)>& edit = {},
                             const QString& simulation = {})
    {
        const QString path = writeSequence(QStringLiteral("Scripts.tsq"), steps, edit);
        w = simulation.isEmpty() ? windowOnDemo() : windowOnController(simulation);
        if (!w)
            return nullptr;
        openFile(w, path);
        w->show();
        return w;
    }
    // Presses a run key by the mouse and waits, up to `seconds`, for the
    // run's end: the code each step ended with (none when it did not end).
    // The wait ends with the run; its bound only keeps a run that never
    // ends from holding the test (scripts that capture waveforms take long
    // in an instrumented build on a loaded machine).
    QList<int> runBy(const char* key, int seconds = 150)
    {
        QSignalSpy done(w, &frmTestSequence::Done);
        QWidget* button = w->tlbRun->widgetForAction(w->runButton(QString::fromLatin1(key)));
        if (!button || !QTest::qWaitFor([&] { return button->isEnabled(); }, seconds * 1000))
            return {};
        QTest::mouseClick(button, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return done.count() == 1; }, seconds * 1000))
            return {};
        QList<int> codes;
        for (const TestStepRecord& s : w->document().mSteps)
            codes << s.Result.Code;
        return codes;
    }
    // Runs the steps from START to the run's end; the code each step ended with.
    QList<int> run(const QList<TestStepRecord>& steps)
    {
        if (!shownOn(steps))
            return {};
        return runBy("START");
    }
    // The plain text of a step's result (from 0).
    QString resultText(int step) const
    {
        return StepRows::plainText(w->document().mSteps.value(step).Result.Rtf).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    // The KIV-74 demo with another controller assembly (what its identity
    // says it can do), as a simulation file in the program folder.
    QString demoWithAssembly(const QString& assembly) const
    {
        QString text = DemoControllers::source(QStringLiteral("KIV-74"));
        text.replace(QStringLiteral("7403-5"), assembly);
        return DemoControllers::fileFromText(text, QDir(folder).filePath(QStringLiteral("KIV-74-%1.mdb").arg(assembly)));
    }
    frmTestSequence* w = nullptr;
};

// The script's own findings as its step's result text; the step passes.
QStringList doneWith(const QStringList& body)
{
    return QStringList{"Sub ScriptMain", "  Dim s, n, d, t"} + body
           + QStringList{"  TM.RtfProgress.Text = s", "  TM.RunErrCode = TM.RunCodeDone", "End Sub"};
}

struct ScriptCase {
    const char* name;
    QStringList code;
    int result;
    QStringList shown; // texts the step's result holds
};

class ScriptOutcomes : public ScriptStepRuns, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(ScriptOutcomes, EndTheStepAsTheScriptOrTheEngineSays)
{
    // Two steps of the same script: the second sees TM as the first did.
    const QList<int> codes = run({scriptStep(GetParam().code), scriptStep(GetParam().code)});
    const int second = GetParam().result == ResultCode::Done ? ResultCode::Done : ResultCode::None;
    EXPECT_EQ(codes, (QList<int>{GetParam().result, second}));
    ASSERT_TRUE(w);
    // A step without a planned time ends 100 % done.
    if (auto* runs = dynamic_cast<RunWindow*>(w->mRun.get()); runs && GetParam().result == ResultCode::Done) {
        EXPECT_EQ(runs->control().mStepPercent, 100);
    }
    const QString result = w->document().mSteps[0].Result.Rtf;
    for (const QString& text : GetParam().shown)
        EXPECT_TRUE(result.contains(text)) << text.toStdString() << "\n" << result.toStdString();
}

const ScriptCase kScriptCases[] = {
    {"Passes", kPasses, ResultCode::Done, {}},
    {"FailsAsItSays",
     {"Sub ScriptMain", "  TM.RunErrDesc = \"Too low\"", "  TM.RunErrCode = TM.RunCodeFailed", "End Sub"},
     ResultCode::Failed,
     {"Too low"}},
    {"CompileError",
     {"Sub ScriptMain", "  TM.RunErrCode = = 4", "End Sub"},
     ResultCode::Failed,
     {"Script compilation error", "Line = 2", "Column = "}},
    {"RuntimeError",
     {"Sub ScriptMain", "  x = 1 / 0", "End Sub"},
     ResultCode::Failed,
     {"Script runtime error", "(11)", "Text = \"  x = 1 / 0\"", "Line = 2", "Column = "}},
    {"TimeOut",
     {"Const kTimeOut = 0.5", "Sub ScriptMain", "  Do", "  Loop", "End Sub"},
     ResultCode::Failed,
     {"500 ms", "Line = "}},
    {"NoScriptMain", {"Sub Other", "End Sub"}, ResultCode::Failed, {"ScriptMain"}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptOutcomes, ::testing::ValuesIn(kScriptCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& i) { return std::string(i.param.name); });

// The script's own findings as its step's failure text.
QStringList failWith(const QStringList& body)
{
    return QStringList{"Sub ScriptMain", "  Dim s, n"} + body
           + QStringList{"  TM.RunErrDesc = s", "  TM.RunErrCode = TM.RunCodeFailed", "End Sub"};
}

// TM reads the sequence's steps from 1 to StepCount and writes their report
// flags and the report's graph size into the sequence; a step number
// outside raises error 9 and changes nothing.
TEST_F(ScriptStepRuns, TmReadsAndWritesTheSequencesSteps)
{
    TestStepRecord warmUp = TestSteps::plainStep(TestStepType::Timer, QStringLiteral("Warm up"), QStringLiteral("0.1"));
    warmUp.Enable = false;
    const QList<int> codes = run({scriptStep(failWith({
                                      "  TM.StepReportFlags(2) = TM.ReportStepTitle + TM.ReportStepComment",
                                      "  TM.ReportGraphWidth = 640",
                                      "  s = TM.RunStep & \"|\" & TM.StepCount & \"|\" & TM.StepType(2) & \"|\" & TM.stepDesc(2)",
                                      "  s = s & \"|\" & TM.StepSeconds(2) & \"|\" & TypeName(TM.StepSeconds(2)) & \"|\" & TM.StepEnabled(2)",
                                      "  s = s & \"|\" & TM.StepReportFlags(2) & \"|\" & TM.StepResultCode(3) & \"|\" & TM.ReportGraphWidth",
                                      "  On Error Resume Next",
                                      "  n = TM.StepEnabled(4)",
                                      "  s = s & \"|\" & Err.Number",
                                      "  Err.Clear",
                                      "  TM.StepReportFlags(0) = 1",
                                      "  s = s & \"|\" & Err.Number & \"|\" & Err.Description",
                                      "  On Error GoTo 0",
                                  })),
                                  warmUp, scriptStep(kPasses)});
    EXPECT_EQ(codes, (QList<int>{ResultCode::Failed, ResultCode::None, ResultCode::None}));
    ASSERT_TRUE(w);
    EXPECT_TRUE(resultText(0).contains("1|3|3|Warm up|0.1|Single|False|5|0|640|9|9|Subscript out of range"))
        << resultText(0).toStdString();
    EXPECT_EQ(w->document().mSteps[1].ReportFlags, ReportStep::Title + ReportStep::Comment);
    EXPECT_EQ(w->document().mInfo.GraphWidth, 640);
}

// The next step a script names: under START any step of the sequence, its
// own again included; 0 ends the run; under STEP its own number ends the
// run after it instead of repeating it. Step 3's report flags count the
// runs of step 1.
struct NextStepCase {
    const char* name;
    const char* key;
    const char* choice;
    int runsOfFirst;
    QList<int> codes;
};

class NextSteps : public ScriptStepRuns, public ::testing::WithParamInterface<NextStepCase> {};

TEST_P(NextSteps, FollowTheRangeRulesOfTheRunKey)
{
    const QStringList first = {"Sub ScriptMain", "  TM.StepReportFlags(3) = TM.StepReportFlags(3) - 1",
                               QString::fromLatin1(GetParam().choice), "  TM.RunErrCode = TM.RunCodeDone",
                               "End Sub"};
    ASSERT_TRUE(shownOn({scriptStep(first), scriptStep(kPasses), scriptStep(kPasses)}));
    if (QString::fromLatin1(GetParam().key) != "START")
        selectStep(w, 0);
    EXPECT_EQ(runBy(GetParam().key), GetParam().codes);
    // A run starts every step's report flags at 31.
    EXPECT_EQ(ReportStep::All - w->document().mSteps.value(2).ReportFlags, GetParam().runsOfFirst);
}

const NextStepCase kNextStepCases[] = {
    {"StartRepeatsItsOwnStep", "START", "  If TM.StepReportFlags(3) > 28 Then TM.RunNextStep = TM.RunStep", 3,
     {ResultCode::Done, ResultCode::Done, ResultCode::Done}},
    {"StartSkipsAhead", "START", "  TM.RunNextStep = 3", 1, {ResultCode::Done, ResultCode::None, ResultCode::Done}},
    {"ZeroEndsTheRun", "START", "  TM.RunNextStep = 0", 1, {ResultCode::Done, ResultCode::None, ResultCode::None}},
    {"StepEndsInsteadOfRepeating", "STEP", "  TM.RunNextStep = TM.RunStep", 1,
     {ResultCode::Done, ResultCode::None, ResultCode::None}},
    {"StepGoesOnToAStepOutsideItsRange", "STEP", "  TM.RunNextStep = 2", 1,
     {ResultCode::Done, ResultCode::None, ResultCode::None}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, NextSteps, ::testing::ValuesIn(kNextStepCases),
                         [](const ::testing::TestParamInfo<NextStepCase>& i) { return std::string(i.param.name); });

// The Preferences panel as fifteen lines, each ended by CR LF; the
// password itself never shows.
TEST_F(ScriptStepRuns, RunPreferencesDescribesThePreferencesPanel)
{
    ASSERT_TRUE(shownOn({scriptStep(failWith({"  s = Replace(TM.RunPreferences, vbCrLf, \"#\")"}))},
                        [](TestSequenceDocument& doc) {
                            doc.mInfo.ProgramList = QStringLiteral("10-20");
                        }));
    w->txt[7]->setText(QStringLiteral("secret"));
    EXPECT_EQ(runBy("START"), QList<int>{ResultCode::Failed});
    const QString text = resultText(0);
    const QString line = text.mid(text.indexOf("Allow Edit")).split(u'\n').value(0).trimmed();
    const QStringList lines = line.split(u'#');
    ASSERT_EQ(lines.size(), 16) << line.toStdString();
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[0], "Allow Edit: Yes");
    EXPECT_EQ(lines[1], "Password: Yes");
    EXPECT_TRUE(lines[2].startsWith("Part Number:"));
    EXPECT_TRUE(lines[4].startsWith("File Path:"));
    EXPECT_EQ(lines[7], "Use Programs: 10-20");
    EXPECT_TRUE(lines[8].startsWith("Report Template: "));
    EXPECT_FALSE(lines[8].contains(u'*'));
    EXPECT_TRUE(lines[10].startsWith("Frequency Min: "));
    EXPECT_TRUE(lines[13].startsWith("Voltage Max: "));
    EXPECT_TRUE(lines[14].startsWith("Lock Frequency Span: "));
    EXPECT_FALSE(line.contains("secret"));
}

// A script's message box and input box are the program's, with the
// language's button codes and answers; Cancel gives "".
TEST_F(ScriptStepRuns, MessageAndInputBoxesGoThroughTheProgramsDialogs)
{
    ASSERT_TRUE(shownOn({scriptStep(failWith({"  s = TM.RunMsgBox(\"Go on?\", vbYesNo + vbQuestion, \"Check\")",
                                        "  s = s & \"|\" & TM.RunInputBox(\"Serial?\", \"Unit\")",
                                        "  s = s & \"|\" & TM.RunInputBox(\"Again?\", \"Unit\") & \"|\"",
                                        "  s = s & TM.FormatValue(1234.5, \"#,##0.00\") & \"|\" & TM.FormatValue(0.25, \"0%\")"}))}));
    dialogs.answerMsgBox(vbNo);
    dialogs.answerInput(QStringLiteral("SN42"));
    dialogs.answerInput(std::nullopt);
    EXPECT_EQ(runBy("START"), QList<int>{ResultCode::Failed});
    EXPECT_TRUE(resultText(0).contains("7|SN42||1,234.50|25%")) << resultText(0).toStdString();
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].title, "Check");
    EXPECT_EQ(boxes[0].text, "Go on?");
    EXPECT_EQ(boxes[0].style, vbYesNo | vbQuestion);
    const auto inputs = dialogs.prompts("input");
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[1].text, "Again?");
}

// Each Script step sees TM, UI and FD. What a script added to the operator
// prompt is gone for the next step (the prompt is made anew and shows the
// window's status bar), while FD keeps its settings. FD asks through the
// program's file dialogs; with CancelError, Cancel is error 32755.
TEST_F(ScriptStepRuns, EveryScriptStepSeesTmUiAndFdAndAFreshPrompt)
{
    const QStringList first = {"Sub ScriptMain",
                               "  UI.AddControl UI.Button",
                               "  UI.Button(1).Caption = \"Extra\"",
                               "  FD.DialogTitle = \"Log file\"",
                               "  FD.Filter = \"Logs (*.log)|*.log\"",
                               "  FD.DefaultExt = \"log\"",
                               "  FD.CancelError = True",
                               "  FD.ShowSave",
                               "  TM.RtfProgress.SelBold = True",
                               "  TM.RtfProgress.SelText = \"Log: \" & FD.FileName",
                               "  TM.RunErrCode = TM.RunCodeDone",
                               "End Sub"};
    const QStringList second = failWith({"  On Error Resume Next",
                                         "  s = UI.Button(1).Caption",
                                         "  s = Err.Number & \"|\" & TypeName(FD) & \"|\" & FD.FileName",
                                         "  Err.Clear",
                                         "  FD.ShowOpen",
                                         "  s = s & \"|\" & Err.Number"});
    const QString log = QDir(folder).filePath(QStringLiteral("run"));
    ASSERT_TRUE(shownOn({scriptStep(first), scriptStep(second)}));
    dialogs.answerFile(log, 1);
    dialogs.answerFile(std::nullopt);
    EXPECT_EQ(runBy("START"), (QList<int>{ResultCode::Done, ResultCode::Failed}));
    EXPECT_EQ(resultText(0), "Log: " + log + ".log");
    EXPECT_TRUE(w->document().mSteps.value(0).Result.Rtf.contains("\\b")) << "the script's bold text";
    EXPECT_TRUE(resultText(1).contains("340|ScriptFileDialog|" + log + ".log|32755")) << resultText(1).toStdString();
    const auto saves = dialogs.prompts("save");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].title, "Log file");

    auto* runs = dynamic_cast<RunWindow*>(w->mRun.get());
    ASSERT_TRUE(runs && runs->prompt());
    auto* fresh = qobject_cast<frmUserPrompt*>(runs->prompt()->window());
    ASSERT_TRUE(fresh);
    for (StatusPanel* panel : w->staStatus->panels()) {
        const StatusPanel* copy = fresh->staStatus->panel(panel->key());
        ASSERT_TRUE(copy) << panel->key().toStdString();
        EXPECT_EQ(copy->picture(), panel->picture()) << panel->key().toStdString();
        EXPECT_EQ(copy->panelText(), panel->panelText()) << panel->key().toStdString();
    }
}

// A script that switches the output on through the Control step's items,
// asks an instrument on a loopback socket through a VISA step's exchange
// and passes when the instrument named itself.
QStringList asksInstrument(int port)
{
    const QString visa = QStringLiteral("Interface,TCPIP,Host Address,127.0.0.1,LAN Device Name,%1::SOCKET,"
                                        "Timeout (msec),2000,Command,*IDN?,Response,Read")
                             .arg(port);
    return {"Sub ScriptMain", "  Dim reply, id", "  reply = TM.RunControl(\"Output Enable,On\")",
            QStringLiteral("  id = TM.RunVisa(\"%1\")").arg(visa),
            "  If Left(id, 9) = \"Loopback,\" Then TM.RunErrCode = TM.RunCodeDone", "End Sub"};
}

TEST_F(ScriptStepRuns, AScriptSwitchesTheOutputOnAndAsksAnInstrument)
{
    LoopbackScpiServer instrument([](const QByteArray& line) {
        LoopbackScpiServer::Action a;
        if (line.trimmed() == "*IDN?")
            a.reply = "Loopback,Instrument,0,1.0\n";
        return a;
    });
    EXPECT_EQ(run({scriptStep(asksInstrument(instrument.port()))}), QList<int>{ResultCode::Done});
    ASSERT_TRUE(w && studio);
    EXPECT_TRUE(studio->engine().frontPanel().output());
    EXPECT_EQ(instrument.lines(), QList<QByteArray>{"*IDN?"});
}

// An instrument that takes the question and never answers fails the step
// with the exchange's own error; the run ends within the exchange's
// timeout and a few seconds.
TEST_F(ScriptStepRuns, AScriptFailsWhenTheInstrumentStaysSilent)
{
    LoopbackScpiServer silent([](const QByteArray&) { return LoopbackScpiServer::Action{}; });
    ASSERT_TRUE(shownOn({scriptStep(asksInstrument(silent.port()))}));
    EXPECT_EQ(runBy("START", 2 + 5), QList<int>{ResultCode::Failed});
    EXPECT_TRUE(resultText(0).contains("Update VISA failed")) << resultText(0).toStdString();
    EXPECT_EQ(silent.lines(), QList<QByteArray>{"*IDN?"});
}

// A script that passes without setting its date: the report's result line
// shows the zero date, not a broken time.
TEST_F(ScriptStepRuns, AStepLeftWithoutADateReportsTheZeroDate)
{
    EXPECT_EQ(run({scriptStep({"Sub ScriptMain", "  TM.RunErrCode = TM.RunCodeDone", "End Sub"})}),
              QList<int>{ResultCode::Done});
    ASSERT_TRUE(w && w->mFrmReport);
    const QString report = w->mFrmReport->appender().document()->toPlainText();
    EXPECT_TRUE(report.contains("Passed - " + FormatTimeStamp(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
                                + " [Elapsed Time"))
        << report.toStdString();
}

// The program members raise the controller's error into the script and
// the session reports its errors again afterwards, whichever way they
// ended; a program number with nothing stored executes nothing.
TEST_F(ScriptStepRuns, ProgramMembersRaiseControllerErrorsAndLeaveErrorReportingOn)
{
    EXPECT_EQ(run({scriptStep(failWith({"  On Error Resume Next",
                                        "  n = TM.RunProgramDefine(0, \"FREQ\", \"fast\", \"\")",
                                        "  s = Err.Number & \"|\" & n",
                                        "  Err.Clear",
                                        "  s = s & \"|\" & TM.RunProgram(57) & \"|\" & Err.Number"}))}),
              QList<int>{ResultCode::Failed});
    ASSERT_TRUE(w && studio);
    EXPECT_TRUE(resultText(0).contains("-123||False|0")) << resultText(0).toStdString();
    EXPECT_TRUE(studio->engine().errors().verbose);
    // The session's key shows "Execute" (not "Busy...") and is up.
    ToggleButton* execute = captioned<ToggleButton>(studio->mFrmKiv, "Execute");
    ASSERT_NE(execute, nullptr);
    EXPECT_FALSE(execute->Value());
}

// A script loads a plug-in from the Plugins folder by its bare name, with
// or without ".dll", and calls it; the plug-in reads the run through the
// TM it was given. A name that leads out of the folder is not found, and a
// plug-in that refuses TM is not loaded.
TEST_F(ScriptStepRuns, ScriptsLoadPlugInsByBareNameFromThePluginsFolder)
{
    const QString plugins = AppInfo::programPath(QStringLiteral("Duva Reridav"), QStringLiteral("Plugins"));
    ASSERT_TRUE(QDir().mkpath(plugins));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(scriptPluginFoo()), plugins + "/foo.so"));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(scriptPluginRefusing()), plugins + "/refusing.so"));
    // A library one folder up.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(scriptPluginFoo()), QFileInfo(plugins).path() + "/x.so"));
    EXPECT_EQ(run({scriptStep(failWith({"  s = TM.LoadPlugin(\"foo\") & \"|\" & foo.Where()",
                                        "  s = s & \"|\" & TM.LoadPlugin(\"foo.dll\") & \"|\" & foo.Where()",
                                        "  On Error Resume Next",
                                        "  TM.LoadPlugin \"../x\"",
                                        "  s = s & \"|\" & Err.Number & \"|\" & Err.Source & \"|\" & Err.Description",
                                        "  Err.Clear",
                                        "  TM.LoadPlugin \"refusing\"",
                                        "  s = s & \"|\" & Err.Number & \"|\" & Err.Description",
                                        "  Err.Clear",
                                        "  TM.LoadPlugin \"missing.dll\"",
                                        "  s = s & \"|\" & Err.Description"}))}),
              QList<int>{ResultCode::Failed});
    EXPECT_TRUE(resultText(0).contains("True|step 1 of 1|True|step 1 of 1|-123|AddPlugin|\"../x.so\" not found in the "
                                       "Plugins folder.|-123|refusing.plugin initialize failed.|\"missing.so\" not "
                                       "found in the Plugins folder."))
        << resultText(0).toStdString();
}

// A script reads the source's identity as the session's Info view shows
// it, and acknowledges the controller's lit panels as the operator's
// clicks would: afterwards none is lit.
TEST_F(ScriptStepRuns, ScriptsReadTheSourceAndAcknowledgeItsEvents)
{
    EXPECT_EQ(run({scriptStep({"Sub ScriptMain", "  Dim before, n, crc, found",
                               "  before = TM.KivGetEvents",
                               "  TM.KivClearEvents",
                               "  found = TM.KivGetProgramNameCRC(57, n, crc)",
                               "  TM.RtfProgress.Text = TM.KivGetInfo & vbCrLf & \"[\" & before & \"|\" & TM.KivGetEvents "
                               "& \"|\" & found & \"|\" & crc & \"]\"",
                               "  TM.RunErrCode = TM.RunCodeDone", "End Sub"})}),
              QList<int>{ResultCode::Done});
    ASSERT_TRUE(w && studio && studio->mFrmKiv);
    const auto* infoBox = studio->mFrmKiv->findChild<QTextEdit*>(QStringLiteral("rtfInfo"));
    ASSERT_NE(infoBox, nullptr);
    const QString info = infoBox->toPlainText().trimmed();
    EXPECT_FALSE(info.isEmpty());
    EXPECT_TRUE(resultText(0).startsWith(info)) << resultText(0).toStdString() << "\n--- the session shows:\n"
                                                 << info.toStdString();
    EXPECT_TRUE(resultText(0).contains("||False|]")) << resultText(0).toStdString();
}

// A script sends a waveform of 1024 samples in percent to waveform 2 or
// above and reads it back from the library; a number outside, a sample
// that is not a number or lies outside -100..100 gives False and sends
// nothing, and too few samples are error 9.
TEST_F(ScriptStepRuns, ScriptsSendWaveformsOnlyWhenEverySampleFits)
{
    const QStringList script = failWith({
        "  Dim w(1023), k",
        "  For k = 0 To 1023: w(k) = 90 * Sin(k * 6.283185307 / 1024): Next",
        "  s = TM.KivSetWaveform(1, \"Script sine\", TM.KivWaveformNoDatabase, Now, \"\", w)",
        "  w(5) = 100.5",
        "  s = s & \"|\" & TM.KivSetWaveform(2, \"Script sine\", TM.KivWaveformNoDatabase, Now, \"\", w)",
        "  w(5) = \"high\"",
        "  s = s & \"|\" & TM.KivSetWaveform(2, \"Script sine\", TM.KivWaveformNoDatabase, Now, \"\", w)",
        "  w(5) = 0",
        "  On Error Resume Next",
        "  s = s & \"|\" & TM.KivSetWaveform(2, \"Script sine\", TM.KivWaveformNoDatabase, Now, \"\", Array(1, 2))",
        "  s = s & \"|\" & Err.Number",
        "  On Error GoTo 0",
        "  s = s & \"|\" & TM.KivSetWaveform(2, \"Script sine\", \"Script\", Now, \"made by a script\", w)",
        "  Dim t, src, d, c, crc, mx, f, dc, back",
        "  s = s & \"|\" & TM.KivGetWaveform(0, t, src, d, c, crc, mx, f, dc, back) & \"|\" & IsEmpty(t)",
        "  s = s & \"|\" & TM.KivGetWaveform(2, t, src, d, c, crc, mx, f, dc, back) & \"|\" & t & \"|\" & c",
        "  s = s & \"|\" & UBound(back) & \"|\" & (Abs(back(256) - w(256)) <= 0.005) & \"|crc \" & crc & vbCrLf",
    });
    ASSERT_TRUE(shownOn({scriptStep(script)}));
    ASSERT_TRUE(studio && studio->mFrmKiv);
    QSignalSpy sent(studio->mFrmKiv.data(),
                    qOverload<int, const QString&, const QString&, const QDateTime&, const QString&>(
                        &frmViewEdit::UpdateWaveform));
    EXPECT_EQ(runBy("START"), QList<int>{ResultCode::Failed});
    // The library's row shows the CRC of waveform 2 as the source holds it.
    clsKiv* kiv = studio->engine().reader()->mKiv();
    ASSERT_TRUE(kiv);
    kiv->Wr(QStringLiteral(":PROG:WFCRC?"));
    const QString held = kiv->Rd().trimmed().split(u',').value(1);
    EXPECT_TRUE(resultText(0).contains("False|False|False|9|True|False|True|True|Script sine|made by a script|1023|True|crc "
                                       + held + "\n"))
        << resultText(0).toStdString() << "\n--- the source holds CRC " << held.toStdString();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent[0][0].toInt(), 2);
    EXPECT_EQ(sent[0][1].toString(), "Script sine");
    EXPECT_EQ(sent[0][2].toString(), "Script");
    EXPECT_EQ(sent[0][4].toString(), "made by a script");
    EXPECT_TRUE(studio->engine().errors().verbose);
}

// A script reads the source's setup, calibration factors and impedance
// calibration as the session's Dump view writes them out; a source
// without programmable impedance gives no impedance text.
struct SettingsCase {
    const char* name;
    const char* assembly;  // in place of the demo's "7403-5"
    bool progZo;
};

class ScriptSettings : public ScriptStepRuns, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(ScriptSettings, AreTheTextsTheSessionsDumpShows)
{
    ASSERT_TRUE(shownOn({scriptStep(doneWith({"  s = \"<\" & TM.KivGetSetup & \"|\" & TM.KivGetkFactors & \"|\" & "
                                              "TM.KivGetProgZoCal & \">\""}))},
                        {}, demoWithAssembly(QString::fromLatin1(GetParam().assembly))));
    EXPECT_EQ(runBy("START"), QList<int>{ResultCode::Done});
    ASSERT_TRUE(studio && studio->mFrmKiv);
    const QString got = resultText(0);
    const QStringList parts = got.mid(got.indexOf(u'<') + 1, got.lastIndexOf(u'>') - got.indexOf(u'<') - 1).split(u'|');
    ASSERT_EQ(parts.size(), 3) << got.toStdString();
    const QString& setup = parts[0];
    const QString& factors = parts[1];
    const QString& progZo = parts[2];
    EXPECT_TRUE(setup.startsWith("Output Enable: Off\n")) << setup.toStdString();
    EXPECT_TRUE(factors.count(u'\n') > 1 && factors.contains(u'\t')) << factors.toStdString();

    studio->mFrmKiv->DumpSettings(false);
    const auto* dumpBox = studio->mFrmKiv->findChild<QTextEdit*>(QStringLiteral("rtfDump"));
    ASSERT_NE(dumpBox, nullptr);
    const QString dump = dumpBox->toPlainText();
    EXPECT_TRUE(dump.contains("kFactors\n" + factors + "\nSetup\n" + setup + "\n"))
        << "--- the script got:\n" << got.toStdString() << "\n--- the session's dump:\n" << dump.toStdString();
    if (!GetParam().progZo) {
        EXPECT_EQ(progZo, "");
        EXPECT_FALSE(dump.contains("ProgZo Cal Direct"));
        return;
    }
    // The direct table, an empty line, the transformer table (an empty
    // direct table fails the check of its heading below).
    const qsizetype gap = progZo.indexOf("\n\n");
    ASSERT_NE(gap, -1) << progZo.toStdString();
    const QString direct = progZo.left(gap + 1);
    const QString xfmr = progZo.mid(gap + 2);
    EXPECT_TRUE(direct.startsWith("Form\tImpedance\n1\t")) << direct.toStdString();
    EXPECT_TRUE(xfmr.startsWith("Xfmr Ratio\tImpedance\n")) << xfmr.toStdString();
    EXPECT_TRUE(dump.contains("ProgZo Cal Direct\n" + direct + "\nProgZo Cal Xfmr\n" + xfmr + "\n"))
        << "--- the script got:\n" << got.toStdString() << "\n--- the session's dump:\n" << dump.toStdString();
}

const SettingsCase kSettingsCases[] = {
    {"WithProgrammableImpedance", "7403-5", true},
    {"WithoutProgrammableImpedance", "7403-1", false},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& i) { return std::string(i.param.name); });

// Script steps on a Studio connected over a loopback socket to the
// simulated KIV-7. The responder can fall silent, and can report a
// power-on and a voltage protection trip with the status it passes on.
class ScriptLoopbackRuns : public ScriptStepRuns {
protected:
    void TearDown() override
    {
        silent = false;
        ScriptStepRuns::TearDown();
        server.reset();
        frmConnectSettings::forceTimeout(std::nullopt);
    }
    // The window on the loopback controller (session time-out `timeoutMs`),
    // opened on these steps and shown.
    frmTestSequence* shownOnLoopback(const QList<TestStepRecord>& steps, int timeoutMs)
    {
        const QString path = writeSequence(QStringLiteral("Scripts.tsq"), steps);
        server = serveDemo(sim, timeoutMs, [this](const QByteArray& line) { return serve(line); });
        storeSimulation("KIV-7");
        studio = open();
        if (!studio)
            return nullptr;
        connectOver(studio, *server);
        if (!studio->engine().connected() || !(w = newSequenceWindow()))
            return nullptr;
        openFile(w, path);
        w->show();
        return w;
    }
    LoopbackScpiServer::Action serve(const QByteArray& line)
    {
        LoopbackScpiServer::Action a;
        if (silent)
            return a;
        const QString command = QString::fromLatin1(line).trimmed();
        std::lock_guard lock(simMutex);
        sim.send(command);
        if (!sim.replyPending())
            return a;
        QString reply = sim.readReply().trimmed();
        // The first of "register;output" replies with these bits added.
        const auto withBits = [&reply](int bits) {
            QStringList parts = reply.split(u';');
            parts[0] = QString::number(parts[0].toInt() | bits);
            reply = parts.join(u';');
        };
        if (tripped && command == QLatin1String("*STB?")) {
            reply = QString::number(reply.toInt() | 32 | 128);  // event and operation summaries
        } else if (tripped && command == QLatin1String("*ESR?;:OUTP?")) {
            withBits(128);  // power on
        } else if (tripped && command == QLatin1String(":STAT:OPER:EVEN?;:OUTP?")) {
            withBits(2048);  // voltage protection
            tripped = false;
        }
        a.reply = LoopbackScpiServer::replyLine(reply);
        return a;
    }
    bool lit(const char* key) const
    {
        const StatusPanel* panel = w && w->staStatus ? w->staStatus->panel(QString::fromLatin1(key)) : nullptr;
        return panel && panel->panelEnabled();
    }
    QStringList linesSince(qsizetype from) const
    {
        QStringList lines;
        for (const QByteArray& l : server->lines().mid(from))
            lines << QString::fromLatin1(l);
        return lines;
    }

    SimController sim;
    std::mutex simMutex;
    std::unique_ptr<LoopbackScpiServer> server;
    std::atomic<bool> silent{false}, tripped{false};
};

// The setup text is what the session holds: a source that has gone silent
// neither holds the step up nor fails it, and the run goes on to its next
// step.
TEST_F(ScriptLoopbackRuns, ASilentSourceStillGivesTheSetupTheSessionHolds)
{
    // Connected with all the time a loaded machine may take; silent with a
    // short time-out.
    ASSERT_TRUE(shownOnLoopback({scriptStep(doneWith({"  s = \"<\" & TM.KivGetSetup & \">\""})), scriptStep(kPasses)},
                                15000));
    studio->engine().reader()->mKiv()->visa->setTimeout(1000);
    silent = true;
    EXPECT_EQ(runBy("START"), (QList<int>{ResultCode::Done, ResultCode::Done}));
    EXPECT_TRUE(resultText(0).startsWith("<Output Enable: Off\n")) << resultText(0).toStdString();
    EXPECT_TRUE(resultText(0).contains("\nTransition Time: ")) << resultText(0).toStdString();
}

// With PON and PROT (voltage) lit, a script reads both tags in panel order
// and acknowledges them: the voltage protection is cleared on the source
// and no panel stays lit.
TEST_F(ScriptLoopbackRuns, ScriptsReadTheLitPanelsAndClearTheVoltageProtection)
{
    ASSERT_TRUE(shownOnLoopback({scriptStep(doneWith({"  s = TM.KivGetEvents", "  TM.KivClearEvents",
                                                      "  s = \"[\" & s & \"|\" & TM.KivGetEvents & \"]\""}))},
                                2000));
    tripped = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return lit("PON") && lit("PROT"); }, 30000)) << "the poll reported no trip";
    const qsizetype before = server->lines().size();
    EXPECT_EQ(runBy("START"), QList<int>{ResultCode::Done});
    EXPECT_TRUE(resultText(0).contains("[POWER,VPROT|]")) << resultText(0).toStdString();
    const QStringList sent = linesSince(before);
    EXPECT_TRUE(sent.filter(":SOUR:VPROT:CLE").size() == 1) << sent.join(u'\n').toStdString();
    EXPECT_TRUE(sent.filter(":SOUR:IPROT:CLE").isEmpty()) << sent.join(u'\n').toStdString();
    EXPECT_FALSE(lit("PON"));
    EXPECT_FALSE(lit("PROT"));
}

// With PON and PROT (voltage) lit, the operator clicks them on the sequence
// window's status bar: PROT clears the voltage protection on the source
// once, PON just goes out, and both go out on the Studio's bar as well.
TEST_F(ScriptLoopbackRuns, ClicksOnTheSequenceWindowsLitPanelsActOnTheSession)
{
    ASSERT_TRUE(shownOnLoopback({scriptStep(kPasses)}, 2000));
    tripped = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return lit("PON") && lit("PROT"); }, 30000)) << "the poll reported no trip";
    const qsizetype before = server->lines().size();
    QTest::mouseClick(w->staStatus->panel(QStringLiteral("PROT")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lit("PROT"); }, 10000));
    EXPECT_TRUE(lit("PON"));
    QTest::mouseClick(w->staStatus->panel(QStringLiteral("PON")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lit("PON"); }, 10000));
    const QStringList sent = linesSince(before);
    EXPECT_EQ(sent.filter(":SOUR:VPROT:CLE").size(), 1) << sent.join(u'\n').toStdString();
    EXPECT_TRUE(sent.filter(":SOUR:IPROT:CLE").isEmpty()) << sent.join(u'\n').toStdString();
    for (const char* key : {"PROT", "PON"}) {
        EXPECT_FALSE(studio->engine().lamps().lamp(QString::fromLatin1(key)).lit) << key;
        EXPECT_FALSE(studio->staStatus->panel(QString::fromLatin1(key))->panelEnabled()) << key;
    }
}

// A script reads the meter as text: kind 0 measures only the functions and
// phases its selection names and returns every row the meter shows, blank
// cells included; a kind the meter does not have gives True and no data.
// Script steps on a session with its meter window.
class ScriptMeterRuns : public ScriptStepRuns {
protected:
    void SetUp() override
    {
        ScriptStepRuns::SetUp();
        MeterViews::install();
    }
    void TearDown() override
    {
        ScriptStepRuns::TearDown();
        SessionParts::setMeterFactory(nullptr);
    }
};

TEST_F(ScriptMeterRuns, ScriptsReadTheMeterAsText)
{
    EXPECT_EQ(run({scriptStep({"Sub ScriptMain", "  Dim ok, d, t, ok7, d7, t7, g",
                               "  ok = TM.KivGetMeter(0, True, d, t, False, \"100\")",
                               "  ok7 = TM.KivGetMeter(7, False, d7, t7, False, \"\")",
                               "  TM.KivGraphData 0, g",
                               "  TM.RtfProgress.Text = \"[\" & ok & \"|\" & ok7 & \"|\" & d7 & \"|\" & IsDate(t) & \"|\" & "
                               "IsArray(g) & \"]\" & vbCrLf & d",
                               "  TM.RunErrCode = TM.RunCodeDone", "End Sub"})}),
              QList<int>{ResultCode::Done});
    ASSERT_TRUE(w);
    const QStringList lines = resultText(0).split(u'\n');
    ASSERT_GE(lines.size(), 3) << resultText(0).toStdString();
    EXPECT_EQ(lines[0], "[True|True||True|True]");
    const int fields = int(lines[1].count(u'\t'));
    EXPECT_GT(fields, 0);
    QStringList vrms, irms;
    for (const QString& line : lines.mid(1)) {
        EXPECT_EQ(line.count(u'\t'), fields) << line.toStdString();
        if (line.startsWith("Vrms(L-N)\t"))
            vrms = line.split(u'\t');
        if (line.startsWith("Irms\t"))
            irms = line.split(u'\t');
    }
    ASSERT_GT(vrms.size(), 1) << resultText(0).toStdString();
    EXPECT_FALSE(vrms[1].trimmed().isEmpty()) << "Vrms of phase A was measured";
    ASSERT_GT(irms.size(), 1) << resultText(0).toStdString();
    for (const QString& cell : irms.mid(1))
        EXPECT_TRUE(cell.trimmed().isEmpty()) << "Irms was not selected: " << cell.toStdString();
}

// The harmonic kinds switch the meter to the volts or amps harmonics,
// relative to the fundamental (1, 2) or absolute (3, 4), and return its
// grid: the header, THD and the harmonics, every row with the same fields.
TEST_F(ScriptMeterRuns, ScriptsReadTheHarmonicsOfVoltsOrAmpsRelativeOrAbsolute)
{
    QList<TestStepRecord> steps;
    for (int kind = 1; kind <= 4; ++kind)
        steps << scriptStep(doneWith({QString("  s = \"[\" & TM.KivGetMeter(%1, True, d, t, False, \"\") & \"|\" & "
                                              "IsDate(t) & \"]\" & vbCrLf & d")
                                          .arg(kind)}));
    EXPECT_EQ(run(steps), QList<int>(4, ResultCode::Done));
    ASSERT_TRUE(w);
    const char* const headers[] = {"Harmonic\tVa Mag%Fund\tVa Phase\t", "Harmonic\tIa Mag%Fund\tIa Phase\t",
                                   "Harmonic\tVa Mag Abs\tVa Phase\t", "Harmonic\tIa Mag Abs\tIa Phase\t"};
    for (int kind = 1; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const QStringList lines = resultText(kind - 1).split(u'\n');
        ASSERT_GE(lines.size(), 4) << resultText(kind - 1).toStdString();
        EXPECT_EQ(lines[0], "[True|True]");
        EXPECT_TRUE(lines[1].startsWith(headers[kind - 1])) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith("THD\t")) << lines[2].toStdString();
        for (const QString& line : lines.mid(1))
            EXPECT_EQ(line.count(u'\t'), lines[1].count(u'\t')) << line.toStdString();
    }
    // Volts of phase A were measured: THD has a value.
    EXPECT_FALSE(resultText(0).split(u'\n').value(2).split(u'\t').value(1).isEmpty()) << resultText(0).toStdString();
}

// The waveform kind: a header "Index" and a volts and an amps column per
// phase the meter shows, then one row per sample numbered from 0, every row
// with the header's fields. The meter shows the phases of the form of the
// program the source executes: three on the demo, one where its manual
// program is single-phase.
struct CaptureCase {
    const char* name;
    const char* manualForm;  // FORM of the demo's program 0
    int fields;
};

class ScriptMeterCaptures : public ScriptMeterRuns, public ::testing::WithParamInterface<CaptureCase> {
protected:
    // The KIV-74 demo whose program 0 has that form.
    QString demoWithManualForm(const QString& form) const
    {
        QString text = DemoControllers::source(QStringLiteral("KIV-74"));
        const QString manual = QStringLiteral("| 0                   | 3    |");
        EXPECT_EQ(text.count(manual), 1);
        text.replace(manual, QStringLiteral("| 0                   | %1    |").arg(form));
        return DemoControllers::fileFromText(text, QDir(folder).filePath(QStringLiteral("KIV-74-form-%1.mdb").arg(form)));
    }
};

TEST_P(ScriptMeterCaptures, ScriptsReadTheCapturedWaveformsAsColumnsPerShownPhase)
{
    const int fields = GetParam().fields;
    ASSERT_TRUE(shownOn({scriptStep(doneWith({"  s = \"[\" & TM.KivGetMeter(5, True, d, t, False, \"\") & \"]\" & vbCrLf & d"}))},
                        {}, demoWithManualForm(QString::fromLatin1(GetParam().manualForm))));
    EXPECT_EQ(runBy("START"), QList<int>{ResultCode::Done});
    QStringList lines = resultText(0).split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    ASSERT_GE(lines.size(), 4) << resultText(0).left(400).toStdString();
    EXPECT_EQ(lines[0], "[True]");
    const QStringList header = lines[1].split(u'\t');
    EXPECT_EQ(header.size(), fields) << lines[1].toStdString();
    EXPECT_EQ(header.value(0), "Index");
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList row = lines[i].split(u'\t');
        ASSERT_EQ(row.size(), fields) << i << ": " << lines[i].toStdString();
        ASSERT_EQ(row[0], QString::number(i - 2)) << lines[i].toStdString();
    }
    EXPECT_FALSE(lines[2].split(u'\t').value(1).isEmpty()) << "phase A's volts were captured";
}

const CaptureCase kCaptureCases[] = {
    {"ThreePhases", "3", 7},
    {"OnePhase", "1", 3},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptMeterCaptures, ::testing::ValuesIn(kCaptureCases),
                         [](const ::testing::TestParamInfo<CaptureCase>& i) { return std::string(i.param.name); });

// A meter without harmonic analysis gives False, no data and the time of
// the data it holds.
TEST_F(ScriptMeterRuns, AMeterWithoutHarmonicsGivesFalseAndNoData)
{
    ASSERT_TRUE(shownOn({scriptStep(doneWith({"  s = \"[\" & TM.KivGetMeter(3, False, d, t, False, \"\") & \"|\" & d & "
                                              "\"|\" & IsDate(t) & \"]\""}))},
                        {}, demoWithAssembly("7403-2")));
    EXPECT_EQ(runBy("START"), QList<int>{ResultCode::Done});
    EXPECT_EQ(resultText(0).trimmed(), "[False||True]");
}

// Numbers and dates as the format patterns write them.
TEST(ScriptFormatValue, WritesNumbersAndDatesByThePattern)
{
    const QDateTime at(QDate(2024, 3, 14), QTime(15, 5, 9));
    const struct {
        QVariant value;
        const char* format;
        const char* text;
    } cases[] = {
        {1234.5, "#,##0.00", "1,234.50"},  {0.5, "0.0##", "0.5"},         {100, "0.##", "100."},
        {0.125, "0.0%", "12.5%"},          {2.5, "Fixed", "2.50"},        {1234.5, "Standard", "1,234.50"},
        {QStringLiteral("7.25"), "0.0", "7.3"}, {QStringLiteral("volts"), "0.0", "volts"}, {1.5, "", "1.5"},
        {at, "yyyy-mm-dd hh:nn:ss", "2024-03-14 15:05:09"},
        {at, "m/d/yy h:mm AM/PM", "3/14/24 3:05 PM"},
        {at, "dddd d mmmm", "Thursday 14 March"},
        {at, "\"week\" ww, \"day\" w, q", "week 11, day 5, 1"},
    };
    {
        const ScopedLocale c(QStringLiteral("C"));
        for (const auto& c : cases)
            EXPECT_EQ(ScriptSteps::FormatValue(c.value, QString::fromLatin1(c.format)), QString::fromLatin1(c.text))
                << c.format;
    }
    // On screen: the locale's signs.
    const ScopedLocale german(QStringLiteral("de_DE"));
    EXPECT_EQ(ScriptSteps::FormatValue(1234.5, QStringLiteral("#,##0.00")), QStringLiteral("1.234,50"));
    EXPECT_EQ(ScriptSteps::FormatValue(QStringLiteral("2,5"), QStringLiteral("0.00")), QStringLiteral("2,50"));
}

// The time-out a script sets for itself, in seconds.
TEST(ScriptTimeOut, IsTheAssignedSecondsInWholeMillisecondsHalvesToEven)
{
    const std::pair<const char*, int> cases[] = {
        {"Const kTimeOut = 2.5", 2500}, {"kTimeOut=0.0005", 0},  {"kTimeOut = 0.0015", 2},
        {"kTimeOut = 0.0025", 2},       {"kTimeOut = soon", 10000}, {"x = 1", 10000},
        {"kTimeOut = 30 ' seconds", 30000},
    };
    for (const auto& [code, ms] : cases)
        EXPECT_EQ(ScriptSteps::TimeoutMs(QString::fromLatin1(code)), ms) << code;
}

// The failure text: the engine's error with its place, or the host's.
TEST(ScriptFailureText, NamesTheErrorItsLineAndColumn)
{
    ScriptError engine{1002, "Script compilation error", "Syntax error", "  x = = 1", 2, 7};
    EXPECT_EQ(ScriptSteps::FailureText(engine, {}),
              "Script compilation error\r\nSyntax error (1002)\r\nText = \"  x = = 1\"\r\nLine = 2\r\nColumn = 7\r\n");
    engine.lineText.clear();
    engine.source.clear();
    EXPECT_EQ(ScriptSteps::FailureText(engine, {}), "Syntax error (1002)\r\nLine = 2\r\nColumn = 7\r\n");
    const ScriptError host{-123, "TM", "The window was closed.", {}, 0, 0};
    EXPECT_EQ(ScriptSteps::FailureText({}, host), "TM\r\nThe window was closed. (-123)");
}

} // namespace
