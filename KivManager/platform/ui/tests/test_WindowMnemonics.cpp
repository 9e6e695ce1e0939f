// A window's Alt+letter keys, taken by the window itself: a label's letter
// takes the keyboard to the field beside it (its text selected), a button's
// clicks it; hidden or disabled controls, letters left to the menu bar and
// keys pressed outside the window are not taken; a letter two controls
// share goes from one to the next.
#include "WindowMnemonics.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window that takes its own Alt keys.
class Window : public QWidget {
public:
    bool event(QEvent* e) override { return WindowMnemonics::take(this, e) || QWidget::event(e); }
};

} // namespace

TEST(WindowMnemonics, LettersReachTheirControlsOnlyInTheirWindow)
{
    Window window;
    auto* form = new QFormLayout(&window);
    auto* show = new QSpinBox;
    auto* thru = new QSpinBox;
    auto* limits = new QListWidget;
    limits->addItems({"None", "Tight", "Loose"});
    auto* name = new QLineEdit("first");
    auto* other = new QLineEdit("second");
    auto* hiddenField = new QLineEdit;
    auto* offField = new QLineEdit;
    auto* apply = new QPushButton("&Apply");
    auto* keep = new QCheckBox("&Keep");
    auto* file = new QLineEdit;
    form->addRow("&Show", show);
    form->addRow("&Thru", thru);
    form->addRow("&Limits", limits);
    form->addRow("&Name", name);
    form->addRow("&Nickname", other);
    form->addRow("&Hidden", hiddenField);
    form->addRow("&Off", offField);
    form->addRow("&File", file);
    form->addRow(apply);
    form->addRow(keep);
    hiddenField->hide();
    offField->setEnabled(false);
    QLineEdit outside("outside");
    QSignalSpy applied(apply, &QPushButton::clicked);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        QWidget* from;
        Qt::Key key;
        QWidget* to;  // where the keyboard is afterwards
        int clicks;   // Apply's clicks so far
    };
    const Case cases[] = {
        {limits, Qt::Key_T, thru, 0},   // a list with the keyboard does not take the letter
        {thru, Qt::Key_S, show, 0},     // a spin box to a spin box
        {show, Qt::Key_L, limits, 0},
        {limits, Qt::Key_N, name, 0},   // two labels share N: first the one first in Tab order
        {name, Qt::Key_N, other, 0},    // then the next
        {other, Qt::Key_N, name, 0},    // and round again
        {name, Qt::Key_H, name, 0},     // a hidden field's letter does nothing
        {name, Qt::Key_O, name, 0},     // nor a disabled one's
        {name, Qt::Key_A, apply, 1},    // a button is clicked
        {name, Qt::Key_K, keep, 1},     // a check box too (ticked below)
    };
    for (const Case& c : cases) {
        c.from->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.from);
        QTest::keyClick(c.from, c.key, Qt::AltModifier);
        QApplication::processEvents();
        const std::string what = QKeySequence(Qt::AltModifier | c.key).toString().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), c.to) << what;
        EXPECT_EQ(applied.count(), c.clicks) << what;
    }
    EXPECT_TRUE(keep->isChecked());
    // The field's text is selected, ready to be typed over; the key typed
    // nothing into it.
    name->setFocus();
    QTest::keyClick(name, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(other->selectedText(), QStringLiteral("second"));
    QTest::keyClicks(other, "7");
    EXPECT_EQ(other->text(), QStringLiteral("7"));

    // Pressed in another window the letters are not this window's.
    outside.show();
    outside.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&outside));
    outside.setFocus();
    QApplication::processEvents();
    QTest::keyClick(&outside, Qt::Key_T, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), &outside);
    EXPECT_FALSE(thru->hasFocus());

    // A letter reserved to the menu bar's titles is left to the bar, though
    // a field of the window marks it too.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    name->setFocus();
    QKeyEvent reservedKey(QEvent::ShortcutOverride, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    EXPECT_FALSE(WindowMnemonics::take(&window, &reservedKey, QStringLiteral("f")));
    EXPECT_FALSE(reservedKey.isAccepted());
    QKeyEvent freeKey(QEvent::ShortcutOverride, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    EXPECT_TRUE(WindowMnemonics::take(&window, &freeKey, QString()));
    EXPECT_EQ(QApplication::focusWidget(), file);
}
