// The editor's WAVEFORMS and DETAILS buttons: each brings its window forward
// showing what the editor holds, and hiding the editor hides them again.

#include "DialogService.h"
#include "SeqFixture.h"
#include "SeqHelperWindows.h"
#include "ScriptedDialogService.h"
#include "SeqTransientFactory.h"
#include "TransientViews.h"
#include "frmOutputSeq.h"
#include "frmTransient.h"

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Holds a shown editor with a sequence file open. The fixture is declared before the window, so
// the window is destroyed first, while the studio whose address it received still exists.
struct EditorWithFile {
    SeqFixture f;
    frmOutputSeq w;
    // The form goes into both the model and the file extension, so 3 creates and opens Ramp.fm3.
    // The file has to be created before OpenSequenceFile can be given its path.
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
    // The cast result is dereferenced unchecked, so a test must first assert that mFrmWaves()
    // really is a SeqWavesWindow.
    SeqWavesWindow& waves() { return *dynamic_cast<SeqWavesWindow*>(w.editor().mFrmWaves()); }
};

} // namespace

TEST(SeqHelperWindows, WaveformsShowsTheLibraryRows)
{
    ScriptedDialogService dialogs;
    EditorWithFile s(3);
    ASSERT_NE(dynamic_cast<SeqWavesWindow*>(s.w.editor().mFrmWaves()), nullptr);
    // The window already exists but is hidden, so its being visible later comes from the button.
    EXPECT_FALSE(s.waves().window()->isVisible());
    s.w.editor().toolBar_ButtonClick("WAVEFORMS");
    QTableWidget* t = s.waves().window()->tblWave;
    ASSERT_TRUE(s.waves().window()->isVisible());
    ASSERT_EQ(t->rowCount(), s.waves().waveCount());
    // Guards the loop below, which dereferences the items of the first three rows.
    ASSERT_GE(t->rowCount(), 3);
    // Waves count from 1 and table rows from 0, so wave 1 is compared with row 0.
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

// DETAILS shows the transient view of the sequence being edited (the
// working copy, an unsaved edit included), with the phases of its form.
TEST(SeqHelperWindows, DetailsShowsTheTransientViewOfTheSequenceBeingEdited)
{
    TransientViews::install();
    // Each pass builds its own dialog service and editor, and both are gone before the next form
    // starts.
    for (const int form : {3, 1}) {
        SCOPED_TRACE(form);
        ScriptedDialogService dialogs;
        EditorWithFile s(form);
        s.w.model().tblSegments.setText(2, 1, "55.000000");
        s.w.editor().UpdateGraph();
        s.w.editor().toolBar_ButtonClick("DETAILS");
        frmTransient* view = nullptr;
        // findChild looks only at descendants, so a view that is itself a top-level widget needs
        // the second branch. Hidden views are skipped.
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* v = t->findChild<frmTransient*>(); v && v->isVisible())
                view = v;
            else if (auto* v2 = qobject_cast<frmTransient*>(t); v2 && v2->isVisible())
                view = v2;
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->windowTitle().contains("Details")) << view->windowTitle().toStdString();
        const TransientModel& m = view->model();
        EXPECT_EQ(m.mForm, form);
        EXPECT_EQ(m.mLastSegment, 2);
        // Segment 1 runs at the frequency just typed.
        bool shown = false;
        // One cell starting with "55" in the first four columns of any row is enough, so the check
        // does not depend on the layout.
        for (int r = 0; r < m.rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                shown = shown || m.cellText(r, c).startsWith("55");
        EXPECT_TRUE(shown);
        s.w.editor().HideSeq();
        // The pointer is used again after HideSeq, so the view must be hidden rather than deleted.
        EXPECT_FALSE(view->isVisible());
        EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << (dialogs.last() ? dialogs.last()->text.toStdString() : "");
    }
    // The factory is set through a static call and would outlast this test, so it is reset to null
    // here.
    SeqParts::setTransientFactory(nullptr);
}
