// The User Input panel of the test sequence window as a user works it: a
// sequence opened from its file, the step's items edited in place with the
// mouse and the keys, and the grid's menu adding, deleting, importing and
// exporting items. What the step holds is read back after each change.

#include "TestSequenceWindowTest.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "CellListEditor.h"
#include "CellTextEditor.h"
#include "Database.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "TestSteps.h"
#include "WindowRegistry.h"
#include "frmTestSequence.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using TestSequenceUi::chooseInList;
using TestSequenceUi::clickCell;
using TestSteps::plainStep;

const QString kItems = QStringLiteral("Enter:\r\nSerial,0,X,Who\r\nOk,1,Off,\r\nPick,2,Blue\tRed\tBlue,\r\n\r\nLost,0,,");

class UserInputPanel : public TestSequenceWindowTest {
protected:
    UserInputPanel() : TestSequenceWindowTest("userinputpanel") {}
    // The window with a sequence of a timer and a User Input step opened
    // through File, Open, and the User Input step's panel shown.
    std::unique_ptr<frmTestSequence> openInputStep(const QString& items = kItems)
    {
        auto w = openWindow(writeSequence({plainStep(TestStepType::Timer, "Wait", "0000:00:01"),
                                           plainStep(TestStepType::UserInput, "In", items)},
                                          QStringLiteral("input.tsq")));
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {},
                          w->gridSteps->visualRect(w->stepModel->index(1, 2)).center());
        settle();
        return w;
    }
    static QString parameter(frmTestSequence& w) { return w.document().mSteps[1].Parameter; }
    static QStringList column(QTableWidget* g, int c) { return TestSequenceUi::columnTexts(g, c); }
    // Right-clicks the item row and picks `caption` in the grid's menu with
    // the keyboard; false when the item was greyed.
    bool pickInMenu(frmTestSequence& w, int row, const QString& caption)
    {
        QTableWidget* g = w.gridUserInput;
        return pickInMenuOpenedBy(caption, [g, row] {
            const QPoint at = row < 0 ? QPoint(10, g->viewport()->height() - 5)
                                      : g->visualRect(g->model()->index(row, 0)).center();
            QTest::mousePress(g->viewport(), Qt::RightButton, {}, at);
            QTest::mouseRelease(g->viewport(), Qt::RightButton, {}, at);
        });
    }
    // The same with the keyboard: Shift+F10 on the table's current item.
    bool pickInMenuByKeys(frmTestSequence& w, const QString& caption)
    {
        QTableWidget* g = w.gridUserInput;
        return pickInMenuOpenedBy(caption, [g] { QTest::keyClick(g, Qt::Key_F10, Qt::ShiftModifier); });
    }
    bool pickInMenuOpenedBy(const QString& caption, const std::function<void()>& open)
    {
        bool enabled = false;
        // The menu runs its own loop once the button is released; it is
        // looked for until it is there, however long that takes.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !popupReady(menu))
                return;
            poll.stop();
            for (QAction* a : menu->actions())
                if (TestSequenceUi::shownCaption(a) == caption && a->isEnabled()) {
                    enabled = true;
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        });
        poll.start();
        open();
        // The poll stops once it has seen the menu; a menu that never comes
        // gives up after seconds.
        (void)QTest::qWaitFor([&] { return !poll.isActive(); }, 5000);
        poll.stop();
        settle();
        return enabled;
    }

};

