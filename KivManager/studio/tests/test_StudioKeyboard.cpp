// The Studio's live panel from the keyboard and its EXECUTE menu, against
// the KIV-74 demo: values typed into the program grid are staged exactly as
// mouse edits are and reach the controller with EXECUTE; the EXECUTE menu
// asks for the Immediate password once, from either menu, and its ticks
// follow the mode.
#include "ScriptedDialogService.h"
#include "StudioTestSupport.h"
#include "ToggleButton.h"
#include "clsKiv.h"
#include "frmViewEdit.h"
#include "SetupMap.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <functional>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {
class StudioKeyboard : public StudioTest {
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        s = open();
        ASSERT_TRUE(s);
        s->show();
        s->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(s));
        s->cmdConnect_Click();
        ASSERT_TRUE(s->engine().connected());
        s->engine().SetOutput(false);
        // Phases A and C linked in the Volts column, B not.
        for (int r = 1; r <= 3; ++r)
            if (s->mFrmKiv->CheckBoxState(3, r, 1) != (r == 2 ? 1 : 2))
                s->mFrmKiv->TableLinkClick(3, r, 1);
        QObject::connect(s->mFrmKiv->lenderKiv(), &clsKiv::SentString, &recording,
                         [this](const QString& t) { sent << t; });
    }
    QString held(const QString& field)
    {
        clsKiv* kiv = s->mFrmKiv->lenderKiv();
        kiv->Wr(QStringLiteral(":PROG:NAME 0;:PROG:DEF?"));
        const QString v = PageListValue(kiv->Rd(), field);
        sent.clear();
        return v;
    }
    QString cell(int row, int col) const { return s->tblProgram->item(row, col)->text(); }
    QWidget* focus() const { return QApplication::focusWidget(); }
    // The grid takes the focus and its current cell moves to (row, col) with
    // the arrow keys, from the first value cell it starts on.
    void arrowTo(int row, int col)
    {
        s->tblProgram->setFocus();
        QTest::keyClick(s->tblProgram, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(s->tblProgram, Qt::Key_Up);
            QTest::keyClick(s->tblProgram, Qt::Key_Left);
        }
        for (int r = 1; r < row; ++r)
            QTest::keyClick(s->tblProgram, Qt::Key_Down);
        for (int c = 1; c < col; ++c)
            QTest::keyClick(s->tblProgram, Qt::Key_Right);
    }
    // Typed as a user types: the first key at `at`, each further one where
    // the focus then is.
    void typeKeys(QWidget* at, const QString& text)
    {
        for (QChar ch : text) {
            QTest::keyClick(at, ch.toLatin1());
            if (focus())
                at = focus();
        }
    }
    QAction* item(QMenu* menu, int id) const
    {
        for (QAction* a : menu->actions())
            if (a->data().toInt() == id)
                return a;
        return nullptr;
    }
    // Opens a menu as the user does and chooses its item `id` with the
    // arrow keys and Enter.
    void choose(QMenu* menu, int id)
    {
        menu->popup(s->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* wanted = item(menu, id);
        ASSERT_TRUE(wanted);
        for (int i = 0; i < 8 && menu->activeAction() != wanted; ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), wanted);
        QTest::keyClick(menu, Qt::Key_Return);
    }
    void clickExecute()
    {
        QWidget* button = s->tlbMain->widgetForAction(s->tlbButton(QStringLiteral("EXECUTE")));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }

    QPointer<frmKivStudio> s;
    QStringList sent;
    QObject recording;
};
} // namespace

