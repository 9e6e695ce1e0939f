#pragma once

// Harmonic synthesis and analysis of a user waveform (1024 samples in
// percent of full scale): the harmonic series of a sine, triangle or
// square, the waveform built from harmonic magnitudes and phases with its
// fundamental passed through the controller's 12-bit code and the result
// scaled to a peak of 100 %, and the spectrum of a waveform as harmonics 1
// to 511 in percent of the fundamental with its THD, OHD and EHD.

#include <QString>
#include <memory>
#include <span>
#include <vector>

namespace WaveHarmonics {

constexpr int kHarmonics = 511;
constexpr int kSamples = 1024;

enum Shape { Sine = 0, Triangle = 1, Square = 2 };

// One harmonic's texts as the synthesis grid shows them.
struct HarmonicText {
    QString magnitude;
    QString phase;
};
// Harmonics 1..n of a shape (index 0 is harmonic 1): the fundamental "100",
// the square's odd harmonics 100/k, the triangle's 100/k^2 with phase "180"
// where k mod 4 = 3, everything else "0"; numbers "0.0000" in the locale's
// form.
std::vector<HarmonicText> Preset(Shape shape, int n = kHarmonics);

// A harmonic data file (".csv"): the heading "[Harm#, Magnitude, Phase]",
// then one line per grid row with its label, magnitude and phase texts,
// their decimal sign written as "."; lines end in CR LF.
struct HarmonicRow {
    QString label, magnitude, phase;
};
QByteArray HarmonicFileText(const std::vector<HarmonicRow>& rows);
// The synthesis grid's harmonics 1..rows from such a file: every harmonic
// "0" and "0" first, then each line whose first field is a number n (to
// the nearest whole number) sets harmonic n, when it is one of them, from
// its second and third fields where these are numbers, in the locale's
// form. Other lines (the heading, THD, OHD, EHD) are skipped.
std::vector<HarmonicText> ReadHarmonicFile(const QByteArray& bytes, int rows = kHarmonics);

// The harmonic counts the synthesis menu offers.
inline constexpr int kCounts[5] = {51, 64, 128, 256, 511};

// The waveform of harmonics 1..count (index 0 is harmonic 1), each sample
// rounded to two decimals. Harmonics of magnitude 0 or less are left out,
// except the fundamental, which goes through the 12-bit code whatever its
// sign. Throws KivError (overflow) when the fundamental's code leaves the
// 32-bit range the controller's arithmetic has (a magnitude above about
// 424 %); nothing is returned then.
std::vector<float> Synthesize(std::span<const float> magnitude, std::span<const float> phase, int count);

// The spectrum of a waveform: harmonics 1..511 (index k is harmonic k,
// index 0 unused) in percent of the fundamental and their phases in
// degrees (0 <= phase <= 359.9, as a sine of that phase was synthesized),
// and the root sums of squares of harmonics 2..511 (THD), of the odd ones
// (OHD) and of the even ones (EHD).
struct Analysis {
    std::vector<float> magnitude;   // 512 entries
    std::vector<float> phase;       // 512 entries
    float thd = 0, ohd = 0, ehd = 0;
};

// Holds one transform set up for 1024 samples; analyses any number of
// waveforms with it.
class Analyzer {
public:
    Analyzer();
    ~Analyzer();
    Analyzer(const Analyzer&) = delete;
    Analyzer& operator=(const Analyzer&) = delete;
    Analysis analyze(std::span<const float> samples);

private:
    struct Fft;
    std::unique_ptr<Fft> mFft;
};

} // namespace WaveHarmonics
