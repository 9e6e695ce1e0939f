// The grid keyboard on a plain table between two fields: arrows move,
// typing or F2 edits, Enter commits and moves down, Escape reverts, Tab and
// Shift+Tab leave the grid whether an edit is open or not.
#include "GridKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {
struct Window {
    QWidget w;
    QLineEdit* before = nullptr;
    QTableWidget* grid = nullptr;
    QLineEdit* after = nullptr;
    Window()
    {
        auto* l = new QVBoxLayout(&w);
        before = new QLineEdit(&w);
        grid = new QTableWidget(3, 2, &w);
        after = new QLineEdit(&w);
        l->addWidget(before);
        l->addWidget(grid);
        l->addWidget(after);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                grid->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1%2").arg(r).arg(c)));
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        grid->setFocus();
        grid->setCurrentCell(0, 0);
    }
    QString cell(int r, int c) const { return grid->item(r, c)->text(); }
    // The open item editor, or nullptr.
    QLineEdit* editor() const
    {
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return e && grid->viewport()->isAncestorOf(e) ? e : nullptr;
    }
};

// Typed as a user types: the first key at `at`, each further one where the
// focus then is.
void keys(QWidget* at, const QString& text)
{
    for (QChar ch : text) {
        QTest::keyClick(at, ch.toLatin1());
        if (QApplication::focusWidget())
            at = QApplication::focusWidget();
    }
}
} // namespace

TEST(GridKeys, EditsCommitsRevertsAndMovesLikeADesktopGrid)
{
    struct Case {
        const char* name;
        std::function<void(Window&)> keys;
        int row, col;           // the current cell afterwards
        const char* cell00;     // what cell (0,0) holds afterwards
        bool editing;           // an editor still open
    };
    const Case cases[] = {
        {"arrows move between cells",
         [](Window& w) {
             QTest::keyClick(w.grid, Qt::Key_Down);
             QTest::keyClick(w.grid, Qt::Key_Right);
         },
         1, 1, "00", false},
        {"typing replaces the text, Enter commits and moves down",
         [](Window& w) {
             keys(w.grid, "7");
             ASSERT_TRUE(w.editor());
             keys(w.editor(), "5");
             QTest::keyClick(w.editor(), Qt::Key_Return);
         },
         1, 0, "75", false},
        {"F2 keeps the text",
         [](Window& w) {
             QTest::keyClick(w.grid, Qt::Key_F2);
             ASSERT_TRUE(w.editor());
             QTest::keyClick(w.editor(), Qt::Key_End);
             keys(w.editor(), "9");
             QTest::keyClick(w.editor(), Qt::Key_Enter);
         },
         1, 0, "009", false},
        {"Escape reverts",
         [](Window& w) {
             keys(w.grid, "x");
             ASSERT_TRUE(w.editor());
             QTest::keyClick(w.editor(), Qt::Key_Escape);
         },
         0, 0, "00", false},
        {"an open edit stays open while typing",
         [](Window& w) { keys(w.grid, "12"); }, 0, 0, "00", true},
    };
    for (const Case& c : cases) {
        Window w;
        GridKeys::install(w.grid);
        c.keys(w);
        EXPECT_EQ(w.grid->currentRow(), c.row) << c.name;
        EXPECT_EQ(w.grid->currentColumn(), c.col) << c.name;
        EXPECT_EQ(w.cell(0, 0), QString::fromLatin1(c.cell00)) << c.name;
        EXPECT_EQ(w.editor() != nullptr, c.editing) << c.name;
        if (!c.editing) {
            EXPECT_EQ(QApplication::focusWidget(), w.grid) << c.name;
        }
    }
}

TEST(GridKeys, TabAndShiftTabLeaveTheGridAndCommitAnOpenEdit)
{
    struct Case {
        const char* name;
        bool editOpen;
        bool forward;
        const char* cell00;
    };
    const Case cases[] = {
        {"Tab from the grid", false, true, "00"},
        {"Shift+Tab from the grid", false, false, "00"},
        {"Tab from an open edit", true, true, "4"},
        {"Shift+Tab from an open edit", true, false, "4"},
    };
    for (const Case& c : cases) {
        Window w;
        GridKeys::install(w.grid);
        QWidget* at = w.grid;
        if (c.editOpen) {
            keys(w.grid, "4");
            ASSERT_TRUE(w.editor()) << c.name;
            at = w.editor();
        }
        if (c.forward)
            QTest::keyClick(at, Qt::Key_Tab);
        else
            QTest::keyClick(at, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.forward ? w.after : w.before) << c.name;
        EXPECT_EQ(w.cell(0, 0), QString::fromLatin1(c.cell00)) << c.name;
        EXPECT_EQ(w.editor(), nullptr) << c.name;
        // And back into the grid, on the cell it left.
        QTest::keyClick(QApplication::focusWidget(), c.forward ? Qt::Key_Backtab : Qt::Key_Tab,
                        c.forward ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), w.grid) << c.name;
        EXPECT_EQ(w.grid->currentRow(), 0) << c.name;
    }
}

