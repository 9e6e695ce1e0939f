/*
 * Writes a test plan's own parts into a run's report and readies the report's template before the
 * run. Both writers switch refresh off while they append and on again at the end, and they take
 * the left indent first and put it back, since the appended blocks shift it and later text would
 * drift to the right.
 */
#include "PlanReport.h"

#include "PathHelpers.h"
#include "RichAppender.h"
#include "RichText.h"
#include "SequenceReport.h"
#include "StepPictures.h"
#include "StepReportLines.h"
#include "TestDocument.h"

#include <QTextCursor>
#include <QTextDocument>

namespace PlanReport {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void icon(RichAppender& report, const QString& key)
{
    // A key without a picture adds nothing, and the text after it follows directly.
    const QImage picture = StepPictures::picture(key);
    if (!picture.isNull())
        report.AppendIcon(picture);
}

} // namespace

void appendHeader(RichAppender& report, const QString& planName, const QString& objectiveRtf,
                  const QString& preferencesRtf)
{
    report.setEnableRefresh(false);
    const int base = report.LeftIndent();
    icon(report, QStringLiteral("TEST_PLAN"));
    report.AppendText(QStringLiteral(" Test Plan [") + planName + QStringLiteral("]") + kCrLf, 10, true);
    report.AppendRTF(StepReportLines::headingRtf(QStringLiteral("Objective:")), 300);
    report.AppendRTF(objectiveRtf, 600);
    report.AppendRTF(preferencesRtf, 300);
    // The blocks move the paragraph after them right: the steps start
    // where the plan's title did.
    report.setLeftIndent(base);
    report.AppendText(kCrLf, 8, false);
    report.setEnableRefresh(true);
}

void appendStepBlock(RichAppender& report, int step, bool switchedOff, const QString& planName,
                     const QString& shownName, const QString& filePath, const StepResult& result,
                     const QString& text)
{
    // One edit of the report: it lays itself out once for the block.
    QTextCursor edit(report.document());
    edit.beginEditBlock();
    report.setEnableRefresh(false);
    const int base = report.LeftIndent();
    StepReportLines::appendPlanStep(report, !switchedOff, QString::number(step + 1), planName,
                                    StripExtension(shownName));
    // Added in 64 bits, so a large indent cannot overflow int.
    report.setLeftIndent(qint64(base) + 300);
    report.AppendText(QStringLiteral("File Path: ") + filePath + kCrLf, 8, false);
    // The result's line starts at the block's own indent again; only the path and the text below
    // are set in.
    report.setLeftIndent(base);
    StepReportLines::appendResult(report, result);
    report.AppendRTF(text, 300);
    report.setLeftIndent(base);
    report.AppendText(kCrLf, 8, false);
    edit.endEditBlock();
    report.setEnableRefresh(true);
}

TemplateState loadTemplate(SequenceReport& report, const QString& name, bool markedInvalid, bool newReport)
{
    // An empty name counts as no difference, yet a report marked invalid is set again even then,
    // with the empty name passed on.
    if ((!name.isEmpty() && name != report.templateName()) || markedInvalid) {
        if (!report.SetReportTemplate(name))
            return TemplateState::Missing;
        // A report still dirty after the template was accepted holds unsaved changes, so the run
        // must not write into it.
        return report.Dirty() ? TemplateState::Kept : TemplateState::Ready;
    }
    if (newReport) {
        // Init() comes only after the save question has been passed; a refusal leaves the report
        // as it was.
        if (!report.PromptSave())
            return TemplateState::Kept;
        report.Init();
    }
    return TemplateState::Ready;
}

} // namespace PlanReport
