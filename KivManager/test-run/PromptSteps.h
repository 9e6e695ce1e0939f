#pragma once

// The steps that stop a run for the operator: a User Prompt step shows its
// message and waits for Pass, Fail or Stop; a User Input step shows its
// form, and once the operator has answered, writes each value into its
// report form field and lists the values in the step's result.

class RunControl;
class RunPrompt;
class SequenceReport;
class QString;

namespace PromptSteps {

// Runs a User Prompt step (`input` false) or a User Input step on the
// running step of `run`, whose text is `parameter`: shows the prompt and
// lets the window system run until it is closed, then takes the operator's
// answer as the step's outcome. A stop or failure posted while the prompt
// was open stands.
void RunPromptStep(RunControl& run, RunPrompt& prompt, SequenceReport* report, const QString& parameter, bool input);

} // namespace PromptSteps
