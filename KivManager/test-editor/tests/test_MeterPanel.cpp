// The Meter step panel as a user works it in the test sequence window: a
// sequence opened from its file, a Meter row clicked, then the panel's
// boxes, check pictures, limit cells, item menu, keys and column drags; what
// the step then holds and what the step list shows.

#include "TestSequenceWindowTest.h"

#include "LocaleRuns.h"

#include "AppInfo.h"
#include "AppSettings.h"
#include "Database.h"
#include "MeterPanel.h"
#include "PageKeys.h"
#include "ProgramValues.h"
#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "TestEnv.h"
#include "TestSteps.h"
#include "WindowRegistry.h"
#include "frmTestSequence.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using TestSteps::plainStep;

const QString kCrLf = QStringLiteral("\r\n");

QString text(std::initializer_list<const char*> lines)
{
    QStringList l;
    for (const char* s : lines)
        l << QString::fromLatin1(s);
    return l.join(kCrLf);
}

QString preset(int type)
{
    return QString::number(type) + MeterParameter::presetFor(type);
}

class MeterPanelTest : public TestSequenceWindowTest {
protected:
    MeterPanelTest() : TestSequenceWindowTest("meterpanel") {}
    void TearDown() override
    {
        PopupKeys::closePopups();
        w.reset();
        TestSequenceWindowTest::TearDown();
    }
    // The window with a sequence of Meter steps (one per text) opened
    // through File, Open, the Step Value tab chosen and step `row` clicked.
    void open(const QStringList& parameters, int row = 0)
    {
        QList<TestStepRecord> steps;
        for (int i = 0; i < parameters.size(); ++i)
            steps << plainStep(TestStepType::Meter, QStringLiteral("Meter %1").arg(i + 1), parameters[i]);
        const QString path = writeSequence(steps, QStringLiteral("meter.tsq"));
        w = std::make_unique<frmTestSequence>();
        w->resize(1100, 700);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        dialogs.answerFile(path, 1);
        w->mnuFileOpen->trigger();
        settle();
        ASSERT_EQ(w->document().mSteps.size(), parameters.size());
        QTabBar* tabs = w->tabGroup->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        clickStep(row);
    }
    void clickStep(int row)
    {
        const QRect r = w->gridSteps->visualRect(w->stepModel->index(row, 1));
        QTest::mouseClick(w->gridSteps->viewport(), Qt::LeftButton, {}, r.center());
        settle();
    }
    MeterPanel& panel() { return *w->meterPanel; }
    MeterGrid* grid() { return w->meterPanel->gridMeter; }
    QPoint cellAt(int row, int col) { return grid()->visualRect(grid()->model()->index(row, col)).center(); }
    void press(int row, int col, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseClick(grid()->viewport(), b, {}, cellAt(row, col));
        settle();
    }
    void key(QWidget* target, int k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(target, Qt::Key(k), mods);
        settle();
    }
    // Types into the focused widget and presses a key to end it.
    void typeInto(QWidget* box, const QString& s, int end = Qt::Key_Return)
    {
        if (s.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, s);
        QTest::keyClick(box, Qt::Key(end));
        settle();
    }
    const TestStepRecord& step(int i = 0) { return w->document().mSteps[i]; }
    QStringList lines(int i = 0) { return step(i).Parameter.split(kCrLf); }
    QString value(int row = 0) { return w->stepModel->index(row, 2).data().toString(); }
    QStringList headers()
    {
        QStringList out;
        for (int c = 0; c < grid()->columnCount(); ++c)
            out << grid()->item(0, c)->text();
        return out;
    }
    int shownRows()
    {
        int n = 0;
        for (int r = 0; r < grid()->rowCount(); ++r)
            n += grid()->isRowHidden(r) ? 0 : 1;
        return n;
    }
    QString picture(int row, int col) { return grid()->item(row, col)->data(Qt::UserRole + 1).toString(); }
    void pickInNextMenu(const QStringList& path, QMap<QString, bool>* seen = nullptr)
    {
        TestSequenceUi::pickInNextMenu(path, seen);
    }

    std::unique_ptr<frmTestSequence> w;
};

} // namespace

