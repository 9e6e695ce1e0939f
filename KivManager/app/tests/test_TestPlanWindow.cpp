// The test plan window as the user meets it in the program: a plan picked
// in the Studio's Duva Reridav menu, its objective edited, the Studio and the
// program closed with the plan changed, the controller's status on its
// status bar, and the report's state in its template cell.
#include "StudioAppTest.h"
#include "../../test-run/tests/RunLibraries.h"
#include "KeyedStatusBar.h"
#include "PathHelpers.h"
#include "TestPlanDocument.h"
#include "frmTestPlan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class TestPlanWindow : public StudioAppTest {
protected:
    // The libraries the program registers besides the windows: the test
    // sequence window's report window among them.
    RunLibraries libraries;

    // "Line.tpl" in the Duva Reridav folder, saved as version 1.1: an
    // objective and one step whose sequence is not there.
    QString writePlan()
    {
        const QString path = folder + QStringLiteral("/Duva Reridav/Line.tpl");
        TestPlanDocument doc;
        doc.mnuFileNew_Click();
        doc.mInfo.Desc = QStringLiteral("{\\rtf1\\ansi Line objective\\par}");
        doc.ReadStepSummary(folder + QStringLiteral("/Duva Reridav/gone.tsq"), true);
        doc.mSteps.append(doc.mStepScratch[0]);
        doc.mInfo.Version = QStringLiteral("1.0");
        EXPECT_TRUE(doc.SaveTestPlan(path));
        return path;
    }
    // Picks `path` in the menu of the Studio's Duva Reridav button; the test
    // plan window in front afterwards, or nullptr.
    frmTestPlan* planFromMenu(const QStringList& path)
    {
        auto* button = qobject_cast<QToolButton*>(studio->tlbMain->widgetForAction(studio->tlbButton("TEST_MANAGER")));
        if (!button)
            return nullptr;
        pickInNextMenu(path);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
        (void)QTest::qWaitFor([&] { return qobject_cast<frmTestPlan*>(main->activeChild()) != nullptr; }, 10000);
        settle();
        return qobject_cast<frmTestPlan*>(main->activeChild());
    }
    // Types into the objective and leaves it for the Preferences tab.
    static void editObjective(frmTestPlan* w, const QString& text)
    {
        QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(0).center());
        QTest::mouseClick(w->rtf[2]->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
        QTest::keyClick(w->rtf[2], Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(w->rtf[2], text);
        QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(1).center());
        settle();
    }
    size_t savePrompts() const
    {
        size_t n = 0;
        for (const auto& p : dialogs.prompts(QStringLiteral("msgbox")))
            n += p.title == QLatin1String("Save Test Plan");
        return n;
    }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A plan picked in the menu shows with its objective and file facts; an
// edit marks the caption, and closing the Studio asks once.
TEST_F(TestPlanWindow, OpenedFromTheStudiosMenuAndClosedWithTheStudio)
{
    const QString plan = writePlan();
    const QByteArray saved = bytes(plan);
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestPlan> w = planFromMenu({QStringLiteral("Line.tpl")});
    ASSERT_TRUE(w) << "the plan window did not open";
    EXPECT_EQ(w->windowTitle(), "Test Plan - SIM::Studio - Line.tpl");
    EXPECT_TRUE(w->rtf[2]->toPlainText().contains("Line objective"));
    EXPECT_EQ(w->selectedTabKey(), "OBJECTIVE");
    QStringList bar;
    for (QAction* a : main->menuBar()->actions())
        bar << a->text().remove('&');
    EXPECT_EQ(bar, QStringList({"File", "Window", "Help"}));
    EXPECT_FALSE(w->mnuFileSave->isEnabled());
    EXPECT_FALSE(w->mnuFileRevert->isEnabled());
    ASSERT_EQ(w->document().mSteps.size(), 1);
    EXPECT_TRUE(w->document().mSteps[0].Missing);

    // The Preferences tab shows the file.
    QTest::mouseClick(w->tabGroup, Qt::LeftButton, {}, w->tabGroup->tabRect(1).center());
    settle();
    EXPECT_EQ(w->selectedTabKey(), "PREFS");
    EXPECT_TRUE(w->fra[6]->isVisible());
    EXPECT_EQ(w->lbl[27]->text(), "File Path: " + plan);
    EXPECT_EQ(w->lbl[26]->text(), "Version: 1.1");
    EXPECT_TRUE(w->lbl[28]->text().startsWith("Last Updated: "));
    EXPECT_TRUE(w->ckb[0]->isChecked());

    editObjective(w, QStringLiteral(" and more"));
    EXPECT_EQ(w->windowTitle(), "Test Plan - SIM::Studio - Line.tpl*");
    EXPECT_TRUE(w->mnuFileSave->isEnabled());
    EXPECT_TRUE(w->mnuFileRevert->isEnabled());

    dialogs.answerMsgBox(vbNo);
    WindowRegistry::frameOf(studio)->close();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(savePrompts(), 1u);
    EXPECT_EQ(dialogs.prompts("msgbox").front().text, "Save changes to \"Line.tpl\"?");
    EXPECT_FALSE(studio);
    EXPECT_FALSE(w);
    EXPECT_EQ(bytes(plan), saved);
    EXPECT_FALSE(Database::isInUse(plan));
}

