// The test plan window's steps as a user works them: the grid's rows, the
// step commands by popup menu and keys, the enable boxes, the selected
// step's panel and time table, the template cell, the objective's Goto and
// the rich-text export.

#include "frmTestPlan.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "AsPlainUser.h"
#include "Database.h"
#include "PageKeys.h"
#include "PlanTestFiles.h"
#include "PopupKeys.h"
#include "ProgramValues.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "StepGridModel.h"
#include "TestEnv.h"
#include "Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using PopupKeys::pickInNextMenu;

class PlanStepsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = TestEnv::freshFolder(QStringLiteral("plan-steps-%1").arg(QString::fromLatin1(info->name())));
        AppInfo::setProgramFolder(folder);
        Database::setPasswordHashCost(1, 8192);
        // A popup another test left open would take the menus' keys: it
        // is shut with Escape as a user shuts it, once it has the keyboard.
        for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i) {
            QPointer<QWidget> open = QApplication::activePopupWidget();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !open || popupReady(open); }, 5000));
            if (open)
                QTest::keyClick(open, Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 5000));
        }
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        w = std::make_unique<frmTestPlan>();
        w->resize(900, 700);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->mnuFileNew_Click();
        settle();
    }
    void TearDown() override
    {
        w.reset();
        DeleteSetting(SettingsSection());
        AppInfo::setProgramFolder(oldFolder);
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QTest::qWait(10);
        QCoreApplication::processEvents();
    }
    QString path(const QString& relative) const { return QDir(folder).filePath(relative); }
    QString sequence(const QString& name, double seconds, int steps = 3, int disabled = 0)
    {
        return PlanTestFiles::writeSequence(path("Duva Reridav/" + name + ".tsq"), name + " objective", seconds, steps,
                                            disabled);
    }
    // A plan file of these steps (a missing file stays a Missing step),
    // opened through File, Open.
    void openPlan(const QStringList& files, const QList<bool>& enabled = {})
    {
        const QString file = path("plan.tpl");
        {
            TestPlanDocument doc;
            doc.mFileTitle = QStringLiteral("plan");
            for (qsizetype i = 0; i < files.size(); ++i) {
                doc.ReadStepSummary(files[i], enabled.value(i, true));
                doc.mSteps.append(doc.mStepScratch[0]);
            }
            ASSERT_TRUE(doc.SaveTestPlan(file));
        }
        dialogs.answerFile(file);
        w->mnuFileOpen->trigger();
        settle();
        ASSERT_EQ(w->document().mFileName, file);
    }
    QTableView* grid() const { return w->gridSteps; }
    // Allow Edit switched off on the Preferences tab.
    void lockEditing()
    {
        QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(1).center());
        settle();
        QTest::mouseClick(w->ckb[0], Qt::LeftButton);
        settle();
        ASSERT_FALSE(w->ckb[0]->isChecked());
    }
    QPoint cellCentre(int row, int col) const { return grid()->visualRect(grid()->model()->index(row, col)).center(); }
    void click(int row, int col, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, mods, cellCentre(row, col));
        settle();
    }
    // A click on the enable box of a row.
    void clickBox(int row, Qt::KeyboardModifiers mods = {})
    {
        const QRect r = grid()->visualRect(grid()->model()->index(row, 0));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, mods, QPoint(r.left() + 4, r.center().y()));
        settle();
    }
    void rightClick(int row, int col)
    {
        const QPoint at = row >= 0 ? cellCentre(row, col) : QPoint(10, grid()->viewport()->height() - 4);
        QTest::mousePress(grid()->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(grid()->viewport(), Qt::RightButton, {}, at);
        settle();
    }
    // The right button in a rich-text box, as the window system reports it
    // to the box's page: a context menu request.
    void rightClickText(int box)
    {
        QWidget* area = w->rtf[box]->viewport();
        const QPoint at(5, 5);
        QTest::mousePress(area, Qt::RightButton, {}, at);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, area->mapToGlobal(at));
        QCoreApplication::sendEvent(area, &request);
        QTest::mouseRelease(area, Qt::RightButton, {}, at);
        settle();
    }
    void key(int k, Qt::KeyboardModifiers mods = {})
    {
        grid()->setFocus();
        QTest::keyClick(grid(), Qt::Key(k), mods);
        settle();
    }
    QString cell(int row, int col, int role = Qt::DisplayRole) const
    {
        return grid()->model()->index(row, col).data(role).toString();
    }
    QStringList names() const
    {
        QStringList out;
        for (int r = 0; r < grid()->model()->rowCount(); ++r)
            out << cell(r, 0) + u':' + cell(r, 1);
        return out;
    }
    qint64 pictureKey(int row, int col) const
    {
        return grid()->model()->index(row, col).data(Qt::DecorationRole).value<QPixmap>().cacheKey();
    }
    static qint64 picture(const char* key) { return StepGridModel::picture(QString::fromLatin1(key)).cacheKey(); }

    QString oldFolder, folder;
    ScriptedDialogService dialogs;
    std::unique_ptr<frmTestPlan> w;
};