TEST(GridKeys, AGridWithItsOwnEditorIsToldHowEditsStartAndEnd)
{
    Window w;
    QStringList log;
    auto* own = new QLineEdit(w.grid->viewport());
    own->hide();
    GridKeys::Editor editor;
    editor.begin = [&](const QModelIndex& at, const QString& first) {
        log << QStringLiteral("begin %1,%2 '%3'").arg(at.row()).arg(at.column()).arg(first);
        if (at.column() == 1)
            return false;  // a cell that does not edit
        own->setText(first.isEmpty() ? w.cell(at.row(), at.column()) : first);
        own->show();
        own->setFocus();
        return true;
    };
    editor.commit = [&](bool enter) {
        log << QStringLiteral("commit %1 '%2'").arg(enter ? "enter" : "leave", own->text());
        own->hide();
        w.grid->setFocus();
        return true;
    };
    editor.cancel = [&] {
        log << QStringLiteral("cancel");
        own->hide();
        w.grid->setFocus();
    };
    editor.open = [&]() -> QWidget* { return own->isVisible() ? own : nullptr; };
    GridKeys::install(w.grid, editor);
    // The view's own editors never open.
    EXPECT_EQ(w.grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    keys(w.grid, "3");
    QTest::keyClick(own, Qt::Key_Return);
    QTest::keyClick(w.grid, Qt::Key_F2);
    QTest::keyClick(own, Qt::Key_Escape);
    keys(w.grid, "8");
    QTest::keyClick(own, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.after);
    w.grid->setFocus();
    w.grid->setCurrentCell(0, 1);
    keys(w.grid, "5");
    EXPECT_EQ(log, QStringList({"begin 0,0 '3'", "commit enter '3'", "begin 1,0 ''", "cancel", "begin 1,0 '8'",
                                "commit leave '8'", "begin 0,1 '5'"}));
    EXPECT_EQ(w.grid->currentRow(), 0);
    EXPECT_EQ(w.grid->currentColumn(), 1);
}

// A grid whose rows open something: Enter opens the current row as a double
// click does, and still commits an edit that is open.
TEST(GridKeys, EnterOpensTheCurrentRowOfAGridWhoseRowsOpen)
{
    Window w;
    QList<int> opened;
    GridKeys::install(w.grid)->setOpenCell([&](const QModelIndex& cell) { opened << cell.row(); });
    QTest::keyClick(w.grid, Qt::Key_Down);
    QTest::keyClick(w.grid, Qt::Key_Return);
    QTest::keyClick(w.grid, Qt::Key_Down);
    QTest::keyClick(w.grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened, (QList<int>{1, 2}));
    keys(w.grid, "4");
    ASSERT_TRUE(w.editor());
    QTest::keyClick(w.editor(), Qt::Key_Return);
    EXPECT_EQ(opened, (QList<int>{1, 2}));
    EXPECT_EQ(w.cell(2, 0), QStringLiteral("4"));
}

// Space ticks and clears a check box, no edit opened: a checkable item's
// through the model, a box the grid draws itself through its toggle. A cell
// without a box takes Space as typed text, as before.
TEST(GridKeys, SpaceTogglesTheCheckBoxOfTheCurrentCell)
{
    Window w;
    w.grid->item(1, 0)->setCheckState(Qt::Unchecked);
    QTest::keyClick(w.grid, Qt::Key_Down);
    QTest::keyClick(w.grid, Qt::Key_Space);
    EXPECT_EQ(w.grid->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_FALSE(w.editor());
    QTest::keyClick(w.grid, Qt::Key_Space);
    EXPECT_EQ(w.grid->item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.cell(1, 0), QStringLiteral("10"));
    // Cell (1,1) has no box and none appears: Space starts an edit.
    QTest::keyClick(w.grid, Qt::Key_Right);
    QTest::keyClick(w.grid, Qt::Key_Space);
    EXPECT_FALSE(w.grid->item(1, 1)->data(Qt::CheckStateRole).isValid());
    ASSERT_TRUE(w.editor());
    QTest::keyClick(w.editor(), Qt::Key_Escape);

    // A grid drawing its own boxes in column 0.
    QList<int> toggled;
    GridKeys::install(w.grid)->setToggleCell([&](const QModelIndex& cell) {
        if (cell.column() != 0)
            return false;
        toggled << cell.row();
        return true;
    });
    w.grid->setCurrentCell(2, 0);
    QTest::keyClick(w.grid, Qt::Key_Space);
    EXPECT_EQ(toggled, QList<int>{2});
    EXPECT_FALSE(w.editor());
    EXPECT_EQ(w.cell(2, 0), QStringLiteral("20"));
    // Its column 1 has no box: Space goes on to the edit.
    QTest::keyClick(w.grid, Qt::Key_Right);
    QTest::keyClick(w.grid, Qt::Key_Space);
    EXPECT_EQ(toggled, QList<int>{2});
    EXPECT_TRUE(w.editor());
}

// In the main window's area, Tab from a window's last grid goes round to
// that window's first control, never into another child window.
TEST(GridKeys, TabStaysInTheChildWindowOfTheMainArea)
{
    QMdiArea area;
    QTableWidget* grids[2] = {};
    QLineEdit* firsts[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* child = new QWidget;
        auto* l = new QVBoxLayout(child);
        firsts[i] = new QLineEdit(child);
        grids[i] = new QTableWidget(2, 2, child);
        l->addWidget(firsts[i]);
        l->addWidget(grids[i]);
        GridKeys::install(grids[i]);
        area.addSubWindow(child)->show();
    }
    area.resize(600, 500);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    for (int i = 0; i < 2; ++i) {
        area.setActiveSubWindow(area.subWindowList()[i]);
        grids[i]->setFocus();
        QTest::keyClick(grids[i], Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), firsts[i]) << "child " << i;
        QTest::keyClick(firsts[i], Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), grids[i]) << "child " << i;
    }
}
