#pragma once

// Wires the digitizer, the controller engine's values and kFactors page and
// the station entries of a ZAD window into the run's wiring. The adapters
// belong to the window (a child object) and outlive its run.

struct ZadWiring;
class frmZAD;

namespace ZadCalibrationWiring {
void wire(frmZAD& window, ZadWiring& wiring);
}
