// Script steps run from the run toolbar on the demo controller: a script
// that sets its outcome through TM passes or fails as it says; a script
// with a mistake or one that runs past its time-out fails with the
// engine's text, line and column. What the steps recorded is read back.
#include "../../test-editor/tests/TestSequenceStudioTest.h"
#include "RunLibraries.h"

#include "RunWindow.h"
#include "ScriptError.h"
#include "ScriptSteps.h"
#include "SequenceReport.h"
#include "TestSteps.h"
#include "frmReport.h"
#include "frmUserPrompt.h"

#include <QSignalSpy>
#include <QToolBar>

namespace {

// A script as the step keeps it: rich text, one paragraph a line.
QString scriptRtf(const QStringList& lines)
{
    return QStringLiteral("{\\rtf1\\ansi ") + lines.join(QStringLiteral("\\par ")) + QStringLiteral("\\par}");
}

TestStepRecord scriptStep(const QStringList& lines)
{
    return TestSteps::plainStep(TestStepType::Script, QStringLiteral("Script"), scriptRtf(lines));
}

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
    // Runs the steps from START, by the mouse, to the run's end; the
    // code each step ended with.
    QList<int> run(const QList<TestStepRecord>& steps)
    {
        const QString path = writeSequence(QStringLiteral("Scripts.tsq"), steps);
        w = windowOnDemo();
        if (!w)
            return {};
        openFile(w, path);
        w->show();
        QSignalSpy done(w, &frmTestSequence::Done);
        QWidget* start = w->tlbRun->widgetForAction(w->runButton(QStringLiteral("START")));
        if (!start || !QTest::qWaitFor([&] { return start->isEnabled(); }, 10000))
            return {};
        QTest::mouseClick(start, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return done.count() == 1; }, 30000))
            return {};
        QList<int> codes;
        for (const TestStepRecord& s : w->document().mSteps)
            codes << s.Result.Code;
        return codes;
    }
    frmTestSequence* w = nullptr;
};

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
