// A test sequence's File commands as the user meets them in the program:
// the save prompt of New, Open and the program's own close, a save that does
// not happen keeping the sequence, its own file opened again after No, the
// close of the main window asking once,
// Save As to rich text, and a sequence file chosen in the main window's own
// File, Open.
#include "StudioAppTest.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"

#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

class TestSequenceFileCommands : public StudioAppTest {
protected:
    // A new sequence from the Studio's Duva Reridav menu, with a Timer step
    // made with the keyboard through the step list's menu.
    frmTestSequence* newSequenceWithATimer()
    {
        frmTestSequence* w = testManagerMenu({QStringLiteral("New"), QStringLiteral("Test Sequence")});
        if (!w)
            return nullptr;
        w->gridSteps->setFocus();
        pickInNextMenu({QStringLiteral("New"), QStringLiteral("Timer")});
        QTest::keyClick(w->gridSteps, Qt::Key_Menu);
        (void)QTest::qWaitFor([&] { return w->document().mSteps.size() == 1; }, 10000);
        settle();
        return w->document().mSteps.size() == 1 ? w : nullptr;
    }
    // A click on a button of the main window's toolbar, once it is enabled.
    void clickMainButton(const QString& key)
    {
        QWidget* button = main->tlbMDI->widgetForAction(main->tlbButton(key));
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }, 10000))
            << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 3, button->height() / 2));
        settle();
    }
    size_t savePrompts() const
    {
        size_t n = 0;
        for (const auto& p : dialogs.prompts(QStringLiteral("msgbox")))
            n += p.title == QLatin1String("Save Test Sequence");
        return n;
    }
    // The sequence still holds its unsaved step, and says so.
    static void holdsItsWork(frmTestSequence* w)
    {
        ASSERT_EQ(w->document().mSteps.size(), 1);
        EXPECT_EQ(w->document().mSteps[0].Desc, QStringLiteral("Timer"));
        EXPECT_TRUE(w->document().IsSequenceChanged());
        EXPECT_TRUE(w->windowTitle().endsWith(u'*')) << w->windowTitle().toStdString();
    }
};

// Yes to "Save changes to ...?" whose save does not happen (the Save As
// dialog cancelled, or the file cannot be written) loses nothing: New, Open
// and the program's close stop there, the sequence as the user left it.
TEST_F(TestSequenceFileCommands, YesWhoseSaveDoesNotHappenStopsNewOpenAndClose)
{
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestSequence> w = newSequenceWithATimer();
    ASSERT_TRUE(w);
    const QString unwritable = folder + QStringLiteral("/no such folder/seq.tsq");
    const struct {
        const char* save;
        std::optional<QString> saveAs;
    } saves[] = {{"Save As cancelled", std::nullopt}, {"the file cannot be written", unwritable}};
    const struct {
        const char* what;
        std::function<void()> run;
    } commands[] = {
        {"New on the main toolbar", [&] { clickMainButton(QStringLiteral("New")); }},
        {"Open... in the File menu", [&] { w->mnuFileOpen->trigger(); }},
        {"Exit in the File menu", [&] { main->mnuFileExit->trigger(); }},
    };
    for (const auto& save : saves)
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(save.save) + ", " + command.what);
            const size_t asked = savePrompts();
            const size_t opened = dialogs.prompts(QStringLiteral("open")).size();
            dialogs.answerMsgBox(vbYes);
            dialogs.answerFile(save.saveAs, 1);
            command.run();
            settle();
            EXPECT_EQ(savePrompts(), asked + 1);
            EXPECT_EQ(dialogs.prompts(QStringLiteral("open")).size(), opened) << "no file is asked for";
            ASSERT_TRUE(w);
            holdsItsWork(w);
            EXPECT_TRUE(main->isVisible());
            EXPECT_EQ(main->activeChild(), w.data());
        }

    // Saved once, then changed: its own file cannot be written any more.
    QDir(folder).mkpath(QStringLiteral("kept"));
    dialogs.answerFile(folder + QStringLiteral("/kept/seq.tsq"), 1);
    w->mnuFileSaveAs->trigger();
    settle();
    ASSERT_FALSE(w->document().IsSequenceChanged());
    w->gridSteps->setFocus();
    pickInNextMenu({QStringLiteral("New"), QStringLiteral("Timer")});
    QTest::keyClick(w->gridSteps, Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->document().mSteps.size() == 2; }, 10000));
    ASSERT_TRUE(w->document().IsSequenceChanged());
    ASSERT_TRUE(QDir(folder + QStringLiteral("/kept")).removeRecursively());
    dialogs.answerMsgBox(vbYes);
    main->mnuFileExit->trigger();
    settle();
    ASSERT_TRUE(w);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(w->document().mSteps.size(), 2);
    EXPECT_TRUE(w->document().IsSequenceChanged());
    EXPECT_EQ(w->document().filePath(), folder + QStringLiteral("/kept/seq.tsq"));
}

