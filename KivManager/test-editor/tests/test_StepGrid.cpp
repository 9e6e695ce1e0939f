// The step list of the test sequence window as a user works it: a sequence
// opened from its file, rows selected with the mouse, the enable box, the
// clicked column's tab, the keys; then the step menu: new steps, cut, copy,
// paste and delete, and single steps exported and imported again.

#include "TestSequenceWindowTest.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "Durations.h"
#include "LocaleRuns.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "StepEditing.h"
#include "TestEnv.h"
#include "TestSteps.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "frmTestSequence.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using TestSteps::plainStep;
using TestSteps::steadyState;

class StepGridTest : public TestSequenceWindowTest {
protected:
    StepGridTest() : TestSequenceWindowTest("stepgrid") {}
    // A sequence file holding these steps, with no step program files left.
    QString writeSequence(const QList<TestStepRecord>& steps, const QString& name = "seq.tsq")
    {
        const QString path = TestSequenceWindowTest::writeSequence(steps, name);
        // The leftovers go after the sequence has been written, so any step file a test finds
        // later was put there by opening the sequence.
        for (const QString& f : QDir(TestSequenceDocument::stepSequenceFolder()).entryList(QDir::Files))
            QFile::remove(TestSequenceDocument::stepSequenceFolder() + "/" + f);
        return path;
    }
    // The rectangle is in viewport coordinates, which is why the mouse events in these tests go to
    // gridSteps->viewport() and not to the grid itself.
    static QRect cell(frmTestSequence& w, int row, int col)
    {
        return w.gridSteps->visualRect(w.stepModel->index(row, col));
    }
    // A negative x clicks the middle of the cell; any other x counts pixels from its left edge,
    // which lets a test hit or miss the enable box. The events are settled before returning, so
    // callers can check the window at once.
    static void click(frmTestSequence& w, int row, int col, Qt::KeyboardModifiers mods = {}, int x = -1)
    {
        const QRect r = cell(w, row, col);
        const QPoint at = x < 0 ? r.center() : QPoint(r.left() + x, r.center().y());
        QTest::mouseClick(w.gridSteps->viewport(), Qt::LeftButton, mods, at);
        settle();
    }
    // Reads one column from the model, top to bottom. With Qt::UserRole, column 1 gives the key of
    // the step's type instead of its text.
    static QStringList column(frmTestSequence& w, int col, int role = Qt::DisplayRole)
    {
        QStringList out;
        for (int r = 0; r < w.stepModel->rowCount(); ++r)
            out << w.stepModel->index(r, col).data(role).toString();
        return out;
    }
    // Takes the picture keys from the model's rows. These can differ from the UserRole keys: a
    // Steady State step with a transient below it has SS_T_LINK here and SS there.
    static QStringList icons(frmTestSequence& w)
    {
        QStringList out;
        for (const StepRow& r : w.stepModel->rows())
            out << r.iconKey;
        return out;
    }
    // Writes the document's enable flags as one digit per step, so {on, off, on} reads "101". This
    // is the document's side; the rows of the model hold their own copy and are checked
    // separately.
    static QString enables(frmTestSequence& w)
    {
        QString out;
        for (const TestStepRecord& s : w.document().mSteps)
            out += s.Enable ? '1' : '0';
        return out;
    }
    // Has to be called before the right click that opens the menu, as the tests here do: it sets
    // up the choice and rightClick then brings up the menu.
    static void pickInNextMenu(const QStringList& path) { TestSequenceUi::pickInNextMenu(path); }
    static void rightClick(frmTestSequence& w, int row, int col = 1) { TestSequenceUi::rightClickStep(w, row, col); }

};

TestStepRecord transient(const QString& limit = QString())
{
    return plainStep(TestStepType::Transient, "Dip", limit);
}

// The time becomes the step's Parameter and is not checked here, so a test can also pass text that
// is no duration.
TestStepRecord timer(const QString& desc, const QString& time)
{
    return plainStep(TestStepType::Timer, desc, time);
}

