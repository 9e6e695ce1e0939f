// Ctrl+PageDown and Ctrl+PageUp turn the session window's pages from inside
// its grids, as from any other control, also with a cell's editor open: the
// edit is committed as when the grid is left (an unchanged text writes
// nothing) and the keyboard goes to the tab strip. Driven by keys on the
// window connected to the built-in simulator on the KIV-7 demo.
#include "SessionTestSupport.h"

#include "KeyedStatusBar.h"
#include "PageKeys.h"
#include "ScriptedDialogService.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <functional>

namespace {

class GridPageTurns : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SessionParts::setReaderFactory(nullptr);  // the real reader and its link
        PageKeys::installEverywhere();             // as the main window does
    }
    // The window connected to the simulator on the KIV-7 demo, shown and
    // active; nullptr when it is not.
    frmViewEdit* activeKiv7()
    {
        frmViewEdit* w = openSimulated("KIV-7");
        if (!w)
            return nullptr;
        w->activateWindow();
        return QTest::qWaitForWindowActive(w) ? w : nullptr;
    }
    ScriptedDialogService dialogs;
};

// The first cell of a calibration grid that opens the editor: editable and
// not gray.
QModelIndex editableCell(QTableView* view)
{
    auto* t = qobject_cast<QTableWidget*>(view);
    for (int r = 0; t && r < t->rowCount(); ++r)
        for (int c = 1; c < t->columnCount(); ++c)
            if (const QTableWidgetItem* i = t->item(r, c);
                i && (i->flags() & Qt::ItemIsEditable) && i->foreground().color() != QColor(128, 128, 128))
                return t->model()->index(r, c);
    return {};
}

void press(Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
}

} // namespace

TEST_F(GridPageTurns, CtrlPageKeysTurnThePagesFromTheGridsAndTheirEditor)
{
    frmViewEdit* w = activeKiv7();
    ASSERT_NE(w, nullptr);
    QTabBar* strip = w->tabGroup();
    const QStringList keys = w->tabKeys();
    ASSERT_TRUE(keys.contains("kFactors") && keys.contains("ProgZo Cal")) << keys.join(",").toStdString();
    QLineEdit* editor = w->txtCellEdit();

    enum Start { InTheGrid, EditorUnchanged, EditorTyped };
    const struct Case {
        const char* page;
        int grid;
        Start start;
    } cases[] = {
        {"kFactors", 0, InTheGrid},         {"ProgZo Cal", 1, InTheGrid},   {"ProgZo Cal", 2, InTheGrid},
        {"kFactors", 0, EditorUnchanged},   {"ProgZo Cal", 1, EditorUnchanged},
        {"ProgZo Cal", 1, EditorTyped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " grid " + std::to_string(c.grid) + " start " + std::to_string(c.start));
        clickTab(w, c.page);
        ASSERT_EQ(w->selectedTabKey(), c.page);
        QTableView* grid = w->table(c.grid);
        ASSERT_TRUE(grid->isVisible());
        const QModelIndex cell = editableCell(grid);
        ASSERT_TRUE(cell.isValid());
        // A click on the cell opens its editor; Escape leaves the keyboard in the grid.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        ASSERT_TRUE(editor->isVisible());
        if (c.start == InTheGrid) {
            QTest::keyClick(editor, Qt::Key_Escape);
            ASSERT_EQ(QApplication::focusWidget(), grid);
        }
        const QString shown = cell.data().toString();
        QString typed;
        if (c.start == EditorTyped) {
            // The same value written otherwise: a changed text the controller takes.
            typed = QString::number(shown.toDouble());
            ASSERT_NE(typed, shown);
            QTest::keyClicks(editor, typed);
        }
        ASSERT_EQ(QApplication::focusWidget(), c.start == InTheGrid ? static_cast<QWidget*>(grid) : editor);

        QSignalSpy sent(w->frmRead(), &SessionReader::SentString);
        const int page = strip->currentIndex();
        press(Qt::Key_PageDown);
        EXPECT_EQ(strip->currentIndex(), (page + 1) % strip->count());
        EXPECT_EQ(w->selectedTabKey(), keys[(page + 1) % keys.size()]);
        EXPECT_FALSE(grid->isVisible());
        EXPECT_FALSE(editor->isVisible()) << "the editor left over another page";
        EXPECT_EQ(QApplication::focusWidget(), strip);
        press(Qt::Key_PageUp);
        EXPECT_EQ(w->selectedTabKey(), c.page);
        EXPECT_TRUE(grid->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), strip);

        // Only a typed edit writes, once, as leaving the grid writes it; the
        // grid shows what the controller and the file took. The pages shown
        // read (a program's name picks what its query reads).
        QStringList writes;
        for (const QList<QVariant>& args : sent)
            for (const QString& part : args.at(0).toString().split(QLatin1Char(';')))
                if (!part.trimmed().endsWith(QLatin1Char('?')) && !part.startsWith(QLatin1String(":PROG:NAME ")))
                    writes << part;
        if (c.start == EditorTyped) {
            ASSERT_EQ(writes.size(), 1) << writes.join(" | ").toStdString();
            EXPECT_TRUE(writes[0].startsWith(":SOUR:IMPED:CAL ")) << writes[0].toStdString();
            EXPECT_EQ(grid->model()->index(cell.row(), cell.column()).data().toString().toDouble(), typed.toDouble());
        } else {
            EXPECT_TRUE(writes.isEmpty()) << writes.join(" | ").toStdString();
            EXPECT_EQ(grid->model()->index(cell.row(), cell.column()).data().toString(), shown);
        }
        EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << dialogs.prompts("msgbox").back().text.toStdString();
    }
}

