// The Programs page: the tree, the node the user chooses, its keys and pictures.
#include "Database.h"
#include "PhaseGrid.h"
#include "PhaseGridView.h"
#include "ProgramsPage.h"
#include "TestEnv.h"
#include "WaveformsPage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
Database programsDb()
{
    Database db = Database::create(TestEnv::freshFolder("programs-page") + "/Unit.mdb");
    db.createTable("Program", {{"Program", FieldType::Integer16}, {"FORM"}, {"FREQ"}, {"CURR:LIM"}, {"EVENTS"}});
    db.createTable("Segment", {{"Program", FieldType::Integer16}, {"SEG", FieldType::Integer16}, {"FSEG"}, {"TSEG"}});
    Recordset p = db.openTable("Program");
    p.addNew();
    p.setValue("Program", 3);
    p.setValue("FORM", "3");
    p.setValue("FREQ", "60.000000");
    p.setValue("CURR:LIM", "12.5");
    p.setValue("EVENTS", "1");
    p.update();
    Recordset s = db.openTable("Segment");
    for (int seg : {1, 2}) {
        s.addNew();
        s.setValue("Program", 3);
        s.setValue("SEG", seg);
        s.setValue("FSEG", seg == 1 ? "50" : "400");
        s.setValue("TSEG", seg == 1 ? "0.5" : "0.25");
        s.update();
    }
    return db;
}
} // namespace

TEST(ProgramsPage, AChosenNodeShowsItsProgramAndSegmentByFieldName)
{
    Database db = programsDb();
    PhaseGrid programCells(3, 4), segmentCells(4, 3);
    ProgramsPage page(programCells, segmentCells);
    page.resize(800, 500);
    page.show();
    ProgramNodes nodes;
    page.setNodes(&nodes);
    nodes.Load(db);
    ASSERT_EQ(page.trvProgSeg->topLevelItemCount(), 100);
    QSignalSpy chosen(&page, &ProgramsPage::nodeClick);

    // Selecting from code reports nothing; the keyboard moving the
    // selection and a click do.
    ASSERT_TRUE(page.selectNode("P2"));
    EXPECT_EQ(chosen.count(), 0);
    page.trvProgSeg->setFocus();
    QTest::keyClick(page.trvProgSeg, Qt::Key_Down);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(page.selectedProgram(), 3);
    QTreeWidgetItem* seg2 = page.trvProgSeg->topLevelItem(3)->child(1);
    page.trvProgSeg->scrollToItem(seg2);
    QTest::mouseClick(page.trvProgSeg->viewport(), Qt::LeftButton, {},
                      page.trvProgSeg->visualItemRect(seg2).center());
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(page.selectedSegment(), 2);

    // Segment nodes are found by key; the tree's pictures follow the
    // expansion of a program with segments.
    EXPECT_EQ(page.node("P3S2"), seg2);
    QTreeWidgetItem* p3 = page.node("P3");
    EXPECT_TRUE(p3->isExpanded());   // opened to show the clicked segment
    EXPECT_EQ(page.nodeImage(p3), QLatin1Char('-'));
    EXPECT_TRUE(nodes.node(3).expanded);   // the session's tree knows it
    p3->setExpanded(false);
    EXPECT_EQ(page.nodeImage(p3), QLatin1Char('+'));
    EXPECT_EQ(nodes.node(3).picture, QLatin1Char('+'));
    EXPECT_FALSE(nodes.node(3).expanded);
    p3->setExpanded(true);
    EXPECT_EQ(page.nodeImage(p3), QLatin1Char('-'));
    p3->setExpanded(false);
    EXPECT_EQ(page.nodeImage(p3), QLatin1Char('+'));
    EXPECT_EQ(page.nodeImage(seg2), QLatin1Char('^'));
    EXPECT_EQ(seg2->text(0), QStringLiteral("Segment 2"));
    EXPECT_EQ(ProgramsPage::keyOf(seg2), QStringLiteral("P3S2"));
    EXPECT_FALSE(seg2->icon(0).isNull());
    // Segment nodes added for a program read later are the same; what is
    // set on a node holds over what it shows by itself.
    QTreeWidgetItem* p7 = page.node("P7");
    ASSERT_NE(p7, nullptr);
    page.addSegmentNodes(p7, 7, {1, 2, 10});
    ASSERT_EQ(p7->childCount(), 3);
    QTreeWidgetItem* s10 = page.node("P7S10");
    ASSERT_EQ(s10, p7->child(2));
    EXPECT_EQ(s10->text(0), QStringLiteral("Segment 10"));
    EXPECT_EQ(ProgramsPage::keyOf(s10), QStringLiteral("P7S10"));
    EXPECT_EQ(page.nodeImage(s10), QLatin1Char('^'));
    page.setNodeImage(s10, QChar());
    EXPECT_TRUE(page.nodeImage(s10).isNull());
    EXPECT_TRUE(s10->icon(0).isNull());
    s10->setText(0, QStringLiteral("renamed"));
    EXPECT_EQ(s10->text(0), QStringLiteral("renamed"));
    EXPECT_EQ(ProgramsPage::keyOf(s10), QStringLiteral("P7S10"));
    page.removeNode(p7);
    EXPECT_EQ(page.node("P7S1"), nullptr);
    EXPECT_EQ(page.node("P7S10"), nullptr);
    page.removeNode(seg2);
    EXPECT_EQ(page.node("P3S2"), nullptr);
}