TEST_F(StepGridTest, AnOpenedSequenceShowsEveryStepWithItsPictureValueAndResult)
{
    TestStepRecord ss = steadyState(1);
    // The transient below has no time of its own. Its "2.0 sec" is worked out from these fields,
    // 0.5 times 4.
    ss.EventMode = "2";
    ss.EventTime = "0.5";
    ss.EventCount = "4";
    const QString path = writeSequence({ss, transient(), timer("Wait", "0000:01:00"),
                                        plainStep(TestStepType::UserPrompt, "Ask", "Connect the load"),
                                        plainStep(TestStepType::Meter, "Meter"), plainStep(TestStepType::Control, "Ctl"),
                                        plainStep(TestStepType::Visa, "Dmm"),
                                        plainStep(TestStepType::UserInput, "In", "Enter:\r\nSerial,0,X,\r\nModel,0,Y,"),
                                        plainStep(TestStepType::Script, "Run", "'Say hi\r\nkScriptTime = 3")});
    auto w = openWindow(path);
    EXPECT_EQ(column(*w, 0), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(icons(*w), QStringList({"SS_T_LINK", "TRANS", "TIMER", "PROMPT", "METER", "CONTROL", "VISA", "INPUT",
                                      "SCRIPT"}));
    EXPECT_EQ(column(*w, 1, Qt::UserRole),
              QStringList({"SS", "TRANS", "TIMER", "PROMPT", "METER", "CONTROL", "VISA", "INPUT", "SCRIPT"}));
    // The value column sums up each parameter. User Input skips its first line, the preamble, and
    // lists the field names, giving "Serial,Model". The script shows its leading comment without
    // the quote mark.
    EXPECT_EQ(column(*w, 2), QStringList({"V=120.0 F=60.0", "2.0 sec", "0000:01:00", "Connect the load", "", "", "GPIB::1::INSTR",
                                          "Serial,Model", "Say hi"}));
    EXPECT_EQ(column(*w, 1)[2], "Wait");
    // Every row shows its enable box; nothing has run.
    for (int r = 0; r < 9; ++r) {
        EXPECT_FALSE(w->stepModel->index(r, 0).data(Qt::DecorationRole).isNull()) << r;
        EXPECT_TRUE(w->stepModel->index(r, 4).data(Qt::DecorationRole).isNull()) << r;
    }
    // The step files of the program steps are there, empty.
    EXPECT_EQ(QDir(TestSequenceDocument::stepSequenceFolder()).entryList(QDir::Files, QDir::Name),
              QStringList({"seq Step 1.fm1", "seq Step 2.fm1"}));
    // A result shows in its row once the list is drawn again (F5).
    w->document().mSteps[2].Result.Code = 4;
    // This changes the document alone. The model keeps rows of its own, so the result picture
    // appears after F5 has rebuilt them.
    w->document().mSteps[2].Result.IconKey = "PASS";
    w->gridSteps->setFocus();
    QTest::keyClick(w->gridSteps, Qt::Key_F5);
    EXPECT_FALSE(w->stepModel->index(2, 4).data(Qt::DecorationRole).isNull());
    // The value cell repeats its text as a tooltip, and the description cell has none.
    EXPECT_EQ(w->stepModel->index(2, 2).data(Qt::ToolTipRole).toString(), "0000:01:00");
    EXPECT_TRUE(w->stepModel->index(2, 1).data(Qt::ToolTipRole).toString().isEmpty());

    // The same sequence as step 3 of a test plan.
    dialogs.answerMsgBox(vbNo);
    // Any message box raised while opening needs its answer ready, so it is queued first. Opened
    // as plan step 3, the rows are numbered "3.1", "3.2" and so on.
    w->document().OpenFile(path, true, "Plan", 3, QString());
    settle();
    EXPECT_EQ(column(*w, 0).mid(0, 3), QStringList({"3.1", "3.2", "3.3"}));
}

// A Transient step's time is written in the locale's numbers, and counts
// as the number it is.
TEST_F(StepGridTest, ATransientsTimeShowsInTheLocaleAndCountsInTheTotals)
{
    TestStepRecord ss = steadyState(1);
    ss.EventMode = "2";
    ss.EventTime = "0.5";
    ss.EventCount = "4";
    const QString path = writeSequence({ss, transient(), timer("Wait", "0000:00:01")});
    // The window is opened again inside each run, so the file is read and the rows are built under
    // the locale being tested.
    inBothLocales([&](const QString& dp) {
        auto w = openWindow(path);
        ASSERT_EQ(w->stepModel->rowCount(), 3);
        EXPECT_EQ(column(*w, 2)[1], "2" + dp + "0 sec");
        // The displayed text changes with the locale, but the number behind it must not, or the
        // totals below would be wrong.
        EXPECT_DOUBLE_EQ(w->document().mSteps[1].Seconds, 2);
        click(*w, 1, 1);
        EXPECT_EQ(w->lbl[17]->text(), FormatDuration(2, false));
        // The total is 3 seconds: 2 from the transient and 1 from the timer, with nothing added by
        // the steady state step. The check before it covers the selected transient alone.
        EXPECT_EQ(w->lbl[13]->text(), FormatDuration(3, false));
    });
}

TEST_F(StepGridTest, OddDataFromAFileShowsAsItIs)
{
    // 42 is not one of the step types, so the row gets no picture, yet its description is still
    // shown.
    TestStepRecord odd = plainStep(TestStepType(42), "Odd", "x");
    TestStepRecord badForm = steadyState(0);
    // The form is not a number and the step has no segments either. The row must still load and
    // keep its SS picture.
    badForm.Form = "x";
    auto w = openWindow(writeSequence({odd, transient(), badForm, timer("Wait", "nonsense")}));
    ASSERT_EQ(w->stepModel->rowCount(), 4);
    EXPECT_EQ(icons(*w), QStringList({"", "TRANS", "SS", "TIMER"}));
    EXPECT_EQ(column(*w, 1), QStringList({"Odd", "Dip", "Steady State", "Wait"}));
    // The transient's value is empty because no steady state step stands above it to supply a
    // time. The timer shows its raw text although it cannot be read as a duration.
    EXPECT_EQ(column(*w, 2), QStringList({"", "", "", "nonsense"}));
    // Each row can be selected and shown.
    for (int r = 0; r < 4; ++r) {
        // Column 3 is used because a click there also brings the step's tab forward, so each odd
        // step goes through the code that fills that page.
        click(*w, r, 3);
        EXPECT_TRUE(w->lbl[0]->text().startsWith(QString("Step %1 - ").arg(r + 1))) << r;
    }
    EXPECT_FALSE(w->fra[2]->isVisible()) << "a timer whose time is no duration shows its boxes only";
}

// The Description column shows each step type's picture and name whole at
// the window's default size, also with the mark of a program's unsaved
// changes ("Steady State*").
TEST_F(StepGridTest, TheDescriptionColumnShowsEveryTypesNameAndMarkInFull)
{
    const QList<std::pair<TestStepType, const char*>> types = {
        {TestStepType::Transient, "Transient*"}, {TestStepType::Timer, "Timer*"},
        {TestStepType::UserPrompt, "User Prompt*"}, {TestStepType::UserInput, "User Input*"},
        {TestStepType::Meter, "Meter*"}, {TestStepType::Control, "Control*"},
        {TestStepType::Visa, "VISA*"}, {TestStepType::Script, "Script*"}};
    TestStepRecord program = steadyState(1);
    // The mark is written straight into the description, which gives the column the same text to
    // fit without editing a program first.
    program.Desc = "Steady State*";
    QList<TestStepRecord> steps{program};
    for (const auto& [type, desc] : types)
        steps << plainStep(type, desc);
    auto w = openWindow(writeSequence(steps));
    ASSERT_EQ(w->stepModel->rowCount(), steps.size());
    ASSERT_EQ(column(*w, 1).first(), "Steady State*");
    // Widths are measured against the window as it is shown, so a hidden window would make the
    // comparison below worthless.
    ASSERT_TRUE(w->isVisible());
    QTableView* g = w->gridSteps;
    // The width each row's picture and text need, as the grid draws them.
    for (int r = 0; r < steps.size(); ++r) {
        const QModelIndex cell = w->stepModel->index(r, 1);
        g->scrollTo(cell);
        settle();
        // The size hint covers picture, text and margins together. If it exceeds the column width,
        // the name would be cut off in that row.
        EXPECT_LE(g->sizeHintForIndex(cell).width(), g->columnWidth(1)) << qPrintable(cell.data().toString());
    }
}

TEST_F(StepGridTest, SelectedRowsShowTheirCountsTimesAndHeader)
{
    // The times add up to 100 seconds, which makes the totals and the progress value below easy to
    // follow. The last step takes no time.
    auto w = openWindow(writeSequence({timer("A", "0000:00:10"), timer("B", "0000:00:20"), timer("C", "0000:00:30"),
                                       timer("D", "0000:00:40"), timer("E", "0000:00:00")}));
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
    EXPECT_EQ(w->lbl[12]->text(), "All 5:");
    EXPECT_EQ(w->CurrentStep, -1);
    QTabBar* tabs = w->tabGroup->tabBar();
    // The step's tab is chosen by hand because the clicks below are in column 1, which leaves the
    // current tab alone.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    click(*w, 1, 1);
    click(*w, 3, 1, Qt::ShiftModifier);
    // The first label counts from the first selected step, "2 of 5", while lbl[16] gives the whole
    // range, "2 - 4".
    EXPECT_EQ(w->lbl[12]->text(), "2 of 5:");
    EXPECT_EQ(w->lbl[16]->text(), "2 - 4:");
    EXPECT_TRUE(w->lbl[0]->text().startsWith("Step 2 - ")) << w->lbl[0]->text().toStdString();
    EXPECT_TRUE(w->lbl[0]->text().endsWith("B"));
    EXPECT_TRUE(w->picStep->isVisible());
    // CurrentStep counts from 0 and is -1 without a selection. The labels and selectedRows() count
    // from 1.
    EXPECT_EQ(w->CurrentStep, 1);
    // All five steps take 100 seconds, shown as 1:40. The selected ones take 20 + 30 + 40 = 90,
    // and the one before them takes 10, which puts the progress bar at 10 of 100.
    EXPECT_EQ(w->lbl[13]->text(), "00:01:40.0000");
    EXPECT_EQ(w->lbl[17]->text(), "00:01:30.0000");
    EXPECT_EQ(w->lbl[14]->text(), "00:00:10.0000");
    EXPECT_EQ(w->prgTest[0]->value(), 10);
    EXPECT_EQ(w->num[2]->text(), "0000");
    // The timer boxes show the first selected step, B with its 20 seconds, and not the sum of the
    // selection.
    EXPECT_EQ(w->num[0]->text(), "20");
    // Dragging from row 1 to row 3 selects them.
    QTest::mousePress(w->gridSteps->viewport(), Qt::LeftButton, {}, cell(*w, 0, 1).center());
    // The pointer passes over the middle row on its way, as a real drag does, before it reaches
    // the last one.
    QTest::mouseMove(w->gridSteps->viewport(), cell(*w, 1, 1).center());
    QTest::mouseMove(w->gridSteps->viewport(), cell(*w, 2, 1).center());
    QTest::mouseRelease(w->gridSteps->viewport(), Qt::LeftButton, {}, cell(*w, 2, 1).center());
    settle();
    EXPECT_EQ(w->selectedRows(), std::make_pair(1, 3));
    EXPECT_EQ(w->lbl[16]->text(), "1 - 3:");
    // A click in the empty area below the steps: no selection.
    QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                      QPoint(10, w->gridSteps->viewport()->height() - 3));
    settle();
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
    EXPECT_EQ(w->lbl[12]->text(), "All 5:");
    EXPECT_FALSE(w->lbl[16]->isVisible());
    EXPECT_EQ(w->CurrentStep, -1);
    // A click on the header row: no selection either.
    click(*w, 4, 1);
    // Makes sure there is a selection to lose; otherwise the header click below would pass without
    // having done anything.
    ASSERT_EQ(w->CurrentStep, 4);
    QHeaderView* header = w->gridSteps->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
    settle();
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
    // An empty selection is reported as -1 for both ends, so callers must check for that before
    // using the pair as row numbers.
    EXPECT_EQ(w->selectedRows(), std::make_pair(-1, -1));
    EXPECT_EQ(w->lbl[12]->text(), "All 5:");
    EXPECT_EQ(w->CurrentStep, -1);
}

