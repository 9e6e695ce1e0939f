// The step files of a test sequence as the user meets them in the sequence
// browser: a sequence opened from the Studio's Duva Reridav menu leaves an
// empty file per program step in "Test Steps"; the browser lists them (also
// those of steps added while it shows that folder), and opening one shows its
// step's program in the sequence editor, without a message; an empty file no
// step stands behind opens as an empty sequence. A Steady State step exported
// into "Output Sequences" gets its entry in the browser's list.
#include "StudioAppTest.h"
#include "TestSequenceDocument.h"
#include "TestSteps.h"
#include "frmOutputSeq.h"

#include <QTableView>
#include <gtest/gtest.h>

namespace {

class TestStepFiles : public StudioAppTest {
protected:
    // The Studio's browser, shown on its "Test Steps" folder; nullptr when
    // it did not show.
    OutputSeqBrowserView* showTestSteps()
    {
        studio->tlbMain_ButtonClick(studio->tlbButton("OUTPUT_SEQ"));
        settle();
        auto* browser = dynamic_cast<frmOutputSeqBrowser*>(studio->mOwned.browser.get());
        OutputSeqBrowserView* v = browser ? browser->view() : nullptr;
        if (!v || !v->isVisible())
            return nullptr;
        QTreeWidget* tree = v->fldrView;
        EXPECT_EQ(tree->topLevelItemCount(), 1);
        for (int i = 0; tree->topLevelItemCount() && i < tree->topLevelItem(0)->childCount(); ++i)
            if (tree->topLevelItem(0)->child(i)->text(0) == QLatin1String("Test Steps")) {
                clickItem(tree, tree->topLevelItem(0)->child(i));
                return v;
            }
        return nullptr;
    }
    // Opens the listed file `row` with the browser's Open button; the editor
    // once it shows, else nullptr.
    frmOutputSeq* openListed(OutputSeqBrowserView* v, int row)
    {
        clickItem(v->FileView, v->FileView->topLevelItem(row));
        if (!QTest::qWaitFor([&] { return v->cmdOpenSave->isEnabled(); }, 10000))
            return nullptr;
        QTest::mouseClick(v->cmdOpenSave, Qt::LeftButton);
        frmOutputSeq* editor = dynamic_cast<frmOutputSeqBrowser*>(studio->mOwned.browser.get())->mFrmOutputSeq();
        if (!editor || !QTest::qWaitFor([&] { return editor->isVisible(); }, 10000))
            return nullptr;
        settle();
        return editor;
    }
};

TEST_F(TestStepFiles, TheBrowserListsThemAndOpeningOneShowsItsStepsProgram)
{
    // A sequence of a program with a transient and a Timer.
    const QString tsq = folder + QStringLiteral("/Duva Reridav/seq.tsq");
    {
        TestSequenceDocument doc;
        doc.CreateScratchSequence();
        TestStepRecord program = TestSteps::steadyState(2, 1);
        TestStepRecord transient = TestSteps::plainStep(TestStepType::Transient, "Transient", "");
        TestStepRecord timer = TestSteps::plainStep(TestStepType::Timer, "Timer", "0000:00:05");
        doc.mSteps = {program, transient, timer};
        ASSERT_TRUE(doc.SaveTestSequence(tsq));
    }
    const QString steps = TestSequenceDocument::stepSequenceFolder();
    QDir(steps).removeRecursively();
    QDir().mkpath(steps);

    ASSERT_TRUE(studioOnDemo());

    // Duva Reridav, Open...: the sequence opens in the test sequence window.
    dialogs.answerFile(tsq, 1);
    testManagerMenu({QStringLiteral("Open...")});
    QPointer<frmTestSequence> w = qobject_cast<frmTestSequence*>(main->activeChild());
    ASSERT_TRUE(w) << "the sequence did not open";
    ASSERT_EQ(w->document().mSteps.size(), 3);
    const QString step1 = steps + QStringLiteral("/seq Step 1.fm1");
    const QString step2 = steps + QStringLiteral("/seq Step 2.fm1");
    EXPECT_TRUE(QFileInfo::exists(step1));
    EXPECT_EQ(QFileInfo(step1).size(), 0);
    EXPECT_TRUE(QFileInfo::exists(step2));

    // The browser, in its "Test Steps" folder, lists both files.
    OutputSeqBrowserView* v = showTestSteps();
    ASSERT_NE(v, nullptr);
    auto* browser = dynamic_cast<frmOutputSeqBrowser*>(studio->mOwned.browser.get());
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(listed(v->FileView), QStringList({"seq Step 1.fm1", "seq Step 2.fm1"}));

    // Opening one shows the step's program under the file's name, in the
    // editor's test-step mode, with no message.
    const size_t boxesBefore = dialogs.prompts("msgbox").size();
    frmOutputSeq* editor = openListed(v, 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->model().mFileName, step1);
    EXPECT_EQ(editor->model().mMode, 2) << "the editor shows a test step's program";
    EXPECT_NE(editor->model().mSegmentRows, 0) << "the step's program, not an empty sequence";
    EXPECT_FALSE(editor->model().fileDirty());
    EXPECT_EQ(dialogs.prompts("msgbox").size(), boxesBefore)
        << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    EXPECT_EQ(QFileInfo(step1).size(), 0) << "opening leaves the file as it was";
    WindowRegistry::frameOf(editor)->close();
    settle();

    // A program step pasted at the end gets its file, and the browser, which
    // shows that folder, lists it at once.
    WindowRegistry::activate(w);
    settle();
    QTableView* grid = w->gridSteps;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(w->stepModel->index(0, 1)).center());
    settle();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(w->stepModel->index(2, 1)).center());
    settle();
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    settle();
    ASSERT_EQ(w->document().mSteps.size(), 4);
    EXPECT_TRUE(QFileInfo::exists(steps + QStringLiteral("/seq Step 4.fm1")));
    EXPECT_EQ(listed(v->FileView), QStringList({"seq Step 1.fm1", "seq Step 2.fm1", "seq Step 4.fm1"}));

    // The first step exported into "Output Sequences" is in the browser's list
    // with its program.
    const QString exported = frmOutputSeqBrowser::sequenceRoot() + QStringLiteral("/Exported.fm1");
    EXPECT_LT(browser->fileList().indexOf(exported), 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(w->stepModel->index(0, 1)).center());
    settle();
    dialogs.answerFile(exported, 1);
    pickInNextMenu({QStringLiteral("Export...")});
    const QPoint at = grid->visualRect(w->stepModel->index(0, 1)).center();
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
    settle();
    ASSERT_TRUE(QFileInfo::exists(exported));
    const int entry = browser->fileList().indexOf(exported);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(browser->fileList().at(entry).Comments, QStringLiteral("nominal"));
    // Exported again, the entry is renewed, not doubled.
    dialogs.answerFile(exported, 1);
    pickInNextMenu({QStringLiteral("Export...")});
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
    settle();
    int count = 0;
    for (const SequenceFileEntry& e : browser->fileList().entries())
        count += e.FilePath == exported;
    EXPECT_EQ(count, 1);
}

// An empty step file that no step of the open sequence stands behind (one
// left by another sequence) opens as an empty sequence, with no message.
TEST_F(TestStepFiles, ALeftoverEmptyStepFileOpensAsAnEmptySequence)
{
    ASSERT_TRUE(studioOnDemo());
    const QString steps = TestSequenceDocument::stepSequenceFolder();
    QDir().mkpath(steps);
    const QString leftover = steps + QStringLiteral("/old Step 3.fm1");
    {
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    OutputSeqBrowserView* v = showTestSteps();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(listed(v->FileView), QStringList({"old Step 3.fm1"}));
    dialogs.clear();
    frmOutputSeq* editor = openListed(v, 0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->model().mFileName, leftover);
    EXPECT_EQ(editor->model().mSegmentRows, 0) << "an empty sequence";
    EXPECT_FALSE(editor->model().fileDirty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty())
        << (dialogs.last() ? dialogs.last()->text.toStdString() : std::string());
    EXPECT_EQ(QFileInfo(leftover).size(), 0) << "opening leaves the file as it was";
}

} // namespace