// The program's own close with a changed plan asks once per close: Cancel
// keeps the program and the plan, Yes saves it and the program ends.
TEST_F(TestPlanWindow, ProgramExitWithAChangedPlanAsksOnce)
{
    const QString plan = writePlan();
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestPlan> w = planFromMenu({QStringLiteral("Line.tpl")});
    ASSERT_TRUE(w);
    editObjective(w, QStringLiteral(" edited"));
    ASSERT_TRUE(w->document().IsPlanChanged());

    dialogs.answerMsgBox(vbCancel);
    main->mnuFileExit->trigger();
    settle();
    EXPECT_EQ(savePrompts(), 1u);
    EXPECT_TRUE(main->isVisible());
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->document().IsPlanChanged());

    dialogs.answerMsgBox(vbYes);
    main->mnuFileExit->trigger();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(savePrompts(), 2u);
    EXPECT_FALSE(main->isVisible());
    TestPlanDocument back;
    ASSERT_EQ(back.OpenTestPlan(plan), 0);
    EXPECT_TRUE(back.mInfo.Desc.contains("edited"));
    EXPECT_EQ(back.mInfo.Version, "1.2");
}

// New in the menu gives an untitled plan; the controller's status messages
// and its enable requests reach the window's status bar and controls.
TEST_F(TestPlanWindow, NewPlanFollowsTheControllersStatus)
{
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestPlan> w = planFromMenu({QStringLiteral("New"), QStringLiteral("Test Plan")});
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Test Plan - SIM::Studio - Untitled.tpl");
    EXPECT_FALSE(w->mnuFileSave->isEnabled());
    EXPECT_TRUE(w->mnuFileSaveAs->isEnabled());

    KeyedStatusBar* bar = w->staStatus;
    studio->mOwned.StatusMessage(QStringLiteral("Reading programs..."));
    settle();
    EXPECT_TRUE(bar->panel("STATUS")->panelVisible());
    EXPECT_EQ(bar->panel("STATUS")->panelText(), "Reading programs...");
    EXPECT_TRUE(bar->panel("PROGRESS")->panelVisible());
    EXPECT_FALSE(bar->panel("ERR")->panelVisible());
    studio->mOwned.progress(40);
    studio->mOwned.flushProgress();
    EXPECT_EQ(w->prgStatus->value(), 40);
    studio->mOwned.StatusMessage(QString());
    settle();
    EXPECT_FALSE(bar->panel("STATUS")->panelVisible());
    EXPECT_TRUE(bar->panel("ERR")->panelVisible());
    EXPECT_EQ(bar->panel("PROG")->panelText(), studio->staStatus->panel("PROG")->panelText());

    studio->mOwned.EnableControls(false);
    EXPECT_FALSE(w->tabGroup->isEnabled());
    EXPECT_FALSE(w->gridSteps->isEnabled());
    studio->mOwned.EnableControls(true);
    EXPECT_TRUE(w->tabGroup->isEnabled());
}

