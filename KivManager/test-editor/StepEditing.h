#pragma once

// Editing the step list without widgets: the step clipboard's copy, paste
// and delete with the rule that keeps Transient steps attached, the steps a
// new-step command makes, and the single-step files (".tsp" test step files
// and the ".fm<form>" output sequence of a Steady State step).
// Failures of the file operations are KivErrors.

#include "TestDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace StepEditing {

// The new-step commands of the step menu.
enum NewStep {
    NewTransient = 24592,
    NewTimer = 24593,
    NewUserPrompt = 24594,
    NewUserInput = 24595,
    NewMeter = 24596,
    NewControl = 24597,
    NewVisa = 24598,
    NewScript = 24599,
};

// The step a new-step command inserts, with its defaults. `promptRtf` and
// `scriptRtf` are the rich texts of the prompt "Message..." and of the
// script starter.
TestStepRecord newStep(int command, const QString& promptRtf, const QString& scriptRtf);
// The lines of the script starter (joined by CR LF).
QString scriptStarterText();
// The default User Input parameter.
QString userInputDefault();
// The default Meter parameter (meter type 0 with its preset).
QString meterDefault();

// Copies of steps first..last (indices) with their run result marked empty.
QList<TestStepRecord> copySteps(const QList<TestStepRecord>& steps, int first, int last);
// Inserts `clip` before index `at` (0..size), leaving out the Transient
// steps that would have no Steady State step with segments above them;
// returns how many went in.
int pasteSteps(QList<TestStepRecord>& steps, const QList<TestStepRecord>& clip, int at);
// Deletes steps first..last and then every unattached Transient step.
void deleteSteps(QList<TestStepRecord>& steps, int first, int last);
// Removes every Transient step with no Steady State step with segments above it.
void pruneOrphanTransientSteps(QList<TestStepRecord>& steps);

// A test step file (".tsp"): number, enable, type, description, comment
// and the parameter's lines, ended by CR LF but the last, in code page 1252.
// Line breaks in the description and the comment become blanks.
QByteArray testStepFile(const TestStepRecord& step, int number);
// Reads a test step file. Refused (KivError with the reason): fewer than
// five lines, an Enable or Type line that is no number, Type 1 (a step file
// carries no program). Every line after the fifth is taken verbatim.
TestStepRecord readTestStepFile(const QByteArray& bytes);
// Writes a test step file, replacing any file there as a whole.
void ExportTestStep(const QString& path, const TestStepRecord& step, int number);
// Writes the program of a Steady State step as an output sequence file,
// replacing any file there as a whole.
void ExportStepOutputSequence(const QString& path, const TestStepRecord& program);

// The file name an export offers: "<title> Step n" for a Steady State
// step, "<title> Step n - <desc>" for the others; path separators, ".."
// and characters not allowed in file names become "_".
QString defaultExportName(const QString& title, int number, const TestStepRecord& step);

// The item lines of a User Input step, by item number (1 for the first
// item after the preamble): the step's text without that item (unchanged
// for a number that names no item), and the item written as a text file of
// one line (ended by CR LF) in code page 1252, replacing the file atomically. A number that
// names no item, or a file that cannot be written, throws and writes
// nothing.
QString deleteUserInputItem(const QString& parameter, int item);
void exportUserInputItem(const QString& path, const QString& parameter, int item);

} // namespace StepEditing
