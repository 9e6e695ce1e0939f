// The test sequence window: its stored size and split, its File menu and the
// main toolbar as the sequence's state changes, its menus in the main
// window's bar, and its close.

#include "LocaleRuns.h"
#include "TestSequenceWindowTest.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "ProgramValues.h"
#include "ScriptedDialogService.h"
#include "TestEditorState.h"
#include "TestEnv.h"
#include "TestSteps.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmTestSequence.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace TestEditorSettings;

// A stored share counts only as a plain number from 0.1 to 0.9, both ends included. One outside
// that range is dropped for an even split and not moved to the nearest end: "0.05" gives 0.5, not
// 0.1.
TEST(TestEditorSettings, StoredShareIsKeptFromATenthToNineTenthsElseHalf)
{
    // Blanks around the number are allowed. A decimal comma is not, even where the locale writes
    // one. "nan" and "1e400" are there because a number parser may return something for them that
    // is no usable share.
    const struct {
        const char* stored;
        double share;
    } cases[] = {{"", 0.5},     {"0.1", 0.1},  {"0.9", 0.9},  {"0.35", 0.35}, {" 0.35 ", 0.35},
                 {"0.05", 0.5}, {"0.95", 0.5}, {"abc", 0.5},  {"0,35", 0.5},  {"nan", 0.5},
                 {"-0.3", 0.5}, {"1e400", 0.5}};
    // The settings have to survive a change of locale, so reading and writing are both checked
    // under each.
    inBothLocales([&] {
        for (const auto& c : cases)
            EXPECT_DOUBLE_EQ(shareFromSetting(QString::fromLatin1(c.stored)), c.share) << c.stored;
        EXPECT_EQ(shareSetting(0.35), "0.35");
        EXPECT_EQ(shareSetting(0.5), "0.5");
    });
}

