// The library window's panes, graph and toolbar as a user meets them: the
// splitters held inside the window, strokes drawn with the mouse, zoom and
// pan, the tools pressed one at a time from the toolbar or the graph's menu,
// SAVE asking the owner, REVERT bringing the row back, and the table's tip.

#include "frmWaves.h"
#include "WavesTestSupport.h"

#include "ProgramCrc.h"
#include "Reachability.h"
#include "ScriptedDialogService.h"
#include "WaveformGraph.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class Owner : public WaveformOwner {
public:
    WaveformSituation waveformSituation() const override { return {1, 0, 1, 300}; }
    bool refuse = false;
    std::vector<int> checked;
    bool CheckWaveRms(int n, const std::vector<float>&, const QString& action) override
    {
        checked.push_back(n);
        EXPECT_EQ(action, QStringLiteral("save"));
        return refuse;
    }
};

struct Window {
    ScriptedDialogService dialogs;
    Owner owner;
    frmWaves w;
    explicit Window(int rows = 5)
    {
        w.InitWaves(&owner, rows, 1);
        std::vector<std::vector<float>> waves;
        for (int n = 1; n <= rows; ++n)
            waves.push_back(constant(float(n - 1)));
        fillRows(w, waves);
        w.resize(1000, 760);
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(30);
    }
    void clickRow(int n)
    {
        const QRect cell = w.tblWave->visualRect(w.tblWave->model()->index(n - 1, 1));
        w.tblWave->scrollTo(w.tblWave->model()->index(n - 1, 1));
        QTest::mouseClick(w.tblWave->viewport(), Qt::LeftButton, {},
                          w.tblWave->visualRect(w.tblWave->model()->index(n - 1, 1)).center());
        (void)cell;
    }
    void clickTool(QAction* a) { QTest::mouseClick(w.toolBar->widgetForAction(a), Qt::LeftButton); }
    QWidget* plot() const { return w.graph->viewport(); }
    QPoint at(double phase, double amplitude) const { return w.graph->pointOf(phase, amplitude); }
    void press(double x, double y, Qt::KeyboardModifiers m = {}) { QTest::mousePress(plot(), Qt::LeftButton, m, at(x, y)); }
    void dragTo(double x, double y, Qt::KeyboardModifiers m = {})
    {
        QMouseEvent move(QEvent::MouseMove, at(x, y), plot()->mapToGlobal(at(x, y)), Qt::NoButton, Qt::LeftButton, m);
        QApplication::sendEvent(plot(), &move);
    }
    void release(double x, double y) { QTest::mouseRelease(plot(), Qt::LeftButton, {}, at(x, y)); }
    QString cell(int n, int col) const
    {
        QTableWidgetItem* item = w.tblWave->item(n - 1, col);
        return item ? item->text() : QString();
    }
    void pickFromNextPopup(const QString& item) { ::pickFromNextPopup(item); }
};

// Drags a splitter's handle with the left button (or other buttons) held.
void dragHandle(QSplitterHandle* handle, const QPoint& globalTo, Qt::MouseButtons held = Qt::LeftButton)
{
    const QPoint from = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
    if (held & Qt::LeftButton)
        QApplication::sendEvent(handle, &press);
    const QPoint to = handle->mapFromGlobal(globalTo);
    QMouseEvent move(QEvent::MouseMove, to, globalTo, Qt::NoButton, held, {});
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, globalTo, Qt::LeftButton, Qt::NoButton, {});
    if (held & Qt::LeftButton)
        QApplication::sendEvent(handle, &release);
    QTest::qWait(10);
}

} // namespace

// In a small window with the table at its smallest, the first waveform's
// row, picture and all, still shows whole.
TEST(frmWavesGraph, AtItsSmallestTheTableShowsAWholeRow)
{
    Window t;
    t.w.resize(575, 430);
    QSplitter* h = t.w.lblSplitterH;
    // The window has its new size and the splitter is laid out inside it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return t.w.size() == QSize(575, 430).expandedTo(t.w.minimumSize())
                && h->mapTo(&t.w, QPoint(0, h->height())).y() <= t.w.height();
        },
        5000));
    dragHandle(h->handle(1), h->mapToGlobal(QPoint(10, -200)));
    QTableWidget* table = t.w.tblWave;
    const QRect row = table->visualRect(table->model()->index(0, 0));
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), table->viewport()->height() - 1) << "the first row is cut";
    EXPECT_GE(row.height(), table->iconSize().height());
}

