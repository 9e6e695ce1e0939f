#pragma once

// The numbers that characterise a user waveform (1024 samples in percent of
// full scale): the 12-bit code of each sample, the waveform CRC, the DC
// offset, the RMS factor and the highest RMS voltage the power source can
// give with it. The waveform library, the Studio, the sequence editor and
// its adjust panel all take them from here.

#include "ProgramCrc.h"

#include <QString>
#include <span>

// The 12-bit code of a sample (-100 -> 0, 0 -> 2048, +100 -> 4095).
inline int SampleCode(float percent) { return WaveformCode(percent); }

// The output situation a waveform's highest RMS voltage depends on.
struct WaveformSituation {
    int form = 1;              // 1, 2 or 3 phases
    int coupling = 0;          // 0 DIRECT, 1 XFMR
    float xfmrRatio = 1;       // the controller's transformer ratio
    float voltRangeHigh = 0;   // the top of the voltage range; 0 or less: not known, no cap
};

// The mean of the samples (percent, summed in single precision) and the
// waveform's RMS factor: 1447.8012 over the root mean square of the 12-bit
// codes around their integer mean; 0 for a waveform whose codes all equal
// that mean.
void CalcWaveRmsFactor(std::span<const float> samples, float& dcOffset, float& rmsFactor);
// The highest RMS voltage a waveform of that factor allows, cut (not
// rounded) to two decimals: min(204.75 / factor - 0.01, 150), times the
// transformer ratio on XFMR, doubled for form 2, capped by the voltage
// range. 0 for a factor of 0.
float MaxVrmsValue(float rmsFactor, const WaveformSituation& situation);
// The same as the library shows it: "0.00" with the locale's decimal sign,
// "0" for a factor of 0.
QString CalcMaxVrms(float rmsFactor, const WaveformSituation& situation);
// A Max Vrms text read back (the locale's form; "." accepted too). No value
// for a text that is no number.
std::optional<float> MaxVrmsOf(const QString& text);
// An offset beyond 1 % either way gets the warning mark.
bool DcOffsetWarning(float dcOffset);
