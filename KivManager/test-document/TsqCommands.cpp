// The File commands of a test sequence: New, Open, Save, Save As, Revert,
// and the close request, with the save prompt they share.

#include "TestSequenceDocument.h"

#include "DialogService.h"
#include "KivError.h"
#include "PathHelpers.h"
#include "RichText.h"

namespace {

// Raises a flag for the length of a scope and puts back its earlier value, not plain false, so
// nested guards on one flag work. The destructor does this on early returns and exceptions too.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : mFlag(flag), mOld(flag) { mFlag = true; }
    ~FlagGuard() { mFlag = mOld; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& mFlag;
    bool mOld;
};

} // namespace

int TestSequenceDocument::PromptSaveSequence()
{
    host().activate();
    // A save that failed or was cancelled keeps the sequence: the command
    // that asked stops as after Cancel.
    return TestDocument::promptSave(
        mFileTitle + QStringLiteral(".tsq"), QStringLiteral("Save Test Sequence"),
        [this] {
            // A sequence without a path has no file to write to, so it goes through Save As, where
            // the user can still cancel. The second callback then tells whether anything is left
            // unsaved.
            if (!mFilePath.isEmpty())
                mnuFileSave_Click();
            else
                mnuFileSaveAs_Click();
        },
        [this] { return IsSequenceChanged(); });
}

QString TestSequenceDocument::stepNumberText(int i) const
{
    // Only a negative plan step means the sequence stands alone. The plan step is printed as
    // stored while i counts from zero: plan step 2 with i = 2 gives "2.3", and -1 with i = 2 gives
    // "3".
    return mPlanStep < 0 ? QString::number(i + 1) : QStringLiteral("%1.%2").arg(mPlanStep).arg(i + 1);
}

// Both questions, the report's and the save prompt, come before anything is touched, so a cancel
// leaves the sequence as it was. Within a test plan the report is not asked.
void TestSequenceDocument::mnuFileNew_Click()
{
    host().endStepEdit();
    if (mPlanName.isEmpty() && !host().reportCloseRequest())
        return;
    if (IsSequenceChanged() && PromptSaveSequence() == vbCancel)
        return;
    FlagGuard bypass(mBypassEvent);
    // The path is kept before it is cleared because the changed event must name the sequence that
    // is no longer open.
    const QString previous = mFilePath;
    mFilePath.clear();
    mFileTitle.clear();
    host().changed(previous, QString(), 0, false, false, false);
    host().closeOutputSequence();
    DeleteStepSequenceFiles();
    host().reportInit();
    closeDatabases();
    try {
        CreateScratchSequence();
    } catch (const KivError& e) {
        // A failed scratch database is only reported; the document is still emptied below.
        MsgBox(e.description(), vbCritical | vbOKOnly, QStringLiteral("New Test Sequence"));
    }
    mSteps.clear();
    mSavedSteps.clear();
    mInfo.Desc = BlankRtf();
    mInfo.ProgramList = QStringLiteral("90-99");
    try {
        RefreshLimits(false);
    } catch (const KivError&) {
        // Without a controller there are no limits to start from: the
        // table shows nothing rather than another sequence's values.
        CheckLimitsTable(QString(), false);
    }
    mInfo.AllowEditPassword.clear();
    mInfo.AllowEdit = 1;
    mInfo.PartNumber.clear();
    mInfo.Version.clear();
    mInfo.ReportTemplate.clear();
    mInfo.ReportFlags = 1;
    mInfo.GraphWidth = 500;
    mInfo.GraphHeight = 360;
    FileReportTemplate.clear();
    // Taken once every header field has its new value, the limits included; an earlier copy would
    // make a new sequence look edited. Both step lists are already empty.
    mSavedInfo = mInfo;
    host().showHeader(mInfo);
    host().showFileLabels(QString(), QString());
    mFileTitle = TestDocument::untitled();
    mFilePath.clear();
    mPlanName.clear();
    mPlanStep = -1;
    mEditStep = -1;
    host().refreshStepRows();
    UpdateFormTitle();
    host().activate();
}

