// Ctrl+PageDown and Ctrl+PageUp turn a window's page strip wherever the
// keyboard is below it, round the ends and past pages that are off; a tab
// widget's pages turn the same way, once a key.
#include "PageKeys.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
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
