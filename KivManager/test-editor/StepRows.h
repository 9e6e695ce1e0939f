#pragma once

// The rows of the step list as plain data, and what a rebuild of the list
// recomputes in the steps themselves: the Steady State step each Transient
// step builds on, the seconds of Timer, Transient and Script steps, the
// invalid marks, the prompt summary, and the step output sequence files.
// No widgets: the window's grid model shows these rows.

#include "ControlItems.h"
#include "StepSummaries.h"
#include "TestDocument.h"

#include <QList>
#include <QString>
#include <utility>

class TestSequenceDocument;

// One row of the step list.
struct StepRow {
    QString number;     // "3", or "2.3" for the second sequence of a test plan
    bool enable = false;
    QString typeKey;    // "SS", "TRANS", "TIMER", ... ; "" for a type outside 1..9
    QString iconKey;    // the type picture: "SS", "SS_T", "SS_T_LINK", "TRANS_LINK", "TIMER_LINK", ...
    QString desc;
    QString value;
    bool invalid = false; // the value shows in red
    QString comment;
    QString resultIcon;
    QString resultTitle;
    bool operator==(const StepRow&) const = default;
};

namespace StepRows {

// The type key of a step type ("SS" .. "SCRIPT"), "" outside 1..9.
QString typeKey(int type);

// True when the first Steady State or Transient step after step i is a
// Transient step (the steps of the other types in between are passed over).
bool linked(const QList<TestStepRecord>& steps, int i);

// The value text of a Steady State step: "V=120.0 F=60.0", "Vab=...",
// "Va=120.0 Vb=121.0 Vc=122.0 F=60.0", numbers in the locale.
QString steadyStateValue(const TestStepRecord& step);

// The value assigned to `name` in a script: the text after the first "="
// that follows the first place the name occurs (a plain, case-sensitive text
// search), trimmed, up to the first blank or control character.
QString GetAssignedValue(const QString& text, const QString& name);

// A Transient step's time limit "lower-upper" in seconds: without "-" the
// whole text is the upper limit and the lower is -1; an empty limit is -1,
// one that is no duration -2.
std::pair<double, double> ParseTimeLimit(const QString& text);

// The text of a rich-text value as plain text.
QString plainText(const QString& rtf);

// Rebuilds every row from the document's steps and recomputes the derived
// step fields; creates the missing step output sequence files and deletes
// those of steps that are gone (`previousRows`: the row count before, so the
// files of removed steps go too).
// `controlItems`: the Control items the connected source offers (none:
// no Control item shows). `summaries`: builds the Summary of Steady State,
// Transient, Timer and Control steps for `source` (none: Summary stays as
// it is); a program whose summary finds it broken makes its step invalid.
QList<StepRow> refresh(TestSequenceDocument& doc, int previousRows, const QList<ControlItem>* controlItems = nullptr,
                       StepSummaryBuilder* summaries = nullptr, const SummarySource& source = {});

// The seconds of the enabled steps first..last; -1 when one of them is
// open-ended; 0 for an empty range.
double SumStepTimes(const QList<TestStepRecord>& steps, int first, int last);

// The highest frequency of the enabled, valid Steady State programs (a
// Transient step stands for its base step's program); 0 unless the span is
// locked.
float UpdateMaxFrequency(const QList<TestStepRecord>& steps, bool lockSpan);

// The progress figures of the selection of rows first..last (counted from 1).
struct StepStatus {
    QString count;        // "2 of 5:"
    QString selection;    // "2 - 4:"
    QString total;        // the sequence's time, or "Infinite"
    QString selected;     // the selection's time
    QString before;       // the time of the steps above the selection
    QString remaining;    // the sequence's time after those
    int bar = 0;          // percent of the sequence done before the selection
    double sequenceSeconds = 0;
    double selectionSeconds = 0;
};
StepStatus UpdateStepStatus(const QList<TestStepRecord>& steps, int first, int last);

// The figures with no step selected.
QString allStepsCount(int steps);

} // namespace StepRows
