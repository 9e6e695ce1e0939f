// The saved copy of a sequence, change detection and the window caption.

#include "TestSequenceDocument.h"

#include "PathHelpers.h"

namespace {

// The header items a user can change, as compared with the saved header.
bool headerDiffers(const TestSequenceInfo& cur, const TestSequenceInfo& saved, const QString& programListBox,
                   int allowEditBox)
{
    return cur.Desc != saved.Desc || programListBox != saved.ProgramList || cur.Limits != saved.Limits
        || allowEditBox != saved.AllowEdit || cur.AllowEditPassword != saved.AllowEditPassword
        || cur.ReportTemplate != saved.ReportTemplate || cur.ReportFlags != saved.ReportFlags
        || cur.GraphWidth != saved.GraphWidth || cur.GraphHeight != saved.GraphHeight;
}

bool waveformDiffers(const StepWaveformRecord& a, const StepWaveformRecord& b)
{
    return a.Title != b.Title || a.Source != b.Source || a.Date != b.Date || a.Comments != b.Comments
        || a.Crc != b.Crc;
}

bool stepDiffers(const TestStepRecord& cur, const TestStepRecord& saved)
{
    // A step's program and segments count only through its modified CRC; its
    // description, duration, summary and results are not part of what is
    // saved as the user's work.
    if (cur.Type != saved.Type || cur.Enable != saved.Enable || cur.ModCrc != saved.ModCrc
        || cur.Comment != saved.Comment || cur.Parameter != saved.Parameter)
        return true;
    if (!cur.isType(TestStepType::SteadyState))
        return false;
    if (cur.WaveformData.size() != saved.WaveformData.size())
        return true;
    for (qsizetype j = 0; j < cur.WaveformData.size(); ++j)
        if (waveformDiffers(cur.WaveformData[j], saved.WaveformData[j]))
            return true;
    return false;
}

} // namespace

bool TestSequenceDocument::IsSequenceChanged() const
{
    // Whatever cannot be compared counts as a change, so that nothing is
    // dropped without asking.
    try {
        if (mSteps.size() != mSavedSteps.size())
            return true;
        const QString listBox = host().programListBoxText().value_or(mInfo.ProgramList);
        const int allowBox = host().allowEditBoxValue().value_or(mInfo.AllowEdit);
        if (headerDiffers(mInfo, mSavedInfo, listBox, allowBox))
            return true;
        if (host().editorMode() == 2 && host().editorDirty())
            return true;
        for (qsizetype i = 0; i < mSteps.size(); ++i)
            if (stepDiffers(mSteps[i], mSavedSteps[i]))
                return true;
        return false;
    } catch (...) {
        return true;
    }
}

void TestSequenceDocument::StoreSavedCopy()
{
    mSavedInfo = mInfo;
    // Records are values (Qt's lists copy on write), so the saved copy
    // never changes with the records being edited.
    mSavedSteps = mSteps;
    UpdateFormTitle();
}

void TestSequenceDocument::RestoreSavedCopy()
{
    const bool bypass = mBypassEvent;
    mBypassEvent = true;
    mSteps = mSavedSteps;
    mInfo = mSavedInfo;
    host().showHeader(mInfo);
    host().updateTemplate(mInfo.ReportTemplate);
    CheckLimitsTable(mInfo.Limits, true);
    mBypassEvent = bypass;
}

QString TestSequenceDocument::formTitle() const
{
    QString title = QStringLiteral("Test Sequence - ") + ResourceDisplayName(host().resourceName())
                  + QStringLiteral(" - ");
    if (!mPlanName.isEmpty())
        title += mPlanName + QStringLiteral(".tpl - ");
    title += mFileTitle + QStringLiteral(".tsq");
    if (IsSequenceChanged() || mEditorDirtyStep >= 0)
        title += u'*';
    return title;
}

void TestSequenceDocument::UpdateFormTitle()
{
    if (mFileTitle.isEmpty())
        return;
    const QString title = formTitle();
    if (host().caption() != title)
        host().setCaption(title);
    host().updateFileMenu();
}
