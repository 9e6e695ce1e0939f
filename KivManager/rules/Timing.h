#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// Time measurement, waiting, phase names, the time grid of segment and ramp
// times, and the RMS factor of a waveform.

// Seconds since system start, from the unsigned 32-bit millisecond tick count;
// wraps to 0 after 4294967.296 s.
double TimerSeconds();
// Seconds since `start` (an earlier TimerSeconds value), across one wrap of
// the tick count.
double ElapsedSeconds(double start);
// Returns after `seconds`, letting the window system process messages (and
// so timers and other handlers run) meanwhile. 0 or less returns at once
// without processing anything.
void DelaySeconds(double seconds);

// Tests replace the tick source (milliseconds, wrapping at 2^32); an empty
// function restores the system's.
void SetTickSource(std::function<std::uint32_t()> source);

// "1" for a one-phase output, "AB" for phase 0 of a two-phase output, else
// "A", "B", "C" by index.
QString PhaseLabel(int phases, int index);

// Makes `time` (seconds, clamped to 0..300) a whole number of equal steps:
// count steps of step x 0.1 ms, at most 100. The time must be at least
// 0.00005 s; a smaller one (0 included) becomes one step of 0.1 ms.
void QuantizeTimeBase(float& time, std::int16_t& count, std::int32_t& step);

// 1447.8012 / rms for the sum of squares of a waveform's 1024 12-bit codes;
// 0 when the rms is 0.
float WaveformRmsFactor(double sumOfSquares);
