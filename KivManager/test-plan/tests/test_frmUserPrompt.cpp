// The operator prompt as the operator meets it: shown by its owner in the
// main window, answered with the mouse or the keyboard alone, filled in,
// closed with the close box, driven by a transient step's clock and by a
// script that adds its own controls.

#include "frmUserPrompt.h"

#include "AppSettings.h"
#include "Durations.h"
#include "KivError.h"
#include "ProgramValues.h"
#include "PromptStatusBar.h"
#include "Reachability.h"
#include "ScriptEngine.h"
#include "TransientSlide.h"
#include "Twips.h"
#include "WindowList.h"
#include "WindowRegistry.h"
#include "frmMDI.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// The first line is the heading; each later line is one row of name, kind, value and key, parted
// by commas. In the tests kind 0 opens a text box, 1 toggles a check box and 2 opens a list. A
// list's value holds the shown entry first and then the choices, parted by tabs: B, A, B, C shows
// B and offers A, B and C. The key, such as F3, is read back through the row's field.
const QString kInput = QStringLiteral("Head\r\nName,0,Bob,F1\r\nOK,1,On,F2\r\nColour,2,B\tA\tB\tC,F3");

// Gives each test a new main window and a prompt that starts hidden. The tests send real mouse and
// key events to the prompt's widgets, call settle() so that the effects arrive, and then compare
// result(), data() and the events gathered in raised.
class frmUserPromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sizes are saved in the settings when a prompt closes, so the section is cleared before
        // and after each test. Otherwise the size left by one test would be the starting size in
        // the next.
        DeleteSetting(SettingsSection());
        main = new frmMDI;
        main->resize(1000, 700);
        main->show();
        // A failure here leaves SetUp before the prompt exists; TearDown still runs, which is one
        // reason it tests the pointer first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        prompt = new frmUserPrompt;
        prompt->placeHidden();
        // Keeps every TransientResult in order of arrival, so a test can check both its content
        // and that it came exactly once. The prompt is also the context object, so the connection
        // ends with it.
        QObject::connect(prompt, &frmUserPrompt::TransientResult, prompt,
                         [this](int code, const QString& text) { raised.append({code, text}); });
        settle();
    }
    void TearDown() override
    {
        // The prompt pointer is null when SetUp stopped early or the prompt was already destroyed.
        // The delete below needs no such test, as deleting null does nothing.
        if (prompt)
            prompt->setUnloading();
        delete prompt;
        delete main;
        settle();
        DeleteSetting(SettingsSection());
    }
    // Runs the work that an event leaves behind. processEvents() does not carry out deleteLater()
    // requests when no event loop is running, so these are sent explicitly. Three rounds let
    // events posted by one round be handled in the next.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // A minimum or total of -1 means there is no such limit. The ASSERT macros return from the
    // function they stand in, so this helper must return void, and a failure ends the helper
    // rather than the calling test.
    void show(int mode, const QString& message, double minimum = -1, double total = -1)
    {
        prompt->ShowPrompt(QStringLiteral("Step 3"), mode, message, minimum, total);
        settle();
        ASSERT_TRUE(IsWindowShown(prompt));
    }
    // The sub-window around the prompt. Resizing, maximising and closing go through it, because
    // the user handles the frame and not the form inside. The cast gives null if the registered
    // frame is of another type.
    QMdiSubWindow* frame() const { return qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(prompt)); }
    // Checks first that the widget could be clicked by a user, so that a hidden or disabled button
    // is reported by its object name instead of receiving an event no user could send.
    static void click(QWidget* w)
    {
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Tabs from the focused control until `target` has the focus.
    static void tabTo(QWidget* target)
    {
        // The focus is read again on every turn because each Tab moves it. The limit of 30 ends
        // the walk when the tab order circles without meeting the target; a target that already
        // has the focus gets no key at all.
        for (int i = 0; i < 30 && QApplication::focusWidget() != target; ++i) {
            QWidget* at = QApplication::focusWidget();
            ASSERT_NE(at, nullptr);
            QTest::keyClick(at, Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), target) << target->objectName().toStdString();
    }
    // Column 1 holds the values. The rectangle is in viewport coordinates, which is why
    // clickCell() sends its click to the grid's viewport and not to the grid.
    QRect cellRect(int row) const { return prompt->grid->visualRect(prompt->gridModel->index(row, 1)); }
    void clickCell(int row)
    {
        QTest::mouseClick(prompt->grid->viewport(), Qt::LeftButton, {}, cellRect(row).center());
        settle();
    }

    frmMDI* main = nullptr;
    // Turns null by itself if the prompt is destroyed, so testing it after a close tells a hidden
    // prompt from a deleted one.
    QPointer<frmUserPrompt> prompt;
    QList<QPair<int, QString>> raised;
};

