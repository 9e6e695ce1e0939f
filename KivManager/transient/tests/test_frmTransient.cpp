// The transient window as a user meets it: the table, the graph with its
// time base, modes, cursors and readouts, the stored layout, the menu,
// export and print; and the view opened from a live session window on the
// simulated KIV-74.
#include "TransientFixture.h"
#include "TransientGraph.h"
#include "frmTransient.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "DemoControllers.h"
#include "GridKeys.h"
#include "KeyedStatusBar.h"
#include "ProgramValues.h"
#include "ProgramView.h"
#include "ProgramsPage.h"
#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "ScriptedPrintDialog.h"
#include "SessionParts.h"
#include "TestEnv.h"
#include "QuietMeter.h"
#include "TransientViews.h"
#include "Twips.h"
#include "WindowRegistry.h"
#include "frmMDI.h"
#include "frmViewEdit.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QtCharts/QLineSeries>
#include <gtest/gtest.h>

namespace {

// Two event passes with a 10 ms wait between them let short timers and queued repaints or layout
// changes run after an input. The wait is fixed and checks nothing, so a condition that may take
// longer is polled with qWaitFor instead.
void settle()
{
    QCoreApplication::processEvents();
    QTest::qWait(10);
    QCoreApplication::processEvents();
}

// The usual order in a test is to fill the program file, open the view, call showProgram and then
// act through mouse and key events, reading the result from the graph, the table and the status
// panels. The view reads from the file and the owner info held here, so it must be gone before
// these members are.
class TransientWindow : public ::testing::Test {
protected:
    // The settings section is emptied before the test, so that open finds no stored layout unless
    // the test itself has stored one by unloading a view.
    void SetUp() override
    {
        oldFolder = AppInfo::programFolder();
        AppInfo::setProgramFolder(TestEnv::freshFolder(QStringLiteral("transient")));
        SetSettingsSection(QString());
        DeleteSetting(SettingsSection());
    }
    // The view goes first, with its pending deletions, and only then is the settings section
    // cleared, so nothing stored on the way out reaches the next test. The default locale is
    // process-wide and is put back here because the export test switches it to German.
    void TearDown() override
    {
        delete view;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeleteSetting(SettingsSection());
        SetSettingsSection(QString());
        AppInfo::setProgramFolder(oldFolder);
        QLocale::setDefault(QLocale::c());
    }