TEST_F(StudioKeyboard, KeysEditTheGridLikeTheMouseAndExecuteSendsWhatWasStaged)
{
    struct Case {
        const char* name;
        int row, col;
        std::function<void()> keys;
        // What the cells show afterwards and which flags wait.
        std::vector<std::tuple<int, int, const char*>> cells;
        std::vector<int> pending;
        std::function<bool()> focusAfter;
    };
    const QString a = cell(1, 1), b = cell(2, 1), c = cell(3, 1);
    auto inGrid = [&] { return focus() == s->tblProgram; };
    const Case cases[] = {
        {"typing replaces the value, linked phases follow, Enter commits", 1, 1,
         [&] {
             typeKeys(s->tblProgram, "130");
             EXPECT_TRUE(s->txtCellEdit->isVisible());
             // Every key shows in the linked phase at once.
             EXPECT_EQ(cell(3, 1), QStringLiteral("130"));
             QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
         },
         {{1, 1, "130.000000"}, {3, 1, "130.000000"}},
         {StudioStaging::Volt1, StudioStaging::Volt1 + 2},
         [&] { return inGrid() && s->tblProgram->currentRow() == 2; }},
        {"F2 opens the cell's text, typing replaces it, Enter commits", 2, 3,
         [&] {
             QTest::keyClick(s->tblProgram, Qt::Key_F2);
             EXPECT_EQ(s->txtCellEdit->text(), cell(2, 3));
             typeKeys(s->txtCellEdit, "45");
             QTest::keyClick(s->txtCellEdit, Qt::Key_Enter);
         },
         {{2, 3, "45"}}, {StudioStaging::Phas1 + 1}, inGrid},
        {"Escape reverts the cell and its linked phase", 1, 1,
         [&] {
             typeKeys(s->tblProgram, "99");
             QTest::keyClick(s->txtCellEdit, Qt::Key_Escape);
         },
         {}, {}, inGrid},
        {"Tab commits and leaves the grid", 2, 1,
         [&] {
             typeKeys(s->tblProgram, "110");
             QTest::keyClick(s->txtCellEdit, Qt::Key_Tab);
         },
         {{2, 1, "110.000000"}}, {StudioStaging::Volt1 + 1},
         [&] { return focus() == s->cboWave[0]; }},
        {"Shift+Tab commits and leaves the grid backwards", 1, 1,
         [&] {
             typeKeys(s->tblProgram, "125");
             QTest::keyClick(s->txtCellEdit, Qt::Key_Backtab, Qt::ShiftModifier);
         },
         {{1, 1, "125.000000"}, {3, 1, "125.000000"}}, {StudioStaging::Volt1, StudioStaging::Volt1 + 2},
         [&] { return focus() && focus() != s->tblProgram && !s->tblProgram->isAncestorOf(focus()); }},
        {"Tab without an edit leaves the grid and stages nothing", 1, 3,
         [&] { QTest::keyClick(s->tblProgram, Qt::Key_Tab); }, {}, {},
         [&] { return focus() == s->cboWave[0]; }},
    };
    ScriptedDialogService dialogs;
    for (const Case& k : cases) {
        s->RefreshControls(0);
        ASSERT_EQ(cell(1, 1), a);
        arrowTo(k.row, k.col);
        ASSERT_EQ(s->tblProgram->currentRow(), k.row) << k.name;
        ASSERT_EQ(s->tblProgram->currentColumn(), k.col) << k.name;
        sent.clear();
        k.keys();
        EXPECT_FALSE(s->txtCellEdit->isVisible()) << k.name;
        for (const auto& [r, col, text] : k.cells)
            EXPECT_EQ(cell(r, col), QString::fromLatin1(text)) << k.name << " " << r << "," << col;
        for (int i = 0; i < StudioStaging::Count; ++i) {
            const bool wanted = std::find(k.pending.begin(), k.pending.end(), i) != k.pending.end();
            EXPECT_EQ(s->mStaging.pending(i), wanted) << k.name << " flag " << i;
        }
        if (k.cells.empty()) {
            EXPECT_EQ(cell(1, 1), a) << k.name;
            EXPECT_EQ(cell(2, 1), b) << k.name;
            EXPECT_EQ(cell(3, 1), c) << k.name;
        }
        EXPECT_TRUE(k.focusAfter()) << k.name << ": " << (focus() ? qPrintable(focus()->objectName()) : "none");
        // Safe mode: nothing went to the controller.
        EXPECT_TRUE(sent.isEmpty()) << k.name << ": " << qPrintable(sent.join(" | "));
    }
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());

    // What the keys staged, EXECUTE sends; the linked phase goes with it.
    s->RefreshControls(0);
    arrowTo(1, 1);
    typeKeys(s->tblProgram, "131");
    QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    QTest::keyClick(s->tblProgram, Qt::Key_Right);
    QTest::keyClick(s->tblProgram, Qt::Key_Right);
    typeKeys(s->tblProgram, "200");
    QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    clickExecute();
    EXPECT_DOUBLE_EQ(held("VOLT1").toDouble(), 131);
    EXPECT_DOUBLE_EQ(held("VOLT3").toDouble(), 131);
    EXPECT_EQ(held("VOLT2"), b);
    EXPECT_DOUBLE_EQ(held("PHAS2").toDouble(), 200);
    EXPECT_FALSE(s->mStaging.any());
    EXPECT_TRUE(s->mErrSource.isEmpty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
}