// The header's picture is in place the first time each kind of step is
// shown, however the page is laid out then.
TEST_F(StepGridTest, TheHeaderShowsTheStepsPictureTheFirstTimeItIsSelected)
{
    TestStepRecord ss = steadyState(1);
    ss.EventMode = "1";
    const QList<TestStepRecord> steps{ss, transient("10"), timer("Wait", "0000:00:05"),
                                      plainStep(TestStepType::Meter, "Meter"),
                                      plainStep(TestStepType::Script, "Run", "'Say hi")};
    const QString path = writeSequence(steps);
    // Step and column vary because they reach the tab in different ways: a click in column 2 or 3
    // switches to it, while column 1 needs the tab opened beforehand.
    const struct {
        int row;
        int column;
        const char* key;
    } cases[] = {{1, 2, "TRANS"}, {1, 1, "TRANS"}, {0, 2, "SS"}, {2, 2, "TIMER"}, {3, 3, "METER"}, {4, 2, "SCRIPT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case gets a new window, since the picture's place matters the first time a step is
        // shown. In a reused window the page would have been laid out already.
        auto w = openWindow(path);
        QTabBar* tabs = w->tabGroup->tabBar();
        if (c.column == 1)
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        click(*w, c.row, c.column);
        ASSERT_EQ(w->tabGroup->currentIndex(), 2);
        QLabel* header = w->lbl[0];
        // The run of blanks after the dash is the gap in the header text that the picture sits in.
        EXPECT_TRUE(header->text().startsWith(QString("Step %1 -      ").arg(c.row + 1))) << header->text().toStdString();
        EXPECT_EQ(w->picStep->property("tag").toString(), c.key);
        // Inside the header line, right after "Step n - ".
        auto inPlace = [&] {
            // The picture's geometry is compared directly with the header's own rectangle. It must
            // lie on the text line, within 2 pixels of its middle, and start no further left than
            // the end of "Step n -".
            const QRect pic = w->picStep->geometry();
            return w->picStep->isVisible() && header->rect().contains(pic.center())
                   && std::abs(pic.center().y() - header->rect().center().y()) <= 2
                   && pic.left() >= header->fontMetrics().horizontalAdvance(QString("Step %1 -").arg(c.row + 1));
        };
        // The layout may finish some time after the click, so the place is polled for up to 5
        // seconds instead of being checked once.
        EXPECT_TRUE(QTest::qWaitFor(inPlace, 5000))
            << "picture at " << w->picStep->x() << "," << w->picStep->y() << " in a header of " << header->width() << "x"
            << header->height();
    }
}

TEST_F(StepGridTest, TheClickedColumnPicksTheTab)
{
    TestStepRecord run = timer("Ran", "0000:00:01");
    auto w = openWindow(writeSequence({run, timer("Other", "0000:00:02")}));
    QTabBar* tabs = w->tabGroup->tabBar();
    // Starting from another tab proves that the click in column 2 does the switching.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    click(*w, 1, 2);
    EXPECT_EQ(w->tabGroup->currentIndex(), 2);
    EXPECT_TRUE(w->lbl[0]->text().startsWith("Step 2 - "));
    EXPECT_EQ(w->txt[0]->text(), "");
    click(*w, 0, 4);
    // Column 4 holds the results and opens their tab. A step that has not run shows "No Results"
    // in the header and an empty text box.
    EXPECT_EQ(w->tabGroup->currentIndex(), 3);
    EXPECT_EQ(w->lbl[0]->text(), "Step 1 - No Results");
    EXPECT_TRUE(w->rtf[4]->toPlainText().isEmpty());
    click(*w, 1, 3);
    EXPECT_EQ(w->tabGroup->currentIndex(), 2);
    // Columns 0 and 1 leave the tab as it is.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    click(*w, 0, 1);
    EXPECT_EQ(w->tabGroup->currentIndex(), 1);
}

TEST_F(StepGridTest, TheEnableBoxFollowsClicksKeysShiftAndTheLock)
{
    // Offsets from the cell's left edge, given in twips and converted to pixels: the first falls
    // on the enable box, the second to the right of it in the same cell.
    const int box = Twips::toPixels(100);
    const int past = Twips::toPixels(400);
    const int byKey = -1; // Space on the current row (the third) instead of a click
    // Each case starts from "1010" with rows 1 to 3 selected. Shift-clicking the box of row 1
    // turns it off and the selected rows follow, giving "0000". Row 4 lies outside, so
    // shift-clicking it changes that step alone and gives "1011", though the selection grows to
    // 1-4.
    const struct {
        const char* name;
        int row;
        Qt::KeyboardModifiers mods;
        int x;
        bool allowEdit;
        const char* after;
        const char* selection; // "first-last" afterwards
    } cases[] = {
        {"shift inside the selection: all take the clicked row's new state", 0, Qt::ShiftModifier, box, true, "0000",
         "1-3"},
        {"plain click: that step alone, and it becomes the selection", 1, {}, box, true, "1110", "2-2"},
        {"shift outside the selection: that step alone", 3, Qt::ShiftModifier, box, true, "1011", "1-4"},
        {"right of the box: only selects", 1, {}, past, true, "1010", "2-2"},
        {"Allow Edit off: only selects", 0, {}, box, false, "1010", "1-1"},
        {"Space: the current step alone, the selection stays", 2, {}, byKey, true, "1000", "1-3"},
        {"Shift+Space: the whole selection takes the current step's new state", 2, Qt::ShiftModifier, byKey, true,
         "0000", "1-3"},
        {"Space with Allow Edit off: nothing", 2, {}, byKey, false, "1010", "1-3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStepRecord off = timer("B", "0000:00:01");
        off.Enable = false;
        auto w = openWindow(writeSequence({timer("A", "0000:00:01"), off, timer("C", "0000:00:01"),
                                           [] {
                                               TestStepRecord s = timer("D", "0000:00:01");
                                               s.Enable = false;
                                               return s;
                                           }()}));
        // Allow Edit is on when a window opens, so one press of Space on the check box turns it
        // off.
        if (!c.allowEdit) {
            QTest::keyClick(w->ckb[0], Qt::Key_Space);
            settle();
        }
        // Rows 1 to 3 selected: [on, off, on].
        click(*w, 0, 1);
        // Besides extending the selection, this makes the third row the current one, which the
        // Space cases depend on.
        click(*w, 2, 1, Qt::ShiftModifier);
        ASSERT_EQ(w->selectedRows(), std::make_pair(1, 3));
        if (c.x == byKey) {
            // Space acts on the current row, so a table entry naming another row would test the
            // wrong step.
            ASSERT_EQ(w->gridSteps->currentIndex().row(), c.row);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->gridSteps->hasFocus(); }, 5000));
            QTest::keyClick(w->gridSteps, Qt::Key_Space, c.mods);
            settle();
        } else {
            click(*w, c.row, 0, c.mods, c.x);
        }
        EXPECT_EQ(enables(*w), c.after);
        // The selection is compared after the enable flags because each way of switching treats it
        // differently: a plain click replaces it, while Space leaves it as it was.
        const auto sel = w->selectedRows();
        EXPECT_EQ(QString("%1-%2").arg(sel.first).arg(sel.second), c.selection);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(w->stepModel->rows()[r].enable, c.after[r] == '1') << r;
        // Turning Allow Edit off counts as a change to the sequence by itself. With it on, the
        // sequence is changed exactly when the flags differ from "1010", so a click that merely
        // selects leaves it unchanged.
        EXPECT_EQ(w->document().IsSequenceChanged(), QString(c.after) != "1010" || !c.allowEdit);
    }
}

