#pragma once

// The rich-text summaries of Steady State, Transient, Timer and Control
// steps and the comment block of any step, as plain functions of the
// sequence's steps and of what the connected source offers. Each composes
// in the given scratch form (its earlier content is replaced) and changes
// no step.
//
// A stored program that does not hold together (a waveform number with no
// entry, more segments than the list holds, a percent of a zero voltage, a
// number that is no number) shows "?" where the value is missing and gives
// a summary marked invalid.

#include "StepSummaries.h"
#include "SummaryForm.h"
#include "TestDocument.h"

#include <QList>
#include <QString>

// Phases, waveforms and degrees of the program, the form, coupling,
// frequency, current limit and (when the source has it) current
// protection, the outline of its transient and its CRC.
StepSummary SummarizeSteadyState(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                                 const SummarySource& source);
// The transient of the Steady State step the Transient step builds on: the
// line of time base, events, total time (`valueCell`, as the step list
// shows it) and segment count, then the table of the steady state, the
// segments and, for time-based programs, the cycle reset.
StepSummary SummarizeTransient(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                               const QString& valueCell);
// "Comment: " in bold and the step's comment.
QString SummarizeComment(SummaryForm& form, const QList<TestStepRecord>& steps, int step);
// The time of a Timer step as its value cell shows it.
QString SummarizeTimer(SummaryForm& form, const QString& valueCell);
// The items of a Control step that the source offers, with their values.
QString SummarizeControl(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                         const SummarySource& source);
// The preamble of a User Input step, then per item its prompt, its kind
// with the initial value and the report field it fills. A report field the
// report's template lacks (`source.checkFormField`) is red and makes the
// summary invalid; so does a kind outside the list, shown as "?".
StepSummary SummarizeUserInput(SummaryForm& form, const QList<TestStepRecord>& steps, int step,
                               const SummarySource& source);
// The resource of a VISA step, its attributes four a line (the serial ones
// only for a serial or alias interface), then its command and the expected
// response.
QString SummarizeVisa(SummaryForm& form, const QList<TestStepRecord>& steps, int step);
// The script of a Script step as it is stored: it is rich text already.
QString SummarizeScript(const QList<TestStepRecord>& steps, int step);
// The meter type, its settings and form, then per phase whether each
// quantity is tested (Yes/No) with its two limit lines. A type outside the
// list, or an action, reference or form that is no such number, shows "?"
// and makes the summary invalid.
StepSummary SummarizeMeter(SummaryForm& form, const QList<TestStepRecord>& steps, int step);
// The "Preferences:" block: heading, then the panel's items at the tab
// stops 300 and 4000, the limits two a line.
QString SummarizePreferences(SummaryForm& form, const PreferencesFacts& facts);
// The "Info:" block: this program's version, the source's identity and its
// hardware configuration, with ProgZo and current protection only when the
// source has them.
QString SummarizeSourceInfo(SummaryForm& form, const SourceInfoFacts& facts);