TEST(WaveformsPage, ButtonsLieTwoToARowAndEveryOneShows)
{
    WaveformsPage page;
    page.resize(600, 500);
    page.setWaveformCount(16, true);
    page.show();
    ASSERT_EQ(page.optWave.size(), 16u);
    EXPECT_TRUE(page.optWave[0]->isChecked());
    for (size_t i = 0; i < page.optWave.size(); ++i) {
        QPushButton* b = page.optWave[i];
        EXPECT_TRUE(b->isVisible()) << i;
        const QPoint centre = b->mapTo(&page, b->rect().center());
        EXPECT_EQ(page.childAt(centre), b) << "button " << i + 1 << " is covered or cut off";
    }
    EXPECT_EQ(page.optWave[1]->y(), page.optWave[0]->y());
    EXPECT_GT(page.optWave[2]->y(), page.optWave[0]->y());
    page.setWaveformCount(4, false);
    EXPECT_EQ(page.optWave.size(), 4u);
}

// With no graph shown (a live session before any waveform was read) the
// two button columns stay side by side at the left, at any page width.
TEST(WaveformsPage, ButtonColumnsStayTogetherWithoutAGraph)
{
    WaveformsPage page;
    page.setWaveformCount(22, false);
    for (int width : {600, 1500}) {
        page.resize(width, 700);
        page.show();
        QApplication::processEvents();
        ASSERT_FALSE(page.graph->isVisible());
        QPushButton* first = page.optWave[0];
        QPushButton* second = page.optWave[1];
        EXPECT_LE(second->mapTo(&page, QPoint()).x() - first->mapTo(&page, QPoint()).x(), first->width() + 4)
            << width;
        EXPECT_LE(first->mapTo(&page, QPoint()).x(), 4) << width;
    }
}

TEST(PhaseGridView, ColumnsFitTheirWidestTextInTheViewsFont)
{
    PhaseGrid grid(3, 4);
    PhaseGridView view(grid);
    view.show();
    const auto fits = [&](int col) {
        QFont bold = view.font();
        bold.setBold(true);
        int w = QFontMetrics(view.font()).horizontalAdvance(QStringLiteral("00000.0"));
        for (int r = 0; r < PhaseGrid::kRows; ++r)
            w = std::max(w, QFontMetrics(r == 0 ? bold : view.font()).horizontalAdvance(grid.text(r, col)));
        return w + 18 + 14;
    };
    grid.setText(0, 1, QStringLiteral("Volts"));
    grid.setText(1, 1, QStringLiteral("120.0"));
    view.refresh();
    const int narrow = view.columnWidth(1);
    EXPECT_EQ(narrow, fits(1));

    // A longer text widens its column; the same text in a bigger font
    // (the widths measured before no longer hold) widens it again.
    grid.setText(2, 1, QStringLiteral("1234567890.125"));
    view.refresh();
    const int wide = view.columnWidth(1);
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(wide, fits(1));
    QFont big = view.font();
    big.setPointSizeF(big.pointSizeF() * 2);
    view.setFont(big);
    view.refresh();
    EXPECT_GT(view.columnWidth(1), wide);
    EXPECT_EQ(view.columnWidth(1), fits(1));
    // And back: the first widths again.
    grid.setText(2, 1, QString());
    QFont normal = big;
    normal.setPointSizeF(big.pointSizeF() / 2);
    view.setFont(normal);
    view.refresh();
    EXPECT_EQ(view.columnWidth(1), narrow);
}