TEST_F(MeterPanelTest, PresetsFillTheirLayoutAndComeBackUnchanged)
{
    const struct {
        int type;
        int columns;
        int shown;
        QStringList headers;
        const char* action;
        bool sampling;
        const char* value;
        int toggleCol; // a check cell pressed twice
    } cases[] = {
        {0, 5, 7, {"Phase", "Vrms", "Vrms", "Irms", "Irms"}, "Fail", true, "Vrms,Irms", 1},
        {2, 7, 7, {"Phase", "THD", "THD", "MAG 3", "MAG 3", "MAG 5", "MAG 5"}, "Fail", true, "THD,MAG 3,MAG 5", 3},
        {5, 3, 4, {"Phase", "Volts", "Amps"}, "L-N", false, "Va, Vb, Vc, Ia, Ib, Ic", 2},
    };
    QStringList texts;
    for (const auto& c : cases)
        texts << preset(c.type);
    open(texts);
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.type);
        clickStep(i);
        ASSERT_TRUE(panel().isVisible());
        EXPECT_EQ(value(i), QString::fromLatin1(c.value));
        EXPECT_EQ(panel().cboType->currentIndex(), c.type);
        EXPECT_EQ(grid()->columnCount(), c.columns);
        EXPECT_EQ(shownRows(), c.shown);
        EXPECT_EQ(headers(), c.headers);
        EXPECT_EQ(panel().cboAction->currentText(), QString::fromLatin1(c.action));
        EXPECT_EQ(panel().cboForm->currentText(), "3");
        EXPECT_EQ(panel().txtSamples->isVisible(), c.sampling);
        EXPECT_EQ(panel().lblInterval->isVisible(), c.sampling);
        for (int r = 1; r < grid()->rowCount(); ++r)
            for (int col = 1; col < grid()->columnCount(); col += c.type == 5 ? 1 : 2)
                EXPECT_EQ(picture(r, col), "CHECK_ON") << r << "," << col;
        // Pressed twice, a check cell leaves the step's text as it was.
        press(1, c.toggleCol);
        EXPECT_NE(step(i).Parameter, texts[i]);
        press(1, c.toggleCol);
        EXPECT_EQ(step(i).Parameter, texts[i]);
        EXPECT_EQ(step(i).Seconds, 0.0);
        EXPECT_FALSE(w->windowTitle().endsWith('*')) << "nothing changed in the end";
    }
    // The limits layout: the column widths, the merged cells.
    clickStep(0);
    EXPECT_EQ(grid()->columnSpan(0, 1), 2);
    EXPECT_EQ(grid()->rowSpan(3, 1), 2);
    EXPECT_EQ(grid()->rowSpan(3, 0), 2);
    EXPECT_EQ(grid()->rowSpan(3, 2), 1);
    EXPECT_LT(grid()->columnWidth(1), grid()->columnWidth(0));
    EXPECT_LT(grid()->columnWidth(0), grid()->columnWidth(2));
}