TEST(frmWavesGraph, TheSplittersStayInsideTheWindow)
{
    Window t;
    QSplitter* h = t.w.lblSplitterH;
    const auto share = [h] { return double(h->sizes()[0]) / double(h->height() - h->handleWidth()); };
    // A new window shows the table at a tenth of the height.
    EXPECT_NEAR(share(), 0.1, 0.01);
    // The table stops at a tenth at the top and at nine tenths at the bottom.
    dragHandle(h->handle(1), h->mapToGlobal(QPoint(10, -200)));
    EXPECT_NEAR(share(), 0.1, 0.01);
    EXPECT_NEAR(t.w.tableShare(), 0.1, 1e-9);
    dragHandle(h->handle(1), h->mapToGlobal(QPoint(10, h->height() + 200)));
    EXPECT_NEAR(share(), 0.9, 0.01);
    dragHandle(h->handle(1), h->mapToGlobal(QPoint(10, h->height() / 2)));
    EXPECT_NEAR(share(), 0.5, 0.02);
    // A move without the left button changes nothing.
    dragHandle(h->handle(1), h->mapToGlobal(QPoint(10, 5)), Qt::RightButton);
    dragHandle(h->handle(1), h->mapToGlobal(QPoint(10, 5)), Qt::NoButton);
    EXPECT_NEAR(share(), 0.5, 0.02);
    // The share follows the window's size.
    t.w.resize(1000, 500);
    QTest::qWait(20);
    EXPECT_NEAR(share(), 0.5, 0.02);

    // The vertical splitter: past the left edge to 0, past the right edge
    // flush with it (the graph zero wide); the grids share the tab strip's width.
    QSplitter* v = t.w.lblSplitterV;
    EXPECT_GT(v->sizes()[0], 100);
    dragHandle(v->handle(1), v->mapToGlobal(QPoint(-300, 10)));
    EXPECT_EQ(v->sizes()[0], 0);
    dragHandle(v->handle(1), v->mapToGlobal(QPoint(v->width() + 300, 10)));
    EXPECT_EQ(v->sizes()[1], 0);
    EXPECT_EQ(v->sizes()[0] + v->handleWidth(), v->width());
    dragHandle(v->handle(1), v->mapToGlobal(QPoint(300, 10)));
    EXPECT_NEAR(v->sizes()[0], 300, 3);
    t.w.tabMode->setCurrentIndex(2);
    QTest::qWait(10);
    EXPECT_EQ(t.w.grid[2]->width(), t.w.grid[0]->width());
}

