#include "frmOutputSeq.h"
#include "SeqPointers.h"
#include "SeqFixture.h"

#include "KeyedStatusBar.h"
#include "Reachability.h"
#include "Twips.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>
#include <QTableView>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(frmOutputSeq, StatusBarFollowsTheEditorsLayouts)
{
    frmOutputSeq w;
    w.resize(900, 700);
    w.show();
    OutputSeqEditor& e = w.editor();
    e.StatusMessage("Storing program 5...");
    EXPECT_TRUE(w.staStatus->panel("CRC")->isHidden());
    EXPECT_FALSE(w.staStatus->panel("STATUS")->isHidden());
    EXPECT_EQ(w.staStatus->panel("STATUS")->panelText(), "Storing program 5...");
    EXPECT_TRUE(w.txtComment->isHidden());
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
    e.progress(30);
    EXPECT_EQ(w.prgStatus->value(), 30);

    e.StatusMessage("");
    EXPECT_FALSE(w.staStatus->panel("CRC")->isHidden());
    EXPECT_TRUE(w.staStatus->panel("PROGRESS")->isHidden());
    EXPECT_FALSE(w.txtComment->isHidden());
    EXPECT_NE(w.cursor().shape(), Qt::WaitCursor);

    e.model.setProgCRC("-4242");
    e.model.setCommentDirty(true);
    EXPECT_EQ(w.staStatus->panel("CRC")->panelText(), "-4242");
    EXPECT_EQ(w.staStatus->panel("COMMENT")->panelText(), "Comments*");
    EXPECT_TRUE(w.toolButton("REVERT")->isEnabled());
    EXPECT_EQ(w.windowTitle(), e.caption());

    e.EnableControls(false);
    EXPECT_FALSE(w.toolBar->isEnabled());
    EXPECT_FALSE(w.num[0]->isEnabled());
    EXPECT_TRUE(w.tblSegments->isEnabled()) << "the tables stay enabled";
}

TEST(frmOutputSeq, CloseBoxOnlyHidesAndEmptiesTheWindow)
{
    frmOutputSeq w;
    w.show();
    w.model().mFileName = "/x/A.fm3";
    w.model().setActiveProgram(4);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isHidden());
    EXPECT_TRUE(w.model().mFileName.isEmpty());
    EXPECT_EQ(w.model().ActiveProgram(), -1);
}

TEST(frmOutputSeq, TablesShowExactlyTheirRowsAndVisibleColumns)
{
    frmOutputSeq w;
    OutputSeqModel& m = w.model();
    auto widthOf = [&](const SeqGrid& g) {
        int px = 0;
        for (int c = 0; c < g.cols(); ++c)
            if (!g.colHidden(c))
                px += Twips::toPixels(g.colWidth(c));
        return px;
    };
    const int threeHigh = w.tblProgram->height();
    const int threeWide = w.tblSegments->width();
    EXPECT_GE(w.tblProgram->width(), widthOf(m.tblProgram));

    m.mKivForm = 1;
    m.LayoutTablesForForm();
    EXPECT_EQ(threeHigh - w.tblProgram->height(), 2 * Twips::toPixels(575)) << "phase rows B and C hidden";
    EXPECT_EQ(w.tblSegments->width(), threeWide) << "the Volts and Waveform areas keep their width";
    EXPECT_EQ(w.tblSegments->columnSpan(0, 2), 3);
    EXPECT_EQ(w.tblSegments->rowSpan(0, 2), 2);

    m.mKivForm = 3;
    m.LayoutTablesForForm();
    EXPECT_EQ(w.tblProgram->height(), threeHigh);
    EXPECT_EQ(w.tblSegments->rowSpan(0, 0), 2) << "Seg spans both header rows";
    EXPECT_EQ(w.tblSegments->columnSpan(0, 2), 3) << "Volts spans A, B and C";
    EXPECT_EQ(w.tblSegments->rowSpan(0, 2), 1);

    QStringList graph;
    for (QAction* a : w.graphMenu()->actions())
        graph << (a->isSeparator() ? "-" : a->text() + (a->isChecked() ? "*" : ""));
    EXPECT_EQ(graph, QStringList({"Default", "Cursor*", "-", "Select*", "Pan", "Zoom"}));
}