// Returns 0 on success, -12 when the user refuses to let the present sequence go, or the error
// number of the failed load. An empty path means that no sequence is wanted, and the window is
// hidden.
int TestSequenceDocument::OpenFile(const QString& path, bool show, const QString& planName, int planStep,
                                   const QString& reportTemplate)
{
    int result = -12;
    // The same file under the same plan name needs no unload and is only redrawn. When just the
    // plan name differs, the unload clears mFilePath, so the comparison further down fails and the
    // file is loaded again.
    if ((!path.isEmpty() && path != mFilePath) || mPlanName != planName) {
        int cancel = 0;
        Form_QueryUnload(cancel, planName.isEmpty() ? -1 : -2);
        if (cancel)
            return -12;
    }
    // Set after the unload, which resets the plan step to -1 and, in mode -1, clears the plan
    // name.
    mPlanName = planName;
    mPlanStep = planStep;
    if (path.isEmpty()) {
        host().hideWindow();
        result = 0;
    } else if (path == mFilePath) {
        host().refreshStepRows();
        UpdateFormTitle();
        if (show)
            host().activate();
        result = 0;
    } else {
        result = OpenTestSequence(path);
        if (result != 0)
            host().hideWindow();
        else if (show)
            host().activate();
    }
    if (!planName.isEmpty())
        host().updateTemplate(reportTemplate);
    return result;
}

void TestSequenceDocument::FileOpen(const QString& path)
{
    host().endStepEdit();
    if (!host().reportCloseRequest())
        return;
    // No to the save question drops the edits: Open of the sequence's own
    // file then reads it again rather than keep what the user discarded.
    bool discarded = false;
    if (IsSequenceChanged()) {
        const int answer = PromptSaveSequence();
        if (answer == vbCancel)
            return;
        discarded = answer == vbNo;
    }
    QString name = path;
    if (name.isEmpty()) {
        FileDialogRequest req;
        req.title = QStringLiteral("Open Test Sequence:");
        req.initialDir = GetTestSequencePath();
        req.filter = QStringLiteral("Test Sequence (*.tsq)|*.tsq");
        req.fileName = path;
        const auto chosen = DialogService::instance().openFile(req);
        // Leaving the file dialog after answering No still keeps the sequence and its edits, since
        // nothing has been dropped yet.
        if (!chosen || chosen->fileName.isEmpty())
            return;
        name = chosen->fileName;
    }
    host().closeOutputSequence();
    DeleteStepSequenceFiles();
    host().reportInit();
    if (OpenTestSequence(name, discarded) == 0)
        host().activate();
}

void TestSequenceDocument::mnuFileSave_Click()
{
    host().endStepEdit();
    if (mFilePath.isEmpty()) {
        mnuFileSaveAs_Click();
        return;
    }
    SaveTestSequence(mFilePath);
}

void TestSequenceDocument::mnuFileSaveAs_Click()
{
    host().endStepEdit();
    FileDialogRequest req;
    req.title = QStringLiteral("Save Test Sequence:");
    req.initialDir = GetTestSequencePath();
    req.filter = QStringLiteral("Test Sequence (*.tsq)|*.tsq|Rich Text (*.rtf)|*.rtf");
    req.filterIndex = 1;
    req.fileName = mFileTitle;
    const auto chosen = DialogService::instance().saveFile(req);
    if (!chosen || chosen->fileName.isEmpty())
        return;
    // The chosen filter decides the format, not the typed extension: "pump.rtf" under the first
    // filter is written as "pump.tsq".
    const QString base = StripExtension(chosen->fileName);
    QString written;
    if (chosen->filterIndex == 2) {
        written = base + QStringLiteral(".rtf");
        SaveTestSequenceRTF(written);
    } else {
        written = base + QStringLiteral(".tsq");
        SaveTestSequence(written);
    }
    SaveTestSequencePath(written);
}

