// The entry boxes of the test sequence window as a user types into them:
// the comment, the Timer's three boxes, a Transient's time limit (with its
// error box), the objective and a step's rich text; Enter and leaving the
// box store, Escape brings the old value back; the copy of a step result.

#include "TestSequenceWindowTest.h"

#include "LocaleRuns.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "ProgramValues.h"
#include "Database.h"
#include "RichText.h"
#include "ScriptedDialogService.h"
#include "StepEntry.h"
#include "StepParameters.h"
#include "TestEnv.h"
#include "TestSteps.h"
#include "WindowRegistry.h"
#include "frmTestSequence.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

using TestSteps::plainStep;

// A dialog service whose message box takes the keyboard, as a real one
// does: the box that was being committed loses the focus once more.
class FocusTakingDialogs : public ScriptedDialogService {
public:
    QWidget* takesFocus = nullptr;
    int msgBox(const QString& prompt, int style, const QString& title) override
    {
        if (takesFocus)
            takesFocus->setFocus(Qt::ActiveWindowFocusReason);
        QCoreApplication::processEvents();
        return ScriptedDialogService::msgBox(prompt, style, title);
    }
};

// A dialog service whose message box is a real window that comes to the
// front while it is answered, as a modal box does: the window that raised
// it loses the keyboard, and gets it back when the box goes.
class WindowedDialogs : public ScriptedDialogService {
public:
    int msgBox(const QString& prompt, int style, const QString& title) override
    {
        QWidget* owner = QApplication::activeWindow();
        {
            QDialog box;
            box.setWindowTitle(title);
            auto* layout = new QVBoxLayout(&box);
            layout->addWidget(new QLabel(prompt));
            auto* ok = new QPushButton(QStringLiteral("OK"));
            layout->addWidget(ok);
            box.show();
            box.activateWindow();
            ok->setFocus();
            shownActive = QTest::qWaitForWindowActive(&box, 5000) && shownActive;
        }
        if (owner) {
            owner->activateWindow();
            (void)QTest::qWaitForWindowActive(owner, 5000);
        }
        return ScriptedDialogService::msgBox(prompt, style, title);
    }
    bool shownActive = true;
};