    // The suffix ends up in the names of the layout settings: 2 gives "Transient Width2", 6 gives
    // "Transient Width6". The owner callback returns a copy of the member at the time of the call,
    // so a later change to owner is seen. EXPECT is used because gtest's ASSERT macros can't stand
    // in a function that returns a value.
    frmTransient* open(int suffix = 2)
    {
        view = new frmTransient;
        view->Init([this] { return owner; }, suffix);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        return view;
    }
    void showProgram(int program, bool reset = true)
    {
        view->UpdateGrid(file.db, program, std::nullopt, reset);
        settle();
    }
    QWidget* button(const QString& key) { return view->toolBar()->widgetForAction(view->toolButton(key)); }
    // The click goes to the button's widget on the toolbar and not to the action, so a hidden or
    // disabled button doesn't pass as working.
    void click(const QString& key)
    {
        QTest::mouseClick(button(key), Qt::LeftButton);
        settle();
    }
    // The time is turned into a pixel first, so the click can miss the exact time by up to about a
    // pixel's worth. Checks on values that derive from the click position therefore allow a
    // tolerance.
    void clickGraph(double time, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(view->graph()->viewport(), Qt::LeftButton, mods, view->graph()->pointAt(time));
        settle();
    }
    // Ctrl+A selects the old text so that the typed text replaces it, and Return commits the
    // value. Without the select-all the new digits would be inserted into the old ones.
    static void type(QAbstractSpinBox* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    // A missing panel and a hidden one both read as "-", which keeps them apart from a visible
    // panel with empty text.
    QString panel(const char* key) const
    {
        StatusPanel* p = view->staStatus()->panel(QString::fromLatin1(key));
        return p && p->panelVisible() ? p->panelText() : QStringLiteral("-");
    }
    // The name is always taken from column 0, whichever cell of the row is current.
    QString currentRowName() const
    {
        const QModelIndex i = view->grid()->currentIndex();
        return view->grid()->model()->index(i.row(), 0).data().toString();
    }
    // Segment 1: 0.1 s in 100 steps; segment 2 from 0.1 s: 99 steps of 0.01 s.
    void twoSegments(int program = 1)
    {
        // Step n of segment 2 starts at 0.1 + (n - 1) * 0.01 s. Step 4 thus spans 0.13 to 0.14 s,
        // and step 99 starts at 1.08 s and ends at 1.09 s, the length of one event. Several tests
        // rely on these numbers.
        file.program(program, {{"FREQ", "50"}, {"VOLT1", "100"}, {"EVENTS", "3"}});
        file.segment(program, 1, "0.1", "50", "120");
        file.segment(program, 2, "0.99", "60", "100");
    }

    ProgramFile file;
    TransientOwnerInfo owner;
    ScriptedDialogService dialogs;
    ScriptedPrintDialog printer;
    // Becomes null by itself when the view is deleted. Tests can therefore delete a view and open
    // another, and TearDown can delete whatever is left, including nothing.
    QPointer<frmTransient> view;
    QString oldFolder;
};

} // namespace

TEST_F(TransientWindow, FirstStartLayoutGridToggleAndStoredLayout)
{
    open(2);
    EXPECT_EQ(view->windowTitle(), "Transient Data");
    // Sizes are designed and stored in twips, 1440 to the inch. At 96 dpi that is 15 to the pixel,
    // so 10770 by 6030 twips is 718 by 402 pixels.
    EXPECT_EQ(view->size(), QSize(Twips::toPixels(10770), Twips::toPixels(6030)));
    EXPECT_FALSE(view->grid()->isVisible());
    EXPECT_FALSE(view->toolButton("GRID")->isChecked());
    // The graph starts at the window's left edge.
    EXPECT_LE(view->graph()->mapTo(view, QPoint(0, 0)).x(), 2);

    click("GRID");
    EXPECT_TRUE(view->grid()->isVisible());
    EXPECT_NEAR(view->grid()->width(), Twips::toPixels(4445), 8);
    // The names show whole.
    EXPECT_GE(view->grid()->columnWidth(0), static_cast<QAbstractItemView*>(view->grid())->sizeHintForColumn(0));
    EXPECT_GT(view->graph()->mapTo(view, QPoint(0, 0)).x(), view->grid()->width());

    // The close box only hides; nothing is stored until the view is unloaded.
    view->close();
    EXPECT_FALSE(view->isVisible());
    // The view must outlive its close box: the same object is shown again below, and its Unload is
    // what writes the layout.
    EXPECT_FALSE(view.isNull());
    EXPECT_FALSE(AppSettings::exists(SettingsSection(), "Transient Width2"));
    view->show();
    view->resize(Twips::toPixels(9000), Twips::toPixels(5000));
    settle();
    view->Unload();
    EXPECT_EQ(GetSetting(SettingsSection(), "Transient Grid2"), "1");
    // The stored value comes from whole pixels, so it can't match 9000 exactly. At 96 dpi 30 twips
    // are 2 pixels, and the 150 allowed for the splitter below are 10.
    EXPECT_NEAR(GetSetting(SettingsSection(), "Transient Width2").toInt(), 9000, 30);
    EXPECT_NEAR(GetSetting(SettingsSection(), "Transient Height2").toInt(), 5000, 30);
    EXPECT_NEAR(GetSetting(SettingsSection(), "Transient Splitter2").toInt(), 4445, 150);
    // Only the keys with the view's own suffix may be written. A key ending in 6 here would change
    // the first layout of the view opened next.
    EXPECT_FALSE(AppSettings::exists(SettingsSection(), "Transient Width6"));
    delete view;

    // The sequence editor's view keeps its own layout; the session's comes back.
    open(6);
    EXPECT_FALSE(view->grid()->isVisible());
    EXPECT_EQ(view->size(), QSize(Twips::toPixels(10770), Twips::toPixels(6030)));
    delete view;
    open(2);
    EXPECT_TRUE(view->grid()->isVisible());
    EXPECT_NEAR(view->width(), Twips::toPixels(9000), 2);
}

// The columns of the table that lie wholly inside its view, from the left.
static int wholeColumns(QTableView* grid)
{
    int n = 0;
    // Counting stops at the first column whose right edge lies beyond the viewport. Only right
    // edges are compared, so a column scrolled out to the left would count as well; the test below
    // checks separately that the table stands at its first column.
    while (n < grid->model()->columnCount() &&
           grid->columnViewportPosition(n) + grid->columnWidth(n) <= grid->viewport()->width())
        ++n;
    return n;
}

TEST_F(TransientWindow, TheTableFirstShowsItsNamesElapsedAndDurationWholeThenWhereTheUserPutsIt)
{
    // Names with their pictures are wider than the designed first column.
    twoSegments();
    open(6);
    showProgram(1);
    click("GRID");
    // The width is polled because the table may still be laid out after click returns. The message
    // gives the measured widths, since the outcome depends on the fonts in use.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wholeColumns(view->grid()) >= 3; }, 5000))
        << "whole columns: " << wholeColumns(view->grid()) << ", names " << view->grid()->columnWidth(0)
        << " px, table " << view->grid()->width() << " px";
    EXPECT_EQ(view->grid()->horizontalHeader()->logicalIndexAt(1), 0) << "the table starts at its names";

    // The user narrows the table with the splitter: that width stays, also
    // when the view opens again.
    QSplitterHandle* handle = view->splitter()->handle(1);
    const QPoint grip = handle->rect().center();
    // A drag of 60 pixels to the left has to leave two whole columns out of at least three. If
    // fonts or column widths change, this distance may need to change with them.
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(60, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(60, 0));
    settle();
    const int chosen = view->grid()->width();
    ASSERT_EQ(wholeColumns(view->grid()), 2) << "the user's table is narrower, at " << chosen << " px";
    // The 40 extra pixels must go to the graph: once the user has chosen a table width, resizing
    // the window leaves it alone.
    view->resize(view->width() + 40, view->height());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->grid()->width() == chosen; }, 5000));
    view->Unload();
    delete view;
    open(6);
    showProgram(1);
    // Two pixels are allowed for rounding between the stored width and the one restored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(view->grid()->width() - chosen) <= 2; }, 5000))
        << view->grid()->width() << " px against " << chosen;
}

