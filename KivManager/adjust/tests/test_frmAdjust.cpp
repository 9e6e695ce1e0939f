/*
 * Drives the adjust panel as a live widget, with real key strokes and mouse clicks, against a fake
 * owner. Each test shows the form through RefreshControls or ShowAdjust, acts on its public
 * controls, and then checks the widgets, the panel state behind them or the signals sent. Values
 * set in a control are held as pending and sent on a later tick, so tests of the signals have to
 * let the event loop run.
 */
#include "AppSettings.h"
#include "DialogService.h"
#include "ProgramValues.h"
#include "FakeAdjustOwner.h"
#include "MarkerSlider.h"
#include "Reachability.h"
#include "TestEnv.h"
#include "Twips.h"
#include "frmAdjust.h"
#include "ScriptedDialogService.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The form is declared last so that it is destroyed first, while the owner it points to still
// exists. The limits set here, 0 to 300 V and 45 to 65 Hz, are in place before a test shows the
// panel.
struct WindowFixture {
    WindowFixture()
    {
        SaveSetting(SettingsSection(), "Bump Adjust", "1");
        form.setOwner(&owner);
        form.SetupChanged("Volt Lim Min", "0");
        form.SetupChanged("Volt Lim Max", "300");
        form.SetupChanged("Freq Lim Min", "45");
        form.SetupChanged("Freq Lim Max", "65");
    }
    ScriptedDialogService dialogs;
    FakeAdjustOwner owner;
    frmAdjust form;
};

} // namespace

TEST(frmAdjust, EveryControlIsReachableAtEachSize)
{
    WindowFixture f;
    f.form.RefreshControls(1, true, 0);
    ASSERT_TRUE(f.form.isVisible());
    // Showing and resizing take effect through posted events, so the event loop runs briefly
    // before the geometry is checked; the same wait follows each later change of size.
    QTest::qWait(20);
    // The streamed message is evaluated only when the check fails, so the second call to
    // problems() costs nothing on a pass.
    EXPECT_TRUE(Reachability::problems(&f.form).isEmpty()) << Reachability::problems(&f.form).join("\n").toStdString();
    const QStringList round = Reachability::tabWalkProblems(&f.form);
    EXPECT_TRUE(round.isEmpty()) << round.join("\n").toStdString();
    f.form.resize(f.form.minimumSize());
    QTest::qWait(20);
    EXPECT_TRUE(Reachability::problems(&f.form).isEmpty()) << Reachability::problems(&f.form).join("\n").toStdString();
    f.form.showMaximized();
    QTest::qWait(20);
    EXPECT_TRUE(Reachability::problems(&f.form).isEmpty()) << Reachability::problems(&f.form).join("\n").toStdString();
}

TEST(frmAdjust, ShowAdjustPlacesAHiddenPanelBesideThePointAndLeavesAShownOneWhereItIs)
{
    WindowFixture f;
    QWidget container;
    container.resize(800, 600);
    container.move(100, 100);
    container.show();
    f.form.setPositionContainer(&container);
    f.form.ShowAdjust(0, 1500, 4, true, 0);
    ASSERT_TRUE(f.form.isVisible());
    // The first argument of ShowAdjust is the top and the second the left, in twips: 1500 comes
    // out at 1575, so the panel stands 75 twips to the right of the point. The container is moved
    // off the screen's corner so that a missing mapToGlobal would show.
    const QPoint expected = container.mapToGlobal(QPoint(Twips::toPixels(1575), 0));
    EXPECT_NEAR(f.form.pos().x(), expected.x(), 2);
    EXPECT_NEAR(f.form.pos().y(), expected.y(), 2);
    const QPoint before = f.form.pos();
    // This point differs from the first one in both directions, so any repositioning of the shown
    // panel would change pos().
    f.form.ShowAdjust(3000, 3000, 4, true, 0);
    EXPECT_EQ(f.form.pos(), before);
    EXPECT_EQ(f.form.windowTitle(), "Output Frequency - SIM::KIV-7");
    EXPECT_EQ(f.form.slide[0]->caption(), "Hz");
    EXPECT_FALSE(f.form.slide[1]->isVisible());
    EXPECT_TRUE(f.form.ckb[0]->isChecked());
}

TEST(frmAdjust, TheCloseButtonOnlyHidesThePanel)
{
    WindowFixture f;
    f.form.RefreshControls(4, true, 0);
    f.form.close();
    EXPECT_FALSE(f.form.isVisible());
    // The panel object keeps its own visible flag, which must follow the window when the user
    // closes it.
    EXPECT_FALSE(f.form.panel().visible);
    // Hidden, an unforced refresh leaves it hidden.
    f.form.RefreshControls(0, false, 0);
    EXPECT_FALSE(f.form.isVisible());
}

