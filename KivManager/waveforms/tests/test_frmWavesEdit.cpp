// The library's edit commands and the sample grid's cell editor as a user
// meets them: rows selected with the mouse, the grid's and the graph's
// menus, the prompts and messages answered by the scripted dialog service,
// the edit keys, and values typed over one or many rows.

#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "DialogService.h"
#include "PageKeys.h"
#include "ProgramCrc.h"
#include "ScriptedDialogService.h"
#include "WaveformGraph.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class Owner : public WaveformOwner {
public:
    WaveformSituation waveformSituation() const override { return {1, 0, 1, 300}; }
};

struct Window {
    ScriptedDialogService dialogs;
    Owner owner;
    frmWaves w;
    explicit Window(const std::vector<std::vector<float>>& rows)
    {
        w.InitWaves(&owner, int(rows.size()), 1);
        fillRows(w, rows);
        w.resize(1000, 760);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    QTableWidget* samples() const { return w.grid[0]; }
    void clickRow(int n)
    {
        const QModelIndex at = w.tblWave->model()->index(n - 1, 1);
        w.tblWave->scrollTo(at);
        QTest::mouseClick(w.tblWave->viewport(), Qt::LeftButton, {}, w.tblWave->visualRect(at).center());
    }
    // A click on a sample row's cell (1-based row), with modifiers.
    void clickSample(int row, int col, Qt::KeyboardModifiers m = {})
    {
        const QModelIndex at = samples()->model()->index(row - 1, col);
        samples()->scrollTo(at);
        QTest::mouseClick(samples()->viewport(), Qt::LeftButton, m, samples()->visualRect(at).center());
    }
    void selectSamples(int first, int last)
    {
        clickSample(first, 0);
        clickSample(last, 0, Qt::ShiftModifier);
    }
    void pickFromNextPopup(const QString& item) { ::pickFromNextPopup(item); }
    // The sample grid's menu from the keyboard, one of its items chosen.
    void sampleCommand(const QString& item)
    {
        samples()->setFocus();
        pickFromNextPopup(item);
        QTest::keyClick(samples(), Qt::Key_Menu);
    }
    QLineEdit* editor() const { return w.findChild<QLineEdit*>(QStringLiteral("txtCellEdit")); }
};

} // namespace