TEST_F(TransientWindow, ExactlyOneMouseModeIsPressed)
{
    open();
    // All checked modes are joined, so two pressed buttons would read as "HAND,SELECT" and none as
    // an empty string. Either fails the comparison with a single key.
    auto pressed = [this] {
        QStringList on;
        for (const char* k : {"HAND", "ZOOM", "SELECT"})
            if (view->toolButton(k)->isChecked())
                on << k;
        return on.join(',');
    };
    EXPECT_EQ(pressed(), "SELECT");
    // ZOOM and SELECT come twice in a row because a click on the mode already pressed must not
    // release it.
    for (const char* k : {"ZOOM", "ZOOM", "HAND", "SELECT", "SELECT"}) {
        click(k);
        EXPECT_EQ(pressed(), k);
    }
    EXPECT_EQ(view->graph()->viewport()->cursor().shape(), Qt::CrossCursor);
    click("HAND");
    EXPECT_EQ(view->graph()->viewport()->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(TransientWindow, SelectClickInAStepSpansThatStep)
{
    twoSegments();
    open();
    click("GRID");
    showProgram(1);
    QSignalSpy selected(view, &frmTransient::Selected);
    // 0.135 s is the middle of step 4, so a pixel of rounding can't reach a neighbouring step. The
    // cursors must then sit on the step's bounds, 0.13 and 0.14, and not where the mouse was,
    // which is why the tolerance is so small.
    clickGraph(0.135);
    EXPECT_NEAR(view->graph()->cursorLeft(), 0.13, 1e-9);
    EXPECT_NEAR(view->graph()->cursorRight(), 0.14, 1e-9);
    EXPECT_EQ(currentRowName(), "Step 4");
    EXPECT_EQ(panel("TIME"), "Step 4");
    EXPECT_EQ(panel("COUNT"), "Segment 2");
    EXPECT_EQ(panel("F"), "-");
    ASSERT_FALSE(selected.isEmpty());
    // The signal's first argument is the segment number, 2 for a step inside segment 2. It is 0
    // for the steady state before the transient, as checked further down.
    EXPECT_EQ(selected.last().at(0).toInt(), 2);
    // The heading's first cell names the segment whose steps are at the top.
    const QTableView* grid = view->grid();
    // How many rows fit, and so which one is at the top, depends on the fonts and the window. The
    // heading is checked only if that row is a step.
    const int top = grid->rowAt(0);
    if (grid->model()->index(top, 0).data().toString().startsWith("Step")) {
        EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Segment 2");
    }

    // Before time 0: the first steady state, all panels hidden.
    view->numTimeStart()->setValue(-0.5);
    settle();
    // With the start at -0.5 s there is a stretch before time 0 to click on. The steady state
    // there has no beginning, so the left cursor is expected far outside the visible time.
    clickGraph(-0.25);
    EXPECT_EQ(currentRowName(), "Steady State");
    EXPECT_EQ(view->graph()->cursorLeft(), -1000000);
    // Each hidden panel reads as "-", so three of them joined give "---".
    EXPECT_EQ(panel("COUNT") + panel("TIME") + panel("F"), "---");
    EXPECT_EQ(selected.last().at(0).toInt(), 0);
}

TEST_F(TransientWindow, ZoomPanAndTimeBaseKeys)
{
    twoSegments();
    open();
    showProgram(1);
    // Fitted to the program: about 1.1 s of transient -> a 2 s window from 0.
    EXPECT_EQ(view->numTimeStart()->value(), 0);
    // The value is the width of the whole window, not of one division: with the start at 0 the
    // graph ends at 2 s. One event lasts 1.09 s, and 2 is the next width up in the 1-2-5 series.
    EXPECT_EQ(view->numTimeDiv()->value(), 2);
    EXPECT_DOUBLE_EQ(view->graph()->timeMax(), 2);

    type(view->numTimeDiv(), "0.2");
    type(view->numTimeStart(), "0.9");
    EXPECT_DOUBLE_EQ(view->graph()->timeMin(), 0.9);
    click("ZOOM");
    // Shift-click doubles the width and a plain click halves it, with 1.0 s kept in the middle.
    // Going out, 0.2 becomes 0.4 and the start is 1.0 - 0.2 = 0.8; going back in, the start is 1.0
    // - 0.1 = 0.9.
    clickGraph(1.0, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(view->numTimeDiv()->value(), 0.4);
    EXPECT_NEAR(view->numTimeStart()->value(), 0.8, 0.002);
    clickGraph(1.0);
    EXPECT_DOUBLE_EQ(view->numTimeDiv()->value(), 0.2);
    EXPECT_NEAR(view->numTimeStart()->value(), 0.9, 0.002);

    // The width's arrow keys step along 1-2-5, the start's by a quarter width.
    view->numTimeDiv()->setFocus();
    // From 0.2 one step up is 0.5. Two steps down from there pass 0.2 and end at 0.1.
    QTest::keyClick(view->numTimeDiv(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(view->numTimeDiv()->value(), 0.5);
    QTest::keyClick(view->numTimeDiv(), Qt::Key_Down);
    QTest::keyClick(view->numTimeDiv(), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(view->numTimeDiv()->value(), 0.1);
    type(view->numTimeStart(), "0.02");
    // A quarter of the 0.1 s width is 0.025 s. Down from 0.02 ends at 0 and not at -0.005, and Up
    // then gives 0.025.
    QTest::keyClick(view->numTimeStart(), Qt::Key_Down);
    EXPECT_EQ(view->numTimeStart()->value(), 0);
    QTest::keyClick(view->numTimeStart(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(view->numTimeStart()->value(), 0.025);
    settle();
    EXPECT_DOUBLE_EQ(view->graph()->timeMin(), 0.025);
    EXPECT_DOUBLE_EQ(view->graph()->timeMax(), 0.125);

    // The smallest width steps no further down.
    type(view->numTimeDiv(), "0.000001");
    QTest::keyClick(view->numTimeDiv(), Qt::Key_Down);
    EXPECT_DOUBLE_EQ(view->numTimeDiv()->value(), 0.000001);

    // Pan: the time grabbed stays under the mouse.
    type(view->numTimeDiv(), "0.2");
    type(view->numTimeStart(), "0.5");
    click("HAND");
    TransientGraph* g = view->graph();
    // With the window from 0.5 to 0.7 s the grab point is at its centre, which leaves room for the
    // 100 pixel drag. Dragging to the left brings later times into view, so the start must grow.
    const QPoint from = g->pointAt(0.6);
    const QPoint to = from + QPoint(-100, 0);
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, from);
    // The move is built by hand so that it reports the left button as held down while no button
    // changes, as a mouse move within a drag does.
    QMouseEvent move(QEvent::MouseMove, to, g->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(g->viewport(), &move);
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, to);
    settle();
    EXPECT_GT(view->numTimeStart()->value(), 0.5);
    EXPECT_NEAR(g->timeAt(to), 0.6, 0.003);
}

TEST_F(TransientWindow, KeyboardSelectsRowsAndReadsThemOut)
{
    // Three phases, 3 events: a 0.2 s segment and three short ones.
    file.program(1, {{"FORM", "3"}, {"FREQ", "50"}, {"VOLT1", "100"}, {"VOLT2", "100"}, {"VOLT3", "100"},
                     {"EVENTS", "3"}});
    file.segment(1, 1, "0.2", "50", "100");
    file.segment(1, 2, "0.0006", "50", "100");
    file.segment(1, 3, "0.0006", "50", "100");
    file.segment(1, 4, "0.0008", "55", "107");
    open();
    click("GRID");
    showProgram(1);
    EXPECT_EQ(currentRowName(), "Steady State");
    view->grid()->setFocus();
    QTest::keyClick(view->grid(), Qt::Key_Down);
    settle();
    EXPECT_EQ(currentRowName(), "Transient Event");
    EXPECT_EQ(panel("COUNT"), "Time Based Transient");
    EXPECT_EQ(panel("TIME"), "3 Events");
    EXPECT_EQ(panel("F"), "0.218327 Sec/Event");
    EXPECT_EQ(panel("VA"), "4 Segments");
    // Segment 1 has 100 of these steps, as its own row shows below, which leaves 20 for the three
    // short segments together.
    EXPECT_EQ(panel("VB"), "120 Total Steps");
    EXPECT_EQ(panel("VC"), "-");

    // The graph's arrow keys walk the rows too.
    view->graph()->setFocus();
    QTest::keyClick(view->graph(), Qt::Key_Down);
    settle();
    EXPECT_EQ(currentRowName(), "Segment 1");
    EXPECT_EQ(panel("TIME"), "100 Steps");
    EXPECT_EQ(view->staStatus()->panel("F")->picture(), "DELTA");
    // Up returns to "Transient Event", the first Left goes on to the opening "Steady State" and
    // the second finds no row above it and must stay there. Left thus acts like Up and doesn't
    // wrap round to the last row.
    QTest::keyClick(view->graph(), Qt::Key_Up);
    QTest::keyClick(view->graph(), Qt::Key_Left);
    QTest::keyClick(view->graph(), Qt::Key_Left);
    settle();
    EXPECT_EQ(currentRowName(), "Steady State");
    // The first and the last row have the same name, so the name alone doesn't prove that End
    // moved. The time window does: it must now include 0.2183 s, where the event ends.
    QTest::keyClick(view->grid(), Qt::Key_End);
    settle();
    EXPECT_EQ(currentRowName(), "Steady State");
    // The closing steady state starts after the window: the window follows.
    EXPECT_LE(view->graph()->timeMin(), 0.2183);
    EXPECT_GE(view->graph()->timeMax(), 0.2183);
}

TEST_F(TransientWindow, PhaseBoxesAndLineToLine)
{
    file.program(1, {{"FORM", "3"}, {"FREQ", "60"}, {"VOLT1", "100"}, {"VOLT2", "100"}, {"VOLT3", "100"}});
    file.program(2, {{"FORM", "2"}});
    open();
    showProgram(1);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(view->graph()->traceVisible(p));
    EXPECT_EQ(view->ckbPhase(0)->text().remove('&'), "Phase A");
    QTest::mouseClick(view->ckbPhase(1), Qt::LeftButton);
    // Phase B is switched off here and must still be off after the change to line-to-line below:
    // the boxes get new captions but keep their state.
    EXPECT_FALSE(view->graph()->traceVisible(1));
    QTest::mouseClick(view->optLine(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->ckbPhase(0)->text().remove('&'), "Phase A-B");
    EXPECT_EQ(view->ckbPhase(2)->text().remove('&'), "Phase C-A");
    EXPECT_FALSE(view->graph()->traceVisible(1));
    EXPECT_EQ(view->graph()->voltsMax(), 500);
    const QList<QPointF> ab = view->graph()->trace(0)->points();
    ASSERT_FALSE(ab.isEmpty());
    // 100 V rms has a peak of 141.4 V, and two such phases 120 degrees apart differ by up to 141.4
    // * 1.732 = 244.9 V. One volt is allowed because the highest drawn point needn't fall exactly
    // on the peak.
    EXPECT_NEAR(std::max_element(ab.begin(), ab.end(), [](auto a, auto b) { return a.y() < b.y(); })->y(), 244.9, 1.0)
        << "A-B of two 141.4 V peaks 120 degrees apart";

    showProgram(2);
    EXPECT_EQ(view->ckbPhase(0)->text().remove('&'), "Phase AB");
    EXPECT_FALSE(view->ckbPhase(1)->isVisible());
    EXPECT_FALSE(view->optLine(1)->isVisible());
    // The line-to-line choice made for program 1 must not carry over: this program has a single
    // trace, and its scale is 200 and not 500.
    EXPECT_EQ(view->graph()->voltsMax(), 200);

    // No such program: nothing drawn, the three boxes shown.
    showProgram(9);
    // Program 9 was never put into the file. What program 2 left behind, its trace, cursors,
    // status bar and rows, has to be gone as well.
    EXPECT_FALSE(view->graph()->traceVisible(0));
    EXPECT_FALSE(view->graph()->cursorsVisible());
    EXPECT_TRUE(view->ckbPhase(2)->isVisible());
    EXPECT_FALSE(view->staStatus()->isVisible());
    EXPECT_EQ(view->grid()->model()->rowCount(), 0);
}

TEST_F(TransientWindow, MenuExportWritesEveryRowAsTheViewShowsIt)
{
    // German writes a decimal comma, which would split a number in the table rows into two fields.
    // The rows are therefore expected with a point, such as 1.08, whatever the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    twoSegments();
    open();
    click("GRID");
    showProgram(1);
    // A left click on the table opens nothing; a right click the menu.
    const QRect r = view->grid()->visualRect(view->grid()->model()->index(1, 1));
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(view->popupMenu()->isVisible());
    const QPoint at = r.center();
    // QTest's mouse click sends only the press and the release to the widget, so the context menu
    // event for the table is sent by hand, with the global position that belongs to the clicked
    // cell.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view->grid()->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->grid()->viewport(), &menu);
    settle();
    ASSERT_TRUE(view->popupMenu()->isVisible());
    QStringList items;
    for (QAction* a : view->popupMenu()->actions())
        items << a->text();
    EXPECT_EQ(items, QStringList({"Export...", "Print..."}));

    const QString csv = TestEnv::freshFolder("transient-export") + "/run.csv";
    // The answer must be in place before the menu item is chosen, because the file dialog is asked
    // for while the Return key is being handled.
    dialogs.answerFile(csv);
    QTest::keyClick(view->popupMenu(), Qt::Key_Down);
    QTest::keyClick(view->popupMenu(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, "Export Output Voltage Simulation Data To:");
    EXPECT_EQ(dialogs.lastFileRequest().filter, "Comma Delimited (*.csv)|*.csv");
    EXPECT_EQ(QDir::fromNativeSeparators(GetSetting(SettingsSection(), "Meter Data Path")), QFileInfo(csv).absolutePath());

    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n");
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[0], "Transient Data");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Transient Type, Events, Event Time, Segments, Total Steps");
    // The event time in this summary line is expected in the locale's form, 1,09 for 1.09 s,
    // unlike the table rows. The read-back below starts after this line.
    EXPECT_TRUE(lines[3].startsWith("Time,3,1,09")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], ",Elapsed,Duration,Freq,V1");
    EXPECT_TRUE(lines.contains("Step 99,1.08,0.01,60.0,100.0"));

    // Read back as comma-separated values, every row below the summary is
    // the table as the view shows it (also rows never scrolled into view).
    QProcess py;
    // Python's csv module serves as an independent reader, so python3 must be on the path. The
    // title, two empty lines and two summary lines make up rows 0 to 4, so rows[5:] begins with
    // the column headings.
    py.start("python3", {"-c", "import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                               "for r in rows[5:]: print('|'.join(r))",
                         csv});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QStringList read = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QAbstractItemModel* m = view->grid()->model();
    // The extra line is the heading row, which is also why row n of the model is compared with
    // line n + 1. Splitting skips the empty piece after the last line break.
    ASSERT_EQ(read.size(), m->rowCount() + 1);
    for (int row = 0; row < m->rowCount(); ++row) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(row, c).data().toString();
        ASSERT_EQ(read[row + 1], cells.join('|')) << row;
    }

    // A cancelled dialog writes nothing.
    QFile::remove(csv);
    // The earlier file was removed first, so a file found afterwards could only come from the
    // cancelled export.
    dialogs.answerFile(std::nullopt);
    view->ExportData();
    EXPECT_FALSE(QFile::exists(csv));
}

// The menu from the keyboard alone: Shift+F10 on the table (at its current
// row) and on the graph opens Export / Print; Escape closes it.
TEST_F(TransientWindow, ShiftF10OpensTheMenuOnTheTableAndOnTheGraph)
{
    twoSegments();
    open();
    click("GRID");
    showProgram(1);
    for (QWidget* w : {static_cast<QWidget*>(view->grid()), static_cast<QWidget*>(view->graph())}) {
        const std::string what = w->objectName().toStdString();
        w->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(w->hasFocus()) << what;
        ASSERT_FALSE(view->popupMenu()->isVisible()) << what;
        QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
        settle();
        ASSERT_TRUE(view->popupMenu()->isVisible()) << what;
        QStringList items;
        for (QAction* a : view->popupMenu()->actions())
            items << a->text();
        EXPECT_EQ(items, QStringList({"Export...", "Print..."})) << what;
        // Both rectangles are in screen coordinates. The menu has to open over the widget that had
        // the focus, since with the keyboard there is no mouse position to go by.
        EXPECT_TRUE(view->popupMenu()->geometry().intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()))) << what;
        // The menu must be closed before the next pass, which begins by checking that it is not
        // open.
        QTest::keyClick(view->popupMenu(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(view->popupMenu()->isVisible()) << what;
    }
}

TEST_F(TransientWindow, PrintsOnePageWithTheTitleAndScale)
{
    file.program(1, {{"FORM", "3"}, {"FREQ", "60"}});
    open();
    showProgram(1);
    const QString pdf = TestEnv::freshFolder("transient-print") + "/print.pdf";
    printer.answer(pdf);
    QTest::mouseClick(view->ckbPhase(1), Qt::LeftButton);
    const QPoint at = view->graph()->pointAt(0.01);
    // On the graph the right click alone is enough to open the menu; the table needed a context
    // menu event of its own.
    QTest::mouseClick(view->graph()->viewport(), Qt::RightButton, {}, at);
    settle();
    ASSERT_TRUE(view->popupMenu()->isVisible());
    // With nothing highlighted yet, Up goes to the last item, which is Print, just as Down goes to
    // Export in the export test.
    QTest::keyClick(view->popupMenu(), Qt::Key_Up);
    QTest::keyClick(view->popupMenu(), Qt::Key_Return);
    settle();
    ASSERT_EQ(printer.shown().size(), 1u);
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so counting them counts the pages.
    EXPECT_EQ(text.count('\f'), 1) << "one page";
    EXPECT_TRUE(text.contains("Transient Data"));
    EXPECT_TRUE(text.contains("200")) << "the volts scale";
    // Cancelled: nothing printed.
    view->PrintData();
    // No answer was set for this second dialog, which stands for Cancel. The count shows that the
    // dialog did come up.
    EXPECT_EQ(printer.shown().size(), 2u);
}

TEST_F(TransientWindow, ReachableAtDefaultMaximisedAndMinimumSize)
{
    // The grid keys of the program (its main window installs them).
    GridKeys::installEverywhere();
    twoSegments();
    open();
    click("GRID");
    showProgram(1);
    // Events are settled before the check, because a resize or a change of window state is laid
    // out only afterwards and the old geometry would be measured otherwise.
    auto check = [this](const char* what) {
        settle();
        const QStringList problems = Reachability::problems(view);
        EXPECT_TRUE(problems.isEmpty()) << what << ":\n  " << problems.join("\n  ").toStdString();
    };
    check("default size");
    const QStringList round = Reachability::tabWalkProblems(view);
    EXPECT_TRUE(round.isEmpty()) << "Tab round:\n  " << round.join("\n  ").toStdString();
    view->showMaximized();
    check("maximised");
    view->showNormal();
    view->resize(view->minimumSizeHint());
    check("minimum size");
}

// ---- opened from a live session window ----------------------------------------------------

namespace {

class TransientFromSession : public TransientWindow {
protected:
    // The base SetUp runs first because it empties the settings section; values saved before it
    // would be lost. They have to be in place before a test builds its main window and connects.
    void SetUp() override
    {
        TransientWindow::SetUp();
        WindowFactories f;
        // A session window that can't load is never shown, and the caller gets null instead of a
        // widget.
        f.openSessionWindow = [](const QString& title, const QString& path, int mode) -> QWidget* {
            auto* w = new frmViewEdit;
            w->InitTable(title, path, mode);
            if (!w->Load())
                return nullptr;
            w->ShowWindow();
            return w;
        };
        SetWindowFactories(f);
        TransientViews::install();
        // A meter that takes no readings: these tests are not about the meter's.
        QuietMeter::install();
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", DemoControllers::file("KIV-74"));
        SaveSetting(SettingsSection(), "Prompt Backup", "0");
    }
    // The factories and the quiet meter are process-wide and are removed only once the windows are
    // gone. The view may have been deleted with its main window by then; the pointer is null in
    // that case and the base TearDown has nothing to delete.
    void TearDown() override
    {
        // One at a time: a window may end others it owns.
        for (QList<QWidget*> open = WindowRegistry::windows(); !open.isEmpty(); open = WindowRegistry::windows())
            delete WindowRegistry::frameOf(open.first());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetWindowFactories({});
        SessionParts::setTransientFactory(nullptr);
        QuietMeter::uninstall();
        TransientWindow::TearDown();
    }
    // The item is scrolled into view first, since its rectangle can lie outside the viewport and
    // the click would then miss it.
    static void clickNode(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        settle();
    }
    // The button is found by its caption, so renaming it breaks these tests. Callers check for
    // null.
    static QPushButton* viewKey(frmViewEdit* w)
    {
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == "View")
                return b;
        return nullptr;
    }
};

} // namespace

namespace {
// Message boxes that, as real ones do, take the activation while they are
// up and give it back, with the focus, to the window and control that had
// them only after their call has returned (and after what the caller queued
// then), as the window system does.
class NoticesGiveTheFocusBack : public ScriptedDialogService {
public:
    int msgBox(const QString& prompt, int style, const QString& title) override
    {
        // Window and control are noted before the box takes the activation. They are held weakly
        // because either may be destroyed before the focus is handed back.
        QPointer<QWidget> owner = QApplication::activeWindow();
        QPointer<QWidget> had = owner ? owner->focusWidget() : nullptr;
        mBox.setWindowTitle(title);
        mBox.show();
        mBox.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&mBox));
        const int answer = ScriptedDialogService::msgBox(prompt, style, title);
        mBox.hide();
        // The outer timer fires only after msgBox has returned to the event loop, and the inner
        // one then queues behind whatever the caller posted in the meantime. A view that merely
        // raises itself with one queued call after the notice would therefore lose the focus
        // again, which is the case the test is about.
        QTimer::singleShot(0, qApp, [had, owner] {
            QTimer::singleShot(0, qApp, [had, owner] {
                if (owner)
                    owner->activateWindow();
                if (had)
                    had->setFocus(Qt::ActiveWindowFocusReason);
            });
        });
        return answer;
    }

private:
    QWidget mBox;
};
} // namespace

// A program whose waveform the controller lacks: the view tells so, and once
// the notice has closed (and handed the focus back to the session window's
// View key) the view is the active window, in front of the session window.
TEST_F(TransientFromSession, TheViewIsInFrontOnceItsMissingWaveformNoticeHasClosed)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.resize(1300, 900);
    main.show();
    // The main window must really be active before the notice appears, because the message box
    // gives the activation back to the window that had it.
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.tlbMDI_ButtonClick("Control");
    auto* session = qobject_cast<frmViewEdit*>(main.activeChild());
    ASSERT_NE(session, nullptr);
    session->Connect();
    ASSERT_TRUE(session->sessionConnected());
    settle();

    NoticesGiveTheFocusBack notices;
    const ProgramsPage* programs = session->findChild<ProgramsPage*>(QStringLiteral("fra1"));
    ASSERT_NE(programs, nullptr);
    clickNode(programs->trvProgSeg, programs->node(ProgramView::programKey(5)));
    QPushButton* key = viewKey(session);
    ASSERT_NE(key, nullptr);
    QTest::mouseClick(key, Qt::LeftButton);
    settle();
    ASSERT_FALSE(notices.prompts("msgbox").empty());
    EXPECT_EQ(notices.prompts("msgbox").front().title, "Missing Waveform");

    // From here on the fixture's helpers, such as panel and click, work on the session's own view
    // and not on one made by open.
    view = qobject_cast<frmTransient*>(session->frmTrans()->window());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    // Once the main window is active again, the view is in front with the focus.
    QDeadlineTimer wait(5000);
    // The focus comes back through queued calls, so the state is polled for up to 5 s. The
    // separate checks after the loop tell which of the three conditions was not met.
    while (!wait.hasExpired() && !(QApplication::activeWindow() == &main && main.activeChild() == view
                                   && view->isAncestorOf(QApplication::focusWidget())))
        QTest::qWait(20);
    // The view is a child window inside the main window, so the active top-level window is the
    // main one, and the view is in front when it is the active child.
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_EQ(main.activeChild(), view);
    EXPECT_TRUE(view->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(TransientFromSession, ViewKeyShowsTheSelectedProgramsTransient)
{
    frmMDI main;
    main.MDIForm_Load(StartupKeys{false, true});
    main.resize(1300, 900);
    main.show();
    main.tlbMDI_ButtonClick("Control");
    auto* session = qobject_cast<frmViewEdit*>(main.activeChild());
    ASSERT_NE(session, nullptr);
    session->Connect();
    ASSERT_TRUE(session->sessionConnected());
    settle();

    const ProgramsPage* programs = session->findChild<ProgramsPage*>(QStringLiteral("fra1"));
    ASSERT_NE(programs, nullptr);
    QTreeWidget* tree = programs->trvProgSeg;
    QTreeWidgetItem* p5 = programs->node(ProgramView::programKey(5));
    ASSERT_NE(p5, nullptr);
    clickNode(tree, p5);
    QPushButton* key = viewKey(session);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->isVisible() && key->isEnabled());
    QTest::mouseClick(key, Qt::LeftButton);
    settle();

    view = qobject_cast<frmTransient*>(session->frmTrans()->window());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(main.activeChild(), view);
    const TransientModel& m = view->model();
    EXPECT_EQ(m.mForm, 3);
    EXPECT_EQ(m.mTransientType, Transient::Time);
    EXPECT_EQ(m.mLastSegment, 2);
    EXPECT_EQ(m.mTotalSteps, 200); // two 0.5 s segments of 100 steps
    EXPECT_NEAR(m.mEventTime, 1.0, 1e-6);
    EXPECT_EQ(view->graph()->traceCount(), 3);
    // While the view is active the main toolbar's Save exports and Print prints.
    EXPECT_EQ(main.tlbButton("Save")->toolTip(), "Export");
    EXPECT_TRUE(main.tlbButton("Save")->isEnabled());
    EXPECT_TRUE(main.tlbButton("Print")->isEnabled());

    // Picking segment 2 in the view picks it in the session's tree.
    click("GRID");
    const QAbstractItemModel* rows = view->grid()->model();
    int seg2 = -1;
    // The row is looked up by name because its number depends on how many steps the segment before
    // it has.
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->index(r, 0).data().toString() == "Segment 2")
            seg2 = r;
    ASSERT_GE(seg2, 0);
    // A row outside the viewport can't be clicked, and segment 2 comes after the 100 steps of
    // segment 1.
    view->grid()->scrollTo(rows->index(seg2, 0));
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {},
                      view->grid()->visualRect(rows->index(seg2, 1)).center());
    settle();
    // The choice has travelled back from the view to the session, whose tree now stands on segment
    // 2 of program 5.
    EXPECT_EQ(programs->selectedNode(), programs->node(ProgramView::segmentKey(5, 2)));
    EXPECT_EQ(panel("COUNT"), "Segment 2");
    EXPECT_EQ(panel("TIME"), "100 Steps");

    // The close box hides the view; the View key brings it back as it was.
    auto* frame = qobject_cast<QMdiSubWindow*>(WindowRegistry::frameOf(view));
    // The close goes to the subwindow frame round the view, as it does when the user clicks the
    // close box.
    ASSERT_NE(frame, nullptr);
    frame->close();
    settle();
    ASSERT_FALSE(view.isNull());
    EXPECT_FALSE(view->isVisible());
    QTest::mouseClick(key, Qt::LeftButton);
    settle();
    EXPECT_TRUE(view->isVisible());
    // The tree now stands on a segment and no longer on the program, yet the View key still shows
    // the whole of program 5 with its 200 steps.
    EXPECT_EQ(view->model().mTotalSteps, 200);

    // The session's unload stores the view's layout.
    session->Unload();
    // Unload may leave deletions queued, and they are carried out before the settings are read.
    // The suffix 2 marks the session's view, and "1" records that its table was showing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(GetSetting(SettingsSection(), "Transient Grid2"), "1");
}
