// User Prompt and User Input steps run on the demo controller and answered
// in the operator prompt as the operator answers it: with the mouse on its
// buttons and by typing into its form. What the steps recorded, what the
// report's form fields hold and where the run ended are read back.
#include "../../test-editor/tests/TestSequenceStudioTest.h"
#include "RunLibraries.h"

#include "InputGridEditors.h"
#include "PromptInput.h"
#include "ReportDocument.h"
#include "RichText.h"
#include "RunWindow.h"
#include "ScriptStepText.h"
#include "SequenceReport.h"
#include "TestSteps.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmReport.h"
#include "frmUserPrompt.h"

#include <QApplication>
#include <QPointer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QTextDocument>
#include <QToolBar>

namespace {

// Serial Number and Model are text boxes, Repair a check box left as it
// is; each names its report field.
const QString kForm = QStringLiteral("Fill in:\r\nSerial Number,0,,Serial\r\nRepair,1,Off,Repair\r\nModel,0,,Model");

// A User Prompt step, then a User Input step with that form.
QList<TestStepRecord> promptThenForm()
{
    return {TestSteps::plainStep(TestStepType::UserPrompt, "Wiring", "Check the wiring."),
            TestSteps::plainStep(TestStepType::UserInput, "Unit", kForm)};
}

// A click once the button can take it.
void click(QWidget* b)
{
    ASSERT_TRUE(QTest::qWaitFor([b] { return b->isVisible() && b->isEnabled(); }, 5000));
    QTest::mouseClick(b, Qt::LeftButton);
}

// The operator clicks a text value of the form and types over it.
void typeValue(frmUserPrompt* p, int row, const QString& text)
{
    QTest::mouseClick(p->grid->viewport(), Qt::LeftButton, {},
                      p->grid->visualRect(p->gridModel->index(row, 1)).center());
    QLineEdit* edit = p->gridEditors->txtEdit;
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->isVisible() && edit->hasSelectedText() == !edit->text().isEmpty(); }, 5000));
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([edit] { return !edit->isVisible(); }, 5000));
}

// The operator at the prompt: each answer is given from within the event
// loop as soon as the prompt shows in its mode, as a user's keys and clicks
// come (a step that waits for the operator keeps the loop turning in its
// own wait, and the test's own waits resume only when it ends). Made before
// the press that starts the run.
class Operator {
public:
    explicit Operator(frmUserPrompt* prompt) : mPrompt(prompt)
    {
        mPoll.setInterval(10);
        QObject::connect(&mPoll, &QTimer::timeout, [this] { answerIfAsked(); });
        mPoll.start();
    }
    // The answer to the next prompt shown in this mode; the caption it
    // showed is kept.
    void answers(int mode, std::function<void(frmUserPrompt*)> answer) { mAnswers.append({mode, std::move(answer)}); }
    QStringList captions;
    // Whether every answer was given.
    bool answeredAll() const { return mAnswers.isEmpty(); }

private:
    void answerIfAsked()
    {
        if (mBusy || mAnswers.isEmpty() || !mPrompt || !IsWindowShown(mPrompt) || mPrompt->promptMode() != mAnswers.first().first)
            return;
        const auto answer = mAnswers.takeFirst().second;
        captions << mPrompt->windowTitle();
        const QScopedValueRollback busy(mBusy, true);
        answer(mPrompt.data());
        // An answer that could not be given stops the run rather than
        // leave it waiting.
        if (::testing::Test::HasFailure() && mPrompt && IsWindowShown(mPrompt))
            mPrompt->ClosePrompt();
    }
    // A Script step replaces the prompt when it ends.
    QPointer<frmUserPrompt> mPrompt;
    QList<std::pair<int, std::function<void(frmUserPrompt*)>>> mAnswers;
    QTimer mPoll;
    bool mBusy = false;
};