TEST(frmWavesEdit, ValueCommandsWorkOnTheSelectedSamples)
{
    std::vector<float> ramp(1024);
    for (int i = 0; i < 1024; ++i)
        ramp[size_t(i)] = float(i % 100);
    Window t({constant(0), ramp});
    t.clickRow(2);

    // Nothing selected yet: the value commands say so and change nothing.
    t.sampleCommand(QStringLiteral("Scale..."));
    ASSERT_EQ(t.dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(t.dialogs.prompts("msgbox")[0].title, QStringLiteral("Empty Selection"));
    EXPECT_EQ(t.dialogs.prompts("msgbox")[0].text,
              QStringLiteral("You must select a portion of the waveform before using this function."));
    EXPECT_EQ(t.w.samples(), ramp);

    // Scale 50 % of 80 gives 40; Offset 30 on 90 gives 100, not 120.
    t.selectSamples(81, 81);
    ASSERT_EQ(t.samples()->selectedRanges().size(), 1) << t.samples()->currentRow();
    t.dialogs.answerInput(QStringLiteral("50"));
    t.sampleCommand(QStringLiteral("Scale..."));

    EXPECT_FLOAT_EQ(t.w.samples()[80], 40.0f);
    EXPECT_EQ(t.dialogs.prompts("input").back().title, QStringLiteral("Data Entry"));
    EXPECT_EQ(t.dialogs.prompts("input").back().text, QStringLiteral("Enter Scale factor %:"));
    t.selectSamples(91, 92);
    t.dialogs.answerInput(QStringLiteral("30"));
    t.sampleCommand(QStringLiteral("Offset..."));
    EXPECT_FLOAT_EQ(t.w.samples()[90], 100.0f);
    EXPECT_FLOAT_EQ(t.w.samples()[91], 100.0f);
    EXPECT_FLOAT_EQ(t.w.samples()[92], 92.0f);
    EXPECT_TRUE(t.w.WaveDirty());
    EXPECT_EQ(t.samples()->item(90, 2)->text(), QStringLiteral("100"));

    // An answer that is no number.
    t.dialogs.answerInput(QStringLiteral("abc"));
    t.sampleCommand(QStringLiteral("Set..."));
    EXPECT_EQ(t.dialogs.prompts("msgbox").back().title, QStringLiteral("Data Entry Error"));
    EXPECT_EQ(t.dialogs.prompts("msgbox").back().text, QStringLiteral("\"abc\" is not a numeric value."));
    EXPECT_FLOAT_EQ(t.w.samples()[90], 100.0f);

    // Set, Flip Horizontal of 10, 20, 30, Flip Vertical.
    t.selectSamples(11, 13);
    t.dialogs.answerInput(QStringLiteral("12.345"));
    t.sampleCommand(QStringLiteral("Set..."));
    EXPECT_FLOAT_EQ(t.w.samples()[10], 12.35f);
    t.sampleCommand(QStringLiteral("Flip Vertical"));
    EXPECT_FLOAT_EQ(t.w.samples()[12], -12.35f);
    t.selectSamples(21, 23);
    t.dialogs.answerInput(QStringLiteral("10"));
    t.sampleCommand(QStringLiteral("Offset..."));
    t.sampleCommand(QStringLiteral("Flip Horizontal"));
    EXPECT_EQ((std::vector<float>{t.w.samples()[20], t.w.samples()[21], t.w.samples()[22]}),
              (std::vector<float>{32, 31, 30}));

    // Noise of 10 moves each selected sample by less than 5 either way.
    t.selectSamples(501, 600);
    const std::vector<float> before = t.w.samples();
    t.dialogs.answerInput(QStringLiteral("10"));
    t.sampleCommand(QStringLiteral("Noise..."));
    int moved = 0;
    for (int i = 500; i < 600; ++i) {
        EXPECT_LE(std::fabs(t.w.samples()[size_t(i)] - before[size_t(i)]), 5.01f) << i;
        moved += t.w.samples()[size_t(i)] != before[size_t(i)];
    }
    EXPECT_GT(moved, 50);
    EXPECT_EQ(t.w.samples()[600], before[600]);

    // Clipped Sine with THD 41.5: amplitude 721 clipped at 100.
    t.dialogs.answerInput(QStringLiteral("41.5"));
    t.sampleCommand(QStringLiteral("Clipped Sine..."));
    EXPECT_FLOAT_EQ(t.w.samples()[256], 100.0f);
    EXPECT_FLOAT_EQ(t.w.samples()[1], 4.42f);
    EXPECT_FLOAT_EQ(t.w.samples()[768], -100.0f);
}

TEST(frmWavesEdit, CopyPasteAndUndoWithTheKeys)
{
    std::vector<float> ramp(1024);
    for (int i = 0; i < 1024; ++i)
        ramp[size_t(i)] = float(i) / 20.0f;
    Window t({constant(0), constant(7), ramp});
    t.clickRow(3);
    // Paste with nothing copied does nothing; with no row selected it says so.
    t.selectSamples(1, 100);
    QTest::keyClick(t.samples(), Qt::Key_C, Qt::ControlModifier);
    t.clickRow(2);
    ASSERT_EQ(t.w.currentWaveform(), 2);
    // A click on the grid's heading leaves no row selected.
    QHeaderView* heading = t.samples()->horizontalHeader();
    QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, QPoint(heading->sectionViewportPosition(1) + 5, 5));
    EXPECT_TRUE(t.samples()->selectedRanges().isEmpty());
    QTest::keyClick(t.samples(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(t.dialogs.prompts("msgbox").size(), 1u);
    EXPECT_EQ(t.w.samples(), constant(7));
    // 100 samples pasted at row 1000: samples 999..1023, then 0..74; rows 75 to 1000 selected.
    t.clickSample(1000, 0);
    QTest::keyClick(t.samples(), Qt::Key_V, Qt::ControlModifier);
    const std::vector<float> pasted = t.w.samples();
    EXPECT_FLOAT_EQ(pasted[999], ramp[0]);
    EXPECT_FLOAT_EQ(pasted[1023], ramp[24]);
    EXPECT_FLOAT_EQ(pasted[0], ramp[25]);
    EXPECT_FLOAT_EQ(pasted[74], ramp[99]);
    EXPECT_FLOAT_EQ(pasted[75], 7.0f);
    EXPECT_EQ(t.samples()->currentRow(), 999);
    const QList<QTableWidgetSelectionRange> sel = t.samples()->selectedRanges();
    ASSERT_FALSE(sel.isEmpty());
    EXPECT_EQ(sel.first().topRow(), 74);
    EXPECT_EQ(sel.first().bottomRow(), 999);
    EXPECT_TRUE(t.w.WaveDirty());

    // Undo restores and clears the mark of the first change after loading;
    // a second Undo (now Redo) brings the paste back.
    QTest::keyClick(t.samples(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(t.w.samples(), constant(7));
    EXPECT_FALSE(t.w.WaveDirty());
    EXPECT_EQ(t.w.GetUndoState(), 2);
    QStringList undoTexts;
    for (QAction* a : t.w.findChild<QMenu*>(QStringLiteral("SamplePopup"))->actions())
        if (a->data().toInt() == 24579)
            undoTexts << a->text();
    EXPECT_EQ(undoTexts, QStringList{QStringLiteral("Redo\tCtrl+Z")});
    t.w.graph->setFocus();
    QTest::keyClick(t.w.graph, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(t.w.samples(), pasted);
    EXPECT_TRUE(t.w.WaveDirty());
    EXPECT_EQ(t.w.GetUndoState(), 1);

    // Waveform #1: paste and the value commands are greyed, the keys do nothing.
    t.dialogs.answerMsgBox(vbNo);   // the changed waveform 2 is not saved
    t.clickRow(1);
    ASSERT_EQ(t.w.currentWaveform(), 1);
    t.selectSamples(1, 5);
    QTest::keyClick(t.samples(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(t.w.samples(), constant(0));
    for (QAction* a : t.w.findChild<QMenu*>(QStringLiteral("SamplePopup"))->actions())
        if (a->data().toInt() == 24578 || a->data().toInt() == 24582) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
}

TEST(frmWavesEdit, TypingOverSelectedRows)
{
    Window t({constant(0), constant(12.5f)});
    t.clickRow(2);
    // Rows 10 to 20 selected; a click on the "Percent" cell of row 15 edits
    // there and keeps them selected; 25 and Enter set samples 9..19.
    t.selectSamples(10, 20);
    t.clickSample(15, 2);
    ASSERT_TRUE(t.editor()->isVisible());
    EXPECT_EQ(t.samples()->selectedRanges().first().topRow(), 9);
    EXPECT_EQ(t.samples()->selectedRanges().first().bottomRow(), 19);
    t.editor()->selectAll();
    QTest::keyClicks(t.editor(), QStringLiteral("25"));
    // The rows show the value while it is typed.
    EXPECT_EQ(t.samples()->item(9, 2)->text(), QStringLiteral("25"));
    EXPECT_FLOAT_EQ(t.w.samples()[9], 12.5f);
    QTest::keyClick(t.editor(), Qt::Key_Return);
    for (int i = 0; i < 1024; ++i)
        ASSERT_FLOAT_EQ(t.w.samples()[size_t(i)], i >= 9 && i <= 19 ? 25.0f : 12.5f) << i;
    EXPECT_FALSE(t.editor()->isVisible());
    EXPECT_TRUE(t.w.WaveDirty());

    // Back to the loaded samples; a cell showing 12.5 left unchanged writes
    // nothing, Enter writes 12.5 to every selected row and marks the edit.
    QTest::mouseClick(t.w.toolBar->widgetForAction(t.w.actRevert), Qt::LeftButton);
    ASSERT_FALSE(t.w.WaveDirty());
    t.selectSamples(30, 33);
    t.clickSample(31, 2);
    ASSERT_TRUE(t.editor()->isVisible());
    t.samples()->setFocus();
    QTest::qWait(10);
    EXPECT_FALSE(t.editor()->isVisible());
    EXPECT_FALSE(t.w.WaveDirty());
    t.clickSample(31, 2);
    QTest::keyClick(t.editor(), Qt::Key_Return);
    EXPECT_TRUE(t.w.WaveDirty());
    EXPECT_EQ(t.w.samples(), constant(12.5f));

    // The same value typed over several rows whose samples differ reaches them all.
    t.selectSamples(40, 42);
    t.clickSample(40, 2);
    t.editor()->selectAll();
    QTest::keyClicks(t.editor(), QStringLiteral("-3"));
    QTest::keyClick(t.editor(), Qt::Key_Return);
    t.selectSamples(40, 44);
    t.clickSample(40, 2);
    t.editor()->selectAll();
    QTest::keyClicks(t.editor(), QStringLiteral("-3"));
    t.samples()->setFocus();
    QTest::qWait(10);
    for (int i = 39; i <= 43; ++i)
        EXPECT_FLOAT_EQ(t.w.samples()[size_t(i)], -3.0f) << i;

    // Typing that is no number: the message, the old texts back.
    t.selectSamples(50, 51);
    t.clickSample(50, 2);
    t.editor()->selectAll();
    QTest::keyClicks(t.editor(), QStringLiteral("abc"));
    QTest::keyClick(t.editor(), Qt::Key_Return);
    EXPECT_EQ(t.dialogs.prompts("msgbox").back().title, QStringLiteral("Data Entry Error"));
    EXPECT_EQ(t.dialogs.prompts("msgbox").back().text, QStringLiteral("\"abc\" is not a numeric value."));
    EXPECT_EQ(t.samples()->item(49, 2)->text(), QStringLiteral("12.5"));
    EXPECT_EQ(t.samples()->item(50, 2)->text(), QStringLiteral("12.5"));
    EXPECT_FLOAT_EQ(t.w.samples()[49], 12.5f);

    // Typing starts an edit from the keyboard alone (GridKeys), Down moves it on.
    t.clickSample(60, 0);
    QTest::keyClick(t.samples(), Qt::Key_Right);
    QTest::keyClick(t.samples(), Qt::Key_Right);
    QTest::keyClicks(t.samples(), QStringLiteral("7"));
    ASSERT_TRUE(t.editor()->isVisible());
    QTest::keyClick(t.editor(), Qt::Key_Down);
    EXPECT_FLOAT_EQ(t.w.samples()[59], 7.0f);
    EXPECT_TRUE(t.editor()->isVisible());
    EXPECT_EQ(t.samples()->currentRow(), 60);
    QTest::keyClick(t.editor(), Qt::Key_Escape);
    EXPECT_FALSE(t.editor()->isVisible());

    // Waveform #1 never opens the editor.
    t.dialogs.answerMsgBox(vbNo);
    t.clickRow(1);
    t.clickSample(5, 2);
    EXPECT_FALSE(t.editor()->isVisible());
}

TEST(frmWavesEdit, ZeroDcOffsetTakesTheRowsOffsetAlsoAfterRevert)
{
    std::vector<float> spike(1024, -50.0f);
    spike[0] = 100.0f;
    Window t({constant(0), constant(20), spike});
    t.clickRow(2);
    // All 20: all 0 without a question.
    t.sampleCommand(QStringLiteral("Zero DC Offset"));
    EXPECT_EQ(t.w.samples(), constant(0));
    EXPECT_TRUE(t.dialogs.prompts("msgbox").empty());
    EXPECT_EQ(t.w.tblWave->item(1, 4)->text(), QStringLiteral("0.0000"));

    // An edit (everything 30), REVERT, then Zero DC Offset removes the 20 loaded again.
    t.sampleCommand(QStringLiteral("Select All\tCtrl+A"));
    t.dialogs.answerInput(QStringLiteral("30"));
    t.sampleCommand(QStringLiteral("Set..."));
    ASSERT_EQ(t.w.samples(), constant(30));
    QTest::mouseClick(t.w.toolBar->widgetForAction(t.w.actRevert), Qt::LeftButton);
    ASSERT_EQ(t.w.samples(), constant(20));
    t.sampleCommand(QStringLiteral("Zero DC Offset"));
    EXPECT_EQ(t.w.samples(), constant(0));

    // One sample at 100, the rest at -50: without the offset (-49.85) the
    // peak would be 149.85. Cancel keeps it, No clips, Yes rescales.
    t.dialogs.answerMsgBox(vbNo);
    t.clickRow(3);
    ASSERT_EQ(t.w.currentWaveform(), 3);
    t.dialogs.answerMsgBox(vbCancel);
    t.sampleCommand(QStringLiteral("Zero DC Offset"));
    EXPECT_EQ(t.dialogs.prompts("msgbox").back().title, QStringLiteral("Waveform Clipping"));
    EXPECT_EQ(t.dialogs.prompts("msgbox").back().text,
              QStringLiteral("Removing the DC offset will cause clipping. Click \"Yes\" to rescale to prevent clipping, "
                             "or \"No\" to allow clipping."));
    EXPECT_EQ(t.w.samples(), spike);
    EXPECT_FALSE(t.w.WaveDirty());
    t.dialogs.answerMsgBox(vbNo);
    t.sampleCommand(QStringLiteral("Zero DC Offset"));
    EXPECT_FLOAT_EQ(t.w.samples()[0], 100.0f);
    EXPECT_FLOAT_EQ(t.w.samples()[1], -0.15f);
    QTest::keyClick(t.samples(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(t.w.samples(), spike);
    t.dialogs.answerMsgBox(vbYes);
    t.sampleCommand(QStringLiteral("Zero DC Offset"));
    EXPECT_FLOAT_EQ(t.w.samples()[0], 100.0f);
    EXPECT_FLOAT_EQ(t.w.samples()[1], -0.1f);
}

TEST(frmWavesEdit, TheGraphsMenuCarriesTheCommandsAndMirror)
{
    Window t({constant(0), constant(0)});
    t.clickRow(2);
    // Mirror from the graph's menu, then Set on sample 1: sample 513 follows negated.
    t.w.graph->setFocus();
    t.pickFromNextPopup(QStringLiteral("Mirror"));
    QTest::keyClick(t.w.graph, Qt::Key_Menu);
    EXPECT_TRUE(t.w.actMirror->isChecked());
    t.selectSamples(1, 1);
    t.dialogs.answerInput(QStringLiteral("50"));
    t.w.graph->setFocus();
    t.pickFromNextPopup(QStringLiteral("Set..."));
    QTest::keyClick(t.w.graph, Qt::Key_Menu);
    EXPECT_FLOAT_EQ(t.w.samples()[0], 50.0f);
    EXPECT_FLOAT_EQ(t.w.samples()[512], -50.0f);
    EXPECT_EQ(t.samples()->item(512, 2)->text(), QStringLiteral("-50"));
}

// Ctrl+PageDown and Ctrl+PageUp turn the Amplitude, Synthesis and Analysis
// pages from the sample grid, also with its cell editor open: the edit ends
// as leaving the grid ends it (a changed value is written, an unchanged one
// writes nothing, a text that is no number brings the message and the old
// value back) and the keyboard goes to the strip.
TEST(frmWavesEdit, CtrlPageKeysTurnThePagesFromTheSampleGridAndItsEditor)
{
    PageKeys::installEverywhere(); // as the main window does for every window
    Window t({constant(0), constant(12.5f)});
    t.clickRow(2);
    QTabBar* strip = t.w.tabMode->tabBar();
    enum Start { InTheGrid, EditorUnchanged, EditorTyped, EditorRefused };
    const struct Case {
        Start start;
        const char* typed;
        Qt::Key key;
        int page;
    } cases[] = {
        {InTheGrid, "", Qt::Key_PageDown, 1},      {InTheGrid, "", Qt::Key_PageUp, 2},
        {EditorUnchanged, "", Qt::Key_PageDown, 1}, {EditorUnchanged, "", Qt::Key_PageUp, 2},
        {EditorTyped, "25", Qt::Key_PageDown, 1},   {EditorTyped, "-7", Qt::Key_PageUp, 2},
        {EditorRefused, "abc", Qt::Key_PageDown, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.typed + " key " + std::to_string(c.key));
        QTest::mouseClick(t.w.toolBar->widgetForAction(t.w.actRevert), Qt::LeftButton);
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
        ASSERT_EQ(t.w.tabMode->currentIndex(), 0);
        ASSERT_FALSE(t.w.WaveDirty());
        const size_t msgs = t.dialogs.prompts("msgbox").size();
        t.clickSample(20, 2);
        ASSERT_TRUE(t.editor()->isVisible());
        if (c.start == InTheGrid) {
            QTest::keyClick(t.editor(), Qt::Key_Escape);
            ASSERT_EQ(QApplication::focusWidget(), t.samples());
        } else if (c.start != EditorUnchanged) {
            t.editor()->selectAll();
            QTest::keyClicks(t.editor(), QString::fromLatin1(c.typed));
        }

        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
        EXPECT_EQ(t.w.tabMode->currentIndex(), c.page);
        EXPECT_FALSE(t.samples()->isVisible());
        EXPECT_FALSE(t.editor()->isVisible()) << "the editor left over another page";
        EXPECT_EQ(QApplication::focusWidget(), strip);
        const float want = c.start == EditorTyped ? QString::fromLatin1(c.typed).toFloat() : 12.5f;
        EXPECT_FLOAT_EQ(t.w.samples()[19], want);
        EXPECT_FLOAT_EQ(t.w.samples()[18], 12.5f);
        EXPECT_EQ(t.w.WaveDirty(), c.start == EditorTyped);
        EXPECT_EQ(t.dialogs.prompts("msgbox").size(), msgs + (c.start == EditorRefused ? 1 : 0));

        // Back on the samples, the grid shows what the samples hold.
        QTest::keyClick(strip, c.key == Qt::Key_PageDown ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(t.w.tabMode->currentIndex(), 0);
        EXPECT_EQ(QApplication::focusWidget(), strip);
        EXPECT_EQ(t.samples()->item(19, 2)->text().toFloat(), want);
    }
}
