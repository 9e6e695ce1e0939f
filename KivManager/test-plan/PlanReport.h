#pragma once

// What a test plan writes into its run's report: the plan's header at the
// start of a full run and the block of a step that does not run (switched
// off, or its sequence holds invalid values), in the same line form as a
// sequence that runs as a plan step; and the report brought onto the plan's
// template before a run.

#include <QString>

class RichAppender;
class SequenceReport;
struct StepResult;

namespace PlanReport {

// The plan's header: the plan picture, " Test Plan [<plan>]", "Objective:",
// the objective 600 twips in, the preferences 300 twips in, an empty line.
void appendHeader(RichAppender& report, const QString& planName, const QString& objectiveRtf,
                  const QString& preferencesRtf);

// The block of plan step `step` (from 0) that did not run: its heading with
// an empty box for a step switched off, the file path 300 twips in, the
// result's line and its text.
void appendStepBlock(RichAppender& report, int step, bool switchedOff, const QString& planName,
                     const QString& shownName, const QString& filePath, const StepResult& result,
                     const QString& text);

enum class TemplateState {
    Ready,   // the run may write into the report
    Missing, // no template of the plan's name
    Kept     // the user kept the report's unsaved changes
};
// Brings `report` onto the template `name` (the plan's; "" leaves the
// report's own) when it differs or is marked invalid; otherwise, for a new
// report, starts a fresh one after the save question.
TemplateState loadTemplate(SequenceReport& report, const QString& name, bool markedInvalid, bool newReport);

} // namespace PlanReport