// Each row shows its step: number and box, the file name (a missing file
// its own picture and no figures), the count (italic with disabled steps,
// the counts text as its tip), the time ("Infinite" without end). A press
// on a column picks the tab that tells about it.
TEST_F(PlanStepsWindow, RowsAndTheSelectedStepsPanel)
{
    const QString one = sequence("One", 60, 3);
    const QString two = sequence("Two", 30, 5, 2);
    const QString endless = sequence("Endless", -1, 1);
    openPlan({one, two, path("Duva Reridav/Gone.tsq"), endless}, {true, false, true, true});

    EXPECT_EQ(names(), QStringList({"1:One.tsq", "2:Two.tsq", "3:Gone.tsq", "4:Endless.tsq"}));
    EXPECT_EQ(pictureKey(0, 0), picture("CHECK_ON"));
    EXPECT_EQ(pictureKey(1, 0), picture("CHECK_OFF"));
    EXPECT_EQ(pictureKey(0, 1), picture("BLANK"));
    EXPECT_EQ(pictureKey(2, 1), picture("MISSING"));
    EXPECT_EQ(cell(0, 1, Qt::ToolTipRole), one);
    EXPECT_EQ(cell(1, 3), "5");
    EXPECT_EQ(cell(1, 3, Qt::ToolTipRole), "5 total steps, 2 disabled steps");
    EXPECT_TRUE(grid()->model()->index(1, 3).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(grid()->model()->index(0, 3).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_EQ(cell(0, 4), "00:01:00.0000");
    EXPECT_EQ(cell(2, 3), "");
    EXPECT_EQ(cell(2, 4), "");
    EXPECT_EQ(cell(3, 4), "Infinite");
    EXPECT_TRUE(grid()->isColumnHidden(2));

    // Nothing selected: no step, the plan's total (one endless step makes it endless).
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
    EXPECT_EQ(w->lbl[12]->text(), "All 4:");
    EXPECT_EQ(w->lbl[13]->text(), "Infinite");
    EXPECT_TRUE(w->fra[3]->isVisible());

    click(0, 1);
    EXPECT_EQ(w->selectedTabKey(), "STEP_OBJECTIVE");
    EXPECT_EQ(w->lbl[0]->text(), "Step 1 - ");
    EXPECT_EQ(w->lblStepText->text(), "One.tsq");
    EXPECT_TRUE(w->rtf[1]->toPlainText().contains("One objective"));
    EXPECT_EQ(w->lbl[12]->text(), "1 of 4:");
    // The step's text has the rich-text menu without "Load" (only the
    // plan's objective loads a file).
    QMap<QString, bool> seen;
    pickInNextMenu({"Load"}, &seen);
    rightClickText(1);
    EXPECT_EQ(seen.value("Load", true), false);
    EXPECT_TRUE(seen.contains("Goto..."));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    click(2, 1);
    EXPECT_EQ(w->selectedTabKey(), "STEP_INFO");
    EXPECT_TRUE(w->rtf[1]->toPlainText().startsWith("File Path: " + path("Duva Reridav/Gone.tsq")));
    EXPECT_FALSE(w->tabGroup->tabIcon(3).isNull());

    click(0, 4);
    EXPECT_EQ(w->selectedTabKey(), "STEP_INFO");
    EXPECT_TRUE(w->tabGroup->tabIcon(3).isNull());
    EXPECT_TRUE(w->rtf[1]->toPlainText().contains("Total Steps: 3\tDisabled Steps: 0\tTotal Time: 00:01:00.0000"));

    click(0, 5);
    EXPECT_EQ(w->selectedTabKey(), "STEP_RESULT");
    EXPECT_EQ(w->lbl[0]->text(), "Step 1 - No Results");
    EXPECT_FALSE(w->picStep->isVisible());

    // A press below the last row leaves no step selected.
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, QPoint(10, grid()->viewport()->height() - 3));
    settle();
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
    EXPECT_FALSE(w->fra[2]->isVisible());

    // With the Objective tab up a selection moves the time table only.
    QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(0).center());
    settle();
    click(1, 0);
    EXPECT_EQ(w->lbl[12]->text(), "2 of 4:");
    EXPECT_EQ(w->selectedTabKey(), "OBJECTIVE");
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
}