TEST_F(MeterPanelTest, ChecksLimitsAndBoxesGoIntoTheStep)
{
    open({preset(0)});
    // Phase B of Irms: both cells of its rows change, and the B line.
    press(4, 3);
    EXPECT_EQ(picture(3, 3), "CHECK_OFF");
    EXPECT_EQ(picture(4, 3), "CHECK_OFF");
    EXPECT_EQ(lines()[3], "B,1,,,0,,");
    EXPECT_TRUE(w->windowTitle().endsWith('*')) << w->windowTitle().toStdString();

    // Limits through the cell editor: stored form, errors keep the cell.
    const struct {
        int row, col;
        const char* typed;
        const char* cell;  // the cell afterwards
        bool error;
    } limits[] = {
        {1, 2, "=<5", "<= 5.000", false},
        {2, 2, "> 1.5", "> 1.500", false},
        {1, 2, "125", "<= 5.000", true},
        {2, 2, "<= abc", "> 1.500", true},
        {2, 2, "", "", false},
        {6, 4, "!= 2", "!= 2.000", false},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.typed);
        dialogs.clear();
        press(l.row, l.col);
        ASSERT_TRUE(panel().txtLimit->isVisible());
        panel().txtLimit->selectAll();
        typeInto(panel().txtLimit, QString::fromLatin1(l.typed));
        EXPECT_FALSE(panel().txtLimit->isVisible());
        EXPECT_EQ(grid()->item(l.row, l.col)->text(), QString::fromLatin1(l.cell));
        EXPECT_EQ(dialogs.prompts("msgbox").size(), l.error ? 1u : 0u);
        if (l.error) {
            EXPECT_EQ(dialogs.last()->title, "Limit Entry Error");
            EXPECT_TRUE(dialogs.last()->text.endsWith("Example: \"<= 125.2\""));
        }
    }
    EXPECT_EQ(lines()[2], "A,1,<= 5.000,,1,,");
    EXPECT_EQ(lines()[4], "C,1,,,1,,!= 2.000");
    // Escape leaves a limit as it was; a click on a check cell, the phase
    // column or a header opens no editor.
    press(1, 2);
    QTest::keyClicks(panel().txtLimit, "<9");
    key(panel().txtLimit, Qt::Key_Escape);
    EXPECT_EQ(grid()->item(1, 2)->text(), "<= 5.000");
    for (const QPoint& at : {QPoint(1, 1), QPoint(1, 0), QPoint(0, 2)}) {
        press(at.x(), at.y());
        EXPECT_FALSE(panel().txtLimit->isVisible()) << at.x() << "," << at.y();
    }
    press(1, 1); // back on

    // Samples and interval: typed, then Tab.
    const struct {
        QLineEdit* box;
        const char* typed;
        const char* shown;
        const char* line6;
        double seconds;
        bool error;
    } boxes[] = {
        {panel().txtSamples, "12.9", "12", "12,1,0,3", 11, false},
        {panel().txtSamples, "0", "12", "12,1,0,3", 11, true},
        {panel().txtSamples, "65536", "12", "12,1,0,3", 11, true},
        {panel().txtSamples, "x", "12", "12,1,0,3", 11, true},
        {panel().txtInterval, "0.5", "0.5", "12,0.5,0,3", 5.5, false},
        {panel().txtInterval, "abc", "0.0", "12,0.0,0,3", 0, false},
        {panel().txtInterval, "2", "2.0", "12,2.0,0,3", 22, false},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.typed);
        dialogs.clear();
        QTest::mouseClick(b.box, Qt::LeftButton);
        QTest::keyClick(b.box, Qt::Key_A, Qt::ControlModifier);
        typeInto(b.box, QString::fromLatin1(b.typed), Qt::Key_Tab);
        EXPECT_EQ(b.box->text(), QString::fromLatin1(b.shown));
        EXPECT_EQ(lines()[5], QString::fromLatin1(b.line6));
        EXPECT_DOUBLE_EQ(step().Seconds, b.seconds);
        EXPECT_EQ(dialogs.prompts("msgbox").size(), b.error ? 1u : 0u);
        if (b.error) {
            EXPECT_EQ(dialogs.last()->text, "\"Samples\" must be from 1 to 65535.");
        }
    }
    EXPECT_EQ(w->lbl[13]->text(), "00:00:22.0000") << "the sequence's time counts the meter step";

    // Outside action and form from the keyboard: form 1 writes the labels
    // 1, B, C and hides the rows of B and C.
    panel().cboAction->setFocus();
    key(panel().cboAction, Qt::Key_Down);
    EXPECT_EQ(lines()[5], "12,2.0,1,3");
    panel().cboForm->setFocus();
    key(panel().cboForm, Qt::Key_Home);
    EXPECT_EQ(lines().mid(2, 4), QStringList({"1,1,<= 5.000,,1,,", "B,1,,,0,,", "C,1,,,1,,!= 2.000", "12,2.0,1,1"}));
    EXPECT_EQ(shownRows(), 3);
    EXPECT_EQ(grid()->item(1, 0)->text(), "1");

    // The type: within the harmonics the items stay, another layout starts
    // from its preset.
    panel().cboType->setFocus();
    key(panel().cboType, Qt::Key_Down); // Volt Harm %
    EXPECT_EQ(step().Parameter, preset(1));
    panel().cboType->setFocus();
    key(panel().cboType, Qt::Key_End); // Waveform
    EXPECT_EQ(step().Parameter, preset(5));
    key(panel().cboType, Qt::Key_Up); // Amp Harm ABS
    EXPECT_EQ(step().Parameter, preset(4));
    press(2, 2);
    panel().txtLimit->selectAll();
    typeInto(panel().txtLimit, "<= 3");
    key(panel().cboType, Qt::Key_Up); // Volt Harm ABS: items and limits kept
    EXPECT_EQ(lines()[0], "3");
    EXPECT_EQ(lines()[3], "B,1,,,1,,,1,,,1,,");
    EXPECT_EQ(lines()[2], "A,1,,<= 3.000,1,,,1,,,1,,");
    EXPECT_EQ(value(), "THD,MAG 3,MAG 5");
}