// Tab and Shift+Tab still leave a grid for the controls before and after it.
TEST_F(GridPageTurns, TabAndShiftTabStillLeaveTheGrids)
{
    frmViewEdit* w = activeKiv7();
    ASSERT_NE(w, nullptr);
    for (const auto& [page, index] : {std::pair{"kFactors", 0}, std::pair{"ProgZo Cal", 1}}) {
        SCOPED_TRACE(page);
        clickTab(w, page);
        QTableView* grid = w->table(index);
        for (const bool forward : {true, false}) {
            grid->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), grid);
            QTest::keyClick(grid, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            EXPECT_NE(QApplication::focusWidget(), grid) << forward;
            EXPECT_TRUE(QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget())) << forward;
        }
    }
}

// Every page round and back from the strip: the keyboard stays on the strip
// also where the page shown reads from the controller (the window's
// controls are off while it reads).
TEST_F(GridPageTurns, CtrlPageKeysWalkEveryPageRoundAndBack)
{
    frmViewEdit* w = activeKiv7();
    ASSERT_NE(w, nullptr);
    QTabBar* strip = w->tabGroup();
    clickTab(w, "Info");
    strip->setFocus();
    const int n = strip->count();
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp})
        for (int i = 1; i <= n; ++i) {
            const int from = strip->currentIndex();
            press(key);
            EXPECT_EQ(strip->currentIndex(), (from + (key == Qt::Key_PageDown ? 1 : n - 1)) % n)
                << w->tabKeys()[from].toStdString();
            EXPECT_EQ(QApplication::focusWidget(), strip) << "on " << w->selectedTabKey().toStdString();
        }
}

// The front-panel keys and the status bar's panels below the pages turn
// them too: Shift+Tab from the strip reaches them, and Ctrl+PageDown and
// Ctrl+PageUp from there turn the strip, round the ends, without pressing
// anything; the keyboard stays in the window.
TEST_F(GridPageTurns, CtrlPageKeysTurnThePagesFromTheControlsBelowThem)
{
    frmViewEdit* w = activeKiv7();
    ASSERT_NE(w, nullptr);
    QTabBar* strip = w->tabGroup();
    const int n = strip->count();
    const struct Target {
        const char* name;
        std::function<bool(const QWidget*)> is;
    } targets[] = {
        {"a front-panel key", [](const QWidget* f) { return f->objectName().startsWith(QLatin1String("frontPanelKey")); }},
        {"a status panel", [](const QWidget* f) { return qobject_cast<const StatusPanel*>(f) != nullptr; }},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        clickTab(w, "Info");
        strip->setFocus();
        const auto there = [&] { return QApplication::focusWidget() && t.is(QApplication::focusWidget()); };
        for (int i = 0; i < 60 && !there(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(there()) << "Shift+Tab never reached it";
        QWidget* from = QApplication::focusWidget();
        QSignalSpy sent(w->frmRead(), &SessionReader::SentString);
        for (const Qt::Key k : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp}) {
            const int page = strip->currentIndex();
            press(k);
            EXPECT_EQ(strip->currentIndex(), (page + (k == Qt::Key_PageDown ? 1 : n - 1)) % n)
                << "from " << w->tabKeys()[page].toStdString() << " on " << from->objectName().toStdString();
            const QWidget* now = QApplication::focusWidget();
            EXPECT_TRUE(now == from || now == strip) << (now ? now->objectName().toStdString() : std::string("none"));
        }
        // The pages shown only read; nothing was pressed.
        for (const QList<QVariant>& args : sent)
            for (const QString& part : args.at(0).toString().split(QLatin1Char(';')))
                EXPECT_TRUE(part.trimmed().endsWith(QLatin1Char('?')) || part.startsWith(QLatin1String(":PROG:NAME ")))
                    << part.toStdString();
    }
}