// Rows 3 to 5 of twelve steps of a minute: the figures of the time table;
// row 1 has nothing before it.
TEST_F(PlanStepsWindow, TimeTableOfASelection)
{
    const QString minute = sequence("Minute", 60, 1);
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files << minute;
    openPlan(files);
    click(2, 1);
    click(4, 1, Qt::ShiftModifier);
    EXPECT_EQ(w->lbl[12]->text(), "3 of 12:");
    EXPECT_EQ(w->lbl[16]->text(), "3 - 5:");
    EXPECT_EQ(w->lbl[17]->text(), "00:03:00.0000");
    EXPECT_EQ(w->lbl[14]->text(), "00:02:00.0000");
    EXPECT_EQ(w->lbl[15]->text(), "00:10:00.0000");
    EXPECT_NEAR(w->planProgress(), 100.0 / 6, 1e-9);
    EXPECT_EQ(w->prgTest[0]->value(), 16);

    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->lbl[12]->text(), "1 of 12:");
    EXPECT_EQ(w->planProgress(), 0);
    EXPECT_EQ(w->lbl[14]->text(), "00:00:00.0000");
}

// Selecting a step brings up the selection's line of the time table; the
// grid stays where it was, so the second click of a double click lands on
// the step the first one selected.
TEST_F(PlanStepsWindow, TheGridStaysPutAsTheSelectionChanges)
{
    const QString one = sequence("One", 60, 1);
    openPlan({one, one, one});
    const auto gridTop = [this] { return grid()->mapTo(w.get(), QPoint(0, 0)); };
    const QPoint before = gridTop();
    const QPoint cell = cellCentre(1, 1);
    click(1, 1);
    ASSERT_TRUE(w->lbl[16]->isVisible());
    EXPECT_EQ(gridTop(), before);
    EXPECT_EQ(grid()->indexAt(cell).row(), 1);
    click(2, 4, Qt::ShiftModifier);
    EXPECT_EQ(gridTop(), before);
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, QPoint(10, grid()->viewport()->height() - 3));
    settle();
    ASSERT_FALSE(w->lbl[16]->isVisible());
    EXPECT_EQ(gridTop(), before);

    // At the window's smallest size the grid still shows a whole step.
    w->resize(w->minimumSizeHint());
    settle();
    click(0, 1);
    const QRect row = grid()->visualRect(grid()->model()->index(0, 1));
    EXPECT_TRUE(grid()->viewport()->rect().contains(row))
        << row.y() << "+" << row.height() << " in " << grid()->viewport()->height();
}

// Ctrl+PageDown and Ctrl+PageUp turn the pages, round the ends, also with
// the keyboard in the step grid below them; the grid keeps the keyboard
// and its selection.
TEST_F(PlanStepsWindow, CtrlPageKeysTurnThePagesFromTheGrid)
{
    PageKeys::installEverywhere(); // as the main window does for every window
    const QString one = sequence("One", 60, 1);
    openPlan({one, one, one});
    click(0, 1);
    ASSERT_EQ(w->selectedTabKey(), "STEP_OBJECTIVE");
    const struct {
        int key;
        const char* tab;
    } presses[] = {{Qt::Key_PageDown, "STEP_INFO"}, {Qt::Key_PageDown, "STEP_RESULT"}, {Qt::Key_PageDown, "OBJECTIVE"},
                   {Qt::Key_PageUp, "STEP_RESULT"}};
    for (const auto& p : presses) {
        key(p.key, Qt::ControlModifier);
        EXPECT_EQ(w->selectedTabKey(), p.tab);
        EXPECT_EQ(w->selectedRows(), std::make_pair(1, 1)) << p.tab;
        EXPECT_EQ(QApplication::focusWidget(), grid()) << p.tab;
    }
}