// The share is the upper height divided by the sum of both, then held to 0.1 and 0.9. 150 over 450
// gives 150/600 = 0.25, and 10 over 990 gives 0.01, which becomes 0.1. Unlike a stored text out of
// range, a split moved too far stops at the limit and does not go back to half.
TEST(TestEditorSettings, MovedSplitGivesTheTabAreasPartHeldToItsRange)
{
    // The stored share matters only where the heights add up to nothing or less, as in the rows
    // with 0.35 as their result. With 0 over 400 there is height to share, so the result is 0 held
    // to 0.1.
    const struct {
        int top, lower;
        double stored, share;
    } cases[] = {
        {300, 300, 0.5, 0.5},   {150, 450, 0.5, 0.25}, {10, 990, 0.5, 0.1}, {990, 10, 0.5, 0.9},
        {0, 0, 0.35, 0.35},     // no height to share: the stored share stays
        {-20, 0, 0.35, 0.35},   {0, 400, 0.35, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(shareFromHeights(c.top, c.lower, c.stored), c.share) << c.top << "/" << c.lower;
}

// Stored sizes are in twips, while the room and the window's size are in pixels. An empty text, a
// word, zero or a negative number gives the design size.
TEST(TestEditorSettings, StoredSizeFallsBackToTheDesignSizeAndFitsTheRoom)
{
    EXPECT_EQ(sizeFromSetting("", kDesignWidth), kDesignWidth);
    EXPECT_EQ(sizeFromSetting("wide", kDesignWidth), kDesignWidth);
    EXPECT_EQ(sizeFromSetting("0", kDesignHeight), kDesignHeight);
    EXPECT_EQ(sizeFromSetting("-500", kDesignHeight), kDesignHeight);
    // A positive size is taken as it is; the upper bound comes from windowSize, which knows the
    // room.
    EXPECT_EQ(sizeFromSetting("9000", kDesignHeight), 9000);
    const QSize room(700, 500);
    // Both sides are far beyond the room, so the result is exactly the room.
    EXPECT_EQ(windowSize("999999999", "99999", room), room);
    // 300 by 200 pixels turned into twips and back must come out unchanged, or a window would
    // creep in size from one start to the next.
    const QSize small = windowSize(QString::number(Twips::fromPixels(300)), QString::number(Twips::fromPixels(200)), room);
    EXPECT_EQ(small, QSize(300, 200));
}

// Follows one document through its states: empty, changed without a file, changed with a file,
// running, and then idle again with different steps and marks. The state is computed anew from the
// document and the marks each time.
TEST(TestFileMenuState, FollowsChangesSavesRunsAndErrorMarks)
{
    TestSequenceDocument doc;
    TestFileMenuState s = TestFileMenuState::of(doc, {});
    EXPECT_TRUE(s.idle);
    EXPECT_FALSE(s.savable);
    EXPECT_TRUE(s.saveAsEnabled());
    EXPECT_FALSE(s.saveEnabled());
    EXPECT_FALSE(s.revertEnabled());

    doc.mSteps = {TestSteps::plainStep(TestStepType::Timer, "Wait")};
    ASSERT_TRUE(doc.IsSequenceChanged());
    EXPECT_FALSE(TestFileMenuState::of(doc, {}).savable) << "never saved: Save As only";
    // A change alone is not enough to save; a path to save to is needed as well.
    doc.mFilePath = "/x/seq.tsq";
    EXPECT_TRUE(TestFileMenuState::of(doc, {}).savable);
    // The sequence is still changed and still has its path, so it is the run alone that takes
    // Save, Save As, New and Open away.
    doc.mRunState = 2;
    s = TestFileMenuState::of(doc, {});
    EXPECT_FALSE(s.savable);
    EXPECT_FALSE(s.newEnabled());
    EXPECT_FALSE(s.openEnabled());
    EXPECT_FALSE(s.saveAsEnabled());
    // During a run all five buttons get the same state, Print included.
    const ToolbarSet running = s.toolbar();
    EXPECT_EQ(running.newState, 1);
    EXPECT_EQ(running.saveState, 1);
    EXPECT_EQ(running.saveAsState, 1);
    EXPECT_EQ(running.revertState, 1);
    EXPECT_EQ(running.printState, 1);
    // Back to idle, so that the cases below differ only in their step and marks.
    doc.mRunState = 0;

    // An invalid step counts when it is enabled, except for a User Input step, which does not make
    // the sequence invalid here. A mark counts by itself, even beside a valid step.
    const struct {
        const char* what;
        TestStepType type;
        bool enable, invalid;
        QStringList marks;
        bool result;
    } cases[] = {
        {"valid step", TestStepType::Timer, true, false, {}, false},
        {"enabled invalid Timer", TestStepType::Timer, true, true, {}, true},
        {"enabled invalid User Input", TestStepType::UserInput, true, true, {}, false},
        {"disabled invalid Timer", TestStepType::Timer, false, true, {}, false},
        {"limits mark", TestStepType::Timer, true, false, {"INVALID", "", ""}, true},
        {"Program List mark", TestStepType::Timer, true, false, {"", "", "INVALID"}, true},
    };
    for (const auto& c : cases) {
        TestStepRecord step = TestSteps::plainStep(c.type, "step");
        step.Enable = c.enable;
        step.Invalid = c.invalid;
        // Replaces the whole list, so that no step from an earlier case has a say.
        doc.mSteps = {step};
        EXPECT_EQ(TestFileMenuState::of(doc, c.marks).invalid, c.result) << c.what;
    }
    doc.mSteps.clear();
    EXPECT_TRUE(TestFileMenuState::of(doc, {"", "INVALID", ""}).invalid) << "a mark with no steps";
}

// Adds two helpers to the window fixture: one reads the stored settings behind the window's back,
// the other moves the split with the mouse. Between them a test can compare what the user did,
// what was stored and what the next window shows.
class TestSequenceWindow : public TestSequenceWindowTest {
protected:
    TestSequenceWindow() : TestSequenceWindowTest("tsqwindow") {}
    // The text as stored, so a test can see its decimal sign or that nothing was written.
    static QString setting(const QString& key) { return GetSetting(SettingsSection(), key); }
    // The user drags the split between the tab area and the step list by `dy` pixels.
    static void dragSplit(frmTestSequence& w, int dy)
    {
        QWidget* handle = w.splitter->handle(1);
        const QPoint at = handle->rect().center();
        // The points are in the handle's own coordinates, and the handle may move under them
        // during the drag. The distance is therefore not exact; the caller checks the direction
        // and reads the share back.
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QTest::mouseMove(handle, at + QPoint(0, dy / 2));
        QTest::mouseMove(handle, at + QPoint(0, dy));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(0, dy));
        settle();
    }

};

TEST_F(TestSequenceWindow, FirstStartShowsAnEmptySequenceAtTheDesignSizeWithAnEvenSplit)
{
    frmTestSequence w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    settle();
    // The design size, or what the screen leaves beside the window's frame.
    const QSize room = w.screen()->availableSize() - (w.frameGeometry().size() - w.size());
    // Width and height are limited separately, so a low screen cuts the height and leaves the
    // width alone.
    EXPECT_EQ(w.width(), std::min(Twips::toPixels(kDesignWidth), room.width()));
    EXPECT_EQ(w.height(), std::min(Twips::toPixels(kDesignHeight), room.height()));
    EXPECT_DOUBLE_EQ(w.splitShare(), 0.5);
    const QList<int> sizes = w.splitter->sizes();
    // The share is the number the window keeps, the sizes are what the layout made of it. Whole
    // pixels keep the two from matching exactly.
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.5, 0.02);

    QStringList tabs;
    for (int i = 0; i < w.tabGroup->count(); ++i)
        tabs << w.tabGroup->tabText(i);
    // The order matters beyond the captions, as tabs are also picked by index, with Preferences as
    // 1.
    EXPECT_EQ(tabs, QStringList({"Objective", "Preferences", "Step Value/Comment", "Step Result"}));
    EXPECT_EQ(w.stepModel->rowCount(), 0);
    const struct {
        const char* text;
        Qt::Alignment align;
    } headers[] = {{"Step", Qt::AlignHCenter}, {"Description", Qt::AlignHCenter}, {"Value", Qt::AlignHCenter},
                   {"Comment", Qt::AlignLeft},  {"Result", Qt::AlignLeft}};
    for (int c = 0; c < 5; ++c) {
        const QAbstractItemModel* m = w.gridSteps->model();
        EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), headers[c].text);
        // The model gives the alignment as a number that may hold a vertical part too; the mask
        // leaves the horizontal part to compare.
        EXPECT_EQ(Qt::Alignment(m->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask,
                  headers[c].align)
            << headers[c].text;
        EXPECT_TRUE(m->headerData(c, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    }
    EXPECT_EQ(w.gridLimits->rowCount(), 4);
    EXPECT_EQ(w.gridLimits->item(3, 0)->text(), "Voltage Max");
    for (int i : {14, 15, 18, 19})
        EXPECT_EQ(w.lbl[i]->text(), "----:--:--");
    EXPECT_EQ(w.lbl[20]->text(), "Idle");
    // No step is current, as there are no steps yet.
    EXPECT_EQ(w.CurrentStep, -1);
    EXPECT_FALSE(w.Updating);
    EXPECT_TRUE(w.ScriptHost);
    EXPECT_FALSE(w.document().IsSequenceChanged());
    EXPECT_FALSE(w.mnuFileSave->isEnabled());
    EXPECT_TRUE(w.mnuFileSaveAs->isEnabled());
}

TEST_F(TestSequenceWindow, SizeAndSplitAreRememberedAcrossRestarts)
{
    inBothLocales([&] {
        // The second locale must not start from the size and split that the first one stored.
        DeleteSetting(SettingsSection());
        double share = 0;
        QSize size;
        {
            frmTestSequence w;
            w.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
            w.resize(620, 480);
            settle();
            const int before = w.splitter->sizes()[0];
            dragSplit(w, -60);
            ASSERT_LT(w.splitter->sizes()[0], before);
            share = w.splitShare();
            EXPECT_LT(share, 0.5);
            // Read while the window is alive, because the end of the block destroys it.
            size = w.size();
        }
        // Nothing called Form_Unload, so the settings were written as the window was destroyed.
        const QString stored = setting(splitterKey());
        // A share written with a decimal comma would be refused when read, and the split would
        // fall back to half.
        EXPECT_FALSE(stored.contains(',')) << stored.toStdString();
        EXPECT_NEAR(stored.toDouble(), share, 1e-6);
        EXPECT_EQ(setting(widthKey()), QString::number(Twips::fromPixels(size.width())));

        frmTestSequence again;
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
        settle();
        // The size went through twips and has to return as the same number of pixels.
        EXPECT_EQ(again.size(), size);
        EXPECT_NEAR(again.splitShare(), share, 1e-6);
        const QList<int> sizes = again.splitter->sizes();
        EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), share, 0.02);
    });
}