// A limit typed into its cell is kept with a known operator and three
// decimals whatever the user's decimal sign; what cannot be read gets the
// message and the cell keeps what it held.
TEST_F(MeterPanelTest, TypedLimitsAreStoredTheSameInEitherLocale)
{
    inBothLocales([&](const QString& dp) {
        open({preset(0)});
        const struct {
            QString typed;
            const char* stored; // the cell and the step's field afterwards
            bool refused;
        } cases[] = {
            {"<= 125" + dp + "2", "<= 125.200", false},
            {"125", "<= 125.200", true},
            {"=<5", "<= 5.000", false},
            {"<= abc", "<= 5.000", true},
            {"=> 3", ">= 3.000", false},
            {"< = 5", "<= 5.000", false},
            {QStringLiteral("\u2264 5"), "<= 5.000", true},
            {"><1", "<> 1.000", false},
            {"!= 2", "!= 2.000", false},
            {"", "", false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typed.toStdString());
            dialogs.clear();
            press(1, 2);
            ASSERT_TRUE(panel().txtLimit->isVisible());
            panel().txtLimit->selectAll();
            QTest::keyClick(panel().txtLimit, Qt::Key_Delete);
            for (const QChar ch : c.typed) // a sign no key of the test's keyboard makes comes as its text
                QTest::sendKeyEvent(QTest::Click, panel().txtLimit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            key(panel().txtLimit, Qt::Key_Return);
            EXPECT_EQ(grid()->item(1, 2)->text(), QString::fromLatin1(c.stored));
            EXPECT_EQ(lines()[2].split(u',').value(2), QString::fromLatin1(c.stored)) << lines()[2].toStdString();
            ASSERT_EQ(dialogs.prompts("msgbox").size(), c.refused ? 1u : 0u);
            if (c.refused) {
                EXPECT_EQ(dialogs.last()->title, "Limit Entry Error");
            }
        }
        w.reset();
        settle();
    });
}

TEST_F(MeterPanelTest, ItemsAreAddedDeletedAndDraggedInPairs)
{
    open({preset(0)});
    // With the current cell in column 2, Add, Freq puts Freq after Vrms.
    press(1, 2);
    key(panel().txtLimit, Qt::Key_Escape);
    pickInNextMenu({"Add", "Freq"});
    press(1, 2, Qt::RightButton);
    EXPECT_EQ(headers(), QStringList({"Phase", "Vrms", "Vrms", "Freq", "Freq", "Irms", "Irms"}));
    EXPECT_FALSE(panel().txtLimit->isVisible()) << "a right click opens no editor";
    EXPECT_EQ(lines()[1], "Phase,Vrms,Freq,Irms");
    EXPECT_EQ(lines()[3], "B,1,,,1,,,1,,");
    EXPECT_EQ(value(), "Vrms,Freq,Irms");
    // The items in use are greyed in the Add menu.
    QMap<QString, bool> seen;
    pickInNextMenu({"Add", "nothing"}, &seen);
    press(1, 4, Qt::RightButton);
    EXPECT_FALSE(seen.value("Freq", true));
    EXPECT_FALSE(seen.value("Vrms", true));
    EXPECT_FALSE(seen.value("Irms", true));
    EXPECT_TRUE(seen.value("KW", false));
    EXPECT_EQ(seen.size(), 10);

    // Drag the second item's header to the far right: the pair moves whole.
    const QPoint from = cellAt(0, 3);
    const QPoint to = cellAt(0, 6);
    QTest::mousePress(grid()->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), grid()->viewport()->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid()->viewport(), &move);
    QTest::mouseRelease(grid()->viewport(), Qt::LeftButton, {}, to);
    settle();
    EXPECT_EQ(headers(), QStringList({"Phase", "Vrms", "Vrms", "Irms", "Irms", "Freq", "Freq"}));
    EXPECT_EQ(lines()[1], "Phase,Vrms,Irms,Freq");
    // And back one place with the keyboard (the header of Freq is current).
    key(grid(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(lines()[1], "Phase,Vrms,Freq,Irms");

    // Delete in a limit cell does nothing; with Irms's header current it
    // removes both of its columns.
    press(2, 6);
    key(panel().txtLimit, Qt::Key_Escape);
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(grid()->columnCount(), 7);
    press(0, 6);
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(headers(), QStringList({"Phase", "Vrms", "Vrms", "Freq", "Freq"}));
    EXPECT_EQ(lines()[2], "A,1,,,1,,");
    // The menu's Delete with the header of Vrms current, then Add from the
    // phase column: the new item becomes the first.
    press(0, 1);
    pickInNextMenu({"Delete"});
    press(0, 1, Qt::RightButton);
    EXPECT_EQ(lines()[1], "Phase,Freq");
    press(0, 0);
    pickInNextMenu({"Add", "KW"});
    press(0, 0, Qt::RightButton);
    EXPECT_EQ(lines()[1], "Phase,KW,Freq");
}

TEST_F(MeterPanelTest, HarmonicItemsComeFromTheirMenus)
{
    open({preset(2)});
    press(0, 6); // MAG 5
    pickInNextMenu({"Add", "Phase", "Harmonic 7"});
    press(0, 6, Qt::RightButton);
    EXPECT_EQ(lines()[1], "Phase,THD,MAG 3,MAG 5,PHASE 7");
    pickInNextMenu({"Add", "EHD"});
    press(0, 1, Qt::RightButton);
    EXPECT_EQ(lines()[1], "Phase,THD,EHD,MAG 3,MAG 5,PHASE 7");
    QMap<QString, bool> seen;
    pickInNextMenu({"Add", "Magnitude", "none"}, &seen);
    press(0, 1, Qt::RightButton);
    EXPECT_FALSE(seen.value("Harmonic 3", true));
    EXPECT_TRUE(seen.value("Harmonic 7", false));
    EXPECT_EQ(value(), "THD,EHD,MAG 3,MAG 5,PHASE 7");
}

// The menus' command numbers reach their items exactly: the first and last
// harmonic of the magnitude and phase lists add theirs, and a number no
// menu carries does nothing (no harmonic is added for it).
TEST_F(MeterPanelTest, OnlyTheMenusNumbersAddAnItem)
{
    open({preset(2)});
    press(0, 6);
    const QString before = step().Parameter;
    for (int unknown : {0, 1, 24576, 24587, 24611, 24617, 24634, 24640, 24642, 24655, 24659, 24671, 24774, 24831,
                        24848, 30000}) {
        w->runMenuCommand(unknown);
        settle();
        EXPECT_EQ(step().Parameter, before) << unknown;
    }
    EXPECT_EQ(w->document().mSteps.size(), 1);
    w->runMenuCommand(24672);
    w->runMenuCommand(24773);
    settle();
    QStringList items = lines()[1].split(',');
    items.sort();
    EXPECT_EQ(items, QStringList({"MAG 1", "MAG 3", "MAG 5", "PHASE 51", "Phase", "THD"}));
}

TEST_F(MeterPanelTest, TheWaveformLayoutTogglesSingleCells)
{
    open({preset(5), text({"5", "Phase,Volts,Amps", "1,1,0", "B,1,1", "C,1,1", "0,1"})});
    press(2, 2); // amps of B
    EXPECT_EQ(lines(), QStringList({"5", "Phase,Volts,Amps", "A,1,1", "B,1,0", "C,1,1", "0,3"}));
    EXPECT_EQ(picture(2, 2), "CHECK_OFF");
    EXPECT_EQ(picture(2, 1), "CHECK_ON");
    EXPECT_EQ(value(), "Va, Vb, Vc, Ia, Ic");
    // No menu, and Delete does nothing.
    QMap<QString, bool> seen;
    pickInNextMenu({"Add"}, &seen);
    press(0, 1, Qt::RightButton);
    EXPECT_TRUE(seen.isEmpty()) << "no menu";
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(grid()->columnCount(), 3);
    EXPECT_EQ(lines()[3], "B,1,0");
    // L-L gives the line-to-line labels.
    panel().cboAction->setFocus();
    key(panel().cboAction, Qt::Key_Down);
    EXPECT_EQ(lines().mid(2), QStringList({"A-B,1,1", "B-C,1,0", "C-A,1,1", "1,3"}));
    EXPECT_EQ(grid()->item(3, 0)->text(), "C-A");
    // A one-phase waveform step: no reference, one row labelled 1.
    clickStep(1);
    EXPECT_FALSE(panel().cboAction->isVisible());
    EXPECT_FALSE(panel().lblAction->isVisible());
    EXPECT_EQ(shownRows(), 2);
    EXPECT_EQ(grid()->item(1, 0)->text(), "1");
    EXPECT_EQ(value(1), "V1");
}

TEST_F(MeterPanelTest, TheKeyboardAloneReachesEveryCommand)
{
    open({preset(0)});
    // A committed box passes the keyboard on to the next control, and the
    // panel shown again from the step keeps it.
    QTest::mouseClick(panel().txtSamples, Qt::LeftButton);
    QTest::keyClick(panel().txtSamples, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(lines()[5], "3,1,0,3");
    EXPECT_EQ(QApplication::focusWidget(), panel().txtInterval);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), grid());
    grid()->setCurrentCell(3, 3);
    key(QApplication::focusWidget(), Qt::Key_Space); // Irms, B off
    EXPECT_EQ(lines()[3], "B,1,,,0,,");
    EXPECT_EQ(QApplication::focusWidget(), grid());
    key(grid(), Qt::Key_Right); // the limit cell: typing opens the editor
    QTest::keyClicks(grid(), "<");
    ASSERT_TRUE(panel().txtLimit->isVisible());
    typeInto(panel().txtLimit, "7");
    EXPECT_EQ(lines()[3], "B,1,,,0,< 7.000,");
    grid()->setCurrentCell(1, 2);
    key(grid(), Qt::Key_F2);
    ASSERT_TRUE(panel().txtLimit->isVisible());
    typeInto(panel().txtLimit, "<= 2");
    EXPECT_EQ(lines()[2], "A,1,<= 2.000,,1,,");
    // The menu key opens the item menu at the current cell.
    grid()->setCurrentCell(0, 3);
    pickInNextMenu({"Add", "PF"});
    key(grid(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(lines()[1], "Phase,Vrms,Irms,PF");
    grid()->setCurrentCell(0, 5);
    key(grid(), Qt::Key_Delete);
    EXPECT_EQ(lines()[1], "Phase,Vrms,Irms");
    // Tab leaves the grid.
    key(grid(), Qt::Key_Tab);
    EXPECT_FALSE(grid()->hasFocus());
}

// Tab from the step list into the item table lands on the first cell that
// takes an entry, never on the "Phase" heading: typing there opens the
// limit editor, Space in the waveform layout ticks a signal.
TEST_F(MeterPanelTest, TabIntoTheItemTableLandsOnTheFirstCellThatTakesAnEntry)
{
    const struct {
        int type;
        int row, col;
        const char* keys; // typed where Tab landed, then Return
        int line;
        const char* stored;
    } cases[] = {
        {0, 1, 2, "<5", 2, "A,1,< 5.000,,1,,"},
        {2, 1, 2, ">1", 2, "A,1,> 1.000,,1,,,1,,,1,,"},
        {5, 1, 1, " ", 2, "A,0,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        open({preset(c.type)});
        ASSERT_TRUE(w->gridSteps->hasFocus());
        for (int n = 0; n < 20 && QApplication::focusWidget() != grid(); ++n)
            key(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), grid());
        EXPECT_EQ(panel().currentRow(), c.row);
        EXPECT_EQ(panel().currentColumn(), c.col);
        for (const char ch : std::string(c.keys))
            QTest::keyClick(QApplication::focusWidget(), ch);
        settle();
        if (panel().txtLimit->isVisible())
            key(panel().txtLimit, Qt::Key_Return);
        EXPECT_EQ(lines().value(c.line), QString::fromLatin1(c.stored));
        w.reset();
        settle();
    }
}

// A limit column is as wide as the longest limit it holds, and never
// narrower than its design width: what was stored shows whole.
TEST_F(MeterPanelTest, ALimitCellShowsItsWholeLimitAtTheDefaultSize)
{
    open({preset(0)});
    w->resize(w->sizeHint());
    settle();
    const int design = grid()->columnWidth(2);
    const struct {
        int row, col;
        const char* typed;
        const char* shown;
    } cases[] = {
        {1, 2, "> 200", "> 200.000"},
        {2, 2, "<= -123456.5", "<= -123456.500"},
        {1, 4, "<> 1", "<> 1.000"},
    };
    for (const auto& c : cases) {
        press(c.row, c.col);
        ASSERT_TRUE(panel().txtLimit->isVisible());
        typeInto(panel().txtLimit, QString::fromLatin1(c.typed));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QModelIndex i = grid()->model()->index(c.row, c.col);
        EXPECT_EQ(i.data().toString(), QString::fromLatin1(c.shown));
        // The room the cell gives its text, as the grid's style lays it out.
        const int margin = grid()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid()) + 1;
        const int room = grid()->visualRect(i).width() - 2 * margin;
        EXPECT_EQ(grid()->fontMetrics().elidedText(i.data().toString(), Qt::ElideRight, room), i.data().toString())
            << "room " << room;
    }
    EXPECT_GT(grid()->columnWidth(2), design) << "the long limit widened its column";
    EXPECT_GE(grid()->columnWidth(4), design) << "a short one keeps the design width";
}

// Ctrl+PageDown and Ctrl+PageUp turn the window's pages from the step list
// and from a page's control alike, round the ends.
TEST_F(MeterPanelTest, CtrlPageDownTurnsThePagesFromTheStepListAndFromAPage)
{
    PageKeys::installEverywhere(); // as the main window does for every window
    open({preset(0)});
    QTabWidget* pages = w->tabGroup;
    const int count = pages->count();
    for (QWidget* from : {static_cast<QWidget*>(w->gridSteps), static_cast<QWidget*>(grid())}) {
        SCOPED_TRACE(from->objectName().toStdString());
        clickStep(0);
        pages->setCurrentIndex(2);
        settle();
        if (from == grid()) {
            press(1, 2);
            key(panel().txtLimit, Qt::Key_Escape);
        }
        ASSERT_EQ(QApplication::focusWidget(), from);
        for (int n = 1; n <= count; ++n) {
            key(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
            EXPECT_EQ(pages->currentIndex(), (2 + n) % count) << "after " << n << " Ctrl+PageDown";
            ASSERT_TRUE(QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()));
        }
        key(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        EXPECT_EQ(pages->currentIndex(), (2 + count - 1) % count);
    }
}

TEST_F(MeterPanelTest, DamagedTextsShowWhatTheyCanAndTheNextChangeWritesThemWhole)
{
    QStringList many{"Phase"};
    for (int k = 0; k < 200; ++k)
        many << QStringLiteral("KW%1").arg(k);
    const struct {
        const char* name;
        QString parameter;
        int columns;
        const char* samples;
    } cases[] = {
        {"three lines", text({"0", "Phase,Vrms,Irms", "A,1,,"}), 5, "1"},
        {"200 items", text({"0", qPrintable(many.join(',')), "A", "B", "C", "2,1,0,3", "more", "lines"}), 203, "2"},
        {"samples and flags that are no numbers", text({"x", "Phase,Vrms", "A,y,,", "B,1,,", "C,1,,", "z,1,q,w"}), 3,
         "1"},
        {"samples with decimals", text({"0", "Phase,Vrms", "A,1,,", "B,1,,", "C,1,,", "12.9,1,0,3"}), 3, "12"},
    };
    QStringList texts;
    for (const auto& c : cases)
        texts << c.parameter;
    open(texts);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        clickStep(i);
        ASSERT_TRUE(panel().isVisible());
        EXPECT_EQ(grid()->columnCount(), c.columns);
        EXPECT_EQ(panel().txtSamples->text(), QString::fromLatin1(c.samples));
        EXPECT_EQ(step(i).Parameter, c.parameter) << "showing changes nothing";
        press(1, 1);
        const QStringList l = lines(i);
        ASSERT_EQ(l.size(), 6);
        EXPECT_NO_THROW(MeterParameter::ParseMeterParameter(step(i).Parameter));
        EXPECT_TRUE(l[5].startsWith(QString::fromLatin1(c.samples) + ','));
    }
}

TEST_F(MeterPanelTest, BothLayoutsAreReachableAtEverySize)
{
    open({preset(0), preset(5)});
    for (int i : {0, 1}) {
        clickStep(i);
        auto check = [&](const char* what) {
            settle();
            ASSERT_TRUE(panel().isVisible()) << what;
            const QStringList problems = Reachability::problems(w.get());
            EXPECT_TRUE(problems.isEmpty()) << "step " << i << ", " << what << ":\n  "
                                            << problems.join("\n  ").toStdString();
            EXPECT_LE(grid()->geometry().right(), panel().width()) << "the grid is capped at the panel";
        };
        w->showNormal();
        w->resize(w->sizeHint());
        check("default size");
        w->showMaximized();
        check("maximised");
        w->showNormal();
        w->resize(w->minimumSizeHint());
        check("minimum size");
    }
}
