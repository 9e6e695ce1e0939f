// The editor's tables and its graph from the keyboard alone: a cell opens
// with typing or F2 as a click opens it, Enter commits and moves down,
// Escape reverts, Tab leaves the table; the graph's commands come from its
// keys and from its menu opened with the keyboard.
#include "DialogService.h"
#include "PopupKeys.h"
#include "ScriptedDialogService.h"
#include "SeqWindowFixture.h"
#include "SeqGraphView.h"
#include "frmOutputSeq.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The editor window holding a three-phase sequence of three segments, shown.
struct KeyboardWindow : LoadedWindow {
    KeyboardWindow() : LoadedWindow(3, "seqKeys", "Keys.fm3")
    {
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.editor().setWindowVisible(true);
    }
    // The current cell moved to (row, col) with the arrow keys.
    static void arrowTo(QTableView* v, int row, int col)
    {
        v->setFocus();
        QTest::keyClick(v, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 12 && v->currentIndex().row() > row; ++i)
            QTest::keyClick(v, Qt::Key_Up);
        for (int i = 0; i < 12 && v->currentIndex().row() < row; ++i)
            QTest::keyClick(v, Qt::Key_Down);
        for (int i = 0; i < 12 && v->currentIndex().column() > col; ++i)
            QTest::keyClick(v, Qt::Key_Left);
        for (int i = 0; i < 12 && v->currentIndex().column() < col; ++i)
            QTest::keyClick(v, Qt::Key_Right);
        ASSERT_EQ(v->currentIndex().row(), row);
        ASSERT_EQ(v->currentIndex().column(), col);
    }
    // Keys typed where the focus is, the first one at `at`.
    static void typeKeys(QWidget* at, const QString& text)
    {
        for (QChar ch : text) {
            QTest::keyClick(at, ch.toLatin1());
            if (QApplication::focusWidget())
                at = QApplication::focusWidget();
        }
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
};

} // namespace

TEST(SeqKeyboard, CellsEditFromTheKeyboardAsAClickEditsThem)
{
    ScriptedDialogService dialogs;
    KeyboardWindow s;
    OutputSeqModel& m = s.w.model();
    QTableView* nominal = s.w.tblProgram;
    QTableView* segments = s.w.tblSegments;

    // Typing replaces the nominal volts of phase B; Enter commits and moves down.
    KeyboardWindow::arrowTo(nominal, 2, 1);
    KeyboardWindow::typeKeys(nominal, "150");
    EXPECT_TRUE(s.w.txtCellEdit->isVisible());
    EXPECT_EQ(s.w.txtCellEdit->text(), "150");
    QTest::keyClick(s.focus(), Qt::Key_Return);
    EXPECT_FALSE(s.w.txtCellEdit->isVisible());
    EXPECT_EQ(m.tblProgram.text(2, 1), "150.000000");
    EXPECT_EQ(nominal->currentIndex().row(), 3);
    EXPECT_EQ(s.focus(), nominal);

    // F2 keeps the text; Escape reverts and the table keeps the focus.
    QTest::keyClick(nominal, Qt::Key_F2);
    ASSERT_TRUE(s.w.txtCellEdit->isVisible());
    EXPECT_EQ(s.w.txtCellEdit->text(), m.tblProgram.text(3, 1));
    QTest::keyClick(s.w.txtCellEdit, Qt::Key_End);
    KeyboardWindow::typeKeys(s.w.txtCellEdit, "9");
    QTest::keyClick(s.focus(), Qt::Key_Escape);
    EXPECT_FALSE(s.w.txtCellEdit->isVisible());
    EXPECT_EQ(m.tblProgram.text(3, 1), "120.000000");
    EXPECT_EQ(s.focus(), nominal);

    // A segment's frequency typed and the table left with Tab: committed,
    // the focus on the next control.
    const int row = OutputSeqModel::FirstSegmentRow + 1;
    KeyboardWindow::arrowTo(segments, row, OutputSeqModel::colFreq);
    KeyboardWindow::typeKeys(segments, "55");
    QTest::keyClick(s.focus(), Qt::Key_Tab);
    EXPECT_EQ(m.tblSegments.text(row, OutputSeqModel::colFreq), "55.000000");
    EXPECT_FALSE(s.w.txtCellEdit->isVisible());
    EXPECT_TRUE(s.focus() && s.focus() != segments && s.focus() != s.w.txtCellEdit)
        << (s.focus() ? s.focus()->objectName().toStdString() : std::string("none"));

    // F2 on a segment's waveform opens the picker; Down and Enter choose.
    KeyboardWindow::arrowTo(segments, row, OutputSeqModel::colWaveA);
    const QString before = m.tblSegments.value(row, OutputSeqModel::colWaveA).toString();
    QTest::keyClick(segments, Qt::Key_F2);
    ASSERT_TRUE(s.w.cboWF->isVisible());
    const int index = s.w.cboWF->currentIndex();
    QTest::keyClick(s.w.cboWF, Qt::Key_Down);
    QTest::keyClick(s.focus(), Qt::Key_Return);
    EXPECT_FALSE(s.w.cboWF->isVisible());
    EXPECT_EQ(m.tblSegments.value(row, OutputSeqModel::colWaveA).toInt(), index + 2) << before.toStdString();
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? dialogs.last()->text.toStdString() : "");
    EXPECT_TRUE(m.fileDirty());
}