class StepEntryTest : public TestSequenceWindowTest {
protected:
    StepEntryTest() : TestSequenceWindowTest("stepentry") {}
    void TearDown() override
    {
        TestSequenceWindowTest::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    // The window, shown and active, with the file opened through File, Open.
    std::unique_ptr<frmTestSequence> openWindow(const QList<TestStepRecord>& steps)
    {
        return TestSequenceUi::openSequenceWindow(writeSequence(steps), dialogs, true);
    }
    static void clickCell(frmTestSequence& w, int row, int col)
    {
        const QRect r = w.gridSteps->visualRect(w.stepModel->index(row, col));
        QTest::mouseClick(w.gridSteps->viewport(), Qt::LeftButton, {}, r.center());
        settle();
    }
    static void clickInto(QWidget* box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        settle();
    }
    // Clicks a box and types over its text.
    static void typeOver(QLineEdit* box, const QString& text)
    {
        clickInto(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    static QString cellText(frmTestSequence& w, int row, int col)
    {
        return w.stepModel->index(row, col).data().toString();
    }
    // Right-clicks a rich-text box, as the platform reports it, and picks the
    // item of its menu whose caption starts with `item` once the menu shows.
    static void textBoxCommand(QTextEdit* box, const QString& item)
    {
        auto* look = new QTimer;
        look->setInterval(20);
        QObject::connect(look, &QTimer::timeout, [look, item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !popupReady(menu))
                return;
            look->stop();
            look->deleteLater();
            for (QAction* a : menu->actions())
                if (a->text().startsWith(item))
                    menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        look->start();
        // A menu that never came leaves nothing running.
        QTimer::singleShot(5000, [look = QPointer<QTimer>(look)] {
            if (look) {
                look->stop();
                look->deleteLater();
            }
        });
        const QPoint at(10, 10);
        QTest::mousePress(box->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(box->viewport(), &menu);
        QTest::mouseRelease(box->viewport(), Qt::RightButton, {}, at);
        settle();
    }

    // Answers in place of the fixture's service while it lives.
    FocusTakingDialogs dialogs;
};

TEST_F(StepEntryTest, TheCommentIsStoredWhenTheBoxIsLeftAndEscapeKeepsTheOldOne)
{
    TestStepRecord timer = plainStep(TestStepType::Timer, "Timer", "0000:01:00");
    timer.Comment = "Simple delay";
    auto w = openWindow({timer, plainStep(TestStepType::Timer, "Other", "0000:00:05")});
    clickCell(*w, 0, 3);
    ASSERT_EQ(w->tabGroup->currentIndex(), 2);
    QLineEdit* comment = w->txt[0];
    ASSERT_TRUE(comment->isVisible() && comment->isEnabled());
    EXPECT_EQ(comment->text(), "Simple delay");

    // Typed, then the grid clicked: stored in the step and its row.
    typeOver(comment, "  Warm up ");
    EXPECT_EQ(w->document().mSteps[0].Comment, "Simple delay") << "nothing is stored while typing";
    clickCell(*w, 1, 1);
    EXPECT_EQ(w->document().mSteps[0].Comment, "Warm up");
    EXPECT_EQ(cellText(*w, 0, 3), "Warm up");
    EXPECT_TRUE(w->windowTitle().contains('*')) << w->windowTitle().toStdString();

    // Escape brings back the stored comment; Enter stores.
    clickCell(*w, 0, 3);
    typeOver(comment, "oops");
    QTest::keyClick(comment, Qt::Key_Escape);
    settle();
    EXPECT_EQ(comment->text(), "Warm up");
    EXPECT_EQ(w->document().mSteps[0].Comment, "Warm up");
    typeOver(comment, "Settle");
    QTest::keyClick(comment, Qt::Key_Return);
    settle();
    EXPECT_EQ(w->document().mSteps[0].Comment, "Settle");
    EXPECT_EQ(cellText(*w, 0, 3), "Settle");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // With Allow Edit cleared the box takes nothing.
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    w->ckb[0]->click();
    clickCell(*w, 0, 3);
    EXPECT_FALSE(comment->isEnabled());
}

TEST_F(StepEntryTest, TheTimerBoxesWriteTheDurationInEitherLocale)
{
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        const QString dp(locale.decimalPoint());
        auto w = openWindow({plainStep(TestStepType::Timer, "Timer", "125:05:30.25")});
        clickCell(*w, 0, 2);
        // The stored duration fills the boxes, with the locale's sign.
        EXPECT_EQ(w->num[2]->text(), "125");
        EXPECT_EQ(w->num[1]->text(), "05");
        EXPECT_EQ(w->num[0]->text(), "30" + dp + "25");

        typeOver(w->num[2], "1");
        typeOver(w->num[1], "2");
        typeOver(w->num[0], "3" + dp + "5");
        const TestStepRecord& s = w->document().mSteps[0];
        EXPECT_EQ(w->num[0]->text(), "3" + dp + "5");
        EXPECT_EQ(s.Parameter, "0001:02:03.5");
        EXPECT_DOUBLE_EQ(s.Seconds, 3723.5);
        EXPECT_EQ(cellText(*w, 0, 2), "0001:02:03.5");
        typeOver(w->num[0], "3");
        EXPECT_EQ(s.Parameter, "0001:02:03");
        // A value the box does not take is not typed.
        typeOver(w->num[1], "75");
        EXPECT_NE(w->num[1]->text(), "75");
        EXPECT_TRUE(dialogs.prompts("msgbox").empty());
        w.reset();
        settle();
    }
}

TEST_F(StepEntryTest, ARefusedTimeLimitKeepsTheOldOneAndTheNextEntryIsStoredOnce)
{
    TestStepRecord ss = TestSteps::steadyState(2, 1);
    ss.EventMode = "1";
    TestStepRecord trans = plainStep(TestStepType::Transient, "Transient", "10");
    const struct {
        const char* typed;
        bool refused;
        const char* stored; // the parameter afterwards
        const char* shown;
    } cases[] = {
        {"5-", true, "10", "10"},
        {"1:2x", true, "10", "10"},
        {"60-30", false, "60-30", "60-30"},
        {"-5", false, "-5", "-5"},
        {"0", false, "", ""},
        {"00:01:00-00:02:00", false, "00:01:00-00:02:00", "00:01:00-00:02:00"},
        {"0-0", false, "", ""},
        {"56-5:30", false, "56-5:30", "56-5:30"},
        {"", false, "", ""},
    };
    inBothLocales([&] {
        auto w = openWindow({ss, trans});
        clickCell(*w, 1, 2);
        QLineEdit* limit = w->txt[6];
        ASSERT_TRUE(limit->isVisible());
        ASSERT_EQ(limit->text(), "10");
        dialogs.takesFocus = w->txt[0];
        dialogs.clear();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed);
            const size_t before = dialogs.prompts("msgbox").size();
            const QString was = w->document().mSteps[1].Parameter;
            typeOver(limit, QString::fromLatin1(c.typed));
            clickInto(w->txt[0]); // the focus leaves the box
            const auto boxes = dialogs.prompts("msgbox");
            if (c.refused) {
                ASSERT_EQ(boxes.size(), before + 1) << "one message, though the box took the focus";
                EXPECT_EQ(boxes.back().title, "Entry Error");
                EXPECT_EQ(boxes.back().text, StepEntry::timeLimitMessage());
                EXPECT_EQ(w->document().mSteps[1].Parameter, was);
            } else {
                EXPECT_EQ(boxes.size(), before);
            }
            EXPECT_EQ(w->document().mSteps[1].Parameter, QString::fromLatin1(c.stored));
            EXPECT_EQ(limit->text(), QString::fromLatin1(c.shown));
            // Leaving again stores nothing more.
            clickCell(*w, 1, 2);
            EXPECT_EQ(dialogs.prompts("msgbox").size(), boxes.size());
        }
        EXPECT_TRUE(dialogs.prompts("msgbox").back().text.startsWith(
            "\"Time Limit\" must be numeric or HH:MM:SS format, number or range (min-max). Examples:\r\n\"20.5\""));
        dialogs.takesFocus = nullptr;
        w.reset();
        settle();
    });
}

// An "Entry Error" raised while the box is left takes the keyboard away
// again while it shows; the refused entry gets that one message, nothing is
// stored, and the next focus changes store nothing more.
TEST_F(StepEntryTest, AnEntryErrorBoxThatTakesTheKeyboardStoresNothing)
{
    TestStepRecord ss = TestSteps::steadyState(2, 1);
    ss.EventMode = "1";
    auto w = openWindow({ss, plainStep(TestStepType::Transient, "Transient", "10")});
    clickCell(*w, 1, 2);
    QLineEdit* limit = w->txt[6];
    ASSERT_TRUE(limit->isVisible());
    WindowedDialogs boxes;
    const struct {
        const char* how;
        std::function<void()> leave;
    } ways[] = {
        {"a click into the comment", [&] { clickInto(w->txt[0]); }},
        {"Enter", [&] { QTest::keyClick(limit, Qt::Key_Return); settle(); }},
        {"Tab", [&] { QTest::keyClick(limit, Qt::Key_Tab); settle(); }},
        {"a click on the step list", [&] { clickCell(*w, 0, 1); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        clickCell(*w, 1, 2);
        const size_t before = boxes.prompts("msgbox").size();
        typeOver(limit, QStringLiteral("5-"));
        way.leave();
        ASSERT_EQ(boxes.prompts("msgbox").size(), before + 1);
        EXPECT_EQ(boxes.prompts("msgbox").back().title, "Entry Error");
        EXPECT_EQ(w->document().mSteps[1].Parameter, "10");
        clickCell(*w, 1, 2);
        EXPECT_EQ(limit->text(), "10");
        clickInto(w->txt[0]);
        clickCell(*w, 1, 3);
        EXPECT_EQ(boxes.prompts("msgbox").size(), before + 1);
        EXPECT_EQ(w->document().mSteps[1].Parameter, "10");
    }
    EXPECT_TRUE(boxes.shownActive);
    // A good entry after all that is stored once, with no message.
    typeOver(limit, QStringLiteral("20"));
    clickInto(w->txt[0]);
    EXPECT_EQ(w->document().mSteps[1].Parameter, "20");
    EXPECT_EQ(boxes.prompts("msgbox").size(), 4u);
}

TEST_F(StepEntryTest, TheObjectiveAndAStepsTextAreStoredWhenLeft)
{
    TestStepRecord prompt = plainStep(TestStepType::UserPrompt, "User Prompt", "Message...");
    TestStepRecord script = plainStep(TestStepType::Script, "Script", "' Check\r\nPublic Const kScriptTime = 2\r\n");
    auto w = openWindow({prompt, script});
    const QString objective = w->document().mInfo.Desc;
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    settle();
    QTextEdit* goal = w->rtf[2];
    clickInto(goal->viewport());
    QTest::keyClicks(goal, "Reach the goal");
    QTest::keyClick(goal, Qt::Key_Escape);
    settle();
    EXPECT_EQ(w->document().mInfo.Desc, objective);
    EXPECT_FALSE(goal->toPlainText().contains("Reach"));
    clickInto(goal->viewport());
    QTest::keyClicks(goal, "Reach the goal");
    clickCell(*w, 0, 1);
    EXPECT_TRUE(StepParameters::scriptText(w->document().mInfo.Desc).contains("Reach the goal"));

    // A prompt of two lines shows both, joined by a blank, in its row.
    clickCell(*w, 0, 2);
    QTextEdit* value = w->rtf[1];
    ASSERT_TRUE(value->isVisible());
    ASSERT_FALSE(value->isReadOnly());
    clickInto(value->viewport());
    QTest::keyClick(value, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(value, "Connect the load");
    QTest::keyClick(value, Qt::Key_Return);
    QTest::keyClicks(value, "Press OK");
    clickCell(*w, 1, 2);
    EXPECT_EQ(cellText(*w, 0, 2), "Connect the load Press OK");
    EXPECT_TRUE(w->document().mSteps[0].Parameter.startsWith("{\\rtf"));
    EXPECT_EQ(w->document().mSteps[0].Summary, w->document().mSteps[0].Parameter);

    // Tab indents a script; its first line and planned time follow it.
    ASSERT_TRUE(value->isVisible());
    clickInto(value->viewport());
    QTest::keyClick(value, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(value, Qt::Key_Tab);
    QTest::keyClicks(value, "x");
    EXPECT_TRUE(value->hasFocus()) << "Tab stays in the box";
    clickCell(*w, 0, 1);
    EXPECT_TRUE(StepParameters::scriptText(w->document().mSteps[1].Parameter).startsWith("\tx' Check"));
    EXPECT_EQ(cellText(*w, 1, 2), "\tx Check");
    EXPECT_DOUBLE_EQ(w->document().mSteps[1].Seconds, 2);
}

// Tab indents only a script; in the objective and a prompt it moves on, and
// Ctrl+Tab takes the keyboard out of a script. Either way the box's text is
// stored once the keyboard has left it.
TEST_F(StepEntryTest, TabIndentsAScriptAndMovesOnFromTheObjectiveAndAPrompt)
{
    TestStepRecord prompt = plainStep(TestStepType::UserPrompt, "User Prompt", "Message...");
    TestStepRecord script = plainStep(TestStepType::Script, "Script", "' Check\r\n");
    auto w = openWindow({prompt, script});
    QTabBar* tabs = w->tabGroup->tabBar();
    const struct {
        const char* what;
        int tab;  // the page the box is on
        int step; // the step clicked first (-1: none)
        int box;
        Qt::KeyboardModifiers mods;
        bool indents;
    } cases[] = {
        {"Tab in the objective", 0, -1, 2, Qt::NoModifier, false},
        {"Tab in a prompt", 2, 0, 1, Qt::NoModifier, false},
        {"Tab in a script", 2, 1, 1, Qt::NoModifier, true},
        {"Ctrl+Tab in a script", 2, 1, 1, Qt::ControlModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(c.tab).center());
        settle();
        if (c.step >= 0)
            clickCell(*w, c.step, 2);
        ASSERT_EQ(w->tabGroup->currentIndex(), c.tab);
        QTextEdit* box = w->rtf[c.box];
        ASSERT_TRUE(box->isVisible() && !box->isReadOnly());
        clickInto(box->viewport());
        ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000));
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(box, "y");
        QTest::keyClick(box, Qt::Key_Tab, c.mods);
        settle();
        EXPECT_EQ(box->toPlainText().startsWith("y\t"), c.indents) << box->toPlainText().toStdString();
        EXPECT_EQ(box->hasFocus(), c.indents) << "focus on "
                                              << (QApplication::focusWidget()
                                                      ? QApplication::focusWidget()->metaObject()->className()
                                                      : "nothing");
        if (c.indents)
            clickCell(*w, 0, 1); // leaves the box by the mouse
        const QString stored = c.box == 2 ? w->document().mInfo.Desc : w->document().mSteps[c.step].Parameter;
        EXPECT_TRUE(StepParameters::scriptText(stored).startsWith(c.indents ? "y\t" : "y"))
            << StepParameters::scriptText(stored).toStdString();
    }
    EXPECT_TRUE(StepParameters::scriptText(w->document().mSteps[1].Parameter).startsWith("yy\t' Check"));
}

TEST_F(StepEntryTest, TheCopyOfAResultGoesIntoTheDocumentAndNotTheClipboard)
{
    TestStepRecord timer = plainStep(TestStepType::Timer, "Timer", "0000:00:01");
    auto w = openWindow({timer});
    TestStepRecord& s = w->document().mSteps[0];
    s.Result.Code = 4;
    s.Result.Title = "Passed";
    s.Result.IconKey = "PASS";
    s.Result.Date = QDateTime(QDate(2026, 5, 1), QTime(10, 0));
    s.Result.Rtf = "{\\rtf1\\ansi Elapsed well\\par}";
    QApplication::clipboard()->setText("keep me");
    clickCell(*w, 0, 4);
    ASSERT_EQ(w->tabGroup->currentIndex(), 3);
    const QString target = QDir(folder).filePath("result.txt");
    dialogs.answerFile(target, 2);
    textBoxCommand(w->rtf[4], "Save");
    ASSERT_EQ(dialogs.prompts("save").size(), 1u);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(text.startsWith("Step 1 - ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Elapsed well")) << text.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), "keep me");
}

// The objective's Load, Save and Goto: a file that cannot be read says so and
// leaves the objective as it was; one that cannot be written says so.
TEST_F(StepEntryTest, TheObjectivesLoadSaveAndGotoKeepTheTextWhenAFileFails)
{
    auto w = openWindow({plainStep(TestStepType::Timer, "Timer", "0000:00:01")});
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTextEdit* objective = w->rtf[2];
    ASSERT_TRUE(QTest::qWaitFor([&] { return objective->isVisible(); }, 5000));
    const QString good = QDir(folder).filePath("objective.txt");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Check the unit\r\nat nominal voltage");
    }
    const struct {
        const char* what;
        const char* command;
        QString path;
        int filter;
        const char* boxTitle; // "" for none
    } cases[] = {
        {"a text file loads", "Load", good, 3, ""},
        {"a missing file", "Load", QDir(folder).filePath("missing.rtf"), 1, "Load File"},
        {"a file that is no rich text", "Load", good, 1, "Load File"},
        {"a folder that does not exist", "Save", QDir(folder).filePath("no/such/objective.txt"), 2, "Save File"},
        {"saved as text", "Save", QDir(folder).filePath("saved.txt"), 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        dialogs.answerFile(c.path, c.filter);
        textBoxCommand(objective, c.command);
        const auto boxes = dialogs.prompts("msgbox");
        ASSERT_EQ(boxes.size(), QString(c.boxTitle).isEmpty() ? 0u : 1u);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].title, c.boxTitle);
        }
        EXPECT_EQ(objective->toPlainText(), "Check the unit\nat nominal voltage");
        EXPECT_TRUE(w->document().mInfo.Desc.contains("nominal voltage"));
        EXPECT_TRUE(w->document().IsSequenceChanged());
    }
    QFile saved(QDir(folder).filePath("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("Check the unit\r\nat nominal voltage"));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("no/such/objective.txt")));
    // Goto: line 2, column 4.
    dialogs.answerInput(QStringLiteral("2,4"));
    textBoxCommand(objective, "Goto");
    EXPECT_EQ(objective->textCursor().blockNumber(), 1);
    EXPECT_EQ(objective->textCursor().positionInBlock(), 3);
}

} // namespace
