#pragma once

#include "ProgZoLimits.h"

// The impedance the calibration holds for a form and a coupling ("DIRECT"
// or "XFMR"), in ohms and single precision, as the impedance's range works
// it out (CalcProgZoLimits): the form's direct value (halved for form 2),
// and with the transformer the value of the row of the unit's ratio (1 when
// the ratio is 0) shared among the amplifiers. A text that is no number, or
// a form outside 1 to 3, raises KivError.
float ProgZoCalibrationOhms(const ProgZoInputs& in, int form, const QString& coupling);
