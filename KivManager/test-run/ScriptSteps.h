#pragma once

// Script steps: the step carries VBScript as rich text; its plain text runs
// in the window's script engine with the objects TM (the run), UI (the
// operator prompt) and, once there is one, FD. The script's ScriptMain sets
// the step's outcome through TM; a script error fails the step with the
// engine's text, line and column.

#include "ScriptRunObject.h"

#include <QString>
#include <QVariant>

class RunControl;
class ScriptEngine;
struct ScriptError;

namespace ScriptSteps {

// The engine's time-out for `code`: the value assigned to kTimeOut in
// seconds, as whole milliseconds with halves going to the even neighbour;
// 10000 when there is no numeric value.
int TimeoutMs(const QString& code);

// The failure text of a Script step: the engine's error with its number,
// the offending line's text, line and column; or, when the engine has no
// error of its own, the host's error with its number.
QString FailureText(const ScriptError& engine, const ScriptError& host);

// A number (or a text that reads as one) or a date as the format pattern
// writes it, on screen: the locale's decimal sign. Number patterns are those
// of the number texts ("0.00", "#,##0.0##", a "%" multiplies by 100), and
// "General Number", "Fixed", "Standard", "Percent", "Scientific"; date
// patterns use yyyy, yy, m, mm, mmm, mmmm, d, dd, ddd, dddd, h, hh, n, nn,
// s, ss, AM/PM, and "General Date", "Short Date", "Long Date", "Short
// Time", "Long Time". An empty pattern gives the value as text; any other
// value is given back as text.
QString FormatValue(const QVariant& value, const QString& format);

// The objects a script reaches by name; a null one is left out.
struct Objects {
    ScriptRunObject* tm = nullptr;
    QObject* ui = nullptr;
    QObject* fd = nullptr;
};

// Runs the running step of `run`, whose rich text is `parameter`, in
// `engine`: the objects added, the time-out set, ScriptMain run; a failure
// fails the step. The engine is reset afterwards.
void RunScriptStep(RunControl& run, ScriptEngine& engine, const Objects& objects, const QString& parameter);

} // namespace ScriptSteps