// The zoom pointers are pictures of their own: a glass with a plus and one
// with a minus, the hot spot in the lens.
TEST(frmOutputSeq, ZoomPointersArePicturesOfTheirOwn)
{
    const QCursor up = SeqPointer("ZOOM_UP");
    const QCursor down = SeqPointer("ZOOM_DN");
    EXPECT_EQ(up.shape(), Qt::BitmapCursor);
    EXPECT_EQ(down.shape(), Qt::BitmapCursor);
    EXPECT_NE(up.pixmap().toImage(), down.pixmap().toImage());
    EXPECT_EQ(up.hotSpot(), QPoint(12, 12));
    EXPECT_EQ(SeqPointer("HAND").shape(), Qt::OpenHandCursor);
    EXPECT_EQ(SeqPointer("SELECT").shape(), Qt::ArrowCursor);
}

// The editor window as a keyboard and mouse user meets it, for each output
// form: every control inside the window, uncovered and reached with Tab in
// reading order, at its default size, large and at its minimum size.
TEST(frmOutputSeq, EveryControlIsReachableAtEverySize)
{
    frmOutputSeq w;
    w.show();
    for (int form : {3, 1}) {
        w.model().mKivForm = form;
        w.model().LayoutTablesForForm();
        w.resize(900, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto check = [&](const char* size) {
            QCoreApplication::processEvents();
            const QStringList problems = Reachability::problems(&w);
            EXPECT_TRUE(problems.isEmpty()) << "form " << form << ", " << size << ":\n  "
                                            << problems.join("\n  ").toStdString();
        };
        check("900 x 700");
        const QStringList round = Reachability::tabWalkProblems(&w);
        EXPECT_TRUE(round.isEmpty()) << "form " << form << ", Tab round:\n  " << round.join("\n  ").toStdString();
        // Maximised in the main window (checked with it there) the editor
        // gets about this much; the test screen is smaller than the editor's
        // minimum, so maximising it here alone would squeeze it below that.
        w.resize(1500, 950);
        check("1500 x 950");
        w.resize(w.minimumSizeHint().expandedTo(w.minimumSize()));
        check("minimum size");
    }
}

// A wider window (a maximised one) widens the tables up to the run keys,
// their columns sharing the room, instead of leaving an empty band between
// them; the waveform boxes stay over their cells. For each output form.
TEST(frmOutputSeq, AWiderWindowWidensTheTablesUpToTheRunKeys)
{
    frmOutputSeq w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto bandBeforeTheRunKeys = [&] {
        return w.cmdTrigger->geometry().left() - w.tblSegments->geometry().right();
    };
    const auto columnsFill = [](QTableView* t) {
        int last = t->model()->columnCount() - 1;
        while (last > 0 && t->isColumnHidden(last))
            --last;
        return t->columnViewportPosition(last) + t->columnWidth(last) == t->viewport()->width();
    };
    for (int form : {3, 1}) {
        SCOPED_TRACE(form);
        w.model().mKivForm = form;
        w.model().LayoutTablesForForm();
        w.resize(w.minimumSize());
        (void)QTest::qWaitFor([&] { return w.size() == w.minimumSize() && columnsFill(w.tblSegments); }, 5000);
        const int band = bandBeforeTheRunKeys();
        w.resize(w.minimumWidth() + 500, w.height());
        const auto laidOut = [&] {
            return bandBeforeTheRunKeys() == band && columnsFill(w.tblSegments) && columnsFill(w.tblProgram)
                && w.tblProgram->geometry().right() == w.tblSegments->geometry().right();
        };
        (void)QTest::qWaitFor(laidOut, 5000);
        EXPECT_EQ(bandBeforeTheRunKeys(), band) << "the band left of the run keys";
        EXPECT_TRUE(columnsFill(w.tblSegments));
        EXPECT_TRUE(columnsFill(w.tblProgram));
        EXPECT_EQ(w.tblProgram->geometry().right(), w.tblSegments->geometry().right());
        for (int k = 0; k < 3; ++k) {
            if (w.tblProgram->isRowHidden(k + 1))
                continue;
            const QRect cell = w.tblProgram->visualRect(w.tblProgram->model()->index(k + 1, 2));
            EXPECT_TRUE(cell.contains(w.cboWave[k]->geometry())) << "phase " << k;
            EXPECT_EQ(w.cboWave[k]->geometry().right(), cell.right() - 1) << "phase " << k;
        }
    }
}