TEST_F(TestSequenceWindow, StoredValuesThatMakeNoSenseGiveTheDefaults)
{
    // Texts that are no numbers, values far too large, and values too small, one kind to a row.
    // Each split is either no number or outside 0.1 to 0.9, so all three give one half.
    const struct {
        const char* width;
        const char* height;
        const char* split;
    } cases[] = {{"wide", "", "abc"}, {"99999999", "99999999", "0.95"}, {"-10", "0", "0.05"}};
    for (const auto& c : cases) {
        // All three settings are written again on each pass, because the window of the pass before
        // stored its own when it was destroyed.
        SaveSetting(SettingsSection(), widthKey(), c.width);
        SaveSetting(SettingsSection(), heightKey(), c.height);
        SaveSetting(SettingsSection(), splitterKey(), c.split);
        frmTestSequence w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        settle();
        const QRect room = w.screen()->availableGeometry();
        // The frame counts too: title bar and borders must lie within the screen's free area.
        EXPECT_TRUE(room.contains(w.frameGeometry()))
            << c.width << " " << c.height << ": " << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        // A window shrunk to nearly nothing would also lie within the screen, so its width is
        // checked as well.
        EXPECT_GT(w.width(), 100);
        EXPECT_DOUBLE_EQ(w.splitShare(), 0.5) << c.split;
        EXPECT_TRUE(dialogs.prompts().empty()) << "no error is shown";
    }
}