// Add, cut, copy, paste and delete by the step menu and the keys; the rows
// are numbered again after each change and the plan is marked changed.
TEST_F(PlanStepsWindow, StepCommandsByMenuAndKeys)
{
    const QString a = sequence("A", 10), b = sequence("B", 20), c = sequence("C", 30);
    PlanTestFiles::writeSequence(path("Duva Reridav/notes.txt"), "x", 1, 1);
    QFile::resize(path("Duva Reridav/notes.txt"), 10);

    // Add on an empty plan appends row 1, enabled and selected.
    dialogs.answerFile(a);
    pickInNextMenu({"Add..."});
    rightClick(-1, 0);
    EXPECT_EQ(names(), QStringList({"1:A.tsq"}));
    EXPECT_EQ(dialogs.lastFileRequest().title, "Add Test Sequence:");
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Test Sequence (*.tsq)|*.tsq");
    EXPECT_TRUE(w->document().mSteps[0].Enable);
    EXPECT_EQ(w->selectedRows(), std::make_pair(1, 1));
    EXPECT_TRUE(w->windowTitle().endsWith("Untitled.tpl*"));
    EXPECT_EQ(GetSetting(SettingsSection(), "Duva Reridav Import/Export Path"), path("Duva Reridav"));

    for (const QString& f : {b, c, path("Duva Reridav/notes.txt")}) {
        dialogs.answerFile(f);
        pickInNextMenu({"Add..."});
        rightClick(grid()->model()->rowCount() - 1, 1);
    }
    // A file that is no sequence is added as a Missing step.
    EXPECT_EQ(names(), QStringList({"1:A.tsq", "2:B.tsq", "3:C.tsq", "4:notes.txt"}));
    EXPECT_TRUE(w->document().mSteps[3].Missing);

    // Copy rows 2 to 3, paste with row 4 selected: the copies follow row 4.
    click(1, 1);
    click(2, 1, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier);
    click(3, 1);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"1:A.tsq", "2:B.tsq", "3:C.tsq", "4:notes.txt", "5:B.tsq", "6:C.tsq"}));
    EXPECT_EQ(w->selectedRows(), std::make_pair(5, 6));

    // Delete by key and by menu.
    click(3, 1);
    key(Qt::Key_Delete);
    EXPECT_EQ(names(), QStringList({"1:A.tsq", "2:B.tsq", "3:C.tsq", "4:B.tsq", "5:C.tsq"}));
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
    click(0, 1);
    pickInNextMenu({"Delete"});
    rightClick(0, 1);
    EXPECT_EQ(names(), QStringList({"1:B.tsq", "2:C.tsq", "3:B.tsq", "4:C.tsq"}));

    // Cut of every row leaves the header alone; paste brings them back.
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    EXPECT_FALSE(w->fra[3]->isVisible());
    EXPECT_EQ(w->lbl[12]->text(), "All:");
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"1:B.tsq", "2:C.tsq", "3:B.tsq", "4:C.tsq"}));

    // Copy, then F5: the buffer holds the summary read last, so a paste
    // adds one copy of the last step.
    click(0, 1);
    key(Qt::Key_C, Qt::ControlModifier);
    key(Qt::Key_F5);
    click(0, 1);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(names(), QStringList({"1:B.tsq", "2:C.tsq", "3:C.tsq", "4:B.tsq", "5:C.tsq"}));

    // Allow Edit off: the editing items are grey and their keys do nothing;
    // Select All works.
    lockEditing();
    click(1, 1);
    key(Qt::Key_Delete);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(grid()->model()->rowCount(), 5);
    QMap<QString, bool> seen;
    pickInNextMenu({"Select All"}, &seen);
    rightClick(1, 1);
    EXPECT_EQ(w->selectedRows(), std::make_pair(1, 5));
    const QMap<QString, bool> expected{{"Add...", false}, {"Cut", false},        {"Copy", false},
                                       {"Paste", false},  {"Delete", false},     {"Select All", true},
                                       {"", true},        {"Clear Results", false}};
    EXPECT_EQ(seen, expected);
}