TEST(frmWavesGraph, DrawnStrokesAreStraightOrFlatAndRevertBringsTheRowBack)
{
    Window t;
    t.clickRow(3);
    ASSERT_EQ(t.w.currentWaveform(), 3);
    const QString crcBefore = t.cell(3, 2), dcBefore = t.cell(3, 4);
    const QByteArray previewBefore = t.w.table().row(3).preview;
    EXPECT_EQ(dcBefore, QStringLiteral("2.0000"));
    t.clickTool(t.w.actDraw);
    ASSERT_EQ(t.w.tool(), frmWaves::Tool::Draw);

    // 10 to 20 degrees: every index between on a straight line.
    t.press(10, 0);
    t.dragTo(20, 50);
    t.release(20, 50);
    const std::vector<float>& s = t.w.samples();
    std::vector<int> changed;
    for (int i = 0; i < 1024; ++i)
        if (s[size_t(i)] != 2.0f)
            changed.push_back(i);
    ASSERT_GE(changed.size(), 28u);
    const int lo = changed.front(), hi = changed.back();
    EXPECT_EQ(hi - lo + 1, int(changed.size()));
    EXPECT_NEAR(lo, 28, 1);
    EXPECT_NEAR(hi, 57, 1);
    EXPECT_NEAR(s[size_t(lo)], 0.0f, 1.0f);
    EXPECT_NEAR(s[size_t(hi)], 50.0f, 1.0f);
    for (int k = lo; k <= hi; ++k)
        EXPECT_NEAR(s[size_t(k)], s[size_t(lo)] + (s[size_t(hi)] - s[size_t(lo)]) * float(k - lo) / float(hi - lo), 0.011f);
    // The row shows the edit at once; SAVE and REVERT are offered; the grid follows.
    EXPECT_EQ(t.cell(3, 2), QString::number(crcOf(s)));
    EXPECT_NE(t.cell(3, 4), dcBefore);
    EXPECT_EQ(t.w.table().row(3).source, QStringLiteral("Waveform Editor"));
    EXPECT_TRUE(t.w.actSave->isEnabled());
    EXPECT_TRUE(t.w.actRevert->isEnabled());
    EXPECT_EQ(QLocale().toFloat(t.w.grid[0]->item(hi, 2)->text()), s[size_t(hi)]);
    EXPECT_EQ(t.w.GetUndoState(), 1);

    // With Shift the dragged part is flat at the height the button went down.
    t.press(100, 30);
    t.dragTo(120, -60, Qt::ShiftModifier);
    t.release(120, -60);
    int first = WaveEdit::DrawIndex(95);
    while (first < 1024 && s[size_t(first)] == 2.0f)
        ++first;
    const float anchored = s[size_t(first)];
    EXPECT_NEAR(first, WaveEdit::DrawIndex(100), 1);
    EXPECT_NEAR(anchored, 30.0f, 1.0f);
    for (int k = first; k <= WaveEdit::DrawIndex(119); ++k)
        EXPECT_FLOAT_EQ(s[size_t(k)], anchored) << k;

    // REVERT: samples, CRC text, thumbnail and DC offset as loaded.
    t.clickTool(t.w.actRevert);
    EXPECT_EQ(t.w.samples(), constant(2.0f));
    EXPECT_EQ(t.cell(3, 2), crcBefore);
    EXPECT_EQ(t.cell(3, 4), dcBefore);
    EXPECT_FLOAT_EQ(t.w.table().row(3).dcOffset, 2.0f);
    EXPECT_EQ(t.w.table().row(3).preview, previewBefore);
    EXPECT_EQ(t.w.table().row(3).source, QStringLiteral("lib.wfl"));
    EXPECT_FALSE(t.w.actSave->isEnabled());
    EXPECT_FALSE(t.w.actRevert->isEnabled());
    EXPECT_EQ(t.w.GetUndoState(), 0);
    EXPECT_EQ(t.w.grid[0]->item(40, 2)->text(), QStringLiteral("2"));

    // Waveform #1 cannot be drawn on: DRAW is released and greyed.
    t.clickRow(1);
    EXPECT_FALSE(t.w.actDraw->isEnabled());
    EXPECT_EQ(t.w.tool(), frmWaves::Tool::None);
    EXPECT_TRUE(t.w.graph->noEditVisible());
    t.press(90, 50);
    t.release(90, 50);
    EXPECT_EQ(t.w.samples(), constant(0.0f));
}

