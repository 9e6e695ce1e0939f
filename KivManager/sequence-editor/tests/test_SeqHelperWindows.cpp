// The editor's WAVEFORMS and DETAILS buttons: each brings its window forward
// showing what the editor holds, and hiding the editor hides them again.

#include "DialogService.h"
#include "SeqFixture.h"
#include "SeqHelperWindows.h"
#include "ScriptedDialogService.h"
#include "frmOutputSeq.h"

#include <QLabel>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

struct EditorWithFile {
    SeqFixture f;
    frmOutputSeq w;
    explicit EditorWithFile(int form)
    {
        f.fill(2, false);
        f.model.mKivForm = form;
        const QString path = TestEnv::freshFolder("seqHelpers") + QString("/Ramp.fm%1").arg(form);
        f.store.CreateSequenceFile(path, true, false);
        w.InitSequence(&f.studio, true);
        w.editor().InitWaveCombo();
        w.editor().OpenSequenceFile(path, 3, 1);
        w.show();
        w.editor().setWindowVisible(true);
    }
    SeqWavesWindow& waves() { return *dynamic_cast<SeqWavesWindow*>(w.editor().mFrmWaves()); }
    SeqTransientWindow& details() { return *dynamic_cast<SeqTransientWindow*>(w.editor().mFrmTrans()); }
};

} // namespace

TEST(SeqHelperWindows, WaveformsShowsTheLibraryRows)
{
    ScriptedDialogService dialogs;
    EditorWithFile s(3);
    ASSERT_NE(dynamic_cast<SeqWavesWindow*>(s.w.editor().mFrmWaves()), nullptr);
    EXPECT_FALSE(s.waves().window()->isVisible());
    s.w.editor().toolBar_ButtonClick("WAVEFORMS");
    QTableWidget* t = s.waves().window()->tblWave;
    ASSERT_TRUE(s.waves().window()->isVisible());
    ASSERT_EQ(t->rowCount(), s.waves().waveCount());
    ASSERT_GE(t->rowCount(), 3);
    for (int n = 1; n <= 3; ++n) {
        const SeqWaveRow row = s.waves().waveRow(n);
        SCOPED_TRACE(n);
        EXPECT_EQ(t->item(n - 1, 1)->text(), row.title);
        EXPECT_EQ(t->item(n - 1, 2)->text(), row.crcText);
        EXPECT_EQ(t->item(n - 1, 3)->text(), row.maxVrms);
    }
    // The caption is the one the editor gives it.
    EXPECT_TRUE(s.waves().window()->windowTitle().startsWith("Output Sequence Waveforms"))
        << qPrintable(s.waves().window()->windowTitle());

    s.w.editor().HideSeq();
    EXPECT_FALSE(s.waves().window()->isVisible());
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

// DETAILS lists the nominal values and the segments the editor holds now,
// with only the phases of the form.
TEST(SeqHelperWindows, DetailsListsTheSequenceBeingEdited)
{
    struct Case {
        int form;
        bool phaseBShown;
    };
    for (const Case c : {Case{3, true}, Case{1, false}}) {
        SCOPED_TRACE(c.form);
        ScriptedDialogService dialogs;
        EditorWithFile s(c.form);
        // An edit not yet saved shows too: the view reads the working copy.
        s.w.model().tblSegments.setText(2, 1, "55.000000");
        s.w.editor().UpdateGraph();
        s.w.editor().toolBar_ButtonClick("DETAILS");
        SeqTransientView* v = s.details().window();
        ASSERT_TRUE(v->isVisible());
        EXPECT_TRUE(v->lblSummary->text().contains("2 Segments")) << qPrintable(v->lblSummary->text());
        ASSERT_GE(v->grid->rowCount(), 3);
        EXPECT_EQ(v->grid->item(0, 0)->text(), "Nominal");
        EXPECT_EQ(v->grid->item(0, 1)->text(), s.w.model().num[0].text);
        EXPECT_EQ(v->grid->item(1, 0)->text(), "1");
        EXPECT_EQ(v->grid->item(1, 1)->text(), "55.000000");
        EXPECT_EQ(v->grid->isColumnHidden(3), !c.phaseBShown);
        // A further change reaches the shown view on the redraw.
        s.w.model().tblSegments.setText(3, 1, "45.000000");
        s.w.editor().UpdateGraph();
        EXPECT_EQ(v->grid->item(2, 1)->text(), "45.000000");
        s.w.editor().HideSeq();
        EXPECT_FALSE(v->isVisible());
    }
}
