// The test sequence window on a connected controller: the limits and ranges
// a new sequence starts from, the status bar's panels, the report template
// choice and its "Load", and the split moved with the keyboard.

#include "../../studio/tests/StudioTestSupport.h"
#include "TestSequenceStudioTest.h"

#include "KeyedStatusBar.h"
#include "NumberText.h"
#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "frmMDI.h"
#include "frmTestSequence.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

// Works the window's Preferences parts and its split, and reads the result back from the widgets,
// the document and the scripted dialogs, so a test sees both what is shown and what is held. The
// tests on a connected controller take their expected values from the Studio's own windows instead
// of fixed numbers.
class TestSequencePrefs : public TestSequenceStudioTest {
protected:
    TestSequencePrefs() : TestSequenceStudioTest("tsqprefs") {}
    // One text per row, top to bottom. Each row needs an item in the column, since item() gives
    // null for a cell without one. Cells hidden under a span count too.
    static QStringList column(QTableWidget* grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, c)->text();
        return out;
    }
    // Two decimals, so that 45 is compared as "45.00".
    static QString two(double v) { return KivText::formatInvariant(v, u"0.00"); }
};

TEST_F(TestSequencePrefs, ANewSequenceShowsTheControllersLimitsAndRanges)
{
    frmTestSequence* w = windowOnDemo();
    ASSERT_NE(w, nullptr);
    frmViewEdit* engine = studio->mFrmKiv;
    // What the controller holds: its limit settings and its ranges.
    QStringList held;
    // Texts 7 to 10 stand in the order of the grid's rows, the two frequency limits before the two
    // voltage limits. Each is parsed and formatted again, so a limit held as "45" still matches
    // "45.00". The parse result is used directly, so all four must hold a number.
    for (int i : {7, 8, 9, 10})
        held << two(*KivText::parseInvariant(engine->engine().setup().text(i).trimmed()));
    const QString freq = two(engine->mFreqRangeLow) + "-" + two(engine->mFreqRangeHigh) + " Hz";
    const QString volt = two(engine->mVoltRangeLow) + "-" + two(engine->mVoltRangeHigh) + " Vrms";
    // A controller that gave no ranges would leave both ends equal, and the texts could then match
    // without proving anything.
    ASSERT_LT(engine->mFreqRangeLow, engine->mFreqRangeHigh);
    ASSERT_LT(engine->mVoltRangeLow, engine->mVoltRangeHigh);

    EXPECT_EQ(column(w->gridLimits, 1), held);
    // Rows 0 and 1 carry the frequency range, rows 2 and 3 the voltage range. The text is in all
    // four items even though the spans leave just two cells in view.
    EXPECT_EQ(column(w->gridLimits, 2), QStringList({freq, freq, volt, volt}));
    // The pairs of equal ranges show as one cell each.
    EXPECT_EQ(w->gridLimits->rowSpan(0, 2), 2);
    EXPECT_EQ(w->gridLimits->rowSpan(2, 2), 2);
    for (int r = 0; r < 4; ++r)
        EXPECT_NE(w->gridLimits->item(r, 1)->foreground().color(), QColor(Qt::red)) << r;
    // The document keeps the same four texts joined by commas. Filling them in is not a user's
    // change, so the new sequence still counts as unchanged.
    EXPECT_EQ(w->document().mInfo.Limits, held.join(','));
    EXPECT_FALSE(w->document().IsSequenceChanged());
}

TEST_F(TestSequencePrefs, WithoutAControllerTheLimitsShowNothing)
{
    frmTestSequence w;
    w.show();
    // The answer is given beforehand, so a question asked by New would be met with No and then
    // show up in the prompts counted at the end.
    dialogs.answerMsgBox(vbNo);
    w.mnuFileNew->trigger();
    settle();
    // The four rows stay; only their texts are empty.
    EXPECT_EQ(column(w.gridLimits, 1), QStringList({"", "", "", ""}));
    EXPECT_EQ(column(w.gridLimits, 2), QStringList({"", "", "", ""}));
    // Missing limits are not wrong limits, so no mark is set.
    EXPECT_TRUE(w.document().mLimits.Tag.isEmpty());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << "an unchanged sequence is not asked about";
}

