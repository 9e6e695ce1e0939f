#pragma once

// The arithmetic of the AUX and AM input step, in single precision as the
// step judges it. Every divisor is checked: a zero raises -123 with a text
// that says which value it was, never an infinite or undefined result.

#include <QString>

namespace ZadAuxAm {

// The windows of the AUX pass without load: volts - tol to volts + tol,
// and the gain (output over "AUX Volts") from (volts - tol) / volts to
// (volts + tol) / volts.
struct Windows {
    float low, high, gainLow, gainHigh;
};
Windows windows(float volts, float tolerance);
// A measured gain: output volts over "AUX Volts".
float gain(float outputVolts, float auxVolts);
// The gain as the step judges it: rounded to the three decimals it is
// written with.
float judgedGain(float gain);
// The oscillator's volts for a phase of the loaded pass: "AUX Load Volts"
// over the phase's gain.
float oscillatorVolts(float loadVolts, float gain, int phase);
// The loaded pass's current: the form's scaled nominal current times its
// "Volt Set" over the pass's volts, so the load draws the form's nominal
// power.
float loadAmps(float scaledAmps, float formVolts, float passVolts);
// The swing the AM pass expects: 2.4 x "AM Modulation Volts".
float expectedSwing(float modulationVolts);

} // namespace ZadAuxAm