TEST(frmWavesGraph, ZoomPanAndOneToolAtATime)
{
    Window t;
    t.clickRow(2);
    t.clickTool(t.w.actDraw);
    // ZOOM releases DRAW; in the graph's menu only Zoom is checked.
    t.clickTool(t.w.actZoom);
    EXPECT_FALSE(t.w.actDraw->isChecked());
    EXPECT_EQ(t.w.tool(), frmWaves::Tool::Zoom);
    QStringList checked;
    for (QAction* a : t.w.GraphPopup->actions())
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("Zoom")});

    QValueAxis* x = t.w.graph->phaseAxis();
    QValueAxis* y = t.w.graph->amplitudeAxis();
    // A press zooms in by two around it, Shift and a press out by two.
    const QPointF clicked = t.w.graph->valueAt(t.at(90, 20));
    t.press(90, 20);
    t.release(90, 20);
    EXPECT_NEAR(x->max() - x->min(), 180.0, 1e-6);
    EXPECT_NEAR(y->max() - y->min(), 100.0, 1e-6);
    EXPECT_NEAR((x->max() + x->min()) / 2, clicked.x(), 1e-6);
    EXPECT_NEAR((y->max() + y->min()) / 2, clicked.y(), 1e-6);
    // Dragging with ZOOM changes nothing.
    t.press(100, 30);
    const double spanAfterPress = x->max() - x->min();
    t.dragTo(120, 0);
    t.release(120, 0);
    EXPECT_NEAR(x->max() - x->min(), spanAfterPress, 1e-6);
    t.press(100, 30, Qt::ShiftModifier);
    t.release(100, 30);
    EXPECT_NEAR(x->max() - x->min(), 2 * spanAfterPress, 1e-6);
    EXPECT_EQ(t.w.samples(), constant(1.0f));

    // PAN keeps the pressed point under the mouse.
    t.clickTool(t.w.actPan);
    EXPECT_FALSE(t.w.actZoom->isChecked());
    const QPoint from = t.at(120, 10);
    const QPointF pressed = t.w.graph->valueAt(from);
    QTest::mousePress(t.plot(), Qt::LeftButton, {}, from);
    const QPoint to = from + QPoint(-60, 40);
    QMouseEvent move(QEvent::MouseMove, to, t.plot()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(t.plot(), &move);
    QTest::mouseRelease(t.plot(), Qt::LeftButton, {}, to);
    const QPointF under = t.w.graph->valueAt(to);
    EXPECT_NEAR(under.x(), pressed.x(), 0.01 * (x->max() - x->min()));
    EXPECT_NEAR(under.y(), pressed.y(), 0.01 * (y->max() - y->min()));

    // The keyboard: the menu key on the graph, "Default" brings the full view back.
    t.w.graph->setFocus();
    t.pickFromNextPopup(QStringLiteral("Default"));
    QTest::keyClick(t.w.graph, Qt::Key_Menu);
    EXPECT_DOUBLE_EQ(x->min(), 0.0);
    EXPECT_DOUBLE_EQ(x->max(), 360.0);
    EXPECT_DOUBLE_EQ(y->min(), -100.0);
    EXPECT_DOUBLE_EQ(y->max(), 100.0);
    // Pan pressed again from the menu releases it: no tool is left.
    t.pickFromNextPopup(QStringLiteral("Pan"));
    QTest::keyClick(t.w.graph, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(t.w.tool(), frmWaves::Tool::None);
    EXPECT_FALSE(t.w.actPan->isChecked());
    // "Show Cursor" shows the read-out of the sample under the cursor.
    t.pickFromNextPopup(QStringLiteral("Show Cursor"));
    QTest::keyClick(t.w.graph, Qt::Key_Menu);
    QTest::mouseMove(t.plot(), t.at(180, 0));
    QMouseEvent hover(QEvent::MouseMove, t.at(180, 0), t.plot()->mapToGlobal(t.at(180, 0)), Qt::NoButton,
                      Qt::NoButton, {});
    QApplication::sendEvent(t.plot(), &hover);
    EXPECT_TRUE(t.w.graph->readoutVisible());
    EXPECT_TRUE(t.w.graph->readout().startsWith(QStringLiteral("Index=51"))) << t.w.graph->readout().toStdString();
    EXPECT_TRUE(t.w.graph->readout().endsWith(QStringLiteral(", Amp=1.00%"))) << t.w.graph->readout().toStdString();
}

TEST(frmWavesGraph, SaveAsksTheOwnerAndTheTipDescribesTheRow)
{
    Window t;
    t.clickRow(4);
    t.clickTool(t.w.actDraw);
    t.press(200, 40);
    t.release(200, 40);
    ASSERT_TRUE(t.w.WaveDirty());
    QSignalSpy saved(&t.w, &frmWaves::WaveformSaved);
    // The owner refuses: the waveform stays changed.
    t.owner.refuse = true;
    t.clickTool(t.w.actSave);
    EXPECT_EQ(t.owner.checked, std::vector<int>{4});
    EXPECT_TRUE(t.w.WaveDirty());
    EXPECT_TRUE(t.w.actSave->isEnabled());
    EXPECT_EQ(saved.count(), 0);
    // It agrees: WaveformSaved(4), the row holds the drawn samples.
    t.owner.refuse = false;
    t.clickTool(t.w.actSave);
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toInt(), 4);
    EXPECT_FALSE(t.w.WaveDirty());
    EXPECT_EQ(t.w.table().row(4).samples, t.w.samples());
    // REVERT now goes back to what was saved.
    t.press(300, -40);
    t.release(300, -40);
    t.clickTool(t.w.actRevert);
    EXPECT_EQ(t.w.table().row(4).samples, t.w.samples());
    EXPECT_FLOAT_EQ(t.w.samples()[size_t(WaveEdit::DrawIndex(200))], t.w.table().row(4).samples[size_t(WaveEdit::DrawIndex(200))]);

    // The tip of the row under the mouse.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&t.w));
    const QRect row4 = t.w.tblWave->visualRect(t.w.tblWave->model()->index(3, 1));
    QHelpEvent help(QEvent::ToolTip, row4.center(), t.w.tblWave->viewport()->mapToGlobal(row4.center()));
    QApplication::sendEvent(t.w.tblWave->viewport(), &help);
    const QString tip = QToolTip::text();
    EXPECT_TRUE(tip.contains(QStringLiteral("Waveform #4"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Source: Waveform Editor"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Modified: "))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("RMS Factor: "))) << tip.toStdString();
    const QRect row2 = t.w.tblWave->visualRect(t.w.tblWave->model()->index(1, 1));
    QHelpEvent help2(QEvent::ToolTip, row2.center(), t.w.tblWave->viewport()->mapToGlobal(row2.center()));
    QApplication::sendEvent(t.w.tblWave->viewport(), &help2);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Waveform #2"))) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Modified: 03/04/2026 05:06:07")))
        << QToolTip::text().toStdString();
    EXPECT_EQ(t.w.rowTipText(2), QStringLiteral("Source: lib.wfl\r\nModified: 03/04/2026 05:06:07\r\nRMS Factor: ")
                                      + QLocale().toString(double(t.w.table().row(2).rmsFactor), 'f', 6));
    // No synthesis shown yet: no star; no analysis made for this waveform:
    // a star until the tab shows it.
    EXPECT_EQ(t.w.tabMode->tabText(1), QStringLiteral("Synthesis"));
    EXPECT_EQ(t.w.tabMode->tabText(2), QStringLiteral("Analysis*"));
}