TEST_F(TestSequencePrefs, TheStatusBarShowsTheControllersPanels)
{
    frmTestSequence* w = windowOnDemo();
    ASSERT_NE(w, nullptr);
    QStringList keys;
    for (StatusPanel* p : w->staStatus->panels())
        keys << p->key();
    // The list is compared as a whole, so the order of the panels matters as well as their keys.
    EXPECT_EQ(keys, QStringList({"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM", "PROG", "PROGRESS",
                                 "STATUS"}));
    EXPECT_EQ(w->staStatus->panel("URQ")->toolTip(), "User Request (\"Local\" key pressed)");
    // Each panel as the Studio shows the connected controller.
    for (const char* name : {"CAPTURE", "ERR", "PON", "SHUTDOWN", "URQ", "PROT", "REM"}) {
        const QString key = QString::fromLatin1(name);
        StatusPanel* theirs = studio->staStatus->panel(key);
        ASSERT_NE(theirs, nullptr) << key.toStdString();
        // Compared with the Studio's panel and not with a fixed picture, so the check holds
        // whatever state the demo controller is in.
        EXPECT_EQ(w->staStatus->panel(key)->picture(), theirs->picture()) << key.toStdString();
        EXPECT_EQ(w->staStatus->panel(key)->panelEnabled(), theirs->panelEnabled()) << key.toStdString();
    }
    // The executing program as the Studio's panel names it.
    EXPECT_FALSE(studio->staStatus->panel("PROG")->panelText().isEmpty());
    // The Studio's text was checked for content first; otherwise two empty panels would pass as
    // equal.
    EXPECT_EQ(w->staStatus->panel("PROG")->panelText(), studio->staStatus->panel("PROG")->panelText());
    EXPECT_EQ(w->staStatus->panel("PROG")->picture(), studio->staStatus->panel("PROG")->picture());
}

TEST_F(TestSequencePrefs, TheTemplateChoiceIsMarkedWhileItsFileIsMissingAndLoadsOnlyWhenItCan)
{
    // Written before the window is made, so that "Basic" can be the third choice after the
    // report's own template and "Blank".
    QFile basic(folder + "/Test Reports/Templates/Basic.rtf");
    ASSERT_TRUE(basic.open(QIODevice::WriteOnly));
    basic.write("{\\rtf1 Basic}");
    // Closing puts the text on disk and releases the file, which is removed further down.
    basic.close();

    frmMDI main;
    main.show();
    auto* w = new frmTestSequence;
    WindowRegistry::showAsChild(w);
    w->activate();
    settle();
    QList<std::tuple<QString, bool>> changes;
    // Keeps the invalid flag of each Changed signal; the last one is checked once the file is
    // gone.
    QObject::connect(w, &frmTestSequence::Changed, w,
                     [&](const QString&, const QString&, int, bool, bool invalid, bool) { changes << std::tuple{QString(), invalid}; });
    QTabBar* tabs = w->tabGroup->tabBar();
    // The template list is on the Preferences tab, which has to be in front before the list can
    // take the keyboard.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    settle();
    ASSERT_EQ(w->gridTemplate->count(), 3);
    EXPECT_TRUE(w->gridTemplate->itemText(0).startsWith("Manual <")) << "the report's own template comes first";
    EXPECT_EQ(w->gridTemplate->itemText(1), "Blank");

    // The user picks "Basic" with the keyboard, past "Blank".
    w->gridTemplate->setFocus();
    // Each Down moves the choice by one, from entry 0 to 1 and then to 2, and the document follows
    // at once without Return.
    QTest::keyClick(w->gridTemplate, Qt::Key_Down);
    settle();
    EXPECT_EQ(w->document().mInfo.ReportTemplate, "Blank");
    EXPECT_TRUE(w->gridTemplate->property("tag").toString().isEmpty()) << "the blank report needs no file";
    QTest::keyClick(w->gridTemplate, Qt::Key_Down);
    settle();
    EXPECT_EQ(w->document().mInfo.ReportTemplate, "Basic");
    EXPECT_TRUE(w->document().IsSequenceChanged());
    EXPECT_TRUE(w->windowTitle().endsWith("*"));
    EXPECT_TRUE(w->gridTemplate->property("tag").toString().isEmpty());

    // A template the report does not have yet can be loaded: the cell is
    // in italics and "Load" is enabled.
    EXPECT_EQ(w->gridTemplate->currentData().toString(), "1");
    EXPECT_TRUE(w->gridTemplate->font().italic());
    ASSERT_TRUE(w->cmdLoadTemplate->isEnabled());

    // "Load" hands the template to the report; then there is nothing left
    // to load.
    QTest::mouseClick(w->cmdLoadTemplate, Qt::LeftButton);
    EXPECT_EQ(w->reportTemplate(), "Basic");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    // The data is "1" before and after loading and turns to "-1" when the file is missing. Whether
    // there is something to load shows in the italics and the button instead.
    EXPECT_EQ(w->gridTemplate->currentData().toString(), "1");
    EXPECT_FALSE(w->gridTemplate->font().italic());
    EXPECT_FALSE(w->cmdLoadTemplate->isEnabled());

    // The file goes: the choice is marked, the sequence counts as invalid,
    // "Load" is disabled and the cell says why.
    ASSERT_TRUE(QFile::remove(basic.fileName()));
    // Another tab is in front while the file is missed, so the mark has to show on the Preferences
    // tab itself.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    w->UpdateTemplate("Basic");
    w->UpdateFileMenu();
    EXPECT_EQ(w->gridTemplate->property("tag").toString(), "INVALID");
    // The user's choice is marked but not replaced by another template.
    EXPECT_EQ(w->gridTemplate->currentText(), "Basic");
    EXPECT_EQ(w->gridTemplate->currentData().toString(), "-1");
    EXPECT_EQ(w->gridTemplate->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_TRUE(w->gridTemplate->toolTip().contains("\"Basic\" is missing")) << w->gridTemplate->toolTip().toStdString();
    EXPECT_FALSE(w->tabGroup->tabIcon(1).isNull()) << "the Preferences tab is marked";
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_TRUE(std::get<1>(changes.last()));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->cmdLoadTemplate->isVisible(); }, 5000));
    EXPECT_FALSE(w->cmdLoadTemplate->isEnabled());
    // A click on the disabled button must do nothing: no message comes, and the report keeps the
    // template it was given earlier.
    QTest::mouseClick(w->cmdLoadTemplate, Qt::LeftButton);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
    EXPECT_EQ(w->reportTemplate(), "Basic");
}