// Runs nine answers through one prompt object, so state left by one showing would spoil the next.
// Buttons 0, 1 and 2 are Pass, Fail and Stop, and give the results 4, 5 and 3.
TEST_F(frmUserPromptTest, EachAnswerSetsItsResultOnceByMouseAndByKeyboard)
{
    enum How { Mouse, TabAndSpace, AccessKey };
    const struct {
        const char* name;
        int button;
        How how;
        // Used by the AccessKey cases alone. Fail answers to Alt+A, because Alt+F stays with the
        // File menu, as the end of this test checks.
        Qt::Key key;
        int result;
    } cases[] = {
        {"Pass clicked", 0, Mouse, {}, 4},         {"Fail clicked", 1, Mouse, {}, 5},
        {"Stop clicked", 2, Mouse, {}, 3},         {"Pass by Tab", 0, TabAndSpace, {}, 4},
        {"Fail by Tab", 1, TabAndSpace, {}, 5},    {"Stop by Tab", 2, TabAndSpace, {}, 3},
        {"Pass by Alt+P", 0, AccessKey, Qt::Key_P, 4}, {"Fail by Alt+A", 1, AccessKey, Qt::Key_A, 5},
        {"Stop by Alt+S", 2, AccessKey, Qt::Key_S, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The prompt is reused, so the list is emptied to make the later count of one hold for
        // this case alone.
        raised.clear();
        show(frmUserPrompt::Prompt, QStringLiteral("Connect the load, then press Pass."));
        // Until an answer is given the result reads Stop. After a case that ended with 4 or 5,
        // this also proves that showing the prompt again resets it.
        EXPECT_EQ(prompt->result(), 3);
        EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Step 3"));
        QPushButton* b = prompt->cmdButton[c.button];
        // The prompt starts on Stop; Tab goes on to Fail and Pass.
        ASSERT_EQ(QApplication::focusWidget(), prompt->cmdButton[2]);
        switch (c.how) {
        case Mouse: click(b); break;
        case TabAndSpace:
            tabTo(b);
            QTest::keyClick(b, Qt::Key_Space);
            break;
        case AccessKey:
            // The caption shows the key's letter underlined.
            EXPECT_EQ(QString(b->text()).remove(QLatin1Char('&')).trimmed(),
                      QStringList({"Pass", "Fail", "Stop"})[c.button]);
            // The key goes to whatever has the focus and not to the button under test, so the
            // access key itself has to find its button.
            QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
            break;
        }
        // An access key can press a button with a delayed release, so the close is polled for up
        // to 5 seconds instead of being expected at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !IsWindowShown(prompt); }, 5000));
        EXPECT_EQ(prompt->result(), c.result);
        // A mode of -1 marks a prompt that is closed; the ClosePrompt() that follows must find
        // nothing left to do.
        EXPECT_EQ(prompt->promptMode(), -1);
        // The caller closing once more raises nothing.
        prompt->ClosePrompt();
        ASSERT_EQ(raised.size(), 1);
        EXPECT_EQ(raised[0], qMakePair(c.result, QString()));
    }
    // Alt+F still opens the main window's File menu over an open prompt.
    show(frmUserPrompt::Prompt, QStringLiteral("Connect the load."));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    // Opening the menu must not answer or hide the prompt, so the popup is awaited, the prompt
    // checked, and the menu closed before Stop is clicked.
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 5000));
    EXPECT_TRUE(IsWindowShown(prompt));
    QApplication::activePopupWidget()->close();
    settle();
    click(prompt->cmdButton[2]);
}

// Typing on a value cell starts an edit, so Alt+P sent to the grid must reach the Pass button
// instead of being taken as text. data() then gives one "name,value" line for each row, without
// the heading, the kinds or the keys.
TEST_F(frmUserPromptTest, AnAccessKeyAnswersFromTheInputGrid)
{
    show(frmUserPrompt::Input, kInput);
    ASSERT_EQ(QApplication::focusWidget(), prompt->grid);
    QTest::keyClick(prompt->grid, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !IsWindowShown(prompt); }, 5000));
    EXPECT_EQ(prompt->result(), 4);
    EXPECT_EQ(prompt->data(), QStringLiteral("Name,Bob\r\nOK,On\r\nColour,B"));
}