// A cramped layout may not be able to give the parts their shares. The window must keep the share
// it was given and not take over the squeezed heights, so that the split returns to 0.35 once
// there is height again.
TEST_F(TestSequenceWindow, TooSmallAWindowKeepsItsStoredShare)
{
    SaveSetting(SettingsSection(), splitterKey(), "0.35");
    frmTestSequence w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.resize(w.minimumSizeHint());
    settle();
    EXPECT_DOUBLE_EQ(w.splitShare(), 0.35);
    w.resize(700, 600);
    settle();
    const QList<int> sizes = w.splitter->sizes();
    EXPECT_NEAR(double(sizes[0]) / (sizes[0] + sizes[1]), 0.35, 0.02);
}

// In the main window: its menus take the bar, and the File menu and the
// main toolbar follow what the user does to the sequence.
TEST_F(TestSequenceWindow, FileMenuAndMainToolbarFollowTheSequence)
{
    SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The main window's own menus, kept to be compared when it gets its bar back.
    const QList<QAction*> own = main.menuBar()->actions();
    auto* w = new frmTestSequence;
    QStringList changes;
    QObject::connect(w, &frmTestSequence::Changed, w,
                     [&](const QString& path, const QString&, int, bool dirty, bool invalid, bool opened) {
                         // One text per signal, so that a single comparison checks file name,
                         // changed, invalid and opened together.
                         changes << QStringLiteral("%1 dirty=%2 invalid=%3 opened=%4")
                                        .arg(QFileInfo(path).fileName())
                                        .arg(dirty)
                                        .arg(invalid)
                                        .arg(opened);
                     });
    WindowRegistry::showAsChild(w);
    settle();
    ASSERT_EQ(main.activeChild(), w);
    QStringList bar;
    for (QAction* a : main.menuBar()->actions())
        bar << a->text().remove('&');
    EXPECT_EQ(bar, QStringList({"File", "Window", "Help"}));
    // The child keeps no menu bar of its own; its menus are in the main window's.
    EXPECT_TRUE(w->findChildren<QMenuBar*>().isEmpty());
    EXPECT_TRUE(w->WindowActive);

    // Reads the buttons afresh on each call. Hidden is looked at first, so a hidden button is
    // never reported as on or off.
    const auto buttons = [&] {
        QStringList s;
        for (const char* k : {"New", "Open", "Save", "SaveAs", "Revert"}) {
            QAction* b = main.tlbButton(QString::fromLatin1(k));
            s << QStringLiteral("%1:%2").arg(k, !b->isVisible() ? "hidden" : b->isEnabled() ? "on" : "off");
        }
        return s.join(' ');
    };
    EXPECT_EQ(buttons(), "New:on Open:on Save:off SaveAs:on Revert:off");
    EXPECT_EQ(main.tlbButton("Open")->toolTip(), "Open...");

    // The user unticks Allow Edit with the keyboard: changed, but never saved.
    w->tabGroup->setCurrentIndex(1);
    // The box is on the Preferences tab, which was brought to the front so that it can take the
    // keyboard.
    w->ckb[0]->setFocus();
    QTest::keyClick(w->ckb[0], Qt::Key_Space);
    settle();
    EXPECT_TRUE(w->document().IsSequenceChanged());
    EXPECT_TRUE(w->windowTitle().endsWith("Untitled.tsq*")) << w->windowTitle().toStdString();
    // The same as before the change: without a file there is nothing to save over or to go back
    // to.
    EXPECT_EQ(buttons(), "New:on Open:on Save:off SaveAs:on Revert:off");
    EXPECT_FALSE(w->mnuFileSave->isEnabled());

    // Save As from the File menu, then another change: Save and Revert now.
    const QString file = QDir(folder).filePath("seq.tsq");
    // The file dialog's answer has to be waiting before Save As asks for it.
    dialogs.answerFile(file, 1);
    w->mnuFileSaveAs->trigger();
    settle();
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(w->document().IsSequenceChanged());
    EXPECT_EQ(buttons(), "New:on Open:on Save:off SaveAs:on Revert:off");
    // The file was saved with the box unticked. This Space ticks it again, so the sequence differs
    // from its file, and the file now exists to be saved over or read back.
    QTest::keyClick(w->ckb[0], Qt::Key_Space);
    settle();
    EXPECT_EQ(buttons(), "New:on Open:on Save:on SaveAs:on Revert:on");
    EXPECT_TRUE(w->mnuFileSave->isEnabled());
    EXPECT_TRUE(w->mnuFileRevert->isEnabled());
    // No controller has given the sequence limits: nothing to mark there;
    // but the window as it loads has an empty Program List, which names no
    // program, and the saved header shows it marked.
    EXPECT_EQ(changes.last().toStdString(), "seq.tsq dirty=1 invalid=1 opened=1");
    EXPECT_EQ(w->lbl[22]->property("tag").toString(), "INVALID");

    // Revert, answered Yes: back as saved.
    dialogs.answerMsgBox(vbYes);
    w->mnuFileRevert->trigger();
    settle();
    // Unticked is the state in the file, which shows that Revert took back the second Space and
    // not the first.
    EXPECT_FALSE(w->ckb[0]->isChecked());
    EXPECT_EQ(buttons(), "New:on Open:on Save:off SaveAs:on Revert:off");

    // Another window in front gives the toolbar back.
    auto* other = new QWidget;
    WindowRegistry::showAsChild(other);
    settle();
    EXPECT_FALSE(w->WindowActive);
    // The very same actions in the same order, not just equal captions.
    EXPECT_EQ(main.menuBar()->actions(), own);
    EXPECT_EQ(main.tlbButton("Open")->toolTip(), "Open Settings File...");
}

