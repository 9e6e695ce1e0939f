#pragma once

#include <QString>

class ControllerEngine;
class ZadEngine;

// The manual-mode program P0 of the unit under test as the steps see it in
// its controller engine: read from the controller into the settings file,
// shown in the engine's program fields (form, coupling, frequency, current
// limit, ratio) and phase cells, and described as text.
namespace ZadKivProgram {

// Selects P0 and, when read is true, reads it from the controller first.
// A failure of the link or of the settings file is raised as -123 "KIV"
// with its text.
void Show(ControllerEngine& kiv, bool read);

// The printable description of the shown program: the phase lines, "Form: "
// and the lines of coupling, ratio, frequency, current limit and the rest.
QString Description(const ControllerEngine& kiv);

} // namespace ZadKivProgram

namespace ZadKivProgram {
// Shows the phase cells again for the form the engine's form list holds
// (after a change of form).
void Redraw(ControllerEngine& kiv);
} // namespace ZadKivProgram

namespace ZadKivProgram {
// What a step does before it works on the manual-mode program: the
// controller must be connected (else -123 with source `source` and "KIV Not
// Connected"); then P0 is selected and read, and read once more as a
// refresh, each with its status and the instruments' check.
void SelectManualMode(ZadEngine& engine, const QString& source);
} // namespace ZadKivProgram