// Tags, tabs and braces inside an ordinary message must come out exactly as passed. A message that
// begins with an RTF header is shown by its words without the control codes.
TEST_F(frmUserPromptTest, PlainTextShowsUnchangedAndRichTextAsText)
{
    show(frmUserPrompt::Prompt, QStringLiteral("Line <b>one</b>\tand {two}"));
    EXPECT_EQ(prompt->rtfMessage->toPlainText(), QStringLiteral("Line <b>one</b>\tand {two}"));
    EXPECT_TRUE(prompt->rtfMessage->isVisible());
    EXPECT_FALSE(prompt->grid->isVisible());
    EXPECT_FALSE(prompt->fraTransient->isVisible());
    // The help topic follows the mode: 1377 here, 1386 for an input prompt and 1376 for a
    // transient.
    EXPECT_EQ(prompt->HelpContextID, 1377);
    // Shown while the first message is still up, so a second ShowPrompt must replace the text
    // without a close in between.
    show(frmUserPrompt::Prompt, QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Check {\\b all} wires.\\par}"));
    // The closing paragraph mark may leave white space at the end, which is trimmed before
    // comparing.
    EXPECT_EQ(prompt->rtfMessage->toPlainText().trimmed(), QStringLiteral("Check all wires."));
}

TEST_F(frmUserPromptTest, TheCloseBoxStopsAndOnlyHides)
{
    show(frmUserPrompt::Prompt, QStringLiteral("Ready?"));
    // Ctrl+F4 closes the active child as its close box does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    settle();
    // The pointer still being set shows that closing hid the form and did not delete it; the
    // second half of the test shows the same object again.
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(IsWindowShown(prompt));
    EXPECT_EQ(prompt->result(), 3);
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised[0].first, 3);

    // In a transient before its minimum the event carries the verdict,
    // and the result reads Stop afterwards.
    raised.clear();
    show(frmUserPrompt::Transient, QStringLiteral("Apply the dropout"), 5, 10);
    // Two seconds is below the minimum of 5, so closing now must raise 5 (Fail) with the elapsed
    // time message.
    prompt->UpdateProgress(2);
    frame()->close();
    settle();
    ASSERT_TRUE(prompt);
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised[0].first, 5);
    EXPECT_EQ(raised[0].second,
              QStringLiteral("Elapsed time (00:00:02.0000) is less than minimum time (00:00:05.0000)."));
    // The two values differ on purpose here: the event carried 5, while result() reads 3 once the
    // frame has been closed by its close box.
    EXPECT_EQ(prompt->result(), 3);
    EXPECT_FALSE(IsWindowShown(prompt));
}

// Sizes are set in pixels on the frame and stored in twips when the prompt closes. The User Prompt
// settings serve plain prompts; the Input Prompt settings serve input and transient prompts alike.
TEST_F(frmUserPromptTest, PromptAndInputKeepTheirOwnSizes)
{
    const QString section = SettingsSection();
    show(frmUserPrompt::Prompt, QStringLiteral("First"));
    frame()->resize(520, 360);
    click(prompt->cmdButton[0]);
    show(frmUserPrompt::Input, kInput);
    frame()->resize(640, 420);
    click(prompt->cmdButton[0]);
    EXPECT_EQ(GetSetting(section, QStringLiteral("User Prompt Width")), QString::number(Twips::fromPixels(520)));
    EXPECT_EQ(GetSetting(section, QStringLiteral("User Prompt Height")), QString::number(Twips::fromPixels(360)));
    EXPECT_EQ(GetSetting(section, QStringLiteral("Input Prompt Width")), QString::number(Twips::fromPixels(640)));
    EXPECT_EQ(GetSetting(section, QStringLiteral("Input Prompt Height")), QString::number(Twips::fromPixels(420)));

    // Each mode comes back at its own size; a transient shares the input's
    // and saves there.
    show(frmUserPrompt::Prompt, QStringLiteral("Again"));
    // The input prompt was shown in between at 640 by 420, so getting 520 by 360 back proves that
    // the size is chosen by mode and not simply carried over.
    EXPECT_EQ(frame()->size(), QSize(520, 360));
    click(prompt->cmdButton[2]);
    show(frmUserPrompt::Transient, QStringLiteral("Dropout"), -1, 10);
    EXPECT_EQ(frame()->size(), QSize(640, 420));
    frame()->resize(700, 430);
    click(prompt->cmdButton[2]);
    // Only the input's width may have moved to 700; the plain prompt's 520 must survive the
    // transient's save.
    EXPECT_EQ(GetSetting(section, QStringLiteral("Input Prompt Width")), QString::number(Twips::fromPixels(700)));
    EXPECT_EQ(GetSetting(section, QStringLiteral("User Prompt Width")), QString::number(Twips::fromPixels(520)));

    // The prompt comes up centred in the main window's area.
    show(frmUserPrompt::Prompt, QStringLiteral("Centred"));
    const QSize area = main->mdiArea()->viewport()->size();
    // The free space is halved on each axis using the restored size. In an area of 1000 by 600,
    // for example, a frame of 520 by 360 would stand at 240, 120.
    EXPECT_EQ(frame()->pos(), QPoint((area.width() - 520) / 2, (area.height() - 360) / 2));
}