// EXECUTE from the keyboard alone: a value typed into the grid, Tab on
// round the window to the tool bar, which takes every button's stop in
// order, and Space on Execute writes the value to the controller.
TEST_F(StudioKeyboard, TabReachesEveryToolButtonAndSpaceOnExecuteWritesTheStagedValue)
{
    ScriptedDialogService dialogs;
    arrowTo(2, 1);
    typeKeys(s->tblProgram, "117");
    QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    ASSERT_TRUE(s->mStaging.pending(StudioStaging::Volt1 + 1));
    QWidget* execute = s->tlbMain->widgetForAction(s->tlbButton(QStringLiteral("EXECUTE")));
    ASSERT_TRUE(execute);
    // The buttons met on the way, by key, in the order Tab met them.
    QStringList met;
    for (int i = 0; i < 200 && focus() != execute; ++i) {
        ASSERT_TRUE(focus());
        QTest::keyClick(focus(), Qt::Key_Tab);
        for (QAction* a : s->tlbMain->actions())
            if (s->tlbMain->widgetForAction(a) == focus() && !met.contains(a->objectName()))
                met << a->objectName();
    }
    ASSERT_EQ(focus(), execute) << "met: " << qPrintable(met.join(' '));
    EXPECT_EQ(met, (QStringList{"CONTROL", "METER", "WAVE_EDIT", "OUTPUT_SEQ", "TEST_MANAGER", "CSC", "LOCK",
                                "EXECUTE"}));
    EXPECT_TRUE(sent.isEmpty()) << qPrintable(sent.join(" | "));
    QTest::keyClick(execute, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->mStaging.any(); }, 10000));
    EXPECT_DOUBLE_EQ(held("VOLT2").toDouble(), 117);
    EXPECT_TRUE(s->mErrSource.isEmpty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");

    // The key keeps the focus: Tab goes on to Output, and Space there
    // switches the output on.
    EXPECT_EQ(focus(), execute) << (focus() ? qPrintable(focus()->objectName()) : "none");
    QWidget* output = s->tlbMain->widgetForAction(s->tlbButton(QStringLiteral("OUTPUT")));
    ASSERT_TRUE(output);
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_EQ(focus(), output) << (focus() ? qPrintable(focus()->metaObject()->className()) : "none");
    sent.clear();
    QTest::keyClick(output, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->engine().frontPanel().output(); }, 10000));
    clsKiv* kiv = s->mFrmKiv->lenderKiv();
    kiv->Wr(QStringLiteral(":OUTP?"));
    EXPECT_EQ(kiv->Rd().trimmed(), QStringLiteral("1"));
    EXPECT_TRUE(s->tlbButton(QStringLiteral("OUTPUT"))->isChecked());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
}

// Each phase's volts go to that phase: with phase C unlinked by a click on
// its link mark, three different volts typed into A, B and C reach VOLT1,
// VOLT2 and VOLT3 with EXECUTE, and the grid shows each where it was typed.
TEST_F(StudioKeyboard, EachPhasesVoltsReachThatPhaseWithExecute)
{
    ScriptedDialogService dialogs;
    QTableWidget* grid = s->tblProgram;
    // The link mark holds the first pixels of the cell.
    const QPoint mark(grid->columnViewportPosition(1) + 4, grid->rowViewportPosition(3) + grid->rowHeight(3) / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, mark);
    ASSERT_EQ(grid->item(3, 1)->toolTip(), QStringLiteral("Not linked"));
    const char* volts[] = {"111", "122", "133"};
    for (int r = 1; r <= 3; ++r) {
        arrowTo(r, 1);
        typeKeys(grid, QString::fromLatin1(volts[r - 1]));
        QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    }
    ASSERT_EQ(cell(1, 1).toDouble(), 111);
    ASSERT_EQ(cell(3, 1).toDouble(), 133);
    clickExecute();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
    for (int r = 1; r <= 3; ++r) {
        const double wanted = QString::fromLatin1(volts[r - 1]).toDouble();
        EXPECT_DOUBLE_EQ(held(QStringLiteral("VOLT%1").arg(r)).toDouble(), wanted) << "phase " << r;
        EXPECT_DOUBLE_EQ(cell(r, 1).toDouble(), wanted) << "phase " << r;
    }
    EXPECT_FALSE(s->mStaging.any());
}

TEST_F(StudioKeyboard, ATypedLetterIsRefusedWithTheMessageAndNothingWaits)
{
    ScriptedDialogService dialogs;
    const QString a = cell(1, 1);
    arrowTo(1, 1);
    typeKeys(s->tblProgram, "abc");
    QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    const auto boxes = dialogs.prompts("msgbox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Data Entry Error"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("\"abc\" is not a numeric value."));
    EXPECT_EQ(cell(1, 1), a);
    EXPECT_EQ(cell(3, 1), s->tblProgram->item(3, 1)->data(Qt::UserRole).toString());
    EXPECT_FALSE(s->mStaging.any());
}

