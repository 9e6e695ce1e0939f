#pragma once

// The arithmetic of the ProgZo step: the output voltage and load current of
// a sub-test, the impedance range narrowed so the output moves by at most
// dv between no load and load, the measured impedance, its error against
// the programmed one, and the row of the transformer calibration a unit's
// ratio goes to. All in single precision; every divisor is checked and a
// zero (or a result that is no finite number) raises KivError -123 naming
// what was divided, so no infinity or NaN ever reaches a document, a limit
// check or the controller.

#include <QString>
#include <array>

namespace ZadProgZo {

// The voltage and load current of a sub-test.
struct Drive {
    float volts = 0;
    float amps = 0;
};

// Transformer coupling: volts = the form's Volt Set x the unit's ratio, at
// most 625 V for form 2 and 312.5 V otherwise, and at most the top of the
// controller's voltage range; the current is scaled by Volt Set / volts so
// the load's power stays that of the nominal voltage and current.
Drive transformerDrive(int form, float voltSet, float amps, float ratio, float voltRangeHigh);

// dv: the largest voltage change allowed between no load and load.
float deltaVolts(float volts, float maxDeltaPercent);

// The programmed impedance of sub-test 2 (the minimum) or 3 (the maximum):
// sub-test 2 raises the minimum to -dv / amps when that is above it and
// the voltage becomes volts + amps x min; sub-test 3 lowers the maximum to
// dv x volts / ((volts - dv) x amps) when that is below it. Other
// sub-tests leave everything as it is. A dv that is not below the voltage
// (a change that would take the output to 0 V or below) is an error.
struct Narrowed {
    float min = 0;
    float max = 0;
    float volts = 0;
};
Narrowed narrow(int subTest, float min, float max, float volts, float amps, float dv);

// The voltage as the step programs it: cut (not rounded) to two decimals.
float cutVolts(float volts);

// The tolerance band in ohms: range x tol / 100.
float band(float range, float tolPercent);

// z = (V0 - V1) / I1 of one phase; a loaded current of 0 is an error
// naming the phase.
float impedance(float noLoadVolts, float loadVolts, float loadAmps, const QString& phase);

// The error in percent of the range: (z - prog) x tol / band.
float percentError(float z, float programmed, float tolPercent, float bandOhms);

// The row (1 to 3) of the transformer calibration that a unit's ratio
// updates: the first row with that ratio; else row 1 when the unit's ratio
// is below row 1's, row 3 when it is above row 3's, else row 2.
int transformerRow(const std::array<float, 3>& rowRatios, float unitRatio);

} // namespace ZadProgZo