// The enable box: a click switches its step; Shift on a box inside a
// selection gives the whole selection the new state; a box outside the
// selection, a press right of the box or a plan locked for editing
// change only that step or nothing.
TEST_F(PlanStepsWindow, EnableBoxes)
{
    const QString s = sequence("S", 10);
    openPlan({s, s, s, s}, {true, false, true, true});
    auto enabled = [this] {
        QString out;
        for (const auto& st : w->document().mSteps)
            out += st.Enable ? u'1' : u'0';
        return out;
    };
    click(0, 1);
    click(2, 1, Qt::ShiftModifier);
    clickBox(0, Qt::ShiftModifier);
    EXPECT_EQ(enabled(), "0001");
    EXPECT_EQ(w->selectedRows(), std::make_pair(1, 3));
    EXPECT_TRUE(w->windowTitle().endsWith("plan.tpl*"));

    clickBox(3, Qt::ShiftModifier);
    EXPECT_EQ(enabled(), "0000");
    EXPECT_EQ(pictureKey(3, 0), picture("CHECK_OFF"));

    // Right of the box (250 twips and more) only selects.
    const QRect r = grid()->visualRect(grid()->model()->index(1, 0));
    QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + Twips::toPixels(250) + 1, r.center().y()));
    settle();
    EXPECT_EQ(enabled(), "0000");

    // Space switches the current step; Shift+Space the selection.
    key(Qt::Key_Space);
    EXPECT_EQ(enabled(), "0100");
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(enabled(), "0110");

    lockEditing();
    clickBox(0);
    key(Qt::Key_Space);
    EXPECT_EQ(enabled(), "0110");
}