TEST_F(StudioKeyboard, ImmediateAsksForThePasswordOnceFromEitherMenuAndTheTickFollowsTheMode)
{
    ScriptedDialogService dialogs;
    auto ticks = [&](QMenu* m) {
        return QStringLiteral("%1%2").arg(item(m, 24608)->isChecked() ? "S" : "-", item(m, 24609)->isChecked() ? "I" : "-");
    };
    // The main window's Execute menu shows the same items once it has opened.
    s->mBarExecute->popup(QPoint(0, 0));
    s->mBarExecute->hide();
    struct Case {
        const char* name;
        QMenu* menu;
        std::optional<QString> answer;
        StudioStaging::State mode;
        const char* ticks;
    };
    const Case cases[] = {
        {"a wrong password from the toolbar's menu", s->ExecuteMenu, QStringLiteral("quiver"), StudioStaging::Safe, "S-"},
        {"a wrong password from the menu bar", s->mBarExecute, QStringLiteral("QUIVER "), StudioStaging::Safe, "S-"},
        {"the box cancelled", s->mBarExecute, std::nullopt, StudioStaging::Safe, "S-"},
        {"the password from the menu bar", s->mBarExecute, QStringLiteral("QUIVER"), StudioStaging::Immediate, "-I"},
    };
    for (const Case& c : cases) {
        const size_t before = dialogs.prompts("input").size();
        dialogs.answerInput(c.answer);
        choose(c.menu, 24609);
        EXPECT_EQ(dialogs.prompts("input").size(), before + 1) << c.name;
        EXPECT_EQ(s->mStaging.executionState(), c.mode) << c.name;
        EXPECT_EQ(ticks(s->ExecuteMenu), QString::fromLatin1(c.ticks)) << c.name;
        EXPECT_EQ(ticks(s->mBarExecute), QString::fromLatin1(c.ticks)) << c.name;
    }
    EXPECT_EQ(dialogs.prompts("input")[0].title, QStringLiteral("Enter Password"));
    // "Safe" from the toolbar's menu: one tick again, no question.
    choose(s->ExecuteMenu, 24608);
    EXPECT_EQ(s->mStaging.executionState(), StudioStaging::Safe);
    EXPECT_EQ(ticks(s->ExecuteMenu), QStringLiteral("S-"));
    EXPECT_EQ(dialogs.prompts("input").size(), 4u);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

// A value typed in Safe mode makes its column's heading flash between the
// highlight and the normal colour until it is typed back to the
// controller's value or sent with EXECUTE; then the heading stays normal.
TEST_F(StudioKeyboard, AStagedValueFlashesItsHeadingUntilTypedBackOrExecuted)
{
    ScriptedDialogService dialogs;
    QTableWidgetItem* heading = s->tblProgram->item(0, 3);  // the phase angle column
    ASSERT_TRUE(heading);
    const QColor normal = s->palette().color(QPalette::ButtonText);
    // Both colours show within a few seconds, whatever the machine's load.
    auto flashes = [&] {
        const bool lit = QTest::qWaitFor([&] { return heading->foreground().color() != normal; }, 5000);
        const bool dark = lit && QTest::qWaitFor([&] { return heading->foreground().color() == normal; }, 5000);
        return lit && dark;
    };
    // Comes back to normal and stays so over several turns of the refresh.
    auto staysNormal = [&] {
        if (!QTest::qWaitFor([&] { return heading->foreground().color() == normal; }, 5000))
            return false;
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(250);
            if (heading->foreground().color() != normal)
                return false;
        }
        return true;
    };
    ASSERT_TRUE(staysNormal()) << "nothing staged after the connect";

    const QString held = cell(2, 3);
    arrowTo(2, 3);
    QTest::keyClick(s->tblProgram, Qt::Key_F2);
    const QString other = held == QStringLiteral("45") ? QStringLiteral("46") : QStringLiteral("45");
    typeKeys(s->txtCellEdit, other);
    QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    ASSERT_EQ(cell(2, 3), other);
    EXPECT_TRUE(flashes()) << "a staged phase angle flashes its heading";

    // Typed back to what the controller holds: nothing waits, no flash.
    arrowTo(2, 3);
    QTest::keyClick(s->tblProgram, Qt::Key_F2);
    s->txtCellEdit->selectAll();
    typeKeys(s->txtCellEdit, held);
    QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    ASSERT_EQ(cell(2, 3), held);
    EXPECT_TRUE(staysNormal()) << "typed back";

    // Staged again and sent: the controller holds it and the heading rests.
    arrowTo(2, 3);
    QTest::keyClick(s->tblProgram, Qt::Key_F2);
    s->txtCellEdit->selectAll();
    typeKeys(s->txtCellEdit, other);
    QTest::keyClick(s->txtCellEdit, Qt::Key_Return);
    EXPECT_TRUE(flashes());
    clickExecute();
    EXPECT_TRUE(staysNormal()) << "after EXECUTE";
    EXPECT_EQ(cell(2, 3), other);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);
}