// The report window's state reaches both windows that show it, open at
// once: a new report from a template and typing into the report change the
// plan's template cell (italic, "*", Load) and the sequence window's
// template list; a plan window closed meanwhile keeps what it showed.
TEST_F(TestPlanWindow, TheReportsStateShowsInThePlanAndTheSequenceWindow)
{
    QDir(folder).mkpath(QStringLiteral("Test Reports/Templates"));
    {
        QFile t(folder + QStringLiteral("/Test Reports/Templates/Line.rtf"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("{\\rtf1\\ansi Line report\\par}");
    }
    ASSERT_TRUE(studioOnDemo());
    QPointer<frmTestPlan> plan = planFromMenu({QStringLiteral("New"), QStringLiteral("Test Plan")});
    ASSERT_TRUE(plan);

    // The plan's template, chosen with the keys in its cell's list.
    QTest::mouseClick(plan->tabGroup, Qt::LeftButton, {}, plan->tabGroup->tabRect(1).center());
    settle();
    ASSERT_EQ(plan->selectedTabKey(), "PREFS");
    plan->gridTemplate->setFocus();
    QTest::keyClick(plan->gridTemplate, Qt::Key_F2);
    settle();
    ASSERT_TRUE(plan->cbo->isVisible());
    for (int i = 0; i < 4 && plan->cbo->currentText() != "Line"; ++i)
        QTest::keyClick(plan->cbo, Qt::Key_Down);
    QTest::keyClick(plan->cbo, Qt::Key_Return);
    settle();
    const auto planCell = [&] { return plan->gridTemplate->item(0, 0)->text(); };
    const auto planItalic = [&] { return plan->gridTemplate->item(0, 0)->font().italic(); };
    ASSERT_EQ(planCell(), "Line");
    EXPECT_TRUE(planItalic()) << "the report has another template";
    EXPECT_TRUE(plan->cmdLoadTemplate->isEnabled());

    frmTestSequence* sequence = testManagerMenu({QStringLiteral("New"), QStringLiteral("Test Sequence")});
    ASSERT_TRUE(sequence);
    ASSERT_TRUE(plan->isVisible()) << "both windows are open";
    const auto manual = [&] { return sequence->gridTemplate->itemText(0); };
    EXPECT_EQ(manual(), "Manual <Blank>");

    // The report window, from the Window list.
    auto* report = qobject_cast<frmReport*>(sequence->mFrmReport ? sequence->mFrmReport->window() : nullptr);
    ASSERT_TRUE(report);
    pickInNextMenu({report->windowTitle()});
    QTest::keyClick(main.get(), Qt::Key_W, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->activeChild() == report; }, 10000));

    // A new report from the plan's template: the plan has nothing to load.
    pickInNextMenu({QStringLiteral("New"), QStringLiteral("Line")});
    QTest::keyClick(main.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !planItalic(); }, 10000));
    EXPECT_EQ(planCell(), "Line");
    EXPECT_FALSE(plan->cmdLoadTemplate->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return manual() == "Manual <Line>"; }, 10000)) << manual().toStdString();

    // Typing into the report: its unsaved changes are marked in both.
    QTest::mouseClick(report->tec->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(report->tec, "Checked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return planCell() == "Line*"; }, 10000)) << planCell().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return manual() == "Manual <Line*>"; }, 10000)) << manual().toStdString();
    EXPECT_FALSE(planItalic());

    // The plan window closed, neither the report's changes nor the plan
    // kept: the report starts anew. Typing into it again reaches the
    // sequence window, not the closed plan window; a plan opened again
    // catches up.
    dialogs.answerMsgBox(vbNo);
    dialogs.answerMsgBox(vbNo);
    WindowRegistry::frameOf(plan)->close();
    settle();
    ASSERT_TRUE(plan);
    ASSERT_FALSE(plan->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manual().contains(u'*'); }, 10000)) << manual().toStdString();
    settle();
    const QString closedCell = planCell();
    const QString closedCaption = plan->windowTitle();
    pickInNextMenu({report->windowTitle()});
    QTest::keyClick(main.get(), Qt::Key_W, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->activeChild() == report; }, 10000));
    QTest::mouseClick(report->tec->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(report->tec, "Again");
    ASSERT_TRUE(QTest::qWaitFor([&] { return manual().contains(u'*'); }, 10000)) << manual().toStdString();
    settle();
    EXPECT_EQ(planCell(), closedCell);
    EXPECT_EQ(plan->windowTitle(), closedCaption);

    dialogs.answerMsgBox(vbNo);
    ASSERT_EQ(planFromMenu({QStringLiteral("New"), QStringLiteral("Test Plan")}), plan);
    EXPECT_EQ(planCell(), manual());
}

} // namespace