TEST_F(frmUserPromptTest, InputGridByMouse)
{
    show(frmUserPrompt::Input, kInput);
    EXPECT_EQ(prompt->lblPrompt->text(), QStringLiteral("Head"));
    ASSERT_TRUE(prompt->grid->isVisible());
    // Column 2 is kept in the grid but hidden from the operator.
    EXPECT_TRUE(prompt->grid->isColumnHidden(2));
    EXPECT_EQ(prompt->HelpContextID, 1386);
    EXPECT_EQ(prompt->data(), QStringLiteral("Name,Bob\r\nOK,On\r\nColour,B"));

    // A click on the check box's value unchecks it.
    clickCell(1);
    // A toggle has to change both the picture the operator sees and the text the caller reads.
    EXPECT_EQ(prompt->gridModel->row(1).picture, QStringLiteral("CHECK_OFF"));
    EXPECT_EQ(prompt->data(), QStringLiteral("Name,Bob\r\nOK,Off\r\nColour,B"));

    // The list opens over its cell with the shown value chosen.
    clickCell(2);
    QComboBox* list = prompt->gridEditors->cboEdit;
    ASSERT_TRUE(list->isVisible());
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    EXPECT_EQ(entries, (QStringList{"A", "B", "C"}));
    // The list must start on the cell's present value: B is the second of A, B and C, hence index
    // 1.
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_TRUE(cellRect(2).intersects(list->geometry()));
    // Its drop-down does not end the edit; C is chosen in it.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
    settle();
    ASSERT_TRUE(list->view()->isVisible());
    EXPECT_TRUE(list->isVisible());
    // Down moves from B to C, and Return closes the drop-down alone; the list stays open over the
    // cell with C in it.
    QTest::keyClick(list->view(), Qt::Key_Down);
    QTest::keyClick(list->view(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(list->view()->isVisible());
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(list->currentText(), QStringLiteral("C"));
    // A click on the name's value ends the list and opens the text box.
    clickCell(0);
    EXPECT_FALSE(list->isVisible());
    QLineEdit* text = prompt->gridEditors->txtEdit;
    ASSERT_TRUE(text->isVisible());
    // The old value is fully selected when the text box opens, so the typing that follows replaces
    // Bob instead of adding to it.
    EXPECT_EQ(text->selectedText(), QStringLiteral("Bob"));
    QTest::keyClicks(text, QStringLiteral("Smith, John"));
    QTest::keyClick(text, Qt::Key_Return);
    settle();
    EXPECT_FALSE(text->isVisible());
    // The comma parts name and value in data(), so a typed comma is stored as a space. "Smith,
    // John" therefore holds two spaces: the replaced comma and the one typed after it.
    EXPECT_EQ(prompt->gridEditors->lastText(), QStringLiteral("Smith  John"));
    // Colour now reads C, which shows that ending the list by clicking another cell kept the
    // choice.
    EXPECT_EQ(prompt->data(), QStringLiteral("Name,Smith  John\r\nOK,Off\r\nColour,C"));

    // Escape leaves the cell as it was.
    clickCell(0);
    QTest::keyClicks(text, QStringLiteral("Nobody"));
    QTest::keyClick(text, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(text->isVisible());
    EXPECT_EQ(prompt->gridModel->row(0).shown, QStringLiteral("Smith  John"));

    // The step reads the cells after Pass.
    click(prompt->cmdButton[0]);
    // Closing the prompt must leave the model's rows in place, since the caller reads them after
    // the answer.
    EXPECT_EQ(prompt->result(), 4);
    EXPECT_EQ(prompt->gridModel->row(2).field, QStringLiteral("F3"));
    EXPECT_EQ(prompt->gridModel->row(1).cellData, QStringLiteral("Off"));
}

TEST_F(frmUserPromptTest, InputGridByKeyboardAlone)
{
    // The added fourth row is a check box whose starting value is neither On nor Off.
    show(frmUserPrompt::Input, kInput + QStringLiteral("\r\nRepair,1,Maybe,F4"));
    ASSERT_EQ(QApplication::focusWidget(), prompt->grid);
    // Moves on to the value column, where typing starts an edit.
    QTest::keyClick(prompt->grid, Qt::Key_Right);
    // Typing on the name's value replaces it.
    QTest::keyClick(prompt->grid, 'A');
    QLineEdit* text = prompt->gridEditors->txtEdit;
    ASSERT_TRUE(text->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), text);
    // The first letter opened the editor and must already stand in it, so "nn" completes "Ann". A
    // lost first letter would leave "nn".
    QTest::keyClicks(text, QStringLiteral("nn"));
    QTest::keyClick(text, Qt::Key_Return);
    settle();
    EXPECT_EQ(prompt->gridModel->row(0).shown, QStringLiteral("Ann"));
    // Enter went on to the check box: Space unchecks it.
    EXPECT_EQ(prompt->grid->currentIndex().row(), 1);
    QTest::keyClick(prompt->grid, Qt::Key_Space);
    EXPECT_EQ(prompt->gridModel->row(1).cellData, QStringLiteral("Off"));
    // F2 on the list opens it; Up chooses A; Enter ends it.
    QTest::keyClick(prompt->grid, Qt::Key_Down);
    QTest::keyClick(prompt->grid, Qt::Key_F2);
    QComboBox* list = prompt->gridEditors->cboEdit;
    ASSERT_TRUE(list->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), list);
    // The list starts on B at index 1, so one Up reaches A at index 0.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_FALSE(list->isVisible());
    // A state other than On or Off: the first Space gives On, the next Off.
    EXPECT_EQ(prompt->grid->currentIndex().row(), 3);
    QTest::keyClick(prompt->grid, Qt::Key_Space);
    EXPECT_EQ(prompt->gridModel->row(3).cellData, QStringLiteral("On"));
    QTest::keyClick(prompt->grid, Qt::Key_Space);
    EXPECT_EQ(prompt->data(), QStringLiteral("Name,Ann\r\nOK,Off\r\nColour,A\r\nRepair,Off"));
    // Tab leaves the grid for the buttons; Pass answers.
    tabTo(prompt->cmdButton[0]);
    QTest::keyClick(prompt->cmdButton[0], Qt::Key_Space);
    settle();
    EXPECT_EQ(prompt->result(), 4);
}

// Rows are added as they are read. Name is good and stays, "twelve" is no valid kind and raises
// the error, and Last is never reached, so data() holds the Name row alone.
TEST_F(frmUserPromptTest, ABadDefinitionIsTheCallersErrorWithTheEarlierRowsKept)
{
    try {
        prompt->ShowPrompt(QStringLiteral("Bad"), frmUserPrompt::Input,
                           QStringLiteral("Head\r\nName,0,Bob\r\nAge,twelve,12\r\nLast,0,x"), -1, -1);
        // Reached when ShowPrompt returns normally, which would otherwise let the test pass
        // without an error having been raised.
        ADD_FAILURE() << "no error";
    } catch (const KivError& e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_EQ(prompt->data(), QStringLiteral("Name,Bob"));
    // The next good prompt shows as usual.
    show(frmUserPrompt::Input, QStringLiteral("Only a heading"));
    // With a heading and no rows there is nothing to edit: the grid stays hidden, data() is empty
    // and the focus starts on Stop instead of on the grid.
    EXPECT_FALSE(prompt->grid->isVisible());
    EXPECT_EQ(prompt->data(), QString());
    ASSERT_EQ(QApplication::focusWidget(), prompt->cmdButton[2]);
}

// One run of a transient: its limits in seconds, the clock readings fed to it, how it is ended and
// the verdict expected.
struct TransientCase {
    const char* name;
    double minimum, total;
    QList<double> ticks;     // UpdateProgress calls in order
    // Read with the same index as ticks, so both lists need the same length.
    QList<bool> passEnabled; // Pass after each tick
    const char* answer;      // "" (the clock closes it), "close" (the caller), "Pass", "Fail", "Stop"
    int result;
    // True when the event must carry the text that compares the elapsed time with the minimum;
    // otherwise the text must be empty.
    bool minimumMessage;
};

// Ending below the minimum gives 5 with a message, whether by Fail, Stop, the caller or the clock.
// From the minimum on, Pass gives 4, Fail gives 5 and a close by the caller gives 3. A clock that
// runs out gives 3 if there was a minimum to meet and 4 if there was none.
TEST_F(frmUserPromptTest, TransientVerdicts)
{
    // In the first case Pass is off at 0 and 4.9, on at exactly 5.0, and the tick at 10 closes the
    // prompt. With a minimum of 12 and a total of 10, the clock ends at 10, still below the
    // minimum, so the verdict is 5.
    const TransientCase cases[] = {
        {"minimum 5, total 10 runs out", 5, 10, {0, 4.9, 5.0, 10}, {false, false, true, true}, "", 3, false},
        {"no minimum runs out", -1, 10, {0, 10}, {true, true}, "", 4, false},
        {"Fail at 2 s", 5, 10, {2}, {false}, "Fail", 5, true},
        {"Stop at 2 s", 5, 10, {2}, {false}, "Stop", 5, true},
        {"Fail at 7 s", 5, 10, {7}, {true}, "Fail", 5, false},
        {"Pass at 7 s", 5, 10, {7}, {true}, "Pass", 4, false},
        {"the caller closes at 3 s", 5, 10, {3}, {false}, "close", 5, true},
        {"the caller closes at exactly 5 s", 5, 10, {5}, {true}, "close", 3, false},
        {"a minimum above the total", 12, 10, {5, 10}, {false, false}, "", 5, true},
        {"elapsed beyond the total shows the total", -1, 10, {30}, {true}, "", 4, false},
    };
    for (const TransientCase& c : cases) {
        SCOPED_TRACE(c.name);
        raised.clear();
        show(frmUserPrompt::Transient, QStringLiteral("Apply the dropout now"), c.minimum, c.total);
        EXPECT_EQ(prompt->HelpContextID, 1376);
        EXPECT_TRUE(prompt->fraTransient->isVisible());
        EXPECT_EQ(prompt->lblPrompt->text(), QStringLiteral("Apply the dropout now"));
        double last = 0;
        for (qsizetype i = 0; i < c.ticks.size(); ++i) {
            // Leaves last at the reading that closed the prompt, should it close before the ticks
            // are used up.
            if (!IsWindowShown(prompt))
                break;
            prompt->UpdateProgress(c.ticks[i]);
            settle();
            // The clock shows no more than its total: a tick of 30 with a total of 10 counts as
            // 10. This needs a real total, since -1 would win the comparison; the endless
            // transient has its own test.
            last = std::min(c.ticks[i], c.total);
            // A tick that reaches the total closes the prompt, so its passEnabled entry is not
            // compared.
            if (IsWindowShown(prompt)) {
                EXPECT_EQ(prompt->cmdButton[0]->isEnabled(), c.passEnabled[i]) << c.ticks[i];
                // The pointer's colour follows the same limit as the Pass button: red below the
                // minimum, yellow from it on.
                EXPECT_EQ(prompt->prg->pointerColor(),
                          TransientSlide::fromBgr(c.passEnabled[i] ? TransientClock::kYellow : TransientClock::kRed));
            }
        }
        const QString answer = QString::fromLatin1(c.answer);
        if (answer == QLatin1String("close"))
            prompt->ClosePrompt();
        else if (answer == QLatin1String("Pass"))
            click(prompt->cmdButton[0]);
        else if (answer == QLatin1String("Fail"))
            click(prompt->cmdButton[1]);
        else if (answer == QLatin1String("Stop"))
            click(prompt->cmdButton[2]);
        EXPECT_FALSE(IsWindowShown(prompt));
        // The caption keeps the final time after the prompt is hidden.
        EXPECT_EQ(prompt->prg->caption(), QStringLiteral("Transient Time (HH:MM:SS) = ") + FormatDuration(last, false));
        EXPECT_EQ(prompt->result(), c.result);
        // The clock, a button and the caller can each end a transient, but the end may be reported
        // just once.
        ASSERT_EQ(raised.size(), 1);
        EXPECT_EQ(raised[0].first, c.result);
        const QString message = c.minimumMessage
            ? QStringLiteral("Elapsed time (%1) is less than minimum time (%2).")
                  .arg(FormatDuration(last, false), FormatDuration(c.minimum, false))
            : QString();
        EXPECT_EQ(raised[0].second, message);
    }
}

TEST_F(frmUserPromptTest, ATransientWithoutAnEndNeverClosesByItself)
{
    // No upper time limit: the step passes a total of -1.
    show(frmUserPrompt::Transient, QStringLiteral("Hold until told"), 5, -1);
    EXPECT_EQ(prompt->promptMode(), frmUserPrompt::Transient);
    // The second value pair is the upper limit, shown as a word when there is none.
    EXPECT_EQ(prompt->clock().valuePairs()[1].label, QStringLiteral("Infinite"));
    EXPECT_FALSE(prompt->cmdButton[0]->isEnabled());
    const struct {
        double elapsed;
        bool pass;
    } ticks[] = {{3, false}, {5, true}, {3600, true}};
    for (const auto& t : ticks) {
        prompt->UpdateProgress(t.elapsed);
        settle();
        EXPECT_TRUE(IsWindowShown(prompt)) << t.elapsed;
        EXPECT_EQ(prompt->cmdButton[0]->isEnabled(), t.pass) << t.elapsed;
        EXPECT_EQ(prompt->prg->caption(), QStringLiteral("Transient Time (HH:MM:SS) = ") + FormatDuration(t.elapsed, false));
    }
    EXPECT_TRUE(raised.isEmpty());
    click(prompt->cmdButton[0]);
    EXPECT_EQ(prompt->result(), 4);
    ASSERT_EQ(raised.size(), 1);
    // Closed, the clock takes no more ticks.
    prompt->UpdateProgress(7200);
    EXPECT_EQ(raised.size(), 1);
    EXPECT_FALSE(IsWindowShown(prompt));
}

TEST_F(frmUserPromptTest, StatusBarFollowsTheRelays)
{
    show(frmUserPrompt::Prompt, QStringLiteral("Watching"));
    prompt->StatusMessage(QStringLiteral("Step 2: Output on"));
    settle();
    // A message shows the STATUS panel and the progress bar beside it, while the ERR panel stays
    // hidden until an event for it arrives.
    EXPECT_TRUE(prompt->staStatus->panel(QStringLiteral("STATUS"))->isVisible());
    EXPECT_TRUE(prompt->prgStatus->isVisible());
    EXPECT_FALSE(prompt->staStatus->panel(QStringLiteral("ERR"))->isVisible());

    // A second status bar acts as the sender. StatusEvent() takes one of its panels and brings the
    // picture and enabled state to the prompt's own panel with the same key.
    KeyedStatusBar studio;
    StatusPanel* err = studio.addPanel(QStringLiteral("ERR"), QStringLiteral("Error"));
    err->setPicture(QStringLiteral("ERR"));
    err->setPanelEnabled(true);
    prompt->StatusEvent(err);
    // An empty message hides the progress bar again but must leave the ERR panel showing.
    prompt->StatusMessage(QString());
    settle();
    StatusPanel* mine = prompt->staStatus->panel(QStringLiteral("ERR"));
    EXPECT_TRUE(mine->isVisible());
    EXPECT_EQ(mine->picture(), QStringLiteral("ERR"));
    EXPECT_TRUE(mine->isEnabled());
    EXPECT_FALSE(prompt->prgStatus->isVisible());

    StatusPanel* odd = studio.addPanel(QStringLiteral("COMMENT"));
    // A panel keyed COMMENT is refused with an error, and the refusal must not close the prompt.
    EXPECT_THROW(prompt->StatusEvent(odd), KivError);
    EXPECT_TRUE(IsWindowShown(prompt));
}

// A script that builds its own dialog in the prompt, as a Script step runs it.
const char* const kScript = R"(
Sub Build
  UI.ShowPrompt "Script", 1, "Press Again twice", -1, -1
  UI.AddControl UI.Button
  UI.Button(1).Caption = "Again"
  UI.Button(1).Left = UI.UserLeft
  UI.Button(1).Top = UI.UserTop
  UI.Button(1).Visible = True
  UI.AddControl UI.Text
  UI.Text(1).Left = UI.UserLeft
  UI.Text(1).Top = UI.UserTop + UI.Button(1).Height + 120
  UI.Text(1).Visible = True
End Sub
Function Poll
  Poll = UI.Events
End Function
Function Place
  Place = UI.Button(1).Left & "," & UI.Button(1).Top & "," & UI.Button.Count & "," & UI.Button(0).Visible
End Function
Sub HideText
  UI.Text(1).Visible = False
End Sub
)";

TEST_F(frmUserPromptTest, AScriptAddsAButtonAndReadsTheClicks)
{
    // The engine is local, so it is gone before TearDown deletes the prompt it was given.
    ScriptEngine engine;
    engine.addObject(QStringLiteral("UI"), prompt);
    ASSERT_TRUE(engine.addCode(QString::fromLatin1(kScript))) << engine.error().description.toStdString();
    ASSERT_TRUE(engine.run(QStringLiteral("Build"))) << engine.error().description.toStdString();
    settle();
    ASSERT_TRUE(IsWindowShown(prompt));
    // Button(1) is the script's view of the control; widget() gives the real button, which is
    // needed for sending mouse events.
    auto* again = qobject_cast<QPushButton*>(
        qobject_cast<ScriptControl*>(prompt->Button(1))->widget());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), QStringLiteral("Again"));
    QVariant place;
    ASSERT_TRUE(engine.run(QStringLiteral("Place"), {}, &place));
    // The count is 2 because element 0 exists from the start and AddControl added element 1.
    // Element 0 stays hidden, hence the False.
    EXPECT_EQ(place.toString(),
              QStringLiteral("%1,%2,2,False").arg(prompt->UserLeft()).arg(prompt->UserTop()));
    // The button lies in the free area, above the separator line.
    const QRect onWindow(again->mapTo(prompt, QPoint(0, 0)), again->size());
    // The button's position is mapped to the prompt and turned into twips before comparing, as
    // UserTop and UserBottom are in twips. The top may lie up to 15 twips higher.
    EXPECT_GE(Twips::fromPixels(onWindow.top()), prompt->UserTop() - 15);
    EXPECT_LE(Twips::fromPixels(onWindow.bottom()), prompt->UserBottom());

    QVariant events;
    ASSERT_TRUE(engine.run(QStringLiteral("Poll"), {}, &events));
    // Showing the prompt has already queued one resize. Reading Events empties the queue, so the
    // next poll holds just what happens from here on.
    EXPECT_EQ(events.toString(), QStringLiteral("Form.Resize"));
    click(again);
    click(again);
    frame()->resize(frame()->size() + QSize(40, 20));
    frame()->resize(frame()->size() + QSize(20, 10));
    settle();
    ASSERT_TRUE(engine.run(QStringLiteral("Poll"), {}, &events));
    // Both clicks are kept as separate records, but the two resizes in a row are reported as one.
    EXPECT_EQ(events.toString(), QStringLiteral("Button(1).Click\r\nButton(1).Click\r\nForm.Resize"));
    ASSERT_TRUE(engine.run(QStringLiteral("Poll"), {}, &events));
    EXPECT_EQ(events.toString(), QString());

    // Keys typed into the script's text box queue their codes; a box the
    // script hid before the read loses its records.
    QWidget* box = qobject_cast<ScriptControl*>(prompt->Text(1))->widget();
    click(box);
    QTest::keyClicks(box, QStringLiteral("a"));
    ASSERT_TRUE(engine.run(QStringLiteral("Poll"), {}, &events));
    // The click gives the box the focus, which is recorded as GotFocus; 97 is the character code
    // of "a".
    EXPECT_EQ(events.toString(), QStringLiteral("Text(1).GotFocus\r\nText(1).KeyPress,97"));
    QTest::keyClicks(box, QStringLiteral("b"));
    ASSERT_TRUE(engine.run(QStringLiteral("HideText")));
    ASSERT_TRUE(engine.run(QStringLiteral("Poll"), {}, &events));
    EXPECT_EQ(events.toString(), QString());

    // AddControl with something that is no control array is the script's error.
    EXPECT_FALSE(engine.addCode(QStringLiteral("UI.AddControl UI")));
}

