#include "DialogService.h"
#include "SeqAdjustPanel.h"
#include "SeqWindowFixture.h"
#include "frmAdjust.h"
#include "frmOutputSeq.h"
#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

namespace {

// The editor window holding a three-phase sequence, its own adjust panel bound.
struct WindowWithPanel : LoadedWindow {
    WindowWithPanel() : LoadedWindow(2, "seqAdjust", "Ramp.fm3")
    {
        w.editor().setWindowVisible(true);
    }
    SeqAdjustPanel& panel() { return *static_cast<SeqAdjustPanel*>(w.editor().mFrmAdjust()); }
    AdjustPanel& logic() { return panel().form()->panel(); }
};

} // namespace

TEST(frmOutputSeqAdjust, TheEditorsPanelShowsItsValuesAndCommitsLikeTyping)
{
    ScriptedDialogService dialogs;
    WindowWithPanel s;
    ASSERT_NE(s.panel().form(), nullptr);
    s.w.editor().tblProgram_MouseDown(OutputSeqEditor::Right, 2, 1, 200, 100);
    ASSERT_TRUE(s.panel().isVisible());
    EXPECT_EQ(s.panel().mode(), 1);
    EXPECT_TRUE(s.panel().form()->windowTitle().startsWith("Output Seq Volts")) << qPrintable(s.panel().form()->windowTitle());
    EXPECT_TRUE(s.panel().form()->windowTitle().endsWith(" - SIM::KIV-54"));
    EXPECT_FALSE(s.logic().slewVisible);
    EXPECT_EQ(s.logic().num[1].text, "120.000000");

    // A value typed on the panel reaches the nominal table on the next tick.
    s.logic().boxTyped(1, "150");
    s.logic().boxEnter(1);
    s.logic().tmrRefresh_Timer();
    EXPECT_EQ(s.w.model().tblProgram.text(2, 1), "150.000000");

    // A link box locks the nominal volts, and the lock shows on all boxes.
    s.logic().ckbClicked(0);
    EXPECT_EQ(s.w.model().tblProgram.value(0, 1).toInt(), 1);
    EXPECT_TRUE(s.logic().ckb[1].checked);
    EXPECT_TRUE(s.logic().ckb[2].checked);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}

TEST(frmOutputSeqAdjust, TheEditorReadsItsLimitsFromThePanel)
{
    ScriptedDialogService dialogs;
    WindowWithPanel s;
    s.panel().SetupChanged("Freq Lim Min", "47");
    EXPECT_EQ(s.panel().freqLimMinText(), "47.00");
    s.panel().setRampRowVisible(false);
    EXPECT_FALSE(s.logic().rampRowVisible);
    s.w.editor().num_MouseDown(0, OutputSeqEditor::Right, 10, 10);
    EXPECT_EQ(s.panel().mode(), 4);
    s.logic().boxTyped(4, "10");   // below the controller's range: its lowest
    s.logic().boxEnter(4);
    EXPECT_EQ(s.panel().freqLimMinText(), "16.00");
    EXPECT_TRUE(dialogs.prompts("msgbox").empty());
}