// Open of the sequence's own file after No to "Save changes to ...?" shows
// the file as stored: the Objective, the steps and the caption drop what the
// user discarded. Cancel keeps it all. Through the window's own File menu and
// through the main window's File, Open.
TEST_F(TestSequenceFileCommands, OpeningItsOwnFileAfterNoShowsTheStoredSequence)
{
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestSequence> w = newSequenceWithATimer();
    ASSERT_TRUE(w);
    const QString tsq = folder + QStringLiteral("/Duva Reridav/walk.tsq");
    dialogs.answerFile(tsq, 1);
    w->mnuFileSaveAs->trigger();
    settle();
    ASSERT_EQ(w->document().filePath(), tsq);
    ASSERT_FALSE(w->document().IsSequenceChanged());
    QTextEdit* objective = w->rtf[2];
    const QString stored = objective->toPlainText();

    const struct {
        const char* what;
        bool dialogFirst; // the main window asks for the file before the sequence asks
        std::function<void()> run;
    } commands[] = {
        {"Open... in its File menu", false, [&] { w->mnuFileOpen->trigger(); }},
        {"the main window's File, Open", true, [&] { main->mnuFileOpenView->trigger(); }},
    };
    for (const auto& command : commands)
        for (const int answer : {vbCancel, vbNo}) {
            SCOPED_TRACE(std::string(command.what) + (answer == vbNo ? ", No" : ", Cancel"));
            // The objective typed into and left with Tab, and a second step.
            if (!w->document().IsSequenceChanged()) {
                QTest::mouseClick(w->tabGroup->tabBar(), Qt::LeftButton, {},
                                  w->tabGroup->tabBar()->tabRect(0).center());
                QTest::mouseClick(objective->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
                ASSERT_TRUE(QTest::qWaitFor([&] { return objective->hasFocus(); }, 10000));
                QTest::keyClick(objective, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(objective, QStringLiteral("Discarded words"));
                QTest::keyClick(objective, Qt::Key_Tab);
                const QRect step1 = w->gridSteps->visualRect(w->stepModel->index(0, 1));
                QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {}, step1.center());
                ASSERT_TRUE(QTest::qWaitFor([&] { return w->gridSteps->hasFocus(); }, 10000));
                pickInNextMenu({QStringLiteral("New"), QStringLiteral("Timer")});
                QTest::keyClick(w->gridSteps, Qt::Key_Menu);
                ASSERT_TRUE(QTest::qWaitFor([&] { return w->document().mSteps.size() == 2; }, 10000));
                settle();
            }
            ASSERT_TRUE(w->document().mInfo.Desc.contains(QStringLiteral("Discarded words")));
            ASSERT_TRUE(w->windowTitle().endsWith(u'*'));
            const size_t asked = savePrompts();
            dialogs.answerMsgBox(answer);
            if (command.dialogFirst || answer == vbNo)
                dialogs.answerFile(tsq, 1);
            command.run();
            settle();
            EXPECT_EQ(savePrompts(), asked + 1);
            ASSERT_TRUE(w);
            EXPECT_EQ(w->document().filePath(), tsq);
            const bool kept = answer == vbCancel;
            EXPECT_EQ(w->document().mSteps.size(), kept ? 2 : 1);
            EXPECT_EQ(w->stepModel->rowCount(), kept ? 2 : 1);
            EXPECT_EQ(objective->toPlainText().contains(QStringLiteral("Discarded words")), kept)
                << objective->toPlainText().toStdString();
            EXPECT_EQ(w->document().mInfo.Desc.contains(QStringLiteral("Discarded words")), kept);
            if (!kept) {
                EXPECT_EQ(objective->toPlainText(), stored);
            }
            EXPECT_EQ(w->windowTitle().endsWith(u'*'), kept) << w->windowTitle().toStdString();
            EXPECT_EQ(w->document().IsSequenceChanged(), kept);
        }
}

// Closing the main window asks once about an unsaved sequence: Cancel keeps
// the program open with the sequence; No closes it.
TEST_F(TestSequenceFileCommands, ClosingTheMainWindowAsksOnceBeforeItDropsTheSequence)
{
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestSequence> w = newSequenceWithATimer();
    ASSERT_TRUE(w);
    dialogs.answerMsgBox(vbCancel);
    main->mnuFileExit->trigger();
    settle();
    EXPECT_EQ(savePrompts(), 1u);
    ASSERT_TRUE(w);
    holdsItsWork(w);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(studio && studio->isVisible());

    // The window closed by its close box, answered No, keeps the sequence,
    // hidden; the main window's close still asks, once.
    dialogs.answerMsgBox(vbNo);
    WindowRegistry::frameOf(w)->close();
    settle();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(savePrompts(), 2u);
    holdsItsWork(w);
    dialogs.answerMsgBox(vbNo);
    main->mnuFileExit->trigger();
    settle();
    EXPECT_EQ(savePrompts(), 3u);
    EXPECT_FALSE(main->isVisible());
}

// Save As with the rich text type writes the sequence as a document under
// the chosen name with ".rtf"; the window still refers to its own file.
TEST_F(TestSequenceFileCommands, SaveAsRichTextWritesTheDocumentAndKeepsTheSequence)
{
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestSequence> w = newSequenceWithATimer();
    ASSERT_TRUE(w);
    // A second Timer, disabled by a click on its enable box.
    pickInNextMenu({QStringLiteral("New"), QStringLiteral("Timer")});
    QTest::keyClick(w->gridSteps, Qt::Key_Menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->document().mSteps.size() == 2; }, 10000));
    settle();
    const QRect box = w->gridSteps->visualRect(w->stepModel->index(1, 0));
    QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 6, box.center().y()));
    settle();
    ASSERT_FALSE(w->document().mSteps[1].Enable);
    const QString title = w->windowTitle();

    QDir(folder).mkpath(QStringLiteral("out"));
    dialogs.answerFile(folder + QStringLiteral("/out/export.tsq"), 2);
    w->mnuFileSaveAs->trigger();
    settle();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/out/export.tsq")));
    QFile f(folder + QStringLiteral("/out/export.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    for (const char* text : {" Test Sequence [Untitled]", "Objective:", "Step 1 - ", "Step 2 - ", "Timer (Disabled)"})
        EXPECT_TRUE(rtf.contains(text)) << text;
    EXPECT_EQ(rtf.count("(Disabled)"), 1);
    EXPECT_TRUE(w->document().filePath().isEmpty());
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_TRUE(w->document().IsSequenceChanged());
    EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox")).empty());
}

// A sequence file chosen in the main window's File, Open is no settings
// file: without a connected Studio it is refused with the way to open it,
// and no window opens; with one, it opens in the test sequence window.
TEST_F(TestSequenceFileCommands, TheMainWindowsOpenHandsASequenceToTheStudio)
{
    const QString tsq = folder + QStringLiteral("/Duva Reridav/seq.tsq");
    {
        TestSequenceDocument doc;
        doc.CreateScratchSequence();
        doc.mSteps = {TestSteps::plainStep(TestStepType::Timer, "Wait", "0000:00:05")};
        ASSERT_TRUE(doc.SaveTestSequence(tsq));
    }
    main = std::make_unique<frmMDI>();
    main->MDIForm_Load(StartupKeys{false, true});
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    dialogs.answerFile(tsq, 1);
    main->mnuFileOpenView->trigger();
    settle();
    const auto boxes = dialogs.prompts(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("File Open"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("\"seq.tsq\" is a test sequence"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(WindowRegistry::windows().isEmpty()) << "no window opens on it";
    main.reset();

    ASSERT_TRUE(studioOnDemo());
    dialogs.clear();
    const int windows = int(WindowRegistry::windows().size());
    dialogs.answerFile(tsq, 1);
    main->mnuFileOpenView->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<frmTestSequence*>(main->activeChild()) != nullptr; }, 10000));
    settle();
    auto* w = qobject_cast<frmTestSequence*>(main->activeChild());
    EXPECT_EQ(w->document().filePath(), tsq);
    ASSERT_EQ(w->document().mSteps.size(), 1);
    EXPECT_EQ(w->document().mSteps[0].Desc, QStringLiteral("Wait"));
    EXPECT_TRUE(dialogs.prompts(QStringLiteral("msgbox")).empty());
    EXPECT_EQ(int(WindowRegistry::windows().size()), windows) << "the Studio's own window, no other";
}

} // namespace