TEST_F(StepGridTest, KeysOfTheListFollowTheMenu)
{
    auto w = openWindow(writeSequence({timer("A", "0000:00:01"), timer("B", "0000:00:02"), timer("C", "0000:00:03")}));
    click(*w, 1, 1);
    // Ctrl+V with nothing copied: Paste is greyed, nothing happens.
    QTest::keyClick(w->gridSteps, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->document().mSteps.size(), 3);
    // Ctrl+C, Down, Ctrl+V: a copy after row 3, selected.
    QTest::keyClick(w->gridSteps, Qt::Key_C, Qt::ControlModifier);
    // Down moves the selection to row 3, which shows that Paste goes by the current selection and
    // not by where the step was copied.
    QTest::keyClick(w->gridSteps, Qt::Key_Down);
    QTest::keyClick(w->gridSteps, Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(column(*w, 1), QStringList({"A", "B", "C", "B"}));
    EXPECT_EQ(w->selectedRows(), std::make_pair(4, 4));
    // F5 keeps the selection.
    QTest::keyClick(w->gridSteps, Qt::Key_F5);
    EXPECT_EQ(w->selectedRows(), std::make_pair(4, 4));
    // Ctrl+A, then Delete with Allow Edit off does nothing; on, it deletes all.
    QTest::keyClick(w->gridSteps, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->selectedRows(), std::make_pair(1, 4));
    w->ckb[0]->setFocus();
    QTest::keyClick(w->ckb[0], Qt::Key_Space);
    w->gridSteps->setFocus();
    QTest::keyClick(w->gridSteps, Qt::Key_Delete);
    // Still 4 steps: the list had focus and a full selection, so it was the lock that stopped the
    // Delete key.
    EXPECT_EQ(w->document().mSteps.size(), 4);
    QTest::keyClick(w->ckb[0], Qt::Key_Space);
    w->gridSteps->setFocus();
    // Select again before deleting, so the result does not depend on the selection having lasted
    // through the change of Allow Edit.
    QTest::keyClick(w->gridSteps, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->gridSteps, Qt::Key_Delete);
    settle();
    EXPECT_TRUE(w->document().mSteps.isEmpty());
    EXPECT_EQ(w->lbl[0]->text(), "No Selection");
    EXPECT_FALSE(w->fra[3]->isVisible());
    // Ctrl+X then Ctrl+V moves steps.
}

TEST_F(StepGridTest, ADoubleClickOnAProgramStepNeedsAllowEdit)
{
    const QString path = writeSequence({steadyState(1), transient(), timer("A", "0000:00:01")});
    auto w = openWindow(path);
    QTest::keyClick(w->ckb[0], Qt::Key_Space); // Allow Edit off
    settle();
    // Steps with a program, rows 0 and 1, bring up one message while Allow Edit is off. The timer
    // has no output sequence to open, so it brings up none.
    const struct {
        int row;
        int boxes;
    } cases[] = {{2, 0}, {0, 1}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Messages are collected across cases, so the old ones must go before the count for the
        // next case means anything.
        dialogs.clear();
        QTabBar* tabs = w->tabGroup->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QTest::mouseDClick(w->gridSteps->viewport(), Qt::LeftButton, {}, cell(*w, c.row, 1).center());
        settle();
        const auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(int(boxes.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(boxes[0].title, "Unable To Open Output Sequence");
            EXPECT_EQ(boxes[0].text, QString("The output sequence for step %1 cannot be opened because the \"Allow "
                                             "Edit\" checkbox in the Preferences panel is not checked.")
                                         .arg(c.row + 1));
            // The double click leaves the window on tab 1 even though the output sequence was not
            // opened.
            EXPECT_EQ(w->tabGroup->currentIndex(), 1);
        }
    }
    // The browser's way in: the step file's path selects its row.
    dialogs.clear();
    // Allow Edit is still off, so this selects the step and then brings up the same single
    // message.
    w->OpenOutputSequence(TestSequenceDocument::stepSequenceFolder() + "/seq Step 2.fm1");
    EXPECT_EQ(w->selectedRows(), std::make_pair(2, 2));
    EXPECT_EQ(dialogs.prompts("msgbox").size(), 1u);
    // Step 3 is a timer and has no step file, so the path matches nothing. Neither the selection
    // nor the message count may move.
    w->OpenOutputSequence(TestSequenceDocument::stepSequenceFolder() + "/seq Step 3.fm1");
    EXPECT_EQ(w->selectedRows(), std::make_pair(2, 2)) << "no program step there";
}

// ---- the step menu

TEST_F(StepGridTest, TheStepMenuBuildsASequence)
{
    auto w = openWindow(writeSequence({timer("A", "0000:00:01")}));
    QMenu* menu = w->popupMenus.value("StepMenu");
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    // The text after each tab character is the shortcut shown at the menu's right edge, and it is
    // part of the action's text.
    EXPECT_EQ(captions, QStringList({"New", "Import...", "Export...", "-", "Cut\tCtrl+X", "Copy\tCtrl+C",
                                     "Paste\tCtrl+V", "Delete\tDEL", "Select All\tCtrl+A", "-", "Clear Results"}));
    // The expected defaults of each new step, in the order they are added. The type numbers are
    // the ones stored in files, so changing one would alter how saved steps are read.
    const struct {
        const char* item;
        const char* desc;
        const char* comment;
        int type;
    } news[] = {
        {"Timer", "Timer", "Simple delay", 3},
        {"User Prompt", "User Prompt", "", 4},
        {"User Input", "User Input", "", 8},
        {"Meter", "Meter", "Measure power source output (V, I, F, Watts, Phase etc.)", 5},
        {"Control", "Control", "Change Output Enable, CSC, Transition Time etc.", 6},
        {"VISA", "VISA", "General purpose instrument control", 7},
        {"Script", "Script", "", 9},
    };
    int rows = 1;
    for (const auto& n : news) {
        SCOPED_TRACE(n.item);
        pickInNextMenu({"New", n.item});
        // A right click on the last row puts the new step below it, so the steps end up in table
        // order and the new one has index rows.
        rightClick(*w, rows - 1);
        ASSERT_EQ(w->document().mSteps.size(), rows + 1);
        // A reference into the document's list; it must not be used once the next round adds a
        // step.
        const TestStepRecord& s = w->document().mSteps[rows];
        EXPECT_EQ(s.Type, n.type);
        EXPECT_EQ(s.Desc, n.desc);
        EXPECT_EQ(s.Comment, n.comment);
        EXPECT_TRUE(s.Enable);
        EXPECT_EQ(w->selectedRows(), std::make_pair(rows + 1, rows + 1)) << "the new step is selected";
        ++rows;
    }
    const QList<TestStepRecord>& steps = w->document().mSteps;
    EXPECT_EQ(steps[1].Parameter, "0000:01:00");
    EXPECT_EQ(w->stepModel->index(2, 2).data().toString(), "Message...");
    EXPECT_EQ(w->stepModel->index(3, 2).data().toString(), "Serial Number,Repair,Model");
    // A new meter step is filled in completely: the first line, the column names, a line for each
    // of the three phases and a closing line, separated by CR LF.
    EXPECT_EQ(steps[4].Parameter, "0\r\nPhase,Vrms,Irms\r\nA,1,,,1,,\r\nB,1,,,1,,\r\nC,1,,,1,,\r\n1,1,0,3");
    EXPECT_EQ(w->stepModel->index(7, 2).data().toString(), "Duva Reridav Script Starter Code");
    EXPECT_DOUBLE_EQ(steps[7].Seconds, 0);
    // Paste stays greyed after a new step.
    w->UpdateStepMenu();
    // The greying is worked out by UpdateStepMenu, so that call has to come first. New steps do
    // not count as copied steps.
    EXPECT_FALSE(w->menuAction(24582)->isEnabled());
    // New Transient with no steady state with segments above inserts nothing.
    pickInNextMenu({"New", "Transient"});
    rightClick(*w, 0);
    // The count stays at 8, the first timer plus the seven steps from the table.
    EXPECT_EQ(w->document().mSteps.size(), 8);
}

TEST_F(StepGridTest, CutAndPasteMoveSteps)
{
    // The first program has a segment and the last has none. A transient can follow the first one
    // but not the last, which the pastes below rely on.
    auto w = openWindow(writeSequence({steadyState(1), transient(), timer("A", "0000:00:01"), timer("B", "0000:00:01"),
                                       steadyState(0)}));
    // Cut the program with its transient, paste after "B": both move.
    click(*w, 0, 1);
    click(*w, 1, 1, Qt::ShiftModifier);
    pickInNextMenu({"Cut"});
    rightClick(*w, 0);
    // Cutting takes both selected steps out at once and leaves the two timers and the program
    // without segments.
    EXPECT_EQ(column(*w, 1), QStringList({"A", "B", "Steady State"}));
    click(*w, 1, 1);
    pickInNextMenu({"Paste"});
    rightClick(*w, 1);
    EXPECT_EQ(column(*w, 1), QStringList({"A", "B", "Steady State", "Dip", "Steady State"}));
    // The pasted steps become the selection, counted from 1: rows 3 and 4, just below "B".
    EXPECT_EQ(w->selectedRows(), std::make_pair(3, 4));
    // Paste with nothing selected appends; the transient needs a program with segments above.
    w->gridSteps->selectionModel()->clear();
    // The copied steps are replaced directly, so a transient can be pasted without the program it
    // belongs to.
    w->ClipboardSteps = {transient()};
    pickInNextMenu({"Paste"});
    rightClick(*w, -1);
    EXPECT_EQ(w->document().mSteps.size(), 5) << "the last program has no segments";
    // Deleting the program removes its transient.
    click(*w, 2, 1);
    pickInNextMenu({"Delete"});
    rightClick(*w, 2);
    // One row was deleted but two are gone. The transient takes its program from above, so it
    // cannot stay behind, and nothing is selected afterwards.
    EXPECT_EQ(column(*w, 1), QStringList({"A", "B", "Steady State"}));
    EXPECT_EQ(w->selectedRows(), std::make_pair(-1, -1));
}

TEST_F(StepGridTest, StepsGoOutAndComeBackAsFiles)
{
    // The parameter starts with an empty line, the preamble of a User Input step. Trimming on
    // export or import would drop it and turn the first field into the preamble.
    TestStepRecord input = plainStep(TestStepType::UserInput, "In", "\r\nSerial,0,X,");
    TestStepRecord odd = plainStep(TestStepType(42), "Odd", "p1\r\np2");
    TestStepRecord ss = steadyState(2, 2);
    ss.Form = "2";
    auto w = openWindow(writeSequence({input, odd, ss}));
    const QString out = QDir(folder).filePath("out");
    QDir().mkpath(out);

    // Export the User Input step: the offered name, the file, and its bytes
    // once it has been imported and exported again.
    click(*w, 0, 1);
    // The second argument picks the file filter. On import, 1 reads an output sequence and 2 a
    // test step; the exports here use 1.
    dialogs.answerFile(out + "/in.tsp", 1);
    pickInNextMenu({"Export..."});
    rightClick(*w, 0);
    ASSERT_TRUE(QFileInfo::exists(out + "/in.tsp"));
    EXPECT_EQ(dialogs.lastFileRequest().title, "Export Test Step:");
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Test Step (*.tsp)|*.tsp");
    EXPECT_TRUE(dialogs.lastFileRequest().fileName.endsWith("seq Step 1 - In"));
    dialogs.answerFile(out + "/in.tsp", 2);
    pickInNextMenu({"Import..."});
    rightClick(*w, 2);
    ASSERT_EQ(w->document().mSteps.size(), 4);
    // The imported step lands below the clicked row 2, so it has index 3.
    EXPECT_EQ(w->document().mSteps[3].Parameter, input.Parameter) << "the empty preamble survives";
    click(*w, 3, 1);
    dialogs.answerFile(out + "/again.tsp", 1);
    pickInNextMenu({"Export..."});
    rightClick(*w, 3);
    QFile a(out + "/in.tsp"), b(out + "/again.tsp");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The first byte is the step number, "1" in one file and "4" in the other. Skipping one byte
    // works because both numbers have a single digit.
    EXPECT_EQ(a.readAll().mid(1), b.readAll().mid(1)) << "the same bytes but the step number";

    // A well-formed file of an unknown type goes in as it reads.
    click(*w, 1, 1);
    dialogs.answerFile(out + "/odd.tsp", 1);
    pickInNextMenu({"Export..."});
    rightClick(*w, 1);
    dialogs.answerFile(out + "/odd.tsp", 2);
    pickInNextMenu({"Import..."});
    rightClick(*w, 1);
    ASSERT_EQ(w->document().mSteps.size(), 5);
    // An unknown type number is kept as it is and not turned into a known one. The step went in
    // below row 1, which moves the steady state step to row 3.
    EXPECT_EQ(w->document().mSteps[2].Type, 42);
    EXPECT_EQ(w->document().mSteps[2].Parameter, "p1\r\np2");

    // The Steady State step goes out as a form 2 output sequence.
    click(*w, 3, 1);
    dialogs.answerFile(out + "/prog.fm2", 1);
    pickInNextMenu({"Export..."});
    rightClick(*w, 3);
    // The filter follows the step's Form, set to "2" above, and the step goes out as a database
    // instead of a text file.
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Form 2 (*.fm2)|*.fm2");
    EXPECT_EQ(dialogs.lastFileRequest().title, "Export Output Sequence:");
    EXPECT_TRUE(dialogs.lastFileRequest().fileName.endsWith("seq Step 4"));
    ASSERT_TRUE(QFileInfo::exists(out + "/prog.fm2"));
    {
        // The inner block closes the database before the import below opens the same file.
        Database db = Database::open(out + "/prog.fm2", Database::ReadOnly);
        EXPECT_TRUE(db.tableExists("Program"));
        EXPECT_TRUE(db.tableExists("Waveform1"));
        EXPECT_TRUE(db.tableExists("Waveform2"));
    }
    // And comes back in through the output sequence filter.
    const int before = int(w->document().mSteps.size());
    dialogs.answerFile(out + "/prog.fm2", 1);
    pickInNextMenu({"Import..."});
    rightClick(*w, 4);
    // Importing an output sequence gives two steps here, inserted below row 4: the program at
    // index 5 and its transient after it.
    EXPECT_EQ(w->document().mSteps.size(), before + 2) << "the program and its transient";
    EXPECT_EQ(w->document().mSteps[5].Form, "2");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST_F(StepGridTest, WhatIsNoStepFileGetsAnErrorAndNothingGoesIn)
{
    auto w = openWindow(writeSequence({timer("A", "0000:00:01")}));
    const QString out = QDir(folder).filePath("bad");
    QDir().mkpath(out);
    // Writes the bytes and returns the file's path. The file is closed when f goes out of scope,
    // so it is complete before an import reads it.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(out + "/" + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // The files are written while this table is built. Byte arrays containing zero bytes are given
    // their length, since the text would otherwise end at the first zero. The cases cover files
    // cut short, fields that are not numbers and a file opened through the wrong filter.
    const struct {
        const char* name;
        QString path;
        int filter;
        const char* text;
    } cases[] = {
        {"three lines", write("three.tsp", "1\r\n1\r\n3"), 2, "Error opening test step"},
        {"binary", write("binary.tsp", QByteArray("\x00\x01\x02\xff\xfe", 5)), 2, "Error opening test step"},
        {"an output sequence read as a test step", write("x.fm1", QByteArray("SQLite format 3\0", 16)), 2,
         "Error opening test step"},
        {"a test step read as an output sequence", write("t.tsp", "1\r\n1\r\n3\r\nT\r\nC\r\n0:0:1"), 1,
         "Error opening Output Sequence"},
        {"enable not a number", write("enable.tsp", "1\r\nyes\r\n3\r\nT\r\nC\r\n0:0:1"), 2,
         "Error opening test step"},
        {"type not a number", write("type.tsp", "1\r\n1\r\nTimer\r\nT\r\nC\r\n0:0:1"), 2,
         "Error opening test step"},
        {"a steady state step, which has no program here", write("ss.tsp", "1\r\n1\r\n1\r\nSS\r\nC\r\n"), 2,
         "Error opening test step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        dialogs.answerFile(c.path, c.filter);
        pickInNextMenu({"Import..."});
        rightClick(*w, 0);
        // A failed import must leave the sequence as it was, without a half-read step.
        EXPECT_EQ(w->document().mSteps.size(), 1);
        const auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Test Sequence Error");
        // Only the start of the message is checked: the text for the chosen filter and the path in
        // quotes. The details after it may differ from case to case.
        EXPECT_TRUE(boxes[0].text.startsWith(QString(c.text) + " \"" + c.path + "\".\r\n"))
            << boxes[0].text.toStdString();
        // The import must not leave anything among the copied steps either, or a later Paste would
        // insert it.
        EXPECT_TRUE(w->ClipboardSteps.isEmpty());
    }
}

// Description and comment are one line each in a test step file: a line
// break in either goes out as a blank, and the step reads back as it went.
// The offered file name is a plain name in the chosen folder.
TEST_F(StepGridTest, ExportedStepFilesKeepEachFieldOnItsLine)
{
    // After the step number a file holds enable, type, description, comment and parameter, one per
    // line. A CR LF in the description becomes a single blank in the file but two underscores in
    // the offered name, where each unsuitable character is replaced by itself.
    const struct {
        const char* name;
        const char* desc;
        const char* comment;
        const char* bytes;   // the file, after its step number
        const char* offered; // the end of the offered file name
        const char* descBack;
        const char* commentBack;
    } cases[] = {
        {"plain", "Timer", "Simple delay", "\r\n1\r\n3\r\nTimer\r\nSimple delay\r\n0000:00:01", "seq Step 1 - Timer",
         "Timer", "Simple delay"},
        {"breaks in both", "Two\r\nlines", "a\nb\rc", "\r\n1\r\n3\r\nTwo lines\r\na b c\r\n0000:00:01",
         "seq Step 1 - Two__lines", "Two lines", "a b c"},
        {"a path in the description", "../up/x:y", "", "\r\n1\r\n3\r\n../up/x:y\r\n\r\n0000:00:01",
         "seq Step 1 - ___up_x_y", "../up/x:y", ""},
    };
    const QString out = QDir(folder).filePath("out");
    QDir().mkpath(out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestStepRecord t = timer(c.desc, "0000:00:01");
        t.Comment = c.comment;
        auto w = openWindow(writeSequence({t}));
        const QString path = out + "/" + c.name + ".tsp";
        click(*w, 0, 1);
        dialogs.answerFile(path, 1);
        pickInNextMenu({"Export..."});
        rightClick(*w, 0);
        const QFileInfo offered(dialogs.lastFileRequest().fileName);
        EXPECT_EQ(offered.fileName(), c.offered);
        // The folder must be the dialog's starting folder. A description such as "../up/x:y" would
        // lead elsewhere if its slashes reached the file name.
        EXPECT_EQ(offered.absolutePath(), QFileInfo(dialogs.lastFileRequest().initialDir).absoluteFilePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The whole file is compared, so an extra line break after the parameter would fail too.
        EXPECT_EQ(f.readAll(), QByteArray("1") + c.bytes);
        // Read back below the step: every field where it was.
        dialogs.answerFile(path, 2);
        pickInNextMenu({"Import..."});
        rightClick(*w, 0);
        ASSERT_EQ(w->document().mSteps.size(), 2);
        // The import goes in below the exported step, so index 1 is the copy. A line break left in
        // the description or comment would push the later fields down a line and show up here.
        const TestStepRecord& back = w->document().mSteps[1];
        EXPECT_EQ(back.Desc, c.descBack);
        EXPECT_EQ(back.Comment, c.commentBack);
        EXPECT_EQ(back.Parameter, "0000:00:01");
        EXPECT_EQ(column(*w, 2), QStringList({"0000:00:01", "0000:00:01"}));
        EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    }
}

} // namespace
