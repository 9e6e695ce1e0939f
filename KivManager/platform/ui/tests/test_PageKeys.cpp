// Ctrl+PageDown and Ctrl+PageUp turn a window's page strip wherever the
// keyboard is below it, round the ends and past pages that are off; a tab
// widget's pages turn the same way, once a key.
#include "PageKeys.h"

#include "GridKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with a strip of four pages over a stack, each page a field.
struct Paged {
    QWidget window;
    QTabBar* strip = new QTabBar(&window);
    QStackedWidget* pages = new QStackedWidget(&window);
    QLineEdit* outside = new QLineEdit(&window);
    QList<QLineEdit*> fields;
    Paged()
    {
        auto* l = new QVBoxLayout(&window);
        l->addWidget(strip);
        l->addWidget(pages);
        for (int i = 0; i < 4; ++i) {
            strip->addTab(QStringLiteral("Page %1").arg(i));
            fields << new QLineEdit(QStringLiteral("field %1").arg(i));
            pages->addWidget(fields.back());
        }
        QObject::connect(strip, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
        // A field in a window of its own, the strip not above it.
        outside->setParent(nullptr);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    ~Paged() { delete outside; }
};

void press(QWidget* at, Qt::Key key)
{
    QTest::keyClick(at, key, Qt::ControlModifier);
}

} // namespace

TEST(PageKeys, CtrlPageDownAndUpTurnTheStripFromAnyFieldBelowIt)
{
    PageKeys::installEverywhere();
    Paged p;
    p.strip->setTabEnabled(2, false);
    p.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
    p.fields[0]->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), p.fields[0]);

    // Forward past the page that is off and round the end; back the same way.
    const struct {
        Qt::Key key;
        int page;
    } steps[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 0},
                 {Qt::Key_PageUp, 3},   {Qt::Key_PageUp, 1},   {Qt::Key_PageUp, 0}};
    for (const auto& s : steps) {
        const int from = p.strip->currentIndex();
        press(QApplication::focusWidget(), s.key);
        EXPECT_EQ(p.strip->currentIndex(), s.page) << "from page " << from;
        EXPECT_EQ(p.pages->currentIndex(), s.page);
        // The keyboard stays in the window, on the strip once its field is hidden.
        QWidget* f = QApplication::focusWidget();
        EXPECT_TRUE(f && f->isVisible() && p.window.isAncestorOf(f)) << "from page " << from;
    }
    EXPECT_EQ(QApplication::focusWidget(), p.strip);
    // Tab goes on into the page shown.
    QTest::keyClick(p.strip, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), p.fields[0]);

    // Plain PageDown stays the field's own key.
    QTest::keyClick(p.fields[0], Qt::Key_PageDown);
    EXPECT_EQ(p.strip->currentIndex(), 0);
    // No strip above a field of another window.
    EXPECT_EQ(PageKeys::stripFor(p.outside), nullptr);
}

TEST(PageKeys, ATabWidgetsPagesTurnOnceAKey)
{
    PageKeys::installEverywhere();
    QTabWidget tabs;
    QList<QLineEdit*> fields;
    for (int i = 0; i < 3; ++i) {
        fields << new QLineEdit;
        tabs.addTab(fields.back(), QStringLiteral("Tab %1").arg(i));
    }
    tabs.show();
    tabs.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tabs));
    fields[0]->setFocus();
    EXPECT_EQ(PageKeys::stripFor(fields[0]), tabs.tabBar());
    press(fields[0], Qt::Key_PageDown);
    EXPECT_EQ(tabs.currentIndex(), 1);
    press(QApplication::focusWidget(), Qt::Key_PageUp);
    EXPECT_EQ(tabs.currentIndex(), 0);
}

// From inside a grid, with or without a cell's editor open, the keys turn
// the strip that heads the grid: a grid on a page (its view's own editor, or
// an editor the window lays over it from outside the page) and a grid below
// the pages. An open edit is committed as when the grid is left; one the
// grid refuses to close keeps its page.
TEST(PageKeys, TheStripTurnsFromInsideAGridAndItsOpenEditor)
{
    PageKeys::installEverywhere();
    enum Editor { None, ItemEditor, LaidOver, LaidOverRefusing };
    const struct Case {
        const char* name;
        bool onPage;  // the grid on page 0, else below the pages
        Editor editor;
        const char* cell;  // what the edited cell holds afterwards
    } cases[] = {
        {"a grid on a page", true, None, "a"},
        {"its item editor open", true, ItemEditor, "a7"},
        {"an editor laid over it open", true, LaidOver, "a7"},
        {"an editor that keeps a refused text", true, LaidOverRefusing, "a"},
        {"a grid below the pages", false, None, "a"},
        {"below, its item editor open", false, ItemEditor, "a7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paged p;
        auto* grid = new QTableWidget(2, 2);
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("a")));
        if (c.onPage) {
            p.pages->insertWidget(0, grid);
            p.pages->setCurrentIndex(0);
        } else {
            p.window.layout()->addWidget(grid);
            grid->show();
            PageKeys::setWindowStrip(&p.window, p.strip);
        }
        auto* laid = new QLineEdit(&p.window);  // the window's editor, outside the page
        laid->hide();
        GridKeys::Editor own;
        own.open = [laid]() -> QWidget* { return laid->isVisible() ? laid : nullptr; };
        own.commit = [&, laid](bool) {
            if (c.editor == LaidOverRefusing)
                return false;
            grid->item(0, 0)->setText(laid->text());
            laid->hide();
            return true;
        };
        GridKeys::install(grid, c.editor == LaidOver || c.editor == LaidOverRefusing ? own : GridKeys::Editor{});
        p.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
        grid->setFocus();
        grid->setCurrentCell(0, 0);
        QWidget* at = grid;
        if (c.editor == ItemEditor) {
            QTest::keyClick(grid, Qt::Key_F2);
            at = QApplication::focusWidget();
            ASSERT_TRUE(at && grid->viewport()->isAncestorOf(at));
        } else if (c.editor != None) {
            laid->setText(QStringLiteral("a"));
            laid->show();
            laid->setFocus();
            at = laid;
        }
        if (c.editor != None) {
            QTest::keyClick(at, Qt::Key_End);
            QTest::keyClick(at, Qt::Key_7);
        }
        ASSERT_EQ(QApplication::focusWidget(), at);

        const bool keeps = c.editor == LaidOverRefusing;
        press(at, Qt::Key_PageDown);
        EXPECT_EQ(p.strip->currentIndex(), keeps ? 0 : 1);
        EXPECT_EQ(grid->isVisible(), keeps || !c.onPage);
        // The keyboard on the strip once the grid is hidden, else in the
        // grid; a refused text stays in its open editor.
        EXPECT_EQ(QApplication::focusWidget(), keeps ? at : c.onPage ? static_cast<QWidget*>(p.strip) : grid);
        EXPECT_EQ(grid->item(0, 0)->text(), QString::fromLatin1(c.cell));
        if (keeps)
            continue;
        press(QApplication::focusWidget(), Qt::Key_PageUp);
        EXPECT_EQ(p.strip->currentIndex(), 0);
        EXPECT_TRUE(grid->isVisible());
        EXPECT_FALSE(laid->isVisible());
    }
}