// The template cell: the list offers the manual entry, "Blank" and the
// templates of the folder; a choice shows in the cell; a template that is
// gone or a name that leaves the folder is red, "Load" off and the
// Preferences tab marked.
TEST_F(PlanStepsWindow, TemplateCell)
{
    const QString templates = path("Test Reports/Templates");
    QDir().mkpath(templates);
    QFile f(templates + "/Line.rtf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BlankRtf().toLatin1());
    f.close();

    QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(1).center());
    settle();
    w->gridTemplate->setFocus();
    QTest::keyClick(w->gridTemplate, Qt::Key_F2);
    settle();
    ASSERT_TRUE(w->cbo->isVisible());
    QStringList entries;
    for (int i = 0; i < w->cbo->count(); ++i)
        entries << w->cbo->itemText(i);
    EXPECT_EQ(entries, QStringList({"Manual <>", "Blank", "Line"}));
    EXPECT_EQ(w->cbo->currentIndex(), 0);
    QTest::keyClick(w->cbo, Qt::Key_Down);
    QTest::keyClick(w->cbo, Qt::Key_Down);
    QTest::keyClick(w->cbo, Qt::Key_Return);
    settle();
    EXPECT_FALSE(w->cbo->isVisible());
    EXPECT_EQ(w->document().mInfo.ReportTemplate, "Line");
    EXPECT_EQ(w->gridTemplate->item(0, 0)->text(), "Line");
    EXPECT_TRUE(w->gridTemplate->item(0, 0)->font().italic());
    EXPECT_TRUE(w->cmdLoadTemplate->isEnabled());
    EXPECT_TRUE(w->tabGroup->tabIcon(1).isNull());

    QFile::remove(templates + "/Line.rtf");
    for (const QString& name : {QStringLiteral("Line"), QStringLiteral("../Templates/Line")}) {
        w->document().UpdateTemplate(name);
        settle();
        EXPECT_EQ(w->gridTemplate->item(0, 0)->foreground().color(), QColor(255, 0, 0)) << name.toStdString();
        EXPECT_FALSE(w->cmdLoadTemplate->isEnabled());
        EXPECT_FALSE(w->tabGroup->tabIcon(1).isNull());
    }

    // Escape in the list keeps the plan's template.
    QTest::mouseClick(w->gridTemplate->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    ASSERT_TRUE(w->cbo->isVisible());
    QTest::keyClick(w->cbo, Qt::Key_Up);
    QTest::keyClick(w->cbo, Qt::Key_Escape);
    settle();
    EXPECT_EQ(w->document().mInfo.ReportTemplate, "../Templates/Line");
}

// Goto in the objective's menu: "3" the start of line 3, "3,4" its fourth
// character, "0,0" the start; "x,4" and a line past the end leave the caret.
TEST_F(PlanStepsWindow, GotoInTheObjective)
{
    w->rtf[2]->setFocus();
    QTest::keyClicks(w->rtf[2], "first");
    QTest::keyClick(w->rtf[2], Qt::Key_Return);
    QTest::keyClicks(w->rtf[2], "second");
    QTest::keyClick(w->rtf[2], Qt::Key_Return);
    QTest::keyClicks(w->rtf[2], "third line");
    const struct {
        const char* answer;
        int position;
    } cases[] = {{"3", 13}, {"3,4", 16}, {"0,0", 0}, {"x,4", 0}, {"9,1", 0}, {"2", 6}};
    for (const auto& c : cases) {
        dialogs.answerInput(QString::fromLatin1(c.answer));
        pickInNextMenu({"Goto..."});
        rightClickText(2);
        EXPECT_EQ(w->rtf[2]->textCursor().position(), c.position) << c.answer;
    }
    EXPECT_EQ(dialogs.prompts("input").front().text, "Line, Column:");
    EXPECT_EQ(dialogs.prompts("input").front().title, "Goto...");

}

// Save As rich text: the title, the objective, the preferences and each
// step with its marks; the plan keeps its file, title and changed state. A
// folder that cannot be written gives the message with the file's name.
TEST_F(PlanStepsWindow, RichTextExport)
{
    const QString one = sequence("One", 60, 3);
    openPlan({one, path("Duva Reridav/Gone.tsq"), one}, {true, true, false});
    w->rtf[2]->setFocus();
    QTest::keyClicks(w->rtf[2], "Plan objective");
    click(0, 1);
    const QString caption = w->windowTitle();

    dialogs.answerFile(path("out/plan.tpl"), 2);
    QDir().mkpath(path("out"));
    w->mnuFileSaveAs->trigger();
    settle();
    QTextDocument doc;
    QString error;
    ASSERT_TRUE(LoadRtfFile(&doc, path("out/plan.rtf"), &error)) << error.toStdString();
    const QStringList lines = doc.toPlainText().split(u'\n');
    QStringList expectedStarts{" Test Plan [plan]", "Objective:", "Plan objective", "Preferences:"};
    for (int i = 0; i < expectedStarts.size(); ++i)
        EXPECT_TRUE(lines.value(i).contains(expectedStarts[i])) << i << lines.value(i).toStdString();
    const QString text = doc.toPlainText();
    EXPECT_TRUE(text.contains("\tAllow Edit: Yes")) << text.toStdString();
    EXPECT_TRUE(text.contains("Step 1 - ")) << text.toStdString();
    EXPECT_TRUE(text.contains(" One.tsq (Disabled)")) << text.toStdString();
    EXPECT_TRUE(text.contains("File Path: " + path("Duva Reridav/Gone.tsq"))) << text.toStdString();
    // The title's picture, and a box and a sequence picture per step.
    int pictures = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                ++pictures;
    EXPECT_EQ(pictures, 7);
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_EQ(w->document().mFileName, path("plan.tpl"));

    // Into a folder that cannot be written.
    QDir().mkpath(path("locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0555), 0);
    AsPlainUser plain({path("locked")});
    dialogs.clear();
    dialogs.answerFile(path("locked/p.tpl"), 2);
    w->mnuFileSaveAs->trigger();
    settle();
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].text, "Error saving test plan \"p.rtf\".\r\nFile busy or in use.");
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Error");
    EXPECT_FALSE(QFile::exists(path("locked/p.rtf")));
    EXPECT_EQ(w->windowTitle(), caption);
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0755), 0);
}

} // namespace