class PromptStepRuns : public TestSequenceStudioTest {
protected:
    PromptStepRuns() : TestSequenceStudioTest("PromptSteps") {}
    void SetUp() override
    {
        TestSequenceStudioTest::SetUp();
        libraries.emplace();
        // The template's check box starts ticked, so an unticked answer
        // shows in it.
        QFile t(QDir(folder).filePath(QStringLiteral("Test Reports/Templates/Line.rtf")));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Serial: "
                "{\\field{\\*\\fldinst{ FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Serial}}}}}"
                "{\\fldrslt{\\u8194\\'20\\u8194\\'20\\u8194\\'20}}}"
                " Model: {\\field{\\*\\fldinst{ FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Model}}}}}"
                "{\\fldrslt{\\u8194\\'20\\u8194\\'20\\u8194\\'20}}}"
                " Repair: {\\field{\\*\\fldinst{ FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1{\\*\\ffname Repair}}}}}"
                "{\\fldrslt }}\\par}");
    }
    void TearDown() override
    {
        TestSequenceStudioTest::TearDown();
        main.reset();
        libraries.reset();
    }
    std::optional<RunLibraries> libraries;
    // The window on a sequence of these steps with the template "Line",
    // opened from its file and shown.
    frmTestSequence* shownOn(const QList<TestStepRecord>& steps)
    {
        const QString path = writeSequence(QStringLiteral("Prompts.tsq"), steps, [](TestSequenceDocument& doc) {
            doc.mInfo.ReportTemplate = QStringLiteral("Line");
        });
        // The windows open in the program's main window, as the program
        // shows them.
        main = std::make_unique<frmMDI>();
        main->MDIForm_Load(StartupKeys{false, true});
        main->show();
        frmTestSequence* w = windowOnDemo();
        if (!w)
            return nullptr;
        openFile(w, path);
        // The main window is the one the user works in.
        main->activateWindow();
        if (!QTest::qWaitForWindowActive(main.get()))
            return nullptr;
        WindowRegistry::activate(w);
        settle();
        return w;
    }
    static frmUserPrompt* promptOf(frmTestSequence* w)
    {
        auto* runs = dynamic_cast<RunWindow*>(w->mRun.get());
        RunPrompt* p = runs ? runs->prompt() : nullptr;
        return p ? qobject_cast<frmUserPrompt*>(p->window()) : nullptr;
    }
    static void press(frmTestSequence* w, const char* key)
    {
        click(w->tlbRun->widgetForAction(w->runButton(QString::fromLatin1(key))));
    }
    static QString plain(const QString& rtf)
    {
        QTextDocument d;
        SetDocumentRtf(&d, rtf);
        return d.toPlainText().trimmed();
    }
    static QString field(frmTestSequence* w, const char* name)
    {
        auto* report = qobject_cast<frmReport*>(w->mFrmReport->window());
        QString value;
        if (report)
            report->report().GetFormField(QString::fromLatin1(name), value);
        return value;
    }
    std::unique_ptr<frmMDI> main;
    static QList<int> codes(frmTestSequence* w)
    {
        QList<int> c;
        for (const TestStepRecord& s : w->document().mSteps)
            c << s.Result.Code;
        return c;
    }
};

TEST_F(PromptStepRuns, TheOperatorsAnswersFillTheReportsFieldsAndTheStepsResult)
{
    frmTestSequence* w = shownOn(promptThenForm());
    ASSERT_TRUE(w);
    frmUserPrompt* p = promptOf(w);
    ASSERT_TRUE(p);
    Operator op(p);
    QString message, state;
    op.answers(frmUserPrompt::Prompt, [&](frmUserPrompt* p) {
        message = p->rtfMessage->toPlainText().trimmed();
        state = w->lbl[20]->text();
        click(p->cmdButton[0]);
    });
    // The form: the serial number and the model typed in, the check box
    // left as it is; Alt+P passes.
    op.answers(frmUserPrompt::Input, [](frmUserPrompt* p) {
        typeValue(p, 0, "12345");
        typeValue(p, 2, "XYZ");
        QTest::keyClick(p->grid, Qt::Key_P, Qt::AltModifier);
    });
    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 60000)) << w->lbl[20]->text().toStdString();

    EXPECT_TRUE(op.answeredAll());
    EXPECT_EQ(op.captions, QStringList({"Step 1 - User Prompt [Prompts]", "Step 2 - User Input [Prompts]"}));
    EXPECT_EQ(message, "Check the wiring.");
    EXPECT_EQ(state, "Running Step 1...") << "the step waits for the operator";
    EXPECT_EQ(codes(w), QList<int>({4, 4}));
    EXPECT_EQ(w->lbl[20]->text(), "Done");
    EXPECT_EQ(plain(w->document().mSteps[1].Result.Rtf), "Serial Number: 12345\nRepair: Off\nModel: XYZ");
    EXPECT_EQ(field(w, "Serial"), "12345");
    EXPECT_EQ(field(w, "Repair"), "Off");
    EXPECT_EQ(field(w, "Model"), "XYZ");
    // In the report the prompt's message and the step's comment are lines of
    // their own.
    const QStringList report = w->mFrmReport->appender().document()->toPlainText().split(u'\n');
    const qsizetype at = report.indexOf(QStringLiteral("Check the wiring."));
    ASSERT_GE(at, 0) << qPrintable(report.join(" | "));
    ASSERT_LT(at + 1, report.size());
    EXPECT_TRUE(report[at + 1].startsWith(QStringLiteral("Comment:"))) << qPrintable(report.join(" | "));
}

