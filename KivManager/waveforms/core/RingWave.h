#pragma once

// A ring added to a waveform: a second waveform of the library, repeated at
// a ring frequency over one cycle of the base frequency, scaled by an
// amplitude, shaped by an envelope and confined to a window of phase angles
// of the base wave. When the ringed window's peak passes 100 % the whole
// waveform is scaled back to 100.

#include <optional>
#include <vector>

namespace RingWave {

enum Envelope { Constant = 0, LinearRise = 1, LinearFall = 2, ExponentialFall = 3, ExponentialRise = 4 };

struct Settings {
    double amplitude = 20;     // percent of the ring waveform's samples
    double startPhase = 150;   // degrees of the base wave
    double endPhase = 220;
    double baseFreq = 60;      // hertz
    double ringFreq = 2400;
    double ringPhase = 0;      // degrees of the ring waveform at the window's start
    double decay = 0.005;      // seconds; negative: the envelope grows
    int envelope = LinearFall;
};

// The first and last sample of the window: the phases times 1024 / 360,
// to the nearest whole number (halves to even).
int WindowStart(const Settings& s);
int WindowEnd(const Settings& s);

// The ringed waveform of base (1024 samples) with ring (1024 samples). No
// value when a sample would leave the single-precision range (a growing
// envelope over a long window): such a result is refused, not passed on.
std::optional<std::vector<float>> Compute(const std::vector<float>& base, const std::vector<float>& ring,
                                          const Settings& s);

} // namespace RingWave
