#pragma once

// The checks of a Steady State step's program against the connected source
// and the sequence's limits, and the Program List: which controller programs
// a run of the sequence may use. Plain functions, no widgets.

#include "TestDocument.h"
#include "TestSequenceDocument.h"
#include "TestSequenceHost.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace StepChecks {

using Source = TestSequenceHost::StepCheckSource;

// Checks the program of steps[step] and writes its invalid marks (the
// voltages, waveforms and phase angles of the checked phases, frequency,
// coupling, form and, per segment, its voltages, waveforms and frequency).
// Returns true when any mark was set. Only phase 1 is checked unless the
// form is 3. A waveform number below 1 or above the source's highest is
// invalid, and so is a voltage on a waveform the step does not carry.
bool CheckStepProgram(TestStepRecord& step, const Source& source, const SequenceLimits& limits);

// One voltage of one phase: segment -1 is the program's steady-state
// voltage; with startValue the level segment `segment` starts from. True
// when it is above what the waveform, coupling, form and source allow, or
// outside the sequence's voltage limits.
bool CheckStepVoltage(const TestStepRecord& step, int phase, int segment, bool startValue, const Source& source,
                      const SequenceLimits& limits);

// The highest voltage the waveform allows on this step (truncated to
// hundredths); 0 for a waveform the step does not carry.
float MaxStepVoltage(const TestStepRecord& step, int waveform, const Source& source);

// True when a frequency lies outside the sequence's frequency limits.
bool CheckStepFrequency(const QString& frequency, const SequenceLimits& limits);

// Reads a Program List ("88, 90-93") into a table of 100 entries, one per
// controller program number: "?" for each number the list names, "" for
// the rest (entry 0 is never marked). False for a list that is not valid;
// the entries read before the fault stay marked.
bool ParseProgramList(const QString& text, QStringList& table);

// The message an invalid Program List shows, and its title.
QString programListMessage();
QString programListTitle();

} // namespace StepChecks