// The user works in the maximised test sequence window: each prompt of the
// run comes up maximised over it, and once answered gives it back as it
// was, maximised and active, also between two prompts in a row.
TEST_F(PromptStepRuns, PromptsLeaveAMaximisedSequenceWindowAsItWas)
{
    frmTestSequence* w = shownOn(promptThenForm());
    ASSERT_TRUE(w);
    frmUserPrompt* p = promptOf(w);
    ASSERT_TRUE(p);
    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_TRUE(frame && frame->mdiArea());
    // A double click on the window's title bar maximises it: the pointer
    // comes over the bar, then the clicks, as the window system delivers
    // them.
    const int title = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frame);
    const QPoint at(frame->width() / 2, title / 2);
    for (const QEvent::Type t : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                 QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const bool down = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick;
        QMouseEvent e(t, QPointF(at), QPointF(frame->mapToGlobal(at)), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &e);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized(); }, 5000));

    auto* promptFrame = qobject_cast<QMdiSubWindow*>(p->parentWidget());
    ASSERT_TRUE(promptFrame);
    QList<bool> promptMaximised;
    Operator op(p);
    op.answers(frmUserPrompt::Prompt, [&](frmUserPrompt* p) {
        promptMaximised << promptFrame->isMaximized();
        click(p->cmdButton[0]);
    });
    op.answers(frmUserPrompt::Input, [&](frmUserPrompt* p) {
        promptMaximised << promptFrame->isMaximized();
        click(p->cmdButton[0]);
    });
    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 60000)) << w->lbl[20]->text().toStdString();
    EXPECT_TRUE(op.answeredAll());
    EXPECT_EQ(promptMaximised, QList<bool>({true, true}));
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), frame);
    EXPECT_EQ(codes(w), QList<int>({4, 4}));
}

// A script asks the operator through TM: the prompt and the form wait for
// the answer, and the time the operator takes does not count against the
// script's time-out; the form's answers come back as "prompt,value"
// lines. The script reads and writes the report's form fields.
TEST_F(PromptStepRuns, AScriptAsksTheOperatorAndFillsTheReport)
{
    const QStringList script = {
        "Const kTimeOut = 1",
        "Sub ScriptMain",
        "  Dim verdict, answer, data, v, found",
        "  verdict = TM.RunUserPrompt(\"Wiring\", \"Check the wiring.\", True)",
        "  answer = TM.RunUserInput(\"Unit\", \"Fill in:\" & vbCrLf & \"Serial Number,0,,Serial\" & vbCrLf & "
        "\"Repair,1,Off,Repair\", data, True)",
        "  TM.ReportSetField \"Model\", \"K-\" & TM.StepCount, False",
        "  found = TM.ReportGetField(\"Model\", v, 12345)",
        "  TM.RunErrDesc = verdict & \"|\" & answer & \"|\" & Replace(data, vbCrLf, \"/\") & \"|\" & found & \"|\" & v "
        "& \"|\" & TM.ReportGetField(\"Nowhere\", v, 0)",
        "  TM.RunErrCode = TM.RunCodeFailed",
        "End Sub"};
    frmTestSequence* w = shownOn({scriptStep(script)});
    ASSERT_TRUE(w);
    frmUserPrompt* p = promptOf(w);
    ASSERT_TRUE(p);
    Operator op(p);
    op.answers(frmUserPrompt::Prompt, [](frmUserPrompt* p) {
        // The operator takes longer than the script's time-out.
        QTest::qWait(1500);
        click(p->cmdButton[0]);
    });
    op.answers(frmUserPrompt::Input, [](frmUserPrompt* p) {
        typeValue(p, 0, "SN42");
        click(p->cmdButton[1]);
    });
    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 60000)) << w->lbl[20]->text().toStdString();
    EXPECT_TRUE(op.answeredAll());
    EXPECT_EQ(op.captions, QStringList({"Wiring", "Unit"}));
    EXPECT_EQ(codes(w), QList<int>{5});
    const QString result = plain(w->document().mSteps[0].Result.Rtf);
    EXPECT_TRUE(result.contains("4|5|Serial Number,SN42/Repair,Off|True|K-1|False")) << result.toStdString();
    EXPECT_EQ(field(w, "Model"), "K-1");
}