TEST_F(TestSequencePrefs, TheSplitMovesWithTheKeyboardAndIsRemembered)
{
    // Outlives the first window, so that the second can be compared with the last share set by
    // keyboard.
    double moved = 0;
    {
        frmTestSequence w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        settle();
        ASSERT_DOUBLE_EQ(w.splitShare(), 0.5);
        // Tab from the step list reaches the split's handle.
        w.gridSteps->setFocus();
        // Handle 1 lies between the two parts; a splitter's handle 0 is never shown.
        QWidget* handle = w.splitter->handle(1);
        // The bound ends the search if Tab never gets to the handle, and the check after it then
        // fails.
        for (int i = 0; i < 30 && QApplication::focusWidget() != handle; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), handle);
        const int top = w.splitter->sizes()[0];
        QTest::keyClick(handle, Qt::Key_PageUp);
        settle();
        EXPECT_LT(w.splitter->sizes()[0], top);
        moved = w.splitShare();
        EXPECT_LT(moved, 0.5);
        QTest::keyClick(handle, Qt::Key_Down);
        settle();
        EXPECT_GT(w.splitShare(), moved);
        moved = w.splitShare();
        // To the far end: held to nine tenths.
        QTest::keyClick(handle, Qt::Key_End);
        settle();
        // A bound and not an exact share, because the parts' minimum heights may stop the handle
        // sooner.
        EXPECT_LE(w.splitShare(), 0.9);
        QTest::keyClick(handle, Qt::Key_Home);
        settle();
        EXPECT_GE(w.splitShare(), 0.1);
        QTest::keyClick(handle, Qt::Key_PageDown);
        settle();
        moved = w.splitShare();
        // Unloading stores the share, which the next window reads.
        w.Form_Unload();
    }
    frmTestSequence again;
    // The expected share takes the same way through the stored text as the real one, so digits
    // lost in writing do not count as a difference. The second window is never shown: the share is
    // there once it is built.
    EXPECT_DOUBLE_EQ(again.splitShare(), TestEditorSettings::shareFromSetting(TestEditorSettings::shareSetting(moved)));
}

} // namespace