// Goes back to the saved copy held in memory without opening the file again. The step files are
// deleted first because they may hold the discarded edits, and refreshing the links then brings
// them in line with the restored steps.
void TestSequenceDocument::mnuFileRevert_Click()
{
    if (MsgBox(QStringLiteral("Discard changes to \"%1.tsq\"?").arg(mFileTitle), vbYesNo | vbInformation,
               QStringLiteral("Revert Test Sequence"))
        != vbYes)
        return;
    host().closeOutputSequence();
    DeleteStepSequenceFiles();
    RestoreSavedCopy();
    try {
        // An error here is swallowed so that the grid and caption still show the restored steps.
        RefreshStepLinks();
    } catch (const KivError&) {
    }
    host().refreshStepRows();
    UpdateFormTitle();
}

// Asks in a fixed order: a run in progress, the report, the step editor, then the save prompt.
// Each can set cancel and return before the sequence is unloaded. The editor comes before the save
// prompt because its edits may still flow back into a step and make the sequence changed.
void TestSequenceDocument::Form_QueryUnload(int& cancel, int mode)
{
    if (mRunState == 2) {
        cancel = 1;
        host().interruptRun();
        return;
    }
    if (mode <= 0) {
        host().endStepEdit();
        // Mode -2 leaves the report alone, as does a user closing the window of a sequence that
        // belongs to a plan.
        if ((mode == 0 && mPlanName.isEmpty()) || mode == -1) {
            if (!host().reportCloseRequest()) {
                cancel = 1;
                return;
            }
        }
    }
    if (host().editorMode() == 2) {
        // A refusal from the editor stops the close only if edits are still unsaved afterwards,
        // hence the second look at its dirty state.
        if (host().editorDirty() && !host().editorQueryUnload() && host().editorDirty()) {
            cancel = 1;
            return;
        }
        if (mode != 0 || mPlanName.isEmpty())
            host().closeOutputSequence();
    }
    // Every close that would drop unsaved changes asks first, the program's
    // own end included.
    int answer = 0;
    if (IsSequenceChanged()) {
        host().activate();
        answer = PromptSaveSequence();
        if (answer == vbCancel) {
            cancel = 1;
            return;
        }
    }
    host().hideWindow();
    // A user's close only hides the window: cancel is set to 1 even on success, and the sequence
    // stays loaded. Within a plan, No also restores the saved copy, so the plan goes on with the
    // saved steps.
    if (mode == 0) {
        cancel = 1;
        if (!mPlanName.isEmpty() && answer == vbNo) {
            DeleteStepSequenceFiles();
            RestoreSavedCopy();
            host().refreshStepRows();
        }
        return;
    }
    if (mode < 0) {
        DeleteStepSequenceFiles();
        const QString previous = mFilePath;
        mFilePath.clear();
        // The file is let go before the others hear that it closed: a test
        // plan reads its summary from it at once.
        try {
            mDb.close();
        } catch (...) {
        }
        mDb = Database();
        host().changed(previous, QString(), 0, false, false, false);
        if (mode == -1)
            host().reportInit();
        // Mode -2 keeps the plan name; only the step number is reset.
        if (mode != -2)
            mPlanName.clear();
        mPlanStep = -1;
    }
    closeDatabases();
    // Emptying works through the saved copy: it is blanked first and then restored over the live
    // data, so both sides end up alike and no change is left to ask about.
    mSavedSteps.clear();
    mSavedInfo.Desc = BlankRtf();
    RestoreSavedCopy();
    host().refreshStepRows();
}

bool TestSequenceDocument::InitReport(const QString& name)
{
    if (!host().reportPromptSave())
        return false;
    // The new name is taken only after the report agrees; a refusal leaves the old one in place.
    mPlanName = name;
    return true;
}
