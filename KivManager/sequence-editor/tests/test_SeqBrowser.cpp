// The way a user reaches the sequence editor: the Studio's OUTPUT_SEQ button
// brings the sequence browser forward, which lists the sequence files and
// opens one in its editor, bound to the Studio's live session.

#include "../../studio/tests/StudioTestSupport.h"

#include "DialogService.h"
#include "SeqBrowser.h"
#include "SeqFixture.h"
#include "ScriptedDialogService.h"
#include "StudioStandIns.h"
#include "clsKiv.h"
#include "frmOutputSeq.h"
#include "frmViewEdit.h"
#include "ToggleButton.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>

namespace {

class SeqBrowserTest : public StudioTest {
protected:
    void SetUp() override
    {
        StudioTest::SetUp();
        mSaved = StudioWindows();
        RegisterSequenceBrowser();
        QDir(SeqBrowser::sequenceRoot()).removeRecursively();
    }
    void TearDown() override
    {
        StudioTest::TearDown();
        SetStudioWindowFactories(mSaved);
        QDir(SeqBrowser::sequenceRoot()).removeRecursively();
    }
    // A Studio connected to the demo KIV-74.
    frmKivStudio* connected(ScriptedDialogService& dialogs)
    {
        SaveSetting(SettingsSection(), "Interface", "2");
        SaveSetting(SettingsSection(), "Simulation File Path", demoFile("KIV-74"));
        frmKivStudio* s = open();
        if (!s)
            return nullptr;
        s->cmdConnect_Click();
        EXPECT_TRUE(s->mFrmKiv->sessionConnected()) << (dialogs.last() ? qPrintable(dialogs.last()->text) : "");
        return s;
    }
    // A three-phase sequence file in the sequence folder (a sub-folder too).
    static QString writeSequence(const QString& relative)
    {
        SeqFixture f;
        f.fill(2, false);
        const QString path = SeqBrowser::sequenceRoot() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        f.store.CreateSequenceFile(path, true, false);
        return path;
    }
    static QString ask(frmKivStudio* s, const QString& query)
    {
        clsKiv* kiv = s->mFrmKiv->lenderKiv();
        kiv->Wr(query);
        return kiv->Rd().trimmed();
    }
    StudioWindowFactories mSaved;
};

} // namespace

TEST_F(SeqBrowserTest, OutputSeqShowsTheBrowserWhichOpensAFileInTheEditor)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    const QString sag = writeSequence("Tests/Sag.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    auto* browser = dynamic_cast<SeqBrowser*>(s->mOwned.browser.get());
    ASSERT_NE(browser, nullptr);
    s->tlbMain_ButtonClick(s->tlbButton("OUTPUT_SEQ"));
    SeqBrowserView* v = browser->view();
    ASSERT_TRUE(v && v->isVisible());
    EXPECT_EQ(v->windowTitle(), "Output Sequence Browser - SIM::KIV-74");
    ASSERT_EQ(v->FileView->count(), 2);

    // Opening the file in the sub-folder shows it in the editor, which
    // knows the connected controller.
    int row = v->FileView->item(0)->data(Qt::UserRole).toString() == sag ? 0 : 1;
    v->FileView->setCurrentRow(row);
    v->cmdOpen->click();
    frmOutputSeq* editor = browser->mFrmOutputSeq();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->model().mFileName, sag);
    EXPECT_EQ(editor->windowTitle(), "Output Sequence - SIM::KIV-74 - Program Not Stored - Sag");
    ASSERT_NE(editor->editor().mFrmKiv(), nullptr);
    EXPECT_EQ(editor->editor().mFrmKiv()->mModel, "KIV-74");
    // Its waveform lists offer the controller's waveform slots.
    EXPECT_EQ(editor->model().cboWave[0].count(), s->mFrmKiv->mMaxWaveforms);
    EXPECT_GT(editor->model().cboWave[0].count(), 0);
    EXPECT_TRUE(dialogs.prompts("msgbox").empty()) << qPrintable(dialogs.last()->text);

    // A changed sequence is offered for saving before another file opens;
    // Cancel keeps it.
    editor->model().txtComment = "changed";
    editor->editor().txtComment_LostFocus();
    ASSERT_TRUE(editor->model().fileDirty());
    dialogs.answerMsgBox(vbCancel);
    v->FileView->setCurrentRow(1 - row);
    v->cmdOpen->click();
    EXPECT_EQ(editor->model().mFileName, sag);
    ASSERT_TRUE(dialogs.last());
    EXPECT_EQ(dialogs.last()->title, "Save Changes");
    (void)ramp;
}

// The editor drives the Studio's live session: executing a sequence that is
// stored in no program asks to save and store it first, and No sends
// nothing to the controller.
TEST_F(SeqBrowserTest, TheEditorExecutesThroughTheStudiosSession)
{
    ScriptedDialogService dialogs;
    const QString ramp = writeSequence("Ramp.fm3");
    QPointer<frmKivStudio> s = connected(dialogs);
    ASSERT_TRUE(s);
    auto* browser = dynamic_cast<SeqBrowser*>(s->mOwned.browser.get());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->OpenFile(ramp));
    const QString before = ask(s, ":PROG:EXEC?");
    dialogs.answerMsgBox(vbNo);
    browser->mFrmOutputSeq()->editor().setCmdExecute(true);
    ASSERT_TRUE(dialogs.last());
    EXPECT_TRUE(dialogs.last()->text.contains("not stored in your KIV")) << qPrintable(dialogs.last()->text);
    EXPECT_FALSE(browser->mFrmOutputSeq()->editor().cmdExecute.value);
    EXPECT_EQ(ask(s, ":PROG:EXEC?"), before);

    // The editor's OUTPUT button switches the controller's output off.
    s->mFrmKiv->cmdOutput()->setValue(true);
    EXPECT_EQ(ask(s, ":OUTP?"), "1");
    browser->mFrmOutputSeq()->editor().tlbMain_ButtonClick(false);
    EXPECT_EQ(ask(s, ":OUTP?"), "0");
}