TEST(frmAdjust, TypedValueReachesTheOwnerOnTheNextTick)
{
    WindowFixture f;
    // Set below the 300 V limit of the fixture, so the result shows that the owner's maximum for
    // the phase is the one that bounds the entry.
    f.owner.maxVrms[1] = 250;
    f.form.RefreshControls(1, true, 0);
    QSignalSpy spy(&f.form, &frmAdjust::PhaseChanged);
    QLineEdit* box = f.form.num[0];
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "300");
    // Typing alone neither limits nor reformats the text. Return commits it: 300 is cut to 250,
    // written with six decimals and passed on to the slider.
    EXPECT_EQ(box->text(), "300");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "250.000000");
    EXPECT_DOUBLE_EQ(f.form.slide[0]->value(), 250);
    // wait() runs the event loop until the signal arrives and gives up after 500 ms; the change is
    // not expected to be sent from within the key press.
    ASSERT_TRUE(spy.wait(500));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[0][2].toString(), "250.000000");
}

TEST(frmAdjust, StepButtonsAndLinkBoxesReachThePanel)
{
    WindowFixture f;
    f.form.RefreshControls(1, true, 0);
    QSignalSpy links(&f.form, &frmAdjust::CheckBoxChanged);
    QTest::mouseClick(f.form.ckb[1], Qt::LeftButton);
    ASSERT_EQ(links.count(), 1);
    // Control arrays count from 0 but phases are reported from 1, so ckb[1] arrives as 2, and
    // slide[2] below becomes pending phase 3.
    EXPECT_EQ(links[0][0].toInt(), 2);
    EXPECT_EQ(links[0][2].toInt(), 2);
    f.form.slide[2]->incrementButton()->click();
    EXPECT_EQ(f.form.num[2]->text(), "121.000000");
    // No event loop has run since the click, so the change is still waiting for its tick.
    EXPECT_EQ(f.form.panel().pendingPhase(), 3);
    // Esc in a box returns to its committed text.
    QTest::keyClicks(f.form.num[2], "9");
    QTest::keyClick(f.form.num[2], Qt::Key_Escape);
    EXPECT_EQ(f.form.num[2]->text(), "121.000000");
}

// A panel opens at the size its layout asked for when it was built. Every
// panel drawn with the same fonts opens as large as the first one, and as
// large as one that is measured by itself (the owner of that one has a
// style sheet, which matches none of the panel's controls).
TEST(frmAdjust, EveryPanelOpensAtTheSizeItsFontGivesIt)
{
    const QFont before = QApplication::font();
    // Builds everything anew for each call, so only what the program keeps between panels can
    // carry over. The form is declared after its parent window and so is destroyed before it; the
    // other way round, the window would delete a form that lives on the stack.
    const auto opened = [](const QString& ownerSheet) {
        ScriptedDialogService dialogs;
        FakeAdjustOwner owner;
        QWidget window;
        window.setStyleSheet(ownerSheet);
        frmAdjust form(&window);
        form.setOwner(&owner);
        form.RefreshControls(1, true, 0);
        // An ASSERT would not compile here, because it returns without a value and this lambda
        // returns a size.
        EXPECT_TRUE(form.isVisible());
        return form.size();
    };
    const struct {
        const char* what;
        int pointSize; // 0: the program's
        bool bold;
    } fonts[] = {{"the program's font", 0, false},
                 {"a larger font", before.pointSize() + 5, false},
                 {"a small bold font", 7, true},
                 {"the program's font again", 0, false}};
    // A default QSize is invalid, which marks the first pass; the first row must therefore be the
    // program's own font.
    QSize programs;
    for (const auto& c : fonts) {
        // Each row starts from the saved font, so sizes and weights do not add up from row to row.
        QFont font = before;
        if (c.pointSize)
            font.setPointSize(c.pointSize);
        font.setBold(c.bold);
        QApplication::setFont(font);
        const QSize first = opened(QString());
        EXPECT_EQ(opened(QString()), first) << c.what;
        EXPECT_EQ(opened(QStringLiteral("QLabel#noSuchLabel { color: red; }")), first) << c.what;
        if (!programs.isValid()) {
            programs = first;
        } else if (c.pointSize > before.pointSize()) {
            // Sizes in pixels: the larger font must give a taller panel, or
            // a size kept from the program's font would pass unseen.
            EXPECT_GT(first.height(), programs.height()) << c.what;
        } else if (c.pointSize == 0) {
            // Returning to the first font after two others shows that no size measured for them is
            // reused.
            EXPECT_EQ(first, programs) << c.what;
        }
    }
    // The application font is global and would otherwise affect the tests that run after this one.
    QApplication::setFont(before);
}