TEST_F(UserInputPanel, ShowsTheItemsUpToTheFirstEmptyLine)
{
    auto w = openInputStep();
    QTableWidget* g = w->gridUserInput;
    ASSERT_TRUE(g->isVisible());
    EXPECT_EQ(w->txt[5]->text(), "Enter:");
    EXPECT_EQ(column(g, 0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(g, 1), QStringList({"Serial", "Ok", "Pick"}));
    EXPECT_EQ(column(g, 2), QStringList({"Textbox", "Checkbox", "Listbox"}));
    EXPECT_EQ(column(g, 3), QStringList({"X", "Off", "Blue"}));
    EXPECT_EQ(column(g, 4), QStringList({"Who", "", ""}));
    EXPECT_EQ(w->lbl[0]->text().section(' ', 0, 2), "Step 2 -");

    // An unknown type shows as "?" and stays as written; an empty text
    // shows no item.
    w.reset();
    w = openInputStep("Pre\r\nOdd,7,v,");
    EXPECT_EQ(column(w->gridUserInput, 2), QStringList({"?"}));
    clickCell(w->gridUserInput, 0, 3);
    EXPECT_FALSE(w->cellEditor()->isOpen());
    w.reset();
    w = openInputStep(QString());
    EXPECT_EQ(w->gridUserInput->rowCount(), 0);
    EXPECT_EQ(w->txt[5]->text(), "");
}

TEST_F(UserInputPanel, CellsEditInPlaceAndTheStepFollows)
{
    auto w = openInputStep();
    QTableWidget* g = w->gridUserInput;

    // A check box's value turns with a click; the step is stored at once
    // (the item after the empty line goes).
    clickCell(g, 1, 3);
    EXPECT_EQ(g->item(1, 3)->text(), "On");
    EXPECT_EQ(parameter(*w), "Enter:\r\nSerial,0,X,Who\r\nOk,1,On,\r\nPick,2,Blue\tRed\tBlue,");
    clickCell(g, 1, 3);
    EXPECT_EQ(g->item(1, 3)->text(), "Off");

    // A prompt is typed over; a comma becomes a blank; the list's value
    // text follows.
    clickCell(g, 0, 1);
    ASSERT_TRUE(w->cellEditor()->isOpen());
    QTest::keyClick(w->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->cellEditor(), "Serial, No");
    QTest::keyClick(w->cellEditor(), Qt::Key_Return);
    settle();
    EXPECT_EQ(g->item(0, 1)->text(), "Serial  No");
    EXPECT_TRUE(parameter(*w).contains("\r\nSerial  No,0,X,Who\r\n"));
    EXPECT_EQ(w->stepModel->index(1, 2).data().toString(), "Serial  No,Ok,Pick");
    // Escape keeps the old text; typing on a cell opens its editor.
    g->setFocus();
    g->setCurrentCell(0, 3);
    QTest::keyClick(g, Qt::Key_Z);
    ASSERT_TRUE(w->cellEditor()->isOpen());
    QTest::keyClick(w->cellEditor(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(g->item(0, 3)->text(), "X");

    // A list item's value is picked from its choices.
    clickCell(g, 2, 3);
    chooseInList(*w, "Red");
    EXPECT_EQ(g->item(2, 3)->text(), "Red");
    EXPECT_TRUE(parameter(*w).endsWith("\r\nPick,2,Red\tRed\tBlue,"));

    // A new type starts the item afresh.
    clickCell(g, 0, 2);
    chooseInList(*w, "Checkbox");
    EXPECT_EQ(g->item(0, 2)->text(), "Checkbox");
    EXPECT_TRUE(parameter(*w).contains("\r\nSerial  No,1,Off,\r\n"));

    // The preamble is stored when the box is left.
    QTest::mouseClick(w->txt[5], Qt::LeftButton);
    QTest::keyClick(w->txt[5], Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->txt[5], "Fill in:");
    clickCell(g, 2, 1);
    EXPECT_TRUE(parameter(*w).startsWith("Fill in:\r\nSerial  No,")) << parameter(*w).toStdString();
    EXPECT_EQ(w->txt[5]->text(), "Fill in:");

    // Allow Edit off: nothing opens, nothing changes.
    QTabBar* tabs = w->tabGroup->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    settle();
    QTest::mouseClick(w->ckb[0], Qt::LeftButton, {}, QPoint(8, w->ckb[0]->height() / 2));
    ASSERT_FALSE(w->ckb[0]->isChecked());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    settle();
    const QString before = parameter(*w);
    clickCell(g, 1, 3);
    EXPECT_EQ(parameter(*w), before);
    EXPECT_FALSE(w->txt[5]->isEnabled());
}

TEST_F(UserInputPanel, TheMenuAddsDeletesImportsAndExportsItems)
{
    auto w = openInputStep();
    QTableWidget* g = w->gridUserInput;

    // Add goes below the item right-clicked.
    ASSERT_TRUE(pickInMenu(*w, 0, "Add"));
    EXPECT_EQ(column(g, 1), QStringList({"Serial", "Prompt...", "Ok", "Pick"}));
    EXPECT_EQ(column(g, 0), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(parameter(*w), "Enter:\r\nSerial,0,X,Who\r\nPrompt...,0,VALUE,\r\nOk,1,Off,\r\nPick,2,Blue\tRed\tBlue,");

    // Delete from the menu (the keyboard's, on the current item), then
    // with the Delete key; the rest renumbered.
    g->setFocus();
    g->setCurrentCell(1, 1);
    ASSERT_TRUE(pickInMenuByKeys(*w, "Delete"));
    EXPECT_EQ(column(g, 1), QStringList({"Serial", "Ok", "Pick"}));
    g->setFocus();
    g->setCurrentCell(0, 1);
    QTest::keyClick(g, Qt::Key_Delete);
    settle();
    EXPECT_EQ(column(g, 1), QStringList({"Ok", "Pick"}));
    EXPECT_EQ(column(g, 0), QStringList({"1", "2"}));
    EXPECT_EQ(parameter(*w), "Enter:\r\nOk,1,Off,\r\nPick,2,Blue\tRed\tBlue,");

    // Export writes the item right-clicked, as one line.
    const QString out = QDir(folder).filePath("item.txt");
    dialogs.answerFile(out, 1);
    ASSERT_TRUE(pickInMenu(*w, 1, "Export"));
    EXPECT_EQ(dialogs.lastFileRequest().title, "Export User Input:");
    EXPECT_EQ(dialogs.lastFileRequest().fileName, "User Input");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Pick,2,Blue\tRed\tBlue,\r\n"));
    f.close();

    // Import reads the first line of a file and puts it below the item.
    dialogs.answerFile(out, 1);
    ASSERT_TRUE(pickInMenu(*w, 0, "Import"));
    EXPECT_EQ(dialogs.lastFileRequest().title, "Import User Input:");
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Text (*.txt)|*.txt");
    EXPECT_EQ(column(g, 1), QStringList({"Ok", "Pick", "Pick"}));
    EXPECT_EQ(column(g, 3), QStringList({"Off", "Blue", "Blue"}));

    // A file that cannot be written gets an error and nothing is written;
    // a file that cannot be read inserts nothing.
    dialogs.clear();
    dialogs.answerFile(QDir(folder).filePath("no/such/item.txt"), 1);
    ASSERT_TRUE(pickInMenu(*w, 0, "Export"));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox")[0].title, "Export User Input");
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("no/such/item.txt")));
    dialogs.answerFile(QDir(folder).filePath("missing.txt"), 1);
    ASSERT_TRUE(pickInMenu(*w, 0, "Import"));
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 2u);
    EXPECT_EQ(dialogs.prompts("msgbox")[1].title, "Import File Error");
    EXPECT_EQ(g->rowCount(), 3);

    // With no item left, Delete and Export are greyed and Add puts the
    // first item in.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pickInMenu(*w, 0, "Delete"));
    EXPECT_EQ(parameter(*w), "Enter:");
    EXPECT_FALSE(pickInMenu(*w, -1, "Delete"));
    EXPECT_FALSE(pickInMenu(*w, -1, "Export"));
    ASSERT_TRUE(pickInMenu(*w, -1, "Add"));
    EXPECT_EQ(parameter(*w), "Enter:\r\nPrompt...,0,VALUE,");
}

} // namespace
