#pragma once

#include <QString>
#include <span>

// Waveform samples as the controller takes them: percent of full scale to
// two decimals. Whatever keeps a copy of a waveform sent to the controller
// (the session's file, the reference database, a library row) and whatever
// works out its CRC uses the samples as the controller holds them, so that
// the CRC agrees with the one the controller reports.

// The text a sample is sent as ("0.00", "." as decimal sign).
QString WaveformSampleText(float percent);
// Each finite sample replaced by the value the controller holds for it
// (the value of its text); a sample that is no number stays as it is.
void KeepHeldWaveformSamples(std::span<float> samples);