TEST(frmWavesGraph, Reachable)
{
    Window t;
    EXPECT_TRUE(Reachability::problems(&t.w).isEmpty()) << Reachability::problems(&t.w).join('\n').toStdString();
    t.w.showMaximized();
    QTest::qWait(50);
    EXPECT_TRUE(Reachability::problems(&t.w).isEmpty()) << Reachability::problems(&t.w).join('\n').toStdString();
    t.w.showNormal();
    t.w.resize(t.w.minimumSizeHint());
    QTest::qWait(50);
    EXPECT_TRUE(Reachability::problems(&t.w).isEmpty()) << Reachability::problems(&t.w).join('\n').toStdString();
}

TEST(frmWavesGraph, PhaseLabelsAreNeverCutShort)
{
    Window t;
    QValueAxis* phase = t.w.graph->phaseAxis();
    const QFontMetrics fm(phase->labelsFont());
    // The window at a width a user gives it: every label of "360" fits the
    // room between two ticks; a wide graph shows one every 45 degrees.
    for (const int width : {1400, 1000, 760, 560, 420}) {
        t.w.resize(width, 700);
        QTest::qWait(30);
        QCoreApplication::processEvents();
        const QRectF plot = t.w.graph->chart()->plotArea();
        ASSERT_GE(phase->tickCount(), 3) << width;
        EXPECT_GE(plot.width() / (phase->tickCount() - 1), fm.horizontalAdvance(QStringLiteral("360")))
            << width << " plot " << plot.width() << " ticks " << phase->tickCount();
        if (width == 1400) {
            EXPECT_EQ(phase->tickCount(), 9);
        }
    }
}
