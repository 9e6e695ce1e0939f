#include "PromptSteps.h"

#include "RunControl.h"
#include "RichText.h"
#include "RunPrompt.h"
#include "SequenceReport.h"

#include <QTextCursor>
#include <QTextDocument>

namespace PromptSteps {

namespace {

constexpr int kCheckBox = 1;

// The value of an input row as the report and the result take it: a check
// box's state, else the text shown.
QString valueOf(const RunPrompt::InputRow& row)
{
    return row.type == kCheckBox ? row.cellData : row.shown;
}

void writeAnswers(RunControl& run, const QList<RunPrompt::InputRow>& rows, SequenceReport* report)
{
    if (report)
        for (const RunPrompt::InputRow& row : rows)
            report->SetFormField(row.field, valueOf(row), row.type == kCheckBox);
    // The result holds one line "label: value" per item (nothing without
    // items).
    SetDocumentRtf(&run.RtfProgress, BlankRtf());
    QTextCursor caret(&run.RtfProgress);
    for (const RunPrompt::InputRow& row : rows) {
        caret.movePosition(QTextCursor::End);
        caret.insertText(row.label + QStringLiteral(": ") + valueOf(row) + QStringLiteral("\n"));
    }
}

} // namespace

void RunPromptStep(RunControl& run, RunPrompt& prompt, SequenceReport* report, const QString& parameter, bool input)
{
    const int mode = input ? 1 : 0;
    prompt.ShowPrompt(run.RunCaption(mode), mode, parameter, -1, -1);
    // The window system runs all the while (STOP closes the prompt); the
    // wait ends when the operator has answered.
    do {
        run.RunDoEvents();
    } while (prompt.isShown());
    if (input)
        writeAnswers(run, prompt.inputRows(), report);
    if (run.mErrCode == ResultCode::Stop || run.mErrCode == ResultCode::Failed)
        return;
    run.postDone();
    run.mErrCode = prompt.result();
    run.mStepPercent = 100;
}

} // namespace PromptSteps
