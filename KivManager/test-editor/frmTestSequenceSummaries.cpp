// The test sequence window: what the step summaries show of the bound
// source, and the comment block of a step.

#include "frmTestSequence.h"

#include "SequenceReport.h"
#include "frmKivStudio.h"
#include "frmViewEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

// Built afresh on each call. The form field callback captures a bare pointer to the report, so the
// returned source must not outlive the report held in mFrmReport; take a new one when that
// changes. With no connected session, currentProtect keeps its default.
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

// One refresh rebuilds the list, so the search stops at the first User Input step; a sequence
// without one costs nothing.
void frmTestSequence::userInputFieldsChanged()
{
    for (const TestStepRecord& s : mDoc.mSteps)
        if (s.isType(TestStepType::UserInput)) {
            RefreshStepRow();
            return;
        }
}

QString frmTestSequence::summarizePreferences() const
{
    if (!mSummaries)
        return QString();
    PreferencesFacts facts;
    facts.allowEdit = ckb[0]->checkState() == Qt::Checked;
    facts.programList = txt[2]->text();
    // A line the sequence has nothing for stays out.
    if (!mDoc.mInfo.PartNumber.isEmpty())
        facts.partNumberLine = lbl[25]->text();
    if (!mDoc.mInfo.Version.isEmpty())
        facts.versionLine = lbl[26]->text();
    // The update line depends on the file path, not on a date: a sequence without a path shows
    // neither line.
    if (!mDoc.mFilePath.isEmpty()) {
        facts.filePathLine = lbl[27]->text();
        facts.updatedLine = lbl[28]->text();
    }
    facts.templateLabel = lbl[34]->text();
    facts.templateCell = gridTemplate->currentText();
    // At most four limits are taken. Both cells of each of those rows must hold an item, since
    // item() gives null for an unset cell.
    for (int r = 0; r < gridLimits->rowCount() && r < 4; ++r)
        facts.limits.append({gridLimits->item(r, 0)->text(), gridLimits->item(r, 1)->text()});
    return mSummaries->preferences(facts);
}
