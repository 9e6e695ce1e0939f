// The plain settings panes: identity, program tree, read-only fallback.
#include "ScriptedDialogService.h"
#include "SessionTestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

using Panes = SessionTest;

// Loads a file window and checks the values read, the tree built from them and the selection made
// in it.
TEST_F(Panes, LoadFillsIdentityAndTheProgramTree)
{
    frmViewEdit* w = open(1, settingsFile());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->mModel, "KIV-5");
    EXPECT_FLOAT_EQ(w->mFirmwareRev, 4.40f);
    EXPECT_EQ(w->mMOD, "None");
    EXPECT_EQ(w->mMaxWaveforms, 22);
    EXPECT_EQ(w->mTransRmsMode, 2);
    EXPECT_EQ(size_t(w->optWaveCount()), 22u);
    EXPECT_TRUE(w->optWave(0)->isChecked());
    EXPECT_TRUE(w->rtfInfo()->toPlainText().contains("HLXC KIV-5 v4.40"));

    QTreeWidget* t = w->trvProgSeg();
    // Manual Mode takes index 0, so a program's number is also its index at the top level.
    ASSERT_EQ(t->topLevelItemCount(), 100);
    EXPECT_EQ(t->topLevelItem(0)->text(0), "Manual Mode");
    EXPECT_EQ(t->topLevelItem(0)->foreground(0).color(), QColor(Qt::black));
    EXPECT_EQ(t->topLevelItem(1)->foreground(0).color(), QColor(128, 128, 128));
    QTreeWidgetItem* p5 = t->topLevelItem(5);
    EXPECT_EQ(p5->text(0), "Program 5");
    ASSERT_EQ(p5->childCount(), 2);
    EXPECT_EQ(p5->child(0)->data(0, Qt::UserRole).toString(), "P5S1");  // ascending SEG
    EXPECT_EQ(p5->child(1)->text(0), "Segment 2");
    // Loading selects no program; -1 stands for that.
    EXPECT_EQ(w->progSel(), -1);

    // The spy is attached after the load, so it counts only what the selection below causes.
    // Setting the current item and refreshing must together announce the program once.
    QSignalSpy sel(w, &frmViewEdit::ProgramSelected);
    t->setCurrentItem(p5->child(1));
    w->RefreshSelectedNode();
    EXPECT_EQ(w->progSel(), 5);
    EXPECT_TRUE(state(w).mHasSegments);
    ASSERT_EQ(sel.count(), 1);
}

TEST_F(Panes, EditableKindHoldsTheFileAlone)
{
    const QString file = settingsFile();
    // This window stays open to the end of the test, which is what keeps the file held.
    frmViewEdit* rw = open(1, file);
    ASSERT_NE(rw, nullptr);
    // A second editable window on the same file cannot have it.
    ScriptedDialogService dialogs;
    EXPECT_EQ(open(1, file), nullptr);
    // Asserted rather than expected, because the next line reads the first prompt.
    ASSERT_EQ(dialogs.prompts("msgbox").size(), 1u);
    EXPECT_TRUE(dialogs.prompts("msgbox")[0].text.contains("Load Database failed."));
}

TEST_F(Panes, DeletingTheShownProgramLeavesItsGridsEmptyAndNeverFails)
{
    frmViewEdit* w = openLive();
    ASSERT_NE(w, nullptr);
    w->ClickProgramNode("P5");
    ASSERT_EQ(w->progSel(), 5);
    ASSERT_TRUE(state(w).mHasSegments);
    EXPECT_NO_THROW(w->DeleteSelectedProgram(true));
    // The selection keeps its number although the program's rows are gone, so a selected number
    // doesn't prove that the program exists. The segment flag and the hidden frames carry that
    // news.
    EXPECT_EQ(w->progSel(), 5);
    EXPECT_FALSE(state(w).mHasSegments);
    // isHidden reads the widget's own flag, so the check holds even if the window itself isn't on
    // screen.
    EXPECT_TRUE(w->fra(2)->isHidden());
    EXPECT_TRUE(w->fra(3)->isHidden());
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 5)), 0);
    EXPECT_EQ(w->mdb().countRows(Query("Segment").where("Program", 5)), 0);
    EXPECT_EQ(w->mdb().countRows(Query("Program").where("Program", 0)), 1);   // the others stay
}

TEST_F(Panes, CountsFromTheFileAreTakenOnlyWithinWhatTheModelAllows)
{
    struct Case {
        const char* banks;
        const char* waveforms;
        int maxBanks, maxWaveforms;
    };
    // A refused bank count becomes 1 and a refused waveform count 0, each on its own: with
    // 2147483647 banks and 22 waveforms the banks fall to 1 and the 22 stays. The texts cover
    // negative, huge, infinite and not-a-number values.
    const Case cases[] = {{"8", "16", 8, 16},      {"2147483647", "22", 1, 22}, {"1", "nan", 1, 0},
                          {"1", "1000000", 1, 0},  {"-3", "1e300", 1, 0},       {"1", "inf", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.banks) + " " + c.waveforms);
        const QString file = settingsFile();
        {
            // The inner block ends the use of the database and its recordset before the window
            // opens the file for itself.
            Database db = Database::open(file);
            Recordset rs = db.openTable("Info");
            rs.edit();
            rs.setValue("Max Banks", c.banks);
            rs.setValue("Max Waveforms", c.waveforms);
            rs.update();
        }
        frmViewEdit* w = open(1, file);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->mMaxBanks, c.maxBanks);
        EXPECT_EQ(w->mMaxWaveforms, c.maxWaveforms);
        EXPECT_LE(size_t(w->optWaveCount()), 99u);
        // One bank is also a valid count, so a result of 1 means a refusal only if the file said
        // something else. The row with 1 and nan counts as refused through its waveforms, the row
        // with 8 and 16 not at all.
        const bool refused = c.maxWaveforms == 0 || (c.maxBanks == 1 && QByteArray(c.banks) != "1");
        EXPECT_EQ(w->rtfInfo()->toPlainText().contains("is not a number from"), refused);
        // The frame is deleted, not just the view in it, and the flush lets pending events run
        // before the next row opens its window.
        delete WindowRegistry::frameOf(w);
        flush();
    }
}