// How the operator answers a step, and where the run ends.
struct Answer {
    const char* name;
    TestStepType type;
    std::function<void(frmTestSequence*, frmUserPrompt*)> answer;
    QList<int> codes;
    QString state;
};

class PromptAnswers : public PromptStepRuns, public ::testing::WithParamInterface<Answer> {};

TEST_P(PromptAnswers, EndTheStepAndTheRunAsTheOperatorSaid)
{
    const Answer& a = GetParam();
    frmTestSequence* w = shownOn({TestSteps::plainStep(a.type, "Ask", a.type == TestStepType::UserInput ? kForm : "Go?"),
                                  TestSteps::plainStep(TestStepType::UserPrompt, "Next", "Not reached.")});
    ASSERT_TRUE(w);
    frmUserPrompt* p = promptOf(w);
    ASSERT_TRUE(p);
    Operator op(p);
    op.answers(a.type == TestStepType::UserInput ? frmUserPrompt::Input : frmUserPrompt::Prompt,
               [&](frmUserPrompt* p) { a.answer(w, p); });
    QSignalSpy done(w, &frmTestSequence::Done);
    press(w, "START");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.count() == 1; }, 60000)) << w->lbl[20]->text().toStdString();
    EXPECT_TRUE(op.answeredAll());
    EXPECT_FALSE(IsWindowShown(p));
    EXPECT_EQ(codes(w), a.codes);
    EXPECT_EQ(w->lbl[20]->text(), a.state);
    if (a.type != TestStepType::UserInput)
        return;
    // The form's answers land whatever the verdict.
    EXPECT_EQ(field(w, "Serial"), "777");
    EXPECT_EQ(plain(w->document().mSteps[0].Result.Rtf), "Serial Number: 777\nRepair: Off\nModel:");
}

const Answer kAnswers[] = {
    {"FailOnAPrompt", TestStepType::UserPrompt, [](frmTestSequence*, frmUserPrompt* p) { click(p->cmdButton[1]); },
     {5, 0}, "Failed"},
    {"StopOnAPrompt", TestStepType::UserPrompt, [](frmTestSequence*, frmUserPrompt* p) { click(p->cmdButton[2]); },
     {3, 0}, "Stopped"},
    {"TheToolbarsStop", TestStepType::UserPrompt,
     [](frmTestSequence* w, frmUserPrompt*) {
         click(w->tlbRun->widgetForAction(w->runButton(QStringLiteral("STOP"))));
     },
     {3, 0}, "Stopped"},
    {"FailOnAForm", TestStepType::UserInput,
     [](frmTestSequence*, frmUserPrompt* p) {
         typeValue(p, 0, "777");
         click(p->cmdButton[1]);
     },
     {5, 0}, "Failed"},
};

INSTANTIATE_TEST_SUITE_P(Answers, PromptAnswers, ::testing::ValuesIn(kAnswers),
                         [](const ::testing::TestParamInfo<Answer>& i) { return std::string(i.param.name); });

} // namespace