TEST_F(TestSequenceWindow, AMaximisedWindowStoresItsNormalSize)
{
    SaveSetting(SettingsSection(), QStringLiteral("Prompt Backup"), QStringLiteral("0"));
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto* w = new frmTestSequence;
    WindowRegistry::showAsChild(w);
    settle();
    const QSize normal = w->size();
    // The frame around the window is maximised, and the window grows with it.
    WindowRegistry::frameOf(w)->showMaximized();
    settle();
    // If maximising changed nothing, the stored size would be right whichever size was taken.
    ASSERT_NE(w->size(), normal);
    // Unloaded while still maximised, when the current size is the wrong one to store.
    w->Form_Unload();
    EXPECT_EQ(setting(widthKey()), QString::number(Twips::fromPixels(normal.width())));
    EXPECT_EQ(setting(heightKey()), QString::number(Twips::fromPixels(normal.height())));
}

TEST_F(TestSequenceWindow, ClosingWritesTheSettingsEvenWithNothingChanged)
{
    {
        frmTestSequence w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.Form_Unload();
        w.Form_Unload(); // once only
        EXPECT_TRUE(w.popupMenus.isEmpty());
    }
    // The split was never moved, yet its default is written out, so the settings do not depend on
    // a change.
    EXPECT_EQ(setting(splitterKey()), "0.5");
    EXPECT_FALSE(setting(widthKey()).isEmpty());
    EXPECT_FALSE(setting(heightKey()).isEmpty());
}

} // namespace
