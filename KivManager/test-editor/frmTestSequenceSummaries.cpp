// The test sequence window: what the step summaries show of the bound
// source, and the comment block of a step.

#include "frmTestSequence.h"

#include "SequenceReport.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

SummarySource frmTestSequence::summarySource() const
{
    SummarySource source;
    frmViewEdit* session = mStudio ? mStudio->mFrmKiv : nullptr;
    if (session && session->sessionConnected())
        source.currentProtect = session->engine().identity().mHasCurrProt;
    for (const ControlItem& item : ControlItems)
        if (item.Available)
            source.controlItems.append(item.Name);
    if (mFrmReport) {
        SequenceReport* report = mFrmReport.get();
        source.checkFormField = [report](const QString& name) { return report->CheckFormField(name); };
    }
    return source;
}

QString frmTestSequence::summarizeComment(int step) const
{
    if (!mSummaries || step < 0 || step >= mDoc.mSteps.size())
        return QString();
    return mSummaries->comment(mDoc.mSteps[step]);
}

void frmTestSequence::userInputFieldsChanged()
{
    for (const TestStepRecord& s : mDoc.mSteps)
        if (s.isType(TestStepType::UserInput)) {
            RefreshStepRow();
            return;
        }
}