// Shows each mode at three frame sizes and asks the Reachability checks for a list of problems,
// which must be empty. The order matters: each size starts from the state left by the one before.
TEST_F(frmUserPromptTest, EveryModeIsReachableAtEverySize)
{
    // Each mode with a message of its kind.
    const QMap<int, QString> messages{{frmUserPrompt::Prompt, QStringLiteral("Connect the load.")},
                                      {frmUserPrompt::Input, kInput},
                                      {frmUserPrompt::Transient, QStringLiteral("Apply the dropout")}};
    for (auto m = messages.cbegin(); m != messages.cend(); ++m) {
        SCOPED_TRACE(m.key());
        // The limits of 5 and 10 matter to the transient; the helper passes them for the other
        // modes as well.
        show(m.key(), m.value(), 5, 10);
        for (const char* size : {"default", "maximised", "minimum"}) {
            SCOPED_TRACE(size);
            if (QLatin1String(size) == QLatin1String("maximised"))
                frame()->showMaximized();
            else if (QLatin1String(size) == QLatin1String("minimum"))
                // As far in as the user can drag its corner.
                frame()->showNormal(), frame()->resize(1, 1);
            settle();
            EXPECT_EQ(Reachability::problems(prompt), QStringList());
            // The clock's scale and labels show whole.
            if (m.key() == frmUserPrompt::Transient) {
                // expandedTo() takes the larger width and the larger height, so the result equals
                // the present size only if neither falls short of the minimum hint.
                EXPECT_EQ(prompt->prg->size().expandedTo(prompt->prg->minimumSizeHint()), prompt->prg->size());
            }
        }
        // The tab walk runs after the loop, so it is made at the minimum size, where controls have
        // the least room.
        EXPECT_EQ(Reachability::tabWalkProblems(prompt), QStringList());
        frame()->showNormal();
        click(prompt->cmdButton[2]);
    }
}

} // namespace