TEST(SeqKeyboard, TheGraphsCommandsComeFromItsKeysAndItsMenu)
{
    ScriptedDialogService dialogs;
    KeyboardWindow s;
    OutputSeqEditor& e = s.w.editor();
    SeqGraphModel::Axis& time = e.graph.axis("Time");
    const double whole = time.maximum - time.minimum;
    ASSERT_GT(whole, 0);
    s.w.graph->setFocus();
    ASSERT_EQ(s.focus(), s.w.graph);

    QTest::keyClick(s.w.graph, Qt::Key_Plus);   // zoom in around the middle
    EXPECT_DOUBLE_EQ(time.maximum - time.minimum, whole / 2);
    EXPECT_DOUBLE_EQ(time.minimum, whole / 4);
    QTest::keyClick(s.w.graph, Qt::Key_Right);  // the view moves by a tenth
    EXPECT_DOUBLE_EQ(time.minimum, whole / 4 + whole / 20);
    QTest::keyClick(s.w.graph, Qt::Key_Minus);  // and out again
    EXPECT_DOUBLE_EQ(time.maximum - time.minimum, whole);
    QTest::keyClick(s.w.graph, Qt::Key_Home);   // "Default"
    EXPECT_DOUBLE_EQ(time.minimum, 0);
    EXPECT_DOUBLE_EQ(time.maximum, whole);

    // Shift and the arrows move the time cursor, its readout with it.
    ASSERT_TRUE(e.cursorOn());
    QTest::keyClick(s.w.graph, Qt::Key_Right, Qt::ShiftModifier);
    const SeqGraphModel::Cursor& c = e.graph.cursor("T");
    EXPECT_TRUE(c.visible);
    EXPECT_DOUBLE_EQ(c.x, whole / 2);
    QTest::keyClick(s.w.graph, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(c.x, whole / 2 + whole / 100);
    EXPECT_TRUE(e.graph.annotation("Cursor").text.startsWith("Time=")) << e.graph.annotation("Cursor").text.toStdString();

    // Shift+F10 opens the graph's menu; "Zoom" chosen with the keys.
    const auto menuCame = PopupKeys::onNextMenu([](QMenu* menu) {
        for (int i = 0; i < 8 && (!menu->activeAction() || menu->activeAction()->data().toInt() != OutputSeqEditor::idZoom); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::keyClick(s.w.graph, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(*menuCame);
    EXPECT_EQ(e.graphMode(), OutputSeqEditor::idZoom);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}
