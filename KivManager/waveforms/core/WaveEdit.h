#pragma once

// How the library changes the samples of the waveform being edited (1024
// values in percent of full scale): the sample setter with its rounding,
// limits and half-wave mirror, the clipped sine, the flips, the removal of
// the DC offset, pasting, and a stroke drawn on the graph. Every write goes
// through SetSample; `written` hears of each index written, so that a grid
// can follow.

#include <functional>
#include <vector>

namespace WaveEdit {

constexpr int kSamples = 1024;
using Written = std::function<void(int index)>;

// A value as a sample holds it: rounded to two decimals (halves away from
// zero), then kept within -100 to 100.
float SampleValue(float value);

// Stores value as sample index (0..1023). In mirror mode the sample half a
// period away, (index + 512) mod 1024, becomes its negative.
void SetSample(std::vector<float>& samples, int index, float value, bool mirror, const Written& written = {});

// The sine amplitude in percent of the clip level that gives thd percent of
// total harmonic distortion (0 to 47; outside, the nearest end), read from
// the measured table with linear steps between its whole percents.
float ClippedSineAmplitude(float thd);
// The whole waveform as the sine of that amplitude, clipped at +-100.
void ClippedSine(std::vector<float>& samples, float thd, bool mirror, const Written& written = {});

// Samples first..last (indices) negated, or put in reverse order.
void FlipVertical(std::vector<float>& samples, int first, int last, bool mirror, const Written& written = {});
void FlipHorizontal(std::vector<float>& samples, int first, int last, bool mirror, const Written& written = {});

// The waveform less its DC offset d, and the largest magnitude of the
// result: above 100 it clips unless rescaled.
struct DcRemoval {
    std::vector<float> shifted;
    float peak = 0;
    bool clips() const { return peak > 100.0f; }
    // The factor that keeps the peak at 100.
    float rescale() const { return 100.0f / peak; }
};
DcRemoval RemoveDcOffset(const std::vector<float>& samples, float d);
// Writes the shifted waveform times k.
void ApplyDcRemoval(std::vector<float>& samples, const DcRemoval& removal, float k, bool mirror,
                    const Written& written = {});

// Writes buffer from the sample of grid row firstRow (1 = index 0) on,
// continuing at the start past the end. Returns the grid row of the last
// sample written, or 0 when nothing was written (an empty buffer, or no
// selected row: a header row or none).
int PasteSamples(std::vector<float>& samples, const std::vector<float>& buffer, int firstRow, bool mirror,
                 const Written& written = {});

// The sample index a phase in degrees draws: the nearest whole number to
// x * 1024 / 360 (halves to even), kept within 0..1023.
int DrawIndex(double phase);

// A stroke drawn with the mouse: the first point sets its sample, each
// further point fills every index from the last one by a straight line (or,
// with a modifier key, by a flat line at the height the stroke was anchored).
class Stroke {
public:
    // A real press at (phase, amplitude): the anchor of a flat line.
    void anchor(double amplitude) { mAnchorY = amplitude; }
    // Draws up to the point; false when the phase lies outside 0..360.
    bool drawTo(std::vector<float>& samples, double phase, double amplitude, bool modifier, bool mirror,
                const Written& written = {});
    bool active() const { return mIndex >= 0; }
    int lastIndex() const { return mIndex; }
    // Ends the stroke; true when one was drawn (its change is to be committed).
    bool finish();
    // Forgets a stroke without committing (another waveform is loaded).
    void reset() { mIndex = -1; }

private:
    int mIndex = -1;
    double mAnchorY = 0;
};

} // namespace WaveEdit
